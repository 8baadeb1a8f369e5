#pragma once
// Video recording of the HD frame: every composed HD frame of 896 rows goes to ffmpeg as raw
// BGRA pixels, with one CSV row of game and zoomed-map variables and one binary record of RAM
// and sprite-table extracts per frame beside the video.
//
// Started by KV_REC (an integer above 0, read once: at the first usable HD frame, saying once
// that it waits) or by the left-stick click of a game controller (port_host.game_pad), which also
// stops it. Needs the HD frame at scale 4: width at least 1280 and even, height 896.
//
// While the HD frame is off (F10) the frames are not recorded: the pause and the recording's going
// on are said once each.
//
// A recording ends with "stopped" ("stopped at its limit" after VIDEO_REC_FRAME_LIMIT frames), or
// with "cut" (its encoder did not finish, or took nothing of a frame within its limit, and was ended) or
// "failed" and the cause (the encoder's exit status or signal, a side file that could not be
// written: that stops the recording at once).
//
// Binary record per frame: UnitRecords $FFB000-$FFC7FF, the 80 sprite-table entries at VDP
// register 5 x 512 (taken while the zoomed map shows, else the last copy; zeros before any),
// work RAM $FFCD00-$FFCDFF and $FFD1C0-$FFD1FF.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t VIDEO_REC_FRAME_LIMIT = 36000; // ten minutes at the console's rate
constexpr unsigned VIDEO_REC_MIN_WIDTH = 1280;
constexpr size_t VIDEO_REC_SPRITE_BYTES = 640;
constexpr size_t VIDEO_REC_RECORD_BYTES = 6144 + VIDEO_REC_SPRITE_BYTES + 256 + 64; // 7,104
constexpr uint32_t VIDEO_REC_MARK = 0xFFE02020u;
constexpr const char* VIDEO_REC_CSV_HEADER =
    "frame,cd14,cd16,cd1e,cd1f,cd20,cd21,cursor_obj_x,zoom_active,b_view_x,b_view_y,b_fine_x,b_fine_y,"
    "b_cam_x,b_cam_y,b_cursor_x,b_cursor_y,pad,b_spr_view_x,b_spr_fine_x";

// Once per V-blank, on the emulation thread.
void video_rec_tick();
// Starts a recording of the current HD frame width (nothing when one is running).
void video_rec_start();
// Ends a running recording; also run at program exit. On the recording's thread it waits for
// ffmpeg to finish the video; once the run's end was asked, for the close's limit at most. On
// another thread it never waits on the recording thread: where that one waits on ffmpeg (a frame's
// write or its cut, the close, a failed start's close), ffmpeg's whole group is ended from here
// (SIGTERM, SIGKILL half a second later, back once none of it is left) and the recording's cut
// said, its state left to that thread; else it is closed here within a short limit.
void video_rec_stop();

// The limits the run's end hands the recorder (-1: none): a frame's write that ffmpeg takes nothing
// of for `frame_write_ms` cuts the recording (the game goes on); once the end is asked the close
// waits for ffmpeg `close_after_end_ms` at most.
struct VideoRecLimits {
    int frame_write_ms = -1;
    int close_after_end_ms = -1;
};
void video_rec_set_limits(const VideoRecLimits& limits);
// The run's end was asked (an end signal, the player's quit): the close's limit holds from now on.
void video_rec_end_asked();
// True while the recording's close waits for ffmpeg to finish the video (main thread in the close).
bool video_rec_finishing();

// For tests and diagnostics.
bool video_rec_running();
uint32_t video_rec_frame_count();
const std::string& video_rec_base();  // of the running or last recording
// Continues the running recording's frame count from `count` (tests of the frame limit).
void video_rec_set_frame_count(uint32_t count);
// Stops any recording and forgets all state, so that KV_REC is read again (tests).
void video_rec_reset();
