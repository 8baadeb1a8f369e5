// Threat and army-size purchase tests: the home threat count of one class within a distance of
// home over the counted armies, and the tests of kinds 2, 18, 29, 16, 17 and 41.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace production_steps;

// $0228BE: $FF0830 = the units of class D6.b within distance D5.b of home in the counted armies:
// not the current one, in play, not allied, and not of control byte 2 while some non-allied army
// is the player's. One walk for each case; the steps end at $02295E.
void home_threat_sum()
{
    clr_b(absl(AI_SCRATCH));
    moveq(0, 1);
    production_steps::count_hostile_players(0x0228C6);
    tst_b(dn(1));
    const bool players = !bcc(EQ);
    if (!players)
        at(0x02292C);
    lea(ram(ARMY_RECORDS), 5);
    moveq(0, 7);
    do {
        at(players ? 0x0228F8 : 0x022932);
        cmp_b(absl(AI_ARMY), 7);
        if (bcc(EQ))
            continue;
        if (players) {
            cmpi_b(army::CONTROL_COMPUTER, disp(5, army::CONTROL));
            if (bcc(EQ))
                continue;
        }
        tst_b(disp(5, army::CONTROL));
        if (bcc(EQ))
            continue;
        move_b(disp(5, army::ALLIANCE), dn(0));
        and_b(absl(AI_ALLIANCE), dn(0));
        if (bcc(NE))
            continue;
        if (players)
            KIT_CALL(0x02291A, bsr_w, 0x022964); // home_threat_army_sum
        else
            KIT_CALL(0x02294C, bsr_w, 0x022964); // home_threat_army_sum
    } while (at(players ? 0x02291E : 0x022950), lea(disp(5, army::SIZE), 5), addq_b(1, dn(7)), cmpi_b(ARMY_COUNT, dn(7)), bcc(CS));
    KIT_RTS();
}

// $022964: $FF0830 raised by the units of the army at A5 of class D6.b within distance D5.b of
// home (the slot index kept on the stack). The steps end at $0229B6.
void home_threat_army_sum()
{
    movea_l(disp(5, army::FIRST_UNIT), 0);
    clr_w(predec(7));
    do {
        at(0x02296A);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        move_b(disp(0, unit::COLUMN), dn(1));
        move_b(ind(0), dn(2));
        move_b(absl(AI_HOME_COLUMN), dn(3));
        move_b(absl(AI_HOME_ROW), dn(4));
        KIT_CALL(0x022982, bsr_w, 0x01FAA6); // map_cell_distance
        cmp_b(dn(5), 0);
        if (bcc(HI))
            continue;
        KIT_CALL(0x02298A, bsr_w, 0x01F730); // unit_type_record
        move_b(disp(6, ptype::CLASS), dn(0));
        andi_b(7, dn(0));
        cmp_b(dn(6), 0);
        if (bcc(NE))
            continue;
        addq_b(1, absl(AI_SCRATCH));
    } while (at(0x0229A0), lea(disp(0, unit::SIZE), 0), addq_b(1, disp(7, 1)), move_b(disp(7, 1), dn(0)),
             cmp_b(disp(5, army::SLOT_COUNT), 0), bcc(CS));
    addq_l(2, an(7));
    KIT_RTS();
}

// $021AD2: outside mode 2, at least 4 class-0 units within 15 of home and fewer than 3 of kind 2.
void prod_test_kind02()
{
    if (slot_none(2))
        goto no;
    if (mode_2())
        goto no;
    moveq(15, 5);
    moveq(0, 6);
    KIT_CALL(0x021AE8, bsr_w, 0x0228BE); // home_threat_sum
    cmpi_b(4, absl(AI_SCRATCH));
    if (bcc(CS))
        goto no;
    PROD_COUNT_B(0x021AFA, 2);
    cmpi_b(3, dn(1));
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(0x021B08);
    PROD_NO();
}

// Kinds 18 and 29: a class-1 unit within 6 of home, and the two kinds together below 2 plus bit 0
// of one draw. The steps end at Entry + $42, 6 bytes short of the next entry.
template <uint32_t Entry, unsigned Kind>
static void close_threat()
{
    if (slot_none(Kind))
        goto no;
    moveq(6, 5);
    moveq(1, 6);
    KIT_CALL(Entry + 0x0C, bsr_w, 0x0228BE); // home_threat_sum
    tst_b(absl(AI_SCRATCH));
    if (bcc(EQ))
        goto no;
    PROD_COUNT_B(Entry + 0x1C, 18);
    move_b(dn(1), dn(2));
    PROD_COUNT_B(Entry + 0x26, 29);
    add_b(dn(2), dn(1));
    KIT_CALL(Entry + 0x2C, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(1, dn(0));
    addq_b(2, dn(0));
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(Entry + 0x3E);
    PROD_NO();
}

// $021C86, $021CCE.
void prod_test_kind18() { close_threat<0x021C86, 18>(); }
void prod_test_kind29() { close_threat<0x021CCE, 29>(); }

// Kinds 16 and 17: kinds 15 + 16 + 17 below a draw of 0-3 plus half the slot count.
template <uint32_t Entry, unsigned Kind>
static void half_the_slots()
{
    if (slot_none(Kind))
        goto no;
    PROD_COUNT_B(Entry + 0x0C, 15);
    move_b(dn(1), dn(2));
    PROD_COUNT_B(Entry + 0x16, 16);
    add_b(dn(1), dn(2));
    PROD_COUNT_B(Entry + 0x20, 17);
    add_b(dn(2), dn(1));
    KIT_CALL(Entry + 0x26, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(3, dn(0));
    move_b(absl(AI_SLOT_COUNT), dn(2));
    lsr_b(1, 2);
    add_b(dn(2), dn(0));
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    PROD_YES();
no:
    at(Entry + 0x40);
    PROD_NO();
}

// $021F60, $021FA4.
void prod_test_kind16() { half_the_slots<0x021F60, 16>(); }
void prod_test_kind17() { half_the_slots<0x021FA4, 17>(); }

// $021E34: while the enemy has units of kinds 38 and 39: kind 41 below slot count / 16 and below
// half their number (below 1 when that half is 0). The steps end at $021E80, 6 bytes short of
// the next entry.
void prod_test_kind41()
{
    if (slot_none(41))
        goto no;
    move_b(imm(38), dn(6));
    KIT_CALL(0x021E40, bsr_w, 0x0227F0); // enemy_count_units_of_kind
    move_b(dn(5), dn(2));
    move_b(imm(39), dn(6));
    KIT_CALL(0x021E4A, bsr_w, 0x0227F0); // enemy_count_units_of_kind
    add_b(dn(2), dn(5));
    if (bcc(EQ))
        goto no;
    PROD_COUNT_B(0x021E56, 41);
    slots_over(16, 0x021E62);
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
    move_b(dn(5), dn(0));
    lsr_b(1, 0);
    if (bcc(EQ)) {
        at(0x021E78);
        tst_b(dn(1));
        if (bcc(EQ))
            goto yes;
        goto no;
    }
    cmp_b(dn(0), 1);
    if (bcc(CC))
        goto no;
yes:
    at(0x021E74);
    PROD_YES();
no:
    at(0x021E7C);
    PROD_NO();
}
