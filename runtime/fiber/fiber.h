#pragma once
// Fibers: stackful coroutines on engine-owned, committed stacks behind a no-access guard.
#include <cstddef>
#include <cstdint>

#include "runtime/fiber/coroutine.h"

constexpr uint32_t FIBER_MAGIC = 0x46494252u; // 'FIBR'
constexpr uint64_t FIBER_MIN_STACK = 0x8000;
constexpr uint64_t GAME_FIBER_STACK = 0x2000000;  // 32 MB
constexpr uint64_t PUMP_FIBER_STACK = 0x400000;   // 4 MB

using FiberEntry = void (*)(void* argument);

struct Fiber {
    uint32_t magic;
    uint32_t is_thread;
    Coroutine* coroutine;
    FiberEntry entry;
    void* entry_argument;
    void* block_base;
    uint64_t block_size;  // header + guard + stack
    uint64_t header_size;
    uint64_t page_size;
    uint64_t guard_size;
    void* stack_begin;    // lowest usable stack byte
    void* stack_end;
};

// Sizes of a fiber's block for a page size and the requested stack sizes.
struct FiberLayout {
    uint64_t page_size;
    uint64_t header_size;
    uint64_t guard_size;
    uint64_t stack_size;
    uint64_t block_size;
};
FiberLayout fiber_compute_layout(uint64_t page_size, uint64_t stack_size, uint64_t minimum_size);

Fiber* fiber_create(uint64_t stack_size, uint64_t minimum_size, FiberEntry entry, void* argument = nullptr);
// The same with the block at exactly `address` (page-aligned; null: anywhere); null when that
// range is taken.
Fiber* fiber_create_at(void* address, uint64_t stack_size, uint64_t minimum_size, FiberEntry entry,
                       void* argument = nullptr);
int fiber_init_coroutine(Fiber* fiber);
Fiber* fiber_convert_thread();
void fiber_switch(Fiber* target);
// 0 when the fiber starts again from its entry; -1 when it was refused (reported).
int fiber_reset(Fiber* fiber, FiberEntry entry, void* argument = nullptr);
void fiber_destroy(Fiber* fiber);
[[noreturn]] void fiber_fatal(const char* text);

Fiber* fiber_current();
Fiber* fiber_thread_record();
