// The chains that mix, as a user runs them: a chain that mixes where
// independent chains of too few swaps do not, the flag on such a study, a
// run split in parts and joined, a stream in sample order, the picture.
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The samples of a stream ("# sample k" before each), each as its lines.
std::vector<std::multiset<std::string>> stream_samples(const std::string& text) {
    std::vector<std::multiset<std::string>> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# sample ", 0) == 0) samples.emplace_back();
        else if (!samples.empty() && !line.empty() && line[0] != '#') samples.back().insert(line);
    }
    return samples;
}

// The share of samples that are the directed 3-cycle 0 -> 1 -> 2 -> 0 itself.
double own_orientation(const std::string& args) {
    const program_result r = run_built("edge_swaps", args + " --output - --quiet");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::multiset<std::string>> samples = stream_samples(r.out);
    EXPECT_EQ(samples.size(), 30000u);
    const std::multiset<std::string> own = {"0 1", "1 2", "2 0"};
    double same = 0;
    for (const auto& s : samples) same += s == own;
    return same / double(samples.size());
}

// The directed 3-cycle's two orientations share their degrees, and only a
// reversal (one trial in 64) leads from one to the other: 10E trials (30)
// leave most samples where they began, the chains that mix take each half
// the time (3 standard errors: 0.87 %).
TEST(AutomaticSwaps, SampleBothOrientationsOfTheDirectedThreeCycleEqually) {
    const scratch s("auto_cycle");
    write_file(s / "cycle.txt", "0 1\n1 2\n2 0\n");
    const std::string run = "--input " + (s / "cycle.txt") + " --directed --samples 30000 --seed 5";
    EXPECT_GT(own_orientation(run + " --swaps 30"), 0.65);
    EXPECT_NEAR(own_orientation(run), 0.5, 3 * std::sqrt(0.25 / 30000));
}

// Degrees realized by Havel-Hakimi: the hubs joined to each other, far from
// a random graph's structure (r 0.31 against the null's -0.06).  Chains of
// 2E trials end with their trace still drifting, and the study of them says
// so first and exits with status 3; 20E, or the chains that mix, do not.
TEST(AutomaticSwaps, AStudyOfTooFewSwapsIsFlaggedAndExitsWithStatusThree) {
    const scratch s("auto_flag");
    std::string degrees;
    std::uint64_t sum = 0;
    for (int v = 0; v < 1000; ++v) {
        const int d = std::max(1, int(60 / std::pow(1 + v, 0.6)));
        degrees += std::to_string(d) + "\n";
        sum += std::uint64_t(d);
    }
    if (sum % 2) degrees += "1\n";
    write_file(s / "degrees.txt", degrees);
    const std::string graph = "--degrees " + (s / "degrees.txt");
    const program_result size = run_built("edge_swaps", graph + " --swaps 0 --json");
    ASSERT_EQ(size.status, 0) << size.err;
    const std::size_t at = size.out.find("\"edges\": ");
    const std::uint64_t e = std::stoull(size.out.substr(at + 9));
    const std::string study = graph + " --samples 300 --seed 1 --statistics assortativity --quiet";
    const program_result few = run_built("edge_swaps", study + " --swaps " + std::to_string(2 * e));
    EXPECT_EQ(few.status, 3) << few.err;
    EXPECT_THAT(few.out, testing::StartsWith("warning: of the chains' last windows of "));
    EXPECT_THAT(few.out, testing::HasSubstr(" may be too few for this graph; --swaps auto finds the burn-in\n"));
    const program_result enough = run_built("edge_swaps", study + " --swaps " + std::to_string(20 * e));
    EXPECT_EQ(enough.status, 0) << enough.out;
    EXPECT_THAT(enough.out, testing::Not(testing::HasSubstr("warning")));
    const program_result mixed = run_built("edge_swaps", study + " --json");
    EXPECT_EQ(mixed.status, 0) << mixed.out;
    EXPECT_THAT(mixed.out, testing::StartsWith("{\"program\": \"edge_swaps\", \"warnings\": [], "));
    EXPECT_THAT(mixed.out, testing::HasSubstr("\"mixing\": {\"automatic\": true, \"chains\": 48, \"first_chain\": 0, "
                                              "\"end_chain\": 48, \"trace\": \"r\""));
    EXPECT_THAT(mixed.out, testing::HasSubstr("\"settled\": 48, \"flat\": 0, \"unsettled\": [], "));
}

// The statistics' lines of a text report: from the line that starts them,
// less that line's CPU time.
std::string summary_lines(const std::string& report) {
    const std::size_t from = report.find("\nstatistics: ");
    if (from == std::string::npos) return "";
    std::string text = report.substr(from + 1);
    const std::size_t cpu = text.find("; cpu time");
    if (cpu != std::string::npos) text.erase(cpu, text.find('\n') - cpu);
    return text;
}

std::string json_statistics(const std::string& report) {
    const std::size_t at = report.find("\"statistics\": {");
    return at == std::string::npos ? "" : report.substr(at);
}

// A run in parts (chains that mix, and independent ones) writes exactly the
// whole run's files and rows, whatever the threads, to files or to a
// stream; their rows joined give the whole run's summary, figure for
// figure; rows that cannot be the whole run's are refused.
TEST(AutomaticSwaps, ARunInPartsMakesTheWholeRunsSamplesAndJoinsToItsSummary) {
    const scratch s("auto_parts");
    for (const std::string swaps : {"", " --swaps 6000"}) {
        SCOPED_TRACE(swaps);
        const std::string run = "--nodes 200 --edges 600 --seed 12 --samples 60 --statistics triangles,assortativity" + swaps;
        const program_result whole =
            run_built("edge_swaps", run + " --threads 2 --output " + (s / "w_{:02}.txt") + " --statistics-out " + (s / "whole.csv"));
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string whole_json = run_built("edge_swaps", run + " --json").out;
        const std::string whole_stream = run_built("edge_swaps", run + " --threads 4 --output -").out;
        std::string rows, parts;
        for (int i = 1; i <= 3; ++i) {
            const std::string part = " --part " + std::to_string(i) + "/3 --threads " + std::to_string(i);
            const std::string csv = s / ("part" + std::to_string(i) + ".csv");
            const program_result r = run_built("edge_swaps", run + part + " --output " + (s / "p_{:02}.txt") + " --statistics-out " + csv);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string text = read_file(csv);
            rows += i == 1 ? text : text.substr(text.find('\n') + 1);
            parts += " " + csv;
            // A part to a stream: its own samples, in order, as the whole stream has them.
            const std::string own = run_built("edge_swaps", run + part + " --output -").out;
            EXPECT_NE(whole_stream.find(own), std::string::npos) << i;
        }
        EXPECT_EQ(rows, read_file(s / "whole.csv"));
        for (int k = 0; k < 60; ++k) {
            const std::string name = (k < 10 ? "_0" : "_") + std::to_string(k) + ".txt";
            EXPECT_EQ(read_file(s / ("p" + name)), read_file(s / ("w" + name))) << k;
        }
        const program_result joined = run_built("edge_swaps", run + " --join" + parts);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_THAT(joined.out, testing::StartsWith("joined: the rows of 60 samples from 3 files, "));
        EXPECT_EQ(summary_lines(joined.out), summary_lines(whole.out));
        EXPECT_EQ(json_statistics(run_built("edge_swaps", run + " --json --join" + parts).out), json_statistics(whole_json));
    }
    auto file = [&](const std::string& name, const std::string& text) {
        write_file(s / name, text);
        return s / name;
    };
    const struct {
        std::string args, err;
    } refused[] = {
        {"--samples 4 --statistics triangles --join " + file("rows_a.csv", "sample,triangles\n0,1\n1,2\n"),
         "--join: the parts' rows hold 2 of the 4 samples: samples 2-3 are in none of them"},
        {"--samples 4 --statistics triangles --join " + file("rows_b.csv", "sample,squares\n0,1\n"),
         "--join: " + (s / "rows_b.csv") + ": line 1 is not the rows' header of these statistics (sample,triangles)"},
        {"--samples 4 --statistics triangles --join " + (s / "rows_a.csv") + " " + (s / "rows_a.csv"),
         "--join: " + (s / "rows_a.csv") + ": line 2: sample 0 again (first in " + (s / "rows_a.csv") + ")"},
        {"--samples 4 --statistics triangles,assortativity --join " +
             file("rows_c.csv", "sample,triangles,assortativity\n0,3,0.5\n1,x,0.1\n"),
         "--join: " + (s / "rows_c.csv") + ": line 3: \"x\" is not a value of triangles"},
        {"--samples 4 --statistics triangles --join " + file("rows_d.csv", "sample,triangles\n9,1\n"),
         "--join: " + (s / "rows_d.csv") + ": line 2: sample 9, and the run has 4"},
    };
    for (const auto& c : refused) {
        const program_result r = run_built("edge_swaps", "--nodes 10 --edges 20 --seed 1 " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "edge_swaps: " + c.err + "\n");
    }
}

// The numbers of a gnuplot script: its data blocks by name, each a list of
// rows; its variables (name = number).
struct script {
    std::map<std::string, std::vector<std::vector<double>>> blocks;
    std::map<std::string, double> variables;
    int width = 0, height = 0;
};

script read_script(const std::string& text) {
    script s;
    std::istringstream lines(text);
    std::string block;
    for (std::string line; std::getline(lines, line);) {
        if (!block.empty()) {
            if (line == "EOD") {
                block.clear();
                continue;
            }
            std::istringstream fields(line);
            std::vector<double> row;
            for (double x; fields >> x;) row.push_back(x);
            s.blocks[block].push_back(row);
        } else if (line[0] == '$') {
            block = line.substr(1, line.find(' ') - 1);
        } else if (std::sscanf(line.c_str(), "set terminal pngcairo size %d,%d", &s.width, &s.height) == 2) {
        } else if (const std::size_t eq = line.find(" = "); eq != std::string::npos && line.find(' ') == eq) {
            s.variables[line.substr(0, eq)] = std::stod(line.substr(eq + 3));
        }
    }
    return s;
}

// A figure of the JSON report, after `after` (the first one there).
double json_figure(const std::string& json, const std::string& after, const std::string& key) {
    const std::size_t from = json.find(after);
    const std::size_t at = json.find("\"" + key + "\": ", from);
    return std::stod(json.substr(at + key.size() + 4));
}

// The picture is a PNG of the size its script sets, made by gnuplot from
// the script beside it, whose data are the run's: each histogram counts the
// rows of --statistics-out in its bins, the observed value, z and p are the
// report's, and each chain's mark is where its burn-in ended.
TEST(AutomaticSwaps, ThePictureIsAPngGnuplotMadeFromTheRunsOwnFigures) {
    const scratch s("auto_plot");
    const program_result r = run_built("edge_swaps", "--nodes 300 --edges 1500 --seed 3 --samples 200 --quiet --json --per-sample "
                                                     "--statistics triangles,assortativity --statistics-out " + (s / "rows.csv") +
                                                     " --plot " + (s / "study.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.names(), (std::vector<std::string>{"rows.csv", "study.gp", "study.png"}));
    const std::string png = read_file(s / "study.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto big_endian = [&](std::size_t at) {
        return int(std::uint8_t(png[at])) << 24 | int(std::uint8_t(png[at + 1])) << 16 | int(std::uint8_t(png[at + 2])) << 8 |
               int(std::uint8_t(png[at + 3]));
    };
    const script gp = read_script(read_file(s / "study.gp"));
    EXPECT_EQ(big_endian(16), gp.width);
    EXPECT_EQ(big_endian(20), gp.height);
    // Each histogram against the rows.
    std::vector<std::vector<double>> rows;
    std::istringstream lines(read_file(s / "rows.csv"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double k, triangles, assortativity;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &k, &triangles, &assortativity), 3);
        rows.push_back({triangles, assortativity});
    }
    ASSERT_EQ(rows.size(), 200u);
    const char* names[] = {"triangles", "assortativity"};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(names[j]);
        const std::vector<std::vector<double>>& bins = gp.blocks.at("bins_" + std::to_string(j));
        double total = 0;
        for (std::size_t b = 0; b < bins.size(); ++b) {
            const double low = bins[b][0] - bins[b][2] / 2, high = bins[b][0] + bins[b][2] / 2;
            double in = 0;
            for (const auto& row : rows) {
                const double x = row[std::size_t(j)];
                in += x >= low && (x < high || b + 1 == bins.size());
            }
            EXPECT_EQ(bins[b][1], in) << b;
            total += bins[b][1];
        }
        EXPECT_EQ(total, 200);
        const std::string at = "\"" + std::string(names[j]) + "\": {";
        EXPECT_EQ(gp.variables.at("observed_" + std::to_string(j)), json_figure(r.out, at, "observed"));
        EXPECT_EQ(gp.variables.at("z_" + std::to_string(j)), json_figure(r.out, at, "z"));
        EXPECT_EQ(gp.variables.at("p_" + std::to_string(j)), json_figure(r.out, at, "p"));
    }
    for (int c = 0; c < 4; ++c) {
        const double burn_in = json_figure(r.out, "{\"chain\": " + std::to_string(c) + ",", "burn_in");
        EXPECT_EQ(gp.variables.at("settled_" + std::to_string(c)), burn_in / 1500) << c;
        const auto& trace = gp.blocks.at("trace_" + std::to_string(c));
        EXPECT_NEAR(trace.back()[0], burn_in / 1500, 1e-9) << c;
        EXPECT_NEAR(trace.front()[0], 15.0 / 1500, 1e-12) << c;  // a point every E/100 trials
    }
}

}  // namespace
