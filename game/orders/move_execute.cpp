// The move of the unit in hand along its traced path: where it really ends (the first cell of
// an engaging zone, or short of a taken cell), its cost, the slide of its sprite, its new cell and
// the encounter at the end.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"
#include "runtime/dispatch/call_kit.h"

using namespace kit;
using namespace orders_ram;

namespace {
constexpr uint16_t SPRITE_ATTRIBUTE = 0x8094; // priority, first pattern $094
constexpr uint32_t UNIT_TILES_VRAM = 0x1280;
} // namespace

// $00AB34: D1.b column and D2.b row of a destination inside the reach. Returns D0.b = 0 after an
// encounter, else $FFCDDA exclusive-or 1, with Z from it.
void unit_move_execute()
{
    bool partner = false; // an engaging unit was found by the encounter scan
    KIT_CALL(0x00AB34, bsr_w, 0x00AD92); // move_path_trace
    movea_l(an(2), 3);
    lea(absl(CELL_FLAGS), 0);
    // The first cell from the start that lies in an engaging zone, else the destination.
    for (;;) {
        at(0x00AB40);
        cmpa_l(imm(PATH_STEPS), 3);
        if (bcc(EQ))
            break;
        subq_l(2, an(3));
        moveq(0, 0);
        move_b(disp(3, 1), dn(0));
        lsl_w(6, 0);
        add_b(ind(3), dn(0));
        btst(imm(7), index(0, 0, xd_w(0)));
        if (!bcc(EQ))
            break;
    }
    // From there towards the start, the first cell that is free or may be boarded.
    at(0x00AB5C);
    moveq(0, 0);
    for (;;) {
        at(0x00AB5E);
        cmpa_l(an(2), 3);
        if (bcc(EQ))
            break;
        moveq(0, 3);
        move_b(disp(3, 1), dn(3));
        lsl_w(6, 3);
        add_b(ind(3), dn(3));
        addq_l(2, an(3));
        btst(imm(1), index(0, 0, xd_w(3)));
        if (bcc(NE))
            break;
        btst(imm(0), index(0, 0, xd_w(3)));
        if (bcc(NE))
            break;
        moveq(1, 0);
        bra();
    }
    at(0x00AB82);
    move_b(dn(0), ram(STOPPED_SHORT));
    cmpi_b(1, dn(0));
    if (!bcc(NE)) {
        movem_l_to(A(2, 3), predec(7));
        KIT_CALL(0x00AB90, bsr_w, 0x00D176); // msg_0EFA5F
        movem_l_from(postinc(7), A(2, 3));
    }
    at(0x00AB98);
    moveq(0, 2);
    move_b(predec(3), dn(2));
    moveq(0, 1);
    move_b(predec(3), dn(1));
    movea_l(ram(CURRENT_UNIT), 6);
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    move_w(dn(2), dn(0));
    lsl_w(6, 0);
    add_w(dn(1), dn(0));
    lea(absl(SPENT_MAP), 0);
    adda_w(dn(0), 0);
    moveq(0, 6);
    move_b(ind(0), dn(6));
    // The cost: experience for a unit that carries units (at most 250), points spent (not
    // below 0).
    btst(imm(5), disp(6, unit::STATUS));
    if (!bcc(EQ)) {
        add_b(dn(6), disp(6, unit::EXPERIENCE));
        if (bcc(CS))
            goto cap;
        cmpi_b(250, disp(6, unit::EXPERIENCE));
        if (!bcc(CS)) {
        cap:
            at(0x00ABD0);
            move_b(imm(250), disp(6, unit::EXPERIENCE));
        }
    }
    at(0x00ABD6);
    sub_b(dn(6), disp(6, unit::SUPPLY));
    if (!bcc(CC))
        clr_b(disp(6, unit::SUPPLY));
    at(0x00ABE0);
    tst_b(ram(CPU_TURN_DISPLAY));
    if (bcc_w(NE))
        goto new_cell;
    // The slide: the unit off the map view, its sprite from cell to cell.
    movem_l_to(A(2, 3), predec(7));
    KIT_CALL(0x00ABEC, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    movem_l_from(postinc(7), A(2, 3));
    move_b(predec(2), dn(2));
    move_b(predec(2), dn(1));
    movem_l_to(A(2, 3), predec(7));
    KIT_CALL(0x00ABFE, bsr_w, 0x00909C); // view_show_cell
    movea_l(ram(CURRENT_UNIT), 6);
    bset(imm(7), ind(6));
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    move_w(imm(UNIT_TILES_VRAM), dn(0));
    move_b(imm(0), ram(DISPLAY_READY));
    KIT_CALL(0x00AC18, jsr(EA_ABSL), 0x012D00); // upload_unit_tiles
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x00AC24, jsr(EA_ABSL), 0x012DC0); // redraw_map_view
    movem_l_from(postinc(7), A(2, 3));
    lea(ram(MOVING_SPRITE), 0);
    move_w(ram(MAP_CURSOR_X), dn(0));
    addq_w(8, dn(0));
    move_w(dn(0), disp(0, O_X));
    move_w(ram(MAP_CURSOR_Y), dn(0));
    addq_w(8, dn(0));
    move_w(dn(0), disp(0, O_Y));
    moveq(0, 0);
    move_b(ram(CURRENT_ARMY_NUMBER), dn(0));
    lsr_b(1, 0);
    ror_w(3, 0);
    addi_w(SPRITE_ATTRIBUTE, dn(0));
    move_w(dn(0), disp(0, O_ATTR));
    clr_w(disp(0, O_SET));
    move_w(imm(2), disp(0, O_FRAME));
    move_b(imm(9), disp(0, O_FLAGS));
    for (;;) {
        at(0x00AC68);
        cmpa_l(an(3), 2);
        if (bcc_w(EQ))
            break;
        moveq(0, 2);
        move_b(predec(2), dn(2));
        moveq(0, 1);
        move_b(predec(2), dn(1));
        movem_l_to(static_cast<uint16_t>(D(1, 2) | A(2, 3)), predec(7));
        KIT_CALL(0x00AC7A, jsr(EA_ABSL), 0x0090DE); // view_show_cell_quiet
        movem_l_from(postinc(7), static_cast<uint16_t>(D(1, 2) | A(2, 3)));
        KIT_CALL(0x00AC84, bsr_w, 0x01280A); // mark_unit_visibility
        lea(absl(MOVING_SPRITE), 0);
        move_w(ram(MAP_CURSOR_X), dn(0));
        addq_w(8, dn(0));
        sub_w(disp(0, O_X), dn(0));
        asr_w(2, 0);
        move_w(dn(0), disp(0, O_VX));
        move_w(ram(MAP_CURSOR_Y), dn(0));
        addq_w(8, dn(0));
        sub_w(disp(0, O_Y), dn(0));
        asr_w(2, 0);
        move_w(dn(0), disp(0, O_VY));
        clr_b(absl(MAP_CURSOR_ACTIVE));
        moveq(3, 7);
        do {
            at(0x00ACB6);
            move_l(disp(0, O_VX), dn(0));
            add_l(dn(0), disp(0, O_X));
            move_l(disp(0, O_VY), dn(0));
            add_l(dn(0), disp(0, O_Y));
            // Four sub-steps a cell, each on an odd frame.
            for (;;) {
                at(0x00ACC6);
                btst(imm(0), absl(FRAME_COUNTER));
                if (!bcc(EQ))
                    break;
                korv_idle_poll_yield();
            }
            KIT_CALL(0x00ACD0, jsr(EA_ABSL), 0x01405A); // frame_tick
        } while (dbf(7));
        bra_w();
    }
    at(0x00ACDE);
    move_b(imm(9), absl(MAP_CURSOR_ACTIVE));
new_cell:
    at(0x00ACE6);
    movea_l(absl(CURRENT_UNIT), 6);
    moveq(0, 1);
    move_b(ind(3), dn(1));
    moveq(0, 2);
    move_b(disp(3, 1), dn(2));
    move_b(dn(1), disp(6, unit::COLUMN));
    move_b(dn(2), ind(6));
    lsl_w(6, 2);
    add_w(dn(1), dn(2));
    lea(absl(CELL_FLAGS), 0);
    btst(imm(7), index(0, 0, xd_w(2)));
    if (bcc_w(EQ))
        goto result;
    // The encounter: the adjacent hidden unit most able to engage the moved one.
    partner = false;
    moveq(0, 3);
    lea(absl(UNIT_RECORDS), 1);
    move_l(imm(UNIT_COUNT - 1), dn(7));
    do {
        at(0x00AD1E);
        cmpi_b(unit::ROW_FREE, ind(1));
        if (bcc(CC))
            continue;
        movea_l(absl(CURRENT_ARMY), 4);
        move_b(disp(1, unit::ARMY), dn(0));
        andi_w(7, dn(0));
        btst(dn(0), disp(4, army::ALLIANCE));
        if (bcc(NE))
            continue;
        tst_b(disp(1, unit::FLAGS));
        if (bcc(PL))
            continue;
        btst(imm(4), disp(1, unit::STATUS));
        if (bcc(NE))
            continue;
        movea_l(absl(CURRENT_UNIT), 0);
        move_w(dn(3), predec(7));
        KIT_CALL(0x00AD4E, jsr(EA_ABSL), 0x00F52A); // hex_distance_of_records
        move_w(postinc(7), dn(3));
        cmpi_b(1, dn(1));
        if (bcc(NE))
            continue;
        movea_l(an(1), 5);
        movea_l(ram(CURRENT_UNIT), 6);
        movem_l_to(static_cast<uint16_t>(D(3, 3) | D(7, 7) | A(1, 1)), predec(7));
        KIT_CALL(0x00AD66, bsr_w, 0x00DD7E); // combat_best_weapon_mode4
        movem_l_from(postinc(7), static_cast<uint16_t>(D(3, 3) | D(7, 7) | A(1, 1)));
        cmp_b(dn(3), 1);
        if (bcc(LS))
            continue;
        move_l(an(1), ram(ENGAGING_UNIT));
        move_w(dn(1), dn(3));
        partner = true;
    } while (at(0x00AD78), lea(disp(1, unit::SIZE), 1), dbf(7));
    // Mend: with no unit able to engage, $FFCD42 still names whatever it named before the move;
    // no combat is started with it, and the move ends as one without an encounter.
    if (!partner)
        goto result;
    KIT_CALL(0x00AD80, bsr_w, 0x00DA28); // combat_start_after_move
    moveq(0, 0);
    KIT_RTS();
result:
    at(0x00AD88);
    move_b(ram(STOPPED_SHORT), dn(0));
    eori_b(1, dn(0));
    KIT_RTS();
}
