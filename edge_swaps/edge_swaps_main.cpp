// edge_swaps: degree-preserving double edge swaps on any representation of
// the module list, timed; with --output, the tool that turns a network into a
// random simple graph with the same degrees.
//
//   edge_swaps [--graph MODULE] [--nodes N] [--edges E] [--model gnm|powerlaw] [--exponent X]
//              [--input FILE | --degrees FILE] [--swaps S] [--seed S] [--output FILE]
//              [--json] [--no-prefetch]
//
// The report gives the trials, the accepted swaps, the rejections by cause,
// the CPU time of the trial loop (user + system, from getrusage) and the
// trials per second.  Every failure is one line on standard error and exit
// status 1, with no output file left behind.
#include "driver.hpp"
#include "edge_swaps.hpp"
#include "huge_pages.hpp"
#include "module_rows.hpp"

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

const char* const program = "edge_swaps";

struct options {
    const char* graph = nullptr;
    std::uint64_t nodes = 100000;
    std::uint64_t edges = 1000000;
    bool sized = false;  // --nodes or --edges given
    const char* model = "gnm";
    double exponent = 2.5;
    const char* input = nullptr;
    const char* degrees = nullptr;
    std::uint64_t swaps = 0;
    bool swaps_given = false;
    std::uint64_t seed = 1;
    const char* output = nullptr;
    bool json = false;
    bool prefetch = true;
};

const char* const usage =
    "usage: edge_swaps [--graph MODULE] [--nodes N] [--edges E] [--model gnm|powerlaw] [--exponent X]\n"
    "                  [--input FILE | --degrees FILE] [--swaps S] [--seed S] [--output FILE] [--json]\n"
    "                  [--no-prefetch]\n";

// Digits, or digits "e" digits (1e7) for an integral count.
std::uint64_t parse_count(const char* option, const char* text) {
    char* end;
    errno = 0;
    if (*text < '0' || *text > '9') bench::refuse(program, "%s takes a count, got \"%s\"", option, text);
    std::uint64_t value = std::strtoull(text, &end, 10);
    if (*end == 'e' && end[1] >= '0' && end[1] <= '9') {
        const unsigned long long power = std::strtoull(end + 1, &end, 10);
        for (unsigned long long k = 0; k < power && !errno; ++k) {
            if (value > std::numeric_limits<std::uint64_t>::max() / 10) errno = ERANGE;
            value *= 10;
        }
    }
    if (errno || *end) bench::refuse(program, "%s takes a count, got \"%s\"", option, text);
    return value;
}

options parse_options(int argc, char** argv) {
    options o;
    for (int k = 1; k < argc; ++k) {
        const std::string flag = argv[k];
        if (flag == "--json") { o.json = true; continue; }
        if (flag == "--no-prefetch") { o.prefetch = false; continue; }
        if (flag == "--help") { std::fputs(usage, stdout); std::exit(0); }
        if (k + 1 == argc) bench::refuse(program, "%s needs a value (--help lists the options)", argv[k]);
        const char* value = argv[++k];
        if (flag == "--graph") o.graph = value;
        else if (flag == "--nodes") o.nodes = parse_count("--nodes", value), o.sized = true;
        else if (flag == "--edges") o.edges = parse_count("--edges", value), o.sized = true;
        else if (flag == "--model") o.model = value;
        else if (flag == "--exponent") {
            char* end;
            o.exponent = std::strtod(value, &end);
            if (end == value || *end) bench::refuse(program, "--exponent takes a number, got \"%s\"", value);
        }
        else if (flag == "--input") o.input = value;
        else if (flag == "--degrees") o.degrees = value;
        else if (flag == "--swaps") o.swaps = parse_count("--swaps", value), o.swaps_given = true;
        else if (flag == "--seed") o.seed = parse_count("--seed", value);
        else if (flag == "--output") o.output = value;
        else bench::refuse(program, "unknown option %s (--help lists the options)", argv[k]);
    }
    if (o.input && o.degrees) bench::refuse(program, "--input and --degrees are two inputs: give one");
    if ((o.input || o.degrees) && o.sized) bench::refuse(program, "--nodes and --edges make a random graph: not with --input or --degrees");
    if (std::strcmp(o.model, "gnm") != 0 && std::strcmp(o.model, "powerlaw") != 0) {
        bench::refuse(program, "--model is gnm or powerlaw, got \"%s\"", o.model);
    }
    if (o.nodes > 4294967295u) bench::refuse(program, "--nodes must be below 2^32, got %llu", static_cast<unsigned long long>(o.nodes));
    return o;
}

graph_input make_input(const options& o, rng& r) {
    graph_input g;
    std::string why;
    if (o.input) {
        why = read_edge_list(o.input, g);
    } else if (o.degrees) {
        std::vector<std::uint32_t> degrees;
        why = read_degrees(o.degrees, degrees);
        if (why.empty()) why = realize_degrees(degrees, g);
    } else if (std::strcmp(o.model, "powerlaw") == 0) {
        why = random_power_law(static_cast<std::uint32_t>(o.nodes), o.edges, o.exponent, r, g);
    } else {
        why = random_simple(static_cast<std::uint32_t>(o.nodes), o.edges, r, g);
    }
    if (!why.empty()) bench::refuse(program, "%s", why.c_str());
    if (g.edges.size() < 2) bench::refuse(program, "a swap needs at least two edges, the graph has %zu", g.edges.size());
    return g;
}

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

template <class Row>
int run(const options& o, graph_input& in) {
    using node = typename Row::node;
    const std::uint64_t limit = std::min<std::uint64_t>(Row::max_nodes, std::numeric_limits<node>::max());
    if (in.n > limit) bench::refuse(program, "%s holds at most %llu nodes, the graph has %u", Row::module,
                           static_cast<unsigned long long>(limit), in.n);
    const std::uint64_t trials = o.swaps_given ? o.swaps : 10 * std::uint64_t(in.edges.size());
    const std::vector<std::uint32_t> degrees = degree_sequence(in.n, in.edges);
    Row::before_new();
    const auto g = Row::create(in.n);
    if (!g) bench::refuse(program, "cannot allocate %llu bytes for %s on %u nodes", static_cast<unsigned long long>(Row::bytes(in.n)),
                 Row::module, in.n);
    // An array's cells, mapped as first written, in 2 MB pages where the
    // kernel offers them: the trials touch them at random.
    const auto [cells, cell_bytes] = Row::lazy_storage(g, in.n);
    huge_pages::advise(cells, cell_bytes);
    for (const edge& p : in.edges) Row::set(g, node(p.a), node(p.b));

    std::vector<edge> edges = std::move(in.edges);
    const std::uint32_t e = static_cast<std::uint32_t>(edges.size());
    // The trials read the edge array at random too: in 2 MB pages, as the tables.
    auto* slots = static_cast<edge*>(huge_pages::block_new_or_handler(std::uint64_t{e} * sizeof(edge)));
    std::copy(edges.begin(), edges.end(), slots);
    rng r = rng_seeded(o.seed ^ 0x5eed5eed5eed5eedu);
    const std::uint64_t t0 = cpu_microseconds();
    const swap_counts c = o.prefetch ? run_swaps_prefetching<Row>(g, in.n, slots, e, trials, r)
                                     : run_swaps<Row>(g, in.n, slots, e, trials, r);
    const std::uint64_t cpu_us = cpu_microseconds() - t0;
    const long huge_kib = huge_pages::anon_huge_pages_kib();
    std::copy(slots, slots + e, edges.begin());
    huge_pages::block_free(slots, std::uint64_t{e} * sizeof(edge));
    check_result<Row>(g, in, edges, degrees);
    Row::release(g);
    if (o.output) {
        if (std::string why = write_edge_list(o.output, in, edges); !why.empty()) bench::refuse(program, "%s", why.c_str());
    }

    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const double rate = cpu_us ? double(c.trials) * 1e6 / double(cpu_us) : 0.0;
    if (o.json) {
        std::printf("{\"program\": \"edge_swaps\", \"module\": \"%s\", \"label\": \"%s\", \"nodes\": %u, "
                    "\"edges\": %u, \"seed\": %llu, \"prefetch\": %s, \"trials\": %llu, \"accepted\": %llu, "
                    "\"rejected_loop\": %llu, \"rejected_existing\": %llu, \"cpu_us\": %llu, "
                    "\"trials_per_s\": %.0f, \"max_rss_kib\": %ld, \"anon_huge_pages_kib\": %ld}\n",
                    Row::module, Row::label, in.n, e, static_cast<unsigned long long>(o.seed),
                    o.prefetch ? "true" : "false", static_cast<unsigned long long>(c.trials),
                    static_cast<unsigned long long>(c.accepted), static_cast<unsigned long long>(c.loops),
                    static_cast<unsigned long long>(c.existing), static_cast<unsigned long long>(cpu_us), rate,
                    u.ru_maxrss, huge_kib);
    } else {
        if (in.loops_dropped || in.duplicates_dropped) {
            std::printf("input: dropped %llu loops and %llu repeated edges\n",
                        static_cast<unsigned long long>(in.loops_dropped),
                        static_cast<unsigned long long>(in.duplicates_dropped));
        }
        if (!in.labels.empty()) {
            std::printf("input: %u node labels from %lld to %lld, numbered 0 to %u in increasing order; "
                        "the output keeps the labels\n",
                        in.n, static_cast<long long>(in.labels.front()), static_cast<long long>(in.labels.back()),
                        in.n - 1);
        }
        std::printf("graph: %s (%s), %u nodes, %u edges\n", Row::module, Row::label, in.n, e);
        std::printf("trials: %llu\n", static_cast<unsigned long long>(c.trials));
        std::printf("accepted swaps: %llu\n", static_cast<unsigned long long>(c.accepted));
        std::printf("rejected, loop: %llu\n", static_cast<unsigned long long>(c.loops));
        std::printf("rejected, existing edge: %llu\n", static_cast<unsigned long long>(c.existing));
        std::printf("cpu time: %llu us (user + system)\n", static_cast<unsigned long long>(cpu_us));
        std::printf("trials per second: %.0f\n", rate);
        std::printf("huge pages: %ld KiB after the trials (AnonHugePages; -1: not reported)\n", huge_kib);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) bench::refuse(program, "cannot write the report: %s", std::strerror(errno));
    return 0;
}

// The default representation for n nodes, after the swap results: the bit
// matrix while its matrix is small enough to stay mostly in cache (64 MiB),
// the flat hash set beyond; the first row that holds n nodes if the list has
// neither.
template <class... Rows>
const char* default_graph(std::uint32_t n) {
    const char* chosen = nullptr;
    const char* first = nullptr;
    auto consider = [&](const char* module, std::uint64_t limit, std::uint64_t bytes) {
        if (n > limit) return;
        if (!first) first = module;
        if (std::strcmp(module, "graph_bitmatrix") == 0 && bytes <= (std::uint64_t{64} << 20)) chosen = module;
        if (std::strcmp(module, "graph_flat_hash") == 0 && !chosen) chosen = module;
    };
    (consider(Rows::module, std::min<std::uint64_t>(Rows::max_nodes, std::numeric_limits<typename Rows::node>::max()),
              Rows::bytes(n)),
     ...);
    return chosen ? chosen : first;
}

// Refuses a name the list does not have, before any input is read.
template <class... Rows>
void check_graph_name(const char* name) {
    if (((std::strcmp(name, Rows::module) == 0) || ...)) return;
    std::string known;
    ((known += std::string(known.empty() ? "" : ", ") + Rows::module), ...);
    bench::refuse(program, "no representation named %s; the list has %s", name, known.c_str());
}

template <class... Rows>
int dispatch(const char* name, const options& o, graph_input& in) {
    int status = 1;
    ((std::strcmp(name, Rows::module) == 0 ? status = run<Rows>(o, in) : 0), ...);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A representation that grows with its edges (a hash set's table), or an
    // input too large for memory, ends in one line rather than an abort.
    std::set_new_handler([] { bench::refuse(program, "ran out of memory"); });
    const options o = parse_options(argc, argv);
    if (o.graph) check_graph_name<GRAPH_MODULE_ROWS>(o.graph);
    rng r = rng_seeded(o.seed);
    graph_input in = make_input(o, r);
    const char* name = o.graph ? o.graph : default_graph<GRAPH_MODULE_ROWS>(in.n);
    if (!name) bench::refuse(program, "no representation of the list holds %u nodes", in.n);
    return dispatch<GRAPH_MODULE_ROWS>(name, o, in);
}
