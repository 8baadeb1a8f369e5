// The production dispatcher and its situation scans: the production mode from the funds, the
// hostile units of every kind, the threat level of the home base and whether the nearest enemy
// base lies beyond a long reach of home.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_ram.h"
#include "game/production/production_routines.h"
#include "game/production/test_steps.h"

using namespace kit;
using namespace production_ram;

// $0207EE: the three scans, then every option of list A, or of list B under threat level 2.
void army_production()
{
    KIT_CALL(0x0207EE, bsr_w, 0x022B36); // production_mode_pick
    KIT_CALL(0x0207F2, bsr_w, 0x022784); // enemy_kind_counts_build
    KIT_CALL(0x0207F6, bsr_w, 0x022A3C); // base_threat_level_check
    cmpi_b(2, absl(AI_THREAT));
    if (!bcc_w(EQ)) {
        KIT_CALL(0x020806, bsr_w, 0x0215CC); // prod_option_kind28
        KIT_CALL(0x02080A, bsr_w, 0x021572); // prod_option_kind27
        KIT_CALL(0x02080E, bsr_w, 0x02168E); // prod_option_kind36
        KIT_CALL(0x020812, bsr_w, 0x021632); // prod_option_kind26
        KIT_CALL(0x020816, bsr_w, 0x020AF8); // prod_option_kind39
        KIT_CALL(0x02081A, bsr_w, 0x0209C6); // prod_option_kind10
        KIT_CALL(0x02081E, bsr_w, 0x020B52); // prod_option_kind02
        KIT_CALL(0x020822, bsr_w, 0x02128E); // prod_option_kinds_00_03
        KIT_CALL(0x020826, bsr_w, 0x020C1E); // prod_option_kind06
        KIT_CALL(0x02082A, bsr_w, 0x020CEA); // prod_option_kind01
        KIT_CALL(0x02082E, bsr_w, 0x020C84); // prod_option_kind04
        KIT_CALL(0x020832, bsr_w, 0x021060); // prod_option_kinds_07_08
        KIT_CALL(0x020836, bsr_w, 0x020F98); // prod_option_kind18
        KIT_CALL(0x02083A, bsr_w, 0x020FFC); // prod_option_kind29
        KIT_CALL(0x02083E, bsr_w, 0x0210EE); // prod_option_kind24
        KIT_CALL(0x020842, bsr_w, 0x021150); // prod_option_kinds_25_32
        KIT_CALL(0x020846, bsr_w, 0x020F32); // prod_option_kind19
        KIT_CALL(0x02084A, bsr_w, 0x0213DE); // prod_option_kind16
        KIT_CALL(0x02084E, bsr_w, 0x021444); // prod_option_kind17
        KIT_CALL(0x020852, bsr_w, 0x02131C); // prod_option_kinds_14_15
        KIT_CALL(0x020856, bsr_w, 0x020DB4); // prod_option_kinds_22_23
        KIT_CALL(0x02085A, bsr_w, 0x020E6A); // prod_option_kinds_21_30_31
        KIT_CALL(0x02085E, bsr_w, 0x020BB8); // prod_option_kind20
        KIT_CALL(0x020862, bsr_w, 0x0214AA); // prod_option_kind13
        KIT_CALL(0x020866, bsr_w, 0x02150E); // prod_option_kind14
        KIT_CALL(0x02086A, bsr_w, 0x0208FA); // prod_option_kind37
        KIT_CALL(0x02086E, bsr_w, 0x02122A); // prod_option_kind41
        KIT_CALL(0x020872, bsr_w, 0x0211C6); // prod_option_kind40
        KIT_CALL(0x020876, bsr_w, 0x020A2C); // prod_option_kind38
        KIT_CALL(0x02087A, bsr_w, 0x020A92); // prod_option_kind34
        KIT_CALL(0x02087E, bsr_w, 0x020D50); // prod_option_kind11
        KIT_CALL(0x020882, bsr_w, 0x020960); // prod_option_kind09
        KIT_RTS();
    }
    at(0x020888);
        KIT_CALL(0x020888, bsr_w, 0x020F98); // prod_option_kind18
        KIT_CALL(0x02088C, bsr_w, 0x020FFC); // prod_option_kind29
        KIT_CALL(0x020890, bsr_w, 0x0210EE); // prod_option_kind24
        KIT_CALL(0x020894, bsr_w, 0x0213DE); // prod_option_kind16
        KIT_CALL(0x020898, bsr_w, 0x021444); // prod_option_kind17
        KIT_CALL(0x02089C, bsr_w, 0x02131C); // prod_option_kinds_14_15
        KIT_CALL(0x0208A0, bsr_w, 0x02168E); // prod_option_kind36
        KIT_CALL(0x0208A4, bsr_w, 0x021150); // prod_option_kinds_25_32
        KIT_CALL(0x0208A8, bsr_w, 0x020F32); // prod_option_kind19
        KIT_CALL(0x0208AC, bsr_w, 0x020B52); // prod_option_kind02
        KIT_CALL(0x0208B0, bsr_w, 0x02128E); // prod_option_kinds_00_03
        KIT_CALL(0x0208B4, bsr_w, 0x020C1E); // prod_option_kind06
        KIT_CALL(0x0208B8, bsr_w, 0x020CEA); // prod_option_kind01
        KIT_CALL(0x0208BC, bsr_w, 0x020C84); // prod_option_kind04
        KIT_CALL(0x0208C0, bsr_w, 0x021060); // prod_option_kinds_07_08
        KIT_CALL(0x0208C4, bsr_w, 0x020DB4); // prod_option_kinds_22_23
        KIT_CALL(0x0208C8, bsr_w, 0x020E6A); // prod_option_kinds_21_30_31
        KIT_CALL(0x0208CC, bsr_w, 0x020BB8); // prod_option_kind20
        KIT_CALL(0x0208D0, bsr_w, 0x0214AA); // prod_option_kind13
        KIT_CALL(0x0208D4, bsr_w, 0x02150E); // prod_option_kind14
        KIT_CALL(0x0208D8, bsr_w, 0x021572); // prod_option_kind27
        KIT_CALL(0x0208DC, bsr_w, 0x0208FA); // prod_option_kind37
        KIT_CALL(0x0208E0, bsr_w, 0x02122A); // prod_option_kind41
        KIT_CALL(0x0208E4, bsr_w, 0x0211C6); // prod_option_kind40
        KIT_CALL(0x0208E8, bsr_w, 0x020A2C); // prod_option_kind38
        KIT_CALL(0x0208EC, bsr_w, 0x020A92); // prod_option_kind34
        KIT_CALL(0x0208F0, bsr_w, 0x020D50); // prod_option_kind11
        KIT_CALL(0x0208F4, bsr_w, 0x020960); // prod_option_kind09
    KIT_RTS();
}

// $022B36: mode 0 from 8000 in funds, 1 from 3000, below that 1 or 2 by bit 0 of one draw.
// Its steps end 6 bytes before $022B72.
void production_mode_pick()
{
    clr_b(absl(AI_MODE));
    movea_l(ram(CURRENT_ARMY), 0);
    cmpi_l(MODE_RICH, ind(0));
    if (bcc(CC))
        goto done;
    move_b(imm(1), absl(AI_MODE));
    cmpi_l(MODE_FAIR, ind(0));
    if (bcc(CC))
        goto done;
    KIT_CALL(0x022B58, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(1, dn(0));
    if (bcc(EQ))
        goto done;
    move_b(imm(2), absl(AI_MODE));
done:
    at(0x022B6A);
    KIT_RTS();
}

// $022784: EnemyKindCounts, kind 0 to 41.
// Its steps end 18 bytes before $0227B6.
void enemy_kind_counts_build()
{
    lea(absl(ENEMY_KIND_COUNTS), 0);
    moveq(0, 6);
    do {
        at(0x02278C);
        movem_l_to(0x0140, predec(7)); // D6/A0
        KIT_CALL(0x022790, bsr_w, 0x0227F0); // enemy_count_units_of_kind
        movem_l_from(postinc(7), 0x0140);
        move_b(dn(5), postinc(0));
        addq_b(1, dn(6));
        cmpi_b(KIND_COUNT, dn(6));
    } while (bcc(CS));
    KIT_RTS();
}

// The armies counted against the current one: not it, in play and not allied (Z clear when
// counted); the test of its control byte against 2 is the caller's.
static bool hostile_in_play()
{
    cmp_b(absl(AI_ARMY), 7);
    if (bcc(EQ))
        return false;
    tst_b(disp(5, army::CONTROL));
    if (bcc(EQ))
        return false;
    move_b(disp(5, army::ALLIANCE), dn(0));
    and_b(absl(AI_ALLIANCE), dn(0));
    return !bcc(NE);
}

// $0227F0: D5 = the units of kind D6.b in the hostile armies; while some non-allied army is the
// player's, armies with control byte 2 are left out. One walk for each case.
void enemy_count_units_of_kind()
{
    moveq(0, 5);
    clr_b(dn(1));
    production_steps::count_hostile_players(0x0227F4);
    tst_b(dn(1));
    const bool players = !bcc(EQ);
    if (!players)
        at(0x02285A);
    lea(ram(ARMY_RECORDS), 5);
    moveq(0, 7);
    do {
        at(players ? 0x022826 : 0x022860);
        if (!hostile_in_play())
            continue;
        if (players) {
            cmpi_b(army::CONTROL_COMPUTER, disp(5, army::CONTROL));
            if (bcc(EQ))
                continue;
            KIT_CALL(0x022848, bsr_w, 0x022890); // other_army_count_units_of_kind
        } else {
            KIT_CALL(0x02287A, bsr_w, 0x022890); // other_army_count_units_of_kind
        }
    } while (at(players ? 0x02284C : 0x02287E), lea(disp(5, army::SIZE), 5), addq_b(1, dn(7)), cmpi_b(ARMY_COUNT, dn(7)), bcc(CS));
    KIT_RTS();
}

// $022890: D5.b raised by the units of kind D6.b of the army at A5.
// Its steps end 8 bytes before $0228BE.
void other_army_count_units_of_kind()
{
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x022896);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        KIT_CALL(0x02289C, bsr_w, 0x01F730); // unit_type_record
        cmp_b(disp(6, ptype::KIND), 6);
        if (bcc(NE))
            continue;
        addq_b(1, dn(5));
    } while (at(0x0228A8), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(disp(5, army::SLOT_COUNT), 3), bcc(CS));
    KIT_RTS();
}

// The reach from the home cell with movement class 5, zones of control off.
static void home_reach_parameters(uint16_t points)
{
    move_w(absl(AI_HOME), ram(REACH_START_ROW));
    move_b(absl(AI_ARMY), dn(0));
    ori_b(0x10, dn(0));
    move_b(dn(0), ram(REACH_ARMY));
    move_w(imm(points), ram(REACH_POINTS));
    move_b(imm(5), ram(REACH_CLASS));
}

// $022A3C: the threat level from the hostile units within an 18-point reach of home.
// Its steps end 4 bytes before $022AA8.
void base_threat_level_check()
{
    home_reach_parameters(THREAT_REACH);
    KIT_CALL(0x022A5E, bsr_w, 0x01FA46); // call_map_range_saving_regs
    clr_b(absl(AI_THREAT));
    lea(ram(ARMY_RECORDS), 5);
    moveq(0, 7);
    do {
        at(0x022A6E);
        if (!hostile_in_play())
            continue;
        KIT_CALL(0x022A88, bsr_w, 0x022AA8); // base_threat_army_scan
        cmpi_b(2, absl(AI_THREAT));
        if (bcc(EQ))
            break;
    } while (at(0x022A96), lea(disp(5, army::SIZE), 5), addq_b(1, dn(7)), cmpi_b(ARMY_COUNT, dn(7)), bcc(CS));
    at(0x022AA2);
    KIT_RTS();
}

// $022AA8: the threat level raised by the units of the army at A5: 2 for a unit measuring below
// 6 (and the scan ends), 1 below 18; by hex distance for types with +25 bit 1, else by reach.
// Its steps end 28 bytes before $022B36.
void base_threat_army_scan()
{
    movea_l(disp(5, army::FIRST_UNIT), 0);
    moveq(0, 5);
    do {
        at(0x022AAE);
        cmpi_b(unit::ROW_FREE, ind(0));
        if (bcc(CC))
            continue;
        btst(imm(5), disp(0, unit::FLAGS));
        if (bcc(NE))
            continue;
        KIT_CALL(0x022ABC, bsr_w, 0x01F730); // unit_type_record
        move_b(disp(0, unit::COLUMN), dn(1));
        move_b(ind(0), dn(2));
        btst(imm(1), disp(6, ptype::FLAGS25));
        if (!bcc(EQ)) {
            move_b(absl(AI_HOME_COLUMN), dn(3));
            move_b(absl(AI_HOME_ROW), dn(4));
            KIT_CALL(0x022ADA, bsr_w, 0x01FAA6); // map_cell_distance
            bra();
        } else {
            at(0x022AE0);
            KIT_CALL(0x022AE0, bsr_w, 0x01F8EA); // map_cell_index
            lea(ram(SPENT_MAP), 1);
            move_b(index(1, 0, xd_w(1)), dn(0));
        }
        at(0x022AEE);
        cmpi_b(THREAT_NEAR, dn(0));
        if (bcc(CS)) {
            at(0x022B10);
            move_b(imm(2), absl(AI_THREAT));
            KIT_RTS();
        }
        cmpi_b(THREAT_REACH, dn(0));
        if (bcc(CC))
            continue;
        move_b(imm(1), absl(AI_THREAT));
    } while (at(0x022B02), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(5)), cmp_b(disp(5, army::SLOT_COUNT), 5), bcc(CS));
    KIT_RTS();
}

// $022BD2: $FF080D = 1 when the nearest enemy base lies beyond a 70-point reach of home.
// Its steps end 2 bytes before the table at $022C28.
void enemy_base_reach_check()
{
    clr_b(absl(AI_ENEMY_BEYOND));
    move_b(imm(5), ram(REACH_CLASS));
    move_w(absl(AI_HOME), ram(REACH_START_ROW));
    move_b(absl(AI_ARMY), ram(REACH_ARMY));
    ori_b(0x10, ram(REACH_ARMY));
    move_w(imm(BASE_REACH), ram(REACH_POINTS));
    KIT_CALL(0x022BFA, bsr_w, 0x01FA46); // call_map_range_saving_regs
    move_b(absl(AI_ENEMY_ROW), dn(2));
    move_b(absl(AI_ENEMY_COLUMN), dn(1));
    KIT_CALL(0x022C0A, bsr_w, 0x01F8EA); // map_cell_index
    lea(ram(SPENT_MAP), 1);
    cmpi_b(0xFF, index(1, 0, xd_w(1)));
    if (bcc(NE))
        goto done;
    move_b(imm(1), absl(AI_ENEMY_BEYOND));
done:
    at(0x022C24);
    KIT_RTS();
}
