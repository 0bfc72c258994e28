// Helpers shared by the tests: running programs as a user would, files, and
// Graphviz as the judge of our DOT files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct program_result {
    int status;       // exit status, or -1 if the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command line (built from the test's own fixed words) and
// collects its exit status and both output streams.
program_result run_program(const std::string& command_line);

// Absolute path of a program built beside the tests.
std::string program_path(const std::string& name);

std::string temp_path(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// POSIX extended regular expressions (for testing::MatchesRegex) of the
// stopwatch's lines and of the programs' whole four-line report.
inline const std::string start_line = "start: t0=[0-9]+[.][0-9][0-9] seconds\n";
inline const std::string end_line = "end: t1=[0-9]+[.][0-9][0-9] seconds\n";
inline const std::string elapsed_line = "[0-9]+[.][0-9]{6} seconds user time elapsed\n";
inline std::string report_regex(const std::string& rate = "([0-9]+|inf)") {
    return start_line + end_line + elapsed_line + rate + " flips per second\n";
}

// Graphviz's dot parses the file without a complaint.
void expect_graphviz_accepts(const std::string& path);

// An edge set as the tests see it: pairs smaller node first.
using edge_set = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Recomputes degrees and the degree distribution from the edges read off a
// module's raw storage and says where the counters a module keeps differ
// ("" if nowhere).  Works for any counter width.
template <class Counter>
std::string degree_inconsistency(std::uint32_t n, const edge_set& edges, const Counter* degrees,
                                 const Counter* degree_dist) {
    std::string found;
    std::vector<std::uint32_t> degree(n), dist(n);
    for (auto [u, v] : edges) {
        if (u >= v || v >= n) return "stored edge " + std::to_string(u) + "--" + std::to_string(v);
        ++degree[u];
        ++degree[v];
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (degree[i] != degrees[i]) {
            found += " degree of " + std::to_string(i) + " is " + std::to_string(degrees[i]) +
                     ", counted " + std::to_string(degree[i]) + ";";
        }
        ++dist[degree[i]];  // degree[i] < n: no node has more than n - 1 neighbours
    }
    for (std::uint32_t d = 0; d < n; ++d) {
        if (dist[d] != degree_dist[d]) {
            found += " degree class " + std::to_string(d) + " holds " + std::to_string(degree_dist[d]) +
                     ", counted " + std::to_string(dist[d]) + ";";
        }
    }
    return found;
}

// What a module that keeps degrees holds: its edges, read off its raw storage
// by the test, and its two counter arrays.
template <class Counter>
struct counted_graph {
    edge_set edges;
    std::vector<Counter> degrees, degree_dist;
    bool operator==(const counted_graph&) const = default;
};

template <class Graph>
auto counted(Graph g, edge_set edges) {
    using Counter = std::remove_cvref_t<decltype(*g->degrees)>;
    return counted_graph<Counter>{std::move(edges), {g->degrees, g->degrees + g->n},
                                  {g->degree_dist, g->degree_dist + g->n}};
}

// A fixture that owns one graph of a module and releases it after the test.
template <auto graph_new, auto graph_clear>
class graph_fixture : public testing::Test {
protected:
    void make(std::uint32_t n) {
        graph_clear(g);
        g = graph_new(n);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override { graph_clear(g); }

    decltype(graph_new(0)) g = nullptr;
};
