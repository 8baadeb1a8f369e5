#include "port/video/video_recorder.h"

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/end_bound.h"
#include "platform/end_claim.h"
#include "platform/env.h"
#include "platform/held_folder.h"
#include "platform/process.h"
#include "platform/write_seam.h"
#include "port/hook/port_seams.h"
#include "port/video/video_pipe.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/machine/machine_state.h"

// The frame buffer goes to ffmpeg as it lies in memory, read as bgra.
static_assert(std::endian::native == std::endian::little, "HD pixels are written as bgra bytes");

namespace {

constexpr int GAME_PADS = 4;
constexpr unsigned MARK_SIZE = 24;
constexpr unsigned MARK_TOP = 16;
constexpr unsigned MARK_RIGHT = 40; // the mark's left column is width - 40
// The stop made on another thread (the end of a run made without the main thread) is short.
constexpr VideoPipeWait STOP_ELSEWHERE{1500, 1500, 500};

struct Recorder {
    bool set_up = false;
    bool start_requested = false;
    bool wait_said = false; // KV_REC's line that the recording waits for the HD frame
    bool button_was_down = false;
    bool paused = false; // the HD frame went off while recording: its going on is to be said
    uint32_t skipped = 0; // the game's frames not recorded while paused
    VideoPipe pipe;
    std::FILE* csv = nullptr;
    std::FILE* bin = nullptr;
    std::vector<uint32_t> frame;
    unsigned width = 0;
    uint32_t frames = 0;
    int csv_error = 0; // the first failure of a write to the side files (an errno value)
    int bin_error = 0;
    std::string base;
    std::array<uint8_t, VIDEO_REC_SPRITE_BYTES> sprites{};
    pthread_t thread{}; // the one that records
};
Recorder rec;
bool exit_arranged = false;
// Where the recording thread waits on ffmpeg, which a stop made on another thread meanwhile must
// not wait for: the close of a start that failed, a frame's write (which blocks while ffmpeg does
// not read) and the cut that follows it, the close that waits for ffmpeg to finish the video.
enum class InPipe { nothing, failed_start, frame, finishing };
std::atomic<InPipe> in_pipe{InPipe::nothing};
// A stop made on another thread while the recording thread was finishing said the last line.
std::atomic<bool> said_elsewhere{false};
// The limits the run's end handed over, and whether its end was asked.
std::atomic<int> frame_write_limit_ms{-1};
std::atomic<int> close_limit_ms{-1};
std::atomic<bool> end_was_asked{false};

// The time `frames` of the game take at the console's rate: "67 ms", "2.0 s".
std::string game_time(uint32_t frames)
{
    const double ms = frames * 1000.0 / 59.922743;
    char text[32];
    if (ms < 1000.0)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// How a recording ended, for its last line.
enum class Why { stopped, at_limit, stalled };

bool recording() { return rec.pipe.fd >= 0; }

bool hd_usable()
{
    return hd_frame && hd_frame->width >= VIDEO_REC_MIN_WIDTH && hd_frame->width % 2 == 0 &&
           hd_frame->width <= HD_ROW_PIXELS && hd_frame->height == VIDEO_REC_ROWS;
}

// Said once while KV_REC's start waits for the HD frame at scale 4, with how to get it. Where scale
// 4 is on and nothing was composed yet, the first composed frame decides.
void say_kv_rec_waits()
{
    if (rec.wait_said || (hd_scale == 4 && (!hd_frame || hd_frame->height == 0)))
        return;
    rec.wait_said = true;
    std::fputs("[REC] KV_REC: the recording waits for the HD frame at scale 4: set GENESIS_HD_SCALE=4, or give an "
               "HD pack (pack.bin beside Korvantis, or GENESIS_HD_PACK) and leave GENESIS_HD_SCALE unset; F10 "
               "turns the HD frame on and off\n",
               stderr);
}

bool kv_rec_requested()
{
    std::optional<std::string> v = platform_getenv("KV_REC");
    if (!v || v->empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 10);
    return errno == 0 && end != v->c_str() && *end == '\0' && n > 0;
}

uint16_t peek16(uint32_t address)
{
    return static_cast<uint16_t>(m68k_peek8(address) << 8 | m68k_peek8(address + 1));
}

void peek_range(uint32_t from, uint32_t to, uint8_t* out)
{
    for (uint32_t a = from; a <= to; ++a)
        *out++ = m68k_peek8(a);
}

// The sprite table at VDP register 5 x 512; the offset wraps within VRAM.
void copy_sprite_table()
{
    const VdpState& vdp = machine.vdp;
    constexpr uint32_t vram_mask = sizeof vdp.vram - 1;
    static_assert((sizeof vdp.vram & vram_mask) == 0, "VRAM size is a power of two");
    const uint32_t base = uint32_t(vdp.regs[5]) * 512u;
    for (uint32_t i = 0; i < VIDEO_REC_SPRITE_BYTES; ++i)
        rec.sprites[i] = vdp.vram[(base + i) & vram_mask];
}

// Keeps the first failure of a side file's writes; false when this one failed. A file that failed
// once stays failed.
bool side_write(bool written, int* error)
{
    if (!written && *error == 0)
        *error = errno != 0 ? errno : EIO;
    return written;
}

// A side file's last bytes and its close; the stream is gone afterwards.
void close_side_file(std::FILE*& file, int* error)
{
    if (!file)
        return;
    side_write(seam_fflush(file) && !std::ferror(file), error);
    side_write(seam_fclose(file), error);
    file = nullptr;
}

void close_outputs()
{
    close_side_file(rec.csv, &rec.csv_error);
    close_side_file(rec.bin, &rec.bin_error);
    rec.frame.clear();
    rec.frame.shrink_to_fit();
}

bool write_csv_row(uint32_t pad)
{
    if (rec.csv_error != 0)
        return false;
    const PortZoomPublished& z = port_zoom_published;
    char row[256];
    const int n = std::snprintf(row, sizeof row, "%u,%d,%d,%u,%u,%u,%u,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%d,%d\n",
                                rec.frames, int(int16_t(peek16(0xFFCD14))), int(int16_t(peek16(0xFFCD16))),
                                unsigned(m68k_peek8(0xFFCD1E)), unsigned(m68k_peek8(0xFFCD1F)),
                                unsigned(m68k_peek8(0xFFCD20)), unsigned(m68k_peek8(0xFFCD21)),
                                unsigned(peek16(0xFFD1D0)), port_zoom.showing ? 1 : 0, z.view_x, z.view_y, z.fine_x,
                                z.fine_y, z.cam_x, z.cam_y, z.cursor_x, z.cursor_y, pad, z.sprite_view_x,
                                z.sprite_fine_x);
    return side_write(n > 0 && size_t(n) < sizeof row && seam_fwrite(row, size_t(n), rec.csv), &rec.csv_error);
}

bool write_binary_record()
{
    if (rec.bin_error != 0)
        return false;
    std::array<uint8_t, VIDEO_REC_RECORD_BYTES> record;
    uint8_t* at = record.data();
    peek_range(0xFFB000, 0xFFC7FF, at);
    at += 6144;
    std::memcpy(at, rec.sprites.data(), rec.sprites.size());
    at += rec.sprites.size();
    peek_range(0xFFCD00, 0xFFCDFF, at);
    at += 256;
    peek_range(0xFFD1C0, 0xFFD1FF, at);
    return side_write(seam_fwrite(record.data(), record.size(), rec.bin), &rec.bin_error);
}

void paint_mark()
{
    const unsigned left = rec.width - MARK_RIGHT;
    for (unsigned y = MARK_TOP; y < MARK_TOP + MARK_SIZE; ++y) {
        uint32_t* row = hd_frame->pixels + size_t(y) * HD_ROW_PIXELS + left;
        for (unsigned x = 0; x < MARK_SIZE; ++x)
            row[x] = VIDEO_REC_MARK;
    }
}

// The recording thread's wait for its encoder: while it works on its file, and once the run's end
// was asked, for the close's limit at most (an encoder busy for good never holds the end).
VideoPipeWait wait_here()
{
    VideoPipeWait wait;
    wait.ending = [] { return end_was_asked.load(); };
    wait.ending_ms = close_limit_ms;
    return wait;
}

// How the encoder ended, as the close saw it.
struct EncoderEnd {
    bool waited = false; // an encoder was there to close (not ended before by another thread)
    bool cut = false;
    int status = -1;
    int signal = 0;
};

// The recording's last line: what failed (the encoder's end, a side file's writes), else stopped.
void say_stopped(const EncoderEnd& end, Why why = Why::stopped)
{
    std::string causes;
    auto add = [&causes](const std::string& cause) { causes += (causes.empty() ? "" : "; ") + cause; };
    if (end.waited && !end.cut) {
        if (end.signal != 0)
            add("ffmpeg was ended by signal " + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")");
        else if (end.status < 0)
            add("ffmpeg's end could not be waited for");
        else if (end.status != 0)
            add("ffmpeg exited with status " + std::to_string(end.status));
    }
    if (rec.csv_error != 0)
        add(std::string("the CSV file could not be written (") + std::strerror(rec.csv_error) + ")");
    if (rec.bin_error != 0)
        add(std::string("the binary file could not be written (") + std::strerror(rec.bin_error) + ")");
    if (end.cut && why == Why::stalled) {
        char limit[32];
        end_time_text(frame_write_limit_ms, limit, sizeof limit);
        std::fprintf(stderr, "[REC] cut, %u frames: ffmpeg took nothing of a video frame for %s and was ended; %s%sthe "
                             "file may not play\n",
                     rec.frames, limit, causes.c_str(), causes.empty() ? "" : "; ");
    } else if (end.cut) {
        std::fprintf(stderr, "[REC] cut, %u frames: ffmpeg did not finish the video and was ended; %s%sthe file may "
                             "not play\n",
                     rec.frames, causes.c_str(), causes.empty() ? "" : "; ");
    } else if (!causes.empty()) {
        std::fprintf(stderr, "[REC] failed, %u frames: %s; the file may not play\n", rec.frames, causes.c_str());
    } else if (why == Why::at_limit) {
        std::fprintf(stderr, "[REC] stopped at its limit, %u frames (ten minutes)\n", rec.frames);
    } else {
        std::fprintf(stderr, "[REC] stopped, %u frames\n", rec.frames);
    }
}

// Ends a running recording on its own thread: ffmpeg waited for (within the close's limit once the
// run's end was asked), the side files closed, the last line said.
void stop(Why why)
{
    if (!recording())
        return;
    EncoderEnd end;
    end.waited = rec.pipe.pid > 0;
    said_elsewhere = false;
    in_pipe = InPipe::finishing;
    end.status = video_pipe_close(rec.pipe, wait_here(), &end.cut, &end.signal);
    in_pipe = InPipe::nothing;
    close_outputs();
    // Not where a stop made on another thread meanwhile ended ffmpeg and said it: the process ends
    // after that stop, and the battery RAM's lines stay last.
    if (!said_elsewhere)
        say_stopped(end, why);
}

// A frame's write that ffmpeg took nothing of within its limit: the encoder and its group ended, the
// recording cut.
void cut_stalled()
{
    EncoderEnd end;
    video_pipe_end_encoder(rec.pipe, STOP_ELSEWHERE.grace_ms);
    video_pipe_close(rec.pipe);
    end.cut = true;
    close_outputs();
    say_stopped(end, Why::stalled);
}

void record_frame(uint32_t pad)
{
    const size_t row_bytes = size_t(rec.width) * sizeof(uint32_t);
    for (unsigned y = 0; y < VIDEO_REC_ROWS; ++y)
        std::memcpy(rec.frame.data() + size_t(y) * rec.width, hd_frame->pixels + size_t(y) * HD_ROW_PIXELS, row_bytes);
    bool written = false, stalled = false;
    in_pipe = InPipe::frame;
    {
        // A wait on something outside the game: an end signal may end the run from here.
        const OutsideWait call("writing a video frame to ffmpeg", "a video encoder that does not read");
        written = video_pipe_write(rec.pipe, rec.frame.data(), rec.frame.size() * sizeof(uint32_t),
                                   frame_write_limit_ms, &stalled);
    }
    if (stalled) {
        // An encoder that takes nothing holds neither the game nor the player's quit.
        cut_stalled();
        in_pipe = InPipe::nothing;
        return;
    }
    in_pipe = InPipe::nothing;
    if (!written) {
        std::fputs("[REC] ffmpeg stopped accepting frames\n", stderr);
        video_rec_stop();
        return;
    }
    // A side file that cannot be written (a full disk) stops the recording at once: the three
    // files stay frame for frame alike, and the disk is not filled further.
    if (!write_csv_row(pad) || !write_binary_record()) {
        video_rec_stop();
        return;
    }
    paint_mark();
    rec.frames += 1;
    if (rec.frames >= VIDEO_REC_FRAME_LIMIT)
        stop(Why::at_limit);
}

} // namespace

void video_rec_tick()
{
    uint32_t pad = 0;
    bool button = false;
    for (int i = 0; i < GAME_PADS; ++i) {
        uint32_t bits = 0;
        bool click = false;
        if (port_host.game_pad && port_host.game_pad(i, &bits, &click)) {
            pad |= bits & 0xFFu;
            button = button || click;
        }
    }
    if (!rec.set_up) {
        rec.set_up = true;
        rec.start_requested = kv_rec_requested();
        if (!exit_arranged)
            exit_arranged = std::atexit(video_rec_stop) == 0;
    }
    const bool usable = hd_usable();
    if (rec.start_requested && usable) {
        rec.start_requested = false;
        video_rec_start();
    } else if (rec.start_requested) {
        say_kv_rec_waits();
    }
    if (button && !rec.button_was_down) {
        if (recording())
            video_rec_stop();
        else if (!usable)
            std::fputs("[REC] needs the HD frame (F10)\n", stderr);
        else
            video_rec_start();
    }
    rec.button_was_down = button;
    if (port_zoom.showing)
        copy_sprite_table();
    if (!recording())
        return;
    if (hd_frame_composed && hd_frame && hd_frame->width == rec.width && hd_frame->height == VIDEO_REC_ROWS) {
        if (rec.paused)
            std::fprintf(stderr, "[REC] goes on at frame %u: the HD frame shows again; %u game frames (%s) were not "
                                 "recorded\n",
                         rec.frames, rec.skipped, game_time(rec.skipped).c_str());
        rec.paused = false;
        record_frame(pad);
    } else if (hd_scale == 0 && !rec.paused) {
        rec.paused = true;
        rec.skipped = 1;
        std::fprintf(stderr, "[REC] paused at frame %u: the HD frame is off (F10 turns it on); the video skips "
                             "until it shows\n",
                     rec.frames);
    } else if (rec.paused) {
        rec.skipped += 1;
    }
}

void video_rec_start()
{
    if (recording())
        return;
    if (!hd_usable()) {
        std::fputs("[REC] needs the HD frame (F10)\n", stderr);
        return;
    }
    const unsigned width = hd_frame->width;
    char stamp[32] = {};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0)
        std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(now));
    const std::string folder = video_rec_folder();
    // Also where the user folder was deleted while the game ran: ffmpeg, which opens its file by
    // its path, would write into whatever folder is at that path now.
    if (held_mkdir(folder, 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        std::fprintf(stderr, "[REC] could not start: %s cannot be made (%s)\n", held_folder_shown(folder).c_str(),
                     std::strerror(error));
        return;
    }
    const std::string base = video_rec_base_name(folder, stamp);
    // ffmpeg opens its file by a path: where none leads to the held folder, by this process's
    // descriptor of it.
    std::string movie = held_folder_shown(base + ".mp4");
    if (const HeldName at = held_folder_name(base + ".mp4"); at.held && held_folder_pathless())
        movie = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(at.dir) + "/" + at.name;

    rec.thread = pthread_self();
    const std::string ffmpeg = platform_find_program("ffmpeg");
    const std::optional<std::string> codec = platform_getenv("KV_REC_CODEC");
    bool piped = !ffmpeg.empty() &&
                 video_pipe_open(video_ffmpeg_argv(ffmpeg, width, codec ? codec->c_str() : nullptr,
                                                   movie),
                                 &rec.pipe) == 0;
    // Without the encoder no side files are made.
    bool buffer = false;
    if (piped) {
        try {
            rec.frame.assign(size_t(width) * VIDEO_REC_ROWS, 0);
            buffer = true;
        } catch (const std::bad_alloc&) {
        }
        rec.csv = seam_fopen(base + ".csv", "w");
        rec.bin = seam_fopen(base + ".bin", "wb");
    }
    rec.csv_error = rec.bin_error = 0;
    if (!piped || !buffer || !rec.csv || !rec.bin) {
        if (piped) {
            in_pipe = InPipe::failed_start;
            video_pipe_close(rec.pipe, wait_here());
            in_pipe = InPipe::nothing;
        }
        close_outputs();
        std::fputs("[REC] could not start (ffmpeg installed?)\n", stderr);
        return;
    }
    const std::string header = std::string(VIDEO_REC_CSV_HEADER) + "\n";
    side_write(seam_fwrite(header.data(), header.size(), rec.csv), &rec.csv_error);
    rec.width = width;
    rec.frames = 0;
    rec.paused = false;
    rec.base = base;
    std::fprintf(stderr, "[REC] recording to %s\n", held_folder_shown(base + ".mp4").c_str());
}

void video_rec_stop()
{
    const bool here = pthread_equal(pthread_self(), rec.thread);
    if (const InPipe inside = in_pipe; !here && inside != InPipe::nothing) {
        // The recording thread waits on ffmpeg and may never come back (the end is made here):
        // ffmpeg's group is ended from here without waiting on that thread, which fails its write
        // or ends its close; the recording's state is left to it.
        if (rec.pipe.group <= 0)
            return; // reaped already: that thread says how it ended
        if (inside == InPipe::finishing)
            said_elsewhere = true;
        video_pipe_end_encoder(rec.pipe, STOP_ELSEWHERE.grace_ms);
        if (inside != InPipe::failed_start) {
            EncoderEnd end;
            end.cut = true;
            say_stopped(end);
        }
        return;
    }
    if (!recording())
        return;
    if (here) {
        stop(Why::stopped);
        return;
    }
    EncoderEnd end;
    end.waited = rec.pipe.pid > 0;
    end.status = video_pipe_close(rec.pipe, STOP_ELSEWHERE, &end.cut, &end.signal);
    // The recording thread may have begun to wait on ffmpeg meanwhile: its group is ended all the
    // same (nothing is done where this close reaped it).
    video_pipe_end_encoder(rec.pipe, STOP_ELSEWHERE.grace_ms);
    close_outputs();
    say_stopped(end);
}

bool video_rec_running() { return recording(); }
bool video_rec_finishing() { return in_pipe == InPipe::finishing; }
uint32_t video_rec_frame_count() { return rec.frames; }
const std::string& video_rec_base() { return rec.base; }

void video_rec_set_limits(const VideoRecLimits& limits)
{
    frame_write_limit_ms = limits.frame_write_ms;
    close_limit_ms = limits.close_after_end_ms;
}

void video_rec_end_asked() { end_was_asked = true; }

void video_rec_set_frame_count(uint32_t count)
{
    if (recording())
        rec.frames = count;
}

void video_rec_reset()
{
    video_rec_stop();
    rec.set_up = false;
    rec.start_requested = false;
    rec.wait_said = false;
    rec.button_was_down = false;
    rec.paused = false;
    rec.skipped = 0;
    end_was_asked = false;
    rec.width = 0;
    rec.frames = 0;
    rec.base.clear();
    rec.sprites.fill(0);
}
