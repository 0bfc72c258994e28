// The swap chains of two-mode networks and of directed ones, over any
// representation of the module list.
//
// Layout: a two-mode graph with sides of n1 and n2 nodes is an undirected
// graph on n1 + n2 nodes, side one numbered 0..n1-1 and side two n1..n1+n2-1,
// every edge {a, n1 + x} between the sides.  The edge array stores each pair
// side-one end first.  A digraph on N nodes is the two-mode graph of its N
// tails and N heads: the arc a -> b is the edge {a, N + b}, and the arc a -> a
// would be the edge {a, N + a}, which the chain refuses as a loop.  So both
// chains run on the rows as they are, at twice the nodes for a digraph (the
// two quadrants within a side stay empty), and no row needs a directed form.
//
// The swap: a trial draws two distinct slots of the edge array, holding
// {a, x} and {b, y} (side one first), and rewires them to {a, y}, {b, x}: the
// one rewiring that keeps every edge between the sides, so no coin picks it
// (the undirected chain's other rewiring, {a, b}, {x, y}, would always be
// refused here; proposing it half the time would halve the accepted swaps a
// trial for nothing).  For a digraph that is the swap of the heads of two arcs,
// a -> x, b -> y to a -> y, b -> x, which keeps every in- and out-degree.
// A rewiring that would make a loop (digraphs) or an edge already present is
// refused and the chain stays where it is, as in the undirected chain; a pair
// of edges that share an end makes no change and is refused as existing.
//
// Two-mode graphs: interchanges connect all 0/1 matrices with the same row and
// column sums (Ryser, 1957), the swap is its own inverse with the same draw
// probability from either side, so the chain is symmetric, irreducible, and
// aperiodic by its rejections: its law tends to the uniform one over the
// two-mode graphs with the input's degrees.
//
// Digraphs: the swaps alone do not connect the simple digraphs with given in-
// and out-degrees: the two orientations of a directed 3-cycle share their
// degrees and no swap leads from one to the other.  Rao, Jana and
// Bandyopadhyay (1996, Sankhya A) showed that alternating rectangles and
// hexagons connect the 0/1 matrices with given margins and a zero diagonal;
// the hexagon that rectangles cannot replace is the reversal of a directed
// 3-cycle, and Berger and Mueller-Hannemann (2010) showed which 3-cycle
// reversals a degree sequence needs (Erdos, Miklos and Toroczkai, 2010, show
// the same connectivity on the swap graph of directed degree sequences).  So
// with probability 1/triangle_odds, fixed, a trial draws three distinct slots
// instead; if their arcs form a directed 3-cycle u -> v -> w -> u whose
// reverse arcs are all absent, all three are reversed in their slots.  That
// proposes every reversal that keeps the graph simple, those that the papers
// need among them.  The same three slots, drawn with the same probability
// from the reversed state, hold a 3-cycle whose reverse is absent and undo
// it: the proposal is symmetric, the chain irreducible and aperiodic, and its
// law tends to the uniform one over the simple digraphs with the input's in-
// and out-degrees.
//
// A policy (chain.hpp) adds what a swap or a reversal must keep beyond that,
// as in the undirected chain.
//
// Invariants, between trials: the edge array holds E distinct pairs {a, n1 +
// x} (a < n1, x < n2; for a digraph x != a), exactly the edges of the
// representation, and every node's degree is the input's (out-degrees on side
// one, in-degrees on side two for a digraph).
#pragma once

#include "chain.hpp"

#include <algorithm>
#include <cstdint>

namespace edge_swaps {

// A digraph's trial is a triangle proposal with probability 1/triangle_odds.
// Rare, because in a large sparse digraph three random arcs are almost never a
// 3-cycle: the proposals cost trials that the swaps would use.
inline constexpr std::uint64_t triangle_odds = 64;
inline constexpr std::uint32_t no_slot = 0xffffffffu;

// One trial's draws: the swap of slots i and j, or (k != no_slot) the
// reversal of slots i, j, k.
struct mode_trial {
    std::uint32_t i, j, k;
};

// The two-mode chain on Row, or with Directed the digraph's (a swap_chain;
// the context's sides are the graph's).
template <class Row, bool Directed, class Policy = free_swaps>
struct mode_chain {
    using graph_t = typename Row::graph_t;
    using node = typename Row::node;
    using trial = mode_trial;
    using context = typename Policy::context;

    static trial draw(rng& r, const context&, std::uint32_t e) {
        if constexpr (Directed) {
            // One word decides the kind, before and apart from the slots, so the
            // law of each kind's slots is the same as if drawn alone.
            if (rng_next(r) < ~std::uint64_t{0} / triangle_odds && e >= 3) {
                std::uint32_t unused;
                trial t;
                t.i = rng_below(r, e, &unused);
                t.j = rng_below(r, e - 1, &unused);
                t.j += t.j >= t.i;
                t.k = rng_below(r, e - 2, &unused);
                t.k += t.k >= std::min(t.i, t.j);  // skip the smaller, then the larger
                t.k += t.k >= std::max(t.i, t.j);
                return t;
            }
        }
        const edge_swaps::trial t = draw_trial(r, e);
        return {t.i, t.j, no_slot};
    }

    [[gnu::always_inline]] static void prefetch_slots(const context&, const edge* edges, trial t) {
        __builtin_prefetch(&edges[t.i]);
        __builtin_prefetch(&edges[t.j]);
        if (t.k != no_slot) __builtin_prefetch(&edges[t.k]);
    }

    // A swap's four pairs in the representation; nothing for a triangle
    // proposal, whose reverse arcs are looked up only when it is a 3-cycle.
    static void prefetch_pairs(graph_t g, const context& w, const edge* edges, trial t) {
        if (t.k != no_slot) return;
        const edge e1 = edges[t.i], e2 = edges[t.j];
        if constexpr (Policy::checks) {
            if (!Policy::template worth_fetching<Row, Directed>(g, w, {e1.a, e2.a}, {e1.b, e2.b}, {e1.a, e2.b}, {e2.a, e1.b})) {
                return;
            }
        }
        row_prefetch<Row>(g, e1.a, e2.b);
        row_prefetch<Row>(g, e2.a, e1.b);
        row_prefetch<Row>(g, e1.a, e1.b);
        row_prefetch<Row>(g, e2.a, e2.b);
    }

    static void apply(graph_t g, context w, edge* edges, trial t, chain_counts& c) {
        const sides s = Policy::sides_of(w);
        if constexpr (Directed) {
            if (t.k != no_slot) return apply_reversal(g, w, edges, t, c);
        }
        const edge e1 = edges[t.i], e2 = edges[t.j];
        const std::uint32_t a = e1.a, x = e1.b, b = e2.a, y = e2.b;
        // As in the undirected chain: a loop refused by a branch, the rest by
        // the row's swap, the counts moved by its outcome.  a and b keep their
        // slots, x and y trade them.
        if constexpr (Directed) {
            if ((y == a + s.n1) | (x == b + s.n1)) {
                ++c.loops;
                return;
            }
        }
        if constexpr (Policy::checks) {
            if (!Policy::template allows<Row, Directed>(g, w, {a, b}, {x, y}, {a, y}, {b, x}, c)) return;
        }
        const bool made = swap_edges<Row>(g, s.n, edges, t.i, e1, {a, y}, t.j, e2, {b, x});
        c.accepted += made;
        c.existing += !made;
        if constexpr (Policy::checks) {
            if (made) Policy::template made<Row>(g, w, edges, t.i, e1, t.j, e2, c);
        }
    }

    // Reverses the arcs of slots i, j, k if they are a directed 3-cycle whose
    // reverse arcs are absent.  An arc's tail is t, its head h = b - n1.
    static void apply_reversal(graph_t g, context w, edge* edges, trial t, chain_counts& c) {
        const sides s = Policy::sides_of(w);
        const edge p[3] = {edges[t.i], edges[t.j], edges[t.k]};
        const std::uint32_t h0 = p[0].b - s.n1, h1 = p[1].b - s.n1, h2 = p[2].b - s.n1;
        const bool forward = h0 == p[1].a && h1 == p[2].a && h2 == p[0].a;   // i -> j -> k
        const bool backward = h0 == p[2].a && h2 == p[1].a && h1 == p[0].a;  // i -> k -> j
        if (!forward && !backward) {
            ++c.not_cycles;
            return;
        }
        const edge q[3] = {{h0, p[0].a + s.n1}, {h1, p[1].a + s.n1}, {h2, p[2].a + s.n1}};
        if constexpr (Policy::checks) {
            if (!Policy::allows_reversal(w, p, q, c)) return;
        }
        for (const edge& back : q) {
            if (Row::has(g, s.n, node(back.a), node(back.b))) {
                ++c.existing;
                return;
            }
        }
        // No degree changes here either (each tail trades one head for
        // another, each head one tail), but three edges give way to three,
        // not two to two: del and set, whose bookkeeping comes out even.
        // Accepted reversals are too rare for their cost to show.
        for (const edge& o : p) Row::del(g, node(o.a), node(o.b));
        for (const edge& back : q) Row::set(g, node(back.a), node(back.b));
        edges[t.i] = q[0];
        edges[t.j] = q[1];
        edges[t.k] = q[2];
        ++c.accepted;
        ++c.reversals;
        if constexpr (Policy::checks) Policy::template reversed<Row>(g, w, edges, t, p, c);
    }
};

}  // namespace edge_swaps
