// The titled pop-up menu window, the full-screen window backdrop of the lists, and the exit
// that hides the menu object.
#include "game/kit/kit.h"
#include "game/unit_menus/menus_kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
// The 40 x 28 cells of one plane of the backdrop: the tile map at `map` with base word `base`.
template <uint32_t SITE>
bool backdrop_plane(uint32_t map, uint16_t base, uint32_t buffer)
{
    lea(absl(map), 0);
    move_w(imm(base), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    lea(absl(buffer), 1);
    MENUS_CALL_OR_LEAVE(SITE, bsr_w, 0x00829A); // unpack_tilemap_rect
    return false;
}
} // namespace

// $00F766 (also $011882, $0118CC): hides the menu object.
void menu_object_hide()
{
    clr_b(ram(MENU_OBJECT_ACTIVE));
    KIT_RTS();
}

// $00F78E: the titled menu window over the screen; the player's choice as menu_run gives it.
void show_menu_screen()
{
    move_l(an(0), predec(7));
    move_l(an(1), predec(7));
    lea(absl(MENU_PATTERNS), 0);
    lea(absl(WORK_AREA), 4);
    KIT_CALL(0x00F79E, jsr(EA_ABSW), 0x005B30); // decomp_art_to_ram
    lea(absl(MENU_FRAME_RECORD), 6);
    movea_l(absl(MENU_FRAME_RECORD + 2), 0);
    lea(absl(WINDOW_TILES), 1);
    clr_w(dn(0));
    KIT_CALL(0x00F7B6, jsr(EA_ABSW), 0x005C60); // decomp_tilemap
    move_w(imm(1), absl(MENU_PER_ROW));
    move_w(imm(0x0003), absl(MENU_COLUMN_STEP));
    move_l(imm(0x01840B04), absl(MENU_WINDOW_POSITION));
    move_w(imm(0x060A), absl(WINDOW_BUFFER));
    move_w(imm(16), absl(TEXT_TILE_WORD));
    lea(absl(MENU_CURSOR_OBJECT), 0);
    move_w(imm(164), disp(0, 16));
    move_w(imm(144), disp(0, 20));
    movea_l(postinc(7), 0); // the title
    lea(absl(WINDOW_TILES + 14), 1);
    KIT_CALL(0x00F7FE, bsr_w, 0x008166); // print_pstring_big
    move_w(absl(TEXT_TILE_WORD), absl(MENU_TILE_WORD));
    movea_l(postinc(7), 0); // the item table
    KIT_CALL(0x00F80E, bsr_w, 0x007C4E); // menu_build
    KIT_CALL(0x00F812, bsr_w, 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00F816, bsr_w, 0x007D64); // menu_run
    KIT_RTS();
}

// $00F81C: clears the screen and draws the full-screen backdrop, its palette and the army's
// colour pair; the menu grid for a three-column list.
void draw_window_backdrop()
{
    KIT_CALL(0x00F81C, bsr_w, 0x00A138); // screen_reset
    move_l(imm(0x02032414), absl(MENU_WINDOW_POSITION));
    move_l(imm(0x43A00000), absl(0xC00004));
    lea(absl(BACKDROP_PATTERNS), 0);
    KIT_CALL(0x00F83A, jsr(EA_ABSW), 0x005B1E); // decomp_art_to_vram
    if (backdrop_plane<0x00F852>(BACKDROP_MAP_A, 0x801D, PLANE_A))
        return;
    if (backdrop_plane<0x00F86A>(BACKDROP_MAP_B, 0x401D, PLANE_B))
        return;
    lea(absl(BACKDROP_PALETTE), 0);
    KIT_CALL(0x00F874, bsr_w, 0x008284); // load_palette_table
    // Armies 2k and 2k+1 share a colour pair.
    move_b(absl(CURRENT_ARMY_NUMBER), dn(6));
    andi_w(0x00FE, dn(6));
    lsl_w(1, 6);
    lea(pcdisp(BACKDROP_COLOURS), 6);
    move_l(index(6, 0, xd_w(6)), absl(ARMY_COLOURS));
    clr_b(absl(MAP_CURSOR_ACTIVE));
    move_w(imm(0x8152), ram(TEXT_TILE_WORD));
    move_w(imm(3), ram(MENU_PER_ROW));
    move_w(imm(0x0C04), ram(MENU_COLUMN_STEP));
    KIT_RTS();
}
