// Pajek: "*Vertices N" (or "N N1": a two-mode network whose first N1
// vertices are side one), vertex lines "k "name" ...", then *Edges, *Arcs,
// *Edgeslist or *Arcslist lines of vertex numbers from 1, a weight after a
// pair.  A vertex keeps its name, or without one its Pajek number; % lines
// are comments, and other sections (*Partition, *Vector) are passed over.
// "N N1" makes the network two-mode and *Arcs directed, unless an option
// chose the kind; both *Edges and *Arcs (a mixed network) are asked about.
#include "reading.hpp"

#include "process.hpp"

#include <algorithm>

namespace edge_swaps {

namespace {

using common::format;

enum class section { none, vertices, edges, arcs, edges_list, arcs_list, other };

struct pajek {
    explicit pajek(reading& r) : in(r) {}
    reading& in;
    std::uint64_t nodes = 0, side_one = 0;  // N and N1 (0 also when one-mode)
    bool counted = false;                   // *Vertices read
    bool numbered = false;                  // the nodes made, 1..N
    bool networks = false;
    bool two_mode = false;                  // read as two-mode (N1, or --bipartite)
    section at = section::none;
    text_column names;                      // vertex k's name, row k - 1
    std::uint64_t last_vertex = 0;
    std::vector<std::string_view> w;

    std::string refuse(std::uint64_t line, const std::string& what) const { return in.at(line, what); }
    std::string vertex(std::string_view line, std::uint64_t number);
    std::string make_nodes(std::uint64_t number);
    std::string pairs(std::uint64_t number);
    std::string add(std::uint32_t x, std::uint32_t y, bool weighted, std::uint64_t number);
    std::string header(std::string_view line, std::uint64_t number);
};

// "k", then a name in quotes or a word; the rest (coordinates, shapes) is
// passed over.
std::string pajek::vertex(std::string_view line, std::uint64_t number) {
    const std::size_t end = line.find_first_of(" \t");
    std::uint64_t k;
    if (!parse_u64(line.substr(0, end), &k) || k < 1 || k > nodes) {
        return refuse(number, format("expected a vertex number from 1 to %llu", static_cast<unsigned long long>(nodes)));
    }
    if (k <= last_vertex) return refuse(number, format("vertex %llu listed after vertex %llu: the vertices are listed in order",
                                                       static_cast<unsigned long long>(k), static_cast<unsigned long long>(last_vertex)));
    last_vertex = k;
    std::string_view rest = end == std::string_view::npos ? std::string_view{} : trim(line.substr(end));
    if (rest.empty()) return "";
    std::string_view name;
    if (rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return refuse(number, "a vertex name whose quote never closes");
        name = rest.substr(1, close - 1);
    } else {
        name = rest.substr(0, rest.find_first_of(" \t"));
    }
    if (!in.g.put(names, std::size_t(k - 1), name)) return in.stopped(number);
    return "";
}

// The nodes 1..N, each labelled by its name or its number.
std::string pajek::make_nodes(std::uint64_t number) {
    numbered = true;
    if (names.values.empty() && !two_mode) {
        in.g.fixed[0] = nodes;
        return "";
    }
    if (!in.g.pad(names, std::size_t(nodes))) return in.stopped(number);
    for (std::uint64_t k = 1; k <= nodes; ++k) {
        const std::string own = names.has(std::size_t(k - 1)) ? std::string() : std::to_string(k);
        const std::string_view label = own.empty() ? names.values[std::size_t(k - 1)] : std::string_view(own);
        const int side = two_mode && k > side_one ? 1 : 0;
        const std::uint64_t expected = side ? k - 1 - side_one : k - 1;
        std::uint32_t v;
        if (!in.g.node(label, side, &v)) return in.stopped(number);
        if (v != expected) {
            return format("%s: vertices %llu and %llu are both labelled \"%s\": labels tell the nodes apart here",
                          in.path, static_cast<unsigned long long>(side ? v + 1 + side_one : v + 1),
                          static_cast<unsigned long long>(k), shown(label).c_str());
        }
    }
    return "";
}

// One line of pairs: "a b [weight ...]" (*Edges, *Arcs) or "a b c ..." (the
// lists: a to each of the others).
std::string pajek::add(std::uint32_t x, std::uint32_t y, bool weighted, std::uint64_t number) {
    bool kept;
    if (!in.g.pair(x, y, in.out, &kept)) return in.stopped(number);
    if (!weighted) return "";
    if (!in.options.keep_columns) return ++in.out.weighted_edges, "";
    if (!kept) return "";
    if (in.g.edge_columns.empty()) {
        text_column c;
        c.name = "weight";
        in.g.edge_columns.push_back(std::move(c));
    }
    return in.g.put(in.g.edge_columns[0], in.g.edges.size() - 1, w[2]) ? "" : in.stopped(number);
}

std::string pajek::pairs(std::uint64_t number) {
    if (w.size() < 2) return refuse(number, "expected two vertex numbers");
    const bool list = at == section::edges_list || at == section::arcs_list;
    const bool both_ways = in.g.kind == chain_kind::directed && (at == section::edges || at == section::edges_list);
    std::uint64_t a;
    const std::size_t last = list ? w.size() : 2;
    for (std::size_t k = 1; k < last; ++k) {
        std::uint64_t ends[2];
        if (!parse_u64(w[0], &a) || !parse_u64(w[k], &ends[1]) || a < 1 || a > nodes || ends[1] < 1 || ends[1] > nodes) {
            return refuse(number, format("expected vertex numbers from 1 to %llu", static_cast<unsigned long long>(nodes)));
        }
        ends[0] = a;
        if (two_mode) {
            if ((ends[0] <= side_one) == (ends[1] <= side_one)) {
                return refuse(number, format("an edge within one side of the two-mode network (vertices 1 to %llu are side one)",
                                             static_cast<unsigned long long>(side_one)));
            }
            if (ends[0] > side_one) std::swap(ends[0], ends[1]);
        }
        const std::uint32_t x = std::uint32_t(ends[0] - 1), y = std::uint32_t(two_mode ? ends[1] - 1 - side_one : ends[1] - 1);
        if (std::string why = add(x, y, !list && w.size() > 2, number); !why.empty()) return why;
        if (both_ways) {
            if (std::string why = add(y, x, !list && w.size() > 2, number); !why.empty()) return why;
        }
    }
    return "";
}

std::string pajek::header(std::string_view line, std::uint64_t number) {
    split_words(line, w);
    const std::string_view name = w[0];
    auto is = [&](const char* s) { return name.size() == std::string_view(s).size() && starts_with_nocase(name, s); };
    if (is("*network")) {
        if (networks || counted) return refuse(number, "a second *Network: a file holds one graph here");
        networks = true;
        at = section::other;
        return "";
    }
    if (is("*vertices")) {
        if (counted) return refuse(number, "a second *Vertices: a file holds one graph here");
        if (w.size() < 2 || w.size() > 3 || !parse_u64(w[1], &nodes) || (w.size() == 3 && !parse_u64(w[2], &side_one))) {
            return refuse(number, "expected \"*Vertices N\" or \"*Vertices N N1\" (a two-mode network)");
        }
        if (side_one > nodes) return refuse(number, "the first side has more vertices than the network");
        if (std::string why = check_numbered_nodes(in, nodes, number); !why.empty()) return why;
        counted = true;
        at = section::vertices;
        const std::optional<chain_kind> asked = in.options.kind;
        // N1 given, even 0 (a side of no vertices), says two-mode.
        const bool sided = w.size() == 3;
        two_mode = asked == chain_kind::two_mode || (sided && !asked);
        if (two_mode && !sided) {
            return format("%s: the file's network is one-mode (\"*Vertices N\" without N1): not with --bipartite", in.path);
        }
        const unsigned long long one = side_one, two = nodes - side_one;
        if (sided && !two_mode) {
            in.out.notes.push_back(format("the file says it is a two-mode network of %llu + %llu vertices: read as one node "
                                          "set, as --%s asks", one, two, asked == chain_kind::directed ? "directed" : "undirected"));
        } else if (two_mode && !asked) {
            in.out.notes.push_back(format("the file says it is a two-mode network of %llu + %llu vertices (*Vertices N N1): "
                                          "read as one, side one its first %llu (--undirected reads one node set)", one, two, one));
        }
        if (two_mode) in.g.kind = chain_kind::two_mode;
        return "";
    }
    const bool edges = is("*edges"), arcs_ = is("*arcs"), edges_list = is("*edgeslist"), arcs_list = is("*arcslist");
    if (edges || arcs_ || edges_list || arcs_list) {
        if (!counted) return refuse(number, "edges before \"*Vertices N\"");
        if (!numbered) {
            if (std::string why = make_nodes(number); !why.empty()) return why;
        }
        at = edges ? section::edges : arcs_ ? section::arcs : edges_list ? section::edges_list : section::arcs_list;
        return in.say_directed(arcs_ || arcs_list, number, name);
    }
    if (is("*matrix")) return refuse(number, "a *Matrix section: not read here (write the network's edges as *Edges or *Arcs)");
    at = section::other;
    return "";
}

}  // namespace

// A first line (after % comments) that opens a Pajek section.
bool pajek_head(std::string_view head) {
    const std::string_view line = first_line(head, "%");
    for (const char* section : {"*vertices", "*network", "*arcs", "*edges"}) {
        if (starts_with_nocase(line, section)) return true;
    }
    return false;
}

std::string read_pajek(reading& in) {
    pajek p(in);
    std::string_view line;
    int got;
    while ((got = next_line(in.r, &line)) == 1) {
        line = trim(line);
        if (line.empty() || line[0] == '%') continue;
        const std::uint64_t number = in.r.number;
        if (line[0] == '*') {
            if (std::string why = p.header(line, number); !why.empty()) return why;
            continue;
        }
        if (p.at == section::vertices) {
            if (std::string why = p.vertex(line, number); !why.empty()) return why;
        } else if (p.at != section::other) {
            split_words(line, p.w);
            if (p.at == section::none) return in.at(number, "expected \"*Vertices N\"");
            if (std::string why = p.pairs(number); !why.empty()) return why;
        }
    }
    if (got < 0) return format("cannot read %s: %s", in.path, in.r.source.error.c_str());
    if (!p.counted) return format("%s: no \"*Vertices N\" line", in.path);
    if (!p.numbered) {
        if (std::string why = p.make_nodes(in.r.number); !why.empty()) return why;
    }
    if (in.out.weighted_edges) in.out.dropped_data = "weights";
    return "";
}

}  // namespace edge_swaps
