// Text as the files hold it: UTF-8 read a code point at a time, the text
// XML 1.0 can carry, the byte-order marks a file may open with, a text
// shown in a message on one line, and the comparisons the readers and the
// writers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace edge_swaps {

// The next code point of UTF-8 text at s[*at] (advancing *at), or false for
// a byte that starts no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included).
bool next_code_point(std::string_view s, std::size_t* at, std::uint32_t* c);

// Whether XML 1.0 can carry the text: UTF-8 of characters other than the
// control characters but tab, line feed and carriage return, and U+FFFE,
// U+FFFF.
bool xml_text(std::string_view s);

bool utf8_text(std::string_view s);

// A byte-order mark: UTF-8's is skipped, the wide ones are refused (the
// files read are UTF-8).
struct byte_order_mark {
    const char* bytes;
    std::size_t size;
    const char* name;  // "UTF-16 (little-endian)"
    bool wide;         // UTF-16 or UTF-32
};

// The byte-order mark the text opens with, or null; a wide one is found
// before a shorter one it begins as (UTF-32 LE before UTF-16 LE).
const byte_order_mark* mark_of(std::string_view head);

// A text for a message, on one line: its first 60 bytes, with its line
// breaks as \n and \r, its other control characters but the tab (and every
// byte past ASCII, when it is not UTF-8) as \xNN.
std::string shown(std::string_view text);

bool ends_with(std::string_view s, std::string_view tail);
std::string lower(std::string_view s);  // ASCII letters in lower case

}  // namespace edge_swaps
