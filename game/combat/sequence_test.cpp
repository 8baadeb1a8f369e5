// The ways into a fight run whole, from the entry to the one RTS back to the caller, with the real
// weapon evaluation, side set-up, weapon menu, firing steps and resolution: the calls in order,
// the rounds drawn, the two CombatantRecords, the units after the fight and the stack.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "game/combat/sequence_test_support.h"
#include "game/orders/orders_routines.h"
#include "game/title/title_routines.h"

namespace {

using namespace sequence_test;

void set_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (z ? SR_Z : 0)); }

std::string hex(uint32_t v)
{
    char s[12];
    std::snprintf(s, sizeof s, "%X", v);
    return s;
}

struct Sequence : CombatBench {
    std::vector<std::string> calls;
    std::vector<uint16_t> draws; // the words random_next leaves, in order
    size_t drawn = 0;
    std::vector<int> picks; // weapon-menu entries chosen in turn, -1 a cancel
    size_t picked = 0;
    int frames = 0;
    std::array<std::vector<uint8_t>, 2> at_exchange;

    int unit_number(uint32_t a) const { return static_cast<int>(((a & 0xFFFFFF) - UNIT_TABLE) / 24); }

    void SetUp() override
    {
        CombatBench::SetUp();
        ASSERT_TRUE(bench.use({register_map_view_routines, register_combat_routines, register_orders_routines,
                               register_title_routines, register_unit_actions_routines}));
        // The fixed seeds of the fight: each draw leaves the next scripted word.
        // stand-ins: the random draws and the menu picks are the case's; the battle display, the capture,
        // the finish, the frames and the panels are screens noted in order
        bench.stand_in(0x005AF4, [this] {
            uint16_t w = drawn < draws.size() ? draws[drawn] : 0;
            ++drawn;
            bench.ram16(0xFF0020, w);
            bench.ram16(0xFF0022, w);
        });
        // A frame step outside the scheduler: counted, not waited for.
        bench.stand_in(0x01405A, [this] { ++frames; });
        // The map screen's drawing has its own tests: here the order and the display flag it sees.
        bench.stand_in(0x009090, [this] { calls.push_back("view " + std::to_string(unit_number(m68k_regs.a[0]))); });
        bench.stand_in(0x00A0EE, [this] { calls.push_back("frame " + std::to_string(bench.peek8(0xFFCDD2))); });
        bench.stand_in(0x009A52, [this] { calls.push_back("panel " + std::to_string(bench.peek8(0xFFCDD2))); });
        bench.stand_in(0x009CC8, [this] { calls.push_back("cursor"); });
        bench.stand_in(0x005B30, [] {}); // the marker art is the player's data
        // The pad wait.
        bench.stand_in(0x0084B8, [this] { calls.push_back("button"); });
        // The weapon menu runs for real; its strip, panel lines and menu engine are drawing, the
        // pick is scripted: the unit in hand, its copy's +5, the tile word and the flag it sees.
        for (uint32_t a : {0x00829Au, 0x00C8A0u, 0x007C4Eu})
            bench.stand_in(a, [] {});
        bench.stand_in(0x007D64, [this] {
            int s = picked < picks.size() ? picks[picked] : -1;
            ++picked;
            calls.push_back("menu " + std::to_string(unit_number(bench.peek32(0xFFCD0C))) + " type " +
                            hex(bench.peek32(0xFFCD10)) + " copy " + hex(bench.peek8(0xFFD005)) + " word " +
                            hex(bench.peek16(0xFFCD40)) + " flag " + std::to_string(bench.peek8(0xFFCDD2)));
            m68k_regs.d[0] = s < 0 ? 0 : 1;
            if (s >= 0)
                m68k_regs.a[1] = LIST + 4 + 6 * static_cast<uint32_t>(s);
            set_z(s < 0);
        });
        // The battle scene plays the records back (its own folder): they are taken as it sees them.
        bench.stand_in(0x014E5C, [this] {
            calls.push_back("exchange");
            for (uint32_t k = 0; k < 2; ++k) {
                at_exchange[k].clear();
                for (uint32_t i = 0; i < 32; ++i)
                    at_exchange[k].push_back(bench.peek8(SIDE0 + 32 * k + i));
            }
        });
        // The end of the action redraws the map and may leave for the map loop: its own tests.
        bench.stand_in(0x00C6B0, [this] { calls.push_back("finish"); });
        // The capture after an army's last unit: logged, never reached while army 1 keeps units.
        bench.stand_in(0x00B616, [this] { calls.push_back("capture"); });
        world();
        bench.ram8(0xFFCC20, 0);
        bench.ram8(0xFFCC21, 0);
        bench.ram8(0xFFCC22, 10);
        bench.ram8(0xFFCC23, 10);
    }

    void world()
    {
        ASSERT_TRUE(sequence_test::world(bench));
        // The real neighbour lookup runs on offset tables (the player's data) that give every
        // direction, on even and odd rows, the step row -1: a missed shot lands on the cell above
        // the target whatever the draw. The map is 10 x 10 cells.
        std::vector<uint8_t> offsets;
        for (int d = 0; d < 6; ++d)
            offsets.insert(offsets.end(), {0x00, 0xFF});
        ASSERT_TRUE(bench.rom().bytes(0x00C65A, offsets));
        ASSERT_TRUE(bench.rom().bytes(0x00C666, offsets));
    }
    void weapon(unsigned i, const Weapon& w) { ASSERT_TRUE(bench.rom().weapon(i, w)); }
    void fighter(int u, uint8_t t, uint8_t row, uint8_t column, uint8_t status, std::array<uint8_t, 4> ammo,
                 uint8_t experience, uint8_t army_number, uint8_t supply)
    {
        put_unit(bench, u, t, row, column, status, ammo, experience, army_number, supply);
    }
    // The chain from `entry` to its one RTS: the stack as it was, the system byte kept.
    void run(uint32_t entry)
    {
        EXPECT_TRUE(bench.call_keeping(entry, {"d0-d7/a0-a6", "", {}}));
    }
    // The player's attack on the target, entered through the target store.
    void attack()
    {
        bench.ram32(LIST + 4, type_address(2));
        bench.ram32(LIST + 8, unit_address(TARGET));
        m68k_regs.a[1] = LIST + 4;
        run(0x00D682);
    }
    std::vector<uint8_t> record(int side, std::initializer_list<int> fields) const
    {
        std::vector<uint8_t> out;
        for (int f : fields)
            out.push_back(at_exchange[static_cast<size_t>(side)].at(static_cast<size_t>(f)));
        return out;
    }
    uint32_t record32(int side, int f) const
    {
        const std::vector<uint8_t>& r = at_exchange[static_cast<size_t>(side)];
        size_t i = static_cast<size_t>(f);
        return static_cast<uint32_t>(r.at(i) << 24 | r.at(i + 1) << 16 | r.at(i + 2) << 8 | r.at(i + 3));
    }
    uint8_t strength(int u) const { return bench.peek8(unit_address(u) + 4) & 0x0F; }
    uint8_t ammo(int u, int slot) const { return bench.peek8(unit_address(u) + 6 + static_cast<uint32_t>(slot)); }
};

// The fields +3 hit chance, +4 shots, +5, +6, +7 initiative, +12 terrain, +13 shot kind, +28, +29.
constexpr std::initializer_list<int> kFields = {3, 4, 5, 6, 7, 12, 13, 28, 29};

// Side 0 (weapon 10 at the target of class 2): base 100, + 40/10, - 20/20 = 103, defence 50: 51 %.
// Side 1 (weapon 21 at the attacker of class 1): base 50, + 20/10, - 40/20 = 50, defence 30: 35 %.
// The target's initiative 5 beats 3: its 4 shots first (10 and 34 hit at 35), then the attacker's
// 3 figures left fire 2 shots each at 51 (0, 50 and 150 hit).
const std::vector<uint16_t> kAnsweredDraws = {10, 34, 35, 99, 0, 50, 51, 150, 77, 98};

void expect_answered_fight(Sequence& t)
{
    EXPECT_EQ(t.drawn, 10u);
    EXPECT_EQ(t.record32(0, 0), 0x64320033u) << "base 100, defence 50, no cover, 51 %";
    EXPECT_EQ(t.record(0, kFields), (std::vector<uint8_t>{51, 2, 3, 3, 3, 7, 1, 5, 40}));
    EXPECT_EQ(t.record32(0, 8), unit_address(ATTACKER));
    EXPECT_EQ(t.record32(1, 0), 0x321E0023u) << "base 50, defence 30, no cover, 35 %";
    EXPECT_EQ(t.record(1, kFields), (std::vector<uint8_t>{35, 1, 4, 1, 5, 9, 2, 4, 20}));
    EXPECT_EQ(t.record32(1, 8), unit_address(TARGET));
    EXPECT_EQ(t.strength(ATTACKER), 3);
    EXPECT_EQ(t.strength(TARGET), 1);
    EXPECT_EQ(t.ammo(TARGET, 1), 2) << "one round of the answering weapon";
    EXPECT_EQ(t.bench.peek32(0xFFCD8E), weapon_address(21));
    EXPECT_EQ(m68k_regs.d[0], 1u);
}

// The target's 4 figures stay silent; the attacker's 5 fire 2 shots each at 51 (0 and 50 hit).
const std::vector<uint16_t> kSilentDraws = {51, 0, 99, 50, 51, 51, 51, 51, 51, 51};

void expect_silent_target(Sequence& t)
{
    EXPECT_EQ(t.drawn, 10u);
    EXPECT_EQ(t.record32(0, 0), 0x64320033u);
    EXPECT_EQ(t.record(0, kFields), (std::vector<uint8_t>{51, 2, 5, 5, 3, 7, 1, 5, 40}));
    EXPECT_EQ(t.record32(1, 0), 0x001E0000u) << "the defence kept, nothing else";
    EXPECT_EQ(t.record(1, kFields), (std::vector<uint8_t>{0, 0, 2, 2, 0, 9, 0, 4, 20}));
    EXPECT_EQ(t.strength(ATTACKER), 5);
    EXPECT_EQ(t.strength(TARGET), 2);
    EXPECT_EQ(m68k_regs.d[0], 1u);
}

TEST_F(Sequence, PlayersAttackAnsweredAutomatically)
{
    draws = kAnsweredDraws;
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"exchange", "finish"}));
    expect_answered_fight(*this);
    EXPECT_EQ(ammo(ATTACKER, 0), 8);
    EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(TARGET));
    EXPECT_EQ(bench.peek32(0xFFCD8A), type_address(2));
    EXPECT_EQ(bench.peek8(0xFFCDC5), 0);
    EXPECT_EQ(frames, 0);
}

TEST_F(Sequence, PlayersAttackNotAnsweredWhenNothingCanFire)
{
    // Slot 0 is ranged, slot 1 has no rounds, slot 2 does not hurt class 1, slot 3 nothing.
    bench.ram8(unit_address(TARGET) + 7, 0);
    draws = kSilentDraws;
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"exchange", "finish"}));
    expect_silent_target(*this);
    EXPECT_EQ(ammo(TARGET, 0), 3);
    EXPECT_EQ(ammo(TARGET, 2), 3);
    // The automatic choice found nothing: its A2 is the slot-0 word of the target's type.
    EXPECT_EQ(bench.peek32(0xFFCD8E), type_address(2) + 26);
}

TEST_F(Sequence, AnswerChoiceIsTheDefendingPlayersOnlyWithTheSettingOn)
{
    struct Case {
        uint8_t setting, control;
        bool menu;
    } cases[] = {{0, 1, false}, {1, 1, true}, {1, 2, false}, {1, 0, false}, {0x80, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + "/" + std::to_string(c.control));
        calls.clear();
        world();
        drawn = picked = 0;
        draws = kAnsweredDraws;
        picks = {1};
        bench.ram8(0xFFCC1E, c.setting);
        bench.ram8(ARMY1 + 9, c.control);
        attack();
        EXPECT_EQ(picked, c.menu ? 1u : 0u);
        expect_answered_fight(*this);
    }
}

TEST_F(Sequence, PlayersAnswerRefusedUntilACloseWeaponThatHurts)
{
    bench.ram8(0xFFCC1E, 1);
    bench.ram8(ARMY1 + 9, 1);
    draws = kAnsweredDraws;
    picks = {0, 2, 1}; // ranged; no effect on class 1; the answer
    attack();
    const std::string menu = "menu 8 type " + hex(type_address(2)) + " copy 22 word E05D flag 0";
    std::vector<std::string> round = {"view 0", "frame 2", "panel 2", "button", menu};
    std::vector<std::string> want;
    for (int k = 0; k < 3; ++k)
        want.insert(want.end(), round.begin(), round.end());
    want.push_back("exchange");
    want.push_back("finish");
    EXPECT_EQ(calls, want);
    expect_answered_fight(*this);
    EXPECT_EQ(ammo(TARGET, 0), 3) << "refused choices spend nothing";
    EXPECT_EQ(ammo(TARGET, 2), 3);
    // The attacker is the unit in hand again.
    EXPECT_EQ(bench.peek32(0xFFCD0C), unit_address(ATTACKER));
    EXPECT_EQ(bench.peek32(0xFFCD10), type_address(1));
    EXPECT_EQ(bench.peek8(0xFFD005), 0x11);
    EXPECT_EQ(bench.peek8(0xFFCDD2), 0);
}

TEST_F(Sequence, PlayerBacksOutOfTheAnswer)
{
    bench.ram8(0xFFCC1E, 1);
    bench.ram8(ARMY1 + 9, 1);
    draws = kSilentDraws;
    picks = {-1};
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"view 0", "frame 2", "panel 2", "button",
                                               "menu 8 type " + hex(type_address(2)) + " copy 22 word E05D flag 0",
                                               "exchange", "finish"}));
    expect_silent_target(*this);
    EXPECT_EQ(ammo(TARGET, 1), 3);
    EXPECT_EQ(bench.peek32(0xFFCD0C), unit_address(ATTACKER));
    EXPECT_EQ(bench.peek32(0xFFCD10), type_address(1));
    EXPECT_EQ(bench.peek8(0xFFD005), 0x11);
}

// A computer army undrawn attacks a player's unit: the panel is drawn in full for the defender
// with the flag at 2 for a moment; the menu and the rest of the fight see 1 again.
TEST_F(Sequence, UndrawnComputerTurnDrawsThePanelForTheDefender)
{
    bench.ram8(0xFFCC1E, 1);
    bench.ram8(ARMY1 + 9, 1);
    bench.ram8(0xFFCDD2, 1);
    draws = kAnsweredDraws;
    picks = {1};
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"view 0", "frame 2", "panel 2", "button",
                                               "menu 8 type " + hex(type_address(2)) + " copy 22 word E05D flag 1",
                                               "exchange", "finish"}));
    EXPECT_EQ(bench.peek8(0xFFCDD2), 1);
    expect_answered_fight(*this);
}

// Weapon 11: range 2, initiative 7; the attacker's experience 39; the target two cells away:
// the hit figure 70 + 3 = 73, and the word 172 (remainder 72) hits. Side 0 fires 5 shots at
// 100 + 3 - 1 = 102, defence 50: 51 %; the target does not answer a ranged shot.
TEST_F(Sequence, RangedShotThatHitsIsNotAnswered)
{
    bench.ram8(unit_address(ATTACKER) + 14, 39);
    bench.ram8(unit_address(TARGET) + 1, 6);
    bench.ram32(0xFFCD82, weapon_address(11));
    bench.ram16(0xFFCD86, 1);
    bench.ram16(0xFF0022, 172);
    draws = {0, 60, 70, 50, 99};
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"exchange", "finish"}));
    EXPECT_EQ(bench.peek8(0xFFCDC5), 1);
    EXPECT_EQ(drawn, 5u);
    EXPECT_EQ(record32(0, 0), 0x64320033u);
    EXPECT_EQ(record(0, kFields), (std::vector<uint8_t>{51, 1, 5, 5, 7, 7, 4, 5, 39}));
    EXPECT_EQ(record(1, kFields), (std::vector<uint8_t>{0, 0, 2, 2, 0, 11, 0, 4, 20}));
    EXPECT_EQ(strength(TARGET), 2);
    EXPECT_EQ(ammo(ATTACKER, 1), 8);
    EXPECT_EQ(ammo(TARGET, 1), 3);
}

// The word 173 misses; the shot lands on (3, 6), where a carried unit comes first in the table and
// an uncarried one of the attacker's own army later: that one is hit, silent, and the fight
// runs against it. The scatter's draw comes before the fight's.
TEST_F(Sequence, MissedShotHitsTheFirstUncarriedUnitOnTheCellItLandsOn)
{
    bench.ram8(unit_address(ATTACKER) + 14, 39);
    bench.ram8(unit_address(TARGET) + 1, 6);
    bench.ram32(0xFFCD82, weapon_address(11));
    bench.ram16(0xFFCD86, 1);
    bench.ram16(0xFF0022, 173);
    fighter(20, 2, 3, 6, 0x14, {1, 1, 1, 1}, 0, 1, 0);
    fighter(30, 2, 3, 6, 0x03, {1, 1, 1, 1}, 60, 0, 0);
    fighter(31, 2, 3, 6, 0x03, {1, 1, 1, 1}, 0, 0, 0);
    draws = {5, 0, 60, 70, 50, 99};
    attack();
    EXPECT_EQ(calls, (std::vector<std::string>{"frame 0", "cursor", "exchange", "finish"}));
    EXPECT_EQ(frames, 24) << "three marker frames of 8 steps";
    // The walk runs from $B000 as an absolute short address: the unit as $FFFFBxxx.
    const uint32_t hit = 0xFF000000u | unit_address(30);
    EXPECT_EQ(bench.peek32(0xFFCD42), hit);
    EXPECT_EQ(bench.peek32(0xFFCD8A), type_address(2));
    EXPECT_EQ(bench.peek8(0xFFCDC5), 1);
    EXPECT_EQ(drawn, 6u);
    // 100 + 3 - 60/20 = 100, defence 50: 50 %: of the five draws only 0 hits.
    EXPECT_EQ(record(0, {3, 4, 5}), (std::vector<uint8_t>{50, 1, 5}));
    EXPECT_EQ(record32(1, 8), hit);
    EXPECT_EQ(record(1, {3, 4, 7, 13, 28, 29}), (std::vector<uint8_t>{0, 0, 0, 0, 3, 60}));
    EXPECT_EQ(strength(30), 2);
    EXPECT_EQ(strength(20), 4);
    EXPECT_EQ(strength(TARGET), 4);
}

// A missed shot with nothing it can harm where it lands ends the action without a fight; the
// round is spent and a broken alliance stays broken.
TEST_F(Sequence, MissedShotWithNothingToHitEndsTheAction)
{
    struct Case {
        const char* what;
        int unit;
        uint8_t type, status;
    } cases[] = {{"empty cell", -1, 2, 0}, {"carried only", 20, 2, 0x14}, {"class 3 unharmed", 20, 3, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        world();
        drawn = 0;
        bench.ram8(ARMY0 + 11, 0x03);
        bench.ram8(ARMY1 + 11, 0x03);
        bench.ram8(unit_address(TARGET) + 1, 6);
        bench.ram32(0xFFCD82, weapon_address(11));
        bench.ram16(0xFFCD86, 1);
        bench.ram8(unit_address(ATTACKER) + 7, 0);
        bench.ram16(0xFF0022, 99);
        bench.ram8(0xFFCDD2, 1);
        if (c.unit >= 0)
            fighter(c.unit, c.type, 3, 6, c.status, {1, 1, 1, 1}, 0, 1, 0);
        draws = {5};
        attack();
        EXPECT_EQ(calls, (std::vector<std::string>{"finish"}));
        EXPECT_EQ(drawn, 1u);
        EXPECT_EQ(ammo(ATTACKER, 1), 255) << "0 becomes 255";
        EXPECT_EQ(bench.peek8(ARMY0 + 11), 0x01);
        EXPECT_EQ(bench.peek8(ARMY1 + 11), 0x02);
        EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(TARGET));
        EXPECT_EQ(frames, 0);
    }
}

// After a move the moved unit does not fire and spends nothing; the unit next to it answers.
TEST_F(Sequence, AnswerAfterAMove)
{
    bench.ram8(ARMY0 + 11, 0x03);
    bench.ram8(ARMY1 + 11, 0x03);
    bench.ram8(0xFFCDC5, 1);
    bench.ram32(0xFFCD42, unit_address(TARGET));
    bench.ram32(0xFFCD82, weapon_address(11));
    bench.ram32(0xFFCD8A, 0);
    draws = {10, 34, 35, 99};
    run(0x00DA28);
    EXPECT_EQ(calls, (std::vector<std::string>{"exchange", "finish"}));
    EXPECT_EQ(drawn, 4u);
    EXPECT_EQ(bench.peek8(0xFFCDC5), 0);
    EXPECT_EQ(bench.peek32(0xFFCD8A), type_address(2));
    EXPECT_EQ(record32(0, 0), 0x00320000u) << "the moved unit: defence kept, no chance";
    EXPECT_EQ(record(0, kFields), (std::vector<uint8_t>{0, 0, 3, 3, 0, 7, 0, 5, 40}));
    EXPECT_EQ(record32(1, 0), 0x321E0023u);
    EXPECT_EQ(record(1, kFields), (std::vector<uint8_t>{35, 1, 4, 4, 5, 9, 2, 4, 20}));
    EXPECT_EQ(strength(ATTACKER), 3);
    EXPECT_EQ(strength(TARGET), 4);
    EXPECT_EQ((std::vector<uint8_t>{ammo(ATTACKER, 0), ammo(ATTACKER, 1)}), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(ammo(TARGET, 1), 2);
    EXPECT_EQ(bench.peek8(ARMY0 + 11), 0x03) << "no alliance is broken";
    EXPECT_EQ(bench.peek8(ARMY1 + 11), 0x03);
}

TEST_F(Sequence, ComputersPairShowThenTheFight)
{
    struct Case {
        uint8_t flag;
        std::vector<std::string> shown;
        int frames;
    } cases[] = {
        {0, {"view 0", "panel 0", "view 8", "panel 0"}, 42},
        {1, {}, 0},
        {2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flag));
        calls.clear();
        world();
        drawn = 0;
        frames = 0;
        bench.ram32(0xFFCD42, unit_address(TARGET));
        bench.ram32(0xFFCD8A, type_address(2));
        bench.ram8(0xFFCDD2, c.flag);
        draws = kAnsweredDraws;
        run(0x00DF4A);
        std::vector<std::string> want = c.shown;
        want.push_back("exchange");
        want.push_back("finish");
        EXPECT_EQ(calls, want);
        EXPECT_EQ(frames, c.frames);
        expect_answered_fight(*this);
        EXPECT_EQ(ammo(ATTACKER, 0), 8);
    }
}

// The target's army allied with the attacker's: broken before the round is spent.
TEST_F(Sequence, AttackBreaksAnAlliance)
{
    bench.ram8(ARMY0 + 11, 0x03);
    bench.ram8(ARMY1 + 11, 0x03);
    std::vector<std::string> seen;
    // stand-in: the alliance break is noted with what it sees (its own tests run it)
    bench.stand_in(0x00B540, [this, &seen] {
        seen.push_back("break " + std::to_string(m68k_regs.d[0] & 0xFF) + " ammo " + std::to_string(ammo(ATTACKER, 0)));
    });
    draws = kAnsweredDraws;
    attack();
    EXPECT_EQ(seen, (std::vector<std::string>{"break 1 ammo 9"}));
}

// The attack's bookkeeping and hit roll alone: where it goes on.
struct FlowEntry : Sequence {
    void SetUp() override
    {
        Sequence::SetUp();
        // continuations: the flow goes on into the sides' set-up or the missed shot, which do not come back here
        bench.continuation(0x00D73C);
        bench.continuation(0x00DB0A);
    }
    std::string went()
    {
        size_t before = bench.continued().size();
        EXPECT_TRUE(bench.call(0x00D688));
        return bench.continued().size() > before ? bench.continued()[before] : "";
    }
};

TEST_F(FlowEntry, HitFigureAndRoll)
{
    // h = 10 x initiative - 5 x (d - 2) + experience / 10 (modulo 256), 20 less in weather 3 or 5;
    // the shot hits when the word modulo 100 is below h.
    struct Case {
        uint8_t range, initiative, d, experience, weather;
        uint16_t word;
        bool hits;
    } cases[] = {
        {2, 7, 2, 39, 0, 172, true},  {2, 7, 2, 39, 0, 173, false}, // h 73
        {2, 7, 2, 39, 3, 152, true},  {2, 7, 2, 39, 3, 153, false}, // h 53
        {2, 7, 2, 39, 5, 52, true},   {2, 7, 2, 39, 5, 53, false},
        {2, 7, 2, 39, 1, 172, true},  {2, 7, 2, 39, 4, 173, false}, // other weather: 73
        {2, 7, 3, 39, 0, 67, true},   {2, 7, 3, 39, 0, 68, false},  // h 68
        {2, 7, 1, 39, 0, 77, true},   {2, 7, 1, 39, 0, 78, false},  // d - 2 = -1: h 78
        {2, 7, 54, 39, 0, 68, true},  {2, 7, 54, 39, 0, 69, false}, // 5 x 52 = 260 is 4: h 69
        {2, 15, 2, 0, 0, 99, true},   {2, 15, 2, 0, 0, 65535, true}, // h 150
        {2, 0, 7, 0, 0, 99, true},                                   // -25 is 231
        {2, 0, 2, 9, 0, 0, false},    {2, 0, 2, 10, 0, 0, true},     // h 0 and 1
        {3, 7, 2, 39, 0, 172, true},  {15, 7, 2, 39, 0, 173, false},
        {1, 0, 2, 0, 0, 99, true},    {0, 0, 9, 0, 3, 0, true}, // close weapons never roll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.range) + " initiative " + std::to_string(c.initiative) + " d " +
                     std::to_string(c.d) + " experience " + std::to_string(c.experience) + " weather " +
                     std::to_string(c.weather) + " word " + std::to_string(c.word));
        world();
        weapon(40, make(4, {100, 100, 100, 0, 100}, 1, c.range, c.initiative));
        bench.ram32(0xFFCD82, weapon_address(40));
        bench.ram16(0xFFCD86, 1);
        bench.ram8(unit_address(ATTACKER) + 14, c.experience);
        bench.ram8(unit_address(TARGET) + 1, static_cast<uint8_t>(4 + c.d));
        bench.ram8(0xFFCDC5, 0xAA);
        bench.ram32(0xFFCD42, unit_address(TARGET));
        weather(c.weather);
        bench.ram16(0xFF0022, c.word);
        EXPECT_EQ(went(), c.hits ? "continued at $00D73C" : "continued at $00DB0A");
        EXPECT_EQ(bench.peek8(0xFFCDC5), c.range >= 2 ? 1 : 0);
        EXPECT_EQ(ammo(ATTACKER, 1), 8);
        EXPECT_EQ(bench.peek32(0xFFCD8A), type_address(2));
        EXPECT_EQ(drawn, 0u) << "the word is read, not drawn";
    }
}

TEST_F(FlowEntry, TypeIndexAddedAsASignedWordAndTheRoundWithoutFloor)
{
    // 1000 x 34 = 34000 = $84D0, added as -$7B30.
    bench.ram16(unit_address(TARGET) + 2, 1000);
    bench.ram8(unit_address(ATTACKER) + 6, 0);
    bench.ram32(0xFFCD42, unit_address(TARGET));
    bench.ram8(ARMY1 + 9, 0);
    EXPECT_EQ(went(), "continued at $00D73C");
    EXPECT_EQ(bench.peek32(0xFFCD8A), 0x0236C2u);
    EXPECT_EQ(ammo(ATTACKER, 0), 255);
}

TEST_F(FlowEntry, AllianceBitTakenModuloEight)
{
    // Army 9 is bit 1 of the mask; the break itself refuses an army number of 8 or more.
    struct Case {
        uint8_t army, mask;
        int breaks;
    } cases[] = {{1, 0x02, 1}, {1, 0xFD, 0}, {9, 0x02, 1}, {9, 0x01, 0}, {0, 0x01, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.army) + "/" + std::to_string(c.mask));
        world();
        int breaks = 0;
        // stand-in: the alliance break is counted
        bench.stand_in(0x00B540, [&breaks] { ++breaks; });
        bench.ram8(unit_address(TARGET) + 15, c.army);
        bench.ram8(ARMY0 + 11, c.mask);
        bench.ram32(0xFFCD42, unit_address(TARGET));
        EXPECT_EQ(went(), "continued at $00D73C");
        EXPECT_EQ(breaks, c.breaks);
    }
}

TEST_F(Sequence, PauseIsTwentyOneFrameSteps)
{
    m68k_regs.d[7] = 0x12345678;
    EXPECT_TRUE(bench.call_keeping(0x00DF76, {"d7", "", {}}));
    EXPECT_EQ(frames, 21);
    EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu) << "D7 := 20 as a whole register, then run out";
}

// Each routine alone, its tails ending in stand-ins that return for it (as the chain's last RTS
// does): its instructions fill its addresses, its calls leave from their sites, only the
// registers it names change and the stack is as it was at every tail.
struct SequenceLayout : Sequence {
    std::vector<uint32_t> tails;
    void ends_at(std::initializer_list<uint32_t> targets)
    {
        for (uint32_t a : targets)
            bench.stand_in(a, [this, a] { tails.push_back(a); });
    }
    // The attacker's ranged weapon 11 at the target two cells away, the hit roll's word.
    void ranged(uint16_t word, uint8_t w)
    {
        world();
        bench.ram8(unit_address(TARGET) + 1, 6);
        bench.ram32(0xFFCD82, weapon_address(11));
        bench.ram16(0xFFCD86, 1);
        bench.ram16(0xFF0022, word);
        weather(w);
    }
    void answer(uint8_t setting, uint8_t control, std::vector<int> chosen)
    {
        world();
        bench.ram8(0xFFCC1E, setting);
        bench.ram8(ARMY1 + 9, control);
        picks = std::move(chosen);
        picked = 0;
    }
    void check(const char* name, uint32_t entry, uint32_t end, const char* changes,
               const std::vector<std::function<void(SequenceLayout&)>>& setups, const std::vector<uint32_t>& went)
    {
        check_layout<SequenceLayout>(*this, name, entry, end, setups, [&](size_t i) {
            tails.clear();
            EXPECT_TRUE(bench.call_keeping(entry, {changes, "", {}}));
            std::vector<uint32_t> want;
            if (went[i])
                want.push_back(went[i]);
            EXPECT_EQ(tails, want);
        });
    }
    // The calls from inside [entry, end) of one run that makes them all.
    std::vector<std::string> sites(uint32_t entry, uint32_t end)
    {
        kit::LayoutRecorder layout(entry);
        EXPECT_TRUE(bench.call(entry));
        std::vector<std::string> out;
        for (const kit::LayoutCall& c : layout.calls_from(entry, end))
            out.push_back(hex(c.site) + ">" + hex(c.target) + " ret " + hex(c.return_address));
        return out;
    }
};
using SL = SequenceLayout;

TEST_F(SequenceLayout, FlowEntry)
{
    ends_at({0x00D73C, 0x00DB0A});
    check("combat_flow_entry", 0x00D688, 0x00D73C, "d0-d4/d6/a0/a1/a3/a5/a6",
          {
              [](SL& t) { t.world(); },
              [](SL& t) { t.ranged(172, 0); t.bench.ram8(ARMY0 + 11, 0x03); t.bench.ram8(ARMY1 + 11, 0x03); },
              [](SL& t) { t.ranged(173, 3); },
              [](SL& t) { t.ranged(152, 5); },
          },
          {0x00D73C, 0x00D73C, 0x00DB0A, 0x00D73C});
    ranged(172, 0);
    bench.ram8(ARMY0 + 11, 0x03);
    EXPECT_EQ(sites(0x00D688, 0x00D73C), (std::vector<std::string>{"D6AE>B540 ret D6B2", "D6E8>F52A ret D6EC"}));
}

TEST_F(SequenceLayout, AttackerSideSetup)
{
    ends_at({0x00D770, 0x00D872});
    check("combat_attacker_side_setup", 0x00D73C, 0x00D770, "d0-d2/d4-d6/a0-a6",
          {[](SL& t) { t.world(); }, [](SL& t) { t.ranged(0, 0); }}, {0x00D770, 0x00D872});
    world();
    EXPECT_EQ(sites(0x00D73C, 0x00D770), (std::vector<std::string>{"D754>DBAE ret D758"}));
}

TEST_F(SequenceLayout, TargetAnswer)
{
    ends_at({0x00D872, 0x00D88A});
    check("combat_target_answer", 0x00D770, 0x00D872, "d0-d7/a0-a6",
          {
              [](SL& t) { t.answer(0, 1, {}); },
              [](SL& t) { t.answer(1, 2, {}); t.bench.ram8(unit_address(TARGET) + 7, 0); },
              [](SL& t) { t.answer(1, 1, {0, 2, 1}); },
              [](SL& t) { t.answer(1, 1, {-1}); },
          },
          {0x00D88A, 0x00D872, 0x00D88A, 0x00D872});
    answer(1, 1, {1});
    std::vector<std::string> menu = {"D798>9090 ret D79C", "D7A6>A0EE ret D7AA", "D7AA>9A52 ret D7AE",
                                     "D7B2>84B8 ret D7B6", "D7D6>7D5E ret D7DA", "D7E0>D212 ret D7E4",
                                     "D822>DEA0 ret D826", "D86A>DBAE ret D86E"};
    EXPECT_EQ(sites(0x00D770, 0x00D872), menu);
    answer(0, 1, {});
    EXPECT_EQ(sites(0x00D770, 0x00D872), (std::vector<std::string>{"D83E>DD7E ret D842", "D86A>DBAE ret D86E"}));
}

TEST_F(SequenceLayout, TargetSilentAndAfterMove)
{
    ends_at({0x00D88A, 0x00D770});
    check("combat_target_silent", 0x00D872, 0x00D88A, "d0-d2/d5/d6/a1/a3-a6", {[](SL& t) { t.world(); }}, {0x00D88A});
    check("combat_start_after_move", 0x00DA28, 0x00DA5C, "d0-d2/d5/d6/a1-a6", {[](SL& t) { t.world(); }}, {0x00D770});
    world();
    EXPECT_EQ(sites(0x00D872, 0x00D88A), (std::vector<std::string>{"D886>DC22 ret D88A"}));
    EXPECT_EQ(sites(0x00DA28, 0x00DA5C), (std::vector<std::string>{"DA54>DC22 ret DA58"}));
}

TEST_F(SequenceLayout, MissedShot)
{
    ends_at({0x00D73C});
    // Undrawn, so the scatter shows nothing; each record on the way fails one test of the walk.
    auto landing = [](SL& t) {
        t.world();
        t.bench.ram8(unit_address(TARGET) + 1, 6); // the shot lands above it: column 6, row 3
        t.bench.ram8(0xFFCDD2, 1);
        t.bench.ram32(0xFFCD82, weapon_address(11));
        t.fighter(20, 2, 3, 6, 0x14, {1, 1, 1, 1}, 0, 1, 0); // carried
        t.fighter(21, 2, 3, 7, 0x03, {1, 1, 1, 1}, 0, 1, 0); // the column differs
        t.fighter(22, 2, 2, 6, 0x03, {1, 1, 1, 1}, 0, 1, 0); // the row differs
    };
    check("combat_missed_shot", 0x00DB0A, 0x00DB7E, "d0-d2/d7/a0/a5/a6",
          {
              [landing](SL& t) { landing(t); t.fighter(30, 2, 3, 6, 0x03, {1, 1, 1, 1}, 0, 1, 0); },
              [landing](SL& t) { landing(t); },
              [landing](SL& t) { landing(t); t.fighter(30, 3, 3, 6, 0x03, {1, 1, 1, 1}, 0, 1, 0); },
          },
          {0x00D73C, 0, 0});
    landing(*this);
    calls.clear();
    EXPECT_EQ(sites(0x00DB0A, 0x00DB7E), (std::vector<std::string>{"DB1A>DA5C ret DB1E", "DB46>C6B0 ret DB4A"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"finish"}));
}

TEST_F(SequenceLayout, PairShowAndPause)
{
    ends_at({0x00D688});
    check("combat_pair_show", 0x00DF4A, 0x00DF76, "d7/a0",
          {[](SL& t) { t.world(); }, [](SL& t) { t.world(); t.bench.ram8(0xFFCDD2, 1); }}, {0x00D688, 0x00D688});
    check("combat_pause", 0x00DF76, 0x00DF82, "d7", {[](SL& t) { t.world(); }}, {0});
    world();
    EXPECT_EQ(sites(0x00DF4A, 0x00DF76),
              (std::vector<std::string>{"DF56>9090 ret DF5A", "DF5A>9A52 ret DF5E", "DF5E>DF76 ret DF62",
                                        "DF66>9090 ret DF6A", "DF6A>9A52 ret DF6E", "DF6E>DF76 ret DF72"}));
    EXPECT_EQ(sites(0x00DF76, 0x00DF82).front(), "DF78>1405A ret DF7C");
}

} // namespace
