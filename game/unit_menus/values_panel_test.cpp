// The unit values panel with the game's text printers: picture tiles, name, cost, kind code.
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint32_t ROW_5 = PLANE_A + 5 * 128;
constexpr unsigned C = 10; // the block's column

struct Panel : MenusBench {
    uint32_t upload_d0 = 0, upload_a0 = 0;
    uint8_t ready_at_upload = 0xAA;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_title_routines}));
        // stand-in: the tile upload is noted with the display state it sees
        note(0x012D00, "upload_unit_tiles", [this] {
            upload_d0 = d(0) & 0xFFFF;
            upload_a0 = a(0);
            ready_at_upload = bench.peek8(DISPLAY_READY);
        });
        std::string codes;
        for (int k = 0; k < 42; ++k)
            codes += std::string{static_cast<char>('A' + k % 26), static_cast<char>('a' + k % 26)};
        ASSERT_TRUE(bench.rom().bytes(KIND_CODES, std::vector<uint8_t>(codes.begin(), codes.end())));
        ASSERT_TRUE(bench.rom().text(0x0EF185, "$"));
        ASSERT_TRUE(bench.rom().text(0x0EF082, "--------"));
        ASSERT_TRUE(bench.rom().text(0x0EF08F, "??"));
        UnitType t;
        t.name = "HOWITZER";
        t.kind = 4;
        t.full_strength = 4;
        t.price = 300;
        ASSERT_TRUE(bench.rom().unit_type(11, t));
        army(0, 1000, 0, 1);
    }
    uint16_t cell(unsigned row, unsigned column) const { return bench.peek16(PLANE_A + 128 * row + 2 * column); }
    void values(uint16_t tile_word = 0xA152)
    {
        bench.ram16(TEXT_TILE_WORD, tile_word);
        bench.ram8(TEXT_MODE, 0);
        m68k_regs.a[0] = unit_type_record(11);
        m68k_regs.a[1] = ROW_5 + 2 * C;
        ASSERT_TRUE(bench.call_keeping(0x00FB78, {"d0-d7/a1-a2/a4-a6", "", std::nullopt}));
        EXPECT_EQ(a(0), unit_type_record(11));
        EXPECT_EQ(a(2), army_record(0));
    }
};

TEST_F(Panel, PictureNameCostAndKindCode)
{
    values();
    // Picture tiles column by column from tile $152, uploaded to VRAM $2A40.
    EXPECT_EQ(cell(5, C), 0xE152);
    EXPECT_EQ(cell(6, C), 0xE153);
    EXPECT_EQ(cell(5, C + 1), 0xE154);
    EXPECT_EQ(cell(6, C + 1), 0xE155);
    EXPECT_EQ(cell(5, C + 2), 0xE156);
    EXPECT_EQ(cell(6, C + 2), 0xE157);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xE158);
    EXPECT_EQ(upload_d0, 0x2A40u);
    EXPECT_EQ(upload_a0, unit_type_record(11));
    EXPECT_EQ(ready_at_upload, 0);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(cell(5, C + 3 + i), 0x8607 + static_cast<uint8_t>("HOWITZER"[i]));
    // The label at column c + 4 of the next row, the cost 1,200 in five cells after it: 1,200
    // is more than the funds of 1,000, so it is marked.
    EXPECT_EQ(cell(6, C + 4), 0x8607 + '$');
    const uint16_t cost[5] = {0x14, 1, 2, 0, 0};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(cell(6, C + 5 + i), 0xC607 + cost[i]) << i;
    // The kind code two rows up and nine cells left of the number's end.
    EXPECT_EQ(cell(4, C + 1), 0xA607 + 'E');
    EXPECT_EQ(cell(4, C + 2), 0xA607 + 'e');
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0xA607);
}

TEST_F(Panel, TheCostIsMarkedOnlyBeyondTheFundsWithMarkingOn)
{
    struct Case {
        uint32_t funds;
        uint8_t marking_off;
        uint16_t base;
    } cases[] = {{1000, 0, 0xC607}, {1000, 1, 0x8607}, {1200, 0, 0x8607}, {1199, 0, 0xC607},
                 {0xFFFFFF00, 0, 0x8607}}; // negative funds read as a large amount
    for (const Case& c : cases) {
        bench.ram32(army_record(0), c.funds);
        bench.ram8(COST_WARNING_OFF, c.marking_off);
        values();
        EXPECT_EQ(cell(6, C + 6), c.base + 1) << c.funds << " " << int(c.marking_off);
    }
}

TEST_F(Panel, ARowMovesTheCursorOnlyForTheCurrentEntry)
{
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(11));
    for (bool current : {false, true}) {
        bench.ram16(LIST_CURSOR_OBJECT + 16, 0x1111);
        bench.ram16(LIST_CURSOR_OBJECT + 20, 0x2222);
        m68k_regs.a[0] = WORK_LIST_ENTRIES;
        m68k_regs.a[1] = ROW_5 + 2 * C;
        m68k_regs.d[0] = 0xFFFFE42E;
        m68k_regs.a[2] = current ? 0xFFFFE42E : 0xFFFFE420;
        bench.ram16(TEXT_TILE_WORD, 0xA152);
        ASSERT_TRUE(bench.call(0x00FB48));
        EXPECT_EQ(bench.peek16(LIST_CURSOR_OBJECT + 16), current ? 128 + 8 * C : 0x1111);
        EXPECT_EQ(bench.peek16(LIST_CURSOR_OBJECT + 20), current ? 128 + 8 * 5 : 0x2222);
        EXPECT_EQ(cell(5, C + 3), 0x8607 + 'H');
        EXPECT_EQ(d(6), WORK_LIST_ENTRIES);
    }
}

TEST_F(Panel, AnEntryWithoutDataDrawsThePlaceholder)
{
    m68k_regs.a[0] = 0;
    m68k_regs.a[1] = ROW_5 + 2 * C;
    m68k_regs.d[0] = 0xFFFFE420;
    m68k_regs.a[2] = 0xFFFFE42E;
    bench.ram16(TEXT_TILE_WORD, 0xA152);
    ASSERT_TRUE(bench.call(0x00FB48));
    EXPECT_EQ(joined(), ""); // nothing uploaded
    for (unsigned r : {5u, 6u})
        for (unsigned col = C; col < C + 3; ++col)
            EXPECT_EQ(cell(r, col), 0x8000);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(cell(5, C + 3 + i), 0x8607 + '-');
        EXPECT_EQ(cell(6, C + 3 + i), 0x8607 + '-');
    }
    // The code's place: two rows up and ten cells left of the cost line's end.
    EXPECT_EQ(cell(4, C + 1), 0xA607 + '?');
    EXPECT_EQ(cell(4, C + 2), 0xA607 + '?');
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xA152);
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0xA607);
}

} // namespace
