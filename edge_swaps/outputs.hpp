// The samples' output files: sample k's is the --output pattern with each {}
// the number k, opened (aside, or written through: graph_files.hpp) as the
// sample is done; sample 0's before anything is read, so that a path that
// cannot be written ends the run at once.  Nothing is renamed into place
// before every sample is done and the report written.
#pragma once

#include "graph_files.hpp"
#include "options.hpp"
#include "samples.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace edge_swaps {

struct outputs {
    std::vector<output_target> targets;  // one a sample; never resized once made: each holds its temporary's name
    output_layout layout;                // how the graph is written: sample 0's name's format, for every sample
    std::FILE* report = stdout;          // standard error when the graph goes to standard output
};

// The output of sample k: the pattern with each {} the number.
std::string output_name(const char* pattern, std::uint32_t k);

// The outputs of o (none without --output), sample 0's open; refuses a path
// that cannot be written.
outputs open_outputs(const options& o);

// What writes each sample's edges in the input's labels, in the format of
// the output's name, once the layout is made (refused when the format
// cannot hold a label or a kept value; what it leaves out said on standard
// error).  The edges are the chain's: a digraph's arcs as {tail, N + head}.
sample_sink output_sink(const options& o, outputs& out, const graph_input& in);

// Renames every sample's temporary file into place; refuses the first that
// cannot be.
void commit_outputs(outputs& out);

}  // namespace edge_swaps
