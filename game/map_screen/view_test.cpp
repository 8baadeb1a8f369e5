// Bringing a cell under the cursor: the inner-zone test, the cursor object's place, the
// centring of the view and the showing of a cell by scrolling.
#include "game/map_screen/map_screen_test_support.h"
#include "runtime/interp/interp.h"

namespace {

using namespace map_screen_test;

struct View : ScreenBench {
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-ins: the map redraw and the panel are screens noted in order
        note(0x012DC0, "redraw");
        note(0x009A52, "panel");
        bounds(2, 3, 50, 41);
    }
    uint16_t cursor_x() const { return bench.peek16(MAP_CURSOR_OBJECT + 16); }
    uint16_t cursor_y() const { return bench.peek16(MAP_CURSOR_OBJECT + 20); }
    int8_t cursor_column() const { return static_cast<int8_t>(bench.peek8(CURSOR_COLUMN)); }
    int8_t cursor_row() const { return static_cast<int8_t>(bench.peek8(CURSOR_ROW)); }
};

TEST_F(View, CursorObjectFollowsTheCellWithTheStaggerAndFineScroll)
{
    struct Case {
        int8_t column, row;
        uint16_t fine_x, fine_y;
        uint16_t x, y;
    } cases[] = {
        {5, 4, 0, 0, 262, 192},  // even row: half a cell further right
        {5, 5, 0, 0, 250, 208},
        {3, 2, 2, 0, 198, 160},  // two fine steps left
        {-1, 1, 0, 0, 106, 144}, // a cursor left of the view
        {0, 0, 1, 1, 134, 120},  // both fine scrolls
        {11, 9, 0, 0, 394, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row));
        view(10, 10, c.column, c.row);
        bench.ram16(FINE_SCROLL_X, c.fine_x);
        bench.ram16(FINE_SCROLL_Y, c.fine_y);
        ASSERT_TRUE(bench.call(0x009CD8));
        EXPECT_EQ(cursor_x(), c.x);
        EXPECT_EQ(cursor_y(), c.y);
        EXPECT_EQ(m68k_regs.a[0], MAP_CURSOR_OBJECT | 0xFF000000u);
        EXPECT_EQ(d(1) & 0xFFFF, c.x);
        EXPECT_EQ(d(2) & 0xFFFF, c.y);
        EXPECT_EQ(d(3) & 0xFFFF, 8u * c.fine_y);
    }
}

TEST_F(View, InnerZoneTakesTheCursorElseHandsBackTheOffsets)
{
    struct Case {
        uint8_t origin_column, origin_row; // against bounds (2, 3) - (50, 41): right 38, bottom 31
        uint8_t column, row;
        bool accepted;
    } cases[] = {
        {10, 10, 15, 14, true},   // view 5, 4
        {10, 10, 11, 11, true},   // view 1, 1: the zone's corner
        {10, 10, 20, 18, true},   // view 10, 8: the other corner
        {10, 10, 10, 14, false},  // view column 0
        {2, 10, 2, 14, true},     //   accepted at the left bound
        {10, 10, 21, 14, false},  // view column 11
        {10, 10, 22, 14, false},  // view column 12
        {38, 10, 49, 14, true},   //   accepted at the right bound
        {38, 10, 50, 14, true},
        {10, 10, 15, 10, false},  // view row 0
        {10, 3, 15, 3, true},     //   accepted at the top bound
        {10, 10, 15, 19, false},  // view row 9
        {10, 31, 15, 40, true},   //   accepted at the bottom bound
        {10, 10, 7, 14, false},   // three columns left of the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row) << " origin " << int(c.origin_column)
                                        << "," << int(c.origin_row));
        view(c.origin_column, c.origin_row, 6, 6);
        bench.ram16(MAP_CURSOR_OBJECT + 16, 0xEEEE);
        m68k_regs.d[1] = 0x11110000 | c.column;
        m68k_regs.d[2] = 0x22220000 | c.row;
        m68k_regs.d[6] = 0x66666666;
        ASSERT_TRUE(bench.call(0x0090F0));
        uint8_t dc = static_cast<uint8_t>(c.column - c.origin_column), dr = static_cast<uint8_t>(c.row - c.origin_row);
        EXPECT_EQ(d(6), 0x66666666u);
        EXPECT_EQ(d(4) & 0xFF, dr);
        if (c.accepted) {
            EXPECT_EQ(d(0), 0u);
            EXPECT_TRUE(m68k_regs.sr & 0x04);
            EXPECT_EQ(bench.peek8(CURSOR_COLUMN), dc);
            EXPECT_EQ(bench.peek8(CURSOR_ROW), dr);
            EXPECT_NE(cursor_x(), 0xEEEE);
        } else {
            EXPECT_EQ(d(0), 0xFFFFFFFFu);
            EXPECT_FALSE(m68k_regs.sr & 0x04);
            EXPECT_EQ(d(3) & 0xFF, dc);
            EXPECT_EQ(d(1), 0x11110000u | c.column);
            EXPECT_EQ(d(2), 0x22220000u | c.row);
            EXPECT_EQ(bench.peek8(CURSOR_COLUMN), 6);
            EXPECT_EQ(cursor_x(), 0xEEEE);
        }
    }
}

TEST_F(View, CentringPlacesOriginAndCursorByTheBounds)
{
    struct Case {
        uint8_t min_row;
        uint8_t column, row;
        uint8_t origin_column, origin_row;
        int8_t cursor_column, cursor_row;
    } cases[] = {
        // Columns against bounds 2 and 50 (right origin 38).
        {3, 6, 20, 2, 15, 4, 5},   // 4 right of the bound
        {3, 7, 20, 2, 15, 5, 5},   // 5 right: centred
        {3, 38, 20, 33, 15, 5, 5}, // max - 12
        {3, 39, 20, 38, 15, 1, 5}, // max - 11
        {3, 50, 20, 38, 15, 12, 5},
        // Rows against bounds 3 and 41 (bottom origin 31).
        {3, 20, 6, 15, 3, 5, 3},   // 3 below the bound
        {3, 20, 7, 15, 3, 5, 4},   // odd row: origin row - 4
        {3, 20, 8, 15, 3, 5, 5},   // even row: origin row - 5
        {3, 20, 21, 15, 17, 5, 4},
        {3, 20, 31, 15, 27, 5, 4}, // the last row clear of the bottom
        {3, 20, 32, 15, 31, 5, 1}, // max - 9
        {3, 20, 41, 15, 31, 5, 10},
        // An even top bound: a row four below it stays inside the bounds (mended).
        {0, 20, 4, 15, 0, 5, 4},
        {0, 20, 2, 15, 0, 5, 2},
        {0, 20, 6, 15, 1, 5, 5},
        {0, 20, 5, 15, 1, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row) << " min row " << int(c.min_row));
        trace.clear();
        bounds(2, c.min_row, 50, 41);
        view(0x80, 0x80, 0, 0); // off the map: never the present view
        m68k_regs.d[1] = c.column;
        m68k_regs.d[2] = c.row;
        ASSERT_TRUE(bench.call(0x008FEA));
        EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), c.origin_column);
        EXPECT_EQ(bench.peek8(ORIGIN_ROW), c.origin_row);
        EXPECT_EQ(cursor_column(), c.cursor_column);
        EXPECT_EQ(cursor_row(), c.cursor_row);
        EXPECT_EQ(d(0), 0xFFFFFFFFu);
        EXPECT_TRUE(m68k_regs.sr & 0x08);
        EXPECT_FALSE(m68k_regs.sr & 0x04);
        EXPECT_EQ(joined(), "redraw");
        // The cursor object stands on the cursor cell.
        EXPECT_EQ(cursor_x(), static_cast<uint16_t>(24 * c.cursor_column + 130 + (c.cursor_row % 2 ? 0 : 12)));
    }
}

TEST_F(View, CentringOnACellInViewOnlyMovesTheCursor)
{
    view(10, 10, 3, 3);
    m68k_regs.d[1] = 15;
    m68k_regs.d[2] = 14;
    ASSERT_TRUE(bench.call(0x008FEA));
    EXPECT_EQ(d(0), 0u);
    EXPECT_TRUE(m68k_regs.sr & 0x04);
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 10);
    EXPECT_EQ(cursor_column(), 5);
    EXPECT_EQ(cursor_row(), 4);
    EXPECT_EQ(joined(), "");
}

TEST_F(View, FrontEndsWithRedrawAlwaysRedraw)
{
    // The army's home cell (row +12, column +13), already in view: the redraw still comes.
    current_army(2);
    bench.ram8(army_record(2) + army::HOME_ROW, 14);
    bench.ram8(army_record(2) + army::HOME_COLUMN, 15);
    view(10, 10, 3, 3);
    ASSERT_TRUE(bench.call(0x008FB2));
    EXPECT_EQ(joined(), "redraw");
    EXPECT_EQ(cursor_column(), 5);
    EXPECT_EQ(cursor_row(), 4);
    // Off the view: one redraw only, by the centring itself.
    trace.clear();
    view(0x80, 0x80, 0, 0);
    ASSERT_TRUE(bench.call(0x008FB2));
    EXPECT_EQ(joined(), "redraw");
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 10);
    EXPECT_EQ(bench.peek8(ORIGIN_ROW), 9);
    // A unit's cell: row +0, column +1.
    for (uint8_t origin : {uint8_t(10), uint8_t(0x80)}) {
        trace.clear();
        view(origin, origin, 0, 0);
        bench.ram8(unit_record(4) + unit::ROW, 14);
        bench.ram8(unit_record(4) + unit::COLUMN, 15);
        m68k_regs.a[0] = unit_record(4);
        ASSERT_TRUE(bench.call(0x008FD0));
        EXPECT_EQ(joined(), "redraw");
        EXPECT_EQ(bench.peek8(ORIGIN_COLUMN) + cursor_column(), 15);
        EXPECT_EQ(bench.peek8(ORIGIN_ROW) + cursor_row(), 14);
    }
}

TEST_F(View, ShowingScrollsTheViewToAFarCell)
{
    // stand-ins: the scroll steps are noted; the cases check which ones the far cell needs
    note(0x00915E, "up");
    note(0x0091FA, "down");
    note(0x009298, "left");
    note(0x009348, "right");
    // In the zone: only the cursor and the panel.
    view(10, 10, 3, 3);
    m68k_regs.d[1] = 15;
    m68k_regs.d[2] = 14;
    ASSERT_TRUE(bench.call(0x00909C));
    EXPECT_EQ(joined(), "panel");
    // Outside: the relative position, the panel, then the four scrolls in order; D0 = -1.
    trace.clear();
    m68k_regs.d[1] = 30;
    m68k_regs.d[2] = 8;
    ASSERT_TRUE(bench.call(0x00909C));
    EXPECT_EQ(joined(), "panel up down left right");
    EXPECT_EQ(cursor_column(), 20);
    EXPECT_EQ(cursor_row(), -2);
    EXPECT_EQ(d(0), 0xFFFFFFFFu);
    EXPECT_EQ(cursor_x(), static_cast<uint16_t>(24 * 20 + 130 + 12));
    // The quiet form never draws the panel.
    trace.clear();
    view(10, 10, 3, 3);
    m68k_regs.d[1] = 15;
    m68k_regs.d[2] = 14;
    ASSERT_TRUE(bench.call(0x0090DE));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(d(0), 0u);
    m68k_regs.d[1] = 30;
    ASSERT_TRUE(bench.call(0x0090DE));
    EXPECT_EQ(joined(), "up down left right");
    // A unit's cell through the unit front ends.
    trace.clear();
    view(10, 10, 3, 3);
    bench.ram8(unit_record(1) + unit::ROW, 40);
    bench.ram8(unit_record(1) + unit::COLUMN, 12);
    m68k_regs.a[0] = unit_record(1);
    ASSERT_TRUE(bench.call(0x009090));
    EXPECT_EQ(joined(), "panel up down left right");
    EXPECT_EQ(cursor_row(), 30);
    trace.clear();
    view(10, 10, 3, 3);
    m68k_regs.a[0] = unit_record(1);
    ASSERT_TRUE(bench.call(0x0090D2));
    EXPECT_EQ(joined(), "up down left right");
}

TEST_F(View, NothingMovesWhileAComputerTurnPlaysWithoutTheMap)
{
    // stand-in: noted, as no scroll may run
    note(0x00915E, "up");
    bench.ram8(CPU_TURN_DISPLAY, 1);
    view(10, 10, 3, 3);
    bench.ram16(MAP_CURSOR_OBJECT + 16, 0xEEEE);
    m68k_regs.d[1] = 30;
    m68k_regs.d[2] = 8;
    ASSERT_TRUE(bench.call(0x00909C));
    EXPECT_EQ(joined(), "panel");
    EXPECT_EQ(cursor_column(), 20);
    EXPECT_EQ(cursor_row(), -2);
    EXPECT_EQ(cursor_x(), 0xEEEE);
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 10);
    EXPECT_EQ(d(0), 0xFFFFFFFFu);
}

TEST_F(View, CursorUpdateEndsInThePanel)
{
    view(10, 10, 5, 4);
    ASSERT_TRUE(bench.call(0x009CC8));
    EXPECT_EQ(cursor_x(), 262);
    EXPECT_EQ(joined(), "panel");
}

} // namespace

namespace {

using namespace map_screen_test;

uint32_t g_hook_stop = 0;
int hook_answer(uint32_t pc) { return pc == g_hook_stop ? 1 : 0; }

struct FollowHooks : ScreenBench {
    void SetUp() override
    {
        ScreenBench::SetUp();
        for (auto [a, n] : {std::pair<uint32_t, const char*>{0x00915E, "up"}, {0x0091FA, "down"}, {0x009298, "left"},
                            {0x009348, "right"}})
            note(a, n);
        static const uint32_t pcs[] = {0x0090BE, 0x0090CE};
        interp_set_hooks(pcs, 2, hook_answer);
        view(10, 10, 20, 4);
    }
    void TearDown() override { interp_set_hooks(nullptr, 0, nullptr); }
};

TEST_F(FollowHooks, AnAnswerOfOneEndsTheFollowAtItsPoint)
{
    // In plain play both points answer 0: the four scrolls and D0 = -1.
    g_hook_stop = 0;
    m68k_regs.d[0] = 5;
    ASSERT_TRUE(bench.call(0x0090B4));
    EXPECT_EQ(joined(), "up down left right");
    EXPECT_EQ(d(0), 0xFFFFFFFFu);
    // 1 before the scrolls: none runs, D0 is not set.
    trace.clear();
    g_hook_stop = 0x0090BE;
    m68k_regs.d[0] = 5;
    ASSERT_TRUE(bench.call(0x0090B4));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(d(0), 5u);
    // 1 after them: the scrolls ran, D0 is not set.
    trace.clear();
    g_hook_stop = 0x0090CE;
    m68k_regs.d[0] = 5;
    ASSERT_TRUE(bench.call(0x0090B4));
    EXPECT_EQ(joined(), "up down left right");
    EXPECT_EQ(d(0), 5u);
}

} // namespace
