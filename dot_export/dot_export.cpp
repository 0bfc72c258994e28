#include "dot_export.hpp"

#include <cerrno>
#include <cstring>

namespace dot_export {

std::FILE* export_open(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) std::fprintf(stderr, "cannot create %s: %s\n", path, std::strerror(errno));
    return f;
}

bool export_close(std::FILE* f, const char* path) {
    // A failed write leaves the stream's error flag set and errno telling why;
    // fflush first so that a write still in the buffer is tried before that.
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int reason = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok) std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(reason));
    return ok;
}

std::FILE* dot_begin(const char* path, const dot_variant& v) {
    std::FILE* f = export_open(path);
    if (!f) return nullptr;
    std::fputs(dot_header, f);
    std::fputs(v.comment, f);
    std::fputs(v.graph_attr, f);
    std::fputs(dot_node_shape, f);
    std::fputs(v.node_attr, f);
    std::fputs(dot_edge_style, f);
    return f;
}

void dot_end(std::FILE* f, const char* path, const dot_variant& v) {
    std::fputs(v.trailer, f);
    if (export_close(f, path)) std::fprintf(stderr, "Now do: cat %s | neato -Tps | gv -\n", path);
}

}  // namespace dot_export
