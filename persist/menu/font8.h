#pragma once
// The overlay's 8x8 font: characters 32 (space) to 90 ('Z'), plus [ \ ] ^ _ ` { | } ~, the
// lower-case letters and the ellipsis.
#include <cstdint>

extern const uint8_t overlay_font[59][8];

// The glyph of a character: lower-case letters draw as capitals; a character without a glyph
// draws as '?'.
const uint8_t* overlay_glyph(unsigned char c);
// The glyph of a character with lower-case letters as they are (for texts such as file paths,
// where case matters); anything else as overlay_glyph.
const uint8_t* overlay_glyph_cased(unsigned char c);
// U+2026, the ellipsis that stands for the part of a path left out.
extern const uint8_t overlay_glyph_ellipsis[8];
