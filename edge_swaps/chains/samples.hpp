// Many null models of one graph at once: K samples, each its own chain on its
// own copy of the graph, run by T threads.
//
// Sample k's draws come from the single run's generator (chain_rng of the
// seed) jumped ahead k times by 2^128 draws (xoshiro256**'s jump polynomial),
// so the K chains draw from disjoint stretches of one sequence, sample 0 is
// exactly the graph a single run with that seed makes, and a sample depends on
// the seed, its number and the input alone: never on T, nor on which thread
// ran it, nor on the representation.
//
// Layout: each thread owns one copy (a representation made once and an edge
// array).  Between two samples the copy is reset to the input: with
// job.copy_reset, by the row's copy of one image of the input, made once
// before the threads start and only read by them (a copy of its storage,
// bytes(n) and more, as plan.hpp weighs it); else by deleting the copy's
// edges and setting the input's again, 2E row operations, against the
// chain's trials (10E by default).  Samples are handed out in order by one
// atomic counter; a sample's figures go to its own slot of the result, its
// edges to the sink from the thread that made it, then (if given) to the
// in-order sink in sample order, one sample at a time: a thread whose sample
// is done waits for the samples before it.  With progress counts, the chains
// run in chunks of trials and count them as they go (the same trials as in
// one run: a chunk draws exactly its own).  T is the plan's (plan.hpp): its
// copies fit the memory limit.
#pragma once

#include "chain.hpp"
#include "constraints.hpp"
#include "huge_pages.hpp"
#include "process.hpp"
#include "row.hpp"
#include "thread_clock.hpp"
#include "two_mode.hpp"
#include "undirected.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace edge_swaps {

// What the chains have done, added to from any thread: the progress of a
// long run reads it.
struct progress_counts {
    std::atomic<std::uint64_t> trials{0};
    std::atomic<std::uint32_t> samples{0};
};

struct sample_job {
    chain_kind kind = chain_kind::undirected;
    sides s{0, 0};             // n: the representation's nodes; n1: side one's (a digraph's N), unused when undirected
    std::uint64_t trials = 0;  // per sample
    std::uint64_t seed = 0;
    std::uint32_t samples = 1;
    std::uint32_t threads = 1;  // chains at once, at least 1
    bool prefetch = true;
    bool copy_reset = false;  // copies reset from an image by the row's copy (where it has one)
    progress_counts* progress = nullptr;  // counted into as the chains go, if given
    const edge_swaps::constraints* constraints = nullptr;  // what the samples keep beyond the degrees; null: nothing
};

struct sample_result {
    chain_counts counts;
    std::uint64_t cpu_ns = 0;  // the chain's trials on its thread's CPU clock
};

struct samples_report {
    std::vector<sample_result> samples;  // by sample number
    std::uint32_t threads = 0;           // that ran
    std::uint64_t wall_ns = 0;           // the whole run, the image made (if any) to threads joined
    std::string error;                   // the first failure ("": none); the samples after it may be missing
    long huge_pages_kib = -1;            // AnonHugePages right after sample 0's trials; -1: not reported
};

// Given each sample's final edge array, from the thread that made it (so from
// several threads at once); "" to go on, else why the run stops.
using sample_sink = std::function<std::string(std::uint32_t k, const std::vector<edge>& edges)>;

// Every pair of the edge array is of the kind's form and in g, and the
// degrees are `degrees` (both sides', a digraph's out- then in-degrees), in
// the module's own count of them too where it keeps one.
template <class Row>
std::string check_sample(typename Row::graph_t g, const sample_job& job, const std::vector<edge>& edges,
                         const std::vector<std::uint32_t>& degrees) {
    using node = typename Row::node;
    const sides s = job.s;
    for (const edge& p : edges) {
        const bool crossing = p.a < s.n1 && p.b >= s.n1 && p.b < s.n;
        const bool formed = job.kind == chain_kind::undirected ? p.a != p.b && p.a < s.n && p.b < s.n
                            : job.kind == chain_kind::two_mode ? crossing
                                                               : crossing && p.b - s.n1 != p.a;
        if (!formed || !Row::has(g, s.n, node(p.a), node(p.b))) {
            return common::format("check failed: the pair %u %u", p.a, p.b);
        }
    }
    if (degree_sequence(s.n, edges) != degrees) return "check failed: the degrees changed";
    if constexpr (Row::keeps_degrees) {
        for (std::uint32_t i = 0; i < s.n; ++i) {
            if (Row::degrees(g)[i] != degrees[i]) return common::format("check failed: %s's degree of node %u", Row::module, i);
        }
    }
    if (job.constraints) {
        return check_constraints(*job.constraints, edges,
                                 [&](std::uint32_t a, std::uint32_t b) { return Row::has(g, s.n, node(a), node(b)); });
    }
    return "";
}

// A kind's chain on Row.
template <class Row, chain_kind Kind>
using chain_of = std::conditional_t<Kind == chain_kind::undirected, undirected_chain<Row>,
                                    mode_chain<Row, Kind == chain_kind::directed>>;

// A kind's chain on Row under the constraints (a digraph's that keeps
// mutual pairs apart: Mutual).
template <class Row, chain_kind Kind, bool Mutual = false>
using constrained_chain_of =
    windowed<Row, std::conditional_t<Kind == chain_kind::undirected, undirected_chain<Row, constrained>,
                                     std::conditional_t<Mutual, mutual_chain<Row>,
                                                        mode_chain<Row, Kind == chain_kind::directed, constrained>>>>;

// One chain's trials, out of line and flattened: each kind's loop compiles on
// its own with the draws and the row's operations inlined.  Left to the
// inliner, with six such loops a row in the program, the draw and the row's
// set and delete would stay calls in the trial loop.  The counts are
// assigned, not returned straight from the loop: so they stay the loop's
// own, in registers, rather than the caller's return slot, which the stores
// to the edge array might alias.
template <class Chain, bool Prefetch>
[[gnu::noinline, gnu::flatten]] chain_counts run_chain_of(const sample_job& job, typename Chain::graph_t g,
                                                          typename Chain::context x, edge* edges, std::uint32_t e,
                                                          rng& r) {
    chain_counts c;
    c = Prefetch ? run_swaps_prefetching<Chain>(g, x, edges, e, job.trials, r)
                 : run_swaps<Chain>(g, x, edges, e, job.trials, r);
    return c;
}

template <class Chain>
chain_counts run_kind(const sample_job& job, typename Chain::graph_t g, typename Chain::context x, edge* edges,
                      std::uint32_t e, rng& r) {
    return job.prefetch ? run_chain_of<Chain, true>(job, g, x, edges, e, r) : run_chain_of<Chain, false>(job, g, x, edges, e, r);
}

// job.trials of the kind's chain from the slots (e of them: the pool's, with
// constraints); w: the chain's connectivity, with --connected.
template <class Row>
chain_counts run_chain(const sample_job& job, typename Row::graph_t g, edge* edges, std::uint32_t e, rng& r,
                       connectivity* w = nullptr) {
    using enum chain_kind;
    if (const constraints* k = job.constraints) {
        const constrained_context x{job.s, k, w};
        switch (job.kind) {
            case undirected: return run_kind<constrained_chain_of<Row, undirected>>(job, g, x, edges, e, r);
            case two_mode: return run_kind<constrained_chain_of<Row, two_mode>>(job, g, x, edges, e, r);
            case directed:
                return k->keep_mutual ? run_kind<constrained_chain_of<Row, directed, true>>(job, g, x, edges, e, r)
                                      : run_kind<constrained_chain_of<Row, directed>>(job, g, x, edges, e, r);
        }
        return {};
    }
    switch (job.kind) {
        case undirected: return run_kind<chain_of<Row, undirected>>(job, g, job.s, edges, e, r);
        case two_mode: return run_kind<chain_of<Row, two_mode>>(job, g, job.s, edges, e, r);
        case directed: return run_kind<chain_of<Row, directed>>(job, g, job.s, edges, e, r);
    }
    return {};
}

// The trials of a chunk between two counts of the progress: some tens of
// milliseconds.
inline constexpr std::uint64_t progress_chunk = std::uint64_t{1} << 22;

// run_chain, counting the trials into job.progress a chunk at a time.
template <class Row>
chain_counts run_counted_chain(const sample_job& job, typename Row::graph_t g, edge* edges, std::uint32_t e, rng& r,
                               connectivity* w) {
    if (!job.progress) return run_chain<Row>(job, g, edges, e, r, w);
    chain_counts c;
    sample_job chunk = job;
    for (std::uint64_t left = job.trials; left != 0; left -= chunk.trials) {
        chunk.trials = std::min(left, progress_chunk);
        const chain_counts part = run_chain<Row>(chunk, g, edges, e, r, w);
        c += part;
        job.progress->trials.fetch_add(part.trials, std::memory_order_relaxed);
    }
    return c;
}

// Sets the edges in g, each one's place hinted some edges ahead, with the
// row's prefetch: the places are at random, and set one after another each
// would wait for its line from memory.
template <class Row>
void set_edges(typename Row::graph_t g, const std::vector<edge>& edges) {
    using node = typename Row::node;
    constexpr std::size_t ahead = 16;
    for (std::size_t k = 0; k != edges.size(); ++k) {
        if (k + ahead < edges.size()) row_prefetch<Row>(g, edges[k + ahead].a, edges[k + ahead].b);
        Row::set(g, node(edges[k].a), node(edges[k].b));
    }
}

// Runs job.samples chains from `input` (at least two edges, of the kind's
// form, Row able to hold s.n nodes; with constraints, those prepared for it)
// on job.threads threads and hands each sample's edges to sink, then to
// in_order (if given) in sample order.  Row::before_new has run.
template <class Row>
samples_report run_samples(const sample_job& job, const std::vector<edge>& input, const sample_sink& sink,
                           const sample_sink& in_order = {}) {
    using node = typename Row::node;
    samples_report report;
    report.threads = job.threads;
    report.samples.resize(job.samples);
    const std::vector<rng> rngs = sample_rngs(job.seed, job.samples);
    const std::vector<std::uint32_t> degrees = degree_sequence(job.s.n, input);
    const std::uint32_t e = static_cast<std::uint32_t>(input.size());
    static const constraints none;
    const constraints& k = job.constraints ? *job.constraints : none;
    const std::uint32_t pool = pool_size(k, e);
    std::atomic<std::uint32_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failure;
    // The in-order sink's turn: the next sample it takes.
    std::mutex turn_lock;
    std::condition_variable turn_passed;
    std::uint32_t turn = 0;
    auto fail = [&](std::string why) {
        {
            const std::lock_guard<std::mutex> hold(failure);
            if (report.error.empty()) report.error = std::move(why);
            stop = true;
        }
        // A thread waiting for its turn wakes to the stop.
        { const std::lock_guard<std::mutex> hold(turn_lock); }
        turn_passed.notify_all();
    };
    auto hand_in_order = [&](std::uint32_t k, const std::vector<edge>& edges) -> std::string {
        std::unique_lock<std::mutex> hold(turn_lock);
        turn_passed.wait(hold, [&] { return turn == k || stop; });
        if (stop) return "";
        std::string why = in_order(k, edges);
        ++turn;
        turn_passed.notify_all();
        return why;
    };
    // A graph of the input's edges, in 2 MB pages where it is an array: the
    // image the copies are reset from, or a thread's own copy.
    auto make_graph = [&]() -> typename Row::graph_t {
        const auto g = Row::create(job.s.n);
        if (!g) {
            fail(common::format("cannot allocate %llu bytes for a copy of the graph",
                                static_cast<unsigned long long>(Row::bytes(job.s.n))));
            return g;
        }
        // An array's cells, mapped as first written, in 2 MB pages where the
        // kernel offers them: the trials touch them at random.
        const auto [cells, cell_bytes] = Row::lazy_storage(g, job.s.n);
        huge_pages::advise(cells, cell_bytes);
        Row::reserve(g, e);
        return g;
    };
    // The run's wall time counts the image's making, which is the resets' share
    // of it.
    const auto start = std::chrono::steady_clock::now();
    typename Row::graph_t image = nullptr;
    if constexpr (common::row_copies<Row>) {
        if (job.copy_reset && (image = make_graph())) {
            set_edges<Row>(image, input);
        }
    }
    // The copy g made to hold the input's edges, from the one it holds now
    // (edges: none when fresh).
    auto reset = [&](typename Row::graph_t g, const std::vector<edge>& edges, bool fresh) {
        if constexpr (common::row_copies<Row>) {
            if (image) return Row::copy(g, image, job.s.n);
        }
        if (!fresh) {
            for (const edge& p : edges) Row::del(g, node(p.a), node(p.b));
        }
        set_edges<Row>(g, input);
    };
    auto work = [&] {
        const auto g = make_graph();
        if (!g) return;
        std::vector<edge> edges;
        reset(g, edges, true);
        edges = input;
        // The trials read the edge array at random too: in 2 MB pages, as the
        // tables; the vector holds the sample for the checks and the sink.
        const std::uint64_t slot_bytes = std::uint64_t{pool} * sizeof(edge);
        auto* slots = static_cast<edge*>(huge_pages::block_new_or_handler(slot_bytes));
        connectivity lists;
        connectivity* w = k.connected ? &lists : nullptr;
        for (bool fresh = true; !stop; fresh = false) {
            const std::uint32_t sample = next++;
            if (sample >= job.samples) break;
            if (!fresh) {
                reset(g, edges, false);
                edges = input;
            }
            rng r = rngs[sample];
            fill_slots(k, edges, slots);
            const std::uint64_t t0 = thread_cpu_ns();
            if (w) connectivity_begin(*w, k, edges, slots, job.trials);
            report.samples[sample].counts = run_counted_chain<Row>(job, g, slots, pool, r, w);
            report.samples[sample].cpu_ns = thread_cpu_ns() - t0;
            if (sample == 0) report.huge_pages_kib = huge_pages::anon_huge_pages_kib();
            take_slots(k, slots, edges);
            std::string why = check_sample<Row>(g, job, edges, degrees);
            if (why.empty()) why = sink(sample, edges);
            if (why.empty() && in_order) why = hand_in_order(sample, edges);
            if (!why.empty()) fail(std::move(why));
            if (job.progress) job.progress->samples.fetch_add(1, std::memory_order_relaxed);
        }
        huge_pages::block_free(slots, slot_bytes);
        Row::release(g);
    };
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < job.threads && !stop; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error& x) {
            fail(common::format("cannot start a thread: %s", x.what()));
        }
    }
    for (std::thread& t : threads) t.join();
    Row::release(image);
    report.wall_ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    return report;
}

}  // namespace edge_swaps
