// The player's merge item: the army's units of the unit's type on its cell or next to it, neither
// aboard nor carrying, in a small window; the chosen one merges with the unit in hand.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t PARTNER_ITEMS = 0x00E9CA;
constexpr uint32_t UNIT_MERGE_SCENE = 0x00E9E2;
constexpr uint32_t HEX_DISTANCE_OF_RECORDS = 0x00F52A;
constexpr uint32_t DECOMP_TILEMAP = 0x005C60;
constexpr uint32_t DECOMP_ART_TO_RAM = 0x005B30;
constexpr uint32_t PRINT_PSTRING_GLYPHS = 0x008128;
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t VIEW_CENTRE_ON_UNIT = 0x008FDE;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t MSG_NO_PARTNER = 0x00F5E2; // then the cursor states

constexpr uint32_t WINDOW = map_ram::MENU_CURSOR_OBJECT;
constexpr uint32_t HEADINGS[5] = {0x0EF1AF, 0x0EF1B4, 0x0EF1B6, 0x0EF18F, 0x0EF1BC};

using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::WORK_LIST;

} // namespace

// $00E88C: the partner list, its window and menu; on to the merge scene in the pad's mode, or
// back to the cursor states (with a message when nobody qualifies).
void merge_partner_menu()
{
    movea_l(ram(map_ram::CURRENT_ARMY), 3);
    movea_l(disp(3, army::FIRST_UNIT), 2);
    moveq(0, 7);
    move_b(disp(3, army::SLOT_COUNT), dn(7));
    movea_l(ram(CURRENT_UNIT), 1);
    move_l(imm(LIST_ENTRY_SIZE), ram(WORK_LIST));
    subq_w(1, dn(7));
    // Mend: an army of 0 unit slots walks no record (the count would run 65,536 slots).
    if (d_w(7) != 0xFFFF) {
        int listed = 0;
        uint32_t head = here();
        do {
            at(head);
            [&] {
                cmpa_l(an(1), 2);
                if (bcc(EQ))
                    return;
                cmpi_b(0xFE, ind(2));
                if (bcc(CC))
                    return;
                btst(imm(4), disp(2, unit::STATUS));
                if (bcc(NE))
                    return;
                btst(imm(5), disp(2, unit::STATUS));
                if (bcc(NE))
                    return;
                movea_l(an(2), 0);
                KIT_CALL(0x00E8C4, bsr_w, HEX_DISTANCE_OF_RECORDS);
                cmpi_b(1, dn(1));
                if (bcc(HI))
                    return;
                move_w(disp(2, unit::TYPE), dn(0));
                cmp_w(disp(1, unit::TYPE), 0);
                if (bcc(NE))
                    return;
                if (listed >= LIST_ROOM) // mend: a full list takes no more entries
                    return;
                ++listed;
                move_w(ram(WORK_LIST), dn(0));
                mulu(imm(LIST_ENTRY_SIZE), 0);
                lea(ram(WORK_LIST + 4), 0);
                adda_l(dn(0), 0);
                move_l(ram(CURRENT_UNIT_TYPE), postinc(0));
                move_l(an(2), postinc(0));
                clr_w(postinc(0));
                move_b(disp(2, unit::EXPERIENCE), postinc(0));
                clr_b(ind(0));
                addq_w(1, ram(WORK_LIST));
            }();
            at(0x00E8F8);
            lea(disp(2, UNIT_RECORD_SIZE), 2);
        } while (dbf(7));
    }
    tst_w(ram(WORK_LIST));
    if (bcc_w(EQ))
        KIT_TAIL(MSG_NO_PARTNER);
    lea(absl(WINDOW_MAP), 0);
    lea(ram(WINDOW_LAYOUT + 2), 1);
    moveq(0, 0);
    moveq(22, 1);
    moveq(4, 2);
    KIT_CALL(0x00E918, jsr(EA_ABSW), DECOMP_TILEMAP);
    lea(absl(WINDOW_ART), 0);
    lea(ram(WINDOW_ART_AT), 4);
    KIT_CALL(0x00E926, jsr(EA_ABSW), DECOMP_ART_TO_RAM);
    moveq(1, 0);
    move_w(dn(0), ram(MENU_PER_ROW));
    move_w(dn(0), ram(MENU_COLUMN_STEP));
    move_l(imm(0x01830701), ram(map_ram::MENU_WINDOW_POSITION));
    move_w(imm(0x1705), ram(WINDOW_LAYOUT));
    move_w(imm(0x000F), ram(map_ram::TEXT_TILE_WORD));
    // The headings, each a few cells after the one before.
    constexpr uint8_t gap[5] = {0, 6, 4, 4, 2};
    constexpr uint32_t site[5] = {0x00E952, 0x00E95E, 0x00E96A, 0x00E976, 0x00E982};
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
    move_w(ram(map_ram::TEXT_TILE_WORD), ram(MENU_TILE_WORD));
    move_w(imm(0x0100), ram(WINDOW + 16));
    move_w(imm(0x0090), ram(WINDOW + 20));
    lea(pcdisp(PARTNER_ITEMS), 0);
    KIT_CALL(0x00E99C, jsr(EA_ABSW), MENU_BUILD);
    KIT_CALL(0x00E9A0, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
    KIT_CALL(0x00E9A4, jsr(EA_ABSW), MENU_RUN);
    if (!bcc(EQ)) {
        move_l(disp(1, 4), ram(SECOND_UNIT));
        move_b(imm(2), ram(MERGE_MODE));
        bra_w();
        KIT_TAIL(UNIT_MERGE_SCENE);
    }
    at(0x00E9BA);
    clr_b(ram(WINDOW + 8));
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00E9C2, bsr_w, VIEW_CENTRE_ON_UNIT);
    jmp(pcdisp(CURSOR_STATE_DISPATCH));
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}
