/*
 * Keeps an undirected simple graph as one bit per node pair and maintains each node's degree and
 * the count of nodes per degree beside it. An edge operation orders its two nodes, drops pairs the
 * graph cannot hold, finds the one bit in the smaller node's row, changes it and then moves both
 * ends to their new degree class. The matrix and the two counter arrays therefore have to change
 * together: code that writes a row directly leaves the counters stale. The functions on bare rows
 * never see the counters and recount bits instead, which gives an independent check on them.
 */
#include "graph_bitmatrix.hpp"

#include "dot_export.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace graph_bitmatrix {
namespace {

// Set bits of each byte value: bits(i) = (i & 1) + bits(i >> 1).
constexpr std::array<std::uint32_t, 256> bits_in_byte = [] {
    std::array<std::uint32_t, 256> t{};
    // Ascending order matters, since t[i >> 1] has to be filled before t[i] reads it: t[6] = 0 +
    // t[3] = 2.
    for (std::uint32_t i = 1; i < 256; ++i) t[i] = (i & 1) + t[i >> 1];
    return t;
}();

// The mask of each bit position within a word.
constexpr std::array<std::uint32_t, 32> bit_shift_table = [] {
    std::array<std::uint32_t, 32> t{};
    // The one is unsigned so that the shift by 31 stays well defined.
    for (std::uint32_t i = 0; i < 32; ++i) t[i] = std::uint32_t{1} << i;
    return t;
}();

// W for a length n: ((n - 1) >> 5) + 1 for n >= 1, and 0 for n = 0 (where
// that formula would wrap), so a length of 0 reads and writes nothing.
inline std::uint32_t words_for(std::uint32_t n) { return (n >> 5) + ((n & 31) != 0); }

// Four table lookups, one per byte.
inline std::uint32_t word_bits(std::uint32_t w) {
    return bits_in_byte[w & 255] + bits_in_byte[(w >> 8) & 255] + bits_in_byte[(w >> 16) & 255] +
           bits_in_byte[w >> 24];
}

// For j = 37 this tests word 1 against the mask 1 << 5. There is no bounds check, so j has to lie
// below the vector's length.
inline bool bit_is_set(const std::uint32_t* v, std::uint32_t j) { return v[j >> 5] & bit_shift_table[j & 31]; }

// Built by ordered, so lo <= hi; equal nodes give lo == hi, which graph_has_pair rejects.
struct node_pair {
    std::uint32_t lo, hi;
};

// {a, b} smaller node first.
inline node_pair ordered(std::uint32_t a, std::uint32_t b) { return a < b ? node_pair{a, b} : node_pair{b, a}; }

// A pair the graph can hold: two distinct nodes below n.
inline bool graph_has_pair(graph_t g, node_pair p) { return p.lo != p.hi && p.hi < g->n; }

// The word and the mask of the edge's bit: bit hi of row lo.
inline std::uint32_t& edge_word(graph_t g, node_pair p) { return g->rows[p.lo][p.hi >> 5]; }
inline std::uint32_t edge_mask(node_pair p) { return bit_shift_table[p.hi & 31]; }

// Moves node i from its degree class to that of its degree + change
// (change is +1 or -1, as unsigned arithmetic wraps).
inline void degree_move(graph_t g, std::uint32_t i, std::uint32_t change) {
    // The old class is left before the degree changes, because the degree itself is the index into
    // degree_dist.
    --g->degree_dist[g->degrees[i]];
    ++g->degree_dist[g->degrees[i] += change];
}

}  // namespace

std::uint32_t* bitvector_new(std::uint32_t n) {
    if (n == 0) return nullptr;
    return static_cast<std::uint32_t*>(std::calloc(words_for(n), sizeof(std::uint32_t)));
}

void bitvector_free(std::uint32_t* v) { std::free(v); }

// Counts whole words, so a set bit past n - 1 in the last word would be included, unlike in
// bitvector_count_slow.
std::uint32_t bitvector_count(const std::uint32_t* v, std::uint32_t n) {
    std::uint32_t sum = 0;
    for (std::uint32_t w = 0, words = words_for(n); w < words; ++w) sum += word_bits(v[w]);
    return sum;
}

std::uint32_t bitvector_count_slow(const std::uint32_t* v, std::uint32_t n) {
    std::uint32_t sum = 0;
    for (std::uint32_t j = 0; j < n; ++j) sum += (v[j >> 5] >> (j & 31)) & 1;
    return sum;
}

void bitvector_show(const std::uint32_t* v, std::uint32_t n) {
    for (std::uint32_t j = 0; j < n; ++j) {
        std::putchar(bit_is_set(v, j) ? '1' : '0');
        // The second test closes a partial last group: n = 40 gives blanks after bits 31 and 39,
        // while n = 32 gives just one.
        if ((j & 31) == 31 || j == n - 1) std::putchar(' ');
    }
}

std::uint64_t graph_bytes(std::uint32_t n) {
    // Widened before multiplying, so the matrix size does not wrap at 32 bits.
    const std::uint64_t row_bytes = sizeof(std::uint32_t*) + std::uint64_t{words_for(n)} * sizeof(std::uint32_t);
    return sizeof(graph) + n * (row_bytes + 2 * sizeof(std::uint32_t));
}

graph_t graph_new(std::uint32_t n) {
    if (n == 0) return nullptr;
    auto* g = static_cast<graph_t>(std::malloc(sizeof(graph)));
    std::uint32_t** rows = _graph_new(n);
    auto* degrees = static_cast<std::uint32_t*>(std::calloc(n, sizeof(std::uint32_t)));
    auto* degree_dist = static_cast<std::uint32_t*>(std::calloc(n, sizeof(std::uint32_t)));
    // The four allocations are checked together; both free and _graph_free accept null, so
    // whichever succeeded are released.
    if (!g || !rows || !degrees || !degree_dist) {
        std::free(g);
        _graph_free(rows, n);
        std::free(degrees);
        std::free(degree_dist);
        return nullptr;
    }
    *g = {rows, n, degrees, degree_dist};
    // Without edges, all n nodes have degree 0.
    degree_dist[0] = n;
    return g;
}

void graph_clear(graph_t g) {
    if (!g) return;
    _graph_free(g->rows, g->n);
    std::free(g->degrees);
    std::free(g->degree_dist);
    std::free(g);
}

void graph_set_edge(graph_t g, std::uint32_t a, std::uint32_t b) {
    const node_pair p = ordered(a, b);
    // Has to precede edge_word, which indexes the rows unchecked.
    if (!graph_has_pair(g, p)) return;
    std::uint32_t& word = edge_word(g, p);
    // Setting a present edge again would raise both degrees without adding a bit, and could push a
    // degree past the last entry of degree_dist.
    if (word & edge_mask(p)) return;
    word |= edge_mask(p);
    degree_move(g, p.lo, 1);
    degree_move(g, p.hi, 1);
}

void graph_del_edge(graph_t g, std::uint32_t a, std::uint32_t b) {
    const node_pair p = ordered(a, b);
    if (!graph_has_pair(g, p)) return;
    std::uint32_t& word = edge_word(g, p);
    // Removing an absent edge could take a degree of 0 below zero, wrapping it into a huge index.
    if (!(word & edge_mask(p))) return;
    word &= ~edge_mask(p);
    degree_move(g, p.lo, -1u);
    degree_move(g, p.hi, -1u);
}

// The timed operation: one word read and written back with one XOR, and six
// counter updates; the bit read decides insertion (+1) or removal (-1).
std::int32_t graph_flip_edge(graph_t g, std::uint32_t a, std::uint32_t b) {
    const node_pair p = ordered(a, b);
    if (!graph_has_pair(g, p)) return 0;
    std::uint32_t& word = edge_word(g, p);
    // Read before the XOR: a clear bit gives 1, a set bit gives 1 - 2, which wraps to the unsigned
    // form of -1.
    const std::uint32_t change = 1 - 2 * ((word >> (p.hi & 31)) & 1);
    word ^= edge_mask(p);
    degree_move(g, p.lo, change);
    degree_move(g, p.hi, change);
    return 0;
}

std::uint32_t graph_get_nedges(graph_t g) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < g->n; ++i) sum += g->degrees[i];
    return sum >> 1;
}

std::uint32_t** _graph_new(std::uint32_t n) {
    auto** rows = static_cast<std::uint32_t**>(std::calloc(n, sizeof(std::uint32_t*)));
    if (!rows) return nullptr;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!(rows[i] = bitvector_new(n))) {
            // Only rows 0 to i - 1 exist at this point, so i is the count to release.
            _graph_free(rows, i);
            return nullptr;
        }
    }
    return rows;
}

void _graph_free(std::uint32_t** rows, std::uint32_t n) {
    if (!rows) return;
    for (std::uint32_t i = 0; i < n; ++i) bitvector_free(rows[i]);
    std::free(rows);
}

std::uint32_t _graph_count_edges(std::uint32_t** rows, std::uint32_t n) {
    std::uint32_t sum = 0;
    // No halving here, as an edge is a single bit in the row of its smaller node.
    for (std::uint32_t i = 0; i < n; ++i) sum += bitvector_count(rows[i], n);
    return sum;
}

// Compares row counts, not full degrees: with n = 3 and the single edge {0, 1}, k = 0 matches rows
// 1 and 2, although node 1 has degree 1.
std::uint32_t _graph_deg_k_count(std::uint32_t** rows, std::uint32_t n, std::uint32_t k) {
    // The test for 0 comes first because n - 1 would wrap.
    if (n == 0 || k > n - 1) return 0;
    std::uint32_t matching = 0;
    for (std::uint32_t i = 0; i < n; ++i) matching += bitvector_count(rows[i], n) == k;
    return matching;
}

void graph_show_degrees(graph_t g) {
    for (std::uint32_t i = 0; i < g->n; ++i) std::printf("deg(%u)=%u\n", i, g->degrees[i]);
}

void graph_show_degree_dist(graph_t g) {
    for (std::uint32_t d = 0; d < g->n; ++d) std::printf("degree %2u: %u nodes\n", d, g->degree_dist[d]);
}

void _graph_show(std::uint32_t** rows, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) std::putchar(j <= i ? ' ' : bit_is_set(rows[i], j) ? '1' : '0');
        std::putchar('\n');
    }
}

void _graph_write_dotfile(const char* path, std::uint32_t** rows, std::uint32_t n) {
    std::FILE* f = bench::dot_begin(path, bench::dot_bitmatrix);
    if (!f) return;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Starting above the diagonal writes each edge once, smaller node first.
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (bit_is_set(rows[i], j)) std::fprintf(f, "  %d--%d;\n", static_cast<int>(i), static_cast<int>(j));
        }
    }
    bench::dot_end(f, path, bench::dot_bitmatrix);
}

}  // namespace graph_bitmatrix
