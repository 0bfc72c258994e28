// The burn-in of a chain that mixes (mixing.hpp's method): the chain's
// degree assortativity r traced as it runs, until a DF-GLS test finds the
// trace's last window stationary or the bound is reached; then the gap
// between its samples, from its acceptance over that window.
//
// The trace: a point every `stride` = max(1, floor(E / 100)) trials, r from
// mixing.hpp's exact sums, which each accepted swap moves by one multiply.
// Where r is not defined on the degrees (every edge's ends have degrees
// that do not vary: a regular graph, a directed 3-cycle), the trace is the
// share of the observed network's edges still present instead, kept by a
// bit a slot, each new edge looked up in an image of the observed graph.
// The trials run in the ring, a chunk of `stride` trials at a time (a chunk
// draws exactly its own, so the chain makes the trials of an untraced run),
// the trackers updated in the chain's apply by a wrapper of the kind's chain,
// free or constrained (tracked_chain), whose context carries them.  Under
// constraints the slots are the pool's (constraints.hpp) and the share counts
// the fixed edges as always present.  Nothing is traced once the
// burn-in is over: traced, a trial took 45 ns against 37 on as-22july06
// (byte array), and 57 with the share; tracing every trial of a study made
// it slower than independent chains.
//
// The test: every eighth of a window, dfgls_test on the trace's last W =
// max(4E, 1000) trials (window points), lags by AIC, at 5 %; the first
// rejection of the unit root ends the burn-in.  A window of 4E, not the 2E
// that Dutta, Fosdick and Clauset name: on eight networks (karate to
// email-Enron, polblogs, davis, G(1e5, 1e6)) r decorrelates in 0.4 to 1.6E,
// and a 2E window rejected a stationary trace in 10 to 34 % of windows on
// seven of them (G(N, E): one chain of eight not in 20E), where 4E settled
// every chain by 4 to 26E (median 5 to 9E), never before the statistics had
// converged; 1000 trials at least, so that a tiny graph's window has enough
// points.  A window whose trace does not vary (no accepted swap moved it)
// settles at once: nothing the trace shows moves.  The bound: max(50E,
// 25000) trials (the largest burn-in seen was 26E); a chain that reaches it
// is not settled, and makes its samples all the same, for the caller to
// say so.
//
// The gap: ceil(gap E / a) trials, a the acceptance over the last window:
// gap E accepted swaps (1.75 by default: the decorrelation the statistics
// of those eight networks needed spread over 1.4 to 3.0E trials but only
// 0.8 to 1.6E accepted swaps), a number of trials fixed from the chain's
// past, since sampling at accepted counts would weight a graph by its
// valid swaps.  No accepted swap in the window: the window's length.
#pragma once

#include "kinds.hpp"
#include "mixing.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace edge_swaps {

// What a long run counts as it goes, from any thread: the progress of a
// long run reads it.
struct progress_counts {
    std::atomic<std::uint64_t> trials{0};
    std::atomic<std::uint32_t> samples{0};
    // The trials the run is now expected to take (0: the caller's own
    // figure): chains that mix know theirs once burnt in, and set it right.
    std::atomic<std::uint64_t> expected{0};
};

// What a chain that mixes is expected to take before its burn-in says: a
// burn-in of 8E (the median seen was 5 to 9E) and its samples at 2.5E each
// (the default gap at an acceptance of 0.7); the progress's first estimate.
inline std::uint64_t expected_chain_trials(std::uint64_t e, std::uint64_t samples, double gap) {
    return 8 * e + samples * std::uint64_t(std::ceil(gap * double(e) / 0.7));
}

// The trace's spacing and the test's windows, in points, for E edges.
struct trace_rule {
    std::uint64_t stride;  // trials a point
    std::uint64_t window;  // points a test looks at
    std::uint64_t step;    // points between tests
    std::uint64_t bound;   // the most points of a burn-in
};

// The edges a chain's rule is made for: E for a free chain; for one whose
// constraints refuse a share f of its trials (scale = 1 / (1 - f), from
// samples.hpp's pilot), E / (1 - f), so that its windows, steps and bound
// hold as many trials not refused as a free chain's, the same number of
// points further apart.  Football's twelve blocks refuse 86 % of trials:
// in the free chain's 4E its trace moved so little that DF-GLS found a walk
// in most windows, and one chain in five reached the bound.
inline std::uint64_t rule_edges(std::uint64_t e, double scale) {
    return std::max<std::uint64_t>(e, std::uint64_t(std::ceil(double(e) * scale)));
}

inline trace_rule trace_rule_for(std::uint64_t e) {
    const std::uint64_t stride = std::max<std::uint64_t>(1, e / 100);
    const std::uint64_t window = std::max<std::uint64_t>(4 * e, 1000) / stride;
    return {stride, window, std::max<std::uint64_t>(1, window / 8), std::max<std::uint64_t>(50 * e, 25000) / stride};
}

// Whether the trace is the observed share: r is not defined on the degrees.
inline bool traced_by_share(chain_kind kind, sides s, const std::vector<std::uint32_t>& degree,
                            const std::vector<edge>& edges) {
    return std::isnan(assortativity_value(assortativity_begin(kind, s, degree, edges)));
}

// The trackers of one chain.
struct trace_state {
    const std::uint32_t* degree;  // the degrees, which no swap changes
    assortativity_sums sums;
    observed_share share;  // kept where the share is traced (tracked_graph's image)
};

// The share of a chain over `pool` slots of a graph of e edges (the rest
// fixed, constraints.hpp: always present), every slot its observed edge.
inline observed_share observed_begin_pool(std::uint64_t pool, std::uint64_t e) {
    observed_share o = observed_begin(pool);
    o.present += e - pool;
    o.edges = e;
    return o;
}

// The graph a traced chain runs on: the row's, the observed graph's image
// where the share is traced (null otherwise), and the trackers.
template <class Row>
struct tracked_graph {
    typename Row::graph_t g;
    typename Row::graph_t image;
    trace_state* state;
};

// The slots a trial may rewrite, into to; how many.  A mutual pairs' swap
// rewrites the two pairs' four slots (constraints.hpp's pool layout).
inline std::uint32_t moved_slots(const trial& t, std::uint32_t* to) {
    to[0] = t.i, to[1] = t.j;
    return 2;
}
inline std::uint32_t moved_slots(const mode_trial& t, std::uint32_t* to) {
    to[0] = t.i, to[1] = t.j, to[2] = t.k;
    return t.k == no_slot ? 2 : 3;
}
template <class Context>
std::uint32_t moved_slots(const Context&, const trial& t, std::uint32_t* to) { return moved_slots(t, to); }
template <class Context>
std::uint32_t moved_slots(const Context&, const mode_trial& t, std::uint32_t* to) { return moved_slots(t, to); }
inline std::uint32_t moved_slots(const constrained_context& x, const mutual_trial& t, std::uint32_t* to) {
    if (!t.mutual) return moved_slots(t.arcs, to);
    const std::uint32_t base = std::uint32_t(x.k->pool.size()) - 2 * x.k->mutual_pairs;
    const std::uint32_t p = base + 2 * t.arcs.i, q = base + 2 * t.arcs.j;
    to[0] = p, to[1] = p + 1, to[2] = q, to[3] = q + 1;
    return 4;
}

// The context of a traced chain: the chain's own, and the trackers.
template <class Chain>
struct tracked_context {
    typename Chain::context x;
    typename Chain::graph_t image;  // tracked_graph's
    trace_state* state;
};

// The kind's chain (Chain: free or constrained, on the kind's form) with its
// trackers updated on every accepted move.  Not for a connected chain: a
// window rolled back rewrites slots that no trial names.
template <class Row, class Chain, chain_kind Kind>
struct tracked_chain {
    using graph_t = typename Chain::graph_t;
    using trial = typename Chain::trial;
    using context = tracked_context<Chain>;

    static trial draw(rng& r, const context& x, std::uint32_t e) { return Chain::draw(r, x.x, e); }
    [[gnu::always_inline]] static void prefetch_slots(const context& x, const edge* edges, trial t) {
        Chain::prefetch_slots(x.x, edges, t);
    }
    [[gnu::always_inline]] static void prefetch_pairs(graph_t g, const context& x, const edge* edges, trial t) {
        Chain::prefetch_pairs(g, x.x, edges, t);
        if (x.image) Chain::prefetch_pairs(x.image, x.x, edges, t);
    }

    static void apply(graph_t g, const context& x, edge* edges, trial t, chain_counts& c) {
        std::uint32_t slots[4];
        const std::uint32_t m = moved_slots(x.x, t, slots);
        edge old[4];
        for (std::uint32_t k = 0; k < m; ++k) old[k] = edges[slots[k]];
        const std::uint64_t accepted = c.accepted;
        Chain::apply(g, x.x, edges, t, c);
        if (c.accepted == accepted) return;
        trace_state& st = *x.state;
        if (m == 2) {
            // Undirected: {a, b} and slot j in the coin's order {c, d} made
            // {a, c} and {b, d}, whose second ends are c and d.  Otherwise
            // {a, x} and {b, y} made {a, y} and {b, x}.
            if constexpr (Kind == chain_kind::undirected) {
                assortativity_swap(st.sums, st.degree, old[0].a, old[0].b, edges[slots[0]].b, edges[slots[1]].b);
            } else {
                assortativity_swap(st.sums, st.degree, old[0].a, old[0].b, old[1].b, old[1].a);
            }
        } else {
            edge made[4];
            for (std::uint32_t k = 0; k < m; ++k) made[k] = edges[slots[k]];
            assortativity_replace(st.sums, st.degree, old, made, m);
        }
        if (x.image) {
            const std::uint32_t n = context_sides(x.x).n;
            for (std::uint32_t k = 0; k < m; ++k) {
                const edge p = edges[slots[k]];
                observed_slot(st.share, slots[k], Row::has(x.image, n, p.a, p.b));
            }
        }
    }
};

// The trials of the loop's chain, traced, on the e slots.
template <class Row>
chain_counts run_tracked(const trial_loop& loop, tracked_graph<Row> g, edge* slots, std::uint32_t e,
                         std::uint64_t trials, rng& r) {
    return with_chain<Row>(loop, [&]<class Chain, chain_kind Kind>(const typename Chain::context& x) {
        using tracked = tracked_chain<Row, Chain, Kind>;
        return run_trials<tracked>(loop.prefetch, {x, g.image, g.state}, g.g, slots, e, trials, r);
    });
}

// The trace's value now.
template <class Row>
double trace_value(const tracked_graph<Row>& g) {
    return g.image ? observed_fraction(g.state->share) : assortativity_value(g.state->sums);
}

// What a burn-in found, or the last window of an independent chain.
struct burn_in_result {
    chain_counts counts;         // its trials
    bool finished = false;       // ran to its end (not stopped)
    bool tested = false;         // a window was tested (an independent chain's tail may be too short)
    bool settled = false;        // a test found the window stationary, or the window's trace did not vary
    bool flat = false;           // settled because the trace did not vary
    dfgls_result last;           // the last test (its statistic NaN where none could be made)
    double acceptance = 0;       // accepted swaps a trial over the last window
    std::vector<double> trace;   // a point every stride trials: r, or the share
};

// Counts `trials` into the progress; true when the caller asked to stop.
inline bool count_and_look(std::uint64_t trials, progress_counts* progress, const std::atomic<bool>* stop) {
    if (progress) progress->trials.fetch_add(trials, std::memory_order_relaxed);
    return stop && stop->load(std::memory_order_relaxed);
}

// The trials `points` points of `stride` trials each, traced, on the `pool`
// slots: a point after each chunk, and with it the accepted swaps so far
// (accepted[p]).  Looks at the progress and the stop every progress_chunk
// trials or so.
template <class Row>
bool run_traced(const trial_loop& loop, tracked_graph<Row> g, edge* slots, std::uint32_t pool, rng& r,
                std::uint64_t stride, std::uint64_t points, burn_in_result& b, std::vector<std::uint64_t>& accepted,
                progress_counts* progress, const std::atomic<bool>* stop) {
    const std::uint64_t look = std::max<std::uint64_t>(1, progress_chunk / stride);
    for (std::uint64_t p = 0; p < points; ++p) {
        b.counts += run_tracked<Row>(loop, g, slots, pool, stride, r);
        b.trace.push_back(trace_value(g));
        accepted.push_back(b.counts.accepted);
        if ((p + 1) % look == 0 && count_and_look(look * stride, progress, stop)) return false;
    }
    return !count_and_look(points % look * stride, progress, stop);
}

// The window's test of the trace's last `window` points, and the acceptance
// over them.
inline void test_window(burn_in_result& b, const std::vector<std::uint64_t>& accepted, std::uint64_t window,
                        std::uint64_t stride) {
    const double* last = b.trace.data() + (b.trace.size() - window);
    const auto [low, high] = std::minmax_element(last, last + window);
    b.flat = *low == *high;
    b.last = dfgls_test(last, window, dfgls_chosen_lags);
    b.tested = true;
    b.settled = b.flat || b.last.stationary;
    const std::uint64_t before = b.trace.size() > window ? accepted[b.trace.size() - window - 1] : 0;
    b.acceptance = double(accepted.back() - before) / double(window * stride);
}

// The burn-in of a chain on g (its copy holding the observed graph and the
// trackers of it), its `pool` slots (E, or the constraints' pool), by the
// rule for e edges (rule_edges), from r; its trace kept only where
// keep_trace.
template <class Row>
burn_in_result burn_in(const trial_loop& loop, tracked_graph<Row> g, edge* slots, std::uint32_t pool, std::uint64_t e,
                       rng& r, bool keep_trace, progress_counts* progress, const std::atomic<bool>* stop) {
    const trace_rule rule = trace_rule_for(e);
    burn_in_result b;
    std::vector<std::uint64_t> accepted;
    b.trace.reserve(rule.bound);
    accepted.reserve(rule.bound);
    b.finished = run_traced<Row>(loop, g, slots, pool, r, rule.stride, rule.window, b, accepted, progress, stop);
    while (b.finished) {
        test_window(b, accepted, rule.window, rule.stride);
        if (b.settled || b.trace.size() + rule.step > rule.bound) break;
        b.finished = run_traced<Row>(loop, g, slots, pool, r, rule.stride, rule.step, b, accepted, progress, stop);
    }
    if (!keep_trace) b.trace = {};
    return b;
}

// The trials at the end of an independent chain of `swaps` trials that its
// check traces: the burn-in's window for e rule edges (4e, at least 1000),
// or the whole chain where it is shorter, in whole points.
inline std::uint64_t traced_tail(std::uint64_t swaps, std::uint64_t e) {
    const trace_rule rule = trace_rule_for(e);
    return std::min(swaps / rule.stride, rule.window) * rule.stride;
}

// The last traced_tail trials of an independent chain, traced, and their one
// test: whether the chain ended stationary, a study's check of its --swaps.
// The trials before them are the caller's.
template <class Row>
burn_in_result trace_last(const trial_loop& loop, tracked_graph<Row> g, edge* slots, std::uint32_t pool, std::uint64_t e,
                          rng& r, std::uint64_t trials, progress_counts* progress, const std::atomic<bool>* stop) {
    const std::uint64_t stride = trace_rule_for(e).stride, points = trials / stride;
    burn_in_result b;
    std::vector<std::uint64_t> accepted;
    b.finished = run_traced<Row>(loop, g, slots, pool, r, stride, points, b, accepted, progress, stop);
    if (b.finished && points >= dfgls_min_length) test_window(b, accepted, points, stride);
    b.trace = {};
    return b;
}

// The gap after a burn-in: gap E accepted swaps at its acceptance, in trials
// (none accepted: the window of the rule for rule_e edges).
inline std::uint64_t gap_trials(double gap, std::uint32_t e, std::uint64_t rule_e, const burn_in_result& b) {
    const trace_rule rule = trace_rule_for(rule_e);
    if (!(b.acceptance > 0)) return rule.window * rule.stride;
    return std::max<std::uint64_t>(1, std::uint64_t(std::ceil(gap * double(e) / b.acceptance)));
}

}  // namespace edge_swaps
