// The report of a run, as text (the default) or as one JSON line (--json):
// the graph and its representation, the seed, the trials, the accepted swaps
// and the rejections by cause, the CPU time of the chains (user + system,
// each chain's thread clock) and the trials per second, the huge pages, the
// memory limit and the limit it is (JSON only: memory_limit, memory_limit_from), and
// with several samples the wall time.  The JSON line gives the figures of a
// single run as totals over the samples.  With a study, each statistic's
// summary follows (study.hpp): the observed value, the samples' mean and sd,
// z and p, in JSON an object a value under the statistic's name
// ("statistics": {"triangles": {"observed": ...}, "triad_census": {"003":
// {...}, ...}}), z null and a note where a value does not vary or a single
// sample has no spread; and the statistics' CPU time beside the chains'.
// A null model beyond the degrees adds its name and the refusals of its
// constraints (with --connected the windows and the swaps rolled back).
// Last, with --per-sample only (so that a run of many samples keeps a short
// report), each sample's own figures in sample order: a line each, or the
// JSON line's per_sample.
//
// Both forms walk one table of the figures (report.cpp), which names each
// figure once, with its JSON key and the line of the text that shows it.
#pragma once

#include "graph_input.hpp"
#include "options.hpp"
#include "samples.hpp"
#include "study.hpp"

#include <cstdio>
#include <string>

namespace edge_swaps {

// s: the study, or null; null_model: what the samples keep, in words
// (null_model.hpp), said when they keep more than the degrees.
void print_report(std::FILE* f, const options& o, const char* module, const char* label, const graph_input& in,
                  const samples_report& r, const study* s, const std::string& null_model);

}  // namespace edge_swaps
