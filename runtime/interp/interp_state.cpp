// The interpreter's state kept between runs: bad-PC globals, coverage, interior targets,
// the hooked-PC table and the instruction count.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/interp/interp_impl.h"

uint32_t interp_bad_pc;
uint16_t interp_bad_op;
uint64_t interp_run_insns;

namespace interp_detail {

InterpInteriorTargets interior;
uint32_t interior_hash[1024];
uint8_t coverage_bits[INTERP_COVERAGE_BYTES];
bool coverage_used;
const uint32_t* hook_pcs;
size_t hook_count;
InterpHookFn hook_fn;
uint8_t hook_filter[HOOK_FILTER_BYTES];
uint8_t plain_pcs[PLAIN_PC_BYTES];

namespace {
// The addresses whose filter bits are set, to clear them when another table comes.
std::vector<uint32_t> hook_marked;
} // namespace

void interior_add(uint32_t address)
{
    if (interior.count >= INTERP_INTERIOR_MAX)
        return;
    uint32_t key = address + 1;
    uint32_t h = (address * 2654435761u) >> 22; // 10 bits
    for (;;) {
        if (interior_hash[h] == key)
            return;
        if (interior_hash[h] == 0)
            break;
        h = (h + 1) & 1023;
    }
    interior_hash[h] = key;
    interior.address[interior.count++] = address;
}

void charge_finish(uint32_t pc, bool plain)
{
    if (!plain)
        mark_coverage(pc);
    if (slice_clock - charge_quiet_base >= charge_quiet_span && run_cycles >= fast_path_limit)
        glue_watchdog_tick();
}

} // namespace interp_detail

using namespace interp_detail;

const InterpInteriorTargets& interp_interior_targets() { return interior; }

void interp_interior_clear()
{
    if (interior.count == 0)
        return;
    interior.count = 0;
    std::memset(interior_hash, 0, sizeof interior_hash);
}

const uint8_t* interp_coverage() { return coverage_used ? coverage_bits : nullptr; }

void interp_coverage_reset()
{
    if (coverage_used) {
        std::memset(coverage_bits, 0, INTERP_COVERAGE_BYTES);
        std::memset(plain_pcs, 0, PLAIN_PC_BYTES);
    }
}

void interp_set_hooks(const uint32_t* sorted_pcs, size_t count, InterpHookFn hook)
{
    hook_pcs = sorted_pcs;
    hook_count = sorted_pcs ? count : 0;
    hook_fn = hook;
    for (uint32_t pc : hook_marked)
        hook_filter[pc >> 3] = 0;
    // The formerly hooked PCs lose their plain marks; the next step there sets them again.
    for (uint32_t pc : hook_marked)
        if (pc < 0x400000)
            plain_pcs[pc] = 0;
    hook_marked.clear();
    for (size_t i = 0; i < hook_count; ++i) {
        const uint32_t pc = hook_pcs[i];
        // Only 24-bit addresses can match a PC.
        if (pc > 0xFFFFFF)
            continue;
        hook_filter[pc >> 3] = static_cast<uint8_t>(hook_filter[pc >> 3] | (1u << (pc & 7)));
        if (pc < 0x400000)
            plain_pcs[pc] = 0;
        hook_marked.push_back(pc);
    }
}

bool interp_is_hooked(uint32_t pc) { return hooked_at(pc); }

uint16_t interp_fetch16(uint32_t address) { return fetch_machine(address); }

uint32_t interp_cycles(const DecodedInsn& insn) { return cycles_of(insn); }

bool interp_kind_executed(uint32_t kind)
{
    switch (kind) {
    case K_UNKNOWN: case K_MOVEP: case K_CHK: case K_STOP: case K_RESET: case K_TRAPV: case K_MOVEC: case K_ILLEGAL:
        return false;
    default:
        return kind < K_KIND_COUNT;
    }
}
