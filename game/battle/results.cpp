// The exchange results window over the status-panel rows of the map screen, the army palette of a
// side's text and the four values of a side's column.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/battle/battle_support.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PALETTE_FROM_ARMY = 0x014C54;
constexpr uint32_t WAIT_60_FRAMES = 0x014CB0;

// One side's texts in the results window: the army palette, the strength (2 characters), the
// type name and the column of values. True when a return was requested on the way.
template <uint32_t SITE>
bool window_side(uint32_t unit, uint32_t type, uint32_t strength_cell, uint32_t name_cell, uint32_t own, uint32_t other,
                 uint32_t values_cell)
{
    movea_l(ram(unit), 0);
    BATTLE_CALL_OR_LEAVE(SITE, bsr_w, PALETTE_FROM_ARMY);
    lea(absl(strength_cell), 1);
    moveq(0, 1);
    move_b(disp(0, 4), dn(1));
    andi_b(0x0F, dn(1));
    moveq(1, 3);
    BATTLE_CALL_OR_LEAVE(SITE + 0x16, jsr(EA_ABSL), PRINT_NUMBER);
    lea(absl(name_cell), 1);
    movea_l(ram(type), 0);
    BATTLE_CALL_OR_LEAVE(SITE + 0x26, jsr(EA_ABSL), 0x008124);
    lea(absl(own), 0);
    lea(absl(other), 2);
    lea(absl(values_cell), 1);
    moveq(0x7A, 0);
    BATTLE_CALL_OR_LEAVE(SITE + 0x40, bsr_w, 0x014C70);
    return false;
}

} // namespace

#define PRINT_AT(site, value, width, cell)                                                      \
    do {                                                                                        \
        moveq(0, 1);                                                                            \
        move_b((value), dn(1));                                                                 \
        moveq((width), 3);                                                                      \
        lea(absl(cell), 1);                                                                     \
        KIT_CALL((site), jsr(EA_ABSL), PRINT_NUMBER);                                           \
    } while (0)

// $0149D8: with display mode 1 the results of an exchange in a window over the status-panel
// rows for 181 frames, then the panel again; mode 2 returns at once.
void battle_exchange_results()
{
    cmpi_b(2, ram(DISPLAY_MODE));
    if (!bcc(NE))
        KIT_RTS();
    at(0x0149E2);
    clr_b(absl(OBJECTS_SIDE0 + object::FLAGS));
    clr_b(absl(OBJECTS_SIDE0 + OBJECT_SIZE + object::FLAGS));
    tst_b(ram(COMPUTER_TURN_VIEW));
    if (!bcc(EQ)) {
        lea(absw(static_cast<int16_t>(0x92C4)), 1);
        moveq(4, 1);
        moveq(4, 2);
        moveq(0, 4);
        KIT_CALL(0x0149FE, jsr(EA_ABSL), 0x0050D4);
        KIT_CALL(0x014A04, jsr(EA_ABSL), 0x005AC6);
    }
    at(0x014A0A);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x44400000), absl(0xC00004));
    lea(absl(0x03ACBA), 0);
    KIT_CALL(0x014A1E, jsr(EA_ABSL), 0x005B1E);
    lea(absl(0x03AD88), 0);
    move_w(imm(0xA022), dn(0));
    lea(absl(0xFF8C00), 1);
    moveq(39, 1);
    moveq(5, 2);
    KIT_CALL(0x014A38, jsr(EA_ABSL), 0x00829A);

    // Banner beside the side whose +7 is greater.
    move_b(ram(COMBATANT_SIDE0 + combatant::BANNER_RANK), dn(0));
    cmp_b(ram(COMBATANT_SIDE1 + combatant::BANNER_RANK), 0);
    if (!bcc(EQ)) {
        lea(absl(0xFF8EBA), 1);
        if (!bcc(HI))
            lea(absl(0xFF8E84), 1);
        at(0x014A56);
        lea(absl(0x03ADC2), 0);
        move_w(imm(0xE022), dn(0));
        moveq(6, 1);
        moveq(0, 2);
        KIT_CALL(0x014A64, jsr(EA_ABSL), 0x00829A);
    }
    at(0x014A6A);

    // Row labels, printed in the text mode found on entry.
    lea(absl(0x0EF1FA), 0);
    lea(absl(0xFF8CA2), 1);
    KIT_CALL(0x014A76, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(disp(1, 0x72), 1);
    KIT_CALL(0x014A80, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(disp(1, 0x72), 1);
    KIT_CALL(0x014A8A, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(disp(1, 0x72), 1);
    KIT_CALL(0x014A94, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    move_b(imm(1), ram(TEXT_MODE));
    move_w(imm(0x0B0D), ram(TEXT_INK));
    move_w(imm(0x0032), ram(TEXT_TILE_WORD));

    // Side 0 on the right, side 1 on the left: strength, type name, values.
    if (window_side<0x014AB0>(UNIT_SIDE0, TYPE_SIDE0, 0xFF8DC0, 0xFF8CBA, COMBATANT_SIDE0, COMBATANT_SIDE1, 0xFF8CB2))
        return;
    if (window_side<0x014AF8>(UNIT_SIDE1, TYPE_SIDE1, 0xFF8D8C, 0xFF8C86, COMBATANT_SIDE1, COMBATANT_SIDE0, 0xFF8C98))
        return;
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x014B42, bsr_w, WAIT_60_FRAMES);

    // Second phase: the numbers before the fight in the third row.
    clr_b(ram(TEXT_MODE));
    lea(absl(0x0EF23A), 0);
    lea(absl(0xFF8DA2), 1);
    KIT_CALL(0x014B56, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    move_b(imm(1), ram(TEXT_MODE));
    movea_l(ram(UNIT_SIDE0), 0);
    KIT_CALL(0x014B66, bsr_w, PALETTE_FROM_ARMY);
    PRINT_AT(0x014B78, ram(COMBATANT_SIDE0 + combatant::BEFORE_FIGHT), 2, 0xFF8DB2);
    movea_l(ram(UNIT_SIDE1), 0);
    KIT_CALL(0x014B82, bsr_w, PALETTE_FROM_ARMY);
    PRINT_AT(0x014B94, ram(COMBATANT_SIDE1 + combatant::BEFORE_FIGHT), 2, 0xFF8D98);
    KIT_CALL(0x014B9A, bsr_w, WAIT_60_FRAMES);

    // Third phase: strength left and the numbers after the fight.
    movea_l(ram(UNIT_SIDE0), 0);
    KIT_CALL(0x014BA2, bsr_w, PALETTE_FROM_ARMY);
    PRINT_AT(0x014BB4, ram(COMBATANT_SIDE0 + combatant::STRENGTH_LEFT), 1, 0xFF8DC0);
    movea_l(ram(UNIT_SIDE0), 0);
    PRINT_AT(0x014BCC, disp(0, 14), 2, 0xFF8DB2);
    movea_l(ram(UNIT_SIDE1), 0);
    KIT_CALL(0x014BD6, bsr_w, PALETTE_FROM_ARMY);
    PRINT_AT(0x014BE8, ram(COMBATANT_SIDE1 + combatant::STRENGTH_LEFT), 1, 0xFF8D8C);
    movea_l(ram(UNIT_SIDE1), 0);
    PRINT_AT(0x014C00, disp(0, 14), 2, 0xFF8D98);
    KIT_CALL(0x014C06, jsr(EA_ABSL), FRAME_TICK);
    KIT_CALL(0x014C0C, bsr_w, WAIT_60_FRAMES);

    // Clean-up and the status panel again.
    clr_b(ram(TEXT_MODE));
    move_w(imm(0x0C0D), ram(TEXT_INK));
    KIT_CALL(0x014C1A, jsr(EA_ABSL), 0x00D210);
    KIT_CALL(0x014C20, bsr_w, 0x014454);
    lea(absl(0xFF8C00), 0);
    moveq(0, 0);
    move_w(imm(191), dn(7));
    do {
        at(0x014C30);
        move_l(dn(0), postinc(0));
    } while (dbf(7));
    tst_b(ram(COMPUTER_TURN_VIEW));
    if (!bcc(EQ)) {
        clr_b(ram(DISPLAY_READY));
        KIT_CALL(0x014C40, jsr(EA_ABSL), 0x00A0B8);
        move_b(imm(1), ram(DISPLAY_READY));
    }
    at(0x014C4C);
    KIT_CALL(0x014C4C, jsr(EA_ABSL), 0x00A0EE);
    KIT_RTS();
}

#undef PRINT_AT

// $014C54: bits 13-15 of the text tile word $FFCD04 from the army of the UnitRecord at A0:
// priority and palette line army / 2. D6 = the new top bits.
void text_palette_from_army()
{
    moveq(0, 6);
    move_b(disp(0, 15), dn(6));
    lsr_w(1, 6);
    lsl_w(5, 6);
    addi_b(0x80, dn(6));
    lsl_w(8, 6);
    andi_w(0x1FFF, ram(TEXT_TILE_WORD));
    or_w(dn(6), ram(TEXT_TILE_WORD));
    KIT_RTS();
}

// $014C70: the four values of a side's column, 3 characters each: own +0, other +1, other +2,
// own +3 (A0 own record, A2 other record, A1 first cell, D0.w the step between two values).
void print_exchange_values()
{
    move_w(dn(0), predec(7));
    moveq(0, 1);
    move_b(ind(0), dn(1));
    moveq(2, 3);
    KIT_CALL(0x014C78, jsr(EA_ABSL), PRINT_NUMBER);
    adda_w(ind(7), 1);
    moveq(0, 1);
    move_b(disp(2, 1), dn(1));
    moveq(2, 3);
    KIT_CALL(0x014C88, jsr(EA_ABSL), PRINT_NUMBER);
    adda_w(ind(7), 1);
    moveq(0, 1);
    move_b(disp(2, 2), dn(1));
    moveq(2, 3);
    KIT_CALL(0x014C98, jsr(EA_ABSL), PRINT_NUMBER);
    adda_w(ind(7), 1);
    move_w(postinc(7), dn(0));
    moveq(0, 1);
    move_b(disp(0, 3), dn(1));
    moveq(2, 3);
    jmp(absl(PRINT_NUMBER));
    KIT_TAIL(PRINT_NUMBER);
}
