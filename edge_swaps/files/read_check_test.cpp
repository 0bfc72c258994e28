// The readers' judge (read_check.hpp): shown to catch each kind of wrong
// graph it looks for, clean on the fuzz target's seed corpus, and run over
// seeded mutations of that corpus, the fuzz target's run for a compiler
// without libFuzzer: the same cases and the same judge, a fixed number of
// them from a fixed seed, so that a failure comes back on every run.
// EDGE_SWAPS_FUZZ_RUNS and EDGE_SWAPS_FUZZ_SEED set another count and seed
// (a long run: EDGE_SWAPS_FUZZ_RUNS=1000000).
#include "read_check.hpp"
#include "process.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <unordered_set>

namespace {

using namespace edge_swaps;

// The loop's cases, a few seconds; under AddressSanitizer, ten times slower,
// the first of the same cases.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t mutated_cases = 3000;
#else
constexpr std::uint64_t mutated_cases = 12000;
#endif

// The fuzz target's folder (its corpus and dictionary), beside this file.
const std::string fuzz_dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/fuzz";

// The corpus's cases, by name, so that every run mutates them alike.
std::vector<std::string> read_corpus() {
    std::vector<std::string> names;
    if (DIR* d = opendir((fuzz_dir + "/corpus").c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> cases;
    for (const std::string& name : names) cases.push_back(read_file(fuzz_dir + "/corpus/" + name));
    return cases;
}

// libFuzzer's dictionary: a "token" a line (\\, \" and \xNN escaped), #
// comments.
std::vector<std::string> read_dictionary() {
    std::vector<std::string> tokens;
    const std::string text = read_file(fuzz_dir + "/read_fuzzer.dict");
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
        std::string t;
        for (std::size_t k = 1; k + 1 < line.size(); ++k) {
            if (line[k] != '\\') {
                t += line[k];
            } else if (line[k + 1] == 'x') {
                t += char(std::stoi(line.substr(k + 2, 2), nullptr, 16));
                k += 3;
            } else {
                t += line[++k];
            }
        }
        tokens.push_back(t);
    }
    return tokens;
}

// A folder of its own for the cases' files, removed at the end.
struct case_folder {
    std::string path = temp_path("read_check_XXXXXX");
    case_folder() { EXPECT_NE(mkdtemp(path.data()), nullptr); }
    ~case_folder() { rmdir(path.c_str()); }
};

std::string escaped_case(const std::string& c) {
    std::string out;
    for (const char ch : c) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '\n') out += "\\n";
        else if (ch == '"' || ch == '\\') out += std::string("\\") + ch;
        else if (u < 0x20 || u >= 0x7f) out += common::format("\\x%02x", u);
        else out += ch;
    }
    return "\"" + out + "\"";
}

// Every seed reads or is refused as the judge wants; the corpus holds both.
TEST(ReadCheck, EveryCorpusCaseIsSound) {
    const std::vector<std::string> corpus = read_corpus();
    ASSERT_GE(corpus.size(), 40u);
    case_folder dir;
    fuzz_tally tally;
    for (const std::string& c : corpus) EXPECT_EQ(check_case(c, dir.path, &tally), "") << escaped_case(c);
    EXPECT_GE(tally.read, 40u);
    EXPECT_GE(tally.refused, 5u);
    EXPECT_GE(tally.write_refused, 1u);
}

// The judge catches each fault it looks for: a graph broken one way at a
// time, then a graph read back that differs from the one written.
TEST(ReadCheck, CatchesAWrongGraph) {
    const std::string path = temp_path("judged.txt");
    write_file(path, "from to w\nalice bob 1\nbob carol 2\ncarol alice 3\ndave alice 4\n");
    read_options o;
    o.kind = chain_kind::undirected;
    o.keep_columns = true;
    graph_input good;
    ASSERT_EQ(read_graph(path.c_str(), o, good), "");
    std::remove(path.c_str());
    ASSERT_EQ(graph_fault(good, o), "");
    const auto relabel = [](graph_input& g, std::uint32_t v, const std::string& label) {
        text_list labels;
        for (std::uint32_t k = 0; k < g.n; ++k) labels.push_back(k == v ? label : std::string(g.labels[k]));
        g.labels = labels;
    };
    const struct {
        const char* fault;
        std::function<void(graph_input&)> change;
    } broken[] = {
        {"repeats a pair", [](graph_input& g) { g.edges.push_back({g.edges[0].b, g.edges[0].a}); }},
        {"is a loop", [](graph_input& g) { g.edges[1].b = g.edges[1].a; }},
        {"beyond", [](graph_input& g) { g.edges[2].b = g.n; }},
        {"two nodes labelled", [&](graph_input& g) { relabel(g, 1, std::string(g.labels[0])); }},
        {"numeric_labels", [](graph_input& g) { g.numeric_labels = true; }},
        {"isolated nodes", [](graph_input& g) { g.isolated_nodes = 1; }},
        {"values for", [](graph_input& g) { g.edges.push_back({1, 3}); }},
        {"not on one line", [](graph_input& g) { g.notes.push_back("one\ntwo"); }},
        {"the options ask for", [](graph_input& g) { g.kind = chain_kind::directed; }},
    };
    for (const auto& b : broken) {
        graph_input g = good;
        b.change(g);
        EXPECT_THAT(graph_fault(g, o), testing::HasSubstr(b.fault));
    }
    // Integers out of order, and side one's edge turned round.
    graph_input numbers;
    write_file(path, "1 2\n2 3\n");
    ASSERT_EQ(read_graph(path.c_str(), read_options{}, numbers), "");
    std::remove(path.c_str());
    relabel(numbers, 0, "5");
    EXPECT_THAT(graph_fault(numbers, read_options{}), testing::HasSubstr("out of increasing order"));
    graph_input two = good;
    two.kind = chain_kind::two_mode;
    two.n1 = 2;
    EXPECT_THAT(graph_fault(two, read_options{}), testing::HasSubstr("not side one's node"));

    output_layout layout;
    std::vector<std::string> notes;
    ASSERT_EQ(output_plan(output_format::graphml, good, good.kind, layout, &notes), "");
    ASSERT_EQ(graph_difference(good, layout, good), "");
    const struct {
        const char* difference;
        std::function<void(graph_input&)> change;
    } differs[] = {
        {"the node \"alice\" is not read back", [&](graph_input& g) { relabel(g, 0, "alicia"); }},
        {"is not read back", [](graph_input& g) { g.edges.pop_back(), g.edge_columns[0].values.ends.pop_back(); }},
        {"read back as directed", [](graph_input& g) { g.kind = chain_kind::directed; }},
        {"read back with 5 nodes", [](graph_input& g) { g.n = 5; }},
        {"\"3\" is not read back", [](graph_input& g) {
             text_list values;
             for (std::size_t k = 0; k < g.edges.size(); ++k) values.push_back(k == 2 ? "33" : std::string(g.edge_columns[0].values[k]));
             g.edge_columns[0].values = values;
         }},
        {"\"w\" read back was not written", [](graph_input& g) { g.edge_columns.push_back(g.edge_columns[0]); }},
    };
    for (const auto& d : differs) {
        graph_input back = good;
        d.change(back);
        EXPECT_THAT(graph_difference(good, layout, back), testing::HasSubstr(d.difference));
    }
}

std::uint64_t from_environment(const char* name, std::uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

// Mutations of a case as a fuzzer makes them, from the dictionary: to its
// first line, the case's words; to the file, bytes, tokens, ranges copied
// or cut, and pieces of another case.
struct mutator {
    std::mt19937_64 rng;
    std::vector<std::string> words, tokens;

    mutator(std::uint64_t seed, const std::vector<std::string>& dictionary) : rng(seed) {
        for (const std::string& t : dictionary) (t.rfind(" .", 0) == 0 || t.rfind(" --", 0) == 0 ? words : tokens).push_back(t);
    }
    std::size_t below(std::size_t n) { return n ? std::size_t(rng() % n) : 0; }
    const std::string& token() { return tokens[below(tokens.size())]; }

    void mutate_line(std::string& line) {
        const std::size_t blank = line.find(' ', below(line.size() + 1));
        switch (below(3)) {
        case 0: line.insert(std::min(blank, line.size()), words[below(words.size())]); break;
        case 1: if (blank != std::string::npos) line.erase(blank, line.find(' ', blank + 1) - blank); break;
        default:
            line.clear();
            for (std::size_t k = below(5); k > 0; --k) line += words[below(words.size())];
        }
    }

    void mutate_text(std::string& t, const std::string& other) {
        const std::size_t at = below(t.size() + 1);
        switch (below(9)) {
        case 0: if (!t.empty()) t[below(t.size())] ^= char(1u << below(8)); break;
        case 1: if (!t.empty()) t[below(t.size())] = char(below(256)); break;
        case 2: t.insert(at, token()); break;
        case 3: t.insert(at, 1, char(below(256))); break;
        case 4: t.erase(at, 1 + below(16)); break;
        case 5: t.insert(at, t.substr(below(t.size() + 1), 1 + below(32))); break;
        case 6: t.replace(at, below(8), token()); break;
        case 7: t.insert(at, other.substr(below(other.size() + 1), 1 + below(64))); break;
        default: {
            static const char* const numbers[] = {"0", "1", "2", "3", "-1", "65536", "4294967295", "4294967296", "99999999999999999999"};
            t.insert(at, numbers[below(std::size(numbers))]);
        }
        }
    }

    std::string mutate(const std::string& c, const std::string& other) {
        const std::size_t end = std::min(c.find('\n'), c.size());
        std::string line = c.substr(0, end), text = end < c.size() ? c.substr(end + 1) : "";
        for (std::size_t k = 1 + below(4); k > 0; --k) below(8) == 0 ? mutate_line(line) : mutate_text(text, other);
        return (line + "\n" + text).substr(0, 8192);
    }
};

// The loop: each case a mutation of one in the pool (the corpus, and the
// cases that read, up to 2000), judged by check_case.  A fault stops it
// with the case, which is also left in a file for read_fuzzer to replay.
TEST(ReadCheck, SeededMutationsOfTheCorpusAreSound) {
    const std::uint64_t runs = from_environment("EDGE_SWAPS_FUZZ_RUNS", mutated_cases), seed = from_environment("EDGE_SWAPS_FUZZ_SEED", 33);
    std::vector<std::string> pool = read_corpus();
    ASSERT_FALSE(pool.empty());
    mutator m(seed, read_dictionary());
    ASSERT_FALSE(m.words.empty());
    ASSERT_FALSE(m.tokens.empty());
    case_folder dir;
    fuzz_tally tally;
    std::unordered_set<std::size_t> distinct;
    for (std::uint64_t run = 0; run < runs; ++run) {
        const std::string c = m.mutate(pool[m.below(pool.size())], pool[m.below(pool.size())]);
        distinct.insert(std::hash<std::string>{}(c));
        const std::uint64_t read = tally.read;
        const std::string fault = check_case(c, dir.path, &tally);
        if (!fault.empty()) {
            const std::string kept = temp_path("read_check_fault_" + std::to_string(run));
            write_file(kept, c);
            FAIL() << "case " << run << " of seed " << seed << " (kept in " << kept << "): " << fault << "\n" << escaped_case(c);
        }
        if (tally.read > read && pool.size() < 2000) pool.push_back(c);
    }
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    std::printf("%llu mutated cases (%zu distinct) of seed %llu: %llu read, %llu refused; %llu files written and read back, "
                "%llu formats refused a graph, %llu graphs too large to write\n", count(tally.cases), distinct.size(),
                count(seed), count(tally.read), count(tally.refused), count(tally.written), count(tally.write_refused),
                count(tally.too_large));
    EXPECT_GT(tally.read, runs / 10);
    EXPECT_GT(tally.refused, runs / 10);
}

}  // namespace
