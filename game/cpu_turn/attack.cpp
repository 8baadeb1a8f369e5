// The attack evaluation of the acting unit against one other unit (relation, strength gap,
// close-range attack and return-fire values), the weapon-table accessor, and the candidate
// choice that scores the hostile units around a cell and picks one with a random tie-break.
#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

// One weapon slot of the close-range scan: the weapon whose index `load_index` puts in D0 counts
// when its mode byte for D7 is set and its reach nibble is below 2; D0.b keeps the best value
// against the class D2.
template <class F>
void close_weapon_slot(F&& load_index, uint32_t record_call)
{
    move_l(dn(0), predec(7));
    load_index();
    KIT_CALL(record_call, bsr_w, 0x020124); // weapon_record
    move_l(postinc(7), dn(0));
    tst_b(index(2, 10, xd_w(7)));
    if (bcc(EQ))
        return;
    cmpi_b(0x20, disp(2, 9));
    if (bcc(CC))
        return;
    cmp_b(index(2, 2, xd_w(2)), 0);
    if (bcc(CC))
        return;
    move_b(index(2, 2, xd_w(2)), dn(0));
}

// True when the unit that a candidate names (index D1.b, army D2.b) is hidden; read without a
// guest access.
bool candidate_hidden()
{
    uint32_t first = m68k_peek32(army_record(d_b(2) & 7) + army::FIRST_UNIT);
    uint32_t record = first + unit::SIZE * d_b(1);
    return (m68k_peek8(record + unit::FLAGS) & unit::FLAGS_HIDDEN) != 0;
}

} // namespace

// $01FEE8: the acting unit against unit D1.b of army D2.b: $FF086E, $FF0848, $FF08BA-$FF08C8.
// Its steps end 50 bytes before $01FFBA: no consistent choice of forms fills the rest.
void evaluate_attack_value()
{
    movem_l_to(D(0, 5) | A(0, 6), predec(7));
    cmpi_b(0xFF, dn(2));
    if (!bcc_w(EQ)) {
        movem_l_to(D(1, 2), predec(7));
        KIT_CALL(0x01FEF8, bsr_w, 0x01F768); // army_unit_record
        movea_l(dn(1), 1);
        movem_l_from(postinc(7), D(1, 2));
        btst(imm(7), disp(1, unit::FLAGS));
        if (!bcc(NE)) {
            movea_l(an(1), 0);
            KIT_CALL(0x01FF0C, bsr_w, 0x01F730); // unit_type_record
            movea_l(an(6), 5);
            moveq(0, 4);
            move_b(disp(1, unit::STATUS), dn(4));
            andi_b(0xF, dn(4));
            movea_l(ram(AI_UNIT), 0);
            KIT_CALL(0x01FF22, bsr_w, 0x01F730); // unit_type_record
            moveq(0, 3);
            move_b(disp(0, unit::STATUS), dn(3));
            andi_b(0xF, dn(3));
            moveq(0, 0);
            move_b(disp(6, ai_type::KIND), dn(0));
            lsl_w(2, 0);
            lea(absl(ATTACK_RELATIONS), 2);
            movea_l(index(2, 0, xd_w(0)), 2);
            moveq(0, 0);
            move_b(disp(5, ai_type::KIND), dn(0));
            move_b(index(2, 0, xd_w(0)), dn(0));
            move_b(dn(0), ram(AI_RELATION));
            if (!bcc(EQ)) {
                move_w(dn(3), dn(0));
                sub_w(dn(4), dn(0));
                if (!bcc(CC)) {
                    move_w(dn(4), dn(0));
                    sub_w(dn(3), dn(0));
                }
                at(0x01FF5E);
                move_w(dn(0), ram(AI_STRENGTH_GAP));
                move_b(dn(2), ram(AI_EVAL_ARMY));
                move_b(dn(1), ram(AI_EVAL_INDEX));
                KIT_CALL(0x01FF70, bsr_w, 0x01FFBA); // weapon_exchange_values
                bra();
                at(0x01FF82);
                movem_l_from(postinc(7), D(0, 5) | A(0, 6));
                KIT_RTS();
                return;
            }
        }
    }
    at(0x01FF76);
    clr_b(ram(AI_ATTACK_VALUE));
    clr_b(ram(AI_COUNTER_VALUE));
    at(0x01FF82);
    movem_l_from(postinc(7), D(0, 5) | A(0, 6));
    KIT_RTS();
}

// $01FFBA: A and P of the acting unit against the evaluated unit, and K of its return fire.
// Its steps end 20 bytes before $020022: no consistent choice of forms fills the rest.
void weapon_exchange_values()
{
    movem_l_to(D(0, 7) | A(0, 6), predec(7));
    movea_l(ram(AI_UNIT), 0);
    moveq(0, 1);
    moveq(0, 2);
    move_b(ram(AI_EVAL_INDEX), dn(1));
    move_b(ram(AI_EVAL_ARMY), dn(2));
    KIT_CALL(0x01FFD4, bsr_w, 0x01F768); // army_unit_record
    movea_l(dn(1), 1);
    KIT_CALL(0x01FFDA, bsr_w, 0x020022); // close_weapon_value
    move_b(dn(0), ram(AI_ATTACK_VALUE));
    move_b(dn(1), ram(AI_PASS_THROUGH));
    move_b(dn(1), dn(5));
    exg(m68k_regs.a[0], m68k_regs.a[1]);
    movea_l(an(5), 6);
    KIT_CALL(0x01FFF0, bsr_w, 0x0200EE); // close_weapon_value4
    andi_w(0xFF, dn(0));
    andi_w(0xFF, dn(5));
    mulu(dn(5), 0);
    divu(imm(100), 0, 0x01FFFE);
    move_b(dn(0), ram(AI_COUNTER_VALUE));
    movem_l_from(postinc(7), D(0, 7) | A(0, 6));
    KIT_RTS();
}

// $020022: D0.b = the best close-range value of weapon slots 1-3 of the unit at A0 (type A6)
// against the unit at A1; D1 = 100 less the firer's protection against it.
// Its steps end 90 bytes before $0200EE: no consistent choice of forms fills the rest.
void close_weapon_value()
{
    move_l(an(6), predec(7));
    KIT_CALL(0x020024, bsr_w, 0x01F74C); // unit_type_record_a1
    movea_l(an(6), 2);
    movea_l(postinc(7), 6);
    moveq(0, 7);
    move_b(disp(0, unit::FLAGS), dn(7));
    andi_w(0x60, dn(7));
    lsr_w(5, 7);
    btst(imm(1), disp(2, ai_type::FLAGS));
    if (!bcc(EQ)) {
        move_b(disp(6, ai_type::PROTECT_VS_B1), dn(2));
        bra();
    } else {
        at(0x020046);
        move_b(disp(6, ai_type::PROTECT), dn(2));
    }
    at(0x02004A);
    moveq(100, 1);
    sub_b(dn(2), dn(1));
    moveq(0, 2);
    move_b(disp(2, ai_type::TARGET_CLASS), dn(2));
    andi_b(7, dn(2));
    moveq(0, 0);
    moveq(0, 6);
    do {
        at(0x02005C);
        tst_b(index(0, unit::AMMO, xd_w(6)));
        if (!bcc(EQ)) {
            close_weapon_slot(
                [] {
                    move_w(dn(6), dn(0));
                    add_w(dn(0), dn(0));
                    move_w(index(6, ai_type::WEAPONS, xd_w(0)), dn(0));
                },
                0x02006C);
        }
        at(0x02008A);
        addq_w(1, dn(6));
        cmpi_w(3, dn(6));
    } while (bcc(CS));
    KIT_RTS();
}

// $0200EE: as close_weapon_value over weapon slots 1-4.
// Its steps end 6 bytes before $020124: no consistent choice of forms fills the rest.
void close_weapon_value4()
{
    KIT_CALL(0x0200EE, bsr_w, 0x020022); // close_weapon_value
    tst_b(disp(0, unit::AMMO + 3));
    if (!bcc(EQ))
        close_weapon_slot([] { move_w(disp(6, ai_type::WEAPONS + 6), dn(0)); }, 0x0200FE);
    at(0x02011C);
    KIT_RTS();
}

// $020124: A2 = the WeaponRecord of index D0.w, D0 = 14 x index.
void weapon_record()
{
    andi_l(0xFFFF, dn(0));
    mulu(imm(weapon::SIZE), 0);
    lea(absl(weapon::TABLE), 2);
    adda_l(dn(0), 2);
    KIT_RTS();
}

// $01FB18: the hostile unit to attack among the six neighbours of $FF0838: $FF083A its cell
// ($FFFF none), $FF081A the best score; one random draw settles ties.
// Its steps end 506 bytes before $01FDF0: no consistent choice of forms fills the rest.
void choose_best_candidate()
{
    movem_l_to(D(0, 6) | A(0, 1), predec(7));
    move_w(imm(0xFFFF), ram(AI_TARGET));
    move_w(ram(AI_DEST), ram(HC_CELL));
    KIT_CALL(0x01FB2E, bsr_w, 0x01F446); // fill_candidate_list
    moveq(0, 6);
    moveq(0, 5);
    lea(absl(HC_OCCUPANT + 2), 0);
    do {
        at(0x01FB3C);
        move_b(index(0, 0, xd_w(5)), dn(1));
        move_b(index(0, 1, xd_w(5)), dn(2));
        KIT_CALL(0x01FB44, bsr_w, 0x01FDF0); // candidate_attack_score
        move_b(dn(0), index(0, 1, xd_w(5)));
        lea(absl(AI_CANDIDATE_SCORES), 1);
        move_b(dn(1), index(1, 0, xd_w(6)));
        addq_w(2, dn(5));
        addq_w(1, dn(6));
        cmpi_w(6, dn(6));
    } while (bcc(CS));
    moveq(0, 3);
    moveq(0, 6);
    moveq(0, 5);
    lea(absl(AI_CANDIDATE_SCORES), 1);
    do {
        at(0x01FB6C);
        cmpi_b(0xFF, index(0, 1, xd_w(5)));
        if (!bcc(EQ)) {
            cmp_b(index(1, 0, xd_w(6)), 3);
            if (!bcc(CC))
                move_b(index(1, 0, xd_w(6)), dn(3));
        }
        at(0x01FB7E);
        addq_w(2, dn(5));
        addq_w(1, dn(6));
        cmpi_w(6, dn(6));
    } while (bcc(CS));
    move_b(dn(3), ram(AI_BEST_SCORE));
    KIT_CALL(0x01FB8E, bsr_w, 0x01FB08); // random_keep_d1
    andi_b(0xF, dn(0));
    addq_b(1, dn(0));
    move_b(dn(0), ram(AI_TIE_COUNT));
    move_b(dn(0), ram(AI_TIE_START));
    bool chosen = false;
    do {
        at(0x01FBA4);
        moveq(0, 6);
        moveq(0, 5);
        do {
            at(0x01FBA8);
            tst_b(ram(AI_TIE_COUNT));
            if (bcc(EQ)) {
                chosen = true;
                break;
            }
            cmpi_b(0xFF, index(0, 1, xd_w(5)));
            if (!bcc(EQ)) {
                move_b(index(1, 0, xd_w(6)), dn(0));
                cmp_b(ram(AI_BEST_SCORE), 0);
                if (!bcc(NE)) {
                    subq_b(1, ram(AI_TIE_COUNT));
                    lea(absl(HC_NEIGHBOURS), 2);
                    move_w(index(2, 0, xd_w(5)), ram(AI_TARGET));
                }
            }
            at(0x01FBD8);
            addq_w(2, dn(5));
            addq_w(1, dn(6));
            cmpi_w(6, dn(6));
        } while (bcc(CS));
        if (chosen)
            break;
        move_b(ram(AI_TIE_COUNT), dn(0));
        cmp_b(ram(AI_TIE_START), 0);
    } while (bcc(NE));
    at(0x01FBF0);
    movem_l_from(postinc(7), D(0, 6) | A(0, 1));
    KIT_RTS();
}

// $01FDF0: the score of the unit D1.b of army D2.b as a target of the acting unit: D0.b = its
// army and D1.b = the score, or D0 = $FF and D1 = 0 when it is no valid target.
// Its steps end 16 bytes before $01FEE8: no consistent choice of forms fills the rest.
void candidate_attack_score()
{
    movem_l_to(D(3, 6) | A(0, 0), predec(7));
    bool valid = false;
    do {
        cmpi_b(0xFF, dn(2));
        if (bcc_w(EQ))
            break;
        cmp_b(ram(AI_ARMY), 2);
        if (bcc_w(EQ))
            break;
        andi_l(0xFF, dn(1));
        andi_l(0xFF, dn(2));
        move_w(dn(2), dn(3));
        lsl_w(5, 3);
        lea(ram(ARMY_RECORDS), 1);
        move_b(index(1, army::ALLIANCE, xd_w(3)), dn(3));
        and_b(ram(AI_ALLIANCE), dn(3));
        if (bcc_w(NE))
            break;
        move_b(dn(2), ram(AI_CANDIDATE_ARMY));
        KIT_CALL(0x01FE2E, bsr_w, 0x01FEE8); // evaluate_attack_value
        // Mend: a hidden unit is no target; the evaluation stopped short of it and left the
        // figures of an earlier unit, which would be scored in its place.
        if (candidate_hidden())
            break;
        moveq(0, 1);
        moveq(0, 2);
        move_b(ram(AI_EVAL_INDEX), dn(1));
        move_b(ram(AI_EVAL_ARMY), dn(2));
        KIT_CALL(0x01FE42, bsr_w, 0x01F768); // army_unit_record
        movea_l(dn(1), 6);
        movea_l(ram(AI_UNIT), 5);
        move_l(an(6), predec(7));
        KIT_CALL(0x01FE50, jsr(EA_ABSL), 0x00DD82); // combat_best_weapon_mode3
        movea_l(postinc(7), 0);
        tst_w(dn(1));
        if (bcc_w(EQ))
            break;
        KIT_CALL(0x01FE5E, bsr_w, 0x01F730); // unit_type_record
        KIT_CALL(0x01FE62, jsr(EA_ABSL), 0x01ADE6); // target_priority_score
        moveq(0, 4);
        move_b(ram(AI_PRIORITY), dn(4));
        move_b(ram(AI_RELATION), dn(3));
        tst_b(ram(AI_SCORING_MODE));
        bool full = true;
        if (!bcc(NE)) {
            cmpi_b(4, dn(3));
            if (bcc(CS))
                break;
            if (!bcc(NE)) {
                tst_b(dn(4));
                if (bcc(EQ))
                    break;
                move_w(dn(4), dn(5));
                bra();
                full = false;
            }
        } else {
            at(0x01FE8E);
            tst_b(dn(3));
            if (bcc(EQ))
                break;
        }
        if (full) {
            at(0x01FE92);
            moveq(0, 5);
            move_b(ram(AI_ATTACK_VALUE), dn(5));
            if (bcc(EQ))
                break;
            moveq(0, 0);
            move_b(ram(AI_COUNTER_VALUE), dn(0));
            divu(imm(3), 0, 0x01FEA4);
            cmp_b(dn(0), 5);
            if (bcc(CS))
                break;
            sub_b(dn(0), dn(5));
            add_b(dn(4), dn(5));
        }
        at(0x01FEB0);
        moveq(0, 0);
        move_b(dn(5), dn(0));
        mulu(ram(AI_STRENGTH_GAP), 0);
        divu(imm(10), 0, 0x01FEBA);
        sub_b(dn(0), dn(5));
        move_b(ram(AI_CANDIDATE_ARMY), dn(0));
        move_b(dn(5), dn(1));
        bra();
        valid = true;
    } while (false);
    if (!valid) {
        at(0x01FECA);
        moveq(0, 1);
        move_l(imm(0xFF), dn(0));
    }
    at(0x01FED2);
    movem_l_from(postinc(7), D(3, 6) | A(0, 0));
    KIT_RTS();
}
