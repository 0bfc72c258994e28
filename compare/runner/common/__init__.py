"""What both commands stand on: runs and their cleanup, files, errors, options, tables, sections, the build's
listing, the machine block, result files, gnuplot and cachegrind."""
