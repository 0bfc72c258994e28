// The progress of a long run on standard error: samples done of K, trials a
// second, the time left.  The chains add their trials to the counts as they
// go (a chunk at a time); a thread of the meter's own reads them and writes
// at most four lines a second: one line rewritten in place on a terminal,
// or (when forced onto a file or a pipe) a line a second.  Unforced, it
// says nothing until the run, at its pace so far, is expected to take more
// than two seconds in all, so short runs stay silent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace edge_swaps {

// What the chains have done, added to from any thread.
struct progress_counts {
    std::atomic<std::uint64_t> trials{0};
    std::atomic<std::uint32_t> samples{0};
};

struct progress_meter {
    const progress_counts* counts = nullptr;
    std::uint64_t total_trials = 0;  // of the whole run
    std::uint32_t samples = 0;
    bool forced = false;    // --progress: from the start, whatever standard error is
    bool terminal = false;  // standard error is a terminal: the line is rewritten in place
    bool shown = false;     // a line was written (so the last one ends the line)
    std::thread thread;
    std::mutex m;
    std::condition_variable wake;
    bool stop = false;
};

// Starts the meter's thread (forced, or when standard error is a terminal;
// else nothing, and false).  The meter and counts outlive progress_stop.
bool progress_start(progress_meter& p, const progress_counts& counts, std::uint64_t total_trials,
                    std::uint32_t samples, bool forced);

// Stops the thread; a line shown (and always a forced meter's) is brought to
// its end: the whole run's figures.
void progress_stop(progress_meter& p);

// The note before a run whose trials, at trials_per_s on each of `chains`
// chains (module's rate in the committed swap run; 0: not measured), take
// more than a day; "" otherwise.
std::string long_run_note(double trials, std::uint32_t chains, double trials_per_s, const char* module);

// A duration as a person says it: "0.4 s", "12 s", "4 min 10 s",
// "2.5 hours", "3.1 days", "about 3.5 years", "about 12200 years" (and
// "about 1.5e+12 years" beyond).
std::string duration_text(double seconds);

}  // namespace edge_swaps
