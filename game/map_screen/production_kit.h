#pragma once
// A step shared by the production screen and the production list builder.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"

namespace map_screen {

// A5 := the ProductionSlots entry of the kind in `kind`; the level in `level` (a data register)
// made relative to the type at position 0, when there is one (A`scratch` points at its
// UnitTypeDevRecord then); `empty` is where an empty position 0 branches to. False when the
// difference is negative.
inline bool level_above_position_0(int kind, int level, int scratch, uint32_t empty)
{
    using namespace kit;
    using namespace map_screen_ram;
    move_w(dn(kind), dn(0));
    lsl_w(3, 0);
    lea(ram(PRODUCTION_SLOTS), 5);
    adda_w(dn(0), 5);
    move_w(ind(5), dn(0));
    if (!bcc(MI)) {
        mulu(imm(DEV_SIZE), 0);
        lea(absl(DEV_RECORDS), scratch);
        adda_l(dn(0), scratch);
        sub_b(ind(scratch), dn(level));
        if (bcc_w(MI))
            return false;
    }
    at(empty);
    return true;
}

// `kind` := the unit kind of the UnitTypeRecord at A4; false when the map does not permit it
// (its bit in $FFCC09-$FFCC0F clear). `byte` and A`table` are work registers.
inline bool kind_permitted(int kind, int byte, int table)
{
    using namespace kit;
    using namespace map_screen_ram;
    moveq(0, kind);
    move_b(disp(4, unit_type::KIND), dn(kind));
    move_w(dn(kind), dn(byte));
    lsr_w(3, byte);
    lea(ram(PERMITTED_KINDS), table);
    btst(dn(kind), index(table, 0, xd_w(byte)));
    return !bcc_w(EQ);
}

} // namespace map_screen
