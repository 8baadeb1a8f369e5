/*
 * Checks the settings reader on text held in memory and on real files in /tmp. Table tests feed
 * one small INI text per row and compare both the stored field and the exact warnings, because the
 * two may differ: a field can keep 9 while the warning says 8 is used. The loading tests replace
 * the file with a FIFO, a folder and oversized files to show that nothing is read from them. The
 * last test reads the shipped settings.ini over junk values to prove that it sets each field to
 * its default.
 */
#include "host/settings/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <unistd.h>
#include <vector>

#include "platform/file_kinds_test_support.h"

namespace {

// The framework builds a new fixture for each test, so settings, bindings and warnings start
// fresh. Within one test they carry over: a second read works on the results of the first and adds
// to the same warnings.
struct SettingsFixture : ::testing::Test {
    RunnerSettings s;
    PlayerInputConfig players[INPUT_PLAYERS];
    std::vector<std::string> warnings;
    // Bindings start from the defaults, so a test can tell a key that was ignored (default kept)
    // from one that was cleared (0 or BIND_NONE).
    void SetUp() override { input_default_bindings(players); }
    void read(const std::string& text)
    {
        std::istringstream in(text);
        settings_read(in, s, players, &warnings);
    }
};

// Nothing is read here; the values come from the member initialisers alone. Other tests lean on
// them, for example when a refused line must leave window_scale at 2.
TEST_F(SettingsFixture, DefaultsOfTheRecord)
{
    EXPECT_EQ(s.window_scale, 2);
    EXPECT_EQ(s.fullscreen, 0);
    EXPECT_EQ(s.linear_filter, 0);
    EXPECT_EQ(s.internal_scale, 1);
    EXPECT_EQ(s.integer_scale, 0);
    EXPECT_EQ(s.widescreen, 0);
    EXPECT_EQ(s.widescreen_cells, 8);
    EXPECT_EQ(s.presentation_rate, 0);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.bypass_filter, 0);
    EXPECT_EQ(s.frequency, 48000);
    EXPECT_EQ(s.skip_launcher, 0);
    EXPECT_EQ(s.widescreen_mod_enabled, 0);
    EXPECT_EQ(s.widescreen_mod_aspect, 0);
    EXPECT_EQ(s.rewind_enabled, 1);
    EXPECT_EQ(s.rewind_depth, 60);
    EXPECT_EQ(s.rewind_interval, 6);
    EXPECT_EQ(s.diagnostics_enabled, 1);
}

// Each case: one section, one key line, the field it lands in and the value read.
struct ValueCase {
    const char* section;
    const char* line;
    // A pointer to member lets one loop check any field of the record by row, as fresh.*c.field.
    int32_t RunnerSettings::*field;
    int32_t expected;
};

// Checks what is stored, not what is said: no warnings list is passed, so this also runs the
// reader without one.
TEST_F(SettingsFixture, ValuesAreClampedOrReplacedAsTheTableSays)
{
    // Rows fall into two groups. Fields such as window_scale, linear_filter, volume and depth keep
    // the number as written (-3, 3, 1000), while fullscreen, internal_scale, presentation_rate and
    // frequency get a replacement. The last row shows that a number too large for 32 bits stops at
    // 2147483647 instead of wrapping.
    const ValueCase cases[] = {
        {"video", "window_scale = 5", &RunnerSettings::window_scale, 5},
        {"video", "window_scale = -3", &RunnerSettings::window_scale, -3},
        {"video", "fullscreen = 7", &RunnerSettings::fullscreen, 2},
        {"video", "fullscreen = -1", &RunnerSettings::fullscreen, 0},
        {"video", "fullscreen = 1", &RunnerSettings::fullscreen, 1},
        {"video", "linear_filter = 3", &RunnerSettings::linear_filter, 3},
        {"video", "internal_scale = 65", &RunnerSettings::internal_scale, 1},
        {"video", "internal_scale = 0", &RunnerSettings::internal_scale, 1},
        {"video", "internal_scale = 64", &RunnerSettings::internal_scale, 64},
        {"video", "integer_scale = 1", &RunnerSettings::integer_scale, 1},
        {"video", "widescreen = 2", &RunnerSettings::widescreen, 2},
        {"video", "widescreen_cells = 12", &RunnerSettings::widescreen_cells, 12},
        {"video", "presentation_rate = 60", &RunnerSettings::presentation_rate, 0},
        {"video", "presentation_rate = 144", &RunnerSettings::presentation_rate, 144},
        {"video", "presentation_rate = -1", &RunnerSettings::presentation_rate, -1},
        {"audio", "volume = 40 # quieter", &RunnerSettings::volume, 40},
        {"audio", "volume = loud", &RunnerSettings::volume, 0},
        {"audio", "bypass_filter = 2", &RunnerSettings::bypass_filter, 0},
        {"audio", "bypass_filter = 1", &RunnerSettings::bypass_filter, 1},
        {"audio", "frequency = 22050", &RunnerSettings::frequency, 48000},
        {"audio", "frequency = 32040", &RunnerSettings::frequency, 32040},
        {"audio", "frequency = 44100", &RunnerSettings::frequency, 44100},
        {"launcher", "skip_launcher = 1", &RunnerSettings::skip_launcher, 1},
        {"mods.widescreen", "enabled = 2", &RunnerSettings::widescreen_mod_enabled, 0},
        {"mods.widescreen", "enabled = 1", &RunnerSettings::widescreen_mod_enabled, 1},
        {"mods.widescreen", "aspect = 21:9", &RunnerSettings::widescreen_mod_aspect, 2},
        {"mods.widescreen", "aspect = 4:3", &RunnerSettings::widescreen_mod_aspect, 0},
        {"mods.widescreen", "aspect = 32:9", &RunnerSettings::widescreen_mod_aspect, 3},
        {"rewind", "enabled = 0", &RunnerSettings::rewind_enabled, 0},
        {"rewind", "enabled = 5", &RunnerSettings::rewind_enabled, 1},
        {"rewind", "depth = 1000", &RunnerSettings::rewind_depth, 1000},
        {"rewind", "interval = 3", &RunnerSettings::rewind_interval, 3},
        {"mods.diagnostics", "enabled = 0", &RunnerSettings::diagnostics_enabled, 0},
        {"video", "window_scale = 99999999999999", &RunnerSettings::window_scale, 2147483647},
    };
    for (const auto& c : cases) {
        // A new record for each row keeps one row's value from hiding a later row that stores
        // nothing.
        RunnerSettings fresh;
        std::istringstream in(std::string("[") + c.section + "]\n" + c.line + "\n");
        settings_read(in, fresh, players);
        EXPECT_EQ(fresh.*c.field, c.expected) << c.section << ": " << c.line;
    }
}

TEST_F(SettingsFixture, SectionsCommentsAndUnknownKeys)
{
    // One text with fifteen lines, so that each message can be tied to a line number. The order
    // matters: a good section sits between refused ones, which shows that refusal starts and ends
    // at section lines.
    read("volume = 10\n"                 // outside any section
         "  # comment = 1\n"
         "; other comment\n"
         "[Video]\n"                      // capitalised: not recognised
         "window_scale = 6\n"
         "[video] trailing text\n"
         "\t window_scale\t=\t3 \r\n"
         "unknown_key = 4\n"
         "line without equals\n"
         "[audio\n"                       // no closing bracket: its lines are ignored
         "fullscreen = 1\n"
         "[nonsense]\n"
         "fullscreen = 2\n"
         "[audio]\n"
         "window_scale = 8\n");
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.window_scale, 3);
    EXPECT_EQ(s.fullscreen, 0);
    const std::vector<std::string> expected = {
        "[settings] line 1: \"volume = 10\" is before any section; ignored\n",
        "[settings] line 4: unknown section [Video]; its lines are ignored\n",
        "[settings] line 8: unknown key \"unknown_key\" in [video]; ignored\n",
        "[settings] line 9: \"line without equals\" has no '='; ignored\n",
        "[settings] line 10: \"[audio\" has no closing ']'; its lines are ignored\n",
        "[settings] line 12: unknown section [nonsense]; its lines are ignored\n",
        "[settings] line 15: unknown key \"window_scale\" in [audio]; ignored\n",
    };
    EXPECT_EQ(warnings, expected);
}

TEST_F(SettingsFixture, PlayerSectionsBindKeysAndPads)
{
    // Mixes accepted and refused bindings for one player, then tries the last valid player section
    // and the first one past it.
    read("[input.p2]\n"
         "device = 3\n"
         "pad_type = 1\n"
         "deadzone = 150\n"
         "key.Up = 82\n"
         "key.down = 81\n"                // lower-case binding name: ignored
         "key.Nope = 5\n"
         "pad.A = button:7\n"
         "pad.B = axis:2:-\n"
         "pad.C = axis:5\n"
         "pad.Start = nonsense\n"
         "[input.p6]\n"
         "key.Mode = 42\n"
         "[input.p7]\n"
         "key.Mode = 43\n");
    const PlayerInputConfig& p2 = players[1];
    EXPECT_EQ(p2.device, 3);
    EXPECT_EQ(p2.pad_type, 1);
    // The raw number stays in the field although the warning below says that 100 is used.
    EXPECT_EQ(p2.deadzone, 150);
    EXPECT_EQ(p2.keys[0], 82);
    // The name "down" differs from "Down" only in case, and that is enough to make it an unknown
    // key that changes nothing.
    EXPECT_EQ(p2.keys[1], 14);  // default kept
    // Index 4 is the place of A in the binding order, followed by B, C and Start at 5, 6 and 7.
    EXPECT_EQ(p2.pad[4].kind, BIND_BUTTON);
    EXPECT_EQ(p2.pad[4].number, 7);
    EXPECT_EQ(p2.pad[5].kind, BIND_AXIS);
    EXPECT_EQ(p2.pad[5].number, 2);
    EXPECT_EQ(p2.pad[5].sign, -1);
    EXPECT_EQ(p2.pad[6].kind, BIND_AXIS);
    EXPECT_EQ(p2.pad[6].number, 5);
    // "axis:5" names no direction, which counts as the positive one.
    EXPECT_EQ(p2.pad[6].sign, 1);
    // A value of the wrong form clears the binding instead of keeping the default; the number is
    // back at 0 as well.
    EXPECT_EQ(p2.pad[7].kind, BIND_NONE);
    EXPECT_EQ(p2.pad[7].number, 0);
    // Section input.p6 is array index 5, and Mode is index 11 in the binding order.
    EXPECT_EQ(players[5].keys[11], 42);
    EXPECT_EQ(players[4].keys[11], 0);
    const std::vector<std::string> expected = {
        "[settings] line 4: deadzone = 150 is not 0..100; 100 is used\n",
        "[settings] line 6: unknown key \"key.down\" in [input.p2]; ignored\n",
        "[settings] line 7: unknown key \"key.Nope\" in [input.p2]; ignored\n",
        "[settings] line 11: pad.Start = nonsense is not button:N or axis:N:-/+; binding cleared\n",
        "[settings] line 14: unknown section [input.p7]; its lines are ignored\n",
    };
    EXPECT_EQ(warnings, expected);
}

TEST_F(SettingsFixture, ImpossibleValuesAreRefusedWithAWarning)
{
    // The last line is built from SETTINGS_LINE_MAX digits plus the key in front of them, 526
    // characters in all, so it passes the limit of 511 whatever its contents mean.
    read("[input.p1]\n"
         "key.Up = 600\n"
         "key.Down = -1\n"
         "pad.A = button:40\n"
         "pad.B = axis:-2\n"
         "pad.C = axis:6:-\n"
         "[video]\n" +
         std::string("window_scale = ") + std::string(SETTINGS_LINE_MAX, '4') + "\n");
    EXPECT_EQ(players[0].keys[0], 0);
    EXPECT_EQ(players[0].keys[1], 0);
    // These are the indices of A, B and C: a button number too high, a negative axis, and axis 6,
    // one past the last axis.
    for (int b : {4, 5, 6})
        EXPECT_EQ(players[0].pad[b].kind, BIND_NONE) << b;
    // The overlong line is dropped whole. Had its digits been parsed, the field would hold a huge
    // number instead of the default.
    EXPECT_EQ(s.window_scale, 2);
    ASSERT_EQ(warnings.size(), 6u);
    EXPECT_EQ(warnings[0], "[settings] line 2: key.Up: scancode 600 is outside 0..511; binding cleared\n");
    EXPECT_EQ(warnings[2], "[settings] line 4: pad.A: controller button 40 does not exist; binding cleared\n");
    EXPECT_EQ(warnings[3], "[settings] line 5: pad.B: controller axis -2 does not exist; binding cleared\n");
    EXPECT_EQ(warnings[5], "[settings] line 8: longer than 511 characters; ignored\n");
}

// A misspelt key, an unknown section and a value the setting does not take are named with their
// line, as a bad binding is; the shipped settings.ini gives no warning at all.
TEST_F(SettingsFixture, UnknownKeysAndReplacedValuesAreWarned)
{
    // Misspellings and bad values are spread over several sections, with depth given twice in
    // [rewind], the second time within its range.
    read("[video]\n"
         "windw_scale = 3\n"
         "fullscreen = 5\n"
         "internal_scale = 0\n"
         "presentation_rate = 100\n"
         "[audio]\n"
         "frequency = 22050\n"
         "[rewind]\n"
         "depth = 1000\n"
         "interval = 0\n"
         "depth = 240\n"
         "[mods.widescreen]\n"
         "aspect = 16:10\n"
         "[input.p1]\n"
         "key.Jump = 4\n"
         "devise = 1\n"
         "[vidoe]\n"
         "window_scale = 3\n");
    const std::vector<std::string> expected = {
        "[settings] line 2: unknown key \"windw_scale\" in [video]; ignored\n",
        "[settings] line 3: fullscreen = 5 is not 0..2; 2 is used\n",
        "[settings] line 4: internal_scale = 0 is not 1..64; 1 is used\n",
        "[settings] line 5: presentation_rate = 100 is not 0, 120, 144 or -1; 0 is used\n",
        "[settings] line 7: frequency = 22050 is not 32000, 32040, 44100 or 48000; 48000 is used\n",
        "[settings] line 9: depth = 1000 is not 4..240; 240 is used\n",
        "[settings] line 10: interval = 0 is not 1..60; 1 is used\n",
        "[settings] line 11: depth was already given on line 9; this later value is used\n",
        "[settings] line 13: aspect = 16:10 is not adaptive, fit, 16:9, 21:9 or 32:9; adaptive is used\n",
        "[settings] line 15: unknown key \"key.Jump\" in [input.p1]; ignored\n",
        "[settings] line 16: unknown key \"devise\" in [input.p1]; ignored\n",
        "[settings] line 17: unknown section [vidoe]; its lines are ignored\n",
    };
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(s.window_scale, 2) << "neither misspelling is read";
    EXPECT_EQ(s.rewind_depth, 240);

    // The fixture keeps adding to one list, so the messages from the first read must go before the
    // shipped file is judged.
    warnings.clear();
    std::ifstream shipped(KORV_SOURCE_DIR "/launcher/settings.ini");
    // A stream that failed to open yields no lines and so no warnings, and the check below would
    // pass without testing anything.
    ASSERT_TRUE(shipped.good());
    settings_read(shipped, s, players, &warnings);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// A value the program does not take as written is named on its line with the value used instead:
// text that is not a number reads as 0, the window takes 1..8 times the picture, the volume and a
// dead zone 0..100 percent, a pad type other than 1 is a three-button pad, a switch is on for any
// value but 0, and a binding without its number is cleared.
TEST(SettingsValues, ValuesNotTakenAsWrittenAreNamedWithTheValueUsed)
{
    struct Case {
        const char* section;
        const char* line;
        const char* message; // "" when the value is taken as written
    };
    // Text without a number reads as 0 and then goes through the same bounds as a number would.
    // That is why "abc" ends as 1 for window_scale, "many" as 8 for widescreen_cells and "lots" as
    // 4 for depth.
    const Case cases[] = {
        {"video", "window_scale = abc", "window_scale = abc is not a number; 1 is used"},
        {"video", "window_scale = 100", "window_scale = 100 is not 1..8; 8 is used"},
        {"video", "window_scale = 0", "window_scale = 0 is not 1..8; 1 is used"},
        {"video", "window_scale = 8", ""},
        {"video", "window_scale = 3 # bigger", ""},
        {"video", "linear_filter = 5", "linear_filter = 5 is not 0 or 1; 1 is used"},
        {"video", "linear_filter = 1", ""},
        {"video", "integer_scale = yes", "integer_scale = yes is not a number; 0 is used"},
        {"video", "fullscreen = full", "fullscreen = full is not a number; 0 is used"},
        {"video", "widescreen_cells = many", "widescreen_cells = many is not a number; 8 is used"},
        {"video", "widescreen_cells = -4", "widescreen_cells = -4 is not 1..4096; 8 is used"},
        {"audio", "volume = 300", "volume = 300 is not 0..100; 100 is used"},
        {"audio", "volume = -5", "volume = -5 is not 0..100; 0 is used"},
        {"audio", "volume = 0", ""},
        {"rewind", "enabled = 5", "enabled = 5 is not 0 or 1; 1 is used"},
        {"rewind", "depth = lots", "depth = lots is not a number; 4 is used"},
        {"mods.widescreen", "enabled = 2", "enabled = 2 is not 0 or 1; 0 is used"},
        {"input.p1", "deadzone = 500", "deadzone = 500 is not 0..100; 100 is used"},
        {"input.p1", "deadzone = 100", ""},
        {"input.p1", "pad_type = 9", "pad_type = 9 is not 0 or 1; 0 is used"},
        {"input.p1", "pad_type = 1", ""},
        {"input.p1", "device = 4", "device = 4 is not 0..3; 0 is used"},
        {"input.p1", "pad.A = button:zz", "pad.A: controller button zz is not a number; binding cleared"},
        {"input.p1", "pad.A = axis:x:-", "pad.A: controller axis x is not a number; binding cleared"},
        {"input.p1", "pad.A = buton:1", "pad.A = buton:1 is not button:N or axis:N:-/+; binding cleared"},
        {"input.p1", "pad.A =", ""},
        {"input.p1", "pad.A = axis:2:-", ""},
        {"input.p1", "key.A = z", "key.A: scancode z is not a number; binding cleared"},
    };
    for (const Case& c : cases) {
        RunnerSettings s;
        PlayerInputConfig players[INPUT_PLAYERS];
        // Gives pad.A its default state before the line is read; the check at the end of the loop
        // then looks at what the line made of it.
        input_default_bindings(players);
        std::vector<std::string> warnings;
        std::istringstream in(std::string("[") + c.section + "]\n" + c.line + "\n");
        settings_read(in, s, players, &warnings);
        const std::vector<std::string> expected =
            *c.message ? std::vector<std::string>{"[settings] line 2: " + std::string(c.message) + "\n"}
                       : std::vector<std::string>{};
        EXPECT_EQ(warnings, expected) << c.line;
        // 15 and 14 are the lengths of the two prefixes, so these rows are picked by how they
        // begin. They are the ones whose number has no digits: read as 0, it would silently bind
        // button 0 or axis 0.
        if (std::strncmp(c.line, "pad.A = button:", 15) == 0 || std::strncmp(c.line, "pad.A = axis:x", 14) == 0) {
            EXPECT_EQ(players[0].pad[4].kind, BIND_NONE) << c.line << ": no button or axis 0";
        }
    }
}

// One value read back from a loaded file, by the name of its field ("p1."/"p2." for players; a pad
// binding reads as its kind).
struct Loaded {
    // One row's complete result; the caller must fill players itself, as this type sets no
    // bindings.
    RunnerSettings s;
    PlayerInputConfig players[INPUT_PLAYERS];
    std::vector<std::string> warnings;
};

// Turns a field name from a test table into its value, so rows about the record and rows about
// players can share one column. It serves only the names its table and the comparisons below list.
int32_t field_of(const Loaded& l, std::string_view name)
{
    // Maps each name to a pointer to member. A new setting needs a row here before a table can
    // name it.
    static constexpr std::pair<std::string_view, int32_t RunnerSettings::*> record[] = {
        {"window_scale", &RunnerSettings::window_scale},
        {"fullscreen", &RunnerSettings::fullscreen},
        {"linear_filter", &RunnerSettings::linear_filter},
        {"internal_scale", &RunnerSettings::internal_scale},
        {"integer_scale", &RunnerSettings::integer_scale},
        {"widescreen", &RunnerSettings::widescreen},
        {"widescreen_cells", &RunnerSettings::widescreen_cells},
        {"presentation_rate", &RunnerSettings::presentation_rate},
        {"volume", &RunnerSettings::volume},
        {"bypass_filter", &RunnerSettings::bypass_filter},
        {"frequency", &RunnerSettings::frequency},
        {"skip_launcher", &RunnerSettings::skip_launcher},
        {"widescreen_mod_enabled", &RunnerSettings::widescreen_mod_enabled},
        {"widescreen_mod_aspect", &RunnerSettings::widescreen_mod_aspect},
        {"rewind_enabled", &RunnerSettings::rewind_enabled},
        {"rewind_depth", &RunnerSettings::rewind_depth},
        {"rewind_interval", &RunnerSettings::rewind_interval},
        {"diagnostics_enabled", &RunnerSettings::diagnostics_enabled},
    };
    for (const auto& [n, member] : record)
        if (n == name)
            return l.s.*member;
    // Player values lie outside the record, in arrays, so they are matched one by one. Index 0 of
    // keys is Up and index 4 of pad is A.
    const PlayerInputConfig& p1 = l.players[0];
    if (name == "p1.device")
        return p1.device;
    if (name == "p1.pad_type")
        return p1.pad_type;
    if (name == "p1.deadzone")
        return p1.deadzone;
    if (name == "p1.key.Up")
        return p1.keys[0];
    if (name == "p2.key.Up")
        return l.players[1].keys[0];
    if (name == "p1.pad.A")
        return p1.pad[4].kind;
    // Marks the test as failed without stopping it. Without this, a mistyped name would return 0
    // and quietly satisfy rows that expect 0.
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// Every line that is not taken as written is named with its line and what is done: the settings
// file read whole from disk (a NUL in it cuts nothing), each row over the defaults.
TEST(SettingsLines, EachLineNotTakenIsNamedWithWhatIsDone)
{
    using namespace std::string_view_literals;
    struct Case {
        // A view carries its own length, so a NUL inside the text does not end it. The sv suffix
        // on the rows matters for this: a plain literal would be measured only up to the first
        // NUL.
        std::string_view text;
        const char* field;
        int32_t expected;
        std::vector<std::string> messages; // after "[settings] "
    };
    // Some literals are split in two, as in "\x01" "eo" and "\xB6" "9". A hex escape takes in all
    // hex digits that follow, so without the split the 'e' or the 9 would become part of the
    // escape.
    const Case cases[] = {
        // A UTF-8 byte-order mark before the first section is skipped.
        {"\xEF\xBB\xBF[video]\nwindow_scale = 3\n"sv, "window_scale", 3, {}},
        {"\xEF\xBB\xBF# comment\n[audio]\nvolume = 40\n"sv, "volume", 40, {}},
        // Lines that are not used, named.
        {"volume = 10\n[audio]\n"sv, "volume", 100, {"line 1: \"volume = 10\" is before any section; ignored"}},
        {"[input.p1]\nkey.Up = 7\n[input.p2\nkey.Up = 9\n"sv, "p1.key.Up", 7,
         {"line 3: \"[input.p2\" has no closing ']'; its lines are ignored"}},
        {"[input.p2\nkey.Up = 9\n"sv, "p2.key.Up", 12, {"line 1: \"[input.p2\" has no closing ']'; its lines are ignored"}},
        {"[video]\nwindow_scale 3\n"sv, "window_scale", 2, {"line 2: \"window_scale 3\" has no '='; ignored"}},
        {"[video]\nwindow_scale = 3\n\nwindow_scale = 4\n"sv, "window_scale", 4,
         {"line 4: window_scale was already given on line 2; this later value is used"}},
        {"[rewind]\ndepth = 10\n[video]\n[rewind]\ndepth = 20\ndepth = 30\n"sv, "rewind_depth", 30,
         {"line 5: depth was already given on line 2; this later value is used",
          "line 6: depth was already given on line 5; this later value is used"}},
        {"[input.p1]\nkey.Up = 5\n[input.p2]\nkey.Up = 6\n"sv, "p1.key.Up", 5, {}},
        // Bytes that are not printable: a value holding one is refused, a message shows them escaped.
        {"[video]\nwindow_scale = 3\0\n"sv, "window_scale", 2, {"line 2: window_scale = 3\\x00 has a control byte; ignored"}},
        {"[audio]\nvolume = 5\x1b[2J\n"sv, "volume", 100, {"line 2: volume = 5\\x1B[2J has a control byte; ignored"}},
        {"[audio]\nvolume = 5\x7f\n"sv, "volume", 100, {"line 2: volume = 5\\x7F has a control byte; ignored"}},
        {"[video]\n# a\0b\nwin\0dow = 3\nwindow_scale = 4\n"sv, "window_scale", 4,
         {"line 3: unknown key \"win\\x00dow\" in [video]; ignored"}},
        {"[mods.widescreen]\naspect = 16\xE2\x88\xB6" "9\n"sv, "widescreen_mod_aspect", 0,
         {"line 2: aspect = 16\\xE2\\x88\\xB69 is not adaptive, fit, 16:9, 21:9 or 32:9; adaptive is used"}},
        {"[vid\x01" "eo]\nwindow_scale = 3\n"sv, "window_scale", 2, {"line 1: unknown section [vid\\x01eo]; its lines are ignored"}},
        {"[audio]\nvolume = 40\t# quieter\n"sv, "volume", 40, {}},
        // widescreen_cells: 1..4096 (what a replay plays back); none or fewer keeps 8.
        {"[video]\nwidescreen_cells = -5\n"sv, "widescreen_cells", 8, {"line 2: widescreen_cells = -5 is not 1..4096; 8 is used"}},
        {"[video]\nwidescreen_cells = 0\n"sv, "widescreen_cells", 8, {"line 2: widescreen_cells = 0 is not 1..4096; 8 is used"}},
        {"[video]\nwidescreen_cells = 100000\n"sv, "widescreen_cells", 4096,
         {"line 2: widescreen_cells = 100000 is not 1..4096; 4096 is used"}},
        {"[video]\nwidescreen_cells = 12\n"sv, "widescreen_cells", 12, {}},
        {"[video]\nwidescreen_cells = 1\n"sv, "widescreen_cells", 1, {}},
        {"[video]\nwidescreen_cells = 4096\n"sv, "widescreen_cells", 4096, {}},
        // Each numeric key just below and just above its range; the field keeps what the reader
        // stores (the window, the volume, the dead zone and the rewind ring bring theirs in later).
        {"[video]\nwindow_scale = 0\n"sv, "window_scale", 0, {"line 2: window_scale = 0 is not 1..8; 1 is used"}},
        {"[video]\nwindow_scale = 9\n"sv, "window_scale", 9, {"line 2: window_scale = 9 is not 1..8; 8 is used"}},
        {"[video]\nfullscreen = -1\n"sv, "fullscreen", 0, {"line 2: fullscreen = -1 is not 0..2; 0 is used"}},
        {"[video]\nfullscreen = 3\n"sv, "fullscreen", 2, {"line 2: fullscreen = 3 is not 0..2; 2 is used"}},
        {"[video]\nlinear_filter = -1\n"sv, "linear_filter", -1, {"line 2: linear_filter = -1 is not 0 or 1; 1 is used"}},
        {"[video]\nlinear_filter = 2\n"sv, "linear_filter", 2, {"line 2: linear_filter = 2 is not 0 or 1; 1 is used"}},
        {"[video]\ninternal_scale = 0\n"sv, "internal_scale", 1, {"line 2: internal_scale = 0 is not 1..64; 1 is used"}},
        {"[video]\ninternal_scale = 65\n"sv, "internal_scale", 1, {"line 2: internal_scale = 65 is not 1..64; 1 is used"}},
        {"[video]\ninteger_scale = -1\n"sv, "integer_scale", -1, {"line 2: integer_scale = -1 is not 0 or 1; 1 is used"}},
        {"[video]\ninteger_scale = 2\n"sv, "integer_scale", 2, {"line 2: integer_scale = 2 is not 0 or 1; 1 is used"}},
        {"[video]\nwidescreen = -3\n"sv, "widescreen", -3, {}}, // any integer, kept for the replay report
        {"[video]\npresentation_rate = -2\n"sv, "presentation_rate", 0,
         {"line 2: presentation_rate = -2 is not 0, 120, 144 or -1; 0 is used"}},
        {"[video]\npresentation_rate = 145\n"sv, "presentation_rate", 0,
         {"line 2: presentation_rate = 145 is not 0, 120, 144 or -1; 0 is used"}},
        {"[video]\npresentation_rate = 120\n"sv, "presentation_rate", 120, {}},
        {"[audio]\nvolume = -1\n"sv, "volume", -1, {"line 2: volume = -1 is not 0..100; 0 is used"}},
        {"[audio]\nvolume = 101\n"sv, "volume", 101, {"line 2: volume = 101 is not 0..100; 100 is used"}},
        {"[audio]\nfrequency = 31999\n"sv, "frequency", 48000,
         {"line 2: frequency = 31999 is not 32000, 32040, 44100 or 48000; 48000 is used"}},
        {"[audio]\nfrequency = 48001\n"sv, "frequency", 48000,
         {"line 2: frequency = 48001 is not 32000, 32040, 44100 or 48000; 48000 is used"}},
        {"[audio]\nbypass_filter = -1\n"sv, "bypass_filter", 0, {"line 2: bypass_filter = -1 is not 0 or 1; 0 is used"}},
        {"[audio]\nbypass_filter = 2\n"sv, "bypass_filter", 0, {"line 2: bypass_filter = 2 is not 0 or 1; 0 is used"}},
        {"[launcher]\nskip_launcher = -7\n"sv, "skip_launcher", -7, {}}, // any integer, kept for the launcher
        {"[mods.widescreen]\nenabled = -1\n"sv, "widescreen_mod_enabled", 0, {"line 2: enabled = -1 is not 0 or 1; 0 is used"}},
        {"[mods.widescreen]\nenabled = 2\n"sv, "widescreen_mod_enabled", 0, {"line 2: enabled = 2 is not 0 or 1; 0 is used"}},
        {"[rewind]\nenabled = -1\n"sv, "rewind_enabled", 1, {"line 2: enabled = -1 is not 0 or 1; 1 is used"}},
        {"[rewind]\nenabled = 2\n"sv, "rewind_enabled", 1, {"line 2: enabled = 2 is not 0 or 1; 1 is used"}},
        {"[rewind]\ndepth = 3\n"sv, "rewind_depth", 3, {"line 2: depth = 3 is not 4..240; 4 is used"}},
        {"[rewind]\ndepth = 241\n"sv, "rewind_depth", 241, {"line 2: depth = 241 is not 4..240; 240 is used"}},
        {"[rewind]\ninterval = 0\n"sv, "rewind_interval", 0, {"line 2: interval = 0 is not 1..60; 1 is used"}},
        {"[rewind]\ninterval = 61\n"sv, "rewind_interval", 61, {"line 2: interval = 61 is not 1..60; 60 is used"}},
        {"[mods.diagnostics]\nenabled = -1\n"sv, "diagnostics_enabled", 1, {"line 2: enabled = -1 is not 0 or 1; 1 is used"}},
        {"[mods.diagnostics]\nenabled = 2\n"sv, "diagnostics_enabled", 1, {"line 2: enabled = 2 is not 0 or 1; 1 is used"}},
        {"[input.p1]\ndevice = -1\n"sv, "p1.device", -1, {"line 2: device = -1 is not 0..3; 3 is used"}},
        {"[input.p1]\ndevice = 4\n"sv, "p1.device", 4, {"line 2: device = 4 is not 0..3; 0 is used"}},
        {"[input.p1]\npad_type = -1\n"sv, "p1.pad_type", -1, {"line 2: pad_type = -1 is not 0 or 1; 0 is used"}},
        {"[input.p1]\npad_type = 2\n"sv, "p1.pad_type", 2, {"line 2: pad_type = 2 is not 0 or 1; 0 is used"}},
        {"[input.p1]\ndeadzone = -1\n"sv, "p1.deadzone", -1, {"line 2: deadzone = -1 is not 0..100; 0 is used"}},
        {"[input.p1]\ndeadzone = 101\n"sv, "p1.deadzone", 101, {"line 2: deadzone = 101 is not 0..100; 100 is used"}},
        {"[input.p1]\nkey.Up = -1\n"sv, "p1.key.Up", 0, {"line 2: key.Up: scancode -1 is outside 0..511; binding cleared"}},
        {"[input.p1]\nkey.Up = 512\n"sv, "p1.key.Up", 0, {"line 2: key.Up: scancode 512 is outside 0..511; binding cleared"}},
        {"[input.p1]\npad.A = button:-1\n"sv, "p1.pad.A", BIND_NONE,
         {"line 2: pad.A: controller button -1 does not exist; binding cleared"}},
        {"[input.p1]\npad.A = button:21\n"sv, "p1.pad.A", BIND_NONE,
         {"line 2: pad.A: controller button 21 does not exist; binding cleared"}},
        {"[input.p1]\npad.A = axis:-1:+\n"sv, "p1.pad.A", BIND_NONE,
         {"line 2: pad.A: controller axis -1 does not exist; binding cleared"}},
        {"[input.p1]\npad.A = axis:6:+\n"sv, "p1.pad.A", BIND_NONE,
         {"line 2: pad.A: controller axis 6 does not exist; binding cleared"}},
        {"[input.p1]\npad.A = axis:5:+\n"sv, "p1.pad.A", BIND_AXIS, {}},
    };
    // mkstemp writes the chosen name over the X characters, so this has to be an array that can be
    // changed and not a pointer to a literal.
    char path[] = "/tmp/korv_settings_lines_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is wanted. Each row below reopens the file through a stream and replaces its
    // contents.
    close(fd);
    for (const Case& c : cases) {
        // Failure messages show this printed form, in which NUL and other control bytes are
        // visible, instead of the raw text.
        const std::string shown = ::testing::PrintToString(std::string(c.text));
        {
            // Binary mode stores the bytes exactly as given, and trunc removes the previous row,
            // whose tail would otherwise follow a shorter text. The block closes the stream, and
            // so flushes it, before the file is loaded.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(c.text.data(), std::streamsize(c.text.size()));
        }
        // New for each row, so neither values nor warnings of an earlier row can leak in.
        Loaded l;
        input_default_bindings(l.players);
        // The result is 1 even for rows whose lines are all refused, because it reports that the
        // file was read and not that its contents were accepted.
        ASSERT_EQ(settings_load(path, l.s, l.players, &l.warnings), 1) << shown;
        EXPECT_EQ(field_of(l, c.field), c.expected) << shown;
        std::vector<std::string> expected;
        for (const std::string& m : c.messages)
            expected.push_back("[settings] " + m + "\n");
        // The whole list is compared, so a missing, extra or reordered message fails as well as a
        // wrong one.
        EXPECT_EQ(l.warnings, expected) << shown;
    }
    std::remove(path);
}

TEST(SettingsHelpers, TrimAndAspectIndex)
{
    // The blank between a and b stays; only the ends are cut.
    EXPECT_EQ(settings_trim(" \t a b \t\r\n"), "a b");
    // Text made only of blanks and line ends leaves nothing, the case where both scans meet.
    EXPECT_EQ(settings_trim(" \r\n"), "");
    EXPECT_EQ(settings_trim("\na"), "\na");  // leading line feeds are not blanks
    EXPECT_EQ(aspect_index("adaptive"), 0);
    EXPECT_EQ(aspect_index("fit"), 0);
    EXPECT_EQ(aspect_index("16:9"), 1);
    EXPECT_EQ(aspect_index("21:9"), 2);
    EXPECT_EQ(aspect_index("32:9"), 3);
    // An empty name is not taken as the default: it gives -1, which the reader reports and then
    // replaces with adaptive.
    EXPECT_EQ(aspect_index(""), -1);
    EXPECT_EQ(aspect_index("16:10"), -1);
}

// Uses one record throughout, so the value from the one successful load shows whether any later,
// failed load has changed it.
TEST(SettingsLoad, MissingFileChangesNothingAndPresentFileIsRead)
{
    RunnerSettings s;
    PlayerInputConfig players[INPUT_PLAYERS];
    input_default_bindings(players);
    // No warnings list is given, so this also covers the default argument. The folder does not
    // exist, so the open itself fails.
    EXPECT_EQ(settings_load("/nonexistent-korvrun-folder/settings.ini", s, players), 0);
    EXPECT_EQ(s.window_scale, 2);

    char path[] = "/tmp/korv_settings_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        // There are no blanks around the '=' here, unlike in most tables above; both forms are
        // read alike.
        out << "[video]\nwindow_scale=4\n";
    }
    EXPECT_EQ(settings_load(path, s, players), 1);
    EXPECT_EQ(s.window_scale, 4);
    // Frees the name, because mkfifo fails when something already exists at its path.
    std::remove(path);

    // A FIFO or a folder in its place: not waited on, named in a warning, the settings as they were.
    ASSERT_EQ(mkfifo(path, 0600), 0);
    std::vector<std::string> warnings;
    // An ordinary open for reading would wait here until some process opened the FIFO for writing,
    // and the test would never end. Getting a result at all is part of the check.
    EXPECT_EQ(settings_load(path, s, players, &warnings), 0);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "[settings] ignoring " + std::string(path) + ": it is not a regular file\n");
    std::remove(path);
    // The same name is now used for a folder, which gets its own wording in the warning.
    ASSERT_EQ(mkdir(path, 0700), 0);
    warnings.clear();
    EXPECT_EQ(settings_load(path, s, players, &warnings), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "[settings] ignoring " + std::string(path) + ": it is a directory\n");
    rmdir(path);
    // Still the 4 from the regular file, so neither failed load touched the record.
    EXPECT_EQ(s.window_scale, 4);
}

// A settings file is read up to 1 MiB (2048 lines of the longest, 512 bytes with the line end):
// a longer one is named with the limit and not read at all, the settings as they were. A file
// whose size says less than it holds (as one still growing) is cut there too.
TEST(SettingsLoad, AFileLargerThanTheLimitIsNotRead)
{
    // The text sits at the start of the file, so a reader that took in only the first part of an
    // oversized file would store 3 and be caught.
    const std::string head = "[video]\nwindow_scale=3\n";
    // 1048576 bytes, equal to 2048 lines of 512. It is written out here instead of taken from
    // SETTINGS_FILE_MAX, so a change to that constant shows up as a failure.
    const off_t limit = 1 << 20;
    // How the file comes to be: filled up with line feeds, given its size without data, or not
    // created by the test at all.
    enum Fill { newlines, sparse, as_it_is };
    // The first two rows stand on either side of the limit: exactly 1 MiB is read, one byte more
    // is not. The 4 GiB row has a size of 2 to the power 32, which would look like 0 if it were
    // cut to 32 bits; off_t is applied before the shift because that number does not fit an int.
    // The /proc row reports size 0, so only counting the bytes actually read can refuse it.
    struct Case {
        const char* name;
        Fill fill;
        off_t size;
        bool read;
        const char* path; // as_it_is: a file already there
    } cases[] = {
        {"1 MiB of settings and blank lines", newlines, limit, true, nullptr},
        {"a byte more", newlines, limit + 1, false, nullptr},
        {"a sparse file a byte over", sparse, limit + 1, false, nullptr},
        {"a sparse file of 4 GiB", sparse, off_t(4) << 30, false, nullptr},
        {"a file whose size says 0 and holds far more", as_it_is, 0, false, "/proc/self/pagemap"},
    };
    char made[] = "/tmp/korv_settings_large_XXXXXX";
    const int fd = mkstemp(made);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        // Adds the row's name to any failure in this pass, since the checks below do not print it
        // themselves.
        SCOPED_TRACE(c.name);
        // Rows that build a file have a null path in the table and share the temporary one.
        const std::string path = c.fill == as_it_is ? c.path : made;
        // The file under /proc belongs to the system and must not be written.
        if (c.fill != as_it_is) {
            ASSERT_TRUE(write_file_of_size(path, head, c.size, c.fill == sparse));
        }
        RunnerSettings s;
        PlayerInputConfig players[INPUT_PLAYERS];
        input_default_bindings(players);
        std::vector<std::string> warnings;
        EXPECT_EQ(settings_load(path, s, players, &warnings), c.read ? 1 : 0);
        // 3 comes from the text at the start of the file, 2 from the defaults. A refused file must
        // leave the 2 even though that text is valid.
        EXPECT_EQ(s.window_scale, c.read ? 3 : 2);
        std::vector<std::string> said;
        // The limit appears in the message as a number of bytes, and it is the same message
        // whether the size was known beforehand or found out while reading.
        if (!c.read)
            said.push_back("[settings] ignoring " + path + ": it is larger than 1048576 bytes\n");
        EXPECT_EQ(warnings, said);
    }
    // Only the temporary file is removed; the path in /proc is left alone.
    std::remove(made);
}

// The settings.ini that ships beside the launcher names every key with its default: read over a
// record and bindings filled with other values, it gives back exactly the defaults.
TEST(ShippedSettings, EveryKeyIsThereWithItsDefault)
{
    std::ifstream in(KORV_SHIPPED_SETTINGS);
    // Stops here when the file is absent, since reading a failed stream would only report every
    // field as wrong and hide the cause.
    ASSERT_TRUE(in) << "the build did not put " << KORV_SHIPPED_SETTINGS << " beside the launcher";
    // The fill below works in whole 32-bit units; a remainder would leave bytes at the end of the
    // record that were never overwritten.
    static_assert(sizeof(RunnerSettings) % sizeof(int32_t) == 0, "a record of 32-bit integers");
    RunnerSettings s;
    // 77777 differs from the default of each field, so a key missing from the file leaves a value
    // that the comparison cannot miss.
    const std::vector<int32_t> other(sizeof s / sizeof(int32_t), 77777);
    // Overwrites the defaults that the member initialisers have just set. Without this the test
    // would pass for an empty file.
    std::memcpy(static_cast<void*>(&s), other.data(), sizeof s);
    PlayerInputConfig players[INPUT_PLAYERS];
    // Fills the bindings with a byte pattern in the same way, so a binding the file does not name
    // stays visibly wrong.
    std::memset(players, 0x5A, sizeof players);
    std::vector<std::string> warnings;
    settings_read(in, s, players, &warnings);
    // Checked before the values, since a warning names the line at fault while the comparison
    // below only says that something differs.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const RunnerSettings defaults;
    // The record holds nothing but 32-bit integers and so has no padding, which makes comparing
    // the raw bytes exact. A field added to the record is covered here without changing the test.
    EXPECT_EQ(std::memcmp(&s, &defaults, sizeof s), 0) << "a [video]/[audio]/... key is missing or not its default";
    PlayerInputConfig default_players[INPUT_PLAYERS];
    input_default_bindings(default_players);
    // Compared field by field, unlike the record above, so a failure can name the player and the
    // binding.
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        EXPECT_EQ(players[p].device, default_players[p].device) << "player " << p + 1;
        EXPECT_EQ(players[p].pad_type, default_players[p].pad_type) << "player " << p + 1;
        EXPECT_EQ(players[p].deadzone, default_players[p].deadzone) << "player " << p + 1;
        for (int b = 0; b < BINDING_COUNT; ++b) {
            EXPECT_EQ(players[p].keys[b], default_players[p].keys[b]) << "player " << p + 1 << " key " << b;
            // Compares kind, number and sign together. A cleared binding must therefore match in
            // its unused number and sign too, which the reader sets to 0.
            EXPECT_EQ(std::memcmp(&players[p].pad[b], &default_players[p].pad[b], sizeof(PadBinding)), 0)
                << "player " << p + 1 << " pad " << b;
        }
    }
}

} // namespace
