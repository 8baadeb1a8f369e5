// The automatic turn of a computer army: the army's values copied into the work block, the
// opening line, and the fixed list of fifty calls with the two mode bytes set between them.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {
constexpr uint32_t OPENING_TEXT = 0x0EF28B;
} // namespace

// $019E7A: the whole turn of the current army, played by the computer.
void army_turn_auto()
{
    move_b(ram(CURRENT_ARMY_NUMBER), absl(AI_ARMY));
    movea_l(ram(CURRENT_ARMY), 0);
    move_b(disp(0, army::HOME_ROW), absl(AI_HOME_ROW));
    move_b(disp(0, army::HOME_COLUMN), absl(AI_HOME_COLUMN));
    move_l(disp(0, army::FIRST_UNIT), absl(AI_FIRST_UNIT));
    move_b(disp(0, army::SLOT_COUNT), absl(AI_SLOT_COUNT));
    move_b(disp(0, army::ALLIANCE), absl(AI_ALLIANCE));
    KIT_CALL(0x019EAE, bsr_w, 0x01EA02);        // army_pass_remove_units
    movea_l(imm(OPENING_TEXT), 0);
    KIT_CALL(0x019EB8, jsr(EA_ABSL), 0x009EE4); // plane_b_text_print
    KIT_CALL(0x019EBE, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_CALL(0x019EC4, jsr(EA_ABSL), 0x01159C); // army_units_replenish
    KIT_CALL(0x019ECA, jsr(EA_ABSL), 0x00EE48); // army_units_service
    KIT_CALL(0x019ED0, bsr_w, 0x01E706);        // army_units_mark_prepass
    KIT_CALL(0x019ED4, bsr_w, 0x020462);        // find_nearest_enemy_army
    KIT_CALL(0x019ED8, jsr(EA_ABSL), 0x022BD2); // enemy_base_reach_check
    move_b(imm(0), absl(AI_PASS_VARIANT));
    KIT_CALL(0x019EE6, bsr_w, 0x01EC1C); // army_pass_01ec1c
    KIT_CALL(0x019EEA, bsr_w, 0x01E53E); // army_pass_01e53e
    KIT_CALL(0x019EEE, bsr_w, 0x01DE92); // army_pass_resupply_by_kind
    KIT_CALL(0x019EF2, bsr_w, 0x01BF56); // army_pass_construct
    KIT_CALL(0x019EF6, bsr_w, 0x01C94A); // army_pass_attack_weapon
    KIT_CALL(0x019EFA, bsr_w, 0x01C62A); // army_pass_01c62a
    KIT_CALL(0x019EFE, bsr_w, 0x01B5BC); // army_pass_attack_unit
    KIT_CALL(0x019F02, bsr_w, 0x01D746); // army_pass_01d746
    KIT_CALL(0x019F06, bsr_w, 0x01A02E); // army_pass_capture
    KIT_CALL(0x019F0A, bsr_w, 0x01B898); // army_pass_seek_supply
    KIT_CALL(0x019F0E, bsr_w, 0x01D908); // army_pass_01d908
    move_b(imm(0), absl(AI_SCORING_MODE));
    KIT_CALL(0x019F1A, bsr_w, 0x01ABE6); // army_pass_attack_best
    move_b(imm(1), absl(AI_SCORING_MODE));
    KIT_CALL(0x019F26, bsr_w, 0x01ABE6); // army_pass_attack_best
    KIT_CALL(0x019F2A, bsr_w, 0x01B5BC); // army_pass_attack_unit
    KIT_CALL(0x019F2E, bsr_w, 0x01A02E); // army_pass_capture
    KIT_CALL(0x019F32, bsr_w, 0x019FC8); // army_pass_capture_by_transport
    KIT_CALL(0x019F36, bsr_w, 0x01B136); // army_pass_board_carrier
    KIT_CALL(0x019F3A, bsr_w, 0x01B3B8); // army_pass_transport_pickup
    KIT_CALL(0x019F3E, bsr_w, 0x01CE2C); // army_pass_transport_01ce2c
    KIT_CALL(0x019F42, bsr_w, 0x01CAB6); // army_pass_transport_01cab6
    KIT_CALL(0x019F46, bsr_w, 0x01C40E); // army_pass_attack_full_battle
    move_b(imm(1), absl(AI_PASS_VARIANT));
    KIT_CALL(0x019F52, bsr_w, 0x01E53E); // army_pass_01e53e
    KIT_CALL(0x019F56, bsr_w, 0x01BF56); // army_pass_construct
    KIT_CALL(0x019F5A, bsr_w, 0x01C94A); // army_pass_attack_weapon
    KIT_CALL(0x019F5E, bsr_w, 0x01C62A); // army_pass_01c62a
    KIT_CALL(0x019F62, bsr_w, 0x01A02E); // army_pass_capture
    KIT_CALL(0x019F66, bsr_w, 0x019FC8); // army_pass_capture_by_transport
    KIT_CALL(0x019F6A, bsr_w, 0x01B898); // army_pass_seek_supply
    KIT_CALL(0x019F6E, bsr_w, 0x01E48C); // army_pass_01e48c
    KIT_CALL(0x019F72, bsr_w, 0x01DA42); // army_pass_01da42
    move_b(imm(0), absl(AI_SCORING_MODE));
    KIT_CALL(0x019F7E, bsr_w, 0x01ABE6); // army_pass_attack_best
    move_b(imm(1), absl(AI_SCORING_MODE));
    KIT_CALL(0x019F8A, bsr_w, 0x01ABE6); // army_pass_attack_best
    KIT_CALL(0x019F8E, bsr_w, 0x01B3B8); // army_pass_transport_pickup
    KIT_CALL(0x019F92, bsr_w, 0x01CE2C); // army_pass_transport_01ce2c
    KIT_CALL(0x019F96, bsr_w, 0x01D43A); // army_pass_transport_unload
    KIT_CALL(0x019F9A, bsr_w, 0x01CAB6); // army_pass_transport_01cab6
    KIT_CALL(0x019F9E, bsr_w, 0x01E7E8); // army_pass_01e7e8
    KIT_CALL(0x019FA2, bsr_w, 0x0207EE); // army_production
    move_b(imm(0), absl(AI_PASS_VARIANT));
    KIT_CALL(0x019FAE, bsr_w, 0x01B136); // army_pass_board_carrier
    move_b(imm(1), absl(AI_PASS_VARIANT));
    KIT_CALL(0x019FBA, bsr_w, 0x01B136); // army_pass_board_carrier
    KIT_CALL(0x019FBE, bsr_w, 0x0207EE); // army_production
    KIT_CALL(0x019FC2, bsr_w, 0x020558); // clear_unit_byte_22
    KIT_RTS();
}
