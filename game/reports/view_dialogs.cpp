// The computer-turn display dialog (four values of $FFCC27, the fourth only after button
// sequence 3) and the weather dialog (the weather switch, recomputed at once).
#include "game/reports/dialog_frame.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;
using namespace reports_dialog;

namespace {
constexpr uint32_t CPU_LOOP = 0x0122F2;
constexpr uint32_t WEATHER_LOOP = 0x0123F8;

// The window of both dialogs with its heading; the frame art's JSR at `site`.
void one_item_window(uint32_t site, uint32_t heading)
{
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0B0FFF11), ram(MENU_WINDOW));
    window_frame(site, 0x0C6D5A, 0xFF8492, 21, 9);
    move_w(imm(0x803C), ram(TEXT_TILE_WORD));
    lea(absl(heading), 0);
    lea(absl(0xFF851E), 1);
    KIT_CALL(site + 50, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(2), ram(MENU_STEPS));
    KIT_CALL(site + 74, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
}

// Both loops: the item table copied on every pass, menu_run, B closes, a choice jumps.
void one_item_loop(uint32_t entry, uint32_t table)
{
    move_w(imm(0x8090), ram(MENU_TEXT_START));
    copy_items(table, 72);
    KIT_CALL(entry + 26, jsr(EA_ABSL), MENU_RUN);
    if (!bcc(EQ)) {
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0));
    }
    at(entry + 36);
    KIT_RTS();
}
} // namespace

// $01226E: the driver: a fresh screen, then the dialog.
void cpu_turn_display_dialog_open()
{
    KIT_CALL(0x01226E, jsr(EA_ABSL), SCREEN_RESET);
    at(0x012274);
    KIT_TAIL(0x012274); // falls into draw_cpu_turn_display_dialog
}

// $012274: the fourth value offered only right after sequence 3; the window; then the loop.
void draw_cpu_turn_display_dialog()
{
    clr_b(ram(FOURTH_VIEW_OFFERED));
    cmpi_b(3, ram(SEQUENCE_MATCH));
    if (!bcc(NE))
        move_b(imm(1), ram(FOURTH_VIEW_OFFERED));
    at(0x012286);
    one_item_window(0x0122A2, 0x0EF502);
    KIT_TAIL(CPU_LOOP); // falls into the loop
}

// $0122F2: see one_item_loop.
void cpu_turn_display_dialog_loop() { one_item_loop(CPU_LOOP, 0x012318); }

// $012328: the item's label, then the text of the current value.
void cpu_turn_display_draw()
{
    KIT_CALL(0x012328, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(0x0EF514), 0);
    move_b(ram(CPU_TURN_VIEW), dn(0));
    if (bcc(EQ))
        goto print;
    lea(absl(0x0EF519), 0);
    cmpi_b(1, dn(0));
    if (bcc(EQ))
        goto print;
    lea(absl(0x0EF51D), 0);
    cmpi_b(2, dn(0));
    if (bcc(EQ))
        goto print;
    lea(absl(0x0EF521), 0);
print:
    at(0x012358);
    KIT_CALL(0x012358, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    KIT_RTS();
}

// $012360: 0, 1, 2, 0; through 3 only while the fourth value is offered.
void cpu_turn_display_step()
{
    addq_b(1, ram(CPU_TURN_VIEW));
    cmpi_b(3, ram(CPU_TURN_VIEW));
    if (!bcc(NE)) {
        tst_b(ram(FOURTH_VIEW_OFFERED));
        if (!bcc(NE))
            clr_b(ram(CPU_TURN_VIEW));
    }
    at(0x012376);
    cmpi_b(4, ram(CPU_TURN_VIEW));
    if (!bcc(NE))
        clr_b(ram(CPU_TURN_VIEW));
    at(0x012382);
    bra_w();
    KIT_TAIL(CPU_LOOP);
}

// $012386: the driver: a fresh screen, then the dialog.
void weather_dialog_open()
{
    KIT_CALL(0x012386, jsr(EA_ABSL), SCREEN_RESET);
    at(0x01238C);
    KIT_TAIL(0x01238C); // falls into draw_weather_dialog
}

// $01238C: the window; then the loop.
void draw_weather_dialog()
{
    one_item_window(0x0123A8, 0x0EF525);
    KIT_TAIL(WEATHER_LOOP); // falls into the loop
}

// $0123F8: see one_item_loop.
void weather_dialog_loop() { one_item_loop(WEATHER_LOOP, 0x01241E); }

// $01242E: the item's label, then on or off.
void weather_switch_draw()
{
    KIT_CALL(0x01242E, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(ON_TEXT), 0);
    tst_b(ram(WEATHER_SWITCH));
    if (!bcc(NE))
        lea(absl(OFF_TEXT), 0);
    at(0x012446);
    jmp(absl(PRINT_PSTRING_BIG));
    KIT_TAIL(PRINT_PSTRING_BIG);
}

// $01244C: the weather switch flipped and the weather recomputed (or cleared) at once.
void weather_switch_toggle()
{
    eori_b(1, ram(WEATHER_SWITCH));
    KIT_CALL(0x012452, jsr(EA_ABSL), WEATHER_UPDATE);
    bra();
    KIT_TAIL(WEATHER_LOOP);
}
