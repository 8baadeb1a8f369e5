// Layout checks: the dispatcher's two call lists at the addresses their entries and returns
// stand at, and the creation step's call site.
#include "game/kit/layout.h"
#include "game/production/production_test_support.h"

namespace {

using namespace production_test;

struct Layout : ProductionBench {};

TEST_F(Layout, DispatcherListsFillTheirAddresses)
{
    for (uint32_t callee : {0x022B36u, 0x022784u, 0x022A3Cu})
        bench.stand_in(callee, nullptr);
    const uint32_t options[] = {0x0208FA, 0x020960, 0x0209C6, 0x020A2C, 0x020A92, 0x020AF8, 0x020B52, 0x020BB8,
                                0x020C1E, 0x020C84, 0x020CEA, 0x020D50, 0x020DB4, 0x020E6A, 0x020F32, 0x020F98,
                                0x020FFC, 0x021060, 0x0210EE, 0x021150, 0x0211C6, 0x02122A, 0x02128E, 0x02131C,
                                0x0213DE, 0x021444, 0x0214AA, 0x02150E, 0x021572, 0x0215CC, 0x021632, 0x02168E};
    for (uint32_t o : options)
        bench.stand_in(o, nullptr);
    kit::LayoutRecorder rec(0x0207EE);
    for (uint8_t threat : {0, 2}) {
        bench.stand_in(0x022A3C, [this, threat] { bench.ram8(AI_THREAT, threat); });
        rec.restart(0x0207EE);
        ASSERT_TRUE(bench.call(0x0207EE));
        *return_request = 0;
    }
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x0207EE, 0x0208FA), "");
    // Each list entry n at its site, pushing site + 4.
    auto calls = rec.calls_from(0x020806, 0x0208F8);
    ASSERT_EQ(calls.size(), 60u);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(calls[i].site, 0x020806 + 4 * i);
        EXPECT_EQ(calls[i].return_address, 0x02080A + 4 * i);
    }
    for (size_t i = 0; i < 28; ++i)
        EXPECT_EQ(calls[32 + i].site, 0x020888 + 4 * i);
}

TEST_F(Layout, CreationCallsFromItsSite)
{
    bench.stand_in(0x00FD64, nullptr);
    m68k_regs.a[0] = unit_record(0);
    kit::LayoutRecorder rec(0x022BBA);
    ASSERT_TRUE(bench.call(0x022BBA));
    EXPECT_EQ(rec.errors(), "");
    auto calls = rec.calls_from(0x022BBA, 0x022BD2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].site, 0x022BC6u);
    EXPECT_EQ(calls[0].return_address, 0x022BCCu);
}

} // namespace
