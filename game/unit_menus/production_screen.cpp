// The production list screen: the types the army may buy for the cursor cell, with its funds
// and free slots; a purchase through the list item's handler, a type's data page by the
// second confirm button.
#include "game/kit/kit.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"

using namespace kit;
using namespace unit_menus_ram;

namespace {
constexpr uint32_t PRINT_PSTRING_BIG = 0x008166;
constexpr uint32_t PRINT_NUMBER_BIG = 0x0083AC;
constexpr uint32_t PRODUCTION_ITEMS = 0x00FA4E;
} // namespace

// $00F8BA: the list cursor object over six solid tiles, and the WorkList of the types offered
// in ProductionSlots whose deployment class is in the mask D0.
void build_type_list()
{
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x69800000), absl(0xC00004));
    lea(absl(0xC00000), 5);
    move_w(imm(95), dn(7));
    do {
        at(0x00F8D2);
        move_w(imm(0xCCCC), ind(5));
    } while (dbf(7));
    move_b(imm(1), ram(DISPLAY_READY));
    lea(absl(LIST_CURSOR_OBJECT), 0);
    move_w(imm(332), disp(0, 10));
    move_w(imm(0), disp(0, 6));
    move_w(imm(2), disp(0, 4));
    move_b(imm(1), disp(0, 8));
    move_w(absl(TEXT_TILE_WORD), absl(MENU_TILE_WORD));
    lea(ram(WORK_LIST), 5);
    lea(ram(PRODUCTION_SLOTS), 4);
    lea(ram(WORK_LIST_ENTRIES), 6);
    move_w(imm(4), disp(5, 2));
    clr_w(ind(5));
    move_w(imm(63), dn(7));
    do {
        at(0x00F920);
        move_w(ind(4), dn(6));
        if (bcc(MI))
            goto next;
        mulu(imm(unit_type::SIZE), 6);
        lea(absl(unit_type::TABLE), 2);
        adda_l(dn(6), 2);
        move_b(disp(2, 24), dn(6));
        andi_w(3, dn(6));
        btst(dn(6), dn(0));
        if (bcc(EQ))
            goto next;
        move_l(an(2), postinc(6));
        addq_w(1, ind(5));
    next:
        at(0x00F940);
        addq_w(8, an(4));
    } while (dbf(7));
    KIT_RTS();
}

// $00F948: the production list screen for the cursor cell.
void open_production_screen()
{
    KIT_CALL(0x00F948, jsr(EA_ABSW), 0x007D5E); // menu_clear_list_pointer
    bool no_free_slot = false;
    for (;;) {
        at(0x00F94C);
        KIT_CALL(0x00F94C, bsr_w, 0x00F81C); // draw_window_backdrop
        static constexpr uint32_t headings[4][2] = {
            {0x0EF257, PLANE_A + 0xB84}, {0x0EF25E, PLANE_A + 0xBA2}, {0x0EF266, PLANE_A + 0xC84},
            {0x0EF26B, PLANE_A + 0xCBA}};
        for (uint32_t k = 0; k < 4; ++k) {
            lea(absl(headings[k][0]), 0);
            lea(absl(headings[k][1]), 1);
            KIT_CALL(0x00F95C + 16 * k, bsr_w, PRINT_PSTRING_BIG);
        }
        // The class marks of the cell: classes 1, 2 and 3 (class 0 has none).
        lea(ram(PLANE_A + 0xC90), 1);
        btst(imm(1), ram(DEPLOY_MASK));
        if (!bcc(EQ)) {
            lea(absl(0x0EF274), 0);
            KIT_CALL(0x00F9A2, bsr_w, PRINT_PSTRING_BIG);
            addq_w(2, an(1));
        }
        at(0x00F9A8);
        btst(imm(2), ram(DEPLOY_MASK));
        if (!bcc(EQ)) {
            lea(absl(0x0EF270), 0);
            KIT_CALL(0x00F9B6, bsr_w, PRINT_PSTRING_BIG);
            addq_w(2, an(1));
        }
        at(0x00F9BC);
        btst(imm(3), ram(DEPLOY_MASK));
        if (!bcc(EQ)) {
            lea(absl(0x0EF27A), 0);
            KIT_CALL(0x00F9CA, bsr_w, PRINT_PSTRING_BIG);
        }
        // Funds and free slots.
        at(0x00F9CE);
        movea_l(ram(CURRENT_ARMY), 0);
        move_l(ind(0), dn(1));
        moveq(5, 3);
        lea(ram(PLANE_A + 0xBB2), 1);
        KIT_CALL(0x00F9DA, bsr_w, PRINT_NUMBER_BIG);
        KIT_CALL(0x00F9DE, bsr_w, 0x0125EE); // count_current_army_free_slots
        no_free_slot = d_w(0) == 0;
        moveq(0, 1);
        move_b(dn(0), dn(1));
        moveq(1, 3);
        lea(ram(PLANE_A + 0xCC2), 1);
        KIT_CALL(0x00F9EC, bsr_w, PRINT_NUMBER_BIG);
        clr_b(ram(COST_WARNING_OFF));
        move_b(ram(DEPLOY_MASK), dn(0));
        KIT_CALL(0x00F9F8, bsr_w, 0x00F8BA); // build_type_list
        lea(pcdisp(PRODUCTION_ITEMS), 0);
        KIT_CALL(0x00FA00, jsr(EA_ABSW), 0x007C4E); // menu_build
        for (;;) {
            at(0x00FA04);
            KIT_CALL(0x00FA04, jsr(EA_ABSW), 0x007D6A); // menu_run_at
            if (bcc(EQ))
                goto leave;
            if (!bcc(PL)) {
                // The second confirm button: the type's data page, then the screen again.
                move_l(an(0), dn(6));
                if (bcc(EQ))
                    continue;
                move_l(ind(1), ram(CURRENT_UNIT_TYPE));
                movea_l(ram(FREE_SLOT), 6);
                move_l(an(6), ram(CURRENT_UNIT));
                // Mend: without a free slot $FFCD42 names a slot that may be in use again; its
                // flags are left alone.
                if (!no_free_slot)
                    andi_b(0x9F, disp(6, unit::FLAGS));
                else
                    charge(timing::op_imm(EA_DISP, B), length::immediate(EA_DISP, B));
                KIT_CALL(0x00FA22, bsr_w, 0x00CC7C); // type_info_screen
                bra_w();
                break;
            }
            // A plain choice: bought through the item's handler when the funds cover the cost.
            at(0x00FA2A);
            movea_l(ind(1), 6);
            moveq(0, 1);
            move_b(disp(6, unit_type::STRENGTH_SIGHT), dn(1));
            andi_b(unit::STATUS_STRENGTH, dn(1));
            mulu(disp(6, unit_type::PRICE), 1);
            movea_l(ram(CURRENT_ARMY), 2);
            cmp_l(ind(2), 1);
            if (bcc(HI))
                continue;
            // Mend: without a free slot the purchase is refused like one beyond the funds (the
            // handler would fill the stale slot $FFCD42, a live unit's record).
            if (no_free_slot)
                continue;
            KIT_CALL_COMPUTED(0x00FA42, jsr(EA_IND), m68k_regs.a[0]);
            goto leave;
        }
    }
leave:
    at(0x00FA44);
    clr_b(ram(LIST_CURSOR_ACTIVE));
    KIT_CALL(0x00FA48, bsr_w, 0x009F38); // map_screen_setup
    KIT_RTS();
}
