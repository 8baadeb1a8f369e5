#pragma once
// Instruction runs that several unit-action routines share.
#include "game/unit_actions/unit_actions_ram.h"

namespace unit_actions_kit {

using namespace kit;
using namespace unit_actions_ram;

// The unit at A6 carries nothing once all four of its cargo bytes are empty (bit 7): then its
// bit 5 of +4 is cleared. The first byte in use ends the test at `after`.
inline void clear_carries_when_empty(uint32_t after)
{
    for (int16_t slot = 0; slot < 4; ++slot) {
        btst(imm(7), disp(6, static_cast<int16_t>(unit::CARGO + slot)));
        if (bcc(EQ)) {
            at(after);
            return;
        }
    }
    bclr(imm(5), disp(6, unit::STATUS));
    at(after);
}

// A type of unit kind `kind` (the type in hand, by way of A6) in weather 3 or 5 continues at the
// message stub STUB: true when it does (the routine then returns at once); else on at `after`.
template <uint32_t STUB>
inline bool refused_in_weather_3_or_5(uint8_t kind, uint32_t after)
{
    movea_l(w(CURRENT_UNIT_TYPE), 6);
    cmpi_b(kind, disp(6, unit_type::KIND));
    if (!bcc(NE)) {
        for (uint8_t weather : {uint8_t(3), uint8_t(5)}) {
            cmpi_b(weather, w(WEATHER_SHOWN));
            if (bcc_w(EQ)) {
                note_tail(STUB);
                korv_tail(STUB, dispatch_slot<STUB>());
                return true;
            }
        }
    }
    at(after);
    return false;
}

} // namespace unit_actions_kit
