#pragma once
// Test data in the cartridge image: big-endian writes at 68000 addresses with an overlap check.
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/image_records.h"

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
    // ---- Records of the image's tables, at their table addresses (false as above, or for a
    // record that cannot be laid out: see image_records.h).
    bool unit_type(unsigned type, const UnitType& t);
    bool weapon(unsigned index, const Weapon& w);
    bool terrain_site(unsigned code, uint8_t site);
    bool terrain_row(unsigned code, const TerrainRow& row);
    // A length-prefixed text at `address`; `end` (if given) receives the address after it.
    bool text(uint32_t address, const std::string& text, uint32_t* end = nullptr);
    bool menu(uint32_t address, const std::vector<MenuItem>& items);
    // Map number 0-43, or 255 for the blank record just ahead of the table.
    bool scenario(unsigned map, const Scenario& s);

    const std::string& last_error() const { return error_; }

private:
    bool record(uint32_t address, const std::vector<uint8_t>& data, const char* what);

    std::vector<bool> used_;
    std::string error_;
};
