/*
 * Turns the suspended game fiber and the head of the dispatch-frame chain into one flat payload,
 * and puts them back. Sizing and saving measure the live fiber through the same capture, so a
 * buffer sized first fits as long as the fiber has not run in between. Loading checks the whole
 * payload before it changes the stack, the coroutine record or the chain head. The payload is a
 * 12-byte prefix (chain head, blob length) and, when a suspended stack exists, a header, a context
 * area and the stack bytes. Pointers are stored as absolute addresses, so the stack must lie where
 * it was.
 */
#include "runtime/fiber/fiber_snapshot.h"

#include <cstddef>
#include <cstring>

#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber.h"

// Saving copies sizeof(Coroutine) bytes into the context area and the stack bytes start right
// after it; a larger record would run into them.
static_assert(sizeof(Coroutine) <= FIBER_CONTEXT_SIZE, "the coroutine record fits the context area");

namespace {

// n stays 0 when there is no suspended stack to save, even if fiber is set, so callers test n. The
// bytes to copy are [start, end).
struct Capture {
    Fiber* fiber = nullptr;
    uintptr_t begin = 0, end = 0, start = 0, sp = 0;
    size_t count = 0;
    size_t n = 0; // blob length
};

// f is assigned even when the answer is false and may then be null.
bool created_game_fiber(Fiber*& f)
{
    f = sched.game_fiber;
    return f && f->magic == FIBER_MAGIC && f->coroutine;
}

// A missing fiber, one that is not suspended and a stack pointer outside the stack each give n ==
// 0. A call from the game fiber itself is fatal: its saved stack pointer does not describe a stack
// that is in use.
Capture capture(const char* who)
{
    Capture c;
    Fiber* f;
    if (!created_game_fiber(f))
        return c;
    if (fiber_current() == f) {
        char text[96];
        std::snprintf(text, sizeof text, "%s on the currently running fiber", who);
        fiber_fatal(text);
    }
    c.fiber = f;
    c.begin = reinterpret_cast<uintptr_t>(f->stack_begin);
    c.end = reinterpret_cast<uintptr_t>(f->stack_end);
    c.sp = reinterpret_cast<uintptr_t>(f->coroutine->context);
    if (f->coroutine->state != CORO_SUSPENDED || c.sp < c.begin || c.sp > c.end)
        return c;
    // Starts 32 bytes below the stack pointer but not below the stack: with begin 0x10000, sp
    // 0x10010 would give 0xFFF0, so start becomes 0x10000. The sp < 32 test catches a subtraction
    // that wraps around.
    c.start = c.sp - 32 < c.begin || c.sp < 32 ? c.begin : c.sp - 32;
    c.count = c.end - c.start;
    // 320 is the 48-byte header plus the 272-byte context area.
    c.n = c.count + 320;
    return c;
}

// The coroutine record's host pointers other than its saved stack pointer, written as zeros: a
// load reads the first word only, and these (the resumer's stack, the fiber's heap record) would
// carry the process's address layout into the state.
constexpr size_t CORO_HOST_POINTERS[] = {
    offsetof(Coroutine, back),       offsetof(Coroutine, function),    offsetof(Coroutine, user_data),
    offsetof(Coroutine, prev),       offsetof(Coroutine, stack_base),  offsetof(Coroutine, stack_limit),
    offsetof(Coroutine, allocation_base)};

// Copies through memcpy because fields need not be aligned: the blob starts at offset 12, which
// puts its first 64-bit field at offset 20.
template <class T>
void put(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }
template <class T>
T get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

size_t fiber_snapshot_bound() { return 12 + capture("fiber_snapshot_bound").n; }

// The live part of a fiber stack, byte for byte: under AddressSanitizer the stack holds the
// redzones of its frames, which this copy must read and write as they are.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORV_STACK_COPY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORV_STACK_COPY_SANITIZED 1
#endif
#if defined(KORV_STACK_COPY_SANITIZED)
// The volatile accesses keep the compiler from turning the loop into a memcpy call, which the
// sanitizer would intercept and check.
__attribute__((no_sanitize("address"))) static void copy_stack_bytes(void* to, const void* from, size_t count)
{
    auto* d = static_cast<volatile uint8_t*>(to);
    const auto* s = static_cast<const volatile uint8_t*>(from);
    for (size_t i = 0; i < count; ++i)
        d[i] = s[i];
}
#else
static void copy_stack_bytes(void* to, const void* from, size_t count) { std::memcpy(to, from, count); }
#endif

// A null buffer asks for the size; a buffer that is too small gives 0 and is left unwritten.
size_t fiber_snapshot_save(void* buffer, size_t capacity)
{
    Capture c = capture("fiber_snapshot_save");
    const size_t total = 12 + c.n;
    if (!buffer)
        return total;
    if (capacity < total)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    put<uint64_t>(out, reinterpret_cast<uintptr_t>(dispatch_frame_top));
    put<uint32_t>(out + 8, static_cast<uint32_t>(c.n));
    if (c.n) {
        uint8_t* h = out + 12;
        put<uint32_t>(h, FIBER_BLOB_MAGIC);
        put<uint32_t>(h + 4, FIBER_BLOB_VERSION);
        put<uint64_t>(h + 8, c.begin);
        put<uint64_t>(h + 16, c.end);
        put<uint64_t>(h + 24, c.start);
        put<uint64_t>(h + 32, c.count);
        put<uint64_t>(h + 40, FIBER_CONTEXT_SIZE);
        uint8_t* ctx = h + FIBER_BLOB_HEADER;
        // Clears the area first so that the bytes past the record are zeros, not leftovers of the
        // caller's buffer.
        std::memset(ctx, 0, FIBER_CONTEXT_SIZE);
        std::memcpy(ctx, c.fiber->coroutine, sizeof(Coroutine)); // its first word is the saved stack pointer
        for (size_t at : CORO_HOST_POINTERS)
            std::memset(ctx + at, 0, sizeof(void*));
        copy_stack_bytes(ctx + FIBER_CONTEXT_SIZE, reinterpret_cast<const void*>(c.start), c.count);
    }
    return total;
}

namespace {

// The saved context at the stack pointer: the registers that the context switch pops.
constexpr uint64_t SAVED_CONTEXT_BYTES = 64;

bool routine_in_table(NativeRoutine native)
{
    const DispatchRow* rows = dispatch_table_rows();
    for (size_t i = 0, n = dispatch_table_size(); i < n; ++i)
        if (rows[i].native == native)
            return true;
    return false;
}

// The dispatch-frame chain from `top` as the saved bytes hold it (the copy of [start, end)).
const char* chain_refusal(uint64_t top, uint64_t start, uint64_t end, const uint8_t* stack)
{
    size_t frames = 0;
    for (uint64_t at = top; at != 0;) {
        // Exactly 4096 frames pass; the 4097th is refused.
        if (++frames > FIBER_CHAIN_MAX)
            return "the dispatch-frame chain is longer than any the runner makes";
        if (at % alignof(DispatchFrame) != 0)
            return "a dispatch frame is not aligned";
        // The test against end comes before the subtraction, which would otherwise wrap and pass
        // for a large remainder.
        if (at < start || at > end || end - at < sizeof(DispatchFrame))
            return "a dispatch frame lies outside the saved stack";
        // Frame addresses refer to the live stack, so each is translated to its place in the saved
        // copy.
        const uint8_t* f = stack + (at - start);
        const uint64_t next = get<uint64_t>(f + offsetof(DispatchFrame, next));
        const auto native = get<NativeRoutine>(f + offsetof(DispatchFrame, native));
        if (native && !routine_in_table(native))
            return "a dispatch frame names a routine that is not in the dispatch table";
        // Each link must go to a higher address, which also rules out cycles.
        if (next != 0 && next <= at)
            return "the dispatch-frame chain does not lead toward the stack base";
        at = next;
    }
    return nullptr;
}

} // namespace

// The order of the checks matters: each length is proved before the fields behind it are read. A
// call while the game fiber is running is fatal, not a refusal.
const char* fiber_snapshot_refusal(const void* buffer, size_t length)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (!in || length < 12)
        return "the game fiber record is cut short";
    const uint64_t top = get<uint64_t>(in);
    const size_t n = get<uint32_t>(in + 8);
    if (length != 12 + n)
        return "the game fiber record's length does not match its contents";
    if (n == 0)
        return top != 0 ? "a dispatch-frame chain without a saved stack" : nullptr;
    Fiber* f;
    if (!created_game_fiber(f))
        return "there is no game fiber to resume";
    if (fiber_current() == f)
        fiber_fatal("fiber_snapshot_load on the currently running fiber");
    if (f->coroutine->state != CORO_SUSPENDED)
        return "the game fiber is not suspended";
    if (n < 320)
        return "the game fiber record is cut short";
    const uint8_t* h = in + 12;
    const uint64_t begin = get<uint64_t>(h + 8), end = get<uint64_t>(h + 16);
    const uint64_t start = get<uint64_t>(h + 24), count = get<uint64_t>(h + 32);
    if (get<uint32_t>(h) != FIBER_BLOB_MAGIC || get<uint32_t>(h + 4) != FIBER_BLOB_VERSION ||
        get<uint64_t>(h + 40) != FIBER_CONTEXT_SIZE)
        return "the game fiber record has an unknown form";
    // With n at least 320 this holds only for count == n - 320, so a huge count cannot pass by
    // wrapping around.
    if (n != count + 320)
        return "the game fiber record's stack length does not match its contents";
    // The saved bytes hold pointers into their own stack, so they work only at the same addresses.
    if (begin != reinterpret_cast<uintptr_t>(f->stack_begin) || end != reinterpret_cast<uintptr_t>(f->stack_end))
        return "the saved stack is not this game fiber's";
    if (start < begin || start > end || end - start != count)
        return "the saved stack range lies outside the stack";
    const uint8_t* ctx = h + FIBER_BLOB_HEADER;
    const uint64_t sp = get<uint64_t>(ctx);
    // The 64 bytes popped on resume must lie inside the stack: with end 0x20000 the highest
    // accepted value is 0x1FFC0.
    if (sp % 8 != 0 || sp <= begin || sp < start || sp >= end || end - sp < SAVED_CONTEXT_BYTES)
        return "the saved stack pointer lies outside the saved stack";
    if (top != 0 && (top < start || top >= end))
        return "the dispatch-frame top lies outside the saved stack";
    return chain_refusal(top, start, end, ctx + FIBER_CONTEXT_SIZE);
}

// A refused payload changes nothing.
bool fiber_snapshot_load(const void* buffer, size_t length)
{
    if (fiber_snapshot_refusal(buffer, length))
        return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const uintptr_t top = static_cast<uintptr_t>(get<uint64_t>(in));
    // An empty record clears the chain head and leaves the fiber as it is.
    if (get<uint32_t>(in + 8) == 0) {
        dispatch_frame_top = nullptr;
        return true;
    }
    Fiber* f = sched.game_fiber;
    const uint8_t* h = in + 12;
    const uint64_t start = get<uint64_t>(h + 24), count = get<uint64_t>(h + 32);
    const uint8_t* ctx = h + FIBER_BLOB_HEADER;
    const uint64_t sp = get<uint64_t>(ctx);
    copy_stack_bytes(reinterpret_cast<void*>(start), ctx + FIBER_CONTEXT_SIZE, count);
    // Takes just the stack pointer from the saved record; the pointers zeroed on save keep their
    // live values, apart from prev, which is cleared here.
    Coroutine* co = f->coroutine;
    co->context = reinterpret_cast<boost::context::detail::fcontext_t>(sp);
    co->state = CORO_SUSPENDED;
    co->prev = nullptr;
    dispatch_frame_top = reinterpret_cast<DispatchFrame*>(top);
    return true;
}

// Checks the framing alone, not the magic or the live fiber, so it can name the bounds of a
// payload that a load would refuse. The outputs are untouched on false.
bool fiber_snapshot_stack_bounds(const void* buffer, size_t length, uint64_t* begin, uint64_t* end)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (!in || length < 12 + FIBER_BLOB_HEADER || length != 12 + size_t{get<uint32_t>(in + 8)})
        return false;
    *begin = get<uint64_t>(in + 12 + 8);
    *end = get<uint64_t>(in + 12 + 16);
    return true;
}
