// The command menus of the unit in hand: the menu of a unit taken in hand, the menu after a
// move with its undo, the items each unit can give (the item mask) and the window's cursor.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace orders_ram;

// $00A7CA: the unit's command menu; a chosen item's handler follows, a cancel returns.
void command_menu_idle()
{
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW_POSITION));
    KIT_CALL(0x00A7D2, bsr_w, 0x00C7B4);        // status_panel_frame_draw_alt
    KIT_CALL(0x00A7D6, jsr(EA_ABSL), 0x01405A); // frame_tick
    KIT_CALL(0x00A7DC, bsr_w, 0x00AA2A);        // command_menu_item_mask
    lea(pcdisp(COMMAND_ITEMS), 0);
    KIT_CALL(0x00A7E4, bsr_w, 0x007C4E); // menu_build
    KIT_CALL(0x00A7E8, bsr_w, 0x00A9C2); // command_menu_cursor_setup
    KIT_CALL(0x00A7EC, bsr_w, 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00A7F0, bsr_w, 0x007D64); // menu_run
    if (bcc_w(EQ)) {
        // Cancelled: the cursor state stays as it was.
        at(0x00A896);
        clr_b(ram(MENU_CURSOR_ACTIVE));
        KIT_CALL(0x00A89A, bsr_w, 0x00A0EE); // status_panel_frame_draw
        KIT_RTS();
    }
    clr_b(ram(MENU_CURSOR_ACTIVE));
    jmp(ind(0));
    KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler
}

// $00A8BE: the menu after a move; a cancel takes the move back (cell, points, experience and
// the visibility bitmap as they were when the unit was taken in hand).
void after_move_menu()
{
    KIT_CALL(0x00A8BE, jsr(EA_ABSL), 0x00C7B4); // status_panel_frame_draw_alt
    KIT_CALL(0x00A8C4, jsr(EA_ABSL), 0x01405A); // frame_tick
    KIT_CALL(0x00A8CA, bsr_w, 0x00AA2A);        // command_menu_item_mask
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    move_b(disp(5, unit_type::KIND), dn(0));
    // Kinds 18 and 29-32 lose item bit 6 after a move.
    cmpi_b(18, dn(0));
    if (!bcc(EQ)) {
        cmpi_b(29, dn(0));
        if (bcc(CS))
            goto items;
        cmpi_b(33, dn(0));
        if (bcc(CC))
            goto items;
    }
    at(0x00A8E8);
    bclr(imm(6), ram(MENU_ITEM_BITS));
items:
    at(0x00A8EE);
    KIT_CALL(0x00A8EE, bsr_w, 0x00A192); // cursor_cell
    suba_w(imm(CELL_FLAGS_FROM_CELLS), 0);
    btst(imm(1), ind(0));
    if (!bcc(EQ)) {
        lea(absl(BOARDING_ITEMS), 0);
        bra();
    } else {
        at(0x00A904);
        lea(absl(AFTER_MOVE_ITEMS), 0);
    }
    at(0x00A90A);
    KIT_CALL(0x00A90A, bsr_w, 0x007C4E); // menu_build
    KIT_CALL(0x00A90E, bsr_w, 0x00A9C2); // command_menu_cursor_setup
    KIT_CALL(0x00A912, bsr_w, 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00A916, bsr_w, 0x007D64); // menu_run
    if (!bcc_w(EQ)) {
        clr_b(ram(MENU_CURSOR_ACTIVE));
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler
    }
    at(0x00A982);
    movea_l(ram(CURRENT_UNIT), 6);
    move_w(ram(UNIT_COPY + unit::ROW), ind(6));
    move_b(ram(UNIT_COPY + unit::SUPPLY), disp(6, unit::SUPPLY));
    move_b(ram(UNIT_COPY + unit::EXPERIENCE), disp(6, unit::EXPERIENCE));
    clr_b(ram(MENU_CURSOR_ACTIVE));
    clr_b(ram(MOVING_SPRITE_ACTIVE));
    lea(absl(VISIBILITY_COPY), 0);
    lea(absl(VISIBILITY_BITMAP), 1);
    move_w(imm(127), dn(7));
    do {
        at(0x00A9AE);
        move_l(postinc(0), postinc(1));
    } while (dbf(7));
    KIT_CALL(0x00A9B4, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    KIT_CALL(0x00A9BA, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    KIT_RTS();
}

// $00A9C2: the menu window of D0.b entries: the cursor picture for that count (the last for 5
// or more), the window tiles, the window rectangle and the cursor object's place.
void command_menu_cursor_setup()
{
    cmpi_b(5, dn(0));
    if (!bcc(CS))
        moveq(5, 0);
    at(0x00A9CA);
    // Mend: a menu of fewer than two entries takes the two-entry picture (the table has no
    // entry for it; the index would fall before the table).
    bool short_menu = d_b(0) < 2;
    subq_w(2, dn(0));
    if (short_menu)
        set_d_w(0, 0);
    mulu(imm(6), 0);
    lea(absl(CURSOR_PICTURES), 6);
    adda_w(dn(0), 6);
    move_l(an(6), predec(7));
    moveq(0, 1);
    move_b(ind(6), dn(1));
    moveq(0, 2);
    move_b(disp(6, 1), dn(2));
    subq_w(1, dn(1));
    subq_w(1, dn(2));
    movea_l(disp(6, 2), 0);
    lea(ram(WINDOW_TILES), 1);
    clr_w(dn(0));
    KIT_CALL(0x00A9F2, bsr_w, 0x005C60); // decomp_tilemap
    lea(absl(MENU_GRAPHICS), 0);
    lea(ram(WORK_AREA), 4);
    KIT_CALL(0x00AA00, bsr_w, 0x005B30); // decomp_art_to_ram
    movea_l(postinc(7), 6);
    move_l(imm(0x01811F0F), ram(MENU_WINDOW_POSITION));
    move_w(ind(6), ram(WINDOW_MAP));
    move_w(imm(16), ram(MENU_TILE_WORD));
    lea(ram(MENU_CURSOR_OBJECT), 0);
    move_w(imm(164), disp(0, O_X));
    move_w(imm(144), disp(0, O_Y));
    KIT_RTS();
}

// $00AA2A: the item-enable bits of the unit in hand's command menu, and the window's item words.
void command_menu_item_mask()
{
    movea_l(absl(CURRENT_UNIT), 6);
    movea_l(absl(CURRENT_UNIT_TYPE), 5);
    lea(absl(MENU_ITEM_BITS), 4);
    clr_l(ind(4));
    cell_index_of(6, 0);
    lea(absl(CELL_FLAGS), 0);
    btst(imm(2), index(0, 0, xd_w(0)));
    if (!bcc(EQ))
        bset(imm(6), ind(4));
    at(0x00AA56);
    btst(imm(0), disp(5, unit_type::FLAG_BITS));
    if (!bcc(EQ))
        bset(imm(7), ind(4));
    at(0x00AA62);
    btst(imm(3), disp(5, unit_type::FLAG_BITS));
    if (!bcc(EQ))
        bset(imm(1), ind(4));
    at(0x00AA6E);
    btst(imm(4), disp(5, unit_type::FLAG_BITS));
    if (!bcc(NE)) {
        btst(imm(5), disp(6, unit::STATUS));
        if (!bcc(NE))
            bset(imm(2), ind(4));
    }
    at(0x00AA82);
    btst(imm(5), disp(6, unit::STATUS));
    if (!bcc(EQ)) {
        bclr(imm(2), ind(4));
        bset(imm(3), ind(4));
        cmpi_b(38, disp(5, unit_type::KIND));
        if (!bcc(NE)) {
            bclr(imm(3), ind(4));
            bset(imm(0), disp(4, 1));
        }
    }
    at(0x00AAA4);
    cmpi_b(11, disp(5, unit_type::KIND));
    if (!bcc(NE))
        bset(imm(5), ind(4));
    at(0x00AAB0);
    cmpi_b(42, disp(5, unit_type::KIND));
    if (!bcc(NE))
        bset(imm(5), ind(4));
    at(0x00AABC);
    cmpi_b(43, disp(5, unit_type::KIND));
    if (!bcc(NE))
        bset(imm(5), ind(4));
    at(0x00AAC8);
    move_w(imm(3), absl(MENU_FIRST));
    move_w(imm(1), absl(MENU_PER_ROW));
    KIT_RTS();
}
