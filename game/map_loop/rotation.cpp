// The army rotation and the opening of a turn: the next army in play (with the end of the day
// after army 7), the turn change, the army's music and the Computer-turn display flag.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

namespace {
// The step of both rotations, entered at `entry`, from the current army to the next one in
// play; with `with_end_of_day` the wrap past army 7 calls end_of_day first. False when the
// routine must return at once.
bool rotate(uint32_t entry, bool with_end_of_day)
{
    movea_l(ram(CURRENT_ARMY), 6);
    move_b(ram(CURRENT_ARMY_NUMBER), dn(6));
    for (;;) {
        at(entry + 8);
        addq_b(1, dn(6));
        lea(disp(6, army::SIZE), 6);
        cmpi_b(ARMY_COUNT, dn(6));
        if (!bcc(NE)) {
            if (with_end_of_day) {
                ::kit::note_call(0x008C2E, bsr_w, 0x008D5E);
                if (korv_jsr(0x008C2E, 0x008D5E, 0x008C32, bsr_w.cycles, dispatch_slot<0x008D5E>()))
                    return false;
                ::kit::note_returned(0x008C32);
            }
            moveq(0, 6);
            lea(ram(ARMY_RECORDS), 6); // a short address: $FFFFC800, the same RAM as $FFC800
        }
        at(entry + 0x1E - (with_end_of_day ? 0 : 4));
        tst_b(disp(6, army::CONTROL));
        if (!bcc(EQ))
            break;
    }
    move_b(dn(6), ram(CURRENT_ARMY_NUMBER));
    move_l(an(6), ram(CURRENT_ARMY));
    return true;
}
} // namespace

// $008C1A: the next army in play; past army 7 the day ends first. Then the fog of war of the
// new current army.
void next_army()
{
    if (!rotate(0x008C1A, true))
        return;
    KIT_CALL(0x008C46, jsr(EA_ABSL), 0x0126D2); // clear_visibility_bitmap
    KIT_CALL(0x008C4C, jsr(EA_ABSL), 0x012776); // build_visibility_bitmap
    KIT_CALL(0x008C52, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_RTS();
}

// $008C5A: opens the turn of the army that has just become current.
void turn_change()
{
    KIT_CALL(0x008C5A, bsr_w, 0x008CAA); // turn_start_music
    KIT_CALL(0x008C5E, bsr_w, 0x008B1A); // army_turn_screen
    // An origin off the map, so the centring never finds the view already in place.
    move_b(imm(0x80), ram(ORIGIN_COLUMN));
    move_b(imm(0x80), ram(ORIGIN_ROW));
    KIT_CALL(0x008C6E, bsr_w, 0x008FB2); // view_centre_on_army
    KIT_CALL(0x008C72, bsr_w, 0x009A52); // status_panel_draw
    KIT_RTS();
}

// $008C78: the next army in play within the same day; then the production list and the map
// screen.
void next_army_quick()
{
    if (!rotate(0x008C78, false))
        return;
    KIT_CALL(0x008CA0, bsr_w, 0x00989A); // production_list_build
    KIT_CALL(0x008CA4, bsr_w, 0x009F38); // map_screen_setup
    KIT_RTS();
}

// $008CAA: the current army's music, then on into cpu_turn_display_update.
void turn_start_music()
{
    KIT_CALL(0x008CAA, jsr(EA_ABSL), 0x008542); // army_music_play
    KIT_TAIL(0x008CB0);
}

// $008CB0: $FFCDD2 := 1 for a computer army (control byte 2) played without the map view
// (display setting 1 or 2, no edit mode), else 0. Leaves A6 = the current ArmyRecord.
void cpu_turn_display_update()
{
    movea_l(ram(CURRENT_ARMY), 6);
    clr_b(ram(CPU_TURN_DISPLAY));
    tst_b(ram(EDIT_MODE));
    if (!bcc(NE)) {
        cmpi_b(army::CONTROL_COMPUTER, disp(6, army::CONTROL));
        if (!bcc(NE)) {
            tst_b(ram(CPU_TURN_SETTING));
            if (!bcc(EQ)) {
                cmpi_b(3, ram(CPU_TURN_SETTING));
                if (!bcc(EQ))
                    move_b(imm(1), ram(CPU_TURN_DISPLAY));
            }
        }
    }
    at(0x008CDA);
    KIT_RTS();
}
