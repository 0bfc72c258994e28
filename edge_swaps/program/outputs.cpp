#include "outputs.hpp"

#include "output_formats.hpp"
#include "process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace edge_swaps {

namespace {

const char* const program = "edge_swaps";

using common::format;
using common::refuse;

// The line before sample k on a stream of several samples.
std::string write_sample_header(std::uint32_t k) {
    const std::string line = "# sample " + std::to_string(k) + "\n";
    byte_sink s;
    const bool ok = sink_open(s, 1, codec::none) && sink_write(s, line.data(), line.size()) && sink_finish(s);
    sink_release(s);
    return ok ? "" : "cannot write -: " + s.error;
}

// A number field of a pattern: {} or {:0W}/{:0Wd} (W one or two digits) at
// `at`, `length` characters, W = width (0 for {}); length 0: none from there.
struct pattern_field {
    std::size_t at = std::string::npos, length = 0;
    std::uint32_t width = 0;
};

pattern_field next_field(const std::string& pattern, std::size_t from) {
    for (std::size_t at = pattern.find('{', from); at != std::string::npos; at = pattern.find('{', at + 1)) {
        if (pattern.compare(at, 2, "{}") == 0) return {at, 2, 0};
        if (pattern.compare(at, 3, "{:0") != 0) continue;
        std::size_t end = at + 3;
        std::uint32_t width = 0;
        while (end < pattern.size() && end < at + 5 && pattern[end] >= '0' && pattern[end] <= '9') {
            width = 10 * width + std::uint32_t(pattern[end++] - '0');
        }
        if (end == at + 3) continue;
        if (end < pattern.size() && pattern[end] == 'd') ++end;
        if (end < pattern.size() && pattern[end] == '}') return {at, end + 1 - at, width};
    }
    return {};
}

std::uint64_t identity_hash(const output_identity& id) {
    std::uint64_t h = std::hash<std::string>()(id.name);
    for (const std::uint64_t v : {id.dev, id.ino}) h = (h ^ v) * 0x9e3779b97f4a7c15u + (h >> 29);
    return h;
}

output_identity identity_or_refuse(const char* path) {
    output_identity id;
    if (std::string why = output_identify(path, id); !why.empty()) refuse(program, "%s", why.c_str());
    return id;
}

// Two samples' names that are one file: found by a hash of each name's
// identity, then told apart by the identities themselves.
void refuse_shared_names(const options& o, std::uint32_t first, const std::vector<std::uint64_t>& hashes) {
    std::vector<std::uint64_t> sorted = hashes;
    std::sort(sorted.begin(), sorted.end());
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, output_identity>>> twice;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] == sorted[k - 1] && sorted[k] != 0) twice[sorted[k]];
    }
    for (std::uint32_t k = first; k - first < hashes.size() && !twice.empty(); ++k) {
        const auto at = twice.find(hashes[k - first]);
        if (at == twice.end()) continue;
        const std::string name = output_name(o.output, k);
        const output_identity id = identity_or_refuse(name.c_str());
        for (const auto& [j, other] : at->second) {
            if (other.same_file(id)) {
                refuse(program, "--output names one file for samples %u and %u (%s and %s): give each sample its own",
                       j, k, output_name(o.output, j).c_str(), name.c_str());
            }
        }
        at->second.push_back({k, id});
    }
}

// The refusals of names that are one file, and what each sample's name
// holds now; before anything is opened.
void check_names(const options& o, outputs& out) {
    const output_identity standard_output = identity_or_refuse("-");
    auto refuse_standard_output = [&](const char* option, const std::string& name, const output_identity& id) {
        if (id.standard_output || !id.regular || !standard_output.same_file(id)) return;
        refuse(program, "%s %s is the file standard output is redirected to: give it a name of its own", option,
               name.c_str());
    };
    output_identity statistics;
    if (o.statistics_out) {
        statistics = identity_or_refuse(o.statistics_out);
        refuse_standard_output("--statistics-out", o.statistics_out, statistics);
        struct stat input;
        if (o.input && std::strcmp(o.input, "-") != 0 && stat(o.input, &input) == 0 && statistics.exists &&
            statistics.dev == std::uint64_t(input.st_dev) && statistics.ino == std::uint64_t(input.st_ino)) {
            refuse(program, "--statistics-out %s is the input file: give it a name of its own", o.statistics_out);
        }
    }
    if (!o.output || std::strcmp(o.output, "-") == 0) return;
    out.existed.assign(o.samples, false);
    std::vector<std::uint64_t> hashes(out.end_sample - out.first_sample);
    for (std::uint32_t k = out.first_sample; k < out.end_sample; ++k) {
        const std::string name = output_name(o.output, k);
        const output_identity id = identity_or_refuse(name.c_str());
        if (o.statistics_out && !statistics.standard_output && !id.standard_output && statistics.same_file(id)) {
            if (o.samples == 1) {
                refuse(program, "--statistics-out %s and --output %s are one file: give each its own", o.statistics_out,
                       name.c_str());
            }
            refuse(program, "--statistics-out %s and sample %u's output %s are one file: give each its own",
                   o.statistics_out, k, name.c_str());
        }
        refuse_standard_output("--output", name, id);
        hashes[k - out.first_sample] = id.device ? 0 : identity_hash(id) | 1;  // 0: shared by any number
        if (!id.regular) continue;
        out.existed[k] = id.exists;
        auto folder = std::find_if(out.folders.begin(), out.folders.end(),
                                   [&](const output_folder& f) { return f.dev == id.folder_dev; });
        if (folder == out.folders.end()) folder = out.folders.insert(out.folders.end(), {id.folder_dev, id.folder});
        ++folder->files;
        folder->new_files += !id.exists;
        folder->freed += id.bytes;
    }
    refuse_shared_names(o, out.first_sample, hashes);
}

// Opens path into t and keeps it open only when it is written through: a
// regular file's temporary file is made to know that it can be, and removed.
void open_checked(const char* path, output_target& t) {
    if (std::string why = output_open(path, t); !why.empty()) refuse(program, "%s", why.c_str());
    if (!t.final.empty()) output_discard(t);
}

// Sample numbers as ranges: "0-990 and 993", "0, 2 and 5-9"; `count` how many.
std::string ranges_text(const std::vector<bool>& in, std::uint32_t* count) {
    std::vector<std::string> parts;
    *count = 0;
    for (std::uint32_t k = 0; k < in.size(); ++k) {
        if (!in[k]) continue;
        std::uint32_t last = k;
        while (last + 1 < in.size() && in[last + 1]) ++last;
        parts.push_back(last == k ? std::to_string(k) : std::to_string(k) + "-" + std::to_string(last));
        *count += last - k + 1;
        k = last;
    }
    std::string text;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        text += (p == 0 ? "" : p + 1 == parts.size() ? " and " : ", ") + parts[p];
    }
    return text;
}

// The rows of every sample (`every`) or of those done, in sample order,
// into --statistics-out's file, put in place unless `commit` is false (then
// at end_outputs); "" or why not.
std::string write_statistics(outputs& out, bool every, bool commit) {
    out.statistics_tried = true;
    output_target& t = out.statistics;
    if (t.fd < 0) {
        if (std::string why = output_open(out.statistics_path, t); !why.empty()) return why;
    }
    byte_sink sink;
    bool ok = sink_open(sink, t.fd, t.kind);
    std::string text;
    append_csv_header(*out.rows, text);
    for (std::uint32_t k = out.first_sample; ok && k < out.end_sample; ++k) {
        if (!every && !out.done[k]) continue;
        append_csv_row(*out.rows, k, text);
        if (text.size() >= std::size_t{1} << 16) ok = sink_write(sink, text.data(), text.size()), text.clear();
    }
    ok = ok && sink_write(sink, text.data(), text.size()) && sink_finish(sink);
    sink_release(sink);
    if (std::string why = output_close(t, ok, sink.error); !why.empty()) return why;
    return commit ? output_commit(t, [&out] { out.statistics_written = true; }) : "";
}

// The end of a run that stops early, under the outputs' lock (output_paths.hpp).
// A run that keeps no file has nothing to say of a signal, whose status the
// shell says.
void say_end(outputs& out, const std::string& why, int signal) {
    if (why.empty() && out.done_count == out.end_sample - out.first_sample) return;  // a complete run's exit
    if (signal && !out.pattern && !out.statistics_path) return;
    std::vector<std::string> parts;
    if (!why.empty()) parts.push_back(why);
    std::uint32_t written = 0, older = 0;
    const std::string done = ranges_text(out.done, &written);
    const bool files = out.pattern && !out.first.to_stdout;
    if (out.pattern && out.samples == 1) {
        // One output: in place, or as it was (what stopped the run says why).
        if (written == 1) {
            parts.push_back(std::string("the sample was written to ") + (files ? out.pattern : "standard output"));
        }
    } else if (out.pattern) {
        const std::string where = files ? out.pattern : "standard output";
        if (written == 0) {
            parts.push_back("no sample was written" + std::string(files ? "" : " to standard output"));
        } else {
            parts.push_back(format("sample%s %s of %u %s written to %s", written == 1 ? "" : "s", done.c_str(),
                                   out.samples, written == 1 ? "was" : "were", where.c_str()));
        }
    } else if (out.statistics_path && written > 0) {
        parts.push_back(format("the statistics of sample%s %s of %u %s computed", written == 1 ? "" : "s", done.c_str(),
                               out.samples, written == 1 ? "was" : "were"));
    }
    if (files && out.samples > 1) {
        std::vector<bool> kept(out.samples);
        for (std::uint32_t k = out.first_sample; k < out.end_sample; ++k) kept[k] = out.existed[k] && !out.done[k];
        const std::string before = ranges_text(kept, &older);
        if (older > 0) {
            parts.push_back(format("the file%s of sample%s %s %s from before this run", older == 1 ? "" : "s",
                                   older == 1 ? "" : "s", before.c_str(), older == 1 ? "is" : "are"));
        }
    }
    if (out.statistics_path) {
        const std::string path = out.statistics_path;
        if (out.statistics_written) {
            parts.push_back(path + " holds their rows");
        } else if (written > 0 && !out.statistics_tried) {
            const std::string failed = write_statistics(out, false, true);
            parts.push_back(!failed.empty() ? failed : path + " holds the rows of those samples");
        } else if (written == 0 || !out.statistics_tried) {
            parts.push_back(path + " was not written");
        }  // else it failed, as what stopped the run says
    }
    if (parts.empty()) return;
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : "; ") + p;
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

// Bytes as a person reads them: "318.0 GB", "15.9 MB", "712 bytes".
std::string bytes_text(double bytes) {
    if (bytes >= 1e12) return format("%.1f TB", bytes / 1e12);
    if (bytes >= 1e9) return format("%.1f GB", bytes / 1e9);
    if (bytes >= 1e6) return format("%.1f MB", bytes / 1e6);
    if (bytes >= 1e3) return format("%.1f kB", bytes / 1e3);
    return format("%.0f bytes", bytes);
}

// A stream's samples that came before their turn, waiting: their edges in
// a temporary file of their own (in $TMPDIR, else /tmp; unnamed, so that
// nothing is left behind), where they were put as they came, under the lock.
// The chains finish in any order; the stream takes them in sample order.
struct waiting_samples {
    std::mutex lock;
    std::uint32_t turn = 0;  // the next sample the stream takes
    int fd = -1;
    std::uint64_t end = 0;                        // the file's length
    std::map<std::uint32_t, std::uint64_t> at;    // a waiting sample's offset; its E edges follow
    std::vector<edge> back;                       // a waiting sample read back

    ~waiting_samples() {
        if (fd >= 0) close(fd);
    }
};

std::string open_waiting(waiting_samples& w) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    w.fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (w.fd >= 0) return "";
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = std::string(dir) + "/edge_swaps_waiting_XXXXXX";
    w.fd = mkostemp(name.data(), O_CLOEXEC);
    if (w.fd < 0) return format("cannot make a file in %s for the samples that wait for their turn on standard "
                                "output: %s", dir, std::strerror(errno));
    unlink(name.c_str());
    return "";
}

std::string put_aside(waiting_samples& w, std::uint32_t k, const std::vector<edge>& edges) {
    if (w.fd < 0) {
        if (std::string why = open_waiting(w); !why.empty()) return why;
    }
    const std::uint64_t bytes = edges.size() * sizeof(edge);
    const char* data = reinterpret_cast<const char*>(edges.data());
    for (std::uint64_t done = 0; done < bytes;) {
        const ssize_t wrote = pwrite(w.fd, data + done, bytes - done, off_t(w.end + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return format("cannot keep a sample aside for its turn on standard output: %s",
                                      wrote < 0 ? std::strerror(errno) : "no room");
        done += std::uint64_t(wrote);
    }
    w.at[k] = w.end;
    w.end += bytes;
    return "";
}

std::string take_back(waiting_samples& w, std::uint64_t offset, std::size_t count) {
    w.back.resize(count);
    char* data = reinterpret_cast<char*>(w.back.data());
    const std::uint64_t bytes = count * sizeof(edge);
    for (std::uint64_t done = 0; done < bytes;) {
        const ssize_t got = pread(w.fd, data + done, bytes - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return format("cannot read back a sample kept for its turn on standard output: %s",
                                    got < 0 ? std::strerror(errno) : "the file ended");
        done += std::uint64_t(got);
    }
    return "";
}

// Sample k to the stream in its turn: written now, with the waiting ones
// after it, or put aside.
std::string in_turn(waiting_samples& w, std::uint32_t k, const std::vector<edge>& edges, const sample_sink& write) {
    const std::lock_guard<std::mutex> hold(w.lock);
    if (k != w.turn) return put_aside(w, k, edges);
    if (std::string why = write(k, edges); !why.empty()) return why;
    for (++w.turn; !w.at.empty() && w.at.begin()->first == w.turn; ++w.turn) {
        if (std::string why = take_back(w, w.at.begin()->second, edges.size()); !why.empty()) return why;
        w.at.erase(w.at.begin());
        if (std::string why = write(w.turn, w.back); !why.empty()) return why;
    }
    return "";
}

}  // namespace

std::string output_name(const char* pattern, std::uint32_t k) {
    const std::string p = pattern;
    std::string name;
    std::size_t from = 0;
    for (pattern_field f = next_field(p, 0); f.length; f = next_field(p, from)) {
        name.append(p, from, f.at - from);
        name += common::format("%0*u", int(f.width), k);
        from = f.at + f.length;
    }
    return name.append(p, from);
}

output_fields fields_of(const char* pattern) {
    const std::string p = pattern;
    output_fields fields;
    for (pattern_field f = next_field(p, 0); f.length; f = next_field(p, f.at + f.length)) {
        ++fields.count;
        if (f.width && (!fields.narrowest || f.width < fields.narrowest)) fields.narrowest = f.width;
    }
    return fields;
}

outputs open_outputs(const options& o) {
    outputs out;
    out.pattern = o.output;
    out.statistics_path = o.statistics_out;
    out.samples = std::uint32_t(o.samples);
    const chain_layout layout = run_layout(o);
    const chain_range chains = run_range(o);
    out.first_sample = chain_start(layout, chains.first);
    out.end_sample = chain_start(layout, chains.end);
    out.done.assign(out.samples, false);
    // A thread holds one temporary file at a time, and there are at most
    // 65535 threads; the statistics' file is written alone, and the plot's
    // two after the samples.
    output_reserve((o.output ? std::min<std::uint64_t>(o.samples, 65536) : 0) + 1 + (o.plot ? 2 : 0));
    check_names(o, out);
    if (o.statistics_out) {
        open_checked(o.statistics_out, out.statistics);
        if (out.statistics.to_stdout) out.report = stderr;
    }
    if (!o.output) return out;
    open_checked(output_name(o.output, out.first_sample).c_str(), out.first);
    if (out.first.to_stdout && out.statistics.to_stdout) {
        refuse(program, "--output %s and --statistics-out %s would both write to standard output: give one a file",
               o.output, o.statistics_out);
    }
    if (out.first.to_stdout) out.report = stderr;
    return out;
}

bool output_keeps_labels(const outputs& out) { return !out.pattern || format_row(out.first.format).labels; }

bool output_in_order(const outputs& out) { return out.pattern && out.first.to_stdout; }

sample_sink output_sink(const options& o, outputs& out, const graph_input& in) {
    if (o.output) {
        std::vector<std::string> notes;
        if (std::string why = output_plan(out.first.format, in, in.kind, out.layout, &notes); !why.empty()) {
            common::refuse(program, "%s", why.c_str());
        }
        for (const std::string& note : notes) std::fprintf(stderr, "output: %s\n", note.c_str());
    }
    const sample_sink write = [&out, &in](std::uint32_t k, const std::vector<edge>& edges) -> std::string {
        const auto record = [&out, k] {
            out.done[k] = true;
            ++out.done_count;
        };
        if (!out.pattern) return output_locked(record), "";
        // A regular file's target lives here while its temporary file
        // exists; a single sample's, to the end of the run.
        output_target opened;
        output_target& t = k == out.first_sample && (out.first.fd >= 0 || out.samples == 1) ? out.first : opened;
        if (t.fd < 0) {
            if (std::string why = output_open(output_name(out.pattern, k).c_str(), t); !why.empty()) return why;
        }
        if (t.to_stdout && out.samples > 1) {
            if (std::string why = write_sample_header(k); !why.empty()) return why;
        }
        if (std::string why = output_write(t, out.layout, in, edges); !why.empty()) return why;
        return out.samples == 1 ? "" : output_commit(t, record);
    };
    if (!output_in_order(out)) return write;
    auto turns = std::make_shared<waiting_samples>();
    turns->turn = out.first_sample;
    return [write, turns](std::uint32_t k, const std::vector<edge>& edges) { return in_turn(*turns, k, edges, write); };
}

void check_room(const outputs& out, const graph_input& in, const std::vector<edge>& edges) {
    if (out.folders.empty()) return;
    // Many samples' size from the text of one, made once more (as much work
    // as writing one sample, without the disk); a single output's from the
    // least any format takes, two labels, a separator and a line end an edge.
    const bool one = out.samples == 1;
    const std::uint32_t samples = out.end_sample - out.first_sample;
    const double each = one ? 4.0 * double(edges.size()) : double(output_bytes(out.layout, in, edges));
    const bool compressed = codec_of_name(out.pattern) != codec::none;
    const char* before = compressed ? " before compression" : "";
    const std::string files =
        one ? format("the output takes at least %s%s", bytes_text(each).c_str(), before)
            : format("the %u samples' files take %s%s (%s each)", samples, bytes_text(each * samples).c_str(),
                     before, bytes_text(each).c_str());
    if (each * samples > 4e9) std::fprintf(stderr, "output: %s\n", files.c_str());
    for (const output_folder& f : out.folders) {
        std::uint64_t free_bytes = 0, free_files = 0, block = 1;
        if (!output_room(f.folder, &free_bytes, &free_files, &block)) continue;
        // Each file takes whole blocks; a file replaced frees its own.
        const double need = std::ceil(each / double(block)) * double(block) * double(f.files);
        const double room = double(free_bytes) + double(f.freed);
        if (!compressed && need > room) {
            refuse(program, "%s, more than the %s free on the file system of %s", files.c_str(),
                   bytes_text(room).c_str(), f.folder.c_str());
        }
        if (f.new_files > free_files) {
            refuse(program, "the file system of %s has room for %llu more files, and the run makes %llu",
                   f.folder.c_str(), static_cast<unsigned long long>(free_files),
                   static_cast<unsigned long long>(f.new_files));
        }
    }
}

void begin_outputs(outputs& out, const study* s, std::function<void()> before) {
    out.rows = s;
    output_on_end([&out, before = std::move(before)](const std::string& why, int signal) {
        if (before) before();
        say_end(out, why, signal);
    });
}

void restart_outputs(outputs& out) {
    output_locked([&out] {
        out.done.assign(out.done.size(), false);
        out.done_count = 0;
    });
}

void fail_outputs(const std::string& why) {
    output_end(why);
    std::exit(1);
}

std::string finish_outputs(outputs& out) {
    std::string why;
    if (out.statistics_path) output_locked([&] { why = write_statistics(out, true, out.samples > 1); });
    return why;
}

std::string end_outputs(outputs& out) {
    if (out.samples == 1) {
        const auto record = [&out] {
            out.done[0] = true;
            out.done_count = 1;
        };
        std::string why = out.pattern ? output_commit(out.first, record) : (output_locked(record), "");
        if (why.empty()) why = output_commit(out.statistics, [&out] { out.statistics_written = true; });
        if (!why.empty()) return why;
    }
    output_on_end({});
    return "";
}

}  // namespace edge_swaps
