#include "host/options/debug_ini.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

DebugIni read_ini(const std::string& text)
{
    std::istringstream in(text);
    return debug_ini_read(in);
}

TEST(DebugIni, KeysTrimmingAndLastLineWins)
{
    DebugIni ini = read_ini("# comment without equals sign\n"
                        "\t port\t= 7\n"
                        "target_fps = 55.5\n"
                        "target_fps = 50.0 \t\r\n"
                        "pacing =   accurate  \n"
                        "interlace_display=raw\n"
                        "other = 3\n"
                        "pacing key with = inside value = x\n");
    EXPECT_TRUE(ini.exists);
    EXPECT_EQ(ini.port, 7);
    EXPECT_DOUBLE_EQ(ini.target_fps, 50.0);
    EXPECT_TRUE(ini.pacing_given);
    EXPECT_EQ(ini.pacing, "accurate");
    EXPECT_EQ(ini.interlace_display, "raw");
    EXPECT_TRUE(ini.warnings.empty());
}

TEST(DebugIni, OverLongLineIsRefusedWholeWithAWarning)
{
    std::string long_line = "pacing=" + std::string(DEBUG_INI_LINE_MAX, 'a');
    DebugIni ini = read_ini("pacing=fiber\n" + long_line + "\n");
    EXPECT_EQ(ini.pacing, "fiber");
    ASSERT_EQ(ini.warnings.size(), 1u);
    EXPECT_EQ(ini.warnings[0], "[debug.ini] line 2 is longer than 255 bytes; ignored\n");
}

TEST(DebugIni, MissingFileDoesNotExist)
{
    DebugIni ini = debug_ini_load("/nonexistent-folder-for-korvrun-tests/debug.ini");
    EXPECT_FALSE(ini.exists);
    EXPECT_FALSE(ini.pacing_given);
}

} // namespace
