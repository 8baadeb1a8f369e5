// The order menu of a unit with work equipment: the items the terrain under the unit allows,
// the price line of its first two items, the own-site test and the neighbour choice of the
// repair.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace orders_ram;

namespace {
constexpr uint32_t ORDER_BITS = MENU_ITEM_BITS;
constexpr uint32_t TITLE_PLACE = 0xFFE218;
constexpr uint32_t PRICE_PLACE = 0xFFE2E4;
constexpr uint32_t PRICE_DRAW = 0x00BAA0;
constexpr uint16_t INK_PLAIN = 0x0C0D;

// CMPI.W #code,D5 and BEQ.S: true when the terrain code is `code` (the branch taken).
bool terrain_is(uint16_t code)
{
    cmpi_w(code, dn(5));
    return bcc(EQ);
}
// Whether the current army's country is the one with the other construction codes.
bool country_alt()
{
    movea_l(absl(CURRENT_ARMY), 1);
    cmpi_b(COUNTRY_ALT, disp(1, army::COUNTRY));
    return !bcc(NE);
}
} // namespace

// $00B88C: the order menu of the unit in hand; a chosen item's handler gets A6 = the unit's
// MapCells byte, D6.w its index and $FFCD86 the equipment slot.
void unit_order_menu()
{
    movea_l(ram(CURRENT_UNIT), 0);
    move_b(imm(WORK_EQUIPMENT), dn(0));
    KIT_CALL(0x00B894, jsr(EA_ABSL), 0x00D060); // unit_weapon_pick
    if (bcc_w(MI))
        KIT_TAIL(0x00D106); // msg_0EF80E
    move_w(dn(0), ram(EQUIPMENT_SLOT));
    KIT_CALL(0x00B8A2, jsr(EA_ABSL), 0x00C7B4); // status_panel_frame_draw_alt
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00B8AC, jsr(EA_ABSL), 0x0090D2); // view_show_unit_quiet
    KIT_CALL(0x00B8B2, jsr(EA_ABSL), 0x005AC6); // wait_vblank
    // The items the cell allows: bit 1 on an own site, bits 2-7 by the terrain code in D5.
    clr_l(absl(ORDER_BITS));
    KIT_CALL(0x00B8BE, jsr(EA_ABSL), 0x00BAD6); // unit_on_own_site_check
    if (!bcc(EQ))
        bset(imm(1), absl(ORDER_BITS));
    at(0x00B8CE);
    cmpi_w(1, dn(5));
    if (!bcc(NE))
        bset(imm(2), absl(ORDER_BITS));
    at(0x00B8DC);
    cmpi_w(46, dn(5));
    if (!bcc(NE))
        bset(imm(3), absl(ORDER_BITS));
    at(0x00B8EA);
    if (terrain_is(56))
        goto bit4;
    if (country_alt()) {
        if (terrain_is(54) || terrain_is(57) || terrain_is(58))
            goto bit4;
        bra();
        goto bit5;
    }
    at(0x00B912);
    if (terrain_is(55) || terrain_is(59))
        goto bit4;
    cmpi_w(60, dn(5));
    if (bcc(NE))
        goto bit5;
bit4:
    at(0x00B924);
    bset(imm(4), absl(ORDER_BITS));
bit5:
    at(0x00B92C);
    if (country_alt()) {
        if (terrain_is(55))
            goto set5;
        bra();
        goto bit6;
    }
    at(0x00B942);
    cmpi_w(54, dn(5));
    if (bcc(NE))
        goto bit6;
set5:
    at(0x00B948);
    bset(imm(5), absl(ORDER_BITS));
bit6:
    at(0x00B950);
    cmpi_w(48, dn(5));
    if (!bcc(NE))
        bset(imm(6), absl(ORDER_BITS));
    at(0x00B95E);
    if (!(terrain_is(51) || terrain_is(52) || terrain_is(53))) {
        cmpi_w(68, dn(5));
        if (bcc(NE))
            goto window;
    }
    at(0x00B976);
    bset(imm(7), absl(ORDER_BITS));
window:
    at(0x00B97E);
    lea(absl(MENU_GRAPHICS), 0);
    lea(absl(WORK_AREA), 4);
    KIT_CALL(0x00B98A, jsr(EA_ABSL), 0x005B30); // decomp_art_to_ram
    lea(absl(WINDOW_MAPS), 6);
    move_w(ind(6), absl(WINDOW_MAP));
    movea_l(disp(6, 2), 0);
    lea(absl(WINDOW_TILES), 1);
    moveq(0, 0);
    KIT_CALL(0x00B9A8, jsr(EA_ABSL), 0x005C60); // decomp_tilemap
    move_l(imm(0x01841F06), absl(MENU_WINDOW_POSITION));
    move_w(imm(16), absl(TEXT_TILE_WORD));
    lea(absl(ORDER_TITLE), 0);
    lea(absl(TITLE_PLACE), 1);
    KIT_CALL(0x00B9CC, jsr(EA_ABSL), 0x008166); // print_pstring_big
    move_w(imm(1), absl(MENU_PER_ROW));
    move_w(imm(3), absl(MENU_FIRST));
    move_w(absl(TEXT_TILE_WORD), absl(MENU_TILE_WORD));
    lea(absl(MENU_CURSOR_OBJECT), 0);
    move_w(imm(164), disp(0, O_X));
    move_w(imm(144), disp(0, O_Y));
    lea(absl(ORDER_ITEMS), 0);
    KIT_CALL(0x00BA04, jsr(EA_ABSL), 0x007C4E); // menu_build
    // The first two entries show their price.
    move_l(imm(PRICE_DRAW), absl(MENU_ENTRIES + 6));
    move_l(imm(PRICE_DRAW), absl(MENU_ENTRIES + 14 + 6));
    KIT_CALL(0x00BA1E, jsr(EA_ABSL), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00BA24, jsr(EA_ABSL), 0x007D64); // menu_run
    if (!bcc(NE)) {
        clr_b(ram(MENU_CURSOR_ACTIVE));
        jmp(absl(0x00A638));
        KIT_TAIL(0x00A638); // cursor_state_dispatch
    }
    at(0x00BA36);
    clr_b(ram(MENU_CURSOR_ACTIVE));
    movea_l(ram(CURRENT_UNIT), 6);
    cell_index_of(6, 6);
    lea(absl(MAP_CELLS_SIGN_EXTENDED), 6);
    adda_w(dn(6), 6);
    jmp(ind(0));
    KIT_TAIL_COMPUTED(areg(0)); // the chosen item's handler
}

// $00BAA0: the draw routine of the order menu's first two entries: the entry's text, and for
// the entry under the cursor its price (the kind in the text long's top byte) in the window.
void order_item_draw_cost()
{
    movem_l_to(static_cast<uint16_t>(D(0, 0) | A(0, 0) | A(2, 2)), predec(7));
    KIT_CALL(0x00BAA4, bsr_w, 0x008166); // print_pstring_big
    movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 0) | A(0, 0) | A(2, 2)));
    cmp_l(an(2), 0);
    if (!bcc(NE)) {
        move_w(imm(INK_PLAIN), ram(GLYPH_INK));
        lea(ram(PRICE_PLACE), 1);
        move_l(an(0), dn(6));
        rol_l(8, 6);
        andi_w(0xFF, dn(6));
        lsl_w(1, 6);
        lea(pcdisp(CONSTRUCTION_COSTS), 6);
        moveq(0, 1);
        move_w(index(6, 0, xd_w(6)), dn(1));
        moveq(2, 3);
        KIT_CALL(0x00BAD0, bsr_w, 0x0083AC); // print_number_big
    }
    at(0x00BAD4);
    KIT_RTS();
}

// $00BAD6: D0 = 1 (Z clear) when the unit in hand stands on a site of its own army or of site
// kind $C; D5.w = the cell's terrain code, D6.w its index, A5 = MapCells.
void unit_on_own_site_check()
{
    movea_l(absl(CURRENT_UNIT), 6);
    cell_index_of(6, 6);
    lea(absl(MAP_CELLS), 5);
    move_b(index(5, 0, xd_w(6)), dn(5));
    andi_w(0x7F, dn(5));
    lea(absl(TERRAIN_SITE_TABLE), 3);
    move_b(index(3, 0, xd_w(5)), dn(0));
    if (!bcc(EQ)) {
        move_w(dn(0), dn(1));
        andi_b(0xF0, dn(1));
        andi_b(0x0F, dn(0));
        cmpi_b(0xC0, dn(1));
        if (bcc(EQ))
            goto yes;
        cmp_b(ram(CURRENT_ARMY_NUMBER), 0);
        if (!bcc(NE)) {
        yes:
            at(0x00BB12);
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x00BB16);
    moveq(0, 0);
    KIT_RTS();
}

// $00BD72: the repair's entry: the player picks a neighbouring cell, a cancel reopens the order
// menu, a choice goes on to the repair with D1 column and D2 row.
void build_item_pick_cell()
{
    KIT_CALL(0x00BD72, bsr_w, 0x00C51A); // adjacent_cell_select
    if (bcc_w(EQ))
        KIT_TAIL(0x00B88C); // unit_order_menu
    KIT_TAIL(0x00BD7A);     // build_repair_adjacent
}
