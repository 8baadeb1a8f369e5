#include "persist/probe/rb_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
bool use_outside_state;

void routine()
{
    uint32_t x = 7;
    for (;;) {
        x = x * 69069u + 1 + (use_outside_state ? outside_state++ : 0);
        m68k_write16(0xFF2000 + (x >> 20 & 0x7FE), static_cast<uint16_t>(x));
        m68k_charge(12);
    }
}

void vint()
{
    m68k_charge(100);
    m68k_regs.a[7] = GAME_STACK_TOP - 6;
    KORV_RTR();
}

int16_t fm_out[2048], psg_out[4096];

void run_tick(const uint8_t input[20])
{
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
        rb_probe_hooks = RbProbeHooks{};
        rb_probe_hooks.run_tick = run_tick;
        const uint8_t none[20] = {};
        run_tick(none);
    }
    void TearDown() override { unsetenv("GENESIS_RB_NEGCTL_SKIP"); }
};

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
    testing::internal::CaptureStderr();
    EXPECT_EQ(rb_selftest(), 1);
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("NEGATIVE CONTROL: section 'ram'"), std::string::npos);
    EXPECT_NE(out.find("changed=0"), std::string::npos);
    EXPECT_NE(out.find("[rb_selftest] FAIL (1 failure(s))"), std::string::npos) << out;
}

TEST_F(Probe, ArmingReadsPeriodAndDepth)
{
    struct Case {
        const char* probe;
        const char* selftest;
        int armed, period, depth;
    } cases[] = {
        {"10", nullptr, 1, 10, 8}, {"10:20", nullptr, 1, 10, 9}, {"3:0", nullptr, 1, 3, 1},
        {"0", nullptr, 0, 0, 8},   {nullptr, "0", 1, 0, 8},
    };
    for (const Case& c : cases) {
        rb_probe_reset();
        c.probe ? setenv("GENESIS_RB_PROBE", c.probe, 1) : unsetenv("GENESIS_RB_PROBE");
        c.selftest ? setenv("GENESIS_RB_SELFTEST", c.selftest, 1) : unsetenv("GENESIS_RB_SELFTEST");
        testing::internal::CaptureStderr();
        EXPECT_EQ(rb_probe_arm(), c.armed) << (c.probe ? c.probe : "-");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rb_probe_config().period, c.period);
        EXPECT_EQ(rb_probe_config().depth, c.depth);
    }
}

TEST_F(Probe, DeterministicPassesAreOkAndHiddenStateDiverges)
{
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

    use_outside_state = true;
    testing::internal::CaptureStderr();
    ticks(4);
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rb_probe_counters().divergences, 1u) << out;
    EXPECT_NE(out.find("rb_probe: DIVERGE pass=2 tick=8"), std::string::npos) << out;
    EXPECT_NE(out.find("parts=ram"), std::string::npos) << out;

    testing::internal::CaptureStderr();
    rb_probe_report();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("rb_probe: cost save   n=2 "), std::string::npos) << out;
    const size_t bytes = out.find("rb_probe: snapshot bytes min=");
    const size_t summary = out.find("rb_probe: summary passes=2 divergences=1 asymmetric=0 period=4 depth=2\n");
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_LT(bytes, summary) << "the summary comes last";
}

TEST_F(Probe, UnarmedProbeReportsNothing)
{
    setenv("GENESIS_RB_PROBE", "0", 1);
    testing::internal::CaptureStderr();
    rb_probe_arm();
    rb_probe_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
