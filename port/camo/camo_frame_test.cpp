// The camouflage frame on synthetic VDP, work-RAM and image fixtures.
#include "port/camo/camo_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/vdp/vdp.h"

namespace {

constexpr uint32_t NAME_TABLE = 0x0233F1;

void ram8(uint32_t a, uint8_t v) { work_ram[a & 0xFFFF] = v; }
void ram16(uint32_t a, uint16_t v)
{
    ram8(a, uint8_t(v >> 8));
    ram8(a + 1, uint8_t(v));
}
void ram32(uint32_t a, uint32_t v)
{
    ram16(a, uint16_t(v >> 16));
    ram16(a + 2, uint16_t(v));
}
// Gives army `army` the name number `i` of the image's table (names 1-81).
void army_name(int army, int i)
{
    char name[9];
    std::snprintf(name, sizeof name, "ARMY%04d", i);
    std::memcpy(rom_image + NAME_TABLE + 9 * i, name, 8);
    std::memcpy(work_ram + 0xC810 + 32 * army, name, 8);
}
// An ObjectRecord in use at x (signed word +16 = x + 128).
void object(uint32_t base, int j, int x)
{
    ram32(base + 64 * uint32_t(j), 0x00012345);
    ram16(base + 64 * uint32_t(j) + 16, uint16_t(x + 128));
}

unsigned channel_max(uint32_t p) { return std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu}); }

class CamoFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vdp_ = std::make_unique<VdpState>();
        std::memset(vdp_.get(), 0, sizeof(VdpState));
        vdp_->regs[1] = 0x74; // display on
        palette(7);
        std::memset(work_ram, 0, WORK_RAM_SIZE);
        std::memset(rom_image + NAME_TABLE, 0, 9 * 82);
        port_zoom = PortZoomShared{};
        camo_frame_reset();
    }
    void TearDown() override
    {
        std::memset(work_ram, 0, WORK_RAM_SIZE);
        std::memset(rom_image + NAME_TABLE, 0, 9 * 82);
        camo_frame_reset();
        hd_frame_hooks = HdFrameHooks{};
    }
    // Every CRAM entry with red, green and blue at `level` (0-7).
    void palette(unsigned level)
    {
        for (uint16_t& c : vdp_->cram)
            c = uint16_t(level << 1 | level << 5 | level << 9);
    }
    // A campaign turn of army 2 on the map screen.
    void campaign(uint8_t mode = 0)
    {
        ram32(0xFFCC10, 0xFFC840);
        ram8(0xFFCC17, 2);
        ram8(0xFF0110, mode);
    }
    // Battle display with the attacker of army 1 and the defender of army 3.
    void battle()
    {
        campaign(4);
        ram8(0xFFCD04, 0x46);
        ram32(0xFFD068, 0xFFB000 + 24 * 10);
        ram32(0xFFD088, 0xFFB000 + 24 * 20);
        ram8(0xB000 + 24 * 10 + 15, 1);
        ram8(0xB000 + 24 * 20 + 15, 3);
        army_name(1, 12); // pattern 7
        army_name(3, 7);  // pattern 4
    }
    // Paints one HD row of both margins; answers them (left, right), each `pixels` wide.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> paint(unsigned line, unsigned hd_row, unsigned scale,
                                                                   unsigned pixels)
    {
        std::vector<uint32_t> left(pixels, 0xFF000000u), right(pixels, 0xFF000000u);
        camo_frame_callback(nullptr, *vdp_, line, hd_row, scale, pixels, left.data(), right.data());
        return {left, right};
    }
    std::unique_ptr<VdpState> vdp_;
};

TEST_F(CamoFrameTest, ArmyPatternComesFromTheNameTable)
{
    struct Case {
        int name, pattern;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {6, 3}, {7, 4}, {12, 7}, {18, 5}, {19, 8}, {49, 6}, {80, 3}, {81, 0}};
    for (const Case& c : cases) {
        army_name(4, c.name);
        EXPECT_EQ(camo_army_pattern(4), c.pattern) << c.name;
        EXPECT_EQ(camo_name_patterns[c.name - 1], c.pattern) << c.name;
    }
    // The first equal name wins.
    army_name(4, 19);
    std::memcpy(rom_image + NAME_TABLE + 9 * 2, work_ram + 0xC810 + 32 * 4, 8);
    EXPECT_EQ(camo_army_pattern(4), 2);
    // No match, and a name that differs in its last byte.
    std::memcpy(work_ram + 0xC810 + 32 * 4, "NOBODY  ", 8);
    EXPECT_EQ(camo_army_pattern(4), 0);
    army_name(5, 44);
    work_ram[0xC810 + 32 * 5 + 7] ^= 1;
    EXPECT_EQ(camo_army_pattern(5), 0);
}

TEST_F(CamoFrameTest, BattleSidesPlaceTheAttacker)
{
    struct Case {
        const char* what;
        int attacker_x, defender_x; // CAMO_SIDE_UNKNOWN: no objects
        bool decided, attacker_left;
    };
    const Case cases[] = {
        {"attacker left of defender", 60, 250, true, true},
        {"attacker right of defender", 250, 60, true, false},
        {"only attacker, left half", 159, CAMO_SIDE_UNKNOWN, true, true},
        {"only attacker, right half", 160, CAMO_SIDE_UNKNOWN, true, false},
        {"only defender, right half", CAMO_SIDE_UNKNOWN, 160, true, true},
        {"only defender, left half", CAMO_SIDE_UNKNOWN, 159, true, false},
        {"no objects", CAMO_SIDE_UNKNOWN, CAMO_SIDE_UNKNOWN, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        battle();
        if (c.attacker_x != CAMO_SIDE_UNKNOWN) {
            object(0xFFD100, 0, c.attacker_x - 10);
            object(0xFFD100, 3, c.attacker_x + 10);
        }
        if (c.defender_x != CAMO_SIDE_UNKNOWN)
            object(0xFFD380, 9, c.defender_x);
        EXPECT_EQ(camo_battle_side_x(0xFFD100), c.attacker_x) << c.what;
        EXPECT_EQ(camo_battle_side_x(0xFFD380), c.defender_x) << c.what;
        camo_frame_state(*vdp_);
        EXPECT_EQ(camo_frame.battle_decided, c.decided) << c.what;
        if (!c.decided) {
            EXPECT_EQ(camo_frame.layout, 0) << c.what;
            continue;
        }
        EXPECT_EQ(camo_frame.layout, 1) << c.what;
        EXPECT_EQ(camo_frame.pattern_a, c.attacker_left ? 7 : 4) << c.what;
        EXPECT_EQ(camo_frame.pattern_b, c.attacker_left ? 4 : 7) << c.what;
    }
}

// Each side has ten 64-byte ObjectRecords: the attacker's end at $FFD37F, where the defender's
// first begins; a record counts when any of its bytes is not 0.
TEST_F(CamoFrameTest, EachSideAveragesItsOwnTenRecords)
{
    struct Byte {
        uint32_t address;
        uint8_t value;
    };
    struct Case {
        const char* what;
        std::vector<Byte> bytes;
        int attacker_x, defender_x;
    };
    // x word +16 of slot j of a side: base + 64 j + 16.
    const Case cases[] = {
        {"defender's first slot only", {{0xFFD380, 1}, {0xFFD390, 0x01}, {0xFFD391, 0x48}}, CAMO_SIDE_UNKNOWN, 200},
        {"defender's first slot, only its last byte", {{0xFFD3BF, 1}}, CAMO_SIDE_UNKNOWN, -128},
        {"attacker's last slot only", {{0xFFD340, 1}, {0xFFD351, 0xA8}}, 40, CAMO_SIDE_UNKNOWN},
        {"attacker's last slot, only its last byte", {{0xFFD37F, 1}}, -128, CAMO_SIDE_UNKNOWN},
        {"attacker's last and defender's first", {{0xFFD351, 0xA8}, {0xFFD390, 0x01}, {0xFFD391, 0x48}}, 40, 200},
        {"attacker's first slot, only its first byte", {{0xFFD100, 1}}, -128, CAMO_SIDE_UNKNOWN},
        {"byte before the attacker's first slot", {{0xFFD0FF, 1}}, CAMO_SIDE_UNKNOWN, CAMO_SIDE_UNKNOWN},
        {"defender's last slot", {{0xFFD5C0, 1}, {0xFFD5D1, 0x8A}}, CAMO_SIDE_UNKNOWN, 10},
        {"record after the defender's last", {{0xFFD600, 1}, {0xFFD611, 0x8A}}, CAMO_SIDE_UNKNOWN, CAMO_SIDE_UNKNOWN},
        {"x word is signed", {{0xFFD150, 0xFF}, {0xFFD151, 0x00}}, -384, CAMO_SIDE_UNKNOWN},
        {"empty slots do not count", {{0xFFD151, 0x8A}, {0xFFD311, 0x9E}}, 20, CAMO_SIDE_UNKNOWN},
        {"average over three", {{0xFFD111, 0x80}, {0xFFD191, 0x8C}, {0xFFD2D1, 0xC8}}, 28, CAMO_SIDE_UNKNOWN},
    };
    for (const Case& c : cases) {
        std::memset(work_ram, 0, WORK_RAM_SIZE);
        for (const Byte& b : c.bytes)
            ram8(b.address, b.value);
        EXPECT_EQ(camo_battle_side_x(0xFFD100), c.attacker_x) << c.what;
        EXPECT_EQ(camo_battle_side_x(0xFFD380), c.defender_x) << c.what;
    }
}

// With only the defender's first record in use, the defender stands right of the middle, so the
// attacker is on the left; had that record counted for the attacker, both x would be equal.
TEST_F(CamoFrameTest, DefendersFirstRecordPlacesOnlyTheDefender)
{
    battle();
    object(0xFFD380, 0, 200);
    ::testing::internal::CaptureStderr();
    camo_frame_state(*vdp_);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(camo_frame.battle_decided);
    EXPECT_EQ(camo_frame.pattern_a, 7) << "attacker's pattern on the left";
    EXPECT_EQ(camo_frame.pattern_b, 4);
    EXPECT_EQ(said, "[KVS] Battle: attacker army 1 (x -1000) left, defender army 3 (x 200)\n");
}

TEST_F(CamoFrameTest, BattleNeedsBothArmiesAndTheBattleTexts)
{
    struct Case {
        const char* what;
        uint32_t defender_pointer;
        uint8_t text_tile;
        bool decided;
    };
    const Case cases[] = {
        {"battle", 0xFFB000 + 24 * 20, 0x66, true},
        {"defender pointer outside the unit records", 0xFFC800, 0x46, false},
        {"defender pointer below them", 0xFFAFFF, 0x46, false},
        {"other texts", 0xFFB000 + 24 * 20, 0x45, false},
    };
    for (const Case& c : cases) {
        SetUp();
        battle();
        ram32(0xFFD088, c.defender_pointer);
        ram8(0xFFCD04, c.text_tile);
        object(0xFFD100, 0, 50);
        camo_frame_state(*vdp_);
        EXPECT_EQ(camo_frame.battle_decided, c.decided) << c.what;
    }
}

TEST_F(CamoFrameTest, BattleLayoutOutlastsTheBattleByTwelveFrames)
{
    battle();
    object(0xFFD100, 0, 50);
    camo_frame_state(*vdp_);
    ASSERT_TRUE(camo_frame.battle_decided);
    // Sides stay decided while the battle shows, even when the objects move.
    object(0xFFD100, 0, 300);
    camo_frame_state(*vdp_);
    EXPECT_EQ(camo_frame.pattern_a, 7);
    ram8(0xFF0110, 0);
    for (int frame = 1; frame <= 12; ++frame) {
        camo_frame_state(*vdp_);
        EXPECT_EQ(camo_frame.layout, 1) << frame;
        EXPECT_EQ(camo_frame.pattern_a, 7) << frame;
    }
    camo_frame_state(*vdp_);
    EXPECT_FALSE(camo_frame.battle_decided);
    EXPECT_EQ(camo_frame.layout, 0);
    army_name(2, 19);
    camo_frame_state(*vdp_);
    EXPECT_EQ(camo_frame.pattern_a, 8) << "the current army's pattern again";
    EXPECT_EQ(camo_frame.pattern_b, 8);
}

TEST_F(CamoFrameTest, FrameStateOutsideACampaign)
{
    army_name(0, 5);
    struct Step {
        uint8_t mode;
        bool paint;
        int pattern;
    };
    // Opening sequences unpainted until another screen was seen; then army 0's pattern in them.
    const Step steps[] = {{6, false, 0}, {6, false, 0}, {1, true, 0}, {6, true, 1}, {0, true, 0}};
    for (const Step& s : steps) {
        ram8(0xFF0110, s.mode);
        camo_frame_state(*vdp_);
        EXPECT_EQ(camo_frame.paint, s.paint) << int(s.mode);
        if (s.paint) {
            EXPECT_EQ(camo_frame.pattern_a, s.pattern) << int(s.mode);
            EXPECT_EQ(camo_frame.pattern_b, s.pattern) << int(s.mode);
        }
    }
}

TEST_F(CamoFrameTest, LayoutFollowsTheZoomedMap)
{
    campaign();
    struct Case {
        int showing;
        uint32_t frames;
        int layout;
    };
    const Case cases[] = {{1, 0, 2}, {1, 40, 2}, {1, 41, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        port_zoom.showing = c.showing;
        port_zoom.frames_since_line_callback = c.frames;
        camo_frame_state(*vdp_);
        EXPECT_EQ(camo_frame.layout, c.layout) << c.showing << " " << c.frames;
    }
}

TEST_F(CamoFrameTest, BitmapRowsFollowTheLayout)
{
    struct Case {
        int layout;
        int painted_from, painted_to; // rows of the pattern outside which all is transparent
    };
    const Case cases[] = {{0, 0, 896}, {1, 0, 896}, {2, 672, 896}};
    for (const Case& c : cases) {
        camo_frame.layout = c.layout;
        const uint32_t* b = camo_margin_bitmap(0, 192);
        ASSERT_NE(b, nullptr);
        for (int k = 0; k < 896; k += 7) {
            const bool painted = k >= c.painted_from && k < c.painted_to;
            EXPECT_EQ(b[k * 192 + 100] != CAMO_TRANSPARENT, painted) << c.layout << " row " << k;
        }
        // The inner edge: a light strip, a mid strip, a black strip.
        const int k = c.painted_from + 50;
        EXPECT_EQ(b[k * 192 + 0], 0xFFFFFFCEu);
        EXPECT_EQ(b[k * 192 + 15], 0xFF777757u);
        EXPECT_EQ(b[k * 192 + 19], 0xFF000000u);
    }
    // The battle divider: rows 728-735 light across the width, pattern above and below.
    camo_frame.layout = 1;
    const uint32_t* b = camo_margin_bitmap(0, 192);
    for (int k = 728; k < 736; ++k)
        EXPECT_EQ(b[k * 192 + 100], 0xFFFFFFCEu) << k;
    EXPECT_NE(b[727 * 192 + 100], 0xFFFFFFCEu);
    EXPECT_NE(b[736 * 192 + 100], 0xFFFFFFCEu);
    // Plain pattern with its frame shading: lighter at the range's top, darker at its end.
    const uint32_t mid = b[300 * 192 + 100], top = b[1 * 192 + 100], bottom = b[726 * 192 + 100];
    EXPECT_GT(channel_max(top), channel_max(mid));
    EXPECT_LT(channel_max(bottom), channel_max(mid));
    // Columns past the width are left transparent.
    const uint32_t* narrow = camo_margin_bitmap(0, 100);
    EXPECT_EQ(narrow[300 * 192 + 100], CAMO_TRANSPARENT);
    EXPECT_NE(narrow[300 * 192 + 99], CAMO_TRANSPARENT);
}

TEST_F(CamoFrameTest, BitmapsAreCachedPerPatternLayoutAndWidth)
{
    const unsigned start = camo_bitmaps_built();
    const uint32_t* a = camo_margin_bitmap(4, 192);
    ASSERT_NE(a, nullptr);
    std::vector<uint32_t> copy(a, a + CAMO_BITMAP_COLUMNS * CAMO_BITMAP_ROWS);
    EXPECT_EQ(camo_margin_bitmap(4, 192), a);
    EXPECT_EQ(camo_bitmaps_built(), start + 1);
    camo_frame.layout = 2;
    EXPECT_NE(camo_margin_bitmap(4, 192), a);
    EXPECT_EQ(camo_bitmaps_built(), start + 2);
    camo_frame.layout = 0;
    EXPECT_EQ(camo_margin_bitmap(4, 192), a);
    // A new width frees and rebuilds; returning to the old width builds again, identically.
    camo_margin_bitmap(4, 96);
    EXPECT_EQ(camo_bitmaps_built(), start + 3);
    const uint32_t* again = camo_margin_bitmap(4, 192);
    EXPECT_EQ(camo_bitmaps_built(), start + 4);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), again));
    // Out-of-range patterns and widths give none.
    EXPECT_EQ(camo_margin_bitmap(9, 192), nullptr);
    EXPECT_EQ(camo_margin_bitmap(-1, 192), nullptr);
    EXPECT_EQ(camo_margin_bitmap(0, 193), nullptr);
}

TEST_F(CamoFrameTest, PatternsDifferAndUseTheirColours)
{
    // Inside the frame (away from edges and rivets) a plain pattern shows one colour in its seven
    // small variations; the others show more than one colour.
    for (int p = 0; p < CAMO_PATTERNS; ++p) {
        const uint32_t* b = camo_margin_bitmap(p, 192);
        ASSERT_NE(b, nullptr) << p;
        std::set<uint32_t> values;
        for (int k = 100; k < 800; k += 10)
            for (int l = 50; l <= 160; l += 10) {
                const uint32_t v = b[k * 192 + l];
                EXPECT_NE(v, CAMO_TRANSPARENT) << p;
                values.insert(v);
            }
        if (camo_descriptors[p].kind == 0) {
            EXPECT_LE(values.size(), 7u) << p;
        } else {
            EXPECT_GT(values.size(), 7u) << p;
        }
    }
    const uint32_t* plain = camo_margin_bitmap(0, 192);
    // Plain pattern: colour 0 times 1 + 0.012 m.
    const uint32_t v = plain[400 * 192 + 100];
    EXPECT_NEAR(double((v >> 16) & 0xFF), 0x42, 0x42 * 0.04 + 1);
    EXPECT_NEAR(double((v >> 8) & 0xFF), 0x45, 0x45 * 0.04 + 1);
    EXPECT_NEAR(double(v & 0xFF), 0x30, 0x30 * 0.04 + 1);
}

TEST_F(CamoFrameTest, RivetsShadeARoundSpot)
{
    std::vector<uint32_t> b(CAMO_BITMAP_COLUMNS * CAMO_BITMAP_ROWS, 0xFF646464u);
    camo_rivet(b.data(), 40, 100, 0, 896);
    auto at = [&](int x, int y) { return b[size_t(y) * 192 + size_t(x)] & 0xFF; };
    EXPECT_NEAR(at(38, 98), 150, 1);  // upper left of the centre: lit
    EXPECT_NEAR(at(42, 102), 95, 1);  // lower right: 0.95
    EXPECT_NEAR(at(40, 104), 95, 1);  // distance² 16
    EXPECT_NEAR(at(40, 106), 55, 1);  // the rim
    EXPECT_EQ(at(45, 104), 100u);     // outside
    EXPECT_EQ(b[100 * 192 + 40] >> 24, 0xFFu);
    // Clipped to the row range and to columns 20-191.
    std::fill(b.begin(), b.end(), 0xFF646464u);
    camo_rivet(b.data(), 22, 100, 98, 101);
    EXPECT_EQ(at(22, 97), 100u);
    EXPECT_EQ(at(22, 101), 100u);
    EXPECT_EQ(at(19, 100), 100u);
    EXPECT_NEAR(at(20, 100), 150, 1);
}

// Rivets of a margin bitmap, seen on the plain pattern: without a rivet its red channel stays at
// most $42 x 1.036 x 1.22 = 83, so only a rivet's lit spot (factor 1.5: 94 to 102) is brighter.
// A rivet's centre column is lit on rows y - 3 to y - 1 only (dx = 0: dy < 0 and dy² <= 12),
// and no lit pixel is farther than 3 from a centre. Rows: start + 36, then every 180 until a
// step passes end - 126, which takes end - 36 instead; columns 40 and width - 22.
TEST_F(CamoFrameTest, RivetsSitOnBothSidesAtTheirRows)
{
    struct Case {
        const char* what;
        int layout;
        unsigned width;
        int right_x;
        std::vector<int> rows;
    };
    const Case cases[] = {
        // 0-896: 36 216 396 576 756, then 936 > 770: 860.
        {"normal, full width", 0, 192, 170, {36, 216, 396, 576, 756, 860}},
        {"normal, 25 columns", 0, 100, 78, {36, 216, 396, 576, 756, 860}},
        // 0-728: 36 216 396 576, then 756 > 602: 692; 736-896: 772, then 952 > 770: 860.
        {"battle", 1, 192, 170, {36, 216, 396, 576, 692, 772, 860}},
        // 672-896: 708, then 888 > 770: 860.
        {"zoomed map showing", 2, 192, 170, {708, 860}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camo_frame_reset();
        camo_frame.layout = c.layout;
        const uint32_t* b = camo_margin_bitmap(0, c.width);
        ASSERT_NE(b, nullptr);
        auto lit = [&](int x, int y) {
            const uint32_t p = b[size_t(y) * CAMO_BITMAP_COLUMNS + size_t(x)];
            const uint32_t red = (p >> 16) & 0xFF;
            return p != 0xFFFFFFCEu && red >= 90 && red <= 110;
        };
        for (int x : {40, c.right_x})
            for (int y : c.rows)
                for (int dy = -5; dy <= 2; ++dy)
                    EXPECT_EQ(lit(x, y + dy), dy >= -3 && dy <= -1) << "column " << x << " row " << y + dy;
        for (int y = 0; y < int(CAMO_BITMAP_ROWS); ++y)
            for (int x = 20; x < int(c.width); ++x) {
                if (!lit(x, y))
                    continue;
                bool near = false;
                for (int cx : {40, c.right_x})
                    for (int cy : c.rows)
                        near = near || (std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3);
                EXPECT_TRUE(near) << "lit pixel " << x << "," << y << " away from every rivet";
            }
    }
}

// Pattern 4 (two-level noise of seed 41, cells 105 and 105 / 2.7, thresholds 0.4 and 0.58, with
// outline) on the normal layout at full width. Classes, worked out from the noise rules: on row
// 400 the noise level changes from 1 to 2 between x 55 and 56 and back between 94 and 95, and
// the even columns 50-60 and 90-98 see another level 5 pixels away (sideways, up or down), so
// they are outline ($18 $16 $12); 48 is level 1, 62 and 88 level 2, 100 level 1. A pixel takes
// the class of its even column, and its colour times 1 + 0.012 m (m from the row/column hash),
// each channel cut to a whole number.
// The rivets at (40, 396) and (170, 396) scale their spots by 0.95 at the centre, 1.5 up-left
// within distance² 12, 0.55 on the rim (distance² above 20); the 7th pixel out is untouched.
TEST_F(CamoFrameTest, PatternFourOutlineAndRivetsSitWhereTheRulesPutThem)
{
    camo_frame.layout = 0;
    const uint32_t* b = camo_margin_bitmap(4, 192);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* what;
        int x, y;
        uint32_t argb;
    };
    const Case cases[] = {
        {"level 1 before the outline (colour 1, m +3)", 49, 400, 0xFFC09D57u},
        {"outline begins", 50, 400, 0xFF181612u},
        {"outline ends", 61, 400, 0xFF181612u},
        {"level 2 after it (colour 2, m +3)", 62, 400, 0xFF744A2Fu},
        {"level 2 before the next outline (m +1)", 89, 400, 0xFF71482Eu},
        {"second outline begins", 90, 400, 0xFF181612u},
        {"second outline ends", 99, 400, 0xFF181612u},
        {"level 1 after it (m -1)", 100, 400, 0xFFB79652u},
        // The outline reaches exactly 5 pixels each way: the levels 4, 5 and 6 pixels away.
        {"level 2; right 2 1 1: outline (m -1)", 92, 386, 0xFF171511u},
        {"level 2; right 2 2 1: colour 2 (m 0)", 90, 396, 0xFF70482Eu},
        {"level 1; left 1 2 2: outline", 100, 396, 0xFF171511u},
        {"level 1; left 1 1 2: colour 1 (m +3)", 102, 382, 0xFFC09D57u},
        {"level 2; down 2 1 1: outline (m -3)", 56, 396, 0xFF171511u},
        {"level 2; down 2 2 1: colour 2 (m -1)", 52, 392, 0xFF6E472Du},
        {"level 1; up 1 2 2: outline (m -3)", 52, 402, 0xFF171511u},
        {"level 1; up 1 1 2: colour 1 (m -1)", 56, 406, 0xFFB79652u},
        {"left rivet centre: 0.95 of colour 1 (m -2)", 40, 396, 0xFFAB8C4Cu},
        {"left rivet lit spot: 1.5", 38, 394, 0xFFFFE47Eu},
        {"left rivet lower right: 0.95", 42, 398, 0xFFAB8C4Cu},
        {"left rivet rim on the outline: 0.55", 46, 396, 0xFF0D0C09u},
        {"beside the left rivet, outline", 47, 396, 0xFF181612u},
        {"left rivet's top rim on the outline", 40, 390, 0xFF0D0C09u},
        {"left rivet rim up-left: 0.55", 36, 392, 0xFF66532Eu},
        {"right rivet centre: 0.95 (m -3)", 170, 396, 0xFFAA8A4Cu},
        {"right rivet lit spot: 1.5", 168, 394, 0xFFFFE17Bu},
        {"right rivet lower right: 0.95", 172, 398, 0xFFB29150u},
        {"right rivet rim: 0.55", 176, 396, 0xFF68552Fu},
        {"beside the right rivet", 177, 396, 0xFFBE9B56u},
        {"right rivet's top rim", 170, 390, 0xFF67542Eu},
        {"right rivet rim up-left", 166, 392, 0xFF62502Cu},
    };
    for (const Case& c : cases) {
        const uint32_t p = b[size_t(c.y) * CAMO_BITMAP_COLUMNS + size_t(c.x)];
        EXPECT_EQ(p, c.argb) << c.what << std::hex << ": 0x" << p << " against 0x" << c.argb;
    }
}

TEST_F(CamoFrameTest, NoiseIsDeterministicSmoothAndInRange)
{
    CamoNoiseGrid a, b;
    camo_noise_init(a, 21, 95);
    camo_noise_init(b, 21, 95);
    EXPECT_EQ(std::memcmp(a.value, b.value, sizeof a.value), 0);
    camo_noise_init(b, 22, 95);
    EXPECT_NE(std::memcmp(a.value, b.value, sizeof a.value), 0);
    for (float v : a.value) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // Grid points give the grid's values; the grid wraps every 64 cells.
    EXPECT_FLOAT_EQ(camo_noise_sample(a, 95 * 3, 95 * 5), a.value[5 * 64 + 3]);
    EXPECT_FLOAT_EQ(camo_noise_sample(a, 95 * 67, 95 * 5), a.value[5 * 64 + 3]);
    // Between grid points the value stays between the corners' extremes.
    const float corners[4] = {a.value[0], a.value[1], a.value[64], a.value[65]};
    const float lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
    for (float t = 0; t < 95; t += 9.5f) {
        const float s = camo_noise_sample(a, t, 95 - t);
        EXPECT_GE(s, lo - 1e-6f);
        EXPECT_LE(s, hi + 1e-6f);
    }
}

TEST_F(CamoFrameTest, SplinterClassesMarkStripes)
{
    CamoPatternGrids grids;
    const CamoDescriptor& d = camo_descriptors[1];
    camo_pattern_setup(d, grids);
    int counts[3] = {};
    for (const CamoSplinter& p : grids.splinter) {
        ASSERT_GE(p.cls, 0);
        ASSERT_LE(p.cls, 2);
        EXPECT_GE(p.x, -40.0f);
        EXPECT_LT(p.x, 232.0f);
        EXPECT_GE(p.y, -40.0f);
        EXPECT_LT(p.y, 936.0f);
        counts[p.cls] += 1;
    }
    EXPECT_GT(counts[0], counts[2]);
    // Stripe points ((y + 3x) mod 22 in {0, 1} with (x / 9 + y / 7) mod 3 = 0) take class + 4.
    struct Case {
        int x, y;
        bool stripe;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {9, 6, false}, {30, 20, false}, {9, 17, true}};
    for (const Case& c : cases) {
        const int cls = camo_pattern_class(d, grids, c.x, c.y);
        EXPECT_EQ(cls >= 4, c.stripe) << c.x << "," << c.y;
    }
}

// A splinter pattern of seed 1: its four grids are seeded 1, 2, 3 and 4 at scale 1, scale 1 / 2.7,
// scale 2 and scale 2 / 2.7; its points come from the state 1 x 7919 = 7919, advanced three times
// a point by x := x x 1664525 + 1013904223 (mod 2^32), with u(v) = (v >> 8) / 2^24.
TEST_F(CamoFrameTest, SetupSeedsTheGridsAndTheSplintersFromTheSeed)
{
    CamoDescriptor d = camo_descriptors[1];
    ASSERT_EQ(d.kind, 3);
    d.seed = 1;
    d.scale1 = 95;
    d.scale2 = 70;
    CamoPatternGrids grids;
    camo_pattern_setup(d, grids);

    // A grid of seed s starts at 12345 - s x 1640531535; its first two values are u of the first
    // two advances:
    //   s = 1: 2654448106 -> 181391425 (>> 8 = 708560)  -> 3964628140 (>> 8 = 15486828)
    //   s = 2: 1013916571 -> 275153982 (>> 8 = 1074820) -> 3563216517 (>> 8 = 13918814)
    //   s = 3: 3668352332 -> 368916539 (>> 8 = 1441080) -> 3161804894 (>> 8 = 12350800)
    //   s = 4: 2027820797 -> 462679096 (>> 8 = 1807340) -> 2760393271 (>> 8 = 10782786)
    // Cell sizes: 95, 95 / 2.7 = 35.185185, 70, 70 / 2.7 = 25.925926.
    struct Grid {
        uint32_t seed;
        float size;
        uint32_t first, second; // v >> 8
    };
    const Grid expected[4] = {
        {1, 95.0f, 708560, 15486828},
        {2, 35.185185f, 1074820, 13918814},
        {3, 70.0f, 1441080, 12350800},
        {4, 25.925926f, 1807340, 10782786},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("grid " + std::to_string(k));
        const CamoNoiseGrid& g = grids.grid[k];
        EXPECT_NEAR(g.size, expected[k].size, 1e-4f);
        EXPECT_EQ(g.value[0], float(expected[k].first) / 16777216.0f);
        EXPECT_EQ(g.value[1], float(expected[k].second) / 16777216.0f);
        CamoNoiseGrid direct;
        camo_noise_init(direct, expected[k].seed, expected[k].size);
        EXPECT_EQ(std::memcmp(g.value, direct.value, sizeof g.value), 0) << "the whole grid of that seed";
    }

    // Point 0: 7919 -> 1310375810, 2412411129, 104549892 (>> 8 = 5118655, 9423480, 408398):
    //   x = 5118655 / 2^24 x 272 - 40 = 42.98601, y = 9423480 / 2^24 x 976 - 40 = 508.20278,
    //   408398 / 2^24 x 11 = 0.268 < 5: class 0.
    // Point 1: -> 3437986195, 559946198, 3196159805 (>> 8 = 13429633, 2187289, 12484999):
    //   x = 177.72743, y = 87.24364, 12484999 / 2^24 x 11 = 8.186, not below 8: class 2.
    const CamoSplinter points[2] = {{42.98601f, 508.20278f, 0}, {177.72743f, 87.24364f, 2}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_NEAR(grids.splinter[i].x, points[i].x, 1e-3f);
        EXPECT_NEAR(grids.splinter[i].y, points[i].y, 1e-3f);
        EXPECT_EQ(grids.splinter[i].cls, points[i].cls);
    }

    // A scale of 0 counts as a cell of 1 pixel.
    camo_pattern_setup(camo_descriptors[1], grids);
    EXPECT_EQ(grids.grid[0].size, 1.0f);
    EXPECT_EQ(grids.grid[2].size, 1.0f);
}

TEST_F(CamoFrameTest, PaintsMarginsFromTheInnerEdgeOutward)
{
    campaign();
    army_name(2, 19); // pattern 8
    for (unsigned scale : {2u, 4u}) {
        auto [left, right] = paint(0, 0, scale, 48 * scale);
        // The light strip next to the picture on both sides.
        EXPECT_EQ(left.back(), 0xFFFFFFCEu) << scale;
        EXPECT_EQ(right.front(), 0xFFFFFFCEu) << scale;
        EXPECT_NE(left.front(), 0xFFFFFFCEu) << scale;
        EXPECT_NE(right.back(), 0xFFFFFFCEu) << scale;
        // Same bitmap column on both sides when A = B.
        for (unsigned i = 0; i < 48 * scale; ++i)
            EXPECT_EQ(left[48 * scale - 1 - i], right[i]) << scale << " " << i;
    }
    // Bitmap row: ((HD row + line x scale) x 4) / scale; the rows of line 100 at scale 2 are 400 and 402.
    const uint32_t* b = camo_margin_bitmap(8, 192);
    auto [l, r] = paint(100, 1, 2, 96);
    for (unsigned i = 0; i < 96; ++i)
        EXPECT_EQ(r[i], b[402 * 192 + 2 * i]) << i;
}

TEST_F(CamoFrameTest, NarrowMarginsAndEndLinesStayUnpainted)
{
    campaign();
    struct Case {
        unsigned line, scale, pixels;
        bool painted;
    };
    const Case cases[] = {
        {0, 2, 18, false}, // 9 native columns: bitmap width 36
        {0, 4, 36, false},
        {0, 2, 20, true},  // 10 columns: width 40
        {0, 4, 40, true},
        {223, 2, 96, true},
        {224, 2, 96, false},
        {10, 0, 96, false},
    };
    for (const Case& c : cases) {
        auto [left, right] = paint(c.line, 0, c.scale, c.pixels);
        const bool any = left.back() != 0xFF000000u || right.front() != 0xFF000000u;
        EXPECT_EQ(any, c.painted) << c.line << " " << c.scale << " " << c.pixels;
    }
}

TEST_F(CamoFrameTest, BrightnessFollowsThePalette)
{
    campaign();
    struct Case {
        const char* what;
        unsigned level;
        bool display;
        int brightness;
    };
    const Case cases[] = {
        {"full", 7, true, 256}, {"half", 3, true, 109}, {"black", 0, true, 0}, {"display off", 7, false, 0},
    };
    for (const Case& c : cases) {
        palette(c.level);
        vdp_->regs[1] = c.display ? 0x74 : 0x34;
        auto [left, right] = paint(0, 0, 2, 96);
        EXPECT_EQ(camo_frame.brightness, c.brightness) << c.what;
        if (c.brightness == 0) {
            for (uint32_t p : left)
                EXPECT_EQ(p, 0xFF000000u) << c.what;
        }
    }
    // One bright channel in one entry is enough.
    palette(0);
    vdp_->regs[1] = 0x74;
    vdp_->cram[37] = 5 << 9;
    paint(0, 0, 2, 96);
    EXPECT_EQ(camo_frame.brightness, 5 * 256 / 7);
    // A brighter palette never gives a darker pixel.
    std::vector<uint32_t> previous(96, 0xFF000000u);
    for (unsigned level = 1; level <= 7; ++level) {
        palette(level);
        auto [left, right] = paint(0, 0, 2, 96);
        for (unsigned i = 0; i < 96; ++i) {
            for (int shift : {0, 8, 16})
                EXPECT_GE((left[i] >> shift) & 0xFF, (previous[i] >> shift) & 0xFF) << level << " " << i;
            EXPECT_EQ(left[i] >> 24, 0xFFu);
        }
        previous = left;
    }
}

TEST_F(CamoFrameTest, InstallSetsTheMarginPaintHook)
{
    hd_frame_hooks = HdFrameHooks{};
    camo_frame_install();
    EXPECT_EQ(hd_frame_hooks.margin_paint, &camo_frame_callback);
    EXPECT_EQ(hd_frame_hooks.plane_rows, nullptr);
}

} // namespace
