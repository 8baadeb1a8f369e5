#pragma once
// Encoders for the packed formats of the cartridge image, written from the format
// descriptions (not from the decoders), so that bench tests can place packed test data.
#include <cstdint>
#include <string>
#include <vector>

// ---- Art streams: tiles of 8 rows, 4 bits a pixel, one long a row (first pixel in bits 28-31).
struct ArtCode {
    uint8_t value;  // pixel value 0-15
    uint8_t run;    // run length 1-8
    uint8_t length; // code length in bits 1-8
    uint8_t code;   // the code in the low `length` bits; must not begin with six 1 bits
};
struct ArtOptions {
    bool xor_rows = false;
    // Codes to define. Empty: every (value, run) pair the data uses gets an 8-bit code. Runs
    // with no code are written as escapes.
    std::vector<ArtCode> codes;
    // Header bits 13-14 (ignored by the format).
    uint8_t header_spare_bits = 0;
};
// False with a message for a row count that is not a whole number of tiles (or above 8,191
// tiles), a code of a bad length or one that begins with six 1 bits.
bool encode_art(const std::vector<uint32_t>& rows, const ArtOptions& options, std::vector<uint8_t>* out,
                std::string* error);

// ---- Tile-map streams: name-table words built as base + small values.
struct TilemapOptions {
    int8_t value_bits = 11;    // n: bits of an inline value
    uint8_t flags = 0;         // F: bit 1 vertical-flip bit, bit 0 horizontal-flip bit per value
    uint16_t increment = 0;    // I
    uint16_t constant = 0;     // K
    uint16_t base = 0;         // the decoder caller's D0.w
    bool inline_only = false;  // only inline-list commands (no runs)
};
// False with a message when a word cannot be formed from the base, the flip bits the flags
// allow and an n-bit value.
bool encode_tilemap(const std::vector<uint16_t>& words, const TilemapOptions& options, std::vector<uint8_t>* out,
                    std::string* error);

// ---- LZSS streams: 4,096-byte window, cleared to zero, first write position $FEE.
struct LzssOptions {
    bool references = true; // false: literals only
};
// False for an empty input (the format has no empty stream) or a stream beyond 65,536 bytes.
bool encode_lzss(const std::vector<uint8_t>& data, const LzssOptions& options, std::vector<uint8_t>* out,
                 std::string* error);
