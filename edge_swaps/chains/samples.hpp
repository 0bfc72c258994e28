// Many null models of one graph at once: the chains of a run (layout.hpp),
// or a range of them, each on its own copy of the graph, run by T threads.
//
// Chain c's draws come from the single run's generator (chain_rng of the
// seed) jumped ahead c times by 2^128 draws (xoshiro256**'s jump polynomial),
// so the chains draw from disjoint stretches of one sequence, chain 0's first
// sample is exactly the graph a single run with that seed makes, and a sample
// depends on the seed, the layout, its number and the input alone: never on
// T, nor on which thread ran it, nor on the representation, nor on the range
// it was run in.  Each chain is one sample of job.trials trials (independent
// chains), or a burn-in and then its samples (automatic, burn_in.hpp).
//
// With constraints (constraints.hpp) a chain swaps the pool's slots only,
// under the constrained policy; a connected chain's windows end at its
// sample, so it runs independent chains only, untraced.
//
// Layout: each thread owns one copy (a representation made once and an edge
// array).  Between two chains the copy is reset to the input: with
// job.copy_reset, by the row's copy of one image of the input, made once
// before the threads start and only read by them (a copy of its storage,
// bytes(n) and more, as plan.hpp weighs it); else by deleting the copy's
// edges and setting the input's again, 2E row operations, against the
// chain's trials (10E by default).  Chains are handed out in order by one
// atomic counter; a sample's figures go to its own slot of the result, its
// edges to the sink from the thread that made it, in whatever order the
// threads finish (a caller that needs sample order keeps the early ones
// aside).  The chains run in chunks of trials, counting them into the
// progress (if given) and looking at the caller's stop between chunks (the
// same trials as in one run: a chunk draws exactly its own).  T is the
// plan's (plan.hpp): its copies fit the memory limit.
#pragma once

#include "burn_in.hpp"
#include "chain.hpp"
#include "constraints.hpp"
#include "huge_pages.hpp"
#include "kinds.hpp"
#include "layout.hpp"
#include "process.hpp"
#include "row.hpp"
#include "thread_clock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace edge_swaps {

// The pilot's generator is rng_seeded(seed ^ pilot_seed): apart from every
// chain's (chain_rng's).
inline constexpr std::uint64_t pilot_seed = 0x9e3779b97f4a7c15u;

// What a run of chains is asked: the graph's kind and sides, the seed and the
// layout (layout.hpp), how each chain runs, and how the threads share them.
struct chain_job {
    chain_kind kind = chain_kind::undirected;
    sides s{0, 0};             // n: the representation's nodes; n1: side one's (a digraph's N), unused when undirected
    std::uint64_t seed = 0;
    chain_layout layout{1, 1};
    bool automatic = false;    // each chain a burn-in found by its trace, then a sample every gap trials (burn_in.hpp)
    std::uint64_t trials = 0;  // not automatic: each chain one sample of this many trials
    double gap = 1.75;         // automatic: accepted swaps an edge between samples
    bool check_tail = false;   // not automatic: each chain's last window traced and tested (burn_in.hpp's trace_last)
    std::uint32_t traces = 0;  // automatic: the range's first chains whose burn-in trace is kept
    bool sample_r = true;      // r at the samples computed here (false: the caller has it among its statistics)
    std::uint32_t threads = 1;  // chains at once, at least 1
    bool prefetch = true;
    bool copy_reset = false;  // copies reset from an image by the row's copy (where it has one)
    // What the samples keep beyond the degrees, prepared for the input
    // (null: nothing); a connected one takes independent chains; one that
    // refuses swaps leaves them unchecked.
    const edge_swaps::constraints* constraints = nullptr;
    progress_counts* progress = nullptr;     // counted into as the chains go, if given
    const std::atomic<bool>* stop = nullptr;  // set by the caller: the chains stop within a chunk of trials
};

// A sample's share of its chain's work: the trials since the chain's
// previous sample or its burn-in, and r at the sample (automatic chains and
// checked independent ones; NaN otherwise or where not defined).
struct sample_result {
    chain_counts counts;
    std::uint64_t cpu_ns = 0;  // those trials on its thread's CPU clock
    double r = std::numeric_limits<double>::quiet_NaN();
};

// A chain's own figures beside its samples': its burn-in (automatic), or
// its last window's test (a checked independent chain).
struct chain_result {
    bool ran = false;             // the chain was run to its end
    chain_counts burn_in;         // the burn-in's trials (automatic)
    std::uint64_t burn_in_ns = 0;  // on its thread's CPU clock
    bool tested = false;          // a window was tested: settled, last and acceptance hold
    bool settled = false;         // the burn-in ended stationary (or flat) before the bound; an independent chain's last window stationary
    bool flat = false;            // the trace did not vary over the window
    dfgls_result last;            // the last test
    double acceptance = 0;        // over the last window
    std::uint64_t gap = 0;        // automatic: trials between samples
    double share = std::numeric_limits<double>::quiet_NaN();  // automatic: the observed edges still present after the burn-in
    std::vector<double> trace;    // the burn-in's trace, a point every trace_rule_for(rule_edges(E, trace_scale)).stride trials, for the first job.traces chains
};

// What a run of the chains [range.first, range.end) did.
struct samples_report {
    chain_layout layout;
    chain_range range;
    std::vector<sample_result> samples;  // the range's, sample chain_start(range.first) first
    std::vector<chain_result> chains;    // the range's, chain range.first first
    bool traced_by_share = false;        // the trace is the observed share: r is not defined on the degrees
    double trace_scale = 1;              // the traces' rule is for rule_edges(E, trace_scale) edges (burn_in.hpp)
    std::uint32_t threads = 0;           // that ran
    std::uint64_t wall_ns = 0;           // the whole run, the image made (if any) to threads joined
    std::string error;                   // the first failure ("": none); the samples after it may be missing
    bool stopped = false;                // the caller's stop was seen: samples may be missing
    long huge_pages_kib = -1;            // AnonHugePages right after the first chain's trials; -1: not reported
};

// The range's first sample and how many it holds.
inline std::uint32_t first_sample(const samples_report& r) { return chain_start(r.layout, r.range.first); }

// Given each sample's final edge array, from the thread that made it (so from
// several threads at once, in any order); "" to go on, else why the run stops.
using sample_sink = std::function<std::string(std::uint32_t k, const std::vector<edge>& edges)>;

// Every pair of the edge array is of the kind's form; and, whole, in g (a
// lookup at random in the representation each), the degrees `degrees`
// (both sides', a digraph's out- then in-degrees), in the module's own count
// of them too where it keeps one, and the constraints k (if given).
template <class Row>
std::string check_sample(typename Row::graph_t g, chain_kind kind, sides s, const std::vector<edge>& edges,
                         const std::vector<std::uint32_t>& degrees, bool whole = true,
                         const constraints* k = nullptr) {
    using node = typename Row::node;
    for (const edge& p : edges) {
        const bool crossing = p.a < s.n1 && p.b >= s.n1 && p.b < s.n;
        const bool formed = kind == chain_kind::undirected ? p.a != p.b && p.a < s.n && p.b < s.n
                            : kind == chain_kind::two_mode ? crossing
                                                           : crossing && p.b - s.n1 != p.a;
        if (!formed || (whole && !Row::has(g, s.n, node(p.a), node(p.b)))) {
            return common::format("check failed: the pair %u %u", p.a, p.b);
        }
    }
    if (!whole) return "";
    if (degree_sequence(s.n, edges) != degrees) return "check failed: the degrees changed";
    if constexpr (Row::keeps_degrees) {
        for (std::uint32_t i = 0; i < s.n; ++i) {
            if (Row::degrees(g)[i] != degrees[i]) return common::format("check failed: %s's degree of node %u", Row::module, i);
        }
    }
    if (k) return check_constraints(*k, edges, [&](std::uint32_t a, std::uint32_t b) { return Row::has(g, s.n, node(a), node(b)); });
    return "";
}

// run_chain of the loop on the e slots a chunk at a time, counting the
// trials into job.progress and ending early (false) once job.stop is set.  A
// chunk draws exactly its own trials, so the chunks make the same trials as
// one run.
template <class Row>
bool run_counted_chain(const chain_job& job, const trial_loop& loop, typename Row::graph_t g, edge* edges, std::uint32_t e,
                       std::uint64_t trials, rng& r, chain_counts& c) {
    for (std::uint64_t left = trials, chunk; left != 0; left -= chunk) {
        if (job.stop && job.stop->load(std::memory_order_relaxed)) return false;
        chunk = std::min(left, progress_chunk);
        c += run_chain<Row>(loop, g, edges, e, chunk, r);
        if (job.progress) job.progress->trials.fetch_add(chunk, std::memory_order_relaxed);
    }
    return true;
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

// The edges of `edges` that g holds, each looked up with its place hinted
// some edges ahead (as set_edges sets them).
template <class Row>
std::uint64_t edges_held(typename Row::graph_t g, std::uint32_t n, const std::vector<edge>& edges) {
    using node = typename Row::node;
    constexpr std::size_t ahead = 16;
    std::uint64_t held = 0;
    for (std::size_t k = 0; k != edges.size(); ++k) {
        if (k + ahead < edges.size()) row_prefetch<Row>(g, edges[k + ahead].a, edges[k + ahead].b);
        held += Row::has(g, n, node(edges[k].a), node(edges[k].b));
    }
    return held;
}

// Runs the chains [range.first, range.end) of the job's layout from `input`
// (at least two edges, of the kind's form, Row able to hold s.n nodes; with
// constraints, those prepared for it) on
// job.threads threads, and hands each sample's edges to sink, in any order.
// Automatic chains keep an image of the input where the trace is the share
// (r not defined on the degrees: the caller's memory plan counts it), and
// the copies' resets copy an image with job.copy_reset.  Row::before_new
// has run.
template <class Row>
samples_report run_chains(const chain_job& job, const std::vector<edge>& input, chain_range range,
                          const sample_sink& sink) {
    using node = typename Row::node;
    samples_report report;
    report.layout = job.layout;
    report.range = range;
    report.threads = job.threads;
    const std::uint32_t first = chain_start(job.layout, range.first);
    report.samples.resize(chain_start(job.layout, range.end) - first);
    report.chains.resize(range.end - range.first);
    if (job.automatic && job.constraints && job.constraints->connected) {
        report.error = "a connected chain's windows end at its sample: it takes independent chains, not automatic ones";
        return report;
    }
    const std::vector<rng> rngs = [&] {
        std::vector<rng> all = sample_rngs(job.seed, range.end);
        return std::vector<rng>(all.begin() + range.first, all.end());
    }();
    const std::vector<std::uint32_t> degrees = degree_sequence(job.s.n, input);
    const std::uint32_t e = static_cast<std::uint32_t>(input.size());
    static const constraints none;
    const constraints& held = job.constraints ? *job.constraints : none;
    const std::uint32_t pool = pool_size(held, e);
    const bool by_share = job.automatic && traced_by_share(job.kind, job.s, degrees, input);
    report.traced_by_share = by_share;
    const assortativity_sums start_sums = assortativity_begin(job.kind, job.s, degrees, input);
    const bool checked = job.check_tail && !held.connected && !std::isnan(assortativity_value(start_sums));
    std::atomic<std::uint32_t> next{range.first};
    std::atomic<bool> failed{false};
    std::mutex failure;
    auto fail = [&](std::string why) {
        const std::lock_guard<std::mutex> hold(failure);
        if (report.error.empty()) report.error = std::move(why);
        failed = true;
    };
    auto stopped = [&] { return failed || (job.stop && job.stop->load(std::memory_order_relaxed)); };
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
    if ((job.copy_reset && common::row_copies<Row>) || by_share) {
        if ((image = make_graph())) set_edges<Row>(image, input);
    }
    // The share of trials the constraints refuse, where they refuse any and
    // a trace is tested: from a pilot of a free window's trials (4E, at least
    // 1000) from the input, on a copy made and freed before the threads make
    // theirs, its draws from the seed alone (not a chain's), so that every
    // part of a run finds the same.  The traces' rule is then for
    // rule_edges(E, 1 / (1 - share)) edges.
    if ((job.automatic || checked) && refuses_swaps(held)) {
        if (const auto g = make_graph()) {
            set_edges<Row>(g, input);
            std::vector<edge> pilot(pool);
            fill_slots(held, input, pilot.data());
            rng r = rng_seeded(job.seed ^ pilot_seed);
            const trace_rule free_rule = trace_rule_for(e);
            const chain_counts c = run_chain<Row>({job.kind, job.s, job.prefetch, job.constraints, nullptr}, g,
                                                  pilot.data(), pool, free_rule.window * free_rule.stride, r);
            const std::uint64_t passed = c.trials - (c.blocks + c.forbidden + c.mutual);
            report.trace_scale = double(c.trials) / double(std::max<std::uint64_t>(passed, 1));
            Row::release(g);
        }
    }
    const std::uint64_t rule_e = rule_edges(e, report.trace_scale);
    if (job.automatic && job.progress) {
        std::uint64_t expected = 0;
        for (std::uint32_t c = range.first; c < range.end; ++c) {
            expected += expected_chain_trials(rule_e, chain_start(job.layout, c + 1) - chain_start(job.layout, c), job.gap);
        }
        job.progress->expected.fetch_add(expected, std::memory_order_relaxed);
    }
    // The copy g made to hold the input's edges, from the one it holds now
    // (edges: none when fresh).
    auto reset = [&](typename Row::graph_t g, const std::vector<edge>& edges, bool fresh) {
        if constexpr (common::row_copies<Row>) {
            if (job.copy_reset && image) return Row::copy(g, image, job.s.n);
        }
        if (!fresh) {
            for (const edge& p : edges) Row::del(g, node(p.a), node(p.b));
        }
        set_edges<Row>(g, input);
    };
    // Sample k, in the slots: checked, r at it where asked, to the sink.  A
    // chain is checked whole at its last sample (its pairs against the
    // representation, a lookup at random each, as much as a sample's
    // statistics on a graph beyond the caches; and its degrees); every
    // sample's pairs are of the kind's form.
    auto hand = [&](std::uint32_t k, typename Row::graph_t g, const edge* slots, std::vector<edge>& edges, bool with_r,
                    bool last) {
        take_slots(held, slots, edges);
        std::string why = check_sample<Row>(g, job.kind, job.s, edges, degrees, last, job.constraints);
        if (with_r && job.sample_r) {
            report.samples[k - first].r = assortativity_value(assortativity_begin(job.kind, job.s, degrees, edges));
        }
        if (why.empty()) why = sink(k, edges);
        if (!why.empty()) fail(std::move(why));
        if (job.progress) job.progress->samples.fetch_add(1, std::memory_order_relaxed);
    };
    auto keep_test = [](chain_result& ch, const burn_in_result& b) {
        ch.tested = b.tested;
        ch.settled = b.settled;
        ch.flat = b.flat;
        ch.last = b.last;
        ch.acceptance = b.acceptance;
    };
    // Chain c, one sample of job.trials trials; with the check, its last
    // trials traced.
    auto run_independent = [&](std::uint32_t c, const trial_loop& loop, typename Row::graph_t g, edge* slots,
                               std::vector<edge>& edges) {
        rng r = rngs[c - range.first];
        const std::uint32_t k = chain_start(job.layout, c);
        sample_result& mine = report.samples[k - first];
        chain_result& ch = report.chains[c - range.first];
        const std::uint64_t tail = checked ? traced_tail(job.trials, rule_e) : 0;
        const std::uint64_t t0 = thread_cpu_ns();
        if (loop.w) connectivity_begin(*loop.w, held, edges, slots, job.trials);
        bool finished = run_counted_chain<Row>(job, loop, g, slots, pool, job.trials - tail, r, mine.counts);
        if (finished && tail) {
            take_slots(held, slots, edges);
            trace_state st{degrees.data(), assortativity_begin(job.kind, job.s, degrees, edges), {}};
            const burn_in_result b =
                trace_last<Row>(loop, {g, nullptr, &st}, slots, pool, rule_e, r, tail, job.progress, job.stop);
            mine.counts += b.counts;
            keep_test(ch, b);
            finished = b.finished;
        }
        mine.cpu_ns = thread_cpu_ns() - t0;
        if (c == range.first) report.huge_pages_kib = huge_pages::anon_huge_pages_kib();
        if (!finished) return;
        ch.ran = true;
        hand(k, g, slots, edges, checked, true);
    };
    // Chain c, its burn-in, then its samples every gap trials.
    auto run_mixing = [&](std::uint32_t c, const trial_loop& loop, typename Row::graph_t g, edge* slots,
                          std::vector<edge>& edges) {
        rng r = rngs[c - range.first];
        chain_result& ch = report.chains[c - range.first];
        trace_state st{degrees.data(), start_sums, by_share ? observed_begin_pool(pool, e) : observed_share{}};
        const std::uint64_t t0 = thread_cpu_ns();
        burn_in_result b = burn_in<Row>(loop, {g, by_share ? image : nullptr, &st}, slots, pool, rule_e, r,
                                        c - range.first < job.traces, job.progress, job.stop);
        ch.burn_in = b.counts;
        ch.burn_in_ns = thread_cpu_ns() - t0;
        keep_test(ch, b);
        ch.trace = std::move(b.trace);
        if (c == range.first) report.huge_pages_kib = huge_pages::anon_huge_pages_kib();
        if (!b.finished) return;
        ch.gap = gap_trials(job.gap, e, rule_e, b);
        ch.share = double(edges_held<Row>(g, job.s.n, input)) / double(e);
        const std::uint32_t count = chain_start(job.layout, c + 1) - chain_start(job.layout, c);
        if (job.progress) {
            // Modulo 2^64, a smaller figure than expected is added exactly.
            job.progress->expected.fetch_add(b.counts.trials + count * ch.gap - expected_chain_trials(rule_e, count, job.gap),
                                             std::memory_order_relaxed);
        }
        for (std::uint32_t k = chain_start(job.layout, c); k < chain_start(job.layout, c + 1); ++k) {
            sample_result& mine = report.samples[k - first];
            const std::uint64_t t1 = thread_cpu_ns();
            if (!run_counted_chain<Row>(job, loop, g, slots, pool, ch.gap, r, mine.counts)) return;
            mine.cpu_ns = thread_cpu_ns() - t1;
            hand(k, g, slots, edges, true, k + 1 == chain_start(job.layout, c + 1));
            if (stopped()) return;
        }
        ch.ran = true;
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
        connectivity windows;
        const trial_loop loop{job.kind, job.s, job.prefetch, job.constraints, held.connected ? &windows : nullptr};
        for (bool fresh = true; !stopped(); fresh = false) {
            const std::uint32_t c = next++;
            if (c >= range.end) break;
            if (!fresh) {
                reset(g, edges, false);
                edges = input;
            }
            fill_slots(held, edges, slots);
            if (job.automatic) run_mixing(c, loop, g, slots, edges);
            else run_independent(c, loop, g, slots, edges);
        }
        huge_pages::block_free(slots, slot_bytes);
        Row::release(g);
    };
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < job.threads && !stopped(); ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error& x) {
            fail(common::format("cannot start a thread: %s", x.what()));
        }
    }
    for (std::thread& t : threads) t.join();
    Row::release(image);
    report.stopped = job.stop && job.stop->load();
    report.wall_ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    return report;
}

}  // namespace edge_swaps
