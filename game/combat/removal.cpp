// Taking a unit off the board with everything it carries, then the panel and the map.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t REMOVE_WALK = 0x00E842;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t STATUS_PANEL_DRAW = 0x009A52;
constexpr uint32_t UNIT_SWITCH_FROM_LIST = 0x00C3D8;
constexpr uint32_t REDRAW_MAP_VIEW = 0x012DC0;

// Mend: the walk trusts the cargo slots to form a tree; a chain that loops back would recurse
// without end. The port stops the walk 256 levels deep, and after 256 walks in one removal (a
// tree holds at most the 256 units), with no guest time and no guest access.
constexpr int WALK_LIMIT = 256;
int walk_depth = 0;
int walks = 0;

} // namespace

// $00E81C: frees the current unit's slot and those of its cargo, redraws the panel and goes on
// at the unit list (the unit was aboard) or the map view.
void unit_remove_and_refresh()
{
    walk_depth = 0;
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    KIT_CALL(0x00E820, jsr(EA_PCDISP), REMOVE_WALK);
    KIT_CALL(0x00E824, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW);
    KIT_CALL(0x00E828, jsr(EA_PCDISP), STATUS_PANEL_DRAW);
    movea_l(ram(map_ram::CURRENT_UNIT), 6);
    btst(imm(4), disp(6, unit::STATUS));
    if (!bcc(EQ)) {
        jmp(pcdisp(UNIT_SWITCH_FROM_LIST));
        KIT_TAIL(UNIT_SWITCH_FROM_LIST);
    }
    at(0x00E83C);
    jmp(absl(REDRAW_MAP_VIEW));
    KIT_TAIL(REDRAW_MAP_VIEW);
}

// $00E842: frees the UnitRecord at A6 and, level by level, every unit in its cargo slots (looked
// up in the unit array of A6's army).
void unit_remove_walk()
{
    if (walk_depth == 0)
        walks = 0;
    ++walk_depth;
    ++walks;
    move_b(imm(0xFF), ind(6));
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        move_b(index(6, unit::CARGO0, xd_w(7)), dn(6));
        andi_w(0x00FF, dn(6));
        btst(imm(7), dn(6));
        if (bcc(NE))
            goto next;
        moveq(0, 5);
        move_b(disp(6, unit::ARMY), dn(5));
        mulu(imm(32), 5);
        lea(absl(ARMIES), 5);
        movea_l(index(5, army::FIRST_UNIT, xd_w(5)), 4);
        mulu(imm(24), 6);
        adda_w(dn(6), 4);
        move_b(imm(0xFF), ind(4));
        if (walk_depth < WALK_LIMIT && walks < WALK_LIMIT) {
            movem_l_to(D(7, 7) | A(6, 6), predec(7));
            movea_l(an(4), 6);
            KIT_CALL(0x00E87A, jsr(EA_PCDISP), REMOVE_WALK);
            movem_l_from(postinc(7), D(7, 7) | A(6, 6));
        }
    next:
        at(0x00E882);
        addq_w(1, dn(7));
        cmpi_b(4, dn(7));
    } while (bcc(NE));
    --walk_depth;
    KIT_RTS();
}
