#pragma once
// Steps the production routines share: the slot-word check, the count of a kind, the verdicts,
// the walk over an army's slots and the count of hostile player armies.
#include "game/kit/layout.h"
#include "game/production/production_ram.h"

namespace production_steps {

using namespace kit;
using namespace production_ram;

// True when the army has no unit type to buy for the kind.
inline bool slot_none(unsigned kind)
{
    cmpi_w(NO_TYPE, ram(slot_word(kind)));
    return bcc(EQ);
}

// The same with a word branch.
inline bool slot_none_w(unsigned kind)
{
    cmpi_w(NO_TYPE, ram(slot_word(kind)));
    return bcc_w(EQ);
}

// True when the production mode is 2.
inline bool mode_2()
{
    cmpi_b(2, absl(AI_MODE));
    return bcc(EQ);
}

// D0 = the slot count divided by `n` (quotient in the low word, remainder in the high word).
inline void slots_over(uint16_t n, uint32_t pc)
{
    moveq(0, 0);
    move_b(absl(AI_SLOT_COUNT), dn(0));
    divu(imm(n), 0, pc);
}

// D1.b = the armies whose control byte is 1 (the player's) and that are not allied with the
// current one (A5 and D7 walk the records, D0 a scratch); the walk's first instruction at `from`.
inline void count_hostile_players(uint32_t from)
{
    lea(ram(ARMY_RECORDS), 5);
    moveq(0, 7);
    do {
        at(from + 0x06);
        cmpi_b(army::CONTROL_PLAYER, disp(5, army::CONTROL));
        if (bcc(NE))
            continue;
        move_b(disp(5, army::ALLIANCE), dn(0));
        and_b(absl(AI_ALLIANCE), dn(0));
        if (bcc(NE))
            continue;
        addq_b(1, dn(1));
    } while (at(from + 0x1C), lea(disp(5, army::SIZE), 5), addq_b(1, dn(7)), cmpi_b(ARMY_COUNT, dn(7)), bcc(CS));
}

} // namespace production_steps

// D1 = the army's units of `kind` (army_count_units_of_kind called at `site`).
#define PROD_COUNT(site, kind)                                                                  \
    do {                                                                                        \
        moveq((kind), 0);                                                                       \
        KIT_CALL((site), bsr_w, 0x0229BC); /* army_count_units_of_kind */                       \
    } while (0)
// The same with D0.b set by MOVE.B.
#define PROD_COUNT_B(site, kind)                                                                \
    do {                                                                                        \
        move_b(imm(kind), dn(0));                                                               \
        KIT_CALL((site), bsr_w, 0x0229BC); /* army_count_units_of_kind */                       \
    } while (0)

// The verdicts: D0 = 1 or 0 as a long, then the return.
#define PROD_YES()                                                                              \
    do {                                                                                        \
        moveq(1, 0);                                                                            \
        KIT_RTS();                                                                              \
    } while (0)
#define PROD_NO()                                                                               \
    do {                                                                                        \
        moveq(0, 0);                                                                            \
        KIT_RTS();                                                                              \
    } while (0)
// One walk over an army's slots from A0 (index D3, bound `bound`), `body` run for each occupied
// record with A6 at its UnitTypeRecord (unit_type_record called at `site`, the step to the next
// record at `next`).
#define PROD_WALK(site, next, bound, body)                                                      \
    do {                                                                                        \
        moveq(0, 3);                                                                            \
        do {                                                                                    \
            at((site) - 6);                                                                     \
            cmpi_b(unit::ROW_FREE, ind(0));                                                     \
            if (bcc(CC))                                                                        \
                continue;                                                                       \
            KIT_CALL((site), bsr_w, 0x01F730); /* unit_type_record */                           \
            body                                                                                \
        } while (at(next), lea(disp(0, unit::SIZE), 0), addq_b(1, dn(3)), cmp_b((bound), 3), bcc(CS)); \
    } while (0)

