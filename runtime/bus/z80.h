#pragma once
// The Z80 side of the bus: our own Z80 record (mirrored to and from the core), the
// Z80's memory map and the callbacks the VDP calls back into the machine.
#include <cstdint>

struct BusState;

struct Z80State {
    // Host fields, cleared in saved copies and bound again on load.
    void* read_byte_cb;
    void* write_byte_cb;
    void* port_in_cb;
    void* port_out_cb;
    BusState* user;
    // Registers.
    uint16_t af, bc, de, hl;
    uint16_t af2, bc2, de2, hl2;
    uint16_t ix, iy, pc, sp;
    uint8_t i, r, r7, im;
    uint8_t iff1, iff2, halted, int_line; // int_line: the maskable interrupt is asserted
    uint32_t carry_cycles;                // Z80 cycles carried into the next line
    uint32_t frame_master_pos;            // master-cycle position in the frame (+3420 a line)
    uint32_t cycles;                      // Z80 cycles run since the machine reset (wrapping)
    uint16_t memptr;                      // internal memory pointer: the core keeps its own, kept 0 here
    uint8_t ei_delay;                     // 1 right after EI, before interrupts are taken again
    uint8_t nmi_pending;
};
static_assert(sizeof(Z80State) == 88, "Z80State is part of the machine block");

uint8_t z80_mem_read(BusState& bus, uint16_t address);
void z80_mem_write(BusState& bus, uint16_t address, uint8_t value);

// VDP callback: DMA source read from the 68000 bus (all side effects of a 68000 read).
uint16_t vdp_dma_read16(void* user, uint32_t address);

// The core: binding, reset, running. The record is copied into the core before it runs and
// back after, so `machine.z80` always holds every register.
void z80_bind(Z80State& z80, BusState& bus);
void z80_core_reset(Z80State& z80);         // partial reset of the Z80 on a reset pulse
uint32_t z80_run(Z80State& z80, uint32_t cycles); // runs at least `cycles` cycles; returns cycles run
void z80_set_irq(Z80State& z80, bool asserted);
// Z80 program counter at the current bus access ($FFFF outside Z80 execution).
uint16_t z80_current_pc();
