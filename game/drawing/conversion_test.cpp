// The unit conversion screen and its page driven on the bench, the routines of other
// subsystems as stand-ins: the candidate list, the refusals, the cost and its colour, the
// conversion and the cancel.
#include "game/combat/combat_routines.h"
#include "game/drawing/drawing_test_support.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"

namespace {

using namespace drawing_test;

constexpr uint32_t UNIT = 0xFFB030, ARMY = 0xFFC400;
constexpr uint32_t TYPES = 0x02B1F2;
uint32_t type_record(unsigned t) { return TYPES + 34 * t; }

struct Conversion : DrawingBench {
    uint8_t supply = 3;
    std::vector<uint8_t> avail = std::vector<uint8_t>(64, 3);
    std::vector<int> menu_script; // -1 cancel, else the WorkList entry chosen
    size_t menu_runs = 0;
    std::vector<uint32_t> scene_types, print_values;
    std::vector<std::pair<uint32_t, uint32_t>> rearm; // D1, D2
    std::vector<std::vector<uint32_t>> rects;          // A0, A1, D0, D1, D2
    std::vector<std::vector<uint32_t>> numbers;        // D1, D3, A1, ink byte
    std::vector<std::vector<uint32_t>> names;          // A0, A1, D7, tile word
    std::vector<std::pair<uint32_t, uint8_t>> codes;   // A1, D0.b
    bool real_callees = false; // the real supply level, availability and rearm payment

    void SetUp() override
    {
        DrawingBench::SetUp();
        // Unit of type 5, strength 5, in hand; its army's funds 1000.
        bench.ram32(0xFFCD0C, UNIT);
        bench.ram32(0xFFCD10, type_record(5));
        bench.ram16(UNIT + 2, 5);
        bench.ram8(UNIT + 4, 0x05);
        bench.ram8(UNIT + 14, 0);
        bench.ram8(0xFFD00E, 77); // byte +14 of the copy taken in hand
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(ARMY, 1000);
        price(5, 201);
        price(8, 300);
        price(9, 150);
        price(10, 600);
        price(11, 700);
        // Type 5's conversion row 2: places 0, 2, 4 = types 8, 9, 10; places 1, 3 empty.
        ASSERT_TRUE(bench.rom().be8(0x0280EC + 12 * 5 + 7, 2));
        ASSERT_TRUE(bench.rom().words(0x02A144 + 10 * 2, {8, 0xFFFF, 9, 0x8000, 10}));
        // stand-ins: the supply level and the available types answer as each case sets (their own tests compute them);
        // the scene set-up and the printers are noted; the menu pick is the case's; the rearm's payment is modelled
        // from its steps so the conversion's own reads and writes are what the cases check
        if (!real_callees) {
            bench.stand_in(0x00E686, [this] { m68k_regs.d[0] = supply; });
            bench.stand_in(0x009A06, [this] { m68k_regs.d[0] = avail[m68k_regs.d[0] & 0xFFFF]; });
        }
        bench.stand_in(0x00F3F8, [this] { scene_types.push_back((m68k_regs.a[0] - TYPES) / 34); });
        bench.stand_in(0x007D64, [this] {
            int pick = menu_runs < menu_script.size() ? menu_script[menu_runs] : -1;
            ++menu_runs;
            if (pick < 0) {
                m68k_regs.sr |= SR_Z;
            } else {
                m68k_regs.sr &= static_cast<uint16_t>(~SR_Z);
                m68k_regs.a[1] = 0xFFEC04 + 4u * static_cast<uint32_t>(pick);
            }
        });
        if (!real_callees)
            bench.stand_in(0x00EFF8, [this] {
                rearm.push_back({m68k_regs.d[1], m68k_regs.d[2]});
                bench.ram16(UNIT + 2, static_cast<uint16_t>(m68k_regs.d[2]));
                bench.ram32(ARMY, bench.peek32(ARMY) - m68k_regs.d[1]);
                bench.ram8(UNIT + 14, 0);
            });
        bench.stand_in(0x00829A, [this] {
            rects.push_back({m68k_regs.a[0], m68k_regs.a[1] & 0xFFFFFF, m68k_regs.d[0] & 0xFFFF, m68k_regs.d[1] & 0xFFFF, m68k_regs.d[2] & 0xFFFF});
        });
        bench.stand_in(0x0083AC, [this] {
            numbers.push_back({m68k_regs.d[1], m68k_regs.d[3] & 0xFFFF, m68k_regs.a[1] & 0xFFFFFF, bench.peek8(0xFFCD06)});
        });
        bench.stand_in(0x00816A, [this] { names.push_back({m68k_regs.a[0], m68k_regs.a[1] & 0xFFFFFF, m68k_regs.d[7] & 0xFFFF, bench.peek16(0xFFCD04)}); });
        bench.stand_in(0x010AF2, [this] { codes.push_back({m68k_regs.a[1] & 0xFFFFFF, static_cast<uint8_t>(m68k_regs.d[0])}); });
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x008166u, 0x008284u, 0x007C4Eu, 0x007D5Eu, 0x009F38u})
            bench.record_calls(a);
        for (uint32_t a : {0x00A638u, 0x00F648u, 0x00F6AEu, 0x00F5FEu})
            bench.continuation(a);
    }
    void price(unsigned t, uint16_t p) { ASSERT_TRUE(bench.rom().be16(type_record(t) + 14, p)); }
    void run() { ASSERT_TRUE(bench.call(0x00F092)); }
    std::string continued() const { return bench.continued().empty() ? "" : bench.continued().back(); }
};

TEST_F(Conversion, CandidatesCountEntriesNotPlaces)
{
    avail[9] = 1;
    menu_script = {-1};
    run();
    EXPECT_EQ(bench.peek16(0xFFD0E0), 3);
    EXPECT_EQ(bench.peek16(0xFFD0E2), 4);
    const uint16_t entries[6] = {0, 8, 1, 9, 2, 10};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bench.peek16(0xFFD0E4 + 2 * i), entries[i]) << i;
        EXPECT_EQ(bench.peek16(0xFFEC04 + 2 * i), entries[i]) << i;
    }
    EXPECT_EQ(bench.peek16(0xFFEC00), 3);
    EXPECT_EQ(scene_types, (std::vector<uint32_t>{8, 9, 10}));
    EXPECT_EQ(bench.peek16(0xFFD110), 272);
    EXPECT_EQ(bench.peek16(0xFFD114), 312);
    EXPECT_EQ(bench.peek32(0xFFCDC8), 0xFFE180u);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek16(0xFFCD30), 1);
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x04070101u);
    EXPECT_EQ(bench.peek16(0xFFCD40), 0x8148);
    EXPECT_EQ(bench.peek16(0xFFCD3E), 0x8607);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (std::vector<uint32_t>{0x0C634C, 0xFF8108, 0x801D, 24, 3}));
    EXPECT_EQ(rects[1], (std::vector<uint32_t>{0x0C7A30, 0xFF9000, 0x401D, 39, 27}));
    EXPECT_EQ(bench.calls(0x00A138), 1);
    EXPECT_EQ(bench.calls(0x005B1E), 1);
    EXPECT_EQ(bench.calls(0x008166), 2);
    // Cancelled: the map screen comes back and the cursor state takes over; nothing changed.
    EXPECT_EQ(bench.calls(0x009F38), 1);
    EXPECT_EQ(continued(), "continued at $00A638");
    EXPECT_TRUE(rearm.empty());
    EXPECT_EQ(bench.peek16(UNIT + 2), 5);
    EXPECT_EQ(bench.peek32(ARMY), 1000u);
}

TEST_F(Conversion, AvailabilityThreeAndOneAreTaken)
{
    struct Case {
        uint8_t a8, a9, a10;
        std::vector<uint32_t> types;
    };
    const Case cases[] = {{3, 1, 3, {8, 9, 10}}, {0, 1, 2, {9}}, {2, 0, 3, {10}}, {1, 1, 1, {8, 9, 10}}};
    for (const Case& c : cases) {
        scene_types.clear();
        avail[8] = c.a8;
        avail[9] = c.a9;
        avail[10] = c.a10;
        run();
        EXPECT_EQ(scene_types, c.types);
        EXPECT_EQ(bench.peek16(0xFFD0E0), c.types.size());
    }
}

TEST_F(Conversion, Refusals)
{
    struct Case {
        uint8_t supply, avail, status;
        const char* where;
    };
    const Case cases[] = {{2, 3, 0x05, "continued at $00F648"},
                          {0, 3, 0x05, "continued at $00F648"},
                          {3, 0, 0x05, "continued at $00F6AE"},
                          {3, 2, 0x05, "continued at $00F6AE"},
                          {3, 3, 0x0D, "continued at $00F5FE"}};
    for (const Case& c : cases) {
        supply = c.supply;
        std::fill(avail.begin(), avail.end(), c.avail);
        bench.ram8(UNIT + 4, c.status);
        run();
        EXPECT_EQ(continued(), c.where);
    }
    EXPECT_EQ(bench.calls(0x00A138), 0) << "the map screen stays";
    EXPECT_TRUE(scene_types.empty());
}

TEST_F(Conversion, ConfirmedAffordableCandidateIsPaidFor)
{
    // Strength 5, new price 300, current 201: (300 - 100) x 5 = 1000, the funds exactly.
    menu_script = {0};
    run();
    ASSERT_EQ(rearm.size(), 1u);
    EXPECT_EQ(rearm[0], (std::pair<uint32_t, uint32_t>{1000, 8}));
    EXPECT_EQ(bench.peek32(ARMY), 0u);
    EXPECT_EQ(bench.peek16(UNIT + 2), 8);
    EXPECT_EQ(bench.peek8(UNIT + 14), 77) << "byte +14 comes back from the unit copy";
    EXPECT_EQ(bench.calls(0x009F38), 1);
    EXPECT_TRUE(bench.continued().empty()) << "it returns";
}

TEST_F(Conversion, UnaffordableConfirmRunsTheMenuAgain)
{
    bench.ram32(ARMY, 999);
    menu_script = {0, 2, -1}; // 1000, then (600 - 100) x 5 = 2500, then cancel
    run();
    EXPECT_EQ(menu_runs, 3u);
    EXPECT_TRUE(rearm.empty());
    EXPECT_EQ(continued(), "continued at $00A638");
    EXPECT_EQ(bench.peek32(ARMY), 999u);
}

TEST_F(Conversion, CostCases)
{
    struct Case {
        uint8_t strength;
        uint16_t current;
        uint32_t funds;
        uint32_t cost; // of candidate 0 (price 300)
        bool converts;
    };
    const Case cases[] = {
        {0, 201, 0, 0, true},                       // strength 0 converts for nothing
        {5, 201, 1000, 1000, true},
        {5, 201, 999, 1000, false},
        {7, 700, 0xFFFFFFFF, (65536u - 50) * 7, true}, // a negative difference wraps
        {7, 700, 100000, (65536u - 50) * 7, false},
    };
    for (const Case& c : cases) {
        rearm.clear();
        menu_runs = 0;
        menu_script = {0, -1};
        bench.ram8(UNIT + 4, c.strength);
        bench.ram16(UNIT + 2, 5);
        bench.ram32(ARMY, c.funds);
        bench.ram32(0xFFCD10, type_record(c.current == 201 ? 5 : 11));
        run();
        EXPECT_EQ(rearm.size(), c.converts ? 1u : 0u) << int(c.strength) << " " << c.funds;
        if (c.converts && !rearm.empty()) {
            EXPECT_EQ(rearm[0].first, c.cost);
        }
    }
}

struct Page : Conversion {
    void SetUp() override
    {
        Conversion::SetUp();
        // WorkList of three candidates: types 8, 9, 10; the page of position 1 (type 9).
        ram_words(0xFFEC00, {3, 4, 0, 8, 1, 9, 2, 10});
        for (unsigned p = 0; p < 5; ++p)
            ASSERT_TRUE(bench.rom().be32(0x00F3A2 + 4 * p, 0x0C0000 + 0x100 * p));
        for (unsigned p = 0; p < 5; ++p)
            for (unsigned i = 0; i < 5; ++i)
                ASSERT_TRUE(bench.rom().be16(0x00F3B6 + 10 * p + 2 * i, static_cast<uint16_t>(0x0400 + 0x40 * p + 4 * i)));
        for (unsigned t : {8u, 9u, 10u})
            ASSERT_TRUE(bench.rom().be8(type_record(t) + 22, static_cast<uint8_t>(30 + t)));
        // Type 9's picture 40: graphics set 6.
        ASSERT_TRUE(bench.rom().be16(type_record(9) + 20, 40));
        ASSERT_TRUE(bench.rom().be16(0x0890F4 + 4 * 40, 6));
        std::vector<uint16_t> colours;
        for (uint16_t i = 0; i < 10; ++i)
            colours.push_back(static_cast<uint16_t>(0x0100 + i));
        ASSERT_TRUE(bench.rom().words(0x085800 + 20 * 6, colours));
        bench.ram16(0xFFCD04, 0x8148);
    }
    void draw()
    {
        m68k_regs.a[0] = 0xFFEC08;
        m68k_regs.a[1] = 0xFF8388;
        ASSERT_TRUE(bench.call_keeping(0x00F296, {"d0-d7/a0-a6", "", {}}));
    }
};

TEST_F(Page, DrawsTheCandidateInView)
{
    bench.ram32(ARMY, 250); // (150 - 100) x 5 = 250: affordable
    draw();
    EXPECT_EQ(bench.peek16(0xFFD104), 1);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (std::vector<uint32_t>{0x0C0100, 0xFF8388, 0xA01D, 24, 18}));
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0], (std::vector<uint32_t>{250, 4, 0xFF81A4, 12}));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], (std::vector<uint32_t>{type_record(9), 0xFF8712, 7, 0x8148 ^ 0x2000}));
    EXPECT_EQ(bench.peek16(0xFFCD04), 0x8148);
    EXPECT_EQ(bench.peek16(0xFFCD06), 0x0C0D);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(bench.peek16(0xFF0366 + 2 * i), 0x0100 + i);
    ASSERT_EQ(codes.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(codes[i].first, 0xFF8000 + 0x0400 + 0x40 + 4 * i);
        EXPECT_EQ(codes[i].second, 38 + i);
    }
}

TEST_F(Page, UnaffordableCostTakesTheOtherInk)
{
    bench.ram32(ARMY, 249);
    draw();
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0][3], 11u);
    EXPECT_EQ(bench.peek16(0xFFCD06), 0x0C0D);
}

TEST_F(Conversion, Layout)
{
    menu_script = {0};
    avail[9] = 1;
    std::string got = layout_of(bench, 0x00F092, 0x00F28A, {[this] { menu_runs = 0; menu_script = {2, 0}; bench.ram32(ARMY, 1000); },
                                                           [this] { menu_runs = 0; menu_script = {-1}; },
                                                           [this] { supply = 2; },
                                                           [this] { supply = 3; avail[8] = avail[9] = avail[10] = 0; bench.ram16(UNIT + 2, 5); },
                                                           [this] { avail[8] = 3; bench.ram8(UNIT + 4, 0x0D); }});
    EXPECT_EQ(got, "");
}

TEST_F(Page, Layout)
{
    EXPECT_EQ(layout_of(bench, 0x00F296, 0x00F3A2, {[this] {
                            bench.ram32(ARMY, 0);
                            m68k_regs.a[0] = 0xFFEC08;
                            m68k_regs.a[1] = 0xFF8388;
                        },
                                                    [this] {
                                                        bench.ram32(ARMY, 100000);
                                                        m68k_regs.a[0] = 0xFFEC08;
                                                    }}),
              "");
}


// The conversion with the real supply level (the unit's copy on an own site), the real
// availability entries and the real payment. Stand-in: the action's end (it redraws the map and
// may leave for the map loop).
struct ConversionPaid : Conversion {
    ConversionPaid() { real_callees = true; }
    void SetUp() override
    {
        Conversion::SetUp();
        ASSERT_TRUE(bench.use({register_drawing_routines, register_combat_routines, register_map_screen_routines,
                               register_map_view_routines}));
        bench.stand_in(0x00C6B0, nullptr);
        // The copy in hand at row 0, column 0, not aboard; that cell is army 0's site of code 9.
        for (uint32_t i = 0; i < 24; ++i)
            if (i != 14)
                bench.ram8(0xFFD000 + i, bench.peek8(UNIT + i));
        bench.ram8(0xFFCC17, 0);
        bench.ram8(0xFFA000, 9);
        ASSERT_TRUE(bench.rom().be8(type_record(8) + 12, 40)); // full supply counter
        bench.ram8(0xFFCA02, 0x3F);                             // entry 3 for types 8, 9 and 10
    }
};

TEST_F(ConversionPaid, AConfirmedCandidateIsPaidAndReequipped)
{
    menu_script = {0};
    run();
    EXPECT_EQ(scene_types, (std::vector<uint32_t>{8, 9, 10}));
    EXPECT_EQ(bench.peek32(ARMY), 0u); // (300 - 100) x 5
    EXPECT_EQ(bench.peek16(UNIT + 2), 8);
    EXPECT_EQ(bench.peek8(UNIT + 5), 40);
    EXPECT_EQ(bench.peek8(UNIT + 14), 77) << "byte +14 comes back from the unit copy";
    EXPECT_EQ(bench.calls(0x009F38), 1);
    // Off the site the level is 0: the refusal.
    bench.ram8(0xFFA000, 10);
    bench.ram16(UNIT + 2, 5);
    bench.ram32(0xFFCD10, type_record(5));
    run();
    EXPECT_EQ(continued(), "continued at $00F648");
    // Type 9 retired (entry 3 is taken, 2 is not): only 8 and 10 are listed.
    bench.ram8(0xFFA000, 9);
    bench.ram8(0xFFCA02, 0x3B);
    scene_types.clear();
    menu_script = {-1};
    menu_runs = 0;
    run();
    EXPECT_EQ(scene_types, (std::vector<uint32_t>{8, 10}));
}

} // namespace
