// Unit creation: a new unit of a chosen type in a free slot of the current army, its cost
// charged and the fog of war brought up to date.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

// $00FC78: the player's purchase on the cell under the map cursor; A1 = the chosen list element.
void create_unit_at_cursor()
{
    move_l(ram(FREE_SLOT), ram(CURRENT_UNIT));
    move_l(ind(1), ram(CURRENT_UNIT_TYPE));
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(CURSOR_ROW), dn(2));
    add_b(ram(ORIGIN_ROW), dn(2));
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    KIT_TAIL(0x00FC96); // create_unit
}

// $00FC96: fills the UnitRecord $FFCD0C with the type $FFCD10 at column D1.b, row D2.b.
void create_unit()
{
    movea_l(absl(CURRENT_UNIT_TYPE), 5);
    moveq(0, 0);
    move_b(disp(5, unit_type::STRENGTH_SIGHT), dn(0));
    andi_b(unit::STATUS_STRENGTH, dn(0));
    // The cost, price x full strength, comes off the funds unchecked.
    movea_l(absl(CURRENT_ARMY), 6);
    moveq(0, 6);
    move_w(disp(5, unit_type::PRICE), dn(6));
    mulu(dn(0), 6);
    sub_l(dn(6), ind(6));
    movea_l(absl(CURRENT_UNIT), 6);
    move_b(dn(2), ind(6));
    move_b(dn(1), disp(6, unit::COLUMN));
    move_l(an(5), dn(6));
    subi_l(unit_type::TABLE, dn(6));
    divu(imm(unit_type::SIZE), 6, 0x00FCCA);
    move_w(dn(6), disp(6, unit::TYPE));
    move_b(dn(0), disp(6, unit::STATUS));
    move_b(disp(5, unit_type::FULL_SUPPLY), disp(6, unit::SUPPLY));
    clr_b(disp(6, unit::EXPERIENCE));
    for (int16_t n = 0; n < 4; ++n)
        move_b(imm(0xFF), disp(6, static_cast<int16_t>(unit::CARGO + n)));
    lea(absl(weapon::TABLE), 2);
    for (int16_t n = 0; n < 4; ++n) {
        move_w(disp(5, static_cast<int16_t>(unit_type::WEAPONS + 2 * n)), dn(6));
        mulu(imm(weapon::SIZE), 6);
        move_b(index(2, 10, xd_w(6)), disp(6, static_cast<int16_t>(unit::AMMO + n)));
    }
    move_b(absl(CURRENT_ARMY_NUMBER), disp(6, unit::ARMY));
    bset(imm(7), disp(6, unit::STATUS));
    andi_b(0x9F, disp(6, unit::FLAGS));
    bclr(imm(4), disp(6, unit::FLAGS));
    move_l(an(5), absl(CURRENT_UNIT_TYPE));
    KIT_CALL(0x00FD56, jsr(EA_ABSL), 0x01280A); // mark_unit_visibility
    KIT_CALL(0x00FD5C, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_RTS();
}

// $00FD64: the computer's entry: the unit created, the view on it and the status panel drawn.
void create_unit_and_refresh()
{
    KIT_CALL(0x00FD64, bsr_w, 0x00FC96); // create_unit
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00FD6C, bsr_w, 0x008FD0); // view_centre_on_unit_redraw
    KIT_CALL(0x00FD70, bsr_w, 0x009A52); // status_panel_draw
    KIT_RTS();
}
