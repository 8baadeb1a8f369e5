// Target scatter: a random neighbour inside the map, the cursor moved onto it and the three-frame
// impact marker, with the screen routines as stand-ins.
#include <vector>

#include "game/combat/combat_test_support.h"
#include "runtime/cpu/bus_access.h"

namespace {

using namespace combat_test;

// Neighbour offsets of the model grid (column, row) for directions 0-5.
constexpr int DC[6] = {0, 1, 1, 0, -1, -1};
constexpr int DR[6] = {-1, -1, 0, 1, 0, -1};

struct Scatter : CombatBench {
    std::vector<uint16_t> draws;
    size_t drawn = 0;
    int panel = 0, cursor = 0, ticks = 0;
    std::vector<uint8_t> marker_active;
    std::vector<uint8_t> first_tile_byte;
    uint32_t art_at = 0;

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFD100, 0x100, 0);
        // stand-ins: the random draws answer as the case sets; the frame, the cursor and the panel
        // are noted
        bench.stand_in(0x005AF4, [this] {
            bench.ram16(0xFF0020, drawn < draws.size() ? draws[drawn] : 0);
            ++drawn;
        });
        // The real neighbour lookup: the offset tables (the player's data; the same for even and
        // odd rows here) in the image and a map of 10 x 10 cells.
        std::vector<uint8_t> offsets;
        for (int d = 0; d < 6; ++d) {
            offsets.push_back(static_cast<uint8_t>(DC[d]));
            offsets.push_back(static_cast<uint8_t>(DR[d]));
        }
        ASSERT_TRUE(bench.rom().bytes(0x00C65A, offsets));
        ASSERT_TRUE(bench.rom().bytes(0x00C666, offsets));
        bench.ram8(0xFFCC20, 0);
        bench.ram8(0xFFCC21, 0);
        bench.ram8(0xFFCC22, 10);
        bench.ram8(0xFFCC23, 10);
        bench.stand_in(0x00A0EE, [this] { ++panel; });
        bench.stand_in(0x009CC8, [this] { ++cursor; });
        // decomp_art_to_ram: 576 bytes from A4, byte i = i / 2 (the frames tell apart).
        bench.stand_in(0x005B30, [this] {
            art_at = m68k_regs.a[4] & 0xFFFFFF;
            EXPECT_EQ(m68k_regs.a[0], 0x0C75B2u);
            for (uint32_t i = 0; i < 576; ++i)
                bench.ram8(art_at + i, static_cast<uint8_t>(i / 2));
        });
        bench.stand_in(0x01405A, [this] {
            ++ticks;
            marker_active.push_back(bench.peek8(0xFFD148));
            first_tile_byte.push_back(bench.vram(0x0420));
        });
        m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
        bench.ram16(0xFFD1D0, 200);
        bench.ram16(0xFFD1D4, 120);
    }
    void flash(uint8_t column, uint8_t row)
    {
        m68k_regs.d[1] = column;
        m68k_regs.d[2] = row;
        m68k_regs.a[0] = 0x00123456;
        ASSERT_TRUE(bench.call_keeping(0x00DA5C, {"d0-d2/d6/d7/a4-a6", "", {}}));
    }
};

TEST_F(Scatter, OnlyNeighboursInsideTheMapComeOut)
{
    bench.ram8(0xFFCDD2, 1);
    // From the corner (0, 0): directions 0 (up), 4 (left), 5 are outside; 1 is outside too
    // (row -1); 2 lands on (1, 0).
    draws = {6 * 100 + 0, 4, 11, 7, 2};
    flash(0, 0);
    EXPECT_EQ(drawn, 5u);
    EXPECT_EQ(m68k_regs.d[1] & 0xFF, 1u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFF, 0u);
    EXPECT_EQ(m68k_regs.d[0], 1u) << "the in-bounds answer, not the direction";
    EXPECT_EQ(panel + cursor + ticks, 0) << "nothing is drawn while a computer army plays undrawn";
    // Every direction from an inner cell is taken as drawn: 65535 mod 6 = 3.
    draws = {65535};
    drawn = 0;
    flash(5, 5);
    EXPECT_EQ(drawn, 1u);
    EXPECT_EQ(m68k_regs.d[1] & 0xFF, 5u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFF, 6u);
}

TEST_F(Scatter, TheMarkerPlaysThreeFramesOnTheChosenCell)
{
    bench.ram8(0xFFCD20, 5); // view origin column
    bench.ram8(0xFFCD21, 5); // view origin row
    draws = {3};             // (2, 4) -> (2, 5)
    flash(2, 4);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 2u);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 5u);
    EXPECT_EQ(m68k_regs.a[0], 0x00123456u);
    EXPECT_EQ(bench.peek8(0xFFCD1E), 253) << "outside the view the cursor wraps";
    EXPECT_EQ(bench.peek8(0xFFCD1F), 0);
    EXPECT_EQ(panel, 1);
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(ticks, 24);
    EXPECT_EQ(bench.peek16(0xFFD150), 208);
    EXPECT_EQ(bench.peek16(0xFFD154), 128);
    EXPECT_EQ(bench.peek16(0xFFD14A), 0x8021);
    EXPECT_EQ(bench.peek16(0xFFD146), 0);
    EXPECT_EQ(bench.peek16(0xFFD144), 2);
    EXPECT_EQ(bench.peek8(0xFFD148), 0) << "hidden again";
    for (int t = 0; t < 24; ++t) {
        EXPECT_EQ(marker_active[static_cast<size_t>(t)], 1) << t;
        EXPECT_EQ(first_tile_byte[static_cast<size_t>(t)], (t / 8) * 96) << t; // frames at 0, 192, 384
    }
    for (uint32_t i = 0; i < 192; ++i)
        ASSERT_EQ(bench.vram(0x0420 + i), static_cast<uint8_t>((384 + i) / 2)) << i;
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
    // The buffer: 576 bytes below the return address, the two cell words and the saved A0.
    EXPECT_EQ(art_at, 0xFFFF00u - 4 - 4 - 4 - 576) << std::hex << art_at;
}

} // namespace
