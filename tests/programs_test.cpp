// The benchmark programs, run as a user runs them.
#include "graph_bitmatrix.hpp"
#include "graph_char_array.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <glib.h>

namespace {

// Under the sanitizers, huge requests must come back as null too, and the
// graph a program keeps to its end on purpose is no leak.
const std::string env = "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 ";

// args is pasted unquoted into a shell command, so it may hold several words; err leaves out the
// program name and the newline, which expect_refusals adds.
struct refusal {
    const char* args;
    const char* err;
};

// The sanitizer runtime warns of a failed huge allocation before returning null.
std::string without_sanitizer_warnings(const std::string& err) {
    std::string kept;
    for (std::size_t at = 0, end; at < err.size(); at = end) {
        // Without a further newline find gives npos, and the min turns that into the last index,
        // so end becomes err.size() and the loop stops. For "ab" that is min(npos, 1) + 1 = 2. The
        // loop condition keeps size() - 1 from wrapping on empty input.
        end = std::min(err.find('\n', at), err.size() - 1) + 1;
        const std::string line = err.substr(at, end - at);
        // A line is dropped only if it both starts with "==" and holds the allocation text; other
        // sanitizer output stays and fails the exact comparison in expect_refusals.
        if (line.rfind("==", 0) != 0 || line.find("AddressSanitizer failed to allocate") == std::string::npos) {
            kept += line;
        }
    }
    return kept;
}

void expect_refusals(const std::string& program, std::initializer_list<refusal> cases) {
    for (const auto& c : cases) {
        const program_result r = run_program(env + program_path(program) + " " + c.args);
        EXPECT_EQ(r.status, 1) << program << " " << c.args;
        EXPECT_EQ(r.out, "") << program << " " << c.args;
        EXPECT_EQ(without_sanitizer_warnings(r.err), program + ": " + c.err + "\n") << program << " " << c.args;
    }
}

// rate is the pattern for the reported rate: by default digits or inf, while callers that ask for
// zero flips pass "0".
void expect_runs(const std::string& program, std::initializer_list<const char*> args,
                 const std::string& rate = "([0-9]+|inf)") {
    for (const char* a : args) {
        const program_result r = run_program(env + program_path(program) + " " + a);
        EXPECT_EQ(r.status, 0) << program << " " << a << "\n" << r.err;
        EXPECT_THAT(r.out, testing::MatchesRegex(report_regex(rate))) << program << " " << a;
    }
}

TEST(CharArrayProgram, RefusesNodeCountsThatCannotWork) {
    // "nodes" has no leading digits and reads as 0, and -1 wraps to 4294967295. The byte count for
    // that is n(n + 1) / 2, here 4294967295 * 2147483648.
    expect_refusals("test_graph_char_array",
                    {
                        {"0", "the node count must be at least 2, got 0"},
                        {"1 10", "the node count must be at least 2, got 1"},
                        {"nodes 10", "the node count must be at least 2, got 0"},
                        {"4294967297", "the node count must be at least 2, got 1"},  // low 32 bits
                        {"-1 10", "cannot allocate 9223372034707292160 bytes for a graph on 4294967295 nodes"},
                    });
}

TEST(CharArrayProgram, RunsWithWhatArgumentsGive) {
    // Trailing text and extra words are ignored: 12abc runs as 12 nodes, and 4294967298, which is
    // 2^32 + 2, as 2.
    expect_runs("test_graph_char_array", {"2 0", "100 0 ignored words", "12abc 0", "4294967298 0"}, "0");
    // The low 32 bits of -4294967295 are 1, so the last case makes a single flip.
    expect_runs("test_graph_char_array", {"100 1000", "2 -4294967295"});
}

TEST(Programs, NodeCountsBeyond65535Run) {
    // 70000 does not fit 16 bits, so a node number cut to that width would wrap to a lower node.
    expect_runs("test_graph_char_array", {"70000 1000"});
    expect_runs("test_graph_bitmatrix", {"70000 1000"});
}

TEST(Programs, ReportAGraphTheyCannotAllocate) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    // 400 MB of address space: neither 2.45 GB of cells nor 614 MB of rows fit.
    for (auto [program, bytes] : {std::pair{"test_graph_char_array", graph_char_array::graph_bytes(70000)},
                                  {"test_graph_bitmatrix", graph_bitmatrix::graph_bytes(70000)}}) {
        // ulimit -v counts in units of 1024 bytes, and && starts the program only once the limit
        // holds. The limit stays in the shell of this command and does not touch the test process.
        const program_result r = run_program("ulimit -v 400000 && " + program_path(program) + " 70000 10");
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.out, "") << program;
        EXPECT_EQ(r.err, std::string(program) + ": cannot allocate " + std::to_string(bytes) +
                             " bytes for a graph on 70000 nodes\n");
    }
}

TEST(BitMatrixProgram, RefusesAndRuns) {
    expect_refusals("test_graph_bitmatrix", {{"1", "the node count must be at least 2, got 1"},
                                             {"x 5", "the node count must be at least 2, got 0"}});
    expect_runs("test_graph_bitmatrix", {"2 0", "5000 0 more"}, "0");
    expect_runs("test_graph_bitmatrix", {"2 1001", "100 1000"});
}

// These are variables of the loaded glib, not the header's macros, so the text follows the library
// in use at run time.
const std::string glib_banner = "glib version=" + std::to_string(glib_major_version) + "." +
                                std::to_string(glib_minor_version) + "." + std::to_string(glib_micro_version) + "\n";

TEST(HashProgram, RefusesNodeCountsBeyondItsKeys) {
    // Too large for 16-bit node numbers: refused before anything happens.
    expect_refusals("test_graph_hash", {
                                           {"65536 10", "the node count must be at most 65535, got 65536"},
                                           {"4294967295", "the node count must be at most 65535, got 4294967295"},
                                           {"1", "the node count must be at least 2, got 1"},
                                       });
    // 65535 fits the node type but not the degree classes: the module says so.
    const program_result r = run_program(env + program_path("test_graph_hash") + " 65535 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The banner comes first and the module's message has no program name in front, so this case
    // cannot go through expect_refusals.
    EXPECT_EQ(r.err, glib_banner + "65535 too big in graph_new\n");
}

TEST(HashProgram, RunsUpToTheLargestNodeCount) {
    // 65534 is the largest count that runs, one below the 65535 refused above.
    expect_runs("test_graph_hash", {"65534 1000", "2 0", "1000 2000"});
    const program_result r = run_program(env + program_path("test_graph_hash") + " 100 100");
    // expect_runs looks at standard error only to explain a failure, so a separate run checks that
    // a good one prints the banner and nothing else there.
    EXPECT_EQ(r.err, glib_banner);
}

}  // namespace
