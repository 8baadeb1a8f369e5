// The assault of the unit in hand on the site it stands on: the value falls by an amount that
// grows with the strength and a random part; at 0 the site changes hands, and a fallen home
// cell moves or knocks its army out.
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint16_t RANDOM_PART = 6;
constexpr uint16_t BASE_LEAST = 5;
constexpr uint16_t BONUS_STEP = 5;
constexpr uint8_t EXPERIENCE_CAP = 250;
constexpr uint8_t CAPTURED_VALUE = 20;
constexpr uint8_t HOME_CAPTURE_EXPERIENCE = 150;
constexpr uint8_t KIND_HOME = 2;
} // namespace

// $00B3FA: called by JSR; returns after the unit's action is finished.
void attack_cell_resolve()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x00B3FA, bsr_w, UNIT_MAP_CELL);
    KIT_CALL(0x00B3FE, bsr_w, CELL_OWNER_CHECK);
    tst_b(dn(0));
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(MSG_NOT_TAKEABLE);
    }
    cmpi_b(1, dn(0));
    if (!bcc(NE)) {
        move_b(dn(6), dn(0));
        KIT_CALL(0x00B410, bsr_w, ALLIANCE_BREAK);
    }
    at(0x00B414);
    move_l(an(0), predec(7));
    KIT_CALL(0x00B416, bsr_w, STATUS_PANEL_FRAME_DRAW);
    movea_l(postinc(7), 0);
    KIT_CALL(0x00B41C, bsr_w, CELL_TERRAIN_VALUE);
    // base := 5 + random word mod 6 + the type's capture bonus.
    moveq(0, 0);
    move_w(absl(RANDOM_LOW), dn(0));
    divu(imm(RANDOM_PART), 0, 0x00B428);
    swap(0);
    addq_w(BASE_LEAST, dn(0));
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    moveq(0, 2);
    move_b(disp(5, T_CAPTURE_BONUS), dn(2));
    divu(imm(BONUS_STEP), 2, 0x00B43A);
    lea(pcdisp(CAPTURE_BONUS), 2);
    add_b(index(2, 0, xd_w(2)), dn(0));
    // amount := base x strength, at most the value.
    movea_l(ram(CURRENT_UNIT), 6);
    moveq(0, 3);
    move_b(disp(6, unit::STATUS), dn(3));
    andi_b(unit::STATUS_STRENGTH, dn(3));
    mulu(dn(0), 3);
    bool large = d_w(3) > 0xFF;
    cmp_b(ind(1), 3);
    // Mend: an amount above 255 saturates at the value (the compare sees only its low byte).
    if (!bcc(CS) || large) {
        move_b(ind(1), dn(3));
        if (large)
            set_d_w(3, d_b(3));
    }
    at(0x00B45C);
    add_b(dn(0), disp(6, unit::EXPERIENCE));
    if (bcc(CS))
        goto cap;
    cmpi_b(EXPERIENCE_CAP, disp(6, unit::EXPERIENCE));
    if (bcc(CS))
        goto counted;
cap:
    at(0x00B46A);
    move_b(imm(EXPERIENCE_CAP), disp(6, unit::EXPERIENCE));
counted:
    at(0x00B470);
    // The countdown, the panel redrawn after every second step but the last.
    tst_w(dn(3));
    if (bcc(EQ))
        goto fallen_test;
    {
        uint32_t head = here();
        for (;;) {
            at(head);
            subq_b(1, ind(1));
            subq_w(1, dn(3));
            if (bcc(EQ))
                goto fallen_test;
            subq_b(1, ind(1));
            subq_w(1, dn(3));
            if (bcc(EQ))
                goto fallen_test;
            move_l(an(1), predec(7));
            move_w(dn(3), predec(7));
            KIT_CALL(0x00B484, bsr_w, STATUS_PANEL_DRAW);
            move_w(postinc(7), dn(3));
            movea_l(postinc(7), 1);
            bra();
        }
    }
fallen_test:
    at(0x00B48E);
    tst_b(ind(1));
    if (bcc(NE))
        goto finish;
    // Captured: the value restarts and the cell takes the capturing army's code.
    move_b(imm(CAPTURED_VALUE), ind(1));
    KIT_CALL(0x00B496, bsr_w, UNIT_MAP_CELL);
    lea(absl(TERRAIN_SITE_TABLE), 2);
    move_b(index(2, 0, xd_w(0)), dn(5));
    moveq(0, 4);
    move_b(dn(5), dn(4));
    andi_b(0x70, dn(4));
    lsr_b(4, 4);
    move_b(pcindex(CAPTURE_CODE_BASE, xd_w(4)), dn(1));
    add_b(ram(CURRENT_ARMY_NUMBER), dn(1));
    move_b(dn(1), ind(0));
    cmpi_b(KIND_HOME, dn(4));
    // Mend: a home-kind site of nobody (owner 8) names no army; only the home cells are looked at.
    if (!bcc(NE) && (d_b(5) & 0x0F) != OWNER_NOBODY) {
        move_b(dn(5), dn(0));
        andi_b(0x0F, dn(0));
        move_b(dn(0), ram(CAPTURE_ARMY));
        moveq(0, 0);
        KIT_CALL(0x00B4CA, bsr_w, CAPTURE_UPDATE);
        if (bcc(EQ))
            goto home_lost;
    }
    at(0x00B4D0);
    // Whose home cell was it?
    movea_l(ram(CURRENT_UNIT), 6);
    move_w(disp(6, 0), dn(1));
    lea(absl(ARMY_RECORDS), 2);
    moveq(0, 0);
    {
        uint32_t head = here();
        do {
            at(head);
            cmp_w(disp(2, army::HOME_ROW), 1);
            if (bcc(EQ))
                goto home_lost;
            lea(disp(2, army::SIZE), 2);
            addq_w(1, dn(0));
            cmpi_w(ARMY_COUNT, dn(0));
        } while (bcc(NE));
    }
    clr_b(ram(CURSOR_STATE));
finish:
    at(0x00B4F6);
    KIT_CALL(0x00B4F6, jsr(EA_ABSL), UNIT_ACTION_FINISH_ENTRY);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();

home_lost:
    at(0x00B510);
    andi_b(0x0F, dn(0));
    move_b(dn(0), ram(CAPTURE_ARMY));
    movea_l(ram(CURRENT_UNIT), 2);
    addi_b(HOME_CAPTURE_EXPERIENCE, disp(2, unit::EXPERIENCE));
    KIT_CALL(0x00B522, bsr_w, UNIT_EXPERIENCE_CAP);
    moveq(1, 0);
    KIT_CALL(0x00B528, bsr_w, CAPTURE_UPDATE);
    if (bcc(NE))
        goto finish;
    KIT_CALL(0x00B52E, bsr_w, CELL_CAPTURE);
    move_l(ram(CURRENT_UNIT_TYPE), predec(7));
    KIT_CALL(0x00B536, bsr_w, BUILD_VISIBILITY_BITMAP);
    move_l(postinc(7), ram(CURRENT_UNIT_TYPE));
    bra();
    goto finish;
}
