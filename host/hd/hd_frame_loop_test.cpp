/*
 * Runs one random scene through run_frame, then checks the result in two ways: the acquired job
 * must compose to the same pixels as the presented framebuffer, and sampled pixels of the HD frame
 * must match it at scale 2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/present/present.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/hd/hd_job.h"
#include "runtime/hd/hd_test_scene.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"

namespace {

// A whole frame through the scheduler and the presentation's line sink: the job is published and
// its reference composition is the presented framebuffer; the HD frame holds the lines upscaled.
TEST(HdFrameLoop, SchedulerFrameFeedsTheJobAndTheHdFrame)
{
    ASSERT_TRUE(presentation_init());
    ASSERT_TRUE(hd_jobs_init(true));
    ASSERT_TRUE(hd_frame_init());
    // A job left by an earlier test would otherwise be the one acquired below.
    hd_job_drop();
    HdRandomScene r(7);
    r.fill(machine.vdp, false);
    machine.vdp.regs[0] &= ~0x10u; // no line interrupts
    hd_test_load_table(machine.vdp);
    hd_scale = 2;
    hd_margin_columns = 0;
    hd_line_composer = nullptr;
    run_frame_hd_requested = true;
    LineSink sink = presentation_line_sink;
    run_frame(line_hook_trampoline, &sink, nullptr);
    run_frame_hd_requested = false;

    // Bit 0 of register 12 selects the wide mode, 320 pixels instead of 256.
    const unsigned width = (machine.vdp.regs[12] & 1) ? 320 : 256, height = hd_test_frame_height(machine.vdp);
    HdJob* job = hd_job_acquire(width, height);
    ASSERT_NE(job, nullptr);
    // Rows are 512 pixels apart here but PRESENT_PITCH apart in the framebuffer, so they are
    // compared one by one.
    std::vector<uint32_t> composed(512 * 480);
    ASSERT_TRUE(hd_job_reference_compose(job->body, composed.data(), 512));
    for (unsigned y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(&composed[y * 512], &presentation_buffers->framebuffer[y * PRESENT_PITCH], width * 4), 0)
            << "line " << y;
    hd_job_release(job);

    EXPECT_EQ(hd_frame->width, 2 * width);
    EXPECT_EQ(hd_frame->height, 2 * height);
    for (unsigned y : {0u, 100u, height - 1})
        for (unsigned x : {0u, 77u, width - 1}) {
            const uint32_t want = presentation_buffers->framebuffer[y * PRESENT_PITCH + x];
            // Reads the lower right pixel of the 2x2 block: x 77, y 100 lands on row 201, column
            // 155.
            EXPECT_EQ(hd_frame->pixels[(2 * y + 1) * HD_ROW_PIXELS + 2 * x + 1], want) << x << "," << y;
        }
    // The scale is global, so it is put back for tests that run later.
    hd_scale = 0;
    hd_job_drop();
}

} // namespace
