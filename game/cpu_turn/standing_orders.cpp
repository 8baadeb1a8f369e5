// The standing orders of the current army: the dispatcher that runs the phases its four bits
// select, the replenish, capture and build phases, the move phase with its path set-up, and the
// pause of the replenish display.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

uint16_t peek16(uint32_t address)
{
    return static_cast<uint16_t>(m68k_peek8(address) << 8 | m68k_peek8(address + 1));
}

constexpr uint32_t MENU_CURSOR_ACTIVE = 0xFFD148; // b: active byte of the menu cursor object
constexpr uint32_t SERVICE_FULL = 0xFFCDB8;        // b: 0 when the funds cut the service short
constexpr uint32_t MOVE_SPRITE_ACTIVE = 0xFFD208;  // b: active byte of the sprite object at $FFD200
constexpr uint16_t ARMY_NONE = 16;                 // reach army byte: no zone of control, no units

// The head of a walk over the current army's slots: A6 the first UnitRecord, D7.w the count less
// one. False for an army without slots (the count less one would run the loop 65,536 times): the
// walk goes on at `end`, past the loop, at no guest cost.
bool walk_begin(uint32_t end)
{
    movea_l(ram(CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 6);
    moveq(0, 7);
    move_b(disp(4, army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    if (d_w(7) != 0xFFFF)
        return true;
    note_returned(end);
    return false;
}

// The head of one slot: D7.w saved, A6 made the unit in hand.
void slot_begin()
{
    move_w(dn(7), predec(7));
    move_l(an(6), ram(CURRENT_UNIT));
}

// The end of one slot (labelled `next`, 0 for none): the next slot taken from $FFCD0C; true
// while slots are left.
bool slot_end(uint32_t next)
{
    if (next)
        at(next);
    movea_l(ram(CURRENT_UNIT), 6);
    lea(disp(6, unit::SIZE), 6);
    move_w(postinc(7), dn(7));
    return dbf(7);
}

// Free slot or acted mark: the slot is skipped (by word branches where the slot's end is far).
bool free_or_acted(bool far = false)
{
    cmpi_b(unit::ROW_FREE, ind(6));
    if (far ? bcc_w(CC) : bcc(CC))
        return true;
    btst(imm(7), disp(6, unit::STATUS));
    return far ? bcc_w(NE) : bcc(NE);
}

} // namespace

// $011428: the phases the current army's standing-order bits select, in the order replenish,
// move, capture, build; the view back on the cursor's cell and the fanfare.
void standing_orders_run()
{
    clr_b(ram(MENU_CURSOR_ACTIVE));
    KIT_CALL(0x01142C, bsr_w, 0x009F38); // map_screen_setup
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(ORIGIN_ROW), dn(2));
    add_b(ram(CURSOR_ROW), dn(2));
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    move_w(dn(1), predec(7));
    move_w(dn(2), predec(7));
    movea_l(ram(CURRENT_ARMY), 6);
    btst(imm(1), disp(6, army::STANDING_ORDERS));
    if (!bcc(EQ))
        KIT_CALL(0x011454, bsr_w, 0x01159C); // army_units_replenish
    at(0x011458);
    movea_l(ram(CURRENT_ARMY), 6);
    btst(imm(0), disp(6, army::STANDING_ORDERS));
    if (!bcc(EQ))
        KIT_CALL(0x011464, bsr_w, 0x011652); // standing_orders_move
    at(0x011468);
    movea_l(ram(CURRENT_ARMY), 6);
    btst(imm(2), disp(6, army::STANDING_ORDERS));
    if (!bcc(EQ))
        KIT_CALL(0x011474, bsr_w, 0x011518); // standing_orders_capture
    at(0x011478);
    movea_l(ram(CURRENT_ARMY), 6);
    btst(imm(3), disp(6, army::STANDING_ORDERS));
    if (!bcc(EQ))
        KIT_CALL(0x011484, bsr_w, 0x011498); // standing_orders_build
    at(0x011488);
    move_w(postinc(7), dn(2));
    move_w(postinc(7), dn(1));
    KIT_CALL(0x01148C, jsr(EA_ABSL), 0x00909C); // view_show_cell
    jmp(absl(0x00869A));
    KIT_TAIL(0x00869A); // turn_fanfare
}

// $011498: the build phase: units with a construction weapon on one of the army's own cells of
// the two kinds build around them.
void standing_orders_build()
{
    clr_w(ram(COMBAT_SLOT));
    if (walk_begin(0x011512)) {
        do {
            at(0x0114AC);
            slot_begin();
            if (free_or_acted())
                continue;
            btst(imm(4), disp(6, unit::STATUS));
            if (bcc(NE))
                continue;
            movea_l(an(6), 0);
            move_w(imm(0x0083), dn(0));
            KIT_CALL(0x0114CE, bsr_w, 0x00D060); // unit_weapon_pick
            tst_b(dn(0));
            if (bcc(MI))
                continue;
            movea_l(ram(CURRENT_UNIT), 0);
            KIT_CALL(0x0114DA, bsr_w, 0x00A1B4); // unit_map_cell
            sub_b(ram(CURRENT_ARMY_NUMBER), dn(0));
            cmpi_b(26, dn(0));
            if (!bcc(EQ)) {
                cmpi_b(9, dn(0));
                if (bcc(NE))
                    continue;
            }
            at(0x0114EE);
            KIT_CALL(0x0114EE, bsr_w, 0x00CA90); // unit_context_load
            movea_l(ram(CURRENT_UNIT), 0);
            KIT_CALL(0x0114F6, jsr(EA_ABSL), 0x009090); // view_show_unit
            KIT_CALL(0x0114FC, bsr_w, 0x00BF66);        // build_order_auto
            KIT_CALL(0x011500, bsr_w, 0x009A52);        // status_panel_draw
        } while (slot_end(0x011504));
    }
    at(0x011512);
    // The steps' forms end here, 4 bytes short of $011518: no inner address pins more.
    KIT_RTS();
}

// $011518: the capture phase: units whose type can take sites act on the hostile or neutral cell
// they stand on.
void standing_orders_capture()
{
    if (walk_begin(0x011596)) {
        do {
            at(0x011528);
            slot_begin();
            if (free_or_acted())
                continue;
            btst(imm(4), disp(6, unit::STATUS));
            if (bcc(NE))
                continue;
            move_w(disp(6, unit::TYPE), dn(6));
            mulu(imm(unit_type::SIZE), 6);
            movea_l(imm(unit_type::TABLE), 5);
            adda_w(dn(6), 5);
            move_l(an(5), ram(CURRENT_UNIT_TYPE));
            btst(imm(0), disp(5, ai_type::FLAGS));
            if (bcc(EQ))
                continue;
            move_w(ind(6), dn(6));
            lsl_b(2, 6);
            lsr_w(2, 6);
            lea(absw(static_cast<int16_t>(MAP_CELLS & 0xFFFF)), 0);
            adda_w(dn(6), 0);
            KIT_CALL(0x01156C, bsr_w, 0x00B83A); // cell_owner_check
            if (bcc(EQ))
                continue;
            KIT_CALL(0x011572, bsr_w, 0x00CA90); // unit_context_load
            movea_l(ram(CURRENT_UNIT), 0);
            KIT_CALL(0x01157A, jsr(EA_ABSL), 0x009090); // view_show_unit
            KIT_CALL(0x011580, bsr_w, 0x00B3FA);        // attack_cell_resolve
            KIT_CALL(0x011584, bsr_w, 0x009A52);        // status_panel_draw
        } while (slot_end(0x011588));
    }
    at(0x011596);
    // The steps' forms end here, 4 bytes short of $01159C: no inner address pins more.
    KIT_RTS();
}

// $01159C: every unit of the current army not yet served this turn is replenished where it
// stands; a changed unit is shown before and after, and marked served unless the funds cut the
// service short.
void army_units_replenish()
{
    if (walk_begin(0x011634)) {
        do {
            at(0x0115AC);
            slot_begin();
            if (free_or_acted())
                continue;
            btst(imm(6), disp(6, unit::STATUS));
            if (bcc(NE))
                continue;
            KIT_CALL(0x0115C8, bsr_w, 0x00CA90); // unit_context_load
            KIT_CALL(0x0115CC, bsr_w, 0x00E686); // unit_supply_level
            if (bcc(EQ))
                continue;
            KIT_CALL(0x0115D2, bsr_w, 0x00E3C2); // unit_replenish
            movea_l(ram(CURRENT_UNIT), 1);
            lea(ram(UNIT_COPY), 2);
            moveq(11, 3);
            do {
                at(0x0115E0);
                cmpm_w(2, 1);
            } while (dbcc(NE, 3));
            if (bcc(EQ))
                continue;
            lea(ram(UNIT_COPY), 0);
            KIT_CALL(0x0115EC, jsr(EA_ABSL), 0x009090); // view_show_unit
            move_l(ram(CURRENT_UNIT), predec(7));
            move_l(imm(0xFFD000), ram(CURRENT_UNIT));
            KIT_CALL(0x0115FE, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
            KIT_CALL(0x011602, bsr_w, 0x011644); // pause_frames_1d
            move_l(postinc(7), ram(CURRENT_UNIT));
            KIT_CALL(0x01160A, bsr_w, 0x00C7B4); // status_panel_frame_draw_alt
            KIT_CALL(0x01160E, bsr_w, 0x011644); // pause_frames_1d
            KIT_CALL(0x011612, bsr_w, 0x00A0EE); // status_panel_frame_draw
            tst_b(ram(SERVICE_FULL));
            if (bcc(EQ))
                continue;
            movea_l(ram(CURRENT_UNIT), 6);
            bset(imm(6), disp(6, unit::STATUS));
        } while (slot_end(0x011626));
    }
    at(0x011634);
    // The steps' forms end here, 14 bytes short of $011644: no inner address pins more.
    KIT_RTS();
}

// $011644: 30 frame steps; D7.w ends at $FFFF.
void pause_frames_1d()
{
    moveq(29, 7);
    do {
        at(0x011646);
        KIT_CALL(0x011646, jsr(EA_ABSL), 0x01405A); // frame_tick
    } while (dbf(7));
    KIT_RTS();
}

// $011652: the move phase: every unit with a destination order moves along its path as far as
// this turn's reach allows, and loses the order when it stands on the destination.
void standing_orders_move()
{
    if (walk_begin(0x01174A)) {
        do {
            at(0x011662);
            slot_begin();
            if (free_or_acted(true))
                continue;
            btst(imm(4), disp(6, unit::STATUS));
            if (bcc_w(NE))
                continue;
            btst(imm(4), disp(6, unit::FLAGS));
            if (bcc_w(EQ))
                continue;
            KIT_CALL(0x01168E, bsr_w, 0x00CA90); // unit_context_load
            movea_l(ram(CURRENT_UNIT), 6);
            movea_l(ram(CURRENT_UNIT_TYPE), 5);
            move_b(disp(5, ai_type::MOVE_CLASS), ram(REACH_CLASS));
            move_b(imm(ARMY_NONE), ram(REACH_ARMY));
            move_w(imm(250), ram(REACH_POINTS));
            move_b(ind(6), ram(REACH_START_ROW));
            move_b(disp(6, unit::COLUMN), ram(REACH_START_COLUMN));
            KIT_CALL(0x0116B6, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
            // Mend: a destination that the 250-point path reach does not get to would have the
            // step list start outside the reach and not lead back to the unit; such a unit makes
            // no move and keeps its order.
            if (m68k_peek8(SPENT_MAP + (peek16((areg(6) + unit::DESTINATION) & 0xFFFFFF) & 0x0FFF)) == 0xFF) {
                note_returned(0x01173C);
                continue;
            }
            KIT_CALL(0x0116BC, bsr_w, 0x011750);        // standing_move_path_prepare
            uint32_t list_end = areg(2);
            movea_l(ram(CURRENT_UNIT), 6);
            lea(ram(SPENT_MAP), 0);
            move_w(disp(6, unit::DESTINATION), dn(6));
            andi_w(0x0FFF, dn(6));
            bool arrived = false;
            for (;;) {
                at(0x0116D2);
                moveq(0, 1);
                moveq(0, 2);
                move_b(predec(2), dn(2));
                move_b(predec(2), dn(1));
                move_w(dn(2), dn(3));
                lsl_w(6, 3);
                add_w(dn(1), dn(3));
                cmpi_b(0xFF, index(0, 0, xd_w(3)));
                if (bcc(EQ))
                    break;
                cmp_w(dn(6), 3);
                if (bcc(NE))
                    continue;
                lea(ram(CELL_FLAGS), 0);
                tst_b(index(0, 0, xd_w(3)));
                if (bcc(EQ))
                    break;
                btst(imm(1), index(0, 0, xd_w(3)));
                if (bcc(NE))
                    break;
                bclr(imm(4), disp(6, unit::FLAGS));
                bra();
                arrived = true;
                break;
            }
            if (!arrived) {
                at(0x011708);
                lea(ram(CELL_FLAGS), 0);
                addq_l(2, an(2));
                // The unit's own cell ends this walk: it is reached and never has bit 1. Mend:
                // the walk stops there even when the reach left its flag byte 0 (a reach of 0
                // points), instead of reading on past the step list.
                for (;;) {
                    at(0x011710);
                    move_b(postinc(2), dn(1));
                    move_b(postinc(2), dn(2));
                    move_w(dn(2), dn(3));
                    lsl_w(6, 3);
                    add_w(dn(1), dn(3));
                    tst_b(index(0, 0, xd_w(3)));
                    bool go_on = bcc(EQ);
                    if (!go_on) {
                        btst(imm(1), index(0, 0, xd_w(3)));
                        go_on = bcc(NE);
                    }
                    if (!go_on)
                        break;
                    if (areg(2) >= list_end) {
                        note_returned(0x011728);
                        break;
                    }
                }
            }
            at(0x011728);
            KIT_CALL(0x011728, bsr_w, 0x00AB34); // unit_move_execute
            KIT_CALL(0x01172C, bsr_w, 0x00C6B0); // unit_action_finish
            clr_b(ram(MOVE_SPRITE_ACTIVE));
            KIT_CALL(0x011734, bsr_w, 0x009F38); // map_screen_setup
            KIT_CALL(0x011738, bsr_w, 0x009A52); // status_panel_draw
        } while (slot_end(0x01173C));
    }
    at(0x01174A);
    // The steps' forms end here, 4 bytes short of $011750: no inner address pins more.
    KIT_RTS();
}

// $011750: the step list from the unit's destination back to it over the path reach, then the
// unit's real reach for this turn; A2 = the end of the step list.
void standing_move_path_prepare()
{
    movea_l(ram(CURRENT_UNIT), 6);
    btst(imm(4), disp(6, unit::STATUS));
    if (bcc(NE)) {
        at(0x0117A8);
        KIT_RTS();
        return;
    }
    move_w(disp(6, unit::DESTINATION), dn(1));
    andi_w(0x0FFF, dn(1));
    move_w(dn(1), dn(2));
    lsr_w(6, 2);
    andi_w(0x003F, dn(1));
    KIT_CALL(0x01176C, jsr(EA_ABSL), 0x00AD92); // move_path_trace
    move_l(an(2), predec(7));
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    moveq(0, 6);
    move_b(disp(5, ai_type::ALLOWANCE), dn(6));
    cmp_b(disp(6, unit::SUPPLY), 6);
    if (!bcc(CS))
        move_b(disp(6, unit::SUPPLY), dn(6));
    at(0x01178C);
    move_w(dn(6), ram(REACH_POINTS));
    move_b(ram(CURRENT_ARMY_NUMBER), ram(REACH_ARMY));
    move_b(ind(6), ram(REACH_START_ROW));
    move_b(disp(6, unit::COLUMN), ram(REACH_START_COLUMN));
    KIT_CALL(0x0117A0, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    movea_l(postinc(7), 2);
    at(0x0117A8);
    KIT_RTS();
}
