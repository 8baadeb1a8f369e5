/*
 * Tests the presentation layer against its real globals: lines go in through the sink, and pixels,
 * recorded sizes and frame views are checked afterwards. The fixture refills the framebuffer with
 * a marker colour before each test, so a pixel that was never written can be recognised. The
 * settings tests set environment variables and capture the messages in memory. Since buffers,
 * settings and the colour table outlive a test, those that change shared state reset it themselves
 * or rely on a reset at the start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/present/present.h"
#include "runtime/colour/colour.h"
#include "runtime/sched/cpu_state.h"
#include "runtime/vdp/render.h"

namespace {

// The buffers are allocated once and reused by later tests, so contents and sizes are reset here.
class Present : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(presentation_init());
        presentation_raw_width = 0;
        // The line functions record only a width; the height has to be set by each test that asks
        // for a view.
        presentation_raw_height = 0;
        for (uint32_t& p : presentation_buffers->framebuffer) p = 0xFF123456;
    }
    uint32_t* row(int line) { return presentation_buffers->framebuffer + line * PRESENT_PITCH; }
};

TEST_F(Present, CopyArgbLine)
{
    // Each pixel carries its own column number, so a shifted copy shows up: column 319 must read
    // 0x13F.
    std::vector<uint32_t> pixels(512);
    for (int i = 0; i < 512; ++i) pixels[size_t(i)] = 0xFF000000u | uint32_t(i);
    // Called through the record to check that its members are wired to the right functions; the
    // calls further down are direct.
    presentation_line_sink.copy_argb_line(presentation_line_sink.user, 7, pixels.data(), 320);
    EXPECT_EQ(row(7)[0], 0xFF000000u);
    EXPECT_EQ(row(7)[319], 0xFF00013Fu);
    // The first column past the width still holds the marker, so the copy stopped at 320.
    EXPECT_EQ(row(7)[320], 0xFF123456u);
    EXPECT_EQ(presentation_raw_width, 320);
    // Row 480 is the first one past the end. The width 256 differs from the recorded 320, so a
    // wrong update would be seen.
    copy_argb_line(nullptr, 480, pixels.data(), 256); // ignored
    EXPECT_EQ(presentation_raw_width, 320);
    copy_argb_line(nullptr, 479, pixels.data(), 512);
    // The last pixel of the last row, and therefore the last element of the framebuffer.
    EXPECT_EQ(row(479)[511], 0xFF0001FFu);
    EXPECT_EQ(presentation_raw_width, 512);
    // A valid row with a bad width resets the recorded width to 0 and writes no pixel.
    for (int bad : {0, -1, 513}) {
        copy_argb_line(nullptr, 3, pixels.data(), bad);
        EXPECT_EQ(presentation_raw_width, 0) << bad;
        EXPECT_EQ(row(3)[0], 0xFF123456u);
    }
}

TEST_F(Present, IndexedLines)
{
    struct Case {
        int line, width;
        bool ok;
    } cases[] = {{0, 256, true}, {479, 512, true}, {480, 256, false}, {-1, 256, false}, {0, 0, false}, {0, 513, false}};
    for (const Case& c : cases)
        EXPECT_EQ(indexed_line_ok(nullptr, c.line, c.width), c.ok) << c.line << "/" << c.width;

    uint32_t table[256];
    for (unsigned i = 0; i < 256; ++i) table[i] = 0xFF000000u | i * 0x010101u;
    uint8_t indices[320];
    // 193 is not a multiple of eight, so the index falls back to 0 inside an eight-pixel block
    // (column 193) and not at its edge.
    for (unsigned i = 0; i < 320; ++i) indices[i] = uint8_t(i % 193);
    presentation_line_sink.put_indexed_line(nullptr, 10, indices, 320, table);
    EXPECT_EQ(row(10)[0], table[0]);
    EXPECT_EQ(row(10)[192], table[192]);
    EXPECT_EQ(row(10)[193], table[0]);
    EXPECT_EQ(row(10)[320], 0xFF123456u);
    EXPECT_EQ(presentation_raw_width, 320);

    // Every width converts each of its pixels and stops at its end.
    for (int width : {1, 7, 8, 13, 256}) {
        // Goes one pixel beyond the width, so that the last pixel serves as a guard against
        // overrun. The widths cover the tail alone (1, 7), whole blocks alone (8, 256) and both
        // together (13 = 8 + 5).
        for (int i = 0; i <= width; ++i)
            row(20)[i] = 0xFF654321u;
        // Starting at index 3 makes the table index differ from the column, which exposes a mix-up
        // of the two. The widest case reads up to index 258, within the 320 available.
        presentation_line_sink.put_indexed_line(nullptr, 20, indices + 3, width, table);
        for (int i = 0; i < width; ++i)
            ASSERT_EQ(row(20)[i], table[indices[3 + i]]) << "width " << width << ", pixel " << i;
        EXPECT_EQ(row(20)[width], 0xFF654321u) << "width " << width;
    }
}

TEST_F(Present, FrameViewWithoutColourModelIsTheFramebuffer)
{
    presentation_raw_width = 256;
    presentation_raw_height = 224;
    PresentationView view{};
    // 480 * 2048 bytes is the exact size of the copy buffer, although no copy is made here.
    ASSERT_TRUE(presentation_frame_view(&view, 2048, 480 * 2048, 2048, nullptr));
    EXPECT_EQ(view.pixels, presentation_buffers->framebuffer);
    EXPECT_EQ(view.pitch_bytes, 2048);
    EXPECT_EQ(view.copied, 0);
}

TEST_F(Present, FrameViewConvertsThroughTheModel)
{
    // The table is global, so the test builds the model it needs and puts the raw one back at the
    // end.
    colour_build_lut(COLOUR_LINEAR, 0);
    presentation_raw_width = 2;
    presentation_raw_height = 2;
    row(0)[0] = 0xFF181818; // 24: level 0
    row(0)[1] = 0xFF191919; // 25: level 1
    row(1)[1] = 0xFFFFFFFF;
    PresentationView view{};
    ASSERT_TRUE(presentation_frame_view(&view, 2048, 480 * 2048, 2048, colour_model_convert_row));
    EXPECT_EQ(view.copied, 1);
    EXPECT_EQ(view.pixels, presentation_buffers->copy);
    EXPECT_EQ(view.pixels[0], colour_lut.entry[0]);
    // Level 1 in all three channels: 1 + 8 + 64 = 73. White is level 7 in each, 7 + 56 + 448 =
    // 511.
    EXPECT_EQ(view.pixels[1], colour_lut.entry[73]);
    // The destination pitch of 2048 bytes is 512 pixels, so this is the second pixel of the second
    // row.
    EXPECT_EQ(view.pixels[512 + 1], colour_lut.entry[511]);
    colour_build_lut(COLOUR_RAW, 0);
}

// Starts from an accepted case and then spoils one condition at a time. Without a converter the
// destination pitch is not examined for whole-pixel source pitches, so the destination rows of the
// table use one.
TEST_F(Present, FrameViewRefusals)
{
    PresentationView view{};
    struct Case {
        int width, height, src_pitch;
        size_t capacity;
        int dst_pitch;
        bool converter, ok;
    } cases[] = {
        {320, 224, 2048, 480 * 2048, 2048, false, true},
        {0, 224, 2048, 480 * 2048, 2048, false, false},   // no line yet
        {320, 0, 2048, 480 * 2048, 2048, false, false},
        {320, 481, 2048, 480 * 2048, 2048, false, false}, // too tall
        {320, 224, 1024, 480 * 2048, 2048, false, false}, // pitch below the width
        {320, 224, 2048, 100 * 2048, 2048, true, false},  // destination too small for the rows
        {320, 224, 2048, 480 * 2048, 1000, true, false},  // destination pitch below the row
        {320, 224, 2050, 480 * 2050, 2050, false, false}, // odd pitch: rows would run past the framebuffer
    };
    for (const Case& c : cases) {
        presentation_raw_width = c.width;
        presentation_raw_height = c.height;
        EXPECT_EQ(presentation_frame_view(&view, c.src_pitch, c.capacity, c.dst_pitch,
                                          c.converter ? colour_model_convert_row : nullptr),
                  c.ok)
            << c.width << "x" << c.height << " pitch " << c.src_pitch;
    }
    presentation_raw_width = 320;
    presentation_raw_height = 224;
    EXPECT_FALSE(presentation_frame_view(nullptr, 2048, 480 * 2048, 2048, nullptr));
    // A source pitch that is not whole pixels is copied as bytes into the copy buffer.
    ASSERT_TRUE(presentation_frame_view(&view, 2046, 480 * 2048, 2048, nullptr));
    // 2046 bytes for 480 rows come to 982080, which fits the framebuffer's 983040; 2050 would need
    // 984000 and is refused in the table above.
    EXPECT_EQ(view.copied, 1);
    EXPECT_EQ(view.pixels[0], 0xFF123456u);
}

// The four inputs are variable values, with a null pointer for an unset variable. If
// want_message_part is empty, the test demands that nothing is printed at all.
struct EnvCase {
    const char *widescreen, *columns, *diag, *bars;
    bool want_widescreen;
    int want_cells;
    bool want_diag, want_black;
    const char* want_message_part;
};

// The environment belongs to the whole process, so a variable left over from the previous row must
// be removed explicitly.
void set_or_unset(const char* name, const char* value)
{
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

TEST(PresentSettings, EnvironmentTable)
{
    const EnvCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false, 8, false, true, ""},
        {"On", nullptr, nullptr, nullptr, true, 8, false, true, "requested ON (8 cells/side, black bars)"},
        {"yes", "12", nullptr, "backdrop", true, 12, false, false, "(12 cells/side, backdrop bars)"},
        {"0", "-3", nullptr, nullptr, false, 8, false, true, ""},
        {"off", "abc", "1", nullptr, false, 8, true, true, "Plane B diagnostic ON"},
        {"true", nullptr, "0", "blue", true, 8, false, true, "unknown GENESIS_WS_BARS=blue (use black|backdrop); using black"},
        {"Y", nullptr, "", "black", true, 8, false, true, "black bars"},
    };
    for (const EnvCase& c : cases) {
        set_or_unset("GENESIS_WIDESCREEN", c.widescreen);
        set_or_unset("GENESIS_WIDESCREEN_COLUMNS", c.columns);
        set_or_unset("GENESIS_WS_BGDIAG", c.diag);
        set_or_unset("GENESIS_WS_BARS", c.bars);
        // presentation_read_settings changes only some fields when a variable is unset, so without
        // this a row would inherit the cell count or bar colour of the one before.
        presentation_settings = PresentationSettings{};
        char buffer[1024] = {};
        FILE* err = fmemopen(buffer, sizeof buffer, "w");
        ASSERT_NE(err, nullptr);
        // The arguments false and 0 stand for a settings file that asks for nothing; a count of 0
        // leaves the default 8.
        presentation_read_settings(false, 0, err);
        // Closing flushes the stream, so it has to happen before the buffer is read.
        std::fclose(err);
        const PresentationSettings& s = presentation_settings;
        const std::string label = std::string(c.widescreen ? c.widescreen : "-") + "/" + (c.bars ? c.bars : "-");
        EXPECT_EQ(s.widescreen_requested, c.want_widescreen) << label;
        EXPECT_EQ(s.widescreen_cells, c.want_cells) << label;
        EXPECT_EQ(s.plane_b_diagnostic, c.want_diag) << label;
        EXPECT_EQ(s.black_bars, c.want_black) << label;
        if (*c.want_message_part)
            EXPECT_NE(std::string(buffer).find(c.want_message_part), std::string::npos) << label << ": " << buffer;
        else
            EXPECT_STREQ(buffer, "") << label;
    }
    // The settings file's values come first; a positive cell count replaces the default.
    for (const char* name : {"GENESIS_WIDESCREEN", "GENESIS_WIDESCREEN_COLUMNS", "GENESIS_WS_BGDIAG", "GENESIS_WS_BARS"})
        unsetenv(name);
    presentation_settings = PresentationSettings{};
    // With a null stream the settings are still applied, only without messages.
    presentation_read_settings(true, 10, nullptr);
    EXPECT_TRUE(presentation_settings.widescreen_requested);
    EXPECT_EQ(presentation_settings.widescreen_cells, 10);
}

// Gives every copied or cleared field a value different from the expected one first, so that a
// missing assignment is noticed.
TEST(PresentSettings, FrameBeginCopiesIntoTheRenderer)
{
    presentation_settings = PresentationSettings{};
    presentation_settings.plane_b_diagnostic = true;
    presentation_settings.black_bars = false;
    vdp_render_settings.widescreen_columns = 5;
    vdp_render_settings.min_line_width = 400;
    // A "sched" section loaded with a non-zero per-frame counter at offset 28.
    uint8_t record[SCHED_SECTION_SIZE];
    // Saving the current state gives a valid section to patch; only the four counter bytes are
    // changed before it is loaded again.
    ASSERT_EQ(sched_snapshot_save(record, sizeof record), SCHED_SECTION_SIZE);
    const uint8_t counter[4] = {0x04, 0x03, 0x02, 0x01}; // little-endian $01020304
    std::memcpy(record + 28, counter, sizeof counter);
    ASSERT_TRUE(sched_snapshot_load(record, sizeof record));
    // Confirms that the patched bytes reached the counter; otherwise the zero checked later would
    // prove nothing.
    ASSERT_EQ(sched_reserved.frame_counter_a, 0x01020304u);
    presentation_frame_begin();
    EXPECT_EQ(sched_reserved.frame_counter_a, 0u);
    EXPECT_TRUE(vdp_render_settings.plane_b_diagnostic);
    EXPECT_FALSE(vdp_render_settings.black_bars);
    EXPECT_EQ(vdp_render_settings.widescreen_columns, 0u);
    EXPECT_EQ(vdp_render_settings.min_line_width, 0u);
    presentation_settings = PresentationSettings{};
    // Resetting the settings alone would leave the renderer with the test's values, so they are
    // pushed through once more.
    presentation_frame_begin();
}

// Each table entry holds its own index, so the output shows which entry was chosen. Red sits in
// the lowest three bits and blue starts at bit 6.
TEST(PresentConvertRow, NearestLevels)
{
    uint32_t lut[512];
    for (unsigned i = 0; i < 512; ++i) lut[i] = i;
    const uint32_t src[4] = {0xFF181818, 0xFF191919, 0xFF440000, 0xFF000045};
    uint32_t dst[4];
    colour_model_convert_row(lut, src, dst, 4);
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[1], 73u);
    EXPECT_EQ(dst[2], 1u);      // red 68 -> level 1 (halfway keeps the lower level)
    EXPECT_EQ(dst[3], 2u << 6); // blue 69 -> level 2
}

} // namespace
