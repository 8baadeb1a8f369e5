/*
 * Gives each fiber a guarded stack and a coroutine record in one block, and switches between the
 * converted thread and the fibers created here. fiber_convert_thread has to run before the first
 * fiber_switch. From then on a switch to a fiber resumes its coroutine, and a switch to the
 * thread's record yields it. Failed creation gives null, while a wrong switch ends the process
 * through fiber_fatal.
 */
#include "runtime/fiber/fiber.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/fiber_stack.h"

namespace {
// One pair for the whole process and not for each thread, so fibers belong to a single thread.
Fiber* current_fiber = nullptr;
Fiber* thread_fiber = nullptr;

// Takes any unit above 0: 704 with pages of 4096 gives 4799 / 4096 * 4096 = 4096.
uint64_t round_up(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// The mask needs a unit that is a power of two: 0x1001 with 16 gives 0x1010.
uintptr_t align_up(uintptr_t value, uintptr_t unit) { return (value + unit - 1) & ~(unit - 1); }

void entry_trampoline(Coroutine* co)
{
    auto* fiber = static_cast<Fiber*>(co->user_data);
    fiber->entry(fiber->entry_argument);
    fiber_fatal("fiber entry returned (it is contracted to loop forever)");
}

[[noreturn]] void coroutine_failure(CoroResult result, const char* message)
{
    std::fprintf(stderr, "[fiber] minicoro: %s\n", message);
    // A refused resume has already named its target as current, though no jump took place.
    current_fiber = thread_fiber;
    fiber_fatal(coro_result_description(result));
}

[[noreturn]] void fatal_on_running(const char* operation)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s on the currently running fiber", operation);
    fiber_fatal(text);
}

// Frees the block with the stack and the coroutine record in it; the Fiber itself comes from new
// and is deleted by the caller.
void free_block(Fiber* fiber)
{
    platform_stack_block_free(fiber->block_base, fiber->block_size);
    fiber->block_base = nullptr;
}
} // namespace

Fiber* fiber_current() { return current_fiber; }
Fiber* fiber_thread_record() { return thread_fiber; }

void fiber_fatal(const char* text)
{
    std::fprintf(stderr, "[fiber] FATAL: %s\n", text);
    std::fflush(stderr);
    std::abort();
}

// The block holds header, guard and stack, from low to high addresses. With pages of 4096 the
// header takes 4096 bytes and the guard 65536; with pages of 131072 each takes one page. The stack
// is the largest of the two sizes asked for and FIBER_MIN_STACK, in whole pages.
FiberLayout fiber_compute_layout(uint64_t page_size, uint64_t stack_size, uint64_t minimum_size)
{
    FiberLayout l{};
    l.page_size = page_size ? page_size : 4096;
    l.header_size = round_up(704, l.page_size);
    uint64_t guard = 64 * 1024 > l.page_size ? 64 * 1024 : l.page_size;
    l.guard_size = round_up(guard, l.page_size);
    uint64_t stack = stack_size > minimum_size ? stack_size : minimum_size;
    if (stack < FIBER_MIN_STACK)
        stack = FIBER_MIN_STACK;
    l.stack_size = round_up(stack, l.page_size);
    l.block_size = l.header_size + l.guard_size + l.stack_size;
    return l;
}

// Puts the coroutine record at the start of the fiber's own block, where a reset builds it again
// in place. Gives -1 if the header cannot hold it or coro_init refuses.
int fiber_init_coroutine(Fiber* fiber)
{
    auto base = reinterpret_cast<uintptr_t>(fiber->block_base);
    auto header_end = base + fiber->header_size;
    uintptr_t record = align_up(base, 16);
    if (record + sizeof(Coroutine) > header_end)
        return -1;
    auto* co = reinterpret_cast<Coroutine*>(record);
    auto* stack_region = reinterpret_cast<void*>(header_end);
    // Covers the guard as well as the stack; the usable lower end is set further down.
    size_t region_size = reinterpret_cast<uintptr_t>(fiber->stack_end) - header_end;
    if (coro_init(co, entry_trampoline, fiber, stack_region, region_size) != CORO_SUCCESS)
        return -1;
    if (co->stack_base != stack_region)
        return -1;
    // coro_init set the limit to the start of the region. Raised above the guard, it makes
    // coro_yield report a position inside the guard as an overflow.
    co->stack_limit = fiber->stack_begin;
    co->allocation_base = stack_region;
    fiber->coroutine = co;
    return 0;
}

Fiber* fiber_create(uint64_t stack_size, uint64_t minimum_size, FiberEntry entry, void* argument)
{
    return fiber_create_at(nullptr, stack_size, minimum_size, entry, argument);
}

// A null address leaves the place to the platform. Each failure undoes the steps before it, so the
// caller gets a whole fiber or null with nothing to free.
Fiber* fiber_create_at(void* address, uint64_t stack_size, uint64_t minimum_size, FiberEntry entry, void* argument)
{
    if (!entry)
        return nullptr;
    FiberLayout l = fiber_compute_layout(platform_page_size(), stack_size, minimum_size);
    auto* fiber = new (std::nothrow) Fiber{};
    if (!fiber)
        return nullptr;
    fiber->block_base =
        address ? platform_stack_block_alloc_at(address, l.block_size) : platform_stack_block_alloc(l.block_size);
    if (!fiber->block_base) {
        delete fiber;
        return nullptr;
    }
    fiber->block_size = l.block_size;
    fiber->header_size = l.header_size;
    fiber->page_size = l.page_size;
    fiber->guard_size = l.guard_size;
    char* base = static_cast<char*>(fiber->block_base);
    // The guard lies between stack and header, so a stack that grows too far down reaches it
    // before the coroutine record.
    if (!platform_stack_guard(base + l.header_size, l.guard_size)) {
        free_block(fiber);
        delete fiber;
        return nullptr;
    }
    fiber->magic = FIBER_MAGIC;
    fiber->is_thread = 0;
    fiber->entry = entry;
    fiber->entry_argument = argument;
    fiber->stack_begin = base + l.header_size + l.guard_size;
    fiber->stack_end = base + l.block_size;
    if (fiber_init_coroutine(fiber) != 0) {
        free_block(fiber);
        fiber->magic = 0;
        delete fiber;
        return nullptr;
    }
    return fiber;
}

// Further calls return the same record. It has no block and no coroutine, as the thread keeps its
// native stack.
Fiber* fiber_convert_thread()
{
    if (thread_fiber)
        return thread_fiber;
    auto* fiber = new (std::nothrow) Fiber{};
    if (!fiber)
        return nullptr;
    fiber->magic = FIBER_MAGIC;
    fiber->is_thread = 1;
    thread_fiber = fiber;
    current_fiber = fiber;
    return fiber;
}

// Returns once something switches back to the caller. A null target or the current fiber is
// ignored, and one created fiber cannot switch straight to another.
void fiber_switch(Fiber* target)
{
    if (!target || target == current_fiber)
        return;
    if (!current_fiber || target->magic != FIBER_MAGIC)
        fiber_fatal("fiber_switch with an unconverted thread or invalid target");
    Fiber* from = current_fiber;
    if (from->is_thread && !target->is_thread) {
        // Set before the jump, because a fiber entered for the first time does not set it itself
        // and its code may ask for fiber_current.
        current_fiber = target;
        Coroutine* co = target->coroutine;
        if (!co || !co->context)
            coroutine_failure(CORO_INVALID_COROUTINE, "attempt to resume an invalid coroutine");
        if (co->state != CORO_SUSPENDED)
            coroutine_failure(CORO_NOT_SUSPENDED, "attempt to resume a coroutine that is not suspended");
        coro_resume(co);
        current_fiber = from;
        return;
    }
    if (!from->is_thread && target->is_thread) {
        Coroutine* co = from->coroutine;
        if (!co)
            coroutine_failure(CORO_INVALID_COROUTINE, "attempt to yield an invalid coroutine");
        // Its address tells coro_yield where the native stack stands.
        char here = 0;
        CoroResult r = coro_yield(co, &here);
        if (r == CORO_STACK_OVERFLOW)
            coroutine_failure(r, "coroutine stack overflow, try increasing the stack size");
        if (r == CORO_NOT_RUNNING)
            coroutine_failure(r, "attempt to yield a coroutine that is not running");
        // Resumed, perhaps in a later process from a save state: only the coroutine record (in
        // the fiber's own block) is trusted to name the fiber, never a value kept on the stack.
        current_fiber = static_cast<Fiber*>(co->user_data);
        return;
    }
    fiber_fatal("unsupported switch (only thread <-> created fiber)");
}

// Starts the fiber over on the same block at the next switch to it. The old frames are dropped
// without unwinding, so destructors of objects on them do not run.
int fiber_reset(Fiber* fiber, FiberEntry entry, void* argument)
{
    if (!fiber || fiber->magic != FIBER_MAGIC || fiber->is_thread || !fiber->coroutine)
        return -1;
    if (fiber == current_fiber)
        fatal_on_running("fiber_reset");
    if (coro_uninit(fiber->coroutine) != CORO_SUCCESS) {
        std::fprintf(stderr, "[fiber] minicoro: %s\n", "attempt to uninitialize a coroutine that is not dead or suspended");
        return -1;
    }
    fiber->entry = entry;
    fiber->entry_argument = argument;
    if (fiber_init_coroutine(fiber) != 0)
        fiber_fatal("fiber_reset could not re-initialise the coroutine in place");
    return 0;
}

// Ignores null, the thread's record and a fiber without a coroutine. As with a reset, the frames
// on the stack are not unwound.
void fiber_destroy(Fiber* fiber)
{
    if (!fiber || fiber->magic != FIBER_MAGIC || fiber->is_thread || !fiber->coroutine)
        return;
    if (fiber == current_fiber)
        fatal_on_running("fiber_destroy");
    if (coro_uninit(fiber->coroutine) != CORO_SUCCESS)
        std::fprintf(stderr, "[fiber] minicoro: %s\n", "attempt to uninitialize a coroutine that is not dead or suspended");
    fiber->coroutine = nullptr;
    free_block(fiber);
    fiber->magic = 0;
    delete fiber;
}
