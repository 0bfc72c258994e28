// libFuzzer's entry over the swap program's readers: each input is a fuzz
// case (read_check.hpp: its first line the file's name and the options, the
// rest the file), judged by check_case.  A fault is printed and ends the
// run with abort(), which libFuzzer keeps as a crash file: give that file
// to read_fuzzer again to reproduce it.  At the end, what the cases came to.
#include "read_check.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder;  // the cases' files, one folder a process (libFuzzer's -jobs and -fork run several)
edge_swaps::fuzz_tally tally;

void finish() {
    rmdir(folder.c_str());
    auto count = [](std::uint64_t c) { return static_cast<unsigned long long>(c); };
    std::fprintf(stderr, "read_fuzzer: %llu cases: %llu read, %llu refused; %llu files written and read back, %llu formats "
                 "refused a graph, %llu graphs too large to write\n", count(tally.cases), count(tally.read), count(tally.refused),
                 count(tally.written), count(tally.write_refused), count(tally.too_large));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/read_fuzzer_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("read_fuzzer: cannot make a folder for the cases' files");
        std::exit(1);
    }
    folder = pattern;
    std::atexit(finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = edge_swaps::check_case(std::string_view(reinterpret_cast<const char*>(data), size), folder, &tally);
    if (!fault.empty()) {
        std::fprintf(stderr, "read_fuzzer: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
