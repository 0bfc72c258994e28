// GraphML: every node by its label as the id (n0.. where a label names a
// node on each side of a two-mode graph), the nodes' properties and the
// kept columns as attributes of their types.
#include "output_formats.hpp"
#include "writing.hpp"

#include "process.hpp"

namespace edge_swaps {

namespace {

using common::format;

// XML's escapes: in an attribute's value also the quote, and the blanks
// that a parser would otherwise turn into spaces.
void put_xml(text_out& out, std::string_view s, bool attribute) {
    for (const char c : s) {
        switch (c) {
        case '&': out.text.append("&amp;"); break;
        case '<': out.text.append("&lt;"); break;
        case '>': out.text.append("&gt;"); break;
        case '"': attribute ? out.text.append("&quot;") : out.text.append(1, c); break;
        case '\t': attribute ? out.text.append("&#9;") : out.text.append(1, c); break;
        case '\n': attribute ? out.text.append("&#10;") : out.text.append(1, c); break;
        case '\r': out.text.append("&#13;"); break;
        default: out.text.append(1, c);
        }
    }
}

// A GraphML node's id: its label, or n<v> (graph-tool's and igraph's form)
// when labels name a node on each side of a two-mode graph.
void put_graphml_id(text_out& out, const output_layout& l, const graph_input& g, std::uint32_t v) {
    if (l.positional_ids) out.put('n');
    if (l.positional_ids || g.labels.empty()) return out.number(v);
    put_xml(out, g.labels[v], true);
}

void put_graphml_keys(text_out& out, const std::vector<output_column>& columns, const std::vector<text_column>& from,
                      const char* what) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string& type = from[columns[k].index].type;
        out.put(format("  <key id=\"%c%zu\" for=\"%s\" attr.name=\"", what[0], k, what));
        put_xml(out, columns[k].name, true);
        out.put("\" attr.type=\"");
        out.put(type.empty() ? "string" : type);
        out.put("\"/>\n");
    }
}

// The <data> elements of item k (a node, an edge slot) that has values.
void put_graphml_data(text_out& out, const std::vector<output_column>& columns, const std::vector<text_column>& from,
                      char what, std::size_t k) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const text_column& values = from[columns[c].index];
        if (!values.has(k)) continue;
        out.put("<data key=\"");
        out.put(what);
        out.number(c);
        out.put("\">");
        put_xml(out, values.values[k], false);
        out.put("</data>");
    }
}

// Closes an element opened at `mark` with "/>" when nothing followed its
// attributes' closing quote and ">", else with its end tag.
void close_element(text_out& out, std::size_t mark, const char* end_tag) {
    if (out.text.size() == mark + 2) {
        out.text.resize(mark);
        out.put("\"/>\n");
    } else {
        out.put(end_tag);
    }
    out.line_done();
}

void write_graphml(const output_format_row&, text_out& out, const output_layout& l, const graph_input& g,
                   const std::vector<edge>& edges) {
    const bool two_mode = l.kind == chain_kind::two_mode;
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
            "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n");
    if (l.positional_ids) out.put("  <key id=\"name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n");
    if (two_mode) out.put("  <key id=\"bipartite\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\"/>\n");
    put_graphml_keys(out, l.node_columns, g.node_attributes, "node");
    put_graphml_keys(out, l.edge_columns, g.edge_columns, "edge");
    out.put(l.kind == chain_kind::directed ? "  <graph id=\"G\" edgedefault=\"directed\">\n"
                                           : "  <graph id=\"G\" edgedefault=\"undirected\">\n");
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.put("    <node id=\"");
        put_graphml_id(out, l, g, v);
        const std::size_t mark = out.text.size();
        out.put("\">");
        if (l.positional_ids) {
            out.put("<data key=\"name\">");
            put_xml(out, g.labels[v], false);
            out.put("</data>");
        }
        if (two_mode) out.put(v < g.n1 ? "<data key=\"bipartite\">0</data>" : "<data key=\"bipartite\">1</data>");
        put_graphml_data(out, l.node_columns, g.node_attributes, 'n', v);
        close_element(out, mark, "</node>\n");
    }
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const edge e = graph_edge(l, g, edges[k]);
        out.put("    <edge source=\"");
        put_graphml_id(out, l, g, e.a);
        out.put("\" target=\"");
        put_graphml_id(out, l, g, e.b);
        const std::size_t mark = out.text.size();
        out.put("\">");
        put_graphml_data(out, l.edge_columns, g.edge_columns, 'e', k);
        close_element(out, mark, "</edge>\n");
    }
    out.put("  </graph>\n</graphml>\n");
}

std::string graphml_refusal(const output_format_row&, std::string_view text, const std::string& what, bool) {
    if (!xml_text(text)) return what + " is not UTF-8 text that XML can carry: it cannot be written in GraphML";
    return "";
}

// The sides' and the labels' keys of its own.
bool graphml_own_key(const output_layout& l, std::string_view name) {
    return (name == "bipartite" && l.kind == chain_kind::two_mode) || (name == "name" && l.positional_ids);
}

const char* graphml_no_key(const output_layout&, std::string_view name, bool edge) {
    return !edge && !xml_text(name) ? "has a name GraphML cannot carry" : nullptr;
}

// A GraphML id names one node: the ids are then the nodes' numbers.
void graphml_shared_labels(const graph_input& g, output_layout& l, std::vector<std::string>* notes) {
    l.positional_ids = true;
    notes->push_back("a label names a node on each side: the GraphML ids are n0 to n" + std::to_string(g.n - 1) +
                     " and the labels their nodes' \"name\"");
}

}  // namespace

extern const output_format_row graphml_format = {
    .format = output_format::graphml, .ending = ".graphml", .name = "GraphML", .hint = ".graphml", .separator = 0,
    .column_header = false, .labels = true, .every_node = true, .node_properties = true, .columns = kept_columns::every,
    .column_names = true, .any_text = true, .typed_values = false, .says_kind = true, .elsewhere = "", .numbering = {},
    .refusal = graphml_refusal, .own_key = graphml_own_key, .no_key = graphml_no_key,
    .shared_labels = graphml_shared_labels, .write = write_graphml,
    .doc_format = "GraphML, a node's id its label", .doc_nodes = "every node, isolated ones too, with the input's node properties",
    .doc_columns = "edge attributes of their types"};

}  // namespace edge_swaps
