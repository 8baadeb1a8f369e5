// The army control dialog: who plays each army (the player, the computer unseen or always
// shown); it stays open while the armies in play form one side.
#include "game/reports/dialog_frame.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;
using namespace reports_dialog;

namespace {
constexpr uint32_t CONTROL_LOOP = 0x0121AA;
constexpr uint32_t ARMY_SURVIVORS_CHECK = 0x00B80A;
} // namespace

// $012064: the driver. Opens only after button sequence 5 or in a campaign started from the
// title's campaign item (else a status message); the table by the map-loop mode.
void army_control_dialog_open()
{
    cmpi_b(5, ram(SEQUENCE_MATCH));
    if (bcc(EQ))
        goto open;
    tst_b(ram(CAMPAIGN_STARTED));
    if (bcc(NE))
        goto open;
    jmp(absl(0x0126C4));
    KIT_TAIL(0x0126C4); // msg_0EFA77
open:
    at(0x012078);
    KIT_CALL(0x012078, jsr(EA_ABSL), SCREEN_RESET);
    lea(pcdisp(0x0121BC), 0);
    tst_b(ram(MAP_LOOP_MODE));
    if (!bcc(EQ))
        lea(pcdisp(0x0121D4), 0);
    at(0x01208C);
    KIT_TAIL(0x01208C); // falls into draw_army_control_dialog
}

// $01208C: the window, the names coloured by alliance bit 0, the eight entries from the table at
// A0 over the work list of ArmyRecords; then the loop.
void draw_army_control_dialog()
{
    move_w(imm(0x0E86), absl(COLOUR_12_LINE_1));
    move_w(imm(0), absl(COLOUR_13_LINE_1));
    move_l(an(0), predec(7));
    move_b(imm(0), ram(DISPLAY_READY));
    move_l(imm(0x160CFF11), ram(MENU_WINDOW));
    move_w(imm(0x80BF), ram(TEXT_TILE_WORD));
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    window_frame(0x0120C8, 0x0C6CFA, 0xFF8314, 19, 15);
    lea(absl(0x0EF4A5), 0);
    lea(absl(0xFF8528), 1);
    KIT_CALL(0x0120F4, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(0x0EF1AF), 0);
    lea(absl(0xFF851A), 1);
    KIT_CALL(0x012106, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(ARMY_RECORDS), 2);
    lea(absl(0xFF8616), 3);
    move_w(imm(7), dn(6));
    {
        uint32_t head = here();
        do {
            at(head);
            move_w(imm(0x8607), ram(TEXT_BASE_WORD));
            btst(imm(0), disp(2, ARMY_ALLIANCE));
            if (!bcc(EQ))
                move_w(imm(0xA607), ram(TEXT_BASE_WORD));
            at(0x012130);
            lea(disp(2, ARMY_NAME), 0);
            movea_l(an(3), 1);
            KIT_CALL(0x012136, jsr(EA_ABSL), PRINT_8CHAR_TILES);
            lea(disp(2, ARMY_SIZE), 2);
            lea(disp(3, 128), 3);
        } while (dbf(6));
    }
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    lea(absl(0x0EF49E), 0);
    lea(absl(0xFF839E), 1);
    KIT_CALL(0x01215A, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(1), ram(MENU_STEPS));
    KIT_CALL(0x012178, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    move_w(imm(4), ram(WORK_LIST_SIZE));
    move_w(imm(8), ram(WORK_LIST));
    lea(absl(WORK_LIST_ENTRIES), 1);
    lea(absl(ARMY_RECORDS), 2);
    moveq(7, 6);
    {
        uint32_t head = here();
        do {
            at(head);
            move_l(an(2), postinc(1));
            lea(disp(2, ARMY_SIZE), 2);
        } while (dbf(6));
    }
    movea_l(postinc(7), 0);
    KIT_CALL(0x0121A4, jsr(EA_ABSL), MENU_BUILD);
    KIT_TAIL(CONTROL_LOOP); // falls into the loop
}

// $0121AA: menu_run; a choice jumps to its handler; B closes only when the armies in play do
// not all share an alliance bit.
void army_control_dialog_loop()
{
    for (;;) {
        at(0x0121AA);
        KIT_CALL(0x0121AA, jsr(EA_ABSL), MENU_RUN);
        if (!bcc(EQ)) {
            jmp(ind(0));
            KIT_TAIL_COMPUTED(areg(0));
        }
        KIT_CALL(0x0121B4, bsr_w, ARMY_SURVIVORS_CHECK);
        if (!bcc(NE))
            break;
    }
    KIT_RTS();
}

// $0121FC: the army's control byte (A1 at its work-list element) steps 1, 2, $80, 1; out of play
// (0) stays. The steps end at $012220 in any plausible forms: the 20 bytes before the draw
// routine are not code of this handler.
void army_control_step()
{
    movea_l(ind(1), 6);
    tst_b(disp(6, ARMY_CONTROL));
    if (!bcc(EQ)) {
        bclr(imm(7), disp(6, ARMY_CONTROL));
        addq_b(1, disp(6, ARMY_CONTROL));
        cmpi_b(3, disp(6, ARMY_CONTROL));
        if (!bcc(NE))
            move_b(imm(0x80), disp(6, ARMY_CONTROL));
        at(0x01221C);
    }
    at(0x01221C);
    bra_w();
    KIT_TAIL(CONTROL_LOOP);
}

// $012234: the control text of the army whose ArmyRecord address the work-list element at A0
// holds; rendered when under the cursor.
void army_control_draw()
{
    cmpa_l(dn(0), 2);
    if (!bcc(NE))
        move_b(imm(1), ram(TEXT_MODE));
    at(0x01223E);
    movea_l(ind(0), 6);
    move_b(disp(6, ARMY_CONTROL), dn(6));
    andi_b(0x7F, dn(6));
    lea(absl(0x0EF4AE), 0);
    if (bcc(EQ))
        goto print;
    lea(absl(0x0EF4B3), 0);
    cmpi_b(1, dn(6));
    if (bcc(EQ))
        goto print;
    lea(absl(0x0EF4B8), 0);
print:
    at(0x012262);
    KIT_CALL(0x012262, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}
