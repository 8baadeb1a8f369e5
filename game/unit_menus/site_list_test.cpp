// The army site list screen: the list of the army's two kinds of site in map order, the total,
// the ends of the menu, and the rows.
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint8_t SITE_ARMY = 2;
constexpr uint8_t FIRST_KIND = 10;  // terrain-table byte $A0 + 2
constexpr uint8_t SECOND_KIND = 11; // $80 + 2
constexpr uint8_t OTHER_ARMY = 12;  // $A3
constexpr uint8_t NO_SITE = 13;

struct Sites : MenusBench {
    uint32_t total = 0xFFFF, total_d3 = 0, total_at = 0;
    int32_t menu = 0;
    uint32_t chosen_entry = 0;
    bool real_menu_build = false;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_title_routines}));
        // stand-ins: the screen reset runs a frame; the backdrop's art and the headings are not
        // looked at here (the rows are, below)
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x008284u, 0x00829Au, 0x008166u, 0x008104u})
            bench.stand_in(a, nullptr);
        // The real menu engine builds the entry table from the list unless a case looks only at
        // the list (its table would need the item record in the image).
        if (real_menu_build)
            ASSERT_TRUE(bench.rom().menu(0x01043C, {MenuItem::list(0, 0x010448, 0)}));
        else
            bench.stand_in(0x007C4E, nullptr);
        note(0x0083AC, "print_number_big", [this] {
            total = d(1);
            total_d3 = d(3);
            total_at = a(1) & 0xFFFFFF;
        });
        note(0x007D64, "menu_run", [this] {
            m68k_regs.d[0] = static_cast<uint32_t>(menu);
            m68k_regs.a[1] = chosen_entry;
            flags_from_d0();
        });
        // stand-in: the real map screen set-up redraws the whole screen; the view move continues the map loop
        note(0x009F38, "map_screen_setup");
        bench.continuation(0x00909C);
        ASSERT_TRUE(bench.rom().terrain_site(FIRST_KIND, 0xA0 + SITE_ARMY));
        ASSERT_TRUE(bench.rom().terrain_site(SECOND_KIND, 0x80 + SITE_ARMY));
        ASSERT_TRUE(bench.rom().terrain_site(OTHER_ARMY, 0xA3));
        ASSERT_TRUE(bench.rom().terrain_site(NO_SITE, 0));
        bench.ram_fill(MAP_CELLS, 4096, NO_SITE);
        bench.ram8(CURRENT_ARMY_NUMBER, SITE_ARMY);
        for (unsigned i = 0; i < 256; ++i)
            bench.ram8(SITE_VALUES + i, static_cast<uint8_t>(10 + i));
    }
    void cell(unsigned row, unsigned column, uint8_t code) { bench.ram8(MAP_CELLS + 64 * row + column, code); }
    struct Entry {
        uint8_t column, row;
        uint16_t value;
        bool operator==(const Entry& o) const { return column == o.column && row == o.row && value == o.value; }
    };
    std::vector<Entry> list() const
    {
        std::vector<Entry> out;
        EXPECT_EQ(bench.peek16(WORK_LIST_STRIDE), 4);
        for (unsigned i = 0; i < bench.peek16(WORK_LIST_COUNT); ++i) {
            uint32_t e = WORK_LIST_ENTRIES + 4 * i;
            out.push_back({bench.peek8(e), bench.peek8(e + 1), bench.peek16(e + 2)});
        }
        return out;
    }
};

TEST_F(Sites, FirstKindThenSecondKindEachInMapOrder)
{
    // Site cells in map order: their site bytes are 10, 11, 12, ...
    cell(0, 5, SECOND_KIND);        // byte 10
    cell(1, 2, FIRST_KIND);         // byte 11
    cell(1, 3, OTHER_ARMY);         // byte 12, skipped but consumed
    cell(2, 0, FIRST_KIND | 0x80);  // marked: not a site here, no byte consumed
    cell(3, 63, FIRST_KIND);        // byte 13
    cell(63, 63, SECOND_KIND);      // byte 14
    ASSERT_TRUE(bench.call(0x010280));
    EXPECT_EQ(list(), (std::vector<Entry>{{2, 1, 11}, {63, 3, 13}, {5, 0, 10}, {63, 63, 14}}));
    EXPECT_EQ(total, 48u);
    EXPECT_EQ(total_d3, 4u);
    EXPECT_EQ(total_at, 0xFF8134u);
    EXPECT_EQ(joined(), "print_number_big menu_run map_screen_setup");
    EXPECT_EQ(bench.peek16(MENU_PER_ROW), 2);
    EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x1301);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0207FF13u);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x804F);
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(Sites, AnArmyWithoutSitesGetsAnEmptyList)
{
    cell(4, 4, OTHER_ARMY);
    ASSERT_TRUE(bench.call(0x010280));
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(total, 0u);
}

TEST_F(Sites, AChosenSiteComesIntoView)
{
    cell(7, 9, FIRST_KIND);
    menu = 1;
    chosen_entry = WORK_LIST_ENTRIES;
    bench.ram8(MENU_OBJECT_ACTIVE, 1);
    bench.call(0x010280);
    EXPECT_EQ(joined(), "print_number_big menu_run map_screen_setup");
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $00909C");
    EXPECT_EQ(d(1) & 0xFF, 9u);
    EXPECT_EQ(d(2) & 0xFF, 7u);
    EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
}

// The list through the real menu engine: two entries a row, 14 bytes each from $FFE420, so the
// table and its terminator fit below the WorkList at $FFEC00 for at most 142 sites (143 would
// take a filler entry, and the terminator would land on the WorkList's count and stride).
struct SitesThroughTheMenu : Sites {
    SitesThroughTheMenu() { real_menu_build = true; }
};

TEST_F(SitesThroughTheMenu, TheListStopsAtTheMenuTablesRoom)
{
    struct Case {
        unsigned sites, listed, entries;
    };
    for (Case c : {Case{141, 141, 142}, Case{142, 142, 142}, Case{143, 142, 142}, Case{255, 142, 142},
                   Case{300, 142, 142}}) {
        SCOPED_TRACE(c.sites);
        bench.ram_fill(MAP_CELLS, 4096, NO_SITE);
        bench.ram_fill(0xFFE420, 0x1000 - 0x420, 0);
        for (unsigned s = 0; s < c.sites; ++s)
            bench.ram8(MAP_CELLS + 10 * s, FIRST_KIND);
        ASSERT_TRUE(bench.call(0x010280));
        ASSERT_EQ(bench.peek16(WORK_LIST_COUNT), c.listed);
        ASSERT_EQ(bench.peek16(WORK_LIST_STRIDE), 4);
        // Site k: cell 10k, its site byte 10 + k; the last listed one whole after the build.
        unsigned k = c.listed - 1;
        EXPECT_EQ(list().back(), (Entry{static_cast<uint8_t>((10 * k) & 63), static_cast<uint8_t>((10 * k) >> 6),
                                        static_cast<uint16_t>((10 + k) & 0xFF)}));
        // The entry table: one entry a site (a filler for an odd count), then the terminator.
        for (unsigned e = 0; e < c.entries; ++e) {
            uint32_t entry = 0xFFE420 + 14 * e;
            EXPECT_EQ(bench.peek32(entry + 2) & 0xFFFFFF, e < c.listed ? WORK_LIST_ENTRIES + 4 * e : 0u) << e;
            EXPECT_EQ(bench.peek32(entry + 6), 0x010448u) << e;
        }
        EXPECT_EQ(bench.peek32(0xFFE420 + 14 * c.entries), 0xFFFFFFFFu);
    }
}

struct SiteRow : MenusBench {
    void SetUp() override
    {
        // The terrain name comes from the real map-screen printer and the map's terrain lookup.
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_title_routines, register_map_screen_routines,
                               register_map_view_routines}));
        ASSERT_TRUE(bench.rom().text(0x0EF08F, "--"));
        ASSERT_TRUE(bench.rom().text(0x0EF08B, "..."));
        ASSERT_TRUE(bench.rom().text(0x0EF082, "        "));
        // Cell (column 12, row 34) holds code 7; in ground condition 2 that code is of class 3.
        bench.ram_fill(MAP_CELLS, 4096, 0);
        bench.ram8(MAP_CELLS + 34 * 64 + 12, 7);
        bench.ram8(GROUND_CONDITION, 2);
        TerrainRow code7{};
        code7[2] = {1, 3};
        ASSERT_TRUE(bench.rom().terrain_row(7, code7));
        const std::string classes = "PLAINS  WOODS   MARSH   HILLS   ";
        ASSERT_TRUE(bench.rom().bytes(0x02AE76, std::vector<uint8_t>(classes.begin(), classes.end())));
    }
    uint16_t cell_at(unsigned column) const { return bench.peek16(PLANE_A + 7 * 128 + 2 * column); }
    void draw(unsigned index, bool blank, bool current)
    {
        bench.ram8(WORK_LIST_ENTRIES, 12);
        bench.ram8(WORK_LIST_ENTRIES + 1, 34);
        bench.ram16(WORK_LIST_ENTRIES + 2, 100);
        m68k_regs.a[0] = blank ? 0 : WORK_LIST_ENTRIES;
        m68k_regs.a[1] = PLANE_A + 7 * 128;
        m68k_regs.d[0] = 0xFFFFE420 + 14 * index;
        m68k_regs.a[2] = current ? m68k_regs.d[0] : 0;
        m68k_regs.d[1] = 0xABCDEF00;
        m68k_regs.d[2] = 0x12345600;
        bench.ram8(TEXT_MODE, 0);
        ASSERT_TRUE(bench.call_keeping(0x010448, {"d0-d3/d6-d7/a0-a1", "", std::nullopt}));
    }
};

TEST_F(SiteRow, EvenAndOddRowsAndTheMapRowsPalette)
{
    for (unsigned index : {0u, 1u}) {
        draw(index, false, false);
        uint16_t base = index ? 0xC607 : 0x8607;
        EXPECT_EQ(cell_at(0), base + 1);
        EXPECT_EQ(cell_at(1), base + 2);
        EXPECT_EQ(cell_at(2), (base | 0x2000) + 3); // the row, one palette line further
        EXPECT_EQ(cell_at(3), (base | 0x2000) + 4);
        EXPECT_EQ(cell_at(5), base + 1); // the value, three cells
        EXPECT_EQ(cell_at(6), base + 0);
        EXPECT_EQ(cell_at(7), base + 0);
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(cell_at(9 + i), base + static_cast<uint8_t>("HILLS   "[i])) << "terrain name cell " << i;
        EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), base);
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
        EXPECT_EQ(d(6) & 0xFFFF, index);
    }
}

TEST_F(SiteRow, ABlankRowAndTheCurrentRow)
{
    draw(2, true, false);
    EXPECT_EQ(cell_at(0), 0x8607 + '-');
    EXPECT_EQ(cell_at(3), 0x8607 + '-');
    EXPECT_EQ(cell_at(5), 0x8607 + '.');
    EXPECT_EQ(cell_at(9), 0x8607 + ' ');
    EXPECT_EQ(cell_at(16), 0x8607 + ' ') << "the blank terrain text, not the cell's";
    // The current row in rendered glyphs, from tile word $80BF.
    draw(4, false, true);
    EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    EXPECT_EQ(cell_at(0) & 0xF800, 0x8000);
    EXPECT_GE(cell_at(0) & 0x07FF, 0x0BFu);
    // The terrain name rendered too: eight fresh tiles after the number fields' ones.
    for (unsigned i = 1; i < 8; ++i)
        EXPECT_EQ(cell_at(9 + i), cell_at(8 + i) + 1) << i;
    EXPECT_GT(cell_at(9) & 0x07FF, cell_at(7) & 0x07FF);
}

} // namespace
