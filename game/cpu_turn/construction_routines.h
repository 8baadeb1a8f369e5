#pragma once
// The computer turn's first pass group: construction, the unit merge, the supply pass and the
// weapon attack pass against enemy sites, with their helpers.
#include <cstdint>

#include "runtime/dispatch/dispatch.h"

// ---- Construction.
void army_pass_construct();          // $01BF56
void construct_site_scores();        // $01BFE2
void construct_site_search();        // $01C0CA
void construct_after_move();         // $01C1F8
void construct_move_only();          // $01C256
void construct_at_unit_cell();       // $01C28E

// ---- The unit merge.
void army_pass_merge_units();        // $01C40E
void merge_partner_marks();          // $01C4A2
void merge_partner_pick();           // $01C526
void cell_class_at();                // $01C5DC
void merge_move_and_join();          // $01C5EC

// ---- The supply pass.
void army_pass_01c62a();             // $01C62A
void score_supply_need_cells();      // $01C6C2
void claim_supply_area();            // $01C85C
void clear_claimed_cells();          // $01C8B8
void supply_move_and_claim();        // $01C8D8

// ---- The weapon attack pass.
void army_pass_attack_weapon();      // $01C94A
void mark_enemy_site_cells();        // $01C9B8
void unit_weapon_usable();           // $01CA2E
void move_then_attack_order();       // $01CA7E

void register_cpu_turn_construction_routines(DispatchTableBuilder& builder);

namespace construction_ram {
// Image tables of the pass group, one byte per feature code unless noted.
constexpr uint32_t SITE_TABLE = 0x01C346;       // site scores; 5 = a cell to build beside
constexpr uint32_t ITEM_TABLE = 0x01C3AA;       // construction item index; $FF none
constexpr uint32_t SERVICE_ROWS = 0x01BC06;     // 16 l: byte rows by type +23 high nibble
constexpr uint32_t OWN_SITE_ROWS = 0x01BE12;    // 16 l: likewise
constexpr uint32_t TERRAIN_CORRIDOR = 49;       // terrain codes exchanged by the site search
constexpr uint32_t TERRAIN_CORRIDOR_SWAP = 44;
constexpr uint8_t ACTION_CONSTRUCT = 13;
constexpr uint8_t ACTION_SUPPLY = 6;
constexpr uint8_t ACTION_WEAPON_ATTACK = 7;
constexpr uint8_t ACTION_MERGE = 16;
constexpr uint8_t ARRIVED = 13;                 // UnitRecord +22 after the walk to a site
constexpr uint8_t ITEM_AT_SITE = 5;             // the item built beside a site of entry 5
} // namespace construction_ram
