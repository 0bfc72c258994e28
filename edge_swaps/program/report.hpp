// The report of a run, as text (the default) or as one JSON line (--json):
// first any warning that the samples may not be the null model's (each a
// line "warning: ..."; JSON's "warnings"); the graph and its representation,
// the seed, the trials, the accepted swaps and the rejections by cause, the
// CPU time of the chains (user + system, each chain's thread clock) and the
// trials per second, the huge pages, the memory limit and the limit it is
// (JSON only: memory_limit, memory_limit_from), and with several samples the
// wall time; a null model beyond the degrees, its name and the refusals of
// its constraints (with --connected the windows and the swaps rolled back).
// The JSON line gives the figures of a run as totals over its
// chains (burn-ins and samples).  With several samples, how the chains mixed
// (JSON's "mixing"): chains that mix, their burn-ins (in trials and in E),
// how many settled, the gap, the observed edges still present after the
// burn-in, r's lag-1 and effective size over successive samples; a study's
// independent chains, how many of their last windows were stationary.  With
// a study, each statistic's summary follows (study.hpp): the observed
// value, the samples' mean and sd, z and p, and the table beside them (the
// samples at or above and at or below the observed value, both one-sided
// p, the 95 % interval on p, the null's 2.5 and 97.5 % quantiles, the lag-1
// autocorrelation and its p, the effective sample size), in JSON an object
// a value under the statistic's name ("statistics": {"triangles":
// {"observed": ...}, "triad_census": {"003": {...}, ...}}), z null and a
// note where a value does not vary or a single sample has no spread; and the
// statistics' CPU time beside the chains'.  Last, with --per-sample only (so
// that a run of many samples keeps a short report), each sample's own
// figures in sample order, and each chain's: a line each, or the JSON
// line's per_sample and per_chain.
//
// Both forms walk one table of the figures (report.cpp), which names each
// figure once, with its JSON key and the line of the text that shows it.
#pragma once

#include "engine.hpp"
#include "graph_input.hpp"
#include "options.hpp"
#include "samples.hpp"
#include "study.hpp"

#include <cstdio>
#include <string>

namespace edge_swaps {

// What a report tells of: the options, the representation, the graph, the
// job, what its chains did and how they mixed, the study (or null), and
// what the samples keep, in words (null_model.hpp), said when they keep more
// than the degrees.
struct run_report {
    const options& o;
    const char* module;
    const char* label;
    const graph_input& in;
    const engine_job& job;
    const samples_report& r;
    const run_checks& checks;
    const study* s;
    const std::string& null_model;
};

void print_report(std::FILE* f, const run_report& what);

// What the summary of a run's parts joined (--join) tells of: the graph,
// the job its parts ran, a report whose samples hold only their number (no
// chain ran here), the checks of their rows, the study, and the files.
struct join_report {
    const options& o;
    const graph_input& in;
    const engine_job& job;
    const samples_report& r;
    const run_checks& checks;
    const study& s;
    std::size_t files;
};

// The warnings, a line joined:, and the study's summary as a run's report
// gives it, figure for figure (in JSON, its "statistics" object).
void print_join_report(std::FILE* f, const join_report& what);

}  // namespace edge_swaps
