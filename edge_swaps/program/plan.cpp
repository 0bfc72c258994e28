#include "plan.hpp"

#include "process.hpp"

#include <sched.h>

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

const char* least_memory(const std::vector<const row_facts*>& rows) {
    const row_facts* best = nullptr;
    for (const row_facts* r : rows) {
        if (!best || r->bytes < best->bytes) best = r;
    }
    return best ? best->module : nullptr;
}

// The measured node count nearest n in log scale (the smaller on a tie), 0 for none.
std::uint32_t nearest_measured(const std::vector<const row_facts*>& rows, std::uint32_t n) {
    std::uint32_t nearest = 0;
    double distance = 0;
    for (const row_facts* r : rows) {
        for (std::size_t k = 0; k < r->rate_count; ++k) {
            const std::uint32_t m = r->rates[k].nodes;
            const double d = std::fabs(std::log(double(m)) - std::log(double(n)));
            if (!nearest || d < distance || (d == distance && m < nearest)) nearest = m, distance = d;
        }
    }
    return nearest;
}

// The row's rate in the committed swap run at its measured node count
// nearest n (the best of the points there), 0 for none.
double measured_rate(const row_data& row, std::uint32_t n) {
    const row_facts facts{row.module, 0, 1, row.rates.data(), row.rates.size()};
    const std::uint32_t m = nearest_measured({&facts}, n);
    double rate = 0;
    for (const common::swap_point& p : row.rates) {
        if (p.nodes == m) rate = std::max(rate, p.trials_per_s);
    }
    return rate;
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

// The row the run uses, or why there is none.
const row_data* chosen_row(const std::vector<row_data>& rows, const char* asked, const graph_size& size,
                           std::uint32_t threads, std::uint32_t samples, bool image,
                           const common::memory_limit& limit, std::string& why) {
    if (asked) {
        for (const row_data& r : rows) {
            if (std::strcmp(r.module, asked) != 0) continue;
            if (size.nodes <= r.node_limit) return &r;
            why = format("%s holds at most %llu nodes, the graph has %u%s", r.module, count(r.node_limit), size.nodes,
                         size.kind == chain_kind::directed ? " (twice its nodes: tails and heads)" : "");
            return nullptr;
        }
        why = format("no representation named %s", asked);
        return nullptr;
    }
    std::vector<row_facts> facts;
    for (const row_data& r : rows) {
        if (size.nodes > r.node_limit) continue;
        const row_layout l = layout_of(r, size, threads, samples, image, limit);
        facts.push_back({r.module, l.shared + l.copy, l.threads.threads, r.rates.data(), r.rates.size()});
    }
    const char* name = default_row(facts, size.nodes);
    for (const row_data& r : rows) {
        if (name && std::strcmp(r.module, name) == 0) return &r;
    }
    why = format("no representation of the list holds %u nodes", size.nodes);
    return nullptr;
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

run_plan plan_run(const std::vector<row_data>& rows, const char* asked, const graph_size& size, std::uint32_t threads,
                  std::uint32_t samples, const common::memory_limit& limit, bool image) {
    run_plan plan;
    const row_data* row = chosen_row(rows, asked, size, threads, samples, image, limit, plan.refusal);
    if (!row) return plan;
    const std::uint64_t e = size.edges;
    const row_layout l = layout_of(*row, size, threads, samples, image, limit);
    if (l.whole > limit.bytes) {
        plan.refusal = format("%s on %u nodes%s and %llu edges needs %llu bytes (%llu for the representation), more "
                              "than the %llu bytes allowed (%s)",
                              row->module, size.nodes,
                              size.kind == chain_kind::directed ? format(" (twice the digraph's %u)", size.nodes / 2).c_str() : "",
                              count(e), count(l.whole), count(row->bytes), count(limit.bytes), limit.from.c_str());
        return plan;
    }
    if (l.threads.threads == 0) {
        plan.refusal = l.threads.refusal;
        return plan;
    }
    plan.module = row->module;
    plan.label = row->label;
    plan.threads = l.threads.threads;
    plan.copy_bytes = l.copy;
    plan.shared_bytes = l.shared;
    plan.copy_reset = l.copy_reset;
    plan.note = l.threads.note;
    plan.trials_per_s = measured_rate(*row, size.nodes);
    return plan;
}

const char* default_row(const std::vector<row_facts>& rows, std::uint32_t n) {
    std::vector<const row_facts*> all, fits;
    for (const row_facts& r : rows) {
        all.push_back(&r);
        if (r.threads != 0) fits.push_back(&r);
    }
    if (fits.empty()) return least_memory(all);
    const std::uint32_t size = nearest_measured(fits, n);
    const row_facts* best = nullptr;
    double best_rate = 0;
    for (const row_facts* r : fits) {
        for (std::size_t k = 0; k < r->rate_count; ++k) {
            const double rate = r->rates[k].trials_per_s * r->threads;
            if (r->rates[k].nodes == size && (!best || rate > best_rate)) best = r, best_rate = rate;
        }
    }
    return best ? best->module : least_memory(fits);
}

std::uint32_t usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::uint32_t>(std::max(CPU_COUNT(&set), 1));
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
