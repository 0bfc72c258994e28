// The formats a sample is written in, one row a format: the name ending
// that asks for it, what it holds of the graph (labels, isolated nodes, the
// nodes' properties, kept columns, a digraph's and a two-mode graph's
// kind), the text it can carry, and its writer.  output_plan reads its rules
// from the rows, the writers' dispatch and the name's format come from them,
// every note of what a format leaves out names the formats that keep it by
// them, and the docs' table of output formats is made from them.
//
// A row is defined beside its writer (write_NAME.cpp), and the table lists
// the rows in the order the notes name formats: a new format is its file
// (its writer and its row), its entry in output_formats.cpp and its file's
// name in files/CMakeLists.txt.
#pragma once

#include "graph_files.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

struct text_out;

// The kept edge columns a format writes.
enum class kept_columns {
    every,       // each as a column or an attribute of its type
    one_number,  // one numeric column, every edge's value given and a number, as the edge's value; none else
};

struct output_format_row {
    output_format format;
    const char* ending;    // the name ending that asks for it, less compression's; null: every other name
    const char* name;      // as a note says it: "GraphML", "an edge list"
    const char* hint;      // as a list of the formats that keep something says it: ".graphml", "edge lists"
    char separator;        // an edge list's: ',', '\t', or ' ' (a blank; tabs where a field needs them); 0: not one
    bool column_header;    // an edge list whose first line names its columns
    bool labels;           // it writes the nodes' labels (else their numbers from 1)
    bool every_node;       // it writes every node, those on no edge too
    bool node_properties;  // it writes the nodes' properties, as attributes of their types
    kept_columns columns;
    bool column_names;     // it writes the kept columns' names as text, which refusal holds to its rules
    bool any_text;         // it escapes what it cannot carry as it is: any UTF-8 label or value is written
    bool typed_values;     // it writes a value of a numeric or boolean column as its type's (3 as 3.0, true as 1),
                           // the same number or truth in another text; else every value as it was read
    bool says_kind;        // it says a digraph and a two-mode graph: read back as one with no option
    const char* elsewhere;     // after a note of a property or column it leaves out: where it is kept ("" none)
    const char* numbering[2];  // without labels, how its nodes are numbered: one node set, and two-mode

    // Why it cannot carry a field's text (a node label when `label`, else a
    // value or a column's name; `what` names it in the message), "" when it
    // can; a NUL byte, which no format carries, is refused before, and the
    // formats of any_text, where the row is not one, are named after.  Null:
    // it writes no text.
    std::string (*refusal)(const output_format_row& f, std::string_view text, const std::string& what, bool label);
    // Its own keys for the nodes, which no node property of theirs names;
    // null where it writes no node properties.
    bool (*own_key)(const output_layout& l, std::string_view name);
    // Why a node property (edge false) or a kept column (true) of that name
    // has no key of its own in it ("has no GML key"), beside the columns the
    // layout took before it, or null; a null function: every name has one.
    const char* (*no_key)(const output_layout& l, std::string_view name, bool edge);
    // A two-mode graph whose labels name a node on each side: how its ids
    // tell them apart, in the layout and a note; null where its ids are not
    // the labels.
    void (*shared_labels)(const graph_input& g, output_layout& l, std::vector<std::string>* notes);
    // The text of the graph in the layout (f: this row).
    void (*write)(const output_format_row& f, text_out& out, const output_layout& l, const graph_input& g,
                  const std::vector<edge>& edges);

    // The docs' words for the format, its nodes and its kept columns.
    const char* doc_format;
    const char* doc_nodes;
    const char* doc_columns;
};

extern const output_format_row* const output_formats[];
extern const std::size_t output_format_count;

// The row of a format.
const output_format_row& format_row(output_format f);

// The hints of the formats `keeps` holds of, each once, in the table's
// order: ".graphml, .gml and edge lists".
std::string format_hints(bool (*keeps)(const output_format_row& f));

}  // namespace edge_swaps
