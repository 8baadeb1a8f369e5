// The single-map game's set-up screen and its option handlers: the map list with its entries,
// the report and whole-map picture, the settings dialogs, and the hidden sequence screen.
#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace title_ram;

namespace {
constexpr uint32_t TITLE_SCREEN = 0x005EAA;
constexpr uint32_t SETUP_SCREEN = 0x006146;
constexpr uint32_t WAIT_VBLANK = 0x005AC6;
constexpr uint32_t BITMAP_VIEW_SETUP = 0x01342C;

// The option handlers' test: with no scenario chosen, the set-up screen again. True when the
// routine has ended.
bool no_scenario_yet()
{
    tst_b(ram(SCENARIO_CHOSEN));
    if (!bcc_w(EQ))
        return false;
    // Mend: the set-up screen called the handler with JSR; its return address is dropped before
    // the screen starts again, so retries do not lower the stack.
    m68k_regs.a[7] += 4;
    restart_at(SETUP_SCREEN);
    kit::note_tail(SETUP_SCREEN);
    korv_tail(SETUP_SCREEN, dispatch_slot<SETUP_SCREEN>());
    return true;
}

// A dialog option: the dialog returns to the set-up screen when the player backs out of it.
template <uint32_t DIALOG, uint32_t A0_VALUE>
void dialog_option()
{
    KORV_TAKE_STACK_DROP();
    if (no_scenario_yet()) {
        KORV_HAND_BACK_STACK_DROP();
        return;
    }
    if (A0_VALUE)
        lea(absl(A0_VALUE), 0);
    jmp(absl(DIALOG));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(DIALOG);
}
} // namespace

// $006146: palettes, font, the panel's art and tile map, the menu from $00621E and its run; a
// confirmed item's handler with the screen blanked, then the screen from the start again.
void setup_screen()
{
    KORV_TAKE_STACK_DROP();
    for (;;) {
        at(0x006146);
        move_l(an(7), map_ram::ram(map_ram::MAP_LOOP_STACK));
        move_b(imm(3), ram(MENU_ITEM_FLAGS));
        tst_b(ram(SETUP_VARIANT));
        if (!bcc(EQ))
            move_b(imm(5), ram(MENU_ITEM_FLAGS));
        at(0x00615C);
        lea(absl(SETUP_PALETTE_1), 0);
        KIT_CALL(0x006162, bsr_w, 0x008284);
        lea(absl(SETUP_PALETTE_2), 0);
        KIT_CALL(0x00616C, bsr_w, 0x008284);
        move_w(imm(0x0C0D), ram(TEXT_INK));
        KIT_CALL(0x006176, bsr_w, 0x0081FE);
        move_w(imm(0x8607), ram(TEXT_BASE_WORD));
        clr_b(ram(DISPLAY_READY));
        move_l(imm(0x43A00000), absl(0xC00004));
        lea(absl(SETUP_PANEL_ART), 0);
        KIT_CALL(0x006194, bsr_w, 0x005B1E);
        lea(absl(SETUP_PANEL_MAP), 0);
        lea(absl(0xFF80BA), 1);
        move_w(imm(0x801D), dn(0));
        moveq(9, 1);
        move_w(imm(24), dn(2));
        KIT_CALL(0x0061AE, bsr_w, 0x00829A);
        move_w(imm(0x0001), ram(MENU_PER_ROW));
        move_w(imm(0x0003), ram(MENU_COLUMN_STEP));
        move_l(imm(0x1E021F18), ram(WINDOW_COLUMN));
        move_w(imm(0xA077), ram(MENU_TILE_WORD));
        move_b(imm(1), ram(DISPLAY_READY));
        lea(absw(static_cast<int16_t>(SETUP_MENU)), 0);
        KIT_CALL(0x0061D6, bsr_w, 0x007C4E);
        KIT_CALL(0x0061DA, bsr_w, 0x007D5E);
        bool handler = false;
        for (;;) {
            at(0x0061DE);
            KIT_CALL(0x0061DE, bsr_w, 0x007D6A);
            if (bcc_w(EQ)) {
                KORV_HAND_BACK_STACK_DROP();
                KIT_TAIL(TITLE_SCREEN);
            }
            if (bcc(PL)) {
                handler = true;
                break;
            }
            cmpi_b(2, ram(SEQUENCE_MATCH));
            if (bcc(NE))
                continue;
            KIT_CALL(0x0061F0, bsr_w, 0x00698E);
            bra();
            break;
        }
        if (handler) {
            at(0x0061F6);
            move_l(an(0), predec(7));
            KIT_CALL(0x0061F8, bsr_w, 0x008596);
            KIT_CALL(0x0061FC, jsr(EA_ABSL), WAIT_VBLANK);
            lea(absl(SETUP_HANDLER_PALETTE), 0);
            KIT_CALL(0x006208, bsr_w, 0x008284);
            movea_l(postinc(7), 0);
            KIT_CALL_COMPUTED(0x00620E, jsr(EA_IND), m68k_regs.a[0]);
        }
        at(0x006210);
        KIT_CALL(0x006210, bsr_w, 0x008596);
        KIT_CALL(0x006214, jsr(EA_ABSL), WAIT_VBLANK);
        bra_w();
    }
}

// $00627A: the situation report, the army list when the report was not backed out of, and the
// whole-map picture again, which returns to the set-up screen.
void setup_report_option()
{
    KORV_TAKE_STACK_DROP();
    if (no_scenario_yet()) {
        KORV_HAND_BACK_STACK_DROP();
        return;
    }
    KIT_CALL(0x006282, jsr(EA_ABSL), 0x008592);
    KIT_CALL(0x006288, jsr(EA_ABSL), WAIT_VBLANK);
    KIT_CALL(0x00628E, jsr(EA_ABSL), 0x010BEA);
    if (!bcc(EQ))
        KIT_CALL(0x006296, jsr(EA_ABSL), 0x011096);
    at(0x00629C);
    KIT_CALL(0x00629C, jsr(EA_ABSL), 0x008592);
    KIT_CALL(0x0062A2, jsr(EA_ABSL), WAIT_VBLANK);
    lea(absl(0xFF8082), 1);
    move_w(imm(0xC247), dn(2));
    jmp(absl(BITMAP_VIEW_SETUP));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(BITMAP_VIEW_SETUP);
}

void setup_army_control_option() { dialog_option<0x01208C, 0x0121C8>(); } // $0062B8
void setup_music_option() { dialog_option<0x011E30, 0>(); }               // $0062CC
void setup_cpu_turn_display_option() { dialog_option<0x012274, 0>(); }    // $0062DA
void setup_weather_option() { dialog_option<0x01238C, 0>(); }             // $0062E8
void setup_settings_option() { dialog_option<0x012476, 0>(); }            // $0062F6

// $0063C0: the list of the 44 scenarios; a choice frees all units, loads the scenario and draws
// its whole-map picture, which returns to the set-up screen; backing out changes nothing.
void setup_choose_map()
{
    KORV_TAKE_STACK_DROP();
    lea(ram(WORK_LIST), 5);
    lea(ram(WORK_LIST + 4), 6);
    move_w(imm(6), ram(WORK_LIST + 2));
    clr_w(ram(WORK_LIST));
    lea(absl(SCENARIO_TABLE), 0);
    moveq(0, 7);
    do {
        at(0x0063DA);
        move_w(dn(7), postinc(6));
        move_l(an(0), postinc(6));
        addq_w(1, ind(5));
        lea(disp(0, 112), 0);
        addq_w(1, dn(7));
        cmpi_b(44, dn(7));
    } while (bcc(NE));
    lea(absl(SETUP_PALETTE_1), 0);
    KIT_CALL(0x0063F2, bsr_w, 0x008284);
    lea(absl(MAP_LIST_WINDOW), 0);
    lea(absl(0xFF8092), 1);
    move_w(imm(0x801D), dn(0));
    moveq(21, 1);
    moveq(23, 2);
    KIT_CALL(0x00640A, bsr_w, 0x00829A);
    lea(absl(0xFF8114), 1);
    lea(absl(MAP_LIST_CAPTION), 0);
    KIT_CALL(0x00641A, bsr_w, 0x008104);
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(2), ram(MENU_COLUMN_STEP));
    move_l(imm(0x0A051F14), ram(WINDOW_COLUMN));
    lea(absl(MAP_LIST_MENU), 0);
    KIT_CALL(0x006438, bsr_w, 0x007C4E);
    KIT_CALL(0x00643C, bsr_w, 0x007D64);
    if (!bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x006450);
    move_w(ind(1), dn(0));
    move_w(dn(0), predec(7));
    KIT_CALL(0x006454, bsr_w, 0x008596);
    KIT_CALL(0x006458, jsr(EA_ABSL), WAIT_VBLANK);
    move_w(postinc(7), dn(0));
    move_b(dn(0), map_ram::ram(map_ram::MAP_TO_LOAD));
    lea(map_ram::ram(map_ram::UNIT_RECORDS), 6);
    move_w(imm(0x00FF), dn(7));
    KIT_CALL(0x00646C, bsr_w, 0x0068E0);
    KIT_CALL(0x006470, bsr_w, 0x006488);
    clr_b(map_ram::ram(map_ram::WHOLE_MAP_FOG));
    lea(absl(0xFF8082), 1);
    move_w(imm(0xC247), dn(2));
    jmp(absl(BITMAP_VIEW_SETUP));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(BITMAP_VIEW_SETUP);
}

// $0066F0: one map-list entry: number, name and start date, 20 cells; the entry under the cursor
// rendered into fresh tiles from $A05B.
void scenario_list_entry_draw()
{
    cmp_l(an(2), 0);
    if (!bcc(NE)) {
        move_b(imm(1), ram(TEXT_MODE));
        move_w(imm(0xA05B), ram(TEXT_TILE_WORD));
    }
    at(0x006700);
    move_l(an(0), predec(7));
    moveq(0, 1);
    move_w(ind(0), dn(1));
    moveq(1, 3);
    KIT_CALL(0x006708, bsr_w, 0x0082C0);
    movea_l(postinc(7), 0);
    addq_l(2, an(1));
    movea_l(disp(0, 2), 0);
    move_l(an(0), predec(7));
    KIT_CALL(0x006716, bsr_w, 0x008124);
    movea_l(postinc(7), 0);
    for (int16_t field : {int16_t{9}, int16_t{10}, int16_t{11}}) {
        uint32_t site = 0x006728 + 18 * static_cast<uint32_t>(field - 9);
        addq_l(2, an(1));
        move_l(an(0), predec(7));
        moveq(0, 1);
        move_b(disp(0, field), dn(1));
        moveq(1, 3);
        KIT_CALL(site, bsr_w, 0x0082C0);
        movea_l(postinc(7), 0);
    }
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}

// $00698E: the prepared menu over a full-screen picture; its handlers run until the player
// backs out; then the armies' unit ranges follow one another again from the first UnitRecord.
void setup_sequence_screen()
{
    KIT_CALL(0x00698E, bsr_w, 0x008596);
    KIT_CALL(0x006992, jsr(EA_ABSL), WAIT_VBLANK);
    move_l(imm(0x04031F1F), ram(WINDOW_COLUMN));
    lea(absl(SEQUENCE_PICTURE), 0);
    move_w(imm(0x801D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    lea(absl(0xFF8000), 1);
    KIT_CALL(0x0069B4, bsr_w, 0x00829A);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(22), ram(MENU_PER_ROW));
    KIT_CALL(0x0069C4, bsr_w, 0x007D5E);
    for (;;) {
        at(0x0069C8);
        move_w(imm(0xA077), ram(TEXT_TILE_WORD));
        const uint32_t texts[3] = {SEQUENCE_TEXT_1, SEQUENCE_TEXT_2, SEQUENCE_TEXT_3};
        const uint32_t places[3] = {0xFF8602, 0xFF8782, 0xFF8902};
        for (int i = 0; i < 3; ++i) {
            lea(absl(texts[i]), 0);
            lea(absl(places[i]), 1);
            KIT_CALL(0x0069DA + 16 * static_cast<uint32_t>(i), bsr_w, 0x008166);
        }
        move_w(ram(TEXT_TILE_WORD), ram(MENU_TILE_WORD));
        lea(absw(static_cast<int16_t>(SEQUENCE_MENU)), 5);
        lea(ram(MENU_ENTRIES), 6);
        move_w(imm(0x03E9), dn(7));
        do {
            at(0x006A10);
            move_l(postinc(5), postinc(6));
        } while (dbf(7));
        KIT_CALL(0x006A16, bsr_w, 0x007D6A);
        if (bcc(EQ))
            break;
        KIT_CALL_COMPUTED(0x006A1C, jsr(EA_IND), m68k_regs.a[0]);
        bra();
    }
    at(0x006A20);
    moveq(7, 7);
    moveq(0, 0);
    lea(absl(map_ram::ARMY_RECORDS), 6);
    do {
        at(0x006A2A);
        move_w(dn(0), dn(6));
        mulu(imm(24), 6);
        addi_l(0xFFFFB000, dn(6));
        move_l(dn(6), disp(6, map_ram::army::FIRST_UNIT));
        add_b(disp(6, map_ram::army::SLOT_COUNT), dn(0));
        lea(disp(6, 32), 6);
    } while (dbf(7));
    KIT_RTS();
}
