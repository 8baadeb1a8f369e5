#pragma once
// The game's image: read into ROM from its file (or the one the player picks), and checked to be
// the image the routines are made for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/main/image_identity.h"

constexpr const char* GAME_TITLE = "Korvantis (English)";
constexpr uint32_t IMAGE_SIZE = TRANSLATED_IMAGE_SIZE;

// Read straight into the ROM the machine runs from. `image_size` is the file's size; a file longer
// than the ROM is not read (its size alone fails the identity check).
bool read_image(const std::string& path, size_t& image_size, int& code);
// The image in ROM is the one the routines are made for: its size, then its CRC-32 (into `crc`).
bool image_identity_ok(size_t image_size, uint32_t& crc);
// The image the player picks in the file dialog; "" when none is picked.
std::string image_from_dialog();
