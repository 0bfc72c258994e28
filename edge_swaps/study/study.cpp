/*
 * Computes chosen statistics for an observed graph and for each sample graph, then condenses each
 * statistic's column of values into summaries, mixing checks and CSV text. study_begin must run
 * first, since it fixes the columns and sizes the storage that study_sample then fills by index,
 * one row a sample. The readers come after the samples they cover are written: they pull one
 * column at a time out of the row-ordered values, convert it to doubles and pass it to summarise,
 * or to check_samples and tabulate_null.
 */
#include "study.hpp"

#include "thread_clock.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace edge_swaps {

namespace {

constexpr double not_defined = std::numeric_limits<double>::quiet_NaN();

}  // namespace

statistic_summary summarise(double observed, const double* values, std::size_t count) {
    statistic_summary s;
    s.observed = observed;
    bool varies = false, defined = !std::isnan(observed);
    double sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        defined &= !std::isnan(values[k]);
        varies |= values[k] != values[0];
        sum += values[k];
    }
    // One NaN anywhere voids every figure, because the comparisons below would silently count it
    // on neither side.
    if (!defined || count == 0) {
        s.mean = s.sd = s.z = s.p = not_defined;
        s.state = summary_state::not_defined;
        return s;
    }
    // Equal samples take their value directly: a rounded sum / count could differ from it and give
    // a constant column a tiny nonzero sd.
    s.mean = varies ? sum / static_cast<double>(count) : values[0];
    double squares = 0;
    std::size_t above = 0, below = 0;
    for (std::size_t k = 0; k < count; ++k) {
        squares += (values[k] - s.mean) * (values[k] - s.mean);
        // A sample equal to the observed value counts on both sides.
        above += values[k] >= observed;
        below += values[k] <= observed;
    }
    s.state = count == 1 ? summary_state::one_sample : varies ? summary_state::varies : summary_state::constant;
    s.sd = count > 1 ? std::sqrt(squares / static_cast<double>(count - 1)) : not_defined;
    s.z = s.state == summary_state::varies ? (observed - s.mean) / s.sd : not_defined;
    // The + 1 counts the observed value among the samples, so p is never 0. Observed 5 against
    // samples 1, 2, 3, 4 gives above 0, below 4 and p = 2 * 1 / 5 = 0.4; the cap matters when ties
    // or a central value push the doubled share past 1.
    s.p = std::min(1.0, 2.0 * static_cast<double>(std::min(above, below) + 1) / static_cast<double>(count + 1));
    return s;
}


std::uint64_t study_bytes(const std::vector<const statistic_row*>& chosen, std::uint32_t samples) {
    return (statistic_columns(chosen).size() * sizeof(statistic_value) + sizeof(std::uint64_t)) * samples;
}

std::string study_fit(const std::vector<const statistic_row*>& chosen, std::uint32_t nodes, std::uint32_t n,
                      std::uint64_t e, std::uint32_t samples, std::uint32_t threads, std::uint64_t room,
                      const std::string& limit_from) {
    if (std::string why = statistics_fit(chosen, nodes); !why.empty()) return "--statistics: " + why;
    // Rows grow with the samples, work buffers with the threads, as each thread keeps one of its
    // own.
    const std::uint64_t need = study_bytes(chosen, samples) + std::uint64_t{threads} * statistics_work_bytes(n, e);
    if (need <= room) return "";
    return "the statistics of " + std::to_string(samples) + " samples on " + std::to_string(threads) + " threads take " +
           std::to_string(need) + " bytes, beyond the " + std::to_string(room) +
           " that the copies of the graph leave of the limit (" + limit_from + ")";
}

void study_begin(study& s, const std::vector<const statistic_row*>& chosen, chain_kind kind, std::uint32_t n,
                 std::uint32_t n1, const std::vector<edge>& observed, std::uint32_t samples) {
    s.chosen = chosen;
    s.columns = statistic_columns(chosen);
    s.kind = kind;
    s.n = n;
    s.n1 = n1;
    s.observed.resize(s.columns.size());
    statistics_work w;
    compute_statistics(s.chosen, kind, n, n1, observed, w, s.observed.data());
    // Sized once here, so that threads can later write separate rows without a lock or a
    // reallocation moving them.
    s.rows.resize(s.columns.size() * std::size_t{samples});
    s.cpu_ns.assign(samples, 0);
}

void study_sample(study& s, std::uint32_t k, const std::vector<edge>& edges) {
    // Grown on the thread's first sample, then reused: the samples of one
    // graph need the same room.
    thread_local statistics_work w;
    const std::uint64_t t0 = thread_cpu_ns();
    // Only row k and cpu_ns[k] are written and the rest of s is just read, so concurrent calls
    // need distinct k, each below the sample count given to study_begin.
    compute_statistics(s.chosen, s.kind, s.n, s.n1, edges, w, &s.rows[s.columns.size() * std::size_t{k}]);
    s.cpu_ns[k] = thread_cpu_ns() - t0;
}

std::vector<statistic_summary> study_summaries(const study& s, std::uint32_t first, std::uint32_t count) {
    const std::size_t width = s.columns.size();
    std::vector<statistic_summary> summaries;
    std::vector<double> values(count);
    for (std::size_t c = 0; c < width; ++c) {
        // k is a size_t, so first + k and the index are computed in that width rather than in 32
        // bits.
        for (std::size_t k = 0; k < count; ++k) values[k] = as_double(s.columns[c], s.rows[(first + k) * width + c]);
        summaries.push_back(summarise(as_double(s.columns[c], s.observed[c]), values.data(), count));
    }
    return summaries;
}

// The entries of runs must add up to n, since they alone set how far values is read in the split
// below.
sample_check check_samples(const double* values, std::size_t n, const std::vector<std::uint64_t>& runs) {
    sample_check c;
    c.lag1 = lag1_test(values, n, runs.data(), runs.size());
    c.ess = effective_size(values, n, runs.data(), runs.size());
    const std::size_t chains = runs.size();
    // Without a later sample in some chain, late would be 0; first_z then keeps its NaN.
    if (n <= chains || n < 2) return c;
    double first = 0, rest = 0, sum = 0, squares = 0;
    // at is the start of chain r: runs {3, 2} put values 0 and 3 into first, and 1, 2 and 4 into
    // rest.
    for (std::size_t r = 0, at = 0; r < chains; at += runs[r++]) {
        for (std::size_t j = 0; j < runs[r]; ++j) (j == 0 ? first : rest) += values[at + j];
    }
    for (std::size_t k = 0; k < n; ++k) sum += values[k];
    const double mean = sum / double(n);
    for (std::size_t k = 0; k < n; ++k) squares += (values[k] - mean) * (values[k] - mean);
    const double sd = std::sqrt(squares / double(n - 1)), late = double(n - chains);
    // With those runs and values 5, 1, 1, 5, 1 the means are 5 and 1, sd is sqrt(4.8), and first_z
    // = 4 / sqrt(4.8 * (1/2 + 1/3)) = 2. Equal values leave it NaN.
    if (sd > 0) c.first_z = (first / double(chains) - rest / late) / (sd * std::sqrt(1 / double(chains) + 1 / late));
    return c;
}

std::vector<std::uint64_t> chain_runs(const chain_layout& l, chain_range range) {
    std::vector<std::uint64_t> runs;
    // The end of a chain is the start of the next, so the lengths sum to the span that
    // study_figures takes as count.
    for (std::uint32_t c = range.first; c < range.end; ++c) runs.push_back(chain_start(l, c + 1) - chain_start(l, c));
    return runs;
}

std::vector<column_figures> study_figures(const study& s, const chain_layout& l, chain_range range) {
    const std::size_t width = s.columns.size(), first = chain_start(l, range.first);
    const std::size_t count = chain_start(l, range.end) - first;
    const std::vector<std::uint64_t> runs = chain_runs(l, range);
    std::vector<column_figures> figures;
    std::vector<double> values(count);
    for (std::size_t c = 0; c < width; ++c) {
        for (std::size_t k = 0; k < count; ++k) values[k] = as_double(s.columns[c], s.rows[(first + k) * width + c]);
        figures.push_back({check_samples(values.data(), count, runs),
                           tabulate_null(as_double(s.columns[c], s.observed[c]), values.data(), count)});
    }
    return figures;
}

std::string value_text(const statistic_column& c, statistic_value v) {
    // Enough for the 20 digits of a 64-bit count or the 24 characters of a shortest-form double,
    // so to_chars does not run out of room.
    char text[32];
    if (c.row->parts[c.part].count) return std::string(text, std::to_chars(text, text + sizeof text, v.count).ptr);
    // Handled apart because to_chars may write a NaN with a sign.
    if (std::isnan(v.ratio)) return "nan";
    return std::string(text, std::to_chars(text, text + sizeof text, v.ratio).ptr);
}

void append_csv_header(const study& s, std::string& out) {
    out += "sample";
    for (const statistic_column& c : s.columns) {
        out += ',';
        out += column_name(c);
    }
    out += '\n';
}

void append_csv_row(const study& s, std::uint32_t k, std::string& out) {
    const std::size_t width = s.columns.size();
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, k).ptr);
    for (std::size_t c = 0; c < width; ++c) {
        out += ',';
        out += value_text(s.columns[c], s.rows[k * width + c]);
    }
    out += '\n';
}

}  // namespace edge_swaps
