#pragma once
// The runner's calls into the audio output, in one place.
//
// Seam: the audio output (device, bridge, statistics, WAV capture) is wired in here when it
// lands; until then no device opens, every run is silent and the counters read 0.
#include <cstdint>

#include "host/timing/host_timing.h"

struct RunnerAudioCounters {
    uint32_t flushes = 0;
    uint64_t mixed_fm_frames = 0;
    uint64_t mixed_psg_frames = 0;
    uint64_t pushed_frames = 0;
    uint64_t overflow_drops = 0;
};

// Opens the device at `rate` with the volume gain 0..256; false when there is none.
bool runner_audio_open(int rate, int gain);
bool runner_audio_is_open();
void runner_audio_set_running(bool running);
// The frame's samples: `deliver` 0 only feeds an open WAV capture.
void runner_audio_deliver_frame(uint32_t frame, bool deliver, const int16_t* fm, uint32_t fm_count,
                                const int16_t* psg, uint32_t psg_count);
bool runner_audio_wav_open();
uint32_t runner_audio_queued_bytes();
HostAudioStats runner_audio_stats();
RunnerAudioCounters runner_audio_counters();
// Pauses the device and clears the bridge and its counters.
void runner_audio_stop();
void runner_audio_close();
