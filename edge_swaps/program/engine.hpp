// The engine of edge_swaps: the samples (null models) of one graph and the
// statistics of each, as the program runs them and as any other caller (the
// Python module) may, so that one job gives the same samples and the same
// rows through either.  Nothing here reads options or files, writes to the
// terminal or ends the process: every refusal is a string, "" meaning none.
//
// A caller:
//   1. fills an engine_job: the graph in the chains' form, its kind, the
//      seed, K, the swaps (S trials a sample, or automatic), the threads,
//      the representation (by module name, or the default), the
//      statistics (choose_statistics, statistics.hpp) and the constraints,
//      if any (prepare_constraints, constraints.hpp);
//   2. asks check_job, then plan_job (the representation and the threads,
//      within the memory limit), then fit_statistics: each "" or why not;
//   3. with statistics, makes the study (begin_study: the observed graph's
//      row, and a row a sample);
//   4. runs chains: run_engine over a range of the layout, the whole run's
//      or a part of it, with a sink that takes each sample as it is made.
//
// The layout (layout.hpp) is fixed by K (and the chains asked for) alone:
// chain c holds samples [chain_start(c), chain_start(c + 1)) and draws from
// the seed's generator jumped c times.  With swaps S it is one sample a
// chain, sample k chain k: independent chains of S trials from the observed
// graph, as before there were chains.  Any split of a run by chains gives the
// same samples: run_engine over [0, C) makes the same samples, rows and
// per-sample figures as over [0, c) and then [c, C), on any threads, in
// this process or in another.
//
// The graph in the chains' form (edges.hpp, two_mode.hpp):
//   undirected  n nodes, s = {n, n}; pairs {a, b} of distinct nodes below n
//   two-mode    side one 0..n1-1, side two n1..n-1, s = {n1, n}; {a, n1 + x}
//   directed    N nodes, s = {N, 2N}; the arc a -> b as {a, N + b}, a != b
// with no pair twice (in either order where undirected) and at least two
// edges.  sides_for gives s.
#pragma once

#include "constraints.hpp"
#include "edges.hpp"
#include "layout.hpp"
#include "plan.hpp"
#include "samples.hpp"
#include "statistics.hpp"
#include "study.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace edge_swaps {

struct calibration;

// A chain's samples are this many accepted swaps an edge apart by default
// (burn_in.hpp: what eight networks' statistics needed, with room).
inline constexpr double default_gap = 1.75;

struct engine_job {
    chain_kind kind = chain_kind::undirected;
    sides s{0, 0};            // the chains' nodes (sides_for): a digraph's n is 2N
    std::vector<edge> edges;  // the observed graph, in the chains' form
    std::uint64_t seed = 0;
    std::uint32_t samples = 1;  // K, of the whole run (1 to 10000000)
    bool automatic = false;     // the swaps found by the chain: a burn-in, then a sample every gap trials
    std::uint64_t swaps = 0;    // not automatic: each sample its own chain of this many trials
    std::uint32_t chains = 0;   // automatic: C, 1 to K (0: default_chains(K)); the samples depend on it
    double gap = default_gap;   // automatic: accepted swaps an edge between a chain's samples
    std::uint32_t traces = 0;   // automatic: the range's first chains whose burn-in trace the report keeps
    std::uint32_t threads = 0;  // chains at once (0: the cores the process may use); the plan may give fewer
    const char* graph = nullptr;  // the representation, a module's name (null: the default, plan.hpp)
    std::vector<const statistic_row*> statistics;  // of the job's kind, computed on each sample (none: no rows)
    bool prefetch = true;       // the trials' prefetching ring
    const calibration* speeds = nullptr;  // this machine's swap speeds for the default (calibration.hpp);
                                          // null: the committed swap run's rates
    // What the samples keep beyond the degrees (constraints.hpp), prepared
    // for these edges by prepare_constraints (null: nothing); connected ones
    // take swaps S, not automatic.  The plan's graph_size carries their
    // memory (copy_extra, shared_extra).
    const edge_swaps::constraints* constraints = nullptr;
};

// The representations' module names, in the list's order: --graph's
// choices, engine_job.graph's.
std::vector<const char*> representation_names();

// "" or why name (null: the default) names none of them.
std::string check_representation(const char* name);

// s for a graph of the kind: nodes as the user counts them (a digraph's N),
// n1 a two-mode graph's side one.
sides sides_for(chain_kind kind, std::uint32_t nodes, std::uint32_t n1);

// The job's layout: one chain a sample, or the chains that mix.
chain_layout job_layout(const engine_job& job);

// Whether the job's chains keep an image of the graph beside the copies:
// automatic, and its trace the observed share (r not defined on its
// degrees, burn_in.hpp), which only the job's edges tell; plan_job counts it.
bool job_keeps_image(const engine_job& job);

// "" or why the job cannot run: K, the swaps, and the graph's size and form
// (with check_edges: every pair, O(E); the program's readers already keep
// the form).
std::string check_job(const engine_job& job, bool check_edges);

// The representation and the threads for the chains `range` of the job on a
// graph of that size (the job's edges need not hold it yet: the program
// plans before it makes the graph, and again where job_keeps_image says so
// once it is made); refusal set where it cannot run.
run_plan plan_job(const engine_job& job, const graph_size& size, chain_range range);

// The size of the job's graph, with label_bytes that the caller keeps
// beside it (its labels), for plan_job.
graph_size job_size(const engine_job& job, std::uint64_t label_bytes);

// The trials the chains `range` of the job are expected to take: exact
// for independent chains, an estimate for chains that mix (burn_in.hpp's
// expected_chain_trials), for the progress and a long run's note.
double expected_trials(const engine_job& job, chain_range range);

// "" or why the job's statistics do not fit the graph or the memory that
// the plan's copies leave.
std::string fit_statistics(const engine_job& job, const run_plan& plan);

// The study of the job's statistics: the observed graph's row, and room for
// a row a sample of the whole run (rows k * columns, the sample's number k).
study begin_study(const engine_job& job);

// The statistics of a sample of an automatic job or of a study's
// independent chains carry r at the sample too (samples_report's
// samples[].r), for the checks of mixing after the run.

// Given each sample as it is made, from the thread that made it (several at
// once, in any order, each k once): its number, its edges in the chains'
// form, and its statistics' row (study.columns values; null without
// statistics); "" to go on, else why the run stops.
using engine_sink =
    std::function<std::string(std::uint32_t k, const std::vector<edge>& edges, const statistic_value* row)>;

// What a caller may watch and stop while the chains run: the trials and
// samples done, counted as they go; and a stop that the caller sets from
// any thread (a signal, Ctrl-C in Python): the chains end within a chunk of
// trials (some tens of milliseconds), and the samples they had not finished
// are not made.
struct engine_watch {
    progress_counts* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// Runs the chains `range` of the job on the plan's representation and
// threads: each sample's row into st (if given, from begin_study), then the
// sample to sink.  The report holds the range's samples' and chains'
// figures, the threads, the wall time, and the first failure (a sink's
// reason, an allocation) or the stop.
samples_report run_engine(const engine_job& job, const run_plan& plan, chain_range range, study* st,
                          const engine_sink& sink, engine_watch watch = {});

// ---- After a run: how well its samples mixed ----
//
// From the chains' figures and each sample's row and r: the burn-ins (how
// long, how many settled, the gap), each statistic's and r's lag-1 test over
// successive samples within chains, their effective sample size and the
// first samples against the later ones (study.hpp's check_samples), and the
// table beside z and p; for a study's independent chains, how many ended in
// a stationary window.  `correlated` asks for a longer gap: some lag-1 p is
// below 0.01 over the tests made (r and each column, a Bonferroni bound, so
// that truly independent samples ask for it once in a hundred runs); the
// caller that can make its samples again doubles the gap, at most twice.
// Each warning is one line: the report puts them first, and a run with one
// ends with exit status 3.
struct run_checks {
    std::vector<column_figures> columns;  // the study's columns, in order (none without statistics)
    sample_check r;                       // r at the samples (NaN where r is not defined)
    std::uint32_t chains = 0;             // that ran to their end
    std::uint32_t settled = 0;            // automatic: of them, burnt in before the bound
    std::uint32_t flat = 0;               // of those, settled because the trace did not vary
    std::uint64_t burn_in[3] = {0, 0, 0};  // automatic: the burn-ins' trials, least, median, most
    std::uint64_t gap[2] = {0, 0};        // automatic: the gaps' trials, least and most
    double share[3] = {0, 0, 0};          // automatic: the observed edges still present after the burn-ins
    std::uint32_t tails = 0;              // independent chains checked: the last windows tested
    std::uint32_t stationary_tails = 0;   // of them, stationary
    double tails_p = 1;                   // so few stationary, were the chains mixed (p, binomial at 10 %)
    bool correlated = false;              // the gap is too short
    double correlated_p = 1;              // the least lag-1 p that says so
    std::string correlated_what;          // the test that says so: "lag-1 of triangles 0.12, p 1e-05"
    std::vector<std::string> warnings;
};

// The checks of a run over the chains `r` ran (its range), with the study's
// rows (st: null without statistics).
run_checks check_run(const engine_job& job, const samples_report& r, const study* st);

}  // namespace edge_swaps
