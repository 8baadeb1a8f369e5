/*
 * Checks the sound chip against hand-computed samples and against its own single-step path. The
 * closed-form and run-based routines are compared with psg_sample or a locally coded shift step,
 * over seeded random states and scripted register writes, so failures repeat. Since there is just
 * one global chip, tests compare two histories by copying PsgState out and back in. Other cases
 * cover the clock-to-sample conversion, full rings, the digest's byte layout and the refusal of
 * bad save records.
 */
#include "runtime/sound/psg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

class Psg : public ::testing::Test {
protected:
    // Resets state, phase and ring indices, but not the ring contents, so samples from an earlier
    // test can still be there.
    void SetUp() override { psg_reset(); }
};

// A separate copy of the feedback step, so the matrix code is checked against something other than
// itself.
uint16_t one_white_step(uint16_t x)
{
    const uint16_t fb = (x ^ (x >> 3)) & 1;
    return static_cast<uint16_t>((x >> 1) | (fb << 15));
}

// Hashes an explicit byte list with the same seed and multiplier as psg_digest, making the
// expected field order visible in the test.
uint64_t fnv(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0x14650fb0739d0383ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST_F(Psg, RegisterWritesDecodeLatchAndData)
{
    // 0x8E latches channel 0's tone and sets the low bits to 0xE; 0x01 then supplies the high
    // bits, 0x01 << 4, for 0x01E.
    psg_write(0x8E);
    psg_write(0x01);
    EXPECT_EQ(psg.state.period[0], 0x01E);
    psg_write(0x90);
    EXPECT_EQ(psg.state.attenuation[0], 0);
    EXPECT_EQ(psg.state.period[0], 0x01E);

    // Channel 2 tone, high bits through a data byte, then attenuation through a data byte.
    psg_write(0xC5);
    psg_write(0x3F);
    EXPECT_EQ(psg.state.period[2], 0x3F5);
    // 0xD0 moves the latch to channel 2's attenuation, so the next data byte lands there and the
    // period must stay at 0x3F5.
    psg_write(0xD0);
    psg_write(0x07);
    EXPECT_EQ(psg.state.attenuation[2], 7);
    EXPECT_EQ(psg.state.period[2], 0x3F5);

    // A value other than 0x8000 is planted first, so that the reload by the noise write can be
    // seen.
    psg.state.lfsr = 0x1234;
    psg_write(0xE4);
    EXPECT_EQ(psg.state.noise_ctrl, 4);
    EXPECT_EQ(psg.state.lfsr, 0x8000);
    psg.state.lfsr = 0x1234;
    psg_write(0x02); // a data byte after the noise latch rewrites the control as well
    EXPECT_EQ(psg.state.noise_ctrl, 2);
    EXPECT_EQ(psg.state.lfsr, 0x8000);
}

TEST_F(Psg, ToneSquareWaveAndFilter)
{
    // Reset left the counter at 1, so the first sample already toggles the output high and reloads
    // 3: three high samples, three low, then high again. The other channels are muted and add 0.
    psg_write(0x83); // channel 0 period 3
    psg_write(0x00);
    psg_write(0x90); // channel 0 full volume
    std::vector<int16_t> raw(8), filt(8);
    for (int i = 0; i < 8; ++i)
        filt[i] = psg_sample(&raw[i]);
    const std::vector<int16_t> want = {8191, 8191, 8191, -8191, -8191, -8191, 8191, 8191};
    EXPECT_EQ(raw, want);
    EXPECT_EQ(filt[0], 314); // 8191 * 2517 / 65536
    EXPECT_EQ(filt[1], 919); // (314 * 60504 + 16382 * 2517) / 65536
}

TEST_F(Psg, PeriodZeroTogglesEverySample)
{
    // The period is stored as 0 but reloaded as 1, so the output flips on every sample.
    psg_write(0x80);
    psg_write(0x00);
    psg_write(0x90);
    int16_t raw[4];
    for (auto& r : raw)
        psg_sample(&r);
    EXPECT_EQ(raw[0], 8191);
    EXPECT_EQ(raw[1], -8191);
    EXPECT_EQ(raw[2], 8191);
    EXPECT_EQ(raw[3], -8191);
}

TEST_F(Psg, VolumeSteps)
{
    const int16_t want[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                              1298, 1031, 819,  650,  516,  410,  326,  0};
    for (uint8_t att = 0; att < 16; ++att) {
        // Resetting each time keeps the output bit at 0 before the sample; without it the sign
        // would alternate from one attenuation to the next.
        psg_reset();
        psg_write(static_cast<uint8_t>(0xB0 | att)); // channel 1 attenuation
        int16_t raw = 0;
        psg_sample(&raw); // the first sample toggles the channel to 1
        EXPECT_EQ(raw, want[att]) << "attenuation " << int(att);
    }
}

TEST_F(Psg, WhiteNoiseFeedbackTaps)
{
    EXPECT_EQ(one_white_step(0x8000), 0x4000);
    EXPECT_EQ(psg_lfsr_advance(0x8000, 1), 0x4000);
    EXPECT_EQ(psg_lfsr_advance(0x0008, 1), 0x8004); // bit 3 feeds back
    EXPECT_EQ(psg_lfsr_advance(0x0001, 1), 0x8000); // bit 0 feeds back
    EXPECT_EQ(psg_lfsr_advance(0x0009, 1), 0x0004); // both cancel
    // Fifteen steps take the single-step path and sixteen the matrix path. The bit reaches bit 3
    // after 12 steps, feeds back to give 0x8004 on the 13th, then 0x4002, 0x2001 and 0x9000.
    EXPECT_EQ(psg_lfsr_advance(0x8000, 15), 0x2001);
    EXPECT_EQ(psg_lfsr_advance(0x8000, 16), 0x9000);
    // An all-zero register has nothing to feed back, so it stays zero for any number of steps.
    EXPECT_EQ(psg_lfsr_advance(0, 12345), 0);
}

TEST_F(Psg, NoiseChannelShiftsEveryTwoExpiries)
{
    struct Case {
        uint8_t ctrl_latch;
        uint16_t lfsr_after_16;
    };
    // White noise and periodic noise at the same rate; they differ only in whether bit 3 joins the
    // feedback.
    for (const Case c : {Case{0xE4, 0x9000}, Case{0xE0, 0x8000}}) {
        psg_reset();
        psg_write(0xF0); // noise full volume
        psg_write(c.ctrl_latch);
        // 464 samples end exactly on the 15th shift, so the last element is the first to carry the
        // new output bit.
        std::vector<int16_t> raw(16 + 32 * 14);
        for (auto& r : raw)
            psg_sample(&r);
        // Rate 16: the k-th shift happens at sample 16 + 32 (k - 1); the 15th brings a 1 to bit 0.
        EXPECT_EQ(raw[462], -8191);
        EXPECT_EQ(raw[463], 8191);
        // Periodic noise has just moved the single 1 down to bit 0. White noise also has bit 13
        // set, from the feedback on the 13th shift.
        EXPECT_EQ(psg.state.lfsr, 0x0001 | (c.ctrl_latch == 0xE4 ? 0x2000 : 0));
        // 32 samples are two expiries, hence one more shift: the rotation brings the periodic
        // register back to 0x8000.
        for (int i = 0; i < 32; ++i)
            psg_sample(nullptr);
        EXPECT_EQ(psg.state.lfsr, c.lfsr_after_16) << std::hex << int(c.ctrl_latch);
    }
}

TEST_F(Psg, NoisePeriodFollowsRate)
{
    // Rate 3 borrows tone channel 2's period, with 0 counted as 1. The last case shows that the
    // white-noise bit has no effect on the period.
    const struct {
        uint8_t ctrl;
        uint16_t period2;
        int32_t want;
    } cases[] = {{0, 5, 16}, {1, 5, 32}, {2, 5, 64}, {3, 5, 5}, {3, 0, 1}, {7, 0x3FF, 0x3FF}};
    for (const auto& c : cases) {
        psg.state.noise_ctrl = c.ctrl;
        psg.state.period[2] = c.period2;
        EXPECT_EQ(psg_noise_period(), c.want);
    }
}

TEST_F(Psg, LfsrAdvanceEqualsSingleSteps)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const auto x0 = static_cast<uint16_t>(rng());
        // The first 20 trials use n = 0 to 19 and so cross the switch from stepping to matrices at
        // 16; the rest reach far enough to use matrices up to powers[17].
        const uint32_t n = trial < 20 ? static_cast<uint32_t>(trial) : rng() % 140000;
        uint16_t x = x0;
        for (uint32_t i = 0; i < n; ++i)
            x = one_white_step(x);
        EXPECT_EQ(psg_lfsr_advance(x0, n), x) << "x=" << x0 << " n=" << n;
    }
}

// Builds a state that psg_skip_silent must accept: all channels at 15 and both filter values at
// zero from the value-initialisation. The remaining fields vary within the ranges psg_state_valid
// allows.
PsgState random_silent_state(std::mt19937& rng)
{
    PsgState s{};
    for (int i = 0; i < 3; ++i) {
        // A quarter of the periods are drawn from 0 to 2, because the shortest periods, and 0
        // acting as 1, would otherwise hardly ever occur.
        s.period[i] = static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 3 : rng() % 0x400);
        // Includes a counter of 0, which has to expire on the next sample just as 1 does.
        s.counter[i] = static_cast<int32_t>(rng() % 0x401);
        s.output[i] = rng() & 1;
        s.attenuation[i] = 15;
    }
    s.attenuation[3] = 15;
    s.noise_ctrl = rng() & 7;
    s.noise_counter = static_cast<int32_t>(rng() % 0x401);
    s.lfsr = static_cast<uint16_t>(rng());
    s.noise_toggle = rng() & 1;
    s.noise_output = rng() & 1;
    s.latch = rng() & 7;
    return s;
}

// Register scripts run in pieces through psg_run and sample by sample through psg_sample: the
// same samples in both rings and the same state after every piece. Tone, white and periodic
// noise, audible and silent, periods 0 and 1, and volume and period writes between pieces
// (mid-frame).
TEST_F(Psg, EdgeSteppingEqualsSampleBySample)
{
    struct Script {
        const char* what;
        std::vector<uint8_t> writes;   // before the first piece
        std::vector<uint8_t> between;  // one of these, in turn, after every piece
    };
    const Script scripts[] = {
        {"tones", {0x8E, 0x0F, 0x90, 0xA5, 0x13, 0xB4, 0xC0, 0x08, 0xD2}, {0x93, 0xB0, 0x8A, 0x02, 0xD9, 0x91}},
        {"periods 0 and 1", {0x80, 0x00, 0x91, 0xA1, 0x00, 0xB3, 0xC0, 0x00, 0xD0}, {0x81, 0x80, 0xA0, 0x95, 0x90}},
        {"white noise on tone 2", {0xC7, 0x02, 0xD5, 0xE7, 0xF1, 0x9F, 0xBF}, {0xC0, 0x00, 0xC1, 0xF8, 0xF2, 0xE4}},
        {"periodic noise", {0xE2, 0xF0, 0x84, 0x3F, 0x96}, {0xE3, 0xC2, 0x01, 0xE1, 0xF7}},
        {"silent, then a tone", {0x9F, 0xBF, 0xDF, 0xFF}, {0x9F, 0x85, 0x01, 0x94, 0x9F}},
        {"tones over silent noise", {0xE7, 0xFF, 0x85, 0x01, 0x90, 0xC3, 0x00, 0xD4},
         {0xE4, 0xFF, 0xE2, 0xF3, 0xFF, 0xC8, 0xE5}},
    };
    std::mt19937 rng(38);
    for (const Script& script : scripts) {
        psg_reset();
        for (uint8_t w : script.writes)
            psg_write(w);
        // Two independent histories that start equal; each is swapped into the global chip for its
        // turn and copied back out afterwards.
        PsgState ref = psg.state, run = psg.state;
        for (int piece = 0; piece < 40; ++piece) {
            // Every ninth piece is 0 to 2 samples long, covering an empty request and runs cut off
            // at once.
            const uint32_t n = piece % 9 == 0 ? rng() % 3 : rng() % 1500;
            // The run buffers have one extra element holding 77, checked below to show that
            // psg_run writes no further than n.
            std::vector<int16_t> want_f(n), want_r(n), got_f(n + 1, 77), got_r(n + 1, 77);
            psg.state = ref;
            for (uint32_t i = 0; i < n; ++i)
                want_f[i] = psg_sample(&want_r[i]);
            ref = psg.state;
            psg.state = run;
            psg_run(got_f.data(), got_r.data(), n);
            run = psg.state;
            // Comparing bytes is valid because PsgState has no implicit padding: its gaps are the
            // named reserved fields.
            ASSERT_EQ(std::memcmp(&ref, &run, sizeof(PsgState)), 0) << script.what << " piece " << piece;
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(got_f[i], want_f[i]) << script.what << " piece " << piece << " sample " << i;
                ASSERT_EQ(got_r[i], want_r[i]) << script.what << " piece " << piece << " sample " << i;
            }
            EXPECT_EQ(got_f[n], 77);
            EXPECT_EQ(got_r[n], 77);
            const uint8_t w = script.between[static_cast<size_t>(piece) % script.between.size()];
            // The write goes to both histories. The latch is part of the state, so a data byte
            // such as 0x02 reaches the same register in each.
            psg.state = ref;
            psg_write(w);
            ref = psg.state;
            psg.state = run;
            psg_write(w);
            run = psg.state;
        }
    }
}

TEST_F(Psg, ClosedFormSkipEqualsStepping)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        const PsgState start = random_silent_state(rng);
        const uint32_t n = trial % 10 == 0 ? rng() % 4 : rng() % 9000;
        psg.state = start;
        for (uint32_t i = 0; i < n; ++i) {
            // Starts at 1, so the check below shows that psg_sample really stored a 0.
            int16_t raw = 1;
            ASSERT_EQ(psg_sample(&raw), 0);
            ASSERT_EQ(raw, 0);
        }
        const PsgState stepped = psg.state;
        psg.state = start;
        // The 77 fill makes both an unwritten sample and a write past n show up.
        std::vector<int16_t> out(n + 1, 77);
        ASSERT_TRUE(psg_skip_silent(out.data(), n));
        ASSERT_EQ(std::memcmp(&psg.state, &stepped, sizeof(PsgState)), 0) << "trial " << trial << " n " << n;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], 0);
        EXPECT_EQ(out[n], 77);
    }
}

TEST_F(Psg, PeriodicNoiseSkipOfSixteenShiftsRestoresRegister)
{
    // Attenuations are still 15 from the reset and the filter is at rest, so the skip is allowed.
    psg.state.noise_ctrl = 0;
    psg.state.lfsr = 0xA5C3;
    psg.state.noise_counter = 16;
    psg.state.noise_toggle = 0;
    // 16 shifts need 31 expiries of 16 samples with the toggle starting at 0.
    ASSERT_TRUE(psg_skip_silent(nullptr, 16 * 31));
    // 31 expiries from toggle 0 make (31 + 1) / 2 = 16 shifts, a full rotation. The register looks
    // untouched, yet the output bit must still be refreshed from 0 to its low bit, 1.
    EXPECT_EQ(psg.state.lfsr, 0xA5C3);
    EXPECT_EQ(psg.state.noise_output, 1);
}

TEST_F(Psg, SkipRefusesAudibleOrUnsettledState)
{
    // Each entry breaks a single condition of the silent path, starting from a freshly reset chip
    // that would pass.
    const struct {
        const char* what;
        void (*spoil)(PsgState&);
    } cases[] = {
        {"audible tone", [](PsgState& s) { s.attenuation[1] = 14; }},
        {"audible noise", [](PsgState& s) { s.attenuation[3] = 0; }},
        {"filter output", [](PsgState& s) { s.filter_y = -1; }},
        {"filter input", [](PsgState& s) { s.filter_x = 3; }},
        {"output bit", [](PsgState& s) { s.output[2] = 2; }},
        {"noise toggle", [](PsgState& s) { s.noise_toggle = 5; }},
    };
    for (const auto& c : cases) {
        psg_reset();
        c.spoil(psg.state);
        const PsgState before = psg.state;
        EXPECT_FALSE(psg_skip_silent(nullptr, 100)) << c.what;
        // A refusal must come before any counter moves, since psg_clock then hands the same state
        // to psg_run.
        EXPECT_EQ(std::memcmp(&before, &psg.state, sizeof(PsgState)), 0) << c.what;
    }
}

TEST_F(Psg, ClockProducesOneSamplePer240Cycles)
{
    // One cycle short of a sample: nothing is produced, and the 239 cycles are carried into the
    // next call.
    psg_clock(239);
    EXPECT_EQ(psg.write_index, 0u);
    EXPECT_EQ(psg.phase, 239u);
    psg_clock(1);
    EXPECT_EQ(psg.write_index, 1u);
    EXPECT_EQ(psg.phase, 0u);
    // 2417 cycles make 10 samples and leave 17 in the phase.
    psg_clock(240 * 10 + 17);
    EXPECT_EQ(psg.write_index, 11u);
    EXPECT_EQ(psg.phase, 17u);
}

TEST_F(Psg, SilentClockMatchesSteppingAndWritesZeros)
{
    std::mt19937 rng(99);
    const PsgState start = random_silent_state(rng);
    // Only the state is replaced; the phase stays 0 from the reset, so the clock call below yields
    // exactly 3733 samples.
    psg.state = start;
    for (int i = 0; i < 3733; ++i)
        psg_sample(nullptr);
    const PsgState stepped = psg.state;

    psg.state = start;
    psg.write_index = 0;
    // Both rings are filled with 5, so the zeros checked below must have been written by this
    // call. The silent path fills the raw ring separately from the filtered one.
    std::fill_n(psg.raw, 3733, int16_t{5});
    std::fill_n(psg.filtered, 3733, int16_t{5});
    psg_clock(240 * 3733);
    EXPECT_EQ(psg.write_index, 3733u);
    EXPECT_EQ(std::memcmp(&psg.state, &stepped, sizeof(PsgState)), 0);
    for (int i = 0; i < 3733; ++i) {
        ASSERT_EQ(psg.raw[i], 0);
        ASSERT_EQ(psg.filtered[i], 0);
    }
}

TEST_F(Psg, AudibleClockFillsBothRingsAndStopsWhenFull)
{
    psg_write(0x82);
    psg_write(0x00);
    psg_write(0x90);
    // With period 2 the channel goes high on sample 0 and low on sample 2, leaving its counter at
    // 1 after four samples.
    psg_clock(240 * 4);
    EXPECT_EQ(psg.raw[0], 8191);
    EXPECT_EQ(psg.raw[2], -8191);
    EXPECT_EQ(psg.filtered[0], 314);

    // Moves the write position so that only two of the next five samples fit. The first toggles
    // the channel and reloads 2; the second only counts down.
    psg.write_index = PSG_RING_SIZE - 2;
    const PsgState before = psg.state;
    psg_clock(240 * 5);
    EXPECT_EQ(psg.write_index, PSG_RING_SIZE);
    // Only the two samples that fit advanced the state: the period-2 channel toggled once.
    EXPECT_EQ(psg.state.output[0], before.output[0] ^ 1);
    // With no room left the call must return without writing or moving the index.
    psg_clock(240 * 5);
    EXPECT_EQ(psg.write_index, PSG_RING_SIZE);
}

TEST_F(Psg, DigestCoversLayoutAndSkipsReserved)
{
    // The state after a reset as 47 little-endian bytes: the 48-byte record less its five reserved
    // bytes, plus four for the phase. A change to the reset values or the field order has to be
    // repeated here.
    std::vector<uint8_t> bytes = {1, 0, 1, 0, 1, 0,                   // periods
                                  1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, // counters
                                  0, 0, 0,                            // outputs
                                  15, 15, 15, 15,                     // attenuations
                                  0,                                  // noise control
                                  16, 0, 0, 0,                        // noise counter
                                  0x00, 0x80,                         // lfsr
                                  0, 0, 0,                            // toggle, output, latch
                                  0, 0, 0, 0, 0, 0, 0, 0,             // filter
                                  0, 0, 0, 0};                        // phase
    EXPECT_EQ(psg_digest(), fnv(bytes));
    // Dirty reserved bytes must not alter the digest, so equal chips compare equal whatever those
    // bytes hold.
    psg.state.reserved0 = 0xBEEF;
    psg.state.reserved1[1] = 9;
    EXPECT_EQ(psg_digest(), fnv(bytes));
    psg.phase = 0x12;
    // The phase takes up the last four bytes, lowest first, so 0x12 goes at size - 4.
    bytes[bytes.size() - 4] = 0x12;
    EXPECT_EQ(psg_digest(), fnv(bytes));
}

TEST_F(Psg, SaveLoadRoundTrip)
{
    psg_write(0x8A);
    psg_write(0x12);
    psg_write(0x93);
    // Leaves a non-zero filter state and a phase of 33, so the comparison covers more than the
    // register values.
    psg_clock(240 * 100 + 33);
    const PsgState saved = psg.state;
    const uint64_t digest = psg_digest();

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(psg_save_file(f));
    // 48 bytes of state plus 4 of phase.
    EXPECT_EQ(std::ftell(f), 52);
    // Wipes the live chip, so a match after loading can come only from the record.
    psg_reset();
    // A non-zero position shows that a successful load empties the rings.
    psg.write_index = 50;
    std::rewind(f);
    ASSERT_TRUE(psg_load_file(f));
    EXPECT_EQ(std::memcmp(&psg.state, &saved, sizeof(PsgState)), 0);
    EXPECT_EQ(psg.phase, 33u);
    EXPECT_EQ(psg.write_index, 0u);
    EXPECT_EQ(psg.read_index, 0u);
    EXPECT_EQ(psg_digest(), digest);

    // A short record fails.
    std::rewind(f);
    // 51 bytes hold the complete state but only part of the phase, so the failure comes from the
    // second read.
    std::vector<uint8_t> part(51);
    ASSERT_EQ(std::fread(part.data(), 1, 51, f), 51u);
    FILE* g = std::tmpfile();
    std::fwrite(part.data(), 1, part.size(), g);
    std::rewind(g);
    EXPECT_FALSE(psg_load_file(g));
    std::fclose(g);
    std::fclose(f);
}

TEST_F(Psg, LoadRefusesOutOfRangeFields)
{
    // The phase is stored beside the state, so each function receives both and damages one value.
    const struct {
        const char* what;
        void (*spoil)(PsgState&, uint32_t&);
    } cases[] = {
        {"attenuation", [](PsgState& s, uint32_t&) { s.attenuation[3] = 16; }},
        {"noise control", [](PsgState& s, uint32_t&) { s.noise_ctrl = 8; }},
        {"latch", [](PsgState& s, uint32_t&) { s.latch = 0x80; }},
        {"period", [](PsgState& s, uint32_t&) { s.period[1] = 0x400; }},
        {"output", [](PsgState& s, uint32_t&) { s.output[0] = 2; }},
        {"counter", [](PsgState& s, uint32_t&) { s.counter[2] = INT32_MIN; }},
        {"noise counter", [](PsgState& s, uint32_t&) { s.noise_counter = -5; }},
        {"noise toggle", [](PsgState& s, uint32_t&) { s.noise_toggle = 3; }},
        {"noise output", [](PsgState& s, uint32_t&) { s.noise_output = 0xFF; }},
        {"filter", [](PsgState& s, uint32_t&) { s.filter_y = 40000; }},
        {"phase", [](PsgState&, uint32_t& p) { p = 240; }},
    };
    for (const auto& c : cases) {
        psg_reset();
        PsgState s = psg.state;
        uint32_t phase = 0;
        c.spoil(s, phase);
        // The record is written by hand in the order psg_save_file uses, because the damaged
        // values are never placed in the live chip.
        FILE* f = std::tmpfile();
        std::fwrite(&s, sizeof(s), 1, f);
        std::fwrite(&phase, sizeof(phase), 1, f);
        std::rewind(f);
        // Makes the live chip differ from the record, with channel 0 at attenuation 5 instead of
        // 15, so a partial load would be noticed even outside the damaged field.
        psg_write(0x95);
        const PsgState before = psg.state;
        EXPECT_FALSE(psg_load_file(f)) << c.what;
        EXPECT_EQ(std::memcmp(&before, &psg.state, sizeof(PsgState)), 0) << c.what;
        std::fclose(f);
    }
}

} // namespace
