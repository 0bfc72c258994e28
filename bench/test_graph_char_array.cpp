// Flip benchmark over the triangular byte array.
#include "driver.hpp"
#include "graph_char_array.hpp"

namespace g = graph_char_array;

int main(int argc, char** argv) {
    return bench::flip_benchmark_main<g::graph_new, g::graph_set_edge, g::graph_flip_edge>(
        argc, argv, {"test_graph_char_array", 5000, nullptr, g::graph_bytes});
}
