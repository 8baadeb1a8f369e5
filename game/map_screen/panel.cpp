// The status panel below the map view: the army, its funds and the date; the cursor cell's
// coordinates, terrain and site bar; the unit on that cell; or the compact line of a computer
// turn played without the map display.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PRINT_8CHAR_TILES = 0x008124;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
} // namespace

// $009A52: the status panel's contents for the current army and the cursor cell, then one
// frame step.
void status_panel_draw()
{
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW_POSITION));
    cmpi_b(1, absl(CPU_TURN_DISPLAY));
    if (bcc_w(EQ)) {
        // The compact line of row 28.
        at(0x009B9A);
        movea_l(absl(CURRENT_ARMY), 0);
        lea(disp(0, army::NAME), 0);
        lea(ram(cell(PLANE_A, 28, 3)), 1);
        KIT_CALL(0x009BA8, jsr(EA_ABSL), PRINT_8CHAR_TILES);
        addq_l(6, an(1));
        lea(absl(LABEL_FUNDS), 0);
        KIT_CALL(0x009BB6, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        movea_l(absl(CURRENT_ARMY), 0);
        move_l(ind(0), dn(1));
        moveq(5, 3);
        KIT_CALL(0x009BC6, jsr(EA_ABSL), PRINT_NUMBER);
        addq_l(4, an(1));
        KIT_CALL(0x009BCE, bsr_w, 0x009BD8); // panel_date_print
        jmp(absl(0x01405A));
        KIT_TAIL(0x01405A); // frame_tick
    }
    lea(absl(LABEL_COLUMN), 0);
    lea(ram(cell(PLANE_A, 25, 2)), 1);
    KIT_CALL(0x009A70, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(LABEL_ROW), 0);
    lea(ram(cell(PLANE_A, 25, 7)), 1);
    KIT_CALL(0x009A80, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(LABEL_FUNDS), 0);
    lea(ram(cell(PLANE_A, 25, 22)), 1);
    KIT_CALL(0x009A90, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    // The army's name, or the edit mode's text in terrain editing.
    movea_l(absl(CURRENT_ARMY), 0);
    lea(disp(0, army::NAME), 0);
    cmpi_b(1, ram(EDIT_MODE));
    if (!bcc(NE))
        lea(absl(EDIT_MODE_NAME), 0);
    at(0x009AAE);
    lea(ram(cell(PLANE_A, 25, 12)), 1);
    KIT_CALL(0x009AB2, jsr(EA_ABSL), PRINT_8CHAR_TILES);
    movea_l(absl(CURRENT_ARMY), 0);
    move_l(ind(0), dn(1));
    moveq(5, 3);
    lea(ram(cell(PLANE_A, 25, 23)), 1);
    KIT_CALL(0x009AC6, jsr(EA_ABSL), PRINT_NUMBER);
    KIT_CALL(0x009ACC, bsr_w, 0x009BD8); // panel_date_print
    lea(absl(LABEL_SITE), 0);
    lea(ram(cell(PLANE_A, 28, 22)), 1);
    KIT_CALL(0x009ADA, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    KIT_CALL(0x009AE0, bsr_w, 0x009C14); // panel_cell_print
    KIT_CALL(0x009AE4, jsr(EA_ABSL), 0x012620); // unit_under_cursor
    bool shown = false;
    if (!bcc_w(EQ)) {
        tst_b(disp(1, unit::FLAGS));
        shown = !bcc_w(MI);
    }
    if (shown) {
        move_l(an(1), predec(7));
        move_l(an(0), predec(7));
        lea(ram(cell(PLANE_A, 27, 2)), 1);
        KIT_CALL(0x009AFE, jsr(EA_ABSL), PRINT_8CHAR_TILES);
        move_w(imm(0xE0DF), ram(TEXT_TILE_WORD));
        cmpi_b(2, absl(CPU_TURN_DISPLAY));
        if (!bcc(NE))
            move_w(imm(0xE032), ram(TEXT_TILE_WORD));
        at(0x009B1A);
        movea_l(postinc(7), 4);
        movea_l(postinc(7), 6);
        // Strength, in a form chosen by its value.
        moveq(0, 1);
        move_b(disp(6, unit::STATUS), dn(1));
        andi_b(unit::STATUS_STRENGTH, dn(1));
        lea(ram(cell(PLANE_A, 27, 11)), 1);
        move_b(imm(0x0B), ram(GLYPH_INK));
        KIT_CALL(0x009B32, jsr(EA_ABSL), 0x00C968); // panel_digit_label_print
        move_b(imm(0x0C), ram(GLYPH_INK));
        // Kind code.
        moveq(0, 0);
        move_b(disp(4, unit_type::KIND), dn(0));
        lea(ram(cell(PLANE_A, 27, 16)), 1);
        KIT_CALL(0x009B48, jsr(EA_ABSL), 0x010AF2); // print_value_0EF093
        // Experience bar in the palette line of the unit's army pair.
        moveq(0, 1);
        move_b(disp(6, unit::EXPERIENCE), dn(1));
        divu(imm(10), 1, 0x009B54);
        moveq(0, 0);
        move_b(disp(6, unit::ARMY), dn(0));
        lsr_w(1, 0);
        lsl_w(8, 0);
        lsl_w(5, 0);
        addi_w(0x8019, dn(0));
        lea(ram(cell(PLANE_A, 28, 6)), 1);
        KIT_CALL(0x009B6C, bsr_w, 0x00A1D0); // panel_bar_draw
        lea(absl(LABEL_EXPERIENCE), 0);
        lea(ram(cell(PLANE_A, 28, 3)), 1);
        KIT_CALL(0x009B7A, jsr(EA_ABSL), PRINT_PSTRING_TILES);
        bra();
    } else {
        // No unit to show: the unit area blank.
        at(0x009B82);
        lea(ram(cell(PLANE_A, 27, 2)), 1);
        moveq(16, 1);
        moveq(1, 2);
        move_w(imm(PANEL_BLANK), dn(4));
        KIT_CALL(0x009B8E, jsr(EA_ABSW), 0x0050D4); // fill_word_rect
    }
    at(0x009B92);
    KIT_CALL(0x009B92, jsr(EA_ABSL), 0x01405A); // frame_tick
    KIT_RTS();
}

// $009BD8: the campaign date from one cell after A1: year, separator, month, separator, day.
void panel_date_print()
{
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(ram(DATE_YEAR), dn(1));
    moveq(1, 3);
    KIT_CALL(0x009BE2, bsr_w, PRINT_NUMBER);
    lea(absl(DATE_SEPARATOR), 0);
    KIT_CALL(0x009BEC, bsr_w, PRINT_PSTRING_TILES);
    moveq(0, 1);
    move_b(ram(DATE_MONTH), dn(1));
    moveq(1, 3);
    KIT_CALL(0x009BF8, bsr_w, PRINT_NUMBER);
    lea(absl(DATE_SEPARATOR), 0);
    KIT_CALL(0x009C02, bsr_w, PRINT_PSTRING_TILES);
    moveq(0, 1);
    move_b(ram(DATE_DAY), dn(1));
    moveq(1, 3);
    KIT_CALL(0x009C0E, bsr_w, PRINT_NUMBER);
    KIT_RTS();
}

// $009C14: the cursor cell's map column and row, terrain name, terrain value and site bar.
void panel_cell_print()
{
    moveq(0, 1);
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    moveq(1, 3);
    lea(absl(cell(PLANE_A, 25, 4)), 1);
    KIT_CALL(0x009C26, bsr_w, PRINT_NUMBER);
    moveq(0, 1);
    move_b(ram(CURSOR_ROW), dn(1));
    add_b(ram(ORIGIN_ROW), dn(1));
    moveq(1, 3);
    lea(absl(cell(PLANE_A, 25, 9)), 1);
    KIT_CALL(0x009C3C, bsr_w, PRINT_NUMBER);
    moveq(0, 1);
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    add_b(ram(ORIGIN_ROW), dn(2));
    lea(absl(cell(PLANE_A, 27, 21)), 1);
    KIT_CALL(0x009C5A, bsr_w, 0x009CAE); // table_text_print
    lea(absl(TERRAIN_VALUES), 6);
    moveq(0, 1);
    move_b(index(6, 0, xd_w(0)), dn(1));
    moveq(1, 3);
    lea(ram(cell(PLANE_A, 27, 30)), 1);
    KIT_CALL(0x009C70, bsr_w, PRINT_NUMBER);
    lea(absl(LABEL_TERRAIN_VALUE), 0);
    KIT_CALL(0x009C7A, bsr_w, PRINT_PSTRING_TILES);
    KIT_CALL(0x009C7E, bsr_w, 0x00A192);        // cursor_cell
    KIT_CALL(0x009C82, jsr(EA_ABSL), 0x00CA00); // cell_terrain_value
    // The site bar's colour from the low nibble: 8 is the plain bar.
    andi_w(0x000F, dn(0));
    cmpi_w(8, dn(0));
    if (!bcc(NE)) {
        move_w(imm(0x801B), dn(0));
        bra();
    } else {
        at(0x009C98);
        lsl_w(4, 0);
        lsl_w(8, 0);
        addi_w(0x8019, dn(0));
    }
    at(0x009CA0);
    divu(imm(10), 1, 0x009CA0);
    lea(ram(cell(PLANE_A, 28, 25)), 1);
    KIT_CALL(0x009CA8, bsr_w, 0x00A1D0); // panel_bar_draw
    KIT_RTS();
}

// $009CAE: the terrain name of cell D1/D2 at A1; D0.w := its terrain class.
void table_text_print()
{
    KIT_CALL(0x009CAE, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    move_w(dn(0), predec(7));
    lea(absl(TERRAIN_NAMES), 0);
    lsl_w(3, 0);
    adda_w(dn(0), 0);
    KIT_CALL(0x009CC0, bsr_w, PRINT_8CHAR_TILES);
    move_w(postinc(7), dn(0));
    KIT_RTS();
}

// $00A1D0: a 13-cell bar at A1 for a value of D1.w half cells: full cells of the word D0, a
// half cell of D0 + 1, empty cells of the word 0.
void panel_bar_draw()
{
    movem_l_to(D(0, 1) | A(1, 1), predec(7));
    lsr_w(1, 1);
    if (!bcc(EQ)) {
        subq_w(1, dn(1));
        moveq(0, 2);
        move_w(dn(0), dn(4));
        KIT_CALL(0x00A1DE, jsr(EA_ABSL), 0x0050D4); // fill_word_rect
    }
    at(0x00A1E4);
    movem_l_from(postinc(7), D(0, 1) | A(1, 1));
    move_w(dn(1), dn(6));
    andi_w(0xFFFE, dn(6));
    adda_w(dn(6), 1);
    lsr_w(1, 6);
    btst(imm(0), dn(1));
    if (!bcc(EQ)) {
        addq_w(1, dn(0));
        move_w(dn(0), postinc(1));
        addq_w(1, dn(6));
    }
    at(0x00A1FE);
    moveq(12, 1);
    sub_w(dn(6), dn(1));
    if (!bcc(MI)) {
        moveq(0, 2);
        moveq(0, 4);
        KIT_CALL(0x00A208, jsr(EA_ABSL), 0x0050D4); // fill_word_rect
    }
    at(0x00A20E);
    KIT_RTS();
}
