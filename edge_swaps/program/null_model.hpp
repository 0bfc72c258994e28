// The null model a run asks for beyond the degrees, from the options and
// their files: --connected, --blocks, --fixed, --forbidden and --keep-mutual
// made into the chains' constraints (constraints.hpp), in the chains'
// numbering.  Every fault refuses the run, naming the file and line or the
// label.
//
// The files are read once the input's size is known and before the plan
// (read_null_model_files), so that a missing or malformed file refuses the
// run before a graph is drawn, and their memory is in the plan; their labels
// are matched to the graph's nodes once it is made (make_null_model):
//   --blocks FILE      lines "label block"; a label that names no node of the
//                      graph (a header, a node an edge list has no line for)
//                      is passed over, said; a node without a block, or a
//                      label given two blocks, refuses the run.  With a
//                      GraphML or GML input, --blocks NAME names a node
//                      property; a name that is both a property and a file
//                      is asked about.  A two-mode label that names a node on
//                      each side gives both the block.
//   --fixed, --forbidden  edge lists of the input's kind, read as --input is
//                      (the first label a digraph's tail, a two-mode graph's
//                      side one), matched by label: a label that names no
//                      node refuses the run; so does a fixed pair that is no
//                      edge of the input, and a forbidden pair that is one.
#pragma once

#include "constraints.hpp"
#include "graph_files.hpp"
#include "input.hpp"
#include "options.hpp"
#include "plan.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace edge_swaps {

struct null_model_files {
    node_value_rows blocks;       // --blocks FILE
    std::string blocks_property;  // --blocks NAME: the input's node property
    graph_input fixed, forbidden;
};

// The files of the options, read; the input's own (source.read) for a node
// property.  kind: the input's.
null_model_files read_null_model_files(const options& o, const input_source& source, chain_kind kind);

// What the null model takes beyond the plain chains': in every thread's
// copy, and shared by all, for a graph of that size.
std::uint64_t null_model_copy_bytes(const options& o, const graph_size& size);
std::uint64_t null_model_shared_bytes(const options& o, const graph_size& size, const null_model_files& f);

// The chains' constraints for the graph in (its kind's sides s), whose chain
// edges are start; the run refused where the graph cannot run so.
constraints make_null_model(const options& o, null_model_files& f, const graph_input& in, sides s,
                            const std::vector<edge>& start);

// The null model in words, for the report: "degrees" and what it keeps more.
std::string null_model_name(const options& o, const constraints& k);

}  // namespace edge_swaps
