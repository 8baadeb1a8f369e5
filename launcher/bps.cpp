/*
 * Checks a BPS patch held in memory and builds the target image from it. bps_parse_header verifies
 * the patch and leaves the cursor at the first action; bps_apply continues from there on the same
 * BpsPatch, taking bytes from the source, the patch or its own earlier output. Both read their
 * numbers through bps_read_varint, and a set error flag stops all further work. Applying again
 * needs a new parse, because the cursor is not rewound.
 */
#include "launcher/bps.h"

#include <cstring>

#include "runtime/util/crc32.h"

namespace {

constexpr size_t kFooterSize = 12;
// The multiplier grows by 7 bits a byte: the sixth byte uses 2^35 and passes, a seventh would use
// 2^42 and is refused. This also keeps the sum far from 64-bit overflow.
constexpr uint64_t kLargestMultiplier = uint64_t{1} << 40;

uint32_t read_le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Moves a relative cursor by the signed offset number `d` (odd: backwards), within [0, limit].
bool move_cursor(uint64_t* cursor, uint64_t d, uint64_t limit)
{
    uint64_t k = d >> 1;
    // Needed before the forward check, where limit - *cursor would otherwise wrap.
    if (*cursor > limit)
        return false;
    if (d & 1) {
        if (k > *cursor)
            return false;
        *cursor -= k;
    } else {
        if (k > limit - *cursor)
            return false;
        *cursor += k;
    }
    return true;
}

} // namespace

uint32_t launcher_crc32(const void* data, size_t size)
{
    return size == 0 ? 0 : crc32_update(0, data, size);
}

uint64_t bps_read_varint(BpsPatch* patch)
{
    if (patch->error)
        return 0;
    uint64_t value = 0;
    uint64_t multiplier = 1;
    for (;;) {
        if (multiplier > kLargestMultiplier || patch->position >= patch->actions_end) {
            patch->error = true;
            return 0;
        }
        uint8_t b = patch->data[patch->position++];
        value += uint64_t{b & 0x7Fu} * multiplier;
        if (b & 0x80)
            return value;
        multiplier <<= 7;
        // Adding the multiplier makes longer forms start where shorter ones end: 127 is the last
        // one-byte value, and the bytes 0x00 0x80 mean 128, not a second 0.
        value += multiplier;
    }
}

bool bps_parse_header(BpsPatch* patch, const uint8_t* data, size_t size)
{
    *patch = BpsPatch{};
    // The smallest patch has 19 bytes: 4 of magic, three one-byte numbers and the 12-byte footer.
    if (data == nullptr || size <= 18 || std::memcmp(data, "BPS1", 4) != 0)
        return false;
    if (launcher_crc32(data, size - 4) != read_le32(data + size - 4))
        return false;
    patch->data = data;
    patch->position = 4;
    patch->actions_end = size - kFooterSize;
    patch->source_size = bps_read_varint(patch);
    patch->target_size = bps_read_varint(patch);
    uint64_t metadata = bps_read_varint(patch);
    if (patch->error || metadata > patch->actions_end - patch->position ||
        patch->source_size > kBpsMaxImageSize || patch->target_size > kBpsMaxImageSize) {
        patch->error = true;
        return false;
    }
    patch->position += metadata;
    patch->source_crc = read_le32(data + size - 12);
    patch->target_crc = read_le32(data + size - 8);
    return true;
}

std::optional<std::vector<uint8_t>> bps_apply(BpsPatch* patch, const uint8_t* source, size_t source_size)
{
    if (patch->error || patch->data == nullptr || patch->target_size > kBpsMaxImageSize ||
        source_size != patch->source_size || (source_size > 0 && source == nullptr))
        return std::nullopt;

    const uint64_t target_size = patch->target_size;
    std::vector<uint8_t> out(static_cast<size_t>(target_size));
    uint64_t p = 0;
    uint64_t source_cursor = 0;
    uint64_t target_cursor = 0;

    while (!patch->error && patch->position < patch->actions_end) {
        uint64_t word = bps_read_varint(patch);
        if (patch->error)
            break;
        const unsigned action = static_cast<unsigned>(word & 3);
        // A number of 6 means action 2 (6 & 3) with length (6 >> 2) + 1 = 2, so a length of 0
        // cannot be written.
        const uint64_t n = (word >> 2) + 1;
        // p never passes target_size, so the subtraction cannot wrap. This one check bounds the
        // writes of all four actions.
        if (n > target_size - p) {
            patch->error = true;
            break;
        }
        switch (action) {
        case 0: // SourceRead
            // p can lie beyond a source that is shorter than the target, so it is compared before
            // subtracting.
            if (p > source_size || n > source_size - p) {
                patch->error = true;
                break;
            }
            std::memcpy(out.data() + p, source + p, static_cast<size_t>(n));
            p += n;
            break;
        case 1: // TargetRead
            if (n > patch->actions_end - patch->position) {
                patch->error = true;
                break;
            }
            std::memcpy(out.data() + p, patch->data + patch->position, static_cast<size_t>(n));
            patch->position += n;
            p += n;
            break;
        case 2: { // SourceCopy
            uint64_t d = bps_read_varint(patch);
            if (patch->error || !move_cursor(&source_cursor, d, source_size) ||
                n > source_size - source_cursor) {
                patch->error = true;
                break;
            }
            std::memcpy(out.data() + p, source + source_cursor, static_cast<size_t>(n));
            source_cursor += n;
            p += n;
            break;
        }
        default: { // TargetCopy: byte by byte, so an overlapping run repeats a pattern
            uint64_t d = bps_read_varint(patch);
            // The cursor must start strictly behind p. Both then advance together, so each byte
            // read has already been written.
            if (patch->error || !move_cursor(&target_cursor, d, p) || target_cursor >= p) {
                patch->error = true;
                break;
            }
            for (uint64_t i = 0; i < n; ++i)
                out[p++] = out[target_cursor++];
            break;
        }
        }
    }

    if (patch->error || p != target_size || launcher_crc32(out.data(), out.size()) != patch->target_crc)
        return std::nullopt;
    return out;
}
