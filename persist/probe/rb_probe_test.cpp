/*
 * Tests the self-test, the arming rules, the replay passes and the rewind test on a small machine
 * whose game code is two functions defined here. The fixture builds that machine afresh for each
 * test, and run_tick serves both as the host's tick and as the replay hook, so live and replayed
 * ticks take the same path. Most checks compare captured stderr with text built from the machine's
 * own section lengths or from the case's numbers. The probe's state is global, so a test that arms
 * it more than once resets it in between.
 */
#include "persist/probe/rb_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/sections.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/mixer.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;
constexpr uint32_t VINT = 0x00518C;
uint32_t outside_state; // deliberately not in any snapshot section
// While set, routine() mixes in a counter that a restore does not take back, so replayed ticks
// compute other values.
bool use_outside_state;

void routine()
{
    // x lives only in this local, so a replay can match only if the restore brings back the
    // suspended routine's stack as well as RAM.
    uint32_t x = 7;
    for (;;) {
        x = x * 69069u + 1 + (use_outside_state ? outside_state++ : 0);
        // The shift binds before the mask, giving an even offset from 0 to 0x7FE. The first round,
        // without the outside counter, has x = 483484 and writes 0x609C at 0xFF2000.
        m68k_write16(0xFF2000 + (x >> 20 & 0x7FE), static_cast<uint16_t>(x));
        m68k_charge(12);
    }
}

void vint()
{
    m68k_charge(100);
    // Leaves six bytes below the top, the size of what a 68000 RTR pops: a condition code word and
    // a long return address.
    m68k_regs.a[7] = GAME_STACK_TOP - 6;
    KORV_RTR();
}

int16_t fm_out[2048], psg_out[4096];

void run_tick(const uint8_t input[20])
{
    // rb_probe_after_tick reads the input back from last_frame, so it has to be stored there on
    // each tick.
    std::memcpy(tick_input_record.last_frame, input, 20);
    tick_input_record.tick_counter += 1;
    run_frame(nullptr, nullptr, nullptr);
    uint32_t a = 0, b = 0;
    audio_mix_frame(fm_out, 1024, &a, psg_out, 4096, &b);
    slice_clock = 0;
}

struct Probe : ::testing::Test {
    void SetUp() override
    {
        // Variables left in the caller's shell would otherwise arm the probe or change what the
        // tests expect.
        for (const char* v : {"GENESIS_RB_PROBE", "GENESIS_RB_SELFTEST", "GENESIS_RB_REWIND_TEST", "GENESIS_RB_NEGCTL_SKIP",
                              "GENESIS_RB_PROBE_STACKSCAN"})
            unsetenv(v);
        rb_state_reset_negative_control();
        rb_probe_reset();
        bench_reset();
        rb_state_install_machine_sections();
        dispatch_install(ROUTINE, routine);
        dispatch_install(VINT, vint);
        audio_chips_init();
        bench_start(ROUTINE);
        m68k_regs.sr = 0x2000;
        machine.vdp.regs[1] = 0x60;
        use_outside_state = false;
        // rb_probe_reset leaves the hooks alone, so ones left by an earlier test are cleared here
        // before run_tick is set.
        rb_probe_hooks = RbProbeHooks{};
        rb_probe_hooks.run_tick = run_tick;
        const uint8_t none[20] = {};
        // Runs one tick before the test body, so snapshots are taken of a machine that has already
        // run.
        run_tick(none);
    }
    // Keeps the skipped section from reaching tests that do not use this fixture's SetUp.
    void TearDown() override { unsetenv("GENESIS_RB_NEGCTL_SKIP"); }
};

// The self-test's report as its form gives it, from the lengths of the machine's sections:
// the truncated framing line, one line per section in table order with the byte it damages
// (or why none), the summary. `failing` names a section whose damage does not show. The FM
// section's byte is register $30 of part 0 (4 + 12 + $30): the chip stream starts with a
// 12-byte header that its load checks, so a flip there would be refused, not digested.
std::string selftest_report(const std::string& failing)
{
    std::vector<uint8_t> blob(rb_state_size());
    // The buffer is first sized for the largest state, then cut to what was saved, because the
    // report quotes the exact size.
    blob.resize(rb_state_save(blob.data(), blob.size()));
    // The first line is printed by the refused restore itself, which gets the snapshot less its
    // last byte.
    std::string out = "[rb_state] load: malformed blob (" + std::to_string(blob.size() - 1) + " bytes)\n" +
                      "[rb_selftest] truncated framing rejected=1 unchanged=1 OK\n";
    const char* const names[10] = {"exec", "cpu", "sched", "ram", "machine", "fm", "psg", "evq", "input", "game"};
    // The same walk as in rb_selftest: 16 header bytes, then a u32 length ahead of each section's
    // bytes. The names must therefore stand in table order.
    size_t at = 16;
    int failures = 0;
    for (const char* name : names) {
        uint32_t len;
        std::memcpy(&len, blob.data() + at, 4);
        at += 4 + len;
        const std::string n = name;
        // -1 stands for no byte to damage. These choices repeat those of rb_selftest and must
        // change with them; a 100-byte section without a rule of its own is damaged at byte 50.
        long flip = n == "exec"      ? -1
                    : n == "machine" ? 256
                    : n == "psg"     ? 0
                    : n == "fm"      ? (len > 64 ? 64 : -1) // past the FM stream's 12 checked header bytes
                    : n == "evq"     ? (len >= 9 ? 4 : -1)
                                     : long(len / 2);
        char line[160];
        // Tested before the flip, because an empty section is reported as "empty" even where it
        // also has no byte to damage.
        if (len == 0)
            std::snprintf(line, sizeof line, "[rb_selftest] %-8s len=%-7u skipped (empty)\n", name, len);
        else if (flip < 0 || flip >= long(len))
            std::snprintf(line, sizeof line,
                          "[rb_selftest] %-8s len=%-7u skipped (no mutable byte: host addresses or empty)\n", name, len);
        else {
            const bool ok = n != failing;
            failures += !ok;
            std::snprintf(line, sizeof line, "[rb_selftest] %-8s len=%-7u flip@%-6ld load=1 changed=%d leaked=0 restored=1 %s\n",
                          name, len, flip, ok ? 1 : 0, ok ? "OK" : "FAIL");
        }
        out += line;
    }
    return out + "[rb_selftest] " + (failures ? "FAIL" : "PASS") + " (" + std::to_string(failures) + " failure(s))\n";
}

TEST_F(Probe, SelfTestReportIsWholeInItsForm)
{
    // Built before the capture starts, so nothing printed while saving can mix with the
    // self-test's output.
    const std::string want = selftest_report("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(rb_selftest(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
}

TEST_F(Probe, SelfTestPassesAndItsNegativeControlFails)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(rb_selftest(), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[rb_selftest] truncated framing rejected=1 unchanged=1 OK"), std::string::npos) << out;
    EXPECT_NE(out.find("[rb_selftest] PASS (0 failure(s))"), std::string::npos) << out;
    EXPECT_NE(out.find("[rb_selftest] exec     len="), std::string::npos);

    setenv("GENESIS_RB_NEGCTL_SKIP", "ram", 1);
    rb_state_reset_negative_control();
    // The notice is expected just once and ahead of everything else, though the self-test restores
    // many times.
    const std::string want = "[rb_state] NEGATIVE CONTROL: section 'ram' is not restored\n" + selftest_report("ram");
    testing::internal::CaptureStderr();
    // The damaged byte never reaches live RAM, so no slot changes or leaks and the final restore
    // still matches: one failure, from the ram line alone.
    EXPECT_EQ(rb_selftest(), 1);
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, want) << "the ram line: its damage never shows, so changed=0 and FAIL";
    EXPECT_NE(out.find("NEGATIVE CONTROL: section 'ram'"), std::string::npos);
    EXPECT_NE(out.find("changed=0"), std::string::npos);
    EXPECT_NE(out.find("[rb_selftest] FAIL (1 failure(s))"), std::string::npos) << out;
}

TEST_F(Probe, ArmingReadsPeriodAndDepth)
{
    // "10:20" is cut to 9, one below the period, and "3:0" is raised to 1. "0" leaves depth at its
    // default because depth is parsed only for a positive period. A self-test tick of 0 arms
    // without any period.
    struct Case {
        const char* probe;
        const char* selftest;
        int armed, period, depth;
    } cases[] = {
        {"10", nullptr, 1, 10, 8}, {"10:20", nullptr, 1, 10, 9}, {"3:0", nullptr, 1, 3, 1},
        {"0", nullptr, 0, 0, 8},   {nullptr, "0", 1, 0, 8},
    };
    for (const Case& c : cases) {
        // Without this, rb_probe_arm would answer from the configuration of the case before.
        rb_probe_reset();
        c.probe ? setenv("GENESIS_RB_PROBE", c.probe, 1) : unsetenv("GENESIS_RB_PROBE");
        c.selftest ? setenv("GENESIS_RB_SELFTEST", c.selftest, 1) : unsetenv("GENESIS_RB_SELFTEST");
        testing::internal::CaptureStderr();
        EXPECT_EQ(rb_probe_arm(), c.armed) << (c.probe ? c.probe : "-");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.period > 0) {
            EXPECT_EQ(err, "rb_probe: armed period=" + std::to_string(c.period) + " depth=" + std::to_string(c.depth) +
                               " statics=0 stackscan=0\n");
        }
        EXPECT_EQ(rb_probe_config().period, c.period);
        EXPECT_EQ(rb_probe_config().depth, c.depth);
    }
}

TEST_F(Probe, DeterministicPassesAreOkAndHiddenStateDiverges)
{
    // Period 4, depth 2: snapshots are taken ahead of ticks 4 and 8, and each pass records two
    // ticks.
    setenv("GENESIS_RB_PROBE", "4:2", 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(rb_probe_arm(), 1);
    const uint8_t none[20] = {};
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rb_probe_before_tick();
            run_tick(none);
            rb_probe_after_tick();
        }
    };
    ticks(8);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rb_probe_counters().passes, 1u) << out; // the pass of ticks 4-5; the next starts at tick 8
    EXPECT_EQ(rb_probe_counters().divergences, 0u) << out;
    EXPECT_NE(out.find("depth=2 OK"), std::string::npos) << out;

    // Pass 1 is over and tick 8 has not begun, so the flag changes between passes and the whole of
    // pass 2 runs with it on.
    use_outside_state = true;
    testing::internal::CaptureStderr();
    ticks(4);
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rb_probe_counters().divergences, 1u) << out;
    // The live ticks have already advanced the counter when the replay starts, so the first
    // replayed step, tick 8, already differs.
    EXPECT_NE(out.find("rb_probe: DIVERGE pass=2 tick=8"), std::string::npos) << out;
    EXPECT_NE(out.find("parts=ram"), std::string::npos) << out;

    testing::internal::CaptureStderr();
    rb_probe_report();
    out = testing::internal::GetCapturedStderr();
    // Two snapshots give two save samples; the extra spaces come from padding the name to six
    // characters.
    EXPECT_NE(out.find("rb_probe: cost save   n=2 "), std::string::npos) << out;
    const size_t bytes = out.find("rb_probe: snapshot bytes min=");
    // asymmetric stays 0 in the diverging pass: the outside counter is in no digest, so the state
    // right after the restore looks equal.
    const size_t summary = out.find("rb_probe: summary passes=2 divergences=1 asymmetric=0 period=4 depth=2\n");
    ASSERT_NE(summary, std::string::npos) << out;
    // A missing size line fails here too, since npos is larger than any position found.
    EXPECT_LT(bytes, summary) << "the summary comes last";
}

// A rewind menu of 60 captures for the rewind test: selection 0 is the newest, a move by d goes
// -d captures back (held to the oldest), and the restore sets the tick counter to 500 + selection.
struct FakeRewindMenu {
    std::vector<uint32_t> opened_at; // probe ticks
    std::vector<int> moves;
    int selection = 0, audio_resets = 0;
    uint32_t now = 0;
};
// Global because the hooks are plain function pointers, and only lambdas without captures convert
// to those.
FakeRewindMenu fake_menu;

void install_fake_rewind_menu()
{
    fake_menu = FakeRewindMenu{};
    rb_probe_hooks.rewind_menu_open = [] {
        fake_menu.opened_at.push_back(fake_menu.now);
        fake_menu.selection = 0;
        return true;
    };
    rb_probe_hooks.state_menu_move = [](int delta) {
        fake_menu.moves.push_back(delta);
        // From selection 0, a move of -240 is held to 59, -30 gives 30 and 0 stays at 0. The probe
        // prints these plus one: 60, 31 and 1.
        fake_menu.selection = std::clamp(fake_menu.selection - delta, 0, 59);
    };
    rb_probe_hooks.state_menu_selection = [] { return fake_menu.selection; };
    rb_probe_hooks.state_menu_confirm = [] {
        tick_input_record.tick_counter = 500 + static_cast<uint32_t>(fake_menu.selection);
        return true;
    };
    rb_probe_hooks.audio_reset = [] { fake_menu.audio_resets += 1; };
}

// Three phases at the rewind test tick and 1,600 and 3,200 ticks after it, never while a probe
// pass records or re-runs, and no fourth.
TEST_F(Probe, RewindTestRunsThreePhases1600TicksApart)
{
    struct Case {
        const char* what;
        const char* probe;
        int start;
        std::vector<uint32_t> opened_at;
    };
    // A period of 100000 arms the probe but is never reached in 8000 ticks. In the last case tick
    // 1001 is inside a pass, so phase 0 opens at 1002; later phases still count from 1001, giving
    // 2601 and 4201, not 2602 and 4202.
    const Case cases[] = {
        {"no pass in the way", "100000", 5, {5, 1605, 3205}},
        {"from the first tick", "100000", 0, {0, 1600, 3200}},
        {"first phase waits for the pass of ticks 1000-1001", "1000:2", 1001, {1002, 2601, 4201}},
    };
    const uint8_t none[20] = {};
    for (const Case& c : cases) {
        rb_probe_reset();
        setenv("GENESIS_RB_PROBE", c.probe, 1);
        setenv("GENESIS_RB_REWIND_TEST", std::to_string(c.start).c_str(), 1);
        install_fake_rewind_menu();
        testing::internal::CaptureStderr();
        ASSERT_EQ(rb_probe_arm(), 1) << c.what;
        std::vector<std::string> expected_lines;
        // 8000 ticks run well past the point where a fourth phase would fall due, 4800 ticks after
        // the start, so an extra one would show in opened_at.
        for (uint32_t t = 0; t < 8000; ++t) {
            fake_menu.now = t;
            // Set afresh on each tick, so the "before" value tells the tick and cannot be confused
            // with the 500 to 559 that the fake restore writes.
            tick_input_record.tick_counter = 10000 + t;
            const size_t phases_before = fake_menu.opened_at.size();
            rb_probe_before_tick();
            if (fake_menu.opened_at.size() != phases_before) {
                const int n = static_cast<int>(phases_before);
                const int selected = n == 0 ? 60 : n == 1 ? 31 : 1;
                expected_lines.push_back("rb_probe: rewind test phase=" + std::to_string(n) +
                                         " selected=" + std::to_string(selected) +
                                         " before=" + std::to_string(10000 + t) +
                                         " after=" + std::to_string(500 + selected - 1) + " OK\n");
            }
            // The host runs the ticks a pass records; the others need no machine here.
            if (t % 1000 <= 1 && t >= 1000)
                run_tick(none);
            rb_probe_after_tick();
        }
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fake_menu.opened_at, c.opened_at) << c.what;
        EXPECT_EQ(fake_menu.moves, (std::vector<int>{-240, -30, 0})) << c.what;
        EXPECT_EQ(fake_menu.audio_resets, 3) << c.what;
        ASSERT_EQ(expected_lines.size(), 3u) << c.what;
        size_t from = 0;
        for (const std::string& line : expected_lines) {
            const size_t at = out.find(line, from);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << line << out;
            // Searching on from the end of the last match checks the order of the lines as well; a
            // missing line leaves the start where it was.
            from = at == std::string::npos ? from : at + line.size();
        }
    }
    rb_probe_hooks = RbProbeHooks{};
}

TEST_F(Probe, UnarmedProbeReportsNothing)
{
    // Period 0 must silence both calls: arming prints only for a positive period, and the report
    // returns at once.
    setenv("GENESIS_RB_PROBE", "0", 1);
    testing::internal::CaptureStderr();
    rb_probe_arm();
    rb_probe_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
