#pragma once
// Once per guest frame: drains the sound-chip write queue, orders the writes by time, clocks
// the FM chip and the PSG up to each write, applies it, clocks both to the end of the frame's
// audio span and hands out the samples.
#include <cstdint>

#include "runtime/sound/fm.h"
#include "runtime/sound/psg.h"

constexpr uint32_t AUDIO_FRAME_SPAN = 895780;     // master cycles clocked per frame
constexpr uint32_t AUDIO_FRAME_WRITES = 0x40000;  // capacity of the frame write list
constexpr uint32_t PSG_BLEND_LENGTH = 1118;

struct MixWrite {
    uint32_t time;
    uint8_t port;
    uint8_t value;
    uint8_t reserved[2];
    uint32_t order; // position in the drain
};
static_assert(sizeof(MixWrite) == 12);

struct AudioMixer {
    bool toggles_read;
    bool no_spread;
    bool no_pairguard;
    bool no_leftover;
    bool no_clamp;     // reported only
    FILE* applied_dump;
    // Filter bypass.
    uint32_t bypass;
    uint32_t fm_blend_length;
    uint32_t psg_blend_length;
    uint32_t fm_blend_pos;
    uint32_t psg_blend_pos;
    uint32_t samples_produced;
    // Frame write list: list[0..applied) were applied in the last frame.
    uint32_t count;
    uint32_t applied;
    MixWrite list[AUDIO_FRAME_WRITES];
    MixWrite scratch[AUDIO_FRAME_WRITES];
    FmFrame fm_unfiltered[FM_RING_SIZE];  // unfiltered counterparts of the handed-out FM frames
    int16_t psg_raw[PSG_RING_SIZE];       // raw counterparts of the handed-out PSG samples
};
extern AudioMixer audio_mixer;

// Start-up of the sound chips: FM reset, PSG reset, shadow arming, blend lengths.
void audio_chips_init();
// Mixes one frame. FM frames go interleaved left/right into `fm_out`, PSG samples into
// `psg_out`; a null buffer or zero capacity leaves that stream's samples in its rings.
void audio_mix_frame(int16_t* fm_out, uint32_t fm_capacity, uint32_t* fm_count, int16_t* psg_out,
                     uint32_t psg_capacity, uint32_t* psg_count);
// Pair guard (address writes take the time of the data write after them) and the stable sort
// by time.
void audio_queue_sort(MixWrite* list, uint32_t count, bool pair_guard);

// Halves of a frame for the parallel mode: the canon FM and PSG share, the shadow chip's share.
struct MixFrameJob {
    const MixWrite* writes;
    uint32_t count;
    int16_t* fm_out;
    uint32_t fm_capacity;
    uint32_t fm_handed;
    int16_t* psg_out;
    uint32_t psg_capacity;
    uint32_t psg_handed;
};
void fm_apply_writes(const MixWrite* writes, uint32_t count);
void audio_mix_canon_half(void* job);
void audio_mix_shadow_half(void* job);
