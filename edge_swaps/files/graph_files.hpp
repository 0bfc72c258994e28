// The swap program's files: the graphs users bring, read into a graph_input,
// and the swapped graph written back in the input's labels, in the format
// the output's name asks for.
//
// Reading.  A file compressed with gzip, bzip2 or xz (known by its magic
// number, whatever its name: a name that says otherwise is noted) is
// decoded as it is read.  Text is UTF-8: a UTF-8 byte-order mark is skipped
// and noted, a UTF-16 or UTF-32 one refused by name, and every "\n", "\r\n"
// and lone "\r" ends a line, as Python's universal newlines have it (a
// carriage return alone throughout, or a mix, noted).  The format is then
// known by the contents, else by the name (less .gz, .bz2, .xz), as the
// table of input formats has them (input_formats.hpp), else it is an edge
// list; a format the table has no reader for (DOT, LEDA) is refused by name.
// An edge list has two node labels a line (any text: numbers or names),
// separated by commas (.csv, or a comma before any blank on the first
// line), semicolons (the same, as spreadsheets in many languages write
// CSV), tabs (.tsv, or a tab on the first line) or else runs of blanks, or
// by --delimiter; lines starting with # or % and blank lines are skipped,
// and the blanks around the fields of files with a separator trimmed
// (noted).  Their fields may be "quoted" whole (RFC 4180, as Python's csv
// module reads them): text after a closing quote, or a quote that does not
// close on its line, is refused with the line.  The first line is a column
// header with --header, never with --no-header, and otherwise when --columns
// names a header's columns or two of its fields are a known pair
// (source/target, from/to, src/dst, node1/node2, any case: those become the
// label columns, as for a pandas index column), but not after a comment
// naming the columns ("# source target"), which names them in its place; an
// edge when both its labels are numbers, after such a comment, or when a
// later line names one of its labels; a header when neither label is a
// number and every other line's are; and otherwise refused: it may be
// either, and the user is asked (--header, --no-header).  The labels are
// the first two columns, or those --columns names (numbers from 1, or the
// header's names).  Columns after the labels are counted and dropped, or
// with --keep-columns kept with their edge (edge_columns); an unquoted
// field starting with # after the labels starts a comment, and a lone {}
// unquoted is NetworkX's empty data (no column).
//
// What a file declares of its kind is followed unless an option chose the
// kind (read_options.kind), and said in a note:
//   directed  GraphML's edgedefault="directed" or an edge's directed="true"
//             (no edgedefault: undirected, as NetworkX reads it), GML's
//             "directed 1" (before the first edge, or absent: undirected),
//             Pajek's *Arcs, a Matrix Market comment "% kind: directed
//             graph" before the size line (as the SuiteSparse collection's
//             files have it);
//   two-mode  Pajek's "*Vertices N N1" (side one the first N1), a
//             rectangular Matrix Market matrix or one whose comment says
//             "kind: bipartite graph" (side one the rows), and a
//             GraphML or GML file whose every node has the property
//             "bipartite" 0 or 1 (side one the 0s, as NetworkX and the
//             writers below mark the sides) and whose every edge joins the
//             sides.
// A file that declares two things is asked about, never guessed: edges some
// directed and some not (Pajek's *Edges and *Arcs), a directed file that is
// two-mode too, a "bipartite" property that some nodes lack or an edge
// within a side contradicts: each refused with the options that settle it
// (--directed reads an undirected edge as two arcs, --undirected an arc as
// an edge, --bipartite the sides as marked).  --directed on a file that says
// it is undirected is refused (its edges' order says nothing of a
// direction); --undirected and --bipartite on a directed one read its arcs
// as edges, and --undirected or --directed on a two-mode one its nodes as
// one set (a rectangular matrix refused: it has no one node set).  Edge
// lists, LGL and square Matrix Market files without that comment declare
// nothing (a general matrix may hold either kind): undirected unless asked,
// as DIMACS's arcs ("p sp", max, min) are (igraph writes an undirected
// graph as a flow problem's arcs).
//
// GraphML, GML and Pajek files keep their declared nodes, isolated ones
// too, and their nodes' properties (node_attributes) for the writers.
// GraphML's node names are the ids, unless the ids are n0..n(N-1) and a
// property name, label, _graphml_vertex_id or id (the first of them that
// tells every node apart) names them; GML's are the property label, else
// name, else the ids; Pajek's the vertex names, or the vertex numbers from
// 1 for vertices without one; --names PROPERTY chooses any property.  A
// property of a type GraphML does not have (graph-tool's vector_float) or
// a GML list is skipped and noted; a two-mode graph's names tell apart the
// nodes of each side, and its "bipartite" property is its sides.  Refused,
// with the line: a second graph, an edge naming a node no element declares,
// two vertices of one name, a GML node with two ids or two labels (an edge
// with two sources or targets), a GraphML node or edge with two values of
// one key, a file that declares XML entities or an encoding its own first
// bytes contradict (an ASCII declaration that says EBCDIC-US).  A message
// quotes the file's text and the options' with their control characters
// escaped (shown), on one line.
//
// Lines are at most max_line_bytes long, and a read that fails (an I/O
// error, memory, corrupt compressed data, data after a compressed stream
// but zero bytes, xz's padding not a multiple of 4 bytes) is an error naming
// the file, never the end of the file.
// Loops and repeated pairs are dropped and counted; a pair that came in
// both orders is kept once and counted (undirected).  The labels, the pair
// table and the edge array are counted against the memory limit as they
// grow (graph_build.hpp), and a size claimed by a header is checked against
// it before it is believed.  A regular file's lines of integer pairs (an
// edge list's of integer labels, Matrix Market's entries) are read on every
// core, to the same graph (parallel_pairs.hpp).
#pragma once

#include "byte_streams.hpp"
#include "edges.hpp"
#include "graph_input.hpp"
#include "text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

// Each returns "" on success, else a one-line reason for the user.

// How an edge list's first line is taken.
enum class header_rule {
    detect,      // by the first line and the rest of the file, as above; refused where either is possible
    first_line,  // --header: the first line that is not a comment names the columns
    none,        // --no-header: every line is data
};

// What the user asked of the reading.
struct read_options {
    std::optional<chain_kind> kind;  // --undirected, --directed or --bipartite; none: what the file declares
    header_rule header = header_rule::detect;
    std::string columns[2];      // --columns A,B: the label columns, numbers from 1 or the header's names; empty: detected
    char delimiter = 0;          // --delimiter: an edge list's separator (' ': runs of blanks); 0: detected
    std::string names;           // --names PROPERTY: the node property the labels come from; empty: the format's rule
    bool keep_columns = false;   // --keep-columns: an edge's further columns kept with it (else counted, dropped)
    std::uint64_t memory_limit = 0;  // the most the read may hold; 0: the whole graph's limit
};

// The graph of a file in any of the formats above ("-": standard input), of
// the kind the file declares, or the options' (out.kind):
//   undirected  a rectangular Matrix Market file is refused (a two-mode
//               network), with its size in out.rows and out.cols;
//   directed    each pair an arc from the first node to the second, a pair
//               in both orders two arcs; a file of a format that declares
//               its direction (input_formats.hpp) must say it is directed,
//               a Matrix Market file be general;
//   two_mode    an edge list's first column's labels one side and the
//               second's the other, a Matrix Market file's rows and
//               columns, Pajek's first N1 vertices and the rest, GraphML's
//               and GML's "bipartite" 0 and 1, each side numbered on its
//               own; refused in a format that holds no two-mode network.
std::string read_graph(const char* path, const read_options& options, graph_input& out);

// Degrees, one per line (# comments), for realize_degrees; compressed or not.
std::string read_degrees(const char* path, std::vector<std::uint32_t>& degrees);

// A value a node, from a file of lines "label value": two fields split at a
// tab, else a comma, else a semicolon, else runs of blanks, trimmed; blank
// lines and lines starting with # or % skipped.  rows: each line's label and
// value, lines: its line number.
struct node_value_rows {
    std::vector<std::string> labels, values;
    std::vector<std::uint64_t> lines;
};
std::string read_node_values(const char* path, node_value_rows& rows);

// What the reader takes an edge list's first line for, shared with the
// writers so that an edge list they write reads back as written.
bool is_number(std::string_view s);                       // from_chars' numbers: "12", "-1.5e3", "inf"
bool known_pair(std::string_view a, std::string_view b);  // source,target; from,to; src,dst; node1,node2 (any case)
bool names_columns(std::string_view comment);             // a comment whose first two words are a known pair: "# source target"
bool reads_as_edge_list(std::string_view first_line);     // a file that opens with the line is an edge list by its contents

// Writing.  The format follows the name (less .gz, .bz2, .xz, which
// compress it), as the table of output formats has them, each with what it
// keeps of the graph (output_formats.hpp), a writer a file
// (write_NAME.cpp).  An edge list without a header whose first line would
// not read back as an edge on its own opens with the comment
// "# source target".  A digraph is written directed (arcs tail first), a
// two-mode graph side one first, and every format but an edge list says
// which it is, so that it reads back as one with no option.
enum class output_format { edge_list, csv, tsv, graphml, gml, pajek, matrix_market };

// The format of a file name (after its compression's extension, if any).
output_format output_format_of_name(std::string_view name);

// A property of the nodes or kept column of the edges that a format writes.
struct output_column {
    std::size_t index = 0;  // in the input's node_attributes or edge_columns
    std::string name;       // as written: the input's, or for an edge list's unnamed column "weight" when it is
                            // the only one, else "column<N>"
};

// How a graph is written in a format, made once for every sample's file.
struct output_layout {
    output_format format = output_format::edge_list;
    chain_kind kind = chain_kind::undirected;
    char separator = ' ';         // an edge list's
    bool positional_ids = false;  // GraphML ids n0..n(N-1), the labels in "name": a label names a node on each side
    std::vector<output_column> node_columns;  // GraphML and GML: the nodes' properties
    std::vector<output_column> edge_columns;  // the kept columns, after an edge list's labels, as GraphML and GML
                                              // edge attributes, or Pajek's and Matrix Market's one value an edge
};

// The layout of g in format f; "" or why g cannot be written in it (a
// label or a kept column's value the format cannot hold), with what the
// format leaves out of g in *notes (isolated nodes in an edge list, labels in
// Matrix Market, the nodes' properties outside GraphML and GML, kept columns
// beyond Pajek's and Matrix Market's one number an edge).
std::string output_plan(output_format f, const graph_input& g, chain_kind kind, output_layout& layout,
                        std::vector<std::string>* notes);

// Writes the chain's edges (a digraph's arc a -> b as {a, n + b}, a two-mode
// edge side one first) with g's nodes in the layout's format, encoded by
// `kind`, into fd; false with the encoder's or the descriptor's error in
// *error (as strerror says it).
bool write_graph(int fd, codec kind, const output_layout& layout, const graph_input& g, const std::vector<edge>& edges,
                 std::string* error);

// The bytes write_graph writes for the edges before any compression: the
// same for every sample of one input, whose degrees and labels the swaps
// keep (a line's text is its two ends' labels and its slot's kept values).
std::uint64_t output_bytes(const output_layout& layout, const graph_input& g, const std::vector<edge>& edges);

}  // namespace edge_swaps
