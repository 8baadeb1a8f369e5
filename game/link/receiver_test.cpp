// The receiver alone: blocks fed into the serial receive ring, one data byte a step, checks and
// corrections, the escape layer, the merge of control-code block numbers; and the layouts of
// the receiver, the protocol's exits and tables, the end test and the driver's entry.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

constexpr uint32_t RX_RING = CONTEXT + 204;
constexpr uint32_t PEER_QUEUE = CONTEXT + 90;

struct Receiver : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(use_link(bench));
        reset();
    }
    // A fresh context, receiving enabled.
    void reset(uint32_t context = CONTEXT)
    {
        m68k_regs.a[5] = context;
        m68k_regs.d[0] = 0xFFFF;
        ASSERT_TRUE(bench.call(0x0FF25E));
        bench.ram8(context + 2, 0x40);
    }
    void feed(const std::vector<uint8_t>& bytes, uint32_t context = CONTEXT)
    {
        for (uint8_t v : bytes) {
            m68k_regs.a[4] = context + 204;
            m68k_regs.d[0] = v;
            ASSERT_TRUE(bench.call(0x0FFFA4));
        }
    }
    void step()
    {
        m68k_regs.a[5] = CONTEXT;
        ASSERT_TRUE(bench.call(0x0FF794));
    }
    // The receive-ring read position, in bytes taken.
    unsigned taken() const { return bench.peek16(RX_RING + 2) & 0x7FFF; }
};

TEST_F(Receiver, AnIntactBlockGivesOneDataByteAStep)
{
    LineModel m;
    m.data({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA});
    feed(m.line);
    const unsigned after[8] = {3, 4, 6, 7, 10, 11, 13, 14};
    for (int i = 0; i < 8; ++i) {
        step();
        EXPECT_EQ(taken(), after[i]) << i;
        EXPECT_EQ(ring_bytes(bench, PEER_QUEUE).size(), static_cast<size_t>(i + 1));
    }
    EXPECT_EQ(ring_bytes(bench, PEER_QUEUE), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(bench.peek8(CONTEXT + 161), 0);
    EXPECT_EQ(bench.peek8(CONTEXT + 163), 1);
    EXPECT_EQ(bench.peek16(CONTEXT + 172), 0);
    std::vector<uint8_t> covered(m.line.begin(), m.line.begin() + 14);
    covered.erase(covered.begin() + 8);
    covered.erase(covered.begin() + 1);
    EXPECT_EQ(bench.peek16(CONTEXT + 176), crc_of(covered));
    step(); // the next block's check bytes match
    EXPECT_EQ(ring_bytes(bench, PEER_QUEUE).back(), 0x99);
    EXPECT_EQ(bench.peek16(CONTEXT + 184), 0);
}

TEST_F(Receiver, CorrectionsAndErrors)
{
    // `before` intact blocks come first (the damage is in the block after them); `block` is the
    // rx block number once the damaged block has ended.
    struct Case {
        const char* what;
        int before;
        size_t at;
        uint8_t flip;
        std::vector<uint8_t> queued;
        uint8_t request, reported;
        uint16_t corrected, uncorrectable, mismatches;
        uint8_t block;
    };
    const std::vector<uint8_t> all = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"d2 with one bit", 0, 4, 0x08, all, 0, 0, 1, 0, 0, 1},
        {"a code byte's high nibble", 0, 5, 0x80, all, 0, 0, 1, 0, 0, 1},
        {"d0 with two bits", 0, 0, 0x21, {2, 3, 4, 5, 6, 7, 8}, 0xFE, 0, 0, 1, 0, 1},
        {"the low check byte of block 0", 0, 8, 0x01, all, 0xFF, 0x7F, 0, 0, 1, 1},
        // Block numbers wrap from 127 to 0: the 129th block is block 0 again, the 130th block 1.
        {"d0 of the 129th block with two bits", 128, 0, 0x21, {2, 3, 4, 5, 6, 7, 8}, 0xFE, 0, 0, 1, 0, 1},
        {"the high check byte of the 130th block", 129, 1, 0x04, all, 0xFF, 0, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        LineModel m;
        for (int b = 0; b < c.before; ++b) {
            m.line.clear();
            m.data({0x5A, static_cast<uint8_t>(b), 0x00, 0xC3, 0x11, 0x80, 0x7E, 0x29});
            feed(m.line);
            for (int i = 0; i < 8; ++i)
                step();
            ASSERT_EQ(ring_bytes(bench, PEER_QUEUE).size(), 8u) << "block " << b;
            for (int i = 0; i < 8; ++i) {
                m68k_regs.a[4] = PEER_QUEUE;
                ASSERT_TRUE(bench.call(0x0FFFC2));
            }
        }
        m.line.clear();
        m.data(all);
        m.line[c.at] ^= c.flip;
        feed(m.line);
        for (int i = 0; i < 10; ++i)
            step();
        EXPECT_EQ(ring_bytes(bench, PEER_QUEUE), c.queued);
        EXPECT_EQ(bench.peek8(CONTEXT + 168), c.request);
        EXPECT_EQ(bench.peek8(CONTEXT + 164), c.reported);
        EXPECT_EQ(bench.peek16(CONTEXT + 180), c.corrected);
        EXPECT_EQ(bench.peek16(CONTEXT + 182), c.uncorrectable);
        EXPECT_EQ(bench.peek16(CONTEXT + 184), c.mismatches);
        EXPECT_EQ(bench.peek8(CONTEXT + 163), c.block) << "the block ends at position 13 on every path";
    }
}

// A mismatch in a later block reports the block before it.
TEST_F(Receiver, MismatchReportsThePreviousBlock)
{
    LineModel m;
    for (int i = 0; i < 8 * 5 + 2; ++i)
        m.data(static_cast<uint8_t>(i));
    m.line[4 * 14 + 1] ^= 0x10;
    feed(std::vector<uint8_t>(m.line.begin(), m.line.begin() + 60));
    for (int i = 0; i < 40; ++i)
        step();
    feed(std::vector<uint8_t>(m.line.begin() + 60, m.line.end()));
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_EQ(bench.peek8(CONTEXT + 168), 0xFF);
    EXPECT_EQ(bench.peek8(CONTEXT + 164), 3);
}

TEST_F(Receiver, EscapeLayer)
{
    struct Case {
        std::vector<uint8_t> data;
        std::vector<uint8_t> queued;
        uint8_t sync, request, control, reported, countdown;
    };
    const Case cases[] = {
        {{0x41, 0xFF, 0xFF, 0x42}, {0x41, 0xFF, 0x42}, 0x00, 0, 0, 0, 0},
        {{0xFF, 0xFE, 0x43}, {}, 0x04, 0, 0, 0, 24 - 0},
        {{0xFF, 0x05, 0x00, 0x44}, {}, 0x10, 0xFC, 5, 5, 0},
    };
    for (const Case& c : cases) {
        reset();
        LineModel m;
        m.options = 0;
        bench.ram8(CONTEXT + 3, 0x00);
        m.data(c.data);
        feed(m.line);
        for (size_t i = 0; i < c.data.size() + 2; ++i)
            step();
        EXPECT_EQ(ring_bytes(bench, PEER_QUEUE), c.queued);
        EXPECT_EQ(bench.peek8(CONTEXT + 167), c.sync);
        EXPECT_EQ(bench.peek8(CONTEXT + 168), c.request);
        EXPECT_EQ(bench.peek8(CONTEXT + 165), c.control);
        EXPECT_EQ(bench.peek8(CONTEXT + 164), c.reported);
        EXPECT_EQ(bench.peek8(CONTEXT + 169), c.countdown);
    }
    // An escape byte at the end of one step and its partner in a later one are joined.
    reset();
    bench.ram8(CONTEXT + 3, 0x00);
    feed({0xFF});
    step();
    EXPECT_EQ(bench.peek8(CONTEXT + 167), 0x01);
    feed({0xFF});
    step();
    EXPECT_EQ(ring_bytes(bench, PEER_QUEUE), (std::vector<uint8_t>{0xFF}));
    bench.ram8(CONTEXT + 2, 0x00);
    feed({0x33});
    step();
    EXPECT_EQ(ring_bytes(bench, RX_RING), (std::vector<uint8_t>{0x33})) << "receiving off takes nothing";
}

TEST_F(Receiver, ControlNumbersMergeOnceTheOwnCodeIsSent)
{
    struct Case {
        uint8_t sent, own, peer, after;
    };
    // The window's edges: 64 blocks apart the lower number is the later one, 63 apart the higher.
    for (const Case& c : {Case{0x20, 10, 5, 10}, Case{0x20, 5, 10, 10}, Case{0x20, 2, 126, 2}, Case{0x20, 126, 2, 2},
                          Case{0x20, 7, 7, 7}, Case{0x00, 9, 4, 4}, Case{0x20, 10, 74, 10}, Case{0x20, 10, 73, 73},
                          Case{0x20, 74, 10, 10}, Case{0x20, 73, 10, 73}}) {
        bench.ram8(CONTEXT + 167, c.sent);
        bench.ram8(CONTEXT + 164, c.own);
        bench.ram8(CONTEXT + 165, c.peer);
        ASSERT_TRUE(bench.call(0x0FF760));
        EXPECT_EQ(bench.peek8(CONTEXT + (c.sent ? 165 : 164)), c.after) << int(c.own) << " " << int(c.peer);
    }
}

// The receiver's parse, positions and code paths from $0FF7FE up to $0FF8D0; the protocol's
// exits, role 1's dispatcher and both tables; the end test; the driver's entry.
TEST_F(Receiver, LayoutsOfTheReceiverExitsAndEntries)
{
    // Options $85 in one context and 0 in another, each with an uncorrectable code byte (the
    // early return) and a check byte off in block 1.
    const uint32_t contexts[2] = {CONTEXT, 0xFFD800};
    for (int k = 0; k < 2; ++k) {
        uint8_t options = k ? 0x00 : 0x85;
        reset(contexts[k]);
        bench.ram8(contexts[k] + 3, options);
        LineModel m;
        m.options = options;
        m.data({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        m.line[2] ^= 0xF0;
        m.line[15] ^= 0x01;
        feed(m.line, contexts[k]);
    }
    kit::LayoutRecorder layout(0x0FF7FE);
    for (int i = 0; i < 14; ++i) {
        for (uint32_t context : contexts) {
            layout.restart(0x0FF7FE);
            m68k_regs.a[5] = context;
            ASSERT_TRUE(bench.call(0x0FF7FE));
        }
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FF7FE, 0x0FF84E), "");
    EXPECT_EQ(layout.tiles(0x0FF854, 0x0FF8D0), "");
}

TEST_F(Receiver, LayoutsOfTheProtocolExitsAndTheEndTest)
{
    kit::LayoutRecorder layout(0x0FF3C4);
    // Role 1's dispatcher: its start into the drain, a time-out, an abort and a close.
    for (uint16_t state : {0x0100, 0x0104, 0x0104, 0x0120, 0x011C}) {
        bench.ram8(CONTEXT + 2, 0x80);
        bench.ram16(CONTEXT + 6, state == 0x0104 && layout.steps().size() > 40 ? 0 : 5);
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = state;
        layout.restart(0x0FF3C4);
        ASSERT_TRUE(bench.call(0x0FF3C4));
    }
    for (uint8_t sync : {0x00, 0x30, 0x20, 0x0C, 0x08}) {
        for (uint8_t flags : {0x10, 0x00}) {
            bench.ram8(CONTEXT + 2, flags);
            bench.ram8(CONTEXT + 167, sync);
            bench.ram8(CONTEXT + 169, 0xFF);
            layout.restart(0x0FF6B4);
            ASSERT_TRUE(bench.call(0x0FF6B4));
        }
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FF3A0, 0x0FF3C4), "");
    EXPECT_EQ(layout.tiles(0x0FF3C4, 0x0FF3D2), "");
    EXPECT_EQ(layout.tiles(0x0FF5A8, 0x0FF5C8), "");
    EXPECT_EQ(layout.tiles(0x0FF578, 0x0FF5A8), "");
    EXPECT_EQ(layout.tiles(0x0FF6B4, 0x0FF6F2), "");
}

TEST_F(Receiver, LayoutOfTheDriverEntryAndTheDialWaits)
{
    kit::LayoutRecorder layout(0x0FD80E);
    for (uint32_t n : {16u, 6u, 11u, 9u}) {
        layout.restart(0x0FD80E);
        m68k_regs.d[0] = n;
        ASSERT_TRUE(bench.call(0x0FD80E));
    }
    layout.restart(0x0FD82E);
    ASSERT_TRUE(bench.call(0x0FD82E));
    layout.restart(0x0FF216);
    m68k_regs.d[0] = 2;
    ASSERT_TRUE(bench.call(0x0FF216));
    layout.restart(0x0FF226);
    ASSERT_TRUE(bench.call(0x0FF226));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FD80E, 0x0FD834), "");
    EXPECT_EQ(layout.tiles(0x0FF216, 0x0FF24E), "") << "the wait's forms end at $0FF24E";
}

} // namespace

namespace {

// The registers each routine may change, and what else it leaves: a table over the routines
// whose contracts the other tests do not already check.
TEST(LinkContracts, RoutinesChangeOnlyTheirRegisters)
{
    struct Case {
        const char* name;
        uint32_t address;
        const char* changes;
        const char* flags;
    };
    const Case cases[] = {
        {"tx byte", 0x0FFA48, "d1-d2/a0-a1/a4", "C0"},
        {"rx step", 0x0FF794, "d0-d1/a0-a1/a4", ""},
        {"rx parse", 0x0FF7FE, "d0-d1/a0-a1/a4", ""},
        {"exchange done", 0x0FF6B4, "d0", ""},
        {"pair take", 0x0FF6F2, "d0-d2/a0-a1/a4", ""},
        {"arm flush", 0x0FFA3C, "d0", ""},
        {"rx control", 0x0FF760, "d0", ""},
        {"sense high", 0x0FEDFA, "d0", ""},
        {"sense low", 0x0FEE52, "d0", ""},
        {"line 1 low", 0x0FED7C, "", ""},
        {"line 1 high", 0x0FED9A, "", ""},
        {"select", 0x0FF004, "", ""},
        {"reset regs", 0x0FEC3A, "", ""},
        {"serial open", 0x0FFE92, "d0/a1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = 0xFFFF;
        ASSERT_TRUE(b.call(0x0FF25E));
        b.ram8(CONTEXT + 2, 0x70);
        for (uint8_t v : {0x41, 0xFF, 0x12}) {
            m68k_regs.a[4] = CONTEXT + 204;
            m68k_regs.d[0] = v;
            ASSERT_TRUE(b.call(0x0FFFA4));
            m68k_regs.a[4] = CONTEXT + 90;
            ASSERT_TRUE(b.call(0x0FFFA4));
            m68k_regs.a[4] = CONTEXT + 20;
            ASSERT_TRUE(b.call(0x0FFFA4));
        }
        for (int r = 0; r < 7; ++r)
            m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(r + 1);
        m68k_regs.d[0] = 0x12345641;
        m68k_regs.d[2] = 0x00001234;
        m68k_regs.a[0] = 0x00A0A0A0;
        m68k_regs.a[4] = 0x00A4A4A4;
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.sr = 0x2300;
        EXPECT_TRUE(b.call_keeping(c.address, {c.changes, c.flags, std::nullopt}));
        EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2300) << "the caller's mask back";
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0x1234u);
    }
}

} // namespace

namespace {

// The step's instructions fill $0FF326 up to role 0's dispatcher: the guard, the inactive link,
// both roles, a state that stays and one that fails.
TEST(StepLayout, FillsTheStepsAddresses)
{
    GuestBench b;
    ASSERT_TRUE(use_link(b));
    m68k_regs.a[5] = CONTEXT;
    m68k_regs.d[0] = 0xFFFF;
    ASSERT_TRUE(b.call(0x0FF25E));
    struct Case {
        uint8_t flags;
        uint16_t state, timer;
    };
    const Case cases[] = {{0x01, 0, 0}, {0x00, 0, 0}, {0x80, 0x0000, 0}, {0x80, 0x0100, 0}, {0xF0, 0x0104, 0}};
    kit::LayoutRecorder layout(0x0FF326);
    for (const Case& c : cases) {
        b.ram8(CONTEXT + 2, c.flags);
        b.ram16(CONTEXT + 4, c.state);
        b.ram16(CONTEXT + 6, c.timer);
        b.ram8(CONTEXT + 8, 0);
        m68k_regs.a[5] = CONTEXT;
        layout.restart(0x0FF326);
        ASSERT_TRUE(b.call(0x0FF326));
    }
    EXPECT_EQ(b.peek8(CONTEXT + 8), 1) << "the last case failed";
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FF326, 0x0FF360), "");
}

} // namespace
