// edge_swaps._engine: the swap program's engine (engine.hpp) for the Python
// package edge_swaps, which turns the graphs users hold into the arrays here
// and the arrays back into their graphs.  Nothing here decides what the
// program decides: a job is checked, planned and run by the engine's own
// functions, so that a seed gives the same samples and rows through Python as
// through the command line, and every refusal is the program's message.
//
// Interface (the package's _engine.py names the rest):
//   Job(kind, nodes, n1, edges, options)  the job, checked and planned for the
//       whole run, with the observed graph's statistics computed; edges an
//       (E, 2) uint32 array in the caller's numbering (below), options a dict
//       of the job_options table's keys
//   Job.run(first, end, graphs)  a Run of the chains [first, end)
//   Job.rows(first, end) / Job.set_rows(first, rows)  the samples' rows, raw
//   Job.summaries()  each column's summary over the rows held
//   Run.next()  (k, edges) in sample order, None at the end; Run.wait();
//       Run.close(); Run.figures()
//   summarise(observed, values)  the study's summary of any column of numbers
//
// The null model beyond the degrees is options too (connected, keep_mutual,
// blocks: a block a node; fixed, forbidden: (F, 2) pairs; labels: a node's
// name in the messages), prepared as the program's make_null_model prepares
// them, with prepare_constraints, once the job's edges are in.
//
// The caller's numbering: undirected, nodes 0..n-1; directed, the arc
// tail -> head as (tail, head), nodes 0..N-1; two-mode, (a, x) with side one's
// a in 0..n1-1 and side two's x in 0..n2-1, each side numbered on its own.
// The chains' form (engine.hpp) adds N or n1 to the second column; the copy
// in and the copy out are the only places that know it.
//
// Threads.  A run's chains go on a thread of their own (run_engine's, which
// starts the plan's threads); Python waits for them without the GIL, a tenth
// of a second at a time, looking at its signals between (Ctrl-C sets the
// engine's stop: the chains end within a chunk of trials, some tens of
// milliseconds, and the wait raises KeyboardInterrupt).  The chains' threads
// never touch Python.
//
// Layout.  A job: the graph in the chains' form (8 bytes an edge) and the
// study (study.hpp: the observed row, and K rows of 8 bytes a column).  A run
// that hands the graphs over copies each sample once, into the (E, 2) array
// NumPy is then given without another copy (8 E bytes); the samples made
// before their turn are held until it comes, at most `window` of them (T
// threads times the longest chain's samples, plus T), beyond which a chain
// waits for the caller: T + the window's samples in memory at once, however
// many the run makes.
#include "engine.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

using namespace edge_swaps;

using edge_array = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>;
using row_array = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>;

chain_kind kind_named(const std::string& name) {
    for (const chain_kind kind : {chain_kind::undirected, chain_kind::directed, chain_kind::two_mode}) {
        if (name == kind_name(kind)) return kind;
    }
    throw py::value_error("no kind named '" + name + "'; the kinds are undirected, directed and two-mode");
}

// What the chains' form adds to a pair's second node (engine.hpp).
std::uint32_t second_offset(const engine_job& job) { return job.kind == chain_kind::undirected ? 0 : job.s.n1; }

// An integer option of 0 to max, as the engine's field holds it; the engine
// judges the value within that (check_job).
std::uint64_t count_option(const char* name, const py::handle& value, std::uint64_t max) {
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be an integer, got " + std::string(py::repr(value)));
    }
    // A negative integer or one past 64 bits is an OverflowError here.
    const unsigned long long v = PyLong_AsUnsignedLongLong(value.ptr());
    const bool fits = !PyErr_Occurred() && v <= max;
    PyErr_Clear();
    if (!fits) {
        throw py::value_error(std::string(name) + " must be 0 to " + std::to_string(max) + ", got " +
                              std::string(py::str(value)));
    }
    return v;
}

struct job_handle {
    engine_job job;
    std::string representation;  // job.graph points into it
    bool swaps_given = false;    // else the program's default
    bool automatic_given = false;  // swaps="auto"
    run_plan plan;               // the whole run's
    study st;
    // The null model beyond the degrees, job.constraints where `constrained`:
    // its options in the chains' numbering, prepared once the edges are in.
    constraints model;
    bool constrained = false;
    std::vector<edge> fixed, forbidden;  // the pairs given
    std::vector<std::string> labels;     // a node's label in the messages (empty: its number)
};

// An (F, 2) array of pairs in the caller's numbering as the chains' pairs.
std::vector<edge> chain_pairs(const engine_job& job, const edge_array& pairs);

// The job's options as the package passes them, one row a key: a new
// engine option is one row here and one in the package's table.
struct job_option {
    const char* key;
    void (*set)(job_handle& h, const py::handle& value);
};

const job_option job_options[] = {
    {"seed", [](job_handle& h, const py::handle& v) { h.job.seed = count_option("seed", v, ~std::uint64_t{0}); }},
    {"samples", [](job_handle& h, const py::handle& v) { h.job.samples = std::uint32_t(count_option("samples", v, 0xffffffffu)); }},
    {"swaps", [](job_handle& h, const py::handle& v) {
         h.job.swaps = count_option("swaps", v, ~std::uint64_t{0});
         h.swaps_given = true;
     }},
    {"automatic", [](job_handle& h, const py::handle& v) { h.job.automatic = h.automatic_given = v.cast<bool>(); }},
    {"chains", [](job_handle& h, const py::handle& v) {
         h.job.chains = std::uint32_t(count_option("chains", v, 0xffffffffu));
         if (h.job.chains == 0) throw py::value_error("chains takes 1 to the samples, got 0");
     }},
    {"gap", [](job_handle& h, const py::handle& v) { h.job.gap = v.cast<double>(); }},
    {"threads", [](job_handle& h, const py::handle& v) { h.job.threads = std::uint32_t(count_option("threads", v, 0xffffffffu)); }},
    {"representation", [](job_handle& h, const py::handle& v) {
         if (v.is_none()) return;
         h.representation = v.cast<std::string>();
         h.job.graph = h.representation.c_str();
     }},
    {"statistics", [](job_handle& h, const py::handle& v) {
         std::string list;
         bool any = false;
         for (const py::handle name : v) {
             if (any) list += ',';
             list += name.cast<std::string>();
             any = true;
         }
         if (!any) return;
         if (std::string why = choose_statistics(h.job.kind, list, h.job.statistics); !why.empty()) {
             throw py::value_error("statistics: " + why);
         }
     }},
    {"prefetch", [](job_handle& h, const py::handle& v) { h.job.prefetch = v.cast<bool>(); }},
    {"connected", [](job_handle& h, const py::handle& v) { h.constrained |= h.model.connected = v.cast<bool>(); }},
    {"keep_mutual", [](job_handle& h, const py::handle& v) {
         if (!v.cast<bool>()) return;
         if (h.job.kind != chain_kind::directed) {
             throw py::value_error(std::string("keep_mutual keeps a digraph's mutual pairs, and the input is ") +
                                   (h.job.kind == chain_kind::two_mode ? "a two-mode network" : "undirected") +
                                   ": give a directed graph, or kind='directed' for an edge array");
         }
         h.constrained = h.model.keep_mutual = true;
     }},
    {"blocks", [](job_handle& h, const py::handle& v) {
         const auto blocks = v.cast<py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>>();
         const std::uint32_t nodes = h.job.kind == chain_kind::directed ? h.job.s.n1 : h.job.s.n;
         if (blocks.ndim() != 1 || std::uint64_t(blocks.size()) != nodes) {
             throw py::value_error("blocks: a block a node, " + std::to_string(nodes) + " of them, got " +
                                   std::to_string(blocks.size()));
         }
         std::vector<std::uint32_t>& block = h.model.block;
         block.resize(std::size_t(blocks.size()));  // copied as bytes: the array may start at any address
         if (!block.empty()) std::memcpy(block.data(), blocks.data(), block.size() * sizeof(std::uint32_t));
         // A digraph's heads are its nodes again.
         if (h.job.kind == chain_kind::directed) block.insert(block.end(), block.begin(), block.end());
         h.constrained = true;
     }},
    {"fixed", [](job_handle& h, const py::handle& v) {
         h.fixed = chain_pairs(h.job, v.cast<edge_array>());
         h.constrained = true;
     }},
    {"forbidden", [](job_handle& h, const py::handle& v) {
         h.forbidden = chain_pairs(h.job, v.cast<edge_array>());
         h.constrained = true;
     }},
    {"labels", [](job_handle& h, const py::handle& v) { h.labels = v.cast<std::vector<std::string>>(); }},
};

void set_options(job_handle& h, const py::dict& options) {
    for (const auto& [key, value] : options) {
        const std::string name = key.cast<std::string>();
        const auto row = std::find_if(std::begin(job_options), std::end(job_options),
                                      [&](const job_option& o) { return name == o.key; });
        if (row == std::end(job_options)) throw py::value_error("the engine has no option named '" + name + "'");
        row->set(h, value);
    }
}

std::vector<edge> chain_pairs(const engine_job& job, const edge_array& pairs) {
    if (pairs.ndim() != 2 || pairs.shape(1) != 2) throw py::value_error("node pairs are an (F, 2) array");
    const std::uint32_t offset = second_offset(job);
    const std::uint64_t second_end = job.kind == chain_kind::undirected ? job.s.n : job.s.n - offset;
    // Read as bytes, as the edges are: an unpickled array may start at any address.
    const auto* bytes = reinterpret_cast<const unsigned char*>(pairs.data());
    std::vector<edge> out;
    for (py::ssize_t i = 0; i < pairs.shape(0); ++i) {
        std::uint32_t p[2];
        std::memcpy(p, bytes + sizeof p * std::size_t(i), sizeof p);
        const std::uint32_t a = p[0], b = p[1];
        if (a >= job.s.n1 || b >= second_end) {
            throw py::value_error("the pair " + std::to_string(a) + " " + std::to_string(b) + " names no node of the graph");
        }
        out.push_back({a, b + offset});
    }
    return out;
}

// The null model's constraints prepared for the job's edges, as the
// program's make_null_model prepares them; "" or why the graph cannot run so.
std::string prepare_model(job_handle& h) {
    engine_job& job = h.job;
    constraints& k = h.model;
    k.kind = job.kind;
    k.s = job.s;
    const bool directed = job.kind == chain_kind::directed;
    auto label = [&](std::uint32_t v) { return v < h.labels.size() ? h.labels[v] : std::to_string(v); };
    auto named = [&](edge p) { return label(p.a) + " " + label(directed ? p.b - job.s.n1 : p.b); };
    k.forbidden = make_pair_set(h.forbidden);
    // Said before the input's own faults: no input can hold such a pair and lack it.
    for (const edge& p : h.fixed) {
        if (pair_set_has(k.forbidden, pair_key(p.a, p.b))) {
            return "the pair " + named(p) + " is both fixed and forbidden: no sample can keep it and lack it";
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> slot_of(job.edges.size());
    for (std::uint32_t m = 0; m < job.edges.size(); ++m) slot_of[m] = {pair_key(job.edges[m].a, job.edges[m].b), m};
    std::sort(slot_of.begin(), slot_of.end());
    std::vector<std::uint32_t> slots;
    for (const edge& p : h.fixed) {
        const std::uint64_t key = pair_key(p.a, p.b);
        const auto at = std::lower_bound(slot_of.begin(), slot_of.end(), std::pair{key, 0u});
        if (at == slot_of.end() || at->first != key) {
            return "fixed: the pair " + named(p) + " is no " + (directed ? "arc" : "edge") +
                   " of the input: a sample keeps only what the input holds";
        }
        slots.push_back(at->second);
    }
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    job.constraints = &k;
    return prepare_constraints(k, job.edges, slots, named);
}

std::shared_ptr<job_handle> make_job(const std::string& kind, std::uint32_t nodes, std::uint32_t n1,
                                     const edge_array& edges, const py::dict& options) {
    auto h = std::make_shared<job_handle>();
    engine_job& job = h->job;
    job.kind = kind_named(kind);
    job.s = sides_for(job.kind, nodes, n1);
    if (edges.ndim() != 2 || edges.shape(1) != 2) throw py::value_error("the edges are an (E, 2) array");
    set_options(*h, options);
    const std::uint32_t offset = second_offset(job);
    // Read as bytes: an array unpickled from a message (a Dask worker's) may start at any address.
    const auto* pairs = reinterpret_cast<const unsigned char*>(edges.data());
    job.edges.resize(std::size_t(edges.shape(0)));
    for (std::size_t i = 0; i < job.edges.size(); ++i) {
        std::uint32_t p[2];
        std::memcpy(p, pairs + sizeof p * i, sizeof p);
        // In 64 bits: a second node beyond the sides must stay beyond them for check_job to see it.
        const std::uint64_t b = std::uint64_t{p[1]} + offset;
        job.edges[i] = {p[0], b > 0xffffffffu ? 0xffffffffu : std::uint32_t(b)};
    }
    // The swaps not given: the program's default, chains that mix for more
    // than one sample, else 10 trials an edge.
    // A connected null model takes independent chains (its windows end at the samples).
    if (h->model.connected && h->automatic_given) {
        throw py::value_error("connected takes swaps=S (independent chains, each sample the end of a window), not swaps='auto'");
    }
    if (!h->automatic_given && !h->swaps_given) job.automatic = job.samples > 1 && !h->model.connected;
    if (!job.automatic && !h->swaps_given) job.swaps = 10 * std::uint64_t{job.edges.size()};
    if (!job.automatic && job.chains) {
        throw py::value_error("chains is for the automatic swaps: give swaps='auto' (the default with samples above 1)");
    }
    std::string why;
    {
        py::gil_scoped_release free;
        why = check_job(job, true);
        if (why.empty() && h->constrained) why = prepare_model(*h);
        if (why.empty()) why = check_representation(job.graph);
        if (why.empty()) {
            h->plan = plan_job(job, job_size(job, 0), whole_range(job_layout(job)));
            why = h->plan.refusal;
        }
        if (why.empty()) why = fit_statistics(job, h->plan);
        if (why.empty()) h->st = begin_study(job);
    }
    if (!why.empty()) throw py::value_error(why);
    return h;
}

std::size_t column_count(const job_handle& h) { return h.st.columns.size(); }

// The rows of samples [first, end) as an (end - first, columns) array of
// their raw 8-byte values.
row_array rows_of(const job_handle& h, std::uint32_t first, std::uint32_t end) {
    if (first > end || end > h.job.samples) throw py::value_error("no such samples");
    const std::size_t width = column_count(h);
    row_array out({std::size_t(end - first), width});
    if (width) std::memcpy(out.mutable_data(), &h.st.rows[first * width], (end - first) * width * 8);
    return out;
}

void set_rows(job_handle& h, std::uint32_t first, const row_array& rows) {
    const std::size_t width = column_count(h);
    if (rows.ndim() != 2 || std::size_t(rows.shape(1)) != width || first + std::uint64_t(rows.shape(0)) > h.job.samples) {
        throw py::value_error("the rows do not fit the study");
    }
    if (width) std::memcpy(&h.st.rows[first * width], rows.data(), std::size_t(rows.shape(0)) * width * 8);
}

const char* state_name(summary_state s) {
    switch (s) {
        case summary_state::varies: return "varies";
        case summary_state::constant: return "constant";
        case summary_state::one_sample: return "one_sample";
        case summary_state::not_defined: return "not_defined";
    }
    return "";
}

py::tuple summary_tuple(const statistic_summary& m) {
    return py::make_tuple(m.observed, m.mean, m.sd, m.z, m.p, state_name(m.state));
}

// A chain's figures that check_run reads, a double each (the trials below
// 2^53, exact): ran, settled, flat, tested, the burn-in's trials, the gap's
// trials, the observed share, the last DF-GLS statistic and its 5 % value.
constexpr std::size_t chain_field_count = 9;

void put_chain(const chain_result& c, double* f) {
    const double v[chain_field_count] = {double(c.ran), double(c.settled), double(c.flat), double(c.tested),
                                         double(c.burn_in.trials), double(c.gap), c.share, c.last.statistic,
                                         c.last.critical5};
    std::copy(v, v + chain_field_count, f);
}

chain_result get_chain(const double* f) {
    chain_result c;
    c.ran = f[0] != 0, c.settled = f[1] != 0, c.flat = f[2] != 0, c.tested = f[3] != 0;
    c.burn_in.trials = std::uint64_t(f[4]);
    c.gap = std::uint64_t(f[5]);
    c.share = f[6];
    c.last.statistic = f[7];
    c.last.critical5 = f[8];
    return c;
}

// The chains [first, end) of a job, run on a thread of their own, each
// sample's edges (when `graphs`) handed to Python in sample order.
class chain_run {
public:
    chain_run(std::shared_ptr<job_handle> h, std::uint32_t first, std::uint32_t end, bool graphs)
        : h_(std::move(h)), graphs_(graphs) {
        const chain_layout layout = job_layout(h_->job);
        if (first >= end || end > layout.chains) throw py::value_error("no such chains");
        const chain_range range{first, end};
        plan_ = plan_job(h_->job, job_size(h_->job, 0), range);
        if (!plan_.refusal.empty()) throw py::value_error(plan_.refusal);
        next_ = chain_start(layout, first);
        end_ = chain_start(layout, end);
        const std::uint32_t longest = layout.samples / layout.chains + (layout.samples % layout.chains != 0);
        window_ = plan_.threads * longest + plan_.threads;
        runner_ = std::thread([this, range] { run(range); });
    }
    ~chain_run() { close(); }
    chain_run(const chain_run&) = delete;
    chain_run& operator=(const chain_run&) = delete;

    // (k, edges) for the next sample in order, or None after the last; the
    // run's failure raised where its sample would have been.
    py::object next() {
        wait_until([this] { return held_.count(next_) || done_; });
        std::unique_ptr<std::uint32_t[]> edges;
        std::uint32_t k = 0;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            const auto it = held_.find(next_);
            if (it == held_.end()) {
                if (!report_.error.empty()) throw std::runtime_error(report_.error);
                if (next_ < end_) throw std::runtime_error("the chains were stopped before sample " + std::to_string(next_));
                return py::none();
            }
            k = next_++;
            edges = std::move(it->second);
            held_.erase(it);
        }
        changed_.notify_all();
        const std::size_t e = h_->job.edges.size();
        std::uint32_t* data = edges.release();
        py::capsule owner(data, [](void* p) { delete[] static_cast<std::uint32_t*>(p); });
        return py::make_tuple(k, py::array_t<std::uint32_t>({e, std::size_t{2}}, data, owner));
    }

    // Until the chains are done; their failure raised.
    void wait() {
        wait_until([this] { return done_; });
        if (!report_.error.empty()) throw std::runtime_error(report_.error);
    }

    // The chains told to stop (those not finished make no sample), from any
    // thread, without waiting for them.
    void stop() {
        stop_ = true;
        changed_.notify_all();
    }

    // Stopped, and their thread joined.
    void close() {
        stop();
        if (runner_.joinable()) {
            py::gil_scoped_release free;
            runner_.join();
        }
    }

    // What the checks of mixing read of the run's report (check_run), as
    // arrays that a Dask part sends back: each sample's r, and a row a chain
    // of chain_fields.
    py::tuple mixing() {
        wait();
        py::array_t<double> r(py::ssize_t(report_.samples.size()));
        for (std::size_t i = 0; i < report_.samples.size(); ++i) r.mutable_at(i) = report_.samples[i].r;
        py::array_t<double> chains({report_.chains.size(), chain_field_count});
        for (std::size_t c = 0; c < report_.chains.size(); ++c) put_chain(report_.chains[c], &chains.mutable_at(c, 0));
        return py::make_tuple(report_.range.first, r, chains);
    }

    py::dict figures() {
        wait();
        chain_counts all;
        for (const sample_result& s : report_.samples) add_counts(all, s.counts);
        py::dict d;
        d["representation"] = plan_.module;
        d["threads"] = report_.threads;
        d["thread_note"] = plan_.note;
        d["samples"] = report_.samples.size();
        d["trials"] = all.trials;
        d["accepted"] = all.accepted;
        d["wall_s"] = double(report_.wall_ns) * 1e-9;
        return d;
    }

private:
    void run(chain_range range) {
        samples_report r;
        try {
            r = run_engine(h_->job, plan_, range, &h_->st,
                           [this](std::uint32_t k, const std::vector<edge>& edges, const statistic_value*) {
                               return hand_over(k, edges);
                           },
                           engine_watch{&progress_, &stop_});
        } catch (const std::exception& x) {
            r.error = x.what();
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            report_ = std::move(r);
            done_ = true;
        }
        changed_.notify_all();
    }

    // From a chain's thread: the sample copied out in the caller's numbering
    // and held until its turn, once the window has room for it.
    std::string hand_over(std::uint32_t k, const std::vector<edge>& edges) {
        if (!graphs_) return "";
        const std::uint32_t offset = second_offset(h_->job);
        auto out = std::make_unique<std::uint32_t[]>(2 * edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            out[2 * i] = edges[i].a;
            out[2 * i + 1] = edges[i].b - offset;
        }
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return stop_ || k < next_ + window_; });
        if (!stop_) held_.emplace(k, std::move(out));
        hold.unlock();
        changed_.notify_all();
        return "";
    }

    // Waits without the GIL until ready() (under the lock), a tenth of a
    // second at a time, Python's signal handlers run between: one that
    // raises (Ctrl-C's KeyboardInterrupt) stops the chains and is raised.
    template <class Ready>
    void wait_until(Ready ready) {
        for (;;) {
            bool now;
            {
                py::gil_scoped_release free;
                std::unique_lock<std::mutex> hold(lock_);
                now = changed_.wait_for(hold, std::chrono::milliseconds(100), ready);
            }
            if (now) return;
            if (PyErr_CheckSignals() != 0) {
                py::error_already_set raised;
                close();
                throw raised;
            }
        }
    }

    std::shared_ptr<job_handle> h_;
    bool graphs_;
    run_plan plan_;
    std::atomic<bool> stop_{false};
    progress_counts progress_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Under lock_:
    std::map<std::uint32_t, std::unique_ptr<std::uint32_t[]>> held_;  // made before their turn
    std::uint32_t next_ = 0;    // the next sample to hand over
    std::uint32_t end_ = 0;     // one past the range's last sample
    std::uint32_t window_ = 0;  // held samples are below next_ + window_
    bool done_ = false;
    samples_report report_;
    std::thread runner_;  // last: started once the rest is made
};

// A column's figures beside its summary, under the keys and in the order of
// the program's JSON: the table (where it is defined) and the checks.
py::dict figures_dict(const column_figures& f) {
    py::dict d;
    const null_table& t = f.table;
    if (t.defined) {
        d["above"] = t.above;
        d["below"] = t.below;
        d["p_above"] = t.p_above;
        d["p_below"] = t.p_below;
        d["p_interval"] = py::make_tuple(t.p_interval.low, t.p_interval.high);
        d["q025"] = t.q025;
        d["q975"] = t.q975;
    }
    d["lag1"] = f.check.lag1.rho;
    d["lag1_p"] = f.check.lag1.p;
    d["ess"] = f.check.ess;
    d["first_z"] = f.check.first_z;
    return d;
}

// The checks of mixing over the whole run (check_run), from every part's
// mixing() in any order: whether the gap is too short, the test that says
// so, and the warnings.
py::dict check_mixing(const job_handle& h, const py::list& parts) {
    samples_report r;
    r.layout = job_layout(h.job);
    r.range = whole_range(r.layout);
    r.samples.resize(h.job.samples);
    r.chains.resize(r.layout.chains);
    std::vector<bool> seen(r.layout.chains);
    for (const py::handle part : parts) {
        const auto [first, rs, chains] = part.cast<std::tuple<std::uint32_t, py::array_t<double, py::array::c_style | py::array::forcecast>,
                                                              py::array_t<double, py::array::c_style | py::array::forcecast>>>();
        if (chains.ndim() != 2 || std::size_t(chains.shape(1)) != chain_field_count) {
            throw py::value_error("a part's figures do not fit the run");
        }
        const std::size_t n = std::size_t(chains.shape(0));
        if (first + std::uint64_t(n) > r.layout.chains ||
            chain_start(r.layout, first) + std::uint64_t(rs.size()) > h.job.samples) {
            throw py::value_error("a part's figures do not fit the run");
        }
        std::vector<double> copy(std::size_t(chains.size()));  // aligned, wherever the array starts
        if (!copy.empty()) std::memcpy(copy.data(), chains.data(), copy.size() * sizeof(double));
        for (std::size_t c = 0; c < n; ++c) {
            r.chains[first + c] = get_chain(&copy[c * chain_field_count]);
            seen[first + c] = true;
        }
        for (py::ssize_t i = 0; i < rs.size(); ++i) {
            double v;
            std::memcpy(&v, reinterpret_cast<const char*>(rs.data()) + i * sizeof v, sizeof v);
            r.samples[chain_start(r.layout, first) + std::size_t(i)].r = v;
        }
    }
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) throw py::value_error("the parts do not cover the run");
    run_checks c;
    {
        py::gil_scoped_release free;
        c = check_run(h.job, r, h.st.columns.empty() ? nullptr : &h.st);
    }
    py::dict d;
    d["correlated"] = c.correlated;
    d["correlated_what"] = c.correlated_what;
    d["gap"] = h.job.gap;
    d["warnings"] = c.warnings;
    py::list columns;
    for (const column_figures& f : c.columns) columns.append(figures_dict(f));
    d["columns"] = columns;
    return d;
}

// The figures_dict of any column of the whole run's samples (a callable's).
py::dict column_figures_of(const job_handle& h, double observed, const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
    std::vector<double> copy(std::size_t(values.size()));  // aligned, wherever the array starts
    if (!copy.empty()) std::memcpy(copy.data(), values.data(), copy.size() * sizeof(double));
    const chain_layout l = job_layout(h.job);
    if (copy.size() != h.job.samples) throw py::value_error("a value a sample of the run");
    column_figures f;
    f.table = tabulate_null(observed, copy.data(), copy.size());
    f.check = check_samples(copy.data(), copy.size(), chain_runs(l, whole_range(l)));
    return figures_dict(f);
}

py::list column_list(const job_handle& h) {
    py::list out;
    for (const statistic_column& c : h.st.columns) {
        out.append(py::make_tuple(c.row->name, c.row->parts[c.part].name, c.row->parts[c.part].count));
    }
    return out;
}

py::list statistic_list() {
    py::list out;
    for (std::uint32_t i = 0; i < statistic_row_count; ++i) {
        const statistic_row& r = statistic_rows[i];
        py::list parts;
        for (std::uint32_t p = 0; p < r.part_count; ++p) parts.append(r.parts[p].name);
        out.append(py::make_tuple(kind_name(r.kind), r.name, r.definition, parts));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The engine of edge_swaps (the package edge_swaps calls it; see its help).";
    m.attr("version") = PROJECT_VERSION;
    m.def("representations", [] {
        py::list out;
        for (const char* name : representation_names()) out.append(name);
        return out;
    });
    m.def("statistics", &statistic_list);
    m.def("summarise", [](double observed, const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
        std::vector<double> copy(std::size_t(values.size()));  // aligned, wherever the array starts
        if (!copy.empty()) std::memcpy(copy.data(), values.data(), copy.size() * sizeof(double));
        return summary_tuple(summarise(observed, copy.data(), copy.size()));
    });

    py::class_<job_handle, std::shared_ptr<job_handle>>(m, "Job")
        .def(py::init(&make_job), py::arg("kind"), py::arg("nodes"), py::arg("n1"), py::arg("edges"), py::arg("options"))
        .def_property_readonly("samples", [](const job_handle& h) { return h.job.samples; })
        .def_property_readonly("chains", [](const job_handle& h) { return job_layout(h.job).chains; })
        .def("chain_start", [](const job_handle& h, std::uint32_t c) {
            const chain_layout l = job_layout(h.job);
            if (c > l.chains) throw py::value_error("no such chain");
            return chain_start(l, c);
        })
        .def("part", [](const job_handle& h, std::uint32_t i, std::uint32_t n) {
            const chain_layout l = job_layout(h.job);
            if (i < 1 || i > n || n > l.chains) throw py::value_error("no such part");
            const chain_range r = part_range(l, i, n);
            return py::make_tuple(r.first, r.end);
        })
        .def_property_readonly("swaps", [](const job_handle& h) { return h.job.swaps; })
        .def_property_readonly("representation", [](const job_handle& h) { return h.plan.module; })
        .def_property_readonly("threads", [](const job_handle& h) { return h.plan.threads; })
        .def_property_readonly("columns", &column_list)
        .def_property_readonly("observed", [](const job_handle& h) {
            row_array out(py::ssize_t(column_count(h)));
            if (column_count(h)) std::memcpy(out.mutable_data(), h.st.observed.data(), column_count(h) * 8);
            return out;
        })
        .def("rows", &rows_of)
        .def("set_rows", &set_rows)
        .def("summaries", [](const job_handle& h) {
            py::list out;
            for (const statistic_summary& s : study_summaries(h.st, 0, h.job.samples)) out.append(summary_tuple(s));
            return out;
        })
        .def_property_readonly("automatic", [](const job_handle& h) { return h.job.automatic; })
        .def("check_mixing", &check_mixing)
        .def("column_figures", &column_figures_of)
        .def("run", [](const std::shared_ptr<job_handle>& h, std::uint32_t first, std::uint32_t end, bool graphs) {
            return std::make_unique<chain_run>(h, first, end, graphs);
        });

    py::class_<chain_run>(m, "Run")
        .def("next", &chain_run::next)
        .def("wait", &chain_run::wait)
        .def("stop", &chain_run::stop)
        .def("close", &chain_run::close)
        .def("mixing", &chain_run::mixing)
        .def("figures", &chain_run::figures);
}
