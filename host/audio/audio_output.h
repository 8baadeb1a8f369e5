#pragma once
// The runner's sound output: the SDL audio device with its pull callback, the per-frame
// delivery of the mixer's samples into the resampling bridge, and the statistics the timing
// and benchmark reports read.
//
// Use from the runner (all on the emulation thread; SDL's audio subsystem must be initialised):
//   audio_set_psg_divisor(options.psg_vol_div);
//   audio_set_volume_gain(audio_volume_gain(settings.volume));
//   if (audio_open(audio_device_rate(settings.frequency)) != 0) ... silent run;
//   per frame:  audio_set_running(!turbo && !fast_forward);
//               audio_deliver_frame(frame, true, fm, fm_count, psg, psg_count);
//               (while turbo or fast-forward only when wav_capture.is_open(), with false)
//   tick end (pre-resampling dumps): audio_predrc_tick_end(fm, fm_count, psg, psg_count);
//   after a save-state load, rewind or restore: audio_reset();
//   shut-down:  audio_silence(); wav_capture_stop(); ... audio_close();
// The WAV capture itself is in host/audio/wav_capture.h (wav_capture_start for --wav); the
// tick's AudioBlock and the pre-resampling dumps are in host/audio/audio_block.h.
//
// Only audio_open and audio_close call into the device in ways that wait on its thread (the run's
// end closes it last); nothing here takes SDL's device lock. The bridge has a lock of its own,
// which the callback holds around its pull and the emulation thread waits for at most 50 ms (only
// tries, while the audio thread has been seen holding it past that): a stuck sound thread costs
// the sound, never the game.
#include <SDL.h>

#include <cstdint>

#include "host/audio/audio_bridge.h"
#include "host/timing/host_timing.h"

constexpr uint32_t AUDIO_DELIVERY_FRAMES = 16384; // most PSG-rate frames taken per delivery
constexpr int AUDIO_DEVICE_SAMPLES = 1024;
constexpr int AUDIO_VOLUME_UNITY = 256;

// [audio] frequency when it lies in 8,000..192,000, else 48,000.
int audio_device_rate(int32_t frequency_setting);
// [audio] volume clamped to 0..100, as a Q8 gain (256 = 100 %).
int audio_volume_gain(int32_t volume_setting);

void audio_set_volume_gain(int gain);
// 1..64; other values keep the current divisor (default 8).
void audio_set_psg_divisor(int divisor);

// Opens the default playback device at `rate` (SDL may pick another rate) and the bridge, then
// starts playback (closing a device already open). 0, or -1 with a message on standard error.
int audio_open(int rate);
// The SDL pull callback (runs on SDL's audio thread with the device lock held); it pulls from the
// bridge under the bridge's lock, and hands silence while paused or silenced.
void audio_callback(void* user, Uint8* stream, int length);
// Pauses or resumes (a switch the callback reads: no call into the device); either way the bridge
// starts over (pre-roll included), once its lock is free if the audio thread holds it.
void audio_set_running(bool run);
// From now on the device plays silence; no call into it, so a sound server that does not answer
// holds nothing (the run's end, before it writes what it keeps).
void audio_silence();
// Restarts the bridge without pausing (once its lock is free if the audio thread holds it).
void audio_reset();
// One host frame's sound: `psg` holds n_psg mono samples at 223,721 Hz, `fm` holds fm_frames
// interleaved left/right frames at the FM rate, held over the PSG samples. deliver = false
// (fast-forward) only feeds an open WAV capture. While the audio thread holds the bridge the
// frame's samples are left out (counted in AudioTotals::held_up) and the game goes on.
void audio_deliver_frame(uint32_t frame, bool deliver, const int16_t* fm, uint32_t fm_frames, const int16_t* psg,
                         uint32_t n_psg);
// Closes the device, then frees the bridge (never while the callback may still use it).
void audio_close();

bool audio_is_open();
bool audio_is_running();
// The obtained device rate (0 without a device).
int audio_obtained_rate();
// Bytes queued on the device ("[AUDIO-Q]" line; 0 without one).
uint32_t audio_queued_bytes();

// The statistics of the latest delivery (host timing records).
HostAudioStats audio_frame_stats();

struct AudioTotals {
    uint64_t deliveries = 0;
    uint64_t skipped = 0;        // calls with deliver = false
    uint64_t held_up = 0;        // deliveries left out while the audio thread held the bridge
    uint64_t underrun_events = 0;
    uint64_t fm_frames = 0;
    uint64_t psg_samples = 0;
    RabCounters bridge;          // as copied at the latest delivery
};
AudioTotals audio_totals();

// The benchmark line's audio fields (audio_flushes, mixed_*, audio_pushed_frames,
// audio_overflow_drops); the device counters only while a device is open and running (as copied
// at the latest delivery while the audio thread holds the bridge).
void audio_fill_benchmark(BenchmarkReport& report);

// The delivery mix: PSG sample k divided by `divisor` plus FM frame floor(k * m / n), clamped,
// into n interleaved stereo frames.
void audio_mix_delivery(const int16_t* fm, uint32_t m, const int16_t* psg, uint32_t n, int divisor, int16_t* out);
// sample * gain / 256 (truncating), unless gain is 256.
void audio_apply_volume(int16_t* samples, uint32_t count, int gain);
