// The flip benchmark shared by the three programs.
//
// A run parses N and M, builds an empty graph on N nodes, sets 10000 edges
// between random distinct nodes, then times M random flips in user CPU time
// and prints four lines: start, end, elapsed, flips per second.  All draws
// come from the unseeded rand(), so a given N gives the same pairs in every
// run with the same C library, and M flips are the first M of one sequence.
//
// A program is this driver instantiated over one module's graph_new,
// graph_set_edge and graph_flip_edge, plus its row of the table below
// (struct variant).  The module's node-number type is that of its edge
// operations: node numbers are drawn over the full 32-bit N and narrowed to it.
#pragma once

#include "timing.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace bench {

inline constexpr std::uint32_t seed_edge_count = 10000;
inline constexpr std::uint32_t default_flip_count = 1000000;

struct variant {
    const char* program;                            // names the program in messages
    std::uint32_t default_nodes;                    // N without arguments
    void (*before_new)();                           // called once before graph_new, or null
    std::uint64_t (*graph_bytes)(std::uint32_t n);  // what graph_new allocates, for its failure
};

struct run_args {
    std::uint32_t nodes;  // N
    std::uint32_t flips;  // M
};

// strtol's syntax in base 10 (leading blanks, a sign, digits up to the first
// non-digit, 0 without digits) with the value taken modulo 2^32 at any
// length: "-1" is 4294967295 and "4294967298" is 2.
std::uint32_t parse_count(const char* text);

// N from argv[1], M from argv[2]; further arguments are ignored.
run_args parse_args(int argc, char** argv, std::uint32_t default_nodes);

// Prints "<program>: <message>" on standard error and exits with status 1.
[[noreturn]] void refuse(const char* program, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Refuses N below 2 (the pair draw could not end, or would divide by zero)
// and N above the module's largest node count.
void check_node_count(const variant& v, std::uint32_t n, std::uint32_t max_nodes);

// The node-number type of an edge operation R op(graph_t, Node, Node).
template <class R, class Graph, class Node>
Node node_type_of(R (*)(Graph, Node, Node));

template <class Node>
struct node_pair {
    Node a, b;
};

// a, then b redrawn until it differs from a; the pair stays in draw order.
template <class Node>
inline node_pair<Node> draw_pair(std::uint32_t n) {
    const Node a = static_cast<Node>(uni_int(n));
    Node b;
    do {
        b = static_cast<Node>(uni_int(n));
    } while (b == a);
    return {a, b};
}

// Seeds g as the programs do, times m flips and prints the report on out.
// Returns the elapsed user CPU seconds.
template <auto graph_set_edge, auto graph_flip_edge, class Graph>
double run_flip_benchmark(Graph g, std::uint32_t n, std::uint32_t m, std::FILE* out) {
    using Node = decltype(node_type_of(graph_set_edge));
    for (std::uint32_t i = 0; i != seed_edge_count; ++i) {
        const auto [a, b] = draw_pair<Node>(n);
        graph_set_edge(g, a, b);
    }
    timing_init(out);
    // The measured span: two or more draws and one flip per turn, nothing else.
    for (std::uint32_t i = 0; i != m; ++i) {
        const auto [a, b] = draw_pair<Node>(n);
        graph_flip_edge(g, a, b);
    }
    const double elapsed = timing_end(out);
    // No flips read as 0 flips per second rather than 0/0; flips that took
    // less than one clock tick read as inf.
    const double rate = m == 0 ? 0.0 : static_cast<double>(m) / elapsed;
    std::fprintf(out, "%.0f flips per second\n", rate);
    return elapsed;
}

template <auto graph_new, auto graph_set_edge, auto graph_flip_edge>
int flip_benchmark_main(int argc, char** argv, const variant& v) {
    using Node = decltype(node_type_of(graph_set_edge));
    const run_args args = parse_args(argc, argv, v.default_nodes);
    check_node_count(v, args.nodes, std::numeric_limits<Node>::max());
    if (v.before_new) v.before_new();
    // The graph lives until the process ends and is never released.  It stays
    // local: held in a global, its record would count as escaped and every
    // flip would reload its fields after each rand() call.
    const auto g = graph_new(static_cast<Node>(args.nodes));
    if (!g) {
        refuse(v.program, "cannot allocate %llu bytes for a graph on %u nodes",
               static_cast<unsigned long long>(v.graph_bytes(args.nodes)), args.nodes);
    }
    run_flip_benchmark<graph_set_edge, graph_flip_edge>(g, args.nodes, args.flips, stdout);
    return 0;
}

}  // namespace bench
