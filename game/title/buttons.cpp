// Player 1's newly pressed buttons with the layout option applied, and the wait for A, B or C.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

// $0084E2: D7.b := $FF0141, with A and C exchanged when the layout option $FFCDE7 is set.
void read_buttons_mapped()
{
    move_b(ram(PAD1_PRESSED), dn(7));
    tst_b(ram(BUTTON_LAYOUT));
    if (bcc(EQ)) {
        at(0x00850E);
        KIT_RTS();
    }
    andi_b(0x9F, dn(7));
    btst(imm(6), ram(PAD1_PRESSED));
    if (!bcc(EQ))
        bset(imm(5), dn(7));
    at(0x008500);
    btst(imm(5), ram(PAD1_PRESSED));
    if (!bcc(EQ))
        bset(imm(6), dn(7));
    at(0x00850E);
    KIT_RTS();
}

// $0084B8: frame after frame until A, B or C is newly pressed: D0 = 1, 0 or -1.
void wait_button()
{
    for (;;) {
        at(0x0084B8);
        KIT_CALL(0x0084B8, jsr(EA_ABSL), 0x01405A);
        KIT_CALL(0x0084BE, bsr_w, 0x0084E2);
        btst(imm(6), dn(7));
        if (!bcc(EQ)) {
            moveq(1, 0);
            KIT_RTS();
        }
        at(0x0084CC);
        btst(imm(4), dn(7));
        if (!bcc(EQ)) {
            moveq(0, 0);
            KIT_RTS();
        }
        at(0x0084D6);
        btst(imm(5), dn(7));
        if (!bcc(EQ)) {
            moveq(-1, 0);
            KIT_RTS();
        }
        at(0x0084E0);
        bra();
    }
}
