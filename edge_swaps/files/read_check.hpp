// The readers' judge: what a graph read from a file must be, and what
// writing it in every output format and reading each file back must give.
// One place for the fuzz target over the readers (libFuzzer's entry,
// fuzz/read_fuzzer.cpp), the test suite's seeded mutation loop over the
// same cases, and the property test of the writers.
//
// A graph read must hold graph_input's invariants: the kind the options
// chose; edges between nodes below n, a two-mode one side one first, none a
// loop and no pair twice (undirected: in either order); labels one a node,
// each told apart from the others of its side, in increasing order when
// numeric_labels says they are all integers (and only then); the isolated
// nodes counted; every property one value a node or an edge slot; kept
// columns only with --keep-columns; every note one line.  A refusal is one
// line, never empty.
//
// The round trip: the graph written in a format (output_plan, write_graph)
// and read back (of its kind, with its columns kept) is the same graph
// under the same names: the same nodes (those on an edge, for an edge list;
// numbered from 1 on each side, for Matrix Market, which has no labels),
// the same edges, each with the same values of the kept columns the format
// wrote (by position; by name where GraphML and GML write the names; a
// number GML writes as a real compared as a number, a boolean as its
// truth; a column of empty values may leave no trace in an edge list, nor
// one of absent values in GML), and in GraphML and GML the same node
// properties.  What a format keeps is read from its row of the table of
// output formats (output_formats.hpp: labels, every node, named attributes,
// values by their type, a header of names), and a case is written in every
// row's format.  A format that cannot hold a text refuses before writing, in
// one line, and never a graph whose every text is plain (printable ASCII
// without a quote or a backslash, labels not empty).
//
// A fuzz case is one file and how it is read, as bytes: the first line
// names the file and the options in words, the rest is the file.
//     .csv --bipartite --header --columns=2,3 --keep-columns
// Its words, in any order (an unknown word is ignored, so that a mutated
// line still makes a case; of two that contradict, the last holds):
//     .EXT          the file's name is "in.EXT" (".graphml.gz"; none: "in")
//     --directed, --bipartite, --undirected   the kind (none: the file's)
//     --header, --no-header, --keep-columns
//     --columns=A,B --delimiter=C --names=P   as the program's options take
//                   them (C one byte, tab or space)
//     --gzip, --bzip2, --xz   the file is those bytes compressed by the
//                   program's own encoder, and --zeros=N (N to 64) zero
//                   bytes after them
//     --out=gz, --out=bz2, --out=xz   the round trip's files compressed
// The read is held to a small memory limit (fuzz_memory_limit), and a
// graph too large to write quickly is only checked, not written.
#pragma once

#include "graph_files.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace edge_swaps {

// "" or what breaks the invariants above in g, read with o.
std::string graph_fault(const graph_input& g, const read_options& o);

// What differs between g, written in layout's format, and back, read from
// the file: "" or the first difference found, as above.
std::string graph_difference(const graph_input& g, const output_layout& layout, const graph_input& back);

// Writes g (of its kind, compressed and formatted by the path's name) to
// path, reads it back and compares: "" or the fault; a refusal to write it
// in *refused ("" when written), the file removed either way.
std::string round_trip(const graph_input& g, const std::string& path, std::string* refused);

struct fuzz_case {
    std::string name = "in";  // the file's name, in the case's folder
    read_options options;
    codec compress = codec::none;
    std::uint32_t zeros = 0;
    codec out = codec::none;  // the round trip's files
    std::string_view contents;
};

// The case of a fuzz input's bytes (contents a view into them).
fuzz_case parse_case(std::string_view bytes);

inline constexpr std::uint64_t fuzz_memory_limit = std::uint64_t{2} << 20;

// What the cases checked came to, for a run's summary.
struct fuzz_tally {
    std::uint64_t cases = 0;
    std::uint64_t read = 0, refused = 0;  // each case one of the two
    std::uint64_t written = 0;            // files written and read back
    std::uint64_t write_refused = 0;      // formats that refused a graph read
    std::uint64_t too_large = 0;          // graphs read, not written
};

// Runs one fuzz case in the folder dir (its files removed after): "" or
// the fault, what the judge above finds wrong.
std::string check_case(std::string_view bytes, const std::string& dir, fuzz_tally* tally);

}  // namespace edge_swaps
