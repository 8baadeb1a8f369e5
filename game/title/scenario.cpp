// Scenario loading and initialisation: the record of the map number, the campaign date, the map
// unpacked into MapCells, the carry-over of the player's army between two maps of a campaign, and
// the campaign block, armies and units set up from the record with the bounds marked.
#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

static_assert(map_ram::army::FUNDS == 0, "the funds are addressed as (A1)");

using namespace kit;
using namespace title_ram;
namespace mr = map_ram;

namespace {
constexpr uint32_t SCENARIO_INIT = 0x00650E;
constexpr uint32_t MAP_DATA_TABLE = 0x06F9D0;  // a long pointer to an LZSS stream per map-data index
constexpr uint32_t UNIT_PLACEMENT = 0x08026C;  // a long pointer to a placement stream per index
constexpr uint32_t ARMY_NAMES = 0x0233F1;      // 9 bytes a name
constexpr uint32_t UNPACKED_MAP = 0xFF5000;
constexpr uint8_t OUTSIDE_ROW = 0xA2;

// Bit 7 of the cell in each of the 64 rows of column D7.w (MapCells at A6).
void mark_column()
{
    moveq(63, 6);
    movea_l(an(6), 5);
    adda_w(dn(7), 5);
    uint32_t rows = here();
    do {
        at(rows);
        bset(imm(7), ind(5));
        lea(disp(5, 64), 5);
    } while (dbf(6));
}

// Step 2 of the loaders: the carry-over, or the record's start date at a fresh start.
void date_or_carry_over(uint32_t site)
{
    tst_b(mr::ram(mr::CAMPAIGN_START));
    if (!bcc(NE)) {
        KIT_CALL(site, bsr_w, 0x006832);
        bra();
    } else {
        at(site + 6);
        move_b(disp(0, 9), mr::ram(mr::DATE_YEAR));
        move_b(disp(0, 10), mr::ram(mr::DATE_MONTH));
        move_b(disp(0, 11), mr::ram(mr::DATE_DAY));
    }
}
} // namespace

// $006488: the record of map $FFCC37 (signed), the date, the map unpacked at $FF5000 and copied
// into MapCells, then the initialisation.
void scenario_load()
{
    KORV_TAKE_STACK_DROP();
    move_b(mr::ram(mr::MAP_TO_LOAD), dn(0));
    ext_w(0);
    mulu(imm(112), 0);
    lea(absl(SCENARIO_TABLE), 0);
    adda_w(dn(0), 0);
    date_or_carry_over(0x0064A0);
    at(0x0064B8);
    KORV_PORT_HOOK(0x0064B8);
    move_l(an(0), predec(7));
    move_b(disp(0, 8), dn(6));
    ext_w(6);
    asl_w(2, 6);
    lea(absl(MAP_DATA_TABLE), 0);
    movea_l(index(0, 0, xd_w(6)), 0);
    lea(absl(UNPACKED_MAP), 4);
    KIT_CALL(0x0064D2, bsr_w, 0x007B98);
    lea(absl(UNPACKED_MAP), 5);
    lea(mr::ram(mr::MAP_CELLS), 6);
    move_w(imm(0x03FF), dn(7));
    do {
        at(0x0064E4);
        move_l(postinc(5), postinc(6));
    } while (dbf(7));
    movea_l(postinc(7), 0);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(SCENARIO_INIT);
}

// $0064F0: A0 = a record: the date or the carry-over, then the initialisation without a map.
void scenario_from_record()
{
    KORV_TAKE_STACK_DROP();
    date_or_carry_over(0x0064F6);
    at(0x00650E);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(SCENARIO_INIT); // falls into it
}

// $00650E: A0 = the record. The campaign block, the eight ArmyRecords and the units of every army
// that starts with fresh units; the cells outside the bounds marked; $FFCDB9 := 1.
void scenario_init()
{
    KORV_PORT_HOOK(0x00650E);
    clr_b(mr::ram(mr::WEATHER_KIND));
    clr_b(mr::ram(mr::GROUND_COUNTER));
    clr_b(mr::ram(mr::WEATHER_SHOWN));
    clr_b(mr::ram(mr::GROUND_CONDITION));
    move_b(disp(0, 8), dn(0));
    ext_w(0);
    asl_w(2, 0);
    lea(absl(UNIT_PLACEMENT), 3);
    movea_l(index(3, 0, xd_w(0)), 3);
    move_l(ind(0), ram(0xFFCC00));
    move_l(disp(0, 4), ram(0xFFCC04));
    for (int16_t i = 0; i < 8; ++i)
        move_b(disp(0, static_cast<int16_t>(25 + i)), ram(0xFFCC08 + static_cast<uint32_t>(i)));
    const std::pair<int16_t, uint32_t> bytes[] = {{12, mr::DAYS_LEFT},        {14, mr::WEATHER_ROW},
                                                  {15, mr::BOUND_COLUMN_MIN}, {16, mr::BOUND_COLUMN_MAX},
                                                  {17, mr::BOUND_ROW_MIN},    {18, mr::BOUND_ROW_MAX},
                                                  {13, mr::COUNTDOWN}};
    for (auto [from, to] : bytes)
        move_b(disp(0, from), ram(to));
    for (int16_t i = 0; i < 6; ++i)
        move_b(disp(0, static_cast<int16_t>(19 + i)), ram(0xFFCC30 + static_cast<uint32_t>(i)));

    lea(disp(0, 32), 2);
    moveq(0, 0);
    moveq(0, 7);
    lea(mr::ram(mr::ARMY_RECORDS), 1);
    do {
        at(0x0065C4);
        moveq(0, 5);
        move_b(ind(2), dn(5));
        mulu(imm(9), 5);
        lea(absl(ARMY_NAMES), 5);
        adda_l(dn(5), 5);
        lea(disp(1, mr::army::NAME), 6);
        moveq(7, 5);
        do {
            at(0x0065DA);
            move_b(postinc(5), postinc(6));
        } while (dbf(5));
        move_b(disp(2, 1), disp(1, mr::army::COUNTRY));
        move_b(disp(2, 8), disp(1, mr::army::ALLIANCE));
        move_b(disp(2, 4), disp(1, mr::army::HOME_COLUMN));
        move_b(disp(2, 5), disp(1, mr::army::HOME_ROW));
        move_b(disp(2, 1), dn(5));
        if (bcc(MI)) {
            at(0x006608);
            moveq(7, 5);
        } else {
            cmpi_b(6, dn(5));
            if (!bcc(CS)) {
                moveq(6, 5);
                bra();
            }
        }
        at(0x00660A);
        move_b(dn(5), disp(1, mr::army::MUSIC));
        move_w(dn(0), dn(5));
        mulu(imm(24), 5);
        addi_l(0xFFFFB000, dn(5));
        move_l(dn(5), disp(1, mr::army::FIRST_UNIT));
        move_b(disp(2, 2), disp(1, mr::army::SLOT_COUNT));
        add_b(disp(2, 2), dn(0));
        move_b(disp(2, 3), disp(1, mr::army::CONTROL));
        // Out of play: the funds only; the player's army of a campaign in progress: its kept
        // units skipped and the funds added; any other: its units placed and the funds set.
        bool set_funds = true;
        tst_b(disp(2, 3));
        if (!bcc(EQ)) {
            bool keep = false;
            cmpi_b(1, disp(2, 3));
            if (!bcc(NE)) {
                tst_b(mr::ram(mr::CAMPAIGN_START));
                keep = !bcc(NE);
            }
            if (keep) {
                KIT_CALL(0x006642, jsr(EA_ABSL), 0x006820);
                moveq(0, 5);
                move_w(disp(2, 6), dn(5));
                add_l(dn(5), ind(1)); // the funds are the record's +0
                bra();
                set_funds = false;
            } else {
                at(0x006652);
                KIT_CALL(0x006652, jsr(EA_ABSL), 0x006758);
            }
        }
        if (set_funds) {
            at(0x006658);
            moveq(0, 5);
            move_w(disp(2, 6), dn(5));
            move_l(dn(5), ind(1));
        }
        at(0x006660);
        lea(disp(2, 10), 2);
        lea(disp(1, 32), 1);
        addq_b(1, dn(7));
        cmpi_b(8, dn(7));
    } while (bcc_w(NE));

    // The columns left and right of the bounds get bit 7 in every row; then the rows above and
    // below become $A2 whole.
    lea(absl(mr::MAP_CELLS), 6);
    moveq(0, 7);
    move_b(mr::ram(mr::BOUND_COLUMN_MIN), dn(7));
    for (;;) {
        at(0x00667E);
        subq_w(1, dn(7));
        if (bcc(MI))
            break;
        mark_column();
        bra();
    }
    at(0x006696);
    moveq(0, 7);
    move_b(mr::ram(mr::BOUND_COLUMN_MAX), dn(7));
    for (;;) {
        at(0x00669C);
        cmpi_w(64, dn(7));
        if (bcc(CC))
            break;
        mark_column();
        addq_w(1, dn(7));
        bra();
    }
    at(0x0066B8);
    moveq(0, 7);
    move_b(mr::ram(mr::BOUND_ROW_MIN), dn(7));
    lsl_w(6, 7);
    movea_l(an(6), 5);
    for (;;) {
        at(0x0066C2);
        subq_w(1, dn(7));
        if (bcc(MI))
            break;
        move_b(imm(OUTSIDE_ROW), postinc(5));
        bra();
    }
    at(0x0066CC);
    moveq(0, 7);
    move_b(mr::ram(mr::BOUND_ROW_MAX), dn(7));
    lsl_w(6, 7);
    movea_l(an(6), 5);
    adda_w(dn(7), 5);
    for (;;) {
        at(0x0066D8);
        cmpi_w(0x1000, dn(7));
        if (bcc(CC))
            break;
        move_b(imm(OUTSIDE_ROW), postinc(5));
        addq_w(1, dn(7));
        bra();
    }
    at(0x0066E6);
    move_b(imm(1), absl(SCENARIO_CHOSEN));
    KIT_RTS();
}

// $006758: A1 = the ArmyRecord, A3 = its list, D7.b = the army number. One UnitRecord per entry
// from the army's first record on; the end byte consumed.
void army_units_place()
{
    const uint16_t saved = static_cast<uint16_t>(D(6, 6) | A(4, 6));
    movem_l_to(saved, predec(7));
    movea_l(disp(1, mr::army::FIRST_UNIT), 6);
    for (;;) {
        at(0x006760);
        move_b(postinc(3), dn(6));
        if (bcc_w(MI))
            break;
        move_b(dn(6), disp(6, mr::unit::ROW));
        move_b(ind(3), dn(6));
        lsr_b(2, 6);
        move_b(dn(6), disp(6, mr::unit::COLUMN));
        moveq(0, 6);
        move_b(postinc(3), dn(6));
        andi_w(3, dn(6));
        lsl_w(8, 6);
        move_b(postinc(3), dn(6));
        move_w(dn(6), disp(6, mr::unit::TYPE));
        mulu(imm(mr::unit_type::SIZE), 6);
        lea(absl(mr::unit_type::TABLE), 5);
        adda_l(dn(6), 5);
        move_b(disp(5, mr::unit_type::STRENGTH_SIGHT), dn(6));
        andi_b(0x0F, dn(6));
        move_b(dn(6), disp(6, mr::unit::STATUS));
        move_b(disp(5, mr::unit_type::FULL_SUPPLY), disp(6, mr::unit::SUPPLY));
        clr_b(disp(6, mr::unit::EXPERIENCE));
        for (int16_t k = 0; k < 4; ++k)
            move_b(imm(0xFF), disp(6, static_cast<int16_t>(mr::unit::CARGO + k)));
        lea(absl(mr::weapon::TABLE), 4);
        for (int16_t k = 0; k < 4; ++k) {
            move_w(disp(5, static_cast<int16_t>(mr::unit_type::WEAPONS + 2 * k)), dn(6));
            mulu(imm(mr::weapon::SIZE), 6);
            move_b(index(4, 10, xd_w(6)), disp(6, static_cast<int16_t>(mr::unit::AMMO + k)));
        }
        move_b(dn(7), disp(6, mr::unit::ARMY));
        bclr(imm(5), disp(6, mr::unit::FLAGS));
        bclr(imm(6), disp(6, mr::unit::FLAGS));
        bclr(imm(4), disp(6, mr::unit::FLAGS));
        adda_l(imm(mr::unit::SIZE), 6);
        bra_w();
    }
    at(0x00681A);
    movem_l_from(postinc(7), saved);
    KIT_RTS();
}

// $006820: A3 past an army's list; D6 kept.
void army_units_skip()
{
    move_l(dn(6), predec(7));
    for (;;) {
        at(0x006822);
        move_b(postinc(3), dn(6));
        if (bcc_w(MI))
            break;
        addq_l(2, an(3));
        bra_w();
    }
    at(0x00682E);
    move_l(postinc(7), dn(6));
    KIT_RTS();
}

// $006832: A0 = the new map's record. The first player army becomes current; day by day up to
// the new start date it earns its sites and is refitted; its funds are then its site sum; the
// other armies' units are freed. With no player army the game goes back to the title.
void campaign_carry_over()
{
    KORV_TAKE_STACK_DROP();
    lea(mr::ram(mr::ARMY_RECORDS), 6);
    moveq(0, 7);
    bool found = false;
    do {
        at(0x006838);
        cmpi_b(1, disp(6, mr::army::CONTROL));
        if (bcc(EQ)) {
            found = true;
            break;
        }
        lea(disp(6, 32), 6);
        addq_b(1, dn(7));
        cmpi_b(8, dn(7));
    } while (bcc(NE));
    if (!found) {
        movea_l(mr::ram(mr::MAP_LOOP_STACK), 7);
        at(0x006850);
        KORV_PORT_HOOK(0x006850);
        jmp(absl(0x005EAA));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x005EAA);
    }
    at(0x006856);
    move_l(an(6), mr::ram(mr::CURRENT_ARMY));
    move_b(dn(7), mr::ram(mr::CURRENT_ARMY_NUMBER));
    move_l(an(0), predec(7));
    KIT_CALL(0x006860, jsr(EA_ABSL), 0x00F6BC);
    movea_l(postinc(7), 0);
    for (;;) {
        at(0x006868);
        movea_l(absl(mr::CURRENT_ARMY), 1);
        add_l(dn(0), ind(1));
        move_l(dn(0), predec(7));
        KIT_CALL(0x006872, bsr_w, 0x00690C);
        KIT_CALL(0x006876, jsr(EA_ABSL), 0x008CDC);
        move_l(postinc(7), dn(0));
        move_b(mr::ram(mr::DATE_YEAR), dn(6));
        cmp_b(disp(0, 9), 6);
        if (bcc(HI))
            break;
        if (bcc(CS))
            continue;
        move_b(mr::ram(mr::DATE_MONTH), dn(6));
        cmp_b(disp(0, 10), 6);
        if (bcc(HI))
            break;
        if (bcc(CS))
            continue;
        move_b(mr::ram(mr::DATE_DAY), dn(6));
        cmp_b(disp(0, 11), 6);
        if (!bcc(CS))
            break;
    }
    at(0x0068A0);
    move_l(an(0), predec(7));
    KIT_CALL(0x0068A2, jsr(EA_ABSL), 0x00F6BC);
    movea_l(postinc(7), 0);
    movea_l(mr::ram(mr::CURRENT_ARMY), 1);
    move_l(dn(0), ind(1));
    lea(mr::ram(mr::ARMY_RECORDS), 1);
    moveq(7, 6);
    do {
        at(0x0068B6);
        cmpi_b(1, disp(1, mr::army::CONTROL));
        if (bcc_w(EQ))
            continue;
        moveq(0, 7);
        move_b(disp(1, mr::army::SLOT_COUNT), dn(7));
        if (bcc(EQ))
            continue;
        movea_l(disp(1, mr::army::FIRST_UNIT), 6);
        subq_w(1, dn(7));
        KIT_CALL(0x0068CE, bsr_w, 0x0068E0);
    } while ((at(0x0068D2), lea(disp(1, 32), 1), dbf(6)));
    KIT_CALL(0x0068DA, bsr_w, 0x009868);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0068E0: A6 = the first record, D7.w = records - 1: each record's six longs 0, then $FF in +0.
void unit_records_clear()
{
    tst_w(dn(7));
    if (bcc_w(MI)) {
        at(0x00690A);
        KIT_RTS();
    }
    do {
        at(0x0068E6);
        clr_l(ind(6));
        for (int k = 1; k < 6; ++k)
            clr_l(disp(6, static_cast<int16_t>(4 * k)));
        move_b(imm(0xFF), ind(6));
        adda_l(imm(mr::unit::SIZE), 6);
    } while (dbf(7));
    KIT_RTS();
}

// $00690C: A1 = the current ArmyRecord. Funds 999,999; each occupied slot of the army stands on
// no cell ($FE), carries nothing, and is replenished.
void army_units_refit()
{
    movem_l_to(static_cast<uint16_t>(D(7, 7) | A(6, 6)), predec(7));
    movea_l(mr::ram(mr::CURRENT_ARMY), 6);
    move_l(imm(999999), ind(6));
    movea_l(disp(1, mr::army::FIRST_UNIT), 6);
    moveq(0, 7);
    move_b(disp(1, mr::army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    if (!bcc(MI)) {
        do {
            at(0x006928);
            cmpi_b(0xFF, ind(6));
            if (bcc(EQ))
                continue;
            movem_l_to(static_cast<uint16_t>(D(7, 7) | A(0, 0) | A(6, 6)), predec(7));
            bclr(imm(4), disp(6, mr::unit::FLAGS));
            andi_b(0x0F, disp(6, mr::unit::STATUS));
            for (int16_t k = 0; k < 4; ++k)
                move_b(imm(0xFF), disp(6, static_cast<int16_t>(mr::unit::CARGO + k)));
            move_b(imm(mr::unit::ROW_FREE), ind(6));
            moveq(0, 0);
            move_w(disp(6, mr::unit::TYPE), dn(0));
            mulu(imm(mr::unit_type::SIZE), 0);
            addi_l(mr::unit_type::TABLE, dn(0));
            move_l(dn(0), absl(mr::CURRENT_UNIT_TYPE));
            move_l(an(6), mr::ram(mr::CURRENT_UNIT));
            move_b(imm(3), dn(0));
            KIT_CALL(0x006978, bsr_w, 0x00E3C2);
            movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(0, 0) | A(6, 6)));
        } while ((at(0x006980), lea(disp(6, mr::unit::SIZE), 6), dbf(7)));
    }
    at(0x006988);
    movem_l_from(postinc(7), static_cast<uint16_t>(D(7, 7) | A(6, 6)));
    KIT_RTS();
}
