#include "driver.hpp"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <unistd.h>

namespace bench {

std::uint32_t parse_count(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Unsigned arithmetic wraps, so this is the value modulo 2^32 however many
    // digits there are; strtol itself would saturate beyond 64 bits.
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + (*p - '0');
    return negative ? 0u - value : value;
}

run_args parse_args(int argc, char** argv, std::uint32_t default_nodes) {
    run_args args{default_nodes, default_flip_count};
    if (argc > 1) args.nodes = parse_count(argv[1]);
    if (argc > 2) args.flips = parse_count(argv[2]);
    return args;
}

std::string format(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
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

void refuse_out_of_memory(const char* program) {
    std::fprintf(stderr, "%s: ran out of memory while setting or flipping edges\n", program);
    std::_Exit(1);
}

void start_report() {
    static char buffer[BUFSIZ];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::signal(SIGPIPE, SIG_IGN);
}

std::uint64_t graph_memory_limit() {
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 2;
}

void check_node_count(const char* program, std::uint32_t n, std::uint32_t node_limit, std::uint32_t max_nodes) {
    if (n < 2) refuse(program, "the node count must be at least 2, got %u", n);
    if (n > node_limit) refuse(program, "the node count must be at most %u, got %u", max_nodes, n);
}

void check_report_written(const char* program) {
    // The report sits in the stream's buffer until this flush when standard
    // output is a file or a pipe, so the flush meets the error and sets errno.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        refuse(program, "cannot write the report: %s", std::strerror(errno));
    }
}

}  // namespace bench
