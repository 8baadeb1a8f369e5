#include "platform/user_folder_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder()
    {
        std::string tmpl = (fs::temp_directory_path() / "korv-lock-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Folder() { fs::remove_all(path); }
    std::string lock_path() const { return (path / "korvrun.lock").string(); }
    // Every name with its kind, contents and modification time.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            std::string line = e.path().filename().string() + " " + std::to_string(st.st_mode) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            if (S_ISREG(st.st_mode))
                line += " [" + contents(e.path()) + "]";
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string contents(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

// A child process that takes the lock, says so through a pipe and then waits to be killed.
struct Holder {
    pid_t pid = -1;
    explicit Holder(const std::string& path)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const FolderLock lock = folder_lock_take(path);
            const char held = lock.state == FolderLockState::held ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char held = 'n';
        if (pid < 0 || ::read(fds[0], &held, 1) != 1 || held != 'y')
            kill();
        ::close(fds[0]);
    }
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Holder() { kill(); }
};

} // namespace

// The first taker creates the lock file and writes its process id there; another taker (another
// open of the file, as another process makes) is kept out and names the holder, and leaves the
// file and the folder exactly as they were. Given up, the lock can be taken again.
TEST(FolderLock, TheHolderKeepsOthersOutAndTheyChangeNothing)
{
    Folder dir;
    FolderLock first = folder_lock_take(dir.lock_path());
    ASSERT_EQ(first.state, FolderLockState::held) << first.why;
    EXPECT_EQ(Folder::contents(dir.lock_path()), std::to_string(::getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.lock_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    const std::vector<std::string> before = dir.listing();
    for (int attempt = 0; attempt < 2; ++attempt) {
        FolderLock second = folder_lock_take(dir.lock_path());
        EXPECT_EQ(second.state, FolderLockState::in_use);
        EXPECT_EQ(second.holder, ::getpid());
        EXPECT_EQ(second.fd, -1);
    }
    EXPECT_EQ(dir.listing(), before);

    folder_lock_release(first);
    EXPECT_EQ(first.state, FolderLockState::none);
    FolderLock again = folder_lock_take(dir.lock_path());
    EXPECT_EQ(again.state, FolderLockState::held) << again.why;
    folder_lock_release(again);
}

// Another process holds it: its id is named. Killed, it holds nothing any more.
TEST(FolderLock, AKilledHolderLeavesTheFolderFree)
{
    Folder dir;
    Holder holder(dir.lock_path());
    ASSERT_GT(holder.pid, 0) << "the child could not take the lock";
    const FolderLock taken = folder_lock_take(dir.lock_path());
    EXPECT_EQ(taken.state, FolderLockState::in_use);
    EXPECT_EQ(taken.holder, holder.pid);
    holder.kill();
    FolderLock free = folder_lock_take(dir.lock_path());
    EXPECT_EQ(free.state, FolderLockState::held) << free.why;
    EXPECT_EQ(Folder::contents(dir.lock_path()), std::to_string(::getpid()) + "\n") << "the new holder's id";
    folder_lock_release(free);
}

// A program the holder starts (ffmpeg, the runner under the launcher) does not get the lock's
// descriptor: when the holder gives it up, it is free although the program still runs.
TEST(FolderLock, ProgramsStartedByTheHolderDoNotKeepIt)
{
    Folder dir;
    const std::string sleep = platform_find_program("sleep");
    ASSERT_FALSE(sleep.empty());
    FolderLock lock = folder_lock_take(dir.lock_path());
    ASSERT_EQ(lock.state, FolderLockState::held) << lock.why;
    pid_t child = -1;
    ASSERT_EQ(platform_spawn({sleep, "30"}, {}, &child), 0);
    folder_lock_release(lock);
    FolderLock after = folder_lock_take(dir.lock_path());
    EXPECT_EQ(after.state, FolderLockState::held) << "the started program still holds the lock";
    folder_lock_release(after);
    ::kill(child, SIGKILL);
    platform_wait_exit(child);
}

// The holder's id is read only from what a holder writes; anything else is not known (0).
TEST(FolderLock, TheHolderIsNamedOnlyFromAWellFormedId)
{
    const struct {
        const char* text;
        pid_t holder;
    } cases[] = {
        {"4242\n", 4242},       {"4242", 4242}, {"1\n", 1},         {"", 0},
        {"\n", 0},              {"x\n", 0},     {"12x\n", 0},       {"-12\n", 0},
        {" 12\n", 0},           {"12\n\n", 0},  {"2147483647\n", 2147483647},
        {"2147483648\n", 0},    {"99999999999999999999\n", 0}, {"0000000000000000000000007\n", 0},
    };
    Folder dir;
    FolderLock lock = folder_lock_take(dir.lock_path());
    ASSERT_EQ(lock.state, FolderLockState::held) << lock.why;
    for (const auto& c : cases) {
        std::ofstream(dir.lock_path(), std::ios::binary | std::ios::trunc) << c.text;
        const FolderLock other = folder_lock_take(dir.lock_path());
        EXPECT_EQ(other.state, FolderLockState::in_use) << c.text;
        EXPECT_EQ(other.holder, c.holder) << '"' << c.text << '"';
        EXPECT_EQ(Folder::contents(dir.lock_path()), c.text) << "the text was changed";
    }
    folder_lock_release(lock);
}

// Something else in the lock file's place is refused with its reason (a FIFO without waiting on
// it), and left as it was; nothing is created through a symbolic link or in a missing folder.
TEST(FolderLock, WhatIsNotALockFileIsRefusedAndLeftAlone)
{
    Folder dir;
    fs::create_directory(dir.path / "folder");
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    std::ofstream(dir.path / "target", std::ios::binary) << "saved";
    ASSERT_EQ(::symlink("target", (dir.path / "link").c_str()), 0);
    ASSERT_EQ(::symlink("absent", (dir.path / "dangling").c_str()), 0);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {(dir.path / "folder").string(), "is a directory"},
        {(dir.path / "fifo").string(), "is not a regular file"},
        {(dir.path / "link").string(), "is a symbolic link"},
        {(dir.path / "dangling").string(), "is a symbolic link"},
        {(dir.path / "missing" / "korvrun.lock").string(), "No such file or directory"},
    };
    const std::vector<std::string> before = dir.listing();
    for (const auto& c : cases) {
        const FolderLock lock = folder_lock_take(c.path);
        EXPECT_EQ(lock.state, FolderLockState::failed) << c.path;
        EXPECT_EQ(lock.why, c.why) << c.path;
        EXPECT_EQ(lock.fd, -1) << c.path;
    }
    EXPECT_EQ(dir.listing(), before);
}

// A lock file this user may not write (left by a run as another user) still locks the folder.
TEST(FolderLock, AnotherUsersLockFileStillLocks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Folder dir;
    std::ofstream(dir.lock_path()) << "1\n";
    ASSERT_EQ(::chmod(dir.lock_path().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        char held = 'n';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 &&
            folder_lock_take(dir.lock_path()).state == FolderLockState::held)
            held = 'y';
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &held, 1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    char held = 'n';
    EXPECT_EQ(::read(fds[0], &held, 1), 1);
    ::close(fds[0]);
    EXPECT_EQ(held, 'y') << "the other user could not take the lock";
    const FolderLock mine = folder_lock_take(dir.lock_path());
    EXPECT_EQ(mine.state, FolderLockState::in_use);
    EXPECT_EQ(mine.holder, 1) << "the file is left as it was";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
