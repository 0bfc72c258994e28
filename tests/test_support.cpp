/*
 * Runs programs through the shell and judges what they leave behind: exit status, both output
 * streams and files. Command runs all go through run_program, which sends the streams to temporary
 * files and reads them back; run_built puts the shared environment settings in front, and the
 * expect_ functions compare the result. Those files have the same two names throughout a process,
 * so runs must not overlap within it.
 */
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string temp_path(const std::string& name) {
    // The process id keeps test processes running side by side apart; within one process, equal
    // names give equal paths.
    return testing::TempDir() + "graph_tests_" + std::to_string(getpid()) + "_" + name;
}

scratch::scratch(const std::string& name) : dir(temp_path(name)) {
    // A leftover folder of the same name would make mkdir fail and its old files show up in
    // names().
    run_program("rm -rf " + dir);
    mkdir(dir.c_str(), 0755);
}

scratch::~scratch() { run_program("rm -rf " + dir); }

std::vector<std::string> scratch::names() const {
    std::vector<std::string> all;
    DIR* d = opendir(dir.c_str());
    // If the folder cannot be opened, d is null, the loop ends at once and the list is empty.
    while (const dirent* e = d ? readdir(d) : nullptr) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") all.push_back(e->d_name);
    }
    if (d) closedir(d);
    std::sort(all.begin(), all.end());
    return all;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

program_result run_program(const std::string& command_line) {
    const std::string out = temp_path("stdout"), err = temp_path("stderr");
    const int raw = std::system((command_line + " >" + out + " 2>" + err).c_str());
    // Braced initialisers are evaluated in order, and both files are read here before they are
    // removed below.
    program_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

std::string program_path(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

void expect_graphviz_accepts(const std::string& path) {
    const program_result r = run_program("dot -Tcanon " + path);
    EXPECT_EQ(r.status, 0) << "dot rejects " << path << ":\n" << r.err << "\n" << read_file(path);
    EXPECT_EQ(r.err, "") << read_file(path);
}

std::string dot_head(const std::string& comment, const std::string& graph_attr, const std::string& node_attr) {
    // The three arguments are joined without separators, so each must bring its own line feed.
    return "graph foo {\n" + comment + graph_attr + "  node  [shape=\"circle\",fixedsize=\"true\"] \n" + node_attr +
           "  edge  [color=blue];\n";
}

void limit_address_space(std::uint64_t above_bytes) {
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;  // the first field: the whole mapped size
    const rlim_t limit = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + above_bytes;
    // The hard limit drops too, so an unprivileged process cannot raise it again.
    const rlimit l{limit, limit};
    setrlimit(RLIMIT_AS, &l);
}

program_result run_built(const std::string& program, const std::string& args) {
    return run_program(program_env + program_path(program) + " " + args);
}

std::string without_sanitizer_warnings(const std::string& err) {
    std::string kept;
    for (std::size_t at = 0, end; at < err.size(); at = end) {
        // A last line without a line feed ends at the end of the text: for "a\nb", end is 2, then
        // find gives npos and min(npos, 2) + 1 = 3, the size.
        end = std::min(err.find('\n', at), err.size() - 1) + 1;
        const std::string line = err.substr(at, end - at);
        if (line.rfind("==", 0) != 0 || line.find("AddressSanitizer failed to allocate") == std::string::npos) {
            kept += line;
        }
    }
    return kept;
}

void expect_refusals(const std::string& program, std::initializer_list<refusal> cases, const std::string& banner) {
    for (const auto& c : cases) {
        const program_result r = run_built(program, c.args);
        EXPECT_EQ(r.status, 1) << program << " " << c.args;
        EXPECT_EQ(r.out, "") << program << " " << c.args;
        EXPECT_EQ(without_sanitizer_warnings(r.err), banner + program + ": " + c.err + "\n") << program << " " << c.args;
    }
}

void expect_runs(const std::string& program, std::initializer_list<const char*> args, const std::string& rate) {
    for (const char* a : args) {
        const program_result r = run_built(program, a);
        EXPECT_EQ(r.status, 0) << program << " " << a << "\n" << r.err;
        // MatchesRegex must match the whole output, so extra text fails too.
        EXPECT_THAT(r.out, testing::MatchesRegex(report_regex(rate))) << program << " " << a;
    }
}

// Counts 10, 20, 30 expect 20 each and give (100 + 0 + 100) / 20 = 10. The total must be positive,
// since it becomes the divisor.
double chi_square_uniform(const std::vector<double>& seen) {
    double total = 0;
    for (double o : seen) total += o;
    const double expected = total / double(seen.size());
    double x2 = 0;
    for (double o : seen) x2 += (o - expected) * (o - expected) / expected;
    return x2;
}
