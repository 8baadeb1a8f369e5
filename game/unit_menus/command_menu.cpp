// The map command menu that the player can open while a computer army takes its turn.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t COMMAND_MENU_MAP = 0x03AFE6;
constexpr uint32_t COMMAND_MENU_PATTERNS = 0x03AEF4;
constexpr uint32_t COMMAND_MENU_ITEMS = 0x01016A;
} // namespace

// $0100CA: the command menu as a sprite window; after a handler or a cancel the map screen of
// the army's turn is restored.
void map_command_menu()
{
    // The port layer holds the automatic fast-forward off while the menu is up.
    KORV_PORT_HOOK(0x0100CA);
    clr_b(ram(LIST_CURSOR_ACTIVE));
    clr_b(ram(OBJECT_D188_ACTIVE));
    move_w(imm(0x0A13), ram(WINDOW_BUFFER));
    lea(absl(COMMAND_MENU_MAP), 0);
    lea(ram(WINDOW_TILES), 1);
    moveq(0, 0);
    KIT_CALL(0x0100E4, jsr(EA_ABSW), 0x005C60); // decomp_tilemap
    lea(absl(COMMAND_MENU_PATTERNS), 0);
    lea(ram(WORK_AREA), 4);
    KIT_CALL(0x0100F2, jsr(EA_ABSW), 0x005B30); // decomp_art_to_ram
    move_w(imm(1), absl(MENU_PER_ROW));
    move_w(imm(0x0003), absl(MENU_COLUMN_STEP));
    move_l(imm(0x01811F12), absl(MENU_WINDOW_POSITION));
    lea(pcdisp(COMMAND_MENU_ITEMS), 0);
    KIT_CALL(0x010114, jsr(EA_ABSW), 0x007C4E); // menu_build
    move_w(imm(15), ram(MENU_TILE_WORD));
    lea(ram(MENU_CURSOR_OBJECT), 0);
    move_w(imm(256), disp(0, 16));
    move_w(imm(144), disp(0, 20));
    KIT_CALL(0x01012E, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x010132, jsr(EA_ABSW), 0x007D64); // menu_run
    if (!bcc(EQ)) {
        clr_b(ram(MENU_OBJECT_ACTIVE));
        clr_b(ram(OBJECT_D188_ACTIVE));
        clr_b(ram(MAP_CURSOR_ACTIVE));
        KIT_CALL_COMPUTED(0x010144, jsr(EA_IND), m68k_regs.a[0]);
    }
    // The map screen of the turn: fog, the display flag, the screen, the panel.
    at(0x010146);
    clr_b(ram(MENU_OBJECT_ACTIVE));
    KIT_CALL(0x01014A, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_CALL(0x010150, jsr(EA_ABSL), 0x008CB0); // cpu_turn_display_update
    KIT_CALL(0x010156, jsr(EA_ABSL), 0x009F38); // map_screen_setup
    KIT_CALL(0x01015C, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x010162, jsr(EA_ABSL), 0x009A52); // status_panel_draw
    KIT_RTS();
}
