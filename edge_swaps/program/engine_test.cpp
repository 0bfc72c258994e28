// The engine as a caller outside the program calls it: a job checked,
// planned and run over ranges of its chains.
#include "engine.hpp"

#include "chain_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace {

using namespace edge_swaps;

// What a run handed its sink: each sample's edges and row, by number.
struct handed {
    std::map<std::uint32_t, std::vector<edge>> graphs;
    std::map<std::uint32_t, std::vector<double>> rows;
    samples_report report;
};

handed run_range(engine_job job, std::uint32_t threads, chain_range range) {
    job.threads = threads;
    const run_plan plan = plan_job(job, job_size(job, 0), range);
    EXPECT_EQ(plan.refusal, "");
    study st = begin_study(job);
    handed h;
    std::mutex lock;
    h.report = run_engine(job, plan, range, &st,
                          [&](std::uint32_t k, const std::vector<edge>& edges, const statistic_value* row) {
                              const std::lock_guard<std::mutex> hold(lock);
                              EXPECT_EQ(h.graphs.count(k), 0u) << k;
                              h.graphs[k] = edges;
                              for (std::size_t c = 0; c < st.columns.size(); ++c) {
                                  h.rows[k].push_back(as_double(st.columns[c], row[c]));
                              }
                              return std::string();
                          });
    EXPECT_EQ(h.report.error, "");
    return h;
}

engine_job small_job(chain_kind kind) {
    engine_job job;
    job.kind = kind;
    job.seed = 77;
    job.samples = 12;
    job.swaps = 3000;
    if (kind == chain_kind::undirected) {
        rng r = rng_seeded(5);
        graph_input g;
        EXPECT_EQ(random_simple(60, 300, r, g), "");
        job.edges = g.edges;
        job.s = sides_for(kind, 60, 0);
        EXPECT_EQ(choose_statistics(kind, "triangles,assortativity", job.statistics), "");
    } else {
        job.edges = random_pairs(40, 40, 250, true, 6);
        job.s = sides_for(kind, 40, 0);
        EXPECT_EQ(choose_statistics(kind, "reciprocity", job.statistics), "");
    }
    return job;
}

// A graph's assortativity, as the study computes it.
double assortativity_of(const engine_job& job, const std::vector<edge>& edges) {
    std::vector<const statistic_row*> chosen;
    EXPECT_EQ(choose_statistics(job.kind, "assortativity", chosen), "");
    statistics_work w;
    statistic_value v;
    compute_statistics(chosen, job.kind, job.s.n, job.s.n1, edges, w, &v);
    return v.ratio;
}

// Blocks by node number mod 4 and every ninth edge fixed, prepared for the
// job's graph as a caller prepares them.
constraints blocks_and_fixed(const engine_job& job) {
    constraints k;
    k.kind = job.kind;
    k.s = job.s;
    k.block.resize(job.s.n);
    for (std::uint32_t v = 0; v < job.s.n; ++v) k.block[v] = (job.kind == chain_kind::directed ? v % job.s.n1 : v) % 4;
    std::vector<std::uint32_t> fixed;
    for (std::uint32_t m = 0; m < job.edges.size(); m += 9) fixed.push_back(m);
    EXPECT_EQ(prepare_constraints(k, job.edges, fixed, [](edge) { return std::string(); }), "");
    return k;
}

// The whole run on one thread, and the same run as two parts on three
// threads each, hand the same samples and rows, each once: independent
// chains and chains that mix, free or with constraints (which every sample
// keeps); r at each sample (for the checks) is its assortativity, from the
// study's column or computed apart.
TEST(Engine, AnySplitOfTheChainsMakesTheSameSamplesAndRows) {
    struct row {
        chain_kind kind;
        bool automatic, constrained;
    };
    for (const auto& [kind, automatic, constrained] :
         {row{chain_kind::undirected, false, false}, {chain_kind::directed, false, false},
          {chain_kind::undirected, true, false}, {chain_kind::directed, true, false},
          {chain_kind::undirected, true, true}, {chain_kind::directed, false, true}}) {
        SCOPED_TRACE(std::string(kind_name(kind)) + (automatic ? ", automatic" : "") + (constrained ? ", constrained" : ""));
        engine_job job = small_job(kind);
        job.automatic = automatic;
        const constraints k = blocks_and_fixed(job);
        if (constrained) job.constraints = &k;
        ASSERT_EQ(check_job(job, true), "");
        const chain_layout layout = job_layout(job);
        const handed whole = run_range(job, 1, whole_range(layout));
        ASSERT_EQ(whole.graphs.size(), job.samples);
        const handed first = run_range(job, 3, {0, 5}), rest = run_range(job, 3, {5, layout.chains});
        EXPECT_EQ(first.graphs.size() + rest.graphs.size(), job.samples);
        for (const handed* part : {&first, &rest}) {
            for (const auto& [k, edges] : part->graphs) {
                EXPECT_TRUE(same_edges(edges, whole.graphs.at(k))) << k;
                if (job.constraints) {
                    std::set<std::uint64_t> held;
                    for (const edge& p : edges) held.insert(pair_key(p.a, p.b));
                    EXPECT_EQ(check_constraints(*job.constraints, edges,
                                                [&](std::uint32_t a, std::uint32_t b) { return held.count(pair_key(a, b)) != 0; }),
                              "") << k;
                }
                EXPECT_EQ(part->rows.at(k), whole.rows.at(k)) << k;
                const std::uint32_t at = k - first_sample(part->report);
                EXPECT_EQ(part->report.samples[at].counts.accepted, whole.report.samples[k].counts.accepted) << k;
                EXPECT_EQ(part->report.samples[at].r, assortativity_of(job, edges)) << k;
            }
            for (std::size_t j = 0; j < part->report.chains.size(); ++j) {
                const chain_result& mine = part->report.chains[j];
                const chain_result& same = whole.report.chains[part->report.range.first + j];
                EXPECT_EQ(mine.burn_in.trials, same.burn_in.trials) << j;
                EXPECT_EQ(mine.gap, same.gap) << j;
                EXPECT_EQ(mine.settled, same.settled) << j;
            }
        }
    }
}

// The checks after a run, on figures made here: samples correlated within
// their chains ask for a longer gap and warn of their effective size, a
// chain at the bound warns, and independent samples warn of nothing.
TEST(Engine, TheChecksAfterARunSayWhatTheFiguresShow) {
    engine_job job;
    job.automatic = true;
    job.samples = 200;
    job.edges.resize(100);
    const auto report = [&](double phi) {
        samples_report r;
        r.layout = mixing_layout(200, 4);
        r.range = whole_range(r.layout);
        r.chains.resize(4);
        for (chain_result& c : r.chains) c.ran = c.settled = true;
        rng g = rng_seeded(9);
        double x = 0;
        for (std::uint32_t k = 0; k < 200; ++k) {
            // AR(1) within each chain of 50, from its own start.
            const double noise = double(rng_next(g) >> 11) / 9007199254740992.0 - 0.5;
            x = k % 50 == 0 ? noise : phi * x + noise;
            r.samples.push_back({{}, 0, x});
        }
        return r;
    };
    const run_checks independent = check_run(job, report(0), nullptr);
    EXPECT_FALSE(independent.correlated);
    EXPECT_EQ(independent.warnings, std::vector<std::string>{});
    EXPECT_EQ(independent.chains, 4u);
    EXPECT_EQ(independent.settled, 4u);
    samples_report slow = report(0.9);
    slow.chains[2].settled = false;
    slow.chains[2].last.statistic = -1.5;
    slow.chains[2].last.critical5 = -2.9;
    const run_checks c = check_run(job, slow, nullptr);
    EXPECT_TRUE(c.correlated);
    EXPECT_GT(c.r.lag1.rho, 0.7);
    ASSERT_EQ(c.warnings.size(), 3u);
    EXPECT_THAT(c.warnings[0], testing::MatchesRegex("successive samples are correlated \\(lag-1 of r 0\\.[0-9]+, p [0-9.e+-]+\\): a gap of "
                                                     "1\\.75E accepted swaps is too short for this graph; give --gap 3\\.5"));
    EXPECT_EQ(c.warnings[1], "1 of 4 chains reached the bound of 25000 trials (250E) with no stationary window (the last "
                             "DF-GLS statistic up to -1.5 against -2.9 at 5 %): their samples may still carry the observed network");
    EXPECT_THAT(c.warnings[2], testing::StartsWith("r: effective sample size "));
}

// A job that cannot run says why, without ending the process.
TEST(Engine, RefusesAJobThatCannotRunWithItsReason) {
    const engine_job good = small_job(chain_kind::undirected);
    const struct {
        const char* why;
        void (*spoil)(engine_job&);
    } cases[] = {
        {"the samples are 1 to 10000000, got 0", [](engine_job& j) { j.samples = 0; }},
        {"a swap needs at least two edges, the graph has 1", [](engine_job& j) { j.edges.resize(1); }},
        {"the sides 60, 61 do not fit the kind undirected (sides_for)", [](engine_job& j) { j.s.n = 61; }},
        {"the pair 3 3 does not fit the undirected graph's nodes and form", [](engine_job& j) { j.edges[7] = {3, 3}; }},
        {"the pair 1 70 does not fit the undirected graph's nodes and form", [](engine_job& j) { j.edges[7] = {1, 70}; }},
        {" is given twice", [](engine_job& j) { j.edges[7] = {j.edges[2].b, j.edges[2].a}; }},
        {"a connected null model takes swaps S a sample, not automatic ones",
         [](engine_job& j) {
             static constraints connected;
             connected.kind = j.kind, connected.s = j.s, connected.connected = true;
             j.constraints = &connected;
             j.automatic = true;
         }},
        {"the constraints were prepared for another graph",
         [](engine_job& j) {
             static constraints directed;
             directed.kind = chain_kind::directed, directed.s = sides_for(chain_kind::directed, 30, 0);
             j.constraints = &directed;
         }},
    };
    for (const auto& c : cases) {
        engine_job job = good;
        c.spoil(job);
        EXPECT_NE(check_job(job, true).find(c.why), std::string::npos) << c.why << ": " << check_job(job, true);
    }
    EXPECT_EQ(check_representation("graph_none"), "no representation named graph_none; the list has " +
                                                      [] {
                                                          std::string all;
                                                          for (const char* n : representation_names()) all += std::string(all.empty() ? "" : ", ") + n;
                                                          return all;
                                                      }());
    engine_job job = good;
    job.graph = "graph_none";
    EXPECT_EQ(plan_job(job, job_size(job, 0), whole_range(job_layout(job))).refusal, "no representation named graph_none");
}

}  // namespace
