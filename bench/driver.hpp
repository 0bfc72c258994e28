// The flip benchmark shared by every program of the module list.
//
// A run parses N and M, builds an empty graph on N nodes, sets 10000 edges
// between random distinct nodes, then times M random flips in user CPU time
// and prints four lines: start, end, elapsed, flips per second.  All draws
// come from the unseeded rand(), so a given N gives the same pairs in every
// run with the same C library, and M flips are the first M of one sequence.
//
// A program is this driver instantiated over one module's row (the
// <module>_row.hpp in its folder, a bench::row of row.hpp): its name and
// default N, what runs before graph_new, graph_new, graph_set_edge and
// graph_flip_edge, its node-number type and its largest node count.  Node
// numbers are drawn over the full 32-bit N and narrowed to the row's node
// type.
#pragma once

#include "row.hpp"
#include "timing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

namespace bench {

inline constexpr std::uint32_t seed_edge_count = 10000;
inline constexpr std::uint32_t default_flip_count = 1000000;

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

// The printf-style text, for a message built before it is printed (at most
// 1023 characters; longer ones are cut).
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "<program>: ran out of memory while setting or flipping edges" and
// ends the process with status 1 at once, without flushing standard output:
// a report is all four lines or none.
[[noreturn]] void refuse_out_of_memory(const char* program);

// Before anything is printed: standard output fully buffered in a buffer of
// its own (so the report reaches it whole, at check_report_written, or not at
// all), and SIGPIPE ignored (a reader that went away is a write error that
// check_report_written names, not a signal).
void start_report();

// The most a graph may take: half the machine's physical memory.  Zero-filled
// storage is lent page by page as flips first touch it, so a larger graph
// would grow with every flip until the kernel's out-of-memory killer ended
// it, or another process; half leaves the rest of the machine its room.
std::uint64_t graph_memory_limit();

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

// Ends the run with status 1 and a message if the report did not reach
// standard output (a full device, a closed stream).
void check_report_written(const char* program);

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

// What a program does first: start_report, then two refusals in the lines
// of the others, of N beyond what the draw reaches and of a graph larger than
// graph_memory_limit.  Out of line, so that the timed loop inlined beside it compiles
// as it was measured.
template <row Row>
[[gnu::noinline]] void check_run(int argc, char** argv) {
    start_report();
    const std::uint32_t n = parse_args(argc, argv, Row::default_nodes).nodes;
    if (n > draw_max_nodes) refuse(Row::program, "the node count must be at most %u, got %u", max_nodes<Row>(), n);
    if (Row::bytes(n) > graph_memory_limit()) {
        refuse(Row::program, "cannot allocate %llu bytes for a graph on %u nodes",
               static_cast<unsigned long long>(Row::bytes(n)), n);
    }
}

template <row Row>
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
        refuse(Row::program, "cannot allocate %llu bytes for a graph on %u nodes",
               static_cast<unsigned long long>(Row::bytes(args.nodes)), args.nodes);
    }
    // A representation that grows with its edges (a hash set's table) can run
    // out of memory halfway: say so rather than abort.  A new-handler leaves
    // the loop's code as it is, where a try block would not.
    std::set_new_handler([] { refuse_out_of_memory(Row::program); });
    run_flip_benchmark<Row>(g, args.nodes, args.flips, stdout);
    check_report_written(Row::program);
    return 0;
}

}  // namespace bench
