#include "engine.hpp"

#include "module_rows.hpp"
#include "process.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace edge_swaps {

namespace {

using common::format;

template <class Row>
row_data data_of(std::uint32_t n, std::uint64_t e) {
    const std::uint64_t limit = std::min<std::uint64_t>(Row::max_nodes, std::numeric_limits<typename Row::node>::max());
    return {Row::module, Row::label, limit, n <= limit ? Row::bytes(n) : 0, Row::edge_bytes(e), swap_rates_of<Row>,
            common::row_copies<Row>};
}

template <class... Rows>
std::vector<row_data> rows_for(const graph_size& size) {
    return {data_of<Rows>(size.nodes, size.edges)...};
}

// The chains on the row named module (one the plan chose).
template <class... Rows>
samples_report run_on(const char* module, const chain_job& job, const std::vector<edge>& start, chain_range range,
                      const sample_sink& sink) {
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
    const sides s = job.s;
    std::vector<std::uint64_t> keys;
    keys.reserve(job.edges.size());
    for (const edge& p : job.edges) {
        const bool crossing = p.a < s.n1 && p.b >= s.n1 && p.b < s.n;
        const bool formed = job.kind == chain_kind::undirected ? p.a != p.b && p.a < s.n && p.b < s.n
                            : job.kind == chain_kind::two_mode ? crossing
                                                               : crossing && p.b - s.n1 != p.a;
        if (!formed) return format("the pair %u %u does not fit the %s graph's nodes and form", p.a, p.b, kind_name(job.kind));
        const std::uint32_t low = std::min(p.a, p.b), high = std::max(p.a, p.b);
        keys.push_back(std::uint64_t{low} << 32 | high);
    }
    std::sort(keys.begin(), keys.end());
    const auto twice = std::adjacent_find(keys.begin(), keys.end());
    if (twice != keys.end()) {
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

std::string check_representation(const char* name) {
    if (!name) return "";
    std::string known;
    for (const char* row : representation_names()) {
        if (std::strcmp(name, row) == 0) return "";
        known += std::string(known.empty() ? "" : ", ") + row;
    }
    return format("no representation named %s; the list has %s", name, known.c_str());
}

sides sides_for(chain_kind kind, std::uint32_t nodes, std::uint32_t n1) {
    if (kind == chain_kind::directed) return {nodes, 2 * nodes};
    if (kind == chain_kind::two_mode) return {n1, nodes};
    return {nodes, nodes};
}

chain_layout job_layout(const engine_job& job) { return independent_layout(job.samples); }

std::string check_job(const engine_job& job, bool check_edges) {
    if (job.samples == 0 || job.samples > 10000000) return format("the samples are 1 to 10000000, got %u", job.samples);
    if (job.automatic) return "automatic swaps are not built yet";
    const bool directed = job.kind == chain_kind::directed;
    if (job.edges.size() < 2) {
        return format("a swap needs at least two %s, the graph has %zu", directed ? "arcs" : "edges", job.edges.size());
    }
    if (job.edges.size() > max_edges) return format("the graph has %zu edges, more than the %llu the chains index",
                                                    job.edges.size(), static_cast<unsigned long long>(max_edges));
    const sides s = job.s;
    const bool formed = job.kind == chain_kind::undirected ? s.n1 == s.n
                        : directed                        ? s.n1 <= 2147483647u && s.n == 2 * s.n1
                                                          : s.n1 <= s.n;
    if (!formed) return format("the sides %u, %u do not fit the kind %s (sides_for)", s.n1, s.n, kind_name(job.kind));
    return check_edges ? check_pairs(job) : "";
}

graph_size job_size(const engine_job& job, std::uint64_t label_bytes) {
    return {job.kind, job.s.n, job.edges.size(), label_bytes};
}

run_plan plan_job(const engine_job& job, const graph_size& size, chain_range range) {
    return plan_run(rows_for<GRAPH_MODULE_ROWS>(size), job.graph, size, job.threads, range.end - range.first,
                    common::graph_memory());
}

std::string fit_statistics(const engine_job& job, const run_plan& plan) {
    if (job.statistics.empty()) return "";
    const common::memory_limit& limit = common::graph_memory();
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
    chains.trials = job.swaps;
    chains.threads = plan.threads;
    chains.prefetch = job.prefetch;
    chains.copy_reset = plan.copy_reset;
    chains.progress = watch.progress;
    chains.stop = watch.stop;
    const bool rows = st && !st->columns.empty();
    const sample_sink each = [&](std::uint32_t k, const std::vector<edge>& edges) {
        if (rows) study_sample(*st, k, edges);
        return sink(k, edges, rows ? &st->rows[st->columns.size() * std::size_t{k}] : nullptr);
    };
    return run_on<GRAPH_MODULE_ROWS>(plan.module, chains, job.edges, range, each);
}

}  // namespace edge_swaps
