// The block check (sum and CRC-16 steps, the kind chosen by the options) and the pair code
// (encoder state, single-bit correction of all twelve bits, the uncorrectable syndromes).
#include <gtest/gtest.h>

#include "game/kit/layout.h"
#include "game/link/link_references.h"
#include "game/link/link_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

struct Code : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(use_link(bench));
        m68k_regs.a[5] = CONTEXT;
    }
    uint16_t sum8(uint16_t w, uint8_t b)
    {
        m68k_regs.d[1] = 0xABCD0000u | w;
        m68k_regs.d[0] = 0x77777700u | b;
        EXPECT_TRUE(bench.call(0x0FFB10));
        EXPECT_EQ(m68k_regs.d[0], 0x77777700u | b);
        EXPECT_EQ(m68k_regs.d[1] >> 16, 0xABCDu);
        return static_cast<uint16_t>(m68k_regs.d[1]);
    }
};

TEST_F(Code, SumStepKeepsTheComplementInTheHighByte)
{
    EXPECT_EQ(sum8(0x1234, 0x10), 0xBB44);
    EXPECT_EQ(sum8(0x00F0, 0x20), 0xEF10) << "the carry out of the low byte is lost";
    EXPECT_EQ(sum8(0x0000, 0x00), 0xFF00);
}

TEST_F(Code, CrcStepReadsTheEntryOfHighByteXorData)
{
    m68k_regs.d[1] = 0x1234;
    m68k_regs.d[0] = 0x56;
    ASSERT_TRUE(bench.call(0x0FFB1E));
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0x3400u ^ crc_entry(0x44));
    m68k_regs.d[1] = 0;
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call(0x0FFB1E));
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, crc_entry(0));
}

// The options choose the kind: 0 leaves the word unwritten, 1 and 3 CRC, 2 the sum; D2 and the
// other registers survive both steps; tx and rx point at their own words.
TEST_F(Code, CheckUpdateByOptions)
{
    struct Case {
        uint8_t options;
        uint16_t expect;
        bool written;
    };
    const Case cases[] = {
        {0x00, 0x1234, false},
        {0x01, static_cast<uint16_t>(0x3400 ^ crc_entry(0x44)), true},
        {0x03, static_cast<uint16_t>(0x3400 ^ crc_entry(0x44)), true},
        {0x02, 0x758A, true},
        {0x85, static_cast<uint16_t>(0x3400 ^ crc_entry(0x44)), true},
    };
    for (const Case& c : cases) {
        for (uint32_t entry : {0x0FFAE8u, 0x0FFAE2u}) {
            SCOPED_TRACE(::testing::Message() << int(c.options) << " " << entry);
            uint32_t word = CONTEXT + (entry == 0x0FFAE8 ? 170 : 172);
            bench.ram8(CONTEXT + 3, c.options);
            bench.ram16(CONTEXT + 170, 0x1234);
            bench.ram16(CONTEXT + 172, 0x1234);
            m68k_regs.d[0] = 0x56;
            m68k_regs.d[2] = 0xDEADBEEF;
            ASSERT_TRUE(bench.call_keeping(entry, {"d1/a1", "", std::nullopt}));
            EXPECT_EQ(bench.peek16(word), c.expect);
            EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, c.expect);
            EXPECT_EQ(m68k_regs.a[1], word);
            bool wrote = false;
            for (const Access& a : bench.log().entries())
                wrote |= a.write() && a.address == word;
            EXPECT_EQ(wrote, c.written);
        }
    }
}

TEST_F(Code, EncoderShiftsInTheNewNibble)
{
    bench.ram8(CONTEXT + 178, 0xA5);
    m68k_regs.d[0] = 0x55661234;
    ASSERT_TRUE(bench.call_keeping(0x0FFD42, {"d0-d1", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x55660034u);
    EXPECT_EQ(bench.peek8(CONTEXT + 178), static_cast<uint8_t>(0x0A | nibble_of(0x34) << 4));
}

// Every single flipped bit of the twelve comes back corrected with +180 counted; no error leaves
// everything; the three syndromes that name no bit are uncorrectable.
TEST_F(Code, DecoderCorrectsEachOfTheTwelveBits)
{
    for (uint8_t d : {uint8_t{0x00}, uint8_t{0x41}, uint8_t{0xFF}, uint8_t{0x96}}) {
        uint16_t good = static_cast<uint16_t>(nibble_of(d) << 8 | d);
        bench.ram16(CONTEXT + 180, 0xFFFF);
        m68k_regs.d[0] = 0xAB00F000u | good;
        ASSERT_TRUE(bench.call_keeping(0x0FFD56, {"d1", "C0 Z1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], 0xAB00F000u | good) << "bits 12-15 kept";
        EXPECT_EQ(bench.peek16(CONTEXT + 180), 0xFFFF);
        for (int bit = 0; bit < 12; ++bit) {
            SCOPED_TRACE(::testing::Message() << int(d) << " bit " << bit);
            bench.ram16(CONTEXT + 180, static_cast<uint16_t>(bit == 0 ? 0xFFFF : 7));
            m68k_regs.d[0] = 0xAB00F000u | (good ^ (1u << bit));
            ASSERT_TRUE(bench.call_keeping(0x0FFD56, {"d0-d1", "C0", std::nullopt}));
            EXPECT_EQ(m68k_regs.d[0], 0xAB00F000u | good);
            EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, static_cast<uint32_t>(bit));
            EXPECT_EQ(bench.peek16(CONTEXT + 180), bit == 0 ? 0 : 8) << "counted, wrapping";
        }
    }
}

TEST_F(Code, UncorrectablePairsSetTheControlRequest)
{
    for (uint8_t syndrome : {uint8_t{0xD}, uint8_t{0xE}, uint8_t{0xF}}) {
        bench.ram16(CONTEXT + 182, 0xFFFF);
        bench.ram8(CONTEXT + 163, 0x21);
        bench.ram8(CONTEXT + 164, 0x00);
        bench.ram8(CONTEXT + 168, 0x00);
        uint16_t word = static_cast<uint16_t>((nibble_of(0x41) ^ syndrome) << 8 | 0x41);
        m68k_regs.d[0] = word;
        ASSERT_TRUE(bench.call_keeping(0x0FFD56, {"d1", "X0 N0 Z0 V0 C1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], word);
        EXPECT_EQ(m68k_regs.d[1] & 0xFF, 0x80u);
        EXPECT_EQ(bench.peek16(CONTEXT + 182), 0) << "counted, wrapping";
        EXPECT_EQ(bench.peek8(CONTEXT + 168), 0xFE);
        EXPECT_EQ(bench.peek8(CONTEXT + 164), 0x21);
    }
}

// The check and code routines fill $0FFAE2 up to the CRC table, and $0FFD42 up to the nibble
// table, both sides of each branch run.
TEST_F(Code, LayoutFitsTheCodeAddresses)
{
    kit::LayoutRecorder layout(0x0FFAE2);
    for (uint8_t options : {0x00, 0x01, 0x02}) {
        bench.ram8(CONTEXT + 3, options);
        layout.restart(0x0FFAE2);
        ASSERT_TRUE(bench.call(0x0FFAE2));
        layout.restart(0x0FFAE8);
        ASSERT_TRUE(bench.call(0x0FFAE8));
    }
    layout.restart(0x0FFD42);
    ASSERT_TRUE(bench.call(0x0FFD42));
    for (uint16_t word : {uint16_t{0x0000}, uint16_t((nibble_of(3) ^ 1) << 8 | 3), uint16_t((nibble_of(3) ^ 0xF) << 8 | 3)}) {
        layout.restart(0x0FFD56);
        m68k_regs.d[0] = word;
        ASSERT_TRUE(bench.call(0x0FFD56));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FFAE2, 0x0FFB32), "");
    EXPECT_EQ(layout.tiles(0x0FFD42, 0x0FFD92), "");
}





// The CRC table walk and the decoder's table reads against references written from the steps.
TEST(CodeDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FFAE2, kCheck, 0x0FFB32}, {0x0FFD42, kPair, 0x0FFD92}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        write_tables(b.rom());
        m68k_regs.a[5] = CONTEXT;
    });
    for (uint8_t options : {0x00, 0x01, 0x02, 0x85})
        for (uint32_t entry : {0x0FFAE2u, 0x0FFAE8u})
            EXPECT_TRUE(h.agrees(entry, [options](GuestBench& b) {
                b.ram8(CONTEXT + 3, options);
                b.ram16(CONTEXT + 170, 0xBEEF);
                b.ram16(CONTEXT + 172, 0x0FF0);
                m68k_regs.d[0] = 0xA7;
            }));
    for (uint16_t word : {uint16_t{0x1041}, uint16_t((nibble_of(0x41) ^ 0x4) << 8 | 0x41), uint16_t(nibble_of(0x41) << 8 | 0x43),
                          uint16_t((nibble_of(0x41) ^ 0xE) << 8 | 0x41)})
        EXPECT_TRUE(h.agrees(0x0FFD56, [word](GuestBench&) { m68k_regs.d[0] = word; }));
    EXPECT_TRUE(h.agrees(0x0FFD42, [](GuestBench& b) {
        b.ram8(CONTEXT + 178, 0x5C);
        m68k_regs.d[0] = 0x12345699;
    }));
}

} // namespace
