// What every swap chain shares: the counts of a run, the draw of two slots,
// and the two ways of running the trials, one after another or fetched ahead
// in a ring, written once over a chain kind.
//
// A chain kind (undirected.hpp; two_mode.hpp, two-mode and directed;
// constraints.hpp, a digraph's mutual pairs) is a class over a row that
// meets swap_chain below:
//   context                         what its trials read beyond the graph and
//                                   the slots: the sides (free_swaps), or the
//                                   sides and the constraints
//   trial                           one trial's draws
//   draw(r, x, e)                   the next trial's draws, from r alone (x
//                                   only for the sizes of its pools)
//   prefetch_slots(x, edges, t)     the edge-array slots t reads
//   prefetch_pairs(g, x, edges, t)  t's pairs in the representation, from
//                                   the slots as they stand (a hint only)
//   apply(g, x, edges, t, counts)   t, from the slots as they are now
// The draws depend on the seed alone, never on the graph, so a seed gives the
// same final graph on every representation and with or without the ring.
//
// A kind takes a policy (free_swaps below, or constraints.hpp's
// constrained): what a swap must keep beyond the degrees and simplicity.  A
// free chain's policy compiles to nothing, so its trial loop is the same
// code as a kind's without one.
#pragma once

#include "edges.hpp"
#include "rng.hpp"

#include <concepts>
#include <cstdint>

namespace edge_swaps {

// What a run of a chain counts: trials = accepted + loops + existing +
// not_cycles + blocks + forbidden + mutual + disconnecting + rolled_back
// (the last five refusals are the constraints', 0 in a free chain).
struct chain_counts {
    std::uint64_t trials = 0;
    std::uint64_t accepted = 0;       // swaps and triangle reversals made (and kept)
    std::uint64_t reversals = 0;      // of the accepted, triangle reversals (a digraph's)
    std::uint64_t loops = 0;          // refused: a new edge or arc would be a loop
    std::uint64_t existing = 0;       // refused: a new edge (or a reverse arc) is already present
    std::uint64_t not_cycles = 0;     // refused: three arcs that are not a directed 3-cycle
    std::uint64_t blocks = 0;         // refused: the edges between two blocks would change
    std::uint64_t forbidden = 0;      // refused: a new pair is a forbidden one
    std::uint64_t mutual = 0;         // refused: a single arc's swap would make a mutual pair
    std::uint64_t disconnecting = 0;  // refused: the swap would cut off a small component
    std::uint64_t rolled_back = 0;    // made, then undone with a window that left the graph disconnected
    std::uint64_t windows = 0;        // connectivity tests (not trials)
    std::uint64_t windows_rolled_back = 0;  // of them, failed and rolled back

    chain_counts& operator+=(const chain_counts& o) {
        trials += o.trials, accepted += o.accepted, reversals += o.reversals, loops += o.loops;
        existing += o.existing, not_cycles += o.not_cycles, blocks += o.blocks, forbidden += o.forbidden;
        mutual += o.mutual, disconnecting += o.disconnecting, rolled_back += o.rolled_back;
        windows += o.windows, windows_rolled_back += o.windows_rolled_back;
        return *this;
    }
};

// The policy of a chain that keeps the degrees and simplicity and nothing
// more: its context is the sides, and it checks nothing.
struct free_swaps {
    using context = sides;
    static constexpr bool checks = false;
    static sides sides_of(sides s) { return s; }
};

// Two distinct slots i and j of the edge array (e >= 2), and a fair coin
// from the first draw.
struct trial {
    std::uint32_t i, j, cross;
};

inline trial draw_trial(rng& r, std::uint32_t e) {
    trial t;
    std::uint32_t unused;
    t.i = rng_below(r, e, &t.cross);
    t.j = rng_below(r, e - 1, &unused);
    t.j += t.j >= t.i;
    return t;
}

// The representation's own prefetch of the slot of {a, b}, where its row has
// one; nothing otherwise.
template <class Row>
[[gnu::always_inline]] inline void row_prefetch(typename Row::graph_t g, std::uint32_t a, std::uint32_t b) {
    if constexpr (requires { Row::prefetch(g, a, b); }) Row::prefetch(g, a, b);
}

// A swap, as every chain makes it where it makes no loop: the edges old_i
// and old_j of slots i and j replaced in the representation by new_i and
// new_j, which have the same ends, if both are absent (the row's swap, which
// tests them and moves no degree), and then in the slots.  Whether the swap
// was made.
template <class Row>
[[gnu::always_inline]] inline bool swap_edges(typename Row::graph_t g, std::uint32_t n, edge* edges, std::uint32_t i,
                                              edge old_i, edge new_i, std::uint32_t j, edge old_j, edge new_j) {
    using node = typename Row::node;
    const bool made = Row::swap(g, n, node(old_i.a), node(old_i.b), node(old_j.a), node(old_j.b), node(new_i.a),
                                node(new_i.b), node(new_j.a), node(new_j.b));
    if (made) {
        edges[i] = new_i;
        edges[j] = new_j;
    }
    return made;
}

template <class C>
concept swap_chain = requires(typename C::graph_t g, typename C::context x, edge* edges, typename C::trial t, rng& r,
                              std::uint32_t e, chain_counts& c) {
    { C::draw(r, x, e) } -> std::same_as<typename C::trial>;
    C::prefetch_slots(x, edges, t);
    C::prefetch_pairs(g, x, edges, t);
    C::apply(g, x, edges, t, c);
};

// Runs `trials` trials of the chain on g (which holds exactly the edges of
// the array, e >= 2 of them, and whatever else the context says) with draws
// from r.
template <swap_chain C>
chain_counts run_swaps(typename C::graph_t g, typename C::context x, edge* edges, std::uint32_t e,
                       std::uint64_t trials, rng& r) {
    chain_counts c;
    c.trials = trials;
    for (std::uint64_t k = 0; k != trials; ++k) C::apply(g, x, edges, C::draw(r, x, e), c);
    return c;
}

// Trials are drawn this many ahead into a ring.  Each trial's edge-array
// slots are prefetched when it is drawn and its pairs' slots in the
// representation half-way (from the slots' contents as they stand then: a
// hint only, since trials in between may rewrite them).  Trials are applied
// strictly in order from the slots' contents at that time.  A trial takes
// some 20 to 40 ns, a line from memory 150 ns: sixteen trials ahead the
// pairs' lines are in when a trial comes.  Against a ring of 16 (pairs eight
// ahead), this one ran 1.13 to 1.28 times as fast on as-22july06 (byte array,
// bit matrix), G(1e5, 1e6) (bit matrix) and G(1e6, 1e7) (linear-probing
// set); the pairs 12 or 20 ahead, or a ring of 64, ran slower, with more
// lines held in the first-level cache to no use.
inline constexpr std::uint32_t ring_size = 32;
inline constexpr std::uint32_t ring_half = ring_size / 2;

// The same chain with the same draws, fetching ahead as described above.
template <swap_chain C>
chain_counts run_swaps_prefetching(typename C::graph_t g, typename C::context x, edge* edges, std::uint32_t e,
                                   std::uint64_t trials, rng& r) {
    chain_counts c;
    c.trials = trials;
    typename C::trial ring[ring_size];
    const std::uint64_t ahead = trials < ring_size ? trials : ring_size;
    for (std::uint64_t k = 0; k != ahead; ++k) {
        ring[k] = C::draw(r, x, e);
        C::prefetch_slots(x, edges, ring[k]);
    }
    for (std::uint64_t k = 0; k != trials; ++k) {
        typename C::trial& slot = ring[k % ring_size];
        if (k + ring_half < trials) C::prefetch_pairs(g, x, edges, ring[(k + ring_half) % ring_size]);
        C::apply(g, x, edges, slot, c);
        if (k + ring_size < trials) {
            slot = C::draw(r, x, e);
            C::prefetch_slots(x, edges, slot);
        }
    }
    return c;
}

}  // namespace edge_swaps
