#pragma once
// A small stackful coroutine record on Boost.Context's fcontext switch.
#include <cstddef>
#include <cstdint>

#include <boost/context/detail/fcontext.hpp>

enum CoroState : uint32_t {
    CORO_DEAD = 0,      // finished or uninitialised
    CORO_NORMAL = 1,    // active, but resumed another coroutine
    CORO_RUNNING = 2,
    CORO_SUSPENDED = 3, // not started yet, or yielded
};

enum CoroResult : int {
    CORO_SUCCESS = 0,
    CORO_GENERIC_ERROR = 1,
    CORO_INVALID_POINTER = 2,
    CORO_INVALID_COROUTINE = 3,
    CORO_NOT_SUSPENDED = 4,
    CORO_NOT_RUNNING = 5,
    CORO_MAKE_CONTEXT_ERROR = 6,
    CORO_SWITCH_CONTEXT_ERROR = 7,
    CORO_NOT_ENOUGH_SPACE = 8,
    CORO_OUT_OF_MEMORY = 9,
    CORO_INVALID_ARGUMENTS = 10,
    CORO_INVALID_OPERATION = 11,
    CORO_STACK_OVERFLOW = 12,
};

constexpr uint32_t CORO_MAGIC = 0x7E3CB1A9u; // stack sentinel

using CoroFunction = void (*)(struct Coroutine*);

struct Coroutine {
    boost::context::detail::fcontext_t context; // the coroutine's saved context while suspended
    boost::context::detail::fcontext_t back;    // the resumer's context while it runs
    CoroFunction function;
    void* user_data;
    uint32_t state;
    uint32_t reserved;
    Coroutine* prev;       // the coroutine that was running when this one was resumed
    void* stack_base;      // lowest byte of the coroutine's stack region
    size_t stack_size;
    // Saved thread stack bounds: the usable limit (above any guard) and the allocation base.
    void* stack_limit;
    void* allocation_base;
    uint32_t magic;
};

// Coroutine running on this thread (null on the thread itself).
Coroutine* coro_running();

// Initialises a coroutine record in place with its stack region [stack_base, stack_base + size).
CoroResult coro_init(Coroutine* co, CoroFunction function, void* user_data, void* stack_base, size_t stack_size);
// Marks a dead or suspended coroutine uninitialised.
CoroResult coro_uninit(Coroutine* co);
// Thread -> coroutine; returns when the coroutine yields or finishes.
CoroResult coro_resume(Coroutine* co);
// Coroutine -> its resumer; `stack_position` is an address on the current native stack.
CoroResult coro_yield(Coroutine* co, const void* stack_position);
const char* coro_result_description(CoroResult result);
