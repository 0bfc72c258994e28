// Pajek: every node numbered from 1 with its label; a two-mode graph as
// "*Vertices N N1", side one first.
#include "output_formats.hpp"
#include "writing.hpp"

namespace edge_swaps {

namespace {

void write_pajek(const output_format_row&, text_out& out, const output_layout& l, const graph_input& g,
                 const std::vector<edge>& edges) {
    out.put("*Vertices ");
    out.number(g.n);
    if (l.kind == chain_kind::two_mode) out.put(' '), out.number(g.n1);
    out.put('\n');
    for (std::uint32_t v = 0; v < g.n; ++v) {
        out.number(std::uint64_t{v} + 1);
        out.put(" \"");
        put_label(out, g, v);
        out.put("\"\n");
        out.line_done();
    }
    out.put(l.kind == chain_kind::directed ? "*Arcs\n" : "*Edges\n");
    for (std::size_t k = 0; k < edges.size(); ++k) put_numbered_edge(out, l, g, graph_edge(l, g, edges[k]), k);
}

// A label is written between quotes, which Pajek's readers end at the next
// quote and no escape.
std::string pajek_refusal(const output_format_row&, std::string_view text, const std::string& what, bool label) {
    if (label && text.find_first_of("\"\\\r\n") != std::string_view::npos) {
        return what + " holds a quote, a backslash or a line break, which Pajek cannot write";
    }
    return "";
}

}  // namespace

extern const output_format_row pajek_format = {
    .format = output_format::pajek, .ending = ".net", .name = "Pajek", .hint = ".net", .separator = 0,
    .column_header = false, .labels = true, .every_node = true, .node_properties = false,
    .columns = kept_columns::one_number, .column_names = false, .any_text = false, .typed_values = false, .says_kind = true,
    .elsewhere = "",
    .numbering = {}, .refusal = pajek_refusal, .own_key = nullptr, .no_key = nullptr, .shared_labels = nullptr,
    .write = write_pajek, .doc_format = "Pajek, vertices numbered from 1 with their labels", .doc_nodes = "every node",
    .doc_columns = "one numeric column, the edge's value"};

}  // namespace edge_swaps
