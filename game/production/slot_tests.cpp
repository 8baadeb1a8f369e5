// Purchase tests of the options over several slots: own counts against shares of the unit slots,
// enemy counts and a random margin.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace production_steps;

// $021C02: kinds 21, 22, 23, 30 and 31 together below slot count / 5; $FF0830 keeps the sum of
// the first four.
void prod_test_kinds_21_22()
{
    PROD_COUNT(0x021C04, 21);
    move_b(dn(1), absl(AI_SCRATCH));
    PROD_COUNT(0x021C10, 22);
    add_b(dn(1), absl(AI_SCRATCH));
    PROD_COUNT(0x021C1C, 23);
    add_b(dn(1), absl(AI_SCRATCH));
    PROD_COUNT(0x021C28, 30);
    add_b(dn(1), absl(AI_SCRATCH));
    PROD_COUNT(0x021C34, 31);
    add_b(absl(AI_SCRATCH), dn(1));
    slots_over(5, 0x021C46);
    cmp_b(dn(0), 1);
    if (bcc(CS))
        goto yes;
    PROD_NO();
yes:
    at(0x021C52);
    PROD_YES();
}

// $021D16: outside mode 2, while the enemy has units of kinds 37-39: a yes without kinds 7 and 8,
// else while they are fewer than those enemy units.
void prod_test_kind07()
{
    if (slot_none(7))
        goto no;
    if (mode_2())
        goto no;
    move_b(absl(ENEMY_KIND_COUNTS + 37), dn(5));
    add_b(absl(ENEMY_KIND_COUNTS + 38), dn(5));
    add_b(absl(ENEMY_KIND_COUNTS + 39), dn(5));
    if (bcc(EQ))
        goto no;
    PROD_COUNT_B(0x021D40, 7);
    move_b(dn(1), dn(6));
    PROD_COUNT_B(0x021D4A, 8);
    add_b(dn(1), dn(6));
    if (bcc(EQ))
        goto yes;
    cmp_b(dn(5), 6);
    if (bcc(CS))
        goto yes;
no:
    at(0x021D56);
    PROD_NO();
yes:
    at(0x021D5A);
    PROD_YES();
}

// $021D5E: while the enemy has units of kinds 0-6 and 9-11 (the last addition's Z tells none):
// kinds 24, 25 and 32 fewer than those and below slot count / 6.
void prod_test_kinds_24_25()
{
    move_b(absl(ENEMY_KIND_COUNTS + 0), dn(6));
    for (unsigned kind : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u})
        add_b(absl(ENEMY_KIND_COUNTS + kind), dn(6));
    if (bcc(EQ))
        goto no;
    move_b(dn(6), absl(AI_SCRATCH));
    PROD_COUNT(0x021DA4, 24);
    move_b(dn(1), dn(6));
    PROD_COUNT(0x021DAC, 25);
    add_b(dn(1), dn(6));
    PROD_COUNT(0x021DB4, 32);
    add_b(dn(1), dn(6));
    cmp_b(absl(AI_SCRATCH), 6);
    if (bcc(CC))
        goto no;
    slots_over(6, 0x021DCA);
    cmp_b(dn(0), 6);
    if (bcc(CS))
        goto yes;
no:
    at(0x021DD2);
    PROD_NO();
yes:
    at(0x021DD6);
    PROD_YES();
}

// $021E86: outside mode 2 with slot 0 present: a yes without kinds 0 and 3; else while they are
// below half the slots and fewer than the enemy's kinds 0-11. The steps end at $021F10, 16 bytes
// short of the next entry.
void prod_test_kind03()
{
    if (slot_none(0))
        goto no;
    if (mode_2())
        goto no;
    PROD_COUNT(0x021E9A, 0);
    move_l(dn(1), predec(7));
    PROD_COUNT(0x021EA2, 3);
    move_l(postinc(7), dn(0));
    add_b(dn(0), dn(1));
    if (bcc(EQ))
        goto yes;
    moveq(0, 0);
    move_b(absl(AI_SLOT_COUNT), dn(0));
    lsr_b(1, 0);
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    moveq(0, 6);
    for (unsigned kind = 0; kind < 12; ++kind)
        add_b(absl(ENEMY_KIND_COUNTS + kind), dn(6));
    cmp_b(dn(6), 1);
    if (bcc(CS))
        goto yes;
no:
    at(0x021F08);
    PROD_NO();
yes:
    at(0x021F0C);
    PROD_YES();
}

// $021F20: kind 15 when its slot is present, else kind 14 (none: no), below a draw of 0-3 plus
// half the slot count.
void prod_test_kinds_14_15()
{
    if (!slot_none(15)) {
        PROD_COUNT_B(0x021F2C, 15);
        bra();
    } else {
        at(0x021F32);
        if (slot_none(14))
            goto no;
        PROD_COUNT_B(0x021F3E, 14);
    }
    at(0x021F42);
    KIT_CALL(0x021F42, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(3, dn(0));
    move_b(absl(AI_SLOT_COUNT), dn(2));
    lsr_b(1, 2);
    add_b(dn(2), dn(0));
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x021F5C);
    PROD_NO();
}
