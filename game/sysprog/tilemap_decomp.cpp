// The system program's copy of the tile-map decompressor: the game's instructions at its own
// addresses; the finish and refill routines are the game's, keyed under both.
#include "game/sysprog/sysprog_routines.h"
#include "game/system/tilemap_decoder.h"

using namespace tilemap_decoder;

// $0FA86C: A0 = stream, A1 = output, D0.w = base word.
void sysprog_decomp_tilemap() { entry<SYSPROG>(); }
void sysprog_tilemap_decomp_loop() { decode<SYSPROG>(At::loop); }                         // $0FA894
void sysprog_tilemap_mode_increment() { decode<SYSPROG>(At::increment); }                 // $0FA8BE
void sysprog_tilemap_mode_repeat() { decode<SYSPROG>(At::repeat); }                       // $0FA8C8
void sysprog_tilemap_mode_value_repeat() { decode<SYSPROG>(At::inline_repeat); }          // $0FA8D0
void sysprog_tilemap_mode_value_increment() { decode<SYSPROG>(At::inline_increment); }    // $0FA8DC
void sysprog_tilemap_mode_value_decrement() { decode<SYSPROG>(At::inline_decrement); }    // $0FA8EA
void sysprog_tilemap_mode_values() { decode<SYSPROG>(At::inline_list); }                  // $0FA8F8

// The mode table at $0FA90A: one branch each.
void sysprog_tilemap_slot01() { slot<0x0FA8BE>(); }
void sysprog_tilemap_slot23() { slot<0x0FA8C8>(); }
void sysprog_tilemap_slot4() { slot<0x0FA8D0>(); }
void sysprog_tilemap_slot5() { slot<0x0FA8DC>(); }
void sysprog_tilemap_slot6() { slot<0x0FA8EA>(); }
void sysprog_tilemap_slot7() { slot<0x0FA8F8>(); }

// $0FA932: one inline value into D1.w.
void sysprog_tilemap_read_value() { read_inline_value<SYSPROG>(); }
