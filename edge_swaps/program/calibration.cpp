#include "calibration.hpp"

#include "huge_pages.hpp"
#include "module_rows.hpp"
#include "options.hpp"
#include "process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace edge_swaps {

namespace {

using common::format;

const char* const first_line = "edge_swaps calibration 1";

// A file's first line, "" where it cannot be read.
std::string line_of(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The value of the first line of /proc/cpuinfo that starts with key.
std::string cpu_info(const char* key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const std::size_t colon = line.find(':');
        return colon == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", colon + 1));
    }
    return "";
}

// The sizes of the first core's caches, as the kernel says them ("48K", ...).
std::string cache_sizes() {
    std::string sizes;
    for (int k = 0; k < 8; ++k) {
        const std::string at = format("/sys/devices/system/cpu/cpu0/cache/index%d/", k);
        const std::string level = line_of((at + "level").c_str()), type = line_of((at + "type").c_str());
        if (level.empty()) break;
        if (type == "Instruction") continue;
        sizes += (sizes.empty() ? "L" : " L") + level + " " + line_of((at + "size").c_str());
    }
    return sizes;
}

// The bytes of the cache of a level (data or unified), 0 where not said.
std::uint64_t cache_bytes(int wanted) {
    for (int k = 0; k < 8; ++k) {
        const std::string at = format("/sys/devices/system/cpu/cpu0/cache/index%d/", k);
        const std::string level = line_of((at + "level").c_str());
        if (level.empty()) break;
        if (std::atoi(level.c_str()) != wanted || line_of((at + "type").c_str()) == "Instruction") continue;
        const std::string size = line_of((at + "size").c_str());
        const std::uint64_t value = std::strtoull(size.c_str(), nullptr, 10);
        return value * (size.find('M') != std::string::npos ? 1u << 20 : size.find('K') != std::string::npos ? 1u << 10 : 1);
    }
    return 0;
}

// The seconds `threads` threads take to write each its own `bytes` of fresh
// memory at once (a byte a 4 KB page: the kernel zeroes each page first).
double zeroing_seconds(std::uint32_t threads, std::uint64_t bytes) {
    std::vector<char*> blocks(threads, nullptr);
    for (char*& b : blocks) b = static_cast<char*>(huge_pages::block_new(bytes));
    const auto start = std::chrono::steady_clock::now();
    auto touch = [bytes](char* b) {
        for (std::uint64_t at = 0; b && at < bytes; at += 4096) b[at] = 1;
    };
    std::vector<std::thread> others;
    for (std::uint32_t t = 1; t < threads; ++t) others.emplace_back(touch, blocks[t]);
    touch(blocks[0]);
    for (std::thread& t : others) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool all = true;
    for (char* b : blocks) all = all && b, huge_pages::block_free(b, bytes);
    return all ? seconds : 0;
}

// The words of a line.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool number_of(const std::string& word, double* value) {
    char* end;
    *value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == '\0' && *value >= 0;
}

// A row's line, "row MODULE EDGE_SECONDS (BYTES ALONE CROWDED)...", into c.
bool read_row(const std::vector<std::string>& w, std::uint32_t crowd, calibration& c) {
    row_speed s;
    s.crowd = crowd;
    if (w.size() < 3 || (w.size() - 3) % 3 != 0 || !number_of(w[2], &s.edge_seconds)) return false;
    for (std::size_t k = 3; k < w.size(); k += 3) {
        double bytes, alone, crowded;
        if (!number_of(w[k], &bytes) || !number_of(w[k + 1], &alone) || !number_of(w[k + 2], &crowded)) return false;
        if (alone <= 0 || crowded <= 0 || (!s.points.empty() && bytes <= double(s.points.back().bytes))) return false;
        s.points.push_back({std::uint64_t(bytes), alone, crowded});
    }
    trust_reach(s);
    c.rows.emplace_back(w[1], std::move(s));
    return true;
}

// Makes the folders of path that are missing (0700, as a user's cache).
std::string make_folders(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return format("cannot make %s: %s", folder.c_str(), std::strerror(errno));
    }
    return "";
}

}  // namespace

std::string machine_line() {
    struct stat program;
    const bool known = stat("/proc/self/exe", &program) == 0;
    const std::uint64_t memory = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    return format("%s; %s; %llu MiB; %s %lld %lld", cpu_info("model name").c_str(), cache_sizes().c_str(),
                  static_cast<unsigned long long>(memory >> 20), program_version(),
                  known ? static_cast<long long>(program.st_size) : -1LL, known ? static_cast<long long>(program.st_mtime) : -1LL);
}

std::string calibration_path() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/edge_swaps/calibration";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/edge_swaps/calibration";
    return "";
}

bool read_calibration(const std::string& path, const std::string& machine, calibration& c) {
    c = calibration{};
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != first_line) return false;
    if (!std::getline(in, line) || line != "machine " + machine) return false;
    c.machine = machine;
    if (!std::getline(in, line)) return false;
    const std::vector<std::string> w = words_of(line);
    double cores, own, last, alone, crowded;
    if (w.size() != 9 || w[0] != "cores" || w[2] != "own_cache" || w[4] != "last_level" || w[6] != "zero" ||
        !number_of(w[1], &cores) || !number_of(w[3], &own) || !number_of(w[5], &last) || !number_of(w[7], &alone) ||
        !number_of(w[8], &crowded) || cores < 1) {
        return false;
    }
    c.machine_part = {std::uint64_t(own), std::uint64_t(last), std::uint32_t(cores), alone, crowded};
    while (std::getline(in, line)) {
        const std::vector<std::string> row = words_of(line);
        if (row.empty() || row[0] != "row" || !read_row(row, c.machine_part.cores, c)) return false;
    }
    return in.eof();
}

std::string calibration_text(const calibration& c) {
    std::string text = std::string(first_line) + "\nmachine " + c.machine + "\n";
    const machine_speed& m = c.machine_part;
    text += format("cores %u own_cache %llu last_level %llu zero %.6g %.6g\n", m.cores,
                   static_cast<unsigned long long>(m.own_cache), static_cast<unsigned long long>(m.last_level), m.zero_alone,
                   m.zero_crowded);
    for (const auto& [module, s] : c.rows) {
        text += format("row %s %.6g", module.c_str(), s.edge_seconds);
        for (const rate_point& p : s.points) {
            text += format(" %llu %.6g %.6g", static_cast<unsigned long long>(p.bytes), p.alone, p.crowded);
        }
        text += "\n";
    }
    return text;
}

std::string write_calibration(const std::string& path, const calibration& c) {
    if (std::string why = make_folders(path); !why.empty()) return why;
    const std::string text = calibration_text(c);
    const std::string aside = format("%s.%ld", path.c_str(), static_cast<long>(getpid()));
    const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return format("cannot write %s: %s", aside.c_str(), std::strerror(errno));
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int error = ok ? 0 : errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(aside.c_str(), path.c_str()) == 0) return "";
    const std::string why = format("cannot write %s: %s", path.c_str(), std::strerror(error ? error : errno));
    unlink(aside.c_str());
    return why;
}

const row_speed* speed_of(const calibration& c, const char* module) {
    for (const auto& [name, s] : c.rows) {
        if (name == module) return &s;
    }
    return nullptr;
}

void trust_reach(row_speed& s) {
    if (!s.points.empty()) s.known_to = 32 * s.points.back().bytes;
}

machine_speed unmeasured_machine() {
    machine_speed m;
    m.own_cache = cache_bytes(2);
    m.last_level = last_level_cache();
    return m;
}

machine_speed measure_machine(std::uint32_t cores, std::uint64_t room) {
    machine_speed m = unmeasured_machine();
    m.cores = cores;
    // Four times the last-level cache in all, alone and shared by the cores
    // (at least a 2 MB page each), so that the zeroes go to memory, as a
    // large copy's do; the fastest of three: the kernel gives 2 MB pages
    // (whose faults do not wait on compaction as 4 KB ones may) as it has
    // them free, and a run's large copies mostly get them.
    const std::uint64_t all = 4 * m.last_level;
    auto rate = [](std::uint32_t threads, std::uint64_t bytes) {
        double s[3];
        for (double& one : s) one = zeroing_seconds(threads, bytes);
        std::sort(s, s + 3);
        return s[0] > 0 ? double(bytes) / s[0] : 0;
    };
    m.zero_alone = rate(1, std::min(all, room));
    m.zero_crowded = cores > 1 ? rate(cores, std::min(std::max<std::uint64_t>(all / cores, 2u << 20), room / cores))
                               : m.zero_alone;
    if (m.zero_alone == 0 || m.zero_crowded == 0) m.zero_alone = m.zero_crowded = 0;
    return m;
}

std::uint64_t last_level_cache() {
    for (int level = 4; level >= 2; --level) {
        if (const std::uint64_t bytes = cache_bytes(level)) return bytes;
    }
    return std::uint64_t{8} << 20;
}

calibration speeds_for_run(bool no_calibrate, bool chooses) {
    calibration c;
    if (no_calibrate) return c;
    const std::string kept = calibration_path();
    if ((!kept.empty() && read_calibration(kept, machine_line(), c)) || !chooses) return c;
    const auto start = std::chrono::steady_clock::now();
    std::string path;
    const std::string why = measure_and_keep<GRAPH_MODULE_ROWS>(c, 0.01, &path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "calibration: this machine's swap speeds measured in %.1f s, %s (--no-calibrate: the committed "
                 "swap run's rates instead)\n", seconds, why.empty() ? ("kept in " + path).c_str() : ("not kept: " + why).c_str());
    return c;
}

int calibrate_now() {
    calibration c;
    std::string path;
    const std::string why = measure_and_keep<GRAPH_MODULE_ROWS>(c, 0.05, &path);
    if (!why.empty()) common::refuse("edge_swaps", "calibration not kept: %s", why.c_str());
    std::printf("calibration kept in %s:\n%s", path.c_str(), calibration_text(c).c_str());
    return 0;
}

}  // namespace edge_swaps
