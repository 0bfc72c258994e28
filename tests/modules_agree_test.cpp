// The graph modules against each other and against a plain reference set.
#include "graph_char_array.hpp"
#include "graph_hash.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace ca = graph_char_array;
namespace gh = graph_hash;

edge_set char_array_edges(ca::graph_t g, std::uint32_t n) {
    edge_set edges;
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (ca::graph_get_edge(g, i, j)) edges.insert({i, j});
        }
    }
    return edges;
}

edge_set hash_edges(gh::graph_t g) {
    edge_set edges;
    for (std::uint16_t i = 0; i < g->n; ++i) {
        for (std::uint16_t j = i + 1; j < g->n; ++j) {
            if (gh::graph_get_edge(g, j, i)) edges.insert({i, j});
        }
    }
    return edges;
}

TEST(ModulesAgree, AfterTheSameRandomOperations) {
    for (std::uint16_t n : {2, 3, 33, 60}) {
        ca::graph_t bytes = ca::graph_new(n);
        gh::graph_t hash = gh::graph_new(n);
        edge_set reference;
        std::srand(n);
        for (int step = 0; step < 20000; ++step) {
            const auto a = static_cast<std::uint16_t>(std::rand() % n);
            const auto b = static_cast<std::uint16_t>((a + 1 + std::rand() % (n - 1)) % n);  // b != a
            const std::pair<std::uint32_t, std::uint32_t> key{std::min(a, b), std::max(a, b)};
            switch (std::rand() % 3) {
                case 0:
                    ca::graph_set_edge(bytes, a, b);
                    gh::graph_set_edge(hash, a, b);
                    reference.insert(key);
                    break;
                case 1:
                    ca::graph_del_edge(bytes, a, b);
                    gh::graph_del_edge(hash, a, b);
                    reference.erase(key);
                    break;
                case 2:
                    ca::graph_flip_edge(bytes, a, b);
                    gh::graph_flip_edge(hash, a, b);
                    if (!reference.erase(key)) reference.insert(key);
                    break;
            }
            if (step % 997 == 0 || step == 19999) {
                ASSERT_EQ(char_array_edges(bytes, n), reference) << "n = " << n << ", step " << step;
                ASSERT_EQ(hash_edges(hash), reference) << "n = " << n << ", step " << step;
                ASSERT_EQ(ca::graph_count_edges(bytes, n), static_cast<std::int32_t>(reference.size()));
                ASSERT_EQ(gh::graph_get_nedges(hash), reference.size());
                ASSERT_EQ(degree_inconsistency(n, reference, hash->degrees, hash->degree_dist), "");
            }
        }
        ca::graph_free(bytes);
        gh::graph_clear(hash);
    }
}

}  // namespace
