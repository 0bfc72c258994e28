/*
 * Writes a run's pace to standard error and puts durations into words. progress_start fills the
 * meter, then starts a thread on watch, which at each tick reads the chains' atomic counters,
 * without a lock on them, and has show write a line. progress_stop sets the stop flag under the
 * meter's mutex, wakes the thread and joins it, so the closing line is out before it returns.
 * long_run_note works without a meter, from a measured rate.
 */
#include "progress.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace edge_swaps {

namespace {

using clock = std::chrono::steady_clock;

std::string rate_text(double per_second) {
    char text[64];
    if (per_second >= 1e6) {
        std::snprintf(text, sizeof text, "%.3g million", per_second / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f", per_second);
    }
    return text;
}

// One line of figures: so far and the time left, or (last) the whole run.
void show(progress_meter& p, double elapsed, bool last) {
    const auto done = static_cast<double>(p.counts->trials.load(std::memory_order_relaxed));
    const std::uint32_t samples = p.counts->samples.load(std::memory_order_relaxed);
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const double total = static_cast<double>(p.total_trials);
    char line[256];
    if (last) {
        std::snprintf(line, sizeof line, "progress: %u of %u samples, %s trials a second, %s in all", samples,
                      p.samples, rate_text(rate).c_str(), duration_text(elapsed).c_str());
    } else {
        // At 250 of 1000 trials after 5 s the rate is 50 a second, so 750 / 50 gives 15 s left; a
        // rate of 0 must not reach the division.
        const std::string left = rate > 0 ? duration_text((total - done) / rate) + " left" : "the time left not known yet";
        std::snprintf(line, sizeof line, "progress: %u of %u samples (%.0f%% of the trials), %s trials a second, %s",
                      samples, p.samples, total > 0 ? 100 * done / total : 100.0, rate_text(rate).c_str(),
                      left.c_str());
    }
    // On a terminal the line is rewritten in place: back to its start, then
    // the rest of the old line cleared.
    if (p.terminal) {
        std::fprintf(stderr, "\r%s\033[K%s", line, last ? "\n" : "");
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    p.shown = true;
}

void watch(progress_meter& p) {
    const clock::time_point start = clock::now();
    const auto tick = p.terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
    std::unique_lock<std::mutex> lock(p.m);
    // The wait gives up the mutex while it sleeps and returns false on a tick, true once stop is
    // set. The flag is tested before the first sleep too, so an early stop is not missed.
    while (!p.wake.wait_for(lock, tick, [&p] { return p.stop; })) {
        const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        if (!p.forced && !p.shown) {
            // Silent until the run so far says it takes more than two seconds.
            const auto done = static_cast<double>(p.counts->trials.load(std::memory_order_relaxed));
            // 10 of 100 trials in 0.5 s project to 5 s, so a line appears; zero trials are ruled
            // out before the division. Once shown is set, this test is passed over.
            if (elapsed < 0.5 || done == 0 || static_cast<double>(p.total_trials) / done * elapsed <= 2) continue;
        }
        show(p, elapsed, false);
    }
    if (p.shown || p.forced) show(p, std::chrono::duration<double>(clock::now() - start).count(), true);
}

}  // namespace

bool progress_start(progress_meter& p, const progress_counts& counts, std::uint64_t total_trials,
                    std::uint32_t samples, bool forced) {
    p.terminal = isatty(2) == 1;
    if (!forced && !p.terminal) return false;
    p.counts = &counts;
    p.total_trials = total_trials;
    p.samples = samples;
    p.forced = forced;
    // Started last, since the thread reads the fields above without a lock; std::ref because a
    // meter, holding a mutex, cannot be copied.
    p.thread = std::thread(watch, std::ref(p));
    return true;
}

void progress_stop(progress_meter& p) {
    if (!p.thread.joinable()) return;
    {
        // This lock must end before the join: the thread needs the mutex to leave its wait, and
        // joining while holding it would deadlock.
        const std::lock_guard<std::mutex> hold(p.m);
        p.stop = true;
    }
    p.wake.notify_all();
    p.thread.join();
}

std::string long_run_note(double trials, std::uint32_t chains, double trials_per_s, const char* module) {
    if (trials_per_s <= 0 || chains == 0) return "";
    // 1e12 trials on 4 chains at 1e6 a second each take 250000 s, more than 86400, and are
    // announced as "2.9 days".
    const double seconds = trials / (trials_per_s * chains);
    if (seconds <= 86400) return "";
    char text[256];
    std::snprintf(text, sizeof text, "note: this run is expected to take %s (%.3g trials at about %.3g a second on each "
                  "of %u thread%s, %s's rate in the committed swap run); it starts now",
                  duration_text(seconds).c_str(), trials, trials_per_s, chains, chains == 1 ? "" : "s", module);
    return text;
}

std::string duration_text(double seconds) {
    char text[64];
    const double minute = 60, hour = 3600, day = 86400, year = 365.25 * day;
    if (seconds < 10) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < minute) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < hour) {
        // Rounded before the split, so the seconds never read 60: 119.7 becomes 120 and gives "2
        // min 0 s".
        const auto s = static_cast<long>(std::lround(seconds));
        std::snprintf(text, sizeof text, "%ld min %ld s", s / 60, s % 60);
    } else if (seconds < 2 * day) {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / hour);
    } else if (seconds < year) {
        std::snprintf(text, sizeof text, "%.1f days", seconds / day);
    } else if (seconds < 100 * year || seconds >= 1e12 * year) {
        std::snprintf(text, sizeof text, "about %.3g years", seconds / year);
    } else {
        // Fixed notation, because three significant digits would turn 12200 years into 1.22e+04.
        std::snprintf(text, sizeof text, "about %.0f years", seconds / year);
    }
    return text;
}

}  // namespace edge_swaps
