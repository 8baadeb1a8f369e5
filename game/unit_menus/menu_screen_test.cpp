// The titled menu window, the window backdrop, the menu-object exit and the message stubs.
#include "game/system/system_routines.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

struct MenuScreen : MenusBench {
    uint32_t title_a0 = 0, title_a1 = 0, build_a0 = 0;
    uint16_t tile_word_at_title = 0;
    uint32_t window_at_title = 0;
    void stand_ins(int32_t result)
    {
        // stand-ins: the window's art and map, the printer and the menu engine are screens noted in order; the menu
        // pick is the case's
        note(0x005B30, "decomp_art_to_ram", [this] {
            EXPECT_EQ(a(0), MENU_PATTERNS);
            EXPECT_EQ(a(4), WORK_AREA);
        });
        note(0x005C60, "decomp_tilemap", [this] {
            EXPECT_EQ(a(1), WINDOW_TILES);
            EXPECT_EQ(d(0) & 0xFFFF, 0u);
            EXPECT_EQ(a(0), 0x0C1234u); // the long of the frame record
        });
        note(0x008166, "print_pstring_big", [this] {
            title_a0 = a(0);
            title_a1 = a(1);
            tile_word_at_title = bench.peek16(TEXT_TILE_WORD);
            window_at_title = bench.peek32(MENU_WINDOW_POSITION);
            bench.ram16(TEXT_TILE_WORD, 16 + 12); // three glyphs printed
        });
        note(0x007C4E, "menu_build", [this] { build_a0 = a(0); });
        note(0x007D5E, "menu_clear_list_pointer");
        menu_result(0x007D64, result, 0x00ABCD, 0xFFEC04);
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().be32(MENU_FRAME_RECORD + 2, 0x0C1234));
    }
};

TEST_F(MenuScreen, SetsTheWindowPrintsTheTitleAndReturnsTheChoice)
{
    for (int32_t result : {1, 0}) {
        trace.clear();
        stand_ins(result);
        bench.ram32(MENU_WINDOW, 0x55555555);
        bench.ram32(0xFFCD38, 0x01020304); // an earlier menu's scroll and cursor
        m68k_regs.a[0] = 0x00F76C;
        m68k_regs.a[1] = 0x0EF24D;
        ASSERT_TRUE(bench.call_keeping(0x00F78E, {"d0-d7/a0-a6", result ? "Z0" : "Z1", std::nullopt}));
        EXPECT_EQ(joined(), "decomp_art_to_ram decomp_tilemap print_pstring_big menu_build menu_clear_list_pointer "
                            "menu_run");
        EXPECT_EQ(title_a0, 0x0EF24Du);
        EXPECT_EQ(title_a1, 0xFFE210u);
        EXPECT_EQ(tile_word_at_title, 16);
        EXPECT_EQ(window_at_title, 0x01840B04u); // bit 7 of the row: the window buffer
        EXPECT_EQ(build_a0, 0x00F76Cu);
        EXPECT_EQ(bench.peek16(MENU_TILE_WORD), 28); // item glyphs after the title's
        EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x0003);
        EXPECT_EQ(bench.peek16(MENU_PER_ROW), 1);
        EXPECT_EQ(bench.peek16(WINDOW_BUFFER), 0x060A);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + 16), 164);
        EXPECT_EQ(bench.peek16(MENU_CURSOR_OBJECT + 20), 144);
        EXPECT_EQ(d(0), static_cast<uint32_t>(result));
        if (result) {
            EXPECT_EQ(a(0), 0x00ABCDu);
        }
    }
}

TEST_F(MenuScreen, MenuObjectHideClearsTheActiveByteAtEachAddress)
{
    for (uint32_t entry : {0x00F766u, 0x011882u, 0x0118CCu}) {
        bench.ram8(MENU_OBJECT_ACTIVE, 0x81);
        m68k_regs.sr = 0x271B; // X N V C set
        ASSERT_TRUE(bench.call_keeping(entry, {"", "X1 N0 Z1 V0 C0", std::nullopt}));
        EXPECT_EQ(bench.peek8(MENU_OBJECT_ACTIVE), 0);
    }
}

struct Backdrop : MenusBench {
    struct Unpack {
        uint32_t a0, a1;
        uint16_t d0;
        uint32_t d1, d2;
    };
    std::vector<Unpack> unpacks;
    void SetUp() override
    {
        MenusBench::SetUp();
        // stand-in: the screen reset runs a frame; the order of the set-up is the check
        note(0x00A138, "screen_reset");
        note(0x005B1E, "decomp_art_to_vram", [this] { EXPECT_EQ(a(0), BACKDROP_PATTERNS); });
        note(0x00829A, "unpack_tilemap_rect", [this] {
            unpacks.push_back({a(0), a(1), static_cast<uint16_t>(d(0)), d(1), d(2)});
        });
        note(0x008284, "load_palette_table", [this] { EXPECT_EQ(a(0), BACKDROP_PALETTE); });
        ASSERT_TRUE(bench.rom().longs(BACKDROP_COLOURS, {0x0A0A0B0B, 0x1A1A1B1B, 0x2A2A2B2B, 0x3A3A3B3B}));
    }
};

TEST_F(Backdrop, DrawsBothPlanesAndGivesArmyPairsTheirColours)
{
    const uint32_t pair_colours[8] = {0x0A0A0B0B, 0x0A0A0B0B, 0x1A1A1B1B, 0x1A1A1B1B,
                                      0x2A2A2B2B, 0x2A2A2B2B, 0x3A3A3B3B, 0x3A3A3B3B};
    for (uint8_t n = 0; n < 8; ++n) {
        trace.clear();
        unpacks.clear();
        bench.ram8(CURRENT_ARMY_NUMBER, n);
        bench.ram8(MAP_CURSOR_ACTIVE, 9);
        bench.log().begin();
        ASSERT_TRUE(bench.call_keeping(0x00F81C, {"d0-d7/a0-a6", "", std::nullopt}));
        EXPECT_EQ(joined(), "screen_reset decomp_art_to_vram unpack_tilemap_rect unpack_tilemap_rect load_palette_table");
        EXPECT_EQ(bench.peek32(ARMY_COLOURS), pair_colours[n]) << "army " << int(n);
        ASSERT_EQ(unpacks.size(), 2u);
        EXPECT_EQ(unpacks[0].a0, BACKDROP_MAP_A);
        EXPECT_EQ(unpacks[0].a1, PLANE_A);
        EXPECT_EQ(unpacks[0].d0, 0x801D);
        EXPECT_EQ(unpacks[1].a0, BACKDROP_MAP_B);
        EXPECT_EQ(unpacks[1].a1, PLANE_B);
        EXPECT_EQ(unpacks[1].d0, 0x401D);
        for (const Unpack& u : unpacks) {
            EXPECT_EQ(u.d1, 39u);
            EXPECT_EQ(u.d2, 27u);
        }
        EXPECT_EQ(bench.peek8(MAP_CURSOR_ACTIVE), 0);
        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x8152);
        EXPECT_EQ(bench.peek16(MENU_PER_ROW), 3);
        EXPECT_EQ(bench.peek16(MENU_COLUMN_STEP), 0x0C04);
        EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x02032414u);
        auto control = bench.log().vdp_control_words();
        ASSERT_EQ(control.size(), 2u); // the long as two words: VRAM write at $03A0
        EXPECT_EQ(control[0].value, 0x43A0);
        EXPECT_EQ(control[1].value, 0x0000);
    }
}

// ---- Message stubs.
struct Stubs : MenusBench {
    uint32_t shown = 0;
    int frames = 0;
    void SetUp() override
    {
        // The stubs show their texts with the real message routine.
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_unit_actions_routines, register_title_routines,
                               register_system_routines}));
        // stand-in: a frame step waits for a V-blank that a bench call does not give; the hold is counted
        bench.stand_in(0x01405A, [this] { ++frames; });
        // stand-in: the real map screen set-up redraws the whole screen
        note(0x009F38, "map_screen_setup");
        // continuations: the weapon menus and the cursor state dispatch run menus and the map loop
        for (uint32_t next : {0x00D212u, 0x00D404u, 0x00D448u, 0x00A638u})
            bench.continuation(next);
    }
    // A stand-in for the message routine that notes the text, where a test checks the stub alone.
    void message_noted() { note(0x00D1BC, "status_message_show", [this] { shown = a(0); }); }
    // Characters of the message on line 27 from column 2 (big glyphs, two cells each from $E021).
    unsigned message_length() const
    {
        unsigned n = 0;
        while (n < 30 && bench.peek16(PLANE_A + 27 * 128 + 2 * (2 + 2 * n)) == 0xE021 + 4 * n)
            ++n;
        return n;
    }
};

TEST_F(Stubs, EachShowsItsTextAndGoesOnAtItsMenu)
{
    constexpr uint32_t MENU = 0x00D212, SELECT = 0x00D404, CURSOR = 0x00A638;
    struct Case {
        uint32_t entry, text, next;
    };
    const Case cases[] = {
        {0x00F568, 0x0EF653, SELECT}, {0x00F580, 0x0EF67E, MENU},   {0x00F58E, 0x0EF695, MENU},
        {0x00F59C, 0x0EF6A7, MENU},   {0x00F5AA, 0x0EF6BF, SELECT}, {0x00F5B8, 0x0EF6D4, SELECT},
        {0x00F5C6, 0x0EF703, CURSOR}, {0x00F5D4, 0x0EF718, CURSOR}, {0x00F5E2, 0x0EF729, CURSOR},
        {0x00F5F0, 0x0EF75F, CURSOR}, {0x00F5FE, 0x0EF77A, CURSOR}, {0x00F60C, 0x0EF795, CURSOR},
        {0x00F61E, 0x0EF86B, CURSOR}, {0x00F62C, 0x0EF8EE, CURSOR}, {0x00F63A, 0x0EF8FE, CURSOR},
        {0x00F648, 0x0EF916, CURSOR}, {0x00F656, 0x0EF96A, MENU},   {0x00F684, 0x0EF9D3, CURSOR},
        {0x00F692, 0x0EFA31, CURSOR}, {0x00F6A0, 0x0EFA48, CURSOR}, {0x00F6AE, 0x0EFA8D, CURSOR},
    };
    // Each text its own length (1 to 15 characters: the texts lie at least 16 bytes apart).
    auto length = [](size_t i) { return static_cast<unsigned>(i % 15 + 1); };
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(bench.rom().text(cases[i].text, std::string(length(i), 'A'))) << bench.rom().last_error();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
        trace.clear();
        frames = 0;
        bench.ram_fill(PLANE_A + 27 * 128, 256, 0);
        size_t before = bench.continued().size();
        bench.call(c.entry);
        EXPECT_EQ(message_length(), length(i));
        EXPECT_EQ(bench.log().sound_requests(), std::vector<uint8_t>{0xAE});
        EXPECT_EQ(frames, 90) << "the hold";
        EXPECT_EQ(joined(), c.entry == 0x00F60C ? "map_screen_setup" : "");
        ASSERT_EQ(bench.continued().size(), before + 1);
        char expected[32];
        std::snprintf(expected, sizeof expected, "continued at $%06X", c.next);
        EXPECT_EQ(bench.continued().back(), expected);
    }
}

TEST_F(Stubs, TheCalledStubReturnsToItsCaller)
{
    message_noted(); // stand-in: the stub's own register changes, apart from the printer's
    m68k_regs.d[3] = 0x33;
    ASSERT_TRUE(bench.call_keeping(0x00F576, {"a0", "", std::nullopt}));
    EXPECT_EQ(shown, 0x0EF668u);
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(Stubs, MovementKindChoosesTheTargetMenuText)
{
    message_noted(); // stand-in: which of the two texts is chosen
    for (uint8_t flags : {uint8_t(0x02), uint8_t(0xFD), uint8_t(0x00)}) {
        UnitType t;
        t.flags25 = flags;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().unit_type(3, t));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(3));
        bench.call(0x00F664);
        EXPECT_EQ(shown, (flags & 2) ? 0x0EF981u : 0x0EF995u);
        EXPECT_EQ(a(6), unit_type_record(3));
        EXPECT_EQ(bench.continued().back(), "continued at $00D448");
    }
}

} // namespace
