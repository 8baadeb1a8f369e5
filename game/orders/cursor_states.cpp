// The cursor states of the map phase: the resume point, the two button dispatchers, the three
// branch tables, and the handlers they reach directly (taking a unit in hand, the next-unit
// prompt, confirming a move destination and the cancels).
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace orders_ram;

namespace {
constexpr uint32_t TABLE_RESUME = 0x00A652;
constexpr uint32_t TABLE_CONFIRM = 0x00A672;
constexpr uint32_t TABLE_CANCEL = 0x00A692;

// D6 := the cursor state times 4, then on through the table.
void dispatch_through(uint32_t table)
{
    moveq(0, 6);
    move_b(ram(CURSOR_STATE), dn(6));
    lsl_w(2, 6);
    jmp(pcindex(table, xd_w(6)));
    KIT_JUMP_TABLE(table + d_w(6));
}
} // namespace

// $00A638: the resume point after a message or a step of an order: a unit whose action is over
// goes to its finish, any other on through the resume table.
void cursor_state_dispatch()
{
    movea_l(ram(CURRENT_UNIT), 6);
    btst(imm(7), disp(6, unit::STATUS));
    if (bcc_w(NE))
        KIT_TAIL(0x00C6AC); // unit_action_finish_entry
    dispatch_through(TABLE_RESUME);
}

// $00A666: the A button, through the confirm table.
void cursor_state_dispatch_b() { dispatch_through(TABLE_CONFIRM); }

// $00A686: the B button, through the cancel table.
void cursor_state_dispatch_c() { dispatch_through(TABLE_CANCEL); }

// The table entries, one BRA.W each.
// $00A652, $00A662
void bra_command_menu_idle()
{
    bra_w();
    KIT_TAIL(0x00A7CA);
}
// $00A656
void bra_command_menu_after_move()
{
    bra_w();
    KIT_TAIL(0x00A8BE);
}
// $00A65A
void bra_carried_units_menu()
{
    bra_w();
    KIT_TAIL(0x00C334);
}
// $00A65E, $00A67E
void bra_cell_order_target_handler()
{
    bra_w();
    KIT_TAIL(0x00CC0C);
}
// $00A672
void bra_unit_select_at_cursor()
{
    bra_w();
    KIT_TAIL(0x00A770);
}
// $00A676, $00A67A
void bra_move_target_confirm()
{
    bra_w();
    KIT_TAIL(0x00A8A0);
}
// $00A682
void bra_attack_target_confirm()
{
    bra_w();
    KIT_TAIL(0x00B1FC);
}
// $00A692
void bra_next_unit_prompt()
{
    bra_w();
    KIT_TAIL(0x00A6A6);
}
// $00A696, $00A6A2
void bra_order_cancel_to_command_menu()
{
    bra_w();
    KIT_TAIL(0x00A722);
}
// $00A69A
void bra_order_cancel_to_carried_units_menu()
{
    bra_w();
    KIT_TAIL(0x00A73E);
}
// $00A69E
void bra_order_cancel_to_cell_order_menu()
{
    bra_w();
    KIT_TAIL(0x00A754);
}

// $00A6A6: B with no order under way: the prompt, then A shows the next unit of the army that
// can still act, C centres the view on the army's home cell, B leaves.
void next_unit_prompt()
{
    lea(absl(NEXT_UNIT_TEXT), 0);
    tst_b(ram(BUTTON_LAYOUT));
    if (!bcc(EQ))
        lea(absl(NEXT_UNIT_TEXT_ALT), 0);
    at(0x00A6B8);
    KIT_CALL(0x00A6B8, bsr_w, 0x00D1F4); // status_message_print
    KIT_CALL(0x00A6BC, bsr_w, 0x0084B8); // wait_button
    move_l(dn(0), predec(7));
    KIT_CALL(0x00A6C2, bsr_w, 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x00A6C6, bsr_w, 0x009A52); // status_panel_draw
    move_l(postinc(7), dn(0));
    if (bcc(EQ)) {
        at(0x00A720);
        KIT_RTS();
    }
    if (bcc(MI))
        goto centre;
    movea_l(ram(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 0);
    moveq(0, 5);
    move_b(ram(NEXT_UNIT_INDEX), dn(5));
    move_w(dn(5), dn(0));
    mulu(imm(unit::SIZE), 0);
    adda_l(dn(0), 0);
    for (;;) {
        at(0x00A6E6);
        cmp_b(disp(4, army::SLOT_COUNT), 5);
        if (bcc(EQ))
            break;
        cmpi_b(unit::ROW_FREE, ind(0));
        if (!bcc(CC)) {
            btst(imm(4), disp(0, unit::STATUS));
            if (!bcc(NE)) {
                btst(imm(7), disp(0, unit::STATUS));
                if (!bcc(NE)) {
                    addq_b(1, dn(5));
                    move_b(dn(5), ram(NEXT_UNIT_INDEX));
                    jmp(absl(0x009090));
                    KIT_TAIL(0x009090); // view_show_unit
                }
            }
        }
        at(0x00A70E);
        addq_b(1, dn(5));
        lea(disp(0, unit::SIZE), 0);
        bra();
    }
    at(0x00A716);
    clr_b(ram(NEXT_UNIT_INDEX));
centre:
    at(0x00A71A);
    jmp(absl(0x008FB2));
    KIT_TAIL(0x008FB2); // view_centre_on_army
}

// $00A722: B while a move destination or an attack target is chosen: the fog back in the cell
// flags, the view back on the unit, and the command menu again.
void order_cancel_to_command_menu()
{
    clr_b(ram(CURSOR_STATE));
    KIT_CALL(0x00A726, bsr_w, 0x0126E4);         // apply_visibility_map
    KIT_CALL(0x00A72A, jsr(EA_ABSL), 0x012DC0);  // redraw_map_view
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00A734, jsr(EA_ABSL), 0x009090);  // view_show_unit
    bra_w();
    KIT_TAIL(0x00A7CA); // command_menu_idle
}

// $00A73E: B while a unit taken from aboard is placed: the state stays 2.
void order_cancel_to_carried_units_menu()
{
    KIT_CALL(0x00A73E, bsr_w, 0x0126E4);         // apply_visibility_map
    KIT_CALL(0x00A742, jsr(EA_ABSL), 0x012DC0);  // redraw_map_view
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00A74C, bsr_w, 0x009090);         // view_show_unit
    bra_w();
    KIT_TAIL(0x00C334); // carried_units_menu
}

// $00A754: B while the cell of a cell order is chosen.
void order_cancel_to_cell_order_menu()
{
    clr_b(ram(CURSOR_STATE));
    KIT_CALL(0x00A758, bsr_w, 0x0126E4);         // apply_visibility_map
    KIT_CALL(0x00A75C, jsr(EA_ABSL), 0x012DC0);  // redraw_map_view
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00A766, jsr(EA_ABSL), 0x009090);  // view_show_unit
    bra_w();
    KIT_TAIL(0x00CAD2); // cell_order_menu
}

// $00A770: A with no order under way: the unit under the cursor in hand; its command menu for a
// unit of the current army that can act, else its data (or a refusal for another army's unit).
void unit_select_at_cursor()
{
    KIT_CALL(0x00A770, bsr_w, 0x012620); // unit_under_cursor
    if (bcc_w(EQ))
        KIT_TAIL(0x00F708); // open_list_screen
    tst_b(disp(1, unit::FLAGS));
    if (bcc(MI)) {
        at(0x00A7C8);
        KIT_RTS();
    }
    move_l(an(1), ram(CURRENT_UNIT));
    move_l(an(0), ram(CURRENT_UNIT_TYPE));
    KIT_CALL(0x00A786, bsr_w, 0x00CA90); // unit_context_load
    movea_l(ram(CURRENT_UNIT), 6);
    btst(imm(7), disp(6, unit::STATUS));
    if (!bcc(NE)) {
        move_b(disp(6, unit::ARMY), dn(0));
        cmp_b(ram(CURRENT_ARMY_NUMBER), 0);
        if (bcc(EQ))
            KIT_TAIL(0x00A7CA); // command_menu_idle
        tst_b(ram(INSPECT_OTHERS));
        if (bcc_w(EQ))
            KIT_TAIL(0x00D168); // msg_0EF8DB
    }
    at(0x00A7A8);
    KIT_CALL(0x00A7A8, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
    KIT_CALL(0x00A7AC, bsr_w, 0x0084B8); // wait_button
    if (!bcc(NE)) {
        KIT_CALL(0x00A7B2, bsr_w, 0x00A0EE); // status_panel_frame_draw
        jmp(absl(0x009A52));
        KIT_TAIL(0x009A52); // status_panel_draw
    }
    at(0x00A7BC);
    KIT_CALL(0x00A7BC, jsr(EA_ABSL), 0x00CC7C); // type_info_screen
    jmp(absl(0x009F38));
    KIT_TAIL(0x009F38); // map_screen_setup
}

// $00A8A0: A while a move destination is chosen: a cell of the range moves the unit there; the
// after-move menu follows unless the move ended in an encounter.
void move_target_confirm()
{
    KIT_CALL(0x00A8A0, bsr_w, 0x00A192); // cursor_cell
    suba_w(imm(CELL_FLAGS_FROM_CELLS), 0);
    btst(imm(6), ind(0));
    if (!bcc(EQ)) {
        KIT_CALL(0x00A8AE, bsr_w, 0x00AB34); // unit_move_execute
        tst_b(ram(STOPPED_SHORT));
        if (bcc(NE))
            KIT_TAIL(0x00A8BE); // after_move_menu
        tst_b(dn(0));
        if (bcc(NE))
            KIT_TAIL(0x00A8BE);
    }
    at(0x00A8BC);
    KIT_RTS();
}
