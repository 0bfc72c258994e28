// The flip benchmark shared by every program of the module list.
//
// A run parses N and M, builds an empty graph on N nodes, sets 10000 edges
// between random distinct nodes, then times M random flips in user CPU time
// and prints four lines: start, end, elapsed, flips per second.  All draws
// come from the unseeded rand(), so a given N gives the same pairs in every
// run with the same C library, and M flips are the first M of one sequence.
//
// A program is this driver instantiated over one module's row (the
// <module>_row.hpp in its folder, a common::row of row.hpp): its name and
// default N, what runs before graph_new, graph_new, graph_set_edge and
// graph_flip_edge, its node-number type and its largest node count.  Node
// numbers are drawn over the full 32-bit N and narrowed to the row's node
// type.
#pragma once

#include "process.hpp"
#include "row.hpp"
#include "timing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace bench {

inline constexpr std::uint32_t seed_edge_count = 10000;
inline constexpr std::uint32_t default_flip_count = 1000000;

struct run_args {
    std::uint32_t nodes;  // N
    std::uint32_t flips;  // M
};

// A count argument in strtol's syntax, modulo 2^32 at any length ("-1" is
// 4294967295, "4294967298" is 2): common::count_form::wrapped.  Out of line,
// so that main, with the timed loop inlined in it, compiles as it was
// measured.
[[gnu::noinline]] std::uint32_t count_argument(const char* text);

// N from argv[1], M from argv[2]; further arguments are ignored.
run_args parse_args(int argc, char** argv, std::uint32_t default_nodes);

// The largest node count whose every node the draw reaches: uni_int takes
// one rand() value, at most RAND_MAX.
inline constexpr std::uint32_t draw_max_nodes = std::uint32_t{RAND_MAX} + 1;

// The largest N a program runs with: its row's, within what the draw reaches.
template <class Row>
constexpr std::uint32_t max_nodes() {
    return std::min<std::uint32_t>(Row::max_nodes, draw_max_nodes);
}

// Refuses N below 2 (the pair draw could not end, or would divide by zero)
// and N beyond the node type (node_limit), naming max_nodes as the largest
// that runs.  A count between the two is the module's own to refuse.
void check_node_count(const char* program, std::uint32_t n, std::uint32_t node_limit, std::uint32_t max_nodes);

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
template <class Row>
double run_flip_benchmark(typename Row::graph_t g, std::uint32_t n, std::uint32_t m, std::FILE* out) {
    using Node = typename Row::node;
    for (std::uint32_t i = 0; i != seed_edge_count; ++i) {
        const auto [a, b] = draw_pair<Node>(n);
        Row::set(g, a, b);
    }
    timing_init(out);
    // The measured span: two or more draws and one flip per turn, nothing else.
    for (std::uint32_t i = 0; i != m; ++i) {
        const auto [a, b] = draw_pair<Node>(n);
        Row::flip(g, a, b);
    }
    const double elapsed = timing_end(out);
    // No flips read as 0 flips per second rather than 0/0; flips that took
    // less than one clock tick read as inf.
    const double rate = m == 0 ? 0.0 : static_cast<double>(m) / elapsed;
    std::fprintf(out, "%.0f flips per second\n", rate);
    return elapsed;
}

// What a program does first: its standard descriptors and start_report,
// then two refusals in the lines of the others, of N beyond what the draw
// reaches and of a graph larger than graph_memory_limit.  Out of line, so that
// the timed loop inlined beside it compiles as it was measured.
template <common::row Row>
[[gnu::noinline]] void check_run(int argc, char** argv) {
    common::open_standard_descriptors(Row::program);
    common::start_report();
    const std::uint32_t n = parse_args(argc, argv, Row::default_nodes).nodes;
    if (n > draw_max_nodes) common::refuse(Row::program, "the node count must be at most %u, got %u", max_nodes<Row>(), n);
    if (Row::bytes(n) > common::graph_memory_limit()) {
        common::refuse(Row::program, "cannot allocate %llu bytes for a graph on %u nodes",
                       static_cast<unsigned long long>(Row::bytes(n)), n);
    }
}

template <common::row Row>
int flip_benchmark_main(int argc, char** argv) {
    check_run<Row>(argc, argv);
    const run_args args = parse_args(argc, argv, Row::default_nodes);
    check_node_count(Row::program, args.nodes, std::numeric_limits<typename Row::node>::max(), Row::max_nodes);
    Row::before_new();
    // The graph lives until the process ends and is never released.  It stays
    // local: held in a global, its record would count as escaped and every
    // flip would reload its fields after each rand() call.
    const auto g = Row::create(args.nodes);
    if (!g) {
        common::refuse(Row::program, "cannot allocate %llu bytes for a graph on %u nodes",
                       static_cast<unsigned long long>(Row::bytes(args.nodes)), args.nodes);
    }
    // A representation that grows with its edges (a hash set's table) can run
    // out of memory halfway: say so rather than abort.  A new-handler leaves
    // the loop's code as it is, where a try block would not.
    std::set_new_handler([] { common::refuse_out_of_memory(Row::program, "while setting or flipping edges"); });
    run_flip_benchmark<Row>(g, args.nodes, args.flips, stdout);
    common::check_report_written(Row::program);
    return 0;
}

}  // namespace bench
