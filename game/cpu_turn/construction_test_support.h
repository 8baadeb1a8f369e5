#pragma once
// The bench of the first pass group's tests: a 16 x 16 map, the test terrain with the codes of
// these passes as their own feature codes, a builder, a foot type, a site gun, three armies and
// the driver's alliance test, the strike and the merge scene as stand-ins.
#include <sstream>

#include "game/cpu_turn/construction_routines.h"
#include "game/kit/layout.h"
#include "game/cpu_turn/cpu_turn_test_support.h"

namespace construction_test {

using namespace cpu_turn_test;
using namespace construction_ram;

// Terrain codes of the pass group's tests, each its own feature code.
enum : uint8_t {
    SWAP = 44,     // exchanged with the corridor code during the search
    CORRIDOR = 49,
    VALUED = 50,   // class value 10
    OWN_SITE = 52, // item entry 0, site entry 2, owned by army 0
    BUILD = 53,    // item entry 7, site entry 9
    BESIDE = 54,   // site entry 5: a cell to build beside
    FOREIGN = 55,  // item entry 0, site entry 2, owned by army 3
    VALUED_SITE = 56, // a site cell (site byte from $FFC900), otherwise as OWN_SITE
    ENEMY3 = 60,   // army 1's site of terrain class 3
    ENEMY4 = 61,   // army 1's site of terrain class 4
    ENEMY0 = 62,   // army 1's site of terrain class 0
    ALLY4 = 63,    // army 2's site of class 4
    NOBODY4 = 64,  // owner nibble 9: nobody's
};

constexpr uint32_t ARMY_ALLIANCE_TEST = 0x01ABB4;
constexpr uint32_t ATTACK_ORDER_START = 0x00AE40;
constexpr uint32_t UNIT_MERGE_SCENE = 0x00E9E2;
constexpr uint32_t UNIT_ACTION_FINISH_ENTRY = 0x00C6AC;
constexpr uint32_t BUILD_CODE1 = 0x00BCE8; // an item routine: 100 funds, the cell becomes code 1
constexpr uint32_t CONSTRUCTION_COSTS = 0x00BF96;
constexpr uint32_t CONSTRUCTION_ROUTINES = 0x00BFA6;
constexpr uint32_t TERRAIN_SITE_TABLE = 0x019B7C;

enum : uint16_t { T_BUILDER = 1, T_FOOT = 2, T_SITE_GUN = 3, T_SERVICE = 4 };
enum : uint16_t { W_SITE = 1, W_FIELD = 2 };

struct PassGroup : TurnBench {
    void SetUp() override
    {
        bench.rom().clear();
        trace.clear();
        TurnBench::SetUp();
        // The test terrain again, with the codes of these tests as their own feature codes.
        bench.rom().clear();
        for (unsigned code = 0; code < 69; ++code) {
            bool own_feature = code < 4 || (code >= SWAP && code <= NOBODY4);
            TerrainRow row;
            for (auto& pair : row)
                pair = {static_cast<uint8_t>(code < 4 ? code : uint32_t{PLAIN}), static_cast<uint8_t>(own_feature ? code : 0)};
            ASSERT_TRUE(bench.rom().terrain_row(code, row));
        }
        // Costs as the test terrain's; the class-5 cost of plain ground is each test's own.
        auto cost = [](uint32_t i) {
            uint32_t kind = i % 60;
            return kind == 0 ? 255 : kind == 2 ? 2 : kind < 4 ? 1 : 255;
        };
        constexpr uint32_t CLASS5_PLAIN = 60 * 5 + PLAIN;
        ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS, CLASS5_PLAIN, cost));
        ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS + CLASS5_PLAIN + 1, 60 * 20 - CLASS5_PLAIN - 1,
                                        [&](uint32_t i) { return cost(i + CLASS5_PLAIN + 1); }));
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, std::vector<uint16_t>(8, 250)));
        ASSERT_TRUE(bench.rom().pattern(ITEM_TABLE, 100, [](uint32_t f) {
            return f == OWN_SITE || f == FOREIGN || f == VALUED_SITE ? 0 : f == BUILD ? 7 : f == PLAIN ? 5 : 0xFF;
        }));
        ASSERT_TRUE(bench.rom().pattern(SITE_TABLE, 100, [](uint32_t f) {
            return f == OWN_SITE || f == FOREIGN || f == VALUED_SITE ? 2 : f == BUILD ? 9 : f == BESIDE ? 5 : 0;
        }));
        ASSERT_TRUE(bench.rom().pattern(TERRAIN_CLASSES, 100, [](uint32_t f) -> uint32_t {
            switch (f) {
            case FOREIGN: return 0x30;
            case ENEMY3: return 0x13;
            case ENEMY4: return 0x14;
            case ENEMY0: return 0x10;
            case ALLY4: return 0x24;
            case NOBODY4: return 0x94;
            default: return f < 4 ? 0x81 : 0x00;
            }
        }));
        ASSERT_TRUE(bench.rom().pattern(CLASS_VALUES, 100, [](uint32_t f) {
            return f < 4 ? CLASS_VALUE[f] : f == VALUED ? 10 : 0;
        }));
        ASSERT_TRUE(bench.rom().pattern(TERRAIN_SITE_TABLE, 69, [](uint32_t code) { return code == VALUED_SITE ? 0x10 : 0; }));
        // Item 5 builds plain ground for 100.
        ASSERT_TRUE(bench.rom().words(CONSTRUCTION_COSTS + 2 * ITEM_AT_SITE, {100}));
        ASSERT_TRUE(bench.rom().longs(CONSTRUCTION_ROUTINES + 4 * ITEM_AT_SITE, {BUILD_CODE1}));
        ASSERT_TRUE(bench.rom().longs(CONSTRUCTION_ROUTINES + 4 * 9, {BUILD_CODE1}));
        ASSERT_TRUE(bench.rom().words(CONSTRUCTION_COSTS + 2 * 9, {100}));
        // The driver's alliance test (another half of the turn): the acting army's mask AND the
        // other army's, armies 8 and up none.
        note(ARMY_ALLIANCE_TEST, "alliance", [this] {
            uint8_t n = static_cast<uint8_t>(m68k_regs.d[0]);
            uint32_t v = n < 8 ? (bench.peek8(AI_ALLIANCE) & bench.peek8(army_record(n & 7) + army::ALLIANCE)) : 0;
            m68k_regs.d[0] = v;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0Fu) | (v == 0 ? 4u : 0u));
        });
        // The strike resolution opens combat scenes; the pass relies only on the order running.
        note(ATTACK_ORDER_START, "attack_order");
        // The merge scene is a full-screen scene with art and pad input; here it moves the
        // points as its contract says: mode 0 into the current unit, 1 into the partner.
        note(UNIT_MERGE_SCENE, "merge_scene", [this] { merge_scene_model(); });
        note(0x00C6B0, "finish");
        // The computer's moves hidden; the action prints that then wait a frame each return.
        bench.ram8(CPU_TURN_DISPLAY, 1);
        bench.stand_in(0x009EE4, nullptr);
        bench.stand_in(0x009F0A, nullptr);
        note(UNIT_ACTION_FINISH_ENTRY, "build_finish");
        square_map(16);
        type_of(T_BUILDER, 3, 0x08);
        type_of(T_FOOT, 3, 0x00, 8);
        type_of(T_SITE_GUN, 6, 0x00, 8, W_SITE);
        Weapon site;
        site.initiative = 1;
        site.full_ammo = {1, 1, 1, 1};
        ASSERT_TRUE(bench.rom().weapon(W_SITE, site));
        ASSERT_TRUE(bench.rom().weapon(W_FIELD, close_weapon(40)));
        army_of(0, 0, 8, 0x01);
        army_of(1, 8, 8, 0x02, 8, 14);
        army_of(2, 16, 8, 0x05, 0, 15);
        bench.ram32(army_record(0) + army::FUNDS, 1000);
        turn_of(0);
        bench.ram8(AI_ENEMY_ROW, 8);
        bench.ram8(AI_ENEMY_COLUMN, 14);
    }
    // Army n as the scenario leaves it: its first UnitRecord as a sign-extended pointer.
    void army_of(unsigned n, unsigned first, uint8_t slots, uint8_t alliance, uint8_t home_row = 8, uint8_t home_column = 2)
    {
        army(n, first, slots, alliance, n ? army::CONTROL_PLAYER : army::CONTROL_COMPUTER, home_row, home_column);
        bench.ram32(army_record(n) + army::FIRST_UNIT, ptr(unit_record(first)));
    }
    void type_of(uint16_t t, uint8_t allowance, uint8_t flags25, uint8_t full_strength = 8, uint16_t weapon = W_FIELD)
    {
        UnitType u;
        u.move_points = allowance;
        u.movement_class = 1;
        u.kind = 1;
        u.flags25 = flags25;
        u.full_strength = full_strength;
        u.weapons = {weapon, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // Unit `slot` of army 0 with slot-1 ammunition `ammo`.
    void own(unsigned slot, int row, int column, uint16_t t, uint8_t strength = 5, uint8_t ammo = 3)
    {
        unit(slot, static_cast<uint8_t>(row), static_cast<uint8_t>(column), t, 0, strength);
        bench.ram8(unit_record(slot) + unit::AMMO, ammo);
    }
    // The class-5 entry cost of plain ground (and of the codes moving as it).
    void corridor_cost(uint8_t cost) { ASSERT_TRUE(bench.rom().bytes(MOVE_COSTS + 60 * 5 + PLAIN, {cost})); }
    std::pair<int, int> where(unsigned slot) const
    {
        return {bench.peek8(unit_record(slot)) & 0x3F, bench.peek8(unit_record(slot) + 1)};
    }
    uint8_t score(int row, int column) const { return bench.peek8(SCORE_MAP + cell(row, column)); }
    uint8_t corridor(int row, int column) const { return bench.peek8(AVOID_MAP + cell(row, column)); }
    uint8_t code_at(int row, int column) const { return bench.peek8(MAP_CELLS + cell(row, column)); }
    // The unit's action opened by the pass's frame (the pass's own steps before the sub-pass).
    void opened(unsigned slot, uint8_t action)
    {
        acting(slot, action, slot);
        bench.ram32(CURRENT_UNIT, ptr(unit_record(slot)));
        m68k_regs.a[0] = unit_record(slot);
        m68k_regs.a[6] = unit_type_record(bench.peek16(unit_record(slot) + unit::TYPE));
        m68k_regs.d[3] = slot;
    }
    void merge_scene_model()
    {
        uint32_t current = bench.peek32(CURRENT_UNIT) & 0xFFFFFF;
        uint32_t partner = bench.peek32(DEFENDER) & 0xFFFFFF;
        bool into_current = bench.peek8(0xFFCDA4) == 0;
        uint32_t to = into_current ? current : partner;
        uint32_t from = into_current ? partner : current;
        uint8_t full = m68k_peek8(unit_type_record(bench.peek16(current + unit::TYPE)) + 18) & 0x0F;
        while ((bench.peek8(to + 4) & 0x0F) < full && (bench.peek8(from + 4) & 0x0F) > 0) {
            bench.ram8(to + 4, static_cast<uint8_t>(bench.peek8(to + 4) + 1));
            bench.ram8(from + 4, static_cast<uint8_t>(bench.peek8(from + 4) - 1));
        }
        for (uint32_t r : {partner, current}) {
            if ((bench.peek8(r + 4) & 0x0F) == 0)
                bench.ram8(r, 0xFF);
            bench.ram8(r + 4, static_cast<uint8_t>(bench.peek8(r + 4) | 0x80));
        }
    }
};


// The faults of `errors` at an address inside [from, to): calls away from their sites, labels
// away from their places, branches that do not reach in their form. (Where a branch lands
// without a label the place is not known; the reference programs lay those routines out.)
inline std::string within(const std::string& errors, uint32_t from, uint32_t to)
{
    std::istringstream in(errors);
    std::string line, out;
    while (std::getline(in, line)) {
        size_t at = line.find('$');
        if (at == std::string::npos || line.find("has no label") != std::string::npos)
            continue;
        uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(at + 1, 6), nullptr, 16));
        if (address >= from && address < to)
            out += line + "\n";
    }
    return out;
}

// Each instruction inside [from, to) that the one before it ran on into starts where that one
// ends.
inline std::string straight(const kit::LayoutRecorder& rec, uint32_t from, uint32_t to)
{
    std::ostringstream out;
    const auto& steps = rec.steps();
    for (size_t k = 1; k < steps.size(); ++k) {
        const kit::LayoutStep& s = steps[k];
        uint32_t after = steps[k - 1].address + steps[k - 1].length;
        if (s.fell_in && s.address >= from && s.address < to && s.address != after)
            out << std::hex << std::uppercase << "the step at $" << s.address << " follows on at $" << after << "\n";
    }
    return out.str();
}

template <class Bench>
struct Laid : Bench {
    using Path = std::function<void()>;
    // Runs `entry` after each preparation under a recorder: its calls, labels and branches
    // where its forms put them, up to `end`.
    void laid(uint32_t entry, uint32_t end, const std::vector<Path>& paths)
    {
        for (const Path& prepare : paths) {
            prepare();
            kit::LayoutRecorder rec(entry);
            this->bench.call(entry);
            *return_request = 0;
            EXPECT_EQ(within(rec.errors(), entry, end), "") << std::hex << entry;
            EXPECT_EQ(straight(rec, entry, end), "") << std::hex << entry;
        }
    }
    // A routine whose every branch lands on a label: its paths together fill [entry, end).
    // The preparations call no routine.
    void tiles(uint32_t entry, uint32_t end, const std::vector<Path>& paths)
    {
        kit::LayoutRecorder rec(entry);
        for (const Path& prepare : paths) {
            prepare();
            rec.restart(entry);
            this->bench.call(entry);
            *return_request = 0;
        }
        EXPECT_EQ(within(rec.errors(), entry, end), "") << std::hex << entry;
        EXPECT_EQ(straight(rec, entry, end), "") << std::hex << entry;
        EXPECT_EQ(rec.tiles(entry, end), "") << std::hex << entry;
    }
    Path fresh(const Path& then)
    {
        return [this, then] {
            this->SetUp();
            then();
        };
    }
};

} // namespace construction_test
