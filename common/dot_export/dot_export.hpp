// The DOT export layout that every graph module writes, and the checked file
// handling behind it (and behind the hash set's gloss file).
//
// A DOT export is, line by line:
//   graph foo {
//   <the variant's generator comment>
//   <graph attributes>  node [shape, fixedsize]  <node attributes>  edge [color]
//   <one edge line per edge, written by the module in its own format>
//   <the variant's trailer>
// followed by the hint "Now do: cat PATH | neato -Tps | gv -" on standard
// error.  A file that cannot be created, written or closed gets an error
// naming the path and the reason instead of the hint.
//
// Each module defines its own dot_variant; what all share is here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace dot_export {

// The lines in which the modules' exports differ (edge lines aside).
struct dot_variant {
    const char* comment;     // generator comment line
    const char* graph_attr;  // first line of the attribute block
    const char* node_attr;   // third line of the attribute block
    const char* trailer;     // last line
};

// The lines every variant shares.
inline constexpr const char* dot_header = "graph foo {\n";
inline constexpr const char* dot_node_shape = "  node  [shape=\"circle\",fixedsize=\"true\"] \n";
inline constexpr const char* dot_edge_style = "  edge  [color=blue];\n";

// The variant both hash sets write: they draw a graph alike.
extern const dot_variant dot_hash_set;

// Creates or truncates path for writing; on failure prints an error and
// returns null.
std::FILE* export_open(const char* path);
// Closes f; on a write or close error prints an error and returns false.
bool export_close(std::FILE* f, const char* path);

// export_open, then the header, comment and attribute lines of v.
std::FILE* dot_begin(const char* path, const dot_variant& v);
// The trailer of v, export_close, and the hint if all went well.
void dot_end(std::FILE* f, const char* path, const dot_variant& v);

// The whole export of a set of 64-bit edge keys lo << 32 | hi, sorted in
// place first so that a file shows the same graph the same way whatever
// order a table held them in: one line "  lo--hi;" per key.
void dot_write_keys(const char* path, std::vector<std::uint64_t>& keys, const dot_variant& v);

}  // namespace dot_export
