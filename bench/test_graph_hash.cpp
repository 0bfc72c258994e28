// Flip benchmark over the GLib hash set of edge keys.
#include "driver.hpp"
#include "graph_hash.hpp"

namespace g = graph_hash;

int main(int argc, char** argv) {
    return bench::flip_benchmark_main<g::graph_new, g::graph_set_edge, g::graph_flip_edge>(
        argc, argv, {"test_graph_hash", 50000, g::graph_show_glib_version, g::graph_bytes});
}
