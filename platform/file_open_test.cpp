#include "platform/file_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path path;
    Scratch()
    {
        std::string tmpl = (fs::temp_directory_path() / "korv-inside-XXXXXX").string();
        if (char* made = ::mkdtemp(tmpl.data()))
            path = made;
    }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Paths not made yet are judged by the nearest folder that exists, however many components
// are missing and however the path ends.
TEST(PathResolvesInside, MissingComponentsAreJudgedByTheNearestExistingFolder)
{
    Scratch in, out;
    ASSERT_FALSE(in.path.empty());
    ASSERT_FALSE(out.path.empty());
    fs::create_directory(in.path / "sub");
    ASSERT_EQ(::symlink(out.path.c_str(), (in.path / "away").c_str()), 0);
    ASSERT_EQ(::symlink((in.path / "gone").c_str(), (in.path / "dangling").c_str()), 0);
    const std::string folder = in.path.string();
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {in / "new.bin", true},
        {in / "sub/new.bin", true},
        {in / "a/b/c/new.bin", true},
        {in / "newdir///", true},
        {in / "sub", true},
        {folder, true},
        {in / "../new.bin", false},
        {in / "sub/../../x/y", false},
        {out / "new.bin", false},
        {in / "away/new.bin", false},     // through a link that leads out
        {in / "dangling", false},         // a write would create the link's target
        {"/korv-no-such-top-folder/new.bin", false}, // up to the root
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_resolves_inside(c.path, folder), c.inside) << c.path;
}

TEST(PathResolvesInside, ABareNameIsJudgedByTheWorkingFolderAndTheRootHoldsEverything)
{
    Scratch in;
    ASSERT_FALSE(in.path.empty());
    EXPECT_TRUE(path_resolves_inside("korv-no-such-name.bin", "."));
    EXPECT_FALSE(path_resolves_inside("korv-no-such-name.bin", in.path.string()));
    EXPECT_TRUE(path_resolves_inside("/korv-no-such-top-folder/new.bin", "/"));
    EXPECT_FALSE(path_resolves_inside("", "."));
    EXPECT_FALSE(path_resolves_inside("x", ""));
}

// A file that is not opened says what kept it, as its kind and (from the system) its error number,
// beside the reason's text.
TEST(OpenRegularFile, AFailureIsToldByItsKind)
{
    Scratch in;
    ASSERT_FALSE(in.path.empty());
    { std::ofstream(in / "plain") << "x"; }
    { std::ofstream(in / "private") << "x"; }
    ASSERT_EQ(::chmod((in / "private").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((in / "plain").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((in / "fifo").c_str(), 0600), 0);
    fs::create_directory(in.path / "folder");
    fs::create_symlink(in / "private", in.path / "link");
    using K = OpenFailure::Kind;
    const struct {
        const char* what;
        std::string path;
        bool private_file;
        K kind;
        int error;
        std::string why;
    } cases[] = {
        {"nothing there", in / "none", false, K::os_error, ENOENT, "No such file or directory"},
        {"a path through a file", in / "plain/x", false, K::os_error, ENOTDIR, "Not a directory"},
        {"a folder", in / "folder", false, K::directory, 0, "is a directory"},
        {"a FIFO", in / "fifo", false, K::not_regular, 0, "is not a regular file"},
        {"a file", in / "plain", false, K::none, 0, ""},
        {"a private file through a link", in / "link", true, K::not_private, 0, "is a symbolic link"},
        {"a private file open to others", in / "plain", true, K::not_private, 0, "is open to other users (mode 0644)"},
        {"a private file missing", in / "none", true, K::os_error, ENOENT, "No such file or directory"},
        {"a private file", in / "private", true, K::none, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        OpenFailure failure{K::os_error, -1};
        std::FILE* f = c.private_file ? open_private_file(c.path, &why, &failure) : open_regular_file(c.path, &why, &failure);
        EXPECT_EQ(f != nullptr, c.kind == K::none);
        if (f) {
            std::fclose(f);
            continue;
        }
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(why, c.why);
    }
}

} // namespace
