/*
 * Carries an engine_job through refusal checks, a plan, a memory check, the chains and the checks
 * of how well they mixed. The compile-time list GRAPH_MODULE_ROWS is expanded here for the names
 * on offer, for the plan's data on each representation and for the dispatch by module name, so the
 * three agree. Callers go from check_job to plan_job, fit_statistics, begin_study, run_engine and
 * check_run, since each step takes what the earlier ones settled. The study is the shared state:
 * run_engine fills its rows sample by sample, and check_run reads them once the chains are over.
 */
#include "engine.hpp"

#include "burn_in.hpp"
#include "calibration.hpp"
#include "module_rows.hpp"
#include "process.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace edge_swaps {

namespace {

using common::format;

// A row's data for the plan: its speed this machine's where measured, else
// the committed run's.
template <class Row>
row_data data_of(std::uint32_t n, std::uint64_t e, const calibration* speeds) {
    // The tighter of two ceilings holds: what the row declares and the largest number its node
    // type can store.
    const std::uint64_t limit = std::min<std::uint64_t>(Row::max_nodes, std::numeric_limits<typename Row::node>::max());
    const row_speed* measured = speeds ? speed_of(*speeds, Row::module) : nullptr;
    // The bytes a copy works over, as a function of the graph's size: nodes, the edge-dependent
    // part and the edge list itself. It is passed on only where the committed speed stands in for
    // a measured one.
    auto touched = [](std::uint32_t nodes, std::uint64_t edges) {
        return Row::bytes(nodes) + Row::edge_bytes(edges) + sizeof(edge) * edges;
    };
    // Row::bytes is asked only for a node count within the limit. Beyond it the size is given as
    // 0, so a reader must compare the nodes with the limit before believing the bytes.
    return {Row::module, Row::label, limit, n <= limit ? Row::bytes(n) : 0, Row::edge_bytes(e),
            measured ? *measured : committed_speed(swap_rates_of<Row>, touched), common::row_copies<Row>};
}

template <class... Rows>
std::vector<row_data> rows_for(const graph_size& size, const calibration* speeds) {
    // The pack expands in the list's order, so element i describes the same representation as
    // element i of representation_names.
    return {data_of<Rows>(size.nodes, size.edges, speeds)...};
}

// The chains on the row named module (one the plan chose).
template <class... Rows>
samples_report run_on(const char* module, const chain_job& job, const std::vector<edge>& start, chain_range range,
                      const sample_sink& sink) {
    // The module's name, known only at run time, picks a type: the fold compares it with every row
    // and instantiates run_chains for each, but runs only the match. With no match r comes back as
    // constructed, with no error set, so module has to come from a plan over this same list.
    samples_report r;
    auto run = [&]<class Row>() {
        Row::before_new();
        r = run_chains<Row>(job, start, range, sink);
    };
    ((std::strcmp(module, Rows::module) == 0 ? run.template operator()<Rows>() : void()), ...);
    return r;
}

// The nodes as the user counts them: a digraph's N.
std::uint32_t user_nodes(const engine_job& job) { return job.kind == chain_kind::directed ? job.s.n1 : job.s.n; }

// The edges' form, and no pair twice.
std::string check_pairs(const engine_job& job) {
    // Two passes: the first rejects a badly formed pair and packs each good one into a 64-bit key,
    // the second sorts the keys so that duplicates become neighbours. It costs 8 bytes an edge and
    // a sort, which is why check_job makes it optional.
    const sides s = job.s;
    std::vector<std::uint64_t> keys;
    keys.reserve(job.edges.size());
    for (const edge& p : job.edges) {
        const bool crossing = p.a < s.n1 && p.b >= s.n1 && p.b < s.n;
        // For a digraph the last test bars self-loops: with N = 5 the arc 2 -> 2 is stored {2, 7},
        // and 7 - 5 = 2 gives it away. crossing comes first, so p.b is at least s.n1 and the
        // unsigned subtraction cannot wrap.
        const bool formed = job.kind == chain_kind::undirected ? p.a != p.b && p.a < s.n && p.b < s.n
                            : job.kind == chain_kind::two_mode ? crossing
                                                               : crossing && p.b - s.n1 != p.a;
        if (!formed) return format("the pair %u %u does not fit the %s graph's nodes and form", p.a, p.b, kind_name(job.kind));
        // Ordering the ends makes {3, 1} and {1, 3} the same key, 1 in the upper half and 3 in the
        // lower. In the crossing kinds a is below n1 and b is not, so the order changes nothing
        // there.
        const std::uint32_t low = std::min(p.a, p.b), high = std::max(p.a, p.b);
        keys.push_back(std::uint64_t{low} << 32 | high);
    }
    std::sort(keys.begin(), keys.end());
    const auto twice = std::adjacent_find(keys.begin(), keys.end());
    if (twice != keys.end()) {
        // The pair is unpacked from its key, so it is named smaller node first, which may not be
        // the order it was given in.
        return format("the pair %u %u is given twice", std::uint32_t(*twice >> 32), std::uint32_t(*twice));
    }
    return "";
}

template <class... Rows>
std::vector<const char*> names_of() {
    return {Rows::module...};
}

}  // namespace

std::vector<const char*> representation_names() { return names_of<GRAPH_MODULE_ROWS>(); }

// The match is exact and case-sensitive; the names passed over are gathered on the way, so a
// refusal can list every choice.
std::string check_representation(const char* name) {
    if (!name) return "";
    std::string known;
    for (const char* row : representation_names()) {
        if (std::strcmp(name, row) == 0) return "";
        known += std::string(known.empty() ? "" : ", ") + row;
    }
    return format("no representation named %s; the list has %s", name, known.c_str());
}

// A digraph of 5 nodes becomes {5, 10}: each node appears once as a source, 0 to 4, and once as a
// target, 5 to 9. n1 is read only for a two-mode graph.
sides sides_for(chain_kind kind, std::uint32_t nodes, std::uint32_t n1) {
    if (kind == chain_kind::directed) return {nodes, 2 * nodes};
    if (kind == chain_kind::two_mode) return {n1, nodes};
    return {nodes, nodes};
}

chain_layout job_layout(const engine_job& job) {
    return job.automatic ? mixing_layout(job.samples, job.chains) : independent_layout(job.samples);
}

// False while the edges are still missing, whatever the graph turns out to be. A caller that plans
// before loading the graph must therefore ask again afterwards and plan anew if the answer is
// true.
bool job_keeps_image(const engine_job& job) {
    return job.automatic && !job.edges.empty() &&
           traced_by_share(job.kind, job.s, degree_sequence(job.s.n, job.edges), job.edges);
}

// The first failing test decides the message, and cheap tests come before the pass over the pairs.
// Zero chains gets through, as it stands for the default number.
std::string check_job(const engine_job& job, bool check_edges) {
    if (job.samples == 0 || job.samples > 10000000) return format("the samples are 1 to 10000000, got %u", job.samples);
    if (job.automatic && job.chains > job.samples) {
        return format("the chains are 1 to the samples' %u, got %u", job.samples, job.chains);
    }
    // Written as a negated range so that a NaN gap, for which both comparisons are false, is
    // refused too.
    if (job.automatic && !(job.gap > 0 && job.gap <= 1e6)) {
        return format("the gap is above 0 and at most 1e6 accepted swaps an edge, got %g", job.gap);
    }
    const bool directed = job.kind == chain_kind::directed;
    if (job.edges.size() < 2) {
        return format("a swap needs at least two %s, the graph has %zu", directed ? "arcs" : "edges", job.edges.size());
    }
    if (job.edges.size() > max_edges) return format("the graph has %zu edges, more than the %llu the chains index",
                                                    job.edges.size(), static_cast<unsigned long long>(max_edges));
    const sides s = job.s;
    // The bound on N is tested before the doubling: 2 * 2147483647 = 4294967294 still fits 32
    // bits, while a larger N would wrap and could match a wrong s.n.
    const bool formed = job.kind == chain_kind::undirected ? s.n1 == s.n
                        : directed                        ? s.n1 <= 2147483647u && s.n == 2 * s.n1
                                                          : s.n1 <= s.n;
    if (!formed) return format("the sides %u, %u do not fit the kind %s (sides_for)", s.n1, s.n, kind_name(job.kind));
    if (const constraints* k = job.constraints) {
        if (k->kind != job.kind || k->s.n1 != s.n1 || k->s.n != s.n) return "the constraints were prepared for another graph";
        if (k->connected && job.automatic) {
            return "a connected null model takes swaps S a sample, not automatic ones (its windows end at the samples)";
        }
    }
    // With check_edges false the caller vouches for the pairs: none malformed, none twice.
    return check_edges ? check_pairs(job) : "";
}

// The node count is the chains' s.n, so a digraph is sized by 2N and not by N, as the planner
// sizes copies for the chains' form.
graph_size job_size(const engine_job& job, std::uint64_t label_bytes) {
    return {job.kind, job.s.n, job.edges.size(), label_bytes};
}

run_plan plan_job(const engine_job& job, const graph_size& size, chain_range range) {
    run_ask ask;
    ask.graph = job.graph;
    ask.threads = job.threads;
    // The planner's unit of work is the chain, so this field gets the number of chains in the
    // range, not of samples; the two are equal only with one sample a chain.
    ask.samples = range.end - range.first;
    // A chain's trials: for chains that mix as expected from the graph's
    // size (the job's edges may not hold it yet); 0 swaps is the program's
    // default of 10 trials an edge, not yet set.
    const chain_layout l = job_layout(job);
    const std::uint32_t samples = chain_start(l, range.end) - chain_start(l, range.first);
    // Automatic chains are costed by the fullest one, rounding up: 10 samples over 4 chains give
    // (10 + 3) / 4 = 3. The test for zero samples also keeps an empty range from dividing by zero.
    ask.trials = !job.automatic ? (job.swaps ? job.swaps : 10 * size.edges)
                 : samples == 0 ? 0
                                : expected_chain_trials(size.edges, (samples + ask.samples - 1) / ask.samples, job.gap);
    ask.image = job_keeps_image(job);
    // Speeds without a machine name count as unmeasured, and the plan then takes the generic
    // machine figures.
    const bool measured = job.speeds && !job.speeds->machine.empty();
    return plan_run(rows_for<GRAPH_MODULE_ROWS>(size, job.speeds), ask, size,
                    measured ? job.speeds->machine_part : unmeasured_machine(), common::graph_memory());
}

// Sums each automatic chain by its own number of samples, so uneven chains are counted as they
// are. It works in double, where swaps times samples cannot wrap as 64-bit integers could. Unlike
// plan_job it reads the job's own edges, so the graph must be loaded.
double expected_trials(const engine_job& job, chain_range range) {
    const chain_layout l = job_layout(job);
    const std::uint32_t samples = chain_start(l, range.end) - chain_start(l, range.first);
    if (!job.automatic) return double(job.swaps) * samples;
    double trials = 0;
    for (std::uint32_t c = range.first; c < range.end; ++c) {
        trials += double(expected_chain_trials(job.edges.size(), chain_start(l, c + 1) - chain_start(l, c), job.gap));
    }
    return trials;
}

std::string fit_statistics(const engine_job& job, const run_plan& plan) {
    if (job.statistics.empty()) return "";
    const common::memory_limit& limit = common::graph_memory();
    // Every thread holds a copy, beside what all of them share. Where that already reaches the
    // limit the study is offered 0 bytes, as the unsigned subtraction would otherwise wrap to a
    // huge allowance.
    const std::uint64_t used = plan.shared_bytes + std::uint64_t{plan.threads} * plan.copy_bytes;
    return study_fit(job.statistics, user_nodes(job), job.s.n, job.edges.size(), job.samples, plan.threads,
                     used < limit.bytes ? limit.bytes - used : 0, limit.from);
}

study begin_study(const engine_job& job) {
    study st;
    study_begin(st, job.statistics, job.kind, job.s.n, job.s.n1, job.edges, job.samples);
    return st;
}

samples_report run_engine(const engine_job& job, const run_plan& plan, chain_range range, study* st,
                          const engine_sink& sink, engine_watch watch) {
    chain_job chains;
    chains.kind = job.kind;
    chains.s = job.s;
    chains.seed = job.seed;
    chains.layout = job_layout(job);
    chains.automatic = job.automatic;
    chains.trials = job.swaps;
    chains.gap = job.gap;
    chains.traces = job.traces;
    // A study's independent chains are checked: one sample has no study.
    chains.check_tail = !job.automatic && job.samples >= 2;
    chains.constraints = job.constraints;
    chains.threads = plan.threads;
    chains.prefetch = job.prefetch;
    chains.copy_reset = plan.copy_reset;
    chains.progress = watch.progress;
    chains.stop = watch.stop;
    const bool rows = st && !st->columns.empty();
    // r at the samples is the assortativity column where the study has one.
    std::size_t r_column = 0;
    // Testing rows first keeps a null st from being dereferenced. If the loop runs off the end
    // there is no such column, and the chains are told to compute r themselves.
    while (rows && r_column < st->columns.size() && std::strcmp(st->columns[r_column].row->name, "assortativity") != 0) {
        ++r_column;
    }
    chains.sample_r = !rows || r_column == st->columns.size();
    // Runs in the thread that made the sample. The row is filled before the sink sees it, and
    // sample k owns the values from columns * k on: with 3 columns, sample 4 starts at 12. Threads
    // therefore write to separate stretches without a lock.
    const sample_sink each = [&](std::uint32_t k, const std::vector<edge>& edges) {
        if (rows) study_sample(*st, k, edges);
        return sink(k, edges, rows ? &st->rows[st->columns.size() * std::size_t{k}] : nullptr);
    };
    samples_report r = run_on<GRAPH_MODULE_ROWS>(plan.module, chains, job.edges, range, each);
    if (!chains.sample_r && (job.automatic || chains.check_tail)) {
        // r.samples covers the range alone while the study's rows are numbered over the whole run,
        // hence the offset by the range's first sample.
        const std::uint32_t first = first_sample(r);
        for (std::uint32_t j = 0; j < r.samples.size(); ++j) {
            const std::size_t at = st->columns.size() * std::size_t{first + j} + r_column;
            r.samples[j].r = as_double(st->columns[r_column], st->rows[at]);
        }
    }
    return r;
}

namespace {

// The least, the median and the most of some values (none: zeros).
template <class T>
void spread_of(std::vector<T> v, T* out) {
    // The values come by copy, so sorting leaves the caller's order alone. An even count takes the
    // lower middle one: of 4 values, index (4 - 1) / 2 = 1.
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    out[0] = v.front();
    out[1] = v[(v.size() - 1) / 2];
    out[2] = v.back();
}

// P(X <= x) for X binomial (n, p), x < n.
double binomial_at_most(std::uint64_t x, std::uint64_t n, double p) {
    // Uses the identity between the binomial's lower tail and the regularized incomplete beta
    // function. For x = 0, n = 20, p = 0.1 it is 0.9^20, about 0.12. The early return keeps n - x,
    // an unsigned difference and a beta parameter, above zero.
    return x >= n ? 1.0 : incomplete_beta(double(n - x), double(x + 1), 1 - p);
}

// The share of a mixed chain's last windows that DF-GLS finds stationary
// is at least this: the least seen on eight networks (2E windows, 10 %).
constexpr double mixed_tail_power = 0.10;

// Takes only chains that ran to their end, so a stopped run is judged by what it finished.
// Automatic chains report their burn-in; independent ones count as tails only if their last window
// was tested.
void check_burn_ins(const engine_job& job, const samples_report& r, run_checks& c) {
    const std::uint64_t e = job.edges.size(), rule_e = rule_edges(e, r.trace_scale);
    const std::uint64_t bound = trace_rule_for(rule_e).bound * trace_rule_for(rule_e).stride;
    std::vector<std::uint64_t> burn, gaps;
    std::vector<double> shares;
    const chain_result* worst = nullptr;
    for (const chain_result& ch : r.chains) {
        if (!ch.ran) continue;
        ++c.chains;
        if (job.automatic) {
            c.settled += ch.settled;
            c.flat += ch.flat;
            burn.push_back(ch.burn_in.trials);
            gaps.push_back(ch.gap);
            shares.push_back(ch.share);
            // Of the chains that never settled, keeps the one with the highest last statistic, the
            // furthest from stationary, to quote in the single warning for them all.
            if (!ch.settled && (!worst || ch.last.statistic > worst->last.statistic)) worst = &ch;
        } else if (ch.tested) {
            ++c.tails;
            c.stationary_tails += ch.settled;
        }
    }
    spread_of(burn, c.burn_in);
    spread_of(shares, c.share);
    if (!gaps.empty()) c.gap[0] = *std::min_element(gaps.begin(), gaps.end()), c.gap[1] = *std::max_element(gaps.begin(), gaps.end());
    if (worst) {
        c.warnings.push_back(format("%u of %u chains reached the bound of %llu trials (%.0fE) with no stationary "
                                    "window (the last DF-GLS statistic up to %.3g against %.3g at 5 %%): their samples "
                                    "may still carry the observed network",
                                    c.chains - c.settled, c.chains,
                                    static_cast<unsigned long long>(bound), double(bound) / double(e),
                                    worst->last.statistic, worst->last.critical5));
    }
    if (c.tails) {
        c.tails_p = binomial_at_most(c.stationary_tails, c.tails, mixed_tail_power);
        // A few failed windows prove nothing, since even mixed chains often fail the test. With
        // none stationary, 43 tails give 0.9^43, about 0.011, and stay silent; 44 give about
        // 0.0097 and warn.
        if (c.tails_p < 0.01) {
            c.warnings.push_back(format("of the chains' last windows of %llu trials, %u of %u were stationary by DF-GLS "
                                        "at 5 %%, fewer than mixed chains give (at least %.0f %%, p %.2g): --swaps %llu "
                                        "may be too few for this graph; --swaps auto finds the burn-in",
                                        static_cast<unsigned long long>(traced_tail(job.swaps, rule_e)),
                                        c.stationary_tails, c.tails, 100 * mixed_tail_power, c.tails_p,
                                        static_cast<unsigned long long>(job.swaps)));
        }
    }
}

// The lag-1 test, the ESS and the first samples of one column or of r.
void check_column(const std::string& name, const sample_check& k, std::size_t samples, double bonferroni,
                  run_checks& c) {
    // Over successive calls the smallest p below the bound wins, so correlated_what names the
    // strongest evidence. A NaN p fails the comparison and flags nothing. The warning itself is
    // left to check_run, which writes one for all columns.
    if (k.lag1.p < bonferroni && (!c.correlated || k.lag1.p < c.correlated_p)) {
        c.correlated = true;
        c.correlated_p = k.lag1.p;
        c.correlated_what = format("lag-1 of %s %.3g, p %.2g", name.c_str(), k.lag1.rho, k.lag1.p);
    }
    // Below 100 samples the estimate is too rough to warn on.
    if (samples >= 100 && k.ess < 0.5 * double(samples)) {
        c.warnings.push_back(format("%s: effective sample size %.0f of %zu samples: its z and p are less sure than "
                                    "so many samples' would be", name.c_str(), k.ess, samples));
    }
    if (std::abs(k.first_z) > 4) {
        c.warnings.push_back(format("%s: the chains' first samples differ from their later ones by %.1f standard "
                                    "errors: the burn-in may be too short", name.c_str(), k.first_z));
    }
}

}  // namespace

// The burn-ins are judged first, then r, then each statistic. r is checked even without a study,
// from the values in the samples.
run_checks check_run(const engine_job& job, const samples_report& r, const study* st) {
    run_checks c;
    check_burn_ins(job, r, c);
    const std::vector<std::uint64_t> runs = chain_runs(r.layout, r.range);
    std::vector<double> rs;
    for (const sample_result& s : r.samples) rs.push_back(s.r);
    c.r = check_samples(rs.data(), rs.size(), runs);
    if (st) c.columns = study_figures(*st, r.layout, r.range);
    // The 1 % risk is shared among all lag-1 tests, the extra one being r's: with 4 columns each p
    // must fall below 0.01 / 5 = 0.002.
    const double bonferroni = 0.01 / double(c.columns.size() + 1);
    check_column("r", c.r, rs.size(), bonferroni, c);
    // Without a study c.columns is empty, so the loop body, which dereferences st, does not run.
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        check_column(column_name(st->columns[k]), c.columns[k].check, rs.size(), bonferroni, c);
    }
    if (c.correlated) {
        // Put at the front, ahead of the burn-in and column warnings already gathered. It suggests
        // twice the gap in use: 3.5 after a run at 1.75.
        c.warnings.insert(c.warnings.begin(),
                          format("successive samples are correlated (%s): a gap of %gE accepted swaps is too short "
                                 "for this graph; give --gap %g", c.correlated_what.c_str(), job.gap, 2 * job.gap));
    }
    return c;
}

}  // namespace edge_swaps
