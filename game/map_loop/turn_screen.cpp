// The full screen that opens a player army's turn, and the printing of the campaign date.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

namespace {
constexpr uint32_t TODAY_TEXT = 0x0EF1EB;
constexpr uint32_t LAST_DAY_TEXT = 0x0EF1E7;
constexpr uint32_t DATE_SEPARATOR = 0x0EF080;
constexpr uint32_t NAME_AT = 0xFF8318;
constexpr uint32_t WEATHER_AT = 0xFF858C;
constexpr uint32_t TODAY_AT = 0xFF8790;
constexpr uint32_t LAST_DAY_AT = 0xFF8A90;
constexpr uint16_t GLYPH_TILE_WORD = 0x801D;
constexpr uint32_t COLOUR_12 = 0xFF0318;
constexpr uint32_t COLOUR_13 = 0xFF031A;
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint16_t DISPLAY_OFF = 0x8134;
} // namespace

// $008B1A: for an army under the player's control: its name, the weather, today's date and the
// map's last date, until a button is pressed; the date is the same afterwards.
void army_turn_screen()
{
    clr_b(ram(BIG_TEXT_MODE));
    movea_l(ram(CURRENT_ARMY), 6);
    cmpi_b(army::CONTROL_PLAYER, disp(6, army::CONTROL));
    if (!bcc(EQ))
        KIT_RTS();
    at(0x008B2C);
    move_w(imm(DISPLAY_OFF), absl(VDP_CONTROL));
    KIT_CALL(0x008B34, bsr_w, 0x00A138); // screen_reset
    move_w(imm(GLYPH_TILE_WORD), ram(TEXT_TILE_WORD));
    move_w(imm(0x0EEE), absl(COLOUR_12));
    clr_w(absl(COLOUR_13));
    movea_l(ram(CURRENT_ARMY), 0);
    lea(disp(0, army::NAME), 0);
    lea(absl(NAME_AT), 1);
    moveq(7, 7);
    KIT_CALL(0x008B5C, jsr(EA_ABSL), 0x00816A); // print_pstring_big_body
    lea(absl(WEATHER_AT), 1);
    KIT_CALL(0x008B68, jsr(EA_ABSL), 0x010F2E); // print_weather_lines
    lea(absl(TODAY_TEXT), 0);
    lea(absl(TODAY_AT), 1);
    KIT_CALL(0x008B7A, jsr(EA_ABSL), 0x008166); // print_pstring_big
    moveq(0, 1);
    KIT_CALL(0x008B82, bsr_w, 0x008BD8); // print_date
    // The last day of the map: days left - 1 days on, from a saved copy of the date.
    move_l(ram(DATE), predec(7));
    moveq(0, 7);
    move_b(ram(DAYS_LEFT), dn(7));
    subq_w(2, dn(7));
    if (!bcc(MI)) {
        do {
            at(0x008B94);
            move_w(dn(7), predec(7));
            KIT_CALL(0x008B96, bsr_w, 0x008CDC); // advance_date
            move_w(postinc(7), dn(7));
        } while (dbf(7));
    }
    at(0x008BA0);
    lea(absl(LAST_DAY_TEXT), 0);
    lea(absl(LAST_DAY_AT), 1);
    KIT_CALL(0x008BAC, jsr(EA_ABSL), 0x008166); // print_pstring_big
    moveq(0, 1);
    KIT_CALL(0x008BB4, bsr_w, 0x008BD8); // print_date
    // Puts the saved date back, prints the countdown's last date, turns the display on.
    KIT_CALL(0x008BB8, jsr(EA_ABSL), 0x101F00); // trpatch_turn_screen_date
    adda_l(imm(4), 7);
    KIT_CALL(0x008BC4, bsr_w, 0x00869A); // turn_fanfare
    KIT_CALL(0x008BC8, jsr(EA_ABSL), 0x0084B8); // wait_button
    move_w(imm(DISPLAY_OFF), absl(VDP_CONTROL));
    KIT_RTS();
}

// $008BD8: A1 = where the date begins: year, month and day as two-character big numbers with
// the separator text between them.
void print_date()
{
    moveq(0, 1);
    move_b(ram(DATE_YEAR), dn(1));
    moveq(1, 3);
    KIT_CALL(0x008BE0, jsr(EA_ABSL), 0x0083AC); // print_number_big
    lea(absl(DATE_SEPARATOR), 0);
    KIT_CALL(0x008BEC, jsr(EA_ABSL), 0x008166); // print_pstring_big
    moveq(0, 1);
    move_b(ram(DATE_MONTH), dn(1));
    moveq(1, 3);
    KIT_CALL(0x008BFA, jsr(EA_ABSL), 0x0083AC);
    lea(absl(DATE_SEPARATOR), 0);
    KIT_CALL(0x008C06, jsr(EA_ABSL), 0x008166);
    moveq(0, 1);
    move_b(ram(DATE_DAY), dn(1));
    moveq(1, 3);
    jmp(absl(0x0083AC));
    KIT_TAIL(0x0083AC); // print_number_big, whose return is this routine's
}
