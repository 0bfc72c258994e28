// GML: keys and values, a value an integer, a real (INF, -INF and NAN
// too, as NetworkX writes them), a "string" or a [ list ].  The graph is
// the list of the key graph: its nodes (node [ id ... ]) and edges (edge [
// source ... target ... ]), any other key a property.  Strings are read as
// NetworkX writes them (&amp;, &#233;) and as graph-tool does (\" and \\),
// line breaks in them too; a # outside a string comments out the rest of
// its line.  "directed 1" makes the graph directed where it comes before
// the first edge (NetworkX, graph-tool and igraph write it first); after an
// edge read as undirected it is asked about.  A node names itself once: two
// ids or two labels are refused, as an edge's two sources or targets are.
#include "reading.hpp"

#include "process.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace edge_swaps {

namespace {

using common::format;

// The longest string read: a node's label or a graph's description.
constexpr std::size_t max_string_bytes = std::size_t{16} << 20;

enum class token { key, integer, real, string, open, close, end, bad };

struct gml_lexer {
    explicit gml_lexer(line_reader& lines) : r(lines) {}
    line_reader& r;
    std::vector<char> buf = std::vector<char>(std::size_t{1} << 16);
    std::size_t at = 0, end = 0;
    bool eof = false;
    std::uint64_t line = 1;
    std::string text;  // the token's text (a string unescaped)
    std::string error;

    int peek_char() {
        if (at == end && !eof) {
            const long got = reader_read(r, buf.data(), buf.size());
            if (got < 0) return error = r.source.error, eof = true, -1;
            at = 0, end = std::size_t(got), eof = got == 0;
        }
        return at < end ? static_cast<unsigned char>(buf[at]) : -1;
    }
    int get_char() {
        const int c = peek_char();
        if (c >= 0) ++at, line += c == '\n';
        return c;
    }

    token next() {
        int c;
        for (;;) {
            c = get_char();
            if (c == '#') {
                while ((c = get_char()) >= 0 && c != '\n') {
                }
                continue;
            }
            if (c < 0 || !std::isspace(c)) break;
        }
        text.clear();
        if (c < 0) return error.empty() ? token::end : token::bad;
        if (c == '[') return token::open;
        if (c == ']') return token::close;
        if (c == '"') return string();
        if (std::isalpha(c) || c == '_') {
            text += char(c);
            while ((c = peek_char()) >= 0 && (std::isalnum(c) || c == '_')) text += char(get_char());
            return text == "INF" || text == "NAN" ? token::real : token::key;
        }
        if (std::isdigit(c) || c == '-' || c == '+' || c == '.') {
            text += char(c);
            // A signed infinity, as NetworkX writes one: -INF.
            if ((c == '-' || c == '+') && peek_char() == 'I') {
                while ((c = peek_char()) >= 0 && std::isalpha(c)) text += char(get_char());
                return text.substr(1) == "INF" ? token::real : token::bad;
            }
            bool real = c == '.';
            while ((c = peek_char()) >= 0 && (std::isdigit(c) || c == '.' || c == 'e' || c == 'E' ||
                                              ((c == '-' || c == '+') && (text.back() == 'e' || text.back() == 'E')))) {
                real |= !std::isdigit(c);
                text += char(get_char());
            }
            return real ? token::real : token::integer;
        }
        text = char(c);
        return token::bad;
    }

    token string() {
        int c;
        while ((c = get_char()) >= 0 && c != '"') {
            if (c == '\\' && (peek_char() == '"' || peek_char() == '\\')) c = get_char();
            if (text.size() == max_string_bytes) return error = "a string longer than 16 MiB", token::bad;
            text += char(c);
        }
        if (c < 0) return error = error.empty() ? "a string that never ends" : error, token::bad;
        text = decode_entities(text);
        return token::string;
    }
};

const char* type_of(token t) { return t == token::integer ? "long" : t == token::real ? "double" : "string"; }

// A column's type once another value's is seen: long, then double, then string.
void widen(text_column& c, token t) {
    const std::string to = type_of(t);
    if (c.type.empty() || c.type == to || c.type == "string") return c.type = c.type.empty() ? to : c.type, void();
    c.type = c.type == "long" && to == "double" ? "double" : to == "long" && c.type == "double" ? "double" : "string";
}

// The column of that name, made at the name's first appearance.
text_column& column_named(std::map<std::string, int>& index, std::vector<text_column>& columns, const std::string& name) {
    const auto [at, fresh] = index.try_emplace(name, int(columns.size()));
    if (fresh) {
        text_column c;
        c.name = name;
        columns.push_back(std::move(c));
    }
    return columns[std::size_t(at->second)];
}

struct property {
    std::string key, value;
    token kind;
};

struct gml {
    explicit gml(reading& r) : in(r), lex(r.r) {}
    reading& in;
    gml_lexer lex;
    token t = token::end;
    int graphs = 0;
    std::map<std::string, int> node_column, edge_column;
    std::vector<std::string> skipped;  // list-valued properties, said once each
    std::vector<std::string> dropped;  // edge properties dropped
    std::uint64_t edges_with_data = 0;
    bool directed_said = false;  // a directed key came before the first edge
    bool edges_begun = false;

    std::string refuse(const std::string& what) const { return in.at(lex.line, what); }
    std::string unexpected() const {
        if (t == token::bad) return lex.error.empty() ? refuse("unexpected \"" + shown(lex.text) + "\"") : refuse(lex.error);
        return refuse(t == token::end ? "the file ends inside a list" : "expected a key, found \"" + shown(lex.text) + "\"");
    }

    // Refuses a key given twice in a node's or an edge's list, by the line
    // its list began on.
    std::string once(const std::vector<property>& pairs, const char* key, const char* what, std::uint64_t line) const {
        const property* first = nullptr;
        for (const property& p : pairs) {
            if (p.key != key) continue;
            if (first) {
                return in.at(line, format("%s has two %ss, \"%s\" and \"%s\"", what, key, shown(first->value).c_str(),
                                          shown(p.value).c_str()));
            }
            first = &p;
        }
        return "";
    }

    // Skips the value that follows a key (a whole list for [).
    std::string skip_value() {
        t = lex.next();
        if (t == token::integer || t == token::real || t == token::string) return "";
        if (t != token::open) return unexpected();
        for (int depth = 1; depth;) {
            t = lex.next();
            if (t == token::open) ++depth;
            else if (t == token::close) --depth;
            else if (t == token::end || t == token::bad) return unexpected();
        }
        return "";
    }

    // The key-value pairs of a node's or an edge's list, lists skipped.
    std::string read_pairs(std::vector<property>& pairs, const char* whose) {
        pairs.clear();
        for (;;) {
            t = lex.next();
            if (t == token::close) return "";
            if (t != token::key) return unexpected();
            const std::string key = lex.text;
            t = lex.next();
            if (t == token::open) {
                if (std::find(skipped.begin(), skipped.end(), key) == skipped.end()) {
                    skipped.push_back(key);
                    in.out.notes.push_back(format("the %s property %s (a list) is skipped", whose, quoted(key).c_str()));
                }
                for (int depth = 1; depth;) {
                    t = lex.next();
                    if (t == token::open) ++depth;
                    else if (t == token::close) --depth;
                    else if (t == token::end || t == token::bad) return unexpected();
                }
                continue;
            }
            if (t != token::integer && t != token::real && t != token::string) return unexpected();
            pairs.push_back({key, lex.text, t});
        }
    }

    std::string read_node(std::vector<property>& pairs, std::uint64_t line) {
        if (std::string why = read_pairs(pairs, "node"); !why.empty()) return why;
        const auto id = std::find_if(pairs.begin(), pairs.end(), [](const property& p) { return p.key == "id"; });
        if (id == pairs.end()) return refuse("a node without an id");
        if (std::string why = once(pairs, "id", "a node", line); !why.empty()) return why;
        if (std::string why = once(pairs, "label", ("the node id " + shown(id->value)).c_str(), line); !why.empty()) return why;
        std::uint32_t v;
        if (!in.g.node(id->value, 0, &v)) return in.stopped(lex.line);
        bool twice;
        if (!in.g.declare(v, &twice)) return in.stopped(lex.line);
        if (twice) return refuse("the node id " + shown(id->value) + " is given twice");
        for (const property& p : pairs) {
            if (p.key == "id") continue;
            text_column& c = column_named(node_column, in.g.node_columns, p.key);
            if (c.values.size() >= in.g.declarations) continue;  // a key again: the first value holds
            widen(c, p.kind);
            if (!in.g.put(c, in.g.declarations - 1, p.value)) return in.stopped(lex.line);
        }
        return "";
    }

    std::string read_edge(std::vector<property>& pairs, std::uint64_t line) {
        if (std::string why = read_pairs(pairs, "edge"); !why.empty()) return why;
        for (const char* key : {"source", "target"}) {
            if (std::string why = once(pairs, key, "an edge", line); !why.empty()) return why;
        }
        // GML's graph is undirected unless a directed key said otherwise first.
        if (!edges_begun && !directed_said && !in.options.kind) {
            if (std::string why = in.say_directed(false, line, "an edge with no directed key before it"); !why.empty()) return why;
        }
        edges_begun = true;
        const property *source = nullptr, *target = nullptr;
        for (const property& p : pairs) {
            if (p.key == "source" && !source) source = &p;
            if (p.key == "target" && !target) target = &p;
        }
        if (!source || !target) return refuse("an edge without a source and a target");
        std::uint32_t a, b;
        if (!in.g.node(source->value, 0, &a) || !in.g.node(target->value, 0, &b)) return in.stopped(lex.line);
        in.g.named(a, lex.line);
        in.g.named(b, lex.line);
        bool kept;
        if (!in.g.pair(a, b, in.out, &kept)) return in.stopped(lex.line);
        bool any = false;
        for (const property& p : pairs) {
            if (&p == source || &p == target || p.key == "id") continue;
            any = true;
            if (std::find(dropped.begin(), dropped.end(), p.key) == dropped.end()) dropped.push_back(p.key);
            if (!in.options.keep_columns || !kept) continue;
            text_column& c = column_named(edge_column, in.g.edge_columns, p.key);
            if (c.values.size() >= in.g.edges.size()) continue;
            widen(c, p.kind);
            if (!in.g.put(c, in.g.edges.size() - 1, p.value)) return in.stopped(lex.line);
        }
        edges_with_data += any;
        return "";
    }

    std::string read_graph_list() {
        std::vector<property> pairs;
        for (;;) {
            t = lex.next();
            if (t == token::close) return "";
            if (t != token::key) return unexpected();
            const std::string key = lex.text;
            if (key == "node" || key == "edge") {
                const std::uint64_t line = lex.line;
                t = lex.next();
                if (t != token::open) return refuse("expected [ after " + key);
                std::string why = key == "node" ? read_node(pairs, line) : read_edge(pairs, line);
                if (!why.empty()) return why;
            } else if (key == "directed") {
                t = lex.next();
                if (t != token::integer) return unexpected();
                directed_said = directed_said || !edges_begun;
                if (std::string why = in.say_directed(lex.text != "0", lex.line, "directed " + lex.text); !why.empty()) return why;
            } else if (std::string why = skip_value(); !why.empty()) {
                return why;
            }
        }
    }

    std::string run() {
        for (;;) {
            t = lex.next();
            if (t == token::end) break;
            if (t != token::key) return unexpected();
            if (lex.text != "graph") {
                if (std::string why = skip_value(); !why.empty()) return why;
                continue;
            }
            if (graphs++) return refuse("a second graph: a file holds one graph here");
            t = lex.next();
            if (t != token::open) return refuse("expected [ after graph");
            if (std::string why = read_graph_list(); !why.empty()) return why;
        }
        if (!lex.error.empty()) return format("cannot read %s: %s", in.path, lex.error.c_str());
        return graphs ? "" : format("%s: no graph [ ... ] in the GML file", in.path);
    }
};

}  // namespace

// A first line (after # comments) that opens GML's graph or its header
// keys.
bool gml_head(std::string_view head) {
    const std::string_view gml = first_line(head, "#");
    return gml.substr(0, 7) == "Creator" || gml.substr(0, 7) == "Version" ||
           (gml.substr(0, 5) == "graph" && (gml.size() == 5 || std::strchr(" \t[", gml[5])));
}

std::string read_gml(reading& in) {
    read_as_one_set(in);
    gml g(in);
    if (std::string why = g.run(); !why.empty()) return why;
    std::uint32_t node;
    std::uint64_t at;
    if (in.g.undeclared_node(&node, &at)) {
        return in.at(at, format("an edge names the node id %s, which no node has", shown(in.g.sides[0].texts[node]).c_str()));
    }
    if (g.edges_with_data && !in.options.keep_columns) {
        const std::string names = listed(g.dropped);
        in.out.weighted_edges = g.edges_with_data;
        in.out.dropped_data = names;
    }
    if (std::string why = sides_from_property(in); !why.empty()) return why;
    static const char* const candidates[] = {"label", "name", nullptr};
    return names_from_property(in, candidates, in.g.declarations > 0, "");
}

}  // namespace edge_swaps
