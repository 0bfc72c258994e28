// The samples' output files: sample k's is the --output pattern with each {}
// the number k, and --statistics-out's file, a CSV row a sample.
//
// Before anything is read, every sample's name is looked at once
// (output_paths.hpp's output_identify): a name that cannot be written, two
// samples' names that are one file, --statistics-out naming one of them or
// the input, and an output that is the file standard output is redirected
// to are refused, and what each name holds now is kept.  Sample 0's output
// and --statistics-out's are then opened: a stream, a FIFO or a device is
// held open from here; a regular file's temporary file is made and removed,
// to know that it can be.  With --output - (or /dev/stdout) and several
// samples, standard output takes them one after another in sample order,
// each after a line "# sample k".
//
// Once the layout is made, the disk the samples' files take (each the same
// size: output_bytes; a single output's, at least 4 bytes an edge) is said
// when it is more than 4 GB, and refused when it is more than a file system
// has free, with what replacing the older files there frees (before
// compression: a compressed output is said, not refused).
//
// Each sample's file is put in place as soon as it is written, and recorded
// as done (as is, without --output, its statistics' row); but a single
// sample's file, one output, is put in place with --statistics-out's once
// the report is written, so that a run of one sample that fails leaves
// everything as it was, as a run of any tool that writes one file aside and
// renames it does.  A run that stops
// early, by a signal, an error or an exit from elsewhere, ends with one line
// on standard error: what stopped it, which samples were written (as
// ranges: "samples 0-990 and 993 of 20000"), which of the others' files are
// an earlier run's, left as they were, and --statistics-out's file, written
// with the rows of the samples written, in sample order (none written: not
// written at all).  Layout: a bit a sample for what was there and what is
// done, and 8 bytes a sample while the names are compared.
#pragma once

#include "options.hpp"
#include "output_paths.hpp"
#include "samples.hpp"
#include "study.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace edge_swaps {

// A file system the samples' files go to.
struct output_folder {
    std::uint64_t dev = 0;
    std::string folder;           // one of the samples' folders on it
    std::uint64_t files = 0;      // the samples' files on it
    std::uint64_t new_files = 0;  // of them, new names
    std::uint64_t freed = 0;      // what replacing the others frees
};

struct outputs {
    const char* pattern = nullptr;     // --output (null: none)
    const char* statistics_path = nullptr;  // --statistics-out (null: none)
    std::uint32_t samples = 0;  // K, of the whole run
    std::uint32_t first_sample = 0, end_sample = 0;  // this run's samples [first, end): its chains' (--part)
    output_target first;       // sample 0's, while it is open (a stream, a FIFO, a device)
    output_target statistics;  // --statistics-out's, likewise
    output_layout layout;      // how the graph is written: sample 0's name's format, for every sample
    std::FILE* report = stdout;  // standard error when a graph or the rows go to standard output
    std::vector<bool> existed;   // sample k's name held a regular file before the run
    std::vector<output_folder> folders;
    const study* rows = nullptr;  // the study --statistics-out writes
    // Under the outputs' lock:
    std::vector<bool> done;  // sample k is in place (and its row made)
    std::uint32_t done_count = 0;
    bool statistics_tried = false;    // its file written, or begun
    bool statistics_written = false;  // and put in place
};

// The output of sample k: the pattern with each {} the number k, and each
// {:0W} (or {:0Wd}; W one or two digits) the number zero-padded to W digits
// as Python's format(k, "0W") writes it, so that the names sort in sample
// order.  Any other brace is text.
std::string output_name(const char* pattern, std::uint32_t k);

// A pattern's number fields: how many, and the narrowest {:0W}'s W (0: none
// is padded).
struct output_fields {
    std::uint32_t count = 0;
    std::uint32_t narrowest = 0;
};
output_fields fields_of(const char* pattern);

// The outputs of o, checked and opened as above; refuses what cannot be.
outputs open_outputs(const options& o);

// Whether the output holds the input's labels (there is none, or its
// format writes them), for the input's notes.
bool output_keeps_labels(const outputs& out);

// What writes each sample's edges in the input's labels, in the format of
// the output's name, and records it done, once the layout is made (refused
// when the format cannot hold a label or a kept value; what it leaves out
// said on standard error).  The edges are the chain's: a digraph's arcs as
// {tail, N + head}.  Samples come in any order, from any thread; a stream
// takes them in sample order, those that come before their turn kept aside
// in an unnamed temporary file (in $TMPDIR, else /tmp) until it comes.
sample_sink output_sink(const options& o, outputs& out, const graph_input& in);

// Says the disk the samples' files take when it is large, and refuses the
// run when a file system plainly has not the room; edges as output_sink's.
void check_room(const outputs& out, const graph_input& in, const std::vector<edge>& edges);

// Whether the samples go to one stream, which takes them in sample order.
bool output_in_order(const outputs& out);

// From here on the run ends as the top says when it stops early; before
// saying it, before() (the progress line brought to its end).  s: the study,
// or null.
void begin_outputs(outputs& out, const study* s, std::function<void()> before);

// The samples are to be made again (a longer gap): none is recorded done,
// and each file is replaced as its new sample is written.
void restart_outputs(outputs& out);

// The run stopped by an error: the line, then exit status 1.
[[noreturn]] void fail_outputs(const std::string& why);

// Every sample done: --statistics-out's file written; "" or why not.
std::string finish_outputs(outputs& out);

// The report written: a single sample's output and its statistics' file
// put in place, and nothing more to say at the run's end; "" or why not.
std::string end_outputs(outputs& out);

}  // namespace edge_swaps
