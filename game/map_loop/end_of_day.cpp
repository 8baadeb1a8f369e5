// The end of a day (days left, countdown, site values, date, weather, stranded units, income)
// and the end of a map.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace map_ram;

namespace {
constexpr uint32_t MAP_END = 0x008D20;
constexpr uint8_t OUTCOME_DAYS_OUT = 2;
constexpr uint8_t OUTCOME_ENDING = 43;
constexpr uint8_t SITE_FULL = 100;
constexpr uint8_t SITE_RECOVERY = 10;
constexpr uint8_t GROUND_COUNTER_MAX = 12;
constexpr uint32_t MOVE_COST_ROWS = 0x0238FA;     // 60 bytes a movement class
constexpr uint32_t TERRAIN_LOSS_FLAGS = 0x019BC4; // by the terrain pair's second byte
constexpr uint8_t CANNOT_ENTER = 0xFF;
} // namespace

// $008D20: D0.b = the outcome: 43 the ending, else the next map's number; the special map
// returns to the title unless Start is held.
void map_end()
{
    clr_b(ram(CAMPAIGN_START));
    btst(imm(7), absl(PAD1_HELD));
    if (!bcc(NE)) {
        tst_b(ram(SPECIAL_MAP));
        if (!bcc(EQ)) {
            jmp(absl(0x005EAA));
            KIT_TAIL(0x005EAA); // title_screen
        }
    }
    at(0x008D3A);
    cmpi_b(OUTCOME_ENDING, dn(0));
    if (!bcc(NE)) {
        moveq(1, 0);
        jmp(absl(0x00151E));
        KIT_TAIL(0x00151E); // ending_sequence
    }
    at(0x008D48);
    move_b(dn(0), ram(MAP_TO_LOAD));
    KIT_CALL(0x008D4C, bsr_w, 0x006488); // scenario_load
    KIT_CALL(0x008D50, bsr_w, 0x0020EC); // next_map_briefing
    move_b(imm(1), ram(PRODUCTION_REQUEST));
    bra_w();
    KIT_TAIL(0x0085D4); // map_start
}

// $008D5E: one day of the map. When the days run out the map loop's stack level is taken back
// and the map ends (through the restart point, so no native frames stay behind).
void end_of_day()
{
    KORV_TAKE_STACK_DROP();
    subq_b(1, ram(DAYS_LEFT));
    if (!bcc(NE)) {
        movea_l(ram(MAP_LOOP_STACK), 7);
        moveq(OUTCOME_DAYS_OUT, 0);
        KIT_CALL(0x008D6A, bsr_w, 0x00B730); // end_of_map_notice
        move_b(ram(TIMEOUT_OUTCOME), dn(0));
        bra_w();
        restart_at(MAP_END);
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MAP_END);
    }
    at(0x008D76);
    tst_b(ram(COUNTDOWN));
    if (!bcc(EQ))
        subq_b(1, ram(COUNTDOWN));
    at(0x008D80);
    // Site values recover by 10 up to 100.
    lea(ram(SITE_VALUES), 6);
    move_w(imm(SITE_COUNT - 1), dn(7));
    do {
        at(0x008D88);
        cmpi_b(SITE_FULL, ind(6));
        if (!bcc(CC)) {
            addi_b(SITE_RECOVERY, ind(6));
            cmpi_b(SITE_FULL, ind(6));
            if (!bcc(CS))
                move_b(imm(SITE_FULL), ind(6));
        }
        at(0x008D9C);
        addq_l(1, an(6));
    } while (dbf(7));
    KIT_CALL(0x008DA2, bsr_w, 0x008CDC); // advance_date
    // The day's weather: season byte and threshold by weather row and month, a class from the
    // random word, the next weather kind and the ground counter.
    moveq(0, 0);
    move_b(ram(WEATHER_ROW), dn(0));
    mulu(imm(12), 0);
    moveq(0, 1);
    move_b(ram(DATE_MONTH), dn(1));
    add_w(dn(1), dn(0));
    lea(pcdisp(SEASON_ROWS - 1), 5);
    move_b(index(5, 0, xd_w(0)), ram(SEASON));
    lea(pcdisp(WEATHER_ODDS_ROWS - 1), 5);
    move_b(index(5, 0, xd_w(0)), dn(2));
    moveq(0, 1);
    move_w(absl(RANDOM_LOW), dn(1));
    divu(imm(200), 1, 0x008DD2);
    swap(1);
    moveq(0, 4);
    sub_b(dn(2), dn(1));
    if (!bcc(CS)) {
        addq_b(1, dn(4));
        sub_b(dn(2), dn(1));
        if (!bcc(CS)) {
            addq_b(1, dn(4));
            moveq(100, 5);
            sub_b(dn(2), dn(5));
            sub_b(dn(5), dn(1));
            if (!bcc(CS))
                addq_b(1, dn(4));
        }
    }
    at(0x008DF0);
    moveq(0, 0);
    move_b(ram(WEATHER_KIND), dn(0));
    lsl_w(2, 0);
    add_w(dn(4), dn(0));
    lea(pcdisp(WEATHER_NEXT_KIND), 5);
    move_b(index(5, 0, xd_w(0)), dn(0));
    move_b(dn(0), ram(WEATHER_KIND));
    move_b(ram(GROUND_COUNTER), dn(1));
    subq_b(1, dn(0));
    add_b(dn(0), dn(1));
    cmpi_b(0xFF, dn(1));
    if (!bcc(NE))
        moveq(0, 1);
    at(0x008E16);
    cmpi_b(GROUND_COUNTER_MAX, dn(1));
    if (!bcc(CS))
        moveq(GROUND_COUNTER_MAX, 1);
    at(0x008E1E);
    move_b(dn(1), ram(GROUND_COUNTER));
    KIT_CALL(0x008E22, bsr_w, 0x008EBA); // weather_update
    // Units on cells that their movement class can no longer enter, where that loses them.
    lea(ram(UNIT_RECORDS), 6);
    move_w(imm(UNIT_COUNT - 1), dn(7));
    do {
        at(0x008E2E);
        move_w(dn(7), predec(7));
        move_l(an(6), ram(CURRENT_UNIT));
        btst(imm(4), disp(6, unit::STATUS));
        if (bcc(NE))
            goto next;
        cmpi_b(unit::ROW_FREE, ind(6));
        if (bcc(CC))
            goto next;
        moveq(0, 1);
        move_b(disp(6, unit::COLUMN), dn(1));
        moveq(0, 2);
        move_b(ind(6), dn(2));
        KIT_CALL(0x008E4C, jsr(EA_ABSL), 0x019B26); // map_terrain_at
        move_w(disp(6, unit::TYPE), dn(4));
        mulu(imm(unit_type::SIZE), 4);
        addi_l(unit_type::TABLE, dn(4));
        movea_l(dn(4), 4);
        moveq(0, 4);
        move_b(disp(4, unit_type::MOVE_CLASS), dn(4));
        mulu(imm(60), 4);
        add_w(dn(1), dn(4));
        lea(absl(MOVE_COST_ROWS), 4);
        cmpi_b(CANNOT_ENTER, index(4, 0, xd_w(4)));
        if (bcc(NE))
            goto next;
        lea(absl(TERRAIN_LOSS_FLAGS), 4);
        tst_b(index(4, 0, xd_w(0)));
        if (bcc(EQ))
            goto next;
        KIT_CALL(0x008E88, bsr_w, 0x00E81C); // unit_remove_and_refresh
    next:
        at(0x008E8C);
        movea_l(ram(CURRENT_UNIT), 6);
        move_w(postinc(7), dn(7));
        lea(disp(6, unit::SIZE), 6);
    } while (dbf(7));
    // Every army's daily income: the values of the sites it holds.
    clr_b(ram(CURRENT_ARMY_NUMBER));
    lea(ram(ARMY_RECORDS), 6);
    do {
        at(0x008EA2);
        KIT_CALL(0x008EA2, bsr_w, 0x00F6BC); // count_side_sites
        add_l(dn(0), ind(6));
        lea(disp(6, army::SIZE), 6);
        addq_b(1, ram(CURRENT_ARMY_NUMBER));
        cmpi_b(ARMY_COUNT, ram(CURRENT_ARMY_NUMBER));
    } while (bcc(NE));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}
