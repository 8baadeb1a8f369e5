// The V-blank link service and its exchanges, and the connection routines: the real protocol
// routines under a held re-entry guard deliver the pair the test puts into the link context
// (the step does nothing then), its error byte and open bit give the status.
#include <gtest/gtest.h>

#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

struct Service : HeldLink {
    void pair(uint32_t p) { bench.ram32(CONTEXT + 14, p); }
    void service() { ASSERT_TRUE(bench.call(0x0FACA4)); }
};

TEST_F(Service, WithoutTheActiveBitOnlyThePadsAreCopied)
{
    for (uint8_t flags : {0x00, 0x7F, 0x52}) {
        SCOPED_TRACE(int(flags));
        bench.ram8(LINK_FLAGS, flags);
        bench.ram16(0xFF0140, 0x1234);
        bench.ram16(0xFF0142, 0x5678);
        bench.ram32(0xFFC552, 0xA5A5A5A5);
        pair(0x00120034);
        ASSERT_TRUE(bench.call_keeping(0x0FACA4, {"d7", "", std::nullopt}));
        EXPECT_EQ(bench.peek16(0xFFC54E), 0x1234);
        EXPECT_EQ(bench.peek16(0xFFC550), 0x5678);
        EXPECT_EQ(bench.peek8(LINK_FLAGS), flags);
        EXPECT_EQ(bench.peek32(0xFFC552), 0xA5A5A5A5u);
    }
}

TEST_F(Service, ArmedBitClearRunsOnlyThePoll)
{
    bench.ram8(LINK_FLAGS, 0x90);
    bench.ram32(0xFFC54E, 0x11223344);
    pair(0x00120034);
    service();
    EXPECT_EQ(bench.peek8(LINK_FLAGS), 0x90) << "bit 4 kept";
    EXPECT_EQ(bench.peek32(0xFFC54E), 0x11223344u);
}

// Kinds 0 and 1 alike; the local value of the pair, not the pad, goes to the local record.
TEST_F(Service, PadExchangeUpdatesBothRecordsFromOnePair)
{
    struct Case {
        uint8_t kind, mode;
        uint32_t local, remote;
    };
    for (const Case& c : {Case{0, 0, 0xFFC54E, 0xFFC550}, Case{1, 0, 0xFFC54E, 0xFFC550},
                          Case{0, 1, 0xFFC550, 0xFFC54E}}) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " mode " << int(c.mode));
        bench.ram8(0xFF0051, c.mode);
        bench.ram16(c.local, 0x1000);
        bench.ram16(c.remote, 0x0000);
        bench.ram16(0xFF0140, 0x7700);
        bench.ram8(LINK_FLAGS, static_cast<uint8_t>(0xD0 | c.kind));
        pair(0x00120034);
        service();
        EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x0077) << "the held pad byte sent";
        EXPECT_EQ(bench.peek16(c.local), 0x1202);
        EXPECT_EQ(bench.peek16(c.remote), 0x3434);
        EXPECT_EQ(bench.peek8(0xFFC552), 0x12);
        EXPECT_EQ(bench.peek8(0xFFC553), 0x34);
        EXPECT_EQ(bench.peek8(LINK_FLAGS), 0xC0 | c.kind) << "bit 4 cleared, still armed";
        service();
        EXPECT_EQ(bench.peek16(c.local), 0x1200) << "again: nothing newly pressed";
        EXPECT_EQ(bench.peek16(c.remote), 0x3400);
    }
}

TEST_F(Service, ByteExchangeTouchesOnlyTheHeldBytes)
{
    bench.ram8(LINK_FLAGS, 0xC2);
    bench.ram8(0xFFC554, 0x2F);
    bench.ram32(0xFFC54E, 0x10AA20BB);
    pair(0x002F0041);
    service();
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x002F);
    EXPECT_EQ(bench.peek32(0xFFC54E), 0x2FAA41BBu);
    EXPECT_EQ(bench.peek16(0xFFC552), 0x2F41);
}

TEST_F(Service, NoPairMarksTheExchangeIncomplete)
{
    for (uint8_t flags : {0xC0, 0xC2}) {
        bench.ram8(LINK_FLAGS, flags);
        bench.ram32(0xFFC54E, 0x01020304);
        bench.ram16(0xFFC552, 0x0506);
        pair(0xFFFFFFFF);
        service();
        EXPECT_EQ(bench.peek8(LINK_FLAGS), flags | 0x10);
        EXPECT_EQ(bench.peek32(0xFFC54E), 0x01020304u);
        EXPECT_EQ(bench.peek16(0xFFC552), 0x0506);
    }
}

TEST_F(Service, ClosingExchangeSendsFFFEAndDropsThePair)
{
    bench.ram8(LINK_FLAGS, 0xE3);
    bench.ram32(0xFFC54E, 0x01020304);
    pair(0xFFFFFFFF);
    service();
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0xFFFE);
    EXPECT_EQ(bench.peek8(LINK_FLAGS), 0xE3) << "no retry mark in this kind";
    EXPECT_EQ(bench.peek32(0xFFC54E), 0x01020304u);
}

TEST_F(Service, LinkNotUpStopsTheExchange)
{
    for (uint8_t flags : {0xC2, 0xE3, 0xD0}) {
        bench.ram8(CONTEXT + 2, 0x01);
        bench.ram8(LINK_FLAGS, flags);
        service();
        EXPECT_EQ(bench.peek8(LINK_FLAGS), 0x80) << int(flags);
        EXPECT_EQ(bench.peek8(0xFFC549), 0) << "no error counted";
    }
}

// Errors 1-3 of a connection request state 8, the fourth state 4 with sub-state 12; while the
// latch is set only bit 4 changes.
TEST_F(Service, ErrorsAreCountedOncePerLatch)
{
    bench.ram8(CONTEXT + 8, 0x03);
    bench.ram16(0xFFC540, 0x8044);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        bench.ram16(0xFFC400, 0xFFFF);
        bench.ram8(LINK_FLAGS, 0xC2);
        service();
        EXPECT_EQ(bench.peek8(LINK_FLAGS), 0xD2);
        EXPECT_EQ(bench.peek8(0xFFC549), n);
        EXPECT_EQ(bench.peek8(0xFFC548) & 1, 1);
        EXPECT_EQ(bench.peek16(0xFFC400), n < 4 ? 8 : 4);
        EXPECT_EQ(bench.peek16(0xFFC540), n < 4 ? 0x8044 : 12);
        bench.ram16(0xFFC400, 0xFFFF);
        service();
        EXPECT_EQ(bench.peek8(0xFFC549), n) << "latched: not counted";
        EXPECT_EQ(bench.peek16(0xFFC400), 0xFFFF);
        bench.ram8(0xFFC548, 0);
    }
}

// The exit contract of the service on its three ways out (pads only, poll only, an exchange).
TEST_F(Service, ExitContract)
{
    bench.ram8(LINK_FLAGS, 0x00);
    EXPECT_TRUE(bench.call_keeping(0x0FACA4, {"d7", "", std::nullopt}));
    bench.ram8(LINK_FLAGS, 0x80);
    EXPECT_TRUE(bench.call_keeping(0x0FACA4, {"d0-d1/d7/a0-a1/a5", "", std::nullopt}));
    bench.ram8(LINK_FLAGS, 0xC0);
    pair(0x00010002);
    EXPECT_TRUE(bench.call_keeping(0x0FACA4, {"d0-d1/d7/a0-a1/a5", "", std::nullopt}));
}

TEST_F(Service, FrameCheckAndClose)
{
    struct Case {
        uint8_t before, after;
        uint32_t d0;
    };
    for (const Case& c : {Case{0xD2, 0xD2, 0xFFFFFFFF}, Case{0xC2, 0x82, 0}, Case{0x52, 0x52, 0}}) {
        bench.ram8(LINK_FLAGS, c.before);
        m68k_regs.d[0] = 0x12345678;
        ASSERT_TRUE(bench.call_keeping(0x0FAEC2, {"d0", c.d0 ? "N1 Z0 V0 C0" : "N0 Z1 V0 C0", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], c.d0) << int(c.before);
        EXPECT_EQ(bench.peek8(LINK_FLAGS), c.after) << int(c.before);
    }
    for (auto [before, after] : {std::pair<uint8_t, uint8_t>{0x00, 0x00}, {0x80, 0xE3}, {0x7F, 0x7F}}) {
        bench.ram8(LINK_FLAGS, before);
        ASSERT_TRUE(bench.call_keeping(0x0FAEB0, {"", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(LINK_FLAGS), after) << int(before);
    }
}

TEST_F(Service, DeviceModeByPadCallsTheDriverOnChangesOnly)
{
    bench.ram8(0xFFC546, 0);
    const uint16_t pads[] = {0x1000, 0x1000, 0x0000, 0x0000, 0x1080};
    for (uint16_t p : pads) {
        m68k_regs.d[0] = p;
        ASSERT_TRUE(bench.call(0x0FAF94));
    }
    ASSERT_EQ(lb.driver_calls.size(), 3u);
    EXPECT_EQ(lb.driver_calls[0], (std::pair<uint16_t, uint16_t>{5, 3}));
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(lb.driver_calls[2], (std::pair<uint16_t, uint16_t>{5, 3}));
    EXPECT_EQ(bench.peek8(0xFFC546), 2);
    lb.driver_calls.clear();
    ASSERT_TRUE(bench.call(0x0FAF7C));
    ASSERT_EQ(lb.driver_calls.size(), 2u);
    EXPECT_EQ(lb.driver_calls[0].first, 7);
    EXPECT_EQ(lb.driver_calls[1], (std::pair<uint16_t, uint16_t>{5, 2}));
    EXPECT_EQ(bench.peek8(0xFFC546), 1);
}

TEST_F(Service, WaitAndReconnectTakesALatchedError)
{
    bench.ram8(LINK_FLAGS, 0xE3);
    bench.ram8(0xFFC548, 0x01);
    m68k_regs.sr = 0x2701;
    ASSERT_TRUE(bench.call_keeping(0x0FAE2A, {"d0", "C0", std::nullopt}));
    EXPECT_EQ(bench.peek8(0xFFC548), 0);
    bench.ram8(LINK_FLAGS, 0x63);
    m68k_regs.sr = 0x2701;
    ASSERT_TRUE(bench.call_keeping(0x0FAE2A, {"d0", "C0", std::nullopt}));
}

// On frames: the protocol opened on a silent line: 1,801 waits, each exchange incomplete, then
// the give-up (state 4, sub-state 12, latch) and carry.
TEST(Connection, WaitConnectTimesOutAfterExactlyD7PlusOneWaits)
{
    LinkBench lb;
    ASSERT_TRUE(lb.bench.count_calls(0x0FA73C));
    lb.start(0x0FAE66, [] {
        m68k_regs.d[0] = 0;
        m68k_regs.d[7] = 1800;
    });
    lb.run_until([&] { return lb.returned; }, 1900);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(lb.bench.calls(0x0FA73C), 1801);
    EXPECT_TRUE(lb.at_return.sr & SR_C);
    EXPECT_EQ(lb.at_return.d[7] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(lb.at_return.a[5] & 0xFFFFFF, CONTEXT);
    EXPECT_EQ(lb.bench.peek16(0xFFC400), 4);
    EXPECT_EQ(lb.bench.peek16(0xFFC540), 12);
    EXPECT_EQ(lb.bench.peek8(0xFFC548) & 1, 1);
}

// With the other console answering, the first exchange completes: pad exchange and connected
// mark from then on, carry clear.
TEST(Connection, WaitConnectWithAPeerConnects)
{
    LinkBench lb;
    lb.open_peer(1);
    lb.peer.next_value = [] { return uint16_t{0x7F}; };
    lb.start(0x0FAE66, [] {
        m68k_regs.d[0] = 0;
        m68k_regs.d[7] = 1800;
    });
    int frames = lb.run_until([&] { return lb.returned; }, 1900);
    ASSERT_TRUE(lb.returned);
    EXPECT_LT(frames, 200) << "line bytes " << lb.line.sent_by_console << " peer error " << int(lb.peer.error)
                           << " up " << lb.peer.up << " console error " << int(lb.bench.peek8(CONTEXT + 8));
    EXPECT_FALSE(lb.at_return.sr & SR_C);
    EXPECT_EQ(lb.at_return.d[0], 0u);
    EXPECT_EQ(lb.bench.peek8(LINK_FLAGS) & 0xA3, 0xA0) << "active, connected, kind 0";
    lb.bench.run_frames(20);
    ASSERT_FALSE(lb.peer.pairs.empty());
    EXPECT_EQ(lb.peer.pairs[0], 0x007F007Fu) << "the handshake value each way";
}

} // namespace
