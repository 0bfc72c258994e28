// The stopwatch, the draw, the flip driver and the module list, as the
// programs use them.
#include "driver.hpp"
#include "graph_char_array_row.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <gmock/gmock.h>
#include <sys/times.h>
#include <unistd.h>

namespace {

// A stream that can be read back after writing.
class captured_stream {
public:
    // tmpfile opens in update mode, so one handle serves both the code that writes and text(),
    // which reads; the file disappears when it is closed.
    captured_stream() : f_(std::tmpfile()) {}
    ~captured_stream() { std::fclose(f_); }
    std::FILE* get() const { return f_; }
    std::string text() const {
        std::fflush(f_);
        // The position after the last write is the length of the text. Reading everything back
        // leaves the position there again, so a second call returns the same string.
        std::string s(static_cast<std::size_t>(std::ftell(f_)), '\0');
        // An update stream must be repositioned between writing and reading.
        std::rewind(f_);
        s.resize(std::fread(s.data(), 1, s.size(), f_));
        return s;
    }

private:
    std::FILE* f_;
};

// Spins in user mode until the process's user time has grown by some ticks.
void burn_user_ticks(clock_t ticks) {
    tms now;
    times(&now);
    const clock_t until = now.tms_utime + ticks;
    // volatile keeps the compiler from dropping a loop whose result nobody uses.
    volatile unsigned sink = 0;
    // The comma refreshes now before each comparison. The long inner loop keeps most of the time
    // in user mode rather than in the times() call, which counts as system time.
    while (times(&now), now.tms_utime < until) {
        for (int i = 0; i < 100000; ++i) sink = sink + 1;
    }
}

TEST(Stopwatch, StartLineShowsWhatItReturns) {
    captured_stream out;
    burn_user_ticks(3);  // so that the process has used some user time already
    const double t0 = bench::timing_init(out.get());
    char expected[64];
    std::snprintf(expected, sizeof expected, "start: t0=%.2f seconds\n", t0);
    EXPECT_EQ(out.text(), expected);
    EXPECT_GT(t0, 0.0);
}

TEST(Stopwatch, SpanShorterThanATickIsZero) {
    // A tick boundary can fall between two readings however close; of a few
    // back-to-back tries, one is inside a single tick.
    for (int attempt = 0; attempt < 5; ++attempt) {
        captured_stream out;
        bench::timing_init(out.get());
        // A nonzero span means a tick fell between the readings; the next attempt starts with a
        // fresh, empty stream.
        if (bench::timing_end(out.get()) != 0.0) continue;
        // MatchesRegex must match the whole text, so an extra line would fail as well.
        EXPECT_THAT(out.text(), testing::MatchesRegex(start_line + end_line + "0[.]000000 seconds user time elapsed\n"));
        return;
    }
    FAIL() << "no back-to-back reading came out as 0";
}

TEST(Stopwatch, ElapsedIsWholeTicksFromTheSameStart) {
    const double tps = static_cast<double>(sysconf(_SC_CLK_TCK));
    captured_stream out;
    const double t0 = bench::timing_init(out.get());
    burn_user_ticks(2);
    const double first = bench::timing_end(out.get());
    burn_user_ticks(2);
    const double second = bench::timing_end(out.get());
    EXPECT_GT(first, 0.0);
    EXPECT_GT(second, first);  // both from the one t0
    // Multiplying by the tick rate must give a whole number: at 100 ticks per second, 2 ticks are
    // 0.02 s and 0.02 * 100 = 2. The tolerance absorbs floating-point rounding only.
    for (double e : {first, second}) EXPECT_NEAR(e * tps, std::round(e * tps), 1e-6);

    const std::string text = out.text();
    double t1_printed = 0, elapsed_printed = 0, t1_again = 0, elapsed_again = 0;
    // %*f reads t0 without storing or counting it, which leaves four conversions. The pattern also
    // shows that a second timing_end prints no new start line.
    ASSERT_EQ(std::sscanf(text.c_str(),
                          "start: t0=%*f seconds\nend: t1=%lf seconds\n%lf seconds user time elapsed\n"
                          "end: t1=%lf seconds\n%lf seconds user time elapsed\n",
                          &t1_printed, &elapsed_printed, &t1_again, &elapsed_again),
              4)
        << text;
    // Six printed decimals hold a whole number of ticks exactly at 100 per second, as in 0.020000,
    // so the parsed value equals the returned one.
    EXPECT_DOUBLE_EQ(elapsed_printed, first);
    EXPECT_DOUBLE_EQ(elapsed_again, second);
    // Rounding to two decimals moves t1 by at most 0.005; the extra 1e-9 covers the floating-point
    // sum.
    EXPECT_NEAR(t1_printed, t0 + first, 0.005 + 1e-9);  // printed with two decimals
}

TEST(UniformDraw, TakesOneGeneratorValueModuloTheBound) {
    // With glibc, RAND_MAX is 2^31 - 1, so the two largest bounds leave the generator's value
    // unchanged, while a bound of 1 always gives 0.
    for (std::uint32_t n : {1u, 2u, 7u, 5000u, 65534u, 1u << 31, 4294967295u}) {
        std::srand(11);
        std::vector<std::uint32_t> expected;
        for (int i = 0; i < 200; ++i) expected.push_back(static_cast<std::uint32_t>(std::rand()) % n);
        // Restarting from the same seed also checks the number of values taken: a draw that used
        // two would shift all later ones against expected.
        std::srand(11);
        for (int i = 0; i < 200; ++i) {
            const std::uint32_t drawn = bench::uni_int(n);
            ASSERT_LT(drawn, n);
            ASSERT_EQ(drawn, expected[i]) << "bound " << n << ", draw " << i;
        }
    }
}

TEST(UniformDraw, BoundOfOneStillConsumesAValue) {
    std::srand(5);
    std::rand();
    const int second = std::rand();
    std::srand(5);
    EXPECT_EQ(bench::uni_int(1), 0u);
    // Had uni_int(1) returned 0 without calling rand(), this call would give the first value of
    // the sequence instead of the second.
    EXPECT_EQ(std::rand(), second);
}

TEST(Arguments, FirstIsNodesSecondIsFlipsRestIgnored) {
    char prog[] = "prog", n[] = "300", m[] = "-1", extra[] = "7";
    char* none[] = {prog};
    char* one[] = {prog, n};
    char* three[] = {prog, n, m, extra};
    const auto a = bench::parse_args(1, none, 5000);
    EXPECT_EQ(a.nodes, 5000u);
    EXPECT_EQ(a.flips, 1000000u);
    const auto b = bench::parse_args(2, one, 5000);
    EXPECT_EQ(b.nodes, 300u);
    EXPECT_EQ(b.flips, 1000000u);
    const auto c = bench::parse_args(4, three, 5000);
    EXPECT_EQ(c.nodes, 300u);
    // "-1" wraps modulo 2^32 to 4294967295, and the fourth entry, "7", changes nothing.
    EXPECT_EQ(c.flips, 4294967295u);
}

TEST(Driver, DrawsDistinctPairsInDrawOrder) {
    std::srand(3);
    std::vector<std::uint32_t> values;
    // A bound of 3 rejects about a third of the draws of b, so the redraw path is well used. A
    // pair takes 1 + 1.5 = 2.5 values on average, about 250 of the 400 for 100 pairs.
    for (int i = 0; i < 400; ++i) values.push_back(static_cast<std::uint32_t>(std::rand()) % 3);
    std::srand(3);
    std::size_t next = 0;
    for (int i = 0; i < 100; ++i) {
        const auto [a, b] = bench::draw_pair<std::uint32_t>(3);
        // next follows the generator: it must step over exactly the values that draw_pair
        // consumed, or the following pairs no longer line up.
        ASSERT_EQ(a, values[next++]);
        while (values[next] == a) ++next;  // rejected draws of b
        ASSERT_EQ(b, values[next++]);
    }
}

namespace ca = graph_char_array;

// On two nodes every pair is 0 and 1 in some order, so the seeding leaves that single edge set and
// each flip toggles it: M = 7 ends without it, M = 10000 with it.
TEST(Driver, TwoNodesEndWithTheEdgeIffFlipsAreEven) {
    for (std::uint32_t m : {0u, 1u, 2u, 7u, 10000u, 10001u}) {
        ca::graph_t g = ca::graph_new(2);
        captured_stream out;
        bench::run_flip_benchmark<ca::row>(g, 2, m, out.get());
        EXPECT_EQ(ca::graph_get_edge(g, 0, 1), m % 2 == 0 ? 1 : 0) << "M = " << m;
        EXPECT_EQ(ca::graph_count_edges(g, 2), m % 2 == 0 ? 1 : 0);
        ca::graph_free(g);
    }
}

TEST(Driver, ReportHasFourLinesAndNeverNan) {
    captured_stream none;
    ca::graph_t g = ca::graph_new(50);
    // M = 0 takes the branch that sets the rate to 0, since 0 / 0 would print nan.
    bench::run_flip_benchmark<ca::row>(g, 50, 0, none.get());
    EXPECT_THAT(none.text(), testing::MatchesRegex(report_regex("0")));

    // One flip takes far less than a tick: the rate of a zero span is inf.
    for (int attempt = 0; attempt < 5; ++attempt) {
        captured_stream one;
        // A nonzero span gives a finite rate, which says nothing about the inf case, so another
        // run is tried on the same graph.
        if (bench::run_flip_benchmark<ca::row>(g, 50, 1, one.get()) != 0.0) {
            continue;
        }
        EXPECT_NE(one.text().find("\ninf flips per second\n"), std::string::npos) << one.text();
        break;
    }
    ca::graph_free(g);
}

// The module list's README sections: rewritten from the rows where stale,
// checked, and refused where their markers are missing.
TEST(ModuleList, RewritesAndChecksTheReadmeSections) {
    const std::string path = temp_path("README.md");
    // The words "by us" show that only the start of a marker line is fixed. The memory section is
    // empty and the other two hold old text, so all three are stale.
    const std::string stale = "intro\n<!-- programs: generated from the module list by us -->\nold table\n"
                              "<!-- end of programs -->\nmiddle\n<!-- memory: generated from the module list -->\n"
                              "<!-- end of memory -->\n<!-- reports: generated from the module list -->\nold\n"
                              "<!-- end of reports -->\nend\n";
    write_file(path, stale);
    program_result r = run_built("graph_modules", "--check " + path);
    EXPECT_EQ(r.status, 1);
    // Only the first differing section is named, in the order programs, memory, reports.
    EXPECT_EQ(r.err, "graph_modules: the programs section of " + path +
                         " differs from the rows: run graph_modules --readme " + path + "\n");

    r = run_built("graph_modules", "--readme " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(path);
    EXPECT_EQ(text.substr(0, 6), "intro\n");
    EXPECT_NE(text.find("-->\n| program | representation |"), std::string::npos) << text;
    EXPECT_NE(text.find("| `test_graph_char_array` | one byte per node pair"), std::string::npos) << text;
    // N(N+1)/2 is 12502500 at N = 5000 and 1250025000 at N = 50000, which three digits show as
    // 12.5 MB and 1.25 GB.
    EXPECT_NE(text.find("-->\n- byte array: 12.5 MB at N = 5000 and 1.25 GB at N = 50000; N(N+1)/2 bytes.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<!-- end of programs -->\nmiddle\n"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
    // Checking right after rewriting must succeed: the generated text has to compare equal to
    // itself once read back.
    EXPECT_EQ(run_built("graph_modules", "--check " + path).status, 0);

    // A begin marker without its end marker counts as a missing section, because there is no
    // telling where the replaced text would stop.
    write_file(path, "intro\n<!-- programs: generated from the module list -->\n");
    for (const char* option : {"--check ", "--readme "}) {
        r = run_built("graph_modules", option + path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "graph_modules: " + path + " has no programs section\n");
    }
    // The refusal comes before the output is opened, so --readme leaves the file as it was.
    EXPECT_EQ(read_file(path), "intro\n<!-- programs: generated from the module list -->\n");
}

}  // namespace
