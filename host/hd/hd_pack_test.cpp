#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/hd/hd_pack.h"
#include "platform/fifo_guard_test_support.h"
#include "platform/write_seam_test_support.h"
#include "runtime/hd/hd_test_scene.h"
#include "runtime/machine/machine_state.h"
#include "runtime/vdp/render.h"

namespace {

// Pack encoder for the tests.
struct PackWriter {
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    PackWriter() : bytes(12, 0) // the magic, then the entry count
    {
        const char* magic = "GHDPACK1";
        std::copy(magic, magic + 8, bytes.begin());
    }
    PackWriter& entry(uint8_t format, uint8_t scale, const std::vector<uint8_t>& key, const std::vector<uint8_t>& art)
    {
        bytes.insert(bytes.end(), {format, scale, 0, 0});
        bytes.insert(bytes.end(), key.begin(), key.end());
        bytes.insert(bytes.end(), art.begin(), art.end());
        set_count(++count);
        return *this;
    }
    void set_count(uint32_t n)
    {
        for (unsigned i = 0; i < 4; ++i)
            bytes[8 + i] = uint8_t(n >> (8 * i));
    }
    std::string save(const char* name) const
    {
        const std::string path = ::testing::TempDir() + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
};

std::vector<uint8_t> filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

struct HdPack : ::testing::Test {
    void SetUp() override
    {
        std::memset(&machine.vdp, 0, sizeof machine.vdp);
        hd_pack_unload();
        hd_frame_hooks = HdFrameHooks{};
        vdp_render_settings = VdpRenderSettings{};
        hd_scale = 2;
        hd_margin_columns = 0;
    }
    void TearDown() override
    {
        hd_pack_unload();
        hd_scale = 0;
        hd_margin_columns = 0;
        hd_frame_hooks = HdFrameHooks{};
    }
};

TEST_F(HdPack, LoaderAcceptsEachFormatAndRefusesBadFiles)
{
    const std::vector<uint8_t> key0 = filled(32, 0x12), key1 = filled(8, 0x81), key2 = filled(33, 0x03);
    PackWriter good;
    good.entry(0, 2, key0, filled(64 * 4, 7)).entry(1, 1, key1, filled(8, 0xF0)).entry(2, 8, key2, filled(512, 0xAA));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"all three formats", good.bytes, 3});
    {
        Case c{"wrong magic", good.bytes, -1};
        c.bytes[7] = '2';
        cases.push_back(c);
    }
    cases.push_back({"shorter than 13 bytes", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 12), -1});
    cases.push_back({"truncated third entry", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 1), 2});
    {
        PackWriter w = good;
        w.set_count(0xFFFFFFFFu);
        cases.push_back({"huge count", w.bytes, 3});
    }
    {
        PackWriter w;
        w.entry(0, 1, key0, filled(64, 1)).entry(1, 1, key1, filled(8, 1)).entry(1, 3, filled(8, 2), filled(72, 1));
        cases.push_back({"third entry claims scale 3", w.bytes, 2});
    }
    {
        PackWriter w;
        w.entry(1, 1, key1, filled(8, 1)).entry(5, 1, key1, filled(8, 1));
        cases.push_back({"unknown format ends the walk", w.bytes, 1});
    }
    {
        PackWriter w;
        w.entry(1, 1, key1, filled(8, 0x11)).entry(1, 1, key1, filled(8, 0x22));
        cases.push_back({"duplicate key", w.bytes, 1});
    }
    for (const Case& c : cases) {
        PackWriter w;
        w.bytes = c.bytes;
        const std::string path = w.save("hd_pack_case.bin");
        EXPECT_EQ(hd_pack_load(path.c_str()), c.result) << c.name;
        std::remove(path.c_str());
    }
    EXPECT_EQ(hd_pack_load("/nonexistent/pack.bin"), -1);

    const std::string path = good.save("hd_pack_good.bin");
    ASSERT_EQ(hd_pack_load(path.c_str()), 3);
    const HdPackEntry* e2 = hd_pack_lookup(2, key2.data());
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->scale, 8);
    EXPECT_EQ(e2->art[511], 0xAA);
    EXPECT_EQ(hd_pack_lookup(1, key0.data()), nullptr) << "the format is part of the key";
    std::remove(path.c_str());

    PackWriter dup;
    dup.entry(1, 1, key1, filled(8, 0x11)).entry(1, 1, key1, filled(8, 0x22));
    const std::string dpath = dup.save("hd_pack_dup.bin");
    ASSERT_EQ(hd_pack_load(dpath.c_str()), 1);
    EXPECT_EQ(hd_pack_lookup(1, key1.data())->art[0], 0x11) << "the first entry wins";
    std::remove(dpath.c_str());
}

TEST_F(HdPack, SettingsMessages)
{
    PackWriter w;
    w.entry(1, 1, filled(8, 1), filled(8, 1));
    const std::string path = w.save("hd_pack_settings.bin");
    PackWriter bad = w;
    bad.bytes.resize(12);
    const std::string bad_path = bad.save("hd_pack_bad.bin");
    struct Case {
        std::string pack;
        bool scale_given;
        int scale;
        std::optional<int> margin;
        unsigned want_scale, want_margin;
        std::string message;
    } cases[] = {
        {bad_path, false, 4, std::nullopt, 0, 0,
         "[HD] cannot load pack " + bad_path + ": truncated header (12 bytes, a pack has at least 13)\n"},
        {path, true, 0, std::nullopt, 0, 0, "[HD] pack " + path + ": 1 tiles, scale 0\n"},
        {path, false, 4, 60, 4, 48, "[HD] pack " + path + ": 1 tiles, scale 4\n[HD] side margins 48 px (canvas 416x224)\n"},
        {"", true, 2, 0, 2, 0, ""},
    };
    for (const Case& c : cases) {
        RunnerEnvironment env;
        env.hd_pack = c.pack;
        env.hd_scale_given = c.scale_given;
        env.hd_scale = c.scale;
        env.hd_margin = c.margin;
        ::testing::internal::CaptureStderr();
        hd_settings_apply(env);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(hd_scale, c.want_scale) << c.pack;
        EXPECT_EQ(hd_margin_columns, c.want_margin) << c.pack;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(hd_toggle());
    EXPECT_EQ(hd_scale, 0u);
    EXPECT_TRUE(hd_toggle());
    EXPECT_EQ(hd_scale, 2u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[HD] off (original graphics)\n[HD] on\n");
    hd_line_composer = nullptr;
    std::remove(path.c_str());
    std::remove(bad_path.c_str());
}

// Bytes that are not a pack are refused with the format's reason after the path; entries that
// do not fit end the table without a refusal (the pack keeps what came before).
TEST_F(HdPack, BytesThatAreNotAPackAreRefusedWithTheReason)
{
    PackWriter good;
    good.entry(1, 1, filled(8, 1), filled(8, 1)).entry(1, 1, filled(8, 2), filled(8, 2));
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    const std::string no_magic = "not an HD tile pack (no \"GHDPACK1\" magic)";
    std::vector<uint8_t> wrong_magic = good.bytes;
    wrong_magic[7] = '2';
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(64, 0);
    std::vector<uint8_t> header_and_one = good.bytes;
    header_and_one.resize(13);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string result; // after "[HD] cannot load pack <path>" or "[HD] pack <path>"
    } cases[] = {
        {"wrong magic", wrong_magic, ": " + no_magic},
        {"a text file", text("[video]\nwindow_scale = 2\n"), ": " + no_magic},
        {"a picture", png, ": " + no_magic},
        {"another magic, shorter than a header", text("GIF8"), ": " + no_magic},
        {"empty file", {}, ": truncated header (0 bytes, a pack has at least 13)"},
        {"part of the magic", text("GHDP"), ": truncated header (4 bytes, a pack has at least 13)"},
        {"magic only", text("GHDPACK1"), ": truncated header (8 bytes, a pack has at least 13)"},
        {"magic and count", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 12),
         ": truncated header (12 bytes, a pack has at least 13)"},
        {"header and one byte", header_and_one, ": 0 tiles, scale 2"},
        {"table cut inside its second entry", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 3),
         ": 1 tiles, scale 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter w;
        w.bytes = c.bytes;
        const std::string path = w.save("hd_pack_not_a_pack.bin");
        RunnerEnvironment env;
        env.hd_pack = path;
        env.hd_scale = 2;
        ::testing::internal::CaptureStderr();
        hd_settings_apply(env);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const bool loads = c.result.rfind(": truncated", 0) != 0 && c.result.rfind(": not", 0) != 0;
        EXPECT_EQ(err, (loads ? "[HD] pack " : "[HD] cannot load pack ") + path + c.result + "\n");
        EXPECT_EQ(hd_scale, loads ? 2u : 0u);
        std::remove(path.c_str());
    }
    hd_line_composer = nullptr;
}

// A read error in the middle of the pack is said as the read error, not as a short read; nothing
// is loaded and HD stays off.
TEST_F(HdPack, AReadErrorIsSaidAsTheReadError)
{
    PackWriter w;
    w.entry(1, 1, filled(8, 1), filled(8, 1)).entry(1, 1, filled(8, 2), filled(8, 2));
    const std::string path = w.save("hd_pack_read_error.bin");
    RunnerEnvironment env;
    env.hd_pack = path;
    env.hd_scale = 2;
    std::string err;
    {
        FailingStep failing(WriteStep::read, EIO);
        ::testing::internal::CaptureStderr();
        hd_settings_apply(env);
        err = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(err, "[HD] cannot load pack " + path + ": cannot read: Input/output error\n");
    EXPECT_EQ(hd_scale, 0u);
    EXPECT_EQ(hd_pack_load(path.c_str()), 2) << "it loads once it can be read";
    std::remove(path.c_str());
    hd_line_composer = nullptr;
}

// A pack is read only up to what its declared entries can take at their largest (an exact
// pattern at scale 8: 4 + 32 + 4096 bytes), and never past 512 MiB; the magic is checked first.
// The files are sparse past the bytes written, so even the largest is refused at once.
TEST_F(HdPack, APackLargerThanItsEntriesCanTakeIsRefusedAfterItsMagic)
{
    PackWriter one;
    one.entry(1, 1, filled(8, 1), filled(8, 1));
    PackWriter none;
    PackWriter most;
    most.entry(1, 1, filled(8, 1), filled(8, 1));
    most.set_count(0xFFFFFFFFu);
    const std::vector<uint8_t> zeros(16, 0);
    const off_t largest = off_t(512) << 20;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        off_t size;
        std::string result; // after "[HD] cannot load pack <path>" or "[HD] pack <path>"
        bool loads;
    } cases[] = {
        {"one entry, as long as one entry can be", one.bytes, 12 + 4132, ": 1 tiles, scale 2", true},
        {"one entry, a byte longer", one.bytes, 12 + 4132 + 1, ": larger than 4144 bytes, more than its 1 entries can take",
         false},
        {"no entries, the smallest pack", none.bytes, 13, ": 0 tiles, scale 2", true},
        {"no entries, a byte longer", none.bytes, 14, ": larger than 13 bytes, more than its 0 entries can take", false},
        {"the largest count, a byte past 512 MiB", most.bytes, largest + 1,
         ": larger than 536870912 bytes, the largest pack read", false},
        {"no magic, a byte past 512 MiB", zeros, largest + 1, ": not an HD tile pack (no \"GHDPACK1\" magic)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter w;
        w.bytes = c.bytes;
        const std::string path = w.save("hd_pack_large.bin");
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        RunnerEnvironment env;
        env.hd_pack = path;
        env.hd_scale = 2;
        ::testing::internal::CaptureStderr();
        hd_settings_apply(env);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, (c.loads ? "[HD] pack " : "[HD] cannot load pack ") + path + c.result + "\n");
        EXPECT_EQ(hd_scale, c.loads ? 2u : 0u);
        EXPECT_EQ(hd_pack_lookup(1, filled(8, 1).data()) != nullptr, c.loads && c.bytes == one.bytes);
        std::remove(path.c_str());
    }
    hd_line_composer = nullptr;
}

// Keys whose hash slots collide are all found: each is inserted at the first empty slot after its
// own, wrapping past the last, and a lookup probes on until an empty slot. The slots are the
// low 4 bits of the 64-bit FNV-1a hash (start 0x14650fb0739d0383 ^ 1, prime 0x100000001b3) of
// the format-1 key {k, 0, 0, 0, 0, 0, 0, 0} for an index of 16 slots (at most 8 entries):
// k = 1, 17, 33, 49 -> slot 3; k = 13, 29, 45 -> slot 15; k = 2, 34 -> slot 0.
TEST_F(HdPack, KeysOnTheSameSlotAreAllFound)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> present; // first key bytes, in pack order
        std::vector<uint8_t> absent;
    } cases[] = {
        {"two keys on slot 3", {1, 17}, {33, 49}},
        {"a run from the last slot wraps to the first", {13, 29, 2}, {45, 34}},
    };
    auto key = [](uint8_t k) {
        std::vector<uint8_t> bytes(8, 0);
        bytes[0] = k;
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter w;
        for (uint8_t k : c.present)
            w.entry(1, 1, key(k), filled(8, k));
        const std::string path = w.save("hd_pack_collide.bin");
        ASSERT_EQ(hd_pack_load(path.c_str()), int(c.present.size()));
        for (uint8_t k : c.present) {
            const HdPackEntry* e = hd_pack_lookup(1, key(k).data());
            ASSERT_NE(e, nullptr) << "key " << int(k);
            EXPECT_EQ(e->key[0], k);
            EXPECT_EQ(e->art[0], k) << "key " << int(k) << " has its own artwork";
        }
        for (uint8_t k : c.absent)
            EXPECT_EQ(hd_pack_lookup(1, key(k).data()), nullptr) << "key " << int(k);
        std::remove(path.c_str());
    }
}

// The pack path is opened only as a regular file and never waited on: a FIFO or a folder is
// named with the reason and loads nothing; a link to a pack elsewhere is read, never changed.
TEST_F(HdPack, APathThatIsNotAFileIsNamedAndNeverWaitedOn)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("hd_pack_kinds_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "packs");
    fs::create_directories(dir / "outside");
    PackWriter w;
    w.entry(1, 1, filled(8, 1), filled(8, 1));
    auto put = [&](const fs::path& p) {
        FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(w.bytes.data(), 1, w.bytes.size(), f);
        std::fclose(f);
    };
    const fs::path target = dir / "outside" / "pack.bin";
    put(target);
    struct Case {
        const char* kind;
        const char* reason; // null: the pack loads
    } cases[] = {
        {"FIFO", "is not a regular file"},
        {"folder", "is a directory"},
        {"link to a pack outside", nullptr},
        {"file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path path = dir / "packs" / (std::string(c.kind) + ".bin");
        std::unique_ptr<FifoGuard> guard;
        ASSERT_TRUE(make_path_of_kind(c.kind, path, put, target, guard, std::chrono::seconds(5)));
        RunnerEnvironment env;
        env.hd_pack = path.string();
        env.hd_scale = 2;
        ::testing::internal::CaptureStderr();
        hd_settings_apply(env);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (guard) {
            EXPECT_FALSE(guard->release()) << "the load waited on the FIFO";
        }
        if (c.reason) {
            EXPECT_EQ(err, "[HD] cannot load pack " + path.string() + ": " + c.reason + "\n");
            EXPECT_EQ(hd_scale, 0u);
        } else {
            EXPECT_EQ(err, "[HD] pack " + path.string() + ": 1 tiles, scale 2\n");
            EXPECT_EQ(hd_scale, 2u);
        }
    }
    std::string kept;
    {
        std::ifstream in(target, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(kept, std::string(w.bytes.begin(), w.bytes.end())) << "the link's target is unchanged";
    hd_line_composer = nullptr;
    hd_pack_unload();
    fs::remove_all(dir);
}

TEST_F(HdPack, WithoutArtworkTheLineIsTheNativeLineUpscaled)
{
    // A pack whose one entry matches nothing, and no pack at all.
    PackWriter w;
    w.entry(1, 1, {1, 2, 3, 4, 5, 6, 7, 8}, filled(8, 0xFF));
    const std::string path = w.save("hd_pack_empty.bin");
    ScanlineIndices native;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        if (seed % 2)
            ASSERT_EQ(hd_pack_load(path.c_str()), 1);
        else
            hd_pack_unload();
        HdRandomScene r(seed);
        r.fill(machine.vdp, false);
        hd_scale = seed % 4 < 2 ? 2 : 4;
        hd_margin_columns = seed % 3 == 0 ? 5 : 0;
        const unsigned m = hd_margin_columns * hd_scale;
        for (unsigned line = 0; line < hd_test_frame_height(machine.vdp); line += 1 + seed % 3) {
            const unsigned width = vdp_render_line(machine.vdp, line, native);
            const unsigned rw = hd_pack_compose_line(line);
            ASSERT_EQ(rw, 2 * m + width * hd_scale);
            for (unsigned i = 0; i < hd_scale; ++i) {
                for (unsigned x = 0; x < width * hd_scale; ++x)
                    if (hd_index_rows[i][m + x] != native.index[x / hd_scale]) {
                        FAIL() << "seed " << seed << " line " << line << " row " << i << " x " << x << ": "
                               << int(hd_index_rows[i][m + x]) << " != " << int(native.index[x / hd_scale]);
                    }
                for (unsigned x = 0; x < m; ++x)
                    ASSERT_EQ(hd_index_rows[i][x], machine.vdp.regs[7] & 0x3F) << "margin is the backdrop";
            }
        }
    }
    std::remove(path.c_str());
}

TEST_F(HdPack, LinesThatCannotBeComposed)
{
    machine.vdp.regs[1] = 0x40;
    machine.vdp.regs[12] = 0x81;
    EXPECT_GT(hd_pack_compose_line(0), 0u);
    EXPECT_EQ(hd_pack_compose_line(240), 0u);
    vdp_render_settings.plane_b_diagnostic = true;
    EXPECT_EQ(hd_pack_compose_line(0), 0u);
    vdp_render_settings.plane_b_diagnostic = false;
    machine.vdp.regs[12] = 0x87;
    EXPECT_EQ(hd_pack_compose_line(0), 0u) << "interlace mode 2";
    machine.vdp.regs[12] = 0x81;
    hd_scale = 0;
    EXPECT_EQ(hd_pack_compose_line(0), 0u);
    hd_scale = 4;
    hd_margin_columns = 48;
    EXPECT_EQ(hd_pack_compose_line(0), 1664u);
}

// The group key of the top-left cell of a 2x2 sprite of patterns 4-7: the masks of its cells
// top-left, top-right, bottom-left, bottom-right (patterns 4, 6, 5, 7) in `colour`, position 0.
std::vector<uint8_t> top_left_group_key(const VdpState& v, unsigned colour)
{
    std::vector<uint8_t> key;
    for (unsigned p : {4u, 6u, 5u, 7u}) {
        uint8_t m[8];
        hd_row_mask(v, p, colour, m);
        key.insert(key.end(), m, m + 8);
    }
    key.push_back(0);
    return key;
}

// Pattern 1 drawn in colours 0 and c: a diagonal line.
void diagonal(VdpState& v, unsigned pattern, unsigned colour)
{
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            if (x == y) {
                uint8_t& b = v.vram[pattern * 32 + y * 4 + x / 2];
                b = uint8_t((x & 1) ? (b & 0xF0) | colour : (b & 0x0F) | colour << 4);
            }
}

TEST_F(HdPack, TwoColourArtworkServesAnyColourPair)
{
    VdpState& v = machine.vdp;
    v.regs[1] = 0x40;
    v.regs[12] = 0x81;
    v.regs[2] = 0x30; // plane A at 0xC000
    v.regs[4] = 0x07; // plane B at 0xE000
    v.regs[7] = 0x02; // backdrop
    diagonal(v, 1, 5);
    diagonal(v, 2, 9);
    v.vram[0xC000] = 0x00, v.vram[0xC001] = 0x01; // cell 0: pattern 1
    v.vram[0xC002] = 0x00, v.vram[0xC003] = 0x02; // cell 1: pattern 2
    // Artwork at scale 2: the left half of every HD row set.
    const std::vector<uint8_t> key{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    PackWriter w;
    w.entry(1, 2, key, std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                            0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                            0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
    const std::string path = w.save("hd_pack_glyph.bin");
    ASSERT_EQ(hd_pack_load(path.c_str()), 1);
    hd_scale = 2;
    ASSERT_EQ(hd_pack_compose_line(0), 640u);
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned x = 0; x < 16; ++x) {
            EXPECT_EQ(hd_index_rows[i][x], x < 8 ? 5 : 2) << "row " << i << " x " << x;
            EXPECT_EQ(hd_index_rows[i][16 + x], x < 8 ? 9 : 2) << "row " << i << " x " << x;
        }
    const HdTileRecord& t = hd_tile_resolve(2);
    EXPECT_EQ(t.colour_a, 0);
    EXPECT_EQ(t.colour_b, 9);
    std::remove(path.c_str());
}

TEST_F(HdPack, SpriteGroupsOnlyForUnflippedSprites)
{
    VdpState& v = machine.vdp;
    v.regs[1] = 0x40;
    v.regs[12] = 0x81;
    v.regs[2] = 0x30;
    v.regs[4] = 0x07;
    v.regs[5] = 0x7C; // sprites at 0xF800
    // Patterns 4-7: a 2x2 sprite of colour 3 on 0, each a different shape.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned y = 0; y < 8; ++y)
            v.vram[(4 + p) * 32 + y * 4] = uint8_t(y <= p ? 0x30 : 0x00);
    uint8_t* e = v.vram + 0xF800;
    const uint8_t entry[8] = {0x00, 0x80, 0x05, 0x00, 0x00, 0x04, 0x00, 0x80}; // y 128, 2x2, pattern 4, x 128
    std::memcpy(e, entry, 8);
    // Group key: the masks of the cells in order top-left, top-right, bottom-left, bottom-right
    // (patterns 4, 6, 5, 7 in column order) for colour 3, position 0.
    const std::vector<uint8_t> key = top_left_group_key(v, 3);
    PackWriter w;
    w.entry(2, 1, key, filled(8, 0xFF)); // all set: the whole cell in colour 3
    const std::string path = w.save("hd_pack_group.bin");
    ASSERT_EQ(hd_pack_load(path.c_str()), 1);
    hd_scale = 2;
    ASSERT_GT(hd_pack_compose_line(0), 0u);
    EXPECT_EQ(hd_index_rows[0][15], 3) << "group artwork fills the whole cell";
    v.vram[0xF804] = 0x10; // vertical flip
    ASSERT_GT(hd_pack_compose_line(0), 0u);
    EXPECT_EQ(hd_index_rows[0][15], 0) << "a flipped sprite draws its VRAM pattern";
    std::remove(path.c_str());
}

// A plane scene: plane A at 0xC000, plane B at 0xE000, sprites at 0xF800, 40 cells.
void plane_scene(VdpState& v)
{
    v.regs[1] = 0x40;
    v.regs[12] = 0x81;
    v.regs[2] = 0x30;
    v.regs[4] = 0x07;
    v.regs[5] = 0x7C;
    v.regs[7] = 0x02;
}

TEST_F(HdPack, ExactArtworkIsSampledFlippedAndDroppedWhenVramChanges)
{
    VdpState& v = machine.vdp;
    plane_scene(v);
    for (unsigned i = 0; i < 32; ++i)
        v.vram[32 + i] = 0x11; // pattern 1, colour 1 everywhere
    v.vram[0xC000] = 0x00, v.vram[0xC001] = 0x01;     // cell 0: pattern 1
    v.vram[0xC002] = 0x08, v.vram[0xC003] = 0x01;     // cell 1: pattern 1 flipped horizontally
    // Scale-2 artwork (16 x 16): pixel (x, y) has colour 1 + x / 2 (the column of its native pixel).
    std::vector<uint8_t> art(256);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
            art[y * 16 + x] = uint8_t(1 + x / 2);
    PackWriter w;
    w.entry(0, 2, std::vector<uint8_t>(v.vram + 32, v.vram + 64), art);
    const std::string path = w.save("hd_pack_exact.bin");
    ASSERT_EQ(hd_pack_load(path.c_str()), 1);
    hd_scale = 4;
    ASSERT_EQ(hd_pack_compose_line(0), 1280u);
    for (unsigned x = 0; x < 32; ++x) {
        EXPECT_EQ(hd_index_rows[3][x], 1 + x / 4) << "x " << x;
        EXPECT_EQ(hd_index_rows[3][32 + x], 1 + (31 - x) / 4) << "flipped x " << x;
    }
    v.vram[32] = 0x12; // the pattern no longer matches
    ASSERT_EQ(hd_pack_compose_line(1), 1280u);
    EXPECT_EQ(hd_index_rows[0][8], 1) << "drawn from VRAM again";
    EXPECT_EQ(hd_index_rows[0][28], 1);
    std::remove(path.c_str());
}

// Two 2x2 sprites drawn from one group artwork, their top-left cells in one column: (64, 16) for
// the sprite in colour 5, (64, 31) for the one in colour 3. The cell at (64, 31) hashes 8 slots
// past (64, 16), and the eight 1x1 sprites at (64 + 55m, 16 + 60m), m = 1-8, all hash to the
// slot of (64, 16) and fill the slots between: finding (64, 16) probes past the cell at (64, 31).
TEST_F(HdPack, SpriteCellsInOneColumnAreFoundByTheirRow)
{
    VdpState& v = machine.vdp;
    plane_scene(v);
    // Patterns 4-7 in colour 3 and 8-11 in colour 5, the same four shapes: row y of pattern
    // base + p has its leftmost pixel set for y <= p.
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned y = 0; y < 8; ++y) {
            v.vram[(4 + p) * 32 + y * 4] = uint8_t(y <= p ? 0x30 : 0x00);
            v.vram[(8 + p) * 32 + y * 4] = uint8_t(y <= p ? 0x50 : 0x00);
        }
    struct Sprite {
        int x, y;
        uint8_t size;
        unsigned pattern;
    };
    std::vector<Sprite> list = {{64, 31, 0x05, 4}};
    for (int m = 1; m <= 8; ++m)
        list.push_back({64 + 55 * m, 16 + 60 * m, 0x00, 0}); // pattern 0: nothing drawn
    list.push_back({64, 16, 0x05, 8});
    for (size_t i = 0; i < list.size(); ++i) {
        const Sprite& s = list[i];
        const unsigned x = unsigned(s.x + 128), y = unsigned(s.y + 128);
        const uint8_t link = i + 1 < list.size() ? uint8_t(i + 1) : 0;
        const uint8_t entry[8] = {uint8_t(y >> 8),         uint8_t(y),         s.size,          link,
                                  uint8_t(s.pattern >> 8), uint8_t(s.pattern), uint8_t(x >> 8), uint8_t(x)};
        std::memcpy(v.vram + 0xF800 + 8 * i, entry, 8);
    }
    // The group key of a top-left cell: the colour-3 masks of patterns 4, 6, 5, 7, position 0.
    // Patterns 8, 10, 9, 11 give the same masks in colour 5.
    const std::vector<uint8_t> key = top_left_group_key(v, 3);
    PackWriter w;
    w.entry(2, 1, key, filled(8, 0xFF)); // the whole cell in the higher colour
    const std::string path = w.save("hd_pack_column.bin");
    ASSERT_EQ(hd_pack_load(path.c_str()), 1);
    hd_scale = 2;
    // The frame's lines in order; the top-left cells cover HD pixels 128-143 of both rows.
    struct Cell {
        unsigned first_line;
        uint8_t colour;
    } cells[] = {{16, 5}, {31, 3}};
    for (unsigned line = 0; line < 40; ++line) {
        ASSERT_EQ(hd_pack_compose_line(line), 640u);
        for (const Cell& c : cells) {
            if (line < c.first_line || line >= c.first_line + 8)
                continue;
            std::vector<uint8_t> want(17, c.colour);
            want[0] = 2; // the backdrop left of the cell
            for (unsigned i = 0; i < 2; ++i)
                EXPECT_EQ(std::vector<uint8_t>(hd_index_rows[i] + 127, hd_index_rows[i] + 144), want)
                    << "line " << line << " row " << i;
        }
    }
    std::remove(path.c_str());
}

TEST_F(HdPack, HooksMoveSpritesAndDrawMargins)
{
    VdpState& v = machine.vdp;
    plane_scene(v);
    for (unsigned i = 0; i < 32; ++i)
        v.vram[32 + i] = 0x33; // pattern 1 in colour 3
    const uint8_t entry[8] = {0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80}; // y 128, 1x1, pattern 1, x 128
    std::memcpy(v.vram + 0xF800, entry, 8);
    struct Calls {
        int sprites = 0, margins = 0;
        bool skip = false;
    } calls;
    hd_frame_hooks.sprite = [](void* user, int* x, int, uint8_t, uint16_t attr) -> int {
        auto* c = static_cast<Calls*>(user);
        ++c->sprites;
        EXPECT_EQ(attr, 1);
        *x += 8;
        return c->skip ? 1 : 0;
    };
    hd_frame_hooks.sprite_user = &calls;
    hd_frame_hooks.margin_layers = [](void* user, const VdpState&, unsigned, unsigned scale, unsigned columns,
                                      uint8_t* left_a, uint8_t*, uint8_t*, uint8_t* right_b, unsigned stride) -> int {
        ++static_cast<Calls*>(user)->margins;
        for (unsigned i = 0; i < scale; ++i) {
            EXPECT_EQ(left_a[i * stride], 0) << "margin layers are cleared";
            std::memset(left_a + i * stride, 0x40 | 0x20 | 7, columns * scale); // palette 2, colour 7
            std::memset(right_b + i * stride, 0x40 | 9, columns * scale);
        }
        return 1;
    };
    hd_frame_hooks.margin_layers_user = &calls;
    hd_scale = 2;
    hd_margin_columns = 4;
    ASSERT_EQ(hd_pack_compose_line(0), 8u + 640u + 8u);
    EXPECT_TRUE(margins_drawn);
    EXPECT_EQ(calls.margins, 1);
    EXPECT_EQ(calls.sprites, 1);
    EXPECT_EQ(hd_index_rows[0][0], 32 + 7);
    EXPECT_EQ(hd_index_rows[1][8 + 640 + 7], 9);
    EXPECT_EQ(hd_index_rows[0][8 + 15], 2) << "the sprite moved 8 pixels right";
    EXPECT_EQ(hd_index_rows[0][8 + 16], 3);
    calls.skip = true;
    hd_frame_hooks.margin_layers = nullptr;
    ASSERT_EQ(hd_pack_compose_line(0), 656u);
    EXPECT_FALSE(margins_drawn);
    EXPECT_EQ(hd_index_rows[0][0], 2) << "without the hook the margins are the backdrop";
    EXPECT_EQ(hd_index_rows[0][8 + 16], 2) << "a skipped sprite draws nothing";
}

} // namespace
