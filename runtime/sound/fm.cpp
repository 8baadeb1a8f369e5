/*
 * Turns elapsed master cycles into FM samples and saves or restores the sound state. fm_clock
 * gathers cycles into whole samples, fm_generate has the chip produce them in batches, and
 * fm_process_raw stores each frame twice, low-pass filtered and merely scaled. Chip, cycle
 * remainder, filter history and ring indices live in the global fm, which is created on first use.
 * The file format leaves out frames still in the ring, while the buffer format includes them.
 */
#include "runtime/sound/fm.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "runtime/fm/ym2612.h"

static_assert(std::endian::native == std::endian::little, "FM records are stored little-endian");
// Keeps the chip's own states within the length limit that the load and restore functions enforce.
static_assert(Ym2612::kMaxStateBytes <= FM_MAX_STATE_BYTES);

FmWrapper fm;

namespace {

constexpr uint64_t FNV_OFFSET = 0x14650fb0739d0383ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

uint64_t fnv_bytes(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= FNV_PRIME;
    }
    return h;
}

uint64_t fnv_u32(uint64_t h, uint32_t v)
{
    // Hashes the low byte first by shifting, so the result doesn't depend on how the host stores
    // integers.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return fnv_bytes(h, b, 4);
}

uint64_t pack_pair(const int32_t v[2])
{
    // The first value goes into the low half. Casting to unsigned first stops a negative value
    // from spreading into the high half: {-1, 2} becomes 0x00000002FFFFFFFF.
    return static_cast<uint64_t>(static_cast<uint32_t>(v[0])) | (static_cast<uint64_t>(static_cast<uint32_t>(v[1])) << 32);
}

void unpack_pair(uint64_t p, int32_t v[2])
{
    v[0] = static_cast<int32_t>(static_cast<uint32_t>(p));
    v[1] = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
}

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

void ensure_created()
{
    if (!fm.created)
        fm_chip_reset();
}

// Layout of the fixed tail after the chip state: phase, x_prev pair, y_prev pair.
struct Tail {
    // The fields are written one at a time, 20 bytes in total, because the struct itself may have
    // padding after phase.
    uint32_t phase;
    uint64_t x_prev;
    uint64_t y_prev;
};

void put(uint8_t*& p, const void* src, size_t n)
{
    std::memcpy(p, src, n);
    p += n;
}

} // namespace

void fm_chip_reset()
{
    // The chip is allocated once and reused by later resets. Setting the indices to 0 empties the
    // ring; old frames stay in memory but are not read.
    if (!fm.chip)
        fm.chip = new Ym2612(FmVariant::Ym2612);
    fm.chip->reset();
    fm.read_index = 0;
    fm.write_index = 0;
    fm.phase = 0;
    fm.x_prev[0] = fm.x_prev[1] = 0;
    fm.y_prev[0] = fm.y_prev[1] = 0;
    fm.created = true;
}

Ym2612& fm_chip()
{
    ensure_created();
    return *fm.chip;
}

void fm_clock(uint32_t c)
{
    ensure_created();
    if (c == 0)
        return;
    // Added in 64 bits, since phase plus a large c could wrap in 32.
    const uint64_t total = static_cast<uint64_t>(fm.phase) + c;
    if (total < FM_MASTER_CYCLES_PER_SAMPLE) {
        fm.phase = static_cast<uint32_t>(total);
        return;
    }
    // The remainder carries over, so many short calls yield as many samples as one long call. It
    // stays below one sample, a rule that the load functions check.
    fm.phase = static_cast<uint32_t>(total % FM_MASTER_CYCLES_PER_SAMPLE);
    const uint64_t n = total / FM_MASTER_CYCLES_PER_SAMPLE;
    // More samples than the ring can hold are cut off, though the phase still accounts for the
    // full time.
    fm_generate(static_cast<uint32_t>(std::min<uint64_t>(n, FM_RING_SIZE)));
}

// Does not check for space: the caller must leave room for n frames after write_index, as
// fm_generate does.
void fm_process_raw(const int32_t* raw, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        FmFrame& f = fm.filtered[fm.write_index];
        FmFrame& u = fm.unfiltered[fm.write_index];
        int16_t filtered[2];
        int16_t scaled[2];
        for (int side = 0; side < 2; ++side) {
            const int32_t x = fm_scale(raw[2 * i + side]);
            // A first-order low-pass in 16-bit fixed point. The weights 9484 + 9484 + 46568 add up
            // to 65536, so a steady input passes at full level. From silence, a constant 1000
            // gives 9484000 / 65536 = 144, then (2000 * 9484 + 144 * 46568) / 65536 = 391, and so
            // on upward.
            const int64_t y = ((static_cast<int64_t>(fm.x_prev[side]) + x) * 9484 +
                               static_cast<int64_t>(fm.y_prev[side]) * 46568) / 65536;
            filtered[side] = clamp16(y);
            scaled[side] = clamp16(x);
            // The input history keeps the unclamped value, while the output history below keeps
            // the clamped one.
            fm.x_prev[side] = x;
            fm.y_prev[side] = filtered[side];
        }
        f = {filtered[0], filtered[1]};
        u = {scaled[0], scaled[1]};
        ++fm.write_index;
    }
}

void fm_generate(uint32_t n)
{
    ensure_created();
    // The write index doesn't wrap here. Once the ring is full, n becomes 0 and the chip is not
    // advanced.
    const uint64_t room = fm.write_index < FM_RING_SIZE ? FM_RING_SIZE - fm.write_index : 0;
    n = static_cast<uint32_t>(std::min<uint64_t>(n, room));
    // Two values per frame, left and right; working in batches keeps this stack buffer at a fixed
    // size.
    int32_t raw[2 * FM_BATCH];
    while (n > 0) {
        const uint32_t batch = std::min(n, FM_BATCH);
        fm.chip->generate(raw, batch);
        fm_process_raw(raw, batch);
        n -= batch;
    }
}

bool fm_save_file(FILE* f)
{
    ensure_created();
    const std::vector<uint8_t> state = fm.chip->save_state();
    const auto len = static_cast<uint32_t>(state.size());
    const Tail tail{fm.phase, pack_pair(fm.x_prev), pack_pair(fm.y_prev)};
    // After the first failed write the remaining ones are skipped, and the caller gets false.
    bool ok = std::fwrite(&len, 4, 1, f) == 1;
    ok = ok && (len == 0 || std::fwrite(state.data(), len, 1, f) == 1);
    ok = ok && std::fwrite(&tail.phase, 4, 1, f) == 1;
    ok = ok && std::fwrite(&tail.x_prev, 8, 1, f) == 1;
    ok = ok && std::fwrite(&tail.y_prev, 8, 1, f) == 1;
    return ok;
}

bool fm_load_file(FILE* f)
{
    ensure_created();
    uint32_t len = 0;
    // The length comes from the file, so it is limited before memory is allocated for it.
    if (std::fread(&len, 4, 1, f) != 1 || len > FM_MAX_STATE_BYTES)
        return false;
    std::vector<uint8_t> state(len);
    if (len > 0 && std::fread(state.data(), len, 1, f) != 1)
        return false;
    if (!fm.chip->restore_state(state.data(), state.size()))
        return false;
    Tail tail{};
    if (std::fread(&tail.phase, 4, 1, f) != 1 || std::fread(&tail.x_prev, 8, 1, f) != 1 ||
        std::fread(&tail.y_prev, 8, 1, f) != 1)
        return false;
    if (tail.phase >= FM_MASTER_CYCLES_PER_SAMPLE)
        return false;
    fm.phase = tail.phase;
    unpack_pair(tail.x_prev, fm.x_prev);
    unpack_pair(tail.y_prev, fm.y_prev);
    // The file holds no frames, so output made before the load is discarded.
    fm.read_index = 0;
    fm.write_index = 0;
    return true;
}

size_t fm_serialize(uint8_t* buffer, size_t capacity)
{
    ensure_created();
    const size_t len = fm.chip->state_size();
    const auto n = static_cast<uint32_t>(fm.write_index - fm.read_index);
    // The 28 bytes are length 4, phase 4, two filter pairs of 8 and frame count 4. A frame takes 8
    // more, 4 filtered and 4 unfiltered, so 100 waiting frames add 800.
    const size_t size = len + 28 + 8 * static_cast<size_t>(n);
    // A null buffer asks for the size; a buffer that is too small gives 0 and is left untouched.
    if (!buffer)
        return size;
    if (capacity < size)
        return 0;
    uint8_t* p = buffer;
    const auto len32 = static_cast<uint32_t>(len);
    put(p, &len32, 4);
    if (fm.chip->save_state(p, len) != len)
        return 0;
    p += len;
    const Tail tail{fm.phase, pack_pair(fm.x_prev), pack_pair(fm.y_prev)};
    put(p, &tail.phase, 4);
    put(p, &tail.x_prev, 8);
    put(p, &tail.y_prev, 8);
    put(p, &n, 4);
    // Frames between the two indices lie in one piece, so a single copy per array is enough.
    put(p, &fm.filtered[fm.read_index], 4 * static_cast<size_t>(n));
    put(p, &fm.unfiltered[fm.read_index], 4 * static_cast<size_t>(n));
    return size;
}

bool fm_restore(const uint8_t* buffer, size_t size)
{
    if (!buffer || size <= 3)
        return false;
    uint32_t len = 0;
    std::memcpy(&len, buffer, 4);
    // Ensures that the fixed fields, including the frame count, lie inside the buffer before they
    // are read.
    if (len > FM_MAX_STATE_BYTES || size < static_cast<size_t>(len) + 28)
        return false;
    const uint8_t* tail_at = buffer + 4 + len;
    Tail tail{};
    uint32_t n = 0;
    std::memcpy(&tail.phase, tail_at, 4);
    std::memcpy(&tail.x_prev, tail_at + 4, 8);
    std::memcpy(&tail.y_prev, tail_at + 12, 8);
    std::memcpy(&n, tail_at + 20, 4);
    // The size must match exactly, and the count may not exceed the ring, or the copies below
    // would run past an array.
    if (n > FM_RING_SIZE || size != 8 * static_cast<size_t>(n) + len + 28)
        return false;
    if (tail.phase >= FM_MASTER_CYCLES_PER_SAMPLE)
        return false;
    ensure_created();
    if (!fm.chip->restore_state(buffer + 4, len))
        return false;
    fm.phase = tail.phase;
    unpack_pair(tail.x_prev, fm.x_prev);
    unpack_pair(tail.y_prev, fm.y_prev);
    const uint8_t* frames = tail_at + 24;
    std::memcpy(fm.filtered, frames, 4 * static_cast<size_t>(n));
    std::memcpy(fm.unfiltered, frames + 4 * static_cast<size_t>(n), 4 * static_cast<size_t>(n));
    // The frames were copied to the start of the ring, whatever their position when saved.
    fm.read_index = 0;
    fm.write_index = n;
    return true;
}

// Covers the chip, the phase and the filter history but not the frames in the ring, so reading out
// samples leaves the digest unchanged.
uint64_t fm_digest()
{
    ensure_created();
    const std::vector<uint8_t> state = fm.chip->save_state();
    uint64_t h = fnv_bytes(FNV_OFFSET, state.data(), state.size());
    h = fnv_u32(h, fm.phase);
    h = fnv_u32(h, static_cast<uint32_t>(fm.x_prev[0]));
    h = fnv_u32(h, static_cast<uint32_t>(fm.x_prev[1]));
    h = fnv_u32(h, static_cast<uint32_t>(fm.y_prev[0]));
    h = fnv_u32(h, static_cast<uint32_t>(fm.y_prev[1]));
    return h;
}
