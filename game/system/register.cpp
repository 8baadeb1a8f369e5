/*
 * Fills the dispatch table with the system routines, pairing 68000 entry addresses with the
 * functions that run for them.
 */
#include "game/system/system_routines.h"

void register_system_routines(DispatchTableBuilder& builder)
{
    // Calls name the address, not the function: pads_read reaches pad_read_port through $00511E,
    // and the tests call by number, so a changed key breaks both. Rows are in ascending address
    // order.
    builder.add({
        {0x000200, exception_trap},
        {0x000224, reset_entry},
        {0x00037C, reset_jump_to_opening},
        {0x000382, soft_restart},
        {0x0003F2, z80_load_sound_driver},
        {0x000478, z80_load_opening_driver},
        {0x002918, opening_driver_command_83},
        {0x004FC0, vdp_setup},
        {0x00503C, pad_init},
        {0x005052, vram_clear},
        {0x0050B2, swap_word_blocks},
        {0x0050D4, fill_word_rect},
        {0x0050F0, pads_read},
        {0x00511E, pad_read_port},
        {0x00518C, vint_handler},
        {0x00523E, vint_mode_entry_0},
        {0x005244, vint_mode_entry_1},
        {0x00524A, vint_mode_entry_2},
        {0x005250, vint_mode_entry_3},
        {0x005256, vint_mode_entry_4},
        {0x00525C, vint_mode_entry_5},
        {0x005262, vint_mode_entry_6},
        {0x005714, vint_mode2_none},
        {0x005AC6, wait_vblank},
        {0x005AE2, pads_state_reset},
        {0x005AF4, random_next},
    });
}
