// The link context and the transmitter's line bytes: opening in either role, the system
// program's four calls, the block format with check and code bytes, escapes, the end mark and
// its fill bytes, and the control code.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_test_support.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

// The context holds four rings 70 bytes apart in two pairs, each a six-byte header and 64 data
// bytes. This last one starts at 274 and ends at 344, the size the open test fills.
constexpr uint32_t TX_RING = CONTEXT + 274;
constexpr uint32_t OWN_QUEUE = CONTEXT + 20;

struct Line : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(use_link(bench));
        open(0xFFFF);
        // Open with role 0xFFFF leaves +2 at 0, and with bit 0x20 clear a step queues nothing and
        // keeps its word, so each reopening in these tests sets the bit again.
        bench.ram8(CONTEXT + 2, 0x20); // sending enabled, as the start states leave it
    }
    void open(uint16_t role)
    {
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[0] = role;
        ASSERT_TRUE(bench.call(0x0FF25E));
    }
    // One step of the transmitter with the given send word; the line bytes it queued.
    std::vector<uint8_t> send(uint16_t word, bool* carry = nullptr)
    {
        size_t before = ring_bytes(bench, TX_RING).size();
        // 0xFFFF is the idle word, so passing it leaves +10 alone and the step works on whatever
        // an earlier step left pending.
        if (word != 0xFFFF)
            bench.ram16(CONTEXT + 10, word);
        m68k_regs.a[5] = CONTEXT;
        EXPECT_TRUE(bench.call(0x0FF934));
        // Carry reports a byte that found no room. A caller that passes no pointer expects every
        // byte to fit.
        if (carry)
            *carry = (m68k_regs.sr & SR_C) != 0;
        else
            EXPECT_EQ(m68k_regs.sr & SR_C, 0) << "carry clear";
        // The bytes must be read before drain, which moves the read position past them. Bytes held
        // before the step are cut off by their count.
        std::vector<uint8_t> all = ring_bytes(bench, TX_RING);
        drain();
        return std::vector<uint8_t>(all.begin() + static_cast<long>(before), all.end());
    }
    // Empties the transmit ring as the poll would.
    void drain()
    {
        // The word at ring +2 is the read position and +4 the write position. Setting them equal
        // with bit 15 on +2 marks the ring empty, the same form open leaves (0x8000 and 0).
        bench.ram16(TX_RING + 2, 0x8000 | (bench.peek16(TX_RING + 4) & 0x7FFF));
        bench.ram16(TX_RING + 4, bench.peek16(TX_RING + 4) & 0x7FFF);
    }
};

TEST_F(Line, OpenSetsTheContextForEachRole)
{
    struct Case {
        uint16_t role;
        uint8_t flags;
        uint16_t state;
        uint32_t status;
    };
    for (const Case& c : {Case{0, 0x80, 0x0000, 1}, Case{1, 0x80, 0x0100, 1}, Case{2, 0x00, 0x0000, 0},
                          Case{0xFFFF, 0x00, 0x0000, 0}}) {
        SCOPED_TRACE(c.role);
        // The pattern makes a byte that open fails to write show up as 0xA5, and proves that +0 is
        // left alone.
        bench.ram_fill(CONTEXT, 344, 0xA5);
        // 0xA5 has both bits of 0x81 set, the value under which open returns without changing
        // anything, so +2 must be cleared first.
        bench.ram8(CONTEXT + 2, 0x00);
        m68k_regs.a[5] = CONTEXT;
        // The role is a word. The junk in the upper half must not affect which case is chosen.
        m68k_regs.d[0] = 0x12340000u | c.role;
        m68k_regs.a[4] = 0x00C0FFEE;
        ASSERT_TRUE(bench.call_keeping(0x0FF25E, {"d1/a1", "", std::nullopt}));
        EXPECT_EQ(bench.peek16(CONTEXT), 0xA5A5) << "+0 not touched";
        EXPECT_EQ(bench.peek8(CONTEXT + 2), c.flags);
        EXPECT_EQ(bench.peek8(CONTEXT + 3), 0x85);
        EXPECT_EQ(bench.peek16(CONTEXT + 4), c.state);
        EXPECT_EQ(bench.peek16(CONTEXT + 6), 0);
        EXPECT_EQ(bench.peek8(CONTEXT + 8), 0);
        for (uint32_t o : {10u, 12u, 14u, 16u})
            EXPECT_EQ(bench.peek16(CONTEXT + o), 0xFFFF) << o;
        for (uint32_t o = 160; o < 188; ++o)
            EXPECT_EQ(bench.peek8(CONTEXT + o), 0) << o;
        for (uint32_t ring : {CONTEXT + 20, CONTEXT + 90, CONTEXT + 204, CONTEXT + 274}) {
            EXPECT_EQ(bench.peek16(ring), 64);
            EXPECT_EQ(bench.peek16(ring + 2), 0x8000);
            EXPECT_EQ(bench.peek16(ring + 4), 0);
        }
        EXPECT_EQ(bench.peek8(CONTEXT + 188), 0x81) << "serial unit open";
        // With +8 at zero the status fills the whole of D0 with 0 or 1 and clears carry. The 1
        // goes with roles 0 and 1, whose flag byte is 0x80.
        ASSERT_TRUE(bench.call_keeping(0x0FF306, {"d0", "C0", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], c.status);
        ASSERT_TRUE(bench.call(0x0FF2E4));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(Line, OpenUnderTheGuardChangesNothing)
{
    bench.ram8(CONTEXT + 2, 0x81);
    // A completed open would zero +8 and, for role 0, leave +2 at 0x80, so both values reveal any
    // change.
    bench.ram8(CONTEXT + 8, 0x02);
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call(0x0FF25E));
    EXPECT_EQ(bench.peek8(CONTEXT + 2), 0x81);
    EXPECT_EQ(bench.peek8(CONTEXT + 8), 0x02);
}

TEST_F(Line, StatusAndAccessCalls)
{
    bench.ram8(CONTEXT + 8, 0x02);
    m68k_regs.d[0] = 0x12345678;
    // A nonzero +8 takes the other path: carry is set and the code replaces just the low byte of
    // D0, turning 0x12345678 into 0x12345602.
    ASSERT_TRUE(bench.call_keeping(0x0FF306, {"d0", "X0 N0 Z0 V0 C1", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x12345602u);
    // The long call reads +14 and +16 together, while the word call takes 0x0041 from +14 and
    // keeps the upper half of D0.
    bench.ram32(CONTEXT + 14, 0x00410007);
    m68k_regs.d[0] = 0xAAAAAAAA;
    ASSERT_TRUE(bench.call_keeping(0x0FF2EA, {"d0", "N0 Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x00410007u);
    m68k_regs.d[0] = 0xAAAAAAAA;
    ASSERT_TRUE(bench.call_keeping(0x0FF2E4, {"d0", "N0 Z0", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0xAAAA0041u);
    m68k_regs.d[0] = 0x9999FFFE;
    // The put stores D0's low word at +10, where the transmitter picks it up. N is set because
    // 0xFFFE is negative as a word.
    ASSERT_TRUE(bench.call_keeping(0x0FF2F0, {"", "N1 Z0", std::nullopt}));
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0xFFFE);
}

// Eight words $41..$48 after the open: one block of fourteen line bytes, the check bytes of
// block 0 ($FF, $FF), a code byte before each pair's second byte; the block's CRC kept for the
// next block, which carries it complemented.
TEST_F(Line, GoldenBlockWithChecksAndCodes)
{
    std::vector<uint8_t> line;
    for (uint16_t w = 0x41; w <= 0x48; ++w) {
        std::vector<uint8_t> step = send(w);
        line.insert(line.end(), step.begin(), step.end());
        EXPECT_EQ(bench.peek16(CONTEXT + 10), 0xFFFF) << "word consumed";
    }
    // The first byte of the pair supplies the low nibble and the second the high one, so swapping
    // the arguments gives a different code.
    auto code = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(nibble_of(y) << 4 | nibble_of(x)); };
    EXPECT_EQ(line, (std::vector<uint8_t>{0x41, 0xFF, code(0x41, 0x42), 0x42, 0x43, code(0x43, 0x44), 0x44, 0x45, 0xFF,
                                          code(0x45, 0x46), 0x46, 0x47, code(0x47, 0x48), 0x48}));
    // The CRC runs over the eight data bytes and four codes in line order and leaves out the two
    // check bytes. Block 0 has no predecessor, so its checks are the complement of zero.
    uint16_t crc = crc_of({0x41, code(0x41, 0x42), 0x42, 0x43, code(0x43, 0x44), 0x44, 0x45, code(0x45, 0x46), 0x46, 0x47,
                           code(0x47, 0x48), 0x48});
    // After eight bytes the position at +160 wraps to 0 and the block number at +162 advances.
    EXPECT_EQ(bench.peek8(CONTEXT + 160), 0);
    EXPECT_EQ(bench.peek8(CONTEXT + 162), 1);
    EXPECT_EQ(bench.peek16(CONTEXT + 174), crc);
    EXPECT_EQ(bench.peek16(CONTEXT + 170), 0);
    // The own queue takes the data bytes without checks or codes.
    EXPECT_EQ(ring_bytes(bench, OWN_QUEUE), (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}));
    std::vector<uint8_t> next;
    for (uint16_t w : {0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E}) {
        std::vector<uint8_t> step = send(w);
        next.insert(next.end(), step.begin(), step.end());
    }
    // Six words give six data bytes, three codes and both checks. Stopping earlier, at five words,
    // would not reach the word 0x4E, which follows the second check.
    ASSERT_EQ(next.size(), 11u);
    EXPECT_EQ(next[1], static_cast<uint8_t>(~(crc >> 8)));
    EXPECT_EQ(next[8], static_cast<uint8_t>(~crc));
    LineModel model;
    model.data({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E});
    line.insert(line.end(), next.begin(), next.end());
    EXPECT_EQ(line, model.line);
}

TEST_F(Line, OptionsChooseTheInsertions)
{
    for (uint8_t options : {0x00, 0x04}) {
        SCOPED_TRACE(int(options));
        // Reopening restarts the position and CRC state. It also writes 0x85 to the options, so
        // the tested value has to be stored afterwards.
        open(0xFFFF);
        bench.ram8(CONTEXT + 2, 0x20);
        bench.ram8(CONTEXT + 3, options);
        std::vector<uint8_t> line;
        for (uint16_t w = 0x41; w <= 0x48; ++w) {
            std::vector<uint8_t> step = send(w);
            line.insert(line.end(), step.begin(), step.end());
        }
        LineModel model;
        model.options = options;
        model.data({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});
        // Option 0x04 adds one code per pair, 8 + 4 = 12 bytes. With 0x00 the data goes out bare.
        EXPECT_EQ(line.size(), options ? 12u : 8u);
        EXPECT_EQ(line, model.line);
    }
}

TEST_F(Line, EscapedFfAndIdleWords)
{
    EXPECT_TRUE(send(0xFFFF).empty());
    // An idle step still counts at +166, though it sends nothing and does not move the block
    // position.
    EXPECT_EQ(bench.peek8(CONTEXT + 166), 1);
    EXPECT_EQ(bench.peek8(CONTEXT + 167), 0);
    std::vector<uint8_t> esc = send(0x00FF);
    // The escaped byte fills positions 0 and 1 of the block: 0xFF, the first check byte, the code
    // for the pair, then 0xFF again.
    EXPECT_EQ(esc, (std::vector<uint8_t>{0xFF, 0xFF, static_cast<uint8_t>(nibble_of(0xFF) << 4 | nibble_of(0xFF)), 0xFF}));
    EXPECT_EQ(ring_bytes(bench, OWN_QUEUE), (std::vector<uint8_t>{0xFF})) << "queued once";
    EXPECT_EQ(bench.peek8(CONTEXT + 166), 2);
    EXPECT_EQ(bench.peek8(CONTEXT + 167), 0x02);
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0xFFFF);
    EXPECT_TRUE(send(0x0041).empty()) << "the step after a sequence sends nothing";
    EXPECT_EQ(bench.peek8(CONTEXT + 167), 0x00);
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x0041) << "and keeps the word";
    // Unlike the 0x02 left by a sequence, which one quiet step clears, 0x40 is removed here by
    // hand before sending resumes.
    bench.ram8(CONTEXT + 167, 0x40);
    EXPECT_TRUE(send(0x0041).empty()) << "hold";
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x0041);
    bench.ram8(CONTEXT + 167, 0x00);
    EXPECT_EQ(send(0x0141).back(), 0x41) << "the low byte of any other word";
    bench.ram8(CONTEXT + 2, 0x00);
    EXPECT_TRUE(send(0x0042).empty()) << "transmitter off";
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x0042);
}

// The end mark at tx position 3: countdown 21, $FF $FE, a quiet step, then 22 fill bytes, the
// last switching the transmitter off with the countdown at $FF.
TEST_F(Line, EndMarkAndItsFillBytes)
{
    bench.ram8(CONTEXT + 3, 0x00); // plain data bytes on the line
    for (uint16_t w : {1, 2, 3})
        send(w);
    // The countdown is 24 less the position, 24 - 3 = 21. Fills run from 21 down through 0, which
    // makes 22, and the last wraps the byte to 0xFF.
    EXPECT_EQ(send(0xFFFE), (std::vector<uint8_t>{0xFF, 0xFE}));
    EXPECT_EQ(bench.peek8(CONTEXT + 169), 21);
    EXPECT_TRUE(send(0xFFFF).empty());
    int fills = 0;
    // The limit of 30 keeps the loop finite if the transmitter never falls silent.
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> step = send(0xFFFF);
        if (step.empty())
            break;
        EXPECT_EQ(step, (std::vector<uint8_t>{0x00}));
        ++fills;
    }
    EXPECT_EQ(fills, 22);
    EXPECT_EQ(bench.peek8(CONTEXT + 169), 0xFF);
    EXPECT_EQ(bench.peek8(CONTEXT + 2) & 0x20, 0);
}

TEST_F(Line, ControlCodeThenSilence)
{
    bench.ram8(CONTEXT + 3, 0x00);
    // With 0xFE at +168 the step sends 0xFF, the code from +164 and a zero in place of the pending
    // word. The following step clears the sending bit.
    bench.ram8(CONTEXT + 168, 0xFE);
    bench.ram8(CONTEXT + 164, 9);
    EXPECT_EQ(send(0x0041), (std::vector<uint8_t>{0xFF, 0x09, 0x00}));
    EXPECT_EQ(bench.peek8(CONTEXT + 167) & 0x20, 0x20);
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0xFFFF) << "the pending word is dropped";
    EXPECT_TRUE(send(0xFFFF).empty());
    EXPECT_EQ(bench.peek8(CONTEXT + 2) & 0x20, 0);
    EXPECT_TRUE(send(0x0042).empty());
}

TEST_F(Line, FullRingStopsTheFrameAtThatByte)
{
    send(0x41); // position 1 next
    bench.ram16(TX_RING + 2, 0x0000);
    bench.ram16(TX_RING + 4, 0x003F); // 63 bytes held, one free
    bool carry = false;
    // The code byte and 0x42 need at least two places and one is free. Position and word stay put,
    // so the same step can be tried again.
    send(0x42, &carry);
    EXPECT_TRUE(carry);
    EXPECT_EQ(bench.peek8(CONTEXT + 160), 1);
    EXPECT_EQ(bench.peek16(CONTEXT + 10), 0x0042) << "word kept";
    m68k_regs.a[5] = CONTEXT;
    for (uint8_t p : {0, 7}) {
        bench.ram8(CONTEXT + 160, p);
        // Called directly, the arming routine returns the countdown in D0 and stores it at +169:
        // 24 for position 0, 17 for position 7.
        ASSERT_TRUE(bench.call(0x0FFA3C));
        EXPECT_EQ(m68k_regs.d[0], 24u - p);
        EXPECT_EQ(bench.peek8(CONTEXT + 169), 24 - p);
    }
}

} // namespace

namespace {

// The transmitter changes D0, D1, A0, A1, A4 and the flags; D2's low word survives (its upper
// word becomes the low word's sign).
TEST_F(Line, SendWordExitContract)
{
    // One word for each path: plain data, escaped 0xFF, end mark and idle.
    for (uint16_t w : {0x0041, 0x00FF, 0xFFFE, 0xFFFF}) {
        open(0xFFFF);
        bench.ram8(CONTEXT + 2, 0x20);
        bench.ram16(CONTEXT + 10, w);
        m68k_regs.a[5] = CONTEXT;
        m68k_regs.d[2] = 0x12348765;
        ASSERT_TRUE(bench.call_keeping(0x0FF934, {"d0-d2/a0-a1/a4", "C0", std::nullopt})) << w;
        // 0x8765 has its top bit set, so sign extension gives 0xFFFF8765. The idle path leaves D2
        // whole.
        EXPECT_EQ(m68k_regs.d[2], w == 0xFFFF ? 0x12348765u : 0xFFFF8765u);
    }
}

} // namespace

namespace {

// The four access routines from $0FF2E4 (single moves and their returns) and the countdown's
// arming at $0FFA3C up to the byte coder.
TEST_F(Line, LayoutOfTheAccessRoutinesAndTheFlush)
{
    kit::LayoutRecorder layout(0x0FF2E4);
    for (uint32_t entry : {0x0FF2E4u, 0x0FF2EAu, 0x0FF2F0u, 0x0FFA3Cu}) {
        // Each routine is entered at its own address, since a call returns before reaching the
        // next one.
        layout.restart(entry);
        m68k_regs.a[5] = CONTEXT;
        ASSERT_TRUE(bench.call(entry));
    }
    EXPECT_EQ(layout.errors(), "");
    // The range is 18 bytes, six for each of the three access routines at 0x0FF2E4, 0x0FF2EA and
    // 0x0FF2F0.
    EXPECT_EQ(layout.tiles(0x0FF2E4, 0x0FF2F6), "") << "the put's forms end 16 bytes short of the status";
    EXPECT_EQ(layout.tiles(0x0FFA3C, 0x0FFA48), "");
}

} // namespace
