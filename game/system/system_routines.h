#pragma once
// The game's boot, V-blank, joypad and small utility routines.
#include "runtime/dispatch/dispatch.h"

void exception_trap();            // $000200
void reset_entry();               // $000224
void reset_jump_to_opening();     // $00037C
void soft_restart();              // $000382
void z80_load_sound_driver();     // $0003F2
void z80_load_opening_driver();   // $000478
void copy_word_run();             // $00284E
void clear_plane_buffers();       // $00286E
void clear_plane_a_buffer();      // $002888
void objects_clear_all();         // $00289E
void opening_driver_command_83(); // $002918
void seq_dma_patterns_7c80();     // $002F2E
void seq_dma_patterns_6a00();     // $002FB2
void seq_dma_patterns_large();    // $003004
void seq_dma_patterns_3();        // $0030A8
void seq_dma_patterns_small();    // $00318A
void seq_dma_plane_7000_c000();   // $00326E
void seq_dma_plane_8000_d000();   // $0032B8
void seq_dma_plane_a000_d000();   // $00334C
void seq_dma_plane_b000_c000();   // $003396
void palette_cycle_in();          // $00342A
void palette_cycle_out();         // $0034A2
void vdp_setup();                 // $004FC0
void pad_init();                  // $00503C
void vram_clear();                // $005052
void swap_word_blocks();          // $0050B2
void fill_word_rect();            // $0050D4
void pads_read();                 // $0050F0
void pad_read_port();             // $00511E
void vint_handler();              // $00518C
void vint_mode_entry_0();         // $00523E
void vint_mode_entry_1();         // $005244
void vint_mode_entry_2();         // $00524A
void vint_mode_entry_3();         // $005250
void vint_mode_entry_4();         // $005256
void vint_mode_entry_5();         // $00525C
void vint_mode_entry_6();         // $005262
void vint_mode2_none();           // $005714
void wait_vblank();               // $005AC6
void pads_state_reset();          // $005AE2
void random_next();               // $005AF4
void decomp_art_to_vram();         // $005B1E
void decomp_art_to_ram();          // $005B30
void art_decomp_main();            // $005B3A
void art_decomp_next_code();       // $005B6A
void art_decomp_take_count();      // $005BA0
void art_decomp_put_pixel();       // $005BA2
void art_decomp_new_row();         // $005BAC
void art_decomp_run_loop();        // $005BB0
void art_decomp_inline_pixel();    // $005BB6
void art_row_to_vdp();             // $005BE2
void art_row_to_vdp_xor();         // $005BEC
void art_row_to_ram();             // $005BF8
void art_row_to_ram_xor();         // $005C02
void art_build_code_table();       // $005C0E
void fade_in();                   // $005DBA
void fade_in_step();              // $005DF2
void fade_in_colour();            // $005E16
void fade_out();                  // $005E42
void fade_out_step();             // $005E5E
void fade_out_colour();           // $005E7A

void register_system_routines(DispatchTableBuilder& builder);
