// Exit contracts: only the registers a routine's description lists change, the condition codes
// its callers branch on, and the stack as it was (callees outside stood in by bare returns).
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

struct Contracts : UnitBench {
    void SetUp() override
    {
        UnitBench::SetUp();
        // stand-ins: each contract is the routine's own; its callees return at once
        outside({0x008124, 0x0082C0, 0x008104, 0x008166, 0x0083AC, 0x0050D4, 0x007C4E, 0x007D5E, 0x019B26,
                 0x01280A, 0x008FDE, 0x012DC0, 0x00A0EE, 0x009CC8, 0x008564, 0x009A52});
        army(0, army::CONTROL_PLAYER);
        unit(0, 10, 20, 1, 0x23, 0, 9);
        unit(1, 10, 20, 1, 0x10, 0);
        cargo(0, {1, 0xFF, 0xFF, 0xFF});
        in_hand(0, 1);
        bench.ram32(CARGO_BYTE, unit_record(0) + unit::CARGO);
        bench.ram32(SAVED_CARRIER, unit_record(0));
        bench.ram32(0xFFEC04, unit_type_record(1));
        bench.ram32(0xFFEC08, unit_record(1));
        bench.ram8(BOUND_COLUMN_MAX, 63);
        bench.ram8(BOUND_ROW_MAX, 63);
        for (unsigned i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * (i + 1) & 0xFFFF0000u;
    }
};

TEST_F(Contracts, ReturningRoutines)
{
    struct Case {
        uint32_t routine;
        const char* changes;
        const char* flags;
        std::function<void()> prepare;
    };
    std::vector<Case> cases = {
        {0x00C444, "d0-d2/d5/d6/a0/a4/a5/a6", "Z1", [] {}}, // an empty table: not allowed
        {0x00C3D8, "d6/a0/a1/a5/a6", "", [] {}},
        {0x00CA50, "d0/d6/a0/a2", "", [] { m68k_regs.d[0] = 2; }},
        {0x00CA80, "d1/d3/a0", "", [] { m68k_regs.d[0] = 1; }},
        {0x00C968, "d3/a0", "", [] { m68k_regs.d[1] = 9; }},
        {0x00C672, "d1/d3/a0", "", [] { m68k_regs.a[0] = 0xFFEC04; }},
        {0x00C8A0, "d1/d3/d6/a0/a1/a6", "", [] { m68k_regs.a[1] = PANEL_SECTION_AT; }},
        {0x00C7DA, "d0-d6/a0/a1/a5/a6", "", [] { m68k_regs.a[1] = PANEL_SECTION_AT; }},
        {0x00D1F4, "a1", "", [] {}},
        {0x00CF2A, "d0/d1/d3/d6/a0/a1/a2/a6", "", [] {}},
        {0x00C246, "d0-d2/d6/d7/a0/a4/a6", "", [] {}},
        {0x00C706, "d1/d2/d5-d7/a0/a4-a6", "", [] {}},
        {0x00C76A, "d6/d7/a4", "", [] { m68k_regs.a[0] = unit_record(0); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_TRUE(bench.call_keeping(c.routine, keeps(c.changes, c.flags))) << std::hex << c.routine;
    }
}

TEST_F(Contracts, TheListAndTheCellChoiceAnswerInZ)
{
    for (bool chosen : {true, false}) {
        // stand-ins: the frame, the buttons and the menu answer as the case needs to reach each exit
        bench.stand_in(0x007D64, [chosen] {
            m68k_regs.a[1] = 0xFFEC04;
            m68k_regs.d[0] = chosen;
            flags_from_d0();
        });
        EXPECT_TRUE(bench.call_keeping(0x00C496, keeps("d0/d6/d7/a0-a2/a5/a6", chosen ? "Z0" : "Z1")));
        bench.stand_in(0x01405A, [chosen] { m68k_write8(PAD1_PRESSED, chosen ? 0x40 : 0x10); });
        bench.stand_in(0x0084E2, [] { m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | m68k_read8(PAD1_PRESSED); });
        EXPECT_TRUE(bench.call_keeping(0x00C51A, keeps("d0-d3/d5-d7/a5/a6", chosen ? "Z0" : "Z1")));
    }
}

} // namespace
