// The sequences' sprite objects: handlers, motion, the sprite window, animation and the pieces
// written into the sprite buffer $FF0400.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t OBJECTS = 0xFFD100;
constexpr uint32_t SPRITE_PTR = 0xFF0152;
constexpr uint32_t SPRITE_COUNT = 0xFF0160;
constexpr uint32_t SPRITE_BUFFER = 0xFF0400;
// The last entry of the 128 is kept for the terminating entry.
constexpr uint32_t LAST_ENTRY = SPRITE_BUFFER + 127 * 8;

enum : int16_t { HANDLER = 0, MAPPING = 4, TAG = 8, FLAGS = 10, ATTR_OR = 11, ANIM_COUNT = 12, ANIM_RELOAD = 13,
                 ANIM_INDEX = 14, ANIM_FRAMES = 15, POS_X = 16, POS_Y = 20, VEL_X = 24, VEL_Y = 28, FRAME_TABLE = 48 };

// Inside the sprite window: x below 576 and y below 512, unsigned. A taken BCC.S leaves for
// `outside`.
bool inside_window(uint32_t outside)
{
    cmpi_w(0x0240, disp(0, POS_X));
    if (bcc(CC)) {
        at(outside);
        return false;
    }
    cmpi_w(0x0200, disp(0, POS_Y));
    if (bcc(CC)) {
        at(outside);
        return false;
    }
    return true;
}
} // namespace

// $003512: runs every active object and rebuilds the sprite buffer. D0 is saved around each
// record with MOVEM; the terminating long is written with MOVE.L #0.
void sprites_build()
{
    lea(absl(OBJECTS), 0);
    move_l(imm(SPRITE_BUFFER), absl(SPRITE_PTR));
    clr_b(absl(SPRITE_COUNT));
    moveq(79, 0);
    do {
        at(0x00352A);
        movem_l_to(D(0, 0), predec(7));
        btst(imm(0), disp(0, FLAGS));
        if (!bcc_w(EQ)) {
            movea_l(ind(0), 1);
            KIT_CALL_COMPUTED(0x00353A, jsr(EA_IND), m68k_regs.a[1]);
            KIT_CALL(0x00353C, jsr(EA_ABSW), 0x00355E);
            KIT_CALL(0x003540, jsr(EA_ABSW), 0x0035D6);
        }
        at(0x003544);
        movem_l_from(postinc(7), D(0, 0));
        lea(disp(0, 64), 0);
    } while (dbf(0));
    movea_l(absl(SPRITE_PTR), 2);
    move_l(imm(0), ind(2));
    KIT_RTS();
}

// $00355E: moves the object at A0; marks it drawable inside the window, parks or clears it
// when it leaves.
void object_motion_clip()
{
    constexpr uint32_t RETURN = 0x003594, DRAWN = 0x003596, LEFT = 0x0035A8;
    KORV_TAKE_STACK_DROP();
    btst(imm(0), disp(0, FLAGS));
    if (bcc(EQ)) {
        at(RETURN);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    move_l(disp(0, VEL_X), dn(0));
    add_l(dn(0), disp(0, POS_X));
    move_l(disp(0, VEL_Y), dn(0));
    add_l(dn(0), disp(0, POS_Y));
    btst(imm(7), disp(0, FLAGS));
    if (!bcc(NE)) {
        if (inside_window(RETURN))
            bset(imm(7), disp(0, FLAGS));
        at(RETURN);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(DRAWN);
    if (inside_window(LEFT)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    btst(imm(1), disp(0, FLAGS));
    if (bcc_w(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x00368E); // object_clear
    }
    move_l(imm(0x0035D4), ind(0));
    bclr(imm(7), disp(0, FLAGS));
    move_w(imm(1), disp(0, POS_X));
    move_w(imm(1), disp(0, POS_Y));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0035D6: the drawn object's mapping pieces as sprite entries at the write pointer.
void object_emit_sprites()
{
    constexpr uint32_t RETURN = 0x003640;
    btst(imm(7), disp(0, FLAGS));
    if (bcc_w(EQ)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    KIT_CALL(0x0035E0, jsr(EA_ABSW), 0x003644);
    moveq(0, 0);
    moveq(0, 1);
    moveq(0, 2);
    moveq(0, 3);
    move_w(disp(0, POS_X), dn(3));
    move_w(disp(0, POS_Y), dn(2));
    movea_l(disp(0, MAPPING), 1);
    movea_l(absl(SPRITE_PTR), 2);
    move_b(postinc(1), dn(1));
    move_b(postinc(1), disp(0, TAG));
    do {
        at(0x003604);
        // A full buffer takes no more pieces; its last entry stays for the terminator. The
        // port's bound: no guest time, no guest access.
        if ((m68k_regs.a[2] & 0xFFFFFF) >= LAST_ENTRY) {
            kit::note_returned(0x003638);
            break;
        }
        move_b(postinc(1), dn(0));
        ext_w(0);
        add_w(dn(2), dn(0));
        move_w(dn(0), postinc(2));
        move_b(postinc(1), postinc(2));
        addq_b(1, absl(SPRITE_COUNT));
        move_b(absl(SPRITE_COUNT), postinc(2));
        move_b(postinc(1), dn(0));
        or_b(disp(0, ATTR_OR), dn(0));
        move_b(dn(0), postinc(2));
        move_b(postinc(1), postinc(2));
        move_b(postinc(1), dn(0));
        ext_w(0);
        add_w(dn(3), dn(0));
        andi_w(0x01FF, dn(0));
        if (!bcc(NE))
            moveq(1, 0);
        at(0x003632);
        move_w(dn(0), postinc(2));
    } while (dbf(1));
    move_l(an(2), absl(SPRITE_PTR));
    KIT_RTS();
}

// $003644: counts the animation down and takes the next frame's mapping.
void object_animate()
{
    constexpr uint32_t RETURN = 0x00367A;
    tst_b(disp(0, ANIM_RELOAD));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    subq_b(1, disp(0, ANIM_COUNT));
    if (bcc(NE)) {
        at(RETURN);
        KIT_RTS();
        return;
    }
    move_b(disp(0, ANIM_RELOAD), disp(0, ANIM_COUNT));
    addq_b(1, disp(0, ANIM_INDEX));
    move_b(disp(0, ANIM_INDEX), dn(0));
    cmp_b(disp(0, ANIM_FRAMES), 0);
    if (!bcc(CS))
        clr_b(disp(0, ANIM_INDEX));
    at(0x003668);
    moveq(0, 0);
    move_b(disp(0, ANIM_INDEX), dn(0));
    lsl_w(2, 0);
    movea_l(disp(0, FRAME_TABLE), 1);
    move_l(index(1, 0, xd_w(0)), disp(0, MAPPING));
    KIT_RTS();
}

// $0035D4 and the game's other bare RTS instructions reached as handlers or jump targets.
void return_stub() { KIT_RTS(); }
