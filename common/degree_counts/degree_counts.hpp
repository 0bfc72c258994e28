// Degree bookkeeping shared by the modules that keep it: every node's degree
// and the degree distribution, as two counter arrays of n entries.
//
//   degrees[i]      the number of edges at node i, at most n - 1;
//   degree_dist[d]  the number of nodes of degree d, for d from 0 to n - 1;
//                   its entries add up to n (all in class 0 at creation).
//
// The counter width is the record's own (16 bits in the GLib hash set,
// 32 bits in the bit matrix and the flat hash set); every degree of a graph
// on n nodes fits it as long as n - 1 does.  The arrays are plain heap
// blocks that the record holds and releases with degrees_free.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace degree_counts {

// Releases both arrays; null ones too.
template <class Counter>
void degrees_free(Counter* degrees, Counter* degree_dist) {
    std::free(degrees);
    std::free(degree_dist);
}

// Both arrays for n nodes, zero but for degree_dist[0] = n; false (and
// nothing allocated) if either cannot be had.  n = 0 gives two null arrays.
template <class Counter>
bool degrees_new(Counter*& degrees, Counter*& degree_dist, std::uint32_t n) {
    degrees = degree_dist = nullptr;
    if (n == 0) return true;
    degrees = static_cast<Counter*>(std::calloc(n, sizeof(Counter)));
    degree_dist = static_cast<Counter*>(std::calloc(n, sizeof(Counter)));
    if (!degrees || !degree_dist) {
        degrees_free(degrees, degree_dist);
        degrees = degree_dist = nullptr;
        return false;
    }
    degree_dist[0] = static_cast<Counter>(n);
    return true;
}

// Moves node i from its degree class to that of its degree + change, where
// change is +1 or -1: two class counters and one degree, no branch.
template <class Counter>
inline void degree_move(Counter* degrees, Counter* degree_dist, std::uint32_t i, int change) {
    --degree_dist[degrees[i]];
    ++degree_dist[degrees[i] = static_cast<Counter>(degrees[i] + change)];
}

// The same for a graph record that holds the two arrays as degrees and
// degree_dist.
template <class Graph>
inline void degree_move(Graph* g, std::uint32_t i, int change) {
    degree_move(g->degrees, g->degree_dist, i, change);
}

// The bytes both arrays take for n nodes.
template <class Counter>
constexpr std::uint64_t degrees_bytes(std::uint32_t n) {
    return 2 * sizeof(Counter) * std::uint64_t{n};
}

// The two reports, on standard output: "deg(i)=d" for each node and
// "degree %2u: k nodes" for each degree from 0 to n - 1; with skip_zeros only
// the nodes of degree above 0 and the classes that hold a node.
template <class Counter>
void degrees_show(const Counter* degrees, std::uint32_t n, bool skip_zeros) {
    for (std::uint32_t i = 0; i < n; ++i) {
        if (degrees[i] || !skip_zeros) std::printf("deg(%u)=%u\n", i, unsigned{degrees[i]});
    }
}

template <class Counter>
void degree_dist_show(const Counter* degree_dist, std::uint32_t n, bool skip_zeros) {
    for (std::uint32_t d = 0; d < n; ++d) {
        if (degree_dist[d] || !skip_zeros) std::printf("degree %2u: %u nodes\n", d, unsigned{degree_dist[d]});
    }
}

}  // namespace degree_counts
