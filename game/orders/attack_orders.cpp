// Attack orders of the unit in hand: the weapon slot and the strike on its own cell, or, for
// units that fire at a distance, the range marks, the target under the cursor and the hit roll.
#include "game/orders/attack_kit.h"
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint8_t WEATHER_TOO_BAD = 2;
constexpr uint8_t OWN_HOME_CODE = CELL_HOME_FIRST; // 26 + army
constexpr uint8_t NO_ZONES = 0x10;
constexpr uint8_t STATE_TARGET = 4;
constexpr uint8_t REACH_IN_RANGE_BIT = 6;
constexpr int16_t FLAGS_FROM_CELLS = static_cast<int16_t>(FOG_BYTES - MAP_CELLS); // -$3000
constexpr uint8_t WAIT_FRAMES_LESS_ONE = 20;
constexpr uint16_t ROLL_RANGE = 100;
constexpr int16_t DISTANCE_STEP = 5;
} // namespace

// $00AE40: the attack of the unit in hand: weather, weapon slot (codes 32, 33, 6, 7), then the
// target choice for kind 43 or the strike on its own cell.
void attack_order_start()
{
    KORV_TAKE_STACK_DROP();
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    cmpi_b(KIND_WEATHER_BOUND, disp(5, unit_type::KIND));
    if (!bcc(NE)) {
        cmpi_b(WEATHER_TOO_BAD, ram(WEATHER_SHOWN));
        if (bcc_w(CC)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(MSG_WEATHER);
        }
    }
    at(0x00AE56);
    movea_l(ram(CURRENT_UNIT), 0);
    move_w(imm(32), dn(0));
    KIT_CALL(0x00AE5E, bsr_w, UNIT_WEAPON_PICK);
    if (bcc(PL))
        goto found;
    move_w(imm(33), dn(0));
    KIT_CALL(0x00AE68, bsr_w, UNIT_WEAPON_PICK);
    if (bcc(PL))
        goto found;
    move_w(imm(6), dn(0));
    KIT_CALL(0x00AE72, bsr_w, UNIT_WEAPON_PICK);
    if (bcc(PL))
        goto found;
    move_w(imm(7), dn(0));
    KIT_CALL(0x00AE7C, bsr_w, UNIT_WEAPON_PICK);
    if (bcc_w(MI)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_NO_WEAPON);
    }
found:
    at(0x00AE84);
    move_w(dn(0), ram(WEAPON_SLOT));
    cmpi_b(KIND_AIMED, disp(5, unit_type::KIND));
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(ATTACK_RANGE_SETUP);
    }
    KIT_CALL(0x00AE92, jsr(EA_ABSL), UNIT_MAP_CELL);
    andi_w(0x7F, dn(0));
    lea(pcdisp(WRECKED_TERRAIN), 1);
    tst_b(index(1, 0, xd_w(0)));
    if (bcc_w(MI)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_TERRAIN);
    }
    sub_b(ram(CURRENT_ARMY_NUMBER), dn(0));
    cmpi_b(OWN_HOME_CODE, dn(0));
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_TERRAIN);
    }
    clr_b(ram(BATTLE_KIND));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(STRIKE_RESOLVE);
}

// $00B18A: the cells within range of weapon slot 0 are marked, cursor state 4, the view redrawn.
void attack_range_setup()
{
    KORV_TAKE_STACK_DROP();
    tst_b(ram(CURSOR_STATE));
    if (bcc_w(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_BUSY);
    }
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    moveq(0, 0);
    move_w(disp(5, unit_type::WEAPONS), dn(0));
    mulu(imm(weapon::SIZE), 0);
    lea(absl(weapon::TABLE), 4);
    adda_w(dn(0), 4);
    moveq(0, 0);
    move_b(disp(4, W_RANGE_POWER), dn(0));
    lsr_b(4, 0);
    move_w(dn(0), ram(REACH_POINTS));
    move_b(imm(0), ram(REACH_CLASS));
    movea_l(ram(CURRENT_UNIT), 6);
    move_b(ind(6), ram(REACH_START_ROW));
    move_b(disp(6, unit::COLUMN), ram(REACH_START_COLUMN));
    move_b(imm(NO_ZONES), ram(REACH_ARMY));
    KIT_CALL(0x00B1CE, jsr(EA_ABSL), MAP_REACH_COMPUTE);
    // The unit's own cell is no target.
    movea_l(ram(CURRENT_UNIT), 6);
    moveq(0, 0);
    move_w(ind(6), dn(0));
    lsl_b(2, 0);
    lsr_w(2, 0);
    lea(absl(FOG_BYTES), 0);
    clr_b(index(0, 0, xd_w(0)));
    move_b(imm(STATE_TARGET), ram(CURSOR_STATE));
    KIT_CALL(0x00B1F0, jsr(EA_ABSL), STATUS_PANEL_FRAME_DRAW);
    jmp(absl(REDRAW_MAP_VIEW));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(REDRAW_MAP_VIEW);
}

// $00B1FC: the A button in cursor state 4: a cell in range is brought into view, 21 frames
// pass, and the hit roll decides between the strike there and a miss.
void attack_target_confirm()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x00B1FC, jsr(EA_ABSL), CURSOR_CELL);
    btst(imm(REACH_IN_RANGE_BIT), disp(0, FLAGS_FROM_CELLS));
    if (!bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x00B20C);
    moveq(0, 0);
    move_b(ind(0), dn(0));
    andi_w(0x7F, dn(0));
    lea(absl(WRECKED_TERRAIN), 1);
    tst_b(index(1, 0, xd_w(0)));
    if (bcc_w(MI)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_TARGET);
    }
    lea(absl(TERRAIN_SITE_TABLE), 1);
    move_b(index(1, 0, xd_w(0)), dn(1));
    andi_b(0xF0, dn(1));
    cmpi_b(SITE_HOME_KIND, dn(1));
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_TARGET);
    }
    move_w(an(0), dn(1));
    andi_w(MAP_SIDE - 1, dn(1));
    move_w(an(0), dn(2));
    lsr_w(6, 2);
    andi_w(MAP_SIDE - 1, dn(2));
    move_l(an(0), predec(7));
    KIT_CALL(0x00B248, jsr(EA_ABSL), VIEW_SHOW_CELL);
    moveq(WAIT_FRAMES_LESS_ONE, 7);
    do {
        at(0x00B250);
        KIT_CALL(0x00B250, jsr(EA_ABSL), FRAME_TICK);
    } while (dbf(7));
    movea_l(postinc(7), 0);
    move_w(an(0), dn(1));
    andi_w(MAP_SIDE - 1, dn(1));
    move_w(an(0), dn(2));
    lsr_w(6, 2);
    andi_w(MAP_SIDE - 1, dn(2));
    movea_l(ram(CURRENT_UNIT), 6);
    move_b(disp(6, unit::COLUMN), dn(3));
    move_b(ind(6), dn(4));
    KIT_CALL(0x00B274, jsr(EA_ABSL), HEX_DISTANCE);
    // Chance: 10 x accuracy - 5 x (distance - 2) + experience / 10, in 8 bits. Mend: the
    // accuracy is that of the weapon of the chosen slot, not of whatever record the last weapon
    // choice left in $FFCD82.
    movea_l(ram(WEAPON_RECORD), 4);
    set_a_l(4, attack_kit::chosen_weapon_record());
    moveq(0, 0);
    move_b(disp(4, W_RANGE_POWER), dn(0));
    andi_b(0x0F, dn(0));
    int true_chance = 10 * static_cast<int>(d_b(0));
    mulu(imm(10), 0);
    true_chance -= DISTANCE_STEP * (static_cast<int>(d_b(1)) - 2);
    subq_b(2, dn(1));
    ext_w(1);
    muls(imm(static_cast<uint16_t>(DISTANCE_STEP)), 1);
    sub_b(dn(1), dn(0));
    moveq(0, 5);
    move_b(disp(6, unit::EXPERIENCE), dn(5));
    divu(imm(10), 5, 0x00B2A2);
    true_chance += d_w(5);
    add_w(dn(5), dn(0));
    moveq(0, 6);
    move_w(absl(RANDOM_LOW), dn(6));
    divu(imm(ROLL_RANGE), 6, 0x00B2B0);
    swap(6);
    cmp_b(dn(0), 6);
    // Mend: a chance below 0 never hits (its byte would read above every roll).
    if (!bcc(CC) && true_chance > 0) {
        move_b(imm(1), ram(BATTLE_KIND));
        jmp(absl(STRIKE_RESOLVE));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(STRIKE_RESOLVE);
    }
    at(0x00B2C0);
    // A miss: the marker on a neighbour of the target, one shot of slot 0 spent.
    moveq(0, 1);
    move_b(ram(ORIGIN_COLUMN), dn(1));
    add_b(ram(CURSOR_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(ORIGIN_ROW), dn(2));
    add_b(ram(CURSOR_ROW), dn(2));
    KIT_CALL(0x00B2D4, jsr(EA_ABSL), TARGET_CELL_FLASH);
    movea_l(ram(CURRENT_UNIT), 6);
    // Mend: a slot 0 without ammunition stays at 0.
    attack_kit::subq_b_1_floor(disp(6, unit::AMMO));
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(UNIT_ACTION_FINISH);
}
