#pragma once
// The pipe to the external encoder of video recordings: its argument vector, start without a
// command processor, unbuffered frame writes and the bounded wait for its end.
#include <atomic>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

constexpr unsigned VIDEO_REC_ROWS = 896;
constexpr const char* VIDEO_REC_DEFAULT_CODEC = "libx264 -preset veryfast";

// ffmpeg's arguments for raw BGRA frames of width x 896 on its standard input, written to
// `output`; `codec` is KV_REC_CODEC's value (nullptr or empty: the default), split at blanks.
std::vector<std::string> video_ffmpeg_argv(const std::string& ffmpeg, unsigned width, const char* codec,
                                           const std::string& output);

struct VideoPipe {
    std::atomic<pid_t> pid{-1}; // to the one thread that waits for the encoder: taken by exchange
    // The encoder's process group, to any thread that ends it: kept until its leader is reaped, and
    // the leader is not reaped while a thread ends the group (`enders`), so that no signal goes to
    // an id used again.
    std::atomic<pid_t> group{-1};
    std::atomic<int> enders{0};
    std::atomic<bool> ended_elsewhere{false}; // by a thread that did not wait for it
    int fd = -1;                              // write end; -1 when closed
};

// Starts argv[0] (absolute path) with its standard input reading the pipe, in a process group of
// its own (a wrapper and the encoder it starts are one group). 0 or the errno value.
// A dying encoder shows as a failed write only where SIGPIPE is ignored, as the runner does.
int video_pipe_open(const std::vector<std::string>& argv, VideoPipe* pipe);
// Writes all `size` bytes; false when the encoder stopped accepting them, or (with `stall_ms` of 0
// or more) took none of them for that long: then `stalled` is set.
bool video_pipe_write(VideoPipe& pipe, const void* data, size_t size, int stall_ms = -1, bool* stalled = nullptr);

// How long an encoder is given to finish its file once its input ends. Its work is the processor
// time of its whole process group.
struct VideoPipeWait {
    int idle_ms = 10000; // ended once its group used no processor time for this long
    int total_ms = -1;   // ended after this long whatever it does (negative: no limit)
    int grace_ms = 2000; // after SIGTERM, before SIGKILL; after SIGKILL, before it is left unreaped
    // Once `ending` is true (looked at as the wait begins and while it goes on: the run was asked
    // to end), ended `ending_ms` after the later of the wait's start and the first look that saw it.
    bool (*ending)() = nullptr;
    int ending_ms = -1;
};
// Closes the pipe and waits for the encoder. One that does not finish within `wait` is ended
// with its group (SIGTERM, then SIGKILL, until none of the group is left) and `cut` set; so is one
// that video_pipe_end_encoder ended from another thread meanwhile. Its exit status, or -1: ended by
// a signal (its number in `signal`, else 0 there), or no encoder to wait for.
int video_pipe_close(VideoPipe& pipe, const VideoPipeWait& wait = {}, bool* cut = nullptr, int* signal = nullptr);
// Ends the encoder and its group without touching the pipe's descriptor (another thread may be
// writing to it: the write then fails), as video_pipe_close ends one that does not finish. Its
// exit status, or -1. Where another thread already waits for the encoder (in video_pipe_close or
// in this call), the group is ended from here all the same, without waiting on that thread:
// SIGTERM, SIGKILL after `grace_ms`, back once none of the group is left (`grace_ms` later at
// most); that thread reaps it, and -1 is returned here.
int video_pipe_end_encoder(VideoPipe& pipe, int grace_ms);

// The recordings folder: "<GENESIS_USER_DIR>/video" when that is set and not empty, else
// "../video".
std::string video_rec_folder();
// "<folder>/rec-<stamp>", with "-2", "-3", ... appended when a recording of that name exists
// (two recordings in the same second).
std::string video_rec_base_name(const std::string& folder, const std::string& stamp);
