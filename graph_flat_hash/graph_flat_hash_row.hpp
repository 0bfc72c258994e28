// The flat hash set's row of the module list: what the driver, the
// per-operation benchmark and the shared tests take of this module.
#pragma once

#include "graph_flat_hash.hpp"

#include <cstdint>

namespace graph_flat_hash {

struct row {
    static constexpr const char* module = "graph_flat_hash";
    static constexpr const char* program = "test_graph_flat_hash";
    static constexpr const char* label = "flat hash set";
    static constexpr std::uint32_t default_nodes = 50000;
    static constexpr std::uint32_t max_nodes = 4294967295u;  // any 32-bit N that memory holds
    static constexpr bool refuses_bad_pairs = true;
    static constexpr bool keeps_degrees = true;

    using graph_t = graph_flat_hash::graph_t;
    using node = std::uint32_t;

    static void before_new() {}
    static graph_t create(std::uint32_t n) { return graph_new(n); }
    static void release(graph_t g) { graph_clear(g); }
    static constexpr auto bytes = graph_bytes;

    static constexpr auto set = graph_set_edge;
    static constexpr auto del = graph_del_edge;
    static constexpr auto flip = graph_flip_edge;
    static constexpr auto get = graph_get_edge;
    static bool has(graph_t g, std::uint32_t, node a, node b) { return graph_get_edge(g, a, b) != 0; }
    // Asks for the table's group where the key of {a, b} would be.
    static void prefetch(graph_t g, node a, node b) { g->edges.prefetch(edge_key(a, b)); }
    static std::uint64_t edge_count(graph_t g, std::uint32_t) { return graph_get_nedges(g); }
    static std::uint32_t* degrees(graph_t g) { return g->degrees; }
    static std::uint32_t* degree_dist(graph_t g) { return g->degree_dist; }

    // Every stored key, in the table's order, unpacked by the layout.
    template <class Visit>
    static void for_each_stored(graph_t g, std::uint32_t, Visit visit) {
        // The high half is the first node, and the cast to 32 bits drops it to leave the second:
        // key 0x0000000300000005 gives visit(3, 5). The visitor must not add edges, because a set
        // that grows rehashes and invalidates this loop's iterators.
        for (std::uint64_t key : g->edges) visit(std::uint32_t(key >> 32), std::uint32_t(key));
    }

    static void write_dot(const char* path, graph_t g, std::uint32_t) { graph_write_dotfile(path, g); }
    static const dot_export::dot_variant& dot() { return dot_flat_hash; }
};

}  // namespace graph_flat_hash
