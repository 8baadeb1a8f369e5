/*
 * Exercises spawning, waiting, capturing and the PATH search with real child processes, mostly
 * small scripts given to the sh that platform_find_program finds. The capture test adds a second
 * thread, since platform_run_capture blocks its caller until the child has ended. The search tests
 * build a scratch folder tree and change PATH and the current folder, both of which belong to the
 * whole process, so the fixture saves them and puts them back.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

TEST(PlatformProcess, ExitStatusIsReturned)
{
    const std::string sh = platform_find_program("sh");
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(sh[0], '/');
    for (int code : {0, 1, 42}) {
        pid_t pid = -1;
        ASSERT_EQ(platform_spawn({sh, "-c", "exit " + std::to_string(code)}, {}, &pid), 0);
        // Starts at -1 so that the 0 expected below must have been written by the wait.
        int signal = -1;
        EXPECT_EQ(platform_wait_exit(pid, &signal), code);
        EXPECT_EQ(signal, 0) << "exit " << code;
    }
    pid_t pid = -1;
    // `$$` is the shell's own id, so the script kills itself and the wait sees a death by signal
    // instead of an exit status.
    ASSERT_EQ(platform_spawn({sh, "-c", "kill -9 $$"}, {}, &pid), 0);
    EXPECT_EQ(platform_wait_exit(pid), -1) << "ended by a signal";
    for (int sent : {9, 15}) {
        ASSERT_EQ(platform_spawn({sh, "-c", "kill -" + std::to_string(sent) + " $$"}, {}, &pid), 0);
        int signal = 0;
        EXPECT_EQ(platform_wait_exit(pid, &signal), -1);
        EXPECT_EQ(signal, sent) << "the signal's number";
    }
}

TEST(PlatformProcess, ArgumentsArriveUnchangedWithoutAShell)
{
    const std::string sh = platform_find_program("sh");
    std::string out;
    // Starts as true, and `code` as -1, to prove that the capture writes both.
    bool truncated = true;
    int code = -1;
    // Each argument is printed on its own line: nothing is split, expanded or quoted.
    ASSERT_TRUE(platform_run_capture({sh, "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh",
                                      "two words", "", "$HOME", "a\"b\\"},
                                     1000, &out, &truncated, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(out, "[two words]\n[]\n[$HOME]\n[a\"b\\]\n");

    // Reuses `out` with the earlier text still in it: the result is right only if the capture
    // clears it first. Ten bytes against a limit of 4 leave "0123".
    ASSERT_TRUE(platform_run_capture({sh, "-c", "printf 0123456789"}, 4, &out, &truncated, &code));
    EXPECT_EQ(out, "0123");
    EXPECT_TRUE(truncated);
}

// While a capture waits on its child, another thread sees that child's id; once the capture has
// returned (the child reaped, its id free for any later process) it sees 0.
TEST(PlatformProcess, CaptureChildIsTheChildOnlyWhileItRuns)
{
    const std::string sh = platform_find_program("sh");
    ASSERT_FALSE(sh.empty());
    // mkdtemp replaces the six X characters in place, so the string holds the real folder name
    // afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "korv-capture-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string stop = folder + "/stop";
    EXPECT_EQ(platform_capture_child(), 0) << "before any capture";
    // The child says its id and runs until the sampler lets it go (at most about 10 s).
    pid_t seen = 0;
    // Must be running before the capture starts, because the capture returns only after this
    // thread has created the stop file.
    std::thread sampler([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The time limit lets the thread end even if no child ever appears; `seen` then stays 0
        // and the test fails below instead of hanging.
        while ((seen = platform_capture_child()) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Creating the file is the signal that the script's loop polls for.
        std::ofstream{stop};
    });
    std::string out;
    bool truncated = false;
    int code = -1;
    // The script prints its id first and then loops up to 1000 times with a sleep of 0.01 s, so it
    // ends by itself if the stop file never comes.
    const bool ran = platform_run_capture(
        {sh, "-c", "printf %s $$; n=0; while [ ! -e \"$1\" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done",
         "sh", stop},
        100, &out, &truncated, &code);
    // `seen` is written by the other thread without a lock, so it may be read only after the join.
    sampler.join();
    std::filesystem::remove_all(folder);
    // Asserted after the join and the clean-up: returning earlier would destroy a joinable thread,
    // which ends the program.
    ASSERT_TRUE(ran);
    EXPECT_EQ(code, 0);
    EXPECT_NE(seen, 0) << "no child seen while it ran";
    EXPECT_EQ(std::to_string(seen), out) << "the child said its id";
    EXPECT_EQ(platform_capture_child(), 0) << "still named after the capture returned";
}

TEST(PlatformProcess, RefusesRelativeOrMissingPrograms)
{
    pid_t pid = -1;
    // Refused although sh is in PATH, since the spawn does no search of its own.
    EXPECT_EQ(platform_spawn({"sh", "-c", "true"}, {}, &pid), EINVAL);
    EXPECT_EQ(platform_spawn({}, {}, &pid), EINVAL);
    // The failed exec comes back as an errno value from the spawn, so there is no child to wait
    // for.
    EXPECT_EQ(platform_spawn({"/nonexistent/program"}, {}, &pid), ENOENT);
    EXPECT_EQ(platform_find_program("no-such-program-korv"), "");
    // A name holding a slash is refused before PATH is looked at.
    EXPECT_EQ(platform_find_program("bin/sh"), "");
}

namespace {

// A folder tree where the program "korv-probe" is found in some folders and not in others, with
// the current folder holding one too, so that a relative or empty PATH entry would find it.
class FindProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korv-find-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        ASSERT_NE(made, nullptr);
        root_ = made;
        const char* path = std::getenv("PATH");
        // Remembers whether PATH was set at all, because an unset PATH and an empty one are
        // restored differently.
        had_path_ = path != nullptr;
        if (path)
            old_path_ = path;
        old_cwd_ = std::filesystem::current_path();
        program(root_ + "/korv-probe", 0755);
        program(root_ + "/bin/korv-probe", 0755);
        program(root_ + "/with/korv-probe", 0755);
        program(root_ + "/second/korv-probe", 0755);
        // Mode 0644 has no execute bit, so the search must pass over this one.
        program(root_ + "/noexec/korv-probe", 0644);
        std::filesystem::create_directories(root_ + "/without");
        // Here korv-probe is itself a folder, which has execute permission but is not a regular
        // file.
        std::filesystem::create_directories(root_ + "/named/korv-probe");
        // Makes ".", "bin" and empty entries point at real copies of the program, so a search that
        // followed them would be caught.
        std::filesystem::current_path(root_);
    }
    void TearDown() override
    {
        // Leaves the scratch folder before it is removed, so the process does not stay in a
        // deleted folder.
        std::filesystem::current_path(old_cwd_);
        if (had_path_)
            ::setenv("PATH", old_path_.c_str(), 1);
        else
            ::unsetenv("PATH");
        // With an error code remove_all reports a failure here instead of throwing out of the
        // tear-down.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    static void program(const std::string& file, mode_t mode)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "#!/bin/sh\nexit 0\n";
        // The mode is set explicitly because a file made by ofstream has no execute bit. A failed
        // assertion returns from this helper only, not from SetUp.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    }
    std::string root_, old_path_;
    bool had_path_ = false;
    std::filesystem::path old_cwd_;
};

} // namespace

TEST_F(FindProgram, OnlyAbsoluteFoldersOfPathAreSearched)
{
    const std::string with = root_ + "/with", second = root_ + "/second", without = root_ + "/without";
    const std::string named = root_ + "/named", noexec = root_ + "/noexec";
    struct Case {
        const char* what;
        std::string path;
        std::string found; // "" when there is none
    };
    // Rows that pair a skipped entry with a good one show that the search goes on after it; rows
    // with skipped entries alone show that nothing is found by way of the current folder.
    const Case cases[] = {
        {"empty PATH", "", ""},
        {"only empty entries", "::", ""},
        {"empty entry first", ":" + with, with + "/korv-probe"},
        {"empty entry in the middle", without + "::" + with, with + "/korv-probe"},
        {"empty entry last", without + ":", ""},
        {"dot", ".", ""},
        {"dot slash", "./", ""},
        {"dot before an absolute folder", ".:" + with, with + "/korv-probe"},
        {"relative folder", "bin", ""},
        {"relative folder before an absolute one", "bin:" + second, second + "/korv-probe"},
        {"absolute folder without it", without, ""},
        {"absolute folder with it", with, with + "/korv-probe"},
        {"absolute folder with a trailing slash", with + "/", with + "/korv-probe"},
        {"the first folder holding it wins", with + ":" + second, with + "/korv-probe"},
        {"a folder named like the program", named + ":" + second, second + "/korv-probe"},
        {"a file that cannot be run", noexec + ":" + second, second + "/korv-probe"},
        {"nothing runnable anywhere", named + ":" + noexec + ":" + without + ":.:bin:", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::setenv("PATH", c.path.c_str(), 1), 0);
        const std::string found = platform_find_program("korv-probe");
        EXPECT_EQ(found, c.found) << c.what << ": PATH=" << c.path;
        // The guard keeps found[0] from being checked on an empty result; every hit has to be an
        // absolute path.
        if (!found.empty()) {
            EXPECT_EQ(found[0], '/') << c.what;
        }
    }
    ::unsetenv("PATH");
    // An unset PATH takes a different branch from the empty one in the table: getenv gives null.
    EXPECT_EQ(platform_find_program("korv-probe"), "") << "no PATH";
}
