/*
 * Lays out a notice as lines of fixed-width characters and draws them as a band of pixels. Text is
 * first split into UTF-8 characters, so widths count columns and not bytes; wrap then breaks it
 * into lines and reports whether some was left over. The path fitting builds ever shorter forms of
 * each path and uses that report to find the first combination that fits. Drawing wraps the
 * finished text again with the same column count, so the fitting and the picture agree on the line
 * breaks.
 */
#include "persist/menu/notice_band.h"

#include <algorithm>

#include "persist/menu/font8.h"
#include "platform/utf8.h"

namespace {

constexpr char ELLIPSIS[] = "\xE2\x80\xA6"; // U+2026

// The text's characters: a UTF-8 character is one, and so is each bad sequence (shown as '?').
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        // The index moves by the length read, so utf8_read must report at least one byte or the
        // loop would not end.
        const size_t n = utf8_read(text, i).length;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string joined(const std::vector<std::string>& chars, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
        out += chars[i];
    return out;
}

std::vector<std::string> wrap(const std::vector<std::string>& u, size_t columns, size_t max_lines, bool* left_over)
{
    std::vector<std::string> lines;
    *left_over = false;
    if (columns == 0 || max_lines == 0)
        return lines;
    auto is = [&](size_t i, char c) { return u[i].size() == 1 && u[i][0] == c; };
    const size_t n = u.size();
    size_t at = 0, last_width = 0;
    while (at < n && lines.size() < max_lines) {
        // Spaces at a break are dropped here, so no line starts with one.
        while (at < n && is(at, ' '))
            ++at;
        if (at >= n)
            break;
        size_t end = std::min(at + columns, n);
        if (end < n) {
            // The last break that fits: after a space or a slash.
            size_t cut = end;
            // A space just behind the line also counts as a break, so a word may fill the last
            // column. With 10 columns, "hello world" steps back from 10 to 6 and gives "hello" and
            // "world".
            while (cut > at && !is(cut, ' ') && !is(cut - 1, '/') && !is(cut - 1, ' '))
                --cut;
            // With no break found cut ends at the line's start; end then stays at the full width
            // and the word is cut there.
            if (cut > at)
                end = cut;
        }
        size_t last = end;
        while (last > at && is(last - 1, ' '))
            --last;
        lines.push_back(joined(u, at, last));
        last_width = last - at;
        at = end;
    }
    // Spaces alone at the end of the text do not count as left over.
    while (at < n && is(at, ' '))
        ++at;
    *left_over = at < n;
    if (*left_over && !lines.empty()) {
        const std::vector<std::string> last = characters(lines.back());
        // Makes room for the dots: at 38 columns at most 35 characters are kept. A shorter last
        // line keeps all of its own.
        lines.back() = joined(last, 0, std::min(last_width, columns >= 3 ? columns - 3 : 0)) + "...";
    }
    return lines;
}

bool fits(const std::string& text, size_t lines)
{
    bool left_over = false;
    wrap(characters(text), NOTICE_COLUMNS, lines, &left_over);
    return !left_over;
}

} // namespace

std::vector<std::string> notice_wrap(const std::string& text, size_t columns, size_t max_lines)
{
    bool left_over = false;
    return wrap(characters(text), columns, max_lines, &left_over);
}

std::string notice_fit_path(const std::string& before, const std::string& path, const std::string& after)
{
    return notice_fit_paths({before, after}, {path});
}

std::string notice_fit_paths(const std::vector<std::string>& texts, const std::vector<std::string>& paths)
{
    if (texts.size() != paths.size() + 1)
        return {};
    // Each path's forms, longest first: the whole path; "…" and the path from one of its slashes
    // on; "…" and the end of its last component. A folder's closing '/' stays in each.
    std::vector<std::vector<std::string>> forms;
    for (const std::string& path : paths) {
        // Stops at 1 so that the path "/" keeps its slash as the body instead of becoming empty.
        size_t body_end = path.size();
        while (body_end > 1 && path[body_end - 1] == '/')
            --body_end;
        const std::string tail = path.substr(body_end);
        const std::vector<std::string> p = characters(path.substr(0, body_end));
        std::vector<std::string> shown{path};
        size_t name_at = 0;
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] == "/") {
                // The slash at index 0 is passed over, since that form would be the whole path
                // with an ellipsis added.
                if (i > 0)
                    shown.push_back(ELLIPSIS + joined(p, i, p.size()) + tail);
                name_at = i + 1;
            }
        // "/a/bcd" gives the whole path, "…/bcd", "…cd" and "…d"; the last form keeps one
        // character of the name.
        for (size_t from = name_at + 1; from < p.size(); ++from)
            shown.push_back(ELLIPSIS + joined(p, from, p.size()) + tail);
        forms.push_back(std::move(shown));
    }
    auto text_of = [&](const std::vector<size_t>& at) {
        std::string out = texts[0];
        for (size_t k = 0; k < paths.size(); ++k)
            out += forms[k][at[k]] + texts[k + 1];
        return out;
    };
    // The longest path shown is shortened a step at a time until the text fits.
    for (size_t lines = NOTICE_LINES; lines <= NOTICE_MAX_LINES; ++lines) {
        // Indices into forms, set back to the whole paths for each line count: one more line is
        // tried only after the shortest forms have failed.
        std::vector<size_t> at(paths.size(), 0);
        for (;;) {
            const std::string text = text_of(at);
            if (fits(text, lines))
                return text;
            size_t pick = paths.size(), longest = 0;
            for (size_t k = 0; k < paths.size(); ++k) {
                const size_t n = characters(forms[k][at[k]]).size();
                // Paths already at their last form are passed over. On equal lengths the earlier
                // path is shortened first.
                if (at[k] + 1 < forms[k].size() && (pick == paths.size() || n > longest)) {
                    pick = k;
                    longest = n;
                }
            }
            if (pick == paths.size())
                break;
            ++at[pick];
        }
    }
    // Even the shortest forms need more than NOTICE_MAX_LINES here; they are returned anyway, and
    // drawing ends the last line in "...".
    std::vector<size_t> last;
    for (const auto& f : forms)
        last.push_back(f.size() - 1);
    return text_of(last);
}

int notice_band_draw(const std::string& text, uint32_t* pixels)
{
    const std::vector<std::string> lines = notice_wrap(text, NOTICE_COLUMNS, NOTICE_MAX_LINES);
    // Nine lines give 6 + 90 + 4 = 100 rows, exactly NOTICE_MAX_H, so the band stays within the
    // buffer.
    const int height = 6 + static_cast<int>(lines.size()) * NOTICE_LINE_H + 4;
    // The whole buffer is cleared first, so a shorter notice leaves nothing of a taller one below
    // it.
    std::fill(pixels, pixels + NOTICE_W * NOTICE_MAX_H, 0u);
    std::fill(pixels, pixels + NOTICE_W * 2, NOTICE_EDGE);
    std::fill(pixels + NOTICE_W * 2, pixels + NOTICE_W * height, NOTICE_PANEL);
    for (size_t l = 0; l < lines.size(); ++l) {
        const int y0 = 6 + static_cast<int>(l) * NOTICE_LINE_H;
        int x0 = (NOTICE_W - NOTICE_COLUMNS * 8) / 2;
        for (const std::string& c : characters(lines[l])) {
            // The ellipsis is tested first because it is three bytes long and would otherwise be
            // drawn as '?' like other multi-byte characters.
            const uint8_t* glyph = c == ELLIPSIS  ? overlay_glyph_ellipsis
                                   : c.size() == 1 ? overlay_glyph_cased(static_cast<unsigned char>(c[0]))
                                                   : overlay_glyph('?');
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    if (glyph[row] & (1u << col))
                        pixels[(y0 + row) * NOTICE_W + x0 + col] = NOTICE_TEXT;
            x0 += 8;
        }
    }
    return height;
}
