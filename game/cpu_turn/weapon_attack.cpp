// The weapon attack pass: units whose first weapon is a site weapon move onto the free sites of
// enemy armies and start the attack order there, or travel towards them through the executor.
#include "game/cpu_turn/construction_routines.h"
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/cpu_turn/pass_walk.h"

using namespace kit;
using namespace cpu_turn_ram;
using namespace construction_ram;

namespace {
constexpr uint32_t ARMY_ALLIANCE_TEST = 0x01ABB4;
constexpr uint32_t ATTACK_ORDER_START = 0x00AE40;
constexpr uint32_t MODE_BYTE = 16;   // UnitTypeRecord b: bits 5-6 the mode value
constexpr uint32_t MODE_USABLE = 10; // WeaponRecord: 4 b by mode value
constexpr uint32_t REACH_NIBBLE = 9; // WeaponRecord b
constexpr uint8_t SITE_CLASS_BEST = 4;
} // namespace

// $01C94A: the weapon attack pass over the army's units.
void army_pass_attack_weapon()
{
    pass_walk::start();
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01C956, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            goto next;
        KIT_CALL(0x01C95E, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01C962, bsr_w, 0x01CA2E); // unit_weapon_usable
        tst_b(dn(0));
        if (bcc(EQ))
            goto next;
        cmpi_b(1, ram(WEATHER_SHOWN));
        if (bcc(HI))
            goto next;
        KIT_CALL(0x01C972, bsr_w, 0x01FAD0); // set_current_unit
        moveq(ACTION_WEAPON_ATTACK, 0);
        KIT_CALL(0x01C978, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01C97C, bsr_w, 0x01C9B8); // mark_enemy_site_cells
        KIT_CALL(0x01C980, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01C984, bsr_w, 0x01F36C); // pick_destination_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (!bcc(EQ))
            KIT_CALL(0x01C992, bsr_w, 0x01CA7E); // move_then_attack_order
    next:
        at(0x01C996);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
    } while (pass_walk::next(false));
    KIT_RTS();
}

// $01C9B8: the free sites of armies neither own nor allied scored by their terrain class (class
// 4 as 250, the acting unit's own cell 255) in $FF3000; occupied cells cleared.
void mark_enemy_site_cells()
{
    KIT_CALL(0x01C9B8, bsr_w, 0x01F6B0); // clear_work_map_3000
    lea(absl(MAP_CELLS), 1);
    lea(absl(SCORE_MAP), 2);
    moveq(0, 7);
    uint32_t head = here();
    do {
        at(head);
        moveq(0, 0);
        move_b(ind(1), dn(0));
        KIT_CALL(0x01C9CE, bsr_w, 0x020226); // terrain_entry_of_code
        lea(absl(TERRAIN_CLASSES), 3);
        move_b(index(3, 0, xd_w(0)), dn(4));
        move_b(dn(4), dn(0));
        lsr_b(4, 0);
        cmpi_b(8, dn(0));
        if (bcc(CC))
            goto next;
        cmp_b(ram(AI_ARMY), 0);
        if (bcc(EQ))
            goto next;
        KIT_CALL(0x01C9EE, jsr(EA_ABSL), ARMY_ALLIANCE_TEST);
        if (bcc(NE))
            goto next;
        andi_b(0x0F, dn(4));
        move_b(dn(4), ind(2));
        cmpi_b(SITE_CLASS_BEST, dn(4));
        if (!bcc(NE))
            move_b(imm(250), ind(2));
        moveq(0, 2);
        moveq(0, 1);
        move_b(ind(0), dn(2));
        move_b(disp(0, unit::COLUMN), dn(1));
        KIT_CALL(0x01CA10, bsr_w, 0x01F8EA); // map_cell_index
        cmp_w(dn(7), 1);
        if (!bcc(NE))
            move_b(imm(0xFF), ind(2));
    next:
        at(0x01CA1C);
        addq_l(1, an(1));
        addq_l(1, an(2));
        addq_w(1, dn(7));
        cmpi_w(WORK_MAP_SIZE, dn(7));
    } while (bcc(CS));
    KIT_CALL(0x01CA28, bsr_w, 0x02026A); // clear_cells_of_visible_units
    KIT_RTS();
}

// $01CA2E: D0 = 1 (Z clear) when weapon slot 1 of the unit at A0 (type A6) is a site weapon with
// ammunition, usable in the type's mode; A2 its WeaponRecord.
void unit_weapon_usable()
{
    auto refuse = [] {
        at(0x01CA7A);
        moveq(0, 0);
        KIT_RTS();
    };
    tst_b(disp(0, unit::AMMO));
    if (bcc(EQ))
        return refuse();
    move_w(disp(6, ai_type::WEAPONS), dn(0));
    KIT_CALL(0x01CA38, bsr_w, 0x020124); // weapon_record
    moveq(0, 0);
    move_b(disp(6, MODE_BYTE), dn(0));
    andi_b(0x60, dn(0));
    lsr_b(5, 0);
    tst_b(index(2, MODE_USABLE, xd_w(0)));
    if (bcc(EQ))
        return refuse();
    for (int16_t k = 2; k <= 6; ++k) {
        tst_b(disp(2, k));
        if (bcc(NE))
            return refuse();
    }
    move_b(disp(2, REACH_NIBBLE), dn(0));
    andi_b(0x0F, dn(0));
    if (bcc(EQ))
        return refuse();
    moveq(1, 0);
    KIT_RTS();
}

// $01CA7E: the unit moves onto the chosen site and starts the attack order there; the planning
// variant hands it to the executor.
void move_then_attack_order()
{
    bool ended;
    pass_walk::chosen_cell_or_executor(ended);
    if (ended)
        return;
    move_w(ram(AI_DEST), dn(0));
    cmp_w(ram(AI_START_ROW), 0);
    if (!bcc(EQ)) {
        KIT_CALL(0x01CAA0, bsr_w, 0x01FA56); // move_unit_to_destination
        tst_b(dn(0));
        if (!bcc(NE)) {
            KIT_CALL(0x01CAA8, bsr_w, 0x0204D0); // update_screen_after_action
            KIT_RTS();
            return;
        }
    }
    at(0x01CAAE);
    KIT_CALL(0x01CAAE, jsr(EA_ABSL), ATTACK_ORDER_START);
    KIT_RTS();
}
