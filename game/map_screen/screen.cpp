// The map screen on the display: its set-up (the map view or, during a computer turn played
// without it, the whole-map view), the reset that starts every full screen, the panel frame,
// the tile sets and unit colours in VRAM.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t LOAD_PALETTE_TABLE = 0x008284;
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
} // namespace

// $009F38: builds or refreshes the map screen; the whole-map view while the Computer-turn
// display flag is set.
void map_screen_setup()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc_w(EQ)) {
        // The whole-map view.
        clr_b(absl(MAP_CURSOR_OBJECT + 8));
        KIT_CALL(0x009F46, jsr(EA_ABSL), 0x00A138); // screen_reset
        move_b(imm(5), absl(VBLANK_MODE));
        lea(absl(MAP_PALETTE), 0);
        KIT_CALL(0x009F5A, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
        KIT_CALL(0x009F60, jsr(EA_ABSL), 0x00A0B8); // panel_strip_load
        KIT_CALL(0x009F66, jsr(EA_ABSL), 0x009A52); // status_panel_draw
        clr_b(ram(WHOLE_MAP_FOG));
        lea(ram(cell(PLANE_A, 1, 1)), 1);
        move_w(imm(0xC081), dn(2));
        move_w(imm(0x8174), absl(VDP_CONTROL));
        KIT_CALL(0x009F80, jsr(EA_ABSL), 0x01342C); // bitmap_view_setup
        move_w(imm(0x0E86), absl(COLOUR_BUFFER + 0x16));
        move_w(imm(0x044C), absl(COLOUR_BUFFER + 0x36));
        move_w(imm(0x02C2), absl(COLOUR_BUFFER + 0x56));
        move_w(imm(0x00CC), absl(COLOUR_BUFFER + 0x76));
        clr_w(absl(COLOUR_BUFFER + 0x1A));
        clr_w(absl(COLOUR_BUFFER + 0x3A));
        clr_w(absl(COLOUR_BUFFER + 0x7A));
        KIT_RTS();
    }
    at(0x009FBA);
    tst_b(absl(VBLANK_MODE));
    if (!bcc(EQ)) {
        // Another screen is showing: display off, planes and objects cleared.
        move_w(imm(0x8134), absl(VDP_CONTROL));
        clr_b(ram(DISPLAY_READY));
        move_b(imm(1), absl(VBLANK_MODE));
        lea(absl(PLANE_A), 6);
        move_w(imm(PLANE_A_CLEARED_LONGS - 1), dn(7));
        do {
            at(0x009FE0);
            clr_l(postinc(6));
        } while (dbf(7));
        lea(absl(PLANE_B), 6);
        move_w(imm(PLANE_B_CLEARED_LONGS - 1), dn(7));
        do {
            at(0x009FF0);
            clr_l(postinc(6));
        } while (dbf(7));
        KIT_CALL(0x009FF6, jsr(EA_ABSL), 0x0143E6); // objects_pool_init
    }
    // The map screen.
    at(0x009FFC);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(0x8B02), absl(VDP_CONTROL));
    move_w(imm(0x8C89), absl(VDP_CONTROL));
    KIT_CALL(0x00A012, jsr(EA_ABSL), FRAME_TICK);
    clr_b(ram(DISPLAY_READY));
    clr_b(absl(VBLANK_MODE));
    // The cursor object in the palette line of the army pair.
    lea(ram(MAP_CURSOR_OBJECT), 0);
    moveq(0, 7);
    move_b(ram(CURRENT_ARMY_NUMBER), dn(7));
    lsr_w(1, 7);
    lsl_w(8, 7);
    lsl_w(5, 7);
    addi_w(0x8001, dn(7));
    move_w(dn(7), disp(0, 10));
    move_b(imm(9), disp(0, 8));
    clr_w(disp(0, 4));
    clr_w(disp(0, 6));
    KIT_CALL(0x00A048, bsr_w, 0x009CD8); // cursor_object_place
    lea(absl(MAP_PALETTE), 0);
    cmpi_b(3, ram(GROUND_CONDITION));
    if (!bcc(CS))
        lea(absl(MAP_PALETTE_WET), 0);
    at(0x00A060);
    KIT_CALL(0x00A060, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    KIT_CALL(0x00A066, bsr_w, 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x00A06A, bsr_w, 0x009A52); // status_panel_draw
    KIT_CALL(0x00A06E, jsr(EA_ABSL), FRAME_TICK);
    // The ten fixed sprite entries.
    move_l(imm(vram_write(0xD800)), absl(VDP_CONTROL));
    lea(absl(SPRITE_HEAD), 6);
    moveq(39, 7);
    do {
        at(0x00A086);
        move_w(postinc(6), absl(VDP_DATA));
    } while (dbf(7));
    move_b(imm(10), ram(SPRITE_COUNT_START));
    KIT_CALL(0x00A096, jsr(EA_ABSL), 0x01440C); // objects_pool_init_upper
    KIT_CALL(0x00A09C, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x00A0A8, jsr(EA_ABSL), FRAME_TICK);
    move_w(imm(0x8174), absl(VDP_CONTROL));
    KIT_RTS();
}

// $00A138: the start of a full screen: scroll words, plane buffers and sprite objects cleared,
// V-blank mode 1, one frame; the screen's width and scroll modes plain again.
void screen_reset()
{
    clr_w(absl(HSCROLL_A));
    clr_w(absl(HSCROLL_B));
    moveq(0, 6);
    lea(absl(PLANE_A), 6);
    move_w(imm(PLANE_A_CLEARED_LONGS - 1), dn(7));
    do {
        at(0x00A150);
        move_l(dn(6), postinc(6));
    } while (dbf(7));
    lea(absl(PLANE_B), 6);
    move_w(imm(PLANE_B_CLEARED_LONGS - 1), dn(7));
    do {
        at(0x00A160);
        move_l(dn(6), postinc(6));
    } while (dbf(7));
    clr_b(absl(SPRITE_COUNT_START));
    KIT_CALL(0x00A16C, jsr(EA_ABSL), 0x0143E6); // objects_pool_init
    move_b(imm(1), absl(VBLANK_MODE));
    KIT_CALL(0x00A17A, jsr(EA_ABSL), FRAME_TICK);
    move_w(imm(0x8C81), absl(VDP_CONTROL));
    move_w(imm(0x8B00), absl(VDP_CONTROL));
    KIT_RTS();
}

// $00A0EE: the status panel's frame and the weather icon (not while a computer turn shows
// only the compact line).
void status_panel_frame_draw()
{
    cmpi_b(1, ram(CPU_TURN_DISPLAY));
    if (!bcc(NE))
        KIT_RTS();
    at(0x00A0F8);
    lea(absl(PANEL_FRAME_MAP), 0);
    move_w(imm(0xA6B0), dn(0));
    moveq(37, 1);
    moveq(5, 2);
    lea(ram(cell(PLANE_A, 24, 1)), 1);
    KIT_CALL(0x00A10A, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    moveq(0, 0);
    move_b(ram(WEATHER_SHOWN), dn(0));
    lsl_w(3, 0);
    lea(absl(WEATHER_ICONS), 0);
    adda_w(dn(0), 0);
    move_w(postinc(0), absl(cell(PLANE_A, 27, 19)));
    move_w(postinc(0), absl(cell(PLANE_A, 27, 20)));
    move_w(postinc(0), absl(cell(PLANE_A, 28, 19)));
    move_w(postinc(0), ram(cell(PLANE_A, 28, 20)));
    KIT_RTS();
}

// $009D90: every tile set of the map screen into VRAM with the display off: the font, the map
// tiles, the unit overlay, the unit tiles and the panel frame.
void map_tiles_load()
{
    move_w(imm(0x8134), absl(VDP_CONTROL));
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW_POSITION));
    move_b(imm(1), ram(ANIM_COUNTDOWN_A));
    move_b(imm(1), ram(ANIM_COUNTDOWN_B));
    move_b(imm(1), ram(ANIM_COUNTDOWN_C));
    move_w(imm(0x0C0D), ram(GLYPH_COLOURS));
    KIT_CALL(0x009DB8, jsr(EA_ABSL), 0x0081FE); // upload_font
    clr_b(ram(DISPLAY_READY));
    move_l(imm(vram_write(0x0020)), absl(VDP_CONTROL));
    lea(absl(MAP_TILE_ART), 0);
    KIT_CALL(0x009DD2, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    move_l(imm(vram_write(0x7900)), absl(VDP_CONTROL));
    lea(absl(UNIT_OVERLAY), 0);
    moveq(95, 7);
    do {
        at(0x009DEA);
        move_w(postinc(0), absl(VDP_DATA));
    } while (dbf(7));
    move_l(imm(vram_write(0x79C0)), absl(VDP_CONTROL));
    lea(absl(MAP_ART_2), 0);
    KIT_CALL(0x009E04, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    KIT_CALL(0x009E08, bsr_w, 0x009E3C); // unit_tiles_colourise
    move_l(imm(vram_write(0xD600)), absl(VDP_CONTROL));
    lea(absl(PANEL_FRAME_ART), 0);
    KIT_CALL(0x009E1C, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    move_l(imm(vram_write(0x7640)), absl(VDP_CONTROL));
    lea(absl(MAP_ART_3), 0);
    KIT_CALL(0x009E30, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

// $009E3C: the 72 unit tiles to VRAM $B7E0, as stored or, with the army-colour setting 0,
// each group of 6 masked and overlaid.
void unit_tiles_colourise()
{
    lea(ram(WORK_AREA), 4);
    lea(absl(UNIT_TILE_ART), 0);
    KIT_CALL(0x009E46, jsr(EA_ABSW), 0x005B30); // decomp_art_to_ram
    move_l(imm(vram_write(0xB7E0)), absl(VDP_CONTROL));
    lea(ram(WORK_AREA), 5);
    lea(absl(VDP_DATA), 6);
    tst_b(absl(ARMY_COLOUR_SETTING));
    if (!bcc(EQ)) {
        move_w(imm(575), dn(7));
        do {
            at(0x009E6A);
            move_l(postinc(5), ind(6));
        } while (dbf(7));
        KIT_RTS();
    }
    at(0x009E72);
    moveq(11, 6);
    do {
        at(0x009E74);
        lea(absl(UNIT_MASK), 3);
        lea(absl(UNIT_OVERLAY), 4);
        moveq(47, 7);
        do {
            at(0x009E82);
            move_l(postinc(5), dn(5));
            and_l(postinc(3), dn(5));
            or_l(postinc(4), dn(5));
            move_l(dn(5), ind(6));
        } while (dbf(7));
    } while (dbf(6));
    KIT_RTS();
}

// $00A0B8: the tiles and tile map of the three-row panel strip under the whole-map view.
void panel_strip_load()
{
    move_w(imm(0xA607), ram(TEXT_BASE_WORD));
    move_l(imm(vram_write(0x03A0)), absl(VDP_CONTROL));
    lea(absl(STRIP_ART), 0);
    KIT_CALL(0x00A0CE, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(STRIP_MAP), 0);
    move_w(imm(0xA01D), dn(0));
    moveq(32, 1);
    moveq(2, 2);
    lea(absl(cell(PLANE_A, 27, 1)), 1);
    jmp(absl(UNPACK_TILEMAP_RECT));
    KIT_TAIL(UNPACK_TILEMAP_RECT);
}

// $009EE4: the text at A0 in big glyphs beside the whole-map view (only while the
// Computer-turn display flag is set); one frame.
void plane_b_text_print()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc(NE))
        KIT_RTS();
    at(0x009EEC);
    movem_l_to(D(0, 7) | A(1, 6), predec(7));
    move_w(imm(0xA022), ram(TEXT_TILE_WORD));
    lea(ram(cell(PLANE_B, 5, 34)), 1);
    KIT_CALL(0x009EFA, jsr(EA_ABSL), 0x008166); // print_pstring_big
    KIT_CALL(0x009F00, jsr(EA_ABSW), 0x005AC6); // wait_vblank
    movem_l_from(postinc(7), D(0, 7) | A(1, 6));
    KIT_RTS();
}

// $009F0A: the number in D1's low byte in big glyphs beside the whole-map view (only while
// the Computer-turn display flag is set); one frame.
void plane_b_number_print()
{
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc(NE))
        KIT_RTS();
    at(0x009F12);
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    move_w(imm(0xA02A), ram(TEXT_TILE_WORD));
    lea(ram(cell(PLANE_B, 8, 35)), 1);
    andi_l(0xFF, dn(1));
    moveq(1, 3);
    KIT_CALL(0x009F28, jsr(EA_ABSL), 0x0083AC); // print_number_big
    KIT_CALL(0x009F2E, jsr(EA_ABSW), 0x005AC6); // wait_vblank
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $00A192: the cursor's map cell: D1 column, D2 row, D3 index, A0 its MapCells byte.
void cursor_cell()
{
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    move_b(ram(CURSOR_ROW), dn(2));
    add_b(ram(ORIGIN_ROW), dn(2));
    move_w(dn(2), dn(3));
    lsl_w(6, 3);
    add_w(dn(1), dn(3));
    lea(ram(MAP_CELLS), 0);
    adda_w(dn(3), 0);
    KIT_RTS();
}

// $00A1B4: the current unit's cell: A6 the unit, D6 its index, A0 its MapCells byte, D0 the
// byte (N and Z from it).
void unit_map_cell()
{
    movea_l(ram(CURRENT_UNIT), 6);
    moveq(0, 6);
    move_b(ind(6), dn(6));
    lsl_w(6, 6);
    add_b(disp(6, unit::COLUMN), dn(6));
    lea(absl(MAP_CELLS_SIGN_EXTENDED), 0);
    adda_w(dn(6), 0);
    moveq(0, 0);
    move_b(ind(0), dn(0));
    KIT_RTS();
}

// $00A210: the menu of the 68 cell codes over the status panel; the confirmed pick into
// $FFCD70. The panel frame is drawn again afterwards.
void candidate_list_menu()
{
    lea(ram(cell(PLANE_A, 25, 2)), 1);
    moveq(35, 1);
    moveq(3, 2);
    moveq(0, 4);
    KIT_CALL(0x00A21A, jsr(EA_ABSW), 0x0050D4); // fill_word_rect
    lea(ram(WORK_LIST), 0);
    move_w(imm(2), disp(0, 2));
    clr_w(ind(0));
    lea(disp(0, 4), 1);
    moveq(0, 0);
    do {
        at(0x00A230);
        move_w(dn(0), postinc(1));
        addq_w(1, ind(0));
        addq_b(1, dn(0));
        cmpi_b(68, dn(0));
    } while (bcc(NE));
    move_w(imm(4), ram(0xFFCD32));
    move_w(imm(0x0901), ram(MENU_WINDOW));
    move_l(imm(0x02192404), ram(MENU_WINDOW_POSITION));
    lea(pcdisp(0x00A274), 0);
    KIT_CALL(0x00A254, jsr(EA_ABSL), 0x007C4E); // menu_build
    KIT_CALL(0x00A25A, jsr(EA_ABSL), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00A260, jsr(EA_ABSL), 0x007D64); // menu_run
    if (!bcc(EQ))
        move_b(disp(1, 1), ram(MENU_CHOICE));
    at(0x00A26E);
    KIT_CALL(0x00A26E, bsr_w, 0x00A0EE); // status_panel_frame_draw
    KIT_RTS();
}
