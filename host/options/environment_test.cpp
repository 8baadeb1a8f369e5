/*
 * Checks how environment values become a RunnerEnvironment. The read helper stands a map in for
 * the process environment, so the tests neither change real variables nor depend on them, and a
 * name left out of the map counts as unset. The tests cover the folder and descriptor rules, the
 * defaults, and then two mixed sets of values that take opposite sides of the same limits.
 */
#include "host/options/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

RunnerEnvironment read(const std::map<std::string, std::string>& vars)
{
    // The returned pointer belongs to the map's string, which outlives the call. The record keeps
    // text as std::string copies, so it can be used after a temporary map is gone.
    return read_runner_environment([&](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    });
}

TEST(RunnerEnvironment, UserFolderRules)
{
    // "C:" passes with no slash after the colon, while "1:" fails because a drive must begin with
    // a letter.
    struct {
        const char* value;
        bool ok;
        const char* folder;
    } cases[] = {
        {"", true, ""},          {"/home/p", true, "/home/p/"}, {"\\srv", true, "\\srv/"},
        {"C:", true, "C:/"},     {"relative/dir", false, ""},   {"1:", false, ""},
        {".", false, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty to prove that the function clears it, on refusal as well.
        std::string out = "x";
        EXPECT_EQ(user_dir_from_value(c.value, out), c.ok) << c.value;
        EXPECT_EQ(out, c.folder) << c.value;
    }
    std::string out;
    EXPECT_TRUE(user_dir_from_value(nullptr, out));
    // "/" plus 509 letters is 510 bytes, exactly USER_DIR_MAX; the next call passes 511 and is
    // refused.
    EXPECT_TRUE(user_dir_from_value(("/" + std::string(USER_DIR_MAX - 1, 'd')).c_str(), out));
    EXPECT_FALSE(user_dir_from_value(("/" + std::string(USER_DIR_MAX, 'd')).c_str(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(read({{"GENESIS_USER_DIR", "rel"}}).user_dir_bad);
    EXPECT_EQ(data_folder_file("", "/opt/k/", "settings.ini"), "/opt/k/settings.ini");
    EXPECT_EQ(data_folder_file("/u/", "/opt/k/", "settings.ini"), "/u/settings.ini");
}

// The launcher's lock descriptor: a plain decimal number that fits a descriptor, else none.
TEST(RunnerEnvironment, UserDirLockDescriptor)
{
    // 2147483647 is the largest int and one more gives -1. The last value is 2^64 + 7, which would
    // come out as descriptor 7 if the sum wrapped instead of being refused.
    const struct {
        const char* value;
        int fd;
    } cases[] = {{"7", 7},    {"0", 0},           {"2147483647", 2147483647}, {"2147483648", -1},
                 {"-1", -1},  {"", -1},           {"7x", -1},                 {" 7", -1},
                 {"0x7", -1}, {"18446744073709551623", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(read({{"GENESIS_USER_DIR_LOCK_FD", c.value}}).user_dir_lock_fd, c.fd) << '"' << c.value << '"';
    EXPECT_EQ(read({}).user_dir_lock_fd, -1);
}

TEST(RunnerEnvironment, DefaultsWhenNothingIsSet)
{
    RunnerEnvironment e = read({});
    EXPECT_FALSE(e.user_dir_bad);
    EXPECT_EQ(e.hd_scale, 4);
    EXPECT_FALSE(e.hd_scale_given);
    EXPECT_FALSE(e.hd_margin.has_value());
    EXPECT_FALSE(e.internal_scale_set);
    EXPECT_EQ(e.screen, ScreenModel::raw);
    EXPECT_DOUBLE_EQ(e.ff_ceiling, 128.0);
    EXPECT_FALSE(e.yield_log);
    EXPECT_FALSE(e.start_hidden);
}

TEST(RunnerEnvironment, ValuesAndTheirClamps)
{
    // Mostly values past a limit: 3 is no valid scale, 100 is cut to 48, 65 is over 64 and 0.5 is
    // under 1. HNX_SCRIPT is empty on purpose, since being set is enough, and "yes" is on because
    // it does not begin with "0".
    RunnerEnvironment e = read({{"GENESIS_HD_SCALE", "3"}, {"GENESIS_HD_MARGIN", "100"},
                                {"GENESIS_INTERNAL_SCALE", "65"}, {"GENESIS_SCREEN", "trinitron"},
                                {"GENESIS_FF_MAX", "0.5"}, {"GENESIS_ENGINE_WORKERS", "off"}, {"HNX_SCRIPT", ""},
                                {"HNX_TEST_HIDDEN", "1"}, {"GENESIS_YIELD_LOG", "1"}, {"GENESIS_RUN_DONE", "0"},
                                {"GENESIS_HOST_TIMING_DUMP", "yes"}, {"SDL_RENDER_DRIVER", "software"}});
    EXPECT_TRUE(e.hd_scale_given);
    EXPECT_EQ(e.hd_scale, 0);
    EXPECT_EQ(e.hd_margin, 48);
    EXPECT_TRUE(e.internal_scale_set);
    EXPECT_FALSE(e.internal_scale.has_value());
    EXPECT_EQ(e.screen, ScreenModel::trinitron);
    EXPECT_EQ(e.screen_name, "trinitron");
    EXPECT_DOUBLE_EQ(e.ff_ceiling, 128.0);
    EXPECT_TRUE(e.engine_workers_off);
    EXPECT_TRUE(e.start_hidden);
    EXPECT_TRUE(e.yield_log);
    EXPECT_EQ(yield_log_path(e, "/data/"), "/data/yield_log_native.log");
    EXPECT_FALSE(e.run_done);
    EXPECT_TRUE(e.host_timing_dump);
    EXPECT_TRUE(e.sdl_render_driver_set);

    // The other side: -5 is raised to 0, "CRT" fails on its capitals, and a yield-log value other
    // than "1" is used as the path.
    RunnerEnvironment f = read({{"GENESIS_HD_SCALE", "2"}, {"GENESIS_HD_MARGIN", "-5"},
                                {"GENESIS_INTERNAL_SCALE", "8"}, {"GENESIS_SCREEN", "CRT"},
                                {"GENESIS_FF_MAX", "2"}, {"GENESIS_YIELD_LOG", "/tmp/y.log"},
                                {"GENESIS_ENGINE_WORKERS", "2"}});
    EXPECT_EQ(f.hd_scale, 2);
    EXPECT_EQ(f.hd_margin, 0);
    EXPECT_EQ(f.internal_scale, 8);
    EXPECT_EQ(f.screen, ScreenModel::raw);
    EXPECT_DOUBLE_EQ(f.ff_ceiling, 2.0);
    EXPECT_EQ(yield_log_path(f, "/data/"), "/tmp/y.log");
    EXPECT_FALSE(f.engine_workers_off);
    EXPECT_FALSE(f.start_hidden);

    // A lenient reading would give 4 here; the strict one refuses the whole text.
    EXPECT_FALSE(read({{"GENESIS_INTERNAL_SCALE", "4x"}}).internal_scale.has_value());
    EXPECT_EQ(read({{"GENESIS_ENGINE_WORKERS", "0"}}).engine_workers_off, true);
}

} // namespace
