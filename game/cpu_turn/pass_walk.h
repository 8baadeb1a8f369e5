#pragma once
// What the first pass group's routines share: the walk over the army's unit records and the
// head of the sub-passes that act on the chosen cell.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/kit/kit.h"

namespace pass_walk {

using namespace kit;
using namespace cpu_turn_ram;

// A0 = the army's first UnitRecord, D3 = 0.
inline void start()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
}

// A0 to the next record, D3 + 1; true (the branch back, in the given form) while D3 is below
// the slot count, so the first record is always walked.
inline bool next(bool long_branch)
{
    lea(disp(0, unit::SIZE), 0);
    addq_b(1, dn(3));
    cmp_b(ram(AI_SLOT_COUNT), 3);
    return long_branch ? bcc_w(CS) : bcc(CS);
}

// The head of a sub-pass on the chosen cell $FF0838/$FF0839: with none chosen it returns, in
// the planning variant it continues in the executor; `ended` says which of the two happened.
inline void chosen_cell_or_executor(bool& ended)
{
    ended = true;
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ))
        KIT_RTS();
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        bra_w();
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    ended = false;
}

} // namespace pass_walk
