/*
 * Lays test data into the shared array rom_image, with each multi-byte value stored high byte
 * first. The number and table writers turn their values into bytes and end in bytes(), the one
 * place that checks the range, refuses overlaps and stores. The overlap map belongs to the builder
 * while the image does not, so a second builder does not notice what the first one wrote. An error
 * text stays until the next failure or clear(), so only the returned bool tells whether a call
 * worked.
 */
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
    // Lets a new builder write without a clear() first; the image then keeps whatever it already
    // held.
    if (used_.size() != ROM_IMAGE_SIZE)
        used_.assign(ROM_IMAGE_SIZE, false);
    char line[96];
    // The address is tested first because the unsigned subtraction would wrap for an address past
    // the end.
    if (address > ROM_IMAGE_SIZE || data.size() > ROM_IMAGE_SIZE - address) {
        std::snprintf(line, sizeof line, "%zu bytes at $%06X leave the image", data.size(), address);
        error_ = line;
        return false;
    }
    // The whole range is checked before the first byte is stored, so a refused write changes
    // nothing.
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

bool RomBuilder::record(uint32_t address, const std::vector<uint8_t>& data, const char* what)
{
    // An empty vector marks a record that cannot be laid out; bytes() would accept it as a write
    // of nothing and return true.
    if (data.empty()) {
        char line[160];
        std::snprintf(line, sizeof line, "%s at $%06X cannot be laid out", what, address);
        error_ = line;
        return false;
    }
    return bytes(address, data);
}

bool RomBuilder::unit_type(unsigned type, const UnitType& t)
{
    return record(UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * type, unit_type_bytes(t), "unit type");
}

bool RomBuilder::weapon(unsigned index, const Weapon& w)
{
    return record(WEAPON_TABLE + WEAPON_SIZE * index, weapon_bytes(w), "weapon");
}

bool RomBuilder::terrain_site(unsigned code, uint8_t site) { return be8(TERRAIN_SITE_TABLE + code, site); }

bool RomBuilder::terrain_row(unsigned code, const TerrainRow& row)
{
    return record(TERRAIN_ROW_TABLE + 12 * code, terrain_row_bytes(row), "terrain row");
}

bool RomBuilder::text(uint32_t address, const std::string& s, uint32_t* end)
{
    std::vector<uint8_t> data = text_bytes(s);
    if (!record(address, data, "a text of 1 to 256 characters"))
        return false;
    // Set only on success, so that texts can be chained one after another.
    if (end)
        *end = address + static_cast<uint32_t>(data.size());
    return true;
}

bool RomBuilder::menu(uint32_t address, const std::vector<MenuItem>& items)
{
    return record(address, menu_bytes(items), "menu description");
}

bool RomBuilder::scenario(unsigned map, const Scenario& s)
{
    // The map number is taken as a signed byte: 43 stays 43, while 255 becomes -1 and lands one
    // record size below the table.
    int32_t n = static_cast<int8_t>(map & 0xFF);
    uint32_t address = static_cast<uint32_t>(static_cast<int32_t>(SCENARIO_TABLE) + static_cast<int32_t>(SCENARIO_SIZE) * n);
    return record(address, scenario_bytes(s), "scenario (last production byte and army 0's name index differ)");
}
