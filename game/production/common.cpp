// The common buying steps: the army's first free unit slot, the price check, the random choice
// among the placement marks, the creation of the unit, and the count of the army's units of one
// kind.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_ram.h"
#include "game/production/production_routines.h"

using namespace kit;
using namespace production_ram;

// $022330: D0 = 1 with A0 = the first free UnitRecord of the army and D3 its index, else D0 = 0.
// The first slot is looked at whatever the slot count.
// Its steps end 4 bytes before $022358.
void army_free_unit_slot()
{
    movea_l(absl(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x022338);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC)) {
            at(0x022350);
            moveq(1, 0);
            KIT_RTS();
        }
    } while (lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(absl(AI_SLOT_COUNT), 3), bcc(CS));
    moveq(0, 0);
    KIT_RTS();
}

// $0227B6: D0 = 1 when the current army's funds are at least the price of unit type D0.w
// (strength nibble x price of a point, unsigned), 0 for $FFFF or short funds.
void production_affordable()
{
    andi_l(0x0000FFFF, dn(0));
    cmpi_w(NO_TYPE, dn(0));
    if (!bcc(EQ)) {
        mulu(imm(unit_type::SIZE), 0);
        lea(absl(unit_type::TABLE), 6);
        adda_l(dn(0), 6);
        movea_l(absl(CURRENT_ARMY), 5);
        move_l(ind(5), dn(0));
        moveq(0, 1);
        move_b(disp(6, ptype::STRENGTH), dn(1));
        andi_b(0x0F, dn(1));
        mulu(disp(6, ptype::PRICE), 1);
        cmp_l(dn(1), 0);
        if (!bcc(CS)) {
            moveq(1, 0);
            KIT_RTS();
        }
    }
    at(0x0227EC);
    moveq(0, 0);
    KIT_RTS();
}

// $022684: one draw k (0-31); the first mark of value 4 met, else the k-th other mark in map
// order counted round the map: D1 = column, D2 = row, A1 its byte; D2 = 255 when none is marked.
void placement_random_cell()
{
    KIT_CALL(0x022684, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(0x1F, dn(0));
    move_b(dn(0), absl(AI_RANDOM_COUNT));
    for (;;) {
        at(0x022692);
        lea(ram(PLACEMENT_MAP), 1);
        moveq(0, 2);
        do {
            at(0x02269A);
            moveq(0, 1);
            do {
                at(0x02269C);
                cmpi_b(MARK_PREFERRED, ind(1));
                if (bcc(EQ))
                    goto chosen;
                tst_b(ind(1));
                if (bcc(EQ))
                    continue;
                tst_b(absl(AI_RANDOM_COUNT));
                if (bcc(EQ))
                    goto chosen;
                subq_b(1, absl(AI_RANDOM_COUNT));
            } while (at(0x0226B4), addq_l(1, an(1)), addq_b(1, dn(1)), cmpi_b(MAP_SIDE, dn(1)), bcc(CS));
        } while (addq_b(1, dn(2)), cmpi_b(MAP_SIDE, dn(2)), bcc(CS));
        cmp_b(absl(AI_RANDOM_COUNT), 0);
        if (!bcc(NE))
            break;
    }
    move_w(imm(NO_CELL), dn(2)); // the upper word is 0 here
chosen:
    at(0x0226D2);
    KIT_RTS();
}

// $022BBA: words +20 and +22 of the new unit cleared, then the unit created at D2 row / D1 column.
void production_create_unit()
{
    move_w(imm(0), disp(0, 20));
    move_w(imm(0), disp(0, 22));
    KIT_CALL(0x022BC6, jsr(EA_ABSL), 0x00FD64); // create_unit_and_refresh
    KIT_RTS();
    // The forms end at $022BCE; the next routine starts at $022BD2.
}

// $0229BC: D1 = the army's occupied slots whose unit is of kind D0.b; D0, D3 and A0 kept.
// Its steps end 4 bytes before $0229F4.
void army_count_units_of_kind()
{
    movem_l_to(0x0108, predec(7)); // D3/A0
    movea_l(absl(AI_FIRST_UNIT), 0);
    moveq(0, 1);
    moveq(0, 3);
    do {
        at(0x0229CA);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(0x0229D0, bsr_w, 0x01F730); // unit_type_record
        cmp_b(disp(6, ptype::KIND), 0);
        if (bcc(NE))
            continue;
        addq_b(1, dn(1));
    } while (at(0x0229DC), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(absl(AI_SLOT_COUNT), 3), bcc(CS));
    movem_l_from(postinc(7), 0x0108);
    KIT_RTS();
}
