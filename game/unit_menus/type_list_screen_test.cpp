// The type list screen: the list of every class, the kind window's return, and the stepping
// of the type offered for a kind.
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint8_t LIST_KIND = 7;
constexpr uint32_t AVAILABILITY_ROWS = 0x0280EC;
constexpr uint32_t COUNTRY_MASKS = 0x0099AA;

struct TypeScreen : MenusBench {
    // A menu answer on the first WorkList entry.
    static MenuAnswer pick(int32_t result, uint32_t handler = 0) { return {result, handler, WORK_LIST_ENTRIES}; }
    int handler_result = 1;
    uint32_t build_mask = 0;
    void SetUp() override
    {
        MenusBench::SetUp();
        // stand-ins: the backdrop, the printer, the list build and the menu engine are screens noted with their
        // arguments; the menu pick and the handler are the case's
        note(0x007D5E, "menu_clear_list_pointer");
        note(0x00F81C, "draw_window_backdrop");
        note(0x008166, "print_pstring_big", [this] {
            EXPECT_EQ(a(0), 0x0EF622u);
            EXPECT_EQ(a(1) & 0xFFFFFF, 0xFF8C0Cu);
        });
        note(0x00F8BA, "build_type_list", [this] { build_mask = d(0); });
        note(0x007C4E, "menu_build", [this] { EXPECT_EQ(a(0), 0x00FB3Cu); });
        menu_answers_at(0x007D6A, "menu_run_at");
        note(0x00ABC0, "handler", [this] {
            EXPECT_EQ(bench.peek8(COST_WARNING_OFF), 1);
            m68k_regs.d[0] = static_cast<uint32_t>(handler_result);
            flags_from_d0();
        });
        // stand-in: the real map screen set-up redraws the whole screen
        note(0x009F38, "map_screen_setup");
        // Masks: index 1 opens every country, index 0 none.
        ASSERT_TRUE(bench.rom().longs(COUNTRY_MASKS, {0, 0xFFFFFFFF}));
        army(0, 0, 0, 1, 4);
        bench.ram16(TEXT_TILE_WORD, 0x1111);
        bench.ram16(MENU_TILE_WORD, 0x8170);
    }
    // Type t of `kind`, open to the army's country or not.
    void offer(unsigned t, uint8_t kind, bool open)
    {
        type(t, kind, 0);
        ASSERT_TRUE(bench.rom().be8(AVAILABILITY_ROWS + 12 * t + 6, open ? 1 : 0));
    }
    uint16_t offered() const { return bench.peek16(PRODUCTION_SLOTS + 8 * LIST_KIND); }
    void choose(unsigned t)
    {
        bench.ram16(PRODUCTION_SLOTS + 8 * LIST_KIND, static_cast<uint16_t>(t));
        bench.ram32(WORK_LIST_ENTRIES, unit_type_record(t));
    }
};

TEST_F(TypeScreen, TheKindWindowsAnswerKeepsOrClosesTheList)
{
    offer(5, LIST_KIND, true);
    choose(5);
    handler_result = 1;
    menu_answers = {pick(1, 0x00ABC0), pick(0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(joined(), "menu_clear_list_pointer draw_window_backdrop print_pstring_big build_type_list menu_build "
                        "menu_run_at handler draw_window_backdrop print_pstring_big build_type_list menu_build "
                        "menu_run_at map_screen_setup");
    EXPECT_EQ(build_mask, 15u);
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
    trace.clear();
    handler_result = 0;
    menu_answers = {pick(1, 0x00ABC0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(joined(), "menu_clear_list_pointer draw_window_backdrop print_pstring_big build_type_list menu_build "
                        "menu_run_at handler map_screen_setup");
}

TEST_F(TypeScreen, SteppingInPlayIsIgnored)
{
    offer(5, LIST_KIND, true);
    offer(6, LIST_KIND, true);
    choose(5);
    bench.ram8(EDIT_MODE, 0);
    menu_answers = {pick(-1, 0x00ABC0), pick(0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(offered(), 5);
    EXPECT_EQ(count("build_type_list"), 1);
}

TEST_F(TypeScreen, SteppingFindsTheNextOpenTypeOfTheKindAndWraps)
{
    bench.ram8(EDIT_MODE, 1);
    offer(689, LIST_KIND, true);
    offer(0, 5, true);      // another kind
    offer(1, LIST_KIND, false);  // closed to the country
    offer(2, LIST_KIND, true);
    offer(3, LIST_KIND, true);
    choose(689);
    menu_answers = {pick(-1, 0x00ABC0), pick(-1, 0x00ABC0), pick(0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(offered(), 3); // 689 -> 2 -> 3
    // Rebuilt from the list: the backdrop and heading are not drawn again.
    EXPECT_EQ(count("draw_window_backdrop"), 1);
    EXPECT_EQ(count("build_type_list"), 3);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x8170);
}

TEST_F(TypeScreen, TheOnlyOpenTypeIsStoredAgain)
{
    bench.ram8(EDIT_MODE, 1);
    offer(40, LIST_KIND, true);
    choose(40);
    menu_answers = {pick(-1, 0x00ABC0), pick(0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(offered(), 40);
    EXPECT_EQ(count("build_type_list"), 2);
}

TEST_F(TypeScreen, NoOpenTypeOfTheKindEndsTheSearch)
{
    bench.ram8(EDIT_MODE, 1);
    offer(40, LIST_KIND, false);
    choose(40);
    menu_answers = {pick(-1, 0x00ABC0), pick(0)};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(offered(), 40);
    EXPECT_EQ(count("build_type_list"), 1);
    EXPECT_EQ(count("menu_run_at"), 2);
}


// The screen with the real printer, type list build and menu set-up. Stand-ins: the backdrop and
// the map-screen rebuild (whole screens: VDP reset, art and maps not in this image) and the
// menu's pick (the player's choice).
struct TypeScreenReal : MenusBench {
    void SetUp() override
    {
        MenusBench::SetUp();
        real_list_screen();
        menu_answers_at(0x007D6A, "menu_run_at");
        ASSERT_TRUE(bench.rom().text(0x0EF622, "TYPES"));
        ASSERT_TRUE(bench.rom().menu(0x00FB3C, {MenuItem::list(0, 0x00FB48, 0x00ABC0)}));
        for (unsigned k = 0; k < 64; ++k)
            bench.ram16(PRODUCTION_SLOTS + 8 * k, 0xFFFF);
        // Kind 2 offers type 6 (class 3), kind 7 type 5 (class 0), kind 9 type 8 (class 1).
        type(6, 2, 0xFC | 3);
        type(5, LIST_KIND, 0xFC | 0);
        type(8, 9, 0xFC | 1);
        bench.ram16(PRODUCTION_SLOTS + 8 * 2, 6);
        bench.ram16(PRODUCTION_SLOTS + 8 * LIST_KIND, 5);
        bench.ram16(PRODUCTION_SLOTS + 8 * 9, 8);
        army(0, 0, 0, 1, 4);
        m68k_write16(0xC00004, 0x8F02); // the VDP's address step: 2
    }
};

TEST_F(TypeScreenReal, ListsEveryClassInKindOrderAndLeavesOnCancel)
{
    menu_answers = {{0, 0, 0}};
    ASSERT_TRUE(bench.call(0x00FA80));
    EXPECT_EQ(bench.peek16(WORK_LIST_COUNT), 3);
    EXPECT_EQ(bench.peek16(WORK_LIST_STRIDE), 4);
    const unsigned listed[3] = {6, 5, 8};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bench.peek32(WORK_LIST_ENTRIES + 4 * i), unit_type_record(listed[i])) << i;
        EXPECT_EQ(bench.peek32(0xFFE420 + 14 * i + 2) & 0xFFFFFF, WORK_LIST_ENTRIES + 4 * i) << i;
    }
    EXPECT_EQ(bench.peek32(0xFFE420 + 14 * 3), 0xFFFFFFFFu);
    EXPECT_EQ(count("map_screen_setup"), 1);
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
}

} // namespace
