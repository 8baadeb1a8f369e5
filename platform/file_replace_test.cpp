#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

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
