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
    // The driver's outcome: failed, then connected. The driver hands operation 1 over; the
    // device ends it at the wait's first poll (the link then up and found by the tick).
    for (uint16_t outcome : {0xFFFF, 0x0001}) {
        lb.on_tick = nullptr;
        bool answered = false;
        bench.log().tap([&answered, outcome](const Access& a) {
            if (answered || a.address != 0xFFFF0E || a.write() || m68k_peek8(0xFFFF0D) != 1)
                return;
            answered = true;
            m68k_poke16(0xFFFF0E, outcome);
            m68k_poke16(0xFFFF0C, 0);
            if (outcome == 1) {
                m68k_poke8(0xFFFF34, 1);
                m68k_poke16(0xFFFF14, 1);
            }
        });
        layout.restart(0x0FAF2E);
        m68k_regs.d[0] = 1;
        ASSERT_TRUE(bench.call(0x0FAF2E));
        bench.log().tap(nullptr);
        EXPECT_TRUE(answered);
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
    FrameExchange frames;
    frames.install(bench);
    kit::LayoutRecorder layout(0x0FB00C);
    auto transfer = [&](uint8_t mode, std::vector<uint8_t> bytes, uint16_t send_end = 3) {
        frames.peer.assign(bytes.begin(), bytes.end());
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
    frames.incomplete = 1;
    transfer(0, {0x00, 0x2F, 0x2F, 0x4B, 0x56, 'X', '1', 0, 0, 0, 7, 0});  // kind 1: word +6
    transfer(0, {0x2F, 0x4B, 0x56, 'X', '0', 0, 0, 0, 0, 0});              // kind 0
    transfer(0, {0x2F, 0x4B, 0x57, 'X', '0', 0, 0, 0, 0, 0});              // refused
    transfer(3, {0x2F, 0x2F, 0, 0, 0, 0, 3, 1, 2, 3, 4});                  // header and data
    transfer(3, {0x2F, 1, 0, 0, 0, 3});                                    // a bad header
    transfer(3, std::vector<uint8_t>(302, 0x00), 100);                     // no sync, 240 passes
    frames.incomplete = 1;
    frames.latch = true;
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
    // The device ends the dial's operation with the outcome (busy cleared).
    bench.stand_in(0x0FA73C, [&] {
        if (++tick == outcome_at) {
            m68k_write16(0xFFFF0E, outcome);
            m68k_write16(0xFFFF0C, 0);
        }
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
    auto carry = [&](uint32_t at, bool set) {
        bench.stand_in(at, [set] { m68k_regs.sr = static_cast<uint16_t>(set ? (m68k_regs.sr | SR_C) : (m68k_regs.sr & ~SR_C)); });
    };
    carry(0x0FAE66, false);
    dial(0x0001, 2, 1, 1); // connected: into the link start, the first exchange made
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

namespace {

// The sub-states after the identification, the open line, the resume after an error, and
// states 8 and 12: every branch once, their callees standing in but the link driver, which
// runs as built.
TEST_F(Layout, SubStatesAndTransferStatesFitTheirAddresses)
{
    for (uint32_t at : {0x0FAA88u, 0x0FAA9Eu, 0x0FAA8Eu, 0x0FAA10u, 0x0FAEB0u, 0x0FAF7Cu, 0x0FAF94u,
                        0x0FF25Eu, 0x0FC068u, 0x0FBFB4u, 0x0FAB30u, 0x0FA234u, 0x0FA604u, 0x0FAA68u, 0x0FA822u,
                        0x0FA316u, 0x0FA2E6u, 0x0FA5BCu, 0x0FBF88u, 0x0FBF9Cu})
        bench.stand_in(at, nullptr);
    bench.stand_in(0x0FA73C, nullptr);
    auto carry = [&](uint32_t at, bool set) {
        bench.stand_in(at, [set] { m68k_regs.sr = static_cast<uint16_t>(set ? (m68k_regs.sr | SR_C) : (m68k_regs.sr & ~SR_C)); });
    };
    kit::LayoutRecorder layout(0x0FB542);
    auto run = [&](uint32_t routine, uint16_t word, uint8_t decided = 0, uint8_t choice = 0) {
        bench.ram16(0xFFC540, word);
        bench.ram8(0xFFC544, decided);
        bench.ram8(0xFFC545, choice);
        m68k_regs.a[6] = 0xFFC540;
        layout.restart(routine);
        ASSERT_TRUE(bench.call(routine));
    };
    // Sub-state 12: the first call on both kinds of cartridge, with and without errors; the
    // later calls: no decision, leave, another peer kind, the mode menu, a side connecting again.
    for (uint8_t digit : {uint8_t{'1'}, uint8_t{'0'}})
        for (uint8_t errors : {uint8_t{0}, uint8_t{2}}) {
            rom_image[0x0001C5] = digit;
            bench.ram8(0xFFC549, errors);
            run(0x0FB542, 0x000C);
        }
    run(0x0FB542, 0x800C);
    run(0x0FB542, 0x800C, 0x80, 1);
    bench.ram8(0xFFC547, 1);
    run(0x0FB542, 0x800C, 0x80, 0);
    bench.ram8(0xFFC547, 0);
    for (uint8_t mode : {uint8_t{2}, uint8_t{0}, uint8_t{1}}) {
        bench.ram8(0xFF0051, mode);
        run(0x0FB542, 0x800C, 0x80, 0);
    }
    // The resumes of the open line and of the transfer, both outcomes.
    for (bool failed : {true, false}) {
        carry(0x0FAE42, failed);
        run(0x0FB68A, 0x8020);
        carry(0x0FAE54, failed);
        run(0x0FBF74, 0x8020);
    }
    // Sub-states 32 and 64, first and later calls; the monitor's ways.
    bench.ram8(0xFF0050, 0x81);
    bench.ram8(0xFFC548, 0x01);
    run(0x0FB698, 0x0020);
    bench.ram8(0xFF0050, 0x00);
    bench.ram8(0xFFC548, 0x00);
    run(0x0FB698, 0x0020);
    run(0x0FB6CC, 0x8024);
    run(0x0FB698, 0x8020);
    run(0x0FB850, 0x0040);
    run(0x0FB850, 0x8040);
    struct Monitor {
        uint16_t ready, pad;
        uint8_t choice;
    };
    for (const Monitor& m : {Monitor{0, 0, 0}, Monitor{1, 0, 0xFF}, Monitor{1, 0x0080, 0}, Monitor{1, 0x1000, 0}}) {
        bench.ram16(0xFFFF18, m.ready);
        bench.ram16(0xFF0140, m.pad);
        run(0x0FB886, 0x8020, 0, m.choice);
    }
    // Sub-state 52: a cartridge of kind "1" (the direct transfer both ways), kind "0" with each
    // peer kind, the later calls.
    for (uint8_t digit : {uint8_t{'1'}, uint8_t{'2'}}) {
        rom_image[0x0001C5] = digit;
        run(0x0FB6FE, 0x0034);
    }
    rom_image[0x0001C5] = '0';
    for (uint8_t peer : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        bench.ram8(0xFFC547, peer);
        run(0x0FB6FE, 0x0034);
    }
    run(0x0FB6FE, 0x8034);
    run(0x0FB6FE, 0x8034, 0x80, 0);
    run(0x0FB6FE, 0x8034, 0x80, 1);
    // Sub-state 56, first and later calls, peer kind 1 and not.
    for (uint8_t peer : {uint8_t{1}, uint8_t{0}}) {
        bench.ram8(0xFFC547, peer);
        run(0x0FB756, 0x0038);
        run(0x0FB756, 0x8038);
    }
    // Sub-state 60: first calls with each peer kind; a kind-1 peer's value, decided or not; the
    // slot loop: a valid slot, an invalid one then none valid.
    bench.stand_in(0x0FC068, [] { m68k_regs.a[0] = 0x205503; });
    for (uint8_t peer : {uint8_t{0}, uint8_t{1}}) {
        bench.ram8(0xFFC547, peer);
        run(0x0FB798, 0x003C);
    }
    run(0x0FB798, 0x803C);
    run(0x0FB798, 0x803C, 0x80, 1);
    bench.ram8(0xFFC547, 0);
    bench.stand_in(0x0FC174, [] { m68k_regs.d[0] = 0; });
    run(0x0FB798, 0x803C);
    int checks = 0;
    bench.stand_in(0x0FC174, [&checks] { m68k_regs.d[0] = ++checks == 2 ? 0 : 0xFFFFFFFFu; });
    run(0x0FB798, 0x803C);
    bench.stand_in(0x0FC174, [] { m68k_regs.d[0] = 0xFFFFFFFFu; });
    run(0x0FB798, 0x803C);
    // The direct transfer, both kinds.
    for (uint32_t d0 : {1u, 2u}) {
        m68k_regs.d[0] = d0;
        layout.restart(0x0FB8B4);
        ASSERT_TRUE(bench.call(0x0FB8B4));
    }
    // State 8, then state 12: its first call both ways, a link error, a receive, the two ways
    // out (a receive without its data takes the port's own path, past the guest's code).
    bench.ram32(0xFFC54A, 0x0FB68A);
    carry(0x0FAE42, true);
    layout.restart(0x0FBE14);
    ASSERT_TRUE(bench.call(0x0FBE14));
    struct Transfer {
        uint16_t state;
        uint8_t receives, latch, flags, digit, peer;
    };
    for (const Transfer& t : {Transfer{0x000C, 0, 0, 0, '0', 0}, Transfer{0x000C, 1, 1, 0, '0', 0},
                              Transfer{0x800C, 1, 0, 0, '0', 0},
                              Transfer{0x800C, 0, 0, 0, '1', 0}, Transfer{0x800C, 0, 0, 0, '0', 1}}) {
        bench.ram16(0xFFC402, t.state);
        bench.ram8(0xFFC580, t.receives);
        bench.stand_in(0x0FB00C, [t] {
            m68k_write8(0xFFC548, t.latch);
            m68k_write8(0xFFC556, t.flags);
        });
        rom_image[0x0001C5] = t.digit;
        bench.ram8(0xFFC547, t.peer);
        bench.ram32(0xFFC588, 0x205503);
        layout.restart(0x0FBE98);
        ASSERT_TRUE(bench.call(0x0FBE98));
    }
    rom_image[0x0001C5] = '0';
    EXPECT_EQ(own_errors(layout), "");
    EXPECT_EQ(layout.tiles(0x0FB542, 0x0FB5F2), "");
    EXPECT_EQ(layout.tiles(0x0FB698, 0x0FB6CE), "");
    EXPECT_EQ(layout.tiles(0x0FB756, 0x0FB83A), "");
    EXPECT_EQ(layout.tiles(0x0FBE98, 0x0FBF2C), "");
    // Sub-state 64's branch, then the open line's resume's tail up to the monitor's entry.
    EXPECT_EQ(layout.tiles(0x0FB850, 0x0FB886), "");
    // The spans the steps do not fit: the open line's resume ends 2 bytes, sub-state 52 2, the
    // monitor and the direct transfer 4, state 8 28 and the transfer's resume 4 short of the
    // next entries.
    EXPECT_EQ(layout.tiles(0x0FB68A, 0x0FB698), "the layout ends at $0FB696, not at $0FB698\n");
    EXPECT_EQ(layout.tiles(0x0FB6FE, 0x0FB756), "the layout ends at $0FB754, not at $0FB756\n");
    EXPECT_EQ(layout.tiles(0x0FB886, 0x0FB8DA),
              "nothing ran at $0FB8B0-$0FB8B3\nthe layout ends at $0FB8D6, not at $0FB8DA\n");
    EXPECT_EQ(layout.tiles(0x0FBE14, 0x0FBE8C), "the layout ends at $0FBE70, not at $0FBE8C\n");
    EXPECT_EQ(layout.tiles(0x0FBF74, 0x0FBF88), "the layout ends at $0FBF84, not at $0FBF88\n");
}

} // namespace
