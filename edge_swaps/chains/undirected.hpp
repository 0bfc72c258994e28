// Degree-preserving double edge swaps over any representation of the module
// list: the sampler that turns a network into a uniformly random simple graph
// with the same degrees (a null model).
//
// Layout: the graph lives twice, once in the representation (the row: has,
// set, del) and once in an edge array of E node pairs beside it, which is
// what lets a trial pick a uniformly random existing edge in one draw.  A
// pair is stored in the order it came in (input order, or the order a swap
// wrote it); the representation does not care about the order.
//
// The chain: a trial draws two distinct slots i and j of the edge array and
// one of the two ways to rewire their edges {a, b}, {c, d}: {a, c}, {b, d}
// or {a, d}, {b, c}.  A rewiring that would make a loop or an edge already
// present is rejected and the chain stays where it is; otherwise the two old
// edges are deleted, the two new ones set, and slots i and j rewritten in
// place.  Both rewirings of a pair of edges are proposed with the same
// probability from either side, so the chain is symmetric and its stationary
// law is uniform over the simple graphs with the input's degrees (the swaps
// connect all of them; rejections make it aperiodic).  Redrawing until a
// swap is valid instead of staying in place would weight each graph by its
// number of valid swaps: the tests check that this chain tells the two apart.
//
// A policy (chain.hpp) adds what a swap must keep beyond that: it sees each
// rewiring that makes no loop before the row does, and each swap made.
//
// Invariants, between trials: the edge array holds E distinct pairs of
// distinct nodes below n, exactly the edges of the representation, and every
// node's degree is the input's.
#pragma once

#include "chain.hpp"

namespace edge_swaps {

// The undirected chain on Row (a swap_chain; the context's sides' n is the
// graph's n).
template <class Row, class Policy = free_swaps>
struct undirected_chain {
    using graph_t = typename Row::graph_t;
    using trial = edge_swaps::trial;
    using context = typename Policy::context;

    static trial draw(rng& r, const context&, std::uint32_t e) { return draw_trial(r, e); }

    [[gnu::always_inline]] static void prefetch_slots(const context&, const edge* edges, trial t) {
        __builtin_prefetch(&edges[t.i]);
        __builtin_prefetch(&edges[t.j]);
    }

    // The second edge's ends in the order the coin rewires them to: {c, d}
    // itself, or {d, c} when cross is 1; by a mask, as a branch on the coin
    // would mispredict half the time.
    [[gnu::always_inline]] static edge rewired(edge e2, std::uint32_t cross) {
        const std::uint32_t swap = (e2.a ^ e2.b) & (0u - cross);
        return {e2.a ^ swap, e2.b ^ swap};
    }

    [[gnu::always_inline]] static void prefetch_pairs(graph_t g, const context& x, const edge* edges, trial t) {
        const edge e1 = edges[t.i], e2 = edges[t.j], cd = rewired(e2, t.cross);
        if constexpr (Policy::checks) {
            if (!Policy::template worth_fetching<Row, false>(g, x, {e1.a, cd.b}, {e1.b, cd.a}, {e1.a, cd.a}, {e1.b, cd.b})) return;
        }
        row_prefetch<Row>(g, e1.a, cd.a);
        row_prefetch<Row>(g, e1.b, cd.b);
        row_prefetch<Row>(g, e1.a, e1.b);
        row_prefetch<Row>(g, e2.a, e2.b);
    }

    // A loop, rare, is refused by a branch that is all but always right; the
    // row's swap tests the new pairs' absence and makes the swap; the counts
    // move by its outcome.  {a, b}, {c1, d1} become {a, c1}, {b, d1}: a and
    // d1 keep their slots, b and c1 trade them.
    static void apply(graph_t g, context x, edge* edges, trial t, chain_counts& c) {
        const edge e1 = edges[t.i], e2 = edges[t.j], cd = rewired(e2, t.cross);
        const std::uint32_t a = e1.a, b = e1.b, c1 = cd.a, d1 = cd.b;
        if ((a == c1) | (b == d1)) {
            ++c.loops;
            return;
        }
        if constexpr (Policy::checks) {
            if (!Policy::template allows<Row, false>(g, x, {a, d1}, {b, c1}, {a, c1}, {b, d1}, c)) return;
        }
        const bool made = swap_edges<Row>(g, Policy::sides_of(x).n, edges, t.i, e1, {a, c1}, t.j, e2, {b, d1});
        c.accepted += made;
        c.existing += !made;
        if constexpr (Policy::checks) {
            if (made) Policy::template made<Row>(g, x, edges, t.i, e1, t.j, e2, c);
        }
    }
};

}  // namespace edge_swaps
