// The block transfer: the identification (mode 0) with the other console over the link, the
// header of modes 1-3 with hostile ranges, the sync count, the send side's resume point.
#include <gtest/gtest.h>

#include <vector>

#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

void identity(GuestBench& b, uint16_t word)
{
    ASSERT_TRUE(b.rom().words(0x0001C2, {word}));
    ASSERT_TRUE(b.rom().bytes(0x0001C4, {'X'}));
    ASSERT_TRUE(b.rom().bytes(0x0001C6, {0x01, 0x02}));
    ASSERT_TRUE(b.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
}

struct Identification {
    LinkBench lb;
    PeerStream peer;
    uint32_t d0 = 0;
    Identification(uint16_t word, const std::vector<uint8_t>& peer_block)
    {
        identity(lb.bench, word);
        lb.bench.ram16(0xFFC586, 0x0003);
        lb.bench.ram8(0xFFC547, 0xA5);
        lb.bench.ram16(0xFFC584, 0xA5A5);
        peer.bytes = peer_block;
        peer.attach(lb.peer);
        lb.run_connected([this] {
            m68k_write8(0xFFC557, 0);
            jsr(0x0FB00C);
            d0 = m68k_regs.d[0];
        });
        lb.run_until([&] { return lb.returned; }, 600);
        EXPECT_TRUE(lb.returned);
    }
};

TEST(Transfer, IdentificationAcceptsAnEqualHeaderWord)
{
    Identification t(0x4B56, {0x4B, 0x56, 'Y', '1', 0x11, 0x22, 0x00, 0x07, 0xEE});
    EXPECT_EQ(t.d0, 0u);
    EXPECT_EQ(t.lb.bench.peek8(0xFFC547), 1) << "the peer's digit - $30";
    EXPECT_EQ(t.lb.bench.peek16(0xFFC584), 0x0007) << "its word +6, kind 1";
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(t.lb.bench.peek8(0xFF5400 + i), (std::vector<uint8_t>{0x4B, 0x56, 'Y', '1', 0x11, 0x22, 0x00, 0x07, 0xEE}[i]))
            << i;
    std::vector<uint8_t> sent(t.peer.received.begin(), t.peer.received.begin() + std::min<size_t>(8, t.peer.received.size()));
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x4B, 0x56, 'X', '0', 0x01, 0x02, 0x00, 0x03})) << "this console's block";
    EXPECT_EQ(t.lb.bench.peek8(0xFFC556), 0xC7) << "both sides done, synchronised, data both ways";
    EXPECT_EQ(t.lb.bench.peek8(LINK_FLAGS) & 3, 0) << "back to the pad exchange";
}

TEST(Transfer, IdentificationRefusesAnotherHeaderWord)
{
    Identification t(0x4B56, {0x4B, 0x57, 'Y', '1', 0x11, 0x22, 0x00, 0x07, 0xEE});
    EXPECT_EQ(t.d0, 0xFFFFFFFFu);
    EXPECT_EQ(t.lb.bench.peek8(0xFFC547), 0xA5) << "peer kind unchanged";
    EXPECT_EQ(t.lb.bench.peek16(0xFFC584), 0xA5A5);
}

// Mode 3 into the four-byte request block at $FF5400: a range from the peer's header that is
// empty or leaves the block fails the receive side and stores nothing.
TEST(Transfer, HeaderRangesStayInsideTheReceiveBuffer)
{
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> stream;
        bool ok;
    };
    const Case cases[] = {
        {"whole block", 3, {0, 0, 0, 0, 3, 0x11, 0x22, 0x33, 0x44}, true},
        {"start after end", 3, {0, 0, 3, 0, 1, 0x11, 0x22, 0x33}, false},
        {"end past the block", 3, {0, 0, 0, 0, 4, 0x11, 0x22, 0x33, 0x44, 0x55}, false},
        {"a negative offset", 3, {0, 0xFF, 0xF0, 0xFF, 0xFF, 0x11}, false},
        {"first byte not 0", 3, {1, 0, 0, 0, 3, 0x11, 0x22, 0x33, 0x44}, false},
        {"slot image one past", 2, {0, 0, 0, 0x2A, 0x80, 0x11}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkBench lb;
        identity(lb.bench, 0x4B56);
        lb.bench.ram_fill(0xFF4000, 0x3000, 0xA5);
        PeerStream peer;
        peer.bytes = c.stream;
        peer.attach(lb.peer);
        const uint8_t mode = c.mode;
        lb.run_connected([mode] {
            m68k_write8(0xFFC557, mode);
            m68k_write32(0xFFC56A, 0xFF4000);
            m68k_write32(0xFFC566, 0xFF5400);
            m68k_write16(0xFFC560, 3);
            m68k_write16(0xFFC55C, 0);
            jsr(0x0FB00C);
        });
        lb.run_until([&] { return lb.returned; }, 400);
        ASSERT_TRUE(lb.returned);
        EXPECT_EQ(lb.bench.peek8(0xFFC556) & 0x48, c.ok ? 0x40 : 0x48);
        for (uint32_t a = 0xFF4004; a < 0xFF7000; ++a) {
            if (a < 0xFF5400 || a >= 0xFF5404) {
                ASSERT_EQ(lb.bench.peek8(a), 0xA5) << std::hex << a;
            }
        }
        EXPECT_EQ(lb.bench.peek32(0xFF5400), c.ok ? 0x11223344u : 0xA5A5A5A5u);
    }
}

struct Steps : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    void receive(uint8_t byte)
    {
        bench.ram8(0xFFC553, byte);
        m68k_regs.a[5] = 0xFFC556;
        ASSERT_TRUE(bench.call(0x0FB0CE));
    }
};

TEST_F(Steps, ThreeHundredExchangesWithoutTheSyncKeepTheSideOpen)
{
    bench.ram8(0xFFC556, 0);
    bench.ram16(0xFFC558, 300);
    for (int n = 0; n < 300; ++n)
        receive(0x00);
    EXPECT_EQ(bench.peek8(0xFFC556), 0x00);
    EXPECT_EQ(bench.peek16(0xFFC558), 0);
    receive(0x2E);
    EXPECT_EQ(bench.peek8(0xFFC556), 0x48) << "the 301st fails it";
    receive(0x2F);
    EXPECT_EQ(bench.peek8(0xFFC556), 0x48) << "a finished side takes nothing";
}

TEST_F(Steps, SyncBytesBeforeTheFirstAreSkippedAfterItStored)
{
    bench.ram8(0xFFC557, 0);
    bench.ram8(0xFFC556, 0);
    bench.ram16(0xFFC558, 300);
    bench.ram16(0xFFC55E, 2);
    bench.ram32(0xFFC566, 0xFF5400);
    bench.ram32(0xFF5400, 0);
    for (uint8_t b : {0x2F, 0x2F, 0x2F, 0x10, 0x2F})
        receive(b);
    EXPECT_EQ(bench.peek8(0xFFC556), 0x05);
    EXPECT_EQ(bench.peek16(0xFF5400), 0x102F);
    receive(0x30);
    EXPECT_EQ(bench.peek8(0xFFC556), 0x45) << "the end index is the last";
    EXPECT_EQ(bench.peek32(0xFF5400), 0x102F3000u);
}

TEST_F(Steps, TheResumePointFollowsSixtyFourBehind)
{
    struct Case {
        uint16_t index, resume;
    };
    for (const Case& c : {Case{63, 0x1234}, Case{64, 0}, Case{100, 36}}) {
        bench.ram8(0xFFC557, 1);
        bench.ram8(0xFFC556, 0x02);
        bench.ram16(0xFFC55A, c.index);
        bench.ram16(0xFFC55C, 0x1234);
        bench.ram16(0xFFC560, 0x2A7F);
        bench.ram32(0xFFC56A, 0xFF4000);
        bench.ram8(0xFF4000 + c.index, 0x5A);
        m68k_regs.a[5] = 0xFFC556;
        ASSERT_TRUE(bench.call(0x0FB184));
        EXPECT_EQ(bench.peek16(0xFFC55C), c.resume) << c.index;
        EXPECT_EQ(bench.peek8(0xFFC554), 0x5A);
        EXPECT_EQ(bench.peek16(0xFFC55A), c.index + 1);
    }
    // The byte after the end index finishes the side.
    bench.ram8(0xFFC556, 0x02);
    bench.ram16(0xFFC55A, 0x2A80);
    ASSERT_TRUE(bench.call(0x0FB184));
    EXPECT_EQ(bench.peek8(0xFFC556), 0x82);
}

TEST_F(Steps, HeaderSentInOrderThenData)
{
    bench.ram8(0xFFC557, 2);
    bench.ram8(0xFFC556, 0x00);
    bench.ram16(0xFFC564, 0);
    bench.ram16(0xFFC55A, 0x0123);
    bench.ram16(0xFFC560, 0x2A7F);
    bench.ram32(0xFFC56A, 0xFF4000);
    bench.ram8(0xFF4123, 0x77);
    std::vector<uint8_t> sent;
    for (int n = 0; n < 6; ++n) {
        m68k_regs.a[5] = 0xFFC556;
        ASSERT_TRUE(bench.call(0x0FB184));
        sent.push_back(bench.peek8(0xFFC554));
    }
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x00, 0x01, 0x23, 0x2A, 0x7F, 0x77}));
}

} // namespace
