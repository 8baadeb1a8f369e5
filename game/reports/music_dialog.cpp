// The music dialog: the army music switch, the fanfare count and each army's music piece.
#include "game/reports/dialog_frame.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;
using namespace reports_dialog;

namespace {
constexpr uint32_t MUSIC_LOOP = 0x011F16;
constexpr uint32_t MUSIC_NAMES = 0x0236D2; // 19-byte names
} // namespace

// $011E2C: the driver: a fresh screen, then the dialog.
void music_dialog_open()
{
    KIT_CALL(0x011E2C, bsr_w, SCREEN_RESET);
    at(0x011E30);
    KIT_TAIL(0x011E30); // falls into draw_music_dialog
}

// $011E30: the window, the army names and labels, the items; then the dialog loop.
void draw_music_dialog()
{
    move_b(imm(0), ram(DISPLAY_READY));
    move_l(imm(0x0F05FF11), ram(MENU_WINDOW));
    move_w(imm(0x80BF), ram(TEXT_TILE_WORD));
    window_frame(0x011E54, 0x0C6C7A, 0xFF820A, 29, 19);
    lea(absl(0x0EF44B), 0);
    lea(absl(0xFF8628), 1);
    KIT_CALL(0x011E80, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(0x0EF1AF), 0);
    lea(absl(0xFF8610), 1);
    KIT_CALL(0x011E92, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(ARMY_RECORDS), 2);
    lea(absl(0xFF870C), 3);
    moveq(7, 6);
    uint32_t head = here();
    do {
        at(head);
        lea(disp(2, ARMY_NAME), 0);
        movea_l(an(3), 1);
        KIT_CALL(0x011EAC, jsr(EA_ABSL), PRINT_8CHAR_TILES);
        lea(disp(2, ARMY_SIZE), 2);
        lea(disp(3, 128), 3);
    } while (dbf(6));
    lea(absl(0x0EF446), 0);
    lea(absl(0xFF828C), 1);
    KIT_CALL(0x011ECA, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(0x0EF428), 0);
    lea(absl(0xFF848C), 1);
    KIT_CALL(0x011EDC, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(1), ram(MENU_STEPS));
    KIT_CALL(0x011EFA, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    copy_items(0x011F22, 36, true);
    KIT_TAIL(MUSIC_LOOP); // falls into the loop
}

// $011F16: menu_run; B closes (RTS), a choice jumps to its handler.
void music_dialog_loop()
{
    KIT_CALL(0x011F16, jsr(EA_ABSL), MENU_RUN);
    if (!bcc(EQ)) {
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0));
    }
    at(0x011F20);
    KIT_RTS();
}

// $011FCA: the fanfare count's last digit at A1.
void fanfare_count_draw()
{
    moveq(0, 1);
    move_b(ram(FANFARE_COUNT), dn(1));
    moveq(1, 3);
    jmp(absl(PRINT_NUMBER_BIG));
    KIT_TAIL(PRINT_NUMBER_BIG);
}

// $011FD8: the music switch flipped: off stops the music at once, on restarts the current
// army's piece (nothing without a current army).
void music_switch_toggle()
{
    eori_b(1, ram(MUSIC_SWITCH));
    if (!bcc(NE)) {
        move_b(imm(0xE1), dn(0));
        KIT_CALL(0x011FE4, jsr(EA_ABSL), SOUND_COMMAND);
        bra_w();
        KIT_TAIL(MUSIC_LOOP);
    }
    at(0x011FEE);
    tst_l(ram(CURRENT_ARMY));
    if (bcc_w(EQ))
        KIT_TAIL(MUSIC_LOOP);
    KIT_CALL(0x011FF6, jsr(EA_ABSL), ARMY_MUSIC_PLAY);
    bra_w();
    KIT_TAIL(MUSIC_LOOP);
}

// $012000: the switch's on or off text at A1.
void music_switch_draw()
{
    lea(absl(ON_TEXT), 0);
    tst_b(ram(MUSIC_SWITCH));
    if (!bcc(NE))
        lea(absl(OFF_TEXT), 0);
    at(0x012012);
    KIT_CALL(0x012012, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    KIT_RTS();
}

// $01201A: the army's music number (A1 = its ArmyRecord) steps 0-7; the current army's new
// piece is heard at once.
void army_music_step()
{
    addq_b(1, disp(1, ARMY_MUSIC));
    cmpi_b(8, disp(1, ARMY_MUSIC));
    if (!bcc(NE))
        clr_b(disp(1, ARMY_MUSIC));
    at(0x01202A);
    cmpa_l(ram(CURRENT_ARMY), 1);
    if (!bcc(NE))
        KIT_CALL(0x012030, jsr(EA_ABSL), ARMY_MUSIC_PLAY);
    at(0x012036);
    bra_w();
    KIT_TAIL(MUSIC_LOOP);
}

// $01203A: the name of the army's music piece (A0 = its ArmyRecord), rendered when under the
// cursor.
void army_music_name_draw()
{
    cmpa_l(dn(0), 2);
    if (!bcc(NE))
        move_b(imm(1), ram(TEXT_MODE));
    at(0x012044);
    moveq(0, 1);
    move_b(disp(0, ARMY_MUSIC), dn(1));
    mulu(imm(19), 1);
    lea(absl(MUSIC_NAMES), 0);
    adda_l(dn(1), 0);
    KIT_CALL(0x012056, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    move_b(imm(0), ram(TEXT_MODE));
    KIT_RTS();
}
