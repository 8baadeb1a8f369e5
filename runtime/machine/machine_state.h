#pragma once
// All console hardware state outside the register file and work RAM, in one raw block.
#include <cstddef>
#include <cstdint>

#include "runtime/bus/bus.h"
#include "runtime/bus/z80.h"
#include "runtime/vdp/vdp.h"

using VdpDmaRead16 = uint16_t (*)(void* user, uint32_t address);
using VdpCramChanged = void (*)(void* user, unsigned index, uint16_t colour, int flag);

struct MachineState {
    VdpState vdp;
    VdpDmaRead16 dma_read16; // vdp_dma_read16
    void* dma_user;          // always null
    VdpCramChanged cram_changed; // vdp_cram_changed
    void* cram_user;         // always null
    BusState bus;
    Z80State z80;
};
static_assert(offsetof(MachineState, bus) == 0x10120);
static_assert(offsetof(MachineState, z80) == 0x22190);
static_assert(sizeof(MachineState) == 0x221E8, "MachineState is a file format");

extern MachineState machine;

// Master cycles in one video line and one frame.
constexpr uint32_t MASTER_CYCLES_PER_LINE = 3420;
constexpr uint32_t LINES_PER_FRAME = 262;
constexpr uint32_t MASTER_CYCLES_PER_FRAME = MASTER_CYCLES_PER_LINE * LINES_PER_FRAME; // 896,040

// Frame scheduler variables the bus and the Z80 side read: the machine frame counter, the
// current line, the master cycle at which the line began and the Z80 cycles run in it.
extern uint32_t machine_frame_counter;
extern uint32_t sched_current_line;
extern uint32_t sched_line_start_master;
extern uint32_t sched_z80_line_cycles;

// Zeroes the machine, binds every host pointer and sets the battery RAM window from the image.
void machine_reset();
// Binds the host pointers again (after a raw block was loaded).
void machine_bind_pointers();
