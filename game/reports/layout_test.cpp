// Layout checks: each routine's instructions, run along their paths, fill the addresses from
// its entry to the next routine's, with each call and hook at its site.
#include "game/kit/layout.h"
#include "game/reports/reports_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace reports_test;

struct Layout : ReportsBench {
    kit::LayoutRecorder* rec = nullptr;
    void run(uint32_t entry)
    {
        rec->restart(entry);
        bench.call(entry);
        *return_request = 0;
    }
    void outside(std::initializer_list<uint32_t> addresses)
    {
        for (uint32_t a : addresses)
            bench.stand_in(a, nullptr);
    }
    void expect_tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        EXPECT_EQ(rec->errors(), "");
        EXPECT_EQ(rec->tiles(from, to, std::move(data)), "");
    }
    void result_at(uint32_t address, std::initializer_list<int32_t> d0s)
    {
        for (int32_t d : d0s)
            answers.push_back({d, 0x0126C4, WORK_LIST_ENTRIES});
        answer_at(address, "menu");
    }
};

TEST_F(Layout, SlotRoutines)
{
    kit::LayoutRecorder layout(0x011BB4);
    rec = &layout;
    signature();
    m68k_regs.a[2] = SLOT_0;
    run(0x011BB4);
    run(0x011BCE);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    run(0x011C06);
    m68k_regs.a[2] = SLOT_0 + SLOT_SIGNATURE;
    run(0x011BE8);
    m68k_regs.a[2] = SLOT_1 + SLOT_SIGNATURE;
    run(0x011BE8);
    expect_tiles(0x011BB4, 0x011C66, {{SIGNATURE, 0x011C66}});
}
// The 12 bytes after the signature are not code of these routines.

TEST_F(Layout, SaveAndLoad)
{
    signature();
    outside({0x011C66, 0x0126D2, 0x012776, 0x00989A, 0x008EBA, 0x008CAA, 0x008FB2, 0x00A138, 0x008166, 0x0126E4,
             0x009E3C, 0x008CB0, 0x009F38, 0x00A0EE, 0x009A52, 0x00863E});
    bench.continuation(0x005AC6);
    kit::LayoutRecorder layout(0x011AAE);
    rec = &layout;
    // B in the list; declined; saved with and without the map-loop mode.
    result_at(0x007D64, {0, 1, 1, 1});
    answers.clear();
    for (int32_t d : {0, 1, 1, 1})
        answers.push_back({d, 0, WORK_LIST_ENTRIES});
    bench.stand_in(0x011DC6, [this] {
        static int n = 0;
        m68k_regs.a[0] = SLOT_0;
        m68k_regs.d[0] = n++ == 0 ? 0 : 1;
        flags_from_d0();
    });
    run(0x011AAE);
    run(0x011AAE);
    run(0x011AAE);
    bench.ram8(MAP_LOOP_MODE, 1);
    run(0x011AAE);
    expect_tiles(0x011AAE, 0x011BB4);
}

} // namespace
