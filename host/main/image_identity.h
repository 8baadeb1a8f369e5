#pragma once
// The translated cartridge image that this runner's routines are made for: the runner refuses
// any other, and the launcher refuses a patch that would make any other.
#include <cstdint>

constexpr uint32_t TRANSLATED_IMAGE_SIZE = 0x300000;
constexpr uint32_t TRANSLATED_IMAGE_CRC = 0xE74C6E0Fu;
