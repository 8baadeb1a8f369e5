/*
 * Holds the HD frame buffer and turns one native line at a time into hd_scale rows of ARGB pixels.
 * scaled_line_write first gets index rows, either from the installed line composer or by repeating
 * each native pixel, then maps them through argb_line_table and finishes the side margins. Width
 * and height are rewritten by each accepted line, so they describe the last one written.
 */
#include "runtime/hd/hd_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/vdp/line_table.h"

HdFrame* hd_frame = nullptr;
bool hd_frame_composed = false;
unsigned hd_scale = 0;
unsigned hd_margin_columns = 0;
uint8_t hd_index_rows[4][HD_ROW_PIXELS];
bool margins_drawn = false;
HdLineComposer hd_line_composer = nullptr;
HdFrameHooks hd_frame_hooks{};

bool hd_frame_init()
{
    if (!hd_frame)
        hd_frame = static_cast<HdFrame*>(std::calloc(1, sizeof(HdFrame)));
    return hd_frame != nullptr;
}

void hd_frame_shutdown()
{
    std::free(hd_frame);
    hd_frame = nullptr;
}

void scaled_line_write(int line, const uint8_t* indices, unsigned length)
{
    const unsigned s = hd_scale;
    if (!hd_frame || line < 0 || !indices || s < 2 || s > 4 || s * (unsigned(line) + 1) > HD_FRAME_ROWS ||
        length == 0 || length > 320)
        return;
    const unsigned l = unsigned(line);
    unsigned m = std::min(hd_margin_columns, HD_MARGIN_COLUMNS_MAX) * s;
    // A composer width of 0, or one wider than a row, falls back to upscaling, where margins_drawn
    // is ignored.
    unsigned r = hd_line_composer ? hd_line_composer(l) : 0;
    bool drawn = false;
    if (r > HD_ROW_PIXELS)
        r = 0;
    if (r != 0) {
        drawn = margins_drawn;
        if (2 * m > r)
            m = 0;
    } else {
        const unsigned a = length * s;
        // The widest upscaled line just fits: 2 x 192 margin pixels + 320 x 4 = 1664.
        if (2 * m + a > HD_ROW_PIXELS)
            m = 0;
        r = 2 * m + a;
        for (unsigned i = 0; i < s; ++i) {
            uint8_t* row = hd_index_rows[i] + m;
            for (unsigned x = 0; x < length; ++x)
                std::memset(row + x * s, indices[x], s);
        }
    }
    for (unsigned i = 0; i < s; ++i) {
        uint32_t* out = hd_frame->pixels + size_t(s * l + i) * HD_ROW_PIXELS;
        const uint8_t* in = hd_index_rows[i];
        for (unsigned x = 0; x < r; ++x)
            out[x] = argb_line_table[in[x]];
        // Upscaling leaves the margin indices unset, so whatever they mapped to is covered with
        // black before the hook paints.
        if (m > 0 && !drawn) {
            uint32_t* right = out + (r - m);
            for (unsigned x = 0; x < m; ++x)
                out[x] = right[x] = 0xFF000000u;
            if (hd_frame_hooks.margin_paint)
                hd_frame_hooks.margin_paint(hd_frame_hooks.margin_paint_user, machine.vdp, l, i, s, m, out, right);
        }
    }
    hd_frame->width = r;
    hd_frame->height = s * (l + 1);
    hd_frame_composed = true;
}
