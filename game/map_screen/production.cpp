// The production screen of each army's turn (new unit types granted, offered or adopted
// against the funds), its offer window with the two-item menu, and the animation of the kind's
// list making room for the new type.
#include "game/kit/kit.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/production_kit.h"
#include "game/map_screen/map_screen_routines.h"

using namespace kit;
using namespace map_screen_ram;

namespace {
constexpr uint16_t SAVED_AROUND_WINDOW = D(1, 1) | D(5, 5) | D(7, 7) | A(2, 2) | A(4, 6);
constexpr uint16_t SAVED_AROUND_BUILD = D(7, 7) | A(2, 2) | A(4, 4) | A(6, 6);
} // namespace

// $0093FC: walks the 690 unit types; those the campaign may now introduce to the current army
// are granted, offered to the player, or adopted by a computer army.
void production_screen()
{
    movea_l(ram(CURRENT_ARMY), 3);
    moveq(0, 0);
    move_b(disp(3, army::COUNTRY), dn(0));
    mulu(imm(KIND_ROW), 0);
    lea(absl(KIND_POSITION_COUNTS), 2);
    adda_w(dn(0), 2);
    lea(absl(unit_type::TABLE), 4);
    lea(absl(DEV_RECORDS), 6);
    moveq(0, 7);
    do {
        at(0x009420);
        move_w(dn(7), dn(0));
        KIT_CALL(0x009422, bsr_w, 0x009A06); // unit_type_avail_get
        enum { NEXT, ADOPT, OFFER } road = NEXT;
        do {
            tst_w(dn(0));
            if (bcc_w(NE))
                break;
            // The builder group must admit the army's country.
            moveq(0, 0);
            move_b(disp(6, dev::BUILDER), dn(0));
            lsl_w(2, 0);
            lea(absl(BUILDER_MASKS), 5);
            move_l(index(5, 0, xd_w(0)), dn(1));
            movea_l(ram(CURRENT_ARMY), 3);
            move_b(disp(3, army::COUNTRY), dn(0));
            btst(dn(0), dn(1));
            if (bcc_w(EQ))
                break;
            // Its month has come.
            move_w(absl(DATE), dn(0));
            cmp_w(disp(6, dev::DATE), 0);
            if (bcc_w(CS))
                break;
            // A chance of 1 in (29 - day); the divisor is 1 to 28 here.
            moveq(29, 0);
            sub_b(ram(DATE_DAY), dn(0));
            if (bcc_w(LE))
                break;
            moveq(0, 1);
            move_w(absl(RANDOM_HIGH), dn(1));
            divu(dn(0), 1, 0x00946C);
            swap(1);
            tst_w(dn(1));
            if (bcc_w(NE))
                break;
            if (!map_screen::kind_permitted(0, 1, 5))
                break;
            // The prerequisite type, if any, is introduced.
            move_w(disp(6, dev::PREREQUISITE), dn(0));
            if (!bcc(MI)) {
                KIT_CALL(0x009492, bsr_w, 0x009A06); // unit_type_avail_get
                cmpi_w(1, dn(0));
                if (!bcc(EQ)) {
                    cmpi_w(3, dn(0));
                    if (bcc_w(NE))
                        break;
                }
            }
            // Every bit of the campaign mask is set in the campaign byte.
            at(0x0094A4);
            move_b(disp(6, dev::CAMPAIGN_MASK), dn(0));
            move_b(dn(0), dn(1));
            and_b(ram(CAMPAIGN_BYTE), dn(1));
            cmp_b(dn(0), 1);
            if (bcc_w(NE))
                break;
            // A negative level is granted outright.
            move_b(ind(6), dn(2));
            if (bcc_w(MI)) {
                road = ADOPT;
                break;
            }
            // q: the position from the level above the kind's position 0.
            moveq(0, 5);
            move_b(disp(4, unit_type::KIND), dn(5));
            if (!map_screen::level_above_position_0(5, 2, 0, 0x0094E0))
                break;
            move_b(index(2, 0, xd_w(5)), dn(3));
            if (bcc_w(EQ))
                break;
            // Past position 0 the position before must be filled.
            tst_b(dn(2));
            if (!bcc(EQ)) {
                move_b(dn(2), dn(0));
                subq_b(1, dn(0));
                cmp_b(dn(3), 0);
                if (bcc_w(CC))
                    break;
                andi_w(0xFF, dn(0));
                add_w(dn(0), dn(0));
                cmpi_w(NO_TYPE, index(5, 0, xd_w(0)));
                if (bcc_w(EQ))
                    break;
            }
            // The offer: the kind and its slots; the mode and the position shown.
            at(0x009506);
            move_w(dn(5), ram(OFFER_KIND));
            move_l(an(5), ram(OFFER_SLOTS));
            andi_w(0xFF, dn(2));
            move_w(dn(2), dn(0));
            cmp_b(dn(3), 2);
            if (!bcc(CS)) {
                move_b(imm(MODE_APPEND), dn(1));
                subq_w(1, dn(0));
                bra();
            } else {
                at(0x009520);
                moveq(static_cast<int8_t>(MODE_FILL), 1);
                move_w(dn(2), dn(4));
                add_w(dn(4), dn(4));
                cmpi_w(NO_TYPE, index(5, 0, xd_w(4)));
                if (!bcc(EQ))
                    moveq(MODE_REPLACE, 1);
            }
            // A5 := the word of position q.
            at(0x009530);
            add_w(dn(2), dn(2));
            adda_w(dn(2), 5);
            road = OFFER;
        } while (false);
        if (road == OFFER) {
            // The player decides in the window; a computer army adopts unless a player army of
            // its country is there to decide.
            movea_l(ram(CURRENT_ARMY), 3);
            cmpi_b(army::CONTROL_PLAYER, disp(3, army::CONTROL));
            bool accepted = true;
            if (!bcc(NE)) {
                movem_l_to(SAVED_AROUND_WINDOW, predec(7));
                KIT_CALL(0x009544, bsr_w, 0x0095E8); // production_offer_window
                movem_l_from(postinc(7), SAVED_AROUND_WINDOW);
                tst_b(dn(0));
                accepted = !bcc(EQ);
                if (accepted)
                    bra();
            } else {
                at(0x009552);
                KIT_CALL(0x009552, bsr_w, 0x0095B0); // country_has_player_army
                if (bcc_w(NE))
                    road = NEXT;
            }
            if (road == OFFER && accepted) {
                // Adoption against the funds.
                at(0x00955A);
                moveq(0, 6);
                move_w(disp(6, dev::PRICE), dn(6));
                movea_l(ram(CURRENT_ARMY), 3);
                cmp_l(ind(3), 6);
                if (!bcc(HI)) {
                    sub_l(dn(6), ind(3));
                    cmpi_b(MODE_REPLACE, dn(1));
                    if (!bcc(NE)) {
                        move_w(ind(5), dn(0));
                        if (!bcc(MI)) {
                            moveq(3, 1);
                            KIT_CALL(0x009576, bsr_w, 0x009A28); // unit_type_avail_set
                            bra();
                        }
                    }
                    road = ADOPT;
                } else {
                    accepted = false;
                }
            }
            if (road == OFFER && !accepted) {
                // Declined: the mode without bit 7 as the entry.
                at(0x00957C);
                andi_b(0x7F, dn(1));
                move_w(dn(7), dn(0));
                KIT_CALL(0x009582, bsr_w, 0x009A28); // unit_type_avail_set
                bra();
                road = NEXT;
            }
        }
        if (road == ADOPT) {
            at(0x009588);
            moveq(1, 1);
            move_w(dn(7), dn(0));
            KIT_CALL(0x00958C, bsr_w, 0x009A28); // unit_type_avail_set
            movem_l_to(SAVED_AROUND_BUILD, predec(7));
            KIT_CALL(0x009594, bsr_w, 0x00989A); // production_list_build
            movem_l_from(postinc(7), SAVED_AROUND_BUILD);
        }
        at(0x00959C);
        lea(disp(6, DEV_SIZE), 6);
        lea(disp(4, unit_type::SIZE), 4);
        addq_w(1, dn(7));
        cmpi_w(TYPE_COUNT, dn(7));
    } while (bcc_w(CS));
    KIT_RTS();
}

// $0095B0: Z clear and D0 = 1 when an army of the current army's country is the player's.
void country_has_player_army()
{
    movem_l_to(D(7, 7), predec(7));
    movea_l(ram(CURRENT_ARMY), 3);
    move_b(disp(3, army::COUNTRY), dn(6));
    lea(ram(ARMY_RECORDS), 3);
    moveq(ARMY_COUNT - 1, 7);
    do {
        at(0x0095C2);
        cmp_b(disp(3, army::COUNTRY), 6);
        if (!bcc(NE)) {
            cmpi_b(army::CONTROL_PLAYER, disp(3, army::CONTROL));
            if (!bcc(NE)) {
                movem_l_from(postinc(7), D(7, 7));
                moveq(1, 0);
                KIT_RTS();
            }
        }
        at(0x0095D8);
        lea(disp(3, army::SIZE), 3);
    } while (dbf(7));
    movem_l_from(postinc(7), D(7, 7));
    moveq(0, 0);
    KIT_RTS();
}

// $0095E8: the full-screen offer of a new type: funds, price, the kind's list, the type's
// values, the list making room for it; then the accept/decline menu.
void production_offer_window()
{
    movem_l_to(D(0, 1), predec(7));
    move_l(an(6), ram(OFFER_DEV_RECORD));
    move_l(an(4), ram(CURRENT_UNIT_TYPE));
    KIT_CALL(0x0095F4, jsr(EA_ABSL), 0x00F81C); // draw_window_backdrop
    andi_w(0x07FF, ram(TEXT_TILE_WORD));
    ori_w(0xA000, ram(TEXT_TILE_WORD));
    lea(absl(OFFER_FRAME_MAP), 0);
    lea(ram(PLANE_A), 1);
    move_w(imm(0xA01D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x009618, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    lea(absl(OFFER_HEADING), 0);
    lea(ram(cell(PLANE_A, 9, 31)), 1);
    KIT_CALL(0x009628, jsr(EA_ABSL), 0x008166); // print_pstring_big
    move_w(imm(0xA607), ram(TEXT_BASE_WORD));
    lea(absl(LABEL_FUNDS), 0);
    lea(ram(cell(PLANE_A, 2, 29)), 1);
    KIT_CALL(0x00963E, jsr(EA_ABSL), 0x008104); // print_pstring_tiles
    movea_l(ram(CURRENT_ARMY), 0);
    move_l(ind(0), dn(1));
    moveq(5, 3);
    KIT_CALL(0x00964C, jsr(EA_ABSL), 0x0082C0); // print_number
    movea_l(ram(OFFER_DEV_RECORD), 6);
    lea(absl(LABEL_FUNDS), 0);
    lea(ram(cell(PLANE_A, 5, 31)), 1);
    KIT_CALL(0x009660, jsr(EA_ABSL), 0x008104); // print_pstring_tiles
    moveq(0, 1);
    move_w(disp(6, dev::PRICE), dn(1));
    moveq(3, 3);
    KIT_CALL(0x00966E, jsr(EA_ABSL), 0x0082C0); // print_number
    move_b(imm(1), ram(COST_WARNING_OFF));
    KIT_CALL(0x00967A, bsr_w, 0x00FDBE); // draw_type_list_window
    lea(absl(VALUE_BOX_MAP), 0);
    lea(ram(cell(PLANE_A, 21, 26)), 1);
    move_w(imm(0x801D), dn(0));
    moveq(12, 1);
    moveq(4, 2);
    KIT_CALL(0x009690, jsr(EA_ABSL), 0x00829A); // unpack_tilemap_rect
    move_b(imm(1), ram(COST_WARNING_OFF));
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    lea(ram(cell(PLANE_A, 23, 27)), 1);
    KIT_CALL(0x0096A4, bsr_w, 0x00FB78); // print_unit_values
    move_b(imm(1), ram(DISPLAY_READY));
    lea(ram(WORK_AREA), 0);
    move_w(imm(129), dn(7));
    do {
        at(0x0096B6);
        move_l(imm(BLANK_CELLS), postinc(0));
    } while (dbf(7));
    movem_l_from(postinc(7), D(0, 1));
    move_w(dn(0), predec(7));
    tst_b(dn(1));
    if (!bcc(PL)) {
        KIT_CALL(0x0096CA, bsr_w, 0x00974E); // production_list_scroll_up
        bra();
    } else {
        at(0x0096D0);
        KIT_CALL(0x0096D0, bsr_w, 0x00977C); // production_entry_slide_left
    }
    at(0x0096D4);
    move_w(postinc(7), dn(0));
    KIT_CALL(0x0096D6, bsr_w, 0x0097B0); // production_entry_move_in
    move_w(imm(1), ram(0xFFCD32));
    move_w(imm(3), ram(MENU_WINDOW));
    move_l(imm(0x1F0C0B04), ram(MENU_WINDOW_POSITION));
    move_w(ram(TEXT_TILE_WORD), ram(0xFFCD40));
    KIT_CALL(0x0096F4, bsr_w, 0x007D5E); // menu_clear_list_pointer
    lea(pcdisp(OFFER_MENU_TABLE), 0);
    KIT_CALL(0x0096FC, bsr_w, 0x007C4E); // menu_build
    KIT_TAIL(0x009700);
}

// $009700: the offer menu: runs until an item is chosen, then jumps to its handler.
void production_offer_menu()
{
    for (;;) {
        at(0x009700);
        KIT_CALL(0x009700, bsr_w, 0x007D64); // menu_run
        if (!bcc(EQ))
            break;
    }
    jmp(ind(0));
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $00971E: declined: the fog map and the map screen again, D0 = 0.
void production_offer_decline()
{
    KIT_CALL(0x00971E, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_CALL(0x009724, bsr_w, 0x009F38);        // map_screen_setup
    moveq(0, 0);
    KIT_RTS();
}

// $00972C: accepted: when the army can pay the price, the fog map and the map screen again and
// D0 = 1; otherwise back to the menu.
void production_offer_accept()
{
    movea_l(ram(OFFER_DEV_RECORD), 6);
    moveq(0, 6);
    move_w(disp(6, dev::PRICE), dn(6));
    movea_l(ram(CURRENT_ARMY), 3);
    cmp_l(ind(3), 6);
    if (bcc_w(HI))
        KIT_TAIL(0x009700);
    KIT_CALL(0x009740, jsr(EA_ABSL), 0x0126E4); // apply_visibility_map
    KIT_CALL(0x009746, bsr_w, 0x009F38);        // map_screen_setup
    moveq(1, 0);
    KIT_RTS();
}
