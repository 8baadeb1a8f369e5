// The call's sub-states on frames: the dial's early and late failures and its redials, the
// answer and the link start with the identification, the link-failure screen, and the open
// line's monitor.
#include <gtest/gtest.h>

#include <vector>

#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

struct Calls : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    void SetUp() override
    {
        ASSERT_TRUE(sysprog_test::screen_data(bench));
        bench.continuation(0x0FA020);
    }
    int dial(int fails_at, uint8_t flag, uint8_t count)
    {
        lb.dial_at = fails_at;
        lb.dial_result = 0xFFFF;
        bench.ram8(0xFFC501, flag);
        bench.ram8(0xFFC502, count);
        bench.ram16(0xFFC540, 0x8044);
        bench.ram8(0xFF0050, 0x80); // the link active from the main screen's set-up
        lb.start(0x0FB380);
        return lb.run_until([&] { return lb.returned; }, 20000);
    }
};

TEST_F(Calls, AFailureAtFrame2880IsEarly)
{
    dial(2880, 2, 1);
    ASSERT_TRUE(lb.returned) << lb.dials() << " " << lb.ticks << " " << bench.peek16(0xFFFF0E) << " " << lb.dial_started
                             << " sub " << bench.peek16(0xFFC540);
    EXPECT_EQ(bench.peek16(0xFFC540), 44);
    EXPECT_EQ(lb.dials(), 1);
    EXPECT_EQ(lb.driver_calls.size(), 1u) << "no device reset";
}

TEST_F(Calls, AFailureAtFrame2881IsLate)
{
    dial(2881, 1, 3);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek16(0xFFC540), 16) << "back to the number entry";
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[1].first, 0) << "the device initialised again";
    EXPECT_EQ(bench.peek8(0xFFC502), 3) << "no redial";
}

TEST_F(Calls, RedialsAtMostCountTimesSixtyFramesApart)
{
    std::vector<int> dial_ticks;
    lb.on_tick = [&] {
        if (lb.dial_started == lb.ticks - 1 && (dial_ticks.empty() || dial_ticks.back() != lb.dial_started))
            dial_ticks.push_back(lb.dial_started);
    };
    dial(10, 1, 3);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(lb.dials(), 3);
    ASSERT_EQ(dial_ticks.size(), 3u);
    EXPECT_EQ(dial_ticks[1] - dial_ticks[0], 10 + 60);
    EXPECT_EQ(dial_ticks[2] - dial_ticks[1], 10 + 60);
    EXPECT_EQ(bench.peek8(0xFFC502), 0);
    EXPECT_EQ(bench.peek16(0xFFC540), 44);
    EXPECT_EQ(bench.peek16(0xFFFF1C), 1);
    // Between the dials: function 0 after each failure.
    std::vector<uint16_t> functions;
    for (auto& c : lb.driver_calls)
        functions.push_back(c.first);
    EXPECT_EQ(functions, (std::vector<uint16_t>{3, 0, 3, 0, 3, 0}));
}

TEST_F(Calls, AResultOtherThanOneOrFFFFKeepsWaiting)
{
    lb.dial_at = 5;
    lb.dial_result = 0x0002;
    bench.ram8(0xFF0050, 0x80);
    lb.start(0x0FB380);
    lb.run_until([&] { return lb.returned; }, 500);
    EXPECT_FALSE(lb.returned);
}

// Answering: driver operation 1, the link start as role 1, the identification with the other
// console accepted, sub-state 52 and the closing exchange.
TEST_F(Calls, AnswerStartsTheLinkAndIdentifies)
{
    ASSERT_TRUE(bench.rom().words(0x0001C2, {0x4B56}));
    ASSERT_TRUE(bench.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
    PeerStream peer;
    peer.bytes = {0x4B, 0x56, 'X', '0', 0, 0, 0, 0, 0};
    peer.attach(lb.peer);
    lb.open_peer(0);
    bench.ram16(0xFFC540, 0x8048);
    bench.ram8(0xFF0050, 0x80); // the link active from the main screen's set-up: the driver ticks
    lb.start(0x0FB490);
    lb.run_until([&] { return lb.returned; }, 3000);
    ASSERT_TRUE(lb.returned);
    ASSERT_FALSE(lb.driver_calls.empty());
    EXPECT_EQ(lb.driver_calls[0].first, 1);
    EXPECT_EQ(bench.peek16(0xFFC540), 52);
    EXPECT_EQ(bench.peek8(0xFF0050), 0xE3);
    EXPECT_EQ(bench.peek8(0xFF0051) & 6, 4);
    EXPECT_EQ(bench.peek8(0xFFC547), 0);
    EXPECT_EQ(bench.peek32(0xFFFF08), 0x0FAC90u);
    EXPECT_EQ(bench.peek8(0xFFC542), 0xFF);
    EXPECT_EQ(bench.peek32(0xFFC54A), 0x0FB47Cu);
}

// No first exchange within 1,801 frames: sub-state 12 with state 4 requested.
TEST_F(Calls, ALinkStartWithoutAPeerFails)
{
    bench.ram16(0xFFC540, 0x8048);
    bench.ram8(0xFF0050, 0x80);
    lb.start(0x0FB490);
    lb.run_until([&] { return lb.returned; }, 3000);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek16(0xFFC540), 12);
    EXPECT_EQ(bench.peek16(0xFFC400), 4);
}

struct Monitor : Calls {
    // One frame's call of the monitor with pad 1's word.
    void frame(uint16_t pad)
    {
        bench.ram16(0xFF0140, pad);
        ASSERT_TRUE(bench.call(0x0FB886));
    }
};

TEST_F(Monitor, TheBButtonSwitchesTheModeOnceEachWay)
{
    bench.ram8(0xFFC546, 1);
    bench.ram8(0xFFC545, 0);
    for (uint16_t pad : {0x1010, 0x1000, 0x1000, 0x0000, 0x0000})
        frame(pad);
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0], (std::pair<uint16_t, uint16_t>{5, 3}));
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(Monitor, StartLeavesWithoutTheDriverCall)
{
    bench.ram8(0xFFC546, 1);
    bench.ram8(0xFFC545, 0);
    lb.start(0x0FB886, [] { m68k_write16(0xFF0140, 0x9080); });
    bench.run_frames(2);
    for (auto& c : lb.driver_calls)
        EXPECT_NE(c.first, 5) << "no mode change";
    ASSERT_EQ(bench.continued().size(), 0u) << "a kind-0 cartridge goes to the game's reset";
    EXPECT_EQ(lb.resets, 2) << "the reset code reached again";
    EXPECT_EQ(bench.peek16(0xFF0040), 0) << "the V-blank handed back";
}

TEST_F(Monitor, ADeviceNotReadyMarksTheWayOutForItsReturn)
{
    bench.ram16(0xFFFF18, 0);
    bench.ram8(0xFFC545, 0);
    frame(0x0000);
    frame(0x1000);
    EXPECT_EQ(bench.peek8(0xFFC545), 0xFF);
    EXPECT_TRUE(lb.driver_calls.empty()) << "nothing else while not ready";
    bench.ram16(0xFFFF18, 1);
    lb.start(0x0FB886);
    bench.run_frames(2);
    EXPECT_EQ(lb.resets, 2) << "left in the first ready frame";
}

// Sub-state 32's first call: the closing exchange, the wait for the link to go down, then
// function 7 and function 5 with D1 = 2.
TEST_F(Calls, TheOpenLineClosesTheLinkThenSetsTheDevice)
{
    lb.open_peer(1);
    lb.run([] {
        m68k_write8(0xFF0051, 0);
        m68k_regs.d[0] = 0;
        m68k_regs.d[7] = 1800;
        jsr(0x0FAE66);
        m68k_write16(0xFFC540, 32);
        m68k_regs.a[6] = 0xFFC540; // as the sub-state table's caller leaves it
        jsr(0x0FB698);
    });
    lb.run_until([&] { return lb.returned; }, 3000);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek8(0xFF0050) & 3, 0) << "the link went down";
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0].first, 7);
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(bench.peek8(0xFFC546), 1);
}

// State 8: message 72 for 120 frames, the latch cleared, then the resume address.
TEST_F(Calls, TheLinkErrorStateShowsItsScreenThenResumes)
{
    bool resumed = false;
    int resumed_at = 0;
    bench.stand_in(0x000400, [&] {
        resumed = true;
        resumed_at = lb.ticks;
    });
    bench.ram8(0xFF0050, 0xD2);
    bench.ram8(0xFFC548, 1);
    bench.ram32(0xFFC54A, 0x000400);
    int start = 0;
    lb.start(0x0FBE14, [&] { start = lb.ticks; });
    lb.run_until([&] { return lb.returned; }, 400);
    ASSERT_TRUE(resumed);
    EXPECT_GE(resumed_at - start, 120);
    EXPECT_LE(resumed_at - start, 123);
    EXPECT_EQ(bench.peek8(0xFFC548), 0);
    EXPECT_EQ(bench.peek8(0xFF0050) & 3, 0);
    EXPECT_EQ(bench.peek16(0xFFC402) & 0x8000, 0x8000);
}

} // namespace
