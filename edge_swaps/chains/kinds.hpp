// A kind's chain on a row (undirected.hpp, two_mode.hpp), and its trials
// run out of line: what the samples' runner (samples.hpp) and the burn-in
// (burn_in.hpp) both run.
#pragma once

#include "chain.hpp"
#include "two_mode.hpp"
#include "undirected.hpp"

#include <cstdint>
#include <type_traits>

namespace edge_swaps {

// A kind's chain on Row.
template <class Row, chain_kind Kind>
using chain_of = std::conditional_t<Kind == chain_kind::undirected, undirected_chain<Row>,
                                    mode_chain<Row, Kind == chain_kind::directed>>;

// How a chain's trials are run: its kind and sides, with or without the ring.
struct trial_loop {
    chain_kind kind;
    sides s;
    bool prefetch;
};

// A chain's trials, out of line and flattened: each kind's loop compiles on
// its own with the draws and the row's operations inlined.  Left to the
// inliner, with six such loops a row in the program, the draw and the row's
// set and delete would stay calls in the trial loop.  The counts are
// assigned, not returned straight from the loop: so they stay the loop's
// own, in registers, rather than the caller's return slot, which the stores
// to the edge array might alias.
template <class Chain, bool Prefetch>
[[gnu::noinline, gnu::flatten]] chain_counts run_loop(sides s, typename Chain::graph_t g, edge* edges, std::uint32_t e,
                                                      std::uint64_t trials, rng& r) {
    chain_counts c;
    c = Prefetch ? run_swaps_prefetching<Chain>(g, s, edges, e, trials, r) : run_swaps<Chain>(g, s, edges, e, trials, r);
    return c;
}

// The trials of the loop's kind of Chain<Row, kind> (chain_of, or a wrapper
// of it over the same graph type for every kind).
template <template <class, chain_kind> class Chain, class Row>
chain_counts run_kind(const trial_loop& loop, typename Chain<Row, chain_kind::undirected>::graph_t g, edge* edges,
                      std::uint32_t e, std::uint64_t trials, rng& r) {
    using enum chain_kind;
    const sides s = loop.s;
    switch (loop.kind) {
        case undirected:
            return loop.prefetch ? run_loop<Chain<Row, undirected>, true>(s, g, edges, e, trials, r)
                                 : run_loop<Chain<Row, undirected>, false>(s, g, edges, e, trials, r);
        case two_mode:
            return loop.prefetch ? run_loop<Chain<Row, two_mode>, true>(s, g, edges, e, trials, r)
                                 : run_loop<Chain<Row, two_mode>, false>(s, g, edges, e, trials, r);
        case directed:
            return loop.prefetch ? run_loop<Chain<Row, directed>, true>(s, g, edges, e, trials, r)
                                 : run_loop<Chain<Row, directed>, false>(s, g, edges, e, trials, r);
    }
    return {};
}

template <class Row>
chain_counts run_chain(const trial_loop& loop, typename Row::graph_t g, edge* edges, std::uint32_t e,
                       std::uint64_t trials, rng& r) {
    return run_kind<chain_of, Row>(loop, g, edges, e, trials, r);
}

// The trials of a chunk, between two looks at the progress and the stop:
// some tens of milliseconds.
inline constexpr std::uint64_t progress_chunk = std::uint64_t{1} << 22;

inline void add_counts(chain_counts& to, const chain_counts& c) {
    to.trials += c.trials;
    to.accepted += c.accepted;
    to.reversals += c.reversals;
    to.loops += c.loops;
    to.existing += c.existing;
    to.not_cycles += c.not_cycles;
}

}  // namespace edge_swaps
