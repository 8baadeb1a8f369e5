// Layout checks: the instructions of the order routines, run along their paths, fill the
// addresses from each entry to the next routine's, with each call at its site.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include "game/kit/layout.h"
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"

namespace {

using namespace orders_test;

struct Layout : ::testing::Test {
    // Runs every run on a fresh bench under one recorder.
    void record(kit::LayoutRecorder& rec, const std::vector<PathRun>& runs)
    {
        for (const PathRun& r : runs) {
            GuestBench bench;
            ASSERT_TRUE(bench.use({register_orders_routines}));
            r.prepare(bench);
            rec.restart(r.entry);
            bench.call(r.entry);
            *return_request = 0;
        }
    }
};

TEST_F(Layout, CursorStatesAndCommandMenus)
{
    kit::LayoutRecorder rec(0x00A638);
    record(rec, cursor_state_runs());
    EXPECT_EQ(rec.errors(), "");
    // The item tables lie between the menus' code.
    EXPECT_EQ(rec.tiles(0x00A638, 0x00A7FE), "");
    EXPECT_EQ(rec.tiles(0x00A896, 0x00A924), "");
    EXPECT_EQ(rec.tiles(0x00A982, 0x00AB34), "");
}

TEST_F(Layout, MoveAndPathTrace)
{
    kit::LayoutRecorder rec(0x00AB34);
    record(rec, move_runs());
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00AB34, 0x00AE10), "");
}

TEST_F(Layout, OrderMenuAndHelpers)
{
    kit::LayoutRecorder rec(0x00B88C);
    record(rec, order_menu_runs());
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00B88C, 0x00BA4E), "");
    EXPECT_EQ(rec.tiles(0x00BAA0, 0x00BB1A), "");
}

TEST_F(Layout, Construction)
{
    kit::LayoutRecorder rec(0x00BB1A);
    record(rec, construction_runs());
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00BB1A, 0x00BBCE), "");
    // The swap lists follow the swap item's code; the repair tables the repair's.
    EXPECT_EQ(rec.tiles(0x00BBDA, 0x00BD4A), "");
    EXPECT_EQ(rec.tiles(0x00BD52, 0x00BDD0), "");
    // The army site's code ends before $00BEE0; the bytes up to it are not reached.
    EXPECT_EQ(rec.tiles(0x00BE5C, 0x00BECE), "");
    EXPECT_EQ(rec.tiles(0x00BEE0, 0x00BF96), "");
}

TEST_F(Layout, Boarding)
{
    kit::LayoutRecorder rec(0x00BFC6);
    record(rec, boarding_runs());
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x00BFC6, 0x00C050), "");
}

} // namespace
