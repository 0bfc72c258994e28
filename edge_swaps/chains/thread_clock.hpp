// The threads' clock and their cores: the CPU time a chain's and a
// statistic's work is timed by (that of the thread doing it, whatever other
// threads do meanwhile), and the cores a program's threads may run on.
#pragma once

#include <cstdint>

namespace edge_swaps {

// The CPU time of the calling thread, in nanoseconds.
std::uint64_t thread_cpu_ns();

// The cores this process may run on (sched_getaffinity), at least 1.
std::uint32_t usable_cores();

}  // namespace edge_swaps
