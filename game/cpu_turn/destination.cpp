// The choice of a unit's destination: the best-scored eligible cell of the score map with a
// random tie-break, and the joining cells made ordinary reachable cells.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

// $01F348: each CellFlagMap byte's bit 1 moved into its bit 0.
void mark_work_map_bits()
{
    movem_l_to(D(0, 0) | A(1, 1), predec(7));
    lea(absl(CELL_FLAGS), 1);
    move_w(imm(0xFFF), dn(0));
    do {
        at(0x01F356);
        bclr(imm(1), ind(1));
        if (!bcc(EQ))
            bset(imm(0), ind(1));
        at(0x01F360);
        addq_l(1, an(1));
    } while (dbf(0));
    movem_l_from(postinc(7), D(0, 0) | A(1, 1));
    KIT_RTS();
}

// $01F36C: the best-scored cell of $FF3000 among the cells whose CellFlagMap bit for the action
// is set ($FF0836, $FF0838-$FF083B; $FFFF when none); one random draw sets the tie counter.
// Word branches and a JSR to the draw fill the span to $01F446.
void pick_destination_cell()
{
    movem_l_to(D(0, 6), predec(7));
    move_w(imm(0xFFFF), ram(AI_DEST));
    clr_b(ram(AI_PICK_SCORE));
    KIT_CALL(0x01F37E, jsr(EA_ABSL), 0x01FB08); // random_keep_d1
    rol_l(4, 0);
    andi_b(0xF, dn(0));
    move_b(dn(0), ram(AI_RANDOM_COUNT));
    moveq(0, 7);
    cmpi_b(2, ram(AI_ACTION));
    if (!bcc_w(NE)) {
        moveq(2, 7);
        bra_w();
    } else {
        at(0x01F3A4);
        cmpi_b(5, ram(AI_ACTION));
        if (!bcc_w(NE))
            moveq(1, 7);
    }
    at(0x01F3B2);
    lea(absl(CELL_FLAGS), 2);
    lea(absl(SCORE_MAP), 4);
    moveq(0, 1);
    do {
        at(0x01F3C0);
        moveq(0, 2);
        do {
            at(0x01F3C2);
            move_b(postinc(4), dn(3));
            btst(dn(7), postinc(2));
            if (!bcc_w(EQ)) {
                move_b(ram(AI_PICK_SCORE), dn(4));
                cmp_b(dn(3), 4);
                bool take = false;
                if (!bcc_w(NE)) {
                    tst_b(dn(4));
                    if (!bcc_w(EQ)) {
                        tst_b(ram(AI_RANDOM_COUNT));
                        if (!bcc_w(EQ)) {
                            subq_b(1, ram(AI_RANDOM_COUNT));
                            bra_w();
                            take = true;
                        }
                    }
                } else {
                    at(0x01F3F0);
                    take = !bcc_w(CC);
                }
                if (take) {
                    at(0x01F3F4);
                    move_b(dn(3), ram(AI_PICK_SCORE));
                    move_b(dn(1), ram(AI_DEST_ROW));
                    move_b(dn(1), ram(AI_TARGET_ROW));
                    move_b(dn(2), ram(AI_DEST_COLUMN));
                    move_b(dn(2), ram(AI_TARGET_COLUMN));
                }
            }
            at(0x01F412);
            addq_b(1, dn(2));
            cmpi_b(MAP_SIDE, dn(2));
        } while (bcc_w(CS));
        addq_b(1, dn(1));
        cmpi_b(MAP_SIDE, dn(1));
    } while (bcc_w(CS));
    tst_b(ram(AI_PICK_SCORE));
    if (!bcc_w(NE)) {
        move_w(imm(0xFFFF), ram(AI_DEST));
        move_w(imm(0xFFFF), ram(AI_TARGET));
    }
    at(0x01F440);
    movem_l_from(postinc(7), D(0, 6));
    KIT_RTS();
}
