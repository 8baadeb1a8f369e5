#include "persist/menu/notice_band.h"

#include <algorithm>

#include "persist/menu/font8.h"

std::vector<std::string> notice_wrap(const std::string& text, size_t columns, size_t max_lines)
{
    std::vector<std::string> lines;
    if (columns == 0 || max_lines == 0)
        return lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < max_lines) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at >= text.size())
            break;
        size_t end = std::min(at + columns, text.size());
        if (end < text.size()) {
            // The last break that fits: after a space or a slash.
            size_t cut = end;
            while (cut > at && text[cut] != ' ' && text[cut - 1] != '/' && text[cut - 1] != ' ')
                --cut;
            if (cut > at)
                end = cut;
        }
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        at = end;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at < text.size() && !lines.empty()) {
        std::string& last = lines.back();
        last = last.substr(0, std::min(last.size(), columns >= 3 ? columns - 3 : 0)) + "...";
    }
    return lines;
}

int notice_band_draw(const std::string& text, uint32_t* pixels)
{
    const std::vector<std::string> lines = notice_wrap(text, NOTICE_COLUMNS, NOTICE_MAX_LINES);
    const int height = 6 + static_cast<int>(lines.size()) * NOTICE_LINE_H + 4;
    std::fill(pixels, pixels + NOTICE_W * NOTICE_MAX_H, 0u);
    std::fill(pixels, pixels + NOTICE_W * 2, NOTICE_EDGE);
    std::fill(pixels + NOTICE_W * 2, pixels + NOTICE_W * height, NOTICE_PANEL);
    for (size_t l = 0; l < lines.size(); ++l) {
        const int y0 = 6 + static_cast<int>(l) * NOTICE_LINE_H;
        int x0 = (NOTICE_W - NOTICE_COLUMNS * 8) / 2;
        for (unsigned char c : lines[l]) {
            const uint8_t* glyph = overlay_glyph_cased(c);
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    if (glyph[row] & (1u << col))
                        pixels[(y0 + row) * NOTICE_W + x0 + col] = NOTICE_TEXT;
            x0 += 8;
        }
    }
    return height;
}
