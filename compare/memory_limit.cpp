// The machine's limit for random access: how long one random read of memory
// takes when the next address depends on it (latency), and how many random
// cache lines a second the memory system delivers when the addresses are
// known ahead (throughput), with 4 KB pages and with 2 MB pages.  A swap
// trial is a handful of such reads, so a representation's trial rate times
// its lines per trial, over the throughput, says how near it runs to what
// the memory allows.
//
//   memory_limit [--bytes B] [--reads R]
//
// The buffer is 4 times the last-level cache (from sysfs; 256 MiB if it says
// nothing), at most a quarter of physical memory, so nearly every read
// misses every cache.  Latency: a chase through every line of the buffer in
// one random cycle (Sattolo's shuffle), R reads.  Throughput: R reads of
// random lines, each prefetched `ahead` reads before it is loaded, so that
// the core keeps as many misses in flight as it can track.  Times are CPU
// seconds (user + system, getrusage) of the read loops alone, as the swap
// program reports its trials.  One JSON line on standard output; whether the
// kernel granted the 2 MB pages is the process's AnonHugePages while the
// second buffer is mapped.
#include "huge_pages.hpp"
#include "process.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t line = 64;
constexpr std::uint32_t ahead = 32;  // independent reads in flight, beyond the fill buffers of current cores

const char* const program = "memory_limit";

std::uint64_t parse(const char* option, const char* text) {
    std::uint64_t value = 0;
    if (!common::parse_count(text, common::count_form::exact, value) || value == 0) {
        common::refuse(program, "%s takes a positive count", option);
    }
    return value;
}

// The largest cache's size as sysfs gives it ("491520K"), in bytes; 0 if none.
std::uint64_t last_level_cache_bytes() {
    std::uint64_t largest = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string path = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) break;
        unsigned long long size = 0;
        char unit = 0;
        if (std::fscanf(f, "%llu%c", &size, &unit) >= 1) {
            size <<= unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
            largest = std::max<std::uint64_t>(largest, size);
        }
        std::fclose(f);
    }
    return largest;
}

double cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// A uniform index below bound from one 64-bit draw (multiply-shift; the bias
// is below bound / 2^64).
std::uint64_t below(std::uint64_t& state, std::uint64_t bound) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(splitmix64(state)) * bound) >> 64);
}

struct figures {
    double latency_ns, lines_per_s;
    long anon_huge_pages_kib;
};

// Both measures over one buffer of the given pages.  next[k] is the line the
// chase goes to from line k.
figures measure(const std::vector<std::uint32_t>& next, std::uint64_t reads, bool huge) {
    const std::uint64_t lines = next.size(), bytes = lines * line;
    void* block = huge ? huge_pages::block_new(bytes)
                       : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!block || block == MAP_FAILED) common::refuse(program, "cannot map the buffer: %s", std::strerror(errno));
    if (!huge) madvise(block, bytes, MADV_NOHUGEPAGE);
    auto* words = static_cast<std::uint64_t*>(block);
    for (std::uint64_t k = 0; k < lines; ++k) words[k * 8] = next[k];  // every page touched before the clock starts
    figures f{};
    f.anon_huge_pages_kib = huge_pages::anon_huge_pages_kib();

    std::uint64_t at = 0;
    double t0 = cpu_seconds();
    for (std::uint64_t r = 0; r < reads; ++r) at = words[at * 8];
    asm volatile("" : "+r"(at)::"memory");  // the chase ends before the clock is read
    f.latency_ns = (cpu_seconds() - t0) * 1e9 / double(reads);

    std::uint64_t state = 12345, sum = at, ring[ahead];
    for (auto& k : ring) k = below(state, lines) * 8;
    t0 = cpu_seconds();
    for (std::uint64_t r = 0; r < reads; ++r) {
        std::uint64_t& k = ring[r % ahead];
        sum += words[k];
        k = below(state, lines) * 8;
        __builtin_prefetch(&words[k]);
    }
    asm volatile("" : "+r"(sum)::"memory");  // the reads are kept, and end before the clock is read
    f.lines_per_s = double(reads) / (cpu_seconds() - t0);
    if (huge) {
        huge_pages::block_free(block, bytes);
    } else {
        munmap(block, bytes);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    common::open_standard_descriptors(program);
    const std::uint64_t memory = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    const std::uint64_t llc = last_level_cache_bytes();
    std::uint64_t bytes = std::min(4 * (llc ? llc : std::uint64_t{64} << 20), memory / 4);
    std::uint64_t reads = 4000000;
    for (int k = 1; k < argc; ++k) {
        const std::string flag = argv[k];
        if (flag == "--help") {
            std::puts("usage: memory_limit [--bytes B] [--reads R]   (defaults: 4 times the last-level cache, "
                      "at most a quarter of memory; 4000000 reads)");
            return 0;
        }
        if (k + 1 == argc || (flag != "--bytes" && flag != "--reads")) common::refuse(program, "usage: memory_limit [--bytes B] [--reads R]");
        (flag == "--bytes" ? bytes : reads) = parse(argv[k], argv[k + 1]);
        ++k;
    }
    const std::uint64_t lines = std::max<std::uint64_t>(bytes / line, 2);
    if (lines > 4294967295u) common::refuse(program, "--bytes: at most 2^32 - 1 cache lines");
    bytes = lines * line;

    // One random cycle through every line (Sattolo: j below k, never k itself).
    std::vector<std::uint32_t> order(lines), next(lines);
    for (std::uint64_t k = 0; k < lines; ++k) order[k] = std::uint32_t(k);
    std::uint64_t state = 1;
    for (std::uint64_t k = lines - 1; k > 0; --k) std::swap(order[k], order[below(state, k)]);
    for (std::uint64_t k = 0; k < lines; ++k) next[order[k]] = order[(k + 1) % lines];
    std::vector<std::uint32_t>().swap(order);

    const long base_kib = huge_pages::anon_huge_pages_kib();
    const figures small = measure(next, reads, false), large = measure(next, reads, true);
    const long granted_kib = large.anon_huge_pages_kib - base_kib;
    std::printf("{\"program\": \"memory_limit\", \"bytes\": %llu, \"last_level_cache_bytes\": %llu, \"reads\": %llu, "
                "\"latency_ns_4k\": %.1f, \"latency_ns_2m\": %.1f, \"lines_per_s_4k\": %.0f, \"lines_per_s_2m\": %.0f, "
                "\"huge_pages_granted\": %s, \"anon_huge_pages_kib\": %ld}\n",
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(llc),
                static_cast<unsigned long long>(reads), small.latency_ns, large.latency_ns, small.lines_per_s,
                large.lines_per_s, base_kib >= 0 && granted_kib * 1024 >= std::int64_t(bytes) * 9 / 10 ? "true" : "false",
                granted_kib);
    common::check_report_written(program);
    return 0;
}
