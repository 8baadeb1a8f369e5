// The notice of a map's end: the campaign's outcome message, or the game's own screen with the
// heading, the date and the armies left (codes 0 and 1) or one line (codes 2 and 3).
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint8_t MUSIC_STOP = 0xE1;
constexpr uint16_t FIRST_TEXT_TILE = 0x8021;
constexpr uint32_t HEADING_AT = 0xFF808C;   // row 1, column 6
constexpr uint32_t ARMY_LIST_AT = 0xFF828C; // row 5, column 6
constexpr uint32_t LINE_AT = 0xFF8696;      // row 13, column 11
constexpr int16_t ARMY_LINE_STEP = 0x180;   // three rows
constexpr uint8_t NAME_LENGTH_LESS_ONE = 7;
constexpr uint32_t DIRECT_CODES = 8;        // codes 2 and 3, as table offsets
} // namespace

// $00B730: D0.w = the outcome code 0-3; returns when the player has seen it.
void end_of_map_notice()
{
    KORV_TAKE_STACK_DROP();
    move_w(dn(0), predec(7));
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x00B738, jsr(EA_ABSL), FRAME_TICK);
    KIT_CALL(0x00B73E, jsr(EA_ABSL), FRAME_TICK);
    KIT_CALL(0x00B744, jsr(EA_ABSL), FRAME_TICK);
    KIT_CALL(0x00B74A, jsr(EA_ABSL), FRAME_TICK);
    KIT_CALL(0x00B750, jsr(EA_ABSL), FRAME_TICK);
    move_b(imm(MUSIC_STOP), dn(0));
    KIT_CALL(0x00B75A, jsr(EA_ABSL), SOUND_COMMAND);
    move_w(postinc(7), dn(0));
    btst(imm(7), absl(PAD1_HELD));
    if (bcc(NE))
        goto message;
    tst_b(ram(SPECIAL_MAP));
    if (bcc(NE))
        goto notice;
message:
    at(0x00B772);
    jmp(absw(static_cast<int16_t>(OUTCOME_MESSAGE_SEQUENCE)));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(OUTCOME_MESSAGE_SEQUENCE);

notice:
    at(0x00B776);
    KIT_CALL(0x00B776, bsr_w, SCREEN_RESET);
    clr_b(ram(BIG_TEXT_MODE));
    move_w(imm(FIRST_TEXT_TILE), ram(TEXT_TILE_WORD));
    lsl_w(2, 0);
    movea_l(pcindex(NOTICE_TEXTS, xd_w(0)), 0);
    cmpi_b(DIRECT_CODES, dn(0));
    if (bcc(CS))
        goto with_list;
    lea(ram(LINE_AT), 1);
    KIT_CALL(0x00B794, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    jmp(absl(WAIT_BUTTON));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(WAIT_BUTTON);

with_list:
    at(0x00B7B0);
    move_l(an(0), predec(7));
    lea(ram(HEADING_AT), 1);
    lea(absl(NOTICE_HEADING), 0);
    KIT_CALL(0x00B7BC, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(4, an(1));
    KIT_CALL(0x00B7C4, jsr(EA_ABSL), PRINT_DATE);
    movea_l(postinc(7), 0);
    lea(ram(ARMY_LIST_AT), 1);
    lea(ram(ARMY_RECORDS), 6);
    moveq(ARMY_COUNT - 1, 7);
    do {
        at(0x00B7D6);
        tst_b(disp(6, army::CONTROL));
        if (bcc(EQ))
            goto next;
        movem_l_to(D(7, 7) | A(0, 1) | A(6, 6), predec(7));
        move_l(an(0), predec(7));
        lea(disp(6, army::NAME), 0);
        moveq(NAME_LENGTH_LESS_ONE, 7);
        KIT_CALL(0x00B7E8, bsr_w, PRINT_PSTRING_BIG_BODY);
        addq_l(4, an(1));
        movea_l(postinc(7), 0);
        KIT_CALL(0x00B7F0, bsr_w, PRINT_PSTRING_BIG);
        movem_l_from(postinc(7), D(7, 7) | A(0, 1) | A(6, 6));
        lea(disp(1, ARMY_LINE_STEP), 1);
    next:
        at(0x00B7FC);
        lea(disp(6, army::SIZE), 6);
    } while (dbf(7));
    jmp(absl(WAIT_BUTTON));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(WAIT_BUTTON);
}
