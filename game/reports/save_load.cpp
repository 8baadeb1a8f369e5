// Saving the running campaign into a slot and loading one back: six work-RAM areas, each with
// its byte sum; the load tests area by area and resumes play at the map loop.
#include "game/kit/port_hook.h"
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace reports_ram;

namespace {

constexpr uint32_t SAVE_CAPTION = 0x0EF468;
constexpr uint32_t LOAD_CAPTION = 0x0EF473;
constexpr uint32_t BAD_SUM_TEXT_1 = 0x0EFF68;
constexpr uint32_t BAD_SUM_TEXT_2 = 0x0EFF7F;

struct Area {
    uint32_t ram;
    uint16_t bytes;
};
// In slot order; area 3 (the unit records) is stored 20 bytes a record.
constexpr Area AREAS[6] = {{CAMPAIGN, 256}, {MAP_CELLS, 4096}, {UNIT_RECORDS, 256},
                           {ARMY_RECORDS, 512}, {VISIBILITY, 512}, {AVAILABILITY, 256}};

// Saving: D1 bytes + 1 from (A0)+ to A1, A1 + 2, ..., each added to D0 (D2 zero-extends).
void save_bytes(int counter)
{
    uint32_t head = here();
    do {
        at(head);
        move_b(postinc(0), dn(2));
        move_b(dn(2), ind(1));
        addq_l(2, an(1));
        add_l(dn(2), dn(0));
    } while (dbf(counter));
}

// Loading: the same walk the other way, summing into D4.
void load_bytes(int counter)
{
    uint32_t head = here();
    do {
        at(head);
        move_b(ind(1), dn(2));
        addq_l(2, an(1));
        move_b(dn(2), postinc(0));
        add_l(dn(2), dn(4));
    } while (dbf(counter));
}

// A unit record's stored bytes: +0 to +17, then +22 and +23 (+18 to +21 stay out of the slot).
template <void (*BYTES)(int)>
void unit_records()
{
    move_w(imm(255), dn(1));
    uint32_t head = here();
    do {
        at(head);
        moveq(17, 3);
        BYTES(3);
        addq_l(4, an(0));
        moveq(1, 3);
        BYTES(3);
    } while (dbf(1));
}

// Where each area's sum is stored or read.
constexpr uint32_t SAVE_SUM_SITES[6] = {0x011B0A, 0x011B26, 0x011B58, 0x011B74, 0x011B90, 0x011BAC};
constexpr uint32_t LOAD_SUM_SITES[6] = {0x0119C4, 0x0119E6, 0x011A1E, 0x011A40, 0x011A64, 0x011A86};

} // namespace

// $011AAE: the save window; a chosen slot (confirmed when occupied) gets the signature, then
// the six areas and their sums. D0 = 1 when saved, 0 (Z) when the player backed out.
void save_game_write()
{
    lea(absl(SAVE_CAPTION), 0);
    KIT_CALL(0x011AB4, bsr_w, 0x011C66);
    KIT_CALL(0x011AB8, jsr(EA_ABSL), MENU_RUN);
    if (bcc(EQ))
        goto out;
    KIT_CALL(0x011AC0, bsr_w, 0x011DC6);
    if (bcc(EQ))
        goto out;
    tst_b(ram(MAP_LOOP_MODE));
    if (!bcc(EQ)) {
        move_b(imm(2), ram(SAVE_MARK));
        move_l(an(0), predec(7));
        KIT_CALL(0x011AD4, jsr(EA_ABSL), 0x0126D2); // clear_visibility_bitmap
        KIT_CALL(0x011ADA, jsr(EA_ABSL), 0x012776); // build_visibility_bitmap
        movea_l(postinc(7), 0);
        bra();
    }
    at(0x011AE6);
    KORV_PORT_HOOK(0x011AE6);
    lea(disp(0, SLOT_SIGNATURE), 2);
    KIT_CALL(0x011AEA, bsr_w, 0x011C06);
    movea_l(an(0), 1);
    moveq(0, 2);
    for (int a = 0; a < 6; ++a) {
        lea(absl(AREAS[a].ram), 0);
        moveq(0, 0);
        if (a == 2) {
            unit_records<save_bytes>();
        } else {
            move_w(imm(AREAS[a].bytes - 1u), dn(1));
            save_bytes(1);
        }
        KIT_CALL(SAVE_SUM_SITES[a], bsr_w, 0x011BCE);
    }
    at(0x011BB0);
    KORV_PORT_HOOK(0x011BB0);
    moveq(1, 0);
    KIT_RTS();
out:
    at(0x011AE4);
    KIT_RTS();
}

// $0119AA: the six areas from the slot at A0 (A2 at its first sum) into work RAM, each checked
// against its sum as soon as it is in; the current army pointer recomputed from its number.
// D0 = 0 (Z) when every sum matched, -1 (N) at the first that did not.
void save_game_load()
{
    KORV_PORT_HOOK(0x0119AA);
    movea_l(an(0), 1);
    moveq(0, 2);
    for (int a = 0; a < 6; ++a) {
        lea(ram(AREAS[a].ram), 0);
        moveq(0, 4);
        if (a == 2) {
            unit_records<load_bytes>();
        } else {
            move_w(imm(AREAS[a].bytes - 1u), dn(1));
            load_bytes(1);
        }
        KIT_CALL(LOAD_SUM_SITES[a], jsr(EA_ABSL), 0x011BB4);
        cmp_l(dn(4), 0);
        if (bcc_w(NE)) {
            at(0x011AAA);
            moveq(-1, 0);
            KIT_RTS();
        }
    }
    at(0x011A92);
    KORV_PORT_HOOK(0x011A92);
    moveq(0, 0);
    move_b(ram(ARMY_NUMBER), dn(0));
    mulu(imm(ARMY_SIZE), 0);
    lea(ram(ARMY_RECORDS), 0);
    adda_l(dn(0), 0);
    move_l(an(0), ram(CURRENT_ARMY));
    moveq(0, 0);
    KIT_RTS();
}

// $011946: loads the slot at A0 (A2 at its first sum, as a good signature check leaves it);
// then production list, weather and music, and the view centred on the current army, whose
// routine returns for this one. A bad sum ends on the failure screen until the console is reset.
void load_chosen_game()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x011946, bsr_w, 0x0119AA);
    tst_l(dn(0));
    if (!bcc(MI)) {
        KIT_CALL(0x01194E, jsr(EA_ABSL), 0x00989A); // production_list_build
        KIT_CALL(0x011954, jsr(EA_ABSL), WEATHER_UPDATE);
        KIT_CALL(0x01195A, jsr(EA_ABSL), 0x008CAA); // turn_start_music
        move_b(imm(0x80), ram(VIEW_COLUMN));
        move_b(imm(0x80), ram(VIEW_ROW));
        jmp(absl(0x008FB2));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x008FB2); // view_centre_on_army
    }
    at(0x011972);
    KIT_CALL(0x011972, jsr(EA_ABSL), SCREEN_RESET);
    move_w(imm(0xE090), ram(TEXT_TILE_WORD));
    lea(absl(BAD_SUM_TEXT_1), 0);
    lea(absl(0xFF850C), 1);
    KIT_CALL(0x01198A, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(BAD_SUM_TEXT_2), 0);
    lea(absl(0xFF880A), 1);
    KIT_CALL(0x01199C, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    // Work RAM holds part of the slot now: nothing to go back to but a reset.
    for (;;) {
        at(0x0119A2);
        KIT_CALL(0x0119A2, jsr(EA_ABSL), WAIT_VBLANK);
        bra();
    }
}

// $0118F2: the load window; a chosen slot (confirmed when occupied) that holds a game is loaded,
// the map screen rebuilt and play resumes at the map loop with the stack it saved, through the
// restart point. An empty slot keeps the window; backing out returns D0 = 0 (Z).
void load_game_menu()
{
    KORV_TAKE_STACK_DROP();
    lea(absl(LOAD_CAPTION), 0);
    KIT_CALL(0x0118F8, bsr_w, 0x011C66);
    for (;;) {
        at(0x0118FC);
        KIT_CALL(0x0118FC, jsr(EA_ABSL), MENU_RUN);
        if (bcc(EQ)) {
            at(0x01191A);
            moveq(0, 0);
            at(0x01191C);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        KIT_CALL(0x011904, bsr_w, 0x011DC6);
        if (bcc(EQ)) {
            at(0x01191C);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        lea(disp(0, SLOT_SIGNATURE), 2);
        KIT_CALL(0x01190E, bsr_w, 0x011BE8);
        if (!bcc(MI))
            break;
    }
    KIT_CALL(0x011914, bsr_w, 0x011946);
    bra();
    at(0x01191E);
    clr_b(ram(CURSOR_ACTIVE));
    KIT_CALL(0x011922, bsr_w, 0x0126E4); // apply_visibility_map
    KIT_CALL(0x011926, bsr_w, UNIT_TILES_COLOURISE);
    KIT_CALL(0x01192A, jsr(EA_ABSL), 0x008CB0); // cpu_turn_display_update
    KIT_CALL(0x011930, bsr_w, MAP_SCREEN_SETUP);
    KIT_CALL(0x011934, bsr_w, 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x011938, bsr_w, 0x009A52); // status_panel_draw
    movea_l(ram(MAP_LOOP_STACK), 7);
    at(0x011940);
    KORV_PORT_HOOK(0x011940);
    jmp(absl(MAP_LOOP));
    restart_at(MAP_LOOP);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(MAP_LOOP);
}
