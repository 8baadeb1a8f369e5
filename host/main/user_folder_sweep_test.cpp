#include "host/main/user_folder_sweep.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/main/korvrun_run_test_support.h"
#include "persist/script/input_script.h"
#include "persist/state/user_folder.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"

namespace fs = std::filesystem;

namespace {

class UserFolderSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korv-sweep-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        user_ = root_ / "user";
        fs::create_directories(user_ / "logs");
        fs::create_directories(user_ / "shots");
        fs::create_directories(user_ / "states");
        fs::create_directories(root_ / "elsewhere");
        persist_set_user_prefix(user_.string() + "/");
        const char* old = std::getenv("GENESIS_USER_DIR");
        had_user_dir_ = old != nullptr;
        if (old)
            old_user_dir_ = old;
        ::setenv("GENESIS_USER_DIR", user_.c_str(), 1);
    }
    void TearDown() override
    {
        input_script_reset();
        held_folder_unbind();
        if (held_fd_ >= 0)
            ::close(held_fd_);
        if (had_user_dir_)
            ::setenv("GENESIS_USER_DIR", old_user_dir_.c_str(), 1);
        else
            ::unsetenv("GENESIS_USER_DIR");
        persist_set_user_prefix("");
        fs::remove_all(root_);
    }
    // The script a start was given: what its directives write is swept with the rest.
    void load_script(const char* text)
    {
        int line = 0;
        for (std::string rest = text; !rest.empty();) {
            const size_t end = rest.find('\n');
            ASSERT_TRUE(input_script_parse_line(rest.substr(0, end), ++line));
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        }
    }
    fs::path root_, user_;
    int held_fd_ = -1;
    bool had_user_dir_ = false;
    std::string old_user_dir_;
};

// Every file the runner replaces through a temporary in the user folder, and those the start's
// input script saves there: a dead writer's temporaries go (the pictures among them), and so do
// those of every other name there (what another script saved); a live writer's stay, as do names
// that only look like temporaries and those of a screenshot named outside the folder.
TEST_F(UserFolderSweep, ADeadWritersTemporariesOfEveryFileGoAndALiveOnesStay)
{
    const pid_t dead = ended_process_id();
    const RunningProcess running;
    const pid_t live = running.pid;
    ASSERT_GT(dead, 0);
    ASSERT_GT(live, 0);
    load_script("SAVE_STATE before-boss.bin\nWAIT 5\nSAVE_STATE states/turn-3.bin\nLOAD_STATE loaded-only.bin\n");
    const char* const written[] = {
        "native_save_1.bin",         "native_save_9.bin",     "native_save_1.bin.thumb",
        "native_save_9.bin.thumb",   "save_state.key",        "korvrun.lock",
        "dispatch_misses.toml",      "floor_coverage.toml",   "interior_label_misses.toml",
        "floor_unsafe.toml",         "kv-port.ini",           "kv-mapstart.bin",
        "logs/KVS-feedback.replay",  "replay-loaded-state.bin", "replay-saved-state.bin",
        "shots/exit.png",            "before-boss.bin",       "states/turn-3.bin",
    };
    struct Case {
        fs::path file;
        bool removed;
    };
    std::vector<Case> cases;
    for (const char* name : written) {
        cases.push_back({user_ / temporary_of(name, dead, 0), true});
        cases.push_back({user_ / temporary_of(name, dead, 15), true});
        cases.push_back({user_ / temporary_of(name, live, 0), false});
    }
    const std::string d = std::to_string(dead);
    const char* const others[] = {
        "notes.txt",                 // not a file of the runner
        "native_save_10.bin",        // no such slot
        "dispatch_misses.prev.toml", // moved, never replaced
        "loaded-only.bin",           // this script only loads it
        "xnative_save_1.bin",        // another name that ends alike
    };
    for (const char* name : others)
        cases.push_back({user_ / temporary_of(name, dead, 0), true});
    // A temporary's temporary is of the form too.
    cases.push_back({user_ / temporary_of(temporary_of("native_save_1.bin", dead, 0), dead, 0), true});
    const std::string look_alikes[] = {
        "native_save_1.bin.tmp-" + d + "-7ffd1234-0",        // no 0x
        "native_save_1.bin.tmp-" + d + "-0x7ffd1234-100",    // attempt of three digits
        "native_save_1.bin.tmp-" + d + "-0x7ffd1234-0.bak",  // something after the attempt
        "native_save_1.bin.tmp--0x7ffd1234-0",               // no process
        "native_save_1.bin.tmp-" + d + "-0xZZ-0",            // not hex
        "native_save_1.bin-" + d + "-0x7ffd1234-0",          // no .tmp
        "native_save_1.bin.tmp-" + d + "x-0x7ffd1234-0",     // not a process number
    };
    for (const std::string& name : look_alikes)
        cases.push_back({user_ / name, false});
    cases.push_back({root_ / "elsewhere" / temporary_of("exit.png", dead, 0), false}); // the player's own folder
    for (const Case& c : cases)
        std::ofstream(c.file) << "half a file";

    user_folder_remove_stale(user_.string() + "/", "shots/exit.png");
    user_folder_remove_stale(user_.string() + "/", (root_ / "elsewhere" / "exit.png").string());

    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.file), !c.removed) << c.file;
}

// A start's sweep lists each folder of the user folder once, for all the names noted there: the
// user folder, its logs, the screenshot's folder and the script's; also where the script's sweep
// is asked for again after the script is loaded, and with the battery RAM noted later.
TEST_F(UserFolderSweep, AStartListsEachFolderOnce)
{
    const unsigned long before = file_replace_stale_listings();
    {
        StaleSweepBatch start;
        user_folder_remove_stale(user_.string() + "/", "shots/exit.png");
        load_script("SAVE_STATE before-boss.bin\nSAVE_STATE states/turn-3.bin\nDUMP_RAM ram.bin\n");
        input_script_remove_stale_files();
        file_replace_remove_stale(user_.string() + "/kv-tr.srm");
    }
    EXPECT_EQ(file_replace_stale_listings() - before, 4u);
}

// What a killed SAVE_STATE left goes at the next start whatever script it runs, none or one that
// only loads: a dead writer's temporary of any name in the user folder and in its subfolders. A
// live process's stays, as do the state itself, names that only look like temporaries, a link or
// a folder with a temporary's name, and what lies outside the folder behind a link in it.
TEST_F(UserFolderSweep, ADeadSaveStatesTemporaryGoesWhateverTheScript)
{
    const pid_t dead = ended_process_id();
    const RunningProcess running;
    ASSERT_GT(dead, 0);
    ASSERT_GT(running.pid, 0);
    const std::string d = std::to_string(dead);
    fs::create_directories(user_ / "a" / "b" / "c");
    fs::create_symlink(root_ / "elsewhere", user_ / "out");
    fs::create_symlink(user_, user_ / "states" / "up");
    const fs::path target = root_ / "elsewhere" / "kept.bin";
    const struct {
        const char* name;
        const char* script; // "" for none
    } starts[] = {
        {"no script", ""},
        {"a script that only loads", "LOAD_STATE s.bin\nWAIT 5\nLOAD_STATE states/s.bin\n"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        input_script_reset();
        if (*start.script)
            load_script(start.script);
        struct Case {
            fs::path file;
            bool removed;
        };
        const std::vector<Case> cases = {
            {user_ / temporary_of("s.bin", dead, 0), true},
            {user_ / temporary_of("s.bin", dead, 15), true},
            {user_ / "states" / temporary_of("s.bin", dead, 0), true},
            {user_ / "logs" / temporary_of("turn 3.state", dead, 1), true},
            {user_ / "a" / "b" / "c" / temporary_of("s.bin", dead, 0), true},
            {user_ / temporary_of("s.bin", running.pid, 0), false},
            {user_ / "states" / temporary_of("s.bin", running.pid, 0), false},
            {user_ / "s.bin", false},
            {user_ / "states" / "s.bin", false},
            {user_ / ("s.bin.tmp-" + d + "-7ffd1234-0"), false},
            {user_ / "states" / ("s.bin.tmp-" + d + "-0x7ffd1234-100"), false},
            {user_ / "states" / ("s.bin.tmp-" + d + "-0x7ffd1234-0.bak"), false},
            {user_ / "a" / ("s.bin.tmp-" + d + "-0xZZ-0"), false},
            {user_ / ("s.bin-" + d + "-0x7ffd1234-0"), false},
            {user_ / "s.bin.tmp-half", false},
            {root_ / "elsewhere" / temporary_of("s.bin", dead, 0), false}, // only through user/out
            {target, false},
        };
        for (const Case& c : cases)
            std::ofstream(c.file) << "half a state";
        const fs::path link = user_ / temporary_of("s.bin", dead, 2);
        const fs::path folder = user_ / "states" / temporary_of("s.bin", dead, 3);
        fs::create_symlink(target, link);
        fs::create_directory(folder);

        user_folder_remove_stale(user_.string() + "/", "");

        for (const Case& c : cases)
            EXPECT_EQ(fs::exists(c.file), !c.removed) << c.file;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(read_whole_file(target), "half a state");
        for (const Case& c : cases)
            fs::remove(c.file);
        fs::remove(link);
        fs::remove(folder);
    }
}

// The subfolders are looked through as far as a bound: the shallower first, so a deep or wide
// tree in the user folder neither makes a start list without end nor hides a folder beside it.
TEST_F(UserFolderSweep, TheSubfoldersSweptAreBounded)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    fs::path deep = user_ / "deep";
    std::vector<fs::path> chain;
    for (unsigned level = 1; level <= INPUT_SCRIPT_SWEEP_DEPTH + 1; ++level) {
        chain.push_back(deep);
        deep /= "d";
    }
    fs::create_directories(chain.back());
    for (const fs::path& folder : chain)
        std::ofstream(folder / temporary_of("s.bin", dead, 0)) << "half a state";

    input_script_remove_stale_files();

    // The user folder is level 0: "deep" level 1, its last "d" one past the bound.
    for (size_t level = 1; level <= chain.size(); ++level)
        EXPECT_EQ(fs::exists(chain[level - 1] / temporary_of("s.bin", dead, 0)), level > INPUT_SCRIPT_SWEEP_DEPTH)
            << level;

    // More folders than the bound, most of them one level below a folder beside "states".
    for (unsigned n = 0; n < INPUT_SCRIPT_SWEEP_FOLDERS; ++n)
        fs::create_directories(user_ / "wide" / std::to_string(n));
    std::ofstream(user_ / "states" / temporary_of("s.bin", dead, 0)) << "half a state";
    const unsigned long before = file_replace_stale_listings();
    input_script_remove_stale_files();
    EXPECT_EQ(file_replace_stale_listings() - before, INPUT_SCRIPT_SWEEP_FOLDERS);
    EXPECT_FALSE(fs::exists(user_ / "states" / temporary_of("s.bin", dead, 0)));
}

// The sweep lists the folder this process holds, wherever it has been moved: its dead writers'
// temporaries go, those in a new folder made at its old path stay (another runner may hold it).
TEST_F(UserFolderSweep, TheHeldFolderIsSweptAfterItMoved)
{
    const pid_t dead = ended_process_id();
    ASSERT_GT(dead, 0);
    held_fd_ = ::open(user_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held_fd_, 0);
    held_folder_bind(user_.string() + "/", held_fd_);
    const fs::path moved = root_ / "moved";
    fs::rename(user_, moved);
    fs::create_directories(user_ / "logs");
    fs::create_directories(user_ / "states");
    const char* const names[] = {"native_save_1.bin", "korvrun.lock", "kv-port.ini", "logs/KVS-feedback.replay",
                                 "states/s.bin"};
    // Other names in each: a listing of one folder finds nothing to remove in the other.
    for (const char* name : names) {
        std::ofstream(moved / temporary_of(name, dead, 0)) << "half a file";
        std::ofstream(user_ / temporary_of(name, dead, 1)) << "another runner's folder";
    }

    user_folder_remove_stale(user_.string() + "/", "");

    for (const char* name : names) {
        EXPECT_FALSE(fs::exists(moved / temporary_of(name, dead, 0))) << name;
        EXPECT_TRUE(fs::exists(user_ / temporary_of(name, dead, 1))) << name;
    }
}

} // namespace
