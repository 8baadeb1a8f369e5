// How far the unit in hand can be serviced where it stands, and the search for a supplier unit
// next to it.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t UNIT_COPY = 0xFFD000;
constexpr uint32_t SITE_TABLE = 0x00E6DA; // a branch a site kind
constexpr uint32_t SUPPLIER_SEARCH = 0x00E720;
constexpr uint32_t HEX_DISTANCE_OF_RECORDS = 0x00F52A;
constexpr uint32_t UNIT_WEAPON_PICK = 0x00D060;
constexpr uint32_t UNIT_CELL_ACTION_ALLOWED = 0x00C444;
constexpr uint16_t KIND_SUPPLY_STOCK = 133;
constexpr int16_t TYPE_SERVICE = 24; // bits 0-1 site kind, 2-3 supplier class taken, 4 counter only

// CMPI.B #code,D0; BEQ.S: whether the cell code minus the army number in D0.b is `code`.
bool site_is(uint8_t code)
{
    cmpi_b(code, dn(0));
    return bcc(EQ);
}
// The site test's two ends: D0.b = 3, or D0 = 0 with Z set.
void site_found()
{
    move_b(imm(3), dn(0));
    KIT_RTS();
}
void site_none()
{
    moveq(0, 0);
    KIT_RTS();
}

// CMPI.B #code,D0; BNE.S none; the match; none: the miss.
void site_single(uint8_t code, uint32_t none)
{
    cmpi_b(code, dn(0));
    if (!bcc(NE)) {
        site_found();
        return;
    }
    at(none);
    site_none();
}

} // namespace

// $00E686: how far the unit in hand can be serviced where it stands: D0 = 0 (Z), 2, 3 (an own
// site of its type's kind, A0 the cell) or a supplier's $81/$82 (A0 the supplier).
void unit_supply_level()
{
    lea(absw(static_cast<int16_t>(UNIT_COPY)), 6);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 5);
    btst(imm(4), disp(6, unit::STATUS));
    if (!bcc(EQ)) {
        // Aboard another unit: served at the army's cost only when the type allows it.
        moveq(0, 0);
        btst(imm(1), disp(5, type::FLAGS25));
        if (!bcc(EQ))
            moveq(2, 0);
        at(0x00E6A2);
        KIT_RTS();
        return;
    }
    at(0x00E6A4);
    move_w(ind(6), dn(6));
    lsl_b(2, 6);
    lsr_w(2, 6);
    lea(absw(static_cast<int16_t>(map_ram::MAP_CELLS)), 0);
    adda_w(dn(6), 0);
    move_b(ind(0), dn(0));
    sub_b(ram(map_ram::CURRENT_ARMY_NUMBER), dn(0));
    moveq(3, 6);
    and_b(disp(5, TYPE_SERVICE), dn(6));
    lsl_b(2, 6);
    KIT_CALL_COMPUTED(0x00E6BE, jsr(EA_PCINDEX), SITE_TABLE + (m68k_regs.d[6] & 0xFFFF));
    tst_b(dn(0));
    if (bcc(EQ))
        KIT_TAIL(SUPPLIER_SEARCH);
    else
        KIT_RTS();
}

// $00E6DA, $00E6DE: the site table's entries of kinds 0 and 1.
void supply_site_entry01()
{
    bra_w();
    KIT_TAIL(0x00E6EA);
}

// $00E6E2: the site table's entry of kind 2.
void supply_site_entry2()
{
    bra_w();
    KIT_TAIL(0x00E700);
}

// $00E6E6: the site table's entry of kind 3.
void supply_site_entry3()
{
    bra_w();
    KIT_TAIL(0x00E710);
}

// $00E6EA: site kinds 0 and 1: the codes 26 and 9.
void supply_site_kind01()
{
    if (site_is(26))
        goto found;
    if (site_is(9))
        goto found;
    site_none();
    return;
found:
    at(0x00E6FA);
    site_found();
}

// $00E700: site kind 2: the code 18.
void supply_site_kind2()
{
    site_single(18, 0x00E70C);
}

// $00E710: site kind 3: the code 36.
void supply_site_kind3()
{
    site_single(36, 0x00E71C);
}

// $00E720: the first unit of the current army next to the unit in hand that supplies its class:
// D0 = 2 (at the army's cost), $81/$82 (from its stock; N set) with A0 the supplier, or 0 (Z).
void unit_supplier_search()
{
    movea_l(ram(map_ram::CURRENT_ARMY), 4);
    movea_l(disp(4, army::FIRST_UNIT), 1);
    movea_l(ram(map_ram::CURRENT_UNIT), 0);
    movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 6);
    moveq(0, 7);
    move_b(disp(4, army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    // Mend: an army of 0 unit slots walks no record (the count would run 65,536 slots).
    if (d_w(7) == 0xFFFF)
        goto none;
    for (;;) {
        at(0x00E738);
        cmpi_b(0xFE, ind(1));
        if (bcc(CC))
            goto next;
        cmpa_l(an(0), 1);
        if (bcc(EQ))
            goto next;
        KIT_CALL(0x00E742, jsr(EA_PCDISP), HEX_DISTANCE_OF_RECORDS);
        cmpi_b(2, dn(1));
        if (bcc(CC))
            goto next;
        moveq(0, 6); // the candidate's type record
        move_w(disp(1, unit::TYPE), dn(6));
        mulu(imm(34), 6);
        lea(absl(UNIT_TYPES), 5);
        adda_w(dn(6), 5);
        move_b(disp(5, type::FLAGS25), dn(5));
        lsr_b(6, 5);
        if (bcc(EQ))
            goto next;
        move_b(disp(6, TYPE_SERVICE), dn(4));
        lsr_b(2, 4);
        andi_b(3, dn(4));
        cmp_b(dn(4), 5);
        if (bcc(NE))
            goto next;
        cmpi_b(2, dn(5));
        if (bcc(NE))
            goto stock;
        moveq(2, 0);
        movea_l(an(1), 0);
        KIT_RTS();
        return;
    next:
        at(0x00E780);
        lea(disp(1, UNIT_RECORD_SIZE), 1);
        if (!dbf(7))
            break;
        continue;
    stock:
        // Classes 1 and 3 serve from a load of kind 133, and not from aboard another unit.
        at(0x00E78C);
        btst(imm(4), disp(1, unit::STATUS));
        if (bcc(NE))
            goto next;
        movea_l(an(1), 0);
        move_w(imm(KIND_SUPPLY_STOCK), dn(0));
        KIT_CALL(0x00E79A, jsr(EA_PCDISP), UNIT_WEAPON_PICK);
        movea_l(ram(map_ram::CURRENT_UNIT), 0);
        tst_b(dn(0));
        if (bcc(MI))
            goto next;
        move_l(an(1), predec(7));
        KIT_CALL(0x00E7A8, jsr(EA_PCDISP), UNIT_CELL_ACTION_ALLOWED);
        movea_l(postinc(7), 0);
        if (bcc(EQ)) {
            at(0x00E7CC);
            moveq(0, 0);
            KIT_RTS();
            return;
        }
        movea_l(ram(map_ram::CURRENT_UNIT_TYPE), 6);
        btst(imm(4), disp(6, TYPE_SERVICE));
        if (bcc(EQ)) {
            at(0x00E7C4);
            move_b(imm(0x82), dn(0));
            tst_b(dn(0));
            KIT_RTS();
            return;
        }
        move_b(imm(0x81), dn(0));
        tst_b(dn(0));
        KIT_RTS();
        return;
    }
none:
    moveq(0, 0);
    KIT_RTS();
}
