// The swap chain on every row of the list, its law on a graph small enough
// to enumerate, and the program as a user runs it.
#include "edge_swaps.hpp"
#include "module_rows.hpp"
#include "row_support.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace {

using namespace edge_swaps;

edge_set as_set(const std::vector<edge>& edges) {
    edge_set s;
    for (auto [a, b] : edges) s.insert({std::min(a, b), std::max(a, b)});
    return s;
}

template <class Row>
class Swaps : public row_fixture<Row> {
protected:
    // Sets the input's edges in a fresh graph and runs the chain on a copy of them.
    std::vector<edge> run(const graph_input& in, std::uint64_t trials, bool prefetch, swap_counts* counts = nullptr) {
        this->make(in.n);
        for (auto [a, b] : in.edges) Row::set(this->g, typename Row::node(a), typename Row::node(b));
        std::vector<edge> edges = in.edges;
        rng r = rng_seeded(99);
        const std::uint32_t e = std::uint32_t(edges.size());
        const swap_counts c = prefetch ? run_swaps_prefetching<Row>(this->g, in.n, edges.data(), e, trials, r)
                                       : run_swaps<Row>(this->g, in.n, edges.data(), e, trials, r);
        if (counts) *counts = c;
        return edges;
    }
};

struct row_names {
    template <class Row>
    static std::string GetName(int) {
        return Row::module;
    }
};

TYPED_TEST_SUITE(Swaps, testing::Types<GRAPH_MODULE_ROWS>, row_names);

// A sparse graph with hubs and a dense one where most swaps are rejected.
TYPED_TEST(Swaps, KeepDegreesAndSimplicityAndDoNotDependOnPrefetching) {
    graph_input sparse, dense;
    rng r = rng_seeded(5);
    ASSERT_EQ(random_power_law(300, 1200, 2.2, r, sparse), "");
    ASSERT_EQ(random_simple(30, 380, r, dense), "");
    for (const graph_input* in : {&sparse, &dense}) {
        swap_counts c;
        const std::vector<edge> plain = this->run(*in, 30000, false);
        const std::vector<edge> fetched = this->run(*in, 30000, true, &c);
        EXPECT_EQ(c.trials, 30000u);
        EXPECT_EQ(c.accepted + c.loops + c.existing, c.trials);
        EXPECT_GT(c.accepted, 0u);
        EXPECT_GT(c.existing, 0u);
        ASSERT_EQ(fetched.size(), in->edges.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), fetched.begin(),
                               [](edge x, edge y) { return x.a == y.a && x.b == y.b; }));
        // No loop and no pair twice: as many distinct proper pairs as edges,
        // exactly the ones the representation holds, with the input's degrees.
        const edge_set final_edges = as_set(fetched);
        EXPECT_EQ(final_edges.size(), in->edges.size());
        for (auto [a, b] : final_edges) EXPECT_LT(a, b);
        EXPECT_EQ(stored_edges<TypeParam>(this->g, this->n), final_edges);
        EXPECT_EQ(this->inconsistency(), "");
        EXPECT_EQ(degree_sequence(in->n, fetched), degree_sequence(in->n, in->edges));
        EXPECT_NE(final_edges, as_set(in->edges));
    }
}

// The degrees 3, 2, 2, 2, 2, 1 have 36 simple realizations on 6 nodes.
struct small_law {
    std::map<std::uint32_t, std::uint32_t> index;  // edge mask -> realization
    graph_input start;

    small_law() {
        const std::vector<std::uint32_t> degrees = {3, 2, 2, 2, 2, 1};
        realize_degrees(degrees, start);
        for (std::uint32_t mask = 0; mask < 1u << 15; ++mask) {
            std::vector<edge> edges;
            for (std::uint32_t k = 0; k < 15; ++k) {
                if (mask >> k & 1) edges.push_back(pair_of(k));
            }
            if (degree_sequence(6, edges) == degrees) index.emplace(mask, std::uint32_t(index.size()));
        }
    }
    static edge pair_of(std::uint32_t k) {
        std::uint32_t a = 0;
        while (k >= 5 - a) k -= 5 - a++;
        return {a, a + 1 + k};
    }
    std::uint32_t realization(const std::vector<edge>& edges) const {
        std::uint32_t mask = 0;
        for (auto [a, b] : as_set(edges)) mask |= 1u << (a * (11 - a) / 2 + b - a - 1);
        return index.at(mask);
    }
    // Pearson's statistic of the realizations reached by `chains` seeded
    // chains of `steps` steps; step(graph, edges, rng) makes one step.
    template <class Row, class Step>
    double chi_square(std::uint32_t chains, Step step) const {
        std::vector<double> seen(index.size(), 0);
        for (std::uint32_t k = 0; k < chains; ++k) {
            const auto g = Row::create(6);
            for (auto [a, b] : start.edges) Row::set(g, typename Row::node(a), typename Row::node(b));
            std::vector<edge> edges = start.edges;
            rng r = rng_seeded(k);
            for (int s = 0; s < 60; ++s) step(g, edges, r);
            ++seen[realization(edges)];
            Row::release(g);
        }
        const double expected = double(chains) / double(index.size());
        double x2 = 0;
        for (double o : seen) x2 += (o - expected) * (o - expected) / expected;
        return x2;
    }
};

constexpr double chi_square_1_percent_35 = 57.34;

TYPED_TEST(Swaps, ReachEveryRealizationUniformly) {
    using Row = TypeParam;
    const small_law law;
    ASSERT_EQ(law.index.size(), 36u);
    const double x2 = law.chi_square<Row>(20000, [](typename Row::graph_t g, std::vector<edge>& edges, rng& r) {
        run_swaps<Row>(g, 6, edges.data(), std::uint32_t(edges.size()), 1, r);
    });
    this->RecordProperty("chi_square", std::to_string(x2));
    EXPECT_LT(x2, chi_square_1_percent_35);
}

// Redrawing until a swap is valid, instead of staying in place, weights each
// graph by its number of valid swaps: the test above must be able to tell.
TYPED_TEST(Swaps, ARedrawingChainFailsTheUniformityTest) {
    using Row = TypeParam;
    const small_law law;
    const double x2 = law.chi_square<Row>(20000, [](typename Row::graph_t g, std::vector<edge>& edges, rng& r) {
        swap_counts c;
        while (c.accepted == 0) apply_trial<Row>(g, 6, edges.data(), draw_trial(r, std::uint32_t(edges.size())), c);
    });
    this->RecordProperty("chi_square", std::to_string(x2));
    EXPECT_GT(x2, chi_square_1_percent_35);
}

TEST(SwapInputs, HavelHakimiRefusesSequencesNoSimpleGraphHas) {
    graph_input g;
    EXPECT_EQ(realize_degrees({3, 3, 3, 1}, g),
              "no simple graph has these degrees: node 1 still needs 2 neighbours, 1 nodes are left");
    EXPECT_EQ(realize_degrees({2, 2, 1}, g), "the degrees add up to 5, an odd number");
    EXPECT_EQ(realize_degrees({3, 1, 1}, g), "a degree of 3 cannot be simple on 3 nodes");
    ASSERT_EQ(realize_degrees({3, 3, 2, 2, 2}, g), "");
    EXPECT_EQ(degree_sequence(5, g.edges), (std::vector<std::uint32_t>{3, 3, 2, 2, 2}));
    EXPECT_EQ(as_set(g.edges).size(), 6u);
}

// --- the program, as a user runs it ---

template <class... Rows>
std::vector<std::string> module_names() {
    return {Rows::module...};
}

TEST(SwapProgram, SameSeedSameFileOnEveryRepresentationWithOrWithoutPrefetching) {
    const std::string first = temp_path("swaps_first.txt"), again = temp_path("swaps_again.txt");
    const std::string graph = "--nodes 200 --edges 1500 --swaps 20000 --seed 7 --output ";
    ASSERT_EQ(run_built("edge_swaps", graph + first).status, 0);
    const std::string expected = read_file(first);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1500);
    for (const std::string& module : module_names<GRAPH_MODULE_ROWS>()) {
        for (const char* fetch : {"", " --no-prefetch"}) {
            const program_result r = run_built("edge_swaps", graph + again + " --graph " + module + fetch);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(again), expected) << module << fetch;
        }
    }
    ASSERT_EQ(run_built("edge_swaps", "--nodes 200 --edges 1500 --swaps 20000 --seed 8 --output " + again).status, 0);
    EXPECT_NE(read_file(again), expected);
    std::remove(first.c_str());
    std::remove(again.c_str());
}

TEST(SwapProgram, ReadsEdgeListsAsNetworkXWritesThemAndKeepsTheLabels) {
    const std::string in = temp_path("swaps_in.txt"), out = temp_path("swaps_out.txt");
    // Labels with gaps, NetworkX's data column, a weight, comments, a loop and
    // a pair repeated in the other order.
    write_file(in, "# a comment\n% another\n\n10 20 {}\n20 30 {'weight': 2}\n30 40 1.5\n40 10\n10\t30\n"
                   "-5 10\n20 20\n20 10\n40 -5\n");
    const program_result r = run_built("edge_swaps", "--input " + in + " --swaps 100 --output " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("input: dropped 1 loops and 1 repeated edges\n"));
    EXPECT_THAT(r.out, testing::HasSubstr("input: 5 node labels from -5 to 40, numbered 0 to 4 in increasing order; "
                                          "the output keeps the labels\n"));
    EXPECT_THAT(r.out, testing::MatchesRegex("(.|\n)*graph: graph_[a-z_]+ \\([a-zA-Z -]+\\), 5 nodes, 7 edges\n"
                                             "trials: 100\naccepted swaps: [0-9]+\nrejected, loop: [0-9]+\n"
                                             "rejected, existing edge: [0-9]+\ncpu time: [0-9]+ us \\(user \\+ system\\)\n"
                                             "trials per second: [0-9]+\n"
                                             "huge pages: -?[0-9]+ KiB after the trials \\(AnonHugePages; -1: not reported\\)\n"));
    std::map<long, int> degree;
    long a, b;
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    while (std::fscanf(f, "%ld %ld", &a, &b) == 2) ++degree[a], ++degree[b];
    std::fclose(f);
    EXPECT_EQ(degree, (std::map<long, int>{{-5, 2}, {10, 4}, {20, 2}, {30, 3}, {40, 3}}));
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SwapProgram, RefusesBadInputWithOneLineAndLeavesNoOutput) {
    const std::string out = temp_path("swaps_refused.txt");
    const std::string bad_line = temp_path("swaps_bad_line.txt"), one = temp_path("swaps_one.txt");
    const std::string degrees = temp_path("swaps_degrees.txt");
    write_file(bad_line, "# header\n0 1\n1 2\n2 x\n");
    write_file(one, "0 1\n1 0\n");
    write_file(degrees, "3\n3\n3\n1\n");
    std::string names;
    for (const std::string& module : module_names<GRAPH_MODULE_ROWS>()) names += (names.empty() ? "" : ", ") + module;
    const std::string dir = temp_path("swaps_unreadable");
    mkdir(dir.c_str(), 0700);
    const struct {
        std::string args, err;
    } cases[] = {
        {"--input /nonexistent/graph.txt", "cannot read /nonexistent/graph.txt: No such file or directory"},
        {"--input " + dir, "cannot read " + dir + ": Is a directory"},
        {"--input " + bad_line, bad_line + ":4: expected two integer node labels"},
        {"--input " + one, "a swap needs at least two edges, the graph has 1"},
        {"--nodes 70000 --edges 100 --graph graph_hash", "graph_hash holds at most 65534 nodes, the graph has 70000"},
        {"--nodes 10 --edges 46", "46 edges do not fit on 10 nodes: they have 45 pairs"},
        {"--nodes 10 --edges 1", "a swap needs at least two edges, the graph has 1"},
        {"--degrees " + degrees, "no simple graph has these degrees: node 1 still needs 2 neighbours, 1 nodes are left"},
        {"--nodes 10 --edges 20 --graph graph_none", "no representation named graph_none; the list has " + names},
        {"--nodes 1x", "--nodes takes a count, got \"1x\""},
        {"--nodes 100 --edges 200 --output /nonexistent/out.txt",
         "cannot write beside /nonexistent/out.txt: No such file or directory"},
    };
    for (const auto& c : cases) {
        const program_result r = run_built("edge_swaps", c.args + (c.args.find("--output") == std::string::npos ? " --output " + out : ""));
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, "edge_swaps: " + c.err + "\n") << c.args;
        struct stat st;
        EXPECT_NE(stat(out.c_str(), &st), 0) << c.args;
    }
    for (const std::string& p : {bad_line, one, degrees}) std::remove(p.c_str());
    rmdir(dir.c_str());
}

}  // namespace
