// The map screen's set-up on its three roads, the full-screen reset, the panel frame, the tile
// sets and unit colours in VRAM, the plane-B messages, the cell lookups and the candidate menu.
#include "game/map_screen/map_screen_test_support.h"

namespace {

using namespace map_screen_test;

struct Setup : ScreenBench {
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-in: the frame step is a frame; the cases note the display state at each
        note(FRAME_TICK, "tick", [this] {
            trace.back() += "(" + std::to_string(bench.peek8(VBLANK_MODE)) + "," + std::to_string(bench.peek8(DISPLAY_READY)) + ")";
        });
        // stand-ins: the frame step notes the V-blank mode and display byte it sees; the unpackers,
        // printers, panel draws, redraw and menu (its pick the case's) are noted in order
        note(0x00829A, "unpack");
        note(0x009A52, "panel");
        note(0x012DC0, "redraw");
        note(0x00A0B8, "strip");
        note(0x01342C, "bitmap", [this] {
            EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, cell(PLANE_A, 1, 1));
            EXPECT_EQ(d(2) & 0xFFFF, 0xC081u);
            EXPECT_EQ(bench.vdp_reg(1), 0x74);
        });
        ASSERT_TRUE(bench.rom().bytes(MAP_PALETTE, {0x00, 0x00, 0x0A, 0xBC}));
        ASSERT_TRUE(bench.rom().bytes(MAP_PALETTE_WET, {0x02, 0x00, 0x0D, 0xEF}));
        std::vector<uint16_t> sprites(40);
        for (unsigned i = 0; i < 40; ++i)
            sprites[i] = static_cast<uint16_t>(0x5000 + i);
        ASSERT_TRUE(bench.rom().words(SPRITE_HEAD, sprites));
        ASSERT_TRUE(bench.rom().words(WEATHER_ICONS + 8 * 3, {0x1111, 0x2222, 0x3333, 0x4444}));
        bench.ram8(WEATHER_SHOWN, 3);
        current_army(3);
        view(5, 5, 5, 4);
        bench.ram_fill(PLANE_A, 0x1000, 0x77);
        bench.ram_fill(PLANE_B, 0x1000, 0x66);
        m68k_write16(VDP_CONTROL, 0x8F02); // the VDP's address step, as its set-up leaves it
    }
    uint16_t vram16(uint32_t a) const { return static_cast<uint16_t>(bench.vram(a) << 8 | bench.vram(a + 1)); }
};

TEST_F(Setup, RefreshInPlaceWhenTheMapScreenIsShowing)
{
    bench.ram8(VBLANK_MODE, 0);
    bench.ram8(OBJECT_RECORDS + 10 * 64 + 8, 5);
    ASSERT_TRUE(bench.call(0x009F38));
    EXPECT_EQ(joined(), "tick(0,1) unpack panel tick(0,0) redraw tick(0,1)");
    EXPECT_EQ(bench.peek8(VBLANK_MODE), 0);
    EXPECT_EQ(bench.vdp_reg(11), 0x02);
    EXPECT_EQ(bench.vdp_reg(12), 0x89);
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    EXPECT_EQ(bench.peek8(SPRITE_COUNT_START), 10);
    EXPECT_EQ(bench.peek16(COLOUR_BUFFER), 0x0ABC);
    // The cursor object: army 3 shares palette line 1, active, on its cell.
    EXPECT_EQ(bench.peek16(MAP_CURSOR_OBJECT + 10), 0xA001);
    EXPECT_EQ(bench.peek8(MAP_CURSOR_OBJECT + 8), 9);
    EXPECT_EQ(bench.peek32(MAP_CURSOR_OBJECT + 4), 0u);
    EXPECT_EQ(bench.peek16(MAP_CURSOR_OBJECT + 16), 262);
    // The panel frame's weather icon; the planes otherwise as they were.
    EXPECT_EQ(plane_a(27, 19), 0x1111);
    EXPECT_EQ(plane_a(28, 20), 0x4444);
    EXPECT_EQ(plane_a(0, 0), 0x7777);
    EXPECT_EQ(bench.peek16(PLANE_B), 0x6666);
    // The upper object pool is chained free again.
    EXPECT_EQ(bench.peek8(OBJECT_RECORDS + 10 * 64 + 8), 0);
    for (unsigned i = 0; i < 40; ++i)
        ASSERT_EQ(vram16(0xD800 + 2 * i), 0x5000 + i);
}

TEST_F(Setup, RebuildAfterAnotherScreen)
{
    bench.ram8(VBLANK_MODE, 1);
    bench.ram8(GROUND_CONDITION, 3);
    ASSERT_TRUE(bench.call(0x009F38));
    EXPECT_EQ(joined(), "tick(1,1) unpack panel tick(0,0) redraw tick(0,1)");
    for (unsigned r = 0; r < 24; ++r)
        ASSERT_EQ(plane_a(r, 5), 0) << r;
    EXPECT_EQ(bench.peek16(cell(PLANE_A, 30, 0)), 0x7777); // rows 30-31 survive
    EXPECT_EQ(bench.peek16(cell(PLANE_B, 27, 63)), 0);
    EXPECT_EQ(bench.peek16(PRODUCTION_SLOTS), 0x6666); // the production list survives
    EXPECT_EQ(bench.peek16(COLOUR_BUFFER + 2), 0x0DEF);  // ground 3: the wet palette
    EXPECT_EQ(bench.peek8(VBLANK_MODE), 0);
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
}

TEST_F(Setup, WholeMapViewDuringAComputerTurn)
{
    for (uint8_t flag : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(flag));
        trace.clear();
        bench.ram8(CPU_TURN_DISPLAY, flag);
        bench.ram8(MAP_CURSOR_OBJECT + 8, 9);
        bench.ram8(WHOLE_MAP_FOG, 1);
        bench.ram8(VBLANK_MODE, 0);
        ASSERT_TRUE(bench.call(0x009F38));
        EXPECT_EQ(joined(), "tick(1,0) strip panel bitmap");
        EXPECT_EQ(bench.peek8(VBLANK_MODE), 5);
        EXPECT_EQ(bench.peek8(MAP_CURSOR_OBJECT + 8), 0);
        EXPECT_EQ(bench.peek8(WHOLE_MAP_FOG), 0);
        EXPECT_EQ(bench.peek8(SPRITE_COUNT_START), 0);
        EXPECT_EQ(bench.vdp_reg(11), 0x00);
        EXPECT_EQ(bench.vdp_reg(12), 0x81);
        EXPECT_EQ(bench.peek16(COLOUR_BUFFER), 0x0ABC);
        const std::pair<uint32_t, uint16_t> colours[] = {{0x16, 0x0E86}, {0x36, 0x044C}, {0x56, 0x02C2}, {0x76, 0x00CC},
                                                         {0x1A, 0}, {0x3A, 0}, {0x7A, 0}};
        bench.ram16(COLOUR_BUFFER + 0x5A, 0x0123);
        for (auto [offset, colour] : colours)
            EXPECT_EQ(bench.peek16(COLOUR_BUFFER + offset), colour) << offset;
    }
}

TEST_F(Setup, CursorPaletteByArmyPair)
{
    const std::pair<uint8_t, uint16_t> cases[] = {{0, 0x8001}, {1, 0x8001}, {6, 0xE001}, {7, 0xE001}, {255, 0x6001}};
    for (auto [a, word] : cases) {
        bench.ram8(CURRENT_ARMY_NUMBER, a);
        ASSERT_TRUE(bench.call(0x009F38));
        EXPECT_EQ(bench.peek16(MAP_CURSOR_OBJECT + 10), word) << int(a);
    }
}

TEST_F(Setup, ScreenResetStartsClean)
{
    bench.ram16(HSCROLL_A, 5);
    bench.ram16(HSCROLL_B, 6);
    bench.ram8(SPRITE_COUNT_START, 10);
    ASSERT_TRUE(bench.call(0x00A138));
    EXPECT_EQ(joined(), "tick(1,0)");
    EXPECT_EQ(bench.peek16(HSCROLL_A), 0);
    EXPECT_EQ(bench.peek16(HSCROLL_B), 0);
    EXPECT_EQ(bench.peek8(SPRITE_COUNT_START), 0);
    EXPECT_EQ(bench.peek8(VBLANK_MODE), 1);
    EXPECT_EQ(bench.peek16(cell(PLANE_A, 29, 63)), 0);
    EXPECT_EQ(bench.peek16(cell(PLANE_A, 30, 0)), 0x7777);
    EXPECT_EQ(bench.peek16(cell(PLANE_B, 28, 0)), 0x6666);
    EXPECT_EQ(bench.vdp_reg(12), 0x81);
    EXPECT_EQ(bench.vdp_reg(11), 0x00);
    EXPECT_EQ(bench.peek32(0xFFCD9C), OBJECT_RECORDS);
}

TEST_F(Setup, PanelFrameAndWeatherIcon)
{
    // stand-in: the unpack is noted with its arguments; its own tests check what it writes
    bench.stand_in(0x00829A, [this] {
        trace.push_back("unpack");
        EXPECT_EQ(m68k_regs.a[0], PANEL_FRAME_MAP);
        EXPECT_EQ(d(0) & 0xFFFF, 0xA6B0u);
        EXPECT_EQ(d(1) & 0xFF, 37u);
        EXPECT_EQ(d(2) & 0xFF, 5u);
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, cell(PLANE_A, 24, 1));
    });
    for (uint8_t flag : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        trace.clear();
        bench.ram16(cell(PLANE_A, 27, 19), 0x7777);
        bench.ram8(CPU_TURN_DISPLAY, flag);
        ASSERT_TRUE(bench.call(0x00A0EE));
        EXPECT_EQ(joined(), flag == 1 ? "" : "unpack");
        EXPECT_EQ(plane_a(27, 19), flag == 1 ? 0x7777 : 0x1111);
        if (flag != 1) {
            EXPECT_EQ(plane_a(27, 20), 0x2222);
            EXPECT_EQ(plane_a(28, 19), 0x3333);
            EXPECT_EQ(plane_a(28, 20), 0x4444);
        }
    }
}

struct Tiles : ScreenBench {
    std::vector<std::pair<uint32_t, uint8_t>> decoded; // art address, display-ready byte
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-in: the font upload is noted with its colours; its own tests check what it writes
        note(0x0081FE, "font", [this] { EXPECT_EQ(bench.peek16(GLYPH_COLOURS), 0x0C0D); });
        // The art decoder as a stand-in: one marker word at the VRAM address set.
        bench.stand_in(0x005B1E, [this] {
            decoded.push_back({m68k_regs.a[0], bench.peek8(DISPLAY_READY)});
            m68k_write16(VDP_DATA, static_cast<uint16_t>(m68k_regs.a[0] >> 4));
        });
        // The unit tiles unpacked: long i = i * $01010101 ^ $F0F0F0F0.
        bench.stand_in(0x005B30, [] {
            EXPECT_EQ(m68k_regs.a[0], UNIT_TILE_ART);
            for (uint32_t i = 0; i < 576; ++i)
                m68k_write32(m68k_regs.a[4] + 4 * i, (i * 0x01010101u) ^ 0xF0F0F0F0u);
        });
        std::vector<uint32_t> overlay(48), mask(48);
        for (uint32_t i = 0; i < 48; ++i) {
            overlay[i] = 0x00000101u * i;
            mask[i] = 0xFF00FF00u >> (i % 8);
        }
        ASSERT_TRUE(bench.rom().longs(UNIT_OVERLAY, overlay));
        ASSERT_TRUE(bench.rom().longs(UNIT_MASK, mask));
        m68k_write16(VDP_CONTROL, 0x8F02); // the VDP's address step, as its set-up leaves it
    }
    uint32_t vram32(uint32_t a) const
    {
        return static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 | bench.vram(a + 2) << 8 | bench.vram(a + 3);
    }
};

TEST_F(Tiles, MapTileSetsIntoVramWithTheDisplayOff)
{
    ASSERT_TRUE(bench.call(0x009D90));
    EXPECT_EQ(joined(), "font");
    EXPECT_EQ(bench.vdp_reg(1), 0x34);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0000FFFFu);
    for (uint32_t a : {ANIM_COUNTDOWN_A, ANIM_COUNTDOWN_B, ANIM_COUNTDOWN_C})
        EXPECT_EQ(bench.peek8(a), 1);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    const std::pair<uint32_t, uint32_t> arts[] = {
        {MAP_TILE_ART, 0x0020}, {MAP_ART_2, 0x79C0}, {PANEL_FRAME_ART, 0xD600}, {MAP_ART_3, 0x7640}};
    ASSERT_EQ(decoded.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(decoded[i].first, arts[i].first);
        EXPECT_EQ(decoded[i].second, 0);
        EXPECT_EQ(bench.vram(arts[i].second) << 8 | bench.vram(arts[i].second + 1), (arts[i].first >> 4) & 0xFFFF);
    }
    // The overlay stands unchanged at tiles $3C8-$3CD.
    for (uint32_t i = 0; i < 48; ++i)
        ASSERT_EQ(vram32(0x7900 + 4 * i), 0x00000101u * i);
}

TEST_F(Tiles, UnitTilesPlainOrMaskedByTheArmyColourSetting)
{
    for (uint8_t setting : {uint8_t(0), uint8_t(1), uint8_t(7)}) {
        SCOPED_TRACE(int(setting));
        bench.ram8(ARMY_COLOUR_SETTING, setting);
        ASSERT_TRUE(bench.call(0x009E3C));
        for (uint32_t i = 0; i < 576; ++i) {
            uint32_t tile = (i * 0x01010101u) ^ 0xF0F0F0F0u;
            uint32_t k = i % 48;
            uint32_t want = setting ? tile : (tile & (0xFF00FF00u >> (k % 8))) | (0x00000101u * k);
            ASSERT_EQ(vram32(0xB7E0 + 4 * i), want) << i;
        }
    }
}

TEST_F(Tiles, PanelStripUnderTheWholeMapView)
{
    // stand-in: the unpack is noted with its arguments; its own tests check what it writes
    note(0x00829A, "unpack", [this] {
        EXPECT_EQ(m68k_regs.a[0], STRIP_MAP);
        EXPECT_EQ(d(0) & 0xFFFF, 0xA01Du);
        EXPECT_EQ(d(1) & 0xFF, 32u);
        EXPECT_EQ(d(2) & 0xFF, 2u);
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, cell(PLANE_A, 27, 1));
    });
    ASSERT_TRUE(bench.call(0x00A0B8));
    EXPECT_EQ(joined(), "unpack");
    EXPECT_EQ(bench.peek16(TEXT_BASE_WORD), 0xA607);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].first, STRIP_ART);
    EXPECT_EQ(bench.vram(0x03A0) << 8 | bench.vram(0x03A1), (STRIP_ART >> 4) & 0xFFFF);
}

struct PlaneB : ScreenBench {
    int waits = 0;
    void SetUp() override
    {
        ScreenBench::SetUp();
        // stand-ins: the V-blank waits are frames, counted; the printers are noted with their places (their own tests
        // check the glyphs)
        bench.stand_in(WAIT_VBLANK, [this] { waits += 1; });
        note(0x008166, "text", [this] {
            EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, cell(PLANE_B, 5, 34));
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xA022);
            m68k_regs.a[0] += 4;
            for (int r : {1, 2, 3, 4, 5, 6, 7})
                m68k_regs.d[r] = 0xDEAD;
        });
        note(0x0083AC, "number", [this] {
            EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, cell(PLANE_B, 8, 35));
            EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xA02A);
            EXPECT_EQ(d(1), 0x34u);
            EXPECT_EQ(d(3) & 0xFFFF, 1u);
            m68k_regs.a[0] = 0xDEAD;
            m68k_regs.d[1] = 0xDEAD;
        });
        bench.ram16(TEXT_TILE_WORD, 0x1234);
    }
};

TEST_F(PlaneB, MessagesOnlyWhileTheComputerTurnDisplayIsOn)
{
    m68k_regs.a[0] = 0x0F0000;
    m68k_regs.d[1] = 0x1234;
    ASSERT_TRUE(bench.call_keeping(0x009EE4, {"", "", {}}));
    ASSERT_TRUE(bench.call_keeping(0x009F0A, {"", "", {}}));
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x1234);
    EXPECT_EQ(joined(), "");
    bench.ram8(CPU_TURN_DISPLAY, 1);
    ASSERT_TRUE(bench.call_keeping(0x009EE4, {"a0", "", {}}));
    EXPECT_EQ(m68k_regs.a[0], 0x0F0004u);
    ASSERT_TRUE(bench.call_keeping(0x009F0A, {"", "", {}}));
    EXPECT_EQ(d(1), 0x1234u);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(joined(), "text number");
}

TEST_F(PlaneB, CellLookups)
{
    view(10, 20, 3, 4);
    ASSERT_TRUE(bench.call_keeping(0x00A192, {"d1-d3/a0", "", {}}));
    EXPECT_EQ(d(1), 13u);
    EXPECT_EQ(d(2), 24u);
    EXPECT_EQ(d(3) & 0xFFFF, 1549u);
    EXPECT_EQ(m68k_regs.a[0] & 0xFFFFFF, 0xFFA60Du);
    view(250, 20, 10, 4); // the sum wraps at 256
    ASSERT_TRUE(bench.call(0x00A192));
    EXPECT_EQ(d(1), 4u);
    // The current unit's cell.
    bench.ram32(CURRENT_UNIT, unit_record(2));
    bench.ram8(unit_record(2) + unit::ROW, 5);
    bench.ram8(unit_record(2) + unit::COLUMN, 7);
    for (uint8_t byte : {uint8_t(0), uint8_t(0x21), uint8_t(0x90)}) {
        bench.ram8(MAP_CELLS + 327, byte);
        ASSERT_TRUE(bench.call_keeping(0x00A1B4, {"d0/d6/a0/a6", byte == 0 ? "Z1 N0" : byte & 0x80 ? "Z0 N1" : "Z0 N0", {}}));
        EXPECT_EQ(d(6) & 0xFFFF, 327u);
        EXPECT_EQ(m68k_regs.a[0] & 0xFFFFFF, 0xFFA147u);
        EXPECT_EQ(d(0), byte);
        EXPECT_EQ(m68k_regs.a[6], unit_record(2));
    }
}

struct Candidates : ScreenBench {
    uint32_t chosen = 0; // WorkList entry confirmed, 0 = cancel
    bool real_build = false; // the real menu_build lays the entries out from the table in the image
    int pick = -1;           // with it: the MenuEntry whose data pointer the pick returns
    void SetUp() override
    {
        ScreenBench::SetUp();
        if (real_build) {
            // One list item over the WorkList; its drawer and handler are not followed here (the
            // menu run is the case's pick, read back through the entry's data pointer).
            ASSERT_TRUE(bench.rom().menu(0x00A274, {MenuItem::list(0, 0x008166, 0x00A26E)}));
            note(0x007D64, "run", [this] {
                m68k_regs.d[0] = pick >= 0 ? 1 : 0;
                m68k_regs.a[1] = pick >= 0 ? bench.peek32(0xFFE420 + 14 * static_cast<uint32_t>(pick) + 2) : 0;
                set_z_from_d0();
            });
            note(0x00A0EE, "frame");
            return;
        }
        // stand-ins: the menu engine is a screen noted with its list; the menu pick is the case's; the panel frame is
        // noted
        note(0x007C4E, "build", [this] {
            EXPECT_EQ(m68k_regs.a[0], 0x00A274u);
            EXPECT_EQ(bench.peek16(WORK_LIST), 68);
            EXPECT_EQ(bench.peek16(WORK_LIST + 2), 2);
            for (uint16_t n = 0; n < 68; ++n)
                ASSERT_EQ(bench.peek16(WORK_LIST + 4 + 2 * n), n);
            EXPECT_EQ(bench.peek16(0xFFCD32), 4);
            EXPECT_EQ(bench.peek16(MENU_WINDOW), 0x0901);
            EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x02192404u);
        });
        note(0x007D64, "run", [this] {
            EXPECT_EQ(bench.peek32(0xFFCD38), 0u);
            m68k_regs.d[0] = chosen ? 1 : 0;
            m68k_regs.a[1] = chosen;
            set_z_from_d0();
        });
        note(0x00A0EE, "frame");
        bench.ram32(0xFFCD38, 0x01020304);
        bench.ram_fill(PLANE_A, 0x1000, 0x77);
    }
};

TEST_F(Candidates, PicksACellCodeOrKeepsThePreviousOne)
{
    bench.ram8(MENU_CHOICE, 40);
    for (auto [entry, want] : {std::pair<uint32_t, uint8_t>{WORK_LIST + 4, 0}, {WORK_LIST + 4 + 2 * 67, 67}, {0, 67}}) {
        SCOPED_TRACE(int(want));
        trace.clear();
        chosen = entry;
        ASSERT_TRUE(bench.call(0x00A210));
        EXPECT_EQ(joined(), "build run frame");
        EXPECT_EQ(bench.peek8(MENU_CHOICE), want);
        for (unsigned r = 25; r <= 28; ++r)
            for (unsigned c = 2; c <= 37; ++c)
                ASSERT_EQ(plane_a(r, c), 0) << r << "," << c;
        EXPECT_EQ(plane_a(24, 2), 0x7777);
        EXPECT_EQ(plane_a(25, 1), 0x7777);
        EXPECT_EQ(plane_a(25, 38), 0x7777);
    }
}


struct CandidatesBuilt : Candidates {
    CandidatesBuilt() { real_build = true; }
};

TEST_F(CandidatesBuilt, TheBuiltEntriesCarryTheNumbersInOrder)
{
    for (int k : {0, 27, 67}) {
        SCOPED_TRACE(k);
        pick = k;
        bench.ram8(MENU_CHOICE, 0xEE);
        ASSERT_TRUE(bench.call(0x00A210));
        EXPECT_EQ(bench.peek8(MENU_CHOICE), k);
        // 68 entries of 14 bytes, each pointing at its WorkList word, then the end mark.
        EXPECT_EQ(bench.peek32(0xFFE420 + 14 * static_cast<uint32_t>(k) + 2) & 0xFFFFFF, WORK_LIST + 4 + 2u * static_cast<uint32_t>(k));
        EXPECT_EQ(bench.peek32(0xFFE420 + 14 * 68), 0xFFFFFFFFu);
        EXPECT_EQ(bench.peek8(0xFFCD37), 4) << "17 rows fill the 4-row window";
    }
}

} // namespace
