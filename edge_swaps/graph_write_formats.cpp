// The formats a sample is written in (graph_files.hpp lists them): what each
// keeps of the graph, checked once before the chains run (output_plan), and
// the text of each, written block by block into the output's encoder
// (output_write).  Nodes are written in node order, then the edges in the
// order of the chain's edge array.
#include "graph_files.hpp"

#include "driver.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace edge_swaps {

namespace {

using bench::format;

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// --- what a label may hold ---

// The next code point of UTF-8 text at s[*at] (advancing *at), or false for
// a byte that starts no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included).
bool next_code_point(std::string_view s, std::size_t* at, std::uint32_t* c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(*at);
    const std::size_t length = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
    if (length == 0 || *at + length > s.size()) return false;
    std::uint32_t v = length == 1 ? b : b & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(*at + k) & 0xc0) != 0x80) return false;
        v = v << 6 | (byte(*at + k) & 0x3f);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[length] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return false;
    *at += length;
    *c = v;
    return true;
}

// Whether XML 1.0 can carry the text: UTF-8 of characters other than the
// control characters but tab, line feed and carriage return, and U+FFFE,
// U+FFFF.
bool xml_text(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        std::uint32_t c;
        if (!next_code_point(s, &at, &c)) return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff) return false;
    }
    return true;
}

bool utf8_text(std::string_view s) {
    std::uint32_t c;
    for (std::size_t at = 0; at < s.size();) {
        if (!next_code_point(s, &at, &c)) return false;
    }
    return true;
}

// The label for a message, cut, with its control characters (and any byte
// past ASCII, when it is not UTF-8) as \xNN.
std::string shown(std::string_view label) {
    const bool utf8 = utf8_text(label);
    std::string out;
    for (const char ch : label.substr(0, 60)) {
        const auto c = static_cast<unsigned char>(ch);
        const bool escaped = (c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && !utf8);
        out += escaped ? format("\\x%02x", c) : std::string(1, ch);
    }
    return out + (label.size() > 60 ? "..." : "");
}

// --- names of the formats, and what keeps what ---

bool edge_list_format(output_format f) {
    return f == output_format::edge_list || f == output_format::csv || f == output_format::tsv;
}

// Why the format cannot hold the label, or "".
std::string label_refusal(std::string_view label, output_format f) {
    const std::string quoted = "the node label \"" + shown(label) + "\"";
    switch (f) {
    case output_format::edge_list:
    case output_format::tsv:
    case output_format::csv:
        if (label.empty()) return "a node has an empty label: it cannot be written in an edge list (.graphml and .gml keep it)";
        if (label.find_first_of(f == output_format::csv ? "\r\n" : "\t\r\n") != std::string_view::npos) {
            return quoted + " holds a " + (f == output_format::csv ? "" : "tab or a ") +
                   "line break: it cannot be written in an edge list (.graphml and .gml keep it)";
        }
        if (f != output_format::csv && (label[0] == '#' || label[0] == '%')) {
            return quoted + " starts a comment: it cannot be written in an edge list (.csv quotes it; .graphml and .gml keep it)";
        }
        return "";
    case output_format::graphml:
        return xml_text(label) ? "" : quoted + " is not UTF-8 text that XML can carry: it cannot be written in GraphML";
    case output_format::gml:
        return utf8_text(label) ? "" : quoted + " is not UTF-8: it cannot be written in GML";
    case output_format::pajek:
        if (label.find_first_of("\"\\\r\n") != std::string_view::npos) {
            return quoted + " holds a quote, a backslash or a line break, which Pajek cannot write (.graphml and .gml keep it)";
        }
        return "";
    case output_format::matrix_market:
        return "";
    }
    return "";
}

// --- the text ---

constexpr std::size_t block = std::size_t{1} << 16;

// A file's text, handed to the encoder a block at a time.
struct text_out {
    byte_sink& sink;
    std::string text;
    bool ok = true;

    explicit text_out(byte_sink& s) : sink(s) { text.reserve(block + 4096); }
    void put(std::string_view s) {
        text.append(s);
        if (text.size() >= block) flush();
    }
    void put(char c) { text += c; }
    void number(std::uint64_t v) {
        char digits[24];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    void flush() {
        ok = ok && sink_write(sink, text.data(), text.size());
        text.clear();
    }
};

// Node v's label as the input gave it (a number when it gave none).
void put_label(text_out& out, const graph_input& g, std::uint32_t v) {
    if (g.labels.empty()) return out.number(v);
    out.text.append(g.labels[v]);
}

// An edge's two nodes in the graph's own numbering: a digraph's head back
// from the chain's n + b.
edge graph_edge(const output_layout& l, const graph_input& g, edge e) {
    if (l.kind == chain_kind::directed) e.b -= g.n;
    return e;
}

// A CSV field is quoted when it holds the separator or a quote, or starts or
// ends with a blank (which readers trim); a quote inside is doubled.
void put_csv_label(text_out& out, const graph_input& g, std::uint32_t v) {
    if (g.labels.empty()) return out.number(v);
    const std::string_view s = g.labels[v];
    const bool quote = s.find_first_of(",\"") != std::string_view::npos || s.front() == ' ' || s.front() == '\t' ||
                       s.back() == ' ' || s.back() == '\t';
    if (!quote) return out.text.append(s), void();
    out.put('"');
    for (const char c : s) c == '"' ? out.text.append("\"\"") : out.text.append(1, c);
    out.put('"');
}

void write_edge_list(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    const bool csv = l.format == output_format::csv;
    for (const edge& chain : edges) {
        const edge e = graph_edge(l, g, chain);
        csv ? put_csv_label(out, g, e.a) : put_label(out, g, e.a);
        out.put(l.separator);
        csv ? put_csv_label(out, g, e.b) : put_label(out, g, e.b);
        out.put('\n');
        if (out.text.size() >= block) out.flush();
    }
}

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

void write_graphml(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    const bool two_mode = l.kind == chain_kind::two_mode;
    const bool named = l.positional_ids;
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
            "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n");
    if (named) out.put("  <key id=\"name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n");
    if (two_mode) out.put("  <key id=\"bipartite\" for=\"node\" attr.name=\"bipartite\" attr.type=\"int\"/>\n");
    out.put(l.kind == chain_kind::directed ? "  <graph id=\"G\" edgedefault=\"directed\">\n"
                                           : "  <graph id=\"G\" edgedefault=\"undirected\">\n");
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.put("    <node id=\"");
        put_graphml_id(out, l, g, v);
        if (!named && !two_mode) {
            out.put("\"/>\n");
            continue;
        }
        out.put("\">");
        if (named) {
            out.put("<data key=\"name\">");
            put_xml(out, g.labels[v], false);
            out.put("</data>");
        }
        if (two_mode) out.put(v < g.n1 ? "<data key=\"bipartite\">0</data>" : "<data key=\"bipartite\">1</data>");
        out.put("</node>\n");
    }
    for (const edge& chain : edges) {
        const edge e = graph_edge(l, g, chain);
        out.put("    <edge source=\"");
        put_graphml_id(out, l, g, e.a);
        out.put("\" target=\"");
        put_graphml_id(out, l, g, e.b);
        out.put("\"/>\n");
    }
    out.put("  </graph>\n</graphml>\n");
}

// A GML string's characters: printable ASCII as it is, but for the quote,
// an ampersand that would read as a character reference, and every other
// character as "&#N;" (GML files are ASCII; NetworkX refuses any other byte).
void put_gml_string(text_out& out, std::string_view s) {
    out.put('"');
    for (std::size_t at = 0; at < s.size();) {
        std::uint32_t c = 0;
        next_code_point(s, &at, &c);  // the label was checked
        const bool reference_like = c == '&' && [&] {
            std::size_t k = at + (at < s.size() && s[at] == '#');
            const std::size_t from = k;
            while (k < s.size() && std::isalnum(static_cast<unsigned char>(s[k]))) ++k;
            return k > from && k < s.size() && s[k] == ';';
        }();
        if (c >= 0x20 && c < 0x7f && c != '"' && !reference_like) out.text += char(c);
        else out.text.append("&#"), out.number(c), out.put(';');
    }
    out.put('"');
}

void write_gml(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    out.put(l.kind == chain_kind::directed ? "graph [\n  directed 1\n" : "graph [\n  directed 0\n");
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.put("  node [ id ");
        out.number(v);
        out.put(" label ");
        if (g.labels.empty()) out.put('"'), out.number(v), out.put('"');
        else put_gml_string(out, g.labels[v]);
        if (l.kind == chain_kind::two_mode) out.put(v < g.n1 ? " bipartite 0" : " bipartite 1");
        out.put(" ]\n");
    }
    for (const edge& chain : edges) {
        const edge e = graph_edge(l, g, chain);
        out.put("  edge [ source ");
        out.number(e.a);
        out.put(" target ");
        out.number(e.b);
        out.put(" ]\n");
    }
    out.put("]\n");
}

void write_pajek(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    out.put("*Vertices ");
    out.number(g.n);
    if (l.kind == chain_kind::two_mode) out.put(' '), out.number(g.n1);
    out.put('\n');
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.number(std::uint64_t{v} + 1);
        out.put(" \"");
        put_label(out, g, v);
        out.put("\"\n");
    }
    out.put(l.kind == chain_kind::directed ? "*Arcs\n" : "*Edges\n");
    for (const edge& chain : edges) {
        const edge e = graph_edge(l, g, chain);
        out.number(std::uint64_t{e.a} + 1);
        out.put(' ');
        out.number(std::uint64_t{e.b} + 1);
        out.put('\n');
    }
}

void write_matrix_market(text_out& out, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    const bool two_mode = l.kind == chain_kind::two_mode, symmetric = l.kind == chain_kind::undirected;
    out.put(symmetric ? "%%MatrixMarket matrix coordinate pattern symmetric\n"
                      : "%%MatrixMarket matrix coordinate pattern general\n");
    out.number(two_mode ? g.n1 : g.n);
    out.put(' ');
    out.number(two_mode ? g.n - g.n1 : g.n);
    out.put(' ');
    out.number(edges.size());
    out.put('\n');
    for (const edge& chain : edges) {
        edge e = graph_edge(l, g, chain);
        if (two_mode) e.b -= g.n1;
        if (symmetric && e.a < e.b) std::swap(e.a, e.b);  // the lower triangle
        out.number(std::uint64_t{e.a} + 1);
        out.put(' ');
        out.number(std::uint64_t{e.b} + 1);
        out.put('\n');
    }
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

}  // namespace

output_format output_format_of_name(std::string_view name) {
    if (codec_of_name(name) != codec::none) name = name.substr(0, name.rfind('.'));
    if (ends_with(name, ".graphml")) return output_format::graphml;
    if (ends_with(name, ".gml")) return output_format::gml;
    if (ends_with(name, ".net")) return output_format::pajek;
    if (ends_with(name, ".mtx")) return output_format::matrix_market;
    if (ends_with(name, ".csv")) return output_format::csv;
    if (ends_with(name, ".tsv")) return output_format::tsv;
    return output_format::edge_list;
}

std::string output_plan(const output_target& t, const graph_input& g, chain_kind kind, output_layout& l,
                        std::vector<std::string>* notes) {
    l = output_layout{};
    l.format = t.format;
    l.kind = kind;
    const output_format f = t.format;
    l.separator = f == output_format::csv ? ',' : f == output_format::tsv ? '\t' : ' ';
    for (std::size_t v = 0; v < g.labels.size(); ++v) {
        const std::string_view label = g.labels[v];
        if (std::string why = label_refusal(label, f); !why.empty()) return why;
        if (f == output_format::edge_list && label.find(' ') != std::string_view::npos) l.separator = '\t';
    }
    if (kind == chain_kind::two_mode && !g.labels.empty() && (f == output_format::graphml || f == output_format::gml)) {
        // A label may name a node on each side; a GraphML id names one.
        std::vector<std::string_view> side_one;
        for (std::uint32_t v = 0; v < g.n1; ++v) side_one.push_back(g.labels[v]);
        std::sort(side_one.begin(), side_one.end());
        for (std::uint32_t v = g.n1; v < g.n && !l.positional_ids; ++v) {
            l.positional_ids = std::binary_search(side_one.begin(), side_one.end(), g.labels[v]);
        }
        if (l.positional_ids && f == output_format::graphml) {
            notes->push_back("a label names a node on each side: the GraphML ids are n0 to n" + std::to_string(g.n - 1) +
                             " and the labels their nodes' \"name\"");
        }
        if (l.positional_ids && f == output_format::gml) {
            notes->push_back("a label names a node on each side: the GML labels repeat (each node has its own id)");
        }
    }
    if (edge_list_format(f)) {
        if (const std::uint64_t isolated = isolated_nodes(g)) {
            notes->push_back(std::to_string(isolated) + " nodes have no edge, so no line in an edge list: .graphml, "
                             ".gml, .net and .mtx keep them");
        }
    }
    if (f == output_format::matrix_market && !labels_count_from_one(g, kind)) {
        notes->push_back(kind == chain_kind::two_mode
                             ? "Matrix Market has no labels: side one's node k is row k + 1 and side two's column k + 1, "
                               "numbered from 0 on each side as above (.graphml, .gml and .net keep the labels)"
                             : "Matrix Market has no labels: node k (numbered as above) is row and column k + 1 "
                               "(.graphml, .gml and .net keep the labels)");
    }
    return "";
}

std::string output_write(output_target& t, const output_layout& l, const graph_input& g, const std::vector<edge>& edges) {
    byte_sink sink;
    bool ok = sink_open(sink, t.fd, t.kind);
    if (ok) {
        text_out out(sink);
        switch (l.format) {
        case output_format::edge_list:
        case output_format::csv:
        case output_format::tsv: write_edge_list(out, l, g, edges); break;
        case output_format::graphml: write_graphml(out, l, g, edges); break;
        case output_format::gml: write_gml(out, l, g, edges); break;
        case output_format::pajek: write_pajek(out, l, g, edges); break;
        case output_format::matrix_market: write_matrix_market(out, l, g, edges); break;
        }
        out.flush();
        ok = out.ok && sink_finish(sink);
    }
    sink_release(sink);
    return output_close(t, ok, sink.error);
}

}  // namespace edge_swaps
