// The finish of every unit's action: minimum supply charge, cargo to the unit's cell, the acted
// mark, sight, sprites off, view, panel, fog and map redrawn; and the player's break-in into a
// computer army's turn.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace unit_actions_ram;

namespace {
constexpr uint32_t MAP_LOOP_BODY = 0x008662;
constexpr uint8_t BREAK_IN_BUTTONS = 0x70; // A, C and B held
} // namespace

// $00C6AC: the finish, entered from the order flow.
void unit_action_finish_entry()
{
    KIT_CALL(0x00C6AC, bsr_w, 0x00D210); // return_stub
    KIT_TAIL(0x00C6B0);                  // unit_action_finish
}

// $00C6B0: settles the unit in hand after its action and clears the cursor state. While the
// computer plays an army unseen and the player holds A, B or C, the turn's call chain is
// dropped for the map command menu and the army's turn starts again (through the restart
// point, so no native frames stay behind).
void unit_action_finish()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x00C6B0, bsr_s, 0x00C706);        // unit_action_finish_update
    KIT_CALL(0x00C6B2, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_CALL(0x00C6B8, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    KIT_CALL(0x00C6BE, jsr(EA_ABSL), 0x01405A); // frame_tick
    movea_l(w(CURRENT_ARMY), 6);
    cmpi_b(army::CONTROL_COMPUTER, disp(6, army::CONTROL));
    if (!bcc(NE)) {
        move_b(l(PAD1_HELD), dn(6));
        andi_b(BREAK_IN_BUTTONS, dn(6));
        if (!bcc(EQ)) {
            movea_l(w(MAP_LOOP_STACK), 7);
            tst_b(w(CPU_TURN_DISPLAY));
            if (!bcc(EQ)) {
                move_b(l(VBLANK_MODE), predec(7));
                KIT_CALL(0x00C6EC, bsr_w, 0x00A138); // screen_reset
                move_b(postinc(7), l(VBLANK_MODE));
            }
            at(0x00C6F6);
            KIT_CALL(0x00C6F6, bsr_w, 0x0100CA); // map_command_menu
            KORV_PORT_HOOK(0x00C6FA);
            jmp(l(MAP_LOOP_BODY));
            restart_at(MAP_LOOP_BODY);
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(MAP_LOOP_BODY);
        }
    }
    at(0x00C700);
    clr_b(w(CURSOR_STATE));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $00C706: the unit in hand after its action: supply charge, cargo, acted mark, sight, order
// sprites off, view and panel.
void unit_action_finish_update()
{
    KIT_CALL(0x00C706, jsr(EA_ABSL), 0x00C9C2); // unit_counter_min_charge
    KIT_CALL(0x00C70C, jsr(EA_ABSL), 0x00C766); // cargo_follow_current_unit
    movea_l(w(CURRENT_UNIT), 5);
    bset(imm(7), disp(5, unit::STATUS));
    movea_l(w(CURRENT_UNIT), 6);
    movea_l(w(CURRENT_UNIT_TYPE), 5);
    moveq(0, 1);
    move_b(disp(6, unit::COLUMN), dn(1));
    moveq(0, 2);
    move_b(ind(6), dn(2));
    KIT_CALL(0x00C72E, jsr(EA_ABSL), 0x01280A); // mark_unit_visibility
    clr_b(l(MOVER_ACTIVE));
    clr_b(w(MENU_CURSOR_ACTIVE));
    clr_b(w(CURSOR_STATE));
    movea_l(w(CURRENT_UNIT), 0);
    cmpi_b(unit::ROW_FREE, ind(0));
    if (!bcc(CC))
        KIT_CALL(0x00C74C, jsr(EA_ABSL), 0x008FDE); // view_centre_on_unit
    at(0x00C752);
    clr_b(l(MOVER_ACTIVE));
    KIT_CALL(0x00C758, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x00C75E, jsr(EA_ABSL), 0x009A52); // status_panel_draw
    KIT_RTS();
}

// $00C9C2: a type that spends supply on every action spends at least half its allowance,
// counted from the supply it had when taken in hand, never below 0.
void unit_counter_min_charge()
{
    movea_l(l(CURRENT_UNIT), 6);
    movea_l(l(CURRENT_UNIT_TYPE), 5);
    lea(l(UNIT_COPY), 4);
    btst(imm(1), disp(5, unit_type::FLAG_BITS));
    if (bcc(EQ))
        goto done;
    move_b(disp(5, unit_type::REACH), dn(5));
    addq_b(1, dn(5));
    lsr_b(1, 5);
    move_b(disp(4, unit::SUPPLY), dn(6));
    sub_b(disp(6, unit::SUPPLY), dn(6));
    cmp_b(dn(5), 6);
    if (bcc(CC))
        goto done;
    move_b(disp(4, unit::SUPPLY), dn(6));
    sub_b(dn(5), dn(6));
    if (!bcc(CC))
        moveq(0, 6);
    at(0x00C9FA);
    move_b(dn(6), disp(6, unit::SUPPLY));
done:
    at(0x00C9FE);
    KIT_RTS();
}
