// The view's scrolls toward the four edges: by whole rows (2 frames each) or columns (3 frames
// each), 8 pixels a frame, the cursor staying on its map cell and the sprite objects moving
// with the picture.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {

// The count when the room (D6.b) reaches the cap: the overshoot (D7.b, loaded by the caller)
// plus the cursor's distance from the bound (in `distance`, loaded by `load`), the distance
// taken at most `cap`; into D6.
template <class Load>
void count_beyond_cap(int distance, uint8_t cap, uint32_t capped, Load load)
{
    load();
    cmpi_b(cap, dn(distance));
    if (!bcc(LS))
        moveq(static_cast<int8_t>(cap), distance);
    at(capped);
    add_b(dn(distance), dn(7));
    move_b(dn(7), dn(6));
}

// One frame of a scroll: every object shifted by (x, y) (the shift called at `site`), the unit
// layer brought up to date when UNITS names its routine, the update request set, the frame
// step. True when the routine must leave.
template <uint32_t UNITS = 0>
bool shift_and_frame(uint32_t site, int8_t x, int8_t y, Ea request)
{
    moveq(x, 1);
    moveq(y, 2);
    ::kit::note_call(site, jsr(EA_ABSL), 0x0143BC);
    if (korv_jsr(site, 0x0143BC, site + 6, jsr(EA_ABSL).cycles, dispatch_slot<0x0143BC>())) // objects_shift_all
        return true;
    ::kit::note_returned(site + 6);
    site += 6;
    if constexpr (UNITS != 0) {
        ::kit::note_call(site, jsr(EA_ABSL), UNITS);
        if (korv_jsr(site, UNITS, site + 6, jsr(EA_ABSL).cycles, dispatch_slot<UNITS>())) // scroll_units_*
            return true;
        ::kit::note_returned(site + 6);
        site += 6;
    }
    bset(imm(0), request);
    site += request.mode == EA_ABSL ? 8 : 6;
    ::kit::note_call(site, jsr(EA_ABSL), 0x01405A);
    if (korv_jsr(site, 0x01405A, site + 6, jsr(EA_ABSL).cycles, dispatch_slot<0x01405A>())) // frame_tick
        return true;
    ::kit::note_returned(site + 6);
    return false;
}

// Mend: a vertical room of one row gives an even count of 0, on which the row loop's DBF
// would run 65,536 times past the bound; such a call returns without scrolling.
bool no_rows(uint16_t count) { return count == 0; }

} // namespace

// $00915E: with the cursor on or above view row 0, scrolls the view up by an even number of
// rows, at most the room to the top bound.
void view_scroll_up()
{
    move_b(absl(CURSOR_COLUMN), dn(1));
    move_b(absl(CURSOR_ROW), dn(2));
    if (!bcc_w(GT)) {
        move_b(ram(ORIGIN_ROW), dn(6));
        sub_b(ram(BOUND_ROW_MIN), dn(6));
        if (!bcc_w(EQ)) {
            cmpi_b(4, dn(6));
            if (!bcc(CS)) {
                move_b(dn(2), dn(7));
                neg_b(dn(7));
                count_beyond_cap(2, 4, 0x009194, [] {
                    add_b(ram(ORIGIN_ROW), dn(2));
                    sub_b(ram(BOUND_ROW_MIN), dn(2));
                });
            }
            at(0x009198);
            andi_w(0xFE, dn(6));
            if (!no_rows(d_w(6))) {
                subq_w(1, dn(6));
                do {
                    at(0x00919E);
                    move_w(dn(6), predec(7));
                    addq_b(1, ram(CURSOR_ROW));
                    subq_b(1, ram(ORIGIN_ROW));
                    KIT_CALL(0x0091A8, jsr(EA_ABSL), 0x012E14); // draw_exposed_terrain_up
                    move_w(imm(1), absl(FINE_SCROLL_Y));
                    if (shift_and_frame(0x0091BA, 0, 8, absl(VIEW_UPDATE)))
                        return;
                    clr_w(absl(FINE_SCROLL_Y));
                    if (shift_and_frame<0x01296C>(0x0091D8, 0, 8, absl(VIEW_UPDATE)))
                        return;
                    move_w(postinc(7), dn(6));
                } while (dbf(6));
            }
        }
    }
    at(0x0091F8);
    KIT_RTS();
}

// $0091FA: with the cursor on or below view row 9, scrolls the view down by an even number of
// rows, at most the room to the bottom bound.
void view_scroll_down()
{
    move_b(absl(CURSOR_COLUMN), dn(1));
    move_b(absl(CURSOR_ROW), dn(2));
    subi_b(9, dn(2));
    if (!bcc_w(LT)) {
        move_b(ram(BOUND_ROW_MAX), dn(6));
        sub_b(ram(ORIGIN_ROW), dn(6));
        subi_b(10, dn(6));
        if (!bcc_w(EQ)) {
            cmpi_b(4, dn(6));
            if (!bcc(CS)) {
                move_b(dn(2), dn(7));
                count_beyond_cap(1, 4, 0x00923A, [] {
                    move_b(ram(BOUND_ROW_MAX), dn(1));
                    sub_b(ram(CURSOR_ROW), dn(1));
                    sub_b(ram(ORIGIN_ROW), dn(1));
                });
            }
            at(0x00923E);
            andi_w(0xFE, dn(6));
            if (!no_rows(d_w(6))) {
                subq_w(1, dn(6));
                do {
                    at(0x009244);
                    move_w(dn(6), predec(7));
                    KIT_CALL(0x009246, jsr(EA_ABSL), 0x012E44); // draw_exposed_terrain_down
                    move_w(imm(1), ram(FINE_SCROLL_Y));
                    if (shift_and_frame(0x009256, 0, -8, ram(VIEW_UPDATE)))
                        return;
                    subq_b(1, ram(CURSOR_ROW));
                    addq_b(1, ram(ORIGIN_ROW));
                    clr_w(ram(FINE_SCROLL_Y));
                    if (shift_and_frame<0x01299C>(0x009278, 0, -8, ram(VIEW_UPDATE)))
                        return;
                    move_w(postinc(7), dn(6));
                } while (dbf(6));
            }
        }
    }
    at(0x009296);
    KIT_RTS();
}

// $009298: with the cursor on or left of view column 0, scrolls the view left by up to five
// columns beyond the overshoot, at most the room to the left bound.
void view_scroll_left()
{
    move_b(absl(CURSOR_COLUMN), dn(1));
    if (!bcc_w(GT)) {
        move_b(ram(ORIGIN_COLUMN), dn(6));
        sub_b(ram(BOUND_COLUMN_MIN), dn(6));
        if (!bcc_w(EQ)) {
            cmpi_b(5, dn(6));
            if (!bcc(CS)) {
                move_b(dn(1), dn(7));
                neg_b(dn(7));
                count_beyond_cap(1, 5, 0x0092C8, [] {
                    add_b(ram(ORIGIN_COLUMN), dn(1));
                    sub_b(ram(BOUND_COLUMN_MIN), dn(1));
                });
            }
            at(0x0092CC);
            andi_w(0xFF, dn(6));
            subq_w(1, dn(6));
            do {
                at(0x0092D2);
                move_w(dn(6), predec(7));
                addq_b(1, ram(CURSOR_COLUMN));
                subq_b(1, ram(ORIGIN_COLUMN));
                KIT_CALL(0x0092DC, jsr(EA_ABSL), 0x012E78); // draw_exposed_terrain_left
                move_w(imm(2), ram(FINE_SCROLL_X));
                if (shift_and_frame(0x0092EC, 8, 0, absl(VIEW_UPDATE)))
                    return;
                move_w(imm(1), ram(FINE_SCROLL_X));
                if (shift_and_frame(0x00930A, 8, 0, absl(VIEW_UPDATE)))
                    return;
                clr_w(ram(FINE_SCROLL_X));
                if (shift_and_frame<0x0129CA>(0x009326, 8, 0, absl(VIEW_UPDATE)))
                    return;
                move_w(postinc(7), dn(6));
            } while (dbf(6));
        }
    }
    at(0x009346);
    KIT_RTS();
}

// $009348: with the cursor on or right of view column 11, scrolls the view right by up to five
// columns beyond the overshoot, at most the room to the right bound.
void view_scroll_right()
{
    move_b(ram(CURSOR_COLUMN), dn(1));
    subi_b(11, dn(1));
    if (!bcc_w(LT)) {
        move_b(ram(BOUND_COLUMN_MAX), dn(6));
        sub_b(ram(ORIGIN_COLUMN), dn(6));
        subi_b(12, dn(6));
        if (!bcc_w(EQ)) {
            cmpi_b(5, dn(6));
            if (!bcc(CS)) {
                move_b(dn(1), dn(7));
                count_beyond_cap(2, 5, 0x009382, [] {
                    move_b(ram(BOUND_COLUMN_MAX), dn(2));
                    sub_b(ram(CURSOR_COLUMN), dn(2));
                    sub_b(ram(ORIGIN_COLUMN), dn(2));
                    subq_b(1, dn(2));
                });
            }
            at(0x009386);
            andi_w(0xFF, dn(6));
            subq_w(1, dn(6));
            do {
                at(0x00938C);
                move_w(dn(6), predec(7));
                move_w(imm(1), ram(FINE_SCROLL_X));
                KIT_CALL(0x009394, jsr(EA_ABSL), 0x012EA8); // draw_exposed_terrain_right
                if (shift_and_frame(0x00939E, -8, 0, ram(VIEW_UPDATE)))
                    return;
                move_w(imm(2), ram(FINE_SCROLL_X));
                if (shift_and_frame(0x0093BA, -8, 0, ram(VIEW_UPDATE)))
                    return;
                clr_w(ram(FINE_SCROLL_X));
                subq_b(1, ram(CURSOR_COLUMN));
                addq_b(1, ram(ORIGIN_COLUMN));
                if (shift_and_frame<0x0129FE>(0x0093DC, -8, 0, ram(VIEW_UPDATE)))
                    return;
                move_w(postinc(7), dn(6));
            } while (dbf(6));
        }
    }
    at(0x0093FA);
    KIT_RTS();
}
