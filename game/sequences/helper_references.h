#pragma once
// Reference programs of the sequence helpers, shared by the differential cases that run them, and
// the notes that those cases' stand-ins keep.
#include <cstdint>

#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

// A stood-in callee's note: its address and input registers appended to the list from `notes`
// (whose first long points past the last note), starting again before it would pass `notes_end`.
inline void note_call(GuestBench& b, uint32_t notes, uint32_t notes_end, uint32_t routine)
{
    uint32_t at = b.peek32(notes);
    if (at < notes + 4 || at + 32 > notes_end)
        at = notes + 4;
    const uint32_t words[] = {routine, m68k_regs.d[0], m68k_regs.d[1], m68k_regs.d[2], m68k_regs.d[4],
                              m68k_regs.a[0], m68k_regs.a[1], m68k_regs.a[2]};
    for (uint32_t w : words) {
        b.ram32(at, w);
        at += 4;
    }
    b.ram32(notes, at);
}

inline constexpr const char* kCaptionClear = R"(
 lea (0xFF8980).l,%a6
 move.w #287,%d0
1: move.l #0,(%a6)+
 dbf %d0,1b
 rts
)";

// The typewriter printer, the frame waits and the ending's palette: D1 + 1 characters with 10
// frames after each, the timer waits of 120, 60 and 82 frames (at least one frame), the two
// colours and the copy of nine.
inline constexpr const char* kHelpers = R"(
 moveq #0,%d1
 move.b (%a0)+,%d1
 at 0x18F2
1: moveq #0,%d7
 move.l %d1,-(%a7)
 at 0x18F6
 jsr (0x816A).l
 move.l (%a7)+,%d1
 move.w #9,%d0
 at 0x1902
2: jsr (0x5AC6).l
 dbf %d0,2b
 dbf %d1,1b
 rts
 at 0x1912
 move.w #120,(0xFF0150).l
 bra.s 3f
 at 0x191C
 move.w #60,(0xFF0150).l
 bra.s 3f
 at 0x1926
 move.w #82,(0xFF0150).l
 at 0x192E
3: jsr (0x5AC6).l
 tst.w (0xFF0150).l
 bne.s 3b
 rts
 at 0x193E
 move.l #0x00000220,(0xFF0300).l
 lea (0x4FAE).l,%a1
 lea (0xFF0320).l,%a2
 moveq #8,%d0
 at 0x1956
 jsr (0x284E).w
 rts
)";
