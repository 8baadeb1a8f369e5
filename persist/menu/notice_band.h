#pragma once
// A failed write or a refused slot load told in the game's window: a band of wrapped 8x8 text
// drawn over the lower part of the picture for a few seconds; a key closes it once it has been
// shown long enough to read.
#include <cstdint>
#include <string>
#include <vector>

constexpr int NOTICE_W = 320;          // the band's width: the picture's
constexpr int NOTICE_COLUMNS = 38;     // characters a line holds between the margins
constexpr int NOTICE_LINES = 6;        // a notice's lines, its path shortened to fit them
constexpr int NOTICE_MAX_LINES = 9;    // more only for a reason too long for NOTICE_LINES
constexpr int NOTICE_LINE_H = 10;
constexpr int NOTICE_MAX_H = 6 + NOTICE_MAX_LINES * NOTICE_LINE_H + 4;
constexpr uint32_t NOTICE_SHOWN_MS = 9000;
constexpr uint32_t NOTICE_READ_MS = 3000; // before this a key does not close the band
constexpr uint32_t NOTICE_PANEL = 0xFF4A1218, NOTICE_EDGE = 0xFFF6C66B, NOTICE_TEXT = 0xFFF2F1EA;

// The text in lines of at most `columns` characters (a UTF-8 sequence is one character), broken
// after spaces and slashes where it can be and inside a word only when one is longer than a
// line; at most `max_lines`, the last one ending in "..." when text is left over.
std::vector<std::string> notice_wrap(const std::string& text, size_t columns, size_t max_lines);
// `before` + `path` + `after`, the path shortened in the middle ("…/Korvantis/save_state.key",
// then the end of its last component; a folder's closing '/' kept) as little as lets the whole
// text fit the band: in NOTICE_LINES lines where it can, else in the fewest up to
// NOTICE_MAX_LINES. The rest of the text is never shortened.
std::string notice_fit_path(const std::string& before, const std::string& path, const std::string& after);
// `texts[0]` + `paths[0]` + `texts[1]` + ... + `texts[n]` (one text more than paths), each path
// shortened as above, the longest shown one a step at a time, so that the whole text fits the
// band; "" when the counts do not match.
std::string notice_fit_paths(const std::vector<std::string>& texts, const std::vector<std::string>& paths);
// Draws the band for `text` into `pixels` (NOTICE_W x NOTICE_MAX_H) and returns its height.
int notice_band_draw(const std::string& text, uint32_t* pixels);
