// The list animation of the offer window (a block of plane A's buffer moved one cell a step
// through the work buffer), unit availability by date and the per-kind production list.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/production_kit.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {

constexpr uint32_t LIST_TOP = cell(PLANE_A, 1, 12);   // $FF8098
constexpr uint32_t NEW_PANEL = cell(PLANE_A, 21, 26); // $FF8AB4
constexpr uint32_t WORK_ROW = 13 * 2;                 // one row of the scroll block in the work buffer

// Mend: the scroll carries the list's top rows above plane A's first row, where the block
// swap would write into the fog bytes below the buffer. The rows above the plane are left out
// of the swap (the work buffer keeps them), so the plane's rows show the same; A0/A1 come back
// as the unclipped step left them.
struct ClipAbovePlane {
    uint32_t a0 = 0, a1 = 0;
    bool clipped = false;
    void before()
    {
        a0 = areg(0), a1 = areg(1);
        uint32_t top = areg(1) & 0xFFFFFF;
        if (top >= PLANE_A || top < PLANE_A - 20 * 128)
            return;
        uint32_t rows = (PLANE_A - top + 127) / 128;
        clipped = true;
        areg(0) += rows * WORK_ROW;
        areg(1) += rows * 128;
        set_d_w(2, d_w(2) - rows);
    }
    void after()
    {
        if (clipped)
            areg(0) = a0, areg(1) = a1;
        clipped = false;
    }
};

// One step of a moving block at `head` (the loop's first instruction): the block at A1
// exchanged with the work buffer, A1 moved by `move` bytes, exchanged again, four frames.
// D1/D2 = the block's columns - 1 and rows - 1. True when the routine must leave.
bool block_step(uint32_t head, int8_t columns, int8_t rows, int16_t move, ClipAbovePlane* clip = nullptr)
{
    for (int swap = 0; swap < 2; ++swap) {
        if (swap == 1)
            lea(disp(1, move), 1);
        lea(ram(WORK_AREA), 0);
        moveq(columns, 1);
        moveq(rows, 2);
        if (clip)
            clip->before();
        uint32_t site = head + 8 + 16 * static_cast<uint32_t>(swap);
        ::kit::note_call(site, jsr(EA_ABSW), 0x0050B2);
        if (korv_jsr(site, 0x0050B2, site + 4, jsr(EA_ABSW).cycles, dispatch_slot<0x0050B2>())) // swap_word_blocks
            return true;
        ::kit::note_returned(site + 4);
        if (clip)
            clip->after();
    }
    uint32_t wait = head + 28;
    ::kit::note_call(wait, bsr_w, 0x00981C);
    if (korv_jsr(wait, 0x00981C, wait + 4, bsr_w.cycles, dispatch_slot<0x00981C>())) // wait_four_frames
        return true;
    ::kit::note_returned(wait + 4);
    return false;
}

} // namespace

// $00974E: the kind's whole list (13 x 20 cells from row 1, column 12) up by one entry, a row
// a step.
void production_list_scroll_up()
{
    lea(absl(LIST_TOP), 1);
    moveq(4, 7);
    ClipAbovePlane clip;
    do {
        at(0x009756);
        if (block_step(0x009756, 12, 19, -128, &clip))
            return;
    } while (dbf(7));
    KIT_RTS();
}

// $00977C: the entry at list position D0 (14 x 5 cells) out to the left, a column a step.
void production_entry_slide_left()
{
    mulu(imm(640), 0);
    lea(absl(LIST_TOP), 1);
    adda_w(dn(0), 1);
    moveq(12, 7);
    do {
        at(0x00978A);
        if (block_step(0x00978A, 13, 4, -2))
            return;
    } while (dbf(7));
    KIT_RTS();
}

// $0097B0: the new type's panel (13 x 5 cells from row 21, column 26) up to list position D0
// (0-3) and then left into the list.
void production_entry_move_in()
{
    lea(ram(WORK_AREA), 6);
    move_w(imm(129), dn(6));
    do {
        at(0x0097B8);
        move_l(imm(BLANK_CELLS), postinc(6));
    } while (dbf(6));
    mulu(imm(5), 0);
    moveq(19, 7);
    sub_w(dn(0), dn(7));
    lea(absl(NEW_PANEL), 1);
    do {
        at(0x0097D0);
        if (block_step(0x0097D0, 12, 4, -128))
            return;
    } while (dbf(7));
    moveq(13, 7);
    do {
        at(0x0097F6);
        if (block_step(0x0097F6, 12, 4, -2))
            return;
    } while (dbf(7));
    KIT_RTS();
}

// $00981C: four V-blank waits.
void wait_four_frames()
{
    KIT_CALL(0x00981C, jsr(EA_ABSW), 0x005AC6); // wait_vblank
    KIT_CALL(0x009820, jsr(EA_ABSW), 0x005AC6);
    KIT_CALL(0x009824, jsr(EA_ABSW), 0x005AC6);
    jmp(absw(0x5AC6));
    KIT_TAIL(0x005AC6);
}

// $00982C: clears the availability bitmap, then marks every type dated before the current
// month as buildable.
void unit_types_available_update()
{
    lea(absl(AVAILABILITY_BITMAP), 6);
    move_w(imm(45), dn(7));
    do {
        at(0x009836);
        clr_l(postinc(6));
    } while (dbf(7));
    lea(absl(DEV_RECORDS), 6);
    moveq(0, 7);
    move_w(imm(TYPE_COUNT - 1), dn(6));
    do {
        at(0x009848);
        move_w(absl(DATE), dn(1));
        cmp_w(disp(6, dev::DATE), 1);
        if (!bcc(LS)) {
            move_w(dn(7), dn(0));
            moveq(1, 1);
            KIT_CALL(0x009858, bsr_w, 0x009A28); // unit_type_avail_set
        }
        at(0x00985C);
        lea(disp(6, DEV_SIZE), 6);
        addq_w(1, dn(7));
    } while (dbf(6));
    KIT_RTS();
}

// $009868: marks the types of builder groups other than 0 dated before the current month as
// buildable, keeping the other entries.
void unit_types_available_mark()
{
    lea(absl(DEV_RECORDS), 6);
    moveq(0, 7);
    move_w(imm(TYPE_COUNT - 1), dn(6));
    do {
        at(0x009874);
        move_w(absl(DATE), dn(1));
        cmp_w(disp(6, dev::DATE), 1);
        if (!bcc(LS)) {
            tst_b(disp(6, dev::BUILDER));
            if (!bcc(EQ)) {
                move_w(dn(7), dn(0));
                moveq(1, 1);
                KIT_CALL(0x00988A, bsr_w, 0x009A28); // unit_type_avail_set
            }
        }
        at(0x00988E);
        lea(disp(6, DEV_SIZE), 6);
        addq_w(1, dn(7));
    } while (dbf(6));
    KIT_RTS();
}

// $00989A: ProductionSlots for the current army: per kind, the buildable types of its
// country and the map by level above position 0, as many as the country's count allows.
void production_list_build()
{
    lea(ram(PRODUCTION_SLOTS), 6);
    move_w(imm(255), dn(7));
    do {
        at(0x0098A2);
        move_w(imm(NO_TYPE), postinc(6));
    } while (dbf(7));
    movea_l(ram(CURRENT_ARMY), 3);
    moveq(0, 0);
    move_b(disp(3, army::COUNTRY), dn(0));
    move_w(dn(0), dn(5)); // the country for the builder masks
    mulu(imm(KIND_ROW), 0);
    lea(absl(KIND_POSITION_COUNTS), 2);
    adda_w(dn(0), 2);
    lea(absl(DEV_RECORDS), 6);
    lea(absl(unit_type::TABLE), 4);
    moveq(0, 7);
    do {
        at(0x0098D0);
        do {
            move_w(dn(7), dn(0));
            KIT_CALL(0x0098D2, bsr_w, 0x009A06); // unit_type_avail_get
            cmpi_w(1, dn(0));
            if (bcc_w(NE))
                break;
            moveq(0, 0);
            move_b(disp(6, dev::BUILDER), dn(0));
            lsl_w(2, 0);
            lea(absl(BUILDER_MASKS), 3);
            move_l(index(3, 0, xd_w(0)), dn(0));
            btst(dn(5), dn(0));
            if (bcc_w(EQ))
                break;
            if (!map_screen::kind_permitted(3, 0, 3))
                break;
            move_b(ind(6), dn(4)); // d: the level
            if (bcc_w(MI))
                break;
            // A5 := the kind's four positions.
            if (!map_screen::level_above_position_0(3, 4, 3, 0x009932))
                break;
            move_b(index(2, 0, xd_w(3)), dn(2)); // n: the country's count of the kind
            if (bcc_w(EQ))
                break;
            // Room: a level n or more above position 0 drops the oldest types.
            for (;;) {
                at(0x00993A);
                cmp_b(dn(2), 4);
                if (bcc(CS))
                    break;
                cmpi_b(2, dn(2));
                if (!bcc(CS)) {
                    moveq(0, 0);
                    move_b(dn(2), dn(0));
                    subq_w(2, dn(0));
                    movea_l(an(5), 3);
                    do {
                        at(0x00994C);
                        move_w(disp(3, 2), postinc(3));
                    } while (dbf(0));
                    move_w(imm(NO_TYPE), ind(3));
                }
                at(0x009958);
                subq_b(1, dn(4));
                bra();
            }
            // Place: an empty position, or one whose type is not dated later.
            at(0x00995C);
            andi_w(0xFF, dn(4));
            add_w(dn(4), dn(4));
            move_w(index(5, 0, xd_w(4)), dn(0));
            if (!bcc(MI)) {
                mulu(imm(DEV_SIZE), 0);
                lea(absl(DEV_RECORDS), 3);
                adda_l(dn(0), 3);
                move_w(disp(6, dev::DATE), dn(0));
                cmp_w(disp(3, dev::DATE), 0);
                if (bcc(CS))
                    break;
            }
            at(0x00997E);
            move_w(dn(7), index(5, 0, xd_w(4)));
        } while (false);
        at(0x009982);
        lea(disp(6, DEV_SIZE), 6);
        lea(disp(4, unit_type::SIZE), 4);
        addq_w(1, dn(7));
        cmpi_w(TYPE_COUNT, dn(7));
    } while (bcc_w(CS));
    KIT_RTS();
}

// $009A06: D0.w := the availability entry (0-3) of type D0.w.
void unit_type_avail_get()
{
    movem_l_to(D(6, 6) | A(6, 6), predec(7));
    lea(ram(AVAILABILITY_BITMAP), 6);
    move_w(dn(0), dn(6));
    andi_w(3, dn(6));
    add_w(dn(6), dn(6));
    lsr_w(2, 0);
    move_b(index(6, 0, xd_w(0)), dn(0));
    shift_r<B, alu::lsr>(6, 0);
    andi_w(3, dn(0));
    movem_l_from(postinc(7), D(6, 6) | A(6, 6));
    KIT_RTS();
}

// $009A28: the availability entry of type D0.w := D1.b (0-3); D0.w is left as type / 4.
void unit_type_avail_set()
{
    movem_l_to(D(5, 6) | A(6, 6), predec(7));
    lea(ram(AVAILABILITY_BITMAP), 6);
    move_w(dn(0), dn(6));
    andi_w(3, dn(6));
    add_w(dn(6), dn(6));
    lsr_w(2, 0);
    move_b(index(6, 0, xd_w(0)), dn(5));
    shift_r<B, alu::ror>(6, 5);
    andi_b(0xFC, dn(5));
    or_b(dn(1), dn(5));
    shift_r<B, alu::rol>(6, 5);
    move_b(dn(5), index(6, 0, xd_w(0)));
    movem_l_from(postinc(7), D(5, 6) | A(6, 6));
    KIT_RTS();
}
