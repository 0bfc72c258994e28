// Lines of two integers read on every core: the data lines of an edge list
// whose labels are integers, and a Matrix Market file's entries, which are
// nearly all of the large graph files users bring.  What comes of them is
// what the readers make of them a line at a time (graph_build.hpp): loops,
// repeated and reversed pairs dropped and counted, each pair kept where it
// first came, so the edges keep the file's order, and the nodes of integer
// labels numbered by increasing label.  A line they cannot read so (a text
// label, a fault, a line longer than max_line_bytes) or a budget they would
// pass hands the file back to the readers of a line at a time, which read
// it again from its start (reading::again): those say the fault, with its
// line, as they always have.
//
// Layout.  The text comes in blocks of up to block_bytes, each cut after
// its last "\n" (the bytes after it open the next block) and split at line
// ends into a chunk a core, whose lines are read into the chunk's pairs.
// All chunks' pairs then meet in one table of open addressing, at most 3/4
// full: a key a << 32 | b (an undirected pair smaller node first), plus one
// so that a zero slot is empty, and beside it the first pair's number in the
// file with the orders seen, (first_limit - number) << 2 | orders, which
// any core raises with a compare-and-swap (so the smallest number stays,
// whichever core came first).  A pair is kept when it is its key's first.
// An edge list's labels are marked on a bitmap a side; at the end a node's
// number is the count of marked labels below its own, so no table of texts
// is made: the labels are the numbers themselves.
//
// Memory, p pairs of which e distinct and labels up to L: the table 12
// bytes a slot, 16 to 32 bytes a distinct pair; the edges 8 e; a bitmap and
// its counts 3 L / 16 bytes a side; a block and its chunks' pairs at most
// 3 block_bytes.  All of it is asked of the read's budget first.
#pragma once

#include "reading.hpp"

#include <cstdint>

namespace edge_swaps {

enum class pair_syntax {
    // Two labels from 0 to 2^32 - 2 as std::to_string writes them, separated
    // by blanks; lines starting with # or % comments; fields after the
    // labels data (counted in weighted_edges), but NetworkX's empty
    // dictionary {}, and a field starting with # a comment to the line's end.
    edge_list,
    // A row from 1 to rows and a column from 1 to cols (digits), separated
    // by blanks; lines starting with % comments; words after them values.
    matrix_market,
};

// What the lines are and what they gave, beyond the builder's edges and the
// counts of graph_input.
struct pair_lines {
    pair_syntax syntax = pair_syntax::edge_list;
    std::uint64_t rows = 0, cols = 0;  // matrix_market: the size line's
    std::uint64_t entries_left = 0;    // matrix_market: the entries it leaves to read
    std::uint64_t entries = 0;         // data lines read
    std::uint64_t comments = 0;        // edge_list: data lines that end in a # comment
};

// Whether the rest of the file may be read on every core: it can be read
// again, this is not that second read, and nothing is kept with the edges.
bool parallel_pairs_apply(const reading& in);

// Reads the rest of in.r, lines of the syntax, into in.g (its edges; an
// edge list's sides numbered, from the labels it holds too, which must be
// integers) and into in.out's counts.  False with in.again set where the
// file must be read again a line at a time.
bool read_pairs_in_parallel(reading& in, pair_lines& lines);

}  // namespace edge_swaps
