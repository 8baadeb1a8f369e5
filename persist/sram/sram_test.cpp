#include "persist/sram/sram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "persist/state/user_folder.h"
#include "persist/writer/async_writer.h"
#include "persist/writer/write_notice.h"
#include "runtime/bus/z80.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_block.h"
#include "platform/file_kinds_test_support.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam_test_support.h"
#include "runtime/machine/machine_state.h"

namespace {

// How many names other than `file` its folder holds (temporaries a write left behind).
size_t others_beside(const std::filesystem::path& dir, const std::filesystem::path& file)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path() != file;
    return n;
}

constexpr uint32_t SRAM_BYTES = 0x2000;

std::string contents(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string battery_bytes() { return {reinterpret_cast<const char*>(machine.bus.sram), SRAM_BYTES}; }

struct Sram : ::testing::Test {
    std::filesystem::path dir;
    std::string prefix;
    std::filesystem::path file;
    uint64_t tick = 0;

    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korv-sram-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        prefix = tmpl + "/";
        file = dir / "kv-tr.srm";
        sram_reset_state();
        std::memset(&machine.bus, 0, sizeof machine.bus);
        machine.bus.sram_present = 1;
        machine.bus.sram_enabled = 1;
        machine.bus.sram_start = 0x200001;
        machine.bus.sram_end = 0x200001 + SRAM_BYTES - 1;
        machine.bus.sram_size = SRAM_BYTES;
    }
    void TearDown() override
    {
        sram_reset_state();
        std::filesystem::remove_all(dir);
    }
    void load() { sram_load("/somewhere/else/kv-tr.md", prefix); }
    // One pass of the host's frame loop; `change` alters the battery RAM during the tick, as the
    // game does, by a bus write.
    void pass(bool change = false)
    {
        pass([this, change] {
            if (!change)
                return;
            const uint32_t at = tick % SRAM_BYTES;
            machine_write8(machine.bus, machine.bus.sram_start + at,
                           static_cast<uint8_t>(machine.bus.sram[at] ^ (tick | 1)));
        });
    }
    // One pass whose tick runs `during`.
    void pass(const std::function<void()>& during)
    {
        sram_frame_begin();
        ++tick;
        during();
        sram_frame_end(tick);
    }
    // Passes until the file appears (the write is collected at the start of the next pass);
    // the tick of the pass that wrote it, 0 when it did not appear within `limit` passes.
    // Each pass's tick runs `during`.
    uint64_t passes_until_written(int limit, const std::function<void()>& during = [] {})
    {
        for (int i = 0; i < limit; ++i) {
            pass(during);
            sram_frame_begin();
            if (std::filesystem::exists(file) && contents(file) == battery_bytes())
                return tick;
        }
        return 0;
    }
};

TEST(SramFilePath, BaseNameCutAtItsLastDot)
{
    struct Case {
        const char* image;
        const char* name;
    };
    const Case cases[] = {
        {"/games/kv-tr.md", "kv-tr.srm"},         {"C:\\roms\\kv-tr.md", "kv-tr.srm"},
        {"a\\b/c.d\\kv-tr.md", "kv-tr.srm"},      {"kv-tr.md", "kv-tr.srm"},
        {"/x/korv.v1.2.bin", "korv.v1.2.srm"},    {"/x.y/plain", "plain.srm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sram_file_path("/u/", c.image), std::string("/u/") + c.name) << c.image;
}

TEST(SramHash, Fnv1aOverTheBatteryRam)
{
    sram_reset_state();
    std::memset(&machine.bus, 0, sizeof machine.bus);
    EXPECT_EQ(sram_hash(), 0xcbf29ce484222325ull);
    machine.bus.sram_present = 1;
    machine.bus.sram_size = 1;
    machine.bus.sram[0] = 'a';
    EXPECT_EQ(sram_hash(), 0xaf63dc4c8601ec8cull); // FNV-1a 64 of "a"
}

TEST_F(Sram, NoBatteryRamNeitherReadsNorWrites)
{
    machine.bus.sram_present = 0;
    std::ofstream(file) << "something";
    testing::internal::CaptureStderr();
    load();
    for (int i = 0; i < 100; ++i)
        pass(true);
    sram_shutdown(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(sram_state.file_ready);
    EXPECT_EQ(machine.bus.sram[0], 0); // not read from the file
    EXPECT_EQ(contents(file), "something");
}

TEST_F(Sram, LoadTakesOnlyAFileOfTheExactSize)
{
    struct Case {
        int64_t file_size; // -1: no file
        bool loaded;
        std::string message;
    };
    const std::string path = (dir / "kv-tr.srm").string();
    const Case cases[] = {
        {-1, false, "[SRAM] no save file yet (" + path + ") \u2014 starting fresh\n"},
        {SRAM_BYTES - 1, false,
         "[SRAM] IGNORING " + path + " \u2014 file 8191 B != cart SRAM 8192 B (truncated/oversized/foreign); kept it as " +
             path + ".damaged-"},
        {SRAM_BYTES + 1, false,
         "[SRAM] IGNORING " + path + " \u2014 file 8193 B != cart SRAM 8192 B (truncated/oversized/foreign); kept it as " +
             path + ".damaged-"},
        {SRAM_BYTES, true, "[SRAM] loaded 8192/8192 bytes from " + path + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_size);
        sram_reset_state();
        std::memset(machine.bus.sram, 0, SRAM_BYTES);
        std::filesystem::remove(file);
        if (c.file_size >= 0)
            std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(c.file_size), '\x5A');
        testing::internal::CaptureStderr();
        load();
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.file_size >= 0 && !c.loaded) {
            EXPECT_FALSE(std::filesystem::exists(file));
            std::vector<std::string> kept;
            for (const auto& e : std::filesystem::directory_iterator(dir))
                kept.push_back(e.path().string());
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(log, c.message + kept[0].substr(path.size() + std::strlen(".damaged-")) + "; starting fresh\n");
            for (const auto& e : std::filesystem::directory_iterator(dir))
                std::filesystem::remove(e.path());
        } else {
            EXPECT_EQ(log, c.message);
        }
        EXPECT_TRUE(sram_state.file_ready);
        EXPECT_FALSE(sram_state.dirty);
        EXPECT_EQ(sram_state.loaded_at_start, c.loaded);
        EXPECT_EQ(machine.bus.sram[100], c.loaded ? 0x5A : 0);
        EXPECT_EQ(sram_state.last_hash, sram_hash());
        ASSERT_TRUE(sram_state.has_startup_copy);
        EXPECT_EQ(sram_state.startup_copy.size(), SRAM_BYTES);
        EXPECT_EQ(sram_state.startup_copy[100], machine.bus.sram[100]);
    }
}

TEST_F(Sram, DamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    const std::string damaged(SRAM_BYTES - 1, 'x');
    std::ofstream(file, std::ios::binary) << damaged;
    testing::internal::CaptureStderr();
    load();
    pass(true);
    const uint64_t changed = tick;
    EXPECT_EQ(passes_until_written(100), changed + SRAM_QUIET_TICKS);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SRAM] flushed 8192 bytes to " + file.string() + "\n"), std::string::npos) << log;
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("kv-tr.srm.damaged-", 0) == 0)
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(contents(kept[0]), damaged) << "the player's old file is whole under its new name";
    EXPECT_NE(log.find("kept it as " + kept[0].string() + "; starting fresh"), std::string::npos) << log;
    // The stamp is UTC date and time: "YYYYmmdd-HHMMSS".
    const std::string stamp = kept[0].filename().string().substr(std::strlen("kv-tr.srm.damaged-"));
    EXPECT_EQ(stamp.size(), 15u) << stamp;
    EXPECT_EQ(stamp[8], '-') << stamp;
    EXPECT_FALSE(sram_state.dirty);
    EXPECT_FALSE(sram_state.in_flight);
}

TEST_F(Sram, WrittenOnlyAfterThirtyQuietTicks)
{
    for (bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "worker" : "no worker");
        sram_reset_state();
        std::filesystem::remove(file);
        testing::internal::CaptureStderr();
        load();
        ASSERT_NE(sram_state.writer, nullptr);
        if (!worker)
            sram_state.writer->worker_created = 1; // as on a one-processor machine
        for (int i = 0; i < 10; ++i)
            pass();
        EXPECT_FALSE(std::filesystem::exists(file)); // clean: nothing to write
        for (int i = 0; i < 200; ++i) {
            pass(true);
            sram_frame_begin();
            ASSERT_FALSE(std::filesystem::exists(file)) << "written while changing, tick " << tick;
        }
        const uint64_t last_change = tick;
        EXPECT_EQ(passes_until_written(100), last_change + SRAM_QUIET_TICKS);
        // Clean again: later quiet passes write nothing more.
        const auto stamp = std::filesystem::last_write_time(file);
        for (int i = 0; i < 100; ++i)
            pass();
        EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
        testing::internal::GetCapturedStderr();
    }
}

// A folder, a FIFO or a socket in the file's place is named for what it is, never waited on, and
// refuses the start: no write of the run could keep the battery RAM there. Nothing is written
// over it.
TEST_F(Sram, NotAFileInItsPlaceRefusesTheStart)
{
    for (const std::string kind : {"a directory", "a FIFO", "a socket"}) {
        std::filesystem::remove_all(file);
        if (kind == "a FIFO")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else if (kind == "a socket")
            ASSERT_TRUE(bind_socket(file.string()));
        else
            std::filesystem::create_directory(file);
        sram_reset_state();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sram_load("/somewhere/else/kv-tr.md", prefix)) << kind;
        const std::string what = kind == "a directory" ? "is a directory" : "is not a regular file";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[SRAM] refused " + file.string() + ": it " + what +
                      ", not a battery RAM file; no campaign save could be kept there\n")
            << kind;
        EXPECT_FALSE(sram_state.loaded_at_start);
        machine.bus.sram[0] ^= 1;
        testing::internal::CaptureStderr();
        sram_shutdown(false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << kind;
        EXPECT_EQ(std::filesystem::is_fifo(file), kind == "a FIFO");
        EXPECT_EQ(std::filesystem::is_socket(file), kind == "a socket");
    }
    // A missing file, and a file of the right size, start the run.
    std::filesystem::remove_all(file);
    sram_reset_state();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sram_load("/somewhere/else/kv-tr.md", prefix));
    std::ofstream(file, std::ios::binary) << std::string(SRAM_BYTES, 'x');
    sram_reset_state();
    EXPECT_TRUE(sram_load("/somewhere/else/kv-tr.md", prefix));
    testing::internal::GetCapturedStderr();
}

// A kv-tr.srm that is there but cannot be opened (no permission for this user, a link to itself)
// may hold the campaign's saves: the start is refused with the reason, never taken for a first
// run without a save, and the file stays as it was, also after the end's write would have come.
// The folder belongs to the user who runs the game, so a write could replace the file.
TEST_F(Sram, AFileThatCannotBeOpenedRefusesTheStartAndStays)
{
    const std::string saved(SRAM_BYTES, 's');
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    const struct {
        const char* what;
        bool unprivileged;
        std::function<bool()> make;
        std::string reason;
    } cases[] = {
        {"a file this user may not read", true,
         [&] {
             std::ofstream(file, std::ios::binary) << saved;
             return ::chmod(file.c_str(), 0) == 0;
         },
         "Permission denied"},
        {"a link to itself", false, [&] { return ::symlink(file.c_str(), file.c_str()) == 0; },
         "Too many levels of symbolic links"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        ASSERT_TRUE(c.make());
        const auto body = [&] {
            sram_reset_state();
            testing::internal::CaptureStderr();
            const bool started = sram_load("/somewhere/else/kv-tr.md", prefix);
            const bool loaded = sram_state.loaded_at_start;
            machine.bus.sram[0] ^= 1; // a campaign changed in the run
            sram_shutdown(true);
            return std::string(started ? "started" : "refused") + (loaded ? ", loaded\n" : "\n") +
                   testing::internal::GetCapturedStderr();
        };
        std::string report;
        const int code = in_child(c.unprivileged, body, &report);
        if (code == CHILD_SKIPPED) {
            skipped = "cannot drop root rights to make a file this user may not read";
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_EQ(report, "refused\n[SRAM] refused " + file.string() + ": it cannot be read (" + c.reason +
                              "); it is left as it is and no campaign save could be kept there\n");
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        if (c.unprivileged) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0u) << "its mode as it was";
            EXPECT_TRUE(contents(file) == saved) << "byte for byte";
        } else {
            ASSERT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(file), file);
        }
        EXPECT_EQ(others_beside(dir, file), 0u) << "no temporary file and nothing moved aside";
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(Sram, StaleTemporaryFilesAreRemovedAtLoad)
{
    // A process id that is not running: the highest the kernel can hand out, plus one.
    const std::string stale = file.string() + ".tmp-4194304-0x7ffd1234-0";
    const std::string live = file.string() + ".tmp-" + std::to_string(::getpid()) + "-0x7ffd1234-0";
    std::ofstream(stale) << "half";
    std::ofstream(live) << "mine";
    std::ofstream(dir / "other.tmp-4194304-0x7ffd1234-0") << "not ours";
    testing::internal::CaptureStderr();
    load();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live)) << "this process's own are left alone";
    EXPECT_TRUE(std::filesystem::exists(dir / "other.tmp-4194304-0x7ffd1234-0"));
}

TEST_F(Sram, ShutdownWritesWhatIsDirty)
{
    struct Case {
        bool checked_after_change; // the change was seen by a frame check
        bool rehash;
        bool written;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checked_after_change << c.rehash);
        sram_reset_state();
        std::filesystem::remove(file);
        testing::internal::CaptureStderr();
        load();
        machine_write8(machine.bus, machine.bus.sram_start + 7, static_cast<uint8_t>(machine.bus.sram[7] ^ 0xFF));
        if (c.checked_after_change)
            sram_frame_end(++tick);
        sram_shutdown(c.rehash);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::filesystem::exists(file), c.written);
        if (c.written) {
            EXPECT_EQ(contents(file), battery_bytes());
        }
        EXPECT_EQ(sram_state.writer, nullptr);
    }
}

// The user folder disappears after start-up, so every write fails until it is back.
TEST_F(Sram, FailedWritesRetryAboutOnceASecondWithOneMessage)
{
    testing::internal::CaptureStderr();
    load();
    std::filesystem::remove_all(dir);
    pass(true);
    const uint64_t changed = tick;
    for (int i = 0; i < 400; ++i)
        pass();
    EXPECT_TRUE(sram_state.dirty);
    EXPECT_TRUE(sram_state.failing);
    EXPECT_EQ(sram_state.writer, nullptr); // after the failure the next write is synchronous
    std::string log = testing::internal::GetCapturedStderr();
    size_t failures = 0;
    for (size_t at = log.find("atomic flush failed"); at != std::string::npos; at = log.find("atomic flush failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << log;
    // Nothing was saved before, so there is no previous save to speak of.
    EXPECT_NE(log.find("[SRAM] atomic flush failed (No such file or directory); retry pending: " + file.string() + "\n"),
              std::string::npos)
        << log;

    // The folder is back: the next retry writes, no sooner than the retry interval after the
    // last attempt.
    std::filesystem::create_directory(dir);
    const uint64_t retry_at = sram_state.retry_tick;
    EXPECT_GT(retry_at, tick);
    EXPECT_LE(retry_at - tick, SRAM_RETRY_TICKS);
    testing::internal::CaptureStderr();
    const uint64_t written = passes_until_written(200);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, retry_at);
    EXPECT_GT(written, changed + SRAM_QUIET_TICKS);
    EXPECT_EQ(log, "[SRAM] flushed 8192 bytes to " + file.string() + "\n");
    EXPECT_FALSE(sram_state.dirty);
    EXPECT_FALSE(sram_state.failing);
    EXPECT_NE(sram_state.writer, nullptr); // a fresh writer after the synchronous write
}

TEST_F(Sram, FailedSynchronousWriteAtShutdownIsReported)
{
    testing::internal::CaptureStderr();
    load();
    std::filesystem::remove_all(dir);
    machine.bus.sram[1] = 9;
    EXPECT_FALSE(sram_shutdown(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SRAM] no save file yet (" + file.string() +
                  ") \u2014 starting fresh\n[SRAM] atomic flush failed (No such file or directory): " + file.string() +
                  "\n");
    EXPECT_TRUE(sram_state.dirty);
}

// Every bus path into the battery RAM window, each storing one byte at an offset (into the
// window) whose 68000 address is even: the wider writes carry the bytes beside it unchanged.
struct BusPath {
    const char* name;
    void (*write)(uint32_t at, uint8_t value);
};
uint32_t window_address(uint32_t at) { return machine.bus.sram_start + at; }
uint8_t battery_at(uint32_t at) { return machine.bus.sram[at % SRAM_BYTES]; }
const BusPath BUS_PATHS[] = {
    {"machine_write8", [](uint32_t at, uint8_t v) { machine_write8(machine.bus, window_address(at), v); }},
    {"machine_write16",
     [](uint32_t at, uint8_t v) {
         machine_write16(machine.bus, window_address(at), static_cast<uint16_t>(v << 8 | battery_at(at + 1)));
     }},
    {"m68k_write8", [](uint32_t at, uint8_t v) { m68k_write8(window_address(at), v); }},
    {"m68k_write16",
     [](uint32_t at, uint8_t v) { m68k_write16(window_address(at), static_cast<uint16_t>(v << 8 | battery_at(at + 1))); }},
    {"m68k_write32",
     [](uint32_t at, uint8_t v) {
         m68k_write32(window_address(at), static_cast<uint32_t>(v) << 24 | battery_at(at + 1) << 16 |
                                              battery_at(at + 2) << 8 | battery_at(at + 3));
     }},
    {"the Z80's bank window",
     [](uint32_t at, uint8_t v) {
         const uint32_t a = window_address(at);
         machine.bus.z80_bank = a >> 15;
         z80_mem_write(machine.bus, static_cast<uint16_t>(0x8000 | (a & 0x7FFF)), v);
     }},
};

// The frames after a change: none writes, each writes the byte's value again, or each writes
// a new value for 20 frames. Only a change of the contents starts the 30 quiet ticks again, so
// the file is written 30 ticks after the last change, whatever the frames wrote, and once more
// at exit after a change that the quiet ticks did not reach.
TEST_F(Sram, WritesThroughTheBusGiveTheFlushTiming)
{
    enum class Then { nothing, same_value, new_values };
    struct Case {
        const char* name;
        Then then;
        uint64_t written_after; // ticks from the first change
    };
    const Case cases[] = {{"frames without writes", Then::nothing, SRAM_QUIET_TICKS},
                          {"the same value written every frame", Then::same_value, SRAM_QUIET_TICKS},
                          {"a new value for 20 frames", Then::new_values, 20 + SRAM_QUIET_TICKS}};
    constexpr uint32_t AT = 0x101; // the window starts at an odd address
    for (const BusPath& path : BUS_PATHS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << path.name << ", " << c.name);
            sram_reset_state();
            std::filesystem::remove(file);
            testing::internal::CaptureStderr();
            load();
            const uint8_t old = battery_at(AT);
            // Clean: writes of the value it holds change nothing.
            for (int i = 0; i < 40; ++i)
                pass([&] {
                    if (i % 2)
                        path.write(AT, old);
                });
            EXPECT_FALSE(sram_state.dirty);
            EXPECT_FALSE(std::filesystem::exists(file));
            pass([&] { path.write(AT, static_cast<uint8_t>(old ^ 0x5A)); });
            ASSERT_EQ(battery_at(AT), old ^ 0x5A);
            const uint64_t changed = tick;
            EXPECT_TRUE(sram_state.dirty);
            const uint64_t written = passes_until_written(100, [&] {
                if (c.then == Then::same_value)
                    path.write(AT, battery_at(AT));
                else if (c.then == Then::new_values && tick <= changed + 20)
                    path.write(AT, static_cast<uint8_t>(tick));
            });
            EXPECT_EQ(written, changed + c.written_after);
            EXPECT_FALSE(sram_state.dirty);
            // A change 10 ticks before the exit is written by the shutdown.
            pass([&] { path.write(AT, static_cast<uint8_t>(battery_at(AT) + 1)); });
            for (int i = 0; i < 10; ++i)
                pass();
            EXPECT_FALSE(contents(file) == battery_bytes());
            sram_shutdown(false);
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(contents(file) == battery_bytes()) << "written at exit";
        }
    }
}

// A save-state load, a rewind and a machine reset put other battery RAM in place without a bus
// write: the next frame sees the change, and the file follows 30 quiet ticks later.
TEST_F(Sram, ContentsPutInPlaceWithoutABusWriteAreSeen)
{
    // The cartridge header's window, as the machine block loads and the reset take it.
    const uint8_t header[12] = {'R', 'A', 0xF8, 0x20, 0x00, 0x20, 0x00, 0x01, 0x00, 0x20, 0x1F, 0xFF};
    std::memcpy(rom_image + 0x1B0, header, sizeof header);
    // The machine with 0x11 in the battery RAM, saved both ways.
    struct Saved {
        std::vector<uint8_t> snapshot;
        std::FILE* file;
    };
    struct Case {
        const char* name;
        void (*put_in_place)(const Saved& saved);
    };
    const Case cases[] = {
        {"a rewind (machine snapshot)",
         [](const Saved& saved) { ASSERT_TRUE(machine_snapshot_load(saved.snapshot.data(), saved.snapshot.size())); }},
        {"a save-state file",
         [](const Saved& saved) {
             std::rewind(saved.file);
             ASSERT_TRUE(vdp_load_file(saved.file));
         }},
        {"a machine reset", [](const Saved&) { machine_reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_reset();
        machine.bus.sram[5] = 0x11;
        Saved saved{std::vector<uint8_t>(machine_snapshot_save(nullptr, 0)), std::tmpfile()};
        ASSERT_EQ(machine_snapshot_save(saved.snapshot.data(), saved.snapshot.size()), saved.snapshot.size());
        ASSERT_NE(saved.file, nullptr);
        ASSERT_TRUE(vdp_save_file(saved.file));
        machine.bus.sram[5] = 0x22;
        sram_reset_state();
        std::filesystem::remove(file);
        testing::internal::CaptureStderr();
        load();
        for (int i = 0; i < 5; ++i)
            pass();
        EXPECT_FALSE(sram_state.dirty);
        c.put_in_place(saved);
        std::fclose(saved.file);
        EXPECT_NE(machine.bus.sram[5], 0x22);
        const uint64_t changed = tick + 1;
        pass();
        EXPECT_TRUE(sram_state.dirty);
        EXPECT_EQ(passes_until_written(100), changed + SRAM_QUIET_TICKS);
        testing::internal::GetCapturedStderr();
    }
    std::memset(rom_image + 0x1B0, 0, sizeof header);
}

// A full disk or a folder that refuses new files, with and without an earlier save in place, with
// and without the worker: the failure names the system's reason and the file, says "previous
// save retained" only when there is one (which is then unchanged), leaves no temporary file, and
// the retry writes once writes go through again.
TEST_F(Sram, FailedWritesNameTheReasonAndOnlyARealPreviousSave)
{
    const std::string previous(SRAM_BYTES, 'p');
    for (int error : {ENOSPC, EDQUOT, EROFS})
        for (bool had_file : {false, true})
            for (bool worker : {true, false}) {
                SCOPED_TRACE(testing::Message() << std::strerror(error) << (had_file ? ", earlier save" : ", no file")
                                                << (worker ? ", worker" : ", no worker"));
                sram_reset_state();
                std::filesystem::remove(file);
                if (had_file)
                    std::ofstream(file, std::ios::binary) << previous;
                testing::internal::CaptureStderr();
                load();
                ASSERT_NE(sram_state.writer, nullptr);
                if (!worker)
                    sram_state.writer->worker_created = 1;
                file_replace_inject_error(error);
                pass(true);
                for (int i = 0; i < 100; ++i)
                    pass();
                file_replace_inject_error(0);
                const std::string log = testing::internal::GetCapturedStderr();
                const std::string line = "[SRAM] atomic flush failed (" + std::string(std::strerror(error)) + "); " +
                                         (had_file ? "previous save retained, " : "") + "retry pending: " +
                                         file.string() + "\n";
                EXPECT_NE(log.find(line), std::string::npos) << log;
                EXPECT_EQ(log.find("atomic flush failed"), log.rfind("atomic flush failed")) << "one line: " << log;
                EXPECT_EQ(std::filesystem::exists(file), had_file);
                if (had_file) {
                    EXPECT_EQ(contents(file), previous);
                }
                EXPECT_EQ(others_beside(dir, file), 0u) << "a temporary file left behind";
                testing::internal::CaptureStderr();
                EXPECT_NE(passes_until_written(200), 0u);
                testing::internal::GetCapturedStderr();
            }
}

// The end of a run: a last write that fails makes sram_shutdown false and leaves the closing line
// with the file and the system's reason; one that goes through (also after failures during the
// run) leaves none.
TEST_F(Sram, ShutdownThatCannotWriteLeavesAClosingLine)
{
    struct Case {
        const char* what;
        bool had_file;
        int during_run; // the error of the writes during the run (0: none fail)
        int at_exit;    // the error of the last write
    };
    const Case cases[] = {
        {"a full disk, no earlier save", false, ENOSPC, ENOSPC},
        {"a read-only folder, an earlier save", true, 0, EROFS},
        {"room came back before the end", true, ENOSPC, 0},
        {"nothing fails", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sram_reset_state();
        std::filesystem::remove(file);
        if (c.had_file)
            std::ofstream(file, std::ios::binary) << std::string(SRAM_BYTES, 'p');
        testing::internal::CaptureStderr();
        load();
        file_replace_inject_error(c.during_run);
        for (int i = 0; i < 50; ++i)
            pass(i == 0);
        machine.bus.sram[3] ^= 0x5A;
        file_replace_inject_error(c.at_exit);
        const bool saved = sram_shutdown(true);
        file_replace_inject_error(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, c.at_exit == 0) << log;
        if (c.at_exit == 0) {
            EXPECT_EQ(sram_unsaved_message(), "");
            EXPECT_EQ(contents(file), battery_bytes());
            continue;
        }
        const std::string why = std::strerror(c.at_exit);
        EXPECT_NE(log.find("[SRAM] atomic flush failed (" + why + ")" + (c.had_file ? "; previous save retained" : "") +
                           ": " + file.string() + "\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(sram_unsaved_message(),
                  "[SRAM] the battery RAM could not be written to " + file.string() + " (" + why +
                      "): the campaigns saved in this run since its last successful write are lost\n");
        EXPECT_EQ(std::filesystem::exists(file), c.had_file);
    }
}

// The line after the unsaved one says what became of the campaign's save, from the file read back
// through the held folder: kept (and where) only where it holds what this run last loaded or wrote;
// none where nothing was ever there; the folder's deletion; otherwise not known to be kept.
TEST_F(Sram, TheKeptLineSaysWhatBecameOfTheSave)
{
    const std::string lead = "[SRAM] kept: ";
    const std::filesystem::path moved = dir.string() + ".old";
    enum Said { none_written, kept, not_known, folder_deleted };
    struct Case {
        const char* what;
        bool had_file;       // a battery RAM file of the right size at start
        bool written_in_run; // a write of this run goes through before the disk fills
        bool on_retry;       // ... after one that failed
        void (*then)(Sram&, const std::filesystem::path& moved); // done to the folder before the end
        bool read_fails;     // reading the file back fails
        Said said;           // the sentence
    };
    void (*nothing)(Sram&, const std::filesystem::path&) = [](Sram&, const std::filesystem::path&) {};
    const Case cases[] = {
        {"a full disk at the folder's first battery save", false, false, false, nothing, false, none_written},
        {"a full disk after an earlier save of this run", false, true, false, nothing, false, kept},
        {"a full disk after a save on a retry", false, true, true, nothing, false, kept},
        {"a full disk over the file loaded at start", true, false, false, nothing, false, kept},
        {"a full disk after saves over the file loaded at start", true, true, false, nothing, false, kept},
        {"the folder moved away after an earlier save", false, true, false,
         [](Sram& t, const std::filesystem::path& to) { std::filesystem::rename(t.dir, to); }, false, kept},
        {"the file replaced by other bytes behind the run", false, true, false,
         [](Sram& t, const std::filesystem::path&) {
             std::ofstream(t.file, std::ios::binary | std::ios::trunc) << std::string(SRAM_BYTES, 'o');
         },
         false, not_known},
        {"the file cut short behind the run", true, false, false,
         [](Sram& t, const std::filesystem::path&) { std::filesystem::resize_file(t.file, 100); }, false,
         not_known},
        {"the file removed behind the run", false, true, false,
         [](Sram& t, const std::filesystem::path&) { std::filesystem::remove(t.file); }, false, not_known},
        {"a file that cannot be read back", false, true, false, nothing, true, not_known},
        {"a file made by someone else where none was written", false, false, false,
         [](Sram& t, const std::filesystem::path&) {
             std::ofstream(t.file, std::ios::binary) << std::string(SRAM_BYTES, 'o');
         },
         false, not_known},
        {"a folder in the file's place where none was written", false, false, false,
         [](Sram& t, const std::filesystem::path&) { std::filesystem::create_directory(t.file); }, false,
         not_known},
        {"the user folder deleted after an earlier save", false, true, false,
         [](Sram& t, const std::filesystem::path&) { std::filesystem::remove_all(t.dir); }, false, folder_deleted},
        {"the user folder deleted and made again", true, false, false,
         [](Sram& t, const std::filesystem::path&) {
             std::filesystem::remove_all(t.dir);
             std::filesystem::create_directory(t.dir);
             std::ofstream(t.file, std::ios::binary) << std::string(SRAM_BYTES, 'p');
         },
         false, folder_deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sram_reset_state();
        write_notice_reset();
        user_folder_watch_reset();
        std::filesystem::remove_all(moved);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        if (c.had_file)
            std::ofstream(file, std::ios::binary) << std::string(SRAM_BYTES, 'p');
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        held_folder_bind(prefix, fd);
        testing::internal::CaptureStderr();
        load();
        if (c.written_in_run) {
            // On a retry the write is made on this thread, without the writer.
            if (c.on_retry) {
                file_replace_inject_error(ENOSPC);
                pass(true);
                for (int i = 0; i < 40; ++i)
                    pass();
                file_replace_inject_error(0);
            } else {
                pass(true);
            }
            EXPECT_NE(passes_until_written(100), 0u);
        }
        const std::string known = c.had_file || c.written_in_run ? contents(file) : std::string();
        EXPECT_EQ(sram_kept_message(), "") << "nothing unsaved yet";
        file_replace_inject_error(ENOSPC);
        pass(true);
        for (int i = 0; i < 40; ++i)
            pass();
        c.then(*this, moved);
        machine.bus.sram[3] ^= 0x5A;
        EXPECT_FALSE(sram_shutdown(true));
        file_replace_inject_error(0);
        std::string line;
        {
            FailingStep reading(WriteStep::read, c.read_fails ? EIO : 0);
            line = sram_kept_message();
        }
        testing::internal::GetCapturedStderr();
        std::string expected;
        if (c.said == none_written) {
            expected = lead + "No battery save of this game is kept: none was ever written.\n";
            EXPECT_FALSE(std::filesystem::exists(file));
        } else if (c.said == kept) {
            const std::filesystem::path there =
                std::filesystem::exists(moved) ? std::filesystem::canonical(moved) / "kv-tr.srm" : file;
            expected = lead + "The battery save written last is kept in " + there.string() + ".\n";
            EXPECT_EQ(contents(there), known) << "the file named holds the last save";
        } else if (c.said == not_known) {
            expected = lead + "No battery save of this game is known to be kept: " + file.string() +
                       " does not hold the one written last.\n";
        } else {
            expected = lead + "No battery save of this game is kept: the user folder " + dir.string() +
                       "/ was deleted while the game ran.\n";
        }
        EXPECT_EQ(line, expected);
        for (const char* reason : {"refused", "cannot ", "could not", "failed"})
            EXPECT_EQ(line.find(reason), std::string::npos) << reason;
        held_folder_unbind();
        ::close(fd);
        if (std::filesystem::exists(moved)) {
            std::filesystem::remove_all(dir);
            std::filesystem::rename(moved, dir);
        }
    }
    user_folder_watch_reset();
    write_notice_reset();
}

// The rename put the new file in place, then the folder's own sync failed: the write is said as
// landed with the folder not synced and why, never as failed or "previous save retained"; the run
// is not failed for it (the file holds the last contents), and the next write syncs again.
TEST_F(Sram, FolderSyncFailureAfterTheRenameIsSaidAsWhatHappened)
{
    const std::string previous(SRAM_BYTES, 'p');
    for (bool had_file : {false, true})
        for (bool worker : {true, false})
            for (bool at_exit : {false, true}) {
                SCOPED_TRACE(testing::Message() << (had_file ? "earlier save" : "no file")
                                                << (worker ? ", worker" : ", no worker")
                                                << (at_exit ? ", the last write at exit" : ", a write during the run"));
                sram_reset_state();
                write_notice_reset();
                std::filesystem::remove(file);
                if (had_file)
                    std::ofstream(file, std::ios::binary) << previous;
                testing::internal::CaptureStderr();
                load();
                ASSERT_NE(sram_state.writer, nullptr);
                if (!worker)
                    sram_state.writer->worker_created = 1;
                file_replace_inject_sync_error(EIO);
                bool saved = true;
                if (at_exit) {
                    pass(true);
                    saved = sram_shutdown(true);
                } else {
                    pass(true);
                    EXPECT_NE(passes_until_written(100), 0u);
                    sram_frame_begin();
                }
                file_replace_inject_sync_error(0);
                const std::string log = testing::internal::GetCapturedStderr();
                EXPECT_NE(log.find("[SRAM] flushed 8192 bytes to " + file.string() +
                                   ", but its folder could not be synced (Input/output error): the change may not "
                                   "survive a power loss; the folder is synced again at the next write\n"),
                          std::string::npos)
                    << log;
                EXPECT_EQ(log.find("atomic flush failed"), std::string::npos) << log;
                EXPECT_EQ(log.find("previous save retained"), std::string::npos) << log;
                EXPECT_EQ(contents(file), battery_bytes());
                std::string notice;
                EXPECT_FALSE(write_notice_take(&notice)) << notice;
                if (at_exit) {
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(sram_unsaved_message(), "");
                    continue;
                }
                EXPECT_FALSE(sram_state.dirty);
                EXPECT_TRUE(sram_state.sync_pending);
                // The next write, with the folder syncing again, is a plain one.
                testing::internal::CaptureStderr();
                pass(true);
                EXPECT_NE(passes_until_written(100), 0u);
                sram_frame_begin();
                const std::string next = testing::internal::GetCapturedStderr();
                EXPECT_NE(next.find("[SRAM] flushed 8192 bytes to " + file.string() + "\n"), std::string::npos) << next;
                EXPECT_FALSE(sram_state.sync_pending);
                sram_writer_destroy();
            }
}

// With no write left at exit, the folder a failed sync left behind is synced again then.
TEST_F(Sram, ShutdownSyncsAFolderLeftUnsynced)
{
    for (bool syncs_at_exit : {true, false}) {
        SCOPED_TRACE(syncs_at_exit ? "the folder syncs at exit" : "it fails again");
        sram_reset_state();
        std::filesystem::remove(file);
        testing::internal::CaptureStderr();
        load();
        file_replace_inject_sync_error(EIO);
        pass(true);
        EXPECT_NE(passes_until_written(100), 0u);
        sram_frame_begin();
        if (syncs_at_exit)
            file_replace_inject_sync_error(0);
        const bool saved = sram_shutdown(true);
        file_replace_inject_sync_error(0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved) << log;
        EXPECT_EQ(sram_unsaved_message(), "");
        EXPECT_EQ(sram_state.sync_pending, !syncs_at_exit);
        const std::string line = syncs_at_exit
                                     ? "[SRAM] folder of " + file.string() + " synced\n"
                                     : "[SRAM] the folder of " + file.string() +
                                           " could not be synced (Input/output error): the last write may not survive "
                                           "a power loss\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

// The player is told of the first failure of a streak with the file and the reason: retries that
// fail again tell nothing more; after a write goes through, the next failure is told again.
TEST_F(Sram, FirstFailureOfAStreakMakesOneNotice)
{
    write_notice_reset();
    testing::internal::CaptureStderr();
    load();
    auto notices = [] {
        std::vector<std::string> out;
        std::string text;
        while (write_notice_take(&text))
            out.push_back(text);
        return out;
    };
    const std::vector<std::string> told = {"The campaign save (battery RAM) could not be written to " + file.string() +
                                           ": No space left on device."};
    for (int streak = 0; streak < 2; ++streak) {
        SCOPED_TRACE(streak == 0 ? "the first streak" : "after a write went through");
        file_replace_inject_error(ENOSPC);
        pass(true);
        for (int i = 0; i < 3 * static_cast<int>(SRAM_RETRY_TICKS + SRAM_QUIET_TICKS); ++i)
            pass();
        EXPECT_TRUE(sram_state.failing);
        EXPECT_EQ(notices(), told);
        file_replace_inject_error(0);
        EXPECT_NE(passes_until_written(200), 0u);
        sram_frame_begin();
        EXPECT_FALSE(sram_state.failing);
        EXPECT_EQ(notices(), std::vector<std::string>{}) << "a write that went through";
    }
    testing::internal::GetCapturedStderr();
    write_notice_reset();
}

// A damaged file moved aside whose folder could not be synced has moved all the same: said with
// the folder's failure, and the run's battery RAM is written as usual, at exit too.
TEST_F(Sram, ADamagedFileMovedAsideWithoutAFolderSyncIsAMove)
{
    const std::string damaged(SRAM_BYTES - 1, 'x');
    std::ofstream(file, std::ios::binary) << damaged;
    testing::internal::CaptureStderr();
    {
        FailingStep failing(WriteStep::folder_sync, EIO);
        EXPECT_TRUE(sram_load("/somewhere/else/kv-tr.md", prefix));
    }
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("kv-tr.srm.damaged-", 0) == 0)
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(contents(kept[0]), damaged);
    EXPECT_TRUE(sram_state.file_ready) << "the campaign of this run is kept";
    pass(true);
    EXPECT_NE(passes_until_written(100), 0u);
    machine.bus.sram[7] ^= 0x33;
    EXPECT_TRUE(sram_shutdown(true));
    EXPECT_EQ(contents(file), battery_bytes());
    EXPECT_EQ(sram_unsaved_message(), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SRAM] IGNORING " + file.string() + " \u2014 file 8191 B != cart SRAM 8192 B "
                       "(truncated/oversized/foreign); kept it as " + kept[0].string() +
                       ", but its folder could not be synced (Input/output error): the change may not survive a "
                       "power loss; the folder is synced again at the next write; starting fresh\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("could not be kept aside"), std::string::npos) << log;
    EXPECT_EQ(log.find("not saved this run"), std::string::npos) << log;
}

// A rename that fails leaves the damaged file where it is, and nothing is written over it.
TEST_F(Sram, ADamagedFileThatCannotMoveIsNeverWrittenOver)
{
    const std::string damaged(SRAM_BYTES + 1, 'x');
    std::ofstream(file, std::ios::binary) << damaged;
    testing::internal::CaptureStderr();
    {
        FailingStep failing(WriteStep::rename, EIO);
        load();
    }
    pass(true);
    for (int i = 0; i < 100; ++i)
        pass();
    sram_shutdown(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not be kept aside (Input/output error); battery RAM is not saved this run\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(contents(file), damaged);
}

// A read error in the middle of the file is said as the read error, not as a file cut short: the
// file is left as it is (never moved aside or written over) and the run does not start.
TEST_F(Sram, AReadErrorIsSaidAsOneAndTheFileStays)
{
    const std::string saved(SRAM_BYTES, 's');
    std::ofstream(file, std::ios::binary) << saved;
    testing::internal::CaptureStderr();
    {
        FailingStep failing(WriteStep::read, EIO);
        EXPECT_FALSE(sram_load("/somewhere/else/kv-tr.md", prefix));
    }
    machine.bus.sram[0] ^= 1;
    sram_shutdown(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[SRAM] refused " + file.string() +
                       ": it cannot be read (Input/output error); it is left as it is and no campaign save could be "
                       "kept there\n");
    EXPECT_EQ(contents(file), saved);
    EXPECT_EQ(others_beside(dir, file), 0u);
}

// Each step of a battery RAM write failing, on the worker and on the emulation thread: one line
// with the reason and the file, the earlier save kept, no temporary file; the next write after
// the step works again puts the campaign in place. A folder sync that fails is a write that
// landed.
TEST_F(Sram, EveryStepOfAWriteThatFailsKeepsTheEarlierSave)
{
    const std::string previous(SRAM_BYTES, 'p');
    using S = WriteStep;
    for (const StepError& st : REPLACEMENT_STEP_ERRORS)
        for (bool worker : {true, false}) {
            SCOPED_TRACE(testing::Message() << write_step_name(st.step) << (worker ? ", worker" : ", no worker"));
            sram_reset_state();
            std::filesystem::remove(file);
            std::ofstream(file, std::ios::binary) << previous;
            testing::internal::CaptureStderr();
            load();
            ASSERT_NE(sram_state.writer, nullptr);
            if (!worker)
                sram_state.writer->worker_created = 1;
            std::string log;
            {
                FailingStep failing(st.step, st.error);
                pass(true);
                for (int i = 0; i < 100; ++i)
                    pass();
                sram_frame_begin();
                log = testing::internal::GetCapturedStderr();
            }
            const std::string why = std::strerror(st.error);
            if (st.step == S::folder_sync) {
                EXPECT_NE(log.find("[SRAM] flushed 8192 bytes to " + file.string() + ", but its folder could not be "
                                   "synced (" + why + ")"),
                          std::string::npos)
                    << log;
                EXPECT_EQ(contents(file), battery_bytes());
            } else {
                EXPECT_NE(log.find("[SRAM] atomic flush failed (" + why + "); previous save retained, retry pending: " +
                                   file.string() + "\n"),
                          std::string::npos)
                    << log;
                EXPECT_EQ(log.find("atomic flush failed"), log.rfind("atomic flush failed")) << "one line: " << log;
                EXPECT_EQ(contents(file), previous);
            }
            EXPECT_EQ(others_beside(dir, file), 0u) << "a temporary file left behind";
            testing::internal::CaptureStderr();
            machine.bus.sram[5] ^= 0x11;
            EXPECT_TRUE(sram_shutdown(true));
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(contents(file), battery_bytes());
        }
}

} // namespace
