// A move's range and path: the reach of the unit in hand for its move, and the trace of the path
// back from a destination through the reach maps.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"
#include "runtime/cpu/bus_access.h"

#include <bitset>

using namespace kit;
using namespace orders_ram;

// $00AADA: the move item of the command menu: cursor state 1, then the range.
void move_order_start()
{
    move_b(imm(1), ram(CURSOR_STATE));
    at(0x00AAE0);
    KIT_TAIL(0x00AAE0); // move_range_setup
}

// $00AAE0: the reach of the unit in hand with its points for this move (the smaller of its type's
// allowance and its supply), shown on the redrawn map.
void move_range_setup()
{
    movea_l(ram(CURRENT_UNIT), 6);
    move_b(ind(6), dn(2));
    move_b(disp(6, unit::COLUMN), dn(1));
    move_b(dn(2), ram(REACH_START_ROW));
    move_b(dn(1), ram(REACH_START_COLUMN));
    KIT_CALL(0x00AAF2, jsr(EA_ABSL), 0x00909C); // view_show_cell
    KIT_CALL(0x00AAF8, bsr_w, 0x00A0EE);        // status_panel_frame_draw
    KIT_CALL(0x00AAFC, bsr_w, 0x009A52);        // status_panel_draw
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    move_b(disp(5, unit_type::MOVE_CLASS), ram(REACH_CLASS));
    moveq(0, 6);
    move_b(disp(5, unit_type::REACH), dn(6));
    cmp_b(disp(6, unit::SUPPLY), 6);
    if (!bcc(CS))
        move_b(disp(6, unit::SUPPLY), dn(6));
    at(0x00AB1E);
    move_w(dn(6), ram(REACH_POINTS));
    move_b(ram(CURRENT_ARMY_NUMBER), ram(REACH_ARMY));
    KIT_CALL(0x00AB28, jsr(EA_ABSL), 0x0193E2); // map_reach_compute
    jmp(absl(0x012DC0));
    KIT_TAIL(0x012DC0); // redraw_map_view
}

// $00AD92: the path from the destination (D1.b column, D2.b row) back to the unit's cell: each
// step to the first neighbour outside a zone whose points are the cell's less its entry cost.
// The step list goes to $FFCE00, A2 just past its last entry.
void move_path_trace()
{
    lea(absl(PATH_STEPS), 2);
    int entries = 0;
    std::bitset<0x10000> on_path; // the cells written, by index
    for (;;) {
        at(0x00AD98);
        move_b(dn(1), postinc(2));
        move_b(dn(2), postinc(2));
        entries += 1;
        moveq(0, 0);
        move_b(dn(2), dn(0));
        lsl_w(6, 0);
        add_b(dn(1), dn(0));
        lea(absl(COST_MAP), 4);
        lea(absl(SPENT_MAP), 3);
        lea(absl(CELL_FLAGS), 1);
        move_b(index(4, 0, xd_w(0)), dn(3));
        move_b(index(3, 0, xd_w(0)), dn(4));
        tst_b(dn(4));
        if (bcc(EQ))
            break;
        on_path.set(d_w(0));
        sub_b(dn(3), dn(4));
        // Mend: the list ends at the most steps a reach allows (costs that wrap the points could
        // otherwise run it past $FFCFFF).
        if (entries >= PATH_MOST_STEPS)
            break;
        lea(absl(NEIGHBOUR_OFFSETS), 6);
        btst(imm(0), dn(1));
        if (!bcc(NE))
            adda_l(imm(12), 6);
        at(0x00ADD6);
        btst(imm(0), dn(2));
        if (!bcc(NE))
            adda_l(imm(24), 6);
        at(0x00ADE2);
        moveq(5, 7);
        bool found = false;
        do {
            at(0x00ADE4);
            move_w(dn(0), dn(5));
            add_w(postinc(6), dn(5));
            // Mend: a neighbour off the 64 x 64 map (a cell of an outer row or column) is not
            // read: the index would reach the work RAM around the maps.
            if (d_w(5) >= MAP_SIDE * MAP_SIDE)
                continue;
            btst(imm(3), index(1, 0, xd_w(5)));
            if (bcc(NE))
                continue;
            cmp_b(index(3, 0, xd_w(5)), 4);
            if (bcc(EQ)) {
                found = true;
                break;
            }
        } while (at(0x00ADF6), dbf(7));
        // Mend: a predecessor already on the path (cells of cost 0 leading back to each other)
        // ends the trace at the cell last written instead of looping.
        if (!found || on_path.test(d_w(5)))
            break;
        at(0x00ADFC);
        move_w(dn(5), dn(0));
        move_w(dn(5), dn(1));
        andi_b(0x3F, dn(1));
        move_w(dn(5), dn(2));
        lsr_w(6, 2);
        andi_b(0x3F, dn(2));
        bra_w();
    }
    at(0x00ADFA);
    KIT_RTS();
}
