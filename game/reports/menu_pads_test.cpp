// The save window's slot list, its confirmation and the system menu run on the real menu engine,
// the pads played frame by frame: the cursor moves, A chooses, B backs out.
#include <algorithm>
#include <memory>
#include <vector>

#include "game/reports/reports_test_support.h"
#include "game/drawing/drawing_routines.h"
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_routines.h"

namespace {

using namespace reports_test;

constexpr uint8_t DOWN = 0x02;
constexpr uint8_t BUTTON_A = 0x40;
constexpr uint8_t BUTTON_B = 0x10;
constexpr uint8_t CURSOR_SOUND = 173;

struct PadMenus : ReportsBench {
    // The buttons held in each frame: a direction held for six frames (the cursor loop samples
    // it once every sixth frame), a button pressed for one frame after a frame without it.
    std::vector<uint8_t> held;
    size_t frame = 0;
    std::vector<uint8_t> sounds;

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_reports_routines, register_title_routines, register_unit_menus_routines,
                               register_system_routines, register_drawing_routines}));
        battery_ram_on();
        signature();
        bench.set_strict(true); // a call of an address with no routine fails the test
        // Screen building that shows nothing the menus read (plane and VRAM work, the
        // visibility rebuild of a map-loop save).
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x008284u, 0x008166u, 0x0126D2u, 0x012776u})
            bench.stand_in(a, nullptr);
        // stand-ins: the question window's art and frame unpacking (the test image has no art)
        for (uint32_t a : {0x005B30u, 0x005C60u})
            bench.stand_in(a, nullptr);
        bench.stand_in(SOUND_COMMAND, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        // stand-in: the frame step feeds the pads of one frame (B for ever once the script ends)
        bench.stand_in(0x01405A, [this] {
            uint8_t before = bench.peek8(0xFF0140);
            uint8_t now = frame < held.size() ? held[frame] : static_cast<uint8_t>(frame % 2 ? BUTTON_B : 0);
            ++frame;
            bench.ram8(0xFF0140, now);
            bench.ram8(0xFF0141, static_cast<uint8_t>(now & ~before));
            bench.ram8(0xFF0122, static_cast<uint8_t>(bench.peek8(0xFF0122) + 1));
        });
        // The image's item tables: the slot list over the work list, the yes/no confirmation,
        // the system menu's four items (the first a handler of the test's, the third the
        // surrender item).
        ASSERT_TRUE(bench.rom().words(0x011D16, {0x8000, 0x0001, 0x1D22, 0x0001, 0x1DC6, 0xFFFF}));
        ASSERT_TRUE(bench.rom().words(0x011E16, {0x0000, 0x000E, 0xF000, 0x0001, 0x1E0A, 0x0000, 0x000E, 0xF000,
                                                 0x0001, 0x1E10, 0xFFFF}));
        ASSERT_TRUE(bench.rom().words(0x011836, {0x0000, 0x000E, 0xF000, 0x000D, 0x0000, 0x0000, 0x000E, 0xF000,
                                                 0x000D, 0x0010, 0x0000, 0x000E, 0xF463, 0x0001, 0x1860, 0x0000,
                                                 0x000E, 0xF000, 0x0001, 0x18B6, 0xFFFF}));
    }
    void play(std::initializer_list<uint8_t> presses)
    {
        held.clear();
        for (uint8_t p : presses) {
            if (p == DOWN) {
                held.insert(held.end(), 6, p);
            } else {
                held.push_back(0);
                held.push_back(p);
            }
        }
        frame = 0;
        sounds.clear();
        bench.ram8(0xFF0140, 0);
    }
    int count(uint8_t sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }
};

TEST_F(PadMenus, DownAndAOnAnEmptySlotSavesThereAtOnce)
{
    bench.ram8(CAMPAIGN, 0x4B);
    play({DOWN, BUTTON_A});
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(count(CURSOR_SOUND), 1);
    EXPECT_EQ(count(0xAB), 1) << "one choice: no confirmation asked";
    EXPECT_EQ(m68k_read8(SLOT_1), 0x4B) << "saved into the second slot";
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(PadMenus, AnOccupiedSlotAsksAndTheAnswerDecides)
{
    sign_slot(SLOT_0);
    m68k_write8(SLOT_0, 0x5A);
    bench.ram8(CAMPAIGN, 0x11);
    // A on the first slot, then the second answer ("no"): nothing written, D0 = 0 with Z.
    play({BUTTON_A, DOWN, BUTTON_A});
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
    EXPECT_EQ(count(0xAB), 2);
    EXPECT_EQ(m68k_read8(SLOT_0), 0x5A);
    // The cursor bytes survive: clear them, then A and A on "yes".
    bench.ram32(0xFFCD38, 0);
    play({BUTTON_A, BUTTON_A});
    ASSERT_TRUE(bench.call(0x011AAE));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_read8(SLOT_0), 0x11);
}

TEST_F(PadMenus, BInTheSlotListBacksOut)
{
    for (uint32_t entry : {0x011AAEu, 0x0118F2u}) {
        play({DOWN, BUTTON_B});
        m68k_regs.d[0] = 7;
        ASSERT_TRUE(bench.call(entry));
        EXPECT_EQ(m68k_regs.d[0], 0u);
        EXPECT_TRUE(m68k_regs.sr & 0x04);
        EXPECT_EQ(count(0xAC), 1);
    }
}

TEST_F(PadMenus, SystemMenuItems)
{
    int handled = 0;
    bench.stand_in(0x0D0000, [&handled] {
        ++handled;
        m68k_regs.d[0] = 9;
    });
    // A on the first item: its handler runs and its D0 comes back.
    play({BUTTON_A});
    ASSERT_TRUE(bench.call(0x0117AA));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(m68k_regs.d[0], 9u);
    // Down twice and A on the third item with no campaign started: the menu once more; B then
    // returns from the first menu's call.
    bench.ram32(0xFFCD38, 0);
    play({DOWN, DOWN, BUTTON_A, BUTTON_B});
    ASSERT_TRUE(bench.call(0x0117AA));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(count(CURSOR_SOUND), 2);
    EXPECT_EQ(count(0xAB), 1);
    EXPECT_EQ(count(0xAC), 1);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
}

// The third item with a campaign started asks first: B in the question changes nothing; A on
// "yes" takes the current army out through the capture routine (the losing army in $FFCDBB, no
// taking army) and puts the current army back.
TEST_F(PadMenus, SurrenderAsksThenGivesUpTheCurrentArmy)
{
    ASSERT_TRUE(bench.rom().words(0x011888, {0x0000, 0x000E, 0xF000, 0x0001, 0x189E, 0x0000, 0x000E, 0xF000,
                                             0x0001, 0x1882, 0xFFFF}));
    std::vector<std::pair<uint8_t, uint8_t>> captures;
    // stand-in: the capture routine rewrites the army's cells (not read here); it notes who lost
    bench.stand_in(0x00B616, [this, &captures] { captures.emplace_back(bench.peek8(0xFFCDBB), bench.peek8(0xFFCC17)); });
    bench.ram8(0xFFCC38, 1);
    bench.ram8(0xFFCC17, 3);
    play({DOWN, DOWN, BUTTON_A, BUTTON_B});
    ASSERT_TRUE(bench.call(0x0117AA));
    EXPECT_TRUE(captures.empty()) << "backed out of the question";
    EXPECT_EQ(bench.peek8(0xFFD148), 0) << "the cursor object off";
    bench.ram32(0xFFCD38, 0);
    play({DOWN, DOWN, BUTTON_A, BUTTON_A});
    ASSERT_TRUE(bench.call(0x0117AA));
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].first, 3) << "the current army loses";
    EXPECT_EQ(captures[0].second, 0xFF) << "nobody takes";
    EXPECT_EQ(bench.peek8(0xFFCC17), 3);
    EXPECT_EQ(count(CURSOR_SOUND), 2) << "two steps down; the question's first answer needs none";
}

// The fourth item asks too: B keeps the map; A on "yes" reaches the title with A7 as the map loop
// saved it.
TEST_F(PadMenus, QuitAsksThenLeavesForTheTitle)
{
    ASSERT_TRUE(bench.rom().words(0x0118D2, {0x0000, 0x000E, 0xF000, 0x0001, 0x18E8, 0x0000, 0x000E, 0xF000,
                                             0x0001, 0x18CC, 0xFFFF}));
    std::vector<uint32_t> title_a7;
    bench.stand_in(0x005EAA, [&title_a7] { title_a7.push_back(m68k_regs.a[7]); });
    // The saved stack is the bench's own return slot, so that the title's stand-in returns from
    // the call (on the game fiber the port's restart point takes this jump; see restart_test).
    const uint32_t saved = m68k_regs.a[7] - 4;
    bench.ram32(0xFFCDA6, saved);
    play({DOWN, DOWN, DOWN, BUTTON_A, BUTTON_B});
    ASSERT_TRUE(bench.call(0x0117AA));
    EXPECT_TRUE(title_a7.empty());
    EXPECT_EQ(m68k_regs.a[7], saved + 4);
    bench.ram32(0xFFCD38, 0);
    play({DOWN, DOWN, DOWN, BUTTON_A, BUTTON_A});
    ASSERT_TRUE(bench.call(0x0117AA));
    ASSERT_EQ(title_a7.size(), 1u);
    EXPECT_EQ(title_a7[0], saved) << "no frame of the menus left on the stack";
    EXPECT_EQ(count(CURSOR_SOUND), 3);
}

} // namespace
