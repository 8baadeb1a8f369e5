/*
 * Checks the decoder against a table of byte strings with the exact length, validity and value
 * expected, then the continuation test against every byte value. Both tests are pure calls that
 * share no state, so their order does not matter.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::string_view_literals;

// Each boundary of the encoding's forms on both sides; the forms that are no character (overlong,
// surrogate, past U+10FFFF, bytes no sequence begins with) read as bad sequences of their
// maximal subpart; a truncated sequence stops before the byte that does not continue it.
TEST(Utf8Read, ReadsOneCharacterOrOneBadSequence)
{
    struct Case {
        const char* what;
        // The sv suffix keeps the literal's own length, so "\0"sv is a text of one zero byte
        // rather than an empty one.
        std::string_view text;
        // Not 0 where the read must start inside the text: in "a\xE2\x82\xAC" the character begins
        // at 1, and its length is still counted from there.
        size_t at;
        size_t length;
        bool valid;
        char32_t value;
    };
    // The literal "\x82" "A" is split because A is a hex digit and would otherwise join the
    // escape.
    const Case cases[] = {
        {"U+0000", "\0"sv, 0, 1, true, 0x0},
        {"U+007F", "\x7F"sv, 0, 1, true, 0x7F},
        {"U+0080", "\xC2\x80"sv, 0, 2, true, 0x80},
        {"U+07FF", "\xDF\xBF"sv, 0, 2, true, 0x7FF},
        {"U+0800", "\xE0\xA0\x80"sv, 0, 3, true, 0x800},
        {"U+D7FF", "\xED\x9F\xBF"sv, 0, 3, true, 0xD7FF},
        {"U+E000", "\xEE\x80\x80"sv, 0, 3, true, 0xE000},
        {"U+FFFF", "\xEF\xBF\xBF"sv, 0, 3, true, 0xFFFF},
        {"U+10000", "\xF0\x90\x80\x80"sv, 0, 4, true, 0x10000},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv, 0, 4, true, 0x10FFFF},
        {"a character after another", "a\xE2\x82\xAC"sv, 1, 3, true, 0x20AC},
        {"past U+10FFFF", "\xF4\x90\x80\x80"sv, 0, 1, false, 0},
        {"a lead byte past F4", "\xF5\x80\x80\x80"sv, 0, 1, false, 0},
        {"FF", "\xFF"sv, 0, 1, false, 0},
        {"surrogate D800", "\xED\xA0\x80"sv, 0, 1, false, 0},
        {"surrogate DFFF", "\xED\xBF\xBF"sv, 0, 1, false, 0},
        {"overlong C0", "\xC0\x80"sv, 0, 1, false, 0},
        {"overlong C1", "\xC1\xBF"sv, 0, 1, false, 0},
        {"overlong E0 80", "\xE0\x80\x80"sv, 0, 1, false, 0},
        {"overlong E0 9F", "\xE0\x9F\xBF"sv, 0, 1, false, 0},
        {"overlong F0 80", "\xF0\x80\x80\x80"sv, 0, 1, false, 0},
        {"overlong F0 8F", "\xF0\x8F\xBF\xBF"sv, 0, 1, false, 0},
        {"truncated 2 of 2", "\xC3"sv, 0, 1, false, 0},
        {"truncated 2 of 3", "\xE2\x82"sv, 0, 2, false, 0},
        {"truncated 3 of 4", "\xF0\x9F\x98"sv, 0, 3, false, 0},
        {"cut by an ASCII byte", "\xE2\x82" "A"sv, 0, 2, false, 0},
        {"cut by a lead byte", "\xF0\x9F\x98\xC3\xA9"sv, 0, 3, false, 0},
        {"stray continuation 80", "\x80\x80"sv, 0, 1, false, 0},
        {"stray continuation BF", "a\xBF"sv, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure's message, since the expectations below are the same lines
        // for every row.
        SCOPED_TRACE(c.what);
        const Utf8Read r = utf8_read(c.text, c.at);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(static_cast<uint32_t>(r.value), static_cast<uint32_t>(c.value));
    }
}

TEST(Utf8Read, ContinuationBytesAre80ToBF)
{
    // The cast to char makes 0x80 and up negative where char is signed, so this also covers the
    // conversion back to unsigned that utf8_continuation relies on.
    for (unsigned b = 0; b < 0x100; ++b)
        EXPECT_EQ(utf8_continuation(static_cast<char>(b)), b >= 0x80 && b <= 0xBF) << b;
}
