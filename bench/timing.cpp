#include "timing.hpp"

#include <cstdlib>
#include <sys/times.h>
#include <unistd.h>

namespace bench {
namespace {

tms t;          // filled by every reading; only tms_utime is used
long tps;       // clock ticks per second, set by timing_init
clock_t t0;     // user CPU ticks at the last timing_init
clock_t t1;     // user CPU ticks at the last timing_end

double seconds(clock_t ticks) { return static_cast<double>(ticks) / static_cast<double>(tps); }

}  // namespace

double timing_init(std::FILE* out) {
    tps = sysconf(_SC_CLK_TCK);
    times(&t);
    t0 = t.tms_utime;
    std::fprintf(out, "start: t0=%.2f seconds\n", seconds(t0));
    return seconds(t0);
}

double timing_end(std::FILE* out) {
    times(&t);
    t1 = t.tms_utime;
    // The elapsed time is the integer tick difference converted once, not the
    // difference of two rounded readings.
    const double elapsed = seconds(t1 - t0);
    std::fprintf(out, "end: t1=%.2f seconds\n", seconds(t1));
    std::fprintf(out, "%f seconds user time elapsed\n", elapsed);
    return elapsed;
}

// A plain remainder: slightly biased towards small values when n does not
// divide RAND_MAX + 1, which is the draw the published figures are made with.
std::uint32_t uni_int(std::uint32_t n) { return static_cast<std::uint32_t>(std::rand()) % n; }

}  // namespace bench
