/*
 * Tests the GLib hash set graph at three levels: the functions called directly, the reports and
 * files they write, and the built program run as a separate process. The fixture's make puts a
 * fresh graph in g, and most checks then compare a snapshot of edges, degrees and degree classes
 * with literal values. Hash order is not fixed, so expected report text is built by walking the
 * same table. The last tests run out of memory on purpose, in child processes whose exit status
 * and output are examined.
 */
#include "graph_hash_row.hpp"
#include "row_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace graph_hash;

// Copies the record instead of keeping the key pointer, so the collected edges outlive later
// removals, which free the table's records.
void collect_key(gpointer key, gpointer, gpointer out) {
    const auto* e = static_cast<const edge_t*>(key);
    static_cast<std::vector<edge_t>*>(out)->push_back(*e);
}

// The stored keys in the table's own iteration order.
std::vector<edge_t> stored_keys(graph_t g) {
    std::vector<edge_t> keys;
    g_hash_table_foreach(g->edges, collect_key, &keys);
    return keys;
}

using HashGraph = row_fixture<row>;

// Built from GLib's version variables, which describe the library loaded at run time, and not from
// the header's compile-time macros.
const std::string glib_banner = "glib version=" + std::to_string(glib_major_version) + "." +
                                std::to_string(glib_minor_version) + "." + std::to_string(glib_micro_version) + "\n";


TEST_F(HashGraph, NewGraphHasEveryNodeInClassZero) {
    make(5);
    EXPECT_EQ(snap(), (snapshot{{}, {0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}}));
    EXPECT_EQ(graph_get_nedges(g), 0);
    make(0);  // no entries at all, and nothing written to one
    EXPECT_EQ(graph_get_nedges(g), 0);
    // With n = 0 even node 0 is out of range, so the lookup is turned away before it reaches the
    // table.
    EXPECT_EQ(graph_get_edge(g, 0, 1), 0);
}

// One graph carries through all the steps, so each expected set depends on the steps before it.
// The table covers a repeated set, a deletion of an absent edge, and flips that add and remove in
// both argument orders.
TEST_F(HashGraph, EdgeOperationsTakeEitherOrder) {
    enum op { set, del, flip };
    const struct {
        op what;
        std::uint16_t a, b;
        edge_set after;
    } steps[] = {
        {set, 5, 3, {{3, 5}}},         {set, 3, 5, {{3, 5}}},          {del, 0, 2, {{3, 5}}},
        {del, 5, 3, {}},               {set, 3, 5, {{3, 5}}},          {flip, 4, 1, {{1, 4}, {3, 5}}},
        {flip, 2, 4, {{1, 4}, {2, 4}, {3, 5}}},                        {flip, 1, 4, {{2, 4}, {3, 5}}},
        {del, 3, 5, {{2, 4}}},         {flip, 4, 2, {}},
    };
    make(6);
    for (const auto& s : steps) {
        switch (s.what) {
            case set: graph_set_edge(g, s.a, s.b); break;
            case del: graph_del_edge(g, s.a, s.b); break;
            case flip: graph_flip_edge(g, s.a, s.b); break;
        }
        SCOPED_TRACE(testing::Message() << "after op " << s.what << " on " << s.a << "," << s.b);
        EXPECT_EQ(snap().edges, s.after);
        EXPECT_EQ(inconsistency(), "");
        EXPECT_EQ(graph_get_nedges(g), s.after.size());
        for (std::uint16_t a = 0; a < 6; ++a) {
            for (std::uint16_t b = 0; b < 6; ++b) {
                // Expected keys hold the smaller node first, hence min and max. The diagonal a ==
                // b is included: no expected set has such a pair, so the answer there must be 0.
                EXPECT_EQ(graph_get_edge(g, a, b), s.after.count({std::min(a, b), std::max(a, b)}));
            }
        }
    }
}

TEST_F(HashGraph, SettingAnEdgeGivesBothNodesDegreeOne) {
    make(6);
    graph_set_edge(g, 5, 3);
    graph_set_edge(g, 3, 5);
    // The second call names the same edge reversed and must not count again. Nodes 3 and 5 have
    // degree 1, leaving four nodes in class 0 and two in class 1, which add up to n = 6.
    EXPECT_EQ(snap(), (snapshot{{{3, 5}}, {0, 0, 0, 1, 0, 1}, {4, 2, 0, 0, 0, 0}}));
    EXPECT_EQ(graph_get_degree(g, 3), 1);
    EXPECT_EQ(graph_get_degree(g, 5), 1);
}

TEST_F(HashGraph, DegreeOfANodeNotBelowNIsZero) {
    make(5);
    graph_set_edge(g, 0, 4);
    EXPECT_EQ(graph_get_degree(g, 4), 1);
    EXPECT_EQ(graph_get_degree(g, 5), 0);
    EXPECT_EQ(graph_get_degree(g, 65535), 0);
}

TEST(EdgeKey, HashIsSymmetricAndPacksSmallerFirst) {
    const struct {
        edge_t key;
        // The hash orders the two nodes itself, but equality compares the fields as they stand. A
        // reversed key would therefore hash alike and still not be found, which is why the graph
        // functions order a pair before using it.
        guint hash;
    } cases[] = {{{3, 5}, 3 * 65536 + 5}, {{5, 3}, 3 * 65536 + 5}, {{0, 65534}, 65534},
                 {{65534, 65533}, 65533u * 65536 + 65534}, {{7, 7}, 7 * 65536 + 7}};
    for (const auto& c : cases) EXPECT_EQ(edge_hash(&c.key), c.hash) << c.key.u << "," << c.key.v;
    const edge_t a{3, 5}, b{3, 5}, swapped{5, 3};
    EXPECT_TRUE(edge_equal(&a, &b));
    EXPECT_FALSE(edge_equal(&a, &swapped));  // keys are always formed smaller first
}

TEST_F(HashGraph, EdgeCountWrapsAt65536) {
    make(400);  // 79800 pairs
    std::uint32_t set = 0;
    for (std::uint16_t u = 0; u < 400 && set < 65537; ++u) {
        for (std::uint16_t v = u + 1; v < 400 && set < 65537; ++v, ++set) {
            // The counter equals the number of edges stored so far, so this check runs with
            // exactly 65536 present, where the 16-bit count reads 0. One more edge is then set and
            // the loops stop at 65537.
            if (set == 65536) {
                EXPECT_EQ(graph_get_nedges(g), 0);
                EXPECT_EQ(inconsistency(), "");
            }
            graph_set_edge(g, v, u);
        }
    }
    EXPECT_EQ(graph_get_nedges(g), 1);
    EXPECT_EQ(g_hash_table_size(g->edges), 65537u);
}

TEST(GlibBanner, NamesTheRunningLibrary) {
    testing::internal::CaptureStderr();
    graph_show_glib_version();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), glib_banner);
}

// The graph of the report examples: {1, 3} and {1, 4} on five nodes.
class HashReports : public HashGraph {
protected:
    void SetUp() override {
        make(5);
        graph_set_edge(g, 4, 1);
        graph_set_edge(g, 1, 3);
    }
    // Text per key, in the order the table yields its keys.
    template <class Format>
    std::string per_key(Format format) {
        // Depends on an unchanged table yielding its keys in the same order each time; a change to
        // the graph between this walk and the report could break the match.
        std::string text;
        for (edge_t e : stored_keys(g)) text += format(e);
        return text;
    }
    static std::string pair_text(edge_t e) { return std::to_string(e.u) + " " + std::to_string(e.v) + "  "; }
};

TEST_F(HashReports, ConsoleReports) {
    EXPECT_EQ(captured(graph_show, g), per_key(pair_text) + "\n");
    EXPECT_EQ(captured(graph_show_degrees, g), "deg(1)=2\ndeg(3)=1\ndeg(4)=1\n");
    // Nodes 0 and 2 have no edges, nodes 3 and 4 have one and node 1 has two, giving classes of 2,
    // 2 and 1.
    EXPECT_EQ(captured(graph_show_degree_dist, g), "degree  0: 2 nodes\ndegree  1: 2 nodes\ndegree  2: 1 nodes\n");
    const struct {
        std::uint16_t node;
        std::string text;
    } neighbours[] = {
        {1, per_key([](edge_t e) { return std::to_string(e.v) + " "; }) + " total 2 neighbours\n"},
        {3, " total 0 neighbours\n"},  // its neighbour 1 is below it
        {4, " total 0 neighbours\n"},
        {0, " total 0 neighbours\n"},
    };
    for (const auto& c : neighbours) {
        testing::internal::CaptureStdout();
        graph_show_neighbours(g, c.node);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << "node " << c.node;
    }
    // The other expectations come from the stored keys and would agree even with a key stored the
    // wrong way round, so this one uses a literal.
    EXPECT_NE(per_key(pair_text).find("1 4  "), std::string::npos) << "set as 4, 1";
}

TEST_F(HashReports, ConsoleReportsOfAnEmptyGraph) {
    make(5);
    EXPECT_EQ(captured(graph_show, g), "\n");
    EXPECT_EQ(captured(graph_show_degrees, g), "");
    EXPECT_EQ(captured(graph_show_degree_dist, g), "degree  0: 5 nodes\n");
    testing::internal::CaptureStdout();
    graph_show_neighbours(g, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " total 0 neighbours\n");
}

TEST_F(HashReports, DegreeClassesPadToTwoCharacters) {
    make(12);
    // Twelve nodes are the fewest that allow a two-digit degree of 11. Class 0 is empty once the
    // star is complete, so it gets no line.
    for (std::uint16_t i = 1; i < 12; ++i) graph_set_edge(g, i, 0);  // a star: node 0 has degree 11
    EXPECT_EQ(captured(graph_show_degree_dist, g), "degree  1: 11 nodes\ndegree 11: 1 nodes\n");
}

const std::string hash_dot_head = dot_head("  /* automatically generated by graph_write_dotfile */\n",
                                           "  graph [fontcolor=green,fontsize=8,center=true,ratio=1,size=\"8,8\"];\n",
                                           "  node  [color=green,fontcolor=red,fontsize=8,height=0.4] \n");
const std::string dot_tail = "} /* end graph */\n";

std::string write_captured(void (*writer)(const char*, graph_t), const std::string& path, graph_t g) {
    testing::internal::CaptureStderr();
    writer(path.c_str(), g);
    return testing::internal::GetCapturedStderr();
}

TEST_F(HashReports, DotAndGlossFiles) {
    for (bool empty : {false, true}) {
        if (empty) make(3);
        const std::string dot = temp_path("hash.dot"), gloss = temp_path("hash.gloss");
        write_file(dot, std::string(300, 'x'));  // older contents are replaced
        // The filler is longer than the new text: the two edges take 11 bytes with the line feed,
        // so without truncation 289 old bytes would remain.
        write_file(gloss, std::string(300, 'x'));
        EXPECT_EQ(write_captured(graph_write_dotfile, dot, g), dot_hint(dot));
        EXPECT_EQ(write_captured(graph_write_glossfile, gloss, g),
                  "now do: cat " + gloss + " | gloss | neato -Tps | gv -\n");
        const std::string edge_lines = per_key([](edge_t e) {
            return "  " + std::to_string(e.u) + "--" + std::to_string(e.v) + "\n";
        });
        // Makes sure each pass really has the edges, or the lack of them, that it is meant to
        // test.
        EXPECT_EQ(edge_lines.empty(), empty);
        EXPECT_EQ(read_file(dot), hash_dot_head + edge_lines + dot_tail);
        EXPECT_EQ(read_file(gloss), per_key(pair_text) + "\n");
        expect_graphviz_accepts(dot);
    }
}

TEST_F(HashReports, GlossFileThatCannotBeWrittenGetsAnErrorAndNoHint) {
    EXPECT_EQ(write_captured(graph_write_glossfile, "/nonexistent-dir/g", g),
              "cannot create /nonexistent-dir/g: No such file or directory\n");
    // On Linux this device opens normally and fails on writing, so the error is reported when the
    // file is closed, unlike the first case, which stops at opening.
    EXPECT_EQ(write_captured(graph_write_glossfile, "/dev/full", g), "cannot write /dev/full: No space left on device\n");
}

TEST(HashProgram, LeavesTheCountAboveItsLimitToTheModule) {
    // 65535 fits the node type, so the driver lets it through to graph_new,
    // whose own refusal follows the banner.
    const program_result r = run_built(row::program, "65535 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, glib_banner + "65535 too big in graph_new\n");
    // 65534 is the largest accepted count, so both sides of the limit are covered.
    expect_runs(row::program, {"65534 1000"});
}

// Also used inside a regular expression below, so special characters added here would need
// escaping there.
const std::string out_of_memory = ": ran out of memory while setting or flipping edges\n";

TEST(HashProgram, EndsWithOneLineWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    // Under these limits the failing allocation is either the table's growth,
    // which GLib reports, or a key record once the heap is spent, when GLib
    // cannot even format its report.
    const struct {
        const char* kib;
        const char* args;
    } cases[] = {{"100000", "65534 3000000"}, {"60000", "65534 3000000"}, {"50000", "20000 3000000"},
                 {"50000", "50000 3000000"}, {"50000", "65534 3000000"}};
    for (const auto& c : cases) {
        // The limit is in KiB and is set in the shell, from which the program inherits it; the
        // test process keeps its own. With && the program does not start if the limit cannot be
        // set.
        const program_result r =
            run_program(std::string("ulimit -v ") + c.kib + " && " + program_path(row::program) + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.kib << " KiB, " << c.args;
        // The handler leaves through _exit, which does not flush stdio, so buffered report text is
        // lost.
        EXPECT_EQ(r.out, "") << c.kib << " KiB, " << c.args;
        EXPECT_EQ(r.err, glib_banner + row::program + out_of_memory) << c.kib << " KiB, " << c.args;
    }
}

TEST(HashGraphMemory, SettingEdgesPastMemoryEndsTheCallerWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
    // A few budgets, so that the heap or the table runs out first.
    for (std::uint64_t budget : {8u << 20, 40u << 20, 100u << 20}) {
        // The statement runs in a child process, so neither the limit nor the exit affects the
        // other tests. The graph is created before the limit, leaving edge insertion as what runs
        // out. The pattern starts with the test binary's own name, so renaming the binary means
        // changing it here.
        EXPECT_EXIT(
            {
                graph_t g = graph_new(graph_max_nodes);
                limit_address_space(budget);
                for (std::uint16_t u = 0; u < graph_max_nodes; ++u) {
                    // The full graph has 2147319811 edges, whose 4-byte records alone exceed 8 GB,
                    // so the loops cannot finish within these budgets and the exit with status 0
                    // would mean the limit had no effect.
                    for (std::uint16_t v = u + 1; v < graph_max_nodes; ++v) graph_set_edge(g, u, v);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(1), "^graph_tests" + out_of_memory + "$")
            << budget << " bytes";
    }
}

}  // namespace
