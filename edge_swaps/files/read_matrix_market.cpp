// Matrix Market coordinate files: the banner, % comments (SuiteSparse's
// "% kind: ..." before the size line says the graph's kind), the size line
// and an entry a line, the nodes numbered from 1 by the file.
#include "parallel_pairs.hpp"
#include "reading.hpp"

#include "process.hpp"

#include <optional>
#include <span>

namespace edge_swaps {

using common::format;

namespace {

// The banner "%%MatrixMarket matrix coordinate FIELD SYMMETRY".
std::string read_banner(reading& in, std::string_view line, std::string* field, std::string* symmetry) {
    std::vector<std::string_view> w;
    split_words(line, w);
    if (w.size() != 5 || lower(w[1]) != "matrix") return in.at(1, "expected \"%%MatrixMarket matrix coordinate FIELD SYMMETRY\"");
    if (lower(w[2]) != "coordinate") {
        return format("%s: a dense (%s) Matrix Market file: only coordinate files are read", in.path, std::string(w[2]).c_str());
    }
    *field = lower(w[3]);
    *symmetry = lower(w[4]);
    if (*field != "pattern" && *field != "real" && *field != "integer" && *field != "complex") {
        return in.at(1, format("unknown Matrix Market field \"%s\" (pattern, real, integer or complex)", std::string(w[3]).c_str()));
    }
    if (*symmetry != "general" && *symmetry != "symmetric" && *symmetry != "skew-symmetric" && *symmetry != "hermitian") {
        return in.at(1, format("unknown Matrix Market symmetry \"%s\" (general, symmetric, skew-symmetric or hermitian)",
                               std::string(w[4]).c_str()));
    }
    return "";
}

// SuiteSparse's comment before the size line, "% kind: directed graph"
// (undirected, bipartite; "directed weighted graph" and the like): the kind
// it says, or none for any other ("% kind: structural problem").
std::optional<chain_kind> kind_comment(std::string_view line) {
    const std::string l = lower(trim(line.substr(1)));
    if (l.rfind("kind:", 0) != 0 || l.find("graph") == std::string::npos) return std::nullopt;
    if (l.find("bipartite") != std::string::npos) return chain_kind::two_mode;
    if (l.find("undirected") != std::string::npos) return chain_kind::undirected;
    if (l.find("directed") != std::string::npos) return chain_kind::directed;
    return std::nullopt;
}

// A kind comment and its line.
struct said_kind {
    std::optional<chain_kind> kind;
    std::uint64_t line = 0;
    std::string text;
};

// A matrix's kind at its size line: the options', else its kind comment's,
// else two-mode for a rectangular matrix (side one its rows), else
// undirected; in.g.kind set, "" or the refusal of what contradicts the
// matrix (one node set and rectangular, directed or two-mode and symmetric).
std::string matrix_kind(reading& in, const std::string& symmetry, const said_kind& said) {
    const std::optional<chain_kind> asked = in.options.kind;
    const unsigned long long rows = in.out.rows, cols = in.out.cols;
    const bool rectangular = rows != cols, symmetric = symmetry != "general";
    if (rectangular && symmetric) {
        return format("%s: a %s matrix of %llu rows and %llu columns: a %s matrix is square", in.path, symmetry.c_str(), rows,
                      cols, symmetry.c_str());
    }
    if (rectangular && asked && asked != chain_kind::two_mode) {
        return format("%s: a rectangular matrix (%llu rows, %llu columns) is a two-mode network: not with --%s", in.path, rows,
                      cols, asked == chain_kind::directed ? "directed" : "undirected");
    }
    if (said.kind) {
        if (!asked && ((said.kind != chain_kind::two_mode && rectangular) || (said.kind != chain_kind::undirected && symmetric))) {
            return in.at(said.line, format("\"%s\", and the matrix is %s: give its kind (--undirected, --directed or "
                                           "--bipartite)", shown(said.text).c_str(), rectangular ? "rectangular" : symmetry.c_str()));
        }
        if (said.kind == chain_kind::undirected && asked == chain_kind::directed) {
            return format("%s: the file says its graph is undirected (\"%s\"): not with --directed", in.path, shown(said.text).c_str());
        }
        if (said.kind == chain_kind::directed) {
            if (std::string why = in.say_directed(true, said.line, said.text); !why.empty()) return why;
        }
        if (said.kind == chain_kind::two_mode && asked && asked != chain_kind::two_mode) {
            in.out.notes.push_back(format("the file says it is a two-mode network (\"%s\"): read as one node set, as --%s asks",
                                          shown(said.text).c_str(), asked == chain_kind::directed ? "directed" : "undirected"));
        }
    }
    const chain_kind kind = asked ? *asked : said.kind ? *said.kind : rectangular ? chain_kind::two_mode : chain_kind::undirected;
    if (kind == chain_kind::two_mode && !asked) {
        in.out.notes.push_back(said.kind ? format("the file says it is a two-mode network (\"%s\"): read as one, side one its "
                                                  "rows and side two its columns", shown(said.text).c_str())
                                         : format("a rectangular matrix (%llu rows, %llu columns): read as a two-mode network, "
                                                  "side one its rows and side two its columns", rows, cols));
    }
    in.g.kind = kind;
    return "";
}

}  // namespace

bool matrix_market_head(std::string_view head) { return lead_of(head).substr(0, 14) == "%%MatrixMarket"; }

// Rows and columns are one node set, or for a two-mode graph side one the
// rows and side two the columns.
std::string read_matrix_market(reading& in) {
    graph_input& out = in.out;
    const std::optional<chain_kind> kind = in.options.kind;
    std::string_view line;
    std::string field, symmetry;
    if (next_line(in.r, &line) != 1) return read_error(in.path, in.r);
    if (std::string why = read_banner(in, line, &field, &symmetry); !why.empty()) return why;
    if (kind && kind != chain_kind::undirected && symmetry != "general") {
        return format("%s: a %s matrix is an undirected graph: not with %s", in.path, symmetry.c_str(),
                      kind == chain_kind::directed ? "--directed" : "--bipartite");
    }
    said_kind said;
    static const char* const real_names[] = {"weight"}, *const complex_names[] = {"weight", "imaginary"};
    const std::span<const char* const> value_names =
        field == "complex" ? std::span<const char* const>(complex_names) : std::span<const char* const>(real_names);
    std::uint64_t entries = 0, count = 0;
    bool sized = false;
    std::vector<std::string_view> w;
    int got;
    while ((got = next_line(in.r, &line)) == 1) {
        line = trim(line);
        if (!line.empty() && line[0] == '%' && !sized) {
            if (const std::optional<chain_kind> k = kind_comment(line)) said = {k, in.r.number, std::string(trim(line.substr(1)))};
        }
        if (line.empty() || line[0] == '%') continue;
        const std::uint64_t number = in.r.number;
        split_words(line, w);
        if (!sized) {
            if (w.size() != 3 || !parse_u64(w[0], &out.rows) || !parse_u64(w[1], &out.cols) || !parse_u64(w[2], &entries)) {
                return in.at(number, "expected the size line: rows, columns, entries");
            }
            if (std::string why = matrix_kind(in, symmetry, said); !why.empty()) return why;
            const bool two_mode = in.g.kind == chain_kind::two_mode;
            const std::uint64_t nodes = out.rows + (two_mode ? out.cols : 0);
            if (out.rows > 4294967295u || out.cols > 4294967295u || nodes > 4294967295u) {
                return format("%s: more than 2^32 - 1 nodes", in.path);
            }
            if (std::string why = check_numbered_nodes(in, nodes, number); !why.empty()) return why;
            in.g.fixed[0] = out.rows;
            in.g.fixed[1] = two_mode ? out.cols : 0;
            sized = true;
            if (parallel_pairs_apply(in)) {
                pair_lines lines{pair_syntax::matrix_market, out.rows, out.cols, entries};
                if (!read_pairs_in_parallel(in, lines)) return "";
                count = lines.entries;
                got = 0;
                break;
            }
            continue;
        }
        if (++count > entries) {
            return in.at(number, format("more entries than the size line's %llu", static_cast<unsigned long long>(entries)));
        }
        std::uint64_t i, j;
        if (w.size() < 2 || !parse_u64(w[0], &i) || !parse_u64(w[1], &j) || i < 1 || j < 1 || i > out.rows || j > out.cols) {
            if (out.rows == out.cols) {
                return in.at(number, format("expected two indices from 1 to %llu", static_cast<unsigned long long>(out.rows)));
            }
            return in.at(number, format("expected a row from 1 to %llu and a column from 1 to %llu",
                                        static_cast<unsigned long long>(out.rows), static_cast<unsigned long long>(out.cols)));
        }
        bool kept;
        if (!in.g.pair(std::uint32_t(i - 1), std::uint32_t(j - 1), out, &kept)) return in.stopped(number);
        if (!in.options.keep_columns) {
            out.weighted_edges += w.size() > 2;
        } else if (kept) {
            if (std::string why = keep_values(in, w, 2, value_names, number); !why.empty()) return why;
        }
    }
    if (got < 0) return read_error(in.path, in.r);
    if (!sized) return format("%s: no size line", in.path);
    if (count < entries) {
        return format("%s: the size line says %llu entries, the file has %llu", in.path,
                      static_cast<unsigned long long>(entries), static_cast<unsigned long long>(count));
    }
    if (out.weighted_edges) out.dropped_data = field + " values";
    return "";
}

}  // namespace edge_swaps
