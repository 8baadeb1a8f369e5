// The army unit list with the game's menu engine, row printers and scripted pads: a list
// longer than its window scrolled, a unit chosen, the list cancelled.
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint8_t DOWN = 0x02, BUTTON_A = 0x40, BUTTON_B = 0x10;

struct ArmyListFlow : MenusBench {
    std::vector<uint8_t> held_script; // held buttons of each frame; B once it runs out
    int frames = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_title_routines}));
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x008564u, 0x00CA90u, 0x00C7DAu, 0x009F38u, 0x012D00u})
            bench.stand_in(a, nullptr);
        bench.continuation(0x009090);
        bench.stand_in(0x01405A, [this] {
            uint8_t before = bench.peek8(PAD1_HELD);
            uint8_t held = frames < static_cast<int>(held_script.size()) ? held_script[frames] : BUTTON_B;
            if (frames > 1000)
                held = static_cast<uint8_t>(frames % 2 ? BUTTON_B : 0);
            bench.ram8(PAD1_HELD, held);
            bench.ram8(PAD1_PRESSED, static_cast<uint8_t>(held & ~before));
            bench.ram8(0xFF0122, 6); // every frame a held direction's step is due
            ++frames;
        });
        ASSERT_TRUE(bench.rom().menu(UNIT_LIST_ITEMS, {MenuItem::list(0, 0x0108F8, 0x00ABC0)}));
        ASSERT_TRUE(bench.rom().menu(CHOICE_ITEMS, {MenuItem::plain(0x0EF3FC, 0x010834)}));
        ASSERT_TRUE(bench.rom().text(0x0EF3FC, "LIST"));
        for (uint32_t t = 0; t < 10; ++t)
            ASSERT_TRUE(bench.rom().text(LIST_HEADINGS + 2 * t, "H"));
        for (uint32_t a : {0x0EF1DFu, 0x0EF1E3u, 0x0EF1E7u, 0x0EF1EFu, 0x0EF1F3u, 0x0EF1F7u, EMPTY_CARGO})
            ASSERT_TRUE(bench.rom().text(a, "X"));
        type(0, 1, 0);
        all_units_free();
        army(0, 0, 0, 25);
        for (unsigned s = 0; s < 25; ++s) {
            unit(s, static_cast<uint8_t>(s), 7, 0);
            for (uint32_t n = 0; n < 4; ++n)
                bench.ram8(unit_record(s) + unit::CARGO + n, 0xFF);
        }
        m68k_write16(0xC00004, 0x8F02); // the VDP's address step: 2
    }
    void presses(int downs, uint8_t last)
    {
        held_script.clear();
        for (int i = 0; i < downs; ++i)
            held_script.push_back(DOWN);
        held_script.push_back(0);
        held_script.push_back(last);
    }
};

TEST_F(ArmyListFlow, ScrollingPastTheWindowAndChoosingAUnitOnTheMap)
{
    presses(20, BUTTON_A);
    bench.call(0x0105FE);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $009090");
    EXPECT_EQ(a(0), unit_record(20));
    // 17 rows are visible: the window has scrolled by four rows to show entry 20.
    EXPECT_EQ(bench.peek8(0xFFCD3B), 4);
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 25);
}

TEST_F(ArmyListFlow, CancellingLeavesThroughTheMapScreen)
{
    presses(3, BUTTON_B);
    ASSERT_TRUE(bench.call(0x0105FE));
    EXPECT_TRUE(bench.continued().empty());
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
}

} // namespace
