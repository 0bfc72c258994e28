#include "parallel_pairs.hpp"

#include "huge_pages.hpp"
#include "thread_clock.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace edge_swaps {

namespace {

constexpr std::size_t block_bytes = std::size_t{16} << 20;
// A core's least share of a block's bytes, of a table's slots or of the
// edges: below it, starting the threads costs more than they save.
constexpr std::size_t chunk_least = std::size_t{1} << 20;
// Pairs are numbered below first_limit: 30 bits, beside the 2 of the orders.
constexpr std::uint32_t first_limit = (std::uint32_t{1} << 30) - 1;
// The orders of an undirected pair, as the marks hold them.
constexpr std::uint32_t smaller_first = 1, larger_first = 2;

// Runs job(t) for t = 0 .. threads - 1: job(0) on the calling thread, as
// any whose thread cannot be started.
template <class Job>
void on_cores(std::uint32_t threads, const Job& job) {
    std::vector<std::thread> started;
    std::uint32_t t = 1;
    try {
        started.reserve(threads);
        for (; t < threads; ++t) started.emplace_back([&job, t] { job(t); });
    } catch (const std::exception&) {
    }
    for (std::uint32_t k = t; k < threads; ++k) job(k);
    job(0);
    for (std::thread& s : started) s.join();
}

// The table the cores share (the layout in the header).
struct shared_pairs {
    std::uint64_t* keys = nullptr;   // key + 1; 0: empty
    std::uint32_t* marks = nullptr;  // (first_limit - the key's first pair's number) << 2 | its orders
    std::uint64_t size = 0;          // slots, a power of two (0: none yet)
    std::uint64_t count = 0;         // keys held
};

std::uint64_t table_bytes(std::uint64_t slots) { return slots * (sizeof(std::uint64_t) + sizeof(std::uint32_t)); }

void release(shared_pairs& t, memory_budget& b) {
    huge_pages::block_free(t.keys, t.size * sizeof(std::uint64_t));
    huge_pages::block_free(t.marks, t.size * sizeof(std::uint32_t));
    b.give(table_bytes(t.size));
    t = shared_pairs{};
}

// Puts a key's pair into t, from any core: its number stays when smaller
// than the key's so far (the mark's higher bits larger), its order joins
// the key's.  True for a key new to t.
bool put(shared_pairs& t, std::uint64_t key, std::uint32_t mark) {
    const std::uint64_t mask = t.size - 1;
    std::uint64_t s = pair_hash(key) & mask;
    bool fresh = false;
    for (;; s = (s + 1) & mask) {
        std::atomic_ref<std::uint64_t> slot(t.keys[s]);
        std::uint64_t held = slot.load(std::memory_order_relaxed);
        if (held == 0 && slot.compare_exchange_strong(held, key, std::memory_order_relaxed)) {
            fresh = true;
            break;
        }
        if (held == key) break;
    }
    std::atomic_ref<std::uint32_t> marks(t.marks[s]);
    std::uint32_t was = marks.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t want = std::max(was >> 2, mark >> 2) << 2 | ((was | mark) & 3);
        if (want == was || marks.compare_exchange_weak(was, want, std::memory_order_relaxed)) break;
    }
    return fresh;
}

// The mark of a key in t, once every core's puts are done.
std::uint32_t mark_of(const shared_pairs& t, std::uint64_t key) {
    const std::uint64_t mask = t.size - 1;
    std::uint64_t s = pair_hash(key) & mask;
    while (t.keys[s] != key) s = (s + 1) & mask;
    return t.marks[s];
}

// The places of a key in t asked of memory ahead: the pairs go to random
// slots of a table far larger than the caches, each a wait for two lines
// from memory when met unasked.  Inlined always: GCC takes a function of
// hints alone for one without effects, and drops its calls.
constexpr std::size_t ahead = 16;

[[gnu::always_inline]] inline void prefetch(const shared_pairs& t, std::uint64_t key) {
    const std::uint64_t s = pair_hash(key) & (t.size - 1);
    __builtin_prefetch(t.keys + s);
    __builtin_prefetch(t.marks + s);
}

// Room in t for `keys` keys, at most 3/4 full, its keys moved on every core
// into a table twice as large or more; false on the budget.
bool make_room(shared_pairs& t, std::uint64_t keys, std::uint32_t cores, memory_budget& b) {
    if (keys * 4 <= t.size * 3) return true;
    const std::uint64_t size = std::max<std::uint64_t>(1024, std::bit_ceil(keys * 4 / 3 + 1));
    if (!b.take(table_bytes(size))) return false;
    shared_pairs bigger{static_cast<std::uint64_t*>(huge_pages::block_new(size * sizeof(std::uint64_t))),
                        static_cast<std::uint32_t*>(huge_pages::block_new(size * sizeof(std::uint32_t))), size, t.count};
    if (!bigger.keys || !bigger.marks) {
        release(bigger, b);
        return false;
    }
    const std::uint32_t parts = t.size >= chunk_least ? cores : 1;
    on_cores(parts, [&](std::uint32_t c) {
        for (std::uint64_t s = t.size * c / parts, end = t.size * (c + 1) / parts; s < end; ++s) {
            if (s + ahead < end && t.keys[s + ahead]) prefetch(bigger, t.keys[s + ahead]);
            if (t.keys[s]) put(bigger, t.keys[s], t.marks[s]);
        }
    });
    release(t, b);
    t = bigger;
    return true;
}

// A vector's capacity for `more` elements beyond its size, asked of the
// budget first (doubling; the old and the new held at once while copied).
template <class T>
bool make_room(std::vector<T>& v, std::size_t more, memory_budget& b) {
    if (v.capacity() - v.size() >= more) return true;
    const std::size_t want = std::max(v.capacity() * 2, v.size() + more);
    if (!b.take(want * sizeof(T))) return false;
    const std::size_t before = v.capacity();
    v.reserve(want);
    b.give(before * sizeof(T));
    return true;
}

// A core's share of a block: its lines, and what they gave.
struct chunk {
    const char* from = nullptr;
    const char* to = nullptr;
    std::vector<edge> pairs;  // its lines' pairs in order, loops too; after keep_firsts, those kept
    std::uint64_t number = 0; // the file's number of pairs[0]
    std::uint64_t lines = 0, entries = 0, loops = 0, weighted = 0, comments = 0, fresh = 0;
    std::uint32_t most[2] = {0, 0};  // an edge list's largest label on each side
    std::uint8_t ends = 0;           // line_end bits
    bool read = false;               // every line was read
};

bool blank(char c) { return c == ' ' || c == '\t'; }
bool ends_line(char c) { return c == '\n' || c == '\r'; }
bool field_ends(const char* p, const char* end) { return p == end || blank(*p) || ends_line(*p); }
void skip_blanks(const char*& p, const char* end) {
    while (p != end && blank(*p)) ++p;
}
void skip_line(const char*& p, const char* end) {
    while (p != end && !ends_line(*p)) ++p;
}

// A label as std::to_string writes a number from 0 to 2^32 - 2 (no sign,
// no leading zero), up to the field's end.
bool label_number(const char*& p, const char* end, std::uint32_t* v) {
    const char* const from = p;
    std::uint64_t x = 0;
    for (; p != end && unsigned(*p - '0') < 10 && p - from <= 10; ++p) x = x * 10 + unsigned(*p - '0');
    const std::ptrdiff_t digits = p - from;
    if (digits == 0 || digits > 10 || (*from == '0' && digits > 1) || x > 4294967294u || !field_ends(p, end)) return false;
    *v = std::uint32_t(x);
    return true;
}

// A Matrix Market index: digits (leading zeros too, as from_chars reads
// them) up to the field's end; beyond 2^40 held at 2^40, out of any range.
bool index_number(const char*& p, const char* end, std::uint64_t* v) {
    const char* const from = p;
    std::uint64_t x = 0;
    for (; p != end && unsigned(*p - '0') < 10; ++p) x = std::min<std::uint64_t>(x * 10 + unsigned(*p - '0'), std::uint64_t{1} << 40);
    *v = x;
    return p != from && field_ends(p, end);
}

// What an edge list's fields after its labels are (p at the first): data
// (weighted), unless the one field is {}; a field starting with # starts a
// comment, and one starting with { runs to the line's end.
void after_labels(const char*& p, const char* end, chunk& c) {
    std::uint32_t fields = 0;
    bool empty_dictionary = false;
    while (p != end && !ends_line(*p)) {
        if (*p == '#') {
            ++c.comments;
            skip_line(p, end);
            break;
        }
        if (*p == '{') {
            const char* const from = p;
            skip_line(p, end);
            const char* to = p;
            while (blank(to[-1])) --to;
            empty_dictionary = fields == 0 && to - from == 2 && from[1] == '}';
            ++fields;
            break;
        }
        while (!field_ends(p, end)) ++p;
        ++fields;
        skip_blanks(p, end);
    }
    c.weighted += fields != 0 && !empty_dictionary;
}

// How the lines read.
struct syntax_of {
    pair_syntax syntax;
    bool two_mode;
    std::uint64_t rows, cols;
};

// A data line from its first field; false where the reader of a line at a
// time must read it.
bool data_line(const char*& p, const char* end, chunk& c, const syntax_of& s) {
    std::uint32_t a, b;
    if (s.syntax == pair_syntax::edge_list) {
        if (!label_number(p, end, &a)) return false;
        skip_blanks(p, end);
        if (p == end || ends_line(*p) || !label_number(p, end, &b)) return false;
        skip_blanks(p, end);
        if (p != end && !ends_line(*p)) after_labels(p, end, c);
        c.most[0] = std::max(c.most[0], a);
        c.most[s.two_mode] = std::max(c.most[s.two_mode], b);
    } else {
        std::uint64_t i, j;
        if (!index_number(p, end, &i)) return false;
        skip_blanks(p, end);
        if (p == end || ends_line(*p) || !index_number(p, end, &j)) return false;
        if (i < 1 || j < 1 || i > s.rows || j > s.cols) return false;
        skip_blanks(p, end);
        if (p != end && !ends_line(*p)) ++c.weighted, skip_line(p, end);
        a = std::uint32_t(i - 1), b = std::uint32_t(j - 1);
    }
    c.pairs.push_back({a, b});
    c.loops += !s.two_mode && a == b;
    ++c.entries;
    return true;
}

// Reads a chunk's lines, each ended as next_line ends it ("\n", "\r\n" or a
// lone "\r"; the last one of the file by its end); false at one the reader
// of a line at a time must read.
bool read_lines(chunk& c, const syntax_of& s) {
    const char* p = c.from;
    const char* const end = c.to;
    const char comment = s.syntax == pair_syntax::edge_list ? '#' : '%';
    while (p != end) {
        const char* const start = p;
        skip_blanks(p, end);
        if (p != end && !ends_line(*p)) {
            if (*p == '%' || *p == comment) {
                skip_line(p, end);
            } else if (!data_line(p, end, c, s)) {
                return false;
            }
        }
        if (std::size_t(p - start) > max_line_bytes) return false;
        ++c.lines;
        if (p == end) break;
        if (*p == '\n') {
            c.ends |= line_feed, p += 1;
        } else if (p + 1 != end && p[1] == '\n') {
            c.ends |= crlf, p += 2;
        } else {
            c.ends |= carriage_return, p += 1;
        }
    }
    return true;
}

// The key of a pair and the mark of its number k.
struct keyed {
    std::uint64_t key;
    std::uint32_t mark;
};

keyed key_of(edge e, std::uint64_t k, bool undirected) {
    const bool swapped = undirected && e.a > e.b;
    const std::uint64_t a = swapped ? e.b : e.a, b = swapped ? e.a : e.b;
    return {(a << 32 | b) + 1, std::uint32_t(first_limit - k) << 2 | (swapped ? larger_first : smaller_first)};
}

struct pair_reading {
    pair_reading(reading& r, pair_lines& l)
        : in(r), lines(l), how{l.syntax, r.g.kind == chain_kind::two_mode, l.rows, l.cols},
          undirected(r.g.kind == chain_kind::undirected), cores(usable_cores()) {}
    reading& in;
    pair_lines& lines;
    const syntax_of how;
    const bool undirected;
    const std::uint32_t cores;
    memory_budget& budget = in.g.budget;
    shared_pairs table;
    std::vector<std::uint64_t> labels[2];  // an edge list's: a bit a label seen, each side's
    std::uint32_t most[2] = {0, 0};        // the largest label of each side
    std::uint64_t next = 0;                // the next pair's number
    std::uint64_t nonloops = 0;            // pairs but loops, so far
    std::vector<chunk> chunks;
    std::vector<char> block;               // the text: [0, held) read, not yet taken

    ~pair_reading() { release(table, budget); }

    bool failed() {
        in.again = true;
        return false;
    }
};

// Marks a label on its side's bitmap, from any core.
void mark_label(std::vector<std::uint64_t>& bits, std::uint32_t v) {
    std::atomic_ref<std::uint64_t> word(bits[v >> 6]);
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_relaxed);
}

// Room on each side's bitmap for labels up to most.
bool make_label_room(pair_reading& st) {
    for (int s = 0; s < 2; ++s) {
        const std::size_t words = std::size_t(st.most[s] >> 6) + 1;
        std::vector<std::uint64_t>& bits = st.labels[s];
        if (bits.size() >= words) continue;
        const std::size_t want = std::max(words, 2 * bits.size());
        if (!st.budget.take(want * sizeof(std::uint64_t))) return false;
        st.budget.give(bits.size() * sizeof(std::uint64_t));
        bits.resize(want);
    }
    return true;
}

// The builder's pair of an edge list's first line (its labels integers
// 0..2^32 - 2 at most two, interned one at a time), as the first pair of
// the table and of the edges; its labels marked.
bool take_first_line(pair_reading& st) {
    graph_builder& g = st.in.g;
    for (int s = 0; s < 2; ++s) {
        for (const std::int64_t v : g.sides[s].values) {
            if (v < 0 || v > 4294967294) return false;
            st.most[s] = std::max(st.most[s], std::uint32_t(v));
        }
    }
    if (!make_label_room(st)) return false;
    for (int s = 0; s < 2; ++s) {
        for (const std::int64_t v : g.sides[s].values) mark_label(st.labels[s], std::uint32_t(v));
    }
    for (edge& e : g.edges) {
        e = {std::uint32_t(g.sides[0].values[e.a]), std::uint32_t(g.sides[st.how.two_mode].values[e.b])};
        if (!make_room(st.table, st.table.count + 1, 1, st.budget)) return false;
        const keyed k = key_of(e, st.next++, st.undirected);
        st.table.count += put(st.table, k.key, k.mark);
        ++st.nonloops;
    }
    for (label_table& side : g.sides) {
        st.budget.give(side.bytes());
        side = label_table{};
    }
    st.budget.give(g.pairs.keys.capacity() * sizeof(std::uint64_t));
    g.pairs = pair_table{};
    return true;
}

// Fills the block from the reader up to block_bytes (growing it from a
// small one, for small files), false on the reader's error or the budget.
bool fill_block(pair_reading& st, std::size_t* held, bool* eof) {
    std::vector<char>& block = st.block;
    while (!*eof && *held < block_bytes) {
        if (*held == block.size()) {
            const std::size_t want = std::min(block_bytes, std::max<std::size_t>(65536, 2 * block.size()));
            if (!st.budget.take(want)) return false;
            st.budget.give(block.size());
            block.resize(want);
        }
        const long got = reader_read(st.in.r, block.data() + *held, block.size() - *held);
        if (got < 0) return false;
        *eof = got == 0;
        *held += std::size_t(got);
    }
    return true;
}

// Splits [0, size) of the block into a chunk a core at line ends (after a
// "\n"), each with room for its pairs: a data line takes 4 bytes or more.
bool split_block(pair_reading& st, std::size_t size) {
    const std::uint32_t parts = std::uint32_t(std::min<std::size_t>(st.cores, size / chunk_least + 1));
    for (std::size_t k = parts; k < st.chunks.size(); ++k) st.budget.give(st.chunks[k].pairs.capacity() * sizeof(edge));
    st.chunks.resize(parts);
    const char* const text = st.block.data();
    std::size_t from = 0;
    for (std::uint32_t k = 0; k < parts; ++k) {
        chunk& c = st.chunks[k];
        std::size_t to = k + 1 >= parts ? size : std::max(from, size / parts * (k + 1));
        if (to < size) {
            const void* lf = std::memchr(text + to, '\n', size - to);
            to = lf ? std::size_t(static_cast<const char*>(lf) - text) + 1 : size;
        }
        c.from = text + from, c.to = text + to;
        c.pairs.clear();
        c.lines = c.entries = c.loops = c.weighted = c.comments = c.fresh = 0;
        c.most[0] = c.most[1] = 0;
        c.ends = 0;
        if (!make_room(c.pairs, (to - from) / 4 + 1, st.budget)) return false;
        from = to;
    }
    return true;
}

// Each chunk's pairs in the table, their labels marked.
void put_pairs(pair_reading& st) {
    on_cores(std::uint32_t(st.chunks.size()), [&](std::uint32_t t) {
        chunk& c = st.chunks[t];
        const bool marked = st.how.syntax == pair_syntax::edge_list;
        for (std::size_t k = 0; k < c.pairs.size(); ++k) {
            if (k + ahead < c.pairs.size()) prefetch(st.table, key_of(c.pairs[k + ahead], 0, st.undirected).key);
            const edge e = c.pairs[k];
            if (marked) mark_label(st.labels[0], e.a), mark_label(st.labels[st.how.two_mode], e.b);
            if (e.a == e.b && !st.how.two_mode) continue;
            const keyed key = key_of(e, c.number + k, st.undirected);
            c.fresh += put(st.table, key.key, key.mark);
        }
    });
}

// Each chunk's pairs cut to those that are their keys' first.
void keep_firsts(pair_reading& st) {
    on_cores(std::uint32_t(st.chunks.size()), [&](std::uint32_t t) {
        chunk& c = st.chunks[t];
        std::size_t kept = 0;
        for (std::size_t k = 0; k < c.pairs.size(); ++k) {
            if (k + ahead < c.pairs.size()) prefetch(st.table, key_of(c.pairs[k + ahead], 0, st.undirected).key);
            const edge e = c.pairs[k];
            if (e.a == e.b && !st.how.two_mode) continue;
            const keyed key = key_of(e, c.number + k, st.undirected);
            if (mark_of(st.table, key.key) >> 2 == key.mark >> 2) c.pairs[kept++] = e;
        }
        c.pairs.resize(kept);
    });
}

// One block of whole lines, [0, size) of st.block, read into the table and
// the edges; false where the file must be read a line at a time.
bool read_block(pair_reading& st, std::size_t size) {
    if (!split_block(st, size)) return false;
    on_cores(std::uint32_t(st.chunks.size()), [&](std::uint32_t t) { st.chunks[t].read = read_lines(st.chunks[t], st.how); });
    std::uint64_t nonloops = 0, entries = 0;
    for (chunk& c : st.chunks) {
        if (!c.read) return false;
        c.number = st.next;
        st.next += c.pairs.size();
        nonloops += c.pairs.size() - c.loops;
        entries += c.entries;
        st.in.out.loops_dropped += c.loops;
        st.in.out.weighted_edges += c.weighted;
        st.in.r.number += c.lines;
        st.in.r.ends |= c.ends;
        st.lines.comments += c.comments;
        for (int s = 0; s < 2; ++s) st.most[s] = std::max(st.most[s], c.most[s]);
    }
    st.lines.entries += entries;
    st.nonloops += nonloops;
    if (st.next >= first_limit) return false;
    if (st.how.syntax == pair_syntax::matrix_market && st.lines.entries > st.lines.entries_left) return false;
    if (!make_room(st.table, st.table.count + nonloops, st.cores, st.budget)) return false;
    if (st.how.syntax == pair_syntax::edge_list && !make_label_room(st)) return false;
    put_pairs(st);
    for (const chunk& c : st.chunks) st.table.count += c.fresh;
    keep_firsts(st);
    std::vector<edge>& edges = st.in.g.edges;
    std::size_t kept = 0;
    for (const chunk& c : st.chunks) kept += c.pairs.size();
    if (!make_room(edges, kept, st.budget)) return false;
    for (const chunk& c : st.chunks) edges.insert(edges.end(), c.pairs.begin(), c.pairs.end());
    return true;
}

// After the first block of a file of known size, the table and the edges
// sized for the whole file at that block's pace (its distinct pairs, and
// its kept ones, a raw byte; the edges 2% more, as a doubling would cost
// far more than that): so that neither is moved again, each move a copy of
// all that it holds.  Where the budget has not that room, they grow as
// they fill.
void size_for_file(pair_reading& st) {
    const std::uint64_t raw = st.in.r.source.raw_read, whole = st.in.file_bytes;
    if (raw == 0 || raw >= whole) return;
    const double scale = double(whole) / double(raw);
    make_room(st.table, std::uint64_t(double(st.table.count) * scale), st.cores, st.budget);
    std::vector<edge>& edges = st.in.g.edges;
    make_room(edges, std::size_t(double(edges.size()) * (scale * 1.02 - 1)), st.budget);
}

// The undirected keys that came in both orders, counted on every core.
std::uint64_t both_orders(const pair_reading& st) {
    std::vector<std::uint64_t> counts(st.cores, 0);
    const shared_pairs& t = st.table;
    const std::uint32_t parts = t.size >= chunk_least ? st.cores : 1;
    on_cores(parts, [&](std::uint32_t c) {
        for (std::uint64_t s = t.size * c / parts, end = t.size * (c + 1) / parts; s < end; ++s) {
            counts[c] += (t.marks[s] & 3) == (smaller_first | larger_first);
        }
    });
    std::uint64_t both = 0;
    for (std::uint64_t c : counts) both += c;
    return both;
}

// Side s of an edge list numbered by increasing label: node k the k-th
// smallest label marked, the edges' ends on that side mapped (on every
// core) unless the labels are 0..n - 1, and their texts made; false on the
// budget.
bool number_side(pair_reading& st, int s) {
    const std::vector<std::uint64_t>& bits = st.labels[s];
    if (!st.budget.take(bits.size() * sizeof(std::uint32_t))) return false;
    std::vector<std::uint32_t> below(bits.size());  // the labels marked below word w's
    std::uint64_t n = 0;
    for (std::size_t w = 0; w < bits.size(); ++w) below[w] = std::uint32_t(n), n += std::uint64_t(std::popcount(bits[w]));
    label_table& side = st.in.g.sides[s];
    side = label_table{};
    side.numbered = std::uint32_t(n);
    const bool labels_are_numbers = n == 0 || n == std::uint64_t{st.most[s]} + 1;
    if (!labels_are_numbers) {
        auto rank = [&](std::uint32_t v) {
            return below[v >> 6] + std::uint32_t(std::popcount(bits[v >> 6] & ((std::uint64_t{1} << (v & 63)) - 1)));
        };
        std::vector<edge>& edges = st.in.g.edges;
        const std::uint32_t parts = edges.size() >= chunk_least ? st.cores : 1;
        on_cores(parts, [&](std::uint32_t c) {
            for (std::size_t k = edges.size() * c / parts, end = edges.size() * (c + 1) / parts; k < end; ++k) {
                if (s == 0) edges[k].a = rank(edges[k].a);
                if (s == 1 || !st.how.two_mode) edges[k].b = rank(edges[k].b);
            }
        });
        const std::size_t digits = std::to_string(st.most[s]).size();
        if (!st.budget.take(n * (digits + sizeof(std::uint64_t)))) return false;
        side.texts.text.reserve(n * digits);
        side.texts.ends.reserve(n);
        char number[16];
        for (std::size_t w = 0; w < bits.size(); ++w) {
            for (std::uint64_t word = bits[w]; word; word &= word - 1) {
                const std::uint64_t v = w * 64 + std::uint64_t(std::countr_zero(word));
                side.texts.push_back(std::string_view(number, std::size_t(std::to_chars(number, number + 16, v).ptr - number)));
            }
        }
    }
    st.budget.give(bits.size() * sizeof(std::uint32_t));
    return true;
}

}  // namespace

bool parallel_pairs_apply(const reading& in) {
    return in.rereadable && !in.one_at_a_time && !in.options.keep_columns;
}

bool read_pairs_in_parallel(reading& in, pair_lines& lines) {
    pair_reading st(in, lines);
    if (lines.syntax == pair_syntax::edge_list && !take_first_line(st)) return st.failed();
    std::size_t held = 0;
    bool first_block = true;
    for (bool eof = false; !eof || held;) {
        if (!fill_block(st, &held, &eof)) return st.failed();
        std::size_t size = held;
        if (!eof) {
            const void* lf = memrchr(st.block.data(), '\n', held);
            if (!lf) return st.failed();
            size = std::size_t(static_cast<const char*>(lf) - st.block.data()) + 1;
        }
        if (!read_block(st, size)) return st.failed();
        if (first_block) size_for_file(st), first_block = false;
        std::memmove(st.block.data(), st.block.data() + size, held - size);
        held -= size;
    }
    const std::uint64_t both = st.undirected ? both_orders(st) : 0;
    in.out.reversed_pairs += both;
    in.out.duplicates_dropped += st.nonloops - st.table.count - both;
    release(st.table, st.budget);
    st.budget.give(st.block.capacity());
    std::vector<char>().swap(st.block);
    for (chunk& c : st.chunks) st.budget.give(c.pairs.capacity() * sizeof(edge));
    st.chunks.clear();
    if (lines.syntax == pair_syntax::edge_list) {
        for (int s = 0; s < (st.how.two_mode ? 2 : 1); ++s) {
            if (!number_side(st, s)) return st.failed();
        }
    }
    for (std::vector<std::uint64_t>& bits : st.labels) st.budget.give(bits.capacity() * sizeof(std::uint64_t));
    return true;
}

}  // namespace edge_swaps
