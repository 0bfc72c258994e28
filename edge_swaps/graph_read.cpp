#include "graph_files.hpp"

#include "driver.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <igraph/igraph.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace edge_swaps {

namespace {

using bench::format;

enum class file_format { edge_list, matrix_market, graphml, gml, pajek };

const char* format_name(file_format f) {
    switch (f) {
    case file_format::matrix_market: return "Matrix Market";
    case file_format::graphml: return "GraphML";
    case file_format::gml: return "GML";
    case file_format::pajek: return "Pajek";
    case file_format::edge_list: return "an edge list";
    }
    return "";
}

std::string read_error(const char* path, const line_reader& r) {
    return format("cannot read %s: %s", path, r.source.error.c_str());
}

bool starts_with_nocase(std::string_view s, std::string_view head) {
    if (s.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != head[i]) return false;
    }
    return true;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// --- labels and pairs, shared by every format ---

// An integer written as std::to_string writes it, so that the text comes
// back the same: no sign but "-", no leading zeros, no "-0".
bool canonical_integer(std::string_view s, std::int64_t* value) {
    const char* end = s.data() + s.size();
    const auto [at, ec] = std::from_chars(s.data(), end, *value);
    if (ec != std::errc() || at != end) return false;
    const std::size_t digits = s.size() - (s[0] == '-');
    return (digits == 1 || s[s.size() - digits] != '0') && s != "-0";
}

// The labels as they come, two per pair for an edge list or one per vertex.
// While every label is an integer only the numbers are kept; at the first
// that is not, all become strings numbered by first appearance.
struct label_table {
    bool numeric = true;
    std::vector<std::int64_t> numbers;
    absl::flat_hash_map<std::string, std::uint32_t> ids;
    std::vector<std::string> names;
    std::vector<std::uint32_t> entries;  // the node of each label, once strings

    std::uint32_t id_of(std::string_view label) {
        const auto [at, fresh] = ids.try_emplace(std::string(label), std::uint32_t(names.size()));
        if (fresh) names.emplace_back(label);
        return at->second;
    }
    void make_strings() {
        numeric = false;
        entries.reserve(numbers.capacity());
        for (std::int64_t v : numbers) entries.push_back(id_of(std::to_string(v)));
        numbers = {};
    }
    void add(std::string_view label) {
        std::int64_t v;
        if (numeric && canonical_integer(label, &v)) return numbers.push_back(v);
        if (numeric) make_strings();
        entries.push_back(id_of(label));
    }
    std::size_t size() const { return numeric ? numbers.size() : entries.size(); }
};

// Numbers the nodes: integers in increasing order (labels kept unless they
// are 0..n-1), strings in order of first appearance.  Returns the node of
// each label added, or empty with *why set.
std::vector<std::uint32_t> number_labels(label_table& t, const char* path, graph_input& out, std::string* why) {
    if (!t.numeric) {
        if (t.names.size() > 4294967295u) return *why = format("%s: more than 2^32 - 1 nodes", path), std::vector<std::uint32_t>{};
        out.n = std::uint32_t(t.names.size());
        out.numeric_labels = false;
        for (const std::string& l : t.names) out.labels.push_back(l);
        return std::move(t.entries);
    }
    std::vector<std::int64_t> sorted = t.numbers;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > 4294967295u) return *why = format("%s: more than 2^32 - 1 nodes", path), std::vector<std::uint32_t>{};
    out.n = std::uint32_t(sorted.size());
    const bool identity = sorted.empty() || (sorted.front() == 0 && sorted.back() == std::int64_t(out.n) - 1);
    std::vector<std::uint32_t> nodes(t.numbers.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        nodes[k] = identity ? std::uint32_t(t.numbers[k])
                            : std::uint32_t(std::lower_bound(sorted.begin(), sorted.end(), t.numbers[k]) - sorted.begin());
    }
    if (!identity) {
        for (std::int64_t v : sorted) out.labels.push_back(std::to_string(v));
    }
    t.numbers = {};
    return nodes;
}

// Keeps a pair as an edge unless it is a loop, a pair again in an order
// already seen, or (undirected) the reverse of a kept one: of a digraph, a
// pair in both orders is two arcs.  A two-mode pair {a, n1 + x} is never a
// loop nor the reverse of another.
struct pair_filter {
    absl::flat_hash_set<std::uint64_t> seen;  // ordered pairs
    bool directed = false;

    void add(std::uint32_t a, std::uint32_t b, graph_input& out) {
        if (a == b) {
            ++out.loops_dropped;
        } else if (!seen.insert(std::uint64_t{a} << 32 | b).second) {
            ++out.duplicates_dropped;
        } else if (!directed && seen.contains(std::uint64_t{b} << 32 | a)) {
            ++out.reversed_pairs;
        } else {
            out.edges.push_back({a, b});
        }
    }
};

std::string check_edges(const char* path, const graph_input& out) {
    if (out.edges.size() > max_edges) return format("%s: more than 2^32 - 1 edges", path);
    return "";
}

// --- edge lists ---

enum class separator { blanks, tabs, commas };

separator separator_of(std::string_view name, std::string_view first) {
    if (ends_with(name, ".csv")) return separator::commas;
    if (ends_with(name, ".tsv")) return separator::tabs;
    if (first.find('\t') != std::string_view::npos) return separator::tabs;
    const std::size_t comma = first.find(','), blank = first.find(' ');
    return comma < blank ? separator::commas : separator::blanks;
}

// The next field from *rest (which is left after its separator): a quoted
// one unquoted into scratch ("" for a quote) where fields have a separator
// of their own.
std::string_view next_field(std::string_view* rest, separator sep, std::string& scratch) {
    std::string_view s = *rest;
    if (sep == separator::blanks) {
        s = trim(s);
        const std::size_t end = std::min(s.find(' '), s.find('\t'));
        *rest = end == std::string_view::npos ? std::string_view{} : s.substr(end);
        return s.substr(0, end);
    }
    const char mark = sep == separator::tabs ? '\t' : ',';
    s = trim(s);
    if (!s.empty() && s.front() == '"') {
        scratch.clear();
        std::size_t k = 1;
        for (; k < s.size(); ++k) {
            if (s[k] == '"' && (k + 1 == s.size() || s[k + 1] != '"')) break;
            scratch += s[k];
            k += s[k] == '"';
        }
        const std::size_t end = s.find(mark, k);
        *rest = end == std::string_view::npos ? std::string_view{} : s.substr(end + 1);
        return scratch;
    }
    const std::size_t end = s.find(mark);
    *rest = end == std::string_view::npos ? std::string_view{} : s.substr(end + 1);
    return trim(s.substr(0, end));
}

struct edge_line {
    std::string a, b;
    bool more = false;  // data after the two labels
};

bool split_line(std::string_view line, separator sep, edge_line& e) {
    std::string scratch;
    std::string_view rest = line;
    e.a = next_field(&rest, sep, scratch);
    if (rest.data() == nullptr && sep != separator::blanks) return false;
    e.b = next_field(&rest, sep, scratch);
    rest = trim(rest);
    e.more = !rest.empty() && rest != "{}";
    return !e.a.empty() && !e.b.empty();
}

bool is_number(const std::string& s) {
    char* end;
    std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
}

bool known_header(const edge_line& e) {
    static const char* const pairs[][2] = {{"source", "target"}, {"from", "to"}, {"src", "dst"}, {"node1", "node2"}};
    std::string a = e.a, b = e.b;
    for (auto& s : {&a, &b}) std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& p : pairs) {
        if (a == p[0] && b == p[1]) return true;
    }
    return false;
}

// The data lines of an edge list, the first held back until the second
// tells whether it is a header.
struct edge_list_state {
    label_table labels;
    label_table second;  // a two-mode graph's second column
    bool two_mode = false;
    edge_line first;
    std::uint64_t first_number = 0;
    std::uint64_t data_lines = 0;
    bool pending = false;

    void take(const edge_line& e, graph_input& out) {
        labels.add(e.a);
        (two_mode ? second : labels).add(e.b);
        out.weighted_edges += e.more;
    }
    void line(const edge_line& e, std::uint64_t number, graph_input& out) {
        ++data_lines;
        if (data_lines == 1 && known_header(e)) {
            out.header_line = number;
        } else if (data_lines == 1 && !is_number(e.a) && !is_number(e.b)) {
            first = e, first_number = number, pending = true;
        } else {
            if (pending && is_number(e.a) && is_number(e.b)) out.header_line = first_number;
            else if (pending) take(first, out);
            pending = false;
            take(e, out);
        }
    }
    void finish(graph_input& out) {
        if (pending) take(first, out);
        pending = false;
    }
};

// Numbers each side on its own and puts side two after side one, both
// sides' labels kept (a label may name a node on each side).
std::string number_sides(edge_list_state& state, const char* path, graph_input& out) {
    graph_input one, two;
    std::string why;
    const std::vector<std::uint32_t> a = number_labels(state.labels, path, one, &why);
    if (!why.empty()) return why;
    const std::vector<std::uint32_t> x = number_labels(state.second, path, two, &why);
    if (!why.empty()) return why;
    if (std::uint64_t{one.n} + two.n > 4294967295u) return format("%s: more than 2^32 - 1 nodes", path);
    out.n1 = one.n;
    out.n = one.n + two.n;
    out.numeric_labels = one.numeric_labels && two.numeric_labels;
    for (graph_input* side : {&one, &two}) {
        if (side->labels.empty()) {
            for (std::uint32_t v = 0; v < side->n; ++v) out.labels.push_back(std::to_string(v));
        } else {
            for (std::size_t k = 0; k < side->labels.size(); ++k) out.labels.push_back(side->labels[k]);
        }
    }
    pair_filter filter;
    filter.seen.reserve(a.size());
    out.edges.reserve(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) filter.add(a[k], out.n1 + x[k], out);
    return "";
}

std::string read_edge_list(line_reader& r, const char* path, std::string_view name, chain_kind kind,
                           graph_input& out) {
    edge_list_state state;
    state.two_mode = kind == chain_kind::two_mode;
    std::string_view line;
    separator sep = separator::blanks;
    int got;
    while ((got = next_line(r, &line)) == 1) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == '%') continue;
        if (state.data_lines == 0) sep = separator_of(name, line);
        edge_line e;
        if (!split_line(line, sep, e)) {
            return format("%s:%llu: expected two node labels separated by %s", path,
                          static_cast<unsigned long long>(r.number),
                          sep == separator::commas ? "a comma" : sep == separator::tabs ? "a tab" : "blanks");
        }
        state.line(e, r.number, out);
    }
    if (got < 0) return read_error(path, r);
    state.finish(out);
    std::string why;
    if (state.two_mode) {
        why = number_sides(state, path, out);
        if (out.weighted_edges) out.dropped_data = "columns after the second";
        return why.empty() ? check_edges(path, out) : why;
    }
    const std::vector<std::uint32_t> nodes = number_labels(state.labels, path, out, &why);
    if (!why.empty()) return why;
    pair_filter filter;
    filter.directed = kind == chain_kind::directed;
    filter.seen.reserve(nodes.size() / 2);
    out.edges.reserve(nodes.size() / 2);
    for (std::size_t k = 0; k + 1 < nodes.size(); k += 2) filter.add(nodes[k], nodes[k + 1], out);
    if (out.weighted_edges) out.dropped_data = "columns after the second";
    return check_edges(path, out);
}

// --- Matrix Market ---

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> w;
    std::string scratch;
    for (s = trim(s); !s.empty(); s = trim(s)) w.push_back(next_field(&s, separator::blanks, scratch));
    return w;
}

bool parse_u64(std::string_view s, std::uint64_t* v) {
    const auto [at, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    return ec == std::errc() && at == s.data() + s.size();
}

// The banner "%%MatrixMarket matrix coordinate FIELD SYMMETRY".
std::string read_banner(std::string_view line, const char* path, std::string* field, std::string* symmetry) {
    const std::vector<std::string_view> w = words(line);
    auto lower = [](std::string_view s) {
        std::string t(s);
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    if (w.size() != 5 || lower(w[1]) != "matrix") return format("%s:1: expected \"%%%%MatrixMarket matrix coordinate FIELD SYMMETRY\"", path);
    if (lower(w[2]) != "coordinate") return format("%s: a dense (%s) Matrix Market file: only coordinate files are read", path, std::string(w[2]).c_str());
    *field = lower(w[3]);
    *symmetry = lower(w[4]);
    if (*field != "pattern" && *field != "real" && *field != "integer" && *field != "complex") {
        return format("%s:1: unknown Matrix Market field \"%s\"", path, std::string(w[3]).c_str());
    }
    return "";
}

// The size line "rows columns entries": a square matrix, or with two_mode
// any.
std::string read_size_line(const std::vector<std::string_view>& w, const char* path, unsigned long long number,
                           bool two_mode, std::uint64_t* entries, graph_input& out) {
    if (w.size() != 3 || !parse_u64(w[0], &out.rows) || !parse_u64(w[1], &out.cols) || !parse_u64(w[2], entries)) {
        return format("%s:%llu: expected the size line: rows, columns, entries", path, number);
    }
    if (out.rows != out.cols && !two_mode) {
        return format("%s: a rectangular matrix (%llu rows, %llu columns) is a two-mode network: give --bipartite",
                      path, static_cast<unsigned long long>(out.rows), static_cast<unsigned long long>(out.cols));
    }
    if (out.rows + (two_mode ? out.cols : 0) > 4294967295u) return format("%s: more than 2^32 - 1 nodes", path);
    out.edges.reserve(std::min<std::uint64_t>(*entries, max_edges));
    return "";
}

// One entry "i j [value ...]", as the pair {i - 1, j - 1}, or with two_mode
// {i - 1, rows + j - 1}.
std::string read_entry(const std::vector<std::string_view>& w, const char* path, unsigned long long number,
                       bool two_mode, pair_filter& filter, graph_input& out) {
    std::uint64_t i, j;
    if (w.size() < 2 || !parse_u64(w[0], &i) || !parse_u64(w[1], &j) || i < 1 || j < 1 || i > out.rows || j > out.cols) {
        if (out.rows == out.cols) {
            return format("%s:%llu: expected two indices from 1 to %llu", path, number, static_cast<unsigned long long>(out.rows));
        }
        return format("%s:%llu: expected a row from 1 to %llu and a column from 1 to %llu", path, number,
                      static_cast<unsigned long long>(out.rows), static_cast<unsigned long long>(out.cols));
    }
    out.weighted_edges += w.size() > 2;
    filter.add(std::uint32_t(i - 1), std::uint32_t((two_mode ? out.rows : 0) + j - 1), out);
    return "";
}

// Rows and columns are one node set, or with two_mode, side one the rows and
// side two the columns.
std::string read_matrix_market(line_reader& r, const char* path, chain_kind kind, graph_input& out) {
    std::string_view line;
    std::string field, symmetry;
    if (next_line(r, &line) != 1) return read_error(path, r);
    if (std::string why = read_banner(line, path, &field, &symmetry); !why.empty()) return why;
    if (kind != chain_kind::undirected && symmetry != "general") {
        return format("%s: a %s matrix is an undirected graph: not with %s", path, symmetry.c_str(),
                      kind == chain_kind::directed ? "--directed" : "--bipartite");
    }
    const bool two_mode = kind == chain_kind::two_mode;
    std::uint64_t entries = 0, count = 0;
    bool sized = false;
    pair_filter filter;
    filter.directed = kind == chain_kind::directed;
    int got;
    while ((got = next_line(r, &line)) == 1) {
        line = trim(line);
        if (line.empty() || line[0] == '%') continue;
        const unsigned long long number = r.number;
        std::string why;
        if (sized && ++count > entries) {
            why = format("%s:%llu: more entries than the size line's %llu", path, number, static_cast<unsigned long long>(entries));
        } else {
            why = sized ? read_entry(words(line), path, number, two_mode, filter, out)
                        : read_size_line(words(line), path, number, two_mode, &entries, out);
        }
        if (!why.empty()) return why;
        sized = true;
    }
    if (got < 0) return read_error(path, r);
    if (!sized) return format("%s: no size line", path);
    if (count < entries) return format("%s: the size line says %llu entries, the file has %llu", path,
                                       static_cast<unsigned long long>(entries), static_cast<unsigned long long>(count));
    // The labels 1..n are the one part that grows with n rather than with the
    // entries: a matrix of few entries and many rows is refused before them.
    const std::uint64_t label_bytes = (out.rows + (two_mode ? out.cols : 0)) * sizeof(std::string);
    if (label_bytes > bench::graph_memory_limit()) {
        return format("%s: %llu nodes' labels need %llu bytes, more than the %llu bytes allowed (half the machine's "
                      "memory)", path, static_cast<unsigned long long>(out.rows + (two_mode ? out.cols : 0)),
                      static_cast<unsigned long long>(label_bytes),
                      static_cast<unsigned long long>(bench::graph_memory_limit()));
    }
    out.n = std::uint32_t(out.rows + (two_mode ? out.cols : 0));
    out.n1 = two_mode ? std::uint32_t(out.rows) : 0;
    for (std::uint32_t v = 1; v <= out.rows; ++v) out.labels.push_back(std::to_string(v));
    for (std::uint32_t v = 1; two_mode && v <= out.cols; ++v) out.labels.push_back(std::to_string(v));
    if (out.weighted_edges) out.dropped_data = field + " values";
    return check_edges(path, out);
}

// --- GraphML, GML and Pajek, through igraph ---

std::string igraph_reason;

// The first reason: an error passed up through igraph's own calls comes
// back with less to say.
void keep_igraph_error(const char* reason, const char*, int, igraph_error_t) {
    if (igraph_reason.empty() && reason) igraph_reason = reason;
    IGRAPH_FINALLY_FREE();
}

void ignore_igraph_warning(const char*, const char*, int) {}

ssize_t cookie_read(void* cookie, char* buf, std::size_t size) {
    const long got = reader_read(*static_cast<line_reader*>(cookie), buf, size);
    if (got < 0) errno = EIO;
    return got;
}

// Whether the vertex attribute is a string one (else numeric or boolean).
bool string_attribute(const igraph_t& g, const char* attr) {
    igraph_strvector_t names;
    igraph_vector_int_t types;
    igraph_strvector_init(&names, 0);
    igraph_vector_int_init(&types, 0);
    igraph_cattribute_list(&g, nullptr, nullptr, &names, &types, nullptr, nullptr);
    bool is_string = false;
    for (igraph_integer_t k = 0; k < igraph_strvector_size(&names); ++k) {
        if (std::strcmp(igraph_strvector_get(&names, k), attr) == 0) is_string = VECTOR(types)[k] == IGRAPH_ATTRIBUTE_STRING;
    }
    igraph_vector_int_destroy(&types);
    igraph_strvector_destroy(&names);
    return is_string;
}

// The UTF-8 bytes of a code point.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) return out += char(c), void();
    if (c < 0x800) return out += char(0xc0 | c >> 6), out += char(0x80 | (c & 0x3f)), void();
    if (c < 0x10000) return out += char(0xe0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3f)), out += char(0x80 | (c & 0x3f)), void();
    out += char(0xf0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3f)), out += char(0x80 | (c >> 6 & 0x3f)), out += char(0x80 | (c & 0x3f));
}

// The text with its character references (&#38;, &#x26;) and the five XML
// entities decoded: igraph hands GraphML's and GML's strings over with them
// (NetworkX writes "&" in a GML label as "&amp;", libxml2 gives "&#38;").
std::string decode_entities(const std::string& s) {
    static const char* const named[][2] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const std::size_t semi = s[k] == '&' ? s.find(';', k) : std::string::npos;
        if (semi == std::string::npos || semi - k > 10) {
            out += s[k];
            continue;
        }
        const std::string name = s.substr(k + 1, semi - k - 1);
        std::uint32_t code = 0;
        const bool hex = name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X');
        const char* digits = name.c_str() + (hex ? 2 : 1);
        const auto [end, ec] = std::from_chars(digits, name.c_str() + name.size(), code, hex ? 16 : 10);
        const bool numeric = name.size() > 1 && name[0] == '#' && ec == std::errc() && *end == '\0' && code && code < 0x110000;
        const char* text = nullptr;
        for (const auto& n : named) text = name == n[0] ? n[1] : text;
        if (!numeric && !text) {
            out += s[k];
            continue;
        }
        numeric ? append_utf8(out, code) : void(out += text);
        k = semi;
    }
    return out;
}

// A vertex's label from a string or numeric attribute, or its index.
std::string vertex_label(const igraph_t& g, const char* attr, bool is_string, igraph_integer_t v) {
    if (!attr) return std::to_string(v);
    if (is_string) return decode_entities(igraph_cattribute_VAS(&g, attr, v));
    const double x = igraph_cattribute_VAN(&g, attr, v);
    if (x == double(std::int64_t(x))) return std::to_string(std::int64_t(x));
    return format("%.17g", x);
}

// The first of the format's naming attributes whose labels tell every
// vertex apart (GraphML: the node id; GML: label, then id; Pajek: the
// vertex names, which igraph reads as id or name), else none (the index).
std::vector<std::uint32_t> igraph_nodes(const igraph_t& g, file_format f, const char* path, graph_input& out, std::string* why) {
    static const char* const graphml[] = {"id", nullptr}, *const gml[] = {"label", "id", nullptr},
                             *const pajek[] = {"id", "name", nullptr};
    const char* const* names = f == file_format::graphml ? graphml : f == file_format::gml ? gml : pajek;
    const igraph_integer_t n = igraph_vcount(&g);
    for (;; ++names) {
        if (*names && !igraph_cattribute_has_attr(&g, IGRAPH_ATTRIBUTE_VERTEX, *names)) continue;
        label_table t;
        const bool is_string = *names && string_attribute(g, *names);
        for (igraph_integer_t v = 0; v < n; ++v) t.add(vertex_label(g, *names, is_string, v));
        graph_input trial;
        std::vector<std::uint32_t> nodes = number_labels(t, path, trial, why);
        if (!why->empty()) return {};
        if (trial.n != n && *names) continue;
        out.n = trial.n, out.labels = std::move(trial.labels), out.numeric_labels = trial.numeric_labels;
        return nodes;
    }
}

// The edge attributes' names, as "weight, color".
std::string edge_attributes(const igraph_t& g) {
    igraph_strvector_t names;
    igraph_strvector_init(&names, 0);
    igraph_cattribute_list(&g, nullptr, nullptr, nullptr, nullptr, &names, nullptr);
    std::string all;
    for (igraph_integer_t k = 0; k < igraph_strvector_size(&names); ++k) {
        const std::string name = igraph_strvector_get(&names, k);
        if (name == "id") continue;  // GML's and GraphML's edge ids name, not weigh
        all += (all.empty() ? "" : ", ") + name;
    }
    igraph_strvector_destroy(&names);
    return all;
}

std::string graph_from_igraph(const igraph_t& g, file_format f, const char* path, chain_kind kind, graph_input& out) {
    if (igraph_vcount(&g) > 4294967295) return format("%s: more than 2^32 - 1 nodes", path);
    if (kind == chain_kind::directed && !igraph_is_directed(&g)) {
        return format("%s: the file says its graph is undirected: not with --directed", path);
    }
    std::string why;
    const std::vector<std::uint32_t> nodes = igraph_nodes(g, f, path, out, &why);
    if (!why.empty()) return why;
    out.directed = igraph_is_directed(&g);
    const igraph_integer_t e = igraph_ecount(&g);
    pair_filter filter;
    filter.directed = kind == chain_kind::directed;
    filter.seen.reserve(std::size_t(e));
    out.edges.reserve(std::size_t(e));
    for (igraph_integer_t k = 0; k < e; ++k) filter.add(nodes[IGRAPH_FROM(&g, k)], nodes[IGRAPH_TO(&g, k)], out);
    out.dropped_data = edge_attributes(g);
    if (!out.dropped_data.empty()) out.weighted_edges = std::uint64_t(e);
    return check_edges(path, out);
}

std::string read_with_igraph(line_reader& r, file_format f, const char* path, chain_kind kind, graph_input& out) {
    if (kind == chain_kind::two_mode) {
        return format("%s: %s: two-mode networks are read from edge lists and Matrix Market files", path, format_name(f));
    }
    static const bool handlers = (igraph_set_attribute_table(&igraph_cattribute_table),
                                  igraph_set_error_handler(keep_igraph_error),
                                  igraph_set_warning_handler(ignore_igraph_warning), true);
    (void)handlers;
    std::FILE* file = fopencookie(&r, "r", cookie_io_functions_t{cookie_read, nullptr, nullptr, nullptr});
    if (!file) return format("cannot read %s: %s", path, std::strerror(errno));
    igraph_t g;
    igraph_reason.clear();
    const igraph_error_t rc = f == file_format::graphml ? igraph_read_graph_graphml(&g, file, 0)
                              : f == file_format::gml   ? igraph_read_graph_gml(&g, file)
                                                        : igraph_read_graph_pajek(&g, file);
    std::fclose(file);
    if (!r.source.error.empty()) return read_error(path, r);
    if (rc != IGRAPH_SUCCESS) {
        return format("cannot read %s as %s: %s", path, format_name(f),
                      igraph_reason.empty() ? igraph_strerror(rc) : igraph_reason.c_str());
    }
    std::string why = graph_from_igraph(g, f, path, kind, out);
    igraph_destroy(&g);
    return why;
}

// --- which format ---

// The first line that is not blank and not a comment starting with `comment`.
std::string_view first_line(std::string_view head, char comment) {
    while (!head.empty()) {
        const std::size_t nl = head.find('\n');
        const std::string_view line = trim(head.substr(0, nl));
        if (!line.empty() && line[0] != comment) return line;
        if (nl == std::string_view::npos) break;
        head.remove_prefix(nl + 1);
    }
    return {};
}

file_format format_of(std::string_view head, std::string_view name) {
    if (head.substr(0, 3) == "\xef\xbb\xbf") head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    const std::string_view lead = first == std::string_view::npos ? std::string_view{} : head.substr(first);
    if (lead.substr(0, 14) == "%%MatrixMarket") return file_format::matrix_market;
    if (lead.substr(0, 5) == "<?xml" || lead.substr(0, 8) == "<graphml") return file_format::graphml;
    const std::string_view gml = first_line(head, '#');
    if (gml.substr(0, 7) == "Creator" || (gml.substr(0, 5) == "graph" && (gml.size() == 5 || std::strchr(" \t[", gml[5])))) {
        return file_format::gml;
    }
    if (starts_with_nocase(first_line(head, '%'), "*vertices") || starts_with_nocase(first_line(head, '%'), "*network")) {
        return file_format::pajek;
    }
    if (ends_with(name, ".mtx")) return file_format::matrix_market;
    if (ends_with(name, ".graphml")) return file_format::graphml;
    if (ends_with(name, ".gml")) return file_format::gml;
    if (ends_with(name, ".net") || ends_with(name, ".paj")) return file_format::pajek;
    return file_format::edge_list;
}

std::string read_opened(line_reader& r, const char* path, chain_kind kind, graph_input& out) {
    std::size_t size;
    const char* head = peek(r, &size);
    if (!head) return read_error(path, r);
    std::string_view name = path;
    if (r.source.kind != codec::none && codec_of_name(name) != codec::none) name = name.substr(0, name.rfind('.'));
    const file_format f = format_of(std::string_view(head, size), name);
    if (f == file_format::edge_list) return read_edge_list(r, path, name, kind, out);
    if (f == file_format::matrix_market) return read_matrix_market(r, path, kind, out);
    return read_with_igraph(r, f, path, kind, out);
}

// Runs read on an open reader with memory failures as errors naming the
// file (the program's new-handler would end the process at once).
template <class Read>
std::string read_file(const char* path, line_reader& r, Read read) {
    if (std::string why = reader_open(r, path); !why.empty()) return format("cannot read %s: %s", path, why.c_str());
    const std::new_handler before = std::set_new_handler(nullptr);
    std::string why;
    try {
        why = read();
    } catch (const std::bad_alloc&) {
        why = format("cannot read %s: out of memory at line %llu", path, static_cast<unsigned long long>(r.number));
    }
    std::set_new_handler(before);
    reader_close(r);
    return why;
}

}  // namespace

std::string read_graph(const char* path, const read_options& options, graph_input& out) {
    const chain_kind kind = options.kind;
    out = graph_input{};
    line_reader r;
    return read_file(path, r, [&] { return read_opened(r, path, kind, out); });
}

std::string read_degrees(const char* path, std::vector<std::uint32_t>& degrees) {
    degrees.clear();
    line_reader r;
    return read_file(path, r, [&]() -> std::string {
        std::string_view line;
        int got;
        while ((got = next_line(r, &line)) == 1) {
            line = trim(line);
            if (line.empty() || line[0] == '#') continue;
            std::uint64_t d;
            if (!parse_u64(line, &d) || d > 4294967295u) {
                return format("%s:%llu: not a degree", path, static_cast<unsigned long long>(r.number));
            }
            degrees.push_back(std::uint32_t(d));
        }
        return got < 0 ? read_error(path, r) : "";
    });
}

}  // namespace edge_swaps
