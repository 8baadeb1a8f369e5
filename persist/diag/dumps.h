#pragma once
// Diagnostic outputs: PNG screenshots, RAM and VRAM dumps, the frame log and the frame hash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// An ARGB frame as presented: rows `pitch` pixels apart.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// The PNG bytes of an RGB image (uncompressed deflate blocks inside a zlib stream).
std::vector<uint8_t> png_encode_rgb(const uint32_t* pixels, int width, int height, int pitch);
// Writes the PNG through an atomic replacement; 0 written, -1 failed (no partial file is left).
int png_write_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int pitch);

int ram_dump_write(const std::string& path);
int vram_dump_write(const std::string& path);
// The presented frame, and the HD frame when the HD presentation is on (width/height 0: none).
int screenshot_write(const std::string& path, const FrameView& frame, const FrameView& hd_frame);
// The HD screenshot's name for a screenshot path.
std::string screenshot_hd_name(const std::string& path);

// The per-tick text log (open with frame_log_open; the path is used unchanged).
bool frame_log_open(const std::string& path);
void frame_log_write(unsigned tick_index);
void frame_log_close();

uint64_t framebuffer_hash(const FrameView& frame);
