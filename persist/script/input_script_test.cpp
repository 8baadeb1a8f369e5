/*
 * Tests the input script from single lines up to whole files run frame by frame. Most tests write
 * a script to a temporary file, load it, call the frame function with chosen frame numbers and
 * compare the forced buttons, the emulated memory, the taken requests and the exact text on
 * stderr. The tests on file names build real folders and symbolic links under /tmp and point the
 * process-wide user folder at them, so they put it back before they end. Script, CPU and machine
 * state are global as well, which is why the fixture resets them before each test.
 */
#include "persist/script/input_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "persist/state/user_folder.h"

#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"
#include "platform/file_kinds_test_support.h"

namespace {

// Gives each test an empty script and freshly reset CPU and machine state. Some tests count on
// work RAM reading zero at the start, such as the failed assertion that expects to have got $0000.
struct Script : ::testing::Test {
    void SetUp() override
    {
        input_script_reset();
        m68k_state_reset();
        machine_reset();
    }
    bool load(const std::string& text)
    {
        // The process id keeps test processes that run at the same time from sharing one script
        // file. Some tests rebuild this name to compare whole messages, so the two must change
        // together.
        const std::string path = ::testing::TempDir() + "korv_script_" + std::to_string(getpid()) + ".txt";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is loaded. The text goes out with its full length, so NUL bytes
        // inside it reach the file.
        std::ofstream(path) << text;
        testing::internal::CaptureStderr();
        bool ok = input_script_load(path);
        last_err = testing::internal::GetCapturedStderr();
        std::remove(path.c_str());
        return ok;
    }
    std::string last_err;
};

// Feeds single lines straight to the parser, without a file. It checks whether each line is
// accepted and what is printed, not the values that were parsed.
TEST_F(Script, ParseTable)
{
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"# only a comment", true},
        {"   ", true},
        {"\v", true}, // white space the word splitter knows is white space everywhere
        {"\f\v \t", true},
        {"\vWAIT\f1\v", true},
        {"WAIT 10", true},
        {"wait 0x10", true},
        {"WAIT 010", true},
        {"WAIT ten", false},        // unreadable number: an error, not 0
        {"WAIT 12abc", false},
        {"PLAYER 2", true},
        {"PLAYER 7", false},
        {"PLAYER 12", false},
        {"PLAYER", false},
        {"PLAYER 1 2", false},
        {"HOLD start", true},
        {"HOLD X", false},
        {"PRESS A 5", true},
        {"PRESS A", false},
        {"RELEASE", true},
        {"ASSERT_RAM8 FF0000 12", true},
        {"ASSERT_RAM8 $FF0000 $12", true}, // a dollar sign reads hexadecimal
        {"ASSERT_RAM8 FF0000", false},
        {"ASSERT_RAM16 0xFFZZ00 1", false},
        {"WRITE_CPU_A7 FFFF00", true},
        {"WRITE_CPU_A7 1000000", false},
        {"WRITE_CPU_A7 FFFF00G", false},
        {"WRITE_CPU_A7 FFFF00 1", false},
        {"RESTART_GAME 0", false},
        {"RESTART_GAME 5EAA", true},
        {"SCREENSHOT", true},
        {"SAVE_STATE", false},
        {"EXIT", true},
        {"EXIT 3", true},
        {"EXIT -1", false},
        {"JUMP 5", false},
    };
    for (const Case& c : cases) {
        // Keeps a PLAYER line or stored directives of one case from reaching the next.
        input_script_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(input_script_parse_line(c.line, 7), c.ok) << c.line;
        std::string err = testing::internal::GetCapturedStderr();
        // An accepted line must print nothing. The message repeats the line after comment and
        // outer white space are cut, so the refused lines in the table carry neither and can be
        // compared as they stand.
        EXPECT_EQ(err, c.ok ? "" : "input_script: parse error at line 7: " + std::string(c.line) + "\n") << c.line;
    }
}

// Covers the check on the text of a name, made while parsing. No folder is needed for it, and
// either kind of slash separates components.
TEST_F(Script, FileDirectivesStayInsideTheUserFolder)
{
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"SAVE_STATE slot.bin", true},
        {"DUMP_RAM dumps/ram.bin", true},
        {"SCREENSHOT shot..png", true}, // dots inside a name are fine
        {"SCREENSHOT", true},
        {"SAVE_STATE /tmp/x.bin", false},
        {"LOAD_STATE \\\\share\\x.bin", false},
        {"DUMP_VRAM C:vram.bin", false},
        {"SCREENSHOT ../shot.png", false},
        {"DUMP_RAM dumps/../../ram.bin", false},
        {"LOAD_STATE a\\..\\..\\b.bin", false},
        {"SAVE_STATE ..", false},
    };
    for (const Case& c : cases) {
        input_script_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(input_script_parse_line(c.line, 3), c.ok) << c.line;
        std::string err = testing::internal::GetCapturedStderr();
        // A refused line must leave nothing in the list, and an accepted one exactly one
        // directive; a bare SCREENSHOT counts too, with its default name.
        EXPECT_EQ(input_script_count(), c.ok ? 1 : 0) << c.line;
        if (!c.ok) {
            EXPECT_NE(err.find("input_script: line 3:"), std::string::npos) << err;
            EXPECT_NE(err.find("is outside the user folder"), std::string::npos) << err;
        }
    }
}

// A name that leaves the user folder through a symbolic link on the disk is refused when the
// directive is reached, and nothing is requested.
TEST_F(Script, FileDirectivesDoNotLeaveTheUserFolderThroughLinks)
{
    char tmpl[] = "/tmp/korv-script-XXXXXX";
    // mkdtemp replaces the X's in `tmpl` and creates the folder, so each run has its own tree.
    const std::string dir = mkdtemp(tmpl);
    ASSERT_EQ(mkdir((dir + "/user").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/outside").c_str(), 0755), 0);
    // Three ways out of the folder: a link to a folder, a link to an existing file, and a link
    // whose target does not exist. The last has to be refused as well, because writing through it
    // would create the file outside.
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/user/out").c_str()), 0);
    ASSERT_EQ(symlink("../outside/x.bin", (dir + "/user/file.bin").c_str()), 0);
    ASSERT_EQ(symlink("../outside/none.bin", (dir + "/user/dangling.bin").c_str()), 0);
    std::ofstream(dir + "/outside/x.bin") << "x";
    ASSERT_EQ(mkdir((dir + "/user/in").c_str(), 0755), 0);
    // The trailing slash matters: without it a script's name would continue the folder's own name
    // instead of naming something in it.
    persist_set_user_prefix(dir + "/user/");
    struct Case {
        const char* line;
        bool requested;
    } cases[] = {
        {"SAVE_STATE out/slot.bin", false}, {"LOAD_STATE out/slot.bin", false}, {"DUMP_RAM out/ram.bin", false},
        {"DUMP_VRAM out/new/vram.bin", false}, {"SCREENSHOT out/shot.png", false}, {"LOAD_STATE file.bin", false},
        {"DUMP_RAM dangling.bin", false},       {"SAVE_STATE in/slot.bin", true},       {"SCREENSHOT in/new/shot.png", true}, {"DUMP_RAM ram.bin", true},
    };
    for (const Case& c : cases) {
        input_script_reset();
        // The load has to succeed for refused names too. They look harmless as text, and the link
        // is noticed when the directive runs.
        ASSERT_TRUE(load(std::string(c.line) + "\nEXIT 0\n")) << c.line;
        testing::internal::CaptureStderr();
        input_script_run_frame(1);
        const std::string err = testing::internal::GetCapturedStderr();
        const InputScriptRequests q = input_script_take_requests();
        // The slots start empty for each case and each script names one file, so any filled slot
        // belongs to the line under test.
        const bool any = !q.save_state.empty() || !q.load_state.empty() || !q.ram_dump.empty() ||
                         !q.vram_dump.empty() || !q.screenshot.empty();
        EXPECT_EQ(any, c.requested) << c.line << ": " << err;
        // EXIT follows the file directive in the same call, so a set exit flag shows that the
        // refusal skipped one directive and did not stop the script.
        EXPECT_TRUE(q.exit) << "the script goes on after a refused name";
        if (!c.requested) {
            EXPECT_NE(err.find("input_script: line 1: "), std::string::npos) << err;
            EXPECT_NE(err.find("leads outside the user folder"), std::string::npos) << err;
        }
    }
    // The user folder is process-wide. Left as it is, later tests would resolve their names in a
    // folder that the next line deletes.
    persist_set_user_prefix("");
    std::filesystem::remove_all(dir);
}

// A folder beside the user folder whose name begins with the user folder's name ("Korvantis2",
// "Korvantis-old") is outside it: whether the user folder is given with a trailing '/' (names are
// then reached through links in it) or without one (a name then continues the folder's own name).
// Nothing is requested there and no stale temporary there is removed; names that land in the
// user folder or its subfolders are taken.
TEST_F(Script, FoldersBesideTheUserFolderThatShareItsNameAreOutsideIt)
{
    char tmpl[] = "/tmp/korv-script-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string user = dir + "/Korvantis";
    for (const char* folder : {"/Korvantis", "/Korvantis/sub", "/Korvantis2", "/Korvantis-old"})
        ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0) << folder;
    // "two" and "old" lead from the user folder into its neighbours, one by an absolute and one by
    // a relative target. "self" leads back into the user folder and must be accepted.
    // "Korvantislink" stands beside the folder and is reached by the name "link/..." when the
    // prefix has no trailing slash.
    ASSERT_EQ(symlink((dir + "/Korvantis2").c_str(), (user + "/two").c_str()), 0);
    ASSERT_EQ(symlink("../Korvantis-old", (user + "/old").c_str()), 0);
    ASSERT_EQ(symlink("../Korvantis", (user + "/self").c_str()), 0);
    ASSERT_EQ(symlink("Korvantis", (dir + "/Korvantislink").c_str()), 0);
    const std::string dead = ".tmp-4194304-0x7ffd1234-0"; // a process that cannot run
    // The full name is the prefix and the script's name joined as text. With an empty `user_end`,
    // "2/x.bin" becomes ".../Korvantis2/x.bin", which begins with the user folder's name yet lies
    // outside it.
    struct Case {
        const char* user_end; // after ".../Korvantis"
        const char* line;
        const char* lands;    // the file it names, under the scratch folder
        bool inside;
    } cases[] = {
        {"/", "SAVE_STATE x.bin", "Korvantis/x.bin", true},
        {"/", "DUMP_RAM sub/x.bin", "Korvantis/sub/x.bin", true},
        {"/", "SCREENSHOT self/x.png", "Korvantis/x.png", true},
        {"/", "SAVE_STATE two/x.bin", "Korvantis2/x.bin", false},
        {"/", "DUMP_VRAM old/x.bin", "Korvantis-old/x.bin", false},
        {"/", "SCREENSHOT two/sub/x.png", "Korvantis2/sub/x.png", false},
        {"", "SAVE_STATE 2/x.bin", "Korvantis2/x.bin", false},
        {"", "DUMP_RAM -old/x.bin", "Korvantis-old/x.bin", false},
        {"", "DUMP_VRAM -old/new/x.bin", "Korvantis-old/new/x.bin", false},
        {"", "SCREENSHOT x.png", "Korvantisx.png", false},
        {"", "SAVE_STATE link/x.bin", "Korvantis/x.bin", true},
        {"", "DUMP_RAM link/sub/x.bin", "Korvantis/sub/x.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Korvantis") + c.user_end + " + " + c.line);
        persist_set_user_prefix(user + c.user_end);
        const std::string lands = dir + "/" + c.lands;
        const std::string parent = lands.substr(0, lands.rfind('/'));
        // Some targets have no parent folder, such as Korvantis2/sub, so no stale file can be
        // placed there and the case checks the request alone.
        const bool stale_made = std::filesystem::is_directory(parent);
        // The leftover is put beside the real target, after links are followed. The sweep
        // therefore has to delete it exactly when that place belongs to the user folder.
        if (stale_made)
            std::ofstream(lands + dead) << "half a state";
        input_script_reset();
        ASSERT_TRUE(load(std::string(c.line) + "\nEXIT 0\n"));
        input_script_remove_stale_files();
        if (stale_made) {
            EXPECT_EQ(std::filesystem::exists(lands + dead), !c.inside) << "the stale temporary";
            // Removes a leftover that rightly survived, so that it cannot affect a later case with
            // the same target.
            std::filesystem::remove(lands + dead);
        }
        testing::internal::CaptureStderr();
        input_script_run_frame(1);
        const std::string err = testing::internal::GetCapturedStderr();
        const InputScriptRequests q = input_script_take_requests();
        // Each line fills at most one of these slots, so the joined text is empty exactly when
        // nothing was requested. No case uses LOAD_STATE, which is why that slot is left out.
        const std::string requested = q.save_state + q.ram_dump + q.vram_dump + q.screenshot;
        EXPECT_EQ(!requested.empty(), c.inside) << err;
        EXPECT_EQ(err.find("leads outside the user folder") != std::string::npos, !c.inside) << err;
        EXPECT_TRUE(q.exit);
    }
    // Put back before the tree is deleted, for the tests that follow.
    persist_set_user_prefix("");
    std::filesystem::remove_all(dir);
}

// What writes killed before their rename left of the script's own files is removed at start:
// stale temporaries (of processes that no longer run) of the names its SAVE_STATE, SCREENSHOT,
// DUMP_RAM and DUMP_VRAM directives write inside the user folder, and of every other name there
// (another script's saves, the names this one only reads); never outside it through a link.
TEST_F(Script, StaleTemporariesOfTheScriptsFilesAreRemovedAtStart)
{
    char tmpl[] = "/tmp/korv-script-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    ASSERT_EQ(mkdir((dir + "/user").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/user/in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/outside").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/user/out").c_str()), 0);
    persist_set_user_prefix(dir + "/user/");
    const std::string dead = ".tmp-4194304-0x7ffd1234-0";
    // Has the same form as `dead` but carries this test's own process id. That process is running,
    // so the file could still be in use and must be kept.
    const std::string live = ".tmp-" + std::to_string(getpid()) + "-0x7ffd1234-0";
    // The kept files show the limits of the sweep: a temporary of a live process, a name that does
    // not have the full form of a temporary ("a.bin.tmp-half"), and a file reached through the
    // link "out". "c.bin" is named by LOAD_STATE alone, and its leftover goes all the same.
    const struct {
        std::string file;
        bool removed;
    } cases[] = {
        {"user/a.bin" + dead, true},      {"user/in/b.bin" + dead, true}, {"user/a.bin" + live, false},
        {"user/c.bin" + dead, true},      {"user/ram.bin" + dead, true},  {"outside/o.bin" + dead, false},
        {"user/a.bin.tmp-half", false},   {"user/vram.bin" + dead, true}, {"user/shot.png" + dead, true},
        {"user/screenshot.png" + dead, true}, {"user/in/v.bin" + live, false},
    };
    for (const auto& c : cases)
        std::ofstream(dir + "/" + c.file) << "half a state";
    // The script is loaded but no frame is run, so whatever disappears was removed by the sweep
    // and not by a directive.
    ASSERT_TRUE(load("SAVE_STATE a.bin\nWAIT 5\nSAVE_STATE in/b.bin\nLOAD_STATE c.bin\nDUMP_RAM ram.bin\n"
                     "SAVE_STATE out/o.bin\nDUMP_VRAM vram.bin\nSCREENSHOT shot.png\nSCREENSHOT\nDUMP_VRAM in/v.bin\n"));
    input_script_remove_stale_files();
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir + "/" + c.file), !c.removed) << c.file;
    persist_set_user_prefix("");
    std::filesystem::remove_all(dir);
}

// Goes through the ways a load can fail, in the order in which reading meets them: a bad line, a
// long line, a NUL byte, a path that is not a regular file, and too many directives.
TEST_F(Script, LoadingStopsAtTheFirstBadLineAndRefusesOverLongLines)
{
    // A script of comments and blank lines is valid: it loads with no directives and still reports
    // success.
    EXPECT_TRUE(load("# comments\n\n   # more\n\v\n\f\n"));
    EXPECT_EQ(input_script_count(), 0);
    EXPECT_EQ(last_err, "input_script: loaded 0 directives from " + ::testing::TempDir() + "korv_script_" +
                            std::to_string(getpid()) + ".txt\n");
    input_script_reset();
    EXPECT_FALSE(load("WAIT 1\nBOGUS\nWAIT 2\n"));
    EXPECT_FALSE(input_script_active());
    EXPECT_EQ(last_err, "input_script: parse error at line 2: BOGUS\n");
    input_script_reset();
    // The line has 311 characters, 11 before the name and 300 in it, so it is refused for its
    // length before it is parsed.
    EXPECT_FALSE(load("WAIT 1\nSAVE_STATE " + std::string(300, 'a') + "\n"));
    EXPECT_NE(last_err.find("parse error at line 2"), std::string::npos) << last_err;
    // A line of exactly 255 characters loads; 256 do not; a NUL byte is named as one.
    input_script_reset();
    // "WAIT 1" has 6 characters, and 249 blanks make 255. Trailing blanks count towards the length
    // although the parser would trim them.
    EXPECT_TRUE(load("WAIT 1" + std::string(249, ' ') + "\n"));
    input_script_reset();
    EXPECT_FALSE(load("WAIT 1" + std::string(250, ' ') + "\n"));
    EXPECT_NE(last_err.find("parse error at line 1: line longer than 255 characters"), std::string::npos) << last_err;
    input_script_reset();
    EXPECT_TRUE(load("WAIT 1" + std::string(249, ' ') + "\r\nWAIT 2\r\n")) << "the CR of a CRLF end is no character";
    input_script_reset();
    // The explicit length keeps the string from ending at the NUL. 14 characters stop at the '2',
    // so the refused line also has no newline after it.
    EXPECT_FALSE(load(std::string("WAIT 1\nWAIT\0 2\n", 14)));
    EXPECT_NE(last_err.find("parse error at line 2: the line holds a NUL byte"), std::string::npos) << last_err;
    // A folder or a FIFO given as the script is refused by name, without waiting on the FIFO.
    const std::string folder = ::testing::TempDir() + "korv_script_dir_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    input_script_reset();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(input_script_load(folder));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("input_script: cannot open '" + folder + "': is a directory"), std::string::npos) << err;
    // Made inside the test folder, so the remove_all below takes it away too. Opening a FIFO for
    // reading normally blocks until a writer comes, and this test has none, so a plain open would
    // hang here.
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(input_script_load(fifo));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
    std::filesystem::remove_all(folder);
    input_script_reset();
    std::string many;
    // Fills the list exactly: WAIT 0 is stored like any other directive.
    for (int i = 0; i < INPUT_SCRIPT_MAX; ++i)
        many += "WAIT 0\n";
    // PLAYER stores nothing, yet it is refused here because the limit is tested before the
    // keyword.
    EXPECT_FALSE(load(many + "PLAYER 1\n"));
    EXPECT_EQ(last_err, "input_script: too many directives (>4096)\n");
}

// A script is read up to 4210688 bytes (4096 directives, the most a script holds, at 257 bytes
// with CR LF, four times over for comments and blank lines): a longer file is named with the
// limit and not read, and no script runs. A line is refused where it passes 255 characters: what
// follows on it (here a NUL byte) is never read.
TEST_F(Script, AFileLargerThanTheLimitIsNotLoaded)
{
    const std::string path = ::testing::TempDir() + "korv_script_large_" + std::to_string(getpid()) + ".txt";
    const std::string head = "WAIT 1\n";
    struct Case {
        const char* name;
        bool sparse; // else blank lines after the directive
        // Must be 64 bits wide for the 4 GiB case. That size is 2 to the power of 32, so a check
        // that cut it to 32 bits would see 0 and let the file through.
        off_t size;
        std::string said;
    } cases[] = {
        {"a directive and blank lines up to the limit", false, 4210688,
         "input_script: loaded 1 directives from " + path + "\n"},
        {"a byte more", false, 4210689, "input_script: cannot load '" + path + "': larger than 4210688 bytes\n"},
        {"a sparse file a byte over", true, 4210689,
         "input_script: cannot load '" + path + "': larger than 4210688 bytes\n"},
        {"a sparse file of 4 GiB", true, off_t(4) << 30,
         "input_script: cannot load '" + path + "': larger than 4210688 bytes\n"},
    };
    // All cases use the same path, so each writes its file anew over the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file_of_size(path, head, c.size, c.sparse));
        input_script_reset();
        testing::internal::CaptureStderr();
        const bool loaded = input_script_load(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        // The expected result follows from the expected message, so each row of the table states
        // its outcome once.
        const bool loads = c.said.find("loaded") != std::string::npos;
        EXPECT_EQ(loaded, loads);
        EXPECT_EQ(input_script_active(), loads);
        EXPECT_EQ(input_script_count(), loads ? 1 : 0);
    }
    std::remove(path.c_str());

    input_script_reset();
    // The NUL stands after 306 other characters, but reading gives up at 257. The complaint is
    // therefore about the length and not about the NUL.
    EXPECT_FALSE(load("WAIT 1\nWAIT 2" + std::string(300, ' ') + std::string(1, '\0') + "\n"));
    EXPECT_EQ(last_err, "input_script: parse error at line 2: line longer than 255 characters\n");
    EXPECT_FALSE(input_script_active());
}

// Traces one script over four calls. Script player 2 is index 1 in the queries, and the masks are
// the button bits: 0x80 for START and 0x40 for A.
TEST_F(Script, PressHoldsForItsFramesAndWaitResumesLater)
{
    ASSERT_TRUE(load("PLAYER 2\nPRESS START 2\nWAIT 3\nHOLD A\nPRESS B 0\n"));
    // Known right after loading, before any frame has run, because players are marked while the
    // lines are parsed.
    EXPECT_TRUE(input_script_scripted(1));
    EXPECT_FALSE(input_script_scripted(0));
    input_script_run_frame(1); // after frame 1: START held for frames 2 and 3
    EXPECT_EQ(input_script_forced(1), 0x80);
    input_script_run_frame(2);
    EXPECT_EQ(input_script_forced(1), 0x80);
    input_script_run_frame(3); // released before any directive runs
    EXPECT_EQ(input_script_forced(1), 0x00);
    input_script_run_frame(4); // WAIT 3 from frame 1 resumes at the call after frame 4
    // HOLD A and PRESS B 0 both run in this call. The zero-length press must leave B up, so A
    // alone remains.
    EXPECT_EQ(input_script_forced(1), 0x40);
}

// The first directive blocks until the test changes memory by hand; then everything after it runs
// within one call. Script address $FF0010 is work_ram[0x10], and likewise for the others.
TEST_F(Script, RamWaitsAssertsAndWrites)
{
    ASSERT_TRUE(load("WAIT_RAM8 FF0010 5\nWRITE_RAM16 FF0020 ABCD\nWRITE_RAM32 FF0030 11223344\nASSERT_RAM16 FF0020 ABCD\n"
                     "WRITE_RAM8 FF0041 1C7\nASSERT_RAM8 FF0041 C7\nWRITE_CPU_A7 FFFE00\n"));
    testing::internal::CaptureStderr();
    input_script_run_frame(1);
    EXPECT_EQ(work_ram[0x20], 0) << "the wait holds the script";
    work_ram[0x10] = 5;
    input_script_run_frame(2);
    std::string err = testing::internal::GetCapturedStderr();
    // The high byte comes first, so ABCD puts $AB at the lower address. In the same way the last
    // byte of 11223344 lands at offset 0x33.
    EXPECT_EQ(work_ram[0x20], 0xAB);
    EXPECT_EQ(work_ram[0x33], 0x44);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFE00u);
    EXPECT_EQ(work_ram[0x41], 0xC7) << "the low byte";
    // Waits and passing assertions print nothing, so the four writes are the whole output. All
    // carry frame 2, since call 1 stopped at the wait.
    EXPECT_EQ(err, "[input_script] WRITE_RAM16 at frame 2 ($FF0020=$ABCD)\n"
                   "[input_script] WRITE_RAM32 at frame 2 ($FF0030=$11223344)\n"
                   "[input_script] WRITE_RAM8 at frame 2 ($FF0041=$C7)\n"
                   "[input_script] WRITE_CPU_A7 at frame 2 ($FFFE00)\n");
}

// All directives up to EXIT run in one call, so two SAVE_STATE lines compete for the same slot
// before anything is taken.
TEST_F(Script, RequestsKeepTheLaterPathAndExitStops)
{
    ASSERT_TRUE(load("SAVE_STATE a.bin\nSAVE_STATE b.bin\nDUMP_RAM r.bin\nRESTART_GAME 5EAA\nEXIT 4\nHOLD A\n"));
    testing::internal::CaptureStderr();
    input_script_run_frame(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[input_script] SAVE_STATE requested at frame 1 (path=a.bin)\n"
              "[input_script] SAVE_STATE requested at frame 1 (path=b.bin)\n"
              "[input_script] DUMP_RAM requested at frame 1 (path=r.bin)\n"
              "[input_script] RESTART_GAME requested at frame 1 (pc=$005EAA)\n"
              "[input_script] EXIT 4 at frame 1\n");
    InputScriptRequests r = input_script_take_requests();
    // Both requests were logged, but the slot holds one name and the later one replaces the
    // earlier.
    EXPECT_EQ(r.save_state, "b.bin");
    EXPECT_EQ(r.ram_dump, "r.bin");
    EXPECT_EQ(r.restart_address, 0x5EAAu);
    EXPECT_TRUE(r.exit);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(input_script_forced(0), 0) << "nothing after EXIT runs";
    // The first take emptied the slots, so the same save is not asked for twice.
    EXPECT_TRUE(input_script_take_requests().save_state.empty());
}

TEST_F(Script, FailedAssertionWritesACrashReportAndExitsWith3)
{
    ASSERT_TRUE(load("ASSERT_RAM16 FF0040 1234\n"));
    // The child is a fork of this process: it writes into the folder made here.
    GTEST_FLAG_SET(death_test_style, "fast");
    char dir_template[] = "/tmp/korv-script-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    // The frame runs in a child process, because a failed assertion ends the process. The change
    // of folder stays in the child as well and makes the report land in the test's own folder;
    // code 9 tells a failed chdir from the expected 3. The message is matched as a regular
    // expression, hence the escaped dollar signs.
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0)
                std::_Exit(9);
            input_script_run_frame(1);
        },
        ::testing::ExitedWithCode(3), "input_script line 1: ASSERT_RAM16 \\$FF0040 expected \\$1234 got \\$0000");
    // The parent reads the file that the child left behind, which shows that the report was
    // complete on disk before the exit.
    std::ifstream log(dir + "/last_error.log");
    EXPECT_TRUE(log.good());
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    // The report must carry the frame number passed to the call, the same reason as on stderr, and
    // the asserted address as the last access.
    EXPECT_NE(text.find("\n  CRASH REPORT  frame=1  reason: input_script line 1: ASSERT_RAM16 $FF0040 expected $1234 "
                        "got $0000\n=========================================================================\n"
                        "  Last access: READ $FF0040\n\n  Registers:\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace
