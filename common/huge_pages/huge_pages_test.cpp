#include "huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using huge_pages::huge_page;

TEST(HugePages, BlocksAreZeroAlignedAndWritableAtEverySize) {
    for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{63}, std::uint64_t{4096}, huge_page - 1, huge_page,
                                huge_page + 1, 5 * huge_page + 4096}) {
        auto* block = static_cast<unsigned char*>(huge_pages::block_new(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(at % (bytes >= huge_page ? huge_page : huge_pages::line), 0u) << bytes;
        const std::vector<unsigned char> zeros(bytes, 0);
        EXPECT_EQ(std::memcmp(block, zeros.data(), bytes), 0) << bytes;
        std::memset(block, 0xff, bytes);
        huge_pages::block_free(block, bytes);
    }
    huge_pages::block_free(nullptr, huge_page);
}

TEST(HugePages, AContainersLargeBlocksAreItsOwn) {
    std::vector<std::uint64_t, huge_pages::allocator<std::uint64_t>> small(10, 7), large(huge_page / 8, 7);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % huge_page, 0u);
    EXPECT_EQ(small[9] + large.back(), 14u);
}

TEST(HugePages, TheKernelGrantsThemWhereItOffersThem) {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    if (text.empty() || text.find("[never]") != std::string::npos) GTEST_SKIP() << "no transparent huge pages here";
    const long before = huge_pages::anon_huge_pages_kib();
    ASSERT_GE(before, 0);
    const std::uint64_t bytes = 8 * huge_page;
    auto* block = static_cast<char*>(huge_pages::block_new(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    // Some of the eight at least, however fragmented memory is.
    EXPECT_GT(huge_pages::anon_huge_pages_kib(), before);
    huge_pages::block_free(block, bytes);
}

}  // namespace
