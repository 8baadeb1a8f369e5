// The display, colour, sound and wait helpers, the art loaders, the clearing of RAM areas, the
// link bring-up, and the messages and text drawing.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/bus_observer.h"

namespace {

struct Helpers : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        std::vector<RegistrationFn> routines = sysprog_test::routines();
        routines.push_back(register_link_routines);
        ASSERT_TRUE(bench.use(routines));
        ASSERT_TRUE(sysprog_test::screen_data(bench));
        m68k_write16(0xC00004, 0x8F02);
    }
    uint16_t vram16(uint32_t a) const { return static_cast<uint16_t>(bench.vram(a) << 8 | bench.vram(a + 1)); }
};

// The colour list $20, $0F and 16 words fills colours 16-31 and asks for the upload first.
TEST_F(Helpers, ColourListsAndTheDisplay)
{
    std::vector<uint8_t> list{0x20, 0x0F};
    for (int i = 0; i < 16; ++i)
        list.insert(list.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(0x10 + i)});
    ASSERT_TRUE(bench.rom().bytes(0x0E0000, list));
    m68k_regs.a[6] = 0x0E0000;
    m68k_regs.a[3] = 0x12345678;
    ASSERT_TRUE(bench.call_keeping(0x0FA316, {"d7/a6", "", std::nullopt}));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(bench.peek16(0xFF0320 + 2 * i), (i << 8) | (0x10 + i));
    EXPECT_EQ(bench.peek16(0xFF031E), 0);
    EXPECT_EQ(bench.peek16(0xFF0340), 0);
    EXPECT_EQ(bench.peek8(0xFFC412) & 1, 1);
    ASSERT_FALSE(bench.log().entries().empty());
    EXPECT_EQ(bench.log().entries()[0].address, 0xFFC412u) << "the request before the colours";

    // Display off: CRAM colour 0 black directly, the buffer kept; on again.
    bench.ram16(0xFF0300, 0x0EEE);
    bench.ram16(0xFF0030, 0x8174);
    m68k_write32(0xC00004, 0xC0000000);
    m68k_write16(0xC00000, 0x0ABC);
    ASSERT_TRUE(bench.call_keeping(0x0FA2F0, {"", "", std::nullopt}));
    EXPECT_EQ(bench.cram(0), 0);
    EXPECT_EQ(bench.peek16(0xFF0300), 0x0EEE);
    EXPECT_EQ(bench.peek16(0xFF0030), 0x8134);
    EXPECT_EQ(bench.vdp_reg(1), 0x34);
    ASSERT_TRUE(bench.call_keeping(0x0FA2E6, {"", "", std::nullopt}));
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
}

// 28 rows of 40 words, each row 128 bytes after the one before; A6 past the source.
TEST_F(Helpers, RectanglesToVram)
{
    for (uint32_t i = 0; i < 28 * 40; ++i)
        bench.ram16(0xFF9000 + 2 * i, static_cast<uint16_t>(0x1000 + i));
    m68k_regs.a[6] = 0xFF9000;
    m68k_regs.d[5] = 0x70000003;
    m68k_regs.d[6] = 27;
    m68k_regs.d[7] = 39;
    ASSERT_TRUE(bench.call_keeping(0x0FA2C6, {"d2-d3/d5-d6/a5-a6", "", std::nullopt}));
    for (uint32_t r = 0; r < 28; ++r) {
        EXPECT_EQ(vram16(0xF000 + 128 * r), 0x1000 + 40 * r) << r;
        EXPECT_EQ(vram16(0xF000 + 128 * r + 78), 0x1000 + 40 * r + 39) << r;
        EXPECT_EQ(vram16(0xF000 + 128 * r + 80), 0) << r;
    }
    EXPECT_EQ(m68k_regs.a[6], 0xFF9000u + 28 * 80);
    EXPECT_EQ(m68k_regs.d[3], 0x00800000u);
    EXPECT_EQ(m68k_regs.a[5], 0xC00000u);
}

// The frame step: $FFC410 = 3 and the wait bytes raised with interrupts masked, bit 6 of the
// link flags only while bit 7 is set; it returns once the service has cleared $FFC410.
namespace wait {
int polls = 0;
void frame_observer(uint32_t address, uint8_t kind, uint32_t)
{
    if (address == 0xFFC410 && kind < ACCESS_W8 && ++polls == 3)
        work_ram[0xC410] = 0;
}
} // namespace wait

TEST_F(Helpers, TheFrameStep)
{
    for (uint8_t flags : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0x81}}) {
        SCOPED_TRACE(int(flags));
        bench.ram8(0xFF0050, flags);
        bench.ram8(0xFFCDA0, 0);
        wait::polls = 0;
        m68k_regs.sr = 0x2000;
        // As a JSR from a caller, with the observer that plays the V-blank service's part.
        m68k_push_address(0x00FFF0);
        bus_access_observer = wait::frame_observer;
        call_68k_address(0x0FA73C);
        bus_access_observer = nullptr;
        m68k_regs.a[7] += 4;
        EXPECT_EQ(wait::polls, 4) << "three polls find it set, the fourth clear";
        EXPECT_EQ(m68k_regs.d[0], 3u);
        EXPECT_EQ(bench.peek8(0xFFCDA0), 0xFF);
        EXPECT_EQ(bench.peek8(0xFF0120), 0xFF);
        EXPECT_EQ(bench.peek8(0xFF0050), flags & 0x80 ? (flags | 0x40) : flags);
        EXPECT_EQ(m68k_regs.sr & 0x0700, 0);
    }
}

// The sound id to the driver's request byte under a bus request, with no wait.
TEST_F(Helpers, TheSoundRequest)
{
    m68k_regs.d[7] = 0x123456AD;
    m68k_regs.sr = 0x2300;
    ASSERT_TRUE(bench.call_keeping(0x0FA5BC, {"", "", uint16_t{0x2300}}));
    EXPECT_EQ(bench.log().sound_requests(), (std::vector<uint8_t>{0xAD}));
    EXPECT_EQ(bench.z80_ram(0x1C0A), 0xAD);
}

// The plane buffers cleared up to $FFBFFF; the link area from $FFC500 to $FFC6FF with the
// link flags and mode, $FFC700 on kept; the link brought up and opened unstarted. The driver
// runs with no device on the port: its initialisation stops at the failed presence test (the
// output shadow cleared, the H-interrupt stub left), function 4 switches the event on and
// function 8 sets output bit 2.
TEST_F(Helpers, ClearingAndTheLinkBringUp)
{
    bench.ram_fill(0xFF7FFC, 0x4008, 0x66);
    ASSERT_TRUE(bench.call_keeping(0x0FA822, {"d6-d7/a6", "", std::nullopt}));
    EXPECT_EQ(bench.peek32(0xFF7FFC), 0x66666666u);
    EXPECT_EQ(bench.peek32(0xFF8000), 0u);
    EXPECT_EQ(bench.peek32(0xFFBFFC), 0u);
    EXPECT_EQ(bench.peek32(0xFFC000), 0x66666666u);
    bench.ram_fill(0xFFC4FC, 0x260, 0x77);
    bench.ram16(0xFF0050, 0xFFFF);
    ASSERT_TRUE(bench.call_keeping(0x0FAA52, {"d7/a0", "", std::nullopt}));
    EXPECT_EQ(bench.peek16(0xFF0050), 0);
    EXPECT_EQ(bench.peek32(0xFFC4FC), 0x77777777u);
    EXPECT_EQ(bench.peek32(0xFFC500), 0u);
    EXPECT_EQ(bench.peek32(0xFFC6FC), 0u);
    EXPECT_EQ(bench.peek32(0xFFC700), 0x77777777u);
    EXPECT_EQ(m68k_regs.a[0], 0xFFC700u);

    std::vector<std::pair<uint32_t, uint32_t>> driver;
    ASSERT_TRUE(bench.observe_calls(0x0FD80E, [&] { driver.emplace_back(m68k_regs.d[0], m68k_regs.d[1]); }));
    uint32_t open_d0 = 0, open_a5 = 0;
    ASSERT_TRUE(bench.observe_calls(0x0FF25E, [&] {
        open_d0 = m68k_regs.d[0];
        open_a5 = m68k_regs.a[5];
    }));
    bench.ram8(0xFFFF5E, 0x03);
    bench.ram8(0xFFFF30, 0);
    bench.ram16(0xFFFF06, 0);
    bench.ram_fill(0xFFC600, 0x20, 0x66); // the re-entry guard (bit 0 of +2) clear
    m68k_regs.d[1] = 0;
    ASSERT_TRUE(bench.call(0x0FA9C6));
    EXPECT_EQ(driver, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {4, 1}, {8, 1}}));
    EXPECT_EQ(bench.peek8(0xFFFF5E), 0x04) << "cleared, then bit 2 set";
    EXPECT_EQ(bench.peek8(0xFFFF30), 1);
    EXPECT_EQ(bench.peek16(0xFFFF06), 0) << "no device: the H-interrupt stub not installed";
    EXPECT_EQ(open_d0, 0xFFFFFFFFu);
    EXPECT_EQ(open_a5 & 0xFFFFFF, 0xFFC600u);
    EXPECT_EQ(bench.peek8(0xFFC602), 0) << "the protocol not started";
    EXPECT_EQ(bench.peek8(0xFFC603), 0x85);
    EXPECT_EQ(bench.peek32(0xFFC60E), 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek16(0xFFFF1C), 1);
    EXPECT_EQ(bench.peek8(0xFF0050), 0x80);
}

// Messages: the region's table; the sub-state's number; large blocks with new lines two rows
// down; one-cell blocks with the space as the empty word; rows 0-3 kept by a show.
TEST_F(Helpers, Messages)
{
    // Message 8: selector 4 (one-cell), two blocks; message 12: large, a new line.
    for (uint8_t region : {uint8_t{0x00}, uint8_t{0x80}}) {
        SCOPED_TRACE(int(region));
        GuestBench b;
        ASSERT_TRUE(b.use(sysprog_test::routines()));
        std::vector<uint32_t> first(24, 0x0E0040), second(24, 0x0E0040);
        (region ? second : first)[1] = 0x0E0000;
        (region ? second : first)[2] = 0x0E0020;
        ASSERT_TRUE(b.rom().longs(0x0F9554, first));
        ASSERT_TRUE(b.rom().longs(0x0F95B4, second));
        ASSERT_TRUE(b.rom().words(0x0E0000, {0x0004, 0x0001, 0x00FF, 0x8300, 0x00FF, 0x8400}));
        ASSERT_TRUE(b.rom().bytes(0x0E000C, {'A', ' ', 0x80, 'B', 0x00, 'C', 0x00}));
        ASSERT_TRUE(b.rom().words(0x0E0020, {0x0000, 0x0000, 0x00FF, 0x8300}));
        ASSERT_TRUE(b.rom().bytes(0x0E0028, {'D', 0x9A, 'E', 0x00}));
        ASSERT_TRUE(b.rom().words(0x0E0040, {0x0000, 0x0000, 0x00FF, 0x8300, 0x0000}));
        ASSERT_TRUE(b.rom().longs(0x0FAAD2, {0x0FAADE, 0x0FAB08, 0x0FAB30}));
        std::vector<uint32_t> glyphs;
        for (uint32_t k = 0; k < 0x60; ++k)
            glyphs.insert(glyphs.end(), {0x11110000u + k, 0x22220000u + k});
        ASSERT_TRUE(b.rom().longs(0x0F8840, glyphs));
        b.ram16(0xFFC40A, 0xA2F9);
        b.ram8(0xFF0042, region);
        b.ram_fill(0xFF8000, 0x1000, 0x99);
        b.ram16(0xFFC540, 0x8008);
        ASSERT_TRUE(b.call(0x0FAA88)); // message 8, one-cell
        EXPECT_EQ(b.peek32(0xFF81FC), 0x99999999u) << "rows 0-3 kept";
        EXPECT_EQ(b.peek16(0xFF8300), 0xA2F9 + 'A');
        EXPECT_EQ(b.peek16(0xFF8302), 0) << "a space is the empty word";
        EXPECT_EQ(b.peek16(0xFF8380), 0xA2F9 + 'B') << "a new line one row down";
        EXPECT_EQ(b.peek16(0xFF8400), 0xA2F9 + 'C');
        EXPECT_EQ(b.peek32(0xFF8DFC), 0u) << "cleared to row 27";
        EXPECT_EQ(b.peek32(0xFF8E00), 0x99999999u);
        m68k_regs.d[7] = 12;
        ASSERT_TRUE(b.call(0x0FAA9E)); // message 12, large, drawn over
        EXPECT_EQ(b.peek32(0xFF8300), 0x11110000u + 'D');
        EXPECT_EQ(b.peek32(0xFF8380), 0x22220000u + 'D');
        EXPECT_EQ(b.peek32(0xFF8400), 0x11110000u + 'E') << "two rows down at the block's column";
    }
}

// Big characters: every code below '0' draws the entry before the table; the keypad three a
// row, three rows apart, with the closing block where the first '>' stands.
TEST_F(Helpers, BigCharactersAndTheKeypad)
{
    for (uint16_t code : {uint16_t{0x00}, uint16_t{0x20}, uint16_t{0x2F}}) {
        m68k_regs.d[7] = code;
        m68k_regs.a[5] = 0xFF8300;
        ASSERT_TRUE(bench.call_keeping(0x0FAB4A, {"d7/a4-a5", "", std::nullopt}));
        EXPECT_EQ(bench.peek32(0xFF8300), 0x0F0F0F0Fu);
        EXPECT_EQ(bench.peek32(0xFF8380), 0x0E0E0E0Eu);
        EXPECT_EQ(m68k_regs.a[5], 0xFF8304u);
    }
    m68k_regs.a[6] = 0x0FBBFE;
    ASSERT_TRUE(bench.call(0x0FAB66));
    EXPECT_EQ(bench.peek32(0xFF8504), 0xA031A031u) << "'1' at row 10, column 2";
    EXPECT_EQ(bench.peek32(0xFF850A), 0xA032A032u) << "'2' at column 5";
    EXPECT_EQ(bench.peek32(0xFF8504 + 3 * 128 * 3), 0xA03AA03Au) << "':' at row 19";
    // '=' at row 22, column 2, then the closing block at column 5, 5 cells by 2 rows.
    EXPECT_EQ(bench.peek32(0xFF8504 + 3 * 128 * 4), 0xA03DA03Du);
    EXPECT_EQ(bench.peek16(0xFF850A + 3 * 128 * 4), 0x2345);
    EXPECT_EQ(bench.peek16(0xFF850A + 3 * 128 * 4 + 8 + 128), 0x2345);
}

// The routines fill the spans their neighbours' addresses leave.
TEST_F(Helpers, LayoutFitsTheAddresses)
{
    bench.stand_in(0x0FA3A6, nullptr);
    kit::LayoutRecorder layout(0x0FA2C6);
    m68k_regs.d[6] = 0;
    m68k_regs.d[7] = 0;
    ASSERT_TRUE(bench.call(0x0FA2C6));
    bench.ram16(0xFFC540, 4);
    for (uint32_t r : {0x0FA2E6u, 0x0FA2F0u, 0x0FA5BCu, 0x0FA7A0u, 0x0FA7BCu, 0x0FA7D2u, 0x0FA822u, 0x0FA9C6u,
                       0x0FAA52u, 0x0FAA68u, 0x0FAA88u, 0x0FAB4Au}) {
        layout.restart(r);
        m68k_regs.d[7] = 0x31;
        ASSERT_TRUE(bench.call(r)) << std::hex << r;
    }
    m68k_regs.a[6] = 0x0E0010;
    ASSERT_TRUE(bench.rom().bytes(0x0E0010, {0x00, 0x00, 0x01, 0x23}));
    layout.restart(0x0FA316);
    ASSERT_TRUE(bench.call(0x0FA316));
    m68k_regs.d[7] = 0x10;
    layout.restart(0x0FAB4A);
    ASSERT_TRUE(bench.call(0x0FAB4A));
    m68k_regs.a[6] = 0x0FBBFE;
    layout.restart(0x0FAB66);
    ASSERT_TRUE(bench.call(0x0FAB66));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FA2C6, 0x0FA336), "");
    EXPECT_EQ(layout.tiles(0x0FA5BC, 0x0FA5DC), "");
    EXPECT_EQ(layout.tiles(0x0FA7A0, 0x0FA7E8), "");
    EXPECT_EQ(layout.tiles(0x0FA822, 0x0FA834), "");
    EXPECT_EQ(layout.tiles(0x0FA9C6, 0x0FAA04), "");
    EXPECT_EQ(layout.tiles(0x0FAA52, 0x0FAA9E), "");
    EXPECT_EQ(layout.tiles(0x0FAB4A, 0x0FABA4), "");
}

} // namespace
