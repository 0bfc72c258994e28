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
// Invariants, between trials: the edge array holds E distinct pairs of
// distinct nodes below n, exactly the edges of the representation, and every
// node's degree is the input's.  The draws depend on the seed alone, never on
// the graph, so a seed gives the same final graph on every representation and
// with or without prefetching.
#pragma once

#include "row.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

// xoshiro256** (Blackman and Vigna, 2018): 256 bits of state, period
// 2^256 - 1, passes BigCrush; seeded through splitmix64 so that any 64-bit
// seed, 0 included, gives a well-mixed state.
struct rng {
    std::uint64_t s[4];
};

rng rng_seeded(std::uint64_t seed);

inline std::uint64_t rotl(std::uint64_t x, int k) { return x << k | x >> (64 - k); }

inline std::uint64_t rng_next(rng& r) {
    const std::uint64_t result = rotl(r.s[1] * 5, 7) * 9;
    const std::uint64_t t = r.s[1] << 17;
    r.s[2] ^= r.s[0];
    r.s[3] ^= r.s[1];
    r.s[1] ^= r.s[2];
    r.s[0] ^= r.s[3];
    r.s[2] ^= t;
    r.s[3] = rotl(r.s[3], 45);
    return result;
}

// A uniform integer below bound (1 <= bound < 2^32) from the high 32 bits of
// one output, by Lemire's multiply-shift with rejection (unbiased: the rare
// values of the low product below 2^32 mod bound are redrawn).  *low_bit is
// the lowest bit of the output finally used, a free fair coin.
inline std::uint32_t rng_below(rng& r, std::uint32_t bound, std::uint32_t* low_bit) {
    std::uint64_t x = rng_next(r);
    std::uint64_t m = (x >> 32) * bound;
    if (static_cast<std::uint32_t>(m) < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (static_cast<std::uint32_t>(m) < threshold) {
            x = rng_next(r);
            m = (x >> 32) * bound;
        }
    }
    *low_bit = static_cast<std::uint32_t>(x & 1);
    return static_cast<std::uint32_t>(m >> 32);
}

struct edge {
    std::uint32_t a, b;
};

// Texts kept end to end in one buffer, value k from ends[k - 1] (0 for the
// first) to ends[k]: 8 bytes a value beside its text, where a std::string
// would take 32 and a heap block for the longer ones.
struct text_list {
    std::vector<std::uint64_t> ends;
    std::string text;

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::string_view operator[](std::size_t k) const {
        const std::uint64_t from = k ? ends[k - 1] : 0;
        return std::string_view(text).substr(from, ends[k] - from);
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    void push_back(std::string_view value) {
        text.append(value);
        ends.push_back(text.size());
    }
    std::uint64_t bytes() const { return ends.capacity() * sizeof(std::uint64_t) + text.capacity(); }
};

// A property of the nodes or of the edges, as a file gives it: one value a
// node (node i's value k = i) or a kept edge (the value of edge slot k).
struct text_column {
    std::string name;           // the file's name for it; an edge list without a header names none
    std::string type;           // as GraphML types it: string, boolean, int, long, float or double
    std::uint32_t column = 0;   // an edge list's column it came from, from 1 (0: another format)
    text_list values;
    std::vector<bool> absent;   // absent[k]: value k not given (empty: every value given)

    bool has(std::size_t k) const { return absent.empty() || !absent[k]; }
    std::uint64_t bytes() const { return values.bytes() + absent.capacity() / 8; }
};

// A simple graph on nodes 0..n-1 and, when it came from a file whose labels
// were not 0..n-1, the label of each node (labels[i] for node i: in
// increasing numeric order when every label is an integer, else in order of
// first appearance), with what the reading dropped.  A reader fills it (see
// graph_files.hpp); the chain takes n and edges.
//
// A directed graph (read as one) holds its arcs, tail first; a two-mode graph
// numbers side one 0..n1-1 and side two n1..n-1, every edge side one first,
// and always keeps both sides' labels (n of them).
//
// What a writer carries back: the nodes' properties (node_attributes, one
// value a node, isolated nodes included) and, with --keep-columns, the
// edges' (edge_columns, one value an edge slot: the chain rewrites the slot's
// endpoints in place, so a slot's values travel with it).
enum class chain_kind { undirected, two_mode, directed };

struct graph_input {
    std::uint32_t n = 0;
    std::uint32_t n1 = 0;  // a two-mode graph's side one (0 otherwise)
    std::vector<edge> edges;
    text_list labels;                 // empty: node i is labelled i
    bool numeric_labels = true;       // every label an integer
    bool directed = false;            // the file says its edges are directed (read as undirected unless asked)
    std::uint64_t loops_dropped = 0;
    std::uint64_t duplicates_dropped = 0;  // a pair again in an order already seen
    std::uint64_t reversed_pairs = 0;      // pairs that came in both orders, kept once each
    std::uint64_t weighted_edges = 0;      // edges with data after their two nodes, dropped
    std::string dropped_data;              // the names of that data, where the file gives them
    std::uint64_t header_line = 0;         // the line read as a column header, if any
    std::uint64_t rows = 0, cols = 0;      // a matrix file's size (rows != cols: a two-mode network)
    std::uint32_t isolated_nodes = 0;      // nodes the file declares that are on no edge
    std::string names_from;                // the node property the labels came from ("": ids or an edge list's labels)
    std::vector<text_column> node_attributes;  // each with n values
    std::vector<text_column> edge_columns;     // --keep-columns: each with one value an edge slot
    std::vector<std::string> notes;            // the reader's further notes for the user, one line each
};

// The largest edge count the edge array indexes (slots are 32-bit).
inline constexpr std::uint64_t max_edges = 4294967295u;

// Each returns "" on success, else a one-line reason for the user.

// E distinct pairs of distinct nodes drawn uniformly (G(n, E)).  Up to half
// the pairs, the edges are drawn; beyond, the pairs - E non-edges are drawn
// the same way and the edges are every other pair in increasing order, so
// that the work stays O(E) at any density.
std::string random_simple(std::uint32_t n, std::uint64_t e, rng& r, graph_input& out);

// E distinct pairs drawn with endpoints weighted by node rank, weight
// (i + 1)^(-1 / (exponent - 1)) (Chung-Lu), so that the degrees follow a
// power law of that exponent; loops and repeated pairs are redrawn.
std::string random_power_law(std::uint32_t n, std::uint64_t e, double exponent, rng& r, graph_input& out);

// The one Havel-Hakimi realization of a degree sequence (each node in turn
// from the highest remaining degree joined to the next highest), or why no
// simple graph has these degrees.
std::string realize_degrees(const std::vector<std::uint32_t>& degrees, graph_input& out);

// Every node's degree, counted from the edges.
std::vector<std::uint32_t> degree_sequence(std::uint32_t n, const std::vector<edge>& edges);

// The bytes of the table of a hash set of e 64-bit keys (Abseil's: a slot of
// 8 bytes and a control byte each, at a load of at most 7/8).
std::uint64_t pair_table_bytes(std::uint64_t e);

// What the default representation is chosen from: a row that holds the
// graph, the bytes its whole graph takes, and its measured swap rates.
struct row_facts {
    const char* module;
    std::uint64_t bytes;
    const bench::swap_point* rates;
    std::size_t rate_count;
};

// The default for a graph of n nodes: of the rows whose whole graph fits the
// budget, the one with the highest rate at the measured node count nearest n
// in log scale (taken over those rows' measurements; the first in the list
// on a tie); a row without measurements only when no measured row fits;
// when none fits, the one that takes least memory.  Null for no rows.
const char* default_row(const std::vector<row_facts>& rows, std::uint32_t n, std::uint64_t budget);

struct swap_counts {
    std::uint64_t trials = 0;
    std::uint64_t accepted = 0;
    std::uint64_t loops = 0;     // rejected: a new edge would be a loop
    std::uint64_t existing = 0;  // rejected: a new edge is already present
};

// One trial's draws: the two slots and the rewiring.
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

// Trials are drawn this many ahead into a ring.  Each trial's edge-array
// slots are prefetched when it is drawn and its four pairs' slots in the
// representation half-way (from the slots' contents as they stand then: a
// hint only, since trials in between may rewrite them).  Trials are applied
// strictly in order from the slots' contents at that time.
inline constexpr std::uint32_t ring_size = 16;
inline constexpr std::uint32_t ring_half = ring_size / 2;

// Applies one trial, reading slots i and j as they are now.
template <class Row>
inline void apply_trial(typename Row::graph_t g, std::uint32_t n, edge* edges, trial t, swap_counts& c) {
    using node = typename Row::node;
    const edge e1 = edges[t.i], e2 = edges[t.j];
    const std::uint32_t a = e1.a, b = e1.b;
    const std::uint32_t c1 = t.cross ? e2.b : e2.a, d1 = t.cross ? e2.a : e2.b;
    if (a == c1 || b == d1) {
        ++c.loops;
        return;
    }
    if (Row::has(g, n, node(a), node(c1)) || Row::has(g, n, node(b), node(d1))) {
        ++c.existing;
        return;
    }
    Row::del(g, node(a), node(b));
    Row::del(g, node(e2.a), node(e2.b));
    Row::set(g, node(a), node(c1));
    Row::set(g, node(b), node(d1));
    edges[t.i] = {a, c1};
    edges[t.j] = {b, d1};
    ++c.accepted;
}

// Runs `trials` trials of the chain on g (which holds exactly the edges of
// the array, at least two) with draws from r.
template <class Row>
swap_counts run_swaps(typename Row::graph_t g, std::uint32_t n, edge* edges, std::uint32_t e, std::uint64_t trials,
                      rng& r) {
    swap_counts c;
    c.trials = trials;
    for (std::uint64_t k = 0; k != trials; ++k) apply_trial<Row>(g, n, edges, draw_trial(r, e), c);
    return c;
}

template <class Row>
[[gnu::always_inline]] inline void prefetch_pairs(typename Row::graph_t g, const edge* edges, trial t) {
    const edge e1 = edges[t.i], e2 = edges[t.j];
    const std::uint32_t c1 = t.cross ? e2.b : e2.a, d1 = t.cross ? e2.a : e2.b;
    row_prefetch<Row>(g, e1.a, c1);
    row_prefetch<Row>(g, e1.b, d1);
    row_prefetch<Row>(g, e1.a, e1.b);
    row_prefetch<Row>(g, e2.a, e2.b);
}

// The same chain with the same draws, fetching ahead as described above.
template <class Row>
swap_counts run_swaps_prefetching(typename Row::graph_t g, std::uint32_t n, edge* edges, std::uint32_t e,
                                  std::uint64_t trials, rng& r) {
    swap_counts c;
    c.trials = trials;
    trial ring[ring_size];
    const std::uint64_t ahead = trials < ring_size ? trials : ring_size;
    for (std::uint64_t k = 0; k != ahead; ++k) {
        ring[k] = draw_trial(r, e);
        __builtin_prefetch(&edges[ring[k].i]);
        __builtin_prefetch(&edges[ring[k].j]);
    }
    for (std::uint64_t k = 0; k != trials; ++k) {
        trial& slot = ring[k % ring_size];
        if (k + ring_half < trials) prefetch_pairs<Row>(g, edges, ring[(k + ring_half) % ring_size]);
        apply_trial<Row>(g, n, edges, slot, c);
        if (k + ring_size < trials) {
            slot = draw_trial(r, e);
            __builtin_prefetch(&edges[slot.i]);
            __builtin_prefetch(&edges[slot.j]);
        }
    }
    return c;
}

}  // namespace edge_swaps
