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
// The representation is --graph, else the default (default_row): of the
// rows that hold the graph's nodes and whose whole graph fits the limit
// with at least one thread's copy, the one with the most trials a second in
// all, its rate in the committed swap run at the measured node count
// nearest N in log scale times the threads whose copies fit (one for a
// single sample), so that with many samples the representation and the
// thread count are chosen together: a representation that is fastest alone
// but whose copies fit only a few threads loses to one that runs on all.
#pragma once

#include "edges.hpp"
#include "process.hpp"
#include "row.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace edge_swaps {

// What the plan takes of a row, for the graph at hand.
struct row_data {
    const char* module;
    const char* label;
    std::uint64_t node_limit;       // the most nodes it holds
    std::uint64_t bytes;            // bytes(n) at the graph's n; 0 where n is beyond node_limit
    std::uint64_t edge_bytes;       // edge_bytes(e) at the graph's e: what its edges take beyond bytes
    std::span<const common::swap_point> rates;  // measured in the committed swap run; none: not measured
    bool copies = false;                        // it copies a graph's storage (common::row_copies)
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

struct run_plan {
    const char* module = nullptr;    // the representation
    const char* label = nullptr;     // its label
    std::uint32_t threads = 0;       // chains at once
    std::uint64_t copy_bytes = 0;    // a thread's copy
    std::uint64_t shared_bytes = 0;  // what all threads share, the image included
    bool copy_reset = false;         // the copies reset from an image by the row's copy
    double trials_per_s = 0;         // a chain's, in the committed swap run near the graph's size; 0: not measured
    std::string note;                // why fewer threads than asked, or ""
    std::string refusal;             // why the run cannot be made, or "": then nothing above is set
};

// The plan for a graph of that size on one of rows (each row's data at
// size.nodes): the representation `asked` (--graph, a name of rows) or the
// default, `threads` chains at once (0: the cores the process may use) for
// `samples` chains, within limit; with image, the run keeps an image of the
// input beside the copies whatever their resets do (chains that trace the
// observed share look its edges up in it).
run_plan plan_run(const std::vector<row_data>& rows, const char* asked, const graph_size& size, std::uint32_t threads,
                  std::uint32_t samples, const common::memory_limit& limit, bool image = false);

// The whole graph of that size on a row.
std::uint64_t whole_graph_bytes(const row_data& row, const graph_size& size);

// The bytes of the table of a hash set of e 64-bit keys (Abseil's: a slot of
// 8 bytes and a control byte each, at a load of at most 7/8).
std::uint64_t pair_table_bytes(std::uint64_t e);

// Whether a thread's copy is reset between samples from an image, copying
// `bytes` of the representation's storage, rather than by 2E row operations
// on a graph of `edges` edges: the cheaper of the two.
bool reset_by_copy(std::uint64_t bytes, std::uint64_t edges);

// What the default representation is chosen from: a row that holds the
// graph, the bytes a run on it takes with one thread, the threads whose
// copies fit the limit (0: not one), and its measured swap rates.
struct row_facts {
    const char* module;
    std::uint64_t bytes;
    std::uint32_t threads;
    const common::swap_point* rates;
    std::size_t rate_count;
};

// The default for a graph of n nodes: of the rows that fit (threads above
// 0), the one with the highest rate times threads, its rate at the measured
// node count nearest n in log scale (taken over those rows' measurements;
// the first in the list on a tie); a row without measurements only when no
// measured row fits; when none fits, the one that takes least memory.  Null
// for no rows.
const char* default_row(const std::vector<row_facts>& rows, std::uint32_t n);

struct thread_plan {
    std::uint32_t threads = 0;  // 0: refused
    std::string note;           // why fewer threads than asked, or ""
    std::string refusal;        // why none, or ""
};

// The threads for `samples` samples: `requested` (0: usable_cores()), at most
// samples, as many as fit copy_bytes each beside shared_bytes within limit.
thread_plan plan_threads(std::uint32_t requested, std::uint32_t samples, std::uint64_t copy_bytes,
                         std::uint64_t shared_bytes, const common::memory_limit& limit);

// The cores this process may run on (sched_getaffinity), at least 1.
std::uint32_t usable_cores();

}  // namespace edge_swaps
