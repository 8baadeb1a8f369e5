// The road's cartridge: its identity, its stand-ins, and its campaign tables as
// the game's own scenario loading reads them back from their image addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/game_routines.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/road_image.h"
#include "game/title/title_routines.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/util/crc32.h"

namespace {

struct RoadImageTest : ::testing::Test {
    std::vector<uint8_t> image;
    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no road image";
        FixtureImage img;
        std::string error;
        ASSERT_TRUE(road_image_build(img, &error)) << error;
        image = img.finish();
        ASSERT_FALSE(image.empty());
    }
    // The game's scenario loading of map 0 as a new campaign's first map, on the image, with
    // the first 16 unit slots free.
    bool load_first_map(GuestBench& bench) const
    {
        if (!bench.rom().bytes(0, image))
            return false;
        bench.ram8(0xFFCC37, 0);
        bench.ram8(0xFFCDC3, 1);
        for (uint32_t u = 0; u < 16; ++u)
            bench.ram8(0xFFB000 + 24 * u, 0xFF);
        return bench.call(0x006488);
    }
    uint32_t be32(uint32_t at) const
    {
        return static_cast<uint32_t>(image[at]) << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
    }
};

TEST_F(RoadImageTest, HasTheTranslatedImagesIdentityAndHeader)
{
    EXPECT_EQ(image.size(), 0x300000u);
    EXPECT_EQ(crc32_update(0, image.data(), image.size()), 0xE74C6E0Fu);
    EXPECT_EQ(be32(0), 0xFFFFFF00u) << "initial stack";
    EXPECT_EQ(be32(4), 0x000224u) << "reset";
    // The title's four items: the second one is the new campaign.
    EXPECT_EQ(be32(0x005F58 + 14 + 10), 0x006088u);
}

// Each stand-in stands at an address no translated routine serves, unless it is
// a copy for interpreted callers of a routine that is translated; a stand-in
// whose subsystem has landed shows up here.
TEST_F(RoadImageTest, StandInsStandWhereNothingIsTranslated)
{
    ASSERT_TRUE(game_dispatch_table_build());
    std::set<std::string> names;
    uint32_t previous = 0;
    for (const RoadStandIn& s : road_stand_ins()) {
        SCOPED_TRACE(s.name);
        EXPECT_GT(s.address, previous) << "in address order";
        previous = s.address;
        EXPECT_TRUE(names.insert(s.name).second) << "named once";
        EXPECT_NE(std::string(s.why), "");
        EXPECT_EQ(dispatch_lookup(s.address) != nullptr, s.interpreted_callers_only);
        std::vector<uint8_t> code;
        std::string error;
        ASSERT_TRUE(m68k_assemble(s.source, s.address, &code, &error)) << error;
        EXPECT_TRUE(std::equal(code.begin(), code.end(), image.begin() + s.address)) << "its code is at its address";
    }
    EXPECT_TRUE(road_stand_ins().empty()) << "every routine the road reaches is translated";
    for (uint32_t job : road_sequence_transfers())
        EXPECT_NE(dispatch_lookup(job), nullptr) << "mode-6 job $" << std::hex << job;
    // The computer's turn is played by the translated driver.
    EXPECT_NE(dispatch_lookup(0x019E7A), nullptr);
    EXPECT_FALSE(std::any_of(road_stand_ins().begin(), road_stand_ins().end(),
                             [](const RoadStandIn& s) { return s.address == 0x019E7A; }));
}

// The game's scenario loading on the road's image: map 0's record, packed map
// and unit placement give the campaign of the road.
TEST_F(RoadImageTest, ScenarioLoadingReadsTheRoadsCampaign)
{
    GuestBench bench;
    ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sysprog_routines}));
    ASSERT_TRUE(load_first_map(bench));

    EXPECT_EQ(bench.peek8(0xFFCC14), 41);
    EXPECT_EQ(bench.peek8(0xFFCC15), 6);
    EXPECT_EQ(bench.peek8(0xFFCC16), 28);
    EXPECT_EQ(bench.peek8(0xFFCC18), 20) << "days of the map";
    EXPECT_EQ(bench.peek32(0xFFCC20), 0x01011111u) << "bounds: columns 1-16, rows 1-16";

    // MapCells: plain land, forest where (7 row + 3 column) is a multiple of 11,
    // the sea in the corner from row 13, column 13; outside: bit 7 on the terrain
    // code 4 in columns 0 and 17-63, $A2 in rows 0 and 17-63; the town of nobody (code 5) at
    // row 10, column 8.
    struct Cell {
        uint32_t row, column;
        uint8_t value;
    } const cells[] = {{1, 1, 1},      {1, 5, 2},    {2, 10, 2},    {1, 8, 1},     {5, 4, 1},    {12, 15, 1},
                       {12, 16, 2},    {13, 13, 3},  {16, 16, 3},   {13, 12, 1},   {5, 0, 0x84}, {5, 17, 0x84},
                       {16, 63, 0x84}, {0, 5, 0xA2}, {17, 5, 0xA2}, {63, 63, 0xA2}, {10, 8, 5}};
    for (const Cell& c : cells)
        EXPECT_EQ(bench.peek8(0xFFA000 + 64 * c.row + c.column), c.value) << c.row << "," << c.column;

    // The armies: the player's six slots from $FFB000, the computer's six after
    // them.
    struct Army {
        uint32_t funds, first;
        uint8_t slots, controller, home_row, home_column;
        const char* name;
    } const armies[] = {{500, 0xFFFFB000, 6, 1, 5, 4, "BLUE ARM"}, {400, 0xFFFFB090, 6, 2, 10, 10, "RED ARMY"}};
    for (uint32_t a = 0; a < 2; ++a) {
        const uint32_t at = 0xFFC800 + 32 * a;
        SCOPED_TRACE(a);
        EXPECT_EQ(bench.peek32(at), armies[a].funds);
        EXPECT_EQ(bench.peek32(at + 4), armies[a].first);
        EXPECT_EQ(bench.peek8(at + 8), armies[a].slots);
        EXPECT_EQ(bench.peek8(at + 9), armies[a].controller);
        EXPECT_EQ(bench.peek8(at + 12), armies[a].home_row);
        EXPECT_EQ(bench.peek8(at + 13), armies[a].home_column);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(bench.peek8(at + 16 + i), static_cast<uint8_t>(armies[a].name[i]));
    }

    // The units: cell, type, strength and supply of the type, the first weapon's
    // ammunition.
    struct Unit {
        uint32_t slot;
        uint8_t row, column;
        uint16_t type;
        uint8_t strength, supply, ammo0, ammo1, army;
    } const units[] = {{0, 5, 4, 0, 10, 8, 9, 0, 0}, {1, 5, 6, 1, 10, 6, 6, 9, 0},   {2, 6, 5, 2, 8, 5, 4, 0, 0},
                       {3, 7, 3, 3, 6, 4, 9, 0, 0},  {6, 10, 10, 0, 10, 8, 9, 0, 1}, {7, 8, 7, 1, 10, 6, 6, 9, 1},
                       {8, 12, 9, 2, 8, 5, 4, 0, 1}, {9, 8, 4, 0, 10, 8, 9, 0, 1}};
    for (const Unit& u : units) {
        const uint32_t at = 0xFFB000 + 24 * u.slot;
        SCOPED_TRACE(u.slot);
        EXPECT_EQ(bench.peek8(at), u.row);
        EXPECT_EQ(bench.peek8(at + 1), u.column);
        EXPECT_EQ(bench.peek16(at + 2), u.type);
        EXPECT_EQ(bench.peek8(at + 4), u.strength);
        EXPECT_EQ(bench.peek8(at + 5), u.supply);
        EXPECT_EQ(bench.peek8(at + 6), u.ammo0);
        EXPECT_EQ(bench.peek8(at + 7), u.ammo1);
        EXPECT_EQ(bench.peek32(at + 10), 0xFFFFFFFFu) << "carries no unit";
        EXPECT_EQ(bench.peek8(at + 15), u.army);
    }
    for (uint32_t slot : {4u, 5u, 10u, 11u})
        EXPECT_EQ(bench.peek8(0xFFB000 + 24 * slot), 0xFF) << "slot " << slot << " stays free";
}

// Map 31 loaded by the game as the campaign's next map, after map 0 (the fresh-start flag clear):
// the one day of the carry-over takes the date from 28 to 29 June 41, the record's name, days,
// countdown and outcome bytes are in the campaign block, MapCells are map 31's, the player's
// four units are kept off the map ($FE) and army 1 has its base and no unit.
TEST_F(RoadImageTest, MapThirtyOneIsLoadedAsTheCampaignsNextMap)
{
    GuestBench bench;
    ASSERT_TRUE(bench.use({register_game_routines}));
    ASSERT_TRUE(load_first_map(bench));
    ASSERT_EQ(bench.peek8(0xFFCC31), ROAD_SECOND_MAP) << "map 0's quick win leads to map 31";
    ASSERT_EQ(bench.peek8(0xFFCC2F), ROAD_COUNTDOWN);
    bench.ram8(0xFFCC37, ROAD_SECOND_MAP);
    bench.ram8(0xFFCDC3, 0);
    ASSERT_TRUE(bench.call(0x006488));

    EXPECT_EQ(bench.peek8(0xFFCC14), 41);
    EXPECT_EQ(bench.peek8(0xFFCC15), 6);
    EXPECT_EQ(bench.peek8(0xFFCC16), 29);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(bench.peek8(0xFFCC00 + i), static_cast<uint8_t>("SECOND  "[i]));
    EXPECT_EQ(bench.peek8(0xFFCC18), 12) << "days of the map";
    EXPECT_EQ(bench.peek8(0xFFCC2F), ROAD_SECOND_COUNTDOWN);
    EXPECT_EQ(bench.peek8(0xFFCC31), 0);
    EXPECT_EQ(bench.peek8(0xFFCC33), ROAD_NEXT_MAP_LATE_WIN);
    EXPECT_EQ(bench.peek32(0xFFCC20), 0x01011111u) << "bounds: columns 1-16, rows 1-16";
    // MapCells: plain land, forest where (5 row + 2 column) is a multiple of 13, the sea from row
    // 14; army 1's base (code 19) next to the player's home cell, the town of nobody at row 12,
    // column 3; outside as on map 0.
    struct Cell {
        uint32_t row, column;
        uint8_t value;
    } const cells[] = {{1, 4, 2},   {2, 8, 2},    {5, 4, 1},  {5, 5, ROAD_BASE_ARMY1}, {12, 3, ROAD_TOWN_NOBODY},
                       {13, 9, 1},  {14, 1, 3},   {16, 16, 3}, {5, 0, 0x84},           {0, 5, 0xA2},
                       {17, 5, 0xA2}, {5, 17, 0x84}};
    for (const Cell& c : cells)
        EXPECT_EQ(bench.peek8(0xFFA000 + 64 * c.row + c.column), c.value) << c.row << "," << c.column;
    // The player's army: its home cell, the 100 of its entry on the sites' sum (map 0 left it
    // none), its units kept off the map; army 1: in play, no funds, no unit.
    EXPECT_EQ(bench.peek8(0xFFC809), 1);
    EXPECT_EQ(bench.peek8(0xFFC80C), 5);
    EXPECT_EQ(bench.peek8(0xFFC80D), 4);
    EXPECT_EQ(bench.peek32(0xFFC800), 100u);
    EXPECT_EQ(bench.peek8(0xFFC829), 2);
    EXPECT_EQ(bench.peek32(0xFFC820), 0u);
    EXPECT_EQ(bench.peek32(0xFFC824), 0xFFFFB090u);
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint32_t at = 0xFFB000 + 24 * k;
        EXPECT_EQ(bench.peek8(at), 0xFE) << "off the map";
        EXPECT_EQ(bench.peek16(at + 2), road_armies()[0].units[k].type);
        EXPECT_EQ(bench.peek8(at + 4) & 0x0F, road_unit_types()[road_armies()[0].units[k].type].full_strength);
        EXPECT_EQ(bench.peek32(at + 10), 0xFFFFFFFFu) << "carries no unit";
    }
    for (uint32_t slot = 4; slot < 12; ++slot)
        EXPECT_EQ(bench.peek8(0xFFB000 + 24 * slot), 0xFF) << "slot " << slot << " free";
}

// The map screen's tile sets and tables stand where the map screen reads them.
TEST_F(RoadImageTest, MapScreenTablesAreInPlace)
{
    // Palette tables: colour-buffer offset 0, 64 colours.
    for (uint32_t at : {0x03822Eu, 0x0382B0u}) {
        EXPECT_EQ(image[at], 0x00);
        EXPECT_EQ(image[at + 1], 63);
    }
    // Packed art streams and the panel frame's tile map are not empty space.
    for (uint32_t at : {0x038A56u, 0x03540Eu, 0x03995Cu, 0x03A49Eu, 0x037E64u, 0x03981Cu})
        EXPECT_NE(be32(at) | be32(at + 4), 0u) << std::hex << at;
    // The player's path trace steps over the same hex neighbours as the computer's turn.
    EXPECT_TRUE(std::equal(image.begin() + 0x00AE10, image.begin() + 0x00AE10 + 48, image.begin() + TURN_NEIGHBOUR_OFFSETS));
    EXPECT_EQ(be32(0x00AE10), 0x00400041u) << "odd row, odd column: the row below, c and c + 1";
    EXPECT_EQ(be32(0x06F9D0), static_cast<uint32_t>(ROAD_MAP_STREAM));
    EXPECT_EQ(be32(0x08026C), static_cast<uint32_t>(ROAD_PLACEMENT_STREAM));
}

// The tables that hold routine addresses: the command loop's cursor steps (by the held
// directions: Up 1, Down 2, Left 4, Right 8), the menus' handlers and the scripted screens'
// frame routine.
TEST_F(RoadImageTest, RoutineTablesNameTheirRoutines)
{
    struct Long {
        uint32_t at, value;
        const char* what;
    } const longs[] = {
        {0x008918 + 4 * 1, 0x00895A, "Up"},
        {0x008918 + 4 * 2, 0x00895E, "Down"},
        {0x008918 + 4 * 4, 0x008962, "Left"},
        {0x008918 + 4 * 8, 0x008966, "Right"},
        {0x008918 + 4 * 5, 0x00896A, "Up and Left"},
        {0x008918 + 4 * 6, 0x008976, "Down and Left"},
        {0x008918 + 4 * 9, 0x008982, "Up and Right"},
        {0x008918 + 4 * 10, 0x00898E, "Down and Right"},
        {0x008918 + 4 * 3, 0x008958, "Up and Down: no step"},
        {0x008918 + 4 * 12, 0x008958, "Left and Right: no step"},
        {0x008918 + 4 * 15, 0x008958, "all four: no step"},
        {0x00A7FE + 6, 0x00AADA, "command menu, first item: the move"},
        {0x00A7FE + 16, 0x00AE40, "command menu, second item: the attack"},
        {0x00A7FE + 26, 0x00B3FA, "command menu, third item: the assault on the site under the unit"},
        {0x00A924 + 6, 0x00C6B0, "after the move, first item: the action's end"},
        {0x0088F8 + 6, 0x0088BE, "map menu: the end of the turn (D0 = 1)"},
        {0x0049FA + 4 * 0, 0x002E40, "mode-6 job 0: the plane and sprite buffers"},
        {0x0049FA + 4 * 1, 0x002D58, "mode-6 job 1: the strips, then the buffers"},
        {0x0049FA + 4 * 2, 0x002F2E, "mode-6 job 2: the pages' art from tile $3E4 on"},
        {0x0049FA + 4 * 4, 0x00318A, "mode-6 job 4: the roll's letter tiles"},
        {0x0049FA + 4 * 8, 0x002E40, "mode-6 job 8: the buffers, no palette transfer"},
        {0x00A924 + 16, 0x00D3BC, "after the move, second item: the attack's weapon gate"},
        {0x00D318 + 2, 0x00D326, "weapon menu: its entries' drawing"},
        {0x00D5CC + 2, 0x00D5D8, "target menu: its entries' drawing"},
        {0x015F08 + 4 * 1, 0x0160C0, "shot kind 1 (weapon 1): a straight shot"},
        {0x015F08 + 4 * 3, 0x0160C0, "shot kind 3 (weapon 3): a straight shot"},
        {0x017E24, 0x016C16, "side 0, row 0, lane 0: the figure fires"},
        {0x017F04 + 4 * (8 * 4 + 3), 0x016C16, "side 1, row 8, lane 3: the figure fires"},
        {0x016682 + 8 * 3, 0, "a figure hit (state 3) keeps its handler"},
        {0x016686 + 8 * 3, 0x0167FC, "the shot that hits it counts the hit"},
        {0x05E2AC + 4 * 0, ROAD_BATTLE_PICTURE, "picture 0 (plain land): no pairing class"},
        {ROAD_MAP_MENU + 16, ROAD_SYSTEM_MENU, "the map menu's second item: the system menu"},
        {0x011836 + 6, 0x011AAE, "system menu: save"},
        {0x011836 + 16, 0x0118F2, "system menu: load"},
        {0x01184C, 0x0EF463, "system menu: the third item's own text"},
        {0x011836 + 26, 0x011860, "system menu: surrender"},
        {0x011836 + 36, 0x0118B6, "system menu: quit"},
        {0x011888 + 6, 0x01189E, "surrender confirmation: yes"},
        {0x0118D2 + 6, 0x0118E8, "quit confirmation: yes"},
        {0x011D16 + 2, 0x011D22, "slot list: its entries' drawing"},
        {0x011E16 + 6, 0x011E0A, "slot confirmation: yes"},
        {0x011E16 + 16, 0x011E10, "slot confirmation: no"},
        {0x00F76C + 6, 0x010502, "list menu of an empty cell: placing an off-map unit"},
        {0x00F76C + 16, 0x00F948, "list menu of an empty cell: buying a new unit"},
        {0x00F76C + 26, 0x01226E, "list menu of an empty cell: the computer-turn display dialog's driver"},
        {0x012318 + 6, 0x012328, "display dialog's item: the value's drawing"},
        {0x012318 + 10, 0x012360, "display dialog's item: the step of the value"},
        {0x01076C + 2, 0x0108F8, "unit list: its rows' drawing"},
        {0x109420 + 4 * ROAD_SECOND_MAP, ROAD_SECOND_BRIEFING_TEXT, "map 31's briefing text"},
        {0x06F9D0 + 4, ROAD_SECOND_MAP_STREAM, "map data 1: map 31's packed map"},
        {0x08026C + 4, ROAD_SECOND_PLACEMENT_STREAM, "map data 1: map 31's unit placement"},
        {0x0001B4, 0x200001, "battery RAM from $200001"},
        {0x0001B8, 0x20FFFF, "battery RAM to $20FFFF"},
    };
    for (const Long& l : longs)
        EXPECT_EQ(be32(l.at), l.value) << l.what;
    // The weapon and target menus are one list each (kind $8000: the list at $FFEC00).
    for (uint32_t table : {0x00D318u, 0x00D5CCu, 0x011D16u, 0x01076Cu})
        EXPECT_EQ(image[table] << 8 | image[table + 1], 0x8000) << std::hex << table;
    // Item tables end with the word $FFFF after their items (10 bytes each; the display dialog's one
    // MenuEntry 14).
    for (uint32_t end : {0x00A7FEu + 30, 0x00A924u + 20, 0x0088F8u + 20, 0x00D318u + 10, 0x00D5CCu + 10, 0x011836u + 40,
                         0x011888u + 20, 0x0118D2u + 20, 0x011D16u + 10, 0x011E16u + 20, 0x00F76Cu + 30,
                         0x01076Cu + 10, 0x012318u + 14})
        EXPECT_EQ(image[end] << 8 | image[end + 1], 0xFFFF) << std::hex << end;
    // The list menu is shown when the army has an off-map unit (bit 1 of $FFCD74) or a free slot
    // (bit 2): an item of each kind, so that it never lacks an entry.
    EXPECT_EQ(image[0x00F76C] << 8 | image[0x00F76D], 0x0001);
    EXPECT_EQ(image[0x00F776] << 8 | image[0x00F777], 0x0002);
    // Menus of the menu engine's command windows hold at least two items.
    for (uint32_t table : {0x00A7FEu, 0x00A924u})
        EXPECT_NE(image[table + 10] << 8 | image[table + 11], 0xFFFF) << std::hex << table;
}

} // namespace
