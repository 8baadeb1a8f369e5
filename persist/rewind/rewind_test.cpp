/*
 * Tests the rewind history against a tiny fake machine, then once against the real machine
 * sections. The fixture installs a section table whose state is a counter and a block filled from
 * it, so the counter value after a restore shows which capture came back. Tests present frames,
 * then compare the history's own order of keys with the keys in the ring's slots, since the two
 * must hold the same captures. Everything runs on the one global rewind_history, so each test sets
 * it up and shuts it down again.
 */
#include "persist/rewind/rewind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/rb_state.h"
#include "runtime/cpu/m68k.h"
#include "runtime/testing/machine_bench.h"

namespace {

// A machine of two values: a counter (row "exec") and a bulk block (row "game") whose size the
// test chooses; its bytes carry the counter's low byte. The other rows are empty.
uint32_t counter = 0;
// The budget test raises this to tens of MiB; SetUp puts it back to 64 bytes.
uint64_t bulk_size = 64;
// Makes the counter row refuse, so a restore fails before this fake machine has changed.
bool refuse_loads = false;
// Makes the bulk row refuse, so a restore fails when the counter has already been overwritten.
bool refuse_bulk = false;

// A null buffer asks for the size needed; a buffer that is too small yields 0, which is also what
// an empty row reports.
size_t save_counter(void* buffer, size_t capacity)
{
    if (!buffer)
        return 4;
    if (capacity < 4)
        return 0;
    std::memcpy(buffer, &counter, 4);
    return 4;
}

bool load_counter(const void* payload, size_t length)
{
    if (refuse_loads || length != 4)
        return false;
    std::memcpy(&counter, payload, 4);
    return true;
}

size_t save_bulk(void* buffer, size_t capacity)
{
    if (!buffer)
        return bulk_size;
    if (capacity < bulk_size)
        return 0;
    std::memset(buffer, static_cast<int>(counter & 0xFF), bulk_size);
    return bulk_size;
}

// The first byte must match the counter, so this row only loads after the "exec" row of the same
// snapshot. A block paired with another capture's counter is refused unless their low bytes agree.
bool load_bulk(const void* payload, size_t length)
{
    return !refuse_bulk && length == bulk_size && static_cast<const uint8_t*>(payload)[0] == (counter & 0xFF);
}

size_t save_none(void*, size_t) { return 0; }
bool load_none(const void*, size_t length) { return length == 0; }

// The order matters: "exec" stands before "game" because load_bulk checks its block against the
// counter that load_counter has just set.
const SnapshotSection rows[RB_SECTION_COUNT] = {
    {"exec", 0, save_counter, load_counter, rb_digest_default}, {"cpu", 1, save_none, load_none, rb_digest_default},
    {"sched", 2, save_none, load_none, rb_digest_default},      {"ram", 3, save_none, load_none, rb_digest_default},
    {"machine", 4, save_none, load_none, rb_digest_default},    {"fm", 7, save_none, load_none, rb_digest_default},
    {"psg", 8, save_none, load_none, rb_digest_default},        {"evq", 9, save_none, load_none, rb_digest_default},
    {"input", 10, save_none, load_none, rb_digest_default},     {"game", 11, save_bulk, load_bulk, rb_digest_default},
};

// Each pixel encodes its own position, x above bit 12 and y below, so a sample from the wrong
// place is noticed. The padding beyond w keeps 0x00ABCDEF, which would need x = 2748 and so
// matches no pixel of the pictures used here; mixing up pitch and width therefore shows.
std::vector<uint32_t> frame(int w, int h, int pitch)
{
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * h, 0x00ABCDEFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * pitch + x] = static_cast<uint32_t>(x << 12 | y); // alpha 0
    return px;
}

struct Rewind : ::testing::Test {
    std::vector<uint32_t> picture = frame(320, 224, 320);
    void SetUp() override
    {
        rb_state_set_sections(rows);
        counter = 0;
        bulk_size = 64;
        refuse_loads = false;
        refuse_bulk = false;
        // The thumbnail is global and outlives a test. A finished thumbnail has opaque pixels, so
        // a zero left here proves that none was made.
        std::memset(rewind_history.thumbnail, 0, sizeof rewind_history.thumbnail);
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        // Shutdown comes before the capture of stderr ends, so that what it logs stays out of the
        // test output.
        rewind_shutdown();
        testing::internal::GetCapturedStderr();
    }
    // `n` presented frames; the counter counts them.
    void present(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Counting before the capture makes the n-th frame's snapshot hold n: with interval 2,
            // key 3 holds 6.
            ++counter;
            rewind_capture(picture.data(), 320, 224, 320);
        }
    }
    std::vector<uint32_t> history_keys()
    {
        std::vector<uint32_t> k;
        // Goes from the largest step back to 0, which gives the keys from oldest to newest.
        for (int s = rewind_history.count - 1; s >= 0; --s)
            k.push_back(rewind_entry(s)->key);
        return k;
    }
    std::vector<uint32_t> ring_keys()
    {
        std::vector<uint32_t> k;
        const SnapshotRing* ring = rewind_history.ring;
        for (uint32_t i = 0; i < ring->capacity; ++i)
            if (ring->slots[i].used)
                k.push_back(ring->slots[i].key);
        // Slot order says nothing about age once slots are reused, so the keys are sorted before
        // they are compared.
        std::sort(k.begin(), k.end());
        return k;
    }
};

TEST(RewindConfig, SettingsAndEnvironment)
{
    // Static because a lambda that converts to a plain function pointer cannot capture; it can
    // still use a static local.
    static std::map<std::string, std::string> env;
    const RewindEnvLookup lookup = [](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    struct Case {
        std::map<std::string, std::string> env;
        int enabled, depth, interval;
        RewindConfig want;
    };
    // Each row lists the variables, the three settings and the expected result. Clamping comes
    // after the overrides, so "9999" becomes 240 and "-5" becomes 1. "junk" ends at the minimum
    // depth 4 instead of keeping the setting 60, while an empty string keeps the setting. "1"
    // cannot enable what the settings disable.
    const Case cases[] = {
        {{}, 1, 60, 6, {true, 60, 6}},
        {{}, 7, 500, 0, {true, 240, 1}},
        {{}, 1, 2, 61, {true, 4, 60}},
        {{{"TANDREL_REWIND", "0"}}, 1, 60, 6, {false, 60, 6}},
        {{{"TANDREL_REWIND", "0ff"}}, 1, 60, 6, {false, 60, 6}},
        {{{"TANDREL_REWIND", "1"}}, 0, 60, 6, {false, 60, 6}},
        {{{"TANDREL_REWIND", ""}}, 1, 60, 6, {true, 60, 6}},
        {{{"TANDREL_REWIND_DEPTH", "10"}, {"TANDREL_REWIND_INTERVAL", "3"}}, 1, 60, 6, {true, 10, 3}},
        {{{"TANDREL_REWIND_DEPTH", ""}, {"TANDREL_REWIND_INTERVAL", ""}}, 1, 30, 2, {true, 30, 2}},
        {{{"TANDREL_REWIND_DEPTH", "9999"}, {"TANDREL_REWIND_INTERVAL", "-5"}}, 1, 60, 6, {true, 240, 1}},
        {{{"TANDREL_REWIND_INTERVAL", "0"}}, 1, 60, 6, {true, 60, 1}},
        {{{"TANDREL_REWIND_DEPTH", "junk"}}, 1, 60, 6, {true, 4, 6}},
    };
    ::setenv("TANDREL_REWIND", "0", 1);
    // These two checks go through the real process environment; the table below uses the map
    // instead.
    EXPECT_FALSE(rewind_config(1, 60, 6, rewind_process_env).enabled);
    ::unsetenv("TANDREL_REWIND");
    EXPECT_TRUE(rewind_config(1, 60, 6, rewind_process_env).enabled);
    for (const Case& c : cases) {
        env = c.env;
        const RewindConfig got = rewind_config(c.enabled, c.depth, c.interval, lookup);
        EXPECT_EQ(got.enabled, c.want.enabled) << c.depth << "/" << c.interval;
        EXPECT_EQ(got.depth, c.want.depth) << c.depth << "/" << c.interval;
        EXPECT_EQ(got.interval, c.want.interval) << c.depth << "/" << c.interval;
    }
}

TEST_F(Rewind, SetUpReportsAndOffMeansNoRing)
{
    rewind_setup({true, 60, 6});
    EXPECT_NE(rewind_history.ring, nullptr);
    EXPECT_EQ(rewind_history.ring->capacity, 60u);
    // A second setup drops the first history, which logs the shutdown line checked below. With no
    // captures held, the bytes are those of the entries alone, counted for the full depth: 60 *
    // 46112 = 2766720.
    rewind_setup({false, 60, 6});
    EXPECT_EQ(rewind_history.ring, nullptr);
    present(30);
    EXPECT_EQ(rewind_history.count, 0);
    // The picture's first pixel is 0 and gains opaque alpha in the thumbnail, so this value
    // differs from the zero that SetUp left.
    EXPECT_EQ(rewind_history.thumbnail[0], 0xFF000000u); // the thumbnail is still made
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[rewind] 60 snapshots, interval 6 (6.0 seconds)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[rewind] shutdown: 0 snapshots retained, 2766720 guest/presentation/thumbnail bytes\n"),
              std::string::npos)
        << log;
    // TearDown ends a stderr capture, so a new one must be running after the log has been read.
    testing::internal::CaptureStderr();
}

TEST_F(Rewind, OldestCaptureIsReplacedOnceTheDepthIsReached)
{
    rewind_setup({true, 4, 6});
    // With interval 6, 23 frames give captures at 6, 12 and 18; the 24th frame brings the fourth
    // and fills the depth.
    present(23);
    EXPECT_EQ(rewind_history.count, 3);
    present(1);
    EXPECT_EQ(rewind_history.count, 4);
    EXPECT_EQ(history_keys(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(rewind_entry(0)->snapshot_size, rb_state_size());
    EXPECT_EQ(rewind_history.retained_bytes, 4 * rb_state_size());
    // Frame 30 makes key 5, which takes the place of key 1 in both the entries and the ring. The
    // retained bytes must lose the old snapshot as they gain the new one.
    present(6);
    EXPECT_EQ(rewind_history.count, 4);
    EXPECT_EQ(history_keys(), (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(ring_keys(), (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(rewind_history.retained_bytes, 4 * rb_state_size());
    EXPECT_EQ(rewind_history_bytes(), 4 * rb_state_size() + 4 * sizeof(RewindEntry));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[rewind] snapshot size 124 bytes; full ring about 0.0 MiB\n"), std::string::npos) << log;
    // This line reflects the first capture: one snapshot of 124 bytes plus all four entries, 124 +
    // 4 * 46112 = 184572.
    EXPECT_NE(log.find("[rewind] local presentation 0 bytes; retained history 184572 bytes; budget 128 MiB (plus one "
                       "capture spare)\n"),
              std::string::npos)
        << log;
    testing::internal::CaptureStderr();
}

TEST_F(Rewind, BudgetEvictsOldestButNeverTheNewest)
{
    struct Case {
        uint64_t snapshot_mib;
        int held;
    };
    // Three snapshots of 44 MiB would need 132 MiB, so two stay; two of 70 MiB would need 140, so
    // one stays. The depth of 4 is never reached, which leaves the budget as the only cause of
    // eviction.
    const Case cases[] = {{44, 2}, {70, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot_mib);
        bulk_size = c.snapshot_mib << 20;
        rewind_setup({true, 4, 1});
        present(3);
        EXPECT_EQ(rewind_history.count, c.held);
        EXPECT_EQ(rewind_entry(0)->key, 3u);
        // An evicted capture must leave the ring too, or its memory would stay in use without
        // being counted.
        EXPECT_EQ(rewind_history.ring->used, static_cast<uint32_t>(c.held));
        EXPECT_LE(rewind_history_bytes(), REWIND_BUDGET_BYTES);
        EXPECT_EQ(rewind_history.retained_bytes, static_cast<uint64_t>(c.held) * rb_state_size());
        rewind_shutdown();
    }
}

TEST_F(Rewind, RestoreGoesBackAndDropsTheNewerCaptures)
{
    rewind_setup({true, 8, 2});
    present(10); // captures at frames 2, 4, 6, 8, 10 with keys 1..5
    ASSERT_EQ(history_keys(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    const uint64_t one = rb_state_size();

    // Two steps back from key 5 is key 3, taken at frame 6. Keys 4 and 5 are dropped from the
    // entries and from the ring.
    ASSERT_TRUE(rewind_restore(2));
    EXPECT_EQ(counter, 6u); // the machine of key 3
    EXPECT_EQ(rewind_history.count, 3);
    EXPECT_EQ(history_keys(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(ring_keys(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(rewind_history.retained_bytes, 3 * one);
    // The serial falls back with the history, so the next capture takes key 4 again and the keys
    // stay consecutive.
    EXPECT_EQ(rewind_history.serial, 3u);

    present(1);
    EXPECT_EQ(rewind_history.count, 3); // the interval counts from the restore
    present(1);
    EXPECT_EQ(history_keys(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ring_keys(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(Rewind, FailedRestoreLeavesTheHistory)
{
    rewind_setup({true, 8, 1});
    present(4);
    // With four captures the valid steps are 0 to 3, so 4 is just past the oldest.
    EXPECT_FALSE(rewind_restore(4));
    EXPECT_FALSE(rewind_restore(-1));
    refuse_loads = true;
    EXPECT_FALSE(rewind_restore(1));
    refuse_loads = false;
    // Refused after the counter row was loaded: the machine goes back to where it was.
    counter = 77;
    refuse_bulk = true;
    EXPECT_FALSE(rewind_restore(2));
    EXPECT_EQ(counter, 77u);
    refuse_bulk = false;
    EXPECT_EQ(history_keys(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ring_keys(), (std::vector<uint32_t>{1, 2, 3, 4}));
    // Restoring the newest capture discards nothing, but still brings the counter back from 77 to
    // 4.
    ASSERT_TRUE(rewind_restore(0));
    EXPECT_EQ(counter, 4u);
    EXPECT_EQ(rewind_history.count, 4);

    rewind_reset();
    EXPECT_EQ(rewind_history.count, 0);
    EXPECT_EQ(rewind_history.retained_bytes, 0u);
    EXPECT_EQ(rewind_history.ring->used, 0u);
    EXPECT_FALSE(rewind_restore(0));
    present(1);
    // A reset also restarts the keys, so the first capture after it has key 1.
    EXPECT_EQ(history_keys(), std::vector<uint32_t>{1});
}

TEST_F(Rewind, OpenMenuAndBadFramesCaptureNothing)
{
    rewind_setup({true, 4, 1});
    rewind_history.menu_mode = 1;
    present(3);
    EXPECT_EQ(rewind_history.count, 0);
    // The menu flag is global, and it must be 0 here so that the calls below are refused for their
    // own arguments: no pixels, a pitch smaller than the width, and zero sizes.
    rewind_history.menu_mode = 0;
    rewind_capture(nullptr, 320, 224, 320);
    rewind_capture(picture.data(), 320, 224, 319);
    rewind_capture(picture.data(), 0, 224, 320);
    rewind_capture(picture.data(), 320, 0, 320);
    EXPECT_EQ(rewind_history.count, 0);
    EXPECT_EQ(rewind_history.thumbnail[0], 0u); // never made
}

// Thumbnail geometry: the picture scaled to fit 128 x 90, centred, on opaque black.
TEST_F(Rewind, ThumbnailsFitAndCentre)
{
    struct Case {
        int w, h, pitch;
        int cols, rows; // picture area in the thumbnail
    };
    // The sizes round down: 320 x 224 at width 128 gives 89.6 rows, so 89; 256 x 224 at height 90
    // gives 102.8 columns, so 102. The 300 pitch has padding to skip, and 640 x 8 shrinks to a
    // single row.
    const Case cases[] = {{320, 224, 320, 128, 89}, {256, 224, 256, 102, 90}, {256, 224, 300, 102, 90},
                          {320, 448, 320, 64, 90}, {640, 8, 640, 128, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const std::vector<uint32_t> px = frame(c.w, c.h, c.pitch);
        // No rewind_setup is needed here, as the thumbnail is made even while rewind is off.
        rewind_capture(px.data(), c.w, c.h, c.pitch);
        const int top = (REWIND_THUMB_H - c.rows) / 2, left = (REWIND_THUMB_W - c.cols) / 2;
        int mismatches = 0;
        for (int ty = 0; ty < REWIND_THUMB_H; ++ty)
            for (int tx = 0; tx < REWIND_THUMB_W; ++tx) {
                // Position inside the scaled picture; outside it the border stays black. Sampling
                // takes the nearest source pixel, rounded down: for 320 x 224, row 88 reads source
                // row 88 * 224 / 89 = 221.
                const int i = ty - top, k = tx - left;
                uint32_t want = 0xFF000000u;
                if (i >= 0 && i < c.rows && k >= 0 && k < c.cols)
                    want = px[static_cast<size_t>(i * c.h / c.rows) * c.pitch + k * c.w / c.cols] | 0xFF000000u;
                // Counting gives one failure per picture instead of up to 11520.
                mismatches += rewind_history.thumbnail[ty * REWIND_THUMB_W + tx] != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
    // 320 x 224: one black row at the bottom; 256 x 224: 13 black columns each side.
    const std::vector<uint32_t> wide = frame(320, 224, 320);
    rewind_capture(wide.data(), 320, 224, 320);
    EXPECT_EQ(rewind_history.thumbnail[89 * 128 + 64], 0xFF000000u);
    EXPECT_NE(rewind_history.thumbnail[88 * 128 + 64], 0xFF000000u);
    const std::vector<uint32_t> narrow = frame(256, 224, 256);
    rewind_capture(narrow.data(), 256, 224, 256);
    // The picture covers columns 13 to 114. Row 45 is used because the source pixel at 0, 0 is
    // itself black and could not be told from the border.
    EXPECT_EQ(rewind_history.thumbnail[45 * 128 + 12], 0xFF000000u);
    EXPECT_NE(rewind_history.thumbnail[45 * 128 + 13], 0xFF000000u);
    EXPECT_NE(rewind_history.thumbnail[45 * 128 + 114], 0xFF000000u);
    EXPECT_EQ(rewind_history.thumbnail[45 * 128 + 115], 0xFF000000u);
}

TEST(RewindMachine, RestoresWorkRamOfTheChosenCapture)
{
    bench_reset();
    // Replaces whatever table the fixture's tests installed, so the snapshots now cover the real
    // machine.
    rb_state_install_machine_sections();
    testing::internal::CaptureStderr();
    rewind_setup({true, 4, 1});
    const std::vector<uint32_t> px = frame(256, 224, 256);
    for (uint8_t v = 1; v <= 3; ++v) {
        work_ram[0x1234] = v;
        rewind_capture(px.data(), 256, 224, 256);
    }
    ASSERT_EQ(rewind_history.count, 3);
    work_ram[0x1234] = 0x55;
    // One step back from the third capture is the second, where the byte was 2; neither 3 nor the
    // later 0x55 may survive.
    ASSERT_TRUE(rewind_restore(1));
    EXPECT_EQ(work_ram[0x1234], 2);
    EXPECT_EQ(rewind_history.count, 2);
    rewind_shutdown();
    testing::internal::GetCapturedStderr();
}

} // namespace
