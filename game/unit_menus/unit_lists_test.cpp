// The unit list builders and their sort, the list windows, and the army unit list screens.
#include <deque>
#include <tuple>

#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

struct Lists : MenusBench {
    void SetUp() override
    {
        MenusBench::SetUp();
        all_units_free();
    }
    // The WorkList as (slot number, unit slot index) pairs.
    std::vector<std::pair<uint16_t, unsigned>> list() const
    {
        std::vector<std::pair<uint16_t, unsigned>> out;
        for (unsigned i = 0; i < bench.peek16(WORK_LIST_COUNT); ++i)
            out.emplace_back(bench.peek16(WORK_LIST_ENTRIES + 6 * i),
                             (bench.peek32(WORK_LIST_ENTRIES + 6 * i + 2) - UNIT_RECORDS) / unit::SIZE);
        return out;
    }
    void set_list(const std::vector<unsigned>& slots)
    {
        bench.ram16(WORK_LIST_COUNT, static_cast<uint16_t>(slots.size()));
        bench.ram16(WORK_LIST_STRIDE, 6);
        for (size_t i = 0; i < slots.size(); ++i) {
            bench.ram16(WORK_LIST_ENTRIES + 6 * i, static_cast<uint16_t>(slots[i]));
            bench.ram32(WORK_LIST_ENTRIES + 6 * i + 2, unit_record(slots[i]));
        }
    }
};
using Entries = std::vector<std::pair<uint16_t, unsigned>>;

TEST_F(Lists, ArmyListSkipsOnlyFreeSlots)
{
    army(1, 0, 50, 5);
    unit(50, 3, 4, 0);
    unit(51, 0xFE, 0, 0);
    unit(53, 7, 7, 0, 0x90); // acted and aboard: still listed
    ASSERT_TRUE(bench.call_keeping(0x0107FA, {"d7/a0/a4-a6", "Z1", std::nullopt}));
    EXPECT_EQ(list(), (Entries{{0, 50}, {1, 51}, {3, 53}}));
    EXPECT_EQ(d(7), 5u);
    EXPECT_EQ(a(0), unit_record(55));
    EXPECT_EQ(a(4), army_record(1));
    EXPECT_EQ(a(5), WORK_LIST);
    EXPECT_EQ(a(6), WORK_LIST_ENTRIES + 18);
}

TEST_F(Lists, ReadyListLeavesOutOffMapActedAndAboardUnits)
{
    army(1, 0, 50, 7);
    unit(50, 3, 4, 0);        // listed
    unit(51, 0xFE, 0, 0);     // off the map
    unit(53, 7, 7, 0, 0x80);  // acted
    unit(54, 7, 7, 0, 0x10);  // aboard
    unit(55, 63, 63, 0, 0x6F); // other status bits: listed
    ASSERT_TRUE(bench.call_keeping(0x010834, {"d7/a0/a4-a6", "Z1", std::nullopt}));
    EXPECT_EQ(list(), (Entries{{0, 50}, {5, 55}}));
}

TEST_F(Lists, BuildersOfNoSlotsAndOfMoreThanTheWindowHolds)
{
    for (uint32_t builder : {0x0107FAu, 0x010834u}) {
        army(1, 0, 0, 0);
        for (unsigned s = 0; s < 256; ++s)
            unit(s, 1, 1, 0);
        ASSERT_TRUE(bench.call(builder));
        EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 0);
        EXPECT_EQ(bench.peek16(WORK_LIST_STRIDE), 6);
        army(1, 0, 0, 255);
        ASSERT_TRUE(bench.call(builder));
        EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 143);
        EXPECT_EQ(d(7), 255u);
    }
}

// The sort as described: for i from the last index down, j from i down, exchange when entry
// i's (kind, type) is below entry j's.
std::vector<unsigned> model_sort(std::vector<unsigned> slots, const std::vector<std::pair<uint8_t, uint16_t>>& key)
{
    for (int i = static_cast<int>(slots.size()) - 1; i >= 0; --i)
        for (int j = i; j >= 0; --j)
            if (key[slots[i]] < key[slots[j]])
                std::swap(slots[i], slots[j]);
    return slots;
}

TEST_F(Lists, SortOrdersByKindThenTypeAsItsExchangesFall)
{
    // Types: kind of each (types 0-5), units of the slots: their types.
    const uint8_t kinds[6] = {3, 1, 1, 0, 3, 2};
    for (unsigned t = 0; t < 6; ++t)
        type(t, kinds[t], 0);
    army(0, 0, 0, 12);
    const uint16_t unit_types[12] = {4, 1, 1, 0, 2, 3, 5, 1, 0, 4, 3, 2};
    std::vector<std::pair<uint8_t, uint16_t>> key;
    for (unsigned s = 0; s < 12; ++s) {
        unit(s, 1, 1, unit_types[s]);
        key.emplace_back(kinds[unit_types[s]], unit_types[s]);
    }
    // Keys [B, A, A']: the two equal keys change places through the exchange with B.
    set_list({0, 1, 2});
    bench.ram16(unit_record(0) + unit::TYPE, 5); // kind 2
    ASSERT_TRUE(bench.call_keeping(0x01087E, {"d0/d2-d7/a2-a6", "", std::nullopt}));
    EXPECT_EQ(list(), (Entries{{2, 2}, {1, 1}, {0, 0}}));
    EXPECT_EQ(d(6) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(d(7) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(a(6) & 0xFFFFFF, WORK_LIST_ENTRIES);
    EXPECT_EQ(a(3), unit_type::TABLE);
    bench.ram16(unit_record(0) + unit::TYPE, 4);
    // One entry: unchanged. Longer lists: as the model gives.
    for (const std::vector<unsigned>& slots :
         {std::vector<unsigned>{7}, std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
          std::vector<unsigned>{11, 9, 3, 8, 1, 7, 2}}) {
        set_list(slots);
        ASSERT_TRUE(bench.call(0x01087E));
        std::vector<unsigned> sorted = model_sort(slots, key);
        Entries expected;
        for (unsigned s : sorted)
            expected.emplace_back(static_cast<uint16_t>(s), s);
        EXPECT_EQ(list(), expected);
    }
}

TEST_F(Lists, AnEmptyListIsNotSorted)
{
    army(0, 0, 0, 4);
    set_list({});
    bench.log().begin();
    ASSERT_TRUE(bench.call(0x01087E));
    for (const Access& access : bench.log().entries())
        EXPECT_FALSE(access.address >= WORK_LIST_ENTRIES && access.address < WORK_AREA) << std::hex << access.address;
}

// ---- The list windows.
struct Windows : Lists {
    std::vector<uint32_t> heading_cells;
    uint32_t glyph_a6 = 0, glyph_d3 = 0, glyph_d0 = 0;
    uint8_t glyph_paper = 0;
    uint32_t built = 0;
    void SetUp() override
    {
        Lists::SetUp();
        // stand-in: the screen reset runs a frame; the order of the set-up is the check
        note(0x00A138, "screen_reset");
        note(0x005B1E, "decomp_art_to_vram");
        note(0x008284, "load_palette_table");
        note(0x00820C, "glyph_to_vram", [this] {
            glyph_a6 = a(6);
            glyph_d3 = d(3) & 0xFFFF;
            glyph_d0 = d(0) & 0xFFFF;
            glyph_paper = bench.peek8(GLYPH_PAPER);
        });
        note(0x00829A, "unpack_tilemap_rect");
        // Each heading is three characters wide: A1 moves six bytes on.
        // stand-ins: the printers and the menu engine are screens noted with their arguments
        note(0x008104, "print_pstring_tiles", [this] {
            heading_cells.push_back(a(1));
            m68k_regs.a[1] += 6;
        });
        note(0x007C4E, "menu_build", [this] { built = a(0); });
        note(0x007D5E, "menu_clear_list_pointer");
    }
};

TEST_F(Windows, TheListWindowLoadsItsFontAndDrawsItsHeadings)
{
    bench.ram8(GLYPH_INK, 0x0C);
    ASSERT_TRUE(bench.call_keeping(0x010674, {"d0-d7/a0-a6", "", std::nullopt}));
    EXPECT_EQ(joined(), "screen_reset decomp_art_to_vram load_palette_table glyph_to_vram unpack_tilemap_rect " +
                            [] {
                                std::string s;
                                for (int i = 0; i < 10; ++i)
                                    s += "print_pstring_tiles ";
                                return s;
                            }() +
                            "menu_build menu_clear_list_pointer");
    EXPECT_EQ(glyph_a6, SMALL_FONT);
    EXPECT_EQ(glyph_d3, 0x0547u);
    EXPECT_EQ(glyph_d0, 0x1C40u);
    EXPECT_EQ(glyph_paper, 14);
    EXPECT_EQ(bench.peek8(GLYPH_PAPER), 13);
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0x8607);
    // Row 2 from column 1, empty cells 1, 1, 3, 3, 2, 2, 1, 1, 1 between three-cell headings.
    const unsigned columns[10] = {1, 5, 9, 15, 21, 26, 31, 35, 39, 43};
    ASSERT_EQ(heading_cells.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(heading_cells[i], PLANE_A + 128 * 2 + 2 * columns[i]) << i;
    EXPECT_EQ(built, UNIT_LIST_ITEMS);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0104FF11u);
    EXPECT_EQ(bench.peek16(MENU_PER_ROW), 1);
    EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x0001);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    auto control = bench.log().vdp_control_words();
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].value, 0x4BA0);
}

TEST_F(Windows, TheChoiceMenuCallsTheChosenHandler)
{
    int handled = 0;
    // stand-in: the handler is the case's own
    note(0x00ABC0, "handler", [&] { ++handled; });
    note(0x008166, "print_pstring_big", [this] {
        EXPECT_EQ(a(0), CHOICE_TITLE);
        EXPECT_EQ(a(1), PLANE_A + 0x104);
        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x807C);
        bench.ram16(TEXT_TILE_WORD, 0x8090);
    });
    for (int32_t result : {0, 1}) {
        trace.clear();
        menu_result(0x007D64, result, 0x00ABC0);
        bench.ram16(MENU_PER_ROW, 1);
        ASSERT_TRUE(bench.call(0x010778));
        EXPECT_EQ(joined(), std::string("unpack_tilemap_rect print_pstring_big menu_build menu_clear_list_pointer menu_run") +
                                (result ? " handler" : ""));
        EXPECT_EQ(built, CHOICE_ITEMS);
        EXPECT_EQ(bench.peek16(MENU_TILE_WORD), 0x8090);
        EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x02051F12u);
        EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x0003);
    }
    EXPECT_EQ(handled, 1);
}

// ---- The army unit list screens.
struct Screens : Lists {
    // menu_run and menu_run_at answers in turn: (D0, A1 = the WorkList entry of `entry`).
    std::deque<std::pair<int32_t, int>> answers;
    std::deque<uint32_t> off_map_menu; // show_menu_screen: 0 cancel, else the handler
    void answer_menu(uint32_t address, const char* name)
    {
        note(address, name, [this] {
            ASSERT_FALSE(answers.empty());
            auto [result, entry] = answers.front();
            answers.pop_front();
            m68k_regs.d[0] = static_cast<uint32_t>(result);
            m68k_regs.a[0] = 0x00ABC0;
            m68k_regs.a[1] = WORK_LIST_ENTRIES + 6u * static_cast<uint32_t>(entry);
            flags_from_d0();
        });
    }
    void SetUp() override
    {
        Lists::SetUp();
        for (unsigned t = 0; t < 3; ++t)
            type(t, static_cast<uint8_t>(2 - t), static_cast<uint8_t>(t));
        // stand-ins: the screen reset runs a frame, the map screen set-up a whole screen; the view move
        // continues the map loop
        note(0x00A138, "screen_reset");
        for (uint32_t a : {0x005B1Eu, 0x008284u, 0x00820Cu, 0x00829Au, 0x008104u, 0x007C4Eu, 0x007D5Eu, 0x008166u})
            bench.stand_in(a, nullptr);
        note(0x009F38, "map_screen_setup");
        note(0x01280A, "mark_unit_visibility");
        note(0x0126E4, "apply_visibility_map");
        answer_menu(0x007D64, "menu_run");
        answer_menu(0x007D6A, "menu_run_at");
        note(0x00F78E, "show_menu_screen", [this] {
            EXPECT_EQ(a(0), OFF_MAP_MENU_ITEMS);
            EXPECT_EQ(a(1), OFF_MAP_MENU_TITLE);
            uint32_t handler = off_map_menu.front();
            off_map_menu.pop_front();
            m68k_regs.d[0] = handler ? 1 : 0;
            m68k_regs.a[0] = handler;
            flags_from_d0();
        });
        // continuation: the view move goes on into the map view, which does not come back here
        bench.continuation(0x009090);
        army(0, 0, 100, 4);
    }
};

TEST_F(Screens, DeployingPutsTheChosenUnitOnTheCursorCell)
{
    unit(100, 0xFE, 0, 0, 0x05);
    unit(101, 0xFE, 0, 1, 0x03); // class 1: not admitted
    unit(102, 0xFE, 0, 2, 0x04);
    bench.ram8(DEPLOY_MASK, 0x05);
    cursor_cell(20, 30);
    bench.ram32(CURRENT_UNIT, 0x00123456);
    // Cancelled: no unit changes.
    answers = {{0, 0}};
    ASSERT_TRUE(bench.call(0x010502));
    EXPECT_EQ(joined(), "screen_reset menu_run map_screen_setup");
    EXPECT_EQ(bench.peek8(unit_record(100)), 0xFE);
    EXPECT_EQ(bench.peek8(unit_record(102)), 0xFE);
    // Chosen: the second listed entry. The list is sorted: type 2 (kind 0) before type 0 (kind 2).
    trace.clear();
    bench.ram8(MENU_OBJECT_ACTIVE, 1);
    answers = {{1, 1}};
    ASSERT_TRUE(bench.call(0x010502));
    EXPECT_EQ(joined(), "screen_reset menu_run mark_unit_visibility apply_visibility_map map_screen_setup");
    EXPECT_EQ(bench.peek8(unit_record(100)), 30);
    EXPECT_EQ(bench.peek8(unit_record(100) + 1), 20);
    EXPECT_EQ(bench.peek8(unit_record(100) + unit::STATUS), 0x85);
    EXPECT_EQ(bench.peek8(unit_record(102)), 0xFE);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(0));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), 0x00123456u); // not written here
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    EXPECT_EQ(a(0), unit_record(100));
}

TEST_F(Screens, AFullArmyListsAsManyUnitsAsTheWindowHolds)
{
    army(0, 0, 0, 200);
    for (unsigned s = 0; s < 200; ++s)
        unit(s, static_cast<uint8_t>(s % 64), 1, 0);
    answers = {{1, 142}};
    bench.call(0x0105FE);
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 143);
    EXPECT_EQ(bench.continued().back(), "continued at $009090");
    EXPECT_EQ(a(0), unit_record(142)); // one type: the sort keeps slot order
    // Deploying from a full list of off-map units.
    for (unsigned s = 0; s < 200; ++s)
        unit(s, 0xFE, 0, 0);
    bench.ram8(DEPLOY_MASK, 1);
    cursor_cell(9, 9);
    answers = {{1, 142}};
    ASSERT_TRUE(bench.call(0x010502));
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 143);
    EXPECT_EQ(bench.peek8(unit_record(142)), 9);
    EXPECT_EQ(bench.peek8(unit_record(143)), 0xFE);
}

TEST_F(Screens, AnArmyWithoutUnitsClosesAtOnce)
{
    ASSERT_TRUE(bench.call(0x0105FE));
    EXPECT_EQ(joined(), "map_screen_setup");
}

TEST_F(Screens, ConfirmingAUnitOnTheMapBringsTheViewToIt)
{
    unit(100, 5, 6, 0);
    unit(102, 7, 8, 2);
    answers = {{1, 1}}; // sorted: slot 102 first, slot 100 second
    bench.ram8(MENU_OBJECT_ACTIVE, 1);
    bench.call(0x0105FE);
    EXPECT_EQ(joined(), "screen_reset menu_run_at map_screen_setup");
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $009090");
    EXPECT_EQ(a(0), unit_record(100));
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
}

TEST_F(Screens, AnOffMapUnitsMenuAndItsDiscard)
{
    unit(100, 5, 6, 0);
    unit(101, 0xFE, 0, 1, 0x0A);
    // Off-map unit confirmed, its menu cancelled, list shown again, then the unit discarded
    // (the list rebuilt without it), then the remaining unit confirmed.
    answers = {{1, 0}, {1, 0}, {1, 0}};
    off_map_menu = {0, 0x01059A};
    bench.call(0x0105FE);
    EXPECT_EQ(joined(), "screen_reset menu_run_at show_menu_screen menu_run_at show_menu_screen menu_run_at "
                        "map_screen_setup");
    EXPECT_EQ(bench.peek8(unit_record(101)), 0xFF);
    EXPECT_EQ(bench.peek8(unit_record(101) + unit::STATUS), 0x0A); // the rest of the record stays
    EXPECT_EQ(list(), (Entries{{0, 100}}));
    EXPECT_EQ(bench.continued().back(), "continued at $009090");
    EXPECT_EQ(a(0), unit_record(100));
}

TEST_F(Screens, DiscardingTheOnlyUnitClosesTheList)
{
    unit(101, 0xFE, 0, 1);
    answers = {{1, 0}};
    off_map_menu = {0x01059A};
    ASSERT_TRUE(bench.call(0x0105FE));
    EXPECT_EQ(joined(), "screen_reset menu_run_at show_menu_screen map_screen_setup");
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(Screens, TheListChoiceMenuReplacesTheListUnsorted)
{
    unit(100, 5, 6, 0, 0x80); // acted
    unit(101, 5, 7, 2);
    unit(103, 5, 8, 1);
    // Second confirm: the choice menu's handler builds the ready list (slots 1 and 3 in slot
    // order, kinds 0 and 1: not sorted again); then cancel.
    answers = {{-1, 0}, {1, 0}, {0, 0}};
    // stand-ins: the handler is the case's own; the menu picks are the case's
    bench.stand_in(0x00ABC0, nullptr);
    note(0x007D64, "menu_run", [this] {
        answers.pop_front();
        m68k_regs.d[0] = 1;
        m68k_regs.a[0] = 0x010834; // build_ready_unit_list
        flags_from_d0();
    });
    ASSERT_TRUE(bench.call(0x0105FE));
    EXPECT_EQ(joined(), "screen_reset menu_run_at menu_run menu_run_at map_screen_setup");
    EXPECT_EQ(list(), (Entries{{1, 101}, {3, 103}}));
    // A choice that yields an empty list closes the screen.
    trace.clear();
    unit(101, 5, 7, 2, 0x80);
    unit(103, 5, 8, 1, 0x10);
    answers = {{-1, 0}, {1, 0}};
    ASSERT_TRUE(bench.call(0x0105FE));
    EXPECT_EQ(joined(), "screen_reset menu_run_at menu_run map_screen_setup");
}

TEST_F(Screens, TheOffMapMenuReturnsThroughCloseOrThroughItsHandler)
{
    unit(101, 0xFE, 0, 1, 0x33);
    // Cancelled: close pops the unit into A0 and clears the menu object, Z set.
    off_map_menu = {0, 0x01059A};
    m68k_regs.a[0] = unit_record(101);
    bench.ram8(MENU_OBJECT_ACTIVE, 1);
    ASSERT_TRUE(bench.call_keeping(0x010564, {"d0/a0-a1", "Z1 N0 V0 C0", std::nullopt}));
    EXPECT_EQ(a(0), unit_record(101));
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(unit_record(101)), 0xFE);
    // Discarded: the handler pops the unit and frees its slot, N set; only byte +0 changes.
    m68k_regs.a[0] = unit_record(101);
    bench.ram8(MENU_OBJECT_ACTIVE, 1);
    ASSERT_TRUE(bench.call_keeping(0x010564, {"d0/a0-a1", "N1 Z0 V0 C0", std::nullopt}));
    EXPECT_EQ(a(0), unit_record(101));
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(unit_record(101)), 0xFF);
    EXPECT_EQ(bench.peek8(unit_record(101) + unit::STATUS), 0x33);
    EXPECT_EQ(bench.peek16(unit_record(101) + unit::TYPE), 1);
}

} // namespace
