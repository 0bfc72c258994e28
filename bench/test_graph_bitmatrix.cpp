// Flip benchmark over the upper-triangular bit matrix.
#include "driver.hpp"
#include "graph_bitmatrix.hpp"

namespace g = graph_bitmatrix;

int main(int argc, char** argv) {
    return bench::flip_benchmark_main<g::graph_new, g::graph_set_edge, g::graph_flip_edge>(
        argc, argv, {"test_graph_bitmatrix", 5000, nullptr, g::graph_bytes});
}
