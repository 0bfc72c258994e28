// A kind's chain on a row (undirected.hpp, two_mode.hpp), free or under the
// constraints (constraints.hpp), and its trials run out of line: what the
// samples' runner (samples.hpp) and the burn-in (burn_in.hpp) both run.
#pragma once

#include "chain.hpp"
#include "constraints.hpp"
#include "two_mode.hpp"
#include "undirected.hpp"

#include <cstdint>
#include <type_traits>

namespace edge_swaps {

// A kind's chain on Row.
template <class Row, chain_kind Kind>
using chain_of = std::conditional_t<Kind == chain_kind::undirected, undirected_chain<Row>,
                                    mode_chain<Row, Kind == chain_kind::directed>>;

// A kind's chain on Row under the constraints (a digraph's that keeps
// mutual pairs apart: Mutual).
template <class Row, chain_kind Kind, bool Mutual = false>
using constrained_chain_of =
    windowed<Row, std::conditional_t<Kind == chain_kind::undirected, undirected_chain<Row, constrained>,
                                     std::conditional_t<Mutual, mutual_chain<Row>,
                                                        mode_chain<Row, Kind == chain_kind::directed, constrained>>>>;

// How a chain's trials are run: its kind and sides, with or without the
// ring, and what it keeps beyond the degrees.
struct trial_loop {
    chain_kind kind;
    sides s;
    bool prefetch;
    const constraints* k = nullptr;  // null: the free chain (k's pool: the slots, constraints.hpp)
    connectivity* w = nullptr;       // the chain's windows, where k keeps it connected
};

// The sides a chain's context names.
inline sides context_sides(sides s) { return s; }
inline sides context_sides(const constrained_context& x) { return x.s; }

// A chain's trials, out of line and flattened: each kind's loop compiles on
// its own with the draws and the row's operations inlined.  Left to the
// inliner, with six such loops a row in the program, the draw and the row's
// set and delete would stay calls in the trial loop.  The counts are
// assigned, not returned straight from the loop: so they stay the loop's
// own, in registers, rather than the caller's return slot, which the stores
// to the edge array might alias.
template <class Chain, bool Prefetch>
[[gnu::noinline, gnu::flatten]] chain_counts run_loop(typename Chain::context x, typename Chain::graph_t g, edge* edges,
                                                      std::uint32_t e, std::uint64_t trials, rng& r) {
    chain_counts c;
    c = Prefetch ? run_swaps_prefetching<Chain>(g, x, edges, e, trials, r) : run_swaps<Chain>(g, x, edges, e, trials, r);
    return c;
}

template <class Chain>
chain_counts run_trials(bool prefetch, typename Chain::context x, typename Chain::graph_t g, edge* edges,
                        std::uint32_t e, std::uint64_t trials, rng& r) {
    return prefetch ? run_loop<Chain, true>(x, g, edges, e, trials, r) : run_loop<Chain, false>(x, g, edges, e, trials, r);
}

// run.template operator()<Chain, Kind>(x): the loop's kind's chain on Row
// and its context, free, or constrained where the loop has constraints.
template <class Row, class Run>
chain_counts with_chain(const trial_loop& loop, Run&& run) {
    using enum chain_kind;
    if (const constraints* k = loop.k) {
        const constrained_context x{loop.s, k, loop.w};
        switch (loop.kind) {
            case undirected: return run.template operator()<constrained_chain_of<Row, undirected>, undirected>(x);
            case two_mode: return run.template operator()<constrained_chain_of<Row, two_mode>, two_mode>(x);
            case directed:
                return k->keep_mutual ? run.template operator()<constrained_chain_of<Row, directed, true>, directed>(x)
                                      : run.template operator()<constrained_chain_of<Row, directed>, directed>(x);
        }
        return {};
    }
    switch (loop.kind) {
        case undirected: return run.template operator()<chain_of<Row, undirected>, undirected>(loop.s);
        case two_mode: return run.template operator()<chain_of<Row, two_mode>, two_mode>(loop.s);
        case directed: return run.template operator()<chain_of<Row, directed>, directed>(loop.s);
    }
    return {};
}

// `trials` trials of the loop's chain on the e slots (the edge array, or
// the constraints' pool).
template <class Row>
chain_counts run_chain(const trial_loop& loop, typename Row::graph_t g, edge* edges, std::uint32_t e,
                       std::uint64_t trials, rng& r) {
    return with_chain<Row>(loop, [&]<class Chain, chain_kind>(const typename Chain::context& x) {
        return run_trials<Chain>(loop.prefetch, x, g, edges, e, trials, r);
    });
}

// The trials of a chunk, between two looks at the progress and the stop:
// some tens of milliseconds.
inline constexpr std::uint64_t progress_chunk = std::uint64_t{1} << 22;

inline void add_counts(chain_counts& to, const chain_counts& c) { to += c; }

}  // namespace edge_swaps
