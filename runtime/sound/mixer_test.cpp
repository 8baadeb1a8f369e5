/*
 * Tests the mixer through its real globals: writes are pushed into audio_queue, a frame is mixed,
 * and the output buffers, rings, chip state and remaining queue are checked. The fixture resets
 * the shared state around each test. Expected numbers follow from the 895,780-cycle frame, with
 * 1,008 cycles to an FM frame and 240 to a PSG sample. The tests cover sample counts, sorting,
 * carry-over, write timing, saved FM state, the bypass blend, the applied dump and the shadow's
 * parallel mode.
 */
#include "runtime/sound/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/machine/machine_state.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/engine_worker.h"
#include "runtime/sound/fm_shadow.h"

namespace {

// Holds output buffers larger than a normal frame's yield, so a default mix() empties both rings
// and the next frame starts at index 0.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        audio_queue_clear();
        AudioMixer& m = audio_mixer;
        // Marking the toggles as read keeps the environment from changing them during a test.
        m.toggles_read = true;
        m.no_spread = m.no_pairguard = m.no_leftover = m.no_clamp = false;
        m.bypass = 0;
        fm_shadow.armed = false;
        // Comes after bypass is cleared, because the initial blend positions are derived from it.
        audio_chips_init();
    }
    void TearDown() override
    {
        // The globals outlive the fixture, so carried writes, bypass or an armed shadow would
        // otherwise reach a later test.
        audio_queue_clear();
        audio_mixer.bypass = 0;
        fm_shadow.armed = false;
    }
    // Mixes a frame into the fixture's buffers; returns {FM frames, PSG samples}.
    std::pair<uint32_t, uint32_t> mix(uint32_t fm_cap = 4096, uint32_t psg_cap = 16384)
    {
        // The start values lie outside any expected count, so a count left unwritten would show
        // up.
        uint32_t nf = 99999, np = 99999;
        audio_mix_frame(fm_buf.data(), fm_cap, &nf, psg_buf.data(), psg_cap, &np);
        return {nf, np};
    }
    std::vector<AudioWrite> queued() const
    {
        // Walks from tail to head without moving either, so the writes remain for the next mix.
        std::vector<AudioWrite> out;
        for (uint64_t i = audio_queue.tail; i != audio_queue.head; i = (i + 1) & AUDIO_QUEUE_MASK)
            out.push_back(audio_queue.entries[i]);
        return out;
    }
    std::vector<int16_t> fm_buf = std::vector<int16_t>(2 * 4096);
    std::vector<int16_t> psg_buf = std::vector<int16_t>(16384);
};

MixWrite w(uint32_t time, uint8_t port, uint8_t value, uint32_t order)
{
    return MixWrite{time, port, value, {0, 0}, order};
}

TEST_F(Mixer, EmptyFramesYieldFixedSampleCounts)
{
    uint64_t fm_total = 0;
    for (uint64_t k = 1; k <= 20; ++k) {
        const auto [nf, np] = mix();
        // 895,780 / 240 is 3,732.4, and the fraction is dropped in every frame.
        EXPECT_EQ(np, 3732u);
        EXPECT_TRUE(nf == 888 || nf == 889) << nf;
        fm_total += nf;
        // The FM fraction is kept: 888.67 frames per mix give 888 at first, then 889, for 1,777
        // after two.
        EXPECT_EQ(fm_total, k * AUDIO_FRAME_SPAN / 1008);
        EXPECT_EQ(psg.phase, 0u);
    }
    EXPECT_EQ(fm.write_index, 0u);
    EXPECT_EQ(psg.write_index, 0u);
}

TEST_F(Mixer, NoLeftoverCarriesThePsgFraction)
{
    audio_mixer.no_leftover = true;
    int longer = 0;
    for (int k = 0; k < 120; ++k) {
        // The carried phase goes 100, 200, 300, so the third frame is the first to yield a sample
        // more, with 60 cycles left over.
        const uint32_t np = mix().second;
        ASSERT_TRUE(np == 3732 || np == 3733);
        longer += np == 3733;
    }
    EXPECT_EQ(longer, 120 * 100 / 240); // 895,780 mod 240 = 100 cycles carried per frame
}

TEST_F(Mixer, PairGuardRestampsAddressBeforeItsData)
{
    MixWrite list[3] = {w(500, 0, 0x28, 0), w(400, 1, 0xF0, 1), w(450, AUDIO_PORT_PSG, 0x90, 2)};
    // The address moves from 500 to 400 and so passes the PSG write at 450. It stays ahead of its
    // data because equal times keep their order.
    audio_queue_sort(list, 3, true);
    EXPECT_EQ(list[0].order, 0u);
    EXPECT_EQ(list[0].time, 400u);
    EXPECT_EQ(list[1].order, 1u);
    EXPECT_EQ(list[2].order, 2u);

    MixWrite plain[3] = {w(500, 0, 0x28, 0), w(400, 1, 0xF0, 1), w(450, AUDIO_PORT_PSG, 0x90, 2)};
    audio_queue_sort(plain, 3, false);
    // Without the guard the data at 400 comes first and its address at 500 last.
    EXPECT_EQ(plain[0].order, 1u);
    EXPECT_EQ(plain[1].order, 2u);
    EXPECT_EQ(plain[2].order, 0u);
    EXPECT_EQ(plain[2].time, 500u);
}

TEST_F(Mixer, PairGuardKeepsPartsApartAndUsesTheNextData)
{
    // Address for chip part 1, address for part 0, data for part 0, data for part 1, then a part 0 address without data.
    MixWrite list[5] = {w(10, 2, 0xB6, 0), w(20, 0, 0x2A, 1), w(900, 1, 0x80, 2), w(700, 3, 0xC0, 3),
                        w(30, 0, 0x2B, 4)};
    // Walking from the back, the address at 30 has seen no data and keeps its time. Data at 700
    // then stamps the part 1 address, and data at 900 the part 0 address at index 1.
    audio_queue_sort(list, 5, true);
    const uint32_t want_order[5] = {4, 0, 3, 1, 2};
    const uint32_t want_time[5] = {30, 700, 700, 900, 900};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].order, want_order[i]) << i;
        EXPECT_EQ(list[i].time, want_time[i]) << i;
    }
}

TEST_F(Mixer, SortIsStableOnRandomLists)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 30; ++trial) {
        // Trial 0 covers the empty list. The fixed seed makes every run use the same lists.
        const uint32_t n = trial == 0 ? 0 : rng() % 3000;
        std::vector<MixWrite> list(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Mostly ascending with disorder and many equal times, as two CPUs produce it.
            const uint32_t t = (trial % 3 == 0) ? i * 10 : (rng() % 4 == 0 ? rng() % 50 : i / 3);
            list[i] = w(t, AUDIO_PORT_PSG, static_cast<uint8_t>(i), i);
        }
        std::vector<MixWrite> want = list;
        std::stable_sort(want.begin(), want.end(), [](const MixWrite& a, const MixWrite& b) { return a.time < b.time; });
        // The lists hold PSG writes only, so the guard changes nothing and std::stable_sort is a
        // fair reference. Comparing the order field exposes swapped equal times.
        audio_queue_sort(list.data(), n, true);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(list[i].order, want[i].order) << "trial " << trial << " at " << i;
            ASSERT_EQ(list[i].time, want[i].time);
        }
    }
}

TEST_F(Mixer, LateWritesCarryIntoTheNextFrame)
{
    audio_queue_push(1000, AUDIO_PORT_PSG, 0x9F);
    audio_queue_push(895700, 0, 0x28);
    audio_queue_push(895781, 3, 0xC0); // part 1 data: the part 0 address keeps its own time
    audio_queue_push(895900, AUDIO_PORT_PSG, 0x90);
    mix();
    // Two writes lie beyond the span, and the address sorted just before them goes along, leaving
    // only the PSG write at 1,000.
    EXPECT_EQ(audio_mixer.applied, 1u);
    const std::vector<AudioWrite> q = queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].time, 0u);
    EXPECT_EQ(q[0].port, 0);
    EXPECT_EQ(q[1].time, 1u);
    EXPECT_EQ(q[1].port, 3);
    EXPECT_EQ(q[2].time, 120u);
    EXPECT_EQ(q[2].value, 0x90);
    EXPECT_EQ(psg.state.attenuation[0], 15); // the late PSG write waits for the next frame
    mix();
    EXPECT_EQ(psg.state.attenuation[0], 0);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Mixer, AddressGuardedByLateDataTravelsWithIt)
{
    audio_queue_push(895700, 0, 0x28);
    audio_queue_push(895781, 1, 0xF0);
    mix();
    const std::vector<AudioWrite> q = queued();
    ASSERT_EQ(q.size(), 2u);
    // The guard stamps the address 895,781 like its data, so it is late itself and becomes 1
    // rather than 0.
    EXPECT_EQ(q[0].time, 1u);
    EXPECT_EQ(q[0].port, 0);
    EXPECT_EQ(q[1].time, 1u);
    EXPECT_EQ(q[1].port, 1);
}

TEST_F(Mixer, TrailingAddressWriteIsCarriedWithTimeZero)
{
    audio_queue_push(100, 0, 0x22);
    audio_queue_push(200, 1, 0x08);
    audio_queue_push(300, 0, 0x28);
    mix();
    // The address at 300 is well inside the span but has no data after it, so only the first pair
    // is applied.
    EXPECT_EQ(audio_mixer.applied, 2u);
    const std::vector<AudioWrite> q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].time, 0u);
    EXPECT_EQ(q[0].value, 0x28);
}

TEST_F(Mixer, NoSpreadAppliesLateWritesInThisFrame)
{
    audio_mixer.no_spread = true;
    // The write lies 721 cycles past the span. The PSG is clocked up to it, and the final clocking
    // to the end of the span is skipped.
    audio_queue_push(895781 + 240 * 3, AUDIO_PORT_PSG, 0x90);
    const uint32_t np = mix().second;
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(psg.state.attenuation[0], 0);
    EXPECT_EQ(np, 3735u); // clocked up to the late write: (895,781 + 720) / 240
}

TEST_F(Mixer, WritesLandAtTheirSampleInTimeOrder)
{
    // Channel 0 period 1 toggles every sample; its volume comes up at sample 100 and drops at 200.
    audio_queue_push(240 * 200, AUDIO_PORT_PSG, 0x9F);
    audio_queue_push(240 * 100, AUDIO_PORT_PSG, 0x90); // pushed later but earlier in time
    audio_queue_push(0, AUDIO_PORT_PSG, 0x81);
    audio_queue_push(0, AUDIO_PORT_PSG, 0x00);
    mix();
    const int16_t* raw = audio_mixer.psg_raw;
    // Clocking 24,000 cycles makes samples 0 to 99 before the volume write applies, so sample 100
    // is the first audible one. The absolute value ignores which half of the square wave a sample
    // falls in.
    EXPECT_EQ(raw[99], 0);
    EXPECT_EQ(std::abs(raw[100]), 8191);
    EXPECT_EQ(std::abs(raw[199]), 8191);
    EXPECT_EQ(raw[200], 0);
}

TEST_F(Mixer, EqualTimesApplyInQueueOrder)
{
    audio_queue_push(5000, AUDIO_PORT_PSG, 0x93);
    audio_queue_push(5000, AUDIO_PORT_PSG, 0x95);
    mix();
    // Both writes set channel 0's attenuation, so the later one in the queue must win; a swap
    // would leave 3.
    EXPECT_EQ(psg.state.attenuation[0], 5);
}

TEST_F(Mixer, FmWritesReachTheChipAtTheirTime)
{
    // DAC on with a constant level from the middle of the frame.
    audio_queue_push(0, 0, 0x2B);
    audio_queue_push(0, 1, 0x80);
    audio_queue_push(1008 * 400, 0, 0x2A);
    audio_queue_push(1008 * 400, 1, 0xFF);
    const uint32_t nf = mix().first;
    ASSERT_GE(nf, 888u);
    // The level changes after 400 frames of 1,008 cycles, so frame 399 still has the old one.
    // Unfiltered frames are checked to keep the filter out of the comparison.
    EXPECT_EQ(audio_mixer.fm_unfiltered[399].left, audio_mixer.fm_unfiltered[10].left);
    EXPECT_NE(audio_mixer.fm_unfiltered[400].left, audio_mixer.fm_unfiltered[399].left);
    EXPECT_EQ(audio_mixer.fm_unfiltered[400].left, audio_mixer.fm_unfiltered[800].left);
}

TEST_F(Mixer, ShortCapacityLeavesSamplesInTheRings)
{
    const auto [nf, np] = mix(100, 1000);
    EXPECT_EQ(nf, 100u);
    EXPECT_EQ(np, 1000u);
    // The ring still holds samples, so its read index stays at 1,000 instead of returning to 0.
    EXPECT_EQ(psg.read_index, 1000u);
    const auto [nf2, np2] = mix();
    // The 2,732 samples left over and the new frame's 3,732 come out together, 6,464 in all.
    EXPECT_EQ(np2, 2 * 3732u - 1000u);
    EXPECT_GE(nf2, 2 * 888u - 100u);
    EXPECT_EQ(psg.write_index, 0u);
    // A null buffer hands out nothing.
    uint32_t nf3 = 7, np3 = 7;
    audio_mix_frame(nullptr, 4096, &nf3, psg_buf.data(), 0, &np3);
    EXPECT_EQ(nf3, 0u);
    EXPECT_EQ(np3, 0u);
    // The frame was still clocked although nothing was handed out, so its samples wait in the
    // ring.
    EXPECT_EQ(psg.write_index, 3732u);
}

// A constant DAC level from the start of the next frame.
void queue_dac_level(uint8_t level)
{
    // All four writes share time 0, so their effect depends on the sort keeping queue order.
    audio_queue_push(0, 0, 0x2B);
    audio_queue_push(0, 1, 0x80);
    audio_queue_push(0, 0, 0x2A);
    audio_queue_push(0, 1, level);
}

TEST_F(Mixer, FmFramesAfterASaveStateLoadAreTheLoadedChips)
{
    // A full mix empties the rings, so the file is saved with no frames waiting.
    mix();
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(fm_save_file(f));
    // The frames the saved chip goes on to make.
    const uint32_t n = mix().first;
    ASSERT_GT(n, 0u);
    const std::vector<int16_t> expected(fm_buf.begin(), fm_buf.begin() + 2 * n);

    // Other frames, handed out only in part, are left in the rings at the load.
    queue_dac_level(0xFF);
    ASSERT_EQ(mix(100).first, 100u);
    ASSERT_GT(fm.write_index, fm.read_index);
    // Guards against an empty success: if the leftovers equalled the expected frames, a load that
    // failed to discard them would go unnoticed.
    ASSERT_NE(fm.filtered[fm.read_index].left, expected[0]) << "leftovers must differ";
    std::rewind(f);
    ASSERT_TRUE(fm_load_file(f));
    std::fclose(f);

    // Exactly n frames must come out; leftovers surviving the load would raise the count.
    ASSERT_EQ(mix().first, n);
    for (uint32_t i = 0; i < 2 * n; ++i)
        ASSERT_EQ(fm_buf[i], expected[i]) << i;
}

// A loud sine on channel 1 from the start of the next frame: algorithm 7, operator 4 at full
// level, keyed on.
void queue_tone()
{
    const uint8_t regs[][2] = {{0x22, 0x00}, {0x2B, 0x00}, {0xB0, 0x07}, {0xB4, 0xC0}, {0x3C, 0x01},
                               {0x4C, 0x00}, {0x5C, 0x1F}, {0x6C, 0x00}, {0x7C, 0x00}, {0x8C, 0x0F},
                               {0xA4, 0x22}, {0xA0, 0x69}, {0x28, 0xF0}};
    for (const auto& r : regs) {
        audio_queue_push(0, 0, r[0]);
        audio_queue_push(0, 1, r[1]);
    }
}

TEST_F(Mixer, FmFramesAfterASnapshotRestoreAreItsPendingFramesFirst)
{
    queue_tone();
    // Taking only 100 frames leaves the rest pending, so the snapshot has frames to store.
    ASSERT_EQ(mix(100).first, 100u);
    // The call with a null buffer returns the size needed for the real one.
    std::vector<uint8_t> buf(fm_serialize(nullptr, 0));
    ASSERT_EQ(fm_serialize(buf.data(), buf.size()), buf.size());
    // The pending frames as the section stores them: u32 L, L bytes, 24 bytes, u32 n, n frames.
    uint32_t len = 0, pending = 0;
    // memcpy is used because len can put the later fields at unaligned offsets.
    std::memcpy(&len, buf.data(), 4);
    std::memcpy(&pending, buf.data() + 4 + len + 20, 4);
    ASSERT_GT(pending, 0u);
    std::vector<int16_t> expected(2 * pending);
    std::memcpy(expected.data(), buf.data() + 4 + len + 24, 4 * static_cast<size_t>(pending));

    // Other frames, handed out only in part, are left in the rings at the restore.
    mix();
    queue_dac_level(0x00);
    ASSERT_EQ(mix(50).first, 50u);
    ASSERT_GT(fm.write_index, fm.read_index);
    ASSERT_NE(fm.filtered[fm.read_index].left, expected[0]) << "leftovers must differ";
    ASSERT_TRUE(fm_restore(buf.data(), buf.size()));

    // The restored frames come first and the newly mixed ones follow, hence at least pending.
    ASSERT_GE(mix().first, pending);
    for (uint32_t i = 0; i < 2 * pending; ++i)
        ASSERT_EQ(fm_buf[i], expected[i]) << i;
}

TEST_F(Mixer, BypassHandsOutUnfilteredSamples)
{
    audio_mixer.bypass = 1;
    // SetUp initialised with bypass off, so a second call is needed to put the blend positions at
    // their full lengths.
    audio_chips_init();
    EXPECT_EQ(audio_mixer.fm_blend_length, 266u);
    EXPECT_EQ(audio_mixer.fm_blend_pos, 266u);
    EXPECT_EQ(audio_mixer.psg_blend_pos, 1118u);
    audio_queue_push(0, AUDIO_PORT_PSG, 0x90);
    audio_queue_push(0, 0, 0x2B);
    audio_queue_push(0, 1, 0x80);
    audio_queue_push(0, 0, 0x2A);
    audio_queue_push(0, 1, 0xF0);
    const auto [nf, np] = mix();
    // At full weight the blend is raw * length / length, which returns the raw sample exactly.
    for (uint32_t i = 0; i < np; ++i)
        ASSERT_EQ(psg_buf[i], audio_mixer.psg_raw[i]) << i;
    for (uint32_t i = 0; i < nf; ++i)
        ASSERT_EQ(fm_buf[2 * i], audio_mixer.fm_unfiltered[i].left) << i;
    EXPECT_NE(psg_buf[0], 0);
    EXPECT_EQ(audio_mixer.samples_produced, 1u);
}

TEST_F(Mixer, BlendMovesOneStepPerSample)
{
    // Bypass switched on after samples were produced: the blend walks from filtered to raw.
    audio_mixer.bypass = 1;
    audio_mixer.psg_blend_pos = 0;
    audio_mixer.fm_blend_pos = 0;
    audio_queue_push(0, AUDIO_PORT_PSG, 0x90);
    mix();
    // The fade needs 1,118 samples and the frame has 3,732, so it reaches its target and stops
    // there.
    EXPECT_EQ(audio_mixer.psg_blend_pos, 1118u);
    EXPECT_EQ(psg_buf[0], psg.filtered[0]); // k = 0 for the first sample: all filtered
    const int64_t k = 500;
    // The ring was empty before the mix, so sample k sits at index k, and hand-out leaves it in
    // memory. At k = 500 the raw sample weighs 500/1118 and the filtered one 618/1118.
    const int64_t want = (static_cast<int64_t>(audio_mixer.psg_raw[k]) * k + static_cast<int64_t>(psg.filtered[k]) * (1118 - k)) / 1118;
    EXPECT_EQ(psg_buf[k], want);
    EXPECT_EQ(audio_mixer.fm_blend_pos, 266u);
}

TEST_F(Mixer, AppliedDumpLines)
{
    FILE* f = std::tmpfile();
    audio_mixer.applied_dump = f;
    machine_frame_counter = 42;
    audio_queue_push(300, 0, 0x28);
    audio_queue_push(200, 1, 0xF0);
    audio_queue_push(100, AUDIO_PORT_PSG, 0x9F);
    mix();
    // Cleared before the file is closed, so no later frame writes to a closed stream.
    audio_mixer.applied_dump = nullptr;
    std::rewind(f);
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    // The PSG write comes first although it was pushed last (pi=2), and the address shows its
    // guarded time of 200, not the 300 it was pushed with.
    EXPECT_EQ(std::string(buf, n), "f=42 APP PSG $9F cyc=100 pi=2\n"
                                   "f=42 APP FM  p0 $28 cyc=200 pi=0\n"
                                   "f=42 APP FM  p1 $F0 cyc=200 pi=1\n");
    machine_frame_counter = 0;
}

// The shadow fed the same writes; with a worker the frame splits into two halves.
TEST_F(Mixer, ParallelShadowMatchesSerial)
{
    auto run = [&](bool parallel) {
        audio_queue_clear();
        fm_shadow.armed = true;
        audio_chips_init();
        // Set again after audio_chips_init, which calls shadow_fm_arm, so both runs enter the loop
        // with the shadow armed.
        fm_shadow.armed = true;
        shadow_fm_reset();
        EngineWorker* worker = parallel ? engine_worker_create() : nullptr;
        engine_shadow_worker = worker;
        engine_pair_hook = parallel ? engine_work_run_pair : nullptr;
        std::vector<int16_t> all;
        for (int frame = 0; frame < 3; ++frame) {
            audio_queue_push(1000, 0, 0x2B);
            audio_queue_push(1000, 1, 0x80);
            audio_queue_push(5000 + frame, 0, 0x2A);
            audio_queue_push(5000 + frame, 1, static_cast<uint8_t>(0x90 + 0x20 * frame));
            audio_queue_push(7000, AUDIO_PORT_PSG, 0x90);
            const auto [nf, np] = mix();
            all.insert(all.end(), fm_buf.begin(), fm_buf.begin() + 2 * nf);
            all.insert(all.end(), psg_buf.begin(), psg_buf.begin() + np);
            // Adds the comparison's own state to the output, so the two runs must agree on that as
            // well as on the samples.
            all.push_back(static_cast<int16_t>(fm_shadow.cmp.env_shadow[0] * 30000));
        }
        // The hook and worker pointers are cleared before the worker is destroyed, so no later
        // frame can reach it.
        engine_pair_hook = nullptr;
        engine_shadow_worker = nullptr;
        // The worker must have completed one shadow half per frame, which proves the parallel path
        // ran. The serial run has no worker and supplies the 3 itself.
        const uint64_t done = worker ? worker->completed : 3;
        engine_worker_destroy(worker);
        EXPECT_EQ(done, 3u);
        return all;
    };
    const std::vector<int16_t> serial = run(false);
    const std::vector<int16_t> parallel = run(true);
    EXPECT_EQ(serial, parallel);
    // A level above zero shows the shadow made sound, so the runs did not match merely through
    // silence.
    EXPECT_GT(fm_shadow.cmp.env_shadow[0], 0.0f);
}

} // namespace
