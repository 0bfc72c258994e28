// The table of output formats, and what reads it: the format a name asks
// for, the layout of a graph in a format (output_plan: what it keeps of the
// graph, checked once before the chains run, by the format's row), and the
// text of each sample, written block by block into the output's encoder
// (write_graph) by the format's writer.  Nodes are written in node order,
// then the edges in the order of the chain's edge array.
#include "output_formats.hpp"
#include "writing.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace edge_swaps {

// Each row is its writer's (write_NAME.cpp).
extern const output_format_row graphml_format, gml_format, pajek_format, matrix_market_format, csv_format, tsv_format,
    edge_list_format;

const output_format_row* const output_formats[] = {
    &graphml_format, &gml_format, &pajek_format, &matrix_market_format, &csv_format, &tsv_format, &edge_list_format,
};

const std::size_t output_format_count = std::size(output_formats);

const output_format_row& format_row(output_format f) {
    const output_format_row* const* row =
        std::find_if(std::begin(output_formats), std::end(output_formats), [f](const output_format_row* r) { return r->format == f; });
    return **row;
}

std::string format_hints(bool (*keeps)(const output_format_row& f)) {
    std::vector<std::string> hints;
    for (const output_format_row* f : output_formats) {
        if (keeps(*f) && std::find(hints.begin(), hints.end(), f->hint) == hints.end()) hints.push_back(f->hint);
    }
    std::string all;
    for (std::size_t k = 0; k < hints.size(); ++k) all += (k == 0 ? "" : k + 1 == hints.size() ? " and " : ", ") + hints[k];
    return all;
}

namespace {

// Why the format cannot hold a field's text (what names it: a node label,
// a value or the name of a kept edge column), or "": no reader takes a NUL
// byte in text, the row says the rest, and the formats that escape any text
// keep what another refuses.
std::string field_refusal(const output_format_row& f, std::string_view text, const std::string& what, bool label) {
    if (!f.refusal) return "";
    if (text.find('\0') != std::string_view::npos) {
        return what + " holds a NUL byte: it cannot be written in " + f.name + " (nor in any format here)";
    }
    std::string why = f.refusal(f, text, what, label);
    if (!why.empty() && !f.any_text) {
        why += " (" + format_hints([](const output_format_row& r) { return r.any_text; }) + " keep it)";
    }
    return why;
}

// The names of a list of columns, as "weight", "time".
std::string names_of(const std::vector<output_column>& columns) {
    std::string all;
    for (const output_column& c : columns) all += (all.empty() ? "\"" : ", \"") + shown(c.name) + "\"";
    return all;
}

// Whether every value of the column is a number, which a type's word does
// not promise (a reader keeps the text it was given).
bool every_value_a_number(const text_column& c) {
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        if (!is_number(c.values[k])) return false;
    }
    return true;
}

// How many nodes have no edge.
std::uint64_t isolated_nodes(const graph_input& g) {
    std::vector<bool> touched(g.n);
    for (const edge& e : g.edges) touched[e.a] = touched[e.b] = true;
    return std::uint64_t(std::count(touched.begin(), touched.end(), false));
}

// Whether the nodes' labels are their numbers from 1 (a Matrix Market
// file's own), side by side for a two-mode graph.
bool labels_count_from_one(const graph_input& g, chain_kind kind) {
    if (g.labels.empty()) return false;
    const std::uint32_t side = kind == chain_kind::two_mode ? g.n1 : g.n;
    char digits[16];
    for (std::uint32_t v = 0; v < g.n; ++v) {
        const std::uint32_t number = (v < side ? v : v - side) + 1;
        const std::string_view text(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
        if (g.labels[v] != text) return false;
    }
    return true;
}

// The nodes' properties the format writes; what it leaves out in *notes.
void plan_node_columns(const graph_input& g, output_layout& l, std::vector<std::string>* notes) {
    const output_format_row& f = format_row(l.format);
    std::vector<output_column> left;
    for (std::size_t k = 0; k < g.node_attributes.size(); ++k) {
        const text_column& c = g.node_attributes[k];
        const output_column column{k, c.name};
        if (!f.node_properties) {
            if (c.name != g.names_from) left.push_back(column);  // else the labels carry it
            continue;
        }
        // The format's own keys hold the labels and the sides: a property of
        // that name is left out (and said, unless it is where the labels came from).
        const bool own = f.own_key(l, c.name);
        if (own && c.name == g.names_from) continue;
        const char* no_key = f.no_key ? f.no_key(l, c.name, false) : nullptr;
        std::string why = own ? "is a key of the format's own" : no_key ? no_key : "";
        for (std::size_t v = 0; v < c.values.size() && why.empty(); ++v) {
            if (c.has(v) && !field_refusal(f, c.values[v], "", false).empty()) why = "has a value " + std::string(f.name) + " cannot carry";
        }
        if (why.empty()) l.node_columns.push_back(column);
        else notes->push_back("the node property \"" + shown(c.name) + "\" " + why + ": not written" + f.elsewhere);
    }
    if (!left.empty()) {
        notes->push_back("the node properties " + names_of(left) + " are not written in " + f.name + ": " +
                         format_hints([](const output_format_row& r) { return r.node_properties; }) + " keep them");
    }
}

// The kept edge columns the format writes; "" or why a value cannot be.
std::string plan_edge_columns(const graph_input& g, output_layout& l, std::vector<std::string>* notes) {
    const output_format_row& f = format_row(l.format);
    std::vector<output_column> all;
    for (std::size_t k = 0; k < g.edge_columns.size(); ++k) {
        const text_column& c = g.edge_columns[k];
        all.push_back({k, !c.name.empty() ? c.name : g.edge_columns.size() == 1 ? "weight" : "column" + std::to_string(c.column)});
    }
    if (f.columns == kept_columns::one_number) {
        const text_column* only = all.size() == 1 ? &g.edge_columns[0] : nullptr;
        if (only && numeric_type(only->type) && only->absent.empty() && every_value_a_number(*only)) {
            l.edge_columns = all;
        } else if (!all.empty()) {
            notes->push_back("the kept columns " + names_of(all) + " are not written in " + f.name +
                             ", which holds one number an edge: " +
                             format_hints([](const output_format_row& r) { return r.columns == kept_columns::every; }) +
                             " keep them");
        }
        return "";
    }
    for (const output_column& column : all) {
        const text_column& c = g.edge_columns[column.index];
        if (const char* no_key = f.no_key ? f.no_key(l, column.name, true) : nullptr) {
            notes->push_back("the kept column \"" + shown(column.name) + "\" " + no_key + ": not written" + f.elsewhere);
            continue;
        }
        if (f.column_names && !field_refusal(f, column.name, "", false).empty()) {
            return field_refusal(f, column.name, "the name of the kept column \"" + shown(column.name) + "\"", false);
        }
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            if (!c.has(k)) {
                if (f.separator == ' ') l.separator = '\t';
                continue;
            }
            const std::string_view v = c.values[k];
            if (!field_refusal(f, v, "", false).empty()) {  // the message made only for the value refused
                return field_refusal(f, v, "the value \"" + shown(v) + "\" of the kept column \"" + shown(column.name) + "\"", false);
            }
            if (f.separator == ' ' && (v.empty() || needs_tabs(v))) l.separator = '\t';
        }
        l.edge_columns.push_back(column);
    }
    return "";
}

}  // namespace

output_format output_format_of_name(std::string_view name) {
    if (codec_of_name(name) != codec::none) name = name.substr(0, name.rfind('.'));
    const output_format_row* other = nullptr;
    for (const output_format_row* f : output_formats) {
        if (!f->ending) other = f;
        else if (ends_with(name, f->ending)) return f->format;
    }
    return other->format;
}

std::string output_plan(output_format format, const graph_input& g, chain_kind kind, output_layout& l,
                        std::vector<std::string>* notes) {
    const output_format_row& f = format_row(format);
    l = output_layout{};
    l.format = format;
    l.kind = kind;
    l.separator = f.separator ? f.separator : ' ';
    for (std::size_t v = 0; v < g.labels.size(); ++v) {
        const std::string_view label = g.labels[v];
        if (!field_refusal(f, label, "", true).empty()) return field_refusal(f, label, "the node label \"" + shown(label) + "\"", true);
        if (f.separator == ' ' && needs_tabs(label)) l.separator = '\t';
    }
    if (kind == chain_kind::two_mode && !g.labels.empty() && f.shared_labels) {
        // A label may name a node on each side; a GraphML id names one.
        std::vector<std::string_view> side_one;
        for (std::uint32_t v = 0; v < g.n1; ++v) side_one.push_back(g.labels[v]);
        std::sort(side_one.begin(), side_one.end());
        bool shared = false;
        for (std::uint32_t v = g.n1; v < g.n && !shared; ++v) shared = std::binary_search(side_one.begin(), side_one.end(), g.labels[v]);
        if (shared) f.shared_labels(g, l, notes);
    }
    if (std::string why = plan_edge_columns(g, l, notes); !why.empty()) return why;
    plan_node_columns(g, l, notes);
    if (!f.every_node) {
        if (const std::uint64_t isolated = isolated_nodes(g)) {
            notes->push_back(std::to_string(isolated) + " nodes have no edge, so no line in " + f.name + ": " +
                             format_hints([](const output_format_row& r) { return r.every_node; }) + " keep them");
        }
    }
    if (!f.labels && !labels_count_from_one(g, kind)) {
        notes->push_back(std::string(f.name) + " has no labels: " + f.numbering[kind == chain_kind::two_mode] + " (" +
                         format_hints([](const output_format_row& r) { return r.labels && r.every_node; }) +
                         " keep the labels)");
    }
    return "";
}

namespace {

void write_text(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    const output_format_row& f = format_row(l.format);
    f.write(f, out, l, g, edges);
    out.flush();
}

}  // namespace

bool write_graph(int fd, codec kind, const output_layout& l, const graph_input& g, const std::vector<edge>& edges,
                 std::string* error) {
    byte_sink sink;
    bool ok = sink_open(sink, fd, kind);
    if (ok) {
        text_out out(&sink);
        write_text(out, l, g, edges);
        ok = out.ok && sink_finish(sink);
    }
    sink_release(sink);
    *error = sink.error;
    return ok;
}

std::uint64_t output_bytes(const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    text_out out(nullptr);
    write_text(out, l, g, edges);
    return out.bytes;
}

}  // namespace edge_swaps
