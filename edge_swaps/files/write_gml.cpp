// GML: every node with its id and its label, the nodes' properties and the
// kept columns as keys of their types, in ASCII.
#include "output_formats.hpp"
#include "writing.hpp"

#include <algorithm>
#include <cctype>

namespace edge_swaps {

namespace {

// GML's keys: a letter, then letters, digits or "_" (as NetworkX reads
// them), but for INF and NAN, which are reals.
bool gml_key(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || name == "INF" || name == "NAN") return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A GML string's characters: printable ASCII as it is, but for the quote,
// the backslash (an escape to graph-tool's reader, and to this program's),
// an ampersand that would read as a character reference, and every other
// character as "&#N;" (GML files are ASCII; NetworkX refuses any other byte).
void put_gml_string(text_out& out, std::string_view s) {
    out.put('"');
    for (std::size_t at = 0; at < s.size();) {
        std::uint32_t c = 0;
        next_code_point(s, &at, &c);  // the text was checked
        const bool reference_like = c == '&' && [&] {
            std::size_t k = at + (at < s.size() && s[at] == '#');
            const std::size_t from = k;
            while (k < s.size() && std::isalnum(static_cast<unsigned char>(s[k]))) ++k;
            return k > from && k < s.size() && s[k] == ';';
        }();
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && !reference_like) out.text += char(c);
        else out.text.append("&#"), out.number(c), out.put(';');
    }
    out.put('"');
}

// A value as GML writes its type: integers as they are, numbers of a real
// type with the point GML's reals need (3 as 3.0, 1e5 as 1.0e5; infinities
// as INF), a boolean (true, false, 1, 0, as GraphML's readers take them) as
// 1 or 0, anything else as a string.
void put_gml_value(text_out& out, std::string_view v, const std::string& type) {
    const bool sign = !v.empty() && (v[0] == '-' || v[0] == '+');
    const std::string_view digits = v.substr(sign);
    const std::size_t end = digits.find_first_not_of("0123456789");
    const bool integer = !digits.empty() && end == std::string_view::npos;
    if (type == "boolean" && (v == "true" || v == "True" || v == "1")) return out.put('1');
    if (type == "boolean" && (v == "false" || v == "False" || v == "0")) return out.put('0');
    if (integer_type(type) && integer) return out.put(v);
    if (numeric_type(type) && !integer_type(type) && is_number(v)) {
        if (digits == "inf" || digits == "infinity" || digits == "INF") return out.put(v.substr(0, sign)), out.put("INF");
        const bool exponent = end != std::string_view::npos && (digits[end] == 'e' || digits[end] == 'E');
        if (integer || (exponent && end > 0)) {
            out.put(v.substr(0, sign + (integer ? digits.size() : end)));
            out.put(".0");
            return out.put(integer ? std::string_view() : digits.substr(end));
        }
        if (end != std::string_view::npos && digits[end] == '.') return out.put(v);
    }
    put_gml_string(out, v);
}

void put_gml_values(text_out& out, const std::vector<output_column>& columns, const std::vector<text_column>& from,
                    std::size_t k) {
    for (const output_column& c : columns) {
        const text_column& values = from[c.index];
        if (!values.has(k)) continue;
        out.put(' ');
        out.put(c.name);
        out.put(' ');
        put_gml_value(out, values.values[k], values.type);
    }
}

void write_gml(const output_format_row&, text_out& out, const output_layout& l, const graph_input& g,
               const std::vector<edge>& edges) {
    out.put(l.kind == chain_kind::directed ? "graph [\n  directed 1\n" : "graph [\n  directed 0\n");
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.put("  node [ id ");
        out.number(v);
        out.put(" label ");
        if (g.labels.empty()) out.put('"'), out.number(v), out.put('"');
        else put_gml_string(out, g.labels[v]);
        if (l.kind == chain_kind::two_mode) out.put(v < g.n1 ? " bipartite 0" : " bipartite 1");
        put_gml_values(out, l.node_columns, g.node_attributes, v);
        out.put(" ]\n");
        out.line_done();
    }
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const edge e = graph_edge(l, g, edges[k]);
        out.put("  edge [ source ");
        out.number(e.a);
        out.put(" target ");
        out.number(e.b);
        put_gml_values(out, l.edge_columns, g.edge_columns, k);
        out.put(" ]\n");
        out.line_done();
    }
    out.put("]\n");
}

std::string gml_refusal(const output_format_row&, std::string_view text, const std::string& what, bool) {
    if (!utf8_text(text)) return what + " is not UTF-8: it cannot be written in GML";
    return "";
}

// The sides' key, and a node's own.
bool gml_own_key(const output_layout& l, std::string_view name) {
    return (name == "bipartite" && l.kind == chain_kind::two_mode) || name == "id" || name == "label";
}

// A column's name is its key, which a node or an edge has once: beside an
// edge's own (id, which readers pass over, source and target), and a name
// the columns before it took.
const char* gml_no_key(const output_layout& l, std::string_view name, bool edge) {
    const std::vector<output_column>& before = edge ? l.edge_columns : l.node_columns;
    const bool taken = std::any_of(before.begin(), before.end(), [&](const output_column& c) { return c.name == name; });
    if (!edge) return !gml_key(name) ? "has no GML key" : taken ? "has the name of another, one GML key" : nullptr;
    const bool own = name == "id" || name == "source" || name == "target";
    return !gml_key(name) || own || taken ? "has no GML key of its own" : nullptr;
}

// Each node has its own id; the labels repeat.
void gml_shared_labels(const graph_input&, output_layout&, std::vector<std::string>* notes) {
    notes->emplace_back("a label names a node on each side: the GML labels repeat (each node has its own id)");
}

}  // namespace

extern const output_format_row gml_format = {
    .format = output_format::gml, .ending = ".gml", .name = "GML", .hint = ".gml", .separator = 0, .column_header = false,
    .labels = true, .every_node = true, .node_properties = true, .columns = kept_columns::every, .column_names = false,
    .any_text = true, .typed_values = true, .says_kind = true, .elsewhere = " (.graphml keeps it)", .numbering = {},
    .refusal = gml_refusal, .own_key = gml_own_key, .no_key = gml_no_key, .shared_labels = gml_shared_labels,
    .write = write_gml,
    .doc_format = "GML, a node's `label` its label", .doc_nodes = "every node, with the node properties",
    .doc_columns = "edge attributes"};

}  // namespace edge_swaps
