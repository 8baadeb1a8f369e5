/*
 * Exercises the real section functions against the live registers, work RAM, audio queue and
 * machine block. Each test saves into a buffer sized for the row, disturbs either the live state
 * or the buffer, and then checks what a load or a digest makes of it. The state is global and is
 * not put back afterwards, so each test sets the values it depends on.
 */
#include "persist/snapshot/sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_block.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"

namespace {

// The literal sizes pin the payload layout: a changed register file or input record fails here
// before it makes older snapshots unloadable.
TEST(SnapshotSections, FixedSizeRowsRefuseOtherLengths)
{
    struct Row {
        const char* name;
        size_t (*save)(void*, size_t);
        bool (*load)(const void*, size_t);
        size_t size;
    } rows[] = {
        {"cpu", cpu_section_save, cpu_section_load, 76},
        {"ram", ram_section_save, ram_section_load, 65536},
        {"input", input_section_save, input_section_load, 24},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.save(nullptr, 0), r.size) << r.name;
        // One spare byte lets the same buffer serve for the length that is one too long.
        std::vector<uint8_t> buf(r.size + 1);
        EXPECT_EQ(r.save(buf.data(), r.size - 1), 0u) << r.name;
        EXPECT_EQ(r.save(buf.data(), buf.size()), r.size) << r.name;
        EXPECT_FALSE(r.load(buf.data(), r.size - 1)) << r.name;
        EXPECT_FALSE(r.load(buf.data(), r.size + 1)) << r.name;
        // The buffer still holds what was just saved, so this load writes the same bytes back and
        // leaves the live state as it was.
        EXPECT_TRUE(r.load(buf.data(), r.size)) << r.name;
    }
    EXPECT_EQ(game_section_save(nullptr, 0), 0u);
    // A null payload is fine for this row, since only the length is looked at.
    EXPECT_TRUE(game_section_load(nullptr, 0));
    uint8_t one = 0;
    EXPECT_FALSE(game_section_load(&one, 1));
}

TEST(SnapshotSections, CpuAndRamRoundTrip)
{
    m68k_regs.d[3] = 0xDEADBEEF;
    m68k_regs.usp = 0x1234;
    work_ram[0x8000] = 0x5A;
    std::vector<uint8_t> cpu(76), ram(65536);
    cpu_section_save(cpu.data(), cpu.size());
    ram_section_save(ram.data(), ram.size());
    // Clearing the live values first ensures that the expected ones can only come from the load.
    m68k_regs = M68kRegisterFile{};
    work_ram[0x8000] = 0;
    ASSERT_TRUE(cpu_section_load(cpu.data(), cpu.size()));
    ASSERT_TRUE(ram_section_load(ram.data(), ram.size()));
    EXPECT_EQ(m68k_regs.d[3], 0xDEADBEEFu);
    EXPECT_EQ(m68k_regs.usp, 0x1234u);
    EXPECT_EQ(work_ram[0x8000], 0x5A);
}

TEST(SnapshotSections, EventQueueKeepsPendingWritesOldestFirst)
{
    audio_queue_restart_run();
    // Wrap the ring so the pending entries straddle its end.
    audio_queue.head = audio_queue.tail = AUDIO_QUEUE_SIZE - 2;
    // Starting two slots before the end, the five entries land in the last two slots and then in
    // 0, 1 and 2. Ports run from 0 to 4, so every accepted port is covered.
    for (uint8_t i = 0; i < 5; ++i)
        audio_queue_push(100u * i, i % 5, static_cast<uint8_t>(0xA0 + i));
    std::vector<uint8_t> buf(evq_section_save(nullptr, 0));
    ASSERT_EQ(buf.size(), 4u + 8 * 5);
    ASSERT_EQ(evq_section_save(buf.data(), buf.size()), buf.size());
    audio_queue_restart_run();
    ASSERT_TRUE(evq_section_load(buf.data(), buf.size()));
    // The load lays the entries out from index 0, so entry i can be read directly without the
    // mask.
    EXPECT_EQ(audio_queue.tail, 0u);
    EXPECT_EQ(audio_queue.head, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(audio_queue.entries[i].time, 100u * i);
        EXPECT_EQ(audio_queue.entries[i].value, 0xA0 + i);
    }
    // A port above 4, a wrong length or a count at the ring size is refused.
    auto bad_port = buf;
    // Byte 4 of the third entry, offset 4 + 16 + 4 = 24, is its port. Two good entries come before
    // it, so a load that copied while checking would already have written them.
    bad_port[4 + 8 * 2 + 4] = 5;
    EXPECT_FALSE(evq_section_load(bad_port.data(), bad_port.size()));
    EXPECT_FALSE(evq_section_load(buf.data(), buf.size() - 1));
    uint8_t huge[4];
    // The count alone is enough for a refusal, so the four bytes need no entries after them.
    uint32_t q = AUDIO_QUEUE_SIZE;
    std::memcpy(huge, &q, 4);
    EXPECT_FALSE(evq_section_load(huge, 4));
    EXPECT_EQ(audio_queue.head, 5u) << "a refused payload changes nothing";
}

TEST(SnapshotSections, MachineDigestSplitsIntoThreeSlots)
{
    machine_reset();
    std::vector<uint8_t> buf(MACHINE_SECTION_SIZE);
    ASSERT_EQ(machine_snapshot_save(buf.data(), buf.size()), MACHINE_SECTION_SIZE);
    SnapshotDigest a{}, b{};
    // The digest chains from the value already in a slot, so both records need the same seed
    // before they can be compared.
    for (int k = 1; k <= 12; ++k)
        a.v[k] = b.v[k] = RB_DIGEST_SEED;
    machine_section_digest(4, buf.data(), buf.size(), a);
    // The changed byte lies past the start of the bus state, so only the middle slot may differ;
    // its neighbours show that the span borders are right.
    buf[offsetof(MachineState, bus) + 8] ^= 1; // a Z80 RAM byte
    machine_section_digest(4, buf.data(), buf.size(), b);
    EXPECT_EQ(a.v[5], b.v[5]);
    EXPECT_NE(a.v[6], b.v[6]);
    EXPECT_EQ(a.v[7], b.v[7]);
    SnapshotDigest c{};
    c.v[5] = RB_DIGEST_SEED;
    machine_section_digest(4, buf.data(), 100, c); // too short: untouched
    EXPECT_EQ(c.v[5], RB_DIGEST_SEED);
}

} // namespace
