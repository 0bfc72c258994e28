#include "plan.hpp"

#include "process.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace edge_swaps {

namespace {

using common::format;

unsigned long long count(std::uint64_t c) { return c; }

// A reset by copy moves the representation's bytes in order, some 3 to 8
// GB/s on one thread; one by the edges makes 2E row operations at random
// places, 20 to 150 ns each (a row that keeps degrees moves two counters
// an operation, and misses the caches more as N grows).  Measured resets
// alone (1000 trials a sample, one thread, AMD EPYC, 32 MiB L3), copying
// against setting: the byte array at N = 23000, E = 48436 (2730 bytes an
// operation) 9.6 times as slow, at 10^4 nodes, 10^5 edges (250) 2.4 times;
// the bit matrix at 23000 (683) 1.35 times, at 10^5, 10^6 (625) even, at
// 10^4, 10^5 (63) 0.45 times; the hash sets at 10^6, 10^7 (16 and 14) a
// quarter to a third.  Copying is the cheaper below some 90 to 590 bytes an
// operation by row and size: 128 lies inside every one of those ranges.
// (The byte array at 3162 nodes, 79 bytes an operation, copies some 0.15 ms
// a reset slower than it sets: its operations touch one byte and no
// counters.)
constexpr std::uint64_t copy_bytes_per_operation = 128;

// The share of uniformly random reads over `bytes` that miss a cache of
// `cache` bytes.
double missed(std::uint64_t bytes, std::uint64_t cache) { return bytes > cache ? 1 - double(cache) / double(bytes) : 0; }

// A trial's seconds on a row where a copy takes `bytes`, alone or crowded:
// between two of its points in log scale (1 / rate a power of the bytes);
// below the first, the first's; beyond the last, a trial's time grows as
// the share of its reads that miss the last-level cache (a + b missed(S),
// through the last two points: so a copy 40 times the cache takes a trial
// as long as a copy all of whose reads miss), and stays the last's where
// that share does not grow or the time does not.
double trial_seconds(const row_speed& s, std::uint64_t last_level, std::uint64_t bytes, bool crowded) {
    const std::vector<rate_point>& p = s.points;
    auto seconds = [&](std::size_t k) { return 1 / (crowded ? p[k].crowded : p[k].alone); };
    std::size_t k = 0;
    while (k < p.size() && p[k].bytes < bytes) ++k;
    if (k == 0) return seconds(0);
    if (k == p.size()) {
        const std::size_t last = k - 1;
        if (last == 0) return seconds(last);
        const double grown = missed(p[last].bytes, last_level) - missed(p[last - 1].bytes, last_level);
        const double slower = seconds(last) - seconds(last - 1);
        if (grown <= 0 || slower <= 0) return seconds(last);
        return seconds(last) + slower / grown * (missed(bytes, last_level) - missed(p[last].bytes, last_level));
    }
    const double x = (std::log(double(bytes)) - std::log(double(p[k - 1].bytes))) /
                     (std::log(double(p[k].bytes)) - std::log(double(p[k - 1].bytes)));
    return std::exp(std::log(seconds(k - 1)) * (1 - x) + std::log(seconds(k)) * x);
}

// The bytes the trials touch at random: the representation and the slots.
std::uint64_t trial_bytes(const row_data& row, const graph_size& size) {
    return row.bytes + row.edge_bytes + sizeof(edge) * size.edges;
}

// The chains a run wants at once: --threads, else the cores the process may
// use; at most one a sample.
std::uint32_t wanted_threads(std::uint32_t requested, std::uint32_t samples) {
    return std::min(requested ? requested : usable_cores(), std::max(samples, 1u));
}

// What a run on a row takes, and the threads that fit.
struct row_layout {
    std::uint64_t whole = 0, copy = 0, shared = 0;
    bool copy_reset = false;
    thread_plan threads;
};

// The copies' resets copy an image where the row can, copying is cheaper
// than setting the edges again, a thread runs more than one chain, and the
// image fits beside the copies without taking a thread's room (or the run
// keeps one anyway).
row_layout layout_of(const row_data& row, const graph_size& size, std::uint32_t threads, std::uint32_t chains,
                     bool image, const common::memory_limit& limit) {
    row_layout l;
    const std::uint64_t e = size.edges, representation = row.bytes + row.edge_bytes;
    l.whole = whole_graph_bytes(row, size);
    l.copy = representation + 2 * sizeof(edge) * e + size.copy_extra;
    l.shared = l.whole - representation - size.copy_extra + (image ? representation : 0);
    l.threads = plan_threads(threads, chains, l.copy, l.shared, limit);
    const std::uint32_t t = l.threads.threads;
    const bool cheaper = t != 0 && chains > t && row.copies && reset_by_copy(representation, e);
    if (cheaper && !image && plan_threads(threads, chains, l.copy, l.shared + representation, limit).threads == t) {
        l.shared += representation;
        l.copy_reset = true;
    }
    l.copy_reset |= cheaper && image;
    return l;
}

// A row on some threads, as planned.
struct candidate {
    const row_data* row = nullptr;
    row_layout layout;
    double seconds = 0;
    bool known = false;  // the row's speed known at the graph's size

    bool fits(const common::memory_limit& limit) const { return layout.whole <= limit.bytes && layout.threads.threads != 0; }
    std::uint64_t memory() const { return layout.shared + std::uint64_t{layout.threads.threads} * layout.copy; }
};

// A row on each thread count it may run, as planned: the threads asked (as
// many of them as fit), else one up to the most whose copies fit; one that
// does not fit once, as it is (plan_run says why).
void add_candidates(const row_data& row, const run_ask& ask, const graph_size& size, const machine_speed& m,
                    const common::memory_limit& limit, std::vector<candidate>& out) {
    const row_layout most = layout_of(row, size, ask.threads ? ask.threads : ask.cores, ask.samples, ask.image, limit);
    const std::uint32_t top = most.threads.threads;
    if (most.whole > limit.bytes || top == 0) {
        out.push_back({&row, most, 0});
        return;
    }
    for (std::uint32_t t = ask.threads ? top : 1; t <= top; ++t) {
        candidate c{&row, t == top ? most : layout_of(row, size, t, ask.samples, ask.image, limit), 0};
        c.seconds = run_seconds(row.speed, m, c.layout.copy, size.edges, ask.trials, ask.samples, t);
        c.known = !row.speed.points.empty() && trial_bytes(row, size) <= row.speed.known_to;
        out.push_back(c);
    }
}

// The default of the candidates (the header's rule): null for none.
const candidate* chosen(const std::vector<candidate>& all, const common::memory_limit& limit) {
    std::vector<const candidate*> fit, timed;
    for (const candidate& c : all) {
        if (!c.fits(limit)) continue;
        fit.push_back(&c);
        if (c.known) timed.push_back(&c);
    }
    // Rows measured far below the graph's size are ranked by their rates
    // carried beyond their points only where no row measured near it fits.
    const std::vector<const candidate*>& pool = !timed.empty() ? timed : fit;
    if (pool.empty()) {
        const candidate* least = nullptr;
        for (const candidate& c : all) {
            if (!least || c.layout.whole + c.layout.copy < least->layout.whole + least->layout.copy) least = &c;
        }
        return least;
    }
    double fastest = pool.front()->seconds;
    for (const candidate* c : pool) fastest = std::min(fastest, c->seconds);
    const candidate* best = nullptr;
    for (const candidate* c : pool) {
        if (c->seconds > fastest * 1.1) continue;
        if (!best || c->memory() < best->memory() || (c->memory() == best->memory() && c->seconds < best->seconds)) best = c;
    }
    return best;
}

}  // namespace

std::uint64_t pair_table_bytes(std::uint64_t e) {
    const std::uint64_t slots = std::bit_ceil(e + e / 7 + 1);
    return slots * (sizeof(std::uint64_t) + 1);
}

bool reset_by_copy(std::uint64_t bytes, std::uint64_t edges) { return bytes < copy_bytes_per_operation * 2 * edges; }

std::uint64_t whole_graph_bytes(const row_data& row, const graph_size& size) {
    const std::uint64_t e = size.edges;
    return row.bytes + row.edge_bytes + sizeof(edge) * e + sizeof(std::uint32_t) * size.nodes +
           size.label_bytes + pair_table_bytes(e) + size.copy_extra + size.shared_extra;
}

run_plan plan_run(const std::vector<row_data>& rows, const run_ask& ask, const graph_size& size,
                  const machine_speed& machine, const common::memory_limit& limit) {
    run_plan plan;
    std::vector<candidate> all;
    for (const row_data& r : rows) {
        if (ask.graph && std::strcmp(r.module, ask.graph) != 0) continue;
        if (size.nodes <= r.node_limit) {
            add_candidates(r, ask, size, machine, limit, all);
        } else if (ask.graph) {
            plan.refusal = format("%s holds at most %llu nodes, the graph has %u%s", r.module, count(r.node_limit), size.nodes,
                                  size.kind == chain_kind::directed ? " (twice its nodes: tails and heads)" : "");
            return plan;
        }
    }
    const candidate* c = chosen(all, limit);
    if (!c) {
        plan.refusal = ask.graph ? format("no representation named %s", ask.graph)
                                 : format("no representation of the list holds %u nodes", size.nodes);
        return plan;
    }
    const row_data& row = *c->row;
    const row_layout& l = c->layout;
    if (l.whole > limit.bytes) {
        plan.refusal = format("%s on %u nodes%s and %llu edges needs %llu bytes (%llu for the representation), more "
                              "than the %llu bytes allowed (%s)",
                              row.module, size.nodes,
                              size.kind == chain_kind::directed ? format(" (twice the digraph's %u)", size.nodes / 2).c_str() : "",
                              count(size.edges), count(l.whole), count(row.bytes), count(limit.bytes), limit.from.c_str());
        return plan;
    }
    if (l.threads.threads == 0) {
        plan.refusal = l.threads.refusal;
        return plan;
    }
    plan.module = row.module;
    plan.label = row.label;
    plan.threads = l.threads.threads;
    plan.copy_bytes = l.copy;
    plan.shared_bytes = l.shared;
    plan.copy_reset = l.copy_reset;
    plan.note = l.threads.note;
    const std::uint32_t wanted = wanted_threads(ask.threads ? ask.threads : ask.cores, ask.samples);
    if (plan.note.empty() && plan.threads < wanted) {
        plan.note = format("%u %s instead of %u: as planned, more would not end the run sooner by a tenth, and would "
                           "take more memory", plan.threads, plan.threads == 1 ? "thread" : "threads", wanted);
    }
    plan.trials_per_s = chain_rate(row.speed, machine, trial_bytes(row, size), plan.threads);
    plan.seconds = c->seconds;
    return plan;
}

double chain_rate(const row_speed& row, const machine_speed& machine, std::uint64_t bytes, std::uint32_t threads) {
    if (row.points.empty() || threads == 0) return 0;
    const double alone = trial_seconds(row, machine.last_level, bytes, false);
    if (row.crowd <= 1 || threads == 1) return 1 / alone;
    // How far t chains are on the way to the crowd's slowing: as far as
    // their number, or as their bytes beyond a core's own cache, met in the
    // shared one, slow a chain alone, whichever is the farther.
    const std::uint64_t own = std::min(bytes, machine.own_cache);
    auto shared_by = [&](std::uint32_t t) { return trial_seconds(row, machine.last_level, own + std::uint64_t{t} * (bytes - own), false); };
    const double full = shared_by(row.crowd) - alone;
    const double cache = full > 0 ? std::clamp((shared_by(threads) - alone) / full, 0.0, 1.0) : 0;
    const double way = std::max(cache, std::min(1.0, double(threads - 1) / double(row.crowd - 1)));
    const double crowded = std::max(trial_seconds(row, machine.last_level, bytes, true), alone);
    return 1 / (alone + way * (crowded - alone));
}

double run_seconds(const row_speed& row, const machine_speed& machine, std::uint64_t copy_bytes, std::uint64_t edges,
                   std::uint64_t trials, std::uint32_t samples, std::uint32_t threads) {
    const std::uint64_t touched = copy_bytes - sizeof(edge) * edges;  // the sample's array is not
    const double rate = chain_rate(row, machine, touched, threads);
    if (rate == 0) return 0;
    // The copies' bytes, zeroed by threads that share the memory system's
    // bandwidth; their edges set, and the samples checked, as slowed as
    // the trials.
    const double zero_rate = std::min(machine.zero_alone, machine.zero_crowded * machine.cores / threads);
    const double zeroing = zero_rate > 0 ? double(copy_bytes) / zero_rate : 0;
    const double slowed = chain_rate(row, machine, touched, 1) / rate;
    const double per_sample = double(edges) * row.edge_seconds * slowed;
    const std::uint64_t rounds = (samples + threads - 1) / threads;
    return zeroing + double(rounds) * (double(trials) / rate + per_sample);
}

thread_plan plan_threads(std::uint32_t requested, std::uint32_t samples, std::uint64_t copy_bytes,
                         std::uint64_t shared_bytes, const common::memory_limit& limit) {
    thread_plan plan;
    const std::uint32_t wanted = wanted_threads(requested, samples);
    const std::uint64_t room = limit.bytes > shared_bytes ? limit.bytes - shared_bytes : 0;
    const std::uint64_t fit = copy_bytes ? room / copy_bytes : wanted;
    if (fit == 0) {
        plan.refusal = format("a copy of the graph takes %llu bytes beside the input's %llu, more than the limit of "
                              "%llu (%s)",
                              count(copy_bytes), count(shared_bytes), count(limit.bytes), limit.from.c_str());
        return plan;
    }
    plan.threads = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, fit));
    if (plan.threads < wanted) {
        const bool one = plan.threads == 1;
        plan.note = format("%u %s instead of %u: %u %s of the graph at %llu bytes %s in the limit of %llu bytes (%s)",
                           plan.threads, one ? "thread" : "threads", wanted, plan.threads, one ? "copy" : "copies",
                           count(copy_bytes), one ? "fits" : "each fit", count(limit.bytes), limit.from.c_str());
    }
    return plan;
}

}  // namespace edge_swaps
