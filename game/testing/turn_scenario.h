#pragma once
// A computer army's turn ready to run on the bench: a 64 x 64 map with a 16 x 16 playable window,
// sites of classes 0-4 held by each army and by nobody, the corridor codes 44/49 and the hold
// cells $40/$41, the player's army 0 and the computer's armies 1 and 2 with units of the kinds
// the passes pick, funds and production slots, and the image tables the turn reads.
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/guest_bench.h"

namespace turn_scenario {

// Terrain codes of the scenario; each code is its own feature code (terrain value).
enum : uint8_t {
    WALL = 0,    // impassable
    PLAIN = 1,
    ROUGH = 2,   // costs 2
    HILL = 3,    // class value 5
    SITE = 24,   // sites: SITE + 4 x class + army (armies 0-2), + 3 held by nobody; classes 0-4
    ROAD = 44,   // the construction's corridor code and its partner
    FORD = 49,
    HOLD_A = 64, // terrain values $40 and $41: the hold-in-place cells
    HOLD_B = 65,
};
constexpr uint8_t site_code(unsigned klass, unsigned army) { return static_cast<uint8_t>(SITE + 4 * klass + army); }
constexpr unsigned NOBODY = 3; // the army slot of a site held by nobody

// Unit types of the scenario (index = kind where the passes name a kind).
enum : uint16_t {
    T_RIFLES = 1,    // kind 1, captures
    T_TANK = 2,      // kind 2, armour
    T_GUN = 3,       // kind 3, long-range gun
    T_SITE_GUN = 4,  // kind 8, fires at sites
    T_SUPPLY = 5,    // kind 15, service unit
    T_BUILDER = 6,   // kind 13, builds
    T_TRUCK = 7,     // kind 20, carries infantry
    T_AA = 8,        // kind 18
    T_MORTAR = 9,    // kind 29
};

struct Options {
    uint32_t seed = 0x1234ABCD;  // $FF0020
    uint8_t display = 1;         // $FFCDD2: 1 the turn plays without drawing
    uint8_t turn_setting = 1;    // $FFCC27
    // The large variant for the frame budget: 8 armies (1-7 the computer's), 200+ unit records.
    bool large = false;
};

// The unit slots of each army: army n's block starts at slot 32 x n, SLOTS of them.
constexpr unsigned SLOTS = 32;
constexpr unsigned first_slot(unsigned army) { return SLOTS * army; }

// Writes the image tables and the work RAM of the scenario into a fresh bench. False (with a
// message) when an image table could not be laid out.
bool build(GuestBench& bench, const Options& options, std::string* error);

// The work RAM the scenario puts a unit in: row, column, type, army, strength, supply.
struct UnitPlan {
    unsigned slot;
    uint8_t row, column;
    uint16_t type;
    uint8_t army;
    uint8_t strength;
    uint8_t status_bits = 0; // bit 4 aboard, bit 5 carries units
    uint8_t cargo0 = 0xFF;   // first cargo slot (index within the army), $FF empty
};
// The units of the scenario, in slot order.
std::vector<UnitPlan> units(const Options& options);

// The combat flow's stand-in at $00D688 (where combat_pair_show goes on): notes the acting unit
// ($FFCD0C), the defender ($FFCD42) and the weapon slot ($FFCD86) and takes a fixed loss of 3
// strength points from the defender (never below 1), then returns to combat_pair_show's caller.
struct Combat {
    uint32_t attacker, defender;
    uint16_t slot;
};
// The fight that a move can end in (a unit next to the moved one answers) runs in full; only its
// battle display is stood in, as are the strike's: both draw the battle scene from art that the
// scenario's image does not hold (decoding the stray bytes there writes over work RAM). The
// exchange runs as in display mode 2 (it stores $0000FFFF in $FFCD34 and returns), the strike's
// display returns at once. `stand_in_calls` counts them.
constexpr uint32_t COMBAT_FLOW = 0x00D688;
constexpr uint32_t BATTLE_EXCHANGE = 0x014E5C, BATTLE_STRIKE = 0x014D34;
constexpr uint8_t COMBAT_LOSS = 3;
void stand_in_combat_flow(GuestBench& bench, std::vector<Combat>* log);

// The playable window, inclusive.
constexpr uint8_t FIRST_COLUMN = 8, FIRST_ROW = 8, LAST_COLUMN = 23, LAST_ROW = 23;

} // namespace turn_scenario
