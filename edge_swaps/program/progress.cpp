#include "progress.hpp"

#include "process.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace edge_swaps {

namespace {

using clock = std::chrono::steady_clock;
using common::format;

constexpr double day = 86400;

void write_all(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t wrote = write(2, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // a progress line is not worth failing the run for
        at += std::size_t(wrote);
    }
}

// --- the texts ---

std::string rate_text(double per_second, bool brief) {
    if (per_second >= 1e6) return format(brief ? "%.3gM" : "%.3g million", per_second / 1e6);
    return format("%.0f", per_second);
}

// The meter's own line on standard error, under the meter's lock: on a
// terminal, back to the line's start, the line, the rest of the old one
// cleared; a forced meter on a file or a pipe, a line each time.
void write_line(progress_meter& p, const std::string& line, bool last) {
    if (!p.terminal) return write_all(line + "\n");
    write_all("\r" + line + "\033[K" + (last ? "\n" : ""));
    p.line_open = !last;
}

// A note between two progress lines, on a line of its own.
void write_note(progress_meter& p, const std::string& note) {
    write_all((p.line_open ? "\r\033[K" : "") + note + "\n");
    p.line_open = false;
}

// The run's trials: as the chains now expect them, else the plan's.
std::uint64_t total_of(const progress_meter& p) {
    const std::uint64_t expected = p.counts->expected.load(std::memory_order_relaxed);
    return expected ? expected : p.plan.total_trials;
}

void show(progress_meter& p, double elapsed, bool last) {
    progress_figures f;
    f.trials_done = static_cast<double>(p.counts->trials.load(std::memory_order_relaxed));
    f.samples_done = p.counts->samples.load(std::memory_order_relaxed);
    f.samples = p.plan.samples;
    f.trials = static_cast<double>(total_of(p));
    f.elapsed = elapsed;
    f.last = last;
    // The pace is the run's own from its first second on.
    if (elapsed >= 1 && f.trials_done > 0) f.seconds_left = (f.trials - f.trials_done) * elapsed / f.trials_done;
    write_line(p, progress_line(f, p.terminal ? terminal_columns(2) : 0), last);
    p.shown = true;
}

void watch(progress_meter& p) {
    const clock::time_point start = clock::now();
    const auto tick = p.terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
    std::unique_lock<std::mutex> lock(p.m);
    while (!p.wake.wait_for(lock, tick, [&p] { return p.stop; })) {
        const auto total = static_cast<double>(total_of(p));
        const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        const auto done = static_cast<double>(p.counts->trials.load(std::memory_order_relaxed));
        if (!p.paced && elapsed >= 1 && done > 0) {
            p.paced = true;
            if (const std::string note = pace_note(total, done, elapsed, p.plan.noted); !note.empty()) write_note(p, note);
        }
        if (!p.lines) continue;
        // Unforced, silent until the run so far says it takes more than two seconds.
        if (!p.plan.forced && !p.shown && (elapsed < 0.5 || done == 0 || total / done * elapsed <= 2)) continue;
        show(p, elapsed, false);
    }
    if (!p.cut && (p.shown || p.plan.forced)) show(p, std::chrono::duration<double>(clock::now() - start).count(), true);
}

}  // namespace

bool progress_start(progress_meter& p, const progress_counts& counts, const progress_plan& plan) {
    p.terminal = isatty(2) == 1;
    p.lines = plan.forced || p.terminal;
    const bool may_take_a_day = plan.expected_s == 0 || plan.expected_s > day / 24;
    if (!p.lines && !may_take_a_day) return false;
    p.counts = &counts;
    p.plan = plan;
    p.thread = std::thread(watch, std::ref(p));
    return true;
}

void progress_stop(progress_meter& p) {
    if (!p.thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(p.m);
        p.stop = true;
    }
    p.wake.notify_all();
    p.thread.join();
}

void progress_interrupt(progress_meter& p) {
    if (!p.thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(p.m);
        p.stop = p.cut = true;
        if (p.line_open) write_all("\n");
        p.line_open = false;
    }
    p.wake.notify_all();
    p.thread.join();
}

std::string progress_line(const progress_figures& f, std::uint32_t columns) {
    const std::string rate = rate_text(f.elapsed > 0 ? f.trials_done / f.elapsed : 0, false);
    const std::string brief_rate = rate_text(f.elapsed > 0 ? f.trials_done / f.elapsed : 0, true);
    const std::uint32_t done = f.samples_done, k = f.samples;
    std::string forms[5];
    if (f.last) {
        const std::string all = duration_text(f.elapsed);
        forms[0] = format("progress: %u of %u samples, %s trials a second, %s in all", done, k, rate.c_str(), all.c_str());
        forms[1] = format("progress: %u of %u samples, %s trials/s, %s", done, k, brief_rate.c_str(), all.c_str());
        forms[2] = format("%u/%u samples, %s", done, k, all.c_str());
        forms[3] = forms[4] = all;
    } else {
        const double share = f.trials > 0 ? 100 * f.trials_done / f.trials : 100.0;
        const bool known = f.seconds_left >= 0;
        const std::string left = known ? duration_text(f.seconds_left) + " left" : "";
        const std::string said = known ? left : "the time left not known yet", brief = known ? left : "time left not known";
        forms[0] = format("progress: %u of %u samples (%.0f%% of the trials), %s trials a second, %s", done, k, share,
                          rate.c_str(), said.c_str());
        forms[1] = format("progress: %u of %u samples, %.0f%%, %s trials/s, %s", done, k, share, brief_rate.c_str(),
                          brief.c_str());
        forms[2] = format("%u/%u samples, %.0f%%, %s", done, k, share, brief.c_str());
        forms[3] = known ? format("%.0f%%, %s", share, left.c_str()) : format("%.0f%%", share);
        forms[4] = format("%.0f%%", share);
    }
    if (columns == 0) return forms[0];
    for (const std::string& form : forms) {
        if (form.size() < columns) return form;
    }
    return forms[4].substr(0, columns - 1);
}

std::uint32_t terminal_columns(int fd) {
    winsize w{};
    if (ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    std::uint64_t columns = 0;
    const char* given = std::getenv("COLUMNS");
    if (given && common::parse_count(given, common::count_form::exact, columns) && columns > 0 && columns <= 65535) {
        return std::uint32_t(columns);
    }
    return 80;
}

double expected_seconds(double trials, std::uint32_t chains, double trials_per_s) {
    return trials_per_s > 0 && chains > 0 ? trials / (trials_per_s * chains) : 0;
}

std::string long_run_note(double trials, std::uint32_t chains, double trials_per_s, const char* module) {
    const double seconds = expected_seconds(trials, chains, trials_per_s);
    if (seconds <= day) return "";
    return format("note: this run may take %s, an estimate from %s's rate in the committed swap run (%.3g trials at "
                  "about %.3g a second on each of %u thread%s); its own pace follows after its first second",
                  duration_text(seconds).c_str(), module, trials, trials_per_s, chains, chains == 1 ? "" : "s");
}

std::string pace_note(double trials, double done, double elapsed, bool noted) {
    if (done <= 0 || elapsed <= 0) return "";
    const double seconds = trials * elapsed / done;
    if (seconds <= day && !noted) return "";
    return format("note: at its own pace so far (%.3g trials a second), this run takes %s in all",
                  done / elapsed, duration_text(seconds).c_str());
}

std::string duration_text(double seconds) {
    char text[64];
    const double minute = 60, hour = 3600, year = 365.25 * day;
    if (seconds < 10) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < minute) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < hour) {
        const auto s = static_cast<long>(std::lround(seconds));
        std::snprintf(text, sizeof text, "%ld min %ld s", s / 60, s % 60);
    } else if (seconds < 2 * day) {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / hour);
    } else if (seconds < year) {
        std::snprintf(text, sizeof text, "%.1f days", seconds / day);
    } else if (seconds < 100 * year || seconds >= 1e12 * year) {
        std::snprintf(text, sizeof text, "about %.3g years", seconds / year);
    } else {
        std::snprintf(text, sizeof text, "about %.0f years", seconds / year);
    }
    return text;
}

}  // namespace edge_swaps
