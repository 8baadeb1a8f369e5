/*
 * Tests file identity in two ways. Hand-made stat values check the comparison alone, and a scratch
 * folder with hard links, symbolic links and a copy checks the forms that ask the file system.
 * Each path test starts from a fresh folder that is removed afterwards.
 */
#include "platform/same_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Fills only the fields the comparison reads, so cases need no real files; the rest stay zero.
struct stat made(dev_t dev, ino_t ino, mode_t kind)
{
    struct stat st {};
    st.st_dev = dev;
    st.st_ino = ino;
    st.st_mode = kind | 0755;
    return st;
}

// One device and inode number is one file whatever else the stats say; the folder form also
// asks that the file reached is a folder.
TEST(SameFile, DeviceAndInodeDecideAndTheFolderFormAsksForAFolder)
{
    // The third row has equal numbers but differing kinds: same_file says yes, while the folder
    // form says no because `got` is a regular file.
    const struct {
        struct stat got, want;
        bool same, folder;
    } cases[] = {
        {made(1, 5, S_IFDIR), made(1, 5, S_IFDIR), true, true},
        {made(1, 5, S_IFREG), made(1, 5, S_IFREG), true, false},
        {made(1, 5, S_IFREG), made(1, 5, S_IFDIR), true, false},
        {made(1, 5, S_IFDIR), made(1, 6, S_IFDIR), false, false},
        {made(1, 5, S_IFDIR), made(2, 5, S_IFDIR), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.got.st_dev << ":" << c.got.st_ino << " mode " << std::oct
                                          << c.got.st_mode << " / " << std::dec << c.want.st_dev << ":"
                                          << c.want.st_ino);
        EXPECT_EQ(same_file(c.got, c.want), c.same);
        // Swapping the arguments must not change the answer; the folder form is not swapped, as it
        // looks at the mode of `got` alone.
        EXPECT_EQ(same_file(c.want, c.got), c.same);
        EXPECT_EQ(same_file_folder(c.got, c.want), c.folder);
    }
}

// A scratch folder holding a file `f` and the names that do or do not lead to it.
struct SameFilePaths : ::testing::Test {
    fs::path root;
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "korv-same-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        std::ofstream(root / "f") << "text";
        fs::create_hard_link(root / "f", root / "hard");
        // Same content but an inode of its own, so it must not count as the same file.
        fs::copy_file(root / "f", root / "copy");
        fs::create_symlink(root / "f", root / "link");
        // Nothing named "gone" is ever created, so following this link fails.
        fs::create_symlink(root / "gone", root / "dangling");
        fs::create_directory(root / "d");
        fs::create_directory_symlink(root / "d", root / "dlink");
    }
    // remove_all deletes symbolic links themselves and does not follow them.
    void TearDown() override { fs::remove_all(root); }
};

TEST_F(SameFilePaths, APathLeadsToTheFileThroughHardAndSymbolicLinksOnly)
{
    const int fd = ::open((root / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        const char* name;
        bool same;
    } cases[] = {
        {"f", true},         {"hard", true}, {"link", true}, {"copy", false},
        {"dangling", false}, {"gone", false}, {"d", false},
    };
    // "hard" shares the inode of f and "link" is followed to it; "dangling" and "gone" fail in
    // stat, and "d" exists with another inode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_file_fd_path(fd, (root / c.name).string()), c.same);
    }
    ::close(fd);
    EXPECT_FALSE(same_file_fd_path(fd, (root / "f").string())); // closed: leads nowhere
}

TEST_F(SameFilePaths, APathIsFollowedThroughItsSymbolicLink)
{
    struct stat file {}, linked {};
    ASSERT_EQ(::stat((root / "f").c_str(), &file), 0);
    // lstat describes the link's own inode, whereas the stat inside same_file_path goes on to f.
    ASSERT_EQ(::lstat((root / "link").c_str(), &linked), 0);
    EXPECT_TRUE(same_file_path(file, (root / "link").string()));
    // The link itself is not what its path leads to.
    EXPECT_FALSE(same_file_path(linked, (root / "link").string()));
}

TEST_F(SameFilePaths, AFolderIsReachedByItsPathOrALinkToIt)
{
    struct stat folder {}, file {}, through {};
    ASSERT_EQ(::stat((root / "d").c_str(), &folder), 0);
    ASSERT_EQ(::stat((root / "f").c_str(), &file), 0);
    // stat follows dlink, so `through` carries the device and inode of d.
    ASSERT_EQ(::stat((root / "dlink").c_str(), &through), 0);
    EXPECT_TRUE(same_file_folder(through, folder));
    // The same file on both sides still fails, as it is no folder; the next check has a folder but
    // a different inode.
    EXPECT_FALSE(same_file_folder(file, file));
    EXPECT_FALSE(same_file_folder(folder, file));
}

} // namespace
