#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

// wait_vblank stands in as one frame: it notes the watched colour and counts the frame
// timer down as the V-blank routine does.
struct Fades : ::testing::Test {
    GuestBench bench;
    uint32_t watched = 0xFF030A;
    std::vector<uint16_t> frames;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        bench.stand_in(0x005AC6, [this] {
            frames.push_back(bench.peek16(watched));
            if (uint16_t t = bench.peek16(0xFF0150))
                bench.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
        });
    }
};

std::vector<uint16_t> levels(uint16_t from, std::initializer_list<std::pair<int, int16_t>> runs)
{
    std::vector<uint16_t> out;
    for (auto [count, step] : runs)
        for (int i = 0; i < count; ++i)
            out.push_back(from = static_cast<uint16_t>(from + step));
    return out;
}

TEST_F(Fades, FadeInClimbsBlueThenGreenThenRed)
{
    struct Case {
        uint16_t target;
        std::vector<uint16_t> seen;
    } cases[] = {
        {0x0EEE, levels(0, {{7, 0x200}, {7, 0x20}, {7, 2}})},
        {0x0000, std::vector<uint16_t>(21, 0)},
        {0x0E08, levels(0, {{7, 0x200}, {4, 2}, {10, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x102, 0x0E);
        for (uint32_t at = 0xFF0380; at < 0xFF0400; at += 2)
            bench.ram16(at, 0x0444);
        bench.ram16(0xFF038A, c.target);
        bench.ram32(0xFF0210, 0x00220011);
        ASSERT_TRUE(bench.call(0x005DBA));
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek32(0xFF0210), 0x3Fu);
        for (uint32_t at = 0xFF0300; at < 0xFF0380; at += 2) {
            if (at != watched) {
                ASSERT_EQ(bench.peek16(at), 0x0444) << std::hex << at;
            }
        }
        EXPECT_EQ(bench.peek16(0xFF0400), 0x0E0E) << "past the buffer";
        EXPECT_EQ(m68k_regs.d[4] & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(Fades, FadeOutTakesRedThenGreenThenBlue)
{
    struct Case {
        uint16_t from;
        std::vector<uint16_t> seen;
    } cases[] = {
        {0x0EEE, levels(0x0EEE, {{7, -2}, {7, -0x20}, {7, -0x200}})},
        {0x0E02, levels(0x0E02, {{1, -2}, {7, -0x200}, {13, 0}})},
        {0x0000, std::vector<uint16_t>(21, 0)},
        {0x0001, std::vector<uint16_t>(21, 1)},
        {0xF000, std::vector<uint16_t>(21, 0xF000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x80, 0);
        bench.ram16(0xFF0380, 0x0EEE);
        bench.ram16(watched, c.from);
        bench.ram32(0xFF0210, 0x00400000);
        ASSERT_TRUE(bench.call(0x005E42));
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek32(0xFF0210), 0x3Fu);
        EXPECT_EQ(bench.peek16(0xFF0380), 0x0EEE) << "the target palette is not faded";
    }
}

TEST_F(Fades, FadeOutColourExits)
{
    struct Case {
        uint16_t colour, after;
        uint16_t d1; // low word of D1 on exit
    } cases[] = {
        {0x0EEE, 0x0EEC, 0x000E}, {0x0EE0, 0x0EC0, 0x00E0}, {0x0A00, 0x0800, 0x0A00},
        {0x0000, 0x0000, 0x5555}, {0xF001, 0xF001, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        bench.ram16(0xFF0320, c.colour);
        m68k_regs.a[0] = 0xFF0320;
        m68k_regs.d[1] = 0x77775555;
        m68k_regs.d[2] = 0x88880000;
        ASSERT_TRUE(bench.call(0x005E7A));
        EXPECT_EQ(bench.peek16(0xFF0320), c.after);
        EXPECT_EQ(m68k_regs.a[0], 0xFF0322u);
        EXPECT_EQ(m68k_regs.d[2], 0x88880000u | c.colour);
        EXPECT_EQ(m68k_regs.d[1], 0x77770000u | c.d1);
    }
}

TEST_F(Fades, FadeOutStepCoversOnlyTheRange)
{
    bench.ram_fill(0xFF0300, 0x80, 0x0E);
    bench.ram16(0xFF0210, 4);
    bench.ram16(0xFF0212, 0);
    m68k_regs.d[0] = 0x12340000;
    ASSERT_TRUE(bench.call(0x005E5E));
    EXPECT_EQ(bench.peek16(0xFF0304), 0x0E0C);
    EXPECT_EQ(bench.peek16(0xFF0302), 0x0E0E);
    EXPECT_EQ(bench.peek16(0xFF0306), 0x0E0E);
    EXPECT_EQ(m68k_regs.a[0], 0xFF0306u);
    EXPECT_EQ(m68k_regs.d[0], 0x1234FFFFu);
}

// Each exit of fade_in_colour and the edges of its unsigned "<=" tests: a step that lands exactly
// on the target is taken, one past it is not; the sums wrap at 16 bits. Times are the sums of
// the instructions on each path of the routine as laid out from $005E16 to $005E42 (a branch 10, taken or not).
TEST_F(Fades, FadeInColourStepsOneWordTowardItsTarget)
{
    constexpr uint32_t EQUAL = 8 + 8 + 4 + 10 + 8 + 16;
    constexpr uint32_t BLUE = 8 + 8 + 4 + 10 + 4 + 8 + 4 + 10 + 8 + 16;
    constexpr uint32_t GREEN = 8 + 8 + 4 + 10 + 4 + 8 + 4 + 10 + 4 + 8 + 4 + 10 + 8 + 16;
    constexpr uint32_t RED = 8 + 8 + 4 + 10 + 4 + 8 + 4 + 10 + 4 + 8 + 4 + 10 + 12 + 16;
    struct Case {
        uint16_t colour, target, after;
        uint16_t d1; // D1.w on exit; 0x5555 when untouched
        uint32_t cycles;
    } cases[] = {
        {0x0000, 0x0EEE, 0x0200, 0x0200, BLUE},  {0x0000, 0x0200, 0x0200, 0x0200, BLUE},
        {0x0000, 0x01FF, 0x0020, 0x0020, GREEN}, {0x0E00, 0x0EEE, 0x0E20, 0x0E20, GREEN},
        {0x0000, 0x0020, 0x0020, 0x0020, GREEN}, {0x0000, 0x001F, 0x0002, 0x0020, RED},
        {0x0EE0, 0x0EEE, 0x0EE2, 0x0EE0 + 0x20, RED}, {0x0C00, 0x0C02, 0x0C02, 0x0C20, RED},
        {0x0444, 0x0444, 0x0444, 0x5555, EQUAL},  {0xFF00, 0x0100, 0x0100, 0x0100, BLUE}, // wraps
        {0x0100, 0x0000, 0x0102, 0x0120, RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " to " << c.target);
        bench.ram16(0xFF0300, c.colour);
        bench.ram16(0xFF0380, c.target);
        m68k_regs.a[0] = 0xFF0300;
        m68k_regs.a[1] = 0xFF0380;
        m68k_regs.d[1] = 0x77775555;
        m68k_regs.d[2] = 0x88880000;
        m68k_regs.d[3] = 0x99990000;
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(0x005E16));
        EXPECT_EQ(run_cycles - before, c.cycles);
        EXPECT_EQ(bench.peek16(0xFF0300), c.after);
        EXPECT_EQ(m68k_regs.a[0], 0xFF0302u);
        EXPECT_EQ(m68k_regs.a[1], 0xFF0382u);
        EXPECT_EQ(m68k_regs.d[1], 0x77770000u | c.d1);
        EXPECT_EQ(m68k_regs.d[2], 0x88880000u | c.target);
        EXPECT_EQ(m68k_regs.d[3], 0x99990000u | c.colour);
    }
}

// The fades' instructions, with fade_out_colour's four paths, fill $005DBA up to the title
// screen at $005EAA; the calls sit where the routine table puts their return addresses.
TEST_F(Fades, LayoutFitsTheRoutinesAddresses)
{
    for (uint32_t at = 0xFF0380; at < 0xFF0400; at += 2)
        bench.ram16(at, 0x0E2C); // every step of fade_in_colour's four paths
    kit::LayoutRecorder layout(0x005DBA);
    ASSERT_TRUE(bench.call(0x005DBA));
    bench.ram16(0xFF0300, 0x0E2E); // fade_out_colour's paths: red, green, blue, zero
    bench.ram16(0xFF0302, 0x0E20);
    bench.ram16(0xFF0304, 0x0200);
    bench.ram16(0xFF0306, 0x0000);
    bench.ram16(0xFF0308, 0xF000);
    layout.restart(0x005E42);
    ASSERT_TRUE(bench.call(0x005E42));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x005DBA, 0x005EAA), "");
    std::vector<std::pair<uint32_t, uint32_t>> calls; // site, return address
    for (const kit::LayoutCall& c : layout.calls_from(0x005DBA, 0x005E7A))
        if (std::find(calls.begin(), calls.end(), std::make_pair(c.site, c.return_address)) == calls.end())
            calls.emplace_back(c.site, c.return_address);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {0x005DE0, 0x005DE6}, {0x005E0E, 0x005E10}, {0x005DE6, 0x005DEC},
                         {0x005E4E, 0x005E52}, {0x005E72, 0x005E74}, {0x005E52, 0x005E58}}));
}

// One frame of fade_in and of fade_out in guest time: the calls' own times and the step
// routines' from the laid-out instructions (a one-colour range).
TEST_F(Fades, OneStepRoutineCallTakesItsInstructionTimes)
{
    bench.ram16(0xFF0210, 0);
    bench.ram16(0xFF0212, 0);
    bench.ram16(0xFF0300, 0x0444);
    bench.ram16(0xFF0380, 0x0444);
    m68k_regs.a[0] = 0;
    uint32_t before = run_cycles;
    ASSERT_TRUE(bench.call(0x005DF2));
    // MOVE.W abs.L,D0; LEA; ADDA.W D0,A0; LEA; ADDA.W D0,A1; MOVE.W abs.L,D0; BSR.S; the equal
    // colour's path; DBF expired; RTS.
    EXPECT_EQ(run_cycles - before, 16u + 12 + 8 + 12 + 8 + 16 + 18 + (8 + 8 + 4 + 10 + 8 + 16) + 10 + 16);
    before = run_cycles;
    ASSERT_TRUE(bench.call(0x005E5E));
    // MOVE.W abs.L,D0; LEA; ADDA.W D0,A0; MOVE.W abs.L,D0; BSR.S; a red step (MOVE.W (A0),D2;
    // BEQ.S not taken; MOVE.W; ANDI.W; BEQ.S not taken; SUBQ.W #2,(A0)+; RTS); DBF; RTS.
    EXPECT_EQ(run_cycles - before, 16u + 12 + 8 + 16 + 18 + (8 + 10 + 4 + 8 + 10 + 12 + 16) + 10 + 16);
}

// fade_in's two calls a frame are JSR abs.L: each pushes the address after its six bytes
// ($005DE6, $005DEC) and costs 20 cycles, charged when the callee returns; the DBF between two
// frames costs 10 (a stand-in returns as an RTS, 16).
TEST_F(Fades, FadeInCallsPushTheirReturnAddressesAndTakeJsrTime)
{
    struct Call {
        uint32_t target, return_address, cycles_before; // cycles since the previous call ended
    };
    std::vector<Call> calls;
    uint32_t ended = 0;
    for (uint32_t target : {0x005DF2u, 0x005AC6u})
        bench.stand_in(target, [this, target, &calls, &ended] {
            calls.push_back({target, bench.peek32(m68k_regs.a[7]), run_cycles - ended});
            ended = run_cycles;
        });
    ASSERT_TRUE(bench.call(0x005DBA));
    ASSERT_EQ(calls.size(), 42u);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const bool step = i % 2 == 0;
        EXPECT_EQ(calls[i].target, step ? 0x005DF2u : 0x005AC6u);
        EXPECT_EQ(calls[i].return_address, step ? 0x005DE6u : 0x005DECu);
        if (i > 0) {
            EXPECT_EQ(calls[i].cycles_before, 16u + (step ? 20u + 10 : 20u)); // the stand-in's RTS first
        }
    }
}

TEST_F(Fades, PaletteCyclesStepTheRowsFourFramesApartThenHold)
{
    // Row r, colour i of the cycle table: $0r0i (colour 0 is marked $0A00 + r).
    std::vector<uint16_t> table;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 13; ++i)
            table.push_back(static_cast<uint16_t>(i == 0 ? 0x0A00 + r : 0x0100 * r + i));
    ASSERT_TRUE(bench.rom().words(0x004992, table));
    auto row = [](int r) { return static_cast<uint16_t>(0x0A00 + r); };
    struct Case {
        uint32_t routine;
        uint16_t colour;
        std::vector<uint16_t> seen;
        uint8_t step_after;
        int last_row;
    } cases[] = {
        {0x00342A, 0x0642, levels(0xBBBB, {{1, 0}}), 4, 3},
        {0x0034A2, 0x0C86, levels(0xBBBB, {{1, 0}}), 0xFF, 0},
    };
    cases[0].seen.insert(cases[0].seen.end(), 4, row(1));
    cases[0].seen.insert(cases[0].seen.end(), 4, row(2));
    cases[0].seen.insert(cases[0].seen.end(), 34, row(3));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(3));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(2));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(1));
    cases[1].seen.insert(cases[1].seen.end(), 34, row(0));
    watched = 0xFF0306;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x80, 0xBB);
        bench.ram16(0xFF0150, 0);
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek8(0xFF0130), c.step_after);
        EXPECT_EQ(bench.peek8(0xFF0132), 0);
        EXPECT_EQ(bench.peek16(0xFF0150), 0);
        EXPECT_EQ(bench.peek16(0xFF0324), c.colour);
        EXPECT_EQ(bench.peek16(0xFF0304), 0xBBBB);
        for (int i = 1; i < 13; ++i) {
            if (0xFF0306 + 2 * i != 0xFF0324) {
                EXPECT_EQ(bench.peek16(0xFF0306 + 2 * i), table[13 * c.last_row + i]) << i;
            }
        }
        EXPECT_EQ(bench.peek16(0xFF0320), 0xBBBB) << "colour 16 is not part of the cycle";
    }
}

// The two colour cycles fill $00342A-$003512; their calls of wait_vblank are JSR abs.L and the
// copy is a 4-byte call, at the return addresses their description gives.
TEST_F(Fades, PaletteCycleLayout)
{
    kit::LayoutRecorder layout(0x00342A);
    ASSERT_TRUE(bench.call(0x00342A));
    layout.restart(0x0034A2);
    ASSERT_TRUE(bench.call(0x0034A2));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00342A, 0x003512), "");
    std::vector<std::pair<uint32_t, uint32_t>> calls; // return address, target
    for (const kit::LayoutCall& c : layout.calls_from(0x00342A, 0x003512))
        if (std::find(calls.begin(), calls.end(), std::make_pair(c.return_address, c.target)) == calls.end())
            calls.emplace_back(c.return_address, c.target);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0x003448, 0x005AC6}, {0x003488, 0x00284E},
                                                                 {0x003498, 0x005AC6}, {0x0034C0, 0x005AC6},
                                                                 {0x0034F8, 0x00284E}, {0x003508, 0x005AC6}}));
}

TEST_F(Fades, CopyWordRunCopiesD0PlusOneWords)
{
    for (int i = 0; i < 4; ++i)
        bench.ram16(0xFFC000 + 2 * i, static_cast<uint16_t>(0x1111 * (i + 1)));
    bench.ram_fill(0xFFC100, 8, 0);
    m68k_regs.a[1] = 0xFFC000;
    m68k_regs.a[2] = 0xFFC100;
    m68k_regs.d[0] = 0xABCD0002;
    ASSERT_TRUE(bench.call(0x00284E));
    EXPECT_EQ(bench.peek16(0xFFC104), 0x3333);
    EXPECT_EQ(bench.peek16(0xFFC106), 0);
    EXPECT_EQ(m68k_regs.a[1], 0xFFC006u);
    EXPECT_EQ(m68k_regs.a[2], 0xFFC106u);
    EXPECT_EQ(m68k_regs.d[0], 0xABCDFFFFu);
}

} // namespace
