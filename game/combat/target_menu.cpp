// The attack order's target choice: the enemy units the chosen weapon reaches and hurts, one
// line at a time in a sprite window while the view follows the highlighted unit.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t TARGET_ITEMS = 0x00D5CC; // one list item: the target list, drawn by $00D5D8
constexpr uint32_t WEAPON_SELECT_GATE = 0x00D3BC;
constexpr uint32_t COMBAT_TARGET_STORE = 0x00D682;
constexpr uint32_t COMBAT_FLOW_ENTRY = 0x00D688;
constexpr uint32_t HEX_DISTANCE_OF_RECORDS = 0x00F52A;
constexpr uint32_t DECOMP_TILEMAP = 0x005C60;
constexpr uint32_t DECOMP_ART_TO_RAM = 0x005B30;
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t PRINT_PSTRING_GLYPHS = 0x008128;
constexpr uint32_t RENDER_8_GLYPHS = 0x008162;
constexpr uint32_t PRINT_NUMBER_GLYPHS = 0x008338;
constexpr uint32_t VIEW_SHOW_UNIT_QUIET = 0x0090D2;
constexpr uint32_t MSG_NO_TARGET = 0x00F568;      // then the weapon choice again
constexpr uint32_t MSG_WEATHER_TARGET = 0x00F664; // then this menu again

constexpr uint32_t WINDOW = 0xFFD140;        // the window object
constexpr uint32_t MAP_CURSOR_Y = 0xFFD1D4;
constexpr uint32_t HEADINGS[5] = {0x0EF1AF, 0x0EF1B4, 0x0EF1B6, 0x0EF1B8, 0x0EF1BC};

using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::DISPLAY_READY;
using map_ram::TEXT_TILE_WORD;
using map_ram::WORK_LIST;
constexpr uint32_t CURRENT_ARMY = 0xFFCC10;
constexpr uint32_t CHOSEN_WEAPON = 0xFFCD82;

} // namespace

// $00D448: the target list of the chosen weapon, the window and the menu; on to the fight, or
// back to the weapon choice.
void combat_target_menu()
{
    movea_l(ram(CHOSEN_WEAPON), 0);
    moveq(0, 3);
    move_b(disp(0, 9), dn(3));
    lsr_b(4, 3);
    move_w(imm(LIST_ENTRY_SIZE), ram(WORK_LIST + 2));
    clr_w(ram(WORK_LIST));
    lea(absl(map_ram::UNIT_RECORDS), 1);
    move_w(imm(255), dn(7));
    int listed = 0;
    uint32_t unit = here();
    do {
        at(unit);
        [&] {
            cmpi_b(0xFE, ind(1));
            if (bcc_w(CC))
                return;
            movea_l(ram(CURRENT_ARMY), 0);
            move_b(disp(1, 15), dn(0));
            btst(dn(0), disp(0, 11));
            if (bcc_w(NE))
                return;
            btst(imm(7), disp(1, 16));
            if (bcc_w(NE))
                return;
            btst(imm(4), disp(1, 4));
            if (bcc_w(NE))
                return;
            movea_l(ram(CURRENT_UNIT), 0);
            move_w(dn(3), predec(7));
            KIT_CALL(0x00D49A, bsr_w, HEX_DISTANCE_OF_RECORDS);
            move_w(postinc(7), dn(3));
            cmp_b(dn(3), 1);
            if (!bcc(EQ)) {
                if (bcc_w(HI))
                    return;
                cmpi_b(1, dn(1));
                if (bcc_w(EQ))
                    return;
            }
            at(0x00D4B0);
            movea_l(an(1), 6);
            moveq(0, 0);
            move_w(disp(1, 2), dn(0));
            mulu(imm(34), 0);
            lea(absl(UNIT_TYPES), 4);
            adda_l(dn(0), 4);
            movea_l(ram(CHOSEN_WEAPON), 2);
            movea_l(ram(CURRENT_UNIT_TYPE), 3);
            movea_l(ram(CURRENT_UNIT), 5);
            movem_l_to(A(2, 3), predec(7));
            KIT_CALL(0x00D4D4, jsr(EA_ABSL), HIT_CHANCE);
            movem_l_from(postinc(7), A(2, 3));
            rol_l(8, 2);
            tst_b(dn(2));
            if (bcc(EQ))
                return;
            if (listed >= LIST_ROOM) // mend: a full list takes no more entries
                return;
            ++listed;
            move_w(ram(WORK_LIST), dn(0));
            mulu(imm(LIST_ENTRY_SIZE), 0);
            lea(ram(WORK_LIST + 4), 0);
            adda_l(dn(0), 0);
            move_l(an(4), postinc(0));
            move_l(an(1), postinc(0));
            move_l(dn(2), ind(0));
            addq_w(1, ram(WORK_LIST));
        }();
        at(0x00D4FC);
        lea(disp(1, UNIT_RECORD_SIZE), 1);
    } while (dbf(7));
    tst_w(ram(WORK_LIST));
    if (bcc_w(EQ))
        KIT_TAIL(MSG_NO_TARGET);
    lea(absl(WINDOW_MAP), 0);
    moveq(0, 0);
    lea(ram(WINDOW_LAYOUT + 2), 1);
    moveq(22, 1);
    moveq(4, 2);
    KIT_CALL(0x00D51C, jsr(EA_ABSW), DECOMP_TILEMAP);
    lea(absl(WINDOW_ART), 0);
    lea(ram(WINDOW_ART_AT), 4);
    KIT_CALL(0x00D52A, jsr(EA_ABSW), DECOMP_ART_TO_RAM);
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(0x0001), ram(MENU_COLUMN_STEP));
    move_l(imm(0x01830701), ram(map_ram::MENU_WINDOW_POSITION));
    move_w(imm(0x1705), ram(WINDOW_LAYOUT));
    move_w(imm(0x000F), ram(TEXT_TILE_WORD));
    // The headings, each a few cells after the one before.
    constexpr uint8_t gap[5] = {0, 6, 4, 4, 2};
    constexpr uint32_t site[5] = {0x00D558, 0x00D564, 0x00D570, 0x00D57C, 0x00D588};
    for (int h = 0; h < 5; ++h) {
        if (h == 0) {
            lea(absl(HEADINGS[0]), 0);
            lea(ram(WINDOW_LAYOUT + 0x36), 1);
        } else {
            addq_l(gap[h], an(1));
            lea(absl(HEADINGS[h]), 0);
        }
        KIT_CALL(site[h], bsr_w, PRINT_PSTRING_GLYPHS);
    }
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TILE_WORD));
    lea(pcdisp(TARGET_ITEMS), 0);
    KIT_CALL(0x00D596, jsr(EA_ABSW), MENU_BUILD);
    KIT_CALL(0x00D59A, jsr(EA_ABSW), MENU_RUN);
    clr_b(ram(WINDOW + 8));
    tst_b(dn(0));
    if (bcc_w(EQ))
        KIT_TAIL(WEAPON_SELECT_GATE);
    tst_b(ram(WEATHER));
    if (bcc_w(EQ))
        KIT_TAIL(COMBAT_TARGET_STORE);
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    move_b(disp(0, 25), dn(0));
    movea_l(ind(1), 0);
    move_b(disp(0, 25), dn(1));
    eor_b(dn(1), dn(0));
    btst(imm(1), dn(0));
    if (bcc_w(NE))
        KIT_TAIL(MSG_WEATHER_TARGET);
    bra_w();
    KIT_TAIL(COMBAT_TARGET_STORE);
}

// $00D5D8: the target line: type name, column, row, hit percentage and strength; the line under
// the cursor first brings its unit into view and places the window away from the cursor.
void target_entry_draw()
{
    cmpa_l(dn(0), 2);
    if (!bcc_w(NE)) {
        clr_b(ram(WINDOW + 8));
        move_w(imm(0x100), ram(WINDOW + 16));
        move_b(imm(1), ram(DISPLAY_READY));
        movem_l_to(A(0, 1), predec(7));
        movea_l(disp(0, 4), 0);
        KIT_CALL(0x00D5F6, jsr(EA_ABSL), VIEW_SHOW_UNIT_QUIET);
        movem_l_from(postinc(7), A(0, 1));
        clr_b(ram(DISPLAY_READY));
        move_w(imm(0x100), ram(WINDOW + 16));
        move_w(imm(0x90), ram(WINDOW + 20));
        cmpi_w(0xD0, ram(MAP_CURSOR_Y));
        if (!bcc(CC))
            move_w(imm(0xF8), ram(WINDOW + 20));
    }
    at(0x00D61E);
    move_l(an(0), predec(7));
    movea_l(ind(0), 0);
    KIT_CALL(0x00D622, jsr(EA_ABSL), RENDER_8_GLYPHS);
    movea_l(ind(7), 0);
    movea_l(disp(0, 4), 6);
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(disp(6, 1), dn(1));
    moveq(1, 3);
    KIT_CALL(0x00D638, jsr(EA_ABSL), PRINT_NUMBER_GLYPHS);
    movea_l(ind(7), 0);
    movea_l(disp(0, 4), 6);
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(ind(6), dn(1));
    moveq(1, 3);
    KIT_CALL(0x00D64C, jsr(EA_ABSL), PRINT_NUMBER_GLYPHS);
    addq_l(2, an(1));
    movea_l(ind(7), 0);
    moveq(0, 1);
    move_b(disp(0, 10), dn(1));
    moveq(2, 3);
    KIT_CALL(0x00D65E, jsr(EA_ABSL), PRINT_NUMBER_GLYPHS);
    movea_l(ind(7), 0);
    movea_l(disp(0, 4), 6);
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(disp(6, 4), dn(1));
    andi_b(0x0F, dn(1));
    moveq(1, 3);
    KIT_CALL(0x00D678, jsr(EA_ABSL), PRINT_NUMBER_GLYPHS);
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// $00D682: the chosen target is the fight's second unit; on into the combat flow.
void combat_target_store()
{
    move_l(disp(1, 4), ram(SECOND_UNIT));
    KIT_TAIL(COMBAT_FLOW_ENTRY);
}
