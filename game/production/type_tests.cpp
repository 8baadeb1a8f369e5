// Purchase tests on unit-type attributes: kinds 26, 27, 36 and 40, with their counting walks over
// the army's units and the look at the slot words of kinds 13 to 20.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace production_steps;

// $022714: D0 = the army's units whose type has +25 bit 0 set.
void army_count_flag0_units()
{
    moveq(0, 0);
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x022724, 0x022732, absl(AI_SLOT_COUNT), {
        btst(imm(0), disp(6, ptype::FLAGS25));
        if (bcc(EQ))
            continue;
        addq_b(1, dn(0));
    });
    KIT_RTS();
}

// $022746: D6 = the army's units whose type has a capacity in bits 0-2 of +16 and +25 bits 1 and
// 5 clear.
void army_count_capacity_units()
{
    moveq(0, 6);
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x022756, 0x022770, absl(AI_SLOT_COUNT), {
        move_w(disp(6, ptype::CAPACITY), dn(0));
        andi_w(7, dn(0));
        if (bcc(EQ))
            continue;
        move_b(disp(6, ptype::FLAGS25), dn(0));
        andi_b(0x22, dn(0));
        if (bcc(NE))
            continue;
        addq_b(1, dn(6));
    });
    KIT_RTS();
}

// $0229F4: D1 = the army's units of kind D0.b whose cell is not terrain $40/$41; D0 and A0 kept.
void army_count_kind_terrain_filtered()
{
    move_l(an(0), predec(7));
    moveq(0, 1);
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x022A06, 0x022A26, absl(AI_SLOT_COUNT), {
        cmp_b(disp(6, ptype::KIND), 0);
        if (bcc(NE))
            continue;
        movem_l_to(0x0003, predec(7)); // D0/D1
        KIT_CALL(0x022A14, jsr(EA_ABSL), 0x01E4E8); // unit_cell_terrain
        move_b(dn(0), dn(2));
        movem_l_from(postinc(7), 0x0003);
        tst_b(dn(2));
        if (bcc(NE))
            continue;
        addq_b(1, dn(1));
    });
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// $022B72: D0 = 1 when the army can buy none of the kinds 13 to 20, else 0.
void prod_slots_13_20_none()
{
    for (unsigned kind = 13; kind <= 20; ++kind) {
        cmpi_w(NO_TYPE, ram(slot_word(kind)));
        if (bcc(NE))
            goto no;
    }
    PROD_YES();
no:
    at(0x022BB6);
    PROD_NO();
}

// $0222CA: outside threat level 2: the units with +25 bit 0 and those of kinds 30-32 off terrain
// $40/$41 summed in $FF0830 (the last addition's Z tells a sum of 0); a yes while the capacity
// units are fewer than the sum and fewer than (sum + 3) / 2 in byte arithmetic.
void prod_test_kind26()
{
    cmpi_b(2, absl(AI_THREAT));
    if (bcc(EQ))
        goto no;
    if (slot_none(26))
        goto no;
    KIT_CALL(0x0222DC, bsr_w, 0x022714); // army_count_flag0_units
    move_b(dn(0), absl(AI_SCRATCH));
    moveq(30, 0);
    KIT_CALL(0x0222E8, bsr_w, 0x0229F4); // army_count_kind_terrain_filtered
    add_b(dn(1), absl(AI_SCRATCH));
    moveq(31, 0);
    KIT_CALL(0x0222F4, bsr_w, 0x0229F4); // army_count_kind_terrain_filtered
    add_b(dn(1), absl(AI_SCRATCH));
    moveq(32, 0);
    KIT_CALL(0x022300, bsr_w, 0x0229F4); // army_count_kind_terrain_filtered
    add_b(dn(1), absl(AI_SCRATCH));
    if (bcc(EQ))
        goto no;
    KIT_CALL(0x02230C, bsr_w, 0x022746); // army_count_capacity_units
    cmp_b(absl(AI_SCRATCH), 6);
    if (bcc(CC))
        goto no;
    moveq(0, 1);
    move_b(absl(AI_SCRATCH), dn(1));
    addq_b(3, dn(1));
    lsr_b(1, 1);
    cmp_b(dn(1), 6);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x02232C);
    PROD_NO();
}

// $021FE8: kind 27 below the quotient of the units clear of +25 mask $E6 by 6, only when that
// division leaves a remainder, and below 4. The steps end at $022040, 12 bytes short of the next
// entry.
void prod_test_kind27()
{
    if (slot_none(27))
        goto no;
    PROD_COUNT(0x021FF2, 27);
    moveq(0, 4);
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x022006, 0x022016, absl(AI_SLOT_COUNT), {
        move_b(disp(6, ptype::FLAGS25), dn(0));
        andi_b(0xE6, dn(0));
        if (bcc(NE))
            continue;
        addq_b(1, dn(4));
    });
    divu(imm(6), 4, 0x022024);
    cmp_b(dn(4), 1);
    if (bcc(CC))
        goto no;
    swap(4);
    tst_w(dn(4));
    if (bcc(EQ))
        goto no;
    cmpi_b(4, dn(1));
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x02203C);
    PROD_NO();
}

// $02227A: a yes at once when the army can buy none of the kinds 13 to 20; else fewer than 4
// units with +25 bit 0. The steps end at $0222C4, 6 bytes short of the next entry.
void prod_test_kind36()
{
    KIT_CALL(0x02227A, bsr_w, 0x022B72); // prod_slots_13_20_none
    tst_b(dn(0));
    if (bcc(NE))
        goto yes;
    if (slot_none(36))
        goto no;
    moveq(0, 4);
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x02229A, 0x0222A8, absl(AI_SLOT_COUNT), {
        btst(imm(0), disp(6, ptype::FLAGS25));
        if (bcc(EQ))
            continue;
        addq_b(1, dn(4));
    });
    cmpi_b(4, dn(4));
    if (bcc(CC))
        goto no;
yes:
    at(0x0222BC);
    PROD_YES();
no:
    at(0x0222C0);
    PROD_NO();
}

// $021DDA: none of kind 40 yet, and some unit of a type with +24 bit 1 whose supply byte +5 is at
// most the low byte of 4 x its type's +8. The steps end at $021E2C, 8 bytes short of the next
// entry.
void prod_test_kind40()
{
    if (slot_none(40))
        goto no;
    PROD_COUNT(0x021DE4, 40);
    tst_b(dn(1));
    if (bcc(NE))
        goto no;
    movea_l(absl(AI_FIRST_UNIT), 0);
    PROD_WALK(0x021DFA, 0x021E16, absl(AI_SLOT_COUNT), {
        btst(imm(1), disp(6, ptype::FLAGS24));
        if (bcc(EQ))
            continue;
        moveq(0, 0);
        move_b(disp(6, ptype::REACH), dn(0));
        mulu(imm(4), 0);
        cmp_b(disp(0, unit::SUPPLY), 0);
        if (bcc(CC))
            goto yes;
    });
no:
    at(0x021E24);
    PROD_NO();
yes:
    at(0x021E28);
    PROD_YES();
}
