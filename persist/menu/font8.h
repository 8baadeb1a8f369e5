#pragma once
// The overlay's 8x8 font: characters 32 (space) to 90 ('Z').
#include <cstdint>

extern const uint8_t overlay_font[59][8];
