// The swap program's options, as the user gives them: parsed once, checked
// against each other (an option that does not apply to the graph asked for
// is refused by name), and never changed after.  --help lists them.
#pragma once

#include "edges.hpp"
#include "graph_files.hpp"
#include "layout.hpp"
#include "statistics.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace edge_swaps {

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
    bool swaps_auto = false;   // --swaps auto
    std::uint64_t chains = 0;  // --chains C (0: the layout's default)
    double gap = 1.75;         // --gap G: accepted swaps an edge between a chain's samples
    bool gap_given = false;
    std::uint32_t part = 0, parts = 0;  // --part I/N (parts 0: the whole run)
    std::vector<const char*> join;      // --join FILE and the operands: a run's parts' --statistics-out rows
    const char* plot = nullptr;         // --plot FILE.png
    std::uint64_t seed = 0;
    bool seed_given = false;
    const char* output = nullptr;
    std::uint64_t samples = 1;
    std::uint64_t threads = 0;  // 0: the cores the process may use (plan.hpp)
    bool directed = false;
    bool bipartite = false;
    bool undirected = false;  // --undirected: a file read as one undirected node set, whatever it declares
    bool json = false;
    bool per_sample = false;  // --per-sample: each sample's figures in the report
    bool prefetch = true;
    // How --input is read (graph_files.hpp): --header or --no-header,
    // --columns, --delimiter, --names, --keep-columns.
    header_rule header = header_rule::detect;
    std::string columns[2];
    char delimiter = 0;
    std::string names;
    bool keep_columns = false;
    // The study: the statistics of the observed graph and of every sample.
    std::vector<const statistic_row*> statistics;  // --statistics, in the list's order
    const char* statistics_list = nullptr;          // as given
    const char* statistics_out = nullptr;           // --statistics-out: a CSV row a sample
    bool progress = false;                          // --progress: shown whatever standard error is
    bool quiet = false;                             // --quiet: no progress, no note of a long run
    // The null model beyond the degrees (null_model.hpp).
    bool connected = false;         // --connected
    const char* blocks = nullptr;   // --blocks FILE or PROPERTY
    const char* fixed = nullptr;    // --fixed FILE
    const char* forbidden = nullptr;  // --forbidden FILE
    bool keep_mutual = false;       // --keep-mutual

    // Whether the samples keep anything beyond the degrees.
    bool constrained() const { return connected || blocks || fixed || forbidden || keep_mutual; }
    // The speeds the plan weighs (calibration.hpp).
    bool calibrate = false;     // --calibrate: this machine's measured now and kept, and nothing else
    bool no_calibrate = false;  // --no-calibrate, or EDGE_SWAPS_NO_CALIBRATE set: the committed run's

    // The kind asked for (undirected when none is): a file's own declaration
    // settles it where no option does (graph_input's kind).
    chain_kind kind() const {
        return directed ? chain_kind::directed : bipartite ? chain_kind::two_mode : chain_kind::undirected;
    }
    bool kind_given() const { return directed || bipartite || undirected; }
    // The chains find their own burn-in and gap: --swaps auto, or a study of
    // several samples with no --swaps and no --connected (whose windows
    // must end at the samples, which only independent chains place so).
    bool automatic() const { return swaps_auto || (!swaps_given && samples > 1 && !connected); }
    read_options reading() const {
        read_options r;
        if (kind_given()) r.kind = kind();
        r.header = header;
        r.columns[0] = columns[0], r.columns[1] = columns[1];
        r.delimiter = delimiter;
        r.names = names;
        r.keep_columns = keep_columns;
        return r;
    }
};

// What a command line asks for: a run, or one of the answers that end the
// program at once.
enum class request {
    run,
    help,       // -h, --help
    version,    // --version
    calibrate,  // --calibrate
    usage,      // no option at all: the usage line, status 1, rather than a run of the defaults
};

// The run's layout (layout.hpp): one chain a sample, or the chains that mix;
// and the chains this run makes: the whole run's, or --part's.
chain_layout run_layout(const options& o);
chain_range run_range(const options& o);

// Reads argv into o as GNU's getopt_long reads long options (--name value
// or --name=value; -- ends them), each from the table of options
// (options.cpp), before they are checked against each other: "" or the one
// line why not (an unknown option, a value missing or where none is taken, a
// value refused, an operand, an option given twice that may be given once).
// asked: what it asks for; a --help or --version ends the reading.
std::string read_arguments(int argc, char** argv, options& o, request& asked);

// "edge_swaps (PACKAGE) VERSION", as --version prints it.
const char* program_version();

// The options of argv.  --help prints the help, naming the representations
// of the list (a comma-separated list), --version the version, and no
// option the usage line (on standard error, status 1); each ends the
// program.  --calibrate sets calibrate, and nothing else is read.  Anything
// else the options cannot be is refused, and a seed drawn from the
// system's entropy when none is given.  --statistics is checked
// against the kind asked for, or, for a file whose kind only the file can
// tell, against every kind.
options parse_options(int argc, char** argv, const char* representations);

// The study's statistics (--statistics) for the graph's kind, or the run
// refused when the list has one that is not that kind's (their fit to the
// graph and the memory is the engine's: fit_statistics).
std::vector<const statistic_row*> study_statistics(const options& o, chain_kind kind);

}  // namespace edge_swaps
