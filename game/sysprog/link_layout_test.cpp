// Layout of the link service, the connection routines and the block transfer: every branch run
// once with a recorder attached, the forms' lengths filling the addresses between the entries.
// A V-blank wait stands in as the exchange of one frame (the pair's peer byte and the
// incomplete mark) so the loops run outside the frame scheduler.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

// The recorder's faults inside the system program (the link's own code has its own checks).
std::string own_errors(const kit::LayoutRecorder& r)
{
    std::string out, all = r.errors();
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end - at);
        size_t dollar = line.find('$');
        uint32_t address = dollar == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(dollar + 1, 6), nullptr, 16));
        if (address >= 0x0FA000 && address < 0x0FD000)
            out += line + "\n";
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
}

struct Layout : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    void SetUp() override
    {
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = 0;
        ASSERT_TRUE(bench.call(0x0FF25E));
        bench.ram8(CONTEXT + 2, 0x81);
    }
};

TEST_F(Layout, ServiceAndExchangesFillTheirAddresses)
{
    kit::LayoutRecorder layout(0x0FACA4);
    auto service = [&](uint8_t flags, uint8_t context_flags, uint8_t error, uint32_t pair, uint8_t mode = 0) {
        bench.ram8(LINK_FLAGS, flags);
        bench.ram8(CONTEXT + 2, context_flags);
        bench.ram8(CONTEXT + 8, error);
        bench.ram32(CONTEXT + 14, pair);
        bench.ram8(0xFF0051, mode);
        layout.restart(0x0FACA4);
        ASSERT_TRUE(bench.call(0x0FACA4));
    };
    service(0x00, 0x81, 0, 0);
    service(0x80, 0x81, 0, 0);
    for (uint8_t kind : {0, 1, 2}) {
        service(static_cast<uint8_t>(0xC0 | kind), 0x81, 0, 0x00120034);
        service(static_cast<uint8_t>(0xC0 | kind), 0x81, 0, 0x00120034, 1);
        service(static_cast<uint8_t>(0xC0 | kind), 0x81, 0, 0xFFFFFFFF);
    }
    service(0xC3, 0x81, 0, 0x00120034);
    for (uint8_t kind : {0, 2, 3})
        service(static_cast<uint8_t>(0xC0 | kind), 0x01, 0, 0);
    bench.ram8(0xFFC549, 0);
    for (uint8_t kind : {0, 2, 3, 0}) {
        bench.ram8(0xFFC548, 0);
        service(static_cast<uint8_t>(0xC0 | kind), 0x81, 1, 0);
    }
    service(0xC0, 0x81, 1, 0);
    EXPECT_EQ(own_errors(layout), "");
    EXPECT_EQ(layout.tiles(0x0FACA4, 0x0FAE2A), "");
}

TEST_F(Layout, ConnectionRoutinesFitTheirAddresses)
{
    // The V-blank wait: the frame's exchange incomplete `incomplete` times, then complete.
    int incomplete = 0;
    bench.stand_in(0x0FA73C, [&] {
        if (incomplete-- > 0)
            m68k_write8(LINK_FLAGS, static_cast<uint8_t>(m68k_read8(LINK_FLAGS) | 0x10));
    });
    kit::LayoutRecorder layout(0x0FAE66);
    m68k_regs.d[0] = 0;
    m68k_regs.d[7] = 1;
    incomplete = 5;
    ASSERT_TRUE(bench.call(0x0FAE66)); // runs out: the give-up
    layout.restart(0x0FAE66);
    m68k_regs.d[7] = 3;
    incomplete = 1;
    ASSERT_TRUE(bench.call(0x0FAE66)); // connects at the second wait
    // The reconnecting entries, each into the wait (complete at once).
    for (uint32_t entry : {0x0FAE42u, 0x0FAE54u}) {
        layout.restart(entry);
        incomplete = 0;
        ASSERT_TRUE(bench.call(entry));
    }
    // Wait and reconnect: inactive, latched, and kind 0 (into the long reconnection).
    struct Case {
        uint8_t flags, latch;
    };
    for (const Case& c : {Case{0x00, 0}, Case{0x83, 1}, Case{0x80, 0}}) {
        bench.ram8(LINK_FLAGS, c.flags);
        bench.ram8(0xFFC548, c.latch);
        layout.restart(0x0FAE2A);
        ASSERT_TRUE(bench.call(0x0FAE2A));
    }
    for (uint8_t flags : {0x00, 0x80}) {
        bench.ram8(LINK_FLAGS, flags);
        layout.restart(0x0FAEB0);
        ASSERT_TRUE(bench.call(0x0FAEB0));
    }
    for (uint8_t flags : {0x00, 0xD2, 0xC2}) {
        bench.ram8(LINK_FLAGS, flags);
        layout.restart(0x0FAEC2);
        ASSERT_TRUE(bench.call(0x0FAEC2));
    }
    // The driver's outcome: failed, then connected.
    for (uint16_t outcome : {0xFFFF, 0x0001}) {
        lb.on_tick = nullptr;
        bench.stand_in(0x0FD80E, [&, outcome] {
            m68k_write16(0xFFFF0E, outcome);
            m68k_write16(0xFFFF14, 1);
        });
        layout.restart(0x0FAF2E);
        m68k_regs.d[0] = 1;
        ASSERT_TRUE(bench.call(0x0FAF2E));
    }
    layout.restart(0x0FAF7C);
    ASSERT_TRUE(bench.call(0x0FAF7C));
    for (uint16_t pad : {0x1000, 0x1000, 0x0000}) {
        layout.restart(0x0FAF94);
        m68k_regs.d[0] = pad;
        ASSERT_TRUE(bench.call(0x0FAF94));
    }
    EXPECT_EQ(own_errors(layout), "");
    // The branch back of the wait-and-reconnect loop (kind not 0) only runs while the V-blank
    // changes the flags; $0FAE40.
    EXPECT_EQ(layout.tiles(0x0FAE2A, 0x0FAEC2, {{0x0FAE40, 0x0FAE42}}), "");
    EXPECT_EQ(layout.tiles(0x0FAEC2, 0x0FAEE8), "");
    // The poll's loops back (no outcome yet, connected without $FFFF14) likewise: $0FAF3E and
    // $0FAF46.
    EXPECT_EQ(layout.tiles(0x0FAF2E, 0x0FAF52, {{0x0FAF40, 0x0FAF42}, {0x0FAF46, 0x0FAF48}}), "");
    EXPECT_EQ(layout.tiles(0x0FAF7C, 0x0FAFB4), "");
}

TEST_F(Layout, TransferFillsItsAddresses)
{
    ASSERT_TRUE(bench.rom().words(0x0001C2, {0x4B56}));
    ASSERT_TRUE(bench.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
    // The frame's exchange: the next peer byte, or (with `incomplete`) nothing.
    std::deque<uint8_t> peer;
    int incomplete = 0;
    bool latch = false;
    bench.stand_in(0x0FA73C, [&] {
        uint8_t f = m68k_read8(LINK_FLAGS);
        if (incomplete > 0) {
            incomplete -= 1;
            m68k_write8(LINK_FLAGS, static_cast<uint8_t>(f | 0x50));
            if (latch)
                m68k_write8(0xFFC548, 1);
            return;
        }
        m68k_write8(LINK_FLAGS, static_cast<uint8_t>((f | 0x40) & ~0x10));
        uint8_t b = 0x2F;
        if (!peer.empty()) {
            b = peer.front();
            peer.pop_front();
        }
        m68k_write8(0xFFC553, b);
    });
    kit::LayoutRecorder layout(0x0FB00C);
    auto transfer = [&](uint8_t mode, std::vector<uint8_t> bytes, uint16_t send_end = 3) {
        peer.assign(bytes.begin(), bytes.end());
        bench.ram8(LINK_FLAGS, 0x80);
        bench.ram8(0xFFC548, 0);
        bench.ram8(0xFFC557, mode);
        bench.ram32(0xFFC566, 0xFF5400);
        bench.ram32(0xFFC56A, 0xFF4000);
        bench.ram16(0xFFC560, send_end);
        bench.ram16(0xFFC55C, 0);
        layout.restart(0x0FB00C);
        ASSERT_TRUE(bench.call(0x0FB00C));
    };
    incomplete = 1;
    transfer(0, {0x00, 0x2F, 0x2F, 0x4B, 0x56, 'X', '1', 0, 0, 0, 7, 0});  // kind 1: word +6
    transfer(0, {0x2F, 0x4B, 0x56, 'X', '0', 0, 0, 0, 0, 0});              // kind 0
    transfer(0, {0x2F, 0x4B, 0x57, 'X', '0', 0, 0, 0, 0, 0});              // refused
    transfer(3, {0x2F, 0x2F, 0, 0, 0, 0, 3, 1, 2, 3, 4});                  // header and data
    transfer(3, {0x2F, 1, 0, 0, 0, 3});                                    // a bad header
    transfer(3, std::vector<uint8_t>(302, 0x00), 100);                     // no sync, 240 passes
    incomplete = 1;
    latch = true;
    transfer(3, {});                                                       // a link error
    EXPECT_EQ(own_errors(layout), "");
    EXPECT_EQ(layout.tiles(0x0FB00C, 0x0FB0B2), "");
    EXPECT_EQ(layout.tiles(0x0FB0BC, 0x0FB242, {{0x0FB0CA, 0x0FB0CE}}), "");
}

} // namespace
