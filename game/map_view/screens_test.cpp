// Free unit slots, site income and the message stubs; the mini-map chooser and the map menu
// screen it opens.
#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

struct Counts : MapBench {};

TEST_F(Counts, FreeSlotsOfAnArmy)
{
    // Slots are numbered from the army's first record, unit 40: {2, 5} frees units 42 and 45, so
    // the count is 2 and the first free slot is unit 42. When first_set is false, first is not
    // used.
    struct Case { std::vector<int> free; int slots; int count; bool first_set; int first; };
    const Case cases[] = {{{2, 5}, 8, 2, true, 2}, {{}, 8, 0, false, 0}, {{0}, 1, 1, true, 0}, {{7}, 8, 1, true, 7}};
    for (const Case& c : cases) {
        // Writing the ten records again for each case clears the 0xFF marks left by the case
        // before.
        for (int i = 0; i < 10; ++i)
            unit(40 + i, {.row = 3, .column = static_cast<uint8_t>(i)});
        bench.ram8(unit_at(40 + 3), 0xFE); // counted free by the computer's search only
        for (int f : c.free)
            bench.ram8(unit_at(40 + f), 0xFF);
        army(2, 1, 0, unit_at(40), static_cast<uint8_t>(c.slots));
        current_army(2);
        // A marker value that is no slot address; it must survive when the army has no free slot.
        bench.ram32(FIRST_FREE_SLOT, 0x00C0FFEE);
        ASSERT_TRUE(bench.call_keeping(0x0125EE, {"d0/d6-d7/a5-a6", "", {}}));
        EXPECT_EQ(m68k_regs.d[0], static_cast<uint32_t>(c.count));
        EXPECT_EQ(bench.peek32(FIRST_FREE_SLOT), c.first_set ? unit_at(40 + c.first) : 0x00C0FFEEu);
        // A6 ends just past the last slot, so the scan goes on after the first free slot in order
        // to count the rest.
        EXPECT_EQ(m68k_regs.a[6], unit_at(40 + c.slots));
        // A dbf loop that runs out leaves its counter word at -1.
        EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
    }
    // No slots: none free, the first free slot kept.
    army(2, 1, 0, unit_at(40), 0);
    // The zero count needs its own case because a dbf counter that starts at -1 would run 65,536
    // passes.
    ASSERT_TRUE(bench.call(0x0125EE));
    EXPECT_EQ(m68k_regs.d[0], 0u);
}

TEST_F(Counts, SiteIncomeFollowsTheMapOrder)
{
    // The low digit carries the army number and bit 7 is set for an owned site; 0x83 and 0xA3
    // differ only in bit 5, and both must pay army 3.
    ASSERT_TRUE(bench.rom().terrain_site(20, 0x83)); // army 3, first kind
    ASSERT_TRUE(bench.rom().terrain_site(21, 0xA3)); // army 3, second kind
    ASSERT_TRUE(bench.rom().terrain_site(22, 0x84)); // army 4
    ASSERT_TRUE(bench.rom().terrain_site(23, 0x10)); // a site of neither form
    // With 64 cells to a row the sites stand at indexes 5, 64, 130 and 4095. The value bytes are
    // matched to sites by this order alone, and the last one lies in the map's final cell.
    cell(0, 5, 22);         // byte 0 (army 4)
    cell(1, 0, 20);         // byte 1
    cell(1, 1, 0x80 | 20);  // off the map: no byte
    cell(2, 2, 23);         // byte 2 (nobody's)
    cell(63, 63, 21);       // byte 3
    // The bytes become 10, 30, 50 and 70. Army 3 owns bytes 1 and 3 and gets 100; if nobody's site
    // did not use up byte 2, it would get 80.
    for (uint8_t i = 0; i < 4; ++i)
        bench.ram8(SITE_VALUES + i, static_cast<uint8_t>(10 + 20 * i));
    struct Case { uint8_t army; uint32_t income; };
    for (const Case& c : {Case{3, 30 + 70}, Case{4, 10}, Case{5, 0}}) {
        bench.ram8(CURRENT_ARMY_NUMBER, c.army);
        ASSERT_TRUE(bench.call_keeping(0x00F6BC, {"d0/d2/d4-d7/a0/a4-a5", "", {}}));
        EXPECT_EQ(m68k_regs.d[0], c.income) << int(c.army);
        EXPECT_EQ(m68k_regs.a[0], ptr(UNIT_RECORDS));
        EXPECT_EQ(m68k_regs.a[4], map_ram::TERRAIN_SITE_TABLE);
        // Four sites used a byte each, whoever the current army is; the cell with bit 7 set used
        // none.
        EXPECT_EQ(m68k_regs.a[5], ptr(SITE_VALUES + 4));
    }
}

TEST_F(Counts, MessageStubs)
{
    uint32_t shown = 0;
    // stand-in: the message printer notes the text shown
    bench.stand_in(0x00D1BC, [&] { shown = m68k_regs.a[0]; });
    bench.continuation(0x00A0EE);
    bench.continuation(0x00D1C2);
    // Set before both calls, so the check at the end shows that D0 comes through the two stubs
    // unchanged.
    m68k_regs.d[0] = 0x42;
    ASSERT_TRUE(bench.call(0x0126B4));
    EXPECT_EQ(shown, 0x0EF92Eu);
    ASSERT_TRUE(bench.call(0x0126C4));
    EXPECT_EQ(m68k_regs.a[0], 0x0EFA77u);
    EXPECT_EQ(m68k_regs.d[0], 0x42u);
    EXPECT_EQ(bench.continued(), (std::vector<std::string>{"continued at $00A0EE", "continued at $00D1C2"}));
}

struct MiniMap : MapBench {
    // One pad byte per frame. Once pressed runs out the frame step supplies 0x10, the B button, so
    // the mini-map loop ends even with a short script.
    std::vector<uint8_t> pressed, held;
    // Indexes both scripts; a test that calls the screen again must set it back to 0 first.
    int frame = 0;
    std::vector<std::pair<uint16_t, uint16_t>> marker;
    void SetUp() override
    {
        MapBench::SetUp();
        // The view is 12 cells wide and 10 high, so its origin can go from column 2 to 60 - 12 =
        // 48 and from row 3 to 50 - 10 = 40.
        bounds(2, 3, 60, 50);
        bench.ram8(ORIGIN_COLUMN, 10);
        bench.ram8(ORIGIN_ROW, 11);
        bench.ram8(CURSOR_COLUMN, 1);
        bench.ram8(CURSOR_ROW, 2);
        // stand-ins: the overview sprite's setup is the drawing's work (its own tests run it); the frame step feeds
        // the scripted pads; the map menu screen does not come back
        bench.stand_in(0x0136FA, [this] {
            bench.ram16(PICTURE_OBJECT + O_X, 368);
            bench.ram16(PICTURE_OBJECT + O_Y, 144);
            bench.ram8(PICTURE_OBJECT + O_FLAGS, 1);
            bench.ram8(FRAME_OBJECT + O_FLAGS, 1);
        });
        bench.stand_in(0x01405A, [this] {
            // Noted before this frame's pads are fed, so entry f shows the position before input f
            // takes effect.
            marker.push_back({bench.peek16(MARKER_OBJECT + O_X), bench.peek16(MARKER_OBJECT + O_Y)});
            size_t f = static_cast<size_t>(frame++);
            bench.ram8(0xFF0141, f < pressed.size() ? pressed[f] : 0x10);
            bench.ram8(0xFF0140, f < held.size() ? held[f] : 0);
        });
        ASSERT_TRUE(bench.count_calls(0x012DC0));
        bench.continuation(0x00FFDC);
        // The step table: the bits up 0, down 1, left 2, right 3.
        const uint32_t steps[16] = {0x00FF96, 0x00FF98, 0x00FFA2, 0x00FF96, 0x00FFB2, 0x00FFCC, 0x00FFD0, 0x00FF96,
                                    0x00FFBC, 0x00FFD4, 0x00FFD8, 0x00FF96, 0x00FF96, 0x00FF96, 0x00FF96, 0x00FF96};
        // The held direction bits index the table: 0x08 picks $00FFBC for right and 0x0A picks
        // $00FFD8 for down and right. Opposite directions held together, such as 3, share the
        // entry of index 0.
        ASSERT_TRUE(bench.rom().longs(MINIMAP_STEPS, std::vector<uint32_t>(steps, steps + 16)));
    }
};

TEST_F(MiniMap, MarkerMovesOneCellAFrameAndAConfirmsTheView)
{
    held = {0x08, 0x08, 0x02, 0x0A, 0x05, 0};
    pressed = {0, 0, 0, 0, 0, 0x40};
    ASSERT_TRUE(bench.call(0x00FE98));
    ASSERT_EQ(marker.size(), 6u);
    // Column 10 -> 11 -> 12 -> 12 -> 13 -> 12; row 11 -> 11 -> 11 -> 12 -> 13 -> 12.
    const std::pair<int, int> cells[6] = {{10, 11}, {11, 11}, {12, 11}, {12, 12}, {13, 13}, {12, 12}};
    for (size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(marker[f].first, 368 + cells[f].first - 1) << f;
        // The marker's row is forced odd: row 11 gives y 154, while rows 12 and 13 both give 156.
        EXPECT_EQ(marker[f].second, 144 + ((cells[f].second & 0xFE) + 1) - 1) << f;
    }
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 12);
    EXPECT_EQ(bench.peek8(ORIGIN_ROW), 13) << "row 12 becomes the odd row 13";
    // Confirming also moves the cursor from column 1, row 2 to column 5, row 4 of the window.
    EXPECT_EQ(bench.peek8(CURSOR_COLUMN), 5);
    EXPECT_EQ(bench.peek8(CURSOR_ROW), 4);
    EXPECT_EQ(bench.calls(0x012DC0), 1);
    for (uint32_t o : {MARKER_OBJECT, PICTURE_OBJECT, FRAME_OBJECT})
        EXPECT_EQ(bench.peek8(o + O_FLAGS), 0);
}

TEST_F(MiniMap, BLeavesTheViewAndCOpensTheMenu)
{
    held = {0x08};
    // B and C in the same frame: B wins, and the step to the right is dropped with the rest.
    pressed = {0x10 | 0x20};
    ASSERT_TRUE(bench.call(0x00FE98));
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 10);
    EXPECT_EQ(bench.peek8(CURSOR_COLUMN), 1);
    EXPECT_EQ(bench.calls(0x012DC0), 0);
    EXPECT_EQ(bench.peek8(PICTURE_OBJECT + O_FLAGS), 0);
    // C while an order is under way is ignored (the step still applies); then C opens the menu.
    frame = 0;
    marker.clear();
    bench.ram8(CURSOR_STATE, 3);
    held = {0x08, 0x08};
    pressed = {0x20, 0x10};
    ASSERT_TRUE(bench.call(0x00FE98));
    EXPECT_EQ(marker.size(), 2u);
    // The first frame's step from column 10 to 11 shows in the second marker, although C was
    // pressed in that frame.
    EXPECT_EQ(marker[1].first, 368 + 11 - 1);
    EXPECT_TRUE(bench.continued().empty());
    frame = 0;
    bench.ram8(CURSOR_STATE, 0);
    pressed = {0x20};
    ASSERT_TRUE(bench.call(0x00FE98));
    EXPECT_EQ(bench.continued(), std::vector<std::string>{"continued at $00FFDC"});
    // The script still holds right, yet the origin keeps column 10: opening the menu does not
    // store the marker's position.
    EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 10);
}

TEST_F(MiniMap, StepRoutinesStopAtTheBounds)
{
    struct Case { uint32_t routine; uint16_t column, row, want_column, want_row; };
    // Each direction is tried at its limit and one cell before it. The diagonals treat the axes
    // apart: from column 2, row 5, down-left is stopped on the column but still reaches row 6.
    const Case cases[] = {
        {0x00FF98, 20, 3, 20, 3},  {0x00FF98, 20, 4, 20, 3},  {0x00FFA2, 20, 40, 20, 40}, {0x00FFA2, 20, 39, 20, 40},
        {0x00FFB2, 2, 9, 2, 9},    {0x00FFB2, 3, 9, 2, 9},    {0x00FFBC, 48, 9, 48, 9},   {0x00FFBC, 47, 9, 48, 9},
        {0x00FFD4, 48, 9, 48, 8},  {0x00FFD4, 48, 3, 48, 3},  {0x00FFCC, 5, 5, 4, 4},     {0x00FFD0, 2, 5, 2, 6},
        {0x00FFD8, 10, 40, 11, 40},
    };
    for (const Case& c : cases) {
        m68k_regs.d[1] = c.column;
        m68k_regs.d[2] = c.row;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.d[1], c.want_column) << std::hex << c.routine;
        EXPECT_EQ(m68k_regs.d[2], c.want_row) << std::hex << c.routine;
    }
}

struct MapMenu : MapBench {
    int result = 0;
    std::vector<std::string> order;
    void SetUp() override
    {
        MapBench::SetUp();
        // stand-ins: the frames, the window's art and map and the menu engine are screens noted in order; the menu
        // pick is the case's; the command menu and the picked handler do not come back
        bench.stand_in(0x01405A, [this] { order.push_back("frame " + std::to_string(bench.peek8(PICTURE_OBJECT + O_FLAGS))); });
        bench.stand_in(0x005C60, [this] { order.push_back("tilemap"); });
        bench.stand_in(0x005B30, [this] { order.push_back("art"); });
        bench.stand_in(0x007C4E, [this] { order.push_back("build " + std::to_string(bench.peek8(0xFFCD74))); });
        bench.stand_in(0x007D5E, [this] { order.push_back("clear"); });
        bench.stand_in(0x007D6A, [this] {
            order.push_back("run");
            bench.ram8(PICTURE_OBJECT + O_FLAGS, 1); // the menu engine shows its cursor object
            m68k_regs.d[0] = static_cast<uint32_t>(result);
            m68k_regs.a[0] = 0x031000;
            // The caller can branch on the condition codes: Z for 0, N for a negative result,
            // neither for a pick. The mask replaces N, Z, V and C and leaves X alone.
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (result == 0 ? SR_Z : result < 0 ? SR_N : 0));
        });
        bench.continuation(0x0100CA);
        bench.continuation(0x031000);
        for (uint32_t o : {MARKER_OBJECT, PICTURE_OBJECT, FRAME_OBJECT, MAP_CURSOR_OBJECT})
            bench.ram8(o + O_FLAGS, 1);
    }
};

TEST_F(MapMenu, OpensFromTheMiniMapAndEndsThreeWays)
{
    // Result 0 simply returns, -1 goes on to $0100CA with the menu's cursor object still shown,
    // and 1 goes on to the handler in A0 with the map cursor hidden too.
    struct Case { int result; uint8_t mode; std::vector<std::string> continued; uint8_t picture, frame, cursor; };
    const Case cases[] = {
        {0, 0, {}, 0, 0, 1},
        {-1, 0, {"continued at $0100CA"}, 1, 0, 1},
        {1, 7, {"continued at $031000"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GuestBench& b = bench;
        order.clear();
        result = c.result;
        // Switched on again for each case, since the previous one left some of them off and a
        // missing clear would go unnoticed.
        for (uint32_t o : {MARKER_OBJECT, PICTURE_OBJECT, FRAME_OBJECT, MAP_CURSOR_OBJECT})
            b.ram8(o + O_FLAGS, 1);
        b.ram8(EDIT_MODE, c.mode);
        // The list of continuations grows across the cases, so only the entries added by this call
        // are compared.
        size_t before = b.continued().size();
        ASSERT_TRUE(b.call(0x00FFDC));
        std::vector<std::string> got(b.continued().begin() + static_cast<long>(before), b.continued().end());
        EXPECT_EQ(got, c.continued);
        EXPECT_EQ(order, (std::vector<std::string>{"frame 0", "tilemap", "art", std::string("build ") + (c.mode ? "5" : "3"), "clear", "run"}));
        EXPECT_EQ(b.peek8(MARKER_OBJECT + O_FLAGS), 0);
        EXPECT_EQ(b.peek8(PICTURE_OBJECT + O_FLAGS), c.picture) << c.result;
        EXPECT_EQ(b.peek8(FRAME_OBJECT + O_FLAGS), c.frame) << c.result;
        EXPECT_EQ(b.peek8(MAP_CURSOR_OBJECT + O_FLAGS), c.cursor) << c.result;
        EXPECT_EQ(b.peek16(0xFFE200), 0x0813);
        EXPECT_EQ(b.peek16(0xFFCD30), 3);
        EXPECT_EQ(b.peek16(0xFFCD32), 1);
        EXPECT_EQ(b.peek32(0xFFCD34), 0x01811F12u);
        EXPECT_EQ(b.peek16(0xFFCD40), 14);
        EXPECT_EQ(b.peek16(PICTURE_OBJECT + O_X), 256);
        EXPECT_EQ(b.peek16(PICTURE_OBJECT + O_Y), 144);
    }
}

} // namespace
