#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>
#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/write_seam_test_support.h"

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korv-replace-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(path))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

std::string contents(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process and returns its exit code (-1 when it did not exit normally).
// The child may change its user, limits or mounts without touching the test process.
int in_child(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

constexpr int CHILD_SKIP = 77;

} // namespace

TEST(FileReplaceAtomic, CreatesAndReplacesWithoutLeftovers)
{
    Folder dir;
    const std::string target = (dir.path / "state.bin").string();
    ASSERT_TRUE(file_replace_atomic(target, "first", 5));
    EXPECT_EQ(contents(target), "first");
    ASSERT_TRUE(file_replace_atomic(target, "second, longer", 14));
    EXPECT_EQ(contents(target), "second, longer");
    ASSERT_TRUE(file_replace_atomic(target, nullptr, 0));
    EXPECT_EQ(contents(target), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"state.bin"});

    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A new file is made whole with its mode; whatever already has the name (a file, a link, a
// folder) is kept as it is, with EEXIST and no temporary file left.
TEST(FileCreateNew, NeverReplacesWhatHasTheName)
{
    Folder dir;
    const std::string target = (dir.path / "key").string();
    ASSERT_TRUE(file_create_new_mode(target, "first", 5, 0600));
    EXPECT_EQ(contents(target), "first");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    errno = 0;
    EXPECT_FALSE(file_create_new_mode(target, "second", 6, 0600));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(target), "first");
    ASSERT_EQ(::symlink("nowhere", (dir.path / "link").c_str()), 0);
    std::filesystem::create_directory(dir.path / "folder");
    for (const char* name : {"link", "folder"}) {
        errno = 0;
        EXPECT_FALSE(file_create_new_mode((dir.path / name).string(), "x", 1, 0600)) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "key", "link"}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link"));
}

TEST(FileReplaceAtomic, FailuresKeepTheOldFileAndRemoveTheTemporary)
{
    Folder dir;
    std::filesystem::create_directory(dir.path / "taken");
    std::ofstream(dir.path / "taken" / "inside") << "x";
    const std::string missing_folder = (dir.path / "missing" / "f").string();
    const std::string taken = (dir.path / "taken").string();
    EXPECT_FALSE(file_replace_atomic(missing_folder, "abc", 3));
    EXPECT_FALSE(file_replace_atomic(taken, "abc", 3));
    EXPECT_FALSE(file_replace_atomic("", "abc", 3));
    EXPECT_FALSE(file_replace_atomic(taken + "/", "abc", 3));
    EXPECT_FALSE(file_replace_atomic((dir.path / "f").string(), nullptr, 3));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
    EXPECT_EQ(contents(dir.path / "taken" / "inside"), "x");
}

TEST(FileReplaceAtomic, TemporaryNamesAreTriedInTurn)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    std::ofstream(target) << "old";
    const std::string leftover0 = file_replace_temp_name(target, 0);
    std::ofstream(leftover0) << "stale";
    ASSERT_TRUE(file_replace_atomic(target, "new", 3));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(leftover0), "stale");
    EXPECT_EQ(dir.names().size(), 2u);

    for (unsigned k = 1; k < FILE_REPLACE_ATTEMPTS; ++k)
        std::ofstream(file_replace_temp_name(target, k)) << "stale";
    EXPECT_FALSE(file_replace_atomic(target, "newer", 5));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(dir.names().size(), 1u + FILE_REPLACE_ATTEMPTS);
}

TEST(FileReplaceAtomic, StaleTemporariesOfThatFileAreRemovedByTheNextReplacement)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    const std::vector<std::string> removed = {"game.srm.tmp-" + dead + "-0x7ffd2a10-0",
                                              "game.srm.tmp-" + dead + "-0x55d0c3e4a2b8-15"};
    const std::vector<std::string> kept = {
        "game.srm.tmp-" + alive + "-0x7ffd2a10-0",                   // a live process may still be writing
        "game.srm.tmp-" + std::to_string(::getpid()) + "-0x1234-3", // this process: another thread's
        "other.srm.tmp-" + dead + "-0x7ffd2a10-0",                   // another file's
        "game.srm.tmp-" + dead + "-0x7ffd2a10-0.bak",                // not the pattern
        "game.srm.tmp-" + dead + "-7ffd2a10-0",
        "game.srm.tmp",
    };
    for (const auto& n : removed)
        std::ofstream(dir.path / n) << "stale";
    for (const auto& n : kept)
        std::ofstream(dir.path / n) << "keep";
    std::filesystem::create_directory(dir.path / ("game.srm.tmp-" + dead + "-0x1-1")); // only files go
    ASSERT_TRUE(file_replace_atomic(target, "new", 3));
    for (const auto& n : removed)
        EXPECT_FALSE(std::filesystem::exists(dir.path / n)) << n;
    for (const auto& n : kept)
        EXPECT_EQ(contents(dir.path / n), "keep") << n;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / ("game.srm.tmp-" + dead + "-0x1-1")));
    EXPECT_EQ(contents(target), "new");
}

// A burst of replacements in a folder lists it once: the first sweeps at once, the others only
// note their files until the next replacement there after the quiet time, or the end's sweep.
// Another folder has a quiet time of its own.
TEST(FileReplaceAtomic, ABurstOfReplacementsListsItsFolderOnce)
{
    Folder dir, other;
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = ".tmp-" + std::to_string(gone) + "-0x7ffd2a10-0";
    const auto file = [&](const char* name) { return (dir.path / name).string(); };
    const auto stale = [&](const std::string& path) { std::ofstream(path + dead) << "stale"; };
    file_replace_sweep_now(); // what earlier cases noted
    file_replace_sweep_quiet_set_ms(60000);
    struct Step {
        const char* what;
        std::string replaced;
        unsigned quiet_ms;
        unsigned long listings; // made by this step
        std::vector<std::string> gone, kept; // the dead writer's temporaries of these files
    };
    const std::string in_other = (other.path / "d.bin").string();
    const Step steps[] = {
        {"the first replacement", file("a.bin"), 60000, 1, {file("a.bin")}, {}},
        {"the second, within the quiet time", file("b.bin"), 60000, 0, {}, {file("b.bin")}},
        {"the third", file("c.bin"), 60000, 0, {}, {file("b.bin"), file("c.bin")}},
        {"another folder's first", in_other, 60000, 1, {in_other}, {file("b.bin"), file("c.bin")}},
        {"the first after the quiet time", file("a.bin"), 0, 1, {file("a.bin"), file("b.bin"), file("c.bin")}, {}},
        {"one more within it", file("b.bin"), 60000, 0, {}, {file("b.bin")}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const std::string& path : step.gone)
            stale(path);
        for (const std::string& path : step.kept)
            stale(path);
        file_replace_sweep_quiet_set_ms(step.quiet_ms);
        const unsigned long before = file_replace_stale_listings();
        ASSERT_TRUE(file_replace_atomic(step.replaced, "new", 3));
        EXPECT_EQ(file_replace_stale_listings() - before, step.listings);
        for (const std::string& path : step.gone)
            EXPECT_FALSE(std::filesystem::exists(path + dead)) << path;
        for (const std::string& path : step.kept)
            EXPECT_TRUE(std::filesystem::exists(path + dead)) << path;
    }
    // The end's sweep lists the folder of what is still noted, once.
    const unsigned long before = file_replace_stale_listings();
    file_replace_sweep_now();
    EXPECT_EQ(file_replace_stale_listings() - before, 1u);
    EXPECT_FALSE(std::filesystem::exists(file("b.bin") + dead));
    file_replace_sweep_quiet_set_ms(FILE_REPLACE_SWEEP_QUIET_MS);
}

TEST(FileMoveAside, KeepsTheFileUnderAStampedNameAndNeverReplaces)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    std::vector<std::string> aside(3);
    for (int i = 0; i < 3; ++i) {
        std::ofstream(target) << "old" << i;
        ASSERT_EQ(file_move_aside(target, "damaged", &aside[i]), FileReplaceResult::written);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(aside[i].rfind(target + ".damaged-", 0), 0u) << aside[i];
    }
    // Within one second the names differ by a count; every file is whole under its own name.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(contents(aside[i]), "old" + std::to_string(i)) << aside[i];
    EXPECT_NE(aside[0], aside[1]);
    EXPECT_NE(aside[1], aside[2]);
    EXPECT_EQ(file_move_aside(target, "damaged", nullptr), FileReplaceResult::failed) << "nothing to move";
}

TEST(FileReplaceAtomic, TemporaryNameCarriesProcessAndAttempt)
{
    const std::string name = file_replace_temp_name("/u/a.srm", 7);
    const std::string head = "/u/a.srm.tmp-" + std::to_string(::getpid()) + "-";
    ASSERT_EQ(name.compare(0, head.size(), head), 0) << name;
    EXPECT_EQ(name.substr(name.size() - 2), "-7");
    std::string other;
    std::thread([&] { other = file_replace_temp_name("/u/a.srm", 7); }).join();
    EXPECT_NE(other, name);
}

TEST(FileReplaceAtomic, PathThatIsNotUtf8CreatesNothing)
{
    Folder dir;
    const std::string target = (dir.path / "bad\xC3(.srm").string();
    EXPECT_FALSE(file_replace_atomic(target, "abc", 3));
    EXPECT_TRUE(dir.names().empty());
}

TEST(Utf8Valid, AcceptsWellFormedTextOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},          {"caf\xC3\xA9", true},          {"\xE2\x80\x94", true},
        {"\xF0\x9F\x98\x80", true}, {"\xC3", false},                {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},   {"\xED\xA0\x80", false},         {"\xF4\x90\x80\x80", false},
        {"\xFF", false},         {"\xE2\x28\xA1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_valid(c.text, std::strlen(c.text)), c.valid) << c.text;
}

// A write that fails half way (read-only folder, full file system, file size limit) leaves the
// old file exactly as it was and no temporary file behind.
TEST(FileReplaceAtomic, ReadOnlyFolderKeepsTheOldFile)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    std::ofstream(target) << "old contents";
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    const int code = in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return CHILD_SKIP; // root ignores folder permissions; a plain user does not
        return file_replace_atomic(target, "new contents", 12) ? 1 : 0;
    });
    ::chmod(dir.path.c_str(), 0700);
    if (code == CHILD_SKIP)
        GTEST_SKIP() << "cannot drop root rights to test a read-only folder";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contents(target), "old contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"game.srm"});
}

TEST(FileReplaceAtomic, FullFileSystemKeepsTheOldFile)
{
    Folder dir;
    // A 64 KiB tmpfs in a private mount namespace of a child process; the check runs in the
    // child because the mount goes away with it.
    const int code = in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") != 0)
            return CHILD_SKIP;
        const std::string target = (dir.path / "game.srm").string();
        if (!file_replace_atomic(target, "old contents", 12))
            return 2;
        std::vector<char> big(1 << 20, 'x');
        if (file_replace_atomic(target, big.data(), big.size()))
            return 3;
        if (contents(target) != "old contents")
            return 4;
        if (dir.names() != std::vector<std::string>{"game.srm"})
            return 5;
        return 0;
    });
    if (code == CHILD_SKIP)
        GTEST_SKIP() << "no private tmpfs mount here (needs mount rights)";
    EXPECT_EQ(code, 0);
}

TEST(FileReplaceAtomic, FileSizeLimitKeepsTheOldFile)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    std::ofstream(target) << "old contents";
    const int code = in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return CHILD_SKIP;
        std::vector<char> big(8192, 'x');
        return file_replace_atomic(target, big.data(), big.size()) ? 1 : 0;
    });
    ASSERT_NE(code, CHILD_SKIP);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contents(target), "old contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"game.srm"});
}

// Every failure leaves errno saying why, so that callers can name the reason; the old file and
// the folder stay as they were. The injected errors stand for a full disk (the write fails after
// the temporary file was made) and a folder that refuses new files.
TEST(FileReplaceAtomic, FailuresLeaveTheirReasonInErrno)
{
    Folder dir;
    std::filesystem::create_directory(dir.path / "taken");
    const std::string old_file = (dir.path / "game.srm").string();
    std::ofstream(old_file) << "old contents";
    struct Case {
        const char* what;
        std::string path;
        const void* data;
        int inject;
        int reason;
    };
    const Case cases[] = {
        {"a folder that is missing", (dir.path / "missing" / "f").string(), "abc", 0, ENOENT},
        {"a folder in the file's place", (dir.path / "taken").string(), "abc", 0, EISDIR},
        {"no name", "", "abc", 0, EINVAL},
        {"a folder's name", (dir.path / "taken").string() + "/", "abc", 0, EINVAL},
        {"no data", (dir.path / "f").string(), nullptr, 0, EINVAL},
        {"a full disk", old_file, "abc", ENOSPC, ENOSPC},
        {"a quota reached", old_file, "abc", EDQUOT, EDQUOT},
        {"a read-only folder", old_file, "abc", EROFS, EROFS},
        {"no permission", old_file, "abc", EACCES, EACCES},
    };
    for (const Case& c : cases) {
        file_replace_inject_error(c.inject);
        errno = 0;
        EXPECT_FALSE(file_replace_atomic(c.path, c.data, 3)) << c.what;
        EXPECT_EQ(errno, c.reason) << c.what << ": " << std::strerror(errno);
        if (c.inject != 0) {
            errno = 0;
            EXPECT_FALSE(file_create_new_mode((dir.path / "new.key").string(), c.data, 3, 0600)) << c.what;
            EXPECT_EQ(errno, c.reason) << c.what;
        }
        file_replace_inject_error(0);
        errno = 0;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"game.srm", "taken"})) << c.what;
        EXPECT_EQ(contents(old_file), "old contents") << c.what;
    }
    // Once the injection stops, writes go through again.
    EXPECT_TRUE(file_replace_atomic(old_file, "new", 3));
    EXPECT_EQ(contents(old_file), "new");
}

// The start-up check of a user folder: a temporary file made and removed, nothing left behind.
// A full disk still lets the file be made (its bytes are what fails), so it passes.
TEST(FileReplaceFolderWritable, MakesAndRemovesATemporaryFile)
{
    Folder dir;
    std::ofstream(dir.path / "plain") << "x";
    struct Case {
        const char* what;
        std::string folder;
        int inject;
        bool writable;
        int reason;
    };
    const Case cases[] = {
        {"a folder", dir.path.string(), 0, true, 0},
        {"a folder with its slash", dir.path.string() + "/", 0, true, 0},
        {"a missing folder", (dir.path / "missing").string(), 0, false, ENOENT},
        {"a file", (dir.path / "plain").string() + "/", 0, false, ENOTDIR},
        {"a read-only folder", dir.path.string(), EROFS, false, EROFS},
        {"a folder without permission", dir.path.string(), EACCES, false, EACCES},
        {"a full disk", dir.path.string(), ENOSPC, true, 0},
    };
    for (const Case& c : cases) {
        file_replace_inject_error(c.inject);
        errno = 0;
        EXPECT_EQ(file_replace_folder_writable(c.folder), c.writable) << c.what;
        if (!c.writable) {
            EXPECT_EQ(errno, c.reason) << c.what << ": " << std::strerror(errno);
        }
        file_replace_inject_error(0);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"plain"}) << c.what;
    }
}

// The check makes and removes a file but flushes nothing to disk: the runner makes it before its
// first frame. A replacement in the same folder still flushes (the count sees fsync calls).
TEST(FileReplaceFolderWritable, FlushesNothingToDisk)
{
    Folder dir;
    const int before = test_fsync_calls();
    EXPECT_TRUE(file_replace_folder_writable(dir.path.string()));
    EXPECT_EQ(test_fsync_calls(), before);
    EXPECT_TRUE(file_replace_atomic((dir.path / "kept").string(), "x", 1));
    EXPECT_GT(test_fsync_calls(), before);
}

// A folder on a read-only mount (root ignores mode bits, so only a mount makes one): refused
// with EROFS. Runs in a child with a private mount namespace.
TEST(FileReplaceFolderWritable, ReadOnlyMountIsRefused)
{
    Folder dir;
    const int code = in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            return CHILD_SKIP;
        errno = 0;
        if (file_replace_folder_writable(dir.path.string()))
            return 2;
        return errno == EROFS ? 0 : 3;
    });
    if (code == CHILD_SKIP)
        GTEST_SKIP() << "no private tmpfs mount here (needs mount rights)";
    EXPECT_EQ(code, 0);
}

// KORV_TEST_WRITE_ERROR names the error for a whole program under test, and the line that says so
// names the text, the steps and the error. A text the seam does not take sets nothing and is
// refused with the forms it takes; an empty one is no seam and says nothing.
TEST(FileReplaceInjectError, TakenFromTheEnvironment)
{
    Folder dir;
    const std::string target = (dir.path / "f").string();
    const std::string forms =
        "<ERROR>@<step> or <ERROR>@<step>:<n> (ERROR one of ENOSPC, EDQUOT, EROFS, EACCES, EIO; step one of create, "
        "write, flush, close, fsync, rename, folder-sync, read; n from 0 to 1000000, the times the step goes through "
        "first), or a bare ENOSPC, EDQUOT, EROFS, EACCES, EIO or EIO-DIRSYNC";
    const char* const injection = " (a test's fault injection)";
    struct Case {
        const char* value;
        int reason; // 0: writes go through
        const char* fails; // what the line says fails; nullptr: refused
    };
    const Case cases[] = {
        {"ENOSPC", ENOSPC, "every write fails with ENOSPC"},
        {"EDQUOT", EDQUOT, "every write fails with EDQUOT"},
        {"EROFS", EROFS, "every create and rename fails with EROFS"},
        {"EACCES", EACCES, "every create and rename fails with EACCES"},
        {"EIO", EIO, "every create and rename fails with EIO"},
        {"EIO@fsync", EIO, "every fsync fails with EIO"},
        {"ENOSPC@write:3", 0, "every write after the next 3 fails with ENOSPC"},
        {"enospc", 0, nullptr},
        {"28", 0, nullptr},
        {"EIO@dirsync", 0, nullptr},
        {"XYZ@write", 0, nullptr},
        {"EIO@write:abc", 0, nullptr},
        {"EIO@write:", 0, nullptr},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("KORV_TEST_WRITE_ERROR", c.value, 1);
        std::string said = "left from before";
        const bool taken = file_replace_inject_error_from_environment(&said);
        EXPECT_EQ(taken, c.fails != nullptr);
        if (!c.fails) {
            EXPECT_EQ(said, std::string("KORV_TEST_WRITE_ERROR=\"") + c.value + "\" is not taken: it takes " + forms);
        } else if (*c.fails) {
            EXPECT_EQ(said, std::string("KORV_TEST_WRITE_ERROR=") + c.value + ": " + c.fails + injection);
        } else {
            EXPECT_EQ(said, "");
        }
        errno = 0;
        EXPECT_EQ(file_replace_atomic(target, "abc", 3), c.reason == 0);
        if (c.reason != 0) {
            EXPECT_EQ(errno, c.reason);
        }
        write_seam_clear();
    }
    ::unsetenv("KORV_TEST_WRITE_ERROR");
    std::string said = "left from before";
    EXPECT_TRUE(file_replace_inject_error_from_environment(&said));
    EXPECT_EQ(said, "");
    EXPECT_TRUE(file_replace_atomic(target, "abc", 3));
}

// The outcome tells a replacement that is not in place from one whose folder sync failed after
// the rename: then the new contents are there, the old ones gone, and the folder syncs again.
TEST(FileReplaceAtomicResult, SaysWhetherTheNewFileIsInPlace)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    struct Case {
        const char* what;
        int write_error, sync_error;
        FileReplaceResult result;
        int reason;
        const char* after; // the target's contents afterwards
    };
    const Case cases[] = {
        {"all goes through", 0, 0, FileReplaceResult::written, 0, "new contents"},
        {"the folder's sync fails", 0, EIO, FileReplaceResult::unsynced, EIO, "new contents"},
        {"the bytes do not fit", ENOSPC, 0, FileReplaceResult::failed, ENOSPC, "old contents"},
        {"the temporary file cannot be made", EIO, 0, FileReplaceResult::failed, EIO, "old contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file_replace_atomic(target, "old contents", 12));
        file_replace_inject_error(c.write_error);
        file_replace_inject_sync_error(c.sync_error);
        errno = 0;
        const FileReplaceResult result = file_replace_atomic_result(target, "new contents", 12);
        const int reason = errno;
        // The plain form stays false for anything short of a synced file.
        EXPECT_EQ(file_replace_atomic(target, "new contents", 12), c.result == FileReplaceResult::written);
        file_replace_inject_error(0);
        file_replace_inject_sync_error(0);
        EXPECT_EQ(result, c.result);
        if (c.reason != 0) {
            EXPECT_EQ(reason, c.reason) << std::strerror(reason);
        }
        EXPECT_EQ(contents(target), c.after);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"game.srm"});
    }
    // A new file made under a free name: the same three outcomes.
    const std::string made = (dir.path / "save_state.key").string();
    file_replace_inject_sync_error(EIO);
    errno = 0;
    EXPECT_EQ(file_create_new_result(made, "key", 3, 0600), FileReplaceResult::unsynced);
    EXPECT_EQ(errno, EIO);
    file_replace_inject_sync_error(0);
    EXPECT_EQ(contents(made), "key");
    EXPECT_EQ(file_create_new_result(made, "other", 5, 0600), FileReplaceResult::failed) << "the name is taken";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(made), "key");
    std::filesystem::remove(made);
    EXPECT_EQ(file_create_new_result(made, "key", 3, 0600), FileReplaceResult::written);
    std::filesystem::remove(made);

    // Once the sync works again the folder can be synced on its own.
    EXPECT_TRUE(file_replace_sync_folder(target));
    file_replace_inject_sync_error(EIO);
    errno = 0;
    EXPECT_FALSE(file_replace_sync_folder(target));
    EXPECT_EQ(errno, EIO);
    file_replace_inject_sync_error(0);
}

// EIO-DIRSYNC in KORV_TEST_WRITE_ERROR fails the folder sync alone: the file is written.
TEST(FileReplaceInjectError, FolderSyncAloneFromTheEnvironment)
{
    Folder dir;
    const std::string target = (dir.path / "f").string();
    ::setenv("KORV_TEST_WRITE_ERROR", "EIO-DIRSYNC", 1);
    std::string said;
    ASSERT_TRUE(file_replace_inject_error_from_environment(&said));
    EXPECT_EQ(said, "KORV_TEST_WRITE_ERROR=EIO-DIRSYNC: every folder-sync fails with EIO (a test's fault injection)");
    errno = 0;
    EXPECT_EQ(file_replace_atomic_result(target, "abc", 3), FileReplaceResult::unsynced);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(contents(target), "abc");
    file_replace_inject_sync_error(0);
    ::unsetenv("KORV_TEST_WRITE_ERROR");
}

// For callers that count a file in place as written: an unsynced replacement is true and said
// with the caller's tag, the file and the reason; one that did not happen is false with errno.
TEST(FileReplaceInPlace, AnUnsyncedReplacementIsWrittenAndSaid)
{
    Folder dir;
    const std::string target = (dir.path / "choices.ini").string();
    struct Case {
        const char* what;
        int write_error, sync_error;
        bool in_place;
        std::string said;
    };
    const Case cases[] = {
        {"all goes through", 0, 0, true, ""},
        {"the folder's sync fails", 0, EIO, true,
         "[KVS] " + target +
             " is written, but its folder could not be synced (Input/output error): the change may not survive a "
             "power loss; the folder is synced again at the next write\n"},
        {"a full disk", ENOSPC, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file_replace_atomic(target, "old", 3));
        file_replace_inject_error(c.write_error);
        file_replace_inject_sync_error(c.sync_error);
        testing::internal::CaptureStderr();
        errno = 0;
        const bool in_place = file_replace_in_place(target, "new", 3, "[KVS]");
        const int reason = errno;
        const std::string said = testing::internal::GetCapturedStderr();
        file_replace_inject_error(0);
        file_replace_inject_sync_error(0);
        EXPECT_EQ(in_place, c.in_place);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(contents(target), c.in_place ? "new" : "old");
        if (!c.in_place) {
            EXPECT_EQ(reason, c.write_error);
        }
    }
}

// Each step of a replacement failing as the disk would: before the rename nothing is replaced and
// no temporary file stays; at the folder's sync the new file is in place and said as unsynced.
// The unflushed form has no fsync steps; a new file's creation fails the same way.
TEST(FileReplaceSteps, EveryStepThatFailsLeavesTheOldFileOrSaysTheNewOne)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    using S = WriteStep;
    struct Case {
        S step;
        int error;
        FileReplaceResult result; // of the synced forms
        bool unflushed_fails;     // the unflushed form fails too (it has no fsync steps)
    };
    const Case cases[] = {
        {S::create, EACCES, FileReplaceResult::failed, true},
        {S::write, ENOSPC, FileReplaceResult::failed, true},
        {S::fsync, EIO, FileReplaceResult::failed, false},
        {S::close, EDQUOT, FileReplaceResult::failed, true},
        {S::rename, EIO, FileReplaceResult::failed, true},
        {S::folder_sync, EIO, FileReplaceResult::unsynced, false},
        {S::flush, ENOSPC, FileReplaceResult::written, false}, // no stream to flush
        {S::read, EIO, FileReplaceResult::written, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(write_step_name(c.step));
        const std::string made = (dir.path / "save_state.key").string();
        ASSERT_TRUE(file_replace_atomic(target, "old", 3));
        FailingStep failing(c.step, c.error);
        const bool in_place = c.result != FileReplaceResult::failed;
        errno = 0;
        EXPECT_EQ(file_replace_atomic_result(target, "new", 3), c.result);
        if (c.result != FileReplaceResult::written) {
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
        EXPECT_EQ(contents(target), in_place ? "new" : "old");
        EXPECT_EQ(file_create_new_result(made, "key", 3, 0600), c.result);
        EXPECT_EQ(std::filesystem::exists(made), in_place);
        std::filesystem::remove(made);
        ASSERT_TRUE(file_replace_unflushed(target, "old", 3, 0644) || c.unflushed_fails);
        errno = 0;
        EXPECT_EQ(file_replace_unflushed(target, "other", 5, 0644), !c.unflushed_fails);
        if (c.unflushed_fails) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(dir.names(), std::vector<std::string>{"game.srm"}) << "no temporary file is left";
    }
}

// A file moved aside whose folder could not be synced has moved: unsynced, under its new name. A
// rename that fails leaves it where it was.
TEST(FileMoveAside, AMoveThatHappenedIsAMove)
{
    Folder dir;
    const std::string target = (dir.path / "game.srm").string();
    struct Case {
        WriteStep step;
        FileReplaceResult result;
    } cases[] = {{WriteStep::rename, FileReplaceResult::failed}, {WriteStep::folder_sync, FileReplaceResult::unsynced}};
    for (const Case& c : cases) {
        SCOPED_TRACE(write_step_name(c.step));
        std::ofstream(target) << "damaged";
        std::string aside;
        FailingStep failing(c.step, EIO);
        errno = 0;
        EXPECT_EQ(file_move_aside(target, "damaged", &aside), c.result);
        EXPECT_EQ(errno, EIO);
        if (c.result == FileReplaceResult::failed) {
            EXPECT_EQ(contents(target), "damaged");
            EXPECT_EQ(dir.names(), std::vector<std::string>{"game.srm"});
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_EQ(contents(aside), "damaged");
            std::filesystem::remove(aside);
        }
    }
}
