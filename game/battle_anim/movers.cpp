// The movers' fire step (aimed, timed or whole-chain starts of their effect objects, with the
// frame flicker) and the drift scripts in front of it.
#include "game/battle_anim/anim_kit.h"
#include "game/battle_anim/battle_anim_ram.h"
#include "game/battle_anim/battle_anim_routines.h"

using namespace kit;
using namespace battle_anim;

namespace {
constexpr uint32_t EFFECT_START = 0x015E34;

// The searches run to the end of the object area at most.
bool past_objects(uint32_t a) { return (a & 0xFFFFFF) >= OBJECT_AREA_END; }

// The next drift entry while the object is in view: +30 := its word, +38 := its byte, +40 on.
void drift_entry(uint32_t fire_at)
{
    subq_b(1, disp(0, TIMER));
    if (bcc(NE)) {
        at(fire_at);
        return;
    }
    movea_l(disp(0, SCRIPT), 6);
    move_w(ind(6), disp(0, VEL_Y_LOW));
    move_b(disp(6, 2), disp(0, TIMER));
    addq_l(4, an(6));
    move_l(an(6), disp(0, SCRIPT));
    at(fire_at);
}
} // namespace

// $0173C0: flickers frame bit 2 (except when +45 runs out), then by the side's shot kind:
// kind 8 starts each usable effect object whose target is within reach of the table's drop
// distance; kinds 32 and 33 start one every 40 runs; others start the whole chain after a
// wait. A search that reaches the end of the object area, or a speed whose 8.8 word is 0,
// starts nothing.
void mover_fire_step()
{
    subq_b(1, disp(0, GFX));
    if (!bcc(EQ))
        eori_w(4, disp(0, FRAME));
    at(0x0173CC);
    move_b(ram(SIDE0 + C_SHOT_KIND), dn(6));
    tst_b(disp(0, SIDE));
    if (!bcc(EQ))
        move_b(ram(SIDE1 + C_SHOT_KIND), dn(6));
    at(0x0173DA);
    cmpi_b(8, dn(6));
    if (!bcc(NE)) {
        moveq(0, 7);
        move_b(disp(0, PENDING), dn(7));
        if (bcc(EQ)) {
            at(0x017448);
            KIT_RTS();
        }
        movea_l(disp(0, TARGET), 1);
        subq_w(1, dn(7));
        do {
            at(0x0173EE);
            for (;;) {
                if (past_objects(areg(1)))
                    KIT_RTS();
                btst(imm(0), disp(1, FLAGS));
                if (!bcc(NE)) {
                    cmpi_b(0xFF, disp(1, STATE));
                    if (bcc(NE))
                        break;
                }
                at(0x0173FE);
                lea(disp(1, 64), 1);
                bra();
                at(0x0173EE);
            }
            at(0x017404);
            move_b(disp(0, SIDE), disp(1, SIDE));
            KIT_CALL(0x01740A, jsr(EA_ABSL), 0x01626E);
            sub_l(disp(0, POS_X), dn(1));
            asr_l(8, 1);
            move_l(disp(0, VEL_X), dn(6));
            asr_l(8, 6);
            bool no_speed = d_w(6) == 0;
            divs_zero_as_overflow(6, 1, 0x01741C);
            cmpi_w(90, dn(1));
            if (!bcc(CC) && !no_speed) {
                sub_l(disp(0, POS_Y), dn(2));
                asr_l(8, 2);
                asr_l(4, 2);
                add_w(dn(1), dn(1));
                lea(pcdisp(AIM_DROP_TABLE), 6);
                cmp_w(index(6, 0, xd_w(1)), 2);
                if (!bcc(CS)) {
                    KIT_CALL(0x017438, bsr_w, EFFECT_START);
                    subq_b(1, disp(0, PENDING));
                }
            }
            at(0x017440);
            lea(disp(1, 64), 1);
        } while (dbf(7));
        KIT_RTS();
    }
    at(0x01744A);
    cmpi_b(0x20, dn(6));
    bool timed = bcc(EQ);
    if (!timed) {
        cmpi_b(0x21, dn(6));
        timed = !bcc(NE);
    }
    if (timed) {
        at(0x017456);
        tst_b(disp(0, PENDING));
        if (bcc(EQ)) {
            at(0x017482);
            KIT_RTS();
        }
        subq_b(1, disp(0, STAGE));
        if (bcc(NE)) {
            at(0x017482);
            KIT_RTS();
        }
        movea_l(disp(0, TARGET), 1);
        for (;;) {
            at(0x017466);
            if (past_objects(areg(1)))
                KIT_RTS();
            btst(imm(0), disp(1, FLAGS));
            if (bcc(EQ))
                break;
            lea(disp(1, 64), 1);
            bra();
        }
        at(0x017474);
        KIT_CALL(0x017474, bsr_w, EFFECT_START);
        subq_b(1, disp(0, PENDING));
        move_b(imm(40), disp(0, STAGE));
        KIT_RTS();
    }
    at(0x017484);
    subq_b(1, disp(0, STAGE));
    if (bcc(NE)) {
        at(0x017482);
        KIT_RTS();
    }
    tst_b(disp(0, PHASE));
    if (!bcc(NE)) {
        move_b(imm(1), disp(0, PHASE));
        move_b(imm(45), disp(0, STAGE));
        KIT_RTS();
    }
    at(0x01749E);
    jmp(absl(SIDE_EFFECTS_START));
    KIT_TAIL(SIDE_EFFECTS_START);
}

// $017378: the drift script once the object has come in past the right edge (x below 448).
void mover_drift_from_right()
{
    cmpi_w(0x1C0, disp(0, POS_X));
    if (bcc(CC))
        at(0x01739A);
    else
        drift_entry(0x01739A);
    bra_w();
    KIT_TAIL(0x0173C0);
}

// $01739E: the drift script once the object has come in past the left edge (x 128 or more).
void mover_drift_from_left()
{
    cmpi_w(128, disp(0, POS_X));
    if (bcc(LT))
        at(0x0173C0);
    else
        drift_entry(0x0173C0);
    KIT_TAIL(0x0173C0);
}
