#include "port/ramrec/ram_recording.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr int KEY_0 = 39, KEY_1 = 30, KEY_2 = 31, KEY_3 = 32; // SDL scancodes
std::set<int> held;

struct Record {
    uint32_t vblank;
    uint8_t phase;
    uint8_t changes;
    uint16_t zero;
    uint32_t count;
    std::vector<uint8_t> body;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class RamRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-ramlog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/ram.log";
        setenv("KV_RAMLOG", path_.c_str(), 1);
        unsetenv("KV_RAMLOG_EVERY");
        held.clear();
        port_host.key_down = [](int scancode) { return held.count(scancode) != 0; };
        m68k_state_reset();
        ram_recording_reset();
    }
    void TearDown() override
    {
        ram_recording_reset();
        port_host_defaults();
        unsetenv("KV_RAMLOG");
        unsetenv("KV_RAMLOG_EVERY");
        std::filesystem::remove_all(dir_);
    }

    // Closes the recording and parses the file; fails the test on a malformed file.
    std::vector<Record> read_log()
    {
        ram_recording_reset();
        std::ifstream in(path_, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<Record> records;
        EXPECT_GE(bytes.size(), 8u);
        if (bytes.size() < 8)
            return records;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KVRAMLG1");
        size_t at = 8;
        while (at < bytes.size()) {
            EXPECT_LE(at + 12, bytes.size()) << "truncated header";
            if (at + 12 > bytes.size())
                break;
            Record r{be32(&bytes[at]), bytes[at + 4], bytes[at + 5],
                     static_cast<uint16_t>(bytes[at + 6] << 8 | bytes[at + 7]), be32(&bytes[at + 8]), {}};
            at += 12;
            size_t size = r.changes ? size_t(r.count) * 3 : size_t(r.count);
            EXPECT_LE(at + size, bytes.size()) << "truncated body";
            if (at + size > bytes.size())
                break;
            r.body.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
            at += size;
            records.push_back(std::move(r));
        }
        return records;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(RamRecordingTest, FirstRecordIsAFullCopyThenChangesAtTheInterval)
{
    for (uint32_t i = 0; i < WORK_RAM_SIZE; ++i)
        work_ram[i] = static_cast<uint8_t>(i * 5 + (i >> 8));
    work_ram[0x0000] = 0x11;
    work_ram[0xFFFF] = 0x22;
    const std::string at_start(reinterpret_cast<const char*>(work_ram), WORK_RAM_SIZE);
    testing::internal::CaptureStderr();
    ram_recording_tick(); // set-up: magic and full record at V-blank 0
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[KVS] RAM recording to " + path_ +
                  ", every 8 frames; phase via key 0 other, 1 own turn, 2 enemy turn, 3 battle on/off\n");
    ASSERT_TRUE(ram_recording_active());
    EXPECT_EQ(ram_recording_interval(), 8u);
    for (int i = 1; i <= 7; ++i)
        ram_recording_tick();
    work_ram[0x8000] = 0x33; // changed in increasing offset order below
    work_ram[0x0005] = 0x44;
    work_ram[0xFFFF] = 0x00;
    ram_recording_tick(); // V-blank 8
    for (int i = 9; i <= 16; ++i)
        ram_recording_tick(); // V-blank 16: nothing changed

    // The file whole: the magic; a full record (V-blank 0, phase 0, flag 0, zero word, count
    // 65,536, the RAM); a record of three changes at V-blank 8, in increasing offset order; an
    // empty change record at V-blank 16.
    ram_recording_reset();
    std::ifstream in(path_, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string want = std::string("KVRAMLG1") + std::string("\0\0\0\0\0\0\0\0\0\1\0\0", 12) + at_start +
                             std::string("\0\0\0\x08\0\1\0\0\0\0\0\x03", 12) +
                             std::string("\x00\x05\x44\x80\x00\x33\xFF\xFF\x00", 9) +
                             std::string("\0\0\0\x10\0\1\0\0\0\0\0\0", 12);
    EXPECT_EQ(file.size(), want.size());
    EXPECT_TRUE(file == want) << "the file differs from its form";

    std::vector<Record> log = read_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].vblank, 0u);
    EXPECT_EQ(log[0].changes, 0);
    EXPECT_EQ(log[0].count, 65536u);
    ASSERT_EQ(log[0].body.size(), 65536u);
    EXPECT_EQ(log[0].body[0x0000], 0x11);
    EXPECT_EQ(log[0].body[0xFFFF], 0x22);

    EXPECT_EQ(log[1].vblank, 8u);
    EXPECT_EQ(log[1].changes, 1);
    EXPECT_EQ(log[1].zero, 0);
    EXPECT_EQ(log[1].phase, 0);
    EXPECT_EQ(log[1].body, (std::vector<uint8_t>{0x00, 0x05, 0x44, 0x80, 0x00, 0x33, 0xFF, 0xFF, 0x00}));

    EXPECT_EQ(log[2].vblank, 16u);
    EXPECT_EQ(log[2].changes, 1);
    EXPECT_EQ(log[2].count, 0u);
    EXPECT_TRUE(log[2].body.empty());
}

TEST_F(RamRecordingTest, TooManyChangesBecomeAFullCopy)
{
    struct Case {
        uint32_t changed;
        bool full;
    };
    for (Case c : {Case{RAM_RECORDING_MAX_CHANGES, false}, Case{RAM_RECORDING_MAX_CHANGES + 1, true},
                   Case{WORK_RAM_SIZE, true}}) {
        SCOPED_TRACE(c.changed);
        m68k_state_reset();
        ram_recording_reset();
        ram_recording_tick();
        for (uint32_t i = 0; i < c.changed; ++i)
            work_ram[i] = 0x5A;
        ram_recording_write(false);
        ram_recording_write(false); // the copy now matches: no changes
        std::vector<Record> log = read_log();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[1].changes, c.full ? 0 : 1);
        EXPECT_EQ(log[1].count, c.full ? WORK_RAM_SIZE : c.changed);
        if (c.full)
            EXPECT_EQ(log[1].body[c.changed - 1], 0x5A);
        else
            EXPECT_EQ(log[1].body.back(), 0x5A);
        EXPECT_EQ(log[2].count, 0u);
    }
}

TEST_F(RamRecordingTest, IntervalFromTheEnvironment)
{
    struct Case {
        const char* every;
        uint32_t interval;
    };
    for (Case c : {Case{"5", 5}, Case{"0", 8}, Case{"-4", 8}, Case{"x", 8}, Case{"", 8}}) {
        SCOPED_TRACE(c.every);
        setenv("KV_RAMLOG_EVERY", c.every, 1);
        ram_recording_reset();
        ram_recording_tick();
        EXPECT_EQ(ram_recording_interval(), c.interval);
    }
}

TEST_F(RamRecordingTest, PhaseKeys)
{
    setenv("KV_RAMLOG_EVERY", "1000", 1);
    ram_recording_tick();
    testing::internal::CaptureStderr();
    held = {KEY_1};
    for (int i = 0; i < 5; ++i)
        ram_recording_tick(); // held: one change only
    EXPECT_EQ(ram_recording_phase(), 1u);
    held = {KEY_3};
    ram_recording_tick(); // battle
    EXPECT_EQ(ram_recording_phase(), 3u);
    ram_recording_tick(); // still held: no toggle
    held = {};
    ram_recording_tick();
    held = {KEY_3};
    ram_recording_tick(); // back to the phase before the battle
    EXPECT_EQ(ram_recording_phase(), 1u);
    held = {KEY_2, KEY_0};
    ram_recording_tick(); // key 0 comes first
    EXPECT_EQ(ram_recording_phase(), 0u);
    ram_recording_tick(); // key 0 matches the phase, key 2 does not
    EXPECT_EQ(ram_recording_phase(), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[KVS] Phase 1 (own turn) from V-int 1\n[KVS] Phase 3 (battle) from V-int 6\n"
              "[KVS] Phase 1 (own turn) from V-int 9\n[KVS] Phase 0 (other) from V-int 10\n"
              "[KVS] Phase 2 (enemy turn) from V-int 11\n");

    std::vector<Record> log = read_log();
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    for (const Record& r : log)
        seen.emplace_back(r.vblank, r.phase);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{{0, 0}, {1, 1}, {6, 3}, {9, 1}, {10, 0}, {11, 2}}));
}

TEST_F(RamRecordingTest, OffWithoutAFileName)
{
    for (bool set_empty : {false, true}) {
        if (set_empty)
            setenv("KV_RAMLOG", "", 1);
        else
            unsetenv("KV_RAMLOG");
        ram_recording_reset();
        ram_recording_tick();
        ram_recording_tick();
        EXPECT_FALSE(ram_recording_active());
    }
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(RamRecordingTest, UnwritableFileStaysOff)
{
    setenv("KV_RAMLOG", (dir_ + "/missing/ram.log").c_str(), 1);
    testing::internal::CaptureStderr();
    ram_recording_tick();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ram_recording_active());
    EXPECT_EQ(err, "[KVS] RAM recording: cannot write " + dir_ + "/missing/ram.log\n");
}

} // namespace
