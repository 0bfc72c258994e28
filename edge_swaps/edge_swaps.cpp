#include "edge_swaps.hpp"

#include "driver.hpp"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>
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

// Draws pairs from draw() until e distinct ones of distinct nodes are kept, or
// gives up after `patience` draws per edge.
template <class Draw>
std::string draw_distinct(std::uint32_t n, std::uint64_t e, std::uint64_t patience, Draw draw, graph_input& out) {
    out = graph_input{};
    out.n = n;
    out.edges.reserve(e);
    absl::flat_hash_set<std::uint64_t> seen;
    seen.reserve(e);
    std::uint64_t budget = patience * e + 1000;
    while (out.edges.size() < e) {
        if (budget-- == 0) {
            return format("gave up drawing %llu distinct edges on %u nodes: too few distinct pairs are likely",
                          static_cast<unsigned long long>(e), n);
        }
        const edge p = draw();
        if (p.a != p.b && seen.insert(pair_key(p.a, p.b)).second) out.edges.push_back(p);
    }
    return "";
}

}  // namespace

rng rng_seeded(std::uint64_t seed) {
    rng r;
    for (auto& word : r.s) word = splitmix64(seed);
    return r;
}

std::string random_simple(std::uint32_t n, std::uint64_t e, rng& r, graph_input& out) {
    if (std::string why = check_edge_count(n, e); !why.empty()) return why;
    std::uint32_t unused;
    // Drawing until e distinct pairs is a coupon collection: at most about
    // ln(pairs) draws per edge even when e is every pair.
    return draw_distinct(
        n, e, 64, [&] { return edge{rng_below(r, n, &unused), rng_below(r, n, &unused)}; }, out);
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
    return draw_distinct(
        n, e, 64, [&] { return edge{endpoint(), endpoint()}; }, out);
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

std::string read_degrees(const char* path, std::vector<std::uint32_t>& degrees) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return format("cannot read %s: %s", path, std::strerror(errno));
    degrees.clear();
    char* line = nullptr;
    std::size_t size = 0;
    std::string why;
    for (std::uint64_t number = 1; why.empty() && getline(&line, &size, f) >= 0; ++number) {
        const char* p = line + std::strspn(line, " \t\r\n");
        if (*p == '\0' || *p == '#') continue;
        char* end;
        errno = 0;
        const unsigned long long d = std::strtoull(p, &end, 10);
        if (end == p || *p == '-' || errno || d > 4294967295u || end[std::strspn(end, " \t\r\n")] != '\0') {
            why = format("%s:%llu: not a degree", path, static_cast<unsigned long long>(number));
        } else {
            degrees.push_back(static_cast<std::uint32_t>(d));
        }
    }
    if (why.empty() && std::ferror(f)) why = format("cannot read %s: %s", path, std::strerror(errno));
    std::free(line);
    std::fclose(f);
    return why;
}

std::string read_edge_list(const char* path, graph_input& out) {
    out = graph_input{};
    std::FILE* f = std::fopen(path, "r");
    if (!f) return format("cannot read %s: %s", path, std::strerror(errno));
    std::vector<std::int64_t> ends;  // the labels, two per line, in file order
    char* line = nullptr;
    std::size_t size = 0;
    std::string why;
    errno = 0;
    for (std::uint64_t number = 1; why.empty() && getline(&line, &size, f) >= 0; ++number) {
        const char* p = line + std::strspn(line, " \t\r\n");
        if (*p == '\0' || *p == '#' || *p == '%') continue;
        std::int64_t label[2];
        for (auto& l : label) {
            char* end;
            errno = 0;
            l = std::strtoll(p, &end, 10);
            if (end == p || errno || (*end != '\0' && !std::strchr(" \t\r\n", *end))) {
                why = format("%s:%llu: expected two integer node labels", path,
                             static_cast<unsigned long long>(number));
                break;
            }
            p = end + std::strspn(end, " \t\r\n");
        }
        ends.push_back(label[0]);
        ends.push_back(label[1]);
    }
    if (why.empty() && std::ferror(f)) why = format("cannot read %s: %s", path, std::strerror(errno));
    std::free(line);
    std::fclose(f);
    if (!why.empty()) return why;

    std::vector<std::int64_t> labels = ends;
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    if (labels.size() > 4294967295u) return format("%s: more than 2^32 - 1 nodes", path);
    out.n = static_cast<std::uint32_t>(labels.size());
    const bool identity = labels.empty() || (labels.front() == 0 && labels.back() == std::int64_t(out.n) - 1);
    auto node_of = [&](std::int64_t l) {
        return identity ? static_cast<std::uint32_t>(l)
                        : static_cast<std::uint32_t>(std::lower_bound(labels.begin(), labels.end(), l) -
                                                     labels.begin());
    };
    absl::flat_hash_set<std::uint64_t> seen;
    seen.reserve(ends.size() / 2);
    for (std::size_t k = 0; k < ends.size(); k += 2) {
        const std::uint32_t a = node_of(ends[k]), b = node_of(ends[k + 1]);
        if (a == b) {
            ++out.loops_dropped;
        } else if (!seen.insert(pair_key(a, b)).second) {
            ++out.duplicates_dropped;
        } else {
            out.edges.push_back({a, b});
        }
    }
    if (out.edges.size() > max_edges) return format("%s: more than 2^32 - 1 edges", path);
    if (!identity) out.labels = std::move(labels);
    return "";
}

std::string write_edge_list(const char* path, const graph_input& g, const std::vector<edge>& edges) {
    std::string aside = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0) return format("cannot write beside %s: %s", path, std::strerror(errno));
    // mkstemp makes the file private; give it the mode a plain fopen would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(aside.c_str());
        return format("cannot write %s: %s", aside.c_str(), std::strerror(errno));
    }
    auto label = [&](std::uint32_t v) { return static_cast<long long>(g.labels.empty() ? v : g.labels[v]); };
    for (const edge& p : edges) std::fprintf(f, "%lld %lld\n", label(p.a), label(p.b));
    const bool written = !std::ferror(f) && std::fflush(f) == 0 && fsync(fd) == 0;
    const int saved = errno;
    if (std::fclose(f) != 0 || !written) {
        unlink(aside.c_str());
        return format("cannot write %s: %s", path, std::strerror(written ? errno : saved));
    }
    if (std::rename(aside.c_str(), path) != 0) {
        const int err = errno;
        unlink(aside.c_str());
        return format("cannot write %s: %s", path, std::strerror(err));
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

}  // namespace edge_swaps
