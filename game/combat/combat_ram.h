#pragma once
// Work-RAM variables and image tables of the combat and service routines that the map-phase
// and battle layouts do not already name.
#include <cstdint>

#include "game/battle/battle_ram.h"
#include "game/map_loop/map_ram.h"

namespace combat_ram {

using map_ram::ram;

// ---- Image tables.
constexpr uint32_t UNIT_TYPES = 0x02B1F2;   // UnitTypeRecord, 34 bytes
constexpr uint32_t WEAPONS = 0x030D96;      // WeaponRecord, 14 bytes
constexpr uint32_t TERRAIN_COVER = 0x02B18E; // percent a cell's terrain takes off a hit chance

// ---- Game variables.
constexpr uint32_t WEATHER = map_ram::WEATHER_SHOWN;     // b: 0 none; 3 and 5 bad for weapons
constexpr uint32_t GROUND = map_ram::GROUND_CONDITION;   // b: 0-5; 5 grounds kinds 26-28

// ---- Routines of other subsystems.
constexpr uint32_t MAP_TERRAIN_AT = 0x019B26;

// ---- WeaponRecord fields.
namespace weapon {
constexpr int16_t KIND = 1;
constexpr int16_t EFFECT = 2;   // +2..+6 by target class
constexpr int16_t SHOTS = 7;    // bits 4-7 against class 0, 0-3 against the others
constexpr int16_t RANGE_INITIATIVE = 9;
} // namespace weapon

// ---- UnitTypeRecord fields.
namespace type {
constexpr int16_t DEFENCE_CLASS0 = 9;
constexpr int16_t DEFENCE_OTHER = 10;
constexpr int16_t KIND = 22;
constexpr int16_t CLASS = 23;
constexpr int16_t FLAGS25 = 25;
constexpr int16_t WEAPON0 = 26;
} // namespace type

// ---- UnitRecord fields.
namespace unit {
constexpr int16_t ROW = 0;
constexpr int16_t COLUMN = 1;
constexpr int16_t TYPE = 2;
constexpr int16_t AMMO0 = 6;
constexpr int16_t EXPERIENCE = 14;
} // namespace unit

} // namespace combat_ram
