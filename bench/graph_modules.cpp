// Lists the modules the build holds, as JSON on standard output, for the
// comparison runner and the scripts: how the build was made, and per module
// its program, label, default and largest node count, and what graph_new
// allocates for each N given as an argument; and the driver's own facts, the
// edges seeded before the timed flips and the default flip count.
//
//   graph_modules [N ...]
#include "driver.hpp"
#include "module_rows.hpp"

#include <cstdio>

namespace {

template <class Row>
void print_row(bool first, int argc, char** argv) {
    std::printf("%s\n  {\"module\": \"%s\", \"program\": \"%s\", \"label\": \"%s\", \"default_nodes\": %u, "
                "\"max_nodes\": %u, \"bytes\": {",
                first ? "" : ",", Row::module, Row::program, Row::label, Row::default_nodes, Row::max_nodes);
    for (int i = 1; i < argc; ++i) {
        const std::uint32_t n = bench::parse_count(argv[i]);
        std::printf("%s\"%u\": %llu", i == 1 ? "" : ", ", n, static_cast<unsigned long long>(Row::bytes(n)));
    }
    std::printf("}}");
}

template <class... Rows>
void print_rows(int argc, char** argv) {
    bool first = true;
    ((print_row<Rows>(first, argc, argv), first = false), ...);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("{\"build\": {\"compiler\": \"%s\", \"type\": \"%s\", \"flags\": \"%s\"},\n"
                "\"seed_edges\": %u, \"default_flips\": %u,\n\"modules\": [",
                GRAPH_BUILD_COMPILER, GRAPH_BUILD_TYPE, GRAPH_BUILD_FLAGS, bench::seed_edge_count,
                bench::default_flip_count);
    print_rows<GRAPH_MODULE_ROWS>(argc, argv);
    std::printf("\n]}\n");
    bench::check_report_written("graph_modules");
    return 0;
}
