#include "process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace common {

void open_standard_descriptors(const char* program) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself, since those below it are open.
        const int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (null == -1) refuse(program, "cannot open /dev/null for a closed standard stream: %s", std::strerror(errno));
        if (null != fd) close(null);
    }
}

void refuse(const char* program, const char* format, ...) {
    std::fprintf(stderr, "%s: ", program);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(1);
}

void refuse_out_of_memory(const char* program, const char* during) {
    std::fprintf(stderr, "%s: ran out of memory %s\n", program, during);
    std::_Exit(1);
}

std::string format(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
}

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The digits at p as a number modulo 2^64 (unsigned arithmetic wraps), p
// moved past them; overflow set when the number is beyond 2^64 - 1.
std::uint64_t scan_digits(const unsigned char*& p, bool& overflow) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; is_digit(*p); ++p) {
        const unsigned digit = *p - '0';
        overflow |= value > (max - digit) / 10;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool parse_count(const char* text, count_form form, std::uint64_t& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool overflow = false;
    if (form == count_form::wrapped) {
        while (std::isspace(*p)) ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        const std::uint64_t digits = scan_digits(p, overflow);
        value = negative ? 0 - digits : digits;
        return true;
    }
    if (!is_digit(*p)) return false;
    std::uint64_t v = scan_digits(p, overflow);
    if (*p == 'e' && is_digit(p[1])) {
        ++p;
        const std::uint64_t power = scan_digits(p, overflow);
        // A zero stays zero at any power, and any other value overflows
        // within 20 steps.
        for (std::uint64_t k = 0; k < power && v != 0 && !overflow; ++k) {
            overflow = v > std::numeric_limits<std::uint64_t>::max() / 10;
            v *= 10;
        }
    }
    if (overflow || *p) return false;
    value = v;
    return true;
}

std::uint64_t graph_memory_limit() {
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 2;
}

void start_report() {
    static char buffer[BUFSIZ];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::signal(SIGPIPE, SIG_IGN);
}

void check_report_written(const char* program, std::FILE* report) {
    // The report sits in the stream's buffer until this flush when it goes to
    // a file or a pipe, so the flush meets the error and sets errno.
    if (std::fflush(report) != 0 || std::ferror(report)) {
        refuse(program, "cannot write the report: %s", std::strerror(errno));
    }
}

}  // namespace common
