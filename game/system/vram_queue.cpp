// The map view's ring of plane rows into VRAM, and one DMA of a RAM run into VRAM.
#include "game/kit/kit.h"
#include "game/system/vram_command.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;
using vdp_dma::short_ram;

namespace {
constexpr uint32_t RING_OFFSET = 0xFFCD24; // tile rows
constexpr uint32_t RING_SOURCE = 0xFFCD26;
constexpr uint32_t RING_DESTINATION = 0xFFCD2A;
constexpr uint16_t RING_BYTES = 0x0C00;   // 24 rows of 128 bytes
constexpr uint16_t HIDDEN_BYTES = 0x0200; // the 4 rows not shown
constexpr uint16_t MAX_BYTES = 0x0A00;    // 20 rows

} // namespace

// $0059BE: the 20 visible rows of the ring at $FFCD26, from ring row $FFCD24 on, to VRAM at
// $FFCD2A: the rows up to the ring's end, then the wrapped rows right after them.
void plane_ring_transfer()
{
    move_l(short_ram(RING_SOURCE), dn(1));
    move_l(short_ram(RING_DESTINATION), dn(0));
    move_w(imm(RING_BYTES), dn(2));
    move_w(short_ram(RING_OFFSET), dn(4));
    lsl_w(7, 4);
    sub_w(dn(4), dn(2));
    add_w(dn(4), dn(1));
    KIT_CALL(0x0059D4, bsr_w, 0x0059F8);
    move_l(short_ram(RING_SOURCE), dn(1));
    move_l(short_ram(RING_DESTINATION), dn(0));
    move_w(short_ram(RING_OFFSET), dn(2));
    lsl_w(7, 2);
    move_w(imm(RING_BYTES), dn(4));
    sub_w(dn(2), dn(4));
    subi_w(HIDDEN_BYTES, dn(2));
    add_w(dn(4), dn(0));
    KIT_CALL(0x0059F2, bsr_w, 0x0059F8);
    KIT_RTS();
}

// $0059F8: DMA of D2.w bytes (at most $0A00; none when not positive) from D1 to VRAM D0.w,
// holding the Z80 bus while it starts; then the first word once more by the processor.
void vram_dma_from_ram()
{
    constexpr uint32_t CLAMPED = 0x005A08, RETURN = 0x005AA6;
    tst_w(dn(2));
    if (bcc_w(LE)) { // the RTS is past a short branch's reach
        at(RETURN);
        KIT_RTS();
    }
    cmpi_w(MAX_BYTES, dn(2));
    if (!bcc(CS))
        move_w(imm(MAX_BYTES), dn(2));
    at(CLAMPED);
    movea_l(dn(1), 5);
    lsr_w(1, 2);
    lea(absl(0xC00004), 6);
    move_w(imm(0x0100), absl(0xA11100));
    // length: registers 19 and 20
    move_w(dn(2), dn(6));
    andi_w(0x00FF, dn(2));
    lsr_w(8, 6);
    andi_w(0x00FF, dn(6));
    ori_w(0x9300, dn(2));
    ori_w(0x9400, dn(6));
    move_w(dn(2), ind(6));
    move_w(dn(6), ind(6));
    // source: registers 21, 22, 23
    lsr_l(1, 1);
    move_l(dn(1), dn(5));
    move_l(dn(1), dn(6));
    andi_w(0x00FF, dn(1));
    lsr_l(8, 5);
    andi_w(0x00FF, dn(5));
    lsr_l(8, 6);
    lsr_l(8, 6);
    andi_w(0x00FF, dn(6));
    ori_w(0x9500, dn(1));
    ori_w(0x9600, dn(5));
    ori_w(0x9700, dn(6));
    move_w(dn(1), ind(6));
    move_w(dn(5), ind(6));
    move_w(dn(6), ind(6));
    // destination with the DMA bit; the second word by way of the stack
    vdp_command::vram_write_to_d6();
    ori_w(0x0080, dn(6));
    swap(6);
    move_w(dn(6), ind(6));
    swap(6);
    move_w(dn(6), predec(7));
    do {
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_w(postinc(7), ind(6));
    move_w(imm(0), absl(0xA11100));
    vdp_command::vram_write_to_d6();
    move_l(dn(6), ind(6));
    move_w(ind(5), disp(6, -4));
    at(RETURN);
    KIT_RTS();
}
