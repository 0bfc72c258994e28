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
// Invariants, between trials: the edge array holds E distinct pairs {a, n1 +
// x} (a < n1, x < n2; for a digraph x != a), exactly the edges of the
// representation, and every node's degree is the input's (out-degrees on side
// one, in-degrees on side two for a digraph).  The draws depend on the seed
// alone, so a seed gives the same result on every representation and with or
// without prefetching.
#pragma once

#include "edge_swaps.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace edge_swaps {

// E distinct pairs {a, n1 + x} drawn uniformly (a < n1, x < n2), the
// two-mode G(n1, n2, E); with directed (n1 = n2 = N), E distinct arcs a -> x
// with x != a, the directed G(N, E).  "" or why not.
std::string random_two_mode(std::uint32_t n1, std::uint32_t n2, std::uint64_t e, bool directed, rng& r,
                            graph_input& out);

// What a run of the two-mode or directed chain counts (the undirected chain's
// swap_counts, plus the triangle proposals): trials = accepted + loops +
// existing + not_cycles.
struct chain_counts {
    std::uint64_t trials = 0;
    std::uint64_t accepted = 0;    // swaps and triangle reversals made
    std::uint64_t reversals = 0;   // of the accepted, triangle reversals
    std::uint64_t loops = 0;       // refused: a new arc would be a loop (a digraph's)
    std::uint64_t existing = 0;    // refused: a new edge (or a reverse arc) is already present
    std::uint64_t not_cycles = 0;  // refused: three arcs that are not a directed 3-cycle
};

inline chain_counts counts_of(const swap_counts& s) {
    chain_counts c;
    c.trials = s.trials;
    c.accepted = s.accepted;
    c.loops = s.loops;
    c.existing = s.existing;
    return c;
}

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

// The sides: n1 nodes on side one (a digraph's N tails), n nodes in all.
struct sides {
    std::uint32_t n1, n;
};

template <bool Directed>
inline mode_trial draw_mode_trial(rng& r, std::uint32_t e) {
    if constexpr (Directed) {
        // One word decides the kind, before and apart from the slots, so the
        // law of each kind's slots is the same as if drawn alone.
        if (rng_next(r) < ~std::uint64_t{0} / triangle_odds && e >= 3) {
            std::uint32_t unused;
            mode_trial t;
            t.i = rng_below(r, e, &unused);
            t.j = rng_below(r, e - 1, &unused);
            t.j += t.j >= t.i;
            t.k = rng_below(r, e - 2, &unused);
            t.k += t.k >= std::min(t.i, t.j);  // skip the smaller, then the larger
            t.k += t.k >= std::max(t.i, t.j);
            return t;
        }
    }
    const trial t = draw_trial(r, e);
    return {t.i, t.j, no_slot};
}

// Reverses the arcs of slots i, j, k if they are a directed 3-cycle whose
// reverse arcs are absent.  An arc's tail is t, its head h = b - n1.
template <class Row>
inline void apply_reversal(typename Row::graph_t g, sides s, edge* edges, mode_trial t, chain_counts& c) {
    using node = typename Row::node;
    const edge p[3] = {edges[t.i], edges[t.j], edges[t.k]};
    const std::uint32_t h0 = p[0].b - s.n1, h1 = p[1].b - s.n1, h2 = p[2].b - s.n1;
    const bool forward = h0 == p[1].a && h1 == p[2].a && h2 == p[0].a;   // i -> j -> k
    const bool backward = h0 == p[2].a && h2 == p[1].a && h1 == p[0].a;  // i -> k -> j
    if (!forward && !backward) {
        ++c.not_cycles;
        return;
    }
    const edge q[3] = {{h0, p[0].a + s.n1}, {h1, p[1].a + s.n1}, {h2, p[2].a + s.n1}};
    for (const edge& back : q) {
        if (Row::has(g, s.n, node(back.a), node(back.b))) {
            ++c.existing;
            return;
        }
    }
    for (const edge& o : p) Row::del(g, node(o.a), node(o.b));
    for (const edge& back : q) Row::set(g, node(back.a), node(back.b));
    edges[t.i] = q[0];
    edges[t.j] = q[1];
    edges[t.k] = q[2];
    ++c.accepted;
    ++c.reversals;
}

// Applies one trial, reading the slots as they are now.
template <class Row, bool Directed>
inline void apply_mode_trial(typename Row::graph_t g, sides s, edge* edges, mode_trial t, chain_counts& c) {
    using node = typename Row::node;
    if constexpr (Directed) {
        if (t.k != no_slot) return apply_reversal<Row>(g, s, edges, t, c);
    }
    const edge e1 = edges[t.i], e2 = edges[t.j];
    const std::uint32_t a = e1.a, x = e1.b, b = e2.a, y = e2.b;
    if constexpr (Directed) {
        if (y == a + s.n1 || x == b + s.n1) {
            ++c.loops;
            return;
        }
    }
    if (Row::has(g, s.n, node(a), node(y)) || Row::has(g, s.n, node(b), node(x))) {
        ++c.existing;
        return;
    }
    Row::del(g, node(a), node(x));
    Row::del(g, node(b), node(y));
    Row::set(g, node(a), node(y));
    Row::set(g, node(b), node(x));
    edges[t.i] = {a, y};
    edges[t.j] = {b, x};
    ++c.accepted;
}

// Runs `trials` trials of the chain on g (which holds exactly the edges of
// the array, at least two) with draws from r.
template <class Row, bool Directed>
chain_counts run_mode_swaps(typename Row::graph_t g, sides s, edge* edges, std::uint32_t e, std::uint64_t trials,
                            rng& r) {
    chain_counts c;
    c.trials = trials;
    for (std::uint64_t k = 0; k != trials; ++k) {
        apply_mode_trial<Row, Directed>(g, s, edges, draw_mode_trial<Directed>(r, e), c);
    }
    return c;
}

inline void prefetch_slots(const edge* edges, mode_trial t) {
    __builtin_prefetch(&edges[t.i]);
    __builtin_prefetch(&edges[t.j]);
    if (t.k != no_slot) __builtin_prefetch(&edges[t.k]);
}

// A swap's four pairs in the representation; nothing for a triangle
// proposal, whose reverse arcs are looked up only when it is a 3-cycle.
template <class Row>
inline void prefetch_mode_pairs(typename Row::graph_t g, const edge* edges, mode_trial t) {
    if (t.k != no_slot) return;
    const edge e1 = edges[t.i], e2 = edges[t.j];
    row_prefetch<Row>(g, e1.a, e2.b);
    row_prefetch<Row>(g, e2.a, e1.b);
    row_prefetch<Row>(g, e1.a, e1.b);
    row_prefetch<Row>(g, e2.a, e2.b);
}

// The same chain with the same draws, fetched ahead in the undirected
// chain's ring (edge_swaps.hpp: ring_size, ring_half).
template <class Row, bool Directed>
chain_counts run_mode_swaps_prefetching(typename Row::graph_t g, sides s, edge* edges, std::uint32_t e,
                                        std::uint64_t trials, rng& r) {
    chain_counts c;
    c.trials = trials;
    mode_trial ring[ring_size];
    const std::uint64_t ahead = trials < ring_size ? trials : ring_size;
    for (std::uint64_t k = 0; k != ahead; ++k) {
        ring[k] = draw_mode_trial<Directed>(r, e);
        prefetch_slots(edges, ring[k]);
    }
    for (std::uint64_t k = 0; k != trials; ++k) {
        mode_trial& slot = ring[k % ring_size];
        if (k + ring_half < trials) prefetch_mode_pairs<Row>(g, edges, ring[(k + ring_half) % ring_size]);
        apply_mode_trial<Row, Directed>(g, s, edges, slot, c);
        if (k + ring_size < trials) {
            slot = draw_mode_trial<Directed>(r, e);
            prefetch_slots(edges, slot);
        }
    }
    return c;
}

}  // namespace edge_swaps
