/*
 * Checks which block the resolver picks, which counts a mix reports, and the exact bytes the dumps
 * write. The mixing test runs the real mixer on its global state, so it sets that state first. The
 * dump test works in a temporary directory that it removes at the end.
 */
#include "host/audio/audio_block.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/sound/audio_queue.h"
#include "runtime/sound/fm_shadow.h"
#include "runtime/sound/mixer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> block_read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Addresses are compared, not contents, so the resolver must return the caller's own object or the
// one scratch block. Losing either buffer is enough to lose the whole block.
TEST(AudioBlock, AnIncompleteBlockIsReplacedByTheScratchBlock)
{
    int16_t fm[8], psg[8];
    uint32_t nf = 0, np = 0;
    const AudioBlock full{fm, 4, &nf, psg, 8, &np};
    const AudioBlock no_psg{fm, 4, &nf, nullptr, 0, &np};
    const AudioBlock no_fm{nullptr, 0, &nf, psg, 8, &np};
    const AudioBlock& scratch = audio_block_default();
    EXPECT_EQ(&audio_block_resolve(&full), &full);
    EXPECT_EQ(&audio_block_resolve(nullptr), &scratch);
    EXPECT_EQ(&audio_block_resolve(&no_psg), &scratch);
    EXPECT_EQ(&audio_block_resolve(&no_fm), &scratch);
    EXPECT_EQ(scratch.fm_capacity, 4096u);
    EXPECT_EQ(scratch.psg_capacity, 0x4000u);
    EXPECT_EQ(scratch.fm_count, nullptr);
    EXPECT_EQ(scratch.psg_count, nullptr);
}

TEST(AudioBlock, MixingStoresTheCountsItWasGivenPointersFor)
{
    // The queue, switches and chips are globals that other tests in the process may have changed,
    // so they are put in a known state before the counts are checked.
    audio_queue_clear();
    audio_mixer.toggles_read = true;
    audio_mixer.no_spread = audio_mixer.no_pairguard = audio_mixer.no_leftover = audio_mixer.no_clamp = false;
    audio_mixer.bypass = 0;
    fm_shadow.armed = false;
    audio_chips_init();
    std::vector<int16_t> fm(2 * 4096), psg(0x4000);
    uint32_t nf = 0, np = 0;
    audio_block_mix(AudioBlock{fm.data(), 4096, &nf, psg.data(), 0x4000, &np});
    EXPECT_EQ(np, 3732u);
    EXPECT_GE(nf, 888u);
    uint32_t nf2 = 0, np2 = 0;
    audio_block_mix(audio_block_default(), &nf2, &np2); // no count pointers: still reported here
    // Only lower bounds here, since this second mix continues from the state the first one left.
    EXPECT_GE(np2, 3732u);
    EXPECT_GE(nf2, 888u);
}

TEST(PredrcDump, AppendsFmFramesAndPsgSamplesInMachineOrder)
{
    // The process id keeps test programs running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("korv_predrc_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string prefix = (dir / "dump").string();
    {
        PredrcDump d;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(d.open(prefix));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[PREDRC] dumping pre-resample mixer output to " + prefix + ".{fm,psg}.s16\n");
        const int16_t fm[6] = {1, -1, 2, -2, 3, -3};
        const int16_t psg[4] = {10, 20, 30, 40};
        d.write(fm, 3, psg, 4);
        // With zero FM frames only the PSG file grows: FM ends at 3 frames (12 bytes) and PSG at 4
        // + 2 = 6 samples (12 bytes).
        d.write(fm, 0, psg, 2); // no FM this frame
        // The files must be closed before they are read back, or buffered samples could be absent.
        d.close();
        std::vector<uint8_t> want_fm(sizeof fm), want_psg(6 * 2);
        std::memcpy(want_fm.data(), fm, sizeof fm);
        std::memcpy(want_psg.data(), psg, 8);
        std::memcpy(want_psg.data() + 8, psg, 4);
        EXPECT_EQ(block_read_all(prefix + ".fm.s16"), want_fm);
        EXPECT_EQ(block_read_all(prefix + ".psg.s16"), want_psg);
    }
    PredrcDump bad;
    // The parent directory does not exist, so neither file can be created and open reports
    // failure.
    EXPECT_FALSE(bad.open((dir / "missing" / "x").string()));
    EXPECT_FALSE(bad.is_open());
    fs::remove_all(dir);
}

} // namespace
