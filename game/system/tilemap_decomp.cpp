// The tile-map decompressor: commands of increments, repeats and inline values built on a base
// tile word, written as words from A1 upwards. The game's copy; the routines that serve both
// copies (finish, refill) are here.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"
#include "game/system/tilemap_decoder.h"

using namespace kit;
using namespace tilemap_decoder;

// $005C60: A0 = stream, A1 = output, D0.w = base word. Reads the header and primes the bits.
void decomp_tilemap() { tilemap_decoder::entry<GAME>(); }

void tilemap_decomp_loop() { decode<GAME>(At::loop); }                      // $005C88
void tilemap_mode_increment() { decode<GAME>(At::increment); }              // $005CB2
void tilemap_mode_repeat() { decode<GAME>(At::repeat); }                    // $005CBC
void tilemap_mode_inline_repeat() { decode<GAME>(At::inline_repeat); }      // $005CC4
void tilemap_mode_inline_increment() { decode<GAME>(At::inline_increment); } // $005CD0
void tilemap_mode_inline_decrement() { decode<GAME>(At::inline_decrement); } // $005CDE
void tilemap_mode_inline_list() { decode<GAME>(At::inline_list); }          // $005CEC

// The jump-table slots at $005CFE: one branch each.
void tilemap_jump_slot01() { slot<0x005CB2>(); }
void tilemap_jump_slot23() { slot<0x005CBC>(); }
void tilemap_jump_slot4() { slot<0x005CC4>(); }
void tilemap_jump_slot5() { slot<0x005CD0>(); }
void tilemap_jump_slot6() { slot<0x005CDE>(); }
void tilemap_jump_slot7() { slot<0x005CEC>(); }

// $005D0E: A0 back to the first byte with no bit used, rounded up to even (the low bit shifted
// out of a copy); the saved registers back.
void tilemap_decomp_finish()
{
    const uint32_t entry = here(); // $005D0E, or the system program's copy
    subq_l(1, an(0));
    cmpi_w(16, dn(6));
    if (!bcc(NE))
        subq_l(1, an(0));
    at(entry + 0x0A);
    move_w(an(0), dn(0));
    lsr_w(1, 0);
    if (!bcc(CC))
        addq_l(1, an(0));
    at(entry + 0x12);
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}

// $005D26: one inline value into D1.w: the flip bits, then n value bits on the base word.
void tilemap_read_inline_value() { read_inline_value<GAME>(); }

// $005DAA: consumes D0.w bits; below 9 left, the next stream byte joins the buffer.
void tilemap_decomp_refill_bits()
{
    const uint32_t entry = here(); // $005DAA, or the system program's copy at $0FA9B6
    sub_w(dn(0), dn(6));
    cmpi_w(9, dn(6));
    if (!bcc(CC)) {
        addq_w(8, dn(6));
        asl_w(8, 5);
        move_b(postinc(0), dn(5));
    }
    at(entry + 0x0E);
    KIT_RTS();
}
