#pragma once
// The Z80 core: registers, the bus it reaches and the instruction stepper.
#include <cstdint>

// Where the core's accesses go. `ram` is 8 KB read and written directly below `ram_end`
// (mirrored every 8 KB; $4000 at most, 0 for none); everything else goes through the
// callbacks. Port accesses give the address (B << 8) | port, with B as it stands at the access.
struct Z80Bus {
    uint8_t* ram;
    uint16_t ram_end;
    uint8_t (*read)(void* user, uint16_t address);
    void (*write)(void* user, uint16_t address, uint8_t value);
    uint8_t (*in)(void* user, uint16_t port);
    void (*out)(void* user, uint16_t port, uint8_t value);
    void* user;
};

union Z80Pair {
    uint16_t w;
    struct {
        uint8_t l, h; // little-endian host
    } b;
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Z80Pair assumes a little-endian host");

struct Z80Core {
    Z80Pair af, bc, de, hl, ix, iy, sp, pc;
    uint16_t af2, bc2, de2, hl2;
    uint16_t memptr;     // internal address latch (seen in BIT n,(HL) flags 3 and 5)
    uint8_t i, r, r7;    // r counts on every opcode fetch (all 8 bits); r7 holds bit 7 as loaded
    uint8_t im, iff1, iff2;
    uint8_t halted;
    uint8_t ei_delay;    // set by EI: no interrupt before the next instruction
    uint8_t pv_on_int;   // LD A,I / LD A,R just ran: an interrupt taken now clears P/V
    uint16_t insn_pc;    // PC at the start of the instruction being executed
    uint32_t insn_start; // T-states of the current run at the start of that instruction
    Z80Bus bus;
};

// The registers a record of the core holds, by the record's field names and the core's.
#define Z80_CORE_REGISTERS(X)                                                                                          \
    X(af, af.w) X(bc, bc.w) X(de, de.w) X(hl, hl.w) X(af2, af2) X(bc2, bc2) X(de2, de2) X(hl2, hl2) X(ix, ix.w)     \
        X(iy, iy.w) X(pc, pc.w) X(sp, sp.w) X(i, i) X(r, r) X(r7, r7)

template <class Record> void z80_core_load_registers(Z80Core& core, const Record& record)
{
#define Z80_LOAD(field, core_field) core.core_field = record.field;
    Z80_CORE_REGISTERS(Z80_LOAD)
#undef Z80_LOAD
}
template <class Record> void z80_core_store_registers(const Z80Core& core, Record& record)
{
#define Z80_STORE(field, core_field) record.field = core.core_field;
    Z80_CORE_REGISTERS(Z80_STORE)
#undef Z80_STORE
}

// One whole instruction, prefixes included (or one 4-cycle step of HALT); returns T-states.
int z80_core_step(Z80Core& z);
// Maskable interrupt acknowledge with `data` on the bus (IM 0 runs it as an RST, IM 2 takes it
// as the vector's low byte); returns T-states, 0 when interrupts are not taken now.
int z80_core_int(Z80Core& z, uint8_t data);
// Runs instructions until at least `cycles` T-states have passed. After each instruction an
// asserted `int_line` is acknowledged (with $FF on the bus) and cleared once taken (nothing the
// core reaches may change it meanwhile). A HALT or a JR $ in `ram` with no interrupt asserted
// is run on in one go. `insn_start` counts from 0 here.
uint32_t z80_core_run(Z80Core& z, uint32_t cycles, uint8_t& int_line);
