/*
 * Collects the rendered lines of a guest frame and offers the finished picture to the presenter.
 * The line functions write into the framebuffer and record the line's width;
 * presentation_frame_view later reads that width, with the height set elsewhere, and returns
 * either the framebuffer itself or a copy. Settings take a separate path: they are read into
 * presentation_settings at start-up and passed to the renderer by presentation_frame_begin before
 * a frame. All of this is plain global state without a lock. presentation_init has to succeed
 * first, since lines are dropped and views refused while the buffers are null.
 */
#include "host/present/present.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/colour/colour.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/vdp/hd_seam.h"
#include "runtime/vdp/render.h"

PresentationBuffers* presentation_buffers;
int presentation_raw_width;
int presentation_raw_height;
PresentationSettings presentation_settings;

// Filled by position, so the order must follow the members of LineSink. The user pointer is null
// because the functions work on the globals above.
const LineSink presentation_line_sink = {nullptr, copy_argb_line, put_indexed_line, indexed_line_ok};

bool presentation_init()
{
    // A second call keeps the existing buffers and their contents. The empty parentheses zero the
    // new ones, and nothrow turns a failed allocation into a null pointer.
    if (!presentation_buffers)
        presentation_buffers = new (std::nothrow) PresentationBuffers();
    return presentation_buffers != nullptr;
}

void copy_argb_line(void*, int line, const uint32_t* pixels, int width)
{
    // A line outside the framebuffer returns before the width is touched, so it cannot spoil the
    // size of the current frame.
    if (line < 0 || line >= PRESENT_ROWS)
        return;
    if (width > 0 && width <= PRESENT_PITCH && pixels && presentation_buffers) {
        std::memcpy(presentation_buffers->framebuffer + size_t(line) * PRESENT_PITCH, pixels, size_t(width) * 4);
        presentation_raw_width = width;
    } else {
        // Width 0 marks the frame as unusable: presentation_frame_view refuses it until a good
        // line has been written.
        presentation_raw_width = 0;
    }
}

// The shared precondition for indexed lines. put_indexed_line repeats the test itself, so calling
// this first is optional.
bool indexed_line_ok(void*, int line, int width)
{
    return line >= 0 && line < PRESENT_ROWS && width > 0 && width <= PRESENT_PITCH && presentation_buffers;
}

// Unlike copy_argb_line, a bad call here changes nothing and leaves the recorded width as it was.
void put_indexed_line(void* user, int line, const uint8_t* indices, int count, const uint32_t* table)
{
    if (!indexed_line_ok(user, line, count) || !indices || !table)
        return;
    uint32_t* row = presentation_buffers->framebuffer + size_t(line) * PRESENT_PITCH;
    int i = 0;
    // Eight pixels per round, and only while a full eight remain. With count 13 this loop handles
    // 0 to 7, and the loop after it handles 8 to 12.
    for (; i + 8 <= count; i += 8) {
        row[i] = table[indices[i]];
        row[i + 1] = table[indices[i + 1]];
        row[i + 2] = table[indices[i + 2]];
        row[i + 3] = table[indices[i + 3]];
        row[i + 4] = table[indices[i + 4]];
        row[i + 5] = table[indices[i + 5]];
        row[i + 6] = table[indices[i + 6]];
        row[i + 7] = table[indices[i + 7]];
    }
    for (; i < count; ++i)
        row[i] = table[indices[i]];
    hd_job_capture_palette(unsigned(line), table);
    presentation_raw_width = count;
}

// Must follow presentation_read_settings, or the renderer gets the defaults instead of the chosen
// values.
void presentation_frame_begin()
{
    // Seam: the line-sink extension slots are cleared here once they exist.
    sched_reserved.frame_counter_a = 0;
    vdp_render_settings.widescreen_columns = 0;
    vdp_render_settings.min_line_width = 0;
    vdp_render_settings.plane_b_diagnostic = presentation_settings.plane_b_diagnostic;
    vdp_render_settings.black_bars = presentation_settings.black_bars;
}

void colour_model_convert_row(const uint32_t* lut, const uint32_t* src, uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = lut[colour_index_of(src[i])];
}

// Gives the framebuffer directly when there is no converter and the pitch is whole pixels.
// Otherwise the rows go through the copy buffer, which the next such call overwrites. On false,
// *view is left unchanged.
bool presentation_frame_view(PresentationView* view, int src_pitch_bytes, size_t dst_capacity_bytes,
                             int dst_pitch_bytes, RowConverter converter)
{
    const int w = presentation_raw_width, h = presentation_raw_height;
    if (!view || !presentation_buffers || w <= 0 || h <= 0 || src_pitch_bytes / 4 < w || h > PRESENT_ROWS)
        return false;
    const uint32_t* fb = presentation_buffers->framebuffer;
    uint32_t* copy = presentation_buffers->copy;
    const uint8_t* fb_begin = reinterpret_cast<const uint8_t*>(fb);
    const uint8_t* copy_begin = reinterpret_cast<const uint8_t*>(copy);
    const size_t fb_bytes = sizeof presentation_buffers->framebuffer;
    if (copy_begin < fb_begin + fb_bytes && fb_begin < copy_begin + dst_capacity_bytes)
        return false; // the view would overlap the framebuffer
    if (!converter && src_pitch_bytes % 4 == 0) {
        *view = {fb, src_pitch_bytes, 0};
        return true;
    }
    // A converter handles just the visible height and width; the plain byte copy takes all 480
    // rows at their full pitch.
    const int rows = converter ? h : PRESENT_ROWS;
    const size_t row_bytes = converter ? size_t(w) * 4 : size_t(src_pitch_bytes);
    // The source rows must lie inside the framebuffer (and be whole pixels for the converter).
    if ((converter && src_pitch_bytes % 4 != 0) || dst_pitch_bytes <= 0 ||
        size_t(src_pitch_bytes) * size_t(rows - 1) + row_bytes > fb_bytes)
        return false;
    // The last row needs only its own bytes, not a full pitch. For 320x224 with a converter and
    // pitch 2048 that is 2048 * 223 + 1280 = 457984 bytes, which must fit both the caller's
    // capacity and the real buffer.
    if (size_t(dst_pitch_bytes) < row_bytes || size_t(dst_pitch_bytes) * size_t(rows - 1) + row_bytes > dst_capacity_bytes ||
        size_t(dst_pitch_bytes) * size_t(rows - 1) + row_bytes > sizeof presentation_buffers->copy)
        return false;
    const uint8_t* src = fb_begin;
    uint8_t* dst = reinterpret_cast<uint8_t*>(copy);
    for (int y = 0; y < rows; ++y) {
        if (converter)
            converter(colour_lut.entry, reinterpret_cast<const uint32_t*>(src + size_t(y) * size_t(src_pitch_bytes)),
                      reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(dst_pitch_bytes)), w);
        else
            std::memcpy(dst + size_t(y) * size_t(dst_pitch_bytes), src + size_t(y) * size_t(src_pitch_bytes), row_bytes);
    }
    *view = {copy, dst_pitch_bytes, 1};
    return true;
}

namespace {

// Two letters are needed to tell "on" from "off". v[1] is read only after v[0] matched, so a
// one-letter string stops at its terminator.
bool starts_on(const char* v)
{
    return (v[0] == 'o' || v[0] == 'O') && (v[1] == 'n' || v[1] == 'N');
}

} // namespace

void presentation_read_settings(bool ini_widescreen, int ini_cells, FILE* err)
{
    PresentationSettings& s = presentation_settings;
    s.widescreen_requested = ini_widescreen;
    if (ini_cells > 0)
        s.widescreen_cells = ini_cells;
    // The variable can only switch widescreen on; "0" does not undo a request from the settings
    // file. The *v test matters because strchr would also find the terminating zero of its list.
    if (const char* v = std::getenv("GENESIS_WIDESCREEN"); v && *v)
        if (std::strchr("1tTyY", v[0]) || starts_on(v))
            s.widescreen_requested = true;
    if (const char* v = std::getenv("GENESIS_WIDESCREEN_COLUMNS"); v && *v) {
        // strtol reports overflow only through errno, so it is cleared beforehand. Text after the
        // digits is ignored: "12x" gives 12, while "abc" and "-3" keep the earlier count.
        errno = 0;
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end != v && errno == 0 && n > 0 && n <= 1 << 20)
            s.widescreen_cells = int(n);
    }
    const char* diag = std::getenv("GENESIS_WS_BGDIAG");
    // Assigned even when the variable is unset, so a previous value does not survive. Only the
    // first character counts: "0" is off, "1" is on.
    s.plane_b_diagnostic = diag && *diag && diag[0] != '0';
    if (s.plane_b_diagnostic && err)
        std::fprintf(err, "[VIDEO-WIDESCREEN] Plane B diagnostic ON (constant hscroll + wrap marker)\n");
    if (const char* v = std::getenv("GENESIS_WS_BARS"); v && *v) {
        if (!std::strcmp(v, "black"))
            s.black_bars = true;
        else if (!std::strcmp(v, "backdrop"))
            s.black_bars = false;
        else if (err)
            std::fprintf(err, "[VIDEO-WIDESCREEN] unknown GENESIS_WS_BARS=%s (use black|backdrop); using black\n", v);
    }
    if (s.widescreen_requested && err)
        std::fprintf(err,
                     "[VIDEO-WIDESCREEN] requested ON (%d cells/side, %s bars); 16:9 window always (gameplay widened, "
                     "other screens pillarboxed); content widening active only for widescreen-capable games in "
                     "gameplay modes\n",
                     s.widescreen_cells, s.black_bars ? "black" : "backdrop");
}
