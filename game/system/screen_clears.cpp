// The clears of the plane buffers and the object table before a sequence builds a screen.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

// The plane clears write MOVE.L #0 a long (no read before the write), which with the forms
// below fills each routine's span to the next.

// $00286E: both plane buffers, $FF8000-$FF9FFF.
void clear_plane_buffers()
{
    KIT_CALL(0x00286E, jsr(EA_ABSW), 0x002888);
    lea(absl(0xFF9000), 1);
    move_w(imm(0x03FF), dn(0));
    const uint32_t head = here();
    do {
        at(head);
        move_l(imm(0), postinc(1));
    } while (dbf(0));
    KIT_RTS();
}

// $002888: the plane-A buffer, $FF8000-$FF8FFF.
void clear_plane_a_buffer()
{
    lea(absl(0xFF8000), 1);
    move_w(imm(0x03FF), dn(0));
    const uint32_t head = here();
    do {
        at(head);
        move_l(imm(0), postinc(1));
    } while (dbf(0));
    KIT_RTS();
}

// $00289E: the 80 object records, $FFD100-$FFE4FF.
void objects_clear_all()
{
    lea(absl(0xFFD100), 0);
    move_w(imm(0x04FF), dn(0));
    const uint32_t head = here();
    do {
        at(head);
        clr_l(postinc(0));
    } while (dbf(0));
    KIT_RTS();
}
