// Null models that keep more than the degrees: the constraints a chain kind
// takes as its policy (chain.hpp), the digraph's chain that keeps mutual
// pairs, and the check of a sample against them.
//
//   blocks     a block a node; a swap is made only if it keeps the number of
//              edges between every two blocks (the block matrix)
//   forbidden  pairs no sample holds: a swap that would make one is refused
//   fixed      pairs every sample keeps: the input's slots of them are left out
//              of the pool the chain draws from, so they never move, and stay
//              in the representation, where they refuse any swap that would
//              make them again
//   mutual     (digraphs) a node's mutual degree (the pairs with arcs both
//              ways) kept beside its in- and out-degree: mutual pairs swapped
//              among themselves, single arcs among themselves (mutual_chain)
//   connected  every sample connected (weakly, for a digraph): swaps in
//              windows, each window tested and rolled back when it left the
//              graph disconnected (connectivity below)
//
// The block matrix.  A swap takes two edges and gives each one an end of the
// other: two ends keep their slots ("kept") and two trade them ("moved").
// Undirected, {a, b}, {c, d} to {a, c}, {b, d} (a and d kept, b and c
// moved): the unordered block pairs {Ba, Bb}, {Bc, Bd} become {Ba, Bc},
// {Bb, Bd}, the same two iff Bb = Bc (the first new pair is the first old
// one, and then the second the second) or Ba = Bd (crosswise): the moved
// ends share a block, or the kept ends do.  Two-mode and directed, {a, x},
// {b, y} to {a, y}, {b, x} (a, b kept; x, y moved): the ordered pairs (Ba,
// Bx), (Bb, By) become (Ba, By), (Bb, Bx), the same two iff Bx = By or
// Ba = Bb: the same rule.  A digraph's 3-cycle reversal keeps the matrix iff
// its three nodes are not in three blocks (the cycle's pairs, read both
// ways, are then the same multiset); a mutual pair's swap is an undirected
// swap of the pairs and keeps it by the undirected rule.
//
// The laws.  Each constraint refuses some swaps and changes no proposal, so
// the chain stays symmetric: its law tends to the uniform one over the
// realizations the constrained swaps reach from the input.  Without
// constraints these are all the realizations (chain.hpp's kinds); connected
// graphs are joined by swaps through connected graphs (Taylor, 1981), so the
// connected chain reaches all of them.  For the others swaps need not join
// every realization (the 3-cycle of a digraph is the case of the forbidden
// diagonal), so the law is uniform over the class of the input; the tests
// enumerate small cases and find every realization reached equally often.
//
// Windows (--connected), after Gkantsidis, Mihail and Zegura (2003) and
// Viger and Latapy (2005).  Testing connectivity after every swap costs
// O(n + E); instead the chain makes T trials, tests once, and rolls the
// window's swaps back when the graph is disconnected.  Two things keep T
// large.  First, the isolation test after each swap, Viger and Latapy's: a
// search from the two new edges' ends, bounded to `isolation` nodes, refuses
// the swap at once when it finds a component of fewer nodes.  Such a
// component must hold an end of a new edge (the others are the last state's,
// all larger), and one of the two new edges holds it or both do: so the test
// says exactly whether the new state has a component of fewer than K nodes,
// a property of the state alone; refusing those states keeps the window's
// kernel symmetric.  Second, T adapts: doubled after a window that stays
// connected, halved after one rolled back, for the chain's first 2E trials
// (its burn-in); then it stays as it is.  With the isolation test it starts
// at E/8 trials and grows to 8E at most; without (a graph with few nodes of
// degree 1 or 2, which swaps seldom disconnect) it starts at 2E and grows to
// 32E, a test costing as much as some E trials.  With T fixed the window's kernel is
// the T-step kernel of a symmetric chain, restricted to connected end states
// by the test: symmetric, so the uniform law over the connected
// realizations is its stationary law, and it is irreducible (Taylor's swaps
// between connected graphs never pass a small component, and every state
// may stay in place).  A window that adapted for ever on its outcomes would
// be an adaptive chain whose law the outcomes could bias, hence the fixed
// window after the burn-in.  A sample ends a window: at a sample's last trial
// the window so far is tested, so every sample is connected.
#pragma once

#include "chain.hpp"
#include "process.hpp"
#include "two_mode.hpp"
#include "undirected.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace edge_swaps {

// ---- A set of node pairs --------------------------------------------------

// Pairs as 64-bit keys, the smaller node in the high half (in the chains'
// numbering a two-mode or directed pair is side one first already), in a
// table of a power of two slots at most half full, by linear probing; an
// empty slot holds ~0, which no pair is (its halves differ).
struct pair_set {
    std::vector<std::uint64_t> slots;  // empty: no pair
    std::uint32_t shift = 64;          // a key's home slot: its hash's top (64 - shift) bits
    std::size_t count = 0;             // the pairs held
};

inline std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
}

inline std::uint64_t pair_home(const pair_set& s, std::uint64_t key) {
    return (key * 0x9e3779b97f4a7c15u) >> s.shift;  // Fibonacci hashing: the product's top bits
}

pair_set make_pair_set(const std::vector<edge>& pairs);

inline bool pair_set_has(const pair_set& s, std::uint64_t key) {
    if (s.slots.empty()) return false;
    const std::uint64_t mask = s.slots.size() - 1;
    for (std::uint64_t at = pair_home(s, key);; at = (at + 1) & mask) {
        if (s.slots[at] == key) return true;
        if (s.slots[at] == ~std::uint64_t{0}) return false;
    }
}

// ---- The constraints of a run ---------------------------------------------

// Shared by every chain of a run, read only.  Node numbers are the chains'
// (edges.hpp): a digraph's head h is N + h.
struct constraints {
    chain_kind kind = chain_kind::undirected;
    sides s{0, 0};
    std::vector<std::uint32_t> block;  // a node's block (a head's is its node's); empty: no blocks
    pair_set forbidden;                // pairs no sample holds
    // The input's edge slots the chains swap, in the order of the chain's
    // slots (empty: every slot in order): without the fixed ones, and with
    // --keep-mutual the single arcs first, then the mutual pairs' arcs two by
    // two (u -> v, then v -> u).
    std::vector<std::uint32_t> pool;
    bool keep_mutual = false;
    std::uint32_t mutual_pairs = 0;     // --keep-mutual: the pool's mutual pairs
    std::uint64_t mutual_share = 0;     // a trial swaps mutual pairs when a word is below it
    bool connected = false;
    std::uint32_t isolation = 0;        // --connected: the isolation test's bound K, at most the nodes
    // What every sample keeps, computed once from the input to check it.
    std::vector<std::uint64_t> block_pairs;      // the input's block pair a pair, sorted
    std::vector<std::uint32_t> mutual_degrees;   // --keep-mutual: a node's mutual pairs (of the N nodes)
    std::vector<edge> fixed;                     // the pairs kept
};

// Whether a run with these constraints has any (a free chain's has none).
inline bool constrained_run(const constraints& k) {
    return !k.block.empty() || !k.forbidden.slots.empty() || !k.pool.empty() || k.keep_mutual || k.connected;
}

// Whether the constraints refuse swaps (fixed pairs alone only leave slots
// out of the pool).
inline bool refuses_swaps(const constraints& k) {
    return !k.block.empty() || !k.forbidden.slots.empty() || k.keep_mutual || k.connected;
}

// The pool's size: the slots the chains swap.
inline std::uint32_t pool_size(const constraints& k, std::uint32_t e) {
    return k.pool.empty() && !k.keep_mutual ? e : std::uint32_t(k.pool.size());
}

// The chain's slots from a sample's edges, and back.
inline void fill_slots(const constraints& k, const std::vector<edge>& edges, edge* slots) {
    if (k.pool.empty()) return (void)std::copy(edges.begin(), edges.end(), slots);
    for (std::size_t p = 0; p < k.pool.size(); ++p) slots[p] = edges[k.pool[p]];
}
inline void take_slots(const constraints& k, const edge* slots, std::vector<edge>& edges) {
    if (k.pool.empty()) return (void)std::copy(slots, slots + edges.size(), edges.begin());
    for (std::size_t p = 0; p < k.pool.size(); ++p) edges[k.pool[p]] = slots[p];
}

// Makes k's pool, the mutual pairs' layout, the isolation bound and the
// facts a sample is checked against, from the input's edges and k's fields
// already set (kind, s, block, forbidden, keep_mutual, connected); fixed: the
// input's slots of the fixed pairs.  "" or why the input cannot run so (it
// holds a forbidden pair, named by `named`; it is not connected; fewer than
// two pairs are left to swap).
std::string prepare_constraints(constraints& k, const std::vector<edge>& input, const std::vector<std::uint32_t>& fixed,
                                const std::function<std::string(edge)>& named);

// Whether a sample keeps every constraint: "" or the first it breaks.
// has(a, b): the sample holds the pair {a, b} (the chains' numbering).
template <class Has>
std::string check_constraints(const constraints& k, const std::vector<edge>& sample, Has has);

// --connected's isolation bound K (at most the nodes): a swap that leaves a
// component of fewer nodes is refused at once, where the graph has nodes of
// degree 1 or 2.
inline constexpr std::uint32_t connected_isolation = 10;
// ... where one node in this many has degree 1 or 2, or more.
inline constexpr std::uint64_t low_degree_share = 64;

// A chain's first window: its pool's edges over this many trials; T adapts
// over its first tuning_edges trials an edge, up to longest_window trials an
// edge (a window's test costs some trials' time an edge, O(n + E)).
inline constexpr std::uint64_t first_window_share = 8;
inline constexpr std::uint64_t tuning_edges = 2;
inline constexpr std::uint64_t longest_window = 8;
// Without lists, the first window is this many trials an edge, the longest
// this many.
inline constexpr std::uint64_t first_robust_window = 2;
inline constexpr std::uint64_t longest_robust_window = 32;

// The bytes a chain's connectivity takes beyond its copy of the graph, for
// a graph of n nodes (the chains' n) and e edges.
inline std::uint64_t connectivity_bytes(std::uint64_t n, std::uint64_t e) {
    // start, stamps and the queue: a word a node; the lists and the slots'
    // places in them: two words an edge each; the slots as the window began
    // and the fixed edges: an edge each.
    return 12 * (n + 1) + 16 * e + 16 * e;
}

// ---- The connectivity of one chain ---------------------------------------

// Where the graph has nodes of degree 1 or 2 (a leaf, a path), swaps cut off
// small components often, and the isolation test needs each node's
// neighbours: an undirected graph over the user's nodes (a digraph's N, its
// arcs without their directions, a mutual pair twice), held as lists beside
// the chain: node v's neighbours are list[start[v]] .. list[start[v + 1] -
// 1], start fixed by the degrees, which no swap changes.  Each pool slot
// knows where its two ends sit: at[2p] the place in its first end's list
// that names the second, at[2p + 1] the converse, so that a move rewrites
// its entries in place.  Where fewer than one node in 64 has degree 1 or 2,
// a small component needs a rare coincidence (four nodes of degree 3
// closing a K4, or the few low ones meeting), so there are no lists and no
// isolation test (K is then 0): the windows alone keep the graph connected,
// tested by union-find over the edges.
//
// A window keeps the slots as it began (a copy of 8 bytes an edge, at most
// one a trial once the window has E trials); rolled back, the slots that
// differ are put back in the representation and the lists made again.

struct connectivity {
    std::uint32_t people = 0;           // the nodes of the graph: n, or a digraph's N
    std::uint32_t fold = 0;             // a chain node p >= fold is the node p - fold (a digraph's heads)
    std::uint32_t repeats = 1;          // the most times a list names one neighbour (2 for a digraph)
    std::uint32_t isolation = 0;        // K; 0: no lists, no isolation test
    std::uint32_t pool = 0;             // the chain's slots
    std::vector<edge> fixed;            // the edges outside the pool, for the union-find
    std::vector<std::uint32_t> start;   // people + 1 (with lists)
    std::vector<std::uint32_t> list;    // 2E
    std::vector<std::uint32_t> at;      // two a pool slot
    std::vector<std::uint32_t> stamp;   // a node's last search (0: none)
    std::uint32_t stamp_now = 0;
    std::vector<std::uint32_t> queue;   // people; the union-find's parents without lists
    // The window.
    std::uint64_t window = 1;        // T
    std::uint64_t max_window = 1;    // E
    std::uint64_t left = 1;          // trials left in this window
    std::uint64_t tuning = 0;        // trials left in which T adapts
    std::uint64_t until_sample = 0;  // trials left to the next sample, which ends a window
    std::uint64_t kept = 0, kept_reversals = 0;  // this window's moves and reversals made so far
    std::vector<edge> saved;         // the slots as this window began
};

// Sets w up for a chain over the whole graph `edges` (the input's slots)
// whose pool is k's, filled in `slots`, from its first trial, with `trials`
// to its next sample.
void connectivity_begin(connectivity& w, const constraints& k, const std::vector<edge>& edges, const edge* slots,
                        std::uint64_t trials);

// Whether the graph is connected: the lists', or the slots' and the fixed
// edges'.
bool window_connected(connectivity& w, const edge* slots);

// The lists made from the slots and the fixed edges (with lists).
void lists_build(connectivity& w, const edge* slots);

// Whether the new edges {u1, v1}, {u2, v2} (the lists' nodes) leave a
// component of fewer than K nodes: bounded searches from each, which stop
// where they meet.
bool cuts_off(connectivity& w, std::uint32_t u1, std::uint32_t v1, std::uint32_t u2, std::uint32_t v2);

inline std::uint32_t person(const connectivity& w, std::uint32_t p) { return p >= w.fold ? p - w.fold : p; }

// The m slots (at most 4) now hold what a move made of `from` (the same
// nodes of the lists, each as often): their entries in the lists rewritten
// to name the new neighbours, in the places the old ones had.
void lists_rewrite(connectivity& w, const edge* slots, const std::uint32_t* changed, const edge* from, std::uint32_t m);

// ---- The constrained policy -------------------------------------------------

struct constrained_context {
    sides s;
    const constraints* k;
    connectivity* w;  // the chain's, with --connected; null otherwise
};

struct constrained {
    using context = constrained_context;
    static constexpr bool checks = true;
    static sides sides_of(const context& x) { return x.s; }

    // Whether the swap that keeps the ends `kept` and trades the ends `moved`,
    // making new_i and new_j, keeps the blocks, makes no forbidden pair and,
    // in a digraph whose mutual pairs are kept (Arcs), no mutual pair; the
    // refusal counted if not.
    template <class Row, bool Arcs>
    [[gnu::always_inline]] static bool allows(typename Row::graph_t g, const context& x, edge kept, edge moved,
                                              edge new_i, edge new_j, chain_counts& c) {
        const constraints& k = *x.k;
        if (!k.block.empty()) {
            const std::uint32_t* b = k.block.data();
            if ((b[kept.a] != b[kept.b]) & (b[moved.a] != b[moved.b])) return ++c.blocks, false;
        }
        if (!k.forbidden.slots.empty()) {
            if (pair_set_has(k.forbidden, pair_key(new_i.a, new_i.b)) ||
                pair_set_has(k.forbidden, pair_key(new_j.a, new_j.b))) {
                return ++c.forbidden, false;
            }
        }
        if constexpr (Arcs) {
            // The arc t -> N + h made mutual by h -> N + t.
            using node = typename Row::node;
            const std::uint32_t n1 = x.s.n1, n = x.s.n;
            if (k.keep_mutual && (Row::has(g, n, node(new_i.b - n1), node(new_i.a + n1)) ||
                                  Row::has(g, n, node(new_j.b - n1), node(new_j.a + n1)))) {
                return ++c.mutual, false;
            }
        }
        return true;
    }

    // A trial's hints, from its slots as they stand: nothing where the blocks
    // would refuse it (the row's lines would come for nothing), else the
    // forbidden pairs' places and, keeping mutual pairs, the reverse arcs'.
    // Whether the row's own are worth fetching.
    template <class Row, bool Arcs>
    [[gnu::always_inline]] static bool worth_fetching(typename Row::graph_t g, const context& x, edge kept, edge moved,
                                                      edge new_i, edge new_j) {
        const constraints& k = *x.k;
        if (!k.block.empty()) {
            const std::uint32_t* b = k.block.data();
            if ((b[kept.a] != b[kept.b]) & (b[moved.a] != b[moved.b])) return false;
        }
        if (!k.forbidden.slots.empty()) {
            __builtin_prefetch(&k.forbidden.slots[pair_home(k.forbidden, pair_key(new_i.a, new_i.b))]);
            __builtin_prefetch(&k.forbidden.slots[pair_home(k.forbidden, pair_key(new_j.a, new_j.b))]);
        }
        if constexpr (Arcs) {
            if (k.keep_mutual) {
                const std::uint32_t n1 = x.s.n1;
                row_prefetch<Row>(g, new_i.b - n1, new_i.a + n1);
                row_prefetch<Row>(g, new_j.b - n1, new_j.a + n1);
            }
        }
        return true;
    }

    // Whether reversing the 3-cycle p into q keeps the blocks and makes no
    // forbidden arc.
    static bool allows_reversal(const context& x, const edge p[3], const edge q[3], chain_counts& c);

    // After a move made in m slots (from their old edges): the lists follow,
    // and the move is undone at once when it cuts off a small component (its
    // new edges' ends ends_1 and ends_2 not joined, or joined only through few
    // nodes), or counted in the window otherwise.  Whether it was kept.
    template <class Row>
    static bool kept(typename Row::graph_t g, const context& x, edge* edges, const std::uint32_t* changed,
                     const edge* from, std::uint32_t m, edge ends_1, edge ends_2, chain_counts& c) {
        connectivity& w = *x.w;
        if (w.isolation) lists_rewrite(w, edges, changed, from, m);
        if (w.isolation &&
            cuts_off(w, person(w, ends_1.a), person(w, ends_1.b), person(w, ends_2.a), person(w, ends_2.b))) {
            undo<Row>(g, x, edges, changed, from, m);
            --c.accepted;
            ++c.disconnecting;
            return false;
        }
        ++w.kept;
        return true;
    }

    // After a swap made in slots i and j (from old_i, old_j).
    template <class Row>
    static void made(typename Row::graph_t g, const context& x, edge* edges, std::uint32_t i, edge old_i,
                     std::uint32_t j, edge old_j, chain_counts& c) {
        if (!x.w) return;
        const std::uint32_t changed[2] = {i, j};
        const edge from[2] = {old_i, old_j};
        kept<Row>(g, x, edges, changed, from, 2, edges[i], edges[j], c);
    }

    // After a reversal made in t's slots (from old): counted (a reversal
    // moves no edge of the undirected graph, and cuts nothing off).
    template <class Row>
    static void reversed(typename Row::graph_t g, const context& x, edge* edges, mode_trial t, const edge* old,
                         chain_counts& c) {
        if (!x.w) return;
        const std::uint32_t changed[3] = {t.i, t.j, t.k};
        if (x.w->isolation) lists_rewrite(*x.w, edges, changed, old, 3);
        ++x.w->kept;
        ++x.w->kept_reversals;
        (void)g, (void)c;
    }

    // Undoes a move, the graph as it left it: its slots' edges back to `old`,
    // in the representation (by the row's swap for a swap), the slots and the
    // lists (when there are).
    template <class Row>
    static void undo(typename Row::graph_t g, const context& x, edge* edges, const std::uint32_t* changed,
                     const edge* old, std::uint32_t m) {
        using node = typename Row::node;
        edge now[4];
        for (std::uint32_t s = 0; s < m; ++s) now[s] = edges[changed[s]];
        if (m == 2) {
            Row::swap(g, x.s.n, node(now[0].a), node(now[0].b), node(now[1].a), node(now[1].b), node(old[0].a),
                      node(old[0].b), node(old[1].a), node(old[1].b));
        } else {
            for (std::uint32_t s = 0; s < m; ++s) Row::del(g, node(now[s].a), node(now[s].b));
            for (std::uint32_t s = 0; s < m; ++s) Row::set(g, node(old[s].a), node(old[s].b));
        }
        for (std::uint32_t s = 0; s < m; ++s) edges[changed[s]] = old[s];
        if (x.w && x.w->isolation) lists_rewrite(*x.w, edges, changed, now, m);
    }

    // The slots that differ from the window's start put back: their edges out
    // of the representation, then the saved ones in (the graph is simple
    // before and after, so no edge is both), and the lists made again.
    template <class Row>
    static void roll_back(typename Row::graph_t g, const context& x, edge* edges) {
        using node = typename Row::node;
        connectivity& w = *x.w;
        for (std::uint32_t p = 0; p < w.pool; ++p) {
            if (edges[p].a != w.saved[p].a || edges[p].b != w.saved[p].b) Row::del(g, node(edges[p].a), node(edges[p].b));
        }
        for (std::uint32_t p = 0; p < w.pool; ++p) {
            if (edges[p].a != w.saved[p].a || edges[p].b != w.saved[p].b) {
                edges[p] = w.saved[p];
                Row::set(g, node(edges[p].a), node(edges[p].b));
            }
        }
        if (w.isolation) lists_build(w, edges);
    }

    // A window's end: the graph tested, the window rolled back if it is
    // disconnected, and T adapted while the chain tunes it.
    template <class Row>
    [[gnu::noinline, gnu::cold]] static void end_window(typename Row::graph_t g, const context& x, edge* edges,
                                                        chain_counts& c) {
        connectivity& w = *x.w;
        const std::uint64_t ran = w.window - w.left;
        ++c.windows;
        const bool connected = w.kept == 0 || window_connected(w, edges);
        if (!connected) {
            roll_back<Row>(g, x, edges);
            // The window may have begun in an earlier run of the chain (a
            // chunk of a long one), whose counts are apart: these may wrap,
            // and their sums over the runs are exact modulo 2^64.
            c.accepted -= w.kept;
            c.reversals -= w.kept_reversals;
            c.rolled_back += w.kept;
            ++c.windows_rolled_back;
        } else if (w.kept) {
            std::copy(edges, edges + w.pool, w.saved.begin());
        }
        w.kept = w.kept_reversals = 0;
        if (w.tuning) {
            w.tuning -= std::min(w.tuning, ran);
            w.window = connected ? std::min(2 * w.window, w.max_window) : std::max<std::uint64_t>(w.window / 2, 1);
        }
        w.left = std::min(w.window, w.until_sample);
        if (w.left == 0) w.left = w.window;
    }

    // After every trial: the window and the sample's trials counted down.
    template <class Row>
    [[gnu::always_inline]] static void count_trial(typename Row::graph_t g, const context& x, edge* edges,
                                                   chain_counts& c) {
        connectivity* w = x.w;
        if (!w) return;
        --w->until_sample;
        if (--w->left == 0) end_window<Row>(g, x, edges, c);
    }
};

// A trial of mutual_chain (below).
struct mutual_trial {
    mode_trial arcs;       // the single arcs' trial, when mutual is 0
    std::uint32_t mutual;  // 1: swap the mutual pairs arcs.i and arcs.j, arcs.k the coin
};

// The two slots a swap trial reads (a reversal's and a mutual pairs' swap,
// rare, are not fetched ahead).
template <class F>
[[gnu::always_inline]] inline void for_slots(const trial& t, F f) {
    f(t.i), f(t.j);
}
template <class F>
[[gnu::always_inline]] inline void for_slots(const mode_trial& t, F f) {
    if (t.k == no_slot) f(t.i), f(t.j);
}
template <class F>
[[gnu::always_inline]] inline void for_slots(const mutual_trial& t, F f) {
    if (!t.mutual) for_slots(t.arcs, f);
}

// A chain kind under the constrained policy, its trials counted into the
// windows of --connected (a swap_chain of the same shape).
template <class Row, class Chain>
struct windowed : Chain {
    using typename Chain::context;
    using typename Chain::graph_t;
    using typename Chain::trial;

    // With lists, the slots' places in them too, and then the entries there
    // (a swap rewrites them, and the isolation test reads its ends' degrees).
    // Every hint inlined: a function that only prefetches has no effect GCC
    // must keep, and a call to it left out of line is dropped whole (the
    // slots' hints went so, and the constrained chains ran up to three times
    // slower on a bit matrix of gigabytes).
    [[gnu::always_inline]] static void prefetch_slots(const context& x, const edge* edges, trial t) {
        Chain::prefetch_slots(x, edges, t);
        if (x.w && x.w->isolation) {
            const std::uint32_t* at = x.w->at.data();
            for_slots(t, [&](std::uint32_t p) __attribute__((always_inline)) {
                __builtin_prefetch(&at[2 * std::size_t(p)]);
            });
        }
    }
    [[gnu::always_inline]] static void prefetch_pairs(graph_t g, const context& x, const edge* edges, trial t) {
        Chain::prefetch_pairs(g, x, edges, t);
        if (x.w && x.w->isolation) {
            const connectivity& w = *x.w;
            for_slots(t, [&](std::uint32_t p) __attribute__((always_inline)) {
                __builtin_prefetch(&w.list[w.at[2 * std::size_t(p)]]);
                __builtin_prefetch(&w.list[w.at[2 * std::size_t(p) + 1]]);
                __builtin_prefetch(&w.start[person(w, edges[p].a)]);
                __builtin_prefetch(&w.start[person(w, edges[p].b)]);
            });
        }
    }

    static void apply(graph_t g, context x, edge* edges, trial t, chain_counts& c) {
        Chain::apply(g, x, edges, t, c);
        constrained::count_trial<Row>(g, x, edges, c);
    }
};

// ---- A digraph's chain that keeps mutual pairs ------------------------------

// The pool (constraints' layout): S single arcs, then M mutual pairs, the arcs
// u -> v and v -> u of pair m in slots S + 2m and S + 2m + 1.  A trial swaps
// two mutual pairs with probability M / (M + S), decided by one word before
// the slots are drawn, else it is a trial of the directed chain on the single
// arcs (a swap of two heads or a 3-cycle's reversal), which refuses to make a
// mutual pair.  Two mutual pairs {u, v}, {x, y} are swapped as undirected
// edges, to {u, x}, {v, y} or {u, y}, {v, x} by a coin: four arcs out and
// four in, each node's mutual degree and in- and out-degrees kept; refused
// where a new pair would be a loop or hold an arc already there (which also
// keeps a single arc from becoming half of a mutual pair).  Both kinds of
// move are symmetric proposals, so the law tends to the uniform one over the
// digraphs they reach with the input's degrees and mutual degrees.

template <class Row>
struct mutual_chain {
    using graph_t = typename Row::graph_t;
    using node = typename Row::node;
    using trial = mutual_trial;
    using context = constrained_context;
    using singles = mode_chain<Row, true, constrained>;

    // e: the pool, S + 2M slots.
    static trial draw(rng& r, const context& x, std::uint32_t e) {
        const std::uint32_t m = x.k->mutual_pairs;
        if (rng_next(r) < x.k->mutual_share) {
            std::uint32_t coin, unused;
            mode_trial t;
            t.i = rng_below(r, m, &coin);
            t.j = rng_below(r, m - 1, &unused);
            t.j += t.j >= t.i;
            t.k = coin;
            return {t, 1};
        }
        return {singles::draw(r, x, e - 2 * m), 0};
    }

    [[gnu::always_inline]] static void prefetch_slots(const context& x, const edge* edges, trial t) {
        if (!t.mutual) singles::prefetch_slots(x, edges, t.arcs);
    }
    [[gnu::always_inline]] static void prefetch_pairs(graph_t g, const context& x, const edge* edges, trial t) {
        if (!t.mutual) singles::prefetch_pairs(g, x, edges, t.arcs);
    }

    static void apply(graph_t g, const context& x, edge* edges, trial t, chain_counts& c) {
        if (!t.mutual) return singles::apply(g, x, edges, t.arcs, c);
        swap_pairs(g, x, edges, t, c);
    }

    // Pair p is u -> v and v -> u, pair q x -> y and y -> x; the coin reads q
    // as {c1, d1} = {x, y} or {y, x}, and the pairs become {u, c1}, {v, d1}
    // (u and d1 kept, v and c1 moved, as an undirected swap), written in
    // p's slots and q's.
    static void swap_pairs(graph_t g, const context& x, edge* edges, trial t, chain_counts& c) {
        const constraints& k = *x.k;
        const std::uint32_t n1 = x.s.n1, n = x.s.n;
        const std::uint32_t base = std::uint32_t(k.pool.size()) - 2 * k.mutual_pairs;
        const std::uint32_t p = base + 2 * t.arcs.i, q = base + 2 * t.arcs.j;
        const std::uint32_t u = edges[p].a, v = edges[p].b - n1, qx = edges[q].a, qy = edges[q].b - n1;
        const std::uint32_t c1 = t.arcs.k ? qy : qx, d1 = t.arcs.k ? qx : qy;
        if ((u == c1) | (v == d1)) return (void)++c.loops;
        const edge made[4] = {{u, c1 + n1}, {c1, u + n1}, {v, d1 + n1}, {d1, v + n1}};
        if (!constrained::allows<Row, false>(g, x, {u, d1}, {v, c1}, made[0], made[2], c)) return;
        if (!k.forbidden.slots.empty() && (pair_set_has(k.forbidden, pair_key(made[1].a, made[1].b)) ||
                                           pair_set_has(k.forbidden, pair_key(made[3].a, made[3].b)))) {
            return (void)++c.forbidden;
        }
        for (const edge& m : made) {
            if (Row::has(g, n, node(m.a), node(m.b))) return (void)++c.existing;
        }
        const std::uint32_t changed[4] = {p, p + 1, q, q + 1};
        const edge from[4] = {edges[p], edges[p + 1], edges[q], edges[q + 1]};
        // No degree changes: four arcs give way to four, by del and set.
        for (const edge& o : from) Row::del(g, node(o.a), node(o.b));
        for (std::uint32_t s = 0; s < 4; ++s) {
            Row::set(g, node(made[s].a), node(made[s].b));
            edges[changed[s]] = made[s];
        }
        ++c.accepted;
        if (x.w) constrained::kept<Row>(g, x, edges, changed, from, 4, {u, c1}, {v, d1}, c);
    }
};

// ---- Checks -----------------------------------------------------------------

// The block pairs of a graph's edges, sorted: a pair's two blocks (an
// undirected edge's smaller first).
std::vector<std::uint64_t> block_pairs_of(const constraints& k, const std::vector<edge>& edges);

// Whether the edges are connected over the lists' nodes (a digraph's N).
bool edges_connected(const constraints& k, const std::vector<edge>& edges);

template <class Has>
std::string check_constraints(const constraints& k, const std::vector<edge>& sample, Has has) {
    if (!k.block.empty() && block_pairs_of(k, sample) != k.block_pairs) {
        return "check failed: the edges between the blocks changed";
    }
    for (const edge& p : sample) {
        if (pair_set_has(k.forbidden, pair_key(p.a, p.b))) return common::format("check failed: the forbidden pair %u %u", p.a, p.b);
    }
    for (const edge& f : k.fixed) {
        if (!has(f.a, f.b)) return common::format("check failed: the fixed pair %u %u is gone", f.a, f.b);
    }
    if (k.keep_mutual) {
        const std::uint32_t n1 = k.s.n1;
        std::vector<std::uint32_t> mutual(n1, 0);
        for (const edge& p : sample) mutual[p.a] += has(p.b - n1, p.a + n1);
        if (mutual != k.mutual_degrees) return "check failed: the mutual degrees changed";
    }
    if (k.connected && !edges_connected(k, sample)) return "check failed: the sample is not connected";
    return "";
}

}  // namespace edge_swaps
