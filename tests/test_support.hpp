// Helpers shared by the tests: running programs as a user would, files, and
// Graphviz as the judge of our DOT files.
#pragma once

#include <string>

struct program_result {
    int status;       // exit status, or -1 if the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command line (built from the test's own fixed words) and
// collects its exit status and both output streams.
program_result run_program(const std::string& command_line);

// Absolute path of a program built beside the tests.
std::string program_path(const std::string& name);

std::string temp_path(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// POSIX extended regular expressions (for testing::MatchesRegex) of the
// stopwatch's lines and of the programs' whole four-line report.
inline const std::string start_line = "start: t0=[0-9]+[.][0-9][0-9] seconds\n";
inline const std::string end_line = "end: t1=[0-9]+[.][0-9][0-9] seconds\n";
inline const std::string elapsed_line = "[0-9]+[.][0-9]{6} seconds user time elapsed\n";
inline std::string report_regex(const std::string& rate = "([0-9]+|inf)") {
    return start_line + end_line + elapsed_line + rate + " flips per second\n";
}

// Graphviz's dot parses the file without a complaint.
void expect_graphviz_accepts(const std::string& path);
