// The whole-map bitmap: 4 x 3-pixel cell pictures drawn straight into VRAM by read-modify-write,
// a terrain bitmap on plane B and an overlay bitmap (units, hidden cells) on plane A.
#include "game/drawing/drawing_ram.h"
#include "game/drawing/drawing_routines.h"

using namespace kit;
using namespace drawing_ram;

namespace {
constexpr uint16_t CELL_SAVED = D(0, 2);
constexpr uint32_t DRAW_CELL = 0x01359A;
constexpr uint32_t PLOT_CELL_PICTURE = 0x0135D8;

// 24 rows of 33 name words from A1 (rows 128 bytes apart), each 24 more than the one before,
// the first word D2.w; the next row's first word 1 greater.
void name_block(uint32_t row_head, bool long_forms)
{
    if (long_forms)
        move_w(imm(23), dn(4));
    else
        moveq(23, 4);
    do {
        kit::at(row_head);
        movea_l(an(1), 0);
        move_w(dn(2), dn(3));
        if (long_forms)
            move_w(imm(32), dn(6));
        else
            moveq(32, 6);
        do {
            kit::at(row_head + (long_forms ? 8 : 6));
            move_w(dn(3), postinc(0));
            addi_w(24, dn(3));
        } while (dbf(6));
        if (long_forms)
            adda_l(imm(128), 1);
        else
            lea(disp(1, 128), 1);
        addq_w(1, dn(2));
    } while (dbf(4));
}

// D7.w + 1 words of 0 to the data port at A5.
void clear_words(uint32_t head)
{
    moveq(0, 6);
    do {
        kit::at(head);
        move_w(dn(6), ind(5));
    } while (dbf(7));
}

// One picture row: the long at D0 read, byte (shift D4) replaced by the next picture byte, written back.
void modify_row()
{
    move_l(dn(0), dn(6));
    lsl_l(2, 6);
    lsr_w(2, 6);
    swap(6);
    move_l(dn(6), ind(5));
    move_l(ind(6), dn(7));
    shift_r<L, alu::ror>(4, 7);
    move_b(postinc(0), dn(7));
    shift_r<L, alu::rol>(4, 7);
    move_l(dn(0), dn(6));
    andi_l(0x0000FFFF, dn(6));
    lsl_l(2, 6);
    lsr_w(2, 6);
    addi_w(0x4000, dn(6));
    swap(6);
    move_l(dn(6), ind(5));
    move_l(dn(7), ind(6));
}

void modify_half()
{
    modify_row();
    addq_l(4, dn(0));
    modify_row();
    addq_l(4, dn(0));
    modify_row();
}
} // namespace

// $0133D0: clears VRAM $0020-$C61F, loads the overlay palette and writes the overlay name block at A1.
void bitmap_view_name_table()
{
    move_b(imm(0), ram(DISPLAY_READY));
    lea(absl(VDP_DATA), 5);
    move_l(imm(0x40200000), absl(VDP_CONTROL));
    move_w(imm(0x62FF), dn(7));
    clear_words(0x0133EC);
    lea(absl(OVERLAY_PALETTE), 0);
    KIT_CALL(0x0133F8, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(imm(0xE319), dn(2));
    name_block(0x01340C, true);
    KIT_RTS();
}

// $01342C: the terrain name block at A1 + $1000 from D2.w, the terrain palette, the cleared
// terrain patterns, one frame, then every cell.
void bitmap_view_setup()
{
    move_w(dn(2), ram(TEXT_TILE_WORD));
    adda_l(imm(0x1000), 1);
    name_block(0x013438, false);
    lea(absl(TERRAIN_PALETTE), 0);
    KIT_CALL(0x013458, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_b(imm(0), ram(DISPLAY_READY));
    moveq(0, 0);
    move_w(ram(TEXT_TILE_WORD), dn(0));
    lsl_w(5, 0);
    lsl_l(2, 0);
    lsr_w(2, 0);
    addi_w(0x4000, dn(0));
    swap(0);
    lea(absl(VDP_DATA), 5);
    move_l(dn(0), disp(5, 4));
    move_w(imm(0x317F), dn(7));
    clear_words(0x013486);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_CALL(0x013492, jsr(EA_ABSL), FRAME_TICK);
    move_b(imm(0), ram(DISPLAY_READY));
    KIT_CALL(0x01349E, jsr(EA_ABSL), 0x0134AC);
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

// $0134AC: auto-increment 2, then the 4,096 cells in MapCells order.
void bitmap_view_draw_cells()
{
    move_w(imm(0x8F02), absl(VDP_CONTROL));
    moveq(0, 0);
    move_w(ram(TEXT_TILE_WORD), dn(0));
    lsl_w(5, 0);
    moveq(0, 2);
    do {
        kit::at(0x0134BE);
        move_l(dn(0), predec(7));
        moveq(0, 1);
        do {
            kit::at(0x0134C2);
            moveq(0, 3);
            KIT_CALL(0x0134C4, bsr_w, DRAW_CELL);
            addq_w(1, dn(1));
            moveq(2, 3);
            KIT_CALL(0x0134CC, bsr_w, DRAW_CELL);
            addq_w(1, dn(1));
            addi_l(768, dn(0));
            cmpi_b(64, dn(1));
        } while (bcc(NE));
        addq_w(1, dn(2));
        move_l(ind(7), dn(0));
        addi_l(12, dn(0));
        moveq(0, 1);
        do {
            kit::at(0x0134EA);
            moveq(1, 3);
            KIT_CALL(0x0134EC, bsr_w, DRAW_CELL);
            addq_w(1, dn(1));
            moveq(3, 3);
            KIT_CALL(0x0134F4, bsr_w, DRAW_CELL);
            addq_w(1, dn(1));
            addi_l(768, dn(0));
            cmpi_b(64, dn(1));
        } while (bcc(NE));
        addq_w(1, dn(2));
        move_l(postinc(7), dn(0));
        addi_l(24, dn(0));
        cmpi_b(64, dn(2));
    } while (bcc(NE));
    KIT_RTS();
}

// $013518: the unit palette, then a mark for every shown unit in the overlay bitmap.
void bitmap_view_plot_units()
{
    lea(absl(UNIT_PALETTE), 0);
    KIT_CALL(0x01351E, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_b(imm(0), ram(DISPLAY_READY));
    move_l(imm(UNITS), dn(1));
    do {
        kit::at(0x013530);
        movea_l(dn(1), 5);
        cmpi_b(0xFE, ind(5));
        if (bcc(CC))
            continue;
        btst(imm(7), disp(5, 16));
        if (bcc(NE))
            continue;
        moveq(0, 0);
        moveq(0, 3);
        move_b(disp(5, 1), dn(0));
        move_b(dn(0), dn(3));
        andi_w(1, dn(3));
        add_w(dn(3), dn(3));
        lsr_w(1, 0);
        mulu(imm(768), 0);
        moveq(0, 4);
        move_b(ind(5), dn(4));
        btst(imm(0), dn(4));
        if (!bcc(EQ))
            addq_w(1, dn(3));
        kit::at(0x013562);
        mulu(imm(12), 4);
        add_w(dn(4), dn(0));
        addi_w(0x6320, dn(0));
        moveq(0, 4);
        move_b(disp(5, 15), dn(4));
        lsr_w(1, 4);
        mulu(imm(6), 4);
        lea(absl(UNIT_PICTURES), 0);
        adda_w(dn(4), 0);
        KIT_CALL(0x013580, bsr_w, PLOT_CELL_PICTURE);
    } while ((kit::at(0x013584), addi_l(24, dn(1)), cmpi_l(UNITS + 256 * 24, dn(1)), bcc(NE)));
    move_b(imm(1), ram(DISPLAY_READY));
    KIT_RTS();
}

// $01359A: one cell at the VRAM long D0 (column D1.w, row D2.w, left byte D3.w), moved to the
// overlay when the fog switch is on and the cell is hidden.
void bitmap_view_draw_cell()
{
    movem_l_to(CELL_SAVED, predec(7));
    tst_b(ram(FOG_SWITCH));
    if (!bcc(EQ)) {
        move_w(dn(2), dn(6));
        lsl_w(6, 6);
        add_w(dn(1), dn(6));
        lea(absl(CELL_FLAGS), 0);
        tst_b(index(0, 0, xd_w(6)));
        if (!bcc(NE))
            addi_w(0x6300, dn(0));
    }
    kit::at(0x0135BA);
    move_l(dn(0), dn(4));
    KIT_CALL(0x0135BC, jsr(EA_ABSL), MAP_TERRAIN_AT);
    mulu(imm(6), 0);
    lea(absl(CELL_PICTURES), 0);
    adda_l(dn(0), 0);
    move_l(dn(4), dn(0));
    KIT_CALL(0x0135D0, bsr_s, PLOT_CELL_PICTURE);
    movem_l_from(postinc(7), CELL_SAVED);
    KIT_RTS();
}

// $0135D8: the 6-byte picture at A0 into the VRAM long D0 at byte D3.w (left pixels) and the
// byte after it, the next strip's byte 0 when D3 is 3.
void plot_cell_picture()
{
    lea(absl(VDP_DATA), 6);
    lea(absl(VDP_CONTROL), 5);
    moveq(3, 4);
    sub_w(dn(3), dn(4));
    mulu(imm(8), 4);
    modify_half();
    subi_w(8, dn(4));
    cmpi_w(3, dn(3));
    if (!bcc(EQ)) {
        subq_l(8, dn(0));
        bra();
    } else {
        kit::at(0x013676);
        addi_l(760, dn(0));
    }
    kit::at(0x01367C);
    modify_half();
    KIT_RTS();
}
