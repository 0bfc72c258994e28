// The two-mode and directed chains on every row of the list, their laws on
// degree sequences small enough to enumerate, and many samples on many
// threads.
#include "chain_test_support.hpp"
#include "generators.hpp"
#include "module_rows.hpp"
#include "plan.hpp"
#include "row_support.hpp"
#include "samples.hpp"
#include "two_mode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace edge_swaps;

// Sets the edges in a fresh graph of Row and runs the chain on a copy of them.
template <class Row, bool Directed>
std::vector<edge> run_on(sides s, const std::vector<edge>& start, std::uint64_t trials, bool prefetch,
                         chain_counts* counts = nullptr, edge_set* stored = nullptr) {
    const auto g = Row::create(s.n);
    for (auto [a, b] : start) Row::set(g, typename Row::node(a), typename Row::node(b));
    std::vector<edge> edges = start;
    rng r = rng_seeded(99);
    const std::uint32_t e = std::uint32_t(edges.size());
    using chain = mode_chain<Row, Directed>;
    const chain_counts c = prefetch ? run_swaps_prefetching<chain>(g, s, edges.data(), e, trials, r)
                                    : run_swaps<chain>(g, s, edges.data(), e, trials, r);
    if (counts) *counts = c;
    if (stored) *stored = stored_edges<Row>(g, s.n);
    EXPECT_EQ(inconsistency<Row>(g, s.n), "");
    Row::release(g);
    return edges;
}

template <class Row>
class ModeSwaps : public testing::Test {};

TYPED_TEST_SUITE(ModeSwaps, testing::Types<GRAPH_MODULE_ROWS>, row_names);

// A sparse two-mode graph, a sparse digraph, and a small one in which
// triangles come up often enough to be reversed.
struct mode_case {
    const char* name;
    bool directed;
    std::uint32_t n1, n2, e;
};
constexpr mode_case mode_cases[] = {
    {"two-mode", false, 40, 70, 300},
    {"sparse digraph", true, 150, 150, 600},
    {"small digraph", true, 6, 6, 12},
};

template <class Row, bool Directed>
void expect_a_sound_run(const mode_case& m) {
    const sides s{m.n1, m.n1 + m.n2};
    const std::vector<edge> start = random_pairs(m.n1, m.n2, m.e, Directed, 3);
    chain_counts c;
    edge_set stored;
    const std::vector<edge> plain = run_on<Row, Directed>(s, start, 30000, false);
    const std::vector<edge> fetched = run_on<Row, Directed>(s, start, 30000, true, &c, &stored);
    EXPECT_TRUE(same_edges(plain, fetched)) << m.name;
    EXPECT_EQ(c.trials, 30000u);
    EXPECT_EQ(c.accepted + c.loops + c.existing + c.not_cycles, c.trials) << m.name;
    EXPECT_GT(c.accepted, 0u) << m.name;
    EXPECT_GT(c.existing, 0u) << m.name;
    EXPECT_EQ(c.loops > 0, Directed) << m.name;
    EXPECT_EQ(c.not_cycles > 0, Directed) << m.name;
    if (m.e == 12) {
        EXPECT_GT(c.reversals, 0u) << m.name;
    }
    // Distinct pairs between the sides (no arc a -> a), exactly the stored
    // ones, with both sides' degrees (a digraph's out- and in-degrees).
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (auto [a, b] : fetched) {
        EXPECT_TRUE(a < m.n1 && b >= m.n1 && b < s.n && !(Directed && b - m.n1 == a)) << m.name << " " << a << " " << b;
        pairs.insert({a, b});
    }
    EXPECT_EQ(pairs, stored) << m.name;
    EXPECT_EQ(degree_sequence(s.n, fetched), degree_sequence(s.n, start)) << m.name;
    EXPECT_FALSE(same_edges(fetched, start)) << m.name;
}

TYPED_TEST(ModeSwaps, KeepBothSidesDegreesAndDoNotDependOnPrefetching) {
    for (const mode_case& m : mode_cases) {
        if (m.directed) {
            expect_a_sound_run<TypeParam, true>(m);
        } else {
            expect_a_sound_run<TypeParam, false>(m);
        }
    }
}

template <bool Directed, class... Rows>
std::vector<std::vector<edge>> outputs_on_every_row(const mode_case& m) {
    const sides s{m.n1, m.n1 + m.n2};
    const std::vector<edge> start = random_pairs(m.n1, m.n2, m.e, Directed, 4);
    return {run_on<Rows, Directed>(s, start, 20000, true)...};
}

TEST(ModeSwapsEverywhere, SameSeedSameGraphOnEveryRepresentation) {
    for (const mode_case& m : mode_cases) {
        const auto outputs = m.directed ? outputs_on_every_row<true, GRAPH_MODULE_ROWS>(m)
                                        : outputs_on_every_row<false, GRAPH_MODULE_ROWS>(m);
        for (const auto& o : outputs) EXPECT_TRUE(same_edges(o, outputs.front())) << m.name;
    }
}

// Every realization of a degree sequence small enough to list: the two-mode
// graphs with the sides' degrees (side one first), or the digraphs with the
// out- and in-degrees of its nodes.
struct small_law {
    sides s;
    std::vector<edge> pairs;                          // the pairs a realization may use, bit k for pairs[k]
    std::map<std::uint32_t, std::uint32_t> index;     // edge mask -> realization
    std::vector<edge> start;                          // the first realization

    small_law(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second, bool directed)
        : s{std::uint32_t(first.size()), std::uint32_t(first.size() + second.size())} {
        for (std::uint32_t a = 0; a < s.n1; ++a) {
            for (std::uint32_t x = 0; x < second.size(); ++x) {
                if (!directed || a != x) pairs.push_back({a, s.n1 + x});
            }
        }
        std::vector<std::uint32_t> degrees = first;
        degrees.insert(degrees.end(), second.begin(), second.end());
        std::uint32_t e = 0;
        for (std::uint32_t d : first) e += d;
        for (std::uint32_t mask = 0; mask < 1u << pairs.size(); ++mask) {
            if (std::uint32_t(__builtin_popcount(mask)) != e) continue;
            const std::vector<edge> edges = edges_of(mask);
            if (degree_sequence(s.n, edges) != degrees) continue;
            if (index.empty()) start = edges;
            index.emplace(mask, std::uint32_t(index.size()));
        }
    }
    std::vector<edge> edges_of(std::uint32_t mask) const {
        std::vector<edge> edges;
        for (std::uint32_t k = 0; k < pairs.size(); ++k) {
            if (mask >> k & 1) edges.push_back(pairs[k]);
        }
        return edges;
    }
    // The realization of an edge array (throws if it is none: a pair not
    // between the sides, an arc a -> a, or other degrees).
    std::uint32_t realization(const std::vector<edge>& edges) const {
        std::uint32_t mask = 0;
        for (edge p : edges) {
            const auto at = std::find_if(pairs.begin(), pairs.end(), [&](edge q) { return q.a == p.a && q.b == p.b; });
            mask |= 1u << (at - pairs.begin());
        }
        return index.at(mask);
    }
    // Pearson's statistic of the realizations reached by `chains` seeded
    // chains; run(graph, edges, rng) runs one chain from the start.
    template <class Row, class Run>
    double chi_square(std::uint32_t chains, Run run) const {
        return realizations_chi_square<Row>(s.n, start, index.size(), chains, run,
                                            [&](const std::vector<edge>& edges) { return realization(edges); });
    }
};

// The laws: the directed 3-cycle's two orientations, which no swap joins; a
// five-node digraph sequence; a two-mode sequence with sides of 3 and 5.
struct law_case {
    const char* name;
    std::vector<std::uint32_t> first, second;
    bool directed;
    std::size_t realizations;
    std::uint64_t trials;  // per chain
    double chi_square_1_percent;
};
const law_case law_cases[] = {
    {"3-cycle", {1, 1, 1}, {1, 1, 1}, true, 2, 1000, 6.635},
    {"five-node digraph", {2, 2, 1, 1, 1}, {2, 2, 1, 1, 1}, true, 42, 300, 64.95},
    {"two-mode", {3, 2, 2}, {2, 2, 1, 1, 1}, false, 31, 100, 50.89},
};

template <class Row, bool Directed>
double uniformity(const law_case& c, const small_law& law) {
    return law.chi_square<Row>(20000, [&](typename Row::graph_t g, std::vector<edge>& edges, rng& r) {
        run_swaps<mode_chain<Row, Directed>>(g, law.s, edges.data(), std::uint32_t(edges.size()), c.trials, r);
    });
}

TYPED_TEST(ModeSwaps, ReachEveryRealizationUniformly) {
    for (const law_case& c : law_cases) {
        const small_law law(c.first, c.second, c.directed);
        ASSERT_EQ(law.index.size(), c.realizations) << c.name;
        const double x2 = c.directed ? uniformity<TypeParam, true>(c, law) : uniformity<TypeParam, false>(c, law);
        this->RecordProperty(std::string("chi_square ") + c.name, std::to_string(x2));
        EXPECT_LT(x2, c.chi_square_1_percent) << c.name;
    }
}

// The test above must be able to tell two wrong chains: the swaps alone,
// which never leave a 3-cycle's orientation, and a chain that redraws until
// a move is made instead of staying in place, which weights each graph by
// its number of valid moves.
template <class Row, bool Directed>
double without_triangles(const law_case& c, const small_law& law) {
    return law.chi_square<Row>(20000, [&](typename Row::graph_t g, std::vector<edge>& edges, rng& r) {
        chain_counts counts;
        for (std::uint64_t k = 0; k < c.trials; ++k) {
            const trial t = draw_trial(r, std::uint32_t(edges.size()));
            mode_chain<Row, Directed>::apply(g, law.s, edges.data(), {t.i, t.j, no_slot}, counts);
        }
    });
}

template <class Row, bool Directed>
double redrawing(const law_case&, const small_law& law) {
    return law.chi_square<Row>(20000, [&](typename Row::graph_t g, std::vector<edge>& edges, rng& r) {
        chain_counts counts;
        for (int moves = 0; moves < 20; ++moves) {
            for (const std::uint64_t made = counts.accepted; counts.accepted == made;) {
                using chain = mode_chain<Row, Directed>;
                chain::apply(g, law.s, edges.data(), chain::draw(r, law.s, std::uint32_t(edges.size())), counts);
            }
        }
    });
}

TYPED_TEST(ModeSwaps, ChainsWithoutTheTriangleOrThatRedrawFailTheUniformityTest) {
    using Row = TypeParam;
    const law_case& cycle = law_cases[0];
    const small_law cycle_law(cycle.first, cycle.second, true);
    const double stuck = without_triangles<Row, true>(cycle, cycle_law);
    this->RecordProperty("chi_square 3-cycle without triangles", std::to_string(stuck));
    EXPECT_GT(stuck, cycle.chi_square_1_percent);
    for (const law_case& c : {law_cases[1], law_cases[2]}) {
        const small_law law(c.first, c.second, c.directed);
        const double x2 = c.directed ? redrawing<Row, true>(c, law) : redrawing<Row, false>(c, law);
        this->RecordProperty(std::string("chi_square redrawing ") + c.name, std::to_string(x2));
        EXPECT_GT(x2, c.chi_square_1_percent) << c.name;
    }
}

// --- many samples ---

using sample_row = graph_bitmatrix::row;

struct sample_outputs {
    std::vector<std::vector<edge>> graphs;
    samples_report report;
};

sample_outputs run_many(const chain_job& job, const std::vector<edge>& input) {
    sample_outputs o;
    o.graphs.resize(job.layout.samples);
    o.report = run_chains<sample_row>(job, input, whole_range(job.layout), [&](std::uint32_t k, const std::vector<edge>& edges) {
        o.graphs[k] = edges;  // each k once, from one thread
        return std::string();
    });
    return o;
}

// What a single run with the seed makes: the chain from chain_rng(seed).
std::vector<edge> single_run(const chain_job& job, std::vector<edge> edges) {
    const auto g = sample_row::create(job.s.n);
    for (auto [a, b] : edges) sample_row::set(g, a, b);
    rng r = chain_rng(job.seed);
    run_chain<sample_row>({job.kind, job.s, job.prefetch}, g, edges.data(), std::uint32_t(edges.size()), job.trials, r);
    sample_row::release(g);
    return edges;
}

TEST(ManySamples, SameGraphsOnAnyNumberOfThreadsAndSampleZeroIsASingleRun) {
    rng r = rng_seeded(11);
    graph_input undirected;
    ASSERT_EQ(random_simple(80, 400, r, undirected), "");
    const struct {
        chain_kind kind;
        sides s;
        std::vector<edge> input;
    } cases[] = {
        {chain_kind::undirected, {80, 80}, undirected.edges},
        {chain_kind::two_mode, {30, 80}, random_pairs(30, 50, 300, false, 5)},
        {chain_kind::directed, {60, 120}, random_pairs(60, 60, 400, true, 6)},
    };
    for (const auto& c : cases) {
        chain_job job;
        job.kind = c.kind;
        job.s = c.s;
        job.trials = 5000;
        job.seed = 123;
        job.layout = independent_layout(9);
        job.threads = 1;
        const sample_outputs one = run_many(job, c.input);
        ASSERT_EQ(one.report.error, "");
        EXPECT_EQ(one.report.threads, 1u);
        EXPECT_TRUE(same_edges(one.graphs[0], single_run(job, c.input)));
        for (std::uint32_t k = 1; k < 9; ++k) EXPECT_FALSE(same_edges(one.graphs[k], one.graphs[0]));
        // The copies reset by setting the edges again, or from an image.
        for (auto [threads, copy_reset] : {std::pair{4u, false}, {9u, false}, {std::min(usable_cores(), 9u), false},
                                           {1u, true}, {4u, true}}) {
            job.threads = threads;
            job.copy_reset = copy_reset;
            const sample_outputs many = run_many(job, c.input);
            ASSERT_EQ(many.report.error, "");
            EXPECT_EQ(many.report.threads, threads);
            for (std::uint32_t k = 0; k < 9; ++k) {
                EXPECT_TRUE(same_edges(many.graphs[k], one.graphs[k]))
                    << threads << " threads, " << (copy_reset ? "copied" : "set") << ", sample " << k;
                EXPECT_EQ(many.report.samples[k].counts.accepted, one.report.samples[k].counts.accepted);
                EXPECT_EQ(many.report.samples[k].counts.trials, 5000u);
            }
        }
    }
}

TEST(ManySamples, AFailingSinkStopsTheRunWithItsReason) {
    chain_job job;
    job.kind = chain_kind::two_mode;
    job.s = {10, 30};
    job.trials = 100;
    // Enough samples that the other threads cannot take them all while the
    // failing one waits for the CPU of a loaded machine.
    job.layout = independent_layout(10000);
    job.threads = 3;
    std::atomic<int> handed{0};
    const samples_report report = run_chains<sample_row>(job, random_pairs(10, 20, 40, false, 7), whole_range(job.layout),
                                                          [&](std::uint32_t k, const std::vector<edge>&) {
                                                              ++handed;
                                                              return k == 4 ? std::string("disk full") : "";
                                                          });
    EXPECT_EQ(report.error, "disk full");
    EXPECT_LT(handed, 10000);
}

}  // namespace
