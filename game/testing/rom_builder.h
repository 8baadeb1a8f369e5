#pragma once
// Test data in the cartridge image: big-endian writes at 68000 addresses with an overlap check.
#include <cstdint>
#include <string>
#include <vector>

class RomBuilder {
public:
    // Clears the image array and the record of written bytes.
    void clear();
    // Each writer returns false (and keeps last_error) when the bytes leave the 4 MB image or
    // overlap bytes written before.
    bool bytes(uint32_t address, const std::vector<uint8_t>& data);
    bool be8(uint32_t address, uint8_t value) { return bytes(address, {value}); }
    bool be16(uint32_t address, uint16_t value);
    bool be32(uint32_t address, uint32_t value);
    bool words(uint32_t address, const std::vector<uint16_t>& values);
    bool longs(uint32_t address, const std::vector<uint32_t>& values);
    // A run of `count` bytes following `pattern` (byte i = pattern(i)), for bulk tables.
    template <class F>
    bool pattern(uint32_t address, uint32_t count, F&& pattern_fn)
    {
        std::vector<uint8_t> data(count);
        for (uint32_t i = 0; i < count; ++i)
            data[i] = static_cast<uint8_t>(pattern_fn(i));
        return bytes(address, data);
    }
    const std::string& last_error() const { return error_; }

private:
    std::vector<bool> used_;
    std::string error_;
};
