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

struct Layout : HeldLink {};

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

// The call's routines and the exchange's: each branch once, their callees standing in.
TEST_F(Layout, CallAndExchangeRoutinesFitTheirAddresses)
{
    for (uint32_t at : {0x0FAA04u, 0x0FA73Cu, 0x0FAE66u, 0x0FB00Cu, 0x0FAEB0u, 0x0FAE42u, 0x0FAF2Eu, 0x0FAA10u,
                        0x0FAA9Eu, 0x0FAE2Au, 0x0FAB30u})
        bench.stand_in(at, nullptr);
    int tick = 0;
    uint16_t outcome = 0xFFFF;
    int outcome_at = 1;
    bench.stand_in(0x0FA73C, [&] {
        if (++tick == outcome_at)
            m68k_write16(0xFFFF0E, outcome);
    });
    ASSERT_TRUE(bench.rom().longs(0x0FBE8C, {0x200003, 0x205503, 0x20AA03}));
    kit::LayoutRecorder layout(0x0FB380);
    auto dial = [&](uint16_t result, int at_tick, uint8_t flag, uint8_t count) {
        outcome = result;
        outcome_at = at_tick;
        tick = 0;
        bench.ram8(0xFFC501, flag);
        bench.ram8(0xFFC502, count);
        layout.restart(0x0FB380);
        ASSERT_TRUE(bench.call(0x0FB380));
    };
    dial(0xFFFF, 2881, 1, 3); // late
    dial(0xFFFF, 3, 2, 1);    // early, no redial
    dial(0xFFFF, 1, 1, 1);    // early, the last attempt
    dial(0x0001, 2, 1, 1);    // connected: into the link start
    auto carry = [&](uint32_t at, bool set) {
        bench.stand_in(at, [set] { m68k_regs.sr = static_cast<uint16_t>(set ? (m68k_regs.sr | SR_C) : (m68k_regs.sr & ~SR_C)); });
    };
    carry(0x0FAE66, true);
    layout.restart(0x0FB3F0);
    ASSERT_TRUE(bench.call(0x0FB3F0));
    carry(0x0FAF2E, false);
    layout.restart(0x0FB490);
    ASSERT_TRUE(bench.call(0x0FB490));
    carry(0x0FAF2E, true);
    layout.restart(0x0FB490);
    ASSERT_TRUE(bench.call(0x0FB490));
    for (uint8_t mode : {0, 2}) {
        bench.ram8(0xFF0051, mode);
        layout.restart(0x0FB4A4);
        ASSERT_TRUE(bench.call(0x0FB4A4));
    }
    carry(0x0FAF2E, false);
    layout.restart(0x0FB4A4);
    ASSERT_TRUE(bench.call(0x0FB4A4));
    // The identification's outcomes: accepted, refused (kind "0" and peer 0; peer 1).
    for (uint32_t d0 : {0u, 0xFFFFFFFFu}) {
        bench.stand_in(0x0FB00C, [d0] { m68k_regs.d[0] = d0; });
        for (uint8_t peer : {0, 1}) {
            bench.ram8(0xFFC547, peer);
            layout.restart(0x0FB42C);
            ASSERT_TRUE(bench.call(0x0FB42C));
        }
    }
    for (bool ok : {false, true}) {
        carry(0x0FAE42, !ok);
        layout.restart(0x0FB47C);
        ASSERT_TRUE(bench.call(0x0FB47C));
    }
    layout.restart(0x0FB4DA);
    ASSERT_TRUE(bench.call(0x0FB4DA));
    layout.restart(0x0FB83A);
    ASSERT_TRUE(bench.call(0x0FB83A));
    // The exchange: a reconnection that failed, a link error, equal directions, a kind-"1"
    // cartridge sending the slot the peer names, a kind-"0" cartridge.
    struct Case {
        bool reconnected, error;
        uint8_t peer_flag, digit;
    };
    for (const Case& c : {Case{false, false, 0, '0'}, Case{true, true, 0, '0'}, Case{true, false, 0, '0'},
                          Case{true, false, 1, '1'}, Case{true, false, 1, '0'}}) {
        carry(0x0FAE2A, !c.reconnected);
        bench.stand_in(0x0FB00C, [c] {
            m68k_write8(0xFFC548, c.error ? 1 : 0);
            m68k_write8(0xFF5400, c.peer_flag);
            m68k_write8(0xFF5402, 2);
        });
        rom_image[0x0001C5] = c.digit;
        bench.ram8(0xFFC580, 0);
        bench.ram32(0xFFC588, 0x200003);
        layout.restart(0x0FBFB4);
        ASSERT_TRUE(bench.call(0x0FBFB4));
    }
    rom_image[0x0001C5] = '0';
    for (uint8_t flag : {0, 1}) {
        bench.ram8(0xFFC580, flag);
        layout.restart(0x0FBF88);
        ASSERT_TRUE(bench.call(0x0FBF88));
    }
    layout.restart(0x0FBF9C);
    ASSERT_TRUE(bench.call(0x0FBF9C));
    EXPECT_EQ(own_errors(layout), "");
    EXPECT_EQ(layout.tiles(0x0FB380, 0x0FB47C), "");
    EXPECT_EQ(layout.tiles(0x0FB47C, 0x0FB4C8), "");
    EXPECT_EQ(layout.tiles(0x0FB4DA, 0x0FB4E6), "");
    EXPECT_EQ(layout.tiles(0x0FB83A, 0x0FB848), "");
    EXPECT_EQ(layout.tiles(0x0FBF88, 0x0FC068), "");
}

} // namespace
