/*
 * Draws randomly generated HD frame jobs with the OpenGL renderer and compares the pixels read
 * back with those of hd_job_reference_compose. The fixture opens a hidden window, an SDL renderer
 * and the HdGpu; its record() turns a seed into a captured job, which a test draws, reads back and
 * releases. Further tests cover the scale limits, colour tables, log, capture and CSV output, and
 * the fallback to native drawing when the GL context is not the expected one. Where there is no
 * video device or no OpenGL 3 renderer, the tests skip instead of failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/hd/hd_gpu.h"
#include "host/present/present.h"
#include "runtime/hd/hd_test_scene.h"
#include "runtime/vdp/line_table.h"
#include "runtime/vdp/render.h"

namespace {

// SetUp builds the members in dependency order, each only if the one before it exists, and
// TearDown destroys them in reverse. A skip in SetUp still runs TearDown, so the null defaults
// tell it which handles were never made.
struct Gl : ::testing::Test {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* presentation = nullptr;
    HdGpu* gpu = nullptr;
    // Shared by the tests of the fixture; record() refills it from the seed before rendering.
    static VdpState v;

    void SetUp() override
    {
        // Both variables are set ahead of hd_gpu_init. Frame 1 is the one compared with the CPU
        // reference, so the first draw of a test also logs a verification line.
        setenv("GENESIS_HD_VERIFY_AT", "1", 1);
        setenv("GENESIS_HD_TIMINGS", timings_path().c_str(), 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no video device (" << SDL_GetError() << "); run under a virtual X server";
        window = SDL_CreateWindow("hd", 0, 0, 320, 224, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (renderer)
            presentation =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 224);
        if (presentation)
            gpu = hd_gpu_init(renderer, presentation);
        if (!gpu)
            GTEST_SKIP() << "no OpenGL 3 renderer: " << SDL_GetError();
        ASSERT_TRUE(hd_jobs_init(true));
        hd_job_drop();
    }
    void TearDown() override
    {
        hd_job_drop();
        hd_gpu_shutdown(gpu);
        if (presentation)
            SDL_DestroyTexture(presentation);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        // The environment belongs to the process, so values left here would still be seen by the
        // tests that run next.
        unsetenv("GENESIS_HD_VERIFY_AT");
        unsetenv("GENESIS_HD_TIMINGS");
    }
    static std::string timings_path() { return ::testing::TempDir() + "hd_gpu_timings.csv"; }

    // Renders a whole random frame line by line, capturing each line's palette right after its
    // render, then acquires the finished job. The caller checks for null and releases the job.
    HdJob* record(uint32_t seed)
    {
        HdRandomScene r(seed);
        r.fill(v, true);
        // Seeds divisible by 5 turn the plane B diagnostic on; seeds 5 and 10 bring it into the
        // twelve-seed comparison.
        vdp_render_settings.plane_b_diagnostic = seed % 5 == 0;
        hd_test_load_table(v);
        ScanlineIndices out;
        for (unsigned line = 0; line < hd_test_frame_height(v); ++line) {
            vdp_render_line(v, line, out);
            hd_job_capture_palette(line, argb_line_table);
        }
        // The settings are global, so the defaults return before anything else renders.
        vdp_render_settings = VdpRenderSettings{};
        return hd_job_acquire(0, 0);
    }
};
VdpState Gl::v;

TEST_F(Gl, DrawnFramesEqualTheReference)
{
    hd_gpu_set_scale(gpu, 2);
    // The reference is written with a fixed stride of 512 pixels and has room for 480 lines; the
    // read-back buffer is twice that in both directions to match scale 2.
    std::vector<uint32_t> ref(512 * 480), back(1024 * 960);
    ::testing::internal::CaptureStderr();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        HdJob* job = record(seed);
        ASSERT_NE(job, nullptr);
        const unsigned w = job->body.width, h = job->body.height;
        SDL_Texture* t = hd_gpu_draw_frame(gpu, &job->body, nullptr);
        ASSERT_NE(t, nullptr) << "seed " << seed;
        EXPECT_EQ(hd_gpu_draw_frame(gpu, &job->body, nullptr), t) << "a drawn job is not drawn again";
        ASSERT_TRUE(hd_job_reference_compose(job->body, ref.data(), 512));
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        ASSERT_EQ(unsigned(tw), 2 * w);
        ASSERT_EQ(unsigned(th), 2 * h);
        // SDL_RenderReadPixels reads the current render target, so the drawn texture becomes the
        // target first and the default one is restored afterwards. A pitch of tw * 4 packs the
        // rows tightly, hence the index y * tw + x below.
        ASSERT_EQ(SDL_SetRenderTarget(renderer, t), 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, back.data(), tw * 4), 0);
        SDL_SetRenderTarget(renderer, nullptr);
        unsigned long long mismatches = 0;
        // At scale 2 each reference pixel covers a 2x2 block: target pixel (5, 3) must equal
        // reference pixel (2, 1). All differences are counted, but the post-increment lets only
        // the first one add a failure message.
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                if (back[size_t(y) * unsigned(tw) + unsigned(x)] != ref[size_t(y / 2) * 512 + unsigned(x / 2)] &&
                    mismatches++ == 0)
                    ADD_FAILURE() << "seed " << seed << " at " << x << "," << y << std::hex << ": "
                                  << back[size_t(y) * unsigned(tw) + unsigned(x)] << " want "
                                  << ref[size_t(y / 2) * 512 + unsigned(x / 2)];
        EXPECT_EQ(mismatches, 0u) << "seed " << seed;
        hd_job_release(job);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[HD_VERIFY] frame=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("mismatches=0 "), std::string::npos) << log;
    // Zero also proves that a comparison took place, as -1 would mean none.
    EXPECT_EQ(hd_gpu_last_mismatches(gpu), 0);
}

// A frame that changes only lines 205-223. The rows texture holds 1024 texels of 4 words a row,
// 4096 words or 204.8 lines of 20: these lines' words, 4100-4479, lie in its second row alone,
// the one row the second frame uploads. Each becomes its margin colour from edge to edge.
TEST_F(Gl, AFrameChangingOnlyLaterLinesEqualsTheReference)
{
    hd_gpu_set_scale(gpu, 1);
    HdJob* job = record(1);
    ASSERT_NE(job, nullptr);
    ::testing::internal::CaptureStderr();
    // Draws the unmodified frame first, so that the second draw has an earlier state to differ
    // from.
    ASSERT_NE(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
    HdJobBody& body = job->body;
    ASSERT_GE(body.height, 224u);
    // With no left margin and no active width, nothing but margin is left on the line. The colour
    // index y - 200 runs from 5 to 23, so each of these lines asks for a different palette entry.
    for (unsigned y = 205; y < 224; ++y) {
        body.lines[y][HD_LINE_LEFT_MARGIN] = 0;
        body.lines[y][HD_LINE_ACTIVE_WIDTH] = 0;
        body.lines[y][HD_LINE_MARGIN_COLOUR] = y - 200;
    }
    // A job already drawn is not drawn again, so the edited body needs a new serial to count as
    // another frame.
    ++body.serial;
    SDL_Texture* t = hd_gpu_draw_frame(gpu, &body, nullptr);
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    const unsigned w = body.width, h = body.height;
    std::vector<uint32_t> ref(512 * 480), back(size_t(w) * h);
    ASSERT_TRUE(hd_job_reference_compose(body, ref.data(), 512));
    ASSERT_EQ(SDL_SetRenderTarget(renderer, t), 0);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, back.data(), int(w * 4)), 0);
    SDL_SetRenderTarget(renderer, nullptr);
    for (unsigned y = 205; y < 224; ++y) {
        const uint32_t margin = body.palettes[body.lines[y][HD_LINE_PALETTE]][y - 200];
        EXPECT_EQ(std::count(&back[size_t(y) * w], &back[size_t(y) * w] + w, margin), long(w)) << "line " << y;
    }
    // The whole frame is compared, so the lines left alone must also have kept their contents from
    // the first draw.
    unsigned long long mismatches = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            if (back[size_t(y) * w + x] != ref[size_t(y) * 512 + x] && mismatches++ == 0)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << back[size_t(y) * w + x] << " want "
                              << ref[size_t(y) * 512 + x];
    EXPECT_EQ(mismatches, 0u);
    hd_job_release(job);
}

// Reads the drawn texture, lets SDL copy it to a second target of equal size, and reads that too.
// GL state left changed by the shader draw, or a shifted or filtered copy, would make the two
// differ.
TEST_F(Gl, SdlDrawsNormallyAfterAFrame)
{
    hd_gpu_set_scale(gpu, 1);
    HdJob* job = record(6);
    ASSERT_NE(job, nullptr);
    SDL_Texture* t = hd_gpu_draw_frame(gpu, &job->body, nullptr);
    ASSERT_NE(t, nullptr);
    const int w = int(job->body.width), h = int(job->body.height);
    SDL_Texture* copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    ASSERT_NE(copy, nullptr);
    std::vector<uint32_t> a(size_t(w) * unsigned(h)), b(a.size());
    ASSERT_EQ(SDL_SetRenderTarget(renderer, t), 0);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, a.data(), w * 4), 0);
    ASSERT_EQ(SDL_SetRenderTarget(renderer, copy), 0);
    ASSERT_EQ(SDL_RenderCopy(renderer, t, nullptr, nullptr), 0);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, b.data(), w * 4), 0);
    SDL_SetRenderTarget(renderer, nullptr);
    EXPECT_EQ(a, b) << "the renderer's own copy of the target is exact";
    SDL_DestroyTexture(copy);
    hd_job_release(job);
}

// 65 and 0 lie just outside the accepted range. The same job must then draw at scale 1, so a
// refusal neither disables the renderer nor marks the job as drawn.
TEST_F(Gl, ScaleOutsideOneToSixtyFourRefusesTheDraw)
{
    HdJob* job = record(3);
    ASSERT_NE(job, nullptr);
    hd_gpu_set_scale(gpu, 65);
    EXPECT_EQ(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
    hd_gpu_set_scale(gpu, 0);
    EXPECT_EQ(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
    hd_gpu_set_scale(gpu, 1);
    EXPECT_NE(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
    hd_job_release(job);
}

TEST_F(Gl, ColourModelPalettesAreConverted)
{
    hd_gpu_set_scale(gpu, 1);
    HdJob* job = record(4);
    ASSERT_NE(job, nullptr);
    std::vector<uint32_t> lut(512);
    // Gives each index its own colour: entry 3 is 0xFF003063, and the largest product, 0x2031DF
    // for entry 511, stays clear of the alpha byte.
    for (unsigned i = 0; i < 512; ++i)
        lut[i] = 0xFF000000u | i * 0x1021u;
    SDL_Texture* t = hd_gpu_draw_frame(gpu, &job->body, lut.data());
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> ref(512 * 480), back(320 * 480);
    ASSERT_TRUE(hd_job_reference_compose(job->body, ref.data(), 512));
    const unsigned w = job->body.width;
    ASSERT_EQ(SDL_SetRenderTarget(renderer, t), 0);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, back.data(), int(w * 4)), 0);
    SDL_SetRenderTarget(renderer, nullptr);
    // The reference is composed without the table, so its pixel is converted here before the
    // comparison. Only the top left pixel is checked.
    uint32_t want = ref[0];
    colour_model_convert_row(lut.data(), &ref[0], &want, 1);
    EXPECT_EQ(back[0], want);
    hd_job_release(job);
}

TEST_F(Gl, TimingsAndCaptureFiles)
{
    hd_gpu_set_scale(gpu, 1);
    const std::string png = ::testing::TempDir() + "hd_gpu_capture.png";
    // Removes an older capture, so the file opened below must come from this run.
    std::remove(png.c_str());
    // Set only after SetUp has run hd_gpu_init, so the capture expected below depends on the
    // variable being looked up later, while frames are drawn.
    setenv("GENESIS_HD_CAPTURE", png.c_str(), 1);
    ::testing::internal::CaptureStderr();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        HdJob* job = record(seed);
        ASSERT_NE(job, nullptr);
        EXPECT_NE(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
        hd_job_release(job);
    }
    unsetenv("GENESIS_HD_CAPTURE");
    // The summary line and the CSV come at shutdown, so it runs here, while stderr is still
    // captured. Clearing gpu keeps TearDown from shutting the same object down again.
    hd_gpu_shutdown(gpu);
    gpu = nullptr;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[HD_GPU] frames=3 "), std::string::npos) << log;
    FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "the verified frame is captured";
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // The second byte of the PNG signature is 'P'.
    EXPECT_EQ(sig[1], 'P');
    std::string csv;
    if (FILE* t = std::fopen(timings_path().c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, t))
            csv += line;
        std::fclose(t);
    }
    // A search from position 0 backwards can match only at the start, so this tests that the CSV
    // begins with its header.
    EXPECT_EQ(csv.rfind("frame,scale,width,height,gpu_upload_ns,gpu_draw_ns,upload_bytes,cpu_prepare_ticks\n", 0), 0u)
        << csv;
    // One header line and three records.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << "a record per timed frame:\n" << csv;
    std::remove(png.c_str());
    std::remove(timings_path().c_str());
}

TEST_F(Gl, AnotherCurrentContextFallsBackForGood)
{
    hd_gpu_set_scale(gpu, 1);
    HdJob* job = record(2);
    ASSERT_NE(job, nullptr);
    SDL_GLContext original = SDL_GL_GetCurrentContext();
    // SDL_GL_CreateContext also makes the new context current, which is the change the draw must
    // notice.
    SDL_GLContext other = SDL_GL_CreateContext(window);
    ASSERT_NE(other, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[HD_GPU] context changed; native fallback\n");
    // The original context is current again for the last draw, so a null result there shows that
    // the earlier refusal is remembered.
    SDL_GL_MakeCurrent(window, original);
    SDL_GL_DeleteContext(other);
    SDL_GL_MakeCurrent(window, original);
    EXPECT_EQ(hd_gpu_draw_frame(gpu, &job->body, nullptr), nullptr) << "the fallback is permanent";
    hd_job_release(job);
}

// Stays outside the fixture because the version override must be in the environment before the GL
// context is created.
TEST(GlVersion, OpenGl21ContextIsRefused)
{
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        unsetenv("MESA_GL_VERSION_OVERRIDE");
        GTEST_SKIP() << "no video device; run under a virtual X server";
    }
    SDL_Window* w = SDL_CreateWindow("hd", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
    const char* version = r ? reinterpret_cast<const char*>(
                                  reinterpret_cast<const unsigned char* (*)(unsigned)>(SDL_GL_GetProcAddress(
                                      "glGetString"))(0x1F02))
                            : nullptr;
    // A driver other than Mesa may ignore the override, so the test goes on only if the context
    // really reports 2.1. Each way out removes the variable again.
    if (!version || std::strncmp(version, "2.1", 3) != 0) {
        if (r) SDL_DestroyRenderer(r);
        if (w) SDL_DestroyWindow(w);
        SDL_Quit();
        unsetenv("MESA_GL_VERSION_OVERRIDE");
        GTEST_SKIP() << "this GL cannot be limited to version 2.1";
    }
    EXPECT_EQ(hd_gpu_init(r, nullptr), nullptr);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

} // namespace
