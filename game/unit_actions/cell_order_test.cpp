// The cell order: the reach set-up, storing the order for a cell within reach, showing and
// removing it, and the menu's two ways out.
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

struct CellOrder : UnitBench {
    std::vector<uint32_t> numbers; // D1 of each print_number_big
    std::vector<uint32_t> printed; // A0 of each status_message_print / show
    uint32_t view_cell = 0;
    void SetUp() override
    {
        UnitBench::SetUp();
        UnitType t;
        t.movement_class = 4;
        type(2, t);
        army(0, army::CONTROL_PLAYER, 0);
        unit(5, 17, 40, 2, 0x03, 0, 33);
        in_hand(5, 2);
        // stand-ins: the panel, the printers and the message routines note what is shown
        bench.stand_in(0x0083AC, [this] {
            numbers.push_back(m68k_regs.d[1]);
            m68k_regs.a[1] += 4;
        });
        bench.stand_in(0x00D1F4, [this] {
            printed.push_back(m68k_regs.a[0]);
            m68k_regs.a[1] = 0xFF8D84 + 40;
        });
        bench.stand_in(0x00D1BC, [this] { printed.push_back(m68k_regs.a[0]); });
        // stand-in: the real quiet scroll redraws the whole map view; the test checks the cell it gets
        bench.stand_in(0x0090DE, [this] { view_cell = (m68k_regs.d[2] << 8) | m68k_regs.d[1]; });
        note(0x00D1E4, "wait");
        note(0x0126E4, "fog");
        note(0x012DC0, "redraw");
        // stand-ins: the view and panel redraws are checked by their order only
        note(0x008FDE, "centre");
        note(0x0090D2, "back_to_unit");
        note(0x0193E2, "reach", [this] {
            reach_args = {m68k_read8(REACH_CLASS), m68k_read16(REACH_POINTS), m68k_read8(REACH_ROW),
                          m68k_read8(REACH_COLUMN), m68k_read8(REACH_ARMY)};
        });
        note(0x00A0EE, "frame");
        // continuations: the cursor state dispatch runs the map loop's frames
        for (uint32_t c : {0x00A638u, 0x00B000u})
            bench.continuation(c);
    }
    // The steps that go back to the menu end there.
    void menu_continues() { bench.continuation(0x00CAD2); }
    std::vector<uint32_t> reach_args;
    // The map cursor at (row, column) of the view, the view's top-left cell at (origin_row, origin_column).
    void cursor(uint8_t row, uint8_t column, uint8_t origin_row = 0, uint8_t origin_column = 0)
    {
        bench.ram8(ORIGIN_COLUMN, origin_column);
        bench.ram8(ORIGIN_ROW, origin_row);
        bench.ram8(CURSOR_COLUMN, column);
        bench.ram8(CURSOR_ROW, row);
    }
};

TEST_F(CellOrder, TheRangeUsesTheUnitsSupplyAndArmy16)
{
    bench.call(0x00CB20);
    EXPECT_EQ(reach_args, (std::vector<uint32_t>{4, 33, 17, 40, 16}));
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 3);
    EXPECT_EQ(joined(), "reach frame redraw");
}

TEST_F(CellOrder, ACellOutsideTheReachChangesNothing)
{
    menu_continues();
    bench.ram8(CURSOR_STATE, 3);
    bench.ram16(unit_record(5) + unit::DESTINATION, 0x8123);
    cursor(3, 4);
    bench.ram8(FOG_BYTES + 3 * 64 + 4, 0xFE);
    ASSERT_TRUE(bench.call(0x00CC0C));
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 3);
    EXPECT_EQ(bench.peek16(unit_record(5) + unit::DESTINATION), 0x8123);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(CellOrder, StoringKeepsBits13To15AndShowsTheCost)
{
    menu_continues();
    bench.ram8(CURSOR_STATE, 3);
    bench.ram16(unit_record(5) + unit::DESTINATION, 0xA123);
    uint32_t index = 9 * 64 + 30; // cell (9, 30): the cursor at (4, 10) of a view from (5, 20)
    cursor(4, 10, 5, 20);
    bench.ram8(FOG_BYTES + index, 0x41);
    bench.ram8(SPENT_MAP + index, 27);
    bench.call(0x00CC0C);
    EXPECT_EQ(bench.peek16(unit_record(5) + unit::DESTINATION), 0xB000 | index);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
    EXPECT_EQ(printed, std::vector<uint32_t>{0x0EFAB3});
    EXPECT_EQ(numbers, std::vector<uint32_t>{27});
    EXPECT_EQ(joined(), "wait fog redraw centre");
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00CAD2");
}

TEST_F(CellOrder, ShowPrintsColumnThenRowAndReturnsToTheUnit)
{
    menu_continues();
    bench.ram16(unit_record(5) + unit::DESTINATION, 0x1000 | (17 * 64 + 40));
    bench.call(0x00CB88);
    EXPECT_EQ(view_cell, (17u << 8) | 40u);
    EXPECT_EQ(printed, std::vector<uint32_t>{0x0EFAE8});
    EXPECT_EQ(numbers, (std::vector<uint32_t>{40, 17}));
    EXPECT_EQ(joined(), "wait back_to_unit");
    EXPECT_EQ(bench.continued().back(), "continued at $00CAD2");
}

TEST_F(CellOrder, ShowWithoutAnOrderAndCancelLeaveTheIndex)
{
    menu_continues();
    bench.ram16(unit_record(5) + unit::DESTINATION, 0xE123);
    bench.call(0x00CB88);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(bench.continued().back(), "continued at $00CAD2");
    bench.ram16(unit_record(5) + unit::DESTINATION, 0x9456);
    bench.call(0x00CB70);
    EXPECT_EQ(bench.peek16(unit_record(5) + unit::DESTINATION), 0x8456);
    EXPECT_EQ(printed, std::vector<uint32_t>{0x0EFAD8});
    bench.ram16(unit_record(5) + unit::DESTINATION, 0x0456);
    bench.call(0x00CB70);
    EXPECT_EQ(bench.peek16(unit_record(5) + unit::DESTINATION), 0x0456) << "no order: as it was";
}

TEST_F(CellOrder, TheMenuGoesOnAtTheChosenItemOrTheDispatch)
{
    // stand-ins: the menu is stood in as a whole; menu_run below gives the choice
    outside({0x00C7B4, 0x007C4E, 0x00A9C2, 0x007D5E});
    for (bool chosen : {true, false}) {
        bench.ram8(MENU_CURSOR_ACTIVE, 1);
        bench.stand_in(0x007D64, [chosen] {
            m68k_regs.a[0] = 0x00B000;
            m68k_regs.d[0] = chosen;
            flags_from_d0();
        });
        uint32_t d0_at_setup = 0;
        // stand-in: the real set-up draws the menu window; the test checks the layout it is given
        bench.stand_in(0x00A9C2, [&] { d0_at_setup = m68k_regs.d[0] & 0xFFFF; });
        bench.call(0x00CAD2);
        EXPECT_EQ(bench.continued().back(), chosen ? "continued at $00B000" : "continued at $00A638");
        EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
        EXPECT_EQ(d0_at_setup, 3u);
    }
}

} // namespace
