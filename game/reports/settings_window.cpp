// The settings window: battle display, unit colouring, inspection of other armies' units and
// the weapon choice for attacked units; the port layer adds its own entries at its hooks.
#include "game/kit/port_hook.h"
#include "game/reports/dialog_frame.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;
using namespace reports_dialog;

namespace {
constexpr uint32_t SETTINGS_LOOP = 0x0124E2;
constexpr uint32_t BATTLE_DISPLAY_TEXTS = 0x0EF4F3; // 5-byte texts

// A draw routine: the label at A0, then on or off after it.
template <uint32_t SITE, uint32_t SETTING, bool ON_WHEN_CLEAR>
void on_off_draw()
{
    KIT_CALL(SITE, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(ON_TEXT), 0);
    tst_b(ram(SETTING));
    if (!bcc(ON_WHEN_CLEAR ? EQ : NE))
        lea(absl(OFF_TEXT), 0);
    at(SITE + 24);
    jmp(absl(PRINT_PSTRING_BIG));
    KIT_TAIL(PRINT_PSTRING_BIG);
}

// A handler: one setting flipped, then the loop.
void toggle(uint32_t setting)
{
    eori_b(1, ram(setting));
    bra_w();
    KIT_TAIL(SETTINGS_LOOP);
}
} // namespace

// $01245A: the driver: a fresh screen, the window until B, then the unit tiles written anew
// (coloured or plain as the window left the setting).
void settings_window_open()
{
    KIT_CALL(0x01245A, jsr(EA_ABSL), SCREEN_RESET);
    KIT_CALL(0x012460, bsr_w, 0x012476);
    clr_b(ram(DISPLAY_READY));
    KIT_CALL(0x012468, jsr(EA_ABSL), UNIT_TILES_COLOURISE);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

// $012476: the window and its heading (the port may move both up), the menu window; then the
// loop.
void draw_settings_window()
{
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x070BFF11), ram(MENU_WINDOW));
    move_l(imm(VRAM_WRITE_03A0), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(0x012492, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(0x0C6D92), 0);
    lea(absl(0xFF828A), 1);
    at(0x0124A4);
    KORV_PORT_HOOK(0x0124A4);
    move_w(imm(WINDOW_BASE_WORD), dn(0));
    moveq(29, 1);
    moveq(17, 2);
    KIT_CALL(0x0124AC, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    move_w(imm(0x803C), ram(TEXT_TILE_WORD));
    lea(absl(0xFF8320), 1);
    lea(absl(0x0EF441), 0);
    at(0x0124C4);
    KORV_PORT_HOOK(0x0124C4);
    KIT_CALL(0x0124C4, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(3), ram(MENU_STEPS));
    at(0x0124DC);
    KORV_PORT_HOOK(0x0124DC);
    KIT_CALL(0x0124DC, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    KIT_TAIL(SETTINGS_LOOP); // falls into the loop
}

// $0124E2: the item table copied on every pass (the port may add entries), menu_run; B closes,
// a choice jumps to its handler.
void settings_window_loop()
{
    move_w(imm(0x8090), ram(MENU_TEXT_START));
    copy_items(0x01250A, 72);
    at(0x0124FC);
    KORV_PORT_HOOK(0x0124FC);
    KIT_CALL(0x0124FC, jsr(EA_ABSL), MENU_RUN);
    if (!bcc_w(EQ)) {
        jmp(ind(0));
        KIT_TAIL_COMPUTED(areg(0));
    }
    at(0x012508);
    KIT_RTS();
}

// $012544: the label, then the battle display's text.
void battle_display_draw()
{
    KIT_CALL(0x012544, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    moveq(0, 0);
    move_b(ram(BATTLE_DISPLAY), dn(0));
    mulu(imm(5), 0);
    lea(absl(BATTLE_DISPLAY_TEXTS), 0);
    adda_l(dn(0), 0);
    jmp(absl(PRINT_PSTRING_BIG));
    KIT_TAIL(PRINT_PSTRING_BIG);
}

// $012562: the colouring is stored inverted: on while $FFCC25 is 0.
void unit_colours_draw() { on_off_draw<0x012562, UNIT_COLOURS_OFF, true>(); }
// $012580.
void enemy_unit_data_draw() { on_off_draw<0x012580, ENEMY_UNIT_DATA, false>(); }

// $01259E: as the others, with the port's three hooks (its own entries are drawn here too).
void defence_choice_draw()
{
    KORV_PORT_HOOK(0x01259E);
    KIT_CALL(0x01259E, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(ON_TEXT), 0);
    at(0x0125AA);
    KORV_PORT_HOOK(0x0125AA);
    tst_b(ram(DEFENCE_CHOICE));
    if (!bcc(NE))
        lea(absl(OFF_TEXT), 0);
    at(0x0125B6);
    KORV_PORT_HOOK(0x0125B6);
    jmp(absl(PRINT_PSTRING_BIG));
    KIT_TAIL(PRINT_PSTRING_BIG);
}

// $0125BC: 0, 1, 2, 0.
void battle_display_step()
{
    addq_b(1, ram(BATTLE_DISPLAY));
    cmpi_b(3, ram(BATTLE_DISPLAY));
    if (!bcc(NE))
        clr_b(ram(BATTLE_DISPLAY));
    at(0x0125CC);
    bra_w();
    KIT_TAIL(SETTINGS_LOOP);
}

void unit_colours_toggle() { toggle(UNIT_COLOURS_OFF); }    // $0125D0
void enemy_unit_data_toggle() { toggle(ENEMY_UNIT_DATA); }  // $0125DA

// $0125E4: the port flips $FFCC1E first for its own entries, so that theirs stays unchanged.
void defence_choice_toggle()
{
    KORV_PORT_HOOK(0x0125E4);
    toggle(DEFENCE_CHOICE);
}
