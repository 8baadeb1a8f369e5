#pragma once
// Instruction runs that several routines of the carriers and transports share.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/map_view/map_view_kit.h"

namespace transport_kit {

using namespace kit;
using namespace cpu_turn_ram;

// The end of a move step: no cell chosen, the RTS after the move; the long-range variant, BNE.S
// to a BRA.W into the executor after that RTS; else the unit moved to the cell (its call at
// `move_site`) and the screen updated.
inline void move_or_execute(uint32_t move_site)
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(move_site + 8);
        KIT_RTS();
        return;
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (bcc(NE)) {
        at(move_site + 10);
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
        return;
    }
    KIT_CALL(move_site, bsr_w, 0x01FA56);     // move_unit_to_destination
    KIT_CALL(move_site + 4, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// The same steps with the executor's BRA.W before the move, skipped by a BEQ.S in variant 0.
inline void move_or_execute_over(uint32_t move_site)
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(move_site + 8);
        KIT_RTS();
        return;
    }
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
        return;
    }
    KIT_CALL(move_site, bsr_w, 0x01FA56);     // move_unit_to_destination
    KIT_CALL(move_site + 4, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

// The unit walk of a pass: A0 from $FF0804 and D3 from 0; for each slot D3 and A0 pushed, the
// slot's work, D3 and A0 popped, A0 += 24 and D3.b += 1, until D3.b reaches $FF0820 (tested
// after the slot, so the first is always examined; `word_branch`: the loop's BCS in its word
// form). `slot` answers true on a return request; so does the walk, and the pass then returns
// at once.
template <class Slot>
inline bool unit_walk(uint32_t loop_at, uint32_t next_at, bool word_branch, Slot&& slot)
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(loop_at);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        if (slot())
            return true;
        at(next_at);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        adda_w(imm(unit::SIZE), 0);
        addq_b(1, dn(3));
        cmp_b(ram(AI_SLOT_COUNT), 3);
    } while (word_branch ? bcc_w(CS) : bcc(CS));
    return false;
}

} // namespace transport_kit
