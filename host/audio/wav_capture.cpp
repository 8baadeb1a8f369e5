/*
 * Records interleaved 16-bit stereo samples into a WAV file whose length is known only at the end.
 * Starting writes a header for zero bytes straight to the file and then opens a host stream over
 * it; appending turns samples into bytes for that stream; stopping closes the stream, seeks back
 * and rewrites the header. The first failure is remembered and reported at the stop, and later
 * blocks are dropped until then. The free functions forward to one shared instance, whose state
 * has no lock, so calls on it must not overlap.
 */
#include "host/audio/wav_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "persist/stream/host_stream.h"
#include "platform/write_seam.h"

WavCapture wav_capture;

namespace {

void put_u16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Shifts put the low byte first whatever the host's byte order: 4936 is 0x1348 and becomes 48 13
// 00 00.
void put_u32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

} // namespace

void wav_header_bytes(uint32_t data_bytes, uint8_t (&out)[WAV_HEADER_BYTES])
{
    std::memcpy(out + 0, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // data. The sum fits 32 bits only while data_bytes stays within WAV_DATA_LIMIT.
    put_u32(out + 4, data_bytes + 36);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    put_u32(out + 16, 16);
    // Format 1 is integer PCM. Two channels of 16 bits make 4 bytes a frame, hence the byte rate
    // of 223721 x 4 = 894,884.
    put_u16(out + 20, 1);
    put_u16(out + 22, 2);
    put_u32(out + 24, WAV_SAMPLE_RATE);
    put_u32(out + 28, WAV_SAMPLE_RATE * 4);
    put_u16(out + 32, 4);
    put_u16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put_u32(out + 40, data_bytes);
}

// Only releases the handles, the stream before the file it writes to. The final length is written
// by stop(), so that has to run first.
WavCapture::~WavCapture()
{
    if (stream_)
        host_stream_close(stream_);
    if (file_)
        std::fclose(file_);
}

bool WavCapture::start(const std::string& path)
{
    stop();
    file_ = seam_fopen(path, "wb");
    if (!file_) {
        std::fprintf(stderr, "[WAV] failed to open %s\n", path.c_str());
        return false;
    }
    path_ = path;
    failure_.clear();
    failed_ = false;
    data_bytes_ = 0;
    // A failed header does not fail the start: it is noted, append() then writes nothing, and
    // stop() reports it.
    if (!write_header(0))
        fail(errno);
    // Opened after the header is written, so the samples follow the header in the file.
    stream_ = host_stream_open(file_, path.c_str());
    std::fprintf(stderr, "[audio] WAV capture started: %s\n", path.c_str());
    return true;
}

// Keeps the first reason, since later errors are often just its consequences. An error of 0 is
// reported as EIO, and the constant false lets callers fail and assign in one expression.
bool WavCapture::fail(int error)
{
    if (failure_.empty())
        failure_ = path_ + ": " + std::strerror(error != 0 ? error : EIO);
    failed_ = true;
    return false;
}

bool WavCapture::write_header(uint32_t data_bytes)
{
    if (!file_)
        return false;
    uint8_t header[WAV_HEADER_BYTES];
    wav_header_bytes(data_bytes, header);
    return seam_fwrite(header, sizeof header, file_);
}

void WavCapture::append(const int16_t* frames, uint32_t n)
{
    if (!file_ || n == 0)
        return;
    // Computed in 64 bits so the limit test cannot wrap. Passing it also keeps n below 2^30, so 2
    // * n below fits 32 bits.
    const uint64_t bytes = 4ull * n;
    if (data_bytes_ + bytes > limit_) {
        std::fprintf(stderr, "[audio] WAV capture reached the 32-bit size limit; stopping it\n");
        stop();
        return;
    }
    if (failed_)
        return; // the file stays at what was written before the failure
    {
        // Little-endian i16 pairs; the samples are written as bytes so the file is the same
        // on any host.
        uint8_t chunk[4096];
        uint32_t done = 0;
        while (done < 2 * n && !failed_) {
            // One chunk holds 2048 samples, which is 1024 frames.
            const uint32_t count = std::min<uint32_t>(2 * n - done, sizeof chunk / 2);
            for (uint32_t k = 0; k < count; ++k)
                put_u16(chunk + 2 * k, static_cast<uint16_t>(frames[done + k]));
            errno = 0;
            const bool written = stream_ ? host_stream_write(stream_, chunk, 2 * count) != 0
                                         : seam_fwrite(chunk, 2 * count, file_);
            if (!written) {
                // The stream's own reason is stored first, because fail() leaves a reason already
                // present alone.
                if (stream_ && failure_.empty())
                    failure_ = host_stream_failure(stream_);
                fail(errno);
            }
            done += count;
        }
    }
    // A block counts only when all of it was accepted.
    if (!failed_)
        data_bytes_ += static_cast<uint32_t>(bytes);
}

void WavCapture::stop()
{
    if (!file_)
        return;
    std::string stream_failure;
    // Closing the stream comes first: its pending data must reach the file before the size is read
    // or the header rewritten, and a late write error may surface only here.
    if (stream_ && !host_stream_close(stream_, &stream_failure)) {
        if (failure_.empty())
            failure_ = stream_failure;
        fail(EIO); // when the stream gave no reason
    }
    stream_ = nullptr;
    bool ok = !failed_ && (seam_fflush(file_) || fail(errno));
    if (failed_) {
        // Samples that did not reach the file are not counted: the header and the closing line
        // name what it holds.
        struct stat st {};
        std::fflush(file_);
        const uint64_t held = ::fstat(::fileno(file_), &st) == 0 && st.st_size > static_cast<off_t>(WAV_HEADER_BYTES)
                                  ? static_cast<uint64_t>(st.st_size) - WAV_HEADER_BYTES
                                  : 0;
        // Counts no more than was accepted or than the file holds, rounded down to whole frames:
        // 4099 bytes held count as 4096.
        data_bytes_ = static_cast<uint32_t>(std::min<uint64_t>(data_bytes_, held & ~uint64_t{3}));
    }
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
        fail(errno);
        std::fclose(file_);
        ok = false;
    } else {
        errno = 0;
        if (!write_header(data_bytes_) || std::ferror(file_))
            ok = fail(errno);
        // The rewritten header may still sit in the stdio buffer until the close, so a failing
        // close counts as a failed write.
        if (!seam_fclose(file_))
            ok = fail(errno);
    }
    file_ = nullptr;
    if (!ok)
        std::fprintf(stderr, "[audio] WAV capture write failed (%s)\n", failure_.c_str());
    std::fprintf(stderr, "[audio] WAV capture stopped: %u bytes\n", data_bytes_);
}

bool wav_capture_start(const std::string& path)
{
    return wav_capture.start(path);
}

void wav_write_header(uint32_t data_bytes)
{
    wav_capture.write_header(data_bytes);
}

void wav_capture_stop()
{
    wav_capture.stop();
}
