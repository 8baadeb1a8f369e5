// The two joypads: port set-up and the per-frame read of held and newly pressed buttons.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

// $00503C: TH is an output on the three ports.
void pad_init()
{
    moveq(0x40, 0);
    move_b(dn(0), absl(0xA10009));
    move_b(dn(0), absl(0xA1000B));
    move_b(dn(0), absl(0xA1000D));
    KIT_RTS();
}

// $0050F0: both pads into $FF0140-$FF0143 under a Z80 bus request.
void pads_read()
{
    move_w(imm(0x0100), absl(0xA11100));
    do {
        at(0x0050F8);
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    lea(absl(0xFF0140), 0);
    lea(absl(0xA10003), 1);
    KIT_CALL(0x00510E, bsr_w, 0x00511E);
    addq_l(2, an(1));
    KIT_CALL(0x005114, bsr_s, 0x00511E);
    clr_w(absl(0xA11100)); // the release: CLR reads the word before it writes 0
    KIT_RTS();
}

// $00511E: one three-button pad at (A1): held byte to (A0)+, newly pressed to (A0)+.
void pad_read_port()
{
    move_b(imm(0), ind(1)); // TH low
    nop();
    nop();
    move_b(ind(1), dn(0));
    lsl_b(2, 0);
    andi_b(0xC0, dn(0));
    move_b(imm(0x40), ind(1)); // TH high
    nop();
    nop();
    move_b(ind(1), dn(1));
    andi_b(0x3F, dn(1));
    or_b(dn(1), dn(0));
    not_b(dn(0));
    move_b(dn(0), dn(1));
    move_b(ind(0), dn(2));
    eor_b(dn(2), dn(0));
    move_b(dn(1), postinc(0));
    and_b(dn(1), dn(0));
    move_b(dn(0), postinc(0));
    KIT_RTS();
}
