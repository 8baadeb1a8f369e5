// The opening's object scripts: handlers that sprites_build runs for each object once a frame,
// each stage storing the next stage's handler; and the record and sprite-buffer clears.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
enum : int16_t {
    HANDLER = 0, MAPPING = 4, FLAGS = 10, ATTR_OR = 11, ANIM_COUNT = 12, ANIM_RELOAD = 13, ANIM_INDEX = 14,
    ANIM_FRAMES = 15, POS_X = 16, POS_Y = 20, SCRIPT_ARG = 40, FRAME_TABLE = 48, SCRIPT_DONE = 53,
    SCRIPT_TIMER = 54, SCRIPT_STEP = 55,
};
constexpr uint32_t OBJECTS = 0xFFD100;
constexpr uint32_t SCRIPT_SIGNAL = 0xFF0134;
constexpr uint32_t FIRST_MAPPING = 0x003CE0;
constexpr uint32_t PLACEMENTS = 0x003D58;    // 8 bytes an entry
constexpr uint32_t FOLLOWERS = 0x003D78;     // 14 bytes an entry
constexpr uint32_t FADE_ROWS = 0x0045AE;     // longs: rows of 7 colours
constexpr uint32_t CYCLE_ROWS = 0x0045EE;    // rows of 7 colours
constexpr uint32_t FOLLOWER_DEST = 0x004642; // longs: colour destinations
constexpr uint32_t RAMP_ROWS = 0x00457E;     // rows of 3 colours
constexpr uint32_t STRIPS = 0x003E72;        // 10 bytes a strip

// A1 := the colour destination of the record's script_arg (4 x script_arg as a byte).
void follower_destination()
{
    moveq(0, 0);
    move_b(disp(0, SCRIPT_ARG), dn(0));
    lsl_b(2, 0);
    lea(absl(FOLLOWER_DEST), 2);
    movea_l(index(2, 0, xd_w(0)), 2);
}
} // namespace

// $002534: the four objects of the opening's first script in records 0-3, waiting 1, 30, 30
// and 60 frames. Runs on into opening_object_setup for record 3.
void opening_object_start()
{
    KORV_TAKE_STACK_DROP();
    lea(absw(static_cast<int16_t>(OBJECTS & 0xFFFF)), 0);
    move_b(imm(1), disp(0, SCRIPT_TIMER));
    KIT_CALL(0x00253E, jsr(EA_ABSL), 0x002580);
    static constexpr uint8_t kWaits[3] = {30, 30, 60};
    static constexpr uint32_t kSites[2] = {0x002554, 0x00256A};
    for (int i = 0; i < 3; ++i) {
        lea(disp(0, 64), 0);
        move_b(imm(static_cast<uint32_t>(i + 1)), disp(0, SCRIPT_ARG));
        move_b(imm(kWaits[i]), disp(0, SCRIPT_TIMER));
        if (i < 2)
            KIT_CALL(kSites[i], jsr(EA_ABSL), 0x002580);
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x002580); // falls into it
}

// $002580: the first script's first stage for the record at A0.
void opening_object_setup()
{
    move_l(imm(0x00259E), ind(0));
    move_b(imm(1), disp(0, FLAGS));
    move_b(imm(0x20), disp(0, ATTR_OR));
    move_l(imm(FIRST_MAPPING), disp(0, MAPPING));
    KIT_RTS();
}

// $00259E: waits script_timer frames, then places the object and animates it, one frame a
// frame over 18 frames.
void opening_object_wait()
{
    subq_b(1, disp(0, SCRIPT_TIMER));
    if (bcc(NE)) {
        at(0x0025DC);
        KIT_RTS();
    }
    moveq(0, 0);
    move_b(disp(0, SCRIPT_ARG), dn(0));
    lsl_w(3, 0);
    lea(absl(PLACEMENTS), 1);
    move_l(index(1, 0, xd_w(0)), disp(0, FRAME_TABLE));
    move_w(index(1, 4, xd_w(0)), disp(0, POS_X));
    move_w(index(1, 6, xd_w(0)), disp(0, POS_Y));
    move_b(imm(1), disp(0, ANIM_COUNT));
    move_b(imm(1), disp(0, ANIM_RELOAD));
    move_b(imm(18), disp(0, ANIM_FRAMES));
    move_l(imm(0x0025DE), ind(0));
    KIT_RTS();
}

// $0025DE: counts frames; at the 4th starts the follower named by script_arg, at the 18th
// clears its own record.
void opening_object_play()
{
    KORV_TAKE_STACK_DROP();
    addq_b(1, disp(0, SCRIPT_STEP));
    cmpi_b(18, disp(0, SCRIPT_STEP));
    if (!bcc(CS)) { // BCS.S over the jump
        jmp(absw(0x368E));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x00368E); // object_clear
    }
    at(0x0025EE);
    cmpi_b(4, disp(0, SCRIPT_STEP));
    if (!bcc(NE)) {
        moveq(0, 0);
        move_b(disp(0, SCRIPT_ARG), dn(0));
        mulu(imm(14), 0);
        lea(absl(FOLLOWERS), 1);
        adda_w(dn(0), 1);
        movea_l(postinc(1), 2);
        move_l(postinc(1), disp(2, MAPPING));
        move_w(postinc(1), disp(2, POS_X));
        move_w(postinc(1), disp(2, POS_Y));
        move_b(postinc(1), disp(2, ATTR_OR));
        move_b(postinc(1), disp(2, SCRIPT_ARG));
        move_l(imm(0x002632), ind(2));
        move_b(imm(1), disp(2, FLAGS));
        move_b(imm(0xFF), disp(2, SCRIPT_STEP));
    }
    at(0x002630);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $002632: nine frames, one row of 7 colours a frame; then follower_cycle.
void follower_fade_in()
{
    addq_b(1, disp(0, SCRIPT_STEP));
    cmpi_b(9, disp(0, SCRIPT_STEP));
    if (!bcc(CC)) { // BCC.S to the last stage's end
        moveq(0, 0);
        move_b(disp(0, SCRIPT_STEP), dn(0));
        lsl_w(2, 0);
        lea(absl(FADE_ROWS), 1);
        movea_l(index(1, 0, xd_w(0)), 1);
        follower_destination();
        moveq(6, 0);
        KIT_CALL(0x002664, jsr(EA_ABSL), 0x00284E);
        KIT_RTS();
    }
    at(0x00266C);
    move_b(imm(1), disp(0, SCRIPT_TIMER));
    move_b(imm(0xFF), disp(0, SCRIPT_STEP));
    move_l(imm(0x002680), ind(0));
    KIT_RTS();
}

// $002680: every third frame one of 6 rows of 7 colours; then object_idle.
void follower_cycle()
{
    subq_b(1, disp(0, SCRIPT_TIMER));
    if (bcc(NE)) {
        at(0x0026CC);
        KIT_RTS();
    }
    move_b(imm(3), disp(0, SCRIPT_TIMER));
    addq_b(1, disp(0, SCRIPT_STEP));
    cmpi_b(6, disp(0, SCRIPT_STEP));
    if (!bcc(CC)) {
        moveq(0, 0);
        move_b(disp(0, SCRIPT_STEP), dn(0));
        mulu(imm(14), 0);
        lea(absl(CYCLE_ROWS), 1);
        adda_w(dn(0), 1);
        follower_destination();
        moveq(6, 0);
        KIT_CALL(0x0026BE, jsr(EA_ABSL), 0x00284E);
        KIT_RTS();
    }
    at(0x0026C6);
    move_l(imm(0x0026CE), ind(0));
    KIT_RTS();
}

// $0026CE and $0027BC: the finished object's handler.
void object_idle()
{
    nop();
    nop();
    KIT_RTS();
}

// $0027B8: the finished colour ramp's handler.
void object_idle_short()
{
    nop();
    KIT_RTS();
}

// $0026D4: the strip object's first handler.
void opening_strip_object_init()
{
    move_l(imm(0x0026EA), ind(0));
    move_b(imm(1), disp(0, SCRIPT_TIMER));
    move_b(imm(0xFF), disp(0, SCRIPT_STEP));
    KIT_RTS();
}

// $0026EA: pastes the 14 strips of the table at $003E72 one after another, every 4 frames
// with a 10-frame pause after strip 5; then hands over to ramp_object_wait. A0 is pushed and
// popped with MOVEM around the copy; the hand-over lies after the copy's RTS.
void opening_strip_object_step()
{
    subq_b(1, disp(0, SCRIPT_TIMER));
    if (bcc(NE)) {
        at(0x00273E);
        KIT_RTS();
    }
    addq_b(1, disp(0, SCRIPT_STEP));
    cmpi_b(14, disp(0, SCRIPT_STEP));
    if (bcc(CC)) {
        at(0x002740);
        move_l(imm(0x002754), ind(0));
        move_w(imm(320), disp(0, POS_Y));
        move_b(imm(1), disp(0, SCRIPT_TIMER));
        KIT_RTS();
    }
    move_b(imm(4), disp(0, SCRIPT_TIMER));
    cmpi_b(5, disp(0, SCRIPT_STEP));
    if (!bcc(NE))
        move_b(imm(10), disp(0, SCRIPT_TIMER));
    at(0x002710);
    moveq(0, 0);
    move_b(disp(0, SCRIPT_STEP), dn(0));
    movem_l_to(A(0, 0), predec(7));
    mulu(imm(10), 0);
    lea(absl(STRIPS), 1);
    moveq(0, 1);
    move_b(index(1, 0, xd_w(0)), dn(1));
    moveq(1, 2);
    movea_l(index(1, 2, xd_w(0)), 0);
    movea_l(index(1, 6, xd_w(0)), 1);
    KIT_CALL(0x002734, jsr(EA_ABSL), 0x00281E);
    movem_l_from(postinc(7), A(0, 0));
    KIT_RTS();
}

// $002754: waits script_timer frames, then starts the colour ramp.
void ramp_object_wait()
{
    subq_b(1, disp(0, SCRIPT_TIMER));
    if (!bcc(EQ)) // BEQ.S over the RTS
        KIT_RTS();
    at(0x00275C);
    move_l(imm(0x002770), ind(0));
    move_b(imm(1), disp(0, SCRIPT_TIMER));
    move_b(imm(0xFF), disp(0, SCRIPT_STEP));
    KIT_RTS();
}

// $002770: every fourth frame one of 8 rows of 3 colours into colours 12-14 of line 1; then
// script_done and object_idle_short.
void ramp_object_step()
{
    subq_b(1, disp(0, SCRIPT_TIMER));
    if (bcc(NE)) {
        at(0x0027B6);
        KIT_RTS();
    }
    addq_b(1, disp(0, SCRIPT_STEP));
    cmpi_b(8, disp(0, SCRIPT_STEP));
    if (!bcc(CC)) {
        move_b(imm(4), disp(0, SCRIPT_TIMER));
        moveq(0, 0);
        move_b(disp(0, SCRIPT_STEP), dn(0));
        mulu(imm(6), 0);
        lea(absl(RAMP_ROWS), 1);
        adda_w(dn(0), 1);
        lea(absl(0xFF0338), 2);
        moveq(2, 0);
        KIT_CALL(0x0027A2, jsr(EA_ABSL), 0x00284E);
        KIT_RTS();
    }
    at(0x0027AA);
    move_b(imm(1), disp(0, SCRIPT_DONE));
    move_l(imm(0x0027B8), ind(0));
    KIT_RTS();
}

// $0027C2: a two-frame animation at height 232 and the count from 0; clears the signal.
void timed_object_start()
{
    move_b(imm(0), disp(0, ANIM_INDEX));
    move_b(imm(2), disp(0, ANIM_FRAMES));
    move_b(imm(1), disp(0, ANIM_COUNT));
    move_b(imm(8), disp(0, ANIM_RELOAD));
    move_w(imm(232), disp(0, POS_Y));
    move_b(imm(0), disp(0, SCRIPT_STEP));
    move_b(imm(0), absl(SCRIPT_SIGNAL));
    move_l(imm(0x0027F8), ind(0));
    KIT_RTS();
}

// $0027F8: counts frames up to script_arg, then raises the signal and stops the animation.
void timed_object_count()
{
    addq_b(1, disp(0, SCRIPT_STEP));
    move_b(disp(0, SCRIPT_STEP), dn(0));
    cmp_b(disp(0, SCRIPT_ARG), 0);
    if (!bcc(CC)) // BCC.S over the RTS
        KIT_RTS();
    at(0x002808);
    move_b(imm(1), absl(SCRIPT_SIGNAL));
    move_b(imm(0), disp(0, ANIM_RELOAD));
    move_l(imm(0x0027BC), ind(0));
    KIT_RTS();
}

// $00368E: zeroes the 64-byte record at A0, a MOVE.L #0 a long (the routine's 18 bytes).
void object_clear()
{
    move_w(imm(15), dn(0));
    movea_l(an(0), 1);
    do {
        at(0x003694);
        move_l(imm(0), postinc(1));
    } while (dbf(0));
    KIT_RTS();
}

// $0036A0: zeroes entries 0-79 of the sprite buffer.
void sprite_buffer_clear()
{
    lea(absl(0xFF0400), 1);
    move_w(imm(159), dn(0));
    do {
        at(0x0036AA);
        clr_l(postinc(1));
    } while (dbf(0));
    KIT_RTS();
}
