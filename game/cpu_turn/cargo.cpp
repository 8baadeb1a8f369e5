// Cargo tests: how many units a transport carries, whether its type has room for one more, and
// whether each cargo class it carries is still below its own capacity field.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/transport_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

constexpr uint32_t CLASS5_COUNTER = AI_CARGO_COUNTS + 4;

// D1.w := capacity field `k` of the type word +16 at A6, moved down to bits 0-2.
void capacity_field_d1(int k)
{
    move_w(disp(6, unit_type::CAPACITY), dn(1));
    andi_w(0x0007u << (3 * k), dn(1));
    int shift = 3 * k;
    if (shift > 8) {
        lsr_w(8, 1);
        shift -= 8;
    }
    if (shift > 0)
        lsr_w(static_cast<unsigned>(shift), 1);
}

// D0.w := capacity field `k` of the type word +16 at A6, moved down to bits 0-2; Z from the mask.
bool capacity_field_d0_zero(int k)
{
    move_w(disp(6, unit_type::CAPACITY), dn(0));
    andi_w(0x0007u << (3 * k), dn(0));
    if (bcc(EQ))
        return true;
    int shift = 3 * k;
    if (shift > 8) {
        lsr_w(8, 0);
        shift -= 8;
    }
    if (shift > 0)
        lsr_w(static_cast<unsigned>(shift), 0);
    return false;
}

} // namespace

// $01CB58: D0 = 0 while the count of carried units is below the largest capacity field (held at
// 2), else 1; D2.b = the count, D1.w = the class-5 field. The answer is set from the compare
// without branches, which ends the routine at $01CBC2.
void unit_cargo_state()
{
    KIT_CALL(0x01CB58, bsr_s, 0x01CBC2); // unit_cargo_count
    move_b(dn(0), dn(2));
    moveq(0, 0);
    static constexpr uint32_t AFTER_FIELD[] = {0x01CB6C, 0x01CB7C, 0x01CB8C, 0x01CB9E, 0x01CBB0};
    for (int k = 0; k < 5; ++k) {
        capacity_field_d1(k);
        cmp_b(dn(1), 0);
        if (!bcc(CC))
            move_b(dn(1), dn(0));
        at(AFTER_FIELD[k]);
    }
    cmpi_b(3, dn(0));
    if (!bcc(CS))
        moveq(2, 0);
    at(0x01CBB8);
    cmp_b(dn(0), 2);
    scc(CC, dn(0)); // the upper 24 bits of D0 are 0
    andi_b(1, dn(0));
    KIT_RTS();
}

// $01CBC2: D0 = the number of cargo slots +10..+13 below $40.
void unit_cargo_count()
{
    moveq(0, 0);
    for (int16_t slot = 0; slot < 4; ++slot) {
        cmpi_b(0x40, disp(0, static_cast<int16_t>(unit::CARGO + slot)));
        if (!bcc(CC))
            addq_l(1, dn(0));
        at(0x01CBCE + 10 * static_cast<uint32_t>(slot));
    }
    KIT_RTS();
}

// $01CBEE: the five class counters rebuilt; D0 = 0 only when the type carries class 5, fewer
// class-5 units than that field are aboard, and no class 1-4 with a field has reached it.
void unit_cargo_kinds_scan()
{
    clr_l(ram(AI_CARGO_COUNTS));
    clr_b(ram(CLASS5_COUNTER));
    KIT_CALL(0x01CBFA, bsr_s, 0x01CC78); // cargo_count_by_class
    // A class 1-4 at its field, and a class 5 at its field, leave through one exit at $01CC74.
    static constexpr uint32_t CLASS_TESTS[] = {0x01CBFC, 0x01CC10, 0x01CC26, 0x01CC3C, 0x01CC54};
    bool full = false;
    for (int k = 0; k < 4 && !full; ++k) {
        at(CLASS_TESTS[k]);
        if (capacity_field_d0_zero(k))
            continue;
        move_b(ram(AI_CARGO_COUNTS + static_cast<uint32_t>(k)), dn(1));
        cmp_b(dn(0), 1);
        full = bcc(CC);
    }
    if (!full) {
        at(CLASS_TESTS[4]);
        move_w(disp(6, unit_type::CAPACITY), dn(0));
        andi_w(0x7000, dn(0));
        if (!bcc(NE)) {
            moveq(1, 0);
            KIT_RTS();
            return;
        }
        at(0x01CC62);
        lsr_w(8, 0);
        lsr_w(4, 0);
        move_b(ram(CLASS5_COUNTER), dn(1));
        cmp_b(dn(0), 1);
        if (!bcc(CC)) {
            moveq(0, 0);
            KIT_RTS();
            return;
        }
    }
    at(0x01CC74);
    moveq(1, 0);
    KIT_RTS();
}

// $01CC78: each occupied cargo slot of the transport at A0 counted by its unit's class.
void cargo_count_by_class()
{
    movem_l_to(A(6, 6), predec(7));
    for (int16_t slot = 0; slot < 4; ++slot) {
        at(0x01CC7C + 16 * static_cast<uint32_t>(slot));
        moveq(0, 0);
        move_b(disp(0, static_cast<int16_t>(unit::CARGO + slot)), dn(0));
        cmpi_b(0x40, dn(0));
        if (!bcc(CC))
            KIT_CALL(0x01CC88 + 16 * static_cast<uint32_t>(slot), bsr_w, 0x01CCC2); // cargo_class_tally
    }
    at(0x01CCBC);
    movem_l_from(postinc(7), A(6, 6));
    KIT_RTS();
}

// $01CCC2: the class counter of carried unit D0.w raised by one.
//
// Mend: a unit of cargo class 0, 6 or 7 has no counter and counts nowhere; the 68000 code would
// raise a byte past the counters ($FF09E7 for class 0, whose low byte wraps to $FF; $FF08ED and
// $FF08EE for 6 and 7). The forms end 2 bytes short of $01CCEC.
void cargo_class_tally()
{
    mulu(imm(unit::SIZE), 0);
    movea_l(ram(AI_FIRST_UNIT), 1);
    adda_l(dn(0), 1);
    KIT_CALL(0x01CCCE, jsr(EA_ABSL), 0x01F74C); // unit_type_record_a1
    moveq(0, 0);
    move_b(disp(6, T_CARGO), dn(0));
    lsr_b(5, 0);
    subq_b(1, dn(0));
    lea(ram(AI_CARGO_COUNTS), 1);
    if (d_b(0) < 5)
        addq_b(1, index(1, 0, xd_w(0)));
    else
        charge(timing::quick(EA_INDEX, B), 4); // the add's time and place, without the write
    KIT_RTS();
}
