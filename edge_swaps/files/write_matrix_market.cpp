// Matrix Market coordinate: every node by its number from 1, the labels
// not written; a two-mode graph its side one's rows by side two's columns,
// a digraph general, else symmetric (the lower triangle), the kind in
// SuiteSparse's comment line.
#include "output_formats.hpp"
#include "writing.hpp"

#include "process.hpp"

#include <utility>

namespace edge_swaps {

namespace {

using common::format;

void write_matrix_market(const output_format_row&, text_out& out, const output_layout& l, const graph_input& g,
                         const std::vector<edge>& edges) {
    const bool two_mode = l.kind == chain_kind::two_mode, symmetric = l.kind == chain_kind::undirected;
    const char* field = l.edge_columns.empty() ? "pattern"
                        : integer_type(g.edge_columns[l.edge_columns[0].index].type) ? "integer" : "real";
    out.put(format("%%%%MatrixMarket matrix coordinate %s %s\n", field, symmetric ? "symmetric" : "general"));
    // The kind as the SuiteSparse collection says it, which the readers follow.
    out.put(two_mode ? "% kind: bipartite graph\n" : symmetric ? "% kind: undirected graph\n" : "% kind: directed graph\n");
    out.number(two_mode ? g.n1 : g.n);
    out.put(' ');
    out.number(two_mode ? g.n - g.n1 : g.n);
    out.put(' ');
    out.number(edges.size());
    out.put('\n');
    for (std::size_t k = 0; k < edges.size(); ++k) {
        edge e = graph_edge(l, g, edges[k]);
        if (two_mode) e.b -= g.n1;
        if (symmetric && e.a < e.b) std::swap(e.a, e.b);  // the lower triangle
        put_numbered_edge(out, l, g, e, k);
    }
}

}  // namespace

extern const output_format_row matrix_market_format = {
    .format = output_format::matrix_market, .ending = ".mtx", .name = "Matrix Market", .hint = ".mtx", .separator = 0,
    .column_header = false, .labels = false, .every_node = true, .node_properties = false,
    .columns = kept_columns::one_number, .column_names = false, .any_text = false, .typed_values = false, .says_kind = true,
    .elsewhere = "",
    .numbering = {"node k (numbered as above) is row and column k + 1",
                  "side one's node k is row k + 1 and side two's column k + 1, numbered from 0 on each side as above"},
    .refusal = nullptr, .own_key = nullptr, .no_key = nullptr, .shared_labels = nullptr, .write = write_matrix_market,
    .doc_format = "Matrix Market coordinate, no labels: node k is row and column k + 1", .doc_nodes = "every node",
    .doc_columns = "one numeric column (`integer` or `real`)"};

}  // namespace edge_swaps
