/*
 * Lays each named-field record out as the big-endian bytes the image holds. The fixed-size writers
 * start from a zeroed vector of the record's full length and store each field at its own offset,
 * while terrain rows and texts are built by appending. Multi-byte numbers go through shifts, so
 * the result does not depend on the host's byte order. No state is kept between calls, and an
 * empty vector is how a text or scenario is refused.
 */
#include "game/testing/image_records.h"

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, static_cast<uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<uint16_t>(v));
}

// Fills bytes 0-7 whatever the length, so b must already hold eight; a longer name is cut without
// notice.
void put_name(std::vector<uint8_t>& b, const std::string& name)
{
    for (size_t i = 0; i < 8; ++i)
        b[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
}

// Each half keeps only its low four bits: (4, 2) gives 0x42, but 0x1F as high is stored as 15.
uint8_t nibbles(uint8_t high, uint8_t low) { return static_cast<uint8_t>((high & 15) << 4 | (low & 15)); }

} // namespace

std::vector<uint8_t> unit_type_bytes(const UnitType& t)
{
    std::vector<uint8_t> b(UNIT_TYPE_SIZE, 0);
    put_name(b, t.name);
    b[8] = t.move_points;
    b[9] = t.defence_class0;
    b[10] = t.defence_other;
    b[11] = t.byte11;
    b[12] = t.full_supply;
    b[13] = t.movement_class;
    put16(b, 14, t.price);
    put16(b, 16, t.capacity);
    b[18] = nibbles(t.sight, t.full_strength);
    b[19] = t.byte19;
    put16(b, 20, t.icon);
    b[22] = t.kind;
    b[23] = nibbles(t.boarding_column, t.target_class);
    b[24] = t.flags24;
    b[25] = t.flags25;
    for (size_t i = 0; i < 4; ++i)
        put16(b, 26 + 2 * i, t.weapons[i]);
    return b;
}

std::vector<uint8_t> weapon_bytes(const Weapon& w)
{
    std::vector<uint8_t> b(WEAPON_SIZE, 0);
    b[0] = w.name_index;
    b[1] = w.kind;
    for (size_t i = 0; i < 5; ++i)
        b[2 + i] = w.effect[i];
    b[7] = nibbles(w.shots_class0, w.shots_other);
    b[8] = w.ammo_price;
    b[9] = nibbles(w.range, w.initiative);
    for (size_t i = 0; i < 4; ++i)
        b[10 + i] = w.full_ammo[i];
    return b;
}

std::vector<uint8_t> terrain_row_bytes(const TerrainRow& r)
{
    std::vector<uint8_t> b;
    for (const TerrainPair& p : r) {
        b.push_back(p.movement_kind);
        b.push_back(p.terrain_class);
    }
    return b;
}

std::vector<uint8_t> text_bytes(const std::string& text)
{
    // Sizes 1 to 256 become 0 to 255. An empty text would wrap to 0xFF and claim 256 characters.
    if (text.empty() || text.size() > 256)
        return {};
    std::vector<uint8_t> b{static_cast<uint8_t>(text.size() - 1)};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::vector<uint8_t> menu_bytes(const std::vector<MenuItem>& items)
{
    std::vector<uint8_t> b(10 * items.size() + 2, 0);
    for (size_t i = 0; i < items.size(); ++i) {
        put16(b, 10 * i, items[i].control);
        put32(b, 10 * i + 2, items[i].text);
        put32(b, 10 * i + 6, items[i].handler);
    }
    put16(b, 10 * items.size(), 0xFFFF);
    return b;
}

std::vector<uint8_t> scenario_bytes(const Scenario& s)
{
    // Byte 32 is written twice, by production[7] and then by army 0 in the later loop, so unequal
    // values would silently lose the first.
    if (s.production[7] != s.armies[0].name_index)
        return {};
    std::vector<uint8_t> b(SCENARIO_SIZE, 0);
    put_name(b, s.name);
    b[8] = static_cast<uint8_t>(s.map_data);
    b[9] = s.year;
    b[10] = s.month;
    b[11] = s.day;
    b[12] = s.days;
    b[13] = s.countdown;
    b[14] = s.briefing;
    b[15] = s.first_column;
    b[16] = s.end_column;
    b[17] = s.first_row;
    b[18] = s.end_row;
    for (size_t i = 0; i < 6; ++i)
        b[19 + i] = s.outcome[i];
    for (size_t i = 0; i < 8; ++i)
        b[25 + i] = s.production[i];
    for (size_t a = 0; a < 8; ++a) {
        const ArmyEntry& e = s.armies[a];
        // Army 7 starts at 102 and ends at 111, the record's last byte.
        size_t at = 32 + 10 * a;
        b[at] = e.name_index;
        b[at + 1] = e.country;
        b[at + 2] = e.unit_slots;
        b[at + 3] = e.controller;
        b[at + 4] = e.byte4;
        b[at + 5] = e.byte5;
        put16(b, at + 6, e.funds);
        b[at + 8] = e.alliance;
        b[at + 9] = e.byte9;
    }
    return b;
}
