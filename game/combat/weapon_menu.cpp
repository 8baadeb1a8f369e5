// The attack order's weapon choice: the weather gate, the weapon menu in the status panel with
// its refusals, and the line each weapon slot shows.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t WEAPON_MENU = 0x00D212;
constexpr uint32_t WEAPON_SELECT = 0x00D404;
constexpr uint32_t WEAPON_ITEMS = 0x00D318; // one list item: the weapon list, drawn by $00D326
constexpr uint32_t COMBAT_TARGET_MENU = 0x00D448;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t PANEL_UNIT_LINES_DRAW = 0x00C8A0;
constexpr uint32_t WEAPON_SLOT_NAME_PRINT = 0x00CA50;
constexpr uint32_t UNIT_AMMO_PRINT = 0x00CA80;
// Message stubs: each shows its text, then goes on where its refusal asks again.
constexpr uint32_t MSG_NO_AMMUNITION = 0x00F576;   // returns
constexpr uint32_t MSG_WEAPON_KIND_HIGH = 0x00F580; // then $00D212
constexpr uint32_t MSG_NO_WEAPON = 0x00F58E;        // then $00D212
constexpr uint32_t MSG_WEAPON_UNUSABLE = 0x00F59C;  // then $00D212
constexpr uint32_t MSG_NOT_ADJACENT = 0x00F5AA;     // then $00D404
constexpr uint32_t MSG_FOURTH_SLOT = 0x00F5B8;      // then $00D404
constexpr uint32_t MSG_GROUNDED = 0x00F656;         // then $00D212
constexpr uint32_t MSG_WEATHER = 0x00F684;          // then $00A638

constexpr uint32_t STRIP_MAP = 0x0398A0;
constexpr uint32_t STRIP_AT = 0xFF8C02;      // plane A buffer, row 24, column 1
constexpr uint32_t UNIT_LINES_AT = 0xFF8C84; // row 25, column 2
constexpr uint32_t TEXT_TENS = 0x0EF195, TEXT_ONES = 0x0EF187, TEXT_RANGE = 0x0EF189;

using map_ram::CPU_TURN_DISPLAY;
using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::CURSOR_STATE;
using map_ram::MENU_WINDOW;
using map_ram::MENU_WINDOW_POSITION;
using map_ram::TEXT_BASE_WORD;
using map_ram::TEXT_END;
using map_ram::TEXT_MODE;
using map_ram::TEXT_TILE_WORD;
using map_ram::WORK_LIST;
constexpr uint32_t CHOSEN_WEAPON = 0xFFCD82; // l: the chosen WeaponRecord
constexpr uint32_t CHOSEN_SLOT = 0xFFCD86;   // w: its slot

// Weather 3 or 5: true when one of the two branches to the refusal is taken.
bool bad_weather()
{
    cmpi_b(3, ram(WEATHER));
    if (bcc_w(EQ))
        return true;
    cmpi_b(5, ram(WEATHER));
    return bcc_w(EQ);
}

} // namespace

// $00D212: the weapon menu of the unit in hand; D0 = 1 (Z clear) and A1 at the chosen
// {WeaponRecord, slot} entry, or D0 = 0 (Z set) on a cancel.
void weapon_menu()
{
    uint32_t start = here();
    for (;;) {
        at(start);
        lea(absl(STRIP_MAP), 0);
        move_w(imm(0xA6B0), dn(0));
        moveq(0x25, 1);
        moveq(5, 2);
        lea(absl(STRIP_AT), 1);
        KIT_CALL(0x00D226, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
        move_l(imm(0x0F192414), absl(MENU_WINDOW_POSITION));
        move_w(imm(0xE0DC), absl(TEXT_TILE_WORD));
        tst_b(absl(CPU_TURN_DISPLAY));
        if (!bcc(EQ))
            move_w(imm(0xE032), absl(TEXT_TILE_WORD));
        at(0x00D24E);
        lea(absl(UNIT_LINES_AT), 1);
        KIT_CALL(0x00D254, jsr(EA_ABSL), PANEL_UNIT_LINES_DRAW);
        lea(absl(WORK_LIST), 0);
        clr_w(postinc(0));
        move_w(imm(6), postinc(0));
        movea_l(absl(CURRENT_UNIT_TYPE), 6);
        moveq(0, 1);
        uint32_t slot = here();
        do {
            at(slot);
            moveq(0, 0);
            move_w(disp(6, 26), dn(0));
            mulu(imm(14), 0);
            lea(absl(WEAPONS), 1);
            adda_w(dn(0), 1);
            move_l(an(1), postinc(0));
            move_w(dn(1), postinc(0));
            addq_w(1, absl(WORK_LIST));
            addq_l(2, an(6));
            addq_w(1, dn(1));
            cmpi_w(4, dn(1));
        } while (bcc(CS));
        move_w(imm(1), absl(MENU_PER_ROW));
        move_w(imm(0x0001), absl(MENU_WINDOW));
        lea(pcdisp(WEAPON_ITEMS), 0);
        KIT_CALL(0x00D2A8, jsr(EA_ABSW), MENU_BUILD);
        KIT_CALL(0x00D2AC, jsr(EA_ABSW), MENU_RUN);
        if (!bcc(NE)) {
            moveq(0, 0);
            KIT_RTS();
            return;
        }
        at(0x00D2B6);
        movea_l(ind(1), 6);
        move_b(disp(6, 1), dn(0));
        if (bcc_w(EQ))
            KIT_TAIL(MSG_NO_WEAPON);
        for (uint8_t k : {0x20, 0x21, 6, 7}) {
            cmpi_b(k, dn(0));
            if (bcc_w(EQ))
                KIT_TAIL(MSG_WEAPON_UNUSABLE);
        }
        tst_b(dn(0));
        if (bcc_w(MI))
            KIT_TAIL(MSG_WEAPON_KIND_HIGH);
        cmpi_b(0x1A, dn(0));
        if (!bcc(CS)) {
            cmpi_b(0x1C, dn(0));
            if (!bcc(HI)) {
                cmpi_b(5, ram(GROUND));
                if (bcc_w(EQ))
                    KIT_TAIL(MSG_GROUNDED);
            }
        }
        at(0x00D2FC);
        movea_l(ram(CURRENT_UNIT), 0);
        move_w(disp(1, 4), dn(0));
        tst_b(index(0, 6, xd_w(0)));
        if (bcc(NE))
            break;
        KIT_CALL(0x00D30A, jsr(EA_ABSL), MSG_NO_AMMUNITION);
        bra_w();
    }
    at(0x00D314);
    moveq(1, 0);
    KIT_RTS();
}

// $00D326: one line of the weapon menu: the weapon's name, its ammunition, its initiative (ten
// times over for a ranged weapon) and its range.
void weapon_entry_draw()
{
    move_w(imm(0xE607), ram(TEXT_BASE_WORD));
    cmpa_l(dn(0), 2);
    if (!bcc(NE))
        move_b(imm(1), ram(TEXT_MODE));
    at(0x00D336);
    move_l(an(0), predec(7));
    move_w(disp(0, 4), dn(0));
    KIT_CALL(0x00D33E, jsr(EA_ABSL), WEAPON_SLOT_NAME_PRINT);
    movea_l(ram(TEXT_END), 1);
    movea_l(ind(7), 0);
    move_w(disp(0, 4), dn(0));
    KIT_CALL(0x00D34E, jsr(EA_ABSL), UNIT_AMMO_PRINT);
    addq_l(2, an(1));
    movea_l(ind(7), 0);
    movea_l(ind(0), 0);
    moveq(0, 1);
    move_b(disp(0, 9), dn(1));
    andi_b(0x0F, dn(1));
    moveq(1, 3);
    cmpi_b(0x20, disp(0, 9));
    if (!bcc(CS)) {
        mulu(imm(10), 1);
        KIT_CALL(0x00D372, jsr(EA_ABSL), PRINT_NUMBER);
        lea(absl(TEXT_TENS), 0);
        bra();
    } else {
        at(0x00D37E);
        KIT_CALL(0x00D37E, jsr(EA_ABSL), PRINT_NUMBER);
        lea(absl(TEXT_ONES), 0);
    }
    at(0x00D38A);
    KIT_CALL(0x00D38A, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    addq_l(2, an(1));
    movea_l(ind(7), 0);
    movea_l(ind(0), 0);
    moveq(0, 1);
    move_b(disp(0, 9), dn(1));
    lsr_b(4, 1);
    moveq(2, 3);
    KIT_CALL(0x00D3A0, jsr(EA_ABSL), PRINT_NUMBER);
    lea(absl(TEXT_RANGE), 0);
    KIT_CALL(0x00D3AC, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    clr_b(absl(TEXT_MODE));
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// $00D3BC: some unit kinds cannot attack in weather 3 or 5; the others go on to the weapon menu.
void weapon_select_gate()
{
    movea_l(ram(CURRENT_UNIT_TYPE), 6);
    move_b(disp(6, 22), dn(0));
    cmpi_b(0x25, dn(0));
    if (!bcc(CS)) {
        cmpi_b(0x2A, dn(0));
        if (!bcc(CC) && bad_weather())
            KIT_TAIL(MSG_WEATHER);
    }
    at(0x00D3E4);
    btst(imm(1), disp(6, 25));
    if (!bcc(EQ) && bad_weather())
        KIT_TAIL(MSG_WEATHER);
    at(0x00D400);
    KIT_CALL(0x00D400, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
    KIT_TAIL(WEAPON_SELECT);
}

// $00D404: the weapon choice of an attack: stored, refused for a ranged weapon out of the idle
// cursor state or for the fourth slot, else on to the target menu.
void weapon_select()
{
    move_w(imm(0xE09A), absl(MENU_TILE_WORD));
    KIT_CALL(0x00D40C, jsr(EA_ABSL), WEAPON_MENU);
    if (!bcc(NE)) {
        jmp(absl(CURSOR_STATE_DISPATCH));
        KIT_TAIL(CURSOR_STATE_DISPATCH);
    }
    at(0x00D41A);
    move_l(ind(1), absl(CHOSEN_WEAPON));
    move_w(disp(1, 4), absl(CHOSEN_SLOT));
    movea_l(ind(1), 0);
    cmpi_b(0x20, disp(0, 9));
    if (!bcc(CS)) {
        tst_b(ram(CURSOR_STATE));
        if (bcc_w(NE))
            KIT_TAIL(MSG_NOT_ADJACENT);
    }
    at(0x00D43A);
    cmpi_w(3, disp(1, 4));
    if (bcc_w(EQ))
        KIT_TAIL(MSG_FOURTH_SLOT);
    KIT_CALL(0x00D444, jsr(EA_ABSW), MENU_CLEAR_LIST_POINTER);
    KIT_TAIL(COMBAT_TARGET_MENU);
}
