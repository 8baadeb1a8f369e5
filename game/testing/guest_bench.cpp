/*
 * Runs guest routines by address on a reset machine, with host callbacks placed at chosen
 * addresses. Dispatch entries are plain function pointers, so each callback sits in a fixed slot
 * that has its own trampoline. Calls pass through one runner that records bus accesses and uses
 * the watchdog hook to throw out of a routine that overspends or, in strict mode, reaches an
 * unregistered address. The slots, the budget and the hook are shared by the whole process, so
 * only one bench may be live at a time, and a routine must be registered before it can be counted,
 * observed or wrapped.
 */
#include "game/testing/guest_bench.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "game/kit/kit.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/watchdog_hook.h"
#include "runtime/floor/floor.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/testing/machine_bench.h"

namespace {

// Each slot needs its own trampoline instance, so this fixes at build time how many addresses can
// be replaced at once.
constexpr size_t STAND_IN_SLOTS = 64;
constexpr uint32_t BENCH_RETURN_ADDRESS = 0x00FFF0; // pushed by call(); never executed

struct StandIn {
    uint32_t address = 0;
    int calls = 0;
    std::function<void()> body;
    bool in_use = false;
};
std::array<StandIn, STAND_IN_SLOTS> stand_ins;
GuestBench* current = nullptr;

// The slot number is a template argument because a plain function pointer cannot carry it. The
// count rises before the body runs, so a call that is later unwound by an exception still counts.
template <size_t I>
void stand_in_trampoline()
{
    StandIn& s = stand_ins[I];
    s.calls += 1;
    if (s.body)
        s.body();
}

template <size_t... I>
constexpr std::array<NativeRoutine, sizeof...(I)> make_trampolines(std::index_sequence<I...>)
{
    return {&stand_in_trampoline<I>...};
}
constexpr auto trampolines = make_trampolines(std::make_index_sequence<STAND_IN_SLOTS>());

// A slot already holding the address wins over a free one, so installing again replaces the body
// without using up another slot. With all 64 taken and no match, it throws.
size_t slot_for(uint32_t address)
{
    for (size_t i = 0; i < STAND_IN_SLOTS; ++i)
        if (stand_ins[i].in_use && stand_ins[i].address == address)
            return i;
    for (size_t i = 0; i < STAND_IN_SLOTS; ++i)
        if (!stand_ins[i].in_use)
            return i;
    throw std::runtime_error("guest bench: out of stand-in slots");
}

void install(uint32_t address, std::function<void()> body)
{
    size_t i = slot_for(address);
    stand_ins[i].address = address & 0xFFFFFF;
    stand_ins[i].calls = 0;
    stand_ins[i].body = std::move(body);
    stand_ins[i].in_use = true;
    dispatch_install(address & 0xFFFFFF, trampolines[i]);
}

// What runs at `address` now: the body of the stand-in installed there (a new observer wraps
// it, not its own trampoline), else the registered routine `real`.
std::function<void()> routine_at(uint32_t address, NativeRoutine real)
{
    // Taking the trampoline from the dispatch table instead would make the new body call itself
    // without end. The body is returned by value because install then overwrites the slot it came
    // from.
    for (const StandIn& s : stand_ins)
        if (s.in_use && s.address == (address & 0xFFFFFF) && s.body)
            return s.body;
    return [real] { real(); };
}

// The per-call budget: the watchdog tick throws once a call has charged more than its share.
struct Runaway {};
uint32_t budget_base;
uint32_t budget_cycles;
// Strict calls: the floor's count of misses when the call began.
struct Missed {};
bool strict_call = false;
uint64_t miss_base = 0;
// Long calls: the watchdogs are reset every watchdog_period cycles.
uint32_t watchdog_period = 0;
uint32_t watchdog_base = 0;
// Called through glue_watchdog_hook while a call is running. The miss test comes before the budget
// test, so a strict call that has done both is reported as a miss.
void budget_check()
{
    if (watchdog_period && run_cycles - watchdog_base >= watchdog_period) {
        // The base moves to the present count, not on by one period, so a late check delays the
        // following reset by the same amount.
        watchdog_base = run_cycles;
        bus_access.watchdog = 0;
        slice_insn_start = native_insn_count;
    }
    if (strict_call && floor_state.calls != miss_base)
        throw Missed{};
    // Spending exactly the budget is allowed: with 200000, the throw comes at a check that finds
    // 200001 or more.
    if (run_cycles - budget_base > budget_cycles)
        throw Runaway{};
}

// Runs `body` with the access log recording and the budget armed. A runaway (or, in strict
// mode, a miss) unwinds back here (translated routines own no resources), the dispatch and
// stack-drop state is put back and the test fails with the routine's address and its last
// accesses, or with the address missed.
template <class F>
bool run_budgeted(uint32_t address, uint32_t budget, bool strict, uint32_t period, AccessLog& log, F&& body)
{
    // The hook takes no arguments, so the limits of this call are handed to it through file-level
    // variables.
    watchdog_period = period;
    watchdog_base = run_cycles;
    // These are needed only if the call is cut short; an exception skips the steps by which nested
    // calls would have restored them.
    DispatchFrame* saved_top = dispatch_frame_top;
    uint32_t saved_drop = stack_drop_bytes;
    uint32_t saved_a7 = m68k_regs.a[7];
    bus_access.watchdog = 0;
    slice_insn_start = native_insn_count;
    budget_base = run_cycles;
    budget_cycles = budget;
    glue_watchdog_hook = budget_check;
    int saved_policy = floor_state.policy;
    strict_call = strict;
    miss_base = floor_state.calls;
    if (strict)
        floor_state.policy = 0; // a miss is only counted, never run
    log.begin();
    // Puts back the dispatch state and A7, so the next call does not start from a chain that no
    // longer exists. The other registers and RAM keep what the routine did to them.
    auto unwound = [&] {
        dispatch_frame_top = saved_top;
        stack_drop_bytes = saved_drop;
        *return_request = 0;
        kit::fused_block = kit::FusedBlock{};
        m68k_regs.a[7] = saved_a7;
    };
    bool ok = true;
    try {
        body();
        // A miss after the last checked charge would escape the hook, so the counter is compared
        // once more when the body returns.
        if (strict && floor_state.calls != miss_base)
            throw Missed{};
    } catch (const Runaway&) {
        ok = false;
        unwound();
        size_t n = log.size();
        char head[96];
        std::snprintf(head, sizeof head, "routine $%06X ran away: past its budget of %u cycles", address & 0xFFFFFF,
                      budget);
        // Shows at most the last 16 accesses: with 40 logged, the dump starts at entry 24.
        ADD_FAILURE() << head << "; its last accesses:\n" << log.dump(n > 16 ? n - 16 : 0, 16);
    } catch (const Missed&) {
        ok = false;
        unwound();
        char head[96];
        std::snprintf(head, sizeof head, "the call of $%06X reached an address with no routine registered",
                      address & 0xFFFFFF);
        ADD_FAILURE() << head << " (the last misses: " << floor_recent_misses_text() << ")";
    }
    // A finished call and both caught failures come through here, so the floor's policy and the
    // hook are put back in each of those cases.
    if (strict)
        floor_state.policy = saved_policy;
    strict_call = false;
    watchdog_period = 0;
    log.end();
    glue_watchdog_hook = nullptr;
    return ok;
}

} // namespace

GuestBench::GuestBench()
{
    bench_reset();
    rom_.clear();
    // The slots outlive a bench, so bodies and counts from an earlier test must be cleared.
    for (StandIn& s : stand_ins)
        s = StandIn{};
    audio_queue_clear();
    bus_access_reset();
    interp_set_hooks(nullptr, 0, nullptr);
    current = this;
}

GuestBench::~GuestBench()
{
    log_.end();
    glue_watchdog_hook = nullptr;
    // A body may hold a pointer to this bench, as the one made by continuation does, so none may
    // stay behind.
    for (StandIn& s : stand_ins)
        s = StandIn{};
    interp_set_hooks(nullptr, 0, nullptr);
    current = nullptr;
}

bool GuestBench::use(std::initializer_list<RegistrationFn> registrations)
{
    return use(std::vector<RegistrationFn>(registrations));
}

bool GuestBench::use(const std::vector<RegistrationFn>& registrations)
{
    DispatchTableBuilder builder;
    for (RegistrationFn fn : registrations)
        fn(builder);
    if (!builder.build())
        return false;
    // Slots keep their bodies and counts across a build; only the dispatch entries are set again.
    // A routine wrapped before the build keeps running the function pointer it captured then, even
    // if the new table has another one at that address.
    for (size_t i = 0; i < STAND_IN_SLOTS; ++i)
        if (stand_ins[i].in_use)
            dispatch_install(stand_ins[i].address, trampolines[i]);
    return true;
}

void GuestBench::stand_in(uint32_t address, std::function<void()> body)
{
    // The body must leave A7 where it found it, or the return that follows pops the wrong address.
    install(address, [body = std::move(body)] {
        if (body)
            body();
        korv_rts();
    });
}

void GuestBench::record_calls(uint32_t address) { stand_in(address, nullptr); }

bool GuestBench::count_calls(uint32_t address)
{
    NativeRoutine real = dispatch_lookup(address & 0xFFFFFF);
    if (!real)
        return false;
    // No return is added here, unlike in stand_in: the wrapped routine performs its own, and a
    // second one would pop the caller's data.
    install(address, routine_at(address, real));
    return true;
}

bool GuestBench::observe_calls(uint32_t address, std::function<void()> before)
{
    NativeRoutine real = dispatch_lookup(address & 0xFFFFFF);
    if (!real)
        return false;
    install(address, [real = routine_at(address, real), before = std::move(before)] {
        // `before` must hold a callable; calling an empty std::function throws. Only wrap accepts
        // an empty one.
        before();
        real();
    });
    return true;
}

bool GuestBench::wrap(uint32_t address, std::function<void()> after)
{
    NativeRoutine real = dispatch_lookup(address & 0xFFFFFF);
    if (!real)
        return false;
    install(address, [real = routine_at(address, real), after = std::move(after)] {
        real();
        // The caller's frame: the routine's tail jumps run here, so `after` sees its end.
        DispatchFrame* frame = dispatch_frame_top;
        // A routine that ends in a jump comes back with its target still pending. Running the
        // target here keeps `after` from being called too early.
        if (frame && frame->pending && *return_request == 0)
            run_pending_tail_calls(frame);
        if (after)
            after();
    });
    return true;
}

int GuestBench::calls(uint32_t address) const
{
    for (const StandIn& s : stand_ins)
        if (s.in_use && s.address == (address & 0xFFFFFF))
            return s.calls;
    return 0;
}

void GuestBench::continuation(uint32_t address)
{
    // The body performs no return and leaves no jump pending, which ends the chain. The return
    // address stays on the stack for call to drop.
    install(address, [this, address] {
        char line[32];
        std::snprintf(line, sizeof line, "continued at $%06X", address & 0xFFFFFF);
        continued_.emplace_back(line);
    });
}

bool GuestBench::call(uint32_t address)
{
    // From A7 = $FFFFFF00 the push gives slot = $FFFFFEFC; A7 is judged against that value
    // afterwards.
    m68k_push_address(BENCH_RETURN_ADDRESS);
    uint32_t slot = m68k_regs.a[7];
    uint32_t saved_drop = stack_drop_bytes;
    stack_drop_bytes = 0;
    bool finished = run_budgeted(address, budget_, strict_, watchdog_period_, log_, [address] { call_68k_address(address); });
    stack_drop_bytes = saved_drop;
    if (!finished) {
        // run_budgeted has put A7 back to the slot, where the return address still lies, so 4 more
        // bytes restore the caller's A7.
        m68k_regs.a[7] = slot + 4;
        return false;
    }
    uint32_t a7 = m68k_regs.a[7];
    // An RTS leaves A7 at slot + 4. A routine that ends without one leaves it at the slot, and the
    // address is dropped below. An outstanding return request is accepted at any A7 and one level
    // of it is used up. Anything else is unbalanced, and A7 is then left as found.
    bool balanced = *return_request != 0 || a7 == slot || a7 == slot + 4;
    if (*return_request != 0)
        *return_request -= 1;
    else if (a7 == slot)
        m68k_regs.a[7] += 4;
    return balanced;
}

bool GuestBench::call_interrupt(uint32_t address)
{
    // With no return address pushed there is no slot to compare, so the result tells only whether
    // the routine finished. Any return request is cleared afterwards so that it cannot reach the
    // next call.
    m68k_regs.a[7] = GAME_STACK_TOP;
    bool finished = run_budgeted(address, budget_, strict_, watchdog_period_, log_, [address] { call_68k_address(address); });
    *return_request = 0;
    return finished;
}

::testing::AssertionResult GuestBench::call_keeping(uint32_t address, const ExitContract& contract)
{
    // Taken before call pushes the return address, so the snapshot begins at the caller's own A7
    // and that address is not part of it.
    EntryState before = entry_state();
    if (!call(address))
        return ::testing::AssertionFailure() << "the call of $" << std::hex << (address & 0xFFFFFF)
                                             << " ran away or left the stack unbalanced";
    return check_exit(before, contract);
}

void GuestBench::start(uint32_t address) { bench_start(address); }

void GuestBench::run_frames(int n, PadScript pads)
{
    for (int i = 0; i < n; ++i) {
        if (pads) {
            // The frame number goes on across calls: after run_frames(5), the next run starts with
            // pads(5). Without a script the pad words keep their last values.
            auto [p1, p2] = pads(frames_);
            machine.bus.pad_word[0] = p1;
            machine.bus.pad_word[1] = p2;
        }
        // The bench's hook is not armed here, so the call budget and strict mode do not apply to
        // frames.
        run_frame(nullptr, nullptr, nullptr);
        slice_clock = 0;
        // The count is only ever raised to the limit, so charges made after the frame take the
        // checked path.
        if (run_cycles < fast_path_limit)
            run_cycles = fast_path_limit;
        frames_ += 1;
    }
}

void GuestBench::vblank_stand_in()
{
    // Goes straight to install, so the body has to perform its own return.
    install(0x00518C, [this] {
        vblanks_ += 1;
        m68k_write8(0xFF0120, 0);
        korv_rts();
    });
}

// Writes the array directly, so the access log does not see it. Only the low 16 bits count:
// $FF1000 and $1000 are the same byte.
void GuestBench::ram8(uint32_t address, uint8_t v) { work_ram[address & 0xFFFF] = v; }
void GuestBench::ram16(uint32_t address, uint16_t v) { bench_ram16(address, v); }
void GuestBench::ram32(uint32_t address, uint32_t v) { bench_ram32(address, v); }
void GuestBench::ram_fill(uint32_t address, uint32_t count, uint8_t v)
{
    // Each address is masked separately, so a fill of 2 bytes from $FFFFFF wraps round to $FF0000.
    for (uint32_t i = 0; i < count; ++i)
        work_ram[(address + i) & 0xFFFF] = v;
}
uint8_t GuestBench::peek8(uint32_t address) const { return work_ram[address & 0xFFFF]; }
uint16_t GuestBench::peek16(uint32_t address) const { return bench_ram_word(address); }
uint32_t GuestBench::peek32(uint32_t address) const
{
    // The high word comes first: $1234 followed by $5678 reads as $12345678.
    return static_cast<uint32_t>(peek16(address)) << 16 | peek16(address + 2);
}

uint8_t GuestBench::vram(uint32_t address) const { return machine.vdp.vram[address & 0xFFFF]; }
uint16_t GuestBench::cram(unsigned index) const { return machine.vdp.cram[index & 63]; }
// 40 is not a power of two, so a mask cannot limit the index as it does for cram; past the end it
// reads as 0.
uint16_t GuestBench::vsram(unsigned index) const { return index < 40 ? machine.vdp.vsram[index] : 0; }
uint8_t GuestBench::vdp_reg(unsigned r) const { return r < 24 ? machine.vdp.regs[r] : 0; }
uint8_t GuestBench::z80_ram(uint32_t address) const { return machine.bus.z80_ram[address & 0x1FFF]; }

std::vector<uint8_t> GuestBench::psg_writes() const
{
    std::vector<uint8_t> out;
    // Walks the queue without moving its tail, so reading twice gives the same bytes. Head and
    // tail are running counts, masked only to index the entries.
    for (uint64_t i = audio_queue.tail; i != audio_queue.head; ++i) {
        const AudioWrite& w = audio_queue.entries[i & AUDIO_QUEUE_MASK];
        if (w.port == AUDIO_PORT_PSG)
            out.push_back(w.value);
    }
    return out;
}

std::vector<std::pair<uint32_t, int>> GuestBench::stand_in_calls() const
{
    std::vector<std::pair<uint32_t, int>> out;
    for (const StandIn& s : stand_ins)
        if (s.in_use)
            out.emplace_back(s.address, s.calls);
    // Slots are in order of installation; sorting the pairs puts them in address order, since an
    // address has one slot.
    std::sort(out.begin(), out.end());
    return out;
}

uint64_t GuestBench::bus_accesses() const { return bus_access.ring.total; }
uint32_t GuestBench::last_access_address() const
{
    // The counter is one past the newest entry; at 0 the mask wraps the index to 63.
    return bus_access.ring.entries[(bus_access.ring.counter - 1) & 63].address;
}
