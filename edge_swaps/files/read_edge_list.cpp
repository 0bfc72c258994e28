// Edge lists: two node labels a line, separated by blanks, tabs, commas,
// semicolons or --delimiter, "quoted" fields as RFC 4180 has them, # and %
// comment lines, and a first line taken for a header or an edge by the
// rules of graph_files.hpp, never by guess.
#include "parallel_pairs.hpp"
#include "reading.hpp"

#include "process.hpp"

#include <algorithm>

namespace edge_swaps {

using common::format;

namespace {

// An edge list's fields.  Blanks: runs of blanks separate, nothing is
// quoted, and a NetworkX data dictionary ({...}) is one field to the end of
// the line.  Any other separator: each one separates, and a field is
// "quoted" whole ("" for a quote, as RFC 4180 and Python's csv module have
// it) or not at all; the blanks around a field are trimmed (each such field
// flagged in padded).
struct fields_of_line {
    std::vector<std::string_view> fields;
    std::vector<char> padded;           // a separator's file: the field had blanks around it
    std::vector<std::string_view> raw;  // a separator's file: the field as it stands in the line (a quote first if quoted)
    std::string scratch;  // unquoted text, reserved to the line's size so that views into it stay valid

    // "" or why the line's quoting is broken: text after a field's closing
    // quote ("n"1, which would make one node of "n"1 and "n"2), or a quote
    // that does not close on the line.
    std::string split(std::string_view line, char sep) {
        fields.clear();
        padded.clear();
        raw.clear();
        if (sep == ' ') {
            // Nothing is padded or quoted: padded and raw stay empty.
            const char *at = line.data(), *end = at + line.size();
            for (;;) {
                while (at != end && (*at == ' ' || *at == '\t')) ++at;
                if (at == end) return "";
                const char* from = at;
                if (*at == '{') {
                    fields.push_back(trim(std::string_view(from, std::size_t(end - from))));
                    return "";
                }
                while (at != end && *at != ' ' && *at != '\t') ++at;
                fields.emplace_back(from, std::size_t(at - from));
            }
        }
        scratch.clear();
        scratch.reserve(line.size());
        for (std::string_view s = line;;) {
            const std::string_view lead = sep == '\t' ? s : trim(s);
            std::size_t end;
            if (!lead.empty() && lead.front() == '"') {
                const std::size_t from = scratch.size();
                std::size_t k = 1;
                for (; k < lead.size() && (lead[k] != '"' || (k + 1 < lead.size() && lead[k + 1] == '"')); ++k) {
                    scratch += lead[k];
                    k += lead[k] == '"';
                }
                end = lead.find(sep, k);
                const std::string_view field = lead.substr(0, end);
                if (k == lead.size()) return format("the quote that opens the field %s does not close on the line", shown(field).c_str());
                if (!trim(field.substr(k + 1)).empty()) {
                    return format("text after the closing quote of the field %s: a field is quoted whole or not at all",
                                  shown(field).c_str());
                }
                fields.push_back(std::string_view(scratch).substr(from));
                padded.push_back(0);
                raw.push_back(field);
                if (end == std::string_view::npos) return "";
                s = lead.substr(end + 1);
                continue;
            }
            end = s.find(sep);
            const std::string_view raw_field = s.substr(0, end);
            const std::string_view f = trim(raw_field);
            fields.push_back(f);
            padded.push_back(f.size() != raw_field.size());
            raw.push_back(raw_field);
            if (end == std::string_view::npos) return "";
            s = s.substr(end + 1);
        }
    }
};

const char* separator_name(char sep) {
    switch (sep) {
    case ' ': return "blanks";
    case '\t': return "a tab";
    case ',': return "a comma";
    case ';': return "a semicolon";
    default: return nullptr;
    }
}

std::string separated_by(char sep) {
    const char* name = separator_name(sep);
    return name ? name : "'" + shown(std::string_view(&sep, 1)) + "'";
}

// A comma or a semicolon, whichever comes first on the first line (a
// semicolon where a comma is the decimal mark, "a;b;1,5"), for a .csv or
// before any blank; a tab for a .tsv or on the first line; else blanks.
char separator_of(std::string_view name, std::string_view first) {
    const std::size_t mark = first.find_first_of(",;"), blank = first.find(' ');
    if (ends_with(name, ".csv")) return mark == std::string_view::npos ? ',' : first[mark];
    if (ends_with(name, ".tsv") || first.find('\t') != std::string_view::npos) return '\t';
    return mark < blank ? first[mark] : ' ';
}

// The blanks around a file's label fields, trimmed: how many, and the first.
struct padding {
    std::uint64_t fields = 0, line = 0;
    std::string example;
};

struct edge_list {
    explicit edge_list(reading& r) : in(r) {}
    reading& in;
    char sep = ' ';
    bool two_mode = false;
    std::size_t label[2] = {0, 1};  // the label columns, from 0
    std::vector<std::string> header;
    fields_of_line line;
    std::uint64_t data_lines = 0;
    std::string comment;  // the last comment line before the first data line

    // The first line, taken as an edge; while open it may still be the
    // header, which the rest of the file decides (first_line_at_end).
    bool first_open = false;
    std::uint64_t first_number = 0;
    std::string first_text, first_labels[2];
    std::uint32_t first_nodes[2] = {0, 0};
    bool first_elsewhere = false;   // a later line names one of its labels
    bool first_kept = false;        // its pair is the first edge
    std::size_t first_new[2] = {0, 0};  // the labels it brought, on each side
    std::uint64_t first_loops = 0, first_weighted = 0, first_comments = 0;  // its part of the counts

    padding padded, padded_first;  // line 1's apart while it may be a header
    std::uint64_t comment_lines = 0;

    std::string settle_columns(std::uint64_t number);
    std::string take(const fields_of_line& f, std::uint64_t number);
    std::string first(std::string_view text, std::uint64_t number);
    std::string data(std::string_view text, std::uint64_t number);
    std::string first_line_at_end();
    bool rest_on_every_core() const;
    std::string finish();
};

// The label columns from --columns (numbers from 1, or the header's names),
// else from a header that names a known pair, else the first two.
std::string edge_list::settle_columns(std::uint64_t number) {
    const std::string* given = in.options.columns;
    if (given[0].empty()) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            for (std::size_t j = i + 1; j < header.size(); ++j) {
                if (known_pair(header[i], header[j])) {
                    label[0] = i, label[1] = j;
                    if (i != 0 || j != 1) {
                        in.out.notes.push_back(format("columns %zu and %zu (%s, %s) hold the node labels", i + 1, j + 1,
                                                      header[i].c_str(), header[j].c_str()));
                    }
                    return "";
                }
            }
        }
        return "";
    }
    for (int k = 0; k < 2; ++k) {
        std::uint64_t column;
        if (parse_u64(given[k], &column)) {
            if (column == 0 || column > 65536) return format("--columns counts columns from 1, got %s", shown(given[k]).c_str());
            label[k] = std::size_t(column - 1);
            continue;
        }
        if (header.empty()) {
            return in.at(number, format("--columns names the column \"%s\", and the file has no header line (give "
                                        "--header if line %llu is one)", shown(given[k]).c_str(),
                                        static_cast<unsigned long long>(number)));
        }
        std::size_t found = header.size();
        for (std::size_t i = 0; i < header.size() && found == header.size(); ++i) found = header[i] == given[k] ? i : found;
        for (std::size_t i = 0; i < header.size() && found == header.size(); ++i) found = lower(header[i]) == lower(given[k]) ? i : found;
        if (found == header.size()) {
            std::vector<std::string> names;
            for (const std::string& h : header) names.push_back(shown(h));
            return in.at(number, format("no column named \"%s\" in the header (its columns: %s)", shown(given[k]).c_str(),
                                        listed(names).c_str()));
        }
        label[k] = found;
    }
    if (label[0] == label[1]) {
        return format("--columns names one column twice (%s, %s)", shown(given[0]).c_str(), shown(given[1]).c_str());
    }
    return "";
}

std::string edge_list::take(const fields_of_line& f, std::uint64_t number) {
    const std::vector<std::string_view>& fields = f.fields;
    const std::size_t need = std::max(label[0], label[1]) + 1;
    if (fields.size() < need || fields[label[0]].empty() || fields[label[1]].empty()) {
        if (need == 2) return in.at(number, "expected two node labels separated by " + separated_by(sep));
        return in.at(number, format("expected node labels in columns %zu and %zu, separated by %s", label[0] + 1,
                                    label[1] + 1, separated_by(sep).c_str()));
    }
    std::size_t extra_end = fields.size();
    for (std::size_t k = need; k < fields.size(); ++k) {
        // A quoted "#..." is a value.
        if (!fields[k].empty() && fields[k].front() == '#' && (f.raw.empty() || trim(f.raw[k]).front() != '"')) {
            extra_end = k;
            ++comment_lines;
            break;
        }
    }
    padding& p = first_open && number == first_number ? padded_first : padded;
    for (int k = 0; k < 2; ++k) {
        if (f.padded.empty() || !f.padded[label[k]]) continue;
        if (!p.fields++) {
            p.line = number;
            p.example = std::string(f.raw[label[k]]);
        }
    }
    std::uint32_t a, b;
    if (!in.g.node(fields[label[0]], 0, &a) || !in.g.node(fields[label[1]], two_mode ? 1 : 0, &b)) {
        return in.stopped(number);
    }
    if (number == first_number) {
        first_nodes[0] = a, first_nodes[1] = b;
    } else if (first_open && !first_elsewhere) {
        first_elsewhere = two_mode ? a == first_nodes[0] || b == first_nodes[1]
                                   : a == first_nodes[0] || a == first_nodes[1] || b == first_nodes[0] || b == first_nodes[1];
    }
    bool kept;
    if (!in.g.pair(a, b, in.out, &kept)) return in.stopped(number);
    // NetworkX's empty data dictionary, unless quoted: then a value.
    const bool empty_data = extra_end == need + 1 && fields[need] == "{}" && (f.raw.empty() || trim(f.raw[need]).front() != '"');
    const bool more = extra_end > need && !empty_data;
    if (!in.options.keep_columns) {
        in.out.weighted_edges += more;
        return {};
    }
    if (!kept) return {};
    std::vector<text_column>& columns = in.g.edge_columns;
    const std::size_t row = in.g.edges.size() - 1;
    for (std::size_t k = need; more && k < extra_end; ++k) {
        if (columns.size() <= k - need) {
            text_column c;
            c.column = std::uint32_t(k + 1);
            if (k < header.size()) c.name = header[k];
            columns.push_back(std::move(c));
        }
        if (!in.g.put(columns[k - need], row, fields[k])) return in.stopped(number);
    }
    return {};
}

// The first line: a header when --header says so, when --columns names a
// header's columns or when two of its fields are a known pair (and no
// comment naming the columns came before it); an edge with --no-header,
// after a comment naming the columns, or when both its labels are numbers.
// Otherwise it is taken as an edge, open until the end of the file decides.
std::string edge_list::first(std::string_view text, std::uint64_t number) {
    const header_rule rule = in.options.header;
    bool by_name = false;
    for (const std::string& c : in.options.columns) by_name |= !c.empty() && c.find_first_not_of("0123456789") != std::string::npos;
    std::vector<std::string> fields(line.fields.begin(), line.fields.end());
    bool is_header = rule == header_rule::first_line || (rule == header_rule::detect && by_name);
    if (rule == header_rule::detect && !is_header && !names_columns(comment)) {
        // Two of its fields (the label columns given, or any two) a known
        // pair, unless a comment before it named the columns.
        if (!in.options.columns[0].empty()) {
            std::uint64_t x = 0, y = 0;
            is_header = parse_u64(in.options.columns[0], &x) && parse_u64(in.options.columns[1], &y) && x && y &&
                        x <= fields.size() && y <= fields.size() && known_pair(fields[x - 1], fields[y - 1]);
        } else {
            for (std::size_t i = 0; i < fields.size() && !is_header; ++i) {
                for (std::size_t j = i + 1; j < fields.size() && !is_header; ++j) is_header = known_pair(fields[i], fields[j]);
            }
        }
    }
    if (is_header) {
        header = std::move(fields);
        in.out.header_line = number;
        return settle_columns(number);
    }
    if (rule == header_rule::none && by_name) {
        return "--columns names a header's columns: not with --no-header (give the columns' numbers)";
    }
    if (std::string why = settle_columns(number); !why.empty()) return why;
    const std::size_t need = std::max(label[0], label[1]) + 1;
    first_number = number;
    first_text = text;
    if (fields.size() >= need) {
        first_labels[0] = fields[label[0]], first_labels[1] = fields[label[1]];
        first_open = rule == header_rule::detect && !names_columns(comment) &&
                     !(is_number(first_labels[0]) && is_number(first_labels[1]));
    }
    if (std::string why = take(line, number); !why.empty()) return why;
    first_new[0] = in.g.sides[0].size(), first_new[1] = in.g.sides[1].size();
    first_kept = !in.g.edges.empty();
    first_loops = in.out.loops_dropped, first_weighted = in.out.weighted_edges, first_comments = comment_lines;
    return "";
}

std::string edge_list::data(std::string_view text, std::uint64_t number) {
    ++data_lines;
    if (data_lines == 1 && !in.options.delimiter) sep = separator_of(in.name, text);
    if (std::string why = line.split(text, sep); !why.empty()) return in.at(number, why);
    return data_lines == 1 ? first(text, number) : take(line, number);
}

// An open first line is an edge when a later line names one of its labels;
// a header when neither of its labels is a number and every other line's
// are; else the file may mean either, and the user is asked.
std::string edge_list::first_line_at_end() {
    if (two_mode && !first_elsewhere) {
        std::uint32_t v;
        first_elsewhere = in.g.find(first_labels[0], 1, &v) || in.g.find(first_labels[1], 0, &v);
    }
    if (first_elsewhere) return "";
    bool numbers = data_lines > 1 && !is_number(first_labels[0]) && !is_number(first_labels[1]);
    for (int s = 0; s < 2 && numbers; ++s) {
        const text_list& labels = in.g.sides[s].texts;
        for (std::size_t k = first_new[s]; k < labels.size() && numbers; ++k) numbers = is_number(labels[k]);
    }
    if (!numbers) {
        return format("%s: line %llu `%s` may be a header or an edge: give --header or --no-header", in.path,
                      static_cast<unsigned long long>(first_number), shown(first_text).c_str());
    }
    if (!in.g.forget_first_line(first_new, first_kept)) return format("cannot read %s: %s", in.path, in.g.error.c_str());
    in.out.loops_dropped -= first_loops;
    in.out.weighted_edges -= first_weighted;
    comment_lines -= first_comments;
    padded_first = padding{};
    // Its fields name the kept columns; a column only it had is gone.
    fields_of_line names;
    names.split(first_text, sep);
    std::vector<text_column>& columns = in.g.edge_columns;
    while (!columns.empty() && columns.back().values.empty()) columns.pop_back();
    for (text_column& c : columns) c.name = c.column <= names.fields.size() ? std::string(names.fields[c.column - 1]) : "";
    in.out.header_line = first_number;
    return "";
}

// After the first line, the rest of a file of blanks between integer
// labels in the first two columns is read on every core, when the first
// line is settled (no header it may still be) and the file can be read
// again from its start should a later line not be such a line.
bool edge_list::rest_on_every_core() const {
    return parallel_pairs_apply(in) && sep == ' ' && label[0] == 0 && label[1] == 1 && !first_open &&
           in.g.sides[0].numeric && in.g.sides[1].numeric;
}

std::string edge_list::finish() {
    graph_input& out = in.out;
    if (first_open) {
        if (std::string why = first_line_at_end(); !why.empty()) return why;
    }
    if (padded_first.fields) {
        padded_first.fields += padded.fields;
        padded = padded_first;
    }
    if (padded.fields) {
        out.notes.push_back(format("%llu node labels had blanks around them, trimmed (the first on line %llu: \"%s\")",
                                   static_cast<unsigned long long>(padded.fields),
                                   static_cast<unsigned long long>(padded.line), padded.example.c_str()));
    }
    if (comment_lines) {
        out.notes.push_back(format("%llu lines end in a # comment after their labels: read as comments",
                                   static_cast<unsigned long long>(comment_lines)));
    }
    if (out.weighted_edges) out.dropped_data = "columns after the labels";
    return "";
}

}  // namespace

// An edge list by its head: a first line that names the columns
// ("# source target"), which no other format's head may then claim.
bool edge_list_head(std::string_view head) {
    const std::string_view lead = lead_of(head);
    return names_columns(lead.substr(0, lead.find_first_of("\r\n")));
}

std::string read_edge_list(reading& in) {
    edge_list e(in);
    e.two_mode = in.options.kind == chain_kind::two_mode;
    if (in.options.delimiter) e.sep = in.options.delimiter;
    std::string_view text;
    int got;
    while ((got = next_line(in.r, &text)) == 1) {
        text = trim(text);
        if (text.empty()) continue;
        if (text[0] == '#' || text[0] == '%') {
            if (!e.data_lines) e.comment = text;
            continue;
        }
        if (std::string why = e.data(text, in.r.number); !why.empty()) return why;
        if (e.data_lines == 1 && e.rest_on_every_core()) {
            pair_lines lines;
            if (!read_pairs_in_parallel(in, lines)) return "";
            e.data_lines += lines.entries;
            e.comment_lines += lines.comments;
            return e.finish();
        }
    }
    if (got < 0) return read_error(in.path, in.r);
    return e.finish();
}

}  // namespace edge_swaps
