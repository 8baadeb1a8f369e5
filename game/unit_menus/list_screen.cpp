// The list screen driver: the deployment classes the cursor cell admits, the army's off-map
// units of those classes, and the list menu over the map.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_list_builder.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

// $00F708: the list menu for the cursor cell; a chosen item's handler takes over by a jump.
void open_list_screen()
{
    move_b(ram(CURSOR_COLUMN), dn(1));
    add_b(ram(ORIGIN_COLUMN), dn(1));
    move_b(ram(ORIGIN_ROW), dn(2));
    add_b(ram(CURSOR_ROW), dn(2));
    KIT_CALL(0x00F718, bsr_w, 0x0101A8); // compute_deployment_mask
    if (bcc_w(EQ))
        KIT_TAIL(0x00F78C); // return_stub: nothing admitted
    move_b(dn(0), ram(DEPLOY_MASK));
    clr_b(ram(MENU_ITEM_BITS));
    KIT_CALL(0x00F728, bsr_w, 0x0105A4); // build_off_map_unit_list
    tst_w(ram(WORK_LIST_COUNT));
    if (!bcc(EQ))
        bset(imm(1), ram(MENU_ITEM_BITS));
    at(0x00F738);
    KIT_CALL(0x00F738, jsr(EA_ABSL), 0x0125EE); // count_current_army_free_slots
    tst_b(dn(0));
    if (!bcc(EQ))
        bset(imm(2), ram(MENU_ITEM_BITS));
    at(0x00F748);
    tst_b(ram(MENU_ITEM_BITS));
    if (bcc_w(EQ))
        KIT_TAIL(0x0126B4); // msg_0EF92E: nothing to offer
    lea(absl(LIST_MENU_TITLE), 1);
    lea(pcdisp(LIST_MENU_ITEMS), 0);
    KIT_CALL(0x00F75A, bsr_w, 0x00F78E); // show_menu_screen
    if (bcc(EQ))
        KIT_TAIL(0x00F766); // menu_object_hide
    clr_b(ram(MENU_OBJECT_ACTIVE));
    jmp(ind(0));
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $0101A8: D0.w := the deployment classes admitted at column D1.b, row D2.b.
void compute_deployment_mask()
{
    tst_b(ram(EDIT_MODE));
    if (!bcc(EQ)) {
        moveq(15, 0);
        KIT_RTS();
    }
    at(0x0101B2);
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x0101B6, jsr(EA_ABSL), 0x019B26); // map_terrain_at
    movem_l_from(postinc(7), D(1, 2));
    moveq(0, 6);
    move_b(dn(2), dn(6));
    lsl_w(6, 6);
    add_b(dn(1), dn(6));
    lea(ram(MAP_CELLS), 6);
    adda_w(dn(6), 6);
    // The distance to the army's home cell.
    movem_l_to(static_cast<uint16_t>(D(0, 0) | A(6, 6)), predec(7));
    movea_l(ram(CURRENT_ARMY), 6);
    move_b(disp(6, army::HOME_ROW), dn(4));
    move_b(disp(6, army::HOME_COLUMN), dn(3));
    KIT_CALL(0x0101DE, bsr_w, 0x00F53A); // hex_distance
    movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 0) | A(6, 6)));
    moveq(0, 6);
    cmpi_b(6, dn(1));
    if (bcc(CC))
        goto done;
    // Next to the home cell, classes 0 and 1 unless the terrain is excluded.
    cmpi_b(1, dn(1));
    if (!bcc(HI)) {
        move_w(dn(0), dn(1));
        lea(pcdisp(HOME_EXCLUSIONS), 0);
        KIT_CALL(0x0101FA, bsr_w, 0x00842C); // find_byte
        tst_w(dn(0));
        if (!bcc(PL))
            moveq(3, 6);
    }
    // The army's own sites.
    at(0x010204);
    move_b(ind(6), dn(2));
    sub_b(ram(CURRENT_ARMY_NUMBER), dn(2));
    cmpi_b(SITE_HOME, dn(2));
    if (bcc(EQ))
        goto classes_0_1;
    cmpi_b(SITE_PORT, dn(2));
    if (bcc(EQ))
        goto classes_0_1;
    cmpi_b(SITE_CLASS_2, dn(2));
    if (bcc(EQ))
        goto class_2;
    cmpi_b(SITE_CLASS_3, dn(2));
    if (bcc(NE))
        goto done;
    bset(imm(3), dn(6));
    bra();
    goto done;
class_2:
    at(0x010228);
    bset(imm(2), dn(6));
    bra();
    goto done;
classes_0_1:
    at(0x01022E);
    moveq(3, 6);
done:
    at(0x010230);
    move_w(dn(6), dn(0));
    KIT_RTS();
}

// $0105A4: the WorkList of the army's off-map units whose class the deployment mask admits.
void build_off_map_unit_list()
{
    unit_menus::build_unit_list<0x0105C4, 0x0105F0, 0x0105FC>([] {
        cmpi_b(0xFE, ind(0));
        if (bcc(NE))
            return false;
        move_w(disp(0, unit::TYPE), dn(6));
        mulu(imm(unit_type::SIZE), 6);
        lea(absl(unit_type::TABLE), 2);
        adda_l(dn(6), 2);
        move_b(disp(2, 24), dn(6));
        andi_b(3, dn(6));
        btst(dn(6), absl(DEPLOY_MASK));
        return !bcc(EQ);
    });
}
