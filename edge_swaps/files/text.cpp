#include "text.hpp"

#include "process.hpp"

#include <cctype>

namespace edge_swaps {

using common::format;

bool next_code_point(std::string_view s, std::size_t* at, std::uint32_t* c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(*at);
    const std::size_t length = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
    if (length == 0 || *at + length > s.size()) return false;
    std::uint32_t v = length == 1 ? b : b & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(*at + k) & 0xc0) != 0x80) return false;
        v = v << 6 | (byte(*at + k) & 0x3f);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[length] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return false;
    *at += length;
    *c = v;
    return true;
}

bool xml_text(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        std::uint32_t c;
        if (!next_code_point(s, &at, &c)) return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff) return false;
    }
    return true;
}

bool utf8_text(std::string_view s) {
    std::uint32_t c;
    for (std::size_t at = 0; at < s.size();) {
        if (!next_code_point(s, &at, &c)) return false;
    }
    return true;
}

namespace {

// The wide ones first where one begins as another.
constexpr byte_order_mark byte_order_marks[] = {{"\xff\xfe\0\0", 4, "UTF-32 (little-endian)", true},
                                                {"\0\0\xfe\xff", 4, "UTF-32 (big-endian)", true},
                                                {"\xff\xfe", 2, "UTF-16 (little-endian)", true},
                                                {"\xfe\xff", 2, "UTF-16 (big-endian)", true},
                                                {"\xef\xbb\xbf", 3, "UTF-8", false}};

}  // namespace

const byte_order_mark* mark_of(std::string_view head) {
    for (const byte_order_mark& m : byte_order_marks) {
        if (head.substr(0, m.size) == std::string_view(m.bytes, m.size)) return &m;
    }
    return nullptr;
}

std::string shown(std::string_view text) {
    const bool utf8 = utf8_text(text);
    std::string out;
    for (const char ch : text.substr(0, 60)) {
        const auto c = static_cast<unsigned char>(ch);
        const bool escaped = (c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && !utf8);
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : escaped ? format("\\x%02x", c) : std::string(1, ch);
    }
    return out + (text.size() > 60 ? "..." : "");
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

}  // namespace edge_swaps
