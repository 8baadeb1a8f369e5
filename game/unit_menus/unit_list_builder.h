#pragma once
// The skeleton of the unit list builders: the WorkList of the current army's slots that pass a
// filter, in slot order.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"

namespace unit_menus {

using namespace kit;
using namespace unit_menus_ram;

// The filter's instructions run with A0 = the slot; true appends it. The army's first slot is
// always visited; LOOP, NEXT and END are the addresses of the filter, the step to the next slot
// and the RTS.
template <uint32_t LOOP, uint32_t NEXT, uint32_t END, class Filter>
void build_unit_list(Filter passes)
{
    movea_l(absl(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 0);
    moveq(0, 7);
    lea(absl(WORK_LIST), 5);
    lea(absl(WORK_LIST_ENTRIES), 6);
    move_w(imm(6), disp(5, 2));
    clr_w(ind(5));
    // Mend: an army of 0 slots gets an empty list (the test after each slot would walk 256).
    if (work_ram_byte(m68k_regs.a[4] + army::SLOT_COUNT, 1) != 0) {
        unsigned listed = 0;
        do {
            at(LOOP);
            // Mend: the list stops at the list window's room.
            if (passes() && listed < UNIT_LIST_ROOM) {
                move_w(dn(7), postinc(6));
                move_l(an(0), postinc(6));
                addq_w(1, ind(5));
                ++listed;
            }
            at(NEXT);
            lea(disp(0, unit::SIZE), 0);
            addq_w(1, dn(7));
            cmp_b(disp(4, army::SLOT_COUNT), 7);
        } while (bcc(NE));
    }
    at(END);
    KIT_RTS();
}

} // namespace unit_menus
