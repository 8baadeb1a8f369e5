// The map start, the map main loop with one army's turn, and the turn fanfare.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

// $0085D4: prepares a freshly loaded map (fade range, site values, view origin, the army cursor
// one record before army 0), builds the map screen for the first army and falls into the loop.
void map_start()
{
    KORV_PORT_HOOK(0x0085D4);
    move_l(imm(63), absl(FADE_RANGE));
    lea(absl(SITE_VALUES), 0);
    move_l(imm(SITE_COUNT - 1), dn(7));
    do {
        at(0x0085EA);
        move_b(imm(100), postinc(0));
    } while (dbf(7));
    move_b(imm(1), absl(ORIGIN_COLUMN));
    move_b(imm(1), absl(ORIGIN_ROW));
    move_b(imm(NO_ARMY), absl(CURRENT_ARMY_NUMBER));
    movea_l(imm(ARMY_BEFORE_FIRST), 6);
    move_l(an(6), absl(CURRENT_ARMY));
    lea(absl(0xC00004), 6);
    move_w(imm(0x8134), ind(6)); // display off
    KIT_CALL(0x008620, jsr(EA_ABSL), 0x009D90); // map_tiles_load
    KIT_CALL(0x008626, jsr(EA_ABSL), 0x008C1A); // next_army
    KIT_CALL(0x00862C, jsr(EA_ABSL), 0x008C5A); // turn_change
    KIT_CALL(0x008632, jsr(EA_ABSL), 0x009F38); // map_screen_setup
    KIT_CALL(0x008638, jsr(EA_ABSL), 0x009A52); // status_panel_draw
    KIT_TAIL(0x00863E);
}

// $00863E: the loop entry: the production list, and the production screen when a new map or a
// save asked for it (never in the edit mode).
void map_loop()
{
    KIT_CALL(0x00863E, bsr_w, 0x00989A); // production_list_build
    tst_b(ram(EDIT_MODE));
    if (!bcc(NE)) {
        tst_b(ram(PRODUCTION_REQUEST));
        if (!bcc(EQ))
            KIT_CALL(0x00864E, bsr_w, 0x0093FC); // production_screen
    }
    at(0x008652);
    KIT_TAIL(0x008652);
}

// $008652: the start of one army's turn: marks the loop's stack level in $FFCDA6.
void map_loop_turn()
{
    clr_b(ram(PRODUCTION_REQUEST));
    clr_b(ram(UNIT_CYCLE_POSITION));
    move_l(an(7), ram(MAP_LOOP_STACK));
    KIT_CALL(0x00865E, bsr_w, 0x009A52); // status_panel_draw
    KIT_TAIL(0x008662);
}

// $008662: one army's turn: the player's command loop or the computer's automatic turn, then
// the upkeep, the next army, the turn change and the screens; then the next turn.
void map_loop_body()
{
    bool automatic = false;
    tst_b(ram(EDIT_MODE));
    if (!bcc(NE)) {
        movea_l(ram(CURRENT_ARMY), 6);
        cmpi_b(army::CONTROL_PLAYER, disp(6, army::CONTROL));
        automatic = bcc(NE);
    }
    if (!automatic) {
        at(0x008674);
        KIT_CALL(0x008674, bsr_w, 0x0086BE); // player_command_loop
        automatic = !bcc(NE);
    }
    if (automatic) {
        at(0x00867A);
        KIT_CALL(0x00867A, jsr(EA_ABSL), 0x019E7A); // army_turn_auto
    }
    at(0x008680);
    KIT_CALL(0x008680, bsr_w, 0x00899A); // army_upkeep
    KIT_CALL(0x008684, bsr_w, 0x008C1A); // next_army
    KIT_CALL(0x008688, bsr_w, 0x008C5A); // turn_change
    KIT_CALL(0x00868C, bsr_w, 0x009F38); // map_screen_setup
    KIT_CALL(0x008690, bsr_w, 0x00989A); // production_list_build
    KIT_CALL(0x008694, bsr_w, 0x0093FC); // production_screen
    bra();
    KIT_TAIL(0x008652);
}

// $00869A: the turn fanfare: sound $B0 and 30 frames, as many times as the fanfare setting says.
void turn_fanfare()
{
    moveq(0, 7);
    move_b(ram(FANFARE_SETTING), dn(7));
    if (!bcc(EQ)) {
        subq_w(1, dn(7));
        do {
            at(0x0086A4);
            move_b(imm(0xB0), dn(0));
            KIT_CALL(0x0086A8, bsr_w, 0x008564); // sound_command
            move_w(imm(29), dn(6));
            do {
                at(0x0086B0);
                KIT_CALL(0x0086B0, bsr_w, 0x005AC6); // wait_vblank
            } while (dbf(6));
        } while (dbf(7));
    }
    at(0x0086BC);
    KIT_RTS();
}
