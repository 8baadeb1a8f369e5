// Count-threshold purchase tests: the army's units of a kind against a fixed number or a share of
// its unit slots, behind gates on the slot word, the production mode, the enemy counts, the funds
// and the enemy base flag; kind 37 weighs the nearest enemy army's units.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace production_steps;

// The kinds 6, 4 and 1: slot word, mode 2, then count < slot count / 10.
template <uint32_t Entry, unsigned Kind>
static void count_below_tenth()
{
    if (slot_none(Kind))
        goto no;
    if (mode_2())
        goto no;
    PROD_COUNT_B(Entry + 0x16, Kind);
    slots_over(10, Entry + 0x22);
    cmp_b(dn(0), 1);
    if (bcc(CS))
        goto yes;
no:
    at(Entry + 0x2A);
    PROD_NO();
yes:
    at(Entry + 0x2E);
    PROD_YES();
}

// $021B28, $021B5A, $021B8C.
void prod_test_kind06() { count_below_tenth<0x021B28, 6>(); }
void prod_test_kind04() { count_below_tenth<0x021B5A, 4>(); }
void prod_test_kind01() { count_below_tenth<0x021B8C, 1>(); }

// $0217E2: fewer than 2 of kind 9, outside mode 2.
void prod_test_kind09()
{
    if (slot_none(9))
        goto no;
    if (mode_2())
        goto no;
    PROD_COUNT_B(0x0217F8, 9);
    cmpi_b(2, dn(1));
    if (bcc(CS))
        goto yes;
no:
    at(0x021802);
    PROD_NO();
yes:
    at(0x021806);
    PROD_YES();
}

// $021B0C: none of kind 20 yet.
void prod_test_kind20()
{
    if (slot_none(20))
        goto no;
    PROD_COUNT_B(0x021B18, 20);
    tst_b(dn(1));
    if (bcc(EQ))
        goto yes;
no:
    at(0x021B20);
    PROD_NO();
yes:
    at(0x021B24);
    PROD_YES();
}

// $021C56: while the enemy has units of kind 15, kind 19 below slot count / 16.
void prod_test_kind19()
{
    if (slot_none(19))
        goto no;
    tst_b(absl(ENEMY_KIND_COUNTS + 15));
    if (bcc(EQ))
        goto no;
    PROD_COUNT_B(0x021C6A, 19);
    slots_over(16, 0x021C76);
    cmp_b(dn(0), 1);
    if (bcc(CS))
        goto yes;
no:
    at(0x021C7E);
    PROD_NO();
yes:
    at(0x021C82);
    PROD_YES();
}

// $021A9C: only while the enemy base lies out of reach; kind 39 below slot count / 10, and the
// flag stored again on a yes.
void prod_test_kind39()
{
    constexpr uint32_t no = 0x021ACE;
    tst_b(absl(AI_ENEMY_BEYOND));
    if (bcc(EQ))
        goto refuse;
    if (slot_none(39))
        goto refuse;
    PROD_COUNT(0x021AAE, 39);
    slots_over(10, 0x021ABA);
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto refuse;
    move_b(imm(1), absl(AI_ENEMY_BEYOND));
    PROD_YES();
refuse:
    at(no);
    PROD_NO();
}

// $021BBE: from 10000 in funds, kind 11 below slot count / 6 with the enemy base out of reach,
// slot count / 10 within it. The steps end at $021C00, 2 bytes short of the next entry.
void prod_test_kind11()
{
    if (slot_none(11))
        goto no;
    movea_l(ram(CURRENT_ARMY), 5);
    move_l(ind(5), dn(0));
    cmpi_l(10000, dn(0));
    if (bcc(CS))
        goto no;
    PROD_COUNT(0x021BD6, 11);
    moveq(0, 0);
    move_b(absl(AI_SLOT_COUNT), dn(0));
    tst_b(absl(AI_ENEMY_BEYOND));
    if (bcc(EQ)) {
        at(0x021BF0);
        divu(imm(10), 0, 0x021BF0);
    } else {
        divu(imm(6), 0, 0x021BEA);
        bra();
    }
    at(0x021BF4);
    cmp_b(dn(0), 1);
    if (bcc(CS))
        goto yes;
no:
    at(0x021BF8);
    PROD_NO();
yes:
    at(0x021BFC);
    PROD_YES();
}

// Kinds 13 and 14 together below 3, the own kind counted first. The steps end at Entry + $2C,
// 4 bytes short of the next entry.
template <uint32_t Entry, unsigned Kind, unsigned Other>
static void pair_below_three()
{
    if (slot_none(Kind))
        goto no;
    PROD_COUNT_B(Entry + 0x0C, Kind);
    move_l(dn(1), predec(7));
    PROD_COUNT_B(Entry + 0x16, Other);
    move_l(postinc(7), dn(0));
    add_b(dn(0), dn(1));
    cmpi_b(3, dn(1));
    if (bcc(CS))
        goto yes;
no:
    at(Entry + 0x24);
    PROD_NO();
yes:
    at(Entry + 0x28);
    PROD_YES();
}

// $02204C, $02207C.
void prod_test_kind13() { pair_below_three<0x02204C, 13, 14>(); }
void prod_test_kind14() { pair_below_three<0x02207C, 14, 13>(); }

// $0216F2: against the nearest enemy army: while it has units of kind 41, kind-37 units of a full
// strength below 6 up to their number; else kind 37 below that army's kinds 37-40 and below slot
// count / 8. The steps end at $0217D4, 14 bytes short of the next entry.
void prod_test_kind37()
{
    if (slot_none_w(37))
        goto no;
    moveq(0, 0);
    move_b(absl(AI_ENEMY), dn(0));
    lsl_w(5, 0);
    lea(ram(ARMY_RECORDS), 5);
    adda_w(dn(0), 5);
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 5);
    PROD_WALK(0x02171A, 0x021728, disp(5, army::SLOT_COUNT), {
        cmpi_b(41, disp(6, ptype::KIND));
        if (bcc(NE))
            continue;
        addq_b(1, dn(5));
    });
    tst_b(dn(5));
    if (!bcc(NE)) {
        movea_l(disp(5, army::FIRST_UNIT), 0);
        moveq(0, 5);
        PROD_WALK(0x021746, 0x02175C, disp(5, army::SLOT_COUNT), {
            cmpi_b(37, disp(6, ptype::KIND));
            if (bcc(CS))
                continue;
            cmpi_b(41, disp(6, ptype::KIND));
            if (bcc(CC))
                continue;
            addq_b(1, dn(5));
        });
        PROD_COUNT(0x02176A, 37);
        cmp_b(dn(5), 1);
        if (bcc(CC))
            goto no;
        slots_over(8, 0x02177A);
        cmp_b(dn(0), 1);
        if (bcc(CS))
            goto yes;
        bra();
        goto no;
    }
    at(0x021784);
    move_b(dn(5), absl(AI_SCRATCH));
    movea_l(absl(AI_FIRST_UNIT), 0);
    moveq(0, 5);
    PROD_WALK(0x02179A, 0x0217B6, absl(AI_SLOT_COUNT), {
        cmpi_b(37, disp(6, ptype::KIND));
        if (bcc(NE))
            continue;
        move_b(disp(6, ptype::STRENGTH), dn(0));
        andi_b(0x0F, dn(0));
        cmpi_b(6, dn(0));
        if (bcc(CC))
            continue;
        addq_b(1, dn(5));
    });
    cmp_b(absl(AI_SCRATCH), 5);
    if (bcc(CS))
        goto yes;
no:
    at(0x0217CC);
    PROD_NO();
yes:
    at(0x0217D0);
    PROD_YES();
}
