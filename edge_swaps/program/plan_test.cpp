// The plan of a run from the rows' data: the default representation, the
// whole graph held to the limit, the threads whose copies fit it, at small
// sizes and at the sizes users bring.
#include "graph_linear_hash_row.hpp"
#include "plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace edge_swaps;

// A row's speed at one size (alone and crowded the same): the committed
// run's kind of speed, which knows nothing of the copies' making.
row_speed flat(double rate) { return {{{1000, rate, rate}}, 1, 0}; }

// The rates as planned: a point's at its bytes, between two in log scale
// (half way: the geometric mean), beyond the last slower as more of its
// reads miss the last-level cache, the last's where it rises, and the
// first's below the first; with more chains from alone to crowded, as far as their
// number or as their copies met in the shared cache go (so sooner than in
// proportion where the copies pass the cache), never slower than the
// crowd, and with their bytes in a core's own cache as fast as alone.
TEST(SwapInputs, ChainRatesAsPlanned) {
    const row_speed measured{{{1 << 20, 40e6, 40e6}, {1 << 24, 20e6, 10e6}, {1 << 26, 10e6, 5e6}}, 16, 0};
    const machine_speed machine{1 << 20, 1 << 24, 16, 0, 0};  // 1 MiB of a core's own cache, 16 MiB shared
    auto rate = [&](std::uint64_t bytes, std::uint32_t threads) { return chain_rate(measured, machine, bytes, threads); };
    EXPECT_NEAR(rate(1 << 20, 1), 40e6, 1e-6);
    EXPECT_NEAR(rate(1 << 22, 1), std::sqrt(40e6 * 20e6), 1e-6);
    EXPECT_NEAR(rate(1 << 25, 1), std::sqrt(20e6 * 10e6), 1e-6);
    // Beyond the last point a trial takes longer as more of its reads miss
    // the 16 MiB: 3/4 at 64 MiB, 15/16 at 256 MiB.
    EXPECT_NEAR(rate(1 << 28, 1), 1 / (100e-9 + 50e-9 / 0.75 * (0.9375 - 0.75)), 1e-6);
    const row_speed rising{{{1 << 20, 10e6, 10e6}, {1 << 24, 20e6, 20e6}}, 1, 0};
    EXPECT_NEAR(chain_rate(rising, machine, 1 << 28, 1), 20e6, 1e-6);
    EXPECT_NEAR(rate(1 << 19, 1), 40e6, 1e-6);
    EXPECT_NEAR(rate(1 << 20, 16), 40e6, 1e-6);
    EXPECT_NEAR(rate(1 << 24, 16), 10e6, 1e-6);
    EXPECT_NEAR(rate(1 << 24, 64), 10e6, 1e-6);
    double before = rate(1 << 24, 1);
    for (std::uint32_t t = 2; t <= 16; ++t) {
        EXPECT_LE(rate(1 << 24, t), before) << t;
        before = rate(1 << 24, t);
    }
    // Two chains' 31 MiB beyond their own caches slow each more than 1/15
    // of the way to the crowd.
    EXPECT_LT(rate(1 << 24, 2), 1 / (1 / 20e6 + (1 / 10e6 - 1 / 20e6) / 15));
    EXPECT_GT(rate(1 << 24, 2), 10e6);
    EXPECT_EQ(chain_rate(row_speed{}, machine, 1000, 1), 0);
}

// The time a run takes as planned: the copies made at once (their bytes
// zeroed by threads that share the memory system, their edges set), then
// rounds of the samples' trials and checks at each chain's rate.
TEST(SwapInputs, RunTimeAsPlanned) {
    const row_speed set{{{1000, 10e6, 5e6}}, 8, 1e-8};
    const machine_speed machine{0, 0, 8, 4e9, 1e9};  // zeroing 4 GB/s alone, 8 GB/s in all
    const std::uint64_t copy = 24000000, edges = 1000000, trials = 10000000;
    const struct {
        std::uint32_t samples, threads;
        double zeroing, rate, rounds;
    } cases[] = {
        {1, 1, 24e6 / 4e9, 10e6, 1},
        {8, 1, 24e6 / 4e9, 10e6, 8},
        {8, 2, 24e6 / 4e9, 1 / (1 / 10e6 + (1 / 5e6 - 1 / 10e6) / 7), 4},
        {8, 8, 24e6 / 1e9, 5e6, 1},
        {9, 8, 24e6 / 1e9, 5e6, 2},
    };
    for (const auto& c : cases) {
        const double expected = c.zeroing + c.rounds * (double(trials) / c.rate + double(edges) * 1e-8 * 10e6 / c.rate);
        EXPECT_NEAR(run_seconds(set, machine, copy, edges, trials, c.samples, c.threads), expected, expected * 1e-12)
            << c.samples << " samples on " << c.threads;
    }
    EXPECT_EQ(run_seconds(row_speed{}, machine, copy, edges, trials, 1, 1), 0);
}

// The default: of the rows and threads whose copies fit, the pair that ends
// the run soonest as planned; of those within a tenth of it, the one that
// takes the least memory; a row without a speed only where none with one
// fits, and where none fits the one that takes least memory.
TEST(SwapInputs, DefaultRepresentationAndThreads) {
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const machine_speed machine{1 << 20, 32 << 20, 8, 4e9, 1e9};
    // A matrix of 1 GiB, fast but slow to zero; a set of 10 MB beside its
    // edges; a row of no speed.
    auto rows = [](double matrix_rate, double set_rate) {
        return std::vector<row_data>{{"matrix", "m", 1000000, std::uint64_t{1} << 30, 0, flat(matrix_rate), true},
                                     {"set", "s", 1000000, 10000000, 0, flat(set_rate), true},
                                     {"unknown", "u", 1000000, 1000, 0, row_speed{}, false}};
    };
    const graph_size size{chain_kind::undirected, 100000, 1000000, 0};
    const struct {
        std::vector<row_data> rows;
        std::uint32_t threads, samples;
        std::uint64_t trials, limit;
        const char* module;
        std::uint32_t threads_run;
    } cases[] = {
        // One sample of 1e9 trials: the matrix's zeroing (a quarter of a
        // second) is worth its rate.
        {rows(30e6, 20e6), 0, 1, 1000000000, 12 * gib, "matrix", 1},
        // Of 1e7 trials, not.
        {rows(30e6, 20e6), 0, 1, 10000000, 12 * gib, "set", 1},
        // Within a tenth, the set's 26 MB beat the matrix's 1 GiB.
        {rows(21e6, 20e6), 0, 1, 1000000000, 12 * gib, "set", 1},
        // 16 samples on 8 cores: two rounds on 8 threads; 6 matrices fit
        // and run three rounds.
        {rows(30e6, 20e6), 0, 16, 1000000000, 6 * gib + 100000000, "set", 8},
        // 12 samples: two rounds on 6 threads end as soon as on 8, in less memory.
        {rows(30e6, 20e6), 0, 12, 10000000, 12 * gib, "set", 6},
        // Threads given are run, as many as fit.
        {rows(30e6, 20e6), 4, 12, 1000000000, 12 * gib, "matrix", 4},
        // Neither known row fits: the unknown one; none fits: the least memory.
        {rows(30e6, 20e6), 0, 1, 10000000, 50000000, "unknown", 1},
        {rows(30e6, 20e6), 0, 1, 10000000, 1000, "unknown", 0},
    };
    for (const auto& c : cases) {
        const run_plan p = plan_run(c.rows, {nullptr, c.threads, c.samples, c.trials, 8}, size, machine, {c.limit, "the limit"});
        SCOPED_TRACE(testing::Message() << c.samples << " samples of " << c.trials << " trials within " << c.limit);
        EXPECT_STREQ(p.module, c.threads_run ? c.module : nullptr) << p.refusal;
        EXPECT_EQ(p.threads, c.threads_run);
    }
    const run_plan fewer = plan_run(rows(30e6, 20e6), {nullptr, 0, 12, 10000000, 8}, size, machine, {12 * gib, "the limit"});
    EXPECT_EQ(fewer.note, "6 threads instead of 8: as planned, more would not end the run sooner by a tenth, and would "
                          "take more memory");
    EXPECT_NEAR(fewer.trials_per_s, 20e6, 1);
    EXPECT_THAT(plan_run(rows(30e6, 20e6), {nullptr, 0, 1, 1, 8}, size, machine, {1000, "the limit"}).refusal,
                testing::StartsWith("unknown on 100000 nodes and 1000000 edges needs"));
}

// A row measured far below the graph (beyond its known_to) gives way to one
// measured near it, however fast its rates carried on; it runs where the
// near one does not fit.
TEST(SwapInputs, RowsMeasuredNearTheGraphComeFirst) {
    const row_speed far{{{1 << 20, 1e9, 1e9}}, 1, 0, 32 << 20};
    const row_speed near{{{1 << 27, 1e7, 1e7}}, 1, 0, std::uint64_t{1} << 32};
    const std::vector<row_data> rows = {{"far", "f", 1000000, 1 << 28, 0, far, false},
                                        {"near", "n", 1000000, 1 << 27, 0, near, false}};
    const graph_size size{chain_kind::undirected, 100000, 1000000, 0};
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const machine_speed machine{1 << 20, 32 << 20, 8, 4e9, 1e9};
    EXPECT_STREQ(plan_run(rows, {nullptr, 1, 1, 10000000, 8}, size, machine, {4 * gib, "the limit"}).module, "near");
    const std::vector<row_data> only_far = {rows[0], {"near", "n", 1000, 1 << 27, 0, near, false}};
    EXPECT_STREQ(plan_run(only_far, {nullptr, 1, 1, 10000000, 8}, size, machine, {4 * gib, "the limit"}).module, "far");
}

// The plan, from the rows' data once: the representation asked for or the
// default, the whole graph held to the limit, and the threads whose copies
// fit it.  Here the whole graph of 100 nodes and 10 edges is its bytes(n)
// and 624 more, shared but for the representation; a thread's copy is the
// representation and 160 bytes of edges.
TEST(SwapInputs, PlanFromTheRowsData) {
    const std::vector<row_data> rows = {{"fast", "f", 1000, 4000, 0, flat(9e6), false},
                                        {"lean", "l", 1000000, 100, 0, flat(1e6), false}};
    const graph_size small{chain_kind::undirected, 100, 10, 0}, large{chain_kind::undirected, 2000, 10, 0};
    const graph_size arcs{chain_kind::directed, 100, 10, 0};  // a digraph's copy holds as many edge arrays
    const struct {
        const char* asked;
        graph_size size;
        std::uint32_t threads, samples;
        std::uint64_t limit;
        const char* module;  // null: refused
        std::uint32_t threads_run;
        std::string said;  // the note, or the refusal
    } cases[] = {
        {nullptr, small, 1, 1, 40000, "fast", 1, ""},
        {nullptr, small, 4, 4, 40000, "fast", 4, ""},   // 624 + 4 * 4160 bytes fit
        {nullptr, small, 1, 1, 4784, "fast", 1, ""},    // one copy fits: 624 + 4160
        {nullptr, small, 1, 1, 4783, "lean", 1, ""},
        {nullptr, small, 16, 16, 4784, "lean", 16, ""},  // 16 lean copies of 260 beat one fast
        {nullptr, small, 8, 8, 4784, "fast", 1,
         "1 thread instead of 8: 1 copy of the graph at 4160 bytes fits in the limit of 4784 bytes (half the "
         "machine's memory)"},  // 9e6 on 1 thread beats 1e6 on 8
        {"fast", small, 8, 8, 20000, "fast", 4,
         "4 threads instead of 8: 4 copies of the graph at 4160 bytes each fit in the limit of 20000 bytes (half the "
         "machine's memory)"},
        {"fast", arcs, 8, 8, 20000, "fast", 4,
         "4 threads instead of 8: 4 copies of the graph at 4160 bytes each fit in the limit of 20000 bytes (half the "
         "machine's memory)"},
        {"fast", small, 1, 1, 4000, nullptr, 0,
         "fast on 100 nodes and 10 edges needs 4624 bytes (4000 for the representation), more than the 4000 bytes "
         "allowed (half the machine's memory)"},
        {"fast", large, 1, 1, 40000, nullptr, 0, "fast holds at most 1000 nodes, the graph has 2000"},
        {nullptr, large, 1, 1, 40000, "lean", 1, ""},
    };
    for (const auto& c : cases) {
        const run_plan p = plan_run(rows, {c.asked, c.threads, c.samples, 1000000}, c.size, machine_speed{},
                                    {c.limit, "half the machine's memory"});
        SCOPED_TRACE(c.said);
        EXPECT_STREQ(p.module, c.module);
        EXPECT_EQ(p.threads, c.threads_run);
        EXPECT_EQ(c.module ? p.note : p.refusal, c.said);
    }
}

// The plan at the sizes users bring, on the rows' own byte counts and the
// committed run's rates: the arrays' bytes grow as N^2, the hash sets' as E.
// Whole graphs that fit the limit once beside one copy are chosen even where
// a quarter of the limit would hold none; with many samples the threads and
// the representation are chosen together; the copies are reset from an
// image where copying a hash set's table beats setting its edges again.
TEST(SwapInputs, PlanAtLargeSizes) {
    // The byte array measured on small graphs only, fastest there: not the
    // default at ten times their nodes, where its copy takes 5 GB.
    const common::swap_point bytes_rates[] = {{1000, 10000, 17.4e6}, {10000, 100000, 13.2e6}};
    const common::swap_point bits_rates[] = {{100000, 1000000, 7.96e6}};
    const common::swap_point flat_rates[] = {{100000, 1000000, 4.69e6}, {1000000, 10000000, 2.41e6}};
    const common::swap_point linear_rates[] = {{100000, 1000000, 6.09e6}, {1000000, 10000000, 5.59e6}};
    auto bits = [](std::uint64_t n, std::uint64_t) { return n * (8 + (n + 31) / 32 * 4) + 8 * n; };
    auto hashed = [](std::uint64_t n, std::uint64_t e) { return 8 * n + 27 * e; };
    auto linear = [](std::uint64_t n, std::uint64_t e) { return 8 * n + 64 + graph_linear_hash::row::edge_bytes(e); };
    auto triangle = [](std::uint64_t n, std::uint64_t) { return n * (n - 1) / 2; };
    auto rows = [&](std::uint64_t n, std::uint64_t e) {
        return std::vector<row_data>{
            {"graph_char_array", "c", 4294967295u, triangle(n, e), 0, committed_speed(bytes_rates, triangle), true},
            {"graph_bitmatrix", "b", 4294967295u, bits(n, e), 0, committed_speed(bits_rates, bits), true},
            {"graph_flat_hash", "f", 4294967295u, 8 * n, 27 * e, committed_speed(flat_rates, hashed), true},
            {"graph_linear_hash", "l", 4294967295u, 8 * n + 64, graph_linear_hash::row::edge_bytes(e),
             committed_speed(linear_rates, linear), true}};
    };
    const std::uint64_t limit = std::uint64_t{12} << 30;
    const struct {
        std::uint32_t n;
        std::uint64_t e;
        std::uint32_t threads, samples;
        const char* module;
        std::uint32_t threads_run;
        bool copy_reset;
    } cases[] = {
        {10000000, 100000000, 1, 1, "graph_linear_hash", 1, false},  // no matrix fits; a quarter of the limit held no row
        {1000000, 10000000, 8, 16, "graph_linear_hash", 8, true},    // a quarter held no row on 8 threads
        {1000000, 10000000, 16, 16, "graph_linear_hash", 16, false},  // one sample a thread: nothing to reset
        {100000, 1000000, 1, 1, "graph_bitmatrix", 1, false},
        {100000, 1000000, 4, 16, "graph_bitmatrix", 4, false},     // 1.25 GB a copy: setting the edges is cheaper
        {100000, 1000000, 16, 16, "graph_linear_hash", 16, false},  // 10 matrices fit: 16 sets run more trials
    };
    for (const auto& c : cases) {
        const graph_size size{chain_kind::undirected, c.n, c.e, 0};
        const run_plan p = plan_run(rows(c.n, c.e), {nullptr, c.threads, c.samples, 10 * c.e}, size, machine_speed{},
                                    {limit, "half the machine's memory"});
        SCOPED_TRACE(testing::Message() << c.n << " nodes, " << c.threads << " threads, " << c.samples << " samples");
        EXPECT_STREQ(p.module, c.module);
        EXPECT_EQ(p.threads, c.threads_run);
        EXPECT_EQ(p.copy_reset, c.copy_reset);
        const std::uint64_t representation = 8 * std::uint64_t{c.n} + 64 + graph_linear_hash::row::edge_bytes(c.e);
        if (c.copy_reset) {
            EXPECT_EQ(p.shared_bytes, whole_graph_bytes(rows(c.n, c.e)[3], size));  // the image beside the rest
            EXPECT_EQ(p.copy_bytes, representation + 16 * c.e);
        }
    }
}

TEST(ManySamples, ThreadsFitTheMemoryLimit) {
    const struct {
        std::uint32_t requested, samples;
        std::uint64_t copy, shared, limit;
        std::uint32_t threads;
        bool noted;
    } cases[] = {
        {4, 10, 100, 50, 1000, 4, false},    // all fit
        {16, 10, 100, 50, 10000, 10, false},  // at most one thread a sample
        {8, 10, 100, 50, 650, 6, true},      // lowered to what fits
        {8, 10, 100, 950, 1000, 0, false},   // not one copy: refused
        {8, 10, 100, 1000, 900, 0, false},   // the input alone is over the limit
    };
    for (const auto& c : cases) {
        const thread_plan p = plan_threads(c.requested, c.samples, c.copy, c.shared, {c.limit, "half the machine's memory"});
        EXPECT_EQ(p.threads, c.threads) << c.requested << " " << c.limit;
        EXPECT_EQ(!p.note.empty(), c.noted) << c.requested << " " << c.limit;
        EXPECT_EQ(!p.refusal.empty(), c.threads == 0) << c.requested << " " << c.limit;
    }
    EXPECT_EQ(plan_threads(8, 10, 100, 50, {650, "half the machine's memory"}).note,
              "6 threads instead of 8: 6 copies of the graph at 100 bytes each fit in the limit of 650 bytes "
              "(half the machine's memory)");
    EXPECT_EQ(plan_threads(0, 1000, 1, 0, {1u << 30, "half the machine's memory"}).threads, usable_cores());
}

}  // namespace
