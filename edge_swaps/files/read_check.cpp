/*
 * Puts a test case through reading and writing, and reports the first thing that disagrees.
 * check_case has parse_case split the case's bytes into options, a file name's ending and
 * contents, writes them to a file with write_input and reads that back as a graph. graph_fault
 * then tests the graph against its own rules, and round_trip writes it in one output format after
 * another, reads each result and has graph_difference compare the two. The checks return a text
 * that is empty when nothing is wrong, so callers stop at the first text that is not. The steps
 * share only the files under the given directory and the tally.
 */
#include "read_check.hpp"

#include "output_formats.hpp"
#include "writing.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace edge_swaps {

namespace {

using common::format;

// A text on one line: not empty, no line break, no NUL byte.
bool one_line(std::string_view s) { return !s.empty() && s.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos; }

// The whole text with its control characters and the bytes past ASCII as
// \xNN: a fault's quotes of what a reader made, whatever their length.
std::string escaped(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        // The cast comes first because a plain char may be signed: byte 0xe9 would then be
        // negative and print as more than two hex digits. A backslash is doubled, so a quoted \x41
        // in the output cannot be confused with an escaped byte.
        const auto c = static_cast<unsigned char>(ch);
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : c < 0x20 || c >= 0x7f ? format("\\x%02x", c) : std::string(1, ch);
    }
    return out;
}

// An integer as std::to_string writes it, which is what the readers call a
// numeric label.
bool integer_text(std::string_view s, std::int64_t* v) {
    const auto [at, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    // from_chars alone would take "007" as 7 and "-0" as 0; writing the number again and comparing
    // the texts refuses both. A number past 64 bits, or one with anything after it, counts as
    // text. The tests before to_string also keep it from reading *v when nothing was parsed.
    return !s.empty() && ec == std::errc() && at == s.data() + s.size() && std::to_string(*v) == s;
}

bool known_type(const std::string& type) {
    for (const char* t : {"string", "boolean", "int", "long", "float", "double"}) {
        if (type == t) return true;
    }
    return false;
}

// Gives the first fault of a column, or "". An empty absent list is accepted as it is; otherwise
// it must hold one mark a row, just as values must hold one value a row.
std::string column_fault(const text_column& c, std::size_t rows, const char* what) {
    if (c.values.size() != rows) return format("the %s \"%s\" has %zu values for %zu", what, escaped(c.name).c_str(), c.values.size(), rows);
    if (!c.absent.empty() && c.absent.size() != rows) return format("the %s \"%s\" marks %zu values absent or not, for %zu", what, escaped(c.name).c_str(), c.absent.size(), rows);
    if (!known_type(c.type)) return format("the %s \"%s\" has the type \"%s\"", what, escaped(c.name).c_str(), escaped(c.type).c_str());
    return "";
}

// Tests each edge in an order that matters: the range first, then the sides, loops and repeats. A
// two-mode edge must have its a below n1 and its b from n1 on, so with n1 = 3 and n = 5 the edge
// (2, 3) passes and (3, 2) does not.
std::string edges_fault(const graph_input& g) {
    const bool two_mode = g.kind == chain_kind::two_mode;
    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (std::size_t k = 0; k < g.edges.size(); ++k) {
        const edge e = g.edges[k];
        if (e.a >= g.n || e.b >= g.n) return format("edge %zu (%u, %u) names a node beyond the %u", k, e.a, e.b, g.n);
        if (two_mode && !(e.a < g.n1 && e.b >= g.n1)) return format("edge %zu (%u, %u) is not side one's node (below %u), then side two's", k, e.a, e.b, g.n1);
        if (e.a == e.b) return format("edge %zu is a loop at %u", k, e.a);
        const bool either = g.kind == chain_kind::undirected;
        // The key puts an undirected pair's smaller node first, so (4, 1) after (1, 4) is a
        // repeat. A directed graph keeps the order, and there the two are different edges.
        if (!pairs.insert({either ? std::min(e.a, e.b) : e.a, either ? std::max(e.a, e.b) : e.b}).second) {
            return format("edge %zu (%u, %u) repeats a pair", k, e.a, e.b);
        }
    }
    return "";
}

// Checks the labels against each other and against numeric_labels. A graph without labels skips
// the loop with integers still true, so it must have numeric_labels set.
std::string labels_fault(const graph_input& g) {
    const bool two_mode = g.kind == chain_kind::two_mode;
    bool integers = true, increasing = true;
    if (!g.labels.empty()) {
        if (g.labels.size() != g.n) return format("%zu labels for %u nodes", g.labels.size(), g.n);
        // The side is part of the key, so a two-mode graph may use one label once on each side.
        // The views point into g.labels, which stays unchanged while the set lives.
        std::set<std::pair<int, std::string_view>> seen;
        std::int64_t last[2] = {0, 0};
        bool any[2] = {false, false};
        for (std::uint32_t v = 0; v < g.n; ++v) {
            const int side = two_mode && v >= g.n1;
            const std::string_view label = g.labels[v];
            if (!seen.insert({side, label}).second) return format("two nodes labelled \"%s\"", escaped(label).c_str());
            std::int64_t x;
            if (!integer_text(label, &x)) {
                integers = false;
                continue;
            }
            // Order is kept within a side: labels 1, 5 on side one followed by 2, 7 on side two
            // pass, since 2 is compared with nothing before it. The numbers are compared, not the
            // texts, so 9 comes before 10.
            increasing = increasing && (!any[side] || x > last[side]);
            last[side] = x, any[side] = true;
        }
    }
    if (g.numeric_labels != integers) return g.numeric_labels ? "numeric_labels, with labels that are not integers" : "not numeric_labels, with labels that are all integers";
    // Order is asked only when all labels are integers; a single text label makes the order of the
    // others free.
    if (integers && !increasing) return "integer labels out of increasing order";
    return "";
}

// --- the round trip ---

// A format that writes each kept value as a named attribute (GraphML,
// GML), not as an edge list's field nor as a line's one number: its columns
// are matched by name, and a value it leaves out is absent, apart from "".
bool named_attributes(const output_format_row& f) { return f.columns == kept_columns::every && !f.separator; }

// A node's name for the comparison: its label (or number, for Matrix
// Market: from 1 on its side), a two-mode graph's with its side.
std::string node_name(const graph_input& g, std::uint32_t v, bool numbered) {
    const bool two_mode = g.kind == chain_kind::two_mode, side_two = two_mode && v >= g.n1;
    // Side two's numbers start again at 1: with n1 = 3, node 3 becomes "1" and node 4 becomes "2".
    // The 64-bit one keeps the sum from wrapping at the largest 32-bit node.
    const std::string name = numbered ? std::to_string((side_two ? v - g.n1 : v) + std::uint64_t{1})
                             : g.labels.empty() ? std::to_string(v) : std::string(g.labels[v]);
    // The prefix keeps equal names on the two sides apart, which the sets and the map of names in
    // graph_difference need.
    return two_mode ? (side_two ? "2:" : "1:") + name : name;
}

// Value k of a column as the comparison sees it: an absent one apart from
// "" where the format tells them apart (named_attributes); where it writes
// values by their type (GML), a number of a numeric column by its value and
// a boolean by its truth.
std::string absent_seen(const output_format_row& f) { return named_attributes(f) ? "\x01(absent)" : ""; }

// The type is passed in rather than taken from c, so that a column read back is judged by the type
// of the column written, even if the reader gave it another one.
std::string value_seen(const text_column& c, std::size_t k, const std::string& type, const output_format_row& f) {
    if (!c.has(k)) return absent_seen(f);
    const std::string_view v = c.values[k];
    if (!f.typed_values) return std::string(v);
    if (type == "boolean") {
        if (v == "true" || v == "True" || v == "1") return "\x01true";
        // The literal is in two pieces because a hex escape takes every hex digit after it:
        // written as one, the "fa" of false would become part of the escape.
        if (v == "false" || v == "False" || v == "0") return "\x01" "false";
    }
    double x;
    const auto [at, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // A text that is not wholly a number, or is out of a double's range, is compared as it stands,
    // even in a numeric column.
    if (!numeric_type(type) || v.empty() || ec != std::errc() || at != v.data() + v.size()) return std::string(v);
    // Seventeen significant digits tell any two doubles apart, so "1.50" and "1.5" agree while
    // neighbouring values do not. Zero is replaced by 0.0 to make -0 and 0 agree, and every NaN
    // gets one text, since NaN never equals itself.
    return std::isnan(x) ? "\x01nan" : format("\x01%.17g", x == 0 ? 0.0 : x);
}

// The columns of `back` that hold the written ones, -1 for one not read
// back: by name where the format writes the names (the k-th of a name the
// k-th of it), else in order.  *extra: a column read back that was not
// written, or "".
std::vector<int> match_columns(const std::vector<output_column>& written, const std::vector<text_column>& back, bool by_name,
                               std::string* extra) {
    // Each column read back is used at most once, which pairs repeated names in order. By name,
    // written columns w, w against x, w read back give at = {1, -1} and extra "x": the first w
    // takes place 1, the second finds it used, and x stays over.
    std::vector<int> at(written.size(), -1);
    std::vector<bool> used(back.size(), false);
    for (std::size_t k = 0; k < written.size(); ++k) {
        for (std::size_t j = 0; j < back.size(); ++j) {
            if (used[j] || (by_name ? back[j].name != written[k].name : j != k)) continue;
            at[k] = int(j), used[j] = true;
            break;
        }
    }
    *extra = "";
    for (std::size_t j = 0; j < back.size() && extra->empty(); ++j) {
        if (!used[j]) *extra = back[j].name.empty() ? format("column %u", back[j].column) : back[j].name;
    }
    return at;
}

// The edges as names and the written columns' values seen: undirected
// pairs smaller name first.
using named_edge = std::pair<std::pair<std::string, std::string>, std::vector<std::string>>;

// A multiset, not a map, because neither the edges' order in the file nor a node's new number
// after reading should count as a difference. Each edge carries its values, so a value that moved
// to another edge shows up as a missing edge.
std::multiset<named_edge> named_edges(const graph_input& g, bool numbered, const std::vector<const text_column*>& columns,
                                      const std::vector<std::string>& types, const output_format_row& f) {
    std::multiset<named_edge> all;
    for (std::size_t k = 0; k < g.edges.size(); ++k) {
        // The swap compares names, not node numbers: the numbers may change in the round trip, and
        // only an order by name gives both graphs the same pair.
        std::string a = node_name(g, g.edges[k].a, numbered), b = node_name(g, g.edges[k].b, numbered);
        if (g.kind == chain_kind::undirected && b < a) std::swap(a, b);
        std::vector<std::string> values;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A null column is one that was not read back. Its values count as absent ones, which
            // matches the written side because graph_difference lets a column be missing only when
            // all its values are seen so.
            values.push_back(columns[c] ? value_seen(*columns[c], k, types[c], f) : absent_seen(f));
        }
        all.insert({{std::move(a), std::move(b)}, std::move(values)});
    }
    return all;
}

std::string shown_edge(const named_edge& e) {
    std::string s = "\"" + escaped(e.first.first) + "\" - \"" + escaped(e.first.second) + "\"";
    for (const std::string& v : e.second) s += " \"" + escaped(v) + "\"";
    return s;
}

// The first edge of one multiset that the other lacks, or "".
std::string missing_edge(const std::multiset<named_edge>& from, const std::multiset<named_edge>& in) {
    std::vector<named_edge> left;
    // Both multisets are sorted by the same order, as set_difference requires. It counts copies,
    // so an edge held twice in one and once in the other is still found.
    std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::back_inserter(left));
    return left.empty() ? "" : shown_edge(left.front());
}

// Whether every value of c is seen as an absent one, which a format may
// leave without a trace: an edge list's empty fields at the ends of lines,
// GML's keys not written.
bool seen_absent(const text_column& c, const output_format_row& f) {
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        if (value_seen(c, k, c.type, f) != absent_seen(f)) return false;
    }
    return true;
}

}  // namespace

// Compares from the coarse to the fine: kind, node counts, names, edges with their columns, then
// node properties. Later steps lean on earlier ones, since edges and properties are matched by the
// names already found equal. Both graphs must have passed graph_fault, because edges and columns
// are used as indexes here without a check.
std::string graph_difference(const graph_input& g, const output_layout& layout, const graph_input& back) {
    const output_format_row& f = format_row(layout.format);
    const bool numbered = !f.labels, by_name = named_attributes(f);
    if (back.kind != g.kind) return format("read back as %s, written %s", kind_name(back.kind), kind_name(g.kind));
    if (f.every_node && (back.n != g.n || back.n1 != g.n1)) {
        return format("read back with %u nodes (%u on side one), written with %u (%u)", back.n, back.n1, g.n, g.n1);
    }
    // The nodes, by name: every node, or those on an edge.
    std::set<std::string> nodes, nodes_back;
    // Where the format writes every node, all start as true. Otherwise only nodes on an edge are
    // expected back, so an isolated node's loss is no difference.
    std::vector<bool> on_edge(g.n, f.every_node);
    for (const edge& e : g.edges) on_edge[e.a] = on_edge[e.b] = true;
    for (std::uint32_t v = 0; v < g.n; ++v) {
        if (on_edge[v]) nodes.insert(node_name(g, v, numbered));
    }
    std::map<std::string, std::uint32_t> back_node;
    // The number of a node read back is kept by its name, for the property comparison at the end,
    // as the reader may number nodes in another order.
    for (std::uint32_t v = 0; v < back.n; ++v) nodes_back.insert(node_name(back, v, numbered)), back_node[node_name(back, v, numbered)] = v;
    if (nodes != nodes_back) {
        std::vector<std::string> lost, made;
        std::set_difference(nodes.begin(), nodes.end(), nodes_back.begin(), nodes_back.end(), std::back_inserter(lost));
        std::set_difference(nodes_back.begin(), nodes_back.end(), nodes.begin(), nodes.end(), std::back_inserter(made));
        return !lost.empty() ? "the node \"" + escaped(lost.front()) + "\" is not read back"
                             : "the node \"" + escaped(made.front()) + "\" read back was not written";
    }
    // The edges with the kept columns written.
    std::string extra;
    const std::vector<int> at = match_columns(layout.edge_columns, back.edge_columns, by_name, &extra);
    // With no edges written, a column read back without a match is let pass.
    if (!extra.empty() && !g.edges.empty()) return "the edge column \"" + escaped(extra) + "\" read back was not written";
    std::vector<const text_column*> columns, columns_back;
    std::vector<std::string> types;
    for (std::size_t k = 0; k < layout.edge_columns.size(); ++k) {
        const text_column& c = g.edge_columns[layout.edge_columns[k].index];
        // A missing column is a fault only if it held something to lose; one whose values are all
        // seen as absent may vanish.
        if (at[k] < 0 && !seen_absent(c, f)) {
            return "the kept column \"" + escaped(layout.edge_columns[k].name) + "\" is not read back";
        }
        // Needed when columns are matched by position: the k-th then pairs with the k-th whatever
        // its name, so a header's names must be compared separately.
        if (at[k] >= 0 && f.column_header && back.edge_columns[std::size_t(at[k])].name != layout.edge_columns[k].name) {
            return "the kept column \"" + escaped(layout.edge_columns[k].name) + "\" reads back named \"" +
                   escaped(back.edge_columns[std::size_t(at[k])].name) + "\"";
        }
        columns.push_back(&c);
        columns_back.push_back(at[k] < 0 ? nullptr : &back.edge_columns[std::size_t(at[k])]);
        types.push_back(c.type);
    }
    const auto edges = named_edges(g, numbered, columns, types, f), edges_back = named_edges(back, numbered, columns_back, types, f);
    if (edges != edges_back) {
        // The multisets differ, so at least one has an edge the other lacks; when nothing was
        // lost, the second search finds the one that was made.
        const std::string lost = missing_edge(edges, edges_back);
        return !lost.empty() ? "the edge " + lost + " is not read back" : "the edge " + missing_edge(edges_back, edges) + " read back was not written";
    }
    if (!f.node_properties) return "";
    // The nodes' properties GraphML and GML write.
    const std::vector<int> node_at = match_columns(layout.node_columns, back.node_attributes, true, &extra);
    for (std::size_t j = 0; j < back.node_attributes.size(); ++j) {
        // The column that names_from tells of is let through, though it is not among the written
        // node columns.
        if (std::find(node_at.begin(), node_at.end(), int(j)) == node_at.end() && back.node_attributes[j].name != back.names_from) {
            return "the node property \"" + escaped(back.node_attributes[j].name) + "\" read back was not written";
        }
    }
    for (std::size_t k = 0; k < layout.node_columns.size(); ++k) {
        const text_column& c = g.node_attributes[layout.node_columns[k].index];
        if (node_at[k] < 0) {
            if (seen_absent(c, f)) continue;
            return "the node property \"" + escaped(c.name) + "\" is not read back";
        }
        const text_column& b = back.node_attributes[std::size_t(node_at[k])];
        for (std::uint32_t v = 0; v < g.n; ++v) {
            // Values are looked up by name, not by v, because node v may have another number in
            // the graph read back.
            const std::uint32_t w = back_node[node_name(g, v, numbered)];
            const std::string was = value_seen(c, v, c.type, f), is = value_seen(b, w, c.type, f);
            if (was != is) {
                return "the node \"" + escaped(node_name(g, v, numbered)) + "\"'s \"" + escaped(c.name) + "\" is \"" + escaped(was) +
                       "\", read back \"" + escaped(is) + "\"";
            }
        }
    }
    return "";
}

namespace {

// Printable ASCII but the quote and the backslash: a text every format holds.
bool plain(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
}

bool plain_column(const text_column& c) {
    if (!plain(c.name)) return false;
    for (std::size_t k = 0; k < c.values.size(); ++k) {
        // The value behind an absent mark is not looked at.
        if (c.has(k) && !plain(c.values[k])) return false;
    }
    return true;
}

// Tells whether a writer has no excuse in the text to refuse the graph, which check_case uses. An
// empty label is ruled out here, since plain alone would accept it.
bool plain_graph(const graph_input& g) {
    for (std::size_t v = 0; v < g.labels.size(); ++v) {
        if (g.labels[v].empty() || !plain(g.labels[v])) return false;
    }
    return std::all_of(g.node_attributes.begin(), g.node_attributes.end(), plain_column) &&
           std::all_of(g.edge_columns.begin(), g.edge_columns.end(), plain_column);
}

const char* codec_extension(codec c) {
    return c == codec::gzip ? ".gz" : c == codec::bzip2 ? ".bz2" : c == codec::xz ? ".xz" : "";
}

// write may take only part of the bytes, so the loop drops what went out and goes on. An
// interrupted call is tried again; any other error, or a write of nothing, ends it with false.
bool write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t put = write(fd, s.data(), s.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        s.remove_prefix(std::size_t(put));
    }
    return true;
}

// The case's file: its bytes, compressed as it asks, then its zero bytes.
std::string write_input(const fuzz_case& c, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return format("cannot write %s: %s", path.c_str(), std::strerror(errno));
    byte_sink s;
    // The chain stops at the first step that fails, and sink_release is called in either case. The
    // zero bytes go straight to the descriptor afterwards, so they follow the compressed data
    // uncompressed; without compression they are not written.
    bool ok = sink_open(s, fd, c.compress) && sink_write(s, c.contents.data(), c.contents.size()) && sink_finish(s);
    sink_release(s);
    ok = ok && (c.compress == codec::none || write_all(fd, std::string(c.zeros, '\0')));
    // close stands first so that it is called even after a failure, and its own error makes the
    // whole write fail.
    ok = close(fd) == 0 && ok;
    return ok ? "" : format("cannot write %s: %s", path.c_str(), s.error.empty() ? std::strerror(errno) : s.error.c_str());
}

// A word of a case's first line that sets an option, or false.
bool option_word(std::string_view w, fuzz_case& c) {
    read_options& o = c.options;
    // On a match, *v is left with what follows the key; otherwise it is not touched and the next
    // key can be tried.
    const auto value = [&](std::string_view key, std::string_view* v) {
        if (w.substr(0, key.size()) != key) return false;
        *v = w.substr(key.size());
        return true;
    };
    std::string_view v;
    // The comma sets the option and then gives true as the result. A later word of the same kind
    // replaces an earlier one.
    if (w == "--directed") return o.kind = chain_kind::directed, true;
    if (w == "--bipartite") return o.kind = chain_kind::two_mode, true;
    if (w == "--undirected") return o.kind = chain_kind::undirected, true;
    if (w == "--header") return o.header = header_rule::first_line, true;
    if (w == "--no-header") return o.header = header_rule::none, true;
    if (w == "--keep-columns") return o.keep_columns = true, true;
    if (w == "--gzip") return c.compress = codec::gzip, true;
    if (w == "--bzip2") return c.compress = codec::bzip2, true;
    if (w == "--xz") return c.compress = codec::xz, true;
    if (value("--out=", &v)) {
        // The value is an ending without its dot: "gz" is looked up as ".gz". A dot inside it is
        // refused, so "a.gz" is not taken as a codec.
        const codec out = codec_of_name(std::string(".") + std::string(v));
        if (out == codec::none || v.find('.') != std::string_view::npos) return false;
        return c.out = out, true;
    }
    if (value("--zeros=", &v)) {
        std::uint32_t n = 0;
        const auto [at, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole value must be digits and at most 64: "64" is taken, while "65", "6x", "-1" and
        // an empty value are not.
        if (v.empty() || ec != std::errc() || at != v.data() + v.size() || n > 64) return false;
        return c.zeros = n, true;
    }
    if (value("--columns=", &v)) {
        // As the program takes them: A,B, each not empty, one comma.
        const std::size_t comma = v.find(',');
        // Refused are ",B" (the comma at 0), "AB" (no comma), "A," (nothing after it) and "A,B,C"
        // (a second comma).
        if (comma == 0 || comma == std::string_view::npos || comma + 1 == v.size() || v.find(',', comma + 1) != std::string_view::npos) {
            return false;
        }
        o.columns[0] = std::string(v.substr(0, comma)), o.columns[1] = std::string(v.substr(comma + 1));
        return true;
    }
    if (value("--delimiter=", &v)) {
        if (v == "tab") return o.delimiter = '\t', true;
        if (v == "space") return o.delimiter = ' ', true;
        // One byte only, and none that ends a line, opens a quoted field or is NUL. A tab and a
        // space have names of their own; a space could not be given as itself, since parse_case
        // splits words at blanks.
        if (v.size() != 1 || v[0] == '\n' || v[0] == '\r' || v[0] == '"' || v[0] == '\0') return false;
        return o.delimiter = v[0], true;
    }
    if (value("--names=", &v) && !v.empty()) return o.names = std::string(v), true;
    return false;
}

}  // namespace

// Side one's size is tested first, then the edges' ends, because the count of isolated nodes below
// indexes on_edge with those ends and would go out of bounds on a bad edge.
std::string graph_fault(const graph_input& g, const read_options& o) {
    if (o.kind && g.kind != *o.kind) return format("read as %s, though the options ask for %s", kind_name(g.kind), kind_name(*o.kind));
    if (g.kind == chain_kind::two_mode ? g.n1 > g.n : g.n1 != 0) return format("side one of %u nodes in %u", g.n1, g.n);
    if (std::string why = edges_fault(g); !why.empty()) return why;
    if (std::string why = labels_fault(g); !why.empty()) return why;
    std::uint32_t isolated = 0;
    std::vector<bool> on_edge(g.n);
    for (const edge& e : g.edges) on_edge[e.a] = on_edge[e.b] = true;
    // Counts nodes that no edge names: 4 nodes with the single edge (0, 2) must give
    // isolated_nodes = 2.
    for (std::uint32_t v = 0; v < g.n; ++v) isolated += !on_edge[v];
    if (isolated != g.isolated_nodes) return format("%u isolated nodes counted, %u on no edge", g.isolated_nodes, isolated);
    for (const text_column& c : g.node_attributes) {
        if (std::string why = column_fault(c, g.n, "node property"); !why.empty()) return why;
    }
    if (!o.keep_columns && !g.edge_columns.empty()) return "kept edge columns without --keep-columns";
    for (const text_column& c : g.edge_columns) {
        if (std::string why = column_fault(c, g.edges.size(), "kept column"); !why.empty()) return why;
    }
    for (const std::string& note : g.notes) {
        if (!one_line(note)) return "a note not on one line: \"" + escaped(note) + "\"";
    }
    return "";
}

// Returns a fault, or "" when the graph came back the same or the format would not take it.
// *refused tells those two apart: it holds the planner's reason after a refusal and is empty
// otherwise.
std::string round_trip(const graph_input& g, const std::string& path, std::string* refused) {
    refused->clear();
    output_layout layout;
    std::vector<std::string> notes;
    const std::string why = output_plan(output_format_of_name(path), g, g.kind, layout, &notes);
    for (const std::string& note : notes) {
        if (!one_line(note)) return path + ": a note of the writer not on one line: \"" + escaped(note) + "\"";
    }
    if (!why.empty()) {
        *refused = why;
        return one_line(why) ? "" : path + ": a refusal not on one line: \"" + escaped(why) + "\"";
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return format("cannot write %s: %s", path.c_str(), std::strerror(errno));
    std::vector<edge> chain = g.edges;
    if (g.kind == chain_kind::directed) {
        // The writer is given a directed edge's target past all the sources: with n = 5 the edge
        // (1, 3) goes in as (1, 8). g.edges keeps its own numbers for the comparison, so only the
        // copy is shifted.
        for (edge& e : chain) e.b += g.n;
    }
    std::string error;
    bool written = write_graph(fd, codec_of_name(path), layout, g, chain, &error);
    // close is called in every case, but its error is taken only when the writing had succeeded,
    // so an earlier error text is not overwritten.
    if (close(fd) != 0 && written) written = false, error = std::strerror(errno);
    if (!written) return unlink(path.c_str()), format("cannot write %s: %s", path.c_str(), error.c_str());
    read_options o;
    // The kind is given rather than left for the reader to find, and the columns are kept, as
    // graph_difference would otherwise miss the ones written.
    o.kind = g.kind;
    o.keep_columns = true;
    graph_input back;
    const std::string read = read_graph(path.c_str(), o, back);
    unlink(path.c_str());
    if (!read.empty()) return path + ": the file written is refused: " + read;
    // This must come before graph_difference, which uses the edges' ends and the columns' lengths
    // as indexes.
    if (std::string fault = graph_fault(back, o); !fault.empty()) return path + ": the graph read back: " + fault;
    if (std::string diff = graph_difference(g, layout, back); !diff.empty()) return path + ": " + diff;
    return "";
}

// The first line holds words between blanks, the rest is the file: "--directed .gml" and a newline
// before the contents gives a directed read of in.gml. Without a newline all the bytes are options
// and the contents are empty. Unknown words are skipped, and of several endings the last one
// counts.
fuzz_case parse_case(std::string_view bytes) {
    fuzz_case c;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    c.contents = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        const std::string_view w = line.substr(0, blank);
        line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (option_word(w, c)) continue;
        // A name's ending of letters, digits and dots: never a path elsewhere.
        const bool ending = w.size() > 1 && w.size() <= 40 && w[0] == '.' &&
                            std::all_of(w.begin(), w.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.'; });
        if (ending) c.name = "in" + std::string(w);
    }
    return c;
}

// Runs one case and returns its first fault, or "". A refusal to read is a valid outcome, provided
// its text is on one line. The file is removed before any result is judged, so returning early
// leaves no input behind.
std::string check_case(std::string_view bytes, const std::string& dir, fuzz_tally* tally) {
    ++tally->cases;
    fuzz_case c = parse_case(bytes);
    // Set after parsing, so nothing in the case decides the limit.
    c.options.memory_limit = fuzz_memory_limit;
    const std::string path = dir + "/" + c.name;
    if (std::string why = write_input(c, path); !why.empty()) return unlink(path.c_str()), why;
    graph_input g;
    const std::string why = read_graph(path.c_str(), c.options, g);
    unlink(path.c_str());
    if (!why.empty()) {
        ++tally->refused;
        return one_line(why) ? "" : "a refusal not on one line: \"" + escaped(why) + "\"";
    }
    ++tally->read;
    if (std::string fault = graph_fault(g, c.options); !fault.empty()) return "the graph read: " + fault;
    // Past these the round trip would take longer than the reading it checks.
    if (g.n > 5000 || g.edges.size() > 20000) return ++tally->too_large, "";
    // Worked out once for the graph: if its texts are all plain, a refusal by any format below is
    // a fault, while other graphs may be refused and are just counted.
    const bool every_format = plain_graph(g);
    // Every format of the table, by its name's ending (".txt" for the row of every other name).
    for (std::size_t k = 0; k < output_format_count; ++k) {
        const char* ending = output_formats[k]->ending;
        // The ending and the compression together make the name, and round_trip finds both the
        // format and the codec from that name alone.
        const std::string out = dir + "/out" + (ending ? ending : ".txt") + codec_extension(c.out);
        std::string refused;
        if (std::string fault = round_trip(g, out, &refused); !fault.empty()) return fault;
        if (refused.empty()) {
            ++tally->written;
            continue;
        }
        ++tally->write_refused;
        if (every_format) return out + ": a graph of plain text refused: " + refused;
    }
    return "";
}

}  // namespace edge_swaps
