// The production list screen: the type list, the panel texts, purchases through unit creation
// in the first free slot, the refusals, and the data page.
#include "game/map_view/map_view_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

struct TypeList : MenusBench {
    void SetUp() override
    {
        MenusBench::SetUp();
        for (unsigned k = 0; k < 64; ++k)
            bench.ram16(PRODUCTION_SLOTS + 8 * k, 0xFFFF);
        // Kinds 0-5 offer types 10-15, classes 0, 1, 2, 3, 0, 1; kind 7 offers type 16, class 2.
        const uint8_t classes[7] = {0, 1, 2, 3, 0, 1, 2};
        for (unsigned i = 0; i < 7; ++i) {
            type(10 + i, static_cast<uint8_t>(i), static_cast<uint8_t>(classes[i] | 0xFC));
            bench.ram16(PRODUCTION_SLOTS + 8 * (i < 6 ? i : 7), static_cast<uint16_t>(10 + i));
        }
        bench.ram16(PRODUCTION_SLOTS + 8 * 63, 0x8000); // negative: none
    }
    std::vector<uint32_t> listed() const
    {
        std::vector<uint32_t> out;
        EXPECT_EQ(bench.peek16(WORK_LIST_STRIDE), 4);
        for (unsigned i = 0; i < bench.peek16(WORK_LIST_COUNT); ++i)
            out.push_back(bench.peek32(WORK_LIST_ENTRIES + 4 * i));
        return out;
    }
};

TEST_F(TypeList, ListsTheOfferedTypesOfTheMasksClasses)
{
    struct Case {
        uint32_t mask;
        std::vector<unsigned> types;
    } cases[] = {{0x3, {10, 11, 14, 15}}, {0x4, {12, 16}}, {0x8, {13}}, {0xFFFFFFF0, {}},
                 {0xF, {10, 11, 12, 13, 14, 15, 16}}};
    m68k_write16(0xC00004, 0x8F02); // the VDP's address step: 2
    for (const Case& c : cases) {
        m68k_regs.d[0] = c.mask;
        bench.ram16(TEXT_TILE_WORD, 0x8152);
        ASSERT_TRUE(bench.call_keeping(0x00F8BA, {"d6-d7/a0/a2/a4-a6", "", std::nullopt}));
        std::vector<uint32_t> expected;
        for (unsigned t : c.types)
            expected.push_back(unit_type_record(t));
        EXPECT_EQ(listed(), expected) << c.mask;
    }
    // The cursor object over six solid tiles of colour 12.
    for (uint32_t v = 0x2980; v < 0x2A40; ++v)
        ASSERT_EQ(bench.vram(v), 0xCC) << std::hex << v;
    EXPECT_EQ(bench.vram(0x297F), 0);
    EXPECT_EQ(bench.vram(0x2A40), 0);
    EXPECT_EQ(bench.peek16(LIST_CURSOR_OBJECT + 10), 332);
    EXPECT_EQ(bench.peek16(LIST_CURSOR_OBJECT + 6), 0);
    EXPECT_EQ(bench.peek16(LIST_CURSOR_OBJECT + 4), 2);
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 1);
    EXPECT_EQ(bench.peek16(MENU_TILE_WORD), 0x8152);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
}

struct Production : TypeList {
    // A menu answer on WorkList entry `entry` whose handler buys (create_unit_at_cursor).
    static MenuAnswer buy(int32_t result, unsigned entry) { return {result, 0x00FC78, WORK_LIST_ENTRIES + 4 * entry}; }
    struct Print {
        uint32_t text, at;
    };
    std::vector<Print> prints;
    std::vector<std::pair<uint32_t, uint32_t>> numbers; // (value, D3)
    uint32_t info_unit = 0, info_type = 0;
    void SetUp() override
    {
        TypeList::SetUp();
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_map_view_routines}));
        // stand-ins: the backdrop, the printers and the menu engine are screens noted with their arguments; the menu
        // pick is the case's
        note(0x007D5E, "menu_clear_list_pointer");
        note(0x00F81C, "draw_window_backdrop");
        note(0x008166, "print_pstring_big", [this] {
            prints.push_back({a(0), a(1) & 0xFFFFFF});
            m68k_regs.a[1] += 4;
        });
        note(0x0083AC, "print_number_big", [this] { numbers.emplace_back(d(1), d(3)); });
        note(0x007C4E, "menu_build", [this] { EXPECT_EQ(a(0), 0x00FA4Eu); });
        menu_answers_at(0x007D6A, "menu_run_at");
        // stand-in: the type pages wait for a button in a frame loop
        note(0x00CC7C, "type_info_screen", [this] {
            info_unit = bench.peek32(CURRENT_UNIT);
            info_type = bench.peek32(CURRENT_UNIT_TYPE);
        });
        // stand-in: the real map screen set-up redraws the whole screen
        note(0x009F38, "map_screen_setup");
        note(0x01280A, "mark_unit_visibility");
        note(0x0126E4, "apply_visibility_map");
        all_units_free();
        army(2, 400, 30, 4);
        for (unsigned s = 30; s < 34; ++s)
            unit(s, 1, 1, 10);
        bench.ram8(unit_record(32), 0xFF); // the first free slot
        bench.ram8(unit_record(33), 0xFF);
        bench.ram8(unit_record(32) + unit::FLAGS, 0xFF);
        bench.ram8(DEPLOY_MASK, 0x0F);
        cursor_cell(20, 21);
    }
};

TEST_F(Production, HeadingsMarksFundsAndSlots)
{
    struct Case {
        uint8_t mask;
        std::vector<uint32_t> marks;
    } cases[] = {{0x3, {0x0EF274}}, {0x4, {0x0EF270}}, {0x8, {0x0EF27A}}, {0xE, {0x0EF274, 0x0EF270, 0x0EF27A}},
                 {0x1, {}}};
    for (const Case& c : cases) {
        prints.clear();
        numbers.clear();
        bench.ram8(DEPLOY_MASK, c.mask);
        bench.ram8(COST_WARNING_OFF, 1);
        menu_answers = {buy(0, 0)};
        ASSERT_TRUE(bench.call(0x00F948));
        ASSERT_EQ(prints.size(), 4 + c.marks.size());
        const uint32_t heading_at[4] = {0xFF8B84, 0xFF8BA2, 0xFF8C84, 0xFF8CBA};
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(prints[k].at, heading_at[k]);
            EXPECT_EQ(prints[k].text, (std::vector<uint32_t>{0x0EF257, 0x0EF25E, 0x0EF266, 0x0EF26B}[k]));
        }
        // Each mark after the previous one's end and one empty cell.
        uint32_t at = 0xFF8C90;
        for (size_t m = 0; m < c.marks.size(); ++m) {
            EXPECT_EQ(prints[4 + m].text, c.marks[m]);
            EXPECT_EQ(prints[4 + m].at, at);
            at += 4 + 2;
        }
        using N = std::pair<uint32_t, uint32_t>;
        EXPECT_EQ(numbers, (std::vector<N>{{400, 5}, {2, 1}}));
        EXPECT_EQ(bench.peek8(COST_WARNING_OFF), 0);
        EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
    }
}

TEST_F(Production, APurchaseFillsTheFirstFreeSlotAndCostEqualToTheFundsIsBought)
{
    // Type 10 costs 4 x 100 = 400, the army's funds.
    menu_answers = {buy(1, 0)};
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(bench.peek32(army_record(2)), 0u);
    EXPECT_EQ(bench.peek8(unit_record(32)), 21);
    EXPECT_EQ(bench.peek8(unit_record(32) + 1), 20);
    EXPECT_EQ(bench.peek16(unit_record(32) + unit::TYPE), 10);
    EXPECT_EQ(bench.peek8(unit_record(33)), 0xFF);
    EXPECT_EQ(joined(), "menu_clear_list_pointer draw_window_backdrop print_pstring_big print_pstring_big "
                        "print_pstring_big print_pstring_big print_pstring_big print_pstring_big print_pstring_big "
                        "print_number_big print_number_big menu_build menu_run_at mark_unit_visibility "
                        "apply_visibility_map map_screen_setup");
}

TEST_F(Production, ACostBeyondTheFundsIsIgnored)
{
    bench.ram32(army_record(2), 399);
    menu_answers = {buy(1, 0), buy(0, 0)};
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(count("menu_run_at"), 2);
    EXPECT_EQ(count("mark_unit_visibility"), 0);
    EXPECT_EQ(bench.peek32(army_record(2)), 399u);
    EXPECT_EQ(bench.peek8(unit_record(32)), 0xFF);
}

TEST_F(Production, TheSecondConfirmShowsTheDataPageAndTheScreenAgain)
{
    menu_answers = {buy(-1, 2), buy(0, 0)};
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(count("draw_window_backdrop"), 2);
    EXPECT_EQ(count("menu_clear_list_pointer"), 1);
    EXPECT_EQ(info_type, unit_type_record(12));
    EXPECT_EQ(info_unit, unit_record(32));
    EXPECT_EQ(bench.peek8(unit_record(32) + unit::FLAGS), 0x9F);
    EXPECT_EQ(count("map_screen_setup"), 1);
}

TEST_F(Production, WithoutAFreeSlotNoLiveUnitIsTouched)
{
    // Every slot in use; $FFCD42 still names slot 32 from an earlier count.
    unit(32, 7, 7, 11);
    unit(33, 8, 8, 11);
    bench.ram8(unit_record(32) + unit::FLAGS, 0xFF);
    bench.ram32(FREE_SLOT, unit_record(32));
    menu_answers = {buy(1, 0), buy(-1, 0), buy(0, 0)};
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(count("mark_unit_visibility"), 0); // the purchase refused
    EXPECT_EQ(count("type_info_screen"), 1);     // the data page still shown
    EXPECT_EQ(bench.peek8(unit_record(32)), 7);
    EXPECT_EQ(bench.peek16(unit_record(32) + unit::TYPE), 11);
    EXPECT_EQ(bench.peek8(unit_record(32) + unit::FLAGS), 0xFF);
    EXPECT_EQ(bench.peek32(army_record(2)), 400u);
    EXPECT_EQ(numbers[1].first, 0u);
}


// A purchase with the real printers, menu engine set-up and fog marking. Stand-ins: the backdrop
// and the map-screen rebuild (whole screens: VDP reset, art and maps not in this image) and the
// menu's pick (the player's choice).
struct ProductionReal : TypeList {
    void SetUp() override
    {
        TypeList::SetUp();
        real_list_screen();
        menu_answers_at(0x007D6A, "menu_run_at");
        for (uint32_t t : {0x0EF257u, 0x0EF25Eu, 0x0EF266u, 0x0EF26Bu, 0x0EF270u, 0x0EF274u, 0x0EF27Au})
            ASSERT_TRUE(bench.rom().text(t, "AB"));
        // The list item: the WorkList's types, drawn by the row drawer, bought by create_unit_at_cursor.
        ASSERT_TRUE(bench.rom().menu(0x00FA4E, {MenuItem::list(0, 0x00FB48, 0x00FC78)}));
        all_units_free();
        army(2, 400, 30, 4);
        for (unsigned s = 30; s < 32; ++s)
            unit(s, 1, 1, 10);
        bench.ram8(unit_record(32), 0xFF);
        bench.ram8(unit_record(33), 0xFF);
        bench.ram8(DEPLOY_MASK, 0x0F);
        cursor_cell(20, 21);
    }
    bool seen(int row, int column) const
    {
        int i = row * 64 + column;
        return (bench.peek8(0xFF4000 + static_cast<uint32_t>(i >> 3)) >> (i & 7)) & 1;
    }
};

TEST_F(ProductionReal, ABoughtUnitSeesItsCell)
{
    bench.ram_fill(0xFF4000, 512, 0);
    bench.ram8(BOUND_COLUMN_MIN, 0);
    bench.ram8(BOUND_ROW_MIN, 0);
    bench.ram8(BOUND_COLUMN_MAX, 64);
    bench.ram8(BOUND_ROW_MAX, 64);
    menu_answers = {{1, 0x00FC78, WORK_LIST_ENTRIES}};
    ASSERT_TRUE(bench.call(0x00F948));
    EXPECT_EQ(bench.peek32(army_record(2)), 0u);
    EXPECT_EQ(bench.peek8(unit_record(32)), 21);
    EXPECT_EQ(bench.peek8(unit_record(32) + 1), 20);
    EXPECT_EQ(bench.peek16(unit_record(32) + unit::TYPE), 10);
    EXPECT_TRUE(seen(21, 20));
    EXPECT_FALSE(seen(1, 1)); // only the bought unit is marked
    EXPECT_EQ(count("map_screen_setup"), 1);
}

} // namespace
