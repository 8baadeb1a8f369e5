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
// input script saves there: a dead writer's temporaries go (the pictures among them), a live
// writer's stay, as do other files', names that only look like temporaries and those of a
// screenshot named outside the folder.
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
    const char* const kept[] = {
        "notes.txt",                 // not a file of the runner
        "native_save_10.bin",        // no such slot
        "dispatch_misses.prev.toml", // moved, never replaced
        "loaded-only.bin",           // the script only loads it
    };
    for (const char* name : kept)
        cases.push_back({user_ / temporary_of(name, dead, 0), false});
    const std::string look_alikes[] = {
        "native_save_1.bin.tmp-" + d + "-7ffd1234-0",        // no 0x
        "native_save_1.bin.tmp-" + d + "-0x7ffd1234-100",    // attempt of three digits
        "native_save_1.bin.tmp-" + d + "-0x7ffd1234-0.bak",  // something after the attempt
        "native_save_1.bin.tmp--0x7ffd1234-0",               // no process
        "native_save_1.bin.tmp-" + d + "-0xZZ-0",            // not hex
        "native_save_1.bin-" + d + "-0x7ffd1234-0",          // no .tmp
        "xnative_save_1.bin.tmp-" + d + "-0x7ffd1234-0",     // another name that ends alike
        temporary_of(temporary_of("native_save_1.bin", dead, 0), dead, 0), // a temporary's temporary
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

// A start's sweep lists each folder that holds files of the runner once, for all their names: the
// user folder, its logs, the screenshot's folder and the script's.
TEST_F(UserFolderSweep, AStartListsEachFolderOnce)
{
    load_script("SAVE_STATE before-boss.bin\nSAVE_STATE states/turn-3.bin\nDUMP_RAM ram.bin\n");
    const unsigned long before = file_replace_stale_listings();
    user_folder_remove_stale(user_.string() + "/", "shots/exit.png");
    EXPECT_EQ(file_replace_stale_listings() - before, 4u);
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
    const char* const names[] = {"native_save_1.bin", "korvrun.lock", "kv-port.ini", "logs/KVS-feedback.replay"};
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
