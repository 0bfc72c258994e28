// What the readers share, each reader a file of its own (read_*.cpp, a row
// each of input_formats.cpp's table): the file being read, the options, the
// graph being built, and the helpers of text they all use.  A reader
// returns "" or the one-line reason, naming the file and the line.
#pragma once

#include "byte_streams.hpp"
#include "graph_build.hpp"
#include "graph_files.hpp"
#include "text.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

struct reading {
    reading(const char* p, const read_options& o, line_reader& lines, graph_input& g_out)
        : path(p), options(o), r(lines), out(g_out) {}
    const char* path;
    const read_options& options;
    line_reader& r;
    graph_input& out;
    graph_builder g;
    std::string_view name;  // the path less a compression's extension
    // Its lines of integer pairs are read on every core (parallel_pairs.hpp)
    // where the file can be read again from its start: a line they cannot
    // read there sets `again`, and the file is read once more, a line at a
    // time (`one_at_a_time`).
    bool rereadable = false;     // a regular file, opened by its name
    std::uint64_t file_bytes = 0;  // its size
    bool one_at_a_time = false;  // this read is that second one
    bool again = false;          // the reader stopped: read the file again a line at a time

    // What the file says of its edges' direction on `line` (a GraphML edge,
    // GML's directed key, a Pajek section, a Matrix Market kind comment), in
    // the words of `what`: the graph's kind follows the first where the options
    // chose none; one that differs later is a file of both, refused unless
    // an option chose the kind (mixed, and read as it asks); arcs in a
    // two-mode file are refused the same way.  "" or the refusal.
    std::string say_directed(bool directed, std::uint64_t line, std::string_view what);
    int direction = -1;  // the first said: 0 undirected, 1 directed, -1 none yet
    std::uint64_t direction_line = 0;
    std::string direction_what;
    bool mixed = false;  // both said

    // "path:line: what"
    std::string at(std::uint64_t line, const std::string& what) const;
    // The builder's last error where it stopped: "cannot read path: at line N, ..."
    std::string stopped(std::uint64_t line) const;
};

// Shared by the readers of text.
std::string_view trim(std::string_view s);
bool starts_with_nocase(std::string_view s, std::string_view head);  // head in lower case
// A file's head from its first character that is not blank, for the heads
// of the formats (input_formats.hpp); and its first line that is neither
// blank nor a comment starting with `comment`.
std::string_view lead_of(std::string_view head);
std::string_view first_line(std::string_view head, std::string_view comment);
// "cannot read path: " and the reader's error.
std::string read_error(const char* path, const line_reader& r);
// The text with its character references (&#38;, &#x26;) and the five XML
// entities decoded, as GML files of NetworkX write their strings.
std::string decode_entities(std::string_view s);
// Refuses a node count claimed by a file (a size line, *Vertices) whose
// labels 1..n alone would pass the budget or 2^32 - 1, before any is made.
std::string check_numbered_nodes(reading& in, std::uint64_t n, std::uint64_t line);
bool parse_u64(std::string_view s, std::uint64_t* v);
// The words of a line split at runs of blanks.
void split_words(std::string_view s, std::vector<std::string_view>& w);

// The items as "a, b, c".
std::string listed(const std::vector<std::string>& items);
// How a node property's name is said: 'name', shown on one line (text.hpp).
std::string quoted(std::string_view s);

// Each entry's values from w[from] on, for the last edge kept, as its kept
// columns (--keep-columns): the format's names for the first ones, and a
// value beyond them a column without a name.  "" or the budget's refusal.
std::string keep_values(reading& in, const std::vector<std::string_view>& w, std::size_t from,
                        std::span<const char* const> names, std::uint64_t number);

// Before a GraphML or GML file is read: one node set while it is read, its
// sides told by its nodes once they are (sides_from_property).
void read_as_one_set(reading& in);

// A GraphML or GML file's two sides from its nodes' property "bipartite"
// (graph_files.hpp says when they are followed and when asked about),
// before names_from_property: "" (the builder split, or one node set) or
// the refusal.
std::string sides_from_property(reading& in);

// The labels of declared nodes from a node property (--names, or the first
// of `candidates` that gives every node a text of its own, when `by_default`
// holds): "" when the labels stay, else the refusal.
std::string names_from_property(reading& in, const char* const* candidates, bool by_default, const std::string& what_ids);

}  // namespace edge_swaps
