/*
 * Supplies the buffers one tick is mixed into and can copy the mixer's output to raw files. A
 * caller's block passes through the resolver, which falls back to static scratch storage, and the
 * mix then reports its counts through the block, the optional arguments or both. The tick-end
 * function takes the same samples and appends them to a dump object that lives as long as the
 * program and is opened at most once, on the first tick.
 */
#include "host/audio/audio_block.h"

#include "platform/env.h"
#include "platform/held_folder.h"
#include "runtime/sound/mixer.h"

namespace {

// The longer suffix, .psg.s16, has 8 characters, so cutting the prefix to 503 keeps the whole name
// within 511.
constexpr size_t PREDRC_PREFIX_MAX = 511;

// Two entries a frame, because FM is interleaved stereo. Every user of the scratch block shares
// this storage, so a later mix overwrites it.
int16_t scratch_fm[2 * AUDIO_BLOCK_FM_ENTRIES];
int16_t scratch_psg[AUDIO_BLOCK_PSG_ENTRIES];
const AudioBlock scratch_block{scratch_fm, AUDIO_BLOCK_FM_ENTRIES, nullptr, scratch_psg, AUDIO_BLOCK_PSG_ENTRIES,
                               nullptr};

PredrcDump predrc;
bool predrc_checked = false;

} // namespace

const AudioBlock& audio_block_default()
{
    return scratch_block;
}

const AudioBlock& audio_block_resolve(const AudioBlock* given)
{
    if (!given || !given->fm || !given->psg)
        return scratch_block;
    return *given;
}

void audio_block_mix(const AudioBlock& block, uint32_t* fm_frames, uint32_t* psg_samples)
{
    uint32_t nf = 0, np = 0;
    audio_mix_frame(block.fm, block.fm_capacity, &nf, block.psg, block.psg_capacity, &np);
    if (block.fm_count)
        *block.fm_count = nf;
    if (block.psg_count)
        *block.psg_count = np;
    if (fm_frames)
        *fm_frames = nf;
    if (psg_samples)
        *psg_samples = np;
}

bool PredrcDump::open(const std::string& prefix)
{
    // Closing first keeps a second open from losing the handles of the first.
    close();
    const std::string base = prefix.substr(0, PREDRC_PREFIX_MAX - 8);
    fm_file_ = held_fopen(base + ".fm.s16", "wb");
    psg_file_ = held_fopen(base + ".psg.s16", "wb");
    if (!is_open())
        return false;
    std::fprintf(stderr, "[PREDRC] dumping pre-resample mixer output to %s.{fm,psg}.s16\n", base.c_str());
    return true;
}

void PredrcDump::write(const int16_t* fm, uint32_t fm_frames, const int16_t* psg, uint32_t psg_samples)
{
    // The element size of 4 bytes is one stereo frame, two 16-bit samples, so the count is in
    // frames.
    if (fm_file_ && fm && fm_frames)
        std::fwrite(fm, 4, fm_frames, fm_file_);
    if (psg_file_ && psg && psg_samples)
        std::fwrite(psg, 2, psg_samples, psg_file_);
}

void PredrcDump::close()
{
    if (fm_file_)
        std::fclose(fm_file_);
    if (psg_file_)
        std::fclose(psg_file_);
    // Cleared so that the destructor's close after an explicit one does nothing.
    fm_file_ = psg_file_ = nullptr;
}

bool audio_predrc_tick_end(const int16_t* fm, uint32_t fm_frames, const int16_t* psg, uint32_t psg_samples)
{
    if (!predrc_checked) {
        // Set before the open is tried, so a failed open is not repeated on every tick.
        predrc_checked = true;
        const auto prefix = platform_getenv("GENESIS_AUDIO_PREDRC");
        if (prefix && !prefix->empty())
            predrc.open(*prefix);
    }
    predrc.write(fm, fm_frames, psg, psg_samples);
    return true;
}
