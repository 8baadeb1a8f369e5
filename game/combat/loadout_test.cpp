// The load-out screen with the game's menu engine and scripted pads: its refusals, the menu
// opened on the unit's load-out, the restricted kind and button sequence 4, the service at the
// level found on entry, the capacity bars and the entry drawer.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/combat/service_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace service_test;

constexpr uint32_t SCREEN = 0x00E110;
constexpr uint32_t RESTRICTED_TEST = 0x00E26C;
constexpr uint32_t OPTION_DRAW = 0x00E29A;
constexpr uint32_t BAR_DRAW = 0x00E32A;
constexpr uint32_t UNIT = 0xFFB000;     // unit 0, in hand
constexpr uint32_t SUPPLIER = 0xFFB018; // unit 1
constexpr uint32_t PICTURES = 0x00E31A;
constexpr uint32_t ICONS = 0x0C7568;
constexpr uint32_t SECOND_UNIT = 0xFFCD42;
constexpr uint32_t SAVED_LEVEL = 0xFFCDB2;
constexpr uint32_t LIST = 0xFFEC00;
constexpr uint32_t PICTURE_Y = 0xFFD114;

// Capacities of the four weapons of type 1 under load-outs 0-3, and their kinds: slot 1 holds
// the restricted kind, loaded only under load-out 3; slot 2 holds no weapon.
constexpr uint8_t KINDS[4] = {5, 0x21, 0, 0x81};
constexpr uint8_t CAPS[4][4] = {{3, 7, 8, 14}, {0, 0, 0, 2}, {9, 9, 9, 9}, {1, 15, 0, 255}};

uint32_t picture(unsigned loadout) { return 0x0A0000 + 0x100 * loadout; }

struct Loadout : ServiceBench {
    uint32_t level_d0 = 3, level_a0 = MAP_CELLS + 64 * 5 + 5; // level 3: the unit's own cell
    struct Unpack {
        uint32_t map, cell;
        uint16_t base;
        uint32_t width, height;
    };
    std::vector<Unpack> unpacks;
    std::map<std::string, uint32_t> seen; // values looked at inside the steps
    bool scripted_level = true;

    void SetUp() override
    {
        ServiceBench::SetUp();
        // The supply level is the supply tests' subject: here the screen's answer to each level.
        if (scripted_level) {
            // stand-ins: the screen's art, palette and printers are whole-screen work the cases note; the
            // supply level answers as the case sets
            bench.stand_in(0x00E686, [this] {
                m68k_regs.d[0] = level_d0;
                m68k_regs.a[0] = level_a0;
                set_z((level_d0 & 0xFF) == 0);
            });
        }
        // The screen's steps draw from art, glyphs, pictures and data pages of their own that
        // these tests do not lay out: each notes its turn and what it was handed.
        bench.stand_in(0x00A138, [this] { events.push_back("screen reset"); });
        bench.stand_in(0x005B1E, [this] {
            events.push_back("art " + hex(m68k_regs.a[0]));
            seen["ready at art"] = bench.peek8(0xFFCDA0);
            seen["window at art"] = bench.peek32(0xFFCD34);
            m68k_write16(0xC00000, 0xBEEF); // lands where the control word pointed
        });
        bench.stand_in(0x00829A, [this] {
            unpacks.push_back({m68k_regs.a[0], m68k_regs.a[1], static_cast<uint16_t>(m68k_regs.d[0]),
                               m68k_regs.d[1] & 0xFFFF, m68k_regs.d[2] & 0xFFFF});
            if (unpacks.size() == 1)
                seen["ready at plane"] = bench.peek8(0xFFCDA0);
            if ((m68k_regs.d[1] & 0xFFFF) == 20 && !seen.count("list count")) {
                seen["list count"] = bench.peek16(LIST);
                seen["list size"] = bench.peek16(LIST + 2);
                seen["list words"] = bench.peek32(LIST + 4);
                seen["list words 2"] = bench.peek32(LIST + 8);
                seen["steps"] = bench.peek16(0xFFCD30);
                seen["per row"] = bench.peek16(0xFFCD32);
                seen["window"] = bench.peek32(0xFFCD34);
            }
        });
        bench.stand_in(0x00816A, [this] {
            events.push_back("name " + hex(m68k_regs.a[0]) + " at " + hex(m68k_regs.a[1]) + " " +
                             std::to_string(m68k_regs.d[7]));
            seen["tile word"] = bench.peek16(0xFFCD04);
            seen["base word"] = bench.peek16(0xFFCD3E);
            seen["map cursor"] = bench.peek8(0xFFD1C8);
        });
        bench.stand_in(0x00F3E8, [this] {
            events.push_back("picture " + hex(m68k_regs.a[0]));
            bench.ram16(PICTURE_Y, 0x00C8); // where the scene set-up places it
        });
        bench.stand_in(0x00CF2A, [this] { events.push_back("data page"); });
        bench.stand_in(0x008284, [this] { events.push_back("palette " + hex(m68k_regs.a[0])); });
        bench.ram8(0xFFD1C8, 1);
        loadout_type();
        unit_in_hand(1);
    }

    void loadout_type(uint16_t price = 0, uint8_t ammo_price = 0)
    {
        bench.rom().clear();
        UnitType t;
        t.name = "LANCERS";
        t.full_supply = 10;
        t.full_strength = 10;
        t.price = price;
        t.weapons = {1, 2, 3, 4};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        for (unsigned s = 0; s < 4; ++s) {
            Weapon w;
            w.kind = KINDS[s];
            w.ammo_price = ammo_price;
            w.full_ammo = {CAPS[s][0], CAPS[s][1], CAPS[s][2], CAPS[s][3]};
            ASSERT_TRUE(bench.rom().weapon(s + 1, w));
        }
        ASSERT_TRUE(bench.rom().menu(0x00E260, {MenuItem::list(0, OPTION_DRAW, 0x00E29A)}));
        ASSERT_TRUE(bench.rom().longs(PICTURES, {picture(0), picture(1), picture(2), picture(3)}));
        for (uint32_t i = 0; i < 0xA0; ++i)
            ASSERT_TRUE(bench.rom().be16(ICONS + 2 * i, static_cast<uint16_t>(0x1000 + i)));
    }
    // Unit 0 of type 1 in hand, strength 10, supply 0, ammunition 1 a slot, load-out `loadout`
    // among other bits of +16.
    void unit_in_hand(unsigned loadout, uint8_t status = 0x0A)
    {
        unit(0, 5, 5, {1, 1, 1, 1});
        bench.ram8(UNIT + 4, status);
        bench.ram8(UNIT + 5, 0);
        bench.ram8(UNIT + 16, static_cast<uint8_t>(0x85 | (loadout << 5)));
        bench.ram32(0xFFCD0C, UNIT);
        bench.ram32(0xFFCD10, type_address(1));
    }
    void unit(int u, uint8_t row, uint8_t column, std::array<uint8_t, 4> ammo)
    {
        uint32_t a = unit_address(u);
        bench.ram8(a, row);
        bench.ram8(a + 1, column);
        bench.ram16(a + 2, 1);
        for (uint32_t k = 0; k < 4; ++k) {
            bench.ram8(a + 6 + k, ammo[k]);
            bench.ram8(a + 10 + k, 0xFF);
        }
    }
    uint32_t ammo() const { return bench.peek32(UNIT + 6); }
    static uint32_t full(unsigned loadout)
    {
        return static_cast<uint32_t>(CAPS[0][loadout] << 24 | CAPS[1][loadout] << 16 | CAPS[2][loadout] << 8 |
                                     CAPS[3][loadout]);
    }
    // The load-out pictures the menu drew, in order.
    std::vector<uint32_t> drawn() const
    {
        std::vector<uint32_t> v;
        for (const Unpack& u : unpacks)
            if (u.width == 20)
                v.push_back(u.map);
        return v;
    }
};

TEST_F(Loadout, TheScreenIsBuiltInItsOrderBeforeTheMenu)
{
    presses({}, BUTTON_A);
    EXPECT_EQ(went(SCREEN), "continued at $00A638");
    const std::vector<std::string> want = {
        "screen reset", "art $03B02C", "name $02B214 at $FF8182 7", "picture $02B214", "data page", "palette $0C7722",
    };
    ASSERT_GE(events.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6), want);
    EXPECT_EQ(events.back(), "map screen");
    // The colour buffer is held back while the art streams, from the control word $43A00000 on.
    EXPECT_EQ(seen["ready at art"], 0u);
    EXPECT_EQ(seen["ready at plane"], 1u);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
    EXPECT_EQ(seen["window at art"], 0x0000FFFFu);
    EXPECT_EQ(bench.vram(0x03A0), 0xBE);
    EXPECT_EQ(bench.vram(0x03A1), 0xEF);
    ASSERT_GE(unpacks.size(), 3u);
    EXPECT_EQ(unpacks[0].map, 0x03C304u);
    EXPECT_EQ(unpacks[0].cell, 0xFF8000u);
    EXPECT_EQ(unpacks[0].base, 0x801D);
    EXPECT_EQ(unpacks[0].width, 39u);
    EXPECT_EQ(unpacks[0].height, 27u);
    EXPECT_EQ(unpacks[1].map, 0x0C7A30u);
    EXPECT_EQ(unpacks[1].cell, 0xFF9000u);
    EXPECT_EQ(unpacks[1].base, 0x401D);
    EXPECT_EQ(unpacks[1].width, 39u);
    EXPECT_EQ(unpacks[1].height, 27u);
    EXPECT_EQ(seen["tile word"], 0x8148u);
    EXPECT_EQ(seen["base word"], 0xC607u);
    EXPECT_EQ(seen["map cursor"], 0u);
    EXPECT_EQ(bench.peek16(PICTURE_Y), 0x00D0);
    // The menu: four load-outs of a word each, one entry visible at row 0, column 18.
    EXPECT_EQ(seen["list count"], 4u);
    EXPECT_EQ(seen["list size"], 2u);
    EXPECT_EQ(seen["list words"], 0x00000001u);
    EXPECT_EQ(seen["list words 2"], 0x00020003u);
    EXPECT_EQ(seen["steps"], 1u);
    EXPECT_EQ(seen["per row"], 1u);
    EXPECT_EQ(seen["window"], 0x12000101u);
    EXPECT_EQ(unpacks[2].cell, 0xFF8000u + 2 * 18);
    EXPECT_EQ(unpacks[2].base, 0x801D);
    EXPECT_EQ(unpacks[2].height, 17u);
}

TEST_F(Loadout, RefusalsBeforeTheScreen)
{
    struct Case {
        uint32_t level;
        uint8_t status;
        const char* message;
        bool stored; // $FFCD42 and $FFCDB2 written
    } cases[] = {
        {0, 0x0A, "message $0EF75F", false},
        {0, 0x2A, "message $0EF75F", false}, // the supply test comes first
        {3, 0x2A, "message $0EF77A", true},
        {0x82, 0x2A, "message $0EF77A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + std::to_string(c.level));
        events.clear();
        unit_in_hand(1, c.status);
        bench.ram32(SECOND_UNIT, 0x11111111);
        bench.ram8(SAVED_LEVEL, 0x77);
        level_d0 = c.level;
        presses({}, BUTTON_A);
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
        EXPECT_EQ(events, std::vector<std::string>{c.message});
        EXPECT_EQ(bench.peek32(SECOND_UNIT), c.stored ? level_a0 : 0x11111111u);
        EXPECT_EQ(bench.peek8(SAVED_LEVEL), c.stored ? c.level : 0x77u);
        EXPECT_EQ(bench.peek8(UNIT + 5), 0);
        EXPECT_EQ(ammo(), 0x01010101u);
        EXPECT_EQ(frames, 0);
    }
}

TEST_F(Loadout, PagingAndChoosingServesForTheChosenLoadOut)
{
    struct Case {
        unsigned stored;
        std::vector<uint8_t> moves;
        unsigned chosen;
    } cases[] = {
        {0, {}, 0},           // never set: opens on the first
        {1, {}, 1},           // the unit's own, served again
        {1, {DOWN}, 2},
        {2, {UP, UP}, 0},
        {0, {DOWN, DOWN, UP}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        unpacks.clear();
        events.clear();
        unit_in_hand(c.stored);
        presses(c.moves, BUTTON_A);
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
        std::vector<uint32_t> pictures = drawn();
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures.front(), picture(c.stored)); // opened on the stored load-out
        EXPECT_EQ(pictures.back(), picture(c.chosen));
        EXPECT_EQ(bench.peek8(UNIT + 16), 0x85 | (c.chosen << 5));
        // Served at level 3: counter full, every slot filled to the chosen load-out's capacity.
        EXPECT_EQ(bench.peek8(UNIT + 5), 10);
        EXPECT_EQ(ammo(), full(c.chosen));
        EXPECT_EQ(events.back(), "map screen");
        EXPECT_EQ(bench.peek32(SECOND_UNIT), level_a0);
        EXPECT_EQ(bench.peek8(SAVED_LEVEL), 3);
    }
}

TEST_F(Loadout, AChangedLoadOutTradesTheOldRoundsForTheNew)
{
    // 2 a round x strength 10 = 20 tenths a round. Full under load-out 0 (3, 0, 9, 1 rounds):
    // refund 13 x 20 / 10 = 26. Load-out 1 (7, 0, 9, 15) costs 31 x 20 / 10 = 62: 36 net. The
    // same load-out again buys back what was refunded: nothing net.
    struct Case {
        std::vector<uint8_t> moves;
        unsigned chosen;
        uint32_t funds;
    } cases[] = {{{DOWN}, 1, 1000 - 36}, {{}, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        loadout_type(0, 2);
        unit_in_hand(0);
        bench.ram32(UNIT + 6, full(0));
        bench.ram8(UNIT + 5, 10);
        bench.ram32(ARMY, 1000);
        presses(c.moves, BUTTON_A);
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
        EXPECT_EQ(ammo(), full(c.chosen));
        EXPECT_EQ(bench.peek32(ARMY), c.funds);
        EXPECT_EQ(bench.peek8(0xFFCDB8), 1); // nothing refused
    }
}

TEST_F(Loadout, CancellingLeavesTheUnitAndTheFundsAsTheyWere)
{
    loadout_type(100, 20);
    unit_in_hand(2);
    bench.ram32(ARMY, 5000);
    presses({DOWN}, BUTTON_B);
    EXPECT_EQ(went(SCREEN), "continued at $00A638");
    EXPECT_EQ(bench.peek8(UNIT + 16), 0x85 | (2 << 5));
    EXPECT_EQ(bench.peek8(UNIT + 5), 0);
    EXPECT_EQ(ammo(), 0x01010101u);
    EXPECT_EQ(bench.peek32(ARMY), 5000u);
    EXPECT_EQ(events.back(), "map screen");
    EXPECT_EQ(std::count(events.begin(), events.end(), "map screen"), 1);
}

TEST_F(Loadout, TheRestrictedLoadOutAndButtonSequenceFour)
{
    // Load-out 3 loads the restricted kind (2 rounds in slot 1); sequence 4 is Down, Down, Down.
    struct Case {
        std::vector<uint8_t> seq4, seq3;
        std::vector<uint8_t> moves;
        bool served;
        uint8_t before = 0; // the match byte left by an earlier menu
    } cases[] = {
        {{RIGHT, RIGHT, LEFT}, {DOWN, DOWN, DOWN}, {DOWN, DOWN, DOWN}, false}, // match 3: refused
        {{DOWN, DOWN, DOWN}, {UP}, {DOWN, DOWN, DOWN}, true},                 // match 4: accepted
        {{DOWN, DOWN}, {UP}, {DOWN, UP, DOWN, DOWN, DOWN}, false},             // not from the start
        {{UP, UP, UP}, {UP}, {DOWN, DOWN, DOWN}, false, 4},                     // this menu's match only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        events.clear();
        unpacks.clear();
        loadout_type();
        sequence(4, c.seq4);
        sequence(3, c.seq3);
        unit_in_hand(0);
        bench.ram8(SEQUENCE_MATCH, c.before);
        presses(c.moves, BUTTON_A);
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
        ASSERT_FALSE(drawn().empty());
        EXPECT_EQ(drawn().back(), picture(3));
        if (c.served) {
            EXPECT_EQ(bench.peek8(SEQUENCE_MATCH), 4);
            EXPECT_EQ(bench.peek8(UNIT + 16), 0x85 | (3 << 5));
            EXPECT_EQ(ammo(), full(3));
            EXPECT_EQ(events.back(), "map screen");
        } else {
            EXPECT_NE(bench.peek8(SEQUENCE_MATCH), 4);
            EXPECT_EQ(bench.peek8(UNIT + 16), 0x85);
            EXPECT_EQ(ammo(), 0x01010101u);
            EXPECT_EQ(bench.peek8(UNIT + 5), 0);
            // The map screen comes back before the message.
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], "map screen");
            EXPECT_EQ(events.back(), "message $0EF795");
        }
    }
}

TEST_F(Loadout, TheServiceRunsAtTheLevelFoundOnEntry)
{
    // $82: the supplier's stock pays (strength 5 x 40); it earns 2 experience for the service.
    loadout_type(0, 10);
    unit(1, 5, 6, {40, 0, 0, 0});
    bench.ram8(SUPPLIER + 4, 0x05);
    bench.ram8(SUPPLIER + 14, 7);
    unit_in_hand(0);
    bench.ram32(ARMY, 3);
    level_d0 = 0x82;
    level_a0 = SUPPLIER;
    presses({DOWN}, BUTTON_A);
    EXPECT_EQ(went(SCREEN), "continued at $00A638");
    EXPECT_EQ(bench.peek32(SECOND_UNIT), SUPPLIER);
    EXPECT_EQ(bench.peek8(SAVED_LEVEL), 0x82);
    EXPECT_EQ(bench.peek8(SUPPLIER + 14), 9);
    EXPECT_EQ(bench.peek32(ARMY), 3u); // the army pays nothing in supplier mode
    // Load-out 1 (7, 0, 9, 15 rounds) at 10 x strength 10 = 100 tenths a round: the stock 200
    // and the refund of the 4 rounds held (40) pay for 7 + 0 + 9 and then 8 of the 15.
    EXPECT_EQ(bench.peek8(UNIT + 16), 0x85 | (1 << 5));
    EXPECT_EQ(bench.peek8(UNIT + 5), 10);
    EXPECT_EQ(ammo(), 0x07000908u);
    EXPECT_EQ(bench.peek8(SUPPLIER + 6), 0); // 240 - 240 left: 0 a strength point
}

// The unit on the map with the real supply level: an own site of its kind serves it in full.
struct LoadoutOnTheMap : Loadout {
    void SetUp() override
    {
        scripted_level = false;
        Loadout::SetUp();
        bench.ram8(0xFFCC17, 3);
        bench.ram8(ARMY + 8, 1);
    }
    void stands_on(uint8_t code)
    {
        bench.ram8(MAP_CELLS + 64u * 5 + 5, code);
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(0xFFD000 + i, bench.peek8(UNIT + i));
    }
};

TEST_F(LoadoutOnTheMap, AnOwnSiteServesTheChosenLoadOutAndAPlainCellRefuses)
{
    unit_in_hand(0);
    stands_on(29); // the army's own site
    presses({DOWN, DOWN}, BUTTON_A);
    EXPECT_EQ(went(SCREEN), "continued at $00A638");
    EXPECT_EQ(bench.peek32(SECOND_UNIT) & 0xFFFFFF, MAP_CELLS + 64u * 5 + 5);
    EXPECT_EQ(bench.peek8(SAVED_LEVEL), 3);
    EXPECT_EQ(bench.peek8(UNIT + 16), 0x85 | (2 << 5));
    EXPECT_EQ(ammo(), full(2));
    EXPECT_EQ(bench.peek8(UNIT + 5), 10);

    events.clear();
    unit_in_hand(0);
    stands_on(1); // no site, and no supplier in the army
    presses({}, BUTTON_A);
    EXPECT_EQ(went(SCREEN), "continued at $00A638");
    EXPECT_EQ(events, std::vector<std::string>{"message $0EF75F"});
    EXPECT_EQ(ammo(), 0x01010101u);
}

// The icon bar of one slot: the kind's icon, up to 14 times, past seven on the row above.
TEST_F(Loadout, CapacityBars)
{
    struct Case {
        uint8_t kind, cap;
        int icon;          // -1: nothing drawn
        unsigned on_row, above;
    } cases[] = {
        {0, 9, -1, 0, 0},      {1, 0, 0, 0, 0},     {1, 1, 0, 1, 0},   {5, 7, 4, 7, 0},
        {5, 8, 4, 7, 1},       {5, 13, 4, 7, 6},    {5, 14, 4, 7, 7},  {5, 15, 4, 7, 7},
        {5, 255, 4, 7, 7},     {0x81, 3, 0x20, 3, 0}, {0x80, 3, 0x7F, 3, 0}, {0xFF, 2, 0x9E, 2, 0},
        {0x7F, 2, 0x7E, 2, 0},
    };
    const uint32_t at = 0xFF86BC; // slot 2's bar, row 13, column 30
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.cap));
        bench.rom().clear();
        for (uint32_t i = 0; i < 0xA0; ++i)
            ASSERT_TRUE(bench.rom().be16(ICONS + 2 * i, static_cast<uint16_t>(0x1000 + i)));
        UnitType t;
        t.weapons = {0, 0, 9, 0};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        Weapon w;
        w.kind = c.kind;
        w.full_ammo = {0, 0, c.cap, 0};
        ASSERT_TRUE(bench.rom().weapon(9, w));
        bench.ram32(0xFFCD10, type_address(1));
        bench.ram_fill(0xFF8000, 0x1000, 0);
        m68k_regs.d[0] = 2;
        m68k_regs.d[1] = 4;
        m68k_regs.a[1] = at;
        ASSERT_TRUE(bench.call_keeping(BAR_DRAW, ExitContract{"d6/d7/a0/a1/a2/a6", "", std::nullopt}));
        uint16_t tile = static_cast<uint16_t>(0x1000 + (c.icon < 0 ? 0 : c.icon));
        for (uint32_t k = 0; k < 16; ++k) {
            EXPECT_EQ(bench.peek16(at + 2 * k), k < c.on_row ? tile : 0) << "row cell " << k;
            EXPECT_EQ(bench.peek16(at - 128 + 2 * k), k < c.above ? tile : 0) << "above cell " << k;
        }
        uint32_t end = c.above ? at - 128 + 2 * c.above : at + 2 * c.on_row;
        EXPECT_EQ(m68k_regs.a[1], end);
        EXPECT_EQ(m68k_regs.a[0], type_address(1));
        EXPECT_EQ(m68k_regs.a[2], WEAPON_TABLE + 9 * WEAPON_SIZE);
        if (c.icon >= 0) {
            EXPECT_EQ(m68k_regs.a[6], ICONS + 2u * static_cast<uint32_t>(c.icon));
        }
    }
}

TEST_F(Loadout, RestrictedTestOverTheFourSlots)
{
    struct Case {
        std::array<uint8_t, 4> kinds;
        std::array<uint8_t, 4> caps; // under load-out 1
        bool restricted;
        uint32_t advanced; // A0 past the type
    } cases[] = {
        {{5, 6, 7, 8}, {1, 1, 1, 1}, false, 8},
        {{5, 6, 0x21, 8}, {1, 1, 1, 1}, true, 4},
        {{0x21, 0, 0, 0}, {1, 0, 0, 0}, true, 0},
        {{0, 0, 0, 0x21}, {0, 0, 0, 255}, true, 6},
        {{0x21, 0x21, 0x21, 0x21}, {0, 0, 0, 0}, false, 8}, // loaded only under other load-outs
        {{0xA1, 0x20, 0x22, 0x01}, {9, 9, 9, 9}, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advanced);
        bench.rom().clear();
        UnitType t;
        t.weapons = {1, 2, 3, 4};
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        for (unsigned s = 0; s < 4; ++s) {
            Weapon w;
            w.kind = c.kinds[s];
            w.full_ammo = {7, c.caps[s], 7, 7};
            ASSERT_TRUE(bench.rom().weapon(s + 1, w));
        }
        m68k_regs.a[0] = type_address(1);
        m68k_regs.d[0] = 0xFFFF0001; // the word counts
        ASSERT_TRUE(bench.call_keeping(RESTRICTED_TEST,
                                       ExitContract{"d1/d6/d7/a0/a6", c.restricted ? "Z0" : "Z1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[1], c.restricted ? 1u : 0u);
        EXPECT_EQ(m68k_regs.a[0], type_address(1) + c.advanced);
    }
}

TEST_F(Loadout, RestrictedTestTakesTheIndexOffsetAsASignedWord)
{
    // Index $1000: 14 x $1000 = $E000, added as -$2000 from the table.
    bench.rom().clear();
    UnitType t;
    t.weapons = {0x1000, 0, 0, 0};
    ASSERT_TRUE(bench.rom().unit_type(1, t));
    ASSERT_TRUE(bench.rom().bytes(WEAPON_TABLE - 0x2000, {0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}));
    m68k_regs.a[0] = type_address(1);
    m68k_regs.d[0] = 2;
    ASSERT_TRUE(bench.call(RESTRICTED_TEST));
    EXPECT_EQ(m68k_regs.d[1], 1u);
}

TEST_F(Loadout, TheEntryDrawerShowsOneLoadOut)
{
    std::vector<std::pair<uint32_t, uint32_t>> names;
    // The name printer draws from the weapon names of its own tests: here the slot and cell.
    bench.stand_in(0x00CA50, [&names] { names.emplace_back(m68k_regs.d[0] & 0xFFFF, m68k_regs.a[1]); });
    bench.ram_fill(0xFF8000, 0x1000, 0);
    bench.ram16(0xFFEC08, 2);
    m68k_regs.a[0] = 0xFFEC08;
    m68k_regs.a[1] = 0xFF8024;
    ASSERT_TRUE(bench.call_keeping(OPTION_DRAW, ExitContract{"d0-d2/d6/d7/a0-a2/a6", "", std::nullopt}));
    ASSERT_EQ(unpacks.size(), 1u);
    EXPECT_EQ(unpacks[0].map, picture(2));
    EXPECT_EQ(unpacks[0].cell, 0xFF8024u);
    EXPECT_EQ(unpacks[0].base, 0x801D);
    EXPECT_EQ(unpacks[0].width, 20u);
    EXPECT_EQ(unpacks[0].height, 17u);
    // Load-out 2: slot 0 holds 8 (7 and 1 above), slot 1 none, slot 2 no weapon, slot 3 none.
    EXPECT_EQ(bench.peek16(0xFF84BC + 12), 0x1004);
    EXPECT_EQ(bench.peek16(0xFF84BC + 14), 0);
    EXPECT_EQ(bench.peek16(0xFF84BC - 128), 0x1004);
    EXPECT_EQ(bench.peek16(0xFF84BC - 126), 0);
    for (uint32_t row : {0xFF85BCu, 0xFF86BCu, 0xFF87BCu}) {
        EXPECT_EQ(bench.peek16(row), 0) << hex(row);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0, 0xFF84AC}, {1, 0xFF85AC}, {2, 0xFF86AC}, {3, 0xFF87AC}};
    EXPECT_EQ(names, want);
}

TEST_F(Loadout, TheEntryDrawerWithTheNamePrinterKeepsItsRegisters)
{
    bench.ram_fill(0xFF8000, 0x1000, 0);
    bench.ram16(0xFFEC08, 1);
    m68k_regs.a[0] = 0xFFEC08;
    m68k_regs.a[1] = 0xFF8024;
    EXPECT_TRUE(bench.call_keeping(OPTION_DRAW, ExitContract{"d0-d2/d6/d7/a0-a2/a6", "", std::nullopt}));
    // Slot 0's seven rounds under load-out 1 on one row, slot 3's fifteen in two.
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(bench.peek16(0xFF84BC + 2 * k), 0x1004);
        EXPECT_EQ(bench.peek16(0xFF87BC + 2 * k), 0x1020);
        EXPECT_EQ(bench.peek16(0xFF87BC - 128 + 2 * k), 0x1020);
    }
    EXPECT_EQ(bench.peek16(0xFF84BC - 128), 0);
}

// Layouts: the instructions run from each entry tile it up to the next routine, with the calls
// at their sites and the returning routines inside their exit contracts.
TEST_F(Loadout, EveryRoutineFitsItsAddresses)
{
    auto screen = [](uint32_t level, uint8_t status, std::vector<uint8_t> moves, uint8_t last, bool match) {
        return [=](Loadout& t) {
            t.loadout_type();
            if (match)
                t.sequence(4, {DOWN, DOWN, DOWN});
            t.unit_in_hand(0, status);
            t.level_d0 = level;
            t.presses(moves, last);
        };
    };
    const std::vector<std::function<void(Loadout&)>> screens = {
        screen(0, 0x0A, {}, BUTTON_A, false),
        screen(3, 0x2A, {}, BUTTON_A, false),
        screen(3, 0x0A, {DOWN}, BUTTON_B, false),
        screen(3, 0x0A, {DOWN}, BUTTON_A, false),
        screen(3, 0x0A, {DOWN, DOWN, DOWN}, BUTTON_A, false),
        screen(3, 0x0A, {DOWN, DOWN, DOWN}, BUTTON_A, true),
    };
    check_layout(*this, "unit_loadout_screen", SCREEN, 0x00E260, screens, [&](size_t) {
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
    });

    // The restricted test: found in slot 1, none, and a restricted kind not loaded.
    auto kinds = [](std::array<uint8_t, 4> k, uint8_t cap) {
        return [=](Loadout& t) {
            t.bench.rom().clear();
            UnitType u;
            u.weapons = {1, 2, 3, 4};
            ASSERT_TRUE(t.bench.rom().unit_type(1, u));
            for (unsigned s = 0; s < 4; ++s) {
                Weapon w;
                w.kind = k[s];
                w.full_ammo = {cap, cap, cap, cap};
                ASSERT_TRUE(t.bench.rom().weapon(s + 1, w));
            }
            m68k_regs.a[0] = type_address(1);
            m68k_regs.d[0] = 1;
        };
    };
    check_layout<Loadout>(*this, "loadout_restricted_test", RESTRICTED_TEST, OPTION_DRAW,
                 {kinds({5, 0x21, 0, 0}, 2), kinds({5, 6, 7, 8}, 2), kinds({0x21, 0x21, 0x21, 0x21}, 0)},
                 [&](size_t) { EXPECT_TRUE(bench.call(RESTRICTED_TEST)); });

    auto option = [](uint16_t v) {
        return [=](Loadout& t) {
            t.loadout_type();
            t.bench.ram16(0xFFEC06, v);
            m68k_regs.a[0] = 0xFFEC06;
            m68k_regs.a[1] = 0xFF8024;
        };
    };
    check_layout<Loadout>(*this, "loadout_option_draw", OPTION_DRAW, PICTURES, {option(0), option(3)},
                 [&](size_t) { EXPECT_TRUE(bench.call(OPTION_DRAW)); });

    // The bar: no weapon, no rounds, one row, two rows past the cap, the high kinds.
    auto bar = [](uint8_t kind, uint8_t cap) {
        return [=](Loadout& t) {
            t.bench.rom().clear();
            UnitType u;
            u.weapons = {3, 3, 3, 3};
            ASSERT_TRUE(t.bench.rom().unit_type(1, u));
            Weapon w;
            w.kind = kind;
            w.full_ammo = {cap, cap, cap, cap};
            ASSERT_TRUE(t.bench.rom().weapon(3, w));
            m68k_regs.d[0] = 1;
            m68k_regs.d[1] = 2;
            m68k_regs.a[1] = 0xFF85BC;
        };
    };
    check_layout<Loadout>(*this, "loadout_bar_draw", BAR_DRAW, 0x00E38C,
                 {bar(0, 3), bar(4, 0), bar(0x81, 3), bar(4, 15), bar(0x7F, 8)},
                 [&](size_t) { EXPECT_TRUE(bench.call(BAR_DRAW)); });
}

TEST_F(Loadout, TheScreensCallsLeaveFromTheirSites)
{
    presses({}, BUTTON_A);
    std::vector<uint32_t> sites;
    {
        kit::LayoutRecorder layout(SCREEN);
        EXPECT_EQ(went(SCREEN), "continued at $00A638");
        for (const auto& call : layout.calls_from(SCREEN, 0x00E260))
            sites.push_back(call.site);
    }
    const std::vector<uint32_t> want = {0x00E110, 0x00E12E, 0x00E14E, 0x00E16E, 0x00E186, 0x00E1A6, 0x00E1AE,
                                        0x00E1B8, 0x00E1C2, 0x00E200, 0x00E204, 0x00E220, 0x00E22C, 0x00E254,
                                        0x00E258};
    EXPECT_EQ(sites, want);
}

} // namespace
