#include "runtime/floor/floor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/dispatch/interp_hooks.h"
#include "runtime/evidence/evidence.h"

FloorState floor_state;

namespace {
constexpr uint32_t ROM_END = 0x300000;
constexpr uint32_t WORK_RAM_BASE = 0xFF0000;
constexpr const char* UNSAFE_REASON = "capsule exit_pc != native loose-A7 return";

bool runnable_code_address(uint32_t a) { return (a < ROM_END || a >= WORK_RAM_BASE) && (a & 1) == 0; }

bool listed(const uint32_t* list, uint32_t count, uint32_t address)
{
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == address)
            return true;
    return false;
}

template <size_t N>
void list_add(uint32_t (&list)[N], uint32_t& count, uint32_t address)
{
    if (count < N)
        list[count++] = address;
}

bool floor_enabled()
{
    if (floor_state.policy < 0) {
        const char* v = std::getenv("GENESIS_FLOOR");
        if (v) {
            floor_state.policy = std::strchr("1OYoy", v[0]) && v[0] ? 1 : 0;
            std::fprintf(stderr, "[FLOOR] %s via GENESIS_FLOOR=%s\n", floor_state.policy ? "ENABLED" : "DISABLED", v);
        } else {
            floor_state.policy = 1;
            std::fprintf(stderr, "[FLOOR] ENABLED by game spec default\n");
        }
    }
    return floor_state.policy == 1;
}

void blacklist_add(uint32_t miss) { list_add(floor_state.blacklist, floor_state.blacklist_count, miss); }

// One interpreted run of the miss; true when it returned cleanly and its results stand.
// `classify` is cleared when the miss was handled (success or unsafe) and must not be classified.
bool try_capsule(uint32_t miss, bool& classify)
{
    uint32_t expected = m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF;
    uint32_t run = miss;
    if (miss >= WORK_RAM_BASE) {
        run = glue_resolve_ram_jump(miss);
        if (!runnable_code_address(run))
            run = miss;
    }
    if (run == 0 || !runnable_code_address(run))
        return false;

    M68kRegisterFile saved = m68k_regs;
    uint32_t exit_pc = 0;
    sched.floor_capsule = 1;
    int status = interp_hook_run_subroutine(run, &exit_pc);
    sched.floor_capsule = 0;

    if (status != 0) {
        m68k_regs = saved;
        blacklist_add(miss);
        std::fprintf(stderr,
                     "[FLOOR] declined miss $%06X (ran $%06X, status %d, opcode $%04X at $%06X) \u2014 target not "
                     "runnable code; blacklisted\n",
                     miss, run, status, interp_hook_bad_op(), interp_hook_bad_pc() & 0xFFFFFF);
        return false;
    }
    exit_pc &= 0xFFFFFF;
    classify = false;
    if (exit_pc != 0 && runnable_code_address(exit_pc) && exit_pc == expected) {
        floor_record_entry(miss, miss);
        const uint32_t* targets = nullptr;
        size_t n = interp_hook_interior_targets(&targets);
        for (size_t i = 0; i < n; ++i)
            floor_record_entry(targets[i], miss);
        evidence_mark_dirty(EVIDENCE_FLOOR_COVERAGE);
        return true;
    }
    floor_state.unsafe_capsules += 1;
    const M68kRegisterFile& r = m68k_regs;
    std::fprintf(stderr,
                 "[FLOOR][UNSAFE] miss $%06X (ran $%06X): %s \u2014 exit_pc=$%06X expected_ret=$%06X A7=$%06X "
                 "frame=%llu \u2014 declined\n",
                 miss, run, UNSAFE_REASON, exit_pc, expected, r.a[7] & 0xFFFFFF,
                 static_cast<unsigned long long>(sched.video_frame_counter));
    char note[256];
    std::snprintf(note, sizeof note,
                  "run_at $%06X exit_pc $%06X expected_ret $%06X A7 $%06X D0 $%08X D1 $%08X A0 $%08X A1 $%08X "
                  "SR $%04X: %s",
                  run, exit_pc, expected, r.a[7] & 0xFFFFFF, r.d[0], r.d[1], r.a[0], r.a[1], r.sr, UNSAFE_REASON);
    if (evidence_record_address(EVIDENCE_UNSAFE_CAPSULE, miss, 0, note) && evidence_recording_on())
        evidence_mark_dirty(EVIDENCE_UNSAFE_CAPSULE);
    m68k_regs = saved;
    blacklist_add(miss);
    return false;
}

void classify_miss(uint32_t miss)
{
    if (miss >= ROM_END)
        return;
    const DispatchRow* rows = dispatch_table_rows();
    size_t n = dispatch_table_size();
    // Last row whose address is not above the miss.
    size_t i = dispatch_table_lower_bound(miss);
    bool exact = i < n && rows[i].address == miss;
    bool before_first = !exact && i == 0;
    size_t row = exact ? i : (i == 0 ? 0 : i - 1);
    char note[64];
    if (exact || before_first || m68k_read16(miss) == 0x6000) {
        if (listed(floor_state.reported_first, floor_state.reported_first_count, miss))
            return;
        std::fprintf(stderr, "dispatch miss: $%06X (frame %llu)\n", miss,
                     static_cast<unsigned long long>(sched.video_frame_counter));
        list_add(floor_state.reported_first, floor_state.reported_first_count, miss);
        if (listed(floor_state.reported_second, floor_state.reported_second_count, miss))
            return;
        list_add(floor_state.reported_second, floor_state.reported_second_count, miss);
        std::snprintf(note, sizeof note, "sp_ret $%06X", m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF);
        if (evidence_record_address(EVIDENCE_DISPATCH_MISS, miss, 0, note) && evidence_recording_on())
            evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
        return;
    }
    if (listed(floor_state.reported_first, floor_state.reported_first_count, miss))
        return;
    list_add(floor_state.reported_first, floor_state.reported_first_count, miss);
    uint32_t func = rows[row].address;
    std::fprintf(stderr,
                 "[dispatch] interior-label miss: $%06X inside func $%06X at frame %llu \u2014 likely JMP-table into "
                 "uniform instruction sequence (e.g. Duff's device). Recompiler should emit an in-function switch, "
                 "not call_by_address.\n",
                 miss, func, static_cast<unsigned long long>(sched.video_frame_counter));
    std::snprintf(note, sizeof note, "in_func $%06X", func);
    if (evidence_record_address(EVIDENCE_INTERIOR_LABEL, miss, 0, note) && evidence_recording_on())
        evidence_mark_dirty(EVIDENCE_INTERIOR_LABEL);
}
} // namespace

void floor_record_entry(uint32_t address, uint32_t missed)
{
    address &= 0xFFFFFF;
    if (address >= ROM_END || evidence_set_find(EVIDENCE_FLOOR_COVERAGE, address))
        return;
    char note[32];
    note[0] = 0;
    if ((missed & 0xFFFFFF) != address)
        std::snprintf(note, sizeof note, "floor_entry $%06X", missed & 0xFFFFFF);
    evidence_record_address(EVIDENCE_FLOOR_COVERAGE, address, 0, note);
}

void floor_dispatch_miss(uint32_t miss)
{
    miss &= 0xFFFFFF;
    floor_state.calls += 1;
    floor_state.recent[floor_state.recent_count++ % 8] = miss;
    bool on = floor_enabled();
    if (on && !sched.floor_capsule && !listed(floor_state.blacklist, floor_state.blacklist_count, miss)) {
        bool classify = true;
        if (try_capsule(miss, classify) || !classify)
            return;
    }
    classify_miss(miss);
}

std::string floor_recent_misses_text()
{
    const uint32_t n = floor_state.recent_count;
    if (n == 0)
        return "none";
    std::string text;
    for (uint32_t i = n > 8 ? n - 8 : 0; i < n; ++i) {
        char one[10];
        std::snprintf(one, sizeof one, "%s$%06X", text.empty() ? "" : " ", floor_state.recent[i % 8]);
        text += one;
    }
    return text;
}

void floor_state_reset()
{
    int policy = floor_state.policy;
    floor_state = FloorState{};
    floor_state.policy = policy;
}
