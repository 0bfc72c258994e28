// edge_swaps: degree-preserving double edge swaps on any representation of
// the module list, timed; with --output, the tool that turns a network
// (undirected, directed or two-mode) into random simple graphs with the same
// degrees, as many as --samples asks, on every core.  --help lists the
// options.
//
// The report gives the seed, the trials, the accepted swaps, the rejections
// by cause, the CPU time of the chains (user + system, each chain's thread
// clock) and the trials per second, and with several samples each one's
// figures and the wall time; notes on the input (what was dropped, how the
// labels were numbered) go to standard error.  Every failure is one line on
// standard error and exit status 1, with no output file left in place.
#include "driver.hpp"
#include "edge_swaps.hpp"
#include "graph_files.hpp"
#include "module_rows.hpp"
#include "samples.hpp"
#include "two_mode.hpp"

#include <sys/random.h>
#include <sys/resource.h>

#include <algorithm>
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
using bench::format;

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
    std::uint64_t samples = 1;
    std::uint64_t threads = 0;  // 0: the cores the process may use
    bool directed = false;
    bool bipartite = false;
    bool keep_columns = false;
    bool json = false;
    bool prefetch = true;

    chain_kind kind() const {
        return directed ? chain_kind::directed : bipartite ? chain_kind::two_mode : chain_kind::undirected;
    }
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
    "  --directed        a directed network: each pair an arc from the first label to the second, in- and\n"
    "                    out-degrees kept, a pair in both directions two arcs; a GraphML, GML or Pajek file\n"
    "                    must say it is directed; with --nodes/--edges a random digraph (default: undirected)\n"
    "                                                           e.g. --directed --input citations.csv\n"
    "  --bipartite       a two-mode network from --input: the first column's labels one side, the second's\n"
    "                    the other (a label may name a node on each side), both sides' degrees kept; a\n"
    "                    Matrix Market file's rows and columns (a rectangular one must have this)\n"
    "                    (default: one node set)                e.g. --bipartite --input species_sites.mtx\n"
    "  --keep-columns    an edge's data from --input (an edge list's columns after the two labels, GraphML's\n"
    "                    and GML's edge attributes, Pajek's and Matrix Market's values: weights, times,\n"
    "                    signs) stays with the edge's slot as the swaps move its ends, and is written back\n"
    "                    with it: each column's multiset of values is kept, as the degrees are; the nodes'\n"
    "                    strengths (a column's sum over a node's edges) are not, save a digraph's out-\n"
    "                    strengths and a two-mode graph's side one's, whose edges keep their slots as the\n"
    "                    far ends move (default: dropped, and said)  e.g. --keep-columns --input trade.csv\n"
    "  --nodes N         random graph's nodes (default 100000)  e.g. --nodes 1e4\n"
    "  --edges E         random graph's edges (default 1000000) e.g. --edges 5e4\n"
    "  --model M         gnm (uniform, G(N, E)) or powerlaw (Chung-Lu) (default gnm)  e.g. --model powerlaw\n"
    "  --exponent X      powerlaw's degree exponent, above 2 (default 2.5; only with --model powerlaw)\n"
    "                                                           e.g. --exponent 2.2\n"
    "\n"
    "The run:\n"
    "  --graph MODULE    the representation: %s\n"
    "                    (default: of those that hold N nodes and whose whole graph, once for each\n"
    "                    thread's copy, fits a quarter of the memory limit, the fastest in the\n"
    "                    committed swap run at the measured N nearest N in log scale; a row without\n"
    "                    measurements only when no measured one fits; none fits: the one that takes\n"
    "                    least memory)                          e.g. --graph graph_bitmatrix\n"
    "  --swaps S         trials (default 10 times the edges)     e.g. --swaps 1e7\n"
    "  --seed S          the seed, 0 to 2^64 - 1 (default: drawn from the system's entropy and printed;\n"
    "                    the same seed repeats a run exactly)  e.g. --seed 42\n"
    "  --output FILE     the swapped graph in the input's labels, in the format of its name: .graphml,\n"
    "                    .gml, .net (Pajek) and .mtx (Matrix Market) keep every node, isolated ones too;\n"
    "                    .csv, .tsv or else an edge list (a digraph's arcs tail first, a two-mode graph's\n"
    "                    side one first); compressed for .gz, .bz2, .xz; - is standard output (an edge\n"
    "                    list; the report then goes to standard error); {} in FILE stands for the\n"
    "                    sample's number, and must be there with --samples above 1 (default: none)\n"
    "                    e.g. --output null_model.graphml.gz, --samples 100 --output null_{}.txt\n"
    "  --samples K       K null models from the one input, sample k its own chain seeded from the seed\n"
    "                    and k: sample 0 is the graph a single run with the seed makes, and no sample\n"
    "                    depends on --threads; at most 10000000 (default 1)  e.g. --samples 1000\n"
    "  --threads T       chains at once, each on its own copy of the graph (default: the cores the\n"
    "                    process may use, at most K; fewer, with a note, when T copies do not fit\n"
    "                    the memory limit)                      e.g. --threads 4\n"
    "  --json            the report as one JSON line (default: text)  e.g. --json\n"
    "  --no-prefetch     no prefetching in the trial loop (default: prefetching)  e.g. --no-prefetch\n"
    "  --help            this text\n"
    "\n"
    "The whole graph (representation, edge array, labels, pair table) must fit half the machine's memory,\n"
    "one copy of the representation and edge array a thread.  A digraph on N nodes runs as the two-mode\n"
    "graph of its tails and heads: the representation holds 2N nodes.\n"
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
                          "--swaps", "--seed", "--output", "--samples", "--threads"}) {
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
    else if (flag == "--samples") o.samples = parse_count("--samples", value);
    else if (flag == "--threads") {
        o.threads = parse_count("--threads", value);
        if (o.threads == 0) bench::refuse(program, "--threads takes 1 to 65535, got 0");
    }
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
    if (o.directed && o.bipartite) bench::refuse(program, "--directed and --bipartite are two kinds of network: give one");
    if (o.bipartite && !o.input) bench::refuse(program, "--bipartite reads a two-mode network: give --input");
    if (o.keep_columns && !o.input) bench::refuse(program, "--keep-columns keeps the edges' data of a file: give --input");
    if ((o.directed || o.bipartite) && o.degrees) {
        bench::refuse(program, "--degrees realizes an undirected degree sequence: not with --%s", o.directed ? "directed" : "bipartite");
    }
    if (o.directed && std::strcmp(o.model, "gnm") != 0) bench::refuse(program, "--model powerlaw draws an undirected graph: not with --directed");
    // Each sample keeps its generator and its figures (some 90 bytes) to the end.
    if (o.samples == 0 || o.samples > 10000000) {
        bench::refuse(program, "--samples takes 1 to 10000000, got %llu", static_cast<unsigned long long>(o.samples));
    }
    if (o.threads > 65535) bench::refuse(program, "--threads takes 1 to 65535, got %llu", static_cast<unsigned long long>(o.threads));
    if (o.output && !*o.output) bench::refuse(program, "--output is an empty name: give a file, or - for standard output");
    if (o.samples > 1 && o.output && !std::strstr(o.output, "{}")) {
        bench::refuse(program, "with --samples above 1, --output is a pattern with {} for the sample's number, got %s", o.output);
    }
}

// The output of sample k: the pattern with each {} the number.
std::string output_name(const char* pattern, std::uint32_t k) {
    std::string name = pattern;
    const std::string number = std::to_string(k);
    for (std::size_t at = name.find("{}"); at != std::string::npos; at = name.find("{}", at + number.size())) {
        name.replace(at, 2, number);
    }
    return name;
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
        if (flag == "--directed") { o.directed = true; continue; }
        if (flag == "--bipartite") { o.bipartite = true; continue; }
        if (flag == "--keep-columns") { o.keep_columns = true; continue; }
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
    std::uint64_t bytes = in.labels.bytes();
    for (const text_column& c : in.node_attributes) bytes += c.bytes();
    for (const text_column& c : in.edge_columns) bytes += c.bytes();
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

// The default among the rows that hold n nodes: with many samples, the
// budget is shared by the copies the threads will make at once, so that the
// threads are not cut back (or the copies' pages faulted in for minutes) by a
// representation that is fastest alone.
template <class... Rows>
const char* default_graph(std::uint32_t n, std::uint64_t e, std::uint64_t labels, std::uint64_t copies) {
    std::vector<row_facts> rows;
    ((n <= node_limit<Rows>() ? rows.push_back({Rows::module, whole_graph_bytes<Rows>(n, e, labels),
                                                Rows::swap_rates.data(), Rows::swap_rates.size()})
                              : void()),
     ...);
    return default_row(rows, n, bench::graph_memory_limit() / 4 / copies);
}

// The representation: --graph, else the default for the graph's size, its
// memory checked.
const char* choose_graph(const options& o, std::uint32_t n, std::uint64_t e, std::uint64_t labels) {
    const std::uint64_t copies = std::min<std::uint64_t>(o.threads ? o.threads : usable_cores(), o.samples);
    const char* name = o.graph ? o.graph : default_graph<GRAPH_MODULE_ROWS>(n, e, labels, copies);
    if (!name) bench::refuse(program, "no representation of the list holds %u nodes", n);
    check_memory_of<GRAPH_MODULE_ROWS>(name, n, e, labels);
    return name;
}

// --- the input ---

void print_input_notes(const graph_input& in, chain_kind kind) {
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    for (const std::string& note : in.notes) std::fprintf(stderr, "input: %s\n", note.c_str());
    if (in.header_line) std::fprintf(stderr, "input: line %llu read as a column header\n", count(in.header_line));
    if (in.directed && kind == chain_kind::undirected) {
        std::fprintf(stderr, "input: the file says the graph is directed: read as undirected (--directed keeps the arcs)\n");
    }
    if (in.loops_dropped) std::fprintf(stderr, "input: %llu loops dropped\n", count(in.loops_dropped));
    if (in.duplicates_dropped) std::fprintf(stderr, "input: %llu repeated pairs dropped\n", count(in.duplicates_dropped));
    if (in.reversed_pairs) {
        std::fprintf(stderr, "input: %llu pairs appear in both directions: read as one undirected edge each; the graph "
                     "may be directed\n", count(in.reversed_pairs));
    }
    if (in.weighted_edges) {
        std::fprintf(stderr, "input: %llu edges carry %s: weights dropped\n", count(in.weighted_edges), in.dropped_data.c_str());
    }
    if (kind == chain_kind::two_mode) {
        std::fprintf(stderr, "input: a two-mode network of %u nodes on side one (the first column) and %u on side two; "
                     "the output keeps both sides' labels\n", in.n1, in.n - in.n1);
    } else if (!in.labels.empty() && in.numeric_labels) {
        std::fprintf(stderr, "input: %u node labels from %s to %s, numbered 0 to %u in increasing order; the output "
                     "keeps the labels\n", in.n, std::string(in.labels.front()).c_str(), std::string(in.labels.back()).c_str(), in.n - 1);
    } else if (!in.labels.empty()) {
        std::fprintf(stderr, "input: %u node labels, numbered 0 to %u in order of first appearance; the output keeps "
                     "the labels\n", in.n, in.n - 1);
    }
}

graph_input make_input(const options& o, rng& r) {
    graph_input g;
    std::string why;
    if (o.input) {
        read_options read;
        read.kind = o.kind();
        read.keep_columns = o.keep_columns;
        why = read_graph(o.input, read, g);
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
    } else if (o.directed) {
        const std::uint32_t n = static_cast<std::uint32_t>(o.nodes);
        why = n < 2 ? format("a digraph needs at least 2 nodes, got %u", n) : random_two_mode(n, n, o.edges, true, r, g);
        g.n = n;
        for (edge& p : g.edges) p.b -= n;  // the arcs, tail first
    } else {
        why = random_simple(static_cast<std::uint32_t>(o.nodes), o.edges, r, g);
    }
    if (!why.empty()) bench::refuse(program, "%s", why.c_str());
    if (o.directed && g.n > 2147483647u) {
        bench::refuse(program, "a digraph of %u nodes: its representation would hold twice as many, above 2^32 - 1", g.n);
    }
    print_input_notes(g, o.kind());
    if (g.edges.size() < 2) {
        bench::refuse(program, "a swap needs at least two %s, the graph has %zu", o.directed ? "arcs" : "edges", g.edges.size());
    }
    return g;
}

// --- the run ---

// The nodes of the chain's representation: a digraph's N tails and N heads.
sides sides_of(const graph_input& in, chain_kind kind) {
    if (kind == chain_kind::directed) return {in.n, 2 * in.n};
    if (kind == chain_kind::two_mode) return {in.n1, in.n};
    return {in.n, in.n};
}

const char* kind_name(chain_kind kind) {
    return kind == chain_kind::directed ? "directed" : kind == chain_kind::two_mode ? "two-mode" : "undirected";
}

struct totals {
    chain_counts counts;
    std::uint64_t cpu_us = 0;
};

totals totals_of(const samples_report& r) {
    totals t;
    for (const sample_result& s : r.samples) {
        t.counts.trials += s.counts.trials;
        t.counts.accepted += s.counts.accepted;
        t.counts.reversals += s.counts.reversals;
        t.counts.loops += s.counts.loops;
        t.counts.existing += s.counts.existing;
        t.counts.not_cycles += s.counts.not_cycles;
        t.cpu_us += s.cpu_ns;
    }
    t.cpu_us /= 1000;  // summed in nanoseconds, so that short chains do not round to nothing
    return t;
}

// One JSON line: the keys of a single run as totals over the samples, and
// per_sample, each sample's own figures in sample order.
void print_json(std::FILE* f, const options& o, const char* module, const char* label, const graph_input& in,
                const samples_report& r) {
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const totals t = totals_of(r);
    const chain_counts& c = t.counts;
    const double rate = t.cpu_us ? double(c.trials) * 1e6 / double(t.cpu_us) : 0.0;
    const double per_s = r.wall_ns ? double(r.samples.size()) * 1e9 / double(r.wall_ns) : 0.0;
    std::fprintf(f, "{\"program\": \"edge_swaps\", \"module\": \"%s\", \"label\": \"%s\", \"kind\": \"%s\", "
                 "\"nodes\": %u, ", module, label, kind_name(o.kind()), in.n);
    if (o.kind() == chain_kind::two_mode) std::fprintf(f, "\"sides\": [%u, %u], ", in.n1, in.n - in.n1);
    std::fprintf(f, "\"edges\": %zu, \"seed\": %llu, \"seed_given\": %s, \"prefetch\": %s, \"trials\": %llu, "
                 "\"accepted\": %llu, \"reversals\": %llu, \"rejected_loop\": %llu, \"rejected_existing\": %llu, "
                 "\"rejected_not_cycle\": %llu, \"cpu_us\": %llu, \"trials_per_s\": %.0f, \"samples\": %zu, "
                 "\"threads\": %u, \"wall_us\": %llu, \"samples_per_s\": %.3f, \"max_rss_kib\": %ld, \"anon_huge_pages_kib\": %ld, \"per_sample\": [",
                 in.edges.size(), count(o.seed), o.seed_given ? "true" : "false", o.prefetch ? "true" : "false",
                 count(c.trials), count(c.accepted), count(c.reversals), count(c.loops), count(c.existing),
                 count(c.not_cycles), count(t.cpu_us), rate, r.samples.size(), r.threads, count(r.wall_ns / 1000),
                 per_s, u.ru_maxrss, r.huge_pages_kib);
    for (std::size_t k = 0; k < r.samples.size(); ++k) {
        const chain_counts& s = r.samples[k].counts;
        std::fprintf(f, "%s{\"sample\": %zu, \"trials\": %llu, \"accepted\": %llu, \"reversals\": %llu, "
                     "\"rejected_loop\": %llu, \"rejected_existing\": %llu, \"rejected_not_cycle\": %llu, "
                     "\"cpu_us\": %llu}", k ? ", " : "", k, count(s.trials), count(s.accepted), count(s.reversals),
                     count(s.loops), count(s.existing), count(s.not_cycles), count(r.samples[k].cpu_ns / 1000));
    }
    std::fprintf(f, "]}\n");
}

void print_report(std::FILE* f, const options& o, const char* module, const char* label, const graph_input& in,
                  const samples_report& r) {
    if (o.json) return print_json(f, o, module, label, in, r);
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    const totals t = totals_of(r);
    const chain_counts& c = t.counts;
    const double rate = t.cpu_us ? double(c.trials) * 1e6 / double(t.cpu_us) : 0.0;
    const chain_kind kind = o.kind();
    if (kind == chain_kind::directed) {
        std::fprintf(f, "graph: %s (%s), %u nodes, %zu arcs (directed: %u nodes in the representation)\n", module,
                     label, in.n, in.edges.size(), 2 * in.n);
    } else if (kind == chain_kind::two_mode) {
        std::fprintf(f, "graph: %s (%s), %u + %u nodes (two-mode), %zu edges\n", module, label, in.n1, in.n - in.n1,
                     in.edges.size());
    } else {
        std::fprintf(f, "graph: %s (%s), %u nodes, %zu edges\n", module, label, in.n, in.edges.size());
    }
    std::fprintf(f, "seed: %llu%s\n", count(o.seed), o.seed_given ? "" : " (drawn from the system; --seed repeats the run)");
    std::fprintf(f, "trials: %llu\n", count(c.trials));
    std::fprintf(f, "accepted swaps: %llu\n", count(c.accepted - c.reversals));
    if (kind == chain_kind::directed) std::fprintf(f, "accepted triangle reversals: %llu\n", count(c.reversals));
    if (kind != chain_kind::two_mode) std::fprintf(f, "rejected, loop: %llu\n", count(c.loops));
    std::fprintf(f, "rejected, existing edge: %llu\n", count(c.existing));
    if (kind == chain_kind::directed) std::fprintf(f, "rejected, not a directed 3-cycle: %llu\n", count(c.not_cycles));
    std::fprintf(f, "cpu time: %llu us (user + system)\n", count(t.cpu_us));
    std::fprintf(f, "trials per second: %.0f\n", rate);
    std::fprintf(f, "huge pages: %ld KiB after the trials (AnonHugePages; -1: not reported)\n", r.huge_pages_kib);
    if (r.samples.size() < 2) return;
    std::fprintf(f, "samples: %zu on %u thread%s, %llu us wall time, %.3f samples per second\n", r.samples.size(),
                 r.threads, r.threads == 1 ? "" : "s", count(r.wall_ns / 1000), r.wall_ns ? double(r.samples.size()) * 1e9 / double(r.wall_ns) : 0.0);
    for (std::size_t k = 0; k < r.samples.size(); ++k) {
        const chain_counts& s = r.samples[k].counts;
        std::fprintf(f, "sample %zu: %llu trials, %llu accepted, %llu us%s%s\n", k, count(s.trials), count(s.accepted),
                     count(r.samples[k].cpu_ns / 1000), o.output ? ", " : "",
                     o.output ? output_name(o.output, std::uint32_t(k)).c_str() : "");
    }
}

// The samples' outputs: output k of the pattern, opened (aside, or through)
// as the sample is done; sample 0's before anything is read, so that a path
// that cannot be written ends the run at once.
struct outputs {
    std::vector<output_target> targets;  // never resized once made: each holds its temporary's name
    output_layout layout;                // sample 0's name's format, for every sample
    std::FILE* report = stdout;
};

template <class Row>
int run(const options& o, graph_input& in, outputs& out) {
    const chain_kind kind = o.kind();
    const sides s = sides_of(in, kind);
    if (s.n > node_limit<Row>()) bench::refuse(program, "%s holds at most %llu nodes, the graph has %u%s", Row::module,
                                               static_cast<unsigned long long>(node_limit<Row>()), s.n,
                                               kind == chain_kind::directed ? " (twice its nodes: tails and heads)" : "");
    const std::uint64_t e = in.edges.size();
    check_memory<Row>(s.n, e, label_bytes(in));
    if (o.output) {
        std::vector<std::string> notes;
        if (std::string why = output_plan(out.targets[0], in, kind, out.layout, &notes); !why.empty()) bench::refuse(program, "%s", why.c_str());
        for (const std::string& note : notes) std::fprintf(stderr, "output: %s\n", note.c_str());
    }
    sample_job job;
    job.kind = kind;
    job.s = s;
    job.trials = o.swaps_given ? o.swaps : 10 * e;
    job.seed = o.seed;
    job.samples = static_cast<std::uint32_t>(o.samples);
    job.threads = static_cast<std::uint32_t>(o.threads);
    job.prefetch = o.prefetch;
    // A thread's copy: the representation's edges beyond bytes(n), the edge
    // array and its block in 2 MB pages for the trials, and a digraph's arcs
    // turned back for the output; shared: the rest of the whole graph.
    job.copy_bytes = (Row::bytes_per_edge + sizeof(edge) * (kind == chain_kind::directed ? 3 : 2)) * e;
    job.shared_bytes = whole_graph_bytes<Row>(s.n, e, label_bytes(in)) - Row::bytes(s.n) - Row::bytes_per_edge * e;

    // The chain's edges: a digraph's arc a -> b is {a, N + b}.
    std::vector<edge> start = std::move(in.edges);
    if (kind == chain_kind::directed) {
        for (edge& p : start) p.b += in.n;
    }
    in.edges.clear();
    Row::before_new();
    const sample_sink write = [&](std::uint32_t k, const std::vector<edge>& edges) -> std::string {
        if (!o.output) return "";
        output_target& t = out.targets[k];
        if (k > 0) {
            if (std::string why = output_open(output_name(o.output, k).c_str(), t); !why.empty()) return why;
        }
        return output_write(t, out.layout, in, edges);
    };
    const samples_report r = run_samples<Row>(job, start, write);
    if (!r.note.empty()) std::fprintf(stderr, "threads: %s\n", r.note.c_str());
    if (!r.error.empty()) bench::refuse(program, "%s", r.error.c_str());
    in.edges = std::move(start);
    print_report(out.report, o, Row::module, Row::label, in, r);
    if (std::fflush(out.report) != 0 || std::ferror(out.report)) bench::refuse(program, "cannot write the report: %s", std::strerror(errno));
    for (output_target& t : out.targets) {
        if (std::string why = output_commit(t); !why.empty()) bench::refuse(program, "%s", why.c_str());
    }
    return 0;
}

// Refuses a name the list does not have, before any input is read.
template <class... Rows>
void check_graph_name(const char* name) {
    if (((std::strcmp(name, Rows::module) == 0) || ...)) return;
    bench::refuse(program, "no representation named %s; the list has %s", name, module_list<Rows...>().c_str());
}

template <class... Rows>
int dispatch(const char* name, const options& o, graph_input& in, outputs& out) {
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
    outputs out;
    if (o.output) {
        out.targets.resize(o.samples);
        output_reserve(o.samples);
        const std::string first = output_name(o.output, 0);
        if (std::string why = output_open(first.c_str(), out.targets[0]); !why.empty()) bench::refuse(program, "%s", why.c_str());
        if (out.targets[0].to_stdout) out.report = stderr;
    }
    // A random graph's size is known before it is drawn: its memory is
    // checked first (a digraph's representation holds 2N nodes).
    const std::uint64_t pairs = o.nodes * (o.nodes - (o.nodes > 0)) / (o.directed ? 1 : 2);
    if (!o.input && !o.degrees && o.nodes >= 2 && o.edges <= pairs) {
        choose_graph(o, std::uint32_t(o.nodes * (o.directed ? 2 : 1)), o.edges, 0);
    }
    rng r = rng_seeded(o.seed);
    graph_input in = make_input(o, r);
    const char* name = choose_graph(o, sides_of(in, o.kind()).n, in.edges.size(), label_bytes(in));
    return dispatch<GRAPH_MODULE_ROWS>(name, o, in, out);
}
