/*
 * Runs the map screen's V-blank routine at $00526A on the guest bench and checks what it leaves in
 * VRAM, work RAM, the bus-access ring and the cycle counter. The fixture seeds the sprite and
 * plane buffers, the pattern records and the colour table with values that tell their place. A
 * test then sets the request byte, wait flag and countdowns, calls the routine and compares. VRAM
 * tests poison the whole memory first, so a write outside the expected areas shows up as well as a
 * missing one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

constexpr uint32_t SET1 = 0x0342B0, SET2 = 0x034E02, COLOURS = 0x005490;
// A record is a 6-byte header, a long and a word of DMA source settings, followed by the patterns:
// 6 + 960 = 966 bytes. Record 1's patterns therefore start at $0342B0 + 966 + 6.
constexpr uint32_t set1_data(unsigned n) { return SET1 + 966 * n + 6; }
// The same layout with 768 pattern bytes: 6 + 768 = 774.
constexpr uint32_t set2_data(unsigned n) { return SET2 + 774 * n + 6; }
uint16_t colour(unsigned line, unsigned step) { return static_cast<uint16_t>(0x0100 * line + step + 1); }

struct MapMode : ::testing::Test {
    GuestBench bench;
    struct RingCall {
        uint16_t offset;
        uint32_t source, destination;
    };
    std::vector<RingCall> ring_calls;
    // Bit 0 of the request byte as it stood at each call of the scroll routine.
    std::vector<bool> scroll_saw_request;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // Register 1 with display, V-blank interrupt, DMA and mode 5 enabled; without the DMA bit
        // no transfer would start. Register 15 makes the VRAM address advance by 2, one word per
        // write.
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        fill_ram(bench, 0xFF0400, 0xFF0700, 0x0400);
        // Covers both plane buffers and, at $FF8C00, the status panel's source, which directly
        // follows the 24 ring rows of 128 bytes from $FF8000.
        fill_ram(bench, 0xFF8000, 0xFF9E00, 0x8000);
        for (unsigned n = 0; n < 3; ++n) {
            // The header has to point at the record's own patterns, because the routine takes the
            // DMA source from the record rather than from a constant.
            ASSERT_TRUE(bench.rom().be32(SET1 + 966 * n, source_long(set1_data(n))));
            ASSERT_TRUE(bench.rom().be16(SET1 + 966 * n + 4, source_word(set1_data(n))));
            // The start value depends on the record number, so copying the wrong frame gives
            // different bytes.
            ASSERT_TRUE(bench.rom().pattern(set1_data(n), 960, [n](uint32_t i) { return 0x11 * (n + 1) + i * 7; }));
        }
        for (unsigned n = 0; n < 2; ++n) {
            ASSERT_TRUE(bench.rom().be32(SET2 + 774 * n, source_long(set2_data(n))));
            ASSERT_TRUE(bench.rom().be16(SET2 + 774 * n + 4, source_word(set2_data(n))));
            ASSERT_TRUE(bench.rom().pattern(set2_data(n), 768, [n](uint32_t i) { return 0x80 + 0x13 * n + i * 5; }));
        }
        for (unsigned line = 0; line < 4; ++line)
            for (unsigned step = 0; step < 12; ++step)
                ASSERT_TRUE(bench.rom().be16(COLOURS + 24 * line + 2 * step, colour(line, step)));
        // countdowns far from their end unless a test says otherwise
        bench.ram8(0xFFCD46, 100);
        bench.ram8(0xFFCDA2, 100);
        bench.ram8(0xFFCD89, 100);
    }
    // Replaces the ring transfer and the scroll routine with recorders. The ring parameters must
    // be copied at the moment of the call, since the routine reuses the same RAM fields for the
    // second plane.
    void stand_in_ring_and_scroll()
    {
        bench.stand_in(0x0059BE, [this] {
            ring_calls.push_back({bench.peek16(0xFFCD24), bench.peek32(0xFFCD26), bench.peek32(0xFFCD2A)});
        });
        bench.stand_in(0x0137C6, [this] { scroll_saw_request.push_back(bench.peek8(0xFFCD2E) & 1); });
    }
    void view(uint8_t column, uint16_t fine_column, uint8_t row, uint16_t fine_row)
    {
        bench.ram8(0xFFCD20, column);
        bench.ram16(0xFFCD14, fine_column);
        bench.ram8(0xFFCD21, row);
        bench.ram16(0xFFCD16, fine_row);
    }
};

// The rows separate the branches: a request frame skips the panel and both pattern sets even with
// the wait flag up, and leaves their countdowns at 1, while the colour cycle runs in either kind.
// A countdown entered at 0 wraps to 255 and triggers nothing, as the test for zero follows the
// subtraction.
TEST_F(MapMode, EachFrameKindWritesItsAreas)
{
    struct Case {
        const char* name;
        bool request, waiting;
        uint8_t set1, set2, cycle;            // countdowns on entry
        uint8_t set1_after, set2_after, cycle_after;
        bool panel, set1_moves, set2_moves, rings;
    } cases[] = {
        {"request", true, true, 1, 1, 1, 1, 1, 5, false, false, false, true},
        {"waiting", false, true, 1, 1, 1, 16, 10, 5, true, true, true, false},
        {"not waiting", false, false, 1, 1, 1, 16, 10, 5, false, true, true, false},
        {"counting", false, true, 2, 3, 2, 1, 2, 1, true, false, false, false},
        {"countdowns at 0 wrap", false, false, 0, 0, 0, 255, 255, 255, false, false, false, false},
    };
    stand_in_ring_and_scroll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        poison_vram();
        ring_calls.clear();
        scroll_saw_request.clear();
        // Bit 0 is the request; bit 7 is set in both cases to show that clearing the request
        // leaves its neighbours alone.
        bench.ram8(0xFFCD2E, c.request ? 0x81 : 0x80);
        bench.ram8(0xFF0120, c.waiting);
        bench.ram8(0xFFCD46, c.set1);
        bench.ram8(0xFFCDA2, c.set2);
        bench.ram8(0xFFCD89, c.cycle);
        // Frame bytes start at 0, so a set that moves must end at 1 and copy record 1.
        bench.ram8(0xFFCD47, 0);
        bench.ram8(0xFFCDA1, 0);
        bench.ram8(0xFFCD88, 0);
        bench.ram16(0xFF0302, 0xDEAD);
        ASSERT_TRUE(bench.call(0x00526A));
        EXPECT_EQ(bench.peek8(0xFFCD46), c.set1_after);
        EXPECT_EQ(bench.peek8(0xFFCDA2), c.set2_after);
        EXPECT_EQ(bench.peek8(0xFFCD89), c.cycle_after);
        EXPECT_EQ(bench.peek8(0xFFCD47), c.set1_moves ? 1 : 0);
        EXPECT_EQ(bench.peek8(0xFFCDA1), c.set2_moves ? 1 : 0);
        // A countdown of 5 afterwards means it was reloaded in this call, which is when the step
        // goes from 0 to 1 and the marker colour is replaced.
        EXPECT_EQ(bench.peek16(0xFF0302), c.cycle_after == 5 ? colour(0, 1) : 0xDEAD);
        EXPECT_EQ(bench.peek8(0xFFCD2E), 0x80) << "the request is consumed, the other bits kept";
        EXPECT_EQ(ring_calls.size(), c.rings ? 2u : 0u);
        // A single false entry: the scroll routine runs once, after the request bit has been
        // cleared.
        EXPECT_EQ(scroll_saw_request, c.rings ? std::vector<bool>{false} : std::vector<bool>{});
        VramCheck check;
        check.copied(bench, 0xD850, 0xFF0400, 70 * 8); // sprite entries 10-79, never 0-9
        if (c.panel)
            check.copied(bench, 0xEA80, 0xFF8C00, 768);
        if (c.set1_moves)
            check.copied(bench, 0xB420, set1_data(1), 960, true);
        if (c.set2_moves)
            check.copied(bench, 0xB120, set2_data(1), 768, true);
        check.rest_untouched(bench);
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

// Column 17, fine 2 gives (17 mod 16) x 3 + 2 = 5; row 13, fine 1 gives (13 mod 12) x 2 + 1 = 3.
// The 255 row shows that the origin bytes are taken as unsigned: 15 x 3 + 2 = 47 and 3 x 2 + 1 =
// 7.
TEST_F(MapMode, RequestFrameQueuesBothPlanesWithTheRingOffsets)
{
    struct Case {
        uint8_t column;
        uint16_t fine_column;
        uint8_t row;
        uint16_t fine_row;
        uint16_t ring_column, ring_offset;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},    {17, 2, 13, 1, 5, 3}, {2, 0, 2, 1, 6, 5},
        {15, 2, 11, 1, 47, 23}, {63, 1, 63, 0, 46, 6}, {255, 2, 255, 1, 47, 7},
    };
    stand_in_ring_and_scroll();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row));
        ring_calls.clear();
        view(c.column, c.fine_column, c.row, c.fine_row);
        bench.ram8(0xFFCD2E, 1);
        ASSERT_TRUE(bench.call(0x00526A));
        EXPECT_EQ(bench.peek16(0xFFCD22), c.ring_column);
        EXPECT_EQ(bench.peek16(0xFFCD24), c.ring_offset);
        ASSERT_EQ(ring_calls.size(), 2u);
        EXPECT_EQ(ring_calls[0].offset, c.ring_offset);
        EXPECT_EQ(ring_calls[0].source, 0xFF8000u);
        EXPECT_EQ(ring_calls[0].destination, 0xE080u);
        EXPECT_EQ(ring_calls[1].offset, c.ring_offset);
        EXPECT_EQ(ring_calls[1].source, 0xFF9000u);
        EXPECT_EQ(ring_calls[1].destination, 0xF080u);
    }
}

// Here the ring transfer itself runs and only the scroll call is recorded. It moves 20 of the 24
// buffer rows, 19 up to the buffer's end and one from its start. Plane A's part then ends at $E080
// + 20 x 128 = $EA80, where the status panel begins.
TEST_F(MapMode, RequestFrameMovesRingRowsOfBothPlanes)
{
    bench.record_calls(0x0137C6);
    poison_vram();
    view(0, 0, 2, 1); // ring offset 5: rows 5-23, then row 0
    bench.ram8(0xFFCD2E, 1);
    ASSERT_TRUE(bench.call(0x00526A));
    EXPECT_EQ(bench.calls(0x0137C6), 1);
    VramCheck check;
    check.copied(bench, 0xD850, 0xFF0400, 560);
    check.copied(bench, 0xE080, 0xFF8000 + 5 * 128, 19 * 128);
    check.copied(bench, 0xE080 + 19 * 128, 0xFF8000, 128);
    check.copied(bench, 0xF080, 0xFF9000 + 5 * 128, 19 * 128);
    check.copied(bench, 0xF080 + 19 * 128, 0xFF9000, 128);
    check.rest_untouched(bench);
}

TEST_F(MapMode, RequestFrameAccessesUpToTheFirstRingCall)
{
    std::vector<BusAccessEntry> seen;
    uint64_t before = 0;
    bench.stand_in(0x0059BE, [&] {
        // Keeps the first of the two ring calls only; the second would replace the list with a
        // longer one.
        if (seen.empty())
            seen = accesses_since(before);
    });
    bench.record_calls(0x0137C6);
    bench.ram8(0xFFCD2E, 1);
    // Taken last, after all setup, so that the list starts with the call itself. The 24 expected
    // accesses fit in the 64-entry ring.
    before = bus_access.ring.total;
    ASSERT_TRUE(bench.call(0x00526A));
    // The return address of the bench's call goes to $FFFEFC, so the pushed DMA command word lands
    // two bytes lower at $FFFEFA. That word is popped again before the ring call pushes its own
    // return address at $FFFEF8.
    std::vector<BusAccessEntry> want = {{0xFFFEFC, ACCESS_W32}};
    append(want, fixed_dma(0xFF0400, 0xFFFEFA));
    append(want, {{0xFFCD2E, ACCESS_R8},  {0xFFCD20, ACCESS_R8}, {0xFFCD14, ACCESS_R16}, {0xFFCD22, ACCESS_W16},
                  {0xFFCD21, ACCESS_R8},  {0xFFCD16, ACCESS_R16}, {0xFFCD24, ACCESS_W16}, {0xFFCD26, ACCESS_W32},
                  {0xFFCD2A, ACCESS_W32}, {0xFFFEF8, ACCESS_W32}});
    EXPECT_EQ(seen, want);
}

TEST_F(MapMode, CyclesOfTheTwoFrameKinds)
{
    // Shared by both cases although the branch is taken in one and falls through in the other: the
    // expected count is 10 either way.
    constexpr uint32_t sprites = FIXED_DMA_CYCLES, request_test = 16 + 10, rts = 16;
    constexpr uint32_t counted = 16 + 10; // SUBQ.B to abs.W and its branch
    // MULU by 3 is 38 plus 2 for each of the two set bits, plus 4 for the immediate; the row
    // doubles with an ADD of 4 instead.
    constexpr uint32_t column = 4 + 12 + (140 + 4) + 4 + (38 + 4 + 4) + 12 + 12;
    constexpr uint32_t row = 4 + 12 + (140 + 4) + 4 + 4 + 12 + 12;
    constexpr uint32_t ring_call = 2 * 24 + 18 + rts; // two MOVE.L to abs.W, the call, a stand-in's RTS
    struct Case {
        const char* name;
        bool request;
        uint32_t cycles;
    } cases[] = {
        {"counting only", false, sprites + request_test + (16 + 10) + 3 * counted + rts},
        {"request", true,
         sprites + request_test + column + row + 2 * ring_call + 20 + (20 + rts) + 10 + counted + rts},
    };
    stand_in_ring_and_scroll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.ram8(0xFFCD2E, c.request);
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(0x00526A));
        EXPECT_EQ(run_cycles - before, c.cycles);
    }
}

// Setting all countdowns to 1 before each call makes everything advance every frame. Thirteen
// frames take the 12 colour steps through their wrap to 0 and one beyond.
TEST_F(MapMode, PatternFramesAndColourStepsTakeTurns)
{
    bench.ram8(0xFFCD2E, 0);
    std::vector<int> set1_frames, set2_frames, steps;
    for (int frame = 0; frame < 13; ++frame) {
        SCOPED_TRACE(frame);
        poison_vram();
        bench.ram8(0xFFCD46, 1);
        bench.ram8(0xFFCDA2, 1);
        bench.ram8(0xFFCD89, 1);
        ASSERT_TRUE(bench.call(0x00526A));
        unsigned f1 = bench.peek8(0xFFCD47), f2 = bench.peek8(0xFFCDA1), step = bench.peek8(0xFFCD88);
        set1_frames.push_back(static_cast<int>(f1));
        set2_frames.push_back(static_cast<int>(f2));
        steps.push_back(static_cast<int>(step));
        VramCheck check;
        // The modulo keeps the index inside the table whatever the frame byte holds; the byte
        // itself is judged by the lists after the loop.
        check.copied(bench, 0xB420, set1_data(f1 % 3), 960, true);
        check.copied(bench, 0xB120, set2_data(f2 & 1), 768, true);
        for (unsigned line = 0; line < 4; ++line)
            EXPECT_EQ(bench.peek16(0xFF0302 + 0x20 * line), colour(line, step % 12)) << line;
    }
    EXPECT_EQ(set1_frames, (std::vector<int>{1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(set2_frames, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
    // only colour 1 of each line changes
    EXPECT_EQ(bench.peek16(0xFF0300), 0);
    EXPECT_EQ(bench.peek16(0xFF0304), 0);
}

// Countdowns are set only once here, so later steps come from the reloads of 16, 10 and 5. Each
// starts at 1 and fires in frame 0, then again a full reload later, as at 16 and 32 for the first
// set.
TEST_F(MapMode, CountdownsReloadAfterTheirFrames)
{
    bench.ram8(0xFFCD2E, 0);
    bench.ram8(0xFFCD46, 1);
    bench.ram8(0xFFCDA2, 1);
    bench.ram8(0xFFCD89, 1);
    std::vector<int> set1_steps, set2_steps, colour_steps;
    for (int frame = 0; frame < 40; ++frame) {
        // Comparing before and after catches every step, since advancing always changes the byte,
        // even when it wraps to 0.
        uint8_t f1 = bench.peek8(0xFFCD47), f2 = bench.peek8(0xFFCDA1), s = bench.peek8(0xFFCD88);
        ASSERT_TRUE(bench.call(0x00526A));
        if (bench.peek8(0xFFCD47) != f1)
            set1_steps.push_back(frame);
        if (bench.peek8(0xFFCDA1) != f2)
            set2_steps.push_back(frame);
        if (bench.peek8(0xFFCD88) != s)
            colour_steps.push_back(frame);
    }
    EXPECT_EQ(set1_steps, (std::vector<int>{0, 16, 32}));
    EXPECT_EQ(set2_steps, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(colour_steps, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35}));
}

} // namespace
