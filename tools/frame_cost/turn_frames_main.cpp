// korv-turn-frames [--armies N] [--most FRAMES]: the computer's turns of the large
// scenario (64 x 64 map, 8 armies, 200+ unit records) played on the real frame scheduler, one
// frame at a time: the game fiber runs the turn of army 1 (or of armies 1 to N in order), waiting
// for V-blank where the game does, the game's own V-blank routine serving each frame; at most
// FRAMES frames. The combat flow and the battle displays are the scenario's stand-ins. Prints
// the frames, the 68000 cycles, the wall time and the thread's CPU time per frame (median and
// max, with the frames over one 59.94 Hz period), the combats and the interpreter's runs. Exits 1
// when a frame's CPU time on this thread (the game fiber and the scheduler run on it) exceeded the
// period: unlike wall time, other processes do not add to it; 3 when the interpreter ran, a call
// missed, the art decoder ran (the scenario's image holds no art), the turns did not end or the
// bench could not be set up (the same on every run); else 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"
#include "game/game_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/turn_scenario.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/floor/floor.h"

namespace {

using namespace cpu_turn_ram;

constexpr uint32_t RUNNER = 0x0FFF00;      // the tool's game-fiber entry, in free image space
// Two bytes of work RAM no routine of the turn touches (below the random seed's neighbours).
constexpr uint32_t TURNS_DONE = 0xFF0030;  // b: 1 once every turn is over
constexpr uint32_t LAST_ARMY = 0xFF0031;   // b: the turns of armies 1 to this one
constexpr double PERIOD_MS = 1000.0 / 59.94;
constexpr uint32_t VINT = 0x00518C;
constexpr uint32_t ART_DECODERS[] = {0x005B1E, 0x005B30}; // to the VDP, to RAM

// The entry: the turns of armies 1 to LAST_ARMY, then frames of nothing.
void turns_then_idle()
{
    for (unsigned n = 1; n <= m68k_read8(LAST_ARMY); ++n) {
        m68k_write32(CURRENT_ARMY, army_record(n));
        m68k_write8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
        KORV_JSR(RUNNER, 0x019E7A, RUNNER + 6, 20); // army_turn_auto
    }
    m68k_write8(TURNS_DONE, 1);
    for (;;)
        KORV_JSR(RUNNER + 6, 0x005AC6, RUNNER + 12, 20); // wait_vblank
}

void register_runner(DispatchTableBuilder& b) { b.add(RUNNER, turns_then_idle); }

// The CPU time this thread has used, in milliseconds.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Spread {
    double median, most;
    size_t over; // frames over one period
};

Spread spread(std::vector<double> ms)
{
    const size_t over =
        static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > PERIOD_MS; }));
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), over};
}

} // namespace

int main(int argc, char** argv)
{
    int armies = 1;
    int most_frames = 200000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs("usage: korv-turn-frames [--armies N] [--most FRAMES]\n"
                       "Plays the computer's turns of the large scenario on the real frame scheduler, one frame at\n"
                       "a time: army 1's (or those of armies 1 to N, 1-7), in at most FRAMES frames (default\n"
                       "200000). Prints the frames, cycles, wall and CPU time per frame. Exits 1 when a frame's CPU\n"
                       "time exceeded one 59.94 Hz period, 3 when the turn could not be measured, else 0.\n",
                       stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--armies") && i + 1 < argc)
            armies = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--most") && i + 1 < argc)
            most_frames = std::atoi(argv[++i]);
        else {
            std::fputs("usage: korv-turn-frames [--armies N] [--most FRAMES]\n", stderr);
            return 2;
        }
    }
    if (armies < 1 || armies > 7 || most_frames < 1) {
        std::fputs("korv-turn-frames: --armies takes 1-7, --most a frame count\n", stderr);
        return 2;
    }
    GuestBench bench;
    if (!bench.use({register_game_routines, register_runner})) {
        std::fputs("korv-turn-frames: the dispatch table did not build\n", stderr);
        return 3;
    }
    turn_scenario::Options options;
    options.large = true;
    std::string error;
    if (!turn_scenario::build(bench, options, &error)) {
        std::fprintf(stderr, "korv-turn-frames: %s\n", error.c_str());
        return 3;
    }
    unsigned records = 0;
    for (unsigned s = 0; s < 256; ++s)
        records += bench.peek8(unit_record(s)) < unit::ROW_FREE;
    bench.ram8(LAST_ARMY, static_cast<uint8_t>(armies));
    bench.ram8(TURNS_DONE, 0);
    floor_state_reset();
    uint64_t interpreted = dispatch_interp_runs;
    // The display on with its V-blank interrupt, auto-increment 2, interrupts open.
    m68k_write16(0xC00004, 0x8164);
    m68k_write16(0xC00004, 0x8F02);
    m68k_regs.sr = 0x2000;
    // The combat flow's screens need the battle scene's art: a stand-in with a fixed loss.
    std::vector<turn_scenario::Combat> combats;
    turn_scenario::stand_in_combat_flow(bench, &combats);
    bench.count_calls(VINT);
    for (uint32_t a : ART_DECODERS)
        bench.count_calls(a);
    bench.start(RUNNER);

    std::vector<double> ms, cpu_ms;
    uint64_t cycles = 0;
    while (bench.peek8(TURNS_DONE) == 0 && static_cast<int>(ms.size()) < most_frames) {
        uint32_t c0 = run_cycles;
        const double cpu0 = thread_cpu_ms();
        auto t0 = std::chrono::steady_clock::now();
        bench.run_frames(1);
        auto t1 = std::chrono::steady_clock::now();
        cpu_ms.push_back(thread_cpu_ms() - cpu0);
        cycles += static_cast<uint32_t>(run_cycles - c0);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    interpreted = dispatch_interp_runs - interpreted;
    if (ms.empty()) {
        std::fputs("korv-turn-frames: no frame ran\n", stderr);
        return 3;
    }
    const Spread wall = spread(ms), cpu = spread(cpu_ms);
    std::printf("turn workload: %u unit records, 8 armies, the turn%s of army 1%s\n", records,
                armies == 1 ? "" : "s", armies == 1 ? "" : (" to " + std::to_string(armies)).c_str());
    std::printf("frames %zu, 68000 cycles %llu (%.0f a frame)\n", ms.size(), static_cast<unsigned long long>(cycles),
                static_cast<double>(cycles) / static_cast<double>(ms.size()));
    std::printf("host ms a frame: median %.3f, max %.3f; frames over %.2f ms: %zu\n", wall.median, wall.most,
                PERIOD_MS, wall.over);
    std::printf("thread CPU ms a frame: median %.3f, max %.3f; frames over %.2f ms: %zu\n", cpu.median, cpu.most,
                PERIOD_MS, cpu.over);
    int displays = bench.calls(turn_scenario::BATTLE_EXCHANGE) + bench.calls(turn_scenario::BATTLE_STRIKE);
    int decoded = 0;
    for (uint32_t a : ART_DECODERS)
        decoded += bench.calls(a);
    std::printf("combats %zu, battle displays stood in %d, V-blank interrupts %d, art decodes %d\n",
                combats.size(), displays, bench.calls(VINT), decoded);
    std::printf("interpreter runs %llu, dispatch misses %llu%s\n", static_cast<unsigned long long>(interpreted),
                static_cast<unsigned long long>(floor_state.calls),
                floor_state.calls ? (" (" + floor_recent_misses_text() + ")").c_str() : "");
    if (bench.peek8(TURNS_DONE) == 0)
        std::printf("the turns did not end within %d frames\n", most_frames);
    if (interpreted != 0 || floor_state.calls != 0 || decoded != 0 || bench.peek8(TURNS_DONE) == 0)
        return 3;
    return cpu.over == 0 ? 0 : 1;
}
