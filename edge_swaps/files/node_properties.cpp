// The nodes' properties of a GraphML or GML file read as what they say:
// its two sides from "bipartite", and its nodes' names from --names or the
// format's own candidates.
#include "reading.hpp"

#include "process.hpp"

#include <algorithm>
#include <charconv>

namespace edge_swaps {

using common::format;

void read_as_one_set(reading& in) {
    if (in.options.kind == chain_kind::two_mode) in.g.kind = chain_kind::undirected;
}

namespace {

// A node's side as NetworkX marks it, 0 or 1, in any number's form a writer
// gives it (graph-tool's GML reals: 1.0); -1 for any other value.
int side_of(std::string_view v) {
    double x;
    const auto [at, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    const bool number = !v.empty() && ec == std::errc() && at == v.data() + v.size();
    return number && (x == 0 || x == 1) ? int(x) : -1;
}

}  // namespace

std::string sides_from_property(reading& in) {
    graph_builder& g = in.g;
    const std::optional<chain_kind> asked = in.options.kind;
    const bool wanted = asked == chain_kind::two_mode;
    const auto column = std::find_if(g.node_columns.begin(), g.node_columns.end(),
                                     [](const text_column& c) { return c.name == "bipartite"; });
    if (column == g.node_columns.end()) {
        if (!wanted) return "";
        // No node at all is a two-mode network of none.
        if (g.declarations == 0) return g.split_sides({}) ? "" : format("cannot read %s: %s", in.path, g.error.c_str());
        return format("%s: --bipartite: no node has the property 'bipartite' (0 or 1) that tells the sides apart", in.path);
    }
    if (!g.pad(*column, g.declarations)) return format("cannot read %s: %s", in.path, g.error.c_str());
    // A side a provisional node; the first node without one.
    std::vector<bool> second(g.declarations);
    std::uint32_t missing = ~0u;
    for (std::uint32_t k = 0; k < g.declarations; ++k) {
        const std::uint32_t node = g.declared_in_order ? k : g.declared[k];
        const std::string_view v = column->values[k];
        if (!column->has(k)) {
            missing = std::min(missing, node);
        } else if (side_of(v) >= 0) {
            second[node] = side_of(v) == 1;
        } else if (wanted) {
            return format("%s: --bipartite: the node \"%s\" has 'bipartite' \"%s\": a side is 0 or 1", in.path,
                          shown(g.declared_text(node)).c_str(), shown(v).c_str());
        } else {
            in.out.notes.push_back(format("the node \"%s\" has 'bipartite' \"%s\", not a side (0 or 1): the nodes read "
                                          "as one set", shown(g.declared_text(node)).c_str(), shown(v).c_str()));
            return "";
        }
    }
    const char* const one_set = " (--undirected reads one node set)";
    if (asked && !wanted) {
        if (missing == ~0u) {
            in.out.notes.push_back(format("the nodes' 'bipartite' marks two sides: read as one node set, as --%s asks",
                                          asked == chain_kind::directed ? "directed" : "undirected"));
        }
        return "";
    }
    if (in.out.directed && !wanted) {
        return format("%s: the file says its graph is directed, and its nodes' 'bipartite' marks two sides: give "
                      "--directed (a digraph on one node set) or --bipartite (a two-mode network, each arc an edge)", in.path);
    }
    if (missing != ~0u) {
        return format("%s: the node \"%s\" has no 'bipartite', which gives the other nodes their sides (0 or 1)%s", in.path,
                      shown(g.declared_text(missing)).c_str(), wanted ? "" : one_set);
    }
    for (const edge& e : g.edges) {
        if (second[e.a] != second[e.b]) continue;
        return format("%s: the edge \"%s\" - \"%s\" joins two nodes of side %d ('bipartite' %d): a two-mode network's "
                      "edges join its sides%s", in.path, shown(g.declared_text(e.a)).c_str(),
                      shown(g.declared_text(e.b)).c_str(), int(second[e.a]), int(second[e.a]), wanted ? "" : one_set);
    }
    if (!g.split_sides(second)) return format("cannot read %s: %s", in.path, g.error.c_str());
    g.budget.give(column->bytes());
    g.node_columns.erase(column);
    // A pair in both orders is one edge of the two sides.
    in.out.duplicates_dropped += in.out.reversed_pairs;
    in.out.reversed_pairs = 0;
    if (!wanted) {
        in.out.notes.push_back(std::string("the nodes' 'bipartite' marks two sides: read as a two-mode network, side one the "
                                           "nodes of 'bipartite' 0") + one_set);
    }
    return "";
}

std::string names_from_property(reading& in, const char* const* candidates, bool by_default, const std::string& what_ids) {
    graph_builder& g = in.g;
    const std::string& asked = in.options.names;
    // The values in the order of the nodes' provisional numbers.
    auto by_node = [&](const text_column& c, text_list& names) {
        if (g.declared_in_order) return names = c.values, void();
        std::vector<std::uint32_t> at(g.declared.size());
        for (std::uint32_t k = 0; k < g.declared.size(); ++k) at[g.declared[k]] = k;
        for (std::uint32_t k : at) names.push_back(c.values[k]);
    };
    auto find = [&](const std::string& name) -> text_column* {
        for (text_column& c : g.node_columns) {
            if (c.name == name) return &c;
        }
        return nullptr;
    };
    auto complete = [&](text_column& c) { return g.pad(c, g.declarations) && std::find(c.absent.begin(), c.absent.end(), true) == c.absent.end(); };
    if (!asked.empty()) {
        text_column* c = find(asked);
        if (!c) {
            std::vector<std::string> names;
            for (const text_column& k : g.node_columns) names.push_back(quoted(k.name));
            const std::string all = listed(names);
            return format("%s: --names %s: no node property of that name (the nodes have %s)", in.path, shown(asked).c_str(),
                          all.empty() ? "none" : all.c_str());
        }
        if (!complete(*c)) {
            const std::size_t k = std::size_t(std::find(c->absent.begin(), c->absent.end(), true) - c->absent.begin());
            const std::uint32_t node = g.declared_in_order ? std::uint32_t(k) : g.declared[k];
            return format("%s: --names %s: the node %s has no %s", in.path, shown(asked).c_str(), shown(g.declared_text(node)).c_str(),
                          quoted(asked).c_str());
        }
        text_list names;
        by_node(*c, names);
        std::uint32_t first, second;
        if (!g.rename(names, &first, &second)) {
            if (first == ~0u) return format("cannot read %s: %s", in.path, g.error.c_str());
            return format("%s: --names %s: \"%s\" names two nodes (%s and %s)%s", in.path, shown(asked).c_str(),
                          shown(names[second]).c_str(), shown(g.declared_text(first)).c_str(),
                          shown(g.declared_text(second)).c_str(), g.kind == chain_kind::two_mode ? " of one side" : "");
        }
        in.out.names_from = asked;
        in.out.notes.push_back("node names from the property " + quoted(asked));
        return "";
    }
    if (!by_default) return "";
    for (; *candidates; ++candidates) {
        text_column* c = find(*candidates);
        if (!c || !complete(*c)) continue;
        text_list names;
        by_node(*c, names);
        std::uint32_t first, second;
        if (g.rename(names, &first, &second)) {
            in.out.names_from = *candidates;
            in.out.notes.push_back("node names from the property " + quoted(*candidates) +
                                   (what_ids.empty() ? "" : " (" + what_ids + ")"));
            return "";
        }
        if (first == ~0u) return format("cannot read %s: %s", in.path, g.error.c_str());
    }
    return "";
}

}  // namespace edge_swaps
