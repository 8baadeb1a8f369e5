// The supply pass on a 16 x 16 map: which service units act, the need values of the units they
// serve (the ammunition third and the supply limit, each at its edge), the passed-over records,
// the distance scores, the claims that keep later service units apart and the pass variant.
#include "game/cpu_turn/construction_test_support.h"

namespace {

using namespace construction_test;

// Two service types that differ in the service bit they carry, and four types to be served, each
// built in SetUp to sit at one edge of the need tests.
enum : uint16_t { T_SERVE7 = 10, T_SERVE6 = 11, T_NEEDY = 12, T_ARMED = 13, T_NEVER_SHORT = 14, T_RANGER = 15 };
constexpr uint32_t ROW_ALL = 0x0E0000;  // a service-terrain row of 1s
constexpr uint32_t ROW_NONE = 0x0E0100; // a row of 0s

// The fixture builds the ROM tables and types that the supply routines read. A type is served when
// bits 2-3 of its flags24, shifted left by 4, equal the service unit's top two flag bits: 0x08
// gives 0x80 and matches T_SERVE7, 0x04 gives 0x40 and matches T_SERVE6.
struct Supply : PassGroup {
    void SetUp() override
    {
        PassGroup::SetUp();
        ASSERT_TRUE(bench.rom().pattern(ROW_ALL, 256, [](uint32_t) { return 1; }));
        ASSERT_TRUE(bench.rom().pattern(ROW_NONE, 256, [](uint32_t) { return 0; }));
        for (uint32_t g = 0; g < 16; ++g) {
            // Row selector 1 has no service terrain; 2 refuses on own sites.
            ASSERT_TRUE(bench.rom().be32(SERVICE_ROWS + 4 * g, g == 1 ? ROW_NONE : ROW_ALL));
            // This row is read only when the terrain's owner nibble equals the acting army. A
            // nonzero entry there makes the scoring pass the unit over.
            ASSERT_TRUE(bench.rom().be32(OWN_SITE_ROWS + 4 * g, g == 2 ? ROW_ALL : ROW_NONE));
        }
        service_type(T_SERVE7, 0x80);
        service_type(T_SERVE6, 0x40);
        // An allowance of 3 makes the supply limit 6, so the counter of 2 used in the pass tests
        // is short.
        needy_type(T_NEEDY, 3, 0x08, {0, 0, 0});
        Weapon w;
        // Only the second entry matters: needy() writes mode byte 0x20, and (0x20 & 0x60) >> 5 = 1
        // selects it.
        w.full_ammo = {0, 200, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(20, w));
        w.full_ammo = {0, 100, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(21, w));
        w.full_ammo = {0, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(22, w));
        w.full_ammo = {0, 3, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(23, w));
        w.full_ammo = {0, 1, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(24, w));
        // The loads are added as bytes: 200 + 100 + 0 = 300 wraps to 44. A third of 44 is 14 with
        // remainder 2, rounded up to 15, so 15 rounds held are enough.
        needy_type(T_ARMED, 30, 0x08, {20, 21, 22});
        // 0x18 keeps the served class of 0x08 and adds bit 4, which skips the ammunition test but
        // leaves the supply test in force.
        needy_type(T_NEVER_SHORT, 30, 0x18, {20, 21, 22});
        // The limit wraps as well: 130 + 130 = 260 becomes 4. The loads 3 + 3 + 3 = 9 divide
        // exactly, giving a threshold of 3 by the path that does not round up.
        needy_type(T_RANGER, 130, 0x08, {23, 23, 23});
        army_of(0, 0, 4, 0x01);
        turn_of(0);
    }
    void service_type(uint16_t t, uint8_t flags25)
    {
        UnitType u;
        u.move_points = 6;
        u.movement_class = 1;
        u.kind = 1;
        u.flags25 = flags25;
        u.full_strength = 8;
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // The selector picks which entry of SERVICE_ROWS and OWN_SITE_ROWS applies to the type. The
    // default 0 accepts service on all terrain and refuses no own site.
    void needy_type(uint16_t t, uint8_t allowance, uint8_t flags24, std::array<uint16_t, 3> weapons,
                    uint8_t selector = 0)
    {
        UnitType u;
        u.move_points = allowance;
        u.movement_class = 1;
        u.kind = 1;
        u.flags24 = flags24;
        u.boarding_column = selector;
        u.full_strength = 8;
        u.weapons = {weapons[0], weapons[1], weapons[2], 0};
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // A unit of army 0 with a supply counter, three slot loads and mode 1.
    void needy(unsigned slot, int row, int column, uint16_t t, uint8_t supply, std::array<uint8_t, 3> held = {9, 9, 9})
    {
        put_unit(bench, slot, static_cast<uint8_t>(row), static_cast<uint8_t>(column), t, 0, 0x05, supply, 0x20);
        // The default load of 9 in each slot totals 27, above the largest threshold here, 15, so a
        // unit placed with the defaults can only be short of supply.
        for (uint32_t k = 0; k < 3; ++k)
            bench.ram8(unit_record(slot) + unit::AMMO + k, held[k]);
    }
    // The defaults are chosen for a unit that both acts and claims: a counter of 20 is the lowest
    // that acts, and 9 in slot 1 is above the 8 needed for a claim.
    void server(unsigned slot, int row, int column, uint16_t t, uint8_t supply = 20, uint8_t ammo = 9)
    {
        put_unit(bench, slot, static_cast<uint8_t>(row), static_cast<uint8_t>(column), t, 0, 0x05, supply);
        bench.ram8(unit_record(slot) + unit::AMMO, ammo);
    }
    // The need scoring for service unit 0 (flags 7 alone) around the needy unit 1 at (5, 10).
    bool marked()
    {
        opened(0, ACTION_SUPPLY);
        // The scoring is called without the pass around it, so the service bits that the pass
        // would have stored have to be set by hand.
        bench.ram8(AI_SERVICE_FLAGS, 0x80);
        EXPECT_TRUE(bench.call(0x01C6C2));
        // Cell (5, 9) adjoins the needy unit. By now the stamped need value has been replaced by a
        // distance score, so only zero or nonzero tells whether the unit was found in need.
        return score(5, 9) != 0;
    }
};

TEST_F(Supply, AmmunitionShortBelowAThirdOfTheFullLoads)
{
    // The comparison is unsigned and on bytes, with equality counting as enough. Both the held
    // rounds and the full loads wrap at 256, which is why 250 + 20 counts as 14 and falls below
    // 15.
    struct Case {
        const char* name;
        uint16_t t;
        std::array<uint8_t, 3> held;
        bool short_of_ammunition;
    } cases[] = {
        {"200 + 100 + 0 = 44, third 15: 14 short", T_ARMED, {14, 0, 0}, true},
        {"15 held is not", T_ARMED, {5, 5, 5}, false},
        {"held added modulo 256: 250 + 20 = 14", T_ARMED, {250, 20, 0}, true},
        {"3 + 3 + 3, third 3: 2 short", T_RANGER, {1, 1, 0}, true},
        {"3 held is not", T_RANGER, {3, 0, 0}, false},
        {"+24 bit 4: never short", T_NEVER_SHORT, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        server(0, 5, 5, T_SERVE7);
        // A counter of 200 is above the limits of these types, 60 and 4, so the mark depends on
        // ammunition alone.
        needy(1, 5, 10, c.t, 200, c.held); // supply not short
        EXPECT_EQ(marked(), c.short_of_ammunition);
        EXPECT_EQ(bench.peek8(AI_PRIORITY), c.short_of_ammunition ? 1 : 0);
    }
}

TEST_F(Supply, LoadsOfOneGiveAThirdOfOne)
{
    // The loads total 1, and 1 / 3 is 0 with remainder 1, rounded up to 1. Without the rounding
    // the threshold would be 0 and an empty unit would not count as short.
    needy_type(32, 30, 0x08, {24, 22, 22});
    for (uint8_t held : {0, 1}) {
        SCOPED_TRACE(held);
        server(0, 5, 5, T_SERVE7);
        needy(1, 5, 10, 32, 200, {held, 0, 0});
        EXPECT_EQ(marked(), held == 0);
    }
}

TEST_F(Supply, SupplyShortAtTwiceTheAllowanceModulo256)
{
    // A counter equal to the limit is still short. The need starts at 20; bit 1 adds 2 and
    // bypasses the test of bit 6, so both bits together give 22 and not 23.
    struct Case {
        const char* name;
        uint16_t t;
        uint8_t supply;
        uint8_t flags25;
        uint8_t need;
    } cases[] = {
        {"30 points: 60 short", T_ARMED, 60, 0x00, 20},
        {"61 not", T_ARMED, 61, 0x00, 0},
        {"130 points: limit 4", T_RANGER, 4, 0x00, 20},
        {"5 not", T_RANGER, 5, 0x00, 0},
        {"bit 6: 21", T_ARMED, 10, 0x40, 21},
        {"bit 1: 22", T_ARMED, 10, 0x02, 22},
        {"bits 1 and 6: 22", T_ARMED, 10, 0x42, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The type is built here in full because needy_type has no parameter for flags25, which
        // holds the bits that raise the need.
        UnitType u;
        // The case's type serves only to choose the allowance; the unit placed on the map is of
        // type 30.
        u.move_points = c.t == T_RANGER ? 130 : 30;
        u.movement_class = 1;
        u.kind = 1;
        u.flags24 = 0x08;
        u.flags25 = c.flags25;
        u.weapons = {22, 22, 22, 0};
        ASSERT_TRUE(bench.rom().unit_type(30, u));
        server(0, 5, 5, T_SERVE7);
        needy(1, 5, 10, 30, c.supply, {0, 0, 0}); // loads 0: threshold 0, never short of rounds
        bool m = marked();
        EXPECT_EQ(m, c.need != 0);
        EXPECT_EQ(bench.peek8(AI_PRIORITY), c.need);
    }
}

// The supply value replaces the ammunition value; the scores say only how near a marked cell is.
TEST_F(Supply, ShortOfBothCountsAsSupplyAndScoresByDistance)
{
    server(0, 5, 5, T_SERVE7);
    needy(1, 5, 10, T_ARMED, 10, {0, 0, 0});
    EXPECT_TRUE(marked());
    EXPECT_EQ(bench.peek8(AI_PRIORITY), 20);
    // The score is 250 less the distance from the service unit, here 250 - 4. The need of 20
    // leaves no trace in it.
    EXPECT_EQ(score(5, 9), 246);  // distance 4
    EXPECT_EQ(score(5, 11), 244); // distance 6
    EXPECT_EQ(score(5, 10), 0);   // the unit's own cell
    // A marked cell at distance 0 scores 250.
    server(0, 5, 9, T_SERVE7);
    EXPECT_TRUE(marked());
    EXPECT_EQ(score(5, 9), 250);
}

TEST_F(Supply, RecordsPassedOver)
{
    // Apart from the field under test, the unit is one that would be marked: its counter of 10 is
    // well below the limit of 60. An unmarked result therefore comes from the filters ahead of the
    // need tests.
    struct Case {
        const char* name;
        uint8_t row;        // $FE: passed over; $FF: examined
        uint8_t status;
        uint8_t flags24;    // served class bits
        uint8_t selector;
        uint8_t code;       // terrain under the unit
        bool marked;
    } cases[] = {
        {"a needy unit", 5, 0x05, 0x08, 0, PLAIN, true},
        {"row $FE", 0xFE, 0x05, 0x08, 0, PLAIN, false},
        {"status bit 6", 5, 0x45, 0x08, 0, PLAIN, false},
        {"aboard", 5, 0x15, 0x08, 0, PLAIN, false},
        {"served class $C0 is not $80", 5, 0x05, 0x0C, 0, PLAIN, false},
        {"served class $40 is not $80", 5, 0x05, 0x04, 0, PLAIN, false},
        {"no service terrain in its row", 5, 0x05, 0x08, 1, PLAIN, false},
        {"own site refused by its row", 5, 0x05, 0x08, 2, OWN_SITE, false},
        {"no site: its row does not matter", 5, 0x05, 0x08, 2, PLAIN, true},
        {"own site's row allows in row 0", 5, 0x05, 0x08, 0, OWN_SITE, true},
        {"a foreign site is no own site", 5, 0x05, 0x08, 2, FOREIGN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        needy_type(31, 30, c.flags24, {22, 22, 22}, c.selector);
        server(0, 5, 5, T_SERVE7);
        needy(1, 5, 10, 31, 10);
        // The row is overwritten after the unit is placed, so that the record keeps its other
        // fields and only the row test can reject it.
        bench.ram8(unit_record(1), c.row);
        bench.ram8(unit_record(1) + unit::STATUS, c.status);
        terrain(5, 10, c.code);
        // Plain ground has owner nibble 8; the own site's is 0, the army's own number.
        EXPECT_EQ(marked(), c.marked);
    }
}

TEST_F(Supply, RecordWithRowFFIsExamined)
{
    server(0, 5, 5, T_SERVE7);
    needy(1, 5, 10, T_ARMED, 10);
    // The scoring skips a record only when its row is exactly $FE, so $FF goes through the same
    // tests as a real row.
    bench.ram8(unit_record(1), 0xFF);
    opened(0, ACTION_SUPPLY);
    bench.ram8(AI_SERVICE_FLAGS, 0x80);
    ASSERT_TRUE(bench.call(0x01C6C2));
    // Row $FF is masked to 63: its neighbours there are stamped.
    int stamped = 0;
    for (uint32_t i = 0; i < 4096; ++i)
        stamped += bench.peek8(SCORE_MAP + i) != 0;
    EXPECT_GT(stamped, 0);
    EXPECT_EQ(score(5, 9), 0);
}

// A unit acts when the pass begins an action for it and it leaves its cell. It claims when cells
// of AVOID_MAP are marked afterwards, which needs 8 or more in slot 1 and so can fail for a unit
// that acts.
struct ActCase {
    const char* name;
    uint16_t t;
    uint8_t supply;
    uint8_t ammo;
    bool acts;
    bool claims;
};

TEST_F(Supply, WhichServiceUnitsActAndClaim)
{
    // An empty slot 1 stops a flag 6 unit but not a flag 7 unit, because the pass checks the slot
    // only when bit 7 is clear.
    const ActCase cases[] = {
        {"counter 20 acts", T_SERVE7, 20, 9, true, true},
        {"counter 19 does not", T_SERVE7, 19, 9, false, false},
        {"flag 7 with slot 1 empty acts, claims nothing", T_SERVE7, 20, 0, true, false},
        {"flag 6 with slot 1 empty does not act", T_SERVE6, 20, 0, false, false},
        {"flag 6 with 1 acts, claims nothing", T_SERVE6, 20, 1, true, false},
        {"7 claims nothing", T_SERVE7, 20, 7, true, false},
        {"8 claims", T_SERVE7, 20, 8, true, true},
        {"no service flag", T_NEEDY, 20, 9, false, false},
    };
    for (const ActCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        server(0, 5, 2, c.t, c.supply, c.ammo);
        // The served class follows the service type under test, so that a unit that acts has a
        // goal; otherwise its standing still would prove nothing about the entry tests.
        needy_type(33, 3, c.t == T_SERVE6 ? 0x04 : 0x08, {22, 22, 22});
        needy(1, 5, 12, 33, 2);
        // Cleared first, so that a unit turned away by the pass leaves 0 here.
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01C62A));
        EXPECT_EQ(bench.peek8(AI_ACTION), c.acts ? ACTION_SUPPLY : 0);
        EXPECT_EQ(where(0) != std::make_pair(5, 2), c.acts);
        int claimed = 0;
        // A claimed cell holds 1, so the sum is the number of claimed cells.
        for (uint32_t i = 0; i < 4096; ++i)
            claimed += bench.peek8(AVOID_MAP + i);
        EXPECT_EQ(claimed != 0, c.claims);
        if (c.claims) {
            // The claim: the cells within 16 points of the chosen cell, whatever the unit reached.
            EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 11)), 1);
            EXPECT_EQ(bench.peek8(AVOID_MAP + cell(0, 0)), 1);
        }
        // The pass clears the service bits after its walk, whether or not a unit acted.
        EXPECT_EQ(bench.peek8(AI_SERVICE_FLAGS), 0);
    }
}

// The first service unit's claim around its chosen cell keeps the second away from it.
TEST_F(Supply, LaterServiceUnitsLeaveClaimedAreasAlone)
{
    server(0, 5, 2, T_SERVE7);
    server(1, 6, 2, T_SERVE7);
    needy(2, 5, 12, T_NEEDY, 2);
    // The claims outlast the first unit's turn because the pass clears their map once, before the
    // walk. Slot 0 goes first, and when slot 1 is scored its claimed cells are set to 0 before the
    // distances are worked out.
    ASSERT_TRUE(bench.call(0x01C62A));
    auto [r0, c0] = where(0);
    EXPECT_GT(c0, 2);
    // Unit 1 found every cell next to the needy unit claimed: it stays.
    EXPECT_EQ(where(1), std::make_pair(6, 2));
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(r0, c0)), 1);
}

TEST_F(Supply, PassRunsInThePlanningVariantAndPutsTheDriversBack)
{
    for (uint8_t variant : {0, 1}) {
        SCOPED_TRACE(variant);
        SetUp();
        server(0, 5, 2, T_SERVE7);
        needy(1, 5, 12, T_NEEDY, 2);
        bench.ram8(AI_PASS_VARIANT, variant);
        // The value -1 remains if the callback does not run, and then the check for 1 fails.
        int in_pass = -1;
        // The callback is tied to prepare_unit_range, which the pass calls in the middle of a
        // unit's turn, so it sees the variant in force during the pass.
        note(0x01EEC8, "reach", [this, &in_pass] {
            in_pass = bench.peek8(AI_PASS_VARIANT);
            m68k_regs.a[0] = bench.peek32(AI_UNIT);
        });
        ASSERT_TRUE(bench.call(0x01C62A));
        EXPECT_EQ(in_pass, 1);
        EXPECT_EQ(bench.peek8(AI_PASS_VARIANT), variant);
        EXPECT_EQ(bench.peek8(AI_SAVED_VARIANT), variant);
    }
}

TEST_F(Supply, ChosenCellRestoredAfterTheExecutor)
{
    server(0, 5, 2, T_SERVE7);
    needy(1, 5, 12, T_NEEDY, 2);
    opened(0, ACTION_SUPPLY);
    bench.ram8(AI_PASS_VARIANT, 1);
    reach_from(5, 2, 1, 250, 0x00);
    bench.ram8(AI_DEST_ROW, 5);
    bench.ram8(AI_DEST_COLUMN, 11);
    // The chosen cell is kept on the stack across the executor's call and written back afterwards.
    // The claim starts from AI_DEST, so without this it would spread from whatever the executor
    // left there.
    ASSERT_TRUE(bench.call(0x01C8D8));
    // The word holds the row in its high byte and the column in its low byte: 0x050B is row 5,
    // column 11.
    EXPECT_EQ(bench.peek16(AI_DEST), 0x050B);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 11)), 1);
    EXPECT_EQ(bench.peek8(REACH_START_ROW) & 0x7F, 5);
    EXPECT_EQ(bench.peek8(REACH_START_COLUMN), 11);
    EXPECT_EQ(bench.peek16(REACH_POINTS), 16);
    // Army 0 with bit 4 set by the claim.
    EXPECT_EQ(bench.peek8(REACH_ARMY), 0x10);
}

TEST_F(Supply, ClaimedCellsLoseTheirScores)
{
    for (uint32_t i = 0; i < 4096; ++i) {
        // Setting bit 0 makes each starting score odd and so nonzero; a 0 found later can only
        // come from the clearing.
        bench.ram8(SCORE_MAP + i, static_cast<uint8_t>(i | 1));
        // The claims take many values to show that any nonzero byte counts, not just 1. Cell 48
        // gets 48 >> 4 = 3 and loses its score, while cell 9 gets 0 and keeps 9.
        bench.ram8(AVOID_MAP + i, static_cast<uint8_t>(i % 3 == 0 ? i >> 4 : 0));
    }
    // The registers named are those the routine works in: the loop count in D7 and the two map
    // pointers in A1 and A2.
    ASSERT_TRUE(bench.call_keeping(0x01C8B8, keeping("d7/a1/a2")));
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(SCORE_MAP + i), (i % 3 == 0 && (i >> 4) & 0xFF) ? 0 : static_cast<uint8_t>(i | 1)) << i;
}

// ---- Layout: the calls, labels and branches of each routine where its forms put them.

using SupplyLayout = Laid<Supply>;

TEST_F(SupplyLayout, Routines)
{
    auto pass = [this](uint16_t t, uint8_t supply, uint8_t ammo, uint8_t variant) {
        return fresh([this, t, supply, ammo, variant] {
            server(0, 5, 2, t, supply, ammo);
            needy(1, 5, 12, T_NEEDY, 2);
            bench.ram8(unit_record(2), 0xFF);
            bench.ram8(AI_PASS_VARIANT, variant);
        });
    };
    // The cases take the pass through its exits: a unit that acts, a counter too low, flag 6 with
    // slot 1 empty and then with 1 round, and a type with no service bit.
    laid(0x01C62A, 0x01C6C2, {pass(T_SERVE7, 20, 9, 0), pass(T_SERVE7, 19, 9, 1), pass(T_SERVE6, 20, 0, 0),
                              pass(T_SERVE6, 20, 1, 0), pass(T_NEEDY, 20, 9, 0)});
    auto need = [this](uint16_t t, uint8_t supply, std::array<uint8_t, 3> held, uint8_t code) {
        return fresh([this, t, supply, held, code] {
            server(0, 5, 5, T_SERVE7);
            needy(1, 5, 10, t, supply, held);
            needy(2, 9, 9, T_ARMED, 10);
            // Slots 2 and 3 are there for the early exits, one by status bit 6 and the other by
            // row $FE.
            bench.ram8(unit_record(2) + unit::STATUS, 0x45);
            bench.ram8(unit_record(3), 0xFE);
            terrain(5, 10, code);
            opened(0, ACTION_SUPPLY);
            bench.ram8(AI_SERVICE_FLAGS, 0x80);
        });
    };
    // Between them the cases round the third up and divide exactly, skip the ammunition test by
    // bit 4, find no need at all, and read the own-site row.
    laid(0x01C6C2, 0x01C85C, {need(T_ARMED, 200, {14, 0, 0}, PLAIN), need(T_ARMED, 200, {5, 5, 5}, PLAIN),
                              need(T_NEVER_SHORT, 10, {0, 0, 0}, PLAIN), need(T_RANGER, 4, {3, 0, 0}, OWN_SITE)});
    auto claim = [this](uint8_t ammo, int row) {
        return fresh([this, ammo, row] {
            server(0, 5, 2, T_SERVE7, 20, ammo);
            opened(0, ACTION_SUPPLY);
            bench.ram8(AI_PASS_VARIANT, 1);
            reach_from(5, 2, 1, 250, 0x00);
            bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(row));
            bench.ram8(AI_DEST_COLUMN, 11);
        });
    };
    // The three cases are a full claim, a load of 7 that returns before claiming, and row $FF,
    // where no cell was chosen and nothing is executed.
    laid(0x01C8D8, 0x01C94A, {claim(9, 5), claim(7, 5), claim(9, 0xFF)});
    laid(0x01C85C, 0x01C8B8, {claim(9, 5), claim(7, 5)});
    // One claimed cell among unclaimed ones is enough to take both sides of the loop's branch.
    laid(0x01C8B8, 0x01C8D8, {[this] { bench.ram8(AVOID_MAP + 5, 1); }});
}

} // namespace
