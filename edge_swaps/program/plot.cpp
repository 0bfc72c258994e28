/*
 * Turns a run's burn-in traces and its samples' statistics into a gnuplot script, then has gnuplot
 * draw the PNG from it. plot_script works from the top of the picture down: the trace panel if a
 * chain kept a trace, then the histograms two a row, each panel with its data inline. write_plot
 * puts the script in place first, because gnuplot is started on that file by name, and sends
 * gnuplot's standard output to the picture's own output target. Failures travel as text, an empty
 * string meaning success.
 */
#include "plot.hpp"

#include "burn_in.hpp"
#include "output_paths.hpp"
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace edge_swaps {

namespace {

using common::format;

// The picture's width, a row's height, and the histograms a row.
constexpr int width = 1200, row_height = 330, per_row = 2;
constexpr std::size_t most_bins = 40;

// A value in a script: the shortest text that reads back as the double.
std::string number(double x) { return format("%.17g", x); }

// A text in a gnuplot string: quotes and backslashes escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct histogram {
    std::size_t column;
    std::vector<double> centre, count;
    double bin;
    double low, high;  // the x range: the samples' and the observed value
};

// The histogram of a varying column's samples: one bin a value for a count
// that takes at most most_bins values, else most_bins bins over the range.
histogram histogram_of(std::size_t column, const std::vector<double>& v, bool count, double observed) {
    histogram h{column, {}, {}, 1, 0, 0};
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double low = *lo, high = *hi;
    // Counts from 3 to 7 give 7 - 3 + 1 = 5 bins of width 1 starting at 2.5, so each bin is
    // centred on its integer. Counts from 0 to 40 would need 41, so they get 40 bins over the
    // range.
    const bool each = count && high - low + 1 <= double(most_bins);
    const std::size_t bins = each ? std::size_t(high - low + 1) : most_bins;
    h.bin = each ? 1 : (high - low) / double(bins);
    const double start = each ? low - 0.5 : low;
    h.count.assign(bins, 0);
    // The largest sample lies on the upper edge, where the division gives bins itself: over the
    // reals 0 to 8 the width is 0.2 and 8 falls at 40, which min brings back to bin 39.
    for (const double x : v) h.count[std::min(bins - 1, std::size_t((x - start) / h.bin))] += 1;
    for (std::size_t b = 0; b < bins; ++b) h.centre.push_back(start + (double(b) + 0.5) * h.bin);
    h.low = std::min(start, observed);
    h.high = std::max(start + double(bins) * h.bin, observed);
    const double margin = (h.high - h.low) * 0.03;
    h.low -= margin;
    h.high += margin;
    return h;
}

// The histograms of the varying columns over the run's samples.
std::vector<histogram> histograms(const samples_report& r, const study& st) {
    const std::uint32_t first = first_sample(r), count = std::uint32_t(r.samples.size());
    const std::vector<statistic_summary> summaries = study_summaries(st, first, count);
    const std::size_t width_ = st.columns.size();
    std::vector<histogram> all;
    for (std::size_t c = 0; c < width_; ++c) {
        if (summaries[c].state != summary_state::varies) continue;
        std::vector<double> v(count);
        // rows is one flat array with width_ values a sample: with 3 columns, column 1 of sample 2
        // is at 2 * 3 + 1 = 7.
        for (std::uint32_t k = 0; k < count; ++k) v[k] = as_double(st.columns[c], st.rows[(first + k) * width_ + c]);
        all.push_back(histogram_of(c, v, st.columns[c].row->parts[st.columns[c].part].count, summaries[c].observed));
    }
    return all;
}

// Blocks, arrows and plot clauses are gathered apart, because gnuplot needs the data and the
// settled_ variables before the single plot command. Without a trace the panel is empty text. e
// divides the trials and must not be 0.
std::string trace_panel(const samples_report& r, std::uint64_t e, double top, double height) {
    std::string blocks, plots, marks;
    const std::uint64_t stride = trace_rule_for(rule_edges(e, r.trace_scale)).stride;
    std::size_t drawn = 0;
    for (std::size_t j = 0; j < r.chains.size(); ++j) {
        const chain_result& c = r.chains[j];
        if (c.trace.empty()) continue;
        const std::size_t chain = r.range.first + j;
        blocks += format("$trace_%zu << EOD\n", chain);
        for (std::size_t p = 0; p < c.trace.size(); ++p) {
            // Value p stands for (p + 1) * stride trials: with a stride of 50 and 1000 edges, the
            // third point lies at 150 / 1000 = 0.15.
            blocks += number(double((p + 1) * stride) / double(e)) + " " + number(c.trace[p]) + "\n";
        }
        blocks += format("EOD\nsettled_%zu = %s\n", chain, number(double(c.burn_in.trials) / double(e)).c_str());
        marks += format("set arrow from settled_%zu, graph 0 to settled_%zu, graph 1 nohead dashtype 2 lc %zu\n", chain,
                        chain, drawn + 1);
        plots += format("%s$trace_%zu using 1:2 with lines lc %zu title \"chain %zu%s\"", drawn ? ", " : "", chain,
                        drawn + 1, chain, c.settled ? "" : ", not settled");
        ++drawn;
    }
    if (!drawn) return "";
    const std::string what = r.traced_by_share ? "the observed edges still present" : "degree assortativity r";
    // gnuplot places a panel by its lower left corner, hence top - height. The arrows and the key
    // are unset at the end, or the later panels of the multiplot would show them too.
    return blocks + format("set origin 0, %s\nset size 1, %s\n", number(top - height).c_str(), number(height).c_str()) +
           "set title " + quoted("the burn-in: " + what + " (dashed: where DF-GLS found the last window stationary)") +
           "\nset xlabel \"trials / E\"\nset ylabel " + quoted(r.traced_by_share ? "observed share" : "r") +
           "\nset key bottom right box opaque\n" + marks + "plot " + plots + "\nunset arrow\nunset key\n";
}

// j keeps this histogram's data block and variables apart from the others', since the script has
// one set of names. The x range and the arrow belong to this panel and are undone at its end.
std::string histogram_panel(const histogram& h, const study& st, const statistic_summary& m, std::size_t j, double x,
                            double y, double w, double height) {
    std::string text = format("$bins_%zu << EOD\n", j);
    for (std::size_t b = 0; b < h.count.size(); ++b) {
        text += number(h.centre[b]) + " " + number(h.count[b]) + " " + number(h.bin) + "\n";
    }
    const std::string name = column_name(st.columns[h.column]);
    text += format("EOD\nobserved_%zu = %s\nz_%zu = %s\np_%zu = %s\n", j, number(m.observed).c_str(), j,
                   number(m.z).c_str(), j, number(m.p).c_str());
    text += format("set origin %s, %s\nset size %s, %s\n", number(x).c_str(), number(y).c_str(), number(w).c_str(),
                   number(height).c_str());
    text += "set title " + quoted(format("%s: observed %.10g, z = %.3g, p = %.3g", name.c_str(), m.observed, m.z, m.p)) + "\n";
    text += "set xlabel " + quoted(name + " in the null model's samples") + "\nset ylabel \"samples\"\n";
    text += format("set xrange [%s:%s]\nset yrange [0:*]\n", number(h.low).c_str(), number(h.high).c_str());
    text += format("set arrow from observed_%zu, graph 0 to observed_%zu, graph 1 nohead lw 2 lc rgb \"red\"\n", j, j);
    text += format("plot $bins_%zu using 1:2:3 with boxes fill solid 0.5 lc rgb \"#4060a0\" notitle\n", j);
    return text + "unset arrow\nset autoscale x\n";
}

// The fds of a child: standard input from /dev/null, output to out, errors
// to a pipe; no signal blocked (the program's signal thread has them).
int spawn_gnuplot(const std::string& script, int out, int errors, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string file = script;
    char name[] = "gnuplot";
    char* argv[] = {name, file.data(), nullptr};
    // posix_spawnp returns the error number itself, 0 for success, and does not report through
    // errno. argv needs writable text, hence the copies of the name and the path.
    const int failed = posix_spawnp(pid, "gnuplot", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

// Runs gnuplot on the script with its output on fd; "" or why not, with
// the first line gnuplot said.
std::string run_gnuplot(const std::string& script, int fd) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::strerror(errno);
    pid_t pid = 0;
    const int failed = spawn_gnuplot(script, fd, pipe_fds[1], &pid);
    // The parent's write end must be closed before the loop below: while it is open, read would
    // not see the end of the pipe.
    close(pipe_fds[1]);
    std::string said;
    char buf[4096];
    // The pipe is drained before waitpid, since a gnuplot with more to say than the pipe holds
    // would block and not end. After a failed spawn no child holds the write end, so the first
    // read returns 0.
    for (ssize_t got; (got = read(pipe_fds[0], buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        said.append(buf, std::size_t(got));
    }
    close(pipe_fds[0]);
    if (failed) return format("cannot run gnuplot: %s", std::strerror(failed));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    const std::string first = said.substr(0, said.find('\n'));
    return "gnuplot failed" + (first.empty() ? std::string() : ": " + first);
}

std::string write_text(const std::string& path, const std::string& text) {
    output_target t;
    if (std::string why = output_open(path.c_str(), t); !why.empty()) return why;
    bool ok = true;
    std::string error;
    // write may take part of the text, so at moves by what it took, and an interrupted call is
    // tried again. Another failure ends the loop, and its reason goes to output_close with ok.
    for (std::size_t at = 0; ok && at < text.size();) {
        const ssize_t wrote = write(t.fd, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ok = false, error = wrote < 0 ? std::strerror(errno) : "nothing written";
        else at += std::size_t(wrote);
    }
    if (std::string why = output_close(t, ok, error); !why.empty()) return why;
    return output_commit(t);
}

}  // namespace

std::string plot_script_name(const char* plot) {
    // The last four characters are dropped without a look at them, so the caller must know that
    // plot ends in .png: pic.png gives pic.gp.
    const std::string name = plot;
    return name.substr(0, name.size() - 4) + ".gp";
}

std::string plot_ready() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/bin:/bin";
    // The bound is <= so that an empty entry after a final colon counts: for "a:" the second turn
    // starts at 2, the text's size, and tries the current folder, which is what an empty entry
    // means.
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        if (access((dir + "/gnuplot").c_str(), X_OK) == 0) return "";
        at = end + 1;
    }
    return "--plot draws with gnuplot, which is not on the PATH (Debian: apt-get install gnuplot-nox)";
}

std::string plot_script(const samples_report& r, std::uint64_t edges, const study* st) {
    const std::vector<histogram> hists = st ? histograms(r, *st) : std::vector<histogram>{};
    const bool traced = std::any_of(r.chains.begin(), r.chains.end(), [](const chain_result& c) { return !c.trace.empty(); });
    // With traces and three histograms this is 1 + (3 + 1) / 2 = 3 rows, a picture 990 high. At
    // least one row is assumed below, so that the division holds with nothing to draw.
    const std::size_t rows = (traced ? 1 : 0) + (hists.size() + per_row - 1) / per_row;
    const int height = int(std::max<std::size_t>(rows, 1)) * row_height;
    const double row = 1.0 / double(std::max<std::size_t>(rows, 1));
    std::string text = "# The picture of an edge_swaps study; `gnuplot THIS.gp > PICTURE.png` makes it again.\n";
    text += format("set terminal pngcairo size %d,%d\nset multiplot\nset grid\n", width, height);
    double top = 1;
    if (traced) {
        text += trace_panel(r, edges, top, row);
        top -= row;
    }
    if (st) {
        const std::vector<statistic_summary> summaries = study_summaries(*st, first_sample(r), std::uint32_t(r.samples.size()));
        for (std::size_t j = 0; j < hists.size(); ++j) {
            // In that picture the third histogram has j = 2 and top = 2/3 after the trace: x is 0
            // and y is 2/3 - 2 * 1/3 = 0, the bottom row.
            const double x = double(j % per_row) / per_row, y = top - double(j / per_row + 1) * row;
            text += histogram_panel(hists[j], *st, summaries[hists[j].column], j, x, y, 1.0 / per_row, row);
        }
    }
    return text + "unset multiplot\n";
}

std::string write_plot(const char* plot, const std::string& script) {
    // The script is committed before gnuplot runs, so it stays in place if gnuplot fails, while
    // the picture is committed only once gnuplot's success has gone through output_close.
    const std::string script_path = plot_script_name(plot);
    if (std::string why = write_text(script_path, script); !why.empty()) return why;
    output_target t;
    if (std::string why = output_open(plot, t); !why.empty()) return why;
    const std::string failed = run_gnuplot(script_path, t.fd);
    if (std::string why = output_close(t, failed.empty(), failed); !why.empty()) return why;
    return output_commit(t);
}

}  // namespace edge_swaps
