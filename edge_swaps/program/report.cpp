#include "report.hpp"

#include "outputs.hpp"
#include "process.hpp"

#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

namespace edge_swaps {

namespace {

using common::format;

// A figure as the JSON line writes it and as the text shows it.
struct shown {
    std::string json, text;
};

shown count(std::uint64_t c) {
    const std::string s = format("%llu", static_cast<unsigned long long>(c));
    return {s, s};
}
shown signed_count(long c) {
    const std::string s = format("%ld", c);
    return {s, s};
}
shown number(double x, int decimals) {
    const std::string s = format("%.*f", decimals, x);
    return {s, s};
}
shown flag(bool b) { return {b ? "true" : "false", b ? "true" : "false"}; }
shown text(const char* s) { return {format("\"%s\"", s), s}; }
// Text from outside the program (a cgroup's path), as a JSON string.
shown quoted(const std::string& s) {
    std::string json = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') json += '\\';
        if (static_cast<unsigned char>(c) < 0x20) json += format("\\u%04x", c);
        else json += c;
    }
    return {json + "\"", s};
}

// The kinds of network, as the sets of them that show a figure.
constexpr unsigned undirected = 1u << unsigned(chain_kind::undirected);
constexpr unsigned two_mode = 1u << unsigned(chain_kind::two_mode);
constexpr unsigned directed = 1u << unsigned(chain_kind::directed);
constexpr unsigned every_kind = undirected | two_mode | directed;

bool shows(unsigned kinds, chain_kind kind) { return kinds >> unsigned(kind) & 1; }

// The figures of some chains: one sample's, or the totals over the samples.
struct chain_figures {
    chain_counts c;
    std::uint64_t cpu_us;  // the chains' CPU time
};

// What the report tells of the whole run, computed once.
struct run_figures {
    const options& o;
    const char* module;
    const char* label;
    const graph_input& in;
    const samples_report& r;
    chain_figures total;
    long max_rss_kib;
    const std::string& null_model;
};

// A figure of the chains: in the totals, and in each sample's JSON object.
struct chain_field {
    const char* key;
    shown (*value)(const chain_figures&);
    const char* line;    // the text line of the totals, the figure at %s; null: JSON only
    unsigned text_kinds;  // the kinds whose text has the line
    bool (*asked)(const options&) = nullptr;  // the options that make the figure (null: every run's)
};

bool asked(const chain_field& x, const options& o) { return !x.asked || x.asked(o); }

constexpr chain_field chain_fields[] = {
    {"trials", [](const chain_figures& f) { return count(f.c.trials); }, "trials: %s", every_kind},
    // The text's accepted swaps leave out a digraph's triangle reversals,
    // which have a line of their own.
    {"accepted", [](const chain_figures& f) { return shown{count(f.c.accepted).json, count(f.c.accepted - f.c.reversals).text}; },
     "accepted swaps: %s", every_kind},
    {"reversals", [](const chain_figures& f) { return count(f.c.reversals); }, "accepted triangle reversals: %s", directed},
    {"rejected_loop", [](const chain_figures& f) { return count(f.c.loops); }, "rejected, loop: %s", undirected | directed},
    {"rejected_existing", [](const chain_figures& f) { return count(f.c.existing); }, "rejected, existing edge: %s",
     every_kind},
    {"rejected_not_cycle", [](const chain_figures& f) { return count(f.c.not_cycles); },
     "rejected, not a directed 3-cycle: %s", directed},
    {"rejected_blocks", [](const chain_figures& f) { return count(f.c.blocks); }, "rejected, edges between blocks: %s",
     every_kind, [](const options& o) { return o.blocks != nullptr; }},
    {"rejected_forbidden", [](const chain_figures& f) { return count(f.c.forbidden); }, "rejected, forbidden pair: %s",
     every_kind, [](const options& o) { return o.forbidden != nullptr; }},
    {"rejected_mutual", [](const chain_figures& f) { return count(f.c.mutual); }, "rejected, would make a mutual pair: %s",
     directed, [](const options& o) { return o.keep_mutual; }},
    {"rejected_disconnecting", [](const chain_figures& f) { return count(f.c.disconnecting); },
     "rejected, cuts off a small component: %s", every_kind, [](const options& o) { return o.connected; }},
    {"rolled_back", [](const chain_figures& f) { return count(f.c.rolled_back); },
     "rolled back with a window left disconnected: %s", every_kind, [](const options& o) { return o.connected; }},
    {"windows", [](const chain_figures& f) { return count(f.c.windows); }, "windows tested: %s", every_kind,
     [](const options& o) { return o.connected; }},
    {"windows_rolled_back", [](const chain_figures& f) { return count(f.c.windows_rolled_back); },
     "windows rolled back: %s", every_kind, [](const options& o) { return o.connected; }},
    {"cpu_us", [](const chain_figures& f) { return count(f.cpu_us); }, "cpu time: %s us (user + system)", every_kind},
};

// A figure of the run, before or after the chains' totals.
struct run_field {
    const char* key;
    shown (*value)(const run_figures&);
    const char* line;  // its text line, the figure at %s; null: JSON only
    unsigned kinds;    // the kinds whose report has it
};

double trials_per_s(const chain_figures& t) { return t.cpu_us ? double(t.c.trials) * 1e6 / double(t.cpu_us) : 0.0; }

double samples_per_s(const samples_report& r) {
    return r.wall_ns ? double(r.samples.size()) * 1e9 / double(r.wall_ns) : 0.0;
}

constexpr run_field head_fields[] = {
    {"program", [](const run_figures&) { return text("edge_swaps"); }, nullptr, every_kind},
    {"module", [](const run_figures& f) { return text(f.module); }, nullptr, every_kind},
    {"label", [](const run_figures& f) { return text(f.label); }, nullptr, every_kind},
    {"kind", [](const run_figures& f) { return text(kind_name(f.in.kind)); }, nullptr, every_kind},
    {"nodes", [](const run_figures& f) { return count(f.in.n); }, nullptr, every_kind},
    {"sides", [](const run_figures& f) { return shown{format("[%u, %u]", f.in.n1, f.in.n - f.in.n1), ""}; }, nullptr,
     two_mode},
    {"edges", [](const run_figures& f) { return count(f.in.edges.size()); }, nullptr, every_kind},
    {"seed",
     [](const run_figures& f) {
         const shown s = count(f.o.seed);
         return shown{s.json, s.text + (f.o.seed_given ? "" : " (drawn from the system; --seed repeats the run)")};
     },
     "seed: %s", every_kind},
    {"seed_given", [](const run_figures& f) { return flag(f.o.seed_given); }, nullptr, every_kind},
    {"prefetch", [](const run_figures& f) { return flag(f.o.prefetch); }, nullptr, every_kind},
    {"null_model", [](const run_figures& f) { return text(f.null_model.c_str()); }, nullptr, every_kind},
};

constexpr run_field tail_fields[] = {
    {"trials_per_s", [](const run_figures& f) { return number(trials_per_s(f.total), 0); }, "trials per second: %s",
     every_kind},
    {"samples", [](const run_figures& f) { return count(f.r.samples.size()); }, nullptr, every_kind},
    {"threads", [](const run_figures& f) { return count(f.r.threads); }, nullptr, every_kind},
    {"wall_us", [](const run_figures& f) { return count(f.r.wall_ns / 1000); }, nullptr, every_kind},
    {"samples_per_s", [](const run_figures& f) { return number(samples_per_s(f.r), 3); }, nullptr, every_kind},
    {"max_rss_kib", [](const run_figures& f) { return signed_count(f.max_rss_kib); }, nullptr, every_kind},
    {"memory_limit", [](const run_figures&) { return count(common::graph_memory().bytes); }, nullptr, every_kind},
    {"memory_limit_from", [](const run_figures&) { return quoted(common::graph_memory().from); }, nullptr, every_kind},
    {"anon_huge_pages_kib", [](const run_figures& f) { return signed_count(f.r.huge_pages_kib); },
     "huge pages: %s KiB after the trials (AnonHugePages; -1: not reported)", every_kind},
};

chain_figures sample_figures(const sample_result& s) { return {s.counts, s.cpu_ns / 1000}; }

chain_figures total_figures(const samples_report& r) {
    chain_counts c;
    std::uint64_t cpu_ns = 0;
    for (const sample_result& s : r.samples) {
        c += s.counts;
        cpu_ns += s.cpu_ns;
    }
    return {c, cpu_ns / 1000};  // summed in nanoseconds, so that short chains do not round to nothing
}

void print_json(std::FILE* f, const run_figures& run) {
    const char* separator = "{";
    auto field = [&](const char* key, const std::string& value) {
        std::fprintf(f, "%s\"%s\": %s", separator, key, value.c_str());
        separator = ", ";
    };
    const chain_kind kind = run.in.kind;
    for (const run_field& x : head_fields) {
        if (shows(x.kinds, kind)) field(x.key, x.value(run).json);
    }
    for (const chain_field& x : chain_fields) {
        if (asked(x, run.o)) field(x.key, x.value(run.total).json);
    }
    for (const run_field& x : tail_fields) {
        if (shows(x.kinds, kind)) field(x.key, x.value(run).json);
    }
}

void print_per_sample_json(std::FILE* f, const run_figures& run) {
    std::fprintf(f, ", \"per_sample\": [");
    for (std::size_t k = 0; k < run.r.samples.size(); ++k) {
        const chain_figures s = sample_figures(run.r.samples[k]);
        std::fprintf(f, "%s{\"sample\": %zu", k ? ", " : "", k);
        for (const chain_field& x : chain_fields) {
            if (asked(x, run.o)) std::fprintf(f, ", \"%s\": %s", x.key, x.value(s).json.c_str());
        }
        std::fprintf(f, "}");
    }
    std::fprintf(f, "]");
}

void print_graph_line(std::FILE* f, const run_figures& run) {
    const graph_input& in = run.in;
    switch (run.in.kind) {
        case chain_kind::directed:
            std::fprintf(f, "graph: %s (%s), %u nodes, %zu arcs (directed: %u nodes in the representation)\n",
                         run.module, run.label, in.n, in.edges.size(), 2 * in.n);
            return;
        case chain_kind::two_mode:
            std::fprintf(f, "graph: %s (%s), %u + %u nodes (two-mode), %zu edges\n", run.module, run.label, in.n1,
                         in.n - in.n1, in.edges.size());
            return;
        case chain_kind::undirected:
            std::fprintf(f, "graph: %s (%s), %u nodes, %zu edges\n", run.module, run.label, in.n, in.edges.size());
            return;
    }
}

void print_text(std::FILE* f, const run_figures& run) {
    const chain_kind kind = run.in.kind;
    auto line = [&](const char* form, const shown& value, unsigned kinds) {
        if (!form || !shows(kinds, kind)) return;
        std::fprintf(f, form, value.text.c_str());
        std::fputc('\n', f);
    };
    print_graph_line(f, run);
    for (const run_field& x : head_fields) line(x.line, x.value(run), x.kinds);
    if (run.o.constrained()) std::fprintf(f, "null model: %s\n", run.null_model.c_str());
    for (const chain_field& x : chain_fields) {
        if (asked(x, run.o)) line(x.line, x.value(run.total), x.text_kinds);
    }
    for (const run_field& x : tail_fields) line(x.line, x.value(run), x.kinds);
    const samples_report& r = run.r;
    if (r.samples.size() < 2) return;
    std::fprintf(f, "samples: %zu on %u thread%s, %llu us wall time, %.3f samples per second\n", r.samples.size(),
                 r.threads, r.threads == 1 ? "" : "s", static_cast<unsigned long long>(r.wall_ns / 1000), samples_per_s(r));
}

void print_per_sample_text(std::FILE* f, const run_figures& run) {
    const samples_report& r = run.r;
    for (std::size_t k = 0; k < r.samples.size(); ++k) {
        const chain_figures s = sample_figures(r.samples[k]);
        const char* output = run.o.output;
        std::fprintf(f, "sample %zu: %llu trials, %llu accepted, %llu us%s%s\n", k,
                     static_cast<unsigned long long>(s.c.trials), static_cast<unsigned long long>(s.c.accepted),
                     static_cast<unsigned long long>(s.cpu_us), output ? ", " : "",
                     output ? output_name(output, std::uint32_t(k)).c_str() : "");
    }
}

// --- the study's summary ---

// The study's figures, computed once: each column's summary, and the
// statistics' CPU time.
struct study_figures {
    const study& s;
    std::vector<statistic_summary> summaries;
    std::uint64_t cpu_us;
};

study_figures study_figures_of(const study& s) {
    std::uint64_t cpu_ns = 0;
    for (std::uint64_t t : s.cpu_ns) cpu_ns += t;
    return {s, study_summaries(s), cpu_ns / 1000};
}

// A summary's figure in JSON: null where it is not a number.
std::string json_number(double x) { return std::isfinite(x) ? format("%.17g", x) : "null"; }

// What a summary says instead of a z, where it has none.
const char* summary_note(summary_state state) {
    switch (state) {
        case summary_state::varies: return nullptr;
        case summary_state::constant: return "does not vary over the samples";
        case summary_state::one_sample: return "the spread (sd, z) is undefined with one sample; give --samples 2 or more";
        case summary_state::not_defined: return "not defined on this graph or a sample";
    }
    return nullptr;
}

std::string summary_json(const study_figures& st, std::size_t c) {
    const statistic_summary& m = st.summaries[c];
    const char* note = summary_note(m.state);
    const std::string observed = m.state == summary_state::not_defined
                                     ? json_number(as_double(st.s.columns[c], st.s.observed[c]))
                                     : value_text(st.s.columns[c], st.s.observed[c]);
    return format("{\"observed\": %s, \"mean\": %s, \"sd\": %s, \"z\": %s, \"p\": %s%s%s%s}", observed.c_str(),
                  json_number(m.mean).c_str(), json_number(m.sd).c_str(), json_number(m.z).c_str(),
                  json_number(m.p).c_str(), note ? ", \"note\": \"" : "", note ? note : "", note ? "\"" : "");
}

// "statistics": each statistic under its name, a statistic of several
// values as an object of them under their parts' names.
void print_statistics_json(std::FILE* f, const study_figures& st) {
    std::fprintf(f, ", \"statistics_cpu_us\": %llu, \"statistics\": {", static_cast<unsigned long long>(st.cpu_us));
    const std::vector<statistic_column>& columns = st.s.columns;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const statistic_row* row = columns[c].row;
        const bool first_part = columns[c].part == 0, parted = row->part_count > 1;
        if (first_part) std::fprintf(f, "%s\"%s\": %s", c ? ", " : "", row->name, parted ? "{" : "");
        if (parted) std::fprintf(f, "%s\"%s\": ", first_part ? "" : ", ", row->parts[columns[c].part].name);
        std::fputs(summary_json(st, c).c_str(), f);
        if (parted && columns[c].part + 1 == row->part_count) std::fputc('}', f);
    }
    std::fputc('}', f);
}

void print_statistics_text(std::FILE* f, const study_figures& st, const chain_figures& chains) {
    const std::size_t samples = st.s.cpu_ns.size();
    std::fprintf(f, "statistics: the observed graph against %zu sample%s (the samples' mean and sd, z, two-sided p); "
                 "cpu time %llu us, %.1f%% of the chains'\n", samples, samples == 1 ? "" : "s",
                 static_cast<unsigned long long>(st.cpu_us),
                 chains.cpu_us ? 100.0 * double(st.cpu_us) / double(chains.cpu_us) : 0.0);
    for (std::size_t c = 0; c < st.s.columns.size(); ++c) {
        const statistic_column& column = st.s.columns[c];
        const statistic_summary& m = st.summaries[c];
        const std::string name = column_name(column), observed = value_text(column, st.s.observed[c]);
        switch (m.state) {
            case summary_state::not_defined:
                std::fprintf(f, "  %s: observed %s, %s\n", name.c_str(), observed.c_str(), summary_note(m.state));
                break;
            case summary_state::one_sample:
                std::fprintf(f, "  %s: observed %s, its one sample %.10g: %s, p %.4g\n", name.c_str(), observed.c_str(), m.mean,
                             summary_note(m.state), m.p);
                break;
            case summary_state::constant:
                std::fprintf(f, "  %s: observed %s, every sample %.10g: %s, p %.4g\n", name.c_str(), observed.c_str(),
                             m.mean, summary_note(m.state), m.p);
                break;
            case summary_state::varies:
                std::fprintf(f, "  %s: observed %s, mean %.10g, sd %.6g, z %.4g, p %.4g\n", name.c_str(), observed.c_str(),
                             m.mean, m.sd, m.z, m.p);
                break;
        }
    }
}

}  // namespace

void print_report(std::FILE* f, const options& o, const char* module, const char* label, const graph_input& in,
                  const samples_report& r, const study* s, const std::string& null_model) {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const run_figures run{o, module, label, in, r, total_figures(r), u.ru_maxrss, null_model};
    if (o.json) {
        print_json(f, run);
        if (s) print_statistics_json(f, study_figures_of(*s));
        if (o.per_sample) print_per_sample_json(f, run);
        std::fputs("}\n", f);
        return;
    }
    print_text(f, run);
    if (s) print_statistics_text(f, study_figures_of(*s), run.total);
    if (o.per_sample) print_per_sample_text(f, run);
}

}  // namespace edge_swaps
