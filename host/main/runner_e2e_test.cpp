// Korvrun end to end: a fixture image whose 68000 program draws a known picture and plays a
// tone, run headless and under Xvfb; its hot keys (XTest under Xvfb) and pad shortcuts (a virtual
// pad); and the game's boot from the reset to the title screen.
#include <gtest/gtest.h>

#include <SDL_gamecontroller.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "game/game_routines.h"
#include "host/main/korvrun_boot_image.h"
#include "host/main/korvrun_run_test_support.h"
#include "host/main/runner_display_test_support.h"
#include "host/main/x_test_support.h"
#include "platform/end_signals.h"
#include "platform/fifo_guard_test_support.h"
#include "platform/process.h"
#include "platform/user_folder_lock.h"
#include "runtime/util/crc32.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// Blue top-left quarter (plane A, tile 1 in colour 2) on a red backdrop (colour 1); a PSG tone
// of about 440 Hz on channel 0; then a counter in work RAM runs forever.
constexpr const char* FIXTURE_PROGRAM = R"(
    .text
start:
    lea     0xC00004, %a0          | VDP control
    lea     0xC00000, %a1          | VDP data
    lea     regs, %a2
    moveq   #12, %d0
1:  move.w  (%a2)+, (%a0)
    dbra    %d0, 1b
    move.l  #0xC0000000, (%a0)     | CRAM 0
    move.w  #0x0000, (%a1)
    move.w  #0x000E, (%a1)         | 1 red
    move.w  #0x0E00, (%a1)         | 2 blue
    move.l  #0x40200000, (%a0)     | VRAM $0020: tile 1
    moveq   #7, %d0
2:  move.l  #0x22222222, (%a1)
    dbra    %d0, 2b
    move.l  #0x40000003, %d1       | VRAM $C000: plane A
    moveq   #13, %d2               | 14 rows
3:  move.l  %d1, (%a0)
    moveq   #19, %d0               | 20 cells
4:  move.w  #0x0001, (%a1)
    dbra    %d0, 4b
    add.l   #0x00800000, %d1       | next row (128 bytes)
    dbra    %d2, 3b
    move.b  #0x8E, 0xC00011        | tone 0, period 254
    move.b  #0x0F, 0xC00011
    move.b  #0x90, 0xC00011        | volume 0 = loudest
loop:
    addq.l  #1, 0xFF0000
    bra.s   loop
regs:
    .word 0x8004, 0x8144, 0x8230, 0x8407, 0x856C, 0x8701, 0x8B00, 0x8C81
    .word 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
)";

using RunResult = KorvrunRun;

std::string read_file(const fs::path& p) { return read_whole_file(p); }

class RunnerEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_e2e_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "user");
        if (!m68k_assembler_available())
            return;
        std::vector<uint8_t> code;
        std::string error;
        if (!m68k_assemble(FIXTURE_PROGRAM, 0x000224, &code, &error)) {
            assemble_error_ = error;
            return;
        }
        FixtureImage img;
        img.set_vector(0, 0xFFFFFF00);
        img.set_vector(1, 0x000224);
        img.place(0x000224, code);
        if (!img.write((dir_ / "fixture.bin").string(), &error)) {
            assemble_error_ = error;
            return;
        }
        image_ok_ = true;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << assemble_error_;
    }

    static fs::path image() { return dir_ / "fixture.bin"; }

    // Runs Korvrun with these arguments and extra environment variables (headless by default).
    static RunResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {})
    {
        env.try_emplace("GENESIS_USER_DIR", (dir_ / "user").string());
        return run_korvrun(KORVRUN_BIN, std::move(args), env, dir_);
    }

    static std::string json_value(const std::string& line, const std::string& key)
    {
        std::smatch m;
        const std::regex re("\"" + key + "\":(\"[^\"]*\"|[^,}]*)");
        if (!std::regex_search(line, m, re))
            return "";
        std::string v = m[1];
        if (v.size() >= 2 && v.front() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    }

    // An empty folder of this name under the test's folder (whatever an earlier run left there goes).
    static fs::path fresh_folder(const std::string& name)
    {
        const fs::path folder = dir_ / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string assemble_error_;
};

TEST_F(RunnerEndToEnd, BenchmarkPrintsItsLineAndIsDeterministic)
{
    RunResult a = run({"--benchmark", "120", image().string()});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    const size_t at = a.out.find("TANDREL_BENCHMARK {");
    ASSERT_NE(at, std::string::npos) << a.out << a.err;
    const std::string line = a.out.substr(at, a.out.find('\n', at) - at);
    // Every key in its order and format, no blanks inside the object.
    const std::string u = "[0-9]+", f3 = "-?[0-9]+\\.[0-9]{3}", f6 = "-?[0-9]+\\.[0-9]{6}",
                      f9 = "-?[0-9]+\\.[0-9]{9}", h = "\"[0-9A-F]{16}\"";
    const std::regex form("TANDREL_BENCHMARK \\{\"game\":\"KVS\",\"frames\":120,\"seconds\":" + f9 + ",\"fps\":" + f3 +
                          ",\"ms_per_frame\":" + f6 + ",\"cpu_seconds\":" + f9 + ",\"cpu_fps\":" + f3 +
                          ",\"cpu_cycles\":" + u + ",\"cycles_per_frame\":" + f3 + ",\"state_fnv1a64\":" + h +
                          ",\"audio_state_fnv1a64\":" + h +
                          ",\"vdp_plane_impl\":\"BATCHED\",\"host_wait_native\":false,\"rb_digest_impl\":\"XXH64-v0\\.8\\.3\","
                          "\"workload_scope\":\"uncapped-core\",\"requested_frames\":120,\"complete\":true,"
                          "\"audio_flushes\":" + u + ",\"mixed_fm_frames\":" + u + ",\"mixed_psg_frames\":" + u +
                          ",\"audio_pushed_frames\":" + u + ",\"audio_overflow_drops\":" + u +
                          ",\"native_register_spans\":" + u + ",\"native_direct_calls\":" + u +
                          ",\"native_direct_tails\":" + u + "\\}");
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    // The derived values follow from the measured ones, as printed.
    const auto num = [&](const char* key) { return std::stod(json_value(line, key)); };
    EXPECT_NEAR(num("fps"), 120 / num("seconds"), 0.0005 + 1e-6 * num("fps")) << line;
    EXPECT_NEAR(num("ms_per_frame"), num("seconds") * 1000 / 120, 0.0000005 + 1e-9 * num("ms_per_frame")) << line;
    if (num("cpu_seconds") > 0) {
        EXPECT_NEAR(num("cpu_fps"), 120 / num("cpu_seconds"), 0.0005 + 1e-6 * num("cpu_fps")) << line;
    }
    EXPECT_NEAR(num("cycles_per_frame"), num("cpu_cycles") / 120, 0.0005) << line;
    EXPECT_EQ(json_value(line, "game"), "KVS");
    EXPECT_EQ(json_value(line, "frames"), "120");
    EXPECT_EQ(json_value(line, "requested_frames"), "120");
    EXPECT_EQ(json_value(line, "complete"), "true");
    EXPECT_EQ(json_value(line, "workload_scope"), "uncapped-core");
    EXPECT_GT(std::stod(json_value(line, "fps")), 0.0);
    EXPECT_NE(a.err.find("TANDREL_BENCHMARK_RENDERER name="), std::string::npos) << a.err;
    EXPECT_NE(a.err.find("vsync=0"), std::string::npos);
    std::printf("benchmark: %s\n", line.c_str());

    RunResult b = run({"--benchmark", "120", image().string()});
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const std::string line_b = b.out.substr(b.out.find("TANDREL_BENCHMARK {"));
    EXPECT_EQ(json_value(line, "state_fnv1a64"), json_value(line_b, "state_fnv1a64"));
    EXPECT_EQ(json_value(line, "audio_state_fnv1a64"), json_value(line_b, "audio_state_fnv1a64"));

    // A different frame count reaches a different machine state (the program counts in RAM).
    RunResult c = run({"--benchmark", "121", image().string()});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    EXPECT_NE(json_value(line, "state_fnv1a64"), json_value(c.out, "state_fnv1a64"));
}

// The exec-coverage file: its two header comments, then (with the whole program interpreted)
// one line per interpreted word address in rising order, the fixture program's first
// instructions first; the closing line counts them.
TEST_F(RunnerEndToEnd, ExecCoverageFileHasItsHeaderAndRisingAddresses)
{
    for (const char* force : {"0", "1"}) {
        SCOPED_TRACE(force);
        const fs::path out = dir_ / (std::string("coverage-") + force + ".txt");
        RunResult r = run({"--max-frames", "3", "--exec-coverage-out", out.string(), image().string()},
                          {{"GENESIS_FORCE_INTERP", force}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string text = read_file(out);
        const std::string head =
            "# executed-PC coverage from the Tier-3 interpreter (m68k_interp). One word-aligned address per line.\n"
            "# force_interp=" + std::string(force) +
            " \u2014 with GENESIS_FORCE_INTERP=1 this is the\n# complete set for the run; otherwise it is floor "
            "capsules only.\n";
        ASSERT_EQ(text.substr(0, head.size()), head);
        if (force[0] == '0') {
            // The fixture's program runs without the interpreter: a file of the header only.
            EXPECT_EQ(text, head);
            EXPECT_NE(r.err.find("[EXECCOV] nothing was interpreted this run; '" + out.string() +
                                 "' has no addresses. Set GENESIS_FORCE_INTERP=1 to interpret the whole program.\n"),
                      std::string::npos)
                << r.err;
            continue;
        }
        std::vector<unsigned> addresses;
        std::istringstream rest(text.substr(head.size()));
        for (std::string line; std::getline(rest, line);) {
            ASSERT_TRUE(std::regex_match(line, std::regex("[0-9A-F]{6}"))) << line;
            addresses.push_back(static_cast<unsigned>(std::stoul(line, nullptr, 16)));
        }
        ASSERT_GE(addresses.size(), 3u) << text << r.err;
        // lea (6 bytes), lea (6 bytes), lea (6 bytes): the program's first three instructions.
        EXPECT_EQ(std::vector<unsigned>(addresses.begin(), addresses.begin() + 3),
                  (std::vector<unsigned>{0x000224, 0x00022A, 0x000230}));
        for (size_t i = 1; i < addresses.size(); ++i)
            EXPECT_LT(addresses[i - 1], addresses[i]) << "rising, each once";
        EXPECT_NE(r.err.find("[EXECCOV] wrote " + std::to_string(addresses.size()) + " executed PCs to " +
                             out.string() + "\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(RunnerEndToEnd, PictureAndToneReachTheOutputs)
{
    const fs::path dump = dir_ / "predrc";
    RunResult r = run({"--max-frames", "30", "--hash-frames", "30", image().string()},
                {{"GENESIS_AUDIO_PREDRC", dump.string()}, {"GENESIS_RUN_DONE", "1"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("\n[DONE] 30 frames completed\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\nRUN_DONE frames=30 state=[0-9a-f]{16}\n"))) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\n\\[FBHASH\\] frame=30 w=320 h=224 hash=0x[0-9A-F]{16}\n")))
        << r.err;

    // The PSG dump holds a square wave: its sign changes about 440 x 2 times a second.
    const std::string psg = read_file(dump.string() + ".psg.s16");
    ASSERT_GT(psg.size(), 4000u);
    const auto* s = reinterpret_cast<const int16_t*>(psg.data());
    const size_t n = psg.size() / 2;
    int16_t lo = s[0], hi = s[0];
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    EXPECT_GT(hi - lo, 1000) << "no audible tone";
    const int mid = (hi + lo) / 2;
    int edges = 0;
    for (size_t i = 1; i < n; ++i)
        edges += (s[i - 1] < mid) != (s[i] < mid);
    // 30 frames are about half a second.
    EXPECT_GT(edges, 300);
    EXPECT_LT(edges, 600);
}

TEST_F(RunnerEndToEnd, RefusalsGiveTheirCodeAndMessage)
{
    std::vector<uint8_t> bytes;
    {
        const std::string s = read_file(image());
        bytes.assign(s.begin(), s.end());
    }
    auto write = [](const fs::path& p, const std::vector<uint8_t>& b) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    write(dir_ / "longer.bin", longer);
    std::vector<uint8_t> beyond_rom = bytes;
    beyond_rom.resize(0x500000); // past the 4 MB ROM, within the size the runner reads
    write(dir_ / "beyond_rom.bin", beyond_rom);
    std::vector<uint8_t> changed = bytes;
    changed[0x1000] ^= 1;
    write(dir_ / "changed.bin", changed);
    char changed_crc[9];
    std::snprintf(changed_crc, sizeof changed_crc, "%08X", crc32_update(0, changed.data(), changed.size()));

    // A fault injection a test misspelt is an option error, never a run without the fault.
    auto seam_refused = [](const char* text) {
        return std::string("KORV_TEST_WRITE_ERROR=\"") + text +
               "\" is not taken: it takes <ERROR>@<step> or <ERROR>@<step>:<n> (ERROR one of ENOSPC, EDQUOT, EROFS, "
               "EACCES, EIO; step one of create, write, flush, close, fsync, rename, folder-sync, read; n from 0 to "
               "1000000, the times the step goes through first), or a bare ENOSPC, EDQUOT, EROFS, EACCES, EIO or "
               "EIO-DIRSYNC\n";
    };

    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"--max-frames", "5", image().string()}, {{"KORV_TEST_WRITE_ERROR", "EIO@dirsync"}}, 2,
         seam_refused("EIO@dirsync")},
        {{"--max-frames", "5", image().string()}, {{"KORV_TEST_WRITE_ERROR", "XYZ@write"}}, 2, seam_refused("XYZ@write")},
        {{"--help"}, {{"KORV_TEST_WRITE_ERROR", "EIO@write:abc"}}, 2, seam_refused("EIO@write:abc")},
        {{(dir_ / "longer.bin").string()}, {}, 1,
         "ROM identity mismatch for Korvantis (English): size=3145729, expected=3145728. Refusing to execute "
         "address-specific recompiled code.\n"},
        {{(dir_ / "beyond_rom.bin").string()}, {}, 1,
         "ROM identity mismatch for Korvantis (English): size=5242880, expected=3145728. Refusing to execute "
         "address-specific recompiled code.\n"},
        {{(dir_ / "changed.bin").string()}, {}, 1,
         "ROM identity mismatch for Korvantis (English): CRC32=" + std::string(changed_crc) +
             ", expected=E74C6E0F. Refusing to execute address-specific recompiled code.\n"},
        {{"--benchmark", "0", image().string()}, {}, 2, "--benchmark requires a positive frame count\n"},
        {{"--runtime-uncapped", image().string()}, {}, 2, "--runtime-uncapped requires --measure-runtime\n"},
        {{(dir_ / "missing.bin").string()}, {}, 1,
         "Cannot open the ROM image " + (dir_ / "missing.bin").string() + ": No such file or directory\n"},
        {{dir_.string()}, {}, 1,
         "The ROM image " + dir_.string() + " is a directory; give the path of the image file\n"},
        {{image().string()}, {{"GENESIS_USER_DIR", "relative/dir"}}, 1,
         "GENESIS_USER_DIR must be an absolute directory path\n"},
        // Every battery RAM write would fail in a run that exits 0: refused at start.
        {{image().string()}, {{"GENESIS_USER_DIR", (dir_ / "longer.bin").string()}}, 1,
         "the user folder " + (dir_ / "longer.bin").string() + "/ is not a folder; no save could be kept there\n"},
        {{}, {{"PATH", (dir_ / "no-tools").string()}}, 1,
         " <rom.bin>  (or install zenity/kdialog for a file picker)\n"},
        // No display and no video driver asked for: no run without a window (not 30 frames unseen).
        {{"--max-frames", "30", image().string()},
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
         1,
         "No display: DISPLAY and WAYLAND_DISPLAY are not set, so no window can be shown. Start Korvrun on a "
         "desktop, or set SDL_VIDEODRIVER to the video driver to use.\n"},
    };
    const std::string through_launcher = "recompiled code.\nStart the game through Korvantis (the launcher): it makes "
                                         "the translated image kv-tr.md from your own cartridge image.\n";
    for (const Case& c : cases) {
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << c.message << r.err;
        const size_t at = r.err.find(c.message);
        EXPECT_NE(at, std::string::npos) << "want: " << c.message << "got: " << r.err;
        if (at != std::string::npos && c.message[0] != ' ') {
            EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n') << "a line of its own: " << r.err;
        }
        EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos) << "no window before a refusal";
        // A wrong image, and only that, is followed by the way to make the right one.
        const bool identity = c.message.rfind("ROM identity mismatch", 0) == 0;
        EXPECT_EQ(r.err.find(through_launcher) != std::string::npos, identity) << r.err;
    }
}

// The image is opened only as a regular file and never waited on: a FIFO or a folder given as
// the image stops the start at once with the path and the reason; a link to an image elsewhere
// runs it and leaves it as it was.
TEST_F(RunnerEndToEnd, AnImageThatIsNotAFileIsNamedAndNeverWaitedOn)
{
    const fs::path kinds = dir_ / "image_kinds";
    fs::remove_all(kinds);
    fs::create_directories(kinds);
    const std::string bytes = read_file(image());
    struct Case {
        const char* kind;
        std::string message; // empty: the image runs
    } cases[] = {
        {"FIFO", "Cannot open the ROM image " + (kinds / "FIFO.bin").string() + ": is not a regular file\n"},
        {"folder", "The ROM image " + (kinds / "folder.bin").string() + " is a directory; give the path of the image file\n"},
        {"link to an image elsewhere", ""},
        {"file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path path = kinds / (std::string(c.kind) + ".bin");
        std::unique_ptr<FifoGuard> guard;
        ASSERT_TRUE(make_path_of_kind(
            c.kind, path, [](const fs::path& p) { fs::copy_file(image(), p); }, image(), guard,
            FIFO_PATIENCE));
        RunResult r = run({"--max-frames", "5", path.string()});
        if (guard) {
            EXPECT_FALSE(guard->release()) << "the start waited on the FIFO";
        }
        if (c.message.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.err.find("[DONE] 5 frames completed"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos) << "no window before a refusal";
        }
    }
    EXPECT_EQ(read_file(image()), bytes) << "the link's target is unchanged";
    fs::remove_all(kinds);
}

// --help and -h print the usage line and stop, whatever else is on the command line.
TEST_F(RunnerEndToEnd, HelpPrintsTheUsageLine)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--turbo", "-h", image().string()}}) {
        RunResult r = run(args, {{"PATH", (dir_ / "no-tools").string()}});
        EXPECT_EQ(r.exit_code, 0) << args[0] << r.err;
        EXPECT_EQ(r.out, std::string("Usage: ") + KORVRUN_BIN + " <rom.bin>  (or install zenity/kdialog for a file picker)\n")
            << args[0];
        EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos) << "nothing starts";
    }
}

// A game that stops (here the program reaches an instruction the interpreter cannot run) is a
// failure: the frames keep coming until the run ends, the crash report is written to standard
// error and last_error.log in the user folder, and the exit code is 2.
TEST_F(RunnerEndToEnd, AStoppedGameWritesACrashReportAndFails)
{
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(m68k_assemble("    move.w #0x2700, %sr\n    moveq #5, %d0\n    illegal\n", 0x000224, &code, &error))
        << error;
    FixtureImage img;
    img.set_vector(0, 0xFFFFFF00);
    img.set_vector(1, 0x000224);
    img.place(0x000224, code);
    ASSERT_TRUE(img.write((dir_ / "stops.bin").string(), &error)) << error;
    const fs::path user = fresh_folder("user_stops");
    RunResult r = run({"--max-frames", "30", (dir_ / "stops.bin").string()}, {{"GENESIS_USER_DIR", user.string()}});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    const std::string reason = "reason: game stopped (fiber parked): interpreter halt st=1 at PC=$00022A op=$4AFC";
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    D0=$00000005"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[DONE] 30 frames completed"), std::string::npos) << "the loop goes on: " << r.err;
    EXPECT_NE(r.err.find("[GAME] the game had stopped"), std::string::npos) << r.err;
    const std::string log = read_file(user / "last_error.log");
    EXPECT_NE(log.find("========== crash @ "), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
}

std::vector<std::string> folder_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string last_line(const std::string& text)
{
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// The user folder is checked before anything starts: missing, or taking no new file (a read-only
// folder, one without permission: the injected error stands for them, as root ignores mode
// bits), it is refused with its path and the reason, exit code 1, and nothing is made. The
// injected error is said first.
TEST_F(RunnerEndToEnd, AUserFolderThatCannotKeepSavesIsRefused)
{
    const fs::path missing = dir_ / "no-such-folder";
    const fs::path user = dir_ / "user_refused";
    fs::create_directories(user);
    struct Case {
        fs::path folder;
        const char* inject;
        std::string message;
    };
    const std::string erofs = "[seam] KORV_TEST_WRITE_ERROR=EROFS: every create and rename fails with EROFS (a "
                              "test's fault injection)\n";
    const std::string eacces = "[seam] KORV_TEST_WRITE_ERROR=EACCES: every create and rename fails with EACCES (a "
                               "test's fault injection)\n";
    const std::string create = "[seam] KORV_TEST_WRITE_ERROR=EACCES@create: every create fails with EACCES (a "
                               "test's fault injection)\n";
    const Case cases[] = {
        {missing, "", "the user folder " + missing.string() + "/ cannot be used (No such file or directory)"},
        {user, "EROFS", erofs + "the user folder " + user.string() + "/ cannot be written (Read-only file system)"},
        {user, "EACCES", eacces + "the user folder " + user.string() + "/ cannot be written (Permission denied)"},
        {user, "EACCES@create", create + "the user folder " + user.string() + "/ cannot be written (Permission denied)"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", c.folder.string()}};
        if (*c.inject)
            env["KORV_TEST_WRITE_ERROR"] = c.inject;
        RunResult r = run({"--max-frames", "5", image().string()}, env);
        EXPECT_EQ(r.exit_code, 1) << c.message << r.err;
        EXPECT_EQ(r.err, c.message + "; no save could be kept there\n");
        EXPECT_FALSE(fs::exists(missing)) << "nothing is made";
        EXPECT_TRUE(folder_names(user).empty()) << "nothing is left";
    }
}

// A user folder on a read-only mount: refused. Root ignores mode bits, so only a mount makes
// one; the run happens in a child with a private mount namespace.
TEST_F(RunnerEndToEnd, AUserFolderOnAReadOnlyMountIsRefused)
{
    const fs::path user = dir_ / "user_read_only";
    fs::create_directories(user);
    const fs::path err_copy = dir_ / "read_only_stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(user.c_str(), user.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, user.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        RunResult r = run({"--max-frames", "5", image().string()}, {{"GENESIS_USER_DIR", user.string()}});
        std::ofstream(err_copy) << r.err;
        ::_exit(r.exit_code < 0 ? 99 : r.exit_code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private bind mount here (needs mount rights)";
    const std::string err = read_file(err_copy);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(err, "the user folder " + user.string() +
                       "/ cannot be written (Read-only file system); no save could be kept there\n");
    EXPECT_TRUE(folder_names(user).empty());
}

// Battery RAM writes that fail during the run (a full disk or a quota; the injected error stands
// for them): each failure names the reason and the file, "previous save retained" only over an
// earlier save (which stays as it was), the run's last lines name the .srm and the reason, then
// whether an earlier save is kept; the exit code is 4 (an input script's own non-zero code is
// kept). The image's program turns its battery RAM on and changes one byte.
TEST_F(RunnerEndToEnd, BatteryRamThatCannotBeWrittenEndsTheRunSayingSo)
{
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(m68k_assemble("    move.w #0x2700, %sr\n    move.b #1, 0xA130F1\n    move.b #0x5A, 0x200001\n"
                              "1:  bra.s 1b\n",
                              0x000224, &code, &error))
        << error;
    FixtureImage img;
    img.set_vector(0, 0xFFFFFF00);
    img.set_vector(1, 0x000224);
    img.place(0x000224, code);
    img.place(0x0001B0, {'R', 'A', 0xF8, 0x20});
    img.place_be32(0x0001B4, 0x200001);
    img.place_be32(0x0001B8, 0x203FFF);
    const fs::path saving = dir_ / "saving.bin";
    ASSERT_TRUE(img.write(saving.string(), &error)) << error;
    const std::string earlier(0x4000, 'p');

    struct Case {
        const char* what;
        bool had_file;
        const char* inject;
        const char* script; // the input script, or none
        int code;
        int reason = ENOSPC;
    };
    const Case cases[] = {
        {"a full disk, no earlier save", false, "ENOSPC", nullptr, 4},
        {"a quota reached over an earlier save", true, "EDQUOT", nullptr, 4, EDQUOT},
        {"a script's exit with its own code", false, "ENOSPC", "WAIT 70\nEXIT 7\n", 7},
        {"a script's exit with 0", true, "ENOSPC", "WAIT 70\nEXIT 0\n", 4},
        {"writes that go through", false, "", nullptr, 0},
        // Each later step of a write failing.
        {"a close that fails over an earlier save", true, "EDQUOT@close", nullptr, 4, EDQUOT},
        {"a commit to disk that fails over an earlier save", true, "EIO@fsync", nullptr, 4, EIO},
        {"a rename that fails, no earlier save", false, "EIO@rename", nullptr, 4, EIO},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path user = fresh_folder("user_saving_" + std::to_string(n++));
        const fs::path srm = user / "saving.srm";
        if (c.had_file)
            std::ofstream(srm, std::ios::binary) << earlier;
        std::vector<std::string> args = {"--max-frames", "100"};
        if (c.script) {
            std::ofstream(user / "run.txt") << c.script;
            args = {"--input-script", (user / "run.txt").string()};
        }
        args.push_back(saving.string());
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", user.string()}};
        if (*c.inject)
            env["KORV_TEST_WRITE_ERROR"] = c.inject;
        RunResult r = run(args, env);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        if (!*c.inject) {
            EXPECT_EQ(r.err.find("atomic flush failed"), std::string::npos) << r.err;
            const std::string written = read_file(srm);
            ASSERT_EQ(written.size(), 0x4000u);
            EXPECT_EQ(written[1], 0x5A);
            continue;
        }
        const std::string why = std::strerror(c.reason);
        // During the run, then the last write at the end.
        EXPECT_NE(r.err.find("[SRAM] atomic flush failed (" + why + "); " +
                             (c.had_file ? "previous save retained, " : "") + "retry pending: " + srm.string() + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("[SRAM] atomic flush failed (" + why + ")" + (c.had_file ? "; previous save retained" : "") +
                             ": " + srm.string() + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("previous save retained") != std::string::npos, c.had_file) << r.err;
        // Then what became of the campaign's save: the earlier file is still whole, or none was written.
        const std::string kept = c.had_file ? "The battery save written last is kept in " + srm.string() + "."
                                            : std::string("No battery save of this game is kept: none was ever written.");
        EXPECT_NE(r.err.find("[SRAM] the battery RAM could not be written to " + srm.string() + " (" + why +
                             "): the campaigns saved in this run since its last successful write are lost\n"
                             "[SRAM] kept: "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(last_line(r.err), "[SRAM] kept: " + kept) << r.err;
        EXPECT_EQ(fs::exists(srm), c.had_file);
        if (c.had_file) {
            EXPECT_EQ(read_file(srm), earlier);
        }
    }
}

// An image whose program turns its 16 KiB of battery RAM on, changes one byte of it and waits, so
// that the runner's first battery RAM write comes about half a second in.
bool write_battery_ram_image(const fs::path& path, std::string* error)
{
    std::vector<uint8_t> code;
    if (!m68k_assemble("    move.w #0x2700, %sr\n    move.b #1, 0xA130F1\n    move.b #0x5A, 0x200001\n"
                       "1:  bra.s 1b\n",
                       0x000224, &code, error))
        return false;
    FixtureImage img;
    img.set_vector(0, 0xFFFFFF00);
    img.set_vector(1, 0x000224);
    img.place(0x000224, code);
    img.place(0x0001B0, {'R', 'A', 0xF8, 0x20});
    img.place_be32(0x0001B4, 0x200001);
    img.place_be32(0x0001B8, 0x203FFF);
    return img.write(path.string(), error);
}

// The new files are in place but their folder's sync fails (the seam's EIO-DIRSYNC): the battery
// RAM, a save state and its installation key are said as written with the folder's failure and
// reason, never as failed or "previous save retained", and the run ends with exit code 0 (the
// .srm holds the battery RAM).
TEST_F(RunnerEndToEnd, AFolderThatCannotBeSyncedAfterTheRenameIsSaidAsWritten)
{
    const fs::path saving = dir_ / "unsynced.bin";
    std::string error;
    ASSERT_TRUE(write_battery_ram_image(saving, &error)) << error;
    for (bool had_file : {false, true}) {
        SCOPED_TRACE(had_file ? "over an earlier save" : "no earlier save");
        const fs::path user = fresh_folder(had_file ? "user_unsynced_had" : "user_unsynced_new");
        const fs::path srm = user / "unsynced.srm", slot = user / "native_save_1.bin";
        if (had_file) {
            std::ofstream(srm, std::ios::binary) << std::string(0x4000, 'p');
            std::ofstream(slot, std::ios::binary) << "an older state";
        }
        std::ofstream(user / "run.txt") << "WAIT 10\nSAVE_STATE native_save_1.bin\nWAIT 70\nEXIT 0\n";
        RunResult r = run({"--input-script", (user / "run.txt").string(), saving.string()},
                          {{"GENESIS_USER_DIR", user.string()}, {"KORV_TEST_WRITE_ERROR", "EIO-DIRSYNC"}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string unsynced = ", but its folder could not be synced (Input/output error): the change may not "
                                     "survive a power loss; the folder is synced again at the next write\n";
        EXPECT_NE(r.err.find("[SRAM] flushed 16384 bytes to " + srm.string() + unsynced), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[SAVE] saved " + slot.string() + unsynced), std::string::npos) << r.err;
        // The folder's first save state also makes its installation key.
        EXPECT_NE(r.err.find("[SAVE] made the installation key " + (user / "save_state.key").string() + unsynced),
                  std::string::npos)
            << r.err;
        for (const char* said : {"previous save retained", "atomic flush failed", "failed while writing",
                                 "could not be written to"})
            EXPECT_EQ(r.err.find(said), std::string::npos) << said << ": " << r.err;
        const std::string written = read_file(srm);
        ASSERT_EQ(written.size(), 0x4000u);
        EXPECT_EQ(written[1], 0x5A);
        EXPECT_EQ(read_file(slot).substr(0, 8), std::string("GROWNS3\0", 8)) << "the slot holds the new state";
    }
}

// A damaged battery RAM file moved aside whose folder could not be synced has moved: the run says
// so, writes its campaign and ends with 0. A file that cannot be read is said as a read error and
// left as it is; the run does not start.
TEST_F(RunnerEndToEnd, BatteryRamThatIsDamagedOrCannotBeRead)
{
    const fs::path saving = dir_ / "aside.bin";
    std::string error;
    ASSERT_TRUE(write_battery_ram_image(saving, &error)) << error;
    struct Case {
        const char* what;
        std::string before; // the .srm at the start
        const char* inject;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"a damaged file, the folder unsynced", std::string(0x3FFF, 'd'), "EIO-DIRSYNC", 0,
         ", but its folder could not be synced (Input/output error): the change may not survive a power loss; the "
         "folder is synced again at the next write; starting fresh\n"},
        {"a read error", std::string(0x4000, 'p'), "EIO@read", 1,
         ": it cannot be read (Input/output error); it is left as it is and no campaign save could be kept there\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path user = fresh_folder("user_aside_" + std::to_string(n++));
        const fs::path srm = user / "aside.srm";
        std::ofstream(srm, std::ios::binary) << c.before;
        RunResult r = run({"--max-frames", "100", saving.string()},
                          {{"GENESIS_USER_DIR", user.string()}, {"KORV_TEST_WRITE_ERROR", c.inject}});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("could not be kept aside"), std::string::npos) << r.err;
        if (c.code != 0) {
            EXPECT_NE(r.err.find("[SRAM] refused " + srm.string() + c.said), std::string::npos) << r.err;
            EXPECT_EQ(read_file(srm), c.before) << "left as it is";
            continue;
        }
        const std::string written = read_file(srm);
        ASSERT_EQ(written.size(), 0x4000u);
        EXPECT_EQ(written[1], 0x5A) << "the campaign is written";
        size_t kept = 0;
        for (const auto& e : fs::directory_iterator(user))
            if (e.path().filename().string().rfind("aside.srm.damaged-", 0) == 0) {
                ++kept;
                EXPECT_EQ(read_file(e.path()), c.before);
                EXPECT_NE(r.err.find("kept it as " + e.path().string() + c.said), std::string::npos) << r.err;
            }
        EXPECT_EQ(kept, 1u);
    }
}

// An input script's save into a slot's file is a slot save: the slot's earlier picture is replaced
// by the new state's, so the slot menu never shows the replaced state's picture for it. A save to
// a file of another name leaves the slots' pictures alone.
TEST_F(RunnerEndToEnd, AScriptsSaveIntoASlotReplacesItsPicture)
{
    const fs::path user = fresh_folder("user_script_slot");
    const std::string old_picture = std::string("GTHUMB1\0", 8) + std::string(64, 'o');
    for (const char* name : {"native_save_2.bin", "native_save_3.bin"}) {
        std::ofstream(user / name, std::ios::binary) << "an older state";
        std::ofstream(user / (std::string(name) + ".thumb"), std::ios::binary) << old_picture;
    }
    std::ofstream(user / "run.txt") << "WAIT 10\nSAVE_STATE native_save_2.bin\nWAIT 3\nSAVE_STATE other.bin\nWAIT 5\nEXIT 0\n";
    RunResult r = run({"--input-script", (user / "run.txt").string(), image().string()},
                      {{"GENESIS_USER_DIR", user.string()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[SAVE] saved " + (user / "native_save_2.bin").string() + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[SAVE] saved " + (user / "other.bin").string() + "\n"), std::string::npos) << r.err;
    const std::string picture = read_file(user / "native_save_2.bin.thumb");
    EXPECT_EQ(picture.substr(0, 8), std::string("GTHUMB1\0", 8)) << "the new state's picture";
    EXPECT_NE(picture, old_picture) << "the replaced state's picture is still beside the slot";
    EXPECT_EQ(read_file(user / "native_save_3.bin.thumb"), old_picture) << "another slot's picture";
    EXPECT_FALSE(fs::exists(user / "other.bin.thumb"));
}

// Paced runs with sound: the audio output opens (dummy device) and the benchmark line carries
// its counters.
TEST_F(RunnerEndToEnd, MeasureRuntimeRunsWithSound)
{
    RunResult r = run({"--measure-runtime", "30", "--runtime-uncapped", image().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t at = r.out.find("TANDREL_BENCHMARK {");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const std::string line = r.out.substr(at);
    EXPECT_EQ(json_value(line, "workload_scope"), "uncapped-runtime");
    EXPECT_EQ(json_value(line, "complete"), "true");
    EXPECT_GT(std::stoull(json_value(line, "mixed_psg_frames")), 30ull * 700) << line;
    EXPECT_GT(std::stoull(json_value(line, "audio_flushes")), 0ull) << line;
}

// GENESIS_RB_REWIND_TEST drives the rewind menu of the running runner (armed by the probe or the
// self-test) in three phases 1,600 ticks apart: the oldest of the 60 captures (6 ticks apart),
// the one 30 back, the newest. Each restore takes the tick counter back to its capture, and the
// next phase comes 1,600 ticks later.
TEST_F(RunnerEndToEnd, RewindTestRunsItsThreePhases1600TicksApart)
{
    RunResult r = run({"--measure-runtime", "3700", "--runtime-uncapped", image().string()},
                      {{"GENESIS_RB_PROBE", "100000"}, {"GENESIS_RB_REWIND_TEST", "400"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct Phase {
        unsigned selected;
        unsigned back_min, back_max; // ticks from the tick counter back to the capture restored
    };
    const Phase phases[] = {{60, 59 * 6, 59 * 6 + 5}, {31, 30 * 6, 30 * 6 + 5}, {1, 0, 5}};
    unsigned expected_before = 400;
    size_t from = 0;
    for (unsigned n = 0; n < 3; ++n) {
        const std::string head = "rb_probe: rewind test phase=" + std::to_string(n) + " ";
        const size_t at = r.err.find(head, from);
        ASSERT_NE(at, std::string::npos) << "phase " << n << "\n" << r.err;
        unsigned phase = 9, selected = 0, before = 0, after = 0;
        char ok[3] = {};
        ASSERT_EQ(std::sscanf(r.err.c_str() + at, "rb_probe: rewind test phase=%u selected=%u before=%u after=%u %2s",
                              &phase, &selected, &before, &after, ok),
                  5)
            << r.err.substr(at, 80);
        EXPECT_EQ(selected, phases[n].selected) << "phase " << n;
        EXPECT_EQ(before, expected_before) << "phase " << n;
        EXPECT_GE(before - after, phases[n].back_min) << "phase " << n;
        EXPECT_LE(before - after, phases[n].back_max) << "phase " << n;
        EXPECT_STREQ(ok, "OK");
        expected_before = after + 1600;
        from = at + head.size();
    }
    EXPECT_EQ(r.err.find("rb_probe: rewind test phase=3"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;

    // Not armed (neither the probe nor the self-test): no rewind test.
    RunResult unarmed = run({"--measure-runtime", "500", "--runtime-uncapped", image().string()},
                            {{"GENESIS_RB_REWIND_TEST", "400"}});
    ASSERT_EQ(unarmed.exit_code, 0) << unarmed.err;
    EXPECT_EQ(unarmed.err.find("rb_probe: rewind test"), std::string::npos) << unarmed.err;
}

// settings.ini and debug.ini in the user folder shape the window and the pacer.
TEST_F(RunnerEndToEnd, UserFolderFilesAreRead)
{
    const fs::path user = dir_ / "user_settings";
    fs::create_directories(user);
    std::ofstream(user / "settings.ini") << "[video]\nwindow_scale = 3 ; a comment\n[Video]\nwindow_scale = 1\n";
    std::ofstream(user / "debug.ini") << "  target_fps =  50.0  \n";
    RunResult r = run({"--benchmark", "3", image().string()}, {{"GENESIS_USER_DIR", user.string()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[VIDEO] window 960x672 (4:3)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[pacer] target frame rate: 50.0000 fps"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(user / "floor_coverage.toml")) << "evidence files go to the user folder";
}

// An input script takes a screenshot, saves a state, dumps RAM and ends the run with its code.
TEST_F(RunnerEndToEnd, InputScriptActionsAndExit)
{
    const fs::path user = dir_ / "user_script";
    fs::create_directories(user);
    std::ofstream(user / "run.txt") << "WAIT 10\nSCREENSHOT shot.png\nSAVE_STATE slot.bin\nDUMP_RAM ram.bin\nWAIT 2\n"
                                       "EXIT 7\nSAVE_STATE later.bin\n";
    // What a killed earlier run's save left of a state the script names goes at start, also when
    // this run never reaches that save.
    const fs::path stale = user / "later.bin.tmp-4194304-0x7ffd1234-0";
    std::ofstream(stale) << "half a state";
    RunResult r = run({"--input-script", (user / "run.txt").string(), image().string()},
                      {{"GENESIS_USER_DIR", user.string()}});
    EXPECT_EQ(r.exit_code, 7) << r.err;
    EXPECT_FALSE(fs::exists(stale));
    // Whole lines, in this order: the directives of the call after frame 11 (WAIT 10 from the
    // first call), then the requests carried out (the state save, the screenshot, the RAM dump),
    // then the exit two frames later.
    const std::string u = user.string() + "/";
    const std::vector<std::string> in_order = {
        "input_script: loaded 7 directives from " + u + "run.txt\n",
        "[input_script] SCREENSHOT requested at frame 11 (path=shot.png)\n",
        "[input_script] SAVE_STATE requested at frame 11 (path=slot.bin)\n",
        "[input_script] DUMP_RAM requested at frame 11 (path=ram.bin)\n",
        "[SAVE] saved " + u + "slot.bin\n",
        "[SCREENSHOT] wrote " + u + "shot.png\n",
        "[RAMDUMP] wrote " + u + "ram.bin\n",
        "[input_script] EXIT 7 at frame 13\n",
        "[input_script] exiting per script directive (code=7)\n",
    };
    const std::string err = "\n" + r.err;
    size_t from = 0;
    for (const std::string& line : in_order) {
        const size_t at = err.find("\n" + line, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << r.err;
        from = at + line.size();
    }
    const std::string png = read_file(user / "shot.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(fs::file_size(user / "ram.bin"), 0x10000u);
    EXPECT_GT(fs::file_size(user / "slot.bin"), 0x10000u);

    // A script with a bad line is refused and the run goes on without it.
    std::ofstream(user / "bad.txt") << "WAIT 10\nJUMP 3\nEXIT 9\n";
    RunResult b = run({"--input-script", (user / "bad.txt").string(), "--max-frames", "20", image().string()},
                      {{"GENESIS_USER_DIR", user.string()}});
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(b.err.find("input_script: parse error at line 2"), std::string::npos) << b.err;
}

// A script's EXIT ends a --wav capture with its header patched to what the file holds: the RIFF
// size is the file's size less 8, and the data chunk's size is every byte after its header, in
// whole 4-byte stereo frames (the fixture's tone gives it samples).
TEST_F(RunnerEndToEnd, AScriptsExitLeavesAWavWhoseSizesMatchTheFile)
{
    const fs::path user = fresh_folder("user_wav");
    const fs::path wav = user / "run.wav";
    std::ofstream(user / "run.txt") << "WAIT 30\nEXIT 3\n";
    RunResult r = run({"--input-script", (user / "run.txt").string(), "--wav", wav.string(), image().string()},
                      {{"GENESIS_USER_DIR", user.string()}});
    ASSERT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("[audio] WAV capture started: " + wav.string() + "\n"), std::string::npos) << r.err;
    const std::string file = read_file(wav);
    ASSERT_GE(file.size(), 44u) << r.err;
    const auto byte = [&](size_t at) { return uint32_t(uint8_t(file[at])); };
    const auto u16 = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 2u);      // stereo
    EXPECT_EQ(u32(24), 223721u); // frames a second
    EXPECT_EQ(u32(28), 894884u);
    EXPECT_EQ(u16(32), 4u);      // bytes a frame
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(file.substr(36, 4), "data");
    const uint32_t data = u32(40);
    EXPECT_EQ(u32(4), file.size() - 8);
    EXPECT_EQ(data, file.size() - 44);
    EXPECT_EQ(data % 4, 0u) << data;
    EXPECT_GT(data, 0u) << "no samples reached the capture";
    // The exit comes first, then the capture's end names the same count.
    const size_t exit_at = r.err.find("[input_script] exiting per script directive (code=3)\n");
    const size_t stop_at = r.err.find("[audio] WAV capture stopped: " + std::to_string(data) + " bytes\n");
    ASSERT_NE(exit_at, std::string::npos) << r.err;
    ASSERT_NE(stop_at, std::string::npos) << r.err;
    EXPECT_LT(exit_at, stop_at) << r.err;
}

// The game's own boot, opening and title (translated routines) on a fixture image whose
// tables and wait pieces are assembled; written to `path`.
void write_boot_image(const fs::path& path)
{
    std::string error;
    ASSERT_TRUE(korvrun_write_boot_image(path.string(), &error)) << error;
}

// Addresses listed by an evidence file of the user folder (its "0x..." lines).
std::vector<uint32_t> evidence_addresses(const fs::path& file)
{
    std::vector<uint32_t> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 2, "0x") == 0)
            out.push_back(static_cast<uint32_t>(std::stoul(line.substr(at), nullptr, 16)));
    }
    return out;
}

// Reset, the expansion-port probe (no device), the opening, Start, the soft restart and the title
// screen: its colours, menu table, plane buffer, font and the VRAM copies built from the image's
// tables by translated routines; no translated address was served by the interpreter.
TEST_F(RunnerEndToEnd, BootReachesTheTitleThroughTheSoftRestartWithStartHeld)
{
    const fs::path user = dir_ / "user_boot";
    fs::create_directories(user);
    write_boot_image(user / "boot.bin");
    if (HasFatalFailure())
        return;

    // Start pressed in the opening and held into the title, then released; 64 title frames.
    std::ofstream(user / "boot.txt") << "WAIT_RAM8 $FF0100 $01\n"
                                        "WAIT 3\n"
                                        "HOLD START\n"
                                        "WAIT_RAM8 $FFCDA6 $FF\n"
                                        "WAIT 8\n"
                                        "RELEASE START\n"
                                        "WAIT 64\n"
                                        "DUMP_RAM ram.bin\n"
                                        "DUMP_VRAM vram.bin\n"
                                        "EXIT 5\n";
    RunResult r = run({"--input-script", (user / "boot.txt").string(), "--max-frames", "600",
                       (user / "boot.bin").string()},
                      {{"GENESIS_USER_DIR", user.string()}, {"GENESIS_FORCE_INTERP", "0"}});
    ASSERT_EQ(r.exit_code, 5) << r.err;
    size_t restarts = 0;
    for (size_t at = r.err.find("[KVS] Soft reset out of V-int: restart at $000382"); at != std::string::npos;
         at = r.err.find("[KVS] Soft reset out of V-int", at + 1))
        ++restarts;
    EXPECT_EQ(restarts, 1u) << r.err;

    const std::string ram = read_file(user / "ram.bin");
    ASSERT_EQ(ram.size(), 0x10000u);
    auto b8 = [&](uint32_t a) { return static_cast<uint8_t>(ram[a & 0xFFFF]); };
    auto b16 = [&](uint32_t a) { return static_cast<uint16_t>(b8(a) << 8 | b8(a + 1)); };
    EXPECT_EQ(b16(0xFFCDA6) << 16 | b16(0xFFCDA8), 0xFFFFFF00u) << "the title's stack pointer: the stack emptied";
    EXPECT_EQ(b8(0xFF0110), 1) << "V-blank mode 1";
    EXPECT_EQ(b8(0xFF0100), 0);
    EXPECT_EQ(b8(0xFFCDE7), 0) << "a fresh battery RAM: layout 0";
    EXPECT_EQ(b8(0xFFCDA0), 1);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(b16(0xFF0300 + 2 * i), i == 12 ? 0x0EEE : i == 28 ? 0x02C2 : 0) << "colour " << i;
    // The four-item table (identifier $F), copied as 72 bytes.
    const std::string image = read_file(user / "boot.bin");
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_EQ(b8(0xFFE420 + i), static_cast<uint8_t>(image[0x005F58 + i])) << "menu entry byte " << i;
    // The items on plane A from column 16, row 10, two rows apart; the first is the current one.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint16_t base = i == 0 ? 0xA607 : 0x8607;
        const uint32_t cell = 0xFF8000 + (10 + 2 * i) * 128 + 16 * 2;
        EXPECT_EQ(b16(cell), base + 1 + i) << "item " << i;
        EXPECT_EQ(b16(cell + 2), base + 0x14) << "item " << i;
        EXPECT_EQ(b16(cell + 4), base + 2 + i) << "item " << i;
        EXPECT_EQ(b16(cell + 6), 0) << "item " << i;
    }

    const std::string vram = read_file(user / "vram.bin");
    ASSERT_EQ(vram.size(), 0x10000u);
    // The font in ink 12 on paper 13 from tile $607; V-blank mode 1 copies the sprite buffer, the
    // scroll words and both plane buffers; the rest of VRAM stays clear.
    auto want_at = [&](size_t a) -> int {
        if (a >= 0xC0E0 && a < 0xC0E0 + 0x548 * 4) {
            const uint32_t row = static_cast<uint32_t>(a - 0xC0E0) / 4, pixel = static_cast<uint32_t>(a - 0xC0E0) % 4 * 2;
            const uint8_t bits = boot_font_row(row);
            auto nibble = [&](uint32_t p) { return (bits >> (7 - p) & 1) ? 0xC : 0xD; };
            return nibble(pixel) << 4 | nibble(pixel + 1);
        }
        if (a >= 0xD800 && a < 0xDA80)
            return static_cast<uint8_t>(ram[0x0400 + (a - 0xD800)]);
        if (a >= 0xDC00 && a < 0xDC04)
            return static_cast<uint8_t>(ram[0x0200 + (a - 0xDC00)]);
        if (a >= 0xE000 && a < 0xEE00)
            return static_cast<uint8_t>(ram[0x8000 + (a - 0xE000)]);
        if (a >= 0xF000 && a < 0xFE00)
            return static_cast<uint8_t>(ram[0x9000 + (a - 0xF000)]);
        return 0;
    };
    for (size_t a = 0; a < vram.size(); ++a)
        ASSERT_EQ(static_cast<uint8_t>(vram[a]), want_at(a)) << "VRAM " << std::hex << a;

    // The evidence files: no address that has a translated routine was run by the interpreter.
    ASSERT_TRUE(game_dispatch_table_build());
    size_t listed = 0;
    for (const char* file : {"dispatch_misses.toml", "floor_coverage.toml"})
        for (uint32_t address : evidence_addresses(user / file)) {
            ++listed;
            EXPECT_EQ(dispatch_lookup(address), nullptr) << file << " lists the translated $" << std::hex << address;
        }
    EXPECT_GT(listed, 0u) << "the stand-ins of the image are listed";
}

// KV_REC with the HD frame at scale 4: the boot run is recorded through the real ffmpeg, and
// the video, the CSV and the binary side file each hold one entry per recorded frame.
TEST_F(RunnerEndToEnd, BootRunIsRecordedToAPlayableVideo)
{
    const std::string ffprobe = platform_find_program("ffprobe");
    if (platform_find_program("ffmpeg").empty() || ffprobe.empty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH (Debian package ffmpeg)";
    const fs::path user = dir_ / "user_rec";
    fs::create_directories(user);
    write_boot_image(user / "boot.bin");
    if (HasFatalFailure())
        return;
    RunResult r = run({"--max-frames", "90", (user / "boot.bin").string()},
                      {{"GENESIS_USER_DIR", user.string()},
                       {"GENESIS_FORCE_INTERP", "0"},
                       {"GENESIS_HD_SCALE", "4"},
                       {"KV_REC", "1"},
                       {"KV_REC_CODEC", "libx264 -preset ultrafast"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[REC\] recording to (\S+)\.mp4\n)"))) << r.err;
    const std::string base = m[1];
    EXPECT_EQ(fs::path(base).parent_path(), user / "video");
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[REC\] stopped, (\d+) frames\n)"))) << r.err;
    const unsigned frames = static_cast<unsigned>(std::stoul(m[1]));
    EXPECT_GE(frames, 60u) << "recording starts at the first usable HD frame";
    EXPECT_LE(frames, 90u);

    std::string out;
    bool truncated = false;
    int code = -1;
    ASSERT_TRUE(platform_run_capture({ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                                      "-show_entries", "stream=width,height,nb_read_frames", "-of", "csv=p=0",
                                      base + ".mp4"},
                                     4096, &out, &truncated, &code));
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "1280,896," + std::to_string(frames) + "\n");

    const std::string csv = read_file(base + ".csv");
    EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), frames + 1) << "header and a row a frame";
    EXPECT_EQ(csv.rfind("frame,cd14,", 0), 0u);
    EXPECT_EQ(fs::file_size(base + ".bin"), uintmax_t(frames) * 7104u);
}

// KV_REC with an ffmpeg that stops reading (a stand-in that never reads: a full or hung disk)
// and a battery change, then SIGTERM: the frame's write is a wait outside the game, so the run
// ends from there after the patience, the change kept and the recording said cut. One that reads
// every frame but never finishes its file is cut at the end the main thread makes; so is one that
// reads to the end of its input and then works for good, within the end's bound, with its whole
// group.
TEST_F(RunnerEndToEnd, AStalledEncoderNeverHoldsTheEnd)
{
    const struct {
        const char* name;
        const char* folder;
        const char* body; // the stand-in ffmpeg's, after it wrote its id
        bool blocks;      // the main thread waits in a frame's write when the signal comes
        int within_ms;    // of SIGTERM
        const char* end_bound_ms = nullptr; // KORV_TEST_END_BOUND_MS
        const char* patience_ms = nullptr;  // KORV_TEST_END_PATIENCE_MS
        bool says_finishing = false;        // the patience passes while the written end waits on ffmpeg
    } cases[] = {
        {"never reads", "user_rec_stalled", "exec sleep 1000", true, END_SIGNAL_PATIENCE_MS + 7000},
        {"reads every frame, never finishes", "user_rec_unfinished", "cat > /dev/null\nexec sleep 1000", false, 30000},
        {"reads to the end of its input, then works for good", "user_rec_busy",
         "cat > /dev/null\n(while :; do :; done) &\nwhile :; do :; done", false, 1500 + 8000, "1500"},
        {"reads to the end of its input, then works past the patience", "user_rec_finishing",
         "cat > /dev/null\n(while :; do :; done) &\nwhile :; do :; done", false, 3000 + 8000, "3000", "500", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = fresh_folder(c.folder);
        std::string error;
        ASSERT_TRUE(korvrun_write_boot_image((user / "boot.bin").string(), &error, true)) << error;
        const fs::path bin = user / "bin";
        fs::create_directories(bin);
        const fs::path encoder_id = user / "ffmpeg.pid";
        std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > \"" << encoder_id.string() << "\"\n" << c.body << "\n";
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        // The battery change at the first frame; the recording's first frame follows.
        std::ofstream(user / "change.script") << "WRITE_RAM8 $200001 $5A\nWAIT 1000000\n";
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", user.string()},
                                                  {"GENESIS_FORCE_INTERP", "0"},
                                                  {"GENESIS_HD_SCALE", "4"},
                                                  {"KV_REC", "1"},
                                                  {"PATH", bin.string() + ":/usr/bin:/bin"}};
        if (c.end_bound_ms)
            env["KORV_TEST_END_BOUND_MS"] = c.end_bound_ms;
        if (c.patience_ms)
            env["KORV_TEST_END_PATIENCE_MS"] = c.patience_ms;
        KorvrunStarted p = korvrun_start(KORVRUN_BIN,
                                         {"--max-frames", "1000000", "--input-script", (user / "change.script").string(),
                                          (user / "boot.bin").string()},
                                         env, user);
        ASSERT_GT(p.pid, 0);
        // The first frame's write follows the line at once.
        if (!runner_display_test::wait_line(p, "[REC] recording to ")) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "no recording:\n" << korvrun_finish(p).err;
        }
        const std::string so_far = read_file(p.err);
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(p.pid, SIGTERM);
        const runner_display_test::Ended e = runner_display_test::wait_end(p.pid, c.within_ms + 10000);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
        const RunResult r = korvrun_finish(p);
        // An encoder left behind (by a run that was killed, or a group not ended).
        const std::string id = read_file(encoder_id);
        const std::vector<pid_t> left = process_group_left(id.empty() ? 0 : std::stoi(id));
        EXPECT_TRUE(left.empty()) << left.size() << " of the stand-in's group left:\n" << r.err;
        ASSERT_TRUE(e.ended) << "still running after SIGTERM:\n" << r.err;
        EXPECT_EQ(e.signal, 0) << "ended by signal " << e.signal << ":\n" << r.err;
        EXPECT_EQ(e.code, 0) << r.err;
        EXPECT_LT(took.count(), c.within_ms) << r.err;
        EXPECT_EQ(so_far.find("[SRAM] flushed"), std::string::npos) << "written before SIGTERM:\n" << so_far;
        EXPECT_NE(r.err.find("\n[REC] cut, "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[REC] stopped,"), std::string::npos) << r.err;
        if (c.blocks) {
            EXPECT_FALSE(runner_display_test::line_matching(
                             r.err, std::regex(R"(\[session\] the game did not reach its end within [0-9]+ s of SIGTERM )"
                                               R"(\(it waits on a video encoder that does not read, writing a video )"
                                               R"(frame to ffmpeg\): it writes what it keeps and ends without the )"
                                               R"(display)"))
                             .empty())
                << r.err;
            EXPECT_EQ(r.err.find("[REC] ffmpeg stopped accepting frames"), std::string::npos)
                << "the main thread came back from its write:\n" << r.err;
        } else {
            EXPECT_EQ(r.err.find("[session] the game did not reach its end"), std::string::npos) << r.err;
        }
        // Once the end is written, what the run waits on is said as it is: ffmpeg finishing the
        // video, once, and never as the game at work of its own.
        const std::regex finishing(R"(\[session\] the game's end was written; within [0-9.]+ m?s of SIGTERM it waits )"
                                   R"(for ffmpeg to finish the video, and ends once that is done \(ffmpeg is ended )"
                                   R"(after 3 s\))");
        const std::string said = runner_display_test::line_matching(r.err, finishing);
        EXPECT_EQ(!said.empty(), c.says_finishing) << r.err;
        if (!said.empty()) {
            EXPECT_EQ(r.err.find(said, r.err.find(said) + 1), std::string::npos) << "said twice:\n" << r.err;
            EXPECT_LT(r.err.find(said), r.err.find("\n[REC] cut, ")) << r.err;
            EXPECT_EQ(r.err.find("at work of its own"), std::string::npos) << r.err;
        }
        const std::string battery = read_file(user / "boot.srm");
        ASSERT_EQ(battery.size(), 0x4000u) << r.err;
        EXPECT_EQ(battery[1], 0x5A) << "the change";
        EXPECT_TRUE(runner_display_test::folder_free(user));
    }
}

// Without an image argument the open-file dialog chooses it (a stand-in zenity here), also where
// the parent ignores SIGCHLD (some service managers and wrappers), which the runner inherits.
TEST_F(RunnerEndToEnd, DialogChoosesTheImage)
{
    const fs::path tools = dir_ / "tools";
    fs::create_directories(tools);
    {
        std::ofstream z(tools / "zenity");
        z << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "zenity_args.txt").string()
          << "\"\necho '" << image().string() << "'\n";
    }
    fs::permissions(tools / "zenity", fs::perms::owner_all);
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"started by the test", KORVRUN_BIN, {"--benchmark", "5"}},
        {"by a parent that ignores SIGCHLD", "/usr/bin/env", {"--ignore-signal=CHLD", KORVRUN_BIN, "--benchmark", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ / "zenity_args.txt");
        const RunResult r = run_korvrun(
            c.program, c.args,
            {{"PATH", tools.string() + ":/usr/bin:/bin"}, {"GENESIS_USER_DIR", (dir_ / "user").string()}}, dir_);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("\"frames\":5,"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir_ / "zenity_args.txt"),
                  "--file-selection\n--title=Select Korvantis (English) ROM\n"
                  "--file-filter=Genesis/Mega Drive ROM | *.bin *.md *.gen *.smd\n--file-filter=All Files | *\n");
    }
}

// Under Xvfb: a window opens and shows the picture (scale 2: a 320 x 224 blue block in the
// top-left corner of a 640 x 448 red window).
TEST_F(RunnerEndToEnd, WindowShowsThePictureUnderXvfb)
{
    XvfbServer server;
    if (!server.start())
        GTEST_SKIP() << server.why;
    const std::string name = server.name;
    Display* x = XOpenDisplay(name.c_str());
    ASSERT_NE(x, nullptr) << "cannot connect to Xvfb at " << name;

    std::map<std::string, std::string> env = {{"DISPLAY", name}, {"SDL_VIDEODRIVER", "x11"}};
    RunResult result;
    std::thread runner([&] { result = run({"--max-frames", "240", image().string()}, env); });

    // Looks for the picture until the runner has shown it (or gives up after the run).
    long blue = 0, red = 0;
    int blue_x0 = 0, blue_y0 = 0, red_x0 = 0, red_y0 = 0;
    const Window root = DefaultRootWindow(x);
    for (int attempt = 0; attempt < 60; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XImage* img = XGetImage(x, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
        if (!img)
            continue;
        blue = red = 0;
        blue_x0 = blue_y0 = red_x0 = red_y0 = 1 << 20;
        for (int y = 0; y < 768; ++y)
            for (int xx = 0; xx < 1024; ++xx) {
                const unsigned long p = XGetPixel(img, xx, y) & 0xFFFFFF;
                if (p == 0x0000FF) {
                    ++blue;
                    blue_x0 = std::min(blue_x0, xx);
                    blue_y0 = std::min(blue_y0, y);
                } else if (p == 0xFF0000) {
                    ++red;
                    red_x0 = std::min(red_x0, xx);
                    red_y0 = std::min(red_y0, y);
                }
            }
        XDestroyImage(img);
        if (blue == 320L * 224)
            break;
    }
    XCloseDisplay(x);
    runner.join();

    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("[VIDEO] window 640x448 (4:3)"), std::string::npos) << result.err;
    EXPECT_EQ(blue, 320L * 224);
    EXPECT_EQ(red, 640L * 448 - 320L * 224);
    // Both start at the window's top-left corner.
    EXPECT_EQ(blue_x0, red_x0);
    EXPECT_EQ(blue_y0, red_y0);
}

// Turbo on a display with vsync: frames run unpaced and only the newest one per display refresh
// is presented, so the game runs well above the display's 60 frames per second. Seen as the
// emulation thread not sleeping between its frames: its sleep (the time it is neither on a
// processor nor waiting for one) comes to a small part of a refresh a frame, where one held to the
// display sleeps out the rest of each refresh. Its one sleep is in a present, waiting on the X
// server and the renderer's threads, which a loaded machine makes longer, so its share of the
// wall time is no measure; the frame rate is printed.
TEST_F(RunnerEndToEnd, TurboOutrunsTheVsyncedDisplayUnderXvfb)
{
    XvfbServer server;
    if (!server.start())
        GTEST_SKIP() << server.why;
    const fs::path log = dir_ / "turbo_frames.log";
    fs::remove(log);
    constexpr int frames = 1500;
    const std::map<std::string, std::string> env = {{"DISPLAY", server.name},
                                                    {"SDL_VIDEODRIVER", "x11"},
                                                    {"SDL_RENDER_DRIVER", "opengl"},
                                                    {"GENESIS_FRAME_LOG", log.string()},
                                                    {"GENESIS_USER_DIR", (dir_ / "user").string()}};
    KorvrunStarted p =
        korvrun_start(KORVRUN_BIN, {"--turbo", "--max-frames", std::to_string(frames), image().string()}, env, dir_);
    ASSERT_GT(p.pid, 0);
    auto lines = [&] {
        std::ifstream f(log);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), '\n'));
    };
    // The emulation thread's time on a processor and waiting for one (ns), and the wall clock's.
    struct Sample {
        int frames = 0;
        double busy_s = 0, wall_s = 0;
        bool ok = false;
    };
    auto sample = [&] {
        Sample s;
        std::ifstream in("/proc/" + std::to_string(p.pid) + "/task/" + std::to_string(p.pid) + "/schedstat");
        unsigned long long run_ns = 0, wait_ns = 0;
        s.ok = static_cast<bool>(in >> run_ns >> wait_ns);
        s.busy_s = static_cast<double>(run_ns + wait_ns) / 1e9;
        s.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        s.frames = lines();
        return s;
    };
    using runner_display_test::wait_for;
    Sample from, to;
    const bool measured = wait_for([&] { return (from = sample()).frames >= frames / 10; }, 60000) &&
                          wait_for([&] { return (to = sample()).frames >= frames * 8 / 10; }, 60000) && from.ok &&
                          to.ok;
    if (!measured)
        ::kill(p.pid, SIGKILL);
    const RunResult result = korvrun_finish(p);
    ASSERT_TRUE(measured) << "the run's frames could not be followed:\n" << result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("vsync=1"), std::string::npos) << "the renderer should present with vsync:\n" << result.err;
    const double wall = to.wall_s - from.wall_s, busy = to.busy_s - from.busy_s;
    ASSERT_GT(to.frames, from.frames);
    const int ran = to.frames - from.frames;
    constexpr double REFRESH_MS = 1000.0 / 60;
    const double asleep_ms = 1000 * std::max(0.0, wall - busy) / ran;
    std::printf("turbo: %d frames in %.3f s = %.0f frames per second; the emulation thread asleep %.3f ms a frame "
                "(%.0f%% of the time)\n",
                ran, wall, ran / wall, asleep_ms, 100 * std::max(0.0, wall - busy) / wall);
    char slept[128];
    std::snprintf(slept, sizeof slept, "the emulation thread slept %.3f ms a frame of a %.1f ms refresh", asleep_ms,
                  REFRESH_MS);
    EXPECT_LT(asleep_ms, REFRESH_MS / 4) << slept << ": turbo is held to the display's rate";
}

// The frames of a --framelog file: the work RAM hash and the fixture's counter at $FF0000.
struct LoggedFrame {
    std::string work_ram;
    uint32_t counter = 0;
};
std::vector<LoggedFrame> logged_frames(const fs::path& log)
{
    std::vector<LoggedFrame> out;
    std::ifstream f(log);
    std::string line;
    while (std::getline(f, line) && !f.eof()) { // a last line without its newline is still being written
        const size_t wh = line.find(" wh="), count = line.find(" fcnt=");
        if (wh == std::string::npos || count == std::string::npos)
            break;
        const auto counter = static_cast<uint32_t>(std::stoul(line.substr(count + 6, 8), nullptr, 16));
        out.push_back({line.substr(wh + 4, 16), counter});
    }
    return out;
}

// The first frame after `after` whose counter fell back (a load), once `following` frames have
// come after it; 0 while there is none.
size_t frame_of_load(const std::vector<LoggedFrame>& f, size_t after, size_t following)
{
    for (size_t i = after + 1; i < f.size(); ++i)
        if (f[i].counter < f[i - 1].counter)
            return f.size() >= i + following ? i : 0;
    return 0;
}

// The last frame before the load that it went back to: the same counter and work RAM.
size_t frame_loaded(const std::vector<LoggedFrame>& f, size_t loaded_at)
{
    size_t saved_at = 0;
    for (size_t i = 0; i < loaded_at; ++i)
        if (f[i].counter == f[loaded_at].counter && f[i].work_ram == f[loaded_at].work_ram)
            saved_at = i;
    return saved_at;
}

template <class Done>
bool wait_for(Done done, int ms = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Marks every descriptor of this process above the standard streams close-on-exec but `keep`:
// a runner started then inherits only what it is given (and `keep`).
void inherit_nothing_but(int keep)
{
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(e.path().filename().string());
        if (fd > STDERR_FILENO && fd != keep)
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
}

// The descriptors of a playing, recording runner, from /proc: each above the standard streams is
// close-on-exec; a descriptor of another folder handed to it (with that folder's lock) is closed,
// so that folder can be locked while it plays; the video encoder it starts (a stand-in ffmpeg
// that lists its own descriptors) has only its pipe and the standard streams.
TEST_F(RunnerEndToEnd, APlayingRunnerHandsNoDescriptorToAChild)
{
    const fs::path user = dir_ / "fds_user";
    const fs::path other = dir_ / "fds_other";
    const fs::path tools = dir_ / "fds_tools";
    for (const fs::path& p : {user, other, tools}) {
        fs::remove_all(p);
        fs::create_directories(p);
    }
    write_boot_image(user / "boot.bin");
    if (HasFatalFailure())
        return;
    const fs::path listed = tools / "ffmpeg_fds.txt";
    {
        std::ofstream f(tools / "ffmpeg");
        f << "#!/bin/sh\nls -l /proc/self/fd > \"" << listed.string() << ".tmp\"\nmv \"" << listed.string()
          << ".tmp\" \"" << listed.string() << "\"\nexec cat > /dev/null\n";
    }
    fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
    // Inherited by the runner, its lock held only there once this copy is closed.
    const int handed = ::open(other.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GT(handed, STDERR_FILENO);
    ASSERT_EQ(::flock(handed, LOCK_EX | LOCK_NB), 0);
    inherit_nothing_but(handed);
    const fs::path frames = tools / "frames.log";
    KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (user / "boot.bin").string()},
                                     {{"GENESIS_USER_DIR", user.string()},
                                      {"GENESIS_FORCE_INTERP", "0"},
                                      {"GENESIS_FRAME_LOG", frames.string()},
                                      {"GENESIS_HD_SCALE", "4"},
                                      {"KV_REC", "1"},
                                      {"PATH", tools.string() + ":/usr/bin:/bin"},
                                      {FOLDER_LOCK_FD_VARIABLE, std::to_string(handed)}},
                                     tools);
    ::close(handed);
    ASSERT_GT(p.pid, 0);
    const bool recording = wait_for([&] { return fs::exists(listed); }, 60000);
    EXPECT_TRUE(recording) << read_file(p.err);

    const fs::path proc = "/proc/" + std::to_string(p.pid);
    size_t seen = 0;
    for (const auto& e : fs::directory_iterator(proc / "fd")) {
        const int fd = std::stoi(e.path().filename().string());
        if (fd <= STDERR_FILENO)
            continue;
        std::smatch m;
        const std::string info = read_file(proc / "fdinfo" / e.path().filename());
        if (!std::regex_search(info, m, std::regex(R"(flags:\s+([0-7]+))")))
            continue; // closed meanwhile
        ++seen;
        std::error_code ec;
        EXPECT_NE(std::stoul(m[1].str(), nullptr, 8) & 02000000u, 0u)
            << "descriptor " << fd << " (" << fs::read_symlink(e.path(), ec).string() << ") is not close-on-exec";
    }
    EXPECT_GT(seen, 0u) << "the runner's own descriptors (its folder's lock at least)";
    FolderLock there = folder_lock_take(other.string());
    EXPECT_EQ(there.state, FolderLockState::held) << "the handed folder is still taken";
    folder_lock_release(there);

    const std::string fds = read_file(listed);
    EXPECT_NE(fds.find(" 0 -> pipe:"), std::string::npos) << "the encoder reads its pipe:\n" << fds;
    const std::regex entry(R"( (\d+) -> (.*)\n)");
    for (auto it = std::sregex_iterator(fds.begin(), fds.end(), entry); it != std::sregex_iterator(); ++it) {
        const int fd = std::stoi((*it)[1].str());
        const std::string target = (*it)[2];
        if (fd > STDERR_FILENO) {
            // Only ls's own listing of /proc/self/fd.
            EXPECT_TRUE(std::regex_match(target, std::regex(R"(/proc/\d+/fd)")))
                << "the encoder inherited descriptor " << fd << ": " << target;
        }
    }
    ::kill(p.pid, SIGTERM);
    const KorvrunRun r = korvrun_finish(p);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The window's picture as the X server has it (null when the window is gone or smaller than 64
// pixels either way); `a` gets its attributes.
XImage* window_image(Display* x, Window w, XWindowAttributes& a)
{
    if (!XGetWindowAttributes(x, w, &a) || a.width < 64 || a.height < 64)
        return nullptr;
    return XGetImage(x, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
}

// What the window shows, from the share of the fixture's own colours (pure red and blue) above
// the rewind strip's panel and in the panel's title band: the picture alone, the save-slot menu
// over all of it, or the rewind strip over its lower part.
enum class Shown { picture, slot_menu, rewind_menu, other };
struct ShownWindow {
    Shown shown = Shown::other;
    double above = 0, band = 0;
};
ShownWindow shown_in(Display* x, Window w)
{
    ShownWindow out;
    XWindowAttributes a{};
    XImage* img = window_image(x, w, a);
    if (!img)
        return out;
    auto share = [&](int y0, int y1) {
        long own = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int xx = 0; xx < a.width; ++xx, ++all) {
                const unsigned long p = XGetPixel(img, xx, y) & 0xFFFFFF;
                own += p == 0xFF0000 || p == 0x0000FF;
            }
        return all ? static_cast<double>(own) / static_cast<double>(all) : 0.0;
    };
    // The rewind panel covers rows 276-447 of 448; its title band is rows 284-330.
    out.above = share(0, a.height * 270 / 448);
    out.band = share(a.height * 284 / 448, a.height * 330 / 448);
    XDestroyImage(img);
    if (out.above > 0.95 && out.band > 0.95)
        out.shown = Shown::picture;
    else if (out.above < 0.2 && out.band < 0.2)
        out.shown = Shown::slot_menu;
    else if (out.above > 0.95 && out.band < 0.05)
        out.shown = Shown::rewind_menu;
    return out;
}

const char* shown_name(Shown s)
{
    const char* names[] = {"picture", "slot menu", "rewind menu", "other"};
    return names[static_cast<int>(s)];
}
void PrintTo(Shown s, std::ostream* o) { *o << shown_name(s); }
std::ostream& operator<<(std::ostream& o, const ShownWindow& s)
{
    return o << shown_name(s.shown) << " (own colours: " << s.above << " above the rewind panel, " << s.band
             << " in its title band)";
}

// A started Korvrun, ended with SIGKILL when the test stops before it has quit.
struct RunningKorvrun {
    KorvrunStarted started;
    bool ended = false;
    int exit_code = -1;
    explicit RunningKorvrun(KorvrunStarted s) : started(std::move(s)) {}
    RunningKorvrun(const RunningKorvrun&) = delete;
    RunningKorvrun& operator=(const RunningKorvrun&) = delete;
    bool has_ended()
    {
        int status = 0;
        if (!ended && started.pid > 0 && waitpid(started.pid, &status, WNOHANG) == started.pid) {
            ended = true;
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return ended;
    }
    std::string err() const { return read_whole_file(started.err); }
    ~RunningKorvrun()
    {
        if (started.pid > 0 && !has_ended()) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, nullptr, 0);
        }
    }
};

// How often a run's main thread was found asleep until a deadline (the frame pacer's wait: a
// clock_nanosleep on CLOCK_MONOTONIC to an absolute time) over a span of its frames, its system
// call looked at every millisecond.
struct DeadlineSleeps {
    size_t frames = 0;
    double seconds = 0.0;
    int looks = 0;
    int asleep = 0;       // looks that found it asleep
    int sleeps = 0;       // separate sleeps: runs of such looks
    bool readable = true; // every look could tell
    double rate() const { return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0; }
    double per_frame() const { return frames ? static_cast<double>(sleeps) / static_cast<double>(frames) : 0.0; }
};
std::ostream& operator<<(std::ostream& o, const DeadlineSleeps& d)
{
    char line[160];
    if (d.looks == 0)
        return o << "not measured";
    std::snprintf(line, sizeof line,
                  "%zu frames in %.2f s (%.0f a second), asleep until a deadline %d times (%d of %d looks)", d.frames,
                  d.seconds, d.rate(), d.sleeps, d.asleep, d.looks);
    return o << line;
}
// Looks until `frames()` has grown by `span`, or for `bound` when it does not.
template <class Frames>
DeadlineSleeps deadline_sleeps(pid_t pid, Frames frames, size_t span,
                               std::chrono::seconds bound = std::chrono::seconds(20))
{
    const fs::path call = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall";
    DeadlineSleeps d;
    const size_t first = frames();
    const auto start = std::chrono::steady_clock::now();
    bool was_asleep = false;
    for (size_t now_frames = first; now_frames < first + span && std::chrono::steady_clock::now() < start + bound;) {
        // "running", or the call's number and its arguments in hexadecimal (-1: in none).
        const std::string now = read_whole_file(call);
        std::istringstream in(now);
        long number = -1;
        unsigned long clock_id = 0, flags = 0;
        bool asleep = false;
        if (in >> number >> std::hex >> clock_id >> flags)
            asleep = number == SYS_clock_nanosleep && clock_id == CLOCK_MONOTONIC && flags == TIMER_ABSTIME;
        else if (now.rfind("running", 0) != 0)
            d.readable = false;
        d.asleep += asleep;
        d.sleeps += asleep && !was_asleep;
        was_asleep = asleep;
        // The frame log is read every tenth look.
        if (++d.looks % 10 == 0)
            now_frames = frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d.frames = frames() - first;
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return d;
}

// The hot keys pressed on the keyboard of an X server (XTest under Xvfb) reach the running
// runner's own event loop: Shift+F1 saves slot 1 with its thumbnail, F1 loads it and the frame
// log shows the machine back at the saved frame; Ctrl+F9 finds no slot 9; F7 opens the save-slot
// menu (S there saves the selected slot) and F8 the rewind strip, each holding the game until Esc
// closes it; Tab runs turbo while held; Esc quits with exit code 0.
TEST_F(RunnerEndToEnd, HotKeysDriveTheRunnerUnderXvfb)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr) << "cannot connect to Xvfb at " << xtest.server.name;
    const XvfbServer& server = xtest.server;
    Display* x = xtest.x;

    const fs::path user = fresh_folder("user_keys");
    const fs::path log = user / "frames.log";
    // Ten frames a second leave the pacer time to wait even on a loaded machine: Tab's check
    // below needs paced frames that sleep until their deadline.
    RunningKorvrun run(korvrun_start(
        KORVRUN_BIN, {"--target-fps", "10", "--max-frames", "9000", "--framelog", log.string(), image().string()},
        {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", "x11"}, {"GENESIS_USER_DIR", user.string()}}, dir_));
    ASSERT_GT(run.started.pid, 0);
    auto frames = [&] { return logged_frames(log).size(); };
    Window w = 0;
    ASSERT_TRUE(wait_for([&] { return (w = find_window(x, "Korvantis (English)")) != 0 && frames() >= 30; }))
        << "no window and 30 frames: " << run.err();
    // The keys go to the window once it has the focus.
    ASSERT_TRUE(wait_for([&] { return window_takes_focus(x, w); })) << "the window never took the focus";
    XTestKeys keys{x};
    auto slot = [&](int n, const char* suffix = "") {
        return user / ("native_save_" + std::to_string(n) + ".bin" + suffix);
    };

    // Shift+F1: slot 1 and its thumbnail, taken from the presented picture (blue top-left
    // quarter on red, 128 x 89 rows of the 128 x 90 thumbnail).
    const size_t before_save = frames();
    keys.tap(XK_F1, {XK_Shift_L});
    ASSERT_TRUE(wait_for([&] { return fs::exists(slot(1)) && fs::exists(slot(1, ".thumb")); }))
        << "Shift+F1 saved no slot 1: " << run.err();
    const size_t after_save = frames();
    {
        const std::string thumb = read_whole_file(slot(1, ".thumb"));
        ASSERT_EQ(thumb.size(), 8u + 4u * 128 * 90);
        EXPECT_EQ(thumb.substr(0, 8), std::string("GTHUMB1\0", 8));
        auto pixel = [&](int px, int py) {
            uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v |= static_cast<uint32_t>(static_cast<uint8_t>(thumb[8 + 4 * (py * 128 + px) + b])) << (8 * b);
            return v;
        };
        EXPECT_EQ(pixel(10, 10), 0xFF0000FFu) << "the blue quarter";
        EXPECT_EQ(pixel(100, 60), 0xFFFF0000u) << "the red backdrop";
    }

    // F1 after 40 more frames: the counter falls back. The frame after the load is the frame
    // after the saved one, and so are the frames that follow it.
    ASSERT_TRUE(wait_for([&] { return frames() >= after_save + 40; }));
    keys.tap(XK_F1);
    size_t loaded_at = 0;
    ASSERT_TRUE(wait_for([&] { return (loaded_at = frame_of_load(logged_frames(log), after_save, 20)) != 0; }))
        << "F1 loaded nothing: " << run.err();
    {
        const std::vector<LoggedFrame> f = logged_frames(log);
        const size_t saved_at = frame_loaded(f, loaded_at);
        EXPECT_GE(saved_at, before_save) << "the load went back to frame " << saved_at;
        EXPECT_LE(saved_at, after_save) << "the load went back to frame " << saved_at;
        for (size_t j = 0; j < 20; ++j) {
            EXPECT_EQ(f[loaded_at + j].counter, f[saved_at + j].counter) << "frame " << j << " after the load";
            EXPECT_EQ(f[loaded_at + j].work_ram, f[saved_at + j].work_ram) << "frame " << j << " after the load";
        }
    }

    // Ctrl+F9: no slot 9 to load; the run goes on.
    keys.tap(XK_F9, {XK_Control_L});
    const std::string missing = "[LOAD] empty/missing " + slot(9).string() + "\n";
    EXPECT_TRUE(wait_for([&] { return run.err().find(missing) != std::string::npos; })) << run.err();
    EXPECT_FALSE(fs::exists(slot(9)));

    // F7 and F8 open their menus, which hold the game; Esc closes them and the game goes on.
    struct Menu {
        KeySym key;
        Shown shown;
    };
    for (const Menu& menu : {Menu{XK_F7, Shown::slot_menu}, Menu{XK_F8, Shown::rewind_menu}}) {
        SCOPED_TRACE(menu.key == XK_F7 ? "F7" : "F8");
        ASSERT_EQ(shown_in(x, w).shown, Shown::picture) << shown_in(x, w);
        keys.tap(menu.key);
        ShownWindow seen;
        ASSERT_TRUE(wait_for([&] { return (seen = shown_in(x, w)).shown != Shown::picture; })) << seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = shown_in(x, w);
        EXPECT_EQ(seen.shown, menu.shown) << seen;
        const size_t held = frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(frames(), held) << "the game ran on under the menu";
        if (menu.shown == Shown::slot_menu) {
            // The second slot, saved from the menu.
            keys.tap(XK_Right);
            keys.tap(XK_s);
            EXPECT_TRUE(wait_for([&] { return fs::exists(slot(2)); }))
                << "S in the save-slot menu saved no slot 2";
        }
        keys.tap(XK_Escape);
        EXPECT_TRUE(wait_for([&] { return shown_in(x, w).shown == Shown::picture && frames() > held + 10; }))
            << shown_in(x, w);
        ASSERT_FALSE(run.has_ended()) << "Esc in a menu closes the menu only: " << run.err();
    }

    // Tab: turbo while held, paced frames before and after. That Tab turns pacing off is seen in
    // the main thread: paced, it sleeps until a frame's deadline wherever the CPU lets it keep
    // the pace; with Tab held it never does. A run too starved to keep the pace sleeps in neither
    // and cannot tell them apart: a paced span of fewer than `least` sleeps in its `span` frames
    // is not judged, and the spans are measured again. At half its frames asleep, a held span
    // that kept the pacing would sleep in under a quarter as many only by a rare chance.
    using clock = std::chrono::steady_clock;
    constexpr size_t span = 20;
    constexpr int least = span / 2;
    auto sleeps_over = [&](size_t n) { return deadline_sleeps(run.started.pid, frames, n); };
    DeadlineSleeps paced, held, released;
    std::ostringstream figures;
    bool judged = false;
    // The server's autorepeat would end the hold for a frame now and then (a release and a
    // press): off while Tab is held.
    XAutoRepeatOff(x);
    XSync(x, False);
    for (int attempt = 1; attempt <= 3 && !judged; ++attempt) {
        paced = sleeps_over(span);
        ASSERT_TRUE(paced.readable) << "the main thread's system call cannot be read";
        held = released = DeadlineSleeps{};
        if (paced.sleeps >= least) {
            keys.set(XK_Tab, true);
            // Until the runner has taken the key: three frames without a sleep.
            for (const auto until = clock::now() + std::chrono::seconds(5);
                 sleeps_over(3).sleeps != 0 && clock::now() < until;) {
            }
            held = sleeps_over(span);
            keys.set(XK_Tab, false);
            // Until the pacing is back: a sleep.
            for (const auto until = clock::now() + std::chrono::seconds(5);
                 sleeps_over(1).sleeps == 0 && clock::now() < until;) {
            }
            released = sleeps_over(span);
        }
        figures.str("");
        figures << "paced: " << paced << "; Tab held: " << held << "; after: " << released;
        // An unpaced span after Tab's release is judged: it is turbo left on.
        judged = paced.sleeps >= least && (released.sleeps >= least || released.rate() >= 80.0);
        if (!judged)
            std::printf("Tab's turbo could not be judged (attempt %d): a paced span needs %d sleeps in %zu frames; %s\n",
                        attempt, least, span, figures.str().c_str());
    }
    std::printf("%s\n", figures.str().c_str());
    ASSERT_TRUE(judged) << "Tab's turbo could not be judged: the paced spans slept in too few of their frames; "
                        << figures.str();
    EXPECT_LT(paced.rate(), 80.0) << figures.str();
    EXPECT_LE(4 * held.per_frame(), std::min(paced.per_frame(), released.per_frame()))
        << "Tab held left the pacing on: " << figures.str();
    EXPECT_LT(released.rate(), 80.0) << "turbo went on after Tab was released: " << figures.str();

    // Esc: the runner quits, exit code 0, before its frame limit.
    keys.tap(XK_Escape);
    ASSERT_TRUE(wait_for([&] { return run.has_ended(); })) << "Esc did not quit";
    const std::string err = run.err();
    EXPECT_EQ(run.exit_code, 0) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[DONE\] (\d+) frames completed)"))) << err;
    EXPECT_LT(std::stoul(m[1]), 9000u);
    EXPECT_NE(err.find("[SAVE] saved " + slot(1).string() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[LOAD] loaded " + slot(1).string() + "\n"), std::string::npos) << err;
}

// The pad shortcuts of the three-button pad through SDL's controller events, on a virtual pad
// preloaded into the runner (headless): the left shoulder saves slot 1 with its thumbnail, the
// right shoulder loads it (the machine back at the saved frame); SIGTERM ends the run as a quit.
TEST_F(RunnerEndToEnd, PadShouldersSaveAndLoadSlotOne)
{
    const fs::path user = fresh_folder("user_pad");
    const fs::path log = user / "frames.log", fifo = user / "pad.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    RunningKorvrun run(korvrun_start(KORVRUN_BIN,
                                     {"--max-frames", "3000", "--framelog", log.string(), image().string()},
                                     {{"GENESIS_USER_DIR", user.string()},
                                      // The dummy driver's window never has the focus, and SDL
                                      // drops pad events while no window has it.
                                      {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"},
                                      {"LD_PRELOAD", KORVRUN_TEST_PAD},
                                      {"KORV_TEST_PAD_FIFO", fifo.string()}},
                                     dir_));
    ASSERT_GT(run.started.pid, 0);
    int pad = -1;
    ASSERT_TRUE(wait_for([&] { return (pad = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0 || run.has_ended(); }))
        << "the test pad's reader never opened: " << run.err();
    ASSERT_GE(pad, 0) << run.err();
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{pad};
    auto press = [&](int button) {
        for (const char* what : {"down", "up"}) {
            const std::string line = std::string(what) + " " + std::to_string(button) + "\n";
            ASSERT_EQ(write(pad, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    auto frames = [&] { return logged_frames(log).size(); };
    ASSERT_TRUE(wait_for([&] { return frames() >= 30; })) << run.err();
    ASSERT_NE(run.err().find("[gamepad] P1: Korvrun test pad\n"), std::string::npos) << run.err();
    const fs::path slot = user / "native_save_1.bin", thumb = user / "native_save_1.bin.thumb";

    const size_t before_save = frames();
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    ASSERT_TRUE(wait_for([&] { return fs::exists(slot) && fs::exists(thumb); }, 3000))
        << "the left shoulder saved no slot 1: " << run.err();
    const size_t after_save = frames();
    EXPECT_EQ(fs::file_size(thumb), 8u + 4u * 128 * 90);

    ASSERT_TRUE(wait_for([&] { return frames() >= after_save + 40; }));
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    size_t loaded_at = 0;
    ASSERT_TRUE(wait_for([&] { return (loaded_at = frame_of_load(logged_frames(log), after_save, 1)) != 0; }, 3000))
        << "the right shoulder loaded nothing: " << run.err();
    const size_t saved_at = frame_loaded(logged_frames(log), loaded_at);
    EXPECT_GE(saved_at, before_save) << "the load went back to frame " << saved_at;
    EXPECT_LE(saved_at, after_save) << "the load went back to frame " << saved_at;

    kill(run.started.pid, SIGTERM);
    ASSERT_TRUE(wait_for([&] { return run.has_ended(); })) << run.err();
    EXPECT_EQ(run.exit_code, 0) << run.err();
    const std::string err = run.err();
    EXPECT_NE(err.find("[SAVE] saved " + slot.string() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[LOAD] loaded " + slot.string() + "\n"), std::string::npos) << err;
}

// The notice band's colours (panel, edge, text) in a window's pixels: how many pixels of the
// panel's colour, and of the text's colour within the rows the panel spans, the lowest row of
// the panel and the window's height.
struct NoticeSeen {
    long panel = 0, text = 0;
    int first_row = -1, last_row = -1, width = 0, height = 0;
    bool shown() const { return panel > 2000 && text > 50; }
};
NoticeSeen notice_in(Display* x, Window w)
{
    NoticeSeen out;
    XWindowAttributes a{};
    XImage* img = window_image(x, w, a);
    if (!img)
        return out;
    out.width = a.width;
    out.height = a.height;
    std::vector<long> text_rows(static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx) {
            const unsigned long p = XGetPixel(img, xx, y) & 0xFFFFFF;
            if (p == 0x4A1218) {
                ++out.panel;
                out.first_row = out.first_row < 0 ? y : out.first_row;
                out.last_row = y;
            }
            text_rows[static_cast<size_t>(y)] += p == 0xF2F1EA;
        }
    XDestroyImage(img);
    for (int y = std::max(out.first_row, 0); y <= out.last_row; ++y)
        out.text += text_rows[static_cast<size_t>(y)];
    return out;
}
std::ostream& operator<<(std::ostream& o, const NoticeSeen& n)
{
    return o << n.panel << " panel pixels in rows " << n.first_row << "-" << n.last_row << " of " << n.width << "x"
             << n.height << ", "
             << n.text << " text pixels";
}

// A failed write is told in the window when it happens, in a band over the lower part of the
// picture: with a full disk (the write seam) the battery RAM's first failure shows it. Keys
// pressed before it was read (Esc, Shift+F2) do nothing and leave it; Esc once it was read
// closes it and does not quit; the battery RAM's retries that fail again in the same streak show
// nothing more. A save slot that then fails (Shift+F1) shows its own band, and so does a second
// failed slot save (Shift+F2), which goes by itself after its time. The run ends with exit code
// 4. With writes that go through, the same run shows no band for the writes; a slot whose file
// is damaged (F3) shows one for its refused load, an empty slot (F4) none.
TEST_F(RunnerEndToEnd, FailedWritesAreToldInTheWindowOncePerStreak)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr) << "cannot connect to Xvfb at " << xtest.server.name;
    const XvfbServer& server = xtest.server;
    Display* x = xtest.x;

    const fs::path saving = dir_ / "notice.bin";
    std::string error;
    ASSERT_TRUE(write_battery_ram_image(saving, &error)) << error;

    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full disk" : "writes that go through");
        const fs::path user = fresh_folder(full ? "user_notice_full" : "user_notice_room");
        std::map<std::string, std::string> env = {
            {"DISPLAY", server.name}, {"SDL_VIDEODRIVER", "x11"}, {"GENESIS_USER_DIR", user.string()}};
        if (full)
            env["KORV_TEST_WRITE_ERROR"] = "ENOSPC";
        RunningKorvrun run(korvrun_start(KORVRUN_BIN, {"--max-frames", "20000", saving.string()}, env, dir_));
        ASSERT_GT(run.started.pid, 0);
        Window w = 0;
        ASSERT_TRUE(wait_for([&] { return (w = find_window(x, "Korvantis (English)")) != 0; })) << run.err();
        XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
        XTestKeys keys{x};
        // The window as it is now: found again when the one found first has gone (SDL can make
        // its window again while it starts).
        auto look = [&] {
            NoticeSeen seen = notice_in(x, w);
            if (seen.width == 0)
                if (const Window again = find_window(x, "Korvantis (English)")) {
                    XSetInputFocus(x, w = again, RevertToPointerRoot, CurrentTime);
                    XSync(x, False);
                    seen = notice_in(x, w);
                }
            return seen;
        };
        const std::string srm = (user / "notice.srm").string(), slot1 = (user / "native_save_1.bin").string();
        auto logged = [&](const std::string& line) { return run.err().find(line) != std::string::npos; };
        // No band for this long (sampled).
        auto no_band_for = [&](int ms) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < until) {
                const NoticeSeen seen = look();
                if (seen.panel > 0) {
                    ADD_FAILURE() << "a band: " << seen;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return true;
        };
        NoticeSeen seen;
        using Clock = std::chrono::steady_clock;
        // Waits for a band, and for it to have been read (shown a little over the reading time).
        auto read_band = [&](Clock::time_point seen_at) {
            std::this_thread::sleep_until(seen_at + std::chrono::milliseconds(3500));
            seen = look();
            return seen.shown();
        };

        // The battery RAM's first write, about half a second in.
        if (!full) {
            ASSERT_TRUE(wait_for([&] { return logged("[SRAM] flushed 16384 bytes to " + srm + "\n"); })) << run.err();
            EXPECT_TRUE(no_band_for(1500));
        } else {
            ASSERT_TRUE(wait_for([&] { return (seen = look()).shown(); }, 20000)) << seen << "\n" << run.err();
            EXPECT_TRUE(logged("[SRAM] atomic flush failed (No space left on device); retry pending: " + srm + "\n"))
                << run.err();
            // Over the lower part of the picture, not over all of it.
            EXPECT_GT(seen.first_row, seen.height / 2) << seen;
            EXPECT_GE(seen.last_row, seen.height - 12) << seen;
            EXPECT_LT(seen.panel, static_cast<long>(seen.height) * seen.width / 2) << seen;
            const Clock::time_point seen_at = Clock::now();
            // Keys before it was read: it stays, Esc does not quit, Shift+F2 does not save.
            keys.tap(XK_Escape);
            keys.tap(XK_F2, {XK_Shift_L});
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_FALSE(run.has_ended()) << "Esc quit behind the band: " << run.err();
            EXPECT_TRUE((seen = look()).shown()) << seen;
            EXPECT_FALSE(logged("native_save_2.bin")) << run.err();
            // Read, Esc closes it and does nothing else; the retries (one a second) fail again
            // and show nothing more.
            ASSERT_TRUE(read_band(seen_at)) << seen;
            keys.tap(XK_Escape);
            ASSERT_TRUE(wait_for([&] { return look().panel == 0; }, 2000)) << look();
            EXPECT_TRUE(no_band_for(3000));
            EXPECT_FALSE(run.has_ended()) << "Esc that closed the band quit: " << run.err();
        }

        // A save slot: saved silently, or each failure told.
        keys.tap(XK_F1, {XK_Shift_L});
        if (!full) {
            ASSERT_TRUE(wait_for([&] { return logged("[SAVE] saved " + slot1 + "\n"); }, 3000)) << run.err();
            EXPECT_TRUE(no_band_for(1500));
            // A refused load of a slot that holds a file is told; an empty slot is not.
            std::ofstream(user / "native_save_3.bin", std::ios::binary) << std::string("GROWNS3\0damaged", 15);
            keys.tap(XK_F3);
            ASSERT_TRUE(wait_for([&] { return (seen = look()).shown(); }, 5000)) << seen << "\n" << run.err();
            EXPECT_TRUE(logged("[LOAD] failed/truncated " + (user / "native_save_3.bin").string())) << run.err();
            ASSERT_TRUE(read_band(Clock::now() - std::chrono::milliseconds(100))) << seen;
            keys.tap(XK_space);
            ASSERT_TRUE(wait_for([&] { return look().panel == 0; }, 2000)) << look();
            keys.tap(XK_F4);
            ASSERT_TRUE(wait_for([&] { return logged("[LOAD] empty/missing " + (user / "native_save_4.bin").string()); },
                                 3000))
                << run.err();
            EXPECT_TRUE(no_band_for(1500));
        } else {
            ASSERT_TRUE(wait_for([&] { return (seen = look()).shown(); }, 10000)) << seen << "\n" << run.err();
            // (the first save of a folder also writes its installation key, which is what fails)
            std::smatch said;
            const std::string err = run.err();
            EXPECT_TRUE(std::regex_search(err, said, std::regex(R"(\[SAVE\] failed while writing ([^:]*): .*No space left on device\n)")) &&
                        said[1] == slot1)
                << err;
            ASSERT_TRUE(read_band(Clock::now() - std::chrono::milliseconds(100))) << seen;
            keys.tap(XK_space);
            ASSERT_TRUE(wait_for([&] { return look().panel == 0; }, 2000)) << look();
            // The second failed save is told too; left alone, its band goes after its time.
            keys.tap(XK_F2, {XK_Shift_L});
            ASSERT_TRUE(wait_for([&] { return (seen = look()).shown(); }, 5000)) << seen << "\n" << run.err();
            const Clock::time_point second_at = Clock::now();
            EXPECT_TRUE(logged("[SAVE] failed while writing " + (user / "native_save_2.bin").string())) << run.err();
            ASSERT_TRUE(wait_for([&] { return look().panel == 0; }, 12000)) << look();
            const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - second_at);
            EXPECT_GE(lasted.count(), 8000) << "the band goes by itself only after its time";
        }

        keys.tap(XK_Escape);
        ASSERT_TRUE(wait_for([&] { return run.has_ended(); }, 5000)) << "Esc did not quit";
        EXPECT_EQ(run.exit_code, full ? 4 : 0) << run.err();
    }
}

} // namespace
