// The second pass group against reference 68000 programs written from the routines' steps,
// assembled at their addresses: agreement access by access on a small world, along the walks,
// the table look-ups and the branches. The routines they call from other parts of the turn run
// as the same small models on both sides.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/removal_reference_programs.h"
#include "game/cpu_turn/removal_routines.h"

#include <cstdlib>

namespace {

using namespace cpu_turn_test;
using namespace removal_ram;

// Numbers of the type records that world() writes. It fills one UnitType step by step, so each
// record inherits the fields its predecessor set and nobody changed since; reordering the steps
// changes the types.
enum RemovalDiffTypes : uint16_t {
    T_SITED = 1, T_LOW = 2, T_TARGETLESS = 3, T_HELD = 4, T_OTHER = 5, T_ADVANCE = 6, T_MASS = 7
};
// ROM space for the site-class lists: the service rows start here, the supply rows $1000 above,
// each row $100 bytes long.
constexpr uint32_t LISTS = 0x0E0000;

// Address registers hold 32 bits while the 68000 bus has 24, so the upper byte is dropped before
// the read.
uint8_t read8(uint32_t a) { return m68k_read8(a & 0xFFFFFF); }

// Distance in steps on the staggered map. Columns are doubled and odd rows shifted by one, so a
// sideways step is 2 units and a diagonal one is 1 unit along with one row.
int hex_steps(int r1, int c1, int r2, int c2)
{
    int xa = 2 * c1 + (r1 & 1), xb = 2 * c2 + (r2 & 1);
    int dy = std::abs(r1 - r2), dx = std::abs(xa - xb);
    // Once the rows are covered, the rest is sideways. From (2, 2) to (2, 9) dx is 14 and dy 0,
    // giving 7; from (4, 4) to (5, 9) dx is 11 and dy 1, giving 6. dx and dy share their parity,
    // so the halving is exact.
    return dy >= dx ? dy : (dx + dy) / 2;
}

// The six neighbour cell indexes of a cell (odd rows half a cell to the right), $FFFF off the map.
std::vector<uint32_t> neighbours(int r, int c)
{
    // The result has six entries in a fixed order, upper left, upper right, left, right, lower
    // left, lower right. Cells off the map keep their place as $FFFF, so a position means the same
    // direction everywhere.
    std::vector<uint32_t> out;
    int p = r & 1;
    for (auto [dr, dc] : {std::pair{-1, p - 1}, std::pair{-1, p}, std::pair{0, -1}, std::pair{0, 1}, std::pair{1, p - 1},
                          std::pair{1, p}}) {
        int nr = r + dr, nc = c + dc;
        out.push_back(nr < 0 || nr > 63 || nc < 0 || nc > 63 ? 0xFFFF : static_cast<uint32_t>(nr * 64 + nc));
    }
    return out;
}

// The callees from other parts of the turn, as small deterministic models on both sides.
void models(GuestBench& b)
{
    // The models take their arguments from the global registers and return results there, as the
    // 68000 routines do. What a model leaves in a register is therefore part of what the two sides
    // are compared on.
    auto& d = m68k_regs.d;
    auto& a = m68k_regs.a;
    auto type_of = [](uint32_t unit) { return unit_type_record(m68k_read16((unit & 0xFFFFFF) + unit::TYPE)); };
    // A slot may act unless its row byte is $FE or $FF or its status has bit 7 or bit 4 set.
    // Status $05 passes, $15 does not.
    b.stand_in(0x01F70A, [] {
        uint32_t u = a[0] & 0xFFFFFF;
        d[0] = read8(u) >= 0xFE || (read8(u + unit::STATUS) & 0x90) ? 0 : 1;
    });
    b.stand_in(0x01F730, [type_of] { a[6] = type_of(a[0]); });
    // Publishes the unit for the routines that take no register argument. The removal model at
    // $00E81C reads CURRENT_UNIT, so a walk has to call this first or the wrong unit leaves the
    // map.
    b.stand_in(0x01FAD0, [type_of] {
        a[6] = type_of(a[0]);
        m68k_write32(CURRENT_UNIT, a[0]);
        m68k_write32(CURRENT_UNIT_TYPE, a[6]);
        for (uint32_t i = 0; i < 24; ++i)
            m68k_write8(UNIT_COPY + i, read8(a[0] + i));
    });
    // Records the acting unit from D3, D0, A0 and A6, so the caller must have loaded all four. D1
    // is cleared as a side effect.
    b.stand_in(0x01EE6E, [] {
        m68k_write8(AI_UNIT_INDEX, static_cast<uint8_t>(d[3]));
        m68k_write8(AI_ACTION, static_cast<uint8_t>(d[0]));
        m68k_write32(AI_UNIT, a[0]);
        m68k_write32(AI_UNIT_TYPE, a[6]);
        d[1] = 0;
    });
    b.stand_in(0x00E81C, [] {
        uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
        m68k_write8(u, 0xFF);
        // The cargo goes with its carrier: a byte with bit 7 clear is a slot number, whose record
        // is freed too. In world() unit 0 carries slot 5, so removing unit 0 also frees record 5.
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t c = read8(u + unit::CARGO + k);
            if (!(c & 0x80))
                m68k_write8(unit_record(c), 0xFF);
        }
    });
    // A target exists just for units in column 9, which lets the third removal walk meet both
    // outcomes: $FFFF makes the target row $FF and the unit is removed, $0506 keeps it.
    b.stand_in(0x01FB18, [] {
        uint32_t u = m68k_read32(AI_UNIT) & 0xFFFFFF;
        m68k_write16(AI_TARGET, read8(u + unit::COLUMN) == 9 ? 0x0506 : 0xFFFF);
    });
    // The reach: cells of codes other than 0 within `points` hex steps of the start.
    b.stand_in(0x01FA46, [] {
        // Start coordinates are cut to 6 bits, so the cell index stays within the 64 x 64 map
        // whatever the upper bits hold.
        int r = read8(REACH_START_ROW) & 0x3F, c = read8(REACH_START_COLUMN) & 0x3F;
        int points = m68k_read16(REACH_POINTS);
        for (int i = 0; i < 4096; ++i) {
            int steps = hex_steps(r, c, i / 64, i % 64);
            // Two cells are at most 95 steps apart, so the 250 points of the site count reach each
            // cell with a code other than 0, and a step count can't be mistaken for the $FF of an
            // unreached cell.
            bool reached = steps <= points && read8(MAP_CELLS + static_cast<uint32_t>(i)) != 0;
            m68k_write8(SPENT_MAP + static_cast<uint32_t>(i), reached ? static_cast<uint8_t>(steps) : 0xFF);
            // Cells one step away are reached but not open: their spent byte is 1 and their flag
            // byte 0. This keeps the two maps different, so a reach test that reads the wrong one
            // gives another answer.
            m68k_write8(CELL_FLAGS + static_cast<uint32_t>(i), reached && steps != 1 ? 0x41 : 0x00);
        }
    });
    // The ground condition shifts the feature code: cell code 13 gives 13 under condition 0 and 14
    // under condition 1. Codes from 69 up give 0.
    auto feature = [](uint32_t code) { return code < 69 ? code + read8(GROUND_CONDITION) : 0; };
    b.stand_in(0x020226, [feature] { d[0] = feature(d[0] & 0xFF); });
    // Same look-up by row in D2 and column in D1. The low word of D2 comes back masked to 6 bits
    // while its upper word is kept.
    b.stand_in(0x020214, [feature] {
        d[2] = (d[2] & 0xFFFF0000u) | (d[2] & 0x3F);
        d[0] = feature(read8(MAP_CELLS + 64 * (d[2] & 0x3F) + (d[1] & 0x3F)));
    });
    // Measures from (D2, D1) to (D4, D3) and replaces the low byte of D0 alone; the other three
    // bytes stay as the caller left them.
    b.stand_in(0x01FAA6, [] {
        int n = hex_steps(static_cast<int>(d[2] & 0x3F), static_cast<int>(d[1] & 0x3F), static_cast<int>(d[4] & 0x3F),
                          static_cast<int>(d[3] & 0x3F));
        d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(n);
    });
    // The site count drops cells valued 250 or more, so code 13 is the one site that fails on
    // value; the other codes give 50.
    b.stand_in(0x00CA00, [] { d[1] = read8(a[0]) == 13 ? 250 : 50; });
    // Sets status bit 7, after which the model at $01F70A no longer lets the unit act. The model
    // at $01EF38 does the same through AI_UNIT instead of CURRENT_UNIT.
    b.stand_in(0x0204D0, [] {
        uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
        m68k_write8(u + unit::STATUS, read8(u + unit::STATUS) | 0x80);
    });
    // Each draw advances the shared seed, so an extra or missing draw on one side shifts the later
    // ones. Seed 1 becomes 48 and draws 0, then 1975 and draws 7.
    auto draw = [] {
        uint32_t seed = m68k_read32(RANDOM_SEED) * 41u + 7u;
        m68k_write32(RANDOM_SEED, seed);
        return seed >> 8;
    };
    b.stand_in(0x01FB08, [draw] { d[0] = draw(); });
    // Draws from the same seed as $01FB08 but also overwrites D1, so a caller can't carry a value
    // in D1 across this call.
    b.stand_in(0x005AF4, [draw] { d[0] = draw(), d[1] = 0x1234; });
    for (uint32_t at : {0x01F6B0u, 0x01F6CEu})
        b.stand_in(at, [at] {
            for (uint32_t i = 0; i < 4096; ++i)
                m68k_write8((at == 0x01F6B0 ? SCORE_MAP : AVOID_MAP) + i, 0);
            // The low word of D7 ends as a finished dbf loop leaves it, at -1.
            d[7] |= 0xFFFF;
        });
    // Stamps the six neighbours and leaves the centre cell alone. The map is whichever one
    // AI_STAMP_MAP points to.
    b.stand_in(0x01F8FE, [] {
        int r = read8(AI_STAMP_ROW), c = read8(AI_STAMP_COLUMN);
        for (uint32_t n : neighbours(r, c))
            if (n != 0xFFFF)
                m68k_write8(m68k_read32(AI_STAMP_MAP) + n, read8(AI_STAMP_VALUE));
    });
    // Fills words 1 to 6 of the index table and leaves word 0 as it was. Neighbours off the map
    // are stored as $FFFF, so the reader has to test for them.
    b.stand_in(0x01F446, [] {
        int k = 0;
        for (uint32_t n : neighbours(read8(HC_ORIGIN_ROW), read8(HC_ORIGIN_COLUMN)))
            m68k_write16(HC_INDEX + 2 + 2 * static_cast<uint32_t>(k++), static_cast<uint16_t>(n));
    });
    // The unit's own reach: 3 points from its cell.
    b.stand_in(0x01EEC8, [] {
        a[0] = m68k_read32(AI_UNIT);
        // One word copies row and column together, since the column byte follows the row byte.
        m68k_write16(REACH_START_ROW, m68k_read16(a[0] & 0xFFFFFF));
        m68k_write16(REACH_POINTS, 3);
        call_68k_address(0x01FA46);
        // The flag is cleared after the reach, so a setting made by the caller lasts for one
        // search.
        m68k_write8(AI_IGNORE_UNITS, 0);
    });
    // The highest score on a reached cell, the first of equal ones; none: $FFFF.
    b.stand_in(0x01F36C, [] {
        uint32_t best = 0, at = 0;
        // The strict comparison keeps the lowest cell index among equal scores, and a score of 0
        // never wins.
        for (uint32_t i = 0; i < 4096; ++i)
            if ((read8(CELL_FLAGS + i) & 1) && read8(SCORE_MAP + i) > best)
                best = read8(SCORE_MAP + i), at = i;
        // Row in the high byte, column in the low one: index 782 is (12, 14) and becomes $0C0E.
        m68k_write16(AI_DEST, best ? static_cast<uint16_t>((at / 64) << 8 | (at % 64)) : 0xFFFF);
    });
    // The move succeeds every time: the unit takes AI_DEST as its position and D0 is 1. Callers
    // have to rule out $FFFF beforehand, as it would be stored like a cell.
    b.stand_in(0x01FA56, [] {
        uint32_t u = m68k_read32(AI_UNIT) & 0xFFFFFF;
        m68k_write16(u, m68k_read16(AI_DEST));
        d[0] = 1;
    });
    b.stand_in(0x01EF38, [] {
        uint32_t u = m68k_read32(AI_UNIT) & 0xFFFFFF;
        m68k_write8(u + unit::STATUS, read8(u + unit::STATUS) | 0x80);
    });
    for (uint32_t plain : {0x01B04Eu, 0x01ABE6u, 0x00E3C2u})
        b.stand_in(plain, nullptr);
    // Clears the score of occupied cells so that no unit is sent onto another. The acting unit's
    // own cell is spared, even when a second unit shares it, and so are units with flag bit 7.
    b.stand_in(0x02026A, [] {
        uint16_t own = m68k_read16(m68k_read32(AI_UNIT) & 0xFFFFFF);
        for (unsigned s = 0; s < 16; ++s) {
            uint32_t u = unit_record(s);
            if (read8(u) < 0xFE && m68k_read16(u) != own && !(read8(u + unit::FLAGS) & 0x80))
                m68k_write8(SCORE_MAP + 64 * (read8(u) & 0x3F) + read8(u + 1), 0);
        }
    });
    // Turns each score other than 0 into nearness to the start cell: 5 steps away gives 245. At 95
    // steps it is still 155, so a candidate never drops to 0 and out of the search.
    b.stand_in(0x01BB5E, [] {
        for (uint32_t i = 0; i < 4096; ++i)
            if (read8(SCORE_MAP + i))
                m68k_write8(SCORE_MAP + i, static_cast<uint8_t>(250 - hex_steps(read8(AI_START_ROW), read8(AI_START_COLUMN),
                                                                                 static_cast<int>(i / 64), static_cast<int>(i % 64))));
    });
    // Looks up the unit on a cell. Both coordinates are read before D1 and D2 are reused for the
    // answer, slot within the army and army number, or $FF in both if the cell is empty. A1
    // changes only on a hit.
    b.stand_in(0x01F78A, [] {
        uint32_t row = d[2] & 0x3F, column = d[1] & 0x3F;
        d[1] = d[2] = 0xFF;
        for (unsigned s = 0; s < 16; ++s) {
            uint32_t u = unit_record(s);
            // Units with status bit 4 are passed over, as are free slots; of several units on one
            // cell the lowest slot wins.
            if (read8(u) < 0xFE && !(read8(u + unit::STATUS) & 0x10) && (read8(u) & 0x3F) == row && read8(u + 1) == column) {
                d[1] = s % 8, d[2] = s / 8, a[1] = u;
                break;
            }
        }
    });
    b.stand_in(0x01F74C, [type_of] { a[6] = type_of(a[1]); });
    // Converts row and column into a cell index in D1, leaving the row's offset in D2: (12, 14)
    // gives 768 and 782.
    b.stand_in(0x01F8EA, [] {
        d[2] = (d[2] & 0x3F) * 64;
        d[1] = d[2] + (d[1] & 0x3F);
    });
    // Weapon records are 14 bytes long. D0 returns the offset and A2 the record's address.
    b.stand_in(0x020124, [] {
        d[0] = 14 * (d[0] & 0xFFFF);
        a[2] = WEAPON_TABLE + d[0];
    });
    // Armies are allied when their alliance bits overlap; with $01 and $02 in world() the result
    // is 0. Numbers of 8 and up count as not allied.
    b.stand_in(0x01ABB4, [] {
        d[0] = (d[0] & 0xFF) >= 8 ? 0 : read8(AI_ALLIANCE) & read8(army_record(d[0] & 7) + army::ALLIANCE);
        // The answer is also given in the condition codes, with Z set for not allied, because a
        // caller may branch straight after the call.
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0Fu) | (d[0] ? 0 : 4));
    });
    // Counts units of the kind in D0 among slots 0 to 5, the slots of army 0 in world().
    b.stand_in(0x0229BC, [] {
        uint8_t n = 0;
        for (unsigned s = 0; s < 6; ++s)
            n += read8(unit_record(s)) < 0xFE && read8(unit_type_record(m68k_read16(unit_record(s) + 2)) + ai_type::KIND) == (d[0] & 0xFF);
        d[1] = n;
    });
    // Leaves a single scored cell, (12, 14), where world() also places unit 9 and the enemy
    // position.
    b.stand_in(0x01AC78, [] {
        for (uint32_t i = 0; i < 4096; ++i)
            m68k_write8(SCORE_MAP + i, i == cell(12, 14) ? 9 : 0);
    });
}

// Army 0 (home (2, 2)) with six units on a 16 x 16 map; army 1 with one.
void world(GuestBench& b)
{
    UnitType t;
    t.move_points = 5;
    t.movement_class = 1;
    t.full_strength = 8;
    t.kind = 3;
    // Bit 3 brings the type into the first two removal walks, and with bit 1 clear into the third
    // as well.
    t.flags25 = 0x08;
    ASSERT_TRUE(b.rom().unit_type(T_SITED, t));
    // Bits 7-6 are 01 here, the other way into the second walk: $40 masked with $C0 and shifted
    // right by 6 is 1.
    t.flags25 = 0x40;
    t.full_strength = 10;
    ASSERT_TRUE(b.rom().unit_type(T_LOW, t));
    // With no bits set, just the third walk examines this type.
    t.flags25 = 0x00;
    t.kind = 4;
    t.boarding_column = 1; // site class 1
    ASSERT_TRUE(b.rom().unit_type(T_TARGETLESS, t));
    // Bit 1 keeps the type out of the third walk and the missing bits 3 and 6 out of the first
    // two, so no removal walk takes it.
    t.flags25 = 0x02;
    t.kind = 3;
    t.full_strength = 9;
    ASSERT_TRUE(b.rom().unit_type(T_HELD, t));
    t.kind = 2;
    t.boarding_column = 0;
    t.capacity = 0x1001;
    t.flags24 = 0x08;
    t.flags25 = 0x51;
    t.weapons = {1, 0, 0, 2};
    ASSERT_TRUE(b.rom().unit_type(T_OTHER, t));
    t.kind = 13;
    ASSERT_TRUE(b.rom().unit_type(T_ADVANCE, t));
    t.kind = 0;
    t.capacity = 0;
    ASSERT_TRUE(b.rom().unit_type(T_MASS, t));
    // Feature codes (equal to the cell codes under ground condition 0): 10 own class 2, 11 own
    // class 3, 12 code 7 of army 1, 13 own class 4 of value 250, 14 listed, $40 and $41 held.
    ASSERT_TRUE(b.rom().pattern(SITE_CODES, 100, [](uint32_t i) { return i == 12 ? 7 : (i >= 10 && i <= 13) ? 0 : 0xFF; }));
    // The high nibble is the owner and the low one the site class. $14 is army 1, class 4, yet
    // code 12 counts for both armies, as its site code 7 is accepted before the owner is looked
    // at.
    ASSERT_TRUE(b.rom().pattern(TERRAIN_CLASSES, 0x60, [](uint32_t i) {
        return i == 10 ? 0x02 : i == 11 ? 0x03 : i == 12 ? 0x14 : i == 13 ? 0x04 : i == 14 ? 0x04 : 0xFF;
    }));
    // One row per site class, 0 and 1, with separate lists for service and supply.
    for (uint32_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(b.rom().be32(SERVICE_SITE_LISTS + 4 * k, LISTS + 0x100 * k));
        ASSERT_TRUE(b.rom().be32(SUPPLY_SITE_LISTS + 4 * k, LISTS + 0x1000 + 0x100 * k));
    }
    // Service row 0 names code 14 and row 1 names code 11, so reading the wrong row finds a
    // different cell.
    ASSERT_TRUE(b.rom().pattern(LISTS, 0x200, [](uint32_t i) { return i == 14 || i == 0x100 + 11 ? 1 : 0; }));
    // Supply row 0 names nothing, so class 0 units always fail that test. Unit 2 has class 1 and
    // stands on code 14, so it passes on its own cell.
    ASSERT_TRUE(b.rom().pattern(LISTS + 0x1000, 0x200, [](uint32_t i) { return i == 0x100 + 14 ? 1 : 0; }));
    ASSERT_TRUE(b.rom().pattern(HOLD_KINDS, 42, [](uint32_t i) { return i == 3 ? 1 : 0; }));
    ASSERT_TRUE(b.rom().pattern(GARRISON_KINDS, 42, [](uint32_t i) { return i == 3 ? 1 : 0; }));
    ASSERT_TRUE(b.rom().words(WITHDRAW_THRESHOLDS, {0, 30, 60, 90, 120, 255, 200, 150, 100, 50, 300, 1, 2, 3, 4,
                                                    128, 64, 32, 16, 8}));
    ASSERT_TRUE(b.rom().pattern(CLASS_VALUES, 0x60, [](uint32_t i) { return i == 1 ? 0xF8 : 3 * i; }));
    // Weapon 1 has rounds in loadouts 0 and 1 and an attack effect; weapon 2 has rounds in
    // loadouts 2 and 3 and no effect.
    Weapon w;
    w.full_ammo = {5, 6, 0, 0};
    w.effect = {1, 0, 0, 0, 0};
    ASSERT_TRUE(b.rom().weapon(1, w));
    w.full_ammo = {0, 0, 7, 8};
    w.effect = {0, 0, 0, 0, 0};
    ASSERT_TRUE(b.rom().weapon(2, w));
    // Row byte $FF marks a slot as free, so only the units placed below exist.
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    // Code 0 can't be reached in the model, so the 16 x 16 block of code 1 confines each reach.
    b.ram_fill(MAP_CELLS, 4096, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            b.ram8(MAP_CELLS + cell(r, c), 1);
    // Seven steps from home at (2, 2), so this class 2 site meets the minimum of 6. Under ground
    // condition 0 army 0 counts codes 10, 11 and 12 and skips 13 for its value, which makes D6 3.
    b.ram8(MAP_CELLS + cell(2, 9), 10);
    b.ram8(MAP_CELLS + cell(4, 4), 11);
    b.ram8(MAP_CELLS + cell(6, 12), 12);
    b.ram8(MAP_CELLS + cell(8, 3), 13);
    b.ram8(MAP_CELLS + cell(5, 9), 14);
    b.ram8(MAP_CELLS + cell(9, 9), 0x40);
    b.ram8(MAP_CELLS + cell(9, 10), 0x41);
    b.ram8(MAP_CELLS + cell(9, 11), 0x3F);
    put_unit(b, 0, 4, 4, T_SITED, 0, 0x06);
    put_unit(b, 1, 12, 12, T_LOW, 0, 0x04, 3);
    put_unit(b, 2, 5, 9, T_TARGETLESS, 0, 0x05, 2);
    put_unit(b, 3, 9, 9, T_HELD, 0, 0x05, 1);
    put_unit(b, 4, 9, 11, T_HELD, 0, 0x08, 1);
    put_unit(b, 5, 9, 10, T_OTHER, 0, 0x15);
    put_unit(b, 8, 3, 3, T_OTHER, 1);
    for (unsigned s : {0u, 1u, 3u, 4u})
        b.ram8(unit_record(s) + ai_unit::MISSION, MARK_WITHDRAWING);
    b.ram8(unit_record(0) + unit::CARGO, 5);
    b.ram8(AI_ARMY, 0);
    b.ram8(AI_HOME_ROW, 2);
    b.ram8(AI_HOME_COLUMN, 2);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 6);
    b.ram8(AI_ALLIANCE, 0x01);
    b.ram32(RANDOM_SEED, 0x31415926);
    b.ram32(army_record(0) + army::FIRST_UNIT, unit_record(0));
    b.ram8(army_record(0) + army::SLOT_COUNT, 6);
    b.ram8(army_record(0) + army::ALLIANCE, 0x01);
    b.ram32(army_record(1) + army::FIRST_UNIT, unit_record(8));
    b.ram8(army_record(1) + army::SLOT_COUNT, 4);
    b.ram8(army_record(1) + army::ALLIANCE, 0x02);
    b.ram8(AI_ENEMY, 1);
    b.ram16(AI_ENEMY_ROW, 0x0C0E);
    put_unit(b, 9, 12, 14, T_SITED, 1);
    put_unit(b, 10, 3, 8, T_OTHER, 1);
    b.ram8(CPU_TURN_SETTING, 1);
    // Goes last by convention of reading only: the models fetch their data when called, so they
    // also see what a test changes afterwards.
    models(b);
}

// One harness serves the whole suite, so the reference programs are set up once. Each check goes
// through agrees(), which may adjust the world for that run.
struct RemovalDiff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        // Without the assembler the harness stays null. SetUp() then skips the test before
        // anything dereferences it.
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(removal_reference_pieces(),
                                                std::vector<RegistrationFn>{register_game_routines});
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
std::unique_ptr<DiffHarness> RemovalDiff::harness;

TEST_F(RemovalDiff, RemovalWalksAndReachTests)
{
    EXPECT_TRUE(agrees(0x01EA02));
    // Slot counts of 0 and 1: the first slot is examined all the same.
    for (uint8_t slots : {0, 1, 3})
        EXPECT_TRUE(agrees(0x01EA02, [slots](GuestBench& b) { b.ram8(AI_SLOT_COUNT, slots); }));
    // Entered directly, these tests need what the walk would have set: the unit in A0 and its type
    // record in A6.
    for (uint32_t entry : {0x01EB48u, 0x01EBB2u})
        for (unsigned slot : {0u, 1u, 2u}) {
            EXPECT_TRUE(agrees(entry, [slot](GuestBench& b) {
                m68k_regs.a[0] = unit_record(slot);
                m68k_regs.a[6] = unit_type_record(b.peek16(unit_record(slot) + unit::TYPE));
            })) << std::hex << entry << " " << slot;
        }
}

TEST_F(RemovalDiff, SiteCount)
{
    // The owner is compared with AI_ARMY and not with the unit's own army, so slot 8, a unit of
    // army 1, still counts the sites of army 0 here.
    for (unsigned slot : {0u, 1u, 2u, 8u})
        EXPECT_TRUE(agrees(0x0221A0, [slot](GuestBench&) { m68k_regs.a[0] = unit_record(slot); })) << slot;
    // Army 1 counts its own sites and the code-7 cell.
    EXPECT_TRUE(agrees(0x0221A0, [](GuestBench& b) {
        b.ram8(AI_ARMY, 1);
        m68k_regs.a[0] = unit_record(8);
    }));
}

TEST_F(RemovalDiff, HoldPass)
{
    // Ground condition 1 moves the codes by one: $3F under unit 4 then reads as $40, a held code,
    // and $41 under unit 5 reads as $42.
    for (uint8_t ground : {0, 1}) {
        EXPECT_TRUE(agrees(0x01E48C, [ground](GuestBench& b) { b.ram8(GROUND_CONDITION, ground); }));
        for (unsigned slot : {3u, 4u, 5u})
            EXPECT_TRUE(agrees(0x01E4E8, [ground, slot](GuestBench& b) {
                b.ram8(GROUND_CONDITION, ground);
                m68k_regs.a[0] = unit_record(slot);
            }));
    }
    EXPECT_TRUE(agrees(0x01E48C, [](GuestBench& b) { b.ram8(AI_SLOT_COUNT, 0); }));
    for (uint16_t t : {T_SITED, T_OTHER})
        EXPECT_TRUE(agrees(0x01E4D6, [t](GuestBench&) { m68k_regs.a[6] = unit_type_record(t); }));
}

TEST_F(RemovalDiff, MarkRelease)
{
    for (uint32_t seed : {0x31415926u, 0x00000001u, 0x12345678u, 0xFFFF0000u})
        EXPECT_TRUE(agrees(0x01E706, [seed](GuestBench& b) { b.ram32(RANDOM_SEED, seed); }));
    // Units moved onto the sites: full strength, a draw at half, above full.
    EXPECT_TRUE(agrees(0x01E706, [](GuestBench& b) {
        b.ram16(unit_record(1), 0x0509);
        b.ram16(unit_record(4), 0x0509);
        b.ram8(unit_record(4) + unit::STATUS, 0x0C);
        b.ram8(unit_record(0), 0xFE);
    }));
    // Strength at half and below: the draw against 8 and against 4, over many draws.
    for (uint32_t seed = 1; seed <= 40; ++seed)
        EXPECT_TRUE(agrees(0x01E706, [seed](GuestBench& b) {
            // The multiplier spreads the seeds. Used plainly, seeds 1 to 6 would all give a first
            // draw of 0, since 41 * 6 + 7 is 253 and the draw drops the low 8 bits.
            b.ram32(RANDOM_SEED, seed * 0x9E3779B9u);
            b.ram16(unit_record(1), 0x0509);
            b.ram16(unit_record(3), 0x0404);
            b.ram8(unit_record(3) + unit::STATUS, 0x05);
        })) << seed;
}

// The acting unit in slot `slot`, as the pass's action start leaves it.
void acting_in(GuestBench& b, unsigned slot)
{
    // Sets both the memory variables and A0, A6 and D3. Position and type are read at this moment,
    // so a test that changes either for the acting slot has to do so before calling this.
    uint32_t u = unit_record(slot);
    b.ram32(AI_UNIT, u);
    b.ram32(AI_UNIT_TYPE, unit_type_record(b.peek16(u + unit::TYPE)));
    b.ram32(CURRENT_UNIT, u);
    b.ram8(AI_UNIT_INDEX, static_cast<uint8_t>(slot));
    b.ram16(AI_START_ROW, b.peek16(u));
    m68k_regs.a[0] = u;
    m68k_regs.a[6] = unit_type_record(b.peek16(u + unit::TYPE));
    m68k_regs.d[3] = slot;
}

TEST_F(RemovalDiff, GarrisonPassAndItsHelpers)
{
    EXPECT_TRUE(agrees(0x01EC1C));
    EXPECT_TRUE(agrees(0x01EC1C, [](GuestBench& b) { b.ram8(MAP_CELLS + cell(4, 4), 13); }));
    EXPECT_TRUE(agrees(0x01EC84, [](GuestBench& b) { acting_in(b, 0); }));
    // The routine takes a cell code in D0 and its index in D7; the four cells are a site of code
    // 13, the home cell, the listed cell and index 0.
    for (uint32_t index : {cell(8, 3), cell(2, 2), cell(5, 9), cell(0, 0)})
        EXPECT_TRUE(agrees(0x01ED24, [index](GuestBench& b) {
            m68k_regs.d[0] = b.peek8(MAP_CELLS + index);
            m68k_regs.d[7] = index;
        })) << index;
    for (unsigned slot : {0u, 2u, 4u}) {
        EXPECT_TRUE(agrees(0x01ED6E, [slot](GuestBench& b) {
            m68k_regs.d[2] = b.peek8(unit_record(slot));
            m68k_regs.d[1] = b.peek8(unit_record(slot) + 1);
        }));
        EXPECT_TRUE(agrees(0x01EDBE, [slot](GuestBench&) { m68k_regs.a[0] = unit_record(slot); }));
        EXPECT_TRUE(agrees(0x01EDAC, [slot](GuestBench& b) { acting_in(b, slot); }));
    }
    // $FFFF is the search's answer for no destination, so the branch without a move is covered
    // along with two real cells.
    for (uint16_t dest : {0xFFFF, 0x0505, 0x0304})
        for (uint16_t type : {T_SITED, T_OTHER})
            EXPECT_TRUE(agrees(0x01EDF2, [dest, type](GuestBench& b) {
                b.ram16(unit_record(0) + unit::TYPE, type);
                acting_in(b, 0);
                b.ram16(AI_DEST, dest);
                b.ram16(unit_record(10), 0x0406); // an enemy next to (5, 5)... and not next to (3, 4)
            }));
}

TEST_F(RemovalDiff, WithdrawalPass)
{
    // Both pass variants run with several seeds, while experience values of 250 and 120 and one
    // unit without the withdrawing mark vary the units examined.
    for (uint8_t variant : {0, 1})
        for (uint32_t seed : {1u, 0x31415926u, 0x77777777u})
            EXPECT_TRUE(agrees(0x01E53E, [variant, seed](GuestBench& b) {
                b.ram8(AI_PASS_VARIANT, variant);
                b.ram32(RANDOM_SEED, seed);
                b.ram8(unit_record(2) + unit::EXPERIENCE, 250);
                b.ram8(unit_record(4) + ai_unit::MISSION, 0);
                b.ram8(unit_record(4) + unit::EXPERIENCE, 120);
            }));
    EXPECT_TRUE(agrees(0x01E650, [](GuestBench& b) { acting_in(b, 1); }));
    for (uint16_t dest : {0xFFFF, 0x0505})
        for (uint8_t variant : {0, 1})
            EXPECT_TRUE(agrees(0x01E6E6, [dest, variant](GuestBench& b) {
                acting_in(b, 1);
                b.ram16(AI_DEST, dest);
                b.ram8(AI_PASS_VARIANT, variant);
            }));
}

TEST_F(RemovalDiff, ClosingUp)
{
    // Status $05 has neither bit 7 nor bit 4, so the models treat slot 5 as a unit on the map that
    // may act.
    auto acting_type = [](GuestBench& b) {
        b.ram8(unit_record(0) + unit::STATUS, 0x06);
        b.ram16(unit_record(5), 0x0A0A);
        b.ram8(unit_record(5) + unit::STATUS, 0x05);
    };
    EXPECT_TRUE(agrees(0x01E7E8, [acting_type](GuestBench& b) {
        acting_type(b);
        b.ram16(unit_record(1) + unit::TYPE, T_OTHER); // +25 bit 6: closes up
        b.ram16(unit_record(5) + unit::TYPE, T_TARGETLESS);
    }));
    EXPECT_TRUE(agrees(0x01E964, [](GuestBench& b) { b.ram_fill(SCORE_MAP, 4096, 0); }));
    // Farthest units of a type with +25 = 0 (equal marks, the lower cell first). Without one
    // both sides leave the map clear: the reference has the two tests of the mended routine
    // (the search's answer in the first scan, D6 after it) and starts no reach from D5.
    for (uint16_t second : {0x0A0A, 0x0404, 0x0D02})
        EXPECT_TRUE(agrees(0x01E846, [second](GuestBench& b) {
            // Slot 1 stands at (12, 12). By hex_steps (10, 10) is 3 steps away, (4, 4) is 12 and
            // (13, 2) is 10, against 7 for unit 2 at (5, 9), so the farthest unit changes with the
            // case.
            acting_in(b, 1);
            b.ram16(unit_record(5), 0x0A0A);
            b.ram8(unit_record(5) + unit::STATUS, 0x05);
            b.ram16(unit_record(5) + unit::TYPE, T_TARGETLESS);
            b.ram16(unit_record(4), second);
            b.ram16(unit_record(4) + unit::TYPE, T_TARGETLESS);
        })) << second;
    EXPECT_TRUE(agrees(0x01E846, [](GuestBench& b) {
        acting_in(b, 1);
        // Takes away the last unit whose type has +25 = 0. D5 gets a known cell so that a reach
        // started from it would show.
        b.ram16(unit_record(2) + unit::TYPE, T_SITED);
        m68k_regs.d[5] = cell(5, 9);
    }));
}

TEST_F(RemovalDiff, ResupplyKindRoutinesRulesAndMeasures)
{
    for (uint32_t entry : {0x01DEE0u, 0x01DEF6u, 0x01DF0Cu, 0x01DF2Cu, 0x01DF54u})
        for (unsigned slot : {2u, 4u})
            EXPECT_TRUE(agrees(entry, [slot](GuestBench& b) {
                b.ram16(unit_record(slot) + unit::TYPE, T_OTHER);
                b.ram8(unit_record(slot) + unit::AMMO, 1);
                acting_in(b, slot);
            })) << std::hex << entry << " " << slot;
    for (unsigned slot : {0u, 1u, 2u, 3u})
        EXPECT_TRUE(agrees(0x01DFC8, [slot](GuestBench& b) { acting_in(b, slot); }));
    for (uint8_t loadout : {0, 1, 2, 3}) {
        for (uint32_t entry : {0x01E09Eu, 0x01E0D2u, 0x01E148u, 0x01E164u, 0x01E364u})
            EXPECT_TRUE(agrees(entry, [loadout](GuestBench& b) {
                b.ram16(unit_record(1) + unit::TYPE, T_OTHER);
                acting_in(b, 1);
                b.ram8(AI_LOADOUT, loadout);
                // Slot counts 2, 4, 6 and 8 go with loadouts 0 to 3; the last runs past the six
                // units into free slots.
                b.ram8(AI_SLOT_COUNT, static_cast<uint8_t>(2 + 2 * loadout));
            })) << std::hex << entry << " " << int(loadout);
        EXPECT_TRUE(agrees(0x01E242, [loadout](GuestBench& b) {
            b.ram16(unit_record(1) + unit::TYPE, T_OTHER);
            acting_in(b, 1);
            // This entry takes the loadout in D1, while the entries above find it in AI_LOADOUT.
            m68k_regs.d[1] = loadout;
        }));
    }
    for (uint32_t entry : {0x01E28Cu, 0x01E2BEu, 0x01E32Au, 0x01E39Au, 0x01E3AEu})
        for (uint8_t enemy : {0, 1})
            EXPECT_TRUE(agrees(entry, [enemy](GuestBench& b) {
                b.ram8(AI_ENEMY, enemy);
                acting_in(b, 5);
            })) << std::hex << entry;
    // The fourth weapon: attacking (weapon 1), not attacking with loadout-3 rounds (2), and
    // attack bytes wrapping to 0 without them (3).
    for (uint16_t fourth : {1, 2, 3})
        EXPECT_TRUE(agrees(0x01E3AE, [fourth](GuestBench& b) {
            Weapon w;
            // $C0 plus $40 is $100, which is 0 in a byte, so a byte-wide sum makes this attacking
            // weapon look like one without an attack.
            w.effect = {0xC0, 0, 0, 0, 0x40};
            w.full_ammo = {1, 1, 1, 0};
            ASSERT_TRUE(b.rom().weapon(3, w));
            // A fresh record under number 20, so the types of world() stay unchanged and only the
            // fourth weapon varies.
            UnitType t;
            t.weapons = {1, 1, 1, fourth};
            ASSERT_TRUE(b.rom().unit_type(20, t));
            b.ram16(unit_record(5) + unit::TYPE, 20);
            acting_in(b, 5);
        })) << fourth;
}

// The pass itself, through the image's kind table: the entries of the kinds the world's units
// have are written.
TEST_F(RemovalDiff, ResupplyPassThroughTheKindTable)
{
    struct Mapping {
        uint32_t kind3, kind4, kind13;
    };
    // The second mapping gives the kinds other routines, which shows that the pass follows the
    // table and not a fixed choice.
    for (const Mapping& m : {Mapping{0x01DEE0, 0x01DF54, 0x01DF2C}, Mapping{0x01DEF6, 0x01DF0C, 0x01DEE0}})
        for (uint32_t seed : {1u, 0x31415926u}) {
            EXPECT_TRUE(agrees(0x01DE92, [m, seed](GuestBench& b) {
                ASSERT_TRUE(b.rom().be32(RESUPPLY_KIND_ROUTINES + 4 * 3, m.kind3));
                ASSERT_TRUE(b.rom().be32(RESUPPLY_KIND_ROUTINES + 4 * 4, m.kind4));
                ASSERT_TRUE(b.rom().be32(RESUPPLY_KIND_ROUTINES + 4 * 13, m.kind13));
                b.ram32(RANDOM_SEED, seed);
                // Gives slot 5 kind 13, and the status below lets it act, so the walk reaches the
                // third table entry written here.
                b.ram16(unit_record(5) + unit::TYPE, T_ADVANCE);
                b.ram8(unit_record(5) + unit::STATUS, 0x05);
                b.ram8(unit_record(2) + unit::AMMO, 1);
                b.ram8(unit_record(4), 0xFE); // a free slot in between
            })) << std::hex << m.kind3 << " " << seed;
            // Each acting slot's entry is read once, in slot order (3, 3, 4, 3 for slot 4 is
            // free, then 13), and the kind routines ran.
            std::vector<uint32_t> entries;
            size_t kind_routine_reads = 0;
            for (const Access& a : harness->reference_log()) {
                // The range covers 44 entries of 4 bytes; dividing the offset by 4 gives back the
                // kind.
                if (a.address >= RESUPPLY_KIND_ROUTINES && a.address < RESUPPLY_KIND_ROUTINES + 0xB0 && !a.write())
                    entries.push_back((a.address - RESUPPLY_KIND_ROUTINES) / 4);
                // The owner nibble each kind routine's service-point test reads.
                kind_routine_reads += a.address >= TERRAIN_CLASSES && a.address < TERRAIN_CLASSES + 0x100 && !a.write();
            }
            // The log is checked as well because two sides that both skipped the dispatch would
            // still agree.
            EXPECT_EQ(entries, (std::vector<uint32_t>{3, 3, 4, 3, 13}));
            EXPECT_EQ(kind_routine_reads, 5u);
        }
    // No slot that may act: nothing is announced or dispatched.
    EXPECT_TRUE(agrees(0x01DE92, [](GuestBench& b) { b.ram8(AI_SLOT_COUNT, 1), b.ram8(unit_record(0), 0xFF); }));
}

TEST_F(RemovalDiff, SteppingOffAndAdvance)
{
    // Puts unit 2 on (6, 12), the site with owner nibble 1, so the pass has a unit to step off;
    // the run without this setup covers the plain world.
    auto stepping = [](GuestBench& b) {
        b.ram16(unit_record(2) + unit::TYPE, T_OTHER);
        b.ram16(unit_record(2), 0x060C); // on army 1's site, a capturing unit (itself) at 0
        b.ram8(unit_record(2) + unit::STATUS, 0x05);
    };
    EXPECT_TRUE(agrees(0x01D746, stepping));
    EXPECT_TRUE(agrees(0x01D746));
    for (unsigned slot : {0u, 2u, 4u})
        EXPECT_TRUE(agrees(0x01D7C2, [stepping, slot](GuestBench& b) {
            stepping(b);
            m68k_regs.a[0] = unit_record(slot);
        }));
    // Three of the four positions are map corners, where some neighbours fall off the map; (5, 5)
    // has all six.
    for (uint16_t at : {0x0000, 0x0505, 0x3F3F, 0x003F})
        EXPECT_TRUE(agrees(0x01D85E, [at](GuestBench& b) {
            b.ram16(unit_record(0), at);
            m68k_regs.a[0] = unit_record(0);
        }));
    for (uint8_t variant : {0, 1})
        EXPECT_TRUE(agrees(0x01D8EA, [variant](GuestBench& b) {
            acting_in(b, 0);
            b.ram16(AI_DEST, 0x0505);
            b.ram8(AI_PASS_VARIANT, variant);
        }));
    // world() uses setting 1, so these runs add the values on either side of it.
    for (uint8_t setting : {0, 2})
        EXPECT_TRUE(agrees(0x01D908, [setting](GuestBench& b) {
            b.ram8(CPU_TURN_SETTING, setting);
            b.ram16(unit_record(1) + unit::TYPE, T_ADVANCE);
            // Three units of kind 0 make the counting model return 3 for that kind.
            for (unsigned s : {2u, 3u, 4u})
                b.ram16(unit_record(s) + unit::TYPE, T_MASS);
            b.ram8(unit_record(4) + unit::STATUS, 0x05);
        }));
    for (unsigned slot : {0u, 1u, 2u})
        EXPECT_TRUE(agrees(0x01D98A, [slot](GuestBench& b) { acting_in(b, slot); }));
    // Seeds 1 and 2 both draw 0 first and differ from the second draw on, 7 against 14.
    for (uint16_t t : {T_SITED, T_ADVANCE, T_MASS, T_OTHER})
        for (uint32_t seed : {1u, 2u})
            EXPECT_TRUE(agrees(0x01D9F4, [t, seed](GuestBench& b) {
                b.ram32(RANDOM_SEED, seed);
                for (unsigned s : {2u, 3u, 4u})
                    b.ram16(unit_record(s) + unit::TYPE, T_MASS);
                m68k_regs.a[6] = unit_type_record(t);
            }));
    EXPECT_TRUE(agrees(0x01DA3C, [](GuestBench& b) { acting_in(b, 0); }));
}

} // namespace
