// What each representation's edge operations cost by themselves, apart from
// the random draw that the programs' own figure includes.
//
// Every operation runs over one sequence of pairs drawn beforehand exactly as
// the programs draw them, on a graph seeded as the programs seed it; the
// draw is measured alone beside them.  A std::unordered_set of packed 32-bit
// keys with the same degree bookkeeping is the baseline a C++ user would
// write first.
#include "driver.hpp"
#include "graph_bitmatrix.hpp"
#include "graph_char_array.hpp"
#include "graph_hash.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace {

// The std::unordered_set baseline, shaped like a module.
namespace unordered {

struct graph {
    std::unordered_set<std::uint32_t> edges;  // lo << 16 | hi
    std::vector<std::uint16_t> degrees, degree_dist;
};
using graph_t = graph*;

graph_t graph_new(std::uint16_t n) {
    auto* g = new graph{{}, std::vector<std::uint16_t>(n), std::vector<std::uint16_t>(n)};
    g->degree_dist[0] = n;
    return g;
}

void graph_free(graph_t g) { delete g; }

std::uint32_t edge_key(std::uint16_t a, std::uint16_t b) {
    return a < b ? std::uint32_t{a} << 16 | b : std::uint32_t{b} << 16 | a;
}

void degree_move(graph_t g, std::uint16_t i, int change) {
    --g->degree_dist[g->degrees[i]];
    ++g->degree_dist[g->degrees[i] += change];
}

void graph_set_edge(graph_t g, std::uint16_t a, std::uint16_t b) {
    if (!g->edges.insert(edge_key(a, b)).second) return;
    degree_move(g, a, 1);
    degree_move(g, b, 1);
}

int graph_get_edge(graph_t g, std::uint16_t a, std::uint16_t b) { return g->edges.count(edge_key(a, b)) != 0; }

void graph_flip_edge(graph_t g, std::uint16_t a, std::uint16_t b) {
    const int change = g->edges.erase(edge_key(a, b)) ? -1 : (g->edges.insert(edge_key(a, b)), 1);
    degree_move(g, a, change);
    degree_move(g, b, change);
}

}  // namespace unordered

constexpr std::size_t pair_count = std::size_t{1} << 20;  // a power of two, for the index mask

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

// The byte array's zero pages are mapped only when first written.  Write one
// byte of each page first (through volatile: the compiler knows the cells are
// zero and would drop a plain store of 0), so that the figures hold the cells'
// cost and not the page faults, which the programs' user-time figure leaves
// out too.
template <class Node>
void map_cells(graph_char_array::graph_t g, std::uint32_t n, const workload<Node>&) {
    volatile std::int8_t* cells = g;
    for (std::uint64_t i = 0; i < graph_char_array::graph_bytes(n); i += 4096) cells[i] = 0;
}
template <class Graph, class Node>
void as_created(Graph, std::uint32_t, const workload<Node>&) {}

template <auto graph_new, auto prepare, auto graph_free, auto graph_set_edge, auto operation>
void edge_operation(benchmark::State& state) {
    using Node = decltype(bench::node_type_of(graph_set_edge));
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const workload<Node> w = draw_workload<Node>(n);
    const auto g = graph_new(static_cast<Node>(n));
    prepare(g, n, w);
    for (const auto& p : w.seeds) graph_set_edge(g, p.a, p.b);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = w.pairs[i++ & (pair_count - 1)];
        if constexpr (std::is_void_v<decltype(operation(g, p.a, p.b))>) {
            operation(g, p.a, p.b);
        } else {
            benchmark::DoNotOptimize(operation(g, p.a, p.b));
        }
    }
    state.SetItemsProcessed(state.iterations());
    graph_free(g);
}

void draw(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(bench::draw_pair<std::uint32_t>(n));
    state.SetItemsProcessed(state.iterations());
}

void register_all() {
    namespace ca = graph_char_array;
    namespace gh = graph_hash;
    namespace bm = graph_bitmatrix;
    namespace un = unordered;
    using fn = void (*)(benchmark::State&);
    const std::pair<const char*, fn> benchmarks[] = {
        {"draw", draw},
        {"char_array/flip", edge_operation<ca::graph_new, map_cells<std::uint32_t>, ca::graph_free, ca::graph_set_edge, ca::graph_flip_edge>},
        {"char_array/set", edge_operation<ca::graph_new, map_cells<std::uint32_t>, ca::graph_free, ca::graph_set_edge, ca::graph_set_edge>},
        {"char_array/get", edge_operation<ca::graph_new, map_cells<std::uint32_t>, ca::graph_free, ca::graph_set_edge, ca::graph_get_edge>},
        {"hash/flip", edge_operation<gh::graph_new, as_created<gh::graph_t, std::uint16_t>, gh::graph_clear, gh::graph_set_edge, gh::graph_flip_edge>},
        {"hash/set", edge_operation<gh::graph_new, as_created<gh::graph_t, std::uint16_t>, gh::graph_clear, gh::graph_set_edge, gh::graph_set_edge>},
        {"hash/get", edge_operation<gh::graph_new, as_created<gh::graph_t, std::uint16_t>, gh::graph_clear, gh::graph_set_edge, gh::graph_get_edge>},
        {"bitmatrix/flip", edge_operation<bm::graph_new, as_created<bm::graph_t, std::uint32_t>, bm::graph_clear, bm::graph_set_edge, bm::graph_flip_edge>},
        {"bitmatrix/set", edge_operation<bm::graph_new, as_created<bm::graph_t, std::uint32_t>, bm::graph_clear, bm::graph_set_edge, bm::graph_set_edge>},
        {"unordered_set/flip", edge_operation<un::graph_new, as_created<un::graph_t, std::uint16_t>, un::graph_free, un::graph_set_edge, un::graph_flip_edge>},
        {"unordered_set/set", edge_operation<un::graph_new, as_created<un::graph_t, std::uint16_t>, un::graph_free, un::graph_set_edge, un::graph_set_edge>},
        {"unordered_set/get", edge_operation<un::graph_new, as_created<un::graph_t, std::uint16_t>, un::graph_free, un::graph_set_edge, un::graph_get_edge>},
    };
    for (auto [name, function] : benchmarks) {
        benchmark::RegisterBenchmark(name, function)->Arg(1000)->Arg(5000)->Arg(50000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
