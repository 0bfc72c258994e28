// The swap program's command line: each form of an option read from argv
// (a table of cases against the options they set or the line that refuses
// them), the sample files' names from the --output pattern, and the answers
// that end the program at once, run as a user runs them.
#include "options.hpp"
#include "outputs.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace edge_swaps;

// The options set away from their defaults, in one line.
std::string described(const options& o) {
    const options d;
    std::string text;
    auto add = [&](const std::string& s) { text += (text.empty() ? "" : " ") + s; };
    auto text_of = [](const char* v) { return v ? std::string(v) : std::string("(null)"); };
    if (o.input) add("input=" + text_of(o.input));
    if (o.output) add("output=" + text_of(o.output));
    if (o.graph) add("graph=" + text_of(o.graph));
    if (o.statistics_list) add("statistics=" + text_of(o.statistics_list));
    if (o.nodes != d.nodes) add("nodes=" + std::to_string(o.nodes));
    if (o.edges != d.edges) add("edges=" + std::to_string(o.edges));
    if (o.seed_given) add("seed=" + std::to_string(o.seed));
    if (o.threads != d.threads) add("threads=" + std::to_string(o.threads));
    if (!o.columns[0].empty()) add("columns=" + o.columns[0] + "|" + o.columns[1]);
    if (o.json) add("json");
    if (o.per_sample) add("per_sample");
    if (o.no_calibrate) add("no_calibrate");
    return text;
}

struct parsed {
    std::string error;
    request asked;
    std::string options;
};

parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"edge_swaps"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    options o;
    parsed p;
    p.error = read_arguments(int(words.size()), argv.data(), o, p.asked);
    p.options = described(o);
    return p;
}

TEST(SwapCommandLine, ReadsEachFormOfAnOptionAsGetoptLongDoes) {
    using enum request;
    const struct {
        std::vector<std::string> args;
        request asked;
        const char* options;  // what they set, when read
        const char* error;    // else the line that refuses them
    } cases[] = {
        {{"--seed=42", "--nodes=1e3", "--edges", "2000"}, run, "nodes=1000 edges=2000 seed=42", ""},
        // The value is all after the first =, and may be empty or start with a dash.
        {{"--columns=a=b,c", "--output="}, run, "output= columns=a=b|c", ""},
        {{"--input", "--json"}, run, "input=--json", ""},
        {{"--input=-"}, run, "input=-", ""},
        // Flags repeat harmlessly; of an option that names no file, the last counts.
        {{"--json", "--json", "--per-sample"}, run, "json per_sample", ""},
        {{"--threads", "2", "--threads=4", "--graph", "a", "--graph=b", "--seed", "1", "--seed", "2"}, run,
         "graph=b seed=2 threads=4", ""},
        {{"--seed", "1", "--"}, run, "seed=1", ""},
        // No option at all: the usage, not a run of the defaults.
        {{}, usage, "", ""},
        {{"--"}, usage, "", ""},
        {{"-h"}, help, "", ""},
        {{"--nodes", "10", "--help"}, help, "nodes=10", ""},
        {{"--version"}, version, "", ""},
        {{"--seed", "1", "--calibrate", "--json"}, calibrate, "seed=1", ""},
        {{"--no-calibrate", "--json"}, run, "json no_calibrate", ""},
        // Refused, in the order given.
        {{"--frobnicate", "--help"}, run, "", "unknown option --frobnicate (--help lists the options)"},
        {{"--frobnicate=3"}, run, "", "unknown option --frobnicate (--help lists the options)"},
        {{"-x"}, run, "", "unknown option -x (--help lists the options)"},
        {{"karate.txt"}, run, "", "karate.txt is not an option: a graph file is read with --input FILE (--help lists the options)"},
        {{"--", "--json"}, run, "", "--json after --: the program takes options only (--help lists them)"},
        {{"--json=yes"}, run, "", "--json takes no value, got --json=yes"},
        {{"--version=2"}, run, "", "--version takes no value, got --version=2"},
        {{"--calibrate=now"}, run, "", "--calibrate takes no value, got --calibrate=now"},
        {{"--seed"}, run, "", "--seed needs a value (--help lists the options)"},
        {{"--nodes=1x"}, run, "", "--nodes takes a count, got \"1x\""},
        {{"--threads=0"}, run, "", "--threads takes 1 to 65535, got 0"},
        {{"--input", "a.txt", "--input=b.txt"}, run, "", "--input is given twice (\"a.txt\", then \"b.txt\"): give it once"},
        {{"--output", "a", "--output", "a"}, run, "", "--output is given twice (\"a\", then \"a\"): give it once"},
        {{"--degrees", "d", "--statistics-out", "a", "--statistics-out", "b"}, run, "",
         "--statistics-out is given twice (\"a\", then \"b\"): give it once"},
        {{"--statistics", "triangles", "--statistics", "squares"}, run, "",
         "--statistics is given twice (\"triangles\", then \"squares\"): give it once"},
        {{"--header", "--no-header"}, run, "", "--header and --no-header: give one"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " [" + a + "]";
        const parsed p = parse(c.args);
        EXPECT_EQ(p.error, c.error) << line;
        if (!*c.error) {
            EXPECT_EQ(p.asked, c.asked) << line;
            EXPECT_EQ(p.options, c.options) << line;
        }
    }
}

TEST(SwapCommandLine, SampleFileNamesFromThePattern) {
    const struct {
        const char* pattern;
        std::uint32_t k;
        const char* name;
        std::uint32_t fields, narrowest;
    } cases[] = {
        {"null_{}.txt", 7, "null_7.txt", 1, 0},
        {"null_{:04}.txt", 7, "null_0007.txt", 1, 4},
        {"null_{:04d}.txt", 12345, "null_12345.txt", 1, 4},  // wider than asked: the whole number
        {"{}/{:03}_{:05}", 5, "5/005_00005", 3, 3},
        {"a{:004}b", 3, "a0003b", 1, 4},
        {"x{:010}", 42, "x0000000042", 1, 10},
        // Not a field: left as it is.
        {"a{:0}b{:4}c{x}{:0123}{:04", 3, "a{:0}b{:4}c{x}{:0123}{:04", 0, 0},
        {"{{}}", 3, "{3}", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_name(c.pattern, c.k), c.name) << c.pattern;
        const output_fields f = fields_of(c.pattern);
        EXPECT_EQ(f.count, c.fields) << c.pattern;
        EXPECT_EQ(f.narrowest, c.narrowest) << c.pattern;
    }
}

// The status of the program run with its standard output on a pipe whose
// reader has gone.
int status_into_a_closed_pipe(const char* arg) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[0]);
    const std::string path = program_path("edge_swaps");
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 1);
        execl(path.c_str(), "edge_swaps", arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(SwapCommandLine, AnswersThatEndTheProgramAtOnce) {
    const std::string help = run_built("edge_swaps", "--help").out;
    const std::string usage = "usage: edge_swaps (--input FILE | --degrees FILE | --nodes N --edges E) [OPTION]...";
    EXPECT_EQ(help.substr(0, help.find('\n')), usage);
    for (const char* option : {"-h, --help", "--version", "--per-sample", "{:04}", "--seed=42"}) {
        EXPECT_THAT(help, testing::HasSubstr(option));
    }
    const struct {
        std::string args;
        int status;
        std::string out, err;
    } cases[] = {
        {"", 1, "", usage + "; try edge_swaps --help\n"},
        {"--", 1, "", usage + "; try edge_swaps --help\n"},
        {"-h", 0, help, ""},
        {"--version", 0, "edge_swaps (" PROJECT_NAME ") " PROJECT_VERSION "\n", ""},
        {"--help > /dev/full", 1, "", "edge_swaps: cannot write the help: No space left on device\n"},
        {"--version > /dev/full", 1, "", "edge_swaps: cannot write the version: No space left on device\n"},
        {"--help >&-", 1, "", "edge_swaps: cannot write the help: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        // In braces, so that the case's redirections stand.
        const program_result r = run_program("{ " + program_env + program_path("edge_swaps") + " " + c.args + "; }");
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // A reader that stops reading ends it as it ends the system's tools: by
    // SIGPIPE, without a word.
    const int status = status_into_a_closed_pipe("--help");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

}  // namespace
