#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/hd/hd_job.h"
#include "runtime/hd/hd_test_scene.h"
#include "runtime/util/crc32.h"
#include "runtime/vdp/line_table.h"
#include "runtime/vdp/render.h"

namespace {

struct HdJobs : ::testing::Test {
    static VdpState v;
    void SetUp() override
    {
        ASSERT_TRUE(hd_jobs_init(true));
        hd_job_drop();
        for (unsigned i = 0; i < 3; ++i)
            hd_job_slot(i)->claim = 0;
        vdp_render_settings = VdpRenderSettings{};
    }
    void TearDown() override
    {
        hd_job_drop();
        vdp_render_settings = VdpRenderSettings{};
    }

    // Renders and captures lines [from, to) of the frame; `native` gets the ARGB pixels.
    void render(unsigned from, unsigned to, std::vector<uint32_t>* native = nullptr, bool capture = true)
    {
        ScanlineIndices out;
        for (unsigned line = from; line < to; ++line) {
            const unsigned width = vdp_render_line(v, line, out);
            if (native)
                for (unsigned x = 0; x < width; ++x)
                    (*native)[size_t(line) * 512 + x] = argb_line_table[out.index[x]];
            if (capture)
                hd_job_capture_palette(line, argb_line_table);
        }
    }
    void frame() { render(0, hd_test_frame_height(v)); }

    // A plain scene: display on, 40 cells, every plane cell pattern 1.
    void plain_scene()
    {
        std::memset(&v, 0, sizeof v);
        v.regs[1] = 0x40;
        v.regs[12] = 0x81;
        v.regs[5] = 0x7C; // sprites at 0xF800
        for (unsigned i = 0; i < 32; ++i)
            v.vram[32 + i] = 0x11;
        for (unsigned i = 0; i < 64; ++i)
            v.cram[i] = uint16_t(i * 0x22 & 0x0EEE);
        hd_test_load_table(v);
    }
    void put_sprite(unsigned index, unsigned x, unsigned y, unsigned size, uint16_t attr, unsigned link)
    {
        uint8_t* e = v.vram + 0xF800 + index * 8;
        e[0] = uint8_t(y >> 8), e[1] = uint8_t(y), e[2] = uint8_t(size), e[3] = uint8_t(link);
        e[4] = uint8_t(attr >> 8), e[5] = uint8_t(attr), e[6] = uint8_t(x >> 8), e[7] = uint8_t(x);
    }
};
VdpState HdJobs::v;

TEST_F(HdJobs, ReferenceCompositionEqualsTheNativeFrame)
{
    std::vector<uint32_t> native(512 * 480), composed(512 * 480);
    unsigned published = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        HdRandomScene r(seed);
        r.fill(v, true);
        vdp_render_settings.plane_b_diagnostic = seed % 7 == 0;
        vdp_render_settings.black_bars = seed % 2 == 0;
        hd_test_load_table(v);
        const unsigned height = hd_test_frame_height(v), width = (v.regs[12] & 1) ? 320 : 256;
        render(0, height, &native);
        HdJob* job = hd_job_acquire(width, height);
        ASSERT_NE(job, nullptr) << "seed " << seed;
        ++published;
        ASSERT_TRUE(hd_job_reference_compose(job->body, composed.data(), 512));
        for (unsigned y = 0; y < height; ++y) {
            const int diff = std::memcmp(&native[y * 512], &composed[y * 512], width * 4);
            if (diff != 0) {
                for (unsigned x = 0; x < width; ++x)
                    if (native[y * 512 + x] != composed[y * 512 + x]) {
                        ADD_FAILURE() << "seed " << seed << " line " << y << " x " << x << std::hex << " native "
                                      << native[y * 512 + x] << " composed " << composed[y * 512 + x];
                        break;
                    }
                hd_job_release(job);
                return;
            }
        }
        hd_job_release(job);
    }
    EXPECT_EQ(published, 40u);
}

TEST_F(HdJobs, FrameIsPublishedOnlyWhenEveryLineIsCommittedAndCaptured)
{
    plain_scene();
    v.regs[1] |= 0x08; // 240 lines
    render(0, 240, nullptr, false);
    EXPECT_EQ(hd_job_ready_index(), -1);
    for (unsigned line = 0; line < 239; ++line)
        hd_job_capture_palette(line, argb_line_table);
    EXPECT_EQ(hd_job_ready_index(), -1);
    hd_job_capture_palette(239, argb_line_table);
    ASSERT_GE(hd_job_ready_index(), 0);
    HdJob* job = hd_job_acquire(320, 240);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->body.committed_lines, 240u);
    // Every line has the same table: one palette entry, new once.
    EXPECT_EQ(job->body.new_palette_count, 1u);
    EXPECT_EQ(job->body.lines[0][HD_LINE_PALETTE], job->body.lines[239][HD_LINE_PALETTE]);
    EXPECT_EQ(hd_job_acquire(256, 240), nullptr) << "a frame of another size is not handed out";
    hd_job_release(job);
    EXPECT_EQ(job->claim, 0u);
}

TEST_F(HdJobs, HeldFrameIsNeverOverwritten)
{
    plain_scene();
    frame();
    const int first = hd_job_ready_index();
    ASSERT_GE(first, 0);
    HdJob* held = hd_job_acquire(320, 224);
    ASSERT_EQ(held, hd_job_slot(unsigned(first)));
    const uint64_t held_serial = held->body.serial;
    std::vector<int> used;
    for (int f = 0; f < 4; ++f) {
        frame();
        const int ready = hd_job_ready_index();
        ASSERT_GE(ready, 0);
        EXPECT_NE(ready, first) << "frame " << f;
        used.push_back(ready);
    }
    EXPECT_NE(used[0], used[1]) << "the two free slots alternate";
    EXPECT_EQ(held->body.serial, held_serial);
    EXPECT_EQ(held->claim, 1u);
    hd_job_release(held);
    // With the ready frame held and the third slot busy, nothing can be claimed this frame.
    HdJob* ready = hd_job_acquire(0, 0);
    ASSERT_NE(ready, nullptr);
    for (unsigned i = 0; i < 3; ++i)
        if (hd_job_slot(i) != ready)
            hd_job_slot(i)->claim = 5;
    frame();
    EXPECT_EQ(hd_job_ready_index(), -1);
    for (unsigned i = 0; i < 3; ++i)
        if (hd_job_slot(i) != ready)
            hd_job_slot(i)->claim = 0;
    hd_job_release(ready);
}

TEST_F(HdJobs, ModeSwitchInsideAFrameAbandonsIt)
{
    plain_scene();
    render(0, 100);
    v.regs[12] &= ~1u; // 32 cells from line 100 on
    render(100, 224);
    EXPECT_EQ(hd_job_ready_index(), -1);
    EXPECT_EQ(hd_job_acquire(0, 0), nullptr);
    frame();
    EXPECT_NE(hd_job_acquire(256, 224), nullptr) << "the next whole frame is published";
    hd_job_drop();
}

TEST_F(HdJobs, DropAbandonsTheOpenJob)
{
    plain_scene();
    render(0, 50);
    HdJob* open = nullptr;
    for (unsigned i = 0; i < 3; ++i)
        if (hd_job_slot(i)->claim == HD_CLAIM_WRITING)
            open = hd_job_slot(i);
    ASSERT_NE(open, nullptr);
    hd_job_drop();
    EXPECT_EQ(open->claim, 0u);
    EXPECT_EQ(open->body.valid, 0u);
    EXPECT_FALSE(hd_recording);
    render(50, 224);
    EXPECT_EQ(hd_job_ready_index(), -1) << "the rest of a dropped frame records nothing";
}

TEST_F(HdJobs, SpriteSpansKeepHolesOfHiddenPixels)
{
    plain_scene();
    v.regs[2] = 0x08; // plane A names at 0x2000 (all zero: pattern 0, blank)
    for (unsigned i = 0; i < 32; ++i)
        v.vram[64 + i] = 0x22; // pattern 2
    put_sprite(0, 128, 128, 0, 2, 1);     // screen x 0, pattern 2
    put_sprite(1, 132, 128, 0, 1, 0);     // screen x 4, pattern 1: pixels 0-3 hidden
    frame();
    HdJob* job = hd_job_acquire(320, 224);
    ASSERT_NE(job, nullptr);
    const uint32_t* w = job->body.lines[0];
    ASSERT_EQ(w[15], 2u);
    const HdSpan& a = job->body.spans[w[14]];
    const HdSpan& b = job->body.spans[w[14] + 1];
    EXPECT_EQ(a.x, 0u);
    EXPECT_EQ(a.paint >> 16, 0xFFu);
    EXPECT_EQ(b.x, 4u);
    EXPECT_EQ(b.shape & 0xFF, 8u);
    EXPECT_EQ(b.paint >> 16, 0xF0u);
    EXPECT_EQ(job->body.patterns[b.pattern], 0x11111111u);
    hd_job_release(job);
}

TEST_F(HdJobs, SpanLimitsAbandonTheFrame)
{
    plain_scene();
    struct Case {
        const char* name;
        unsigned layer_spans; // spans added per layer and line
        unsigned lines;
        bool published;
    } cases[] = {
        {"584 spans a layer", 584, 1, true},
        {"585 spans a layer", 585, 1, false},
        {"more spans than a job holds", 584, 224, false},
    };
    for (const Case& c : cases) {
        hd_job_drop();
        for (unsigned line = 0; line < 224; ++line) {
            hd_job_begin_line(v, line, 320, 0, 320, 0, 192, true, false);
            if (line < c.lines)
                for (unsigned layer = 0; layer < 3; ++layer)
                    for (unsigned i = 0; i < c.layer_spans; ++i)
                        hd_job_add_span(layer, (i * 13) % 312, 8, 0x12345600u + i % 4096, 0, false, 0, false, 0xFF);
            hd_job_commit_line();
            hd_job_capture_palette(line, argb_line_table);
        }
        EXPECT_EQ(hd_job_ready_index() >= 0, c.published) << c.name;
    }
}

TEST_F(HdJobs, BadSpansAbandonAndContinuingSpansMerge)
{
    plain_scene();
    struct Case {
        const char* name;
        unsigned x, length, first;
        bool published;
    } cases[] = {
        {"fits", 312, 8, 0, true},
        {"past the line", 313, 8, 0, false},
        {"longer than a row", 0, 9, 0, false},
        {"first past the row", 0, 4, 5, false},
    };
    for (const Case& c : cases) {
        hd_job_drop();
        for (unsigned line = 0; line < 224; ++line) {
            hd_job_begin_line(v, line, 320, 0, 320, 0, 192, true, false);
            if (line == 7) {
                hd_job_add_span(0, c.x, c.length, 0xABCDEF01u, c.first, false, 16, true, 0xFF);
                hd_job_add_span(1, 0, 3, 0x12345678u, 2, true, 32, false, 0xFF);
                hd_job_add_span(1, 3, 3, 0x12345678u, 5, true, 32, false, 0xFF);
                hd_job_add_span(2, 20, 3, 0x55667788u, 0, false, 48, true, 0x05);
                hd_job_add_span(2, 23, 3, 0x55667788u, 3, false, 48, true, 0x03);
            }
            hd_job_commit_line();
            hd_job_capture_palette(line, argb_line_table);
        }
        ASSERT_EQ(hd_job_ready_index() >= 0, c.published) << c.name;
        if (c.published) {
            HdJob* job = hd_job_acquire(0, 0);
            const uint32_t* w = job->body.lines[7];
            ASSERT_EQ(w[13], 1u) << "a continuing span is merged";
            EXPECT_EQ(job->body.spans[w[12]].shape, 6u | 2u << 8 | 0x10000u);
            ASSERT_EQ(w[15], 1u);
            EXPECT_EQ(job->body.spans[w[14]].paint >> 16, 0x1Du) << "both parts' drawn pixels are kept";
            hd_job_release(job);
        }
    }
}

TEST(HdIntern, ReuseAndExhaustion)
{
    HdInternTable* t = hd_intern_create(4, 8, 1);
    ASSERT_NE(t, nullptr);
    int is_new = 0;
    uint32_t d[6] = {10, 11, 12, 13, 14, 15};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_GE(hd_intern(*t, d[i], &d[i], 1, is_new), 0);
    const int again = hd_intern(*t, d[2], &d[2], 1, is_new);
    EXPECT_EQ(is_new, 0) << "already used by this job";
    EXPECT_EQ(hd_intern(*t, d[4], &d[4], 1, is_new), -1) << "every entry is in use by job 1";
    EXPECT_EQ(hd_intern(*t, d[2], &d[2], 2, is_new), again);
    EXPECT_EQ(is_new, 1) << "new to job 2";
    // Job 2 may take over the entries job 1 used.
    const int e4 = hd_intern(*t, d[4], &d[4], 2, is_new);
    EXPECT_GE(e4, 0);
    EXPECT_NE(e4, again);
    EXPECT_GT(hd_intern_deleted(*t), 0u);
    hd_intern_rebuild(*t);
    EXPECT_EQ(hd_intern_deleted(*t), 0u);
    EXPECT_EQ(hd_intern(*t, d[4], &d[4], 2, is_new), e4);
    EXPECT_EQ(hd_intern(*t, d[2], &d[2], 2, is_new), again);
    EXPECT_EQ(is_new, 0);
    hd_intern_destroy(t);
}

// Reads back a PNG written by png_write_rgb: checks the chunks and returns the RGB rows.
std::vector<uint8_t> read_png(const std::string& path, unsigned& w, unsigned& h)
{
    std::vector<uint8_t> f;
    if (FILE* fp = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(fp)) != EOF)
            f.push_back(uint8_t(c));
        std::fclose(fp);
    }
    auto be = [&](size_t at) { return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]; };
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_GE(f.size(), 8u);
    EXPECT_EQ(std::memcmp(f.data(), sig, 8), 0);
    std::vector<uint8_t> zlib, raw;
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const uint32_t len = be(at);
        const std::string type(f.begin() + long(at + 4), f.begin() + long(at + 8));
        EXPECT_EQ(crc32_update(0, &f[at + 4], len + 4), be(at + 8 + len)) << type;
        if (type == "IHDR") {
            w = be(at + 8), h = be(at + 12);
            EXPECT_EQ(f[at + 16], 8);
            EXPECT_EQ(f[at + 17], 2);
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), f.begin() + long(at + 8), f.begin() + long(at + 8 + len));
        }
        at += 12 + len;
    }
    EXPECT_EQ(at, f.size());
    EXPECT_EQ(zlib[0], 0x78);
    size_t z = 2;
    for (;;) {
        const bool last = zlib[z] & 1;
        const unsigned n = zlib[z + 1] | zlib[z + 2] << 8;
        EXPECT_EQ(n ^ 0xFFFFu, unsigned(zlib[z + 3] | zlib[z + 4] << 8));
        EXPECT_LE(n, 65535u);
        raw.insert(raw.end(), zlib.begin() + long(z + 5), zlib.begin() + long(z + 5 + n));
        z += 5 + n;
        if (last)
            break;
    }
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t c : raw)
        s1 = (s1 + c) % 65521, s2 = (s2 + s1) % 65521;
    EXPECT_EQ(uint32_t(zlib[z] << 24 | zlib[z + 1] << 16 | zlib[z + 2] << 8 | zlib[z + 3]), s2 << 16 | s1);
    return raw;
}

TEST(HdPng, WritesStoredBlocksThatReadBack)
{
    for (unsigned width : {3u, 200u}) {
        const unsigned height = width == 3 ? 2 : 150, stride = width + 5;
        std::vector<uint32_t> px(size_t(stride) * height);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFF);
        const std::string path = ::testing::TempDir() + "hd_png_test.png";
        ASSERT_EQ(png_write_rgb(path.c_str(), px.data(), width, height, stride), 0);
        unsigned w = 0, h = 0;
        const std::vector<uint8_t> raw = read_png(path, w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        ASSERT_EQ(raw.size(), size_t(height) * (1 + 3 * width));
        for (unsigned y = 0; y < height; ++y) {
            EXPECT_EQ(raw[y * (1 + 3 * width)], 0);
            const uint32_t p = px[size_t(y) * stride + width - 1];
            const uint8_t* q = &raw[y * (1 + 3 * width) + 1 + 3 * (width - 1)];
            EXPECT_EQ(uint32_t(q[0] << 16 | q[1] << 8 | q[2]), p & 0xFFFFFF);
        }
        std::remove(path.c_str());
    }
    EXPECT_EQ(png_write_rgb("/nonexistent-dir/x.png", nullptr, 1, 1, 1), -1);
}

} // namespace
