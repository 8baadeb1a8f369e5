#include "host/main/user_folder_sweep.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/main/korvrun_run_test_support.h"
#include "persist/state/user_folder.h"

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
        if (had_user_dir_)
            ::setenv("GENESIS_USER_DIR", old_user_dir_.c_str(), 1);
        else
            ::unsetenv("GENESIS_USER_DIR");
        persist_set_user_prefix("");
        fs::remove_all(root_);
    }
    fs::path root_, user_;
    bool had_user_dir_ = false;
    std::string old_user_dir_;
};

// Every file the runner replaces through a temporary in the user folder: a dead writer's
// temporaries go (the pictures among them), a live writer's stay, as do other files' and those
// of a screenshot named outside the folder.
TEST_F(UserFolderSweep, ADeadWritersTemporariesOfEveryFileGoAndALiveOnesStay)
{
    const pid_t dead = ended_process_id();
    const RunningProcess running;
    const pid_t live = running.pid;
    ASSERT_GT(dead, 0);
    ASSERT_GT(live, 0);
    const char* const written[] = {
        "native_save_1.bin",         "native_save_9.bin",     "native_save_1.bin.thumb",
        "native_save_9.bin.thumb",   "save_state.key",        "korvrun.lock",
        "dispatch_misses.toml",      "floor_coverage.toml",   "interior_label_misses.toml",
        "floor_unsafe.toml",         "kv-port.ini",           "kv-mapstart.bin",
        "logs/KVS-feedback.replay",  "replay-loaded-state.bin", "replay-saved-state.bin",
        "shots/exit.png",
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
    cases.push_back({user_ / temporary_of("notes.txt", dead, 0), false});            // not a file of the runner
    cases.push_back({user_ / temporary_of("native_save_10.bin", dead, 0), false});   // no such slot
    cases.push_back({user_ / temporary_of("dispatch_misses.prev.toml", dead, 0), false}); // moved, never replaced
    cases.push_back({root_ / "elsewhere" / temporary_of("exit.png", dead, 0), false}); // the player's own folder
    for (const Case& c : cases)
        std::ofstream(c.file) << "half a file";

    user_folder_remove_stale(user_.string() + "/", "shots/exit.png");
    user_folder_remove_stale(user_.string() + "/", (root_ / "elsewhere" / "exit.png").string());

    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.file), !c.removed) << c.file;
}

} // namespace
