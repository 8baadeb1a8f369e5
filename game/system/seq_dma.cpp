// The sequences' DMA transfers of fixed work-RAM buffers into VRAM, reached through the
// image's pointer table from the mode-6 V-blank routine.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t DMA_REQUEST = 0xFF013A;

struct Transfer {
    uint32_t length; // registers 20 and 19
    uint32_t source; // registers 22 and 21
    uint16_t command_high, command_low;
    uint32_t repeat; // a VRAM read set-up of the destination
    uint32_t buffer; // the source buffer's 68000 address
};

// One transfer under a Z80 bus request: the DMA starts with the popped second command word;
// then the repeat long and the buffer's first word, which the VDP discards.
void dma_transfer(const Transfer& t)
{
    lea(absl(0xC00004), 5);
    move_w(imm(0x0100), absl(0xA11100));
    move_l(imm(t.length), ind(5));
    move_l(imm(t.source), ind(5));
    move_w(imm(0x977F), ind(5));
    move_w(imm(t.command_high), ind(5));
    move_w(imm(t.command_low), predec(7));
    do {
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_w(postinc(7), ind(5));
    move_w(imm(0), absl(0xA11100));
    move_l(imm(t.repeat), ind(5));
    move_w(absl(t.buffer), disp(5, -4));
}

// The request byte is written 0 with MOVE.B #0 (no read first, as CLR would make): the
// members' spans only fit the longer form.
void dma_patterns(std::initializer_list<Transfer> transfers)
{
    move_b(imm(0), absl(DMA_REQUEST));
    for (const Transfer& t : transfers)
        dma_transfer(t);
    KIT_RTS();
}

void dma_plane(const Transfer& t)
{
    dma_transfer(t);
    KIT_RTS();
}
} // namespace

// $002F2E: $FF0800 to VRAM $7C80, $0FC0 words.
void seq_dma_patterns_7c80() { dma_patterns({{0x940F93C0, 0x96849500, 0x7C80, 0x0081, 0x3C800001, 0xFF0800}}); }

// $002FB2: $FF0800 to VRAM $6A00, $0A00 words.
void seq_dma_patterns_6a00() { dma_patterns({{0x940A9300, 0x96849500, 0x6A00, 0x0081, 0x2A000001, 0xFF0800}}); }

// $003004: $FF0800 to VRAM $0000, $3E00 words.
void seq_dma_patterns_large() { dma_patterns({{0x943E9300, 0x96849500, 0x4000, 0x0080, 0x00000000, 0xFF0800}}); }

// $0030A8: three runs from $FF0800 to VRAM $6E60, $76E0 and $6AE0.
void seq_dma_patterns_3()
{
    dma_patterns({
        {0x94049340, 0x96849500, 0x6E60, 0x0081, 0x2E600001, 0xFF0800},
        {0x941393D0, 0x96889550, 0x76E0, 0x0081, 0x36E00001, 0xFF10A0},
        {0x94019330, 0x969C9510, 0x6AE0, 0x0081, 0x2AE00001, 0xFF3820},
    });
}

// $00318A: $FF0800 to VRAM $0000, $1600 words.
void seq_dma_patterns_small() { dma_patterns({{0x94169300, 0x96849500, 0x4000, 0x0080, 0x00000000, 0xFF0800}}); }

// $00326E: $FF7000 to VRAM $C000, 4,096 bytes.
void seq_dma_plane_7000_c000() { dma_plane({0x94089300, 0x96B89500, 0x4000, 0x0083, 0x00000003, 0xFF7000}); }

// $0032B8: $FF8000 to VRAM $D000.
void seq_dma_plane_8000_d000() { dma_plane({0x94089300, 0x96C09500, 0x5000, 0x0083, 0x10000003, 0xFF8000}); }

// $00334C: $FFA000 to VRAM $D000.
void seq_dma_plane_a000_d000() { dma_plane({0x94089300, 0x96D09500, 0x5000, 0x0083, 0x10000003, 0xFFA000}); }

// $003396: $FFB000 to VRAM $C000.
void seq_dma_plane_b000_c000() { dma_plane({0x94089300, 0x96D89500, 0x4000, 0x0083, 0x00000003, 0xFFB000}); }
