// A null-model study in one run: the chosen statistics of the observed graph
// and of every sample, each sample's computed by the thread that made it into
// the sample's own row, and summarised in sample order once the samples are
// done, so that nothing depends on the number of threads.
//
// Layout: one row of values a sample, sample k's at rows[k * columns], a
// value 8 bytes (statistics.hpp), and the sample's CPU time: samples x
// (columns + 1) x 8 bytes in all, made before the chains start.
#pragma once

#include "layout.hpp"
#include "mixing.hpp"
#include "statistics.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace edge_swaps {

struct study {
    std::vector<const statistic_row*> chosen;  // in the user's order
    std::vector<statistic_column> columns;     // theirs, in order
    chain_kind kind = chain_kind::undirected;
    std::uint32_t n = 0, n1 = 0;               // the chains' node counts (statistics.hpp)
    std::vector<statistic_value> observed;     // a row: the input's
    std::vector<statistic_value> rows;         // samples rows
    std::vector<std::uint64_t> cpu_ns;         // a sample's statistics on its thread's CPU clock
};

// What a summary can say of its statistic: which of its figures are numbers.
enum class summary_state : std::uint8_t {
    varies,       // every figure
    constant,     // every sample has the one value: sd 0, and z NaN
    one_sample,   // a single sample: its value the mean, sd and z NaN (a spread needs two values)
    not_defined,  // the observed value or a sample's is NaN: every figure NaN
};

// How the observed value lies among the samples' values.  sd is the sample
// standard deviation (n - 1 in the denominator); z = (observed - mean) / sd,
// only where sd > 0; p is two-sided: 2 (k + 1) / (samples + 1), at most 1,
// with k the samples at least as far out as the observed value on its side
// of them (at or above it, or at or below it, whichever is fewer).
struct statistic_summary {
    double observed = 0, mean = 0, sd = 0, z = 0, p = 0;
    summary_state state = summary_state::varies;
};
statistic_summary summarise(double observed, const double* values, std::size_t count);

// The bytes of the rows of `samples` samples of these statistics.
std::uint64_t study_bytes(const std::vector<const statistic_row*>& chosen, std::uint32_t samples);

// "" or why these statistics cannot be studied on the graph (nodes as the
// user counts them; n and e the chains'): their counts (statistics_fit), or
// the rows of `samples` samples and the buffers of `threads` threads beyond
// `room`, the bytes the chains' copies leave of the memory limit (which
// limit_from names).
std::string study_fit(const std::vector<const statistic_row*>& chosen, std::uint32_t nodes, std::uint32_t n,
                      std::uint64_t e, std::uint32_t samples, std::uint32_t threads, std::uint64_t room,
                      const std::string& limit_from);

// Computes the observed graph's row and makes room for the samples' rows.
void study_begin(study& s, const std::vector<const statistic_row*>& chosen, chain_kind kind, std::uint32_t n,
                 std::uint32_t n1, const std::vector<edge>& observed, std::uint32_t samples);

// Sample k's row from its edges, and the CPU time it took; from any thread,
// each with buffers of its own, kept for its next sample.
void study_sample(study& s, std::uint32_t k, const std::vector<edge>& edges);

// Each column's summary over the samples [first, first + count), in column
// order.
std::vector<statistic_summary> study_summaries(const study& s, std::uint32_t first, std::uint32_t count);

// A value as the files and reports give it: a count in digits, a ratio in
// the fewest digits that read back as the same double, "nan" where not
// defined.
std::string value_text(const statistic_column& c, statistic_value v);

// ---- Whether the samples mixed (mixing.hpp's tests), over successive
// samples within each chain ----

// The figures of one column (or of r at the samples) over a run's samples
// in sample order, in runs of a chain each.
struct sample_check {
    lag1_result lag1;  // NaN without two samples in a chain
    double ess = std::numeric_limits<double>::quiet_NaN();  // Geyer's; the count itself for one sample a chain
    // The chains' first samples' mean less their later samples', over its
    // standard error (the sd of all, sqrt(1/C + 1/(n - C))): a burn-in left
    // short shows as a first sample still nearer the observed graph.  NaN
    // with one sample a chain.
    double first_z = std::numeric_limits<double>::quiet_NaN();
};
sample_check check_samples(const double* values, std::size_t n, const std::vector<std::uint64_t>& runs);

// Each chain's sample count, of the layout's chains in range.
std::vector<std::uint64_t> chain_runs(const chain_layout& l, chain_range range);

// A column's figures over the samples of the chains in range: the check,
// and the table beside z and p (counts each side, one-sided p, the interval
// on p, the 2.5 and 97.5 % quantiles).
struct column_figures {
    sample_check check;
    null_table table;
};
std::vector<column_figures> study_figures(const study& s, const chain_layout& l, chain_range range);

// The rows as CSV: a header ("sample" and each column's name), then a line a
// sample, in sample order; appended to out.
void append_csv_header(const study& s, std::string& out);
void append_csv_row(const study& s, std::uint32_t k, std::string& out);

}  // namespace edge_swaps
