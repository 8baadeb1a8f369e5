// The frame step: the objects' handlers, their motion, the sprite list built from their
// pieces, and the wait for V-blank.
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;

// $01405A: one frame: due handlers run (then their motion), the sprite buffer is rebuilt from
// the chosen object lists, the display-ready flag set and V-blank waited for. D0-D7/A0-A6 kept.
void frame_tick()
{
    KORV_PORT_HOOK(0x01405A);
    clr_b(absl(DISPLAY_READY));
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    lea(ram(OBJECT_RECORDS), 0);
    move_w(imm(59), dn(0));
    do {
        kit::at(0x01406C);
        move_b(disp(0, O_FLAGS), dn(1));
        andi_b(5, dn(1));
        cmpi_b(5, dn(1));
        if (bcc(NE))
            continue;
        tst_b(disp(0, O_COUNT));
        if (!bcc(EQ)) {
            subq_b(1, disp(0, O_COUNT));
            if (bcc(NE))
                continue;
        }
        kit::at(0x014086);
        move_b(disp(0, O_RELOAD), disp(0, O_COUNT));
        move_w(dn(0), predec(7));
        movea_l(ind(0), 1);
        KIT_CALL_COMPUTED(0x014090, jsr(EA_IND), areg(1));
        KIT_CALL(0x014092, bsr_w, 0x014150);
        move_w(postinc(7), dn(0));
    } while ((kit::at(0x014098), lea(disp(0, 64), 0), dbf(0)));
    move_l(imm(SPRITE_BUFFER), absl(SPRITE_POINTER));
    move_b(ram(SPRITE_COUNT_START), absl(LINK_COUNTER));
    lea(absl(SPRITE_ORDER_MAP), 1);
    cmpi_b(4, absl(VBLANK_MODE));
    if (!bcc(NE)) {
        lea(absl(SPRITE_ORDER_BATTLE), 1);
        movea_l(absl(CURRENT_UNIT_TYPE), 2);
        btst(imm(1), disp(2, unit_type::FLAG_BITS));
        if (!bcc(NE)) {
            movea_l(absl(OTHER_TYPE), 2);
            btst(imm(1), disp(2, unit_type::FLAG_BITS));
            if (!bcc(EQ))
                lea(absl(SPRITE_ORDER_BATTLE_ALT), 1);
        }
    }
    kit::at(0x0140EA);
    moveq(2, 1);
    do {
        kit::at(0x0140EC);
        movea_l(postinc(1), 0);
        move_w(postinc(1), dn(0));
        do
            KIT_CALL(0x0140F0, bsr_s, 0x01416A);
        while ((lea(disp(0, 64), 0), dbf(0)));
    } while (dbf(1));
    movea_l(absl(SPRITE_POINTER), 2);
    // The entry after the last one lies outside a full buffer: nothing to end there.
    if ((areg(2) & 0xFFFFFF) < SPRITE_BUFFER_END)
        clr_l(ind(2));
    move_b(imm(1), absl(DISPLAY_READY));
    KIT_CALL(0x01410E, jsr(EA_ABSL), 0x005AC6);
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $014150: with flag bit 1, the velocities are added to the positions.
void object_motion_step()
{
    btst(imm(1), disp(0, O_FLAGS));
    if (!bcc(EQ)) {
        move_l(disp(0, O_VX), dn(0));
        add_l(dn(0), disp(0, O_X));
        move_l(disp(0, O_VY), dn(0));
        add_l(dn(0), disp(0, O_Y));
    }
    kit::at(0x014168);
    KIT_RTS();
}

namespace {
// D5 := the piece offset byte just read, signed and mirrored for held objects with the flip
// bit `flip_bit` of the attribute byte +10; `size_shift` picks the size byte's (D6) width or
// height.
void piece_offset_adjust(int flip_bit, int size_shift)
{
    const uint32_t done = kit::here() + (size_shift ? 34u : 32u); // the adjustment's end
    btst(imm(3), disp(0, O_FLAGS));
    if (bcc(EQ))
        return kit::at(done);
    ext_w(5);
    btst(imm(static_cast<uint32_t>(flip_bit)), disp(0, O_ATTR));
    if (bcc(EQ))
        return kit::at(done);
    neg_w(dn(5));
    move_b(dn(6), dn(3));
    if (size_shift)
        lsr_b(static_cast<unsigned>(size_shift), 3);
    andi_w(3, dn(3));
    addq_w(1, dn(3));
    lsl_w(3, 3);
    sub_w(dn(3), dn(5));
}
} // namespace

// $01416A: appends the pieces of the object at A0 to the sprite buffer, or releases a map
// object outside the map window. D0, D1, A1 kept.
void object_sprite_emit()
{
    constexpr uint32_t draw = 0x0141E4, store = 0x0142DE, leave = 0x0142E4;
    movem_l_to(D(0, 1) | A(1, 1), predec(7));
    bool drawn = true; // false: on to the exit without storing the pointer
    do {
        btst(imm(0), disp(0, O_FLAGS));
        if (bcc_w(EQ)) {
            drawn = false;
            break;
        }
        move_w(disp(0, O_X), dn(0));
        move_w(disp(0, O_Y), dn(1));
        btst(imm(4), disp(0, O_FLAGS));
        if (!bcc(EQ)) {
            move_w(disp(0, O_X2), dn(0));
            move_w(disp(0, O_Y2), dn(1));
        }
        kit::at(0x014190);
        btst(imm(3), disp(0, O_FLAGS));
        if (!bcc(NE)) {
            // A map object outside the window leaves the pool.
            bool out = false;
            static constexpr struct { int reg; uint16_t bound; Cond c; } kWindow[4] = {
                {0, 138, CS}, {0, 418, CC}, {1, 136, CS}, {1, 288, CC}};
            for (const auto& w : kWindow) {
                cmpi_w(w.bound, dn(w.reg));
                if (bcc(w.c)) {
                    out = true;
                    break;
                }
            }
            if (out) {
                kit::at(0x0141B2);
                KIT_CALL(0x0141B2, jsr(EA_ABSL), 0x014444);
                bra_w();
                drawn = false;
                break;
            }
            bra();
        } else {
            // A held object outside the screen is only not drawn.
            kit::at(0x0141BC);
            cmpi_w(32, dn(0));
            bool skip = bcc_w(CS);
            if (!skip) {
                cmpi_w(544, dn(0));
                skip = bcc_w(CC);
            }
            if (!skip) {
                tst_b(absl(VBLANK_MODE));
                if (!bcc(NE)) {
                    cmpi_w(104, dn(1));
                    skip = bcc_w(CS);
                    if (!skip) {
                        cmpi_w(288, dn(1));
                        skip = bcc_w(CC);
                    }
                }
            }
            if (skip) {
                drawn = false;
                break;
            }
        }
        kit::at(draw);
        movea_l(absl(SPRITE_POINTER), 2);
        move_w(disp(0, O_FRAME), dn(2));
        cmpi_w(0xFFFF, dn(2));
        if (bcc_w(EQ))
            break;
        moveq(0, 3);
        move_w(disp(0, O_SET), dn(3));
        if (!bcc(PL)) {
            andi_w(0x7FFF, dn(3));
            add_w(dn(2), dn(3));
            lea(absl(RAM_FRAMES), 1);
            moveq(0, 5);
            move_b(index(1, 0, xd_l(3)), dn(5));
            mulu(imm(5), 5);
            lea(absl(RAM_PIECES), 1);
            adda_l(dn(5), 1);
            bra();
        } else {
            kit::at(0x01421E);
            add_w(dn(3), dn(3));
            lea(absl(SPRITE_SETS), 1);
            move_w(index(1, 0, xd_l(3)), dn(3));
            if (!bcc(PL)) {
                andi_l(0x7FFF, dn(3));
                add_w(dn(2), dn(2));
                add_l(dn(2), dn(3));
                lea(absl(SPRITE_FRAME_TABLES), 1);
                moveq(0, 5);
                move_w(index(1, 0, xd_l(3)), dn(5));
                mulu(imm(5), 5);
                bra();
            } else {
                kit::at(0x014248);
                mulu(imm(5), 2);
                moveq(0, 5);
                move_w(dn(3), dn(5));
                add_l(dn(2), dn(5));
            }
            kit::at(0x014252);
            lea(absl(SPRITE_PIECES), 1);
            adda_l(dn(5), 1);
        }
        do {
            kit::at(0x01425A);
            // The buffer holds 128 entries: pieces past them are not drawn.
            if ((areg(2) & 0xFFFFFF) >= SPRITE_BUFFER_END)
                break;
            moveq(0, 5);
            move_b(postinc(1), dn(5));
            move_b(postinc(1), dn(6));
            piece_offset_adjust(4, 0);
            add_w(dn(1), dn(5));
            move_w(dn(5), postinc(2));
            move_b(dn(6), dn(3));
            andi_b(0x0F, dn(3));
            move_b(dn(3), postinc(2));
            addq_b(1, absl(LINK_COUNTER));
            move_b(absl(LINK_COUNTER), postinc(2));
            move_b(postinc(1), dn(3));
            lsl_w(8, 3);
            move_b(postinc(1), dn(3));
            add_w(disp(0, O_ATTR), dn(3));
            move_w(dn(3), postinc(2));
            moveq(0, 5);
            move_b(postinc(1), dn(5));
            piece_offset_adjust(3, 2);
            add_w(dn(0), dn(5));
            andi_w(0x1FF, dn(5));
            if (!bcc(NE))
                moveq(1, 5);
            kit::at(0x0142D4);
            move_w(dn(5), postinc(2));
            btst(imm(4), dn(6));
        } while (bcc_w(NE));
    } while (false);
    if (drawn) {
        kit::at(store);
        move_l(an(2), absl(SPRITE_POINTER));
    }
    kit::at(leave);
    movem_l_from(postinc(7), D(0, 1) | A(1, 1));
    KIT_RTS();
}
