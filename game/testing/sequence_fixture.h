#pragma once
// The packed data of the scripted sequences for fixture images: a small valid stream at every
// art, tile-map and LZSS address the sequences unpack (the decoders run on for a very long time
// over blank bytes), the map pictures' tables for map 0, one marker of map 0's briefing and
// one-line texts for its briefing and for outcome message 0.
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/encoders.h"
#include "tools/fixture/fixture_image.h"

constexpr uint32_t SEQUENCE_FIXTURE_MAP_ART = 0x0B1000; // the map picture's art stream
constexpr uint32_t SEQUENCE_FIXTURE_TEXTS = 0x0B1100;   // briefing text of map 0, outcome text 0

// One tile of colour `colour` (0-15) as an art stream.
inline std::vector<uint8_t> sequence_fixture_art(uint8_t colour)
{
    std::vector<uint8_t> out;
    std::string error;
    ArtOptions options;
    options.codes = {{colour, 8, 1, 0}};
    uint32_t row = 0x11111111u * colour;
    encode_art(std::vector<uint32_t>(8, row), options, &out, &error);
    return out;
}

// Four cells of a tile map, words 0.
inline std::vector<uint8_t> sequence_fixture_tilemap()
{
    std::vector<uint8_t> out;
    std::string error;
    encode_tilemap(std::vector<uint16_t>(4, 0), TilemapOptions{}, &out, &error);
    return out;
}

inline bool sequence_fixture_streams(FixtureImage& img)
{
    static const uint32_t arts[] = {
        0x0CF980, 0x159FF2, 0x0E174A, 0x0D55DE, 0x0DF754, 0x0DB37A, 0x0DF64E, 0x0DF662, 0x15A968, 0x0EEF64,
        0x0DFC84, 0x0E1752, 0x0E1978, 0x0E547E, 0x0E41EC, 0x0E4BCA, 0x0E2484, 0x0E357C, 0x0E2E52, // opening
        0x0ECEEE, 0x0ED6C6, 0x0D3C04,                                                             // roll
        0x0ECEB0,                                                                                 // intro
        0x0EEC26, 0x0E5EA2, 0x0E6BC4,                                                             // ending
        SEQUENCE_FIXTURE_MAP_ART,
    };
    static const uint32_t maps[] = {
        0x0CFCB6, 0x0DB1F6, 0x0DB2AC, 0x0DB30E, 0x0DF572, 0x0EF038, 0x0E23F6, 0x0E5E1E, 0x0E4B56, 0x0E53EE,
        0x0E2DD6, 0x0E416E, 0x0E350A, 0x0D4908, 0x0CFEFA, 0x0E6B44, 0x0E7890, 0x0E7E72,
    };
    bool ok = true;
    uint8_t colour = 1;
    for (uint32_t a : arts) {
        ok = ok && img.place(a, sequence_fixture_art(colour));
        colour = static_cast<uint8_t>(colour % 15 + 1);
    }
    for (uint32_t a : maps)
        ok = ok && img.place(a, sequence_fixture_tilemap());
    for (uint32_t a : {0x02539Au, 0x023EB6u})
        ok = ok && img.place(a, {0x00, 0x01, 0x80, 0x00}); // one literal byte
    // Map 0: picture 0, its art, tile-map offset 0; one marker.
    ok = ok && img.place_be32(0x0E791A, SEQUENCE_FIXTURE_MAP_ART) &&
         img.place(0x004A22, {0x00, 0x40, 0x00, 0x30, 0x00, 0x00});
    // Map 0's briefing text and outcome message 0: one last line of two characters each.
    ok = ok && img.place_be32(0x109420, SEQUENCE_FIXTURE_TEXTS) && img.place_be32(0x116A0C, SEQUENCE_FIXTURE_TEXTS) &&
         img.place(SEQUENCE_FIXTURE_TEXTS, {0x41, 0x21, 0x22});
    // The closing roll's 18 letter lines: line n is the one letter 'A' + n at x 160 + n, y 40,
    // from the left on even lines.
    for (uint32_t n = 0; n < 18; ++n) {
        const uint32_t text = SEQUENCE_FIXTURE_TEXTS + 0x100 + 2 * n, layout = SEQUENCE_FIXTURE_TEXTS + 0x200 + 4 * n;
        ok = ok && img.place_be32(0x0EDD86 + 4 * n, text) && img.place_be32(0x0EE0B6 + 4 * n, layout) &&
             img.place(text, {static_cast<uint8_t>('A' + n), 0xFF}) &&
             img.place(layout, {0x00, static_cast<uint8_t>(160 + n), 40, static_cast<uint8_t>(n % 2 == 0 ? 1 : 0)});
    }
    return ok;
}

// The mode-6 transfer table: all ten entries at one RTS placed at `at` (the fixtures send no
// art to VRAM through it).
inline bool sequence_fixture_transfers(FixtureImage& img, uint32_t at)
{
    bool ok = img.place_be16(at, 0x4E75);
    for (uint32_t n = 0; n < 10; ++n)
        ok = ok && img.place_be32(0x0049FA + 4 * n, at);
    return ok;
}
