// The interpreter on the machine: data through the bus accessors, instructions through the
// side-effect-free fetcher, RTS returns through machine_peek16.
#include "runtime/bus/bus.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/dispatch/interp_hooks.h"
#include "runtime/interp/interp_impl.h"
#include "runtime/machine/machine_state.h"

namespace {

// Each opcode's step handler (see fill_step_fn).
interp_detail::OpStepFn step_fn[65536];

struct MachineBus {
    static uint8_t read8(uint32_t a) { return m68k_read8(a); }
    static uint16_t read16(uint32_t a) { return m68k_read16(a); }
    static uint32_t read32(uint32_t a) { return m68k_read32(a); }
    static void write8(uint32_t a, uint8_t v) { m68k_write8(a, v); }
    static void write16(uint32_t a, uint16_t v) { m68k_write16(a, v); }
    static void write32(uint32_t a, uint32_t v) { m68k_write32(a, v); }
    static uint16_t fetch16(uint32_t a) { return interp_detail::fetch_machine(a); }
    static uint16_t peek16(uint32_t a) { return machine_peek16(machine.bus, a & 0xFFFFFF); }
    static void sr_written() { glue_yield_if_irq_pending(); }
    static constexpr bool check_pc_range = true;
    // Handlers step on into the next instruction (see step_handler) until this PC.
    static constexpr bool chains = true;
    static inline uint32_t chain_stop = ~0u;
    static interp_detail::OpStepFn handler(uint32_t op) { return step_fn[op]; }
};

} // namespace

using namespace interp_detail;

int interp_decode(uint32_t pc, DecodedInsn* record)
{
    if (!record)
        return 0;
    decode<MachineBus>(pc & 0xFFFFFF, *record);
    return 1;
}

int interp_execute(const DecodedInsn& insn, uint32_t* next_pc)
{
    uint32_t next = insn.pc + insn.length;
    int st = execute<MachineBus>(insn_of(insn), next);
    if (next_pc)
        *next_pc = next;
    return st;
}

int interp_step() { return machine_step<MachineBus>(); }

namespace {
// step_fn is filled once from the opcode table (complete after static initialisation), so
// that a step makes one load for its handler.
bool step_fn_ready;

void fill_step_fn()
{
    for (uint32_t op = 0; op < 65536; ++op)
        step_fn[op] = KindTables<MachineBus>::op_step[op_table[op].handler];
    step_fn_ready = true;
}
} // namespace

int interp_step_until(uint32_t stop_pc)
{
    if (!step_fn_ready) [[unlikely]]
        fill_step_fn();
    struct StopScope {
        uint32_t saved = MachineBus::chain_stop;
        ~StopScope() { MachineBus::chain_stop = saved; }
    } scope;
    MachineBus::chain_stop = stop_pc;
    for (;;) {
        const uint32_t pc = m68k_regs.pc & 0xFFFFFF;
        if (pc == stop_pc)
            return INTERP_OK;
        int st;
        // As machine_step, with the handler taken from step_fn; a handler may step on by
        // itself (see step_handler).
        if (pc < PLAIN_PC_END && plain_at(pc)) [[likely]] {
            const uint32_t op = load_be16(rom_image + pc);
            st = step_fn[op](pc, op | CHAIN_STEPS * OP_CHAIN_ONE);
        } else {
            st = step<MachineBus>();
        }
        if (st != INTERP_OK)
            return st;
    }
}

int interp_run_subroutine(uint32_t address, uint32_t* exit_pc)
{
    return run<MachineBus, RunMode::Subroutine>(address, exit_pc);
}

int interp_run_subroutine_rom(uint32_t address) { return run<MachineBus, RunMode::Rom>(address, nullptr); }

int interp_run_dispatch(uint32_t address, uint32_t* exit_pc)
{
    return run<MachineBus, RunMode::Dispatch>(address, exit_pc);
}

uint32_t interp_pop_return() { return pop_return<MachineBus>(); }

namespace {
uint32_t hook_bad_pc() { return interp_bad_pc; }
uint16_t hook_bad_op() { return interp_bad_op; }
size_t hook_interior(const uint32_t** targets)
{
    const InterpInteriorTargets& t = interp_interior_targets();
    *targets = t.address;
    return t.count;
}
} // namespace

void interp_bind_dispatch_hooks()
{
    interp_hooks.run_dispatch = interp_run_dispatch;
    interp_hooks.run_subroutine = interp_run_subroutine;
    interp_hooks.bad_pc = hook_bad_pc;
    interp_hooks.bad_op = hook_bad_op;
    interp_hooks.interior_targets = hook_interior;
}
