// The list screen driver: deployment classes of the cursor cell, the off-map unit list, the
// menu's items and its three ends.
#include "game/map_view/map_view_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

// A nonzero army number makes the routine's subtraction matter: a site's cell code is its base
// plus the army number, so 18 + 2 counts as this army's class-2 site, while a bare 18 leaves 16
// and matches no site.
constexpr uint8_t ARMY = 2;
constexpr uint8_t HOME_ROW = 10, HOME_COLUMN = 10;
constexpr uint8_t PLAIN = 1;    // terrain value 5
constexpr uint8_t EXCLUDED = 3; // terrain value 7, in the exclusion list
constexpr uint8_t MARKED = 70;  // no terrain pair: terrain value 0

// SetUp replaces the base version instead of calling it, because these tests register their own
// set of routines. Army 2 owns the six slots 20 to 25, which start out free, and its home cell is
// row 10, column 10.
struct ListScreen : MenusBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_map_view_routines, register_title_routines}));
        TerrainRow plain{}, excluded{};
        plain.fill({0, 5});
        excluded.fill({0, 7});
        ASSERT_TRUE(bench.rom().terrain_row(PLAIN, plain));
        ASSERT_TRUE(bench.rom().terrain_row(EXCLUDED, excluded));
        // The site codes get terrain value 5, which is not in the exclusion list, so a site next
        // to home still earns classes 0 and 1 from its distance.
        for (uint8_t code : {uint8_t(18 + ARMY), uint8_t(9 + ARMY), uint8_t(26 + ARMY), uint8_t(36 + ARMY), uint8_t(18)})
            ASSERT_TRUE(bench.rom().terrain_row(code, plain));
        // The list ends at 0xFF. A negative find_byte result means the terrain is not listed, and
        // only then are classes 0 and 1 admitted next to home.
        ASSERT_TRUE(bench.rom().bytes(HOME_EXCLUSIONS, {7, 0xFF}));
        bench.ram_fill(MAP_CELLS, 4096, PLAIN);
        all_units_free();
        army(ARMY, 1000, 20, 6);
        bench.ram8(army_record(ARMY) + army::HOME_ROW, HOME_ROW);
        bench.ram8(army_record(ARMY) + army::HOME_COLUMN, HOME_COLUMN);
    }
    // A map row is 64 cells, matching the routine's shift by 6: row 10, column 11 is cell 640 + 11
    // = 651.
    void cell(uint8_t row, uint8_t column, uint8_t code) { bench.ram8(MAP_CELLS + 64u * row + column, code); }
    // Fits only calls outside edit mode. There the mask is built in D6 and copied to D0 last, so
    // the two words agree and Z tells whether the mask is empty. open_list_screen branches on that
    // Z straight after the call, without a test of its own.
    uint16_t mask_at(uint8_t row, uint8_t column)
    {
        m68k_regs.d[1] = column;
        m68k_regs.d[2] = row;
        EXPECT_TRUE(bench.call(0x0101A8));
        EXPECT_EQ(d(6) & 0xFFFF, d(0) & 0xFFFF);
        EXPECT_EQ(((m68k_regs.sr & 4) != 0), (d(0) & 0xFFFF) == 0);
        return static_cast<uint16_t>(d(0));
    }
};

TEST_F(ListScreen, DeploymentMaskFromTheHomeCellAndTheArmysSites)
{
    struct Case {
        const char* what;
        uint8_t row, column, code;
        uint16_t mask;
    };
    // Cells of the home row lie as many cells from home as their columns differ.
    const Case cases[] = {
        {"home cell, plain", HOME_ROW, HOME_COLUMN, PLAIN, 3},
        {"next to home, plain", HOME_ROW, HOME_COLUMN + 1, PLAIN, 3},
        {"next to home, excluded terrain", HOME_ROW, HOME_COLUMN - 1, EXCLUDED, 0},
        {"next to home, marked cell (terrain 0)", HOME_ROW, HOME_COLUMN + 1, MARKED, 3},
        {"two from home, plain", HOME_ROW, HOME_COLUMN + 2, PLAIN, 0},
        {"class-2 site at 5", HOME_ROW, HOME_COLUMN + 5, 18 + ARMY, 4},
        {"class-2 site at 6", HOME_ROW, HOME_COLUMN + 6, 18 + ARMY, 0},
        {"class-3 site at 4", HOME_ROW, HOME_COLUMN - 4, 36 + ARMY, 8},
        {"port at 3", HOME_ROW, HOME_COLUMN + 3, 9 + ARMY, 3},
        {"home site on the home cell", HOME_ROW, HOME_COLUMN, 26 + ARMY, 3},
        {"class-2 site next to home", HOME_ROW, HOME_COLUMN + 1, 18 + ARMY, 7},
        {"another army's class-2 site", HOME_ROW, HOME_COLUMN + 2, 18, 0},
    };
    for (const Case& c : cases) {
        cell(c.row, c.column, c.code);
        EXPECT_EQ(mask_at(c.row, c.column), c.mask) << c.what;
        cell(c.row, c.column, PLAIN);
    }
    // Terrain value 0 excluded: the marked cell next to home admits nothing.
    bench.rom().clear();
    // The same cell gave 3 under the list {7, 0xFF}. With 0 listed, find_byte finds its terrain
    // and the mask stays empty.
    ASSERT_TRUE(bench.rom().bytes(HOME_EXCLUSIONS, {0, 0xFF}));
    cell(HOME_ROW, HOME_COLUMN + 1, MARKED);
    EXPECT_EQ(mask_at(HOME_ROW, HOME_COLUMN + 1), 0);
}

TEST_F(ListScreen, EditModeAdmitsEveryClassAnywhere)
{
    bench.ram8(EDIT_MODE, 1);
    m68k_regs.d[1] = 60;
    m68k_regs.d[2] = 60;
    // The edit-mode exit comes before the terrain and distance look-ups, so cell (60, 60), far
    // from home, still gets all four bits, and D0 is the one register expected to change.
    ASSERT_TRUE(bench.call_keeping(0x0101A8, {"d0", "Z0 N0", std::nullopt}));
    EXPECT_EQ(d(0), 15u);
}

// A unit's first byte holds its row, or 0xFE when it is off the map and 0xFF when the slot is
// free.
struct OffMapList : MenusBench {
    void SetUp() override
    {
        MenusBench::SetUp();
        all_units_free();
        type(1, 0, 0); // class 0
        type(2, 0, 2); // class 2
        type(3, 0, 7); // class 3 (bits 0-1 of byte +24)
    }
    // An entry is six bytes: a word with the slot's index within the army, then the long address
    // of the unit record.
    std::vector<std::pair<uint16_t, uint32_t>> list() const
    {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        EXPECT_EQ(bench.peek16(WORK_LIST_STRIDE), 6);
        for (unsigned i = 0; i < bench.peek16(WORK_LIST_COUNT); ++i)
            out.emplace_back(bench.peek16(WORK_LIST_ENTRIES + 6 * i), bench.peek32(WORK_LIST_ENTRIES + 6 * i + 2));
        return out;
    }
};

TEST_F(OffMapList, ListsTheAdmittedOffMapUnitsInSlotOrder)
{
    army(0, 0, 10, 6);
    unit(10, 0xFE, 0, 1);
    unit(11, 5, 5, 1);    // on the map
    unit(12, 0xFE, 0, 2); // class 2, not admitted
    unit(13, 0xFE, 0, 3);
    unit(14, 0xFF, 0, 1); // free
    unit(15, 0xFE, 0, 1);
    bench.ram8(DEPLOY_MASK, 0x09); // classes 0 and 3
    ASSERT_TRUE(bench.call_keeping(0x0105A4, {"d6-d7/a0/a2/a4-a6", "Z1", std::nullopt}));
    using E = std::pair<uint16_t, uint32_t>;
    // Indexes count from the army's first slot, 10, so slots 10, 13 and 15 become 0, 3 and 5.
    // Skipped slots leave gaps in the numbers but not in the list.
    EXPECT_EQ(list(), (std::vector<E>{{0, unit_record(10)}, {3, unit_record(13)}, {5, unit_record(15)}}));
    EXPECT_EQ(d(7), 6u);
    EXPECT_EQ(a(0), unit_record(16));
    // A6 ends just past the last entry written: three entries of six bytes are 18.
    EXPECT_EQ(a(6), WORK_LIST_ENTRIES + 18);
}

TEST_F(OffMapList, AnArmyOfNoSlotsGetsAnEmptyList)
{
    army(0, 0, 10, 0);
    // Slots outside the army hold units that would qualify, so a loop that ran even once would
    // show up as an entry.
    for (unsigned s = 10; s < 256; ++s)
        unit(s, 0xFE, 0, 1);
    bench.ram8(DEPLOY_MASK, 0x0F);
    ASSERT_TRUE(bench.call_keeping(0x0105A4, {"d6-d7/a0/a2/a4-a6", "Z1", std::nullopt}));
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 0);
    EXPECT_EQ(d(7), 0u);
}

TEST_F(OffMapList, TheListStopsAtTheWindowsRoom)
{
    army(0, 0, 0, 200);
    for (unsigned s = 0; s < 200; ++s)
        unit(s, 0xFE, 0, 1);
    bench.ram8(DEPLOY_MASK, 0x01);
    ASSERT_TRUE(bench.call(0x0105A4));
    // A full list drops further units without ending the walk: entries 0 to 142 are kept, while D7
    // still reaches 200.
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 143);
    EXPECT_EQ(bench.peek32(WORK_LIST_ENTRIES + 6 * 142 + 2), unit_record(142));
    EXPECT_EQ(d(7), 200u); // every slot visited
}

struct ListMenu : ListScreen {
    uint32_t menu_a0 = 0, menu_a1 = 0;
    uint8_t bits_at_menu = 0;
    // A zero result stands for a cancelled menu and a nonzero one for a choice whose handler
    // address is in A0. The flags must follow D0, since the driver branches on them directly.
    void menu(int32_t result, uint32_t handler)
    {
        // stand-in: the menu screen answers as the case picks
        note(0x00F78E, "show_menu_screen", [this, result, handler] {
            menu_a0 = a(0);
            menu_a1 = a(1);
            bits_at_menu = bench.peek8(MENU_ITEM_BITS);
            // Raised here so that the tests can see the driver clear it on both the cancel and the
            // choice path.
            bench.ram8(MENU_OBJECT_ACTIVE, 1);
            m68k_regs.d[0] = static_cast<uint32_t>(result);
            m68k_regs.a[0] = handler;
            m68k_regs.a[1] = 0xFFEC04;
            flags_from_d0();
        });
    }
    void SetUp() override
    {
        ListScreen::SetUp();
        type(1, 0, 0);
        // cursor_cell takes the column first, unlike cell and mask_at. On the home cell the mask
        // is 3, so type 1, of class 0, can be listed.
        cursor_cell(HOME_COLUMN, HOME_ROW);
        // continuations: where the list goes on is the check
        bench.continuation(0x0126B4);
        bench.continuation(0x010502);
    }
};

TEST_F(ListMenu, NothingAdmittedReturnsAtOnce)
{
    cursor_cell(HOME_COLUMN + 3, HOME_ROW);
    // The 0x55 marks survive only if the driver returns before it writes either byte, which it
    // must do when the mask is empty.
    bench.ram8(DEPLOY_MASK, 0x55);
    bench.ram8(MENU_ITEM_BITS, 0x55);
    menu(0, 0);
    ASSERT_TRUE(bench.call(0x00F708));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(bench.peek8(DEPLOY_MASK), 0x55);
    EXPECT_EQ(bench.peek8(MENU_ITEM_BITS), 0x55);
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(ListMenu, NoUnitAndNoSlotShowsTheMessage)
{
    for (unsigned s = 20; s < 26; ++s)
        unit(s, 5, 5, 1); // every slot used, none off the map
    menu(0, 0);
    ASSERT_TRUE(bench.call(0x00F708));
    EXPECT_EQ(joined(), "");
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $0126B4");
    // The mask is stored before the items are worked out, so it stays at 3 even though the driver
    // ends at the message.
    EXPECT_EQ(bench.peek8(DEPLOY_MASK), 3);
    EXPECT_EQ(bench.peek8(MENU_ITEM_BITS), 0);
}

TEST_F(ListMenu, ItemsFollowTheListAndTheFreeSlots)
{
    struct Case {
        bool off_map_unit, free_slot;
        // Bit 1 (value 2) is set for a non-empty unit list and bit 2 (value 4) for a free slot, so
        // both together give 6.
        uint8_t bits;
    } cases[] = {{false, true, 4}, {true, false, 2}, {true, true, 6}};
    for (const Case& c : cases) {
        trace.clear();
        // Refills all six slots with units on the map, so that nothing carries over from the case
        // before.
        for (unsigned s = 20; s < 26; ++s)
            unit(s, 5, 5, 1);
        if (c.off_map_unit)
            unit(22, 0xFE, 0, 1);
        if (c.free_slot)
            bench.ram8(unit_record(24), 0xFF);
        menu(0, 0);
        ASSERT_TRUE(bench.call(0x00F708));
        EXPECT_EQ(joined(), "show_menu_screen");
        EXPECT_EQ(bits_at_menu, c.bits);
        EXPECT_EQ(menu_a0, LIST_MENU_ITEMS);
        EXPECT_EQ(menu_a1, LIST_MENU_TITLE);
        EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0); // cancelled: the menu object hidden
        EXPECT_TRUE(bench.continued().empty());
    }
}

TEST_F(ListMenu, AChoiceJumpsToItsHandler)
{
    unit(22, 0xFE, 0, 1);
    menu(1, 0x010502);
    ASSERT_TRUE(bench.call(0x00F708));
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $010502");
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    // The handler receives A1 as the menu left it; the driver only clears the active byte before
    // jumping through A0.
    EXPECT_EQ(a(1), 0xFFEC04u);
    // Only slot 22 is taken, so 20 comes first. The driver does not write FREE_SLOT itself; a
    // routine it calls leaves it set for the handler.
    EXPECT_EQ(bench.peek32(FREE_SLOT), unit_record(20)); // the first free slot
}

} // namespace
