/*
 * Checks the debug.ini reader at two levels. The parsing rules run on strings through read_ini,
 * with no file involved, while the size limit and the missing file go through debug_ini_load and
 * real paths. Warnings are compared as whole texts, so a change of wording in the reader must be
 * matched here.
 */
#include "host/options/debug_ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file_kinds_test_support.h"

namespace {

DebugIni read_ini(const std::string& text)
{
    std::istringstream in(text);
    return debug_ini_read(in);
}

TEST(DebugIni, KeysTrimmingAndLastLineWins)
{
    // The second target_fps ends in blanks and CR, which would show up if trimming failed. The
    // last line splits at its first "=", giving the key "pacing key with", so pacing stays
    // "accurate".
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
    // 7 bytes of "pacing=" plus 255 make 262, over the limit of 255.
    std::string long_line = "pacing=" + std::string(DEBUG_INI_LINE_MAX, 'a');
    DebugIni ini = read_ini("pacing=fiber\n" + long_line + "\n");
    EXPECT_EQ(ini.pacing, "fiber");
    ASSERT_EQ(ini.warnings.size(), 1u);
    EXPECT_EQ(ini.warnings[0], "[debug.ini] line 2 is longer than 255 bytes; ignored\n");
}

// debug.ini is read up to 65792 bytes (256 lines of the longest, 257 bytes with CR LF): a longer
// file is named with the limit and changes nothing, as if it were not there.
TEST(DebugIni, AFileLargerThanTheLimitIsNotRead)
{
    const std::string head = "target_fps = 50.0\n";
    // 256 * 257 = 65792 is the last size read. off_t(4) is widened before the shift, because 4 <<
    // 30 does not fit a 32-bit int.
    struct Case {
        const char* name;
        bool sparse; // else blank lines after the key
        off_t size;
        bool read;
    } cases[] = {
        {"the key and blank lines up to the limit", false, 65792, true},
        {"a byte more", false, 65793, false},
        {"a sparse file a byte over", true, 65793, false},
        {"a sparse file of 4 GiB", true, off_t(4) << 30, false},
    };
    // A writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/korv_debug_ini_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file_of_size(path, head, c.size, c.sparse));
        const DebugIni ini = debug_ini_load(path);
        EXPECT_EQ(ini.exists, c.read);
        // The key is at the head of each file, so 0.0 shows that nothing was parsed from a refused
        // one.
        EXPECT_DOUBLE_EQ(ini.target_fps, c.read ? 50.0 : 0.0);
        std::vector<std::string> said;
        if (!c.read)
            said.push_back("[debug.ini] " + std::string(path) + " is larger than 65792 bytes; ignored\n");
        EXPECT_EQ(ini.warnings, said);
    }
    std::remove(path);
}

TEST(DebugIni, MissingFileDoesNotExist)
{
    DebugIni ini = debug_ini_load("/nonexistent-folder-for-korvrun-tests/debug.ini");
    EXPECT_FALSE(ini.exists);
    EXPECT_FALSE(ini.pacing_given);
}

} // namespace
