// The unit list row and its value printers, with the game's text printers: the tile words of
// a table of units.
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

// Offset of the blank tile from the base word, used for the unused leading cells of a number:
// 0x8607 + 0x14 = 0x861B.
constexpr uint16_t BLANK = 0x14;

constexpr uint32_t UNIT_COPY = 0xFFD000;       // the unit as taken in hand
constexpr uint32_t VISIBILITY_COPY = 0xFF4200; // the visibility bitmap as it was then

// Fixture for the row tests. Army 0 owns unit slots 80 to 85, so a cargo byte of 0 means slot 80
// and list number 3 means slot 83, the unit the tests draw.
struct Rows : MenusBench {
    void SetUp() override
    {
        // The cursor's row loads the unit context and draws the detail block with the real routines.
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_unit_actions_routines, register_title_routines,
                               register_system_routines}));
        RomBuilder& r = bench.rom();
        // Kind k gets the upper and lower case form of letter k mod 26, so a printed code shows
        // which entry was read: kind 5 is "Ff", kind 9 "Jj" and kind 30 wraps round to "Ee".
        std::string codes;
        for (int k = 0; k < 42; ++k)
            codes += std::string{static_cast<char>('A' + k % 26), static_cast<char>('a' + k % 26)};
        ASSERT_TRUE(r.bytes(KIND_CODES, std::vector<uint8_t>(codes.begin(), codes.end())));
        // Each mark is the digit of its own band, so the printed character gives the band chosen.
        ASSERT_TRUE(r.bytes(EXPERIENCE_MARKS, {'0', '1', '2', '3', '4', '5'}));
        // The row picks one of the next five texts as its status. Some start only four bytes
        // apart, so a longer replacement can run into its neighbour.
        ASSERT_TRUE(r.text(0x0EF1DF, "ABD"));
        ASSERT_TRUE(r.text(0x0EF1E3, "SRV"));
        ASSERT_TRUE(r.text(0x0EF1E7, "ACTED"));
        ASSERT_TRUE(r.text(0x0EF1EF, "RDY"));
        ASSERT_TRUE(r.text(0x0EF1F3, "OFF"));
        ASSERT_TRUE(r.text(0x0EF1F7, "--"));
        ASSERT_TRUE(r.text(EMPTY_CARGO, "."));
        all_units_free();
        // Types: 0 kind 5 "RIFLEMEN", 1 kind 9, 2 kind 30; byte +12 = 12 for all.
        const uint8_t kinds[3] = {5, 9, 30};
        for (unsigned t = 0; t < 3; ++t) {
            UnitType ut;
            ut.name = t == 0 ? "RIFLEMEN" : t == 1 ? "CRUISERS" : "BOMBERSX";
            ut.kind = kinds[t];
            ut.full_supply = 12;
            ASSERT_TRUE(r.unit_type(t, ut));
        }
        army(0, 0, 80, 6);
        unit(80, 1, 1, 2); // slot 0 of the army: kind 30
        unit(81, 1, 1, 1); // slot 1: kind 9
    }
    // Draws the row of WorkList entry `index` (unit slot `slot`) at row 4, column 2.
    void row(unsigned index, unsigned slot, bool cursor = false)
    {
        // A list entry is six bytes: a word with the unit's number in the army, then a long with
        // the address of its record.
        bench.ram16(WORK_LIST_ENTRIES + 6 * index, static_cast<uint16_t>(slot - 80));
        bench.ram32(WORK_LIST_ENTRIES + 6 * index + 2, unit_record(slot));
        m68k_regs.a[0] = WORK_LIST_ENTRIES + 6 * index;
        // A plane row is 128 bytes and a cell is two, so this is row 4, column 2.
        m68k_regs.a[1] = PLANE_A + 4 * 128 + 4;
        // The routine gets the index back from this address: adding 0x1BE0 wraps 0xFFFFE420 to 0,
        // and dividing the remaining 14 * index by 14 leaves the index, whose lowest bit picks the
        // base word.
        m68k_regs.d[0] = 0xFFFFE420 + 14 * index;
        // The row counts as the cursor's when A2 equals D0. Otherwise A2 points at element 20, an
        // index that no test here draws.
        m68k_regs.a[2] = cursor ? m68k_regs.d[0] : 0xFFFFE420 + 14 * 20;
        bench.ram8(TEXT_MODE, 0);
        ASSERT_TRUE(bench.call_keeping(0x0108F8, {"d0-d7/a0-a1/a4-a6", "", std::nullopt}));
    }
    // Columns count from the start of the list row, which is plane column 2.
    std::vector<uint16_t> cells(unsigned column, unsigned count) const
    {
        std::vector<uint16_t> out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back(bench.peek16(PLANE_A + 4 * 128 + 2 * (2 + column + i)));
        return out;
    }
    // Expected words for plain text: the tile word is the base plus the character code, so 'R' on
    // 0x8607 gives 0x8659.
    static std::vector<uint16_t> text(uint16_t base, const std::string& s)
    {
        std::vector<uint16_t> out;
        for (char c : s)
            out.push_back(static_cast<uint16_t>(base + static_cast<uint8_t>(c)));
        return out;
    }
    static std::vector<uint16_t> concat(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Expected words for a right-aligned number. Digits are filled in from the last cell and the
    // cells left over stay blank: 12 in three cells on 0x8607 gives 0x861B, 0x8608, 0x8609. Digits
    // beyond the width are dropped.
    static std::vector<uint16_t> number(uint16_t base, unsigned value, unsigned width)
    {
        std::vector<uint16_t> out(width, static_cast<uint16_t>(base + BLANK));
        for (unsigned i = width; i-- > 0 && value;) {
            out[i] = static_cast<uint16_t>(base + value % 10);
            value /= 10;
        }
        // The last cell is still blank here only when the value was 0, because the loop then never
        // ran.
        if (!out.empty() && out.back() == base + BLANK)
            out.back() = base; // 0 prints one digit
        return out;
    }
};

TEST_F(Rows, ATableOfUnitsPrintsTheirRows)
{
    struct Case {
        const char* what;
        uint8_t row, column;
        uint16_t type;
        uint8_t status, supply, experience;
        std::array<uint8_t, 4> cargo;
        // expected
        uint16_t strength_base, supply_base;
        char mark;
        std::string cargo_text, status_text;
    };
    // The values sit on or next to the limits. Strength is the low four bits of the status: below
    // 3 gives 0xA607, below 5 gives 0xE607. With a full supply of 12 the limits are 12 / 5 = 2 and
    // 12 / 3 = 4, so 1 is 0xA607, 2 and 3 are 0xE607, and 4 keeps the base. Status 0x94 has the
    // aboard and acted bits set, yet the free row wins. A cargo byte with bit 7 set, such as 0x80,
    // prints as empty.
    const Case cases[] = {
        {"on the map, weak, low supply", 12, 34, 0, 0x02, 1, 120, {0xFF, 0, 0x80, 1}, 0xA607, 0xA607, '2', ".E.J",
         "RDY"},
        {"off the map", 0xFE, 9, 1, 0x94, 3, 250, {0xFF, 0xFF, 0xFF, 0xFF}, 0xE607, 0xE607, '5', "....", "OFF"},
        {"aboard wins over acted", 5, 6, 2, 0xD5, 4, 49, {1, 1, 1, 1}, 0x8607, 0x8607, '0', "JJJJ", "ABD"},
        {"acted wins over serviced", 5, 6, 0, 0xC3, 2, 249, {0xFF, 0xFF, 0xFF, 0}, 0xE607, 0xE607, '4', "...E",
         "ACTED"},
        {"serviced", 5, 6, 0, 0x4F, 12, 50, {0xFF, 0xFF, 0xFF, 0xFF}, 0x8607, 0x8607, '1', "....", "SRV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit(83, c.row, c.column, c.type, c.status);
        bench.ram8(unit_record(83) + unit::SUPPLY, c.supply);
        bench.ram8(unit_record(83) + unit::EXPERIENCE, c.experience);
        for (uint32_t n = 0; n < 4; ++n)
            bench.ram8(unit_record(83) + unit::CARGO + n, c.cargo[n]);
        // Clearing the row first lets the gap check below tell an untouched cell from a written
        // one.
        bench.ram_fill(PLANE_A + 4 * 128, 128, 0);
        row(0, 83);
        // Index 0 is even, so the row uses the first of the two base words.
        const uint16_t base = 0x8607;
        const uint8_t kinds[3] = {5, 9, 30};
        const char code[2] = {static_cast<char>('A' + kinds[c.type] % 26), static_cast<char>('a' + kinds[c.type] % 26)};
        // The printer skips one cell between fields, which gives the start columns 0, 3, 6, 8, 17,
        // 20, 23, 26, 30 and 35 checked from here on.
        EXPECT_EQ(cells(0, 2), number(base, 3, 2));
        EXPECT_EQ(cells(3, 2), text(base, std::string(code, 2)));
        EXPECT_EQ(cells(6, 1), text(base, std::string(1, c.mark)));
        EXPECT_EQ(cells(8, 8), text(base, c.type == 0 ? "RIFLEMEN" : c.type == 1 ? "CRUISERS" : "BOMBERSX"));
        EXPECT_EQ(cells(17, 2), number(c.strength_base, c.status & 0x0F, 2));
        // Both position fields test the row byte, so a free row hides the column too, even though
        // this case stores column 9.
        if (c.row == 0xFE) {
            EXPECT_EQ(cells(20, 2), text(base, "--"));
            EXPECT_EQ(cells(23, 2), text(base, "--"));
        } else {
            EXPECT_EQ(cells(20, 2), number(base, c.column, 2));
            EXPECT_EQ(cells(23, 2), number(base, c.row, 2));
        }
        EXPECT_EQ(cells(26, 3), number(c.supply_base, c.supply, 3));
        EXPECT_EQ(cells(30, 4), text(base, c.cargo_text));
        EXPECT_EQ(cells(35, static_cast<unsigned>(c.status_text.size())), text(base, c.status_text));
        EXPECT_EQ(cells(19, 1), std::vector<uint16_t>{0}); // cells between the fields stay
        EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(83));
        EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(c.type));
        // The palette of a coloured field must not outlast it, and the base word must be back at
        // its default when the row ends.
        EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0x8607);
        EXPECT_EQ(bench.peek8(UNIT_COPY + unit::COLUMN), 0) << "a row off the cursor takes no unit in hand";
    }
}

TEST_F(Rows, OddEntriesUseTheSecondBaseWord)
{
    // Strength 5 and a full supply are at or above the colour limits, so the base word alone
    // decides the expected tiles.
    unit(83, 2, 3, 0, 0x05);
    bench.ram8(unit_record(83) + unit::SUPPLY, 12);
    for (uint32_t n = 0; n < 4; ++n)
        bench.ram8(unit_record(83) + unit::CARGO + n, 0xFF);
    for (unsigned index : {1u, 2u, 5u}) {
        row(index, 83);
        // The choice follows the list index, not the unit number, which stays 3 in all three rows.
        uint16_t base = index % 2 ? 0x80E2 : 0x8607;
        EXPECT_EQ(cells(0, 2), number(base, 3, 2)) << index;
        EXPECT_EQ(cells(8, 8), text(base, "RIFLEMEN"));
        EXPECT_EQ(cells(26, 3), number(base, 12, 3));
        EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0x8607);
    }
}

TEST_F(Rows, TheCursorsRowDrawsTheDetailBlockInGlyphs)
{
    // Slot 0 of type 3 holds weapon 3 ("CANNON"), the others weapon 0 ("RIFLE").
    UnitType ut;
    // This type takes a free number, 3, so the three types made in the set-up stay as they are for
    // the carried units.
    ut.name = "RIFLEMEN";
    ut.kind = 5;
    ut.full_supply = 12;
    ut.move_points = 9;
    ut.weapons = {3, 0, 0, 0};
    ASSERT_TRUE(bench.rom().unit_type(3, ut)) << bench.rom().last_error();
    Weapon w;
    // Weapon names are eight characters padded with spaces, so name index 2 lies 16 bytes into the
    // table.
    w.name_index = 2;
    ASSERT_TRUE(bench.rom().weapon(3, w));
    const std::string rifle = "RIFLE   ", cannon = "CANNON  ";
    ASSERT_TRUE(bench.rom().bytes(0x033DB6, std::vector<uint8_t>(rifle.begin(), rifle.end())));
    ASSERT_TRUE(bench.rom().bytes(0x033DB6 + 16, std::vector<uint8_t>(cannon.begin(), cannon.end())));
    // The labels after the strength and before movement and supply.
    ASSERT_TRUE(bench.rom().text(0x0EF18D, "%"));
    ASSERT_TRUE(bench.rom().text(0x0EF19B, "MOVE"));
    ASSERT_TRUE(bench.rom().text(0x0EF1A0, "FUEL"));
    unit(83, 2, 3, 3, 0x05);
    bench.ram8(unit_record(83) + unit::SUPPLY, 12); // full: the supply is not coloured
    // One, two and three digits and a zero, to cover the padding of the ammunition numbers.
    const uint8_t ammo[4] = {7, 12, 0, 255};
    for (uint32_t n = 0; n < 4; ++n)
        bench.ram8(unit_record(83) + unit::AMMO + n, ammo[n]);
    const uint8_t cargo[4] = {0xFF, 1, 0x81, 0xFF}; // one unit aboard: the army's unit 1 (slot 81)
    for (uint32_t n = 0; n < 4; ++n)
        bench.ram8(unit_record(83) + unit::CARGO + n, cargo[n]);
    // Strength 7 in the low bits, plus bit 4, the one the list row reads as aboard.
    bench.ram8(unit_record(81) + unit::STATUS, 0x17);
    // Neighbouring bytes differ, so a copy shifted by one byte would fail the comparison.
    for (uint32_t i = 0; i < 512; ++i)
        bench.ram8(VISIBILITY_BITMAP + i, static_cast<uint8_t>(i * 7 + 1));
    bench.ram_fill(PLANE_A + 4 * 128, 128, 0);
    // The detail block is drawn before the row loads its own base word, so the word has to be set
    // beforehand.
    bench.ram16(TEXT_BASE_WORD, 0x8607); // as the row above left it
    row(0, 83, true);

    // The unit context: the unit and the visibility bitmap copied for an undo.
    for (uint32_t i = 0; i < 24; ++i)
        ASSERT_EQ(bench.peek8(UNIT_COPY + i), bench.peek8(unit_record(83) + i)) << i;
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(bench.peek8(VISIBILITY_COPY + i), static_cast<uint8_t>(i * 7 + 1)) << i;
    // The detail block from row 22, column 2, in tile-word text: nothing in it is coloured.
    const uint16_t detail = 0x8607;
    // Unlike cells(), this takes absolute plane rows and columns.
    auto at = [this](unsigned r, unsigned c, unsigned count) {
        std::vector<uint16_t> out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back(bench.peek16(PLANE_A + 128 * r + 2 * (c + i)));
        return out;
    };
    EXPECT_EQ(at(22, 2, 8), text(detail, "RIFLEMEN"));
    EXPECT_EQ(at(22, 11, 3), concat(number(detail, 5, 2), text(detail, "%")));
    EXPECT_EQ(at(24, 4, 7), concat(text(detail, "MOVE"), number(detail, 9, 3))) << "nothing spent yet";
    EXPECT_EQ(at(25, 4, 7), concat(text(detail, "FUEL"), number(detail, 12, 3)));
    EXPECT_EQ(at(22, 15, 8), text(detail, cannon));
    for (unsigned n = 0; n < 4; ++n) {
        if (n) {
            EXPECT_EQ(at(22 + n, 15, 8), text(detail, rifle)) << n;
        }
        EXPECT_EQ(at(22 + n, 23, 3), number(detail, ammo[n], 3)) << n;
    }
    // The carried unit sits in the second cargo slot but appears on the first line of the block;
    // the lines after it are blanked.
    EXPECT_EQ(at(22, 27, 8), text(detail, "CRUISERS"));
    EXPECT_EQ(at(22, 35, 3), number(detail, 7, 3));
    // Eleven cells cover the name (8) and the strength (3), and 0x861B is the blank tile on
    // 0x8607.
    for (unsigned r = 23; r < 26; ++r)
        EXPECT_EQ(at(r, 27, 11), std::vector<uint16_t>(11, 0x861B)) << "blanked carried row " << r;

    // The cursor's row switches the text mode to 1 and must clear it, or the rows after it would
    // print as glyphs too.
    EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0x8607);
    // Rendered glyph tiles from $0BC on: the number's cells hold tiles of the $80BC run.
    uint16_t first = bench.peek16(PLANE_A + 4 * 128 + 4);
    // The mask keeps the tile number and drops the priority, palette and flip bits of the word.
    EXPECT_GE(first & 0x07FF, 0x0BCu);
    EXPECT_GT(bench.peek16(TEXT_TILE_WORD) & 0x07FF, 0x0BCu);
}

TEST_F(Rows, CodeMarkAndCargoPrinters)
{
    // The experience bands.
    struct Band {
        // Values on both sides of a limit: 49 is still band 0 and 50 is band 1. The comparison is
        // unsigned, so 250 and 255 land in the top band rather than counting as negative.
        uint8_t value;
        char mark;
    } bands[] = {{0, '0'}, {49, '0'}, {50, '1'}, {99, '1'}, {100, '2'}, {150, '3'}, {200, '4'}, {249, '4'}, {250, '5'},
                 {255, '5'}};
    for (const Band& b : bands) {
        m68k_regs.d[0] = b.value;
        m68k_regs.a[1] = PLANE_A;
        bench.ram16(TEXT_BASE_WORD, 0x8607);
        ASSERT_TRUE(bench.call_keeping(0x010B0E, {"d1/d7/a0-a1", "", std::nullopt}));
        EXPECT_EQ(bench.peek16(PLANE_A), 0x8607 + b.mark) << int(b.value);
        // One mark moves A1 on by one cell, which the row printer relies on to place the next
        // field.
        EXPECT_EQ(a(1), PLANE_A + 2);
    }
    // One and two characters of a code; A0 kept.
    m68k_regs.a[0] = 0x123456;
    // The high bits are set on purpose: the printer masks D0 to its low byte, 0x1E.
    m68k_regs.d[0] = 0xFFFFFF1E; // kind 30
    m68k_regs.a[1] = PLANE_A;
    ASSERT_TRUE(bench.call_keeping(0x010AF2, {"d0-d1/d7/a1", "", std::nullopt}));
    EXPECT_EQ(bench.peek16(PLANE_A), 0x8607 + 'E');
    EXPECT_EQ(bench.peek16(PLANE_A + 2), 0x8607 + 'e');
    EXPECT_EQ(a(0), 0x123456u);
    // Two characters per code make the table offset 30 * 2 = 60. The arithmetic is done on words,
    // so the upper half of D0 keeps its old bits and is masked off here.
    EXPECT_EQ(d(0) & 0xFFFF, 60u);
    m68k_regs.d[0] = 9;
    m68k_regs.a[1] = PLANE_A + 8;
    ASSERT_TRUE(bench.call_keeping(0x010AD6, {"d0-d1/d7/a1", "", std::nullopt}));
    EXPECT_EQ(bench.peek16(PLANE_A + 8), 0x8607 + 'J');
    // The one-character printer must leave the next cell alone.
    EXPECT_EQ(bench.peek16(PLANE_A + 10), 0);
    // A cargo slot of 3: the first character of the code of the army's fourth unit.
    unit(83, 1, 1, 0);
    // Cargo numbers count from the army's first unit: 80 + 3 is slot 83, whose type 0 has kind 5,
    // code "Ff".
    m68k_regs.d[0] = 3;
    m68k_regs.a[1] = PLANE_A + 16;
    ASSERT_TRUE(bench.call_keeping(0x010B82, {"d0-d1/d6-d7/a0-a1/a4", "", std::nullopt}));
    EXPECT_EQ(bench.peek16(PLANE_A + 16), 0x8607 + 'F');
}

} // namespace
