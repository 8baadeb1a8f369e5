// Layout checks of the first pass group: each routine run along its paths under a recorder, its
// calls at their sites and its labels where the lengths put them, and its instructions filling
// the span from its entry to the next routine's (or to the end its forms reach, where pinned).
#include "game/cpu_turn/construction_test_support.h"

namespace {

using namespace construction_test;

using Layout = Laid<PassGroup>;

// Six ranges join end to end from 0x01BF56 to 0x01C346, where a lookup table begins, though they
// are checked out of address order. Each lambda turns a few parameters into a starting state, and
// together the states must send a routine down both sides of its branches.
TEST_F(Layout, ConstructionRoutines)
{
    // The site beside the unit at each of the six neighbours in candidate order, none, too
    // little funds, and a unit at the map's corner (its off-map neighbours passed over).
    auto at_unit = [this](uint8_t code, int r, int c, int sr, int sc, uint32_t funds = 1000) {
        // The captures are by value because the setup can run after this call's own parameters are
        // gone.
        return fresh([this, code, r, c, sr, sc, funds] {
            bench.ram32(army_record(0) + army::FUNDS, funds);
            own(0, r, c, T_BUILDER);
            bench.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
            terrain(sr, sc, code);
            opened(0, ACTION_CONSTRUCT);
        });
    };
    // The first five neighbours each have their own branch to the shared build code and the sixth
    // falls through into it, so a site is needed at each place in turn. For example, (8, 9)
    // matches only at the fourth test.
    laid(0x01C28E, 0x01C346,
         {at_unit(BESIDE, 8, 8, 9, 7), at_unit(BESIDE, 8, 8, 9, 8), at_unit(BESIDE, 8, 8, 8, 7),
          at_unit(BESIDE, 8, 8, 8, 9), at_unit(BESIDE, 8, 8, 7, 7), at_unit(BESIDE, 8, 8, 7, 8),
          at_unit(PLAIN, 8, 8, 9, 8), at_unit(BESIDE, 8, 8, 9, 8, 50), at_unit(BESIDE, 0, 0, 0, 1),
          at_unit(PLAIN, 0, 0, 1, 0)});

    auto walk = [this](uint8_t variant, int row, int column, uint8_t code) {
        return fresh([this, variant, row, column, code] {
            own(0, 5, 5, T_BUILDER);
            terrain(5, 5, code);
            opened(0, ACTION_CONSTRUCT);
            bench.ram8(AI_PASS_VARIANT, variant);
            reach_from(5, 5, 1, 3, 0x00);
            bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(row));
            bench.ram8(AI_DEST_COLUMN, static_cast<uint8_t>(column));
        });
    };
    // The unit stands at (5, 5), so the destinations are its own cell, a cell two columns away,
    // and 0xFF, which means that no cell was chosen.
    laid(0x01C1F8, 0x01C256,
         {walk(0, 5, 5, PLAIN), walk(0, 5, 5, HILL), walk(0, 5, 7, PLAIN), walk(0, 0xFF, 0xFF, PLAIN), walk(1, 5, 7, PLAIN)});
    laid(0x01C256, 0x01C28E, {walk(0, 5, 7, PLAIN), walk(0, 0xFF, 0xFF, PLAIN), walk(1, 5, 7, PLAIN)});

    auto scores = [this](int r, int c) {
        return fresh([this, r, c] {
            own(0, 12, 12, T_BUILDER);
            opened(0, ACTION_CONSTRUCT);
            terrain(8, 7, OWN_SITE);
            terrain(8, 8, OWN_SITE);
            terrain(2, 10, BUILD);
            terrain(3, 12, FOREIGN);
            terrain(4, 12, VALUED_SITE);
            terrain(4, 13, VALUED_SITE);
            terrain(4, 14, OWN_SITE);
            // 250 is the lowest site value that the scoring passes over; 249 would still be
            // scored.
            bench.ram8(SITE_VALUES + 1, 250);
            terrain(r, c, BUILD);
        });
    };
    // The two states differ at the routine's end: the unit's cell (12, 12) is raised to 10 only if
    // it already has a score, so BUILD lies once under the unit and once far away at (1, 1).
    laid(0x01BFE2, 0x01C0CA, {scores(12, 12), scores(1, 1)});

    // One run is enough because the loops over the whole map meet the different cells. A corridor
    // cell's mark is the negated sum of its two reach values plus one: 10 + 20 gives 225, while
    // 200 + 100 overflows a byte, is held at 250 and gives 5. Shorter ways thus score higher.
    laid(0x01C0CA, 0x01C1F8, {fresh([this] {
             corridor_cost(10);
             terrain(8, 8, CORRIDOR);
             terrain(9, 9, SWAP);
             terrain(30, 30, CORRIDOR);
             bench.ram8(AI_HOME_COLUMN, 5);
             bench.ram8(AI_ENEMY_COLUMN, 12);
         })});

    auto pass = [this](bool marked, bool scored, bool corridor) {
        return fresh([this, marked, scored, corridor] {
            corridor_cost(1);
            army_of(0, 0, 4, 0x01);
            turn_of(0);
            own(0, 1, 1, T_FOOT);
            // This builder has ammunition 0, so it passes the type test and fails the one after
            // it. Only unit 2 gets as far as an action.
            own(1, 1, 3, T_BUILDER, 5, 0);
            own(2, 3, 3, T_BUILDER);
            bench.ram8(unit_record(2) + ai_unit::MISSION, marked ? ARRIVED : 0);
            terrain(3, 4, BESIDE);
            if (scored)
                terrain(3, 5, BUILD);
            if (corridor)
                terrain(8, 11, CORRIDOR);
            bench.ram8(unit_record(3), 0xFF);
        });
    };
    // The states follow the order of choice: the arrival mark comes first, then the scored cells,
    // and the corridor search only when those gave no destination.
    laid(0x01BF56, 0x01BFE2, {pass(true, false, false), pass(false, true, false), pass(false, false, true),
                              pass(false, false, false)});
}

TEST_F(Layout, MergeRoutines)
{
    auto pass = [this](uint8_t strength_a, uint8_t status_b, uint16_t type_b, int column_b) {
        return fresh([this, strength_a, status_b, type_b, column_b] {
            army_of(0, 0, 3, 0x01);
            turn_of(0);
            own(0, 5, 5, T_FOOT, strength_a);
            own(1, 5, column_b, type_b, status_b);
            own(2, 9, 9, T_SITE_GUN, 8);
            type_of(9, 3, 0x10);
            own(3, 12, 12, T_FOOT, 0x35);
        });
    };
    // The base run is followed by a unit already at full strength, a partner whose strength would
    // make 3 + 6 = 9, and a partner of another type.
    laid(0x01C40E, 0x01C4A2, {pass(3, 3, T_FOOT, 8), pass(8, 3, T_FOOT, 8), pass(3, 6, T_FOOT, 8), pass(3, 3, T_BUILDER, 8)});
    // Each record other than the fitting partner, record 1, stops at a different test: 0 is the
    // acting unit itself, 2 would exceed the strength limit, 3 has another type, 4 has a flag set
    // in 0x30 and 5 has row 0xFF.
    laid(0x01C4A2, 0x01C526, {fresh([this] {
             own(0, 5, 5, T_FOOT, 3);
             own(1, 5, 9, T_FOOT, 3);
             own(2, 5, 12, T_FOOT, 6);
             own(3, 9, 12, T_BUILDER, 3);
             own(4, 9, 9, T_FOOT, 0x13);
             bench.ram8(unit_record(5), 0xFF);
             army_of(0, 0, 6, 0x01);
             turn_of(0);
             bench.ram16(AI_MERGE_TYPE, T_FOOT);
             bench.ram8(AI_MERGE_INDEX, 0);
             bench.ram8(AI_MERGE_STRENGTH, 3);
             // The routine reads the strength limit through a6 without loading it, so the setup
             // must supply what the pass would have left there.
             m68k_regs.a[6] = unit_type_record(T_FOOT);
         })});
    auto pick = [this](int column_b, uint8_t code_b, uint16_t type_b, uint8_t strength_b) {
        return fresh([this, column_b, code_b, type_b, strength_b] {
            army_of(0, 0, 2, 0x01);
            turn_of(0);
            own(0, 5, 5, T_FOOT, 3);
            own(1, 5, column_b, type_b, strength_b);
            // A unit of another army next to the chosen cell (5, 6) makes the owner comparison
            // fail as well.
            unit(8, 4, 6, T_FOOT, 1, 3);
            terrain(5, column_b, code_b);
            opened(0, ACTION_MERGE);
            bench.ram16(AI_MERGE_TYPE, T_FOOT);
            bench.ram8(AI_MERGE_INDEX, 0);
            bench.ram8(AI_MERGE_STRENGTH, 3);
            bench.ram8(AI_DEST_ROW, 5);
            bench.ram8(AI_DEST_COLUMN, 6);
        });
    };
    // HILL and PLAIN under the partner serve the comparison of the two cells' classes: a lower
    // class at the chosen cell gives direction 2, an equal or higher one gives 1. At column 12 the
    // partner is no neighbour, so the result stays 0.
    laid(0x01C526, 0x01C5DC, {pick(7, HILL, T_FOOT, 3), pick(7, PLAIN, T_FOOT, 3), pick(7, PLAIN, T_BUILDER, 3),
                              pick(7, PLAIN, T_FOOT, 6), pick(12, PLAIN, T_FOOT, 3)});
    // This small routine takes its column in d1 and its row in d2, so no unit or army is needed.
    tiles(0x01C5DC, 0x01C5EC, {[] {
              m68k_regs.d[1] = 3;
              m68k_regs.d[2] = 3;
          }});
    laid(0x01C5EC, 0x01C62A, {pick(7, PLAIN, T_FOOT, 3), pick(12, PLAIN, T_FOOT, 3)});
}

TEST_F(Layout, WeaponAttackRoutines)
{
    auto pass = [this](uint8_t weather, uint16_t t, uint8_t variant, uint8_t own_code) {
        return fresh([this, weather, t, variant, own_code] {
            army_of(0, 0, 3, 0x01);
            turn_of(0);
            own(0, 5, 5, t);
            own(1, 1, 1, T_FOOT);
            bench.ram8(unit_record(2), 0xFF);
            terrain(5, 5, own_code);
            terrain(8, 5, ENEMY4);
            terrain(5, 8, ENEMY3);
            terrain(1, 8, ALLY4);
            terrain(2, 8, NOBODY4);
            bench.ram8(WEATHER_SHOWN, weather);
            bench.ram8(AI_PASS_VARIANT, variant);
        });
    };
    // Weather 0 and 1 let the attack go on and 2 stops it. The last state puts an enemy site under
    // the unit itself.
    laid(0x01C94A, 0x01C9B8, {pass(0, T_SITE_GUN, 0, PLAIN), pass(2, T_SITE_GUN, 0, PLAIN), pass(0, T_FOOT, 0, PLAIN),
                              pass(1, T_SITE_GUN, 1, PLAIN), pass(0, T_SITE_GUN, 0, ENEMY3)});
    // A site of class 4 is marked 250, other classes get their own number, and the unit's own cell
    // gets 0xFF. Sites of allies and of nobody stay unmarked.
    laid(0x01C9B8, 0x01CA2E, {fresh([this] {
             own(0, 5, 5, T_SITE_GUN);
             terrain(5, 5, ENEMY3);
             terrain(8, 5, ENEMY4);
             terrain(5, 8, ENEMY0);
             terrain(1, 8, ALLY4);
             terrain(2, 8, NOBODY4);
             // The equal alliance values make army 2 an ally.
             bench.ram8(army_record(2) + army::ALLIANCE, 0x05);
             bench.ram8(AI_ALLIANCE, 0x05);
             opened(0, ACTION_WEAPON_ATTACK);
         })});
    auto usable = [this](uint8_t ammo, std::array<uint8_t, 5> effect, uint8_t initiative, uint8_t mode_ammo, unsigned n) {
        return fresh([this, ammo, effect, initiative, mode_ammo, n] {
            Weapon w;
            w.effect = effect;
            w.initiative = initiative;
            // Only the first mode's ammunition varies; the other entries stay at 1.
            w.full_ammo = {mode_ammo, 1, 1, 1};
            ASSERT_TRUE(bench.rom().weapon(7, w));
            (void)n;
            own(0, 5, 5, T_SITE_GUN, 5, ammo);
            bench.ram16(unit_record(0) + unit::TYPE, 9);
            UnitType t;
            t.weapons = {7, 0, 0, 0};
            ASSERT_TRUE(bench.rom().unit_type(9, t));
            // The routine is entered directly, so the unit and type pointers that the pass
            // normally loads are set by hand.
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.a[6] = unit_type_record(9);
        });
    };
    // Only the first state is accepted. The others fail one test each: no ammunition left, none
    // for the mode, a nonzero effect in the third or fifth place, and initiative 0.
    tiles(0x01CA2E, 0x01CA7E, {usable(3, {}, 1, 1, 0), usable(0, {}, 1, 1, 0), usable(3, {}, 1, 0, 0), usable(3, {0, 0, 1, 0, 0}, 1, 1, 0),
                              usable(3, {0, 0, 0, 0, 1}, 1, 1, 0), usable(3, {}, 0, 1, 0)});
    auto order = [this](uint8_t variant, int row, int column) {
        return fresh([this, variant, row, column] {
            own(0, 5, 5, T_SITE_GUN);
            opened(0, ACTION_WEAPON_ATTACK);
            bench.ram8(AI_PASS_VARIANT, variant);
            reach_from(5, 5, 1, 6, 0x00);
            bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(row));
            bench.ram8(AI_DEST_COLUMN, static_cast<uint8_t>(column));
        });
    };
    laid(0x01CA7E, 0x01CAB6, {order(0, 5, 5), order(0, 5, 8), order(0, 0xFF, 0xFF), order(1, 5, 8)});
}

} // namespace
