// Byte streams of the swap program's files: a source that reads a file
// descriptor and decodes gzip, bzip2 or xz when the first bytes are their
// magic number, a reader of bounded lines over it, and a sink that encodes
// into a file descriptor.  All three streaming decoders and encoders are the
// libraries' own (zlib, libbz2, liblzma): no shell, no seeking, so a pipe or
// a FIFO reads and writes like a file.
//
// Errors are kept as text in the stream (error) for the caller to put after
// the file's name: "Input/output error", "the gzip data is corrupt", ...
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace edge_swaps {

enum class codec { none, gzip, bzip2, xz };

// The codec whose magic number the bytes begin with, or none.
codec codec_of_magic(const unsigned char* p, std::size_t size);
// The codec of a file name's extension (.gz, .bz2, .xz), or none.
codec codec_of_name(std::string_view name);
// The codec's name, as in "the gzip data is corrupt".
const char* codec_name(codec c);

struct byte_source {
    int fd = -1;
    codec kind = codec::none;
    std::vector<unsigned char> raw;  // bytes read from fd, raw[raw_at, raw_end) not yet decoded
    std::size_t raw_at = 0, raw_end = 0;
    std::uint64_t raw_read = 0;      // bytes read from fd in all
    bool raw_eof = false;
    bool ended = false;  // the last compressed stream ended
    std::uint64_t trailing_zeros = 0;  // zero bytes after it
    // What the xz decoder may take (its dictionary), set before source_open,
    // and how the limit is said ("the N bytes allowed (...)").
    std::uint64_t memory_limit = UINT64_MAX;
    std::string memory_limit_text;
    z_stream z{};
    bz_stream bz{};
    lzma_stream xz = LZMA_STREAM_INIT;
    std::string error;
};

// Takes fd (closed by source_close) and finds its codec from the first bytes.
// A compressed file is one stream or several end to end (as gzip and bzip2
// concatenate them); zero bytes after the last are gzip's trailing zeros or
// xz's stream padding (a multiple of 4 bytes, also between streams, as xz
// has it), and anything else after it is an error.
bool source_open(byte_source& s, int fd);
// Up to size decoded bytes into buf: how many, 0 at the end, -1 on an error.
long source_read(byte_source& s, char* buf, std::size_t size);
void source_close(byte_source& s);

// The longest line a text reader takes: a file with longer lines (or none,
// such as /dev/zero) is not a graph file, and would otherwise fill memory.
inline constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

// What ends the lines read so far, as bits of line_reader::ends.
enum line_end : std::uint8_t { line_feed = 1, crlf = 2, carriage_return = 4 };

// Lines end as Python's universal newlines end them: at every "\n", "\r\n"
// and lone "\r", whichever a file mixes.
struct line_reader {
    byte_source source;
    std::vector<char> buf;  // decoded bytes, buf[at, end) not yet returned
    std::size_t at = 0, end = 0;
    bool eof = false;
    std::uint64_t number = 0;  // the line last returned, from 1
    std::uint8_t ends = 0;     // the line_end bits of the lines returned
    // The next "\n" and "\r" at or after at: each the index of one, or the
    // end of the bytes scanned without one, so that no byte is scanned twice.
    std::size_t next_lf = 0, next_cr = 0;
};

// Opens path (or standard input for "-") for reading; "" or the reason.
std::string reader_open(line_reader& r, const char* path);
void reader_close(line_reader& r);
// 1 with the next line (without its end) in *line, 0 at the end, -1 on an
// error (r.source.error).
int next_line(line_reader& r, std::string_view* line);
// The first decoded bytes (up to 4096, fewer at the end), not consumed;
// null on an error.
const char* peek(line_reader& r, std::size_t* size);
// Up to size bytes, the buffered ones first: for a parser that reads raw.
long reader_read(line_reader& r, char* out, std::size_t size);

struct byte_sink {
    int fd = -1;
    codec kind = codec::none;
    std::vector<unsigned char> out;
    z_stream z{};
    bz_stream bz{};
    lzma_stream xz = LZMA_STREAM_INIT;
    std::string error;
};

// Each returns false with sink.error set on a failure.
bool sink_open(byte_sink& s, int fd, codec kind);
bool sink_write(byte_sink& s, const char* data, std::size_t size);
// The encoder's last bytes; then releases the encoder (fd stays open).
bool sink_finish(byte_sink& s);
void sink_release(byte_sink& s);

}  // namespace edge_swaps
