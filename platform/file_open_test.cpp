#include "platform/file_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stdlib.h>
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

} // namespace
