// One side of a fight fires at the other: a random draw a shot, a hit below the side's hit
// chance takes a strength point; in the full battle display the figure and effect objects.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

// Mend: the firing step does not bound its figures and shots by a side's room; a write that
// would fall outside the object table is skipped (no guest time, no guest access), while the
// draws and the hits go on as they do.
bool in_object_table(int areg, int16_t offset, uint32_t width)
{
    uint32_t a = (m68k_regs.a[areg] + static_cast<uint32_t>(static_cast<int32_t>(offset))) & 0xFFFFFF;
    return a >= OBJECT_TABLE && a + width <= OBJECT_TABLE_END;
}

// The hit rule after a draw: r = the random word mod 100; below the hit chance (+3 of A0) and
// while the other side (A1) has strength left, a hit takes one off. True on a hit. The counting
// path clears D6 first and branches short; the object path masks the word and branches long.
bool hit_rule(bool object_path, uint32_t divu_pc)
{
    if (!object_path)
        moveq(0, 6);
    move_w(absl(RANDOM_WORD), dn(6));
    if (object_path)
        andi_l(0xFFFF, dn(6));
    divu(imm(100), 6, divu_pc);
    swap(6);
    cmp_b(disp(0, combatant::HIT_CHANCE), 6);
    if (object_path ? bcc_w(CC) : bcc(CC))
        return false;
    tst_b(disp(1, combatant::STRENGTH_LEFT));
    if (object_path ? bcc_w(EQ) : bcc(EQ))
        return false;
    subq_b(1, disp(1, combatant::STRENGTH_LEFT));
    return true;
}

} // namespace

// $00DC6C: side A0 fires at side A1 in firing mode D0.b (0 return fire, 1 simultaneous, 2 first
// strike).
void combat_fire_step()
{
    tst_b(absl(BATTLE_DISPLAY_MODE));
    if (!bcc_w(EQ)) {
        moveq(0, 7);
        move_b(disp(0, combatant::STRENGTH_START), dn(7));
        moveq(0, 6);
        move_b(disp(0, combatant::SHOTS), dn(6));
        mulu(dn(6), 7);
        if (!bcc(EQ)) {
            subq_w(1, dn(7));
            uint32_t head = here();
            do {
                at(head);
                KIT_CALL(0x00DC88, jsr(EA_ABSL), RANDOM_NEXT);
                hit_rule(false, 0x00DC96);
                at(0x00DCAC);
            } while (dbf(7));
        }
        at(0x00DCB0);
        KIT_RTS();
    }

    // The full battle display: figures and effect objects.
    at(0x00DCB2);
    movea_l(disp(0, combatant::OTHER_FIGURES), 4);
    movea_l(disp(0, combatant::OWN_FIGURES), 5);
    movea_l(disp(0, combatant::OWN_EFFECTS), 6);
    movea_l(disp(0, combatant::UNIT), 3);
    moveq(0, 7);
    move_b(disp(3, unit::STATUS), dn(7));
    andi_l(0x0F, dn(7));
    if (!bcc_w(EQ)) {
        subq_w(1, dn(7));
        uint32_t figure = here();
        do {
            at(figure);
            if (in_object_table(5, object::MODE, 1))
                move_b(dn(0), disp(5, object::MODE));
            tst_b(disp(5, object::SHOTS));
            if (!bcc(EQ)) {
                if (in_object_table(5, object::SHOTS, 1))
                    clr_b(disp(5, object::SHOTS));
                bra_w();
                goto next_figure;
            }
            at(0x00DCE6);
            moveq(0, 5);
            move_b(disp(0, combatant::SHOTS), dn(5));
            if (bcc_w(EQ))
                goto next_figure;
            if (in_object_table(5, object::SHOTS, 1))
                move_b(dn(5), disp(5, object::SHOTS));
            if (in_object_table(5, object::LINK, 4))
                move_l(an(6), disp(5, object::LINK));
            subq_w(1, dn(5));
            {
                uint32_t shot = here();
                do {
                    at(shot);
                    if (in_object_table(6, object::LINK, 4))
                        clr_l(disp(6, object::LINK));
                    moveq(0, 6);
                    move_b(disp(0, combatant::SHOT_KIND), dn(6));
                    move_w(dn(6), dn(1));
                    addi_w(25, dn(1));
                    if (in_object_table(6, object::SHAPE, 2))
                        move_w(dn(1), disp(6, object::SHAPE));
                    lsl_w(2, 6);
                    lea(absl(EFFECT_HANDLERS), 3);
                    if (in_object_table(6, object::HANDLER, 4))
                        move_l(index(3, 0, xd_w(6)), ind(6));
                    move_w(dn(0), predec(7));
                    KIT_CALL(0x00DD1C, jsr(EA_ABSL), RANDOM_NEXT);
                    move_w(postinc(7), dn(0));
                    if (hit_rule(true, 0x00DD30)) {
                        if (in_object_table(6, object::LINK, 4))
                            move_l(an(4), disp(6, object::LINK));
                        if (in_object_table(6, object::LINK, 1))
                            move_b(imm(1), disp(6, object::LINK));
                        cmpi_b(2, dn(0));
                        if (!bcc(NE)) {
                            movea_l(an(4), 3);
                            if (in_object_table(3, object::SHOTS, 1))
                                move_b(imm(1), disp(3, object::SHOTS));
                        }
                        at(0x00DD62);
                        adda_l(imm(OBJECT_SIZE), 4);
                    }
                    at(0x00DD68);
                    adda_l(imm(OBJECT_SIZE), 6);
                } while (dbf(5));
            }
        next_figure:
            at(0x00DD72);
            adda_l(imm(OBJECT_SIZE), 5);
        } while (dbf(7));
    }
    at(0x00DD7C);
    KIT_RTS();
}
