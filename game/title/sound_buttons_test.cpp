/*
 * Checks the sound request and music routines and the button routines by running them at their
 * 68000 addresses. Each case puts its input in registers and RAM, runs the routine through the
 * bench, then compares the request byte in Z80 RAM, the registers and the status flags. Registers
 * filled with marker values show what a routine leaves alone. The hook case also shares two
 * globals with its callback, one for the answer to give and one for the last address hooked.
 */
#include "game/title/title_test_support.h"
#include "runtime/interp/interp.h"

namespace {

using namespace title_test;

constexpr uint32_t REQUEST = 0x1C0A; // in Z80 RAM

struct Sound : TitleBench {
    // The hooks outlive a single call, so they are taken out after each case; otherwise later
    // sound requests would still reach answer_hook.
    void TearDown() override { interp_set_hooks(nullptr, 0, nullptr); }
};

TEST_F(Sound, CodeReachesTheRequestByte)
{
    // The routine ends by loading $2300 outright, so neither the caller's mask nor its flags
    // survive, whatever they were on entry.
    for (uint16_t sr : {0x2000, 0x2700, 0x271F}) {
        SCOPED_TRACE(sr);
        m68k_regs.sr = sr;
        m68k_regs.d[0] = 0x123456AD;
        m68k_regs.a[6] = 0x66666666;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x008564));
        EXPECT_EQ(bench.z80_ram(REQUEST), 0xAD);
        EXPECT_EQ(m68k_regs.sr, 0x2300);
        EXPECT_EQ(m68k_regs.d[0], 0x123456ADu);
        EXPECT_EQ(m68k_regs.a[6], 0x66666666u);
        EXPECT_EQ(m68k_regs.a[7], a7);
        // Bit 0 reads 0 while the 68000 holds the Z80's bus, the state the routine waits for
        // before writing.
        EXPECT_EQ(m68k_read8(0xA11100) & 1, 1) << "the bus is given back";
    }
    // A second code overwrites the first.
    m68k_regs.d[0] = 0xE1;
    ASSERT_TRUE(bench.call(0x008564));
    EXPECT_EQ(bench.z80_ram(REQUEST), 0xE1);
}

TEST_F(Sound, CodeZeroTouchesNothing)
{
    // Only the low byte is tested, so the set upper bits must not count as a request.
    m68k_regs.d[0] = 0xFFFFFF00;
    m68k_regs.sr = 0x2509; // mask 5, N and C
    uint64_t before = bench.bus_accesses();
    ASSERT_TRUE(bench.call(0x008564));
    EXPECT_EQ(m68k_regs.sr, 0x2504) << "mask kept, Z set, N V C clear";
    EXPECT_EQ(bench.z80_ram(REQUEST), 0);
    // Only the JSR frame's pushes and the RTS pop are bus accesses.
    EXPECT_LE(bench.bus_accesses() - before, 6u);
}

// Nonzero makes the hooked routine return at the hook; 0 lets it carry on.
int hook_answer = 0;
uint32_t hooked_at = 0;
int answer_hook(uint32_t pc)
{
    hooked_at = pc;
    return hook_answer;
}

TEST_F(Sound, PortHookCanEndTheRequest)
{
    static const uint32_t kHooked[] = {0x00857E, 0x008584};
    interp_set_hooks(kHooked, 2, answer_hook);
    hook_answer = 1;
    m68k_regs.d[0] = 0x91;
    ASSERT_TRUE(bench.call(0x008564));
    EXPECT_EQ(hooked_at, 0x00857Eu);
    EXPECT_EQ(bench.z80_ram(REQUEST), 0) << "left before the write";
    // Leaving at the first hook skips the closing status load, so mask 7 from the start of the
    // routine stays.
    EXPECT_EQ(m68k_regs.sr & 0x0700, 0x0700) << "still masked";
    hook_answer = 0;
    ASSERT_TRUE(bench.call(0x008564));
    // Both hooks are passed this time, and the later one overwrites the noted address.
    EXPECT_EQ(hooked_at, 0x008584u);
    EXPECT_EQ(bench.z80_ram(REQUEST), 0x91);
}

TEST_F(Sound, ArmyMusicFromTheTable)
{
    ASSERT_TRUE(bench.rom().bytes(0x00855C, {0x00, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}));
    bench.ram32(0xFFCC10, 0xFFB000);
    struct Case {
        // Any nonzero option counts as on. Number 5 picks $85 from the table; number 0 picks code
        // 0, which sound_command drops without writing.
        uint8_t option, number, request;
    } cases[] = {{0, 5, 0}, {1, 5, 0x85}, {1, 1, 0x81}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        bench.ram8(0xFFCC1A, c.option);
        bench.ram8(0xFFB00A, c.number);
        // Without this, the $81 of the third case would still be there when the fourth expects 0.
        m68k_write8(0xA01C0A, 0); // no request yet
        m68k_regs.d[0] = 0xDDDDDDDD;
        m68k_regs.a[6] = 0x66666666;
        ASSERT_TRUE(bench.call(0x008542));
        EXPECT_EQ(bench.z80_ram(REQUEST), c.request);
        if (c.option == 0) {
            EXPECT_EQ(m68k_regs.d[0], 0xDDDDDDDDu);
            EXPECT_EQ(m68k_regs.a[6], 0x66666666u);
            EXPECT_TRUE(m68k_regs.sr & SR_Z);
        } else {
            // D0 is cleared as a long before the table lookup, so none of the $DD filler remains.
            EXPECT_EQ(m68k_regs.d[0], c.request);
            EXPECT_EQ(m68k_regs.a[6], 0xFFB000u);
        }
    }
}

using Buttons = TitleBench;

TEST_F(Buttons, LayoutExchangesAAndC)
{
    struct Case {
        // Any nonzero layout swaps bits 6 and 5 and keeps the rest: $D1 has bit 6 set and bit 5
        // clear, so it becomes $B1.
        uint8_t layout, pressed, mapped;
    } cases[] = {
        {0, 0x40, 0x40}, {0, 0x20, 0x20}, {1, 0x40, 0x20}, {1, 0x20, 0x40}, {1, 0x60, 0x60},
        {2, 0x40, 0x20}, {1, 0x9F, 0x9F}, {0, 0x9F, 0x9F}, {1, 0x00, 0x00}, {1, 0xD1, 0xB1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed + 256 * c.layout);
        bench.ram8(0xFFCDE7, c.layout);
        bench.ram8(0xFF0141, c.pressed);
        m68k_regs.d[7] = 0x12345600;
        m68k_regs.d[0] = 0xD0D0D0D0;
        ASSERT_TRUE(bench.call(0x0084E2));
        EXPECT_EQ(m68k_regs.d[7], 0x12345600u | c.mapped);
        EXPECT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
    }
}

TEST_F(Buttons, WaitButtonEndsOnAnAnswer)
{
    struct Case {
        uint8_t layout;
        std::vector<uint8_t> presses; // newly pressed byte of each frame
        // A gives 1, B gives 0 and C gives -1, tested in that order after the layout is applied.
        int32_t answer;
        size_t frames;
    } cases[] = {
        {0, {0x00, 0x80, 0x0F, 0x20}, -1, 4}, // Start and directions never end it
        {1, {0x20}, 1, 1},
        {0, {0x00, 0x40}, 1, 2},
        {1, {0x60}, 1, 1},
        {0, {0x30}, 0, 1},
        {1, {0x30}, 1, 1}, // exchanged, C is A, and A is tested before B
        {1, {0x50}, 0, 1}, // exchanged, A is C: B wins over it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        size_t frame = 0;
        // stand-in: the frame step feeds the scripted presses (a whole frame)
        bench.stand_in(0x01405A, [&] {
            bench.ram8(0xFF0141, frame < c.presses.size() ? c.presses[frame] : 0);
            ++frame;
        });
        bench.ram8(0xFFCDE7, c.layout);
        bench.ram8(0xFF0141, 0x40); // already pressed before the call: not an answer
        m68k_regs.d[7] = 0x77777700;
        m68k_regs.a[0] = 0xA0A0A0A0;
        ASSERT_TRUE(bench.call(0x0084B8));
        EXPECT_EQ(frame, c.frames);
        EXPECT_EQ(static_cast<int32_t>(m68k_regs.d[0]), c.answer);
        EXPECT_EQ((m68k_regs.sr & SR_N) != 0, c.answer < 0);
        EXPECT_EQ((m68k_regs.sr & SR_Z) != 0, c.answer == 0);
        EXPECT_EQ(m68k_regs.d[7] & 0xFFFFFF00, 0x77777700u);
        EXPECT_EQ(m68k_regs.a[0], 0xA0A0A0A0u);
    }
}

} // namespace
