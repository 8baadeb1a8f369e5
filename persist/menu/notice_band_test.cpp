#include "persist/menu/notice_band.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "persist/menu/font8.h"

using Lines = std::vector<std::string>;

// Lines of at most a line's width, broken after spaces and slashes; a word longer than a line is
// cut; text that does not fit ends its last line with "...".
TEST(NoticeWrap, LinesFitThePicture)
{
    const std::string word(50, 'w');
    struct Case {
        const char* what;
        std::string text;
        size_t max_lines;
        Lines lines;
    };
    const Case cases[] = {
        {"short", "Saved.", 6, {"Saved."}},
        {"at spaces",
         "The save state could not be written to /home/p/k/native_save_2.bin: No space left on device.",
         6,
         {"The save state could not be written to", "/home/p/k/native_save_2.bin: No space", "left on device."}},
        {"after a slash of a path", "Path: /home/player/.local/share/korvantis/kv-tr.srm (x)", 6,
         {"Path: /home/player/.local/share/", "korvantis/kv-tr.srm (x)"}},
        {"a word longer than a line", "X " + word, 6, {"X", word.substr(0, 38), word.substr(38)}},
        {"more than the lines hold",
         "The save state could not be written to /home/p/k/native_save_2.bin: No space left on device.",
         2,
         {"The save state could not be written to", "/home/p/k/native_save_2.bin: No spa..."}},
        {"nothing", "", 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines lines = notice_wrap(c.text, NOTICE_COLUMNS, c.max_lines);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& l : lines)
            EXPECT_LE(l.size(), size_t{NOTICE_COLUMNS}) << l;
    }
}

// The band: an edge of two rows, the panel below it as tall as its lines, the text in the
// panel within the picture's width, and nothing (transparent) under the band.
TEST(NoticeBand, DrawsItsLinesOnThePanel)
{
    struct Case {
        std::string text;
        int height;
    };
    const Case cases[] = {
        {"AB", 6 + 10 + 4},
        {"The save state could not be written to /home/p/k/native_save_2.bin: No space left on device.",
         6 + 3 * 10 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> pixels(NOTICE_W * NOTICE_MAX_H, 0x12345678u);
        ASSERT_EQ(notice_band_draw(c.text, pixels.data()), c.height);
        long text = 0, other = 0;
        for (int y = 0; y < NOTICE_MAX_H; ++y)
            for (int x = 0; x < NOTICE_W; ++x) {
                const uint32_t p = pixels[y * NOTICE_W + x];
                if (y < 2)
                    other += p != NOTICE_EDGE;
                else if (y >= c.height)
                    other += p != 0u;
                else if (p == NOTICE_TEXT)
                    ++text, other += x < 4 || x >= NOTICE_W - 4;
                else
                    other += p != NOTICE_PANEL;
            }
        EXPECT_EQ(other, 0);
        long lit = 0;
        for (unsigned char ch : c.text)
            if (ch != ' ')
                for (int row = 0; row < 8; ++row)
                    lit += static_cast<long>(std::bitset<8>(overlay_glyph(ch)[row]).count());
        EXPECT_EQ(text, lit) << "every character of the text is drawn";
    }
}
