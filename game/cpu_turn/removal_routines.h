#pragma once
// The computer army's second pass group: removal of stranded units, the withdrawal marks, the
// garrison and hold passes, resupply with its loadout rules, withdrawal, the advance toward the
// enemy base, stepping off sites, closing up on the farthest unit, and the removal site count.
#include <cstdint>

#include "game/kit/kit.h"
#include "runtime/dispatch/dispatch.h"

namespace removal_ram {
constexpr uint32_t AI_LOADOUT = 0xFF086C;           // b: loadout chosen for the acting unit, 0-3

// ---- Image tables.
constexpr uint32_t SERVICE_SITE_LISTS = 0x01BE12;   // longs by site class: byte rows by feature code
constexpr uint32_t SUPPLY_SITE_LISTS = 0x01BC06;    // longs by site class: byte rows by feature code
constexpr uint32_t SITE_CODES = 0x01C3AA;           // b by feature code: $FF none, 0 by owner, 7 always
constexpr uint32_t RESUPPLY_KIND_ROUTINES = 0x01E3DC; // longs by unit kind
constexpr uint32_t HOLD_KINDS = 0x01E50E;           // b by unit kind
constexpr uint32_t WITHDRAW_THRESHOLDS = 0x01E7C0;  // words: 4 rows (strength 0-3) of 5 (experience / 50)
constexpr uint32_t GARRISON_KINDS = 0x01EE3E;       // b by unit kind

// ---- Unit marks and type fields.
constexpr uint8_t MARK_WITHDRAWING = 17;
constexpr uint32_t TYPE_SITE_CLASS = 23;            // b: high nibble
constexpr uint32_t TYPE_CARGO_CLASS = 24;           // b
} // namespace removal_ram

namespace removal_walk {
// The end of a slot of an army walk at `step`: D3/A0 of the slot back from the stack, the next
// slot while D3 is below the slot count $FF0820 (BCS.W when `wide`, else BCS.S). True when the
// walk goes on.
inline bool next_slot(bool wide, uint32_t step)
{
    using namespace kit;
    at(step);
    movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    lea(disp(0, 24), 0);
    addq_b(1, dn(3));
    cmp_b(absl(0xFF0820), 3);
    return wide ? bcc_w(CS) : bcc(CS);
}

// A`list` := the byte row of the site-class table `lists` for the type at A6 (its +23 high
// nibble); D`scratch` := the class times 4.
inline void site_class_row(uint32_t lists, int scratch, int list)
{
    using namespace kit;
    moveq(0, scratch);
    move_b(disp(6, removal_ram::TYPE_SITE_CLASS), dn(scratch));
    andi_b(0xF0, dn(scratch));
    lsr_b(2, scratch);
    lea(absl(lists), list);
    movea_l(index(list, 0, xd_w(scratch)), list);
}
} // namespace removal_walk

// ---- Removal at the start of the turn.
void army_pass_remove_units();               // $01EA02
void remove_units_no_site();                 // $01EA10
void remove_units_low_counter();             // $01EA66
void remove_units_low_counter_no_target();   // $01EACA
void reach_list_test_points();               // $01EB48
void reach_list_test_flags();                // $01EBB2
void remove_unit_site_test();                // $0221A0

// ---- Withdrawal marks released before the moving passes.
void army_units_mark_prepass();              // $01E706

// ---- Garrison of own sites.
void army_pass_01ec1c();                     // $01EC1C
void own_site_target_map_build();            // $01EC84
void map_code_own_site_test();               // $01ED24
void own_site_value_test();                  // $01ED32
void garrison_unit_at_cell_test();           // $01ED6E
void garrison_kind_test();                   // $01EDAC
void unit_on_own_site_test();                // $01EDBE
void garrison_move_and_attack();             // $01EDF2

// ---- Hold in place.
void army_pass_01e48c();                     // $01E48C
void hold_kind_test();                       // $01E4D6
void unit_cell_terrain();                    // $01E4E8
void hold_pass_finish();                     // $01E508

// ---- Resupply and loadouts.
void army_pass_resupply_by_kind();           // $01DE92
void resupply_kind_targets_then_flag1();     // $01DEE0
void resupply_kind_targets_then_flagpair();  // $01DEF6
void resupply_kind_flagpair_then_targets();  // $01DF0C
void resupply_kind_home_threat();            // $01DF2C
void resupply_kind_crowd_of_kind15();        // $01DF54
void resupply_point_test();                  // $01DFC8
void loadout_rule_targets();                 // $01E09E
void loadout_rule_flag1_gap();               // $01E0D2
void loadout_rule_flagpair_absent();         // $01E148
void loadout_rule_flagpair_unanswered();     // $01E164
void unit_has_loadout_weapon();              // $01E242
void enemy_flag1_count();                    // $01E28C
void home_threat_draw();                     // $01E2BE
void enemy_flagpair_count();                 // $01E32A
void rearm_with_loadout();                   // $01E364
void nearest_enemy_army_record();            // $01E39A
void weapon4_loadout3_only();                // $01E3AE

// ---- Withdrawal of damaged units.
void army_pass_01e53e();                     // $01E53E
void army_units_withdraw();                  // $01E580
void withdraw_sites_score();                 // $01E650
void withdraw_move_or_execute();             // $01E6E6

// ---- Advance toward the enemy base.
void army_pass_01d908();                     // $01D908
void ai_cells_score_near_enemy_base();       // $01D98A
void unit_advance_test();                    // $01D9F4
void advance_execute();                      // $01DA3C

// ---- Stepping off sites.
void army_pass_01d746();                     // $01D746
void vacate_site_test();                     // $01D7C2
void score_neighbours_at_random();           // $01D85E
void vacate_move_or_execute();               // $01D8EA

// ---- Closing up on the farthest unit.
void army_pass_01e7e8();                     // $01E7E8
void score_cells_near_farthest_unit();       // $01E846
void mark_units_by_home_cost();              // $01E964

void register_cpu_turn_removal_routines(DispatchTableBuilder& builder);
