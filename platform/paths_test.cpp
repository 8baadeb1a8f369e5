/*
 * Checks against the real file system that the running test's own folder is found and ends in a
 * slash.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PlatformPaths, ExecutableDirIsAnExistingFolderWithSlash)
{
    std::string dir = platform_executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}
