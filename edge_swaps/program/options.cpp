/*
 * Turns the command line into one checked options value, or ends the program with the help, the
 * version, a usage line or a refusal. Control runs from parse_options into read_arguments, which
 * looks each argument up in a table of option rows and lets the row's function write its value
 * into the options. Single values are judged as they are read. Conflicts between options wait
 * until the whole line is in, and are then refused in a fixed order, since later checks and the
 * chain layout count on ranges that earlier ones have established. The seed is drawn from the
 * system last, when none was given. The help is put together from a fixed text, a wrapped entry
 * for the input formats and a listing generated from the statistics' table.
 */
#include "options.hpp"

#include "input_formats.hpp"
#include "outputs.hpp"
#include "process.hpp"

#include <sys/random.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace edge_swaps {

namespace {

const char* const program = "edge_swaps";

using common::format;
using common::refuse;

// This is a printf format, not plain text: help_text fills its four %s in order with the usage
// line, the --input entry, the representations and the study's options. A literal percent sign
// must therefore be doubled here, as in "%% kind: directed graph", and a %s added or moved needs
// the same change in both snprintf calls of help_text.
const char* const help =
    "%s\n"
    "Degree-preserving double edge swaps (a random simple graph with the degrees of the input), timed.\n"
    "\n"
    "The graph (one of --input, --degrees, or a random graph from --nodes/--edges/--model):\n"
    "%s"
    "  --degrees FILE    one degree a line: the graph is their Havel-Hakimi realization (default: none)\n"
    "                                                           e.g. --degrees degrees.txt\n"
    "  --directed        a directed network: each pair an arc from the first label to the second, in- and\n"
    "                    out-degrees kept, a pair in both directions two arcs; a GraphML, GML, Pajek or\n"
    "                    DIMACS file must say it is directed (its undirected edges then two arcs each);\n"
    "                    with --nodes/--edges a random digraph (default: undirected, or what the file says:\n"
    "                    GraphML's edgedefault=\"directed\", GML's directed 1, Pajek's *Arcs, Matrix Market's\n"
    "                    comment \"%% kind: directed graph\")\n"
    "                                                           e.g. --directed --input citations.csv\n"
    "  --undirected      a file read as one undirected node set whatever it says: its arcs as edges, a\n"
    "                    two-mode file's sides as one set (default: what the file says)\n"
    "                                                           e.g. --undirected --input citations.graphml\n"
    "  --header          an edge list's first line (not a comment) names its columns (default: a first line\n"
    "                    is a header when two of its fields are source/target, from/to, src/dst or\n"
    "                    node1/node2, or when its labels are not numbers and every other line's are; a\n"
    "                    first line that may be a header or an edge is refused with the choice)\n"
    "                                                           e.g. --header --input davis.csv\n"
    "  --no-header       an edge list's first line is an edge, whatever it holds (default: as above)\n"
    "  --columns A,B     an edge list's two label columns, by number from 1 or by the header's names; the\n"
    "                    columns after the later one are its data (default: a header's known pair, else\n"
    "                    the first two)                         e.g. --columns 2,3, --columns source,target\n"
    "  --delimiter C     an edge list's separator, one character, tab or space (runs of blanks) (default:\n"
    "                    a comma or a semicolon for .csv and a tab for .tsv, else the first line's: a\n"
    "                    tab, a comma or semicolon before any blank, else blanks)  e.g. --delimiter '|'\n"
    "  --names PROPERTY  the node property of a GraphML or GML file that names the nodes, each its own\n"
    "                    (default: GraphML's ids, or where they are n0..n(N-1) the first of name, label,\n"
    "                    _graphml_vertex_id, id that tells the nodes apart; GML's label, else name,\n"
    "                    else id)                               e.g. --names name\n"
    "  --bipartite       a two-mode network from --input: the first column's labels one side, the second's\n"
    "                    the other (a label may name a node on each side), both sides' degrees kept; a\n"
    "                    Matrix Market file's rows and columns, a GraphML or GML file's nodes by their\n"
    "                    \"bipartite\" 0 or 1 (default: one node set, or what the file says: Pajek's\n"
    "                    \"*Vertices N N1\", a rectangular matrix or one of \"%% kind: bipartite graph\",\n"
    "                    every node's \"bipartite\" 0 or 1 with every edge across)\n"
    "                                                           e.g. --bipartite --input species_sites.txt\n"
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
    "                    (default: of those that hold N nodes and whose whole graph fits the memory\n"
    "                    limit with at least one thread's copy, with the threads, the one that ends the\n"
    "                    run soonest by this machine's speeds (--no-calibrate: the committed swap run's\n"
    "                    rates), the making of the copies and the rounds of samples counted; of those\n"
    "                    within a tenth of it, the one that takes least memory)\n"
    "                                                           e.g. --graph graph_bitmatrix\n"
    "  --swaps S|auto    trials a sample, each sample its own chain from the input; auto: each of the\n"
    "                    run's chains finds its burn-in (a DF-GLS test of the trace of its degree\n"
    "                    assortativity) and then takes a sample every gap trials, the report saying\n"
    "                    how well the samples mixed (default: auto with --samples above 1 and no\n"
    "                    --connected, else 10 times the edges)  e.g. --swaps 1e7, --swaps auto\n"
    "  --chains C        auto: the chains that make the K samples, each its burn-in and then some K/C\n"
    "                    samples; the samples depend on C (default: the smallest 3 x 2^m at least\n"
    "                    sqrt(2K), at most K)                   e.g. --chains 96\n"
    "  --gap G           auto: a chain's samples G accepted swaps an edge apart, in trials at its\n"
    "                    acceptance (default 1.75, doubled, at most twice, while successive samples\n"
    "                    test correlated and the run can write its outputs again; a gap given is kept)\n"
    "                                                           e.g. --gap 3.5\n"
    "  --seed S          the seed, 0 to 2^64 - 1 (default: drawn from the system's entropy and printed;\n"
    "                    the same seed repeats a run exactly)  e.g. --seed 42\n"
    "  --output FILE     the swapped graph in the input's labels, in the format of its name: .graphml,\n"
    "                    .gml, .net (Pajek) and .mtx (Matrix Market) keep every node, isolated ones too;\n"
    "                    .csv, .tsv or else an edge list (a digraph's arcs tail first, a two-mode graph's\n"
    "                    side one first); compressed for .gz, .bz2, .xz; - is standard output (an edge\n"
    "                    list; the report then goes to standard error), with --samples above 1 the\n"
    "                    samples in sample order, each after a line \"# sample k\"; else {} in FILE stands\n"
    "                    for the sample's number and {:04} for it in 4 digits (0000, 0001, ...: names that\n"
    "                    sort in sample order), and one of them must be there with --samples above 1\n"
    "                    (default: none)\n"
    "                    e.g. --output null_model.graphml.gz, --samples 1000 --output null_{:03}.txt\n"
    "  --samples K       K null models from the one input, made by chains seeded from the seed and\n"
    "                    their number (with --swaps S each sample its own chain: sample 0 is the graph\n"
    "                    a single run with the seed makes); no sample depends on --threads; at most\n"
    "                    10000000 (default 1)                   e.g. --samples 1000\n"
    "  --threads T       chains at once, each on its own copy of the graph (default: of the cores the\n"
    "                    process may use, at most the chains, as many as end the run soonest with the\n"
    "                    representation; fewer, with a note, where more would not end it sooner by a\n"
    "                    tenth or do not fit the memory limit)  e.g. --threads 4\n"
    "  --part I/N        part I of N of the run's chains (1 <= I <= N <= the chains), with the whole\n"
    "                    run's --samples: the samples' files and --statistics-out rows that the whole\n"
    "                    run makes from those chains, the same bytes (default: the whole run)\n"
    "                                                           e.g. --part 3/10\n"
    "  --join FILE...    no chains: the study's summary from the --statistics-out rows of a run's parts\n"
    "                    (FILE and every operand), given the parts' graph and options; the same summary\n"
    "                    as the whole run's (default: none)     e.g. --join rows_*.csv\n"
    "  --json            the report as one JSON line (default: text)  e.g. --json\n"
    "  --per-sample      each sample's trials, accepted swaps and CPU time in the report, after its\n"
    "                    summary (default: the totals only)     e.g. --samples 100 --per-sample\n"
    "  --no-prefetch     no prefetching in the trial loop (default: prefetching)  e.g. --no-prefetch\n"
    "  --no-calibrate    the default representation and threads from the committed swap run's rates,\n"
    "                    nothing measured, read or written; so too with EDGE_SWAPS_NO_CALIBRATE set in\n"
    "                    the environment (default: from this machine's speeds, measured in a few seconds\n"
    "                    on the first run that chooses, said, kept in $XDG_CACHE_HOME/edge_swaps/calibration\n"
    "                    or ~/.cache/edge_swaps/calibration, and measured again on another machine or\n"
    "                    build)                                 e.g. --no-calibrate\n"
    "  --calibrate       measure this machine's speeds now, at more length, keep them and print them;\n"
    "                    no run                                 e.g. --calibrate\n"
    "  -h, --help        this text\n"
    "  --version         the program's version\n"
    "\n"
    "The null model beyond the degrees (each sample keeps these too; any of them together):\n"
    "  --connected       every sample connected (weakly, for a digraph), uniform over the connected graphs\n"
    "                    with the degrees: swaps in windows, each tested and rolled back when it leaves the\n"
    "                    graph disconnected; the input must be connected (default: any graph)\n"
    "                                                           e.g. --connected --input as.txt\n"
    "  --blocks FILE     a block a node, and a swap only where it keeps the number of edges between every\n"
    "                    two blocks: FILE's lines \"label block\" (blanks, a tab, a comma or a semicolon\n"
    "                    between; # comments), or the name of a node property of a GraphML or GML input\n"
    "                    (default: no blocks)                   e.g. --blocks club, --blocks parties.csv\n"
    "  --fixed FILE      pairs every sample keeps, an edge list in the input's labels (arcs for a\n"
    "                    digraph, side one first for a two-mode graph), each an edge of the input\n"
    "                    (default: none)                        e.g. --fixed backbone.txt\n"
    "  --forbidden FILE  pairs no sample holds, an edge list in the input's labels; the input holds none\n"
    "                    of them (default: none)                e.g. --forbidden excluded.csv\n"
    "  --keep-mutual     a digraph's mutual pairs (arcs both ways) swapped among themselves and its single\n"
    "                    arcs among themselves: each node's mutual degree kept beside its in- and\n"
    "                    out-degree (default: reciprocity free)  e.g. --directed --keep-mutual\n"
    "%s"
    "\n"
    "The whole graph (representation, edge array, labels, pair table) must fit the memory limit, one copy\n"
    "of the representation and edge array a thread: half the machine's memory, or less where the\n"
    "process's cgroup (a batch job's memory) or ulimit -v or -d leaves less.  A digraph on N nodes runs\n"
    "as the two-mode graph of its tails and heads: the representation holds 2N nodes.\n"
    "Counts take digits or digits e digits (1e7).  An option's value follows it or an = (--seed 42,\n"
    "--seed=42); -- ends the options.  A file's option and --statistics are given once; of any other\n"
    "option given twice, the last counts.\n";

// Shown in two places: as the first line of the help, and alone on standard error when the command
// line holds no option.
const char* const usage = "usage: edge_swaps (--input FILE | --degrees FILE | --nodes N --edges E) [OPTION]...";

// The program, its package and the package's version (CMake's project version).
const char* const version = "edge_swaps (" PACKAGE_NAME ") " PACKAGE_VERSION;

// Ends the program once text has reached standard output: status 0, or
// status 1 and one line when it could not be written (a full device, a
// closed stream).  A reader that stops reading (--help | head) ends it by
// SIGPIPE, silently, as it ends the system's tools.
[[noreturn]] void print_and_exit(const std::string& text, const char* what) {
    // A parent process may have left SIGPIPE ignored, and an ignored signal stays ignored across
    // exec. The default action is put back first, since with it ignored a closed pipe would show
    // up as a write error and be reported.
    std::signal(SIGPIPE, SIG_DFL);
    // The text may sit in stdio's buffer after fputs succeeds, so that a full device is first
    // noticed by fflush. Exiting without the flush tested would give status 0 for text that was
    // lost.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        refuse(program, "cannot write %s: %s", what, std::strerror(errno));
    }
    std::exit(0);
}

// A count, as --help says: digits, or digits e digits (1e7).
std::string count_into(const char* option, const char* text, std::uint64_t& value) {
    // An empty string means success, here and in the other functions that return a reason. The
    // message keeps the form "X takes a count, got ...", which the --swaps row takes apart to add
    // its own words.
    if (common::parse_count(text, common::count_form::exact, value)) return "";
    return common::format("%s takes a count, got \"%s\"", option, text);
}

// The study's options, with the statistics of each kind and their
// definitions from the statistics' own table.
std::string study_help() {
    // Unlike the fixed help text, this one reaches snprintf as an argument and not as the format,
    // so a percent sign in it, or in a statistic's definition, is printed as it stands and must
    // not be doubled.
    std::string text =
        "\n"
        "The study (the statistics of the observed graph and of every sample, in the chains' threads; no file\n"
        "is written unless --output or --statistics-out is given):\n"
        "  --statistics LIST comma-separated statistics of the graph's kind, summarised in the report: the\n"
        "                    observed value, the samples' mean and sd, z = (observed - mean) / sd and the\n"
        "                    two-sided p = 2 (k + 1) / (K + 1), k the samples as far out as the observed value\n"
        "                    on its side (default: none)\n"
        "                    e.g. --samples 1000 --statistics triangles,assortativity\n";
    // The row before this one, null at the first. A kind's heading is written where the kind
    // differs from the previous row's, so the rows of one kind must stand together in
    // statistic_rows, or its heading would appear again.
    const statistic_row* previous = nullptr;
    for (std::uint32_t r = 0; r < statistic_row_count; ++r) {
        const statistic_row& row = statistic_rows[r];
        if (!previous || previous->kind != row.kind) text += common::format("    %s:\n", kind_name(row.kind));
        // The name is padded to 19 columns after 6 blanks, so definitions start at column 25. A
        // longer name is not cut and pushes its definition to the right.
        text += common::format("      %-19s%s\n", row.name, row.definition);
        previous = &row;
    }
    text +=
        "    (two-mode: side one is the first column, the rows; r_i a degree, S_ij the nodes i and j share;\n"
        "    the C-score is Stone and Roberts' (1990))\n"
        "  --statistics-out FILE  a CSV row a sample: its number, then a column a value (a census a column a\n"
        "                    class, as triad_census.003), in sample order, written aside and renamed as\n"
        "                    --output is (default: none)  e.g. --statistics-out rows.csv\n"
        "  --plot FILE       a PNG made by gnuplot: the trace of the burn-in with the point its test chose,\n"
    "                    and each statistic's null distribution with the observed value, z and p; the\n"
    "                    gnuplot script with its data beside it, FILE less .png and plus .gp (default:\n"
    "                    none)                                  e.g. --plot study.png\n"
    "  --progress        the progress on standard error (samples done, trials a second, time left) even\n"
        "                    when it is not a terminal (default: on a terminal, one line rewritten in place\n"
        "                    to its width, for a run expected to take more than about 2 s)\n"
        "  --quiet           no progress, and no note of a run expected to take more than a day (said before\n"
        "                    it from the rates the plan chose by, then from its own pace after its first second)\n";
    return text;
}

// An option's entry as the help lays them out: the option in the first 20
// columns, its text from there in lines of at most 103, and the example
// from column 59 of the last line, or of a line of its own where the last
// leaves no room for it.
std::string help_entry(const char* option, const std::string& text, const char* example) {
    // Columns counted from 0 at the start of a line. They match the layout typed by hand in the
    // fixed help text, so a change here makes the generated entry stand out from its neighbours.
    constexpr std::size_t indent = 20, width = 103, example_at = 59;
    std::string entry = "  " + std::string(option);
    // Pads the option with blanks to the text's column. resize also cuts, so an option of more
    // than 18 characters, after the two leading blanks, would lose its end.
    entry.resize(indent, ' ');
    std::size_t line = 0;  // where the last line starts
    // Takes one word a turn. At the last word find gives npos, which min turns into the text's
    // end, and at then moves past the size and ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::size_t used = entry.size() - line;
        // A word goes to a new line when a blank and the word would pass the width: with 98
        // columns used, a word of 4 ends at 103 and stays, one of 5 wraps. Without the test
        // against indent, a word too long for any line would leave an empty line before it.
        if (used > indent && used + 1 + (end - at) > width) {
            entry += '\n';
            line = entry.size();
            entry.append(indent, ' ');
        } else if (used > indent) {
            entry += ' ';
        }
        entry.append(text, at, end - at);
        at = end + 1;
    }
    // Keeps at least two blanks between the text and the example. A last line of 57 columns still
    // takes the example at column 59; one of 58 sends it to a new line.
    if (entry.size() - line + 2 > example_at) {
        entry += '\n';
        line = entry.size();
    }
    // Fills the line up to the example's column. The test above makes the count at least 2, or 59
    // on a fresh line, so the unsigned subtraction cannot wrap.
    entry.append(line + example_at - entry.size(), ' ');
    return entry + example + "\n";
}

// Formats twice with the same arguments: the first call writes nothing and returns the length, the
// second fills a string of that length. representations is the caller's text for the --graph
// entry.
std::string help_text(const char* representations) {
    const std::string input = help_entry("--input FILE", "a graph file: " + formats_help() +
                                                             "; gzip, bzip2 or xz compressed; - is standard input (default: none)",
                                         "e.g. --input karate.graphml.gz");
    const std::string study = study_help();
    // A negative result means a formatting error. The max below then leaves an empty string, where
    // a plain cast to size_t would ask for an enormous one.
    const int size = std::snprintf(nullptr, 0, help, usage, input.c_str(), representations, study.c_str());
    std::string text(std::size_t(std::max(size, 0)), '\0');
    // The size passed counts the terminating null, which lands on the string's own terminator just
    // past its last character. With size() alone the help's last character would be cut off.
    std::snprintf(text.data(), text.size() + 1, help, usage, input.c_str(), representations, study.c_str());
    return text;
}

// An option of the command line: its name, whether it takes a value, and
// what it sets ("" or why the value is refused).  --help's text is written
// apart, its layout its own.
struct option_row {
    // The full name with its two dashes, compared whole by option_named.
    const char* name;
    // Decides whether read_arguments may take the next argument as the value. A flag written with
    // = is refused there.
    bool takes_value;
    // Given twice, refused: a file's name (one of two inputs or outputs
    // would be left out) and the statistics' list (one of two lists would
    // not be computed).  Of any other option the last one given counts, as
    // getopt_long's callers take a repeated option, so that a wrapper's
    // default can be overridden.
    bool once;
    // A plain function pointer, so the rows' lambdas can capture nothing. What they need comes in
    // through o and value, and the option's name is written again in each message.
    std::string (*set)(options& o, const char* value);  // value null for a flag
};

// The two options share one field, and detect stands for neither being given. The same one twice
// is accepted, but the two together are refused in either order, so here the last one does not
// win.
std::string set_header(options& o, header_rule rule) {
    if (o.header != header_rule::detect && o.header != rule) return "--header and --no-header: give one";
    o.header = rule;
    return "";
}

// given records that the option was on the command line, which the value alone cannot tell: a
// count equal to the default looks like no option at all. It is set even when the text is refused,
// which does no harm since read_arguments then stops.
std::string set_count(const char* option, const char* text, std::uint64_t& value, bool& given) {
    given = true;
    return count_into(option, text, value);
}

// I/N, 1 <= I <= N, both counts.
std::string set_part(options& o, const char* v) {
    // The first slash splits the value, and what follows it must be one count by itself. For 3/10,
    // left is "3" and the second count is read from "10".
    const char* slash = std::strchr(v, '/');
    std::uint64_t i = 0, n = 0;
    const std::string left = slash ? std::string(v, slash) : "";
    // i == 0 and i > n together also rule out N = 0, since i is then at least 1 and above it. The
    // bound on n makes both casts below exact, as i is at most n. That N does not pass the number
    // of chains is tested later, once the samples are known.
    if (!slash || !common::parse_count(left.c_str(), common::count_form::exact, i) ||
        !common::parse_count(slash + 1, common::count_form::exact, n) || i == 0 || i > n || n > 4294967295u) {
        return format("--part takes I/N, 1 <= I <= N (part 3 of 10: 3/10), got \"%s\"", v);
    }
    o.part = std::uint32_t(i);
    // Zero in parts stands for no --part. The test above keeps a given value at 1 or more, so
    // later code can use parts as a yes or no.
    o.parts = std::uint32_t(n);
    return "";
}

// The order of the rows is free, as they are found by name and their index serves only to remember
// given values. A new option needs a row here and its own text in the help. --help, --version and
// --calibrate have no row, because read_arguments stops at them instead of setting something. File
// names are kept as pointers into argv, which lasts as long as the program, so nothing is copied
// or freed.
constexpr option_row option_rows[] = {
    // The graph.
    {"--input", true, true, [](options& o, const char* v) { o.input = v; return std::string(); }},
    {"--degrees", true, true, [](options& o, const char* v) { o.degrees = v; return std::string(); }},
    {"--directed", false, false, [](options& o, const char*) { o.directed = true; return std::string(); }},
    {"--undirected", false, false, [](options& o, const char*) { o.undirected = true; return std::string(); }},
    {"--header", false, false, [](options& o, const char*) { return set_header(o, header_rule::first_line); }},
    {"--no-header", false, false, [](options& o, const char*) { return set_header(o, header_rule::none); }},
    {"--columns", true, false,
     [](options& o, const char* v) {
         const char* comma = std::strchr(v, ',');
         // Exactly one comma with something on each side: "2,3" passes, while "2", ",3", "2," and
         // "1,2,3" are refused. Whether a part is a number or a name of the header is not settled
         // here. An empty first column means the option was not given, which check_options relies
         // on.
         if (!comma || comma == v || !comma[1] || std::strchr(comma + 1, ',')) {
             return common::format("--columns takes two columns A,B (numbers from 1 or the header's names), got \"%s\"", v);
         }
         // Copies the characters from v up to, not including, the comma.
         o.columns[0].assign(v, comma);
         o.columns[1] = comma + 1;
         return std::string();
     }},
    {"--delimiter", true, false,
     [](options& o, const char* v) {
         const std::string d = v;
         // Takes the word tab, a backslash followed by t as a shell passes it unexpanded, or,
         // through the one-character case below, a real tab. A line end or a double quote is
         // refused as a separator. An argument cannot hold a null character, so a delimiter that
         // was given is nonzero, and zero can mean none.
         if (d == "tab" || d == "\\t") o.delimiter = '\t';
         else if (d == "space" || d == " ") o.delimiter = ' ';
         else if (d.size() == 1 && d != "\n" && d != "\r" && d != "\"") o.delimiter = d[0];
         else return common::format("--delimiter takes one character, tab or space, got \"%s\"", shown(d).c_str());
         return std::string();
     }},
    {"--names", true, false,
     [](options& o, const char* v) {
         // An empty name has to be refused here, because an empty o.names is how check_options
         // recognises that --names was not given.
         if (!*v) return std::string("--names takes a node property's name, got \"\"");
         o.names = v;
         return std::string();
     }},
    {"--bipartite", false, false, [](options& o, const char*) { o.bipartite = true; return std::string(); }},
    {"--keep-columns", false, false, [](options& o, const char*) { o.keep_columns = true; return std::string(); }},
    {"--nodes", true, false, [](options& o, const char* v) { return set_count("--nodes", v, o.nodes, o.sized); }},
    {"--edges", true, false, [](options& o, const char* v) { return set_count("--edges", v, o.edges, o.sized); }},
    {"--model", true, false, [](options& o, const char* v) { o.model = v; o.model_given = true; return std::string(); }},
    {"--exponent", true, false,
     [](options& o, const char* v) {
         char* end;
         // strtod stops at the first character it cannot use. end == v means no number at all, and
         // *end that something follows it, as in "2.5x"; both are refused.
         o.exponent = std::strtod(v, &end);
         o.exponent_given = true;
         return end == v || *end ? common::format("--exponent takes a number, got \"%s\"", v) : std::string();
     }},
    // The run.
    {"--graph", true, false, [](options& o, const char* v) { o.graph = v; return std::string(); }},
    {"--swaps", true, false,
     [](options& o, const char* v) {
         // Set anew at each --swaps, so a later count overrides an earlier auto, as for the other
         // options that may be repeated.
         o.swaps_auto = std::strcmp(v, "auto") == 0;
         if (o.swaps_auto) return o.swaps_given = true, std::string();
         std::string why = set_count("--swaps", v, o.swaps, o.swaps_given);
         // Puts " or auto" into count_into's message before its ", got": "--swaps takes a count or
         // auto, got ...". The first ", got" is the message's own, since the user's text comes
         // after it, so a value that holds the same words does not disturb the cut.
         return why.empty() ? why : why.substr(0, why.find(", got")) + " or auto" + why.substr(why.find(", got"));
     }},
    {"--chains", true, false,
     [](options& o, const char* v) {
         std::string why = count_into("--chains", v, o.chains);
         // Zero is refused because o.chains == 0 stands for no --chains. The upper bound depends
         // on --samples, which may come later on the line, and is tested in check_mixing_options.
         return why.empty() && o.chains == 0 ? std::string("--chains takes 1 to the samples, got 0") : why;
     }},
    {"--gap", true, false,
     [](options& o, const char* v) {
         char* end;
         o.gap = std::strtod(v, &end);
         o.gap_given = true;
         // The range is written as a negated condition so that nan, which strtod accepts, is
         // refused too: its comparisons are false. The upper bound also keeps out infinity.
         if (end == v || *end || !(o.gap > 0 && o.gap <= 1e6)) {
             return format("--gap takes accepted swaps an edge, above 0 and at most 1e6, got \"%s\"", v);
         }
         return std::string();
     }},
    {"--part", true, false, [](options& o, const char* v) { return set_part(o, v); }},
    {"--join", true, true, [](options& o, const char* v) { o.join.push_back(v); return std::string(); }},
    {"--plot", true, true, [](options& o, const char* v) { o.plot = v; return std::string(); }},
    {"--seed", true, false, [](options& o, const char* v) { return set_count("--seed", v, o.seed, o.seed_given); }},
    {"--output", true, true, [](options& o, const char* v) { o.output = v; return std::string(); }},
    {"--samples", true, false, [](options& o, const char* v) { return count_into("--samples", v, o.samples); }},
    {"--threads", true, false,
     [](options& o, const char* v) {
         std::string why = count_into("--threads", v, o.threads);
         // Only zero is refused here; the upper limit of 65535 is held in check_options.
         return why.empty() && o.threads == 0 ? std::string("--threads takes 1 to 65535, got 0") : why;
     }},
    {"--json", false, false, [](options& o, const char*) { o.json = true; return std::string(); }},
    {"--per-sample", false, false, [](options& o, const char*) { o.per_sample = true; return std::string(); }},
    {"--no-prefetch", false, false, [](options& o, const char*) { o.prefetch = false; return std::string(); }},
    // The null model.
    {"--connected", false, false, [](options& o, const char*) { o.connected = true; return std::string(); }},
    {"--blocks", true, true,
     [](options& o, const char* v) {
         o.blocks = v;
         return *v ? std::string() : std::string("--blocks takes a file or a node property's name, got \"\"");
     }},
    {"--fixed", true, true, [](options& o, const char* v) { o.fixed = v; return std::string(); }},
    {"--forbidden", true, true, [](options& o, const char* v) { o.forbidden = v; return std::string(); }},
    {"--keep-mutual", false, false, [](options& o, const char*) { o.keep_mutual = true; return std::string(); }},
    // The study.
    {"--statistics", true, true, [](options& o, const char* v) { o.statistics_list = v; return std::string(); }},
    {"--statistics-out", true, true, [](options& o, const char* v) { o.statistics_out = v; return std::string(); }},
    {"--progress", false, false, [](options& o, const char*) { o.progress = true; return std::string(); }},
    {"--quiet", false, false, [](options& o, const char*) { o.quiet = true; return std::string(); }},
    {"--no-calibrate", false, false, [](options& o, const char*) { o.no_calibrate = true; return std::string(); }},
};

// Sizes the array in read_arguments that remembers given values, so it grows with the table by
// itself.
constexpr std::size_t option_count = sizeof option_rows / sizeof option_rows[0];

// Matches the whole name, so a shortened one such as --sam is unknown. The pointer returned lies
// inside option_rows, which read_arguments needs to compute the row's index; null means no such
// row.
const option_row* option_named(const std::string& name) {
    for (const option_row& row : option_rows) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// The chains' options against each other: --chains and --gap are the
// automatic swaps', --part splits the run's chains, --join summarises the
// parts' rows and runs no chain, --plot draws what a run has.
void check_mixing_options(const options& o) {
    const unsigned long long samples = o.samples;
    // The first option found that asks for automatic chains, or null. It is used both as the test
    // and as the name in the refusal, as are the similar chains of choices below.
    const char* mixing = o.swaps_auto ? "--swaps auto" : o.chains ? "--chains" : o.gap_given ? "--gap" : nullptr;
    if (o.connected && mixing) {
        refuse(program, "--connected takes --swaps S (independent chains, each sample the end of a window), not %s",
               mixing);
    }
    const char* automatic_only = o.chains ? "--chains" : o.gap_given ? "--gap" : nullptr;
    // Asks automatic() and not swaps_auto, since automatic swaps can also be the default, without
    // --swaps auto on the line.
    if (automatic_only && !o.automatic()) {
        refuse(program, "%s is for the automatic swaps: give --swaps auto (the default with --samples above 1)",
               automatic_only);
    }
    // Must come before run_layout, which narrows the number of chains to 32 bits. At most the
    // samples, it is at most 10000000 and the cast is exact.
    if (o.chains > o.samples) {
        refuse(program, "--chains takes 1 to the %llu samples, got %llu", samples, static_cast<unsigned long long>(o.chains));
    }
    const std::uint64_t chains = run_layout(o).chains;
    // A part must hold at least one chain. With --swaps S and --samples 10 there are 10 chains, so
    // --part 3/10 passes and --part 3/11 is refused. Without --part, parts is 0 and the test
    // cannot fail.
    if (o.parts > chains) {
        refuse(program, "--part %u/%u: the run has %llu chain%s (%s), so at most %llu parts", o.part, o.parts,
               static_cast<unsigned long long>(chains), chains == 1 ? "" : "s",
               o.automatic() ? "--chains" : "a sample each with --swaps S", static_cast<unsigned long long>(chains));
    }
    // Parts draw from the whole run's seed, and a joined random graph is the
    // one the parts drew: a seed drawn afresh would be another run's.
    if (o.parts && !o.seed_given) refuse(program, "--part %u/%u: give the whole run's --seed, which every part shares", o.part, o.parts);
    // A graph read from a file or built from degrees needs no seed to be the same again, so for
    // those the seed may be left out.
    if (!o.join.empty() && !o.seed_given && !o.input && !o.degrees) {
        refuse(program, "--join of a random graph: give the parts' --seed, which draws it");
    }
    if (!o.join.empty()) {
        if (!o.statistics_list) refuse(program, "--join summarises the parts' statistics: give their --statistics");
        // The first option that would need chains or write their results. The two requirements of
        // --join are tested apart, so that the refusal can say which one is unmet.
        const char* writes = o.parts ? "--part" : o.output ? "--output" : o.statistics_out ? "--statistics-out"
                             : o.plot ? "--plot" : nullptr;
        if (writes) refuse(program, "--join makes the summary of the parts' rows and runs no chain: not with %s", writes);
    }
    if (o.plot) {
        const std::size_t length = std::strlen(o.plot);
        // At least one character must stand before .png: "a.png" has 5 and passes, ".png" has 4
        // and does not. The length is tested first, as o.plot + length - 4 would otherwise point
        // before the start of a shorter name. The comparison respects case, so .PNG is refused.
        if (length < 5 || std::strcmp(o.plot + length - 4, ".png") != 0) {
            refuse(program, "--plot writes a PNG: give a name that ends in .png, got %s", o.plot);
        }
        if (!o.automatic() && !o.statistics_list) {
            refuse(program, "--plot draws the burn-in's trace or the statistics' null distributions: give --swaps auto "
                   "or --statistics");
        }
    }
}

// Options that do not apply to the graph asked for are refused by name.
void check_options(const options& o) {
    // Either one fixes the graph, so everything that shapes a random graph is refused beside it.
    // These tests use the given flags and not the values, because nodes, edges, model and exponent
    // have defaults that are there in any case.
    const bool file = o.input || o.degrees;
    if (o.input && o.degrees) refuse(program, "--input and --degrees are two inputs: give one");
    if (file && o.sized) refuse(program, "--nodes and --edges make a random graph: not with --input or --degrees");
    if (file && o.model_given) refuse(program, "--model makes a random graph: not with --input or --degrees");
    if (file && o.exponent_given) refuse(program, "--exponent makes a random graph: not with --input or --degrees");
    if (std::strcmp(o.model, "gnm") != 0 && std::strcmp(o.model, "powerlaw") != 0) {
        refuse(program, "--model is gnm or powerlaw, got \"%s\"", o.model);
    }
    if (o.exponent_given && std::strcmp(o.model, "powerlaw") != 0) refuse(program, "--exponent is powerlaw's: give --model powerlaw");
    // 4294967295 is the largest number 32 bits hold, and is itself accepted.
    if (o.nodes > 4294967295u) refuse(program, "--nodes must be below 2^32, got %llu", static_cast<unsigned long long>(o.nodes));
    // Adds the three flags, so any two of them are caught by one test. The message names two that
    // were given: --directed first if it is there, and --undirected second if it is there.
    if (int(o.directed) + int(o.bipartite) + int(o.undirected) > 1) {
        refuse(program, "%s and %s are two kinds of network: give one", o.directed ? "--directed" : "--bipartite",
               o.undirected ? "--undirected" : "--bipartite");
    }
    if (o.bipartite && !o.input) refuse(program, "--bipartite reads a two-mode network: give --input");
    // Finds one option that only makes sense for a file being read. Each is recognised by its
    // field having left the value that means not given: detect, an empty string, a zero delimiter
    // or false.
    const char* reading = o.header == header_rule::first_line ? "--header" : o.header == header_rule::none ? "--no-header"
                          : !o.columns[0].empty() ? "--columns" : o.delimiter ? "--delimiter" : !o.names.empty() ? "--names"
                          : o.keep_columns ? "--keep-columns" : o.undirected ? "--undirected" : nullptr;
    if (reading && !o.input) refuse(program, "%s says how a file is read: give --input", reading);
    if ((o.directed || o.bipartite) && o.degrees) {
        refuse(program, "--degrees realizes an undirected degree sequence: not with --%s", o.directed ? "directed" : "bipartite");
    }
    if (o.directed && std::strcmp(o.model, "gnm") != 0) refuse(program, "--model powerlaw draws an undirected graph: not with --directed");
    // Each sample keeps its generator and its figures (some 90 bytes) to the end.
    if (o.samples == 0 || o.samples > 10000000) {
        refuse(program, "--samples takes 1 to 10000000, got %llu", static_cast<unsigned long long>(o.samples));
    }
    if (o.threads > 65535) refuse(program, "--threads takes 1 to 65535, got %llu", static_cast<unsigned long long>(o.threads));
    // With --input alone the option is let through, since the file may itself say that it is
    // directed, which is not known yet. A random graph is directed only by --directed, so there
    // the flag is required.
    if (o.keep_mutual && (o.bipartite || o.undirected || o.degrees || (!o.input && !o.directed))) {
        refuse(program, "--keep-mutual keeps a digraph's mutual pairs: give --directed, or a directed --input");
    }
    // Called only after the range of --samples has been tested, because it computes the run's
    // layout from that number.
    check_mixing_options(o);
    if (o.output && !*o.output) refuse(program, "--output is an empty name: give a file, or - for standard output");
    // No output, or standard output, needs no field for the sample's number, so the tests of the
    // name's pattern below are skipped.
    if (!o.output || std::strcmp(o.output, "-") == 0) return;
    const output_fields fields = fields_of(o.output);
    // Without a field in the name, all samples would go to the same file. For a single sample a
    // plain name is fine.
    if (o.samples > 1 && fields.count == 0) {
        refuse(program, "with --samples above 1, --output is - or a pattern with {} or {:04} for the sample's number, got %s",
               o.output);
    }
    // Names padded to fewer digits than the last sample's would not sort.
    const std::uint32_t digits = std::uint32_t(std::to_string(o.samples - 1).size());
    // Samples are numbered from 0, so the digits are those of samples - 1: with --samples 1000 the
    // last is 999, and {:03} is enough while {:02} is refused. A narrowest of 0 skips the test.
    if (fields.narrowest && fields.narrowest < digits) {
        refuse(program, "--output %s pads the sample's number to %u digits, and sample %llu has %u: give {:0%u}", o.output,
               fields.narrowest, static_cast<unsigned long long>(o.samples - 1), digits, digits);
    }
}

// The study's options, once the graph's kind is known; a file's kind only
// once it is read, so that its list is chosen then (study_statistics), and
// here refused only when no kind has it.
void check_study_options(options& o) {
    if (o.statistics_list) {
        // Fills o.statistics for the kind the options imply, or returns why the list does not suit
        // it. For a file whose kind no option states, this is a first choice that study_statistics
        // may replace.
        std::string why = choose_statistics(o.kind(), o.statistics_list, o.statistics);
        if (o.input && !o.kind_given()) {
            // Tries the other kinds until one takes the list. Once why is cleared, the left side
            // of the && stops further calls, so the rows of the kind that accepted it stay in
            // o.statistics. If none does, the reason shown is the one for the first kind tried.
            for (const chain_kind kind : {chain_kind::directed, chain_kind::two_mode}) {
                if (!why.empty() && choose_statistics(kind, o.statistics_list, o.statistics).empty()) why.clear();
            }
        }
        if (!why.empty()) refuse(program, "--statistics: %s", why.c_str());
    }
    if (o.statistics_out && !o.statistics_list) refuse(program, "--statistics-out writes the statistics' rows: give --statistics");
    if (o.progress && o.quiet) refuse(program, "--progress and --quiet: give one");
}

std::uint64_t system_seed() {
    std::uint64_t seed;
    ssize_t got;
    // A signal can interrupt getrandom before it returns anything, and the call is then simply
    // repeated. With flags 0 it waits until the system's entropy source is ready.
    while ((got = getrandom(&seed, sizeof seed, 0)) < 0 && errno == EINTR) {
    }
    // Covers a failure and a short read alike: unless all 8 bytes were filled, part of seed would
    // be indeterminate.
    if (got != ssize_t(sizeof seed)) refuse(program, "cannot draw a seed from the system: %s", std::strerror(errno));
    return seed;
}

}  // namespace

// Both casts are exact for options that have passed check_options, so this must not be called with
// unchecked ones. chains is 0 when --chains was not given. check_mixing_options and run_range both
// go through here, so the bound on --part and the part's range come from the same layout.
chain_layout run_layout(const options& o) {
    const std::uint32_t samples = std::uint32_t(o.samples);
    return o.automatic() ? mixing_layout(samples, std::uint32_t(o.chains)) : independent_layout(samples);
}

// The range comes from the layout of the whole run, not of the part, so that a chain has the same
// place in it whichever part makes it.
chain_range run_range(const options& o) {
    const chain_layout l = run_layout(o);
    return o.parts ? part_range(l, o.part, o.parts) : whole_range(l);
}

const char* program_version() { return version; }

// Reads the line from left to right and returns "" or the first reason to refuse it; it does not
// end the process, which is left to parse_options. The options are written into o as they are met,
// so after a refusal o holds those before the fault. --help, --version and --calibrate end the
// reading at once: what follows them is not looked at, but a fault before them is still refused.
std::string read_arguments(int argc, char** argv, options& o, request& asked) {
    asked = request::run;
    const char* given[option_count] = {};  // each once-only option's value, once given
    bool any = false;
    // Operands are --join's files only: refused once the options are read,
    // unless --join was given.
    std::vector<const char*> operands;
    bool ended = false;  // after --
    int k = 1;
    for (; k < argc; ++k) {
        const char* arg = argv[k];
        if (ended) {
            operands.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            ended = true;
            continue;
        }
        if (std::strcmp(arg, "-h") == 0) return asked = request::help, "";
        // Two kinds of argument lack the double dash: a single dash with something after it, as
        // -x, is an unknown option, while a lone - or a word is kept as an operand.
        if (std::strncmp(arg, "--", 2) != 0) {
            if (arg[0] == '-' && arg[1]) return format("unknown option %s (--help lists the options)", arg);
            operands.push_back(arg);
            continue;
        }
        // Splits at the first = only, so a value may contain more of them: --output=a=b.txt gives
        // the name --output and the value a=b.txt.
        const char* equals = std::strchr(arg, '=');
        const std::string name = equals ? std::string(arg, equals) : std::string(arg);
        const option_row* row = option_named(name);
        const bool ends = name == "--help" || name == "--version" || name == "--calibrate";
        if (!row && !ends) return format("unknown option %s (--help lists the options)", name.c_str());
        const char* value = nullptr;
        if (row && row->takes_value) {
            // Without an = the next argument is the value whatever it starts with, which is how
            // --input - works. The increment steps over it, so that it is not read again as an
            // option.
            if (equals) value = equals + 1;
            else if (k + 1 < argc) value = argv[++k];
            else return format("%s needs a value (--help lists the options)", arg);
        } else if (equals) {
            return format("%s takes no value, got %s", name.c_str(), arg);
        }
        // Must stand before the row is used, since these three names have none and row is null for
        // them. It comes after the test for =, so --help=x is refused as a flag with a value.
        if (ends) return asked = name == "--help" ? request::help : name == "--version" ? request::version : request::calibrate, "";
        const std::size_t r = std::size_t(row - option_rows);
        // Tests the stored pointer, not the text, so an empty value such as --output= counts as
        // given. For flags null is stored, which is no loss as none of them is marked once.
        if (row->once && given[r]) return format("%s is given twice (\"%s\", then \"%s\"): give it once", row->name, given[r], value);
        given[r] = value;
        if (std::string why = row->set(o, value); !why.empty()) return why;
        any = true;
    }
    // Decided after the loop because --join may come after the operands on the line.
    if (!operands.empty() && o.join.empty()) {
        if (ended) return format("%s after --: the program takes options only (--help lists them)", operands[0]);
        return format("%s is not an option: a graph file is read with --input FILE (--help lists the options)",
                      operands[0]);
    }
    // The value of --join stays first and the operands follow in the order of the line. When there
    // are none this adds nothing.
    o.join.insert(o.join.end(), operands.begin(), operands.end());
    // Reached with no arguments at all or with a bare --, and answered with the usage line instead
    // of a run of the default random graph.
    if (!any) asked = request::usage;
    return "";
}

// Call it with the kind of the graph actually read and after check_study_options, which has filled
// o.statistics. The options are left unchanged: the rows are copied and, if need be, chosen again
// in the copy.
std::vector<const statistic_row*> study_statistics(const options& o, chain_kind kind) {
    if (!o.statistics_list) return {};
    std::vector<const statistic_row*> chosen = o.statistics;
    // One row is enough to compare, as a list is chosen for a single kind. front() needs a list
    // that is not empty. Choosing again can fail here for a list that another kind accepted
    // earlier, and the run is then refused.
    if (chosen.front()->kind != kind) {
        const std::string why = choose_statistics(kind, o.statistics_list, chosen);
        if (!why.empty()) refuse(program, "--statistics: %s", why.c_str());
    }
    return chosen;
}

// Returns for a run or a calibration; in the other cases the process ends here.
options parse_options(int argc, char** argv, const char* representations) {
    options o;
    request asked;
    if (std::string why = read_arguments(argc, argv, o, asked); !why.empty()) refuse(program, "%s", why.c_str());
    switch (asked) {
        case request::help:
            // No break is needed here or for the version, as print_and_exit does not return.
            print_and_exit(help_text(representations), "the help");
        case request::version:
            print_and_exit(std::string(version) + "\n", "the version");
        case request::usage:
            // Goes to standard error with status 1, unlike the help that was asked for, so a
            // script that lost its arguments sees a failure.
            std::fprintf(stderr, "%s; try %s --help\n", usage, program);
            std::exit(1);
        case request::calibrate:
            // Returns before the checks and the seed. Options written before --calibrate are in o
            // but have not been tested against each other.
            o.calibrate = true;
            return o;
        case request::run:
            break;
    }
    const char* off = std::getenv("EDGE_SWAPS_NO_CALIBRATE");
    // The variable counts when it is set to anything but an empty string, so a value of 0 also
    // turns calibration off. It can only add to the option and does not undo it.
    o.no_calibrate = o.no_calibrate || (off && *off);
    // Runs before check_study_options, so that contradictory kinds of network are refused before a
    // kind is used to choose statistics.
    check_options(o);
    check_study_options(o);
    // Drawn after the checks, which tell a given seed from none: --part needs one that was given.
    // From here on o.seed holds the run's seed in either case.
    if (!o.seed_given) o.seed = system_seed();
    return o;
}

}  // namespace edge_swaps
