/*
 * Calls each builder and reads the bytes back at literal offsets, through the bench's peeks or
 * ram_map_cell, so a shifted field or swapped byte order shows up. Each test creates its
 * GuestBench before it touches work RAM.
 */
#include "game/testing/ram_builders.h"

#include <gtest/gtest.h>

#include "game/testing/guest_bench.h"

namespace {

TEST(RamBuilders, UnitsArmiesAndTheCampaignBlockLandAtTheirOffsets)
{
    GuestBench bench;
    // A non-zero fill over records 0 and 1 makes a stray write visible, even a write of zero.
    bench.ram_fill(UNIT_TABLE, UNIT_RECORD_SIZE * 2, 0xEE);
    UnitFields u;
    u.row = 12;
    u.column = 34;
    u.type = 5;
    u.status = 0x81;
    u.carried[0] = 7;
    u.carried[3] = 9;
    u.army = 2;
    ASSERT_TRUE(ram_put_unit(1, u));
    // Record 1 starts at 0xFFB000 + 24 = 0xFFB018.
    const uint32_t at = UNIT_TABLE + UNIT_RECORD_SIZE;
    EXPECT_EQ(bench.peek8(at + 0), 12);
    EXPECT_EQ(bench.peek8(at + 1), 34);
    EXPECT_EQ(bench.peek8(at + 2), 5);
    EXPECT_EQ(bench.peek8(at + 3), 0xEE) << "untouched";
    EXPECT_EQ(bench.peek8(at + 4), 0x81);
    EXPECT_EQ(bench.peek8(at + 10), 7);
    EXPECT_EQ(bench.peek8(at + 13), 9);
    EXPECT_EQ(bench.peek8(at + 15), 2);
    EXPECT_EQ(bench.peek8(UNIT_TABLE), 0xEE) << "unit 0 untouched";
    ASSERT_TRUE(ram_free_unit(1));
    EXPECT_EQ(bench.peek8(at), 0xFF);
    // 256 and -1 are the nearest values outside 0-255.
    EXPECT_FALSE(ram_put_unit(256, u));
    EXPECT_FALSE(ram_free_unit(-1));

    ASSERT_TRUE(ram_put_army_control(7, 0x80, 0x03));
    EXPECT_EQ(bench.peek8(ARMY_TABLE + 7 * 32 + 9), 0x80);
    EXPECT_EQ(bench.peek8(ARMY_TABLE + 7 * 32 + 11), 0x03);
    EXPECT_FALSE(ram_put_army_control(8, 1, 1));

    // 0xFFC860 is army 3's record: 0xFFC800 + 3 * 32. The date lies between pointer and number, so
    // checking after both calls shows that neither overwrote the other.
    ram_put_current_army(0xFFC860, 3);
    ram_put_campaign_date(41, 6, 22);
    EXPECT_EQ(bench.peek32(0xFFCC10), 0xFFC860u);
    EXPECT_EQ(bench.peek8(0xFFCC14), 41);
    EXPECT_EQ(bench.peek8(0xFFCC15), 6);
    EXPECT_EQ(bench.peek8(0xFFCC16), 22);
    EXPECT_EQ(bench.peek8(0xFFCC17), 3);

    ram_put_view(10, 20, -3, 8);
    EXPECT_EQ(bench.peek8(0xFFCD20), 10);
    EXPECT_EQ(bench.peek8(0xFFCD21), 20);
    // -3 as a 16-bit two's complement word is 0xFFFD.
    EXPECT_EQ(bench.peek16(0xFFCD14), 0xFFFD);
    EXPECT_EQ(bench.peek16(0xFFCD16), 8);
}

TEST(RamBuilders, MapFromAsciiArt)
{
    GuestBench bench;
    std::string error;
    // Rows may differ in length; the third is exactly 64 cells, the widest accepted.
    ASSERT_TRUE(ram_put_map({"..^", "~~.", std::string(64, '.')}, {{'.', 1}, {'^', 7}, {'~', 2}}, &error)) << error;
    EXPECT_EQ(ram_map_cell(0, 0), 1);
    EXPECT_EQ(ram_map_cell(0, 2), 7);
    EXPECT_EQ(ram_map_cell(1, 0), 2);
    EXPECT_EQ(ram_map_cell(1, 2), 1);
    EXPECT_EQ(ram_map_cell(2, 63), 1);
    EXPECT_EQ(bench.peek8(MAP_CELLS + 64 + 1), 2);
    // Row 3 is below the picture, so it must still hold zero.
    EXPECT_EQ(ram_map_cell(3, 0), 0);
    EXPECT_FALSE(ram_put_map({"x"}, {{'.', 1}}, &error));
    EXPECT_NE(error.find("'x'"), std::string::npos);
    // One cell over the limit, though its character is in the legend.
    EXPECT_FALSE(ram_put_map({std::string(65, '.')}, {{'.', 1}}, &error));
}

} // namespace
