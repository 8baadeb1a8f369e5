// Construction: raising the value of the site under a unit step by step, the construction
// items that rewrite a terrain code for a price, their common endings, and the computer army's
// entries to both.
#include "game/orders/orders_ram.h"
#include "game/orders/orders_routines.h"

using namespace kit;
using namespace orders_ram;

namespace {
constexpr uint32_t REINFORCE_TITLE_PLACE = 0xFFE216;
constexpr uint8_t VALUE_MOST = 250;
constexpr uint8_t NEW_SITE_VALUE = 50;
constexpr uint8_t STEP_PRICE = 10;

// The start of every construction item: A5 := the current ArmyRecord; funds below `price`
// refuse (true, the refusal's tail made), else the price is charged.
bool charge_refused(uint32_t price)
{
    movea_l(absl(CURRENT_ARMY), 5);
    cmpi_l(price, ind(5));
    if (bcc_w(CS))
        return true;
    subi_l(price, ind(5));
    return false;
}
} // namespace

#define BUILD_CHARGE(price)                                                                     \
    do {                                                                                        \
        if (charge_refused(price))                                                              \
            KIT_TAIL(0x00D130); /* msg_0EF86B_order_menu */                                     \
    } while (0)

// $00BB1A: the menu of the steps that raise the value of the site under the unit in hand.
void site_reinforce_menu()
{
    KIT_CALL(0x00BB1A, bsr_w, 0x00A1B4); // unit_map_cell
    KIT_CALL(0x00BB1E, bsr_w, 0x00BBDA); // construction_level_list
    tst_l(dn(7));
    if (bcc_w(MI))
        KIT_TAIL(0x00D130); // msg_0EF86B_order_menu: funds below 10
    tst_w(ram(WORK_LIST));
    if (bcc_w(EQ))
        KIT_TAIL(0x00D114); // msg_0EF842: no step fits
    move_l(an(1), predec(7));
    // Window record n, n the last step tried.
    move_w(dn(7), dn(0));
    mulu(imm(6), 0);
    lea(absl(WINDOW_MAPS), 6);
    adda_w(dn(0), 6);
    move_w(ind(6), ram(WINDOW_MAP));
    movea_l(disp(6, 2), 0);
    lea(ram(WINDOW_TILES), 1);
    moveq(0, 0);
    KIT_CALL(0x00BB4E, jsr(EA_ABSL), 0x005C60); // decomp_tilemap
    move_l(imm(0x01831F0A), ram(MENU_WINDOW_POSITION));
    move_w(imm(16), ram(TEXT_TILE_WORD));
    lea(absl(REINFORCE_TITLE), 0);
    lea(ram(REINFORCE_TITLE_PLACE), 1);
    KIT_CALL(0x00BB6C, jsr(EA_ABSL), 0x008128); // print_pstring_glyphs
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(1), ram(MENU_FIRST));
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TILE_WORD));
    lea(ram(MENU_CURSOR_OBJECT), 0);
    move_w(imm(164), disp(0, O_X));
    move_w(imm(144), disp(0, O_Y));
    lea(absl(REINFORCE_ITEMS), 0);
    KIT_CALL(0x00BB9A, jsr(EA_ABSL), 0x007C4E); // menu_build
    KIT_CALL(0x00BBA0, jsr(EA_ABSL), 0x007D5E); // menu_clear_list_pointer
    KIT_CALL(0x00BBA6, jsr(EA_ABSL), 0x007D64); // menu_run
    if (!bcc(NE)) {
        move_b(imm(0), ram(MENU_CURSOR_ACTIVE));
        movea_l(postinc(7), 1);
        bra_w();
        KIT_TAIL(0x00B88C); // unit_order_menu
    }
    at(0x00BBBA);
    move_b(imm(0), ram(MENU_CURSOR_ACTIVE));
    moveq(0, 0);
    move_w(ind(1), dn(0));
    divu(imm(STEP_PRICE), 0, 0x00BBC4);
    movea_l(postinc(7), 1);
    bra_w();
    KIT_TAIL(0x00BC74); // construction_build_level
}

// $00BBDA: A0 = a MapCells byte: the WorkList of the steps the army can pay, each {cost, value
// after it}, up to the unit's strength; D7 = the last step tried, or -1 for funds below 10;
// A1 = the cell's value byte.
void construction_level_list()
{
    KIT_CALL(0x00BBDA, jsr(EA_ABSL), 0x00CA00); // cell_terrain_value
    movea_l(absl(CURRENT_ARMY), 2);
    cmpi_l(STEP_PRICE, ind(2));
    if (!bcc(CC)) {
        moveq(-1, 7);
        KIT_RTS();
    }
    at(0x00BBF2);
    movea_l(absl(CURRENT_UNIT), 0);
    lea(absl(WORK_LIST), 5);
    lea(absl(WORK_LIST + 4), 6);
    move_w(imm(4), disp(5, 2));
    move_w(imm(0), ind(5));
    moveq(0, 7);
    move_b(disp(0, unit::STATUS), dn(3));
    andi_b(unit::STATUS_STRENGTH, dn(3));
    do {
        at(0x00BC18);
        addq_w(1, dn(7));
        move_w(dn(7), dn(5));
        mulu(imm(5), 5);
        add_b(dn(1), dn(5));
        if (bcc(CS))
            break;
        cmpi_b(0xFF, dn(5));
        if (bcc(EQ))
            break;
        move_w(dn(7), dn(2));
        mulu(imm(STEP_PRICE), 2);
        cmp_l(ind(2), 2);
        if (bcc(HI))
            break;
        cmpi_b(VALUE_MOST + 1, dn(5));
        if (!bcc(CS))
            move_b(imm(VALUE_MOST), dn(5));
        at(0x00BC3E);
        move_w(dn(2), ind(6));
        move_w(dn(5), disp(6, 2));
        addq_l(4, an(6));
        addq_w(1, absl(WORK_LIST));
        cmp_b(dn(3), 7);
    } while (bcc(CS));
    at(0x00BC50);
    KIT_RTS();
}

// $00BC52: the draw routine of a step's entry: its cost, a cell's gap, the value after it.
void construction_entry_print()
{
    move_l(an(0), predec(7));
    moveq(0, 1);
    move_w(ind(0), dn(1));
    moveq(2, 3);
    KIT_CALL(0x00BC5A, jsr(EA_ABSL), 0x008338); // print_number_glyphs
    movea_l(postinc(7), 0);
    addq_l(2, an(1));
    moveq(0, 1);
    move_w(disp(0, 2), dn(1));
    moveq(2, 3);
    KIT_CALL(0x00BC6C, jsr(EA_ABSL), 0x008338); // print_number_glyphs
    KIT_RTS();
}

// $00BC74: D0.w = n steps on the value byte at A1: n experience, 10n funds, the value climbing
// 2 at a time on the panel to min(value + 5n, 250); then the common ending.
void construction_build_level()
{
    move_l(an(1), predec(7));
    movea_l(ram(CURRENT_UNIT), 2);
    add_b(dn(0), disp(2, unit::EXPERIENCE));
    KIT_CALL(0x00BC7E, jsr(EA_ABSL), 0x00DFF8); // unit_experience_cap
    movea_l(ram(CURRENT_ARMY), 6);
    mulu(imm(STEP_PRICE), 0);
    sub_l(dn(0), ind(6));
    move_l(dn(0), predec(7));
    KIT_CALL(0x00BC90, jsr(EA_ABSL), 0x00A0EE); // status_panel_frame_draw
    KIT_CALL(0x00BC96, bsr_w, 0x009A52);        // status_panel_draw
    move_l(postinc(7), dn(0));
    lsr_w(1, 0);
    movea_l(postinc(7), 1);
    moveq(0, 1);
    move_b(ind(1), dn(1));
    add_b(dn(1), dn(0));
    cmpi_b(VALUE_MOST + 1, dn(0));
    if (!bcc(CS))
        move_b(imm(VALUE_MOST), dn(0));
    do {
        at(0x00BCB0);
        addq_b(2, ind(1));
        movem_l_to(static_cast<uint16_t>(D(0, 0) | A(1, 1)), predec(7));
        KIT_CALL(0x00BCB6, bsr_w, 0x009A52); // status_panel_draw
        movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 0) | A(1, 1)));
        cmp_b(ind(1), 0);
    } while (bcc(HI));
    move_b(dn(0), ind(1));
    bra_w();
    KIT_TAIL(0x00BEEE); // build_order_done
}

// $00BCC8: 400 funds: the unit's cell becomes code 46.
void build_code46()
{
    BUILD_CHARGE(400);
    move_b(imm(46), ind(6));
    jmp(absl(0x00BEEE));
    KIT_TAIL(0x00BEEE); // build_order_done
}

// $00BCE8: 100 funds: code 1.
void build_code1()
{
    BUILD_CHARGE(100);
    move_b(imm(1), ind(6));
    jmp(absl(0x00BEEE));
    KIT_TAIL(0x00BEEE);
}

// $00BD08: 150 funds: the cell's code exchanged between the two swap lists (searched in the
// first for country 2, in the second for the others).
void build_code_swap()
{
    BUILD_CHARGE(150);
    moveq(0, 1);
    move_b(ind(6), dn(1));
    lea(absl(SWAP_LIST_A), 0);
    lea(absl(SWAP_LIST_B), 1);
    move_b(disp(5, army::COUNTRY), dn(0));
    cmpi_b(COUNTRY_ALT, dn(0));
    if (!bcc(EQ))
        exg(areg(0), areg(1));
    at(0x00BD3A);
    KIT_CALL(0x00BD3A, jsr(EA_ABSL), 0x00842C); // find_byte
    // Mend: a code in neither list keeps the cell as it is (the index -1 would write the byte
    // before the other list).
    if (d_w(0) == 0xFFFF) {
        (void)read(resolve(index(1, 0, xd_w(0)), B), B);
        charge(timing::move(EA_INDEX, EA_IND, B), 4);
    } else
        move_b(index(1, 0, xd_w(0)), ind(6));
    jmp(absl(0x00BEEE));
    KIT_TAIL(0x00BEEE);
}

// $00BD52: 100 funds: code 56.
void build_code56()
{
    BUILD_CHARGE(100);
    move_b(imm(56), ind(6));
    jmp(absl(0x00BEEE));
    KIT_TAIL(0x00BEEE);
}

// $00BD7A: the repair of the neighbouring cell D1 (column), D2 (row): a cell of site kind $D,
// 300 funds, its code from the repair table (the other table for country 2); its value 50.
void build_repair_adjacent()
{
    andi_w(0xFF, dn(2));
    lsl_w(6, 2);
    add_b(dn(1), dn(2));
    lea(absl(MAP_CELLS_SIGN_EXTENDED), 6);
    adda_w(dn(2), 6);
    moveq(0, 0);
    move_b(ind(6), dn(0));
    lea(absl(TERRAIN_SITE_TABLE), 0);
    move_b(index(0, 0, xd_w(0)), dn(3));
    andi_b(0xF0, dn(3));
    cmpi_b(0xD0, dn(3));
    if (bcc_w(NE))
        KIT_TAIL(0x00D122); // msg_0EF853
    BUILD_CHARGE(300);
    move_b(pcindex(REPAIR_CODES, xd_w(0)), ind(6));
    cmpi_b(COUNTRY_ALT, disp(5, army::COUNTRY));
    if (!bcc(NE))
        move_b(pcindex(REPAIR_CODES_ALT, xd_w(0)), ind(6));
    at(0x00BDCA);
    jmp(absl(0x00BEE0));
    KIT_TAIL(0x00BEE0); // build_site_value_reset
}

// $00BE5C: 100 funds: code 3.
void build_code3()
{
    BUILD_CHARGE(100);
    move_b(imm(3), ind(6));
    jmp(absl(0x00BEEE));
    KIT_TAIL(0x00BEEE);
}

// $00BE7C: 500 funds: the unit's cell becomes an army site (9, 26 or 18 from codes 51, 68 and 52,
// 36 from any other, plus the army number) of value 50.
void build_army_site()
{
    BUILD_CHARGE(500);
    moveq(0, 0);
    move_b(ind(6), dn(0));
    cmpi_b(51, dn(0));
    if (!bcc(NE)) {
        move_b(imm(9), ind(6));
        bra();
        goto add;
    }
    at(0x00BEA2);
    cmpi_b(68, dn(0));
    if (!bcc(NE)) {
        move_b(imm(26), ind(6));
        bra();
        goto add;
    }
    at(0x00BEAE);
    cmpi_b(52, dn(0));
    if (!bcc(NE)) {
        move_b(imm(18), ind(6));
        bra();
        goto add;
    }
    at(0x00BEBA);
    move_b(imm(36), ind(6));
add:
    at(0x00BEBE);
    moveq(0, 0);
    move_b(absl(CURRENT_ARMY_NUMBER), dn(0));
    add_b(dn(0), ind(6));
    jmp(absl(0x00BEE0));
    KIT_TAIL(0x00BEE0); // build_site_value_reset
}

// $00BEE0: A6 = a newly made site's cell: its value 50, then the common ending.
void build_site_value_reset()
{
    movea_l(an(6), 0);
    clr_b(ram(CURSOR_STATE));
    KIT_CALL(0x00BEE6, bsr_w, 0x00CA00); // cell_terrain_value
    move_b(imm(NEW_SITE_VALUE), ind(1));
    at(0x00BEEE);
    KIT_TAIL(0x00BEEE); // build_order_done
}

// $00BEEE: the end of every construction: one use of the equipment, the acted bit, 10 supply
// (not below 0), the view on the unit and the end of its action.
void build_order_done()
{
    clr_b(ram(CURSOR_STATE));
    movea_l(ram(CURRENT_UNIT), 6);
    move_w(ram(EQUIPMENT_SLOT), dn(0));
    subq_b(1, index(6, unit::AMMO, xd_w(0)));
    bset(imm(7), disp(6, unit::STATUS));
    subi_b(10, disp(6, unit::SUPPLY));
    if (!bcc(CC))
        clr_b(disp(6, unit::SUPPLY));
    at(0x00BF10);
    movea_l(an(6), 0);
    KIT_CALL(0x00BF12, jsr(EA_ABSL), 0x008FDE); // view_centre_on_unit
    KIT_CALL(0x00BF18, jsr(EA_ABSL), 0x00C6AC); // unit_action_finish_entry
    clr_b(ram(CURSOR_STATE));
    KIT_RTS();
}

// $00BF24: the computer army's construction of kind D0.w: D0 = 1 when the army cannot pay its
// price, else the kind's item routine with A6 = the builder's cell and D5 = the price.
void construction_execute()
{
    clr_w(ram(EQUIPMENT_SLOT));
    move_w(dn(0), dn(6));
    add_w(dn(6), dn(6));
    moveq(0, 5);
    lea(absl(CONSTRUCTION_COSTS), 0);
    move_w(index(0, 0, xd_w(6)), dn(5));
    movea_l(absl(CURRENT_ARMY), 6);
    cmp_l(ind(6), 5);
    if (bcc_w(HI))
        KIT_TAIL(0x00BF8E); // return_d0_one
    movea_l(absl(CURRENT_UNIT), 6);
    cell_index_of(6, 6);
    lea(absl(MAP_CELLS_SIGN_EXTENDED), 6);
    adda_w(dn(6), 6);
    lsl_w(2, 0);
    lea(absl(CONSTRUCTION_ROUTINES), 1);
    movea_l(index(1, 0, xd_w(0)), 1);
    jmp(ind(1));
    KIT_TAIL_COMPUTED(areg(1)); // the kind's item routine
}

// $00BF66: the standing build order: the highest step the army can pay on the builder's site.
// D0 = 0 built, 1 nothing to build, 2 funds below 10.
void build_order_auto()
{
    movea_l(ram(CURRENT_UNIT), 6);
    cell_index_of(6, 6);
    lea(absl(MAP_CELLS_SIGN_EXTENDED), 0);
    adda_w(dn(6), 0);
    KIT_CALL(0x00BF78, bsr_w, 0x00BBDA); // construction_level_list
    subq_w(1, dn(7));
    if (bcc(MI))
        KIT_TAIL(0x00BF92); // return_d0_two
    move_w(ram(WORK_LIST), dn(0));
    if (bcc(EQ))
        KIT_TAIL(0x00BF8E); // return_d0_one
    KIT_CALL(0x00BF86, bsr_w, 0x00BC74); // construction_build_level
    moveq(0, 0);
    KIT_RTS();
}

// $00BF8E, $0088BE: D0 := 1.
void return_d0_one()
{
    moveq(1, 0);
    KIT_RTS();
}

// $00BF92: D0 := 2.
void return_d0_two()
{
    moveq(2, 0);
    KIT_RTS();
}
