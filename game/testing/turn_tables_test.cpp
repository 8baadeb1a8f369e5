// The turn's image tables as the road lays them out: each inside the span its routines leave
// it, every resupply entry a routine the dispatch table serves, and neighbour offsets that
// name the same six cells as the candidate list's own neighbour rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/game_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/road_image.h"
#include "game/testing/turn_tables.h"
#include "runtime/dispatch/dispatch.h"
#include "tools/fixture/fixture_image.h"

namespace {

std::vector<TurnTableBlock> road_blocks()
{
    std::vector<TurnTableBlock> blocks;
    std::string error;
    EXPECT_TRUE(turn_tables_blocks(road_turn_tables(), ROAD_TURN_DATA, &blocks, &error)) << error;
    return blocks;
}

// Each table ends at or before the first address past it that the image's routines or tables
// take.
TEST(TurnTables, EachTableFitsItsSpan)
{
    struct Span {
        uint32_t table, next;
    } const spans[] = {
        {TURN_PERMISSION_ROWS, TURN_SET_DOWN},
        {TURN_SET_DOWN, TURN_SERVICE_ROWS},
        {TURN_SITE_SCORES, TURN_SITE_CODES},
        {TURN_SITE_CODES, 0x01C40E},
        {TURN_TRANSPORT_WAITS, 0x01D43A},
        {TURN_RESUPPLY_ROUTINES, 0x01E48C},
        {TURN_HOLD_KINDS, 0x01E53E},
        {TURN_WITHDRAW_THRESHOLDS, 0x01E7E8},
        {TURN_GARRISON_KINDS, 0x01EE6E},
        {TURN_NEIGHBOUR_OFFSETS, 0x0206B0},
        {TURN_REACH_POINTS_BY_DAY, TURN_ACTION_TEXTS},
        {TURN_ACTION_TEXTS, 0x0207EE},
        {TURN_NEXT_TO_HOME, TURN_TERRAIN_CLASSES},
        {TURN_TERRAIN_CLASSES, TURN_UNLOAD_TERRAIN},
        {TURN_UNLOAD_TERRAIN, TURN_ATTACK_RELATIONS},
        {TURN_CLASS_VALUES, 0x02B1F2},
    };
    const std::vector<TurnTableBlock> blocks = road_blocks();
    for (const Span& s : spans) {
        const auto it = std::find_if(blocks.begin(), blocks.end(),
                                     [&](const TurnTableBlock& b) { return b.address == s.table; });
        ASSERT_NE(it, blocks.end()) << std::hex << s.table;
        EXPECT_LE(it->address + it->bytes.size(), s.next) << it->what;
    }
    // The whole set goes into an image once, next to nothing else; a second copy overlaps.
    FixtureImage img;
    std::string error;
    ASSERT_TRUE(turn_tables_write(img, road_turn_tables(), ROAD_TURN_DATA, &error)) << error;
    EXPECT_FALSE(turn_tables_write(img, road_turn_tables(), ROAD_TURN_DATA, &error));
    EXPECT_NE(error.find("turn table"), std::string::npos) << error;
}

// A resupply entry that no routine serves ends the computer's turn in a dispatch miss.
TEST(TurnTables, EveryResupplyEntryIsServed)
{
    ASSERT_TRUE(game_dispatch_table_build());
    const TurnTables t = road_turn_tables();
    for (size_t kind = 0; kind < t.resupply_routines.size(); ++kind)
        EXPECT_NE(dispatch_lookup(t.resupply_routines[kind]), nullptr)
            << "kind " << kind << ": $" << std::hex << t.resupply_routines[kind];
}

// For a cell of each parity, the six cells its offset set names (set 2 x even row + even
// column) are the six neighbours that the candidate list $01F446 finds for it.
TEST(TurnTables, NeighbourOffsetsNameTheCandidateListsNeighbours)
{
    GuestBench bench;
    ASSERT_TRUE(bench.use({register_game_routines}));
    std::string error;
    ASSERT_TRUE(turn_tables_write(bench.rom(), road_turn_tables(), ROAD_TURN_DATA, &error)) << error;
    const TurnTables t = road_turn_tables();
    for (int row : {4, 5})
        for (int column : {7, 8}) {
            SCOPED_TRACE(testing::Message() << row << "," << column);
            bench.ram8(0xFF0870, static_cast<uint8_t>(row));
            bench.ram8(0xFF0871, static_cast<uint8_t>(column));
            ASSERT_TRUE(bench.call(0x01F446));
            std::multiset<int> found, named;
            for (uint32_t k = 1; k <= 6; ++k)
                found.insert(bench.peek16(0xFF0880 + 2 * k));
            const size_t set = (row % 2 == 0 ? 2 : 0) + (column % 2 == 0 ? 1 : 0);
            for (int16_t offset : t.neighbour_offsets[set])
                named.insert(row * 64 + column + offset);
            EXPECT_EQ(found, named);
            EXPECT_EQ(named.size(), std::set<int>(named.begin(), named.end()).size()) << "six different cells";
        }
}

// The action texts and the opening line are the length-prefixed texts the plane-B printer takes.
TEST(TurnTables, TextsAreLengthPrefixed)
{
    const std::vector<TurnTableBlock> blocks = road_blocks();
    const auto at = [&](uint32_t address) {
        return std::find_if(blocks.begin(), blocks.end(), [&](const TurnTableBlock& b) { return b.address == address; });
    };
    const auto texts = at(TURN_ACTION_TEXTS);
    ASSERT_NE(texts, blocks.end());
    ASSERT_EQ(texts->bytes.size(), 4u * TURN_ACTION_CODES);
    const TurnTables t = road_turn_tables();
    for (uint32_t code = 0; code < TURN_ACTION_CODES; ++code) {
        const uint8_t* p = &texts->bytes[4 * code];
        const uint32_t address = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const auto text = at(address);
        ASSERT_NE(text, blocks.end()) << code;
        ASSERT_EQ(text->bytes.size(), t.action_texts[code].size() + 1) << code;
        EXPECT_EQ(text->bytes[0], t.action_texts[code].size() - 1) << code;
        EXPECT_EQ(std::string(text->bytes.begin() + 1, text->bytes.end()), t.action_texts[code]);
    }
    const auto opening = at(TURN_OPENING_TEXT);
    ASSERT_NE(opening, blocks.end());
    EXPECT_EQ(opening->bytes[0], t.opening_text.size() - 1);
    TurnTables bad = t;
    bad.action_texts[3] = "";
    std::vector<TurnTableBlock> none;
    std::string error;
    EXPECT_FALSE(turn_tables_blocks(bad, ROAD_TURN_DATA, &none, &error));
    EXPECT_NE(error.find("action text"), std::string::npos);
}

} // namespace
