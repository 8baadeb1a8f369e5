#include "game/testing/rom_builder.h"

#include <cstdio>

#include "runtime/cpu/m68k.h"

void RomBuilder::clear()
{
    for (uint32_t i = 0; i < ROM_IMAGE_SIZE; ++i)
        rom_image[i] = 0;
    used_.assign(ROM_IMAGE_SIZE, false);
    error_.clear();
}

bool RomBuilder::bytes(uint32_t address, const std::vector<uint8_t>& data)
{
    if (used_.size() != ROM_IMAGE_SIZE)
        used_.assign(ROM_IMAGE_SIZE, false);
    char line[96];
    if (address > ROM_IMAGE_SIZE || data.size() > ROM_IMAGE_SIZE - address) {
        std::snprintf(line, sizeof line, "%zu bytes at $%06X leave the image", data.size(), address);
        error_ = line;
        return false;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        if (used_[address + i]) {
            std::snprintf(line, sizeof line, "bytes at $%06X overlap earlier data at $%06X", address,
                          static_cast<unsigned>(address + i));
            error_ = line;
            return false;
        }
    }
    for (size_t i = 0; i < data.size(); ++i) {
        rom_image[address + i] = data[i];
        used_[address + i] = true;
    }
    return true;
}

bool RomBuilder::be16(uint32_t address, uint16_t value)
{
    return bytes(address, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

bool RomBuilder::be32(uint32_t address, uint32_t value)
{
    return bytes(address, {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

bool RomBuilder::words(uint32_t address, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> data;
    for (uint16_t v : values) {
        data.push_back(static_cast<uint8_t>(v >> 8));
        data.push_back(static_cast<uint8_t>(v));
    }
    return bytes(address, data);
}

bool RomBuilder::longs(uint32_t address, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> data;
    for (uint32_t v : values)
        for (int s = 24; s >= 0; s -= 8)
            data.push_back(static_cast<uint8_t>(v >> s));
    return bytes(address, data);
}
