/*
 * Runs the object scripts on an emulated 68000 and checks the records, colours, sprites and strips
 * they leave in guest RAM. The fixture first writes small tables with recognisable values at the
 * ROM addresses the scripts read, so a result found in RAM can be traced back to its row or entry.
 * Some tests then step whole frames through the routine at $003512, which runs the records'
 * handlers and builds the sprite list. The others call a handler directly, and must put the
 * record's address in A0 before each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

// Free ROM areas for the data that the fixed tables point at. They must stay clear of one another:
// the fade rows take 9 x 14 bytes, and the strip sources one block of $100 bytes for each of 14
// strips.
constexpr uint32_t FRAME_TABLE = 0x060000;
constexpr uint32_t FADE_ROWS = 0x050000;
constexpr uint32_t STRIP_SOURCES = 0x070000;

uint32_t record(int i) { return 0xFFD100 + 64u * static_cast<uint32_t>(i); }
// The three colour patterns never share a value: fade words run from $0100 to $0906, cycle words
// from $0A00 to $0A56 and ramp words from $0C00 to $0C72. None is zero, so a copied row also
// differs from cleared memory.
uint16_t fade_word(int row, int w) { return static_cast<uint16_t>(0x0100 * (row + 1) + w); }
uint16_t cycle_word(int row, int w) { return static_cast<uint16_t>(0x0A00 + 0x10 * row + w); }
uint16_t ramp_word(int row, int w) { return static_cast<uint16_t>(0x0C00 + 0x10 * row + w); }
// Colour destination of follower k: colours 1-7 of palette line k.
uint32_t follower_dest(int k) { return 0xFF0302 + 32u * static_cast<uint32_t>(k); }

// Expected and observed events both go through this one format, so the tests can compare them as
// plain strings.
std::string event(int frame, const char* what, int n)
{
    char line[64];
    std::snprintf(line, sizeof line, "frame %d: %s %d", frame, what, n);
    return line;
}

struct Objects : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // $1400 bytes are 80 records of 64 bytes. A zero handler and zero flags mark a record as
        // not started.
        bench.ram_fill(0xFFD100, 0x1400, 0);
        // one piece at the object's position
        ASSERT_TRUE(bench.rom().bytes(0x003CE0, {0, 0x11, 0, 0, 0, 1, 0}));
        // The wait stage sets 18 animation frames, so the table needs 18 longs. All point at the
        // same one-piece mapping, which keeps every opener at exactly one sprite whatever frame it
        // shows.
        ASSERT_TRUE(bench.rom().longs(FRAME_TABLE, std::vector<uint32_t>(18, 0x003CE0)));
        // Entry i serves the opener whose script_arg is i. Its placement is the frame table, x and
        // y; its follower entry holds the record to start (4 + i), mapping, x, y, attribute byte
        // and script_arg, in the order opening_object_play reads them.
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(bench.rom().be32(0x003D58 + 8 * i, FRAME_TABLE));
            ASSERT_TRUE(bench.rom().words(0x003D5C + 8 * i, {static_cast<uint16_t>(200 + 16 * i), 180}));
            uint32_t e = 0x003D78 + 14 * i;
            ASSERT_TRUE(bench.rom().longs(e, {record(4 + static_cast<int>(i)), 0x003CE0}));
            ASSERT_TRUE(bench.rom().words(e + 8, {160, static_cast<uint16_t>(150 + i)}));
            ASSERT_TRUE(bench.rom().bytes(e + 12, {static_cast<uint8_t>(0x40 + i), static_cast<uint8_t>(i)}));
            ASSERT_TRUE(bench.rom().be32(0x004642 + 4 * i, follower_dest(static_cast<int>(i))));
        }
        // The fade table holds pointers to rows, so the row data can lie elsewhere. The cycle and
        // ramp tables below hold their colours inline, at 14 and 6 bytes a row.
        for (int r = 0; r < 9; ++r) {
            uint32_t at = FADE_ROWS + 14u * static_cast<uint32_t>(r);
            ASSERT_TRUE(bench.rom().be32(0x0045AE + 4u * static_cast<uint32_t>(r), at));
            for (int w = 0; w < 7; ++w)
                ASSERT_TRUE(bench.rom().be16(at + 2u * static_cast<uint32_t>(w), fade_word(r, w)));
        }
        for (int r = 0; r < 6; ++r)
            for (int w = 0; w < 7; ++w)
                ASSERT_TRUE(bench.rom().be16(0x0045EE + 14u * static_cast<uint32_t>(r) + 2u * static_cast<uint32_t>(w),
                                             cycle_word(r, w)));
        for (int r = 0; r < 8; ++r)
            for (int w = 0; w < 3; ++w)
                ASSERT_TRUE(bench.rom().be16(0x00457E + 6u * static_cast<uint32_t>(r) + 2u * static_cast<uint32_t>(w),
                                             ramp_word(r, w)));
    }
    void frame() { ASSERT_TRUE(bench.call(0x003512)); }
    // The row of colours now at a follower's destination: "fade r", "cycle r" or empty.
    std::string colours_at(uint32_t dest)
    {
        // Checks the first and the seventh word, 12 bytes on, so a row copied only in part is not
        // taken for a whole one.
        for (int r = 0; r < 9; ++r)
            if (bench.peek16(dest) == fade_word(r, 0) && bench.peek16(dest + 12) == fade_word(r, 6))
                return "fade " + std::to_string(r);
        for (int r = 0; r < 6; ++r)
            if (bench.peek16(dest) == cycle_word(r, 0) && bench.peek16(dest + 12) == cycle_word(r, 6))
                return "cycle " + std::to_string(r);
        return "";
    }
};

TEST_F(Objects, OpeningStartGivesFourRecordsTheirFirstStage)
{
    bench.ram8(record(0) + 40, 0x5A); // record 0's argument is not written
    ASSERT_TRUE(bench.call(0x002534));
    // The table's address is loaded as the word $D100 (the layout has room for no more), which
    // sign-extends: the 24-bit address $FFD1C0 with $FF above it.
    EXPECT_EQ(m68k_regs.a[0], 0xFF000000u | record(3));
    // Timer and argument expected in records 0-3. Record 0 keeps the $5A planted above, because
    // the start routine writes script_arg only for the three records after it.
    const uint8_t timers[4] = {1, 30, 30, 60};
    const uint8_t args[4] = {0x5A, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        uint32_t r = record(i);
        // Compares all 64 bytes, so a stray write fails too. Bytes 2-3 are the low word of the
        // handler $00259E, bytes 6-7 that of the mapping $003CE0.
        for (uint32_t off = 0; off < 64; ++off) {
            uint8_t want = 0;
            switch (off) {
            case 2: want = 0x25; break;
            case 3: want = 0x9E; break;
            case 6: want = 0x3C; break;
            case 7: want = 0xE0; break;
            case 10: want = 1; break;
            case 11: want = 0x20; break;
            case 40: want = args[i]; break;
            case 54: want = timers[i]; break;
            default: break;
            }
            ASSERT_EQ(bench.peek8(r + off), want) << "offset " << off;
        }
    }
    // The flags of record 4 stay zero: the setup stops after four records.
    EXPECT_EQ(bench.peek8(record(4) + 10), 0);
}

// The opening's first script through sprites_build, frame by frame: each record's stages, its
// follower's colour rows and the sprite list.
// opening_object_start fills $002534-$002580 with its three JSRs at the addresses its description
// gives (LEA of the table's abs.W address, A0 += 64 as LEA 64(A0)); the setup routine it calls
// takes MOVE.L #,(A0), two MOVE.B #,d16(A0), MOVE.L #,d16(A0) and RTS.
TEST_F(Objects, OpeningStartLayoutAndTime)
{
    kit::LayoutRecorder layout(0x002534);
    uint32_t before = run_cycles;
    ASSERT_TRUE(bench.call(0x002534));
    // Cycles of one pass through the setup routine, 92 in all, its RTS included.
    constexpr uint32_t SETUP = 20 + 16 + 16 + 24 + 16;
    // The first record costs 44 cycles plus setup, the next two 60 plus setup each. The last has
    // no JSR, as the code falls into the setup, so it costs 40 plus setup. That makes 136 + 304 +
    // 132 = 572.
    EXPECT_EQ(run_cycles - before, 8u + 16 + 20 + SETUP + 2 * (8 + 16 + 16 + 20 + SETUP) + 8 + 16 + 16 + SETUP);
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x002534, 0x002580), "");
    std::vector<kit::LayoutCall> calls = layout.calls_from(0x002534, 0x002580);
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t sites[3] = {0x00253E, 0x002554, 0x00256A};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].site, sites[i]);
        // A JSR with an absolute long address is 6 bytes long, so it returns to its site + 6.
        EXPECT_EQ(calls[i].return_address, calls[i].site + 6);
    }
}

// Derives every event from the opener's wait t and compares the lot with what 100 frames produce.
// For record 1, t is 30: placed at 30, follower started at 34, opener cleared at 48, follower idle
// at 62. The last event, for t = 60, falls on frame 92.
TEST_F(Objects, OpeningScriptRunsFrameByFrame)
{
    ASSERT_TRUE(bench.call(0x002534));
    const int waits[4] = {1, 30, 30, 60};
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i) {
        int t = waits[i];
        want.push_back(event(t, "placed", i));
        // The play stage first runs on frame t + 1, so its step reaches 4 on t + 4. The follower's
        // record comes later in the table and runs in that same frame; its step wraps from $FF to
        // 0, which gives fade row 0 at once.
        want.push_back(event(t + 4, "follower starts", 4 + i));
        for (int r = 0; r < 9; ++r)
            want.push_back(event(t + 4 + r, "fade row of", i) + " = fade " + std::to_string(r));
        // Nine fade rows fill frames t + 4 to t + 12, and the next frame only switches stage. The
        // cycle's timer starts at 1, so its row 0 follows on t + 14, then a row every third frame,
        // and the seventh step on t + 32 goes idle.
        want.push_back(event(t + 13, "follower cycles", 4 + i));
        for (int r = 0; r < 6; ++r)
            want.push_back(event(t + 14 + 3 * r, "fade row of", i) + " = cycle " + std::to_string(r));
        want.push_back(event(t + 18, "cleared", i));
        want.push_back(event(t + 32, "follower idles", 4 + i));
    }
    std::vector<std::string> seen;
    uint32_t handlers[8] = {};
    std::string rows[4];
    for (int i = 0; i < 8; ++i)
        handlers[i] = bench.peek32(record(i));
    for (int f = 1; f <= 100; ++f) {
        frame();
        for (int i = 0; i < 8; ++i) {
            uint32_t h = bench.peek32(record(i));
            // Only a change of handler counts as an event, so a stage that lasts many frames is
            // logged once.
            if (h == handlers[i])
                continue;
            handlers[i] = h;
            const char* what = h == 0x0025DE ? "placed"
                               : h == 0x002632 ? "follower starts"
                               : h == 0x002680 ? "follower cycles"
                               : h == 0x0026CE ? "follower idles"
                               : h == 0 ? "cleared"
                                        : "handler?";
            seen.push_back(event(f, what, i));
        }
        for (int k = 0; k < 4; ++k) {
            std::string now = colours_at(follower_dest(k));
            if (now != rows[k])
                seen.push_back(event(f, "fade row of", k) + " = " + now);
            rows[k] = now;
        }
        // Sprite list: live openers (drawn until their clearing frame), then started followers.
        int expected = 0;
        // An opener counts from the first frame, even while waiting, because setup already sets
        // its flags. At frame 35 openers 1-3 and followers 4-6 are live, which gives 6.
        for (int i = 0; i < 4; ++i)
            expected += (f < waits[i] + 18) + (f >= waits[i] + 4);
        ASSERT_EQ(bench.peek8(0xFF0160), expected) << "frame " << f;
        ASSERT_EQ(bench.peek32(0xFF0400 + 8u * static_cast<uint32_t>(expected)), 0u) << "terminator, frame " << f;
        if (f == 35) {
            // records 1 and 2 placed, record 3 still at 0,0 (x forced to 1), followers 4-6
            struct {
                uint16_t y, x, attr;
            } list[] = {{180, 216, 0x2001}, {180, 232, 0x2001}, {0, 1, 0x2001},
                        {150, 160, 0x4001}, {151, 160, 0x4101}, {152, 160, 0x4201}};
            ASSERT_EQ(expected, 6);
            // A sprite entry is 8 bytes, with y at 0, the attribute word at 4 and x at 6. The
            // record's attribute byte forms the high byte of that word, as $20 gives $2001.
            for (uint32_t k = 0; k < 6; ++k) {
                EXPECT_EQ(bench.peek16(0xFF0400 + 8 * k), list[k].y) << k;
                EXPECT_EQ(bench.peek16(0xFF0404 + 8 * k), list[k].attr) << k;
                EXPECT_EQ(bench.peek16(0xFF0406 + 8 * k), list[k].x) << k;
            }
        }
    }
    // The two lists are built in different orders, so both are sorted. Timing is still checked,
    // since the frame number is part of each string.
    std::sort(want.begin(), want.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, want);
    for (int i = 0; i < 4; ++i) {
        uint32_t f = record(4 + i);
        EXPECT_EQ(bench.peek8(f + 40), i);
        EXPECT_EQ(bench.peek8(f + 11), 0x40 + i);
        EXPECT_EQ(bench.peek16(f + 16), 160);
        EXPECT_EQ(bench.peek8(f + 13), 0) << "no animation";
    }
}

// The timer is decremented before it is tested, so 1 ends the wait on the first call, while 0
// wraps to 255 and takes 256 calls.
TEST_F(Objects, WaitStageLengthFollowsTheTimerAndZeroWraps)
{
    struct Case {
        uint8_t timer;
        int frames;
    } cases[] = {{1, 1}, {2, 2}, {0, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.timer));
        bench.ram_fill(record(9), 64, 0);
        m68k_regs.a[0] = record(9);
        ASSERT_TRUE(bench.call(0x002580));
        bench.ram8(record(9) + 54, c.timer);
        bench.ram8(record(9) + 40, 2);
        bench.ram8(record(9) + 14, 7);
        int n = 0;
        // The limit of 300 lies above the longest case, 256, and stops the loop if the stage never
        // changes.
        while (bench.peek32(record(9)) == 0x00259E && n < 300) {
            m68k_regs.a[0] = record(9);
            ASSERT_TRUE(bench.call(0x00259E));
            ++n;
        }
        EXPECT_EQ(n, c.frames);
        EXPECT_EQ(bench.peek32(record(9)), 0x0025DEu);
        EXPECT_EQ(bench.peek32(record(9) + 48), FRAME_TABLE);
        // Argument 2 selects x = 200 + 2 x 16 = 232. The handler writes only the upper word of the
        // position long, so the lower word stays zero.
        EXPECT_EQ(bench.peek32(record(9) + 16), 232u << 16);
        EXPECT_EQ(bench.peek32(record(9) + 20), 180u << 16);
        EXPECT_EQ(bench.peek32(record(9) + 12), 0x01010712u) << "count, reload, index kept, frames";
        EXPECT_EQ(m68k_regs.a[0], record(9));
    }
}

// Timer 3 ends the wait on call 3, which stores the ramp handler with timer 1, so row 0 comes on
// call 4. Rows follow every 4 calls up to row 7 on call 32; call 36 finds no row left and sets
// script_done.
TEST_F(Objects, RampScriptCopiesEightRowsEveryFourthFrame)
{
    uint32_t r = record(2);
    bench.ram32(r, 0x002754);
    bench.ram8(r + 10, 1);
    bench.ram8(r + 54, 3);
    std::vector<std::string> seen;
    uint16_t last = 0;
    for (int f = 1; f <= 40; ++f) {
        m68k_regs.a[0] = r;
        ASSERT_TRUE(bench.call(bench.peek32(r)));
        uint16_t now = bench.peek16(0xFF0338);
        if (now != last) {
            // Recovers the row from its first word: $0C30 gives row 3.
            int row = (now - 0x0C00) / 0x10;
            seen.push_back(event(f, "ramp row", row));
            EXPECT_EQ(bench.peek16(0xFF033C), ramp_word(row, 2));
            EXPECT_EQ(bench.peek16(0xFF033E), 0) << "colour 15 untouched";
        }
        last = now;
        if (bench.peek8(r + 53) == 1 && seen.size() == 8) {
            seen.push_back(event(f, "done", 0));
            break;
        }
    }
    std::vector<std::string> want;
    for (int row = 0; row < 8; ++row)
        want.push_back(event(4 + 4 * row, "ramp row", row));
    want.push_back(event(36, "done", 0));
    EXPECT_EQ(seen, want);
    EXPECT_EQ(bench.peek32(r), 0x0027B8u);
    m68k_regs.a[0] = r;
    ASSERT_TRUE(bench.call(0x0027B8));
    EXPECT_EQ(bench.peek32(r), 0x0027B8u);
}

// The count is raised before it is compared, so arguments 0 and 1 both raise the signal on the
// first call.
TEST_F(Objects, TimedScriptRaisesTheSignalAtItsCount)
{
    struct Case {
        uint8_t count;
        int frame;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        uint32_t r = record(1);
        bench.ram_fill(r, 64, 0);
        bench.ram32(r, 0x0027C2);
        // Index, step and signal get nonzero values first, to show that the start handler really
        // resets them.
        bench.ram8(r + 40, c.count);
        bench.ram8(r + 14, 5);
        bench.ram8(r + 55, 9);
        bench.ram8(0xFF0134, 7);
        m68k_regs.a[0] = r;
        ASSERT_TRUE(bench.call(0x0027C2));
        EXPECT_EQ(bench.peek32(r + 12), 0x01080002u) << "count 1, reload 8, index 0, frames 2";
        EXPECT_EQ(bench.peek16(r + 20), 232);
        EXPECT_EQ(bench.peek8(r + 55), 0);
        EXPECT_EQ(bench.peek8(0xFF0134), 0);
        EXPECT_EQ(bench.peek32(r), 0x0027F8u);
        int f = 0;
        while (bench.peek8(0xFF0134) == 0 && f < 300) {
            ++f;
            m68k_regs.a[0] = r;
            ASSERT_TRUE(bench.call(0x0027F8));
        }
        EXPECT_EQ(f, c.frame);
        EXPECT_EQ(bench.peek8(0xFF0134), 1);
        EXPECT_EQ(bench.peek8(r + 13), 0) << "animation stopped";
        EXPECT_EQ(bench.peek32(r), 0x0027BCu);
    }
}

TEST_F(Objects, StripObjectPastesFourteenStripsThenHandsOver)
{
    for (uint32_t n = 0; n < 14; ++n) {
        uint32_t src = STRIP_SOURCES + 0x100 * n;
        // The first byte is the strip's width in words less one. The second is filler that the
        // handler does not read.
        ASSERT_TRUE(bench.rom().bytes(0x003E72 + 10 * n, {static_cast<uint8_t>(n), 0xEE}));
        ASSERT_TRUE(bench.rom().longs(0x003E74 + 10 * n, {0xFF8000 + 256 * n, src}));
        // Even bytes count up from $60 and odd bytes hold n + 1, so each word shows both its place
        // in the source and its strip.
        ASSERT_TRUE(bench.rom().pattern(src, 2 * 2 * (n + 1), [n](uint32_t i) { return i & 1 ? n + 1 : 0x60 + i / 2; }));
    }
    bench.ram_fill(0xFF8000, 0x1000, 0);
    uint32_t r = record(0);
    bench.ram32(r, 0x0026D4);
    bench.ram32(r + 4, 0x003CE0);
    bench.ram8(r + 10, 1);
    bench.ram32(r + 16, 0x01000000);
    bench.ram32(r + 20, 0x00F00000);
    std::vector<int> pasted_at;
    for (int f = 1; f <= 64; ++f) {
        frame();
        // Resumes at the first strip not yet seen and stops at the first gap, so the list's index
        // is the strip number.
        for (uint32_t n = static_cast<uint32_t>(pasted_at.size()); n < 14; ++n) {
            if (bench.peek16(0xFF8000 + 256 * n) == 0)
                break;
            pasted_at.push_back(f);
        }
    }
    // Frame 1 only runs the init handler, so strip 0 lands on frame 2. Strip 5 on frame 22 sets
    // the timer to 10, which moves strip 6 to frame 32. Strip 13 lands on 60, and frame 64, the
    // loop's last, does the hand-over.
    std::vector<int> want = {2, 6, 10, 14, 18, 22, 32, 36, 40, 44, 48, 52, 56, 60};
    EXPECT_EQ(pasted_at, want);
    EXPECT_EQ(bench.peek32(r), 0x002754u);
    EXPECT_EQ(bench.peek16(r + 20), 320);
    EXPECT_EQ(bench.peek8(r + 54), 1);
    // Each strip is two rows of n + 1 words; the cell after the strip is untouched.
    for (uint32_t n = 0; n < 14; ++n) {
        SCOPED_TRACE(n);
        for (uint32_t row = 0; row < 2; ++row) {
            uint32_t at = 0xFF8000 + 256 * n + 128 * row;
            for (uint32_t w = 0; w <= n; ++w)
                ASSERT_EQ(bench.peek16(at + 2 * w), static_cast<uint16_t>((0x60 + row * (n + 1) + w) << 8 | (n + 1)));
            EXPECT_EQ(bench.peek16(at + 2 * (n + 1)), 0);
        }
    }
}

// Step 2 becomes 3, which selects the entry at offset 30: 5 words a row, two rows. The registers
// left behind are part of what is checked, not only the copied data.
TEST_F(Objects, StripStepRegistersOnACopyingFrame)
{
    ASSERT_TRUE(bench.rom().bytes(0x003E72 + 30, {4, 0}));
    ASSERT_TRUE(bench.rom().longs(0x003E74 + 30, {0xFF8100, 0x070000}));
    uint32_t r = record(6);
    bench.ram8(r + 54, 1);
    bench.ram8(r + 55, 2);
    m68k_regs.d[1] = 0xAAAA0000;
    m68k_regs.a[0] = r;
    m68k_regs.a[3] = 0x12345678;
    ASSERT_TRUE(bench.call(0x0026EA));
    EXPECT_EQ(m68k_regs.a[0], r);
    EXPECT_EQ(m68k_regs.d[0], 30u);
    // The handler clears all of D1 before loading the width byte, so the $AAAA in its upper half
    // must be gone.
    EXPECT_EQ(m68k_regs.d[1], 4u);
    EXPECT_EQ(m68k_regs.d[2], 0x0000FFFFu);
    EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
    // The source advances by 2 rows x 5 words x 2 bytes = 20. A2 ends 10 bytes into the second
    // row, which starts $80 after the first.
    EXPECT_EQ(m68k_regs.a[1], 0x070000u + 20);
    EXPECT_EQ(m68k_regs.a[2], 0xFF8180u + 10);
    EXPECT_EQ(m68k_regs.a[3], 0x12345678u);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(bench.peek8(r + 54), 4);
}

// Fills more than each routine should clear, then checks the bytes on both sides of the range.
TEST_F(Objects, ClearsZeroExactlyTheirRange)
{
    bench.ram_fill(0xFFD100, 0x1400, 0x5C);
    bench.ram_fill(0xFF0400, 0x400, 0x5C);
    m68k_regs.a[0] = record(3);
    m68k_regs.d[0] = 0x12340007;
    ASSERT_TRUE(bench.call(0x00368E));
    EXPECT_EQ(m68k_regs.a[0], record(3));
    EXPECT_EQ(m68k_regs.a[1], record(4));
    // The counter is loaded and decremented as a word: it ends at $FFFF and the upper half of D0
    // survives.
    EXPECT_EQ(m68k_regs.d[0], 0x1234FFFFu);
    for (uint32_t a = record(2); a < record(5); ++a)
        ASSERT_EQ(bench.peek8(a), a >= record(3) && a < record(4) ? 0 : 0x5C) << std::hex << a;
    m68k_regs.d[0] = 0x56780000;
    ASSERT_TRUE(bench.call(0x0036A0));
    // 160 longs are 640 bytes, or 80 sprite entries of 8, so the clear ends at $FF0400 + $280.
    EXPECT_EQ(m68k_regs.a[1], 0xFF0680u);
    EXPECT_EQ(m68k_regs.d[0], 0x5678FFFFu);
    // Starts two bytes below the buffer, outside the filled area, so zero is expected there as
    // well.
    for (uint32_t a = 0xFF03FE; a < 0xFF0800; ++a)
        ASSERT_EQ(bench.peek8(a), a >= 0xFF0400 && a < 0xFF0680 ? 0 : (a < 0xFF0400 ? 0 : 0x5C)) << std::hex << a;
}

TEST_F(Objects, IdleHandlersChangeNothing)
{
    // The first two addresses run the same idle routine, the third its shorter form.
    for (uint32_t h : {0x0026CEu, 0x0027BCu, 0x0027B8u}) {
        SCOPED_TRACE(h);
        bench.ram32(record(1), h);
        m68k_regs.a[0] = record(1);
        m68k_regs.d[0] = 0x11;
        uint64_t accesses = bench.bus_accesses();
        ASSERT_TRUE(bench.call(h));
        EXPECT_EQ(m68k_regs.d[0], 0x11u);
        EXPECT_EQ(bench.bus_accesses() - accesses, 1u) << "only the call's push";
    }
}

} // namespace
