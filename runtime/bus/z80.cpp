#include "runtime/bus/z80.h"

#include <cstring>

#include <z80ex/z80ex.h>

#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

uint16_t current_pc = 0xFFFF; // Z80 PC of the instruction being executed
// Set before each instruction: its first opcode fetch gives current_pc.
bool insn_start;

uint32_t z80_time_in_frame() { return sched_line_start_master + 15 * sched_z80_line_cycles; }

uint64_t z80_time_now() { return static_cast<uint64_t>(machine_frame_counter) * MASTER_CYCLES_PER_FRAME + z80_time_in_frame(); }

uint32_t banked(const BusState& bus, uint16_t a) { return bus.z80_bank * 0x8000u + (a - 0x8000u); }

BusState& bus_of(void* user) { return *static_cast<BusState*>(user); }

Z80EX_BYTE cb_read(Z80EX_CONTEXT*, Z80EX_WORD addr, int m1_state, void* user)
{
    if (m1_state && insn_start) {
        insn_start = false;
        current_pc = addr;
    }
    if (addr < 0x4000)
        return bus_of(user).z80_ram[addr & 0x1FFF];
    return z80_mem_read(bus_of(user), addr);
}
void cb_write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE v, void* user) { z80_mem_write(bus_of(user), addr, v); }
// I/O instructions reach the memory map at (B << 8) | port, for IN A,(n) and OUT (n),A too.
Z80EX_BYTE cb_port_in(Z80EX_CONTEXT* cpu, Z80EX_WORD port, void* user)
{
    uint16_t b = z80ex_get_reg(cpu, regBC) & 0xFF00;
    return z80_mem_read(bus_of(user), static_cast<uint16_t>(b | (port & 0xFF)));
}
void cb_port_out(Z80EX_CONTEXT* cpu, Z80EX_WORD port, Z80EX_BYTE v, void* user)
{
    uint16_t b = z80ex_get_reg(cpu, regBC) & 0xFF00;
    z80_mem_write(bus_of(user), static_cast<uint16_t>(b | (port & 0xFF)), v);
}
Z80EX_BYTE cb_int_data(Z80EX_CONTEXT*, void*) { return 0xFF; }

// The core and the record it last agreed with; a record changed from outside (snapshot load,
// reset) is loaded into the core before it runs again.
Z80EX_CONTEXT* core;
BusState* core_bus;
Z80State synced;
bool have_synced;

constexpr size_t REGS_OFFSET = offsetof(Z80State, af);
constexpr size_t REGS_SIZE = offsetof(Z80State, halted) + 1 - REGS_OFFSET; // registers and halt state

bool same_regs(const Z80State& a, const Z80State& b)
{
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + REGS_OFFSET, reinterpret_cast<const uint8_t*>(&b) + REGS_OFFSET,
                       REGS_SIZE) == 0;
}

void ensure_core(BusState& bus)
{
    if (!core)
        core = z80ex_create(cb_read, &bus, cb_write, &bus, cb_port_in, &bus, cb_port_out, &bus, cb_int_data, nullptr);
    if (core_bus != &bus) {
        z80ex_set_memread_callback(core, cb_read, &bus);
        z80ex_set_memwrite_callback(core, cb_write, &bus);
        z80ex_set_portread_callback(core, cb_port_in, &bus);
        z80ex_set_portwrite_callback(core, cb_port_out, &bus);
        core_bus = &bus;
        have_synced = false;
    }
}

void core_to_record(Z80State& z)
{
    z.af = z80ex_get_reg(core, regAF);
    z.bc = z80ex_get_reg(core, regBC);
    z.de = z80ex_get_reg(core, regDE);
    z.hl = z80ex_get_reg(core, regHL);
    z.af2 = z80ex_get_reg(core, regAF_);
    z.bc2 = z80ex_get_reg(core, regBC_);
    z.de2 = z80ex_get_reg(core, regDE_);
    z.hl2 = z80ex_get_reg(core, regHL_);
    z.ix = z80ex_get_reg(core, regIX);
    z.iy = z80ex_get_reg(core, regIY);
    z.pc = z80ex_get_reg(core, regPC);
    z.sp = z80ex_get_reg(core, regSP);
    z.i = static_cast<uint8_t>(z80ex_get_reg(core, regI));
    z.r = static_cast<uint8_t>(z80ex_get_reg(core, regR));
    z.r7 = static_cast<uint8_t>(z80ex_get_reg(core, regR7));
    z.im = static_cast<uint8_t>(z80ex_get_reg(core, regIM));
    z.iff1 = static_cast<uint8_t>(z80ex_get_reg(core, regIFF1));
    z.iff2 = static_cast<uint8_t>(z80ex_get_reg(core, regIFF2));
    z.halted = z80ex_doing_halt(core) ? 1 : 0;
    z.ei_delay = (z.iff1 && !z80ex_int_possible(core)) ? 1 : 0;
}

void set_regs(const Z80State& z)
{
    z80ex_set_reg(core, regAF, z.af);
    z80ex_set_reg(core, regBC, z.bc);
    z80ex_set_reg(core, regDE, z.de);
    z80ex_set_reg(core, regHL, z.hl);
    z80ex_set_reg(core, regAF_, z.af2);
    z80ex_set_reg(core, regBC_, z.bc2);
    z80ex_set_reg(core, regDE_, z.de2);
    z80ex_set_reg(core, regHL_, z.hl2);
    z80ex_set_reg(core, regIX, z.ix);
    z80ex_set_reg(core, regIY, z.iy);
    z80ex_set_reg(core, regPC, z.pc);
    z80ex_set_reg(core, regSP, z.sp);
    z80ex_set_reg(core, regI, z.i);
    z80ex_set_reg(core, regR, z.r);
    z80ex_set_reg(core, regR7, z.r7);
    z80ex_set_reg(core, regIM, z.im > 2 ? 0 : z.im);
    z80ex_set_reg(core, regIFF1, z.iff1 & 1);
    z80ex_set_reg(core, regIFF2, z.iff2 & 1);
}

// Loads the record into the core. The core's halt flag has no setter: a halted record is
// restored by running the HALT at its PC once, then putting the counters back.
void record_to_core(const Z80State& z)
{
    z80ex_reset(core);
    set_regs(z);
    if (z.halted && core_bus && z80_mem_read(*core_bus, z.pc) == 0x76) {
        z80ex_step(core);
        set_regs(z);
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
    if (!have_synced || !same_regs(z80, synced)) {
        record_to_core(z80);
        have_synced = true;
    }
    const uint32_t line_base = sched_z80_line_cycles;
    uint32_t run = 0;
    while (run < cycles) {
        sched_z80_line_cycles = line_base + run;
        insn_start = true;
        int t;
        do {
            t = z80ex_step(core);
            run += static_cast<uint32_t>(t);
        } while (z80ex_last_op_type(core) != 0);
        if (z80.int_line) {
            int ti = z80ex_int(core);
            if (ti > 0) {
                z80.int_line = 0;
                run += static_cast<uint32_t>(ti);
            }
        } else if (current_pc < 0x4000 && bus.z80_ram[current_pc & 0x1FFF] == 0x76 && run < cycles &&
                   z80ex_doing_halt(core)) {
            // Halted with no interrupt asserted: every further step fetches the HALT from Z80
            // RAM again (no side effect), takes 4 cycles and counts R on; do them at once.
            const uint32_t steps = (cycles - run + 3) / 4;
            z80ex_set_reg(core, regR, static_cast<Z80EX_WORD>(z80ex_get_reg(core, regR) + steps));
            run += 4 * steps;
        }
    }
    insn_start = false;
    current_pc = 0xFFFF;
    sched_z80_line_cycles = line_base + run;
    z80.cycles += run;
    core_to_record(z80);
    synced = z80;
    return run;
}

uint16_t z80_current_pc() { return current_pc; }
