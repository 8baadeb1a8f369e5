/*
 * Runs the DMA routines by address and checks them in two ways. The first test compares VRAM with
 * the source buffers and looks for stray writes, changed registers and a bus left requested. The
 * second takes the recorded 68000 accesses from a ring and checks their order, because the copied
 * data alone would not show when the bus was requested and released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

struct SeqDma : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // The routines do not write these two registers themselves. Register 1 has the DMA enable
        // bit ($10) set, and register 15 steps the VRAM address by 2, so words land next to each
        // other.
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
    }
};

// One expected copy; the length is in words, so $0FC0 from $7C80 covers $1F80 bytes and ends
// before $9C00.
struct DmaRun {
    uint32_t source;
    uint16_t vram;
    uint32_t words;
};

TEST_F(SeqDma, EachMemberCopiesItsBuffersToItsVramAreas)
{
    // The three runs of $0030A8 do not overlap in VRAM: $6E60 plus $880 bytes is $76E0, where the
    // second begins, and the third ends at $6D40. All can therefore be compared after the call.
    struct Case {
        uint32_t routine;
        bool clears_request;
        std::vector<DmaRun> runs;
    } cases[] = {
        {0x002F2E, true, {{0xFF0800, 0x7C80, 0x0FC0}}},
        {0x002FB2, true, {{0xFF0800, 0x6A00, 0x0A00}}},
        {0x003004, true, {{0xFF0800, 0x0000, 0x3E00}}},
        {0x0030A8, true, {{0xFF0800, 0x6E60, 0x0440}, {0xFF10A0, 0x76E0, 0x13D0}, {0xFF3820, 0x6AE0, 0x0130}}},
        {0x00318A, true, {{0xFF0800, 0x0000, 0x1600}}},
        {0x00326E, false, {{0xFF7000, 0xC000, 0x0800}}},
        {0x0032B8, false, {{0xFF8000, 0xD000, 0x0800}}},
        {0x00334C, false, {{0xFFA000, 0xD000, 0x0800}}},
        {0x003396, false, {{0xFFB000, 0xC000, 0x0800}}},
    };
    // The multiplier is odd and the range has fewer than 65,536 words, so no two words are equal
    // and a shifted source shows up.
    for (uint32_t at = 0xFF0800; at < 0xFFC000; at += 2)
        bench.ram16(at, static_cast<uint16_t>((at >> 1) * 0x9E37u));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        std::memset(machine.vdp.vram, 0xEE, sizeof machine.vdp.vram);
        // The request byte sits between two marked neighbours, which catch a write wider than a
        // byte.
        bench.ram8(0xFF013A, 8);
        bench.ram8(0xFF0139, 0x39);
        bench.ram8(0xFF013B, 0x3B);
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * i;
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00F0F000u + i;
        uint32_t a7 = m68k_regs.a[7] = 0xFFFFFF00;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(m68k_regs.a[5], 0xC00004u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], 0x01010101u * i) << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(m68k_regs.a[i], 0x00F0F000u + i) << i;
        EXPECT_EQ(m68k_regs.a[6], 0x00F0F006u);
        EXPECT_EQ(bench.peek8(0xFF013A), c.clears_request ? 0 : 8);
        EXPECT_EQ(bench.peek8(0xFF0139), 0x39);
        EXPECT_EQ(bench.peek8(0xFF013B), 0x3B);
        EXPECT_EQ(machine.bus.z80_busreq, 0) << "the bus is released";
        // Marks the bytes the runs account for; the rest of VRAM must still hold the $EE fill.
        std::vector<bool> written(0x10000, false);
        for (const DmaRun& r : c.runs) {
            for (uint32_t i = 0; i < 2 * r.words; ++i) {
                ASSERT_EQ(bench.vram(r.vram + i), bench.peek8(r.source + i)) << std::hex << r.vram + i;
                written[r.vram + i] = true;
            }
        }
        for (uint32_t v = 0; v < 0x10000; ++v) {
            if (!written[v]) {
                ASSERT_EQ(bench.vram(v), 0xEE) << std::hex << v;
            }
        }
    }
}

// The 68000 accesses of one transfer: bus request, the five control words (the second command
// word by way of the stack), the grant poll, the release, the repeat long and the data word.
std::vector<BusAccessEntry> transfer_accesses(uint32_t buffer, uint32_t slot)
{
    return {{0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W32}, {0xC00004, ACCESS_W16},
            {0xC00004, ACCESS_W16}, {slot, ACCESS_W16},      {0xA11100, ACCESS_R8},   {slot, ACCESS_R16},
            {0xC00004, ACCESS_W16}, {0xA11100, ACCESS_W16}, {0xC00004, ACCESS_W32}, {buffer, ACCESS_R16},
            {0xC00000, ACCESS_W16}};
}

TEST_F(SeqDma, TransfersRunInOrderEachWithItsOwnBusRequest)
{
    struct Case {
        uint32_t routine;
        std::vector<uint32_t> buffers;
    } cases[] = {
        {0x0030A8, {0xFF0800, 0xFF10A0, 0xFF3820}},
        {0x0032B8, {0xFF8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        m68k_regs.a[7] = 0xFFFFFF00;
        uint64_t before = bus_access.ring.total;
        ASSERT_TRUE(bench.call(c.routine));
        uint32_t count = static_cast<uint32_t>(bus_access.ring.total - before);
        // With more than 64 accesses the ring would have overwritten the oldest; three transfers
        // of 13 leave room.
        ASSERT_LE(count, 64u);
        std::vector<BusAccessEntry> seen;
        for (uint32_t i = 0; i < count; ++i) {
            const BusAccessEntry& e = bus_access.ring.entries[(bus_access.ring.counter - count + i) & 63];
            seen.push_back({e.address & 0xFFFFFF, e.kind});
        }
        // What comes before the first bus request is only searched for the request byte: the
        // three-transfer routine clears it there, the plane routine does not touch it.
        size_t first = 0;
        while (first < seen.size() && seen[first].address != 0xA11100)
            ++first;
        bool touched_request = false;
        for (size_t i = 0; i < first; ++i)
            touched_request |= seen[i].address == 0xFF013A;
        EXPECT_EQ(touched_request, c.buffers.size() == 3);
        std::vector<BusAccessEntry> want;
        // The stack slot is $FFFF00 less 4 for the return address and 2 for the pushed command
        // word.
        for (uint32_t b : c.buffers)
            for (const BusAccessEntry& e : transfer_accesses(b, 0xFFFEFA))
                want.push_back(e);
        // Accesses after the last transfer are allowed and not compared.
        ASSERT_GE(seen.size(), first + want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(seen[first + i].address, want[i].address) << i;
            EXPECT_EQ(seen[first + i].kind, want[i].kind) << i;
        }
    }
}

} // namespace
