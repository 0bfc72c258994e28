// This machine's swap speeds, from which the plan chooses the default
// representation and threads (plan.hpp): measured by the program on the
// first run that needs them, kept where a user's cache belongs, and
// measured again when the machine changes.
//
// What is measured (about two seconds on a quiet machine, once): for each
// row of the list, a chain's trials a second over G(N, 10N) at three sizes
// of the bytes its trials touch (those of G(1000, 10000), and the most that
// touch at most half the last-level cache and twice it), alone and as one
// of as many chains as the process has cores (each on its own copy, as the
// samples of a run are); what a sample's own work (its copy reset, its
// check) takes, an edge (at the middle size); and how fast fresh memory is
// first written (the kernel zeroes each page then), by one thread alone and
// by every core at once, the fastest of three.  The crowded runs hold at
// most a quarter of the memory limit.  A machine busy with other work
// while it is measured gives slower speeds, kept until the machine or the
// build changes, or until --calibrate measures them again.
//
// Where: $XDG_CACHE_HOME/edge_swaps/calibration, else
// ~/.cache/edge_swaps/calibration; a text file, written aside and renamed:
//   edge_swaps calibration 1
//   machine <the CPU's model; its caches; the memory; the program's version and file>
//   cores <the chains crowded> own_cache <bytes> last_level <bytes> zero <alone> <crowded>
//   row <module> <edge seconds> (<bytes> <alone> <crowded>)...
// (zero: bytes a second, a thread's; rates: trials a second, a chain's)
// A file whose machine line is not this machine's, or that does not read,
// is measured again and replaced.  --no-calibrate, or EDGE_SWAPS_NO_CALIBRATE
// set in the environment, measures, reads and writes nothing: the plan then
// has the committed swap run's rates.
#pragma once

#include "generators.hpp"
#include "plan.hpp"
#include "rng.hpp"
#include "samples.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace edge_swaps {

struct calibration {
    std::string machine;                                  // as machine_line says it
    machine_speed machine_part;
    std::vector<std::pair<std::string, row_speed>> rows;  // by module
};

// This machine and this program, on one line.
std::string machine_line();

// The calibration's file: in $XDG_CACHE_HOME (when absolute), else in
// $HOME/.cache; "" where neither is set.
std::string calibration_path();

// The calibration in the file at path, when it reads whole and is of this
// machine (its machine line `machine`).
bool read_calibration(const std::string& path, const std::string& machine, calibration& c);

// The file's text of c, and c written to path (its folders made as
// needed), aside and renamed: "" or why not.
std::string calibration_text(const calibration& c);
std::string write_calibration(const std::string& path, const calibration& c);

// A row's speed in c, or null.
const row_speed* speed_of(const calibration& c, const char* module);

// Sets s.known_to: 32 times the bytes of its largest point.  Past it the
// first writes of fresh memory and the page walks of a copy many times the
// last-level cache, which a short calibration cannot measure, decide (on a
// virtual machine a byte array of 5 GB took 6 s to make, and its trials ran
// at a fifth of the rate carried on from 64 MB).
void trust_reach(row_speed& s);

// The machine's part, measured on one thread and on `cores` threads at
// once writing fresh memory, within `room` bytes; what is known of it
// unmeasured (its caches); the last-level cache.
machine_speed measure_machine(std::uint32_t cores, std::uint64_t room);
machine_speed unmeasured_machine();
std::uint64_t last_level_cache();

// The bytes a row's trials touch on G(n, 10n): its representation, and the
// chain's slots.
template <class Row>
std::uint64_t touched_bytes(std::uint64_t n) {
    return Row::bytes(n) + Row::edge_bytes(10 * n) + sizeof(edge) * 10 * n;
}

// The most nodes, from 1000 to the row's most (and 2^24), at which its
// trials touch at most `bytes`: for a row whose table doubles as the edges
// grow, the graph that fills it the most before it doubles, a run's
// slowest case and the most common (G(N, 10N) at N = 10^k fills the
// linear-probing set's table nearly a quarter).
template <class Row>
std::uint32_t nodes_for(std::uint64_t bytes) {
    std::uint64_t low = 1000, high = std::min<std::uint64_t>(Row::max_nodes, std::uint64_t{1} << 24);
    while (low < high) {
        const std::uint64_t mid = low + (high - low + 1) / 2;
        if (touched_bytes<Row>(mid) <= bytes) low = mid;
        else high = mid - 1;
    }
    return std::uint32_t(low);
}

// One run of `samples` samples on `threads` threads over g, `trials` each,
// its copies reset as a run's are: the chains' mean trials a second (0
// without trials) and the run's wall seconds; 0 on a failure.
template <class Row>
std::pair<double, double> timed_chains(const graph_input& g, std::uint64_t trials, std::uint32_t samples,
                                       std::uint32_t threads) {
    chain_job job;
    job.s = {g.n, g.n};
    job.trials = trials;
    job.seed = 1;
    job.layout = independent_layout(samples);
    job.threads = threads;
    job.copy_reset = common::row_copies<Row> && samples > threads &&
                     reset_by_copy(Row::bytes(g.n) + Row::edge_bytes(g.edges.size()), g.edges.size());
    const samples_report r = run_chains<Row>(job, g.edges, whole_range(job.layout),
                                             [](std::uint32_t, const std::vector<edge>&) { return std::string(); });
    if (!r.error.empty()) return {0, 0};
    double rates = 0;
    for (const sample_result& s : r.samples) rates += double(trials) / (double(std::max<std::uint64_t>(s.cpu_ns, 1)) * 1e-9);
    return {rates / samples, std::max(double(r.wall_ns) * 1e-9, 1e-9)};
}

// A row's speed on this machine (the header's sizes), each run some
// `run_seconds` long; its crowded runs within `room` bytes.  A sample's
// own cost (its copy reset, its check) is that of two samples of no trials
// on one thread beyond one's, at the middle size.
template <class Row>
row_speed measure_row(std::uint32_t cores, std::uint64_t last_level, std::uint64_t room, double run_seconds) {
    row_speed s;
    Row::before_new();
    const std::uint32_t largest = nodes_for<Row>(2 * last_level), middle = nodes_for<Row>(last_level / 2);
    const std::uint64_t copy = touched_bytes<Row>(largest) + sizeof(edge) * 10 * std::uint64_t{largest};
    s.crowd = std::uint32_t(std::clamp<std::uint64_t>(room / copy, 1, cores));
    std::uint64_t trials = 100000;
    for (const std::uint32_t n : {1000u, middle, largest}) {
        const std::uint64_t bytes = touched_bytes<Row>(n), e = 10 * std::uint64_t{n};
        if (!s.points.empty() && bytes <= s.points.back().bytes) continue;
        graph_input g;
        rng r = rng_seeded(1);
        if (!random_simple(n, e, r, g).empty()) break;
        const double alone = timed_chains<Row>(g, trials, 1, 1).first;
        const double crowded = s.crowd > 1 ? timed_chains<Row>(g, trials, s.crowd, s.crowd).first : alone;
        if (alone <= 0 || crowded <= 0) break;
        s.points.push_back({bytes, alone, crowded});
        if (n == middle) {
            const double one = timed_chains<Row>(g, 0, 1, 1).second, two = timed_chains<Row>(g, 0, 2, 1).second;
            s.edge_seconds = std::max(0.0, two - one) / double(e);
        }
        trials = std::clamp<std::uint64_t>(std::uint64_t(alone * run_seconds), 20000, 2000000);
    }
    trust_reach(s);
    return s;
}

// Every row's speed and the machine's, measured now, each run some
// run_seconds long, and kept: "" or why not (with the file's name).
template <class... Rows>
std::string measure_and_keep(calibration& c, double run_seconds, std::string* path) {
    const std::uint64_t room = common::graph_memory().bytes / 4;
    c = calibration{};
    c.machine = machine_line();
    const std::uint32_t cores = usable_cores();
    c.machine_part = measure_machine(cores, room);
    const std::uint64_t last_level = c.machine_part.last_level;
    ((c.rows.emplace_back(Rows::module, measure_row<Rows>(cores, last_level, room, run_seconds))), ...);
    *path = calibration_path();
    return path->empty() ? "neither $XDG_CACHE_HOME nor $HOME names a folder to keep it in" : write_calibration(*path, c);
}

// The speeds a run's plan weighs, for the rows of the module list: none
// with --no-calibrate; else those kept for this machine, else, where the
// plan chooses the representation or the threads, those measured now, kept
// and said on standard error.
calibration speeds_for_run(bool no_calibrate, bool chooses);

// --calibrate: the speeds measured now at more length and kept, and the
// file's text printed; the program's exit status.
int calibrate_now();

}  // namespace edge_swaps
