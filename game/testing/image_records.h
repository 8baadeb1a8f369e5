#pragma once
// The image tables the game reads, as named fields: unit types, weapons, terrain rows,
// length-prefixed texts, menu descriptions and scenario records. RomBuilder lays them out
// big-endian at their table addresses (with its overlap check).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// UnitTypeRecord: 34 bytes a type at $02B1F2 + 34 x type.
struct UnitType {
    std::string name;                // +0..+7, 8 characters (padded with spaces)
    uint8_t move_points = 0;         // +8 reach points of one action
    uint8_t defence_class0 = 0;      // +9 defence % against class-0 attackers; its fifth indexes the capture bonus
    uint8_t defence_other = 0;       // +10 defence % against attackers of any other class
    uint8_t byte11 = 0;              // +11 (no use named)
    uint8_t full_supply = 0;         // +12
    uint8_t movement_class = 0;      // +13
    uint16_t price = 0;              // +14 price of one strength point
    uint16_t capacity = 0;           // +16 five 3-bit cargo capacity fields (bits 3j..3j+2: class j + 1)
    uint8_t full_strength = 0;       // +18 bits 0-3
    uint8_t sight = 0;               // +18 bits 4-7
    uint8_t byte19 = 0;              // +19 (bits 5-7: reinforcement limit)
    uint16_t icon = 0;               // +20 picture number
    uint8_t kind = 0;                // +22 unit kind (0-41)
    uint8_t target_class = 0;        // +23 bits 0-3
    uint8_t boarding_column = 0;     // +23 bits 4-7
    uint8_t flags24 = 0;             // +24 (bits 0-1 service class, 2-3, 5-7 cargo class)
    uint8_t flags25 = 0;             // +25 (bit 1 per-turn supply and weather flag, bit 4, bits 6-7)
    std::array<uint16_t, 4> weapons{}; // +26, +28, +30, +32 WeaponRecord indices of slots 0-3
};
constexpr uint32_t UNIT_TYPE_TABLE = 0x02B1F2;
constexpr uint32_t UNIT_TYPE_SIZE = 34;

// WeaponRecord: 14 bytes a weapon at $030D96 + 14 x index.
struct Weapon {
    uint8_t name_index = 0;              // +0 the name is the 8 bytes at $033DB6 + 8 x this
    uint8_t kind = 0;                    // +1 weapon kind code
    std::array<uint8_t, 5> effect{};     // +2..+6 effectiveness % against target classes 0-4
    uint8_t shots_class0 = 0;            // +7 bits 4-7: shots per firing step against class 0
    uint8_t shots_other = 0;             // +7 bits 0-3: against any other class
    uint8_t ammo_price = 0;              // +8 price of one unit of ammunition
    uint8_t range = 0;                   // +9 bits 4-7, in cells
    uint8_t initiative = 0;              // +9 bits 0-3
    std::array<uint8_t, 4> full_ammo{};  // +10..+13 full ammunition for load-out index 0-3
};
constexpr uint32_t WEAPON_TABLE = 0x030D96;
constexpr uint32_t WEAPON_SIZE = 14;

// Terrain: the site byte of each code at $019B7C (0: no site; low nibble the owning army,
// bits 4-6 the site kind), and TerrainAttrRow, 12 bytes a code at $02AB3A: for each ground
// condition 0-5 a pair (movement kind, terrain class).
constexpr uint32_t TERRAIN_SITE_TABLE = 0x019B7C;
constexpr uint32_t TERRAIN_ROW_TABLE = 0x02AB3A;
struct TerrainPair {
    uint8_t movement_kind = 0;
    uint8_t terrain_class = 0;
};
using TerrainRow = std::array<TerrainPair, 6>;

// MenuDescription: 10-byte records (control word, long, long) ended by the word $FFFF.
struct MenuItem {
    uint16_t control = 0; // $0000 plain; bit 15 list (bits 0-14 the header's offset from $FFEC00);
                          // else bits 0-2 a bit number, 3-13 a byte offset from $FFCD74, bit 14 "when clear"
    uint32_t text = 0;    // +2 plain item: its text; list record: the entries' drawing routine
    uint32_t handler = 0; // +6

    static MenuItem plain(uint32_t text, uint32_t handler) { return {0x0000, text, handler}; }
    // Shown when bit `bit` of the byte $FFCD74 + `offset` is set (or clear, with `when_clear`).
    static MenuItem conditional(unsigned offset, unsigned bit, bool when_clear, uint32_t text, uint32_t handler)
    {
        return {static_cast<uint16_t>((when_clear ? 0x4000 : 0) | ((offset & 0x7FF) << 3) | (bit & 7)), text,
                handler};
    }
    static MenuItem list(uint16_t header_offset, uint32_t draw, uint32_t handler)
    {
        return {static_cast<uint16_t>(0x8000 | (header_offset & 0x7FFF)), draw, handler};
    }
};

// ScenarioRecord: 112 bytes a map at $07EF28 + 112 x map number (map $FF: $07EEB8).
struct ArmyEntry {
    uint8_t name_index = 0;  // +0 entry of the army name table $0233F1 (9 bytes a name)
    uint8_t country = 0;     // +1
    uint8_t unit_slots = 0;  // +2
    uint8_t controller = 0;  // +3 0 out of play, 1 player, 2 computer, $80 computer shown
    uint8_t byte4 = 0;       // +4 (ArmyRecord +13)
    uint8_t byte5 = 0;       // +5 (ArmyRecord +12)
    uint16_t funds = 0;      // +6 starting funds
    uint8_t alliance = 0;    // +8 alliance mask
    uint8_t byte9 = 0;       // +9 not read
};
struct Scenario {
    std::string name;                  // +0..+7, 8 characters
    int8_t map_data = 0;               // +8 map-data index (signed)
    uint8_t year = 0, month = 0, day = 0; // +9, +10, +11 start date
    uint8_t days = 0;                  // +12 days of the map
    uint8_t countdown = 0;             // +13
    uint8_t briefing = 0;              // +14
    uint8_t first_column = 0;          // +15 first column inside the map
    uint8_t end_column = 0;            // +16 first column outside, on the right
    uint8_t first_row = 0;             // +17
    uint8_t end_row = 0;               // +18 first row outside, at the bottom
    std::array<uint8_t, 6> outcome{};  // +19..+24 (+24: outcome on time-out)
    // +25..+32; the last production byte is also army 0's name index (+32): the writer
    // refuses a record where they differ.
    std::array<uint8_t, 8> production{};
    std::array<ArmyEntry, 8> armies{}; // +32 + 10 a
};
constexpr uint32_t SCENARIO_TABLE = 0x07EF28;
constexpr uint32_t SCENARIO_SIZE = 112;

// The bytes of each record, as the image holds them.
std::vector<uint8_t> unit_type_bytes(const UnitType& t);
std::vector<uint8_t> weapon_bytes(const Weapon& w);
std::vector<uint8_t> terrain_row_bytes(const TerrainRow& r);
// Empty for a text of no characters or of more than 256 (a length byte holds count - 1).
std::vector<uint8_t> text_bytes(const std::string& text);
std::vector<uint8_t> menu_bytes(const std::vector<MenuItem>& items);
// Empty when the last production byte and army 0's name index differ.
std::vector<uint8_t> scenario_bytes(const Scenario& s);
