// The title items that start play: continuing a saved campaign, a new campaign at its first map,
// a single-map game's blank campaign before its set-up screen; the settings defaults, and the
// common start of play that takes the armies marked for removal out of play.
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
constexpr uint32_t MAP_START = 0x0085D4;
constexpr uint32_t MAP_LOOP = 0x00863E;
constexpr uint32_t SITE_KIND_CODES = 0x00B502; // terrain code of each site kind held by army 0
} // namespace

// $00603C: the save/load window over the three slots; a slot whose signature fails runs the
// menu again; a good one is loaded and continues in the map loop; cancelling goes to the title.
void continue_game()
{
    KORV_TAKE_STACK_DROP();
    lea(absl(CONTINUE_CAPTION), 0);
    KIT_CALL(0x006042, jsr(EA_ABSL), 0x011C66);
    for (;;) {
        at(0x006048);
        KIT_CALL(0x006048, bsr_w, 0x007D64);
        if (bcc_w(EQ)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(TITLE_SCREEN);
        }
        movea_l(ind(1), 0);
        movea_l(an(0), 2);
        adda_w(imm(0x5400), 2);
        KIT_CALL(0x006058, jsr(EA_ABSL), 0x011BE8);
        if (!bcc(MI))
            break;
    }
    clr_b(map_ram::ram(map_ram::EDIT_MODE));
    KIT_CALL(0x006064, jsr(EA_ABSL), 0x011946);
    KIT_CALL(0x00606A, jsr(EA_ABSL), 0x0126E4);
    KIT_CALL(0x006070, jsr(EA_ABSL), 0x009D90);
    KIT_CALL(0x006076, jsr(EA_ABSL), 0x008B1A);
    KIT_CALL(0x00607C, jsr(EA_ABSL), 0x009F38);
    jmp(absl(MAP_LOOP));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(MAP_LOOP);
}

// $006088: defaults, all units free, map 0 loaded from its record, the briefing, then play.
void new_campaign()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x006088, bsr_w, 0x0060C0);
    lea(map_ram::ram(map_ram::UNIT_RECORDS), 6);
    move_w(imm(0x00FF), dn(7));
    KIT_CALL(0x006094, bsr_w, 0x0068E0);
    move_b(imm(1), ram(SCENARIO_CHOSEN));
    clr_b(map_ram::ram(map_ram::SPECIAL_MAP));
    clr_b(ram(CAMPAIGN_BYTE_39));
    move_b(imm(1), map_ram::ram(map_ram::CAMPAIGN_START));
    moveq(0, 0);
    move_b(dn(0), map_ram::ram(map_ram::MAP_TO_LOAD));
    KIT_CALL(0x0060B2, bsr_w, 0x006488);
    KIT_CALL(0x0060B6, bsr_w, 0x002006);
    jmp(absl(0x00632E));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x00632E);
}

// $0060C0: the seven settings bytes at their defaults.
void campaign_settings_defaults()
{
    move_b(imm(1), ram(0xFFCC27));
    move_b(imm(1), ram(0xFFCC26));
    move_b(imm(1), ram(0xFFCC1D));
    move_b(imm(0), ram(0xFFCC19));
    move_b(imm(1), ram(0xFFCC1A));
    move_b(imm(1), ram(0xFFCC1B));
    clr_b(ram(0xFFCC1E));
    KIT_RTS();
}

// $0060EA: the blank record, an all-terrain-1 map, defaults, all units free, no scenario chosen;
// the set-up variant when the title's menu run matched sequence 1; falls into the set-up screen.
void single_map_game_setup()
{
    KORV_TAKE_STACK_DROP();
    clr_l(map_ram::ram(map_ram::CURRENT_ARMY));
    move_b(imm(1), map_ram::ram(map_ram::CAMPAIGN_START));
    // The single-map flag: the map's end goes back to the title unless Start is held then.
    move_b(imm(1), map_ram::ram(map_ram::SPECIAL_MAP));
    KIT_CALL(0x0060FA, bsr_w, 0x00A138);
    move_b(imm(0xFF), map_ram::ram(map_ram::MAP_TO_LOAD));
    lea(absl(BLANK_SCENARIO), 0);
    KIT_CALL(0x00610A, bsr_w, 0x0064F0);
    lea(map_ram::ram(map_ram::MAP_CELLS), 6);
    move_l(imm(0x01010101), dn(7));
    move_w(imm(0x03FF), dn(6));
    do {
        at(0x00611C);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
    KIT_CALL(0x006122, bsr_s, 0x0060C0);
    lea(map_ram::ram(map_ram::UNIT_RECORDS), 6);
    move_w(imm(0x00FF), dn(7));
    KIT_CALL(0x00612C, bsr_w, 0x0068E0);
    clr_b(ram(SCENARIO_CHOSEN));
    clr_b(ram(SETUP_VARIANT));
    cmpi_b(1, ram(SEQUENCE_MATCH));
    if (!bcc(NE))
        move_b(imm(1), ram(SETUP_VARIANT));
    at(0x006146);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(SETUP_SCREEN); // falls into it
}

// $00632E: no scenario yet: the set-up screen again. Otherwise A7 from $FFCDA6, the armies with
// bit 5 of their control byte out of play (their sites one code below their kind's, their units
// freed), the availability for a fresh start, and the start of the map.
void begin_play()
{
    KORV_TAKE_STACK_DROP();
    tst_b(ram(SCENARIO_CHOSEN));
    if (bcc_w(EQ)) {
        // Mend: the set-up screen called this item with JSR; its return address is dropped
        // before the screen starts again, so retries do not lower the stack.
        m68k_regs.a[7] += 4;
        KORV_HAND_BACK_STACK_DROP();
        restart_at(SETUP_SCREEN);
        KIT_TAIL(SETUP_SCREEN);
    }
    clr_b(map_ram::ram(map_ram::EDIT_MODE));
    move_b(imm(1), map_ram::ram(map_ram::PRODUCTION_REQUEST));
    movea_l(map_ram::ram(map_ram::MAP_LOOP_STACK), 7);
    moveq(0, 0);
    lea(map_ram::ram(map_ram::ARMY_RECORDS), 2);
    do {
        at(0x00634A);
        btst(imm(5), disp(2, map_ram::army::CONTROL));
        if (bcc(EQ))
            continue;
        clr_b(disp(2, map_ram::army::CONTROL));
        lea(map_ram::ram(map_ram::MAP_CELLS), 0);
        lea(absl(map_ram::TERRAIN_SITE_TABLE), 5);
        move_w(imm(0x0FFF), dn(7));
        do {
            at(0x006364);
            move_b(ind(0), dn(6));
            andi_w(0x007F, dn(6));
            move_b(index(5, 0, xd_w(6)), dn(5));
            if (bcc(EQ))
                continue;
            move_b(dn(5), dn(6));
            andi_b(0x0F, dn(6));
            cmp_b(dn(0), 6);
            if (bcc(NE))
                continue;
            andi_w(0x0070, dn(5));
            lsr_w(4, 5);
            lea(absl(SITE_KIND_CODES), 4);
            move_b(index(4, 0, xd_w(5)), dn(2));
            subq_b(1, dn(2));
            move_b(dn(2), ind(0));
        } while ((at(0x00638E), addq_l(1, an(0)), dbf(7)));
        movea_l(disp(2, map_ram::army::FIRST_UNIT), 6);
        moveq(0, 7);
        move_b(disp(2, map_ram::army::SLOT_COUNT), dn(7));
        subq_w(1, dn(7));
        KIT_CALL(0x0063A0, bsr_w, 0x0068E0);
    } while ((at(0x0063A4), lea(disp(2, 32), 2), addq_b(1, dn(0)), cmpi_b(8, dn(0)), bcc_w(NE)));
    tst_b(map_ram::ram(map_ram::CAMPAIGN_START));
    if (!bcc(EQ))
        KIT_CALL(0x0063B8, bsr_w, 0x00982C);
    at(0x0063BC);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    restart_at(MAP_START);
    KIT_TAIL(MAP_START);
}
