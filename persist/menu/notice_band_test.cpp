#include "persist/menu/notice_band.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "persist/menu/font8.h"

using Lines = std::vector<std::string>;

const std::string ELLIPSIS = "\xE2\x80\xA6";

size_t columns(const std::string& line)
{
    size_t n = 0;
    for (unsigned char c : line)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Whether the text shows whole in the band's usual lines (nothing left over for "...").
bool fits_the_band(const std::string& text)
{
    const Lines all = notice_wrap(text, NOTICE_COLUMNS, 100);
    return all.size() <= size_t{NOTICE_LINES};
}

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
        {"a UTF-8 character is one column", "\xE2\x80\xA6" + std::string(37, 'a') + " b", 6,
         {"\xE2\x80\xA6" + std::string(37, 'a'), "b"}},
        // C0 AF and ED A0 80 are no characters: each byte is a bad sequence of its own, one '?'.
        {"each bad sequence is one column", "\xC0\xAF\xED\xA0\x80" + std::string(33, 'a') + " b", 6,
         {"\xC0\xAF\xED\xA0\x80" + std::string(33, 'a'), "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines lines = notice_wrap(c.text, NOTICE_COLUMNS, c.max_lines);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& l : lines)
            EXPECT_LE(columns(l), size_t{NOTICE_COLUMNS}) << l;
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
                    lit += static_cast<long>(std::bitset<8>(overlay_glyph_cased(ch)[row]).count());
        EXPECT_EQ(text, lit) << "every character of the text is drawn";
    }
}

// A path is shown as it is spelt: each character's cell of the band holds its glyph, a lower-case
// letter its own and not its capital's.
TEST(NoticeBand, DrawsLowerCaseLettersAsTheyAre)
{
    const std::string line = "/home/ann/Korvantis/native_save_1.bin";
    ASSERT_LE(line.size(), size_t{NOTICE_COLUMNS});
    std::vector<uint32_t> pixels(NOTICE_W * NOTICE_MAX_H);
    ASSERT_EQ(notice_band_draw(line, pixels.data()), 6 + 10 + 4);
    const int left = (NOTICE_W - NOTICE_COLUMNS * 8) / 2, top = 6;
    int lower = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        SCOPED_TRACE(std::string("'") + line[i] + "' at " + std::to_string(i));
        uint8_t cell[8] = {};
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (pixels[(top + row) * NOTICE_W + left + static_cast<int>(i) * 8 + col] == NOTICE_TEXT)
                    cell[row] = static_cast<uint8_t>(cell[row] | (1u << col));
        EXPECT_EQ(std::memcmp(cell, overlay_glyph_cased(c), 8), 0);
        if (c >= 'a' && c <= 'z') {
            ++lower;
            EXPECT_NE(std::memcmp(cell, overlay_glyph(static_cast<unsigned char>(c - 32)), 8), 0)
                << "drawn as its capital";
        }
    }
    EXPECT_EQ(lower, 28);
}

// The 26 lower-case letters have glyphs of their own, unlike each other and their capitals; they
// stand on the capitals' baseline (row 6) with the x-height in rows 2-6, ascenders reaching the
// capitals' top row and descenders (g j p q y) in row 7 only. The menus' glyph stays the capital,
// and every other character is drawn alike by both.
TEST(OverlayFont, LowerCaseLettersHaveGlyphsOfTheirOwn)
{
    const std::string ascenders = "bdfhkl", dotted = "ij", descenders = "gjpqy";
    for (unsigned char c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c)));
        const unsigned char cap = static_cast<unsigned char>(c - 32);
        const uint8_t* g = overlay_glyph_cased(c);
        EXPECT_NE(g, overlay_glyph('?'));
        EXPECT_NE(std::memcmp(g, overlay_glyph(cap), 8), 0) << "the same as its capital";
        for (unsigned char d = 'a'; d < c; ++d) {
            EXPECT_NE(std::memcmp(g, overlay_glyph_cased(d), 8), 0) << "the same as " << d;
        }
        EXPECT_EQ(overlay_glyph(c), overlay_glyph(cap)) << "the menus' glyph";

        const bool up = ascenders.find(static_cast<char>(c)) != std::string::npos;
        const bool dot = dotted.find(static_cast<char>(c)) != std::string::npos;
        const bool down = descenders.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(g[0] != 0, up || dot) << "top row";
        if (dot || (!up && c != 't')) {
            EXPECT_EQ(g[1], 0) << "above the x-height";
        }
        EXPECT_NE(g[2], 0) << "x-height";
        EXPECT_NE(g[6], 0) << "baseline";
        EXPECT_EQ(g[7] != 0, down) << "descender";
    }
    for (int c = 0; c < 256; ++c) {
        if (!(c >= 'a' && c <= 'z')) {
            EXPECT_EQ(overlay_glyph_cased(static_cast<unsigned char>(c)), overlay_glyph(static_cast<unsigned char>(c)))
                << "character " << c;
        }
    }
}

// A path too long for the band is shortened in the middle, its last components kept behind "…",
// and only as far as the band needs; the reason after it always shows whole. A last component
// too long by itself keeps its end. Cases: a short path, a save under a 22-character home
// folder, a 230-character path, a name without a slash, a very long last component, and a
// reason too long for the usual lines (the band grows for it, the path at its shortest).
TEST(NoticeFitPath, ShortensThePathNeverTheReason)
{
    const std::string lead = "The save state could not be written to ";
    const std::string key = ": the installation key save_state.key in that folder could not be written: No space left on "
                            "device.";
    const std::string home = "/home/korvantis-player"; // 22 characters
    ASSERT_EQ(home.size(), 22u);
    const std::string deep = "/srv/" + std::string(50, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c') +
                             "/" + std::string(24, 'd') + "/Korvantis/native_save_1.bin";
    ASSERT_EQ(deep.size(), 230u);
    const std::string long_name = std::string(200, 'n') + ".bin";
    const std::string advice =
        ": the installation key save_state.key in that folder is open to other users (mode 0644); only a private "
        "file of this user is used (make it one, or remove it to make a new key; older save states then no longer "
        "resume).";
    struct Case {
        const char* what;
        std::string path, after;
        std::string shown;  // the path as the band shows it; empty: "…" and the end of the path
        size_t lines;       // the band's lines
    };
    const Case cases[] = {
        {"a short path", "/home/p/k/native_save_2.bin", key, "/home/p/k/native_save_2.bin", 5},
        {"under a 22-character home folder", home + "/.local/share/Korvantis/native_save_1.bin", key,
         home + "/.local/share/Korvantis/native_save_1.bin", 6},
        {"a 230-character path", deep, key, ELLIPSIS + "/" + std::string(24, 'd') + "/Korvantis/native_save_1.bin", 6},
        {"no slash", "native_save_1.bin", key, "native_save_1.bin", 5},
        {"a very long last component", "/home/p/" + long_name, key, "", 6},
        {"a name alone, very long", long_name, key, "", 6},
        {"a reason too long for the usual lines", home + "/.local/share/Korvantis/native_save_1.bin", advice,
         ELLIPSIS + "/share/Korvantis/native_save_1.bin", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = notice_fit_path(lead, c.path, c.after);
        ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
        ASSERT_GE(text.size(), lead.size() + c.after.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.after.size()), c.after) << "the reason whole";
        const std::string shown = text.substr(lead.size(), text.size() - lead.size() - c.after.size());
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
        } else {
            // "…" and the longest end of the path that lets the text fit.
            ASSERT_EQ(shown.rfind(ELLIPSIS, 0), 0u) << shown;
            const std::string end = shown.substr(ELLIPSIS.size());
            ASSERT_LT(end.size(), c.path.size());
            EXPECT_EQ(c.path.substr(c.path.size() - end.size()), end);
            EXPECT_EQ(end.find('/'), std::string::npos) << "part of the last component";
            EXPECT_FALSE(fits_the_band(lead + ELLIPSIS + c.path.substr(c.path.size() - end.size() - 1) + c.after))
                << "one character more would have fitted";
        }
        const Lines lines = notice_wrap(text, NOTICE_COLUMNS, NOTICE_MAX_LINES);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(notice_wrap(text, NOTICE_COLUMNS, 100), lines) << "nothing left over";
    }
}

// Several paths in one text: each is shortened as one alone would be, the longest first, so that
// the text fits the band's usual lines; a folder keeps its closing '/' behind whatever is left of
// its name. Cases: two short paths, two long folders (where a folder moved to), a folder whose
// own name is too long, and texts that do not go with the paths.
TEST(NoticeFitPaths, ShortensEachPathAndKeepsAFoldersSlash)
{
    const std::vector<std::string> moved{"The user folder ",
                                         " was moved or replaced while the game ran. This game's saves now go to ", "."};
    // "…" and an end of `full` that keeps `kept`, or `full` itself.
    auto names = [](const std::string& shown, const std::string& full, const std::string& kept) {
        if (shown == full)
            return true;
        const std::string end = shown.rfind(ELLIPSIS, 0) == 0 ? shown.substr(ELLIPSIS.size()) : std::string();
        return end.size() >= kept.size() && end.size() < full.size() &&
               full.compare(full.size() - end.size(), end.size(), end) == 0 &&
               end.compare(end.size() - kept.size(), kept.size(), kept) == 0;
    };
    const std::string a = "/home/p/k/", b = "/home/p/k.old/";
    EXPECT_EQ(notice_fit_paths(moved, {a, b}), moved[0] + a + moved[1] + b + moved[2]) << "short paths whole";

    const std::string deep = "/srv/" + std::string(90, 'a') + "/" + std::string(40, 'b') + "/.local/share/";
    const std::string from = deep + "Korvantis/", to = deep + "Korvantis.old/";
    const std::string text = notice_fit_paths(moved, {from, to});
    ASSERT_TRUE(fits_the_band(text)) << text;
    const size_t at = text.find(moved[1]);
    ASSERT_EQ(text.rfind(moved[0], 0), 0u) << text;
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(text.substr(text.size() - 1), ".");
    const std::string first = text.substr(moved[0].size(), at - moved[0].size());
    const std::string second = text.substr(at + moved[1].size(), text.size() - 1 - at - moved[1].size());
    EXPECT_TRUE(names(first, from, "/Korvantis/")) << first;
    EXPECT_TRUE(names(second, to, "/Korvantis.old/")) << second;
    EXPECT_NE(second, to) << "the longer one is shortened";

    const std::string lead = "The user folder ", after = " was deleted while the game ran: this game's saves cannot be kept.";
    const std::string long_name = "/home/p/" + std::string(240, 'n') + "/";
    const std::string shown = notice_fit_paths({lead, after}, {long_name});
    ASSERT_TRUE(fits_the_band(shown)) << shown;
    ASSERT_GT(shown.size(), lead.size() + after.size());
    const std::string folder = shown.substr(lead.size(), shown.size() - lead.size() - after.size());
    EXPECT_TRUE(names(folder, long_name, "nn/")) << folder;
    EXPECT_EQ(notice_fit_path(lead, long_name, after), shown) << "one path alone as notice_fit_path";

    EXPECT_EQ(notice_fit_paths({lead}, {a}), "") << "a text missing";
    EXPECT_EQ(notice_fit_paths({lead, after, "."}, {a}), "") << "a path missing";
}

// "…" is drawn in one cell with a glyph of its own, and a character the font has no glyph for
// in one cell as "?", however many bytes it takes.
TEST(NoticeBand, DrawsTheEllipsisAndOtherCharactersInOneCell)
{
    const std::string line = ELLIPSIS + "/Jos\xC3\xA9/save_state.key";
    const std::string cells = "./Jos?/save_state.key"; // what each cell shows ('.' the ellipsis)
    std::vector<uint32_t> pixels(NOTICE_W * NOTICE_MAX_H);
    ASSERT_EQ(notice_band_draw(line, pixels.data()), 6 + 10 + 4);
    const int left = (NOTICE_W - NOTICE_COLUMNS * 8) / 2, top = 6;
    for (size_t i = 0; i <= cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        uint8_t cell[8] = {};
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (pixels[(top + row) * NOTICE_W + left + static_cast<int>(i) * 8 + col] == NOTICE_TEXT)
                    cell[row] = static_cast<uint8_t>(cell[row] | (1u << col));
        const uint8_t none[8] = {};
        const uint8_t* want = i == cells.size() ? none
                              : i == 0          ? overlay_glyph_ellipsis
                                                : overlay_glyph_cased(static_cast<unsigned char>(cells[i]));
        EXPECT_EQ(std::memcmp(cell, want, 8), 0);
    }
    EXPECT_NE(std::memcmp(overlay_glyph_ellipsis, overlay_glyph('.'), 8), 0);
    EXPECT_NE(std::memcmp(overlay_glyph_ellipsis, overlay_glyph('?'), 8), 0);
}
