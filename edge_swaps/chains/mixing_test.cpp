// The mixing diagnostics against outside judges: the tracked assortativity
// against statistics.cpp's from scratch along the real chains of every kind,
// DF-GLS against a plain least-squares fit of its own regression and against
// NumPy's, the tests' rates over many seeded series of known processes, and
// the table's interval and quantiles against SciPy's and NumPy's values.
#include "generators.hpp"
#include "mixing.hpp"
#include "module_rows.hpp"
#include "samples.hpp"
#include "statistics.hpp"
#include "study.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace edge_swaps;

using Row = graph_linear_hash::row;

// statistics.cpp's r of a graph in the chains' form.  A two-mode graph is
// given to it as the digraph of its sides, both padded to the larger one
// (nodes without edges add nothing to the sums).
double assortativity_from_scratch(chain_kind kind, sides s, const std::vector<edge>& edges) {
    chain_kind as = kind == chain_kind::two_mode ? chain_kind::directed : kind;
    std::uint32_t n = s.n, n1 = s.n1;
    std::vector<edge> given = edges;
    if (kind == chain_kind::two_mode) {
        n1 = std::max(s.n1, s.n - s.n1), n = 2 * n1;
        for (edge& p : given) p.b = p.b - s.n1 + n1;
    }
    std::vector<const statistic_row*> chosen;
    EXPECT_EQ(choose_statistics(as, "assortativity", chosen), "");
    statistics_work w;
    statistic_value r;
    compute_statistics(chosen, as, n, n1, given, w, &r);
    return r.ratio;
}

bool same_double(double x, double y) { return std::isnan(x) ? std::isnan(y) : x == y; }

// Kind's chain on a linear-probing set, one trial at a time, with the sums
// and the observed share moved by each accepted swap as the chain would move
// them (assortativity_sums' comment), held every `every` trials to r from
// scratch (bit for bit) and to the observed edges counted in the graph.
template <chain_kind Kind>
void follow_chain(sides s, const std::vector<edge>& start, std::uint64_t trials, std::uint64_t every) {
    using chain = chain_of<Row, Kind>;
    const auto g = Row::create(s.n), observed = Row::create(s.n);
    for (const edge& p : start) Row::set(g, p.a, p.b), Row::set(observed, p.a, p.b);
    std::vector<edge> edges = start;
    const std::uint32_t e = std::uint32_t(edges.size());
    const std::vector<std::uint32_t> degree = degree_sequence(s.n, start);
    assortativity_sums sums = assortativity_begin(Kind, s, degree, start);
    observed_share share = observed_begin(e);
    const double first = assortativity_value(sums);
    EXPECT_TRUE(same_double(first, assortativity_from_scratch(Kind, s, edges)));
    rng r = rng_seeded(7);
    chain_counts c;
    for (std::uint64_t k = 1; k <= trials; ++k) {
        const auto t = chain::draw(r, s, e);
        const std::uint64_t accepted = c.accepted, reversals = c.reversals;
        const edge i = edges[t.i], j = edges[t.j];
        edge old[3] = {i, j, {}};
        std::uint32_t slots[3] = {t.i, t.j, 0}, changed = 2;
        if constexpr (Kind == chain_kind::directed) {
            if (t.k != no_slot) old[2] = edges[t.k], slots[2] = t.k, changed = 3;
        }
        chain::apply(g, s, edges.data(), t, c);
        if (c.accepted != accepted) {
            if (c.reversals != reversals) {
                const edge made[3] = {edges[slots[0]], edges[slots[1]], edges[slots[2]]};
                assortativity_replace(sums, degree.data(), old, made, 3);
            } else if constexpr (Kind == chain_kind::undirected) {
                // {a, b}, {c, d} made {a, c}, {b, d}: c and d as the coin read slot j.
                assortativity_swap(sums, degree.data(), i.a, i.b, edges[t.i].b, edges[t.j].b);
            } else {
                // {a, x}, {b, y} made {a, y}, {b, x}.
                assortativity_swap(sums, degree.data(), i.a, i.b, j.b, j.a);
            }
            for (std::uint32_t m = 0; m < changed; ++m) {
                observed_slot(share, slots[m], Row::has(observed, s.n, edges[slots[m]].a, edges[slots[m]].b));
            }
        }
        if (k % every) continue;
        ASSERT_TRUE(same_double(assortativity_value(sums), assortativity_from_scratch(Kind, s, edges)))
            << kind_name(Kind) << " after " << k << " trials";
        std::uint64_t present = 0;
        for (const edge& p : edges) present += Row::has(observed, s.n, p.a, p.b);
        ASSERT_EQ(share.present, present) << kind_name(Kind) << " after " << k << " trials";
    }
    // The chain moved r and took most observed edges away, so the sums were
    // held to something that changed.
    EXPECT_NE(assortativity_value(sums), first) << kind_name(Kind);
    EXPECT_LT(observed_fraction(share), 0.5) << kind_name(Kind);
    if (Kind == chain_kind::directed) {
        EXPECT_GT(c.reversals, 0u);
    }
    Row::release(g);
    Row::release(observed);
}

TEST(Mixing, TrackedAssortativityIsTheStatisticsOwnAlongEveryChain) {
    rng r = rng_seeded(3);
    graph_input skewed, two_mode, digraph;
    ASSERT_EQ(random_power_law(300, 1200, 2.3, r, skewed), "");
    ASSERT_EQ(random_two_mode(25, 60, 300, false, r, two_mode), "");
    // Small and sparse enough for 3-cycles whose reversal is allowed.
    ASSERT_EQ(random_digraph(10, 20, r, digraph), "");
    for (edge& p : digraph.edges) p.b += 10;
    follow_chain<chain_kind::undirected>({300, 300}, skewed.edges, 30000, 500);
    follow_chain<chain_kind::two_mode>({25, 85}, two_mode.edges, 30000, 500);
    follow_chain<chain_kind::directed>({10, 20}, digraph.edges, 300000, 500);
}

// ---- DF-GLS ----

// A 64-bit LCG (Knuth's MMIX constants), the same in any language: the
// uniform draws of the fixed trace below.
struct lcg {
    std::uint64_t x;
    double next() {
        x = 6364136223846793005u * x + 1442695040888963407u;
        return static_cast<double>(x >> 11) * 0x1.0p-53;
    }
};

// y_t = 0.6 y_(t-1) + e_t, e uniform on (-1/2, 1/2), from seed 42.
std::vector<double> fixed_trace(std::size_t T) {
    lcg u{42};
    std::vector<double> y(T);
    for (std::size_t t = 0; t < T; ++t) y[t] = (t ? 0.6 * y[t - 1] : 0) + u.next() - 0.5;
    return y;
}

// DF-GLS's statistic at k lags by the normal equations, solved by Gauss-Jordan
// elimination with partial pivoting on [X'X | I].
double dfgls_by_normal_equations(const std::vector<double>& y, std::size_t k) {
    const std::size_t T = y.size(), m = k + 1;
    const double alpha = 1 - 7.0 / double(T);
    double zy = y[0], zz = 1;
    for (std::size_t t = 1; t < T; ++t) zy += (1 - alpha) * (y[t] - alpha * y[t - 1]), zz += (1 - alpha) * (1 - alpha);
    std::vector<double> d(T);
    for (std::size_t t = 0; t < T; ++t) d[t] = y[t] - zy / zz;
    std::vector<std::vector<double>> a(m, std::vector<double>(2 * m + 1, 0));
    std::vector<std::vector<double>> rows;
    for (std::size_t t = k + 1; t < T; ++t) {
        std::vector<double> row = {d[t - 1]};
        for (std::size_t j = 1; j <= k; ++j) row.push_back(d[t - j] - d[t - j - 1]);
        row.push_back(d[t] - d[t - 1]);
        for (std::size_t p = 0; p < m; ++p) {
            for (std::size_t q = 0; q < m; ++q) a[p][q] += row[p] * row[q];
            a[p][2 * m] += row[p] * row[m];
        }
        rows.push_back(row);
    }
    for (std::size_t p = 0; p < m; ++p) a[p][m + p] = 1;
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        for (std::size_t p = col + 1; p < m; ++p) {
            if (std::abs(a[p][col]) > std::abs(a[pivot][col])) pivot = p;
        }
        std::swap(a[col], a[pivot]);
        for (std::size_t p = 0; p < m; ++p) {
            if (p == col) continue;
            const double f = a[p][col] / a[col][col];
            for (std::size_t q = 0; q <= 2 * m; ++q) a[p][q] -= f * a[col][q];
        }
    }
    std::vector<double> b(m);
    for (std::size_t p = 0; p < m; ++p) b[p] = a[p][2 * m] / a[p][p];
    double rss = 0;
    for (const auto& row : rows) {
        double e = row[m];
        for (std::size_t p = 0; p < m; ++p) e -= b[p] * row[p];
        rss += e * e;
    }
    const double inverse00 = a[0][m] / a[0][0];
    return b[0] / std::sqrt(rss / double(rows.size() - m) * inverse00);
}

TEST(Mixing, DfglsStatisticIsItsRegressionsByOtherMeans) {
    const std::vector<double> y = fixed_trace(120);
    // NumPy 1.24's lstsq and inv on the same rows (a script of twenty lines).
    const struct {
        std::uint32_t lags;
        double numpy;
    } cases[] = {{0, -5.054708692466022}, {1, -4.037301019854442}, {4, -3.429943150384273}};
    for (const auto& c : cases) {
        const dfgls_result r = dfgls_test(y.data(), y.size(), c.lags);
        EXPECT_NEAR(r.statistic, c.numpy, 1e-10 * std::abs(c.numpy)) << c.lags;
        EXPECT_NEAR(r.statistic, dfgls_by_normal_equations(y, c.lags), 1e-10 * std::abs(c.numpy)) << c.lags;
        EXPECT_EQ(r.lags, c.lags);
        EXPECT_EQ(r.critical5, dfgls_critical(120, c.lags, test_level::five_percent));
        EXPECT_TRUE(r.stationary);
    }
    // The chosen lag's statistic is that lag's.
    const dfgls_result chosen = dfgls_test(y.data(), y.size(), dfgls_chosen_lags);
    EXPECT_LE(chosen.lags, 12u);  // Schwert's bound at T = 120
    EXPECT_EQ(chosen.statistic, dfgls_test(y.data(), y.size(), chosen.lags).statistic);
}

TEST(Mixing, DfglsCriticalValuesAreCheungAndLaisSurface) {
    const struct {
        std::size_t T;
        std::uint32_t lags;
        double five, ten;
    } cases[] = {
        {200, 0, -2.03459285, -1.719559225},
        {100, 4, -2.076181848, -1.77125642},
        {50, 8, -2.067628672, -1.77170088},
        {1000, 2, -1.964108828656, -1.64229297744},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(dfgls_critical(c.T, c.lags, test_level::five_percent), c.five, 1e-12) << c.T;
        EXPECT_NEAR(dfgls_critical(c.T, c.lags, test_level::ten_percent), c.ten, 1e-12) << c.T;
    }
}

// A standard normal deviate (Box and Muller's cosine).
double normal(rng& r) {
    const double u = (static_cast<double>(rng_next(r) >> 11) + 0.5) * 0x1.0p-53;
    const double v = static_cast<double>(rng_next(r) >> 11) * 0x1.0p-53;
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

// y_t = phi y_(t-1) + e_t from y_0 = e_0, e standard normal.
std::vector<double> ar1(double phi, std::size_t T, rng& r) {
    std::vector<double> y(T);
    for (std::size_t t = 0; t < T; ++t) y[t] = (t ? phi * y[t - 1] : 0) + normal(r);
    return y;
}

// The share of `series` seeded series of T values of the process that DF-GLS
// finds stationary at 5 %, lags by AIC.
double dfgls_rejections(double phi, std::size_t T, std::uint32_t series) {
    rng r = rng_seeded(11);
    std::uint32_t rejected = 0;
    for (std::uint32_t k = 0; k < series; ++k) {
        const std::vector<double> y = ar1(phi, T, r);
        rejected += dfgls_test(y.data(), T, dfgls_chosen_lags).stationary;
    }
    return rejected / double(series);
}

// The size at the unit root near its 5 % (7 % over 1000 series: the AIC's
// lags; binomial sd 1.3 % over 400), and the power where the trace reverts:
// white noise, and an AR(1) whose shocks last a few steps, over 200 values,
// as a window of a trace holds.
TEST(Mixing, DfglsRejectsStationaryTracesAndRandomWalksNearFivePercent) {
    const double walk = dfgls_rejections(1.0, 200, 400), noise = dfgls_rejections(0.0, 200, 400),
                 shocks = dfgls_rejections(0.5, 200, 400);
    RecordProperty("rejections", std::to_string(walk) + " " + std::to_string(noise) + " " + std::to_string(shocks));
    EXPECT_GE(walk, 0.02);
    EXPECT_LE(walk, 0.10);
    EXPECT_GE(noise, 0.95);
    EXPECT_GE(shocks, 0.95);
}

TEST(Mixing, DfglsHasNoStatisticForTracesTooShortOrFlat) {
    const std::vector<double> flat(100, 0.25), y = fixed_trace(100);
    EXPECT_TRUE(std::isnan(dfgls_test(flat.data(), flat.size(), dfgls_chosen_lags).statistic));
    EXPECT_FALSE(dfgls_test(flat.data(), flat.size(), 0).stationary);
    EXPECT_TRUE(std::isnan(dfgls_test(y.data(), dfgls_min_length - 1, dfgls_chosen_lags).statistic));
    EXPECT_TRUE(std::isnan(dfgls_test(y.data(), 40, 19).statistic));  // 2k + 3 > T
    EXPECT_FALSE(std::isnan(dfgls_test(y.data(), 40, 18).statistic));
}

// ---- The gap and the samples ----

TEST(Mixing, LagOneAutocorrelationPairsValuesWithinTheirRun) {
    const double x[] = {1, 2, 4, 3, 5};  // deviations from 3: -2 -1 1 0 2, squares 10
    const std::uint64_t one[] = {5}, split[] = {2, 3}, singles[] = {1, 1, 1, 1, 1};
    const lag1_result whole = lag1_test(x, 5, one, 1);
    EXPECT_DOUBLE_EQ(whole.rho, 0.1);  // (2 - 1 + 0 + 0) / 10
    EXPECT_EQ(whole.pairs, 4u);
    EXPECT_DOUBLE_EQ(whole.z, (0.1 + 4.0 / 20) * 5 / 2);
    EXPECT_DOUBLE_EQ(whole.p, std::erfc(whole.z / std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(lag1_test(x, 5, split, 2).rho, 0.2);  // (2 + 0 + 0) / 10: the pair 2, 4 spans two runs
    EXPECT_TRUE(std::isnan(lag1_test(x, 5, singles, 5).rho));
    const double flat[] = {2, 2, 2};
    const std::uint64_t three[] = {3};
    EXPECT_TRUE(std::isnan(lag1_test(flat, 3, three, 1).p));
}

// The share of seeded studies in which the lag-1 test rejects at 5 %: each
// `runs` chains of `length` values of an AR(1).
double lag1_rejections(double phi, std::uint64_t runs, std::uint64_t length, std::uint32_t studies) {
    rng r = rng_seeded(13);
    const std::vector<std::uint64_t> split(runs, length);
    std::uint32_t rejected = 0;
    for (std::uint32_t k = 0; k < studies; ++k) {
        std::vector<double> x;
        for (std::uint64_t c = 0; c < runs; ++c) {
            const std::vector<double> y = ar1(phi, length, r);
            x.insert(x.end(), y.begin(), y.end());
        }
        rejected += lag1_test(x.data(), x.size(), split.data(), runs).p < 0.05;
    }
    return rejected / double(studies);
}

TEST(Mixing, LagOneTestRejectsAtFivePercentForIndependentValues) {
    // 1000 studies: binomial sd 0.7 %.
    const double one_run = lag1_rejections(0.0, 1, 200, 1000), many_runs = lag1_rejections(0.0, 40, 25, 1000);
    RecordProperty("rejections", std::to_string(one_run) + " " + std::to_string(many_runs));
    EXPECT_GE(one_run, 0.03);
    EXPECT_LE(one_run, 0.075);
    EXPECT_GE(many_runs, 0.03);
    EXPECT_LE(many_runs, 0.075);
    // rho = 0.2 over 1000 values is 6 standard errors out.
    EXPECT_GE(lag1_rejections(0.2, 1, 1000, 200), 0.99);
    EXPECT_GE(lag1_rejections(0.2, 40, 25, 200), 0.99);
}

TEST(Mixing, EffectiveSizeOfProcessesWithKnownAutocorrelationTime) {
    rng r = rng_seeded(17);
    const std::uint64_t n = 200000;
    const std::uint64_t one[] = {n};
    // tau = (1 + phi) / (1 - phi).
    const struct {
        double phi, share, tolerance;
    } cases[] = {{0.0, 1.0, 0.05}, {0.5, 1.0 / 3, 0.05}, {0.9, 1.0 / 19, 0.15}};
    for (const auto& c : cases) {
        const std::vector<double> y = ar1(c.phi, n, r);
        EXPECT_NEAR(effective_size(y.data(), n, one, 1) / n, c.share, c.tolerance * c.share) << c.phi;
    }
    // 200 chains of 1000: the same estimate; runs of one: exactly n.
    std::vector<double> x;
    for (int chain = 0; chain < 200; ++chain) {
        const std::vector<double> y = ar1(0.5, 1000, r);
        x.insert(x.end(), y.begin(), y.end());
    }
    const std::vector<std::uint64_t> chains(200, 1000), singles(n, 1);
    EXPECT_NEAR(effective_size(x.data(), n, chains.data(), chains.size()) / n, 1.0 / 3, 0.05 / 3);
    EXPECT_EQ(effective_size(x.data(), n, singles.data(), n), double(n));
    // Ten chains that stay around ten different means: about one sample a chain.
    std::vector<double> apart(n);
    for (std::uint64_t i = 0; i < n; ++i) apart[i] = double(i / (n / 10)) + 0.01 * normal(r);
    const std::vector<std::uint64_t> tenths(10, n / 10);
    EXPECT_LT(effective_size(apart.data(), n, tenths.data(), 10), 20.0);
    const std::vector<double> flat(10, 1.5);
    EXPECT_TRUE(std::isnan(effective_size(flat.data(), 10, singles.data(), 10)));
}

// ---- The table ----

TEST(Mixing, IncompleteBetaAndClopperPearsonAgreeWithScipy) {
    // SciPy 1.10's special.betainc.
    const struct {
        double a, b, x, value;
    } betas[] = {
        {0.5, 0.5, 0.3, 0.3690101195655454},   {2, 3, 0.4, 0.5247999999999999},
        {10, 20, 0.9, 0.9999999999999593},     {1e3, 2e3, 0.33, 0.35063267613295773},
        {5e4, 5e4, 0.5012, 0.7760575202635362}, {1, 1, 0.7, 0.7},
        {0.1, 10, 0.01, 0.8244896709066979},
    };
    for (const auto& c : betas) {
        EXPECT_NEAR(incomplete_beta(c.a, c.b, c.x), c.value, 1e-9 * c.value) << c.a << " " << c.b << " " << c.x;
    }
    // SciPy 1.10's stats.beta.ppf at 2.5 % and 97.5 %; R's binom.test(5, 10)
    // gives 0.1870860 0.8129140.
    const struct {
        std::uint64_t k, n;
        double low, high;
    } intervals[] = {
        {0, 10, 0.0, 0.3084971078187608},
        {5, 10, 0.18708602844739855, 0.8129139715526015},
        {10, 10, 0.6915028921812392, 1.0},
        {1, 1000, 2.5317487491294045e-05, 0.005558924279826672},
        {25, 1000, 0.016242535696882228, 0.03668482305192304},
        {500, 1000, 0.46854917297179216, 0.5314508270282079},
        {3, 100000, 6.186763958922033e-06, 8.7670202566362e-05},
        {49000, 100000, 0.48689697237908913, 0.4931036077125413},
    };
    for (const auto& c : intervals) {
        const interval got = clopper_pearson(c.k, c.n, 0.95);
        EXPECT_NEAR(got.low, c.low, 1e-9 * c.low) << c.k << " of " << c.n;
        EXPECT_NEAR(got.high, c.high, 1e-9 * c.high) << c.k << " of " << c.n;
    }
    // None or all of n: the interval's end in closed form, (alpha / 2)^(1/n).
    for (const std::uint64_t n : {1u, 7u, 400u}) {
        EXPECT_NEAR(clopper_pearson(0, n, 0.9).high, 1 - std::pow(0.05, 1.0 / n), 1e-12) << n;
        EXPECT_NEAR(clopper_pearson(n, n, 0.9).low, std::pow(0.05, 1.0 / n), 1e-12) << n;
    }
}

TEST(Mixing, TableOfTheObservedValueAgainstItsSamples) {
    const double nan = std::nan("");
    const std::vector<double> ten = {7, 3, 1, 9, 10, 2, 5, 4, 8, 6};
    const std::vector<double> seven = {3.0, -1.0, 7.5, 2.0, 2.0, 10.0, 0.25};
    const struct {
        double observed;
        const std::vector<double>& samples;
        std::uint64_t above, below;
        interval p;      // Clopper-Pearson's (SciPy) on the smaller side, doubled
        double q025, q975;  // NumPy 1.24's percentile
    } cases[] = {
        // One sample (10) at or above 10: 1 of 10 gives [0.00253, 0.44502].
        {10, ten, 1, 10, {2 * 0.0025285785444617848, 2 * 0.4450161170281954}, 1.225, 9.775},
        {0, ten, 10, 0, {0, 2 * 0.3084971078187608}, 1.225, 9.775},
        // The middle of the samples: both sides 5 of 10, an interval past 1 cut to 1.
        {5.5, ten, 5, 5, {2 * 0.18708602844739855, 1}, 1.225, 9.775},
        {2, seven, 5, 4, {2 * 0.184051567640083, 1}, -0.8125, 9.625},
    };
    for (const auto& c : cases) {
        const null_table t = tabulate_null(c.observed, c.samples.data(), c.samples.size());
        const double n = double(c.samples.size());
        EXPECT_TRUE(t.defined);
        EXPECT_EQ(t.above, c.above) << c.observed;
        EXPECT_EQ(t.below, c.below) << c.observed;
        EXPECT_DOUBLE_EQ(t.p_above, (c.above + 1) / (n + 1)) << c.observed;
        EXPECT_DOUBLE_EQ(t.p_below, (c.below + 1) / (n + 1)) << c.observed;
        EXPECT_NEAR(t.p_interval.low, c.p.low, 1e-9) << c.observed;
        EXPECT_NEAR(t.p_interval.high, c.p.high, 1e-9) << c.observed;
        EXPECT_DOUBLE_EQ(t.q025, c.q025) << c.observed;
        EXPECT_DOUBLE_EQ(t.q975, c.q975) << c.observed;
        // The program's two-sided p is twice the smaller side's.
        const statistic_summary s = summarise(c.observed, c.samples.data(), c.samples.size());
        EXPECT_DOUBLE_EQ(s.p, std::min(1.0, 2 * std::min(t.p_above, t.p_below))) << c.observed;
    }
    const std::vector<double> with_nan = {1, nan, 3};
    EXPECT_FALSE(tabulate_null(2, with_nan.data(), 3).defined);
    EXPECT_FALSE(tabulate_null(nan, ten.data(), 10).defined);
    EXPECT_FALSE(tabulate_null(1, ten.data(), 0).defined);
    const double one = 4;
    EXPECT_EQ(quantile7(&one, 1, 0.975), 4);
}

}  // namespace
