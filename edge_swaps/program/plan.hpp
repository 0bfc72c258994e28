// The representation and the threads of a run, decided once, before the
// chains start, from the rows' data and the graph's size; and the memory
// that they take, held to the memory limit (process.hpp: half the machine's
// memory, or less under a cgroup's or a resource limit), which the notes and
// refusals name.
//
// The whole graph on a row: the representation (bytes(n), and edge_bytes(e)
// for the edges it holds), the edge array (8 bytes an edge), the degrees (4
// bytes a node), the labels and the pair table that reading or drawing it
// keeps.  Each thread's copy: the representation and the edge array twice
// (the chain's slots and the sample; the writers read the sample as it
// stands); the rest is shared, and with it the image the copies are reset
// from when the resets copy it (reset_by_copy).  A null model beyond the
// degrees (null_model.hpp) adds its own to each copy (--connected's lists
// and window) and to what they share (the blocks, the pool, the forbidden
// pairs).
//
// The time a run takes, as planned (run_seconds): K samples of S trials on
// T threads make their T copies at once (the bytes of each first written,
// which the kernel fills with zeros, and its edges set), then run
// ceil(K / T) rounds of S trials a chain, each chain at its rate when T
// chains run at once; between rounds each copy is reset and every sample is
// checked.  A row's rate depends on the bytes a copy takes: measured at a
// few sizes (row_speed), alone and among as many chains as the machine has
// cores (the crowd); between sizes by the bytes in log scale, and with T
// chains between alone and crowded as far as T is on the way from one to
// the crowd, or as T copies' bytes beyond a core's own cache, met in the
// shared last-level cache, slow a chain alone on the way to the crowd's:
// whichever is the farther.  The speeds are this machine's (calibration.hpp), or else
// the committed swap run's, which knows neither the making of a copy nor
// the chains' crowding: there a run's time is its rounds of trials.
//
// The representation is --graph, else the default: of the rows that hold
// the graph's nodes and whose whole graph fits the limit with at least one
// thread's copy, and of the threads whose copies fit (--threads, else any
// up to the cores the process may use, at most one a sample), the pair that
// takes the least time as planned; of the pairs within a tenth of that, the
// one that takes the least memory.  A row measured far below the graph's
// size (beyond its known_to) is chosen only when no row measured near it
// fits, a row without a speed only when no row with one fits, and where none
// fits, the one that takes least memory.
#pragma once

#include "edges.hpp"
#include "process.hpp"
#include "row.hpp"
#include "thread_clock.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace edge_swaps {

// A chain's trials a second on a row where its copy takes `bytes` (the
// representation and the chain's slots): alone, and as one of the
// machine's `cores` chains at once, each on its own copy.
struct rate_point {
    std::uint64_t bytes;
    double alone;
    double crowded;
};

// How fast a row runs here: its rates, by increasing bytes (none: not
// known), and what a sample's own work (its copy reset, its check) takes,
// an edge.
struct row_speed {
    std::vector<rate_point> points;
    std::uint32_t crowd = 1;  // the chains at once of the crowded rates (1: none measured)
    double edge_seconds = 0;
    std::uint64_t known_to = UINT64_MAX;  // the most bytes the rates are trusted for (beyond: carried on)
};

// The machine's part: a core's own cache, the last-level cache, and the first writes of fresh
// memory in bytes a second, one thread alone and each of `cores` at once
// (0: not known, the copies' making not weighed).
struct machine_speed {
    std::uint64_t own_cache = 0;   // no other core shares it (its L2)
    std::uint64_t last_level = 0;  // the last-level cache (0: not known)
    std::uint32_t cores = 1;
    double zero_alone = 0, zero_crowded = 0;
};

// A row's rates in the committed swap run as row_speed's points (alone and
// crowded the same), a copy's bytes at each from bytes_of(nodes, edges);
// known up to 16 times its largest point's bytes (ten times the edges of a
// row that grows with them, four times the nodes of a matrix), since that
// run knows nothing of the zeroing that a larger copy costs, and a row it
// measured on small graphs only must not be taken for the fastest on a
// large one.
template <class BytesOf>
row_speed committed_speed(std::span<const common::swap_point> rates, BytesOf bytes_of) {
    row_speed s;
    for (const common::swap_point& p : rates) s.points.push_back({bytes_of(p.nodes, p.edges), p.trials_per_s, p.trials_per_s});
    std::sort(s.points.begin(), s.points.end(), [](const rate_point& a, const rate_point& b) { return a.bytes < b.bytes; });
    if (!s.points.empty()) s.known_to = 16 * s.points.back().bytes;
    return s;
}

// What the plan takes of a row, for the graph at hand.
struct row_data {
    const char* module;
    const char* label;
    std::uint64_t node_limit;  // the most nodes it holds
    std::uint64_t bytes;       // bytes(n) at the graph's n; 0 where n is beyond node_limit
    std::uint64_t edge_bytes;  // edge_bytes(e) at the graph's e: what its edges take beyond bytes
    row_speed speed;           // this machine's, or the committed run's
    bool copies = false;       // it copies a graph's storage (common::row_copies)
};

// The graph a run swaps, as its representation holds it.
struct graph_size {
    chain_kind kind;
    std::uint32_t nodes;  // the representation's: a digraph's 2N
    std::uint64_t edges;
    std::uint64_t label_bytes;
    std::uint64_t copy_extra = 0;    // the null model's in each thread's copy (null_model.hpp)
    std::uint64_t shared_extra = 0;  // and shared by the threads
};

// What the options ask of the plan.
struct run_ask {
    const char* graph = nullptr;  // --graph, a name of the rows; null: the default
    std::uint32_t threads = 0;    // --threads; 0: the plan's, up to the cores
    std::uint32_t samples = 1;    // the chains the run makes (with --swaps S, one a sample)
    std::uint64_t trials = 0;     // a chain's (for chains that mix, as expected)
    std::uint32_t cores = 0;      // the cores the process may use; 0: usable_cores()
    bool image = false;           // the run keeps an image of the input beside the copies whatever their
                                  // resets do (chains that trace the observed share look its edges up in it)
};

struct run_plan {
    const char* module = nullptr;    // the representation
    const char* label = nullptr;     // its label
    std::uint32_t threads = 0;       // chains at once
    std::uint64_t copy_bytes = 0;    // a thread's copy
    std::uint64_t shared_bytes = 0;  // what all threads share, the image included
    bool copy_reset = false;         // the copies reset from an image by the row's copy
    double trials_per_s = 0;         // a chain's, as planned for those threads; 0: not known
    double seconds = 0;              // the run's time as planned; 0: not known
    std::string note;                // why fewer threads than asked, or ""
    std::string refusal;             // why the run cannot be made, or "": then nothing above is set
};

// The plan for a graph of that size on one of rows (each row's data at
// size.nodes), within limit.
run_plan plan_run(const std::vector<row_data>& rows, const run_ask& ask, const graph_size& size,
                  const machine_speed& machine, const common::memory_limit& limit);

// The time a run takes as planned (the header's model): `samples` samples
// of `trials` trials on `threads` chains of a row whose copies take
// copy_bytes each, over `edges` edges; 0 where the row's speed is not known.
double run_seconds(const row_speed& row, const machine_speed& machine, std::uint64_t copy_bytes, std::uint64_t edges,
                   std::uint64_t trials, std::uint32_t samples, std::uint32_t threads);

// A chain's trials a second on a row whose copies take `bytes`, with
// `threads` chains at once; 0 where not known (no points).
double chain_rate(const row_speed& row, const machine_speed& machine, std::uint64_t bytes, std::uint32_t threads);

// The whole graph of that size on a row.
std::uint64_t whole_graph_bytes(const row_data& row, const graph_size& size);

// The bytes of the table of a hash set of e 64-bit keys (Abseil's: a slot of
// 8 bytes and a control byte each, at a load of at most 7/8).
std::uint64_t pair_table_bytes(std::uint64_t e);

// Whether a thread's copy is reset between samples from an image, copying
// `bytes` of the representation's storage, rather than by 2E row operations
// on a graph of `edges` edges: the cheaper of the two.
bool reset_by_copy(std::uint64_t bytes, std::uint64_t edges);

struct thread_plan {
    std::uint32_t threads = 0;  // 0: refused
    std::string note;           // why fewer threads than asked, or ""
    std::string refusal;        // why none, or ""
};

// The threads for `samples` samples: `requested` (0: usable_cores()), at most
// samples, as many as fit copy_bytes each beside shared_bytes within limit.
thread_plan plan_threads(std::uint32_t requested, std::uint32_t samples, std::uint64_t copy_bytes,
                         std::uint64_t shared_bytes, const common::memory_limit& limit);

}  // namespace edge_swaps
