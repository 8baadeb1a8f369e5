// The record writers against the byte layouts of the image's tables.
#include <gtest/gtest.h>

#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

// Copies bytes straight out of the loaded image, with no bounds check: the address plus n must
// stay inside it.
std::vector<uint8_t> image(uint32_t address, size_t n)
{
    return std::vector<uint8_t>(rom_image + address, rom_image + address + n);
}

// Most fields hold their own offset as their value, so the expected bytes simply count up from
// 0x08 to 0x21 and a misplaced field breaks the sequence. The packed bytes follow suit: sight 1
// and full strength 2 make 0x12 at offset 18, boarding column 1 and target class 7 make 0x17 at
// offset 23.
TEST(ImageRecords, UnitTypeRecordFieldsAtTheirOffsets)
{
    GuestBench bench;
    UnitType t;
    t.name = "TANK";
    t.move_points = 0x08;
    t.defence_class0 = 0x09;
    t.defence_other = 0x0A;
    t.byte11 = 0x0B;
    t.full_supply = 0x0C;
    t.movement_class = 0x0D;
    t.price = 0x0E0F;
    t.capacity = 0x1011;
    t.full_strength = 0x2;
    t.sight = 0x1;
    t.byte19 = 0x13;
    t.icon = 0x1415;
    t.kind = 0x16;
    t.target_class = 0x7;
    t.boarding_column = 0x1;
    t.flags24 = 0x18;
    t.flags25 = 0x19;
    t.weapons = {0x1A1B, 0x1C1D, 0x1E1F, 0x2021};
    ASSERT_TRUE(bench.rom().unit_type(2, t)) << bench.rom().last_error();
    std::vector<uint8_t> want = {'T', 'A', 'N', 'K', ' ', ' ', ' ', ' ', 0x08, 0x09, 0x0A, 0x0B,
                                 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21};
    // Type 2 starts at 2 x 34 = 68.
    EXPECT_EQ(image(0x02B1F2 + 68, 34), want);
    EXPECT_EQ(image(0x02B1F2 + 34, 34), std::vector<uint8_t>(34, 0)) << "type 1 untouched";
    // The values are identical, yet the second write is refused because the place is already
    // taken.
    EXPECT_FALSE(bench.rom().unit_type(2, t)) << "written twice";
}

// The two halves of each packed byte differ, so swapping them would show: shots 4 and 2 give 0x42,
// range 3 and initiative 5 give 0x35. Weapon 5 sits at 5 x 14 = 70.
TEST(ImageRecords, WeaponRecordFieldsAtTheirOffsets)
{
    GuestBench bench;
    Weapon w;
    w.name_index = 3;
    w.kind = 0x82;
    w.effect = {10, 20, 30, 40, 50};
    w.shots_class0 = 4;
    w.shots_other = 2;
    w.ammo_price = 7;
    w.range = 3;
    w.initiative = 5;
    w.full_ammo = {9, 8, 7, 6};
    ASSERT_TRUE(bench.rom().weapon(5, w));
    EXPECT_EQ(image(0x030D96 + 70, 14), (std::vector<uint8_t>{3, 0x82, 10, 20, 30, 40, 50, 0x42, 7, 0x35, 9, 8, 7, 6}));
}

TEST(ImageRecords, TerrainSiteBytesAndRows)
{
    GuestBench bench;
    ASSERT_TRUE(bench.rom().terrain_site(68, 0xA3));
    EXPECT_EQ(rom_image[0x019B7C + 68], 0xA3);
    TerrainRow row;
    // Kinds count from 0x10 and classes from 0x20, so a swapped pair or two separate runs of six
    // would not match.
    for (uint8_t g = 0; g < 6; ++g)
        row[g] = {static_cast<uint8_t>(0x10 + g), static_cast<uint8_t>(0x20 + g)};
    ASSERT_TRUE(bench.rom().terrain_row(3, row));
    // The pair of ground condition g at +2g: movement kind, then terrain class.
    EXPECT_EQ(image(0x02AB3A + 36, 12),
              (std::vector<uint8_t>{0x10, 0x20, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23, 0x14, 0x24, 0x15, 0x25}));
}

TEST(ImageRecords, LengthPrefixedTexts)
{
    GuestBench bench;
    uint32_t end = 0;
    // The end address is the first byte after the text: one length byte and one character from
    // 0x040000 give 0x040002.
    ASSERT_TRUE(bench.rom().text(0x040000, "A", &end));
    EXPECT_EQ(image(0x040000, 2), (std::vector<uint8_t>{0x00, 'A'}));
    EXPECT_EQ(end, 0x040002u);
    // The longest text allowed: its length byte is 0xFF, and 1 + 256 = 0x101 bytes bring the end
    // to 0x041101.
    ASSERT_TRUE(bench.rom().text(0x041000, std::string(256, 'x'), &end));
    EXPECT_EQ(rom_image[0x041000], 0xFF);
    EXPECT_EQ(end, 0x041101u);
    // Lengths 0 and 257 lie just outside the accepted range on either side.
    EXPECT_FALSE(bench.rom().text(0x042000, ""));
    EXPECT_FALSE(bench.rom().text(0x043000, std::string(257, 'x')));
    EXPECT_EQ(rom_image[0x043000], 0);
}

TEST(ImageRecords, MenuDescriptionRecordsAndEndWord)
{
    GuestBench bench;
    // The first conditional item packs offset 1 as 1 << 3 = 8, adds bit number 3 for 0x0B and sets
    // 0x4000 for "when clear", giving 0x400B. The second has neither offset nor flag, leaving only
    // bit number 5.
    ASSERT_TRUE(bench.rom().menu(0x006000, {MenuItem::plain(0x012345, 0x006789),
                                            MenuItem::conditional(1, 3, true, 0x0EF000, 0x00A000),
                                            MenuItem::conditional(0, 5, false, 0x0EF010, 0x00A010),
                                            MenuItem::list(0x0004, 0x0066F0, 0x006700)}));
    // Four records of 10 bytes and the two-byte end word make 42.
    EXPECT_EQ(image(0x006000, 42), (std::vector<uint8_t>{
                                       0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x67, 0x89, // plain
                                       0x40, 0x0B, 0x00, 0x0E, 0xF0, 0x00, 0x00, 0x00, 0xA0, 0x00, // byte 1 bit 3 clear
                                       0x00, 0x05, 0x00, 0x0E, 0xF0, 0x10, 0x00, 0x00, 0xA0, 0x10, // byte 0 bit 5 set
                                       0x80, 0x04, 0x00, 0x00, 0x66, 0xF0, 0x00, 0x00, 0x67, 0x00, // list at $FFEC04
                                       0xFF, 0xFF}));
}

TEST(ImageRecords, ScenarioRecordsByMapNumber)
{
    GuestBench bench;
    Scenario s;
    s.name = "ALAMEIN";
    // A negative index checks the signed byte: -2 is stored as 0xFE.
    s.map_data = -2;
    s.year = 42;
    s.month = 10;
    s.day = 23;
    s.days = 30;
    s.countdown = 5;
    s.briefing = 6;
    s.first_column = 1;
    s.end_column = 40;
    s.first_row = 2;
    s.end_row = 30;
    s.outcome = {1, 2, 3, 4, 5, 6};
    // The final 9 has to equal army 0's name index below, or the record would be refused.
    s.production = {11, 12, 13, 14, 15, 16, 17, 9};
    s.armies[0] = {9, 1, 20, 1, 4, 5, 0x1234, 0x03, 0};
    // Filling the first and last armies tests both ends of the 10-byte stride; the six between
    // keep their zero defaults.
    s.armies[7] = {2, 3, 4, 2, 6, 7, 0xBEEF, 0x80, 0x55};
    ASSERT_TRUE(bench.rom().scenario(1, s)) << bench.rom().last_error();
    const uint32_t r = 0x07EF28 + 112;
    // Stops at byte 31; the shared byte 32 is checked as the first byte of army 0 in the next
    // comparison.
    EXPECT_EQ(image(r, 32), (std::vector<uint8_t>{'A', 'L', 'A', 'M', 'E', 'I', 'N', ' ', 0xFE, 42, 10, 23, 30, 5, 6,
                                                  1, 40, 2, 30, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(image(r + 32, 10), (std::vector<uint8_t>{9, 1, 20, 1, 4, 5, 0x12, 0x34, 0x03, 0}));
    EXPECT_EQ(image(r + 102, 10), (std::vector<uint8_t>{2, 3, 4, 2, 6, 7, 0xBE, 0xEF, 0x80, 0x55}));
    // Map $FF is the blank record just ahead of the table.
    ASSERT_TRUE(bench.rom().scenario(0xFF, s));
    // 0x07EEB8 is 0x07EF28 - 112, one record before map 0. Checking byte 8 and byte 111 shows that
    // the whole record moved there.
    EXPECT_EQ(rom_image[0x07EEB8 + 8], 0xFE);
    EXPECT_EQ(rom_image[0x07EEB8 + 112 - 1], 0x55);
    // Byte 32 is both the last production byte and army 0's name index.
    s.production[7] = 10;
    // Production now ends in 10 while army 0 still has 9, so scenario_bytes returns nothing and
    // the bench reports a layout error. Map 2 has not been written before, so an overlap cannot be
    // the cause.
    EXPECT_FALSE(bench.rom().scenario(2, s));
    EXPECT_NE(bench.rom().last_error().find("cannot be laid out"), std::string::npos);
}

} // namespace
