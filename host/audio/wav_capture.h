#pragma once
// WAV capture of the mixed 223,721 Hz stereo stream (before the volume), as a 16-bit PCM
// RIFF/WAVE file whose header is rewritten with the final length when the capture stops.
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_SAMPLE_RATE = 223721;
// Largest data size whose RIFF size (data + 36) still fits 32 bits, in whole frames.
constexpr uint64_t WAV_DATA_LIMIT = ((0xFFFFFFFFull - 36) / 4) * 4;

// The 44-byte header for `data_bytes` of data.
void wav_header_bytes(uint32_t data_bytes, uint8_t (&out)[WAV_HEADER_BYTES]);

class WavCapture {
public:
    ~WavCapture();

    // Creates the file (stopping a capture already open) and writes a header with no data.
    // Prints "[audio] WAV capture started: PATH" or "[WAV] failed to open PATH".
    bool start(const std::string& path);
    // Writes the header at the file's current position.
    bool write_header(uint32_t data_bytes);
    // Appends n interleaved stereo frames. A block that would take the data past the 32-bit
    // size limit stops the capture instead, with a message.
    void append(const int16_t* frames, uint32_t n);
    // Rewrites the header with the final length and closes the file; reports write failures
    // (with the path and the reason) and the data byte count. Nothing without an open capture.
    void stop();

    bool is_open() const { return file_ != nullptr; }
    uint32_t data_bytes() const { return data_bytes_; }
    // Lowers the size limit (tests use a small one instead of writing 4 GB).
    void set_limit(uint64_t bytes) { limit_ = bytes < WAV_DATA_LIMIT ? bytes : WAV_DATA_LIMIT; }

private:
    // Notes the first failure with the path and the system's reason; false.
    bool fail(int error);
    FILE* file_ = nullptr;
    // The data goes through a double-buffered host stream so the frame loop does not wait for
    // the disk; the header is written directly.
    struct HostStream* stream_ = nullptr;
    bool failed_ = false;
    std::string path_;
    std::string failure_; // "<path>: <reason>" of the first failed write
    uint32_t data_bytes_ = 0;
    uint64_t limit_ = WAV_DATA_LIMIT;
};

// The runner's capture (the --wav option).
extern WavCapture wav_capture;

bool wav_capture_start(const std::string& path);
void wav_write_header(uint32_t data_bytes);
void wav_capture_stop();
