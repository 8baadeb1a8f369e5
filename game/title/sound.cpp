// Sound requests to the Z80 driver's request byte, and the current army's music.
#include "game/kit/kit.h"
#include "game/title/title_ram.h"
#include "game/title/title_routines.h"

using namespace kit;
using namespace title_ram;

// $008564: writes the code D0.b (0: no request) to the driver's request byte $A01C0A while
// holding the Z80's bus; leaves the interrupt mask at 3.
void sound_command()
{
    constexpr uint32_t RETURN = 0x008590;
    tst_b(dn(0));
    if (bcc(EQ)) { // BEQ.S onto the closing RTS
        at(RETURN);
        KIT_RTS();
    }
    move_to_sr(imm(0x2700));
    move_w(imm(0x0100), absl(0xA11100));
    uint32_t wait = here();
    do {
        at(wait);
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    KORV_PORT_HOOK(0x00857E);
    move_b(dn(0), absl(0xA01C0A));
    KORV_PORT_HOOK(0x008584);
    move_w(imm(0), absl(0xA11100));
    move_to_sr(imm(0x2300));
    at(RETURN);
    KIT_RTS();
}

// $008542: with the music option $FFCC1A on, requests the music of the current army's music
// number from the table at $00855C.
void army_music_play()
{
    constexpr uint32_t RETURN = 0x00855A;
    tst_b(ram(0xFFCC1A));
    if (bcc(EQ)) { // BEQ.S onto the closing RTS
        at(RETURN);
        KIT_RTS();
    }
    movea_l(ram(0xFFCC10), 6);
    moveq(0, 0);
    move_b(disp(6, 10), dn(0));
    move_b(pcindex(ARMY_MUSIC, xd_w(0)), dn(0));
    KIT_CALL(0x008556, bsr_w, 0x008564);
    at(RETURN);
    KIT_RTS();
}
