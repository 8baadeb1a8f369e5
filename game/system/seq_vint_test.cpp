/*
 * Tests the sequences' V-blank mode 6 work against an emulated VDP. The fixture fills the RAM
 * buffers with a pattern, marks VRAM and CRAM, and points two ROM jump tables at recording
 * routines that note the registers on entry. A test then sets the request or step byte, calls a
 * routine by guest address and checks VDP memory, the recorded call and, where order matters, the
 * end of the bus access log. Records and VDP contents last for a whole test, so loops reset what
 * they compare before the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

namespace {

constexpr uint32_t TRANSFERS = 0x060000; // stand-in transfer routine n at TRANSFERS + $100 n

// The multiplier is odd, so within the 64 KB of work RAM no two word addresses give the same
// value, and a copy shifted by even one word is caught.
uint16_t ram_pattern(uint32_t a) { return static_cast<uint16_t>((a >> 1) * 0x9E37u); }

// What a recording routine found on its latest entry. ret is the longword on top of the stack, the
// return address, which tells which call site reached it.
struct Seen {
    int calls = 0;
    uint32_t a0 = 0, a1 = 0, a5 = 0, d0 = 0, ret = 0;
    uint16_t vsram0 = 0;
};

struct SeqVint : ::testing::Test {
    GuestBench bench;
    Seen seen[10];
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // The copies depend on both registers: bit 4 of register 1 enables DMA, and register 15 is
        // the address step after a port write, here one word.
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        for (uint32_t a = 0xFF0400; a < 0xFF0800; a += 2)
            bench.ram16(a, ram_pattern(a));
        for (uint32_t a = 0xFF3800; a < 0xFFD000; a += 2)
            bench.ram16(a, ram_pattern(a));
        // The mask keeps just the bits that CRAM stores, so colours can be compared exactly after
        // the copy. Entry 5 is 5 * $246 = $B5E, masked to $A4E.
        for (unsigned i = 0; i < 64; ++i)
            bench.ram16(0xFF0300 + 2 * i, static_cast<uint16_t>((i * 0x0246) & 0x0EEE));
        std::memset(machine.vdp.vram, 0xEE, sizeof machine.vdp.vram);
        for (unsigned i = 0; i < 64; ++i)
            machine.vdp.cram[i] = 0x0002;
        for (uint32_t n = 0; n < 10; ++n) {
            uint32_t at = TRANSFERS + 0x100 * n;
            // Both tables, the one indexed by the request and the one indexed by the step, lead to
            // the same ten routines, so seen[n] serves for either path.
            ASSERT_TRUE(bench.rom().be32(0x0049FA + 4 * n, at));
            ASSERT_TRUE(bench.rom().be32(0x003208 + 4 * n, at));
            bench.stand_in(at, [this, n] {
                Seen& s = seen[n];
                s.calls += 1;
                s.a0 = m68k_regs.a[0];
                s.a1 = m68k_regs.a[1];
                s.a5 = m68k_regs.a[5];
                s.d0 = m68k_regs.d[0];
                s.ret = m68k_peek32(m68k_regs.a[7]);
                s.vsram0 = bench.vsram(0);
            });
        }
        // The Start button case leaves mode 6 for this address; the bench logs the arrival so the
        // test can count it.
        bench.continuation(0x000382);
        bench.ram16(0xFF0032, 0x8C81); // the register-12 shadow as the console set-up leaves it
    }
    // The hooks are set outside the fixture, so they are removed here to keep them from reaching
    // the next test.
    void TearDown() override { interp_set_hooks(nullptr, 0, nullptr); }
    uint16_t vram16(uint32_t a) const { return static_cast<uint16_t>(bench.vram(a) << 8 | bench.vram(a + 1)); }
    int transfer_calls() const
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.calls;
        return n;
    }
    void expect_vram_copy(uint32_t vram, uint32_t source, uint32_t bytes)
    {
        for (uint32_t i = 0; i < bytes; ++i)
            ASSERT_EQ(bench.vram(vram + i), bench.peek8(source + i)) << std::hex << vram + i;
    }
};

TEST_F(SeqVint, StripsScrollLines32To143ThenCopyTheDisplay)
{
    bench.ram16(0xFF0200, 0x1234);
    // This word must not turn up in the scroll table: the strip routine writes plane A's entry and
    // leaves plane B's alone.
    bench.ram16(0xFF0202, 0x5678);
    bench.ram16(0xFF0204, 0x0010);
    m68k_regs.a[0] = 0xC00000;
    m68k_regs.d[3] = 0x33333333;
    ASSERT_TRUE(bench.call(0x002D58));
    EXPECT_EQ(bench.vdp_reg(11), 0x02);
    for (uint32_t a = 0xDC00; a < 0xE000; a += 2) {
        uint32_t strip = (a - 0xDC00) / 32;
        bool plane_a_entry = (a - 0xDC00) % 32 == 0 && strip >= 4 && strip <= 17;
        ASSERT_EQ(vram16(a), plane_a_entry ? 0x1234 : 0xEEEE) << std::hex << a;
    }
    EXPECT_EQ(bench.vsram(0), 0x0010);
    EXPECT_EQ(bench.vsram(1), 0x0100);
    expect_vram_copy(0xD800, 0xFF0400, 0x280);
    expect_vram_copy(0xF000, 0xFF9000, 0xE00);
    expect_vram_copy(0xE000, 0xFF8000, 0xE00);
    // The first byte after each of the three copies, for example $D800 + $280 = $DA80, must still
    // hold the fill. The scan serves the failure message by showing how far an overrun went.
    for (uint32_t a : {0xDA80u, 0xEE00u, 0xFE00u}) {
        uint32_t last = a;
        while (last < a + 0x400 && bench.vram(last) != 0xEE)
            ++last;
        EXPECT_EQ(last, a) << std::hex << "written up to " << last;
    }
    EXPECT_EQ(m68k_regs.a[0], 0xC00000u);
    EXPECT_EQ(m68k_regs.a[5], 0xC00004u);
    EXPECT_EQ(m68k_regs.d[3], 0x33333333u);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
}

TEST_F(SeqVint, DisplayWritesTheScrollThenThreeTransfersInOrder)
{
    bench.ram16(0xFF0204, 0x0010);
    m68k_regs.a[0] = 0xC00000;
    uint64_t before = bench.bus_accesses();
    ASSERT_TRUE(bench.call(0x002E40));
    EXPECT_EQ(bench.vsram(0), 0x0010);
    EXPECT_EQ(bench.vsram(1), 0x0100);
    EXPECT_EQ(bench.vdp_reg(11), 0x00) << "only the strip routine switches the scroll mode";
    // The list begins with the push of the return address made by the call. Five accesses here and
    // 13 for each of three transfers make 44, which still fits the 64-entry log.
    std::vector<BusAccessEntry> want = {{0xFFFEFC, ACCESS_W32}, {0xC00004, ACCESS_W32}, {0xFF0204, ACCESS_R16},
                                        {0xC00000, ACCESS_W16}, {0xC00000, ACCESS_W16}};
    for (uint32_t buffer : {0xFF0400u, 0xFF9000u, 0xFF8000u}) {
        std::vector<BusAccessEntry> t = {
            {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W16},
            {0xC00004, ACCESS_W16}, {0xFFFEFA, ACCESS_W16}, {0xA11100, ACCESS_R8},  {0xFFFEFA, ACCESS_R16},
            {0xC00004, ACCESS_W16}, {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {buffer, ACCESS_R16},
            {0xC00000, ACCESS_W16}};
        want.insert(want.end(), t.begin(), t.end());
    }
    ASSERT_EQ(bench.bus_accesses() - before, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const BusAccessEntry& e = bus_access.ring.entries[(bus_access.ring.counter - want.size() + i) & 63];
        EXPECT_EQ(e.address & 0xFFFFFF, want[i].address) << i;
        EXPECT_EQ(e.kind, want[i].kind) << i;
    }
}

TEST_F(SeqVint, StepRunsTheRoutineOfTheCurrentSequenceStep)
{
    for (uint8_t step : {0, 3, 6}) {
        SCOPED_TRACE(int(step));
        for (Seen& s : seen)
            s = Seen{};
        bench.ram8(0xFF0130, step);
        bench.ram16(0xFF0204, static_cast<uint16_t>(0x20 + step));
        m68k_regs.a[0] = 0xC00000;
        // All bits are set so that the routine has to clear D0 before loading the step byte; step
        // 3 must arrive as exactly 12, the offset of a longword entry.
        m68k_regs.d[0] = 0xFFFFFFFF;
        ASSERT_TRUE(bench.call(0x0031DC));
        EXPECT_EQ(transfer_calls(), 1);
        const Seen& s = seen[step];
        EXPECT_EQ(s.calls, 1);
        EXPECT_EQ(s.a1, TRANSFERS + 0x100u * step);
        EXPECT_EQ(s.d0, 4u * step);
        // The call at $3204 is a two-byte JSR (A1), so the return address is $3206.
        EXPECT_EQ(s.ret, 0x003206u);
        EXPECT_EQ(s.vsram0, 0x20 + step) << "the scroll is written before the step routine";
        EXPECT_EQ(bench.vsram(1), 0x0100);
        EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    }
}

TEST_F(SeqVint, Mode6CallsTheRequestedRoutineAndCopiesColoursUnlessRequest8)
{
    for (uint8_t request = 0; request < 10; ++request) {
        SCOPED_TRACE(int(request));
        for (Seen& s : seen)
            s = Seen{};
        for (unsigned i = 0; i < 64; ++i)
            machine.vdp.cram[i] = 0x0002;
        // Zeroed so that the $89 expected below can only come from the shadow word $8C89, whose
        // high byte selects register 12.
        machine.vdp.regs[12] = 0;
        bench.ram8(0xFF013A, request);
        bench.ram16(0xFF0032, 0x8C89);
        // The scroll words change with the request, so values left in VRAM by the previous round
        // can't pass.
        bench.ram16(0xFF0200, static_cast<uint16_t>(0x0100 + request));
        bench.ram16(0xFF0202, static_cast<uint16_t>(0x0200 + request));
        m68k_regs.a[0] = 0x00AAAAAA;
        // A marker for the colour copy: the transfer leaves the control port address in A5, so the
        // marker survives only for request 8, which skips the copy.
        m68k_regs.a[5] = 0x00555555;
        ASSERT_TRUE(bench.call(0x002CB2));
        EXPECT_EQ(bench.vdp_reg(12), 0x89);
        EXPECT_EQ(vram16(0xDC00), 0x0100 + request);
        EXPECT_EQ(vram16(0xDC02), 0x0200 + request);
        EXPECT_EQ(transfer_calls(), 1);
        const Seen& s = seen[request];
        EXPECT_EQ(s.calls, 1);
        EXPECT_EQ(s.a0, 0xC00000u);
        EXPECT_EQ(s.a1, TRANSFERS + 0x100u * request);
        EXPECT_EQ(s.d0, 4u * request);
        EXPECT_EQ(s.ret, 0x002D54u);
        EXPECT_EQ(s.a5, request != 8 ? 0xC00004u : 0x00555555u);
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ(bench.cram(i), request != 8 ? bench.peek16(0xFF0300 + 2 * i) : 0x0002) << i;
        EXPECT_EQ(machine.bus.z80_busreq, 0);
        EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    }
}

// Mode 6 with the image's table naming the real sequence routines: the strip routine runs on
// into the display copies, the step routine calls the step's own routine.
TEST_F(SeqVint, Mode6ChainsIntoTheSequenceRoutines)
{
    // Entries 10 and 11 lie just past the ten recording routines, at $49FA + 40 and + 44, so both
    // kinds of target can be reached within one test.
    ASSERT_TRUE(bench.rom().longs(0x0049FA + 40, {0x002D58, 0x0031DC}));
    bench.ram16(0xFF0200, 0x0042);
    bench.ram16(0xFF0204, 0x0018);
    bench.ram8(0xFF0130, 2);
    bench.ram8(0xFF013A, 10);
    ASSERT_TRUE(bench.call(0x002CB2));
    EXPECT_EQ(bench.vdp_reg(11), 0x02);
    EXPECT_EQ(vram16(0xDC00), 0x0042);
    // $DC00 is written by mode 6 itself, but $DC80 is strip 4 and proves that the strip routine
    // ran.
    EXPECT_EQ(vram16(0xDC80), 0x0042);
    EXPECT_EQ(bench.vsram(0), 0x0018);
    expect_vram_copy(0xD800, 0xFF0400, 0x280);
    EXPECT_EQ(transfer_calls(), 0);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    bench.ram8(0xFF013A, 11);
    ASSERT_TRUE(bench.call(0x002CB2));
    // Request 11 goes through two tables: the first leads to the step routine, which then takes
    // entry 2 of its own table because $FF0130 holds 2.
    EXPECT_EQ(seen[2].calls, 1);
    EXPECT_EQ(seen[2].ret, 0x003206u);
    EXPECT_EQ(seen[2].a1, TRANSFERS + 0x200u);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

// The palette transfer's accesses: the DMA start from $FF0300, then CRAM entry 0 once more;
// with the request byte at 8 the routine goes from the request test straight to the table.
TEST_F(SeqVint, Mode6PaletteTransferOrder)
{
    const std::vector<BusAccessEntry> head = {
        {0xFFFEFC, ACCESS_W32}, {0xFF0100, ACCESS_R8},  {0xFF0032, ACCESS_R16}, {0xC00004, ACCESS_W16},
        {0xC00004, ACCESS_W32}, {0xFF0200, ACCESS_R16}, {0xC00000, ACCESS_W16}, {0xFF0202, ACCESS_R16},
        {0xC00000, ACCESS_W16}, {0xFF013A, ACCESS_R8},
    };
    const std::vector<BusAccessEntry> upload = {
        {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W16},
        {0xC00004, ACCESS_W16}, {0xFFFEFA, ACCESS_W16}, {0xA11100, ACCESS_R8},  {0xFFFEFA, ACCESS_R16},
        {0xC00004, ACCESS_W16}, {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xFF0300, ACCESS_R16},
        {0xC00000, ACCESS_W16},
    };
    // 7 and 9 sit on either side of 8, so a range test in place of an equality test would fail.
    // With the colour upload the list has 26 accesses, without it 13.
    for (uint8_t request : {uint8_t(0), uint8_t(8), uint8_t(7), uint8_t(9)}) {
        SCOPED_TRACE(int(request));
        bench.ram8(0xFF013A, request);
        std::vector<BusAccessEntry> want = head;
        if (request != 8)
            want.insert(want.end(), upload.begin(), upload.end());
        want.push_back({0xFF013A, ACCESS_R8});
        // The request byte is read a second time for the table lookup. Request 7 reads the
        // longword at $49FA + 28 = $4A16, and the push of the return address follows.
        want.push_back({0x0049FAu + 4u * request, ACCESS_R32});
        want.push_back({0xFFFEF8, ACCESS_W32});
        uint64_t before = bench.bus_accesses();
        ASSERT_TRUE(bench.call(0x002CB2));
        ASSERT_EQ(bench.bus_accesses() - before, want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const BusAccessEntry& e = bus_access.ring.entries[(bus_access.ring.counter - want.size() + i) & 63];
            EXPECT_EQ(e.address & 0xFFFFFF, want[i].address) << i;
            EXPECT_EQ(e.kind, want[i].kind) << i;
        }
    }
}

uint32_t seq_hooked_pc;
bool hooked_with_z;
int seq_hook_answer;
// Notes where it was asked and whether Z was set at that moment, then returns the answer chosen by
// the case.
int seq_answer_hook(uint32_t pc)
{
    seq_hooked_pc = pc;
    hooked_with_z = (m68k_regs.sr & SR_Z) != 0;
    return seq_hook_answer;
}
const uint32_t kSeqHooked[] = {0x002CC2};

TEST_F(SeqVint, Mode6StartButtonWhileTheSequenceFlagIsSet)
{
    // Z is set when Start, bit 7 of $FF0141, is not pressed, and mode 6 then runs on. With Start
    // pressed the hook's answer decides: 0 lets the routine leave for $382, while 1 ends the call
    // with neither the V-blank work nor the restart. With the flag clear the hook is not asked, so
    // the answer of 1 in the first case has no effect.
    struct Case {
        uint8_t flag, pressed; // $FF0100, $FF0141
        int answer;
        bool hook_asked, z_set, runs_on, restarts;
    } cases[] = {
        {0, 0x80, 1, false, false, true, false}, // flag clear: Start does nothing
        {1, 0x00, 0, true, true, true, false},
        {1, 0x40, 0, true, true, true, false}, // only Start counts
        {1, 0x80, 1, true, false, false, false},
        {1, 0x80, 0, true, false, false, true},
    };
    interp_set_hooks(kSeqHooked, 1, seq_answer_hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flag) << " " << int(c.pressed) << " " << c.answer);
        for (Seen& s : seen)
            s = Seen{};
        for (unsigned i = 0; i < 64; ++i)
            machine.vdp.cram[i] = 0x0002;
        machine.vdp.regs[12] = 0;
        // Only the two scroll words that mode 6 writes are marked again, which is enough to tell
        // whether it ran on.
        std::memset(machine.vdp.vram + 0xDC00, 0xEE, 4);
        // The log of continuations grows over the cases, so a restart is counted as a difference.
        size_t continued = bench.continued().size();
        seq_hooked_pc = 0;
        seq_hook_answer = c.answer;
        bench.ram8(0xFF0100, c.flag);
        bench.ram8(0xFF0141, c.pressed);
        bench.ram8(0xFF013A, 0);
        bench.ram16(0xFF0032, 0x8C81);
        bench.ram16(0xFF0200, 0x0007);
        ASSERT_TRUE(bench.call(0x002CB2));
        EXPECT_EQ(seq_hooked_pc, c.hook_asked ? 0x002CC2u : 0u);
        if (c.hook_asked) {
            EXPECT_EQ(hooked_with_z, c.z_set);
        }
        EXPECT_EQ(bench.vdp_reg(12), c.runs_on ? 0x81 : 0);
        EXPECT_EQ(vram16(0xDC00), c.runs_on ? 0x0007 : 0xEEEE);
        // Colour 5 stands for the whole palette copy; its source is $FF0300 + 2 * 5 = $FF030A.
        EXPECT_EQ(bench.cram(5), c.runs_on ? bench.peek16(0xFF030A) : 0x0002);
        EXPECT_EQ(transfer_calls(), c.runs_on ? 1 : 0);
        EXPECT_EQ(bench.continued().size() - continued, c.restarts ? 1u : 0u);
        if (c.restarts) {
            EXPECT_EQ(bench.continued().back(), "continued at $000382");
        }
    }
}

// Mode 6 as the V-blank routine runs it: the table entry's jump, no colour copy of its own.
TEST_F(SeqVint, VblankRoutineRunsMode6ThroughItsTableEntry)
{
    struct Case {
        uint8_t request;
        bool colours;
    } cases[] = {{8, false}, {0, true}, {9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.request));
        for (Seen& s : seen)
            s = Seen{};
        for (unsigned i = 0; i < 64; ++i)
            machine.vdp.cram[i] = 0x0002;
        bench.ram8(0xFFCDA0, 1);
        bench.ram8(0xFF0110, 6);
        bench.ram8(0xFF013A, c.request);
        bench.call_interrupt(0x00518C);
        EXPECT_EQ(seen[c.request].calls, 1);
        EXPECT_EQ(seen[c.request].ret, 0x002D54u);
        // Request 8 must leave the marker colour, which shows that the V-blank routine adds no
        // palette copy around mode 6.
        EXPECT_EQ(bench.cram(9), c.colours ? bench.peek16(0xFF0312) : 0x0002);
        EXPECT_EQ(bench.peek8(0xFF0120), 0);
    }
}

TEST_F(SeqVint, FourTransferRoutinesCopyTheirBuffers)
{
    // Lengths are in words: 304 words fill $6AE0 to $6D3F and 2048 words fill $1000 bytes. The
    // first routine also clears the request byte, while the others leave the 9 in place.
    struct Case {
        uint32_t routine, source, vram, words;
        bool clears_request;
    } cases[] = {
        {0x003056, 0xFF3820, 0x6AE0, 304, true},
        {0x003224, 0xFF6000, 0xD000, 2048, false},
        {0x003302, 0xFF9000, 0xC000, 2048, false},
        {0x0033E0, 0xFFC000, 0xD000, 2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        std::memset(machine.vdp.vram, 0xEE, sizeof machine.vdp.vram);
        bench.ram8(0xFF013A, 9);
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * i;
        // A7 is left out because it is the stack pointer. A0 gets a marker too, so these routines
        // can't count on finding the data port there.
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00F0F000u + i;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(bench.peek8(0xFF013A), c.clears_request ? 0 : 9);
        // The whole 64 KB is compared, so a stray write anywhere in VRAM fails, not just one next
        // to the target.
        for (uint32_t v = 0; v < 0x10000; ++v) {
            bool inside = v >= c.vram && v < c.vram + 2 * c.words;
            ASSERT_EQ(bench.vram(v), inside ? bench.peek8(c.source + v - c.vram) : 0xEE) << std::hex << v;
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], 0x01010101u * i) << i;
        // A5 is the one register allowed to change; it ends at the control port address.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(m68k_regs.a[i], i == 5 ? 0xC00004u : 0x00F0F000u + i) << i;
        EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

} // namespace
