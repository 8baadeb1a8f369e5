// The saved-game slots in battery RAM: a long stored or read one byte on every other address,
// and the 64-byte signature that marks a slot as holding a game.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

// $011BB4: D0 := the long whose bytes lie at A2, A2 + 2, A2 + 4, A2 + 6 (first most
// significant); A2 += 8.
void save_ram_read_long()
{
    for (int i = 0; i < 4; ++i) {
        rol_l(8, 0);
        move_b(ind(2), dn(0));
        addq_l(2, an(2));
    }
    KIT_RTS();
}

// $011BCE: the long in D0 to A2, A2 + 2, A2 + 4, A2 + 6, first byte most significant; A2 += 8,
// D0 as it came, the flags from the last byte stored.
void save_ram_write_long()
{
    for (int i = 0; i < 4; ++i) {
        rol_l(8, 0);
        move_b(dn(0), ind(2));
        addq_l(2, an(2));
    }
    KIT_RTS();
}

// $011BE8: the 64 bytes at A2, A2 + 2, ... against the image's signature. All equal: D0 = 0 (Z),
// A2 at the slot's first sum; else D0 = -1 (N), A2 just past the first differing byte.
void check_save_signature()
{
    lea(absl(SIGNATURE), 6);
    move_w(imm(63), dn(1));
    uint32_t head = here();
    do {
        at(head);
        move_b(ind(2), dn(2));
        addq_l(2, an(2));
        cmp_b(postinc(6), 2);
        if (bcc(NE)) {
            at(0x011C02);
            moveq(-1, 0);
            KIT_RTS();
        }
    } while (dbf(1));
    moveq(0, 0);
    KIT_RTS();
}

// $011C06: the image's 64 signature bytes to A2, A2 + 2, ...; A2 ends 128 further, A6 past the
// bytes, D1.w = $FFFF.
void write_save_signature()
{
    lea(absl(SIGNATURE), 6);
    move_w(imm(63), dn(1));
    uint32_t head = here();
    do {
        at(head);
        move_b(postinc(6), ind(2));
        addq_l(2, an(2));
    } while (dbf(1));
    KIT_RTS();
}
