// Exit contracts: the registers each routine may change, the condition codes it leaves and the
// stack as it was.
#include "game/reports/reports_test_support.h"

namespace {

using namespace reports_test;

struct Contracts : ReportsBench {
    void SetUp() override
    {
        ReportsBench::SetUp();
        signature();
        for (uint32_t a : {0x008166u, 0x008104u, 0x0083ACu, 0x009CAEu, 0x0082C0u, 0x008542u, 0x008564u})
            bench.stand_in(a, nullptr);
    }
};

TEST_F(Contracts, SlotRoutines)
{
    sign_slot(SLOT_0);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011BE8, {"d0-d2/a2/a6", "N0 Z1", std::nullopt}));
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011BE8, {"d0-d2/a2/a6", "N1 Z0", std::nullopt}));
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    EXPECT_TRUE(bench.call_keeping(0x011C06, {"d1/a2/a6", "", std::nullopt}));
    m68k_regs.a[0] = 0xFFFF0000;
    m68k_write8(0xFFFF0000, 0); // the stack
    EXPECT_TRUE(bench.call_keeping(0x011BB4, {"d0/a2", "", std::nullopt}));
}

TEST_F(Contracts, Bars)
{
    EXPECT_TRUE(bench.call_keeping(0x010FA8, {"d5-d7/a1/a5", "", std::nullopt}));
    bench.ram8(SCRATCH + 0x40, 40);
    for (uint8_t count : {0, 10, 40}) {
        m68k_regs.d[2] = count;
        m68k_regs.d[1] = 3;
        m68k_regs.a[1] = 0xFF84B2;
        m68k_regs.a[4] = SCRATCH;
        EXPECT_TRUE(bench.call_keeping(0x010FE6, {"d1-d7/a1/a6", "", std::nullopt})) << int(count);
    }
    for (uint16_t after : {0, 6}) {
        m68k_regs.d[1] = 2;
        m68k_regs.d[2] = after;
        m68k_regs.a[1] = 0xFF84B2;
        EXPECT_TRUE(bench.call_keeping(0x01103A, {"d1/d3-d7/a1/a6", "", std::nullopt})) << after;
    }
}

TEST_F(Contracts, DrawRoutinesAndPrinters)
{
    bench.ram32(CURRENT_ARMY, army_record(0));
    m68k_regs.a[1] = 0xFF8000;
    EXPECT_TRUE(bench.call_keeping(0x010F2E, {"d0-d7/a0-a6", "", std::nullopt}));
    m68k_regs.a[0] = WORK_LIST_ENTRIES;
    m68k_regs.d[0] = 0xFFE42E;
    m68k_regs.a[2] = 0xFFE42E;
    EXPECT_TRUE(bench.call_keeping(0x010ED6, {"d1-d3/d6/a1", "", std::nullopt}));
    EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
    for (uint32_t e : {0x011390u, 0x0113A8u, 0x0113C0u, 0x0113D8u}) {
        m68k_regs.a[0] = 0x0E0000;
        EXPECT_TRUE(bench.call_keeping(e, {"a0/a6", "", std::nullopt})) << std::hex << e;
    }
}

} // namespace
