// The link-failure screen's decisions, the refused transfer's open line and the direct transfer
// of a cartridge not of kind "0": each routine called as the sub-state table calls it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

constexpr uint32_t SUBSTATE = 0xFFC540;

struct Substates : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    void SetUp() override { ASSERT_TRUE(sysprog_test::screen_data(bench)); }
};

// Sub-state 12 after its first call ($800C: entered): the decision byte's bit 7, then the second
// option, the peer's kind and the link mode pick the way on. The error latch is cleared on
// every decision.
TEST_F(Substates, LinkFailureDecisions)
{
    struct Case {
        const char* name;
        uint8_t decided, option, peer, mode;
        uint16_t substate, state;
        uint8_t latch, c542;
    };
    const Case cases[] = {
        {"no decision", 0x00, 0, 0, 0, 0x800C, 0xFFFF, 1, 0xFF},
        {"decision byte without bit 7", 0x7F, 0, 0, 0, 0x800C, 0xFFFF, 1, 0xFF},
        {"peer of another kind: state 4 anew", 0x80, 0, 1, 0, 0x0000, 4, 0, 0xFF},
        {"peer kind $FF", 0x80, 0, 0xFF, 1, 0x0000, 4, 0, 0xFF},
        {"mode 2: the mode menu", 0x80, 0, 0, 2, 8, 0xFFFF, 0, 0xFF},
        {"mode 3: the mode menu", 0x80, 0, 0, 3, 8, 0xFFFF, 0, 0xFF},
        {"mode 0: connect again by calling", 0x80, 0, 0, 0, 76, 0xFFFF, 0, 0x00},
        {"mode 1: connect again by answering", 0x80, 0, 0, 1, 80, 0xFFFF, 0, 0x00},
        {"mode 5: bit 0 only counts", 0x80, 0, 0, 5, 80, 0xFFFF, 0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.ram16(SUBSTATE, 0x800C);
        bench.ram16(0xFFC400, 0xFFFF);
        bench.ram8(0xFFC542, 0xFF);
        bench.ram8(0xFFC544, c.decided);
        bench.ram8(0xFFC545, c.option);
        bench.ram8(0xFFC547, c.peer);
        bench.ram8(0xFFC548, 0x03);
        bench.ram8(0xFF0051, c.mode);
        ASSERT_TRUE(bench.call_keeping(0x0FB542, {"d0", "", std::nullopt}));
        EXPECT_EQ(bench.peek16(SUBSTATE), c.substate);
        EXPECT_EQ(bench.peek16(0xFFC400), c.state);
        EXPECT_EQ(bench.peek8(0xFFC548), c.latch == 1 ? 0x03 : 0x02) << "only bit 0 of the latch";
        EXPECT_EQ(bench.peek8(0xFFC542), c.c542);
        EXPECT_EQ(bench.peek8(0xFFC544), c.decided & 0x7F);
        EXPECT_TRUE(lb.driver_calls.empty());
    }
}

// The second option leaves through the way out: a kind-"0" cartridge goes to the game's reset.
TEST_F(Substates, LinkFailureSecondOptionLeaves)
{
    bench.ram16(SUBSTATE, 0x800C);
    bench.ram8(0xFFC544, 0x80);
    bench.ram8(0xFFC545, 1);
    bench.ram8(0xFFC547, 1); // tested after the option: it does not count
    lb.start(0x0FB542);
    bench.run_frames(2);
    EXPECT_FALSE(lb.returned);
    EXPECT_EQ(lb.resets, 2) << "the reset code reached again";
    EXPECT_EQ(bench.peek16(0xFF0040), 0) << "the V-blank handed back";
    EXPECT_NE(bench.peek16(0xFFC400), 4) << "no new state 4";
}

// The first call on a kind-"0" cartridge without errors: the screen, no wait and no reopening,
// then driver function 5 with D1 = 1 and the device mode 0.
TEST_F(Substates, LinkFailureFirstCallSetsTheDeviceMode)
{
    ASSERT_TRUE(bench.count_calls(0x0FAA88));
    ASSERT_TRUE(bench.count_calls(0x0FF25E));
    bench.ram16(SUBSTATE, 12);
    bench.ram8(0xFFC549, 0);
    bench.ram8(0xFFC546, 2);
    bench.ram8(0xFF0050, 0x00);
    ASSERT_TRUE(bench.call(0x0FB542));
    EXPECT_EQ(bench.peek16(SUBSTATE), 0x800C);
    EXPECT_EQ(bench.peek8(0xFFC542), 0xFF);
    EXPECT_EQ(bench.peek8(0xFFC546), 0);
    EXPECT_EQ(bench.calls(0x0FAA88), 1);
    EXPECT_EQ(bench.calls(0x0FF25E), 0) << "no errors: the link is not reopened";
    EXPECT_EQ(bench.peek8(0xFF0050), 0x00);
    EXPECT_EQ(lb.ticks, 0) << "no frames waited";
    ASSERT_EQ(lb.driver_calls.size(), 1u);
    EXPECT_EQ(lb.driver_calls[0], (std::pair<uint16_t, uint16_t>{5, 1}));
}

// After link errors: 60 frames, then the link reopened unstarted ($80, $FFFF1C = 1).
TEST_F(Substates, LinkFailureAfterErrorsReopensTheLinkAfterSixtyFrames)
{
    ASSERT_TRUE(bench.count_calls(0x0FF25E));
    bench.ram16(SUBSTATE, 12);
    bench.ram8(0xFFC549, 2);
    bench.ram8(0xFF0050, 0xD2);
    bench.ram16(0xFFFF1C, 0);
    int at = -1;
    lb.start(0x0FB542, [&] { at = lb.ticks; });
    lb.run_until([&] { return lb.returned; }, 200);
    ASSERT_TRUE(lb.returned);
    EXPECT_GE(lb.ticks - at, 60);
    EXPECT_LE(lb.ticks - at, 61);
    EXPECT_EQ(bench.calls(0x0FF25E), 1);
    EXPECT_EQ(bench.peek16(0xFFFF1C), 1);
    EXPECT_EQ(bench.peek8(0xFF0050) & 0x80, 0x80);
    ASSERT_FALSE(lb.driver_calls.empty());
    EXPECT_EQ(lb.driver_calls.back(), (std::pair<uint16_t, uint16_t>{5, 1}));
}

// A cartridge not of kind "0" leaves at the first call, before anything is shown.
TEST_F(Substates, LinkFailureOnAnotherKindLeavesAtOnce)
{
    int restarts = 0;
    bench.stand_in(0x0FA020, [&] {
        restarts += 1;
        for (;;)
            korv_idle_poll_yield();
    });
    ASSERT_TRUE(bench.count_calls(0x0FAA88));
    rom_image[0x0001C5] = 0x31;
    bench.ram16(SUBSTATE, 12);
    bench.ram8(0xFFC542, 0);
    lb.start(0x0FB542);
    bench.run_frames(2);
    EXPECT_FALSE(lb.returned);
    EXPECT_EQ(bench.calls(0x0FAA88), 0);
    EXPECT_EQ(bench.peek8(0xFFC542), 0);
    EXPECT_EQ(restarts, 1) << "the system program starts again";
}

// Sub-state 64's first call: the latch set (so the wait ends at once), the option cleared, the
// closing exchange, the screen, then the device's line set-up (function 7, function 5 with
// D1 = 2). Its later calls are the open line's monitor.
TEST_F(Substates, RefusedTransferOpensTheLine)
{
    ASSERT_TRUE(bench.count_calls(0x0FAA88));
    ASSERT_TRUE(bench.count_calls(0x0FAA9E));
    bench.ram16(SUBSTATE, 64);
    bench.ram8(0xFFC548, 0);
    bench.ram8(0xFFC545, 0xFF);
    bench.ram8(0xFF0050, 0x80);
    bench.ram8(0xFFC546, 0);
    m68k_regs.a[6] = SUBSTATE; // as the sub-state table's caller leaves it
    ASSERT_TRUE(bench.call(0x0FB850));
    EXPECT_EQ(bench.peek16(SUBSTATE), 0x8040);
    EXPECT_EQ(bench.peek8(0xFFC548) & 1, 1);
    EXPECT_EQ(bench.peek8(0xFFC545), 0);
    EXPECT_EQ(bench.peek8(0xFF0050), 0xE3) << "the closing exchange requested";
    EXPECT_EQ(bench.calls(0x0FAA88), 1);
    EXPECT_EQ(bench.calls(0x0FAA9E), 2) << "the sub-state's message, then message 32 over it";
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0].first, 7);
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(bench.peek8(0xFFC546), 1);
    EXPECT_EQ(lb.ticks, 0) << "no frame waited";

    // Later calls: B held sets the mode once; released sets it back.
    lb.driver_calls.clear();
    for (uint16_t pad : {0x1000, 0x1000, 0x0000}) {
        bench.ram16(0xFF0140, pad);
        m68k_regs.a[6] = SUBSTATE;
        ASSERT_TRUE(bench.call(0x0FB850));
    }
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0], (std::pair<uint16_t, uint16_t>{5, 3}));
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(bench.peek16(SUBSTATE), 0x8040);
}

TEST_F(Substates, RefusedTransferLaterCallLeavesOnStart)
{
    bench.ram16(SUBSTATE, 0x8040);
    bench.ram8(0xFFC545, 0);
    lb.start(0x0FB850, [] {
        m68k_write16(0xFF0140, 0x0080);
        m68k_regs.a[6] = SUBSTATE;
    });
    bench.run_frames(2);
    EXPECT_FALSE(lb.returned);
    EXPECT_EQ(lb.resets, 2);
    for (auto& c : lb.driver_calls)
        EXPECT_NE(c.first, 5) << "no mode change";
}

// The direct transfer: kind 1 sends (the receive choice kept), above 1 receives into the slot of
// the identification word's low byte; the footer drawn, D0 kept into the exchange.
TEST_F(Substates, DirectTransferSetsTheDirection)
{
    struct Case {
        uint8_t d0, direction, choice;
    };
    for (const Case& c : {Case{1, 0, 0x5A}, Case{2, 1, 0x02}, Case{9, 1, 0x02}, Case{0xFF, 1, 0x02}}) {
        SCOPED_TRACE(int(c.d0));
        ASSERT_TRUE(bench.count_calls(0x0FAB30));
        std::optional<uint32_t> d0_at_exchange, a6, a5;
        bench.stand_in(0x0FAB30, [&] {
            a6 = m68k_regs.a[6];
            a5 = m68k_regs.a[5];
        });
        bench.stand_in(0x0FBFB4, [&] { d0_at_exchange = m68k_regs.d[0]; });
        bench.ram8(0xFFC580, 0x77);
        bench.ram8(0xFFC582, 0x5A);
        bench.ram16(0xFFC586, 0x0002);
        m68k_regs.d[0] = 0x12345600u | c.d0;
        ASSERT_TRUE(bench.call(0x0FB8B4));
        EXPECT_EQ(bench.peek8(0xFFC580), c.direction);
        EXPECT_EQ(bench.peek8(0xFFC582), c.choice);
        ASSERT_TRUE(d0_at_exchange.has_value()) << "the exchange entered";
        EXPECT_EQ(*d0_at_exchange, 0x12345600u | c.d0);
        EXPECT_EQ(a6, std::optional<uint32_t>(0x0FB848));
        EXPECT_EQ(a5, std::optional<uint32_t>(0xFF8708));
    }
}

// Sub-state 52 on a kind-"1" cartridge goes to the direct transfer with D0 = 1: it sends.
TEST_F(Substates, ChooseDirectionOnAnotherKindTransfersDirectly)
{
    rom_image[0x0001C5] = 0x31;
    bool exchanged = false;
    bench.stand_in(0x0FBFB4, [&] { exchanged = true; });
    bench.ram16(SUBSTATE, 52);
    bench.ram8(0xFFC580, 0x77);
    m68k_regs.a[6] = SUBSTATE;
    ASSERT_TRUE(bench.call(0x0FB6FE));
    EXPECT_TRUE(exchanged);
    EXPECT_EQ(bench.peek8(0xFFC580), 0);
}

// The exit contracts of the connection routines, the driver-result wait, the device set-ups,
// the resume entries and the small set-ups: the registers each is said to change, its carry,
// the rest and the stack as they were. The V-blank wait stands in as one frame's exchange,
// complete after `incomplete` frames, and with `vblank_tick` the frame's driver tick while the
// link is active (the device's side played before it). The device fails operations 1 and 2
// with `fails_with` when that is not 0.
struct Contracts : HeldLink {
    int incomplete = 0;
    bool vblank_tick = false;
    uint16_t fails_with = 0;
    int ticks_taken = 0;
    void SetUp() override
    {
        HeldLink::SetUp();
        bench.stand_in(0x0FA73C, [this] {
            if (incomplete-- > 0)
                m68k_write8(LINK_FLAGS, static_cast<uint8_t>(m68k_read8(LINK_FLAGS) | 0x10));
            if (vblank_tick && (m68k_read8(LINK_FLAGS) & 0x80))
                jsr(0x0FD82E);
        });
        // A failure is played in the driver's H-interrupt service (image code with no routine
        // here), which ends the operation before the next V-blank.
        bench.stand_in(0x0FDEF6, [this] {
            uint8_t op = bench.peek8(0xFFFF2F);
            if (fails_with != 0 && bench.peek16(0xFFFF0C) == 1 && (op == 1 || op == 2)) {
                bench.ram16(0xFFFF0E, fails_with);
                bench.ram16(0xFFFF0C, 0);
            }
        });
    }
    void carry_from(uint32_t at, bool set)
    {
        bench.stand_in(at, [set] { m68k_regs.sr = static_cast<uint16_t>(set ? (m68k_regs.sr | SR_C) : (m68k_regs.sr & ~SR_C)); });
    }
    // The driver idle with no link watched: nothing busy, no result, not connected.
    void driver_idle()
    {
        bench.ram16(0xFFFF0C, 0);
        bench.ram16(0xFFFF0E, 0);
        bench.ram16(0xFFFF14, 0);
        bench.ram8(0xFFFF34, 0);
        lb.driver_calls.clear();
    }
    // As call_keeping, on the game fiber with frames running (the game's V-blank hands over to
    // the system program's, which runs the driver's tick while the link is active): `setup`
    // loads the registers, then the call from the reset code; the V-blanks up to its return
    // in `ticks_taken`. At most `limit` frames.
    ::testing::AssertionResult keeps_in_frames(uint32_t entry, const ExitContract& contract,
                                               const std::function<void()>& setup, int limit = 600)
    {
        std::optional<::testing::AssertionResult> result;
        bench.stand_in(0x000224, [&] {
            m68k_regs.a[7] = 0xFFFFFF00;
            m68k_regs.sr = 0x2000;
            setup();
            int at = lb.ticks;
            EntryState before = entry_state();
            jsr(entry);
            ticks_taken = lb.ticks - at;
            result = check_exit(before, contract);
            for (;;)
                korv_idle_poll_yield();
        });
        bench.start(0);
        lb.run_until([&] { return result.has_value(); }, limit);
        if (!result)
            return ::testing::AssertionFailure() << "no return in " << limit << " frames";
        return *result;
    }
};

// A routine entered as the sub-state table enters it, and the registers it may change.
struct SubstateCase {
    const char* name;
    uint32_t entry;
    uint16_t substate;
    const char* changes;
    std::function<void()> setup;
    // Run in frames (a routine that polls the driver without waiting for the V-blank), and
    // what the call leaves besides its registers.
    bool frames = false;
    std::function<void()> check = nullptr;
};

TEST_F(Contracts, ConnectionRoutines)
{
    struct Case {
        const char* name;
        uint32_t entry;
        uint8_t mode;
        int incomplete;
        uint16_t d7;
        const char* flags;
        uint32_t d0;
    };
    const Case cases[] = {
        {"wait, connected at the second frame", 0x0FAE66, 0, 1, 3, "C0", 0},
        {"wait, connected at the last frame", 0x0FAE66, 0, 3, 3, "C0", 0},
        {"wait, timed out", 0x0FAE66, 0, 4, 3, "C1", 0xFFFFFFFF},
        {"long reconnection as the answering side", 0x0FAE42, 1, 2, 0, "C0", 0},
        {"short reconnection", 0x0FAE54, 0, 0, 0, "C0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.ram8(0xFF0051, c.mode);
        bench.ram8(LINK_FLAGS, 0x80);
        bench.ram16(0xFFC400, 0xFFFF);
        incomplete = c.incomplete;
        m68k_regs.d[0] = c.mode;
        m68k_regs.d[7] = 0xABCD0000u | c.d7;
        m68k_regs.a[5] = 0;
        ASSERT_TRUE(bench.call_keeping(c.entry, {"d0/d7/a5", c.flags, std::nullopt}));
        EXPECT_EQ(m68k_regs.a[5] & 0xFFFFFF, CONTEXT);
        if (c.d0 == 0) {
            EXPECT_EQ(m68k_regs.d[0], 0u);
        } else {
            EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu) << "D7 = -1 after a time-out";
        }
    }
    // Wait and reconnect: inactive, and a latched error (the latch taken), both carry clear.
    for (auto [flags, latch] : {std::pair<uint8_t, uint8_t>{0x00, 0}, {0x83, 1}}) {
        bench.ram8(LINK_FLAGS, flags);
        bench.ram8(0xFFC548, latch);
        ASSERT_TRUE(bench.call_keeping(0x0FAE2A, {"d0/d7/a5", "C0", std::nullopt}));
        EXPECT_EQ(bench.peek8(0xFFC548) & 1, 0);
    }
}

// The driver-result wait in frames: function 2 handed over (the H-interrupt service's
// variables cleared), the device ends it in the next V-blank; a link made is taken only once
// the tick has found it up, at its poll in the eighth watched frame. A failure (negative
// result) sets the carry and leaves D0 as the driver returns it, 4 x 2.
TEST_F(Contracts, DriverResultWaitAndDeviceSetUps)
{
    struct Case {
        uint16_t fails_with;
        const char* carry;
        uint32_t d0;
        uint16_t connected;
    };
    for (const Case& c : {Case{0, "C0", 0, 1}, Case{0xFFFF, "C1", 8, 0}, Case{0x8000, "C1", 8, 0}}) {
        SCOPED_TRACE(c.fails_with);
        driver_idle();
        fails_with = c.fails_with;
        bench.ram8(LINK_FLAGS, 0x80);
        bench.ram8(0xFFFF2F, 0);
        bench.ram32(0xFFFF2A, 0);
        ASSERT_TRUE(keeps_in_frames(0x0FAF2E, {"d0", c.carry, std::nullopt}, [] { m68k_regs.d[0] = 2; }));
        EXPECT_EQ(m68k_regs.d[0], c.d0);
        ASSERT_EQ(lb.driver_calls.size(), 1u);
        EXPECT_EQ(lb.driver_calls[0].first, 2);
        EXPECT_EQ(bench.peek8(0xFFFF2F), 2) << "operation 2 handed over";
        EXPECT_EQ(bench.peek32(0xFFFF2A), 0x00FFFFFEu) << "the service's pointer set";
        EXPECT_EQ(bench.peek16(0xFFFF14), c.connected);
        if (c.fails_with == 0) {
            EXPECT_EQ(ticks_taken, 8);
        } else {
            EXPECT_LE(ticks_taken, 1) << "the failure taken at once";
        }
    }
    fails_with = 0;

    // The line set-up: function 7 clears the driver state, then function 5 with D1 = 2 (output
    // bit 1 on, bit 0 off, the mode 0 afterwards); D0 as function 5 returns it, 4 x 5.
    driver_idle();
    bench.ram16(0xFFFF0C, 1);
    bench.ram16(0xFFFF0E, 0xFFFF);
    bench.ram8(0xFFFF34, 1);
    bench.ram8(0xFFFF2F, 3);
    bench.ram32(0xFFFF2A, 0);
    bench.ram8(0xFFFF35, 2);
    bench.ram8(0xFFFF5E, 0x05);
    bench.ram8(0xFFC546, 0);
    ASSERT_TRUE(bench.call_keeping(0x0FAF7C, {"d0-d1", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 20u);
    EXPECT_EQ(m68k_regs.d[1], 2u);
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0].first, 7);
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(bench.peek8(0xFFC546), 1);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 0);
    EXPECT_EQ(bench.peek16(0xFFFF0E), 0);
    EXPECT_EQ(bench.peek8(0xFFFF34), 0);
    EXPECT_EQ(bench.peek8(0xFFFF2F), 0);
    EXPECT_EQ(bench.peek32(0xFFFF2A), 0x00FFFFFEu);
    EXPECT_EQ(bench.peek8(0xFFFF5E), 0x06);
    EXPECT_EQ(bench.peek8(0xFFFF35), 0);

    // The mode by the pad: the mode in D1 and A1 at the mode byte on both ways; the driver
    // (and D0) only for a change: B held gives function 5 with D1 = 3 (bit 1 off, bit 0 on).
    lb.driver_calls.clear();
    bench.ram8(0xFFC546, 1);
    m68k_regs.d[0] = 0x0000;
    ASSERT_TRUE(bench.call_keeping(0x0FAF94, {"d1/a1", "", std::nullopt})) << "no change of mode";
    EXPECT_EQ(m68k_regs.d[1], 1u);
    EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFFC546u);
    EXPECT_TRUE(lb.driver_calls.empty());
    m68k_regs.d[0] = 0x1000;
    ASSERT_TRUE(bench.call_keeping(0x0FAF94, {"d0-d1/a1", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 20u);
    EXPECT_EQ(m68k_regs.d[1], 3u);
    EXPECT_EQ(bench.peek8(0xFFC546), 2);
    EXPECT_EQ(lb.driver_calls, (std::vector<std::pair<uint16_t, uint16_t>>{{5, 3}}));
    EXPECT_EQ(bench.peek8(0xFFFF5E), 0x05);
    EXPECT_EQ(bench.peek8(0xFFFF35), 0);
}

TEST_F(Contracts, ResumesAndSetUps)
{
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed);
        for (uint32_t reconnect : {0x0FAE42u, 0x0FAE54u})
            carry_from(reconnect, failed);
        bench.stand_in(0x0FBE98, nullptr);
        for (uint32_t resume : {0x0FB68Au, 0x0FB47Cu, 0x0FBF74u}) {
            SCOPED_TRACE(resume);
            bench.ram16(0xFFC400, 0xFFFF);
            ASSERT_TRUE(bench.call_keeping(resume, {"", "", std::nullopt}));
            EXPECT_EQ(bench.peek16(0xFFC400) == 0xFFFF, failed) << "a state requested only when reconnected";
        }
    }
    for (uint32_t at : {0x0FB4C0u, 0x0FB4DAu, 0x0FBF88u, 0x0FBF9Cu}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(bench.call_keeping(at, {"", "", std::nullopt}));
    }
    EXPECT_EQ(bench.peek32(0xFFC566), 0xFF5400u);
    EXPECT_EQ(bench.peek32(0xFFC56A), 0xFF4000u);
    EXPECT_EQ(bench.peek16(0xFFC560), 0x2A7F);
}

// The sub-states and states 8 and 12 with every callee but the driver standing in (leaving
// nothing): only the registers their own steps load change, and the stack comes back balanced.
// The link is active, so the V-blank wait's frame runs the driver's tick, in which the device
// ends a dial at once; the driver-result wait does not wait for the V-blank, so the answer and
// the originate run in frames.
TEST_F(Contracts, SubstatesAndStatesWithTheirOtherCalleesStandingIn)
{
    for (uint32_t at : {0x0FAA04u, 0x0FAA88u, 0x0FAA8Eu, 0x0FAA9Eu, 0x0FAB30u, 0x0FA5BCu, 0x0FA234u, 0x0FA604u,
                        0x0FAA68u, 0x0FA822u, 0x0FA316u, 0x0FA2E6u, 0x0FB00Cu, 0x0FAA10u, 0x0FBFB4u, 0x0FB3F0u,
                        0x0FAEB0u, 0x0FAF7Cu, 0x000400u})
        bench.stand_in(at, nullptr);
    bench.stand_in(0x0FC068, [] { m68k_regs.a[0] = 0x205503; });
    bench.stand_in(0x0FC174, [] { m68k_regs.d[0] = 0; });
    vblank_tick = true;
    lb.dial_at = 1;
    auto functions = [this] {
        std::vector<uint16_t> f;
        for (auto& c : lb.driver_calls)
            f.push_back(c.first);
        return f;
    };
    auto link_started = [this] { return bench.calls(0x0FB3F0); };
    int started = 0;
    // The link active (the driver's tick in the V-blank) and the dial's outcome.
    auto link_active = [this](uint16_t dial_result) {
        bench.ram8(LINK_FLAGS, 0x80);
        lb.dial_result = dial_result;
    };
    const SubstateCase cases[] = {
        {"dial, connected", 0x0FB380, 68, "d0/d7/a0", [&] { link_active(1); }, false,
         [&] {
             EXPECT_EQ(functions(), (std::vector<uint16_t>{3}));
             EXPECT_EQ(link_started(), started + 1) << "into the link start";
         }},
        {"dial, failed early without a redial", 0x0FB380, 68, "d0/d7/a0",
         [&] {
             link_active(0xFFFF);
             m68k_write8(0xFFC501, 2);
         },
         false,
         [&] {
             EXPECT_EQ(functions(), (std::vector<uint16_t>{3}));
             EXPECT_EQ(bench.peek16(SUBSTATE), 44);
         }},
        {"answer, failed", 0x0FB490, 72, "d0", [&] {
             link_active(0);
             fails_with = 0xFFFF;
         },
         true,
         [&] {
             EXPECT_EQ(functions(), (std::vector<uint16_t>{1}));
             EXPECT_EQ(bench.peek16(SUBSTATE), 12);
         }},
        {"originate, connected", 0x0FB4A4, 76, "d0", [&] { link_active(0); }, true,
         [&] {
             EXPECT_EQ(functions(), (std::vector<uint16_t>{2}));
             EXPECT_EQ(bench.peek16(0xFFFF14), 1);
             EXPECT_EQ(link_started(), started + 1) << "into the link start";
         }},
        {"direction, first call, kind-0 peer", 0x0FB6FE, 52, "d0", [] { m68k_write8(0xFFC547, 0); }},
        {"direction, first call, kind-1 peer", 0x0FB6FE, 52, "d0", [] { m68k_write8(0xFFC547, 1); }},
        {"direction, a decision", 0x0FB6FE, 0x8034, "", [] { m68k_write8(0xFFC544, 0x80); }},
        {"receive slot, kind-1 peer (the footer drawn)", 0x0FB756, 56, "a0/a5-a6", [] { m68k_write8(0xFFC547, 1); }},
        {"send slot, first call, kind-0 peer", 0x0FB798, 60, "", [] { m68k_write8(0xFFC547, 0); }},
        {"send slot, a valid slot", 0x0FB798, 0x803C, "d0/a0/a2", [] { m68k_write8(0xFFC547, 0); }},
        {"state 8", 0x0FBE14, 0, "d7/a0/a6", [] { m68k_write32(0xFFC54A, 0x000400); }},
        {"state 12, received", 0x0FBE98, 0, "d7/a5-a6",
         [] {
             m68k_write16(0xFFC402, 0x000C);
             m68k_write8(0xFFC580, 1);
             m68k_write32(0xFFC588, 0x200003);
         }},
        {"state 12, a link error", 0x0FBE98, 0, "d7", [] {
             m68k_write16(0xFFC402, 0x800C);
             m68k_write8(0xFFC548, 1);
         }},
    };
    for (const SubstateCase& c : cases) {
        SCOPED_TRACE(c.name);
        driver_idle();
        fails_with = 0;
        started = link_started();
        bench.ram8(LINK_FLAGS, 0);
        bench.ram16(0xFFC540, c.substate);
        bench.ram8(0xFFC544, 0);
        bench.ram8(0xFFC548, 0);
        bench.ram8(0xFFC580, 0);
        bench.ram8(0xFFC501, 1);
        bench.ram8(0xFFC502, 1);
        if (c.setup)
            c.setup();
        if (c.frames) {
            EXPECT_TRUE(keeps_in_frames(c.entry, {c.changes, "", std::nullopt}, [] { m68k_regs.a[6] = SUBSTATE; }));
        } else {
            m68k_regs.a[6] = SUBSTATE;
            EXPECT_TRUE(bench.call_keeping(c.entry, {c.changes, "", std::nullopt}));
        }
        if (c.check)
            c.check();
    }
}

// The block transfer with the frame's exchange standing in (the peer's next byte each frame):
// it clobbers D0, D1, A5 (left at the flags) and A6 only, in every mode and on a link error.
TEST_F(Contracts, BlockTransfer)
{
    ASSERT_TRUE(bench.rom().words(0x0001C2, {0x4B56}));
    ASSERT_TRUE(bench.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
    FrameExchange frames;
    frames.install(bench);
    struct Case {
        const char* name;
        uint8_t mode;
        std::vector<uint8_t> bytes;
        bool error;
        uint32_t d0; // mode 0's result
    };
    const Case cases[] = {
        {"identification accepted", 0, {0x2F, 0x4B, 0x56, 'X', '0', 0, 0, 0, 0, 0}, false, 0},
        {"identification refused", 0, {0x2F, 0x4B, 0x57, 'X', '0', 0, 0, 0, 0, 0}, false, 0xFFFFFFFF},
        {"identification ended by a link error", 0, {}, true, 0xFFFFFFFF},
        {"request block with its header", 3, {0x2F, 0, 0, 0, 0, 3, 1, 2, 3, 4}, false, 0},
        {"request block ended by a link error", 3, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames.peer.assign(c.bytes.begin(), c.bytes.end());
        frames.incomplete = c.error ? 1000 : 0;
        frames.latch = c.error;
        bench.ram8(LINK_FLAGS, 0x80);
        bench.ram8(0xFFC548, 0);
        bench.ram8(0xFFC557, c.mode);
        bench.ram32(0xFFC566, 0xFF5400);
        bench.ram32(0xFFC56A, 0xFF4000);
        bench.ram16(0xFFC560, 3);
        bench.ram16(0xFFC55C, 0);
        ASSERT_TRUE(bench.call_keeping(0x0FB00C, {"d0-d1/a5-a6", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.a[5] & 0xFFFFFF, 0xFFC556u);
        if (c.mode == 0) {
            EXPECT_EQ(m68k_regs.d[0], c.d0);
        } else if (!c.error) {
            EXPECT_EQ(bench.peek32(0xFF5400), 0x01020304u) << "the request block received";
        }
    }
}

// The link start, the identification's routines, the open line's sub-states and monitor, the
// direct transfer, the footer and the exchange with its pieces, their callees standing in (the
// footer's text drawing, the messages, the device, the block transfer): only what their own
// steps load changes.
TEST_F(Contracts, LinkStartIdentificationOpenLineAndExchange)
{
    for (uint32_t at : {0x0FAA88u, 0x0FAA9Eu, 0x0FAB30u, 0x0FAA10u, 0x0FAEB0u, 0x0FAF7Cu, 0x0FAF94u})
        bench.stand_in(at, nullptr);
    ASSERT_TRUE(bench.rom().longs(0x0FBE8C, {0x200003, 0x205503, 0x20AA03}));
    uint32_t transfer_d0 = 0;
    bench.stand_in(0x0FB00C, [&transfer_d0] {
        m68k_regs.d[0] = transfer_d0;
        m68k_write8(0xFF5400, 1);
        m68k_write8(0xFF5402, 2);
    });
    const SubstateCase cases[] = {
        {"link start, no peer", 0x0FB3F0, 0, "d7", [this] { carry_from(0x0FAE66, true); }},
        {"link start, then the identification accepted", 0x0FB3F0, 0, "d0/d7", [this] { carry_from(0x0FAE66, false); }},
        {"identification refused: sub-state 64", 0x0FB42C, 84, "d0", [&transfer_d0] { transfer_d0 = 0xFFFFFFFF; }},
        {"identification accepted", 0x0FB442, 84, "", nullptr},
        {"identification refused", 0x0FB462, 84, "", nullptr},
        {"open line, first call", 0x0FB698, 32, "d0/d7", [] { m68k_write8(LINK_FLAGS, 0); }},
        {"open line, later call: the monitor", 0x0FB698, 0x8020, "", [] { m68k_write16(0xFFFF18, 0); }},
        {"refused transfer, first call", 0x0FB850, 64, "d0/d7", nullptr},
        {"monitor, device not ready", 0x0FB886, 0x8020, "", [] { m68k_write16(0xFFFF18, 0); }},
        {"monitor, B held", 0x0FB886, 0x8020, "d0",
         [] {
             m68k_write16(0xFFFF18, 1);
             m68k_write8(0xFFC545, 0);
             m68k_write16(0xFF0140, 0x1000);
         }},
        {"footer", 0x0FB83A, 52, "a5-a6", nullptr},
        {"exchange, kind \"0\" (the peer's flag compared in D0)", 0x0FBFB4, 60, "d0/d7/a5-a6",
         [this] {
             carry_from(0x0FAE2A, false);
             m68k_write8(0xFFC580, 0);
             m68k_write32(0xFFC588, 0x205503);
         }},
        {"exchange, kind \"1\": the peer's slot (its base read through A0)", 0x0FBFB4, 60, "d0/d7/a0/a5-a6",
         [this] {
             carry_from(0x0FAE2A, false);
             rom_image[0x0001C5] = '1';
             m68k_write8(0xFFC580, 0);
         }},
        {"exchange, reconnection failed", 0x0FBFB4, 60, "d7", [this] { carry_from(0x0FAE2A, true); }},
        {"choice block set up", 0x0FC004, 60, "a6", nullptr},
        {"send slot loaded", 0x0FC040, 60, "d7/a5-a6", [] { m68k_write32(0xFFC588, 0x200003); }},
        {"message 96", 0x0FC062, 60, "d7", nullptr},
    };
    for (const SubstateCase& c : cases) {
        SCOPED_TRACE(c.name);
        rom_image[0x0001C5] = '0';
        transfer_d0 = 0;
        bench.ram16(SUBSTATE, c.substate);
        bench.ram8(0xFFC544, 0);
        bench.ram8(0xFFC545, 0);
        bench.ram8(0xFFC547, 0);
        bench.ram8(0xFFC548, 0);
        bench.ram16(0xFFFF18, 1);
        bench.ram16(0xFF0140, 0);
        m68k_regs.a[6] = SUBSTATE;
        if (c.setup)
            c.setup();
        EXPECT_TRUE(bench.call_keeping(c.entry, {c.changes, "", std::nullopt}));
    }
    rom_image[0x0001C5] = '0';
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 96u) << "message 96's number in D7";
    ASSERT_TRUE(bench.call_keeping(0x0FC004, {"a6", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[6] & 0xFFFFFF, 0xFF4004u);
    m68k_write32(0xFFC588, 0x200003);
    ASSERT_TRUE(bench.call_keeping(0x0FC040, {"d7/a5-a6", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(m68k_regs.a[5] & 0xFFFFFF, 0xFF6A80u);
    // The direct transfer, both directions: D0 (the kind) kept across the footer.
    bench.stand_in(0x0FBFB4, nullptr);
    for (uint32_t kind : {1u, 2u}) {
        m68k_regs.d[0] = kind;
        ASSERT_TRUE(bench.call_keeping(0x0FB8B4, {"a5-a6", "", std::nullopt}));
    }
}

} // namespace
