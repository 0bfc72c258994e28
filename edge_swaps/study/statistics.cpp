#include "statistics.hpp"

#include "mixing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace edge_swaps {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr double not_defined = std::numeric_limits<double>::quiet_NaN();

constexpr statistic_part one_count[] = {{"", true}};
constexpr statistic_part one_ratio[] = {{"", false}};
constexpr statistic_part reciprocity_parts[] = {{"pairs", true}, {"fraction", false}};
constexpr statistic_part cooccurrence_parts[] = {{"pairs", true}, {"squares", true}};

// The triad classes in NetworkX's triadic_census order.
constexpr statistic_part triad_parts[] = {
    {"003", true},  {"012", true},  {"102", true},  {"021D", true}, {"021U", true}, {"021C", true},
    {"111D", true}, {"111U", true}, {"030T", true}, {"030C", true}, {"201", true},  {"120D", true},
    {"120U", true}, {"120C", true}, {"210", true},  {"300", true},
};

template <std::uint32_t N>
constexpr std::uint32_t size_of(const statistic_part (&)[N]) {
    return N;
}

// Each node's degree from the edge array (a digraph's: out-degree at a,
// in-degree at N + a).
void count_degrees(std::uint32_t n, const std::vector<edge>& edges, std::vector<std::uint32_t>& degree) {
    degree.assign(n, 0);
    for (const edge& p : edges) {
        ++degree[p.a];
        ++degree[p.b];
    }
}

// The undirected lists in offset/adj, each in increasing order, by two
// counting sorts: the pairs go first into scratch under either end, then
// each list of scratch, read in increasing node order, is dealt out to its
// entries' lists, which so fill in increasing order.  above[v] is where v's
// neighbours above v start.  number(v) renumbers the ends (the rank, or v).
// Offsets are 64-bit: 2E passes 2^32 from E = 2^31.
template <class DegreeOf, class Number>
void build_sorted_lists(std::uint32_t n, const std::vector<edge>& edges, DegreeOf degree_of, Number number,
                        statistics_work& w) {
    w.offset.resize(std::size_t{n} + 1);
    w.offset[0] = 0;
    for (std::uint32_t v = 0; v < n; ++v) w.offset[v + 1] = w.offset[v] + degree_of(v);
    w.scratch.resize(2 * edges.size());
    w.adj.resize(2 * edges.size());
    w.slot.assign(w.offset.begin(), w.offset.end() - 1);
    for (const edge& p : edges) {
        const std::uint32_t a = number(p.a), b = number(p.b);
        w.scratch[w.slot[a]++] = b;
        w.scratch[w.slot[b]++] = a;
    }
    std::copy(w.offset.begin(), w.offset.end() - 1, w.slot.begin());
    w.above.resize(n);
    for (std::uint32_t x = 0; x < n; ++x) {
        w.above[x] = w.slot[x];  // x's neighbours below x are in place
        for (std::uint64_t i = w.offset[x]; i != w.offset[x + 1]; ++i) w.adj[w.slot[w.scratch[i]]++] = x;
    }
}

// rank[v]: v's number in increasing degree, ties by node number; order[r]:
// the node numbered r.  A simple graph's degrees are below n.
template <class DegreeOf>
void rank_by_degree(std::uint32_t n, DegreeOf degree_of, statistics_work& w) {
    w.by_degree.assign(std::size_t{n} + 1, 0);
    for (std::uint32_t v = 0; v < n; ++v) ++w.by_degree[degree_of(v) + 1];
    for (std::uint32_t d = 0; d < n; ++d) w.by_degree[d + 1] += w.by_degree[d];
    w.rank.resize(n);
    w.order.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t r = w.by_degree[degree_of(v)]++;
        w.rank[v] = r;
        w.order[r] = v;
    }
}

// The undirected lists with the nodes renumbered by increasing degree: a
// node's neighbours above it are at most sqrt(2E), since each has at least
// its degree.
void build_ranked_lists(std::uint32_t n, const std::vector<edge>& edges, statistics_work& w) {
    count_degrees(n, edges, w.degree);
    const std::uint32_t* degree = w.degree.data();
    rank_by_degree(n, [degree](std::uint32_t v) { return degree[v]; }, w);
    const std::uint32_t *rank = w.rank.data(), *order = w.order.data();
    build_sorted_lists(
        n, edges, [degree, order](std::uint32_t r) { return degree[order[r]]; },
        [rank](std::uint32_t v) { return rank[v]; }, w);
}

// Only the lists upward, for the triangles alone: for each node (by its
// number in increasing degree) the numbers above it it is linked to, in
// adj from above[v] to above[v + 1], in no order.  E entries, one pass.
void build_upward_lists(std::uint32_t n, const std::vector<edge>& edges, statistics_work& w) {
    count_degrees(n, edges, w.degree);
    const std::uint32_t* degree = w.degree.data();
    rank_by_degree(n, [degree](std::uint32_t v) { return degree[v]; }, w);
    const std::uint32_t* rank = w.rank.data();
    w.above.assign(std::size_t{n} + 1, 0);
    for (const edge& p : edges) ++w.above[std::min(rank[p.a], rank[p.b]) + 1];
    for (std::uint32_t r = 0; r < n; ++r) w.above[r + 1] += w.above[r];
    w.slot.assign(w.above.begin(), w.above.end() - 1);
    w.adj.resize(edges.size());
    for (const edge& p : edges) {
        const std::uint32_t a = rank[p.a], b = rank[p.b];
        w.adj[w.slot[std::min(a, b)]++] = std::max(a, b);
    }
}

// Triangles v < u < x in rank order: x among both v's and u's neighbours
// above them, v's marked first; node v's neighbours above it are adj[begin[v]]
// to adj[end[v] - 1].  With PerNode, each node's count too.
template <bool PerNode>
std::uint64_t count_triangles(std::uint32_t n, const std::uint64_t* above, const std::uint64_t* end,
                              statistics_work& w) {
    const std::uint32_t* adj = w.adj.data();
    std::uint32_t* mark = w.mark.data();
    std::uint64_t* at = w.triangles_at.data();
    std::uint64_t total = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t stamp = v + 1;  // the marks only grow during the count: none to clear
        for (std::uint64_t i = above[v]; i != end[v]; ++i) mark[adj[i]] = stamp;
        std::uint64_t at_v = 0;
        for (std::uint64_t i = above[v]; i != end[v]; ++i) {
            const std::uint32_t u = adj[i];
            std::uint64_t at_u = 0;
            for (std::uint64_t j = above[u]; j != end[u]; ++j) {
                const std::uint32_t hit = mark[adj[j]] == stamp;
                at_u += hit;
                if constexpr (PerNode) at[adj[j]] += hit;
            }
            if constexpr (PerNode) at[u] += at_u;
            at_v += at_u;
        }
        if constexpr (PerNode) at[v] += at_v;
        total += at_v;
    }
    std::fill(mark, mark + n, 0);
    return total;
}

// 4-cycles by their highest-ranked node v and the node x opposite it: a path
// v - u - x with u and x below v closes a cycle with each such path found
// before it to the same x.
std::uint64_t count_squares(std::uint32_t n, statistics_work& w) {
    const std::uint64_t* offset = w.offset.data();
    const std::uint64_t* above = w.above.data();
    const std::uint32_t* adj = w.adj.data();
    std::uint32_t* paths = w.mark.data();
    w.touched.resize(n);
    std::uint32_t* touched = w.touched.data();
    std::uint64_t total = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        std::uint32_t t = 0;
        for (std::uint64_t i = offset[v]; i != above[v]; ++i) {
            const std::uint32_t u = adj[i];
            for (std::uint64_t j = offset[u]; j != offset[u + 1] && adj[j] < v; ++j) {
                const std::uint32_t x = adj[j];
                total += paths[x];
                if (paths[x]++ == 0) touched[t++] = x;
            }
        }
        for (std::uint32_t k = 0; k < t; ++k) paths[touched[k]] = 0;
    }
    return total;
}

// The largest component's nodes, by union by size with path halving.
std::uint64_t component_size(std::uint32_t n, const std::vector<edge>& edges, statistics_work& w) {
    w.parent.resize(n);
    std::uint32_t* parent = w.parent.data();
    std::uint32_t* size = w.mark.data();
    for (std::uint32_t v = 0; v < n; ++v) {
        parent[v] = v;
        size[v] = 1;
    }
    auto root = [parent](std::uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const edge& p : edges) {
        std::uint32_t a = root(p.a), b = root(p.b);
        if (a == b) continue;
        if (size[a] < size[b]) std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
    }
    std::uint32_t largest = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        if (parent[v] == v) largest = std::max(largest, size[v]);
    }
    std::fill(size, size + n, 0);
    return largest;
}

// A digraph's lists on its N nodes without directions, each increasing: the
// arcs of a node both ways, entered as (other << 1 | 1 for an arc in) and
// sorted as the undirected lists are, then an arc each way to the same node
// merged into one entry; dirs holds each entry's directions (1: the list's
// node -> the entry, 2: back, 3: both) and slot[v] the end of v's list.
// Returns the entries of both directions: twice the reciprocal pairs.  N <
// 2^31 (the representation holds 2N nodes), so other << 1 fits.
std::uint64_t build_directed_lists(std::uint32_t N, const std::vector<edge>& edges, statistics_work& w) {
    w.offset.resize(std::size_t{N} + 1);
    w.offset[0] = 0;
    for (std::uint32_t v = 0; v < N; ++v) w.offset[v + 1] = w.offset[v] + w.degree[v] + w.degree[N + v];
    w.scratch.resize(2 * edges.size());
    w.adj.resize(2 * edges.size());
    w.dirs.resize(2 * edges.size());
    w.slot.assign(w.offset.begin(), w.offset.end() - 1);
    for (const edge& p : edges) {
        const std::uint32_t tail = p.a, head = p.b - N;
        w.scratch[w.slot[tail]++] = head << 1;
        w.scratch[w.slot[head]++] = tail << 1 | 1;
    }
    // Dealt out: x's entry for y, seen from y, is an arc in where it was out.
    std::copy(w.offset.begin(), w.offset.end() - 1, w.slot.begin());
    for (std::uint32_t x = 0; x < N; ++x) {
        for (std::uint64_t i = w.offset[x]; i != w.offset[x + 1]; ++i) {
            const std::uint32_t e = w.scratch[i];
            w.adj[w.slot[e >> 1]++] = x << 1 | (~e & 1);
        }
    }
    std::uint64_t both = 0;
    for (std::uint32_t y = 0; y < N; ++y) {
        std::uint64_t k = w.offset[y];
        for (std::uint64_t i = w.offset[y]; i != w.slot[y]; ++i) {
            const std::uint32_t other = w.adj[i] >> 1;
            const std::uint8_t d = w.adj[i] & 1 ? 2 : 1;
            if (k != w.offset[y] && w.adj[k - 1] == other) {
                w.dirs[k - 1] |= d;
                ++both;
            } else {
                w.adj[k] = other;
                w.dirs[k++] = d;
            }
        }
        w.slot[y] = k;
    }
    return both;
}

// The class of the triad (v, u, x) from its six arcs, bit 0 v -> u, 1 u -> v,
// 2 v -> x, 3 x -> v, 4 u -> x, 5 x -> u, as an index of triad_parts.
constexpr std::uint8_t triad_class(unsigned code) {
    bool arc[3][3] = {};
    arc[0][1] = code & 1, arc[1][0] = code & 2, arc[0][2] = code & 4;
    arc[2][0] = code & 8, arc[1][2] = code & 16, arc[2][1] = code & 32;
    int mutual = 0, asymmetric = 0, out[3] = {}, in[3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (arc[i][j] && arc[j][i]) ++mutual;
            else if (arc[i][j] || arc[j][i]) ++asymmetric;
        }
    }
    // The asymmetric arcs' ends, and the node outside the mutual pair.
    int lone = -1;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (arc[i][j] && !arc[j][i]) ++out[i], ++in[j];
        }
        bool in_mutual = false;
        for (int j = 0; j < 3; ++j) in_mutual |= i != j && arc[i][j] && arc[j][i];
        if (!in_mutual) lone = i;
    }
    switch (mutual * 4 + asymmetric) {
        case 0: return 0;                       // 003
        case 1: return 1;                       // 012
        case 4: return 2;                       // 102
        case 2: {                               // 021: two arcs from one node, into one, or a path
            for (int i = 0; i < 3; ++i) {
                if (out[i] == 2) return 3;      // 021D
                if (in[i] == 2) return 4;       // 021U
            }
            return 5;                           // 021C
        }
        case 5: return in[lone] ? 7 : 6;        // 111U: the mutual pair's node -> the other; 111D: back
        case 3: return out[0] == 1 && out[1] == 1 ? 9 : 8;  // 030C a cycle, else 030T
        case 8: return 10;                      // 201
        case 6:                                 // 120: the lone node -> both, both -> it, or a path
            return out[lone] == 2 ? 11 : in[lone] == 2 ? 12 : 13;
        case 9: return 14;                      // 210
        default: return 15;                     // 300
    }
}

constexpr auto triad_classes = [] {
    struct table {
        std::uint8_t of[64];
    } t{};
    for (unsigned code = 0; code < 64; ++code) t.of[code] = triad_class(code);
    return t;
}();

// A link seen from its other end.
constexpr unsigned reversed(unsigned link) { return (link & 1) << 1 | link >> 1; }

// A triangle of linked pairs (v, u, x) by its links vu | vx << 2 | ux << 4
// (each from the first node's side: 1 out, 2 in, 3 both): its class, the
// class each corner's two links would make without the opposite pair, and
// its mutual pairs.
struct triangle_fact {
    std::uint8_t triad, at_v, at_u, at_x, mutual;
};

constexpr auto triangle_facts = [] {
    struct table {
        triangle_fact of[64];
    } t{};
    for (unsigned vu = 1; vu < 4; ++vu) {
        for (unsigned vx = 1; vx < 4; ++vx) {
            for (unsigned ux = 1; ux < 4; ++ux) {
                t.of[vu | vx << 2 | ux << 4] = {
                    triad_class(vu | vx << 2 | ux << 4), triad_class(vu | vx << 2),
                    triad_class(reversed(vu) | ux << 2), triad_class(reversed(vx) | reversed(ux) << 2),
                    static_cast<std::uint8_t>((vu == 3) + (vx == 3) + (ux == 3))};
            }
        }
    }
    return t;
}();

// The census from the linked pairs (the digraph's lists without directions,
// by build_directed_lists), in O(E sqrt(E)):
// - a triple of three linked pairs is a triangle of them, listed once with
//   the nodes in increasing degree (a node's linked nodes above it marked
//   with their links, then theirs above them looked up), and classed by its
//   links;
// - a triple of two has one centre, linked to both ends: the pairs of each
//   node's linked nodes, classed by its links to them, less the pairs that
//   are linked (each triangle's three corners);
// - a triple of one, the pair {u, v}, has a third node linked to neither:
//   N - 2 - (d_u - 1) - (d_v - 1) + the triangles on {u, v}, d the linked
//   nodes;
// - 003 is what is left of C(N, 3).
void count_triads(std::uint32_t N, statistics_work& w, std::uint64_t census[16]) {
    const std::uint64_t* offset = w.offset.data();
    const std::uint64_t* end = w.slot.data();
    const std::uint32_t* adj = w.adj.data();
    const std::uint8_t* dirs = w.dirs.data();
    i128 open[16] = {}, one_link[4] = {};  // by class; by the pair's link (1 and 2 asymmetric, 3 mutual)
    for (std::uint32_t v = 0; v < N; ++v) {
        u128 links[4] = {};
        for (std::uint64_t k = offset[v]; k != end[v]; ++k) ++links[dirs[k]];
        for (unsigned a = 1; a < 4; ++a) {
            open[triad_classes.of[a | a << 2]] += links[a] * (links[a] - (links[a] > 0)) / 2;
            for (unsigned b = a + 1; b < 4; ++b) open[triad_classes.of[a | b << 2]] += links[a] * links[b];
        }
        const std::uint64_t dv = end[v] - offset[v];
        for (std::uint64_t k = offset[v]; k != end[v]; ++k) {
            const std::uint32_t x = adj[k];
            if (x > v) one_link[dirs[k]] += i128{N} - dv - (end[x] - offset[x]);
        }
    }
    // The upward lists: for each node by its number in increasing degree,
    // the numbers above it it is linked to, with its links to them.
    rank_by_degree(N, [offset, end](std::uint32_t v) { return end[v] - offset[v]; }, w);
    w.above.resize(std::size_t{N} + 1);
    w.scratch.resize(w.adj.size());
    w.up_dirs.resize(w.adj.size());
    std::uint64_t* up_start = w.above.data();
    std::uint32_t* up = w.scratch.data();
    std::uint8_t* up_dirs = w.up_dirs.data();
    const std::uint32_t* rank = w.rank.data();
    std::uint64_t at = 0;
    for (std::uint32_t r = 0; r < N; ++r) {
        const std::uint32_t v = w.order[r];
        up_start[r] = at;
        for (std::uint64_t k = offset[v]; k != end[v]; ++k) {
            if (rank[adj[k]] > r) {
                up[at] = rank[adj[k]];
                up_dirs[at++] = dirs[k];
            }
        }
    }
    up_start[N] = at;
    w.mark.assign(N, 0);
    w.mark_dirs.resize(N);
    std::uint32_t* mark = w.mark.data();
    std::uint8_t* link_of = w.mark_dirs.data();
    std::uint64_t closed[16] = {}, triangles = 0, mutual_sides = 0;
    for (std::uint32_t r = 0; r < N; ++r) {
        const std::uint32_t stamp = r + 1;  // the marks only grow during the count
        for (std::uint64_t k = up_start[r]; k != up_start[r + 1]; ++k) {
            mark[up[k]] = stamp;
            link_of[up[k]] = up_dirs[k];
        }
        for (std::uint64_t k = up_start[r]; k != up_start[r + 1]; ++k) {
            const std::uint32_t u = up[k];
            const unsigned ru = up_dirs[k];
            for (std::uint64_t j = up_start[u]; j != up_start[u + 1]; ++j) {
                if (mark[up[j]] != stamp) continue;
                const triangle_fact& f = triangle_facts.of[ru | link_of[up[j]] << 2 | up_dirs[j] << 4];
                ++census[f.triad];
                ++closed[f.at_v];
                ++closed[f.at_u];
                ++closed[f.at_x];
                mutual_sides += f.mutual;
                ++triangles;
            }
        }
    }
    std::fill(mark, mark + N, 0);
    for (int c = 0; c < 16; ++c) census[c] += static_cast<std::uint64_t>(open[c] - closed[c]);
    census[1] = static_cast<std::uint64_t>(one_link[1] + one_link[2] + (3 * triangles - mutual_sides));
    census[2] = static_cast<std::uint64_t>(one_link[3] + mutual_sides);
    std::uint64_t counted = 0;
    for (int c = 1; c < 16; ++c) counted += census[c];
    const u128 triples = N < 3 ? 0 : u128{N} * (N - 1) * (N - 2) / 6;
    census[0] = static_cast<std::uint64_t>(triples) - counted;
}

// Over the pairs of nodes in [first, last) that share S neighbours (through
// the sorted two-mode lists): how many, the 4-cycles through them, and the
// C-score's correction sum(S^2 - S (r_a + r_b)); NODF's S of each pair of
// unequal degrees is added to w.nested[the smaller degree], for a sum of
// S / min(r_a, r_b) that rounds once a degree rather than once a pair.
struct pair_sums {
    std::uint64_t pairs = 0, squares = 0;
    i128 checkerboard = 0;
};

pair_sums scan_pairs(std::uint32_t first, std::uint32_t last, statistics_work& w) {
    const std::uint64_t* offset = w.offset.data();
    const std::uint32_t* adj = w.adj.data();
    const std::uint32_t* degree = w.degree.data();
    std::uint32_t* shared = w.mark.data();
    std::uint64_t* nested = w.nested.data();
    w.touched.resize(w.mark.size());
    std::uint32_t* touched = w.touched.data();
    pair_sums s;
    for (std::uint32_t a = first; a < last; ++a) {
        std::uint32_t t = 0;
        for (std::uint64_t i = offset[a]; i != offset[a + 1]; ++i) {
            const std::uint32_t x = adj[i];
            for (std::uint64_t j = offset[x]; j != offset[x + 1] && adj[j] < a; ++j) {
                if (shared[adj[j]]++ == 0) touched[t++] = adj[j];
            }
        }
        const std::uint64_t ra = degree[a];
        for (std::uint32_t k = 0; k < t; ++k) {
            const std::uint32_t b = touched[k];
            const std::uint64_t n = shared[b], rb = degree[b];
            shared[b] = 0;
            ++s.pairs;
            s.squares += n * (n - 1) / 2;
            s.checkerboard += static_cast<i128>(n * n) - static_cast<i128>(n * (ra + rb));
            if (ra != rb) nested[std::min(ra, rb)] += n;
        }
    }
    return s;
}

u128 pairs_of(std::uint64_t k) { return k < 2 ? 0 : u128{k} * (k - 1) / 2; }

double quotient(u128 a, u128 b) { return b ? static_cast<double>(a) / static_cast<double>(b) : not_defined; }

}  // namespace

// A graph as a statistic's function is given it: the chains' form of it,
// and the work its statistics share, done on it.
struct statistic_graph {
    chain_kind kind;
    std::uint32_t n, n1;
    const std::vector<edge>& edges;
    std::uint64_t triangles = 0;         // share_triangles
    std::uint64_t reciprocal_pairs = 0;  // share_linked_pairs
    pair_sums rows;                      // share_row_pairs: over the side-one pairs
};

namespace {

// The work the statistics chosen share, once: the degrees always, and the
// lists and counts `shares` asks for.
void share_work(std::uint32_t shares, statistic_graph& g, statistics_work& w) {
    const std::uint32_t n = g.n;
    const std::vector<edge>& edges = g.edges;
    switch (g.kind) {
        case chain_kind::undirected: {
            const bool triangles = shares & share_triangles;
            // The squares need the whole lists; the triangles alone, half of them.
            const std::uint64_t *above = nullptr, *end = nullptr;
            if (shares & share_ranked_lists) {
                build_ranked_lists(n, edges, w);
                above = w.above.data(), end = w.offset.data() + 1;
            } else if (triangles) {
                build_upward_lists(n, edges, w);
                above = w.above.data(), end = w.above.data() + 1;
            } else {
                count_degrees(n, edges, w.degree);
            }
            w.mark.assign(n, 0);
            if (triangles && (shares & share_node_triangles)) {
                w.triangles_at.assign(n, 0);
                g.triangles = count_triangles<true>(n, above, end, w);
            } else if (triangles) {
                g.triangles = count_triangles<false>(n, above, end, w);
            }
            break;
        }
        case chain_kind::directed:
            count_degrees(n, edges, w.degree);
            if (shares & share_linked_pairs) g.reciprocal_pairs = build_directed_lists(g.n1, edges, w) / 2;
            break;
        case chain_kind::two_mode:
            count_degrees(n, edges, w.degree);
            if (shares & share_row_pairs) {
                const std::uint32_t* degree = w.degree.data();
                build_sorted_lists(
                    n, edges, [degree](std::uint32_t v) { return degree[v]; }, [](std::uint32_t v) { return v; }, w);
                w.mark.assign(n, 0);
                w.nested.assign(n, 0);  // degrees are below n
                g.rows = scan_pairs(0, g.n1, w);
            }
            break;
    }
}

// --- the statistics, a function each, in the table's order ---

void triangles(const statistic_graph& g, statistics_work&, statistic_value* v) { v[0].count = g.triangles; }

// As NetworkX: 6 triangles over sum d (d - 1), both exact.
void transitivity(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    u128 triples = 0;
    for (std::uint32_t u = 0; u < g.n; ++u) triples += 2 * pairs_of(w.degree[u]);
    v[0].ratio = g.triangles ? quotient(6 * u128{g.triangles}, triples) : 0.0;
}

// The mean over the nodes of a node's triangles over its pairs of
// neighbours (0 below degree 2), as NetworkX's average_clustering.
void average_clustering(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    double sum = 0;
    for (std::uint32_t r = 0; r < g.n; ++r) {
        const std::uint64_t d = w.degree[w.order[r]];
        if (w.triangles_at[r]) sum += static_cast<double>(2 * w.triangles_at[r]) / static_cast<double>(d * (d - 1));
    }
    v[0].ratio = g.n ? sum / g.n : not_defined;
}

// Pearson r of the degrees at the two ends of an edge (NaN when every edge
// joins equal degrees).
void assortativity_undirected(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    v[0].ratio = assortativity_value(assortativity_begin(chain_kind::undirected, {g.n, g.n}, w.degree, g.edges));
}

void squares(const statistic_graph& g, statistics_work& w, statistic_value* v) { v[0].count = count_squares(g.n, w); }

void largest_component(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    v[0].count = component_size(g.n, g.edges, w);
}

// pairs: node pairs joined both ways; fraction: 2 pairs / E (the share of
// arcs whose reverse is there), as NetworkX's reciprocity.
void reciprocity(const statistic_graph& g, statistics_work&, statistic_value* v) {
    v[0].count = g.reciprocal_pairs;
    v[1].ratio = quotient(2 * u128{g.reciprocal_pairs}, g.edges.size());
}

// The node triples of each of the 16 isomorphism classes, as NetworkX's
// triadic_census names them.
void triad_census(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    std::uint64_t census[16] = {};
    count_triads(g.n1, w, census);
    for (std::uint64_t c : census) (v++)->count = c;
}

// Pearson r of the tail's out-degree and the head's in-degree over the arcs.
void assortativity_directed(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    // The arc a -> b is {a, N + b}: x the out-degree at a, y the in-degree at N + b.
    v[0].ratio = assortativity_value(assortativity_begin(chain_kind::directed, {g.n / 2, g.n}, w.degree, g.edges));
}

// pairs: side-one pairs sharing a side-two node; squares: 4-cycles.
void cooccurrence(const statistic_graph& g, statistics_work&, statistic_value* v) {
    v[0].count = g.rows.pairs;
    v[1].count = g.rows.squares;
}

// Stone and Roberts' (1990) checkerboard score: the mean over all side-one
// pairs of (r_i - S_ij)(r_j - S_ij), r a degree, S_ij the shared nodes.  The
// sum over all side-one pairs of r_a r_b = (E^2 - sum r^2) / 2, then the
// pairs that share nodes corrected.
void c_score(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    u128 squares_of_degrees = 0;
    for (std::uint32_t a = 0; a < g.n1; ++a) squares_of_degrees += std::uint64_t{w.degree[a]} * w.degree[a];
    const u128 e = g.edges.size();
    const i128 checkerboards = static_cast<i128>((e * e - squares_of_degrees) / 2) + g.rows.checkerboard;
    v[0].ratio = quotient(static_cast<u128>(checkerboards), pairs_of(g.n1));
}

// Nestedness by overlap and decreasing fill (Almeida-Neto et al. 2008), 0 to
// 100: the mean over all row pairs and all column pairs of 100 S_ij /
// min(d_i, d_j) where the degrees differ, else 0 (a pair with an empty row
// or column is 0).  The rows' pairs were scanned with the shared work; the
// columns' are added here.
void nodf(const statistic_graph& g, statistics_work& w, statistic_value* v) {
    const std::uint32_t n = g.n, n1 = g.n1;
    scan_pairs(n1, n, w);
    double nested = 0;
    for (std::uint32_t d = 1; d < n; ++d) {
        if (w.nested[d]) nested += static_cast<double>(w.nested[d]) / d;
    }
    const u128 all = pairs_of(n1) + pairs_of(n - n1);
    v[0].ratio = all ? 100.0 * nested / static_cast<double>(all) : not_defined;
}

}  // namespace

#define PARTS(p) p, size_of(p)
const statistic_row statistic_rows[] = {
    {chain_kind::undirected, "triangles", "the triangles (3-cycles)", PARTS(one_count), "O(E sqrt(E))", share_triangles,
     triangles, 0, nullptr, "the triangles"},
    {chain_kind::undirected, "transitivity", "3 triangles / the connected triples (global clustering; 0 without triples)",
     PARTS(one_ratio), "O(E sqrt(E))", share_triangles, transitivity, 0, nullptr,
     "3 triangles / the connected triples (global clustering; 0 without triples), as NetworkX's `transitivity`"},
    {chain_kind::undirected, "average_clustering",
     "the mean over the nodes of triangles / pairs of neighbours (0 below degree 2)", PARTS(one_ratio), "O(E sqrt(E))",
     share_triangles | share_node_triangles, average_clustering, 0, nullptr,
     "the mean over all nodes of a node's triangles over its pairs of neighbours, 0 below degree 2, as NetworkX's "
     "`average_clustering`"},
    {chain_kind::undirected, "assortativity",
     "Pearson r of the degrees at an edge's ends (nan: all edges join equal degrees)", PARTS(one_ratio), "O(E)", 0,
     assortativity_undirected, 0, nullptr,
     "Pearson's r of the degrees at the two ends of an edge, as NetworkX's `degree_assortativity_coefficient`"},
    {chain_kind::undirected, "squares", "the 4-cycles", PARTS(one_count), "O(E sqrt(E))", share_ranked_lists, squares, 0,
     nullptr, "the 4-cycles, (trace(A^4) - 2 sum d^2 + 2E) / 8 from the adjacency matrix"},
    {chain_kind::undirected, "largest_component", "the nodes of the largest connected component", PARTS(one_count),
     "O(E)", 0, largest_component, 0, nullptr, "the nodes of the largest connected component"},
    {chain_kind::directed, "reciprocity", "pairs: the node pairs with arcs both ways; fraction: 2 pairs / arcs",
     PARTS(reciprocity_parts), "O(E)", share_linked_pairs, reciprocity, 0, nullptr,
     "`pairs`: the node pairs with arcs both ways; `fraction`: 2 pairs / arcs, as NetworkX's `reciprocity`"},
    // The largest N with C(N, 3) < 2^64.
    {chain_kind::directed, "triad_census",
     "the node triples of each of the 16 classes, 003 to 300, as NetworkX names them", PARTS(triad_parts),
     "O(E sqrt(E))", share_linked_pairs, triad_census, 4801280, "counts the C(N, 3) triples in 64 bits",
     "the node triples of each of the 16 classes `003` ... `300`, as NetworkX's `triadic_census` names and counts them"},
    {chain_kind::directed, "assortativity", "Pearson r of the tail's out-degree and the head's in-degree over the arcs",
     PARTS(one_ratio), "O(E)", 0, assortativity_directed, 0, nullptr,
     "Pearson's r of the tail's out-degree and the head's in-degree over the arcs (NetworkX's default, out-in)"},
    {chain_kind::two_mode, "cooccurrence", "pairs: the side-one pairs sharing a side-two node; squares: the 4-cycles",
     PARTS(cooccurrence_parts), "O(sum over side two of d_v^2)", share_row_pairs, cooccurrence, 0, nullptr,
     "`pairs`: the side-one pairs sharing at least one side-two node; `squares`: the 4-cycles"},
    {chain_kind::two_mode, "c_score", "checkerboards: the mean over side-one pairs of (r_i - S_ij)(r_j - S_ij)",
     PARTS(one_ratio), "O(sum over side two of d_v^2)", share_row_pairs, c_score, 0, nullptr,
     "Stone and Roberts' (1990) checkerboard score: the mean over all side-one pairs of (r_i - S_ij)(r_j - S_ij), r a "
     "degree, S_ij the nodes the two share"},
    {chain_kind::two_mode, "nodf", "nestedness by overlap and decreasing fill, 0 to 100 (Almeida-Neto et al. 2008)",
     PARTS(one_ratio), "O(sum of d_v^2)", share_row_pairs, nodf, 0, nullptr,
     "nestedness by overlap and decreasing fill (Almeida-Neto et al. 2008), 0 to 100: over all row pairs and all "
     "column pairs, a pair of unequal degrees adds 100 S_ij / the smaller degree, equal degrees 0, divided by the "
     "number of pairs"},
};
#undef PARTS
const std::uint32_t statistic_row_count = sizeof statistic_rows / sizeof statistic_rows[0];

namespace {

const statistic_row* find_row(chain_kind kind, const std::string& name) {
    for (const statistic_row& r : statistic_rows) {
        if (r.kind == kind && name == r.name) return &r;
    }
    return nullptr;
}

// "an undirected graph", "a directed graph", "a two-mode graph".
std::string a_graph_of(chain_kind kind) {
    return std::string(kind == chain_kind::undirected ? "an " : "a ") + kind_name(kind) + " graph";
}

std::string names_of(chain_kind kind) {
    std::string names;
    for (const statistic_row& r : statistic_rows) {
        if (r.kind != kind) continue;
        if (!names.empty()) names += ", ";
        names += r.name;
    }
    return names;
}

}  // namespace

std::string choose_statistics(chain_kind kind, const std::string& list, std::vector<const statistic_row*>& chosen) {
    chosen.clear();
    const std::string theirs = " (" + a_graph_of(kind) + "'s: " + names_of(kind) + ")";
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        const statistic_row* row = find_row(kind, name);
        if (!row) {
            if (name.empty()) return "an empty name in the list" + theirs;
            for (const statistic_row& r : statistic_rows) {
                if (name == r.name) return name + " is not a statistic of " + a_graph_of(kind) + theirs;
            }
            return "no statistic is named '" + name + "'" + theirs;
        }
        if (std::find(chosen.begin(), chosen.end(), row) != chosen.end()) return name + " is named twice";
        chosen.push_back(row);
        if (comma == list.size()) return "";
        start = comma + 1;
    }
}

std::string statistics_fit(const std::vector<const statistic_row*>& chosen, std::uint32_t nodes) {
    for (const statistic_row* r : chosen) {
        if (r->max_nodes && nodes > r->max_nodes) {
            return std::string(r->name) + " " + r->max_why + ": at most " + std::to_string(r->max_nodes) +
                   " nodes, and the graph has " + std::to_string(nodes);
        }
    }
    return "";
}

std::vector<statistic_column> statistic_columns(const std::vector<const statistic_row*>& chosen) {
    std::vector<statistic_column> columns;
    for (const statistic_row* r : chosen) {
        for (std::uint32_t p = 0; p < r->part_count; ++p) columns.push_back({r, p});
    }
    return columns;
}

std::string column_name(const statistic_column& c) {
    const char* part = c.row->parts[c.part].name;
    return *part ? std::string(c.row->name) + "." + part : std::string(c.row->name);
}

double as_double(const statistic_column& c, const statistic_value& v) {
    return c.row->parts[c.part].count ? static_cast<double>(v.count) : v.ratio;
}

std::uint64_t statistics_work_bytes(std::uint32_t n, std::uint64_t e) { return 20 * e + 69 * std::uint64_t{n} + 64; }

void compute_statistics(const std::vector<const statistic_row*>& chosen, chain_kind kind, std::uint32_t n,
                        std::uint32_t n1, const std::vector<edge>& edges, statistics_work& w,
                        statistic_value* values) {
    statistic_graph g{kind, n, n1, edges, 0, 0, {}};
    std::uint32_t shares = 0;
    for (const statistic_row* r : chosen) shares |= r->shares;
    share_work(shares, g, w);
    for (const statistic_row* r : chosen) {
        r->compute(g, w, values);
        values += r->part_count;
    }
}

}  // namespace edge_swaps
