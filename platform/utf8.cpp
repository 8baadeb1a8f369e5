/*
 * Decodes by the lead byte, which fixes the length, the value's top bits and the second byte's
 * range. That range alone shuts out overlong three- and four-byte forms, surrogates and values
 * past U+10FFFF.
 */
#include "platform/utf8.h"

Utf8Read utf8_read(std::string_view text, size_t at)
{
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80)
        return {1, true, b};
    size_t len = 0;
    char32_t value = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        value = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong form
        else if (b == 0xED)
            hi = 0x9F; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        value = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else {
        return {1, false, 0};
    }
    for (size_t k = 1; k < len; ++k) {
        if (at + k >= text.size())
            return {k, false, 0};
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
            return {k, false, 0};
        // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    return {len, true, value};
}
