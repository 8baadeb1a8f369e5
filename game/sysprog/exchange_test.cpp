// The saved-game exchange and states 12 and 8 over the link: a slot image received into battery
// RAM byte for byte and then accepted by the game's load, a receive without its data, a byte
// lost mid-transfer (the link-error screen, reconnection, resume), the choice blocks with equal
// directions and with a peer's slot index outside the table.
#include <gtest/gtest.h>

#include <vector>

#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"
#include "game/sysprog/link_bench.h"

using namespace sysprog_link_test;

namespace {

constexpr uint32_t GAME_SIGNATURE = 0x011C1A;
constexpr uint32_t SYS_SIGNATURE = 0x0FC1A6;
constexpr uint32_t SLOT_BYTES = 10880;

// The other console's send side of a slot image (mode 1): the sync byte until it sees this
// console's, the header from its resume point, the bytes; after a lost connection it answers
// again once this console reopens, and starts over from the resume point.
struct SlotSender {
    std::vector<uint8_t> image;
    uint16_t resume = 0, index = 0;
    int header = 0;
    bool synced = false;
    int restarts = 0;
    bool console_down = false;

    void restart()
    {
        synced = false;
        header = 0;
        index = resume;
    }
    void attach(LinkBench& lb)
    {
        index = resume;
        lb.peer.next_value = [this]() -> uint16_t {
            if (!synced)
                return 0x2F;
            if (header < 5) {
                const uint8_t h[5] = {0, static_cast<uint8_t>(resume >> 8), static_cast<uint8_t>(resume), 0x2A, 0x7F};
                return h[header++];
            }
            if (index > 0x2A7F)
                return 0x2F;
            uint16_t taken = index++;
            if (taken >= 64)
                resume = static_cast<uint16_t>(taken - 64);
            return image[taken];
        };
        lb.peer.on_pair = [this](uint16_t, uint16_t console) {
            if (!synced && console == 0x2F)
                synced = true;
        };
        lb.on_tick = [this, &lb] {
            if (lb.peer.open && (lb.peer.error || !lb.peer.up)) {
                lb.peer.open = false;
                lb.line.to_console.clear();
                lb.line.to_peer.clear();
            }
            if (!(lb.bench.peek8(CONTEXT + 2) & 0x80))
                console_down = true;
            if (!lb.peer.open && console_down && (lb.bench.peek8(CONTEXT + 2) & 0x80)) {
                console_down = false;
                lb.peer.error = 0;
                lb.peer.up = true;
                lb.open_peer(1);
                restart();
                restarts += 1;
            }
        };
    }
};

struct Exchange : ::testing::Test {
    LinkBench lb;
    GuestBench& bench = lb.bench;
    std::vector<uint32_t> states; // the states the loop below ran
    void SetUp() override
    {
        ASSERT_TRUE(sysprog_test::screen_data(bench));
        sysprog_test::battery_ram_on();
        ASSERT_TRUE(bench.rom().pattern(GAME_SIGNATURE, 64, [](uint32_t i) { return 0x41 + i; }));
        ASSERT_TRUE(bench.rom().pattern(SYS_SIGNATURE, 64, [](uint32_t i) { return 0x41 + i; }));
        ASSERT_TRUE(bench.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
        ASSERT_TRUE(bench.rom().longs(0x0FBE8C, {0x200003, 0x205503, 0x20AA03}));
        bench.continuation(0x0FA020);
    }
    // The main loop's part for states 8 and 12, from state 12 with this console receiving into
    // `base`, until another state is requested.
    void receive_into(uint32_t base)
    {
        lb.run_connected([this, base] {
            m68k_write8(0xFFC580, 1);
            m68k_write32(0xFFC588, base);
            m68k_write16(0xFFC402, 12);
            m68k_write16(0xFFC400, 0xFFFF);
            for (;;) {
                uint16_t state = m68k_read16(0xFFC402) & 0x7FFF;
                states.push_back(state);
                if (state == 12)
                    jsr(0x0FBE98);
                else if (state == 8)
                    jsr(0x0FBE14);
                else
                    return;
                uint16_t request = m68k_read16(0xFFC400);
                if (request != 0xFFFF) {
                    m68k_write16(0xFFC402, request);
                    m68k_write16(0xFFC400, 0xFFFF);
                }
            }
        });
    }
};

// The slot's last data byte ($54FE from the base) differs between the two images, so that all
// 10,880 bytes must be written.
TEST_F(Exchange, AReceivedSlotIsWrittenByteForByteAndTheGameLoadsIt)
{
    std::vector<uint8_t> before = saved_game(200);
    before.back() = 0x5A;
    write_slot(0x200003, before);
    write_slot(0x205503, saved_game(1));
    SlotSender a;
    a.image = saved_game(9);
    a.image.back() = 0xA5;
    a.attach(lb);
    receive_into(0x200003);
    int frames = lb.run_until([&] { return lb.returned; }, 40000);
    ASSERT_TRUE(lb.returned);
    EXPECT_GE(frames, 10880);
    EXPECT_EQ(slot(0x200003), a.image) << "the peer's slot, signature included";
    EXPECT_EQ(m68k_read8(0x200003 + 0x54FE), 0xA5) << "the last data byte";
    EXPECT_EQ(slot(0x205503), saved_game(1)) << "the other slot untouched";
    EXPECT_EQ(bench.peek16(0xFFC540), 32) << "the open line next";
    EXPECT_EQ(bench.peek16(0xFFC402), 0x8004) << "state 4, its screen kept";
    EXPECT_EQ(bench.peek32(0xFFC54A), 0x0FB68Au);
    EXPECT_EQ(a.restarts, 0);
    // The game's own load of that slot: signature, then every area's sum.
    m68k_regs.a[2] = 0x200003 + 0x5400;
    ASSERT_TRUE(bench.call(0x011BE8));
    EXPECT_EQ(m68k_regs.d[0], 0u) << "signature accepted";
    m68k_regs.a[0] = 0x200003;
    ASSERT_TRUE(bench.call(0x0119AA));
    EXPECT_EQ(m68k_regs.d[0], 0u) << "every sum matched";
}

TEST_F(Exchange, ALostByteGivesTheErrorScreenReconnectsAndResumes)
{
    SlotSender a;
    a.image = saved_game(33);
    a.attach(lb);
    bool dropped = false;
    lb.line.fault = [&](bool, size_t index, uint8_t&) {
        if (!dropped && index == 3000) {
            dropped = true;
            return false;
        }
        return true;
    };
    int screens = 0, screen_frames = 0;
    ASSERT_TRUE(bench.count_calls(0x0FBE14));
    receive_into(0x200003);
    int frames = lb.run_until(
        [&] {
            if (bench.peek16(0xFFC402) == 0x8008)
                screen_frames += 1;
            return lb.returned;
        },
        40000);
    screens = bench.calls(0x0FBE14);
    ASSERT_TRUE(lb.returned);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(screens, 1) << "one link-error screen";
    EXPECT_GE(screen_frames, 120);
    EXPECT_EQ(a.restarts, 1) << "reconnected once";
    EXPECT_EQ(states, (std::vector<uint32_t>{12, 8, 12, 4}));
    EXPECT_EQ(bench.peek8(0xFFC549), 0) << "the count cleared after 240 exchanges of the resumed call";
    EXPECT_EQ(slot(0x200003), a.image) << "the slot still matches";
    EXPECT_GT(frames, 10880);
}

// A receive side that ended without its data (a header the peer got wrong) writes nothing.
TEST_F(Exchange, AReceiveWithoutDataLeavesTheSlotAsItWas)
{
    std::vector<uint8_t> before = saved_game(77);
    write_slot(0x200003, before);
    PeerStream a;
    a.bytes = {1, 0, 0, 0x2A, 0x7F, 0x10, 0x20};
    a.attach(lb.peer);
    receive_into(0x200003);
    lb.run_until([&] { return lb.returned; }, 2000);
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek8(0xFFC556) & 0x48, 0x48);
    EXPECT_EQ(slot(0x200003), before);
    EXPECT_EQ(bench.peek16(0xFFC540), 64) << "ends as a failed transfer";
    EXPECT_EQ(bench.peek16(0xFFC402), 0x8004);
}

// The send slot's data bytes (every other address from its base) into the send buffer, state 12
// requested, and the resume point of an earlier transfer cleared: the new image goes from 0.
TEST_F(Exchange, ANewSendSlotImageStartsFromIndexZero)
{
    std::vector<uint8_t> image = saved_game(61);
    image.back() = 0xC3;
    write_slot(0x20AA03, image);
    bench.ram32(0xFFC588, 0x20AA03);
    bench.ram16(0xFFC55C, 0x1234);
    bench.ram16(0xFFC400, 0xFFFF);
    bench.ram_fill(0xFF4000, 16, 0xEE);
    ASSERT_TRUE(bench.call(0x0FC040));
    std::vector<uint8_t> loaded(SLOT_BYTES);
    for (uint32_t i = 0; i < SLOT_BYTES; ++i)
        loaded[i] = bench.peek8(0xFF4000 + i);
    EXPECT_EQ(loaded, image);
    EXPECT_EQ(bench.peek16(0xFFC400), 12);
    EXPECT_EQ(bench.peek16(0xFFC55C), 0) << "the resume point of the new image";
}

struct Choice : Exchange {
    // The exchange entered with the link active but down, the other console answering with
    // its choice block.
    void exchange(uint8_t kind_digit, std::vector<uint8_t> block)
    {
        rom_image[0x0001C5] = kind_digit;
        peer_stream.bytes = {0, 0, 0, 0, 3};
        peer_stream.bytes.insert(peer_stream.bytes.end(), block.begin(), block.end());
        peer_stream.attach(lb.peer);
        lb.open_peer(1);
        lb.run([] {
            m68k_write8(0xFF0050, 0x80);
            m68k_write8(0xFF0051, 0x00);
            jsr(0x0FBFB4);
        });
        lb.run_until([&] { return lb.returned || !bench.continued().empty(); }, 4000);
    }
    PeerStream peer_stream;
};

TEST_F(Choice, EqualDirectionsGoBackToTheChoice)
{
    bench.ram8(0xFFC580, 1);
    bench.ram16(0xFFC582, 0x0002);
    exchange('0', {1, 2, 0, 0});
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek16(0xFFC540), 52);
    EXPECT_EQ(bench.peek8(0xFF0050), 0xE3) << "the closing exchange";
    EXPECT_NE(bench.peek16(0xFFC400), 12) << "no state 12";
    std::vector<uint8_t> sent(peer_stream.received.begin() + 5, peer_stream.received.begin() + 9);
    EXPECT_EQ(sent, (std::vector<uint8_t>{1, 0, 2, 0})) << "this console's choice block after its header";
}

// A kind-"1" cartridge sends the slot the peer names; an index outside 0-2 is refused.
TEST_F(Choice, APeersSlotIndexPicksTheSendSlot)
{
    write_slot(0x205503, saved_game(5));
    bench.ram8(0xFFC580, 0);
    exchange('1', {1, 0, 1, 0});
    ASSERT_TRUE(lb.returned);
    EXPECT_EQ(bench.peek8(0xFFC583), 1);
    EXPECT_EQ(bench.peek32(0xFFC588), 0x205503u);
    EXPECT_EQ(bench.peek16(0xFFC400), 12);
    std::vector<uint8_t> loaded(SLOT_BYTES);
    for (uint32_t i = 0; i < SLOT_BYTES; ++i)
        loaded[i] = bench.peek8(0xFF4000 + i);
    EXPECT_EQ(loaded, saved_game(5));
}

TEST_F(Choice, APeersSlotIndexOfThreeIsRefused)
{
    bench.ram8(0xFFC580, 0);
    bench.ram32(0xFFC588, 0x00C0FFEE);
    bench.ram_fill(0xFF4000, 16, 0xA5);
    exchange('1', {1, 0, 3, 0});
    EXPECT_FALSE(lb.returned);
    ASSERT_EQ(bench.continued().size(), 1u) << "left through the way out";
    EXPECT_EQ(bench.peek32(0xFFC588), 0x00C0FFEEu) << "no slot base read";
    EXPECT_NE(bench.peek16(0xFFC400), 12);
}

} // namespace
