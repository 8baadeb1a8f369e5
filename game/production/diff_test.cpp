// Differential cases: reference 68000 programs written from the routines' steps, assembled at
// their addresses and run in the interpreter against the translated routines.
#include "game/production/production_test_support.h"
#include "game/testing/diff_harness.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace production_test;

std::string diff_hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// `source` with each name of `names` replaced by its text, in the order given.
std::string substituted(std::string source, const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& [from, to] : names)
        for (size_t at = source.find(from); at != std::string::npos; at = source.find(from, at + to.size()))
            source.replace(at, from.size(), to);
    return source;
}

// An option's price check of the slot word WORD (out to 9f).
const char* const PRICE_CHECK = R"(
 move.w (WORD).w,%d0
 bsr.w __piece_start+0x227B6-ENTRY
 tst.b %d0
 beq.s 9f
)";

// The type record at the offset in D0 into A6 and TYPE.
const char* const TYPE_ADDRESS = R"(
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 move.l %a6,TYPE
)";

// A marked cell (out to 9f) into the free slot, the slot into UNIT.
const char* const CELL_INTO_SLOT = R"(
 bsr.w __piece_start+0x22684-ENTRY
 cmpi.b #0xFF,%d2
 beq.s 9f
 move.b %d2,(%a0)
 move.b %d1,1(%a0)
 move.l %a0,UNIT
)";

// An option's price check of the slot word at `word` (out to 9f), then D0 = the word x 34.
std::string afford_and_offset(uint32_t entry, uint32_t word)
{
    const std::string source = std::string(PRICE_CHECK) + R"( move.w (WORD).w,%d0
 mulu #34,%d0
)";
    return substituted(source, {{"ENTRY", diff_hex(entry)}, {"WORD", diff_hex(word & 0xFFFF)}});
}

// The type record at the offset in D0 into A6 and $FFCD10, a marked cell (out to 9f) into the
// free slot and the slot into $FFCD0C, the creation; the stores long when `long_stores`.
std::string buy_tail(uint32_t entry, bool long_stores)
{
    const std::string source = std::string(TYPE_ADDRESS) + CELL_INTO_SLOT + " bsr.w __piece_start+0x22BBA-ENTRY\n";
    return substituted(source, {{"ENTRY", diff_hex(entry)},
                                {"TYPE", long_stores ? "(0xFFCD10).l" : "(0xCD10).w"},
                                {"UNIT", long_stores ? "(0xFFCD0C).l" : "(0xCD0C).w"}});
}

// A reach of `points` from the cell word at `start` with movement class `klass` (an operand), the
// army byte with bit 4 set, run through call_map_range_saving_regs.
std::string reach_source(uint32_t entry, const std::string& klass, const std::string& start, unsigned points)
{
    const std::string source = R"(
 move.b CLASS,(0xCD4A).w
 move.w #POINTS,(0xCD4C).w
 move.w (START).l,(0xCD4E).w
 move.b (0xFF0800).l,(0xCD52).w
 bset #4,(0xCD52).w
 bsr.w __piece_start+0x1FA46-ENTRY
)";
    return substituted(source, {{"ENTRY", diff_hex(entry)},
                                {"CLASS", klass},
                                {"POINTS", std::to_string(points)},
                                {"START", start}});
}

// D1.b raised by the armies of control byte 1 not allied with the current one (labels 1 and 2).
std::string player_armies_count()
{
    return R"(
 lea (0xC800).w,%a5
 moveq #0,%d7
1: cmpi.b #1,9(%a5)
 bne.s 2f
 move.b 11(%a5),%d0
 and.b (0xFF0821).l,%d0
 bne.s 2f
 addq.b #1,%d1
2: lea 32(%a5),%a5
 addq.b #1,%d7
 cmpi.b #8,%d7
 bcs.s 1b
)";
}

// `callee` run for each army but the current one that is in play and not allied (labels 6
// and 7), then the return.
std::string counted_armies_walk(uint32_t entry, uint32_t callee)
{
    const std::string source = R"(
 lea (0xC800).w,%a5
 moveq #0,%d7
6: cmp.b (0xFF0800).l,%d7
 beq.s 7f
 tst.b 9(%a5)
 beq.s 7f
 move.b 11(%a5),%d0
 and.b (0xFF0821).l,%d0
 bne.s 7f
 bsr.w __piece_start+CALLEE-ENTRY
7: lea 32(%a5),%a5
 addq.b #1,%d7
 cmpi.b #8,%d7
 bcs.s 6b
 rts
)";
    return substituted(source, {{"ENTRY", diff_hex(entry)}, {"CALLEE", diff_hex(callee)}});
}

// placement_mark_class2 and placement_mark_class1: one walk, the class compared differs.
ReferencePiece own_class_piece(uint32_t entry, int klass)
{
    std::string source = R"(
 bsr.w __piece_start+0x226D4-ENTRY
 bsr.w __piece_start+0x1F6B0-ENTRY
 clr.b (0xFF08E2).l
 lea (0xFF1000).l,%a1
 lea (0xFF3000).l,%a2
 lea (0xA000).w,%a3
 lea (0x22C8C).l,%a4
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 moveq #0,%d2
1: moveq #0,%d1
2: tst.b (%a1)
 bne.s 3f
 bsr.w __piece_start+0x1FAA6-ENTRY
 cmpi.b #6,%d0
 bcc.s 3f
 moveq #0,%d0
 move.b (%a3),%d0
 bsr.w __piece_start+0x20226-ENTRY
 tst.b %d0
 beq.s 3f
 move.b 0(%a4,%d0.w),%d0
 move.b %d0,%d7
 lsr.b #4,%d7
 cmp.b (0xFF0800).l,%d7
 bne.s 3f
 andi.b #0xF,%d0
 cmpi.b #CLASS,%d0
 bne.s 3f
 move.b #1,(%a2)
 move.b #1,(0xFF08E2).l
3: addq.l #1,%a1
 addq.l #1,%a2
 addq.l #1,%a3
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.s 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.s 1b
 rts
)";
    return {entry, substituted(source, {{"ENTRY", diff_hex(entry)}, {"CLASS", std::to_string(klass)}})};
}

// A single-kind option: test, free slot, marks, price, type record, cell, creation; with
// `repeat`, a closing draw that starts over on bits 0-1 clear.
ReferencePiece option_piece(uint32_t entry, uint32_t test, uint32_t place, unsigned kind, bool repeat, uint32_t end)
{
    const std::string source = R"(
1: bsr.w __piece_start+TEST-ENTRY
 tst.b %d0
 beq.s 9f
 bsr.w __piece_start+0x22330-ENTRY
 tst.b %d0
 beq.s 9f
 bsr.w __piece_start+PLACE-ENTRY
 tst.b (0xFF08E2).l
 beq.s 9f
)";
    const std::string closing = R"( bsr.w __piece_start+0x1FB08-ENTRY
 andi.b #3,%d0
 bne.s 9f
 bra.s 1b
)";
    return {entry,
            substituted(source + afford_and_offset(entry, slot_word(kind)) + buy_tail(entry, true) +
                            (repeat ? closing : "") + "9: rts\n",
                        {{"ENTRY", diff_hex(entry)},
                         {"TEST", diff_hex(test)},
                         {"PLACE", diff_hex(place)},
                         {"WORD", diff_hex(slot_word(kind) & 0xFFFF)}}),
            end};
}

// A count-threshold test: the slot word, a second gate (`gate`, answering no on Z set), then the
// count of the kind (D0.b set) below the slot count / `divisor`; the next entry at `end`.
ReferencePiece threshold_piece(uint32_t entry, unsigned kind, const std::string& gate, unsigned divisor, uint32_t end)
{
    const std::string source = R"(
 cmpi.w #-1,(WORD).w
 beq.s 8f
 GATE
 beq.s 8f
 move.b #KIND,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #DIVISOR,%d0
 cmp.b %d0,%d1
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)";
    return {entry,
            substituted(source, {{"ENTRY", diff_hex(entry)},
                                 {"WORD", diff_hex(slot_word(kind) & 0xFFFF)},
                                 {"GATE", gate},
                                 {"KIND", std::to_string(kind)},
                                 {"DIVISOR", std::to_string(divisor)}}),
            end};
}

// prod_test_kind13 and prod_test_kind14: the two kinds together below 3, the own one counted
// first and kept on the stack over the other's count.
ReferencePiece pair_piece(uint32_t entry, unsigned own, unsigned other)
{
    const std::string source = R"(
 cmpi.w #-1,(WORD).w
 beq.s 8f
 move.b #OWN,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 move.l %d1,-(%a7)
 move.b #OTHER,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 move.l (%a7)+,%d0
 add.b %d0,%d1
 cmpi.b #3,%d1
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)";
    return {entry, substituted(source, {{"ENTRY", diff_hex(entry)},
                                        {"WORD", diff_hex(slot_word(own) & 0xFFFF)},
                                        {"OTHER", std::to_string(other)},
                                        {"OWN", std::to_string(own)}})};
}

// prod_test_kind16 and prod_test_kind17: kinds 15, 16 and 17 counted in that order (the sum in
// D1 over the draw) below the drawn 0-3 plus half the slot count.
ReferencePiece half_slots_piece(uint32_t entry, unsigned kind, uint32_t end)
{
    const std::string source = R"(
 cmpi.w #-1,(WORD).w
 beq.s 9f
 move.b #15,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 move.b %d1,%d2
 move.b #16,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 add.b %d1,%d2
 move.b #17,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 add.b %d2,%d1
 bsr.w __piece_start+0x1FB08-ENTRY
 andi.b #3,%d0
 move.b (0xFF0820).l,%d2
 lsr.b #1,%d2
 add.b %d2,%d0
 cmp.b %d0,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)";
    return {entry, substituted(source, {{"ENTRY", diff_hex(entry)}, {"WORD", diff_hex(slot_word(kind) & 0xFFFF)}}),
            end};
}

// prod_test_kind18 and prod_test_kind29: the slot word, a class-1 home threat within 6, then
// kinds 18 + 29 below 2 plus bit 0 of one draw.
ReferencePiece close_threat_piece(uint32_t entry, unsigned kind)
{
    const std::string source = R"(
 cmpi.w #-1,(WORD).w
 beq.s 9f
 moveq #6,%d5
 moveq #1,%d6
 bsr.w __piece_start+0x228BE-ENTRY
 tst.b (0xFF0830).l
 beq.s 9f
 move.b #18,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 move.b %d1,%d2
 move.b #29,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 add.b %d2,%d1
 bsr.w __piece_start+0x1FB08-ENTRY
 andi.b #1,%d0
 addq.b #2,%d0
 cmp.b %d0,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)";
    return {entry, substituted(source, {{"ENTRY", diff_hex(entry)}, {"WORD", diff_hex(slot_word(kind) & 0xFFFF)}})};
}

// The head of an option's pass: its test, a free slot, the marks; each no to 9f (`w1`-`w3`: the
// exits that take a word branch).
std::string option_head(uint32_t entry, uint32_t test, uint32_t place, bool w1, bool w2, bool w3)
{
    const std::string source = R"(
1: bsr.w __piece_start+TEST-ENTRY
 tst.b %d0
 beq.B1 9f
 bsr.w __piece_start+0x22330-ENTRY
 tst.b %d0
 beq.B2 9f
 bsr.w __piece_start+PLACE-ENTRY
 tst.b (0xFF08E2).l
 beq.B3 9f
)";
    return substituted(source, {{"ENTRY", diff_hex(entry)},
                                {"TEST", diff_hex(test)},
                                {"PLACE", diff_hex(place)},
                                {"B1", w1 ? "w" : "s"},
                                {"B2", w2 ? "w" : "s"},
                                {"B3", w3 ? "w" : "s"}});
}

// prod_option_kinds_07_08 and prod_option_kinds_00_03: the second kind on a draw with bits 0-1
// clear while the army has a unit of kind 38, else the first; its price check alone; type
// record, cell, creation; a repeat on bits 0-1 clear.
ReferencePiece by_kind_38_piece(uint32_t entry, uint32_t test, unsigned first, unsigned second)
{
    const std::string source = R"(
 moveq #38,%d0
 bsr.w __piece_start+0x229BC-ENTRY
 tst.b %d1
 beq.s 3f
 bsr.w __piece_start+0x1FB08-ENTRY
 andi.b #3,%d0
 bne.s 3f
)" + afford_and_offset(entry, slot_word(second)) + R"( bra.s 4f
3:)" + afford_and_offset(entry, slot_word(first)) + "4:" + buy_tail(entry, false) + R"(
 bsr.w __piece_start+0x1FB08-ENTRY
 andi.b #3,%d0
 beq.w 1b
9: rts
)";
    return {entry,
            option_head(entry, test, 0x022358, true, false, false) +
                substituted(source, {{"ENTRY", diff_hex(entry)},
                                     {"FIRST", diff_hex(slot_word(first) & 0xFFFF)},
                                     {"SECOND", diff_hex(slot_word(second) & 0xFFFF)}}),
            entry + 0x8E};
}

// How a single-slot option's pass ends once it has created a unit.
enum class PassEnd { bits01_clear, bit0_clear, bit0_set, one_unit, no_draw };

// A single-slot option as its steps give it: test, free slot, marks, price; the type record and
// the cell in the option's order (`cell_first`: the cell before the type record); the creation;
// the end of the pass. `long_type` / `long_unit`: the UnitInHand stores that take long addresses.
struct SingleSlot {
    uint32_t entry, test, place;
    unsigned kind;
    bool cell_first;
    PassEnd end;
    bool long_type, long_unit;
    uint32_t next;
};

ReferencePiece single_slot_piece(const SingleSlot& o)
{
    const std::string price = PRICE_CHECK;
    const std::string type = std::string(" move.w (WORD).w,%d0\n mulu #34,%d0") + TYPE_ADDRESS;
    const std::string cell = CELL_INTO_SLOT;
    std::string ending = " bsr.w __piece_start+0x22BBA-ENTRY\n";
    const char* draw = " bsr.w __piece_start+0x1FB08-ENTRY\n";
    switch (o.end) {
    case PassEnd::bits01_clear:
        ending += std::string(draw) + " andi.b #3,%d0\n bne.s 9f\n bra.s 1b\n";
        break;
    case PassEnd::bit0_clear:
        ending += std::string(draw) + " andi.b #1,%d0\n bne.s 9f\n bra.s 1b\n";
        break;
    case PassEnd::bit0_set:
        ending += std::string(draw) + " andi.b #1,%d0\n beq.s 9f\n bra.s 1b\n";
        break;
    case PassEnd::one_unit:
        break;
    case PassEnd::no_draw:
        ending += " bra.s 1b\n";
        break;
    }
    const std::string body = price + (o.cell_first ? cell + type : type + cell) + ending + "9: rts\n";
    return {o.entry,
            option_head(o.entry, o.test, o.place, false, false, false) +
                substituted(body, {{"ENTRY", diff_hex(o.entry)},
                                   {"WORD", diff_hex(slot_word(o.kind) & 0xFFFF)},
                                   {"TYPE", o.long_type ? "(0xFFCD10).l" : "(0xCD10).w"},
                                   {"UNIT", o.long_unit ? "(0xFFCD0C).l" : "(0xCD0C).w"}}),
            o.next};
}

// The fourteen single-slot options whose forms differ from the common one.
const SingleSlot single_slot_options[] = {
    {0x020D50, 0x021BBE, 0x022358, 11, false, PassEnd::bits01_clear, true, false, 0x020DB4},
    {0x020F98, 0x021C86, 0x02253C, 18, false, PassEnd::bits01_clear, true, false, 0x020FFC},
    {0x020FFC, 0x021CCE, 0x02253C, 29, false, PassEnd::bits01_clear, true, false, 0x021060},
    {0x0210EE, 0x021D5E, 0x02253C, 24, false, PassEnd::bit0_clear, false, false, 0x021150},
    {0x0211C6, 0x021DDA, 0x0224A8, 40, true, PassEnd::bits01_clear, true, false, 0x02122A},
    {0x02122A, 0x021E34, 0x0224A8, 41, true, PassEnd::bits01_clear, true, false, 0x02128E},
    {0x0213DE, 0x021F60, 0x02253C, 16, true, PassEnd::bits01_clear, true, true, 0x021444},
    {0x021444, 0x021FA4, 0x02253C, 17, true, PassEnd::bits01_clear, true, true, 0x0214AA},
    {0x0214AA, 0x02204C, 0x02253C, 13, false, PassEnd::bits01_clear, true, false, 0x02150E},
    {0x02150E, 0x02207C, 0x02253C, 14, false, PassEnd::bits01_clear, true, false, 0x021572},
    {0x021572, 0x021FE8, 0x02253C, 27, true, PassEnd::one_unit, true, true, 0x0215CC},
    {0x0215CC, 0x0220AC, 0x02253C, 28, true, PassEnd::bits01_clear, true, true, 0x021632},
    {0x021632, 0x0222CA, 0x02253C, 26, false, PassEnd::no_draw, true, true, 0x02168E},
    {0x02168E, 0x02227A, 0x02253C, 36, true, PassEnd::bit0_set, true, false, 0x0216F2},
};

// `list` with the fourteen single-slot options' pieces after it.
std::vector<ReferencePiece> with_single_slot_options(std::vector<ReferencePiece> list)
{
    for (const SingleSlot& o : single_slot_options)
        list.push_back(single_slot_piece(o));
    return list;
}

const std::vector<ReferencePiece>& pieces()
{
    static const std::vector<ReferencePiece> list = with_single_slot_options({
        own_class_piece(0x022358, 2),
        own_class_piece(0x0224A8, 1),
        // army_production: three scans, then list A, or list B under threat level 2.
        {0x0207EE, R"(
 bsr.w __piece_start+0x22B36-0x207EE
 bsr.w __piece_start+0x22784-0x207EE
 bsr.w __piece_start+0x22A3C-0x207EE
 cmpi.b #2,(0xFF085A).l
 beq.w 1f
 bsr.w __piece_start+0x215CC-0x207EE
 bsr.w __piece_start+0x21572-0x207EE
 bsr.w __piece_start+0x2168E-0x207EE
 bsr.w __piece_start+0x21632-0x207EE
 bsr.w __piece_start+0x20AF8-0x207EE
 bsr.w __piece_start+0x209C6-0x207EE
 bsr.w __piece_start+0x20B52-0x207EE
 bsr.w __piece_start+0x2128E-0x207EE
 bsr.w __piece_start+0x20C1E-0x207EE
 bsr.w __piece_start+0x20CEA-0x207EE
 bsr.w __piece_start+0x20C84-0x207EE
 bsr.w __piece_start+0x21060-0x207EE
 bsr.w __piece_start+0x20F98-0x207EE
 bsr.w __piece_start+0x20FFC-0x207EE
 bsr.w __piece_start+0x210EE-0x207EE
 bsr.w __piece_start+0x21150-0x207EE
 bsr.w __piece_start+0x20F32-0x207EE
 bsr.w __piece_start+0x213DE-0x207EE
 bsr.w __piece_start+0x21444-0x207EE
 bsr.w __piece_start+0x2131C-0x207EE
 bsr.w __piece_start+0x20DB4-0x207EE
 bsr.w __piece_start+0x20E6A-0x207EE
 bsr.w __piece_start+0x20BB8-0x207EE
 bsr.w __piece_start+0x214AA-0x207EE
 bsr.w __piece_start+0x2150E-0x207EE
 bsr.w __piece_start+0x208FA-0x207EE
 bsr.w __piece_start+0x2122A-0x207EE
 bsr.w __piece_start+0x211C6-0x207EE
 bsr.w __piece_start+0x20A2C-0x207EE
 bsr.w __piece_start+0x20A92-0x207EE
 bsr.w __piece_start+0x20D50-0x207EE
 bsr.w __piece_start+0x20960-0x207EE
 rts
1:
 bsr.w __piece_start+0x20F98-0x207EE
 bsr.w __piece_start+0x20FFC-0x207EE
 bsr.w __piece_start+0x210EE-0x207EE
 bsr.w __piece_start+0x213DE-0x207EE
 bsr.w __piece_start+0x21444-0x207EE
 bsr.w __piece_start+0x2131C-0x207EE
 bsr.w __piece_start+0x2168E-0x207EE
 bsr.w __piece_start+0x21150-0x207EE
 bsr.w __piece_start+0x20F32-0x207EE
 bsr.w __piece_start+0x20B52-0x207EE
 bsr.w __piece_start+0x2128E-0x207EE
 bsr.w __piece_start+0x20C1E-0x207EE
 bsr.w __piece_start+0x20CEA-0x207EE
 bsr.w __piece_start+0x20C84-0x207EE
 bsr.w __piece_start+0x21060-0x207EE
 bsr.w __piece_start+0x20DB4-0x207EE
 bsr.w __piece_start+0x20E6A-0x207EE
 bsr.w __piece_start+0x20BB8-0x207EE
 bsr.w __piece_start+0x214AA-0x207EE
 bsr.w __piece_start+0x2150E-0x207EE
 bsr.w __piece_start+0x21572-0x207EE
 bsr.w __piece_start+0x208FA-0x207EE
 bsr.w __piece_start+0x2122A-0x207EE
 bsr.w __piece_start+0x211C6-0x207EE
 bsr.w __piece_start+0x20A2C-0x207EE
 bsr.w __piece_start+0x20A92-0x207EE
 bsr.w __piece_start+0x20D50-0x207EE
 bsr.w __piece_start+0x20960-0x207EE
 rts
)", 0x0208FA},
        // prod_option_kind37: the common form of the buying loop; prod_option_kind39 without its
        // closing draw.
        option_piece(0x0208FA, 0x0216F2, 0x0224A8, 37, true, 0x020960),
        // The other single-kind options of the same form, each with its own test, slot and marking.
        option_piece(0x020960, 0x0217E2, 0x022358, 9, true, 0x0209C6),
        option_piece(0x0209C6, 0x02180A, 0x022358, 10, true, 0x020A2C),
        option_piece(0x020A2C, 0x0218EC, 0x0224A8, 38, true, 0x020A92),
        option_piece(0x020A92, 0x021992, 0x02260A, 34, true, 0x020AF8),
        option_piece(0x020B52, 0x021AD2, 0x022358, 2, true, 0x020BB8),
        option_piece(0x020BB8, 0x021B0C, 0x02253C, 20, true, 0x020C1E),
        option_piece(0x020C1E, 0x021B28, 0x022358, 6, true, 0x020C84),
        option_piece(0x020C84, 0x021B5A, 0x022358, 4, true, 0x020CEA),
        option_piece(0x020CEA, 0x021B8C, 0x022358, 1, true, 0x020D50),
        option_piece(0x020F32, 0x021C56, 0x02253C, 19, true, 0x020F98),
        option_piece(0x020AF8, 0x021A9C, 0x0223EC, 39, false, 0x020B52),
        // prod_option_kinds_22_23: the common head, the funds gate of 2000, the kind chosen by the
        // two price checks (a draw when both pass), its own price check, the purchase, a closing
        // draw that starts over on bit 0 clear.
        {0x020DB4, R"(
1: bsr.w __piece_start+0x21C02-0x20DB4
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x22330-0x20DB4
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x2253C-0x20DB4
 tst.b (0xFF08E2).l
 beq.w 9f
 movea.l (0xCC10).w,%a5
 move.l (%a5),%d0
 cmpi.l #2000,%d0
 bcs.w 9f
 move.w (0x9EB0).w,%d0
 bsr.w __piece_start+0x227B6-0x20DB4
 tst.b %d0
 beq.s 3f
 move.w (0x9EB8).w,%d0
 bsr.w __piece_start+0x227B6-0x20DB4
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1FB08-0x20DB4
 andi.b #1,%d0
 beq.s 3f
2:)" + afford_and_offset(0x020DB4, 0x9EB0) + R"( bra.s 4f
3:)" + afford_and_offset(0x020DB4, 0x9EB8) + "4:" + buy_tail(0x020DB4, true) + R"(
 bsr.w __piece_start+0x1FB08-0x20DB4
 andi.b #1,%d0
 bne.s 9f
 bra.w 1b
9: rts
)", 0x020E6A},
        // prod_option_kinds_21_30_31: below 1000 in funds kind 21; else kind 30 or 31 by their
        // price checks, a draw (bit 0 set: kind 30) when both pass; the chosen kind's own price
        // check, type record, cell, creation; a repeat on bit 0 clear.
        {0x020E6A, option_head(0x020E6A, 0x021C02, 0x02253C, true, true, true) + R"(
 movea.l (0xCC10).w,%a5
 cmpi.l #1000,(%a5)
 bcs.s 5f
 move.w (0x9EF0).w,%d0
 bsr.w __piece_start+0x227B6-0x20E6A
 tst.b %d0
 beq.s 3f
 move.w (0x9EF8).w,%d0
 bsr.w __piece_start+0x227B6-0x20E6A
 tst.b %d0
 beq.s 2f
 bsr.w __piece_start+0x1FB08-0x20E6A
 andi.b #1,%d0
 beq.s 3f
2:)" + afford_and_offset(0x020E6A, 0x9EF0) + R"( bra.s 4f
3:)" + afford_and_offset(0x020E6A, 0x9EF8) + R"( bra.s 4f
5:)" + afford_and_offset(0x020E6A, 0x9EA8) + "4:" + buy_tail(0x020E6A, true) + R"(
 bsr.w __piece_start+0x1FB08-0x20E6A
 andi.b #1,%d0
 bne.s 9f
 bra.w 1b
9: rts
)", 0x020F32},
        by_kind_38_piece(0x021060, 0x021D16, 7, 8),
        by_kind_38_piece(0x02128E, 0x021E86, 0, 3),
        // prod_option_kinds_25_32: kind 25 when affordable, else kind 32 after its own price
        // check; type record, cell, creation; a repeat on bit 0 clear.
        {0x021150, option_head(0x021150, 0x021D5E, 0x02253C, false, false, false) + R"(
 move.w (0x9EC8).w,%d0
 bsr.w __piece_start+0x227B6-0x21150
 tst.b %d0
 beq.s 3f
 move.w (0x9EC8).w,%d0
 mulu #34,%d0
 bra.s 4f
3:)" + afford_and_offset(0x021150, 0x9F00) + "4:" + buy_tail(0x021150, false) + R"(
 bsr.w __piece_start+0x1FB08-0x21150
 andi.b #1,%d0
 beq.s 1b
9: rts
)", 0x0211C6},
        // prod_option_kinds_14_15: kind 15 whenever its slot is present (its price check, then
        // the cell before the type record), else kind 14 when present (price, type record,
        // cell); the creation; a repeat on bits 0-1 clear.
        {0x02131C, option_head(0x02131C, 0x021F20, 0x02253C, true, true, true) + R"(
 cmpi.w #-1,(0xFF9E78).l
 beq.s 3f
 move.w (0x9E78).w,%d0
 bsr.w __piece_start+0x227B6-0x2131C
 tst.b %d0
 beq.w 9f
 bsr.w __piece_start+0x22684-0x2131C
 cmpi.b #0xFF,%d2
 beq.s 9f
 move.b %d2,(%a0)
 move.b %d1,1(%a0)
 move.l %a0,(0xFFCD0C).l
 move.w (0x9E78).w,%d0
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 move.l %a6,(0xFFCD10).l
 bsr.w __piece_start+0x22BBA-0x2131C
 bra.s 4f
3: cmpi.w #-1,(0xFF9E70).l
 beq.s 9f
)" + afford_and_offset(0x02131C, 0x9E70) + buy_tail(0x02131C, true) + R"(
4: bsr.w __piece_start+0x1FB08-0x2131C
 andi.b #3,%d0
 bne.s 9f
 bra.w 1b
9: rts
)", 0x0213DE},
        // placement_mark_class34
        {0x02253C, R"(
 bsr.w __piece_start+0x226D4-0x2253C
 bsr.w __piece_start+0x1F6B0-0x2253C
 clr.b (0xFF08E2).l
 lea (0xFF1000).l,%a1
 lea (0xFF3000).l,%a2
 lea (0xA000).w,%a3
 lea (0x22C8C).l,%a4
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 moveq #0,%d2
1: moveq #0,%d1
2: bsr.w __piece_start+0x1FAA6-0x2253C
 cmpi.b #6,%d0
 bcc.s 3f
 cmpi.b #2,%d0
 bcs.s 4f
 moveq #0,%d0
 move.b (%a3),%d0
 bsr.w __piece_start+0x20226-0x2253C
 move.b 0(%a4,%d0.w),%d0
 move.b %d0,%d7
 lsr.b #4,%d7
 cmp.b (0xFF0800).l,%d7
 bne.s 3f
 andi.b #0xF,%d0
 cmpi.b #3,%d0
 bne.s 3f
 tst.b (%a1)
 bne.s 3f
 move.b #1,(%a2)
 move.b #1,(0xFF08E2).l
 bra.s 3f
4: moveq #0,%d0
 move.b (%a3),%d0
 bsr.w __piece_start+0x20226-0x2253C
 tst.b %d0
 beq.s 3f
 lea (0x22C28).l,%a5
 tst.b 0(%a5,%d0.w)
 beq.s 3f
 tst.b (%a1)
 bne.s 3f
 move.b #1,(%a2)
 move.b #1,(0xFF08E2).l
 move.b 0(%a4,%d0.w),%d7
 andi.b #0xF,%d7
 cmpi.b #4,%d7
 bne.s 3f
 move.b #4,(%a2)
3: addq.l #1,%a1
 addq.l #1,%a2
 addq.l #1,%a3
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.w 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.w 1b
 rts
)"},
        // placement_mark_reach_class1: a class-11 reach of 16 points from home, then the own class-1
        // free cells below distance 6 reached with less than 14 spent; $FF08E2 not cleared.
        {0x0223EC, R"(
 bsr.w __piece_start+0x226D4-0x223EC
 bsr.w __piece_start+0x1F6B0-0x223EC
 move.w (0xFF0802).l,(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #16,(0xCD4C).w
 move.b #11,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x223EC
 lea (0xFF1000).l,%a1
 lea (0xFF3000).l,%a2
 lea (0xA000).w,%a3
 lea (0x22C8C).l,%a4
 lea (0xFF5000).l,%a5
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 moveq #0,%d7
1: move.w %d7,%d2
 lsr.w #6,%d2
 move.w %d7,%d1
 andi.w #63,%d1
 bsr.w __piece_start+0x1FAA6-0x223EC
 cmpi.b #6,%d0
 bcc.s 2f
 cmpi.b #14,0(%a5,%d7.w)
 bcc.s 2f
 tst.b 0(%a1,%d7.w)
 bne.s 2f
 moveq #0,%d0
 move.b 0(%a3,%d7.w),%d0
 bsr.w __piece_start+0x20226-0x223EC
 move.b 0(%a4,%d0.w),%d0
 move.b %d0,%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 2f
 andi.b #0xF,%d0
 cmpi.b #1,%d0
 bne.s 2f
 move.b #1,0(%a2,%d7.w)
 move.b #1,(0xFF08E2).l
2: addq.w #1,%d7
 cmpi.w #4096,%d7
 bcs.s 1b
 rts
)"},
        // placement_mark_class34_reach: each mark of placement_mark_class34 kept only when a
        // 10-point reach of the kind-34 type from its cell spends exactly 10 somewhere.
        {0x02260A, R"(
 bsr.w __piece_start+0x2253C-0x2260A
 moveq #0,%d0
 move.w (0x9F10).w,%d0
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 lea (0xFF3000).l,%a2
 moveq #0,%d3
1: tst.b 0(%a2,%d3.w)
 beq.s 3f
 move.w %d3,%d2
 lsr.w #6,%d2
 move.b %d2,(0xCD4E).w
 move.w %d3,%d1
 andi.b #63,%d1
 move.b %d1,(0xCD4F).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #10,(0xCD4C).w
 move.b 13(%a6),(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x2260A
 lea (0xFF5000).l,%a1
 move.w #4095,%d7
2: cmpi.b #10,(%a1)+
 dbeq %d7,2b
 beq.s 3f
 clr.b 0(%a2,%d3.w)
3: addq.w #1,%d3
 cmpi.w #4096,%d3
 bcs.s 1b
 rts
)"},
        // base_threat_level_check: an 18-point class-5 reach from home, then the hostile armies
        // in play scanned until one gives level 2.
        {0x022A3C, R"(
 move.w (0xFF0802).l,(0xCD4E).w
 move.b (0xFF0800).l,%d0
 ori.b #0x10,%d0
 move.b %d0,(0xCD52).w
 move.w #18,(0xCD4C).w
 move.b #5,(0xCD4A).w
 bsr.w __piece_start+0x1FA46-0x22A3C
 clr.b (0xFF085A).l
 lea (0xC800).w,%a5
 moveq #0,%d7
1: cmp.b (0xFF0800).l,%d7
 beq.s 2f
 tst.b 9(%a5)
 beq.s 2f
 move.b 11(%a5),%d0
 and.b (0xFF0821).l,%d0
 bne.s 2f
 bsr.w __piece_start+0x22AA8-0x22A3C
 cmpi.b #2,(0xFF085A).l
 beq.s 3f
2: lea 32(%a5),%a5
 addq.b #1,%d7
 cmpi.b #8,%d7
 bcs.s 1b
3: rts
)"},
        // enemy_base_reach_check: a 70-point class-5 reach from home; $FF080D = 1 when it leaves
        // the nearest enemy base unreached. Only D1, D2 and A1 change.
        {0x022BD2, R"(
 clr.b (0xFF080D).l
 move.b #5,(0xCD4A).w
 move.w (0xFF0802).l,(0xCD4E).w
 move.b (0xFF0800).l,(0xCD52).w
 ori.b #0x10,(0xCD52).w
 move.w #70,(0xCD4C).w
 bsr.w __piece_start+0x1FA46-0x22BD2
 move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 bsr.w __piece_start+0x1F8EA-0x22BD2
 lea (0xFF5000).l,%a1
 cmpi.b #0xFF,0(%a1,%d1.w)
 bne.s 1f
 move.b #1,(0xFF080D).l
1: rts
)"},
        // enemy_count_units_of_kind: the player's hostile armies counted first; with one, a walk
        // over the hostile armies in play but those of control 2, else one over all of them.
        {0x0227F0, R"(
 moveq #0,%d5
 clr.b %d1
)" + player_armies_count() + R"(
 tst.b %d1
 beq.s 5f
 lea (0xC800).w,%a5
 moveq #0,%d7
3: cmp.b (0xFF0800).l,%d7
 beq.s 4f
 tst.b 9(%a5)
 beq.s 4f
 move.b 11(%a5),%d0
 and.b (0xFF0821).l,%d0
 bne.s 4f
 cmpi.b #2,9(%a5)
 beq.s 4f
 bsr.w __piece_start+0x22890-0x227F0
4: lea 32(%a5),%a5
 addq.b #1,%d7
 cmpi.b #8,%d7
 bcs.s 3b
 rts
5:)" + counted_armies_walk(0x0227F0, 0x022890)},
        // prod_test_kind06: slot word, mode 2, then the count of kind 6 below a tenth of the slots.
        threshold_piece(0x021B28, 6, "cmpi.b #2,(0xFF085E).l", 10, 0x021B5A),
        threshold_piece(0x021B5A, 4, "cmpi.b #2,(0xFF085E).l", 10, 0x021B8C),
        threshold_piece(0x021B8C, 1, "cmpi.b #2,(0xFF085E).l", 10, 0x021BBE),
        // prod_test_kind11: the slot word; funds of 10000; kind 11 below the slot count divided
        // by 6 with the enemy base out of reach, by 10 within it.
        {0x021BBE, R"(
 cmpi.w #-1,(0x9E58).w
 beq.s 8f
 movea.l (0xCC10).w,%a5
 move.l (%a5),%d0
 cmpi.l #10000,%d0
 bcs.s 8f
 moveq #11,%d0
 bsr.w __piece_start+0x229BC-0x21BBE
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 tst.b (0xFF080D).l
 beq.s 1f
 divu #6,%d0
 bra.s 2f
1: divu #10,%d0
2: cmp.b %d0,%d1
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)"},
        // prod_test_kind39: only with the enemy base beyond reach; the count of kind 39 below a
        // tenth of the slots, the flag stored again on a yes.
        {0x021A9C, R"(
 tst.b (0xFF080D).l
 beq.s 8f
 cmpi.w #-1,(0x9F38).w
 beq.s 8f
 moveq #39,%d0
 bsr.w __piece_start+0x229BC-0x21A9C
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #10,%d0
 cmp.b %d0,%d1
 bcc.s 8f
 move.b #1,(0xFF080D).l
 moveq #1,%d0
 rts
8: moveq #0,%d0
 rts
)", 0x021AD2},
        // prod_test_kind09: slot word, mode 2, then fewer than 2 of kind 9.
        {0x0217E2, R"(
 cmpi.w #-1,(0x9E48).w
 beq.s 8f
 cmpi.b #2,(0xFF085E).l
 beq.s 8f
 move.b #9,%d0
 bsr.w __piece_start+0x229BC-0x217E2
 cmpi.b #2,%d1
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)", 0x02180A},
        // prod_test_kind20: slot word, then none of kind 20.
        {0x021B0C, R"(
 cmpi.w #-1,(0x9EA0).w
 beq.s 8f
 move.b #20,%d0
 bsr.w __piece_start+0x229BC-0x21B0C
 tst.b %d1
 beq.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)", 0x021B28},
        // prod_test_kind02: not in mode 2, a home threat of 4 class-0 units within 15, fewer
        // than 3 of kind 2.
        {0x021AD2, R"(
 cmpi.w #-1,(0x9E10).w
 beq.s 9f
 cmpi.b #2,(0xFF085E).l
 beq.s 9f
 moveq #15,%d5
 moveq #0,%d6
 bsr.w __piece_start+0x228BE-0x21AD2
 cmpi.b #4,(0xFF0830).l
 bcs.s 9f
 move.b #2,%d0
 bsr.w __piece_start+0x229BC-0x21AD2
 cmpi.b #3,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x021B0C},
        half_slots_piece(0x021F60, 16, 0x021FA4),
        close_threat_piece(0x021C86, 18),
        close_threat_piece(0x021CCE, 29),
        // prod_test_kind41: the slot word; the enemy's kinds 38 + 39 not 0; kind 41 below slot
        // count / 16, and below half the enemy's (below 1 when that half is 0).
        {0x021E34, R"(
 cmpi.w #-1,(0x9F48).w
 beq.s 9f
 move.b #38,%d6
 bsr.w __piece_start+0x227F0-0x21E34
 move.b %d5,%d2
 move.b #39,%d6
 bsr.w __piece_start+0x227F0-0x21E34
 add.b %d2,%d5
 beq.s 9f
 move.b #41,%d0
 bsr.w __piece_start+0x229BC-0x21E34
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #16,%d0
 cmp.b %d0,%d1
 bcc.s 9f
 move.b %d5,%d0
 lsr.b #1,%d0
 beq.s 8f
 cmp.b %d0,%d1
 bcc.s 9f
7: moveq #1,%d0
 rts
8: tst.b %d1
 beq.s 7b
9: moveq #0,%d0
 rts
)"},
        // prod_test_kind38: the slot word; fewer than 2 of kind 38; funds of 20000; then one or
        // two cells of the army's own class-2 terrain below distance 6 of home.
        {0x0218EC, R"(
 cmpi.w #-1,(0x9F30).w
 beq.w 9f
 move.b #38,%d0
 bsr.w __piece_start+0x229BC-0x218EC
 cmpi.b #2,%d1
 bcc.s 9f
 movea.l (0xCC10).w,%a5
 cmpi.l #20000,(%a5)
 bcs.s 9f
 lea (0xA000).w,%a1
 lea (0x22C8C).l,%a2
 move.b (0xFF0802).l,%d4
 move.b (0xFF0803).l,%d3
 moveq #0,%d2
 moveq #0,%d6
1: moveq #0,%d1
2: bsr.w __piece_start+0x1FAA6-0x218EC
 cmpi.b #6,%d0
 bcc.s 3f
 moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x218EC
 move.b 0(%a2,%d0.w),%d0
 move.b %d0,%d7
 andi.b #0xF,%d7
 cmpi.b #2,%d7
 bne.s 3f
 lsr.b #4,%d0
 cmp.b (0xFF0800).l,%d0
 bne.s 3f
 addq.b #1,%d6
3: addq.l #1,%a1
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.s 2b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.s 1b
 tst.b %d6
 beq.s 9f
 cmpi.b #3,%d6
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)"},
        // prod_test_kind34: the slot word; the enemy base beyond 20 points of home (class from
        // $000005); the cells within 10 of the base (class from $00000B) marked in $FF3000; the
        // slot type's class-reach of 250 from home to one of them; fewer than 2 of kind 34.
        {0x021992, R"(
 cmpi.w #-1,(0x9F10).w
 beq.w 9f
)" + reach_source(0x021992, "(0x0005).w", "0xFF0802", 20) + R"(
 move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 bsr.w __piece_start+0x1F8EA-0x21992
 lea (0xFF5000).l,%a1
 cmpi.b #0xFF,0(%a1,%d1.w)
 bne.w 9f
 bsr.w __piece_start+0x1F6B0-0x21992
)" + reach_source(0x021992, "(0x000B).w", "0xFF086A", 10) + R"(
 lea (0xFF5000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #4095,%d7
1: cmpi.b #0xFF,(%a1)+
 beq.s 2f
 move.b #1,(%a2)
2: addq.l #1,%a2
 dbf %d7,1b
 moveq #0,%d0
 move.w (0x9F10).w,%d0
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
)" + reach_source(0x021992, "13(%a6)", "0xFF0802", 250) + R"(
 lea (0xFF5000).l,%a1
 lea (0xFF3000).l,%a2
 move.w #4095,%d7
3: cmpi.b #0xFF,(%a1)+
 beq.s 4f
 tst.b (%a2)
 bne.s 5f
4: addq.l #1,%a2
 dbf %d7,3b
 bra.s 9f
5: move.b #34,%d0
 bsr.w __piece_start+0x229BC-0x21992
 cmpi.b #2,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x021A9C},
        // prod_test_kind28: threat level 2; the slot word; the site count not 0; kind 28 below it
        // and below 1 + slot count / 12, at most 4.
        {0x0220AC, R"(
 cmpi.b #2,(0xFF085A).l
 beq.s 9f
 cmpi.w #-1,(0x9EE0).w
 beq.s 9f
 bsr.w __piece_start+0x220F2-0x220AC
 tst.b %d6
 beq.s 9f
 moveq #28,%d0
 bsr.w __piece_start+0x229BC-0x220AC
 cmp.b %d6,%d1
 bcc.s 9f
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #12,%d0
 addq.b #1,%d0
 cmpi.b #4,%d0
 bcs.s 1f
 moveq #4,%d0
1: cmp.b %d0,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x0220F2},
        // prod_site_test_kind28: over every cell, by its terrain value: site code $FF none, 7
        // always, another none; code 0 on own terrain of class 3 or 4, or of class 2 from
        // distance 6 of home, when the cell value is below 250.
        {0x0220F2, R"(
 lea (0xA000).w,%a1
 lea (0x22C8C).l,%a2
 lea (0x1C3AA).l,%a3
 moveq #0,%d6
 moveq #0,%d7
1: moveq #0,%d0
 move.b (%a1),%d0
 bsr.w __piece_start+0x20226-0x220F2
 move.b 0(%a3,%d0.w),%d1
 cmpi.b #0xFF,%d1
 beq.s 9f
 tst.b %d1
 beq.s 2f
 cmpi.b #7,%d1
 bne.s 9f
 addq.b #1,%d6
 bra.s 9f
2: move.b 0(%a2,%d0.w),%d0
 move.b %d0,%d1
 lsr.b #4,%d1
 cmp.b (0xFF0800).l,%d1
 bne.s 9f
 andi.b #0xF,%d0
 cmpi.b #3,%d0
 beq.s 3f
 cmpi.b #4,%d0
 beq.s 3f
 cmpi.b #2,%d0
 bne.s 9f
 move.w %d7,%d2
 lsr.w #6,%d2
 move.w %d7,%d1
 andi.w #63,%d1
 move.b (0xFF0802).l,%d4
 move.b (0xFF0803).l,%d3
 bsr.w __piece_start+0x1FAA6-0x220F2
 cmpi.b #6,%d0
 bcs.s 9f
3: movea.l %a1,%a0
 movem.l %d6-%d7/%a1-%a2/%a4,-(%a7)
 jsr (0xCA00).l
 movem.l (%a7)+,%d6-%d7/%a1-%a2/%a4
 cmpi.b #250,%d1
 bcc.s 9f
 addq.b #1,%d6
9: addq.l #1,%a1
 addq.w #1,%d7
 cmpi.w #4096,%d7
 bcs.w 1b
 rts
)"},
        // prod_test_kind26: threat level 2; the slot word; $FF0830 = the flag-0 units plus the
        // kinds 30-32 off terrain $40/$41, not 0; the capacity units below the sum and below
        // (sum + 3) / 2.
        {0x0222CA, R"(
 cmpi.b #2,(0xFF085A).l
 beq.s 9f
 cmpi.w #-1,(0x9ED0).w
 beq.s 9f
 bsr.w __piece_start+0x22714-0x222CA
 move.b %d0,(0xFF0830).l
 moveq #30,%d0
 bsr.w __piece_start+0x229F4-0x222CA
 add.b %d1,(0xFF0830).l
 moveq #31,%d0
 bsr.w __piece_start+0x229F4-0x222CA
 add.b %d1,(0xFF0830).l
 moveq #32,%d0
 bsr.w __piece_start+0x229F4-0x222CA
 add.b %d1,(0xFF0830).l
 beq.s 9f
 bsr.w __piece_start+0x22746-0x222CA
 cmp.b (0xFF0830).l,%d6
 bcc.s 9f
 moveq #0,%d1
 move.b (0xFF0830).l,%d1
 addq.b #3,%d1
 lsr.b #1,%d1
 cmp.b %d1,%d6
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x022330},
        // prod_test_kind27: the slot word; kind 27 counted; the units clear of +25 mask $E6
        // divided by 6: the count below the quotient, a remainder, the count below 4.
        {0x021FE8, R"(
 cmpi.w #-1,(0x9ED8).w
 beq.s 9f
 moveq #27,%d0
 bsr.w __piece_start+0x229BC-0x21FE8
 moveq #0,%d4
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x21FE8
 move.b 25(%a6),%d0
 andi.b #0xE6,%d0
 bne.s 2f
 addq.b #1,%d4
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 divu #6,%d4
 cmp.b %d4,%d1
 bcc.s 9f
 swap %d4
 tst.w %d4
 beq.s 9f
 cmpi.b #4,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)"},
        // prod_test_kinds_14_15: kind 15 counted when its slot is present, else kind 14 (none:
        // no); below the drawn 0-3 plus half the slot count.
        {0x021F20, R"(
 cmpi.w #-1,(0x9E78).w
 beq.s 1f
 move.b #15,%d0
 bsr.w __piece_start+0x229BC-0x21F20
 bra.s 2f
1: cmpi.w #-1,(0x9E70).w
 beq.s 9f
 move.b #14,%d0
 bsr.w __piece_start+0x229BC-0x21F20
2: bsr.w __piece_start+0x1FB08-0x21F20
 andi.b #3,%d0
 move.b (0xFF0820).l,%d2
 lsr.b #1,%d2
 add.b %d2,%d0
 cmp.b %d0,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)", 0x021F60},
        // prod_test_kinds_21_22: $FF0830 = the counts of kinds 21, 22, 23 and 30; with kind 31's
        // below slot count / 5.
        {0x021C02, R"(
 moveq #21,%d0
 bsr.w __piece_start+0x229BC-0x21C02
 move.b %d1,(0xFF0830).l
 moveq #22,%d0
 bsr.w __piece_start+0x229BC-0x21C02
 add.b %d1,(0xFF0830).l
 moveq #23,%d0
 bsr.w __piece_start+0x229BC-0x21C02
 add.b %d1,(0xFF0830).l
 moveq #30,%d0
 bsr.w __piece_start+0x229BC-0x21C02
 add.b %d1,(0xFF0830).l
 moveq #31,%d0
 bsr.w __piece_start+0x229BC-0x21C02
 add.b (0xFF0830).l,%d1
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #5,%d0
 cmp.b %d0,%d1
 bcs.s 7f
 moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)", 0x021C56},
        // prod_test_kind07: the slot word; mode 2; the enemy's kinds 37-39 not 0; a yes without
        // kinds 7 and 8, else while they are fewer.
        {0x021D16, R"(
 cmpi.w #-1,(0x9E38).w
 beq.s 8f
 cmpi.b #2,(0xFF085E).l
 beq.s 8f
 move.b (0xFF0925).l,%d5
 add.b (0xFF0926).l,%d5
 add.b (0xFF0927).l,%d5
 beq.s 8f
 move.b #7,%d0
 bsr.w __piece_start+0x229BC-0x21D16
 move.b %d1,%d6
 move.b #8,%d0
 bsr.w __piece_start+0x229BC-0x21D16
 add.b %d1,%d6
 beq.s 7f
 cmp.b %d5,%d6
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)", 0x021D5E},
        // prod_test_kinds_24_25: the enemy's kinds 0-6 and 9-11 not 0, kept in $FF0830; kinds
        // 24, 25 and 32 below them and below slot count / 6.
        {0x021D5E, R"(
 move.b (0xFF0900).l,%d6
 add.b (0xFF0901).l,%d6
 add.b (0xFF0902).l,%d6
 add.b (0xFF0903).l,%d6
 add.b (0xFF0904).l,%d6
 add.b (0xFF0905).l,%d6
 add.b (0xFF0906).l,%d6
 add.b (0xFF0909).l,%d6
 add.b (0xFF090A).l,%d6
 add.b (0xFF090B).l,%d6
 beq.s 8f
 move.b %d6,(0xFF0830).l
 moveq #24,%d0
 bsr.w __piece_start+0x229BC-0x21D5E
 move.b %d1,%d6
 moveq #25,%d0
 bsr.w __piece_start+0x229BC-0x21D5E
 add.b %d1,%d6
 moveq #32,%d0
 bsr.w __piece_start+0x229BC-0x21D5E
 add.b %d1,%d6
 cmp.b (0xFF0830).l,%d6
 bcc.s 8f
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #6,%d0
 cmp.b %d0,%d6
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)", 0x021DDA},
        // prod_test_kind03: slot 0's word; mode 2; kinds 0 + 3 (the first count kept on the
        // stack): none, a yes; not below half the slots, a no; else below the enemy's kinds 0-11.
        {0x021E86, R"(
 cmpi.w #-1,(0x9E00).w
 beq.s 8f
 cmpi.b #2,(0xFF085E).l
 beq.s 8f
 moveq #0,%d0
 bsr.w __piece_start+0x229BC-0x21E86
 move.l %d1,-(%a7)
 moveq #3,%d0
 bsr.w __piece_start+0x229BC-0x21E86
 move.l (%a7)+,%d0
 add.b %d0,%d1
 beq.s 7f
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 lsr.b #1,%d0
 cmp.b %d0,%d1
 bcc.s 8f
 moveq #0,%d6
 add.b (0xFF0900).l,%d6
 add.b (0xFF0901).l,%d6
 add.b (0xFF0902).l,%d6
 add.b (0xFF0903).l,%d6
 add.b (0xFF0904).l,%d6
 add.b (0xFF0905).l,%d6
 add.b (0xFF0906).l,%d6
 add.b (0xFF0907).l,%d6
 add.b (0xFF0908).l,%d6
 add.b (0xFF0909).l,%d6
 add.b (0xFF090A).l,%d6
 add.b (0xFF090B).l,%d6
 cmp.b %d6,%d1
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)"},
        // prod_test_kind40: the slot word; no unit of kind 40 yet; a yes at the first unit of a
        // type with +24 bit 1 whose +5 is at most the low byte of 4 x the type's +8.
        {0x021DDA, R"(
 cmpi.w #-1,(0x9F40).w
 beq.s 8f
 moveq #40,%d0
 bsr.w __piece_start+0x229BC-0x21DDA
 tst.b %d1
 bne.s 8f
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x21DDA
 btst #1,24(%a6)
 beq.s 2f
 moveq #0,%d0
 move.b 8(%a6),%d0
 mulu #4,%d0
 cmp.b 5(%a0),%d0
 bcc.s 7f
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)"},
        // prod_test_kind36: a yes when no kind 13-20 can be bought; the slot word; fewer than 4
        // units with +25 bit 0.
        {0x02227A, R"(
 bsr.w __piece_start+0x22B72-0x2227A
 tst.b %d0
 bne.s 7f
 cmpi.w #-1,(0x9F20).w
 beq.s 8f
 moveq #0,%d4
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x2227A
 btst #0,25(%a6)
 beq.s 2f
 addq.b #1,%d4
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 cmpi.b #4,%d4
 bcc.s 8f
7: moveq #1,%d0
 rts
8: moveq #0,%d0
 rts
)"},
        // prod_slots_13_20_none: a no at the first of the slot words of kinds 13-20 that is
        // not -1.
        {0x022B72, R"(
 cmpi.w #-1,(0x9E68).w
 bne.s 8f
 cmpi.w #-1,(0x9E70).w
 bne.s 8f
 cmpi.w #-1,(0x9E78).w
 bne.s 8f
 cmpi.w #-1,(0x9E80).w
 bne.s 8f
 cmpi.w #-1,(0x9E88).w
 bne.s 8f
 cmpi.w #-1,(0x9E90).w
 bne.s 8f
 cmpi.w #-1,(0x9E98).w
 bne.s 8f
 cmpi.w #-1,(0x9EA0).w
 bne.s 8f
 moveq #1,%d0
 rts
8: moveq #0,%d0
 rts
)", 0x022BBA},
        // prod_test_kind37: the slot word; the nearest enemy army's units of kind 41 counted;
        // none: its kinds 37-40, kind 37 below them and below slot count / 8; some: their number
        // in $FF0830, the own kind-37 units of a full strength below 6 below it.
        {0x0216F2, R"(
 cmpi.w #-1,(0x9F28).w
 beq.w 8f
 moveq #0,%d0
 move.b (0xFF0868).l,%d0
 lsl.w #5,%d0
 lea (0xC800).w,%a5
 adda.w %d0,%a5
 movea.l 4(%a5),%a0
 moveq #0,%d5
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x216F2
 cmpi.b #41,22(%a6)
 bne.s 2f
 addq.b #1,%d5
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b 8(%a5),%d3
 bcs.s 1b
 tst.b %d5
 bne.s 5f
 movea.l 4(%a5),%a0
 moveq #0,%d5
 moveq #0,%d3
3: cmpi.b #0xFE,(%a0)
 bcc.s 4f
 bsr.w __piece_start+0x1F730-0x216F2
 cmpi.b #37,22(%a6)
 bcs.s 4f
 cmpi.b #41,22(%a6)
 bcc.s 4f
 addq.b #1,%d5
4: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b 8(%a5),%d3
 bcs.s 3b
 moveq #37,%d0
 bsr.w __piece_start+0x229BC-0x216F2
 cmp.b %d5,%d1
 bcc.s 8f
 moveq #0,%d0
 move.b (0xFF0820).l,%d0
 divu #8,%d0
 cmp.b %d0,%d1
 bcs.s 7f
 bra.s 8f
5: move.b %d5,(0xFF0830).l
 movea.l (0xFF0804).l,%a0
 moveq #0,%d5
 moveq #0,%d3
6: cmpi.b #0xFE,(%a0)
 bcc.s 9f
 bsr.w __piece_start+0x1F730-0x216F2
 cmpi.b #37,22(%a6)
 bne.s 9f
 move.b 18(%a6),%d0
 andi.b #0xF,%d0
 cmpi.b #6,%d0
 bcc.s 9f
 addq.b #1,%d5
9: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 6b
 cmp.b (0xFF0830).l,%d5
 bcs.s 7f
8: moveq #0,%d0
 rts
7: moveq #1,%d0
 rts
)"},
        // prod_test_kind10: the slot word; fewer than 2 of kind 10; the enemy base beyond a
        // class-5 reach of 250 from home; the cells a class-5 reach of 20 from the enemy base
        // gets to whose terrain value has the low nibble 2 counted in $FF0830; kind 10 below
        // that count.
        {0x02180A, R"(
 cmpi.w #-1,(0x9E50).w
 beq.w 9f
 move.b #10,%d0
 bsr.w __piece_start+0x229BC-0x2180A
 cmpi.b #2,%d1
 bcc.w 9f
)" + reach_source(0x02180A, "#5", "0xFF0802", 250) + R"(
 move.b (0xFF086A).l,%d2
 move.b (0xFF086B).l,%d1
 bsr.w __piece_start+0x1F8EA-0x2180A
 lea (0xFF5000).l,%a1
 cmpi.b #0xFF,0(%a1,%d1.w)
 bne.w 9f
)" + reach_source(0x02180A, "#5", "0xFF086A", 20) + R"(
 clr.b (0xFF0830).l
 lea (0xFF7000).l,%a1
 lea (0xA000).w,%a2
 move.w #4095,%d7
1: tst.b (%a1)+
 beq.s 2f
 moveq #0,%d0
 move.b (%a2),%d0
 bsr.w __piece_start+0x20226-0x2180A
 andi.b #0xF,%d0
 cmpi.b #2,%d0
 bne.s 2f
 addq.b #1,(0xFF0830).l
2: addq.l #1,%a2
 dbf %d7,1b
 tst.b (0xFF0830).l
 beq.s 9f
 move.b #10,%d0
 bsr.w __piece_start+0x229BC-0x2180A
 cmp.b (0xFF0830).l,%d1
 bcc.s 9f
 moveq #1,%d0
 rts
9: moveq #0,%d0
 rts
)"},
        half_slots_piece(0x021FA4, 17, 0x021FE8),
        // prod_test_kind19: slot word, the enemy's kind-15 count, then kind 19 below a sixteenth
        // of the slots.
        threshold_piece(0x021C56, 19, "tst.b (0xFF090F).l", 16, 0x021C86),
        // prod_test_kind13, prod_test_kind14
        pair_piece(0x02204C, 13, 14),
        pair_piece(0x02207C, 14, 13),
        // home_threat_sum: $FF0830 cleared, the non-allied player armies counted; then a walk
        // over the armies but the current one that leaves out control byte 2 when there was
        // one, those out of play and the allied ones, or the same walk without the control-2 test.
        {0x0228BE, R"(
 clr.b (0xFF0830).l
 moveq #0,%d1
)" + player_armies_count() + R"(
 tst.b %d1
 beq.s 5f
 lea (0xC800).w,%a5
 moveq #0,%d7
3: cmp.b (0xFF0800).l,%d7
 beq.s 4f
 cmpi.b #2,9(%a5)
 beq.s 4f
 tst.b 9(%a5)
 beq.s 4f
 move.b 11(%a5),%d0
 and.b (0xFF0821).l,%d0
 bne.s 4f
 bsr.w __piece_start+0x22964-0x228BE
4: lea 32(%a5),%a5
 addq.b #1,%d7
 cmpi.b #8,%d7
 bcs.s 3b
 rts
5:)" + counted_armies_walk(0x0228BE, 0x022964)},
        // home_threat_army_sum: every occupied record of the army at A5 within distance D5.b of
        // home whose type's class (+23 AND 7) is D6.b adds 1 to $FF0830; the slot index is a
        // word on the stack.
        {0x022964, R"(
 movea.l 4(%a5),%a0
 clr.w -(%a7)
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 move.b 1(%a0),%d1
 move.b (%a0),%d2
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 bsr.w __piece_start+0x1FAA6-0x22964
 cmp.b %d5,%d0
 bhi.s 2f
 bsr.w __piece_start+0x1F730-0x22964
 move.b 23(%a6),%d0
 andi.b #7,%d0
 cmp.b %d6,%d0
 bne.s 2f
 addq.b #1,(0xFF0830).l
2: lea 24(%a0),%a0
 addq.b #1,1(%a7)
 move.b 1(%a7),%d0
 cmp.b 8(%a5),%d0
 bcs.s 1b
 addq.l #2,%a7
 rts
)"},
        // army_free_unit_slot
        {0x022330, R"(
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 moveq #0,%d0
 rts
2: moveq #1,%d0
 rts
)"},
        // placement_random_cell
        {0x022684, R"(
 bsr.w __piece_start+0x1FB08-0x22684
 andi.b #0x1F,%d0
 move.b %d0,(0xFF083E).l
1: lea (0xFF3000).l,%a1
 moveq #0,%d2
2: moveq #0,%d1
3: cmpi.b #4,(%a1)
 beq.s 9f
 tst.b (%a1)
 beq.s 4f
 tst.b (0xFF083E).l
 beq.s 9f
 subq.b #1,(0xFF083E).l
4: addq.l #1,%a1
 addq.b #1,%d1
 cmpi.b #64,%d1
 bcs.s 3b
 addq.b #1,%d2
 cmpi.b #64,%d2
 bcs.s 2b
 cmp.b (0xFF083E).l,%d0
 bne.s 1b
 move.w #255,%d2
9: rts
)", 0x0226D4},
        // mark_occupied_cells
        {0x0226D4, R"(
 move.l %a0,-(%a7)
 bsr.w __piece_start+0x1F6CE-0x226D4
 lea (0xB000).w,%a0
 lea (0xFF1000).l,%a1
 move.w #255,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 move.b 1(%a0),%d1
 move.b (%a0),%d2
 bsr.w __piece_start+0x1F8EA-0x226D4
 move.b #1,0(%a1,%d1.w)
2: lea 24(%a0),%a0
 dbf %d3,1b
 movea.l (%a7)+,%a0
 rts
)"},
        // enemy_kind_counts_build
        {0x022784, R"(
 lea (0xFF0900).l,%a0
 moveq #0,%d6
1: movem.l %d6/%a0,-(%a7)
 bsr.w __piece_start+0x227F0-0x22784
 movem.l (%a7)+,%d6/%a0
 move.b %d5,(%a0)+
 addq.b #1,%d6
 cmpi.b #42,%d6
 bcs.s 1b
 rts
)"},
        // army_count_flag0_units
        {0x022714, R"(
 moveq #0,%d0
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x22714
 btst #0,25(%a6)
 beq.s 2f
 addq.b #1,%d0
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)"},
        // army_count_capacity_units
        {0x022746, R"(
 moveq #0,%d6
 movea.l (0xFF0804).l,%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x22746
 move.w 16(%a6),%d0
 andi.w #7,%d0
 beq.s 2f
 move.b 25(%a6),%d0
 andi.b #0x22,%d0
 bne.s 2f
 addq.b #1,%d6
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 rts
)"},
        // production_affordable
        {0x0227B6, R"(
 andi.l #0xFFFF,%d0
 cmpi.w #0xFFFF,%d0
 beq.s 2f
 mulu #34,%d0
 lea (0x2B1F2).l,%a6
 adda.l %d0,%a6
 movea.l (0xFFCC10).l,%a5
 move.l (%a5),%d0
 moveq #0,%d1
 move.b 18(%a6),%d1
 andi.b #0xF,%d1
 mulu 14(%a6),%d1
 cmp.l %d1,%d0
 bcs.s 2f
 moveq #1,%d0
 rts
2: moveq #0,%d0
 rts
)", 0x0227F0},
        // other_army_count_units_of_kind
        {0x022890, R"(
 movea.l 4(%a5),%a0
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x22890
 cmp.b 22(%a6),%d6
 bne.s 2f
 addq.b #1,%d5
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b 8(%a5),%d3
 bcs.s 1b
 rts
)"},
        // base_threat_army_scan
        {0x022AA8, R"(
 movea.l 4(%a5),%a0
 moveq #0,%d5
1: cmpi.b #0xFE,(%a0)
 bcc.s 3f
 btst #5,16(%a0)
 bne.s 3f
 bsr.w __piece_start+0x1F730-0x22AA8
 move.b 1(%a0),%d1
 move.b (%a0),%d2
 btst #1,25(%a6)
 beq.s 4f
 move.b (0xFF0803).l,%d3
 move.b (0xFF0802).l,%d4
 bsr.w __piece_start+0x1FAA6-0x22AA8
 bra.s 5f
4: bsr.w __piece_start+0x1F8EA-0x22AA8
 lea (0xFF5000).l,%a1
 move.b 0(%a1,%d1.w),%d0
5: cmpi.b #6,%d0
 bcs.s 6f
 cmpi.b #18,%d0
 bcc.s 3f
 move.b #1,(0xFF085A).l
3: lea 24(%a0),%a0
 addq.b #1,%d5
 cmp.b 8(%a5),%d5
 bcs.s 1b
 rts
6: move.b #2,(0xFF085A).l
 rts
)"},
        // army_count_units_of_kind
        {0x0229BC, R"(
 movem.l %d3/%a0,-(%a7)
 movea.l (0xFF0804).l,%a0
 moveq #0,%d1
 moveq #0,%d3
1: cmpi.b #0xFE,(%a0)
 bcc.s 2f
 bsr.w __piece_start+0x1F730-0x229BC
 cmp.b 22(%a6),%d0
 bne.s 2f
 addq.b #1,%d1
2: lea 24(%a0),%a0
 addq.b #1,%d3
 cmp.b (0xFF0820).l,%d3
 bcs.s 1b
 movem.l (%a7)+,%d3/%a0
 rts
)"},
    });
    return list;
}

// Army 0 at home (10, 10) with 8 slots, three of them taken; army 1 the player's with units of
// kinds 5 and 6; stripes of own classes round home; a seeded generator.
void world(GuestBench& b)
{
    put_production_tables(b);
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    for (unsigned n = 0; n < 8; ++n)
        for (uint32_t i = 0; i < army::SIZE; ++i)
            b.ram8(army_record(n) + i, 0);
    const uint8_t stripes[] = {OWN2, OWN1, OWN3, PLAIN};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            b.ram8(MAP_CELLS + cell(r, c), r < 32 && c < 32 ? stripes[(r + c) % 4] : uint8_t{WALL});
    for (unsigned k = 0; k < KIND_COUNT; ++k) {
        UnitType t;
        t.kind = static_cast<uint8_t>(k);
        t.full_strength = 3;
        t.price = static_cast<uint16_t>(50 + k);
        t.movement_class = 1;
        ASSERT_TRUE(b.rom().unit_type(100 + k, t));
        b.ram16(slot_word(k), static_cast<uint16_t>(100 + k));
    }
    auto army_at = [&b](unsigned n, unsigned first, uint8_t slots, uint32_t funds, uint8_t control, uint8_t alliance) {
        uint32_t at = army_record(n);
        b.ram32(at, funds);
        b.ram32(at + army::FIRST_UNIT, unit_record(first));
        b.ram8(at + army::SLOT_COUNT, slots);
        b.ram8(at + army::CONTROL, control);
        b.ram8(at + army::ALLIANCE, alliance);
        b.ram8(at + army::HOME_ROW, 10);
        b.ram8(at + army::HOME_COLUMN, 10);
    };
    army_at(0, 0, 8, 20000, army::CONTROL_COMPUTER, 0x01);
    army_at(1, 20, 6, 0, army::CONTROL_PLAYER, 0x02);
    auto put = [&b](unsigned s, uint8_t row, uint8_t column, uint16_t type) {
        for (uint32_t i = 0; i < 24; ++i)
            b.ram8(unit_record(s) + i, 0);
        b.ram8(unit_record(s), row);
        b.ram8(unit_record(s) + 1, column);
        b.ram16(unit_record(s) + unit::TYPE, type);
    };
    put(0, 40, 1, 137);
    put(1, 40, 2, 105);
    put(3, 40, 3, 137);
    put(20, 9, 9, 105);
    put(21, 11, 12, 106);
    put(23, 12, 8, 105);
    b.ram8(AI_ARMY, 0);
    b.ram8(AI_HOME_ROW, 10);
    b.ram8(AI_HOME_COLUMN, 10);
    b.ram32(AI_FIRST_UNIT, unit_record(0));
    b.ram8(AI_SLOT_COUNT, 8);
    b.ram8(AI_ALLIANCE, 0x01);
    b.ram32(CURRENT_ARMY, army_record(0));
    b.ram8(CURRENT_ARMY_NUMBER, 0);
    b.ram8(AI_ENEMY, 1);
    b.ram8(CPU_TURN_DISPLAY, 1);
    b.ram32(RANDOM_SEED, 0x31415926);
    m68k_write16(0xC00004, 0x8F02);
    // The accessors the pieces call, as models (the reference runs only its own pieces).
    b.stand_in(0x01FB08, [&b] { // random_keep_d1: a seeded sequence
        uint32_t seed = b.peek32(RANDOM_SEED) * 1103515245u + 12345u;
        b.ram32(RANDOM_SEED, seed);
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | (seed >> 16);
    });
    b.stand_in(0x01F730, [&b] { // unit_type_record
        m68k_regs.a[6] = unit_type::TABLE + unit_type::SIZE * b.peek16((m68k_regs.a[0] & 0xFFFFFF) + unit::TYPE);
    });
    b.stand_in(0x01F8EA, [] { // map_cell_index
        m68k_regs.d[2] = (m68k_regs.d[2] & 63) * 64;
        m68k_regs.d[1] = m68k_regs.d[2] + (m68k_regs.d[1] & 63);
    });
    b.stand_in(0x01F6CE, [&b] { // clear_work_map_1000
        b.ram_fill(OCCUPIED_MAP, 4096, 0);
        m68k_regs.d[7] |= 0xFFFF;
    });
    b.stand_in(0x01F6B0, [&b] { // clear_work_map_3000
        b.ram_fill(PLACEMENT_MAP, 4096, 0);
        m68k_regs.d[7] |= 0xFFFF;
    });
    b.stand_in(0x01FAA6, [] { // map_cell_distance
        auto& d = m68k_regs.d;
        int dist = hex_distance(static_cast<int>(d[2] & 63), static_cast<int>(d[1] & 63), static_cast<int>(d[4] & 63),
                                static_cast<int>(d[3] & 63));
        d[0] = (d[0] & 0xFFFFFF00u) | static_cast<uint32_t>(dist);
    });
    b.stand_in(0x020226, [] { // terrain_entry_of_code: the test terrain's value is its code
        m68k_regs.d[0] = m68k_regs.d[0] < 69 ? m68k_regs.d[0] : 0;
    });
    b.stand_in(0x008FD0, nullptr); // the map screen's redraws after a creation
    b.stand_in(0x009A52, nullptr);
}

struct Diff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(pieces(), std::vector<RegistrationFn>{register_game_routines});
        harness->common(world);
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(harness->ready()) << harness->error();
    }
    static ::testing::AssertionResult agrees(uint32_t entry, const DiffHarness::Prepare& prepare = nullptr)
    {
        return harness->agrees(entry, prepare);
    }
};
std::unique_ptr<DiffHarness> Diff::harness;

TEST_F(Diff, SlotWalks)
{
    EXPECT_TRUE(agrees(0x022330));
    EXPECT_TRUE(agrees(0x022330, [](GuestBench& b) { b.ram8(AI_SLOT_COUNT, 0); }));
    EXPECT_TRUE(agrees(0x022330, [](GuestBench& b) { b.ram8(AI_SLOT_COUNT, 2); }));
    for (uint32_t kind : {37u, 5u, 6u, 41u}) {
        EXPECT_TRUE(agrees(0x0229BC, [kind](GuestBench&) { m68k_regs.d[0] = kind; }));
        EXPECT_TRUE(agrees(0x022890, [kind](GuestBench&) {
            m68k_regs.d[6] = kind;
            m68k_regs.a[5] = army_record(1);
        }));
    }
    EXPECT_TRUE(agrees(0x022784, [](GuestBench& b) {
        b.stand_in(0x0227F0, [] { m68k_regs.d[5] = (m68k_regs.d[6] * 7) & 0xFF; });
    }));
    EXPECT_TRUE(agrees(0x0226D4));
    // The slots of kinds 13-20: all empty, and the first, the fifth and the last one taken.
    for (int taken : {-1, 13, 17, 20})
        EXPECT_TRUE(agrees(0x022B72, [taken](GuestBench& b) {
            for (unsigned k = 13; k <= 20; ++k)
                b.ram16(slot_word(k), static_cast<int>(k) == taken ? 5 : NO_TYPE);
        }));
    // The counts by type bits: +25 bit 0; a capacity in +16 bits 0-2 with +25 bits 1 and 5 clear.
    auto types = [](GuestBench& b) {
        const uint8_t flags25[] = {0x01, 0x00, 0x02, 0x20, 0x21, 0x01};
        const uint16_t capacity[] = {0x0001, 0x0008, 0x0004, 0x0002, 0x0007, 0x0000};
        for (unsigned i = 0; i < 6; ++i) {
            UnitType t;
            t.kind = 9;
            t.flags25 = flags25[i];
            t.capacity = capacity[i];
            ASSERT_TRUE(b.rom().unit_type(90 + i, t));
            b.ram8(unit_record(i), 40);
            b.ram8(unit_record(i) + 1, static_cast<uint8_t>(10 + i));
            b.ram16(unit_record(i) + unit::TYPE, static_cast<uint16_t>(90 + i));
        }
        b.ram8(unit_record(2), 0xFE);
    };
    for (uint32_t entry : {0x022714u, 0x022746u}) {
        EXPECT_TRUE(agrees(entry, types)) << std::hex << entry;
        EXPECT_TRUE(agrees(entry, [types](GuestBench& b) {
            types(b);
            b.ram8(AI_SLOT_COUNT, 0);
        })) << std::hex << entry;
    }
}

TEST_F(Diff, PlacementAndThreatWalks)
{
    auto busy = [](GuestBench& b) {
        b.ram8(MAP_CELLS + cell(9, 11), OWN4);
        b.ram8(MAP_CELLS + cell(10, 11), NEXT);
        b.ram8(MAP_CELLS + cell(11, 10), FOE4);
        b.ram8(MAP_CELLS + cell(12, 12), OWN2 | 0x80);
        b.ram8(unit_record(2), 8);
        b.ram8(unit_record(2) + 1, 10);
    };
    for (uint32_t entry : {0x022358u, 0x0224A8u, 0x02253Cu}) {
        EXPECT_TRUE(agrees(entry)) << std::hex << entry;
        EXPECT_TRUE(agrees(entry, busy)) << std::hex << entry;
        EXPECT_TRUE(agrees(entry, [](GuestBench& b) {
            b.ram8(AI_HOME_ROW, 0);
            b.ram8(AI_HOME_COLUMN, 63);
        })) << std::hex << entry;
    }
    // The threat of army 1: reach-measured units, a distance-measured one, one with +16 bit 5.
    for (int variant = 0; variant < 3; ++variant) {
        EXPECT_TRUE(agrees(0x022AA8, [variant](GuestBench& b) {
            UnitType t;
            t.kind = 5;
            t.flags25 = 0x02;
            ASSERT_TRUE(b.rom().unit_type(90, t));
            for (int i = 0; i < 4096; ++i)
                b.ram8(SPENT_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(i % 7 == 0 ? 0xFF : (i * 3) % 40));
            if (variant == 1)
                b.ram16(unit_record(21) + unit::TYPE, 90);
            if (variant == 2)
                b.ram8(unit_record(20) + unit::FLAGS, 0x20);
            b.ram8(AI_THREAT, 0);
            m68k_regs.a[5] = army_record(1);
        }));
    }
}

// The reach as a model (call_map_range_saving_regs): the hex distance from the start on every
// cell but a wall, up to the points, and a cell flag there; $FF and no flag elsewhere.
void reach_model(GuestBench& b)
{
    b.stand_in(0x01FA46, [&b] {
        int r0 = b.peek8(REACH_START_ROW), c0 = b.peek8(REACH_START_COLUMN);
        int points = b.peek16(REACH_POINTS);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) {
                int dist = hex_distance(r0, c0, r, c);
                bool wall = b.peek8(MAP_CELLS + cell(r, c)) == WALL;
                b.ram8(SPENT_MAP + cell(r, c), static_cast<uint8_t>(wall || dist > points ? 0xFF : dist));
                b.ram8(CELL_FLAGS + cell(r, c), wall || dist > points ? 0 : 1);
            }
    });
}

TEST_F(Diff, HomeThreatAndEnemyBase)
{
    // Army 1's units near home (level 2), moved 6-17 away (level 1) or farther (0); a second
    // hostile army 2 of the computer, allied or not; a unit behind a wall.
    struct Case {
        int row_shift;
        uint8_t alliance2;
        bool wall;
    };
    const Case cases[] = {{0, 0x04, false}, {8, 0x04, false}, {20, 0x04, false}, {20, 0x01, false}, {8, 0x01, true}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x022A3C, [c](GuestBench& b) {
            reach_model(b);
            for (unsigned s : {20u, 21u, 23u})
                b.ram8(unit_record(s), static_cast<uint8_t>(b.peek8(unit_record(s)) + c.row_shift));
            uint32_t at = army_record(2);
            b.ram32(at + army::FIRST_UNIT, unit_record(40));
            b.ram8(at + army::SLOT_COUNT, 2);
            b.ram8(at + army::CONTROL, army::CONTROL_COMPUTER);
            b.ram8(at + army::ALLIANCE, c.alliance2);
            for (uint32_t i = 0; i < 24; ++i)
                b.ram8(unit_record(40) + i, 0);
            b.ram8(unit_record(40), 13);
            b.ram8(unit_record(40) + 1, 10);
            b.ram16(unit_record(40) + unit::TYPE, 105);
            if (c.wall)
                b.ram8(MAP_CELLS + cell(13, 10), WALL);
        })) << c.row_shift << " " << int(c.alliance2);
    }
    // The nearest enemy base on home, in reach, beyond 70 points, on a wall.
    const int bases[][2] = {{10, 10}, {20, 25}, {60, 60}, {31, 31}};
    for (const auto& base : bases) {
        for (bool wall : {false, true}) {
            EXPECT_TRUE(agrees(0x022BD2, [base, wall](GuestBench& b) {
                reach_model(b);
                b.ram8(AI_ENEMY_ROW, static_cast<uint8_t>(base[0]));
                b.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(base[1]));
                b.ram8(AI_ENEMY_BEYOND, 1);
                if (wall)
                    b.ram8(MAP_CELLS + cell(base[0], base[1]), WALL);
            })) << base[0] << "," << base[1] << " " << wall;
        }
    }
}

TEST_F(Diff, EnemyCountOfKind)
{
    // Army 1 the player's or the computer's (drawn or not), allied or not; army 2 of the computer
    // with units of kinds 5 and 6; army 3 out of play with the same units.
    struct Case {
        uint8_t control1, alliance1, control2;
    };
    const Case cases[] = {{army::CONTROL_PLAYER, 0x02, army::CONTROL_COMPUTER}, {army::CONTROL_PLAYER, 0x02, 0x80},
                          {army::CONTROL_PLAYER, 0x01, army::CONTROL_COMPUTER}, {army::CONTROL_COMPUTER, 0x02, army::CONTROL_COMPUTER},
                          {0x80, 0x02, 0x80}};
    for (const Case& c : cases)
        for (uint8_t kind : {5, 6, 7}) {
            EXPECT_TRUE(agrees(0x0227F0, [c, kind](GuestBench& b) {
                b.ram8(army_record(1) + army::CONTROL, c.control1);
                b.ram8(army_record(1) + army::ALLIANCE, c.alliance1);
                for (unsigned n : {2u, 3u}) {
                    uint32_t at = army_record(n);
                    b.ram32(at + army::FIRST_UNIT, unit_record(40));
                    b.ram8(at + army::SLOT_COUNT, 3);
                    b.ram8(at + army::CONTROL, n == 2 ? c.control2 : 0);
                    b.ram8(at + army::ALLIANCE, 0x04);
                }
                for (unsigned s = 40; s < 43; ++s) {
                    for (uint32_t i = 0; i < 24; ++i)
                        b.ram8(unit_record(s) + i, 0);
                    b.ram8(unit_record(s), static_cast<uint8_t>(s - 20));
                    b.ram16(unit_record(s) + unit::TYPE, static_cast<uint16_t>(s == 41 ? 106 : 105));
                }
                m68k_regs.d[6] = 0xABCDEF00u | kind;
            })) << int(c.control1) << " " << int(c.alliance1) << " " << int(c.control2) << " " << int(kind);
        }
}

// Armies 2 and 3 (control `control2` and $80, not allied) with units at distances 5-8 of home:
// types of class 1 (one with +23 bit 3 set too) and of class 0, a free slot between them.
void threat_armies(GuestBench& b, uint8_t control2)
{
    UnitType one;
    one.kind = 18;
    one.target_class = 1;
    ASSERT_TRUE(b.rom().unit_type(90, one));
    one.target_class = 9;
    ASSERT_TRUE(b.rom().unit_type(91, one));
    for (unsigned n : {2u, 3u}) {
        uint32_t at = army_record(n);
        b.ram32(at + army::FIRST_UNIT, unit_record(40 + 5 * (n - 2)));
        b.ram8(at + army::SLOT_COUNT, 5);
        b.ram8(at + army::CONTROL, n == 2 ? control2 : 0x80);
        b.ram8(at + army::ALLIANCE, 0x04);
    }
    const uint16_t types[] = {90, 91, 105, 90, 90};
    for (unsigned s = 0; s < 10; ++s) {
        uint32_t u = unit_record(40 + s);
        for (uint32_t i = 0; i < 24; ++i)
            b.ram8(u + i, 0);
        b.ram8(u, static_cast<uint8_t>(10 + 5 + (s % 4)));
        b.ram8(u + 1, 10);
        b.ram16(u + unit::TYPE, types[s % 5]);
    }
    b.ram8(unit_record(43), 0xFE);
}

TEST_F(Diff, HomeThreatSums)
{
    // The player's army 1 hostile, allied or of the computer; army 2 of control 2 or $80; the
    // limits and classes of the three tests and a limit of 0.
    struct Case {
        uint8_t control1, alliance1, control2, limit, klass;
    };
    const Case cases[] = {{army::CONTROL_PLAYER, 0x02, army::CONTROL_COMPUTER, 6, 1},
                          {army::CONTROL_PLAYER, 0x02, 0x80, 6, 1},
                          {army::CONTROL_PLAYER, 0x01, army::CONTROL_COMPUTER, 6, 1},
                          {army::CONTROL_COMPUTER, 0x02, army::CONTROL_COMPUTER, 7, 1},
                          {army::CONTROL_PLAYER, 0x02, army::CONTROL_COMPUTER, 15, 0},
                          {0, 0x02, 0x80, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x0228BE, [c](GuestBench& b) {
            threat_armies(b, c.control2);
            b.ram8(army_record(1) + army::CONTROL, c.control1);
            b.ram8(army_record(1) + army::ALLIANCE, c.alliance1);
            b.ram8(AI_SCRATCH, 0x77);
            m68k_regs.d[5] = 0x12345600u | c.limit;
            m68k_regs.d[6] = 0xABCDEF00u | c.klass;
        })) << int(c.control1) << " " << int(c.alliance1) << " " << int(c.control2) << " " << int(c.limit);
    }
    // One army: the count wrapping from 255, a slot count of 0 (the first record only), a free
    // first record.
    for (int variant = 0; variant < 3; ++variant) {
        EXPECT_TRUE(agrees(0x022964, [variant](GuestBench& b) {
            threat_armies(b, army::CONTROL_COMPUTER);
            b.ram8(AI_SCRATCH, variant == 0 ? 0xFF : 3);
            if (variant == 1)
                b.ram8(army_record(2) + army::SLOT_COUNT, 0);
            if (variant == 2)
                b.ram8(unit_record(40), 0xFF);
            m68k_regs.a[5] = army_record(2);
            m68k_regs.d[5] = 7;
            m68k_regs.d[6] = 1;
        })) << variant;
    }
}

TEST_F(Diff, CloseThreatTests)
{
    // Kinds 18 and 29 with the home threat count as a model: the slot word, no threat, 0-3 own
    // units of the two kinds (either kind), three seeds.
    struct Case {
        bool slot;
        uint8_t threat, own18, own29;
    };
    const Case cases[] = {{false, 1, 0, 0}, {true, 0, 0, 0}, {true, 1, 0, 0}, {true, 2, 1, 0},
                          {true, 1, 1, 1}, {true, 3, 0, 2}, {true, 1, 2, 1}};
    for (uint32_t entry : {0x021C86u, 0x021CCEu})
        for (const Case& c : cases)
            for (uint32_t seed : {1u, 2u, 5u}) {
                EXPECT_TRUE(agrees(entry, [entry, c, seed](GuestBench& b) {
                    if (!c.slot)
                        b.ram16(slot_word(entry == 0x021C86u ? 18 : 29), NO_TYPE);
                    b.ram32(RANDOM_SEED, seed);
                    b.ram8(0xFF0951, c.threat);
                    b.stand_in(0x0228BE, [&b] { b.ram8(AI_SCRATCH, b.peek8(0xFF0951)); });
                    for (unsigned u = 0; u < unsigned(c.own18 + c.own29); ++u) {
                        b.ram8(unit_record(3 + u), 30);
                        b.ram16(unit_record(3 + u) + unit::TYPE, u < c.own18 ? 118 : 129);
                    }
                })) << std::hex << entry << std::dec << " " << int(c.threat) << " " << int(c.own18) << "+"
                    << int(c.own29) << " " << seed;
            }
}

TEST_F(Diff, KindFortyOneAndKindTen)
{
    // Kind 41 with the enemy counts of kinds 38 and 39 as a model: sums of 0, 1, 6 and one that
    // wraps; 15-48 slots; 0-3 own units of kind 41.
    struct Enemy {
        uint8_t k38, k39;
    };
    for (const Enemy& e : {Enemy{0, 0}, Enemy{1, 0}, Enemy{0, 1}, Enemy{4, 2}, Enemy{200, 57}})
        for (uint8_t slots : {15, 16, 32, 48})
            for (unsigned own : {0u, 1u, 3u}) {
                EXPECT_TRUE(agrees(0x021E34, [e, slots, own](GuestBench& b) {
                    b.ram8(AI_SLOT_COUNT, slots);
                    b.ram8(0xFF0951, e.k38);
                    b.ram8(0xFF0952, e.k39);
                    b.stand_in(0x0227F0, [&b] {
                        uint8_t kind = static_cast<uint8_t>(m68k_regs.d[6]);
                        m68k_regs.d[5] = kind == 38 ? b.peek8(0xFF0951) : kind == 39 ? b.peek8(0xFF0952) : 99;
                    });
                    for (unsigned u = 0; u < own; ++u) {
                        b.ram8(unit_record(3 + u), 30);
                        b.ram16(unit_record(3 + u) + unit::TYPE, 141);
                    }
                })) << int(e.k38) << "+" << int(e.k39) << " " << int(slots) << " " << own;
            }
    EXPECT_TRUE(agrees(0x021E34, [](GuestBench& b) { b.ram16(slot_word(41), NO_TYPE); }));
    // Kind 10: the enemy base on a wall (beyond every reach) or in reach, 0, 1 or 3 cells of low
    // nibble 2 within 20 of it, 0-2 own units of kind 10.
    struct Case {
        bool wall;
        int rough;
        unsigned own;
    };
    const Case cases[] = {{false, 3, 0}, {true, 0, 0}, {true, 1, 0}, {true, 1, 1}, {true, 3, 1},
                          {true, 3, 2}, {true, 3, 3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x02180A, [c](GuestBench& b) {
            reach_model(b);
            b.ram8(AI_ENEMY_ROW, 20);
            b.ram8(AI_ENEMY_COLUMN, 20);
            if (c.wall)
                b.ram8(MAP_CELLS + cell(20, 20), WALL);
            const uint8_t rough[] = {ROUGH, FOE4, LOW2};
            for (int i = 0; i < c.rough; ++i)
                b.ram8(MAP_CELLS + cell(15 + 2 * i, 18), rough[i]);
            b.ram8(MAP_CELLS + cell(2, 2), ROUGH); // beyond 20 of the base
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, 110);
            }
        })) << c.wall << " " << c.rough << " " << c.own;
    }
    EXPECT_TRUE(agrees(0x02180A, [](GuestBench& b) { b.ram16(slot_word(10), NO_TYPE); }));
}

TEST_F(Diff, KindThirtyEight)
{
    // The slot word; 0-2 own units; funds round 20000; 0-3 own class-2 cells below distance 6
    // (one at distance 6 and a foreign one besides).
    struct Case {
        bool slot;
        unsigned own;
        uint32_t funds;
        int cells;
    };
    const Case cases[] = {{false, 0, 20000, 1}, {true, 2, 20000, 1}, {true, 1, 19999, 1}, {true, 0, 20000, 0},
                          {true, 1, 20000, 1}, {true, 0, 0x80000000u, 2}, {true, 0, 20000, 3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x0218EC, [c](GuestBench& b) {
            b.ram_fill(MAP_CELLS, 4096, PLAIN);
            const int near[][2] = {{10, 12}, {8, 10}, {13, 9}};
            for (int i = 0; i < c.cells; ++i)
                b.ram8(MAP_CELLS + cell(near[i][0], near[i][1]), OWN2);
            b.ram8(MAP_CELLS + cell(10, 16), OWN2); // distance 6
            b.ram8(MAP_CELLS + cell(11, 11), FOE2);
            if (!c.slot)
                b.ram16(slot_word(38), NO_TYPE);
            b.ram32(army_record(0), c.funds);
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, 138);
            }
        })) << c.slot << " " << c.own << " " << c.funds << " " << c.cells;
    }
}

TEST_F(Diff, KindThirtyFour)
{
    // The enemy base in reach of home or beyond it; the base's surroundings open or all walls
    // (nothing marked, so the slot type's reach finds no cell); 0-2 own units of kind 34. The
    // model's points are distances, so walls and the points decide.
    struct Case {
        int base_row;
        bool walled_base;
        unsigned own;
    };
    const Case cases[] = {{20, false, 0}, {45, false, 0}, {45, false, 1}, {45, false, 2}, {45, true, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x021992, [c](GuestBench& b) {
            reach_model(b);
            b.ram_fill(MAP_CELLS, 4096, PLAIN);
            b.ram8(AI_ENEMY_ROW, static_cast<uint8_t>(c.base_row));
            b.ram8(AI_ENEMY_COLUMN, 12);
            for (int r = 0; r < 64 && c.walled_base; ++r)
                for (int col = 0; col < 64; ++col)
                    if (hex_distance(r, col, c.base_row, 12) <= 10)
                        b.ram8(MAP_CELLS + cell(r, col), WALL);
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, 134);
            }
        })) << c.base_row << " " << c.walled_base << " " << c.own;
    }
    EXPECT_TRUE(agrees(0x021992, [](GuestBench& b) { b.ram16(slot_word(34), NO_TYPE); }));
}

TEST_F(Diff, KindTwentyEightAndItsSites)
{
    // Kind 28 with the site count as a model: threat level 2, the slot word, 0, 2 and 5 sites,
    // 11-40 slots, 0-4 own units of kind 28.
    struct Case {
        uint8_t threat, sites, slots;
        unsigned own;
        bool slot;
    };
    const Case cases[] = {{2, 5, 40, 0, true}, {1, 5, 40, 0, false}, {0, 0, 40, 0, true}, {0, 5, 40, 3, true},
                          {0, 5, 40, 4, true}, {1, 2, 40, 1, true},  {1, 2, 40, 2, true}, {0, 5, 11, 0, true},
                          {0, 5, 11, 1, true}, {0, 5, 24, 2, true},  {0, 9, 36, 3, true}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x0220AC, [c](GuestBench& b) {
            b.ram8(AI_THREAT, c.threat);
            b.ram8(AI_SLOT_COUNT, c.slots);
            if (!c.slot)
                b.ram16(slot_word(28), NO_TYPE);
            b.ram8(0xFF0951, c.sites);
            b.stand_in(0x0220F2, [&b] { m68k_regs.d[6] = b.peek8(0xFF0951); });
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, 128);
            }
        })) << int(c.threat) << " " << int(c.sites) << " " << int(c.slots) << " " << c.own;
    }
    // The site count over a map of every site kind: site code 7 anywhere, own class-3 and 4 sites
    // next to home, own class-2 ones at distances 5 and 6, a foreign one, code 5, a cell value of
    // 250; the cell value as a model (250 on column 40).
    EXPECT_TRUE(agrees(0x0220F2, [](GuestBench& b) {
        b.stand_in(0x00CA00, [] {
            m68k_regs.d[1] = (m68k_regs.a[0] & 63) == 40 ? 250 : 249;
        });
        b.ram8(MAP_CELLS + cell(40, 40), SITE7);
        b.ram8(MAP_CELLS + cell(50, 3), SITE7);
        b.ram8(MAP_CELLS + cell(10, 11), SITE_OWN3);
        b.ram8(MAP_CELLS + cell(10, 10), SITE_OWN4);
        b.ram8(MAP_CELLS + cell(10, 15), SITE_OWN2);
        b.ram8(MAP_CELLS + cell(10, 16), SITE_OWN2);
        b.ram8(MAP_CELLS + cell(30, 40), SITE_OWN3);
        b.ram8(MAP_CELLS + cell(20, 20), SITE_FOE3);
        b.ram8(MAP_CELLS + cell(21, 20), SITE_SKIP);
    }));
}

TEST_F(Diff, KindTwentySixTwentySevenAndFifteen)
{
    // Kind 26 with the terrain-filtered count as a model (kind k gives $FF0951 + k - 30): threat
    // level 2, the slot word, sums of 0, 1 and 4 and one that wraps, 0-3 capacity units (types
    // with a capacity and +25 clear) beside flag-0 units.
    struct Case {
        uint8_t threat;
        bool slot;
        uint8_t filtered30, flag0, capacity;
    };
    const Case cases[] = {{2, true, 1, 1, 0}, {0, false, 1, 1, 0}, {0, true, 0, 0, 0}, {1, true, 1, 0, 0},
                          {1, true, 1, 0, 1}, {0, true, 2, 2, 2}, {0, true, 2, 2, 3}, {0, true, 0xFE, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x0222CA, [c](GuestBench& b) {
            b.ram8(AI_THREAT, c.threat);
            if (!c.slot)
                b.ram16(slot_word(26), NO_TYPE);
            b.ram8(0xFF0951, c.filtered30);
            b.stand_in(0x0229F4, [&b] {
                m68k_regs.d[1] = static_cast<uint8_t>(b.peek8(0xFF0951) + m68k_regs.d[0] - 30);
            });
            UnitType flag0;
            flag0.kind = 9;
            flag0.flags25 = 0x01;
            ASSERT_TRUE(b.rom().unit_type(90, flag0));
            UnitType carrier;
            carrier.kind = 9;
            carrier.capacity = 0x0002;
            ASSERT_TRUE(b.rom().unit_type(91, carrier));
            for (unsigned u = 0; u < unsigned(c.flag0 + c.capacity); ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, u < c.flag0 ? 90 : 91);
            }
        })) << int(c.threat) << " " << int(c.filtered30) << " " << int(c.flag0) << " " << int(c.capacity);
    }
    // Kind 27: 5, 6, 12, 13, 19 and 25 units clear of mask $E6 (one with bits 0, 3 and 4, one
    // with bit 1 beside them), 0-4 own units of kind 27, 26 slots.
    for (unsigned clear : {5u, 6u, 12u, 13u, 19u, 25u})
        for (unsigned own : {0u, 1u, 2u, 3u, 4u}) {
            EXPECT_TRUE(agrees(0x021FE8, [clear, own](GuestBench& b) {
                UnitType bits;
                bits.kind = 9;
                bits.flags25 = 0x19;
                ASSERT_TRUE(b.rom().unit_type(90, bits));
                bits.flags25 = 0x02;
                ASSERT_TRUE(b.rom().unit_type(91, bits));
                b.ram8(AI_SLOT_COUNT, 32);
                for (unsigned s = 0; s < 32; ++s)
                    b.ram8(unit_record(s), 0xFF);
                for (unsigned u = 0; u < clear + 1; ++u) {
                    b.ram8(unit_record(u), 30);
                    b.ram16(unit_record(u) + unit::TYPE, u == clear ? 91 : u < own ? 127 : u == own ? 90 : 105);
                }
            })) << clear << " " << own;
        }
    // Kinds 14 and 15: either slot, both, neither; slot counts 0, 1 and 8; own units of both
    // kinds; three seeds.
    struct Slots {
        bool s14, s15;
    };
    for (const Slots& sl : {Slots{true, true}, Slots{true, false}, Slots{false, true}, Slots{false, false}})
        for (uint8_t slots : {0, 1, 8})
            for (uint32_t seed : {1u, 2u, 5u}) {
                EXPECT_TRUE(agrees(0x021F20, [sl, slots, seed](GuestBench& b) {
                    b.ram8(AI_SLOT_COUNT, slots);
                    b.ram32(RANDOM_SEED, seed);
                    if (!sl.s14)
                        b.ram16(slot_word(14), NO_TYPE);
                    if (!sl.s15)
                        b.ram16(slot_word(15), NO_TYPE);
                    for (unsigned u = 0; u < 5; ++u) {
                        b.ram8(unit_record(3 + u), 30);
                        b.ram16(unit_record(3 + u) + unit::TYPE, u < 2 ? 115 : 114);
                    }
                })) << sl.s14 << sl.s15 << " " << int(slots) << " " << seed;
            }
}

TEST_F(Diff, SeveralSlotTests)
{
    // Own units of kinds 21-31, 7-8 and 24-32 by twos; enemy counts of kinds 37-39, 0-11 (7 and 8
    // alone, or others, or a sum that wraps); slot counts round the shares; mode 2; slot 7 none.
    struct Case {
        uint8_t slots, mode;
        unsigned own;
        int enemy; // 0 none, 1 kinds 7 and 8 only, 2 some of 0-6, 9-11 and 37-39, 3 a wrapping sum
        bool slot7;
    };
    const Case cases[] = {{4, 0, 0, 2, true},  {10, 0, 1, 2, true}, {10, 0, 2, 2, true},  {30, 1, 3, 2, true},
                          {30, 2, 0, 2, true}, {30, 0, 0, 0, true}, {30, 0, 1, 1, true},  {30, 0, 0, 2, false},
                          {60, 0, 4, 3, true}, {60, 0, 5, 2, true}, {60, 0, 2, 2, true}};
    const uint16_t kinds[] = {121, 122, 123, 130, 131, 107, 108, 124, 125, 132};
    for (const Case& c : cases)
        for (uint32_t entry : {0x021C02u, 0x021D16u, 0x021D5Eu}) {
            EXPECT_TRUE(agrees(entry, [c, &kinds](GuestBench& b) {
                b.ram8(AI_SLOT_COUNT, c.slots);
                b.ram8(AI_MODE, c.mode);
                if (!c.slot7)
                    b.ram16(slot_word(7), NO_TYPE);
                for (unsigned s = 0; s < 8; ++s)
                    b.ram8(unit_record(s), 0xFF);
                for (unsigned u = 0; u < c.own && u < 8; ++u) {
                    b.ram8(unit_record(u), 30);
                    b.ram16(unit_record(u) + unit::TYPE, kinds[(u * 3) % 10]);
                }
                for (unsigned k = 0; k < KIND_COUNT; ++k)
                    b.ram8(ENEMY_KIND_COUNTS + k, 0);
                if (c.enemy == 1) {
                    b.ram8(ENEMY_KIND_COUNTS + 7, 3);
                    b.ram8(ENEMY_KIND_COUNTS + 8, 1);
                }
                if (c.enemy == 2) {
                    b.ram8(ENEMY_KIND_COUNTS + 2, 1);
                    b.ram8(ENEMY_KIND_COUNTS + 11, 1);
                    b.ram8(ENEMY_KIND_COUNTS + 38, 2);
                }
                if (c.enemy == 3)
                    for (unsigned k : {0u, 5u, 10u, 37u, 39u})
                        b.ram8(ENEMY_KIND_COUNTS + k, 0x80);
            })) << std::hex << entry << std::dec << " " << int(c.slots) << " " << c.own << " " << c.enemy;
        }
}

TEST_F(Diff, KindsThreeFortyThirtySix)
{
    // Kind 3: slot 0, mode 2, own kinds 0 and 3 none or some, slot counts 1, 8 and 30, enemy
    // kinds 0-11 none or some.
    struct Kind3 {
        bool slot;
        uint8_t mode, slots;
        unsigned own;
        uint8_t enemy;
    };
    for (const Kind3& c : {Kind3{false, 0, 30, 0, 3}, Kind3{true, 2, 30, 0, 3}, Kind3{true, 0, 1, 0, 0},
                           Kind3{true, 0, 1, 1, 9}, Kind3{true, 1, 8, 2, 3}, Kind3{true, 0, 30, 3, 3},
                           Kind3{true, 0, 30, 3, 4}, Kind3{true, 0, 30, 2, 0}}) {
        EXPECT_TRUE(agrees(0x021E86, [c](GuestBench& b) {
            if (!c.slot)
                b.ram16(slot_word(0), NO_TYPE);
            b.ram8(AI_MODE, c.mode);
            b.ram8(AI_SLOT_COUNT, c.slots);
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, u % 2 ? 100 : 103);
            }
            for (unsigned k = 0; k < 12; ++k)
                b.ram8(ENEMY_KIND_COUNTS + k, 0);
            b.ram8(ENEMY_KIND_COUNTS + 4, c.enemy / 2);
            b.ram8(ENEMY_KIND_COUNTS + 11, static_cast<uint8_t>(c.enemy - c.enemy / 2));
        })) << c.slot << " " << int(c.mode) << " " << int(c.slots) << " " << c.own << " " << int(c.enemy);
    }
    // Kind 40: a unit of kind 40 already; units of types with +24 bit 1 whose +5 is above, at or
    // below 4 x +8 (one with +8 of 64, whose product wraps to 0); none with bit 1.
    struct Kind40 {
        bool own40;
        uint8_t byte8, supply;
        uint8_t flags24;
    };
    for (const Kind40& c : {Kind40{true, 5, 20, 0x02}, Kind40{false, 5, 21, 0x02}, Kind40{false, 5, 20, 0x02},
                            Kind40{false, 5, 19, 0x03}, Kind40{false, 64, 1, 0x02}, Kind40{false, 64, 0, 0x02},
                            Kind40{false, 5, 0, 0x01}}) {
        EXPECT_TRUE(agrees(0x021DDA, [c](GuestBench& b) {
            UnitType t;
            t.kind = 9;
            t.move_points = c.byte8;
            t.flags24 = c.flags24;
            ASSERT_TRUE(b.rom().unit_type(90, t));
            b.ram8(unit_record(4), 30);
            b.ram16(unit_record(4) + unit::TYPE, 90);
            b.ram8(unit_record(4) + unit::SUPPLY, c.supply);
            if (c.own40) {
                b.ram8(unit_record(5), 30);
                b.ram16(unit_record(5) + unit::TYPE, 140);
            }
        })) << c.own40 << " " << int(c.byte8) << " " << int(c.supply) << " " << int(c.flags24);
    }
    // Kind 36 with the slot words of kinds 13-20 as the bench leaves them (all present) or all
    // -1, the first or the last present; its own slot; 3 and 4 units with +25 bit 0.
    for (int slots = 0; slots < 4; ++slots)
        for (unsigned flagged : {3u, 4u})
            for (bool own : {true, false}) {
                EXPECT_TRUE(agrees(0x02227A, [slots, flagged, own](GuestBench& b) {
                    for (unsigned k = 13; k <= 20 && slots > 0; ++k)
                        b.ram16(slot_word(k), NO_TYPE);
                    if (slots == 2)
                        b.ram16(slot_word(13), 113);
                    if (slots == 3)
                        b.ram16(slot_word(20), 120);
                    if (!own)
                        b.ram16(slot_word(36), NO_TYPE);
                    UnitType t;
                    t.kind = 9;
                    t.flags25 = 0x01;
                    ASSERT_TRUE(b.rom().unit_type(90, t));
                    for (unsigned u = 0; u < flagged; ++u) {
                        b.ram8(unit_record(2 + u), 30);
                        b.ram16(unit_record(2 + u) + unit::TYPE, 90);
                    }
                })) << slots << " " << flagged << " " << own;
            }
}

TEST_F(Diff, KindThirtySeven)
{
    // The nearest enemy army 2 with units of kind 41 or not, of kinds 37-40 (and 36, 41 at the
    // edges); own kind-37 units of full strengths 5 and 6; slot counts 8 and 40.
    struct Case {
        unsigned enemy41, enemy37_40, own5, own6;
        uint8_t slots, enemy_slots;
    };
    const Case cases[] = {{0, 0, 0, 0, 40, 6}, {0, 3, 0, 0, 8, 6},  {0, 3, 1, 0, 40, 6}, {0, 3, 3, 0, 40, 6},
                          {0, 2, 1, 0, 16, 6}, {1, 0, 0, 2, 8, 6},  {1, 0, 1, 0, 40, 6}, {2, 1, 1, 3, 40, 6},
                          {1, 1, 0, 0, 40, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agrees(0x0216F2, [c](GuestBench& b) {
            UnitType t;
            t.kind = 37;
            t.full_strength = 6;
            ASSERT_TRUE(b.rom().unit_type(90, t));
            t.full_strength = 5;
            ASSERT_TRUE(b.rom().unit_type(91, t));
            b.ram8(AI_ENEMY, 2);
            b.ram8(AI_SLOT_COUNT, c.slots);
            uint32_t at = army_record(2);
            b.ram32(at + army::FIRST_UNIT, unit_record(40));
            b.ram8(at + army::SLOT_COUNT, c.enemy_slots);
            b.ram8(at + army::CONTROL, army::CONTROL_COMPUTER);
            const uint16_t edges[] = {136, 137, 138, 139, 140};
            unsigned s = 40;
            auto put = [&b, &s](uint16_t type) {
                b.ram8(unit_record(s), 20);
                b.ram8(unit_record(s) + 1, static_cast<uint8_t>(s));
                b.ram16(unit_record(s) + unit::TYPE, type);
                ++s;
            };
            put(136);
            for (unsigned i = 0; i < c.enemy41; ++i)
                put(141);
            for (unsigned i = 0; i < c.enemy37_40; ++i)
                put(edges[1 + i % 4]);
            for (unsigned u = 0; u < c.own5 + c.own6; ++u) {
                b.ram8(unit_record(3 + u), 30);
                b.ram16(unit_record(3 + u) + unit::TYPE, u < c.own5 ? 91 : 90);
            }
        })) << c.enemy41 << " " << c.enemy37_40 << " " << c.own5 << "+" << c.own6 << " " << int(c.slots);
    }
    EXPECT_TRUE(agrees(0x0216F2, [](GuestBench& b) { b.ram16(slot_word(37), NO_TYPE); }));
}

TEST_F(Diff, CountThresholdTests)
{
    // Kinds 6, 39, 9 and 20: slot counts round the thresholds, 0-3 units of the kind, the gates
    // each in turn.
    struct Case {
        uint8_t slots, units;
        bool no_slot, mode2_or_flag0;
    };
    const Case cases[] = {{8, 0, false, false},  {10, 0, false, false}, {10, 1, false, false}, {29, 2, false, false},
                          {30, 2, false, false}, {30, 3, false, false}, {30, 0, true, false},  {30, 0, false, true}};
    for (const Case& c : cases)
        for (uint32_t entry : {0x021B28u, 0x021B5Au, 0x021B8Cu, 0x021A9Cu, 0x0217E2u, 0x021B0Cu, 0x021BBEu}) {
            unsigned kind = entry == 0x021B28u   ? 6
                            : entry == 0x021B5Au ? 4
                            : entry == 0x021B8Cu ? 1
                            : entry == 0x021A9Cu ? 39
                            : entry == 0x0217E2u ? 9
                            : entry == 0x021BBEu ? 11
                                                 : 20;
            EXPECT_TRUE(agrees(entry, [c, kind](GuestBench& b) {
                b.ram8(AI_SLOT_COUNT, c.slots);
                for (unsigned s = 0; s < c.slots; ++s) {
                    if (s < 4 || s >= 8)
                        b.ram8(unit_record(s), 0xFF);
                }
                for (unsigned u = 0; u < c.units; ++u) {
                    b.ram8(unit_record(4 + u), 30);
                    b.ram8(unit_record(4 + u) + 1, static_cast<uint8_t>(u));
                    b.ram16(unit_record(4 + u) + unit::TYPE, static_cast<uint16_t>(100 + kind));
                }
                if (c.no_slot)
                    b.ram16(slot_word(kind), NO_TYPE);
                b.ram8(AI_MODE, c.mode2_or_flag0 ? 2 : 1);
                b.ram8(AI_ENEMY_BEYOND, c.mode2_or_flag0 ? 0 : 1);
                if (kind == 11 && c.units == 3)
                    b.ram32(army_record(0), 9999);
            })) << std::hex << entry << std::dec << " " << int(c.slots) << " " << int(c.units);
        }
}

TEST_F(Diff, KindNineteenAndPairTests)
{
    // Kind 19: 15-48 slots, 0-3 units, the enemy without kind 15; kinds 13 and 14: the two
    // together round 3, either counted first.
    for (uint8_t slots : {15, 16, 32, 48})
        for (uint8_t units : {0, 1, 3})
            for (uint8_t enemy15 : {0, 2}) {
                EXPECT_TRUE(agrees(0x021C56, [slots, units, enemy15](GuestBench& b) {
                    b.ram8(AI_SLOT_COUNT, slots);
                    for (unsigned u = 0; u < units; ++u) {
                        b.ram8(unit_record(4 + u), 30);
                        b.ram16(unit_record(4 + u) + unit::TYPE, 119);
                    }
                    b.ram8(ENEMY_KIND_COUNTS + 15, enemy15);
                })) << int(slots) << " " << int(units) << " " << int(enemy15);
            }
    const int pairs[][2] = {{0, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 3}, {3, 3}};
    for (const auto& p : pairs)
        for (uint32_t entry : {0x02204Cu, 0x02207Cu}) {
            EXPECT_TRUE(agrees(entry, [p](GuestBench& b) {
                for (int u = 0; u < p[0] + p[1]; ++u) {
                    b.ram8(unit_record(static_cast<unsigned>(4 + u)), 30);
                    b.ram16(unit_record(static_cast<unsigned>(4 + u)) + unit::TYPE, u < p[0] ? 113 : 114);
                }
            })) << std::hex << entry << std::dec << " " << p[0] << "+" << p[1];
        }
}

TEST_F(Diff, ThreatAndHalfTheSlotsTests)
{
    // Kind 2 with the home threat count as a model: the slot word, mode 2, a threat of 3 and 4,
    // 2 and 3 own units of kind 2.
    struct Kind2 {
        bool slot;
        uint8_t mode, threat, own;
    };
    for (const Kind2& c : {Kind2{false, 0, 9, 0}, Kind2{true, 2, 9, 0}, Kind2{true, 0, 3, 0}, Kind2{true, 1, 4, 2},
                           Kind2{true, 0, 4, 3}, Kind2{true, 0, 200, 1}}) {
        EXPECT_TRUE(agrees(0x021AD2, [c](GuestBench& b) {
            if (!c.slot)
                b.ram16(slot_word(2), NO_TYPE);
            b.ram8(AI_MODE, c.mode);
            b.ram8(0xFF0951, c.threat);
            b.stand_in(0x0228BE, [&b] { b.ram8(AI_SCRATCH, b.peek8(0xFF0951)); });
            for (unsigned u = 0; u < c.own; ++u) {
                b.ram8(unit_record(4 + u), 30);
                b.ram16(unit_record(4 + u) + unit::TYPE, 102);
            }
        })) << int(c.mode) << " " << int(c.threat) << " " << int(c.own);
    }
    // Kinds 16 and 17: slot counts 0, 1 and 8, own units of kinds 15-17 round the limit, three seeds.
    for (uint32_t entry : {0x021F60u, 0x021FA4u})
        for (uint8_t slots : {0, 1, 8})
            for (unsigned own : {0u, 3u, 5u})
                for (uint32_t seed : {1u, 2u, 5u}) {
                    EXPECT_TRUE(agrees(entry, [slots, own, seed](GuestBench& b) {
                        b.ram8(AI_SLOT_COUNT, slots);
                        b.ram32(RANDOM_SEED, seed);
                        for (unsigned u = 0; u < own; ++u) {
                            b.ram8(unit_record(3 + u), 30);
                            b.ram16(unit_record(3 + u) + unit::TYPE, static_cast<uint16_t>(115 + u % 3));
                        }
                    })) << std::hex << entry << std::dec << " " << int(slots) << " " << own << " " << seed;
                }
    EXPECT_TRUE(agrees(0x021F60, [](GuestBench& b) { b.ram16(slot_word(16), NO_TYPE); }));
}

TEST_F(Diff, ReachPlacementWalks)
{
    // Open ground, a home boxed in by walls (short reaches), a home in the corner; $FF08E2 given 0
    // and 1 beforehand.
    auto boxed = [](GuestBench& b) {
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (r < 7 || r > 13 || c < 7 || c > 13)
                    b.ram8(MAP_CELLS + cell(r, c), WALL);
    };
    auto corner = [](GuestBench& b) {
        b.ram8(AI_HOME_ROW, 0);
        b.ram8(AI_HOME_COLUMN, 0);
    };
    for (uint32_t entry : {0x0223ECu, 0x02260Au})
        for (uint8_t placed : {0, 1}) {
            auto with = [placed](const DiffHarness::Prepare& p) {
                return [placed, p](GuestBench& b) {
                    reach_model(b);
                    b.ram8(AI_PLACED, placed);
                    b.ram8(MAP_CELLS + cell(10, 11), NEXT);
                    b.ram8(MAP_CELLS + cell(9, 10), OWN4);
                    if (p)
                        p(b);
                };
            };
            EXPECT_TRUE(agrees(entry, with(nullptr))) << std::hex << entry << " " << int(placed);
            EXPECT_TRUE(agrees(entry, with(boxed))) << std::hex << entry << " " << int(placed);
            EXPECT_TRUE(agrees(entry, with(corner))) << std::hex << entry << " " << int(placed);
        }
}

TEST_F(Diff, PriceAndCell)
{
    for (uint32_t t : {0xFFFFu, 105u, 141u, 0x1234FFFFu})
        EXPECT_TRUE(agrees(0x0227B6, [t](GuestBench&) { m68k_regs.d[0] = t; }));
    EXPECT_TRUE(agrees(0x0227B6, [](GuestBench& b) {
        b.ram32(army_record(0), 3 * 141);
        m68k_regs.d[0] = 141;
    }));
    EXPECT_TRUE(agrees(0x022684));
    EXPECT_TRUE(agrees(0x022684, [](GuestBench& b) {
        b.ram_fill(PLACEMENT_MAP, 4096, 0);
        b.ram8(PLACEMENT_MAP + 4000, 1);
    }));
    EXPECT_TRUE(agrees(0x022684, [](GuestBench& b) {
        b.ram_fill(PLACEMENT_MAP, 4096, 0);
        b.ram8(PLACEMENT_MAP + 10, 1);
        b.ram8(PLACEMENT_MAP + 15, 4);
        b.ram8(PLACEMENT_MAP + 20, 1);
    }));
    EXPECT_TRUE(agrees(0x022684, [](GuestBench& b) { b.ram_fill(PLACEMENT_MAP, 4096, 0); }));
}

// The option loops' callees as models: the purchase test at `test` says yes as many times as
// the byte $FF0951 counts, the placement at `place` marks two cells, and the creation charges
// `price` and gives the slot `type`.
void option_test_model(GuestBench& b, uint32_t test)
{
    b.stand_in(test, [&b] {
        uint8_t left = b.peek8(0xFF0951);
        m68k_regs.d[0] = left ? 1 : 0;
        b.ram8(0xFF0951, static_cast<uint8_t>(left ? left - 1 : 0));
    });
}

void two_marked_cells(GuestBench& b, uint32_t place)
{
    b.stand_in(place, [&b] {
        b.ram_fill(PLACEMENT_MAP, 4096, 0);
        b.ram8(PLACEMENT_MAP + cell(8, 9), 1);
        b.ram8(PLACEMENT_MAP + cell(12, 11), 1);
        b.ram8(AI_PLACED, 1);
    });
}

void creation_model(GuestBench& b, uint32_t price, uint16_t type, int* made = nullptr)
{
    b.stand_in(0x022BBA, [&b, price, type, made] {
        if (made)
            ++*made;
        uint32_t at = army_record(0);
        b.ram32(at, b.peek32(at) - price);
        b.ram16((m68k_regs.a[0] & 0xFFFFFF) + unit::TYPE, type);
    });
}

TEST_F(Diff, OptionLoopAndDispatcher)
{
    // Kind 37 against a nearest enemy with units of kinds 37-40: buys, draws, repeats or not.
    // Kind 37 with its test, marking and creation as models: the test answers yes `yes` times, the
    // marks are two cells, the creation charges the price and takes the slot.
    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
        for (int yes : {0, 1, 3}) {
            EXPECT_TRUE(agrees(0x0208FA, [seed, yes](GuestBench& b) {
                b.ram32(RANDOM_SEED, seed);
                b.ram8(0xFF0951, static_cast<uint8_t>(yes));
                option_test_model(b, 0x0216F2);
                two_marked_cells(b, 0x0224A8);
                creation_model(b, 3 * (50 + 37), 137);
            }));
        }
    }
    // The options of the same form: bought twice, the closing draw decides whether they go on.
    struct Single {
        uint32_t entry, test, place;
        unsigned kind;
    };
    for (const Single& o : {Single{0x020960, 0x0217E2, 0x022358, 9}, Single{0x0209C6, 0x02180A, 0x022358, 10},
                            Single{0x020A2C, 0x0218EC, 0x0224A8, 38}, Single{0x020A92, 0x021992, 0x02260A, 34},
                            Single{0x020B52, 0x021AD2, 0x022358, 2}, Single{0x020BB8, 0x021B0C, 0x02253C, 20},
                            Single{0x020C1E, 0x021B28, 0x022358, 6}, Single{0x020C84, 0x021B5A, 0x022358, 4},
                            Single{0x020CEA, 0x021B8C, 0x022358, 1},
                            Single{0x020F32, 0x021C56, 0x02253C, 19}})
        for (uint32_t seed : {2u, 77u}) {
            EXPECT_TRUE(agrees(o.entry, [o, seed](GuestBench& b) {
                b.ram32(RANDOM_SEED, seed);
                b.ram8(0xFF0951, 2);
                option_test_model(b, o.test);
                two_marked_cells(b, o.place);
                creation_model(b, 3 * (50 + o.kind), static_cast<uint16_t>(100 + o.kind));
            })) << std::hex << o.entry << ' ' << seed;
        }
    // Kind 39 buys one unit at most, whatever the funds; its test refusing, the marks missing,
    // the price too high.
    for (int variant = 0; variant < 4; ++variant) {
        EXPECT_TRUE(agrees(0x020AF8, [variant](GuestBench& b) {
            b.stand_in(0x021A9C, [variant] { m68k_regs.d[0] = variant == 1 ? 0 : 1; });
            b.stand_in(0x0223EC, [&b, variant] {
                b.ram_fill(PLACEMENT_MAP, 4096, 0);
                if (variant != 2) {
                    b.ram8(PLACEMENT_MAP + cell(8, 9), 1);
                    b.ram8(PLACEMENT_MAP + cell(12, 11), 4);
                }
                b.ram8(AI_PLACED, variant == 2 ? 0 : 1);
            });
            creation_model(b, 3 * (50 + 39), 139);
            if (variant == 3)
                b.ram32(army_record(0), 3 * (50 + 39) - 1);
        })) << variant;
    }
    // Kinds 22/23: the funds gate on each side of 2000, each kind alone affordable, both (the
    // draw chooses), neither; the test answers yes once or twice, so a repeat runs too.
    struct TwoKinds {
        uint32_t funds;
        bool type22, type23;
    };
    for (const TwoKinds& v : {TwoKinds{1999, true, true}, TwoKinds{2000, true, true}, TwoKinds{60000, true, false},
                              TwoKinds{60000, false, true}, TwoKinds{60000, false, false}}) {
        for (uint32_t seed : {1u, 6u, 77u}) {
            EXPECT_TRUE(agrees(0x020DB4, [seed, v](GuestBench& b) {
                b.ram32(RANDOM_SEED, seed);
                b.ram8(0xFF0951, 2);
                b.ram32(army_record(0), v.funds);
                b.ram16(slot_word(22), v.type22 ? 122 : NO_TYPE);
                b.ram16(slot_word(23), v.type23 ? 123 : NO_TYPE);
                option_test_model(b, 0x021C02);
                two_marked_cells(b, 0x02253C);
                creation_model(b, 500, 122);
            })) << v.funds << ' ' << v.type22 << v.type23 << ' ' << seed;
        }
    }
    // The options over several slots, their tests answering yes twice, so a repeat runs too.
    auto several = [](uint32_t test, uint32_t place, uint32_t seed, const DiffHarness::Prepare& p) {
        return [test, place, seed, p](GuestBench& b) {
            b.ram32(RANDOM_SEED, seed);
            b.ram8(0xFF0951, 2);
            option_test_model(b, test);
            two_marked_cells(b, place);
            creation_model(b, 500, 105);
            p(b);
        };
    };
    // Kinds 21/30/31: funds of 999 and 1000, kinds 30 and 31 each alone, both, neither.
    struct Funds {
        uint32_t funds;
        bool k30, k31;
    };
    for (const Funds& f : {Funds{999, true, true}, Funds{1000, true, true}, Funds{1000, false, true},
                           Funds{60000, true, false}, Funds{60000, false, false}})
        for (uint32_t seed : {1u, 6u, 77u}) {
            EXPECT_TRUE(agrees(0x020E6A, several(0x021C02, 0x02253C, seed, [f](GuestBench& b) {
                b.ram32(army_record(0), f.funds);
                if (!f.k30)
                    b.ram16(slot_word(30), NO_TYPE);
                if (!f.k31)
                    b.ram16(slot_word(31), NO_TYPE);
            }))) << f.funds << ' ' << f.k30 << f.k31 << ' ' << seed;
        }
    // Kinds 7/8 and 0/3: no unit of kind 38 or one; the second kind's slot present or not.
    struct ByKind38 {
        uint32_t entry, test;
        unsigned second;
    };
    for (const ByKind38& o : {ByKind38{0x021060, 0x021D16, 8}, ByKind38{0x02128E, 0x021E86, 3}})
        for (bool unit38 : {false, true})
            for (bool second : {true, false})
                for (uint32_t seed : {1u, 2u, 3u, 9u}) {
                    EXPECT_TRUE(agrees(o.entry, several(o.test, 0x022358, seed, [o, unit38, second](GuestBench& b) {
                        if (unit38)
                            b.ram16(unit_record(0) + unit::TYPE, 138);
                        if (!second)
                            b.ram16(slot_word(o.second), NO_TYPE);
                    }))) << std::hex << o.entry << std::dec << ' ' << unit38 << second << ' ' << seed;
                }
    // Kinds 25/32 and 14/15: either slot present, both, neither; funds too low for any.
    struct Pair {
        bool first, second;
        uint32_t funds;
    };
    const Pair pairs[] = {{true, true, 60000}, {false, true, 60000}, {true, false, 60000}, {false, false, 60000},
                          {true, true, 100}};
    for (const Pair& pr : pairs)
        for (uint32_t seed : {1u, 6u}) {
            EXPECT_TRUE(agrees(0x021150, several(0x021D5E, 0x02253C, seed, [pr](GuestBench& b) {
                b.ram32(army_record(0), pr.funds);
                if (!pr.first)
                    b.ram16(slot_word(25), NO_TYPE);
                if (!pr.second)
                    b.ram16(slot_word(32), NO_TYPE);
            }))) << pr.first << pr.second << ' ' << pr.funds << ' ' << seed;
            EXPECT_TRUE(agrees(0x02131C, several(0x021F20, 0x02253C, seed, [pr](GuestBench& b) {
                b.ram32(army_record(0), pr.funds);
                if (!pr.first)
                    b.ram16(slot_word(15), NO_TYPE);
                if (!pr.second)
                    b.ram16(slot_word(14), NO_TYPE);
            }))) << pr.first << pr.second << ' ' << pr.funds << ' ' << seed;
        }
    // No cell in either branch of kinds 14/15.
    for (bool k15 : {true, false}) {
        EXPECT_TRUE(agrees(0x02131C, several(0x021F20, 0x02253C, 1, [k15](GuestBench& b) {
            if (!k15)
                b.ram16(slot_word(15), NO_TYPE);
            b.stand_in(0x022684, [] { m68k_regs.d[2] = 0xFF; });
        }))) << k15;
    }
    // The dispatcher with its options stood in.
    auto lists = [](uint8_t threat) {
        return [threat](GuestBench& b) {
            const uint32_t options[] = {0x0208FA, 0x020960, 0x0209C6, 0x020A2C, 0x020A92, 0x020AF8, 0x020B52,
                                        0x020BB8, 0x020C1E, 0x020C84, 0x020CEA, 0x020D50, 0x020DB4, 0x020E6A,
                                        0x020F32, 0x020F98, 0x020FFC, 0x021060, 0x0210EE, 0x021150, 0x0211C6,
                                        0x02122A, 0x02128E, 0x02131C, 0x0213DE, 0x021444, 0x0214AA, 0x02150E,
                                        0x021572, 0x0215CC, 0x021632, 0x02168E};
            for (uint32_t o : options)
                b.stand_in(o, [o, &b] { b.ram8(0xFF0950, static_cast<uint8_t>(o)); });
            b.stand_in(0x022A3C, [threat, &b] { b.ram8(AI_THREAT, threat); });
            b.stand_in(0x022B36, nullptr);
            b.stand_in(0x022784, nullptr);
        };
    };
    EXPECT_TRUE(agrees(0x0207EE, lists(2)));
    EXPECT_TRUE(agrees(0x0207EE, lists(1)));
}

// The fourteen single-slot options: buying with repeats as each end says, then each early return
// (the test's no is the end of every buying case): no free slot, no marks, no type for the kind,
// the funds short, no cell.
TEST_F(Diff, SingleSlotOptionsOfTheirOwnForms)
{
    enum class Case { buys, no_slot, no_marks, no_type, funds_short, no_cell };
    for (const SingleSlot& o : single_slot_options) {
        int most = 0;
        for (Case c : {Case::buys, Case::no_slot, Case::no_marks, Case::no_type, Case::funds_short, Case::no_cell})
            for (uint32_t seed : {1u, 2u, 3u, 6u, 9u, 77u}) {
                if (c != Case::buys && seed > 2)
                    continue;
                int made = 0;
                EXPECT_TRUE(agrees(o.entry, [o, c, seed, &made](GuestBench& b) {
                    made = 0;
                    b.ram32(RANDOM_SEED, seed);
                    b.ram8(0xFF0951, 3);
                    option_test_model(b, o.test);
                    two_marked_cells(b, o.place);
                    creation_model(b, 3 * (50 + o.kind), static_cast<uint16_t>(100 + o.kind), &made);
                    if (c == Case::no_slot)
                        b.ram8(AI_SLOT_COUNT, 0);
                    if (c == Case::no_marks)
                        b.stand_in(o.place, [&b] { b.ram8(AI_PLACED, 0); });
                    if (c == Case::no_type)
                        b.ram16(slot_word(o.kind), NO_TYPE);
                    if (c == Case::funds_short)
                        b.ram32(army_record(0), 100);
                    if (c == Case::no_cell)
                        b.stand_in(0x022684, [] { m68k_regs.d[2] = 0xFF; });
                })) << std::hex << o.entry << std::dec << ' ' << static_cast<int>(c) << ' ' << seed;
                // Each case takes the path it is for: a purchase, or a return before any.
                if (c == Case::buys)
                    EXPECT_GE(made, 1) << std::hex << o.entry << std::dec << ' ' << seed;
                else
                    EXPECT_EQ(made, 0) << std::hex << o.entry << std::dec << ' ' << static_cast<int>(c);
                most = std::max(most, made);
            }
        // Some seed repeats the pass, but in the option that stops after one unit; the one with no
        // draw buys until its test says no.
        if (o.end == PassEnd::one_unit)
            EXPECT_EQ(most, 1) << std::hex << o.entry;
        else if (o.end == PassEnd::no_draw)
            EXPECT_EQ(most, 3) << std::hex << o.entry;
        else
            EXPECT_GE(most, 2) << std::hex << o.entry;
    }
}

} // namespace
