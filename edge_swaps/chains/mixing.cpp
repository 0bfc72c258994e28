#include "mixing.hpp"

#include <algorithm>
#include <cmath>

namespace edge_swaps {

namespace {

using u128 = assortativity_sums::sum;
using i128 = __int128;

constexpr double not_defined = std::numeric_limits<double>::quiet_NaN();

bool any_nan(const double* x, std::size_t n) {
    return std::any_of(x, x + n, [](double v) { return std::isnan(v); });
}

double mean_of(const double* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i];
    return sum / static_cast<double>(n);
}

// ---- DF-GLS ----

// Least squares by Householder reflections: x (rows x cols, column by
// column) becomes R in its upper triangle, y becomes Q'y.  false when a
// column is, to rounding, a combination of those before it.
bool householder(std::vector<double>& x, std::size_t rows, std::size_t cols, std::vector<double>& y) {
    for (std::size_t j = 0; j < cols; ++j) {
        double* v = x.data() + j * rows;
        double column = 0, below = 0;
        for (std::size_t i = 0; i < rows; ++i) column += v[i] * v[i];
        for (std::size_t i = j; i < rows; ++i) below += v[i] * v[i];
        if (!(below > 1e-24 * column)) return false;
        // r takes the sign away from x_jj, so v_j = x_jj - r adds and nothing cancels.
        const double norm = std::sqrt(below), r = v[j] > 0 ? -norm : norm;
        const double scale = 1 / (norm * (norm + std::abs(v[j])));  // 2 / |v|^2
        v[j] -= r;  // v[j..] is the reflection's vector
        auto reflect = [&](double* w) {
            double dot = 0;
            for (std::size_t i = j; i < rows; ++i) dot += v[i] * w[i];
            dot *= scale;
            for (std::size_t i = j; i < rows; ++i) w[i] -= dot * v[i];
        };
        for (std::size_t k = j + 1; k < cols; ++k) reflect(x.data() + k * rows);
        reflect(y.data());
        v[j] = r;
    }
    return true;
}

// The fit of the first k + 1 columns from the QR of all of them: gamma (the
// first coefficient), its t-ratio and the residuals' sum of squares.
struct fit {
    double gamma, t, rss;
};

fit nested_fit(const std::vector<double>& r, std::size_t rows, const std::vector<double>& qty, std::size_t k) {
    const std::size_t m = k + 1;
    auto at = [&](std::size_t i, std::size_t j) { return r[j * rows + i]; };
    double rss = 0;
    for (std::size_t i = m; i < rows; ++i) rss += qty[i] * qty[i];
    // gamma: back substitution through R's leading m x m block.
    std::vector<double> b(m);
    for (std::size_t i = m; i-- > 0;) {
        double s = qty[i];
        for (std::size_t j = i + 1; j < m; ++j) s -= at(i, j) * b[j];
        b[i] = s / at(i, i);
    }
    // (X'X)^-1's first element: |u|^2 with R' u = e_1.
    std::vector<double> u(m);
    double first = 0;
    for (std::size_t i = 0; i < m; ++i) {
        double s = i == 0 ? 1 : 0;
        for (std::size_t j = 0; j < i; ++j) s -= at(j, i) * u[j];
        u[i] = s / at(i, i);
        first += u[i] * u[i];
    }
    const double s2 = rss / static_cast<double>(rows - m);
    return {b[0], b[0] / std::sqrt(s2 * first), rss};
}

// The Dickey-Fuller rows t = first..T-1 (from 0) of the demeaned trace yd
// with `lags` lagged differences: the regressors yd[t-1], dyd[t-1..t-lags],
// the target dyd[t].
void regression_rows(const std::vector<double>& yd, std::size_t first, std::size_t lags, std::vector<double>& x,
                     std::vector<double>& y) {
    const std::size_t rows = yd.size() - first, cols = lags + 1;
    x.assign(rows * cols, 0);
    y.assign(rows, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t t = first + i;
        y[i] = yd[t] - yd[t - 1];
        x[i] = yd[t - 1];
        for (std::size_t j = 1; j <= lags; ++j) x[j * rows + i] = yd[t - j] - yd[t - j - 1];
    }
}

// The trace less its mean.
std::vector<double> demeaned(const double* trace, std::size_t T) {
    const double mu = mean_of(trace, T);
    std::vector<double> yd(trace, trace + T);
    for (double& v : yd) v -= mu;
    return yd;
}

// The trace less its GLS mean at alpha = 1 - 7/T.
std::vector<double> gls_demeaned(const double* trace, std::size_t T) {
    const double alpha = 1 - 7.0 / static_cast<double>(T), z = 1 - alpha;
    double zy = trace[0], zz = 1;
    for (std::size_t t = 1; t < T; ++t) {
        zy += z * (trace[t] - alpha * trace[t - 1]);
        zz += z * z;
    }
    const double mu = zy / zz;
    std::vector<double> yd(trace, trace + T);
    for (double& v : yd) v -= mu;
    return yd;
}

// The k of least AIC over the common rows.
bool aic_lags(const std::vector<double>& yd, std::uint32_t kmax, std::uint32_t& chosen) {
    std::vector<double> x, y;
    regression_rows(yd, kmax + 1, kmax, x, y);
    const std::size_t rows = y.size();
    if (!householder(x, rows, kmax + 1, y)) return false;
    double best = 0;
    for (std::uint32_t k = 0; k <= kmax; ++k) {
        const double aic = std::log(nested_fit(x, rows, y, k).rss / static_cast<double>(rows)) + 2.0 * k / rows;
        if (k == 0 || aic < best) best = aic, chosen = k;
    }
    return true;
}

// Cheung and Lai (1995), table 1, the constant case: t0, t1, t2, f1, f2, f3.
constexpr double cheung_lai[2][6] = {
    {-1.948, -17.839, 104.086, 0.802, 5.558, -18.332},  // 5 %
    {-1.624, -19.888, 155.231, 0.709, 5.480, -16.055},  // 10 %
};

// ---- The autocorrelations ----

// The sum over the pairs t apart within a run of the deviations' products.
double lagged_products(const double* x, const std::uint64_t* runs, std::size_t run_count, double m, std::size_t t) {
    double sum = 0;
    std::size_t start = 0;
    for (std::size_t r = 0; r < run_count; ++r) {
        for (std::size_t i = start; i + t < start + runs[r]; ++i) sum += (x[i] - m) * (x[i + t] - m);
        start += runs[r];
    }
    return sum;
}

double squares_about(const double* x, std::size_t n, double m) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += (x[i] - m) * (x[i] - m);
    return sum;
}

// ---- The incomplete beta ----

// The continued fraction 1 + d_1 / (1 + d_2 / (1 + ...)) of DLMF 8.17.22,
// by the modified Lentz method; it converges fast for x < (a + 1) / (a + b + 2).
double beta_fraction(double a, double b, double x) {
    constexpr double tiny = 1e-300, epsilon = 1e-16;
    double f = 1, c = 1, d = 0;
    for (int m = 1; m < 100000; ++m) {
        const int k = m / 2;
        const double dm = m % 2 == 0 ? k * (b - k) * x / ((a + 2 * k - 1) * (a + 2 * k))
                                     : -(a + k) * (a + b + k) * x / ((a + 2 * k) * (a + 2 * k + 1));
        d = 1 + dm * d;
        if (std::abs(d) < tiny) d = tiny;
        c = 1 + dm / c;
        if (std::abs(c) < tiny) c = tiny;
        d = 1 / d;
        f *= c * d;
        if (std::abs(c * d - 1) < epsilon) break;
    }
    return f;
}

}  // namespace

// ---- The trace ----

assortativity_sums assortativity_begin(chain_kind kind, sides s, const std::vector<std::uint32_t>& degree,
                                       const std::vector<edge>& edges) {
    assortativity_sums a;
    a.undirected = kind == chain_kind::undirected;
    a.pairs = a.undirected ? 2 * u128{edges.size()} : u128{edges.size()};
    for (std::uint32_t v = 0; v < s.n; ++v) {
        const u128 d = degree[v];
        const bool x = a.undirected || v < s.n1;
        (x ? a.sx : a.sy) += d * d;
        (x ? a.sxx : a.syy) += d * d * d;
    }
    if (a.undirected) a.sy = a.sx, a.syy = a.sxx;
    for (const edge& p : edges) a.products += std::uint64_t{degree[p.a]} * degree[p.b];
    return a;
}

// Pearson's r from the exact sums (statistics.hpp's assortativity is this
// too): each difference exact in 128 bits while every factor is below 2^63,
// else in long double; no square root where x and y have the same sums.
double assortativity_value(const assortativity_sums& s) {
    const u128 sxy = s.undirected ? 2 * s.products : s.products;
    constexpr u128 fits = u128{1} << 63;
    double cov, vx, vy;
    if (s.pairs < fits && s.sx < fits && s.sy < fits && s.sxx < fits && s.syy < fits && sxy < fits) {
        const auto n = static_cast<i128>(s.pairs), x = static_cast<i128>(s.sx), y = static_cast<i128>(s.sy);
        cov = static_cast<double>(n * static_cast<i128>(sxy) - x * y);
        vx = static_cast<double>(n * static_cast<i128>(s.sxx) - x * x);
        vy = static_cast<double>(n * static_cast<i128>(s.syy) - y * y);
    } else {
        using ld = long double;
        const auto n = static_cast<ld>(s.pairs), x = static_cast<ld>(s.sx), y = static_cast<ld>(s.sy);
        cov = static_cast<double>(n * static_cast<ld>(sxy) - x * y);
        vx = static_cast<double>(n * static_cast<ld>(s.sxx) - x * x);
        vy = static_cast<double>(n * static_cast<ld>(s.syy) - y * y);
    }
    if (!(vx > 0) || !(vy > 0)) return not_defined;
    return s.undirected ? cov / vx : cov / std::sqrt(vx * vy);
}

observed_share observed_begin(std::uint64_t e) {
    observed_share o;
    o.bits.assign((e + 63) / 64, ~std::uint64_t{0});
    if (e % 64) o.bits.back() = (std::uint64_t{1} << (e % 64)) - 1;
    o.present = o.edges = e;
    return o;
}

// ---- The burn-in ----

double dfgls_critical(std::size_t T, std::uint32_t lags, test_level level) {
    const double* c = cheung_lai[level == test_level::ten_percent];
    const double a = 1 / static_cast<double>(T), b = lags * a;
    return c[0] + c[1] * a + c[2] * a * a + c[3] * b + c[4] * b * b + c[5] * b * b * b;
}

dfgls_result dfgls_test(const double* trace, std::size_t T, std::uint32_t lags) {
    dfgls_result r;
    if (T < dfgls_min_length || any_nan(trace, T)) return r;
    const std::vector<double> yd = gls_demeaned(trace, T);
    if (lags == dfgls_chosen_lags) {
        const auto kmax = static_cast<std::uint32_t>(12 * std::pow(static_cast<double>(T) / 100, 0.25));
        if (!aic_lags(demeaned(trace, T), kmax, lags)) return r;
    } else if (2 * std::size_t{lags} + 3 > T) {
        return r;
    }
    std::vector<double> x, y;
    regression_rows(yd, lags + 1, lags, x, y);
    if (!householder(x, y.size(), lags + 1, y)) return r;
    r.statistic = nested_fit(x, y.size(), y, lags).t;
    r.lags = lags;
    r.critical5 = dfgls_critical(T, lags, test_level::five_percent);
    r.critical10 = dfgls_critical(T, lags, test_level::ten_percent);
    r.stationary = r.statistic < r.critical5;
    return r;
}

// ---- The gap and the samples ----

lag1_result lag1_test(const double* values, std::size_t n, const std::uint64_t* runs, std::size_t run_count) {
    lag1_result r;
    for (std::size_t k = 0; k < run_count; ++k) r.pairs += runs[k] ? runs[k] - 1 : 0;
    if (r.pairs == 0 || any_nan(values, n)) return r;
    const double m = mean_of(values, n), squares = squares_about(values, n, m);
    if (!(squares > 0)) return r;
    const double count = static_cast<double>(n), pairs = static_cast<double>(r.pairs);
    r.rho = lagged_products(values, runs, run_count, m, 1) / squares;
    r.z = (r.rho + pairs / (count * (count - 1))) * count / std::sqrt(pairs);
    r.p = std::erfc(std::abs(r.z) / std::sqrt(2.0));
    return r;
}

double effective_size(const double* values, std::size_t n, const std::uint64_t* runs, std::size_t run_count) {
    if (n == 0 || any_nan(values, n)) return not_defined;
    const double m = mean_of(values, n), squares = squares_about(values, n, m);
    if (!(squares > 0)) return not_defined;
    const std::size_t longest = *std::max_element(runs, runs + run_count);
    double tau = -1, previous = 0;
    for (std::size_t t = 0; t < longest; t += 2) {
        double pair = lagged_products(values, runs, run_count, m, t) / squares;
        if (t + 1 < longest) pair += lagged_products(values, runs, run_count, m, t + 1) / squares;
        if (!(pair > 0)) break;
        if (t > 0) pair = std::min(pair, previous);
        tau += 2 * pair;
        previous = pair;
    }
    return static_cast<double>(n) / tau;
}

// ---- The table ----

double incomplete_beta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x > (a + 1) / (a + b + 2)) return 1 - incomplete_beta(b, a, 1 - x);
    const double log_front = a * std::log(x) + b * std::log1p(-x) - (std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
    return std::exp(log_front) / a / beta_fraction(a, b, x);
}

double beta_quantile(double a, double b, double p) {
    double low = 0, high = 1;
    for (;;) {
        const double mid = low + (high - low) / 2;
        if (mid <= low || mid >= high) return mid;
        (incomplete_beta(a, b, mid) < p ? low : high) = mid;
    }
}

interval clopper_pearson(std::uint64_t k, std::uint64_t n, double confidence) {
    const double alpha = 1 - confidence, x = static_cast<double>(k), rest = static_cast<double>(n - k);
    return {k == 0 ? 0.0 : beta_quantile(x, rest + 1, alpha / 2), k == n ? 1.0 : beta_quantile(x + 1, rest, 1 - alpha / 2)};
}

double quantile7(const double* sorted, std::size_t n, double q) {
    const double h = static_cast<double>(n - 1) * q;
    const auto low = static_cast<std::size_t>(h);
    if (low + 1 >= n) return sorted[n - 1];
    return sorted[low] + (h - static_cast<double>(low)) * (sorted[low + 1] - sorted[low]);
}

null_table tabulate_null(double observed, const double* values, std::size_t n) {
    null_table t;
    if (n == 0 || std::isnan(observed) || any_nan(values, n)) return t;
    for (std::size_t k = 0; k < n; ++k) {
        t.above += values[k] >= observed;
        t.below += values[k] <= observed;
    }
    const double plus = static_cast<double>(n) + 1;
    t.p_above = static_cast<double>(t.above + 1) / plus;
    t.p_below = static_cast<double>(t.below + 1) / plus;
    const interval side = clopper_pearson(std::min(t.above, t.below), n, 0.95);
    t.p_interval = {std::min(1.0, 2 * side.low), std::min(1.0, 2 * side.high)};
    std::vector<double> sorted(values, values + n);
    std::sort(sorted.begin(), sorted.end());
    t.q025 = quantile7(sorted.data(), n, 0.025);
    t.q975 = quantile7(sorted.data(), n, 0.975);
    t.defined = true;
    return t;
}

}  // namespace edge_swaps
