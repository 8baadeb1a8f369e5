/*
 * Produces diagnostic output: PNG images built from pixel arrays, raw copies of work RAM and VRAM,
 * a text log with one line of work RAM values per tick, and a hash of a framebuffer. A dump name
 * goes through persist_resolve_path, its bytes are complete in memory before write_bytes puts them
 * on disk, and the outcome is told on standard error. The open log is the one piece of state kept
 * between calls: frame_log_write does nothing until frame_log_open has succeeded.
 */
#include "persist/diag/dumps.h"

#include <cinttypes>
#include <cstring>

#include "persist/state/user_folder.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "runtime/util/crc32.h"

namespace {

// Null while no log is open; frame_log_write and frame_log_close both test it.
FILE* frame_log;

// PNG stores its integers most significant byte first: 0x12345678 is appended as 12 34 56 78.
void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length)
{
    put_be32(out, static_cast<uint32_t>(length));
    // Taken after the length, because the chunk's CRC covers the type and the data but not the
    // length. An offset, not a pointer, since the inserts below may move the buffer.
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (length)
        out.insert(out.end(), data, data + length);
    put_be32(out, crc32_update(0, out.data() + at, 4 + length));
}

// Takes the running hash `h`, so data in separate pieces hashes as if it were contiguous:
// framebuffer_hash feeds it row by row.
uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

constexpr uint64_t FNV_BASIS = 0xcbf29ce484222325ull;

// Writes bytes to a resolved path; on failure the partial file never exists.
bool write_bytes(const std::string& path, const uint8_t* data, size_t size)
{
    return file_replace_in_place(path, data, size, "[dump]");
}

// The mask maps a 24-bit address to its offset in work RAM: 0xFFF628 reads byte 0xF628. The wider
// reads below put the byte at the lower address on top.
uint8_t ram8(uint32_t a) { return work_ram[a & 0xFFFF]; }
uint16_t ram16(uint32_t a) { return static_cast<uint16_t>(ram8(a) << 8 | ram8(a + 1)); }
uint32_t ram32(uint32_t a) { return static_cast<uint32_t>(ram16(a)) << 16 | ram16(a + 2); }

} // namespace

// Pixels are 0xRRGGBB with the top byte ignored, and `pitch` counts pixels, not bytes. The sizes
// are not checked here; png_write_rgb does that before calling.
std::vector<uint8_t> png_encode_rgb(const uint32_t* pixels, int width, int height, int pitch)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    // Eight bits per channel, colour type 2 (RGB), then the standard compression and filter
    // methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr.data(), ihdr.size());

    // Each row is led by its filter byte, 0 for unfiltered: a width of 320 gives 961 bytes.
    const size_t row = 1 + 3 * static_cast<size_t>(width);
    std::vector<uint8_t> raw(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* r = raw.data() + row * static_cast<size_t>(y);
        r[0] = 0;
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < width; ++x) {
            r[1 + 3 * x] = static_cast<uint8_t>(src[x] >> 16);
            r[2 + 3 * x] = static_cast<uint8_t>(src[x] >> 8);
            r[3 + 3 * x] = static_cast<uint8_t>(src[x]);
        }
    }
    // Adler-32 of the uncompressed rows, filter bytes included, which ends the zlib stream.
    // Reducing at each step keeps both sums from overflowing.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // The image is stored, not compressed, and a stored block's length has 16 bits. A 320x224
        // image has 215264 bytes: three blocks of 65535 and a last one of 18659.
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        // Length, then its complement, both low byte first, unlike the PNG fields: 18659 (0x48E3)
        // gives E3 48 1C B7.
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + len));
        pos += len;
    } while (pos < raw.size());
    put_be32(z, b << 16 | a);
    png_chunk(out, "IDAT", z.data(), z.size());
    png_chunk(out, "IEND", nullptr, 0);
    return out;
}

int png_write_rgb(const std::string& path, const uint32_t* pixels, int width, int height, int pitch)
{
    // A pitch below the width would make the last row read past the pixels.
    if (!pixels || width < 1 || height < 1 || pitch < width)
        return -1;
    std::vector<uint8_t> png;
    // Running out of memory while encoding becomes an ordinary failure, not an exception in the
    // caller.
    try {
        png = png_encode_rgb(pixels, width, height, pitch);
    } catch (...) {
        return -1;
    }
    return write_bytes(path, png.data(), png.size()) ? 0 : -1;
}

int ram_dump_write(const std::string& name)
{
    std::string path;
    if (!persist_resolve_path(name, &path)) {
        std::fprintf(stderr, "[RAMDUMP] failed to open %s\n", name.c_str());
        return 0;
    }
    if (!write_bytes(path, work_ram, sizeof work_ram)) {
        std::fprintf(stderr, "[RAMDUMP] failed while writing %s\n", path.c_str());
        return 0;
    }
    std::fprintf(stderr, "[RAMDUMP] wrote %s\n", path.c_str());
    return 1;
}

int vram_dump_write(const std::string& name)
{
    std::string path;
    if (!persist_resolve_path(name, &path)) {
        std::fprintf(stderr, "[VRAMDUMP] failed to open %s\n", name.c_str());
        return 0;
    }
    if (!write_bytes(path, machine.vdp.vram, sizeof machine.vdp.vram)) {
        std::fprintf(stderr, "[VRAMDUMP] failed while writing %s\n", path.c_str());
        return 0;
    }
    const uint8_t* r = machine.vdp.regs;
    // The table addresses are derived from the VDP registers: 0x30 in register 2 gives plane A at
    // $C000.
    std::fprintf(stderr, "[VRAMDUMP] wrote %s (planeA=$%04X planeB=$%04X window=$%04X sprites=$%04X hscroll=$%04X)\n",
                 path.c_str(), (r[2] & 0x38) << 10, (r[4] & 0x07) << 13, (r[3] & 0x3E) << 10, (r[5] & 0x7F) << 9,
                 (r[13] & 0x3F) << 10);
    return 1;
}

// "a.png" gives "a.hd.png"; a name without a lower-case ".png" ending, or consisting of nothing
// else, just gets the suffix added.
std::string screenshot_hd_name(const std::string& path)
{
    std::string base = path;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0)
        base = path.substr(0, path.size() - 4);
    return base + ".hd.png";
}

// The result speaks for the first image alone: a missing, overlong or failed HD image still
// returns 1.
int screenshot_write(const std::string& name, const FrameView& frame, const FrameView& hd)
{
    std::string path;
    if (!persist_resolve_path(name, &path) ||
        png_write_rgb(path, frame.pixels, frame.width, frame.height, frame.pitch) != 0) {
        std::fprintf(stderr, "[SCREENSHOT] failed to write %s\n", path.empty() ? name.c_str() : path.c_str());
        return 0;
    }
    std::fprintf(stderr, "[SCREENSHOT] wrote %s\n", path.c_str());
    if (hd.pixels && hd.width > 0 && hd.height > 0) {
        const std::string hd_path = screenshot_hd_name(path);
        if (hd_path.size() <= 599 && png_write_rgb(hd_path, hd.pixels, hd.width, hd.height, hd.pitch) == 0)
            std::fprintf(stderr, "[SCREENSHOT] wrote %s\n", hd_path.c_str());
    }
    return 1;
}

bool frame_log_open(const std::string& path)
{
    // A log already open is closed first, so its handle is not lost even if the new one cannot be
    // opened.
    frame_log_close();
    frame_log = held_fopen(path, "w");
    return frame_log != nullptr;
}

void frame_log_close()
{
    if (frame_log)
        std::fclose(frame_log);
    frame_log = nullptr;
}

void frame_log_write(unsigned tick)
{
    if (!frame_log || tick > 9999)
        return;
    // Covers all of work RAM, so a difference outside the fields printed still shows.
    const uint64_t wh = fnv1a(FNV_BASIS, work_ram, sizeof work_ram);
    std::fprintf(frame_log,
                 "F%03u wh=%016" PRIX64 " mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08" PRIX32
                 " obj0=%02X/%02X xpos=%04X ypos=%04X xvel=%04X yvel=%04X inrt=%04X rtn=%02X log=%02X/%02X "
                 "phys=%02X/%02X st=%02X lk=%02X pc=%06X tc=%02X/%02X x=%04X tgt=%04X dur=%02X bg=%02X/%02X "
                 "left=%02X/%02X bottom=%02X/%02X tf=%02X\n",
                 tick, wh, ram8(0xFF0000), ram8(0xFF0000), ram16(0xFFF628), ram16(0xFFF700), ram16(0xFFF680),
                 ram32(0xFF0000), ram8(0xFF0000), ram8(0xFF0001), ram16(0xFF0008), ram16(0xFF000C), ram16(0xFF0010),
                 ram16(0xFF0012), ram16(0xFF0014), ram8(0xFF0024), ram8(0xFFF602), ram8(0xFFF603), ram8(0xFFF604),
                 ram8(0xFFF605), ram8(0xFF0022), ram8(0xFF0000), 0u, ram8(0xFFB080), ram8(0xFFB0A4), ram16(0xFFB088),
                 ram16(0xFFB0B0), ram8(0xFFB09E), ram8(0xFFB140), ram8(0xFFB164), ram8(0xFFB1C0), ram8(0xFFB1E4),
                 ram8(0xFFB180), ram8(0xFFB1A4), ram8(0xFFF623));
    // Flushed per line, so finished lines survive a crash. Closing on failure makes later calls
    // return at once instead of repeating the message.
    if (std::fflush(frame_log) != 0 || std::ferror(frame_log)) {
        std::fprintf(stderr, "[framelog] write failed; frame log closed\n");
        frame_log_close();
    }
}

// Only the visible width of each row is hashed, so the same picture gives the same value whatever
// its pitch. An empty view gives the bare starting value.
uint64_t framebuffer_hash(const FrameView& f)
{
    uint64_t h = FNV_BASIS;
    if (!f.pixels || f.height <= 0 || f.width <= 0)
        return h;
    for (int y = 0; y < f.height; ++y)
        h = fnv1a(h, reinterpret_cast<const uint8_t*>(f.pixels + static_cast<size_t>(y) * static_cast<size_t>(f.pitch)),
                  static_cast<size_t>(f.width) * 4);
    return h;
}
