// User-CPU-time stopwatch and the uniform draw behind every benchmark.
//
// The stopwatch reads the process's user CPU time (times(2), tms_utime) at
// clock-tick resolution, so a span shorter than one tick reads as 0.  Its
// state is process-wide: one measurement at a time, single-threaded.
//
//   timing_init(out)  start reading; prints "start: t0=..." and returns t0 in s
//   timing_end(out)   end reading; prints "end: t1=..." and the elapsed line,
//                     returns (t1 - t0) in s, from the tick difference
//   uni_int(n)        rand() % n: one generator value per call, n >= 1
#pragma once

#include <cstdint>
#include <cstdio>

namespace bench {

double timing_init(std::FILE* out);
double timing_end(std::FILE* out);  // after timing_init: it uses its t0 and tps

std::uint32_t uni_int(std::uint32_t n);

}  // namespace bench
