// The whole machine through the snapshot: determinism, round trips, refusals.
#include "persist/snapshot/machine_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/bus/z80.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/machine/machine_state.h"
#include "runtime/machine/state_hash.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/mixer.h"
#include "runtime/sound/psg.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;
constexpr uint32_t VINT = 0x00518C;

// Works on RAM and the sound chips with native locals that live across yields.
void busy_routine()
{
    uint32_t x = 1;
    for (;;) {
        x = x * 1103515245u + 12345u;
        m68k_write16(0xFF0000 + (x >> 16 & 0xFFE), static_cast<uint16_t>(x));
        m68k_charge(12);
        if ((x & 0xFF) == 7) {
            m68k_write8(0xC00011, static_cast<uint8_t>(0x80 | (x >> 8 & 0x0F)));
            m68k_charge(20);
        }
        m68k_regs.d[0] = x;
    }
}

void vint_routine()
{
    m68k_write16(0xFF8000, static_cast<uint16_t>(m68k_read16(0xFF8000) + 1));
    m68k_charge(100);
    m68k_regs.a[7] = GAME_STACK_TOP - 6;
    KORV_RTR();
}

int16_t fm_out[2 * 1024], psg_out[4096];

struct MachineSnapshot : ::testing::Test {
    void SetUp() override
    {
        bench_reset();
        rb_state_install_machine_sections();
        dispatch_install(ROUTINE, busy_routine);
        dispatch_install(VINT, vint_routine);
        audio_chips_init();
        bench_start(ROUTINE);
        m68k_regs.sr = 0x2000;
        machine.vdp.regs[1] = 0x60;
        // A Z80 loop that counts in its RAM.
        const uint8_t z80[] = {0x21, 0x00, 0x10, 0x34, 0x18, 0xFD}; // LD HL,$1000; INC (HL); JR -3
        std::memcpy(machine.bus.z80_ram, z80, sizeof z80);
        machine.bus.z80_reset_line = 1;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            run_frame(nullptr, nullptr, nullptr);
            uint32_t fm_count = 0, psg_count = 0;
            audio_mix_frame(fm_out, 2 * 1024, &fm_count, psg_out, 4096, &psg_count);
            slice_clock = 0;
        }
    }
    std::vector<uint8_t> snapshot()
    {
        std::vector<uint8_t> blob(rb_state_size());
        blob.resize(rb_state_checkpoint(blob.data(), blob.size()));
        return blob;
    }
};

TEST_F(MachineSnapshot, RestoreThenRunRepeatsTheSameFrames)
{
    frames(3);
    std::vector<uint8_t> blob = snapshot();
    ASSERT_FALSE(blob.empty());
    SnapshotDigest at_save{};
    rb_state_digest(at_save);
    frames(5);
    SnapshotDigest first{};
    rb_state_digest(first);
    const uint64_t hash_first = machine_state_hash();

    ASSERT_EQ(rb_state_restore(blob.data(), blob.size()), 1);
    SnapshotDigest restored{};
    rb_state_digest(restored);
    EXPECT_EQ(std::memcmp(&restored, &at_save, sizeof restored), 0);
    frames(5);
    SnapshotDigest second{};
    rb_state_digest(second);
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(first.v[k], second.v[k]) << "slot " << k;
    EXPECT_EQ(machine_state_hash(), hash_first);
}

TEST_F(MachineSnapshot, DigestOfAnUnchangedMachineIsStable)
{
    frames(2);
    SnapshotDigest a{}, b{};
    rb_state_digest(a);
    rb_state_digest(b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    work_ram[0x7000] ^= 0xFF;
    rb_state_digest(b);
    EXPECT_NE(a.v[4], b.v[4]); // "ram"
    EXPECT_EQ(a.v[1], b.v[1]); // "exec" does not see RAM
}

TEST_F(MachineSnapshot, SectionRowsHaveTheirIdentifiersInOrder)
{
    const char* names[] = {"exec", "cpu", "sched", "ram", "machine", "fm", "psg", "evq", "input", "game"};
    const uint32_t ids[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11};
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        EXPECT_STREQ(machine_snapshot_sections[i].name, names[i]);
        EXPECT_EQ(machine_snapshot_sections[i].id, ids[i]);
    }
}

// The rows read in place give the bytes their save writes (host pointers as zeros included).
TEST_F(MachineSnapshot, SpansOfARowAreItsSavedBytes)
{
    frames(3);
    ASSERT_NE(machine.dma_read16, nullptr); // a bound pointer the save writes as zeros
    int with_spans = 0;
    for (uint32_t r = 0; r < RB_SECTION_COUNT; ++r) {
        if (!machine_snapshot_spans[r])
            continue;
        ++with_spans;
        std::vector<uint8_t> saved(machine_snapshot_sections[r].save(nullptr, 0));
        ASSERT_EQ(machine_snapshot_sections[r].save(saved.data(), saved.size()), saved.size());
        SnapshotSpan spans[64];
        const size_t n = machine_snapshot_spans[r](spans, 64);
        ASSERT_GT(n, 0u) << machine_snapshot_sections[r].name;
        std::vector<uint8_t> read;
        for (size_t i = 0; i < n; ++i) {
            if (spans[i].data)
                read.insert(read.end(), spans[i].data, spans[i].data + spans[i].size);
            else
                read.insert(read.end(), spans[i].size, 0);
        }
        EXPECT_TRUE(read == saved) << machine_snapshot_sections[r].name;
        EXPECT_EQ(machine_snapshot_spans[r](spans, 1), r == 4 ? 0u : 1u) << "too few spans";
    }
    EXPECT_EQ(with_spans, 4);
}

TEST_F(MachineSnapshot, PsgSectionRefusesBadStateAndCounts)
{
    frames(1);
    std::vector<uint8_t> buf(psg_section_save(nullptr, 0));
    ASSERT_EQ(psg_section_save(buf.data(), buf.size()), buf.size());
    EXPECT_TRUE(psg_section_load(buf.data(), buf.size()));
    EXPECT_FALSE(psg_section_load(buf.data(), 55));
    EXPECT_FALSE(psg_section_load(buf.data(), buf.size() + 1));
    std::vector<uint8_t> bad = buf;
    bad[offsetof(PsgState, attenuation)] = 16; // past the amplitude table
    EXPECT_FALSE(psg_section_load(bad.data(), bad.size()));
    bad = buf;
    uint32_t c = PSG_RING_SIZE + 1;
    std::memcpy(bad.data() + 52, &c, 4);
    EXPECT_FALSE(psg_section_load(bad.data(), bad.size()));
}

} // namespace
