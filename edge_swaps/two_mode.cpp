#include "two_mode.hpp"

#include "driver.hpp"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

namespace edge_swaps {

std::string random_two_mode(std::uint32_t n1, std::uint32_t n2, std::uint64_t e, bool directed, rng& r,
                            graph_input& out) {
    out = graph_input{};
    if (n1 == 0 || n2 == 0 || std::uint64_t{n1} + n2 > 4294967295u) {
        return bench::format("the sides need 1 to 2^32 - 1 nodes in all, got %u and %u", n1, n2);
    }
    // A digraph's pairs are its ordered pairs of distinct nodes.
    const std::uint64_t pairs = std::uint64_t{n1} * n2 - (directed ? n1 : 0);
    if (e > pairs) {
        return bench::format("%llu %s do not fit: there are %llu pairs", static_cast<unsigned long long>(e),
                             directed ? "arcs" : "edges", static_cast<unsigned long long>(pairs));
    }
    if (e > max_edges) return bench::format("at most %llu edges, got %llu", static_cast<unsigned long long>(max_edges),
                                            static_cast<unsigned long long>(e));
    out.n = n1 + n2;
    // Past half the pairs the draws would repeat more than they find: draw
    // the pairs left out instead and keep every other one, in order.
    const bool complement = e > pairs / 2;
    const std::uint64_t drawn = complement ? pairs - e : e;
    absl::flat_hash_set<std::uint64_t> seen;
    seen.reserve(drawn);
    std::uint32_t unused;
    while (seen.size() < drawn) {
        const std::uint32_t a = rng_below(r, n1, &unused), x = rng_below(r, n2, &unused);
        if (directed && a == x) continue;
        if (seen.insert(std::uint64_t{a} << 32 | x).second && !complement) out.edges.push_back({a, n1 + x});
    }
    if (complement) {
        out.edges.reserve(e);
        for (std::uint32_t a = 0; a < n1; ++a) {
            for (std::uint32_t x = 0; x < n2; ++x) {
                if (!(directed && a == x) && !seen.contains(std::uint64_t{a} << 32 | x)) out.edges.push_back({a, n1 + x});
            }
        }
    }
    return "";
}

}  // namespace edge_swaps
