#include "host/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/audio/wav_capture.h"
#include "platform/env.h"

namespace {

constexpr uint64_t UNDERRUN_EVENTS_FROM = 30; // deliveries before underruns are reported
constexpr uint64_t UNDERRUN_EVENTS_SHOWN = 20;
constexpr uint64_t UNDERRUN_EVENTS_EVERY = 100;
// Longer than any pull of a device buffer: the audio thread that holds the bridge past it is stuck.
constexpr auto BRIDGE_WAIT_LIMIT = std::chrono::milliseconds(50);

struct AudioOutput {
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    bool running = false;
    uint64_t perf_frequency = 1;
    int gain = AUDIO_VOLUME_UNITY;
    int psg_divisor = 8;

    // Shared with the callback.
    std::atomic<bool> bridge_ready{false};
    std::atomic<bool> playing{false};  // the running switch: off, the callback hands silence and pulls nothing
    std::atomic<bool> silenced{false}; // the run's end: silence, without waiting on the device
    std::atomic<bool> trace{false};
    std::atomic<uint32_t> callback_longest_us{0};
    std::atomic<uint64_t> trace_callbacks{0};
    std::atomic<uint64_t> trace_callback_peak_us{0};

    // The bridge's own lock: the callback holds it around its pull; the emulation thread takes it
    // with a limit (hold_bridge), never SDL's device lock.
    std::timed_mutex bridge_lock;
    RabBridge bridge;

    // Emulation thread only.
    bool restart_owed = false; // a restart the bridge's lock was not free for, made once it is
    bool held_up = false;      // the audio thread held the bridge past the limit, and has not let go since
    bool held_up_said = false;
    int16_t mix[2 * AUDIO_DELIVERY_FRAMES];
    float staging[2 * AUDIO_DELIVERY_FRAMES];
    HostAudioStats stats;
    AudioTotals totals;
    uint64_t seen_underruns = 0;
    uint64_t last_delivery = 0;
    bool have_last_delivery = false;
    uint64_t trace_prepared = 0;
    uint64_t trace_fallback = 0;
    double trace_prepare_us = 0.0;
    double trace_body_us = 0.0;
    double trace_body_max_us = 0.0;
    double trace_exclusion_us = 0.0;
    uint64_t trace_wait_peak_us = 0;
};

AudioOutput out;

double ticks_us(uint64_t ticks)
{
    return static_cast<double>(ticks) * 1e6 / static_cast<double>(out.perf_frequency);
}

uint32_t ticks_us32(uint64_t ticks)
{
    const double us = ticks_us(ticks);
    return us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

void raise_to(std::atomic<uint32_t>& slot, uint32_t value)
{
    uint32_t seen = slot.load(std::memory_order_relaxed);
    while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void raise_to(std::atomic<uint64_t>& slot, uint64_t value)
{
    uint64_t seen = slot.load(std::memory_order_relaxed);
    while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// Fill of the bridge in microseconds; under the bridge's lock.
uint32_t bridge_fill_us()
{
    const double us = std::max(0.0, out.bridge.buffered()) * 1e6 / out.bridge.config.input_rate;
    return static_cast<uint32_t>(std::min(us, 4294967295.0));
}

void copy_bridge_counters()
{
    out.totals.bridge = out.bridge.counters;
}

// The bridge's lock for the emulation thread, waited for up to the limit; once the audio thread
// has held it past that, only tried until it lets go, so the game plays at speed. A restart owed
// is made first. False (said once) when the lock is not had: the caller goes on without it.
bool hold_bridge()
{
    const bool had = out.held_up ? out.bridge_lock.try_lock() : out.bridge_lock.try_lock_for(BRIDGE_WAIT_LIMIT);
    if (!had) {
        if (!out.held_up_said)
            std::fputs("[audio] the sound device's thread holds the sound's buffer: the game plays on, without sound "
                       "while it does\n",
                       stderr);
        out.held_up = out.held_up_said = true;
        return false;
    }
    out.held_up = false;
    if (out.restart_owed) {
        audio_bridge_reset(out.bridge);
        out.restart_owed = false;
    }
    return true;
}

// Bridge restart (at once, or once the bridge's lock is free), with the delivery's memory of it.
void restart_bridge()
{
    out.restart_owed = true;
    if (hold_bridge())
        out.bridge_lock.unlock();
    out.seen_underruns = 0;
    out.have_last_delivery = false;
}

bool trace_from_environment()
{
    const auto v = platform_getenv("GENESIS_AUDIO_BUFFER_TRACE");
    return v && !v->empty() && *v != "0";
}

} // namespace

int audio_device_rate(int32_t frequency_setting)
{
    return (frequency_setting >= 8000 && frequency_setting <= 192000) ? frequency_setting : 48000;
}

int audio_volume_gain(int32_t volume_setting)
{
    return std::clamp(volume_setting, 0, 100) * AUDIO_VOLUME_UNITY / 100;
}

void audio_set_volume_gain(int gain)
{
    out.gain = std::clamp(gain, 0, AUDIO_VOLUME_UNITY);
}

void audio_set_psg_divisor(int divisor)
{
    if (divisor >= 1 && divisor <= 64)
        out.psg_divisor = divisor;
}

void audio_mix_delivery(const int16_t* fm, uint32_t m, const int16_t* psg, uint32_t n, int divisor, int16_t* mixed)
{
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t p = psg[k] / divisor;
        int32_t left = p, right = p;
        if (m > 0) {
            const uint32_t j = static_cast<uint32_t>(static_cast<uint64_t>(k) * m / n);
            left += fm[2 * j];
            right += fm[2 * j + 1];
        }
        mixed[2 * k] = static_cast<int16_t>(std::clamp(left, -32768, 32767));
        mixed[2 * k + 1] = static_cast<int16_t>(std::clamp(right, -32768, 32767));
    }
}

void audio_apply_volume(int16_t* samples, uint32_t count, int gain)
{
    if (gain == AUDIO_VOLUME_UNITY)
        return;
    for (uint32_t k = 0; k < count; ++k)
        samples[k] = static_cast<int16_t>(samples[k] * gain / AUDIO_VOLUME_UNITY);
}

int audio_open(int rate)
{
    // A second open would re-create the bridge under a running callback.
    audio_close();
    out.stats = HostAudioStats{};
    out.totals = AudioTotals{};
    out.seen_underruns = 0;
    out.have_last_delivery = false;
    out.trace_prepared = out.trace_fallback = 0;
    out.trace_prepare_us = out.trace_body_us = out.trace_body_max_us = out.trace_exclusion_us = 0.0;
    out.trace_wait_peak_us = 0;
    out.callback_longest_us = 0;
    out.trace_callbacks = 0;
    out.trace_callback_peak_us = 0;
    out.trace = trace_from_environment();
    out.silenced = false;
    out.restart_owed = out.held_up = out.held_up_said = false;
    out.perf_frequency = std::max<uint64_t>(1, SDL_GetPerformanceFrequency());

    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = AUDIO_DEVICE_SAMPLES;
    want.callback = audio_callback;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        std::fprintf(stderr, "audio: SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        return -1;
    }
    if (out.trace)
        std::fprintf(stderr, "[audio device] driver=%s rate=%d samples=%u channels=%u format=%u\n",
                     SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?", have.freq,
                     static_cast<unsigned>(have.samples), static_cast<unsigned>(have.channels),
                     static_cast<unsigned>(have.format));
    // The device opens paused, so the callback does not touch the bridge yet. SDL_PauseAudioDevice
    // takes the device's lock: only here, on an audio thread that has not yet run the callback.
    const RabConfig config = rab_default_config(have.freq);
    if (rab_init(out.bridge, &config) != RAB_OK) {
        std::fprintf(stderr, "audio: rab_init (DRC bridge) failed\n");
        SDL_CloseAudioDevice(dev);
        return -1;
    }
    out.device = dev;
    out.rate = have.freq;
    out.bridge_ready = true;
    out.running = true;
    out.playing = true;
    SDL_PauseAudioDevice(dev, 0);
    std::fprintf(stderr, "[audio] DRC bridge: %d Hz internal -> %d Hz device (preroll %.0f ms, conceal %s)\n",
                 static_cast<int>(AUDIO_INTERNAL_RATE), have.freq, config.preroll_ms, config.conceal ? "on" : "off");
    return 0;
}

void audio_callback(void* /*user*/, Uint8* stream, int length)
{
    const auto silent = [] {
        return !out.bridge_ready.load(std::memory_order_acquire) || !out.playing.load(std::memory_order_acquire) ||
               out.silenced.load(std::memory_order_relaxed);
    };
    if (silent()) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    uint64_t elapsed = 0;
    {
        const std::lock_guard<std::timed_mutex> hold(out.bridge_lock);
        // Paused or closed while this callback waited: no pull after the switch's restart.
        if (silent()) {
            std::memset(stream, 0, static_cast<size_t>(length));
            return;
        }
        const uint64_t t0 = SDL_GetPerformanceCounter();
        rab_pull(out.bridge, reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
        elapsed = SDL_GetPerformanceCounter() - t0;
    }
    const uint32_t us = ticks_us32(elapsed);
    raise_to(out.callback_longest_us, us);
    if (out.trace.load(std::memory_order_relaxed)) {
        out.trace_callbacks.fetch_add(1, std::memory_order_relaxed);
        raise_to(out.trace_callback_peak_us, static_cast<uint64_t>(us));
    }
}

void audio_set_running(bool run)
{
    if (!out.device || out.running == run)
        return;
    if (!run)
        out.playing.store(false, std::memory_order_release);
    restart_bridge();
    out.running = run;
    if (run)
        out.playing.store(true, std::memory_order_release);
}

void audio_silence() { out.silenced = true; }

void audio_reset()
{
    if (out.device)
        restart_bridge();
}

void audio_deliver_frame(uint32_t frame, bool deliver, const int16_t* fm, uint32_t fm_frames, const int16_t* psg,
                         uint32_t n_psg)
{
    if (!out.device || n_psg == 0 || !psg)
        return;
    const uint32_t n = std::min(n_psg, AUDIO_DELIVERY_FRAMES);
    const uint32_t m = fm ? fm_frames : 0;

    uint32_t dt = 0;
    if (deliver) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (out.have_last_delivery)
            dt = ticks_us32(now - out.last_delivery);
        out.last_delivery = now;
        out.have_last_delivery = true;
    }

    audio_mix_delivery(fm, m, psg, n, out.psg_divisor, out.mix);
    wav_capture.append(out.mix, n);
    audio_apply_volume(out.mix, 2 * n, out.gain);

    if (!deliver || !out.bridge_ready.load(std::memory_order_relaxed)) {
        if (!deliver)
            ++out.totals.skipped;
        return;
    }

    const uint64_t t_prepare = SDL_GetPerformanceCounter();
    if (out.running)
        for (uint32_t k = 0; k < 2 * n; ++k)
            out.staging[k] = static_cast<float>(out.mix[k]) / 32768.0f;
    const uint64_t t_lock = SDL_GetPerformanceCounter();
    const bool held = hold_bridge();
    const uint64_t t_locked = SDL_GetPerformanceCounter();
    out.stats.lock_us = ticks_us32(t_locked - t_lock);
    out.stats.callback_us = out.callback_longest_us.exchange(0, std::memory_order_relaxed);
    if (!held) {
        // The frame's samples are left out: the device plays silence or the bridge's concealment.
        if (out.running)
            ++out.totals.held_up;
        out.totals.psg_samples += n;
        out.totals.fm_frames += m;
        ++out.totals.deliveries;
        return;
    }
    out.stats.conceals = out.bridge.counters.conceals;
    out.stats.repeated = out.bridge.counters.repeated;
    out.stats.fill_us = bridge_fill_us();
    if (out.running) {
        bool prepared = false;
        rab_publish(out.bridge, out.staging, n, &prepared);
        if (out.trace) {
            const double body = ticks_us(SDL_GetPerformanceCounter() - t_locked);
            out.trace_body_us += body;
            out.trace_body_max_us = std::max(out.trace_body_max_us, body);
            out.trace_prepare_us += ticks_us(t_lock - t_prepare);
            ++(prepared ? out.trace_prepared : out.trace_fallback);
        }
    }
    copy_bridge_counters();
    out.bridge_lock.unlock();
    if (out.trace) {
        out.trace_exclusion_us += ticks_us(SDL_GetPerformanceCounter() - t_locked);
        out.trace_wait_peak_us = std::max<uint64_t>(out.trace_wait_peak_us, out.stats.lock_us);
    }

    const uint64_t underruns = out.totals.bridge.underruns;
    if (out.totals.deliveries + 1 >= UNDERRUN_EVENTS_FROM && underruns != out.seen_underruns) {
        const uint64_t event = ++out.totals.underrun_events;
        if (event <= UNDERRUN_EVENTS_SHOWN || event % UNDERRUN_EVENTS_EVERY == 0)
            std::fprintf(stderr, "[AUDIO-DELIVERY] %s frame=%u flush=%u %s=%u (event %u)\n", "UNDERRUN", frame,
                         static_cast<unsigned>(out.totals.deliveries), "dt_us", dt, static_cast<unsigned>(event));
    }
    out.seen_underruns = underruns;

    out.totals.psg_samples += n;
    out.totals.fm_frames += m;
    ++out.totals.deliveries;
}

void audio_close()
{
    if (!out.device)
        return;
    uint64_t fill_us = 0;
    if (hold_bridge()) {
        if (out.trace) {
            copy_bridge_counters();
            fill_us = bridge_fill_us();
        }
        out.bridge_ready.store(false, std::memory_order_release);
        out.bridge_lock.unlock();
    } else {
        // A pull under way may finish; no callback after it touches the bridge.
        out.bridge_ready.store(false, std::memory_order_release);
    }
    // Once the close returns the audio thread is gone: only then is the bridge freed.
    SDL_CloseAudioDevice(out.device);
    rab_free(out.bridge);
    out.device = 0;
    out.rate = 0;
    out.running = false;
    out.playing = false;
    if (!out.trace)
        return;
    const uint64_t publications = out.trace_prepared + out.trace_fallback;
    const auto avg = [publications](double sum) { return publications ? sum / static_cast<double>(publications) : 0.0; };
    std::fprintf(stderr,
                 "[audio buffer ownership] prepared=%llu fallback=%llu prepare_us=%.3f publish_body_us=%.3f "
                 "publish_max_us=%.3f exclusion_us=%.3f\n",
                 static_cast<unsigned long long>(out.trace_prepared), static_cast<unsigned long long>(out.trace_fallback),
                 avg(out.trace_prepare_us), avg(out.trace_body_us), publications ? out.trace_body_max_us : 0.0,
                 avg(out.trace_exclusion_us));
    const RabCounters& c = out.totals.bridge;
    std::fprintf(stderr,
                 "[audio callback ownership] callbacks=%llu callback_peak_us=%llu wait_peak_us=%llu conceals=%llu "
                 "repeated=%llu underruns=%llu overflows=%llu fill_us=%llu\n",
                 static_cast<unsigned long long>(out.trace_callbacks.load()),
                 static_cast<unsigned long long>(out.trace_callback_peak_us.load()),
                 static_cast<unsigned long long>(out.trace_wait_peak_us), static_cast<unsigned long long>(c.conceals),
                 static_cast<unsigned long long>(c.repeated), static_cast<unsigned long long>(c.underruns),
                 static_cast<unsigned long long>(c.overflows), static_cast<unsigned long long>(fill_us));
}

bool audio_is_open()
{
    return out.device != 0;
}

bool audio_is_running()
{
    return out.device != 0 && out.running;
}

int audio_obtained_rate()
{
    return out.rate;
}

uint32_t audio_queued_bytes()
{
    return out.device ? SDL_GetQueuedAudioSize(out.device) : 0;
}

HostAudioStats audio_frame_stats()
{
    return out.stats;
}

AudioTotals audio_totals()
{
    return out.totals;
}

void audio_fill_benchmark(BenchmarkReport& report)
{
    report.audio_flushes = static_cast<uint32_t>(out.totals.deliveries);
    report.mixed_fm_frames = out.totals.fm_frames;
    report.mixed_psg_frames = out.totals.psg_samples;
    report.audio_pushed_frames = 0;
    report.audio_overflow_drops = 0;
    if (out.device && out.running) {
        // Without the bridge's lock, the counters as copied at the latest delivery.
        const bool held = hold_bridge();
        const RabCounters& c = held ? out.bridge.counters : out.totals.bridge;
        report.audio_pushed_frames = c.published;
        report.audio_overflow_drops = c.overflows;
        if (held)
            out.bridge_lock.unlock();
    }
}
