#include "null_model.hpp"

#include "process.hpp"
#include "text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace edge_swaps {

namespace {

const char* const program = "edge_swaps";

using common::refuse;

unsigned long long count(std::uint64_t c) { return c; }

// A graph's label of node v (v itself where it has no labels).
std::string label_of(const graph_input& g, std::uint32_t v) {
    return g.labels.empty() ? std::to_string(v) : std::string(g.labels[v]);
}

// The graph's nodes by label, side one's and side two's apart for a
// two-mode graph (each side numbered on its own, as the readers number it).
struct node_names {
    std::unordered_map<std::string, std::uint32_t> side[2];
    std::uint32_t n1 = 0;

    explicit node_names(const graph_input& in) {
        const bool two = in.kind == chain_kind::two_mode;
        n1 = two ? in.n1 : in.n;
        for (std::uint32_t v = 0; v < in.n; ++v) side[two && v >= n1].emplace(label_of(in, v), v);
    }
    // The node of a label on a side (0 or 1; a one-mode graph's only side
    // is 0), or no_slot.
    std::uint32_t find(const std::string& label, int on) const {
        const auto at = side[on].find(label);
        return at == side[on].end() ? no_slot : at->second;
    }
    // Whether a label names a node on either side.
    bool names(const std::string& label) const { return side[0].count(label) || side[1].count(label); }
};

bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The node property of the input named `name`, or null.
const text_column* node_property(const graph_input& in, const std::string& name) {
    for (const text_column& c : in.node_attributes) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// The chain's pairs of a constraints' file, matched to the input's nodes by
// label (`what`: the option, for the messages).
std::vector<edge> matched_pairs(const char* what, const char* path, const graph_input& file, const graph_input& in,
                                const node_names& names) {
    std::vector<edge> pairs;
    const bool two = in.kind == chain_kind::two_mode, directed = in.kind == chain_kind::directed;
    for (const edge& p : file.edges) {
        const std::string a = label_of(file, p.a), b = label_of(file, p.b);
        const std::uint32_t x = names.find(a, 0), y = names.find(b, two ? 1 : 0);
        const bool names_none = !names.names(a) && !names.names(b);
        if (names_none && &p == &file.edges.front()) {
            std::fprintf(stderr, "%s: the first line of %s, \"%s %s\", names no node of the input: read as a header\n",
                         what + 2, path, shown(a).c_str(), shown(b).c_str());
            continue;
        }
        if (x == no_slot || y == no_slot) {
            refuse(program, "%s %s: the pair %s %s: no node %s \"%s\" in the input%s", what, path, shown(a).c_str(),
                   shown(b).c_str(), two ? (x == no_slot ? "of side one labelled" : "of side two labelled") : "labelled",
                   shown(x == no_slot ? a : b).c_str(),
                   directed ? " (a pair is an arc, tail first)" : two ? " (a pair is side one's node first)" : "");
        }
        pairs.push_back({x, directed ? y + in.n : y});
    }
    return pairs;
}

// Each node's block, from a file or the input's node property; the blocks
// numbered in order of first appearance.
std::vector<std::uint32_t> blocks_of(const options& o, const null_model_files& f, const graph_input& in,
                                     std::uint32_t& block_count) {
    std::vector<std::uint32_t> block(in.n, no_slot);
    std::unordered_map<std::string, std::uint32_t> numbers;
    auto number = [&](std::string_view value) {
        return numbers.emplace(std::string(value), std::uint32_t(numbers.size())).first->second;
    };
    if (!f.blocks_property.empty()) {
        const text_column& c = *node_property(in, f.blocks_property);
        for (std::uint32_t v = 0; v < in.n; ++v) {
            if (!c.has(v)) {
                refuse(program, "--blocks %s: node \"%s\" has no %s", o.blocks, shown(label_of(in, v)).c_str(),
                       f.blocks_property.c_str());
            }
            block[v] = number(c.values[v]);
        }
    } else {
        const node_names names(in);
        const bool two = in.kind == chain_kind::two_mode;
        std::uint64_t unknown = 0, first_unknown = 0;
        const node_value_rows& rows = f.blocks;
        for (std::size_t r = 0; r < rows.labels.size(); ++r) {
            bool known = false;
            const std::uint32_t b = number(rows.values[r]);
            for (int on = 0; on <= int(two); ++on) {
                const std::uint32_t v = names.find(rows.labels[r], on);
                if (v == no_slot) continue;
                known = true;
                if (block[v] != no_slot && block[v] != b) {
                    refuse(program, "--blocks %s:%llu: node \"%s\" is given a second block, \"%s\"", o.blocks,
                           count(rows.lines[r]), shown(rows.labels[r]).c_str(), shown(rows.values[r]).c_str());
                }
                block[v] = b;
            }
            if (!known && unknown++ == 0) first_unknown = r;
        }
        if (unknown) {
            std::fprintf(stderr, "blocks: %llu line%s of %s name%s no node of the input, passed over (the first, line "
                         "%llu: \"%s\")\n", count(unknown), unknown == 1 ? "" : "s", o.blocks, unknown == 1 ? "s" : "",
                         count(rows.lines[first_unknown]), shown(rows.labels[first_unknown]).c_str());
        }
        for (std::uint32_t v = 0; v < in.n; ++v) {
            if (block[v] == no_slot) {
                refuse(program, "--blocks %s gives no block to node \"%s\"%s", o.blocks, shown(label_of(in, v)).c_str(),
                       two ? (v < in.n1 ? " (side one)" : " (side two)") : "");
            }
        }
    }
    block_count = std::uint32_t(numbers.size());
    // A digraph's heads are its nodes again.
    if (in.kind == chain_kind::directed) block.insert(block.end(), block.begin(), block.end());
    return block;
}

// The input's slots of the fixed pairs.
std::vector<std::uint32_t> fixed_slots(const options& o, const std::vector<edge>& pairs, const std::vector<edge>& start,
                                       const graph_input& in) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> slot_of(start.size());
    for (std::uint32_t m = 0; m < start.size(); ++m) slot_of[m] = {pair_key(start[m].a, start[m].b), m};
    std::sort(slot_of.begin(), slot_of.end());
    std::vector<std::uint32_t> slots;
    for (const edge& p : pairs) {
        const std::uint64_t key = pair_key(p.a, p.b);
        const auto at = std::lower_bound(slot_of.begin(), slot_of.end(), std::pair{key, 0u});
        if (at == slot_of.end() || at->first != key) {
            const bool directed = in.kind == chain_kind::directed;
            refuse(program, "--fixed %s: the pair %s %s is no %s of the input: a sample keeps only what the input holds",
                   o.fixed, shown(label_of(in, p.a)).c_str(), shown(label_of(in, directed ? p.b - in.n : p.b)).c_str(),
                   directed ? "arc" : "edge");
        }
        slots.push_back(at->second);
    }
    return slots;
}

// Every line a pair: a first line that names no node of the input is its
// header (matched_pairs).
read_options pairs_reading(chain_kind kind) {
    read_options r;
    r.kind = kind;
    r.header = header_rule::none;
    return r;
}

}  // namespace

null_model_files read_null_model_files(const options& o, const input_source& source, chain_kind kind) {
    null_model_files f;
    if (o.keep_mutual && kind != chain_kind::directed) {
        refuse(program, "--keep-mutual keeps a digraph's mutual pairs, and the input is %s: give --directed for a "
               "directed edge list", kind == chain_kind::two_mode ? "a two-mode network" : "undirected");
    }
    if (o.blocks) {
        const bool property = o.input && node_property(source.read, o.blocks);
        if (property && file_exists(o.blocks)) {
            refuse(program, "--blocks %s names both a node property of the input and a file: give ./%s for the file, or "
                   "rename it", o.blocks, o.blocks);
        }
        if (property) {
            f.blocks_property = o.blocks;
        } else if (std::string why = read_node_values(o.blocks, f.blocks); !why.empty()) {
            refuse(program, "--blocks: %s%s", why.c_str(),
                   !file_exists(o.blocks) && o.input ? " (and the input has no node property of that name)" : "");
        }
    }
    for (auto [option, path, into] : {std::tuple{"--fixed", o.fixed, &f.fixed}, {"--forbidden", o.forbidden, &f.forbidden}}) {
        if (!path) continue;
        if (std::string why = read_graph(path, pairs_reading(kind), *into); !why.empty()) {
            refuse(program, "%s: %s", option, why.c_str());
        }
    }
    return f;
}

std::uint64_t null_model_copy_bytes(const options& o, const graph_size& size) {
    std::uint64_t bytes = 0;
    // A sample's check: its block pairs sorted, its components.
    if (o.blocks) bytes += 8 * size.edges;
    if (o.connected) bytes += connectivity_bytes(size.nodes, size.edges) + 8 * std::uint64_t{size.nodes};
    if (o.keep_mutual) bytes += 4 * std::uint64_t{size.nodes};
    return bytes;
}

std::uint64_t null_model_shared_bytes(const options& o, const graph_size& size, const null_model_files& f) {
    std::uint64_t bytes = 0;
    if (o.blocks) bytes += 4 * std::uint64_t{size.nodes} + 8 * size.edges;  // the blocks, the input's block pairs
    if (o.fixed || o.keep_mutual) bytes += 4 * size.edges;                // the pool
    if (o.keep_mutual) bytes += 16 * size.edges;                         // the arcs by pair, while the pool is made
    bytes += 16 * f.forbidden.edges.size() + 8 * f.fixed.edges.size();
    return bytes;
}

constraints make_null_model(const options& o, null_model_files& f, const graph_input& in, sides s,
                            const std::vector<edge>& start) {
    constraints k;
    k.kind = in.kind;
    k.s = s;
    k.connected = o.connected;
    k.keep_mutual = o.keep_mutual;
    const node_names names(in);
    std::uint32_t blocks = 0;
    if (o.blocks) k.block = blocks_of(o, f, in, blocks);
    const bool directed = in.kind == chain_kind::directed;
    auto named = [&](edge p) {
        return shown(label_of(in, p.a)) + " " + shown(label_of(in, directed ? p.b - in.n : p.b));
    };
    std::vector<edge> fixed_pairs;
    if (o.fixed) fixed_pairs = matched_pairs("--fixed", o.fixed, f.fixed, in, names);
    if (o.forbidden) k.forbidden = make_pair_set(matched_pairs("--forbidden", o.forbidden, f.forbidden, in, names));
    // Said before the input's own faults: no input can hold such a pair and lack it.
    for (const edge& p : fixed_pairs) {
        if (pair_set_has(k.forbidden, pair_key(p.a, p.b))) {
            refuse(program, "the pair %s is both fixed (%s) and forbidden (%s): no sample can keep it and lack it",
                   named(p).c_str(), o.fixed, o.forbidden);
        }
    }
    const std::vector<std::uint32_t> fixed = o.fixed ? fixed_slots(o, fixed_pairs, start, in) : std::vector<std::uint32_t>{};
    const std::string why = prepare_constraints(k, start, fixed, named);
    if (!why.empty()) refuse(program, "%s", why.c_str());
    if (o.blocks) {
        std::fprintf(stderr, "blocks: %u blocks from %s%s\n", blocks, f.blocks_property.empty() ? "" : "the node property ",
                     o.blocks);
    }
    f = null_model_files{};
    return k;
}

std::string null_model_name(const options& o, const constraints& k) {
    std::string name = "degrees";
    if (o.keep_mutual) name += common::format(", mutual degrees (%u mutual pairs swapped apart)", k.mutual_pairs);
    if (o.blocks) name += ", edges between blocks";
    if (o.fixed) name += common::format(", %zu fixed pairs", k.fixed.size());
    if (o.forbidden) name += common::format(", %zu forbidden pairs", k.forbidden.count);
    if (o.connected) name += ", connected";
    return name;
}

}  // namespace edge_swaps
