#pragma once
// VDP state and its port operations (the bus calls these for $C00000-$C0000F).
#include <cstddef>
#include <cstdint>

struct VdpState {
    uint8_t vram[0x10000];
    uint16_t cram[64];   // stored masked with 0x0EEE
    uint16_t vsram[40];  // stored masked with 0x03FF
    uint8_t regs[24];
    uint8_t cmd_pending;
    uint8_t code;
    uint16_t address;
    uint8_t reserved0;
    uint8_t vblank;
    uint8_t hblank_toggle;
    uint8_t dma_busy;
    uint8_t sprite_overflow;
    uint8_t sprite_collision;
    uint8_t vint_pending;
    uint8_t reserved1;
    uint16_t hint_counter;
    uint16_t vcounter;
    uint8_t fill_pending;
    uint8_t reserved2[7];
};
static_assert(sizeof(VdpState) == 0x10100, "VdpState is a file format");
static_assert(offsetof(VdpState, cram) == 0x10000 && offsetof(VdpState, vsram) == 0x10080);
static_assert(offsetof(VdpState, regs) == 0x100D0 && offsetof(VdpState, cmd_pending) == 0x100E8);
static_assert(offsetof(VdpState, hint_counter) == 0x100F4 && offsetof(VdpState, fill_pending) == 0x100F8);

// Port operations.
void vdp_control_write(VdpState& vdp, uint16_t word);
void vdp_data_write(VdpState& vdp, uint16_t word);
uint16_t vdp_data_read(VdpState& vdp);
uint16_t vdp_status_read(VdpState& vdp);
uint16_t vdp_hv_read(VdpState& vdp);
uint16_t vdp_peek_data(const VdpState& vdp);
uint16_t vdp_peek_status(const VdpState& vdp);

// 68000 cycles owed for DMA; the bus takes (reads and zeroes) it after every VDP port write.
extern uint32_t vdp_dma_cost;

// Called after a completed two-word command: starts a 68000 transfer or a VRAM copy at once,
// or arms a VRAM fill for the next data port write.
void vdp_dma_start(VdpState& vdp);
// The 68000-to-VDP transfer through `machine.dma_read16`; adds its cost to `vdp_dma_cost`.
void vdp_dma_from_bus(VdpState& vdp);
// The VRAM fill armed by `vdp_dma_start`, carried out with the data word of the next write.
void vdp_dma_fill(VdpState& vdp, uint16_t word);
// VRAM-to-VRAM copy.
void vdp_dma_copy(VdpState& vdp);

// Per-line counters, called by the frame scheduler at the start of every line 0-261: sets
// `vcounter`, runs the H-interrupt line counter and the V-blank flags. Returns the interrupts
// that fall due on this line.
enum : unsigned { VDP_LINE_HINT = 1, VDP_LINE_VINT = 2 };
unsigned vdp_line_start(VdpState& vdp, unsigned line);
// Visible lines of the current mode: 240 with register 1 bit 3, else 224.
unsigned vdp_visible_lines(const VdpState& vdp);
