// List screens with the game's menu engine, row printers and scripted pads: lists longer than
// their windows scrolled, an entry chosen, the list cancelled.
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint8_t DOWN = 0x02, BUTTON_A = 0x40, BUTTON_B = 0x10;

// The menu engine and printers of the title folder, the unit context and detail block of the
// unit actions; the frame step feeds the pad script.
struct Flow : MenusBench {
    std::vector<uint8_t> held_script; // held buttons of each frame; B once it runs out
    int frames = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_title_routines, register_map_view_routines,
                               register_unit_actions_routines, register_system_routines}));
        // stand-ins: the screen reset and map screen set-up run frames and whole screens; the
        // backdrop's art and tile maps, the unit tiles and the sound are not looked at
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x005B30u, 0x005C60u, 0x00829Au, 0x008564u, 0x009F38u, 0x012D00u})
            bench.stand_in(a, nullptr);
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

struct ArmyListFlow : Flow {
    void SetUp() override
    {
        Flow::SetUp();
        // continuation: the view move goes on into the map view, which does not come back here
        bench.continuation(0x009090);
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
    }
};

TEST_F(ArmyListFlow, ScrollingPastTheWindowAndChoosingAUnitOnTheMap)
{
    presses(20, BUTTON_A);
    bench.call(0x0105FE);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $009090");
    EXPECT_EQ(a(0), unit_record(20));
    // The cursor's row took its unit in hand: the copy is of unit 20 (row 20, column 7).
    EXPECT_EQ(bench.peek8(0xFFD000 + unit::ROW), 20);
    EXPECT_EQ(bench.peek8(0xFFD000 + unit::COLUMN), 7);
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

// The production list: 64 offered types in three columns, 22 rows of entries; the window's 20
// cell rows show five of them (four cells a row).
struct ProductionFlow : Flow {
    void SetUp() override
    {
        Flow::SetUp();
        for (uint32_t a : {0x008166u, 0x0083ACu, 0x01280Au, 0x0126E4u})
            bench.stand_in(a, nullptr);
        ASSERT_TRUE(bench.rom().menu(0x00FA4E, {MenuItem::list(0, 0x00FB48, 0x00FC78)}));
        ASSERT_TRUE(bench.rom().text(0x0EF185, "$"));
        for (unsigned t = 0; t < 64; ++t) {
            type(t, static_cast<uint8_t>(t % 42), 0, 1, static_cast<uint16_t>(10 + t));
            bench.ram16(PRODUCTION_SLOTS + 8 * t, static_cast<uint16_t>(t));
        }
        all_units_free();
        army(1, 100000, 40, 2);
        unit(40, 1, 1, 0);
        bench.ram8(DEPLOY_MASK, 1);
        cursor_cell(30, 31);
        bench.ram16(TEXT_TILE_WORD, 0x8152);
    }
};

TEST_F(ProductionFlow, ScrollingToTheLastRowAndBuyingItsType)
{
    // The 64th type stands in row 21, column 0: the window scrolls to show rows 17 to 21.
    presses(21, BUTTON_A);
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(bench.peek8(0xFFCD3B), 17);
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 64);
    EXPECT_EQ(bench.peek16(unit_record(41) + unit::TYPE), 63);
    EXPECT_EQ(bench.peek8(unit_record(41)), 31);
    EXPECT_EQ(bench.peek8(unit_record(41) + 1), 30);
    EXPECT_EQ(bench.peek32(army_record(1)), 100000u - 73);
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
}

TEST_F(ProductionFlow, CancellingBuysNothing)
{
    presses(5, BUTTON_B);
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(bench.peek8(unit_record(41)), 0xFF);
    EXPECT_EQ(bench.peek32(army_record(1)), 100000u);
}

} // namespace
