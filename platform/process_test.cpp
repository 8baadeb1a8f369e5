#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(PlatformProcess, ExitStatusIsReturned)
{
    const std::string sh = platform_find_program("sh");
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(sh[0], '/');
    for (int code : {0, 1, 42}) {
        pid_t pid = -1;
        ASSERT_EQ(platform_spawn({sh, "-c", "exit " + std::to_string(code)}, {}, &pid), 0);
        EXPECT_EQ(platform_wait_exit(pid), code);
    }
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn({sh, "-c", "kill -9 $$"}, {}, &pid), 0);
    EXPECT_EQ(platform_wait_exit(pid), -1) << "ended by a signal";
}

TEST(PlatformProcess, ArgumentsArriveUnchangedWithoutAShell)
{
    const std::string sh = platform_find_program("sh");
    std::string out;
    bool truncated = true;
    int code = -1;
    // Each argument is printed on its own line: nothing is split, expanded or quoted.
    ASSERT_TRUE(platform_run_capture({sh, "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh",
                                      "two words", "", "$HOME", "a\"b\\"},
                                     1000, &out, &truncated, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(out, "[two words]\n[]\n[$HOME]\n[a\"b\\]\n");

    ASSERT_TRUE(platform_run_capture({sh, "-c", "printf 0123456789"}, 4, &out, &truncated, &code));
    EXPECT_EQ(out, "0123");
    EXPECT_TRUE(truncated);
}

TEST(PlatformProcess, RefusesRelativeOrMissingPrograms)
{
    pid_t pid = -1;
    EXPECT_EQ(platform_spawn({"sh", "-c", "true"}, {}, &pid), EINVAL);
    EXPECT_EQ(platform_spawn({}, {}, &pid), EINVAL);
    EXPECT_EQ(platform_spawn({"/nonexistent/program"}, {}, &pid), ENOENT);
    EXPECT_EQ(platform_find_program("no-such-program-korv"), "");
    EXPECT_EQ(platform_find_program("bin/sh"), "");
}
