// The attack-best pass (every enemy unit within the unit's limits valued, the values spread over
// the target's neighbours, the best reachable cell taken, the enemy next to it attacked) with its
// target priority, and the attack-unit pass (the strongest enemy within weapon range fired at
// from where the unit stands) with its weapon and weather tests.
#include <cstdint>

#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/driver_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/bus_observer.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/call_kit.h"

using namespace kit;
using namespace cpu_turn_ram;

namespace {

uint16_t peek16(uint32_t address)
{
    return static_cast<uint16_t>(m68k_peek8(address) << 8 | m68k_peek8(address + 1));
}

constexpr uint32_t GATE_LIMIT = 0x11000000; // a gated unit acts below this draw (17 in 256)
constexpr uint8_t KIND_HOLDS_CELL_A = 18;   // kinds that hold their own cell in the strict half
constexpr uint8_t KIND_HOLDS_CELL_B = 29;

// Runs the translated routine at `target` for its answer only, from the registers in `regs`,
// which get the registers it leaves; returns the word $FF0930 as it left it. Afterwards the
// register file, the stack bytes below A7, the word $FF0930, the cycle and access counters, the
// access observer and the layout recorder are as before, and no charge or access inside it can
// yield: a mend that asks costs no guest time and makes no guest access.
uint16_t ask_routine(uint32_t target, M68kRegisterFile& regs)
{
    constexpr uint32_t STACK_WINDOW = 128;
    const M68kRegisterFile saved_regs = m68k_regs;
    auto stack_byte = [base = m68k_regs.a[7] - STACK_WINDOW](uint32_t i) { return 0xFF0000 | ((base + i) & 0xFFFF); };
    uint8_t stack[STACK_WINDOW];
    for (uint32_t i = 0; i < STACK_WINDOW; ++i)
        stack[i] = m68k_peek8(stack_byte(i));
    const uint16_t weapon_found = peek16(AI_WEAPON_FOUND);
    const uint32_t cycles = run_cycles, clock = slice_clock, limit = fast_path_limit;
    const uint32_t quiet_base = charge_quiet_base, quiet_span = charge_quiet_span, stall = sched.dma_stall_cycles;
    const uint64_t insns = native_insn_count, spans = native_register_spans, calls = native_direct_calls;
    const uint64_t tails = native_direct_tails;
    const BusAccessState accesses = bus_access;
    const BusAccessObserver observer = bus_access_observer;
    const uint8_t detour = charge_detour;
    const uint32_t request = *return_request;
    // Every charge and access takes the quiet path: no tick, no budget check.
    fast_path_limit = UINT32_MAX;
    charge_quiet_base = slice_clock;
    charge_quiet_span = UINT32_MAX;
    sched.dma_stall_cycles = 0;
    bus_access_observer = nullptr;
    charge_detour = 0;

    m68k_regs = regs;
    korv_jsr(0, target, 0, 0, nullptr);
    regs = m68k_regs;
    const uint16_t answer = peek16(AI_WEAPON_FOUND);

    m68k_regs = saved_regs;
    for (uint32_t i = 0; i < STACK_WINDOW; ++i)
        m68k_poke8(stack_byte(i), stack[i]);
    m68k_poke16(AI_WEAPON_FOUND, weapon_found);
    run_cycles = cycles;
    slice_clock = clock;
    fast_path_limit = limit;
    charge_quiet_base = quiet_base;
    charge_quiet_span = quiet_span;
    sched.dma_stall_cycles = stall;
    native_insn_count = insns;
    native_register_spans = spans;
    native_direct_calls = calls;
    native_direct_tails = tails;
    bus_access = accesses;
    bus_access_observer = observer;
    charge_detour = detour;
    *return_request = request;
    return answer;
}

// The slot of weapons 0-2 that ai_unit_weapon_value finds for the acting unit at `acting`
// against the target at `target` (its type `target_type`) at their map_cell_distance; -1 for
// none. Both routines run for their answers only (see ask_routine). The engage step uses it so
// that the combat fires the weapon found for the chosen target.
int weapon_slot_for(uint32_t acting, uint32_t target, uint32_t target_type)
{
    M68kRegisterFile r = m68k_regs;
    r.d[2] = m68k_peek8(target + unit::ROW);
    r.d[1] = m68k_peek8(target + unit::COLUMN);
    r.d[4] = m68k_peek8(acting + unit::ROW);
    r.d[3] = m68k_peek8(acting + unit::COLUMN);
    ask_routine(0x01FAA6, r); // map_cell_distance
    const uint32_t distance = r.d[0] & 0xFF;
    r = m68k_regs;
    r.a[1] = acting;
    r.a[6] = target_type;
    r.d[3] = (r.d[3] & ~0xFFu) | distance;
    r.d[4] = m68k_peek8(target_type + ai_type::TARGET_CLASS) & 7;
    const uint16_t slot = ask_routine(0x01B7A4, r); // ai_unit_weapon_value
    return r.d[0] != 0 ? slot : -1;
}

} // namespace

// $01ABE6: the attack-best pass. In the strict half a unit that had a destination starts the walk
// over (at slot 1); units that carry or may take sites act only on a 17-in-256 draw.
void army_pass_attack_best()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    do {
        at(0x01ABEE);
        KIT_CALL(0x01ABEE, bsr_w, 0x01F70A); // unit_can_act
        tst_b(dn(0));
        if (bcc(EQ))
            continue;
        KIT_CALL(0x01ABF6, bsr_w, 0x01F730); // unit_type_record
        bool gated = true;
        btst(imm(5), disp(0, unit::STATUS));
        if (!bcc(NE)) {
            move_b(disp(6, ai_type::FLAGS), dn(0));
            andi_b(0x09, dn(0));
            gated = !bcc(EQ);
        }
        if (gated) {
            at(0x01AC0C);
            KIT_CALL(0x01AC0C, bsr_w, 0x01FB08); // random_keep_d1
            cmpi_l(GATE_LIMIT, dn(0));
            if (bcc(CC))
                continue;
        }
        at(0x01AC18);
        KIT_CALL(0x01AC18, bsr_w, 0x01FAD0); // set_current_unit
        moveq(2, 0);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        KIT_CALL(0x01AC22, bsr_w, 0x01EE6E); // begin_unit_action
        KIT_CALL(0x01AC26, bsr_w, 0x01AC78); // attack_targets_evaluate
        KIT_CALL(0x01AC2A, bsr_w, 0x01EEC8); // prepare_unit_range
        KIT_CALL(0x01AC2E, bsr_w, 0x01F36C); // pick_destination_cell
        KIT_CALL(0x01AC32, bsr_w, 0x01AFAE); // attack_best_hold_cell
        cmpi_b(0xFF, ram(AI_DEST_ROW));
        if (bcc(EQ)) {
            at(0x01AC5A);
            movem_l_from(postinc(7), D(3, 3) | A(0, 0));
            continue;
        }
        KIT_CALL(0x01AC40, bsr_w, 0x01AFF2); // attack_best_execute
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        tst_b(ram(AI_PASS_VARIANT));
        if (!bcc(NE)) {
            movea_l(ram(AI_FIRST_UNIT), 0);
            moveq(0, 3);
            bra();
        }
    } while (at(0x01AC5E), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b(ram(AI_SLOT_COUNT), 3), bcc(CS));
    // The steps' forms end here, 10 bytes short of $01AC78: no inner address pins more.
    KIT_RTS();
}

// $01AC78: every enemy unit within the acting unit's limits valued by priority and exchange, the
// value spread over the target's six neighbours in $FF3000; values below 8 dropped.
void attack_targets_evaluate()
{
    KIT_CALL(0x01AC78, bsr_w, 0x01F6B0); // clear_work_map_3000
    KIT_CALL(0x01AC7C, bsr_w, 0x01F6CE); // clear_work_map_1000
    KIT_CALL(0x01AC80, bsr_w, 0x01F730); // unit_type_record
    movea_l(an(6), 5);
    moveq(0, 3);
    do {
        at(0x01AC88);
        KIT_CALL(0x01AC88, jsr(EA_ABSL), 0x020236); // load_army_unit_range
        tst_b(disp(0, army::CONTROL));
        if (bcc_w(EQ))
            continue;
        move_b(ram(AI_ALLIANCE), dn(0));
        and_b(disp(0, army::ALLIANCE), dn(0));
        if (bcc_w(NE))
            continue;
        movea_l(ram(AI_OTHER_FIRST), 0);
        moveq(0, 4);
        do {
            at(0x01ACAC);
            cmpi_b(unit::ROW_FREE, ind(0));
            if (bcc_w(CC))
                continue;
            btst(imm(4), disp(0, unit::STATUS));
            if (bcc_w(NE))
                continue;
            btst(imm(7), disp(0, unit::FLAGS));
            if (bcc_w(NE))
                continue;
            // The reach limit, in the strict half only; a reach of 0 sets none.
            tst_b(ram(AI_PASS_VARIANT));
            if (!bcc(NE)) {
                tst_b(disp(5, ai_type::ALLOWANCE));
                if (!bcc(EQ)) {
                    movem_l_to(D(3, 4), predec(7));
                    move_b(ind(0), dn(2));
                    move_b(disp(0, unit::COLUMN), dn(1));
                    move_b(ram(AI_START_ROW), dn(4));
                    move_b(ram(AI_START_COLUMN), dn(3));
                    KIT_CALL(0x01ACEC, jsr(EA_ABSL), 0x01FAA6); // map_cell_distance
                    movem_l_from(postinc(7), D(3, 4));
                    cmp_b(disp(5, ai_type::ALLOWANCE), 0);
                    if (bcc_w(HI))
                        continue;
                }
            }
            at(0x01ACFE);
            movem_l_to(D(3, 3) | A(0, 0) | A(5, 5), predec(7));
            movea_l(ram(AI_UNIT), 5);
            movea_l(an(0), 6);
            KIT_CALL(0x01AD0A, jsr(EA_ABSL), 0x00DD82); // combat_best_weapon_mode3
            movem_l_from(postinc(7), D(3, 3) | A(0, 0) | A(5, 5));
            tst_w(dn(1));
            if (bcc_w(EQ))
                continue;
            KIT_CALL(0x01AD1A, jsr(EA_ABSL), 0x01F730); // unit_type_record
            KIT_CALL(0x01AD20, bsr_w, 0x01ADE6);        // target_priority_score
            move_w(ind(0), ram(AI_MARK_ROW));
            move_b(dn(3), dn(2));
            move_b(dn(4), dn(1));
            KIT_CALL(0x01AD2E, jsr(EA_ABSL), 0x01FEE8); // evaluate_attack_value
            moveq(0, 0);
            moveq(0, 1);
            moveq(0, 5);
            bool exchange = true;
            tst_b(ram(AI_SCORING_MODE));
            if (!bcc(NE)) {
                // Strict: K below 4 rejects, 4 takes the priority alone, above 4 the exchange.
                move_b(ram(AI_RELATION), dn(0));
                cmpi_b(4, dn(0));
                if (bcc_w(CS))
                    continue;
                if (!bcc(HI)) {
                    exchange = false;
                    move_b(ram(AI_PRIORITY), dn(5));
                    if (bcc_w(EQ))
                        continue;
                    bra();
                }
            } else {
                at(0x01AD5E);
                tst_b(ram(AI_RELATION));
                if (bcc_w(EQ))
                    continue;
            }
            if (exchange) {
                at(0x01AD68);
                move_b(ram(AI_COUNTER_VALUE), dn(0));
                divu(imm(3), 0, 0x01AD6E);
                move_b(ram(AI_ATTACK_VALUE), dn(1));
                if (bcc_w(EQ))
                    continue;
                sub_b(dn(0), dn(1));
                if (bcc_w(CS))
                    continue;
                add_b(ram(AI_PRIORITY), dn(1));
                if (!bcc(CC))
                    move_b(imm(250), dn(1));
                at(0x01AD8E);
                move_b(dn(1), dn(5));
            }
            // Weakened by the strength gap: V less (V x S) / 10, in 8 bits.
            at(0x01AD90);
            move_w(dn(5), dn(1));
            mulu(ram(AI_STRENGTH_GAP), 1);
            divu(imm(10), 1, 0x01AD98);
            sub_b(dn(1), dn(5));
            move_b(dn(5), ram(AI_MARK_BASE));
            KIT_CALL(0x01ADA4, jsr(EA_ABSL), 0x020138); // process_candidates_0832
        } while (at(0x01ADAA), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(4)), cmp_b(ram(AI_OTHER_SLOTS), 4), bcc_w(CS));
    } while (at(0x01ADBA), addq_b(1, dn(3)), cmpi_b(8, dn(3)), bcc_w(CS));
    KIT_CALL(0x01ADC4, jsr(EA_ABSL), 0x02026A); // clear_cells_of_visible_units
    lea(ram(SCORE_MAP), 2);
    moveq(0, 1);
    move_w(imm(0x0FFF), dn(0));
    do {
        at(0x01ADD6);
        cmpi_b(8, ind(2));
        if (!bcc(CC))
            move_b(dn(1), ind(2));
        at(0x01ADDE);
        addq_l(1, an(2));
    } while (dbf(0));
    KIT_RTS();
}

// $01ADE6: the priority of the target at A0 (type A6) in $FF0830: nearness to home, a site of
// another army next to home, carrying units, standing on a marked cell, a usable weapon and
// cargo room; 8-bit sums that wrap.
void target_priority_score()
{
    movem_l_to(D(3, 4), predec(7));
    move_b(ram(AI_HOME_COLUMN), dn(3));
    move_b(ram(AI_HOME_ROW), dn(4));
    move_b(disp(0, unit::COLUMN), dn(1));
    move_b(ind(0), dn(2));
    KIT_CALL(0x01ADFC, jsr(EA_ABSL), 0x01FAA6); // map_cell_distance
    movem_l_from(postinc(7), D(3, 4));
    clr_b(ram(AI_PRIORITY));
    cmpi_b(16, dn(0));
    if (!bcc(CC)) {
        moveq(16, 1);
        sub_b(dn(0), dn(1));
        mulu(imm(10), 1);
        move_b(dn(1), ram(AI_PRIORITY));
        cmpi_b(2, dn(0));
        if (!bcc(CC)) {
            addi_b(10, ram(AI_PRIORITY));
            bra();
        } else {
            at(0x01AE30);
            cmpi_b(6, dn(0));
            if (!bcc(CC)) {
                move_b(ind(0), dn(2));
                move_b(disp(0, unit::COLUMN), dn(1));
                KIT_CALL(0x01AE3C, jsr(EA_ABSL), 0x020214); // terrain_at_cell
                lea(absl(TERRAIN_CLASSES), 4);
                move_b(index(4, 0, xd_w(0)), dn(0));
                andi_b(0x0F, dn(0));
                cmpi_b(8, dn(0));
                if (!bcc(CC))
                    addi_b(10, ram(AI_PRIORITY));
            }
        }
    }
    at(0x01AE5E);
    btst(imm(5), disp(0, unit::STATUS));
    if (!bcc(EQ))
        addi_b(40, ram(AI_PRIORITY));
    at(0x01AE6E);
    btst(imm(0), disp(6, ai_type::FLAGS));
    if (!bcc(EQ)) {
        KIT_CALL(0x01AE76, bsr_w, 0x01AF8E); // unit_cell_marked
        if (!bcc(EQ)) {
            addi_b(40, ram(AI_PRIORITY));
            bra();
        } else {
            at(0x01AE86);
            addi_b(10, ram(AI_PRIORITY));
        }
    }
    at(0x01AE8E);
    KIT_CALL(0x01AE8E, jsr(EA_ABSL), 0x01CA2E); // unit_weapon_usable
    tst_b(dn(0));
    if (!bcc(EQ))
        addi_b(45, ram(AI_PRIORITY));
    at(0x01AEA0);
    move_w(disp(6, unit_type::CAPACITY), dn(0));
    andi_w(0x71F8, dn(0));
    if (!bcc(EQ)) {
        btst(imm(3), disp(6, T_CARGO));
        if (!bcc(EQ))
            addi_b(25, ram(AI_PRIORITY));
    }
    at(0x01AEBA);
    // The steps' forms end here, 210 bytes short of $01AF8E: no inner address pins more.
    KIT_RTS();
}

// $01AF8E: D0 = 1 when the unit at A0 stands on a cell marked in $FF1000.
void unit_cell_marked()
{
    move_b(ind(0), dn(2));
    move_b(disp(0, unit::COLUMN), dn(1));
    KIT_CALL(0x01AF94, jsr(EA_ABSL), 0x01F8EA); // map_cell_index
    lea(ram(AVOID_MAP), 1);
    tst_b(index(1, 0, xd_w(1)));
    if (bcc(EQ)) {
        at(0x01AFAA);
        moveq(0, 0);
        KIT_RTS();
        return;
    }
    moveq(1, 0);
    KIT_RTS();
}

// $01AFAE: in the strict half, kinds 18 and 29 keep their own cell as the destination when an
// enemy stands next to it, and give up the action when none does.
void attack_best_hold_cell()
{
    do {
        tst_b(ram(AI_PASS_VARIANT));
        if (bcc(NE))
            break;
        movea_l(ram(AI_UNIT_TYPE), 6);
        cmpi_b(KIND_HOLDS_CELL_A, disp(6, ai_type::KIND));
        if (!bcc(EQ)) {
            cmpi_b(KIND_HOLDS_CELL_B, disp(6, ai_type::KIND));
            if (bcc(NE))
                break;
        }
        at(0x01AFCC);
        movea_l(ram(AI_UNIT), 0);
        move_w(ind(0), ram(AI_DEST));
        KIT_CALL(0x01AFD8, jsr(EA_ABSL), 0x01FB18); // choose_best_candidate
        cmpi_b(0xFF, ram(AI_TARGET_ROW));
        if (bcc(NE))
            break;
        move_w(imm(0xFFFF), ram(AI_DEST));
    } while (false);
    at(0x01AFF0);
    KIT_RTS();
}

// $01AFF2: the enemy next to the destination attacked: through the executor in the second half
// or with no enemy there, else a move (unless the unit stands there) and the combat, which
// follows at $01B04E.
void attack_best_execute()
{
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    bool no_destination = bcc(EQ);
    bool executor = false;
    if (!no_destination) {
        KIT_CALL(0x01AFFC, jsr(EA_ABSL), 0x01FB18); // choose_best_candidate
        cmpi_b(0xFF, ram(AI_TARGET_ROW));
        executor = bcc(EQ);
        if (!executor) {
            tst_b(ram(AI_PASS_VARIANT));
            executor = bcc(NE);
        }
    }
    if (executor) {
        at(0x01B048);
        jmp(absl(0x01EF38));
        KIT_TAIL(0x01EF38); // execute_unit_action
    }
    if (!no_destination) {
        move_w(ram(AI_START_ROW), dn(6));
        cmp_w(ram(AI_DEST), 6);
        if (bcc(EQ))
            KIT_TAIL(0x01B04E); // ai_start_combat
        KIT_CALL(0x01B022, jsr(EA_ABSL), 0x01FA56); // move_unit_to_destination
        tst_b(dn(0));
        if (!bcc(EQ)) {
            movea_l(ram(AI_UNIT_TYPE), 6);
            cmpi_b(KIND_HOLDS_CELL_A, disp(6, ai_type::KIND));
            if (!bcc(EQ)) {
                cmpi_b(KIND_HOLDS_CELL_B, disp(6, ai_type::KIND));
                if (bcc(NE))
                    KIT_TAIL(0x01B04E); // ai_start_combat
            }
        }
        at(0x01B042);
        KIT_CALL(0x01B042, bsr_w, 0x0204D0); // update_screen_after_action
    }
    at(0x01B046);
    KIT_RTS();
}

// $01B5BC: the attack-unit pass: every unit that may act and neither carries nor is aboard
// fires at the best enemy within its weapons' range.
void army_pass_attack_unit()
{
    movea_l(ram(AI_FIRST_UNIT), 0);
    moveq(0, 3);
    uint32_t head = here();
    do {
        at(head);
        movem_l_to(D(3, 3) | A(0, 0), predec(7));
        do {
            KIT_CALL(0x01B5C8, bsr_w, 0x01F70A); // unit_can_act
            tst_b(dn(0));
            if (bcc(EQ))
                break;
            btst(imm(4), disp(0, unit::STATUS));
            if (bcc(NE))
                break;
            btst(imm(5), disp(0, unit::STATUS));
            if (bcc(NE))
                break;
            moveq(22, 0);
            KIT_CALL(0x01B5E2, jsr(EA_ABSL), 0x01EE6E); // begin_unit_action
            KIT_CALL(0x01B5E8, jsr(EA_ABSL), 0x01FAD0); // set_current_unit
            KIT_CALL(0x01B5EE, bsr_w, 0x01B606);        // ai_attack_unit_engage
        } while (false);
        at(0x01B5F2);
        movem_l_from(postinc(7), D(3, 3) | A(0, 0));
        lea(disp(0, unit::SIZE), 0);
        addq_b(1, dn(3));
        cmp_b(ram(AI_SLOT_COUNT), 3);
    } while (bcc(CS));
    KIT_RTS();
}

// $01B606: the acting unit at A0 fires at the target ai_attack_unit_choose picked.
void ai_attack_unit_engage()
{
    KIT_CALL(0x01B606, bsr_w, 0x01B678); // ai_attack_unit_choose
    cmpi_b(0xFF, ram(AI_DEST_ROW));
    if (bcc(EQ)) {
        at(0x01B66A);
        KIT_RTS();
        return;
    }
    movea_l(ram(AI_UNIT), 0);
    KIT_CALL(0x01B61A, jsr(EA_ABSL), 0x01FAD0); // set_current_unit
    move_b(ram(AI_DEST_ROW), dn(1));
    move_b(ram(AI_DEST_COLUMN), dn(2));
    KIT_CALL(0x01B62C, jsr(EA_ABSL), 0x01F78C); // find_army_unit_at
    // Mend: nobody on the chosen cell (a unit aboard, or one that left it): the action ends
    // without a combat.
    if (d_b(1) == 0xFF && d_b(2) == 0xFF) {
        KIT_CALL(0x01B632, jsr(EA_ABSL), 0x0204D0); // update_screen_after_action
        KIT_RTS();
        return;
    }
    KIT_CALL(0x01B632, jsr(EA_ABSL), 0x01F74C); // unit_type_record_a1
    move_l(an(1), ram(DEFENDER));
    move_l(an(6), ram(DEFENDER_TYPE));
    move_w(ram(AI_WEAPON_FOUND), dn(7));
    // Mend: the slot ai_unit_weapon_value finds for the chosen target, not the one $FF0930 holds
    // from the last candidate the choice accepted.
    {
        int slot = weapon_slot_for(areg(0) & 0xFFFFFF, areg(1) & 0xFFFFFF, areg(6) & 0xFFFFFF);
        if (slot >= 0)
            set_d_w(7, static_cast<uint32_t>(slot));
    }
    move_w(dn(7), dn(0));
    add_w(dn(0), dn(0));
    movea_l(ram(CURRENT_UNIT_TYPE), 2);
    move_w(index(2, static_cast<int8_t>(ai_type::WEAPONS), xd_w(0)), dn(0));
    KIT_CALL(0x01B652, jsr(EA_ABSL), 0x020124); // weapon_record
    move_l(an(2), ram(COMBAT_WEAPON));
    move_w(dn(7), ram(COMBAT_SLOT));
    movea_l(an(0), 5);
    movea_l(an(1), 6);
    KIT_CALL(0x01B664, jsr(EA_ABSL), 0x00DF4A); // combat_pair_show
    at(0x01B66A);
    // The steps' forms end here, 12 bytes short of $01B678: no inner address pins more.
    KIT_RTS();
}

// $01B678: the enemy unit at 2 cells or more that the acting unit at A0 can fire at with the
// highest score (strength x weight + a draw of 0-63): $FF0838/$FF0839 its cell, D0.b the score.
void ai_attack_unit_choose()
{
    KIT_CALL(0x01B678, jsr(EA_ABSL), 0x01F6B0); // clear_work_map_3000
    movea_l(an(0), 1);
    moveq(0, 3);
    do {
        at(0x01B682);
        KIT_CALL(0x01B682, jsr(EA_ABSL), 0x020236); // load_army_unit_range
        tst_b(disp(0, army::CONTROL));
        if (bcc_w(EQ))
            continue;
        move_b(ram(AI_ALLIANCE), dn(0));
        and_b(disp(0, army::ALLIANCE), dn(0));
        if (bcc_w(NE))
            continue;
        movea_l(ram(AI_OTHER_FIRST), 0);
        moveq(0, 4);
        do {
            at(0x01B6A6);
            movem_l_to(D(3, 4), predec(7));
            do {
                cmp_b(ram(AI_ARMY), 3);
                if (bcc_w(EQ))
                    break;
                cmpi_b(unit::ROW_FREE, ind(0));
                if (bcc_w(CC))
                    break;
                btst(imm(4), disp(0, unit::STATUS));
                if (bcc_w(NE))
                    break;
                btst(imm(7), disp(0, unit::FLAGS));
                if (bcc_w(NE))
                    break;
                move_b(ind(0), dn(2));
                move_b(disp(0, unit::COLUMN), dn(1));
                move_b(ind(1), dn(4));
                move_b(disp(1, unit::COLUMN), dn(3));
                KIT_CALL(0x01B6DC, jsr(EA_ABSL), 0x01FAA6); // map_cell_distance
                cmpi_b(2, dn(0));
                if (bcc_w(CS))
                    break;
                move_b(dn(0), dn(3));
                KIT_CALL(0x01B6EC, jsr(EA_ABSL), 0x01F730); // unit_type_record
                moveq(0, 4);
                move_b(disp(6, ai_type::TARGET_CLASS), dn(4));
                andi_b(0x07, dn(4));
                KIT_CALL(0x01B6FC, bsr_w, 0x01B7A4); // ai_unit_weapon_value
                if (bcc(EQ))
                    break;
                KIT_CALL(0x01B702, jsr(EA_ABSL), 0x01F730); // unit_type_record
                // The weight: 8 for a carrier, else 6 for a capturer, else 2.
                moveq(8, 5);
                btst(imm(5), disp(0, unit::STATUS));
                if (!bcc(NE)) {
                    moveq(6, 5);
                    btst(imm(0), disp(6, ai_type::FLAGS));
                    if (!bcc(NE))
                        moveq(2, 5);
                }
                at(0x01B71E);
                KIT_CALL(0x01B71E, jsr(EA_ABSL), 0x01FB08); // random_keep_d1
                andi_b(0x3F, dn(0));
                moveq(0, 6);
                move_b(disp(0, unit::STATUS), dn(6));
                andi_b(0x0F, dn(6));
                mulu(dn(5), 6);
                add_b(dn(0), dn(6));
                move_b(ind(0), dn(2));
                move_b(disp(0, unit::COLUMN), dn(1));
                KIT_CALL(0x01B73C, jsr(EA_ABSL), 0x01F8EA); // map_cell_index
                lea(ram(SCORE_MAP), 2);
                move_b(dn(6), index(2, 0, xd_w(1)));
            } while (false);
            at(0x01B74C);
            movem_l_from(postinc(7), D(3, 4));
            lea(disp(0, unit::SIZE), 0);
            addq_b(1, dn(4));
            cmp_b(ram(AI_OTHER_SLOTS), 4);
        } while (bcc_w(CS));
    } while (at(0x01B760), addq_b(1, dn(3)), cmpi_b(8, dn(3)), bcc_w(CS));
    move_w(imm(0xFFFF), ram(AI_DEST));
    moveq(0, 0);
    lea(ram(SCORE_MAP), 2);
    moveq(0, 2);
    do {
        at(0x01B77C);
        moveq(0, 1);
        do {
            at(0x01B77E);
            cmp_b(ind(2), 0);
            if (!bcc(CC)) {
                move_b(ind(2), dn(0));
                move_b(dn(2), ram(AI_DEST_ROW));
                move_b(dn(1), ram(AI_DEST_COLUMN));
            }
            at(0x01B790);
            addq_l(1, an(2));
            addq_b(1, dn(1));
            cmpi_b(64, dn(1));
        } while (bcc(NE));
        addq_b(1, dn(2));
        cmpi_b(64, dn(2));
    } while (bcc(NE));
    KIT_RTS();
}

// $01B7A4: D0 = 1 when one of weapon slots 0-2 of the unit at A1 can fire at distance D3.b on a
// target of class D4 (type A6) in the present weather: $FF0930 the first such slot.
void ai_unit_weapon_value()
{
    addq_b(2, dn(4));
    movea_l(an(6), 4);
    KIT_CALL(0x01B7A8, jsr(EA_ABSL), 0x01F74C); // unit_type_record_a1
    KIT_CALL(0x01B7AE, bsr_w, 0x01B858);        // ai_weather_fire_test
    // The weather test's MOVEQ leaves Z for its answer.
    if (!bcc_w(EQ)) {
        for (uint32_t s = 0; s < 3; ++s) {
            const uint32_t block = 0x01B7B6 + 50 * s;
            at(block);
            move_w(disp(6, static_cast<int16_t>(ai_type::WEAPONS + 2 * s)), dn(0));
            KIT_CALL(block + 4, jsr(EA_ABSL), 0x020124); // weapon_record
            move_b(disp(2, 9), dn(1));
            lsr_b(4, 1);
            cmpi_b(2, dn(1));
            if (bcc(CS))
                continue;
            cmp_b(dn(3), 1);
            if (bcc(CS))
                continue;
            tst_b(index(2, 0, xd_l(4)));
            if (bcc(EQ))
                continue;
            tst_b(disp(1, static_cast<int16_t>(unit::AMMO + s)));
            if (bcc(EQ))
                continue;
            move_w(imm(s), ram(AI_WEAPON_FOUND));
            moveq(1, 0);
            KIT_RTS();
            return;
        }
    }
    at(0x01B84C);
    moveq(0, 0);
    // The steps' forms end here, 8 bytes short of $01B858: no inner address pins more.
    KIT_RTS();
}

// $01B858: D0 = 1 when the attacker (type A6) may fire at the target (type A4) in the weather
// $FFCDAA: always in fair weather; never for kinds 37-41 in weather 3 or 5; else when bit 1 of
// their +25 bytes agrees.
void ai_weather_fire_test()
{
    bool yes = false, no = false;
    tst_b(ram(WEATHER_SHOWN));
    yes = bcc(EQ);
    if (!yes) {
        cmpi_b(0x25, disp(6, ai_type::KIND));
        if (!bcc(CS)) {
            cmpi_b(0x2A, disp(6, ai_type::KIND));
            if (!bcc(CC)) {
                cmpi_b(3, ram(WEATHER_SHOWN));
                no = bcc(EQ);
                if (!no) {
                    cmpi_b(5, ram(WEATHER_SHOWN));
                    no = bcc(EQ);
                }
            }
        }
        if (!no) {
            at(0x01B87E);
            move_b(disp(6, ai_type::FLAGS), dn(0));
            move_b(disp(4, ai_type::FLAGS), dn(1));
            eor_b(dn(1), dn(0));
            andi_b(0x02, dn(0));
            no = bcc(NE);
        }
    }
    if (!no) {
        at(0x01B88E);
        moveq(1, 0);
        KIT_RTS();
        return;
    }
    at(0x01B892);
    moveq(0, 0);
    // The steps' forms end here, 2 bytes short of $01B898: no inner address pins more.
    KIT_RTS();
}
