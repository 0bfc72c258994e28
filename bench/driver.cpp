/*
 * Turns the command line into N and M and hands an N outside the allowed range to common::refuse.
 */
#include "driver.hpp"

namespace bench {

std::uint32_t count_argument(const char* text) {
    std::uint64_t value = 0;
    common::parse_count(text, common::count_form::wrapped, value);
    return static_cast<std::uint32_t>(value);
}

run_args parse_args(int argc, char** argv, std::uint32_t default_nodes) {
    // Defaults go in first, so with argc = 2 only nodes is replaced and flips stays at 1000000.
    run_args args{default_nodes, default_flip_count};
    if (argc > 1) args.nodes = count_argument(argv[1]);
    if (argc > 2) args.flips = count_argument(argv[2]);
    return args;
}

void check_node_count(const char* program, std::uint32_t n, std::uint32_t node_limit, std::uint32_t max_nodes) {
    if (n < 2) common::refuse(program, "the node count must be at least 2, got %u", n);
    if (n > node_limit) common::refuse(program, "the node count must be at most %u, got %u", max_nodes, n);
}

}  // namespace bench
