// Site assaults on hand-built positions, the search for a new home cell, the elimination of an
// army and the ends of a map it decides, the survivors' sides and the owner check of a cell.
#include "game/orders/attack_test_support.h"

namespace {

using namespace attack_test;

// Site codes of the fixture: kind 0 of army a is code $10 + a (site byte $80 + a), of nobody $18
// ($88); the home kind of army a is code $40 + a ($A0 + a), of nobody $48 ($A8); $30 cannot be
// taken ($C1), $31 is army 1's of kind 5 ($D1).
constexpr uint8_t plain_site(uint8_t a) { return static_cast<uint8_t>(0x10 + a); }
constexpr uint8_t home_site(uint8_t a) { return static_cast<uint8_t>(0x40 + a); }

struct Capture : AttackBench {
    std::vector<uint16_t> notices;
    std::vector<uint32_t> map_end_d0, ending_d0, end_a7;
    int titles = 0;
    void SetUp() override
    {
        AttackBench::SetUp();
        for (uint8_t a = 0; a < 8; ++a)
            site_table({{plain_site(a), static_cast<uint8_t>(0x80 + a)}, {home_site(a), static_cast<uint8_t>(0xA0 + a)}});
        site_table({{0x18, 0x88}, {0x48, 0xA8}, {0x30, 0xC1}, {0x31, 0xD1}, {0x32, 0xF1}});
        ASSERT_TRUE(bench.rom().bytes(CAPTURE_CODE_BASE, {0x10, 0x00, 0x40, 0x00, 0x19, 0x00, 0x49, 0x00}));
        ASSERT_TRUE(bench.rom().bytes(CAPTURE_BONUS, {0, 1, 2, 200}));
        // stand-ins: the notice is a screen; the map end, the ending and the title do not come back; each is noted
        // with its arguments
        note(END_OF_MAP_NOTICE, [this] { notices.push_back(static_cast<uint16_t>(m68k_regs.d[0])); });
        bench.stand_in(MAP_END, [this] { map_end_d0.push_back(m68k_regs.d[0]); end_a7.push_back(m68k_regs.a[7]); trace.push_back("map_end"); });
        bench.stand_in(ENDING_SEQUENCE, [this] { ending_d0.push_back(m68k_regs.d[0]); end_a7.push_back(m68k_regs.a[7]); trace.push_back("ending"); });
        bench.stand_in(TITLE_SCREEN, [this] { titles += 1; end_a7.push_back(m68k_regs.a[7]); trace.push_back("title"); });
        type(1, 5, {0, 0, 0, 0}, 0, 0);
        type(2, 5, {0, 0, 0, 0}, 0, 15); // capture bonus index 3: 200
        army(0, army::CONTROL_PLAYER, 0x01, 0xFF, 0xFF, 4, 0);
        army(1, army::CONTROL_COMPUTER, 0x02, 0xFF, 0xFF, 4, 4);
        army(2, army::CONTROL_COMPUTER, 0x04, 0xFF, 0xFF, 4, 8);
        current_army(0);
    }
    // The unit in hand (slot 0, army 0) of strength `strength` on (row, column) of `code`, whose
    // site value is `value` (the only site of the map there unless others are set).
    void assault_at(unsigned row, unsigned column, uint8_t code, uint8_t value, uint8_t strength, uint8_t experience = 0,
                    uint16_t type_index = 1)
    {
        unit(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), type_index, strength, 0, experience);
        in_hand(0);
        cell(row, column, code);
        uint32_t n = 0;
        for (uint32_t i = 0; i < row * 64 + column; ++i)
            n += site_cell(bench.peek8(MAP_CELLS + i)) ? 1 : 0;
        bench.ram8(SITE_VALUES + n, value);
        value_at = SITE_VALUES + n;
    }
    uint32_t value_at = 0;
};

TEST_F(Capture, TheAssaultAmountIsBaseTimesStrengthCappedByTheValue)
{
    struct Case {
        uint8_t value;
        uint16_t random;
        uint8_t strength;
        uint8_t value_after; // 20 when captured
        uint8_t experience_after;
        bool captured;
    };
    const Case cases[] = {
        {50, 2, 10, 20, 7, true},     // 7 x 10 = 70: taken
        {120, 2, 10, 50, 7, false},   // keeps 50
        {70, 2, 10, 20, 7, true},     // equal: taken
        {71, 2, 10, 1, 7, false},     // one less than the value: 1 left
        {30, 0, 0, 30, 5, false},     // strength 0: amount 0, base 5 still gained
        {0, 5, 0, 20, 10, true},      // value 0 is taken at once
        {100, 65535, 1, 92, 8, false} // 65535 mod 6 = 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.value) << " " << c.random << " " << int(c.strength));
        trace.clear();
        fresh_ram();
        army(0, army::CONTROL_PLAYER, 0x01, 0xFF, 0xFF, 4, 0);
        army(2, army::CONTROL_COMPUTER, 0x04, 0xFF, 0xFF, 4, 8);
        current_army(0);
        assault_at(12, 20, plain_site(2), c.value, c.strength);
        random_word(c.random);
        ASSERT_TRUE(run(0x00B3FA));
        EXPECT_EQ(bench.peek8(value_at), c.value_after);
        EXPECT_EQ(bench.peek8(unit_record(0) + 14), c.experience_after);
        EXPECT_EQ(cell_at(12, 20), c.captured ? plain_site(0) : plain_site(2));
        EXPECT_EQ(count(UNIT_ACTION_FINISH_ENTRY), 1);
        EXPECT_TRUE(bench.continued().empty()) << "it returns";
    }
}

TEST_F(Capture, TheCountdownRedrawsThePanelAfterEverySecondStepButTheLast)
{
    for (uint8_t strength = 0; strength <= 3; ++strength) {
        SCOPED_TRACE(int(strength));
        trace.clear();
        // Base 5 (word 0, no bonus) would make 5 a point; a weak unit: type 1 has bonus 0, so
        // the amount is 5 x strength: 0, 5, 10, 15 steps.
        assault_at(12, 20, plain_site(2), 100, strength);
        random_word(0);
        ASSERT_TRUE(run(0x00B3FA));
        int amount = 5 * strength;
        EXPECT_EQ(count(STATUS_PANEL_DRAW), amount == 0 ? 0 : (amount - 1) / 2);
        EXPECT_EQ(bench.peek8(value_at), 100 - amount);
    }
}

TEST_F(Capture, AnAmountAbove255SaturatesAtTheValue)
{
    // Bonus 200 with base 5: 205 x 15 = 3075 steps asked for a value of 100.
    assault_at(12, 20, plain_site(2), 100, 15, 0, 2);
    random_word(0);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(bench.peek8(value_at), 20) << "worn to 0 and taken";
    EXPECT_EQ(cell_at(12, 20), plain_site(0));
    EXPECT_EQ(count(STATUS_PANEL_DRAW), 49);
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 205);
}

TEST_F(Capture, RefusalsAndAlliances)
{
    // No site, a site that cannot be taken, one of the current army: refused, nothing changed.
    for (uint8_t code : {uint8_t(0), uint8_t(0x30), uint8_t(0x31), uint8_t(0x32), plain_site(0)}) {
        SCOPED_TRACE(int(code));
        trace.clear();
        assault_at(12, 20, code, 60, 5, 3);
        ASSERT_TRUE(run(0x00B3FA));
        EXPECT_EQ(bench.continued().back(), cont(0x00D0B2));
        EXPECT_EQ(bench.peek8(unit_record(0) + 14), 3);
        EXPECT_EQ(count(STATUS_PANEL_FRAME_DRAW), 0);
    }
    // An ally's site: the alliance ends both ways, even though the site holds.
    army(0, army::CONTROL_PLAYER, 0x05);
    army(2, army::CONTROL_COMPUTER, 0x05);
    assault_at(12, 20, plain_site(2), 100, 1);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(bench.peek8(army_record(0) + army::ALLIANCE), 0x01);
    EXPECT_EQ(bench.peek8(army_record(2) + army::ALLIANCE), 0x04);
    // Nobody's site: taken without an alliance change.
    army(0, army::CONTROL_PLAYER, 0x05);
    army(2, army::CONTROL_COMPUTER, 0x05);
    assault_at(13, 20, 0x18, 10, 5);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(cell_at(13, 20), plain_site(0));
    EXPECT_EQ(bench.peek8(army_record(0) + army::ALLIANCE), 0x05);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
}

TEST_F(Capture, ACapturedHomeCellMovesToTheNearestHomeSiteOrTheArmyIsOut)
{
    army(2, army::CONTROL_COMPUTER, 0x04, 12, 20, 4, 8);
    cell(12, 40, home_site(2));
    cell(12, 30, home_site(2));
    unit(8, 1, 1, 1, 1, 2);
    assault_at(12, 20, home_site(2), 10, 5, 120);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(cell_at(12, 20), home_site(0));
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_ROW), 12);
    EXPECT_EQ(bench.peek8(army_record(2) + army::HOME_COLUMN), 30) << "the nearer one";
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 250) << "120 + 5 + 150, capped";
    EXPECT_EQ(bench.peek8(army_record(2) + army::CONTROL), army::CONTROL_COMPUTER);
    EXPECT_EQ(count(BUILD_VISIBILITY_BITMAP), 0);

    // The army's last home-kind site, though its recorded home lies elsewhere: it is out.
    trace.clear();
    cell(12, 40, 0);
    army(0, army::CONTROL_PLAYER, 0x01);
    army(1, army::CONTROL_COMPUTER, 0x02);
    assault_at(12, 30, home_site(2), 10, 5, 0);
    army(2, army::CONTROL_COMPUTER, 0x04, 50, 50, 4, 8);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(bench.peek8(army_record(2) + army::CONTROL), army::CONTROL_OUT);
    EXPECT_EQ(bench.peek16(army_record(2) + army::HOME_ROW), 0xFFFF);
    EXPECT_EQ(bench.peek8(unit_record(8)), 0xFF);
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 155);
    EXPECT_EQ(count(BUILD_VISIBILITY_BITMAP), 1);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(1)) << "restored around the fog rebuild";
    EXPECT_TRUE(notices.empty()) << "two sides remain";
}

TEST_F(Capture, APlainSiteThatIsNobodysHomeOnlyChangesHands)
{
    bench.ram8(CURSOR_STATE, 3);
    assault_at(12, 20, plain_site(2), 10, 5);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(cell_at(12, 20), plain_site(0));
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
    EXPECT_EQ(bench.peek8(army_record(2) + army::CONTROL), army::CONTROL_COMPUTER);
}

TEST_F(Capture, ANobodysHomeKindSiteNamesNoArmy)
{
    int updates = 0;
    // stand-in: the capture update is noted with its army (the capture tests above run it)
    bench.stand_in(CAPTURE_UPDATE, [&updates] {
        updates += 1;
        m68k_regs.d[0] = m68k_read8(CAPTURE_ARMY);
        m68k_regs.sr |= SR_Z;
    });
    assault_at(12, 20, 0x48, 10, 5);
    ASSERT_TRUE(run(0x00B3FA));
    EXPECT_EQ(cell_at(12, 20), home_site(0));
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
    EXPECT_TRUE(notices.empty());
}

// ---- capture_update.

TEST_F(Capture, TheNearestHomeSiteWinsAndTiesGoToTheLowerIndex)
{
    army(3, army::CONTROL_COMPUTER, 0x08, 20, 20);
    cell(20, 20, home_site(3));
    cell(20, 24, home_site(3)); // distance 4
    cell(24, 20, home_site(3)); // distance 4, a higher index
    cell(18, 19, 0x80 | home_site(3)); // outside the map
    bench.ram8(CAPTURE_ARMY, 3);
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call_keeping(CAPTURE_UPDATE, ExitContract{"d0-d7/a3/a4/a6", "Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(bench.peek8(army_record(3) + army::HOME_ROW), 20) << "flag 0 moves nothing";
    m68k_regs.d[0] = 1;
    ASSERT_TRUE(bench.call_keeping(CAPTURE_UPDATE, ExitContract{"d0-d7/a3/a4/a6", "Z0", std::nullopt}));
    EXPECT_EQ(bench.peek8(army_record(3) + army::HOME_ROW), 20);
    EXPECT_EQ(bench.peek8(army_record(3) + army::HOME_COLUMN), 24);
}

TEST_F(Capture, OnlyThePresentHomeCellCountsForAQuestionNotForAMove)
{
    army(3, army::CONTROL_COMPUTER, 0x08, 20, 20);
    cell(20, 20, home_site(3));
    bench.ram8(CAPTURE_ARMY, 3);
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call_keeping(CAPTURE_UPDATE, ExitContract{"d0-d7/a3/a4/a6", "Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 1u);
    m68k_regs.d[0] = 1;
    ASSERT_TRUE(bench.call_keeping(CAPTURE_UPDATE, ExitContract{"d0-d7/a3/a4/a6", "Z1 N0 V0 C0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 3u);
    EXPECT_EQ(bench.peek16(army_record(3) + army::HOME_ROW), 0x1414);
}

// ---- cell_capture.

TEST_F(Capture, TheBeatenArmysSitesPassToTheCapturerOrToNobody)
{
    for (uint8_t capturer : {uint8_t(1), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(capturer));
        cell(5, 5, plain_site(2));
        cell(6, 6, home_site(2));
        cell(7, 7, plain_site(1));
        cell(8, 8, 0x80 | plain_site(2));
        army(2, army::CONTROL_COMPUTER, 0x04, 6, 6, 4, 8);
        army(3, army::CONTROL_COMPUTER, 0x08); // a side of its own remains
        for (unsigned s = 8; s < 12; ++s)
            unit(s, 3, static_cast<uint8_t>(s), 1, 1, 2);
        bench.ram8(unit_record(9), 0xFF);
        unit(12, 4, 4, 1, 1, 3);
        bench.ram8(CAPTURE_ARMY, 2);
        bench.ram8(CURRENT_ARMY_NUMBER, capturer);
        bench.ram8(CURSOR_STATE, 4);
        ASSERT_TRUE(bench.call_keeping(CELL_CAPTURE, ExitContract{"d0-d2/d4-d7/a0/a4-a6", "Z1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], 0u);
        EXPECT_EQ(cell_at(5, 5), capturer == 1 ? plain_site(1) : 0x18);
        EXPECT_EQ(cell_at(6, 6), capturer == 1 ? home_site(1) : 0x48);
        EXPECT_EQ(cell_at(7, 7), plain_site(1));
        EXPECT_EQ(cell_at(8, 8), 0x80 | plain_site(2));
        EXPECT_EQ(bench.peek8(army_record(2) + army::CONTROL), 0);
        EXPECT_EQ(bench.peek16(army_record(2) + army::HOME_ROW), 0xFFFF);
        for (unsigned s = 8; s < 12; ++s)
            EXPECT_EQ(bench.peek8(unit_record(s)), 0xFF) << s;
        EXPECT_EQ(bench.peek8(unit_record(8) + 1), 8) << "only byte +0";
        EXPECT_EQ(bench.peek8(unit_record(12)), 4);
        EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(Capture, AnArmyWithoutSlotsFreesNoRecord)
{
    army(2, army::CONTROL_COMPUTER, 0x04, 6, 6, 0, 0);
    army(3, army::CONTROL_COMPUTER, 0x08);
    for (unsigned s = 0; s < 256; ++s)
        unit(s, 1, 1, 1, 1, 0);
    bench.ram8(CAPTURE_ARMY, 2);
    ASSERT_TRUE(bench.call(CELL_CAPTURE));
    for (unsigned s = 0; s < 256; ++s)
        ASSERT_EQ(bench.peek8(unit_record(s)), 1) << s;
    EXPECT_EQ(bench.peek8(army_record(2) + army::CONTROL), 0);
}

TEST_F(Capture, TheEndsOfAMapThatTheEliminationDecides)
{
    struct Case {
        const char* name;
        uint8_t beaten;
        uint8_t countdown, map, quick_wins;
        uint16_t notice;
        const char* end;
        uint8_t d0, quick_wins_after;
    };
    const Case cases[] = {
        {"no player army left", 0, 3, 11, 0, 3, "title", 0, 0},
        {"late win", 2, 0, 11, 1, 1, "map_end", 0x33, 1},
        {"quick win of map 11", 2, 4, 11, 1, 0, "map_end", 0x31, 2},
        {"quick win of map 21", 2, 4, 21, 0, 0, "map_end", 0x31, 1},
        {"quick win of map 32", 2, 4, 32, 2, 0, "ending", 0, 3},
        {"quick win of map 31", 2, 4, 31, 0, 0, "ending", 0, 3},
        {"quick win of map 7", 2, 4, 7, 1, 0, "map_end", 0x31, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        notices.clear();
        map_end_d0.clear();
        ending_d0.clear();
        army(0, army::CONTROL_PLAYER, 0x03, 0xFF, 0xFF, 4, 0);
        army(1, army::CONTROL_COMPUTER, 0x03, 0xFF, 0xFF, 4, 4);
        army(2, c.beaten == 0 ? army::CONTROL_COMPUTER : army::CONTROL_COMPUTER, 0x04, 0xFF, 0xFF, 4, 8);
        bench.ram8(COUNTDOWN, c.countdown);
        bench.ram8(MAP_TO_LOAD, c.map);
        bench.ram8(QUICK_WINS, c.quick_wins);
        bench.ram8(QUICK_WIN_NEXT_MAP, 0x31);
        bench.ram8(LATE_WIN_NEXT_MAP, 0x33);
        bench.ram8(CAPTURE_ARMY, c.beaten);
        m68k_regs.a[7] = 0xFFFFFF00;
        ASSERT_TRUE(run(CELL_CAPTURE));
        EXPECT_EQ(notices, std::vector<uint16_t>{c.notice});
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), c.end);
        if (std::string(c.end) == "map_end") {
            EXPECT_EQ(map_end_d0.back() & 0xFF, c.d0);
        } else if (std::string(c.end) == "ending") {
            EXPECT_EQ(ending_d0.back(), 0u);
        }
        EXPECT_EQ(bench.peek8(QUICK_WINS), c.quick_wins_after);
        ASSERT_FALSE(end_a7.empty());
        EXPECT_EQ(end_a7.back(), 0xFFFFFEFCu) << "the map loop's stack level";
    }
}

// ---- army_survivors_check and cell_owner_check.

TEST_F(Capture, SurvivorsFormOneSideWhenTheyShareAnAllianceBit)
{
    struct Case {
        std::vector<std::pair<uint8_t, uint8_t>> armies; // control, mask
        bool one_side;
    };
    const std::vector<Case> cases = {
        {{{1, 0x03}, {2, 0x03}}, true},
        {{{1, 0x03}, {2, 0x07}, {2, 0x06}}, true}, // {0,1}, {0,1,2}, {1,2}: bit 1
        {{{1, 0x01}, {2, 0x02}}, false},
        {{{1, 0x01}, {0x80, 0x20}}, true},          // a shown computer army does not count
        {{{0, 0x01}, {0, 0x02}}, true},             // none in play
        {{{1, 0x01}, {0, 0x00}, {2, 0x01}}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        for (unsigned n = 0; n < 8; ++n)
            army(n, 0, 0);
        for (size_t n = 0; n < cases[i].armies.size(); ++n)
            army(static_cast<unsigned>(n == 1 && i == 3 ? 5 : n), cases[i].armies[n].first, cases[i].armies[n].second);
        ASSERT_TRUE(bench.call_keeping(0x00B80A, ExitContract{"d0/d6/d7/a6", cases[i].one_side ? "Z0" : "Z1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], cases[i].one_side ? 1u : 0u);
    }
}

TEST_F(Capture, TheOwnerCheckOfACell)
{
    army(0, army::CONTROL_PLAYER, 0x03);
    struct Case {
        uint8_t code;
        uint32_t d0;
        const char* flags;
        int owner; // D6.b when D0 = 1
    };
    const Case cases[] = {
        {0x00, 0, "Z1", -1},         {0x30, 0, "Z1", -1},         {0x31, 0, "Z1", -1}, {0x32, 0, "Z1", -1},
        {plain_site(0), 0, "Z1", -1}, {0x18, 2, "Z0", -1},        {0x48, 2, "Z0", -1},
        {plain_site(1), 1, "Z1", 1},  {plain_site(2), 1, "Z0", 2}, {home_site(7), 1, "Z0", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        cell(3, 3, c.code);
        m68k_regs.a[0] = 0xFFFFA000 + 3 * 64 + 3;
        ASSERT_TRUE(bench.call_keeping(CELL_OWNER_CHECK, ExitContract{"d0/d5/d6/a6", c.flags, std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], c.d0);
        if (c.owner >= 0) {
            EXPECT_EQ(m68k_regs.d[6] & 0xFF, static_cast<uint32_t>(c.owner));
            EXPECT_EQ(m68k_regs.d[5] & 0xFF, 0xFCu);
        }
    }
}

} // namespace
