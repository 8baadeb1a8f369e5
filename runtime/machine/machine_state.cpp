/*
 * Holds the single live hardware block and the scheduler's shared counters. machine_reset clears
 * the block but leaves those four counters alone, so callers set them separately.
 */
#include "runtime/machine/machine_state.h"

#include <cstring>

#include "runtime/cpu/m68k.h"
#include "runtime/vdp/line_table.h"


MachineState machine;

uint32_t machine_frame_counter;
uint32_t sched_current_line;
uint32_t sched_line_start_master;
uint32_t sched_z80_line_cycles;

void machine_bind_pointers()
{
    machine.dma_read16 = vdp_dma_read16;
    machine.dma_user = nullptr;
    machine.cram_changed = vdp_cram_changed;
    machine.cram_user = nullptr;
    machine.bus.vdp = &machine.vdp;
    z80_bind(machine.z80, machine.bus);
}

void machine_reset()
{
    // This also wipes the host pointers, so the binding below has to come after it.
    std::memset(&machine, 0, sizeof machine);
    machine.bus.version = 0x80;
    machine.bus.z80_busreq = 0;
    machine.bus.z80_reset_line = 0;
    machine_bind_pointers();
    bus_setup_sram_window(machine.bus, rom_image, ROM_IMAGE_SIZE);
    bus_sram_written = true;
    // The line table is outside the block, so the memset does not reach it.
    argb_line_table[192] = 0xFF000000u; // opaque black for the margins
}
