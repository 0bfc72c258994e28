// The bit matrix's row of the module list: what the driver, the
// per-operation benchmark and the shared tests take of this module.
#pragma once

#include "graph_bitmatrix.hpp"

#include <cstdint>
#include <utility>

namespace graph_bitmatrix {

struct row {
    static constexpr const char* module = "graph_bitmatrix";
    static constexpr const char* program = "test_graph_bitmatrix";
    static constexpr const char* label = "bit matrix";
    static constexpr std::uint32_t default_nodes = 5000;
    static constexpr std::uint32_t max_nodes = 4294967295u;  // any 32-bit N that memory holds
    static constexpr bool refuses_bad_pairs = true;
    static constexpr bool keeps_degrees = true;

    using graph_t = graph_bitmatrix::graph_t;
    using node = std::uint32_t;

    static void before_new() {}
    static graph_t create(std::uint32_t n) { return graph_new(n); }
    static void release(graph_t g) { graph_clear(g); }
    static constexpr auto bytes = graph_bytes;
    // The block of all rows, which the kernel maps page by page as it is first written.
    static std::pair<void*, std::uint64_t> lazy_storage(graph_t g, std::uint32_t n) {
        return {g->rows[0], std::uint64_t{n} * (((n - 1) >> 5) + 1) * sizeof(std::uint32_t)};
    }

    static constexpr auto set = graph_set_edge;
    static constexpr auto del = graph_del_edge;
    static constexpr auto flip = graph_flip_edge;
    // Bit max of row min, by the layout: the module itself has no presence test.
    static bool has(graph_t g, std::uint32_t, node a, node b) {
        const node lo = a < b ? a : b, hi = a < b ? b : a;
        return hi < g->n && (g->rows[lo][hi >> 5] >> (hi & 31) & 1);
    }
    // Asks for the word of {a, b} ahead of its use: row lo is rows[0] + lo * W.
    static void prefetch(graph_t g, node a, node b) {
        const node lo = a < b ? a : b, hi = a < b ? b : a;
        __builtin_prefetch(g->rows[0] + std::uint64_t{lo} * (((g->n - 1) >> 5) + 1) + (hi >> 5));
    }
    static std::uint64_t edge_count(graph_t g, std::uint32_t) { return _graph_count_edges(g->rows, g->n); }
    static std::uint32_t* degrees(graph_t g) { return g->degrees; }
    static std::uint32_t* degree_dist(graph_t g) { return g->degree_dist; }

    // Every set bit of every row's W words, wherever it stands.
    template <class Visit>
    static void for_each_stored(graph_t g, std::uint32_t n, Visit visit) {
        const std::uint32_t words = ((n - 1) >> 5) + 1;
        for (std::uint32_t i = 0; i < n; ++i) {
            for (std::uint32_t j = 0; j < 32 * words; ++j) {
                if (g->rows[i][j >> 5] >> (j & 31) & 1) visit(i, j);
            }
        }
    }

    static void write_dot(const char* path, graph_t g, std::uint32_t) { _graph_write_dotfile(path, g->rows, g->n); }
    static const dot_export::dot_variant& dot() { return dot_bitmatrix; }
};

}  // namespace graph_bitmatrix
