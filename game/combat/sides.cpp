// The two CombatantRecords of a fight: a side that fires its weapon and a side that does not.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

// The side's strength into D6 (as a long) and into +5, +28 and +6 (firing) or +5, +6, +28.
void strength_fields(bool firing)
{
    moveq(0, 6);
    move_b(disp(5, unit::STATUS), dn(6));
    andi_l(0x0F, dn(6));
    move_b(dn(6), disp(1, combatant::STRENGTH_START));
    if (firing) {
        move_b(dn(6), disp(1, combatant::STRENGTH_COPY));
        move_b(dn(6), disp(1, combatant::STRENGTH_LEFT));
    } else {
        move_b(dn(6), disp(1, combatant::STRENGTH_LEFT));
        move_b(dn(6), disp(1, combatant::STRENGTH_COPY));
    }
}

} // namespace

// $00DBAE: fills the CombatantRecord at A1 for a side (A5, type A3) that fires weapon A2 at the
// other unit (A6, type A4).
void combatant_fill_firing()
{
    KIT_CALL(0x00DBAE, bsr_w, HIT_CHANCE);
    move_l(dn(2), disp(1, combatant::HIT));
    strength_fields(true);
    moveq(0, 6);
    move_b(disp(2, weapon::RANGE_INITIATIVE), dn(6));
    andi_l(0x0F, dn(6));
    move_b(dn(6), disp(1, combatant::INITIATIVE));
    moveq(0, 0);
    move_b(disp(4, type::CLASS), dn(0));
    andi_l(0x0F, dn(0));
    if (!bcc(EQ)) {
        moveq(0, 1);
        move_b(disp(2, weapon::SHOTS), dn(1));
        andi_b(0x0F, dn(1));
        bra();
    } else {
        at(0x00DBF8);
        moveq(0, 1);
        move_b(disp(2, weapon::SHOTS), dn(1));
        lsr_b(4, 1);
        andi_b(0x0F, dn(1));
    }
    at(0x00DC04);
    move_b(dn(1), disp(1, combatant::SHOTS));
    move_b(disp(5, unit::COLUMN), dn(1));
    move_b(disp(5, unit::ROW), dn(2));
    KIT_CALL(0x00DC10, jsr(EA_ABSL), MAP_TERRAIN_AT);
    move_b(dn(0), disp(1, combatant::TERRAIN));
    move_b(disp(2, weapon::KIND), disp(1, combatant::SHOT_KIND));
    KIT_RTS();
}

// $00DC22: fills the CombatantRecord at A1 for a side (A5) that does not fire: defence and cover
// kept, no chance, no shots, no initiative, no shot kind.
void combatant_fill_silent()
{
    moveq(0, 2);
    KIT_CALL(0x00DC24, bsr_w, HIT_CHANCE_CALC);
    andi_l(0x00FFFF00, dn(2));
    move_l(dn(2), disp(1, combatant::HIT));
    strength_fields(false);
    clr_b(disp(1, combatant::INITIATIVE));
    clr_b(disp(1, combatant::SHOTS));
    moveq(0, 1);
    move_b(disp(5, unit::COLUMN), dn(1));
    move_b(disp(5, unit::ROW), dn(2));
    KIT_CALL(0x00DC5C, jsr(EA_ABSL), MAP_TERRAIN_AT);
    move_b(dn(0), disp(1, combatant::TERRAIN));
    clr_b(disp(1, combatant::SHOT_KIND));
    KIT_RTS();
}
