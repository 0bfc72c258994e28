#include "layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace edge_swaps;

// The default chains of a few K, and for every K up to 3000 the smallest
// 3 * 2^m at least sqrt(2K), or K itself.
TEST(Layout, DefaultChainsAreTheSmallestThreeTimesAPowerOfTwoAboveRootTwoK) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1},     {2, 2},     {5, 5},      {18, 6},
                                                             {100, 24},  {1000, 48}, {30000, 384}, {10000000, 6144}};
    for (auto [k, c] : cases) EXPECT_EQ(default_chains(k), c) << k;
    for (std::uint32_t k = 1; k <= 3000; ++k) {
        const std::uint32_t c = default_chains(k);
        if (c == k) continue;
        EXPECT_GE(double(c), std::sqrt(2.0 * k)) << k;
        EXPECT_LT(double(c / 2), std::sqrt(2.0 * k)) << k;
        EXPECT_TRUE(c % 3 == 0 && ((c / 3) & (c / 3 - 1)) == 0) << k;
    }
}

// Every sample is in exactly one chain, the chains in order, their sizes
// within one of each other; the parts of a run hold every chain once.
TEST(Layout, ChainsAndPartsCoverEverySampleOnce) {
    for (std::uint32_t k : {1u, 2u, 7u, 48u, 49u, 1000u, 1001u, 30000u}) {
        for (const chain_layout l : {independent_layout(k), mixing_layout(k, 0), mixing_layout(k, 1),
                                     mixing_layout(k, (k + 1) / 2)}) {
            SCOPED_TRACE(::testing::Message() << k << " samples, " << l.chains << " chains");
            EXPECT_EQ(chain_start(l, 0), 0u);
            EXPECT_EQ(chain_start(l, l.chains), k);
            for (std::uint32_t c = 0; c < l.chains; ++c) {
                const std::uint32_t size = chain_start(l, c + 1) - chain_start(l, c);
                EXPECT_TRUE(size == k / l.chains || size == k / l.chains + 1) << c;
                EXPECT_EQ(chain_of_sample(l, chain_start(l, c)), c);
                EXPECT_EQ(chain_of_sample(l, chain_start(l, c + 1) - 1), c);
            }
            for (std::uint32_t n : {1u, 2u, 3u, l.chains}) {
                if (n > l.chains) continue;
                std::uint32_t next = 0;
                for (std::uint32_t i = 1; i <= n; ++i) {
                    const chain_range part = part_range(l, i, n);
                    EXPECT_EQ(part.first, next) << i << " of " << n;
                    EXPECT_GT(part.end, part.first) << i << " of " << n;
                    next = part.end;
                }
                EXPECT_EQ(next, l.chains);
            }
        }
    }
}

}  // namespace
