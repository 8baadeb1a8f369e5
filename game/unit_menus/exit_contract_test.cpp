// Exit contracts of the routines that return and are not checked beside their behaviour: the
// registers they may change, the stack as it was.
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

struct Contracts : MenusBench {
    void SetUp() override
    {
        MenusBench::SetUp();
        // Every callee returns at once (each contract is the routine's own); the menus cancel.
        for (uint32_t a : {0x005B1Eu, 0x005B30u, 0x005C60u, 0x007C4Eu, 0x007D5Eu, 0x008104u, 0x008108u, 0x008124u,
                           0x008166u, 0x00820Cu, 0x008284u, 0x00829Au, 0x0082C0u, 0x0083ACu, 0x009A52u, 0x009CAEu,
                           0x009F38u, 0x00A138u, 0x00CC7Cu, 0x0125EEu, 0x0126E4u, 0x01280Au, 0x012D00u})
            bench.stand_in(a, nullptr);
        for (uint32_t menu : {0x007D64u, 0x007D6Au})
            menu_result(menu, 0);
        all_units_free();
        type(0, 1, 0);
        army(0, 100, 0, 3);
        unit(0, 0xFE, 0, 0);
        unit(1, 3, 3, 0);
        bench.ram32(CURRENT_UNIT, unit_record(2));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(0));
        bench.ram8(DEPLOY_MASK, 1);
        bench.ram32(WORK_LIST_ENTRIES, unit_type_record(0));
    }
};

TEST_F(Contracts, RoutinesThatReturn)
{
    struct Case {
        uint32_t entry;
        const char* changes;
        uint32_t a0 = 0;
    } cases[] = {
        {0x00F948, "d0-d7/a0-a6"},                 // open_production_screen, cancelled
        {0x00FA80, "d0-d7/a0-a6"},                 // open_type_list_screen, cancelled
        {0x00FB48, "d0-d7/a0-a2/a4-a6", WORK_LIST_ENTRIES}, // draw_type_list_row
        {0x00FC1E, "d0-d7/a0-a1"},                 // print_type_placeholder (with its printers)
        {0x00FC96, "d0-d7/a0-a6"},                 // create_unit
        {0x010280, "d0-d7/a0-a6"},                 // show_army_site_list, cancelled
        {0x010502, "d0-d7/a0-a6"},                 // deploy_unit_at_cursor, cancelled
        {0x0105FE, "d0-d7/a0-a6"},                 // show_army_unit_list, cancelled
        {0x0106CC, "d0-d2/a0-a1"},                 // draw_unit_list_window (callees return at once)
        {0x010778, "d0-d2/a0-a1"},                 // show_list_choice_menu, cancelled
        {0x010B62, "d0-d1/d6-d7/a0-a1/a4"},        // print_cargo_slots
    };
    for (const Case& c : cases) {
        m68k_regs.a[0] = c.a0;
        m68k_regs.a[1] = PLANE_A + 0x204;
        m68k_regs.a[6] = unit_record(1);
        m68k_regs.d[1] = 4;
        m68k_regs.d[2] = 5;
        EXPECT_TRUE(bench.call_keeping(c.entry, {c.changes, "", std::nullopt})) << std::hex << c.entry;
    }
}

} // namespace
