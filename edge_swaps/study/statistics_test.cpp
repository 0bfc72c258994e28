// The statistics on small graphs whose values are known by hand, the lists a
// user may give, and the summary of a study and its rows.
// edge_swaps/checks/statistics_check.py holds the statistics against NetworkX on
// larger graphs.
#include "statistics.hpp"
#include "study.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

using namespace edge_swaps;

// Arcs a -> b in the chains' form {a, N + b}.
std::vector<edge> arcs(std::uint32_t N, std::vector<edge> pairs) {
    for (edge& p : pairs) p.b += N;
    return pairs;
}

// A two-mode graph from its matrix's rows ("101": row 0 meets columns 0 and 2).
std::vector<edge> rows(const std::vector<std::string>& matrix) {
    std::vector<edge> edges;
    const auto n1 = static_cast<std::uint32_t>(matrix.size());
    for (std::uint32_t a = 0; a < n1; ++a) {
        for (std::uint32_t x = 0; x < matrix[a].size(); ++x) {
            if (matrix[a][x] == '1') edges.push_back({a, n1 + x});
        }
    }
    return edges;
}

std::vector<const statistic_row*> every_statistic(chain_kind kind) {
    std::vector<const statistic_row*> all;
    for (std::uint32_t r = 0; r < statistic_row_count; ++r) {
        if (statistic_rows[r].kind == kind) all.push_back(&statistic_rows[r]);
    }
    return all;
}

// "name=value ..." with values as numbers, p/q or nan; a column not named is 0.
std::map<std::string, double> values_of(const std::string& text) {
    std::map<std::string, double> values;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        const std::string value = word.substr(equals + 1);
        char* rest;
        double x = std::strtod(value.c_str(), &rest);
        if (*rest == '/') x /= std::strtod(rest + 1, nullptr);
        values[word.substr(0, equals)] = x;
    }
    return values;
}

TEST(Statistics, SmallGraphsKnownByHand) {
    using enum chain_kind;
    const struct {
        const char* graph;
        chain_kind kind;
        std::uint32_t n, n1;
        std::vector<edge> edges;
        const char* values;
    } cases[] = {
        {"triangle", undirected, 3, 0, {{0, 1}, {1, 2}, {2, 0}},
         "triangles=1 transitivity=1 average_clustering=1 assortativity=nan largest_component=3"},
        {"4-cycle", undirected, 4, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
         "squares=1 assortativity=nan largest_component=4"},
        {"star of 4 leaves", undirected, 5, 0, {{0, 1}, {2, 0}, {0, 3}, {4, 0}},
         "assortativity=-1 largest_component=5"},
        {"K4", undirected, 4, 0, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
         "triangles=4 transitivity=1 average_clustering=1 assortativity=nan squares=3 largest_component=4"},
        // A triangle 0 1 2 with 3 hung on 0, and 4 alone: clustering 1/3, 1,
        // 1, 0, 0; degree pairs (3,2) twice, (2,2), (3,1).
        {"paw and an isolated node", undirected, 5, 0, {{0, 1}, {1, 2}, {2, 0}, {3, 0}},
         "triangles=1 transitivity=3/5 average_clustering=7/15 assortativity=-5/7 largest_component=4"},
        {"directed 3-cycle", directed, 6, 3, arcs(3, {{0, 1}, {1, 2}, {2, 0}}),
         "triad_census.030C=1 assortativity=nan"},
        // 0 <-> 1, 1 -> 2, 3 -> 1: the triples 012 (111U), 013 (111D), 023
        // (003), 123 (021C); the out-degrees at the tails 1, 2, 2, 1 against
        // the in-degrees at the heads 2, 1, 1, 2.
        {"a reciprocal pair among four", directed, 8, 4, arcs(4, {{0, 1}, {1, 0}, {1, 2}, {3, 1}}),
         "reciprocity.pairs=1 reciprocity.fraction=1/2 triad_census.003=1 triad_census.021C=1 "
         "triad_census.111D=1 triad_census.111U=1 assortativity=-1"},
        {"two-mode checkerboard", two_mode, 4, 2, rows({"10", "01"}), "c_score=1"},
        {"nested rows", two_mode, 6, 3, rows({"111", "110", "100"}),
         "cooccurrence.pairs=3 cooccurrence.squares=1 nodf=100"},
        // Rows of 3 and 2 sharing a column: (3 - 1)(2 - 1); NODF's pairs: the
        // rows 100 / 2, column 0 against each other 100, the rest equal: 350 / 7.
        {"two rows, nested in part", two_mode, 6, 2, rows({"1110", "1001"}),
         "cooccurrence.pairs=1 c_score=2 nodf=50"},
    };
    statistics_work w;
    for (const auto& c : cases) {
        const std::vector<const statistic_row*> all = every_statistic(c.kind);
        const std::vector<statistic_column> columns = statistic_columns(all);
        std::vector<statistic_value> got(columns.size());
        compute_statistics(all, c.kind, c.n, c.n1, c.edges, w, got.data());
        std::map<std::string, double> expected = values_of(c.values);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::string name = column_name(columns[k]);
            const double want = expected.count(name) ? expected[name] : 0.0;
            expected.erase(name);
            const double value = as_double(columns[k], got[k]);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(value)) << c.graph << ": " << name << " = " << value;
            } else {
                EXPECT_NEAR(value, want, 1e-15) << c.graph << ": " << name;
            }
        }
        EXPECT_TRUE(expected.empty()) << c.graph << ": no column " << expected.begin()->first;
    }
}

// The program's refusals are its table's rows (program_test.cpp); here
// the columns a list makes, and the lists no kind takes.
TEST(Statistics, ColumnsOfTheChosenStatistics) {
    using enum chain_kind;
    const struct {
        chain_kind kind;
        const char* list;
        const char* columns;  // or the refusal
    } cases[] = {
        {undirected, "triangles,assortativity", "triangles assortativity"},
        {directed, "assortativity,reciprocity", "assortativity reciprocity.pairs reciprocity.fraction"},
        {two_mode, "nodf,cooccurrence", "nodf cooccurrence.pairs cooccurrence.squares"},
        {undirected, "triangles,,squares",
         "an empty name in the list (an undirected graph's: triangles, transitivity, average_clustering, "
         "assortativity, squares, largest_component)"},
        {undirected, "squares,triangles,squares", "squares is named twice"},
    };
    for (const auto& c : cases) {
        std::vector<const statistic_row*> chosen;
        std::string got = choose_statistics(c.kind, c.list, chosen);
        if (got.empty()) {
            for (const statistic_column& column : statistic_columns(chosen)) {
                if (!got.empty()) got += ' ';
                got += column_name(column);
            }
        }
        EXPECT_EQ(got, c.columns) << c.list;
    }
}

TEST(Statistics, SummaryOfTheSamplesAgainstTheObservedValue) {
    const double nan = std::nan("");
    using enum summary_state;
    const struct {
        double observed;
        std::vector<double> samples;
        double mean, sd, z, p;
        summary_state state;
    } cases[] = {
        // Above every sample: the smaller tail holds none, p = 2 (0 + 1) / 6.
        {10, {1, 2, 3, 4, 5}, 3, std::sqrt(2.5), 7 / std::sqrt(2.5), 1.0 / 3, varies},
        {1, {1, 2, 3, 4, 5}, 3, std::sqrt(2.5), -2 / std::sqrt(2.5), 2.0 / 3, varies},
        {3, {1, 2, 3, 4, 5}, 3, std::sqrt(2.5), 0, 1, varies},
        // Constant samples: their mean exactly, no z.
        {0.2, {0.1, 0.1, 0.1, 0.1}, 0.1, 0, nan, 2.0 / 5, constant},
        {0.1, {0.1, 0.1, 0.1, 0.1}, 0.1, 0, nan, 1, constant},
        // One sample has a value but no spread: not "constant".
        {0.2, {0.1}, 0.1, nan, nan, 1, one_sample},
        {nan, {1, 2}, nan, nan, nan, nan, not_defined},
        {1, {1, nan}, nan, nan, nan, nan, not_defined},
        {1, {nan}, nan, nan, nan, nan, not_defined},
    };
    auto same = [](double got, double want) { return std::isnan(want) ? std::isnan(got) : std::abs(got - want) < 1e-14; };
    for (const auto& c : cases) {
        const statistic_summary s = summarise(c.observed, c.samples.data(), c.samples.size());
        EXPECT_TRUE(same(s.mean, c.mean) && same(s.sd, c.sd) && same(s.z, c.z) && same(s.p, c.p))
            << c.observed << ": mean " << s.mean << " sd " << s.sd << " z " << s.z << " p " << s.p;
        EXPECT_EQ(s.state, c.state) << c.observed;
    }
}

// The observed graph and two samples (a triangle with a tail, then a path
// and a star of the same degrees), as the rows of the CSV and the summary.
TEST(Statistics, StudyRowsInSampleOrder) {
    std::vector<const statistic_row*> chosen;
    ASSERT_EQ(choose_statistics(chain_kind::undirected, "triangles,assortativity,largest_component", chosen), "");
    const std::vector<edge> paw = {{0, 1}, {1, 2}, {2, 0}, {3, 0}};
    const std::vector<edge> others[] = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 2}, {2, 1}, {1, 0}, {0, 3}}};
    study s;
    study_begin(s, chosen, chain_kind::undirected, 5, 0, paw, 2);
    study_sample(s, 1, others[1]);
    study_sample(s, 0, others[0]);
    std::string csv;
    append_csv_header(s, csv);
    for (std::uint32_t k = 0; k < 2; ++k) append_csv_row(s, k, csv);
    EXPECT_EQ(csv, "sample,triangles,assortativity,largest_component\n0,0,nan,4\n1,1,-0.7142857142857143,4\n");
    const std::vector<statistic_summary> summaries = study_summaries(s, 0, 2);
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0].mean, 0.5);
    EXPECT_EQ(summaries[0].p, 1.0);
    EXPECT_EQ(summaries[1].state, summary_state::not_defined);
    EXPECT_EQ(summaries[2].state, summary_state::constant);
}

}  // namespace
