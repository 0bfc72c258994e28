// The constrained chains: on degree sequences small enough to list every
// realization, each reaches every graph that keeps its constraints equally
// often (connected, within blocks, with fixed and forbidden pairs, with a
// digraph's mutual pairs); many samples on every row each keep every
// constraint, the same on any number of threads; and the check of a sample
// catches each kind of fault.
#include "chain_test_support.hpp"
#include "constraints.hpp"
#include "generators.hpp"
#include "module_rows.hpp"
#include "row_support.hpp"
#include "samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace {

using namespace edge_swaps;

// ---- small laws ----

// Every graph over some candidate pairs with the start's degrees that keeps
// what `keeps` asks (its edges in the chain's numbering).
struct listed_law {
    sides s;
    std::vector<edge> pairs;                       // bit k of a mask: pairs[k]
    std::map<std::uint64_t, std::uint32_t> index;  // edge mask -> realization

    template <class Keeps>
    listed_law(sides sides_, std::vector<edge> candidates, const std::vector<edge>& start, Keeps keeps)
        : s(sides_), pairs(std::move(candidates)) {
        const std::vector<std::uint32_t> degrees = degree_sequence(s.n, start);
        const std::uint32_t e = std::uint32_t(start.size());
        for (std::uint64_t mask = 0; mask < std::uint64_t{1} << pairs.size(); ++mask) {
            if (std::uint32_t(__builtin_popcountll(mask)) != e) continue;
            std::vector<edge> edges;
            for (std::uint32_t k = 0; k < pairs.size(); ++k) {
                if (mask >> k & 1) edges.push_back(pairs[k]);
            }
            if (degree_sequence(s.n, edges) == degrees && keeps(edges)) index.emplace(mask, std::uint32_t(index.size()));
        }
    }
    std::uint32_t realization(const std::vector<edge>& edges) const {
        std::uint64_t mask = 0;
        for (edge p : edges) {
            const auto at = std::find_if(pairs.begin(), pairs.end(), [&](edge q) { return pair_key(q.a, q.b) == pair_key(p.a, p.b); });
            mask |= std::uint64_t{1} << (at - pairs.begin());
        }
        return index.at(mask);
    }
};

std::vector<edge> all_pairs(std::uint32_t n) {
    std::vector<edge> pairs;
    for (std::uint32_t a = 0; a < n; ++a) {
        for (std::uint32_t b = a + 1; b < n; ++b) pairs.push_back({a, b});
    }
    return pairs;
}

std::vector<edge> all_arcs(std::uint32_t n) {
    std::vector<edge> arcs;
    for (std::uint32_t a = 0; a < n; ++a) {
        for (std::uint32_t b = 0; b < n; ++b) {
            if (a != b) arcs.push_back({a, n + b});
        }
    }
    return arcs;
}

using law_row = graph_bitmatrix::row;

// The constraints of a run, prepared as the program prepares them.
constraints prepared(chain_kind kind, sides s, const std::vector<edge>& start, constraints k,
                     const std::vector<std::uint32_t>& fixed = {}) {
    k.kind = kind;
    k.s = s;
    EXPECT_EQ(prepare_constraints(k, start, fixed, [](edge) { return std::string(); }), "");
    return k;
}

// Pearson's statistic of the realizations that `chains` chains of `trials`
// trials reach from start, chain c seeded with c.
template <class Chain>
double chi_square_of(const listed_law& law, const constraints& k, const std::vector<edge>& start, std::uint64_t trials,
                     std::uint32_t chains = 20000) {
    std::vector<double> seen(law.index.size(), 0);
    const std::uint32_t pool = pool_size(k, std::uint32_t(start.size()));
    std::vector<edge> slots(pool);
    connectivity lists;
    for (std::uint32_t c = 0; c < chains; ++c) {
        const auto g = law_row::create(law.s.n);
        for (auto [a, b] : start) law_row::set(g, a, b);
        std::vector<edge> edges = start;
        fill_slots(k, edges, slots.data());
        if (k.connected) connectivity_begin(lists, k, edges, slots.data(), trials);
        rng r = rng_seeded(c);
        run_swaps<Chain>(g, {law.s, &k, k.connected ? &lists : nullptr}, slots.data(), pool, trials, r);
        take_slots(k, slots.data(), edges);
        ++seen[law.realization(edges)];
        law_row::release(g);
    }
    return chi_square_uniform(seen);
}

// Pearson's 1 % point for d degrees of freedom (Wilson and Hilferty's cube).
double chi_square_1_percent(double d) {
    const double z = 2.326, t = 2.0 / (9.0 * d);
    return d * std::pow(1.0 - t + z * std::sqrt(t), 3.0);
}

bool connected_graph(std::uint32_t people, std::uint32_t fold, const std::vector<edge>& edges) {
    std::vector<std::uint32_t> parent(people);
    std::iota(parent.begin(), parent.end(), 0u);
    std::function<std::uint32_t(std::uint32_t)> root = [&](std::uint32_t v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
    std::uint32_t parts = people;
    for (const edge& p : edges) {
        const std::uint32_t a = root(p.a >= fold ? p.a - fold : p.a), b = root(p.b >= fold ? p.b - fold : p.b);
        if (a != b) parent[a] = b, --parts;
    }
    return parts == 1;
}

using undirected_constrained = constrained_chain_of<law_row, chain_kind::undirected>;
using two_mode_constrained = constrained_chain_of<law_row, chain_kind::two_mode>;
using directed_constrained = constrained_chain_of<law_row, chain_kind::directed>;
using mutual_constrained = constrained_chain_of<law_row, chain_kind::directed, true>;

// 2-regular on 6 nodes: 60 Hamiltonian cycles and 10 pairs of triangles,
// which the chain must never end in; with the isolation test (K = 6: a
// triangle is caught at once) and without it (K = 0: windows alone, tested
// by union-find).
TEST(ConstrainedLaws, ConnectedGraphsEquallyOften) {
    const sides s{6, 6};
    const std::vector<edge> start = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}};
    // Degrees 3 3 2 2 1 1: 16 connected realizations of 17.
    const std::vector<edge> leaves = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}};
    for (const auto& [first, name] : {std::pair{start, "cycles"}, {leaves, "leaves"}}) {
        const listed_law law(s, all_pairs(6), first, [&](const std::vector<edge>& e) { return connected_graph(6, 6, e); });
        constraints asked;
        asked.connected = true;
        constraints k = prepared(chain_kind::undirected, s, first, asked);
        EXPECT_EQ(k.isolation, 6u) << name;
        for (const std::uint32_t isolation : {k.isolation, 0u}) {
            k.isolation = isolation;
            const double x2 = chi_square_of<undirected_constrained>(law, k, first, 200);
            RecordProperty(std::string("chi_square ") + name + " K=" + std::to_string(isolation), std::to_string(x2));
            EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << name << " K=" << isolation;
        }
        EXPECT_EQ(law.index.size(), same_edges(first, start) ? 60u : 16u) << name;
    }
}

// Degrees 3 2 2 2 2 1 in blocks: the 22 realizations with the start's
// block matrix of two blocks of three, the 24 of blocks of two and four.
TEST(ConstrainedLaws, GraphsWithTheBlockMatrixEquallyOften) {
    const sides s{6, 6};
    graph_input in;
    ASSERT_EQ(realize_degrees({3, 2, 2, 2, 2, 1}, in), "");
    for (const std::vector<std::uint32_t>& blocks : {std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 1, 1},
                                                    {0, 1, 0, 1, 0, 1}}) {
        constraints asked;
        asked.block = blocks;
        const constraints k = prepared(chain_kind::undirected, s, in.edges, asked);
        const listed_law law(s, all_pairs(6), in.edges, [&](const std::vector<edge>& e) { return block_pairs_of(k, e) == k.block_pairs; });
        EXPECT_GT(law.index.size(), 2u);
        const double x2 = chi_square_of<undirected_constrained>(law, k, in.edges, 200);
        RecordProperty("chi_square blocks " + std::to_string(law.index.size()), std::to_string(x2));
        EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size() << " realizations";
    }
}

// Two-mode and directed graphs in blocks, where the block pairs are ordered
// (side one's block first, the tail's first), and a digraph's 3-cycle
// reversals keep them only within two blocks.
TEST(ConstrainedLaws, TwoModeAndDirectedGraphsWithTheBlockMatrixEquallyOften) {
    {
        const sides s{3, 8};
        std::vector<edge> pairs;
        for (std::uint32_t a = 0; a < 3; ++a) {
            for (std::uint32_t x = 3; x < 8; ++x) pairs.push_back({a, x});
        }
        const std::vector<edge> start = {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 6}, {2, 4}, {2, 7}};
        constraints asked;
        asked.block = {0, 1, 1, 0, 0, 1, 1, 0};
        const constraints k = prepared(chain_kind::two_mode, s, start, asked);
        const listed_law law(s, pairs, start, [&](const std::vector<edge>& e) { return block_pairs_of(k, e) == k.block_pairs; });
        EXPECT_GT(law.index.size(), 2u);
        const double x2 = chi_square_of<two_mode_constrained>(law, k, start, 200);
        RecordProperty("chi_square two-mode blocks", std::to_string(x2));
        EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size();
    }
    {
        // A 3-cycle's two orientations and more, the nodes in two blocks.
        const sides s{5, 10};
        const std::vector<edge> start = {{0, 5 + 1}, {1, 5 + 2}, {2, 5 + 0}, {3, 5 + 4}, {0, 5 + 3}, {4, 5 + 1}};
        constraints asked;
        asked.block = {0, 0, 1, 1, 0};
        asked.block.insert(asked.block.end(), asked.block.begin(), asked.block.end());
        const constraints k = prepared(chain_kind::directed, s, start, asked);
        const listed_law law(s, all_arcs(5), start, [&](const std::vector<edge>& e) { return block_pairs_of(k, e) == k.block_pairs; });
        EXPECT_GT(law.index.size(), 2u);
        const double x2 = chi_square_of<directed_constrained>(law, k, start, 600);
        RecordProperty("chi_square directed blocks", std::to_string(x2));
        EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size();
    }
}

// A fixed edge and a forbidden pair, undirected and directed.
TEST(ConstrainedLaws, GraphsWithTheFixedPairsAndNoForbiddenOneEquallyOften) {
    {
        const sides s{6, 6};
        graph_input in;
        ASSERT_EQ(realize_degrees({3, 3, 2, 2, 2, 2}, in), "");
        const edge fixed = in.edges[0], banned = {2, 5};
        constraints asked;
        asked.forbidden = make_pair_set({banned});
        const std::uint32_t fixed_slot = 0;
        const constraints k = prepared(chain_kind::undirected, s, in.edges, asked, {fixed_slot});
        ASSERT_EQ(k.pool.size(), in.edges.size() - 1);
        const listed_law law(s, all_pairs(6), in.edges, [&](const std::vector<edge>& e) {
            const edge_set set = as_set(e);
            return set.count({std::min(fixed.a, fixed.b), std::max(fixed.a, fixed.b)}) && !set.count({banned.a, banned.b});
        });
        EXPECT_GT(law.index.size(), 2u);
        const double x2 = chi_square_of<undirected_constrained>(law, k, in.edges, 200);
        RecordProperty("chi_square fixed and forbidden", std::to_string(x2));
        EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size();
    }
    {
        const sides s{5, 10};
        const std::vector<edge> start = {{0, 5 + 1}, {1, 5 + 2}, {2, 5 + 0}, {3, 5 + 4}, {0, 5 + 3}, {4, 5 + 1}, {2, 5 + 3}};
        constraints asked;
        asked.forbidden = make_pair_set({{3, 5 + 0}});
        const constraints k = prepared(chain_kind::directed, s, start, asked, {3});
        const listed_law law(s, all_arcs(5), start, [&](const std::vector<edge>& e) {
            bool fixed = false, banned = false;
            for (const edge& p : e) fixed |= p.a == 3 && p.b == 9, banned |= p.a == 3 && p.b == 5;
            return fixed && !banned;
        });
        EXPECT_GT(law.index.size(), 2u);
        const double x2 = chi_square_of<directed_constrained>(law, k, start, 600);
        RecordProperty("chi_square directed fixed and forbidden", std::to_string(x2));
        EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size();
    }
}

// The mutual degrees of a digraph's nodes, of the chain's edges.
std::vector<std::uint32_t> mutual_degrees(std::uint32_t n, const std::vector<edge>& edges) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> arcs;
    for (const edge& p : edges) arcs.insert({p.a, p.b - n});
    std::vector<std::uint32_t> d(n, 0);
    for (auto [t, h] : arcs) d[t] += arcs.count({h, t});
    return d;
}

// Five nodes, two mutual pairs and five single arcs: every digraph with the
// in-, out- and mutual degrees reached equally often.  Its 18 fall in three
// groups that only 3-cycle reversals join (one trial in 64, and rarely a
// cycle), so the chains run long.
TEST(ConstrainedLaws, DigraphsWithTheMutualDegreesEquallyOften) {
    const sides s{5, 10};
    const std::vector<edge> start = {{0, 5 + 1}, {1, 5 + 0}, {2, 5 + 3}, {3, 5 + 2}, {0, 5 + 2},
                                     {2, 5 + 4}, {4, 5 + 0}, {1, 5 + 3}, {3, 5 + 4}};
    constraints asked;
    asked.keep_mutual = true;
    const constraints k = prepared(chain_kind::directed, s, start, asked);
    EXPECT_EQ(k.mutual_pairs, 2u);
    const std::vector<std::uint32_t> mutual = mutual_degrees(5, start);
    const listed_law law(s, all_arcs(5), start, [&](const std::vector<edge>& e) { return mutual_degrees(5, e) == mutual; });
    EXPECT_GT(law.index.size(), 2u);
    const double x2 = chi_square_of<mutual_constrained>(law, k, start, 6000, 5000);
    RecordProperty("chi_square mutual", std::to_string(x2));
    EXPECT_LT(x2, chi_square_1_percent(double(law.index.size() - 1))) << law.index.size();
}

// ---- many samples, every one checked ----

template <class Row>
class ConstrainedSamples : public testing::Test {};

TYPED_TEST_SUITE(ConstrainedSamples, testing::Types<GRAPH_MODULE_ROWS>, row_names);

struct sample_case {
    const char* name;
    chain_kind kind;
    sides s;
    std::vector<edge> input;
};

// A power-law graph (many leaves: the lists and the isolation test), G(n, m)
// (no lists), a two-mode graph and a digraph, each connected.
std::vector<sample_case> sample_cases() {
    std::vector<sample_case> cases;
    rng r = rng_seeded(21);
    auto connected_part = [](std::uint32_t people, std::uint32_t fold, std::vector<edge> edges) {
        // The largest component's edges, the nodes renumbered.
        std::vector<std::uint32_t> parent(people);
        std::iota(parent.begin(), parent.end(), 0u);
        std::function<std::uint32_t(std::uint32_t)> root = [&](std::uint32_t v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
        auto who = [&](std::uint32_t p) { return p >= fold ? p - fold : p; };
        for (const edge& p : edges) parent[root(who(p.a))] = root(who(p.b));
        std::map<std::uint32_t, std::uint32_t> size;
        for (std::uint32_t v = 0; v < people; ++v) ++size[root(v)];
        const std::uint32_t big = std::max_element(size.begin(), size.end(), [](auto x, auto y) { return x.second < y.second; })->first;
        std::vector<edge> kept;
        for (const edge& p : edges) {
            if (root(who(p.a)) == big) kept.push_back(p);
        }
        return kept;
    };
    graph_input power, gnm;
    EXPECT_EQ(random_power_law(400, 700, 2.2, r, power), "");
    EXPECT_EQ(random_simple(200, 1200, r, gnm), "");
    // Renumbered onto 0..m-1 so that no node is isolated.
    auto compact = [](std::vector<edge> edges, std::uint32_t& n) {
        std::map<std::uint32_t, std::uint32_t> id;
        for (const edge& p : edges) id.emplace(p.a, 0), id.emplace(p.b, 0);
        std::uint32_t k = 0;
        for (auto& [v, i] : id) i = k++;
        for (edge& p : edges) p = {id[p.a], id[p.b]};
        n = k;
        return edges;
    };
    std::uint32_t n = 0;
    std::vector<edge> p = compact(connected_part(400, 400, power.edges), n);
    cases.push_back({"power law", chain_kind::undirected, {n, n}, p});
    std::vector<edge> g = compact(connected_part(200, 200, gnm.edges), n);
    cases.push_back({"G(n, m)", chain_kind::undirected, {n, n}, g});
    // A zigzag through both sides (a path through every node) under random pairs.
    auto with_path = [](std::vector<edge> path, const std::vector<edge>& more) {
        edge_set seen = as_set(path);
        for (const edge& p : more) {
            if (seen.insert({std::min(p.a, p.b), std::max(p.a, p.b)}).second) path.push_back(p);
        }
        return path;
    };
    std::vector<edge> zigzag, cycle;
    for (std::uint32_t t = 0; t < 60; ++t) zigzag.push_back({t % 40, 40 + t}), zigzag.push_back({(t + 1) % 40, 40 + t});
    for (std::uint32_t t = 0; t < 80; ++t) cycle.push_back({t, 80 + (t + 1) % 80});
    cases.push_back({"two-mode", chain_kind::two_mode, {40, 100}, with_path(zigzag, random_pairs(40, 60, 200, false, 5))});
    cases.push_back({"digraph", chain_kind::directed, {80, 160}, with_path(cycle, random_pairs(80, 80, 420, true, 6))});
    return cases;
}

// The constraints a case is run with: blocks by node number mod 3, every
// fifth edge fixed, some absent pairs forbidden, mutual pairs kept for a
// digraph, and connected where the input is.
constraints constraints_for(const sample_case& c, std::vector<std::uint32_t>& fixed) {
    constraints k;
    k.block.resize(c.s.n);
    for (std::uint32_t v = 0; v < c.s.n; ++v) k.block[v] = (c.kind == chain_kind::directed ? v % c.s.n1 : v) % 3;
    fixed.clear();
    for (std::uint32_t m = 0; m < c.input.size(); m += 5) fixed.push_back(m);
    std::vector<edge> banned;
    const edge_set present = as_set(c.input);
    for (std::uint32_t a = 0; a < c.s.n1 && banned.size() < 40; a += 3) {
        const std::uint32_t b = c.kind == chain_kind::undirected ? (a * 7 + 1) % c.s.n : c.s.n1 + (a * 7 + 1) % (c.s.n - c.s.n1);
        if (a != b && !(c.kind == chain_kind::directed && b - c.s.n1 == a) && !present.count({std::min(a, b), std::max(a, b)})) {
            banned.push_back({a, b});
        }
    }
    k.forbidden = make_pair_set(banned);
    k.keep_mutual = c.kind == chain_kind::directed;
    k.connected = connected_graph(c.kind == chain_kind::directed ? c.s.n1 : c.s.n, c.kind == chain_kind::directed ? c.s.n1 : c.s.n, c.input);
    return k;
}

// Independent chains keep every constraint; chains that mix (a burn-in
// traced through the constrained chain, then a sample every gap) keep all
// but connectedness, whose windows end at the samples of independent chains.
TYPED_TEST(ConstrainedSamples, EverySampleKeepsEveryConstraintOnAnyNumberOfThreads) {
    for (const bool automatic : {false, true}) {
        for (const sample_case& c : sample_cases()) {
            const std::string name = std::string(c.name) + (automatic ? ", automatic" : ", independent");
            std::vector<std::uint32_t> fixed;
            constraints asked = constraints_for(c, fixed);
            if (automatic) asked.connected = false;
            const constraints k = prepared(c.kind, c.s, c.input, asked, fixed);
            EXPECT_EQ(k.connected, !automatic) << name;
            chain_job job;
            job.kind = c.kind;
            job.s = c.s;
            job.seed = 5;
            job.automatic = automatic;
            job.layout = automatic ? mixing_layout(6, 2) : independent_layout(6);
            job.trials = 20 * c.input.size();
            job.constraints = &k;
            const std::uint32_t samples = job.layout.samples;
            std::vector<std::vector<edge>> one(samples), many(samples);
            const std::vector<std::uint64_t> blocks = block_pairs_of(k, c.input);
            const std::vector<std::uint32_t> degrees = degree_sequence(c.s.n, c.input);
            const std::uint32_t people = c.kind == chain_kind::directed ? c.s.n1 : c.s.n;
            for (auto [threads, into] : {std::pair{1u, &one}, {3u, &many}}) {
                job.threads = threads;
                const samples_report r = run_chains<TypeParam>(job, c.input, whole_range(job.layout),
                                                               [&](std::uint32_t s, const std::vector<edge>& edges) {
                                                                   (*into)[s] = edges;
                                                                   return std::string();
                                                               });
                ASSERT_EQ(r.error, "") << name;
                chain_counts total;
                for (const sample_result& s : r.samples) total += s.counts;
                for (const chain_result& ch : r.chains) {
                    total += ch.burn_in;
                    EXPECT_TRUE(ch.ran) << name;
                    if (automatic) {
                        EXPECT_TRUE(ch.tested) << name;
                    }
                }
                EXPECT_EQ(total.accepted + total.loops + total.existing + total.not_cycles + total.blocks + total.forbidden +
                              total.mutual + total.disconnecting + total.rolled_back,
                          total.trials) << name;
                EXPECT_GT(total.accepted, 0u) << name;
                EXPECT_GT(total.blocks, 0u) << name;
                EXPECT_EQ(total.windows > 0, k.connected) << name;
                if (k.keep_mutual) {
                    EXPECT_GT(total.mutual, 0u) << name;
                }
            }
            for (std::uint32_t s = 0; s < samples; ++s) {
                const std::vector<edge>& sample = one[s];
                EXPECT_TRUE(same_edges(sample, many[s])) << name << " sample " << s;
                EXPECT_FALSE(same_edges(sample, c.input)) << name;
                EXPECT_EQ(as_set(sample).size(), c.input.size()) << name;
                EXPECT_EQ(degree_sequence(c.s.n, sample), degrees) << name;
                EXPECT_EQ(block_pairs_of(k, sample), blocks) << name;
                for (const std::uint32_t m : fixed) EXPECT_TRUE(as_set(sample).count({std::min(c.input[m].a, c.input[m].b), std::max(c.input[m].a, c.input[m].b)})) << name;
                for (const edge& p : sample) EXPECT_FALSE(pair_set_has(k.forbidden, pair_key(p.a, p.b))) << name;
                if (k.connected) {
                    EXPECT_TRUE(connected_graph(people, people, sample)) << name << " sample " << s;
                }
                if (k.keep_mutual) {
                    EXPECT_EQ(mutual_degrees(c.s.n1, sample), mutual_degrees(c.s.n1, c.input)) << name;
                }
            }
            // Successive samples of a chain differ: the gap moved it.
            if (automatic) {
                EXPECT_FALSE(same_edges(one[0], one[1])) << name;
            }
        }
    }
}

// The burn-in's trackers through every constrained chain (the mutual pairs'
// swap moves four slots): r's sums, and the observed edges present (the
// fixed ones always), after every 50 trials equal to those recounted from
// the graph the slots and the fixed edges make.
TEST(ConstrainedSamples, TracedChainsKeepTheirTrackersExact) {
    for (const sample_case& c : sample_cases()) {
        std::vector<std::uint32_t> fixed;
        constraints asked = constraints_for(c, fixed);
        asked.connected = false;
        const constraints k = prepared(c.kind, c.s, c.input, asked, fixed);
        const std::uint32_t e = std::uint32_t(c.input.size()), pool = pool_size(k, e);
        const std::vector<std::uint32_t> degrees = degree_sequence(c.s.n, c.input);
        const auto g = law_row::create(c.s.n), image = law_row::create(c.s.n);
        for (auto [a, b] : c.input) law_row::set(g, a, b), law_row::set(image, a, b);
        std::vector<edge> edges = c.input, slots(pool);
        fill_slots(k, edges, slots.data());
        trace_state st{degrees.data(), assortativity_begin(c.kind, c.s, degrees, edges), observed_begin_pool(pool, e)};
        const trial_loop loop{c.kind, c.s, true, &k, nullptr};
        rng r = rng_seeded(11);
        chain_counts total;
        for (std::uint32_t step = 0; step < 400; ++step) {
            total += run_tracked<law_row>(loop, {g, image, &st}, slots.data(), pool, 50, r);
            take_slots(k, slots.data(), edges);
            const assortativity_sums now = assortativity_begin(c.kind, c.s, degrees, edges);
            ASSERT_TRUE(now.products == st.sums.products) << c.name << " after " << 50 * (step + 1) << " trials";
            std::uint64_t present = 0;
            for (const edge& p : edges) present += law_row::has(image, c.s.n, p.a, p.b);
            ASSERT_EQ(st.share.present, present) << c.name << " after " << 50 * (step + 1) << " trials";
        }
        EXPECT_GT(total.accepted, 0u) << c.name;
        EXPECT_LT(observed_fraction(st.share), 1.0) << c.name;
        law_row::release(g);
        law_row::release(image);
    }
}

// Twelve blocks refuse most trials: the traces' rule grows by the pilot's
// 1 / (1 - f), f the share refused, which the chains' own trials bear out;
// every chain then settles before the bound, as free chains do, and
// independent chains checked at their tails find the same rule.  Fixed
// pairs alone refuse nothing and leave the free chain's rule.
TEST(ConstrainedSamples, TracesOfChainsThatRefuseMostTrialsAreRuledLonger) {
    const sample_case c = sample_cases()[1];  // G(n, m)
    const std::uint32_t e = std::uint32_t(c.input.size());
    for (const bool blocked : {true, false}) {
        constraints asked;
        std::vector<std::uint32_t> fixed;
        if (blocked) {
            asked.block.resize(c.s.n);
            for (std::uint32_t v = 0; v < c.s.n; ++v) asked.block[v] = v % 12;
        } else {
            for (std::uint32_t m = 0; m < e; m += 5) fixed.push_back(m);
        }
        const constraints k = prepared(c.kind, c.s, c.input, asked, fixed);
        chain_job job;
        job.kind = c.kind;
        job.s = c.s;
        job.seed = 8;
        job.automatic = true;
        job.layout = mixing_layout(16, 16);
        job.threads = 4;
        job.constraints = &k;
        const samples_report r = run_chains<law_row>(job, c.input, whole_range(job.layout),
                                                     [](std::uint32_t, const std::vector<edge>&) { return std::string(); });
        ASSERT_EQ(r.error, "");
        chain_counts total;
        for (const chain_result& ch : r.chains) {
            total += ch.burn_in;
            EXPECT_TRUE(ch.settled && !ch.flat) << (blocked ? "blocks" : "fixed");
            // A window of 4E / (1 - f) trials at least (less a point's rounding).
            EXPECT_GE(double(ch.burn_in.trials), 3.9 * e * r.trace_scale) << (blocked ? "blocks" : "fixed");
        }
        const double refused = double(total.blocks) / double(total.trials);
        if (blocked) {
            EXPECT_GT(refused, 0.8);
            EXPECT_NEAR(1 / r.trace_scale, 1 - refused, 0.02);
        } else {
            EXPECT_EQ(r.trace_scale, 1.0);
        }
        job.automatic = false;
        job.layout = independent_layout(4);
        job.trials = 200 * std::uint64_t{e};
        job.check_tail = true;
        const samples_report tails = run_chains<law_row>(job, c.input, whole_range(job.layout),
                                                         [](std::uint32_t, const std::vector<edge>&) { return std::string(); });
        ASSERT_EQ(tails.error, "");
        EXPECT_EQ(tails.trace_scale, r.trace_scale) << "the pilot is the seed's, whatever the chains";
        for (const chain_result& ch : tails.chains) EXPECT_TRUE(ch.tested);
        EXPECT_EQ(tails.samples[0].counts.trials, job.trials);
    }
}

// A connected chain made of many chunks of trials (as the progress counts
// them) ends its last window at the sample's end all the same.
TEST(ConstrainedSamples, ASampleOfManyChunksIsConnected) {
    const sample_case c = sample_cases()[0];
    constraints asked;
    asked.connected = true;
    const constraints k = prepared(c.kind, c.s, c.input, asked);
    progress_counts progress;
    chain_job job;
    job.kind = c.kind;
    job.s = c.s;
    job.trials = progress_chunk + 17;
    job.layout = independent_layout(1);
    job.constraints = &k;
    job.progress = &progress;
    const samples_report r = run_chains<law_row>(job, c.input, whole_range(job.layout), [&](std::uint32_t, const std::vector<edge>& edges) {
        return connected_graph(c.s.n, c.s.n, edges) ? std::string() : std::string("disconnected");
    });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(progress.trials, job.trials);
}

// ---- the check ----

// Each fault of a sample, made on a good one, is what the check of its
// constraint reports.
TEST(ConstraintCheck, CatchesEachKindOfFault) {
    const sides s{6, 12};
    // A digraph: 0 <-> 1 mutual, the rest single arcs, connected.
    const std::vector<edge> input = {{0, 6 + 1}, {1, 6 + 0}, {1, 6 + 2}, {2, 6 + 3}, {3, 6 + 4}, {4, 6 + 5}, {5, 6 + 0}};
    constraints blocks, forbidden, fixed, mutual, connected;
    blocks.block = {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2};
    forbidden.forbidden = make_pair_set({{2, 6 + 0}});
    mutual.keep_mutual = true;
    connected.connected = true;
    const struct {
        const char* fault;
        constraints k;
        std::vector<std::uint32_t> fixed;
        std::vector<edge> sample;
        const char* said;
    } cases[] = {
        {"a block pair changed", blocks, {}, {{0, 6 + 1}, {1, 6 + 0}, {1, 6 + 2}, {2, 6 + 3}, {3, 6 + 0}, {4, 6 + 5}, {5, 6 + 4}},
         "blocks"},
        {"a forbidden arc", forbidden, {}, {{0, 6 + 1}, {1, 6 + 0}, {1, 6 + 3}, {2, 6 + 0}, {3, 6 + 4}, {4, 6 + 5}, {5, 6 + 2}},
         "forbidden"},
        {"the fixed arc gone", fixed, {2}, {{0, 6 + 1}, {1, 6 + 0}, {1, 6 + 3}, {2, 6 + 2}, {3, 6 + 4}, {4, 6 + 5}, {5, 6 + 0}},
         "fixed"},
        {"a mutual pair broken", mutual, {}, {{0, 6 + 2}, {1, 6 + 0}, {1, 6 + 1}, {2, 6 + 3}, {3, 6 + 4}, {4, 6 + 5}, {5, 6 + 0}},
         "mutual"},
        {"disconnected", connected, {}, {{0, 6 + 1}, {1, 6 + 0}, {1, 6 + 2}, {2, 6 + 3}, {3, 6 + 1}, {4, 6 + 5}, {5, 6 + 4}},
         "connected"},
    };
    for (const auto& c : cases) {
        const constraints k = prepared(chain_kind::directed, s, input, c.k, c.fixed);
        auto check = [&](const std::vector<edge>& sample) {
            std::set<std::pair<std::uint32_t, std::uint32_t>> held;
            for (const edge& p : sample) held.insert({p.a, p.b});
            return check_constraints(k, sample, [&](std::uint32_t a, std::uint32_t b) { return held.count({a, b}) > 0; });
        };
        EXPECT_EQ(check(input), "") << c.fault;
        const std::string said = check(c.sample);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.fault << ": " << said;
    }
}

// What the input itself breaks is refused before any chain runs.
TEST(ConstraintCheck, RefusesAnInputThatCannotRunSo) {
    const sides s{6, 6};
    const std::vector<edge> two_triangles = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
    constraints k;
    k.kind = chain_kind::undirected;
    k.s = s;
    k.connected = true;
    EXPECT_NE(prepare_constraints(k, two_triangles, {}, [](edge) { return std::string(); }).find("not"), std::string::npos);
    constraints f;
    f.kind = chain_kind::undirected;
    f.s = s;
    f.forbidden = make_pair_set({{4, 3}});
    EXPECT_NE(prepare_constraints(f, two_triangles, {}, [](edge p) { return std::to_string(p.a) + "-" + std::to_string(p.b); })
                  .find("forbidden pair 3-4"),
              std::string::npos);
    constraints all_fixed;
    all_fixed.kind = chain_kind::undirected;
    all_fixed.s = s;
    EXPECT_NE(prepare_constraints(all_fixed, two_triangles, {0, 1, 2, 3, 4}, [](edge) { return std::string(); }).find("fixed"),
              std::string::npos);
}

}  // namespace
