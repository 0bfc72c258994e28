#include "samples.hpp"

#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace edge_swaps {

void rng_jump(rng& r) {
    // The jump polynomial of xoshiro256** for 2^128 steps (Blackman and
    // Vigna): the sum of the states at its terms' powers.
    static constexpr std::uint64_t jump[4] = {0x180ec6d33cfd0abau, 0xd5a61266f0c9392cu, 0xa9582618e03fc9aau,
                                              0x39abdc4529b1661cu};
    std::uint64_t s[4] = {0, 0, 0, 0};
    for (std::uint64_t word : jump) {
        for (int b = 0; b < 64; ++b) {
            if (word >> b & 1) {
                for (int w = 0; w < 4; ++w) s[w] ^= r.s[w];
            }
            rng_next(r);
        }
    }
    for (int w = 0; w < 4; ++w) r.s[w] = s[w];
}

std::vector<rng> sample_rngs(std::uint64_t seed, std::uint32_t count) {
    std::vector<rng> rngs;
    rngs.reserve(count);
    rng r = chain_rng(seed);
    for (std::uint32_t k = 0; k < count; ++k) {
        rngs.push_back(r);
        rng_jump(r);
    }
    return rngs;
}

std::uint32_t usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::uint32_t>(std::max(CPU_COUNT(&set), 1));
}

std::uint64_t thread_cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

thread_plan plan_threads(std::uint32_t requested, std::uint32_t samples, std::uint64_t copy_bytes,
                         std::uint64_t shared_bytes, std::uint64_t limit) {
    thread_plan plan;
    const std::uint32_t wanted = std::min(requested ? requested : usable_cores(), std::max(samples, 1u));
    const std::uint64_t room = limit > shared_bytes ? limit - shared_bytes : 0;
    const std::uint64_t fit = copy_bytes ? room / copy_bytes : wanted;
    if (fit == 0) {
        plan.refusal = bench::format("a copy of the graph takes %llu bytes beside the input's %llu, more than the "
                                     "limit of %llu (half the machine's memory)",
                                     static_cast<unsigned long long>(copy_bytes),
                                     static_cast<unsigned long long>(shared_bytes),
                                     static_cast<unsigned long long>(limit));
        return plan;
    }
    plan.threads = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, fit));
    if (plan.threads < wanted) {
        plan.note = bench::format("%u threads instead of %u: %u copies of the graph at %llu bytes each fit in the "
                                  "limit of %llu bytes (half the machine's memory)",
                                  plan.threads, wanted, plan.threads, static_cast<unsigned long long>(copy_bytes),
                                  static_cast<unsigned long long>(limit));
    }
    return plan;
}

}  // namespace edge_swaps
