// The graph modules against each other and against a plain reference set.
#include "graph_bitmatrix.hpp"
#include "graph_char_array.hpp"
#include "graph_hash.hpp"
#include "driver.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace ca = graph_char_array;
namespace gh = graph_hash;
namespace bm = graph_bitmatrix;

// The pairs i < j below n that has_edge finds, each asked in both orders.
template <class HasEdge>
edge_set edges_where(std::uint32_t n, HasEdge has_edge) {
    // Only i < j is walked, so an edge enters the set once, smaller node first, the same form as
    // the reference keys. The mirrored question is an EXPECT: a one-sided edge is reported and the
    // walk goes on with the (i, j) answer.
    edge_set edges;
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            const bool found = has_edge(i, j);
            EXPECT_EQ(found, has_edge(j, i)) << i << "," << j;
            if (found) edges.insert({i, j});
        }
    }
    return edges;
}

edge_set char_array_edges(ca::graph_t g, std::uint32_t n) {
    // The != 0 turns any nonzero cell into true, so edges_where compares answers and not raw
    // values.
    return edges_where(n, [&](std::uint32_t a, std::uint32_t b) { return ca::graph_get_edge(g, a, b) != 0; });
}

edge_set hash_edges(gh::graph_t g) {
    return edges_where(g->n, [&](std::uint32_t a, std::uint32_t b) {
        return gh::graph_get_edge(g, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)) != 0;
    });
}

// Bit max of row min, read by the layout.
edge_set bitmatrix_edges(bm::graph_t g) {
    return edges_where(g->n, [&](std::uint32_t a, std::uint32_t b) {
        // Sorting makes both orders read the same bit, so the symmetry check in edges_where cannot
        // fail here. For (39, 3) that is row 3, word 39 >> 5 = 1, bit 39 & 31 = 7.
        const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
        return (g->rows[lo][hi >> 5] >> (hi & 31) & 1) != 0;
    });
}

TEST(ModulesAgree, AfterTheSameRandomOperations) {
    // 33 and 60 nodes reach into a second 32-bit word of a matrix row; with 2 nodes all operations
    // hit the one possible pair.
    for (std::uint16_t n : {2, 3, 33, 60}) {
        ca::graph_t bytes = ca::graph_new(n);
        gh::graph_t hash = gh::graph_new(n);
        bm::graph_t bits = bm::graph_new(n);
        edge_set reference;
        std::srand(n);
        for (int step = 0; step < 20000; ++step) {
            const auto a = static_cast<std::uint16_t>(std::rand() % n);
            // The offset added to a runs from 1 to n - 1. With n = 33 and a = 32, a draw of 0
            // gives 33 % 33 = 0 and a draw of 31 gives 64 % 33 = 31. The n - 1 divisor needs n to
            // be at least 2.
            const auto b = static_cast<std::uint16_t>((a + 1 + std::rand() % (n - 1)) % n);  // b != a
            const std::pair<std::uint32_t, std::uint32_t> key{std::min(a, b), std::max(a, b)};
            switch (std::rand() % 3) {
                case 0:
                    ca::graph_set_edge(bytes, a, b);
                    gh::graph_set_edge(hash, a, b);
                    bm::graph_set_edge(bits, a, b);
                    reference.insert(key);
                    break;
                case 1:
                    ca::graph_del_edge(bytes, a, b);
                    gh::graph_del_edge(hash, a, b);
                    bm::graph_del_edge(bits, a, b);
                    reference.erase(key);
                    break;
                case 2:
                    ca::graph_flip_edge(bytes, a, b);
                    gh::graph_flip_edge(hash, a, b);
                    bm::graph_flip_edge(bits, a, b);
                    // erase returns how many keys it removed, so 0 means the edge was absent and
                    // the flip has to add it.
                    if (!reference.erase(key)) reference.insert(key);
                    break;
            }
            // A full comparison asks for every pair, so it runs on steps 0, 997 and so on up to
            // 19940; the second condition adds the state after the last operation.
            if (step % 997 == 0 || step == 19999) {
                ASSERT_EQ(char_array_edges(bytes, n), reference) << "n = " << n << ", step " << step;
                ASSERT_EQ(hash_edges(hash), reference) << "n = " << n << ", step " << step;
                ASSERT_EQ(ca::graph_count_edges(bytes, n), static_cast<std::int32_t>(reference.size()));
                ASSERT_EQ(gh::graph_get_nedges(hash), reference.size());
                ASSERT_EQ(bitmatrix_edges(bits), reference) << "n = " << n << ", step " << step;
                ASSERT_EQ(bm::graph_get_nedges(bits), reference.size());
                // The edges already equal the reference at this point, so a mismatch here lies in
                // the degree counters.
                ASSERT_EQ(degree_inconsistency(n, reference, hash->degrees, hash->degree_dist), "");
                ASSERT_EQ(degree_inconsistency(n, reference, bits->degrees, bits->degree_dist), "");
            }
        }
        ca::graph_free(bytes);
        gh::graph_clear(hash);
        bm::graph_clear(bits);
    }
}

// Runs the programs' seeding and flips on g, from the generator's start as
// in a fresh process, with the report thrown away.
template <auto set_edge, auto flip_edge, class Graph>
void drive(Graph g, std::uint32_t n, std::uint32_t m) {
    // Reseeding on each call gives the three graphs the same draws; without it the second graph
    // would continue where the first stopped.
    std::srand(1);
    std::FILE* sink = std::tmpfile();
    bench::run_flip_benchmark<set_edge, flip_edge>(g, n, m, sink);
    std::fclose(sink);
}

TEST(ModulesAgree, TheProgramsDoTheSameWork) {
    const struct {
        std::uint16_t n;
        std::uint32_t m;
    } runs[] = {{2, 0}, {2, 7}, {3, 1000}, {100, 0}, {100, 30000}, {1000, 100000}};
    for (const auto& r : runs) {
        ca::graph_t bytes = ca::graph_new(r.n);
        gh::graph_t hash = gh::graph_new(r.n);
        bm::graph_t bits = bm::graph_new(r.n);
        drive<ca::graph_set_edge, ca::graph_flip_edge>(bytes, r.n, r.m);
        drive<gh::graph_set_edge, gh::graph_flip_edge>(hash, r.n, r.m);
        drive<bm::graph_set_edge, bm::graph_flip_edge>(bits, r.n, r.m);

        const edge_set edges = char_array_edges(bytes, r.n);
        EXPECT_EQ(hash_edges(hash), edges) << "N = " << r.n << ", M = " << r.m;
        EXPECT_EQ(bitmatrix_edges(bits), edges) << "N = " << r.n << ", M = " << r.m;
        EXPECT_EQ(std::vector<std::uint32_t>(hash->degrees, hash->degrees + r.n),
                  std::vector<std::uint32_t>(bits->degrees, bits->degrees + r.n));
        // A node has 0 to n - 1 neighbours, so n entries cover every degree class.
        EXPECT_EQ(std::vector<std::uint32_t>(hash->degree_dist, hash->degree_dist + r.n),
                  std::vector<std::uint32_t>(bits->degree_dist, bits->degree_dist + r.n));
        // The hash counters were compared with these just above, so one recount from the edges
        // serves both modules.
        EXPECT_EQ(degree_inconsistency(r.n, edges, bits->degrees, bits->degree_dist), "");
        ca::graph_free(bytes);
        gh::graph_clear(hash);
        bm::graph_clear(bits);
    }
}

}  // namespace
