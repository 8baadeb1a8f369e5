/*
 * Runs the sequences' step routines by guest address on a bench machine and checks what a call
 * leaves behind. A test seeds counters, buffers and marker registers, calls the routine, then
 * compares RAM, registers and, in some tests, sound writes, bus accesses or cycles. Expected
 * colour rows come from the same address formula that fills the ROM. The CPU registers, the
 * machine and the cycle counter are globals shared with the bench, so costs are taken as
 * differences around a call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/kit.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

// Mixes the low and high address bytes so that a copy from a wrong offset shows up. For $37DA, a *
// 7 + 3 is $186F9, and its low byte $F9 xor $37 gives $CE.
uint8_t rom_byte(uint32_t a) { return static_cast<uint8_t>((a * 7 + 3) ^ (a >> 8)); }
uint16_t rom_word(uint32_t a) { return static_cast<uint16_t>(rom_byte(a) << 8 | rom_byte(a + 1)); }

struct SeqSteps : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a
        // half-prepared bench.
        ASSERT_TRUE(bench.use({register_system_routines}));
        // every colour table of the steps, $0037DA-$0048FF, and the attenuation bytes
        ASSERT_TRUE(bench.rom().pattern(0x0037DA, 0x4900 - 0x37DA, [](uint32_t i) { return rom_byte(0x0037DA + i); }));
    }
};

struct Copy {
    uint32_t source, destination, words;
};

// A call lowers the countdown; when it runs out it is reloaded with 8 or 4, the step goes up by
// one and the new step's row is copied. Going from 6 to 7, $297C reads 7 * 20 = 140 bytes into its
// table. $2BA4 adds a 13-word row on even new steps: 3 to 4 reads it at 4 / 2 * 26 = 52, while 2
// to 3 copies the ten-word row alone.
TEST_F(SeqSteps, PaletteStepsCountDownStepAndCopyTheirRows)
{
    struct Case {
        uint32_t routine;
        // A step of $FF wraps to 0 on its first advance, which lets a run begin with row 0.
        uint8_t step, countdown;
        uint8_t step_after, countdown_after;
        std::vector<Copy> copies;
    } cases[] = {
        {0x00297C, 0, 3, 0, 2, {}},
        {0x002BA4, 5, 3, 5, 2, {}},
        {0x00297C, 7, 1, 8, 8, {}},
        {0x00297C, 0, 1, 1, 8, {{0x0037DA + 20, 0xFF0300, 10}}},
        {0x00297C, 6, 1, 7, 8, {{0x0037DA + 140, 0xFF0300, 10}}},
        {0x002A34, 3, 1, 4, 8, {{0x0037DA + 72, 0xFF0322, 9}}},
        {0x002A34, 7, 1, 8, 8, {}},
        {0x002BA4, 2, 1, 3, 4, {{0x003A54 + 60, 0xFF0324, 10}}},
        {0x002BA4, 3, 1, 4, 4, {{0x003A54 + 80, 0xFF0324, 10}, {0x003B80 + 52, 0xFF0306, 13}}},
        {0x002BA4, 0xFF, 1, 0, 4, {{0x003A54, 0xFF0324, 10}, {0x003B80, 0xFF0306, 13}}},
        {0x002BA4, 13, 1, 14, 4, {{0x003A54 + 280, 0xFF0324, 10}, {0x003B80 + 182, 0xFF0306, 13}}},
        {0x002BA4, 14, 1, 15, 4, {}},
        {0x002C5E, 0xFF, 1, 0, 4, {{0x0047B2, 0xFF0306, 13}}},
        {0x002C5E, 6, 1, 7, 4, {{0x0047B2 + 182, 0xFF0306, 13}}},
        {0x002C5E, 7, 1, 8, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " step " << int(c.step));
        bench.ram_fill(0xFF0300, 0x100, 0xEE);
        bench.ram8(0xFF0130, c.step);
        bench.ram8(0xFF0132, c.countdown);
        m68k_regs.d[0] = 0x12345678;
        m68k_regs.a[1] = 0x00AAAAAA;
        m68k_regs.a[2] = 0x00BBBBBB;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(bench.peek8(0xFF0130), c.step_after);
        EXPECT_EQ(bench.peek8(0xFF0132), c.countdown_after);
        std::vector<uint16_t> want(0x80);
        for (uint32_t i = 0; i < 0x80; ++i)
            want[i] = 0xEEEE;
        // The rows are laid over the fill value, so a row that runs too long fails as well.
        // Destination $FF0324 is word $24 / 2 = 18, and ten words cover 18 to 27.
        for (const Copy& k : c.copies)
            for (uint32_t w = 0; w < k.words; ++w)
                want[(k.destination - 0xFF0300) / 2 + w] = rom_word(k.source + 2 * w);
        for (uint32_t i = 0; i < 0x80; ++i)
            ASSERT_EQ(bench.peek16(0xFF0300 + 2 * i), want[i]) << "word " << i;
        if (c.copies.empty()) {
            EXPECT_EQ(m68k_regs.d[0], 0x12345678u);
            EXPECT_EQ(m68k_regs.a[1], 0x00AAAAAAu);
            EXPECT_EQ(m68k_regs.a[2], 0x00BBBBBBu);
        } else {
            // The address registers end just past the row copied last, and D0 keeps $FFFF in its
            // low word, the value at which a DBRA count stops.
            const Copy& last = c.copies.back();
            EXPECT_EQ(m68k_regs.d[0], 0x0000FFFFu);
            EXPECT_EQ(m68k_regs.a[1], last.source + 2 * last.words);
            EXPECT_EQ(m68k_regs.a[2], last.destination + 2 * last.words);
        }
    }
}

// The rows the sequences see over a whole run of each step, from the caller's start values.
TEST_F(SeqSteps, WholeRunsCopyTheirRowsOnTheirFrames)
{
    // A run ends one step after its last row. $297C copies steps 1 to 7 on calls 1 to 49, eight
    // apart, and call 57 reaches step 8 without a copy.
    struct Case {
        uint32_t routine;
        uint8_t start, end;
        uint32_t watched;
        std::vector<int> copy_frames;
    } cases[] = {
        {0x00297C, 0, 8, 0xFF0300, {1, 9, 17, 25, 33, 41, 49}},
        {0x002C5E, 0xFF, 8, 0xFF0306, {1, 5, 9, 13, 17, 21, 25, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        bench.ram_fill(0xFF0300, 0x80, 0xEE);
        bench.ram8(0xFF0130, c.start);
        bench.ram8(0xFF0132, 1);
        std::vector<int> frames;
        uint16_t last = bench.peek16(c.watched);
        int f = 0;
        while (bench.peek8(0xFF0130) != c.end && f < 200) {
            ++f;
            ASSERT_TRUE(bench.call(c.routine));
            // A copy is noticed by a changed first word, so neighbouring rows must differ there.
            // The ROM pattern provides this: 20 bytes further on, a * 7 grows by 140, which is not
            // a multiple of 256.
            if (bench.peek16(c.watched) != last)
                frames.push_back(f);
            last = bench.peek16(c.watched);
        }
        EXPECT_EQ(frames, c.copy_frames);
    }
}

// The plane-A cells of ring n of the frame: rows n and 27 - n, columns n - 1 and 40 - n.
bool in_ring(unsigned n, unsigned row, unsigned col)
{
    if ((row == n || row == 27 - n) && col < 40)
        return true;
    // Ring 0 has no columns; without the n > 0 test, column 40 would count as part of it. Ring 5
    // has columns 4 and 35.
    return n > 0 && row < 28 && (col == n - 1 || col == 40 - n);
}

TEST_F(SeqSteps, PlaneFillClosesOneRingACall)
{
    // Rings 0 to 11 are filled and counted; from 12 on the call must do nothing. $C8 is negative
    // as a signed byte, so it also shows that the limit is an unsigned compare.
    struct Case {
        uint8_t n;
        bool works;
    } cases[] = {{0, true}, {1, true}, {5, true}, {11, true}, {12, false}, {0xC8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.n));
        for (uint32_t a = 0xFF8000; a < 0xFF9000; a += 2)
            bench.ram16(a, 0x0123);
        bench.ram16(0xFF0300, 0x0EEE);
        bench.ram8(0xFF0158, c.n);
        m68k_regs.d[0] = 0x55555555;
        m68k_regs.a[1] = 0x00CCCCCC;
        ASSERT_TRUE(bench.call(0x002A76));
        for (unsigned row = 0; row < 32; ++row) {
            for (unsigned col = 0; col < 64; ++col) {
                bool filled = c.works && in_ring(c.n, row, col);
                ASSERT_EQ(bench.peek16(0xFF8000 + 128 * row + 2 * col), filled ? 0x64FF : 0x0123)
                    << "row " << row << " col " << col;
            }
        }
        EXPECT_EQ(bench.peek16(0xFF0300), c.works ? 0 : 0x0EEE);
        EXPECT_EQ(bench.peek8(0xFF0158), c.works ? c.n + 1 : c.n);
        EXPECT_EQ(m68k_regs.d[0], c.works ? 0x0000FFFFu : 0x55555555u);
        // A1 is compared only for the calls that do nothing; its value after a fill is left open.
        if (!c.works) {
            EXPECT_EQ(m68k_regs.a[1], 0x00CCCCCCu);
        }
    }
}

TEST_F(SeqSteps, TwelveFillCallsLeaveTheCentreAndTheRightOfThePlane)
{
    for (uint32_t a = 0xFF8000; a < 0xFF9000; a += 2)
        bench.ram16(a, 0x0123);
    bench.ram8(0xFF0158, 0);
    int calls = 0;
    while (bench.peek8(0xFF0158) < 12 && calls < 20) {
        ASSERT_TRUE(bench.call(0x002A76));
        ++calls;
    }
    EXPECT_EQ(calls, 12);
    for (unsigned row = 0; row < 32; ++row) {
        for (unsigned col = 0; col < 64; ++col) {
            // Ring 11 is the innermost, with rows 11 and 16 and columns 10 and 29, so rows 12 to
            // 15 of columns 11 to 28 keep the marker.
            bool centre = row >= 12 && row <= 15 && col >= 11 && col <= 28;
            bool filled = row < 28 && col < 40 && !centre;
            ASSERT_EQ(bench.peek16(0xFF8000 + 128 * row + 2 * col), filled ? 0x64FF : 0x0123) << row << "," << col;
        }
    }
}

TEST_F(SeqSteps, NoiseStepWritesFiveBytesOnlyWhenItSteps)
{
    // A step reloads the countdown with 32. New steps 0 to 7 send five bytes, the last taken from
    // $3A4C plus the new step; at 8 and 9 the counters still move but nothing is sent.
    struct Case {
        uint8_t step, countdown;
        uint8_t step_after, countdown_after;
        bool writes;
    } cases[] = {
        {0xFF, 2, 0xFF, 1, false}, {0xFF, 1, 0, 32, true}, {3, 1, 4, 32, true},
        {6, 1, 7, 32, true},       {7, 1, 8, 32, false},  {8, 1, 9, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        bench.ram8(0xFF0130, c.step);
        bench.ram8(0xFF0132, c.countdown);
        m68k_regs.d[0] = 0x77777777;
        m68k_regs.a[0] = 0x00A0A0A0;
        m68k_regs.a[1] = 0x00A1A1A1;
        // The bench's list of PSG writes keeps growing, so the bytes of this call are those past
        // the earlier size.
        size_t before = bench.psg_writes().size();
        ASSERT_TRUE(bench.call(0x002B20));
        std::vector<uint8_t> all = bench.psg_writes();
        std::vector<uint8_t> written(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(bench.peek8(0xFF0130), c.step_after);
        EXPECT_EQ(bench.peek8(0xFF0132), c.countdown_after);
        uint8_t level = rom_byte(0x003A4C + c.step_after);
        if (c.writes) {
            EXPECT_EQ(written, (std::vector<uint8_t>{0xF0, 0xE7, 0xC0, 0x00, level}));
            EXPECT_EQ(m68k_regs.d[0], level);
        } else {
            EXPECT_TRUE(written.empty());
            EXPECT_EQ(m68k_regs.d[0], 0x77777777u);
        }
        EXPECT_EQ(m68k_regs.a[0], 0x00A0A0A0u);
        EXPECT_EQ(m68k_regs.a[1], 0x00A1A1A1u);
    }
    size_t before = bench.psg_writes().size();
    ASSERT_TRUE(bench.call(0x002B7A));
    std::vector<uint8_t> all = bench.psg_writes();
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<uint8_t>{0xF0, 0xE7, 0xC0, 0x00, 0xFF}));
}

TEST_F(SeqSteps, ScrollWords)
{
    // The first routine has no floor, so 0 becomes $FFFF. The second counts up only below 56,
    // compared unsigned: 55 becomes 56 and stays there, and $8000 is left alone although it is
    // negative as a signed word.
    struct Case {
        uint32_t routine, word;
        uint16_t before, after;
    } cases[] = {
        {0x002954, 0xFF0200, 0, 0xFFFF},     {0x002954, 0xFF0200, 5, 4},
        {0x002CA0, 0xFF0204, 0, 1},          {0x002CA0, 0xFF0204, 55, 56},
        {0x002CA0, 0xFF0204, 56, 56},        {0x002CA0, 0xFF0204, 57, 57},
        {0x002CA0, 0xFF0204, 0x8000, 0x8000}, {0x002CA0, 0xFF0204, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.before);
        bench.ram16(c.word, c.before);
        M68kRegisterFile regs = m68k_regs;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(bench.peek16(c.word), c.after);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], regs.d[i]);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.a[i], regs.a[i]);
    }
}

TEST_F(SeqSteps, DriverStartSendsBothCommandsWithTheLongWaits)
{
    m68k_regs.d[0] = 0x12345678;
    m68k_regs.sr = 0x2000;
    uint32_t cycles = run_cycles;
    uint64_t accesses = bench.bus_accesses();
    ASSERT_TRUE(bench.call(0x0029C2));
    // Both commands pass through this one mailbox byte, so after the call only the second can be
    // seen.
    EXPECT_EQ(bench.z80_ram(0x1FFF), 0x82);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.sr, 0x2300);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
    uint32_t spent = run_cycles - cycles;
    // The two waits are nearly the whole cost, 20447232 cycles, with less than 400 for the rest.
    // At 262 lines of 488 cycles, one wait is about 80 frames.
    EXPECT_GE(spent, 2u * 10223616u);
    EXPECT_LT(spent, 2u * 10223616u + 400u);
    // Per command: request, poll, mailbox, release; nothing in the waits. Plus the call's push.
    ASSERT_EQ(bench.bus_accesses() - accesses, 9u);
    const BusAccessEntry want[] = {{0xA11100, ACCESS_W16}, {0xA11100, ACCESS_R8}, {0xA01FFF, ACCESS_W8},
                                   {0xA11100, ACCESS_W16}};
    // The log is a ring of 64 entries and the counter stands past the newest, so counter - 8 is
    // the oldest of the eight. The push came earlier and is left out; k % 4 holds both commands to
    // the same pattern.
    for (uint32_t k = 0; k < 8; ++k) {
        const BusAccessEntry& e = bus_access.ring.entries[(bus_access.ring.counter - 8 + k) & 63];
        EXPECT_EQ(e.address & 0xFFFFFF, want[k % 4].address) << k;
        EXPECT_EQ(e.kind, want[k % 4].kind) << k;
    }
}

// A game loop that starts the opening's Z80 program and then waits for V-blank.
void driver_then_wait()
{
    if (korv_jsr(0x001000, 0x0029C2, 0x001004, kit::timing::BSR, dispatch_slot<0x0029C2>()))
        return;
    // The test polls this byte to learn that the driver routine has returned.
    m68k_write8(0xFF0F00, 1);
    for (;;)
        if (korv_jsr(0x001004, 0x005AC6, 0x001008, kit::timing::BSR, dispatch_slot<0x005AC6>()))
            return;
}

// In frames the waits take about 80 frames each; interrupts stay masked, so no V-blank runs
// until the routine has lowered the mask.
TEST_F(SeqSteps, DriverStartWaitsAboutEightyFramesPerCommandInSlices)
{
    dispatch_install(0x001000, driver_then_wait);
    bench.vblank_stand_in();
    machine.vdp.regs[1] = 0x64; // V-blank interrupt on
    bench.start(0x001000);
    int first = 0, second = 0, done = 0;
    int vblanks_at_done = -1, vblanks_before_done = -1;
    for (int f = 1; f <= 170 && !done; ++f) {
        // Read before the frame runs, so at the end it holds the count from before the frame in
        // which the routine returned.
        vblanks_before_done = bench.vblanks();
        bench.run_frames(1);
        if (!first && bench.z80_ram(0x1FFF) == 0x81)
            first = f;
        if (!second && bench.z80_ram(0x1FFF) == 0x82)
            second = f;
        if (bench.peek8(0xFF0F00) == 1) {
            done = f;
            vblanks_at_done = bench.vblanks();
        }
    }
    EXPECT_EQ(first, 1);
    EXPECT_GE(second, 75);
    EXPECT_LE(second, 82);
    // The second wait must last as long as the first: if the second command appears in frame 80,
    // the return has to fall in frames 157 to 161.
    EXPECT_GE(done, 2 * second - 3);
    EXPECT_LE(done, 2 * second + 1);
    EXPECT_EQ(vblanks_before_done, 0) << "no V-blank while the mask is 7";
    EXPECT_GE(vblanks_at_done, 1) << "the pending V-blank is taken when the mask is lowered";
    EXPECT_LE(vblanks_at_done, 2);
    int after = bench.vblanks();
    bench.run_frames(3);
    EXPECT_EQ(bench.vblanks() - after, 3);
}

} // namespace

namespace {

// Cycle totals from the manual's instruction times for the straight paths.
TEST_F(SeqSteps, CycleCharges)
{
    // The sums stay unreduced so that the parts can be seen, with the final 16 for RTS. Below 56
    // the scroll increment costs 66 cycles; at 56 it skips the 20-cycle addition and costs 46.
    struct Case {
        const char* name;
        uint32_t address;
        void (*setup)(GuestBench&);
        uint32_t cycles;
    } cases[] = {
        {"hscroll_word_decrement", 0x002954, [](GuestBench&) {}, 20 + 16},
        {"vscroll_word_increment, below 56", 0x002CA0, [](GuestBench& b) { b.ram16(0xFF0204, 3); }, 20 + 10 + 20 + 16},
        {"vscroll_word_increment, at 56", 0x002CA0, [](GuestBench& b) { b.ram16(0xFF0204, 56); }, 20 + 10 + 16},
        {"psg_silence", 0x002B7A, [](GuestBench&) {}, 5 * 20 + 16},
        {"palette step, counting only", 0x00297C, [](GuestBench& b) { b.ram8(0xFF0132, 2); }, 20 + 10 + 16},
        {"object_clear", 0x00368E, [](GuestBench&) { m68k_regs.a[0] = 0xFFD100; }, 8 + 4 + 16 * (20 + 10) + 16},
        {"sprite_buffer_clear", 0x0036A0, [](GuestBench&) {}, 12 + 8 + 160 * (20 + 10) + 16},
        {"object_idle", 0x0026CE, [](GuestBench&) {}, 4 + 4 + 16},
        {"object_idle_short", 0x0027B8, [](GuestBench&) {}, 4 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the counter is read, so its own writes stay out of the total.
        c.setup(bench);
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(c.address));
        EXPECT_EQ(run_cycles - before, c.cycles);
    }
}

} // namespace
