// Placing a listed unit: a carried unit set down on a cell with the units it carries, and the
// cargo of a unit brought to its cell at every depth.
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_kit.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_actions/unit_actions_state.h"

using namespace kit;
using namespace unit_actions_ram;
using namespace unit_actions_kit;

// $00C246: sets the unit named by the cargo byte at ($FFCD7C) down on the cell D1 (column),
// D2 (row); the carrier in hand spends one use of its cargo weapon and has acted.
void unit_place_from_list()
{
    movea_l(w(CARGO_BYTE), 6);
    moveq(0, 6);
    move_b(ind(6), dn(6));
    mulu(imm(unit::SIZE), 6);
    movea_l(w(CURRENT_ARMY), 0);
    movea_l(disp(0, army::FIRST_UNIT), 0);
    adda_w(dn(6), 0);
    move_b(dn(1), disp(0, unit::COLUMN));
    move_b(dn(2), ind(0));
    bclr(imm(4), disp(0, unit::STATUS));
    bset(imm(7), disp(0, unit::STATUS));
    btst(imm(5), disp(0, unit::STATUS));
    if (!bcc(EQ)) {
        cargo_follow_start();
        KIT_CALL(0x00C276, bsr_w, 0x00C76A); // cargo_follow_carrier
    }
    at(0x00C27A);
    // What the placed unit sees from its cell, with its own type in hand for the moment.
    move_w(disp(0, unit::TYPE), dn(6));
    mulu(imm(unit_type::SIZE), 6);
    lea(l(unit_type::TABLE), 6);
    adda_w(dn(6), 6);
    move_l(w(CURRENT_UNIT_TYPE), predec(7));
    move_l(an(6), w(CURRENT_UNIT_TYPE));
    moveq(0, 1);
    move_b(disp(0, unit::COLUMN), dn(1));
    moveq(0, 2);
    move_b(ind(0), dn(2));
    KIT_CALL(0x00C29C, jsr(EA_ABSL), 0x01280A); // mark_unit_visibility
    move_l(postinc(7), w(CURRENT_UNIT_TYPE));
    movea_l(w(CARGO_BYTE), 4);
    bset(imm(7), ind(4));
    // The carrier carries nothing once all four cargo bytes are empty.
    movea_l(w(CURRENT_UNIT), 6);
    clear_carries_when_empty(0x00C2D8);
    movea_l(w(CURRENT_UNIT), 0);
    move_w(imm(WEAPON_KIND_CARGO), dn(0));
    KIT_CALL(0x00C2E0, bsr_w, 0x00D060); // unit_weapon_pick
    tst_b(dn(0));
    if (!bcc(MI))
        subq_b(1, index(0, unit::AMMO, xd_w(0)));
    at(0x00C2EC);
    movea_l(w(CURRENT_UNIT), 0);
    bset(imm(7), disp(0, unit::STATUS));
    KIT_CALL(0x00C2F6, bsr_w, 0x008FDE);        // view_centre_on_unit
    KIT_CALL(0x00C2FA, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    KIT_RTS();
}

// $00C76A: the units carried by the unit at A0, and the units those carry, take its cell.
// Mend: a cargo chain that loops (a carried unit carrying its carrier) stops the walk at a depth
// of 256 records instead of recursing without end: each open level then restores its registers
// and returns.
void cargo_follow_carrier()
{
    if (cargo_follow_stopped || cargo_follow_depth >= CARGO_FOLLOW_DEPTH_MAX) {
        cargo_follow_stopped = true;
        return;
    }
    cargo_follow_depth += 1;
    movea_l(w(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 4);
    moveq(0, 7);
    do {
        at(0x00C774);
        moveq(0, 6);
        move_b(index(0, unit::CARGO, xd_w(7)), dn(6));
        btst(imm(7), dn(6));
        if (!bcc(NE)) {
            mulu(imm(unit::SIZE), 6);
            move_w(ind(0), index(4, 0, xd_w(6)));
            movem_l_to(D(7, 7) | A(0, 0), predec(7));
            lea(index(4, 0, xd_w(6)), 0);
            KIT_CALL(0x00C790, bsr_s, 0x00C76A); // cargo_follow_carrier
            movem_l_from(postinc(7), D(7, 7) | A(0, 0));
            if (cargo_follow_stopped) {
                cargo_follow_depth -= 1;
                return;
            }
        }
        at(0x00C796);
        addq_w(1, dn(7));
        cmpi_b(4, dn(7));
    } while (bcc(NE));
    cargo_follow_depth -= 1;
    KIT_RTS();
}

// $00C766: the cargo of the unit in hand takes its cell.
void cargo_follow_current_unit()
{
    movea_l(w(CURRENT_UNIT), 0);
    cargo_follow_start();
    KIT_TAIL(0x00C76A); // cargo_follow_carrier
}
