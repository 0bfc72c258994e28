// What each representation's edge operations cost by themselves, apart from
// the random draw that the programs' own figure includes.
//
// Every operation runs over one sequence of pairs drawn beforehand exactly as
// the programs draw them, on a graph seeded as the programs seed it; the
// draw is measured alone beside them.  Flips and settings change the graph,
// so they run a fixed number of iterations, the programs' M: their figure is
// the programs' own M flips (or settings) and does not move with Google
// Benchmark's adaptive iteration count.  A presence test changes nothing; it
// runs on the graph those M flips leave, as long as Google Benchmark likes.
//
// Beside every module of the list stand two baselines shaped like modules: a
// std::unordered_set of packed keys with the same degree bookkeeping (what a
// C++ user would write first), and the GLib hash set with a mixed key hash in
// place of its packed one (which shows what the packed hash costs).
#include "degree_counts.hpp"
#include "driver.hpp"
#include "module_rows.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The std::unordered_set baseline.
namespace unordered {

struct graph {
    std::unordered_set<std::uint32_t> edges;  // lo << 16 | hi
    std::uint16_t* degrees;
    std::uint16_t* degree_dist;
};
using graph_t = graph*;

std::uint32_t edge_key(std::uint16_t a, std::uint16_t b) {
    return a < b ? std::uint32_t{a} << 16 | b : std::uint32_t{b} << 16 | a;
}

void graph_set_edge(graph_t g, std::uint16_t a, std::uint16_t b) {
    if (!g->edges.insert(edge_key(a, b)).second) return;
    degree_counts::degree_move(g->degrees, g->degree_dist, a, 1);
    degree_counts::degree_move(g->degrees, g->degree_dist, b, 1);
}

int graph_get_edge(graph_t g, std::uint16_t a, std::uint16_t b) { return g->edges.count(edge_key(a, b)) != 0; }

void graph_flip_edge(graph_t g, std::uint16_t a, std::uint16_t b) {
    const int change = g->edges.erase(edge_key(a, b)) ? -1 : (g->edges.insert(edge_key(a, b)), 1);
    degree_counts::degree_move(g->degrees, g->degree_dist, a, change);
    degree_counts::degree_move(g->degrees, g->degree_dist, b, change);
}

// Shaped like a row for what this benchmark takes of one, its defaults
// included.
struct row : common::row_defaults<row> {
    static constexpr const char* module = "unordered_set";
    static constexpr std::uint32_t max_nodes = 65535;
    using graph_t = unordered::graph_t;
    using node = std::uint16_t;
    static graph_t create(std::uint32_t n) {
        auto* g = new graph{};
        degree_counts::degrees_new(g->degrees, g->degree_dist, n);
        return g;
    }
    static void release(graph_t g) {
        degree_counts::degrees_free(g->degrees, g->degree_dist);
        delete g;
    }
    static constexpr auto set = graph_set_edge;
    static constexpr auto flip = graph_flip_edge;
    static constexpr auto get = graph_get_edge;
};

}  // namespace unordered

// The GLib hash set of the module list, its table made anew with a standard
// 32-bit finalizer (MurmurHash3's fmix32) over the packed key.  Everything
// else is the module's own code.
namespace glib_mixed {

guint mixed_hash(gconstpointer key) {
    std::uint32_t h = graph_hash::edge_hash(key);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

struct row : graph_hash::row {
    static constexpr const char* module = "hash_mixed";
    static graph_t create(std::uint32_t n) {
        graph_t g = graph_hash::row::create(n);
        g_hash_table_destroy(g->edges);
        g->edges = g_hash_table_new_full(mixed_hash, graph_hash::edge_equal, graph_hash::edge_destroy, nullptr);
        return g;
    }
};

}  // namespace glib_mixed

constexpr std::size_t pair_count = std::size_t{1} << 20;  // a power of two above M, for the index mask
static_assert(pair_count >= bench::default_flip_count);

template <class Node>
struct workload {
    std::vector<bench::node_pair<Node>> seeds;  // the programs' 10000 settings
    std::vector<bench::node_pair<Node>> pairs;  // the draws that follow them
};

template <class Node>
workload<Node> draw_workload(std::uint32_t n) {
    std::srand(1);  // where an unseeded process starts
    workload<Node> w;
    for (std::uint32_t i = 0; i < bench::seed_edge_count; ++i) w.seeds.push_back(bench::draw_pair<Node>(n));
    for (std::size_t i = 0; i < pair_count; ++i) w.pairs.push_back(bench::draw_pair<Node>(n));
    return w;
}

// Zero-filled storage is mapped only where it is first written.  Write one
// byte of each page of what a row names as such storage first (through
// volatile: the compiler knows the bytes are zero and would drop a plain
// store of 0), so that the figures hold the representation's cost and not the
// page faults, which the programs' user-time figure leaves out too.
template <class Row>
void map_storage(typename Row::graph_t g, std::uint32_t n) {
    const auto [start, bytes] = Row::lazy_storage(g, n);
    volatile auto* at = static_cast<std::int8_t*>(start);
    for (std::uint64_t i = 0; i < bytes; i += 4096) at[i] = 0;
}

enum class op { flip, set, has };

template <class Row, op what>
void edge_operation(benchmark::State& state) {
    using Node = typename Row::node;
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const workload<Node> w = draw_workload<Node>(n);
    const auto g = Row::create(n);
    map_storage<Row>(g, n);
    for (const auto& p : w.seeds) Row::set(g, p.a, p.b);
    if constexpr (what == op::has) {
        for (std::size_t i = 0; i < bench::default_flip_count; ++i) Row::flip(g, w.pairs[i].a, w.pairs[i].b);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = w.pairs[i++ & (pair_count - 1)];
        if constexpr (what == op::flip) {
            Row::flip(g, p.a, p.b);
        } else if constexpr (what == op::set) {
            Row::set(g, p.a, p.b);
        } else {
            benchmark::DoNotOptimize(Row::has(g, n, p.a, p.b));
        }
    }
    state.SetItemsProcessed(state.iterations());
    Row::release(g);
}

void draw(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(bench::draw_pair<std::uint32_t>(n));
    state.SetItemsProcessed(state.iterations());
}

void with_node_counts(benchmark::internal::Benchmark* b, std::uint32_t max_nodes) {
    for (std::uint32_t n : {1000u, 5000u, 50000u}) {
        if (n <= max_nodes) b->Arg(n);
    }
}

template <class Row>
void register_row() {
    const std::string name = Row::module;
    // Fixed work for what changes the graph: the programs' M operations, once.
    using function = void (*)(benchmark::State&);
    for (auto [suffix, run] : {std::pair<const char*, function>{"/flip", edge_operation<Row, op::flip>},
                               std::pair<const char*, function>{"/set", edge_operation<Row, op::set>}}) {
        auto* b = benchmark::RegisterBenchmark((name + suffix).c_str(), run);
        b->Iterations(bench::default_flip_count);
        with_node_counts(b, Row::max_nodes);
    }
    // The presence test, under the name of the modules' graph_get_edge.
    with_node_counts(benchmark::RegisterBenchmark((name + "/get").c_str(), edge_operation<Row, op::has>),
                     Row::max_nodes);
}

template <class... Rows>
void register_rows() {
    (register_row<Rows>(), ...);
}

}  // namespace

int main(int argc, char** argv) {
    with_node_counts(benchmark::RegisterBenchmark("draw", draw), 4294967295u);
    register_rows<GRAPH_MODULE_ROWS, glib_mixed::row, unordered::row>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
