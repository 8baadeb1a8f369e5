// The command menus: the item mask for a table of units and cells, the window's cursor picture by
// the number of entries, the menus' choice and cancel, and the undo of a move.
#include "game/map_screen/map_screen_routines.h"
#include "game/title/title_routines.h"
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"

namespace {

using namespace orders_test;

struct CommandMenu : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        ASSERT_TRUE(bench.use({register_orders_routines, register_map_screen_routines})); // the real cursor cell
        outside(bench);
        all_units_free();
    }
};

TEST_F(CommandMenu, ItemMaskForEachKindOfUnit)
{
    struct Case {
        const char* what;
        uint8_t flags25;
        uint8_t kind;
        uint8_t status;
        uint8_t cell_flags;
        uint32_t mask; // the long $FFCD74: byte $FFCD74 in the top byte
    };
    const std::vector<Case> cases = {
        {"plain unit", 0x00, 5, 0x03, 0x00, 0x04000000},              // bit 2
        {"+25 bit 4: no bit 2", 0x10, 5, 0x03, 0x00, 0x00000000},
        {"carries units", 0x00, 5, 0x23, 0x00, 0x08000000},           // bit 3 instead of 2
        {"kind 38 carrying", 0x00, 38, 0x23, 0x00, 0x00010000},        // bit 8
        {"kind 38 not carrying", 0x00, 38, 0x03, 0x00, 0x04000000},
        {"flags 0 and 3, kind 42", 0x09, 42, 0x03, 0x00, 0xA6000000}, // bits 1, 2, 5, 7
        {"kind 11", 0x00, 11, 0x03, 0x00, 0x24000000},
        {"kind 43", 0x00, 43, 0x03, 0x00, 0x24000000},
        {"cell bit 2", 0x00, 5, 0x03, 0x04, 0x44000000},               // bit 6
        {"seen cell of the fog map", 0x00, 5, 0x03, 0xFF, 0x44000000},
    };
    uint16_t t = 10;
    for (const Case& c : cases) {
        type(t, unit_type_of(c.kind, c.flags25, 0, 1));
        unit(3, 20, 33, t, c.status, 0);
        in_hand(3);
        bench.ram32(MENU_ITEM_BITS, 0xFFFFFFFF); // bits of an earlier menu never survive
        set_flags(20, 33, c.cell_flags);
        ASSERT_TRUE(bench.call_keeping(0x00AA2A, keeping("d0/a0/a4-a6", "N0 Z0 V0 C0"))) << c.what;
        EXPECT_EQ(bench.peek32(MENU_ITEM_BITS), c.mask) << c.what;
        EXPECT_EQ(bench.peek16(MENU_FIRST), 3);
        EXPECT_EQ(bench.peek16(MENU_PER_ROW), 1);
        EXPECT_EQ(d(0) & 0xFFFF, cell(20, 33));
        t += 1;
    }
}

TEST_F(CommandMenu, CursorPictureByTheNumberOfEntries)
{
    // Entry k of the picture table for k + 2 entries, the last for 5 or more; a menu of fewer
    // than two entries takes the first (mend: the table has no entry before it).
    for (unsigned k = 0; k < 4; ++k)
        ASSERT_TRUE(bench.rom().bytes(CURSOR_PICTURES + 6 * k, {uint8_t(10 + k), uint8_t(3 + k), 0x00, 0x05,
                                                                 0x00, static_cast<uint8_t>(0x10 * k)}));
    const std::vector<std::pair<uint16_t, unsigned>> cases = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2},
                                                              {5, 3}, {6, 3}, {200, 3}};
    for (auto [count, entry] : cases) {
        uint32_t tilemap = 0;
        // stand-in: the case reads which cursor picture's map is unpacked, not the words
        bench.stand_in(0x005C60, [&] { tilemap = m68k_regs.a[0]; });
        m68k_regs.d[0] = count;
        ASSERT_TRUE(bench.call_keeping(0x00A9C2, keeping("d0-d2/a0/a1/a2/a4/a6"))) << count;
        EXPECT_EQ(tilemap, 0x00050000u + 0x10 * entry) << count;
        EXPECT_EQ(bench.peek16(WINDOW_MAP), ((10 + entry) << 8) | (3 + entry)) << count;
        EXPECT_EQ(d(1) & 0xFFFF, 9 + entry);
        EXPECT_EQ(d(2) & 0xFFFF, 2 + entry);
        EXPECT_EQ(d(0), 0u);
        EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x01811F0Fu);
        EXPECT_EQ(bench.peek16(MENU_TILE_WORD), 16);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + O_X), 164);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + O_Y), 144);
    }
}

TEST_F(CommandMenu, MenuWithOneEntryOpensAndCloses)
{
    // Mend: one entry built; the window takes the two-entry picture; a cancel closes it.
    type(T_TANK, unit_type_of(5));
    unit(0, 3, 4, T_TANK, 0x01, 0);
    in_hand(0);
    ASSERT_TRUE(bench.rom().bytes(CURSOR_PICTURES, {4, 2, 0x00, 0x05, 0x00, 0x00}));
    // stand-ins: the entry count and the pick are the case's choice (the real menu engine runs in
    // the title's menu tests); the item table is the image's
    bench.stand_in(0x007C4E, [] { m68k_regs.d[0] = 1; });
    bench.stand_in(0x007D64, [] { put_d0(0); });
    bench.ram8(MENU_CURSOR_ACTIVE, 1);
    ASSERT_TRUE(bench.call(0x00A7CA));
    EXPECT_EQ(bench.peek16(WINDOW_MAP), 0x0402);
    EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
}

TEST_F(CommandMenu, ChoiceGoesToTheHandlerAndCancelLeavesTheState)
{
    type(T_TANK, unit_type_of(5));
    unit(0, 3, 4, T_TANK, 0x01, 0);
    in_hand(0);
    for (bool chosen : {true, false}) {
        trace.clear();
        uint32_t table = 0;
        // stand-ins: the menu's count and pick are the case's; the handler and panel note calls
        bench.stand_in(0x007C4E, [&] { table = m68k_regs.a[0]; m68k_regs.d[0] = 3; });
        bench.stand_in(0x007D64, [chosen] {
            put_d0(chosen ? 1 : 0);
            m68k_regs.a[0] = 0x00C000;
        });
        note(0x00C000, "handler");
        note(0x00A0EE, "panel");
        bench.ram8(CURSOR_STATE, 4);
        bench.ram8(MENU_CURSOR_ACTIVE, 1);
        ASSERT_TRUE(bench.call(0x00A7CA));
        EXPECT_EQ(table, COMMAND_ITEMS);
        EXPECT_EQ(joined(), chosen ? "handler" : "panel");
        EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
        EXPECT_EQ(bench.peek8(CURSOR_STATE), 4); // an attack target is chosen again
        EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x01811F0Fu); // reset, then the window's
    }
}

// Through the real item mask and menu engine: a table of four items shown by bits 1, 2, 5 and 7
// of the mask gives a plain unit (bit 2) one entry, kind 11 (bits 2 and 5) two and kind 42 with
// flags 0 and 3 (bits 1, 2, 5 and 7) four; the window takes the cursor picture of that count, the
// two-entry one for a single entry.
struct CommandMenuEngine : OrdersBench {
    void SetUp() override
    {
        OrdersBench::SetUp();
        ASSERT_TRUE(bench.use({register_orders_routines, register_map_screen_routines, register_title_routines}));
        // stand-ins: the panels, the frame and the window's art (system decompressor) as in the
        // other cases; the menu engine runs
        outside(bench, {0x007C4E, 0x007D5E});
        all_units_free();
    }
};

TEST_F(CommandMenuEngine, ThroughTheRealMenuEngine)
{
    ASSERT_TRUE(bench.rom().menu(COMMAND_ITEMS, {MenuItem::conditional(0, 1, false, 0x0E0000, 0x00C000),
                                                 MenuItem::conditional(0, 2, false, 0x0E0010, 0x00C000),
                                                 MenuItem::conditional(0, 5, false, 0x0E0020, 0x00C000),
                                                 MenuItem::conditional(0, 7, false, 0x0E0030, 0x00C000)}));
    for (unsigned k = 0; k < 4; ++k)
        ASSERT_TRUE(bench.rom().bytes(CURSOR_PICTURES + 6 * k, {uint8_t(10 + k), uint8_t(3 + k), 0x00, 0x05,
                                                                 0x00, static_cast<uint8_t>(0x10 * k)}));
    struct Case {
        uint8_t kind, flags25;
        uint16_t entries;
        unsigned picture;
    } cases[] = {{5, 0x00, 1, 0}, {11, 0x00, 2, 0}, {42, 0x09, 4, 2}};
    uint16_t t = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(+c.kind);
        type(t, unit_type_of(c.kind, c.flags25, 0, 1));
        unit(3, 20, 33, t, 0x03, 0);
        in_hand(3);
        set_flags(20, 33, 0);
        t += 1;
        uint32_t tilemap = 0;
        // stand-ins: the case reads which cursor picture's map is unpacked, not its words; the
        // panel and the frame are whole-screen work; the cancel is the case's pick
        bench.stand_in(0x005C60, [&] { tilemap = m68k_regs.a[0]; });
        bench.stand_in(0x007D64, [] { put_d0(0); });
        ASSERT_TRUE(bench.call(0x00A7CA));
        unsigned n = 0;
        while (bench.peek16(0xFFE420 + 14 * n) != 0xFFFF)
            n += 1;
        EXPECT_EQ(n, c.entries);
        EXPECT_EQ(tilemap, 0x00050000u + 0x10 * c.picture);
    }
}

TEST_F(CommandMenu, AfterMoveMenuDropsBitSixForSomeKinds)
{
    for (uint8_t kind = 16; kind <= 34; ++kind) {
        type(static_cast<uint16_t>(kind + 20), unit_type_of(kind));
        unit(0, 3, 4, static_cast<uint16_t>(kind + 20), 0x01, 0);
        in_hand(0);
        set_flags(3, 4, 0x04); // bit 6 of the mask from the unit's cell
        cursor_at(5, 5);
        uint8_t bits_at_build = 0;
        // stand-ins: the case reads the item bits menu_build sees; the pick is the case's
        bench.stand_in(0x007C4E, [&] { bits_at_build = m68k_read8(MENU_ITEM_BITS); });
        bench.stand_in(0x007D64, [] { put_d0(1); m68k_regs.a[0] = 0x00C000; });
        ASSERT_TRUE(bench.call(0x00A8BE));
        bool loses = kind == 18 || (kind >= 29 && kind <= 32);
        EXPECT_EQ((bits_at_build >> 6) & 1, loses ? 0 : 1) << +kind;
    }
}

TEST_F(CommandMenu, AfterMoveMenuOnABoardableCarrierCell)
{
    type(T_TANK, unit_type_of(5));
    unit(0, 3, 4, T_TANK, 0x01, 0);
    in_hand(0);
    cursor_at(5, 5);
    for (uint8_t f : {uint8_t(0x43), uint8_t(0x41)}) {
        set_flags(5, 5, f);
        uint32_t table = 0;
        // stand-ins: the case reads the table menu_build is given; the pick is the case's
        bench.stand_in(0x007C4E, [&] { table = m68k_regs.a[0]; });
        bench.stand_in(0x007D64, [] { put_d0(1); m68k_regs.a[0] = 0x00C000; });
        ASSERT_TRUE(bench.call(0x00A8BE));
        EXPECT_EQ(table, f & 2 ? BOARDING_ITEMS : AFTER_MOVE_ITEMS);
    }
}

TEST_F(CommandMenu, CancellingAfterAMoveTakesItBack)
{
    type(T_TANK, unit_type_of(5));
    // The copies taken when the unit was picked: its cell (3, 4), supply 9, experience 40.
    bench.ram16(UNIT_COPY, 0x0304);
    bench.ram8(UNIT_COPY + unit::SUPPLY, 9);
    bench.ram8(UNIT_COPY + unit::EXPERIENCE, 40);
    for (uint32_t i = 0; i < 512; ++i) {
        bench.ram8(VISIBILITY_COPY + i, static_cast<uint8_t>(i * 7));
        bench.ram8(VISIBILITY_BITMAP + i, 0xFF);
    }
    // The unit after the move: cell (5, 6), supply 3, experience 46, its ammunition used.
    unit(0, 5, 6, T_TANK, 0x01, 0, 3);
    bench.ram8(unit_record(0) + unit::EXPERIENCE, 46);
    bench.ram8(unit_record(0) + unit::AMMO, 2);
    in_hand(0);
    bench.ram8(CURSOR_STATE, 1);
    bench.ram8(MENU_CURSOR_ACTIVE, 1);
    bench.ram8(MOVING_SPRITE_ACTIVE, 9);
    set_flags(5, 6, 0x41);
    cursor_at(5, 6);
    // stand-ins: the cancel is the case's pick; the redraw and the panel are whole-screen work
    bench.stand_in(0x007D64, [] { put_d0(0); });
    note(0x012DC0, "redraw");
    note(0x00A0EE, "panel");
    ASSERT_TRUE(bench.call(0x00A8BE));
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::ROW), 3);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::COLUMN), 4);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), 9);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::EXPERIENCE), 40);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::AMMO), 2); // only the cell, +5, +14 and the fog
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(bench.peek8(VISIBILITY_BITMAP + i), static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(bench.peek8(MENU_CURSOR_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(MOVING_SPRITE_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 1); // the range stays for another choice
    EXPECT_EQ(flags(5, 6), 0x41);
    EXPECT_EQ(joined(), "redraw panel");
}

} // namespace
