// edge_swaps: degree-preserving double edge swaps on any representation of
// the module list, timed; with --output, the tool that turns a network
// (undirected, directed or two-mode) into random simple graphs with the same
// degrees, as many as --samples asks, on every core.  --help lists the
// options.
//
// A run: the options (options.hpp); the outputs' names checked and sample
// 0's output opened (outputs.hpp); the graph's size (a file read whole, with
// notes on standard error on what was dropped and how the labels were
// numbered), the files of the null model (null_model.hpp), the
// representation and the threads planned once from them (engine.hpp,
// plan.hpp), the graph (input.hpp) and the null model's constraints; the
// statistics of --statistics for the graph's kind within the memory the plan
// leaves; the disk the outputs take; with --statistics, the observed graph's
// statistics (study.hpp); the chains on the representation (engine.hpp),
// each sample's statistics computed in its chain's thread and its output put
// in place as it is done, and the progress of a long run on standard error
// (progress.hpp); --statistics-out's rows; the report (report.hpp).  Every
// failure is one line on standard error and exit status 1: before the
// chains, with no output changed; after, with what was written said.  This
// file is that sequence.
#include "calibration.hpp"
#include "engine.hpp"
#include "input.hpp"
#include "join.hpp"
#include "null_model.hpp"
#include "options.hpp"
#include "outputs.hpp"
#include "plot.hpp"
#include "process.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "study.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace edge_swaps;

const char* const program = "edge_swaps";

// The representations, as --help lists them.
std::string representation_list() {
    std::string known;
    for (const char* name : representation_names()) known += std::string(known.empty() ? "" : ", ") + name;
    return known;
}

// The chains whose burn-in trace --plot draws.
constexpr std::uint32_t plot_traces = 4;

// The gap's doublings at most.
constexpr std::uint32_t max_growth = 2;

// A run's summary from its parts' rows (--join): the graph and its
// statistics as a run makes them, the rows read back, no chain; status 3
// where the checks of the rows warn.
int join_parts(const options& o) {
    input_source source = prepare_input(o, true);
    graph_input in = make_input(o, source, true);
    engine_job job;
    job.kind = in.kind;
    job.s = sides_of(in, in.kind);
    job.samples = std::uint32_t(o.samples);
    job.automatic = o.automatic();
    job.chains = std::uint32_t(o.chains);
    job.gap = o.gap;
    job.statistics = study_statistics(o, in.kind);
    job.edges = std::move(in.edges);
    if (in.kind == chain_kind::directed) {
        for (edge& p : job.edges) p.b += in.n;
    }
    if (std::string why = check_job(job, false); !why.empty()) common::refuse(program, "%s", why.c_str());
    study st = begin_study(job);
    if (std::string why = read_parts(o.join, st); !why.empty()) common::refuse(program, "--join: %s", why.c_str());
    // The run as its rows tell it: every sample, and no chain's figures.
    samples_report r;
    r.layout = job_layout(job);
    r.range = whole_range(r.layout);
    r.samples.resize(job.samples);
    const run_checks checks = check_run(job, r, &st);
    in.edges = std::move(job.edges);
    print_join_report(stdout, {o, in, job, r, checks, st, o.join.size()});
    if (std::string why = common::report_error(stdout); !why.empty()) common::refuse(program, "%s", why.c_str());
    return checks.warnings.empty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    common::open_standard_descriptors(program);
    // The report reaches standard output whole or not at all, and a reader
    // that went away is a write error, not a signal.
    common::start_report();
    // A representation that grows with its edges (a hash set's table), or an
    // input too large for memory, ends in one line rather than an abort: the
    // first thread to run out says it and ends the process; any other waits
    // for the end (and one that runs out again while ending, ends at once).
    std::set_new_handler([] {
        static std::atomic_flag said;
        static thread_local bool saying = false;
        if (saying) std::_Exit(1);
        if (said.test_and_set()) {
            for (;;) pause();
        }
        saying = true;
        common::refuse(program, "ran out of memory");
    });
    const options o = parse_options(argc, argv, representation_list().c_str());
    if (o.calibrate) return calibrate_now();
    // A name the list does not have is refused before any input is read,
    // and a plot that gnuplot is not there to draw.
    if (std::string why = check_representation(o.graph); !why.empty()) common::refuse(program, "%s", why.c_str());
    if (o.plot) {
        if (std::string why = plot_ready(); !why.empty()) common::refuse(program, "%s", why.c_str());
    }
    if (!o.join.empty()) return join_parts(o);
    // The signals that end a run are taken by a thread of their own from
    // here, before any other thread is made: the run's end says what it
    // leaves (outputs.hpp) and ends the progress line.
    guard_run();
    outputs out = open_outputs(o);

    const bool keeps_labels = output_keeps_labels(out);
    input_source source = prepare_input(o, keeps_labels);
    null_model_files model_files;
    if (o.constrained()) {
        model_files = read_null_model_files(o, source, source.size.kind);
        source.size.copy_extra = null_model_copy_bytes(o, source.size);
        source.size.shared_extra = null_model_shared_bytes(o, source.size, model_files);
    }
    engine_job job;
    job.seed = o.seed;
    job.samples = std::uint32_t(o.samples);
    job.automatic = o.automatic();
    job.swaps = o.swaps;
    job.chains = std::uint32_t(o.chains);
    job.gap = o.gap;
    job.traces = o.plot ? plot_traces : 0;
    job.threads = std::uint32_t(o.threads);
    job.graph = o.graph;
    job.prefetch = o.prefetch;
    // This machine's speeds, where the plan chooses the representation or
    // the threads (measured once and kept; said on standard error when made).
    const calibration speeds = speeds_for_run(o.no_calibrate, !o.graph || !o.threads);
    job.speeds = &speeds;
    const chain_layout layout = job_layout(job);
    const chain_range chains = run_range(o);
    run_plan plan = plan_job(job, source.size, chains);
    if (!plan.refusal.empty()) common::refuse(program, "%s", plan.refusal.c_str());
    graph_input in = make_input(o, source, keeps_labels);
    // The graph's kind: the file's, where no option chose one.
    job.kind = in.kind;
    job.s = sides_of(in, in.kind);
    if (!o.swaps_given) job.swaps = 10 * in.edges.size();
    if (o.connected && !o.swaps_given && o.samples > 1) {
        std::fprintf(stderr, "swaps: --connected takes independent chains, not --swaps auto: each sample its own chain "
                     "of 10E = %llu trials (--swaps S for more)\n", static_cast<unsigned long long>(job.swaps));
    }
    job.statistics = study_statistics(o, in.kind);
    if (std::string why = fit_statistics(job, plan); !why.empty()) common::refuse(program, "%s", why.c_str());
    const bool studied = !job.statistics.empty();
    const sample_sink write = output_sink(o, out, in);
    // The chain's edges: a digraph's arc a -> b is {a, N + b}.
    job.edges = std::move(in.edges);
    if (in.kind == chain_kind::directed) {
        for (edge& p : job.edges) p.b += in.n;
    }
    constraints model;
    if (o.constrained()) {
        model = make_null_model(o, model_files, in, job.s, job.edges);
        job.constraints = &model;
    }
    if (std::string why = check_job(job, false); !why.empty()) common::refuse(program, "%s", why.c_str());
    // Chains that trace the observed share keep an image of the graph, which
    // only the graph tells.
    if (job_keeps_image(job)) {
        plan = plan_job(job, source.size, chains);
        if (!plan.refusal.empty()) common::refuse(program, "%s", plan.refusal.c_str());
        if (std::string why = fit_statistics(job, plan); !why.empty()) common::refuse(program, "%s", why.c_str());
    }
    check_room(out, in, job.edges);
    study st;
    if (studied) st = begin_study(job);
    const double trials = expected_trials(job, chains);
    const std::uint64_t all_trials = trials < 1.8e19 ? std::uint64_t(trials) : ~std::uint64_t{0};
    const std::uint32_t running = std::min(plan.threads, chains.end - chains.first);
    const std::string long_run = long_run_note(trials, running, plan.trials_per_s, plan.module);
    if (!o.quiet && !long_run.empty()) std::fprintf(stderr, "%s\n", long_run.c_str());
    progress_counts counts;
    progress_meter meter;
    const std::uint32_t samples = chain_start(layout, chains.end) - chain_start(layout, chains.first);
    const progress_plan watched{all_trials, samples, o.progress, expected_seconds(trials, running, plan.trials_per_s),
                                !long_run.empty()};
    engine_watch watch;
    if (!o.quiet && progress_start(meter, counts, watched)) watch.progress = &counts;
    // A run stopped early (a signal's thread, an error) ends the progress
    // line where it stands first; the meter is stopped once, under the
    // outputs' lock.
    begin_outputs(out, studied ? &st : nullptr, [&meter] { progress_interrupt(meter); });
    const engine_sink sink = [&write](std::uint32_t k, const std::vector<edge>& edges, const statistic_value*) {
        return write(k, edges);
    };
    // The gap grows while successive samples test correlated, where the
    // run may write its samples again: not to a stream, which has them
    // already, nor in a part, whose gap must be the other parts', nor with
    // a gap the user gave.
    const bool may_grow = job.automatic && !o.gap_given && !o.parts && !output_in_order(out);
    samples_report r;
    run_checks checks;
    for (std::uint32_t grown = 0;; ++grown) {
        r = run_engine(job, plan, chains, studied ? &st : nullptr, sink, watch);
        if (!r.error.empty()) break;
        checks = check_run(job, r, studied ? &st : nullptr);
        if (!may_grow || !checks.correlated || grown == max_growth) break;
        std::fprintf(stderr, "mixing: %s: the gap doubled to %gE accepted swaps, and the samples made again\n",
                     checks.correlated_what.c_str(), 2 * job.gap);
        job.gap *= 2;
        restart_outputs(out);
        counts.trials = 0;
        counts.samples = 0;
        counts.expected = 0;
    }
    output_locked([&meter] { progress_stop(meter); });
    if (!plan.note.empty()) std::fprintf(stderr, "threads: %s\n", plan.note.c_str());
    if (!r.error.empty()) fail_outputs(r.error);
    if (std::string why = finish_outputs(out); !why.empty()) fail_outputs(why);
    in.edges = std::move(job.edges);
    if (o.plot) {
        if (std::string why = write_plot(o.plot, plot_script(r, in.edges.size(), studied ? &st : nullptr)); !why.empty()) {
            fail_outputs(why);
        }
    }
    const std::string null_model = o.constrained() ? null_model_name(o, model) : "degrees";
    print_report(out.report, {o, plan.module, plan.label, in, job, r, checks, studied ? &st : nullptr, null_model});
    if (std::string why = common::report_error(out.report); !why.empty()) fail_outputs(why);
    if (std::string why = end_outputs(out); !why.empty()) fail_outputs(why);
    // Everything written, and the report warns that the samples may not be
    // the null model's.
    return checks.warnings.empty() ? 0 : 3;
}
