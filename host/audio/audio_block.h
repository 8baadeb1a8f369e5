#pragma once
// Where a guest frame's sound goes: the FM and PSG output buffers of one tick, and the
// pre-resampling dumps of the tick's end (GENESIS_AUDIO_PREDRC).
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t AUDIO_BLOCK_FM_ENTRIES = 4096;     // stereo frames
constexpr uint32_t AUDIO_BLOCK_PSG_ENTRIES = 0x4000;  // mono samples

struct AudioBlock {
    int16_t* fm = nullptr;        // interleaved left/right
    uint32_t fm_capacity = 0;     // frames
    uint32_t* fm_count = nullptr; // where the produced frame count goes (may be null)
    int16_t* psg = nullptr;
    uint32_t psg_capacity = 0;
    uint32_t* psg_count = nullptr;
};

// The scratch block (4096 FM frames, 0x4000 PSG samples, no counts stored).
const AudioBlock& audio_block_default();
// The given block, or the scratch block when none is given or it lacks either buffer.
const AudioBlock& audio_block_resolve(const AudioBlock* given);
// Mixes the frame's sound into the block (audio_mix_frame) and stores the counts it was given
// pointers for. The counts produced are returned through `fm_frames` / `psg_samples` as well.
void audio_block_mix(const AudioBlock& block, uint32_t* fm_frames = nullptr, uint32_t* psg_samples = nullptr);

// The raw FM (PREFIX.fm.s16, stereo frames) and PSG (PREFIX.psg.s16, mono) dumps of the
// mixer's output, in the machine's byte order.
class PredrcDump {
public:
    ~PredrcDump() { close(); }
    // Opens both files; prints the "[PREDRC]" line when either opened. False when neither did.
    bool open(const std::string& prefix);
    void write(const int16_t* fm, uint32_t fm_frames, const int16_t* psg, uint32_t psg_samples);
    void close();
    bool is_open() const { return fm_file_ || psg_file_; }

private:
    // Seam: the persistence layer's buffered host stream takes these writes once it exists.
    FILE* fm_file_ = nullptr;
    FILE* psg_file_ = nullptr;
};

// The tick-end dump: on its first call reads GENESIS_AUDIO_PREDRC and opens the dumps when it
// is set and not empty; then appends the frame's samples while they are open. Always true.
bool audio_predrc_tick_end(const int16_t* fm, uint32_t fm_frames, const int16_t* psg, uint32_t psg_samples);
