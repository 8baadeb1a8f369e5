// The unit layer of the map view: the units in the window listed, drawn into their cells'
// tile slots and shown in plane A or as sprite objects by their terrain; and the updates of a
// one-cell scroll.
#include "game/map_view/map_view_kit.h"
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;
using namespace map_view_kit;

namespace {
constexpr uint32_t VDP_DATA = 0xC00000;
constexpr uint32_t VDP_CONTROL = 0xC00004;

// D<n> := the VDP's VRAM write command for the byte address in the low word of D<n>.
void vram_write_command(int n)
{
    andi_l(0xFFFF, dn(n));
    lsl_l(2, n);
    lsr_w(2, n);
    addi_w(0x4000, dn(n));
    swap(n);
}
} // namespace

// $01293E: the upper object pool rebuilt, UnitsInView listed and each listed unit drawn.
void draw_view_units()
{
    KIT_CALL(0x01293E, bsr_w, 0x01440C);
    KIT_CALL(0x012942, bsr_w, 0x012D4A);
    lea(ram(UNITS_IN_VIEW), 2);
    moveq(119, 7);
    do {
        kit::at(0x01294C);
        move_w(postinc(2), dn(0));
        if (bcc(EQ))
            continue;
        andi_w(0x7FFF, dn(0));
        mulu(imm(24), 0);
        lea(ram(UNIT_RECORDS), 0);
        adda_l(dn(0), 0);
        move_w(dn(7), predec(7));
        KIT_CALL(0x012960, bsr_w, 0x012B3A);
        move_w(postinc(7), dn(7));
    } while ((kit::at(0x012966), dbf(7)));
    KIT_RTS();
}

// $012D4A: UnitsInView := $8000 + index of the units standing in the 12 x 10 window, not
// aboard, not hidden (nor the unit in hand while its cargo is chosen); the highest index wins.
void build_units_in_view()
{
    constexpr uint32_t next = 0x012DB2;
    lea(ram(UNITS_IN_VIEW), 6);
    moveq(59, 7);
    do {
        kit::at(0x012D50);
        clr_l(postinc(6));
    } while (dbf(7));
    lea(ram(UNIT_RECORDS), 5);
    moveq(0, 7);
    do {
        kit::at(0x012D5C);
        moveq(0, 6);
        move_b(ind(5), dn(6));
        sub_b(ram(ORIGIN_ROW), dn(6));
        if (bcc(CS))
            continue;
        cmpi_b(10, dn(6));
        if (bcc(CC))
            continue;
        moveq(0, 5);
        move_b(disp(5, unit::COLUMN), dn(5));
        sub_b(ram(ORIGIN_COLUMN), dn(5));
        if (bcc(CS))
            continue;
        cmpi_b(12, dn(5));
        if (bcc(CC))
            continue;
        btst(imm(4), disp(5, unit::STATUS));
        if (bcc(NE))
            continue;
        tst_b(disp(5, unit::FLAGS));
        if (bcc(MI))
            continue;
        cmpi_b(2, absl(CURSOR_STATE));
        if (!bcc(NE)) {
            cmpa_l(ram(CURRENT_UNIT), 5);
            if (bcc(EQ))
                continue;
        }
        kit::at(next - 22);
        mulu(imm(12), 6);
        add_w(dn(5), dn(6));
        add_w(dn(6), dn(6));
        lea(ram(UNITS_IN_VIEW), 6);
        move_w(dn(7), dn(5));
        ori_w(0x8000, dn(5));
        move_w(dn(5), index(6, 0, xd_w(6)));
    } while ((kit::at(next), lea(disp(5, 24), 5), addq_w(1, dn(7)), cmpi_w(256, dn(7)), bcc(CS)));
    KIT_RTS();
}

// $012B3A: the unit at A0 into its cell's tile slot, shown in plane A or by a sprite object
// as its terrain says, with the overlay pattern of its status.
void draw_view_unit()
{
    KORV_TAKE_STACK_DROP();
    type_record_of(0, 0, 1);
    moveq(0, 1);
    move_b(disp(0, unit::COLUMN), dn(1));
    moveq(0, 2);
    move_b(ind(0), dn(2));
    // Slot tile t = 226 + 6 (c mod 12) + 72 (r mod 10); W = t + palette line x $2000.
    move_w(dn(1), dn(3));
    divu(imm(12), 3, 0x012B58);
    swap(3);
    mulu(imm(6), 3);
    move_w(dn(2), dn(4));
    divu(imm(10), 4, 0x012B64);
    swap(4);
    mulu(imm(72), 4);
    add_w(dn(4), dn(3));
    addi_w(226, dn(3));
    moveq(0, 4);
    move_b(disp(0, unit::ARMY), dn(4));
    lsr_b(1, 4);
    ror<W>(3, 4);
    add_w(dn(4), dn(3));
    move_w(dn(3), dn(6));
    lsl_w(5, 6);
    cell_sprite_flag(4, 5);
    constexpr uint32_t sprite = 0x012BF6, pattern = 0x012C6A;
    if (!bcc(NE)) {
        plane_a_cell(5, 0x012BAA);
        moveq(2, 7);
        do {
            kit::at(0x012BCA);
            move_w(index(3, 0, xd_w(5)), dn(4));
            andi_w(0x8000, dn(4));
            or_w(dn(3), dn(4));
            move_w(dn(4), index(3, 0, xd_w(5)));
            addq_w(1, dn(3));
            move_w(index(5, 0, xd_w(5)), dn(4));
            andi_w(0x8000, dn(4));
            or_w(dn(3), dn(4));
            move_w(dn(4), index(5, 0, xd_w(5)));
            addq_w(1, dn(3));
            addq_w(2, dn(5));
            andi_w(0x7F, dn(5));
        } while (dbf(7));
        bra();
    } else {
        kit::at(sprite);
        movea_l(absl(FREE_OBJECTS), 5);
        // An empty free list has no record to take: the unit gets no sprite.
        if ((areg(5) & 0xFFFFFF) != 0) {
            move_l(disp(5, O_LINK), absl(FREE_OBJECTS));
            move_b(dn(1), dn(4));
            sub_b(absl(ORIGIN_COLUMN), dn(4));
            andi_w(0xFF, dn(4));
            mulu(imm(24), 4);
            addi_w(138, dn(4));
            btst(imm(0), dn(2));
            if (!bcc(EQ))
                addi_w(12, dn(4));
            kit::at(0x012C22);
            move_w(dn(4), disp(5, O_X));
            move_b(dn(2), dn(4));
            sub_b(absl(ORIGIN_ROW), dn(4));
            andi_w(0xFF, dn(4));
            lsl_w(4, 4);
            addi_w(136, dn(4));
            move_w(dn(4), disp(5, O_Y));
            move_w(imm(2), disp(5, O_FRAME));
            clr_w(disp(5, O_SET));
            move_b(imm(0x81), disp(5, O_FLAGS));
            move_w(dn(3), dn(4));
            move_w(dn(2), dn(5));
            lsl_w(6, 5);
            add_w(dn(1), dn(5));
            lea(absl(CELL_FLAGS), 4);
            btst(imm(6), index(4, 0, xd_w(5)));
            if (!bcc(EQ))
                ori_w(0x8000, dn(4));
            kit::at(0x012C66);
            move_w(dn(4), disp(5, O_ATTR));
        }
    }
    kit::at(pattern);
    moveq(0, 4);
    btst(imm(7), disp(0, unit::STATUS));
    if (!bcc(EQ))
        addq_w(1, dn(4));
    kit::at(0x012C76);
    btst(imm(5), disp(0, unit::STATUS));
    if (!bcc(EQ))
        addq_w(2, dn(4));
    kit::at(0x012C80);
    tst_b(absl(ARMY_COLOUR_SETTING));
    if (!bcc(EQ)) {
        tst_w(dn(4));
        if (!bcc(NE)) {
            movea_l(an(1), 0);
            move_w(dn(6), dn(0));
            KORV_HAND_BACK_STACK_DROP();
            bra_w();
            KIT_TAIL(0x012D00);
        }
        kit::at(0x012C94);
        addq_w(3, dn(4));
    }
    kit::at(0x012C96);
    move_l(an(2), predec(7));
    mulu(imm(192), 4);
    lea(absl(OVERLAY_MASKS), 4);
    adda_l(dn(4), 4);
    lea(absl(OVERLAY_PATTERNS), 5);
    adda_l(dn(4), 5);
    move_w(dn(6), dn(5));
    vram_write_command(5);
    lea(absl(VDP_DATA), 6);
    move_l(dn(5), disp(6, 4));
    moveq(0, 0);
    move_w(disp(1, unit_type::PICTURE), dn(0));
    mulu(imm(12), 0);
    lea(absl(UNIT_GRAPHIC_TILES), 2);
    adda_l(dn(0), 2);
    moveq(5, 7);
    do {
        kit::at(0x012CDC);
        moveq(0, 0);
        move_w(postinc(2), dn(0));
        lsl_l(5, 0);
        lea(absl(UNIT_TILE_ART), 3);
        adda_l(dn(0), 3);
        moveq(7, 1);
        do {
            kit::at(0x012CEC);
            move_l(postinc(3), dn(0));
            and_l(postinc(4), dn(0));
            or_l(postinc(5), dn(0));
            move_l(dn(0), ind(6));
        } while (dbf(1));
    } while (dbf(7));
    movea_l(postinc(7), 2);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $012D00: the six tiles of the type A0's graphic unchanged to VRAM from the address D0.w.
void upload_unit_tiles()
{
    moveq(0, 1);
    move_w(disp(0, unit_type::PICTURE), dn(1));
    mulu(imm(12), 1);
    lea(absl(UNIT_GRAPHIC_TILES), 6);
    adda_l(dn(1), 6);
    vram_write_command(0); // D0 is the tile number from here on
    move_l(dn(0), absl(VDP_CONTROL));
    moveq(5, 7);
    do {
        kit::at(0x012D2A);
        moveq(0, 0);
        move_w(postinc(6), dn(0));
        lsl_l(5, 0);
        lea(absl(UNIT_TILE_ART), 5);
        adda_l(dn(0), 5);
        moveq(7, 1);
        do {
            kit::at(0x012D3A);
            move_l(postinc(5), absl(VDP_DATA));
        } while (dbf(1));
    } while (dbf(7));
    KIT_RTS();
}

// $012A30: draws the unit of the UnitsInView entry at A2 (A2 += 2), then puts the empty-cell
// picture back into plane A at the departed cell (D2 row, D1 column) unless its terrain is of
// the sprite kind.
void scroll_units_cell()
{
    constexpr uint32_t done = 0x012AF2;
    movem_l_to(D(1, 2) | D(7, 7), predec(7));
    move_w(postinc(2), dn(0));
    if (!bcc(EQ)) {
        andi_w(0x7FFF, dn(0));
        mulu(imm(24), 0);
        lea(absl(UNIT_RECORDS), 0);
        adda_l(dn(0), 0);
        KIT_CALL(0x012A48, bsr_w, 0x012B3A);
    }
    kit::at(0x012A4C);
    movem_l_from(postinc(7), D(1, 2) | D(7, 7));
    cell_sprite_flag(3, 4);
    if (bcc_w(NE)) {
        kit::at(done);
        KIT_RTS();
    }
    plane_a_cell(4, 0x012A78);
    // P: the top-left word's priority bit, for all six words.
    moveq(0, 6);
    tst_w(index(3, 0, xd_w(4)));
    if (!bcc(PL))
        move_w(imm(0x8000), dn(6));
    kit::at(0x012AA2);
    tst_b(absl(ARMY_COLOUR_SETTING));
    if (!bcc(NE)) {
        // Tiles 968-973, top then bottom of each tile column.
        addi_w(0x03C8, dn(6));
        for (int k = 0; k < 3; ++k) {
            move_w(dn(6), index(3, 0, xd_w(4)));
            addq_w(1, dn(6));
            move_w(dn(6), index(5, 0, xd_w(4)));
            if (k == 2)
                break;
            addq_w(1, dn(6));
            addq_w(2, dn(4));
            andi_w(0x7F, dn(4));
        }
        KIT_RTS();
    }
    kit::at(0x012ADE);
    moveq(2, 0);
    do {
        kit::at(0x012AE0);
        move_w(dn(6), index(3, 0, xd_w(4)));
        move_w(dn(6), index(5, 0, xd_w(4)));
        addq_w(2, dn(4));
        andi_w(0x7F, dn(4));
    } while (dbf(0));
    kit::at(done);
    KIT_RTS();
}

namespace {
// The shared body of the four scroll updates: D1 column, D2 row of the departed line's first
// cell (after `adjust`), A2 the entered line's first entry, `cells` cells along a row
// (down_column false) or down a column. True when the routine must return at once.
template <class Adjust>
bool scroll_units_line(uint32_t site, uint32_t first_entry, int cells, bool down_column, uint32_t loop_site, Adjust adjust)
{
    clr_b(ram(DISPLAY_READY));
    MV_HELPER_CALL(site, bsr_w, 0x012D4A);
    moveq(0, 1);
    move_b(ram(ORIGIN_COLUMN), dn(1));
    moveq(0, 2);
    move_b(ram(ORIGIN_ROW), dn(2));
    adjust();
    lea(ram(first_entry), 2);
    moveq(static_cast<int8_t>(cells - 1), 7);
    do {
        kit::at(loop_site);
        MV_HELPER_CALL(loop_site, bsr_w, 0x012A30);
        if (down_column) {
            lea(disp(2, 22), 2);
            addq_w(1, dn(2));
        } else {
            addq_w(1, dn(1));
        }
    } while (dbf(7));
    move_b(imm(1), ram(DISPLAY_READY));
    return false;
}
} // namespace

// $01296C: after the view moved up: the new top row's units; the row that left at the bottom.
void scroll_units_up()
{
    if (scroll_units_line(0x012970, UNITS_IN_VIEW, 12, false, 0x01298A, [] { addi_b(10, dn(2)); }))
        return;
    KIT_RTS();
}

// $01299C: after the view moved down: the new bottom row's units; the row that left at the top.
void scroll_units_down()
{
    if (scroll_units_line(0x0129A0, UNITS_IN_VIEW + 9 * 24, 12, false, 0x0129B8, [] { subq_w(1, dn(2)); }))
        return;
    KIT_RTS();
}

// $0129CA: after the view moved left: the new left column's units; the column that left.
void scroll_units_left()
{
    if (scroll_units_line(0x0129CE, UNITS_IN_VIEW, 10, true, 0x0129E8, [] { addi_b(12, dn(1)); }))
        return;
    KIT_RTS();
}

// $0129FE: after the view moved right: the new right column's units; the column that left.
void scroll_units_right()
{
    if (scroll_units_line(0x012A02, UNITS_IN_VIEW + 22, 10, true, 0x012A1A, [] { subq_w(1, dn(1)); }))
        return;
    KIT_RTS();
}
