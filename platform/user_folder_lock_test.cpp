#include "platform/user_folder_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/write_seam_test_support.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path root; // the test's own; `path` (the user folder) is inside it, other files beside it
    fs::path path;
    Folder()
    {
        std::string tmpl = (fs::temp_directory_path() / "korv-lock-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data())) {
            root = made;
            path = root / "user";
            fs::create_directory(path);
        }
    }
    ~Folder() { fs::remove_all(root); }
    std::string folder() const { return path.string() + "/"; }
    std::string lock_path() const { return (path / "korvrun.lock").string(); }
    // The folder itself and every name in it with its kind, contents and modification time.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> out{"." + stamp(path)};
        for (const auto& e : fs::directory_iterator(path)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            std::string line = e.path().filename().string() + stamp(e.path());
            if (S_ISREG(st.st_mode))
                line += " [" + contents(e.path()) + "]";
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string stamp(const fs::path& p)
    {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    static std::string contents(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

std::string id_text() { return std::to_string(::getpid()) + "\n"; }

// Taken and named, as a runner takes it.
FolderLock take_named(const std::string& folder)
{
    FolderLock lock = folder_lock_take(folder);
    folder_lock_name_holder(lock, folder);
    return lock;
}

// A child process that runs `setup`, says through a pipe whether it did and then waits to be
// killed; `pid` is -1 when it did not.
struct Child {
    pid_t pid = -1;
    explicit Child(const std::function<bool()>& setup)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const char done = setup() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &done, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char done = 'n';
        if (pid < 0 || ::read(fds[0], &done, 1) != 1 || done != 'y')
            kill();
        ::close(fds[0]);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Child() { kill(); }
};

// A child process that takes the lock and names itself (with `rename_fails`, its holder file
// cannot replace the one there).
struct Holder : Child {
    explicit Holder(const std::string& folder, bool rename_fails = false)
        : Child([folder, rename_fails] {
              if (rename_fails)
                  write_seam_set(WriteStep::rename, EIO);
              return take_named(folder).state == FolderLockState::held;
          })
    {
    }
};

// A child process that only has `folder` open.
struct Opener : Child {
    explicit Opener(const std::string& folder)
        : Child([folder] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY) >= 0; })
    {
    }
};

} // namespace

// Taking writes nothing; the holder then writes its process id into korvrun.lock; another taker
// (another open of the folder, as another process makes) is kept out and names the holder, and
// leaves the folder and every file in it exactly as they were. Given up, the lock can be taken
// again.
TEST(FolderLock, TheHolderKeepsOthersOutAndTheyChangeNothing)
{
    Folder dir;
    const std::vector<std::string> empty = dir.listing();
    FolderLock first = folder_lock_take(dir.folder());
    ASSERT_EQ(first.state, FolderLockState::held) << first.why;
    EXPECT_EQ(dir.listing(), empty) << "written by taking";
    folder_lock_name_holder(first, dir.folder());
    EXPECT_EQ(Folder::contents(dir.lock_path()), id_text());
    struct stat st {};
    ASSERT_EQ(::stat(dir.lock_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    const std::vector<std::string> before = dir.listing();
    for (const std::string& spelling : {dir.folder(), dir.path.string()}) {
        FolderLock second = folder_lock_take(spelling);
        EXPECT_EQ(second.state, FolderLockState::in_use) << spelling;
        EXPECT_EQ(second.holder, ::getpid()) << spelling;
        EXPECT_EQ(second.fd, -1) << spelling;
    }
    EXPECT_EQ(dir.listing(), before);

    folder_lock_release(first);
    EXPECT_EQ(first.state, FolderLockState::none);
    FolderLock again = folder_lock_take(dir.folder());
    EXPECT_EQ(again.state, FolderLockState::held) << again.why;
    folder_lock_release(again);
}

// Another process holds it: its id is named. Killed, it holds nothing any more.
TEST(FolderLock, AKilledHolderLeavesTheFolderFree)
{
    Folder dir;
    Holder holder(dir.folder());
    ASSERT_GT(holder.pid, 0) << "the child could not take the lock";
    const FolderLock taken = folder_lock_take(dir.folder());
    EXPECT_EQ(taken.state, FolderLockState::in_use);
    EXPECT_EQ(taken.holder, holder.pid);
    holder.kill();
    FolderLock free = take_named(dir.folder());
    EXPECT_EQ(free.state, FolderLockState::held) << free.why;
    EXPECT_EQ(Folder::contents(dir.lock_path()), id_text()) << "the new holder's id";
    folder_lock_release(free);
}

// What people do to lock files they take for stale, done while another process holds the folder:
// whatever then has the name korvrun.lock, a new taker is still kept out.
TEST(FolderLock, WhateverIsDoneToTheLockFileTheFolderStaysTaken)
{
    const struct {
        const char* what;
        void (*act)(const Folder&);
    } cases[] = {
        {"deleted", [](const Folder& d) { fs::remove(d.lock_path()); }},
        {"replaced by a new file",
         [](const Folder& d) {
             fs::remove(d.lock_path());
             std::ofstream(d.lock_path()) << "";
         }},
        {"renamed away", [](const Folder& d) { fs::rename(d.lock_path(), d.path / "korvrun.lock.old"); }},
        {"replaced by a link",
         [](const Folder& d) {
             std::ofstream(d.root / "elsewhere") << "";
             fs::remove(d.lock_path());
             fs::create_symlink(d.root / "elsewhere", d.lock_path());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        Holder holder(dir.folder());
        ASSERT_GT(holder.pid, 0) << "the child could not take the lock";
        c.act(dir);
        FolderLock second = folder_lock_take(dir.folder());
        EXPECT_EQ(second.state, FolderLockState::in_use) << second.why;
        EXPECT_EQ(second.holder, 0) << "the name no longer says who holds it";
        folder_lock_release(second);
    }
}

// A program the holder starts (ffmpeg, a file dialog) does not get the lock's descriptor: when the
// holder gives it up, it is free although the program still runs.
TEST(FolderLock, ProgramsStartedByTheHolderDoNotKeepIt)
{
    Folder dir;
    const std::string sleep = platform_find_program("sleep");
    ASSERT_FALSE(sleep.empty());
    FolderLock lock = folder_lock_take(dir.folder());
    ASSERT_EQ(lock.state, FolderLockState::held) << lock.why;
    pid_t child = -1;
    ASSERT_EQ(platform_spawn({sleep, "30"}, {}, &child), 0);
    folder_lock_release(lock);
    FolderLock after = folder_lock_take(dir.folder());
    EXPECT_EQ(after.state, FolderLockState::held) << "the started program still holds the lock";
    folder_lock_release(after);
    ::kill(child, SIGKILL);
    platform_wait_exit(child);
}

// A descriptor handed over (as a launcher hands the runner its own) is taken over only when it is
// an open of this folder that holds the lock, or that can take it; anything else is left open as
// it was and the lock is taken as without it. A taken-over descriptor is not passed on.
TEST(FolderLock, AHandedDescriptorIsTakenOverOnlyWhenItIsTheFolders)
{
    Folder dir;
    Folder other;
    const int other_folder = ::open(other.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::ofstream(dir.root / "file") << "x";
    const int file = ::open((dir.root / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other_folder, 0);
    ASSERT_GE(file, 0);

    {
        // The holder's own open file, under another number: taken over.
        FolderLock first = folder_lock_take(dir.folder());
        ASSERT_EQ(first.state, FolderLockState::held) << first.why;
        const int copy = ::dup(first.fd);
        FolderLock handed = folder_lock_take(dir.folder(), copy);
        EXPECT_EQ(handed.state, FolderLockState::held) << handed.why;
        EXPECT_EQ(handed.fd, copy);
        EXPECT_EQ(::fcntl(copy, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(folder_lock_take(dir.folder()).state, FolderLockState::in_use);
        // Another open of the folder while the lock is held elsewhere: kept out.
        const int fresh = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(folder_lock_take(dir.folder(), fresh).state, FolderLockState::in_use);
        folder_lock_release(handed);
        folder_lock_release(first);
    }

    const struct {
        const char* what;
        int fd;
    } ignored[] = {{"another folder", other_folder}, {"a file", file}, {"a closed number", 999}, {"none", -1}};
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        FolderLock lock = folder_lock_take(dir.folder(), c.fd);
        EXPECT_EQ(lock.state, FolderLockState::held) << lock.why;
        EXPECT_NE(lock.fd, c.fd);
        EXPECT_EQ(folder_lock_take(dir.folder()).state, FolderLockState::in_use);
        folder_lock_release(lock);
        if (c.fd >= 0 && c.fd != 999) {
            EXPECT_NE(::fcntl(c.fd, F_GETFD), -1) << "closed";
        }
    }
    // The other folder's descriptor took no lock there.
    FolderLock there = folder_lock_take(other.folder());
    EXPECT_EQ(there.state, FolderLockState::held) << there.why;
    folder_lock_release(there);
    ::close(other_folder);
    ::close(file);
}

// A handed descriptor is kept only when it is the folder's; any other above the standard streams
// is closed, so a lock of another folder does not stay taken while the runner plays.
TEST(FolderLock, AHandedDescriptorThatIsNotTheFoldersIsClosed)
{
    Folder dir;
    Folder other;
    std::ofstream(dir.root / "file") << "x";
    const int same = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(same, 0);
    EXPECT_EQ(folder_lock_vet_handed(dir.folder(), same), same);
    EXPECT_NE(::fcntl(same, F_GETFD), -1) << "kept";
    ::close(same);

    const struct {
        const char* what;
        std::string path;
    } closed[] = {{"another folder (locked)", other.path.string()}, {"a file", (dir.root / "file").string()}};
    for (const auto& c : closed) {
        SCOPED_TRACE(c.what);
        const int fd = ::open(c.path.c_str(), O_RDONLY);
        ASSERT_GT(fd, STDERR_FILENO);
        if (c.path == other.path.string()) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_EQ(folder_lock_vet_handed(dir.folder(), fd), -1);
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "left open";
    }
    // The other folder's lock went with its descriptor.
    FolderLock there = folder_lock_take(other.folder());
    EXPECT_EQ(there.state, FolderLockState::held) << there.why;
    folder_lock_release(there);
    // Standard streams, a closed number and none are left as they are.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, 999, -1}) {
        SCOPED_TRACE(fd);
        const int before = ::fcntl(fd, F_GETFD);
        EXPECT_EQ(folder_lock_vet_handed(dir.folder(), fd), -1);
        EXPECT_EQ(::fcntl(fd, F_GETFD), before);
    }
}

// Whatever has the name korvrun.lock when the lock is taken, nothing outside the folder changes
// through it, nothing is created where a link leads, and a FIFO is not waited on: the holder puts
// its own file there (or, where a folder has the name, writes no id), and keeps others out.
TEST(FolderLock, WhatHasTheLockFilesNameIsNeverWrittenThrough)
{
    const std::string outside(5792, 'k');
    const struct {
        const char* what;
        bool replaced; // the holder's id is then in korvrun.lock
    } cases[] = {{"a hard link to a file outside", true}, {"a link to a file outside", true},
                 {"a dangling link", true},               {"a FIFO", true},
                 {"a folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        const fs::path target = dir.root / "outside";
        const std::string what = c.what;
        if (what == "a hard link to a file outside" || what == "a link to a file outside")
            std::ofstream(target, std::ios::binary) << outside;
        if (what == "a hard link to a file outside")
            fs::create_hard_link(target, dir.lock_path());
        else if (what == "a folder")
            fs::create_directory(dir.lock_path());
        else if (what == "a FIFO")
            ASSERT_EQ(::mkfifo(dir.lock_path().c_str(), 0600), 0);
        else
            fs::create_symlink(target, dir.lock_path());

        FolderLock lock = take_named(dir.folder());
        ASSERT_EQ(lock.state, FolderLockState::held) << lock.why;
        if (what == "a dangling link") {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "created through the link";
        } else if (what != "a FIFO" && what != "a folder") {
            EXPECT_EQ(Folder::contents(target), outside) << "written through the lock file";
        }
        if (c.replaced) {
            const bool regular = fs::is_regular_file(fs::symlink_status(dir.lock_path()));
            EXPECT_TRUE(regular) << "not replaced";
            if (regular) { // a FIFO left there would block the reading
                EXPECT_EQ(Folder::contents(dir.lock_path()), id_text());
            }
        } else {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.lock_path())));
        }
        const FolderLock second = folder_lock_take(dir.folder());
        EXPECT_EQ(second.state, FolderLockState::in_use);
        EXPECT_EQ(second.holder, c.replaced ? ::getpid() : 0);
        folder_lock_release(lock);
        // Only the holder's own file and nothing left of its writing.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"korvrun.lock"});
    }
}

// A folder that is missing or is not a folder cannot be locked, with the reason.
TEST(FolderLock, WhatIsNotAFolderIsRefused)
{
    Folder dir;
    std::ofstream(dir.root / "file") << "x";
    const struct {
        std::string folder;
        const char* why;
    } cases[] = {{(dir.root / "missing").string() + "/", "No such file or directory"},
                 {(dir.root / "file").string(), "Not a directory"}};
    for (const auto& c : cases) {
        const FolderLock lock = folder_lock_take(c.folder);
        EXPECT_EQ(lock.state, FolderLockState::failed) << c.folder;
        EXPECT_EQ(lock.why, c.why) << c.folder;
        EXPECT_EQ(lock.fd, -1) << c.folder;
    }
    EXPECT_FALSE(fs::exists(dir.root / "missing"));
}

// The holder's id is taken only from what a holder writes; any other text names nobody (0).
TEST(FolderLock, TheHolderIsNamedOnlyFromAWellFormedId)
{
    const struct {
        std::string text;
        pid_t holder;
    } cases[] = {
        {"4242\n", 4242},
        {"4242", 4242},
        {"1\n", 1},
        {"0000000042\n", 42},
        {"2147483647\n", 2147483647},
        {"", 0},
        {"\n", 0},
        {"0\n", 0},
        {"x\n", 0},
        {"12x\n", 0},
        {"-12\n", 0},
        {"+12\n", 0},
        {" 12\n", 0},
        {"12 \n", 0},
        {"12\r\n", 0},
        {"12\n\n", 0},
        {"12\n3", 0},
        {std::string("12\0", 3), 0},
        {"2147483648\n", 0},
        {"4294967297\n", 0}, // 2^32 + 1: not 1
        {"9999999999\n", 0},
        {"12345678901", 0},
        {"00000000042\n", 0},
        {"99999999999999999999\n", 0},
        {std::string(1 << 20, '7'), 0},
        {folder_lock_holder_text(::getpid()), ::getpid()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folder_lock_parse_holder(c.text.data(), c.text.size()), c.holder) << '"' << c.text.substr(0, 30) << '"';
    EXPECT_EQ(folder_lock_parse_holder(nullptr, 0), 0);

    // The same from korvrun.lock, which reading leaves as it is.
    Folder dir;
    for (const auto& c : cases) {
        std::ofstream(dir.lock_path(), std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(folder_lock_read_holder(dir.folder()), c.holder) << '"' << c.text.substr(0, 30) << '"';
        EXPECT_EQ(Folder::contents(dir.lock_path()), c.text) << "the text was changed";
    }
}

// A taker kept out names the holder only when that process still runs: an id left by an earlier
// holder (the current one has not written its own yet) names nobody, and the file is left as it is.
TEST(FolderLock, AnIdOfAnEndedProcessNamesNobody)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    Folder dir;
    FolderLock lock = folder_lock_take(dir.folder());
    ASSERT_EQ(lock.state, FolderLockState::held) << lock.why;
    const struct {
        std::string text;
        pid_t holder;
    } cases[] = {{folder_lock_holder_text(ended), 0}, {folder_lock_holder_text(::getpid()), ::getpid()}};
    for (const auto& c : cases) {
        std::ofstream(dir.lock_path(), std::ios::binary | std::ios::trunc) << c.text;
        const FolderLock other = folder_lock_take(dir.folder());
        EXPECT_EQ(other.state, FolderLockState::in_use);
        EXPECT_EQ(other.holder, c.holder) << c.text;
        EXPECT_EQ(Folder::contents(dir.lock_path()), c.text) << "the text was changed";
    }
    folder_lock_release(lock);
}

// A taker kept out names a process only when that process has this very folder open: not an id
// the holder could not replace (its rename failed), nor a running process that has another folder
// of the same file system open, nor the taker itself; the holder is named.
TEST(FolderLock, AProcessIsNamedOnlyWhenItHoldsTheFolder)
{
    Folder dir;
    const fs::path sibling = dir.root / "sibling";
    fs::create_directory(sibling);
    struct stat user {}, other {};
    ASSERT_EQ(::stat(dir.path.c_str(), &user), 0);
    ASSERT_EQ(::stat(sibling.c_str(), &other), 0);
    ASSERT_EQ(user.st_dev, other.st_dev) << "the sibling folder is on the same file system";
    // Started before this process opens the user folder: the children have nothing of it open.
    const Opener opener(sibling.string());
    ASSERT_GT(opener.pid, 0) << "the child could not open the sibling folder";
    std::ofstream(dir.lock_path()) << "1\n";
    const Holder holder(dir.folder(), true);
    ASSERT_GT(holder.pid, 0) << "the child could not take the lock";
    ASSERT_EQ(Folder::contents(dir.lock_path()), "1\n") << "the failed rename left the old id";

    const struct {
        const char* what;
        pid_t id; // in korvrun.lock
        pid_t named;
    } cases[] = {
        {"process 1, the id the failed rename kept", 1, 0},
        {"a running process with a sibling folder open", opener.pid, 0},
        {"the taker itself", ::getpid(), 0},
        {"the holder", holder.pid, holder.pid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.id != 1)
            std::ofstream(dir.lock_path(), std::ios::trunc) << folder_lock_holder_text(c.id);
        const std::string text = Folder::contents(dir.lock_path());
        const FolderLock taken = folder_lock_take(dir.folder());
        EXPECT_EQ(taken.state, FolderLockState::in_use) << taken.why;
        EXPECT_EQ(taken.holder, c.named);
        EXPECT_EQ(Folder::contents(dir.lock_path()), text) << "the text was changed";
    }
}

// The id is read only from a regular file in the folder: a link (even to a well-formed id), a
// FIFO (not waited on), a folder or nothing names nobody.
TEST(FolderLock, TheHolderIsReadOnlyFromARegularFile)
{
    Folder dir;
    std::ofstream(dir.root / "id") << "4242\n";
    const struct {
        const char* what;
        void (*make)(const Folder&);
    } cases[] = {
        {"a link to an id", [](const Folder& d) { fs::create_symlink(d.root / "id", d.lock_path()); }},
        {"a FIFO", [](const Folder& d) { ::mkfifo(d.lock_path().c_str(), 0600); }},
        {"a folder", [](const Folder& d) { fs::create_directory(d.lock_path()); }},
        {"nothing", [](const Folder&) {}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.lock_path());
        c.make(dir);
        EXPECT_EQ(folder_lock_read_holder(dir.folder()), 0) << c.what;
    }
    fs::remove_all(dir.lock_path());
    std::ofstream(dir.lock_path()) << "4242\n";
    EXPECT_EQ(folder_lock_read_holder(dir.folder()), 4242);
    EXPECT_EQ(folder_lock_read_holder(dir.path.string()), 4242);
}

// A lock file this user may not replace (a folder of another user) still locks the folder.
TEST(FolderLock, AnotherUsersFolderStillLocks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Folder dir;
    std::ofstream(dir.lock_path()) << "1\n";
    ASSERT_EQ(::chmod(dir.lock_path().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.root.c_str(), 0755), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        char held = 'n';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 && take_named(dir.folder()).state == FolderLockState::held)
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
    const FolderLock mine = folder_lock_take(dir.folder());
    EXPECT_EQ(mine.state, FolderLockState::in_use);
    EXPECT_EQ(Folder::contents(dir.lock_path()), "1\n") << "the file is left as it was";
    EXPECT_EQ(mine.holder, 0) << "process 1 does not hold the folder";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The holder file is written at each step that can fail: when it cannot be written, the lock is
// held all the same, the earlier holder file is left as it was (a reader finds its process gone)
// and no temporary file stays. It is never flushed, so the fsync steps do not touch it.
TEST(FolderLock, AHolderFileThatCannotBeWrittenLeavesNothingBehind)
{
    using S = WriteStep;
    const struct {
        S step;
        int error;
        bool named;
    } cases[] = {{S::create, EACCES, false}, {S::write, ENOSPC, false}, {S::close, EDQUOT, false},
                 {S::rename, EIO, false},    {S::fsync, EIO, true},     {S::folder_sync, EIO, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(write_step_name(c.step));
        Folder dir;
        std::ofstream(dir.lock_path()) << "12345\n";
        FolderLock lock;
        {
            FailingStep failing(c.step, c.error);
            lock = take_named(dir.folder());
        }
        EXPECT_EQ(lock.state, FolderLockState::held) << lock.why;
        EXPECT_EQ(Folder::contents(dir.lock_path()), c.named ? id_text() : "12345\n");
        EXPECT_EQ(dir.listing().size(), 2u) << "no temporary file is left";
        folder_lock_release(lock);
    }
}
