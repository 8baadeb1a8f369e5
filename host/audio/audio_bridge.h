#pragma once
// Rate-controlled resampling bridge between the emulation's sample bursts and the audio
// device's pull callback: a ring of float frames filled by the frame delivery and a polyphase
// windowed-sinc resampler read by the callback. A control loop nudges the resampling ratio to
// hold the ring at its target latency; playback starts after a pre-roll; when the ring runs dry
// the last pitch period is looped (or the output fades to silence).
//
// Threading: every function here runs under one lock (audio_output.cpp's bridge lock: the callback
// holds it for rab_pull; the emulation thread takes it, with a limit, to publish or reset).
#include <cstdint>
#include <memory>

constexpr double AUDIO_INTERNAL_RATE = 223721.0; // one mixed sample per 240 master cycles

struct RabConfig {
    int32_t channels = 2;
    double input_rate = AUDIO_INTERNAL_RATE;
    double output_rate = 48000.0;
    int32_t taps = 32;
    int32_t phases = 512;
    double target_ms = 50.0;
    double max_latency_ms = 150.0; // sizes the ring only
    double kp = 0.02;
    double max_deviation = 0.005;
    double smoothing_ms = 75.0;
    double slew = 0.75;            // per cent of 1.2 % per callback
    double deadband_ms = 1.0;
    double preroll_ms = 200.0;
    int32_t conceal = 1;           // 1 loop a period on underrun, 0 fade to silence
    double min_period_ms = 5.0;
    double max_period_ms = 25.0;
    double crossfade_ms = 4.0;
};

// The runner's parameters with the device's obtained rate.
RabConfig rab_default_config(double output_rate);

enum RabInitError : int {
    RAB_OK = 0,
    RAB_NO_CONFIG = 1,
    RAB_BAD_CHANNELS = 2,
    RAB_BAD_TAPS = 3,
    RAB_BAD_PHASES = 4,
    RAB_BAD_RATE = 5,
    RAB_NO_TABLE_MEMORY = 6,
    RAB_NO_RING_MEMORY = 7,
};

struct RabCounters {
    uint64_t published = 0;
    uint64_t pulled = 0;
    uint64_t underruns = 0;
    uint64_t overflows = 0;
    uint64_t repeated = 0;   // concealed output frames
    uint64_t conceals = 0;   // concealments begun
    double fill_ms = 0.0;    // at the latest pull
    double correction = 0.0; // at the latest pull
};

struct RabBridge {
    RabConfig config;
    int32_t half = 0;
    std::unique_ptr<float[]> table; // phases rows of taps coefficients
    std::unique_ptr<float[]> ring;  // ring_frames frames of `channels` floats
    uint64_t ring_frames = 0;       // L

    uint64_t written = 0;           // W: frames ever written; frame i sits in slot i mod L
    double read_pos = 0.0;          // R: in absolute input frames
    double step = 0.0;              // input frames per output frame
    double smoothed = 0.0;
    double correction = 0.0;
    double gain = 0.0;
    bool started = false;
    double start_threshold_ms = 0.0;
    float last[2] = {0.0f, 0.0f};
    bool concealing = false;
    double loop_start = 0.0;
    double loop_period = 0.0;
    double loop_pos = 0.0;
    RabCounters counters;

    bool ready() const { return table && ring; }
    // Frames buffered ahead of the read position (may be negative after a drop-out).
    double buffered() const { return static_cast<double>(written) - read_pos; }
};

// Builds the table and the ring and resets the bridge; a RabInitError code.
int rab_init(RabBridge& b, const RabConfig* config);
// Releases the table and the ring.
void rab_free(RabBridge& b);
// Empties the ring and restarts the control loop, the fade and the counters.
void audio_bridge_reset(RabBridge& b);

// Appends n frames of `channels` floats at W; frames beyond a full ring drop the oldest
// (counted as overflows). `prepared` is true when the block went in as one or two copies.
void rab_publish(RabBridge& b, const float* frames, uint32_t n, bool* prepared = nullptr);

// Fills n interleaved output frames.
void rab_pull(RabBridge& b, int16_t* out, uint32_t n);

// Table interpolation at an absolute input position (one float per channel into out).
void rab_interpolate(const RabBridge& b, double position, float* out);
// Normalised correlation (channel 0) of the frames ending at `anchor` with those `lag` earlier.
double rab_correlation(const RabBridge& b, int64_t anchor, int64_t lag, int64_t length, int64_t stride);
// The loop period in input frames for a concealment anchored at `anchor`.
int64_t rab_find_period(const RabBridge& b, int64_t anchor);
