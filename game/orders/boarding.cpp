// Boarding: the unit in hand goes aboard the carrier on its cell.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"
#include "runtime/cpu/bus_access.h"

using namespace kit;
using namespace orders_ram;

// $00BFC6: the unit in hand leaves the map into the first free cargo slot of the first unit on
// its cell that is not aboard anything; both are marked as having acted.
//
// Mend: a boarding without a free cargo slot (a carrier may be offered with more places than its
// four cargo bytes) or without a carrier on the cell is refused as an order is: the unit stays on
// its cell, the carrier as it was, and the unit's action is finished. The result the caller sees
// is bit 4 of the unit's +4 after the call: set, the unit is aboard; clear, refused. The computer
// army's boarding move ($01B37A) tests that bit; seam: $01BB98 is not built yet and is to test it.
void unit_board_carrier()
{
    movea_l(ram(CURRENT_UNIT), 5);
    const uint32_t unit_record_address = areg(5) & 0xFFFFFF;
    const uint8_t unit_status = m68k_peek8(unit_record_address + unit::STATUS);
    bset(imm(4), disp(5, unit::STATUS));
    move_b(ind(5), dn(2));
    move_b(disp(5, unit::COLUMN), dn(1));
    lea(ram(UNIT_RECORDS), 6);
    // Mend: the search ends after the 256 records (a cell with no carrier refuses the boarding
    // instead of walking off the table).
    int searched = 0;
    for (;;) {
        at(0x00BFDA);
        if (searched++ == UNIT_COUNT) {
            m68k_poke8(unit_record_address + unit::STATUS, unit_status);
            KIT_TAIL(0x00C6B0); // unit_action_finish
        }
        cmp_b(ind(6), 2);
        if (!bcc(NE)) {
            cmp_b(disp(6, unit::COLUMN), 1);
            if (!bcc(NE)) {
                btst(imm(4), disp(6, unit::STATUS));
                if (bcc(EQ))
                    break;
            }
        }
        at(0x00BFEC);
        lea(disp(6, unit::SIZE), 6);
        bra();
    }
    at(0x00BFF2);
    const uint32_t carrier_address = areg(6) & 0xFFFFFF;
    const uint8_t carrier_status = m68k_peek8(carrier_address + unit::STATUS);
    bset(imm(5), disp(6, unit::STATUS));
    bset(imm(7), disp(6, unit::STATUS));
    movea_l(ram(CURRENT_ARMY), 4);
    move_l(ram(CURRENT_UNIT), dn(7));
    sub_l(disp(4, army::FIRST_UNIT), dn(7));
    divu(imm(unit::SIZE), 7, 0x00C00A);
    // The first cargo byte with bit 7 set (an empty slot) takes the unit's index.
    constexpr uint32_t kTests[4] = {0x00C00E, 0x00C01E, 0x00C02E, 0x00C03E};
    for (int slot = 0; slot < 4; ++slot) {
        at(kTests[slot]);
        btst(imm(7), disp(6, static_cast<int16_t>(unit::CARGO + slot)));
        if (!bcc(EQ)) {
            move_b(dn(7), disp(6, static_cast<int16_t>(unit::CARGO + slot)));
            bra_w();
            KIT_TAIL(0x00C6B0); // unit_action_finish
        }
    }
    at(0x00C04E);
    // Mend: a full carrier refuses the boarding: the unit stays on the map, the carrier as it
    // was, and the RTS here goes on at the finish (the unit would otherwise be off the map, named
    // by no carrier, its action unfinished).
    m68k_poke8(unit_record_address + unit::STATUS, unit_status);
    m68k_poke8(carrier_address + unit::STATUS, carrier_status);
    charge(timing::RTS, 2, Flow::jump);
    KIT_TAIL(0x00C6B0); // unit_action_finish
}
