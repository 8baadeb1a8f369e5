#include "runtime/fiber/fiber_snapshot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/fiber_snapshot_test_support.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;
uint32_t counter;

// Counts in a native local across yields: its value lives on the game fiber's stack.
void counting_routine()
{
    volatile uint32_t local = 0;
    for (;;) {
        local = local + 1;
        counter = local;
        m68k_charge(4);
    }
}

struct FiberSnapshot : ::testing::Test {
    void SetUp() override
    {
        bench_reset();
        counter = 0;
        dispatch_install(ROUTINE, counting_routine);
        bench_start(ROUTINE);
        run_cycles = SLICE_CYCLE_CAP; // charges check the budget from the first one
    }
};

TEST_F(FiberSnapshot, RestoringTheStackResumesTheNativeRoutineWhereItWas)
{
    glue_run_game_slice(488);
    ASSERT_GT(counter, 0u);
    std::vector<uint8_t> blob(fiber_snapshot_bound());
    ASSERT_GT(blob.size(), 12u + 320u);
    ASSERT_EQ(fiber_snapshot_save(blob.data(), blob.size()), blob.size());
    const uint32_t at_save = counter;
    glue_run_game_slice(488);
    glue_run_game_slice(488);
    ASSERT_GT(counter, at_save);
    ASSERT_TRUE(fiber_snapshot_load(blob.data(), blob.size()));
    glue_run_game_slice(488);
    // The restored native local continues from its saved value.
    EXPECT_GT(counter, at_save);
    EXPECT_LT(counter, at_save + 200);
}

// The copy of the coroutine record keeps the saved stack pointer and no other host pointer (the
// resumer's stack and the fiber's heap record differ between processes): each is written as
// eight zero bytes whatever the live one holds.
TEST_F(FiberSnapshot, TheRecordCopyHoldsNoHostPointerButTheSavedStackPointer)
{
    glue_run_game_slice(488);
    std::vector<uint8_t> blob(fiber_snapshot_bound());
    const Coroutine& live = *sched.game_fiber->coroutine;
    {
        CoroutinePointersFilled filled(*sched.game_fiber->coroutine);
        ASSERT_EQ(fiber_snapshot_save(blob.data(), blob.size()), blob.size());
    }
    const uint8_t* record = blob.data() + 12 + FIBER_BLOB_HEADER;
    for (const CoroutinePointerField& p : coroutine_pointer_fields) {
        uint64_t saved;
        std::memcpy(&saved, record + p.at, sizeof saved);
        EXPECT_EQ(saved, 0u) << p.name << " written as 0x" << std::hex << saved;
    }
    void* saved_sp;
    std::memcpy(&saved_sp, record + offsetof(Coroutine, context), sizeof saved_sp);
    EXPECT_EQ(saved_sp, live.context);
    EXPECT_EQ(std::memcmp(record + offsetof(Coroutine, stack_size), &live.stack_size, sizeof live.stack_size), 0);
    EXPECT_EQ(std::memcmp(record + offsetof(Coroutine, magic), &live.magic, sizeof live.magic), 0);
    ASSERT_TRUE(fiber_snapshot_load(blob.data(), blob.size()));
    const uint32_t at_load = counter;
    glue_run_game_slice(488);
    EXPECT_GT(counter, at_load) << "the fiber runs on from the loaded copy";
}

TEST_F(FiberSnapshot, RefusesForeignOrDamagedBlobs)
{
    glue_run_game_slice(488);
    std::vector<uint8_t> good(fiber_snapshot_bound());
    ASSERT_EQ(fiber_snapshot_save(good.data(), good.size()), good.size());
    EXPECT_EQ(fiber_snapshot_save(good.data(), good.size() - 1), 0u);
    struct Case {
        const char* what;
        size_t at;
        uint8_t xor_value;
    } cases[] = {
        {"magic", 12, 0x01},
        {"version", 16, 0x02},
        {"another stack begin", 20 + 1, 0x10},
        {"context size", 52, 0x01},
        {"frame top outside the stack", 3, 0x40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] ^= c.xor_value;
        EXPECT_FALSE(fiber_snapshot_load(bad.data(), bad.size())) << c.what;
    }
    EXPECT_FALSE(fiber_snapshot_load(good.data(), good.size() - 1));
    EXPECT_FALSE(fiber_snapshot_load(good.data(), 11));
    // Without a fiber blob only a null frame top is taken.
    uint8_t empty[12] = {};
    EXPECT_TRUE(fiber_snapshot_load(empty, sizeof empty));
    empty[0] = 8;
    EXPECT_FALSE(fiber_snapshot_load(empty, sizeof empty));
}

// Routines a saved frame may name, each its own function (the table is searched by routine).
uint32_t tail_ran;
template <uint32_t Address>
void tail_routine()
{
    tail_ran = Address;
    for (;;)
        m68k_charge(4);
}

NativeRoutine pending_tail;
uint32_t pending_address;

// Asks for a direct tail call to the pending routine, then runs on for a few slices before it
// returns to it: while it runs, the fiber's frame names that routine.
void asking_routine()
{
    dispatch_frame_push(pending_address, pending_tail);
    for (int i = 0; i < 1000; ++i)
        m68k_charge(4);
}

// A saved fiber whose frame names a routine of the dispatch table loads, wherever the routine's
// row lies: the first row, one inside, the last (the highest address). The loaded fiber runs on
// into that routine.
TEST(FiberSnapshotTable, AFrameNamingAnyRowOfTheTableLoads)
{
    constexpr uint32_t FIRST = 0x000200, INSIDE = 0x004000, LAST = 0x3FFF00;
    const struct {
        const char* what;
        uint32_t address;
        NativeRoutine native;
    } cases[] = {
        {"the first row", FIRST, tail_routine<FIRST>},
        {"a row inside", INSIDE, tail_routine<INSIDE>},
        {"the last row", LAST, tail_routine<LAST>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench_reset();
        dispatch_install(ROUTINE, asking_routine);
        dispatch_install(FIRST, tail_routine<FIRST>);
        dispatch_install(INSIDE, tail_routine<INSIDE>);
        dispatch_install(LAST, tail_routine<LAST>);
        ASSERT_EQ(dispatch_table_size(), 4u);
        ASSERT_EQ(dispatch_table_rows()[0].address, FIRST);
        ASSERT_EQ(dispatch_table_rows()[3].address, LAST);
        pending_tail = c.native;
        pending_address = c.address;
        tail_ran = 0;
        bench_start(ROUTINE);
        run_cycles = SLICE_CYCLE_CAP;
        glue_run_game_slice(488);
        ASSERT_NE(dispatch_frame_top, nullptr);
        ASSERT_EQ(dispatch_frame_top->native, c.native) << "the frame names the routine when saved";
        std::vector<uint8_t> blob(fiber_snapshot_bound());
        ASSERT_EQ(fiber_snapshot_save(blob.data(), blob.size()), blob.size());
        for (int i = 0; i < 20 && tail_ran == 0; ++i)
            glue_run_game_slice(488);
        ASSERT_EQ(tail_ran, c.address) << "the routine ran before the load";
        tail_ran = 0;
        const char* refusal = fiber_snapshot_refusal(blob.data(), blob.size());
        EXPECT_TRUE(refusal == nullptr) << refusal;
        ASSERT_TRUE(fiber_snapshot_load(blob.data(), blob.size()));
        for (int i = 0; i < 20 && tail_ran == 0; ++i)
            glue_run_game_slice(488);
        EXPECT_EQ(tail_ran, c.address) << "the loaded fiber runs into it";
    }
}

} // namespace
