// A run's study from its parts (--part I/N, each with --statistics-out):
// their rows read back into the study's, each sample once and every sample
// of the run there, so that the summary and the checks are the whole run's
// figure for figure (the rows are the shortest decimals that read back as
// the same doubles, and the counts are exact).
#pragma once

#include "study.hpp"

#include <string>
#include <vector>

namespace edge_swaps {

// Reads each file (plain or compressed, - for standard input) into st's
// rows (begin_study's, of the run's K samples): a header that is the
// study's own (append_csv_header), then "k,value,..." lines.  "" or why not:
// the file and its line, a sample given twice, or the samples no file holds.
std::string read_parts(const std::vector<const char*>& files, study& st);

}  // namespace edge_swaps
