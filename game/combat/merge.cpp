// The merge scene: strength points move one at a time between two units of one type, and the
// unit that gains takes the strength-weighted mean of the supply, ammunition and experience.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"
#include "runtime/cpu/bus_access.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t UNIT_MERGE_SCENE = 0x00E9E2;
constexpr uint32_t MERGE_AMMO_PRINT = 0x00EDDC;
constexpr uint32_t MERGE_FIELD_PRINT = 0x00EE02;
constexpr uint32_t UNIT_COUNTER_MIN_CHARGE = 0x00C9C2;
constexpr uint32_t SCREEN_RESET = 0x00A138;
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t UNPACK_TILEMAP_RECT = 0x00829A;
constexpr uint32_t LOAD_PALETTE_TABLE = 0x008284;
constexpr uint32_t PRINT_8CHAR_TILES = 0x008124;
constexpr uint32_t PRINT_PSTRING_TILES = 0x008104;
constexpr uint32_t PRINT_NUMBER = 0x0082C0;
constexpr uint32_t READ_BUTTONS_MAPPED = 0x0084E2;
constexpr uint32_t SOUND_COMMAND = 0x008564;
constexpr uint32_t WEAPON_SLOT_NAME_PRINT = 0x00CA50;
constexpr uint32_t BATTLE_GFX_LOAD = 0x01459C;
constexpr uint32_t BATTLE_OBJECT_KIND = 0x015514;
constexpr uint32_t OBJECTS_START_SIDE0 = 0x015B2C;
constexpr uint32_t OBJECTS_START_SIDE1 = 0x015C64;
constexpr uint32_t OBJECTS_POOL_INIT = 0x0143E6;
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t APPLY_VISIBILITY_MAP = 0x0126E4;
constexpr uint32_t MAP_TILES_LOAD = 0x009D90;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t VIEW_CENTRE_ON_UNIT = 0x008FDE;
constexpr uint32_t CURSOR_STATE_DISPATCH = 0x00A638;

constexpr uint32_t SCENE_ART = 0x03B02C;
constexpr uint32_t SCENE_MAP_A = 0x0C639C, SCENE_MAP_B = 0x0C7A30;
constexpr uint32_t SCENE_PALETTE = 0x0C79CE;
constexpr uint32_t LABELS = 0x0EF1A5; // two length-prefixed labels, one after the other
constexpr uint32_t FIGURE_LAYOUTS = 0x017820;
constexpr uint32_t VDP_CONTROL = 0xC00004;
constexpr uint32_t MAP_CURSOR_ACTIVE = 0xFFD1C8;
constexpr uint32_t FIGURES_SIDE0 = 0xFFD100, FIGURES_SIDE1 = 0xFFD380;

constexpr uint32_t TYPE_NAME_AT = 0xFF8120;
constexpr uint32_t WEAPON_NAMES_AT = 0xFF8B20;
constexpr uint32_t CURRENT_LABELS_AT = 0xFF8B3C, CURRENT_AMMO_AT = 0xFF8B30;
constexpr uint32_t PARTNER_LABELS_AT = 0xFF8B06, PARTNER_AMMO_AT = 0xFF8B18;

constexpr uint8_t SOUND_STEP = 173, SOUND_COMMIT = 171, SOUND_CANCEL = 172;
constexpr uint8_t PAD_UP = 0, PAD_DOWN = 1, PAD_LEFT = 2, PAD_B = 4;

using map_ram::CPU_TURN_DISPLAY;
using map_ram::CURRENT_UNIT;
using map_ram::CURRENT_UNIT_TYPE;
using map_ram::DISPLAY_READY;

// 24 bytes from (A0)+ to (A1)+, a word at a time (D0 counts).
void copy_record()
{
    moveq(11, 0);
    uint32_t head = here();
    do {
        at(head);
        move_w(postinc(0), postinc(1));
    } while (dbf(0));
}

// The two labels at A1, then the supply and experience, then the ammunition at `ammo_at`, of the
// side whose copy is `copy` (A2 the other side, A3 the side's own record).
void side_numbers(uint32_t labels_at, uint32_t copy, uint32_t other, uint32_t own, uint32_t ammo_at,
                  uint32_t site)
{
    lea(absl(labels_at), 1);
    lea(absl(LABELS), 0);
    KIT_CALL(site + 0x0C, bsr_w, PRINT_PSTRING_TILES);
    adda_w(imm(0xF8), 1);
    KIT_CALL(site + 0x14, bsr_w, PRINT_PSTRING_TILES);
    suba_w(imm(0x100), 1);
    lea(ram(copy), 0);
    movea_l(ram(other), 2);
    movea_l(ram(own), 3);
    moveq(unit::SUPPLY, 0);
    KIT_CALL(site + 0x2A, bsr_w, MERGE_FIELD_PRINT);
    adda_w(imm(0xFA), 1);
    moveq(unit::EXPERIENCE, 0);
    KIT_CALL(site + 0x34, bsr_w, MERGE_FIELD_PRINT);
    lea(absl(ammo_at), 1);
    KIT_CALL(site + 0x3E, bsr_w, MERGE_AMMO_PRINT);
}

// D0.b := the strength of the copy at `copy`.
void copy_strength(uint32_t copy, int n)
{
    move_b(ram(copy + unit::STATUS), dn(n));
    andi_b(0x0F, dn(n));
}

// D2 := the full strength of the type, D0 and D1 := the strengths of the two copies.
void strengths()
{
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 0);
    move_b(disp(0, type::FULL_STRENGTH), dn(2));
    andi_b(0x0F, dn(2));
    copy_strength(COPY_CURRENT, 0);
    copy_strength(COPY_PARTNER, 1);
}

// One point moves: D0 and D1 hold the new strengths of the current unit and the partner, written
// into the low nibbles of the copies; the receiving side's highlight is lit.
void point_moved(uint32_t highlight)
{
    andi_b(0xF0, ram(COPY_CURRENT + unit::STATUS));
    or_b(dn(0), ram(COPY_CURRENT + unit::STATUS));
    andi_b(0xF0, ram(COPY_PARTNER + unit::STATUS));
    or_b(dn(1), ram(COPY_PARTNER + unit::STATUS));
    move_w(imm(0x00CC), absl(highlight));
    bra();
}

// Commit of one side: a copy left without strength frees its slot; the acted mark; the copy
// back over the unit's record.
void write_back(uint32_t copy, uint32_t unit_pointer, uint32_t skip)
{
    move_b(absl(copy + unit::STATUS), dn(0));
    andi_b(0x0F, dn(0));
    if (!bcc(NE))
        move_b(imm(0xFF), absl(copy + unit::ROW));
    at(skip);
    bset(imm(7), absl(copy + unit::STATUS));
    lea(ram(copy), 0);
    movea_l(ram(unit_pointer), 1);
    copy_record();
}

} // namespace

// $00E9E2: the merge scene of the current unit and the partner at $FFCD42, in the mode at
// $FFCDA4; returns after the commit, or goes on at the cursor states after a cancel.
void unit_merge_scene()
{
    // The partner as it was, its half-movement charge, the current unit's, then the copies.
    movea_l(ram(SECOND_UNIT), 0);
    lea(ram(PARTNER_BACKUP), 1);
    copy_record();
    movea_l(ram(SECOND_UNIT), 0);
    btst(imm(7), disp(0, unit::STATUS));
    if (!bcc(NE)) {
        movea_l(ram(CURRENT_UNIT_TYPE), 1);
        btst(imm(1), disp(1, type::FLAGS25));
        if (!bcc(EQ)) {
            move_b(disp(1, TYPE_REACH), dn(0));
            addq_b(1, dn(0));
            lsr_b(1, 0);
            sub_b(dn(0), disp(0, unit::SUPPLY));
            if (!bcc(CC))
                clr_b(disp(0, unit::SUPPLY));
        }
    }
    at(0x00EA1C);
    KIT_CALL(0x00EA1C, bsr_w, UNIT_COUNTER_MIN_CHARGE);
    movea_l(ram(SECOND_UNIT), 0);
    lea(ram(COPY_PARTNER), 1);
    copy_record();
    movea_l(ram(CURRENT_UNIT), 0);
    lea(ram(COPY_CURRENT), 1);
    copy_record();
    tst_b(ram(CPU_TURN_DISPLAY));
    if (bcc_w(NE))
        goto decide;

    // The screen: backdrop art and both planes, palette, type and weapon names, figure graphics.
    KIT_CALL(0x00EA48, bsr_w, SCREEN_RESET);
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x0000FFFF), ram(map_ram::MENU_WINDOW_POSITION));
    move_l(imm(0x43A00000), absl(VDP_CONTROL));
    lea(absl(SCENE_ART), 0);
    KIT_CALL(0x00EA68, jsr(EA_ABSW), DECOMP_ART_TO_VRAM);
    lea(absl(SCENE_MAP_A), 0);
    lea(ram(0xFF8000), 1);
    move_w(imm(0x801D), dn(0));
    move_w(imm(39), dn(1));
    move_w(imm(27), dn(2));
    KIT_CALL(0x00EA82, bsr_w, UNPACK_TILEMAP_RECT);
    lea(absl(SCENE_MAP_B), 0);
    lea(ram(0xFF9000), 1);
    move_w(imm(0x401D), dn(0));
    move_w(imm(39), dn(1));
    moveq(27, 2);
    KIT_CALL(0x00EA9A, bsr_w, UNPACK_TILEMAP_RECT);
    move_w(imm(0x8607), ram(map_ram::TEXT_BASE_WORD));
    clr_b(ram(MAP_CURSOR_ACTIVE));
    lea(absl(SCENE_PALETTE), 0);
    KIT_CALL(0x00EAAE, bsr_w, LOAD_PALETTE_TABLE);
    lea(absl(TYPE_NAME_AT), 1);
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x00EABC, bsr_w, PRINT_8CHAR_TILES);
    lea(absl(WEAPON_NAMES_AT), 1);
    for (int slot = 0; slot < 4; ++slot) {
        if (slot > 0)
            adda_w(imm(0x70), 1);
        moveq(static_cast<int8_t>(slot), 0);
        KIT_CALL(0x00EAC8 + 10u * static_cast<uint32_t>(slot), bsr_w, WEAPON_SLOT_NAME_PRINT);
    }
    move_l(imm(0xFFFFE180), ram(battle_ram::FRAME_LIST));
    move_w(imm(0), ram(battle_ram::FRAME_TILES));
    moveq(0, 1);
    clr_b(ram(battle_ram::LOAD_SIDE));
    clr_b(ram(battle_ram::BATTLE_KIND));
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    move_l(an(0), ram(battle_ram::TYPE_SIDE1));
    KIT_CALL(0x00EB0A, bsr_w, BATTLE_GFX_LOAD);
    move_b(imm(1), ram(DISPLAY_READY));

top:
    // A pass: both sides' numbers, the figures of both copies, one frame.
    at(0x00EB14);
    tst_b(ram(CPU_TURN_DISPLAY));
    if (bcc_w(NE))
        goto decide;
    side_numbers(CURRENT_LABELS_AT, COPY_CURRENT, SECOND_UNIT, CURRENT_UNIT, CURRENT_AMMO_AT, 0x00EB1C);
    side_numbers(PARTNER_LABELS_AT, COPY_PARTNER, CURRENT_UNIT, SECOND_UNIT, PARTNER_AMMO_AT, 0x00EB5E);
    KIT_CALL(0x00EBA0, bsr_w, OBJECTS_POOL_INIT);
    movea_l(ram(CURRENT_UNIT_TYPE), 0);
    KIT_CALL(0x00EBA8, bsr_w, BATTLE_OBJECT_KIND);
    add_w(dn(0), dn(0));
    add_w(dn(0), dn(0));
    lea(absl(FIGURE_LAYOUTS), 1);
    movea_l(index(1, 0, xd_w(0)), 1);
    movem_l_to(A(1, 1), predec(7));
    moveq(0, 0);
    copy_strength(COPY_CURRENT, 0);
    lea(ram(FIGURES_SIDE0), 0);
    move_w(imm(0xFFFF), dn(1));
    KIT_CALL(0x00EBD0, bsr_w, OBJECTS_START_SIDE0);
    movem_l_from(postinc(7), A(1, 1));
    moveq(0, 0);
    copy_strength(COPY_PARTNER, 0);
    lea(ram(FIGURES_SIDE1), 0);
    move_w(imm(0xFFFF), dn(1));
    KIT_CALL(0x00EBEA, bsr_w, OBJECTS_START_SIDE1);
    // The partner's figures face the other way.
    lea(ram(FIGURES_SIDE1), 0);
    moveq(9, 7);
    {
        uint32_t head = here();
        do {
            at(head);
            move_w(imm(0x4B92), disp(0, 10));
            move_w(imm(0x8000), disp(0, 6));
            lea(disp(0, 64), 0);
        } while (dbf(7));
    }
    KIT_CALL(0x00EC08, bsr_w, FRAME_TICK);
    cmpi_b(2, ram(MERGE_MODE));
    if (bcc(EQ))
        goto pad;
    moveq(9, 7);
    do {
        at(0x00EC16);
        KIT_CALL(0x00EC16, bsr_w, FRAME_TICK);
    } while (dbf(7));

decide:
    // Automatic modes: 0 into the current unit, any other into the partner.
    at(0x00EC1E);
    tst_b(ram(MERGE_MODE));
    if (bcc_w(NE))
        goto into_partner;
    bra();
    goto into_current;

pad:
    at(0x00EC28);
    KIT_CALL(0x00EC28, bsr_w, READ_BUTTONS_MAPPED);
    btst(imm(PAD_B), dn(7));
    if (bcc_w(NE))
        goto commit;
    btst(imm(PAD_LEFT), dn(7));
    if (bcc_w(NE))
        goto cancel;
    btst(imm(PAD_DOWN), dn(7));
    if (bcc(NE)) {
        at(0x00EC4C);
        move_b(imm(SOUND_STEP), dn(0));
        KIT_CALL(0x00EC50, bsr_w, SOUND_COMMAND);
        bra();
        goto into_current;
    }
    btst(imm(PAD_UP), dn(7));
    if (bcc(NE)) {
        at(0x00EC56);
        move_b(imm(SOUND_STEP), dn(0));
        KIT_CALL(0x00EC5A, bsr_w, SOUND_COMMAND);
        bra();
        goto into_partner;
    }
    bra_w();
    goto top;

into_current:
    // Into the current unit: refused when it is full or the partner has none left.
    at(0x00EC60);
    strengths();
    cmp_b(dn(2), 0);
    if (bcc_w(EQ))
        goto stop;
    tst_b(dn(1));
    if (bcc_w(EQ))
        goto stop;
    addq_b(1, dn(0));
    andi_b(0x0F, dn(0));
    subq_b(1, dn(1));
    point_moved(HIGHLIGHT_CURRENT);
    goto moved;

into_partner:
    // Into the partner: refused when the current unit has none left or the partner is full.
    at(0x00ECAE);
    strengths();
    tst_b(dn(0));
    if (bcc_w(EQ))
        goto stop;
    cmp_b(dn(2), 1);
    if (bcc_w(EQ))
        goto stop;
    subq_b(1, dn(0));
    addq_b(1, dn(1));
    andi_b(0x0F, dn(1));
    point_moved(HIGHLIGHT_PARTNER);
    goto moved;

stop:
    // A refused move: the pad waits for the next press; the automatic modes are done.
    at(0x00ECFC);
    cmpi_b(2, ram(MERGE_MODE));
    if (bcc_w(EQ))
        goto top;
    bra_w();
    goto commit;

moved:
    at(0x00ED0A);
    moveq(9, 7);
    do {
        at(0x00ED0C);
        KIT_CALL(0x00ED0C, bsr_w, FRAME_TICK);
    } while (dbf(7));
    move_w(imm(0x0066), absl(HIGHLIGHT_CURRENT));
    move_w(imm(0x0066), absl(HIGHLIGHT_PARTNER));
    bra_w();
    goto top;

commit:
    at(0x00ED28);
    write_back(COPY_PARTNER, SECOND_UNIT, 0x00ED3C);
    write_back(COPY_CURRENT, CURRENT_UNIT, 0x00ED68);
    clr_b(absl(map_ram::CURSOR_STATE));
    KIT_CALL(0x00ED86, bsr_w, APPLY_VISIBILITY_MAP);
    tst_b(ram(CPU_TURN_DISPLAY));
    if (!bcc(NE)) {
        move_b(imm(SOUND_COMMIT), dn(0));
        KIT_CALL(0x00ED94, bsr_w, SOUND_COMMAND);
        KIT_CALL(0x00ED98, bsr_w, MAP_TILES_LOAD);
        KIT_CALL(0x00ED9C, bsr_w, MAP_SCREEN_SETUP);
    }
    at(0x00EDA0);
    KIT_RTS();

cancel:
    // Left: the partner as it was, the map screen back, on to the cursor states.
    at(0x00EDA2);
    move_b(imm(SOUND_CANCEL), dn(0));
    KIT_CALL(0x00EDA6, jsr(EA_ABSL), SOUND_COMMAND);
    lea(ram(PARTNER_BACKUP), 0);
    movea_l(ram(SECOND_UNIT), 1);
    copy_record();
    KIT_CALL(0x00EDBC, jsr(EA_ABSL), MAP_TILES_LOAD);
    KIT_CALL(0x00EDC2, bsr_w, MAP_SCREEN_SETUP);
    movea_l(ram(CURRENT_UNIT), 0);
    KIT_CALL(0x00EDCA, bsr_w, VIEW_CENTRE_ON_UNIT);
    jmp(absl(CURSOR_STATE_DISPATCH));
    KIT_TAIL(CURSOR_STATE_DISPATCH);
}

// $00EDD4: the merge scene in the mode D0.b.
void unit_merge_scene_mode()
{
    move_b(dn(0), ram(MERGE_MODE));
    bra_w();
    KIT_TAIL(UNIT_MERGE_SCENE);
}

// $00EDDC: the four ammunition numbers of a side, one row apart.
void merge_ammo_print()
{
    for (int slot = 0; slot < 4; ++slot) {
        if (slot > 0)
            adda_w(imm(0x7A), 1);
        moveq(static_cast<int8_t>(unit::AMMO0 + slot), 0);
        KIT_CALL(0x00EDDE + 10u * static_cast<uint32_t>(slot), bsr_w, MERGE_FIELD_PRINT);
    }
    KIT_RTS();
}

// $00EE02: prints field D0 of a side (A0 its copy, A2 the other side's record, A3 its own): a side
// that has gained strength gets and shows the strength-weighted mean of both records' values,
// rounded half up; any other side shows its own value.
void merge_field_print()
{
    moveq(0, 1);
    move_b(index(3, 0, xd_w(0)), dn(1));
    move_b(disp(0, unit::STATUS), dn(4));
    andi_w(0x000F, dn(4));
    move_b(disp(3, unit::STATUS), dn(5));
    andi_w(0x000F, dn(5));
    cmp_b(dn(5), 4);
    if (bcc(LS)) {
        // Mend: a side back at or below its starting strength keeps its own value in the copy
        // (the copy still held the mean of a point it has given back, and the commit wrote it).
        m68k_poke8((areg(0) + static_cast<uint32_t>(static_cast<int16_t>(d_w(0)))) & 0xFFFFFF, d_b(1));
        goto print;
    }
    move_w(dn(4), dn(6));
    sub_w(dn(5), dn(6));
    mulu(dn(5), 1);
    moveq(0, 2);
    move_b(index(2, 0, xd_w(0)), dn(2));
    mulu(dn(6), 2);
    add_w(dn(2), dn(1));
    move_w(dn(4), dn(2));
    lsr_w(1, 2);
    add_w(dn(2), dn(1));
    divu(dn(4), 1, 0x00EE32);
    andi_l(0x0000FFFF, dn(1));
    move_b(dn(1), index(0, 0, xd_w(0)));
print:
    at(0x00EE3E);
    moveq(2, 3);
    KIT_CALL(0x00EE40, jsr(EA_ABSL), PRINT_NUMBER);
    KIT_RTS();
}
