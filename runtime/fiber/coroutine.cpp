/*
 * Switches between stackful coroutines by saving and loading native contexts with Boost.Context.
 * coro_init lays a context on memory the caller owns, coro_resume jumps into it and gets control
 * back when the body yields or returns, and coro_yield is the jump the other way. Each jump uses
 * up the context it goes to and hands over that of the side it left, so context and back are
 * stored anew after each switch.
 */
#include "runtime/fiber/coroutine.h"

#include <cstring>

namespace bctx = boost::context::detail;

namespace {
thread_local Coroutine* running_coroutine = nullptr;

void coro_main(bctx::transfer_t t)
{
    auto* co = static_cast<Coroutine*>(t.data);
    // The first jump lands here with the resumer's context, which the first yield or the end of
    // the body needs.
    co->back = t.fctx;
    co->function(co);
    // A body that returns is finished; the resumer gets control back for good.
    co->state = CORO_DEAD;
    // A jump and not a return, as there is no caller on this stack. CORO_DEAD is set before it so
    // that coro_resume drops the context.
    bctx::jump_fcontext(co->back, nullptr);
}
} // namespace

Coroutine* coro_running() { return running_coroutine; }

CoroResult coro_init(Coroutine* co, CoroFunction function, void* user_data, void* stack_base, size_t stack_size)
{
    if (!co || !function || !stack_base || stack_size < 4096)
        return CORO_INVALID_ARGUMENTS;
    std::memset(co, 0, sizeof *co);
    co->function = function;
    co->user_data = user_data;
    co->stack_base = stack_base;
    co->stack_size = stack_size;
    co->stack_limit = stack_base;
    co->allocation_base = stack_base;
    // Boost.Context takes the top of the stack, as it grows downwards.
    co->context = bctx::make_fcontext(static_cast<char*>(stack_base) + stack_size, stack_size, coro_main);
    if (!co->context)
        return CORO_MAKE_CONTEXT_ERROR;
    co->magic = CORO_MAGIC;
    co->state = CORO_SUSPENDED;
    return CORO_SUCCESS;
}

CoroResult coro_uninit(Coroutine* co)
{
    if (!co)
        return CORO_INVALID_COROUTINE;
    if (co->state != CORO_SUSPENDED && co->state != CORO_DEAD)
        return CORO_INVALID_OPERATION;
    co->state = CORO_DEAD;
    co->context = nullptr;
    co->back = nullptr;
    co->prev = nullptr;
    return CORO_SUCCESS;
}

CoroResult coro_resume(Coroutine* co)
{
    if (!co || !co->context)
        return CORO_INVALID_COROUTINE;
    if (co->state != CORO_SUSPENDED)
        return CORO_NOT_SUSPENDED;
    Coroutine* prev = running_coroutine;
    // A nested resume marks the outer coroutine as normal, so it can be neither resumed nor
    // yielded until control is back.
    if (prev)
        prev->state = CORO_NORMAL;
    co->prev = prev;
    co->state = CORO_RUNNING;
    running_coroutine = co;
    bctx::transfer_t t = bctx::jump_fcontext(co->context, co);
    // A dead coroutine gets null, so a later resume returns CORO_INVALID_COROUTINE.
    co->context = co->state == CORO_DEAD ? nullptr : t.fctx;
    running_coroutine = prev;
    if (prev)
        prev->state = CORO_RUNNING;
    return CORO_SUCCESS;
}

CoroResult coro_yield(Coroutine* co, const void* stack_position)
{
    if (!co)
        return CORO_INVALID_COROUTINE;
    auto pos = reinterpret_cast<uintptr_t>(stack_position);
    auto low = reinterpret_cast<uintptr_t>(co->stack_limit);
    auto high = reinterpret_cast<uintptr_t>(co->stack_base) + co->stack_size;
    // Checked before the state: an overflow may have overwritten the record.
    if (co->magic != CORO_MAGIC || pos < low || pos >= high)
        return CORO_STACK_OVERFLOW;
    if (co->state != CORO_RUNNING)
        return CORO_NOT_RUNNING;
    co->state = CORO_SUSPENDED;
    bctx::transfer_t t = bctx::jump_fcontext(co->back, nullptr);
    // The next resume may come from another place, so the old context is replaced.
    co->back = t.fctx;
    return CORO_SUCCESS;
}

const char* coro_result_description(CoroResult result)
{
    switch (result) {
    case CORO_SUCCESS: return "No error";
    case CORO_GENERIC_ERROR: return "Generic error";
    case CORO_INVALID_POINTER: return "Invalid pointer";
    case CORO_INVALID_COROUTINE: return "Invalid coroutine";
    case CORO_NOT_SUSPENDED: return "Coroutine not suspended";
    case CORO_NOT_RUNNING: return "Coroutine not running";
    case CORO_MAKE_CONTEXT_ERROR: return "Make context error";
    case CORO_SWITCH_CONTEXT_ERROR: return "Switch context error";
    case CORO_NOT_ENOUGH_SPACE: return "Not enough space";
    case CORO_OUT_OF_MEMORY: return "Out of memory";
    case CORO_INVALID_ARGUMENTS: return "Invalid arguments";
    case CORO_INVALID_OPERATION: return "Invalid operation";
    case CORO_STACK_OVERFLOW: return "Stack overflow";
    }
    return "Unknown error";
}
