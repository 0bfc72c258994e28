// This machine's speeds, as the program keeps them: the file's text read
// back as written and refused where it is not whole, and the program run as
// a user runs it with a cache folder of the test's own (never the user's):
// the speeds measured once, said and kept, read by the next run and used by
// its plan, measured again for another machine or a damaged file, and never
// measured, read or written when the run is told not to or has nothing to
// choose.
#include "calibration.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace edge_swaps;

const char* const measured = "calibration: this machine's swap speeds measured in ";

// A cache folder for one test, removed with what it holds.
struct cache_folder {
    std::string dir;
    explicit cache_folder(const std::string& name) : dir(temp_path(name)) { run_program("rm -rf " + dir); }
    ~cache_folder() { run_program("rm -rf " + dir); }
    std::string file() const { return dir + "/edge_swaps/calibration"; }
};

// The program on a tiny graph, its cache in `cache`, calibration allowed.
program_result run_cached(const std::string& cache, const std::string& args) {
    return run_program("{ env -u EDGE_SWAPS_NO_CALIBRATE ASAN_OPTIONS=detect_leaks=0 XDG_CACHE_HOME=" + cache + " " +
                       program_path("edge_swaps") + " --nodes 200 --edges 1000 --swaps 1000 --seed 1 --json " + args +
                       "; }");
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

calibration example() {
    calibration c;
    c.machine = "a CPU; L1 48K L2 1024K; 100 MiB; edge_swaps 1";
    c.machine_part = {1 << 20, 32 << 20, 4, 3.5e9, 1.25e9};
    c.rows.push_back({"graph_linear_hash", {{{600000, 3.9e7, 3.4e7}, {19000000, 3.6e7, 3.1e7}}, 4, 2.5e-8}});
    c.rows.push_back({"graph_hash", {{{784032, 4.5e6, 4.1e6}}, 4, 1.6e-7}});
    return c;
}

// The text reads back as written; a file of another machine, of another
// layout, or cut short is not read.
TEST(Calibration, FileReadsBackAsWrittenAndOnlyWhole) {
    const std::string path = temp_path("calibration_file");
    const calibration c = example();
    const std::string text = calibration_text(c);
    write_text(path, text);
    calibration back;
    ASSERT_TRUE(read_calibration(path, c.machine, back));
    EXPECT_EQ(calibration_text(back), text);
    ASSERT_NE(speed_of(back, "graph_linear_hash"), nullptr);
    EXPECT_EQ(speed_of(back, "graph_linear_hash")->points[1].bytes, 19000000u);
    EXPECT_EQ(speed_of(back, "graph_linear_hash")->crowd, 4u);
    EXPECT_EQ(speed_of(back, "graph_bitmatrix"), nullptr);

    const struct {
        const char* from;
        const char* to;
    } damaged[] = {
        {"edge_swaps calibration 1", "edge_swaps calibration 2"},
        {"cores 4", "cores 0"},
        {" 19000000 ", " 1000 "},           // the bytes not increasing
        {" 3.6e+07 3.1e+07", " 3.6e+07"},  // a point cut short
        {"row graph_hash", "rows graph_hash"},
        {"1.6e-07", "-1"},
    };
    for (const auto& d : damaged) {
        std::string bad = text;
        ASSERT_NE(bad.find(d.from), std::string::npos) << d.from;
        bad.replace(bad.find(d.from), std::strlen(d.from), d.to);
        write_text(path, bad);
        EXPECT_FALSE(read_calibration(path, c.machine, back)) << d.to;
    }
    write_text(path, text);
    EXPECT_FALSE(read_calibration(path, "another CPU", back));
    EXPECT_FALSE(read_calibration(path + ".missing", c.machine, back));
    std::remove(path.c_str());
}

// The first run that chooses measures the speeds, says so and keeps them;
// the next reads them and says nothing; its plan takes its default from
// them (a file that makes the hash set the fastest by far makes it the
// default).
TEST(Calibration, MeasuredOnceKeptAndUsed) {
    const cache_folder cache("calibration_cache");
    const program_result first = run_cached(cache.dir, "");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.err, testing::HasSubstr(measured));
    EXPECT_THAT(first.err, testing::HasSubstr("kept in " + cache.file()));
    const std::string kept = read_file(cache.file());
    EXPECT_THAT(kept, testing::StartsWith("edge_swaps calibration 1\nmachine "));
    for (const char* row : {"graph_char_array", "graph_hash", "graph_bitmatrix", "graph_flat_hash", "graph_linear_hash"}) {
        EXPECT_THAT(kept, testing::HasSubstr(std::string("\nrow ") + row + " ")) << row;
    }
    struct stat st;
    ASSERT_EQ(stat(cache.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const program_result second = run_cached(cache.dir, "");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_THAT(second.err, testing::Not(testing::HasSubstr("calibration")));
    EXPECT_EQ(read_file(cache.file()), kept);

    // Every row but the hash set made ten thousand times slower than it.
    const std::string head = kept.substr(0, kept.find("\nrow ") + 1);
    write_text(cache.file(), head + "row graph_hash 0 10000000 1e9 1e9\nrow graph_char_array 0 10000000 1e5 1e5\n"
                                    "row graph_bitmatrix 0 10000000 1e5 1e5\nrow graph_flat_hash 0 10000000 1e5 1e5\n"
                                    "row graph_linear_hash 0 10000000 1e5 1e5\n");
    const program_result chosen = run_cached(cache.dir, "");
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_THAT(chosen.out, testing::HasSubstr("\"module\": \"graph_hash\""));
    EXPECT_THAT(chosen.err, testing::Not(testing::HasSubstr(measured)));
    // Without the calibration, the committed run's rates choose another.
    const program_result committed = run_cached(cache.dir, "--no-calibrate");
    EXPECT_THAT(committed.out, testing::Not(testing::HasSubstr("\"module\": \"graph_hash\"")));
}

// A file of another machine or build, or one that does not read, is measured
// again and replaced.
TEST(Calibration, AnotherMachinesOrADamagedFileIsMeasuredAgain) {
    const cache_folder cache("calibration_again");
    const program_result first = run_cached(cache.dir, "");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string kept = read_file(cache.file());
    const std::string machine = kept.substr(0, kept.find('\n', kept.find("\nmachine ") + 1) + 1);
    const std::string others[] = {
        "edge_swaps calibration 1\nmachine another CPU; L1 32K; 100 MiB; edge_swaps 0.0.1 1 1\n" +
            kept.substr(machine.size()),
        kept.substr(0, kept.rfind(' ')) + "\n",  // the last point cut short
        "",
    };
    for (const std::string& other : others) {
        write_text(cache.file(), other);
        const program_result again = run_cached(cache.dir, "");
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_THAT(again.err, testing::HasSubstr(measured)) << other;
        EXPECT_THAT(read_file(cache.file()), testing::StartsWith(machine)) << other;
    }
}

// Told not to (the option or the environment), or with nothing to choose
// (--graph and --threads given), the run measures, reads and writes
// nothing; a cache that cannot be written is said, and the run goes on.
TEST(Calibration, NothingMeasuredOrWrittenWhenNotWanted) {
    const cache_folder cache("calibration_none");
    const struct {
        const char* env;
        const char* args;
    } cases[] = {
        {"", "--no-calibrate"},
        {"EDGE_SWAPS_NO_CALIBRATE=1", ""},
        {"", "--graph graph_linear_hash --threads 1"},
        {"", "--graph graph_hash --threads 2 --samples 2"},
    };
    for (const auto& c : cases) {
        const program_result r = run_program("{ env -u EDGE_SWAPS_NO_CALIBRATE " + std::string(c.env) +
                                             " ASAN_OPTIONS=detect_leaks=0 XDG_CACHE_HOME=" + cache.dir + " " +
                                             program_path("edge_swaps") +
                                             " --nodes 200 --edges 1000 --swaps 1000 --seed 1 --json " + c.args + "; }");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("calibration"))) << c.env << c.args;
        struct stat st;
        EXPECT_NE(stat(cache.dir.c_str(), &st), 0) << c.env << c.args;
    }
    // A regular file where the cache folder would be.
    write_text(cache.dir, "not a folder\n");
    const program_result unkept = run_cached(cache.dir, "");
    ASSERT_EQ(unkept.status, 0) << unkept.err;
    EXPECT_THAT(unkept.err, testing::HasSubstr("not kept: cannot make " + cache.dir + "/edge_swaps: "));
    EXPECT_EQ(read_file(cache.dir), "not a folder\n");
}

// --calibrate measures at once, keeps the speeds and prints them, with no run.
TEST(Calibration, CalibrateOptionMeasuresKeepsAndPrints) {
    const cache_folder cache("calibration_option");
    const program_result r = run_program("{ env -u EDGE_SWAPS_NO_CALIBRATE ASAN_OPTIONS=detect_leaks=0 XDG_CACHE_HOME=" +
                                         cache.dir + " " + program_path("edge_swaps") + " --calibrate; }");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "calibration kept in " + cache.file() + ":\n" + read_file(cache.file()));
    EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("trials_per_s")));
}

}  // namespace
