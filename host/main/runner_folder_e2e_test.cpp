// Korvrun and its user folder end to end: one runner at a time (a second one is refused and
// changes nothing there, a killed one leaves the folder free), and the signals that end a run
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT) still write battery RAM and close the replay report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/main/korvrun_run_test_support.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// Battery RAM at $300000-$303FFF (always mapped) in both programs.
constexpr uint32_t SRAM_SIZE = 0x4000;

// One battery RAM write at the start (the autosave writes it 30 frames later), then a count in
// work RAM forever.
constexpr const char* SAVE_ONCE_PROGRAM = R"(
    .text
start:
    move.b  #0x5A, 0x300001
loop:
    addq.l  #1, 0xFF0000
    bra.s   loop
)";

// A count written to battery RAM without a pause ($300001 its low byte, $300003 the next): the
// battery RAM changes every frame, so only the write at the end of the run reaches the file.
constexpr const char* SAVE_ALWAYS_PROGRAM = R"(
    .text
start:
    moveq   #0, %d1
loop:
    addq.l  #1, %d1
    move.l  %d1, %d0
    move.b  %d0, 0x300001
    lsr.l   #8, %d0
    move.b  %d0, 0x300003
    bra.s   loop
)";

// A mark in battery RAM ($300005 = $A5) and a count beside it that changes all the time: only the
// write at the end of the run reaches the file, and the file tells whose it is.
constexpr const char* MARK_ALWAYS_PROGRAM = R"(
    .text
start:
    move.b  #0xA5, 0x300005
    moveq   #0, %d1
loop:
    addq.l  #1, %d1
    move.b  %d1, 0x300001
    bra.s   loop
)";

// One battery RAM write at the start (the autosave writes it 30 frames later), then a wait for a
// flag in work RAM ($FF0010, set by the input script); from then on battery RAM changes all the
// time, so only the write at the end of the run is due.
constexpr const char* SAVE_THEN_CHANGE_PROGRAM = R"(
    .text
start:
    move.b  #0x5A, 0x300001
idle:
    tst.b   0xFF0010
    beq.s   idle
loop:
    addq.b  #1, 0x300003
    bra.s   loop
)";

bool write_image(const char* program, const fs::path& path, std::string* error)
{
    FixtureImage img;
    return fixture_program_image(&img, program, 0x300001, 0x300000 + SRAM_SIZE - 1, error) &&
           img.write(path.string(), error);
}

// Every file and folder under `root`, and `root` itself ("."), with its kind, size, modification
// time and contents.
std::map<std::string, std::string> listing(const fs::path& root)
{
    std::map<std::string, std::string> out;
    auto stamp = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            what += " " + read_whole_file(p);
        return what;
    };
    out["."] = stamp(root);
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[fs::relative(e.path(), root).string()] = stamp(e.path());
    return out;
}

// The names that are new, gone or changed from `before` to `after`.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string out;
    for (const auto& [name, what] : after) {
        const auto was = before.find(name);
        if (was == before.end())
            out += " new:" + name;
        else if (was->second != what)
            out += " changed:" + name;
    }
    for (const auto& [name, what] : before)
        if (!after.count(name))
            out += " gone:" + name;
    return out;
}

// Waits (up to 60 s) until `done` holds or the process has ended; false when it never held.
template <typename Done>
bool wait_for(pid_t pid, Done done)
{
    for (int i = 0; i < 6000; ++i) {
        if (done())
            return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

size_t count_lines(const fs::path& p)
{
    const std::string text = read_whole_file(p);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string last_line(const std::string& text)
{
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t at = text.rfind('\n', end ? end - 1 : 0);
    return text.substr(at == std::string::npos ? 0 : at + 1, end - (at == std::string::npos ? 0 : at + 1));
}

// Every path that `log` names after `lead` (a regular expression): the rest of the line up to a
// comma.
std::vector<std::string> said(const std::string& log, const std::string& lead)
{
    std::vector<std::string> out;
    const std::regex line(lead + "([^,\n]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class RunnerFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_folder_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!m68k_assembler_available())
            return;
        // Two games of one name (so one battery RAM file name): the first marks its battery RAM.
        fs::create_directories(dir_ / "image_first");
        fs::create_directories(dir_ / "image_second");
        image_ok_ = write_image(SAVE_ONCE_PROGRAM, dir_ / "once.bin", &error_) &&
                    write_image(SAVE_ALWAYS_PROGRAM, dir_ / "always.bin", &error_) &&
                    write_image(SAVE_THEN_CHANGE_PROGRAM, dir_ / "later.bin", &error_) &&
                    write_image(MARK_ALWAYS_PROGRAM, dir_ / "image_first" / "game.bin", &error_) &&
                    write_image(SAVE_ONCE_PROGRAM, dir_ / "image_second" / "game.bin", &error_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    // A fresh folder of this name under the suite's folder.
    static fs::path folder(const std::string& name)
    {
        const fs::path p = dir_ / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }

    // Korvrun on `image` with this user folder, its output captured in the folder `capture`.
    static KorvrunStarted start(const std::string& image, const fs::path& user, const std::string& capture,
                                std::vector<std::string> args, std::map<std::string, std::string> env = {})
    {
        env["GENESIS_USER_DIR"] = user.string();
        args.push_back((dir_ / image).string());
        return korvrun_start(KORVRUN_BIN, std::move(args), env, folder(capture));
    }

    // The first game (image_first) on `path` with `script` (kept in `base`, its frames counted in
    // base/frames.log), stopped (SIGSTOP) after 30 frames, before the script's frame 240; pid -1
    // and `failed` saying why when it did not get there.
    static KorvrunStarted start_stopped(const fs::path& base, const fs::path& path, const std::string& capture,
                                        const std::string& script, std::string* failed)
    {
        const fs::path frames = base / "frames.log";
        const fs::path script_path = base / "first.txt";
        std::ofstream(script_path) << script;
        KorvrunStarted first = start("image_first/game.bin", path, capture,
                                     {"--max-frames", "1000000", "--input-script", script_path.string()},
                                     {{"GENESIS_FRAME_LOG", frames.string()}});
        if (first.pid <= 0) {
            *failed = "the first game could not be started";
            return first;
        }
        const bool playing = wait_for(first.pid, [&] { return count_lines(frames) >= 30; });
        if (!playing || !stop_process(first.pid) || count_lines(frames) >= 240) {
            ::kill(first.pid, SIGKILL);
            *failed = "the first game did not stop before its slot save:\n" + korvrun_finish(first).err;
            first.pid = -1;
        }
        return first;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string error_;
};

// Two runners on one folder: the second is refused at start with the folder and the first's
// process id, exit 1, and the folder (stopped first, so that only the second could change it)
// is exactly as it was, its own modification time too; the first's battery RAM file stays whole. After the first is killed a
// new runner starts on the folder and loads that file.
TEST_F(RunnerFolder, ASecondRunnerIsRefusedAndAKilledOneLeavesTheFolderFree)
{
    const fs::path user = folder("shared");
    const fs::path srm = user / "once.srm";
    KorvrunStarted first = start("once.bin", user, "first", {"--max-frames", "1000000"});
    ASSERT_GT(first.pid, 0);
    const bool saved = wait_for(first.pid, [&] { return read_whole_file(srm).size() == SRAM_SIZE; });
    if (!saved) {
        ::kill(first.pid, SIGKILL);
        FAIL() << "the first runner wrote no battery RAM file:\n" << korvrun_finish(first).err;
    }
    const std::string battery = read_whole_file(srm);
    EXPECT_EQ(static_cast<uint8_t>(battery[1]), 0x5A);
    ASSERT_TRUE(stop_process(first.pid));
    const std::map<std::string, std::string> before = listing(user);

    const KorvrunRun second = korvrun_finish(start("once.bin", user, "second", {"--max-frames", "30"}));
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_NE(second.err.find("the user folder " + user.string() + "/ is in use by another Korvrun (process " +
                              std::to_string(first.pid) + "); only one may run on it\n"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("[SRAM]"), std::string::npos) << "the battery RAM file was read:\n" << second.err;
    EXPECT_EQ(changes(before, listing(user)), "") << "the refused runner changed the folder";

    ::kill(first.pid, SIGKILL);
    EXPECT_EQ(korvrun_finish(first).exit_code, -1) << "killed";
    EXPECT_EQ(read_whole_file(srm), battery) << "the first runner's battery RAM file";

    const KorvrunRun next = korvrun_finish(start("once.bin", user, "next", {"--max-frames", "30"}));
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_NE(next.err.find("[SRAM] loaded 16384/16384 bytes from " + srm.string()), std::string::npos) << next.err;
    EXPECT_NE(next.err.find("[DONE] 30 frames completed"), std::string::npos) << next.err;
}

// What people do to a lock file they take for stale, done while a runner plays: a second runner
// is still refused and writes nothing (its battery RAM would replace the first's campaign).
TEST_F(RunnerFolder, WhateverIsDoneToTheLockFileASecondRunnerIsRefused)
{
    const struct {
        const char* what;
        void (*act)(const fs::path& lock);
    } cases[] = {
        {"deleted", [](const fs::path& lock) { fs::remove(lock); }},
        {"replaced by a new file",
         [](const fs::path& lock) {
             fs::remove(lock);
             std::ofstream(lock) << "";
         }},
        {"renamed away", [](const fs::path& lock) { fs::rename(lock, fs::path(lock).concat(".old")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path user = folder(std::string("name_") + c.what);
        const fs::path srm = user / "once.srm";
        KorvrunStarted first = start("once.bin", user, "name_first", {"--max-frames", "1000000"});
        ASSERT_GT(first.pid, 0);
        if (!wait_for(first.pid, [&] { return read_whole_file(srm).size() == SRAM_SIZE; })) {
            ::kill(first.pid, SIGKILL);
            FAIL() << "the first runner wrote no battery RAM file:\n" << korvrun_finish(first).err;
        }
        c.act(user / "korvrun.lock");
        const std::string battery = read_whole_file(srm);
        const KorvrunRun second = korvrun_finish(start("once.bin", user, "name_second", {"--max-frames", "30"}));
        EXPECT_EQ(second.exit_code, 1) << second.err;
        EXPECT_NE(second.err.find("the user folder " + user.string() +
                                  "/ is in use by another Korvrun; only one may run on it\n"),
                  std::string::npos)
            << second.err;
        EXPECT_EQ(second.err.find("[SRAM]"), std::string::npos) << second.err;
        EXPECT_EQ(read_whole_file(srm), battery);
        ::kill(first.pid, SIGKILL);
        korvrun_finish(first);
    }
}

// Whatever has the lock file's name at start (a hard link or a link to a file outside the user
// folder, a dangling link, a folder), the runner runs and nothing outside the folder changes
// through it: the link's target keeps its bytes, nothing is created where a link leads; the
// runner's id is put in a file of its own under the name (where a folder is not in the way).
TEST_F(RunnerFolder, WhatHasTheLockFilesNameIsNeverWrittenThrough)
{
    const std::string outside(5792, 'k');
    const struct {
        const char* name;
        bool own_file;
    } cases[] = {{"hard_link", true}, {"link", true}, {"dangling", true}, {"folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const fs::path user = folder(std::string("lock_") + c.name);
        const fs::path lock = user / "korvrun.lock";
        const fs::path target = dir_ / (std::string("outside_") + c.name);
        fs::remove(target);
        if (name == "hard_link" || name == "link")
            std::ofstream(target, std::ios::binary) << outside;
        if (name == "hard_link")
            fs::create_hard_link(target, lock);
        else if (name == "folder")
            fs::create_directory(lock);
        else
            fs::create_symlink(target, lock);
        const KorvrunStarted p = start("once.bin", user, "lock_capture", {"--max-frames", "30"});
        const KorvrunRun r = korvrun_finish(p);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("[DONE] 30 frames completed"), std::string::npos) << r.err;
        if (name == "dangling") {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "created through the link";
        } else if (name != "folder") {
            EXPECT_EQ(read_whole_file(target), outside) << "written through the lock file";
        }
        if (c.own_file) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
            EXPECT_EQ(read_whole_file(lock), std::to_string(p.pid) + "\n");
        } else {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(lock)));
        }
    }
}

// Each signal that ends a run, sent while the battery RAM has just changed (it changes all the
// time, so the autosave never wrote it): the run ends in order, exit 0, the battery RAM file
// holds the count and the replay report's last line is its E line.
TEST_F(RunnerFolder, EachEndingSignalWritesBatteryRamAndClosesTheReport)
{
    // Started with these signals at their defaults, as from a terminal (a shell without job
    // control starts background programs with SIGINT and SIGQUIT ignored).
    struct sigaction old[3] {};
    const int reset[3] = {SIGINT, SIGQUIT, SIGHUP};
    for (int i = 0; i < 3; ++i) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(reset[i], &dfl, &old[i]);
    }
    const struct {
        int sig;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = folder(std::string("signal_") + c.name);
        const fs::path frames = dir_ / (std::string("frames_") + c.name + ".log");
        fs::remove(frames);
        KorvrunStarted p =
            start("always.bin", user, std::string("capture_") + c.name, {"--max-frames", "1000000"},
                  {{"GENESIS_FRAME_LOG", frames.string()}});
        ASSERT_GT(p.pid, 0);
        const bool running = wait_for(p.pid, [&] { return count_lines(frames) >= 20; });
        const std::string so_far = read_whole_file(p.err);
        EXPECT_TRUE(running) << "the frame loop did not run";
        EXPECT_EQ(so_far.find("[SRAM] flushed"), std::string::npos) << "written before the signal:\n" << so_far;
        ASSERT_EQ(::kill(p.pid, c.sig), 0);
        const KorvrunRun r = korvrun_finish(p);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string battery = read_whole_file(user / "always.srm");
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_NE(static_cast<uint8_t>(battery[1]) | static_cast<uint8_t>(battery[3]), 0) << "the count";
        EXPECT_NE(r.err.find("[SRAM] flushed 16384 bytes to " + (user / "always.srm").string()), std::string::npos)
            << r.err;
        const std::string report = read_whole_file(user / "logs" / "KVS-feedback.replay");
        EXPECT_EQ(last_line(report).rfind("E ", 0), 0u) << "the report ends with: " << last_line(report);
    }
    for (int i = 0; i < 3; ++i)
        ::sigaction(reset[i], &old[i], nullptr);
}

// What backup and sync tools do to a user folder while a game plays: it is moved away and a new
// one made at its path, deleted and made again, its symbolic link re-pointed to another folder,
// or moved away alone. The first game saves battery RAM and a slot after that; a second game
// starts on the new folder (let in: it is another folder) and saves too. Nothing either said
// saved is lost: each battery RAM file said flushed holds that game's bytes, each slot said saved
// loads in a runner started on the folder the message names (with that folder's key). The first
// game says once where its saves now go; where its folder was deleted, it says so, its slot's
// save fails with the folder as the reason and the run ends with exit 4 (its battery RAM is lost).
TEST_F(RunnerFolder, AGameWritesOnlyIntoTheFolderItHolds)
{
    enum Move { moved_and_made, deleted_and_made, link_repointed, moved_away };
    const struct {
        const char* name;
        Move move;
    } cases[] = {{"moved_and_made", moved_and_made},
                 {"deleted_and_made", deleted_and_made},
                 {"link_repointed", link_repointed},
                 {"moved_away", moved_away}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = folder(std::string("held_") + c.name);
        const fs::path path = base / "u"; // the user folder as both games are given it
        const fs::path slot = path / "native_save_1.bin";
        fs::path held = base / "u.old"; // where the first game's folder is afterwards
        if (c.move == link_repointed) {
            held = base / "disk1";
            fs::create_directory(held);
            fs::create_directory_symlink(held, path);
        } else {
            fs::create_directory(path);
        }
        std::string failed;
        KorvrunStarted first = start_stopped(base, path, std::string("held_first_") + c.name,
                                             "WAIT 300\nSAVE_STATE native_save_1.bin\n", &failed);
        if (first.pid <= 0)
            FAIL() << failed;
        if (c.move == link_repointed) {
            fs::create_directory(base / "disk2");
            fs::remove(path);
            fs::create_directory_symlink(base / "disk2", path);
        } else if (c.move == deleted_and_made) {
            fs::remove_all(path);
            fs::create_directory(path);
        } else {
            fs::rename(path, held);
            if (c.move == moved_and_made)
                fs::create_directory(path);
        }
        ASSERT_EQ(::kill(first.pid, SIGCONT), 0);
        const bool slot_done = wait_for(first.pid, [&] {
            const std::string err = read_whole_file(first.err);
            return err.find("[SAVE] saved") != std::string::npos || err.find("[SAVE] failed") != std::string::npos;
        });
        EXPECT_TRUE(slot_done) << read_whole_file(first.err);

        KorvrunRun second;
        if (c.move != moved_away) {
            const fs::path script2 = base / "second.txt";
            std::ofstream(script2) << "WAIT 60\nSAVE_STATE native_save_1.bin\n";
            second = korvrun_finish(start("image_second/game.bin", path, std::string("held_second_") + c.name,
                                          {"--max-frames", "150", "--input-script", script2.string()}));
            EXPECT_EQ(second.exit_code, 0) << "the second game is let in on the new folder:\n" << second.err;
            EXPECT_NE(second.err.find("[SAVE] saved " + slot.string()), std::string::npos) << second.err;
        }
        ::kill(first.pid, SIGTERM);
        const KorvrunRun one = korvrun_finish(first);

        const std::string gone = "the user folder " + path.string() + "/ was deleted while the game ran";
        if (c.move == deleted_and_made) {
            EXPECT_EQ(one.exit_code, 4) << one.err;
            EXPECT_EQ(occurrences(one.err, "[SAVE] " + gone + "; this game's saves cannot be kept\n"), 1u) << one.err;
            EXPECT_NE(one.err.find("[SAVE] failed while writing " + slot.string() + ": " + gone + "\n"),
                      std::string::npos)
                << one.err;
            EXPECT_NE(one.err.find("[SRAM] the battery RAM could not be written to " + path.string() + "/game.srm (" +
                                   gone + ")"),
                      std::string::npos)
                << one.err;
            EXPECT_TRUE(said(one.err, R"(\[SAVE\] saved )").empty()) << one.err;
            EXPECT_TRUE(said(one.err, R"(\[SRAM\] flushed \d+ bytes to )").empty()) << one.err;
            // The game.srm at the path now is the second game's: none of the first is kept.
            EXPECT_EQ(last_line(one.err), "[SRAM] kept: No battery save of this game is kept: " + gone + ".") << one.err;
        } else {
            held = fs::canonical(held);
            EXPECT_EQ(one.exit_code, 0) << one.err;
            EXPECT_EQ(occurrences(one.err, "[SAVE] the user folder " + path.string() +
                                               "/ was moved or replaced while the game ran; this game's saves now "
                                               "go to " +
                                               held.string() + "/\n"),
                      1u)
                << one.err;
            EXPECT_EQ(said(one.err, R"(\[SAVE\] saved )"), std::vector<std::string>{(held / "native_save_1.bin").string()})
                << one.err;
            EXPECT_EQ(said(one.err, R"(\[SRAM\] flushed \d+ bytes to )"), std::vector<std::string>{(held / "game.srm").string()})
                << one.err;
        }
        if (c.move != moved_away) {
            EXPECT_EQ(said(second.err, R"(\[SRAM\] flushed \d+ bytes to )"),
                      std::vector<std::string>{(path / "game.srm").string()})
                << second.err;
        }
        const struct {
            const std::string* log;
            bool first;
            const char* image;
        } games[] = {{&one.err, true, "image_first/game.bin"}, {&second.err, false, "image_second/game.bin"}};
        // Every battery RAM file said flushed holds the game's own bytes: the first's its mark.
        for (const auto& g : games)
            for (const std::string& p : said(*g.log, R"(\[SRAM\] flushed \d+ bytes to )")) {
                SCOPED_TRACE(p);
                const std::string bytes = read_whole_file(p);
                ASSERT_EQ(bytes.size(), SRAM_SIZE);
                EXPECT_EQ(static_cast<uint8_t>(bytes[5]) == 0xA5, g.first) << "whose battery RAM";
                if (!g.first) {
                    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x5A);
                }
            }
        // Every slot said saved loads where it was said to be, with that folder's key.
        for (const auto& g : games)
            for (const std::string& p : said(*g.log, R"(\[SAVE\] saved )")) {
                SCOPED_TRACE(p);
                const fs::path there = fs::path(p).parent_path();
                const fs::path load = base / "load.txt";
                std::ofstream(load) << "WAIT 5\nLOAD_STATE native_save_1.bin\n";
                const KorvrunRun third = korvrun_finish(start(g.image, there, std::string("held_third_") + c.name,
                                                              {"--max-frames", "20", "--input-script", load.string()}));
                EXPECT_EQ(third.exit_code, 0) << third.err;
                EXPECT_NE(third.err.find("[LOAD] loaded " + there.string() + "/native_save_1.bin\n"), std::string::npos)
                    << third.err;
            }
    }
}

// A run whose last battery RAM write fails says last, under the unsaved line, what became of the
// campaign's save: on a full disk at the folder's first battery save none was ever written; on a
// disk that filled after a battery save of this run, that save is kept and named (and the file
// holds it); where the folder was deleted, none is kept.
TEST_F(RunnerFolder, TheLastLineSaysWhatBecameOfTheBatterySave)
{
    enum Then { nothing, fill_disk, delete_folder };
    const struct {
        const char* name;
        const char* inject; // KORV_TEST_WRITE_ERROR, or none
        Then then;          // done after the first battery save
    } cases[] = {{"first_save_full", "ENOSPC", nothing},
                 {"deleted", nullptr, delete_folder},
                 {"full_after_a_save", nullptr, fill_disk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = folder(std::string("kept_") + c.name);
        const fs::path user = base / "u", srm = user / "later.srm";
        fs::create_directory(user);
        // Every mount made here is undone at the end, whatever fails.
        bool mounted = false;
        struct Undo {
            const fs::path& at;
            bool& mounted;
            ~Undo()
            {
                if (mounted)
                    ::umount2(at.c_str(), MNT_DETACH);
            }
        } undo{user, mounted};
        if (c.then == fill_disk) {
            if (::mount("korv-kept", user.c_str(), "tmpfs", 0, "size=16m") != 0)
                GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
            mounted = true;
        }
        const fs::path script = base / "run.txt";
        std::ofstream(script) << "WAIT 240\nWRITE_RAM8 FF0010 01\nWAIT 40\nEXIT 0\n";
        std::map<std::string, std::string> env;
        if (c.inject)
            env["KORV_TEST_WRITE_ERROR"] = c.inject;
        // Without the feedback replay, whose failed report would give its room back.
        if (c.then == fill_disk)
            env["GENESIS_REPLAY_RECORD"] = "0";
        KorvrunStarted p = start("later.bin", user, std::string("kept_capture_") + c.name,
                                 {"--input-script", script.string()}, env);
        ASSERT_GT(p.pid, 0);
        std::string saved;
        if (c.then != nothing) {
            const bool flushed =
                wait_for(p.pid, [&] { return read_whole_file(p.err).find("[SRAM] flushed") != std::string::npos; });
            const bool stopped = flushed && stop_process(p.pid);
            if (!stopped || read_whole_file(p.err).find("WRITE_RAM8") != std::string::npos) {
                ::kill(p.pid, SIGKILL);
                FAIL() << "the game did not stop between its first battery save and the change:\n"
                       << korvrun_finish(p).err;
            }
            saved = read_whole_file(srm);
            ASSERT_EQ(saved.size(), SRAM_SIZE);
            EXPECT_EQ(static_cast<uint8_t>(saved[1]), 0x5A);
            if (c.then == delete_folder) {
                fs::remove_all(user);
            } else {
                // Fill the disk to its last byte.
                std::ofstream fill(user / "filler", std::ios::binary);
                const std::string block(1 << 16, 'f');
                while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
                }
            }
            ASSERT_EQ(::kill(p.pid, SIGCONT), 0);
        }
        const KorvrunRun r = korvrun_finish(p);
        EXPECT_EQ(r.exit_code, 4) << r.err;
        std::string kept;
        if (c.then == nothing) {
            kept = "No battery save of this game is kept: none was ever written.";
            EXPECT_FALSE(fs::exists(fs::symlink_status(srm)));
        } else if (c.then == delete_folder) {
            kept = "No battery save of this game is kept: the user folder " + user.string() +
                   "/ was deleted while the game ran.";
            EXPECT_FALSE(fs::exists(user));
        } else {
            kept = "The battery save written last is kept in " + srm.string() + ".";
            EXPECT_EQ(read_whole_file(srm), saved) << "the save named is the one written last";
        }
        EXPECT_EQ(last_line(r.err), "[SRAM] kept: " + kept) << r.err;
        EXPECT_NE(r.err.find("[SRAM] the battery RAM could not be written to " + srm.string() + " ("), std::string::npos)
            << r.err;
        const std::string before = r.err.substr(0, r.err.size() - last_line(r.err).size() - 1);
        EXPECT_EQ(last_line(before).rfind("[SRAM] the battery RAM could not be written to ", 0), 0u)
            << "the unsaved line comes right before it:\n" << r.err;
    }
}

// Where a game's folder goes while it plays, every place its lines name for its saves holds
// them: the folder moved under a 200-byte home folder (the lines name where it went); another
// folder bound over its path, or its file system lazily unmounted and another mounted at the
// path (no path leads to the folder then: the lines say so and name none). The game saves a
// slot, loads it and writes its battery RAM at the end; a runner started on each folder named
// loads the slot, each battery RAM file named holds the game's mark, and nothing is written
// where the path leads now. Once the bound folder is taken off again, the saves are in the
// folder the game held.
TEST_F(RunnerFolder, EveryPlaceNamedForTheSavesHoldsThem)
{
    enum Change { moved, bind_over, detach_and_mount };
    const struct {
        const char* name;
        Change change;
    } cases[] = {{"moved_long_home", moved}, {"bind_over", bind_over}, {"detach_and_mount", detach_and_mount}};
    const std::string unshown = "the folder this game started with, which no path shows now";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = folder(std::string("named_") + c.name);
        fs::path path = base / "u", held = base / "u.old";
        if (c.change == moved) {
            std::string home = (base / "Korvantis Player").string();
            while (home.size() < 200)
                home += "/" + std::string(std::min<size_t>(60, 199 - home.size()), 'h');
            ASSERT_EQ(home.size(), 200u);
            path = fs::path(home) / ".local" / "share" / "Korvantis";
            held = fs::path(home) / ".local" / "share" / "Korvantis.old";
        }
        const fs::path other = base / "other";
        fs::create_directories(path);
        fs::create_directories(other);
        // Every mount made here is undone at the end, whatever fails.
        std::vector<fs::path> mounted;
        struct Undo {
            std::vector<fs::path>& at;
            ~Undo()
            {
                for (auto it = at.rbegin(); it != at.rend(); ++it)
                    ::umount2(it->c_str(), MNT_DETACH);
            }
        } undo{mounted};
        if (c.change == detach_and_mount) {
            if (::mount("korv-first", path.c_str(), "tmpfs", 0, "size=16m") != 0)
                GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
            mounted.push_back(path);
        }
        std::string failed;
        KorvrunStarted first =
            start_stopped(base, path, std::string("named_first_") + c.name,
                          "WAIT 300\nSAVE_STATE native_save_1.bin\nWAIT 30\nLOAD_STATE native_save_1.bin\n", &failed);
        if (first.pid <= 0)
            FAIL() << failed;
        bool changed = true;
        std::string why;
        if (c.change == moved) {
            fs::rename(path, held);
            fs::create_directory(path);
        } else if (c.change == bind_over) {
            changed = ::mount(other.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
            why = std::strerror(errno);
            if (changed)
                mounted.push_back(path);
        } else {
            changed = ::umount2(path.c_str(), MNT_DETACH) == 0;
            mounted.pop_back();
            changed = changed && ::mount("korv-second", path.c_str(), "tmpfs", 0, "size=16m") == 0;
            why = std::strerror(errno);
            if (changed)
                mounted.push_back(path);
        }
        if (!changed) {
            ::kill(first.pid, SIGKILL);
            korvrun_finish(first);
            GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << why;
        }
        ASSERT_EQ(::kill(first.pid, SIGCONT), 0);
        const bool loaded = wait_for(first.pid, [&] {
            const std::string err = read_whole_file(first.err);
            return err.find("[LOAD] ") != std::string::npos || err.find("[SAVE] failed") != std::string::npos;
        });
        EXPECT_TRUE(loaded) << read_whole_file(first.err);
        ::kill(first.pid, SIGTERM);
        const KorvrunRun one = korvrun_finish(first);
        EXPECT_EQ(one.exit_code, 0) << one.err;

        if (c.change == moved) {
            held = fs::canonical(held);
            EXPECT_EQ(occurrences(one.err, "[SAVE] the user folder " + path.string() +
                                               "/ was moved or replaced while the game ran; this game's saves now "
                                               "go to " +
                                               held.string() + "/\n"),
                      1u)
                << one.err;
            EXPECT_EQ(said(one.err, R"(\[SAVE\] saved )"), std::vector<std::string>{(held / "native_save_1.bin").string()})
                << one.err;
            EXPECT_EQ(said(one.err, R"(\[LOAD\] loaded )"), std::vector<std::string>{(held / "native_save_1.bin").string()})
                << one.err;
            EXPECT_EQ(said(one.err, R"(\[SRAM\] flushed \d+ bytes to )"), std::vector<std::string>{(held / "game.srm").string()})
                << one.err;
        } else {
            EXPECT_EQ(occurrences(one.err, "[SAVE] the user folder " + path.string() +
                                               "/ was moved or replaced while the game ran; this game's saves stay "
                                               "in the folder it started with, which no path shows now\n"),
                      1u)
                << one.err;
            EXPECT_EQ(occurrences(one.err, "[SAVE] saved native_save_1.bin in " + unshown + "\n"), 1u) << one.err;
            EXPECT_EQ(occurrences(one.err, "[LOAD] loaded native_save_1.bin in " + unshown + "\n"), 1u) << one.err;
            EXPECT_EQ(occurrences(one.err, "[SRAM] flushed 16384 bytes to game.srm in " + unshown + "\n"), 1u)
                << one.err;
        }
        // No line names a place that does not hold what it says: a path named is the folder held.
        for (const char* lead : {R"(\[SAVE\] saved )", R"(\[LOAD\] loaded )", R"(\[SRAM\] flushed \d+ bytes to )",
                                 R"(\[LOAD\] empty/missing )"})
            for (const std::string& p : said(one.err, lead))
                if (p.rfind('/', 0) == 0) {
                    EXPECT_EQ(c.change, moved) << "a path named where none leads to the folder: " << p;
                    EXPECT_EQ(fs::path(p).parent_path(), held) << p;
                }
        EXPECT_FALSE(fs::exists(path / "native_save_1.bin")) << "written where the path leads now";
        EXPECT_FALSE(fs::exists(path / "game.srm")) << "written where the path leads now";

        // Where the saves were said to be (for the bound folder: its path once uncovered).
        std::vector<fs::path> places;
        for (const std::string& p : said(one.err, R"(\[SAVE\] saved )"))
            if (p.rfind('/', 0) == 0)
                places.push_back(fs::path(p).parent_path());
        if (c.change == bind_over) {
            ASSERT_EQ(::umount2(path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
            mounted.pop_back();
            places.push_back(path);
        }
        EXPECT_EQ(places.size(), c.change == detach_and_mount ? 0u : 1u);
        for (const fs::path& there : places) {
            SCOPED_TRACE(there.string());
            const std::string bytes = read_whole_file(there / "game.srm");
            ASSERT_EQ(bytes.size(), SRAM_SIZE);
            EXPECT_EQ(static_cast<uint8_t>(bytes[5]), 0xA5) << "the game's battery RAM";
            const fs::path load = base / "load.txt";
            std::ofstream(load) << "WAIT 5\nLOAD_STATE native_save_1.bin\n";
            const KorvrunRun third = korvrun_finish(start("image_first/game.bin", there, std::string("named_third_") + c.name,
                                                          {"--max-frames", "20", "--input-script", load.string()}));
            EXPECT_EQ(third.exit_code, 0) << third.err;
            EXPECT_NE(third.err.find("[LOAD] loaded " + there.string() + "/native_save_1.bin\n"), std::string::npos)
                << third.err;
        }
    }
}

// A start after runners were killed while they wrote: the temporaries that the dead ones left of
// every file the runner replaces in the folder are gone (the slots' pictures and the battery RAM
// file among them), those of a process still at work there stay.
TEST_F(RunnerFolder, AStartRemovesWhatKilledWritersLeftButNotALiveOnes)
{
    const fs::path user = folder("sweep");
    fs::create_directories(user / "logs");
    const pid_t dead = ended_process_id();
    const RunningProcess running;
    ASSERT_GT(dead, 0);
    ASSERT_GT(running.pid, 0);
    const char* const written[] = {
        "once.srm",           "native_save_1.bin",       "native_save_9.bin.thumb",    "save_state.key",
        "korvrun.lock",       "dispatch_misses.toml",    "floor_coverage.toml",        "interior_label_misses.toml",
        "floor_unsafe.toml",  "kv-port.ini",             "kv-mapstart.bin",            "logs/KVS-feedback.replay",
        "replay-loaded-state.bin", "replay-saved-state.bin",
    };
    for (const char* name : written) {
        std::ofstream(user / temporary_of(name, dead, 0)) << "half a file";
        std::ofstream(user / temporary_of(name, running.pid, 0)) << "being written";
    }
    const KorvrunRun run = korvrun_finish(start("once.bin", user, "sweep_capture", {"--max-frames", "30"}));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : written) {
        EXPECT_FALSE(fs::exists(user / temporary_of(name, dead, 0))) << name;
        EXPECT_EQ(read_whole_file(user / temporary_of(name, running.pid, 0)), "being written") << name;
    }
}

} // namespace

// The runs that end within a second of their start, where the build stamp was once read from
// freed memory by the exit handlers: an input script's EXIT at frame 5, and a start refused after
// the game's evidence had begun (a folder in the battery RAM file's place). The evidence line and
// each evidence file's build_info hold the stamp's text: the game's version and revisions, the
// compiler's date and time (__DATE__, __TIME__) and the build kind.
TEST_F(RunnerFolder, AnEarlyEndWritesTheBuildStampWhole)
{
    const std::string stamp = "game 0\\.1\\.0 git [^;()\\n]+; engine git [^;()\\n]+; compiled [A-Z][a-z]{2} [ 0-9][0-9] "
                              "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}; release";
    const struct {
        const char* name;
        bool script;
        int code;
    } cases[] = {{"an input script's exit at frame 5", true, 0}, {"a start refused at once", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = folder(c.script ? "user_stamp_script" : "user_stamp_refused");
        std::vector<std::string> args;
        if (c.script) {
            std::ofstream(user / "run.txt") << "WAIT 5\nEXIT 0\n";
            args = {"--input-script", (user / "run.txt").string()};
        } else {
            fs::create_directories(user / "game.srm");
        }
        const KorvrunRun r = korvrun_finish(
            start("image_first/game.bin", user, c.script ? "capture_stamp_script" : "capture_stamp_refused", args));
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex("\\[evidence\\] build exe=[0-9a-f]{8} rom=[0-9a-f]{8} \\(" +
                                                        stamp + "\\); session [0-9]+ of this build\\n")))
            << r.err;
        for (const char* name : {"dispatch_misses.toml", "floor_coverage.toml", "interior_label_misses.toml",
                                 "floor_unsafe.toml"}) {
            const std::string text = read_whole_file(user / name);
            EXPECT_TRUE(std::regex_search(text, std::regex("# build_info: +" + stamp + "\\n"))) << name << ":\n" << text;
        }
    }
}
