// edge_swaps: degree-preserving double edge swaps on any representation of
// the module list, timed; with --output, the tool that turns a network into a
// random simple graph with the same degrees.  --help lists the options.
//
// The report gives the seed, the trials, the accepted swaps, the rejections
// by cause, the CPU time of the trial loop (user + system, from getrusage)
// and the trials per second; notes on the input (what was dropped, how the
// labels were numbered) go to standard error.  Every failure is one line on
// standard error and exit status 1, with no output file left in place.
#include "driver.hpp"
#include "edge_swaps.hpp"
#include "graph_files.hpp"
#include "module_rows.hpp"

#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

using namespace edge_swaps;

const char* const program = "edge_swaps";

struct options {
    const char* graph = nullptr;
    std::uint64_t nodes = 100000;
    std::uint64_t edges = 1000000;
    bool sized = false;  // --nodes or --edges given
    const char* model = "gnm";
    bool model_given = false;
    double exponent = 2.5;
    bool exponent_given = false;
    const char* input = nullptr;
    const char* degrees = nullptr;
    std::uint64_t swaps = 0;
    bool swaps_given = false;
    std::uint64_t seed = 0;
    bool seed_given = false;
    const char* output = nullptr;
    bool json = false;
    bool prefetch = true;
};

const char* const help =
    "usage: edge_swaps [options]\n"
    "Degree-preserving double edge swaps (a random simple graph with the degrees of the input), timed.\n"
    "\n"
    "The graph (one of --input, --degrees, or a random graph from --nodes/--edges/--model):\n"
    "  --input FILE      a graph file: an edge list (blanks, tabs or commas; .csv, .tsv; # and %% comments),\n"
    "                    Matrix Market (.mtx), GraphML, GML or Pajek; gzip, bzip2 or xz compressed; - is\n"
    "                    standard input (default: none)         e.g. --input karate.graphml.gz\n"
    "  --degrees FILE    one degree a line: the graph is their Havel-Hakimi realization (default: none)\n"
    "                                                           e.g. --degrees degrees.txt\n"
    "  --nodes N         random graph's nodes (default 100000)  e.g. --nodes 1e4\n"
    "  --edges E         random graph's edges (default 1000000) e.g. --edges 5e4\n"
    "  --model M         gnm (uniform, G(N, E)) or powerlaw (Chung-Lu) (default gnm)  e.g. --model powerlaw\n"
    "  --exponent X      powerlaw's degree exponent, above 2 (default 2.5; only with --model powerlaw)\n"
    "                                                           e.g. --exponent 2.2\n"
    "\n"
    "The run:\n"
    "  --graph MODULE    the representation: %s\n"
    "                    (default: of those that hold N nodes and whose whole graph fits a quarter of\n"
    "                    the memory limit, the fastest in the committed swap run at the measured N\n"
    "                    nearest N in log scale; a row without measurements only when no measured one\n"
    "                    fits; none fits: the one that takes least memory)  e.g. --graph graph_bitmatrix\n"
    "  --swaps S         trials (default 10 times the edges)     e.g. --swaps 1e7\n"
    "  --seed S          the seed, 0 to 2^64 - 1 (default: drawn from the system's entropy and printed;\n"
    "                    the same seed repeats a run exactly)  e.g. --seed 42\n"
    "  --output FILE     the swapped graph as an edge list in the input's labels, compressed for .gz,\n"
    "                    .bz2, .xz; - is standard output (the report then goes to standard error)\n"
    "                    (default: none)                        e.g. --output null_model.txt.gz\n"
    "  --json            the report as one JSON line (default: text)  e.g. --json\n"
    "  --no-prefetch     no prefetching in the trial loop (default: prefetching)  e.g. --no-prefetch\n"
    "  --help            this text\n"
    "\n"
    "The whole graph (representation, edge array, labels, pair table) must fit half the machine's memory.\n"
    "Counts take digits or digits e digits (1e7).\n";

// Digits, or digits "e" digits (1e7) for an integral count.
std::uint64_t parse_count(const char* option, const char* text) {
    char* end;
    errno = 0;
    if (*text < '0' || *text > '9') bench::refuse(program, "%s takes a count, got \"%s\"", option, text);
    std::uint64_t value = std::strtoull(text, &end, 10);
    if (*end == 'e' && end[1] >= '0' && end[1] <= '9') {
        const unsigned long long power = std::strtoull(end + 1, &end, 10);
        // A zero stays zero at any power, and any other value overflows
        // within 20 steps.
        for (unsigned long long k = 0; k < power && value != 0 && !errno; ++k) {
            if (value > std::numeric_limits<std::uint64_t>::max() / 10) errno = ERANGE;
            value *= 10;
        }
    }
    if (errno || *end) bench::refuse(program, "%s takes a count, got \"%s\"", option, text);
    return value;
}

template <class... Rows>
std::string module_list() {
    std::string known;
    ((known += std::string(known.empty() ? "" : ", ") + Rows::module), ...);
    return known;
}

bool takes_value(const std::string& flag) {
    for (const char* f : {"--graph", "--nodes", "--edges", "--model", "--exponent", "--input", "--degrees",
                          "--swaps", "--seed", "--output"}) {
        if (flag == f) return true;
    }
    return false;
}

void set_option(options& o, const std::string& flag, const char* value) {
    if (flag == "--graph") o.graph = value;
    else if (flag == "--nodes") o.nodes = parse_count("--nodes", value), o.sized = true;
    else if (flag == "--edges") o.edges = parse_count("--edges", value), o.sized = true;
    else if (flag == "--model") o.model = value, o.model_given = true;
    else if (flag == "--exponent") {
        char* end;
        o.exponent = std::strtod(value, &end);
        o.exponent_given = true;
        if (end == value || *end) bench::refuse(program, "--exponent takes a number, got \"%s\"", value);
    }
    else if (flag == "--input") o.input = value;
    else if (flag == "--degrees") o.degrees = value;
    else if (flag == "--swaps") o.swaps = parse_count("--swaps", value), o.swaps_given = true;
    else if (flag == "--seed") o.seed = parse_count("--seed", value), o.seed_given = true;
    else if (flag == "--output") o.output = value;
}

// Options that do not apply to the graph asked for are refused by name.
void check_options(const options& o) {
    const bool file = o.input || o.degrees;
    if (o.input && o.degrees) bench::refuse(program, "--input and --degrees are two inputs: give one");
    if (file && o.sized) bench::refuse(program, "--nodes and --edges make a random graph: not with --input or --degrees");
    if (file && o.model_given) bench::refuse(program, "--model makes a random graph: not with --input or --degrees");
    if (file && o.exponent_given) bench::refuse(program, "--exponent makes a random graph: not with --input or --degrees");
    if (std::strcmp(o.model, "gnm") != 0 && std::strcmp(o.model, "powerlaw") != 0) {
        bench::refuse(program, "--model is gnm or powerlaw, got \"%s\"", o.model);
    }
    if (o.exponent_given && std::strcmp(o.model, "powerlaw") != 0) bench::refuse(program, "--exponent is powerlaw's: give --model powerlaw");
    if (o.nodes > 4294967295u) bench::refuse(program, "--nodes must be below 2^32, got %llu", static_cast<unsigned long long>(o.nodes));
}

std::uint64_t system_seed() {
    std::uint64_t seed;
    ssize_t got;
    while ((got = getrandom(&seed, sizeof seed, 0)) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof seed)) bench::refuse(program, "cannot draw a seed from the system: %s", std::strerror(errno));
    return seed;
}

options parse_options(int argc, char** argv) {
    options o;
    for (int k = 1; k < argc; ++k) {
        const std::string flag = argv[k];
        if (flag == "--json") { o.json = true; continue; }
        if (flag == "--no-prefetch") { o.prefetch = false; continue; }
        if (flag == "--help") { std::printf(help, module_list<GRAPH_MODULE_ROWS>().c_str()); std::fflush(stdout); std::exit(0); }
        if (!takes_value(flag)) bench::refuse(program, "unknown option %s (--help lists the options)", argv[k]);
        if (k + 1 == argc) bench::refuse(program, "%s needs a value (--help lists the options)", argv[k]);
        set_option(o, flag, argv[++k]);
    }
    check_options(o);
    if (!o.seed_given) o.seed = system_seed();
    return o;
}

// --- memory and the default representation ---

std::uint64_t label_bytes(const graph_input& in) {
    std::uint64_t bytes = 0;
    for (const std::string& l : in.labels) bytes += sizeof(std::string) + (l.size() > 15 ? l.size() + 1 : 0);
    return bytes;
}

template <class Row>
std::uint64_t node_limit() {
    return std::min<std::uint64_t>(Row::max_nodes, std::numeric_limits<typename Row::node>::max());
}

// The whole graph on Row: the representation, the edge array, the degrees,
// the labels and the pair table that reading or drawing it keeps.
template <class Row>
std::uint64_t whole_graph_bytes(std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    return Row::bytes(n) + Row::bytes_per_edge * e + sizeof(edge) * e + sizeof(std::uint32_t) * n + labels +
           pair_table_bytes(e);
}

template <class Row>
void check_memory(std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    const std::uint64_t need = whole_graph_bytes<Row>(n, e, labels), limit = bench::graph_memory_limit();
    if (need > limit) {
        bench::refuse(program, "%s on %u nodes and %llu edges needs %llu bytes (%llu for the representation), more "
                      "than the %llu bytes allowed (half the machine's memory)", Row::module, n,
                      static_cast<unsigned long long>(e), static_cast<unsigned long long>(need),
                      static_cast<unsigned long long>(Row::bytes(n)), static_cast<unsigned long long>(limit));
    }
}

template <class... Rows>
void check_memory_of(const char* name, std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    ((std::strcmp(name, Rows::module) == 0 && n <= node_limit<Rows>() ? check_memory<Rows>(n, e, labels) : void()), ...);
}

template <class... Rows>
const char* default_graph(std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    std::vector<row_facts> rows;
    ((n <= node_limit<Rows>() ? rows.push_back({Rows::module, whole_graph_bytes<Rows>(n, e, labels),
                                                Rows::swap_rates.data(), Rows::swap_rates.size()})
                              : void()),
     ...);
    return default_row(rows, n, bench::graph_memory_limit() / 4);
}

// The representation: --graph, else the default for the graph's size, its
// memory checked.
const char* choose_graph(const options& o, std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    const char* name = o.graph ? o.graph : default_graph<GRAPH_MODULE_ROWS>(n, e, labels);
    if (!name) bench::refuse(program, "no representation of the list holds %u nodes", n);
    check_memory_of<GRAPH_MODULE_ROWS>(name, n, e, labels);
    return name;
}

// --- the input ---

void print_input_notes(const graph_input& in) {
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    if (in.header_line) std::fprintf(stderr, "input: line %llu read as a column header\n", count(in.header_line));
    if (in.directed) std::fprintf(stderr, "input: the file says the graph is directed: read as undirected\n");
    if (in.loops_dropped) std::fprintf(stderr, "input: %llu loops dropped\n", count(in.loops_dropped));
    if (in.duplicates_dropped) std::fprintf(stderr, "input: %llu repeated pairs dropped\n", count(in.duplicates_dropped));
    if (in.reversed_pairs) {
        std::fprintf(stderr, "input: %llu pairs appear in both directions: read as one undirected edge each; the graph "
                     "may be directed\n", count(in.reversed_pairs));
    }
    if (in.weighted_edges) {
        std::fprintf(stderr, "input: %llu edges carry %s: weights dropped\n", count(in.weighted_edges), in.dropped_data.c_str());
    }
    if (!in.labels.empty() && in.numeric_labels) {
        std::fprintf(stderr, "input: %u node labels from %s to %s, numbered 0 to %u in increasing order; the output "
                     "keeps the labels\n", in.n, in.labels.front().c_str(), in.labels.back().c_str(), in.n - 1);
    } else if (!in.labels.empty()) {
        std::fprintf(stderr, "input: %u node labels, numbered 0 to %u in order of first appearance; the output keeps "
                     "the labels\n", in.n, in.n - 1);
    }
}

graph_input make_input(const options& o, rng& r) {
    graph_input g;
    std::string why;
    if (o.input) {
        why = read_graph(o.input, g);
    } else if (o.degrees) {
        std::vector<std::uint32_t> degrees;
        why = read_degrees(o.degrees, degrees);
        std::uint64_t sum = 0;
        for (std::uint32_t d : degrees) sum += d;
        // The graph's size is known before it is made: its memory first.
        if (why.empty() && degrees.size() >= 2 && degrees.size() <= 4294967295u && sum / 2 <= max_edges) {
            choose_graph(o, std::uint32_t(degrees.size()), sum / 2, 0);
        }
        if (why.empty()) why = realize_degrees(degrees, g);
    } else if (std::strcmp(o.model, "powerlaw") == 0) {
        why = random_power_law(static_cast<std::uint32_t>(o.nodes), o.edges, o.exponent, r, g);
    } else {
        why = random_simple(static_cast<std::uint32_t>(o.nodes), o.edges, r, g);
    }
    if (!why.empty()) bench::refuse(program, "%s", why.c_str());
    print_input_notes(g);
    if (g.edges.size() < 2) bench::refuse(program, "a swap needs at least two edges, the graph has %zu", g.edges.size());
    return g;
}

// --- the run ---

std::uint64_t cpu_microseconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return std::uint64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000u + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// The chain ended where it must: every edge of the array in the
// representation and every degree the input's (and the module's own count
// of them, where it keeps one).
template <class Row>
void check_result(typename Row::graph_t g, const graph_input& in, const std::vector<edge>& edges,
                  const std::vector<std::uint32_t>& degrees) {
    using node = typename Row::node;
    for (const edge& p : edges) {
        if (p.a == p.b || !Row::has(g, in.n, node(p.a), node(p.b))) bench::refuse(program, "check failed: edge %u %u", p.a, p.b);
    }
    if (degree_sequence(in.n, edges) != degrees) bench::refuse(program, "check failed: the degrees changed");
    if constexpr (Row::keeps_degrees) {
        for (std::uint32_t i = 0; i < in.n; ++i) {
            if (Row::degrees(g)[i] != degrees[i]) bench::refuse(program, "check failed: %s's degree of node %u", Row::module, i);
        }
    }
}

// A lazily mapped block (an array's cells) in 2 MB pages where the kernel
// offers them on request: the trials touch it at random, and with 4 KB pages
// nearly every access of a large array also misses the TLB.  A hint only.
void ask_for_huge_pages(std::pair<void*, std::uint64_t> block) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(block.first) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block.first) + block.second) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

struct run_result {
    swap_counts counts;
    std::uint64_t cpu_us;
};

void print_report(std::FILE* f, const options& o, const char* module, const char* label, std::uint32_t n,
                  std::uint32_t e, const run_result& r) {
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const swap_counts& c = r.counts;
    const double rate = r.cpu_us ? double(c.trials) * 1e6 / double(r.cpu_us) : 0.0;
    if (o.json) {
        std::fprintf(f, "{\"program\": \"edge_swaps\", \"module\": \"%s\", \"label\": \"%s\", \"nodes\": %u, "
                     "\"edges\": %u, \"seed\": %llu, \"seed_given\": %s, \"prefetch\": %s, \"trials\": %llu, "
                     "\"accepted\": %llu, \"rejected_loop\": %llu, \"rejected_existing\": %llu, \"cpu_us\": %llu, "
                     "\"trials_per_s\": %.0f, \"max_rss_kib\": %ld}\n",
                     module, label, n, e, count(o.seed), o.seed_given ? "true" : "false", o.prefetch ? "true" : "false",
                     count(c.trials), count(c.accepted), count(c.loops), count(c.existing), count(r.cpu_us), rate,
                     u.ru_maxrss);
        return;
    }
    std::fprintf(f, "graph: %s (%s), %u nodes, %u edges\n", module, label, n, e);
    std::fprintf(f, "seed: %llu%s\n", count(o.seed), o.seed_given ? "" : " (drawn from the system; --seed repeats the run)");
    std::fprintf(f, "trials: %llu\n", count(c.trials));
    std::fprintf(f, "accepted swaps: %llu\n", count(c.accepted));
    std::fprintf(f, "rejected, loop: %llu\n", count(c.loops));
    std::fprintf(f, "rejected, existing edge: %llu\n", count(c.existing));
    std::fprintf(f, "cpu time: %llu us (user + system)\n", count(r.cpu_us));
    std::fprintf(f, "trials per second: %.0f\n", rate);
}

// The swapped graph to the output's temporary file (or through), the
// report, and only then the rename: a run that fails leaves no output.
void finish(const options& o, output_target& out, const graph_input& in, const std::vector<edge>& edges,
            char separator, const char* module, const char* label, const run_result& r) {
    if (o.output) {
        if (std::string why = output_write(out, in, edges, separator); !why.empty()) bench::refuse(program, "%s", why.c_str());
    }
    std::FILE* report = out.to_stdout ? stderr : stdout;
    print_report(report, o, module, label, in.n, std::uint32_t(edges.size()), r);
    if (std::fflush(report) != 0 || std::ferror(report)) bench::refuse(program, "cannot write the report: %s", std::strerror(errno));
    if (std::string why = output_commit(out); !why.empty()) bench::refuse(program, "%s", why.c_str());
}

template <class Row>
int run(const options& o, graph_input& in, output_target& out) {
    using node = typename Row::node;
    if (in.n > node_limit<Row>()) bench::refuse(program, "%s holds at most %llu nodes, the graph has %u", Row::module,
                                                static_cast<unsigned long long>(node_limit<Row>()), in.n);
    check_memory<Row>(in.n, in.edges.size(), label_bytes(in));
    char separator = ' ';
    if (std::string why = output_separator(in, &separator); o.output && !why.empty()) bench::refuse(program, "%s", why.c_str());
    const std::uint64_t trials = o.swaps_given ? o.swaps : 10 * std::uint64_t(in.edges.size());
    const std::vector<std::uint32_t> degrees = degree_sequence(in.n, in.edges);
    Row::before_new();
    const auto g = Row::create(in.n);
    if (!g) bench::refuse(program, "cannot allocate %llu bytes for %s on %u nodes", static_cast<unsigned long long>(Row::bytes(in.n)),
                 Row::module, in.n);
    ask_for_huge_pages(Row::lazy_storage(g, in.n));
    for (const edge& p : in.edges) Row::set(g, node(p.a), node(p.b));

    std::vector<edge> edges = std::move(in.edges);
    const std::uint32_t e = static_cast<std::uint32_t>(edges.size());
    rng r = rng_seeded(o.seed ^ 0x5eed5eed5eed5eedu);
    const std::uint64_t t0 = cpu_microseconds();
    const swap_counts c = o.prefetch ? run_swaps_prefetching<Row>(g, in.n, edges.data(), e, trials, r)
                                     : run_swaps<Row>(g, in.n, edges.data(), e, trials, r);
    const std::uint64_t cpu_us = cpu_microseconds() - t0;
    check_result<Row>(g, in, edges, degrees);
    Row::release(g);
    finish(o, out, in, edges, separator, Row::module, Row::label, {c, cpu_us});
    return 0;
}

// Refuses a name the list does not have, before any input is read.
template <class... Rows>
void check_graph_name(const char* name) {
    if (((std::strcmp(name, Rows::module) == 0) || ...)) return;
    bench::refuse(program, "no representation named %s; the list has %s", name, module_list<Rows...>().c_str());
}

template <class... Rows>
int dispatch(const char* name, const options& o, graph_input& in, output_target& out) {
    int status = 1;
    ((std::strcmp(name, Rows::module) == 0 ? status = run<Rows>(o, in, out) : 0), ...);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The report reaches standard output whole or not at all, and a reader
    // that went away is a write error, not a signal.
    bench::start_report();
    // A representation that grows with its edges (a hash set's table), or an
    // input too large for memory, ends in one line rather than an abort.
    std::set_new_handler([] { bench::refuse(program, "ran out of memory"); });
    const options o = parse_options(argc, argv);
    if (o.graph) check_graph_name<GRAPH_MODULE_ROWS>(o.graph);
    output_target out;
    if (o.output) {
        if (std::string why = output_open(o.output, out); !why.empty()) bench::refuse(program, "%s", why.c_str());
    }
    // A random graph's size is known before it is drawn: its memory is
    // checked first.
    const std::uint64_t pairs = o.nodes * (o.nodes - (o.nodes > 0)) / 2;
    if (!o.input && !o.degrees && o.nodes >= 2 && o.edges <= pairs) choose_graph(o, std::uint32_t(o.nodes), o.edges, 0);
    rng r = rng_seeded(o.seed);
    graph_input in = make_input(o, r);
    const char* name = choose_graph(o, in.n, in.edges.size(), label_bytes(in));
    return dispatch<GRAPH_MODULE_ROWS>(name, o, in, out);
}
