// The load-out screen of the unit in hand: the type's name, picture and second data page, one
// menu entry paging through the four load-outs (picture, weapon names, capacity bars), then the
// unit served for the chosen load-out.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t UNIT_SUPPLY_LEVEL = 0x00E686;
constexpr uint32_t UNIT_REPLENISH = 0x00E3C2;
constexpr uint32_t LOADOUT_RESTRICTED_TEST = 0x00E26C;
constexpr uint32_t LOADOUT_BAR_DRAW = 0x00E32A;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;
constexpr uint32_t SCREEN_RESET = 0x00A138;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t PRINT_PSTRING_BIG_BODY = 0x00816A;
constexpr uint32_t RESET_SCENE_ANIMATION = 0x00F3E8;
constexpr uint32_t TYPE_INFO_PAGE2_DRAW = 0x00CF2A;
constexpr uint32_t LOAD_PALETTE_TABLE = 0x008284;
constexpr uint32_t MENU_BUILD = 0x007C4E;
constexpr uint32_t MENU_CLEAR_LIST_POINTER = 0x007D5E;
constexpr uint32_t MENU_RUN = 0x007D64;
constexpr uint32_t WEAPON_SLOT_NAME_PRINT = 0x00CA50;
// Message stubs: the text, then the cursor state.
constexpr uint32_t MSG_NO_SUPPLY = 0x00F5F0;
constexpr uint32_t MSG_CARRIES_UNITS = 0x00F5FE;
constexpr uint32_t MSG_RESTRICTED = 0x00F60C; // the map screen back first

constexpr uint32_t LOADOUT_ITEMS = 0x00E260;    // one list item, drawn by $00E29A
constexpr uint32_t LOADOUT_PICTURES = 0x00E31A; // four longs: a tile map a load-out
constexpr uint32_t KIND_ICONS = 0x0C7568;       // a tile word an icon index
constexpr uint32_t SCREEN_ART = 0x03B02C;
constexpr uint32_t PLANE_A_MAP = 0x03C304;
constexpr uint32_t PLANE_B_MAP = 0x0C7A30;
constexpr uint32_t SCREEN_PALETTE = 0x0C7722;
constexpr uint32_t PLANE_A = 0xFF8000;
constexpr uint32_t PLANE_B = 0xFF9000;
constexpr uint32_t NAME_AT = 0xFF8182; // row 3, column 1
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint8_t RESTRICTED_KIND = 0x21;

using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::DISPLAY_READY;
using map_ram::MENU_WINDOW;
using map_ram::MENU_WINDOW_POSITION;
using map_ram::TEXT_BASE_WORD;
using map_ram::TEXT_TILE_WORD;
using map_ram::WORK_LIST;
constexpr uint32_t CURSOR_ROW = 0xFFCD39;
constexpr uint32_t FIRST_ROW = 0xFFCD3B;
constexpr uint32_t SEQUENCE_MATCH = 0xFFCAF4; // the menu engine's button-sequence match, 1-5
constexpr uint32_t MAP_CURSOR_ACTIVE = 0xFFD1C8;
constexpr uint32_t PICTURE_Y = 0xFFD114; // word +20 of the picture object at $FFD100
constexpr uint32_t SAVED_LEVEL = 0xFFCDB2; // b: the supply level found on entry

} // namespace

// $00E110: the load-out screen of the unit in hand; serves it for the chosen load-out at the
// supply level found where it stands. Ends at the cursor state, never returns.
void unit_loadout_screen()
{
    KIT_CALL(0x00E110, bsr_w, UNIT_SUPPLY_LEVEL);
    if (bcc_w(EQ))
        KIT_TAIL(MSG_NO_SUPPLY);
    move_l(an(0), ram(SECOND_UNIT));
    move_b(dn(0), ram(SAVED_LEVEL));
    movea_l(ram(CURRENT_UNIT), 6);
    btst(imm(5), disp(6, unit::STATUS));
    if (bcc_w(NE))
        KIT_TAIL(MSG_CARRIES_UNITS);

    // The screen: planes, art, name, picture, data page, colours.
    KIT_CALL(0x00E12E, bsr_w, SCREEN_RESET);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0000FFFF), ram(MENU_WINDOW_POSITION));
    move_l(imm(0x43A00000), absl(VDP_CONTROL)); // VRAM write at $03A0, tile 29
    lea(absl(SCREEN_ART), 0);
    KIT_CALL(0x00E14E, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    move_b(imm(1), ram(DISPLAY_READY));
    // Both planes, 40 x 28 cells each.
    const struct {
        uint32_t map;
        uint16_t base;
        uint32_t buffer;
    } planes[] = {{PLANE_A_MAP, 0x801D, PLANE_A}, {PLANE_B_MAP, 0x401D, PLANE_B}};
    for (uint32_t p = 0; p < 2; ++p) {
        lea(absl(planes[p].map), 0);
        move_w(imm(planes[p].base), dn(0));
        moveq(39, 1);
        moveq(27, 2);
        lea(absl(planes[p].buffer), 1);
        KIT_CALL(0x00E16E + 0x18 * p, bsr_w, UNPACK_TILEMAP_RECT);
    }
    move_w(imm(0x8148), ram(TEXT_TILE_WORD));
    move_w(imm(0xC607), ram(TEXT_BASE_WORD));
    clr_b(ram(MAP_CURSOR_ACTIVE));
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    lea(absl(NAME_AT), 1);
    moveq(7, 7);
    KIT_CALL(0x00E1A6, bsr_w, PRINT_PSTRING_BIG_BODY);
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x00E1AE, bsr_w, RESET_SCENE_ANIMATION);
    move_w(imm(0x00D0), ram(PICTURE_Y));
    KIT_CALL(0x00E1B8, bsr_w, TYPE_INFO_PAGE2_DRAW);
    lea(absl(SCREEN_PALETTE), 0);
    KIT_CALL(0x00E1C2, jsr(EA_ABSL), LOAD_PALETTE_TABLE);

    // The menu: one visible entry over the four load-outs, opened on the unit's own.
    move_w(imm(2), ram(WORK_LIST + 2));
    clr_w(ram(WORK_LIST));
    lea(ram(WORK_LIST + 4), 0);
    moveq(0, 0);
    uint32_t next = here();
    do {
        at(next);
        move_w(dn(0), postinc(0));
        addq_w(1, ram(WORK_LIST));
        addq_w(1, dn(0));
        cmpi_w(4, dn(0));
    } while (bcc(CS));
    move_w(imm(1), ram(MENU_PER_ROW));
    move_w(imm(1), ram(MENU_WINDOW));
    move_l(imm(0x12000101), ram(MENU_WINDOW_POSITION));
    lea(absl(LOADOUT_ITEMS), 0);
    KIT_CALL(0x00E200, bsr_w, MENU_BUILD);
    KIT_CALL(0x00E204, bsr_w, MENU_CLEAR_LIST_POINTER);
    movea_l(ram(CURRENT_UNIT), 6);
    moveq(0, 6);
    move_b(disp(6, unit::LOADOUT), dn(6));
    lsr_b(5, 6);
    andi_w(3, dn(6));
    move_b(dn(6), ram(CURSOR_ROW));
    move_b(dn(6), ram(FIRST_ROW));
    KIT_CALL(0x00E220, bsr_w, MENU_RUN);
    if (!bcc(EQ)) {
        // Chosen: a restricted load-out is refused unless the menu saw button sequence 4.
        move_w(ind(1), dn(0));
        movea_l(ram(CURRENT_UNIT_TYPE), 0);
        KIT_CALL(0x00E22C, bsr_w, LOADOUT_RESTRICTED_TEST);
        if (!bcc(EQ)) {
            cmpi_b(4, ram(SEQUENCE_MATCH));
            if (bcc_w(NE))
                KIT_TAIL(MSG_RESTRICTED);
        }
        at(0x00E23C);
        movea_l(ram(CURRENT_UNIT), 6);
        andi_b(0x9F, disp(6, unit::LOADOUT));
        lsl_b(5, 0);
        or_b(dn(0), disp(6, unit::LOADOUT));
        movea_l(ram(SECOND_UNIT), 0);
        move_b(ram(SAVED_LEVEL), dn(0));
        KIT_CALL(0x00E254, bsr_w, UNIT_REPLENISH);
    }
    at(0x00E258);
    KIT_CALL(0x00E258, bsr_w, MAP_SCREEN_SETUP);
    bra_w();
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}

// $00E26C: whether load-out D0 of the type at A0 loads a weapon of the restricted kind: D1 = 1
// (Z clear) if any slot's kind-$21 weapon has a capacity under it, else D1 = 0 (Z set).
void loadout_restricted_test()
{
    moveq(3, 7);
    uint32_t slot = here();
    do {
        at(slot);
        move_w(disp(0, type::WEAPON0), dn(6));
        mulu(imm(14), 6);
        lea(absl(WEAPONS), 6);
        adda_w(dn(6), 6);
        cmpi_b(RESTRICTED_KIND, disp(6, weapon::KIND));
        if (!bcc(NE)) {
            tst_b(index(6, weapon::FULL_AMMO, xd_w(0)));
            if (bcc(NE)) {
                at(0x00E296);
                moveq(1, 1);
                KIT_RTS();
            }
        }
        at(0x00E28C);
        addq_l(2, an(0));
    } while (dbf(7));
    moveq(0, 1);
    KIT_RTS();
}

// $00E29A: the menu's entry drawer: the picture of load-out (A0).w at A1, then each weapon
// slot's capacity bar and name.
void loadout_option_draw()
{
    move_w(ind(0), dn(0));
    move_w(dn(0), predec(7));
    lsl_w(2, 0);
    lea(absl(LOADOUT_PICTURES), 0);
    movea_l(index(0, 0, xd_w(0)), 0);
    move_w(imm(0x801D), dn(0));
    moveq(20, 1);
    moveq(17, 2);
    KIT_CALL(0x00E2B2, bsr_w, UNPACK_TILEMAP_RECT);
    move_w(postinc(7), dn(0));
    // Slot s: its bar at row 9 + 2s, column 30, then its name at column 22.
    for (uint32_t s = 0; s < 4; ++s) {
        moveq(static_cast<int8_t>(2 * s), 1);
        lea(absl(0xFF84BC + 0x100 * s), 1);
        KIT_CALL(0x00E2C0 + 12 * s, bsr_w, LOADOUT_BAR_DRAW);
    }
    for (uint32_t s = 0; s < 4; ++s) {
        moveq(static_cast<int8_t>(s), 0);
        lea(absl(0xFF84AC + 0x100 * s), 1);
        KIT_CALL(0x00E2F0 + 12 * s, bsr_w, WEAPON_SLOT_NAME_PRINT);
    }
    KIT_RTS();
}

// $00E32A: the icon bar of weapon slot D1 / 2 under load-out D0 at A1: its kind's icon, once per
// round of capacity (at most 14); past seven, the rest on the row above.
void loadout_bar_draw()
{
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    move_w(index(0, type::WEAPON0, xd_w(1)), dn(6));
    mulu(imm(14), 6);
    lea(absl(WEAPONS), 2);
    adda_w(dn(6), 2);
    moveq(0, 6);
    move_b(disp(2, weapon::KIND), dn(6));
    subq_w(1, dn(6));
    if (bcc(MI)) {
        at(0x00E38A);
        KIT_RTS();
    }
    tst_b(dn(6));
    if (!bcc(PL)) {
        andi_b(0x7F, dn(6));
        addi_b(0x20, dn(6));
    }
    at(0x00E354);
    add_w(dn(6), dn(6));
    lea(absl(KIND_ICONS), 6);
    adda_w(dn(6), 6);
    moveq(0, 7);
    move_b(index(2, weapon::FULL_AMMO, xd_w(0)), dn(7));
    if (bcc(EQ)) {
        at(0x00E38A);
        KIT_RTS();
    }
    cmpi_b(14, dn(7));
    if (!bcc(LS))
        moveq(14, 7);
    at(0x00E36E);
    cmpi_b(8, dn(7));
    if (!bcc(CS)) {
        moveq(6, 6);
        uint32_t row = here();
        do {
            at(row);
            move_w(ind(6), postinc(1));
        } while (dbf(6));
        lea(disp(1, -142), 1);
        subq_w(7, dn(7));
    }
    at(0x00E382);
    subq_w(1, dn(7));
    uint32_t rest = here();
    do {
        at(rest);
        move_w(ind(6), postinc(1));
    } while (dbf(7));
    KIT_RTS();
}
