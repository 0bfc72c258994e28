#include "input_formats.hpp"

#include "reading.hpp"

#include <iterator>
#include <vector>

namespace edge_swaps {

// The readers and their heads, each in its own file (read_NAME.cpp).
std::string read_edge_list(reading& in);
std::string read_matrix_market(reading& in);
std::string read_pajek(reading& in);
std::string read_graphml(reading& in);
std::string read_gml(reading& in);
std::string read_dimacs(reading& in);
std::string read_lgl(reading& in);
bool edge_list_head(std::string_view head);
bool matrix_market_head(std::string_view head);
bool pajek_head(std::string_view head);
bool graphml_head(std::string_view head);
bool gml_head(std::string_view head);
bool dimacs_head(std::string_view head);

namespace {

// Graphviz DOT's first statement, after // comments: [strict] graph or
// digraph, an optional name, then its body's brace.
bool dot_head(std::string_view head) {
    std::string l = lower(first_line(head, "//"));
    if (l.rfind("strict", 0) == 0) l = std::string(trim(l.substr(6)));
    if (l.rfind("digraph", 0) == 0) l = l.substr(7);
    else if (l.rfind("graph", 0) == 0) l = l.substr(5);
    else return false;
    return l.find('{') != std::string::npos && (l.empty() || l[0] == ' ' || l[0] == '\t' || l[0] == '{');
}

bool leda_head(std::string_view head) { return lead_of(head).substr(0, 10) == "LEDA.GRAPH"; }

}  // namespace

const input_format input_formats[] = {
    {.name = "edge lists", .a_file = "an edge list", .head = edge_list_head, .names = {}, .read = read_edge_list,
     .two_mode = true, .declares_direction = false, .lines = true, .properties = false,
     .help = "an edge list (blanks, tabs or commas; .csv, .tsv; # and % comments)",
     .known_by = "a first line `# source target`; else what no other format claims",
     .nodes = "the labels of its lines"},
    {.name = "Matrix Market", .a_file = "a Matrix Market file", .head = matrix_market_head, .names = {".mtx"},
     .read = read_matrix_market, .two_mode = true, .declares_direction = false, .lines = false, .properties = false,
     .help = "Matrix Market (.mtx)", .known_by = "`%%MatrixMarket` first",
     .nodes = "the indices 1..N (isolated ones too); pattern, real, integer or complex; general, symmetric, "
              "skew-symmetric or hermitian (any other symmetry refused); a rectangular matrix is a two-mode network, "
              "its rows side one"},
    {.name = "Pajek", .a_file = "a Pajek file", .head = pajek_head, .names = {".net", ".paj"}, .read = read_pajek,
     .two_mode = true, .declares_direction = true, .lines = false, .properties = false, .help = "Pajek (.net, .paj)",
     .known_by = "a first line `*Vertices`, `*Network`, `*Edges` or `*Arcs`",
     .nodes = "the vertices 1..N, named by their names or, without one, their Pajek numbers; `*Vertices N N1` is a "
              "two-mode network, its first N1 vertices side one"},
    {.name = "GraphML", .a_file = "a GraphML file", .head = graphml_head, .names = {".graphml"}, .read = read_graphml,
     .two_mode = true, .declares_direction = true, .lines = false, .properties = true, .help = "GraphML (.graphml)",
     .known_by = "`<?xml` or `<graphml` first",
     .nodes = "every `<node>`; named by its id, unless the ids are `n0`..`n(N-1)` (as igraph and graph-tool write them) "
              "and a property `name`, `label`, `_graphml_vertex_id` or `id` (the first that tells every node apart) "
              "names them"},
    {.name = "Graphviz DOT", .a_file = "a Graphviz DOT file", .head = dot_head, .names = {".dot", ".gv"}, .read = nullptr,
     .two_mode = false, .declares_direction = false, .lines = false, .properties = false, .help = nullptr,
     .known_by = "a first line `graph {`, `digraph {` or `strict graph {`", .nodes = nullptr},
    {.name = "GML", .a_file = "a GML file", .head = gml_head, .names = {".gml"}, .read = read_gml, .two_mode = true,
     .declares_direction = true, .lines = false, .properties = true, .help = "GML (.gml)",
     .known_by = "a first line `graph [`, `Creator` or `Version`",
     .nodes = "every `node`; named by its `label`, else its `name`, else its `id`"},
    {.name = "DIMACS", .a_file = "a DIMACS file", .head = dimacs_head, .names = {}, .read = read_dimacs,
     .two_mode = false, .declares_direction = true, .lines = false, .properties = false, .help = "DIMACS",
     .known_by = "a problem line `p edge N M` (`p max`, `p sp`: arcs)", .nodes = "the nodes 1..N"},
    {.name = "LGL", .a_file = "an LGL file", .head = nullptr, .names = {".lgl"}, .read = read_lgl, .two_mode = false,
     .declares_direction = false, .lines = false, .properties = false, .help = "LGL (.lgl)", .known_by = nullptr,
     .nodes = "`# node` lines, then its neighbours"},
    {.name = "LEDA", .a_file = "a LEDA graph file", .head = leda_head, .names = {}, .read = nullptr, .two_mode = false,
     .declares_direction = false, .lines = false, .properties = false, .help = nullptr,
     .known_by = "`LEDA.GRAPH` first", .nodes = nullptr},
};

const std::size_t input_format_count = std::size(input_formats);

const input_format& format_of(std::string_view head, std::string_view name) {
    for (const input_format& f : input_formats) {
        if (f.head && f.head(head)) return f;
    }
    for (const input_format& f : input_formats) {
        for (const char* const* n = f.names; *n; ++n) {
            if (ends_with(name, *n)) return f;
        }
    }
    return input_formats[0];
}

bool reads_as_edge_list(std::string_view first) {
    // A byte-order mark's bytes first would be taken for the file's
    // encoding, a magic number's for its compression.
    return &format_of(first, "") == &input_formats[0] && first.substr(0, 4) != "<!--" && !mark_of(first) &&
           codec_of_magic(reinterpret_cast<const unsigned char*>(first.data()), first.size()) == codec::none;
}

namespace {

std::string joined(const std::vector<std::string>& items, const char* last) {
    std::string all;
    for (std::size_t k = 0; k < items.size(); ++k) all += (k == 0 ? "" : k + 1 == items.size() ? last : ", ") + items[k];
    return all;
}

}  // namespace

std::string format_names(bool input_format::*has, const char* last) {
    std::vector<std::string> names;
    for (const input_format& f : input_formats) {
        if (f.read && (!has || f.*has)) names.push_back(f.name);
    }
    return joined(names, last);
}

std::string formats_help() {
    std::vector<std::string> words;
    for (const input_format& f : input_formats) {
        if (f.read) words.push_back(f.help);
    }
    return joined(words, " or ");
}

}  // namespace edge_swaps
