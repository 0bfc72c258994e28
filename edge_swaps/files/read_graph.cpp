// Reading a graph file: its text checked (the encoding, the compression its
// name claims), its format known by the table (input_formats.hpp), the
// options held to what the format reads, the format's reader run, and what
// the reading dropped or decided said in the graph's notes.
#include "input_formats.hpp"
#include "reading.hpp"

#include "process.hpp"

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <new>

namespace edge_swaps {

using common::format;

namespace {

// The encoding by the byte-order mark (a UTF-8 one skipped and said), and
// lines that end in a carriage return alone.
std::string check_text(reading& in, const input_format** f) {
    // Only the head that peek shows is judged here; the lines are read later from the same reader.
    // An empty string returned means success, as in the other functions of this file that return a
    // message.
    std::size_t size;
    const char* head = peek(in.r, &size);
    if (!head) return read_error(in.path, in.r);
    const std::string_view h(head, size);
    std::string_view text = h;
    if (const byte_order_mark* mark = mark_of(h); mark && mark->wide) {
        return format("cannot read %s: it is %s text, by its byte-order mark: the graph files read are UTF-8 "
                      "(iconv -f %.6s -t UTF-8 converts it)", in.path, mark->name, mark->name);
    } else if (mark) {
        // The mark is passed over twice: in the reader, so that the first line does not begin with
        // it, and in this view, so that format_of sees the text's own first bytes.
        in.r.at += mark->size;
        text.remove_prefix(mark->size);
        in.out.notes.emplace_back("a UTF-8 byte-order mark opens the file: skipped");
    }
    // Comes after the marks, so that UTF-16 with a mark gets the message naming its encoding and
    // this one is left for text without. The bytes searched are those peeked, not the whole file.
    if (text.find('\0') != std::string_view::npos) {
        return format("cannot read %s: it holds NUL bytes: not text (UTF-16 without a byte-order mark?)", in.path);
    }
    std::string_view name = in.path;
    const codec named = codec_of_name(name);
    // The ending comes off only where the data bear it out: names.txt.gz holding gzip goes on as
    // names.txt, while a plain file called named.xz keeps its full name.
    if (named != codec::none && in.r.source.kind == named) name = name.substr(0, name.rfind('.'));
    if (named != codec::none && in.r.source.kind != named) {
        in.out.notes.push_back(format("the file is named .%s but holds %s data: read as %s", named == codec::bzip2 ? "bz2" : named == codec::gzip ? "gz" : "xz",
                                      in.r.source.kind == codec::none ? "no compressed" : codec_name(in.r.source.kind),
                                      in.r.source.kind == codec::none ? "it is" : codec_name(in.r.source.kind)));
    }
    in.name = name;
    *f = &format_of(text, name);
    return "";
}

// How the lines read ended, when that is worth saying: a carriage return
// alone throughout, or a mix of line ends (each read as one).
void note_line_ends(reading& in) {
    // A set of bits in the order of kinds below: bit 0 for \n, bit 1 for \r\n, bit 2 for a
    // carriage return alone.
    const std::uint8_t ends = in.r.ends;
    if (ends == carriage_return) {
        in.out.notes.push_back("the lines end in a carriage return alone (classic Mac OS text): read as line breaks");
        return;
    }
    // This clears the lowest set bit, so zero means one kind of line end or none: 2 & 1 is 0,
    // nothing to say, while 3 & 2 is 2, a mix.
    if ((ends & (ends - 1)) == 0) return;
    const char* const kinds[] = {"\\n", "\\r\\n", "a carriage return alone"};
    std::string mix;
    for (int k = 0, left = std::popcount(ends); k < 3; ++k) {
        if (!(ends >> k & 1)) continue;
        mix += kinds[k];
        // left falls before it is compared, so it counts the kinds still to come. With all three,
        // 2 left gives a comma, 1 gives " and ", 0 nothing: "\n, \r\n and a carriage return
        // alone".
        mix += --left > 1 ? ", " : left ? " and " : "";
    }
    in.out.notes.push_back("the lines end in " + mix + ": each read as a line break");
}

// The options that read an edge list's columns, and --names a file's node
// properties, refused by name for a format they do not apply to.
std::string check_options_apply(const reading& in, const input_format& f) {
    const read_options& o = in.options;
    // The first option found in this order stands for all of them in the message.
    // header_rule::detect matches neither test and so counts as no option.
    const char* edge_list_option = !o.columns[0].empty() ? "--columns" : o.delimiter ? "--delimiter"
                                   : o.header == header_rule::first_line ? "--header"
                                   : o.header == header_rule::none ? "--no-header" : nullptr;
    if (edge_list_option && !f.lines) {
        return format("%s: %s reads an edge list's lines: this is %s", in.path, edge_list_option, f.a_file);
    }
    if (!o.names.empty() && !f.properties) {
        return format("%s: --names picks a node property of a %s file: this is %s", in.path,
                      format_names(&input_format::properties, " or ").c_str(), f.a_file);
    }
    return "";
}

// What the options asked of a file's declared direction, said once the
// graph is read.
void say_kind_asked(reading& in) {
    const graph_input& g = in.out;
    const std::optional<chain_kind> asked = in.options.kind;
    const char* const option = asked == chain_kind::two_mode ? "--bipartite" : asked == chain_kind::directed ? "--directed" : "--undirected";
    std::string note;
    if (in.mixed) {
        note = g.kind == chain_kind::directed ? "the file has both arcs and edges: each edge read as two arcs, as --directed asks"
                                              : format("the file has both arcs and edges: each arc read as an edge, as %s asks", option);
    } else if (g.directed && g.kind == chain_kind::directed && !asked) {
        note = "the file says the graph is directed: read as a digraph (--undirected reads each arc as an edge)";
    } else if (g.directed && g.kind != chain_kind::directed && asked) {
        note = format("the file says the graph is directed: each arc read as an edge, as %s asks", option);
    }
    if (!note.empty()) in.out.notes.push_back(note);
}

// The steps on an open reader, each returning the message of its failure. What the head and the
// options alone can decide is refused before the format's reader runs; what only the contents
// tell, such as a declared direction, is checked after it.
std::string read_opened(reading& in) {
    const input_format* f;
    if (std::string why = check_text(in, &f); !why.empty()) return why;
    if (std::string why = check_options_apply(in, *f); !why.empty()) return why;
    const std::optional<chain_kind> kind = in.options.kind;
    in.g.kind = kind.value_or(chain_kind::undirected);
    if (!f->read) return format("%s: %s: not read here (%s files are)", in.path, f->a_file, format_names(nullptr, " and ").c_str());
    if (kind == chain_kind::two_mode && !f->two_mode) {
        return format("%s: %s: two-mode networks are read from %s files", in.path, f->name,
                      format_names(&input_format::two_mode, " and ").c_str());
    }
    // A read that asks to be made again leaves here with the graph unfinished: read_graph throws
    // this attempt away and reads the file anew, so finish must not run on it.
    if (std::string why = f->read(in); !why.empty() || in.again) return why;
    if (kind == chain_kind::directed && !in.out.directed && f->declares_direction) {
        return format("%s: the file says its graph is undirected: not with --directed", in.path);
    }
    if (!in.g.finish(in.out)) return format("cannot read %s: %s", in.path, in.g.error.c_str());
    note_line_ends(in);
    say_kind_asked(in);
    if (in.r.source.trailing_zeros) {
        in.out.notes.push_back(format("%llu zero bytes follow the %s data: ignored, as %s ignores them",
                                      static_cast<unsigned long long>(in.r.source.trailing_zeros), codec_name(in.r.source.kind),
                                      codec_name(in.r.source.kind)));
    }
    if (!in.out.edge_columns.empty()) {
        std::vector<std::string> names;
        for (const text_column& c : in.out.edge_columns) names.push_back(c.name.empty() ? format("column %u", c.column) : shown(c.name));
        in.out.notes.push_back(format("%s kept with each edge", listed(names).c_str()));
    }
    if (in.out.edges.size() > max_edges) return format("%s: more than 2^32 - 1 edges", in.path);
    return "";
}

// Runs read on an open reader with memory failures as errors naming the
// file (the program's new-handler would end the process at once).
template <class Read>
std::string read_file(const char* path, line_reader& r, Read read) {
    if (std::string why = reader_open(r, path); !why.empty()) {
        return format("cannot read %s: %s", std::strcmp(path, "-") == 0 ? "standard input" : path, why.c_str());
    }
    // Without a handler, operator new throws std::bad_alloc instead of calling the one the program
    // installed. The handler belongs to the whole process, so it is put back after success and
    // after bad_alloc alike.
    const std::new_handler before = std::set_new_handler(nullptr);
    std::string why;
    try {
        why = read();
    } catch (const std::bad_alloc&) {
        why = format("cannot read %s: out of memory at line %llu", path, static_cast<unsigned long long>(r.number));
    }
    std::set_new_handler(before);
    reader_close(r);
    return why;
}

}  // namespace

std::string read_graph(const char* path, const read_options& options, graph_input& out) {
    // A read on every core that stops (reading::again) is made once more, a
    // line at a time.
    for (bool one_at_a_time = false;; one_at_a_time = true) {
        // Each attempt starts from an empty graph and a new reader, so nothing of a stopped read,
        // its notes included, stays in out. A caller may also pass a graph it has used before.
        out = graph_input{};
        line_reader r;
        // Messages name the file, or standard input for "-".
        const bool standard_input = std::strcmp(path, "-") == 0;
        reading in(standard_input ? "standard input" : path, options, r, out);
        in.g.budget = reading_budget(options.memory_limit);
        in.one_at_a_time = one_at_a_time;
        r.source.memory_limit = in.g.budget.limit;
        r.source.memory_limit_text = in.g.budget.limit_text;
        std::string why = read_file(path, r, [&] {
            struct stat file;
            // Asked of the open descriptor, so the file judged is the one being read. A FIFO is
            // not a regular file, and standard input counts as not rereadable even when redirected
            // from a regular file; the size is then given as 0.
            in.rereadable = !standard_input && fstat(r.source.fd, &file) == 0 && S_ISREG(file.st_mode);
            in.file_bytes = in.rereadable ? std::uint64_t(file.st_size) : 0;
            return read_opened(in);
        });
        if (!in.again) return why;
    }
}

// One degree a line, in file order, with blank lines and # comments skipped. After a failure
// degrees holds what was read up to it.
std::string read_degrees(const char* path, std::vector<std::uint32_t>& degrees) {
    degrees.clear();
    line_reader r;
    const memory_budget budget = reading_budget(0);
    r.source.memory_limit = budget.limit;
    r.source.memory_limit_text = budget.limit_text;
    return read_file(path, r, [&]() -> std::string {
        std::string_view line;
        int got;
        while ((got = next_line(r, &line)) == 1) {
            line = trim(line);
            if (line.empty() || line[0] == '#') continue;
            std::uint64_t d;
            if (!parse_u64(line, &d) || d > 4294967295u) {
                return format("%s:%llu: not a degree", path, static_cast<unsigned long long>(r.number));
            }
            // Tested only when the vector is full and push_back has to grow it, reckoning with a
            // doubling: at 1024 degrees, 1025 * 2 * 4 = 8200 bytes are held against the limit
            // before they are asked for.
            if (degrees.size() == degrees.capacity() && (degrees.size() + 1) * 2 * sizeof(std::uint32_t) > budget.limit) {
                return format("cannot read %s: at line %llu, the degrees read take more than %s", path,
                              static_cast<unsigned long long>(r.number), budget.limit_text.c_str());
            }
            degrees.push_back(std::uint32_t(d));
        }
        return got < 0 ? read_error(path, r) : "";
    });
}

std::string read_node_values(const char* path, node_value_rows& rows) {
    rows = node_value_rows{};
    line_reader r;
    const memory_budget budget = reading_budget(0);
    r.source.memory_limit = budget.limit;
    r.source.memory_limit_text = budget.limit_text;
    std::uint64_t bytes = 0;
    return read_file(path, r, [&]() -> std::string {
        std::string_view line;
        int got;
        std::vector<std::string_view> words;
        while ((got = next_line(r, &line)) == 1) {
            line = trim(line);
            if (line.empty() || line[0] == '#' || line[0] == '%') continue;
            words.clear();
            const std::size_t cut = line.find_first_of("\t,;");
            if (cut == std::string_view::npos) {
                split_words(line, words);
            } else {
                // One separator cuts the whole line, a tab before a comma before a semicolon, so
                // the others stay inside the fields: "a b", a tab and 1,5 give two fields. Blanks
                // separate only where none of the three occurs.
                const char separator = line.find('\t') != std::string_view::npos ? '\t'
                                       : line.find(',') != std::string_view::npos ? ',' : ';';
                // The field after the last separator is pushed before the loop ends, empty or not:
                // "alice," gives alice and an empty value, and is refused below.
                for (std::size_t at = 0;;) {
                    const std::size_t end = line.find(separator, at);
                    words.push_back(trim(line.substr(at, end == std::string_view::npos ? line.npos : end - at)));
                    if (end == std::string_view::npos) break;
                    at = end + 1;
                }
            }
            if (words.size() != 2 || words[0].empty() || words[1].empty()) {
                return format("%s:%llu: not a node and its value (two fields, \"label value\")", path,
                              static_cast<unsigned long long>(r.number));
            }
            // Each row is charged its two texts and 72 bytes more, before it is stored: alice and
            // 12 come to 5 + 2 + 72 = 79.
            bytes += words[0].size() + words[1].size() + 72;
            if (bytes > budget.limit) {
                return format("cannot read %s: at line %llu, the values read take more than %s", path,
                              static_cast<unsigned long long>(r.number), budget.limit_text.c_str());
            }
            rows.labels.emplace_back(words[0]);
            rows.values.emplace_back(words[1]);
            rows.lines.push_back(r.number);
        }
        return got < 0 ? read_error(path, r) : "";
    });
}

}  // namespace edge_swaps
