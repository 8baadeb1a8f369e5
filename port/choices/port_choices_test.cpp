/*
 * Runs the choices code against real files in a temporary folder that the fixture names through
 * GENESIS_USER_DIR. Tests either write raw text and look at what the getters return, or set
 * choices and compare the file byte for byte. Because the table lives for the whole process,
 * port_ini_reset() plays the part of a new launch: after it, the next call reads the file again.
 * Messages are checked by capturing stderr around the call that should print them.
 */
#include "port/choices/port_choices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "platform/file_kinds_test_support.h"

namespace {

class PortChoicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char pattern[] = "/tmp/kv-port-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        // Drops whatever the process loaded before, so the first call in the test reads from the
        // new folder.
        port_ini_reset();
    }
    void TearDown() override
    {
        unsetenv("GENESIS_USER_DIR");
        port_ini_reset();
        std::filesystem::remove_all(dir_);
    }
    std::string path() const { return dir_ + "/kv-port.ini"; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the code under test opens it.
    void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(PortChoicesTest, ReadsLinesAsTheParserSeesThem)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value; // null: the line gives no entry
    };
    // Spaces around '=' are optional, a value ends at the first space, and the 20 digits are cut
    // to 15. A capital or a digit in the key, a missing value or a missing key makes the whole
    // line give nothing.
    const Case cases[] = {
        {"hd_map = off", "hd_map", "off"},
        {"hd_map=off", "hd_map", "off"},
        {"   enemy_battles   =   4x", "enemy_battles", "4x"},
        {"language = en us", "language", "en"},
        {"campaign_start = 12345678901234567890", "campaign_start", "123456789012345"},
        {"Hd_map = on", "hd_map", nullptr},
        {"hd_map2 = on", "hd_map", nullptr},
        {"hd_map =", "hd_map", nullptr},
        {"# hd_map = on", "hd_map", nullptr},
        {"= on", "on", nullptr},
    };
    for (const Case& c : cases) {
        // Without this the loaded flag would stay set and every case after the first would be
        // answered from the first file.
        port_ini_reset();
        write(std::string(c.line) + "\n");
        const char* got = port_ini_get(c.key);
        if (c.value) {
            ASSERT_NE(got, nullptr) << c.line;
            EXPECT_STREQ(got, c.value) << c.line;
        } else {
            EXPECT_EQ(got, nullptr) << c.line;
        }
    }
}

TEST_F(PortChoicesTest, SetRewritesTheWholeFileAndDropsUnreadableLines)
{
    // hd_map takes the first slot and language the second; "fr" overwrites "de" in that slot, and
    // Bad_Key fails at its capital. That fixes the order of the lines expected below.
    write("# comment\nhd_map = off\nBad_Key = 1\nlanguage = de\nlanguage = fr\n");
    EXPECT_STREQ(port_ini_get("language"), "fr") << "a repeated key replaces the earlier entry";
    port_ini_set("language", "it");
    port_ini_set("fast_enemy_turn", "a_value_longer_than_fifteen");
    // The value ends at the newline, so the text after it neither reaches the file nor changes
    // language, which stays "it".
    port_ini_set("hd_map", "on\nlanguage = xx");
    EXPECT_EQ(read(), "# Korvantis port: choices kept between launches\n"
                      "hd_map = on\n"
                      "language = it\n"
                      "fast_enemy_turn = a_value_longer_\n");
    // Forces a read from disk, which shows that the cut value survives a round trip.
    port_ini_reset();
    EXPECT_STREQ(port_ini_get("fast_enemy_turn"), "a_value_longer_");
}

TEST_F(PortChoicesTest, NinthKeyIsKeptOutAndTheEightStay)
{
    const char* keys[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const char* k : keys)
        port_ini_set(k, "1");
    testing::internal::CaptureStderr();
    port_ini_set("ninth", "1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[KVS] cannot keep ninth: all 8 choices are taken\n");
    EXPECT_EQ(port_ini_get("ninth"), nullptr);
    // An existing key is found before the check for room, so a full table can still be changed.
    port_ini_set("d", "2");
    EXPECT_EQ(read(), "# Korvantis port: choices kept between launches\n"
                      "a = 1\nb = 1\nc = 1\nd = 2\ne = 1\nf = 1\ng = 1\nh = 1\n")
        << "changing one of the eight rewrites all eight, in their order";
    port_ini_reset();
    for (const char* k : keys)
        EXPECT_NE(port_ini_get(k), nullptr) << k;
    EXPECT_STREQ(port_ini_get("d"), "2");
    EXPECT_EQ(port_ini_get("ninth"), nullptr);
}

TEST_F(PortChoicesTest, RepeatedKeysNeverFillTheTable)
{
    // A file that names one key many times still leaves room for every other choice.
    std::string text;
    // The last line has i = 19, which is odd, so "on" is the value that must remain. The 20 lines
    // are more than the 8 slots, yet they take just one.
    for (int i = 0; i < 20; ++i)
        text += "hd_map = " + std::string(i % 2 ? "on" : "off") + "\n";
    text += "language = de\n";
    write(text);
    EXPECT_STREQ(port_ini_get("hd_map"), "on");
    EXPECT_STREQ(port_ini_get("language"), "de");
    // Needs a third slot, which would not be there if the repeated lines had each taken one.
    port_ini_set("campaign_start", "1942");
    port_ini_reset();
    EXPECT_STREQ(port_ini_get("campaign_start"), "1942");

    // Nine different keys in the file: the ninth is reported when reading.
    port_ini_reset();
    write("a = 1\nb = 1\nc = 1\nd = 1\ne = 1\nf = 1\ng = 1\nh = 1\nninth = 1\n");
    testing::internal::CaptureStderr();
    port_ini_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[KVS] " + path() + " holds more than 8 choices; ignoring ninth\n");
    EXPECT_EQ(port_ini_get("ninth"), nullptr);
}

TEST_F(PortChoicesTest, LongLineIsReadAsTwoLines)
{
    // 127 characters fill the first read; the rest of the line is read as a line of its own.
    std::string line = "hd_map = on" + std::string(116, ' ') + "language = pl\n";
    ASSERT_EQ(line.size(), 127u + 14u);
    write(line);
    EXPECT_STREQ(port_ini_get("hd_map"), "on");
    EXPECT_STREQ(port_ini_get("language"), "pl");
}

TEST_F(PortChoicesTest, MissingFileGivesNoChoicesAndUnwritablePathIsReported)
{
    EXPECT_EQ(port_ini_get("hd_map"), nullptr);
    port_ini_reset();
    // The parent folder does not exist, so the load finds no file and the write fails with the
    // system's "No such file or directory".
    setenv("GENESIS_USER_DIR", (dir_ + "/missing/folder").c_str(), 1);
    testing::internal::CaptureStderr();
    port_ini_set("hd_map", "off");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[KVS] cannot write " + dir_ + "/missing/folder/kv-port.ini: No such file or directory\n");
    // The table is changed before the write and stays marked as loaded, so the failed write does
    // not undo the choice.
    EXPECT_STREQ(port_ini_get("hd_map"), "off") << "the choice stays in memory";
}

// A FIFO or a folder in the file's place is named and never waited on; the choices stay the
// defaults and the next choice made replaces it with the file.
TEST_F(PortChoicesTest, NotAFileInItsPlaceIsNamedAndNeverWaitedOn)
{
    for (const std::string kind : {"FIFO", "folder"}) {
        // Clears what the previous round left, since neither mkfifo nor create_directory would
        // replace it with the other kind.
        std::filesystem::remove_all(path());
        if (kind == "FIFO")
            ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
        else
            std::filesystem::create_directory(path());
        port_ini_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(port_ini_get("hd_map"), nullptr) << kind;
        const std::string what = kind == "FIFO" ? "is not a regular file" : "is a directory";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[KVS] ignoring " + path() + ": it " + what + "\n") << kind;
    }
    // The loop ends with a folder in place; this part needs a FIFO there instead.
    std::filesystem::remove_all(path());
    ::mkfifo(path().c_str(), 0600);
    port_ini_reset();
    testing::internal::CaptureStderr();
    port_ini_set("hd_map", "on");
    // Ends the capture and discards the text: the set loads first, and that load names the FIFO as
    // in the loop above.
    testing::internal::GetCapturedStderr();
    // Opening a FIFO to read would wait for a writer, so getting the text back also shows that a
    // regular file has taken its place.
    EXPECT_EQ(read(), "# Korvantis port: choices kept between launches\nhd_map = on\n");
}

// kv-port.ini is read up to 33024 bytes (256 lines of 127 characters with CR LF): a larger file,
// a sparse one of gigabytes too, is refused at once, named with the limit, and gives no choices.
TEST_F(PortChoicesTest, AFileLargerThanTheLimitIsNotRead)
{
    const std::string head = "# Korvantis port: choices kept between launches\nhd_map = off\nlanguage = de\n";
    struct Case {
        const char* name;
        bool sparse; // else blank lines after the choices
        off_t size;
        bool read;
    } cases[] = {
        {"the choices and blank lines up to the limit", false, 33024, true},
        {"a byte more", false, 33025, false},
        {"a sparse file a byte over", true, 33025, false},
        {"a sparse file of 4 GiB", true, off_t(4) << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file_of_size(path(), head, c.size, c.sparse));
        port_ini_reset();
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        port_ini_load();
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string said = testing::internal::GetCapturedStderr();
        // Reading 4 GiB through takes seconds to over a minute; the refusal reads 33 KB.
        EXPECT_LT(took, std::chrono::seconds(2));
        if (c.read) {
            EXPECT_EQ(said, "");
            EXPECT_STREQ(port_ini_get("hd_map"), "off");
            EXPECT_STREQ(port_ini_get("language"), "de");
        } else {
            EXPECT_EQ(said, "[KVS] ignoring " + path() + ": it is larger than 33024 bytes\n");
            // The refused file still counts as loaded, so these gets look in the empty table and
            // do not open it again.
            EXPECT_EQ(port_ini_get("hd_map"), nullptr);
            EXPECT_EQ(port_ini_get("language"), nullptr);
        }
    }
}

TEST_F(PortChoicesTest, PathFollowsTheUserFolder)
{
    EXPECT_EQ(port_user_path("x.bin"), dir_ + "/x.bin");
    setenv("GENESIS_USER_DIR", "", 1);
    EXPECT_EQ(port_user_path("x.bin"), "x.bin");
    unsetenv("GENESIS_USER_DIR");
    EXPECT_EQ(port_user_path("x.bin"), "x.bin");
    // 1100 characters, the slash and "x.bin" make 1106, over the limit of 1023.
    setenv("GENESIS_USER_DIR", std::string(1100, 'a').c_str(), 1);
    EXPECT_EQ(port_user_path("x.bin"), "") << "a path beyond 1,023 characters is refused";
}

} // namespace
