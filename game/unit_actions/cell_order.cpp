// The cell order: a destination cell within the unit's reach kept in its record, with the menu
// to give, show or remove it, and cursor state 3 in which the cell is picked.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"

using namespace kit;
using namespace unit_actions_ram;

namespace {
constexpr uint32_t CELL_ORDER_MENU = 0x00CAD2;
constexpr uint32_t ORDER_STORED_TEXT = 0x0EFAB3;
constexpr uint32_t ORDER_REMOVED_TEXT = 0x0EFAD8;
constexpr uint32_t ORDERED_CELL_TEXT = 0x0EFAE8;
constexpr uint8_t CURSOR_STATE_CELL_ORDER = 3;
constexpr uint16_t ORDER_CELL_BITS = 0x0FFF;
} // namespace

// $00CAD2: the cell-order menu; a choice goes on at its item, backing out at the command
// dispatch.
void cell_order_menu()
{
    KIT_CALL(0x00CAD2, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
    lea(pcdisp(CELL_ORDER_ITEMS), 0);
    KIT_CALL(0x00CADA, jsr(EA_ABSL), 0x007C4E); // menu_build
    move_w(imm(CURSOR_STATE_CELL_ORDER), dn(0));
    KIT_CALL(0x00CAE4, jsr(EA_ABSL), 0x00A9C2); // command_menu_cursor_setup
    KIT_CALL(0x00CAEA, jsr(EA_ABSL), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00CAF0, jsr(EA_ABSL), 0x007D64); // menu_run
    scc(F, w(MENU_CURSOR_ACTIVE));
    if (bcc_w(EQ))
        KIT_TAIL(0x00A638); // cursor_state_dispatch
    jmp(ind(0));
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $00CB20: cursor state 3 with the unit's reach for its current supply shown on the map.
void cell_order_range_setup()
{
    move_b(imm(CURSOR_STATE_CELL_ORDER), w(CURSOR_STATE));
    movea_l(w(CURRENT_UNIT), 6);
    move_b(ind(6), dn(2));
    move_b(disp(6, unit::COLUMN), dn(1));
    move_b(dn(2), w(REACH_ROW));
    move_b(dn(1), w(REACH_COLUMN));
    move_w(disp(6, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(l(unit_type::TABLE), 5);
    adda_w(dn(6), 5);
    move_b(disp(5, unit_type::MOVE_CLASS), w(REACH_CLASS));
    moveq(0, 6);
    move_b(disp(6, unit::SUPPLY), dn(6));
    move_w(dn(6), w(REACH_POINTS));
    move_b(imm(REACH_ARMY_NONE), w(REACH_ARMY));
    KIT_CALL(0x00CB5E, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    KIT_CALL(0x00CB64, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    jmp(l(0x012DC0));
    KIT_TAIL(0x012DC0); // redraw_map_view
}

// $00CB70: the unit's cell order removed (its cell bits stay as they were).
void cell_order_cancel()
{
    lea(l(ORDER_REMOVED_TEXT), 0);
    KIT_CALL(0x00CB76, bsr_w, 0x00D1BC); // status_message_show
    movea_l(w(CURRENT_UNIT), 6);
    bclr(imm(4), disp(6, unit::FLAGS));
    bra_w();
    KIT_TAIL(CELL_ORDER_MENU);
}

// $00CB88: the view on the ordered cell with its column and row on the message line, then back
// on the unit.
void cell_order_show()
{
    movea_l(w(CURRENT_UNIT), 6);
    btst(imm(4), disp(6, unit::FLAGS));
    if (bcc_w(EQ))
        KIT_TAIL(CELL_ORDER_MENU);
    moveq(0, 1);
    move_w(disp(6, unit::DESTINATION), dn(1));
    andi_w(ORDER_CELL_BITS, dn(1));
    move_w(dn(1), dn(2));
    andi_w(0x3F, dn(1));
    lsr_w(6, 2);
    andi_w(0x3F, dn(2));
    KIT_CALL(0x00CBAC, jsr(EA_ABSL), 0x0090DE); // view_show_cell_quiet
    lea(l(ORDERED_CELL_TEXT), 0);
    KIT_CALL(0x00CBB8, bsr_w, 0x00D1F4); // status_message_print
    suba_w(imm(20), 1);
    movea_l(w(CURRENT_UNIT), 6);
    moveq(0, 1);
    move_w(disp(6, unit::DESTINATION), dn(1));
    andi_w(ORDER_CELL_BITS, dn(1));
    andi_w(0x3F, dn(1));
    moveq(1, 3);
    KIT_CALL(0x00CBD4, jsr(EA_ABSL), 0x0083AC); // print_number_big
    adda_w(imm(12), 1);
    movea_l(w(CURRENT_UNIT), 6);
    moveq(0, 1);
    move_w(disp(6, unit::DESTINATION), dn(1));
    andi_w(ORDER_CELL_BITS, dn(1));
    lsr_w(6, 1);
    andi_w(0x3F, dn(1));
    moveq(1, 3);
    KIT_CALL(0x00CBF4, jsr(EA_ABSL), 0x0083AC); // print_number_big
    KIT_CALL(0x00CBFA, bsr_w, 0x00D1E4);        // wait_90_frames
    movea_l(w(CURRENT_UNIT), 0);
    KIT_CALL(0x00CC02, jsr(EA_ABSL), 0x0090D2); // view_show_unit_quiet
    bra_w();
    KIT_TAIL(CELL_ORDER_MENU);
}

// $00CC0C: the cell under the cursor becomes the unit's cell order when the unit can reach it;
// the cost of reaching it is shown.
void cell_order_target_handler()
{
    KIT_CALL(0x00CC0C, bsr_w, 0x00A192); // cursor_cell
    suba_w(imm(0x3000), 0);
    btst(imm(0), ind(0));
    if (!bcc(NE))
        KIT_RTS();
    at(0x00CC1C);
    clr_b(w(CURSOR_STATE));
    suba_w(imm(0x2000), 0);
    movea_l(w(CURRENT_UNIT), 6);
    bset(imm(4), disp(6, unit::FLAGS));
    move_l(an(0), dn(6));
    subi_l(SPENT_MAP, dn(6));
    andi_w(0xF000, disp(6, unit::DESTINATION));
    or_w(dn(6), disp(6, unit::DESTINATION));
    move_l(an(0), predec(7));
    lea(l(ORDER_STORED_TEXT), 0);
    KIT_CALL(0x00CC48, bsr_w, 0x00D1F4); // status_message_print
    moveq(0, 1);
    movea_l(postinc(7), 0);
    move_b(ind(0), dn(1));
    moveq(1, 3);
    KIT_CALL(0x00CC54, bsr_w, 0x0083AC); // print_number_big
    KIT_CALL(0x00CC58, bsr_w, 0x00D1E4); // wait_90_frames
    KIT_CALL(0x00CC5C, bsr_w, 0x0126E4); // apply_visibility_map
    KIT_CALL(0x00CC60, bsr_w, 0x012DC0); // redraw_map_view
    movea_l(w(CURRENT_UNIT), 0);
    KIT_CALL(0x00CC68, bsr_w, 0x008FDE); // view_centre_on_unit
    bra_w();
    KIT_TAIL(CELL_ORDER_MENU);
}
