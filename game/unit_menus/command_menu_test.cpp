// The map command menu: its window and items, the handler, and the map screen of the turn
// restored after it; the port layer's speed-up held off at entry.
#include "game/unit_menus/unit_menus_test_support.h"
#include "port/fastforward/auto_ff.h"
#include "port/hook/port_game_hook.h"
#include "runtime/interp/interp.h"

namespace {

using namespace menus_test;

int port_hook(uint32_t pc) { return static_cast<int>(port_game_hook(pc)); }
int refuse_menu(uint32_t pc) { return pc == 0x0100CA ? 1 : 0; }

struct CommandMenu : MenusBench {
    uint8_t cursor_at_handler = 0xAA, menu_at_handler = 0xAA;
    void SetUp() override
    {
        MenusBench::SetUp();
        // stand-ins: the window's art and map, the menu engine, the fog and the computer's display step are screens
        // noted in order with what they see
        note(0x005C60, "decomp_tilemap", [this] {
            EXPECT_EQ(a(0), 0x03AFE6u);
            EXPECT_EQ(a(1) & 0xFFFFFF, WINDOW_TILES);
            EXPECT_EQ(d(0), 0u);
            EXPECT_EQ(bench.peek16(WINDOW_BUFFER), 0x0A13);
        });
        note(0x005B30, "decomp_art_to_ram", [this] {
            EXPECT_EQ(a(0), 0x03AEF4u);
            EXPECT_EQ(a(4) & 0xFFFFFF, WORK_AREA);
        });
        note(0x007C4E, "menu_build", [this] {
            EXPECT_EQ(a(0), 0x01016Au);
            EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x01811F12u);
            EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x0003);
            EXPECT_EQ(bench.peek16(MENU_PER_ROW), 1);
        });
        note(0x007D5E, "menu_clear_list_pointer");
        note(0x00ABC0, "handler", [this] {
            cursor_at_handler = bench.peek8(MAP_CURSOR_ACTIVE);
            menu_at_handler = bench.peek8(MENU_OBJECT_ACTIVE);
        });
        note(0x0126E4, "apply_visibility_map");
        note(0x008CB0, "cpu_turn_display_update");
        // stand-ins: the map screen set-up and the panel redraws are checked by their order
        note(0x009F38, "map_screen_setup");
        note(0x00A0EE, "status_panel_frame_draw");
        note(0x009A52, "status_panel_draw");
        for (uint32_t active : {LIST_CURSOR_ACTIVE, OBJECT_D188_ACTIVE, MAP_CURSOR_ACTIVE})
            bench.ram8(active, 9);
    }
    void TearDown() override { interp_set_hooks(nullptr, 0, nullptr); }
};

TEST_F(CommandMenu, ACancelRestoresTheMapScreenWithoutAHandler)
{
    note(0x007D64, "menu_run", [this] {
        EXPECT_EQ(bench.peek16(MENU_TILE_WORD), 15);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + 16), 256);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + 20), 144);
        bench.ram8(MENU_OBJECT_ACTIVE, 1);
        m68k_regs.d[0] = 0;
        flags_from_d0();
    });
    ASSERT_TRUE(bench.call_keeping(0x0100CA, {"d0-d7/a0-a6", "", std::nullopt}));
    EXPECT_EQ(joined(), "decomp_tilemap decomp_art_to_ram menu_build menu_clear_list_pointer menu_run "
                        "apply_visibility_map cpu_turn_display_update map_screen_setup status_panel_frame_draw "
                        "status_panel_draw");
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(OBJECT_D188_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(MAP_CURSOR_ACTIVE), 9); // the map cursor keeps its byte
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
}

TEST_F(CommandMenu, AChosenItemsHandlerRunsWithTheObjectsStopped)
{
    menu_result(0x007D64, 1, 0x00ABC0);
    ASSERT_TRUE(bench.call_keeping(0x0100CA, {"d0-d7/a0-a6", "", std::nullopt}));
    EXPECT_EQ(joined(), "decomp_tilemap decomp_art_to_ram menu_build menu_clear_list_pointer menu_run handler "
                        "apply_visibility_map cpu_turn_display_update map_screen_setup status_panel_frame_draw "
                        "status_panel_draw");
    EXPECT_EQ(cursor_at_handler, 0);
    EXPECT_EQ(menu_at_handler, 0);
}

TEST_F(CommandMenu, EnteringHoldsTheSpeedUpOff)
{
    static const uint32_t pcs[] = {0x0100CA};
    interp_set_hooks(pcs, 1, port_hook);
    AutoFastForward = 16;
    menu_result(0x007D64, 0);
    // stand-in: the menu build is noted with the fast-forward it sees
    note(0x007C4E, "menu_build", [] { EXPECT_EQ(AutoFastForward, 0); });
    ASSERT_TRUE(bench.call(0x0100CA));
    EXPECT_EQ(auto_ff.menu_suspension, 1u);
    auto_ff_menu_closed();
    auto_ff_reset();
}

TEST_F(CommandMenu, AHookAnswerOfOneLeavesAtOnce)
{
    static const uint32_t pcs[] = {0x0100CA};
    interp_set_hooks(pcs, 1, refuse_menu);
    menu_result(0x007D64, 0);
    ASSERT_TRUE(bench.call_keeping(0x0100CA, {"", "", std::nullopt}));
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 9);
}

} // namespace
