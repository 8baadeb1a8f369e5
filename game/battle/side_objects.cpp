// The figures of both sides (one battle object each, with position, sprite, depth, flags, timer
// and handler), the two tests they use and the start of a figure's effect objects.
#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace battle_ram;

namespace {

// One depth word per lane. The 8 bytes up to the routine at $015DC6 leave room for lanes 0 to 3.
constexpr uint32_t LANE_DEPTHS = 0x015DBE;

// Holds what differs between the two sides, so that one template can serve both: RAM addresses,
// sprite constants, the handler table and the code addresses given to at and KIT_CALL. The primary
// template has no body, so a side other than 0 or 1 does not compile.
template <int S> struct SideObjects;
template <> struct SideObjects<0> {
    static constexpr uint32_t type = TYPE_SIDE0, first = OBJECTS_SIDE0, second_frame = OBJECTS_SIDE0 + OBJECT_SIZE + object::FRAME;
    static constexpr uint32_t target_block = TARGET_BLOCK_SIDE0, count_code = COUNT_CODE_SIDE0;
    // Taken from the opposite side's record, since a fixed-position figure chooses its state by
    // the shot coming at it.
    static constexpr uint32_t other_shot = COMBATANT_SIDE1 + combatant::SHOT_KIND;
    static constexpr uint32_t handlers = 0x017E24;
    static constexpr uint16_t attribute = ATTRIBUTE_SIDE0, frame_set = FRAME_SET_SIDE0;
    static constexpr uint32_t loop = 0x015B36, ordinary = 0x015BFC, after_test = 0x015BF0, shot_test = 0x015BE4;
    static constexpr uint32_t bit1_clear = 0x015C18, both_test = 0x015C30, after_both = 0x015C3C, common = 0x015C3E, end = 0x015C62;
};
template <> struct SideObjects<1> {
    static constexpr uint32_t type = TYPE_SIDE1, first = OBJECTS_SIDE1, second_frame = OBJECTS_SIDE1 + OBJECT_SIZE + object::FRAME;
    static constexpr uint32_t target_block = TARGET_BLOCK_SIDE1, count_code = COUNT_CODE_SIDE1;
    static constexpr uint32_t other_shot = COMBATANT_SIDE0 + combatant::SHOT_KIND;
    static constexpr uint32_t handlers = 0x017F04;
    static constexpr uint16_t attribute = ATTRIBUTE_SIDE1, frame_set = FRAME_SET_SIDE1;
    static constexpr uint32_t loop = 0x015C72, ordinary = 0x015D56, after_test = 0x015D4A, shot_test = 0x015D3E;
    static constexpr uint32_t bit1_clear = 0x015D72, both_test = 0x015D8A, after_both = 0x015D96, common = 0x015D98, end = 0x015DBC;
};

// X word := 640 less when the battle kind flag is set (the sides stand 640 pixels apart).
void far_side_shift(int n, uint32_t label)
{
    tst_b(ram(BATTLE_KIND));
    if (!bcc(EQ))
        subi_w(0x280, dn(n));
    at(label);
}

// Figures of side S: A0 = first object (side 1 sets its own), A1 = first FormationRecord, D0.b =
// figures, D1.w = figure-set row, D2.w = fixed-position index.
template <int S>
void objects_start()
{
    using P = SideObjects<S>;
    if (S == 1)
        lea(ram(OBJECTS_SIDE1), 0);
    // The loop counts with the low word, so stray bits above the byte are cleared first. A count
    // of 3 becomes 2 and gives three passes; a count of 0 becomes -1 and returns before an object
    // is written.
    andi_w(0xFF, dn(0));
    subq_w(1, dn(0));
    if (bcc_w(MI)) {
        at(P::end);
        KIT_RTS();
    }
    do {
        at(P::loop);
        move_b(imm(FIGURE_FLAGS), disp(0, object::FLAGS));
        if (S == 0) {
            move_w(postinc(1), dn(6));
            addi_w(128, dn(6));
        } else {
            // Side 1 mirrors the formation across the 320-pixel screen, whose left edge is sprite
            // coordinate 128. For x = 40, side 0 gets 168 and side 1 gets 448 - 40 = 408, or -232
            // with the battle kind flag set.
            move_w(imm(0x1C0), dn(6));
            sub_w(postinc(1), dn(6));
            far_side_shift(6, 0x015C88);
        }
        move_w(dn(6), disp(0, object::X));
        moveq(0, 6);
        move_b(postinc(1), dn(6));
        addi_w(128, dn(6));
        move_w(dn(6), disp(0, object::Y));
        move_w(imm(P::attribute), disp(0, object::ATTRIBUTE));
        if (S == 0)
            clr_b(disp(0, object::SIDE));
        else
            move_b(imm(1), disp(0, object::SIDE));
        moveq(0, 6);
        move_b(postinc(1), dn(6));
        move_b(dn(6), disp(0, object::LANE));
        // The depth is a long with its whole part in the upper word. Clearing the long first
        // leaves the fraction at zero when the lane's word is written.
        clr_l(disp(0, object::DEPTH));
        move_w(dn(6), dn(5));
        add_w(dn(5), dn(5));
        lea(absl(LANE_DEPTHS), 6);
        move_w(index(6, 0, xd_w(5)), disp(0, object::DEPTH));
        movea_l(ram(P::type), 3);
        btst(imm(4), disp(3, 25));
        bool fixed = S == 0 ? !bcc(EQ) : !bcc_w(EQ);
        if (fixed) {
            // Fixed-position class.
            move_w(dn(2), disp(0, object::FRAME_SET));
            addq_w(5, disp(0, object::FRAME_SET));
            // The order of the two writes matters from the second pass on: the second object first
            // gets $FFFF like the others and is then set back to 0. Three figures end with frames
            // $FFFF, 0, $FFFF.
            move_w(imm(0xFFFF), disp(0, object::FRAME));
            clr_w(absl(P::second_frame));
            // The figure gets the halt handler first, then the first object's handler is written
            // from the table entry of row D1. In the other order the first figure would overwrite
            // its own table handler and stay halted.
            move_l(imm(FIGURE_HALT), ind(0));
            move_w(dn(1), dn(5));
            add_w(dn(5), dn(5));
            add_w(dn(5), dn(5));
            lea(absl(0x0180A6), 6);
            move_l(index(6, 0, xd_w(5)), ram(P::first));
            move_w(dn(2), dn(5));
            // Position records are 6 bytes: x at +0, y at +2 and a count byte at +5, stored 6
            // higher in the target block. Index 3 reads from offset 18.
            mulu(imm(6), 5);
            lea(absl(0x017FD4), 6);
            if (S == 0) {
                move_w(index(6, 0, xd_w(5)), disp(0, object::SCREEN_X));
            } else {
                // $240 is $1C0 plus 128, because this x is used without the 128 added to a
                // formation x. A table value of 168 becomes 408 on side 1.
                move_w(imm(0x240), dn(4));
                sub_w(index(6, 0, xd_w(5)), dn(4));
                far_side_shift(4, 0x015D18);
                move_w(dn(4), disp(0, object::SCREEN_X));
            }
            move_w(index(6, 2, xd_w(5)), disp(0, object::SCREEN_Y));
            move_b(index(6, 5, xd_w(5)), ram(P::target_block));
            addq_b(6, ram(P::target_block));
            move_b(imm(FIXED_FIGURE_FLAGS), disp(0, object::FLAGS));
            move_b(imm(3), disp(0, object::STATE));
            // The test takes its shot kind in D1.b, where the figure-set row lies. Without the
            // save, FIGURE_ROW below and the table lookups of later figures would use the shot
            // kind as row.
            move_w(dn(1), predec(7));
            move_b(ram(P::other_shot), dn(1));
            KIT_CALL(P::shot_test, bsr_w, 0x015DC6);
            if (!bcc(NE))
                move_b(imm(4), disp(0, object::STATE));
            at(P::after_test);
            move_w(postinc(7), dn(1));
            move_b(imm(150), disp(0, object::STAGE_TIMER));
            // The x word, y byte and lane byte have been read; skipping 2 more completes the
            // 6-byte FormationRecord, so A1 is at the next one.
            addq_l(2, an(1));
            bra();
        } else {
            // Ordinary figure.
            at(P::ordinary);
            move_w(imm(P::frame_set), disp(0, object::FRAME_SET));
            move_w(dn(6), disp(0, object::FRAME));
            move_b(ram(P::count_code), ram(P::target_block));
            btst(imm(1), disp(3, 25));
            if (!bcc(EQ))
                clr_b(ram(P::target_block));
            at(P::bit1_clear);
            // Rows hold four handlers, one per lane: row 2, lane 3 gives (2 * 4 + 3) * 4 = 44.
            // Side 1's table starts 224 bytes after side 0's, so side 0 rows above 13 would read
            // from it.
            move_w(dn(1), dn(5));
            lsl_w(2, 5);
            add_b(dn(6), dn(5));
            lsl_w(2, 5);
            lea(absl(P::handlers), 6);
            move_l(index(6, 0, xd_w(5)), ind(0));
            move_b(imm(140), disp(0, object::STAGE_TIMER));
            KIT_CALL(P::both_test, bsr_w, 0x015DD8);
            if (!bcc(EQ))
                move_b(imm(40), disp(0, object::STAGE_TIMER));
            at(P::after_both);
            addq_l(2, an(1));
        }
        at(P::common);
        clr_w(disp(0, object::DEPTH_STEP));
        move_b(ram(GFX_CHOICE), disp(0, object::GFX_CHOICE));
        clr_l(disp(0, object::Y_SPEED));
        // A countdown of 1 reaches zero at the next frame step, so the figure's handler runs there
        // without a wait.
        move_b(imm(1), disp(0, object::COUNTDOWN));
        clr_l(disp(0, object::SCRIPT));
        move_b(dn(1), disp(0, object::FIGURE_ROW));
        lea(disp(0, OBJECT_SIZE), 0);
    } while (dbf(0));
    at(P::end);
    KIT_RTS();
}

} // namespace

// $015B2C: side 0's figures from A0.
void battle_objects_start_side0() { objects_start<0>(); }

// $015C64: side 1's figures from $FFD380.
void battle_objects_start_side1() { objects_start<1>(); }

// $015DC6: Z set when D1.b is 26, 27 or 28.
void shot_kind_26_to_28_test()
{
    // The answer is the Z flag of the last compare made. For 27 the second compare sets it and the
    // third is skipped; code added before the return must leave the flags alone.
    cmpi_b(26, dn(1));
    if (!bcc(EQ)) {
        cmpi_b(27, dn(1));
        if (!bcc(EQ))
            cmpi_b(28, dn(1));
    }
    at(0x015DD6);
    KIT_RTS();
}

// $015DD8: Z clear when the display is an exchange and both sides' types have bit 1 of +25.
void both_sides_type_bit1_test()
{
    tst_b(ram(STRIKE_FLAG));
    if (!bcc(EQ)) {
        // The test above has just cleared Z for a non-zero flag, so Z is set by hand to report no.
        ori_sr(0x0004);
        KIT_RTS();
    }
    at(0x015DE4);
    movea_l(ram(TYPE_SIDE0), 6);
    btst(imm(1), disp(6, 25));
    // If side 0's type lacks the bit, Z is already set and stands as the answer; side 1's type is
    // looked at only when the bit was found.
    if (!bcc(EQ)) {
        movea_l(ram(TYPE_SIDE1), 6);
        btst(imm(1), disp(6, 25));
    }
    at(0x015DFA);
    KIT_RTS();
}

// $015DFC: starts the effect objects of the battle object at A0, one after the other from +32,
// until its count +47 runs out.
void battle_side_effects_start()
{
    moveq(0, 7);
    // The loop tests its count at the end, so a count of 0 must be caught here; it would wrap to
    // 255 and start 256 effects.
    tst_b(disp(0, object::EFFECTS_LEFT));
    if (!bcc(EQ)) {
        movea_l(disp(0, object::LINK), 1);
        do {
            at(0x015E08);
            KIT_CALL(0x015E08, bsr_w, EFFECT_OBJECT_START);
            lea(disp(1, OBJECT_SIZE), 1);
            // The count is lowered in the object itself and ends at 0, so a second call starts
            // nothing until it is set again. The loop relies on A0 and A1 surviving the start
            // routine.
            subq_b(1, disp(0, object::EFFECTS_LEFT));
        } while (bcc(NE));
    }
    at(0x015E16);
    KIT_RTS();
}
