// What the tests read of a module through its row: its edges as stored, its
// counters, and a checker that recomputes the counters from the storage.
#pragma once

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The edges as the module stores them, read off its raw storage (a pair that
// a correct module never stores shows up here too).  A pair stored twice is
// counted in duplicates.
template <class Row>
edge_set stored_edges(typename Row::graph_t g, std::uint32_t n, std::size_t* duplicates = nullptr) {
    edge_set edges;
    std::size_t twice = 0;
    Row::for_each_stored(g, n, [&](std::uint32_t u, std::uint32_t v) { twice += !edges.insert({u, v}).second; });
    if (duplicates) *duplicates = twice;
    return edges;
}

// Where the record disagrees with its own storage ("" if nowhere): pairs it
// cannot hold, a pair stored twice, its edge count, and where it keeps them,
// its degrees and degree distribution.
template <class Row>
std::string inconsistency(typename Row::graph_t g, std::uint32_t n) {
    std::size_t duplicates = 0;
    const edge_set edges = stored_edges<Row>(g, n, &duplicates);
    if (duplicates) return "a pair stored twice";
    for (auto [u, v] : edges) {
        if (u >= v || v >= n) return "stored edge " + std::to_string(u) + "--" + std::to_string(v);
    }
    if (Row::edge_count(g, n) != edges.size()) {
        return "edge count " + std::to_string(Row::edge_count(g, n)) + ", stored " + std::to_string(edges.size());
    }
    if constexpr (Row::keeps_degrees) {
        return degree_inconsistency(n, edges, Row::degrees(g), Row::degree_dist(g));
    }
    return "";
}

// What a graph holds, for before-and-after comparisons: its stored edges and,
// where it keeps them, its two counter arrays.
struct snapshot {
    edge_set edges;
    std::vector<std::uint32_t> degrees, degree_dist;
    bool operator==(const snapshot&) const = default;
};

template <class Row>
snapshot snap(typename Row::graph_t g, std::uint32_t n) {
    snapshot s{stored_edges<Row>(g, n), {}, {}};
    if constexpr (Row::keeps_degrees) {
        s.degrees.assign(Row::degrees(g), Row::degrees(g) + n);
        s.degree_dist.assign(Row::degree_dist(g), Row::degree_dist(g) + n);
    }
    return s;
}

// A typed suite's test names: each row's by its module
// (TYPED_TEST_SUITE(Suite, testing::Types<GRAPH_MODULE_ROWS>, row_names)).
struct row_names {
    template <class Row>
    static std::string GetName(int) {
        return Row::module;
    }
};

// A fixture that owns one graph of a module and releases it after the test.
template <class Row>
class row_fixture : public testing::Test {
protected:
    void make(std::uint32_t nodes) {
        if (g) Row::release(g);
        n = nodes;
        g = Row::create(n);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override {
        if (g) Row::release(g);
    }
    snapshot snap() const { return ::snap<Row>(g, n); }
    std::string inconsistency() const { return ::inconsistency<Row>(g, n); }

    typename Row::graph_t g = nullptr;
    std::uint32_t n = 0;
};
