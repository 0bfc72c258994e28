// The readers at the level of what they give the chain and the writers:
// files as the tools and the collections write them, each a small fixture,
// read into a graph_input whose nodes, edges (every label's degree),
// isolated nodes, properties and notes are checked.
#include "graph_files.hpp"
#include "read_check.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace edge_swaps;
using degrees = std::map<std::string, int>;

// An empty label table means that the nodes are named by their own numbers, so node 5 is "5";
// otherwise the labels are indexed by node. degrees_of compares by these names, so its result does
// not depend on how a reader numbers the nodes.
std::string label_of(const graph_input& g, std::uint32_t v) {
    return g.labels.empty() ? std::to_string(v) : std::string(g.labels[v]);
}

// Turns the graph into a map from label to degree, which can be written down by hand as an
// expected value. Two nodes of one label, possible on the two sides of a two-mode network, would
// add up in one entry.
degrees degrees_of(const graph_input& g) {
    degrees d;
    // The bare lookup makes an entry of 0, so that a node without edges is in the map too: "dave"
    // with 0 in graph_tool.graphml. Without this loop the comparison of degrees would not notice
    // an isolated node that got lost.
    for (std::uint32_t v = 0; v < g.n; ++v) d[label_of(g, v)];
    for (const edge& e : g.edges) ++d[label_of(g, e.a)], ++d[label_of(g, e.b)];
    return d;
}

// "name:type" each, "#column:type" for a column without a header.
std::string names_of(const std::vector<text_column>& columns) {
    // Columns are parted by a blank and stay in the order the reader keeps them, so the comparison
    // checks that order as well: the third and fourth columns of konect_out.txt come out as
    // "#3:long #4:long".
    std::string all;
    for (const text_column& c : columns) {
        if (!all.empty()) all += " ";
        all += c.name.empty() ? "#" + std::to_string(c.column) : c.name;
        all += ":" + c.type;
    }
    return all;
}

// Takes the options by position, so that a case fits in a table row. Empty strings and a delimiter
// of 0 stand for options not given, which is how check_options_apply sees them; memory_limit keeps
// its own default.
read_options with(std::optional<chain_kind> kind, header_rule header = header_rule::detect, std::string a = "", std::string b = "",
                  char delimiter = 0, bool keep = false, std::string names = "") {
    read_options o;
    o.kind = kind;
    o.header = header;
    o.columns[0] = std::move(a);
    o.columns[1] = std::move(b);
    o.delimiter = delimiter;
    o.keep_columns = keep;
    o.names = std::move(names);
    return o;
}

const read_options plain = with(std::nullopt);  // as the program reads a file given no option
// Like plain but for keep_columns: the values after the labels are kept as edge columns, where
// plain has them counted as dropped.
const read_options keep = with(std::nullopt, header_rule::detect, "", "", 0, true);

// alice comes again on the last line, which settles that the first line is an edge and not a
// header; one_line.txt further down has no such repeat and is refused.
const std::string triangle = "alice bob\nbob carol\ncarol alice\n";
const degrees triangle_degrees = {{"alice", 2}, {"bob", 2}, {"carol", 2}};

const std::string graphml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";

// Each file as the tool in its name writes it: the text (and a shell
// command that compresses or rewrites it, F the file), how it is read, and
// what must come of it: the kind it declares followed, or the options'.
TEST(ReadGraph, EachInputFileAsItsToolWritesIt) {
    const chain_kind directed = chain_kind::directed, two_mode = chain_kind::two_mode;
    // A row follows this order of fields and leaves out the last ones where the defaults hold. Its
    // notes need only be parts of what the reader says, while the degrees, the isolated count, the
    // kind and the column names must match exactly. A row with notes does not fail on a further
    // note, but a row with none allows none in g.notes.
    const struct {
        // The ending matters as well as the text: read_graph takes the compression it claims, and
        // a name for format_of, from it. The files named.xz and gzip_named.bz2 therefore bear a
        // wrong one on purpose.
        const char* file;
        std::string text;
        // Run by the shell once the text is written. It has to leave its result at the path it
        // started from, hence the mv that ends each command; null leaves the text as it is.
        const char* command;
        read_options options;
        degrees expected;
        std::vector<std::string> notes;
        // The properties are spelt as names_of gives them, and left empty they demand that there
        // be no such column. An empty first_edge_values, by contrast, is not compared at all.
        std::string node_properties = "", edge_properties = "", first_edge_values = "";
        std::uint32_t isolated = 0;
        chain_kind kind = chain_kind::undirected;  // the file's: read as the options' kind where they give one
    } cases[] = {
        {"bom.txt", "\xef\xbb\xbf" + triangle, nullptr, plain, triangle_degrees, {"a UTF-8 byte-order mark opens the file: skipped"}},
        {"excel_utf8.csv", "\xef\xbb\xbfSource,Target\r\nalice,bob\r\nbob,carol\r\ncarol,alice\r\n", nullptr, plain, triangle_degrees,
         {"a UTF-8 byte-order mark opens the file: skipped"}},
        {"excel_semicolons.csv", "Source;Target;Weight\r\nalice;bob;1,5\r\nbob;carol;2\r\ncarol;alice;3\r\n", nullptr, plain,
         triangle_degrees, {}},
        {"decimal_commas.csv", "alice;bob;1,5\nbob;carol;2,5\ncarol;alice;3\n", nullptr, plain, triangle_degrees, {}},
        {"libreoffice.csv", "\"from\",\"to\"\n\"alice\",\"bob\"\n\"bob\",\"carol\"\n\"carol\",\"alice\"\n", nullptr, plain,
         triangle_degrees, {}},
        {"davis_header.csv", "woman,event\nEvelyn,E1\nEvelyn,E2\nLaura,E1\n", nullptr, with(chain_kind::two_mode, header_rule::first_line),
         {{"Evelyn", 2}, {"Laura", 1}, {"E1", 2}, {"E2", 1}}, {}},
        // A first line is a header over lines of numbers; an edge when a label
        // of it comes again, or after a comment naming the columns.
        {"header_over_numbers.csv", "follower,followee,weight\n1,2,0.5\n2,3,1\n3,1,2\n", nullptr, keep,
         {{"1", 2}, {"2", 2}, {"3", 2}}, {"weight kept with each edge"}, "", "weight:double", "0.5"},
        {"header_with_blanks.csv", " woman , event , extra\n1,2\n2 , 3\n3,1\n", nullptr, keep, {{"1", 2}, {"2", 2}, {"3", 2}},
         {"2 node labels had blanks around them, trimmed (the first on line 3: \"2 \")"}},
        {"first_label_again.csv", "Evelyn,E1\nEvelyn,E2\nLaura,E1\n", nullptr, with(chain_kind::two_mode),
         {{"Evelyn", 2}, {"Laura", 1}, {"E1", 2}, {"E2", 1}}, {}},
        {"names_in_comment.txt", "# source target\n*Vertices graph\nalice bob\n", nullptr, plain,
         {{"*Vertices", 1}, {"graph", 1}, {"alice", 1}, {"bob", 1}}, {}},
        {"quoted_hash.csv", "a,b,\"#1\"\nb,c,\"#2\"\nc,a,#3\n", nullptr, keep, {{"a", 2}, {"b", 2}, {"c", 2}},
         {"1 lines end in a # comment after their labels: read as comments", "column 3 kept with each edge"}, "", "#3:string", "#1"},
        {"pandas_index.csv", ",source,target,weight\n0,alice,bob,1.5\n1,bob,carol,2.0\n2,carol,alice,0.5\n", nullptr, keep,
         triangle_degrees, {"columns 2 and 3 (source, target) hold the node labels", "weight kept with each edge"}, "", "weight:double", "1.5"},
        {"pandas_columns.csv", ",a,b\n0,alice,bob\n1,bob,carol\n2,carol,alice\n", nullptr,
         with(std::nullopt, header_rule::detect, "a", "b"), triangle_degrees, {}},
        {"numbered_columns.tsv", "7\talice\tx\tbob\n8\tbob\tx\tcarol\n9\tcarol\tx\talice\n", nullptr,
         with(std::nullopt, header_rule::detect, "2", "4"), triangle_degrees, {}},
        {"snap.txt", "# Directed graph (each unordered pair of nodes is saved once): Wiki-Vote.txt\n# Nodes: 4 Edges: 4\n"
                     "# FromNodeId\tToNodeId\n30\t1412\n30\t3352\n3352\t1412\n3352\t7\n", nullptr, plain,
         {{"30", 2}, {"1412", 2}, {"3352", 3}, {"7", 1}}, {}},
        {"konect_out.txt", "% sym positive\n% 4 3 3\n1 2 1 1041379200\n2 3 4 1041379201\n3 1 1 1041379202\n1 3 2 1041379203\n",
         nullptr, keep, {{"1", 2}, {"2", 2}, {"3", 2}}, {"column 3, column 4 kept with each edge"}, "", "#3:long #4:long", "1,1041379200"},
        {"no_header.txt", "source target\nsource x\nx target\n", nullptr, with(std::nullopt, header_rule::none),
         {{"source", 2}, {"target", 2}, {"x", 2}}, {}},
        {"inline_comments.txt", "1 2 # friends\n2 3\n3 1 # since 2001\n", nullptr, plain, {{"1", 2}, {"2", 2}, {"3", 2}},
         {"2 lines end in a # comment after their labels: read as comments"}},
        {"old_mac.txt", "alice bob\rbob carol\rcarol alice\r", nullptr, plain, triangle_degrees,
         {"the lines end in a carriage return alone (classic Mac OS text): read as line breaks"}},
        {"mixed_line_ends.txt", "1 2\r2 3\r3 4 \n4 5 \r\n5 6\n6 1\r", nullptr, plain,
         {{"1", 2}, {"2", 2}, {"3", 2}, {"4", 2}, {"5", 2}, {"6", 2}},
         {"the lines end in \\n, \\r\\n and a carriage return alone: each read as a line break"}},
        {"crlf_then_lf.net", "*Vertices 3\r\n1 \"a\"\r\n2 \"b\"\n3 \"c\"\n*Edges\n1 2\n2 3\n", nullptr, plain,
         {{"a", 1}, {"b", 2}, {"c", 1}}, {"the lines end in \\n and \\r\\n: each read as a line break"}},
        {"padded.csv", "alice ,bob\nbob, carol\ncarol,alice\n", nullptr, plain, triangle_degrees,
         {"2 node labels had blanks around them, trimmed (the first on line 1: \"alice \")"}},
        {"pipes.txt", "alice|bob\nbob|carol\ncarol|alice\n", nullptr, with(std::nullopt, header_rule::detect, "", "", '|'),
         triangle_degrees, {}},
        {"kept_with_slots.txt", "a b 1\nb c 2\nb a 3\na b 4\nc d\n", nullptr, keep, {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 1}},
         {"1 pairs", "column 3 kept with each edge"}, "", "#3:long", "1"},
        {"graph_tool.graphml", graphml_head +
             "<key id=\"key0\" for=\"graph\" attr.name=\"description\" attr.type=\"string\" />\n"
             "<key id=\"key1\" for=\"node\" attr.name=\"label\" attr.type=\"string\" />\n"
             "<key id=\"key2\" for=\"node\" attr.name=\"pos\" attr.type=\"vector_float\" />\n"
             "<key id=\"key3\" for=\"edge\" attr.name=\"value\" attr.type=\"float\" />\n"
             "<graph id=\"G\" edgedefault=\"undirected\" parse.nodeids=\"canonical\">\n<data key=\"key0\">a &amp; b</data>\n"
             "<node id=\"n0\"><data key=\"key1\">alice</data><data key=\"key2\">0x1p+0, 0x1p+1</data></node>\n"
             "<node id=\"n1\"><data key=\"key1\">bob</data></node><node id=\"n2\"><data key=\"key1\">carol</data></node>\n"
             "<node id=\"n3\"><data key=\"key1\">dave</data></node>\n"
             "<edge id=\"e0\" source=\"n0\" target=\"n1\"><data key=\"key3\">2.5</data></edge>\n"
             "<edge id=\"e1\" source=\"n1\" target=\"n2\"><data key=\"key3\">1</data></edge>\n"
             "<edge id=\"e2\" source=\"n2\" target=\"n0\"><data key=\"key3\">1</data></edge>\n</graph>\n</graphml>\n",
         nullptr, keep, {{"alice", 2}, {"bob", 2}, {"carol", 2}, {"dave", 0}},
         {"the node property 'pos' of type vector_float is skipped (not one of GraphML's types)",
          "node names from the property 'label' (the GraphML ids are n0 to n3)"}, "label:string", "value:float", "2.5", 1},
        {"id_key.graphml", graphml_head + "<key id=\"id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
             "<graph edgedefault=\"undirected\"><node id=\"alice\"><data key=\"id\">1</data></node>"
             "<node id=\"bob\"><data key=\"id\">2</data></node><node id=\"carol\"><data key=\"id\">3</data></node>\n"
             "<edge source=\"alice\" target=\"bob\"/><edge source=\"bob\" target=\"carol\"/><edge source=\"carol\" target=\"alice\"/>"
             "</graph></graphml>\n", nullptr, plain, triangle_degrees, {}, "id:string"},
        {"names_asked.graphml", graphml_head + "<key id=\"d0\" for=\"node\" attr.name=\"who\" attr.type=\"string\"><default>nobody</default></key>\n"
             "<graph edgedefault=\"undirected\"><node id=\"a\"><data key=\"d0\">alice</data></node>"
             "<node id=\"b\"><data key=\"d0\">bob</data></node><node id=\"c\"><data key=\"d0\">carol</data></node><node id=\"d\"/>\n"
             "<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"c\"/><edge source=\"c\" target=\"a\"/>"
             "</graph></graphml>\n", nullptr, with(std::nullopt, header_rule::detect, "", "", 0, false, "who"),
         {{"alice", 2}, {"bob", 2}, {"carol", 2}, {"nobody", 0}}, {"node names from the property 'who'"}, "who:string", "", "", 1},
        {"edges_first.graphml", graphml_head + "<graph edgedefault=\"directed\"><edge source=\"b\" target=\"a\"/>"
             "<edge source=\"c\" target=\"b\"/><edge source=\"a\" target=\"c\"/><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
             "</graph></graphml>\n", nullptr, plain, {{"a", 2}, {"b", 2}, {"c", 2}},
         {"the file says the graph is directed: read as a digraph (--undirected reads each arc as an edge)"}, "", "", "", 0, directed},
        {"networkx_digraph.graphml", "<?xml version='1.0' encoding='utf-8'?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
             "  <graph edgedefault=\"directed\">\n    <node id=\"a\" />\n    <node id=\"b\" />\n    <node id=\"c\" />\n"
             "    <edge source=\"a\" target=\"b\" />\n    <edge source=\"b\" target=\"a\" />\n"
             "    <edge source=\"b\" target=\"c\" />\n    <edge source=\"c\" target=\"a\" />\n  </graph>\n</graphml>\n",
         nullptr, plain, {{"a", 3}, {"b", 3}, {"c", 2}}, {"read as a digraph"}, "", "", "", 0, directed},
        {"networkx_digraph_undirected.graphml", "<?xml version='1.0' encoding='utf-8'?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
             "  <graph edgedefault=\"directed\">\n    <node id=\"a\" />\n    <node id=\"b\" />\n    <node id=\"c\" />\n"
             "    <edge source=\"a\" target=\"b\" />\n    <edge source=\"b\" target=\"a\" />\n"
             "    <edge source=\"b\" target=\"c\" />\n    <edge source=\"c\" target=\"a\" />\n  </graph>\n</graphml>\n",
         nullptr, with(chain_kind::undirected), {{"a", 2}, {"b", 2}, {"c", 2}},
         {"the file says the graph is directed: each arc read as an edge, as --undirected asks", "1 pairs"}},
        {"own_arcs.graphml", graphml_head + "<graph edgedefault=\"undirected\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
             "<edge source=\"a\" target=\"b\" directed=\"true\"/><edge source=\"b\" target=\"a\" directed=\"true\"/>"
             "<edge source=\"c\" target=\"a\" directed=\"true\"/></graph></graphml>\n",
         nullptr, plain, {{"a", 3}, {"b", 2}, {"c", 1}}, {"read as a digraph"}, "", "", "", 0, directed},
        {"mixed.graphml", graphml_head + "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"int\"/>"
             "<graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
             "<edge source=\"a\" target=\"b\"><data key=\"w\">1</data></edge>"
             "<edge source=\"b\" target=\"c\" directed=\"false\"><data key=\"w\">2</data></edge></graph></graphml>\n",
         nullptr, with(chain_kind::directed, header_rule::detect, "", "", 0, true), {{"a", 1}, {"b", 3}, {"c", 2}},
         {"the file has both arcs and edges: each edge read as two arcs, as --directed asks"}, "", "weight:int", "1", 0, directed},
        {"networkx_bipartite.graphml", "<?xml version='1.0' encoding='utf-8'?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
             "  <key id=\"d0\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\" />\n  <graph edgedefault=\"undirected\">\n"
             "    <node id=\"Evelyn\"><data key=\"d0\">0</data></node>\n    <node id=\"E1\"><data key=\"d0\">1</data></node>\n"
             "    <node id=\"Laura\"><data key=\"d0\">0</data></node>\n    <node id=\"E2\"><data key=\"d0\">1</data></node>\n"
             "    <node id=\"E3\"><data key=\"d0\">1</data></node>\n"
             "    <edge source=\"Evelyn\" target=\"E1\" />\n    <edge source=\"E2\" target=\"Evelyn\" />\n"
             "    <edge source=\"Laura\" target=\"E1\" />\n  </graph>\n</graphml>\n", nullptr, plain,
         {{"Evelyn", 2}, {"Laura", 1}, {"E1", 2}, {"E2", 1}, {"E3", 0}},
         {"the nodes' 'bipartite' marks two sides: read as a two-mode network, side one the nodes of 'bipartite' 0 "
          "(--undirected reads one node set)"}, "", "", "", 1, two_mode},
        {"networkx_bipartite_undirected.graphml", "<?xml version='1.0' encoding='utf-8'?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
             "  <key id=\"d0\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\" />\n  <graph edgedefault=\"undirected\">\n"
             "    <node id=\"Evelyn\"><data key=\"d0\">0</data></node>\n    <node id=\"E1\"><data key=\"d0\">1</data></node>\n"
             "    <node id=\"Laura\"><data key=\"d0\">0</data></node>\n"
             "    <edge source=\"Evelyn\" target=\"E1\" />\n    <edge source=\"Laura\" target=\"E1\" />\n  </graph>\n</graphml>\n",
         nullptr, with(chain_kind::undirected), {{"Evelyn", 1}, {"Laura", 1}, {"E1", 2}},
         {"the nodes' 'bipartite' marks two sides: read as one node set, as --undirected asks"}, "bipartite:int"},
        {"directed_sides.graphml", graphml_head + "<key id=\"s\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\"/>"
             "<graph edgedefault=\"directed\"><node id=\"a\"><data key=\"s\">0</data></node><node id=\"x\"><data key=\"s\">1</data></node>"
             "<node id=\"b\"><data key=\"s\">0</data></node><edge source=\"a\" target=\"x\"/><edge source=\"x\" target=\"a\"/>"
             "<edge source=\"x\" target=\"b\"/></graph></graphml>\n", nullptr, with(two_mode), {{"a", 1}, {"b", 1}, {"x", 2}},
         {"the file says the graph is directed: each arc read as an edge, as --bipartite asks"}, "", "", "", 0, two_mode},
        {"networkx_bipartite.gml", "graph [\n  node [\n    id 0\n    label \"Evelyn\"\n    bipartite 0\n  ]\n"
                                   "  node [\n    id 1\n    label \"E1\"\n    bipartite 1\n  ]\n"
                                   "  node [\n    id 2\n    label \"Laura\"\n    bipartite 0\n  ]\n"
                                   "  edge [\n    source 0\n    target 1\n  ]\n  edge [\n    source 1\n    target 2\n  ]\n]\n",
         nullptr, plain, {{"Evelyn", 1}, {"Laura", 1}, {"E1", 2}},
         {"read as a two-mode network", "node names from the property 'label'"}, "label:string", "", "", 0, two_mode},
        {"igraph_directed.gml", "Creator \"igraph version 0.10.4\"\nVersion 1\ngraph\n[\n  directed 1\n  node\n  [\n    id 0\n  ]\n"
                                "  node\n  [\n    id 1\n  ]\n  node\n  [\n    id 2\n  ]\n  edge\n  [\n    source 0\n    target 1\n  ]\n"
                                "  edge\n  [\n    source 1\n    target 0\n  ]\n  edge\n  [\n    source 1\n    target 2\n  ]\n]\n",
         nullptr, plain, {{"0", 2}, {"1", 3}, {"2", 1}}, {"read as a digraph"}, "", "", "", 0, directed},
        {"graph_tool.gml", "graph [\n   directed 0\n   description \"He said \\\"hi\\\" \\\\o/\"\n   node [\n      id 0\n"
                           "      label \"say \\\"hi\\\"\"\n      pos \"1, 2\"\n   ]\n   node [\n      id 1\n      label \"bob\"\n   ]\n"
                           "   node [\n      id 2\n      label \"carol\"\n   ]\n   node [\n      id 3\n      label \"dave\"\n   ]\n"
                           "   edge [\n      source 0\n      target 1\n      value 2.5\n   ]\n   edge [\n      source 1\n      target 2\n"
                           "      value 1\n   ]\n   edge [\n      source 2\n      target 0\n      value 1\n   ]\n]\n",
         nullptr, keep, {{"say \"hi\"", 2}, {"bob", 2}, {"carol", 2}, {"dave", 0}}, {"node names from the property 'label'"},
         "label:string pos:string", "value:double", "2.5", 1},
        {"networkx.gml", "graph [\n  node [\n    id 0\n    label \"A&amp;M &#233;\"\n    graphics [ x 1 y 2 ]\n  ]\n"
                         "  node [\n    id 1\n    label \"b\"\n  ]\n  node [\n    id 2\n    label \"c\"\n  ]\n"
                         "  edge [\n    source 0\n    target 1\n  ]\n  edge [\n    source 1\n    target 2\n  ]\n"
                         "  edge [\n    source 2\n    target 0\n  ]\n]\n", nullptr, plain, {{"A&M \u00e9", 2}, {"b", 2}, {"c", 2}},
         {"the node property 'graphics' (a list) is skipped"}, "label:string"},
        {"unnamed.net", "*Vertices 5\n*Edges\n1 2\n2 3\n3 1\n4 1\n", nullptr, plain, {{"1", 3}, {"2", 2}, {"3", 2}, {"4", 1}, {"5", 0}},
         {}, "", "", "", 1},
        {"named.net", "*Network friends\n*Vertices 4\n1 \"alice\" 0.1 0.2 0.5\n2 \"bob\"\n3 carol\n*Arcs\n1 2 1.5\n2 3 2\n3 1 1\n4 1 1\n",
         nullptr, keep, {{"alice", 3}, {"bob", 2}, {"carol", 2}, {"4", 1}}, {"weight kept with each edge", "read as a digraph"}, "",
         "weight:double", "1.5", 0, directed},
        {"mixed.net", "*Vertices 3\n*Arcs\n1 2\n*Edges\n2 3\n", nullptr, with(chain_kind::undirected), {{"1", 1}, {"2", 2}, {"3", 1}},
         {"the file has both arcs and edges: each arc read as an edge, as --undirected asks"}},
        {"two_mode.net", "*Vertices 5 2\n1 \"sp1\"\n2 \"sp2\"\n3 \"s1\"\n4 \"s2\"\n5 \"s3\"\n*Edges\n1 3\n1 4\n4 2\n2 5\n", nullptr,
         plain, {{"sp1", 2}, {"sp2", 2}, {"s1", 1}, {"s2", 2}, {"s3", 1}},
         {"the file says it is a two-mode network of 2 + 3 vertices (*Vertices N N1): read as one, side one its first 2 "
          "(--undirected reads one node set)"}, "", "", "", 0, two_mode},
        {"two_mode_as_one.net", "*Vertices 4 2\n*Edges\n1 3\n1 4\n2 4\n", nullptr, with(chain_kind::undirected),
         {{"1", 2}, {"2", 1}, {"3", 1}, {"4", 2}}, {"the file says it is a two-mode network of 2 + 2 vertices: read as one node "
                                                    "set, as --undirected asks"}},
        {"isolated.mtx", "%%MatrixMarket matrix coordinate integer symmetric\n5 5 3\n2 1 7\n3 2 8\n3 1 9\n", nullptr, keep,
         {{"1", 2}, {"2", 2}, {"3", 2}, {"4", 0}, {"5", 0}}, {"weight kept with each edge"}, "", "weight:long", "7", 2},
        // More values than the format names: columns without a name.
        {"more_values.mtx", "%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 1 2 3\n3 2 1\n", nullptr, keep,
         {{"1", 1}, {"2", 2}, {"3", 1}}, {"weight, column 4, column 5 kept with each edge"}, "", "weight:long #4:long #5:long", "1,2,3"},
        {"more_values.dimacs", "p sp 3 2\na 1 2 1 2 3\na 2 3 1\n", nullptr, with(chain_kind::directed, header_rule::detect, "", "", 0, true),
         {{"1", 1}, {"2", 2}, {"3", 1}}, {"weight, column 5, column 6 kept with each edge"}, "", "weight:long #5:long #6:long", "1,2,3"},
        {"igraph.dimacs", "c created by igraph\np edge 4 3\ne 1 2\ne 2 3\ne 3 1\n", nullptr, plain,
         {{"1", 2}, {"2", 2}, {"3", 2}, {"4", 0}}, {}, "", "", "", 1},
        {"road.gr", "c 9th DIMACS Implementation Challenge\np sp 3 4\na 1 2 7\na 2 1 7\na 2 3 4\na 3 1 5\n", nullptr, plain,
         {{"1", 2}, {"2", 2}, {"3", 2}}, {"the problem line \"p sp\" gives arcs: read as undirected edges, as igraph writes an "
                                          "undirected graph (--directed keeps the arcs)", "4 dropped", "1 pairs"}},
        {"suitesparse.mtx", "%%MatrixMarket matrix coordinate pattern general\n%----\n% UF Sparse Matrix Collection, Tim Davis\n"
                            "% name: SNAP/wiki-Vote\n% kind: directed graph\n%----\n3 3 4\n1 2\n2 1\n2 3\n3 1\n", nullptr, plain,
         {{"1", 3}, {"2", 3}, {"3", 2}}, {"read as a digraph"}, "", "", "", 0, directed},
        {"wide.mtx", "%%MatrixMarket matrix coordinate pattern general\n2 3 3\n1 1\n1 3\n2 2\n", nullptr, plain,
         {{"1", 3}, {"2", 2}, {"3", 1}}, {"a rectangular matrix (2 rows, 3 columns): read as a two-mode network, side one its "
                                          "rows and side two its columns"}, "", "", "", 0, two_mode},
        {"igraph.lgl", "# alice\nbob 1.5\ncarol 2\n# bob\ncarol\n", nullptr, keep, triangle_degrees, {"weight kept with each edge"},
         "", "weight:double", "1.5"},
        {"names.txt.gz", "\xef\xbb\xbf" + triangle, "gzip -c < F > F.z && head -c 512 /dev/zero >> F.z && mv F.z F", plain,
         triangle_degrees, {"a UTF-8 byte-order mark opens the file: skipped", "512 zero bytes follow the gzip data: ignored, as gzip ignores them"}},
        {"named.xz", triangle, nullptr, plain, triangle_degrees, {"the file is named .xz but holds no compressed data: read as it is"}},
        {"gzip_named.bz2", triangle, "gzip -c < F > F.z && mv F.z F", plain, triangle_degrees,
         {"the file is named .bz2 but holds gzip data: read as gzip"}},
        // xz's stream padding, a multiple of 4 bytes, after a stream and between two.
        {"padded.xz", triangle, "xz -c < F > F.z && head -c 8 /dev/zero >> F.z && xz -c < F >> F.z && head -c 4 /dev/zero >> F.z && mv F.z F",
         plain, triangle_degrees, {"4 zero bytes follow the xz data: ignored, as xz ignores them"}},
        // What the writers write, found by the fuzz target: a known pair after
        // the comment naming the columns, NetworkX's empty data quoted (a
        // value), its infinities, a graph of no node or no edge, a side of
        // no vertex.
        {"pair_after_comment.txt", "# source target\nsource target\ntarget x\n", nullptr, plain,
         {{"source", 1}, {"target", 2}, {"x", 1}}, {}},
        {"quoted_empty_data.csv", "alice,bob,\"{}\"\nbob,carol,{}\ncarol,alice,x\n", nullptr, keep, triangle_degrees, {"column 3 kept with each edge"},
         "", "#3:string", "{}"},
        {"networkx_inf.gml", "graph [\n  node [ id 0 label \"alice\" ]\n  node [ id 1 label \"bob\" ]\n  node [ id 2 label \"carol\" ]\n"
                             "  edge [ source 0 target 1 weight INF ]\n  edge [ source 1 target 2 weight -INF ]\n"
                             "  edge [ source 2 target 0 weight NAN ]\n]\n", nullptr, keep, triangle_degrees,
         {"node names from the property 'label'", "weight kept with each edge"}, "label:string", "weight:double", "INF"},
        {"no_nodes.gml", "graph [ directed 0 ]\n", nullptr, with(two_mode), {}, {}},
        {"no_edges.graphml", graphml_head + "<graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/></graph></graphml>\n",
         nullptr, plain, {{"a", 0}, {"b", 0}}, {"the file says the graph is directed: read as a digraph"}, "", "", "", 2, directed},
        {"empty_side.net", "*Vertices 2 0\n1 \"a\"\n2 \"b\"\n", nullptr, plain, {{"a", 0}, {"b", 0}},
         {"the file says it is a two-mode network of 0 + 2 vertices"}, "", "", "", 2, two_mode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp_path(c.file);
        write_file(path, c.text);
        if (c.command) {
            std::string command = c.command;
            // Each F gives way to the path, so F.z becomes the path with .z added. The search
            // starts from the beginning every time, so a file name in a row with a command must
            // hold no capital F, or the loop would find it again without end.
            for (std::size_t at; (at = command.find('F')) != std::string::npos;) command.replace(at, 1, path);
            // The steps of a command are joined by &&, so a tool that is missing or fails shows in
            // the status, and the test stops before it reads a half-made file.
            ASSERT_EQ(run_program("{ " + command + "; }").status, 0);
        }
        graph_input g;
        const std::string why = read_graph(path.c_str(), c.options, g);
        // The file goes before the checks, because a failed ASSERT leaves the function at once and
        // would leave the file on the disk.
        std::remove(path.c_str());
        ASSERT_EQ(why, "");
        // Comparing maps checks the set of labels too: a missing, extra or misspelt node fails
        // just as a wrong degree does. A pair given in both orders counts twice in a digraph and
        // once otherwise, so "a" has 3 in networkx_digraph.graphml and 2 when the same text is
        // read with --undirected.
        EXPECT_EQ(degrees_of(g), c.expected);
        EXPECT_EQ(g.isolated_nodes, c.isolated);
        // The option's kind wins over the one the row names for its file: mixed.net is asked for
        // as undirected and must come out so, although it has arcs. The names are compared, so a
        // failure prints words and not enum values.
        EXPECT_EQ(kind_name(g.kind), std::string(kind_name(c.options.kind.value_or(c.kind))));
        std::string notes;
        for (const std::string& n : g.notes) notes += n + "\n";
        // Two counts are put into words here so that a row can ask for them among its notes.
        // road.gr has the weights of four arcs dropped and, with the arcs 1 2 and 2 1, one pair in
        // both orders, hence its "4 dropped" and "1 pairs".
        notes += g.weighted_edges ? std::to_string(g.weighted_edges) + " dropped\n" : "";
        notes += g.reversed_pairs ? std::to_string(g.reversed_pairs) + " pairs\n" : "";
        for (const std::string& note : c.notes) EXPECT_THAT(notes, testing::HasSubstr(note));
        // The counts put into words above are not part of g.notes. A row can thus read a file with
        // values after the labels by plain, as excel_semicolons.csv does with its Weight column,
        // and still list no notes.
        if (c.notes.empty()) {
            EXPECT_EQ(g.notes, std::vector<std::string>{});
        }
        EXPECT_EQ(names_of(g.node_attributes), c.node_properties);
        EXPECT_EQ(names_of(g.edge_columns), c.edge_properties);
        // A column has to be as long as the table it belongs to even where values are absent:
        // graph_tool.gml gives pos to one node of its four, and the column still needs four
        // entries, or an index by node would run past its end.
        for (const text_column& a : g.node_attributes) EXPECT_EQ(a.values.size(), g.n) << a.name;
        for (const text_column& e : g.edge_columns) EXPECT_EQ(e.values.size(), g.edges.size()) << e.name;
        if (!c.first_edge_values.empty()) {
            // Joins the first edge's value in each column, 1,2,3 for more_values.mtx, so the order
            // of the columns and their values are checked at once. Taking values[0] needs a graph
            // with at least one edge in any row that fills this field.
            std::string first;
            for (const text_column& e : g.edge_columns) {
                if (!first.empty()) first += ",";
                first += e.values[0];
            }
            EXPECT_EQ(first, c.first_edge_values);
        }
    }
}

// A kept column stays with its edge slot, the values of a pair's first
// line; a node's property with its node, whatever the numbering.
TEST(ReadGraph, KeptValuesBelongToTheirEdgeAndNode) {
    const std::string path = temp_path("slots.txt");
    // The fourth line is the first line's pair in the other order, so five lines make four edges.
    // If its d were kept in the column, the last edge, 30-40, would show d and not e.
    write_file(path, "30 10 a\n10 20 b\n20 30 c\n10 30 d\n30 40 e\n");
    graph_input g;
    ASSERT_EQ(read_graph(path.c_str(), keep, g), "");
    ASSERT_EQ(g.edges.size(), 4u);
    std::string pairs;
    // Goes slot by slot, so the string fixes the order of the edges, the direction in which each
    // was first written, and the value that lies at the same index.
    for (std::size_t k = 0; k < g.edges.size(); ++k) {
        pairs += label_of(g, g.edges[k].a) + "-" + label_of(g, g.edges[k].b) + ":" + std::string(g.edge_columns[0].values[k]) + " ";
    }
    EXPECT_EQ(pairs, "30-10:a 10-20:b 20-30:c 30-40:e ");
    // GraphML nodes declared out of the order their edges name them, with
    // numeric labels numbered in increasing order.
    write_file(path, graphml_head + "<key id=\"c\" for=\"node\" attr.name=\"colour\" attr.type=\"string\"/>"
                                    "<graph edgedefault=\"undirected\"><edge source=\"30\" target=\"10\"/><edge source=\"10\" target=\"20\"/>"
                                    "<node id=\"20\"><data key=\"c\">green</data></node><node id=\"10\"/>"
                                    "<node id=\"30\"><data key=\"c\">red</data></node></graph></graphml>\n");
    // The path still ends in .txt, so it is the text that tells GraphML here. g is used a second
    // time as well: read_graph empties it first, and nothing of the edge list may be left in it.
    ASSERT_EQ(read_graph(path.c_str(), plain, g), "");
    ASSERT_EQ(g.node_attributes.size(), 1u);
    std::string colours;
    // The order of the nodes is checked along with their values: the edges name 30 first and the
    // declarations 20, yet the nodes come out as 10, 20, 30. The dash tells a node that was given
    // no colour from one whose colour is an empty text.
    for (std::uint32_t v = 0; v < g.n; ++v) colours += label_of(g, v) + ":" + (g.node_attributes[0].has(v) ? std::string(g.node_attributes[0].values[v]) : "-") + " ";
    EXPECT_EQ(colours, "10:- 20:green 30:red ");
    std::remove(path.c_str());
}

// Refusals: what the options cannot read or the file contradicts, a first
// line that may be a header or an edge (the headers users write, with
// --columns by number too), broken quoting, xz's padding of a wrong length.
TEST(ReadGraph, RefusesWhatTheOptionsCannotRead) {
    // No label of the first line comes again and no line is made of numbers, so nothing tells
    // whether it is a header. first_label_again.csv above holds the same lines without it and is
    // read.
    const std::string davis_text = "woman,event\nEvelyn,E1\nEvelyn,E2\nLaura,E1\n";
    // The message is compared whole, punctuation and quoted text included, so a change to the
    // wording in a reader has to be made here as well.
    const struct {
        const char* file;
        std::string text;
        read_options options;
        std::string err;  // after the path
    } cases[] = {
        {"no_column.csv", "source,target\na,b\n", with(std::nullopt, header_rule::detect, "from", "to"),
         ":1: no column named \"from\" in the header (its columns: source, target)"},
        {"names_without_header.txt", "a b\nb c\n", with(std::nullopt, header_rule::none, "a", "b"),
         "--columns names a header's columns: not with --no-header (give the columns' numbers)"},
        {"short_line.tsv", "1\t2\t3\n4\t5\n", with(std::nullopt, header_rule::detect, "1", "3"),
         ":2: expected node labels in columns 1 and 3, separated by a tab"},
        {"no_property.graphml", graphml_head + "<graph><node id=\"a\"/></graph></graphml>\n",
         with(std::nullopt, header_rule::detect, "", "", 0, false, "name"),
         ": --names name: no node property of that name (the nodes have none)"},
        {"twice.graphml", graphml_head + "<key id=\"k\" for=\"node\" attr.name=\"name\"/><graph><node id=\"a\"><data key=\"k\">x</data></node>"
                          "<node id=\"b\"><data key=\"k\">x</data></node></graph></graphml>\n",
         with(std::nullopt, header_rule::detect, "", "", 0, false, "name"), ": --names name: \"x\" names two nodes (a and b)"},
        {"columns.graphml", graphml_head + "<graph><node id=\"a\"/></graph></graphml>\n",
         with(std::nullopt, header_rule::detect, "1", "2"), ": --columns reads an edge list's lines: this is a GraphML file"},
        {"names.txt", "a b\nb c\n", with(std::nullopt, header_rule::detect, "", "", 0, false, "name"),
         ": --names picks a node property of a GraphML or GML file: this is an edge list"},
        {"one_mode.net", "*Vertices 3\n*Edges\n1 2\n", with(chain_kind::two_mode),
         ": the file's network is one-mode (\"*Vertices N\" without N1): not with --bipartite"},
        {"within_a_side.net", "*Vertices 4 2\n*Edges\n1 2\n", with(chain_kind::two_mode),
         ":3: an edge within one side of the two-mode network (vertices 1 to 2 are side one)"},
        {"davis.csv", davis_text, with(chain_kind::two_mode),
         ": line 1 `woman,event` may be a header or an edge: give --header or --no-header"},
        {"follow.csv", "follower,followee\nalice,bob\nbob,carol\ncarol,alice\n", plain,
         ": line 1 `follower,followee` may be a header or an edge: give --header or --no-header"},
        {"persons.csv", "Person A;Person B;Strength\nAlice;Bob;3\nBob;Carol;1\nCarol;Alice;2\n", plain,
         ": line 1 `Person A;Person B;Strength` may be a header or an edge: give --header or --no-header"},
        {"characters.csv", "id,Character 1,Character 2,Co-occurrences,Notes\n1,Ahab,Starbuck,5,x\n2,Starbuck,Stubb,3,y\n",
         with(chain_kind::undirected, header_rule::detect, "2", "3", 0, true),
         ": line 1 `id,Character 1,Character 2,Co-occurrences,Notes` may be a header or an edge: give --header or --no-header"},
        {"one_number.txt", "1 a\n2 b\n3 c\n", plain, ": line 1 `1 a` may be a header or an edge: give --header or --no-header"},
        {"one_line.txt", "alice bob\n", plain, ": line 1 `alice bob` may be a header or an edge: give --header or --no-header"},
        {"names_then_numbers.txt", "a b\n1 2\nx 3\n", plain, ": line 1 `a b` may be a header or an edge: give --header or --no-header"},
        {"after_quote.csv", "a,\"n\"1\nb,\"n\"2\nc,\"n\"3\n", plain,
         ":1: text after the closing quote of the field \"n\"1: a field is quoted whole or not at all"},
        {"open_quote.csv", "a,b\nb,\"c\nc,a\n", plain, ":2: the quote that opens the field \"c does not close on the line"},
        {"open_quote.tsv", "a\tb\n\"b\tc\n", plain, ":2: the quote that opens the field \"b\tc does not close on the line"},
        {"no_sides.graphml", graphml_head + "<graph><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph></graphml>\n",
         with(chain_kind::two_mode), ": --bipartite: no node has the property 'bipartite' (0 or 1) that tells the sides apart"},
        {"third_side.gml", "graph [ node [ id 1 bipartite 0 ] node [ id 2 bipartite 2 ] edge [ source 1 target 2 ] ]\n",
         with(chain_kind::two_mode), ": --bipartite: the node \"2\" has 'bipartite' \"2\": a side is 0 or 1"},
        {"said_undirected.mtx", "%%MatrixMarket matrix coordinate pattern general\n% kind: undirected graph\n3 3 2\n2 1\n3 1\n",
         with(chain_kind::directed), ": the file says its graph is undirected (\"kind: undirected graph\"): not with --directed"},
        {"said_undirected.gml", "graph [ directed 0 node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 ] ]\n",
         with(chain_kind::directed), ": the file says its graph is undirected: not with --directed"},
        {"wide.mtx", "%%MatrixMarket matrix coordinate pattern general\n2 3 2\n1 3\n2 1\n", with(chain_kind::undirected),
         ": a rectangular matrix (2 rows, 3 columns) is a two-mode network: not with --undirected"},
        // An option's text and a property's name in a message on one line; a
        // key's two values for one edge (found by the fuzz target).
        {"column_cr.csv", "source,target\na,b\n", with(std::nullopt, header_rule::detect, "from\rx", "to"),
         ":1: no column named \"from\\rx\" in the header (its columns: source, target)"},
        {"names_lf.graphml", graphml_head + "<key id=\"k\" for=\"node\" attr.name=\"na&#10;me\"/><graph><node id=\"a\"/></graph></graphml>\n",
         with(std::nullopt, header_rule::detect, "", "", 0, false, "a\nb"), ": --names a\\nb: no node property of that name (the nodes have 'na\\nme')"},
        {"two_values.graphml", graphml_head + "<key id=\"w\" for=\"edge\" attr.name=\"weight\"/><graph><node id=\"a\"/><node id=\"b\"/>\n"
                               "<edge source=\"a\" target=\"b\"><data key=\"w\">3</data><data key=\"w\">4</data></edge></graph></graphml>\n",
         keep, ":4: two values of the key \"weight\" in one <edge>: \"3\" and \"4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp_path(c.file);
        write_file(path, c.text);
        graph_input g;
        const std::string why = read_graph(path.c_str(), c.options, g);
        std::remove(path.c_str());
        // An expected message that begins with a dash concerns the options alone and names no
        // file, as in names_without_header.txt; the others get the path put in front. A file that
        // is read after all gives an empty string, which matches neither form, so each row does
        // demand a refusal.
        EXPECT_EQ(why, c.err[0] == '-' ? c.err : path + c.err);
    }
}

// The labels, the pairs and the edges are held to the limit as they grow,
// at the line the read reached; a file of one pair again and again takes the
// memory of one pair, at any length.
TEST(ReadGraph, HoldsTheReadToTheMemoryLimit) {
    const std::string path = temp_path("limit.txt");
    std::string distinct, repeated;
    // No two of these 20000 lines share a label. The text of the labels alone is 217780 bytes,
    // 88890 digits and 20000 letters twice over, so it passes the limit of 100000 whatever else
    // the reader has to keep for the pairs and edges.
    for (int k = 0; k < 20000; ++k) distinct += "u" + std::to_string(k) + " v" + std::to_string(k) + "\n";
    // 1200000 bytes of text, twelve times the limit, for a single edge: the read can succeed only
    // if repeats are dropped as they come and not gathered first.
    for (int k = 0; k < 200000; ++k) repeated += "12 34\n";
    read_options small = plain;
    small.memory_limit = 100000;
    graph_input g;
    write_file(path, distinct);
    const std::string why = read_graph(path.c_str(), small, g);
    // MatchesRegex has to match the whole message. The line number is left open, since it depends
    // on what the reader charges for a label or a pair, but a number must be there to show how far
    // the read got.
    EXPECT_THAT(why, testing::MatchesRegex("cannot read " + path + ": at line [0-9]+, the labels, pairs and edges read take more "
                                           "than the 100000 bytes allowed \\(the limit given\\)"));
    write_file(path, repeated);
    ASSERT_EQ(read_graph(path.c_str(), small, g), "");
    EXPECT_EQ(g.edges.size(), 1u);
    // One line of the 200000 makes the edge and the other 199999 repeat it.
    EXPECT_EQ(g.duplicates_dropped, 199999u);
    // A size line's claim is checked against the limit before anything is
    // made, and a count it claims is only a count.
    write_file(path, "%%MatrixMarket matrix coordinate pattern general\n100000 100000 4294967295\n2 1\n3 1\n1 2\n");
    // The numbers 1 to 100000 have 9 + 180 + 2700 + 36000 + 450000 + 6 = 488895 digits, and 8
    // bytes more for each label make 1288895. The message gives no line, because it rests on the
    // size line's claim and not on entries read.
    EXPECT_EQ(read_graph(path.c_str(), small, g), path + ": 100000 nodes' labels need 1288895 bytes, more than the 100000 bytes "
                                                         "allowed (the limit given)");
    // Without the small limit the 100000 nodes are accepted, and the refusal comes from the count
    // instead: 4294967295 entries claimed against three found. Room made in advance for that claim
    // would take gigabytes for a file of three entries.
    EXPECT_EQ(read_graph(path.c_str(), plain, g), path + ": the size line says 4294967295 entries, the file has 3");
    std::remove(path.c_str());
}

// --- read on every core, and a line at a time ---

// The lines of a large file of integer labels as the tools and the hands
// write them: each pair on a line of its own ending, comments, blank and
// padded lines, data after the labels (a weight, NetworkX's {} and its
// dictionaries, a # comment), and the pairs a reader drops (loops, repeats,
// a pair in both orders).  Some 18 MB: more than one block of the reader
// on every core, and a chunk for each of many cores.
std::string crowded_edge_list(std::mt19937_64& rng, std::uint32_t nodes, std::uint64_t scale) {
    // An entry is picked from these tables by a random index, so repeating one gives it more
    // weight: three line ends in five are \n, one is \r\n and one a carriage return alone, and
    // three tails in ten are empty.
    static const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\r"};
    static const char* const tails[] = {"", "", "", " ", "\t", " 2.5", " {}", " {'weight': 3}", " # seen twice", " 7 # 8"};
    static const char* const others[] = {"# a comment\n", "% another\n", "\n", "   \t\n"};
    std::string text;
    // Holds the first 1000 pairs and then stops growing. A repeat late in the text thus refers to
    // a pair near its start, so that the two can lie in different chunks of the file and the
    // reader has to find the duplicate across them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (int k = 0; k < 1300000; ++k) {
        // nodes bounds how many labels there can be, and scale how far apart they lie: with 1 they
        // are the integers below nodes, with 28657 the multiples 0, 28657, 57314 and so on, with
        // wide gaps between them.
        std::uint64_t a = rng() % nodes * scale, b = rng() % nodes * scale;
        if (!seen.empty() && rng() % 50 == 0) std::tie(a, b) = seen[rng() % seen.size()];
        // The tie names b first, so the earlier pair comes back in the other order. One line can
        // pass through both this and the step before it; the pair drawn last is then the one
        // written.
        if (!seen.empty() && rng() % 50 == 0) std::tie(b, a) = seen[rng() % seen.size()];
        // Comes after the repeats so that it overrides them, one line in 200. A loop made among
        // the first pairs is entered in seen like any other and can be repeated later.
        if (rng() % 200 == 0) b = a;
        if (seen.size() < 1000) seen.push_back({a, b});
        // The extra line goes in front of the pair's own line and the padding at the start of it,
        // so the pair itself stays whole. Extra lines also shift the line numbers, on which both
        // ways of reading have to agree.
        if (rng() % 100 == 0) text += others[rng() % 4];
        if (rng() % 100 == 0) text += "  ";
        text += std::to_string(a);
        text += rng() % 10 == 0 ? '\t' : ' ';
        text += std::to_string(b);
        // The tail stands between the second label and the line's end, so a comment, a dictionary
        // or a trailing blank can meet each of the line ends, the carriage return alone included.
        text += tails[rng() % 10];
        text += ends[rng() % 5];
    }
    return text;
}

// What two reads must agree on: the graph, its labels, what was dropped,
// and every note.
void expect_same_graph(const graph_input& a, const graph_input& b) {
    EXPECT_EQ(a.n, b.n);
    EXPECT_EQ(a.n1, b.n1);
    EXPECT_EQ(a.kind, b.kind);
    // ASSERT and not EXPECT for the edges: the loop below indexes both vectors by one size, and a
    // single differing edge says enough where a million more could follow. They are compared in
    // order and by node number, so two graphs that differ only in their numbering do not pass.
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (std::size_t k = 0; k < a.edges.size(); ++k) {
        ASSERT_TRUE(a.edges[k].a == b.edges[k].a && a.edges[k].b == b.edges[k].b) << "edge " << k;
    }
    EXPECT_EQ(a.labels.text, b.labels.text);
    EXPECT_EQ(a.labels.ends, b.labels.ends);
    EXPECT_EQ(a.numeric_labels, b.numeric_labels);
    // Six counts in one comparison. A counter added to graph_input that both ways of reading must
    // agree on has to be put into both ties, at the same place.
    EXPECT_EQ(std::tie(a.loops_dropped, a.duplicates_dropped, a.reversed_pairs, a.weighted_edges, a.header_line, a.isolated_nodes),
              std::tie(b.loops_dropped, b.duplicates_dropped, b.reversed_pairs, b.weighted_edges, b.header_line, b.isolated_nodes));
    EXPECT_EQ(a.dropped_data, b.dropped_data);
    EXPECT_EQ(a.notes, b.notes);
}

// A file through a FIFO of that name, written by a thread of its own: a
// file that cannot be read again, so read a line at a time.
std::string read_through_fifo(const std::string& path, const std::string& bytes, const read_options& o, graph_input& g) {
    // This text comes back in place of a read's result, so the comparison with the read from the
    // disk fails if the FIFO cannot be made.
    if (mkfifo(path.c_str(), 0600) != 0) return "no FIFO";
    // Opening a FIFO for writing waits for a reader, and a write waits while the pipe is full, so
    // the writing and read_graph have to go on at the same time. In one thread the open would not
    // return.
    std::thread writer([&] {
        // A reader that stops early leaves the writer a write error, not a signal.
        sigset_t pipe;
        // The signal is blocked for this thread alone, and the rest of the program keeps its own
        // handling. write then returns -1 where the signal could have ended the whole test
        // program.
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        // write may take only a part of what it is given, so the loop goes on from the count it
        // returned. A failed open skips the loop, and a result of 0 or less ends it.
        for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
            if (put <= 0) break;
            at += std::size_t(put);
        }
        // Closing is what tells the reader that the file is over: a FIFO gives no end of file
        // while a descriptor is still open for writing.
        if (fd >= 0) close(fd);
    });
    std::string why = read_graph(path.c_str(), o, g);
    // The thread uses path and bytes by reference, so it has to end before this function returns.
    // read_graph has closed its end by now, so a writer with bytes left gets its write error and
    // finishes.
    writer.join();
    std::remove(path.c_str());
    return why;
}

// A file of integer pairs read from the disk (on every core) gives what it
// gives through a pipe (a line at a time, as every read did before): the
// same nodes, labels, edges in the same order, counts and notes, or the
// same refusal; a line of another kind late in the file (a text label, a
// fault) hands the whole file to the reader of a line at a time.
TEST(ReadGraph, ReadsOnEveryCoreAsALineAtATime) {
    // A fixed seed, so a failure comes back on the next run. The texts below draw from this one
    // generator in turn: a draw added to an early one changes all that follow.
    std::mt19937_64 rng(37);
    const std::string crowded = crowded_edge_list(rng, 200000, 1), sparse = crowded_edge_list(rng, 150000, 28657);
    // 3000 rows and 2500 columns make the matrix rectangular, which suits the two-mode read of
    // numbered.mtx. Indices count from 1, hence the 1 + in the draws below, and one entry in three
    // goes without a value.
    std::string entries = "%%MatrixMarket matrix coordinate real general\n% kind: directed graph\n%\n3000 2500 600000\n";
    for (int k = 0; k < 600000; ++k) {
        entries += std::to_string(1 + rng() % 3000) + " " + std::to_string(1 + rng() % 2500) + (k % 3 ? " 1.5\n" : "\n");
    }
    std::string symmetric = "%%MatrixMarket matrix coordinate pattern symmetric\n4000 4000 500000\n";
    for (int k = 0; k < 500000; ++k) {
        // j is drawn from 1 to i, so the entries stay on or below the diagonal, the half that a
        // symmetric matrix file stores. Where the two are equal, the entry is a loop.
        const std::uint64_t i = 1 + rng() % 4000, j = 1 + rng() % i;
        if (k % 7 == 0) symmetric += "  ";
        symmetric += std::to_string(i);
        symmetric += '\t';
        symmetric += std::to_string(j);
        symmetric += "\r\n";
    }
    // Two neighbouring labels, 2^32 - 2 and 2^32 - 1: the first ends sparse.txt, and the second
    // puts beyond_late.txt among the files that are handed to the reader of a line at a time.
    const std::string last_label = std::to_string(4294967294u), past_last = std::to_string(4294967295u);
    // arcs.mtx holds the same entries under a size line changed from 3000 2500 to 3000 3000: it is
    // square, so no longer two-mode by its shape, and the column indices still fit. The late cases
    // put one odd line after more than a million ordinary ones or, in row_late.mtx, after half a
    // million, with a row 4001 where the size line allows 4000.
    const struct {
        const char* file;
        std::string text;
        read_options options;
    } cases[] = {
        {"crowded.txt", crowded, plain},
        {"header.txt", "source target\n" + crowded, plain},
        {"sparse.txt", sparse + last_label + " 0\n", plain},
        {"bipartite.txt", crowded, with(chain_kind::two_mode)},
        {"directed.txt", sparse, with(chain_kind::directed)},
        {"numbered.mtx", entries, with(chain_kind::two_mode)},
        {"arcs.mtx", entries.substr(0, entries.find("\n3000 2500")) + "\n3000 3000 600000" +
                         entries.substr(entries.find('\n', entries.find("\n3000 2500") + 1)), plain},
        {"symmetric.mtx", symmetric, plain},
        // Read a line at a time after all, by what a late line holds.
        {"text_late.txt", crowded + "alice 7\n", plain},
        {"sign_late.txt", crowded + "-7 7\n", plain},
        {"beyond_late.txt", crowded + past_last + " 7\n", plain},
        {"fault_late.txt", crowded + "7\n", plain},
        {"row_late.mtx", symmetric.substr(0, symmetric.size() - 10) + "\n4001 1\n", plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The two names differ by a prefix and not by their ending, so both reads are given the
        // same hint of the format.
        const std::string path = temp_path(c.file), piped = temp_path(std::string("piped_") + c.file);
        write_file(path, c.text);
        graph_input disk, pipe;
        const std::string why = read_graph(path.c_str(), c.options, disk);
        const std::string why_piped = read_through_fifo(piped, c.text, c.options, pipe);
        std::remove(path.c_str());
        // Messages carry the path, so the prefix is taken out before the two are compared. A
        // refusal has to agree in its line number as well, which for fault_late.txt means that
        // both ways count the same lines over the whole file.
        EXPECT_EQ(why, std::regex_replace(why_piped, std::regex("piped_"), ""));
        // After a refusal each graph holds whatever its read had reached, so there is nothing to
        // compare but the messages.
        if (why.empty()) expect_same_graph(disk, pipe);
    }
}

// --- every output read back ---

// Bits of the output formats, for what each cannot hold.
constexpr std::uint8_t bit(output_format f) { return std::uint8_t(1u << int(f)); }
// These three hold an edge's labels as the fields of a text line, and so share some limits: none
// of them can hold a line break or an empty text as a label.
constexpr std::uint8_t edge_lists = bit(output_format::edge_list) | bit(output_format::csv) | bit(output_format::tsv);

// The texts that trouble readers: separators, quotes, comment marks, other
// formats' first words, markup and references, NetworkX's empty data, a
// real's word, a magic number and a byte-order mark, then those some formats
// cannot hold as a node label (the bits): tabs, line breaks, a NUL byte,
// control characters, bytes that are not UTF-8, XML's noncharacter U+FFFE,
// Pajek's quote and backslash.
struct piece {
    std::string text;
    // 0 says that each format has to take the text as a label, and a set bit that its format has
    // to refuse any label holding it.
    std::uint8_t refused_by = 0;
};

// The formats take all of these as labels, but for the doubled quote, which Pajek refuses. Joined
// at random they can put a word such as "graph [" or "Creator" at the start of a file, where it
// must not be mistaken for the opening of another format.
const std::vector<piece> common_pieces = {
    {"a"}, {"b"}, {"7"}, {"-3"}, {"1e5"}, {"nan"}, {" "}, {","}, {";"}, {"#"}, {"%"}, {"{"}, {"}"}, {"*Vertices"},
    {"*Arcs"}, {"graph"}, {"graph ["}, {"Creator"}, {"Version"}, {"p"}, {"p edge 3 4"}, {"c"}, {"%%MatrixMarket"},
    {"<?xml"}, {"<graphml"}, {"<!--"}, {"LEDA.GRAPH"}, {"digraph {"}, {"source"}, {"target"}, {"from"}, {"to"},
    {"&"}, {"&amp;"}, {"&#38;"}, {"<"}, {">"}, {"'"}, {"\xc3\xa9"}, {"n0"}, {"\xc2\x85"}, {"\x7f"}, {"\"\"", bit(output_format::pajek)},
    {"{}"}, {"INF"}, {"BZh"}, {"\xef\xbb\xbf"},
};
// The bits are the test's own statement of what a format cannot hold, and are compared later with
// what the writers do. CSV can hold a tab where the other two edge lists cannot. The NUL is made
// by count, since a string built from the literal alone would be empty.
const std::vector<piece> rare_pieces = {
    {"\"", bit(output_format::pajek)},
    {"\\", bit(output_format::pajek)},
    {"\t", bit(output_format::edge_list) | bit(output_format::tsv)},
    {"\r", edge_lists | bit(output_format::pajek)},
    {"\n", edge_lists | bit(output_format::pajek)},
    {std::string(1, '\0'), edge_lists | bit(output_format::graphml) | bit(output_format::gml) | bit(output_format::pajek)},
    {"\x01", bit(output_format::graphml)},
    {"\xe9", bit(output_format::graphml) | bit(output_format::gml)},
    {"\xef\xbf\xbe", bit(output_format::graphml)},
};

// A random text and the formats that cannot hold it: mostly one to three
// pieces, one time in ten a rare one; sometimes an integer, rarely empty
// (which no edge list holds as a label).
piece random_text(std::mt19937_64& rng) {
    auto below = [&](std::uint64_t n) { return std::uint64_t(rng() % n); };
    // Integers below 20 are a small pool, so the same number often turns up as a label, a column's
    // name and a value in one graph. The empty text is tried for only after this, so it takes one
    // in fifty of the remaining draws.
    if (below(7) == 0) return {std::to_string(below(20))};
    if (below(50) == 0) return {"", edge_lists};
    piece t;
    // count is drawn once, in the loop's first clause. The choice of a rare piece is made anew for
    // each piece, so a text of three pieces has three chances to hold one.
    for (std::uint64_t k = 0, count = 1 + below(3); k < count; ++k) {
        const piece& p = below(10) == 0 ? rare_pieces[below(rare_pieces.size())] : common_pieces[below(common_pieces.size())];
        t.text += p.text;
        // Joining the bits takes it that one such piece is enough for a format to refuse the text,
        // and that pieces harmless alone stay harmless together. A piece added to the lists has to
        // keep to that, or the test would expect the wrong answer.
        t.refused_by |= p.refused_by;
    }
    return t;
}

// A random graph of the kind, with texts of their own on each side, and
// zero to two kept columns of random names and values; *refused_by the
// formats that cannot hold a label, a written column's value or name.
graph_input random_graph(std::mt19937_64& rng, chain_kind kind, std::uint8_t* refused_by) {
    auto below = [&](std::uint64_t n) { return std::uint32_t(rng() % n); };
    graph_input g;
    g.kind = kind;
    const bool two_mode = kind == chain_kind::two_mode;
    // Two to five nodes on each side, or three to nine in a single set with n1 left at 0. Side one
    // takes the numbers below n1 and side two the rest, which the draws of the edges below rely
    // on.
    g.n1 = two_mode ? 2 + below(4) : 0;
    g.n = two_mode ? g.n1 + 2 + below(4) : 3 + below(7);
    g.numeric_labels = false;
    std::uint8_t refused = 0;
    // One set of names for each side: a label is unique within its side, while the same label may
    // stand on both sides and mean two nodes. A graph without sides uses the first set alone.
    std::set<std::string> used[2];
    for (std::uint32_t v = 0; v < g.n; ++v) {
        const int side = two_mode && v >= g.n1;
        piece t;
        // Drawn again until the label is new on its side. The bits are added only after this loop,
        // because those of a rejected draw belong to no label of the graph.
        do t = random_text(rng);
        while (!used[side].insert(t.text).second);  // NOLINT
        g.labels.push_back(t.text);
        // Matrix Market's bit is masked out: no label is expected to make it refuse, and the
        // counts that end the last test exempt it in the same way.
        refused |= t.refused_by & ~bit(output_format::matrix_market);
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    // A small graph can run out of pairs: three nodes have only three undirected ones, while want
    // goes up to 12. The bound of 40 draws ends the loop then, and the graph has fewer edges than
    // wanted.
    for (std::uint32_t k = 0, want = 1 + below(12); k < 40 && pairs.size() < want; ++k) {
        std::uint32_t a = below(two_mode ? g.n1 : g.n), b = two_mode ? g.n1 + below(g.n - g.n1) : below(g.n);
        if (a == b) continue;
        // Undirected pairs are stored with the smaller number first, so that 2-1 after 1-2 is
        // found in the set and dropped. Directed pairs stay as drawn, and both orders may be
        // edges.
        if (kind == chain_kind::undirected && a > b) std::swap(a, b);
        if (pairs.insert({a, b}).second) g.edges.push_back({a, b});
    }
    // A GML key names a written column: a letter, then letters, digits or _.
    static const std::regex gml_key("[A-Za-z][A-Za-z0-9_]*");
    // Says in which formats a kept column's texts can cause a refusal: its values in the edge
    // lists and GraphML, its name in CSV and GraphML, with GML decided for each column below. The
    // masks drop the bits of the other formats, such as Pajek's for a value with a quote in it.
    const std::uint8_t values_in = edge_lists | bit(output_format::graphml), names_in = bit(output_format::csv) | bit(output_format::graphml);
    std::set<std::string> names;
    for (std::uint32_t c = 0, columns = below(3); c < columns; ++c) {
        text_column column;
        piece name;
        // An empty name would mean a column without a header, and two equal names could not be
        // told apart in the file read back, so both are drawn again.
        do name = random_text(rng);
        while (name.text.empty() || !names.insert(name.text).second);
        column.name = name.text;
        column.type = "string";
        // The two labels take columns 1 and 2 of an edge list, so kept columns count from 3.
        column.column = 3 + c;
        // By this reckoning GML holds the column only if its name can be a key and is none of
        // these words, so otherwise its values cannot cause a refusal there. A column "from"
        // counts, while "#" and "source" do not.
        const bool in_gml = std::regex_match(name.text, gml_key) && name.text != "source" && name.text != "target" && name.text != "id" &&
                            name.text != "INF" && name.text != "NAN";
        refused |= name.refused_by & names_in;
        for (std::size_t k = 0; k < g.edges.size(); ++k) {
            const piece value = random_text(rng);
            column.values.push_back(value.text);
            // A value's bits are dealt with in two steps, the first for GraphML and GML. The byte
            // \x01 sets GraphML's bit, and \xe9 sets GML's as well, provided that the column is
            // one GML holds.
            refused |= value.refused_by & ~edge_lists & (values_in | (in_gml ? bit(output_format::gml) : 0));
            // An edge list cannot hold an empty label but can hold an empty value, so the bits
            // that random_text gives the empty text are taken away again. A value with a tab keeps
            // its bits for the edge list and TSV.
            refused |= value.refused_by & edge_lists & ~(value.text.empty() ? edge_lists : 0);
        }
        g.edge_columns.push_back(std::move(column));
    }
    *refused_by = refused;
    return g;
}

// The property: random graphs (seeded, 150 of each kind, up to 9 nodes and
// 12 edges) of hostile labels and kept columns through every output format,
// each written one time in four plain and once each gzip, bzip2 and xz; a
// format either refuses a text it cannot hold before writing (and only such
// a text) or reads back as the same graph under the same names, of the same
// kind (two-mode GraphML and GML by their 'bipartite' marks), with the same
// kept columns' names (where the format writes them) and values on each
// edge, as the readers' judge compares them (read_check.hpp).
TEST(ReadGraph, EveryOutputReadsBackAsTheGraphWritten) {
    // A path's extension picks the format, so the two fields of a row have to agree; the loop
    // asserts it for each path it makes. The counts of written and refused graphs are kept by
    // extension too.
    const struct {
        output_format format;
        const char* extension;
    } formats[] = {{output_format::edge_list, ".txt"}, {output_format::csv, ".csv"}, {output_format::tsv, ".tsv"},
                   {output_format::graphml, ".graphml"}, {output_format::gml, ".gml"}, {output_format::pajek, ".net"},
                   {output_format::matrix_market, ".mtx"}};
    const char* const codecs[] = {"", ".gz", ".bz2", ".xz"};
    // A fixed seed, so that a failing trial, which the trace names, comes back on the next run.
    // All graphs are drawn in one sequence, so leaving out a kind or a trial changes the ones
    // after it.
    std::mt19937_64 rng(20240601);
    std::map<std::string, int> written, refused;
    for (const chain_kind kind : {chain_kind::undirected, chain_kind::directed, chain_kind::two_mode}) {
        for (int trial = 0; trial < 150; ++trial) {
            std::uint8_t refused_by;
            const graph_input g = random_graph(rng, kind, &refused_by);
            for (const auto& f : formats) {
                // The codec moves on by one with each trial and is shifted by the format's number,
                // so four trials in a row give each format all four, and the formats of one trial
                // do not all share the same one.
                const std::string path = temp_path(std::string("hostile") + f.extension + codecs[(trial + int(f.format)) % 4]);
                SCOPED_TRACE(std::string(kind_name(kind)) + " " + std::to_string(trial) + " " + path);
                // Guards what follows: if a double ending such as .csv.gz were taken for another
                // format, the refusals expected below would be those of the wrong one.
                ASSERT_EQ(output_format_of_name(path), f.format);
                std::string why;
                // Two answers come back. The text returned has to be empty in any case, while why
                // tells of a writer's refusal, which is no failure by itself and is judged against
                // the bits below.
                EXPECT_EQ(round_trip(g, path, &why), "");
                const bool holds = !(refused_by & bit(f.format));
                // Both directions are checked: a refusal needs a reason among the bits, and a
                // written file must have none. A writer grown too strict fails the first check,
                // one that lets an unfit text through fails the second.
                if (!why.empty()) {
                    EXPECT_FALSE(holds) << why;
                    ++refused[f.extension];
                    continue;
                }
                EXPECT_TRUE(holds) << "written, though it cannot hold a text";
                ++written[f.extension];
            }
        }
    }
    // Every format wrote a third of the graphs or more, and refused some.
    for (const auto& f : formats) {
        // Keeps the test from passing because almost nothing was written. Each extension is tried
        // 3 * 150 = 450 times, so at least 151 graphs have to be written: with 150, 3 * 150 would
        // not be greater than 450.
        EXPECT_GT(3 * written[f.extension], written[f.extension] + refused[f.extension]) << f.extension;
        if (f.format != output_format::matrix_market) {
            // More than five refusals in the 450 tries show that the rare pieces still reach this
            // format's writer; if they did not, the half of the property about refusals would hold
            // for want of cases.
            EXPECT_GT(refused[f.extension], 5) << f.extension;
        }
    }
}

}  // namespace
