// The byte rings and the serial unit's poll on the emulated port (status 0: nothing received,
// the transmitter never busy) and on a bench serial unit that receives.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_references.h"
#include "game/link/link_test_support.h"
#include "game/testing/diff_harness.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"

using namespace link_test;

namespace {

constexpr uint32_t RING = 0xFFE000;

struct Rings : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(use_link(bench)); }
    void init(uint16_t size = 70)
    {
        m68k_regs.a[4] = RING;
        m68k_regs.d[0] = size;
        ASSERT_TRUE(bench.call(0x0FFF88));
    }
    bool put(uint8_t v)
    {
        m68k_regs.a[4] = RING;
        m68k_regs.d[0] = v;
        EXPECT_TRUE(bench.call(0x0FFFA4));
        return (m68k_regs.sr & SR_C) == 0;
    }
    bool get(uint8_t* v)
    {
        m68k_regs.a[4] = RING;
        m68k_regs.d[0] = 0x12345600;
        EXPECT_TRUE(bench.call(0x0FFFC2));
        *v = static_cast<uint8_t>(m68k_regs.d[0]);
        return (m68k_regs.sr & SR_C) == 0;
    }
};

TEST_F(Rings, InitGivesAnEmptyRingOfSizeLessSix)
{
    bench.ram_fill(RING, 70, 0xAA);
    m68k_regs.sr = 0x2304;
    m68k_regs.a[4] = RING;
    m68k_regs.d[0] = 0xABCD0046;
    ASSERT_TRUE(bench.call_keeping(0x0FFF88, {"", "", uint16_t{0x2304}}));
    EXPECT_EQ(bench.peek16(RING), 64);
    EXPECT_EQ(bench.peek16(RING + 2), 0x8000);
    EXPECT_EQ(bench.peek16(RING + 4), 0);
    uint8_t v;
    EXPECT_FALSE(get(&v));
    EXPECT_EQ(m68k_regs.d[0], 0x12345600u) << "D0 unchanged from an empty ring";
}

// A 70-byte ring holds 64; the 65th put sets carry and changes nothing; the bytes come back in
// order and the last get flags the ring empty; the write position wraps at 63.
TEST_F(Rings, HoldsSixtyFourAndRefusesTheSixtyFifth)
{
    init();
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(put(static_cast<uint8_t>(i + 1))) << i;
    EXPECT_EQ(bench.peek16(RING + 4), 0x8000) << "full at read position 0";
    std::vector<uint8_t> before(70);
    for (uint32_t i = 0; i < 70; ++i)
        before[i] = bench.peek8(RING + i);
    EXPECT_FALSE(put(0xEE));
    for (uint32_t i = 0; i < 70; ++i)
        ASSERT_EQ(bench.peek8(RING + i), before[i]) << i;
    for (int i = 0; i < 64; ++i) {
        uint8_t v;
        ASSERT_TRUE(get(&v));
        EXPECT_EQ(v, i + 1);
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFFFF00u, 0x12345600u) << "upper bits of D0 kept";
    }
    EXPECT_EQ(bench.peek16(RING + 2), 0x8000);
    uint8_t v;
    EXPECT_FALSE(get(&v));
}

TEST_F(Rings, PositionsWrapAndFlagsClearOnTheOtherIndex)
{
    init();
    ASSERT_TRUE(put(7));
    uint8_t v;
    ASSERT_TRUE(get(&v));
    EXPECT_EQ(bench.peek16(RING + 2), 0x8001);
    EXPECT_EQ(bench.peek16(RING + 4), 1);
    // To write position 63, then one more: it wraps to 0.
    for (int i = 1; i < 63; ++i) {
        ASSERT_TRUE(put(1));
        ASSERT_TRUE(get(&v));
    }
    EXPECT_EQ(bench.peek16(RING + 4), 63);
    ASSERT_TRUE(put(0x5A));
    EXPECT_EQ(bench.peek16(RING + 4), 0) << "wrapped";
    EXPECT_EQ(bench.peek16(RING + 2), 63) << "the put cleared the empty flag";
    EXPECT_EQ(bench.peek8(RING + 6 + 63), 0x5A);
}

// The caller's SR comes back (mask, X) with the carry as the result and V clear; D0 and A4 are
// kept by the put, A4 by the get; D1, A0, A1 change.
TEST_F(Rings, ExitContracts)
{
    init();
    for (uint16_t sr : {uint16_t{0x2300}, uint16_t{0x2612}, uint16_t{0x2010}}) {
        SCOPED_TRACE(sr);
        m68k_regs.sr = sr;
        m68k_regs.a[4] = RING;
        m68k_regs.d[0] = 0x99;
        ASSERT_TRUE(bench.call_keeping(0x0FFFA4, {"d1/a0-a1", "X- C0 V0", std::nullopt}));
        EXPECT_EQ(m68k_regs.sr & 0xFF10, sr & 0xFF10);
        m68k_regs.sr = sr;
        ASSERT_TRUE(bench.call_keeping(0x0FFFC2, {"d0-d1/a0-a1", "X- C0 V0", std::nullopt}));
        EXPECT_EQ(m68k_regs.sr & 0xFF10, sr & 0xFF10);
        m68k_regs.sr = sr;
        ASSERT_TRUE(bench.call_keeping(0x0FFFC2, {"d1/a0-a1", "X- C1 V0", std::nullopt}));
        EXPECT_EQ(m68k_regs.sr & 0xFF10, sr & 0xFF10);
    }
}

// The instructions of init, put, get and their shared second half fill $0FFF88 up to $0FFFFE.
TEST_F(Rings, LayoutFitsTheRingAddresses)
{
    kit::LayoutRecorder layout(0x0FFF88);
    init();
    for (int i = 0; i < 64; ++i) {
        layout.restart(0x0FFFA4);
        put(1); // the full flag on the way
    }
    layout.restart(0x0FFFA4);
    put(2); // full: the fail exit
    uint8_t v;
    for (int i = 0; i < 65; ++i) {
        layout.restart(0x0FFFC2);
        get(&v);
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FFF88, 0x0FFFA0), "");
    EXPECT_EQ(layout.tiles(0x0FFFA4, 0x0FFFFE), "");
}

// The poll on this system's port: closed, it touches no register; open, one byte of the transmit
// ring goes to $A1001B per call and nothing is received or counted.
TEST(SerialPoll, OneByteOutPerPollAndNothingIn)
{
    GuestBench b;
    ASSERT_TRUE(use_link(b));
    m68k_regs.a[5] = CONTEXT;
    b.ram8(CONTEXT + 188, 0x00);
    ASSERT_TRUE(b.call(0x0FFF0C));
    EXPECT_TRUE(b.log().io_writes().empty());
    m68k_regs.d[0] = 0xFFFF;
    ASSERT_TRUE(b.call(0x0FF25E)); // open, reset only
    EXPECT_EQ(b.peek8(CONTEXT + 188), 0x81);
    EXPECT_EQ(b.peek32(CONTEXT + 192), CONTEXT + 204);
    EXPECT_EQ(b.peek32(CONTEXT + 196), CONTEXT + 274);
    for (uint8_t v : {0x11, 0x22, 0x33}) {
        m68k_regs.a[4] = CONTEXT + 274;
        m68k_regs.d[0] = v;
        ASSERT_TRUE(b.call(0x0FFFA4));
    }
    std::vector<uint32_t> sent;
    for (int i = 0; i < 5; ++i) {
        m68k_regs.sr = 0x2300;
        m68k_regs.a[4] = 0x00ABCDEF;
        ASSERT_TRUE(b.call_keeping(0x0FFF0C, {"d0-d1/a0-a1", "", uint16_t{0x2300}}) << i);
        for (const ByteWrite& w : b.log().io_writes())
            if (w.address == 0xA1001B)
                sent.push_back(w.value);
        std::vector<uint32_t> bus;
        for (const ByteWrite& w : b.log().io_writes())
            if (w.address == 0xA11100)
                bus.push_back(w.value);
        EXPECT_EQ(bus, (std::vector<uint32_t>{0x0100, 0x0000})) << "Z80 bus held and given back";
    }
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(b.peek16(CONTEXT + 204 + 2), 0x8000) << "nothing received";
    EXPECT_EQ(b.peek16(CONTEXT + 190), 0) << "no counts";
}


// A serial unit that has received `incoming` (status bit 1), with a receive error on the bytes
// flagged in `errors` (status bit 2); the transmitter is always busy (bit 0).
struct ReceivingUnit : SerialUnitHook {
    std::vector<uint8_t> incoming;
    std::vector<bool> errors;
    size_t next = 0;
    uint8_t read(uint32_t address) override
    {
        if (address == 0xA1001F)
            return next < incoming.size() ? static_cast<uint8_t>(0x03 | (errors[next] ? 0x04 : 0)) : 0x01;
        if (address == 0xA1001D && next < incoming.size())
            return incoming[next++];
        return 0;
    }
    void write(uint32_t, uint8_t) override {}
};

// The receive half: a good byte goes into the receive ring; a byte with a receive error is
// read and dropped and counted at +190 (255 + 1 = 0); a byte that finds the ring full is
// dropped and counted at +191.
TEST(SerialPoll, ReceivedBytesErrorsAndAFullRing)
{
    GuestBench b;
    ASSERT_TRUE(use_link(b));
    ReceivingUnit unit;
    serial_unit_hook = &unit;
    m68k_regs.a[5] = CONTEXT;
    m68k_regs.d[0] = 0xFFFF;
    ASSERT_TRUE(b.call(0x0FF25E));
    unit.incoming = {0x41, 0x42, 0x43};
    unit.errors = {false, true, false};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(b.call(0x0FFF0C));
    EXPECT_EQ(ring_bytes(b, CONTEXT + 204), (std::vector<uint8_t>{0x41, 0x43}));
    EXPECT_EQ(b.peek8(CONTEXT + 190), 1);
    EXPECT_EQ(b.peek8(CONTEXT + 191), 0);
    b.ram8(CONTEXT + 190, 255);
    unit.incoming.assign(1 + 62 + 1, 0x55);
    unit.errors.assign(unit.incoming.size(), false);
    unit.errors[0] = true;
    unit.next = 0;
    for (size_t i = 0; i < unit.incoming.size(); ++i)
        ASSERT_TRUE(b.call(0x0FFF0C));
    EXPECT_EQ(b.peek8(CONTEXT + 190), 0) << "the count wraps";
    EXPECT_EQ(ring_bytes(b, CONTEXT + 204).size(), 64u) << "the ring full";
    EXPECT_EQ(b.peek8(CONTEXT + 191), 1) << "the byte that found it full counted";
    serial_unit_hook = nullptr;
}


// The ring routines against a reference written from their steps: every access, the registers
// and the flags, through the wrap, the flags of both indices and both failures.
TEST(RingsDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FFF88, kRings, 0x0FFFFE}}, {register_link_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case {
        uint16_t read, write;
        uint32_t routine;
    };
    const Case cases[] = {
        {0x8000, 0x0000, 0x0FFFA4}, {0x0005, 0x003F, 0x0FFFA4}, {0x0005, 0x0004, 0x0FFFA4}, {0x0005, 0x8005, 0x0FFFA4},
        {0x0005, 0x0006, 0x0FFFC2}, {0x003F, 0x0002, 0x0FFFC2}, {0x0005, 0x8005, 0x0FFFC2}, {0x8009, 0x0009, 0x0FFFC2},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(c.routine, [c](GuestBench& b) {
            b.ram16(RING, 64);
            b.ram16(RING + 2, c.read);
            b.ram16(RING + 4, c.write);
            for (uint32_t i = 0; i < 64; ++i)
                b.ram8(RING + 6 + i, static_cast<uint8_t>(i * 7));
            m68k_regs.a[4] = RING;
            m68k_regs.sr = 0x2314;
        })) << c.read << " " << c.write << " " << c.routine;
    }
    EXPECT_TRUE(h.agrees(0x0FFF88, [](GuestBench&) {
        m68k_regs.a[4] = RING;
        m68k_regs.d[0] = 70;
    }));
}

} // namespace

namespace {

// The serial unit's open and poll under one layout recorder: closed, open with nothing, a good
// byte, a receive error, a full ring, a busy transmitter and an empty transmit ring. Each fills
// its span up to the next entry.
TEST(SerialLayout, OpenAndPollFillTheirSpans)
{
    GuestBench b;
    ASSERT_TRUE(use_link(b));
    ReceivingUnit unit;
    serial_unit_hook = &unit;
    kit::LayoutRecorder layout(0x0FFF0C);
    m68k_regs.a[5] = CONTEXT;
    b.ram8(CONTEXT + 188, 0x00);
    ASSERT_TRUE(b.call(0x0FFF0C));
    layout.restart(0x0FFE92);
    ASSERT_TRUE(b.call(0x0FFE92));
    unit.incoming.assign(66, 0x55);
    unit.errors.assign(66, false);
    unit.errors[1] = true;
    for (int i = 0; i < 68; ++i) {
        layout.restart(0x0FFF0C);
        ASSERT_TRUE(b.call(0x0FFF0C));
    }
    serial_unit_hook = nullptr;
    m68k_regs.a[4] = CONTEXT + 274;
    m68k_regs.d[0] = 0x77;
    layout.restart(0x0FFFA4);
    ASSERT_TRUE(b.call(0x0FFFA4));
    for (int i = 0; i < 2; ++i) {
        layout.restart(0x0FFF0C);
        ASSERT_TRUE(b.call(0x0FFF0C));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FFE92, 0x0FFF0C), "");
    EXPECT_EQ(layout.tiles(0x0FFF0C, 0x0FFF88), "");
}

} // namespace
