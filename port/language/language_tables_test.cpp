/*
 * Writes small language tables into the image and checks parsing, switching, refusal and the
 * choice of language. write_table lays down original texts, header, entries and patch lists in the
 * order the parser reads them, and TableShape lets a test spoil one value. The fixture resets the
 * language state around each test, since language_init reads a table only once, and replaces the
 * system's locales with a list the test fills. Results are judged by the bytes in rom_image and
 * work_ram as well as by the accessors.
 */
#include "port/language/language_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "port/choices/port_choices.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t TABLE = 0x102000;
constexpr uint32_t NAME_TARGET = 0x103000;
constexpr uint32_t PLAIN_DE = 0x104000;
constexpr uint32_t PLAIN_JP = 0x104100;
constexpr uint32_t ARMY_NAME = 0xC810;    // inside ArmyRecords
constexpr uint32_t CAMPAIGN_NAME = 0xCCF8; // the last 8 bytes of the second range

// Lives outside the fixture because language_preferred_locales is a plain function pointer, so the
// lambda assigned to it cannot capture anything.
std::vector<std::string> locales;

// Builds a table image: en (unpatched), de and jp, each with a kind-1/2 name and a plain patch.
class TableWriter {
public:
    explicit TableWriter(uint32_t at) : at_(at) {}
    void w8(uint8_t v) { rom_image[at_++] = v; }
    void w16(uint16_t v) { w8(uint8_t(v >> 8)), w8(uint8_t(v)); }
    void w32(uint32_t v) { w16(uint16_t(v >> 16)), w16(uint16_t(v)); }
    void bytes(const char* text, uint16_t length)
    {
        for (uint16_t i = 0; i < length; ++i)
            w8(uint8_t(text[i]));
        // The pad byte is not zero, so a parser that failed to skip it would take 0xEE000000 for
        // the next target instead of the terminator.
        if (length & 1)
            w8(0xEE);
    }
    void patch(uint32_t target, uint16_t kind, const char* text, uint16_t length)
    {
        w32(target), w16(length), w16(kind), bytes(text, length);
    }
    uint32_t at_;
};

// Stores the high byte first, as TableWriter does, but at a fixed address without moving a cursor.
void put32(uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        rom_image[at + uint32_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The defaults form a valid table of three languages. The length applies only to the name patches
// of "de"; those of "jp" stay at 8.
struct TableShape {
    uint16_t count = 3;
    uint16_t name_kind_length = 8;
    uint32_t item_text = 0x105000;
    uint32_t jp_name_text = 0x105030;
};

void write_table(const TableShape& shape)
{
    // Removes what an earlier table or applied patch left between 0x100000 and 0x10FFFF.
    std::memset(rom_image + 0x100000, 0, 0x10000);
    put32(LANGUAGE_TABLE_POINTER, TABLE);
    std::memcpy(rom_image + NAME_TARGET, "ALPHA   ", 8);
    std::memcpy(rom_image + PLAIN_DE, "xyz", 3);
    std::memcpy(rom_image + PLAIN_JP, "pq", 2);
    TableWriter t(TABLE);
    t.w16(shape.count), t.w16(0), t.w32(shape.item_text);
    const char* codes[3] = {"en", "de", "jp"};
    uint32_t names[3] = {0x105010, 0x105020, shape.jp_name_text};
    // The remainder keeps a count of 9 inside the three-element arrays; codes then simply repeat.
    for (uint16_t i = 0; i < shape.count; ++i)
        t.w8(uint8_t(codes[i % 3][0])), t.w8(uint8_t(codes[i % 3][1])), t.w16(0), t.w32(names[i % 3]);
    // Starts at 1 because the first language is the unpatched image. Each list closes with a zero
    // long.
    for (uint16_t i = 1; i < shape.count; ++i) {
        if (i % 3 == 1) {
            t.patch(NAME_TARGET, 1, "ALFA    ", shape.name_kind_length);
            t.patch(PLAIN_DE, 0, "XYZ", 3);
        } else {
            t.patch(NAME_TARGET, 2, "ARUFA   ", 8);
            t.patch(PLAIN_JP, 0, "PQ", 2);
        }
        t.w32(0);
    }
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kv-lang-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        unsetenv("KV_LANG");
        port_ini_reset();
        m68k_state_reset();
        // Clears table_read; without this, language_init would return at once in every test after
        // the first.
        language_reset();
        locales.clear();
        language_preferred_locales = [] { return locales; };
    }
    void TearDown() override
    {
        language_reset();
        std::memset(rom_image + 0x100000, 0, 0x10000);
        unsetenv("GENESIS_USER_DIR");
        unsetenv("KV_LANG");
        port_ini_reset();
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(LanguageTest, ApplyAndRestoreRoundTrip)
{
    write_table({});
    // Taken before anything is patched, for the byte-by-byte comparison after the return to
    // language 0.
    std::vector<uint8_t> original(rom_image + 0x100000, rom_image + 0x110000);
    language_init();
    ASSERT_EQ(language_count(), 3);
    EXPECT_EQ(language_current(), 0);
    EXPECT_EQ(language_item_text(), 0x105000u);
    EXPECT_EQ(language_name_text(2), 0x105030u);
    EXPECT_STREQ(language_code(1), "de");
    // One copy in each scanned RAM range; the second fits only in the last window, at offset 0xF8.
    std::memcpy(work_ram + ARMY_NAME, "ALPHA   ", 8);
    std::memcpy(work_ram + CAMPAIGN_NAME, "ALPHA   ", 8);

    language_apply(1);
    EXPECT_EQ(std::memcmp(rom_image + NAME_TARGET, "ALFA    ", 8), 0);
    EXPECT_EQ(std::memcmp(rom_image + PLAIN_DE, "XYZ", 3), 0);
    EXPECT_EQ(std::memcmp(work_ram + ARMY_NAME, "ALFA    ", 8), 0);

    language_apply(2); // jp restores de's plain patch
    EXPECT_EQ(std::memcmp(rom_image + NAME_TARGET, "ARUFA   ", 8), 0);
    EXPECT_EQ(std::memcmp(rom_image + PLAIN_DE, "xyz", 3), 0);
    EXPECT_EQ(std::memcmp(rom_image + PLAIN_JP, "PQ", 2), 0);
    EXPECT_EQ(std::memcmp(work_ram + ARMY_NAME, "ARUFA   ", 8), 0);
    EXPECT_EQ(std::memcmp(work_ram + CAMPAIGN_NAME, "ARUFA   ", 8), 0);

    language_apply(0);
    // Comparing the whole area also catches a stray write outside the patch targets.
    EXPECT_EQ(std::vector<uint8_t>(rom_image + 0x100000, rom_image + 0x110000), original);
    EXPECT_EQ(std::memcmp(work_ram + ARMY_NAME, "ALPHA   ", 8), 0);
    EXPECT_EQ(std::memcmp(work_ram + CAMPAIGN_NAME, "ALPHA   ", 8), 0);
    EXPECT_EQ(language_current(), 0);
}

TEST_F(LanguageTest, InconsistentTablesSwitchLanguagesOff)
{
    struct Case {
        const char* what;
        TableShape shape;
    };
    TableShape count1, count9, short_name, bad_item, bad_name;
    // The accepted counts run from 2 to LANGUAGE_MAX, so 1 and 9 lie just outside.
    count1.count = 1;
    count9.count = 9;
    short_name.name_kind_length = 6;
    // This address is below LANGUAGE_DATA_START, while the name address below equals the exclusive
    // end.
    bad_item.item_text = 0x101000;
    bad_name.jp_name_text = 0x200000;
    for (const Case& c : {Case{"count 1", count1}, Case{"count 9", count9}, Case{"kind 1 of length 6", short_name},
                          Case{"item text outside", bad_item}, Case{"name text outside", bad_name}}) {
        SCOPED_TRACE(c.what);
        language_reset();
        write_table(c.shape);
        std::vector<uint8_t> before(rom_image + 0x100000, rom_image + 0x110000);
        // Asking for "de" gives the image comparison its force: had the table been accepted, its
        // patches would show.
        setenv("KV_LANG", "de", 1);
        language_init();
        EXPECT_EQ(language_count(), 0);
        EXPECT_EQ(std::vector<uint8_t>(rom_image + 0x100000, rom_image + 0x110000), before);
    }
    language_reset();
    write_table({});
    // 0x1FFFFC + 8 = 0x200004, four bytes beyond the end.
    put32(LANGUAGE_TABLE_POINTER, 0x1FFFFC); // the table header would run past the area
    language_init();
    EXPECT_EQ(language_count(), 0);
}

TEST_F(LanguageTest, PatchListRunningPastTheAreaIsRefused)
{
    std::memset(rom_image + 0x100000, 0, 0x10000);
    Language language;
    TableWriter t(0x1FFFF0);
    // 0x1FFFFE + 4 = 0x200002 fails on the target alone, as the data would end at 0x1FFFFC.
    t.w32(0x1FFFFE), t.w16(4), t.w16(0); // target + length above $200000
    EXPECT_EQ(language_parse_patch_list(language, 0x1FFFF0), 0u);
    // TearDown clears only up to 0x10FFFF, so this test has to clean its own bytes.
    for (uint32_t i = 0x1FFFF0; i < 0x200000; ++i)
        rom_image[i] = 0;
}

TEST_F(LanguageTest, ChoosingTheLanguage)
{
    struct Case {
        const char* env;   // nullptr: unset
        const char* stored; // nullptr: no choice
        std::vector<std::string> system;
        int index;
        const char* system_log; // nullptr: no system line
    };
    // The first four rows settle on the variable or the stored choice, even when its code is
    // unknown, and must not log a system line. The rest leave both unset and go by the locales:
    // "ja" is matched as "jp", unknown codes are passed over, and an empty list ends at language 0
    // with the line still logged.
    const Case cases[] = {
        {"de", "jp", {"jp"}, 1, nullptr},
        {"xx", nullptr, {"de"}, 0, nullptr},
        {"", "jp", {"de"}, 2, nullptr},
        {nullptr, "fr", {"de"}, 0, nullptr},
        {nullptr, nullptr, {"ja"}, 2, "jp"},
        {nullptr, nullptr, {"fr"}, 0, "en"},
        {nullptr, nullptr, {"fr", "de", "jp"}, 1, "de"},
        {nullptr, nullptr, {"en", "de"}, 0, "en"},
        {nullptr, nullptr, {}, 0, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "-") + "/" + (c.stored ? c.stored : "-"));
        language_reset();
        write_table({});
        if (c.env)
            setenv("KV_LANG", c.env, 1);
        else
            unsetenv("KV_LANG");
        std::filesystem::remove_all(dir_ + "/");
        std::filesystem::create_directories(dir_);
        port_ini_reset();
        if (c.stored)
            port_ini_set("language", c.stored);
        locales = c.system;
        testing::internal::CaptureStderr();
        language_init();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(language_current(), c.index);
        if (c.system_log)
            EXPECT_NE(err.find(std::string("[KVS] Language from the system: ") + c.system_log + "\n"), std::string::npos)
                << err;
        else
            EXPECT_EQ(err.find("from the system"), std::string::npos) << err;
        // Four letters are enough to tell the three names apart.
        EXPECT_EQ(std::memcmp(rom_image + NAME_TARGET, c.index == 1 ? "ALFA" : c.index == 2 ? "ARUF" : "ALPH", 4), 0);
        // Puts the original bytes back while the patches are still known; language_reset would
        // forget them.
        language_apply(0);
    }
}

} // namespace
