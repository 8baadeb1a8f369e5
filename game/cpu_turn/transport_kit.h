#pragma once
// Instruction runs that several routines of the carriers and transports share.
#include "game/cpu_turn/cpu_turn_ram.h"

namespace transport_kit {

using namespace kit;
using namespace cpu_turn_ram;

// The end of a move step: no cell chosen, RTS; the long-range variant, on in the executor; else
// the unit moved to the cell (its call at `move_site`) and its action finished.
inline void move_or_execute(uint32_t move_site)
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ))
        KIT_RTS();
    tst_b(ram(AI_PASS_VARIANT));
    if (!bcc(EQ)) {
        jmp(absl(0x01EF38));
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    KIT_CALL(move_site, bsr_w, 0x01FA56);     // move_unit_to_destination
    KIT_CALL(move_site + 4, bsr_w, 0x0204D0); // update_screen_after_action
    KIT_RTS();
}

} // namespace transport_kit
