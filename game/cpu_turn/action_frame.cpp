// The frame of a unit's action: its opening (the acting unit recorded, the action's text and the
// unit's index shown while the computer's moves are hidden) and its reach for the pass.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

// $01EE6E: the action of unit D3.b (A0, type A6) opened with the action code D0.
// Its steps end 2 bytes before $01EEC8: no consistent choice of forms fills the rest.
void begin_unit_action()
{
    move_b(dn(3), ram(AI_UNIT_INDEX));
    move_b(dn(0), ram(AI_ACTION));
    move_l(an(0), ram(AI_UNIT));
    move_l(an(6), ram(AI_UNIT_TYPE));
    move_b(ind(0), ram(AI_START_ROW));
    move_b(disp(0, unit::COLUMN), ram(AI_START_COLUMN));
    move_b(disp(6, ai_type::ALLOWANCE), ram(AI_ALLOWANCE));
    movem_l_to(D(0, 0) | D(3, 3) | A(0, 0) | A(6, 6), predec(7));
    lsl_w(2, 0);
    lea(absl(ACTION_TEXTS), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    KIT_CALL(0x01EEAC, jsr(EA_ABSL), 0x009EE4); // plane_b_text_print
    moveq(0, 1);
    move_b(ram(AI_UNIT_INDEX), dn(1));
    KIT_CALL(0x01EEBA, jsr(EA_ABSL), 0x009F0A); // plane_b_number_print
    movem_l_from(postinc(7), D(0, 0) | D(3, 3) | A(0, 0) | A(6, 6));
    KIT_RTS();
}

// $01EEC8: the reach of the acting unit for the pass: its own points (the smaller of supply and
// allowance) in a moving pass, the day's points in a planning pass. Its forward branches are
// word branches, which fill the span to $01EF38.
void prepare_unit_range()
{
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01EECE, bsr_w, 0x01F730); // unit_type_record
    move_w(ind(0), ram(REACH_START_ROW));
    move_b(disp(6, ai_type::MOVE_CLASS), ram(REACH_CLASS));
    moveq(0, 0);
    move_b(disp(0, unit::SUPPLY), dn(0));
    cmp_b(disp(6, ai_type::ALLOWANCE), 0);
    if (!bcc_w(CS))
        move_b(disp(6, ai_type::ALLOWANCE), dn(0));
    at(0x01EEEE);
    move_w(dn(0), ram(REACH_POINTS));
    move_b(ram(AI_ARMY), ram(REACH_ARMY));
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc_w(EQ)) {
        moveq(0, 0);
        move_b(ram(DATE_DAY), dn(0));
        andi_b(7, dn(0));
        add_w(dn(0), dn(0));
        lea(absl(REACH_POINTS_BY_DAY), 1);
        move_w(index(1, 0, xd_w(0)), ram(REACH_POINTS));
        tst_b(ram(AI_IGNORE_UNITS));
        if (!bcc_w(EQ))
            bset(imm(4), ram(REACH_ARMY));
    }
    at(0x01EF2C);
    KIT_CALL(0x01EF2C, bsr_w, 0x01FA46); // call_map_range_saving_regs
    clr_b(ram(AI_IGNORE_UNITS));
    KIT_RTS();
}
