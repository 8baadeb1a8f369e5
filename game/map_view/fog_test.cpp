// Fog of war: the ring walker's order, the cells an army sees from its units and sites, the
// fog bytes and hidden bits, and the fog setting per army.
#include <map>
#include <set>

#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

struct Fog : MapBench {
    void SetUp() override
    {
        MapBench::SetUp();
        two_armies();
    }
    bool seen(int row, int column) const
    {
        int i = row * 64 + column;
        return (bench.peek8(VISIBILITY_BITMAP + static_cast<uint32_t>(i >> 3)) >> (i & 7)) & 1;
    }
    int seen_count() const
    {
        int n = 0;
        for (int i = 0; i < 512; ++i)
            n += __builtin_popcount(bench.peek8(VISIBILITY_BITMAP + static_cast<uint32_t>(i)));
        return n;
    }
    void type(unsigned t, uint8_t sight, uint8_t kind = 0, uint8_t flags25 = 0)
    {
        UnitType u;
        u.sight = sight;
        u.kind = kind;
        u.flags25 = flags25;
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
};

TEST_F(Fog, RingWalkerOrder)
{
    std::vector<std::pair<int, int>> visits;
    // stand-in: the visitor the walker calls is the case's own
    bench.stand_in(0x030000, [&] {
        visits.push_back({static_cast<int16_t>(m68k_regs.d[3]), static_cast<int16_t>(m68k_regs.d[4])});
    });
    using V = std::vector<std::pair<int, int>>;
    const V r1 = {{2, 0}, {-2, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    const V r2 = {{4, 0}, {-4, 0}, {3, 1}, {-3, 1}, {3, -1}, {-3, -1}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}, {0, 2}, {0, 2}, {0, -2}, {0, -2}};
    const V r3 = {{6, 0}, {-6, 0}, {5, 1}, {-5, 1}, {5, -1}, {-5, -1}, {4, 2}, {-4, 2}, {4, -2}, {-4, -2},
                  {3, 3}, {-3, 3}, {3, -3}, {-3, -3}, {1, 3}, {-1, 3}, {1, -3}, {-1, -3}};
    const V* want[3] = {&r1, &r2, &r3};
    for (int r = 1; r <= 3; ++r) {
        visits.clear();
        m68k_regs.d[0] = static_cast<uint32_t>(r);
        m68k_regs.d[1] = 40;
        m68k_regs.d[2] = 20;
        m68k_regs.a[0] = 0x030000;
        ASSERT_TRUE(bench.call_keeping(0x01287E, {"d3-d4", "", {}}));
        EXPECT_EQ(visits, *want[r - 1]) << "radius " << r;
        EXPECT_LT(static_cast<int16_t>(m68k_regs.d[3]), 0);
        EXPECT_EQ(m68k_regs.d[4] & 0xFFFF, static_cast<uint32_t>(r));
    }
}

// Every ring position at hex distance R is visited, nothing else; odd radii visit each once,
// even radii visit the cells straight above and below the centre twice (the walker's order,
// which the blast of a strike shares).
TEST_F(Fog, RingWalkerVisitsEachRingCellAndTheColumnCellsTwiceOnEvenRadii)
{
    std::map<std::pair<int, int>, int> visits;
    // stand-in: the visitor the walker calls is the case's own
    bench.stand_in(0x030000, [&] { ++visits[{static_cast<int16_t>(m68k_regs.d[3]), static_cast<int16_t>(m68k_regs.d[4])}]; });
    for (int r = 1; r <= 15; ++r) {
        visits.clear();
        m68k_regs.d[0] = static_cast<uint32_t>(r);
        m68k_regs.d[1] = 64;
        m68k_regs.d[2] = 32;
        m68k_regs.a[0] = 0x030000;
        ASSERT_TRUE(bench.call_keeping(0x01287E, {"d3-d4", "", {}}));
        int total = 0;
        for (int b = -r; b <= r; ++b)
            for (int a = -2 * r; a <= 2 * r; ++a) {
                if ((a + b) % 2 != 0)
                    continue; // not a cell in doubled columns
                int ab = a < 0 ? -a : a, bb = b < 0 ? -b : b;
                int distance = bb + (ab > bb ? (ab - bb) / 2 : 0);
                int want = distance != r ? 0 : (a == 0 && r % 2 == 0 ? 2 : 1);
                auto it = visits.find({a, b});
                EXPECT_EQ(it == visits.end() ? 0 : it->second, want) << "radius " << r << " offset " << a << "," << b;
                total += want;
            }
        int counted = 0;
        for (const auto& v : visits)
            counted += v.second;
        EXPECT_EQ(counted, total) << "radius " << r << ": a visit outside the ring";
        EXPECT_EQ(counted, 6 * r + (r % 2 == 0 ? 2 : 0)) << "radius " << r;
    }
}

TEST_F(Fog, UnitSeesItsRadiusInsideTheBounds)
{
    for (int radius : {0, 1, 2, 5}) {
        bench.rom().clear();
        type(1, static_cast<uint8_t>(radius));
        // The last centre's sight reaches the maximum column and row: they are outside.
        for (auto [row, column] : {std::pair{20, 20}, std::pair{21, 30}, std::pair{2, 1}, std::pair{38, 38}}) {
            bench.ram_fill(VISIBILITY_BITMAP, 512, 0);
            bounds(1, 1, 40, 40);
            bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34);
            m68k_regs.d[1] = static_cast<uint32_t>(column);
            m68k_regs.d[2] = static_cast<uint32_t>(row);
            ASSERT_TRUE(bench.call(0x01280A));
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c) {
                    bool want = bfs_distance(row, column, r, c) <= radius && c >= 1 && c < 40 && r >= 1 && r < 40;
                    ASSERT_EQ(seen(r, c), want) << "radius " << radius << " from " << row << "," << column << " cell " << r << "," << c;
                }
        }
    }
}

TEST_F(Fog, SightRadiusUnderTheWeather)
{
    struct Case { uint8_t kind, flags25, weather; int radius; };
    const Case cases[] = {
        {38, 0, 3, 1}, {38, 0, 5, 1}, {38, 0, 4, 4}, {36, 0, 3, 4}, {36, 0x02, 3, 1}, {36, 0x02, 0, 4}, {41, 0, 5, 1}, {37, 0, 0, 4},
    };
    for (const Case& c : cases) {
        bench.rom().clear();
        type(1, 4, c.kind, c.flags25);
        bench.ram_fill(VISIBILITY_BITMAP, 512, 0);
        bench.ram8(WEATHER_SHOWN, c.weather);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34);
        m68k_regs.d[1] = 30;
        m68k_regs.d[2] = 30;
        ASSERT_TRUE(bench.call(0x01280A));
        EXPECT_EQ(seen_count(), 1 + 3 * c.radius * (c.radius + 1)) << "kind " << int(c.kind) << " weather " << int(c.weather);
    }
}

TEST_F(Fog, ArmySightFromUnitsAndSites)
{
    type(1, 1);
    army(0, 1, 0x05); // armies 0 and 2
    ASSERT_TRUE(bench.rom().terrain_site(10, 0x10)); // a site of army 0
    ASSERT_TRUE(bench.rom().terrain_site(11, 0x12)); // army 2 (allied)
    ASSERT_TRUE(bench.rom().terrain_site(12, 0x11)); // army 1 (not allied)
    ASSERT_TRUE(bench.rom().terrain_site(13, 0x18)); // owned by no army
    ASSERT_TRUE(bench.rom().terrain_site(14, 0x1A)); // nibble 10 counts as army 2
    cell(5, 5, 10);
    cell(5, 20, 11);
    cell(5, 35, 12);
    cell(5, 50, 13);
    cell(40, 5, 14);
    cell(40, 20, 0x80 | 10); // bit 7 is not tested here
    unit(0, {.row = 20, .column = 10, .type = 1, .army = 0});
    unit(1, {.row = 20, .column = 30, .type = 1, .army = 2});
    unit(2, {.row = 20, .column = 50, .type = 1, .army = 1});
    unit(3, {.row = 30, .column = 10, .type = 1, .status = 0x10, .army = 0});
    ASSERT_TRUE(bench.call(0x012776));
    std::set<std::pair<int, int>> centres = {{5, 5}, {5, 20}, {40, 5}, {40, 20}, {20, 10}, {20, 30}};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            bool want = false;
            for (auto [cr, cc] : centres)
                want = want || bfs_distance(cr, cc, r, c) <= 1;
            ASSERT_EQ(seen(r, c), want) << r << "," << c;
        }
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type::TABLE) << "the last record handled: free slot 255 (type 0), which sees nothing";
}

TEST_F(Fog, FogBytesAndHiddenBits)
{
    bench.ram_fill(VISIBILITY_BITMAP, 512, 0);
    bench.ram8(VISIBILITY_BITMAP + 9, 0x04); // row 1, column 10 (index 74)
    unit(0, {.row = 1, .column = 10, .army = 0});
    unit(1, {.row = 1, .column = 11, .army = 1, .hidden = false});
    unit(2, {.row = 1, .column = 10, .status = 0x10, .army = 1, .hidden = true});
    bench.ram8(CPU_TURN_SETTING, 1);
    ASSERT_TRUE(bench.call(0x0126E4));
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(CELL_FLAGS + static_cast<uint32_t>(i)), i == 74 ? 0xFF : 0x00) << i;
    EXPECT_EQ(bench.peek8(unit_at(0) + 16) & 0x80, 0);
    EXPECT_EQ(bench.peek8(unit_at(1) + 16) & 0x80, 0x80);
    EXPECT_EQ(bench.peek8(unit_at(2) + 16) & 0x80, 0) << "every unit is judged by its cell";
    EXPECT_EQ(bench.peek8(unit_at(3) + 16) & 0x80, 0x80) << "a free slot, its bit at $FF47F8 clear, is hidden";
    bench.ram8(CPU_TURN_SETTING, 0);
    ASSERT_TRUE(bench.call(0x0126E4));
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(CELL_FLAGS + static_cast<uint32_t>(i)), 0xFF);
    for (int u = 0; u < 256; ++u)
        ASSERT_EQ(bench.peek8(unit_at(u) + 16) & 0x80, 0);
}

// Under fog every slot's bit is read at row x 8 + ((column & 63) >> 3), bit column & 7, rows of
// 64 and more included: a free slot's row ($FE, $FF) reads $FF47F0-$FF47FF, past the bitmap but
// in work RAM, and its hidden bit follows that bit. Only bit 7 of +16 changes.
TEST_F(Fog, EverySlotIsJudgedByTheBitAtItsRowsOffset)
{
    struct Case {
        const char* what;
        uint8_t row, column;
        uint32_t byte; // the bit's byte: $FF4000 + row x 8 + ((column & 63) >> 3)
        uint8_t value; // its contents
        uint8_t before, after; // +16
    };
    const Case cases[] = {
        {"inside the map", 10, 20, 0xFF4052, 0x10, 0x85, 0x05},       // bit 4 set: seen
        {"inside the map, bit clear", 10, 21, 0xFF4052, 0x10, 0x05, 0x85}, // bit 5 of the same byte
        {"row 63", 63, 62, 0xFF41FF, 0x40, 0xC3, 0x43},              // the bitmap's last byte, bit 6
        {"row 64", 64, 1, 0xFF4200, 0x02, 0x80, 0x00},               // the first byte past the bitmap
        {"row 64, bit clear", 64, 9, 0xFF4201, 0xFD, 0x01, 0x81},
        {"free slot $FE", 0xFE, 0x13, 0xFF47F2, 0x08, 0x80, 0x00},   // 19 >> 3 = 2, bit 3
        {"free slot $FE, bit clear", 0xFE, 0x00, 0xFF47F0, 0xFE, 0x00, 0x80},
        {"free slot $FF", 0xFF, 0x45, 0xFF47F8, 0x20, 0xFF, 0x7F},   // column & 63 = 5: byte 0, bit 5
        {"free slot $FF, last byte", 0xFF, 0xFF, 0xFF47FF, 0x7F, 0x12, 0x92}, // bit 7 clear
        {"free slot $FF, last bit", 0xFF, 0x3F, 0xFF47FF, 0x80, 0x92, 0x12}, // 63 >> 3 = 7, bit 7
    };
    bench.ram8(CPU_TURN_SETTING, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.ram_fill(VISIBILITY_BITMAP, 512, 0);
        bench.ram_fill(0xFF4200, 0x600, 0);
        bench.ram8(c.byte, c.value);
        const uint32_t at = unit_at(7);
        bench.ram8(at + 0, c.row);
        bench.ram8(at + 1, c.column);
        bench.ram8(at + 16, c.before);
        bench.ram8(at + 17, 0x5A);
        bench.log().begin();
        ASSERT_TRUE(bench.call_keeping(0x0126E4, {"d0/d5-d7/a0/a5-a6", "", {}}));
        EXPECT_EQ(bench.peek8(at + 16), c.after);
        EXPECT_EQ(bench.peek8(at + 17), 0x5A);
        bool read = false;
        for (const Access& a : bench.log().entries())
            read = read || (!a.write() && a.size() == 1 && a.address == (c.byte & 0xFFFFFF));
        EXPECT_TRUE(read) << "the bit's byte is read through the bus";
    }
}

TEST_F(Fog, FogSettingPerArmy)
{
    struct Case { uint8_t setting, control, mode; bool fog; };
    const Case cases[] = {
        {0, 1, 0, false}, {1, 1, 0, true}, {1, 2, 0, true}, {2, 1, 0, true}, {2, 2, 0, false}, {2, 0x80, 0, false},
        {3, 2, 0, true}, {3, 0x80, 0, false}, {3, 1, 0, false}, {1, 1, 1, false}, {4, 2, 0, true},
    };
    for (const Case& c : cases) {
        bench.ram8(CPU_TURN_SETTING, c.setting);
        bench.ram8(EDIT_MODE, c.mode);
        army(0, c.control, 0x01);
        m68k_regs.a[6] = 0x00123456;
        ASSERT_TRUE(bench.call_keeping(0x0128FE, {"d0", c.fog ? "Z0" : "Z1", {}}));
        EXPECT_EQ(m68k_regs.d[0], c.fog ? 1u : 0u) << int(c.setting) << "/" << int(c.control);
    }
}

TEST_F(Fog, ClearBitmap)
{
    bench.ram_fill(VISIBILITY_BITMAP, 512, 0xFF);
    bench.ram8(VISIBILITY_BITMAP + 512, 0x77);
    ASSERT_TRUE(bench.call_keeping(0x0126D2, {"d7/a6", "", {}}));
    EXPECT_EQ(seen_count(), 0);
    EXPECT_EQ(bench.peek8(VISIBILITY_BITMAP + 512), 0x77);
    EXPECT_EQ(m68k_regs.a[6], 0xFF4200u);
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
}

} // namespace
