// The boot end to end into the real title: a fixture image through the port's restartable entry
// and the frame scheduler, from the reset code and the expansion-port probe (no device) through
// the opening and the soft reset that a Start press asks for, into the title screen and
// its menu, with every routine of the game translated; the title's colours, font and items built
// from the synthetic image, and no address on the way served by the interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_routines.h"
#include "game/kit/kit.h"
#include "game/testing/boot_fixture.h"
#include "game/testing/guest_bench.h"
#include "game/testing/sequence_fixture.h"
#include "game/title/title_test_support.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"
#include "tools/fixture/fixture_image.h"

namespace {

using namespace kit;
using title_test::glyph_row;
using title_test::pixels;

constexpr uint32_t TEXTS = 0x0C0000;
constexpr uint32_t SEQUENCE_TRANSFERS = 0x0B0F00;
constexpr uint32_t FONT_GLYPHS = 169;

// The four title items: cell (column, row) within the menu's window, text, draw routine, handler.
struct Item {
    uint8_t column, row;
    uint32_t draw, handler;
};
constexpr Item ITEMS[4] = {{0, 0, 0x006026, 0x00603C}, {0, 3, 0x006026, 0x006088}, {0, 6, 0x006026, 0x0060EA},
                           {0, 9, 0x006004, 0x005FDA}};
// Item i's text: three characters i+1, i+2, i+3.
uint8_t item_char(uint32_t i, uint32_t k) { return static_cast<uint8_t>(i + 1 + k); }

std::vector<uint8_t> title_image()
{
    FixtureImage img;
    EXPECT_TRUE(boot_fixture_tables(img)) << img.last_error();
    // The probe's table: every mask set, so the port that reads $FF reports no device.
    EXPECT_TRUE(img.place(0x0FA5B4, {0x40, 0xFF, 0x00, 0xFF, 0x40, 0xFF, 0x00, 0xFF}));
    std::vector<uint8_t> items;
    for (uint32_t i = 0; i < 4; ++i) {
        items.push_back(ITEMS[i].column);
        items.push_back(ITEMS[i].row);
        for (uint32_t v : {TEXTS + 16 * i, ITEMS[i].draw, ITEMS[i].handler})
            for (int s = 24; s >= 0; s -= 8)
                items.push_back(static_cast<uint8_t>(v >> s));
    }
    items.push_back(0xFF);
    items.push_back(0xFF);
    for (uint32_t i = 0; i < 72; ++i) // the link device's table, never used here
        items.push_back(static_cast<uint8_t>(0x30 + i));
    EXPECT_TRUE(img.place(0x005F58, items));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(img.place(TEXTS + 16 * i, {2, item_char(i, 0), item_char(i, 1), item_char(i, 2)}));
    EXPECT_TRUE(img.place(0x0EF15E, {2, 0x30, 0x31, 0x32}));
    std::vector<uint8_t> font;
    for (uint32_t g = 0; g < FONT_GLYPHS; ++g)
        for (uint32_t r = 0; r < 8; ++r)
            font.push_back(glyph_row(g, r));
    EXPECT_TRUE(img.place(0x03850E, font));
    EXPECT_TRUE(sequence_fixture_streams(img) && sequence_fixture_transfers(img, SEQUENCE_TRANSFERS)) << img.last_error();
    return img.finish();
}


struct BootIntoTheTitle : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        std::vector<uint8_t> image = title_image();
        ASSERT_EQ(image.size(), FIXTURE_IMAGE_SIZE);
        ASSERT_TRUE(bench.rom().bytes(0, image));
        machine_reset(); // battery-RAM window from the image header
        ASSERT_TRUE(bench.use({register_game_routines}));
        port_reset();
        port_install();
        // stand-in: mode 6's transfer routines copy data the boot tests do not read
        bench.stand_in(SEQUENCE_TRANSFERS, [] {}); // mode 6's transfer routines
    }
    void TearDown() override { port_reset(); }
};

TEST_F(BootIntoTheTitle, StartInTheOpeningLeadsToTheTitleMenu)
{
    testing::internal::CaptureStderr();
    bench.start(0);
    int pressed_at = -1;
    auto pads = [&](int frame) -> std::pair<uint16_t, uint16_t> {
        if (pressed_at < 0 && bench.peek8(0xFF0100) == 1) // the opening's first frames
            pressed_at = frame + 3;
        bool start = pressed_at >= 0 && frame >= pressed_at && frame < pressed_at + 4;
        return {start ? PAD_START : 0, 0};
    };
    for (int i = 0; i < 120; ++i)
        bench.run_frames(1, pads);
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_GE(pressed_at, 0) << "the opening was reached";
    EXPECT_EQ(restart_point.restarts, 1u);
    EXPECT_EQ(errors.find("dispatch miss"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("interior-label miss"), std::string::npos) << errors;
    // The title stored the stack top and is running its menu with C confirming too.
    EXPECT_EQ(bench.peek32(0xFFCDA6), GAME_STACK_TOP);
    EXPECT_EQ(bench.peek8(0xFFCDB0), 1);
    EXPECT_EQ(bench.peek8(0xFFCDE7), 0) << "fresh battery RAM: layout 0";
    // Colours: 12 of line 0 and of line 1, every other one black, uploaded to CRAM.
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bench.cram(i), i == 12 ? 0x0EEE : i == 28 ? 0x02C2 : 0) << i;
    // The font: glyph c in tile $607 + c, ink 12 on paper 13.
    for (uint32_t g = 0; g < FONT_GLYPHS; ++g)
        for (uint32_t r = 0; r < 8; ++r) {
            const uint32_t a = 0xC0E0 + 32 * g + 4 * r;
            const uint32_t got = static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 |
                                 bench.vram(a + 2) << 8 | bench.vram(a + 3);
            ASSERT_EQ(got, pixels(glyph_row(g, r), 12, 13)) << g << " " << r;
        }
    // The items in the plane-A buffer from column 16, row 10 of the window: the current (first)
    // item on palette line 1, the others on line 0.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t cell = (10u + ITEMS[i].row) * 64 + 16 + ITEMS[i].column + k;
            const uint16_t base = i == 0 ? 0xA607 : 0x8607;
            EXPECT_EQ(bench.peek16(0xFF8000 + 2 * cell), static_cast<uint16_t>(base + item_char(i, k))) << i << " " << k;
        }
}

} // namespace
