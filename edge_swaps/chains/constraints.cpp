#include "constraints.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace edge_swaps {

namespace {

// The nodes of the lists: a digraph's N, else every node.
std::uint32_t people_of(const constraints& k) { return k.kind == chain_kind::directed ? k.s.n1 : k.s.n; }
std::uint32_t fold_of(const constraints& k) { return k.kind == chain_kind::directed ? k.s.n1 : k.s.n; }

// Union by size with path halving over the lists' nodes.
struct components {
    std::vector<std::uint32_t> parent, size;
    explicit components(std::uint32_t n) : parent(n), size(n, 1) { std::iota(parent.begin(), parent.end(), 0u); }
    std::uint32_t root(std::uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = root(a), b = root(b);
        if (a == b) return;
        if (size[a] < size[b]) std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
    }
};

// The largest component's nodes.
std::uint32_t largest_component(const constraints& k, const std::vector<edge>& edges) {
    const std::uint32_t people = people_of(k), fold = fold_of(k);
    components c(people);
    for (const edge& p : edges) c.join(p.a >= fold ? p.a - fold : p.a, p.b >= fold ? p.b - fold : p.b);
    std::uint32_t largest = 0;
    for (std::uint32_t v = 0; v < people; ++v) largest = std::max(largest, c.size[c.root(v)]);
    return largest;
}

void window_begin(connectivity& w, const edge* slots, std::uint64_t trials) {
    const std::uint64_t e = std::max<std::uint64_t>(w.pool, 1);
    // Without lists, swaps seldom disconnect the graph, and a test costs as
    // much as E trials' union-find: the windows start long and grow longer.
    w.max_window = (w.isolation ? longest_window : longest_robust_window) * e;
    w.window = w.isolation ? std::max<std::uint64_t>(e / first_window_share, 1) : first_robust_window * e;
    w.tuning = tuning_edges * e;
    w.until_sample = trials;
    w.left = trials ? std::min(w.window, trials) : w.window;
    w.kept = w.kept_reversals = 0;
    w.saved.assign(slots, slots + w.pool);
}

std::uint32_t new_stamp(connectivity& w) {
    if (++w.stamp_now == 0) {
        std::fill(w.stamp.begin(), w.stamp.end(), 0u);
        w.stamp_now = 1;
    }
    return w.stamp_now;
}

enum class search_end { small, large, met };

// Breadth first from x and y, each node visited stamped s: "met" at a node
// stamped other, "large" once K nodes are stamped or one is seen whose
// distinct neighbours make K with it, "small" when the component runs out
// first (then it has fewer than K nodes).
search_end bounded_search(connectivity& w, std::uint32_t s, std::uint32_t x, std::uint32_t y, std::uint32_t other) {
    const std::uint32_t k = w.isolation, need = w.repeats * (k - 1);
    std::uint32_t count = 0, head = 0, tail = 0;
    std::uint32_t* queue = w.queue.data();
    auto visit = [&](std::uint32_t v) {
        if (w.stamp[v] == other) return search_end::met;
        if (w.stamp[v] == s) return search_end::small;
        w.stamp[v] = s;
        if (++count >= k || w.start[v + 1] - w.start[v] >= need) return search_end::large;
        queue[tail++] = v;
        return search_end::small;
    };
    for (const std::uint32_t v : {x, y}) {
        if (const search_end e = visit(v); e != search_end::small) return e;
    }
    while (head != tail) {
        const std::uint32_t u = queue[head++];
        for (std::uint32_t at = w.start[u]; at != w.start[u + 1]; ++at) {
            if (const search_end e = visit(w.list[at]); e != search_end::small) return e;
        }
    }
    return search_end::small;
}

}  // namespace

pair_set make_pair_set(const std::vector<edge>& pairs) {
    pair_set s;
    if (pairs.empty()) return s;
    const std::uint64_t size = std::bit_ceil(2 * std::uint64_t(pairs.size()));
    s.slots.assign(size, ~std::uint64_t{0});
    s.shift = 64 - std::uint32_t(std::countr_zero(size));
    const std::uint64_t mask = size - 1;
    for (const edge& p : pairs) {
        const std::uint64_t key = pair_key(p.a, p.b);
        std::uint64_t at = pair_home(s, key);
        while (s.slots[at] != ~std::uint64_t{0} && s.slots[at] != key) at = (at + 1) & mask;
        s.count += s.slots[at] != key;
        s.slots[at] = key;
    }
    return s;
}

std::vector<std::uint64_t> block_pairs_of(const constraints& k, const std::vector<edge>& edges) {
    std::vector<std::uint64_t> pairs;
    pairs.reserve(edges.size());
    for (const edge& p : edges) {
        const std::uint32_t x = k.block[p.a], y = k.block[p.b];
        pairs.push_back(k.kind == chain_kind::undirected ? pair_key(x, y) : std::uint64_t{x} << 32 | y);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

bool edges_connected(const constraints& k, const std::vector<edge>& edges) {
    return largest_component(k, edges) == people_of(k);
}

std::string prepare_constraints(constraints& k, const std::vector<edge>& input, const std::vector<std::uint32_t>& fixed,
                                const std::function<std::string(edge)>& named) {
    const std::uint32_t e = std::uint32_t(input.size());
    for (const edge& p : input) {
        if (pair_set_has(k.forbidden, pair_key(p.a, p.b))) {
            return common::format("the input holds the forbidden pair %s: no sample could be without it", named(p).c_str());
        }
    }
    if (k.connected) {
        const std::uint32_t largest = largest_component(k, input), people = people_of(k);
        if (largest != people) {
            return common::format("--connected keeps a connected graph connected, and the input is not: its largest "
                                  "component has %u of its %u nodes", largest, people);
        }
        // No isolation test where nodes of degree 1 or 2 are rare.
        const std::vector<std::uint32_t> degree = degree_sequence(k.s.n, input);
        std::vector<std::uint32_t> of_person(people, 0);
        for (std::uint32_t p = 0; p < k.s.n; ++p) of_person[p >= fold_of(k) ? p - fold_of(k) : p] += degree[p];
        const std::uint32_t repeats = k.kind == chain_kind::directed ? 2 : 1;
        const std::uint64_t low = std::count_if(of_person.begin(), of_person.end(), [&](std::uint32_t d) { return d <= 2 * repeats; });
        k.isolation = low * low_degree_share >= people ? std::min<std::uint32_t>(people, connected_isolation) : 0;
    }
    if (!k.block.empty()) k.block_pairs = block_pairs_of(k, input);
    std::vector<bool> is_fixed(e, false);
    for (const std::uint32_t slot : fixed) is_fixed[slot] = true;
    const std::uint32_t n1 = k.s.n1;
    std::vector<std::uint32_t> pairs;  // --keep-mutual: the mutual pairs' slots, two by two
    if (k.keep_mutual) {
        // Each arc's slot by its pair, to find its reverse.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> by_pair(e);
        for (std::uint32_t m = 0; m < e; ++m) by_pair[m] = {std::uint64_t{input[m].a} << 32 | input[m].b, m};
        std::sort(by_pair.begin(), by_pair.end());
        auto slot_of = [&](std::uint32_t t, std::uint32_t h) -> std::uint32_t {
            const std::uint64_t key = std::uint64_t{t} << 32 | (h + n1);
            const auto at = std::lower_bound(by_pair.begin(), by_pair.end(), std::pair{key, 0u});
            return at != by_pair.end() && at->first == key ? at->second : no_slot;
        };
        k.mutual_degrees.assign(n1, 0);
        std::vector<bool> in_pair(e, false);
        for (std::uint32_t m = 0; m < e; ++m) {
            const std::uint32_t t = input[m].a, h = input[m].b - n1, back = slot_of(h, t);
            if (back == no_slot) continue;
            ++k.mutual_degrees[t];
            if (t > h) continue;  // the pair once, from its smaller tail
            if (is_fixed[m] || is_fixed[back]) {
                // A mutual pair moves as one: a fixed arc fixes its reverse too.
                is_fixed[m] = is_fixed[back] = true;
                continue;
            }
            in_pair[m] = in_pair[back] = true;
            pairs.push_back(m);
            pairs.push_back(back);
        }
        for (std::uint32_t m = 0; m < e; ++m) {
            if (!is_fixed[m] && !in_pair[m]) k.pool.push_back(m);
        }
        const std::uint64_t singles = k.pool.size(), mutual = pairs.size() / 2;
        k.pool.insert(k.pool.end(), pairs.begin(), pairs.end());
        k.mutual_pairs = std::uint32_t(mutual);
        if (singles < 2 && mutual < 2) {
            return common::format("--keep-mutual swaps single arcs with single arcs and mutual pairs with mutual pairs, "
                                  "and the input has %llu single arcs and %llu mutual pairs to swap",
                                  static_cast<unsigned long long>(singles), static_cast<unsigned long long>(mutual));
        }
        // M / (M + S) of the words; none below two pairs, all below two arcs.
        k.mutual_share = mutual < 2 ? 0
                         : singles < 2 ? ~std::uint64_t{0}
                                       : std::uint64_t(double(mutual) / double(mutual + singles) * 18446744073709551615.0);
    } else if (!fixed.empty()) {
        for (std::uint32_t m = 0; m < e; ++m) {
            if (!is_fixed[m]) k.pool.push_back(m);
        }
        if (k.pool.size() < 2) {
            return common::format("a swap needs two edges that are not fixed, and %zu of the %u are", fixed.size(), e);
        }
    }
    for (std::uint32_t m = 0; m < e; ++m) {
        if (is_fixed[m]) k.fixed.push_back(input[m]);
    }
    return "";
}

void connectivity_begin(connectivity& w, const constraints& k, const std::vector<edge>& edges, const edge* slots,
                        std::uint64_t trials) {
    w.people = people_of(k);
    w.fold = fold_of(k);
    w.repeats = k.kind == chain_kind::directed ? 2 : 1;
    w.isolation = k.isolation;
    w.pool = pool_size(k, std::uint32_t(edges.size()));
    w.fixed = k.fixed;
    w.queue.resize(w.people);
    window_begin(w, slots, trials);
    if (!w.isolation) return;
    w.start.assign(std::size_t(w.people) + 1, 0);
    for (const edge& p : edges) {
        ++w.start[person(w, p.a) + 1];
        ++w.start[person(w, p.b) + 1];
    }
    std::partial_sum(w.start.begin(), w.start.end(), w.start.begin());
    w.list.resize(2 * edges.size());
    w.at.resize(2 * std::size_t(w.pool));
    w.stamp.assign(w.people, 0);
    w.stamp_now = 0;
    lists_build(w, slots);
}

void lists_build(connectivity& w, const edge* slots) {
    std::vector<std::uint32_t> fill(w.start.begin(), w.start.end() - 1);
    auto add = [&](const edge& p, std::uint32_t* places) {
        const std::uint32_t u = person(w, p.a), v = person(w, p.b);
        const std::uint32_t pu = fill[u]++, pv = fill[v]++;
        w.list[pu] = v;
        w.list[pv] = u;
        if (places) places[0] = pu, places[1] = pv;
    };
    for (std::uint32_t p = 0; p < w.pool; ++p) add(slots[p], &w.at[2 * std::size_t(p)]);
    for (const edge& f : w.fixed) add(f, nullptr);
}

bool window_connected(connectivity& w, const edge* slots) {
    if (!w.isolation) {
        // Union by halving: the parents in the queue's words.
        std::uint32_t* parent = w.queue.data();
        std::iota(parent, parent + w.people, 0u);
        std::uint32_t parts = w.people;
        auto root = [&](std::uint32_t v) {
            while (parent[v] != v) v = parent[v] = parent[parent[v]];
            return v;
        };
        auto join = [&](const edge& p) {
            const std::uint32_t a = root(person(w, p.a)), b = root(person(w, p.b));
            if (a != b) parent[std::max(a, b)] = std::min(a, b), --parts;
        };
        for (std::uint32_t p = 0; p < w.pool; ++p) join(slots[p]);
        for (const edge& f : w.fixed) join(f);
        return parts == 1;
    }
    const std::uint32_t s = new_stamp(w);
    std::uint32_t head = 0, tail = 0;
    w.stamp[0] = s;
    w.queue[tail++] = 0;
    while (head != tail) {
        const std::uint32_t u = w.queue[head++];
        for (std::uint32_t at = w.start[u]; at != w.start[u + 1]; ++at) {
            const std::uint32_t v = w.list[at];
            if (w.stamp[v] == s) continue;
            w.stamp[v] = s;
            w.queue[tail++] = v;
        }
    }
    return tail == w.people;
}

bool cuts_off(connectivity& w, std::uint32_t u1, std::uint32_t v1, std::uint32_t u2, std::uint32_t v2) {
    // A node of K - 1 distinct neighbours or more is in a component of K.
    const std::uint32_t need = w.repeats * (w.isolation - 1);
    auto large = [&](std::uint32_t v) { return w.start[v + 1] - w.start[v] >= need; };
    if ((large(u1) || large(v1)) && (large(u2) || large(v2))) return false;
    // The second edge's ends marked, so that the first search stops on them.
    const std::uint32_t mark = new_stamp(w);
    w.stamp[u2] = w.stamp[v2] = mark;
    const std::uint32_t first = new_stamp(w);
    const search_end one = bounded_search(w, first, u1, v1, mark);
    if (one != search_end::large) return one == search_end::small;
    return bounded_search(w, new_stamp(w), u2, v2, first) == search_end::small;
}

void lists_rewrite(connectivity& w, const edge* slots, const std::uint32_t* changed, const edge* from, std::uint32_t m) {
    struct place {
        std::uint32_t node, at;
    };
    place free[8];
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < m; ++s) {
        free[count++] = {person(w, from[s].a), w.at[2 * std::size_t(changed[s])]};
        free[count++] = {person(w, from[s].b), w.at[2 * std::size_t(changed[s]) + 1]};
    }
    // A place of node v's list, taken: each node had as many as it needs.
    auto take = [&](std::uint32_t v) {
        std::uint32_t f = 0;
        while (free[f].node != v) ++f;
        const std::uint32_t at = free[f].at;
        free[f] = free[--count];
        return at;
    };
    for (std::uint32_t s = 0; s < m; ++s) {
        const edge now = slots[changed[s]];
        const std::uint32_t u = person(w, now.a), v = person(w, now.b);
        const std::uint32_t pu = take(u), pv = take(v);
        w.list[pu] = v;
        w.list[pv] = u;
        w.at[2 * std::size_t(changed[s])] = pu;
        w.at[2 * std::size_t(changed[s]) + 1] = pv;
    }
}

bool constrained::allows_reversal(const context& x, const edge p[3], const edge q[3], chain_counts& c) {
    const constraints& k = *x.k;
    if (!k.block.empty()) {
        const std::uint32_t bu = k.block[p[0].a], bv = k.block[p[1].a], bw = k.block[p[2].a];
        if (bu != bv && bv != bw && bu != bw) return ++c.blocks, false;
    }
    for (std::uint32_t s = 0; s < 3 && !k.forbidden.slots.empty(); ++s) {
        if (pair_set_has(k.forbidden, pair_key(q[s].a, q[s].b))) return ++c.forbidden, false;
    }
    return true;
}

}  // namespace edge_swaps
