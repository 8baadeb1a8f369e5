// The protocol's states one step at a time: the step's guard and exit contract, role 0's and
// role 1's handshake edges, the exchange's end, the closing states, the pairing.
#include <gtest/gtest.h>

#include <vector>

#include "game/link/link_test_support.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

constexpr uint32_t STATES_RX_RING = CONTEXT + 204;
constexpr uint32_t STATES_TX_RING = CONTEXT + 274;

struct States : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(use_link(bench)); }
    void open(uint16_t role)
    {
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = role;
        ASSERT_TRUE(bench.call(0x0FF25E));
    }
    // Opened in `role`, then put in `state` (index) with `timer` and the three exchange flags.
    void in_state(uint16_t role, int index, uint16_t timer, uint8_t count = 0)
    {
        bench.ram8(CONTEXT + 2, 0x00);
        open(role);
        bench.ram16(CONTEXT + 4, static_cast<uint16_t>(role << 8 | index * 4));
        bench.ram16(CONTEXT + 6, timer);
        bench.ram8(CONTEXT + 9, count);
        bench.ram8(CONTEXT + 2, 0xF0);
    }
    void feed(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t v : bytes) {
            m68k_regs.a[4] = STATES_RX_RING;
            m68k_regs.d[0] = v;
            ASSERT_TRUE(bench.call(0x0FFFA4));
        }
    }
    void step()
    {
        m68k_regs.a[5] = CONTEXT;
        ASSERT_TRUE(bench.call(0x0FF326));
    }
    uint16_t state() const { return bench.peek16(CONTEXT + 4); }
    uint16_t timer() const { return bench.peek16(CONTEXT + 6); }
    uint8_t error() const { return bench.peek8(CONTEXT + 8); }
    std::vector<uint8_t> sent()
    {
        std::vector<uint8_t> out = ring_bytes(bench, STATES_TX_RING);
        bench.ram16(STATES_TX_RING + 2, 0x8000 | (bench.peek16(STATES_TX_RING + 4) & 0x7FFF));
        bench.ram16(STATES_TX_RING + 4, bench.peek16(STATES_TX_RING + 4) & 0x7FFF);
        return out;
    }
};

TEST_F(States, StepGuardAndExitContract)
{
    open(0xFFFF);
    m68k_regs.d[0] = 0x12345678;
    ASSERT_TRUE(bench.call_keeping(0x0FF326, {"", "", std::nullopt}));
    EXPECT_EQ(bench.peek8(CONTEXT + 2), 0x00);
    open(0);
    bench.ram8(CONTEXT + 2, 0x81);
    std::vector<uint8_t> before(344);
    for (uint32_t i = 0; i < 344; ++i)
        before[i] = bench.peek8(CONTEXT + i);
    ASSERT_TRUE(bench.call(0x0FF326));
    for (uint32_t i = 0; i < 344; ++i)
        ASSERT_EQ(bench.peek8(CONTEXT + i), before[i]) << i;
    bench.ram8(CONTEXT + 2, 0x00);
    open(1);
    m68k_regs.d[2] = 0xD2D2D2D2;
    m68k_regs.d[3] = 0xD3D3D3D3;
    m68k_regs.a[4] = 0x00A4A4A4;
    ASSERT_TRUE(bench.call_keeping(0x0FF326, {"d0-d1/a0-a1", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x00000104u);
    in_state(0, 1, 0);
    ASSERT_TRUE(bench.call_keeping(0x0FF326, {"d0-d1/a0-a1", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0u) << "a failure leaves state 0";
    EXPECT_EQ(error(), 1);
    EXPECT_EQ(bench.peek8(CONTEXT + 2) & 0x81, 0);
}

TEST_F(States, RoleZeroTakesOneByteAStepWhileListening)
{
    open(0);
    feed({0x12, 0x00});
    step();
    EXPECT_EQ(state(), 0x0004);
    EXPECT_TRUE(sent().empty());
    step();
    EXPECT_EQ(state(), 0x0008) << "the $00 moves on in the same step";
    EXPECT_EQ(timer(), 59);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x85}));
    EXPECT_EQ(bench.peek8(CONTEXT + 9), 1);
}

TEST_F(States, RoleZeroTurnaround)
{
    in_state(0, 2, 30, 7);
    feed({0x00, 0x00, 0x85});
    step();
    EXPECT_EQ(state(), 0x000C);
    EXPECT_EQ(timer(), 3) << "(7 + 1) / 2 = 4, decremented in the same step";
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x00}));
    for (uint16_t t : {2, 1, 0}) {
        step();
        EXPECT_EQ(timer(), t);
        EXPECT_EQ(sent(), (std::vector<uint8_t>{0x00}));
    }
    step();
    EXPECT_EQ(state(), 0x0010);
    EXPECT_EQ(timer(), 5) << "7 / 2 + 1, one more with code bytes";
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0xFF}));
    in_state(0, 3, 3);
    feed({0x85, 0xFF});
    step();
    EXPECT_EQ(error(), 2) << "$FF before the timer has run out";
}

TEST_F(States, RoleOneHandshakeEdges)
{
    in_state(1, 2, 100);
    feed({0x85});
    step();
    EXPECT_EQ(bench.peek8(CONTEXT + 3), 0x85);
    EXPECT_EQ(state(), 0x010C);
    EXPECT_EQ(timer(), 59);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x85}));
    EXPECT_EQ(bench.peek8(CONTEXT + 9), 1);

    in_state(1, 3, 30, 9);
    feed({0x85, 0x85, 0x00, 0x41});
    step();
    EXPECT_EQ(state(), 0x0110);
    EXPECT_EQ(timer(), 6) << "9 / 2 + 1 + 1";
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0xFF}));
    EXPECT_EQ(ring_bytes(bench, STATES_RX_RING), (std::vector<uint8_t>{0x41}));

    in_state(1, 3, 30);
    feed({0x85, 0x12, 0x00});
    step();
    EXPECT_EQ(error(), 2);

    in_state(1, 4, 30);
    feed({0x00, 0x00, 0xFF, 0x41});
    step();
    EXPECT_EQ(state(), 0x0114);
    EXPECT_EQ(ring_bytes(bench, STATES_RX_RING), (std::vector<uint8_t>{0x41}));

    // A busy line keeps role 1 draining: ten steps with a byte, then seven quiet ones.
    open(1);
    for (int n = 1; n <= 17; ++n) {
        if (n <= 10)
            feed({0x33});
        step();
        EXPECT_EQ(state(), n < 17 ? 0x0104 : 0x0108) << n;
    }
}

TEST_F(States, ExchangeEndsIntoCloseOrAbort)
{
    struct Case {
        uint8_t sync, countdown;
        uint16_t next;
    };
    for (const Case& c : {Case{0x0C, 0xFF, 0x001C}, Case{0x30, 0x00, 0x0020}, Case{0x3C, 0xFF, 0x0020}}) {
        in_state(0, 6, 10);
        bench.ram8(CONTEXT + 2, 0xE0); // pairing over
        bench.ram8(CONTEXT + 167, c.sync);
        bench.ram8(CONTEXT + 169, c.countdown);
        step();
        EXPECT_EQ(state(), c.next);
        EXPECT_EQ(timer(), 60);
        EXPECT_EQ(bench.peek8(CONTEXT + 2) & 0x40, 0);
    }
    in_state(1, 8, 60);
    bench.ram8(CONTEXT + 165, 5);
    step();
    EXPECT_EQ(error(), 0x85);
    EXPECT_EQ(state(), 0);
}

TEST_F(States, ClosingStatesDrainTheLine)
{
    in_state(0, 7, 60);
    for (int n = 1; n <= 61; ++n) {
        feed({0x00});
        step();
        if (n <= 60) {
            EXPECT_EQ(state(), 0x001C) << n;
        }
    }
    EXPECT_EQ(error(), 1);
    in_state(0, 7, 60);
    feed({0x00});
    step();
    step();
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(state(), 0);
    m68k_regs.a[5] = CONTEXT;
    ASSERT_TRUE(bench.call(0x0FF306));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.sr & SR_C, 0);
}

TEST_F(States, ExchangeTimesOutSixtyStepsAfterTheLastPair)
{
    in_state(0, 6, 60);
    for (int n = 1; n <= 61; ++n) {
        step();
        if (n <= 60) {
            ASSERT_EQ(error(), 0) << n;
        }
    }
    EXPECT_EQ(error(), 1);
}

TEST_F(States, PairingSkipsIdleStepsAndCountsUnderruns)
{
    open(0xFFFF);
    bench.ram8(CONTEXT + 2, 0x10);
    auto queue = [&](uint32_t ring, uint8_t v) {
        m68k_regs.a[4] = ring;
        m68k_regs.d[0] = v;
        ASSERT_TRUE(bench.call(0x0FFFA4));
    };
    auto take = [&] {
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[2] = 0x55551234;
        EXPECT_TRUE(bench.call(0x0FF6F2));
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0x1234u);
        return (m68k_regs.sr & SR_C) == 0;
    };
    queue(CONTEXT + 20, 0x12);
    queue(CONTEXT + 90, 0x34);
    bench.ram8(CONTEXT + 166, 2);
    EXPECT_FALSE(take());
    EXPECT_FALSE(take());
    EXPECT_EQ(bench.peek8(CONTEXT + 166), 0);
    EXPECT_EQ(bench.peek32(CONTEXT + 14), 0xFFFFFFFFu);
    EXPECT_TRUE(take());
    EXPECT_EQ(bench.peek16(CONTEXT + 14), 0x0012);
    EXPECT_EQ(bench.peek16(CONTEXT + 16), 0x0034);
    bench.ram8(CONTEXT + 167, 0x40);
    EXPECT_FALSE(take());
    EXPECT_EQ(bench.peek16(CONTEXT + 186), 1) << "underrun";
    EXPECT_EQ(bench.peek8(CONTEXT + 2), 0x10) << "pairing goes on";
    bench.ram8(CONTEXT + 167, 0x44);
    EXPECT_FALSE(take());
    EXPECT_EQ(bench.peek8(CONTEXT + 2), 0x00) << "after the end mark an empty queue ends the pairing";
}

} // namespace
