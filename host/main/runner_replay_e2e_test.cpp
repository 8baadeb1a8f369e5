// Korvrun's feedback replay end to end: a fixture run with inputs, battery RAM, a save and a load
// is recorded by default, then played back by the same binary; edited and damaged reports are
// refused with their reason and exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/main/korvrun_run_test_support.h"
#include "persist/replay/replay_sidecar_form.h"
#include "platform/fifo_guard_test_support.h"
#include "platform/process.h"
#include "platform/user_folder_lock.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

using replay_form::config_sidecar;

// Battery RAM at $300000-$303FFF (always mapped). The program bumps one battery RAM byte once
// (so the autosave writes it), then forever counts in work RAM and sums pad 1's port into it,
// so every recorded input leaves its mark on the machine.
constexpr const char* REPLAY_PROGRAM = R"(
    .text
start:
    move.b  #0x40, 0xA10009        | TH is an output
    move.b  #0x40, 0xA10003        | TH high
    addq.b  #1, 0x300001
    move.b  0x300001, 0xFF0008
loop:
    addq.l  #1, 0xFF0000
    move.b  0xA10003, %d0
    add.b   %d0, 0xFF0004
    bra.s   loop
)";

// Waits for V-blank through the routine at $000224 (GENESIS_COSIM_WAITVBL_PC), then counts in
// work RAM across several frames: where the counting stands at each frame's end depends on
// whether the cycle count restarted after the wait, that is on the pacing mode.
constexpr const char* PACING_PROGRAM = R"(
    .text
wait:
    rts                            | $000224
vint:
    rte                            | $000226
start:
    move.w  #0x8124, 0xC00004      | $000228: V-blank interrupt on
loop:
    jsr     wait
    move.l  #9000, %d1
count:
    addq.l  #1, 0xFF0000
    subq.l  #1, %d1
    bne.s   count
    bra.s   loop
)";
constexpr const char* PACING_WAIT_PC = "000224";

constexpr uint32_t SRAM_SIZE = 0x4000;

using RunResult = KorvrunRun;

std::string slurp(const fs::path& p) { return read_whole_file(p); }
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        out.push_back(l);
    return out;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// A copy of a report and its sidecars under another name, with the report text replaced.
fs::path copy_report(const fs::path& from, const fs::path& to, const std::string& text)
{
    for (const char* side : {".sav", ".mods.txt", ".config.ini"})
        fs::copy_file(from.string() + side, to.string() + side, fs::copy_options::overwrite_existing);
    spit(to, text);
    return to;
}

uint32_t fnv1a32(const std::string& bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

class RunnerReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_replay_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!m68k_assembler_available())
            return;
        FixtureImage img;
        if (!fixture_program_image(&img, REPLAY_PROGRAM, 0x300001, 0x300000 + SRAM_SIZE - 1, &error_))
            return;
        image_ok_ = img.write((dir_ / "replay.bin").string(), &error_);
        std::vector<uint8_t> code;
        if (!image_ok_ || !m68k_assemble(PACING_PROGRAM, 0x000224, &code, &error_))
            return;
        FixtureImage pacing;
        pacing.set_vector(0, 0xFFFFFF00);
        pacing.set_vector(1, 0x000228);
        pacing.set_vector(30, 0x000226);
        pacing.place(0x000224, code);
        pacing_ok_ = pacing.write((dir_ / "pacing.bin").string(), &error_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    static fs::path image() { return dir_ / "replay.bin"; }

    // A fresh user folder of this name.
    static fs::path folder(const std::string& name)
    {
        const fs::path p = dir_ / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }

    // A fresh user folder of the installation that recorded the report: its key, so that the
    // report's save state resumes there.
    static fs::path own_folder(const std::string& name)
    {
        const fs::path p = folder(name);
        fs::copy_file(dir_ / "record" / "save_state.key", p / "save_state.key");
        return p;
    }

    // Korvrun headless with this user folder ("" for none) and extra environment variables.
    static RunResult run(std::vector<std::string> args, const fs::path& user,
                         std::map<std::string, std::string> env = {})
    {
        env.try_emplace("GENESIS_USER_DIR", user.string());
        return run_korvrun(KORVRUN_BIN, std::move(args), env, dir_);
    }

    // Records the scripted run once for the whole suite: pad input, a battery RAM write, a
    // save and a load of that save.
    static const fs::path& recorded()
    {
        if (!report_.empty())
            return report_;
        const fs::path user = folder("record");
        spit(user / "replay.srm", std::string(SRAM_SIZE, '\x05'));
        spit(user / "run.txt", "WAIT 20\nHOLD RIGHT\nWAIT 10\nRELEASE RIGHT\nWAIT 30\nSAVE_STATE s.bin\nWAIT 10\n"
                               "PRESS A 5\nWAIT 10\nLOAD_STATE s.bin\nWAIT 20\nEXIT 3\n");
        record_run_ = run({"--input-script", (user / "run.txt").string(), image().string()}, user);
        report_ = user / "logs" / "KVS-feedback.replay";
        return report_;
    }

    static inline fs::path dir_;
    static inline fs::path report_;
    static inline RunResult record_run_;
    static inline bool image_ok_ = false;
    static inline bool pacing_ok_ = false;
    static inline std::string error_;
};

TEST_F(RunnerReplay, ScriptedRunIsRecordedWithEveryKindOfLine)
{
    const fs::path& report = recorded();
    ASSERT_EQ(record_run_.exit_code, 3) << record_run_.err;
    EXPECT_NE(record_run_.err.find("[feedback-replay] " + report.string() +
                                   " (default on; attach replay and all sidecars)\n"),
              std::string::npos)
        << record_run_.err;
    const std::vector<std::string> lines = lines_of(slurp(report));
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[0], "GENESISREPLAY 1");
    // The fingerprint is the FNV-1a of the runner's own bytes; the stamp has its whole form.
    char fingerprint[16];
    std::snprintf(fingerprint, sizeof fingerprint, "%08x", fnv1a32(slurp(KORVRUN_BIN)));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string("BUILD ") + fingerprint +
                                                      " game 0\\.1\\.0 git [^ ;]+; engine git [^ ;]+; compiled "
                                                      "[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9:]{8}; release")))
        << lines[1];
    EXPECT_EQ(lines[2], "ROM e74c6e0f 3145728");
    EXPECT_EQ(lines[3], "SRAM 1");
    EXPECT_EQ(lines[4], "S 0 16384 " + [] {
        // FNV-1a 32 of the loaded battery RAM (every byte 5).
        uint32_t h = 0x811C9DC5u;
        for (uint32_t i = 0; i < SRAM_SIZE; ++i)
            h = (h ^ 5u) * 16777619u;
        char text[16];
        std::snprintf(text, sizeof text, "%08x", h);
        return std::string(text);
    }());

    // Every line after the header in one of its forms; K numbers from 1 without gaps, R numbers
    // among them.
    const std::regex i_line("I [0-9]+( [0-9a-f]+){6} [01] [01] [0-9a-f]+( -?[0-9]+){7}");
    const std::regex h_line("H [0-9]+( [0-9a-f]{8}){4}");
    const std::regex s_line("S [0-9]+ [0-9]+ [0-9a-f]{8}");
    unsigned last_k = 0;
    std::map<char, int> kinds;
    uint32_t executions = 0;
    bool right_held = false;
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const bool formed = std::regex_match(l, i_line) || std::regex_match(l, h_line) || std::regex_match(l, s_line) ||
                            l == "L" || l == "P" || l == "W" || std::regex_match(l, std::regex("[KRE] [0-9]+"));
        EXPECT_TRUE(formed) << "line " << i << ": " << l;
        if (l[0] == 'K') {
            EXPECT_EQ(l, "K " + std::to_string(last_k + 1));
            last_k += 1;
        }
        if (l[0] == 'R') {
            const unsigned r = static_cast<unsigned>(std::stoul(l.substr(2)));
            EXPECT_TRUE(r >= 1 && r <= last_k) << l;
        }
        kinds[lines[i][0]] += 1;
        unsigned n = 0, pad = 0;
        if (std::sscanf(lines[i].c_str(), "I %u %x", &n, &pad) == 2) {
            EXPECT_EQ(n, executions) << lines[i];
            right_held |= (pad & 0x08) != 0;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind("H " + std::to_string(n + 1) + " ", 0), 0u) << "a hash line follows";
            ++executions;
        }
    }
    EXPECT_TRUE(right_held) << "the script's input reached the I lines";
    EXPECT_EQ(lines.back(), "E " + std::to_string(executions));
    for (char kind : {'K', 'R', 'W', 'L', 'P'})
        EXPECT_GE(kinds[kind], 1) << "no " << kind << " line";
    EXPECT_EQ(kinds['S'], 1) << "the loaded state is the second attachment";
    EXPECT_EQ(slurp(report.string() + ".mods.txt"), "(none)\n");
    EXPECT_EQ(slurp(report.string() + ".config.ini"), config_sidecar("2", "0", "0", "8", "0", "100", "0", "0", "fit"))
        << "the defaults of a folder without settings";
    EXPECT_GT(fs::file_size(report.string() + ".sav"), SRAM_SIZE);
}

// Each setting of settings.ini that the recording copies reaches its own key of the sidecar.
TEST_F(RunnerReplay, ConfigSidecarCarriesTheRunnersSettings)
{
    const fs::path user = folder("settings");
    spit(user / "settings.ini", "[video]\nwindow_scale = 3\nlinear_filter = 1\nwidescreen = 1\nwidescreen_cells = 5\n"
                                "presentation_rate = 144\n[audio]\nvolume = 70\nbypass_filter = 1\n"
                                "[mods.widescreen]\nenabled = 1\naspect = 21:9\n");
    RunResult r = run({"--max-frames", "3", image().string()}, user);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(slurp(user / "logs" / "KVS-feedback.replay.config.ini"),
              config_sidecar("3", "1", "1", "5", "144", "70", "1", "1", "21:9"));
}

TEST_F(RunnerReplay, SameBinaryPlaysTheReportToItsEnd)
{
    const fs::path& report = recorded();
    ASSERT_EQ(record_run_.exit_code, 3) << record_run_.err;
    const std::vector<std::string> lines = lines_of(slurp(report));
    const std::string executions = lines.back().substr(2);

    const fs::path play = own_folder("play");
    RunResult r = run({"--replay-diagnostic", report.string(), image().string()}, play);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[feedback-replay] all " + executions + " recorded executions matched\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[session] diagnostic replay completed\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FIRST DIVERGENCE"), std::string::npos) << r.err;
    // The W line repeated the save, the L line's file was loaded and removed, no report was
    // recorded and the battery RAM file was never written.
    EXPECT_NE(r.err.find("[SAVE] saved " + (play / "replay-saved-state.bin").string() + "\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[LOAD] loaded " + (play / "replay-loaded-state.bin").string() + "\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(play / "replay-saved-state.bin"));
    EXPECT_FALSE(fs::exists(play / "replay-loaded-state.bin"));
    EXPECT_FALSE(fs::exists(play / "logs" / "KVS-feedback.replay"));
    EXPECT_FALSE(fs::exists(play / "replay.srm"));
}

// The report's loaded state goes to replay-loaded-state.bin in the user folder as a file of its
// own: anything else in its place (a FIFO, a link to a file elsewhere, a folder) stops the
// playback with the path and the reason, is never waited on or written through and is left as it
// was; a file left there is replaced, loaded and removed.
TEST_F(RunnerReplay, TheLoadedStateGoesOnlyToAFileOfItsOwn)
{
    const fs::path& report = recorded();
    ASSERT_EQ(record_run_.exit_code, 3) << record_run_.err;
    const fs::path outside = dir_ / "outside" / "target.bin";
    fs::create_directories(outside.parent_path());
    struct Case {
        const char* kind;
        const char* reason;   // null: the playback goes to its end
        bool unsynced = false; // the folder's sync fails once the state is in place
    } cases[] = {
        {"FIFO", "is not a regular file"},
        {"link to a file outside", "is a symbolic link"},
        {"folder", "is a directory"},
        {"file", nullptr},
        {"file", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.unsynced ? ", its folder not synced" : ""));
        spit(outside, "not a state");
        const fs::path play = own_folder("play_loaded");
        const fs::path file = play / "replay-loaded-state.bin";
        const std::string kind = c.kind;
        std::unique_ptr<FifoGuard> guard;
        ASSERT_TRUE(make_path_of_kind(
            kind, file, [](const fs::path& p) { spit(p, "left by an earlier run"); }, outside, guard,
            FIFO_PATIENCE));
        std::map<std::string, std::string> env;
        if (c.unsynced)
            env["KORV_TEST_WRITE_ERROR"] = "EIO-DIRSYNC";
        RunResult r = run({"--replay-diagnostic", report.string(), image().string()}, play, env);
        if (guard) {
            EXPECT_FALSE(guard->release()) << "the playback waited on the FIFO";
        }
        EXPECT_TRUE(slurp(outside) == "not a state") << "the link's target is unchanged";
        if (!c.reason) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.err.find("[LOAD] loaded " + file.string() + "\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("recorded executions matched"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "removed after the load";
            EXPECT_EQ(r.err.find("[feedback-replay] " + file.string() +
                                 " is written, but its folder could not be synced (Input/output error)") !=
                          std::string::npos,
                      c.unsynced)
                << r.err;
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("[feedback-replay] " + report.string() + ": refused " + file.string() + ": it " +
                             c.reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("[LOAD] loaded"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("recorded executions matched"), std::string::npos) << r.err;
        EXPECT_EQ(fs::is_fifo(fs::symlink_status(file)), kind == "FIFO");
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), kind == "link to a file outside");
        EXPECT_EQ(fs::is_directory(fs::symlink_status(file)), kind == "folder");
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ / "play_loaded"))
        left.push_back(e.path().filename().string());
    for (const std::string& name : left)
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "no temporary file is left: " << name;
}

// One edited line of the report: playback stops at that execution with the divergence line.
TEST_F(RunnerReplay, EditedReportNamesTheFirstDivergence)
{
    const fs::path& report = recorded();
    ASSERT_EQ(record_run_.exit_code, 3) << record_run_.err;
    const std::vector<std::string> lines = lines_of(slurp(report));
    auto find = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return i;
        return size_t{0};
    };

    // The work RAM hash after the tenth execution.
    std::vector<std::string> hash_edit = lines;
    const size_t h_at = find("H 10 ");
    ASSERT_NE(h_at, 0u);
    unsigned n = 0, h[4] = {};
    ASSERT_EQ(std::sscanf(lines[h_at].c_str(), "H %u %x %x %x %x", &n, &h[0], &h[1], &h[2], &h[3]), 5);
    char edited[64], hash_message[160];
    std::snprintf(edited, sizeof edited, "H 10 %08x %08x %08x %08x", h[0], h[1] ^ 1u, h[2], h[3]);
    std::snprintf(hash_message, sizeof hash_message,
                  "[feedback-replay] FIRST DIVERGENCE execution=9 work RAM actual=%08x expected=%08x\n", h[1],
                  h[1] ^ 1u);
    hash_edit[h_at] = edited;

    // Player 1's pad word of execution 45 with Left toggled: the program sums the pad port, so
    // the played input itself changes the machine.
    std::vector<std::string> input_edit = lines;
    const size_t i_at = find("I 45 ");
    ASSERT_NE(i_at, 0u);
    const size_t pad_at = std::string("I 45 ").size();
    const size_t pad_end = lines[i_at].find(' ', pad_at);
    char pad[16];
    std::snprintf(pad, sizeof pad, "%lx", std::stoul(lines[i_at].substr(pad_at, pad_end - pad_at), nullptr, 16) ^ 0x04ul);
    input_edit[i_at] = lines[i_at].substr(0, pad_at) + pad + lines[i_at].substr(pad_end);

    const struct {
        const char* name;
        const std::vector<std::string>& text;
        std::string message;
    } cases[] = {
        {"hash", hash_edit, hash_message},
        {"input", input_edit, "[feedback-replay] FIRST DIVERGENCE execution=45 "},
    };
    for (const auto& c : cases) {
        const fs::path copy = copy_report(report, dir_ / (std::string(c.name) + ".replay"), join(c.text));
        RunResult r = run({"--replay-diagnostic", copy.string(), image().string()}, folder("play_edited"));
        EXPECT_EQ(r.exit_code, 2) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("[feedback-replay] " + copy.string() + ": checkpoint mismatch\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("recorded executions matched"), std::string::npos) << r.err;
    }
}

// Damaged reports and missing preconditions: each is refused with its reason and code.
TEST_F(RunnerReplay, DamagedReportsAreRefused)
{
    const fs::path& report = recorded();
    ASSERT_EQ(record_run_.exit_code, 3) << record_run_.err;
    const std::vector<std::string> lines = lines_of(slurp(report));

    auto cut_after_h = [&](unsigned n) {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            out.push_back(l);
            if (l.rfind("H " + std::to_string(n) + " ", 0) == 0)
                break;
        }
        return out;
    };
    std::vector<std::string> other_rom = lines, other_build = lines, no_load = lines;
    other_rom[2] = "ROM e74c6e0e 3145728";
    other_build[1] = "BUILD 00000000 elsewhere";
    for (std::string& l : no_load)
        if (l == "W")
            l = "P"; // the playback does not repeat the save before its load

    struct Case {
        const char* name;
        std::vector<std::string> text;
        bool mods = true;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"cut", cut_after_h(12), true, 2, "incomplete report: no normal end marker (possible hang/crash)\n"},
        {"rom", other_rom, true, 1, "missing, damaged, wrong-ROM or different-build report\n"},
        {"build", other_build, true, 2, "[feedback-replay] invalid startup SRAM attachment\n"},
        {"mods", lines, false, 1, "[feedback-replay] cannot restore recorded mods\n"},
    };
    for (const Case& c : cases) {
        const fs::path copy = copy_report(report, dir_ / (std::string(c.name) + ".replay"), join(c.text));
        if (!c.mods)
            fs::remove(copy.string() + ".mods.txt");
        RunResult r = run({"--replay-diagnostic", copy.string(), image().string()}, folder("play_damaged"));
        EXPECT_EQ(r.exit_code, c.code) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }

    // A save state resumes without the save of its own session: the attached file alone does.
    const fs::path copy = copy_report(report, dir_ / "noload.replay", join(no_load));
    RunResult r = run({"--replay-diagnostic", copy.string(), image().string()}, own_folder("play_noload"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("recorded executions matched"), std::string::npos) << r.err;
    // Another installation never resumes the attached state's native stack.
    RunResult foreign = run({"--replay-diagnostic", copy.string(), image().string()}, folder("play_foreign"));
    EXPECT_NE(foreign.err.find("was not saved by this installation, or damaged"), std::string::npos) << foreign.err;
    EXPECT_EQ(foreign.err.find("[LOAD] loaded"), std::string::npos) << foreign.err;

    // Without a user folder the replay is refused before the executable's folder is taken: held
    // by another, it is not what the refusal says.
    FolderLock beside = folder_lock_take(fs::path(KORVRUN_BIN).parent_path().string());
    ASSERT_EQ(beside.state, FolderLockState::held) << beside.why;
    RunResult no_user = run({"--replay-diagnostic", report.string(), image().string()}, "");
    folder_lock_release(beside);
    EXPECT_EQ(no_user.exit_code, 1);
    EXPECT_EQ(no_user.err, "Replay requires an isolated GENESIS_USER_DIR; set GENESIS_USER_DIR to a folder of its "
                           "own for the replay\n");
}

// A battery RAM path that no write could replace (a folder, a FIFO) stops the runner at start
// with the path and exit code 1, before a frame runs; it is left as it was.
TEST_F(RunnerReplay, ABatteryRamPathThatIsNotAFileStopsTheStart)
{
    for (const std::string kind : {"folder", "FIFO"}) {
        const fs::path user = folder("srm_" + kind);
        const fs::path srm = user / "replay.srm";
        if (kind == "FIFO")
            ASSERT_EQ(::mkfifo(srm.c_str(), 0600), 0);
        else
            fs::create_directory(srm);
        RunResult r = run({"--max-frames", "60", image().string()}, user);
        EXPECT_EQ(r.exit_code, 1) << kind << ": " << r.err;
        const std::string what = kind == "FIFO" ? "is not a regular file" : "is a directory";
        EXPECT_NE(r.err.find("[SRAM] refused " + srm.string() + ": it " + what +
                             ", not a battery RAM file; no campaign save could be kept there\n"),
                  std::string::npos)
            << kind << ": " << r.err;
        EXPECT_EQ(r.err.find("frames completed"), std::string::npos) << kind << ": " << r.err;
        EXPECT_EQ(fs::is_directory(srm), kind == "folder");
        EXPECT_EQ(fs::is_fifo(srm), kind == "FIFO");
    }
}

// Each I line carries the pacing mode of its execution (1 accurate, 0 fiber); playback runs every
// execution in that mode, whatever mode the developer's runner started in. The same report with
// the other mode in its I lines diverges, so the fixture does tell the two modes apart.
TEST_F(RunnerReplay, PlaybackTakesTheRecordedPacingMode)
{
    ASSERT_TRUE(pacing_ok_) << error_;
    const fs::path pacing_image = dir_ / "pacing.bin";
    const std::map<std::string, std::string> env = {{"GENESIS_COSIM_WAITVBL_PC", PACING_WAIT_PC}};
    struct Case {
        const char* recorded;   // mode of the recording run
        const char* play_start; // mode the playing runner starts in
    };
    const Case cases[] = {{"accurate", "fiber"}, {"fiber", "accurate"}};
    for (const Case& c : cases) {
        const std::string name = std::string("pacing_") + c.recorded;
        const fs::path user = folder(name);
        std::vector<std::string> args = {"--max-frames", "90"};
        if (std::string(c.recorded) == "accurate")
            args.insert(args.end(), {"--pacing", "accurate"});
        args.push_back(pacing_image.string());
        RunResult rec = run(args, user, env);
        ASSERT_EQ(rec.exit_code, 0) << c.recorded << "\n" << rec.err;
        ASSERT_NE(rec.err.find(std::string("[pacing] mode=") + c.recorded + "\n"), std::string::npos) << rec.err;
        const fs::path report = user / "logs" / "KVS-feedback.replay";
        const std::vector<std::string> lines = lines_of(slurp(report));
        ASSERT_FALSE(lines.empty()) << c.recorded;
        const std::string mode_field = std::string(c.recorded) == "accurate" ? " 1" : " 0";
        const std::string other_field = std::string(c.recorded) == "accurate" ? " 0" : " 1";
        std::vector<std::string> other = lines;
        int i_lines = 0;
        for (std::string& l : other) {
            if (l.rfind("I ", 0) != 0)
                continue;
            ++i_lines;
            EXPECT_EQ(l.substr(l.size() - 2), mode_field) << c.recorded << ": " << l;
            l.replace(l.size() - 2, 2, other_field);
        }
        ASSERT_GT(i_lines, 60) << c.recorded;
        const std::string executions = lines.back().substr(2);

        std::vector<std::string> play_args = {"--replay-diagnostic", report.string()};
        if (std::string(c.play_start) == "accurate")
            play_args.insert(play_args.end(), {"--pacing", "accurate"});
        play_args.push_back(pacing_image.string());
        RunResult play = run(play_args, folder(name + "_play"), env);
        EXPECT_NE(play.err.find(std::string("[pacing] mode=") + c.play_start + "\n"), std::string::npos)
            << play.err;
        EXPECT_EQ(play.exit_code, 0) << c.recorded << "\n" << play.err;
        EXPECT_NE(play.err.find("[feedback-replay] all " + executions + " recorded executions matched\n"),
                  std::string::npos)
            << c.recorded << "\n" << play.err;

        const fs::path copy = copy_report(report, dir_ / (name + "_other.replay"), join(other));
        play_args[1] = copy.string();
        RunResult wrong = run(play_args, folder(name + "_other"), env);
        EXPECT_EQ(wrong.exit_code, 2) << c.recorded << "\n" << wrong.err;
        EXPECT_NE(wrong.err.find("[feedback-replay] FIRST DIVERGENCE execution="), std::string::npos)
            << c.recorded << "\n" << wrong.err;
    }
}

TEST_F(RunnerReplay, RecordSwitchZeroWritesNoReport)
{
    const fs::path user = folder("no_record");
    RunResult r = run({"--max-frames", "5", image().string()}, user, {{"GENESIS_REPLAY_RECORD", "0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(user / "logs" / "KVS-feedback.replay"));
    EXPECT_EQ(r.err.find("(default on; attach replay and all sidecars)"), std::string::npos) << r.err;
}

// A disk that is full from the start (the write seam stands for it): the report cannot begin;
// the line names the file and the reason, the run goes on, no new report is left and the one
// before stays whole as the newest earlier report.
TEST_F(RunnerReplay, AFullDiskLeavesTheEarlierReportAndNamesTheReason)
{
    const fs::path user = folder("full_disk");
    const fs::path report = user / "logs" / "KVS-feedback.replay";
    RunResult first = run({"--max-frames", "5", image().string()}, user);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string earlier = slurp(report);
    ASSERT_EQ(earlier.rfind("GENESISREPLAY 1\n", 0), 0u);

    RunResult full = run({"--max-frames", "5", image().string()}, user, {{"KORV_TEST_WRITE_ERROR", "ENOSPC"}});
    EXPECT_NE(full.err.find("[feedback-replay] " + report.string() + ": replay file write failed (" +
                            report.string() + ".config.ini: No space left on device)\n"),
              std::string::npos)
        << full.err;
    for (const char* s : {"", ".sav", ".config.ini", ".mods.txt"}) {
        EXPECT_FALSE(fs::exists(report.string() + s)) << s << " of a report that could not begin";
        EXPECT_TRUE(fs::exists(report.string() + ".previous-1" + s)) << s << " of the earlier report";
    }
    EXPECT_EQ(slurp(report.string() + ".previous-1"), earlier);
}

// The report's flush failing as it begins, and once it has grown (its last buffer not written):
// one line names the file and the reason, the run goes on and ends with 0, the partial report is
// not left as the newest one and the one before stays whole.
TEST_F(RunnerReplay, AFlushThatFailsLeavesTheEarlierReportAndNamesTheReason)
{
    struct Case {
        const char* inject;
        const char* reason;
    } cases[] = {{"ENOSPC@flush", "No space left on device"}, {"EIO@flush:2", "Input/output error"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        const fs::path user = folder("flush_" + std::to_string(n++));
        const fs::path report = user / "logs" / "KVS-feedback.replay";
        RunResult first = run({"--max-frames", "5", image().string()}, user);
        ASSERT_EQ(first.exit_code, 0) << first.err;
        const std::string earlier = slurp(report);
        ASSERT_EQ(earlier.rfind("GENESISREPLAY 1\n", 0), 0u);

        RunResult failing = run({"--max-frames", "60", image().string()}, user, {{"KORV_TEST_WRITE_ERROR", c.inject}});
        EXPECT_EQ(failing.exit_code, 0) << failing.err;
        const std::string line = "[feedback-replay] " + report.string() + ": replay file write failed (" +
                                 report.string() + ".sav: " + c.reason + ")\n";
        EXPECT_NE(failing.err.find(line), std::string::npos) << failing.err;
        EXPECT_EQ(failing.err.find("write failed"), failing.err.rfind("write failed")) << "said once: " << failing.err;
        for (const char* s : {"", ".sav", ".config.ini", ".mods.txt"}) {
            EXPECT_FALSE(fs::exists(report.string() + s)) << s << " of the report that could not be written";
            EXPECT_TRUE(fs::exists(report.string() + ".previous-1" + s)) << s << " of the earlier report";
        }
        EXPECT_EQ(slurp(report.string() + ".previous-1"), earlier);
    }
}

} // namespace
