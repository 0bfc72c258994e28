/*
 * Interns labels as provisional nodes, filters the pairs between them, and turns the result into a
 * graph_input. Labels and pairs sit in open-addressing tables that share a memory budget with the
 * edge array and the columns; a call that would pass it fails with error set. During a read, node,
 * declare, named, pair and put fill the builder; split_sides, rename and forget_first_line then
 * rework it, each re-interning labels in a fresh builder. finish comes last, because it empties
 * the tables and moves the edges and columns out.
 */
#include "graph_build.hpp"

#include "process.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace edge_swaps {

namespace {

using common::format;

// Room for `more` elements beyond v's size, asked of the budget first: the
// capacity doubles (at least), and while the old buffer is copied into the
// new one both are held.
template <class Buffer>
bool make_room(Buffer& v, std::size_t more, memory_budget& b) {
    // Spare capacity costs nothing more: the budget was charged for it when the buffer last grew.
    if (v.capacity() - v.size() >= more) return true;
    // A full buffer of 64 elements asked for one more wants 128: the budget is charged 128, holds
    // 192 while reserve copies, then gets the old 64 back.
    const std::size_t want = std::max({v.capacity() * 2, v.size() + more, std::size_t{64}});
    const std::uint64_t unit = sizeof(typename Buffer::value_type);
    // The charge comes before reserve, so a refusal leaves the buffer as it was.
    if (!b.take(want * unit)) return false;
    const std::uint64_t before = v.capacity() * unit;
    v.reserve(want);
    b.give(before);
    return true;
}

// The same for vector<bool>, whose capacity counts bits: 8 elements a byte, hence the divisions by
// 8 and a smallest size that is a multiple of 8.
bool make_room(std::vector<bool>& v, std::size_t more, memory_budget& b) {
    if (v.capacity() - v.size() >= more) return true;
    const std::size_t want = std::max({v.capacity() * 2, v.size() + more, std::size_t{512}});
    if (!b.take(want / 8)) return false;
    const std::uint64_t before = v.capacity() / 8;
    v.reserve(want);
    b.give(before);
    return true;
}

// Asks for room in both buffers before appending to either, so a refusal never leaves a text
// without its end.
bool add_text(text_list& t, std::string_view value, memory_budget& b) {
    if (!make_room(t.text, value.size(), b) || !make_room(t.ends, 1, b)) return false;
    t.push_back(value);
    return true;
}

// Frees a buffer and gives its bytes back.
template <class Buffer>
void release(Buffer& v, memory_budget& b) {
    // The capacity is read before the swap, which leaves v without its buffer; clear() would keep
    // the memory that is being given back.
    b.give(v.capacity() * sizeof(typename Buffer::value_type));
    Buffer().swap(v);
}

void release(text_list& t, memory_budget& b) {
    release(t.ends, b);
    release(t.text, b);
}

// An integer written as std::to_string writes it, so that the text comes
// back the same: no sign but "-", no leading zeros, no "-0".
bool canonical_integer(std::string_view s, std::int64_t* value) {
    // "-5" and "0" pass; "007", "+5", "-0" and a number beyond 64 bits do not. *value may be
    // written even when the answer is false, as for "007".
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [at, ec] = std::from_chars(s.data(), end, *value);
    if (ec != std::errc() || at != end) return false;
    // The count of digits without the sign: "-05" has 2, and s[3 - 2] is the "0" that refuses it.
    const std::size_t digits = s.size() - (s[0] == '-');
    return (digits == 1 || s[s.size() - digits] != '0') && s != "-0";
}

// The high and low halves of a 128-bit product, folded: one multiply mixes
// every bit of both words.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return std::uint64_t(p) ^ std::uint64_t(p >> 64);
}

// memcpy reads at any alignment. The word is in the machine's byte order, which is enough for a
// hash that lives only in this process's tables.
std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

std::uint32_t half_at(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A label's hash, 8 bytes at a time: a label of up to 8 bytes (most are)
// takes two multiplies.  The last 1 to 8 bytes are read as two overlapping
// 4-byte words (4 to 8 of them) or as their first, middle and last byte,
// with the length mixed in so that the overlap cannot make two labels one.
std::uint64_t hash_of(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    // Stops with 1 to 8 bytes left, not 0, so a label of exactly 8 bytes skips the loop and is
    // read whole below.
    for (; n > 8; p += 8, n -= 8) h = fold(h ^ word_at(p), 0xbf58476d1ce4e5b9ull);
    std::uint64_t last = 0;
    if (n >= 4) {
        // Five bytes are read as bytes 0 to 3 and 1 to 4; eight as two halves that do not overlap.
        last = std::uint64_t{half_at(p)} << 32 | half_at(p + n - 4);
    } else if (n) {
        // Two bytes "ab" are read as a, b, b and one byte "a" as a, a, a; the length already in h
        // tells them apart.
        last = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 | std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
               static_cast<unsigned char>(p[n - 1]);
    }
    return fold(fold(h ^ last, 0x94d049bb133111ebull), 0x2545f4914f6cdd1dull);
}

// Puts a label known to be absent into the first free slot from its home, without comparing. The
// size must be a power of two for the mask, with a free slot left, or the probe would not end.
void put_slot(std::vector<std::uint64_t>& slots, std::uint64_t h, std::uint32_t node) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = h & mask;
    while (slots[at]) at = (at + 1) & mask;
    // The low half holds node + 1, so that node 0 differs from the empty slot 0; the high half is
    // a tag from the hash bits.
    slots[at] = (h >> 32) << 32 | (std::uint64_t{node} + 1);
}

// Doubles the slots (at least 1024) and puts every label back.
bool grow_slots(label_table& t, memory_budget& b) {
    const std::size_t size = std::max<std::size_t>(1024, t.slots.size() * 2);
    if (!b.take(size * 8)) return false;
    std::vector<std::uint64_t> fresh(size, 0);
    // The slots keep only half of each hash, so it is computed again from the text.
    for (std::size_t k = 0; k < t.size(); ++k) put_slot(fresh, hash_of(t.texts[k]), std::uint32_t(k));
    release(t.slots, b);
    t.slots = std::move(fresh);
    return true;
}

// The slot holding label, or the empty slot where it would go.
std::size_t slot_of(const label_table& t, std::string_view label, std::uint64_t h) {
    // The table must not be empty: with 0 slots the mask would be all ones and the first read out
    // of bounds. node grows it first and find tests for it.
    const std::size_t mask = t.slots.size() - 1;
    const std::uint64_t tag = h >> 32;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        const std::uint64_t s = t.slots[at];
        if (s == 0) return at;
        // Another tag means another label, so most of the other labels met on the way are passed
        // without touching their text.
        if (s >> 32 != tag) continue;
        const std::uint32_t k = std::uint32_t(s) - 1;
        // Text k lies between the end of text k - 1 and its own end; the first starts at 0.
        const std::uint64_t from = k ? t.texts.ends[k - 1] : 0;
        if (t.texts.ends[k] - from == label.size() && std::memcmp(t.texts.text.data() + from, label.data(), label.size()) == 0) {
            return at;
        }
    }
}

// Doubles the pair table (at least 1024 keys) and places every key anew, since the wider mask
// changes its home slot.
bool grow_keys(pair_table& p, memory_budget& b) {
    const std::size_t size = std::max<std::size_t>(1024, p.keys.size() * 2);
    if (!b.take(size * 8)) return false;
    std::vector<std::uint64_t> fresh(size, ~std::uint64_t{0});
    for (std::uint64_t key : p.keys) {
        if (key == ~std::uint64_t{0}) continue;
        std::size_t at = pair_hash(key) & (size - 1);
        while (fresh[at] != ~std::uint64_t{0}) at = (at + 1) & (size - 1);
        fresh[at] = key;
    }
    release(p.keys, b);
    p.keys = std::move(fresh);
    return true;
}

// The slot holding key, or the empty one where it would go; the caller compares to tell which.
// Needs a table that is not empty and has a free slot.
std::size_t key_slot(const pair_table& p, std::uint64_t key) {
    const std::size_t mask = p.keys.size() - 1;
    std::size_t at = pair_hash(key) & mask;
    while (p.keys[at] != key && p.keys[at] != ~std::uint64_t{0}) at = (at + 1) & mask;
    return at;
}

// The emptiness test must come first, as key_slot cannot probe a table without slots.
bool contains(const pair_table& p, std::uint64_t key) {
    return !p.keys.empty() && p.keys[key_slot(p, key)] == key;
}

// A side's numbering: rank[k] the final node of provisional node k (empty:
// the same), and its labels in final order (empty: they are 0..n-1).
struct numbering {
    std::vector<std::uint32_t> rank;
    text_list labels;
    std::uint32_t at(std::uint32_t k) const { return rank.empty() ? k : rank[k]; }
};

bool number_side(label_table& t, numbering& out, memory_budget& b) {
    // No label is looked up from here on, so the slots go before the sort and the copy need
    // memory.
    release(t.slots, b);
    const std::uint32_t n = std::uint32_t(t.size());
    // A label that is no integer leaves the side in order of first appearance, and a numbered side
    // is in final order already: rank stays empty, so at(k) is k.
    if (!t.numeric || t.numbered) {
        out.labels = std::move(t.texts);
        return true;
    }
    if (!b.take(std::uint64_t{n} * 4)) return false;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Labels 3, 1, 2 give the order 1, 2, 0. There are no ties, because an integer has one
    // canonical text and each label is interned once.
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return t.values[x] < t.values[y]; });
    bool sorted = true, indices = true;
    for (std::uint32_t k = 0; k < n; ++k) sorted &= order[k] == k, indices &= t.values[order[k]] == std::int64_t(k);
    // Labels that are just 0..n - 1 are left empty, which numbering takes to mean each node's own
    // number.
    if (!indices) {
        if (!b.take(t.texts.text.size() + std::uint64_t{n} * 8)) return false;
        out.labels.text.reserve(t.texts.text.size());
        out.labels.ends.reserve(n);
        for (std::uint32_t k : order) out.labels.push_back(t.texts[k]);
    }
    release(t.texts, b);
    release(t.values, b);
    if (!sorted) {
        if (!b.take(std::uint64_t{n} * 4)) return false;
        out.rank.resize(n);
        // Inverts the order: 1, 2, 0 gives the ranks 2, 0, 1, so provisional node 0, labelled 3,
        // becomes final node 2.
        for (std::uint32_t k = 0; k < n; ++k) out.rank[order[k]] = k;
    }
    b.give(std::uint64_t{n} * 4);
    return true;
}

// The labels 1..n of nodes 0..n - 1.
bool numbered_from_one(std::uint64_t n, text_list& labels, memory_budget& b) {
    char digits[24];
    for (std::uint64_t v = 1; v <= n; ++v) {
        if (!add_text(labels, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, v).ptr - digits), b)) {
            return false;
        }
    }
    return true;
}

// The GraphML type of column values: long when every value is an integer,
// double when every one is a number, else string.
const char* type_of_values(const text_column& c) {
    bool integers = true, numbers = true, any = false;
    // The first value that is not a number settles on string and ends the loop. Absent rows have
    // no say, and a column with nothing but them is string too.
    for (std::size_t k = 0; k < c.values.size() && numbers; ++k) {
        if (!c.has(k)) continue;
        any = true;
        const std::string_view v = c.values[k];
        std::int64_t i;
        // "007" is not canonical, so a column of it and "1" is double rather than long.
        integers = integers && canonical_integer(v, &i);
        double x;
        const auto [at, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        numbers = !v.empty() && ec == std::errc() && at == v.data() + v.size();
    }
    return !any || !numbers ? "string" : integers ? "long" : "double";
}

// The values of c put in final order: value k (of declaration k) goes to
// node rank(declared[k]).
bool reorder(text_column& c, const std::vector<std::uint32_t>& place, memory_budget& b) {
    // The old and new values are held together until the copy is done. c must have a row for each
    // entry of place, which finish ensures with pad.
    if (!b.take(c.values.bytes())) return false;
    text_column fresh;
    fresh.values.text.reserve(c.values.text.size());
    fresh.values.ends.reserve(place.size());
    std::vector<std::uint32_t> from(place.size());
    // Inverts place to write the texts front to back: place 2, 0, 1 gives from 1, 2, 0, so values
    // x, y, z become y, z, x.
    for (std::uint32_t k = 0; k < place.size(); ++k) from[place[k]] = k;
    for (std::uint32_t k : from) fresh.values.push_back(c.values[k]);
    if (!c.absent.empty()) {
        fresh.absent.resize(place.size());
        for (std::uint32_t k = 0; k < place.size(); ++k) fresh.absent[k] = c.absent[from[k]];
    }
    b.give(c.values.bytes());
    c.values = std::move(fresh.values);
    c.absent = std::move(fresh.absent);
    return true;
}

}  // namespace

// A limit of 0, or one not below the whole graph's, falls back to the whole graph's, and
// limit_text names the one that applies.
memory_budget reading_budget(std::uint64_t limit) {
    const common::memory_limit& whole = common::graph_memory();
    const bool given = limit != 0 && limit < whole.bytes;
    memory_budget b;
    b.limit = given ? limit : whole.bytes;
    b.limit_text = format("the %llu bytes allowed (%s)", static_cast<unsigned long long>(b.limit),
                          given ? "the limit given" : whole.from.c_str());
    return b;
}

// Ends in limit_text, so that a refusal says which limit was met.
std::string budget_error(const memory_budget& b) {
    return "the labels, pairs and edges read take more than " + b.limit_text;
}

// Never adds a label; *node is left alone when the label is unknown.
bool graph_builder::find(std::string_view label, int side, std::uint32_t* node) const {
    const label_table& t = sides[side];
    if (t.slots.empty()) return false;
    const std::uint64_t s = t.slots[slot_of(t, label, hash_of(label))];
    if (!s) return false;
    *node = std::uint32_t(s) - 1;
    return true;
}

bool graph_builder::node(std::string_view label, int side, std::uint32_t* node) {
    label_table& t = sides[side];
    // Keeps the table at most 3/4 full: 1024 slots take 768 labels and the next call doubles them.
    // It must precede slot_of, since growing moves every slot and would make its index stale.
    if ((t.size() + 1) * 4 > t.slots.size() * 3 && !grow_slots(t, budget)) return error = budget_error(budget), false;
    const std::uint64_t h = hash_of(label);
    const std::size_t at = slot_of(t, label, h);
    if (t.slots[at]) {
        *node = std::uint32_t(t.slots[at]) - 1;
        return true;
    }
    if (t.size() == 4294967295u - 1) return error = "more than 2^32 - 1 nodes", false;
    std::int64_t value = 0;
    // One label that is no integer ends numeric for the side, and the values kept for sorting are
    // freed.
    if (t.numeric && !canonical_integer(label, &value)) {
        t.numeric = false;
        release(t.values, budget);
    }
    if (!add_text(t.texts, label, budget) || (t.numeric && !make_room(t.values, 1, budget))) {
        return error = budget_error(budget), false;
    }
    if (t.numeric) t.values.push_back(value);
    *node = std::uint32_t(t.size() - 1);
    // Written after the text is stored, because slot_of reads the text of any slot whose tag
    // matches.
    t.slots[at] = (h >> 32) << 32 | (std::uint64_t{*node} + 1);
    return true;
}

// An edge may intern a node before its declaration, so declarations need not come in node order.
bool graph_builder::declare(std::uint32_t node, bool* twice) {
    *twice = node < is_declared.size() && is_declared[node];
    if (*twice) return true;
    if (is_declared.size() <= node && !make_room(is_declared, node + 1 - is_declared.size(), budget)) {
        return error = budget_error(budget), false;
    }
    if (is_declared.size() <= node) is_declared.resize(std::size_t(node) + 1);
    is_declared[node] = true;
    undeclared.erase(node);
    // While declarations run 0, 1, 2, ... nothing is stored. With 0, 1, 3 the third breaks the
    // run: declared is filled with 0, 1 and then 3 is appended.
    if (declared_in_order && node != declarations) {
        declared_in_order = false;
        if (!budget.take(std::uint64_t{declarations} * 4)) return error = budget_error(budget), false;
        declared.resize(declarations);
        std::iota(declared.begin(), declared.end(), 0u);
    }
    if (!declared_in_order) {
        if (!make_room(declared, 1, budget)) return error = budget_error(budget), false;
        declared.push_back(node);
    }
    ++declarations;
    return true;
}

// emplace keeps an existing entry, so the line stays that of the first edge naming the node;
// declare erases the entry.
void graph_builder::named(std::uint32_t node, std::uint64_t line) {
    if (node >= is_declared.size() || !is_declared[node]) undeclared.emplace(node, line);
}

bool graph_builder::undeclared_node(std::uint32_t* node, std::uint64_t* line) const {
    if (undeclared.empty()) return false;
    // The map is ordered by node, not by line, hence the search. Of two nodes first named on one
    // line, the lower number wins.
    const auto first = std::min_element(undeclared.begin(), undeclared.end(),
                                        [](const auto& p, const auto& q) { return p.second < q.second; });
    *node = first->first, *line = first->second;
    return true;
}

bool graph_builder::pair(std::uint32_t a, std::uint32_t b, graph_input& out, bool* kept) {
    *kept = false;
    // In a two-mode graph equal numbers are nodes of different sides, so a == b is no loop there.
    if (a == b && kind != chain_kind::two_mode) return ++out.loops_dropped, true;
    if ((pairs.count + 1) * 4 > pairs.keys.size() * 3 && !grow_keys(pairs, budget)) return error = budget_error(budget), false;
    const std::uint64_t key = std::uint64_t{a} << 32 | b;
    const std::size_t at = key_slot(pairs, key);
    if (pairs.keys[at] == key) return ++out.duplicates_dropped, true;
    if (!make_room(edges, 1, budget)) return error = budget_error(budget), false;
    pairs.keys[at] = key;
    ++pairs.count;
    // The key is recorded even when the pair is dropped as a reverse: undirected 0 1, 1 0, 1 0
    // gives an edge, a reversed pair and a duplicate.
    if (kind == chain_kind::undirected && contains(pairs, std::uint64_t{b} << 32 | a)) return ++out.reversed_pairs, true;
    edges.push_back({a, b});
    *kept = true;
    return true;
}

bool graph_builder::pad(text_column& c, std::size_t rows) {
    if (c.values.size() >= rows) return true;
    const std::size_t more = rows - c.values.size();
    // Only the ends and the marks need room, since an absent row has no text.
    if (!make_room(c.values.ends, more, budget) || !make_room(c.absent, rows - c.absent.size(), budget)) {
        return error = budget_error(budget), false;
    }
    // absent is empty until a row is first missing, so the values already there are marked as
    // given first. Two values padded to 5 rows give false, false, true, true, true.
    c.absent.resize(c.values.size(), false);
    c.absent.resize(rows, true);
    c.values.ends.resize(rows, c.values.text.size());
    return true;
}

// Appends, so rows must come in increasing order, each once. A column of 2 values given row 4 gets
// rows 2 and 3 absent first.
bool graph_builder::put(text_column& c, std::size_t row, std::string_view value) {
    if (!pad(c, row)) return false;
    if (!add_text(c.values, value, budget)) return error = budget_error(budget), false;
    if (!c.absent.empty()) {
        if (!make_room(c.absent, 1, budget)) return error = budget_error(budget), false;
        c.absent.push_back(false);
    }
    return true;
}

bool graph_builder::split_sides(const std::vector<bool>& second) {
    const label_table& t = sides[0];
    const std::uint32_t n = std::uint32_t(t.size());
    graph_builder fresh;
    // A copy of the budget, so what fresh takes is counted on top of everything still held here.
    fresh.budget = budget;
    if (!fresh.budget.take(std::uint64_t{n} * 4)) return error = budget_error(budget), false;
    std::vector<std::uint32_t> to(n);  // provisional node p's on its side
    for (std::uint32_t p = 0; p < n; ++p) {
        if (!fresh.node(t.texts[p], second[p], &to[p])) return error = fresh.error, false;
    }
    for (edge& e : edges) {
        // Both ends still have their old numbers, as second and to are indexed by them; the swap
        // must come before the mapping.
        if (second[e.a]) std::swap(e.a, e.b);
        e = {to[e.a], to[e.b]};
    }
    if (declared_in_order) {
        if (!fresh.budget.take(std::uint64_t{declarations} * 4)) return error = budget_error(budget), false;
        declared.resize(declarations);
        std::iota(declared.begin(), declared.end(), 0u);
        declared_in_order = false;
    }
    split = std::uint32_t(fresh.sides[0].size());
    // With second 0, 1, 0, 1, to is 0, 0, 1, 1 and split is 2, so declarations 0, 1, 2, 3 become
    // 0, 2, 1, 3.
    for (std::uint32_t& d : declared) d = second[d] ? split + to[d] : to[d];
    // Takes over what fresh holds, less the array to. The old tables are still counted and are
    // given back by the releases below.
    budget.used = fresh.budget.used - std::uint64_t{n} * 4;
    // The keys hold the old numbers, and without them a repeated pair would go unnoticed, so this
    // belongs after the last pair.
    release(pairs.keys, budget);
    release(sides[0].slots, budget);
    release(sides[0].texts, budget);
    release(sides[0].values, budget);
    sides[0] = std::move(fresh.sides[0]);
    sides[1] = std::move(fresh.sides[1]);
    kind = chain_kind::two_mode;
    return true;
}

// With split 2, node 3 is side two's node 1.
std::string_view graph_builder::declared_text(std::uint32_t node) const {
    return kind == chain_kind::two_mode && node >= split ? sides[1].texts[node - split] : sides[0].texts[node];
}

bool graph_builder::rename(const text_list& names, std::uint32_t* first, std::uint32_t* second) {
    *first = *second = ~0u;
    graph_builder fresh;
    fresh.budget = budget;
    for (std::uint32_t k = 0; k < names.size(); ++k) {
        const bool two = kind == chain_kind::two_mode && k >= split;
        std::uint32_t v;
        if (!fresh.node(names[k], two, &v)) {
            error = fresh.error;
            return false;
        }
        // A new text gets the next number, which is k's own; an older number means the text came
        // before. Names x, y, x give 0 for the third, so *first is 0 and *second 2.
        if (v != (two ? k - split : k)) {
            *first = two ? split + v : v, *second = k;
            return false;
        }
    }
    // The old labels are freed only once every name is in, so a failure leaves them in place.
    budget.used = fresh.budget.used;
    for (label_table& side : sides) {
        release(side.slots, budget);
        release(side.texts, budget);
        release(side.values, budget);
    }
    sides[0] = std::move(fresh.sides[0]);
    sides[1] = std::move(fresh.sides[1]);
    return true;
}

bool graph_builder::forget_first_line(const std::size_t labels[2], bool kept) {
    release(pairs.keys, budget);
    pairs.count = 0;
    const bool two_mode = kind == chain_kind::two_mode;
    for (int s = 0; s < 2; ++s) {
        if (!labels[s]) continue;
        // Interning the rest anew lowers each number by labels[s] and lets the side be numeric
        // again: a header word such as "source" had ended that, though every later label may be an
        // integer.
        graph_builder fresh;
        fresh.budget = budget;
        for (std::size_t k = labels[s]; k < sides[s].size(); ++k) {
            std::uint32_t v;
            if (!fresh.node(sides[s].texts[k], s, &v)) return error = fresh.error, false;
        }
        budget.used = fresh.budget.used;
        release(sides[s].slots, budget);
        release(sides[s].texts, budget);
        release(sides[s].values, budget);
        sides[s] = std::move(fresh.sides[s]);
    }
    if (kept) {
        edges.erase(edges.begin());
        for (text_column& c : edge_columns) {
            if (c.values.empty()) continue;
            // Values "weight", "3", "10" have the ends 6, 7, 9; without the first they are 1, 3.
            const std::uint64_t first = c.values.ends[0];
            c.values.text.erase(0, first);
            c.values.ends.erase(c.values.ends.begin());
            for (std::uint64_t& end : c.values.ends) end -= first;
            if (!c.absent.empty()) c.absent.erase(c.absent.begin());
        }
    }
    for (edge& e : edges) {
        // An edge still naming a forgotten label would wrap below 0 here. In a one-mode graph both
        // ends are numbered on side 0.
        e.a -= std::uint32_t(labels[0]);
        e.b -= std::uint32_t(labels[two_mode ? 1 : 0]);
    }
    return true;
}

bool graph_builder::finish(graph_input& out) {
    release(pairs.keys, budget);
    const bool two_mode = kind == chain_kind::two_mode;
    // The sizes are read now, because number_side empties the tables they come from.
    const std::uint64_t n0 = fixed[0] ? fixed[0] : sides[0].size();
    const std::uint64_t n1 = !two_mode ? 0 : fixed[1] ? fixed[1] : sides[1].size();
    if (n0 + n1 > 4294967295u) return error = "more than 2^32 - 1 nodes", false;
    numbering one, two;
    for (int s = 0; s < (two_mode ? 2 : 1); ++s) {
        numbering& side = s ? two : one;
        const bool ok = fixed[s] ? numbered_from_one(fixed[s], side.labels, budget) : number_side(sides[s], side, budget);
        if (!ok) return error = budget_error(budget), false;
    }
    out.n = std::uint32_t(n0 + n1);
    out.n1 = two_mode ? std::uint32_t(n0) : 0;
    out.numeric_labels = sides[0].numeric && (!two_mode || sides[1].numeric);
    if (!two_mode) {
        out.labels = std::move(one.labels);
    } else {
        // Both sides' labels, 0.. for a side numbered 0..n - 1 by its labels.
        for (const auto& [side, count] : {std::pair{&one, n0}, std::pair{&two, n1}}) {
            // The sides share one list, side one's labels first, so a side whose labels were left
            // empty has its numbers written out.
            for (std::uint32_t v = 0; v < count; ++v) {
                const std::string number = side->labels.empty() ? std::to_string(v) : std::string();
                if (!add_text(out.labels, side->labels.empty() ? number : side->labels[v], budget)) {
                    return error = budget_error(budget), false;
                }
            }
            release(side->labels, budget);
        }
    }
    for (edge& e : edges) {
        e.a = one.at(e.a);
        // Side two's nodes follow side one's: with n0 = 3 its node 1 becomes node 4.
        e.b = two_mode ? std::uint32_t(n0) + two.at(e.b) : one.at(e.b);
    }
    out.edges = std::move(edges);
    out.kind = kind;
    if (!node_columns.empty()) {
        // Every node is declared (a GraphML or GML file's): declaration k's
        // value goes to its node's final number.
        const std::uint64_t nodes = n0 + n1;
        // d is numbered as in declared, where side two starts at split.
        auto final_node = [&](std::uint32_t d) { return two_mode && d >= split ? std::uint32_t(n0) + two.at(d - split) : one.at(d); };
        std::vector<std::uint32_t> place;
        // With declarations in order and no rank, value k is already node k's and nothing has to
        // move.
        if (!declared_in_order || !one.rank.empty() || !two.rank.empty()) {
            if (!budget.take(nodes * 4)) return error = budget_error(budget), false;
            place.resize(nodes);
            for (std::uint32_t k = 0; k < nodes; ++k) place[k] = final_node(declared_in_order ? k : declared[k]);
        }
        for (text_column& c : node_columns) {
            if (!pad(c, nodes) || (!place.empty() && !reorder(c, place, budget))) return error = budget_error(budget), false;
        }
        out.node_attributes = std::move(node_columns);
    }
    for (text_column& c : edge_columns) {
        // Rows after the last value given are still missing from the column; this marks them
        // absent before the type is chosen.
        if (!pad(c, out.edges.size())) return false;
        if (c.type.empty()) c.type = type_of_values(c);
    }
    out.edge_columns = std::move(edge_columns);
    if (!budget.take(out.n / 8 + 1)) return error = budget_error(budget), false;
    std::vector<bool> on_edge(out.n);
    // Only kept edges count, so a node whose pairs were all dropped as loops is isolated.
    for (const edge& e : out.edges) on_edge[e.a] = on_edge[e.b] = true;
    out.isolated_nodes = std::uint32_t(std::count(on_edge.begin(), on_edge.end(), false));
    return true;
}

}  // namespace edge_swaps
