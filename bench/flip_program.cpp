// The flip benchmark program of one representation.  The build compiles this
// once per module of the list, naming the module's row header and row.
#include GRAPH_ROW_HEADER
#include "driver.hpp"

int main(int argc, char** argv) { return bench::flip_benchmark_main<GRAPH_ROW>(argc, argv); }
