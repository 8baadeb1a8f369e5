// Unit availability by date, the per-kind production list by country and level, and the
// production screen granting, offering and adopting new types against the funds.
#include "game/map_screen/map_screen_test_support.h"
#include "game/testing/encoders.h"
#include "game/testing/image_records.h"
#include "game/unit_menus/unit_menus_routines.h"

namespace {

using namespace map_screen_test;

constexpr uint8_t COUNTRY = 2;

struct Dev {
    int8_t level = 0;
    uint16_t price = 0;
    uint8_t year = 0, month = 0;
    uint8_t builder = 0;
    int16_t prerequisite = -1;
    uint8_t mask = 0;
};

struct Production : ScreenBench {
    void SetUp() override
    {
        ScreenBench::SetUp();
        // Builder group 1 admits country 2, group 2 only country 3.
        std::vector<uint32_t> masks(23, 0);
        masks[1] = 1u << COUNTRY;
        masks[2] = 1u << 3;
        ASSERT_TRUE(bench.rom().longs(BUILDER_MASKS, masks));
        // Country 2's counts: kind 5 three types, 6 one, 7 none, 8 two (not on the map), 9 two, 10 one.
        std::vector<uint8_t> row(KIND_ROW, 0);
        row[5] = 3, row[6] = 1, row[7] = 0, row[8] = 2, row[9] = 2, row[10] = 1;
        ASSERT_TRUE(bench.rom().bytes(KIND_POSITION_COUNTS + KIND_ROW * COUNTRY, row));
        // Kinds 5, 6, 7, 9, 10 permitted; 8 not.
        bench.ram8(PERMITTED_KINDS, 0xE0);
        bench.ram8(PERMITTED_KINDS + 1, 0x06);
        current_army(0);
        bench.ram8(army_record(0) + army::COUNTRY, COUNTRY);
        bench.ram8(army_record(0) + army::CONTROL, army::CONTROL_PLAYER);
        for (unsigned a = 1; a < ARMY_COUNT; ++a)
            bench.ram8(army_record(a) + army::COUNTRY, 10);
    }
    void type(unsigned t, uint8_t kind, const Dev& d)
    {
        UnitType u;
        u.name = "TYPE";
        u.kind = kind;
        ASSERT_TRUE(bench.rom().unit_type(t, u));
        ASSERT_TRUE(bench.rom().bytes(dev_record(t), {static_cast<uint8_t>(d.level), 0, static_cast<uint8_t>(d.price >> 8),
                                                      static_cast<uint8_t>(d.price), d.year, d.month, d.builder, 0,
                                                      static_cast<uint8_t>(d.prerequisite >> 8),
                                                      static_cast<uint8_t>(d.prerequisite), d.mask, 0}));
    }
    // The entry of type t as the bitmap's layout gives it.
    void set_entry(unsigned t, uint8_t v)
    {
        uint32_t a = AVAILABILITY_BITMAP + t / 4;
        unsigned s = 2 * (t % 4);
        bench.ram8(a, static_cast<uint8_t>((bench.peek8(a) & ~(3u << s)) | (v << s)));
    }
    uint8_t entry(unsigned t) const { return (bench.peek8(AVAILABILITY_BITMAP + t / 4) >> (2 * (t % 4))) & 3; }
    uint16_t slot(unsigned kind, unsigned position) const { return bench.peek16(PRODUCTION_SLOTS + 8 * kind + 2 * position); }
    void slots(unsigned kind, std::vector<uint16_t> words)
    {
        for (unsigned i = 0; i < words.size(); ++i)
            bench.ram16(PRODUCTION_SLOTS + 8 * kind + 2 * i, words[i]);
    }
    void date(uint8_t year, uint8_t month, uint8_t day)
    {
        bench.ram8(DATE_YEAR, year);
        bench.ram8(DATE_MONTH, month);
        bench.ram8(DATE_DAY, day);
    }
};

TEST_F(Production, EntriesTwoBitsATypeLowestFirst)
{
    struct Case {
        uint16_t type;
        uint8_t value;
        uint32_t byte;
        uint8_t bits;
    } cases[] = {{0, 1, 0, 0x01}, {5, 3, 1, 0x0C}, {6, 1, 1, 0x10}, {7, 3, 1, 0xC0}, {689, 1, 172, 0x04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        bench.ram_fill(AVAILABILITY_BITMAP, 184, 0);
        m68k_regs.d[0] = 0xABCD0000u | c.type;
        m68k_regs.d[1] = 0x11111100u | c.value;
        ASSERT_TRUE(bench.call_keeping(0x009A28, {"d0", "", {}}));
        EXPECT_EQ(bench.peek8(AVAILABILITY_BITMAP + c.byte), c.bits);
        EXPECT_EQ(d(0), 0xABCD0000u | (c.type / 4u));
        // Reading it back, with neighbours set around it.
        bench.ram8(AVAILABILITY_BITMAP + c.byte, static_cast<uint8_t>(bench.peek8(AVAILABILITY_BITMAP + c.byte) | (~(3u << (2 * (c.type % 4))) & 0xAA)));
        m68k_regs.d[0] = 0x55550000u | c.type;
        ASSERT_TRUE(bench.call_keeping(0x009A06, {"d0", "", {}}));
        EXPECT_EQ(d(0), 0x55550000u | c.value);
    }
    // Setting replaces only the type's own pair.
    bench.ram8(AVAILABILITY_BITMAP + 1, 0xFF);
    m68k_regs.d[0] = 6;
    m68k_regs.d[1] = 0;
    ASSERT_TRUE(bench.call(0x009A28));
    EXPECT_EQ(bench.peek8(AVAILABILITY_BITMAP + 1), 0xCF);
}

TEST_F(Production, UpdatePassMarksTypesDatedBeforeTheCurrentMonth)
{
    type(1, 5, {0, 0, 41, 6});
    type(2, 5, {0, 0, 41, 5});
    type(3, 5, {0, 0, 40, 12});
    type(4, 5, {0, 0, 41, 7});
    type(689, 5, {0, 0, 42, 1});
    date(41, 6, 3);
    bench.ram_fill(AVAILABILITY_BITMAP, 192, 0xFF);
    ASSERT_TRUE(bench.call_keeping(0x00982C, {"d0-d1/d6-d7/a6", "", {}}));
    EXPECT_EQ(entry(1), 0);
    EXPECT_EQ(entry(2), 1);
    EXPECT_EQ(entry(3), 1);
    EXPECT_EQ(entry(4), 0);
    EXPECT_EQ(entry(689), 0);
    EXPECT_EQ(entry(0), 1); // dated 0
    EXPECT_EQ(entry(690), 0);
    EXPECT_EQ(bench.peek8(AVAILABILITY_BITMAP + 183) & 0xF0, 0); // types 734, 735: cleared
    EXPECT_EQ(bench.peek8(0xFFCAB8), 0xFF);                      // not part of the bitmap
    EXPECT_EQ(bench.peek8(0xFFCABF), 0xFF);
}

TEST_F(Production, MarkPassSkipsBuilderGroupZeroAndRevivesRetiredTypes)
{
    type(1, 5, {0, 0, 40, 1, 0});  // group 0, date passed: untouched
    type(2, 5, {0, 0, 40, 1, 0});
    type(3, 5, {0, 0, 40, 1, 4});  // retired, date passed: 1 again
    type(4, 5, {0, 0, 41, 6, 4});  // the current month: kept
    type(5, 5, {0, 0, 40, 1, 4});  // not introduced yet: 1
    date(41, 6, 3);
    set_entry(1, 0);
    set_entry(2, 3);
    set_entry(3, 3);
    set_entry(4, 3);
    set_entry(5, 0);
    ASSERT_TRUE(bench.call_keeping(0x009868, {"d0-d1/d6-d7/a6", "", {}}));
    EXPECT_EQ(entry(1), 0);
    EXPECT_EQ(entry(2), 3);
    EXPECT_EQ(entry(3), 1);
    EXPECT_EQ(entry(4), 3);
    EXPECT_EQ(entry(5), 1);
    EXPECT_EQ(entry(0), 0); // group 0
}

TEST_F(Production, ListByCountryKindAndLevel)
{
    // Kind 5, count 3: levels 0, 1, 2, 4, 6 in type order.
    type(10, 5, {0, 0, 0, 0, 1});
    type(11, 5, {1, 0, 0, 0, 1});
    type(12, 5, {2, 0, 0, 0, 1});
    type(13, 5, {4, 0, 0, 0, 1});
    type(14, 5, {6, 0, 0, 0, 1});
    // Kind 6, count 1: equal dates, the later type stays; an earlier date does not displace.
    type(20, 6, {0, 0, 40, 1, 1});
    type(21, 6, {0, 0, 40, 1, 1});
    type(22, 6, {0, 0, 39, 5, 1});
    type(23, 6, {1, 0, 41, 1, 1});
    type(30, 7, {0, 0, 0, 0, 1});  // count 0
    type(31, 8, {0, 0, 0, 0, 1});  // kind not on the map
    type(32, 9, {0, 0, 0, 0, 1});  // retired
    type(33, 9, {-1, 0, 0, 0, 1}); // negative level
    type(34, 9, {0, 0, 0, 0, 2});  // another country's builder group
    type(35, 9, {1, 0, 0, 0, 1});  // position 0 empty: the level is the position
    type(40, 10, {2, 0, 0, 0, 1});
    type(41, 10, {1, 0, 45, 1, 1}); // below position 0's level
    for (unsigned t : {10, 11, 12, 13, 14, 20, 21, 22, 23, 30, 31, 33, 34, 35, 40, 41})
        set_entry(t, 1);
    set_entry(32, 3);
    bench.ram_fill(PRODUCTION_SLOTS, 512, 0x12);
    m68k_regs.d[1] = 0x1234;
    ASSERT_TRUE(bench.call_keeping(0x00989A, {"d0/d2-d7/a2-a6", "", {}}));
    std::vector<uint16_t> expected(256, 0xFFFF);
    expected[4 * 5 + 0] = 13;
    expected[4 * 5 + 2] = 14;
    expected[4 * 6 + 0] = 23;
    expected[4 * 9 + 1] = 35;
    expected[4 * 10 + 0] = 40;
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(bench.peek16(PRODUCTION_SLOTS + 2 * i), expected[i]) << "kind " << i / 4 << " position " << i % 4;
}

TEST_F(Production, ListOfOneKeepsTheLaterDatedType)
{
    type(20, 6, {0, 0, 40, 1, 1});
    type(21, 6, {0, 0, 40, 1, 1});
    type(22, 6, {0, 0, 39, 5, 1});
    set_entry(20, 1), set_entry(21, 1), set_entry(22, 1);
    ASSERT_TRUE(bench.call(0x00989A));
    EXPECT_EQ(slot(6, 0), 21);
}

// The production screen with a stand-in window that answers `answer` and notes its entry.
struct Screen : Production {
    struct Offer {
        uint16_t position;
        uint8_t mode;
        uint32_t type_record, dev_record, slots;
        uint16_t kind;
    };
    std::vector<Offer> offers;
    uint8_t answer = 1;
    void SetUp() override
    {
        Production::SetUp();
        bench.stand_in(0x0095E8, [this] {
            offers.push_back({static_cast<uint16_t>(d(0)), static_cast<uint8_t>(d(1)), m68k_regs.a[4], m68k_regs.a[6],
                              bench.peek32(OFFER_SLOTS), bench.peek16(OFFER_KIND)});
            m68k_regs.d[0] = answer;
        });
        date(41, 6, 28); // a chance of 1 in 1
        bench.ram_fill(PRODUCTION_SLOTS, 512, 0xFF);
        bench.ram32(army_record(0) + army::FUNDS, 1000);
    }
    void computer() { bench.ram8(army_record(0) + army::CONTROL, army::CONTROL_COMPUTER); }
    uint32_t funds() const { return bench.peek32(army_record(0) + army::FUNDS); }
};

TEST_F(Screen, NegativeLevelIsGrantedWithoutOfferOrCharge)
{
    type(50, 5, {-1, 300, 41, 6, 1});
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu);
        set_entry(50, 0);
        if (cpu)
            computer();
        ASSERT_TRUE(bench.call(0x0093FC));
        EXPECT_EQ(entry(50), 1);
        EXPECT_TRUE(offers.empty());
        EXPECT_EQ(funds(), 1000u);
    }
}

TEST_F(Screen, NothingOnTheLastDaysOfTheMonth)
{
    type(50, 5, {-1, 0, 41, 6, 1});
    type(51, 5, {0, 0, 41, 1, 1});
    for (uint8_t day : {uint8_t(29), uint8_t(30), uint8_t(31)}) {
        date(41, 6, day);
        ASSERT_TRUE(bench.call(0x0093FC));
        EXPECT_EQ(entry(50), 0);
        EXPECT_TRUE(offers.empty());
    }
    // Day 1: a chance of 1 in 28 by the random word.
    date(41, 6, 1);
    bench.ram16(RANDOM_HIGH, 57);
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(entry(50), 0);
    bench.ram16(RANDOM_HIGH, 56);
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(entry(50), 1);
    ASSERT_EQ(offers.size(), 1u);
}

TEST_F(Screen, TestsBeforeTheOffer)
{
    type(51, 5, {0, 0, 41, 7, 1});          // next month
    type(52, 5, {0, 0, 41, 6, 2});          // another country's group
    type(53, 8, {0, 0, 41, 6, 1});          // kind not on the map
    type(54, 7, {0, 0, 41, 6, 1});          // count 0
    type(55, 5, {0, 0, 41, 6, 1, 56});      // prerequisite 56 not introduced
    type(57, 5, {0, 0, 41, 6, 1, 0, 0x05}); // campaign mask not all set
    bench.ram8(CAMPAIGN_BYTE, 0x04);
    set_entry(51, 0);
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_TRUE(offers.empty());
    for (unsigned t : {51, 52, 53, 54, 55, 57})
        EXPECT_EQ(entry(t), 0) << t;
}

TEST_F(Screen, PlayerOffersInFillReplaceAndAppendModes)
{
    type(60, 5, {0, 200, 41, 6, 1});  // fill position 0
    type(61, 9, {0, 0, 40, 1, 1});    // on the list of kind 9 at position 0
    type(62, 9, {0, 150, 41, 6, 1});  // replaces it
    type(63, 6, {0, 0, 40, 1, 1});    // kind 6, count 1
    type(64, 6, {1, 100, 41, 6, 1});  // one past the count: append
    set_entry(61, 1);
    set_entry(63, 1);
    slots(9, {61, 0xFFFF, 0xFFFF, 0xFFFF});
    slots(6, {63, 0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_TRUE(bench.call(0x0093FC));
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].mode, MODE_FILL);
    EXPECT_EQ(offers[0].position, 0);
    EXPECT_EQ(offers[0].kind, 5);
    EXPECT_EQ(offers[0].slots & 0xFFFFFF, PRODUCTION_SLOTS + 40);
    EXPECT_EQ(offers[0].type_record, unit_type_record(60));
    EXPECT_EQ(offers[0].dev_record, dev_record(60));
    EXPECT_EQ(offers[1].mode, MODE_REPLACE);
    EXPECT_EQ(offers[1].position, 0);
    EXPECT_EQ(offers[1].kind, 9);
    EXPECT_EQ(offers[2].mode, MODE_APPEND);
    EXPECT_EQ(offers[2].position, 0); // count - 1
    EXPECT_EQ(offers[2].kind, 6);
    // All accepted: charged, introduced; the replaced type retired; the lists rebuilt.
    EXPECT_EQ(funds(), 1000u - 200 - 150 - 100);
    EXPECT_EQ(entry(60), 1);
    EXPECT_EQ(entry(61), 3);
    EXPECT_EQ(entry(62), 1);
    EXPECT_EQ(entry(63), 1); // an append retires nothing
    EXPECT_EQ(entry(64), 1);
    EXPECT_EQ(slot(5, 0), 60);
    EXPECT_EQ(slot(9, 0), 62);
    EXPECT_EQ(slot(6, 0), 64);
}

TEST_F(Screen, DeclinedReplacementIsRetiredDeclinedFillStaysOpen)
{
    answer = 0;
    type(60, 5, {0, 200, 41, 6, 1});
    type(61, 9, {0, 0, 40, 1, 1});
    type(62, 9, {0, 150, 41, 6, 1});
    type(63, 6, {0, 0, 40, 1, 1});
    type(64, 6, {1, 100, 41, 6, 1});
    set_entry(61, 1);
    set_entry(63, 1);
    slots(9, {61, 0xFFFF, 0xFFFF, 0xFFFF});
    slots(6, {63, 0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_TRUE(bench.call(0x0093FC));
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(funds(), 1000u);
    EXPECT_EQ(entry(60), 0);
    EXPECT_EQ(entry(61), 1);
    EXPECT_EQ(entry(62), 3);
    EXPECT_EQ(entry(64), 0);
}

TEST_F(Screen, OfferNeedsThePositionBeforeFilled)
{
    type(65, 5, {1, 0, 41, 6, 1}); // position 1 with position 0 empty
    type(66, 5, {4, 0, 41, 6, 1}); // beyond the count
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(entry(65), 0);
    EXPECT_EQ(entry(66), 0);
}

TEST_F(Screen, ComputerArmyAdoptsAgainstItsFunds)
{
    computer();
    type(60, 5, {0, 1000, 41, 6, 1});
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(entry(60), 1);
    EXPECT_EQ(funds(), 0u); // a price equal to the funds
    // One more than the funds: a fill is declined and stays open, a replacement is retired.
    type(61, 9, {0, 0, 40, 1, 1});
    type(62, 9, {0, 1, 41, 6, 1});
    type(67, 10, {0, 1, 41, 6, 1});
    set_entry(61, 1);
    slots(9, {61, 0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(entry(62), 3);
    EXPECT_EQ(entry(61), 1);
    EXPECT_EQ(entry(67), 0);
    EXPECT_EQ(funds(), 0u);
}

TEST_F(Screen, ComputerArmyLeavesTypesToAPlayerArmyOfItsCountry)
{
    computer();
    type(60, 5, {0, 100, 41, 6, 1});
    bench.ram8(army_record(5) + army::COUNTRY, COUNTRY);
    bench.ram8(army_record(5) + army::CONTROL, army::CONTROL_COMPUTER_SHOWN);
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(entry(60), 1); // control $80 is not the player's
    set_entry(60, 0);
    bench.ram32(army_record(0) + army::FUNDS, 1000);
    bench.ram8(army_record(5) + army::CONTROL, army::CONTROL_PLAYER);
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(entry(60), 0);
    EXPECT_EQ(funds(), 1000u);
}

TEST_F(Production, CountryHasPlayerArmy)
{
    struct Case {
        uint8_t other_country, other_control, own_control;
        bool result;
    } cases[] = {
        {COUNTRY, army::CONTROL_PLAYER, army::CONTROL_COMPUTER, true},
        {COUNTRY, army::CONTROL_COMPUTER_SHOWN, army::CONTROL_COMPUTER, false},
        {COUNTRY, army::CONTROL_COMPUTER, army::CONTROL_COMPUTER, false},
        {3, army::CONTROL_PLAYER, army::CONTROL_COMPUTER, false},
        {3, army::CONTROL_PLAYER, army::CONTROL_PLAYER, true}, // the army itself takes part
    };
    for (const Case& c : cases) {
        bench.ram8(army_record(7) + army::COUNTRY, c.other_country);
        bench.ram8(army_record(7) + army::CONTROL, c.other_control);
        bench.ram8(army_record(0) + army::CONTROL, c.own_control);
        m68k_regs.d[7] = 0x77777777;
        ASSERT_TRUE(bench.call_keeping(0x0095B0, {"d0/d6/a3", c.result ? "Z0" : "Z1", {}}));
        EXPECT_EQ(d(0), c.result ? 1u : 0u);
    }
}


// The production screen with the real offer window, list drawing, values panel and list animation.
// Stand-ins: the menu's pick (the player's answer), the V-blank wait (a frame), and the backdrop,
// the fog and the map-screen rebuild (whole screens: VDP reset, art and maps not in this image).
struct ScreenWithWindow : Production {
    int picks = 0;
    void SetUp() override
    {
        Production::SetUp();
        // The window's drawers of the unit menus run for real.
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_drawing_routines, register_map_loop_routines, register_map_screen_routines,
                               register_unit_menus_routines}));
        for (uint32_t a : {0x00F81Cu, 0x005AC6u, 0x0126E4u, 0x009F38u})
            bench.stand_in(a, nullptr);
        bench.stand_in(0x007D64, [this] {
            picks += 1;
            m68k_regs.d[0] = 1;
            m68k_regs.a[0] = 0x00972C; // accept
            m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x04);
        });
        ASSERT_TRUE(bench.rom().text(0x0EF185, "F"));
        ASSERT_TRUE(bench.rom().text(0x0EF64E, "NEW"));
        // The frame (40 x 28 cells) and the value box (13 x 5) as tile-map streams, and the
        // decoder's bit masks.
        std::vector<uint16_t> masks;
        for (int j = 1; j <= 16; ++j)
            masks.push_back(static_cast<uint16_t>((1u << j) - 1));
        ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
        std::string error;
        std::vector<uint8_t> stream;
        TilemapOptions frame;
        frame.base = 0xA01D;
        ASSERT_TRUE(encode_tilemap(std::vector<uint16_t>(40 * 28, 0xA01D + 1), frame, &stream, &error)) << error;
        ASSERT_TRUE(bench.rom().bytes(0x0C5B08, stream));
        TilemapOptions box;
        box.base = 0x801D;
        ASSERT_TRUE(encode_tilemap(std::vector<uint16_t>(13 * 5, 0x801D + 2), box, &stream, &error)) << error;
        ASSERT_TRUE(bench.rom().bytes(0x0C5C2A, stream));
        ASSERT_TRUE(bench.rom().text(0x0F0000, "ACCEPT"));
        ASSERT_TRUE(bench.rom().text(0x0F0010, "DECLINE"));
        ASSERT_TRUE(bench.rom().menu(OFFER_MENU_TABLE, {MenuItem::plain(0x0F0000, 0x00972C), MenuItem::plain(0x0F0010, 0x00971E)}));
        bench.ram8(DATE_YEAR, 41), bench.ram8(DATE_MONTH, 6), bench.ram8(DATE_DAY, 28);
        bench.ram_fill(PRODUCTION_SLOTS, 512, 0xFF);
        bench.ram32(army_record(0) + army::FUNDS, 1000);
    }
};

TEST_F(ScreenWithWindow, PlayerAcceptsThroughTheDrawnWindow)
{
    type(60, 5, {0, 200, 41, 6, 1});
    ASSERT_TRUE(bench.count_calls(0x00977C));
    ASSERT_TRUE(bench.count_calls(0x0097B0));
    ASSERT_TRUE(bench.call(0x0093FC));
    EXPECT_EQ(bench.calls(0x00977C), 1); // a fill slides its position out
    EXPECT_EQ(bench.calls(0x0097B0), 1);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 800u);
    EXPECT_EQ(bench.peek8(AVAILABILITY_BITMAP + 15), 0x01); // type 60 buildable
    EXPECT_EQ(bench.peek16(PRODUCTION_SLOTS + 40), 60);
    // The funds before the charge in six cells after the one-letter label at row 2, column 29, the
    // price in four after the label at row 5, column 31; base word $A607, blank code $14.
    const uint16_t blank = 0xA607 + 0x14;
    const uint16_t funds[] = {blank, blank, 0xA608, 0xA607, 0xA607, 0xA607};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(bench.peek16(0xFF813A + 2 + 2 * i), funds[i]) << i;
    const uint16_t price[] = {blank, 0xA609, 0xA607, 0xA607};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(bench.peek16(0xFF82BE + 2 + 2 * i), price[i]) << i;
    EXPECT_EQ(bench.peek32(OFFER_DEV_RECORD), dev_record(60));
}

} // namespace
