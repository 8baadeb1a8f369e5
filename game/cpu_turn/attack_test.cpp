// The attack evaluation and the candidate choice: pass-through and return fire, the slots that
// count, the strength gap and the no-target paths; the candidate scores of the strict and the
// lenient mode, the tie-break, and a hidden candidate rejected (mend).
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace cpu_turn_test;

enum : uint16_t { T_ACTING = 1, T_ENEMY = 2 };
enum : uint8_t { K_ACTING = 3, K_ENEMY = 4 };
constexpr uint32_t RELATION_ROW = 0x0E0000;

struct Attack : TurnBench {
    uint8_t attack = 10, counter = 0, protection = 0;

    void SetUp() override
    {
        TurnBench::SetUp();
        army(0, 0, 4, 0x01);
        army(1, 4, 8, 0x02);
        army(2, 12, 2, 0x05); // allied with army 0
        turn_of(0);
        unit(0, 10, 10, T_ACTING, 0, 0x07);
        bench.ram8(unit_record(0) + unit::AMMO, 5);
        bench.ram32(AI_UNIT, unit_record(0));
        bench.ram8(AI_UNIT_INDEX, 0);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(T_ACTING));
        types();
        // The priority's weapon test runs as built: the close weapons here are no site weapons.
        priority_from_home(0);
    }
    // The real priority of a target on row 11 (as (11, 10), candidate 1 of (10, 10)): home on
    // that row k columns away gives (16 - k) x 10 for k from 6 to 15 and 0 from 16 on.
    void priority_from_home(uint8_t priority)
    {
        int k = priority == 0 ? 20 : 16 - priority / 10;
        bench.ram8(AI_HOME_ROW, 11);
        bench.ram8(AI_HOME_COLUMN, static_cast<uint8_t>(10 + k));
    }
    uint8_t relation_value = 5;
    uint8_t acting_range = 0;
    std::array<uint8_t, 4> acting_modes{1, 1, 1, 1};
    std::array<uint16_t, 4> acting_weapons{1, 0, 0, 0}, enemy_weapons{2, 0, 0, 0};
    uint8_t enemy_flags25 = 0;
    kit::LayoutRecorder* layout = nullptr; // when set, each evaluation is laid out from its entry
    // The types and weapons of both sides from the figures of the case.
    void types()
    {
        bench.rom().clear();
        tables();
        ASSERT_TRUE(bench.rom().be32(ATTACK_RELATIONS + 4 * K_ACTING, RELATION_ROW));
        ASSERT_TRUE(bench.rom().be8(RELATION_ROW + K_ENEMY, relation_value));
        UnitType acting;
        acting.kind = K_ACTING;
        acting.defence_other = protection;
        acting.weapons = acting_weapons;
        ASSERT_TRUE(bench.rom().unit_type(T_ACTING, acting));
        UnitType enemy;
        enemy.kind = K_ENEMY;
        enemy.weapons = enemy_weapons;
        enemy.flags25 = enemy_flags25;
        ASSERT_TRUE(bench.rom().unit_type(T_ENEMY, enemy));
        Weapon mine = weapon_of(attack);
        mine.range = acting_range;
        mine.full_ammo = acting_modes;
        ASSERT_TRUE(bench.rom().weapon(1, mine));
        ASSERT_TRUE(bench.rom().weapon(2, weapon_of(counter)));
    }
    static Weapon weapon_of(uint8_t value) { return close_weapon(value); }
    void enemy(unsigned slot, uint8_t row, uint8_t column, uint8_t army_number = 1, uint8_t strength = 7)
    {
        unit(slot, row, column, T_ENEMY, army_number, strength);
        bench.ram8(unit_record(slot) + unit::AMMO, 5);
    }
    void evaluate(uint8_t index, uint8_t army_number)
    {
        m68k_regs.d[1] = index;
        m68k_regs.d[2] = army_number;
        if (layout)
            layout->restart(0x01FEE8);
        ASSERT_TRUE(bench.call_keeping(0x01FEE8, keeping("")));
    }
    void choose()
    {
        bench.ram16(AI_DEST, 0x0A0A);
        if (layout)
            layout->restart(0x01FB18);
        ASSERT_TRUE(bench.call_keeping(0x01FB18, keeping("d7/a2-a6")));
    }
};

// The evaluation and its weapon scans laid out along their paths: no target, a hidden one, one
// of relation 0, strength gaps both ways, slots without ammunition, of long reach, of mode 0, of
// a value no better, the fourth slot, and protection by the target's type flag.
TEST_F(Attack, LaidOutAlongTheirPaths)
{
    kit::LayoutRecorder rec(0x01FEE8);
    layout = &rec;
    enemy(4, 10, 11, 1, 2);
    enemy(5, 10, 9, 1, 9);
    acting_weapons = {1, 1, 0, 1};
    enemy_weapons = {2, 2, 0, 1}; // the fourth slot better than the first three
    types();
    for (uint32_t s = 0; s < 4; ++s) {
        bench.ram8(unit_record(0) + unit::AMMO + s, s == 1 ? 0 : 5);
        bench.ram8(unit_record(4) + unit::AMMO + s, 5);
        bench.ram8(unit_record(5) + unit::AMMO + s, 5);
    }
    evaluate(0, 1);
    evaluate(1, 1);
    evaluate(3, 0xFF);
    bench.ram8(unit_record(5) + unit::FLAGS, 0x80);
    evaluate(1, 1);
    bench.ram8(unit_record(5) + unit::FLAGS, 0x00);
    acting_range = 2;
    enemy_flags25 = 0x02;
    types();
    evaluate(0, 1);
    acting_range = 0;
    acting_modes = {1, 1, 0, 1};
    types();
    bench.ram8(unit_record(0) + unit::FLAGS, 0x40);
    bench.ram8(unit_record(0) + unit::AMMO + 3, 0);
    evaluate(0, 1);
    relation_value = 0;
    types();
    evaluate(0, 1);
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01FEE8, 0x01FF88), "") << "50 bytes short of $01FFBA";
    EXPECT_EQ(rec.tiles(0x01FFBA, 0x02000E), "") << "20 bytes short of $020022";
    EXPECT_EQ(rec.tiles(0x020022, 0x020094), "");
    EXPECT_EQ(rec.tiles(0x0200EE, 0x02011E), "") << "6 bytes short of $020124";
}

TEST_F(Attack, PassThroughAndReturnFire)
{
    struct Case {
        uint8_t protection, counter, pass, k;
    };
    for (Case c : {Case{0, 40, 100, 40}, Case{100, 40, 0, 0}, Case{110, 100, 246, 246}, Case{50, 200, 50, 100}}) {
        protection = c.protection;
        counter = c.counter;
        types();
        enemy(4, 10, 11);
        evaluate(0, 1);
        EXPECT_EQ(bench.peek8(AI_PASS_THROUGH), c.pass) << int(c.protection);
        EXPECT_EQ(bench.peek8(AI_COUNTER_VALUE), c.k) << int(c.protection);
        EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), 10);
        EXPECT_EQ(bench.peek8(AI_RELATION), 5);
        EXPECT_EQ(bench.peek8(AI_EVAL_ARMY), 1);
        EXPECT_EQ(bench.peek8(AI_EVAL_INDEX), 0);
    }
}

TEST_F(Attack, StrengthGapEitherWay)
{
    for (auto [mine, theirs] : {std::pair<uint8_t, uint8_t>{7, 3}, {3, 7}}) {
        bench.ram8(unit_record(0) + unit::STATUS, mine);
        enemy(4, 10, 11, 1, theirs);
        evaluate(0, 1);
        EXPECT_EQ(bench.peek16(AI_STRENGTH_GAP), 4);
    }
}

TEST_F(Attack, SlotsThatCount)
{
    enemy(4, 10, 11);
    // No ammunition in slot 1.
    bench.ram8(unit_record(0) + unit::AMMO, 0);
    evaluate(0, 1);
    EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), 0);
    bench.ram8(unit_record(0) + unit::AMMO, 5);
    // Reach nibble 2 is no close-range weapon; 1 is.
    for (auto [range, value] : {std::pair<uint8_t, uint8_t>{2, 0}, {1, 10}}) {
        acting_range = range;
        types();
        evaluate(0, 1);
        EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), value) << int(range);
    }
    // Mode value 2 (byte +16 bits 5-6) and the weapon's mode-2 byte 0; mode 1 uses it.
    acting_range = 0;
    acting_modes = {1, 1, 0, 1};
    types();
    for (auto [flags, value] : {std::pair<uint8_t, uint8_t>{0x40, 0}, {0x20, 10}}) {
        bench.ram8(unit_record(0) + unit::FLAGS, flags);
        evaluate(0, 1);
        EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), value) << int(flags);
    }
    // Slot 4 counts for the return fire only.
    counter = 0;
    types();
    UnitType enemy_type;
    enemy_type.kind = K_ENEMY;
    enemy_type.weapons = {2, 2, 2, 3};
    bench.rom().clear();
    tables();
    ASSERT_TRUE(bench.rom().be32(ATTACK_RELATIONS + 4 * K_ACTING, RELATION_ROW));
    ASSERT_TRUE(bench.rom().be8(RELATION_ROW + K_ENEMY, 5));
    UnitType acting_type;
    acting_type.kind = K_ACTING;
    acting_type.weapons = {2, 2, 2, 3};
    ASSERT_TRUE(bench.rom().unit_type(T_ACTING, acting_type));
    ASSERT_TRUE(bench.rom().unit_type(T_ENEMY, enemy_type));
    ASSERT_TRUE(bench.rom().weapon(2, weapon_of(0)));
    ASSERT_TRUE(bench.rom().weapon(3, weapon_of(60)));
    bench.ram8(unit_record(0) + unit::FLAGS, 0x00);
    for (uint32_t s = 0; s < 4; ++s) {
        bench.ram8(unit_record(0) + unit::AMMO + s, 1);
        bench.ram8(unit_record(4) + unit::AMMO + s, 1);
    }
    evaluate(0, 1);
    EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), 0);
    EXPECT_EQ(bench.peek8(AI_COUNTER_VALUE), 60);
}

TEST_F(Attack, NoTargetPathsKeepTheEarlierFigures)
{
    enemy(4, 10, 11, 1, 2);
    evaluate(0, 1);
    ASSERT_EQ(bench.peek16(AI_STRENGTH_GAP), 5);
    // D2 = $FF, and a hidden target: A and K cleared, the rest kept.
    bench.ram8(AI_ATTACK_VALUE, 1);
    bench.ram8(AI_COUNTER_VALUE, 1);
    evaluate(3, 0xFF);
    EXPECT_EQ(bench.peek8(AI_ATTACK_VALUE), 0);
    EXPECT_EQ(bench.peek8(AI_COUNTER_VALUE), 0);
    EXPECT_EQ(bench.peek8(AI_RELATION), 5);
    enemy(5, 10, 9, 1, 7);
    bench.ram8(unit_record(5) + unit::FLAGS, 0x80);
    bench.ram8(AI_RELATION, 0x33);
    evaluate(1, 1);
    EXPECT_EQ(bench.peek8(AI_RELATION), 0x33);
    EXPECT_EQ(bench.peek16(AI_STRENGTH_GAP), 5);
    EXPECT_EQ(bench.peek8(AI_EVAL_INDEX), 0);
    // Relation 0: written, the rest kept.
    relation_value = 0;
    types();
    bench.ram8(unit_record(5) + unit::FLAGS, 0x00);
    evaluate(1, 1);
    EXPECT_EQ(bench.peek8(AI_RELATION), 0);
    EXPECT_EQ(bench.peek8(AI_EVAL_INDEX), 0);
    EXPECT_EQ(bench.peek16(AI_STRENGTH_GAP), 5);
}

TEST_F(Attack, WeaponRecordIgnoresTheHighWord)
{
    m68k_regs.d[0] = 0x00010003;
    ASSERT_TRUE(bench.call_keeping(0x020124, keeping("d0/a2")));
    EXPECT_EQ(a(2), weapon::TABLE + 42u);
    EXPECT_EQ(d(0), 42u);
}

TEST_F(Attack, CandidateScoresAsTables)
{
    struct Case {
        const char* what;
        uint8_t mode, relation, priority, attack, counter, my_strength, their_strength;
        int score; // -1: no valid target
    };
    const Case cases[] = {
        {"strict, relation 4, priority 30, gap 2", 0, 4, 30, 99, 99, 7, 5, 24},
        {"strict, relation 4, priority 0", 0, 4, 0, 99, 0, 7, 7, -1},
        {"strict, relation 3", 0, 3, 50, 99, 0, 7, 7, -1},
        {"attack 10 against counter 33", 1, 5, 0, 10, 33, 7, 7, -1},
        {"attack 10 against counter 32", 1, 5, 10, 10, 32, 7, 7, 10},
        {"200 + 100 wraps", 0, 5, 100, 200, 0, 7, 7, 44},
        {"gap 10 leaves 0", 1, 5, 20, 0x50, 0, 12, 2, 0},
        {"lenient, relation 0", 1, 0, 20, 50, 0, 7, 7, -1},
        {"attack 0", 1, 5, 20, 0, 0, 7, 7, -1},
    };
    for (const Case& c : cases) {
        relation_value = c.relation;
        attack = c.attack;
        counter = c.counter;
        types();
        priority_from_home(c.priority);
        bench.ram8(AI_SCORING_MODE, c.mode);
        bench.ram8(unit_record(0) + unit::STATUS, c.my_strength);
        enemy(4, 11, 10, 1, c.their_strength); // candidate 1 of (10, 10)
        bench.ram32(RANDOM_SEED, 0x01234567);
        choose();
        if (c.score < 0) {
            EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF) << c.what;
            EXPECT_EQ(bench.peek8(HC_OCCUPANT + 5), 0xFF) << c.what;
            EXPECT_EQ(bench.peek8(AI_CANDIDATE_SCORES + 1), 0) << c.what;
        } else {
            EXPECT_EQ(bench.peek16(AI_TARGET), 0x0B0A) << c.what;
            EXPECT_EQ(bench.peek8(AI_CANDIDATE_SCORES + 1), c.score) << c.what;
            EXPECT_EQ(bench.peek8(AI_BEST_SCORE), c.score) << c.what;
            EXPECT_EQ(bench.peek8(HC_OCCUPANT + 5), 1) << c.what;
        }
    }
}

// The choice and the candidate score laid out along the paths of the score table, own and
// allied neighbours, and ties taken on the first and on a later round.
TEST_F(Attack, ChoiceLaidOutAlongItsPaths)
{
    kit::LayoutRecorder rec(0x01FB18);
    layout = &rec;
    // stand-in: the target priority is laid out with its own pass; the case gives its value
    uint8_t priority = 0;
    bench.stand_in(0x01ADE6, [this, &priority] { bench.ram8(AI_PRIORITY, priority); });
    struct Case {
        uint8_t mode, relation, priority, attack, counter, my_strength, their_strength;
    };
    const Case cases[] = {
        {0, 4, 30, 99, 99, 7, 5}, {0, 4, 0, 99, 0, 7, 7}, {0, 3, 50, 99, 0, 7, 7}, {1, 5, 0, 10, 33, 7, 7},
        {1, 5, 10, 10, 32, 7, 7}, {0, 5, 100, 200, 0, 7, 7}, {1, 5, 20, 0x50, 0, 12, 2}, {1, 0, 20, 50, 0, 7, 7},
        {1, 5, 20, 0, 0, 7, 7},
    };
    for (const Case& c : cases) {
        relation_value = c.relation;
        attack = c.attack;
        counter = c.counter;
        types();
        priority = c.priority;
        bench.ram8(AI_SCORING_MODE, c.mode);
        bench.ram8(unit_record(0) + unit::STATUS, c.my_strength);
        enemy(4, 11, 10, 1, c.their_strength);
        bench.ram32(RANDOM_SEED, 0x01234567);
        choose();
    }
    relation_value = 5;
    attack = 10;
    counter = 0;
    types();
    priority = 0;
    unit(12, 10, 11, T_ENEMY, 2, 7); // allied
    unit(2, 9, 9, T_ENEMY, 0, 7);    // own
    choose();
    bench.ram8(unit_record(12), 0xFF);
    bench.ram8(unit_record(2), 0xFF);
    enemy(5, 10, 11);
    for (uint32_t seed : {1u, 2u, 3u, 5u, 8u})
        bench.ram32(RANDOM_SEED, seed), choose();
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01FB18, 0x01FBF6), "");
    EXPECT_EQ(rec.tiles(0x01FDF0, 0x01FED8), "");
}

TEST_F(Attack, OwnAlliedAndAbsentNeighboursAreNoTargets)
{
    unit(1, 11, 9, T_ENEMY, 0);        // own army: not with (10, 10)'s neighbours anyway
    unit(12, 10, 11, T_ENEMY, 2, 7);   // allied
    unit(2, 9, 9, T_ENEMY, 0, 7);      // own
    bench.ram32(RANDOM_SEED, 0x01234567);
    choose();
    EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF);
    EXPECT_EQ(bench.peek8(AI_BEST_SCORE), 0);
    EXPECT_EQ(bench.peek8(AI_TIE_COUNT), bench.peek8(AI_TIE_START));
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(bench.peek8(HC_OCCUPANT + 3 + 2 * k), 0xFF);
}

TEST_F(Attack, TiesFollowTheDraw)
{
    // Two equal enemies on candidates 1 (11, 10) and 3 (10, 11), both far from home: r odd
    // takes the first.
    enemy(4, 11, 10);
    enemy(5, 10, 11);
    for (uint16_t low = 0; low < 4; ++low) {
        // A seed whose next draw has the low nibble `low`: search a few seeds.
        uint32_t seed = 1;
        for (;; ++seed) {
            uint32_t t = seed * 41u;
            uint16_t w = static_cast<uint16_t>((t & 0xFFFF) + (t >> 16));
            if ((w & 0xF) == low)
                break;
        }
        bench.ram32(RANDOM_SEED, seed);
        choose();
        unsigned r = low + 1u;
        EXPECT_EQ(bench.peek16(AI_TARGET), r % 2 ? 0x0B0A : 0x0A0B) << r;
        EXPECT_EQ(bench.peek8(AI_TIE_START), r);
    }
}

// Mend: a hidden enemy is rejected, not scored with what an earlier evaluation left.
TEST_F(Attack, HiddenCandidateIsRejected)
{
    relation_value = 4;
    types();
    priority_from_home(30);
    bench.ram8(AI_SCORING_MODE, 0);
    enemy(4, 3, 3);            // evaluated in full first: relation 4 left behind
    evaluate(0, 1);
    ASSERT_EQ(bench.peek8(AI_RELATION), 4);
    enemy(5, 11, 10);
    bench.ram8(unit_record(5) + unit::FLAGS, 0x80);
    bench.ram32(RANDOM_SEED, 0x01234567);
    choose();
    EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF);
    EXPECT_EQ(bench.peek8(HC_OCCUPANT + 5), 0xFF);
    // The figures left by a unit that a weapon reaches (an ally beside the acting unit, no
    // candidate itself) would score the hidden one in its place.
    enemy(12, 9, 9, 2);
    evaluate(0, 2);
    ASSERT_EQ(bench.peek8(AI_RELATION), 4);
    choose();
    EXPECT_EQ(bench.peek16(AI_TARGET), 0xFFFF);
}

TEST_F(Attack, CandidateScoreContract)
{
    enemy(4, 11, 10);
    priority_from_home(10);
    bench.ram8(AI_SCORING_MODE, 1);
    m68k_regs.d[1] = 0;
    m68k_regs.d[2] = 1;
    ASSERT_TRUE(bench.call_keeping(0x01FDF0, keeping("d0-d2/d7/a1-a6")));
    EXPECT_EQ(d(0) & 0xFF, 1u);
    EXPECT_EQ(d(1) & 0xFF, 20u); // attack 10 + priority 10
    m68k_regs.d[2] = 0;
    ASSERT_TRUE(bench.call_keeping(0x01FDF0, keeping("d0-d2/d7/a1-a6")));
    EXPECT_EQ(d(0), 0xFFu);
    EXPECT_EQ(d(1), 0u);
}

} // namespace
