/*
 * Runs the held-folder calls against real folders while the path to the bound folder is changed by
 * renames, symbolic links, removal and mounts. Each test binds a folder inside a fresh scratch
 * folder, then checks both where the files land and what the state and path functions report. The
 * fixture owns one descriptor, which must stay open while bound; tests that loop over cases
 * therefore unbind, close it and reset it before the next round. The mount test skips itself where
 * mounting is refused.
 */
#include "platform/held_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/file_open.h"
#include "platform/file_replace.h"

namespace fs = std::filesystem;

namespace {

// Reads by the plain path, without the held-folder calls, so it shows what really lies there. A
// file that cannot be opened gives "".
std::string contents(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A scratch folder with the user folder `u` inside; the binding is undone at the end.
struct Held : ::testing::Test {
    fs::path root, user;
    // Owned by the fixture; -1 means there is nothing for TearDown to close.
    int fd = -1;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so it needs a string of its own that it may
        // change.
        std::string tmpl = (fs::temp_directory_path() / "korv-held-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        user = root / "u";
        fs::create_directory(user);
    }
    void TearDown() override
    {
        // Unbinds before closing: a closed descriptor's number can be given to another file, which
        // the binding would then name.
        held_folder_unbind();
        if (fd >= 0)
            ::close(fd);
        fs::remove_all(root);
    }
    // Binds `path` (the user folder's path as the runner gives it, with its '/').
    void bind(const fs::path& path)
    {
        // A symbolic link at `path` is followed, so the descriptor is that of the folder behind
        // it. The '/' added for the binding makes the tests cover its trimming too.
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        held_folder_bind(path.string() + "/", fd);
    }
    // Writes through file_replace_atomic, so the tests cover that call together with the binding.
    bool write(const fs::path& p, const std::string& text)
    {
        return file_replace_atomic(p.string(), text.data(), text.size());
    }
};

TEST_F(Held, PathsMapIntoTheFolderOnlyWhenTheyLieUnderIt)
{
    bind(user);
    const std::string u = user.string();
    const struct {
        std::string path;
        bool held;
        // Null for a path that is not held: the name expected then is the path itself.
        const char* name;
    } cases[] = {
        {u, true, "."},
        {u + "/", true, "."},
        {u + "///", true, "."},
        {u + "/a.srm", true, "a.srm"},
        {u + "//logs/r.replay", true, "logs/r.replay"},
        {u + "/logs/", true, "logs/"},
        {u + "/..a", true, "..a"},
        {u + "/./a", true, "./a"},
        {u + "/../v/a", false, nullptr},
        {u + "/logs/../a", false, nullptr},
        {u + "/..", false, nullptr},
        {u + "2/a", false, nullptr},
        {root.string(), false, nullptr},
        {"u/a", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HeldName at = held_folder_name(c.path);
        EXPECT_EQ(at.held, c.held);
        if (c.held) {
            EXPECT_EQ(at.dir, fd);
            EXPECT_EQ(at.name, c.name);
        } else {
            EXPECT_EQ(at.dir, AT_FDCWD);
            EXPECT_EQ(at.name, c.path);
        }
    }
    held_folder_unbind();
    EXPECT_FALSE(held_folder_name(u + "/a.srm").held) << "nothing bound";
}

// The folder moved away and a new one made at its path, or its path a symbolic link re-pointed:
// every write, read, removal and rename still goes to the folder held; the path says where it is.
TEST_F(Held, WritesFollowTheHeldFolderWhateverBecomesOfItsPath)
{
    const struct {
        const char* what;
        bool link;
    } cases[] = {{"moved and made again", false}, {"symbolic link re-pointed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Where the held folder is found after the change: the link's target from the start, or
        // the name the folder is moved to.
        const fs::path first = root / (std::string(c.link ? "disk1" : "u.old"));
        const fs::path path = c.link ? root / "link" : user;
        // Clears the folder SetUp made, so that each case can create its own. On a symbolic link
        // remove_all removes the link, not its target.
        fs::remove_all(path);
        fs::remove_all(first);
        fs::remove_all(root / "other");
        if (c.link) {
            fs::create_directory(first);
            fs::create_directory_symlink(first, path);
        } else {
            fs::create_directory(path);
        }
        bind(path);
        // Written while the path still leads to the held folder, so the later "after" must replace
        // a file that is already there.
        ASSERT_TRUE(write(path / "a.srm", "before"));
        EXPECT_EQ(held_folder_check(), HeldFolderState::same);
        EXPECT_EQ(held_folder_shown((path / "a.srm").string()), (path / "a.srm").string());
        if (c.link) {
            fs::create_directory(root / "other");
            fs::remove(path);
            fs::create_directory_symlink(root / "other", path);
        } else {
            // The rename keeps the same folder behind the open descriptor; the folder created next
            // at the old path is a different one.
            fs::rename(path, first);
            fs::create_directory(path);
        }
        EXPECT_EQ(held_folder_check(), HeldFolderState::moved);
        EXPECT_EQ(held_folder_location(), first.string());
        EXPECT_EQ(held_folder_shown((path / "a.srm").string()), (first / "a.srm").string());
        // The trailing '/' must survive the change of path.
        EXPECT_EQ(held_folder_shown(path.string() + "/"), first.string() + "/");

        // From here the calls still use the old path, although it now leads to the new, empty
        // folder.
        ASSERT_TRUE(write(path / "a.srm", "after"));
        ASSERT_TRUE(file_create_new_mode((path / "key").string(), "k", 1, 0600));
        ASSERT_EQ(held_mkdir((path / "logs").string(), 0755), 0);
        ASSERT_TRUE(write(path / "logs" / "r", "report"));
        ASSERT_EQ(held_rename((path / "logs" / "r").string(), (path / "logs" / "r.1").string()), 0);
        ASSERT_TRUE(write(path / "gone", "x"));
        ASSERT_EQ(held_unlink((path / "gone").string()), 0);
        EXPECT_TRUE(held_fsync_folder(path.string() + "/"));
        std::string why;
        std::FILE* f = open_regular_file((path / "a.srm").string(), &why);
        ASSERT_NE(f, nullptr) << why;
        char got[16] = {};
        // Asks for 16 bytes and gets the 5 of "after"; the zeroed rest of the buffer ends the
        // string compared below.
        EXPECT_EQ(std::fread(got, 1, sizeof got, f), 5u);
        std::fclose(f);
        EXPECT_EQ(std::string(got), "after");

        // Read through `first`, which does not lie under the bound path, so these checks do not
        // depend on the mapping under test.
        EXPECT_EQ(contents(first / "a.srm"), "after");
        EXPECT_EQ(contents(first / "key"), "k");
        EXPECT_EQ(contents(first / "logs" / "r.1"), "report");
        EXPECT_FALSE(fs::exists(first / "gone"));
        // One stray file from any call above would make this fail.
        EXPECT_TRUE(fs::is_empty(path)) << "written into the folder now at the path";
        EXPECT_TRUE(path_resolves_inside((path / "native_save_1.bin").string(), path.string() + "/"));
        held_folder_unbind();
        ::close(fd);
        // Keeps TearDown from closing the same number again should the next round stop before it
        // opens its own.
        fd = -1;
    }
}

// A deleted folder (and a new one at its path): nothing can be made in it, no write reaches the
// new one, and the path is shown as it was.
TEST_F(Held, ADeletedFolderTakesNoFileAndTheNewOneAtItsPathGetsNone)
{
    bind(user);
    ASSERT_TRUE(write(user / "a.srm", "before"));
    // The open descriptor keeps the removed folder's inode, now with link count 0, so the folder
    // created next cannot be mistaken for it.
    fs::remove_all(user);
    fs::create_directory(user);
    // A folder exists at the path again, yet the answer is deleted, not moved, because the link
    // count is looked at first.
    EXPECT_EQ(held_folder_check(), HeldFolderState::deleted);
    EXPECT_EQ(held_folder_location(), "");
    EXPECT_EQ(held_folder_shown((user / "a.srm").string()), (user / "a.srm").string());
    // Cleared so that the ENOENT below can only come from this write: the system refuses to create
    // a name in a removed folder.
    errno = 0;
    EXPECT_FALSE(write(user / "a.srm", "after"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(held_fopen((user / "log").string(), "w"), nullptr);
    EXPECT_TRUE(fs::is_empty(user));
    EXPECT_TRUE(path_resolves_inside((user / "native_save_1.bin").string(), user.string() + "/"))
        << "judged by the held folder, which no name can lead out of";
}

// A mount changed under the folder: another folder bound over its path, or its file system
// lazily unmounted and another mounted at the path. No path leads to the held folder then (its
// /proc/self/fd link names the covered path, or "/" inside the detached mount): none is named,
// yet every write still goes there and a name in it is judged from its descriptor.
TEST_F(Held, AMountChangedUnderTheFolderLeavesNoPathThatShowsIt)
{
    enum Change { bind_over, detach_and_mount };
    const struct {
        const char* what;
        Change change;
    } cases[] = {{"a bind mount over the path", bind_over}, {"lazily unmounted, another mounted", detach_and_mount}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = root / (c.change == bind_over ? "bound" : "mounted");
        const fs::path other = root / "other";
        fs::create_directories(path);
        fs::create_directories(other);
        // Holds just the mounts still in place: a path is added after each mount that succeeds and
        // taken out after its unmount.
        std::vector<std::string> mounted; // undone at the end, whatever fails
        // Runs on every way out of the round, also when GTEST_SKIP or a failed ASSERT returns, and
        // before TearDown removes the scratch folder. Last mounted goes first, and MNT_DETACH
        // works even while the held descriptor is open.
        struct Undo {
            std::vector<std::string>& at;
            ~Undo()
            {
                for (auto it = at.rbegin(); it != at.rend(); ++it)
                    ::umount2(it->c_str(), MNT_DETACH);
            }
        } undo{mounted};
        if (c.change == detach_and_mount) {
            if (::mount("korv-held", path.c_str(), "tmpfs", 0, "size=1m") != 0)
                GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
            mounted.push_back(path.string());
        }
        // Bound after the tmpfs is mounted, so in that case the held folder is the root of the
        // mount and not the folder beneath it.
        bind(path);
        ASSERT_TRUE(write(path / "a.srm", "before"));
        ASSERT_TRUE(fs::create_directory(path / "inside"));
        // A way out of the held folder by symbolic link, for the names judged below.
        fs::create_directory_symlink(c.change == bind_over ? root : fs::path("/"), path / "out");
        if (c.change == bind_over) {
            if (::mount(other.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
            mounted.push_back(path.string());
        } else {
            // A plain unmount would fail as busy, since the bound descriptor is open in this
            // mount.
            ASSERT_EQ(::umount2(path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
            // Taken out before the next mount, so that a failure there leaves no entry for a mount
            // that is gone.
            mounted.pop_back();
            ASSERT_EQ(::mount("korv-other", path.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
            mounted.push_back(path.string());
        }
        EXPECT_EQ(held_folder_check(), HeldFolderState::moved);
        EXPECT_EQ(held_folder_location(), "");
        // Moved together with an empty location is what makes the folder pathless.
        EXPECT_TRUE(held_folder_pathless());
        EXPECT_EQ(held_folder_shown((path / "a.srm").string()),
                  "a.srm in the folder this game started with, which no path shows now");
        EXPECT_EQ(held_folder_shown((path / "inside" / "b").string()),
                  "inside/b in the folder this game started with, which no path shows now");
        EXPECT_EQ(held_folder_shown(path.string() + "/"), "the folder this game started with, which no path shows now");
        // The scratch folder is the parent of the bound one, so this path is not mapped and comes
        // back as given.
        EXPECT_EQ(held_folder_shown((root / "a.srm").string()), (root / "a.srm").string()) << "outside the folder";

        ASSERT_TRUE(write(path / "a.srm", "after"));
        std::string why;
        std::FILE* f = open_regular_file((path / "a.srm").string(), &why);
        ASSERT_NE(f, nullptr) << why;
        char got[16] = {};
        EXPECT_EQ(std::fread(got, 1, sizeof got, f), 5u);
        std::fclose(f);
        EXPECT_EQ(std::string(got), "after");
        // fs::exists goes by the path, which now shows the other folder; the file just read
        // through the descriptor must not be there.
        EXPECT_FALSE(fs::exists(path / "a.srm")) << "written into the folder now at the path";
        const struct {
            const char* name;
            // A name counts as inside even when its folder does not exist yet, as "inside/new";
            // the link "out" is outside, both by itself and as a step on the way.
            bool inside;
        } names[] = {{"native_save_1.bin", true}, {"inside/new/x.bin", true}, {"a.srm", true},
                     {"out/x.bin", false},        {"out", false}};
        for (const auto& n : names)
            EXPECT_EQ(path_resolves_inside((path / n.name).string(), path.string() + "/"), n.inside) << n.name;

        held_folder_unbind();
        ::close(fd);
        fd = -1;
        EXPECT_EQ(held_folder_shown((path / "a.srm").string()), (path / "a.srm").string()) << "nothing bound";
        // Only the covered folder can be read back by path, once the bind mount is gone; no path
        // leads into the detached tmpfs.
        if (c.change == bind_over) {
            ASSERT_EQ(::umount2(path.c_str(), MNT_DETACH), 0);
            mounted.pop_back();
            EXPECT_EQ(contents(path / "a.srm"), "after") << "the held folder, uncovered";
        }
    }
}

// Every descriptor opened here is close-on-exec, also fopen's and a listing's.
TEST_F(Held, DescriptorsAreCloseOnExec)
{
    bind(user);
    auto cloexec = [](int d) { return (::fcntl(d, F_GETFD) & FD_CLOEXEC) != 0; };
    // Also creates the file "a", which the "r" modes in the loop need, since they do not create
    // one.
    const int d = held_open((user / "a").string(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(d, 0);
    EXPECT_TRUE(cloexec(d));
    ::close(d);
    for (const char* mode : {"r", "rb", "w", "wb", "a", "ab", "r+b"}) {
        SCOPED_TRACE(mode);
        std::FILE* f = held_fopen((user / "a").string(), mode);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(cloexec(::fileno(f)));
        std::fclose(f);
    }
    // Outside the bound folder the open goes through AT_FDCWD, and close-on-exec must hold there
    // too.
    std::FILE* outside = held_fopen((root / "b").string(), "w");
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(cloexec(::fileno(outside)));
    std::fclose(outside);
    DIR* listing = held_opendir(user.string());
    ASSERT_NE(listing, nullptr);
    // The descriptor belongs to the listing, so closedir alone closes it.
    EXPECT_TRUE(cloexec(::dirfd(listing)));
    ::closedir(listing);
    // "q" is no known first letter, so the call gives null before it opens anything, although the
    // file exists.
    EXPECT_EQ(held_fopen((user / "a").string(), "q"), nullptr);
}

} // namespace
