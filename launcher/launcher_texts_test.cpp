// The texts the launcher shows: the boxes' and its usage.
#include "launcher/launcher_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher_run_test_support.h"

using namespace launcher_run_test;

// The checksum starts with a zero digit on purpose: it has to print as 0ABCDEF1, padded to eight
// digits.
TEST(LauncherTexts, NotTheExpectedRomNamesSizeAndCrc)
{
    EXPECT_EQ(launcher_not_expected_text(3145728, 0x0ABCDEF1u),
              "This is not the expected ROM.\n\nNeeded: Korvantis - Grenmarch (Japan, Rev A),\n"
              "3145728 bytes, CRC32 0ABCDEF1 (plain .md/.bin dump, not zipped).\n\nOK: select another file.");
}

// The launcher's usage names the README's section on the runner's options, and that section lists
// every option word the runner's parser takes (read from the parser's source: its comparisons of
// a word with an option's name), and no other.
// The patch's path stands whole however long the game folder's path is (up to the 1023
// characters the launcher takes), the numbers after it.
TEST(LauncherTexts, APatchForAnotherImageIsNamedWhole)
{
    // 1 + 1000 + 16 = 1017 characters, just under the limit and far longer than the buffer the
    // numbers are formatted in, so a path sent through that buffer would come out cut.
    const std::string patch = "/" + std::string(1000, 'g') + "/translation.bps";
    EXPECT_EQ(launcher_wrong_patch_text(patch, 4194304, 0x12345678u, 3145728, 0xE74C6E0Fu),
              "The translation patch " + patch +
                  " makes an image of 4194304 bytes with CRC32 12345678, but this version of the game runs only the "
                  "image of 3145728 bytes with CRC32 E74C6E0F.\n\nThe game folder is damaged or mixed up. Please "
                  "download it again.");
}

// Follows the chain a reader would: the printed usage gives the section's name, the name finds the
// section in the README, and the option words in its table are compared in both directions with
// those in the parser's source.
TEST(LauncherUsage, TheReadmeSectionItNamesListsEveryRunnerOption)
{
    TempDir dir;
    const std::string usage_path = dir / "usage.txt";
    FILE* f = std::fopen(usage_path.c_str(), "w");
    // ASSERT, not EXPECT: the next line would write through a null stream.
    ASSERT_NE(f, nullptr);
    launcher_print_usage(f, "Korvantis");
    // Closing flushes the stream's buffer; without it the read below could find the file empty or
    // short.
    std::fclose(f);
    const std::string usage = flattened(read_text(usage_path));
    // The match holds iterators into usage, so usage must be a named string that outlives it. The
    // lambda lets the filled match be const.
    const std::smatch named = [&] {
        std::smatch m;
        std::regex_search(usage, m, std::regex("README\\.md, section \"([^\"]+)\""));
        return m;
    }();
    // A match object is empty when the search found nothing; the usage is then printed to show
    // what was searched.
    ASSERT_FALSE(named.empty()) << usage;
    const std::string readme = read_text(std::string(KORV_SOURCE_DIR) + "/README.md");
    // The newlines on both sides make the name match a whole heading line, so a longer heading
    // that begins with the same words is not taken.
    const size_t at = readme.find("\n### " + named[1].str() + "\n");
    ASSERT_NE(at, std::string::npos) << "no README section \"" << named[1] << "\"";
    // at + 1 steps over the newline before the heading, so the search for the next "\n#" cannot
    // find this heading again. With at = 100 and the next one at 500 the length is 399, characters
    // 101 to 499. A heading of any level ends the section. If none follows, find gives npos, the
    // length stays huge and substr stops at the end of the file.
    const std::string section = readme.substr(at + 1, readme.find("\n#", at + 1) - at - 1);

    // The parser's option words: "--pacing=" stands for the words that begin with it.
    const std::string parser = read_text(std::string(KORV_SOURCE_DIR) + "/host/options/options.cpp");
    // A set, so a word the parser compares in several places counts once.
    std::set<std::string> accepted;
    // Captures the quoted word without its quotes: starts_with(w, "--pacing=") yields --pacing=.
    // Only these two ways of writing a comparison are seen, so an option tested in another form
    // would be missing from the set. The re delimiter is needed because the pattern itself
    // contains a bracket followed by a quote, which would end a plain raw string.
    const std::regex compared(R"re((?:eq\(|starts_with\(w, )"(-[^"]*)")re");
    for (auto it = std::sregex_iterator(parser.begin(), parser.end(), compared); it != std::sregex_iterator(); ++it)
        accepted.insert((*it)[1].str());
    // With an empty set the first loop below would check nothing, so a change in how the parser is
    // written has to fail here.
    ASSERT_FALSE(accepted.empty()) << "no option comparisons found in the parser";

    // The option words of the section's table: the first cell's backticked words, "=..." after
    // an equals sign left out.
    std::set<std::string> listed;
    // Takes the text between a row's first two bars. The leading newline ties the match to the
    // start of a line, so bars further along do not start another row.
    const std::regex row(R"re(\n\| ([^|]*)\|)re");
    // Keeps the equals sign but drops what follows it up to the closing backtick: --pacing=...
    // becomes --pacing=, the same form the parser's words have.
    const std::regex word(R"re(`(-[^`=]*=?)[^`]*`)re");
    for (auto r = std::sregex_iterator(section.begin(), section.end(), row); r != std::sregex_iterator(); ++r) {
        // The inner iterators point into this string, so it needs a name and must live through the
        // loop over its words.
        const std::string cell = (*r)[1].str();
        for (auto w = std::sregex_iterator(cell.begin(), cell.end(), word); w != std::sregex_iterator(); ++w)
            listed.insert((*w)[1].str());
    }
    // EXPECT lets the loops go on, so one run reports every word that differs.
    for (const std::string& option : accepted)
        EXPECT_TRUE(listed.count(option)) << option << " is not listed in README.md's \"" << named[1] << "\"";
    // A bare "--" may stand in the table even when the search of the parser did not find it.
    for (const std::string& option : listed)
        EXPECT_TRUE(accepted.count(option) || option == "--") << option << " is listed but the runner takes no such word";
}

// The box's text for each way a run ends: the exit codes the runner documents in words, a signal
// with and without a reason, a wait that failed, a log cut short on a full disk and on a disk
// with room, a full disk under a whole log, a log deleted with its folder or no longer at any path.
TEST(LauncherTexts, RunnerStopped)
{
    // The values fill the tail in the order lines, reason, cut, kept, closed. This one has whole
    // lines but neither a reason nor the runner's closing line.
    const LogTail two{{"[fiber] watchdog", "[crash_report] written"}, false, false, "", false};
    // With reason set, a run ended by signal 11 must not get "It gave no reason."
    const LogTail reasoned{{"[SRAM] refused /d/kv-tr.srm: it is a directory", "[VIDEO] window"}, true, false, "", false};
    // The last line breaks off inside a path. The same tail serves a kill, a full disk and a disk
    // with room, which have to give three different texts.
    const LogTail cut{{"[SRAM] flushed /d/kv-tr.srm", "[evidence] final write failed (/d/dispa"}, false, true, "", false};
    // The runner's closing lines of a run whose battery RAM could not be written, as the tail
    // gives them (the data folder /x/d named by its last name).
    const std::string unsaved = "[SRAM] the battery RAM could not be written to \u2026/d/kv-tr.srm (No space left on "
                                "device): the campaigns saved in this run since its last successful write are lost";
    // Closed, so the log is known to hold the runner's last line; the kept sentence has to show up
    // in the headline.
    const LogTail kept{{unsaved}, true, false, "The battery save written last is kept in \u2026/d/kv-tr.srm.", true};
    const LogTail none{{unsaved}, true, false, "No battery save of this game is kept: none was ever written.", true};
    // The same line as in the two tails above but not closed: together with a write error on a
    // full disk this alone turns the plain disk sentence into a warning about missing lines.
    const LogTail unclosed{{unsaved}, true, false, "", false};
    // One row of the table: what goes into a StoppedRun and the exact text that must come out. The
    // rows are filled by position, so a new member belongs at the end, with a default.
    struct Case {
        const char* what;
        int code, wait_error;
        LogTail tail;
        // An empty log_path stands for a log that no path leads to; only then do log_was and
        // deleted show in the text.
        std::string log_path, log_was;
        bool deleted, free_known;
        uint64_t free_bytes;
        std::string text;
        // This member and the next have defaults, so rows that do not need them can stop at the
        // text.
        int write_error = 0;     // the launcher's own line after the run
        std::string data_folder = {}; // "" = not known
    };
    // The ending for rows without a data folder: with no folder to be inside of, the log is given
    // by its full path.
    const std::string whole = "\n\nThe whole log: /d/run.log";
    const std::string last_two = "\n\nIts last messages:\n[fiber] watchdog\n[crash_report] written";
    // Near rows differ in one fact to pin down one decision. The cut tail with exit code 4 and
    // 4096 bytes free is below 1 MiB, so the text blames the disk and says "4 KiB free"; with 3
    // MiB free the loss is stated without a cause. The EIO row has lines but no closing one and 7
    // MiB free, so the text only says lines may be missing and names the error. An empty tail with
    // ENOSPC and an exit code means that nothing reached the log. The signal and error names
    // expected are glibc's English ones.
    const Case cases[] = {
        {"exit 1", 1, 0, reasoned, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped with exit code 1: it could not start, or could not go on.\n\nIts last messages:\n"
         "[SRAM] refused /d/kv-tr.srm: it is a directory\n[VIDEO] window" + whole},
        {"exit 2", 2, 0, two, "/d/run.log", "/d/run.log", false, true, 5u << 30,
         "The game stopped with exit code 2: an option was refused, the game itself stopped (its crash report is "
         "in last_error.log), or a replay played back diverged." + last_two + whole},
        {"exit 3", 3, 0, two, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped with exit code 3: a check of its input script failed (see last_error.log)." + last_two +
             whole},
        {"exit 4", 4, 0, two, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written."
         "" + last_two + whole},
        {"a script's own code", 9, 0, two, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped with exit code 9." + last_two + whole},
        {"killed, no message", -9, 0, {}, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped: it was ended by signal 9 (Killed). It gave no reason.\n\nIt wrote no message." + whole},
        {"a signal after a crash report", -11, 0, reasoned, "/d/run.log", "/d/run.log", false, false, 0,
         "The game stopped: it was ended by signal 11 (Segmentation fault).\n\nIts last messages:\n[SRAM] refused "
         "/d/kv-tr.srm: it is a directory\n[VIDEO] window" + whole},
        {"a signal cut a line: the kill did", -9, 0, cut, "/d/run.log", "/d/run.log", false, true, 5u << 30,
         "The game stopped: it was ended by signal 9 (Killed). It gave no reason.\n\nIts last messages:\n"
         "[SRAM] flushed /d/kv-tr.srm\n[evidence] final write failed (/d/dispa" + whole},
        {"the wait failed", -1, ECHILD, {{"[SRAM] flushed"}, false, false, "", false}, "/d/run.log", "/d/run.log", false, false,
         0,
         "The game stopped, but how it ended could not be learned (No child processes).\n\nIts last messages:\n"
         "[SRAM] flushed" + whole},
        {"a full disk cut the log", 4, 0, cut, "/d/run.log", "/d/run.log", false, true, 4096,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written."
         "\n\nThe log could not take the game's last lines: the disk that holds the data folder "
         "is full (4 KiB free).\n\nIts last messages:\n[SRAM] flushed /d/kv-tr.srm\n[evidence] final write failed "
         "(/d/dispa" + whole},
        {"a log cut on a disk with room", 4, 0, cut, "/d/run.log", "/d/run.log", false, true, 3u << 20,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written."
         "\n\nThe log could not take the game's last lines.\n\nIts last messages:\n[SRAM] flushed "
         "/d/kv-tr.srm\n[evidence] final write failed (/d/dispa" + whole},
        {"a full disk, the log whole", 2, 0, two, "/d/run.log", "/d/run.log", false, true, 0,
         "The game stopped with exit code 2: an option was refused, the game itself stopped (its crash report is "
         "in last_error.log), or a replay played back diverged.\n\nThe disk that holds the data folder is full (0 "
         "bytes free): the log may lack the game's last lines." + last_two + whole},
        {"a full disk took none of its lines", 4, 0, {}, "/d/run.log", "/d/run.log", false, true, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written."
         "\n\nThe log could not take the game's last lines: the disk that holds the data folder "
         "is full (0 bytes free).\n\nNone of its lines reached the log." + whole, ENOSPC},
        {"a log that takes no more lines on a disk with room", 1, 0, two, "/d/run.log", "/d/run.log", false, true,
         7u << 20,
         "The game stopped with exit code 1: it could not start, or could not go on.\n\nThe log could take no more "
         "lines (Input/output error): the game's last lines may be missing from it." + last_two + whole, EIO},
        {"what was kept, said by the runner", 4, 0, kept, "/x/d/run.log", "/x/d/run.log", false, true, 5u << 30,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written. The battery "
         "save written last is kept in \u2026/d/kv-tr.srm.\n\nIts last messages:\n" + unsaved +
             "\n\nThe whole log: run.log in the data folder /x/d", 0, "/x/d"},
        {"none kept; only the launcher's own line found the disk full", 4, 0, none, "/x/d/run.log", "/x/d/run.log",
         false, true, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written. No battery "
         "save of this game is kept: none was ever written.\n\nThe disk that holds the data folder is full (0 bytes "
         "free).\n\nIts last messages:\n" + unsaved + "\n\nThe whole log: run.log in the data folder /x/d",
         ENOSPC, "/x/d"},
        {"the runner's closing line missing from a log that took no more", 4, 0, unclosed, "/x/d/run.log",
         "/x/d/run.log", false, true, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written.\n\nThe log "
         "could take no more lines: the disk that holds the data folder is full (0 bytes free); the game's last "
         "lines may be missing from it.\n\nIts last messages:\n" + unsaved +
             "\n\nThe whole log: run.log in the data folder /x/d",
         ENOSPC, "/x/d"},
        {"a log outside the data folder: the folder named on a line of its own", 4, 0, kept,
         "/run/user/1/korvantis-run-Ab12Cd.log", "/run/user/1/korvantis-run-Ab12Cd.log", false, false, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written. The battery "
         "save written last is kept in \u2026/d/kv-tr.srm.\n\nIts last messages:\n" + unsaved +
             "\n\nThe whole log: /run/user/1/korvantis-run-Ab12Cd.log\nThe data folder: /x/d",
         0, "/x/d"},
        {"the log deleted", 4, 0, two, "", "/d/run.log", true, false, 0,
         "The game stopped with exit code 4: the campaign's latest battery save could not be written."
         "" + last_two + "\n\nThe whole log was /d/run.log: it was deleted while the game ran."},
        {"the log at no path", 7, 0, two, "", "/d/run.log", false, false, 0,
         "The game stopped with exit code 7." + last_two +
             "\n\nThe whole log was /d/run.log: no path leads to it now."},
        {"the log moved", 7, 0, two, "/e/run.log", "/d/run.log", false, false, 0,
         "The game stopped with exit code 7." + last_two + "\n\nThe whole log: /e/run.log"},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, so no value carries over from the one before.
        StoppedRun run;
        run.code = c.code;
        run.wait_error = c.wait_error;
        run.tail = c.tail;
        run.log_path = c.log_path;
        run.log_was = c.log_was;
        run.log_deleted = c.deleted;
        run.free_known = c.free_known;
        run.free_bytes = c.free_bytes;
        run.log_write_error = c.write_error;
        run.data_folder = c.data_folder;
        // Compares the whole text, so the order of the paragraphs and the blank lines between them
        // are checked too. A mismatch prints the row's name and the loop goes on to the next.
        EXPECT_EQ(launcher_stopped_text(run), c.text) << c.what;
    }
}

