#pragma once
// Dispatch frames (the tail-jump trampoline), the dispatch table and address dispatch.
#include <cstddef>
#include <cstdint>
#include <vector>

using NativeRoutine = void (*)();

struct DispatchFrame {
    uint32_t pending;     // 1 when a jump was requested and has not run yet
    uint32_t target;      // 24-bit 68000 address
    DispatchFrame* next;  // the outer frame
    NativeRoutine native; // routine for target, or null: look target up
};

// Innermost frame; null when no translated code runs.
extern DispatchFrame* dispatch_frame_top;

// One row per 68000 address at which a translated routine begins.
struct DispatchRow {
    uint32_t address;
    uint32_t zero;
    NativeRoutine native;
};

// Collects the registration lists of the game folders; build() checks and installs them.
class DispatchTableBuilder {
public:
    struct Entry {
        uint32_t address;
        NativeRoutine native;
    };
    void add(uint32_t address, NativeRoutine native);
    void add(std::initializer_list<Entry> entries);
    // Sorts the rows; false (with a message) for a duplicate address, an address beyond 24 bits
    // or a row without a routine. On success the rows replace the dispatch table.
    bool build();
    size_t size() const { return rows_.size(); }

private:
    std::vector<DispatchRow> rows_;
};

// The installed table, sorted by address.
const DispatchRow* dispatch_table_rows();
size_t dispatch_table_size();
// First row whose address is not below `address` (index == size when none).
size_t dispatch_table_lower_bound(uint32_t address);
// The routine at exactly `address`, or null.
NativeRoutine dispatch_lookup(uint32_t address);
// Puts `native` into the slot at `address`, adding a row when the address has none (stand-ins).
void dispatch_install(uint32_t address, NativeRoutine native);
// Empties the table.
void dispatch_table_clear();

// Bumped whenever a slot changes; call sites cache their slot against it.
extern uint64_t dispatch_generation;

struct DispatchSlotCache {
    uint64_t generation = ~0ull;
    NativeRoutine native = nullptr;
};
void dispatch_slot_refresh(DispatchSlotCache& cache, uint32_t address);

// The slot of one 68000 address, cached per address.
template <uint32_t Address>
inline NativeRoutine dispatch_slot()
{
    static DispatchSlotCache cache;
    if (cache.generation != dispatch_generation) [[unlikely]]
        dispatch_slot_refresh(cache, Address);
    return cache.native;
}

DispatchFrame* request_tail_call(uint32_t address);
DispatchFrame* dispatch_frame_push(uint32_t address, NativeRoutine native);
uint32_t glue_resolve_ram_jump(uint32_t address);
void dispatch_68k_address(uint32_t address);
DispatchFrame* call_68k_address(uint32_t address);
void run_pending_tail_calls(DispatchFrame* frame);
void run_pending_tail_calls_fwd(DispatchFrame* frame);

// Computed dispatches made at jump-table sites (closing report).
extern uint64_t dispatch_computed_count;
// Work-RAM code handed to the interpreter by dispatch_68k_address (closing report).
extern uint64_t dispatch_interp_runs;

// Last work-RAM address reported as unrunnable.
extern uint32_t dispatch_last_unrunnable_ram;

// Clears the frame stack and the dispatch memories (restarts, tests).
void dispatch_state_reset();
