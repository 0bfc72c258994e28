/*
 * Reads and writes byte streams over file descriptors, with gzip, bzip2, xz or plain data behind
 * one interface. On the way in, fill_raw gathers raw bytes, source_open picks the codec from the
 * first of them, and source_read passes them through decode, which moves to a following stream
 * through next_stream. A line_reader sits on top and cuts the decoded bytes into lines, or hands
 * them out in blocks. On the way out, sink_write and sink_finish drive encode, which empties its
 * output buffer through write_all. Failures leave their reason in the error field of the source or
 * sink; reader_open returns its reason instead.
 */
#include "byte_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace edge_swaps {

namespace {

// 65536 bytes: the size of the raw and encoder output buffers, the starting size of the line
// buffer, and the most input given to an encoder in one call.
constexpr std::size_t chunk = std::size_t{1} << 16;

bool ends_with(std::string_view s, std::string_view tail) {
    // The size test comes first because the subtraction is unsigned: a name shorter than the tail
    // would wrap to a huge offset and substr would throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Appends what one read() gives after raw_end (first moving the unread bytes
// to the front); false with the reason on an error.
bool fill_raw(byte_source& s) {
    if (s.raw_at == s.raw_end) s.raw_at = s.raw_end = 0;
    // Callers ask for more only with the buffer empty or fewer than 6 bytes unread, so the move
    // always makes room. With a buffer full of unread bytes, read() would be asked for 0 bytes,
    // and its 0 would pass for the end of the file.
    if (s.raw_end == s.raw.size()) {
        std::memmove(s.raw.data(), s.raw.data() + s.raw_at, s.raw_end - s.raw_at);
        s.raw_end -= s.raw_at;
        s.raw_at = 0;
    }
    for (;;) {
        const ssize_t got = read(s.fd, s.raw.data() + s.raw_end, s.raw.size() - s.raw_end);
        if (got > 0) s.raw_end += std::size_t(got), s.raw_read += std::uint64_t(got);
        if (got == 0) s.raw_eof = true;
        if (got >= 0) return true;
        // A signal that interrupts read() before any byte arrives is no failure, so the loop tries
        // again.
        if (errno != EINTR) {
            s.error = std::strerror(errno);
            return false;
        }
    }
}

// Always returns false, so that a caller can set the reason and fail in one statement. The detail
// may be null, as zlib's msg can be, and then the parentheses are left out.
bool corrupt(byte_source& s, const char* detail) {
    s.error = std::string("the ") + codec_name(s.kind) + " data is corrupt" + (detail ? std::string(" (") + detail + ")" : "");
    return false;
}

bool start_decoder(byte_source& s) {
    switch (s.kind) {
    case codec::gzip:
        // 15 + 32: a gzip or zlib header, detected.
        if (inflateInit2(&s.z, 15 + 32) != Z_OK) return corrupt(s, "cannot start zlib");
        return true;
    case codec::bzip2:
        if (BZ2_bzDecompressInit(&s.bz, 0, 0) != BZ_OK) return corrupt(s, "cannot start libbz2");
        return true;
    case codec::xz:
        // With no flags liblzma stops at the end of each xz stream rather than running through
        // concatenated ones, which leaves the padding and the next stream to next_stream.
        if (lzma_stream_decoder(&s.xz, s.memory_limit, 0) != LZMA_OK) return corrupt(s, "cannot start liblzma");
        return true;
    case codec::none:
        return true;
    }
    return true;
}

void end_decoder(byte_source& s) {
    if (s.kind == codec::gzip) inflateEnd(&s.z);
    if (s.kind == codec::bzip2) BZ2_bzDecompressEnd(&s.bz);
    if (s.kind == codec::xz) lzma_end(&s.xz);
}

// At the end of one compressed stream: zero bytes (gzip's trailing zeros,
// xz's stream padding) up to the end of the file, or another stream of the
// same kind (concatenated files, as gzip and bzip2 write them; xz's after
// its padding), or an error.  xz's padding is a multiple of 4 bytes: other
// counts are corrupt data, as xz -t says.
bool next_stream(byte_source& s) {
    std::uint64_t zeros = 0;
    for (;;) {
        while (s.raw_at < s.raw_end && s.raw[s.raw_at] == 0) ++s.raw_at, ++zeros;
        // A run of zeros can cross the end of the raw buffer, so the count goes on over further
        // reads until another byte or the end of the file.
        if (s.raw_at < s.raw_end || s.raw_eof) break;
        if (!fill_raw(s)) return false;
    }
    const bool padding = s.kind == codec::xz;
    if (padding && zeros % 4) {
        return corrupt(s, (std::to_string(zeros) + " zero bytes after a stream: xz's stream padding is a multiple of 4 bytes").c_str());
    }
    if (s.raw_at == s.raw_end) {
        s.ended = true;
        s.trailing_zeros = zeros;
        return true;
    }
    // The file offset where the compressed stream ended: bytes read, less those unread, less the
    // zeros just skipped. With 65536 read, 1000 unread and 4 zeros, that is 64532.
    const std::uint64_t at = s.raw_read - (s.raw_end - s.raw_at) - zeros;
    // The longest magic is 6 bytes and may be split between two reads. At the end of the file
    // fewer may remain, and codec_of_magic checks the count it is given.
    while (s.raw_end - s.raw_at < 6 && !s.raw_eof) {
        if (!fill_raw(s)) return false;
    }
    // Zeros followed by more data are accepted for xz alone; for gzip and bzip2 another stream has
    // to begin right where the last one ended.
    if ((zeros && !padding) || codec_of_magic(s.raw.data() + s.raw_at, s.raw_end - s.raw_at) != s.kind) {
        s.error = std::string("the ") + codec_name(s.kind) + " data ends at byte " + std::to_string(at) +
                  ", before the file does: what follows is not " + codec_name(s.kind) + " data";
        return false;
    }
    // The old decoder's memory is released before the struct is set up again; raw_at already
    // stands at the new stream's first byte, so the next decode starts there.
    end_decoder(s);
    return start_decoder(s);
}

// liblzma's reasons, said for a user.
bool xz_failed(byte_source& s, lzma_ret rc) {
    switch (rc) {
    case LZMA_MEM_ERROR: s.error = std::strerror(ENOMEM); break;
    case LZMA_MEMLIMIT_ERROR:
        // After this error lzma_memusage gives the amount the data would need. The shift by 20
        // turns bytes into whole MiB, rounding down: 67108864 bytes shows as 64.
        s.error = "the xz data needs " + std::to_string(lzma_memusage(&s.xz) >> 20) +
                  " MiB to decode (its dictionary), more than " +
                  (s.memory_limit_text.empty() ? std::to_string(s.memory_limit) + " bytes" : s.memory_limit_text);
        break;
    case LZMA_FORMAT_ERROR: s.error = "the file begins as xz data but is not xz data"; break;
    case LZMA_OPTIONS_ERROR: s.error = "the xz data uses options this liblzma does not know"; break;
    case LZMA_BUF_ERROR: s.error = "the xz data ends early"; break;
    default: corrupt(s, nullptr); break;
    }
    return false;
}

// One call of the decoder over the raw bytes there are: the bytes made
// (0 is no error), -1 on an error.
long decode(byte_source& s, unsigned char* out, unsigned size) {
    const unsigned in = unsigned(s.raw_end - s.raw_at);
    unsigned char* next = s.raw.data() + s.raw_at;
    unsigned left_in = in, left_out = size;
    bool stream_end = false;
    if (s.kind == codec::gzip) {
        s.z.next_in = next, s.z.avail_in = in, s.z.next_out = out, s.z.avail_out = size;
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        // Z_BUF_ERROR means that no progress was possible in this call, not that the data is bad;
        // the test for an early end below decides what it means.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return corrupt(s, s.z.msg), -1;
        left_in = s.z.avail_in, left_out = s.z.avail_out, stream_end = rc == Z_STREAM_END;
    } else if (s.kind == codec::bzip2) {
        s.bz.next_in = reinterpret_cast<char*>(next), s.bz.avail_in = in;
        s.bz.next_out = reinterpret_cast<char*>(out), s.bz.avail_out = size;
        const int rc = BZ2_bzDecompress(&s.bz);
        if (rc == BZ_MEM_ERROR) return s.error = std::strerror(ENOMEM), -1;
        if (rc != BZ_OK && rc != BZ_STREAM_END) return corrupt(s, nullptr), -1;
        left_in = s.bz.avail_in, left_out = s.bz.avail_out, stream_end = rc == BZ_STREAM_END;
    } else {
        s.xz.next_in = next, s.xz.avail_in = in, s.xz.next_out = out, s.xz.avail_out = size;
        const lzma_ret rc = lzma_code(&s.xz, LZMA_RUN);
        if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) return xz_failed(s, rc), -1;
        left_in = unsigned(s.xz.avail_in), left_out = unsigned(s.xz.avail_out), stream_end = rc == LZMA_STREAM_END;
    }
    s.raw_at += in - left_in;
    const long made = long(size - left_out);
    // next_stream needs raw_at already past the bytes the decoder took. If it fails, the bytes
    // made in this call are not reported; if it sets ended, they are still returned and the
    // following read gives 0.
    if (stream_end && !next_stream(s)) return -1;
    // Nothing made, nothing consumed and no more raw bytes to come: the stream was cut short.
    // Without this test source_read would call decode forever, since it repeats on 0.
    if (!made && !stream_end && left_in == in && s.raw_eof) {
        s.error = std::string("the ") + codec_name(s.kind) + " data ends early";
        return -1;
    }
    return made;
}

bool write_all(byte_sink& s, const unsigned char* p, std::size_t size) {
    while (size) {
        const ssize_t put = write(s.fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            s.error = std::strerror(errno);
            return false;
        }
        // write() may take fewer bytes than asked, as on a pipe, so the rest is offered again.
        p += put;
        size -= std::size_t(put);
    }
    return true;
}

// Runs the encoder over data (finish: to the end of the stream), writing
// what it makes.
bool encode(byte_sink& s, const char* data, std::size_t size, bool finish) {
    // The casts are there because the libraries' input pointers are not const; they do not write
    // through them.
    auto* in = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
    for (;;) {
        // The libraries count input in unsigned int, so a large write goes in pieces: 200000
        // bytes, each piece taken whole, go in as 65536, 65536, 65536 and 3392.
        const unsigned step = unsigned(std::min(size, chunk));
        unsigned left_in = step, left_out = unsigned(s.out.size());
        bool done = false;
        if (s.kind == codec::gzip) {
            s.z.next_in = in, s.z.avail_in = step, s.z.next_out = s.out.data(), s.z.avail_out = left_out;
            const int rc = deflate(&s.z, finish ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) return s.error = "zlib failed", false;
            left_in = s.z.avail_in, left_out = s.z.avail_out, done = rc == Z_STREAM_END;
        } else if (s.kind == codec::bzip2) {
            s.bz.next_in = reinterpret_cast<char*>(in), s.bz.avail_in = step;
            s.bz.next_out = reinterpret_cast<char*>(s.out.data()), s.bz.avail_out = left_out;
            const int rc = BZ2_bzCompress(&s.bz, finish ? BZ_FINISH : BZ_RUN);
            // libbz2's errors are negative; its positive codes, such as BZ_RUN_OK and
            // BZ_FINISH_OK, report progress.
            if (rc < 0) return s.error = "libbz2 failed", false;
            left_in = s.bz.avail_in, left_out = s.bz.avail_out, done = rc == BZ_STREAM_END;
        } else {
            s.xz.next_in = in, s.xz.avail_in = step, s.xz.next_out = s.out.data(), s.xz.avail_out = left_out;
            const lzma_ret rc = lzma_code(&s.xz, finish ? LZMA_FINISH : LZMA_RUN);
            if (rc == LZMA_MEM_ERROR) return s.error = std::strerror(ENOMEM), false;
            // While running, LZMA_BUF_ERROR just says there was nothing to do, which can happen on
            // a call made only to drain output. While finishing, it is a failure.
            if (rc != LZMA_OK && rc != LZMA_STREAM_END && (finish || rc != LZMA_BUF_ERROR)) return s.error = "liblzma failed", false;
            left_in = unsigned(s.xz.avail_in), left_out = unsigned(s.xz.avail_out), done = rc == LZMA_STREAM_END;
        }
        in += step - left_in;
        size -= step - left_in;
        if (!write_all(s, s.out.data(), s.out.size() - left_out)) return false;
        // Finishing lasts until the codec reports the end of its stream. Otherwise the input must
        // be used up and the output buffer not full, because a full buffer may mean the encoder
        // holds more bytes.
        if (finish ? done : size == 0 && left_out != 0) return true;
    }
}

}  // namespace

codec codec_of_magic(const unsigned char* p, std::size_t size) {
    if (size >= 2 && p[0] == 0x1f && p[1] == 0x8b) return codec::gzip;
    if (size >= 3 && std::memcmp(p, "BZh", 3) == 0) return codec::bzip2;
    // The literal is split after \xfd because the 7 is a hex digit and would be read as part of
    // the escape. The closing zero byte belongs to the magic, hence memcmp with a length of 6.
    if (size >= 6 && std::memcmp(p, "\xfd" "7zXZ\0", 6) == 0) return codec::xz;
    return codec::none;
}

// Goes by the end of the name alone and is case-sensitive: "a.gz" gives gzip, while "a.GZ" and
// "a.tgz" give none.
codec codec_of_name(std::string_view name) {
    if (ends_with(name, ".gz")) return codec::gzip;
    if (ends_with(name, ".bz2")) return codec::bzip2;
    if (ends_with(name, ".xz")) return codec::xz;
    return codec::none;
}

const char* codec_name(codec c) {
    switch (c) {
    case codec::gzip: return "gzip";
    case codec::bzip2: return "bzip2";
    case codec::xz: return "xz";
    case codec::none: return "plain";
    }
    return "plain";
}

bool source_open(byte_source& s, int fd) {
    s.fd = fd;
    s.raw.resize(chunk);
    // A pipe may deliver a byte or two at a time, so reading goes on until the longest magic would
    // fit or the file ends. The bytes stay in raw, where the decoder then finds them.
    while (s.raw_end < 6 && !s.raw_eof) {
        if (!fill_raw(s)) return false;
    }
    s.kind = codec_of_magic(s.raw.data(), s.raw_end);
    return start_decoder(s);
}

long source_read(byte_source& s, char* buf, std::size_t size) {
    // Capped at 1 GiB so that the size fits the decoders' unsigned counters and the long returned.
    // Callers must accept short reads.
    const unsigned room = unsigned(std::min<std::size_t>(size, std::size_t{1} << 30));
    for (;;) {
        if (s.ended) return 0;
        // Once the file has ended, decode is still called with no input, because a decoder can
        // hold output that did not fit the previous buffer.
        if (s.raw_at == s.raw_end && !s.raw_eof && !fill_raw(s)) return -1;
        if (s.kind == codec::none) {
            const std::size_t n = std::min<std::size_t>(room, s.raw_end - s.raw_at);
            std::memcpy(buf, s.raw.data() + s.raw_at, n);
            s.raw_at += n;
            if (!n && s.raw_eof) s.ended = true;
            if (n || s.ended) return long(n);
            continue;
        }
        const long made = decode(s, reinterpret_cast<unsigned char*>(buf), room);
        // Zero here means the decoder took input, such as a header, without making bytes yet. It
        // must not be returned, since callers take 0 for the end of the data.
        if (made != 0) return made;
    }
}

// Leaves descriptor 0 open, so standard input survives. Resetting kind and fd makes a second call
// do nothing.
void source_close(byte_source& s) {
    end_decoder(s);
    s.kind = codec::none;
    if (s.fd > 0) close(s.fd);
    s.fd = -1;
}

// Returns an empty string on success and the reason otherwise. When source_open fails, the
// descriptor is already in r.source, and reader_close closes it.
std::string reader_open(line_reader& r, const char* path) {
    const bool stdin_path = std::strcmp(path, "-") == 0;
    // A standard input the user closed is closed, or (as the programs open
    // a closed one at their start) /dev/null opened for writing only.
    if (stdin_path) {
        const int flags = fcntl(0, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return "it is closed";
    }
    const int fd = stdin_path ? 0 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    r.buf.resize(chunk);
    if (!source_open(r.source, fd)) return r.source.error;
    return "";
}

void reader_close(line_reader& r) { source_close(r.source); }

namespace {

// Reads more decoded bytes after end, growing the buffer up to the line
// bound (the bytes not yet returned moved to its front, and the scans' marks
// with them); false on an error.
bool fill_lines(line_reader& r) {
    if (r.at == r.end || r.end == r.buf.size()) {
        // The buffer grows only when one unfinished line fills it from the front. It cannot be
        // full at the bound, since next_line refuses a line over max_line_bytes before asking for
        // more.
        if (r.end == r.buf.size() && r.at == 0) r.buf.resize(std::min(r.buf.size() * 2, max_line_bytes + chunk));
        std::memmove(r.buf.data(), r.buf.data() + r.at, r.end - r.at);
        r.end -= r.at;
        // The min keeps a mark that lies before at from wrapping below zero: with at = 100, a mark
        // of 40 becomes 0 and one of 250 becomes 150.
        r.next_lf -= std::min(r.next_lf, r.at);
        r.next_cr -= std::min(r.next_cr, r.at);
        r.at = 0;
    }
    const long got = source_read(r.source, r.buf.data() + r.end, r.buf.size() - r.end);
    if (got < 0) return false;
    if (got == 0) r.eof = true;
    r.end += std::size_t(got);
    return true;
}

// The first c in buf[at, end), or end; *mark (no c in [at, *mark), and
// buf[*mark] == c when *mark < end) is where the last scan stopped.
std::size_t next_of(const line_reader& r, char c, std::size_t* mark) {
    // Keeping the marks avoids repeated scans: in a file with no "\r", each line would otherwise
    // search the rest of the buffer for one again.
    if (*mark < r.at) *mark = r.at;
    if (*mark < r.end && r.buf[*mark] != c) {
        const void* p = std::memchr(r.buf.data() + *mark, c, r.end - *mark);
        *mark = p ? std::size_t(static_cast<const char*>(p) - r.buf.data()) : r.end;
    }
    return *mark;
}

}  // namespace

// Returns 1 with a line, 0 at the end, -1 on an error. The line excludes its ending and points
// into r.buf, so it holds only until the next call of next_line or peek, which may move or
// reallocate the buffer.
int next_line(line_reader& r, std::string_view* line) {
    for (;;) {
        const std::size_t lf = next_of(r, '\n', &r.next_lf), cr = next_of(r, '\r', &r.next_cr);
        // For "ab\r\ncd", cr is 2 and lf is 3, so stop is 2, the line is "ab", and after becomes
        // 4, past both bytes. With neither found, stop is r.end.
        const std::size_t stop = std::min(lf, cr), length = stop - r.at;
        if (length > max_line_bytes) {
            r.source.error = "line " + std::to_string(r.number + 1) + " is longer than " +
                             std::to_string(max_line_bytes) + " bytes: not a graph file";
            return -1;
        }
        // A "\r" last in the buffer may be the start of a "\r\n".
        const bool whole = stop < r.end && (stop == lf || stop + 1 < r.end || r.eof);
        // A last line without an ending still counts, and adds nothing to r.ends. After a final
        // "\n" the length is 0, so no extra empty line follows.
        if (whole || (r.eof && length)) {
            std::size_t after = stop;
            if (whole) {
                const bool pair = stop == cr && stop + 1 < r.end && r.buf[stop + 1] == '\n';
                r.ends |= stop == lf ? line_feed : pair ? crlf : carriage_return;
                after += pair ? 2 : 1;
            }
            ++r.number;
            *line = std::string_view(r.buf.data() + r.at, length);
            r.at = after;
            return 1;
        }
        if (r.eof) return 0;
        if (!fill_lines(r)) return -1;
    }
}

// Shows up to 4096 decoded bytes without consuming them, so a later next_line or reader_read
// starts with the same bytes. Fewer come back only when the data ends first; null means an error.
const char* peek(line_reader& r, std::size_t* size) {
    while (r.end - r.at < 4096 && !r.eof) {
        if (!fill_lines(r)) return nullptr;
    }
    *size = std::min<std::size_t>(r.end - r.at, 4096);
    return r.buf.data() + r.at;
}

long reader_read(line_reader& r, char* out, std::size_t size) {
    // Bytes already decoded into the line buffer, by peek for example, go out first to keep the
    // order. Once they are used up, reads bypass that buffer.
    if (r.at < r.end) {
        const std::size_t n = std::min(size, r.end - r.at);
        std::memcpy(out, r.buf.data() + r.at, n);
        r.at += n;
        return long(n);
    }
    return source_read(r.source, out, size);
}

bool sink_open(byte_sink& s, int fd, codec kind) {
    s.fd = fd;
    s.kind = kind;
    s.out.resize(chunk);
    bool ok = true, memory = false;
    if (kind == codec::gzip) {
        // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of
        // its own.
        const int rc = deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        ok = rc == Z_OK, memory = rc == Z_MEM_ERROR;
    }
    if (kind == codec::bzip2) {
        const int rc = BZ2_bzCompressInit(&s.bz, 9, 0, 0);
        ok = rc == BZ_OK, memory = rc == BZ_MEM_ERROR;
    }
    if (kind == codec::xz) {
        const lzma_ret rc = lzma_easy_encoder(&s.xz, LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64);
        ok = rc == LZMA_OK, memory = rc == LZMA_MEM_ERROR;
    }
    if (!ok) s.error = std::string("cannot start the ") + codec_name(kind) + " encoder";
    // xz's default preset is the one encoder whose memory a limit may refuse.
    if (memory && kind == codec::xz) {
        s.error += " (" + std::to_string(lzma_easy_encoder_memusage(LZMA_PRESET_DEFAULT) >> 20) + " MiB)";
    }
    if (memory) s.error += std::string(": ") + std::strerror(ENOMEM);
    return ok;
}

bool sink_write(byte_sink& s, const char* data, std::size_t size) {
    // libbz2 takes a call that makes no progress for a fault (BZ_PARAM_ERROR).
    if (size == 0) return true;
    if (s.kind == codec::none) return write_all(s, reinterpret_cast<const unsigned char*>(data), size);
    // Bytes may stay inside the encoder after this returns true; sink_finish brings them out, so
    // its result has to be checked too.
    return encode(s, data, size, false);
}

bool sink_finish(byte_sink& s) {
    const bool ok = s.kind == codec::none || encode(s, nullptr, 0, true);
    // Released whether or not the encoder finished. The descriptor stays open for its owner to
    // close.
    sink_release(s);
    return ok;
}

void sink_release(byte_sink& s) {
    if (s.kind == codec::gzip) deflateEnd(&s.z);
    if (s.kind == codec::bzip2) BZ2_bzCompressEnd(&s.bz);
    if (s.kind == codec::xz) lzma_end(&s.xz);
    // Makes a repeated release harmless. No sink_write may follow on this sink, as with kind none
    // the bytes would go out uncompressed.
    s.kind = codec::none;
}

}  // namespace edge_swaps
