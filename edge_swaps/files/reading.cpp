// What every reader shares: the file being read and its messages, the
// direction a file says, and the helpers of text (trimming, words, numbers,
// lists, entities) and of numbered nodes and kept values.
#include "reading.hpp"

#include "process.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace edge_swaps {

using common::format;

std::string reading::at(std::uint64_t line, const std::string& what) const {
    return format("%s:%llu: %s", path, static_cast<unsigned long long>(line), what.c_str());
}

std::string reading::say_directed(bool directed, std::uint64_t line, std::string_view what) {
    out.directed = out.directed || directed;
    if (direction == int(directed)) return "";
    const bool chosen = options.kind.has_value();
    if (directed && g.kind == chain_kind::two_mode && !chosen) {
        return at(line, std::string(what) + " in a two-mode network: give --bipartite (its arcs read as edges) or --directed "
                                            "(one node set)");
    }
    if (direction < 0) {
        direction = directed, direction_line = line, direction_what = std::string(what);
        if (!chosen && g.kind != chain_kind::two_mode) g.kind = directed ? chain_kind::directed : chain_kind::undirected;
        return "";
    }
    if (!chosen) {
        return at(line, format("%s, after %s on line %llu: the file says both that its edges are directed and that they are "
                               "not: give --directed (each undirected edge read as two arcs) or --undirected (each arc "
                               "read as an edge)", std::string(what).c_str(), direction_what.c_str(),
                               static_cast<unsigned long long>(direction_line)));
    }
    mixed = true;
    return "";
}

std::string reading::stopped(std::uint64_t line) const {
    return format("cannot read %s: at line %llu, %s", path, static_cast<unsigned long long>(line), g.error.c_str());
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool starts_with_nocase(std::string_view s, std::string_view head) {
    if (s.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != head[i]) return false;
    }
    return true;
}

std::string quoted(std::string_view s) { return "'" + shown(s) + "'"; }

std::string listed(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) {
        if (!all.empty()) all += ", ";
        all += item;
    }
    return all;
}

std::string check_numbered_nodes(reading& in, std::uint64_t n, std::uint64_t line) {
    if (n > 4294967295u) return in.at(line, format("%llu nodes: more than 2^32 - 1", static_cast<unsigned long long>(n)));
    // A label's end (8 bytes) and its digits: 1 to 9 one each, 10 to 99 two, ...
    std::uint64_t bytes = 8 * n;
    for (std::uint64_t from = 1, digits = 1; from <= n; from *= 10, ++digits) bytes += digits * (std::min(n, from * 10 - 1) - from + 1);
    if (bytes > in.g.budget.limit) {
        return format("%s: %llu nodes' labels need %llu bytes, more than %s", in.path, static_cast<unsigned long long>(n),
                      static_cast<unsigned long long>(bytes), in.g.budget.limit_text.c_str());
    }
    return "";
}

// The words of a line split at runs of blanks.
void split_words(std::string_view s, std::vector<std::string_view>& w) {
    w.clear();
    for (s = trim(s); !s.empty(); s = trim(s)) {
        const std::size_t end = std::min(s.find(' '), s.find('\t'));
        w.push_back(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    }
}

bool parse_u64(std::string_view s, std::uint64_t* v) {
    const auto [at, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    return !s.empty() && ec == std::errc() && at == s.data() + s.size();
}

std::string read_error(const char* path, const line_reader& r) {
    return format("cannot read %s: %s", path, r.source.error.c_str());
}

std::string keep_values(reading& in, const std::vector<std::string_view>& w, std::size_t from,
                        std::span<const char* const> names, std::uint64_t number) {
    const std::size_t row = in.g.edges.size() - 1;
    for (std::size_t k = from; k < w.size(); ++k) {
        if (in.g.edge_columns.size() <= k - from) {
            text_column c;
            if (k - from < names.size()) c.name = names[k - from];
            c.column = std::uint32_t(k + 1);
            in.g.edge_columns.push_back(std::move(c));
        }
        if (!in.g.put(in.g.edge_columns[k - from], row, w[k])) return in.stopped(number);
    }
    return "";
}

std::string_view lead_of(std::string_view head) {
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view{} : head.substr(first);
}

std::string_view first_line(std::string_view head, std::string_view comment) {
    while (!head.empty()) {
        const std::size_t nl = head.find_first_of("\r\n");
        const std::string_view line = trim(head.substr(0, nl));
        if (!line.empty() && line.substr(0, comment.size()) != comment) return line;
        if (nl == std::string_view::npos) break;
        head.remove_prefix(nl + 1);
    }
    return {};
}

bool is_number(std::string_view s) {
    double x;
    const auto [at, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    return !s.empty() && ec == std::errc() && at == s.data() + s.size();
}

bool known_pair(std::string_view a, std::string_view b) {
    static const char* const pairs[][2] = {{"source", "target"}, {"from", "to"}, {"src", "dst"}, {"node1", "node2"}};
    const std::string x = lower(a), y = lower(b);
    for (const auto& p : pairs) {
        if (x == p[0] && y == p[1]) return true;
    }
    return false;
}

bool names_columns(std::string_view comment) {
    comment = trim(comment);
    if (comment.empty() || comment[0] != '#') return false;
    std::string_view words[2];
    std::size_t count = 0;
    for (std::string_view s = comment.substr(1); count < 2;) {
        const std::size_t from = s.find_first_not_of(" \t,;");
        if (from == std::string_view::npos) break;
        s.remove_prefix(from);
        const std::size_t end = s.find_first_of(" \t,;");
        words[count++] = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    }
    return count == 2 && known_pair(words[0], words[1]);
}

namespace {

// The UTF-8 bytes of a code point.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) return out += char(c), void();
    if (c < 0x800) return out += char(0xc0 | c >> 6), out += char(0x80 | (c & 0x3f)), void();
    if (c < 0x10000) return out += char(0xe0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3f)), out += char(0x80 | (c & 0x3f)), void();
    out += char(0xf0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3f)), out += char(0x80 | (c >> 6 & 0x3f)), out += char(0x80 | (c & 0x3f));
}

}  // namespace

std::string decode_entities(std::string_view s) {
    static const char* const named[][2] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const std::size_t semi = s[k] == '&' ? s.find(';', k) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - k > 10) {
            out += s[k];
            continue;
        }
        const std::string name(s.substr(k + 1, semi - k - 1));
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

}  // namespace edge_swaps
