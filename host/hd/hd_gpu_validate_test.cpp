/*
 * Checks the parts of the GPU renderer that need neither a window nor a GL context: job
 * validation, target size fitting and null arguments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "host/hd/hd_gpu.h"

namespace {

TEST(HdGpuValidate, RefusesMalformedJobs)
{
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<HdJobBody, Free> job(static_cast<HdJobBody*>(std::calloc(1, sizeof(HdJobBody))));
    ASSERT_NE(job, nullptr);
    // Builds a two-line job that touches a limit without passing it: the span starts at 312 and is
    // 8 pixels wide, so it ends at 320, the line width.
    auto reset = [&] {
        std::memset(job.get(), 0, sizeof(HdJobBody));
        job->valid = 1;
        job->width = 320;
        job->height = job->committed_lines = 2;
        for (unsigned y = 0; y < 2; ++y) {
            job->lines[y][HD_LINE_WIDTH] = 320;
            job->lines[y][HD_LINE_ACTIVE_WIDTH] = 320;
            job->lines[y][HD_LINE_OPERATORS] = y * 64;
        }
        job->spans_used = 1;
        job->spans[0] = HdSpan{312, 5, 8, 0xFF0030};
        job->lines[1][HD_LINE_A_FIRST + 1] = 1;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool ok;
    } cases[] = {
        {"well formed", [] {}, true},
        {"abandoned", [&] { job->valid = 0; }, false},
        {"fewer committed lines than the height", [&] { job->committed_lines = 1; }, false},
        {"width 513", [&] { job->width = 513; }, false},
        {"line width differs", [&] { job->lines[1][HD_LINE_WIDTH] = 256; }, false},
        {"palette index 1024", [&] { job->lines[0][HD_LINE_PALETTE] = 1024; }, false},
        {"span range past spans used", [&] { job->lines[1][HD_LINE_A_FIRST + 1] = 2; }, false},
        {"span past the line", [&] { job->spans[0].x = 313; }, false},
        {"span of 9 pixels", [&] { job->spans[0].shape = 9; }, false},
        {"palette base above 240", [&] { job->spans[0].paint = 0xFF0100 | 0xF1; }, false},
        {"operators past the table", [&] { job->lines[1][HD_LINE_OPERATORS] = 30720 - 39; }, false},
    };
    for (const Case& c : cases) {
        // Starts from the well formed job again, so a refusal can come only from the case's own
        // change.
        reset();
        c.change();
        EXPECT_EQ(hd_gpu_validate_job(*job), c.ok) << c.name;
    }
}

TEST(HdGpuValidate, TargetSizeIsHalvedUntilItFits)
{
    // 16000 x 16000 x 4 bytes is 1,024,000,000, above the 536,870,912 of 512 MiB; one halving
    // gives 256,000,000. A side of 3 goes to 2 and then 1, since halves round up.
    struct Case {
        unsigned w, h, max, want_w, want_h;
    } cases[] = {
        {5120, 3840, 4096, 2560, 1920},
        {640, 448, 4096, 640, 448},
        {16000, 16000, 16384, 8000, 8000}, // fits the texture size but not 512 MiB
        {3, 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        unsigned w = c.w, h = c.h;
        hd_gpu_fit_target(w, h, c.max);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
}

TEST(HdGpuValidate, NoContextDrawsNothing)
{
    EXPECT_EQ(hd_gpu_draw_frame(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(hd_gpu_init(nullptr, nullptr), nullptr);
}

} // namespace
