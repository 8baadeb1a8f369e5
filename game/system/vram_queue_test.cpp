/*
 * Tests two guest routines that bring rows of work RAM into VRAM. The one at $0059BE reads a
 * ring's source, destination and row offset from RAM variables and asks the one at $0059F8 for two
 * transfers; that one takes destination, source and byte length in D0, D1 and D2 and sets off a
 * DMA. The ring routine is tested first with a recorder in place of the transfer, then with the
 * real one, over the same cases. The other tests call the transfer directly and check its length
 * limits, registers and bus accesses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

struct VramQueue : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // Register 1 needs its DMA enable bit, $10, which $74 contains; without it the VDP starts
        // no DMA. Register 15 makes the VRAM address step two bytes a word, so that the words land
        // side by side.
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        fill_ram(bench, 0xFF8000, 0xFFA000, 0x5A5A);
    }
    // Writes the variables that $0059BE takes its request from. The offset counts rows of 128
    // bytes.
    void request(uint32_t source, uint32_t destination, uint16_t offset)
    {
        bench.ram32(0xFFCD26, source);
        bench.ram32(0xFFCD2A, destination);
        bench.ram16(0xFFCD24, offset);
    }
};

// One call of $0059F8 as its registers show it. The length is signed because the ring routine
// passes zero or a negative second length when no row wraps.
struct Piece {
    uint32_t source;
    uint16_t destination;
    int16_t bytes;
};

struct RingCase {
    uint32_t source;
    uint32_t destination;
    uint16_t offset;
    uint32_t first_rows, second_rows; // rows that reach VRAM
    std::vector<Piece> pieces;        // what the transfer routine is asked for
};
// The cases fit a ring of 24 rows, $0C00 bytes, of which 20 are sent. The first length is (24 -
// offset) * 128 and the second is $0A00 minus the first. Offset 5 gives $0980, then $0080 for the
// one wrapped row; offset 3 gives $0A80, then -$0080, which moves nothing.
const RingCase kRingCases[] = {
    {0xFF8000, 0xE080, 0, 20, 0, {{0xFF8000, 0xE080, 0x0C00}, {0xFF8000, 0xEC80, -0x0200}}},
    {0xFF8000, 0xE080, 3, 20, 0, {{0xFF8180, 0xE080, 0x0A80}, {0xFF8000, 0xEB00, -0x0080}}},
    {0xFF8000, 0xE080, 4, 20, 0, {{0xFF8200, 0xE080, 0x0A00}, {0xFF8000, 0xEA80, 0x0000}}},
    {0xFF9000, 0xF080, 5, 19, 1, {{0xFF9280, 0xF080, 0x0980}, {0xFF9000, 0xFA00, 0x0080}}},
    {0xFF8000, 0xE080, 13, 11, 9, {{0xFF8680, 0xE080, 0x0580}, {0xFF8000, 0xE600, 0x0480}}},
    {0xFF9000, 0xF080, 23, 1, 19, {{0xFF9B80, 0xF080, 0x0080}, {0xFF9000, 0xF100, 0x0980}}},
};

TEST_F(VramQueue, RingSplitsIntoTheRowsUpToTheEndAndTheWrappedRows)
{
    std::vector<Piece> asked;
    // The recorder moves no data and clips nothing, so a first length of $0C00 is seen as it was
    // asked for.
    bench.stand_in(0x0059F8, [&] {
        asked.push_back({m68k_regs.d[1], static_cast<uint16_t>(m68k_regs.d[0]), static_cast<int16_t>(m68k_regs.d[2])});
    });
    for (const RingCase& c : kRingCases) {
        SCOPED_TRACE(c.offset);
        asked.clear();
        request(c.source, c.destination, c.offset);
        ASSERT_TRUE(bench.call(0x0059BE));
        ASSERT_EQ(asked.size(), c.pieces.size());
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].source, c.pieces[i].source) << i;
            EXPECT_EQ(asked[i].destination, c.pieces[i].destination) << i;
            EXPECT_EQ(asked[i].bytes, c.pieces[i].bytes) << i;
        }
    }
}

TEST_F(VramQueue, RingRowsReachVramAsTwentyConsecutiveRows)
{
    for (const RingCase& c : kRingCases) {
        SCOPED_TRACE(c.offset);
        poison_vram();
        request(c.source, c.destination, c.offset);
        ASSERT_TRUE(bench.call(0x0059BE));
        VramCheck check;
        check.copied(bench, c.destination, c.source + 128u * c.offset, 128u * c.first_rows);
        check.copied(bench, c.destination + 128u * c.first_rows, c.source, 128u * c.second_rows);
        check.rest_untouched(bench);
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

TEST_F(VramQueue, LengthIsClippedAndNonPositiveLengthsDoNothing)
{
    // Odd lengths round down, $0003 to one word, and the limit is $0500 words, which is 20 rows of
    // 128 bytes. $FFFE and $8000 count as negative.
    struct Case {
        uint16_t d2;
        uint32_t words; // 0: nothing at all happens
    } cases[] = {
        {0x0000, 0}, {0xFFFE, 0}, {0x8000, 0}, {0x0002, 1}, {0x0003, 1}, {0x0100, 0x80},
        {0x09FF, 0x4FF}, {0x0A00, 0x500}, {0x0A01, 0x500}, {0x7FFF, 0x500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d2);
        poison_vram();
        m68k_regs.d[0] = 0x1000;
        m68k_regs.d[1] = 0xFF8100;
        m68k_regs.d[2] = 0xABCD0000u | c.d2;
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00F0F000u + i;
        uint64_t before = bus_access.ring.total;
        uint32_t cycles = run_cycles;
        ASSERT_TRUE(bench.call(0x0059F8));
        VramCheck check;
        if (c.words == 0) {
            EXPECT_EQ(accesses_since(before), (std::vector<BusAccessEntry>{{0xFFFEFC, ACCESS_W32}}))
                << "no access but the caller's return address";
            EXPECT_EQ(run_cycles - cycles, 4u + 10 + 16);
            EXPECT_EQ(m68k_regs.a[5], 0x00F0F005u);
        } else {
            check.copied(bench, 0x1000, 0xFF8100, 2 * c.words);
            EXPECT_EQ(m68k_regs.a[5], 0xFF8100u);
            EXPECT_EQ(m68k_regs.a[6], 0xC00004u);
            EXPECT_EQ(m68k_regs.d[2], 0xABCD9300u | (c.words & 0xFF));
            EXPECT_EQ(bench.vdp_reg(19), c.words & 0xFF);
            EXPECT_EQ(bench.vdp_reg(20), c.words >> 8);
            // A length of exactly $0A00 already costs the eight extra cycles, though clipping
            // leaves it unchanged.
            EXPECT_EQ(run_cycles - cycles, c.d2 >= 0x0A00 ? 566u : 558u);
        }
        check.rest_untouched(bench);
    }
}

TEST_F(VramQueue, TransferRegistersCommandsAndAccessOrder)
{
    poison_vram();
    m68k_regs.d[0] = 0x0001E080;
    m68k_regs.d[1] = 0x00FF8180;
    m68k_regs.d[2] = 0x0A80;
    uint64_t before = bus_access.ring.total;
    ASSERT_TRUE(bench.call(0x0059F8));
    // The six control words before the push are DMA registers 19-23 and the first command word.
    // The second command word starts the DMA and goes out only after the read of $A11100. The last
    // three entries are the processor writing the first word again; the DMA's own reads of the
    // source are not logged.
    std::vector<BusAccessEntry> want = {
        {0xFFFEFC, ACCESS_W32}, {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W16}, {0xC00004, ACCESS_W16}, {0xC00004, ACCESS_W16},
        {0xC00004, ACCESS_W16}, {0xC00004, ACCESS_W16}, {0xC00004, ACCESS_W16}, {0xFFFEFA, ACCESS_W16},
        {0xA11100, ACCESS_R8},  {0xFFFEFA, ACCESS_R16}, {0xC00004, ACCESS_W16}, {0xA11100, ACCESS_W16},
        {0xC00004, ACCESS_W32}, {0xFF8180, ACCESS_R16}, {0xC00000, ACCESS_W16},
    };
    EXPECT_EQ(accesses_since(before), want);
    EXPECT_EQ(bench.peek16(0xFFFEFA), 0x0083) << "second command word: DMA bit and address bits 15-14";
    EXPECT_EQ(m68k_regs.d[0], 0x0000E080u) << "the destination's upper word is cleared";
    EXPECT_EQ(m68k_regs.d[1], 0x007F95C0u);
    EXPECT_EQ(m68k_regs.d[5], 0x000096C0u);
    EXPECT_EQ(m68k_regs.d[6], 0x60800003u) << "the repeat command: VRAM write at $E080";
    // The DMA source is counted in words: $FF8180 / 2 = $7FC0C0, spread low byte first over
    // registers 21 to 23.
    EXPECT_EQ(bench.vdp_reg(21), 0xC0);
    EXPECT_EQ(bench.vdp_reg(22), 0xC0);
    EXPECT_EQ(bench.vdp_reg(23), 0x7F);
    EXPECT_EQ(machine.vdp.code, 1) << "left in VRAM write";
    EXPECT_EQ(machine.vdp.address, 0xE082) << "the processor's word stepped past the first word";
    VramCheck check;
    check.copied(bench, 0xE080, 0xFF8180, 0x0A00);
    check.rest_untouched(bench);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
}

} // namespace
