// The process helpers: the one count parser against the C library's own, and
// the standard descriptors a program finds closed.
#include "process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using common::count_form;

TEST(Counts, WrappedFollowsStrtolModulo2To32) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"5000", 5000},       {"  12abc", 12},         {"abc", 0},           {"", 0},
        {"-1", 4294967295u},  {"+7", 7},               {"\t\n 9", 9},        {"0x10", 0},
        {"+-3", 0},           {"- 3", 0},              {"-0", 0},            {"007", 7},
        {"4294967295", 4294967295u},                   {"4294967296", 0},    {"4294967298", 2},
        {"-4294967295", 1},   {"99999999999999999999", 1661992959u},   // (10^20 - 1) mod 2^32
        {"18446744073709551617", 1},                   // 2^64 + 1, beyond strtol's range
    };
    for (const auto& c : cases) {
        std::uint64_t value = 12345;
        ASSERT_TRUE(common::parse_count(c.text, count_form::wrapped, value)) << '"' << c.text << '"';
        EXPECT_EQ(static_cast<std::uint32_t>(value), c.value) << '"' << c.text << '"';
        errno = 0;
        const long by_strtol = std::strtol(c.text, nullptr, 10);
        if (errno != ERANGE) {
            EXPECT_EQ(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(by_strtol)) << '"' << c.text << '"';
        }
    }
}

// Digits alone read as strtoull reads them, refused where it says ERANGE;
// the power of ten and everything strtoull would let through are the form's
// own.
TEST(Counts, ExactTakesDigitsAndAPowerOfTenAsStrtoullWould) {
    const struct {
        const char* text;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"007", true, 7},
        {"18446744073709551615", true, 18446744073709551615u},
        {"18446744073709551616", false, 0},
        {"99999999999999999999999", false, 0},
        {"1e7", true, 10000000},
        {"25e2", true, 2500},
        {"1e19", true, 10000000000000000000u},
        {"2e19", false, 0},
        {"1e20", false, 0},
        {"0e18446744073709551615", true, 0},  // zero at any power
        {"0e18446744073709551616", false, 0},  // but the power itself must be a count
        {"1e18446744073709551615", false, 0},
        {"", false, 0},
        {" 5", false, 0},
        {"+5", false, 0},
        {"-1", false, 0},
        {"5x", false, 0},
        {"5 ", false, 0},
        {"1e", false, 0},
        {"1e5x", false, 0},
        {"1e-5", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t value = 12345;
        EXPECT_EQ(common::parse_count(c.text, count_form::exact, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << '"' << c.text << '"';
        if (std::string(c.text).find_first_not_of("0123456789") == std::string::npos && *c.text) {
            errno = 0;
            const unsigned long long by_strtoull = std::strtoull(c.text, nullptr, 10);
            EXPECT_EQ(c.ok, errno != ERANGE) << '"' << c.text << '"';
            if (c.ok) {
                EXPECT_EQ(value, by_strtoull) << '"' << c.text << '"';
            }
        }
    }
}

// What descriptor fd is open on: its access mode and whether it is the null
// device, or -1 when it is closed.
int null_mode(int fd) {
    struct stat st, null;
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fstat(fd, &st) != 0 || stat("/dev/null", &null) != 0) return -1;
    return st.st_rdev == null.st_rdev && S_ISCHR(st.st_mode) ? flags & O_ACCMODE : -2;
}

// Closes 0 and 2, opens them again as a program does first, and exits with
// status 0 when the closed ones are on /dev/null, input for writing and
// output for reading (so that a read and a write of them fail), the open
// one is left as it was, and the next file opened takes a descriptor above 2.
[[noreturn]] void reopen_and_check() {
    const int kept = dup(2);
    close(0);
    close(2);
    common::open_standard_descriptors("test");
    const bool in = null_mode(0) == O_WRONLY;
    const bool err = null_mode(2) == O_RDONLY;
    const bool out = fcntl(1, F_GETFD) != -1 && null_mode(1) != O_RDONLY;
    char c;
    const bool read_fails = read(0, &c, 1) == -1 && errno == EBADF;
    const bool write_fails = write(2, "x", 1) == -1 && errno == EBADF;
    const int next = open("/dev/null", O_RDONLY);
    dprintf(kept, "in %d err %d out %d read fails %d write fails %d next %d\n", in, err, out, read_fails, write_fails,
            next);
    std::_Exit(in && err && out && read_fails && write_fails && next > 2 ? 0 : 1);
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnTheNullDeviceTheWayTheyAreNotUsed) {
    EXPECT_EXIT(reopen_and_check(), testing::ExitedWithCode(0), "");
}

}  // namespace
