#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "graph_tests_" + std::to_string(getpid()) + "_" + name;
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
