// The box's letters in a locale whose character set is not UTF-8: what it cannot hold is replaced,
// the rest of the line kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <iconv.h>
#include <string>

#include "launcher/launcher_limits.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_ui.h"

using namespace launcher_run_test;

namespace {

const std::string kRefusalEnd = ": it cannot be read (Permission denied); it is left as it is and no campaign save "
                                "could be kept there";

struct LettersCase {
    const char* what;
    const char* codeset;
    std::string text;
    std::string shown;
};

void expect_letters(const LettersCase& c)
{
    EXPECT_EQ(launcher_box_letters(c.text, c.codeset), c.shown) << c.what << " (" << c.codeset << ")";
}

} // namespace

// A UTF-8 codeset takes the text as it is; ASCII (the "C" locale's) takes "…" as "...", curly
// quotes and dashes as their ASCII forms and any other letter as one "?", each line kept whole
// after what was replaced; a codeset iconv does not know keeps ASCII alone.
TEST(LauncherBoxLetters, WhatTheCodesetCannotHoldIsReplacedTheLineKept)
{
    const std::string refusal = "[SRAM] refused \u2026/Korvantis/kv-tr.srm" + kRefusalEnd;
    const std::string mixed = "Spielst\u00e4nde \u201cKorvantis\u201d \u2013 \u2026/\u0417\u0430\u0433 \U0001F600!";
    const LettersCase cases[] = {
        {"UTF-8: as it is", "UTF-8", mixed + "\n" + refusal, mixed + "\n" + refusal},
        {"utf8 spelled so: as it is", "utf8", mixed, mixed},
        {"a shortened path", "ANSI_X3.4-1968", refusal,
         "[SRAM] refused .../Korvantis/kv-tr.srm" + kRefusalEnd},
        {"a letter outside ASCII", "ANSI_X3.4-1968", "Spielst\u00e4nde sind hier", "Spielst?nde sind hier"},
        {"quotes and dashes", "ANSI_X3.4-1968",
         "\u201ca\u201d \u2018b\u2019 \u201ec\u201c d\u2013e f\u2014g h\u2212i",
         "\"a\" 'b' \"c\" d-e f-g h-i"},
        {"a letter per ?, whatever its length", "ANSI_X3.4-1968", "\u0417\u0430\u0433 \U0001F600 x",
         "??? ? x"},
        {"every line, after a replaced letter", "ANSI_X3.4-1968",
         "The game stopped.\n\n\u2026/a\u00e9b\n" + refusal + "\nlast",
         "The game stopped.\n\n.../a?b\n[SRAM] refused .../Korvantis/kv-tr.srm" + kRefusalEnd + "\nlast"},
        {"a bad sequence", "ANSI_X3.4-1968", "a\xFF" "b\xC3", "a?b?"},
        {"a codeset iconv does not know", "KORV-NO-SUCH-CODESET", "\u00e9 \u2026 x", "? ... x"},
    };
    for (const LettersCase& c : cases)
        expect_letters(c);
}

// ISO-8859-1 holds "é" and "ä" (kept, in UTF-8), not "…", Cyrillic or curly quotes.
TEST(LauncherBoxLetters, Latin1KeepsTheLettersItHolds)
{
    const iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "iconv has no conversion to ISO-8859-1 here";
    iconv_close(cd);
    const LettersCase cases[] = {
        {"a letter it holds", "ISO-8859-1", "caf\u00e9 Spielst\u00e4nde", "caf\u00e9 Spielst\u00e4nde"},
        {"the ones it does not hold", "ISO-8859-1",
         "\u201cSpielst\u00e4nde\u201d \u2026/\u0417\u0430\u0433/kv-tr.srm" + kRefusalEnd,
         "\"Spielst\u00e4nde\" .../" + std::string(3, '?') + "/kv-tr.srm" + kRefusalEnd},
    };
    for (const LettersCase& c : cases)
        expect_letters(c);
}

// A runner's refusal naming a file in the data folder (shown as "…/Korvantis/kv-tr.srm"), from a
// desktop started with no locale, "C", one that cannot be made, or LC_ALL=C over a UTF-8 LANG: the
// box is drawn in ASCII and says "..." in place of "…", every word after it kept and no line past
// the width; under a UTF-8 locale it keeps "…". run.log keeps the launcher's text whole each time.
TEST_F(LauncherRun, TheBoxShowsEveryLineWholeInAnyLocale)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env.erase("KV_USER_DIR");
    const std::string folder = dir / "home/.local/share/Korvantis";
    std::filesystem::create_directories(folder);
    write_text(folder + "/rom-source.txt", rom() + "\n");
    env["KORV_STAND_IN_EXIT"] = "1";
    env["KORV_STAND_IN_STDERR"] = "[SRAM] refused " + folder + "/kv-tr.srm" + kRefusalEnd + "\n";
    const auto box = [&](const std::string& ellipsis) {
        return kExit1 + "\n\nIts last messages:\n[SRAM] refused " + ellipsis + "/Korvantis/kv-tr.srm" + kRefusalEnd +
               "\nstand-in runner: standard error\nstand-in runner: standard output\n\n"
               "The whole log: run.log in the data folder " + folder;
    };
    struct Case {
        const char* what;
        const char* lang; // nullptr: not in the environment
        const char* lc_all;
        const char* lc_ctype;
        std::string shown; // before it is wrapped
    };
    const Case cases[] = {
        {"no locale", nullptr, nullptr, nullptr, box("...")},
        {"LANG=C", "C", nullptr, nullptr, box("...")},
        {"a locale that is not installed", "xx_YY.UTF-8", nullptr, nullptr, box("...")},
        {"LC_ALL=C over LANG=C.UTF-8", "C.UTF-8", "C", nullptr, box("...")},
        {"LANG=C.UTF-8", "C.UTF-8", nullptr, nullptr, box("\u2026")},
        {"LC_CTYPE=C.UTF-8", nullptr, nullptr, "C.UTF-8", box("\u2026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [name, value] : {std::pair{"LANG", c.lang}, {"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}}) {
            if (value)
                env[name] = value;
            else
                env.erase(name);
        }
        std::filesystem::remove(boxes_path());
        EXPECT_EQ(run({}, ErrMode::kDevNull).exit_code, 1);
        const std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], launcher_box_text(c.shown, kLauncherBoxLineMax) + "\n");
        EXPECT_EQ(flattened(shown[0]), flattened(c.shown + "\n")) << "every word shown";
        EXPECT_LE(longest_line(shown[0]), kLauncherBoxLineMax) << shown[0];
        const std::string log = read_text(folder + "/run.log");
        EXPECT_TRUE(contains(log, "[launcher] " + box("\u2026") + "\n")) << log;
    }
}
