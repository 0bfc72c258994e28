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
// representation and the threads planned once from them (plan.hpp), the
// graph (input.hpp) and the null model's constraints; the statistics of --statistics for
// the graph's kind within the memory the plan leaves; the disk the outputs
// take; with --statistics, the observed graph's statistics (study.hpp); the samples' chains on the representation (samples.hpp), each
// sample's statistics computed in its chain's thread and its output put in
// place as it is done, and the progress of a long run on standard error
// (progress.hpp); --statistics-out's rows; the report (report.hpp).  Every
// failure is one line on standard error and exit status 1: before the
// chains, with no output changed; after, with what was written said.  This
// file is that sequence and the dispatch over the rows.
#include "input.hpp"
#include "module_rows.hpp"
#include "null_model.hpp"
#include "options.hpp"
#include "outputs.hpp"
#include "plan.hpp"
#include "process.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "samples.hpp"
#include "study.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace edge_swaps;

const char* const program = "edge_swaps";

template <class... Rows>
std::string module_list() {
    std::string known;
    ((known += std::string(known.empty() ? "" : ", ") + Rows::module), ...);
    return known;
}

// Refuses a name the list does not have, before any input is read.
template <class... Rows>
void check_graph_name(const char* name) {
    if (((std::strcmp(name, Rows::module) == 0) || ...)) return;
    common::refuse(program, "no representation named %s; the list has %s", name, module_list<Rows...>().c_str());
}

template <class Row>
row_data data_of(std::uint32_t n, std::uint64_t e) {
    const std::uint64_t limit = std::min<std::uint64_t>(Row::max_nodes, std::numeric_limits<typename Row::node>::max());
    return {Row::module, Row::label, limit, n <= limit ? Row::bytes(n) : 0, Row::edge_bytes(e), swap_rates_of<Row>,
            common::row_copies<Row>};
}

// The plan on the rows of the list, or the run refused.
template <class... Rows>
run_plan plan_for(const options& o, const graph_size& size) {
    run_plan plan = plan_run({data_of<Rows>(size.nodes, size.edges)...}, o.graph, size, std::uint32_t(o.threads),
                             std::uint32_t(o.samples), common::graph_memory());
    if (!plan.refusal.empty()) common::refuse(program, "%s", plan.refusal.c_str());
    return plan;
}

// The samples on the row named module.
template <class... Rows>
samples_report run_on(const char* module, const sample_job& job, const std::vector<edge>& start,
                      const sample_sink& sink, const sample_sink& in_order) {
    samples_report r;
    auto run = [&]<class Row>() {
        Row::before_new();
        r = run_samples<Row>(job, start, sink, in_order);
    };
    ((std::strcmp(module, Rows::module) == 0 ? run.template operator()<Rows>() : void()), ...);
    return r;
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
    const options o = parse_options(argc, argv, module_list<GRAPH_MODULE_ROWS>().c_str());
    if (o.graph) check_graph_name<GRAPH_MODULE_ROWS>(o.graph);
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
    const run_plan plan = plan_for<GRAPH_MODULE_ROWS>(o, source.size);
    graph_input in = make_input(o, source, keeps_labels);
    // The graph's kind: the file's, where no option chose one.
    const chain_kind kind = in.kind;

    sample_job job;
    job.kind = kind;
    job.s = sides_of(in, kind);
    job.trials = o.swaps_given ? o.swaps : 10 * in.edges.size();
    job.seed = o.seed;
    job.samples = std::uint32_t(o.samples);
    job.threads = plan.threads;
    job.prefetch = o.prefetch;
    job.copy_reset = plan.copy_reset;
    const std::vector<const statistic_row*> statistics = study_statistics(o, kind, plan, in.n, job.s.n, in.edges.size());
    const bool studied = !statistics.empty();
    const sample_sink write = output_sink(o, out, in);
    // The chain's edges: a digraph's arc a -> b is {a, N + b}.
    std::vector<edge> start = std::move(in.edges);
    if (kind == chain_kind::directed) {
        for (edge& p : start) p.b += in.n;
    }
    constraints model;
    if (o.constrained()) {
        model = make_null_model(o, model_files, in, job.s, start);
        job.constraints = &model;
    }
    check_room(out, in, start);
    study st;
    if (studied) study_begin(st, statistics, kind, job.s.n, job.s.n1, start, job.samples);
    // A stream takes the samples in sample order; files, as they are done.
    const bool in_order = output_in_order(out);
    const sample_sink sink = [&](std::uint32_t k, const std::vector<edge>& edges) -> std::string {
        if (studied) study_sample(st, k, edges);
        return in_order ? std::string() : write(k, edges);
    };
    std::uint64_t all_trials;
    if (__builtin_mul_overflow(job.trials, std::uint64_t{job.samples}, &all_trials)) all_trials = ~std::uint64_t{0};
    const double trials = double(job.trials) * job.samples;
    const std::uint32_t chains = std::min(plan.threads, job.samples);
    const std::string long_run = long_run_note(trials, chains, plan.trials_per_s, plan.module);
    if (!o.quiet && !long_run.empty()) std::fprintf(stderr, "%s\n", long_run.c_str());
    progress_counts counts;
    progress_meter meter;
    const progress_plan watched{all_trials, job.samples, o.progress, expected_seconds(trials, chains, plan.trials_per_s),
                                !long_run.empty()};
    if (!o.quiet && progress_start(meter, counts, watched)) job.progress = &counts;
    // A run stopped early (a signal's thread, an error) ends the progress
    // line where it stands first; the meter is stopped once, under the
    // outputs' lock.
    begin_outputs(out, studied ? &st : nullptr, [&meter] { progress_interrupt(meter); });
    const samples_report r = run_on<GRAPH_MODULE_ROWS>(plan.module, job, start, sink, in_order ? write : sample_sink());
    output_locked([&meter] { progress_stop(meter); });
    if (!plan.note.empty()) std::fprintf(stderr, "threads: %s\n", plan.note.c_str());
    if (!r.error.empty()) fail_outputs(r.error);
    if (std::string why = finish_outputs(out); !why.empty()) fail_outputs(why);
    in.edges = std::move(start);
    print_report(out.report, o, plan.module, plan.label, in, r, studied ? &st : nullptr,
                 o.constrained() ? null_model_name(o, model) : "degrees");
    if (std::string why = common::report_error(out.report); !why.empty()) fail_outputs(why);
    if (std::string why = end_outputs(out); !why.empty()) fail_outputs(why);
    return 0;
}
