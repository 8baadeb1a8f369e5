// The production options: each buys units of one kind (or chooses among two or three) for the
// computer army: its purchase test, a free slot, the placement marks, the price, the type record,
// a marked cell, the creation, and in most a closing draw that decides whether to buy again.
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/production/production_ram.h"
#include "game/production/production_routines.h"

using namespace kit;
using namespace production_ram;

namespace {

// How a pass that created a unit ends.
enum class End {
    bits01_clear, // repeat when bits 0 and 1 of a draw are clear
    bit0_clear,   // repeat when bit 0 of a draw is clear
    bit0_set,     // repeat when bit 0 of a draw is set
    one_unit,     // return without a draw
    no_draw,      // repeat without a draw
};

// A6 and $FFCD10 = the UnitTypeRecord of the type in the slot word of `kind`; the store a long
// address when `long_store`.
// D0 = the slot word of `kind` x the record size.
void type_offset(unsigned kind)
{
    move_w(ram(slot_word(kind)), dn(0));
    mulu(imm(unit_type::SIZE), 0);
}

// A6 and $FFCD10 = the record at that offset.
void type_address(bool long_store)
{
    lea(absl(unit_type::TABLE), 6);
    adda_l(dn(0), 6);
    move_l(an(6), long_store ? absl(CURRENT_UNIT_TYPE) : ram(CURRENT_UNIT_TYPE));
}

void type_record(unsigned kind, bool long_store = false)
{
    type_offset(kind);
    type_address(long_store);
}

// The chosen cell into the free slot at A0, and the slot into $FFCD0C (a long address when
// `long_store`).
void cell_into_slot(bool long_store = false)
{
    move_b(dn(2), ind(0));
    move_b(dn(1), disp(0, unit::COLUMN));
    move_l(an(0), long_store ? absl(CURRENT_UNIT) : ram(CURRENT_UNIT));
}

} // namespace

// Steps 1 to 3 of a pass: the test, a free slot (A0), the placement marks; out at a no. `far1`
// to `far3` name the exits that need a word branch to reach a far RTS.
#define OPTION_HEAD_FAR(base, test, place, far1, far2, far3)                                    \
    do {                                                                                        \
        KIT_CALL((base), bsr_w, (test));                                                        \
        tst_b(dn(0));                                                                           \
        if ((far1) ? bcc_w(EQ) : bcc(EQ))                                                       \
            goto out;                                                                           \
        KIT_CALL((base) + ((far1) ? 0x0A : 0x08), bsr_w, 0x022330); /* army_free_unit_slot */   \
        tst_b(dn(0));                                                                           \
        if ((far2) ? bcc_w(EQ) : bcc(EQ))                                                       \
            goto out;                                                                           \
        KIT_CALL((base) + 0x10 + ((far1) ? 2 : 0) + ((far2) ? 2 : 0), bsr_w, (place));          \
        tst_b(absl(AI_PLACED));                                                                 \
        if ((far3) ? bcc_w(EQ) : bcc(EQ))                                                       \
            goto out;                                                                           \
    } while (0)
#define OPTION_HEAD(base, test, place) OPTION_HEAD_FAR(base, test, place, false, false, false)

// The price check of the slot word of `kind`; out when it fails.
#define OPTION_AFFORD(site, kind)                                                               \
    do {                                                                                        \
        move_w(ram(slot_word(kind)), dn(0));                                                    \
        KIT_CALL((site), bsr_w, 0x0227B6); /* production_affordable */                          \
        tst_b(dn(0));                                                                           \
        if (bcc(EQ))                                                                            \
            goto out;                                                                           \
    } while (0)

// A marked cell in D1/D2; out when there is none.
#define OPTION_CELL(site)                                                                       \
    do {                                                                                        \
        KIT_CALL((site), bsr_w, 0x022684); /* placement_random_cell */                          \
        cmpi_b(NO_CELL, dn(2));                                                                 \
        if (bcc(EQ))                                                                            \
            goto out;                                                                           \
    } while (0)

// One option over a single slot: the type record before the cell, or the cell first. `Long`:
// how many of its two UnitInHand stores take long addresses (1: the type record's), as the
// option's span to the next entry leaves room for. Every exit reaches the single RTS.
template <uint32_t Base, uint32_t Test, uint32_t Place, unsigned Kind, bool CellFirst, End Ending, unsigned Long>
static void single_slot_option()
{
    constexpr bool long_type = Long >= 1, long_cell = Long >= 2;
    constexpr uint32_t stores = 2 * Long;
    for (;;) {
        at(Base);
        OPTION_HEAD(Base, Test, Place);
        OPTION_AFFORD(Base + 0x20, Kind);
        if (CellFirst) {
            OPTION_CELL(Base + 0x28);
            cell_into_slot(long_cell);
            type_record(Kind, long_type);
        } else {
            type_record(Kind, long_type);
            OPTION_CELL(Base + 0x3C + (long_type ? 2 : 0));
            cell_into_slot(long_cell);
        }
        KIT_CALL(Base + 0x50 + stores, bsr_w, 0x022BBA); // production_create_unit
        if (Ending == End::one_unit)
            goto out;
        if (Ending == End::no_draw) {
            bra();
            continue;
        }
        KIT_CALL(Base + 0x54 + stores, bsr_w, 0x01FB08); // random_keep_d1
        if (Ending == End::bits01_clear)
            andi_b(3, dn(0));
        else
            andi_b(1, dn(0));
        if (bcc(Ending == End::bit0_set ? EQ : NE))
            goto out;
        bra();
    }
out:
    at(Base + stores + (Ending == End::one_unit ? 0x54 : Ending == End::no_draw ? 0x56 : 0x60));
    KIT_RTS();
}

// ---- The common form: the type record first, a repeat on bits 0-1 clear.
void prod_option_kind37() { single_slot_option<0x0208FA, 0x0216F2, 0x0224A8, 37, false, End::bits01_clear, 2>(); }
void prod_option_kind09() { single_slot_option<0x020960, 0x0217E2, 0x022358, 9, false, End::bits01_clear, 2>(); }
void prod_option_kind10() { single_slot_option<0x0209C6, 0x02180A, 0x022358, 10, false, End::bits01_clear, 2>(); }
void prod_option_kind38() { single_slot_option<0x020A2C, 0x0218EC, 0x0224A8, 38, false, End::bits01_clear, 2>(); }
void prod_option_kind34() { single_slot_option<0x020A92, 0x021992, 0x02260A, 34, false, End::bits01_clear, 2>(); }
void prod_option_kind39() { single_slot_option<0x020AF8, 0x021A9C, 0x0223EC, 39, false, End::one_unit, 2>(); }
void prod_option_kind02() { single_slot_option<0x020B52, 0x021AD2, 0x022358, 2, false, End::bits01_clear, 2>(); }
void prod_option_kind20() { single_slot_option<0x020BB8, 0x021B0C, 0x02253C, 20, false, End::bits01_clear, 2>(); }
void prod_option_kind06() { single_slot_option<0x020C1E, 0x021B28, 0x022358, 6, false, End::bits01_clear, 2>(); }
void prod_option_kind04() { single_slot_option<0x020C84, 0x021B5A, 0x022358, 4, false, End::bits01_clear, 2>(); }
void prod_option_kind01() { single_slot_option<0x020CEA, 0x021B8C, 0x022358, 1, false, End::bits01_clear, 2>(); }
// Two bytes shorter than the others: only the type record's store takes a long address.
void prod_option_kind11() { single_slot_option<0x020D50, 0x021BBE, 0x022358, 11, false, End::bits01_clear, 1>(); }

// ---- The single-slot options of the other lists' places.
void prod_option_kind19() { single_slot_option<0x020F32, 0x021C56, 0x02253C, 19, false, End::bits01_clear, 2>(); }
void prod_option_kind18() { single_slot_option<0x020F98, 0x021C86, 0x02253C, 18, false, End::bits01_clear, 1>(); }
void prod_option_kind29() { single_slot_option<0x020FFC, 0x021CCE, 0x02253C, 29, false, End::bits01_clear, 1>(); }
void prod_option_kind24() { single_slot_option<0x0210EE, 0x021D5E, 0x02253C, 24, false, End::bit0_clear, 0>(); }
void prod_option_kind40() { single_slot_option<0x0211C6, 0x021DDA, 0x0224A8, 40, true, End::bits01_clear, 1>(); }
void prod_option_kind41() { single_slot_option<0x02122A, 0x021E34, 0x0224A8, 41, true, End::bits01_clear, 1>(); }
void prod_option_kind16() { single_slot_option<0x0213DE, 0x021F60, 0x02253C, 16, true, End::bits01_clear, 2>(); }
void prod_option_kind17() { single_slot_option<0x021444, 0x021FA4, 0x02253C, 17, true, End::bits01_clear, 2>(); }
void prod_option_kind13() { single_slot_option<0x0214AA, 0x02204C, 0x02253C, 13, false, End::bits01_clear, 1>(); }
void prod_option_kind14() { single_slot_option<0x02150E, 0x02207C, 0x02253C, 14, false, End::bits01_clear, 1>(); }
void prod_option_kind27() { single_slot_option<0x021572, 0x021FE8, 0x02253C, 27, true, End::one_unit, 2>(); }
void prod_option_kind28() { single_slot_option<0x0215CC, 0x0220AC, 0x02253C, 28, true, End::bits01_clear, 2>(); }
void prod_option_kind26() { single_slot_option<0x021632, 0x0222CA, 0x02253C, 26, false, End::no_draw, 2>(); }
void prod_option_kind36() { single_slot_option<0x02168E, 0x02227A, 0x02253C, 36, true, End::bit0_set, 1>(); }

// $020DB4: from 2000 in funds, kind 22 or 23, whichever is affordable, a draw choosing when both
// are; a repeat on bit 0 clear. Its exits reach the single RTS at the end, most with a word
// displacement; each kind has its own price check and type index, the type record is shared.
void prod_option_kinds_22_23()
{
    for (;;) {
        at(0x020DB4);
        OPTION_HEAD_FAR(0x020DB4, 0x021C02, 0x02253C, true, true, true);
        movea_l(ram(CURRENT_ARMY), 5);
        move_l(ind(5), dn(0));
        cmpi_l(2000, dn(0));
        if (bcc_w(CS))
            goto out;
        unsigned kind;
        move_w(ram(slot_word(22)), dn(0));
        KIT_CALL(0x020DEA, bsr_w, 0x0227B6); // production_affordable
        tst_b(dn(0));
        if (bcc(EQ)) {
            kind = 23;
        } else {
            move_w(ram(slot_word(23)), dn(0));
            KIT_CALL(0x020DF6, bsr_w, 0x0227B6); // production_affordable
            tst_b(dn(0));
            if (bcc(EQ)) {
                kind = 22;
            } else {
                KIT_CALL(0x020DFE, bsr_w, 0x01FB08); // random_keep_d1
                andi_b(1, dn(0));
                kind = bcc(EQ) ? 23 : 22;
            }
        }
        at(kind == 22 ? 0x020E08 : 0x020E1E);
        move_w(ram(slot_word(kind)), dn(0));
        KIT_CALL(kind == 22 ? 0x020E0C : 0x020E22, bsr_w, 0x0227B6); // production_affordable
        tst_b(dn(0));
        if (bcc(EQ))
            goto out;
        move_w(ram(slot_word(kind)), dn(0));
        mulu(imm(unit_type::SIZE), 0);
        if (kind == 22)
            bra();
        at(0x020E32);
        lea(absl(unit_type::TABLE), 6);
        adda_l(dn(0), 6);
        move_l(an(6), absl(CURRENT_UNIT_TYPE));
        OPTION_CELL(0x020E40);
        cell_into_slot(true);
        KIT_CALL(0x020E56, bsr_w, 0x022BBA); // production_create_unit
        KIT_CALL(0x020E5A, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(1, dn(0));
        if (bcc(NE))
            goto out;
        bra_w();
    }
out:
    at(0x020E68);
    KIT_RTS();
}

// $020E6A: below 1000 in funds kind 21; else kinds 30 and 31, a draw choosing when both are
// affordable; a repeat on bit 0 clear. Each kind has its own price check and type index.
void prod_option_kinds_21_30_31()
{
    for (;;) {
        at(0x020E6A);
        OPTION_HEAD_FAR(0x020E6A, 0x021C02, 0x02253C, true, true, true);
        unsigned kind;
        movea_l(ram(CURRENT_ARMY), 5);
        cmpi_l(1000, ind(5));
        if (bcc(CS)) {
            kind = 21;
        } else {
            move_w(ram(slot_word(30)), dn(0));
            KIT_CALL(0x020E9C, bsr_w, 0x0227B6); // production_affordable
            tst_b(dn(0));
            if (bcc(EQ)) {
                kind = 31;
            } else {
                move_w(ram(slot_word(31)), dn(0));
                KIT_CALL(0x020EA8, bsr_w, 0x0227B6); // production_affordable
                tst_b(dn(0));
                if (bcc(EQ)) {
                    kind = 30;
                } else {
                    KIT_CALL(0x020EB0, bsr_w, 0x01FB08); // random_keep_d1
                    andi_b(1, dn(0));
                    kind = bcc(EQ) ? 31 : 30;
                }
            }
        }
        const uint32_t block = kind == 30 ? 0x020EBA : kind == 31 ? 0x020ED0 : 0x020EE6;
        at(block);
        OPTION_AFFORD(block + 4, kind);
        type_offset(kind);
        if (kind != 21)
            bra();
        at(0x020EFA);
        type_address(true);
        OPTION_CELL(0x020F08);
        cell_into_slot(true);
        KIT_CALL(0x020F1E, bsr_w, 0x022BBA); // production_create_unit
        KIT_CALL(0x020F22, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(1, dn(0));
        if (bcc(NE))
            goto out;
        bra_w();
    }
out:
    at(0x020F30);
    KIT_RTS();
}

// Kinds 7/8 and 0/3: the second kind on a draw with bits 0-1 clear, only while the army has a unit
// of kind 38; the other kind is not tried. The closing draw branches back on bits 0-1 clear.
template <uint32_t Base, uint32_t Test, unsigned First, unsigned Second>
static void by_kind_38_option()
{
    for (;;) {
        at(Base);
        OPTION_HEAD_FAR(Base, Test, 0x022358, true, false, false);
        unsigned kind = Second;
        moveq(38, 0);
        KIT_CALL(Base + 0x20, bsr_w, 0x0229BC); // army_count_units_of_kind
        tst_b(dn(1));
        if (bcc(EQ)) {
            kind = First;
        } else {
            KIT_CALL(Base + 0x28, bsr_w, 0x01FB08); // random_keep_d1
            andi_b(3, dn(0));
            if (bcc(NE))
                kind = First;
        }
        const uint32_t block = Base + (kind == Second ? 0x32 : 0x48);
        at(block);
        OPTION_AFFORD(block + 4, kind);
        type_offset(kind);
        if (kind == Second)
            bra();
        at(Base + 0x5C);
        type_address(false);
        OPTION_CELL(Base + 0x68);
        cell_into_slot(false);
        KIT_CALL(Base + 0x7C, bsr_w, 0x022BBA); // production_create_unit
        KIT_CALL(Base + 0x80, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(3, dn(0));
        if (!bcc_w(EQ))
            break;
    }
out:
    at(Base + 0x8C);
    KIT_RTS();
}

// $021060, $02128E.
void prod_option_kinds_07_08() { by_kind_38_option<0x021060, 0x021D16, 7, 8>(); }
void prod_option_kinds_00_03() { by_kind_38_option<0x02128E, 0x021E86, 0, 3>(); }

// $021150: kind 25 when affordable, else kind 32; the closing draw branches back on bit 0 clear.
void prod_option_kinds_25_32()
{
    for (;;) {
        at(0x021150);
        OPTION_HEAD(0x021150, 0x021D5E, 0x02253C);
        move_w(ram(slot_word(25)), dn(0));
        KIT_CALL(0x021170, bsr_w, 0x0227B6); // production_affordable
        tst_b(dn(0));
        if (bcc(EQ)) {
            at(0x021182);
            OPTION_AFFORD(0x021186, 32);
            type_offset(32);
        } else {
            type_offset(25);
            bra();
        }
        at(0x021196);
        type_address(false);
        OPTION_CELL(0x0211A2);
        cell_into_slot(false);
        KIT_CALL(0x0211B6, bsr_w, 0x022BBA); // production_create_unit
        KIT_CALL(0x0211BA, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(1, dn(0));
        if (!bcc(EQ))
            break;
    }
out:
    at(0x0211C4);
    KIT_RTS();
}

// $02131C: kind 15 whenever its slot is present (the cell before the type record), else kind 14;
// both share the closing draw, a repeat on bits 0-1 clear.
void prod_option_kinds_14_15()
{
    for (;;) {
        at(0x02131C);
        OPTION_HEAD_FAR(0x02131C, 0x021F20, 0x02253C, true, true, true);
        cmpi_w(NO_TYPE, absl(slot_word(15)));
        if (!bcc(EQ)) {
            move_w(ram(slot_word(15)), dn(0));
            KIT_CALL(0x02134C, bsr_w, 0x0227B6); // production_affordable
            tst_b(dn(0));
            if (bcc_w(EQ))
                goto out;
            OPTION_CELL(0x021356);
            cell_into_slot(true);
            type_record(15, true);
            KIT_CALL(0x021382, bsr_w, 0x022BBA); // production_create_unit
            bra();
        } else {
            at(0x021388);
            cmpi_w(NO_TYPE, absl(slot_word(14)));
            if (bcc(EQ))
                goto out;
            OPTION_AFFORD(0x021396, 14);
            type_record(14, true);
            OPTION_CELL(0x0213B4);
            cell_into_slot(true);
            KIT_CALL(0x0213CA, bsr_w, 0x022BBA); // production_create_unit
        }
        at(0x0213CE);
        KIT_CALL(0x0213CE, bsr_w, 0x01FB08); // random_keep_d1
        andi_b(3, dn(0));
        if (bcc(NE))
            goto out;
        bra_w();
    }
out:
    at(0x0213DC);
    KIT_RTS();
}
