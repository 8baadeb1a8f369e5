// The whole machine through the snapshot: determinism, round trips, refusals.
#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/bus/z80.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/machine/machine_block_test_support.h"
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

// The blob of a running machine, byte by byte: magic "GRB2", count 10, checkpoint number 0,
// then the ten records in their order, each a length and its payload, ending exactly at the
// blob's end; the payloads mirror what they hold: the register file, work RAM, the input
// record, the pending sound writes and samples in their envelopes, an empty "game".
TEST_F(MachineSnapshot, BlobHoldsTheTenSectionsInTheirOrderAndForms)
{
    frames(3);
    for (int i = 0; i < 20; ++i)
        tick_input_record.last_frame[i] = static_cast<uint8_t>(0xA0 + i);
    tick_input_record.tick_counter = 0x01020304;
    const std::vector<uint8_t> blob = snapshot();
    ASSERT_GE(blob.size(), 16u);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, blob.data() + at, 4);
        return v;
    };
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "GRB2");
    EXPECT_EQ(u32(4), 10u);
    EXPECT_EQ(u32(8), 0u);
    EXPECT_EQ(u32(12), 0u) << "no replay records: checkpoint number 0";
    std::vector<std::vector<uint8_t>> payload;
    size_t at = 16;
    for (int k = 0; k < 10 && at + 4 <= blob.size(); ++k) {
        const uint32_t n = u32(at);
        ASSERT_LE(at + 4 + n, blob.size()) << k;
        payload.emplace_back(blob.begin() + static_cast<long>(at + 4), blob.begin() + static_cast<long>(at + 4 + n));
        at += 4 + n;
    }
    ASSERT_EQ(payload.size(), 10u);
    EXPECT_EQ(at, blob.size()) << "the tenth record ends the blob";
    // "exec": the chain head, then the suspended fiber: "PNSF", version 1, ..., context size 272.
    ASSERT_GE(payload[0].size(), 12u);
    uint32_t m;
    std::memcpy(&m, payload[0].data() + 8, 4);
    EXPECT_EQ(payload[0].size(), 12u + m);
    EXPECT_GT(m, 0u) << "the game fiber is suspended between frames";
    if (m) {
        EXPECT_EQ(std::string(payload[0].begin() + 12, payload[0].begin() + 16), "PNSF");
        uint32_t version;
        uint64_t saved, context;
        std::memcpy(&version, payload[0].data() + 16, 4);
        std::memcpy(&saved, payload[0].data() + 44, 8);
        std::memcpy(&context, payload[0].data() + 52, 8);
        EXPECT_EQ(version, 1u);
        EXPECT_EQ(context, 272u);
        EXPECT_EQ(m, saved + 320);
    }
    EXPECT_EQ(payload[1], std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&m68k_regs),
                                               reinterpret_cast<const uint8_t*>(&m68k_regs) + sizeof m68k_regs))
        << "cpu";
    EXPECT_EQ(payload[3], std::vector<uint8_t>(work_ram, work_ram + 65536)) << "ram";
    EXPECT_EQ(payload[4].size(), sizeof(MachineState) + 24) << "machine";
    // "fm": u32 n, n bytes, phase, two filter words, u32 b, 2 x b x i32.
    ASSERT_GE(payload[5].size(), 4u);
    uint32_t n, b;
    std::memcpy(&n, payload[5].data(), 4);
    ASSERT_GE(payload[5].size(), size_t{n} + 28);
    std::memcpy(&b, payload[5].data() + 4 + n + 20, 4);
    EXPECT_EQ(payload[5].size(), size_t{n} + 28 + 8 * size_t{b}) << "fm";
    // "psg": the 48-byte state, phase, u32 c, 2 x c x i16.
    ASSERT_GE(payload[6].size(), 56u);
    uint32_t c;
    std::memcpy(&c, payload[6].data() + 52, 4);
    EXPECT_EQ(payload[6].size(), 56 + 4 * size_t{c}) << "psg";
    EXPECT_EQ(std::memcmp(payload[6].data(), &psg.state, 48), 0) << "psg state record";
    // "evq": u32 q, q entries of 8 bytes.
    ASSERT_GE(payload[7].size(), 4u);
    uint32_t q;
    std::memcpy(&q, payload[7].data(), 4);
    EXPECT_EQ(payload[7].size(), 4 + 8 * size_t{q}) << "evq";
    std::vector<uint8_t> input(24);
    for (int i = 0; i < 20; ++i)
        input[i] = static_cast<uint8_t>(0xA0 + i);
    input[20] = 0x04, input[21] = 0x03, input[22] = 0x02, input[23] = 0x01;
    EXPECT_EQ(payload[8], input) << "input: the last frame, then the tick counter";
    EXPECT_TRUE(payload[9].empty()) << "game";
}

// The rows read in place give the bytes their save writes (host pointers as zeros included, all
// eight bytes of each: the live pointers hold a pattern in both halves while they are read).
TEST_F(MachineSnapshot, SpansOfARowAreItsSavedBytes)
{
    frames(3);
    ASSERT_NE(machine.dma_read16, nullptr); // a bound pointer the save writes as zeros
    machine_fill_pointers();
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
    machine_bind_pointers();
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

TEST_F(MachineSnapshot, PsgSectionCarriesThePendingSamples)
{
    // Channel 0 at full volume, period 1: +8191, -8191, +8191 through the low-pass.
    psg_reset();
    psg_write(0x90);
    psg_clock(3 * 240);
    ASSERT_EQ(psg.write_index, 3u);
    ASSERT_EQ(psg.read_index, 0u);
    const int16_t filtered[3] = {314, 289, 266};
    const int16_t raw[3] = {8191, -8191, 8191};
    const PsgState state = psg.state;

    std::vector<uint8_t> buf(psg_section_save(nullptr, 0));
    ASSERT_EQ(buf.size(), 56u + 4 * 3);
    ASSERT_EQ(psg_section_save(buf.data(), buf.size()), buf.size());
    EXPECT_EQ(std::memcmp(buf.data(), &state, 48), 0);
    uint32_t phase = 99, count = 0;
    std::memcpy(&phase, buf.data() + 48, 4);
    std::memcpy(&count, buf.data() + 52, 4);
    EXPECT_EQ(phase, 0u);
    EXPECT_EQ(count, 3u);
    for (int i = 0; i < 3; ++i) {
        int16_t f = 0, r = 0;
        std::memcpy(&f, buf.data() + 56 + 2 * i, 2);
        std::memcpy(&r, buf.data() + 62 + 2 * i, 2);
        EXPECT_EQ(f, filtered[i]) << i;
        EXPECT_EQ(r, raw[i]) << i;
    }

    // Other samples, partly taken, then the load.
    psg_reset();
    psg_write(0x9F);
    psg_clock(10 * 240 + 7);
    psg.read_index = 4;
    ASSERT_TRUE(psg_section_load(buf.data(), buf.size()));
    EXPECT_EQ(std::memcmp(&psg.state, &state, 48), 0);
    EXPECT_EQ(psg.phase, 0u);
    EXPECT_EQ(psg.read_index, 0u);
    ASSERT_EQ(psg.write_index, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(psg.filtered[i], filtered[i]) << i;
        EXPECT_EQ(psg.raw[i], raw[i]) << i;
    }
}

} // namespace
