// The shared routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access on a small world with two armies,
// along the loops, the table walks and the branches of each routine.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/reference_programs.h"

#include <cstdlib>

namespace {

using namespace cpu_turn_test;

enum DiffTypes : uint16_t { DF_FOOT = 1, DF_ENEMY = 2, DF_CARRIED = 3 };

void put(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t army_number,
         uint8_t status = 0x05, uint8_t flags = 0)
{
    put_unit(b, slot, row, column, type, army_number, status, 20, flags);
    b.ram8(unit_record(slot) + unit::AMMO, 3);
}

void army_of(GuestBench& b, unsigned n, unsigned first, uint8_t slots, uint8_t alliance, uint8_t row, uint8_t column)
{
    uint32_t at = army_record(n);
    b.ram32(at + army::FIRST_UNIT, unit_record(first));
    b.ram8(at + army::SLOT_COUNT, slots);
    b.ram8(at + army::CONTROL, army::CONTROL_COMPUTER);
    b.ram8(at + army::ALLIANCE, alliance);
    b.ram8(at + army::HOME_ROW, row);
    b.ram8(at + army::HOME_COLUMN, column);
}

// Models of the landed routines that the shared routines call, as stand-ins on both sides (the
// reference runs only its own code): the reach over the map's costs (every unit's cell but the
// current unit's unreached), the neighbour block, the hex distance, the terrain look-ups, the
// random step, the move and the weapon and owner tests.
void reach_model(GuestBench& b)
{
    int row = b.peek8(REACH_START_ROW) & 0x3F, column = b.peek8(REACH_START_COLUMN);
    int points = b.peek16(REACH_POINTS);
    std::vector<int> spent(4096, 255);
    std::vector<bool> blocked(4096, false);
    if ((b.peek8(REACH_ARMY) & 0xF0) == 0)
        for (unsigned u = 0; u < 256; ++u) {
            uint32_t r = unit_record(u);
            if (b.peek8(r) < 0xFE && (r | 0xFF000000u) != b.peek32(CURRENT_UNIT))
                blocked[cell(b.peek8(r) & 0x3F, b.peek8(r + 1) & 0x3F)] = true;
        }
    auto cost = [&b](int i) {
        uint8_t code = b.peek8(MAP_CELLS + static_cast<uint32_t>(i));
        return (code & 0x80) || code == WALL ? 255 : code == ROUGH ? 2 : 1;
    };
    spent[cell(row, column)] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < 4096; ++i) {
            if (spent[static_cast<size_t>(i)] == 255 || blocked[static_cast<size_t>(i)])
                continue;
            int r = i / 64, c = i % 64, p = r & 1;
            const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
            for (auto& st : steps) {
                int nr = r + st[0], nc = c + st[1];
                if (nr < 0 || nr > 63 || nc < 0 || nc > 63)
                    continue;
                int n = nr * 64 + nc, k = cost(n);
                int v = spent[static_cast<size_t>(i)] + k;
                if (k < 255 && v <= points && v < spent[static_cast<size_t>(n)]) {
                    spent[static_cast<size_t>(n)] = v;
                    changed = true;
                }
            }
        }
    }
    for (int i = 0; i < 4096; ++i) {
        b.ram8(SPENT_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(spent[static_cast<size_t>(i)]));
        b.ram8(COST_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(cost(i)));
        bool free_cell = spent[static_cast<size_t>(i)] != 255 && !blocked[static_cast<size_t>(i)];
        b.ram8(CELL_FLAGS + static_cast<uint32_t>(i), free_cell ? 0x41 : blocked[static_cast<size_t>(i)] ? 0x04 : 0x00);
    }
}

void neighbours_model(GuestBench& b)
{
    int r = b.peek8(NB_ROW), c = b.peek8(NB_COLUMN), p = r & 1;
    b.ram16(NB_CENTRE, static_cast<uint16_t>(r * 64 + c));
    const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
    for (int k = 0; k < 6; ++k) {
        int nr = (r + steps[k][0]) & 0xFF, nc = (c + steps[k][1]) & 0xFF;
        uint32_t at = NB_N1 + 4 * static_cast<uint32_t>(k);
        bool off = nr >= 64 || nc >= 64;
        b.ram16(at, off ? 0xFFFF : static_cast<uint16_t>(nr << 8 | nc));
        b.ram16(at + 2, off ? 0xFFFF : static_cast<uint16_t>(nr * 64 + nc));
    }
}

void models(GuestBench& b)
{
    b.stand_in(0x0193E2, [&b] { reach_model(b); });
    b.stand_in(0x01999C, [&b] { neighbours_model(b); });
    b.stand_in(0x01FA2A, [&b] { neighbours_model(b); });
    b.stand_in(0x00F53A, [] {
        auto& d = m68k_regs.d;
        int xa = 2 * static_cast<int>(d[1] & 0xFF) + static_cast<int>(d[2] & 1);
        int xb = 2 * static_cast<int>(d[3] & 0xFF) + static_cast<int>(d[4] & 1);
        int dy = std::abs(static_cast<int>(d[2] & 0xFF) - static_cast<int>(d[4] & 0xFF)), dx = std::abs(xa - xb);
        d[1] = (d[1] & ~0xFFu) | static_cast<uint32_t>(dy >= dx ? dy : (dx + dy) / 2);
    });
    auto terrain = [](uint8_t code) { return code < 4 ? code : 0; };
    b.stand_in(0x019B26, [&b, terrain] {
        m68k_regs.d[1] &= ~0xFFFFu, m68k_regs.d[1] |= m68k_regs.d[1] & 0x3F;
        uint32_t i = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F);
        m68k_regs.d[0] = terrain(b.peek8(MAP_CELLS + i));
    });
    b.stand_in(0x019B40, [terrain] {
        uint8_t code = static_cast<uint8_t>(m68k_regs.d[0]);
        m68k_regs.d[0] = code < 69 ? terrain(code) : 0;
    });
    b.stand_in(0x005AF4, [&b] {
        uint32_t seed = b.peek32(RANDOM_SEED);
        if (seed == 0)
            seed = 0x2A6D365A;
        uint32_t t = seed * 41u;
        uint16_t w = static_cast<uint16_t>((t & 0xFFFF) + (t >> 16));
        m68k_regs.d[0] = (seed & 0xFFFF0000u) | w;
        m68k_regs.d[1] = (static_cast<uint32_t>(w) << 16) | (t & 0xFFFF);
        b.ram32(RANDOM_SEED, m68k_regs.d[1]);
    });
    b.stand_in(0x00AB34, [&b] {
        uint32_t u = b.peek32(CURRENT_UNIT) & 0xFFFFFF;
        b.ram8(u, static_cast<uint8_t>(m68k_regs.d[2]));
        b.ram8(u + 1, static_cast<uint8_t>(m68k_regs.d[1]));
        m68k_regs.d[0] = 1;
    });
    b.stand_in(0x00DD82, [&b] {
        bool hidden = (b.peek8((m68k_regs.a[6] & 0xFFFFFF) + unit::FLAGS) & 0x80) != 0;
        m68k_regs.d[1] = hidden ? 0 : 30;
        m68k_regs.d[0] = 0;
        m68k_regs.d[3] = 3;
    });
    b.stand_in(0x00B83A, [] { m68k_regs.sr |= 4; });
    for (uint32_t plain : {0x00C3D8u, 0x00DF4Au, 0x00B3FAu, 0x009EE4u, 0x009F0Au, 0x008FEAu})
        b.stand_in(plain, nullptr);
}

// The reach of the acting unit with `points`, units counted.
void reach(GuestBench& b, int points, uint8_t reach_army = 0)
{
    b.ram16(REACH_START_ROW, b.peek16(unit_record(0)));
    b.ram8(REACH_CLASS, 1);
    b.ram16(REACH_POINTS, static_cast<uint16_t>(points));
    b.ram8(REACH_ARMY, reach_army);
    reach_model(b);
}

// Two armies on a 16 x 16 map of plain ground with a hill and a rough cell; army 0's unit 0 at
// (5, 5) acting, an enemy next to its way at (5, 8), a hidden one at (8, 8).
void world(GuestBench& b)
{
    put_turn_tables(b);
    ASSERT_TRUE(b.rom().words(PATH_OFFSETS, path_offsets()));
    ASSERT_TRUE(b.rom().weapon(1, close_weapon(30)));
    UnitType t;
    t.move_points = 3;
    t.movement_class = 1;
    t.kind = 1;
    t.weapons = {1, 0, 0, 1};
    ASSERT_TRUE(b.rom().unit_type(DF_FOOT, t));
    t.kind = 2;
    t.defence_other = 40;
    ASSERT_TRUE(b.rom().unit_type(DF_ENEMY, t));
    t.kind = 1;
    t.flags25 = 0x02;
    ASSERT_TRUE(b.rom().unit_type(DF_CARRIED, t));
    ASSERT_TRUE(b.rom().be32(ATTACK_RELATIONS + 4, 0x0E0000));
    ASSERT_TRUE(b.rom().be8(0x0E0002, 5));
    ASSERT_TRUE(b.rom().words(REACH_POINTS_BY_DAY, {6, 7, 8, 9, 10, 11, 12, 13}));
    ASSERT_TRUE(b.rom().be32(ACTION_TEXTS + 4 * 6, 0x0EF000));
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    b.ram_fill(MAP_CELLS, 4096, WALL);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            b.ram8(MAP_CELLS + cell(r, c), PLAIN);
    b.ram8(MAP_CELLS + cell(4, 7), HILL);
    b.ram8(MAP_CELLS + cell(6, 6), ROUGH);
    army_of(b, 0, 0, 4, 0x01, 1, 1);
    army_of(b, 1, 8, 4, 0x02, 12, 12);
    army_of(b, 2, 12, 1, 0x04, 3, 14);
    put(b, 0, 5, 5, DF_FOOT, 0);
    put(b, 1, 9, 2, DF_FOOT, 0);
    put(b, 8, 5, 8, DF_ENEMY, 1, 0x07);
    put(b, 9, 8, 8, DF_ENEMY, 1, 0x03, 0x80);
    put(b, 12, 2, 13, DF_ENEMY, 2);
    b.ram8(AI_ARMY, 0);
    b.ram8(AI_HOME_ROW, 1);
    b.ram8(AI_HOME_COLUMN, 1);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 4);
    b.ram8(AI_ALLIANCE, 0x01);
    b.ram32(CURRENT_ARMY, army_record(0));
    b.ram8(CURRENT_ARMY_NUMBER, 0);
    b.ram32(CURRENT_UNIT, ptr(unit_record(0)));
    b.ram32(CURRENT_UNIT_TYPE, unit_type_record(DF_FOOT));
    b.ram32(AI_UNIT, unit_record(0));
    b.ram32(AI_UNIT_TYPE, unit_type_record(DF_FOOT));
    b.ram8(AI_UNIT_INDEX, 0);
    b.ram8(AI_ACTION, 6);
    b.ram16(AI_START_ROW, 0x0505);
    b.ram32(RANDOM_SEED, 0x31415926);
    b.ram8(CPU_TURN_DISPLAY, 1);
    b.ram8(AI_SCORING_MODE, 1);
    m68k_write16(0xC00004, 0x8F02);
    // The turn's later parts.
    b.stand_in(0x01ADE6, [&b] { b.ram8(AI_PRIORITY, 9); });
    b.stand_in(0x01A414, [] { m68k_regs.d[0] = 0; });
    b.stand_in(0x01A3C2, nullptr);
    b.stand_in(0x01B7A4, [] { m68k_regs.d[0] = (m68k_regs.a[1] & 0xFFFFFF) == unit_record(8) ? 1 : 0; });
    b.stand_in(0x01159C, nullptr);
    b.stand_in(0x00C6B0, nullptr); // the action's end: the map view and a frame step
    models(b);
}

struct Diff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(reference_pieces(), std::vector<RegistrationFn>{register_game_routines});
        harness->common(world);
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(harness->ready()) << harness->error();
    }
    static ::testing::AssertionResult agrees(uint32_t entry, const DiffHarness::Prepare& prepare = nullptr)
    {
        return harness->agrees(entry, prepare);
    }
};
std::unique_ptr<DiffHarness> Diff::harness;

TEST_F(Diff, AccessorsAndTheirWalks)
{
    EXPECT_TRUE(agrees(0x01F6B0));
    EXPECT_TRUE(agrees(0x01F6CE));
    for (unsigned slot : {0u, 1u, 8u}) {
        EXPECT_TRUE(agrees(0x01F70A, [slot](GuestBench&) {
            m68k_regs.a[0] = unit_record(slot);
            m68k_regs.d[3] = slot;
        }));
    }
    // Aboard, with a carrier listing it.
    EXPECT_TRUE(agrees(0x01F70A, [](GuestBench& b) {
        b.ram8(unit_record(1) + unit::STATUS, 0x15);
        b.ram16(unit_record(1) + unit::TYPE, DF_CARRIED);
        b.ram8(unit_record(0) + unit::CARGO + 1, 1);
        m68k_regs.a[0] = unit_record(1);
        m68k_regs.d[3] = 1;
    }));
    EXPECT_TRUE(agrees(0x0204F2, [](GuestBench& b) {
        b.ram8(unit_record(1) + unit::STATUS, 0x15);
        b.ram16(unit_record(1) + unit::TYPE, DF_CARRIED);
        m68k_regs.a[0] = unit_record(1);
        m68k_regs.d[3] = 1;
    }));
    for (auto cell_pair : {std::pair<uint32_t, uint32_t>{5, 8}, {8, 8}, {2, 13}, {9, 9}, {0x45, 0x88}}) {
        uint32_t row = cell_pair.first, column = cell_pair.second;
        EXPECT_TRUE(agrees(0x01F78C, [row, column](GuestBench&) {
            m68k_regs.d[1] = row;
            m68k_regs.d[2] = column;
        }));
        EXPECT_TRUE(agrees(0x01F78A, [row, column](GuestBench&) {
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
        }));
    }
    for (uint16_t probe : {0x0508, 0x0040, 0x4000, 0x0F0F}) {
        EXPECT_TRUE(agrees(0x01F810, [probe](GuestBench& b) {
            reach(b, 3);
            b.ram16(PROBE_ROW, probe);
        }));
    }
    EXPECT_TRUE(agrees(0x01F768, [](GuestBench&) {
        m68k_regs.d[1] = 0x102;
        m68k_regs.d[2] = 1;
    }));
    EXPECT_TRUE(agrees(0x01F730, [](GuestBench&) { m68k_regs.a[0] = unit_record(8); }));
    EXPECT_TRUE(agrees(0x01F74C, [](GuestBench&) { m68k_regs.a[1] = unit_record(8); }));
    EXPECT_TRUE(agrees(0x01FAD0, [](GuestBench&) { m68k_regs.a[0] = unit_record(8); }));
    EXPECT_TRUE(agrees(0x01FB08));
    EXPECT_TRUE(agrees(0x01FAA6, [](GuestBench&) {
        m68k_regs.d[1] = 3;
        m68k_regs.d[2] = 60;
        m68k_regs.d[3] = 44;
        m68k_regs.d[4] = 2;
    }));
    for (uint32_t v : {0x3Fu, 0x40u, 0xFFu})
        EXPECT_TRUE(agrees(0x01F8B6, [v](GuestBench&) {
            m68k_regs.d[1] = v;
            m68k_regs.d[2] = 5;
        }));
    EXPECT_TRUE(agrees(0x01F8D6));
    EXPECT_TRUE(agrees(0x01F8EA));
    EXPECT_TRUE(agrees(0x01FAEC, [](GuestBench&) { m68k_regs.a[0] = unit_record(8); }));
    for (unsigned n : {0u, 2u})
        EXPECT_TRUE(agrees(0x02025C, [n](GuestBench&) { m68k_regs.d[3] = n; }));
    EXPECT_TRUE(agrees(0x01FA46, [](GuestBench& b) {
        b.ram16(REACH_START_ROW, 0x0505);
        b.ram16(REACH_POINTS, 3);
        b.ram8(REACH_CLASS, 1);
    }));
}

TEST_F(Diff, CandidateListAndStamps)
{
    for (uint16_t origin : {0x050A, 0x040A, 0x0000, 0x3F3F, 0x0507}) {
        EXPECT_TRUE(agrees(0x01F446, [origin](GuestBench& b) {
            reach(b, 3);
            b.ram16(HC_CELL, origin);
        }));
    }
    for (uint32_t entry : {0x01F8FEu, 0x01F994u})
        for (uint16_t centre : {0x0000, 0x050A, 0x3F3F}) {
            EXPECT_TRUE(agrees(entry, [centre](GuestBench& b) {
                b.ram16(AI_STAMP_ROW, centre);
                b.ram8(AI_STAMP_VALUE, 200);
                b.ram32(AI_STAMP_MAP, SCORE_MAP);
                b.ram_fill(SCORE_MAP, 4096, 100);
            }));
        }
}

TEST_F(Diff, FrameAndDestinationChoice)
{
    EXPECT_TRUE(agrees(0x01EE6E, [](GuestBench&) {
        m68k_regs.d[0] = 6;
        m68k_regs.d[3] = 0;
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(DF_FOOT);
    }));
    for (uint8_t variant : {0, 1})
        for (uint8_t request : {0, 1}) {
            EXPECT_TRUE(agrees(0x01EEC8, [variant, request](GuestBench& b) {
                b.ram8(AI_PASS_VARIANT, variant);
                b.ram8(AI_IGNORE_UNITS, request);
                b.ram8(DATE_DAY, 13);
            }));
        }
    EXPECT_TRUE(agrees(0x01F348, [](GuestBench& b) { reach(b, 4); }));
    for (uint8_t action : {1, 2, 5})
        for (uint32_t seed : {0x31415926u, 0xF0000001u, 0u}) {
            EXPECT_TRUE(agrees(0x01F36C, [action, seed](GuestBench& b) {
                reach(b, 4);
                b.ram8(AI_ACTION, action);
                b.ram32(RANDOM_SEED, seed);
                for (uint32_t i = 0; i < 4096; i += 37)
                    b.ram8(SCORE_MAP + i, static_cast<uint8_t>(i % 3 ? 9 : 4));
            }));
        }
    EXPECT_TRUE(agrees(0x01F36C, [](GuestBench& b) { reach(b, 4); }));
    EXPECT_TRUE(agrees(0x01BB5E, [](GuestBench& b) {
        for (uint32_t i = 0; i < 4096; i += 29)
            b.ram8(SCORE_MAP + i, static_cast<uint8_t>(1 + i % 200));
    }));
}

TEST_F(Diff, AttackEvaluationAndCandidateChoice)
{
    for (auto target : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 1}, {0, 0xFF}, {0, 2}}) {
        uint32_t index = target.first, army_number = target.second;
        EXPECT_TRUE(agrees(0x01FEE8, [index, army_number](GuestBench&) {
            m68k_regs.d[1] = index;
            m68k_regs.d[2] = army_number;
        }));
    }
    EXPECT_TRUE(agrees(0x020022, [](GuestBench&) {
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[1] = unit_record(8);
        m68k_regs.a[6] = unit_type_record(DF_FOOT);
    }));
    EXPECT_TRUE(agrees(0x0200EE, [](GuestBench& b) {
        b.ram8(unit_record(8) + unit::AMMO + 3, 1);
        m68k_regs.a[0] = unit_record(8);
        m68k_regs.a[1] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(DF_ENEMY);
    }));
    EXPECT_TRUE(agrees(0x020124, [](GuestBench&) { m68k_regs.d[0] = 0x00050007; }));
    // The exchange on its own: the acting unit against army 1's first unit, and against a free slot.
    for (uint8_t index : {0, 3}) {
        EXPECT_TRUE(agrees(0x01FFBA, [index](GuestBench& b) {
            b.ram8(AI_EVAL_ARMY, 1);
            b.ram8(AI_EVAL_INDEX, index);
            m68k_regs.a[5] = unit_type_record(DF_ENEMY);
        }));
    }
    for (uint8_t mode : {0, 1})
        for (uint16_t cell_word : {0x0507, 0x0909, 0x0102}) {
            EXPECT_TRUE(agrees(0x01FB18, [mode, cell_word](GuestBench& b) {
                b.ram8(AI_SCORING_MODE, mode);
                b.ram16(AI_DEST, cell_word);
                put(b, 10, 4, 7, DF_ENEMY, 1, 0x02); // a second enemy around (5, 7)
            }));
        }
}

TEST_F(Diff, ScansAndMarks)
{
    for (uint16_t target : {0x0507, 0x0003}) {
        EXPECT_TRUE(agrees(0x020138, [target](GuestBench& b) {
            b.ram16(AI_MARK_ROW, target);
            b.ram8(AI_MARK_BASE, 250);
            b.ram8(SCORE_MAP + cell(4, 7), 254);
        }));
    }
    EXPECT_TRUE(agrees(0x0201BA, [](GuestBench&) { m68k_regs.d[2] = 0xFF; }));
    // The class value of plain, hill and rough ground and of a wall.
    for (auto at : {std::pair<uint32_t, uint32_t>{5, 5}, {4, 7}, {6, 6}, {20, 20}})
        EXPECT_TRUE(agrees(0x0201F8, [at](GuestBench&) {
            m68k_regs.d[2] = at.first;
            m68k_regs.d[1] = at.second;
        }));
    EXPECT_TRUE(agrees(0x020214, [](GuestBench&) {
        m68k_regs.d[2] = 4;
        m68k_regs.d[1] = 7;
    }));
    for (uint32_t code : {3u, 68u, 69u, 0xC5u})
        EXPECT_TRUE(agrees(0x020226, [code](GuestBench&) { m68k_regs.d[0] = code; }));
    EXPECT_TRUE(agrees(0x020236, [](GuestBench&) { m68k_regs.d[3] = 1; }));
    EXPECT_TRUE(agrees(0x02026A, [](GuestBench& b) { b.ram_fill(SCORE_MAP, 4096, 7); }));
    EXPECT_TRUE(agrees(0x020316));
    EXPECT_TRUE(agrees(0x02039C, [](GuestBench&) { m68k_regs.a[0] = unit_record(8); }));
    EXPECT_TRUE(agrees(0x0203E8, [](GuestBench& b) {
        b.ram8(AVOID_MAP + cell(5, 6), 1);
        b.ram8(AVOID_MAP + cell(6, 5), 1);
    }));
    EXPECT_TRUE(agrees(0x020434));
    EXPECT_TRUE(agrees(0x020462));
    EXPECT_TRUE(agrees(0x020462, [](GuestBench& b) { b.ram8(AI_ALLIANCE, 0); }));
    EXPECT_TRUE(agrees(0x0204D0));
    EXPECT_TRUE(agrees(0x020558, [](GuestBench& b) {
        b.ram8(unit_record(0) + ai_unit::MISSION, 13);
        b.ram8(unit_record(1) + ai_unit::MISSION, 5);
        b.ram8(unit_record(2) + ai_unit::MISSION, 17);
    }));
}

TEST_F(Diff, PathsAndTheExecutor)
{
    auto planned = [](GuestBench& b, uint16_t destination) {
        reach(b, 250);
        b.ram16(unit_record(0) + unit::DESTINATION, destination);
    };
    for (uint16_t destination : {0x1000 | 0x147, 0x1000 | 0x14C, 0x1000 | 0x148, 0x1000 | 0x145, 0x1000 | 0x2C9}) {
        EXPECT_TRUE(agrees(0x0205A4, [&planned, destination](GuestBench& b) { planned(b, destination); }));
        EXPECT_TRUE(agrees(0x020602, [destination](GuestBench& b) {
            reach(b, 250);
            m68k_regs.d[1] = destination & 63;
            m68k_regs.d[2] = (destination >> 6) & 63;
        }));
    }
    // The stop walk and the turn's end over a list along row 5 from column `to` back to 5, against
    // this turn's 3-point reach.
    auto along_row = [](GuestBench& b, int to) {
        b.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(5, to)));
        b.ram16(REACH_POINTS, 3);
        b.ram16(REACH_START_ROW, 0x0505);
        b.ram8(REACH_ARMY, 0);
        reach_model(b);
        uint32_t p = STEP_LIST;
        for (int c = to; c >= 5; --c) {
            b.ram8(p++, static_cast<uint8_t>(c));
            b.ram8(p++, 5);
        }
        m68k_regs.a[2] = p;
        b.ram32(AI_PATH_END, p);
        m68k_regs.a[0] = unit_record(0);
    };
    for (int to : {5, 7, 8, 11}) {
        EXPECT_TRUE(agrees(0x01FA30, [&planned, to](GuestBench& b) { planned(b, static_cast<uint16_t>(0x1000 | cell(5, to))); }));
        EXPECT_TRUE(agrees(0x01F056, [&along_row, to](GuestBench& b) { along_row(b, to); }));
        EXPECT_TRUE(agrees(0x01F0D0, [&along_row, to](GuestBench& b) { along_row(b, to); }));
        EXPECT_TRUE(agrees(0x0206B0, [&along_row, to](GuestBench& b) { along_row(b, to); }));
    }
    // The class record of one neighbour on its own: reached within the points, beyond them, and
    // a neighbour off the map.
    for (const std::pair<uint32_t, uint32_t>& c : {std::pair<uint32_t, uint32_t>{1, 4}, {3, 1}, {5, 4}}) {
        const uint32_t k = c.first, points = c.second;
        EXPECT_TRUE(agrees(0x01F232, [k, points](GuestBench& b) {
            reach(b, 4);
            b.ram16(NB_ROW, k == 5 ? 0x003F : 0x0506);
            neighbours_model(b);
            m68k_regs.a[3] = NB_N1 + 4 * (k - 1);
            m68k_regs.d[5] = k;
            m68k_regs.d[6] = points;
        }));
    }
    // The executor along its avoiding reach (the enemy's range covers the stop cell).
    EXPECT_TRUE(agrees(0x01EF38, [](GuestBench& b) {
        reach(b, 250);
        b.ram16(AI_DEST, 0x050C);
        m68k_regs.a[0] = unit_record(0);
    }));
    EXPECT_TRUE(agrees(0x01F316, [](GuestBench&) { m68k_regs.a[0] = unit_record(0); }));
    EXPECT_TRUE(agrees(0x01F338));
    // The combat start against the enemy at (5, 8), its slot from the weapon test.
    EXPECT_TRUE(agrees(0x01B04E, [](GuestBench& b) { b.ram16(AI_TARGET, 0x0508); }));
    // The driver's setter along its avoiding reach, and with no destination.
    EXPECT_TRUE(agrees(0x01B0B4, [](GuestBench& b) {
        reach(b, 250);
        b.ram16(AI_DEST, 0x050C);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.d[0] = 0;
    }));
    EXPECT_TRUE(agrees(0x01B0B4, [](GuestBench& b) { b.ram16(AI_DEST, 0xFFFF); }));
    EXPECT_TRUE(agrees(0x01FDF0, [](GuestBench&) {
        m68k_regs.d[1] = 0;
        m68k_regs.d[2] = 1;
    }));
    EXPECT_TRUE(agrees(0x01FA56, [](GuestBench& b) {
        reach(b, 3);
        b.ram16(AI_DEST, 0x0506);
    }));
}

} // namespace
