// Edge lists: by commas (.csv), by tabs (.tsv), or by a blank (any other
// name), which takes tabs where a field needs them.
#include "output_formats.hpp"
#include "writing.hpp"

namespace edge_swaps {

namespace {

// A field of an edge list with a separator (a comma, a tab), "quoted" where
// the reader (and Python's csv module) would otherwise misread it, a quote
// inside doubled: a field that holds the separator or (CSV) a quote, that
// starts with a quote, a # or a % (a comment), that starts or ends with a
// blank (which readers trim), and {} (NetworkX's empty data dictionary).
// Runs of blanks quote nothing: the layout keeps them to fields that need
// no quotes (needs_tabs).
void put_field(text_out& out, std::string_view s, char separator) {
    const bool quote = separator != ' ' && !s.empty() &&
                       (s.find(separator) != std::string_view::npos || (separator == ',' && s.find('"') != std::string_view::npos) ||
                        s.front() == '"' || s.front() == '#' || s.front() == '%' || s.front() == ' ' || s.front() == '\t' ||
                        s.back() == ' ' || s.back() == '\t' || s == "{}");
    if (!quote) return out.text.append(s), void();
    out.put('"');
    for (const char c : s) c == '"' ? out.text.append("\"\"") : out.text.append(1, c);
    out.put('"');
}

// Whether the reader takes an edge list's first line, edge slot 0 as
// written, for an edge without being told: no two of its fields are a
// header's known pair (a header, whatever the others), and both its labels
// are numbers, or the line opens no other format and another line names one
// of its labels (as the reader looks for them: on either side of a two-mode
// graph).  Otherwise the writer says so with a comment naming the columns
// first.
bool first_line_is_edge(const output_layout& l, const graph_input& g, const std::vector<edge>& edges, std::string_view line) {
    if (edges.empty()) return true;
    const edge e = graph_edge(l, g, edges[0]);
    char digits[2][16];
    const std::string_view a = label_text(g, e.a, digits[0]), b = label_text(g, e.b, digits[1]);
    std::vector<std::string_view> fields = {a, b};
    for (const output_column& c : l.edge_columns) {
        if (g.edge_columns[c.index].has(0)) fields.push_back(g.edge_columns[c.index].values[0]);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            if (known_pair(fields[i], fields[j])) return false;
        }
    }
    if (is_number(a) && is_number(b)) return true;
    if (!reads_as_edge_list(line)) return false;
    const bool two_mode = l.kind == chain_kind::two_mode;
    if (two_mode && a == b) return true;
    for (std::size_t k = 1; k < edges.size(); ++k) {
        const edge f = graph_edge(l, g, edges[k]);
        if (two_mode ? f.a == e.a || f.b == e.b || g.labels[f.b] == a || g.labels[f.a] == b
                     : f.a == e.a || f.a == e.b || f.b == e.a || f.b == e.b) {
            return true;
        }
    }
    return false;
}

// An edge list's line: the two labels, then the kept columns' values of the
// edge's slot (nothing between two separators where a value is absent).  A
// CSV file names its columns first, as spreadsheets and data frames expect;
// another edge list names them in a comment ("# source target") only where
// its first line would not read as an edge on its own.
void write_edge_list(const output_format_row& f, text_out& out, const output_layout& l, const graph_input& g,
                     const std::vector<edge>& edges) {
    const char sep = l.separator;
    if (f.column_header) {
        out.put("source,target");
        for (const output_column& c : l.edge_columns) out.put(','), put_field(out, c.name, sep);
        out.put('\n');
    }
    char digits[16];
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const edge e = graph_edge(l, g, edges[k]);
        const std::size_t from = out.text.size();
        put_field(out, label_text(g, e.a, digits), sep);
        out.put(sep);
        put_field(out, label_text(g, e.b, digits), sep);
        for (const output_column& c : l.edge_columns) {
            const text_column& values = g.edge_columns[c.index];
            out.put(sep);
            if (values.has(k)) put_field(out, values.values[k], sep);
        }
        if (k == 0 && !f.column_header && !first_line_is_edge(l, g, edges, std::string_view(out.text).substr(from))) {
            out.text.insert(from, sep == '\t' ? "# source\ttarget\n" : "# source target\n");
        }
        out.put('\n');
        out.line_done();
    }
}

// No line break in a field, which would end its line, nor a tab where tabs
// separate; a field is quoted where it needs to be (put_field).
std::string edge_list_refusal(const output_format_row& f, std::string_view text, const std::string& what, bool label) {
    if (label && text.empty()) return "a node has an empty label: it cannot be written in " + std::string(f.name);
    const bool csv = f.separator == ',';
    if (text.find_first_of(csv ? "\r\n" : "\t\r\n") != std::string_view::npos) {
        return what + " holds a " + (csv ? "" : "tab or a ") + "line break: it cannot be written in " + f.name;
    }
    return "";
}

}  // namespace

extern const output_format_row csv_format = {
    .format = output_format::csv, .ending = ".csv", .name = "an edge list", .hint = "edge lists", .separator = ',',
    .column_header = true, .labels = true, .every_node = false, .node_properties = false, .columns = kept_columns::every,
    .column_names = true, .any_text = false, .typed_values = false, .says_kind = false, .elsewhere = "", .numbering = {},
    .refusal = edge_list_refusal, .own_key = nullptr, .no_key = nullptr, .shared_labels = nullptr, .write = write_edge_list,
    .doc_format = "an edge list by commas, its first line `source,target` and the kept columns' names; a field with a "
                  "comma or a quote, a quote, `#` or `%` first, a blank at an end, or `{}` is quoted",
    .doc_nodes = "the nodes on an edge", .doc_columns = "columns after the labels"};

extern const output_format_row tsv_format = {
    .format = output_format::tsv, .ending = ".tsv", .name = "an edge list", .hint = "edge lists", .separator = '\t',
    .column_header = false, .labels = true, .every_node = false, .node_properties = false, .columns = kept_columns::every,
    .column_names = false, .any_text = false, .typed_values = false, .says_kind = false, .elsewhere = "", .numbering = {},
    .refusal = edge_list_refusal, .own_key = nullptr, .no_key = nullptr, .shared_labels = nullptr, .write = write_edge_list,
    .doc_format = "an edge list by tabs; a field with a quote, `#` or `%` first, a blank at an end, or `{}` is quoted",
    .doc_nodes = "the nodes on an edge", .doc_columns = "columns after the labels"};

extern const output_format_row edge_list_format = {
    .format = output_format::edge_list, .ending = nullptr, .name = "an edge list", .hint = "edge lists", .separator = ' ',
    .column_header = false, .labels = true, .every_node = false, .node_properties = false, .columns = kept_columns::every,
    .column_names = false, .any_text = false, .typed_values = false, .says_kind = false, .elsewhere = "", .numbering = {},
    .refusal = edge_list_refusal, .own_key = nullptr, .no_key = nullptr, .shared_labels = nullptr, .write = write_edge_list,
    .doc_format = "an edge list by a blank, or (quoted as `.tsv`) by tabs when a label or a value holds a blank, a comma "
                  "or a semicolon, starts with `#`, `%` or `{`, or a value is empty",
    .doc_nodes = "the nodes on an edge", .doc_columns = "columns after the labels"};

}  // namespace edge_swaps
