#pragma once
#include <cstddef>
#include <string_view>

// What begins at one position of a UTF-8 text: a character, or a bad sequence.
struct Utf8Read {
    // The bytes it takes: 1 to 4 for a character; for a bad sequence its maximal subpart (a lead
    // byte and the continuation bytes that could follow it, 1 to 3).
    size_t length;
    bool valid;
    char32_t value; // the character; 0 for a bad sequence
};

// Reads text[at] on (at < text.size()). Well-formed means no overlong form, no surrogate and
// nothing past U+10FFFF.
Utf8Read utf8_read(std::string_view text, size_t at);

// True for a byte that continues a UTF-8 sequence (10xxxxxx).
inline bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
