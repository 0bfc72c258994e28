// The picture of a study (--plot FILE.png), made by gnuplot from a script
// that holds its own data, written beside it (FILE less .png, plus .gp), so
// that `gnuplot FILE.gp > FILE.png` makes it again, restyled as one likes.
//
// Its panels: the trace of the burn-in of the first chains (r, or the
// observed share where r is not defined), a point every stride trials, in
// units of E, each with a line where its test found the window stationary;
// then each varying statistic's null distribution as a histogram of the
// samples (40 bins over their range, or one a value for counts that take
// fewer), the observed value marked by a line, and z and p written on it, as
// EcoSimR's and vegan's summaries show them.  The data blocks:
//   $trace_c   x_in_E value                    chain c's burn-in trace
//   $bins_j    centre count width              column j's histogram
// and the script's variables observed_j, z_j, p_j, settled_c (the burn-in's
// end, in E).
#pragma once

#include "engine.hpp"
#include "samples.hpp"
#include "study.hpp"

#include <string>

namespace edge_swaps {

// The script's name for a plot's: FILE less .png, plus .gp.
std::string plot_script_name(const char* plot);

// "" or why --plot cannot be made: gnuplot is not on the PATH.
std::string plot_ready();

// The script for a run's picture: the chains' traces that r kept, the
// study's histograms (st: null without statistics).
std::string plot_script(const samples_report& r, std::uint64_t edges, const study* st);

// Writes the script to its name and the PNG gnuplot makes of it to plot,
// each aside and renamed into place; "" or why not.
std::string write_plot(const char* plot, const std::string& script);

}  // namespace edge_swaps
