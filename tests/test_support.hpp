// Helpers shared by the tests: running programs as a user would, files, and
// Graphviz as the judge of our DOT files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <initializer_list>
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

// What a report of a module prints on standard output for a graph.
template <class Graph>
std::string captured(void (*report)(Graph), Graph g) {
    testing::internal::CaptureStdout();
    report(g);
    return testing::internal::GetCapturedStdout();
}

// A scratch folder for one case, removed with what it holds.
struct scratch {
    std::string dir;
    explicit scratch(const std::string& name);
    ~scratch();
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> names() const;  // what it holds, sorted
};

// Graphviz's dot parses the file without a complaint.
void expect_graphviz_accepts(const std::string& path);

// Pearson's chi-square of counts over cells against the uniform law on them.
double chi_square_uniform(const std::vector<double>& seen);

// The first six lines of a DOT export: the header, the variant's comment,
// its graph attributes, the shared node shape, its node attributes and the
// shared edge style.
std::string dot_head(const std::string& comment, const std::string& graph_attr, const std::string& node_attr);

// The hint a writer prints for a file it wrote.
inline std::string dot_hint(const std::string& path) { return "Now do: cat " + path + " | neato -Tps | gv -\n"; }

// The programs the tests run choose their defaults from the committed swap
// run: they never measure this machine nor touch the user's cache
// (calibration.hpp); a test of the calibration sets its own cache folder.
inline const std::string no_calibration = "EDGE_SWAPS_NO_CALIBRATE=1 XDG_CACHE_HOME=/nonexistent/edge_swaps_tests ";

// Running the programs: under the sanitizers, huge requests must come back
// as null too, and the graph a program keeps to its end on purpose is no leak.
inline const std::string program_env = "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 " + no_calibration;

// Limits the process's address space to what it maps now and above_bytes
// more, for a test's child process (a death test) to run out of memory in.
void limit_address_space(std::uint64_t above_bytes);

// Runs a built program with arguments, in program_env.
program_result run_built(const std::string& program, const std::string& args);

// The sanitizer runtime warns of a failed huge allocation before returning
// null; these are the lines a user of a plain build sees.
std::string without_sanitizer_warnings(const std::string& err);

struct refusal {
    const char* args;
    const char* err;  // after "<program>: ", before the line feed
};

// Each case ends with status 1, no report, and the one line on stderr, after
// what the program prints there before it starts (banner).
void expect_refusals(const std::string& program, std::initializer_list<refusal> cases,
                     const std::string& banner = "");

// Each case ends with status 0 and a whole report whose rate matches rate.
void expect_runs(const std::string& program, std::initializer_list<const char*> args,
                 const std::string& rate = "([0-9]+|inf)");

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
