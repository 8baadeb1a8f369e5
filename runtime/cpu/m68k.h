#pragma once
// The shared 68000 state: register file, work RAM, the cartridge image and the cycle counters.
#include <cstddef>
#include <cstdint>

struct M68kRegisterFile {
    uint32_t d[8];
    uint32_t a[8];     // a[7] is the active stack pointer
    uint16_t sr;       // C0 V1 Z2 N3 X4, mask 8-10, S13, T15
    uint16_t reserved; // written as 0
    uint32_t pc;       // kept by the interpreter, RTR and traps only
    uint32_t usp;      // the inactive (user) stack pointer
};
static_assert(sizeof(M68kRegisterFile) == 76, "register file is a 76-byte record");

enum : uint16_t { SR_C = 0x01, SR_V = 0x02, SR_Z = 0x04, SR_N = 0x08, SR_X = 0x10, SR_S = 0x2000, SR_T = 0x8000 };

constexpr uint32_t WORK_RAM_SIZE = 0x10000;
constexpr uint32_t ROM_IMAGE_SIZE = 0x400000;
constexpr uint32_t GAME_STACK_TOP = 0xFFFFFF00u;

extern M68kRegisterFile m68k_regs;
extern uint8_t work_ram[WORK_RAM_SIZE];   // $FF0000-$FFFFFF, big-endian, index = address & $FFFF
extern uint8_t rom_image[ROM_IMAGE_SIZE]; // cartridge image, 4 MB, unused tail zero

// Cycle and slice counters (part of the scheduler state).
constexpr uint32_t FAST_PATH_LIMIT_INITIAL = 109312; // 224 x 488
constexpr uint32_t SLICE_CYCLE_CAP = 255712;         // 524 x 488
constexpr uint64_t INSN_WATCHDOG_LIMIT = 20000000;

extern uint32_t run_cycles;
extern uint32_t fast_path_limit;
extern uint32_t slice_clock;
extern uint32_t master_cycle_base;
extern uint64_t native_insn_count;
extern uint64_t slice_insn_start;
extern uint64_t native_register_spans;
extern uint64_t native_direct_calls;
extern uint64_t native_direct_tails;

// Charges that need no watchdog tick: while slice_clock - charge_quiet_base < charge_quiet_span
// every tick of a charge would take the budget check's common case and only move the budget on
// (see glue_run_game_slice). Such charges skip the tick; glue_settle_budget then gives the
// budget fields the values those ticks would have left. Span 0 when no such window is open.
extern uint32_t charge_quiet_base;
extern uint32_t charge_quiet_span;

// Stack bytes the current routine level gave up beyond its own return address.
extern uint32_t stack_drop_bytes;
// Native call levels that must still return at once: the main and the V-blank counter, and
// the one in force.
extern uint32_t return_request_main;
extern uint32_t return_request_vblank;
extern uint32_t* return_request;

// Runs the instruction watchdog and, in a slice past the cap, the cycle-budget yield.
void glue_watchdog_tick();

// Charge one instruction of n cycles after its effect.
inline void m68k_charge(uint32_t n)
{
    run_cycles += n;
    native_insn_count += 1;
    slice_clock += n;
    if (slice_clock - charge_quiet_base < charge_quiet_span) [[likely]]
        return;
    if (run_cycles >= fast_path_limit)
        glue_watchdog_tick();
}

// Charge a fused block of `insns` instructions and `cycles` cycles at once (after
// slice_budget_fits said yes).
inline void m68k_charge_block(uint32_t cycles, uint32_t insns)
{
    run_cycles += cycles;
    native_insn_count += insns;
    slice_clock += cycles;
    native_register_spans += 1;
    if (run_cycles >= fast_path_limit)
        glue_watchdog_tick();
}

// JSR/BSR/PEA push: A7 is first taken down to $FFFFFF00, then A7 -= 4 and the 24-bit value
// is written there.
void m68k_push_address(uint32_t value);

// Index register of a brief extension word: An when bit 15 is set, else Dn; whole when bit
// 11 is set, else its low word sign-extended.
inline uint32_t ea_index_value(uint16_t ext, uint32_t dn_value, uint32_t an_value)
{
    uint32_t v = (ext & 0x8000) ? an_value : dn_value;
    return (ext & 0x0800) ? v : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF)));
}

// 1 if `cycles` cycles and `instructions` instructions can be charged in one step.
int slice_budget_fits(uint32_t cycles, uint32_t instructions);
inline int cycle_budget_allows_2(uint32_t cycles) { return slice_budget_fits(cycles, 2); }

// DIVU/DIVS by zero in translated code (PC already holds the instruction's address).
[[noreturn]] void m68k_zero_divide_trap();

// Clears the register file, work RAM and the counters (process start, tests).
void m68k_state_reset();
