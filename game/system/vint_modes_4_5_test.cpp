/*
 * Exercises V-blank mode 4 at $005876, mode 5 at $005602 and the DMA clear at $00514E on a bench
 * machine. The fixture builds in ROM what mode 4 looks up: a table of pointers, the records they
 * lead to and the tiles the records name, plus the separate record for weather 3. Mode 4 calls the
 * clear itself in two of the weather 3 phases, so the clear is seen both inside the mode and in a
 * test of its own. VRAM starts poisoned, so a stray write shows up next to the expected copies and
 * fills.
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

constexpr uint32_t WEATHER_TABLE = 0x0059AE, WEATHER_3 = 0x05CEA6;
// Record triples of the weather table's four entries, and the tile data each record names.
constexpr uint32_t triple(unsigned entry) { return 0x060000 + 0x20 * entry; }
// Blocks lie $400 apart, three phases to an entry: entry 2, phase 1 is block 7 at $062C00. The
// last block, at $063C00, ends well before the weather 3 tiles.
constexpr uint32_t tiles(unsigned entry, unsigned phase) { return 0x061000 + 0x400 * (3 * entry + phase); }
constexpr uint32_t WEATHER_3_TILES = 0x065000;

struct BattleModes : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        fill_ram(bench, 0xFF0400, 0xFF0700, 0x0400);
        fill_ram(bench, 0xFF8000, 0xFF9E00, 0x8000);
        RomBuilder& rom = bench.rom();
        // Weather 2-5 maps to entries 0-3. Entry 1, for weather 3, is filled too although mode 4
        // takes the record at WEATHER_3 instead, so tiles from entry 1 in VRAM would reveal a
        // wrong branch.
        for (unsigned entry = 0; entry < 4; ++entry) {
            ASSERT_TRUE(rom.be32(WEATHER_TABLE + 4 * entry, triple(entry)));
            for (unsigned phase = 0; phase < 3; ++phase) {
                ASSERT_TRUE(rom.be32(triple(entry) + 6 * phase, source_long(tiles(entry, phase))));
                ASSERT_TRUE(rom.be16(triple(entry) + 6 * phase + 4, source_word(tiles(entry, phase))));
                // The start value runs from 1 to 12 over the blocks, so two blocks differ at each
                // offset and a copy from the wrong entry or phase fails.
                ASSERT_TRUE(rom.pattern(tiles(entry, phase), 512, [=](uint32_t i) { return 1 + entry * 3 + phase + i * 11; }));
            }
        }
        ASSERT_TRUE(rom.be32(WEATHER_3, source_long(WEATHER_3_TILES)));
        ASSERT_TRUE(rom.be16(WEATHER_3 + 4, source_word(WEATHER_3_TILES)));
        ASSERT_TRUE(rom.pattern(WEATHER_3_TILES, 512, [](uint32_t i) { return 0x40 + i * 3; }));
        poison_vram();
        for (unsigned i = 0; i < 40; ++i)
            machine.vdp.vsram[i] = 0x0123;
    }
};

TEST_F(BattleModes, NothingHappensWhileTheGameIsNotWaiting)
{
    for (uint32_t mode : {0x005876u, 0x005602u}) {
        SCOPED_TRACE(mode);
        bench.ram8(0xFF0120, 0);
        bench.ram8(0xFFCD46, 1);
        uint64_t before = bus_access.ring.total;
        uint32_t cycles = run_cycles;
        ASSERT_TRUE(bench.call(mode));
        EXPECT_EQ(bus_access.ring.total - before, 2u);
        EXPECT_EQ(run_cycles - cycles, 16u + 10 + 16);
        EXPECT_EQ(bench.peek8(0xFFCD46), 1);
        VramCheck().rest_untouched(bench);
    }
}

TEST_F(BattleModes, Mode4WeatherTilesFollowWeatherAndPhase)
{
    enum Tiles { NONE, TABLE, WEATHER3, CLEARED };
    // A countdown that reaches 0 moves the phase on, 3 becoming 0, whatever the weather. Weather 4
    // with phase 2 gives phase 0 and entry 4 - 2 = 2; weather 0 and 1 go negative in that
    // subtraction and copy nothing. Weather 3 reloads 2 instead of 8, copies its tiles at new
    // phase 0 and clears them at 1 and 2. A countdown of 0 wraps to 255 and keeps the phase.
    struct Case {
        uint8_t weather, countdown, phase;
        uint8_t countdown_after, phase_after;
        Tiles tiles;
        unsigned entry = 0;
    } cases[] = {
        {0, 1, 0, 8, 1, NONE},        {1, 1, 2, 8, 0, NONE},         {2, 1, 0, 8, 1, TABLE, 0},
        {2, 1, 1, 8, 2, TABLE, 0},    {4, 1, 2, 8, 0, TABLE, 2},     {5, 1, 1, 8, 2, TABLE, 3},
        {3, 1, 2, 2, 0, WEATHER3},    {3, 1, 0, 2, 1, CLEARED},      {3, 1, 1, 2, 2, CLEARED},
        {2, 0, 1, 255, 1, NONE},      {2, 5, 1, 4, 1, NONE},
    };
    bench.ram8(0xFF0120, 1);
    bench.ram16(0xFFCD14, 0x0123);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weather " << int(c.weather) << " countdown " << int(c.countdown) << " phase "
                                        << int(c.phase));
        poison_vram();
        bench.ram8(0xFFCDAA, c.weather);
        bench.ram8(0xFFCD46, c.countdown);
        bench.ram8(0xFFCD47, c.phase);
        ASSERT_TRUE(bench.call(0x005876));
        EXPECT_EQ(bench.peek8(0xFFCD46), c.countdown_after);
        EXPECT_EQ(bench.peek8(0xFFCD47), c.phase_after);
        VramCheck check;
        check.copied(bench, 0xD800, 0xFF0400, 80 * 8);
        if (c.tiles == TABLE)
            check.copied(bench, 0xCA20, tiles(c.entry, c.phase_after), 512, true);
        else if (c.tiles == WEATHER3)
            check.copied(bench, 0xCA20, WEATHER_3_TILES, 512, true);
        else if (c.tiles == CLEARED) {
            // The 512 bytes end at $CC1F. Each of the next four may be zeroed or not, so it is
            // listed only when it reads 0; a value other than 0 or the poison still fails.
            check.filled(bench, 0xCA20, 512, 0x00);
            // the fill's own step past the last byte
            for (uint32_t v = 0xCC20; v < 0xCC24; ++v)
                if (bench.vram(v) == 0)
                    check.filled(bench, v, 1, 0x00);
        }
        // cell rows 0-22 of both planes; rows 23-27 keep theirs
        for (unsigned row = 0; row < 23; ++row) {
            // Eight lines of 4 bytes make 32 bytes per cell row, which puts row 22 at $DEC0. Mode
            // 4 writes all plane A words first, then all plane B words, with the auto-increment at
            // 32.
            check.word(bench, 0xDC00 + 32 * row, 0x0123);
            check.word(bench, 0xDC02 + 32 * row, 0x0123);
        }
        check.rest_untouched(bench);
        EXPECT_EQ(bench.vdp_reg(15), 2) << "auto-increment back to 2";
        EXPECT_EQ(machine.bus.z80_busreq, 0);
        EXPECT_EQ(bench.vsram(0), 0x0123);
    }
}

TEST_F(BattleModes, Mode5CopiesPlaneBAndThePanelAndResetsTheScroll)
{
    bench.ram8(0xFF0120, 1);
    uint64_t before = bus_access.ring.total;
    ASSERT_TRUE(bench.call(0x005602));
    EXPECT_EQ(bus_access.ring.total - before, 1u + 1 + 3 * 13 + 1 + 448 + 1 + 2);
    VramCheck check;
    check.copied(bench, 0xD800, 0xFF0400, 80 * 8);
    check.copied(bench, 0xF000, 0xFF9000, 28 * 128);
    // The panel lands in plane A's table from row 21 on ($E000 + 21 * 128). The other rows there
    // must keep the poison, because mode 5 does not copy plane A.
    check.copied(bench, 0xEA80, 0xFF8C00, 6 * 128);
    check.filled(bench, 0xDC00, 224 * 4, 0x00);
    check.rest_untouched(bench);
    EXPECT_EQ(bench.vsram(0), 0x0000);
    EXPECT_EQ(bench.vsram(1), 0x0100);
    EXPECT_EQ(bench.vsram(2), 0x0123);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
}

TEST_F(BattleModes, CyclesOfAWaitingFrame)
{
    // In mode 4 each plane costs 28 + 8 + 23 * 18 = 450, as a DBF count of 22 gives 23 words.
    // Countdown 5 keeps the weather work out of the sum; mode 5 does not read it.
    struct Case {
        uint32_t routine;
        uint8_t countdown;
        uint32_t cycles;
    } cases[] = {
        // mode 5: gate, three transfers, the 448-word clear, the vertical scroll, RTS
        {0x005602, 0, 16 + 10 + 3 * FIXED_DMA_CYCLES + 4 + 12 + 28 + 8 + 448 * (8 + 10) + 28 + 2 * 12 + 16},
        // mode 4 counting: gate, sprites, countdown, increment 32, scroll value, two runs of 23
        // words after their command longs (abs.L), increment 2, RTS
        {0x005876, 5,
         16 + 10 + FIXED_DMA_CYCLES + 16 + 10 + 12 + 12 + 12 + 12 + 2 * (28 + 8 + 23 * (8 + 10)) + 12 + 16},
    };
    bench.ram8(0xFF0120, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        bench.ram8(0xFFCD46, c.countdown);
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(run_cycles - before, c.cycles);
    }
}

TEST_F(BattleModes, VramClearDmaFillsAndRestoresTheIncrement)
{
    // The routine ORs in $40000080, the write and DMA bits, so a command may come without them.
    // $4A200003 holds address bits 0-13 in its upper word ($0A20) and bits 14-15 in its lowest two
    // bits ($C000), which makes $CA20.
    struct Case {
        uint16_t bytes;
        uint32_t command;
        uint32_t vram;
    } cases[] = {
        {0x0200, 0x4A200003, 0xCA20},
        {0x0040, 0x00000000, 0x0000},
        {0x0100, 0x1000000B, 0xD000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vram);
        poison_vram();
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x11111111u * (i + 1);
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00F0F000u + i;
        // Only the low word of D5 is the length, and the upper word must survive. For $0200, D4
        // becomes $00940200 and the shift by 8 leaves $9402, the write to register 20, with an
        // upper word of 0.
        m68k_regs.d[5] = 0xABCD0000u | c.bytes;
        m68k_regs.d[7] = c.command;
        uint32_t cycles = run_cycles;
        ASSERT_TRUE(bench.call(0x00514E));
        // The same 204 for each length, because the status loop ends on its first read.
        EXPECT_EQ(run_cycles - cycles, 204u);
        EXPECT_EQ(m68k_regs.d[4] >> 16, 0u);
        EXPECT_EQ(m68k_regs.d[4] & 0x0002, 0u) << "the last status read shows no DMA";
        EXPECT_EQ(m68k_regs.d[4] & 0xFF00, 0x3600u) << "a status word";
        EXPECT_EQ(m68k_regs.d[6], 0u);
        EXPECT_EQ(m68k_regs.d[7], c.command | 0x40000080u);
        EXPECT_EQ(m68k_regs.a[4], 0xC00004u);
        EXPECT_EQ(m68k_regs.d[5], 0xABCD0000u | c.bytes);
        for (int i : {0, 1, 2, 3})
            EXPECT_EQ(m68k_regs.d[i], 0x11111111u * (i + 1)) << i;
        for (int i : {0, 1, 2, 3, 5, 6})
            EXPECT_EQ(m68k_regs.a[i], 0x00F0F000u + i) << i;
        EXPECT_EQ(bench.vdp_reg(15), 2);
        EXPECT_EQ(bench.vdp_reg(23), 0x80);
        EXPECT_EQ(bench.vdp_reg(19), c.bytes & 0xFF);
        EXPECT_EQ(bench.vdp_reg(20), c.bytes >> 8);
        for (uint32_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(bench.vram(c.vram + i), 0) << std::hex << c.vram + i;
        EXPECT_EQ(bench.vram(c.vram - 1), 0xEE);
    }
}

} // namespace
