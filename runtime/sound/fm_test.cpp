/*
 * Checks the canon FM wrapper from clocking through scaling and filtering to its saved forms. Most
 * expected values are worked out by hand from the integer arithmetic, while the tone test compares
 * against a second engine given the same register writes. The saving tests take a digest, disturb
 * or reset the state, restore it and compare digests, and check that damaged input is refused. The
 * tests share the global fm, which the fixture resets before each one.
 */
#include "runtime/sound/fm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/fm/ym2612.h"

namespace {

class FmWrap : public ::testing::Test {
protected:
    void SetUp() override { fm_chip_reset(); }
};

// A loud sine on channel 1: algorithm 7, operator 4 at full level, keyed on.
void write_tone(Ym2612& chip)
{
    // Each pair is a register and its value. 0xA4 goes before 0xA0 because the chip latches the
    // high frequency byte until the low one is written, and the key-on through 0x28 comes last so
    // the note starts with its settings in place.
    const uint8_t regs[][2] = {{0x22, 0x00}, {0x27, 0x00}, {0x2B, 0x00}, {0xB0, 0x07}, {0xB4, 0xC0},
                               {0x3C, 0x01}, {0x4C, 0x00}, {0x5C, 0x1F}, {0x6C, 0x00}, {0x7C, 0x00},
                               {0x8C, 0x0F}, {0xA4, 0x22}, {0xA0, 0x69}, {0x28, 0xF0}};
    for (const auto& r : regs) {
        chip.write(0, r[0]);
        chip.write(1, r[1]);
    }
}

TEST_F(FmWrap, ClockMakesOneSamplePer1008Cycles)
{
    fm_clock(1007);
    EXPECT_EQ(fm.write_index, 0u);
    fm_clock(1);
    EXPECT_EQ(fm.write_index, 1u);
    EXPECT_EQ(fm.phase, 0u);
    fm_clock(0);
    EXPECT_EQ(fm.write_index, 1u);
    // 3 x 1008 + 5 cycles give three samples and leave 5 in the phase.
    fm_clock(1008 * 3 + 5);
    EXPECT_EQ(fm.write_index, 4u);
    EXPECT_EQ(fm.phase, 5u);
}

TEST_F(FmWrap, ScalingTruncatesTowardZero)
{
    const struct {
        int32_t raw;
        int32_t scaled;
    } cases[] = {{-1, 0}, {1, 0}, {2, 1}, {-2, -1}, {32767, 24959}, {-32768, -24960}, {256, 195}, {-256, -195}};
    for (const auto& c : cases)
        EXPECT_EQ(fm_scale(c.raw), c.scaled) << c.raw;
}

TEST_F(FmWrap, FilterStepAndSettling)
{
    std::vector<int32_t> raw(2 * 400);
    for (size_t i = 0; i < raw.size(); i += 2) {
        raw[i] = 13129;      // scales to 10,000
        raw[i + 1] = -13129; // scales to -10,000
    }
    fm_process_raw(raw.data(), 400);
    // The filter is ((x + x_prev) x 9484 + y_prev x 46568) / 65536. From rest the first step is
    // 10000 x 9484 / 65536 = 1447, and the second (20000 x 9484 + 1447 x 46568) / 65536 = 3922.
    EXPECT_EQ(fm.filtered[0].left, 1447);
    EXPECT_EQ(fm.filtered[0].right, -1447);
    EXPECT_EQ(fm.filtered[1].left, 3922);
    EXPECT_EQ(fm.unfiltered[0].left, 10000);
    EXPECT_EQ(fm.unfiltered[0].right, -10000);
    // Truncation toward zero leaves a dead band: the output settles three steps short.
    EXPECT_EQ(fm.filtered[399].left, 9997);
    EXPECT_EQ(fm.filtered[399].right, -9997);
    EXPECT_EQ(fm.write_index, 400u);
}

TEST_F(FmWrap, ClampsOutputsButKeepsUnclampedInput)
{
    const int32_t raw[6] = {100000, -100000, 100000, -100000, 100000, -100000};
    fm_process_raw(raw, 3);
    EXPECT_EQ(fm.unfiltered[0].left, 32767);
    EXPECT_EQ(fm.unfiltered[0].right, -32768);
    // The input history keeps 100000 x 195 / 256 = 76171 beyond the 16-bit range, so the second
    // step below uses the full value and reaches 29878 rather than a smaller one.
    EXPECT_EQ(fm.x_prev[0], 76171);
    EXPECT_EQ(fm.x_prev[1], -76171);
    EXPECT_EQ(fm.filtered[0].left, 11023);
    EXPECT_EQ(fm.filtered[1].left, 29878);
    // Third: (76171 + 76171) x 9484 + 29878 x 46568 over 65536 exceeds the range.
    EXPECT_EQ(fm.filtered[2].left, 32767);
    EXPECT_EQ(fm.filtered[2].right, -32768);
    // The output history does hold the clamped value, so the feedback starts from 32767 and not
    // from the 43276 computed.
    EXPECT_EQ(fm.y_prev[0], 32767);
}

TEST_F(FmWrap, GenerateMatchesEngineInBatches)
{
    write_tone(fm_chip());
    Ym2612 ref;
    ref.reset();
    write_tone(ref);
    // 200 samples are not a multiple of FM_BATCH, so full batches and a shorter rest must join up
    // without a gap.
    fm_generate(200);
    ASSERT_EQ(fm.write_index, 200u);
    std::vector<int32_t> raw(400);
    ref.generate(raw.data(), 200);
    bool any_sound = false;
    for (int i = 0; i < 200; ++i) {
        // The unfiltered ring is compared because it holds the engine's output after scaling
        // alone.
        ASSERT_EQ(fm.unfiltered[i].left, fm_scale(raw[2 * i])) << i;
        ASSERT_EQ(fm.unfiltered[i].right, fm_scale(raw[2 * i + 1])) << i;
        any_sound = any_sound || raw[2 * i] != 0;
    }
    // Without this check two silent engines would match and the test would prove nothing.
    EXPECT_TRUE(any_sound);
}

TEST_F(FmWrap, GenerateStopsAtFullRings)
{
    // Three places remain, so a request for ten is cut to three, and clocking a full ring must not
    // push the index further.
    fm.write_index = FM_RING_SIZE - 3;
    fm_generate(10);
    EXPECT_EQ(fm.write_index, FM_RING_SIZE);
    fm_clock(1008 * 5);
    EXPECT_EQ(fm.write_index, FM_RING_SIZE);
}

TEST_F(FmWrap, SerializeRestoreRoundTrip)
{
    const size_t len = fm_chip().state_size();
    // The 28 bytes are the length (4), the phase (4), two filter pairs (8 each) and the frame
    // count (4); nothing is pending yet.
    EXPECT_EQ(fm_serialize(nullptr, 0), len + 28);

    write_tone(fm_chip());
    fm_clock(1008 * 300 + 77);
    fm.read_index = 100;
    const size_t size = fm_serialize(nullptr, 0);
    // 300 frames written less 100 read leave 200 pending, each taking 4 filtered and 4 unfiltered
    // bytes.
    ASSERT_EQ(size, len + 28 + 8 * 200);
    // The spare byte lets the restore with size + 1 below read within the buffer.
    std::vector<uint8_t> buf(size + 1);
    EXPECT_EQ(fm_serialize(buf.data(), size - 1), 0u);
    ASSERT_EQ(fm_serialize(buf.data(), size), size);
    const uint64_t digest = fm_digest();
    const FmFrame first = fm.filtered[100];
    const FmFrame last_raw = fm.unfiltered[299];

    fm_chip_reset();
    EXPECT_NE(fm_digest(), digest);
    EXPECT_FALSE(fm_restore(buf.data(), size + 1)); // one byte longer than its content
    EXPECT_FALSE(fm_restore(nullptr, size));
    EXPECT_FALSE(fm_restore(buf.data(), 3));
    EXPECT_FALSE(fm_restore(buf.data(), size - 1));
    // The refused restores must not have put frames into the rings.
    EXPECT_EQ(fm.write_index, 0u);
    ASSERT_TRUE(fm_restore(buf.data(), size));
    EXPECT_EQ(fm_digest(), digest);
    EXPECT_EQ(fm.phase, 77u);
    EXPECT_EQ(fm.read_index, 0u);
    EXPECT_EQ(fm.write_index, 200u);
    // Pending frames move to the start of the rings: old index 100 becomes 0 and old index 299
    // becomes 199.
    EXPECT_EQ(std::memcmp(&fm.filtered[0], &first, 4), 0);
    EXPECT_EQ(std::memcmp(&fm.unfiltered[199], &last_raw, 4), 0);
}

TEST_F(FmWrap, RestoreRefusesBadHeaders)
{
    const size_t size = fm_serialize(nullptr, 0);
    std::vector<uint8_t> good(size);
    ASSERT_EQ(fm_serialize(good.data(), size), size);
    // With no frames pending, whatever exceeds the fixed 28 bytes is chip state. The phase then
    // sits at 4 + len and the frame count 20 bytes after it.
    const uint32_t len = static_cast<uint32_t>(size - 28);
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"state length above 1 MiB", 0, FM_MAX_STATE_BYTES + 1},
        {"state length past the end", 0, len + 1},
        {"frame count above the ring", 4 + len + 20, FM_RING_SIZE + 1},
        {"frame count past the end", 4 + len + 20, 1},
        {"phase out of range", 4 + len, 1008},
    };
    // 500 cycles make no sample but move the phase away from the saved 0, so a partly applied
    // restore would show in the digest.
    fm_clock(500);
    const uint64_t before = fm_digest();
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[c.offset], &c.value, 4);
        EXPECT_FALSE(fm_restore(bad.data(), bad.size())) << c.what;
        EXPECT_EQ(fm_digest(), before) << c.what;
    }
    // Without state bytes, offset 4 would be the phase and not part of the engine's stream.
    if (len == 0)
        return;
    std::vector<uint8_t> spoiled = good;
    spoiled[4] ^= 0xFF; // the engine refuses a damaged stream
    EXPECT_FALSE(fm_restore(spoiled.data(), spoiled.size()));
    EXPECT_EQ(fm_digest(), before);
}

TEST_F(FmWrap, SaveLoadFileRoundTrip)
{
    write_tone(fm_chip());
    fm_clock(1008 * 50 + 9);
    // A negative value beyond 16 bits shows that the filter pair keeps its sign and full width in
    // the record.
    fm.x_prev[1] = -123456;
    const uint64_t digest = fm_digest();
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(fm_save_file(f));
    const long size = std::ftell(f);
    // The file record has no frame count and no frames, hence 24 bytes instead of 28.
    EXPECT_EQ(static_cast<size_t>(size), fm_chip().state_size() + 24);

    fm_chip_reset();
    // The loaded record carries no frames, so loading has to empty the rings as well.
    fm.write_index = 10;
    std::rewind(f);
    ASSERT_TRUE(fm_load_file(f));
    EXPECT_EQ(fm_digest(), digest);
    EXPECT_EQ(fm.x_prev[1], -123456);
    EXPECT_EQ(fm.write_index, 0u);

    // Every cut of the record fails.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::rewind(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    // The cuts fall inside the length field, right after it, further into the record and one byte
    // before its end.
    for (size_t cut : {size_t{2}, size_t{4}, size_t{20}, bytes.size() - 1}) {
        FILE* g = std::tmpfile();
        std::fwrite(bytes.data(), 1, cut, g);
        std::rewind(g);
        EXPECT_FALSE(fm_load_file(g)) << cut;
        std::fclose(g);
    }
    const uint32_t huge = FM_MAX_STATE_BYTES + 1;
    FILE* h = std::tmpfile();
    std::fwrite(&huge, 4, 1, h);
    std::rewind(h);
    EXPECT_FALSE(fm_load_file(h));
    std::fclose(h);
}

TEST_F(FmWrap, DigestCoversPhaseAndFilter)
{
    const uint64_t d0 = fm_digest();
    fm.phase = 1;
    const uint64_t d1 = fm_digest();
    EXPECT_NE(d0, d1);
    fm.y_prev[1] = 1;
    EXPECT_NE(fm_digest(), d1);
    // Putting the old value back must bring back the old digest, so it depends on the state and
    // not on earlier calls.
    fm.y_prev[1] = 0;
    EXPECT_EQ(fm_digest(), d1);
}

} // namespace
