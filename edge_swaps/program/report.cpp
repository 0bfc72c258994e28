#include "report.hpp"

#include "burn_in.hpp"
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
    const engine_job& job;
    const samples_report& r;
    const run_checks& checks;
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

// The warnings, as a JSON list of strings.
shown warning_list(const run_figures& f) {
    std::string json = "[";
    for (const std::string& w : f.checks.warnings) {
        if (json.size() > 1) json += ", ";
        json += quoted(w).json;
    }
    return {json + "]", ""};
}

constexpr run_field head_fields[] = {
    {"program", [](const run_figures&) { return text("edge_swaps"); }, nullptr, every_kind},
    {"warnings", warning_list, nullptr, every_kind},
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
    for (const chain_result& ch : r.chains) {
        c += ch.burn_in;
        cpu_ns += ch.burn_in_ns;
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
    const std::uint32_t first = first_sample(run.r);
    for (std::size_t k = 0; k < run.r.samples.size(); ++k) {
        const chain_figures s = sample_figures(run.r.samples[k]);
        std::fprintf(f, "%s{\"sample\": %zu", k ? ", " : "", first + k);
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
    const std::uint32_t first = first_sample(r);
    for (std::size_t j = 0; j < r.samples.size(); ++j) {
        const chain_figures s = sample_figures(r.samples[j]);
        const char* output = run.o.output;
        const std::uint32_t k = first + std::uint32_t(j);
        std::fprintf(f, "sample %u: %llu trials, %llu accepted, %llu us%s%s\n", k,
                     static_cast<unsigned long long>(s.c.trials), static_cast<unsigned long long>(s.c.accepted),
                     static_cast<unsigned long long>(s.cpu_us), output ? ", " : "",
                     output ? output_name(output, k).c_str() : "");
    }
    if (!run.job.automatic) return;
    for (std::size_t j = 0; j < r.chains.size(); ++j) {
        const chain_result& c = r.chains[j];
        const double e = double(run.in.edges.size());
        std::fprintf(f, "chain %zu: burn-in %llu trials (%.2fE), %s (DF-GLS %.4g against %.4g), acceptance %.3f, gap %llu "
                     "trials, %.4g of the observed edges present\n", r.range.first + j,
                     static_cast<unsigned long long>(c.burn_in.trials), double(c.burn_in.trials) / e,
                     c.flat ? "settled, its trace flat" : c.settled ? "settled" : "not settled", c.last.statistic,
                     c.last.critical5, c.acceptance, static_cast<unsigned long long>(c.gap), c.share);
    }
}

// --- how the chains mixed ---

// A figure in JSON: null where it is not a number.
std::string json_number(double x) { return std::isfinite(x) ? format("%.17g", x) : "null"; }

std::string json_list(const double* x, std::size_t n) {
    std::string json = "[";
    for (std::size_t k = 0; k < n; ++k) {
        if (k) json += ", ";
        json += json_number(x[k]);
    }
    return json + "]";
}

std::string check_json(const sample_check& c) {
    return format("{\"lag1\": %s, \"lag1_p\": %s, \"ess\": %s, \"first_z\": %s}", json_number(c.lag1.rho).c_str(),
                  json_number(c.lag1.p).c_str(), json_number(c.ess).c_str(), json_number(c.first_z).c_str());
}

// The edges the run's traces were ruled for (burn_in.hpp's rule_edges), and
// the trials of the burn-in's window and bound.
std::uint64_t rule_e(const run_figures& run) { return rule_edges(run.in.edges.size(), run.r.trace_scale); }
std::uint64_t window_trials(const run_figures& run) {
    return trace_rule_for(rule_e(run)).window * trace_rule_for(rule_e(run)).stride;
}
std::uint64_t bound_trials(const run_figures& run) {
    return trace_rule_for(rule_e(run)).bound * trace_rule_for(rule_e(run)).stride;
}

void print_mixing_json(std::FILE* f, const run_figures& run) {
    const run_checks& m = run.checks;
    const samples_report& r = run.r;
    const std::uint64_t e = run.in.edges.size();
    std::fprintf(f, ", \"mixing\": {\"automatic\": %s, \"chains\": %u, \"first_chain\": %u, \"end_chain\": %u",
                 run.job.automatic ? "true" : "false", r.layout.chains, r.range.first, r.range.end);
    if (!run.job.automatic) {
        std::fprintf(f, ", \"swaps\": %llu, \"tails\": %u, \"stationary_tails\": %u, \"tail_trials\": %llu, "
                     "\"tails_p\": %s}", static_cast<unsigned long long>(run.job.swaps), m.tails, m.stationary_tails,
                     static_cast<unsigned long long>(traced_tail(run.job.swaps, rule_e(run))),
                     json_number(m.tails_p).c_str());
        return;
    }
    std::string unsettled = "[";
    for (std::size_t j = 0; j < r.chains.size(); ++j) {
        if (!r.chains[j].ran || r.chains[j].settled) continue;
        if (unsettled.size() > 1) unsettled += ", ";
        unsettled += std::to_string(r.range.first + j);
    }
    const double burn[3] = {double(m.burn_in[0]), double(m.burn_in[1]), double(m.burn_in[2])};
    const double burn_e[3] = {burn[0] / double(e), burn[1] / double(e), burn[2] / double(e)};
    const double gap[2] = {double(m.gap[0]), double(m.gap[1])}, gap_e[2] = {gap[0] / double(e), gap[1] / double(e)};
    std::fprintf(f, ", \"trace\": \"%s\", \"window_trials\": %llu, \"bound_trials\": %llu, \"settled\": %u, "
                 "\"flat\": %u, \"unsettled\": %s], \"burn_in_trials\": %s, \"burn_in_e\": %s, \"gap_edges\": %s, "
                 "\"gap_trials\": %s, \"gap_e\": %s, \"observed_share\": %s, \"r\": %s}",
                 r.traced_by_share ? "observed share" : "r", static_cast<unsigned long long>(window_trials(run)),
                 static_cast<unsigned long long>(bound_trials(run)), m.settled, m.flat, unsettled.c_str(),
                 json_list(burn, 3).c_str(), json_list(burn_e, 3).c_str(), json_number(run.job.gap).c_str(),
                 json_list(gap, 2).c_str(), json_list(gap_e, 2).c_str(), json_list(m.share, 3).c_str(),
                 check_json(m.r).c_str());
}

void print_per_chain_json(std::FILE* f, const run_figures& run) {
    if (!run.job.automatic) return;
    const samples_report& r = run.r;
    std::fprintf(f, ", \"per_chain\": [");
    for (std::size_t j = 0; j < r.chains.size(); ++j) {
        const chain_result& c = r.chains[j];
        std::fprintf(f, "%s{\"chain\": %zu, \"first_sample\": %u, \"burn_in\": %llu, \"settled\": %s, \"flat\": %s, "
                     "\"statistic\": %s, \"critical5\": %s, \"acceptance\": %s, \"gap\": %llu, \"observed_share\": %s, "
                     "\"burn_in_cpu_us\": %llu}", j ? ", " : "", r.range.first + j,
                     chain_start(r.layout, r.range.first + std::uint32_t(j)),
                     static_cast<unsigned long long>(c.burn_in.trials), c.settled ? "true" : "false",
                     c.flat ? "true" : "false", json_number(c.last.statistic).c_str(),
                     json_number(c.last.critical5).c_str(), json_number(c.acceptance).c_str(),
                     static_cast<unsigned long long>(c.gap), json_number(c.share).c_str(),
                     static_cast<unsigned long long>(c.burn_in_ns / 1000));
    }
    std::fprintf(f, "]");
}

std::string check_text(const sample_check& c, std::size_t samples) {
    std::string text;
    if (std::isfinite(c.lag1.rho)) text += format("lag-1 %.3g (p %.2g), ", c.lag1.rho, c.lag1.p);
    if (std::isfinite(c.ess)) text += format("effective size %.0f of %zu", c.ess, samples);
    if (std::isfinite(c.first_z)) text += format(", first samples against the later ones z %.2f", c.first_z);
    return text;
}

void print_mixing_text(std::FILE* f, const run_figures& run) {
    const run_checks& m = run.checks;
    const samples_report& r = run.r;
    const double e = double(run.in.edges.size());
    if (!run.job.automatic) {
        if (m.tails == 0) return;
        std::fprintf(f, "mixing: independent chains of %llu trials (%.3gE); their last %llu trials: %u of %u windows "
                     "stationary (DF-GLS, 5 %%)\n", static_cast<unsigned long long>(run.job.swaps), double(run.job.swaps) / e,
                     static_cast<unsigned long long>(traced_tail(run.job.swaps, rule_e(run))), m.stationary_tails,
                     m.tails);
        return;
    }
    const std::string part = r.range.first == 0 && r.range.end == r.layout.chains
                                 ? ""
                                 : format(" (chains %u-%u of %u)", r.range.first, r.range.end - 1, r.layout.chains);
    const std::string settled = m.settled == m.chains ? std::string(m.chains == 1 ? "settled" : "every chain settled")
                                                      : format("%u of %u settled", m.settled, m.chains);
    const std::string flat = m.flat ? format(", %u by a trace that did not vary", m.flat) : "";
    std::fprintf(f, "mixing: %u chains%s; burn-in %.2fE to %.2fE (median %.2fE: %llu to %llu trials), %s%s (DF-GLS on "
                 "%s over the last %llu trials, 5 %%; bound %llu); gap %.2fE to %.2fE trials (%gE accepted swaps); "
                 "observed edges still present after the burn-in %.3g to %.3g\n", m.chains, part.c_str(),
                 double(m.burn_in[0]) / e, double(m.burn_in[2]) / e, double(m.burn_in[1]) / e,
                 static_cast<unsigned long long>(m.burn_in[0]), static_cast<unsigned long long>(m.burn_in[2]),
                 settled.c_str(), flat.c_str(), r.traced_by_share ? "the observed edges' share (r not defined)" : "r",
                 static_cast<unsigned long long>(window_trials(run)),
                 static_cast<unsigned long long>(bound_trials(run)), double(m.gap[0]) / e,
                 double(m.gap[1]) / e, run.job.gap, m.share[0], m.share[2]);
    if (std::isfinite(m.r.ess)) std::fprintf(f, "mixing: r at the samples: %s\n", check_text(m.r, r.samples.size()).c_str());
}

// --- the study's summary ---

// The study's figures, computed once: each column's summary over the run's
// samples, its checks and table (run_checks), and the statistics' CPU time.
struct summary_figures {
    const study& s;
    std::vector<statistic_summary> summaries;
    const std::vector<column_figures>& columns;
    std::size_t samples;
    std::uint64_t cpu_us;
};

summary_figures summary_figures_of(const study& s, const run_figures& run) {
    const std::uint32_t first = first_sample(run.r), count = std::uint32_t(run.r.samples.size());
    std::uint64_t cpu_ns = 0;
    for (std::uint32_t k = first; k < first + count; ++k) cpu_ns += s.cpu_ns[k];
    return {s, study_summaries(s, first, count), run.checks.columns, count, cpu_ns / 1000};
}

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

std::string summary_json(const summary_figures& st, std::size_t c) {
    const statistic_summary& m = st.summaries[c];
    const char* note = summary_note(m.state);
    const std::string observed = m.state == summary_state::not_defined
                                     ? json_number(as_double(st.s.columns[c], st.s.observed[c]))
                                     : value_text(st.s.columns[c], st.s.observed[c]);
    const null_table& t = st.columns[c].table;
    const sample_check& k = st.columns[c].check;
    const std::string table =
        !t.defined ? ""
                   : format(", \"above\": %llu, \"below\": %llu, \"p_above\": %s, \"p_below\": %s, \"p_interval\": [%s, %s], "
                            "\"q025\": %s, \"q975\": %s", static_cast<unsigned long long>(t.above),
                            static_cast<unsigned long long>(t.below), json_number(t.p_above).c_str(),
                            json_number(t.p_below).c_str(), json_number(t.p_interval.low).c_str(),
                            json_number(t.p_interval.high).c_str(), json_number(t.q025).c_str(), json_number(t.q975).c_str());
    const std::string check = format(", \"lag1\": %s, \"lag1_p\": %s, \"ess\": %s, \"first_z\": %s",
                                     json_number(k.lag1.rho).c_str(), json_number(k.lag1.p).c_str(),
                                     json_number(k.ess).c_str(), json_number(k.first_z).c_str());
    return format("{\"observed\": %s, \"mean\": %s, \"sd\": %s, \"z\": %s, \"p\": %s%s%s%s%s%s}", observed.c_str(),
                  json_number(m.mean).c_str(), json_number(m.sd).c_str(), json_number(m.z).c_str(),
                  json_number(m.p).c_str(), table.c_str(), check.c_str(), note ? ", \"note\": \"" : "", note ? note : "",
                  note ? "\"" : "");
}

// "statistics": each statistic under its name, a statistic of several
// values as an object of them under their parts' names.
void print_statistics_json(std::FILE* f, const summary_figures& st) {
    std::fprintf(f, ", \"statistics\": {");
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

// A varying column's second line: the table and the checks.
void print_table_text(std::FILE* f, const column_figures& c, std::size_t samples) {
    const null_table& t = c.table;
    std::fprintf(f, "    at or above %llu, at or below %llu of %zu (one-sided p %.4g above, %.4g below; p in [%.4g, %.4g] at "
                 "95 %%); null 2.5 %% %.10g, 97.5 %% %.10g; %s\n", static_cast<unsigned long long>(t.above),
                 static_cast<unsigned long long>(t.below), samples, t.p_above, t.p_below, t.p_interval.low,
                 t.p_interval.high, t.q025, t.q975, check_text(c.check, samples).c_str());
}

// The summary's lines; after its first, the statistics' CPU time beside
// the chains' (chains null: none, a summary of rows joined).
void print_statistics_text(std::FILE* f, const summary_figures& st, const chain_figures* chains) {
    const std::size_t samples = st.samples;
    const std::string cpu = !chains ? ""
                                    : format("; cpu time %llu us, %.1f%% of the chains'", static_cast<unsigned long long>(st.cpu_us),
                                             chains->cpu_us ? 100.0 * double(st.cpu_us) / double(chains->cpu_us) : 0.0);
    std::fprintf(f, "statistics: the observed graph against %zu sample%s (the samples' mean and sd, z, two-sided p)%s\n",
                 samples, samples == 1 ? "" : "s", cpu.c_str());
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
                print_table_text(f, st.columns[c], st.samples);
                break;
        }
    }
}

}  // namespace

void print_report(std::FILE* f, const run_report& w) {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const run_figures run{w.o, w.module, w.label, w.in, w.job, w.r, w.checks, total_figures(w.r), u.ru_maxrss, w.null_model};
    const bool many = w.job.samples > 1;
    if (w.o.json) {
        print_json(f, run);
        if (many) print_mixing_json(f, run);
        if (w.s) {
            const summary_figures st = summary_figures_of(*w.s, run);
            std::fprintf(f, ", \"statistics_cpu_us\": %llu", static_cast<unsigned long long>(st.cpu_us));
            print_statistics_json(f, st);
        }
        if (w.o.per_sample) print_per_sample_json(f, run), print_per_chain_json(f, run);
        std::fputs("}\n", f);
        return;
    }
    for (const std::string& warning : w.checks.warnings) std::fprintf(f, "warning: %s\n", warning.c_str());
    print_text(f, run);
    if (many) print_mixing_text(f, run);
    if (w.s) print_statistics_text(f, summary_figures_of(*w.s, run), &run.total);
    if (w.o.per_sample) print_per_sample_text(f, run);
}

void print_join_report(std::FILE* f, const join_report& w) {
    static const std::string degrees_only = "degrees";
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    const run_figures run{w.o, "", "", w.in, w.job, w.r, w.checks, total_figures(w.r), u.ru_maxrss, degrees_only};
    const summary_figures st = summary_figures_of(w.s, run);
    const graph_input& in = w.in;
    if (w.o.json) {
        std::fprintf(f, "{\"program\": \"edge_swaps\", \"warnings\": %s, \"kind\": \"%s\", \"nodes\": %u, \"edges\": %zu, "
                     "\"samples\": %zu, \"joined_files\": %zu", warning_list(run).json.c_str(), kind_name(in.kind), in.n,
                     in.edges.size(), w.r.samples.size(), w.files);
        print_statistics_json(f, st);
        std::fputs("}\n", f);
        return;
    }
    for (const std::string& warning : w.checks.warnings) std::fprintf(f, "warning: %s\n", warning.c_str());
    std::fprintf(f, "joined: the rows of %zu samples from %zu file%s, a %s graph of %u nodes and %zu %s\n",
                 w.r.samples.size(), w.files, w.files == 1 ? "" : "s", kind_name(in.kind), in.n, in.edges.size(),
                 in.kind == chain_kind::directed ? "arcs" : "edges");
    print_statistics_text(f, st, nullptr);
}

}  // namespace edge_swaps
