#include "graph_bitmatrix_row.hpp"
#include "row_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace graph_bitmatrix;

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

class BitMatrix : public row_fixture<row> {
protected:
    void expect_counts_agree() {
        EXPECT_EQ(graph_get_nedges(g), _graph_count_edges(g->rows, g->n));
        EXPECT_EQ(inconsistency(), "");
    }
};

TEST_F(BitMatrix, NewGraph) {
    make(5);
    EXPECT_EQ(snap(), (snapshot{{}, {0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}}));
    EXPECT_EQ(graph_get_nedges(g), 0u);
    EXPECT_EQ(_graph_count_edges(g->rows, g->n), 0u);
    EXPECT_EQ(graph_new(0), nullptr);
}

TEST_F(BitMatrix, SetIsBitMaxOfRowMin) {
    make(5);
    graph_set_edge(g, 3, 1);
    graph_set_edge(g, 1, 3);  // no change
    EXPECT_EQ(g->rows[1][0], 1u << 3);
    EXPECT_EQ(snap(), (snapshot{{{1, 3}}, {0, 1, 0, 1, 0}, {3, 2, 0, 0, 0}}));
}

TEST_F(BitMatrix, DeleteUndoesSetAndIgnoresAbsentEdges) {
    make(6);
    graph_set_edge(g, 0, 4);
    const snapshot before = snap();
    graph_del_edge(g, 2, 5);  // absent
    EXPECT_EQ(snap(), before);
    graph_set_edge(g, 5, 2);
    graph_del_edge(g, 2, 5);
    EXPECT_EQ(snap(), before);
}

TEST_F(BitMatrix, FlipReturnsZero) {
    make(4);
    EXPECT_EQ(graph_flip_edge(g, 3, 1), 0);
    EXPECT_EQ(graph_flip_edge(g, 1, 3), 0);
}

TEST_F(BitMatrix, EdgesSharingAWordStayApart) {
    make(8);
    graph_set_edge(g, 0, 5);
    graph_set_edge(g, 7, 0);
    graph_del_edge(g, 5, 0);
    EXPECT_EQ(snap(), (snapshot{{{0, 7}}, {1, 0, 0, 0, 0, 0, 0, 1}, {6, 2, 0, 0, 0, 0, 0, 0}}));
    graph_flip_edge(g, 0, 5);
    graph_flip_edge(g, 0, 5);
    EXPECT_EQ(snap().edges, (edge_set{{0, 7}}));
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

TEST_F(BitMatrix, CheckerCatchesBitsOffTheUpperTriangle) {
    make(5);
    graph_set_edge(g, 1, 2);
    ASSERT_EQ(inconsistency(), "");
    g->rows[3][0] |= 1u << 1;  // a bit below the diagonal
    EXPECT_EQ(inconsistency(), "stored edge 3--1");
    g->rows[3][0] = 1u << 6;  // a spare position past node 4
    EXPECT_EQ(inconsistency(), "stored edge 3--6");
    g->rows[3][0] = 0;
    EXPECT_EQ(inconsistency(), "");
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

TEST_F(BitMatrix, EdgeCountHalvesDegreesThatSumPast2To32) {
    // A complete graph on 65537 nodes has degrees summing to 2^32 + 65536;
    // the counters are written here as such a record would hold them.
    make(3);
    const std::uint32_t kept[3] = {g->degrees[0], g->degrees[1], g->degrees[2]};
    g->degrees[0] = g->degrees[1] = 65536u * 32768u;  // 2^31 each
    g->degrees[2] = 65536;
    EXPECT_EQ(graph_get_nedges(g), 2147516416u);  // (2^32 + 65536) / 2
    std::copy(kept, kept + 3, g->degrees);
}

TEST(BitMatrixProgram, MapsOnlyThePagesItsEdgesTouch) {
    if (read_file("/sys/kernel/mm/transparent_hugepage/enabled").find("[always]") != std::string::npos) {
        GTEST_SKIP() << "with transparent huge pages always on, every touch maps 2 MB";
    }
    // The kernel's account of the finished process, as GNU time reads it.
    const std::string usage = temp_path("usage");
    const program_result r =
        run_program(program_env + "/usr/bin/time -f %M -o " + usage + " " + program_path(row::program) + " 70000 0");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::uint64_t peak = std::stoull(read_file(usage)) * 1024;
    std::remove(usage.c_str());
    EXPECT_LT(peak, graph_bytes(70000) / 4) << "peak resident " << peak << " bytes";
}

TEST(BitMatrixProgram, RefusesAMatrixPastMemoryAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    // 125 GB of matrix under 4 GB of address space: one request, refused.
    const auto start = std::chrono::steady_clock::now();
    const program_result r = run_program("ulimit -v 4000000 && " + program_path(row::program) + " 1000000 0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(row::program) + ": cannot allocate " + std::to_string(graph_bytes(1000000)) +
                         " bytes for a graph on 1000000 nodes\n");
    EXPECT_LT(took.count(), 1.0);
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
    // The row written in place: GCC 12 under link-time optimisation takes a
    // concatenation of short strings here for an overflow (a false warning
    // that comes and goes as the test binary grows).
    std::string first_row(34, '0');
    first_row[0] = ' ', first_row[31] = '1', first_row[33] = '\n';
    EXPECT_EQ(matrix.substr(0, 34), first_row);
    EXPECT_EQ(matrix.size(), 33u * 34);

    testing::internal::CaptureStdout();
    _graph_show(nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

const std::string bitmatrix_dot_head =
    dot_head("  /* automatically generated by g_write_dotfile */\n",
             "  graph [fontcolor=green,fontsize=10,center=true,ratio=1,size=\"8,8\"];\n",
             "  node  [color=green,fontcolor=red,fontsize=8,height=0.2] \n");
const std::string dot_tail = "} /* end graph */\n";

std::string write_captured(const std::string& path, std::uint32_t** rows, std::uint32_t n) {
    testing::internal::CaptureStderr();
    _graph_write_dotfile(path.c_str(), rows, n);
    return testing::internal::GetCapturedStderr();
}

TEST_F(BitMatrix, DotFileListsEdgesByRowThenColumn) {
    make(40);
    graph_set_edge(g, 5, 2);
    graph_set_edge(g, 0, 1);
    graph_set_edge(g, 31, 3);
    const std::string path = temp_path("bitmatrix.dot");
    EXPECT_EQ(write_captured(path, g->rows, g->n), dot_hint(path));
    EXPECT_EQ(read_file(path), bitmatrix_dot_head + "  0--1;\n  2--5;\n  3--31;\n" + dot_tail);
    EXPECT_EQ(write_captured(path, nullptr, 0), dot_hint(path));  // a matrix of no rows
    EXPECT_EQ(read_file(path), bitmatrix_dot_head + dot_tail);
}

}  // namespace
