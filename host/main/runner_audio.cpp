/*
 * Keeps no state between calls, so they may come in any order or be repeated with the same
 * results.
 */
#include "host/main/runner_audio.h"

bool runner_audio_open(int, int) { return false; }
bool runner_audio_is_open() { return false; }
void runner_audio_set_running(bool) {}
// Neither sample pointer is read, so null is accepted with any count.
void runner_audio_deliver_frame(uint32_t, bool, const int16_t*, uint32_t, const int16_t*, uint32_t) {}
bool runner_audio_wav_open() { return false; }
uint32_t runner_audio_queued_bytes() { return 0; }
HostAudioStats runner_audio_stats() { return {}; }
RunnerAudioCounters runner_audio_counters() { return {}; }
void runner_audio_stop() {}
void runner_audio_close() {}
