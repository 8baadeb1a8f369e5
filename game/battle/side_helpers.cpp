// Object kind, exchange and shot variants of a side, and the column upload of the pan.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

constexpr uint32_t SHOT_KIND_TEST = 0x015DC6;

// 1: the other side fires shot kind 26-28; 2: this side does; 3: the other side stands on
// terrain 77-90; else 0.
template <uint32_t ENTRY>
void exchange_variant(uint32_t own, uint32_t other)
{
    move_b(ram(other + combatant::SHOT_KIND), dn(1));
    KIT_CALL(ENTRY + 4, bsr_w, SHOT_KIND_TEST);
    if (!bcc(NE)) {
        moveq(1, 0);
        KIT_RTS();
    }
    at(ENTRY + 0x0E);
    move_b(ram(own + combatant::SHOT_KIND), dn(1));
    KIT_CALL(ENTRY + 0x12, bsr_w, SHOT_KIND_TEST);
    if (!bcc(NE)) {
        moveq(2, 0);
        KIT_RTS();
    }
    at(ENTRY + 0x1C);
    move_b(ram(other + combatant::TERRAIN), dn(6));
    cmpi_b(77, dn(6));
    if (!bcc(CS)) {
        cmpi_b(91, dn(6));
        if (!bcc(CC)) {
            moveq(3, 0);
            KIT_RTS();
        }
    }
    at(ENTRY + 0x30);
    moveq(0, 0);
    KIT_RTS();
}

} // namespace

// $015432: one column of rows 0-22 of a battle plane image (A1 - D6.w) to the name table at D0 +
// D5.w; ends in copy_rect_to_vram.
void battle_column_upload()
{
    add_w(dn(5), dn(0));
    move_w(imm(0), dn(1));
    move_w(imm(22), dn(2));
    suba_w(dn(6), 1);
    jmp(absl(0x008444));
    KIT_TAIL(0x008444);
}

// $01548A: the exchange variant of side 0's object layout.
void exchange_variant_side0() { exchange_variant<0x01548A>(COMBATANT_SIDE0, COMBATANT_SIDE1); }

// $0154BE: D0 := 1 for shot kinds 19 and 20, 2 for 28, else 0.
void shot_kind_variant()
{
    cmpi_b(19, dn(0));
    bool one = bcc_w(EQ);
    if (!one) {
        cmpi_b(20, dn(0));
        one = bcc_w(EQ);
    }
    if (!one) {
        cmpi_b(28, dn(0));
        if (!bcc(EQ)) {
            moveq(0, 0);
            KIT_RTS();
        }
        at(0x0154DC);
        moveq(2, 0);
        KIT_RTS();
    }
    at(0x0154D8);
    moveq(1, 0);
    KIT_RTS();
}

// $0154E0: the exchange variant of side 1's object layout.
void exchange_variant_side1() { exchange_variant<0x0154E0>(COMBATANT_SIDE1, COMBATANT_SIDE0); }

// $015514: D0 := the object kind of the UnitTypeRecord at A0: the byte of $01762A for its unit
// kind, 6 for picture word 451, 7 for 526.
void battle_object_kind()
{
    moveq(0, 0);
    move_b(disp(0, 22), dn(0));
    lea(pcdisp(0x01762A), 6);
    move_b(index(6, 0, xd_w(0)), dn(0));
    cmpi_w(451, disp(0, 20));
    if (!bcc(NE))
        moveq(6, 0);
    at(0x01552C);
    cmpi_w(526, disp(0, 20));
    if (!bcc(NE))
        moveq(7, 0);
    at(0x015536);
    KIT_RTS();
}
