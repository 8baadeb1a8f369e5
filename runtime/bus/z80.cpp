#include "runtime/bus/z80.h"

#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/z80_core.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

uint16_t current_pc = 0xFFFF; // Z80 PC of the instruction being executed
uint32_t run_line_base;       // sched_z80_line_cycles at the start of the current run

uint32_t z80_time_in_frame() { return sched_line_start_master + 15 * sched_z80_line_cycles; }

uint64_t z80_time_now() { return static_cast<uint64_t>(machine_frame_counter) * MASTER_CYCLES_PER_FRAME + z80_time_in_frame(); }

uint32_t banked(const BusState& bus, uint16_t a) { return bus.z80_bank * 0x8000u + (a - 0x8000u); }

constexpr size_t REGS_OFFSET = offsetof(Z80State, af);
constexpr size_t REGS_SIZE = offsetof(Z80State, halted) + 1 - REGS_OFFSET; // registers and halt state
static_assert(REGS_SIZE > 24 && REGS_SIZE <= 32, "same_regs compares in four 8-byte words");

// The core and the registers of the record it last agreed with; a record changed from
// outside (snapshot load, reset) is loaded into the core before it runs again.
Z80Core core;
BusState* core_bus;
uint8_t synced[REGS_SIZE];
bool have_synced;

BusState& bus_of(void* user) { return *static_cast<BusState*>(user); }

// Accesses off the core's direct RAM path: the time and PC they are seen at are those of the
// instruction's start.
void at_instruction()
{
    sched_z80_line_cycles = run_line_base + core.insn_start;
    current_pc = core.insn_pc;
}
uint8_t cb_read(void* user, uint16_t addr)
{
    at_instruction();
    return z80_mem_read(bus_of(user), addr);
}
void cb_write(void* user, uint16_t addr, uint8_t v)
{
    at_instruction();
    z80_mem_write(bus_of(user), addr, v);
}
// I/O instructions reach the memory map at (B << 8) | port, for IN A,(n) and OUT (n),A too.
uint8_t cb_port_in(void* user, uint16_t port) { return cb_read(user, port); }
void cb_port_out(void* user, uint16_t port, uint8_t v) { cb_write(user, port, v); }

const uint8_t* regs_of(const Z80State& z) { return reinterpret_cast<const uint8_t*>(&z) + REGS_OFFSET; }

uint64_t word_at(const uint8_t* p, size_t offset)
{
    uint64_t w;
    std::memcpy(&w, p + offset, 8);
    return w;
}
// The registers against those last synced, in four overlapping words (once a line).
bool same_regs(const Z80State& z)
{
    const uint8_t* a = regs_of(z);
    auto diff = [a](size_t offset) { return word_at(a, offset) ^ word_at(synced, offset); };
    return (diff(0) | diff(8) | diff(16) | diff(REGS_SIZE - 8)) == 0;
}

void ensure_core(BusState& bus)
{
    if (core_bus != &bus) {
        core.bus = {bus.z80_ram, 0x4000, cb_read, cb_write, cb_port_in, cb_port_out, &bus};
        core_bus = &bus;
        have_synced = false;
    }
}

void core_to_record(Z80State& z)
{
    z80_core_store_registers(core, z);
    z.im = core.im;
    z.iff1 = core.iff1;
    z.iff2 = core.iff2;
    z.halted = core.halted;
    z.ei_delay = (core.iff1 && core.ei_delay) ? 1 : 0;
}

// Loads the record into the core as a reset core with these registers: no EI delay, the
// address latch kept. A halted record stays halted when its PC holds a HALT (fetched once,
// as running it would).
void record_to_core(const Z80State& z)
{
    z80_core_load_registers(core, z);
    core.im = z.im > 2 ? 0 : z.im;
    core.iff1 = z.iff1 & 1;
    core.iff2 = z.iff2 & 1;
    core.ei_delay = 0;
    core.pv_on_int = 0;
    core.halted = 0;
    if (z.halted && core_bus && z80_mem_read(*core_bus, z.pc) == 0x76) {
        if (z.pc >= 0x4000)
            z80_mem_read(*core_bus, z.pc);
        core.halted = 1;
    }
}

} // namespace

uint8_t z80_mem_read(BusState& bus, uint16_t a)
{
    if (a < 0x4000)
        return bus.z80_ram[a & 0x1FFF];
    if (a < 0x6000) {
        ym_timers_sync(bus, z80_time_now());
        return bus.ym_status;
    }
    if (a < 0x8000)
        return 0xFF;
    uint32_t m = banked(bus, a);
    if (m >= 0xA00000 && m <= 0xA0FFFF && (m & 0xFFFF) < 0x2000)
        return bus.z80_ram[m & 0x1FFF];
    if (sram_window_hit(bus, m))
        return bus.sram[m - bus.sram_start];
    uint16_t w = machine_read16(bus, m & ~1u);
    return (m & 1) ? w & 0xFF : w >> 8;
}

void z80_mem_write(BusState& bus, uint16_t a, uint8_t v)
{
    if (a < 0x4000) {
        bus.z80_ram[a & 0x1FFF] = v;
    } else if (a < 0x6000) {
        ym_port_write(bus, a & 3, v, z80_time_now());
        audio_queue_push(z80_time_in_frame(), a & 3, v, current_pc);
    } else if (a < 0x6100) {
        bus.z80_bank = ((static_cast<uint32_t>(v) << 8) | (bus.z80_bank >> 1)) & 0x1FF;
    } else if (a == 0x7F11) {
        audio_queue_push(z80_time_in_frame(), AUDIO_PORT_PSG, v, current_pc);
    } else if (a >= 0x8000) {
        machine_write8(bus, banked(bus, a), v);
    }
}

uint16_t vdp_dma_read16(void*, uint32_t address) { return machine_read16(machine.bus, address); }

void z80_bind(Z80State& z80, BusState& bus)
{
    z80.read_byte_cb = reinterpret_cast<void*>(&cb_read);
    z80.write_byte_cb = reinterpret_cast<void*>(&cb_write);
    z80.port_in_cb = reinterpret_cast<void*>(&cb_port_in);
    z80.port_out_cb = reinterpret_cast<void*>(&cb_port_out);
    z80.user = &bus;
    ensure_core(bus);
}

void z80_core_reset(Z80State& z80)
{
    z80.pc = 0;
    z80.im = 0;
    z80.iff1 = z80.iff2 = 0;
    z80.halted = 0;
    z80.int_line = 0;
    have_synced = false; // reload: clears the core's halt and interrupt latches
}

void z80_set_irq(Z80State& z80, bool asserted) { z80.int_line = asserted ? 1 : 0; }

uint32_t z80_run(Z80State& z80, uint32_t cycles)
{
    BusState& bus = *z80.user;
    ensure_core(bus);
    if (!have_synced || !same_regs(z80)) {
        record_to_core(z80);
        have_synced = true;
    }
    run_line_base = sched_z80_line_cycles;
    const uint32_t run = z80_core_run(core, cycles, z80.int_line);
    current_pc = 0xFFFF;
    sched_z80_line_cycles = run_line_base + run;
    z80.cycles += run;
    core_to_record(z80);
    std::memcpy(synced, regs_of(z80), REGS_SIZE);
    return run;
}

uint16_t z80_current_pc() { return current_pc; }
