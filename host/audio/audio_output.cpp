#include "host/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/audio/wav_capture.h"
#include "platform/env.h"

namespace {

constexpr uint64_t UNDERRUN_EVENTS_FROM = 30; // deliveries before underruns are reported
constexpr uint64_t UNDERRUN_EVENTS_SHOWN = 20;
constexpr uint64_t UNDERRUN_EVENTS_EVERY = 100;

struct AudioOutput {
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    bool running = false;
    uint64_t perf_frequency = 1;
    int gain = AUDIO_VOLUME_UNITY;
    int psg_divisor = 8;

    // Shared with the callback.
    std::atomic<bool> bridge_ready{false};
    std::atomic<bool> silenced{false}; // the run's end: silence, without waiting on the device
    std::atomic<bool> trace{false};
    std::atomic<uint32_t> callback_longest_us{0};
    std::atomic<uint64_t> trace_callbacks{0};
    std::atomic<uint64_t> trace_callback_peak_us{0};

    // Guarded by the device lock.
    RabBridge bridge;

    // Emulation thread only.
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

// Fill of the bridge in microseconds; under the device lock.
uint32_t bridge_fill_us()
{
    const double us = std::max(0.0, out.bridge.buffered()) * 1e6 / out.bridge.config.input_rate;
    return static_cast<uint32_t>(std::min(us, 4294967295.0));
}

void copy_bridge_counters()
{
    out.totals.bridge = out.bridge.counters;
}

// Bridge restart under the device lock, with the delivery's memory of it.
void restart_locked()
{
    SDL_LockAudioDevice(out.device);
    audio_bridge_reset(out.bridge);
    SDL_UnlockAudioDevice(out.device);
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
    // The device opens paused, so the callback does not touch the bridge yet.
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
    SDL_PauseAudioDevice(dev, 0);
    std::fprintf(stderr, "[audio] DRC bridge: %d Hz internal -> %d Hz device (preroll %.0f ms, conceal %s)\n",
                 static_cast<int>(AUDIO_INTERNAL_RATE), have.freq, config.preroll_ms, config.conceal ? "on" : "off");
    return 0;
}

void audio_callback(void* /*user*/, Uint8* stream, int length)
{
    if (!out.bridge_ready.load(std::memory_order_acquire) || out.silenced.load(std::memory_order_relaxed)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    const uint64_t t0 = SDL_GetPerformanceCounter();
    rab_pull(out.bridge, reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
    const uint64_t elapsed = SDL_GetPerformanceCounter() - t0;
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
        SDL_PauseAudioDevice(out.device, 1);
    restart_locked();
    out.running = run;
    if (run)
        SDL_PauseAudioDevice(out.device, 0);
}

void audio_silence() { out.silenced = true; }

void audio_reset()
{
    if (out.device)
        restart_locked();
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
    SDL_LockAudioDevice(out.device);
    const uint64_t t_locked = SDL_GetPerformanceCounter();
    out.stats.lock_us = ticks_us32(t_locked - t_lock);
    out.stats.callback_us = out.callback_longest_us.exchange(0, std::memory_order_relaxed);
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
    SDL_UnlockAudioDevice(out.device);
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
    SDL_LockAudioDevice(out.device);
    if (out.trace) {
        copy_bridge_counters();
        fill_us = bridge_fill_us();
    }
    out.bridge_ready.store(false, std::memory_order_release);
    SDL_UnlockAudioDevice(out.device);
    SDL_CloseAudioDevice(out.device);
    rab_free(out.bridge);
    out.device = 0;
    out.rate = 0;
    out.running = false;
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
        SDL_LockAudioDevice(out.device);
        report.audio_pushed_frames = out.bridge.counters.published;
        report.audio_overflow_drops = out.bridge.counters.overflows;
        SDL_UnlockAudioDevice(out.device);
    }
}
