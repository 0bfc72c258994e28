#include "edge_swaps.hpp"

#include "driver.hpp"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <utility>

namespace edge_swaps {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return a < b ? std::uint64_t{a} << 32 | b : std::uint64_t{b} << 32 | a;
}

using bench::format;

std::string check_edge_count(std::uint32_t n, std::uint64_t e) {
    const std::uint64_t pairs = std::uint64_t{n} * (n - 1) / 2;
    if (n < 2) return format("a graph needs at least 2 nodes, got %u", n);
    if (e > pairs) {
        return format("%llu edges do not fit on %u nodes: they have %llu pairs", static_cast<unsigned long long>(e),
                      n, static_cast<unsigned long long>(pairs));
    }
    if (e > max_edges) return format("at most %llu edges, got %llu", static_cast<unsigned long long>(max_edges),
                                     static_cast<unsigned long long>(e));
    return "";
}

// Draws pairs from draw() until e distinct ones of distinct nodes are in
// seen (and, with keep, in out.edges), or gives up after `patience` draws
// per edge.
template <class Draw>
std::string draw_distinct(std::uint32_t n, std::uint64_t e, std::uint64_t patience, Draw draw, bool keep,
                          absl::flat_hash_set<std::uint64_t>& seen, graph_input& out) {
    seen.reserve(e);
    std::uint64_t budget = patience * e + 1000;
    while (seen.size() < e) {
        if (budget-- == 0) {
            return format("gave up drawing %llu distinct edges on %u nodes: too few distinct pairs are likely",
                          static_cast<unsigned long long>(e), n);
        }
        const edge p = draw();
        if (p.a != p.b && seen.insert(pair_key(p.a, p.b)).second && keep) out.edges.push_back(p);
    }
    return "";
}

// Every pair a < b not in absent, in increasing order.
void keep_complement(std::uint32_t n, const absl::flat_hash_set<std::uint64_t>& absent, graph_input& out) {
    for (std::uint32_t a = 0; a < n; ++a) {
        for (std::uint32_t b = a + 1; b < n; ++b) {
            if (!absent.contains(pair_key(a, b))) out.edges.push_back({a, b});
        }
    }
}

}  // namespace

rng rng_seeded(std::uint64_t seed) {
    rng r;
    for (auto& word : r.s) word = splitmix64(seed);
    return r;
}

std::string random_simple(std::uint32_t n, std::uint64_t e, rng& r, graph_input& out) {
    if (std::string why = check_edge_count(n, e); !why.empty()) return why;
    out = graph_input{};
    out.n = n;
    std::uint32_t unused;
    auto draw = [&] { return edge{rng_below(r, n, &unused), rng_below(r, n, &unused)}; };
    // Up to half the pairs, at least half of the draws are new: a few draws
    // per edge.  Beyond, the complement is the smaller set to draw.
    const std::uint64_t pairs = std::uint64_t{n} * (n - 1) / 2;
    absl::flat_hash_set<std::uint64_t> seen;
    if (e <= pairs / 2) {
        out.edges.reserve(e);
        return draw_distinct(n, e, 64, draw, true, seen, out);
    }
    if (std::string why = draw_distinct(n, pairs - e, 64, draw, false, seen, out); !why.empty()) return why;
    out.edges.reserve(e);
    keep_complement(n, seen, out);
    return "";
}

std::string random_power_law(std::uint32_t n, std::uint64_t e, double exponent, rng& r, graph_input& out) {
    if (std::string why = check_edge_count(n, e); !why.empty()) return why;
    if (!(exponent > 2.0 && exponent < 100.0)) return format("the exponent must be above 2, got %g", exponent);
    // Cumulative weights, drawn from by bisection on a uniform in [0, total).
    std::vector<double> cumulative(n);
    double total = 0;
    for (std::uint32_t i = 0; i < n; ++i) cumulative[i] = total += std::pow(double(i) + 1.0, -1.0 / (exponent - 1.0));
    auto endpoint = [&] {
        const double u = double(rng_next(r) >> 11) * 0x1p-53 * total;
        const auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
        return static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(at, n - 1));
    };
    out = graph_input{};
    out.n = n;
    out.edges.reserve(e);
    absl::flat_hash_set<std::uint64_t> seen;
    return draw_distinct(
        n, e, 64, [&] { return edge{endpoint(), endpoint()}; }, true, seen, out);
}

std::string realize_degrees(const std::vector<std::uint32_t>& degrees, graph_input& out) {
    out = graph_input{};
    if (degrees.size() > 4294967295u) return "more than 2^32 - 1 nodes";
    const std::uint32_t n = static_cast<std::uint32_t>(degrees.size());
    out.n = n;
    std::uint64_t sum = 0;
    for (std::uint32_t d : degrees) {
        if (d >= n) return format("a degree of %u cannot be simple on %u nodes", d, n);
        sum += d;
    }
    if (sum % 2) return format("the degrees add up to %llu, an odd number", static_cast<unsigned long long>(sum));
    if (sum / 2 > max_edges) return "more than 2^32 - 1 edges";
    // Highest remaining degree first, ties by node number, so the realization
    // is the same on every machine.
    std::priority_queue<std::pair<std::uint32_t, std::uint32_t>> left;  // (remaining, n - 1 - node)
    for (std::uint32_t i = 0; i < n; ++i) {
        if (degrees[i]) left.push({degrees[i], n - 1 - i});
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> taken;
    out.edges.reserve(sum / 2);
    while (!left.empty()) {
        const auto [d, v] = left.top();
        left.pop();
        if (left.size() < d) {
            return format("no simple graph has these degrees: node %u still needs %u neighbours, %zu nodes are left",
                          n - 1 - v, d, left.size());
        }
        taken.clear();
        for (std::uint32_t k = 0; k < d; ++k) {
            taken.push_back(left.top());
            left.pop();
            out.edges.push_back({n - 1 - v, n - 1 - taken.back().second});
        }
        for (auto [dw, w] : taken) {
            if (dw > 1) left.push({dw - 1, w});
        }
    }
    return "";
}

std::vector<std::uint32_t> degree_sequence(std::uint32_t n, const std::vector<edge>& edges) {
    std::vector<std::uint32_t> d(n, 0);
    for (const edge& p : edges) {
        ++d[p.a];
        ++d[p.b];
    }
    return d;
}

namespace {

const char* least_memory(const std::vector<const row_facts*>& rows) {
    const row_facts* best = nullptr;
    for (const row_facts* r : rows) {
        if (!best || r->bytes < best->bytes) best = r;
    }
    return best ? best->module : nullptr;
}

// The measured node count nearest n in log scale (the smaller on a tie), 0 for none.
std::uint32_t nearest_measured(const std::vector<const row_facts*>& rows, std::uint32_t n) {
    std::uint32_t nearest = 0;
    double distance = 0;
    for (const row_facts* r : rows) {
        for (std::size_t k = 0; k < r->rate_count; ++k) {
            const std::uint32_t m = r->rates[k].nodes;
            const double d = std::fabs(std::log(double(m)) - std::log(double(n)));
            if (!nearest || d < distance || (d == distance && m < nearest)) nearest = m, distance = d;
        }
    }
    return nearest;
}

}  // namespace

const char* default_row(const std::vector<row_facts>& rows, std::uint32_t n, std::uint64_t budget) {
    std::vector<const row_facts*> all, fits;
    for (const row_facts& r : rows) {
        all.push_back(&r);
        if (r.bytes <= budget) fits.push_back(&r);
    }
    if (fits.empty()) return least_memory(all);
    const std::uint32_t size = nearest_measured(fits, n);
    const row_facts* best = nullptr;
    double best_rate = 0;
    for (const row_facts* r : fits) {
        for (std::size_t k = 0; k < r->rate_count; ++k) {
            if (r->rates[k].nodes == size && (!best || r->rates[k].trials_per_s > best_rate)) {
                best = r, best_rate = r->rates[k].trials_per_s;
            }
        }
    }
    return best ? best->module : least_memory(fits);
}

std::uint64_t pair_table_bytes(std::uint64_t e) {
    const std::uint64_t slots = std::bit_ceil(e + e / 7 + 1);
    return slots * (sizeof(std::uint64_t) + 1);
}

}  // namespace edge_swaps
