// Which chain makes which sample: a run of K samples is C chains, chain c
// holding samples [chain_start(c), chain_start(c + 1)), in order, each drawing
// from the seed's generator jumped c times (rng.hpp's sample_rngs).  The
// layout is fixed by K (and, for chains that mix, by C, which a user may
// choose) and never by the threads or the machines: any split of the work by
// chains, threads now, parts of a run on several machines, makes the same
// samples.
//
// Independent chains (--swaps S): C = K, one sample a chain, sample k chain
// k: the single run's sample 0, as before there were chains.
//
// Chains that mix (--swaps auto, mixing.hpp): each chain's burn-in is paid
// once for its q or q + 1 samples.  C is the smallest 3 * 2^m at least
// sqrt(2K), at most K: sqrt(2K) balances the burn-ins' cost (C of them)
// against the threads left idle at the end (about T / 2C of the run), and
// 3 * 2^m divides among 2, 3, 4, 6, 8, 12, 16 or 24 threads so that those
// end together (K = 100: 24 chains; 1000: 48; 30000: 384).  q = K / C, and the
// first K mod C chains hold one sample more.
#pragma once

#include <cstdint>

namespace edge_swaps {

struct chain_layout {
    std::uint32_t samples = 0;  // K, of the whole run
    std::uint32_t chains = 0;   // C, 1 to K
};

// A run's chains [first, end): what one part of it runs.
struct chain_range {
    std::uint32_t first = 0, end = 0;
};

// Chains that mix: C = the smallest 3 * 2^m >= sqrt(2K), at most K (K >= 1).
inline std::uint32_t default_chains(std::uint32_t samples) {
    std::uint64_t c = 3;
    while (double(c) * double(c) < 2.0 * double(samples)) c *= 2;
    return c < samples ? std::uint32_t(c) : samples;
}

// One sample a chain.
inline chain_layout independent_layout(std::uint32_t samples) { return {samples, samples}; }

// chains: 0 for default_chains; at most samples (the caller checks).
inline chain_layout mixing_layout(std::uint32_t samples, std::uint32_t chains) {
    return {samples, chains ? chains : default_chains(samples)};
}

// The first sample of chain c (0 <= c <= C; chain_start(C) = K).
inline std::uint32_t chain_start(const chain_layout& l, std::uint32_t c) {
    const std::uint32_t q = l.samples / l.chains, r = l.samples % l.chains;
    return c * q + (c < r ? c : r);
}

// The chain that makes sample k (k < K).
inline std::uint32_t chain_of_sample(const chain_layout& l, std::uint32_t k) {
    const std::uint32_t q = l.samples / l.chains, r = l.samples % l.chains;
    // The first r chains hold q + 1 samples each: (q + 1) r samples in all.
    const std::uint32_t long_part = (q + 1) * r;
    return k < long_part ? k / (q + 1) : r + (k - long_part) / q;
}

// Part i of n (1 <= i <= n <= C): chains [floor((i - 1) C / n), floor(i C / n)),
// so that the n parts hold every chain once, in order, and their sizes differ
// by one at most.
inline chain_range part_range(const chain_layout& l, std::uint32_t i, std::uint32_t n) {
    return {std::uint32_t(std::uint64_t{i - 1} * l.chains / n), std::uint32_t(std::uint64_t{i} * l.chains / n)};
}

inline chain_range whole_range(const chain_layout& l) { return {0, l.chains}; }

}  // namespace edge_swaps
