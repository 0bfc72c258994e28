// Whether a swap chain has mixed, and what a null-model study's table needs
// beside z and the two-sided p: free functions over plain numbers, for the
// chains to update and the study to read.
//
// The method is Dutta, Fosdick and Clauset's ("Sampling random graphs with
// specified degree sequences", arXiv:2105.12120): follow a statistic that
// every swap updates cheaply, the degree assortativity r, until a unit-root
// test, the DF-GLS, finds the trace stationary (the burn-in is over); then
// take a sample every G trials, G grown until the lag-1 autocorrelation of
// the samples' values is indistinguishable from zero.  The parts:
//
//   the trace, O(1) a swap
//     assortativity_sums   r's integer sums: a swap moves one, by (d_a - d_d)(d_c - d_b)
//     observed_share       how many of the observed network's edges are still present
//   the burn-in
//     dfgls_test           Elliott, Rothenberg and Stock's test on a trace, its lags by AIC,
//                          Cheung and Lai's finite-sample critical values
//   the gap and the samples (values in runs, one run a chain, in its order)
//     lag1_test            the lag-1 autocorrelation over successive samples and its test
//     effective_size       Geyer's initial monotone sequence estimate of the ESS
//   the table
//     null_table           the samples at least as extreme on each side, both one-sided
//                          p-values, Clopper and Pearson's interval on p, the 2.5 % and
//                          97.5 % quantiles
//     incomplete_beta, beta_quantile, clopper_pearson, quantile7: what it is made of
//
// Every function of many values is pure and takes them as a pointer and a
// count; a value that is NaN makes its figures NaN.  The figures are
// computed on one thread, once a run (std::lgamma, which the interval uses,
// sets a global).
#pragma once

#include "edges.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace edge_swaps {

// ---- The trace: degree assortativity, exact, at a multiply a swap ----------
//
// r is Pearson's correlation of the degrees x and y at the two ends of an
// edge, as statistics.hpp defines it for each kind, from exact sums over the
// P pairs: r = (P Sxy - Sx Sy) / sqrt((P Sxx - Sx^2)(P Syy - Sy^2)).  In the
// chains' form (edges.hpp) every edge {a, b} has x = d_a and y = d_b, with
// d the degree array over all n nodes (a digraph's out-degree at a tail a,
// in-degree at N + h), so every kind's Sxy is a multiple of one sum,
// products = sum over the edges of d_a d_b, and only that sum depends on the
// sample; the others are fixed by the degrees:
//   undirected  both orientations of each edge: P = 2E, Sx = Sy = sum_v d_v^2,
//               Sxx = Syy = sum_v d_v^3, Sxy = 2 products
//   directed    an arc a -> h: x the out-degree of a, y the in-degree of h;
//   two-mode    x the side-one end's degree, y the side-two end's: P = E,
//               Sx = sum over side one (v < n1) of d_v^2, Sy over side two,
//               Sxx and Syy the cubes, Sxy = products.
// A swap replaces {a, b} and {c, d} by {a, c} and {b, d}, so products moves by
//   d_a d_c + d_b d_d - d_a d_b - d_c d_d = (d_a - d_d)(d_c - d_b):
//   undirected  slot i {a, b}, slot j read in the coin's order {c, d}, made {a, c}, {b, d}:
//               assortativity_swap(a, b, c, d)
//   two-mode, directed  {a, x}, {b, y} made {a, y}, {b, x}: assortativity_swap(a, x, y, b),
//               a move of (d_a - d_b)(d_y - d_x) (for arcs: out_a, out_b against in_y, in_x)
//   a digraph's 3-cycle reversal, u -> v -> w -> u made v -> u, w -> v, u -> w: the
//               three new products less the three old, assortativity_replace
// The differences are below 2^32 in size, their product below 2^64 and the
// sum below E 2^64 < 2^96: exact in 128 bits, so the tracked r is, bit for
// bit, statistics.hpp's r of the graph the chain is in.
struct assortativity_sums {
    using sum = unsigned __int128;
    bool undirected = true;   // P, Sxy count both orientations of an edge; Sx = Sy, Sxx = Syy
    sum pairs = 0;            // P
    sum sx = 0, sy = 0;       // sum of x, of y over the pairs (of d^2 over the nodes)
    sum sxx = 0, syy = 0;     // sum of x^2, of y^2 (of d^3 over the nodes)
    sum products = 0;         // sum over the edges of d_a d_b; below E 2^64
};

// The sums of a graph of the kind in the chains' form, with s its sides and
// degree its degree_sequence.
assortativity_sums assortativity_begin(chain_kind kind, sides s, const std::vector<std::uint32_t>& degree,
                                       const std::vector<edge>& edges);

// Edges {a, b} and {c, d} made {a, c} and {b, d}: one multiply, and four
// degree reads (4n bytes of degrees).
inline void assortativity_swap(assortativity_sums& s, const std::uint32_t* degree, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c, std::uint32_t d) {
    const std::int64_t left = std::int64_t{degree[a]} - degree[d], right = std::int64_t{degree[c]} - degree[b];
    // Modulo 2^128 the negative moves add exactly; the sum itself is never negative.
    s.products += static_cast<assortativity_sums::sum>(static_cast<__int128>(left) * right);
}

// The count edges of old made those of made (the degrees unchanged: a
// reversal's three arcs).
inline void assortativity_replace(assortativity_sums& s, const std::uint32_t* degree, const edge* old, const edge* made,
                                  std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
        s.products += std::uint64_t{degree[made[k].a]} * degree[made[k].b];
        s.products -= std::uint64_t{degree[old[k].a]} * degree[old[k].b];
    }
}

// r from the sums: NaN where x or y does not vary.  statistics.hpp's
// assortativity is this function of assortativity_begin's sums.
double assortativity_value(const assortativity_sums& s);

// ---- The trace: the observed network's edges still present -----------------
//
// A bit a slot of the edge array, set while the slot holds an edge of the
// observed network (each observed edge is in one slot at most: the graph
// stays simple), and their count.  The chain that makes a swap says whether
// each new edge is an observed one: a lookup in a representation of the
// observed graph (the image the copies are reset from, where there is one),
// so an accepted swap costs two lookups more and a refused trial nothing.
// Memory: E/8 bytes.
struct observed_share {
    std::vector<std::uint64_t> bits;  // bit i % 64 of word i / 64: slot i holds an observed edge; bits from E on zero
    std::uint64_t present = 0;        // the bits set
    std::uint64_t edges = 0;          // E
};

// Every one of the e slots holds its observed edge.
observed_share observed_begin(std::uint64_t e);

// Slot i now holds an edge that is (observed) or is not an observed one.
inline void observed_slot(observed_share& o, std::uint32_t i, bool observed) {
    std::uint64_t& word = o.bits[i / 64];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    o.present -= (word & bit) != 0;
    word = observed ? word | bit : word & ~bit;
    o.present += observed;
}

inline double observed_fraction(const observed_share& o) {
    return static_cast<double>(o.present) / static_cast<double>(o.edges);
}

// ---- The burn-in: DF-GLS -------------------------------------------------------
//
// Elliott, Rothenberg and Stock (1996, Econometrica 64:813), with a constant
// only: a stationary chain's trace varies around its mean, with no trend.
// The trace y_1..y_T is demeaned by GLS at the local alternative
// alpha = 1 - 7/T: mu the least-squares fit of the quasi-differences
// (y_1, y_t - alpha y_(t-1)) on (1, 1 - alpha), y^d = y - mu; then the
// Dickey-Fuller regression without deterministic terms
//   dy^d_t = gamma y^d_(t-1) + sum_(j=1..k) delta_j dy^d_(t-j) + e_t,   t = k+2..T,
// and the statistic is gamma's t-ratio.  Its null is a unit root: the trace
// wanders, as it does while the chain still drifts away from the observed
// network; a statistic below the critical value rejects it, and the trace is
// stationary.
//
// The lags k: the least AIC(k) = ln s2_k + 2k / m over k = 0..kmax on the
// common m = T - kmax - 1 rows t = kmax+2..T, with s2_k the residuals' mean
// square and kmax = floor(12 (T/100)^(1/4)) (Schwert 1989), fitted to the
// trace less its plain mean, as Perron and Qu (2007, Economics Letters 94:12)
// advise for the choice (the GLS residuals of a stationary trace keep a level
// near y_1, which without a constant looks persistent and draws the longest
// lags).  The statistic is then the k-lag regression's on y^d, over all the
// rows t = k+2..T.  Over 1000 seeded traces of T = 200 (100, 1000): a random
// walk rejected in 7.0 % (7.2, 6.0), white noise in 97 % (94, 99), an AR(1)
// of 0.9 in 97 % (66, 100).  Ng and Perron's (2001) modified AIC, built for
// the size near a unit root (5.6 % at T = 200), rejected white noise in 76 %
// only, MAIC on the GLS residuals in 36 %; the BIC, 100 % of white noise
// but 17 % of a random walk with MA(1) errors of -0.5 (AIC 10.5 %).
//
// Critical values: Cheung and Lai's (1995, Oxford Bulletin of Economics and
// Statistics 57:411, table 1) response surface for the constant case,
// estimated over finite samples and lags,
//   cv(T, k) = t0 + t1/T + t2/T^2 + f1 (k/T) + f2 (k/T)^2 + f3 (k/T)^3,
// 5 %: (-1.948, -17.839, 104.086, 0.802, 5.558, -18.332), 10 %: (-1.624,
// -19.888, 155.231, 0.709, 5.480, -16.055); at T = 200 and k = 0 the 5 %
// value is -2.035 (asymptotically -1.948, Dickey and Fuller's without a
// constant).  They give no 1 % value.
//
// Cost: O(T kmax^2): one QR of the T x (kmax + 1) rows gives every k's fit
// (the nested models share its reflections), a second the chosen one's.
// Traces shorter than dfgls_min_length, or that do not vary, have no
// statistic (NaN, not stationary).
inline constexpr std::size_t dfgls_min_length = 30;
inline constexpr std::uint32_t dfgls_chosen_lags = 0xffffffffu;  // lags: the AIC's choice

enum class test_level { five_percent, ten_percent };

struct dfgls_result {
    double statistic = std::numeric_limits<double>::quiet_NaN();  // gamma's t-ratio
    std::uint32_t lags = 0;                                         // k
    double critical5 = std::numeric_limits<double>::quiet_NaN();    // Cheung and Lai's at (T, k)
    double critical10 = std::numeric_limits<double>::quiet_NaN();
    bool stationary = false;  // statistic < critical5: the unit root rejected at 5 %
};

// The test on trace[0..T-1] with k = lags, or chosen where lags is dfgls_chosen_lags
// (a given k must leave more rows than regressors: 2k + 3 <= T).
dfgls_result dfgls_test(const double* trace, std::size_t T, std::uint32_t lags);

double dfgls_critical(std::size_t T, std::uint32_t lags, test_level level);

// ---- The gap and the samples -------------------------------------------------
//
// A study's n values (of one statistic) come in runs, one a chain, each in
// the order its chain made them: runs[0] values, then runs[1], ... summing
// to n (independent samples: n runs of 1).  Successive means within a run;
// the mean m and the variance are over all n, so runs that disagree show as
// correlation within each.

// rho_1 = sum over successive pairs of (x_i - m)(x_(i+1) - m) / sum (x_i - m)^2,
// over P pairs.  The test: for independent values rho_1 is near normal with
// mean -P / (n (n - 1)) (each deviation's covariance with another is
// -var / n; -1/n for one run, as Moran 1948) and Bartlett's large-sample
// variance P / n^2 (1/n for one run: the pairs' products are uncorrelated),
// so z = (rho_1 + P / (n (n - 1))) n / sqrt(P) and p = erfc(|z| / sqrt 2),
// two-sided.  NaN without pairs or variation.
struct lag1_result {
    double rho = std::numeric_limits<double>::quiet_NaN();
    double z = std::numeric_limits<double>::quiet_NaN();
    double p = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t pairs = 0;  // P
};
lag1_result lag1_test(const double* values, std::size_t n, const std::uint64_t* runs, std::size_t run_count);

// Geyer's (1992, Statistical Science 7:473) initial monotone sequence
// estimate: the autocorrelations rho_t (pairs t apart within a run, over n
// in the divisor, which keeps the sequence positive definite), summed in
// pairs G_k = rho_(2k) + rho_(2k+1) while they are positive, each cut to the
// one before it; ESS = n / tau with tau = -1 + 2 sum G_k.  Independent
// samples (runs of 1) give n exactly; NaN where the values do not vary.
// Cost: O(n) a lag, up to the lag where the sequence stops.
double effective_size(const double* values, std::size_t n, const std::uint64_t* runs, std::size_t run_count);

// ---- The table ---------------------------------------------------------------

// I_x(a, b), the regularized incomplete beta function (a, b > 0,
// 0 <= x <= 1), by its continued fraction (DLMF 8.17.22) with Lentz's
// method, on the side of x where it converges fast (I_x(a, b) =
// 1 - I_(1-x)(b, a) past the mean).
double incomplete_beta(double a, double b, double x);

// The p-quantile of the Beta(a, b) law: the x with I_x(a, b) = p, by
// bisection to the last bit of x.
double beta_quantile(double a, double b, double p);

// Clopper and Pearson's (1934, Biometrika 26:404) exact interval for a
// binomial proportion, k successes in n trials (0 <= k <= n, n >= 1):
// [B(alpha/2; k, n - k + 1), B(1 - alpha/2; k + 1, n - k)], alpha =
// 1 - confidence, B the Beta quantile, 0 and 1 at k = 0 and k = n.
struct interval {
    double low, high;
};
interval clopper_pearson(std::uint64_t k, std::uint64_t n, double confidence);

// The q-quantile of sorted[0..n-1] (n >= 1) by Hyndman and Fan's (1996)
// definition 7, R's and NumPy's default: h = (n - 1) q, x_floor(h) +
// (h - floor(h)) (x_(floor(h)+1) - x_floor(h)) (from 0).
double quantile7(const double* sorted, std::size_t n, double q);

// What a paper's table needs of the observed value against n samples, beside
// summarise's z and two-sided p = min(1, 2 (min(above, below) + 1) / (n + 1)):
// the counts on each side, each side's p, the interval on the two-sided p
// (Clopper and Pearson's 95 % interval on the smaller side's k of n, doubled,
// at most 1: it holds the p that infinitely many samples would give), and
// the null's central 95 %.  Not defined (NaN) where the observed value or a
// sample is NaN, or without samples.
struct null_table {
    std::uint64_t above = 0;  // samples at or above the observed value
    std::uint64_t below = 0;  // at or below it
    double p_above = std::numeric_limits<double>::quiet_NaN();  // (above + 1) / (n + 1): for an observed value high in the null
    double p_below = std::numeric_limits<double>::quiet_NaN();  // (below + 1) / (n + 1)
    interval p_interval = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    double q025 = std::numeric_limits<double>::quiet_NaN();  // the samples' 2.5 % quantile (quantile7)
    double q975 = std::numeric_limits<double>::quiet_NaN();
    bool defined = false;
};
null_table tabulate_null(double observed, const double* values, std::size_t n);

}  // namespace edge_swaps
