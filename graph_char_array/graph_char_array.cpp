#include "graph_char_array.hpp"

#include "dot_export.hpp"

#include <cstdio>
#include <cstdlib>

namespace graph_char_array {
namespace {

// Cell of the pair {lo, hi}, lo <= hi.  hi(hi+1) is even, so the shift loses
// nothing; 64-bit because it passes 2^32 from hi = 65536 on.
inline std::uint64_t cell_index(std::uint64_t lo, std::uint64_t hi) {
    return lo + (hi * (hi + 1) >> 1);
}

// The cell of {a, b} in either order: one comparison, one multiplication,
// one shift, one addition.
inline std::int8_t& edge_cell(graph_t g, std::uint32_t a, std::uint32_t b) {
    return a > b ? g[cell_index(b, a)] : g[cell_index(a, b)];
}

}  // namespace

std::uint64_t graph_bytes(std::uint32_t n) { return cell_index(0, n); }

graph_t graph_new(std::uint32_t n) {
    const std::uint64_t bytes = graph_bytes(n);
    if (bytes > SIZE_MAX) return nullptr;
    // calloc takes large blocks straight from the kernel's zero pages, so the
    // array costs page faults only where it is written.
    return static_cast<graph_t>(std::calloc(static_cast<std::size_t>(bytes), 1));
}

void graph_free(graph_t g) { std::free(g); }

std::int32_t graph_get_edge(graph_t g, std::uint32_t a, std::uint32_t b) { return edge_cell(g, a, b); }

void graph_set_edge(graph_t g, std::uint32_t a, std::uint32_t b) { edge_cell(g, a, b) = 1; }

void graph_del_edge(graph_t g, std::uint32_t a, std::uint32_t b) { edge_cell(g, a, b) = 0; }

// The timed operation: one byte read, XORed and written back.
std::int32_t graph_flip_edge(graph_t g, std::uint32_t a, std::uint32_t b) {
    return edge_cell(g, a, b) ^= 1;
}

std::int32_t graph_count_edges(graph_t g, std::uint32_t n) {
    // Group by group, so the walk reads the array front to back; the diagonal
    // cell closing each group is skipped.
    std::int32_t total = 0;
    for (std::uint32_t hi = 1; hi < n; ++hi) {
        const std::int8_t* group = g + cell_index(0, hi);
        for (std::uint32_t lo = 0; lo < hi; ++lo) total += group[lo] != 0;
    }
    return total;
}

void graph_show(graph_t g, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) std::putchar(j <= i ? ' ' : g[cell_index(i, j)] ? '1' : '0');
        std::putchar('\n');
    }
}

void graph_write_dotfile(const char* path, graph_t g, std::uint32_t n) {
    std::FILE* f = bench::dot_begin(path, bench::dot_char_array);
    if (!f) return;
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (g[cell_index(i, j)]) std::fprintf(f, "  %d--%d;\n", static_cast<int>(i), static_cast<int>(j));
        }
    }
    bench::dot_end(f, path, bench::dot_char_array);
}

}  // namespace graph_char_array
