// A computer army's whole turn on the bench, from the driver's entry: every routine runs for real
// but the combat flow (which notes its two sides and weapon slot and takes a fixed loss) and the
// frame wait (counted); a call of an address with no routine fails. The turn's results are
// hashed at each of the driver's fifty return addresses and compared with a golden file kept
// beside the test (rewritten only by e2e_golden/regenerate.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"
#include "game/game_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/turn_scenario.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/floor/floor.h"

namespace {

using namespace cpu_turn_ram;
namespace ts = turn_scenario;

constexpr uint32_t ARMY_TURN_AUTO = 0x019E7A;
constexpr uint32_t WAIT_VBLANK = 0x005AC6;
// Guest time: the game fiber's share of one frame, 262 slices of 488 cycles.
constexpr uint64_t FRAME_CYCLES = 262 * 488;

// The driver's fifty callees, and the return address each call pushes.
constexpr uint32_t DRIVER_CALLEES[50] = {
    0x01EA02, 0x009EE4, 0x0126E4, 0x01159C, 0x00EE48, 0x01E706, 0x020462, 0x022BD2, 0x01EC1C, 0x01E53E,
    0x01DE92, 0x01BF56, 0x01C94A, 0x01C62A, 0x01B5BC, 0x01D746, 0x01A02E, 0x01B898, 0x01D908, 0x01ABE6,
    0x01ABE6, 0x01B5BC, 0x01A02E, 0x019FC8, 0x01B136, 0x01B3B8, 0x01CE2C, 0x01CAB6, 0x01C40E, 0x01E53E,
    0x01BF56, 0x01C94A, 0x01C62A, 0x01A02E, 0x019FC8, 0x01B898, 0x01E48C, 0x01DA42, 0x01ABE6, 0x01ABE6,
    0x01B3B8, 0x01CE2C, 0x01D43A, 0x01CAB6, 0x01E7E8, 0x0207EE, 0x01B136, 0x01B136, 0x0207EE, 0x020558,
};
constexpr uint32_t DRIVER_RETURNS[50] = {
    0x019EB2, 0x019EBE, 0x019EC4, 0x019ECA, 0x019ED0, 0x019ED4, 0x019ED8, 0x019EDE, 0x019EEA, 0x019EEE,
    0x019EF2, 0x019EF6, 0x019EFA, 0x019EFE, 0x019F02, 0x019F06, 0x019F0A, 0x019F0E, 0x019F12, 0x019F1E,
    0x019F2A, 0x019F2E, 0x019F32, 0x019F36, 0x019F3A, 0x019F3E, 0x019F42, 0x019F46, 0x019F4A, 0x019F56,
    0x019F5A, 0x019F5E, 0x019F62, 0x019F66, 0x019F6A, 0x019F6E, 0x019F72, 0x019F76, 0x019F82, 0x019F8E,
    0x019F92, 0x019F96, 0x019F9A, 0x019F9E, 0x019FA2, 0x019FA6, 0x019FB2, 0x019FBE, 0x019FC2, 0x019FC6,
};

// The game state the golden covers.
struct Region {
    uint32_t from, to; // inclusive
};
constexpr Region HASHED[] = {
    {0xFFB000, 0xFFC7FF}, // UnitRecords
    {0xFFC800, 0xFFC9FF}, // ArmyRecords, SiteValues
    {0xFFA000, 0xFFAFFF}, // MapCells
    {0xFF0800, 0xFF0956}, // AiTurnBlock
    {0xFFCC00, 0xFFCCFF}, // campaign block
    {0xFF0020, 0xFF0023}, // random seed
};
// The game state without the turn's scratch block (what drawing must not change).
constexpr Region GAME_STATE[] = {
    {0xFFB000, 0xFFC7FF}, {0xFFC800, 0xFFC9FF}, {0xFFA000, 0xFFAFFF}, {0xFFCC00, 0xFFCCFF}, {0xFF0020, 0xFF0023},
};

// Work RAM the routines of the turn write, each with its writer; everything else stays as the
// scenario left it.
struct Written {
    uint32_t from, to;
    const char* by;
};
constexpr Written WRITTEN[] = {
    {0xFF0020, 0xFF0023, "random_next: the seed"},
    {0xFF0150, 0xFF0157, "frame_tick: the sprite list pointer"},
    {0xFF0800, 0xFF0957, "the passes and their helpers: AiTurnBlock"},
    {0xFF1000, 0xFF3FFF, "the passes: avoid, copy and score maps"},
    {0xFF4000, 0xFF43FF, "apply_visibility_map and the fog update: the visibility bitmaps"},
    {0xFF4500, 0xFF7FFF, "map_reach_compute: queue, ReachMaps and CellFlagMap"},
    {0xFF8000, 0xFF8FFF, "the map view's redraws: plane A buffer"},
    {0xFF9000, 0xFF9DFF, "plane_b_text_print, plane_b_number_print: plane B buffer"},
    {0xFFA000, 0xFFAFFF, "attack_cell_resolve, the construction items: MapCells (checked on its own)"},
    {0xFFB000, 0xFFC8FF, "the passes, production_create_unit, the fog update: UnitRecords, ArmyRecords"},
    {0xFFC900, 0xFFC9FF, "attack_cell_resolve, build_site_value_reset: SiteValues"},
    {0xFFCD00, 0xFFCDFF, "unit actions, reach parameters, neighbour block: map-screen variables"},
    {0xFFCE00, 0xFFCFFF, "trace_unit_path: the step list"},
    {0xFFD000, 0xFFD0FF, "set_current_unit, the merge and cargo routines: unit copies"},
    {0xFFD100, 0xFFDFFF, "view_centre_on_cell, view_show_unit, frame_tick: the object records (map cursor, units)"},
    {0xFFE300, 0xFFE3EF, "the map view's unit layer: the units in view"},
    {0xFFF000, 0xFFFDFF, "unpack_tilemap_rect (the status panel's frame): the work area"},
    {0xFFFE00, 0xFFFEFF, "the 68000 stack"},
};

using ts::Combat;

uint64_t fnv1a(uint64_t h, uint8_t byte) { return (h ^ byte) * 0x100000001B3ull; }

// One turn on a fresh bench.
struct TurnRun {
    GuestBench bench;
    ts::Options options;
    std::vector<uint64_t> hashes;     // at each driver return, then the final one
    std::vector<uint32_t> returns;    // the return address of each hashed call
    std::vector<uint64_t> state_hashes; // the same regions without the log and the frames
    // ($FF0808, $FF085C) at the turn's start, then as each driver call left them: what a call
    // sees at its entry when the driver writes neither byte before it (calls 1-8 see the values
    // of the turn before, call 20 sees $FF0808 as call 19 left it).
    std::vector<std::pair<int, int>> modes;
    uint64_t game_state = 0;
    std::vector<Combat> combats;
    std::vector<std::string> faults;  // invariants broken, with the call
    int waits = 0;
    uint64_t frames = 0;
    uint64_t frame_start = 0;
    uint64_t turn_cycles = 0;
    std::map<int, uintptr_t> native_depth; // of each callee's first call
    bool native_depth_kept = true;
    std::vector<uint8_t> ram_at_start, map_before;
    unsigned turn_army = 1;

    bool setup(const ts::Options& o)
    {
        options = o;
        if (!bench.use({register_game_routines}))
            return false;
        std::string error;
        if (!ts::build(bench, o, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        bench.set_strict(true);
        bench.set_call_budget(4000000000u);
        bench.set_watchdog_period(FRAME_CYCLES); // the slices' yields, a frame's worth at a time
        bench.stand_in(WAIT_VBLANK, [this] {
            waits += 1;
            frames += 1 + (run_cycles - frame_start) / FRAME_CYCLES;
            frame_start = run_cycles;
        });
        ts::stand_in_combat_flow(bench, &combats);
        // The callees run to their ends, then the state is taken where they return to the driver.
        for (size_t i = 0; i < 50; ++i)
            if (std::find(DRIVER_CALLEES, DRIVER_CALLEES + i, DRIVER_CALLEES[i]) == DRIVER_CALLEES + i &&
                !bench.wrap(DRIVER_CALLEES[i], [this] { after_call(); })) {
                ADD_FAILURE() << "no routine at $" << std::hex << DRIVER_CALLEES[i];
                return false;
            }
        return true;
    }

    // The index (0-49) of the driver call whose return address is on the stack, else -1.
    static int driver_call(uint32_t return_address)
    {
        for (int i = 0; i < 50; ++i)
            if (DRIVER_RETURNS[i] == return_address)
                return i;
        return -1;
    }

    uint64_t hash(const Region* regions, size_t n, bool with_log) const
    {
        uint64_t h = 0xCBF29CE484222325ull;
        for (size_t r = 0; r < n; ++r)
            for (uint32_t a = regions[r].from; a <= regions[r].to; ++a)
                h = fnv1a(h, bench.peek8(a));
        if (with_log) {
            for (const Combat& c : combats)
                for (uint32_t v : {c.attacker, c.defender, uint32_t{c.slot}})
                    for (int b = 0; b < 4; ++b)
                        h = fnv1a(h, static_cast<uint8_t>(v >> (8 * b)));
            for (int b = 0; b < 8; ++b)
                h = fnv1a(h, static_cast<uint8_t>(frames_so_far() >> (8 * b)));
        }
        return h;
    }
    uint64_t frames_so_far() const { return frames + (run_cycles - frame_start + FRAME_CYCLES - 1) / FRAME_CYCLES; }

    void after_call()
    {
        uint32_t ret = m68k_read32(m68k_regs.a[7]) & 0xFFFFFF;
        int k = driver_call(ret);
        if (k < 0)
            return;
        // Every call of a callee returns at the native depth of its first: no native frame is
        // left behind (the callees are reached through frames of their own, so each has its own).
        volatile int here = 0;
        const uintptr_t depth = reinterpret_cast<uintptr_t>(&here);
        const auto [first, taken] = native_depth.emplace(k, depth);
        if (!taken && first->second != depth)
            native_depth_kept = false;
        hashes.push_back(hash(HASHED, std::size(HASHED), true));
        state_hashes.push_back(hash(HASHED, std::size(HASHED), false));
        modes.emplace_back(bench.peek8(AI_PASS_VARIANT), bench.peek8(AI_SCORING_MODE));
        returns.push_back(ret);
        check_invariants(k);
    }

    void fault(int k, const std::string& what)
    {
        faults.push_back("after call " + std::to_string(k + 1) + ": " + what);
    }

    void check_invariants(int k)
    {
        char line[160];
        uint8_t col_min = bench.peek8(BOUND_COLUMN_MIN), row_min = bench.peek8(BOUND_ROW_MIN);
        uint8_t col_max = bench.peek8(BOUND_COLUMN_MAX), row_max = bench.peek8(BOUND_ROW_MAX);
        std::vector<int> aboard_in(256, 0);
        for (unsigned s = 0; s < 256; ++s) {
            uint32_t u = unit_record(s);
            uint8_t row = bench.peek8(u) & 0x7F, column = bench.peek8(u + 1);
            if (bench.peek8(u) >= unit::ROW_FREE)
                continue;
            if (row < row_min || row > row_max || column < col_min || column > col_max) {
                std::snprintf(line, sizeof line, "unit %u at (%u, %u) outside the window", s, row, column);
                fault(k, line);
            }
            uint8_t strength = bench.peek8(u + unit::STATUS) & unit::STATUS_STRENGTH;
            uint16_t type = bench.peek16(u + unit::TYPE);
            uint8_t full = m68k_read8(unit_type_record(type) + unit_type::STRENGTH_SIGHT) & 0x0F;
            if (strength > full) {
                std::snprintf(line, sizeof line, "unit %u of strength %u above its type's %u", s, strength, full);
                fault(k, line);
            }
            // Cargo: each listed unit is its army's, aboard and on the carrier's cell.
            bool carries = false;
            uint8_t army_number = bench.peek8(u + unit::ARMY);
            uint32_t first = bench.peek32(army_record(army_number & 7) + army::FIRST_UNIT) & 0xFFFFFF;
            for (uint32_t c = 0; c < 4; ++c) {
                uint8_t index = bench.peek8(u + unit::CARGO + c);
                if (index >= 0x40)
                    continue;
                carries = true;
                uint32_t p = first + unit::SIZE * index;
                unsigned ps = (p - UNIT_RECORDS) / unit::SIZE;
                aboard_in[ps & 255] += 1;
                bool on_cell = (bench.peek8(p) & 0x7F) == row && bench.peek8(p + 1) == column;
                if (!(bench.peek8(p + unit::STATUS) & unit::STATUS_ABOARD) || !on_cell ||
                    bench.peek8(p + unit::ARMY) != army_number) {
                    std::snprintf(line, sizeof line, "unit %u lists unit %u, not aboard it", s, ps);
                    fault(k, line);
                }
            }
            if (carries != ((bench.peek8(u + unit::STATUS) & unit::STATUS_CARRIES) != 0)) {
                std::snprintf(line, sizeof line, "unit %u: carries-units bit against its cargo list", s);
                fault(k, line);
            }
        }
        for (unsigned s = 0; s < 256; ++s) {
            uint32_t u = unit_record(s);
            bool aboard = bench.peek8(u) < unit::ROW_FREE && (bench.peek8(u + unit::STATUS) & unit::STATUS_ABOARD);
            if (aboard_in[s] != (aboard ? 1 : 0)) {
                std::snprintf(line, sizeof line, "unit %u aboard %s, in %d cargo lists", s, aboard ? "yes" : "no",
                              aboard_in[s]);
                fault(k, line);
            }
        }
        // MapCells: a captured site keeps its class and changes to the turn's army; a built cell
        // holds a builder of the turn's army.
        for (uint32_t i = 0; i < 4096; ++i) {
            uint8_t was = map_before[i], now = bench.peek8(MAP_CELLS + i);
            if (was == now)
                continue;
            bool capture = was >= ts::SITE && was < ts::SITE + 20 && now == ts::site_code((was - ts::SITE) / 4, turn_army);
            bool built = false;
            for (unsigned s = ts::first_slot(turn_army); s < ts::first_slot(turn_army) + ts::SLOTS; ++s) {
                uint32_t u = unit_record(s);
                if (bench.peek8(u) < unit::ROW_FREE && (bench.peek8(u) & 0x3F) * 64u + bench.peek8(u + 1) == i &&
                    bench.peek16(u + unit::TYPE) == ts::T_BUILDER)
                    built = true;
            }
            if (!capture && !built) {
                std::snprintf(line, sizeof line, "cell (%u, %u) changed from %u to %u", i / 64, i % 64, was, now);
                fault(k, line);
            }
            map_before[i] = now;
        }
        // Work RAM outside what the turn writes.
        for (uint32_t a = 0xFF0000; a <= 0xFFFFFF; ++a) {
            bool listed = false;
            for (const Written& w : WRITTEN)
                if (a >= w.from && a <= w.to) {
                    listed = true;
                    a = w.to;
                    break;
                }
            if (listed)
                continue;
            if (bench.peek8(a) != ram_at_start[a & 0xFFFF]) {
                std::snprintf(line, sizeof line, "work RAM $%06X changed", a);
                fault(k, line);
                break;
            }
        }
    }

    // Runs the turn of army n from the driver's entry.
    ::testing::AssertionResult turn(unsigned n)
    {
        turn_army = n;
        bench.ram32(CURRENT_ARMY, army_record(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
        hashes.clear();
        state_hashes.clear();
        returns.clear();
        modes.assign(1, {bench.peek8(AI_PASS_VARIANT), bench.peek8(AI_SCORING_MODE)});
        ram_at_start.assign(65536, 0);
        for (uint32_t i = 0; i < 65536; ++i)
            ram_at_start[i] = bench.peek8(0xFF0000 + i);
        map_before.assign(ram_at_start.begin() + (MAP_CELLS & 0xFFFF), ram_at_start.begin() + (MAP_CELLS & 0xFFFF) + 4096);
        uint32_t a7 = m68k_regs.a[7];
        uint64_t start = run_cycles;
        frame_start = run_cycles;
        frames = 0;
        const uint64_t misses = floor_state.calls;
        if (!bench.call(ARMY_TURN_AUTO))
            return ::testing::AssertionFailure() << "the turn of army " << n << " did not come back";
        // Every address the turn reached has a translated routine: no miss went to the floor.
        if (floor_state.calls != misses)
            return ::testing::AssertionFailure() << "the turn missed " << floor_recent_misses_text();
        turn_cycles = run_cycles - start;
        frames = frames_so_far();
        frame_start = run_cycles;
        hashes.push_back(hash(HASHED, std::size(HASHED), true));
        game_state = hash(GAME_STATE, std::size(GAME_STATE), false);
        if (m68k_regs.a[7] != a7)
            return ::testing::AssertionFailure() << "A7 $" << std::hex << m68k_regs.a[7] << " after, $" << a7 << " before";
        if (dispatch_frame_top != nullptr)
            return ::testing::AssertionFailure() << "dispatch frames left behind";
        return ::testing::AssertionSuccess();
    }

    // The golden's text: each call's hash, the final hash, the frame count and the combat log.
    std::string record() const
    {
        std::ostringstream out;
        char line[96];
        for (size_t i = 0; i < returns.size(); ++i) {
            std::snprintf(line, sizeof line, "call %zu $%06X %016llX\n", i + 1, returns[i],
                          static_cast<unsigned long long>(hashes[i]));
            out << line;
        }
        std::snprintf(line, sizeof line, "final %016llX\n", static_cast<unsigned long long>(hashes.back()));
        out << line;
        std::snprintf(line, sizeof line, "frames %llu waits %d cycles %llu\n", static_cast<unsigned long long>(frames),
                      waits, static_cast<unsigned long long>(turn_cycles));
        out << line;
        for (const Combat& c : combats) {
            std::snprintf(line, sizeof line, "combat unit %u -> unit %u slot %u\n", (c.attacker - UNIT_RECORDS) / 24,
                          (c.defender - UNIT_RECORDS) / 24, c.slot);
            out << line;
        }
        return out.str();
    }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The first line where the run differs from the golden, as a message naming the call.
std::string first_difference(const std::string& golden, const std::string& run)
{
    std::vector<std::string> g = lines_of(golden), r = lines_of(run);
    for (size_t i = 0; i < std::max(g.size(), r.size()); ++i) {
        std::string a = i < g.size() ? g[i] : "(none)", b = i < r.size() ? r[i] : "(none)";
        if (a != b)
            return "golden: " + a + "\n   run: " + b;
    }
    return "";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a run leaves for the tests (one bench lives at a time, so runs are kept by their results).
struct Outcome {
    bool ran = false;
    std::vector<uint64_t> hashes, state_hashes;
    std::vector<uint32_t> returns;
    std::vector<std::vector<std::pair<int, int>>> modes; // per turn
    std::vector<std::string> faults;
    std::string record;
    uint64_t game_state = 0;
    bool native_depth_kept = false;
    size_t combats = 0;
    std::vector<uint8_t> units_after; // the 256 UnitRecords after the last turn
};

Outcome play(const ts::Options& options, std::initializer_list<unsigned> armies = {1})
{
    Outcome o;
    TurnRun run;
    if (!run.setup(options))
        return o;
    for (unsigned n : armies) {
        ::testing::AssertionResult done = run.turn(n);
        if (!done) {
            ADD_FAILURE() << done.message();
            return o;
        }
        o.modes.push_back(run.modes);
        o.native_depth_kept = run.native_depth_kept;
    }
    o.ran = true;
    o.hashes = run.hashes;
    o.state_hashes = run.state_hashes;
    o.returns = run.returns;
    o.faults = run.faults;
    o.record = run.record();
    o.game_state = run.game_state;
    o.combats = run.combats.size();
    for (uint32_t a = UNIT_RECORDS; a < UNIT_RECORDS + 256 * unit::SIZE; ++a)
        o.units_after.push_back(run.bench.peek8(a));
    return o;
}

// The turn of army 1 in the scenario as it stands, played once for the tests that read it.
const Outcome& first_turn()
{
    static const Outcome o = play({});
    return o;
}

// The same turn with the advance setting $FFCC27 at 0: call 19 then leaves $FF0808 as the driver
// set it before call 9, so the first series runs in variant 0 and only the driver's write before
// call 30 puts the second series in variant 1.
const Outcome& advance_off_turn()
{
    static const Outcome o = [] {
        ts::Options off;
        off.turn_setting = 0;
        return play(off);
    }();
    return o;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += s + "\n";
    return out;
}

TEST(ComputerTurn, OneTurnOfArmyOneMatchesTheGoldenCallByCall)
{
    const Outcome& run = first_turn();
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.hashes.size(), 51u) << "a hash at each of the fifty returns and at the end";
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(run.returns[i], DRIVER_RETURNS[i]) << "call " << i + 1;
    EXPECT_GT(run.combats, 0u) << "the scenario has a fight";
    const std::string path = std::string(TURN_GOLDEN_DIR "/army1.txt");
    const std::string& text = run.record;
    if (std::getenv("KORV_TURN_REGENERATE")) {
        std::ofstream(path, std::ios::binary) << text;
        std::printf("computer turn: golden %s rewritten\n", path.c_str());
        return;
    }
    std::string golden = read_file(path);
    ASSERT_FALSE(golden.empty()) << path;
    EXPECT_EQ(first_difference(golden, text), "") << "the turn differs from " << path;
}

TEST(ComputerTurn, InvariantsHoldAfterEveryCallAndTheStacksComeBack)
{
    const Outcome& run = first_turn();
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(joined(run.faults), "");
    EXPECT_TRUE(run.native_depth_kept) << "a callee returned at another native depth than at its first call";
}

TEST(ComputerTurn, TwoFreshBenchesGiveTheSameHashesAndAnotherSeedAnother)
{
    const Outcome& first = first_turn();
    Outcome again = play({});
    ASSERT_TRUE(first.ran && again.ran);
    ASSERT_EQ(again.hashes.size(), 51u);
    for (size_t i = 0; i < 51; ++i)
        EXPECT_EQ(again.hashes[i], first.hashes[i]) << (i < 50 ? "call " + std::to_string(i + 1) : "final");
    ts::Options other;
    other.seed = 0x0BADF00D;
    Outcome reseeded = play(other);
    ASSERT_TRUE(reseeded.ran);
    EXPECT_NE(reseeded.hashes.back(), first.hashes.back());
    EXPECT_EQ(joined(reseeded.faults), "");
}

TEST(ComputerTurn, PlayingWithTheMapShownChangesNoGameState)
{
    ts::Options shown;
    shown.display = 0;
    Outcome run = play(shown);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.game_state, first_turn().game_state);
    EXPECT_EQ(joined(run.faults), "");
}

TEST(ComputerTurn, TheAdvanceSettingGatesCallNineteenAndItsVariantReachesCallTwenty)
{
    const Outcome& on = first_turn();
    ASSERT_TRUE(on.ran);
    EXPECT_NE(on.state_hashes[18], on.state_hashes[17]) << "call 19 did its work";
    EXPECT_EQ(on.modes[0][19].first, 1) << "call 20 sees $FF0808 = 1";
    const Outcome& off = advance_off_turn();
    ASSERT_TRUE(off.ran);
    EXPECT_EQ(off.state_hashes[18], off.state_hashes[17]) << "call 19 did nothing";
    EXPECT_EQ(off.modes[0][19].first, 0) << "call 20 sees the driver's $FF0808 = 0";
}

// Army 1's rifles at (23, 16) (slot 14, even; one move of 4 points: type +8 = 4 below supply 12)
// and the class-0 site held by nobody at (23, 11), five cells west along row 23. The capture
// evaluation scores that site 200 - ((5 AND $FC) + 16 / 4) + 3 = 195 (16 the distance to the
// home cell (12, 22)); every other site not held by army 1 or its ally scores less ((15, 13):
// 200 - (8 + 2) + 1 = 191; (12, 16) would score 194 and (11, 14) less, but the units of the
// army that took them stand on them, as one stands on (17, 16), which is covered too). With the
// advance setting off the first series runs in variant 0: the reach is the rifles' 4 points,
// the site costs 5, so no capture pass finds a cell and the rifles stay. The second series runs
// in variant 1: the reach of the day-3 points of the table $020776 (16) takes in the site, call
// 34 picks it and hands the rifles to the executor, whose path trace with the one move of 4
// points (hill, then plain cells along row 23) stops them on (23, 12), next to the site. In
// variant 0 the second series would leave them on (23, 16).
TEST(ComputerTurn, TheSecondSeriesLongRangeCaptureMovesTheFarRiflesOneMove)
{
    const Outcome& off = advance_off_turn();
    ASSERT_TRUE(off.ran);
    const uint32_t rifles = (ts::first_slot(1) + 14) * unit::SIZE;
    ASSERT_EQ(off.units_after.size(), 256u * unit::SIZE);
    EXPECT_EQ(int(off.units_after[rifles + unit::ROW]), 23);
    EXPECT_EQ(int(off.units_after[rifles + unit::COLUMN]), 12);
    EXPECT_EQ(off.units_after[rifles + unit::STATUS] & 0x80, 0x80) << "the rifles acted";
    EXPECT_EQ(joined(off.faults), "");
}

TEST(ComputerTurn, ArmyOnesSecondTurnStartsWithTheModeBytesArmyTwoLeft)
{
    Outcome run = play({}, {1, 2, 1});
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.modes.size(), 3u);
    EXPECT_EQ(run.modes[0][0], std::make_pair(1, 1)) << "the scenario's bytes, as a finished turn leaves them";
    EXPECT_EQ(run.modes[1][0], std::make_pair(1, 1)) << "as army 1's turn left them";
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(run.modes[2][k], std::make_pair(1, 1)) << "call " << k + 1 << " of the third turn";
    EXPECT_EQ(joined(run.faults), "");
}

} // namespace
