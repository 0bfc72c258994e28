#include "graph_bitmatrix.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <vector>

namespace {

using namespace graph_bitmatrix;

std::uint32_t words_of(std::uint32_t n) { return ((n - 1) >> 5) + 1; }

std::string shown(const std::uint32_t* v, std::uint32_t n) {
    testing::internal::CaptureStdout();
    bitvector_show(v, n);
    return testing::internal::GetCapturedStdout();
}

TEST(BitVector, CountsAndDisplay) {
    const std::string zeros32(32, '0');
    const struct {
        std::uint32_t n;
        std::vector<std::uint32_t> bits;
        std::string display;
    } cases[] = {
        {1, {}, "0 "},
        {1, {0}, "1 "},
        {32, {}, zeros32 + " "},
        {33, {}, zeros32 + " 0 "},
        {33, {32}, zeros32 + " 1 "},
        {40, {31}, std::string(31, '0') + "1 " + std::string(8, '0') + " "},
        {40, {0, 39}, "1" + std::string(31, '0') + " " + std::string(7, '0') + "1 "},
        {64, {31, 63}, std::string(31, '0') + "1 " + std::string(31, '0') + "1 "},
        {5000, {}, [] {
             std::string s;
             for (int w = 0; w < 156; ++w) s += std::string(32, '0') + " ";
             return s + std::string(8, '0') + " ";
         }()},
    };
    for (const auto& c : cases) {
        std::uint32_t* v = bitvector_new(c.n);
        ASSERT_NE(v, nullptr);
        for (std::uint32_t j : c.bits) v[j >> 5] |= std::uint32_t{1} << (j & 31);  // by the layout
        EXPECT_EQ(shown(v, c.n), c.display) << "n = " << c.n;
        EXPECT_EQ(bitvector_count(v, c.n), c.bits.size()) << "n = " << c.n;
        EXPECT_EQ(bitvector_count_slow(v, c.n), c.bits.size()) << "n = " << c.n;
        bitvector_free(v);
    }
}

TEST(BitVector, PositionsPastTheLengthCountOnlyInTheTableCount) {
    std::uint32_t* v = bitvector_new(40);
    v[0] = 1;
    v[1] = 0xffffff00;  // positions 40 to 63: beyond the vector, set by hand
    EXPECT_EQ(bitvector_count(v, 40), 25u);
    EXPECT_EQ(bitvector_count_slow(v, 40), 1u);
    EXPECT_EQ(shown(v, 40), "1" + std::string(31, '0') + " " + std::string(8, '0') + " ");
    bitvector_free(v);
}

TEST(BitVector, TableCountMatchesPopcountOnEveryByte) {
    std::uint32_t* v = bitvector_new(32 * 64);
    std::uint32_t expected = 0;
    for (std::uint32_t w = 0; w < 64; ++w) {
        v[w] = (w * 4) | (w * 4 + 1) << 8 | (w * 4 + 2) << 16 | (w * 4 + 3) << 24;  // bytes 0 to 255
        expected += std::popcount(v[w]);
    }
    EXPECT_EQ(bitvector_count(v, 32 * 64), expected);
    EXPECT_EQ(bitvector_count_slow(v, 32 * 64), expected);
    bitvector_free(v);
}

TEST(BitVector, LengthZeroIsRefused) {
    EXPECT_EQ(bitvector_new(0), nullptr);
    bitvector_free(nullptr);
}

// The edges a row matrix holds, read bit by bit by the layout; any bit on or
// below the diagonal, or past n, is reported as an edge the checker refuses.
edge_set stored_edges(std::uint32_t** rows, std::uint32_t n) {
    edge_set edges;
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < 32 * words_of(n); ++j) {
            if (rows[i][j >> 5] >> (j & 31) & 1) edges.insert({i, j});
        }
    }
    return edges;
}

std::string inconsistency(graph_t g) {
    return degree_inconsistency(g->n, stored_edges(g->rows, g->n), g->degrees, g->degree_dist);
}

using snapshot = counted_graph<std::uint32_t>;
snapshot snap(graph_t g) { return counted(g, stored_edges(g->rows, g->n)); }

class BitMatrix : public graph_fixture<graph_new, graph_clear> {
protected:
    void expect_counts_agree() {
        EXPECT_EQ(graph_get_nedges(g), _graph_count_edges(g->rows, g->n));
        EXPECT_EQ(inconsistency(g), "");
    }
};

TEST_F(BitMatrix, NewGraph) {
    make(5);
    EXPECT_EQ(snap(g), (snapshot{{}, {0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}}));
    EXPECT_EQ(graph_get_nedges(g), 0u);
    EXPECT_EQ(_graph_count_edges(g->rows, g->n), 0u);
    EXPECT_EQ(graph_new(0), nullptr);
}

TEST_F(BitMatrix, SetIsBitMaxOfRowMin) {
    make(5);
    graph_set_edge(g, 3, 1);
    graph_set_edge(g, 1, 3);  // no change
    EXPECT_EQ(g->rows[1][0], 1u << 3);
    EXPECT_EQ(snap(g), (snapshot{{{1, 3}}, {0, 1, 0, 1, 0}, {3, 2, 0, 0, 0}}));
}

TEST_F(BitMatrix, DeleteUndoesSetAndIgnoresAbsentEdges) {
    make(6);
    graph_set_edge(g, 0, 4);
    const snapshot before = snap(g);
    graph_del_edge(g, 2, 5);  // absent
    EXPECT_EQ(snap(g), before);
    graph_set_edge(g, 5, 2);
    graph_del_edge(g, 2, 5);
    EXPECT_EQ(snap(g), before);
}

TEST_F(BitMatrix, TwoFlipsRestoreEverything) {
    make(8);
    for (auto [a, b] : {std::pair{0u, 1u}, {1u, 2u}, {2u, 7u}, {7u, 0u}}) graph_set_edge(g, a, b);
    const snapshot before = snap(g);
    for (std::uint32_t a = 0; a < 8; ++a) {
        for (std::uint32_t b = 0; b < 8; ++b) {
            if (a == b) continue;
            EXPECT_EQ(graph_flip_edge(g, a, b), 0);
            EXPECT_NE(snap(g), before);
            expect_counts_agree();
            EXPECT_EQ(graph_flip_edge(g, b, a), 0);
            EXPECT_EQ(snap(g), before) << a << "," << b;
        }
    }
}

TEST_F(BitMatrix, EdgesSharingAWordStayApart) {
    make(8);
    graph_set_edge(g, 0, 5);
    graph_set_edge(g, 7, 0);
    graph_del_edge(g, 5, 0);
    EXPECT_EQ(snap(g), (snapshot{{{0, 7}}, {1, 0, 0, 0, 0, 0, 0, 1}, {6, 2, 0, 0, 0, 0, 0, 0}}));
    graph_flip_edge(g, 0, 5);
    graph_flip_edge(g, 0, 5);
    EXPECT_EQ(snap(g).edges, (edge_set{{0, 7}}));
    EXPECT_EQ(g->degrees[7], 1u);
}

TEST_F(BitMatrix, TopBitsOfAWord) {
    make(70);
    for (std::uint32_t hi : {31u, 63u}) {
        graph_set_edge(g, hi, 2);
        EXPECT_EQ(g->rows[2][hi >> 5], 1u << 31);
        expect_counts_agree();
        graph_flip_edge(g, 2, hi);
        EXPECT_EQ(g->rows[2][hi >> 5], 0u);
        expect_counts_agree();
        graph_flip_edge(g, 2, hi);
        EXPECT_EQ(graph_get_nedges(g), 1u);
        expect_counts_agree();
        graph_del_edge(g, hi, 2);
        EXPECT_EQ(graph_get_nedges(g), 0u);
        expect_counts_agree();
    }
}

TEST_F(BitMatrix, PairsItCannotHoldChangeNothing) {
    make(40);  // 8 positions past bit 39 in each row's last word
    graph_set_edge(g, 0, 4);
    const snapshot before = snap(g);
    for (auto [a, b] : {std::pair{2u, 2u}, {0u, 40u}, {41u, 1u}, {63u, 3u}, {4294967295u, 0u}}) {
        graph_set_edge(g, a, b);
        graph_flip_edge(g, a, b);
        graph_flip_edge(g, b, a);
        graph_flip_edge(g, a, b);
        graph_del_edge(g, a, b);
        EXPECT_EQ(snap(g), before) << a << "," << b;
    }
}

TEST_F(BitMatrix, CountsAgreeAfterARandomSequence) {
    make(77);
    std::srand(77);
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t a = std::rand() % 77, b = std::rand() % 77;
        switch (std::rand() % 3) {
            case 0: graph_set_edge(g, a, b); break;
            case 1: graph_del_edge(g, a, b); break;
            case 2: graph_flip_edge(g, a, b); break;
        }
        if (step % 1000 == 0) expect_counts_agree();
    }
    expect_counts_agree();
}

TEST_F(BitMatrix, CheckerCatchesACorruptedRecord) {
    make(5);
    graph_set_edge(g, 1, 2);
    ASSERT_EQ(inconsistency(g), "");
    g->rows[3][0] |= 1u << 1;  // a bit below the diagonal
    EXPECT_EQ(inconsistency(g), "stored edge 3--1");
    g->rows[3][0] = 0;
    ++g->degree_dist[4];
    EXPECT_EQ(inconsistency(g), " degree class 4 holds 1, counted 0;");
}

TEST(RowMatrix, DegreeCountsCountHigherNeighbours) {
    std::uint32_t** rows = _graph_new(5);
    const auto deg_k = [&](std::uint32_t n, std::uint32_t k) { return _graph_deg_k_count(rows, n, k); };
    EXPECT_EQ(deg_k(5, 0), 5u);
    rows[0][0] |= 1u << 1;  // the edge {0, 1}
    EXPECT_EQ(deg_k(5, 1), 1u);  // node 0; node 1's neighbour is below it
    EXPECT_EQ(deg_k(5, 0), 4u);
    for (std::uint32_t k : {5u, 6u, 4294967295u}) EXPECT_EQ(deg_k(5, k), 0u);
    EXPECT_EQ(deg_k(0, 0), 0u);
    EXPECT_EQ(_graph_count_edges(rows, 5), 1u);
    _graph_free(rows, 5);
}

TEST(RowMatrix, NoRows) {
    std::uint32_t** rows = _graph_new(0);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(_graph_count_edges(rows, 0), 0u);
    EXPECT_EQ(_graph_deg_k_count(rows, 0, 0), 0u);
    _graph_free(rows, 0);
    _graph_free(nullptr, 3);
}

TEST(BitMatrixSize, CountsEveryAllocation) {
    EXPECT_EQ(graph_bytes(5000), sizeof(graph) + 5000 * (8 + 157 * 4 + 8));
    EXPECT_EQ(graph_bytes(70000), sizeof(graph) + 70000ull * (8 + 2188 * 4 + 8));
}

TEST_F(BitMatrix, ClearReleasesAGraphInUse) {
    make(100);
    for (std::uint32_t i = 0; i + 1 < 100; ++i) graph_set_edge(g, i, i + 1);
    for (std::uint32_t i = 0; i + 1 < 100; i += 2) graph_flip_edge(g, i + 1, i);
    graph_clear(g);  // the sanitizer build's leak check sees what is left
    g = nullptr;
    graph_clear(nullptr);
}

TEST(BitMatrixLarge, NodeNumbersBeyond65535) {
    const std::uint32_t n = 70000;
    graph_t g = graph_new(n);
    ASSERT_NE(g, nullptr);
    graph_set_edge(g, n - 1, 65536);
    graph_flip_edge(g, 3, n - 2);
    EXPECT_EQ(g->rows[65536][(n - 1) >> 5], 1u << ((n - 1) & 31));
    EXPECT_EQ(graph_get_nedges(g), 2u);
    EXPECT_EQ(_graph_count_edges(g->rows, n), 2u);
    EXPECT_EQ(g->degree_dist[1], 4u);
    graph_clear(g);
}

// Reports

std::string captured(void (*report)(graph_t), graph_t g) {
    testing::internal::CaptureStdout();
    report(g);
    return testing::internal::GetCapturedStdout();
}

std::string captured_matrix(graph_t g) {
    testing::internal::CaptureStdout();
    _graph_show(g->rows, g->n);
    return testing::internal::GetCapturedStdout();
}

TEST_F(BitMatrix, ReportsPrintEveryNodeAndEveryClass) {
    make(3);
    EXPECT_EQ(captured(graph_show_degrees, g), "deg(0)=0\ndeg(1)=0\ndeg(2)=0\n");
    EXPECT_EQ(captured(graph_show_degree_dist, g), "degree  0: 3 nodes\ndegree  1: 0 nodes\ndegree  2: 0 nodes\n");
    graph_set_edge(g, 2, 0);
    EXPECT_EQ(captured(graph_show_degrees, g), "deg(0)=1\ndeg(1)=0\ndeg(2)=1\n");
    EXPECT_EQ(captured_matrix(g), " 01\n  0\n   \n");

    make(12);
    std::string twelve;
    for (int d = 0; d < 12; ++d) {
        twelve += std::string(d < 10 ? "degree  " : "degree ") + std::to_string(d) + ": " +
                  (d == 0 ? "12" : "0") + " nodes\n";
    }
    EXPECT_EQ(captured(graph_show_degree_dist, g), twelve);
}

TEST_F(BitMatrix, MatrixShowsColumn31) {
    make(33);
    graph_set_edge(g, 31, 0);
    const std::string matrix = captured_matrix(g);
    EXPECT_EQ(matrix.substr(0, 34), " " + std::string(30, '0') + "10\n");
    EXPECT_EQ(matrix.size(), 33u * 34);

    testing::internal::CaptureStdout();
    _graph_show(nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

const std::string dot_head =
    "graph foo {\n"
    "  /* automatically generated by g_write_dotfile */\n"
    "  graph [fontcolor=green,fontsize=10,center=true,ratio=1,size=\"8,8\"];\n"
    "  node  [shape=\"circle\",fixedsize=\"true\"] \n"
    "  node  [color=green,fontcolor=red,fontsize=8,height=0.2] \n"
    "  edge  [color=blue];\n";
const std::string dot_tail = "} /* end graph */\n";

std::string write_captured(const std::string& path, std::uint32_t** rows, std::uint32_t n) {
    testing::internal::CaptureStderr();
    _graph_write_dotfile(path.c_str(), rows, n);
    return testing::internal::GetCapturedStderr();
}

TEST_F(BitMatrix, DotFile) {
    make(40);
    graph_set_edge(g, 5, 2);
    graph_set_edge(g, 0, 1);
    graph_set_edge(g, 31, 3);
    const std::string path = temp_path("bitmatrix.dot");
    write_file(path, std::string(400, 'x'));
    EXPECT_EQ(write_captured(path, g->rows, g->n), "Now do: cat " + path + " | neato -Tps | gv -\n");
    EXPECT_EQ(read_file(path), dot_head + "  0--1;\n  2--5;\n  3--31;\n" + dot_tail);
    expect_graphviz_accepts(path);

    make(4);
    EXPECT_EQ(write_captured(path, g->rows, g->n), "Now do: cat " + path + " | neato -Tps | gv -\n");
    EXPECT_EQ(read_file(path), dot_head + dot_tail);
    EXPECT_EQ(write_captured(path, nullptr, 0), "Now do: cat " + path + " | neato -Tps | gv -\n");
    EXPECT_EQ(read_file(path), dot_head + dot_tail);
    expect_graphviz_accepts(path);

    EXPECT_EQ(write_captured("/nonexistent-dir/g", g->rows, g->n),
              "cannot create /nonexistent-dir/g: No such file or directory\n");
    EXPECT_EQ(write_captured("/dev/full", g->rows, g->n), "cannot write /dev/full: No space left on device\n");
}

}  // namespace
