// What every reader of graph_read builds its graph_input with: the labels
// interned as they come, each pair kept or dropped as it comes, the edge
// array, the nodes' properties and the kept edge columns, and the memory
// all of it holds, counted before it grows.
//
// Layout.  A label gets a provisional node, the next number, at its first
// appearance (a side of its own each for a two-mode graph), so that the
// pairs are told apart as they are read and a file of one pair repeated
// takes the memory of one pair.  finish numbers the nodes as graph_input
// says (integers in increasing order, else by first appearance) and maps
// the edges, whose slots keep their order, onto those numbers.
//
// Memory, n labels of t bytes in all, p distinct ordered pairs of which e
// are kept as edges (the buffers below grow by doubling, up to twice as
// much while they fill):
//   labels      a slot of 8 bytes, a table at most 3/4 full: 32/3 to 64/3
//               bytes a label; 8 n for their ends, t for their text, and
//               8 n while every label is an integer
//   pairs       a 64-bit key, the same table: 32/3 to 64/3 bytes a pair;
//               8 e for the edge array
//   properties  8 bytes and the text of each value
// Every buffer is asked of the budget before it grows: the old and the new
// are held at once while one is copied into the other, so the budget
// counts both, and a read is refused before it takes more than the limit.
#pragma once

#include "graph_files.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

struct memory_budget {
    std::uint64_t limit = 0;
    std::string limit_text;  // "the N bytes allowed (half the machine's memory)"
    std::uint64_t used = 0;  // bytes held by the buffers counted

    bool take(std::uint64_t bytes) {
        if (bytes > limit - used) return false;
        used += bytes;
        return true;
    }
    void give(std::uint64_t bytes) { used -= bytes; }
};

// The budget of a read: `limit` bytes, or with 0 the whole graph's limit
// (common::graph_memory), and never more than that.
memory_budget reading_budget(std::uint64_t limit);

// Labels numbered by first appearance; or, read on every core
// (parallel_pairs.hpp), nodes numbered by their integer labels already.
struct label_table {
    std::vector<std::uint64_t> slots;  // tag << 32 | (node + 1), 0 empty; a power of two of them
    text_list texts;                   // node k's label (numbered: none where the labels are 0..numbered - 1)
    std::vector<std::int64_t> values;  // while numeric, node k's label as a number
    bool numeric = true;               // every label an integer as std::to_string writes it
    std::uint32_t numbered = 0;        // read on every core: the nodes, node k the k-th smallest label (0: not so read)

    std::size_t size() const { return numbered ? numbered : texts.size(); }
    std::uint64_t bytes() const { return slots.capacity() * 8 + texts.bytes() + values.capacity() * 8; }
};

// Ordered pairs a << 32 | b, each once.
struct pair_table {
    std::vector<std::uint64_t> keys;  // ~0: empty (no node is 2^32 - 1); a power of two of them
    std::uint64_t count = 0;
};

struct graph_builder {
    memory_budget budget;
    chain_kind kind = chain_kind::undirected;
    label_table sides[2];         // side two: a two-mode graph's second column
    std::uint64_t fixed[2] = {0, 0};  // nodes of a side numbered by the file (0..fixed - 1, labelled from 1), not interned
    pair_table pairs;
    std::vector<edge> edges;      // provisional nodes, in the order kept
    std::vector<text_column> node_columns;  // a value a declared node, in the order declared
    std::vector<text_column> edge_columns;  // a value a kept edge
    std::vector<std::uint32_t> declared;    // the provisional node of each declaration, once not 0, 1, 2, ...
    std::uint32_t declarations = 0;
    bool declared_in_order = true;
    std::uint32_t split = 0;                // after split_sides, side one's nodes: side two's node q is split + q in declared
    std::vector<bool> is_declared;          // by provisional node (before split_sides)
    std::map<std::uint32_t, std::uint64_t> undeclared;  // a node an edge names, not declared (yet) -> that edge's line
    std::string error;            // why the last call failed

    // The node of a label on side 0 or 1 (a new one at its first
    // appearance) in *node; false when the budget or 2^32 - 1 nodes are
    // reached.
    bool node(std::string_view label, int side, std::uint32_t* node);
    // The node of a label already seen, or false.
    bool find(std::string_view label, int side, std::uint32_t* node) const;
    // Counts node as declared by the file (a GraphML or GML node), the
    // next value of each node column belonging to it; *twice (and nothing
    // counted) when it was declared before.  False on the budget.
    bool declare(std::uint32_t node, bool* twice);
    // An edge on `line` names node, which a declaration must declare.
    void named(std::uint32_t node, std::uint64_t line);
    // The first node (by the line of the edge naming it) that no
    // declaration declares, or false when there is none.
    bool undeclared_node(std::uint32_t* node, std::uint64_t* line) const;
    // Keeps a pair as an edge unless it is a loop, a pair again in an order
    // already seen, or (undirected) the reverse of a kept one, counting the
    // drops in out; *kept tells which.  False when the budget is reached.
    bool pair(std::uint32_t a, std::uint32_t b, graph_input& out, bool* kept);

    // Column values: the row-th value of c (rows before it not given are
    // absent); false on the budget.
    bool put(text_column& c, std::size_t row, std::string_view value);
    // Marks every row of c up to rows not given as absent.
    bool pad(text_column& c, std::size_t rows);

    // Moves the declared nodes of side 0 with second[p] (p a provisional
    // node) to side 1, each side keeping its nodes' order and every edge
    // turned side one first (each must join the sides), for a file whose
    // nodes say their sides; the graph is two-mode after.  False on the
    // budget.
    bool split_sides(const std::vector<bool>& second);
    // A declared node's label: side 0's node, or after split_sides side
    // 0's node for node < split and side 1's node - split.
    std::string_view declared_text(std::uint32_t node) const;

    // Replaces the declared nodes' labels with one text a node (names[k]
    // for node k, numbered as declared_text numbers them), keeping every
    // node's number; false with *first and *second the nodes of a text
    // given twice on one side (or the budget's error, with both ~0u).
    bool rename(const text_list& names, std::uint32_t* first, std::uint32_t* second);

    // At the end of a read: forgets its first line, read as a pair, which
    // the file turned out to give as a header: the labels it brought (the
    // first labels[s] of each side, which no other pair names), its edge
    // (the first, when kept) and that edge's column values.  The pair table
    // is released (finish needs it no more).  False on the budget.
    bool forget_first_line(const std::size_t labels[2], bool kept);

    // Numbers the nodes, maps the edges and the columns into out (a column
    // without a type typed by its values: long when every value is an
    // integer, double when every one is a number, else string); false on
    // the budget.
    bool finish(graph_input& out);
};

// Why a read stopped at the budget: "the graph read takes more than ...".
std::string budget_error(const memory_budget& b);

// The slot of a pair's key in a table of 2^k slots is its hash's low k bits:
// murmur3's 64-bit finalizer, in which every bit of the key moves them.
inline std::uint64_t pair_hash(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    return k ^ (k >> 33);
}

}  // namespace edge_swaps
