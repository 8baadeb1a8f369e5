#pragma once
// Reader and applier of BPS patches, and the CRC-32 that guards source, target and patch.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Largest source or target image a patch may describe (64 MiB).
inline constexpr uint64_t kBpsMaxImageSize = 0x4000000;

// One parse of a patch. The patch bytes stay owned by the caller.
struct BpsPatch {
    const uint8_t* data = nullptr;
    uint64_t position = 0;     // read cursor; 4 after the magic
    uint64_t actions_end = 0;  // first byte of the 12-byte footer
    uint64_t source_size = 0;
    uint64_t target_size = 0;
    uint32_t source_crc = 0;
    uint32_t target_crc = 0;
    bool error = false;        // once set, every later step fails
};

// CRC-32 of ISO-HDLC / zlib; 0 for an empty range.
uint32_t launcher_crc32(const void* data, size_t size);

// Checks length, magic and the patch CRC, then reads the header numbers and skips the metadata.
// Source and target sizes above kBpsMaxImageSize are refused. On success the position is at the
// first action.
bool bps_parse_header(BpsPatch* patch, const uint8_t* data, size_t size);

// Reads one header or action number (at most six bytes, never at or past actions_end). A refused
// number sets the error flag and yields 0.
uint64_t bps_read_varint(BpsPatch* patch);

// Runs the actions over `source` (which must be exactly source_size bytes). Returns the target
// only when every action was valid, the output is exactly target_size bytes and its CRC-32
// matches the footer.
std::optional<std::vector<uint8_t>> bps_apply(BpsPatch* patch, const uint8_t* source, size_t source_size);
