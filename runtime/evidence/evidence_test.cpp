/*
 * Exercises the evidence recorder through what it leaves behind: the text of its files, its
 * counters and its messages on standard error. The recorder keeps its state outside the fixture,
 * so a new launch is played inside one process by evidence_reset_for_tests followed by
 * evidence_set_folder, and only the files in the folder carry over. evidence_session_begin opens a
 * launch, evidence_frame calls bring it to the point where recording is on, and
 * evidence_final_flush ends it with the files written, even when no frame came.
 */
#include "runtime/evidence/evidence.h"

#include "platform/file_replace.h"
#include "runtime/cpu/sched_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string and no error, so a missing file shows up as a
// failed text comparison.
std::string read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// text is in the file before the caller goes on.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// GoogleTest builds a new object for each test, so every test gets a folder of its own, while the
// recorder's state has to be reset by hand at both ends.
struct Evidence : ::testing::Test {
    // Ends with a slash, so a path is made by appending the file name.
    std::string dir;
    void SetUp() override
    {
        // A value left by the environment or by an earlier test would make the launches drop the
        // entries they are expected to keep.
        unsetenv("GENESIS_EVIDENCE_FRESH");
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char tmpl[] = "/tmp/korv-evidence-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
        evidence_reset_for_tests();
        evidence_set_folder(dir);
    }
    void TearDown() override
    {
        evidence_reset_for_tests();
        // The exit status of rm is checked, so a folder that cannot be removed fails the test and
        // does not pile up unseen.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // One launch: begin, record, end.
    std::string launch(std::initializer_list<uint32_t> misses, const char* note = nullptr)
    {
        // Stands for the restart of the process: entries of an earlier launch can reach this one
        // only through the files.
        evidence_reset_for_tests();
        evidence_set_folder(dir);
        // GoogleTest allows one capture of standard error at a time, so launch must not be called
        // while a test holds one open.
        testing::internal::CaptureStderr();
        evidence_session_begin();
        for (uint32_t a : misses)
            evidence_record_address(EVIDENCE_DISPATCH_MISS, a, 0, note);
        evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
        // No evidence_frame call came before, so by the time this returns the earlier files must
        // have been read and this launch's entries added and written.
        evidence_final_flush();
        return testing::internal::GetCapturedStderr();
    }
    std::string misses_file() { return read_file(dir + "dispatch_misses.toml"); }
};

// FNV-1a 32 (basis 0x811C9DC5, prime 16777619) of bytes and of a file's bytes.
uint32_t fnv1a32(const std::string& bytes)
{
    // With no bytes the basis comes back unchanged; the one byte "a" gives 0xE40C292C.
    uint32_t h = 0x811C9DC5u;
    // Unsigned, so that a byte from 0x80 up is not sign-extended into the upper 24 bits of the
    // hash. The product wraps modulo 2^32.
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}
uint32_t fnv1a32_of_file(const std::string& path) { return fnv1a32(read_file(path)); }

// The file of one set as written at the end of a launch with no frames, its two times put as
// "<time>" once they have the UTC form.
struct SetForm {
    // File name without ".toml"; the name of the kept older file is built from it too.
    const char* stem;
    const char* kind;
    const char* table;
    const char* key;
    // The first two lines of the file, each put after "# ".
    const char* header1;
    const char* header2;
};
// Shared by the two sets that are written as a [functions] table; the other two have a second line
// of their own.
const char* const FUNCTION_SEEDS_NOTE =
    "Validate every address against disassembly before adding this file to game.discovery_files.";
// The rows follow the numbers of the sets, since the test below uses one index for this table, for
// evidence_mark_dirty and for its expected entries. A set added without a row would leave null
// pointers here, which the string building cannot take.
const SetForm SET_FORMS[EVIDENCE_SETS] = {
    {"dispatch_misses", "dispatch_miss", "functions", "extra",
     "Dispatch misses: computed-dispatch targets that had no generated function.", FUNCTION_SEEDS_NOTE},
    {"floor_coverage", "tier3_floor", "functions", "extra",
     "Tier-3 floor coverage: in-ROM code the interpreter floor ran (missed entry plus its call/jump subtree).",
     FUNCTION_SEEDS_NOTE},
    {"interior_label_misses", "interior_label_miss", "interior_labels", "addresses",
     "Interior-label misses: dispatch targets INSIDE an existing function.",
     "Never function seeds (seeding splits the parent); each one is a codegen gap to fix with in-function dispatch."},
    {"floor_unsafe", "floor_unsafe", "floor_unsafe", "addresses",
     "Floor-declined misses: the interpreter capsule did not return to the native caller (unbalanced stack or "
     "mis-decode).",
     "Root-cause each one; the miss was left as a no-op for that session."},
};

// Spells the text out apart from the recorder's own writer, so a change of the format has to be
// made here as well. The game's name and the zero frame counters are fixed, which limits this to
// launches without frames.
std::string expected_set_file(const SetForm& f, unsigned sessions, const std::string& build_id,
                              const std::vector<std::string>& entries)
{
    std::string t;
    t += std::string("# ") + f.header1 + "\n# " + f.header2 + "\n";
    t += "# Accumulates across launches of this build only; a different build\n"
         "# (executable or ROM) starts a fresh file and keeps the old one as\n";
    t += std::string("# ") + f.stem + ".prev.toml. Each entry comment gives the session and frame it was\n";
    t += "# first seen in.\n#\n";
    t += "# game:           KVS (Korvantis (English))\n";
    t += "# build_id:       " + build_id + "\n";
    // Taken from the running program, because the stamp holds the compile time and changes with a
    // rebuild.
    t += std::string("# build_info:     ") + build_stamp_string() + "\n";
    t += "# sessions:       " + std::to_string(sessions) + "\n";
    t += "# frames:         0\n# session_frames: 0 (latest session)\n";
    t += "# entries:        " + std::to_string(entries.size()) + "\n";
    t += "# first_updated:  <time>\n# last_updated:   <time>\n";
    t += std::string("format_version = 1\nevidence_kind = \"") + f.kind + "\"\n\n";
    // A set without entries still gets its table; the closing bracket then stands on the line
    // right after the opening one.
    t += std::string("[") + f.table + "]\n" + f.key + " = [\n";
    for (const std::string& e : entries)
        t += "  " + e + "\n";
    return t + "]\n";
}

// Replaces a time only if it has the exact UTC form, so one written in another form stays in the
// text and fails the comparison. $1 puts the label back with its padding.
std::string with_times_marked(const std::string& text)
{
    return std::regex_replace(
        text, std::regex("(# (first_updated:  |last_updated:   ))[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\n"),
        "$1<time>\n");
}

// Every file, line by line, as the format gives it: the two header lines of its set, the notes,
// the identity and counters, the kind, the table and its array with one line per entry.
TEST_F(Evidence, EveryFileIsWrittenWholeInItsSetsForm)
{
    // Makes the next launch session 2 for all four sets, although launch marks only the dispatch
    // misses dirty: the expected text has 2 in each file.
    launch({});
    // Written out because launch records into the dispatch misses only.
    evidence_reset_for_tests();
    evidence_set_folder(dir);
    testing::internal::CaptureStderr();
    evidence_session_begin();
    evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x00F53A, 0, nullptr);
    // Only the low 24 bits are kept: 0x12012345 & 0xFFFFFF = 0x012345, which is the address
    // expected below.
    evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x12012345, 0, "from 0x1234");
    evidence_record_address(EVIDENCE_INTERIOR_LABEL, 0x000ABC, 0, nullptr);
    evidence_record_address(EVIDENCE_UNSAFE_CAPSULE, 0xFFFFFF, 0, "unbalanced");
    for (int set = 0; set < EVIDENCE_SETS; ++set)
        evidence_mark_dirty(set);
    evidence_final_flush();
    testing::internal::GetCapturedStderr();

    char build_id[64];
    // Two zero-padded words, 25 characters in all. No image was given to evidence_session_begin,
    // so the second is the hash of no bytes, the bare basis.
    std::snprintf(build_id, sizeof build_id, "exe=%08x rom=%08x", fnv1a32_of_file("/proc/self/exe"), 0x811C9DC5u);
    EXPECT_EQ(evidence_build_id(), build_id);
    // One list for each set, in the order of SET_FORMS. The frame is 0 because
    // sched.video_frame_counter was not moved, and a null note leaves no trailing blank.
    const std::vector<std::string> entries[EVIDENCE_SETS] = {
        {"0x00F53A, # session 2 frame 0", "0x012345, # session 2 frame 0 from 0x1234"},
        {},
        {"0x000ABC, # session 2 frame 0"},
        {"0xFFFFFF, # session 2 frame 0 unbalanced"},
    };
    for (int set = 0; set < EVIDENCE_SETS; ++set) {
        const SetForm& f = SET_FORMS[set];
        SCOPED_TRACE(f.stem);
        EXPECT_EQ(with_times_marked(read_file(dir + f.stem + ".toml")), expected_set_file(f, 2, build_id, entries[set]));
    }
}

// The build id's image hash is of the image as it was when the session began, though the game
// writes to its ROM (a language's texts) before the session is taken after the first frame; a hash
// worked out ahead counts only for the bytes it was worked out from.
TEST_F(Evidence, TheImageHashIsOfTheBytesTheSessionBeganWith)
{
    // Two buffers of equal size with different patterns, so that a hash taken from the wrong one
    // shows. The cast keeps the low 8 bits: for i = 37 the first pattern gives 37 * 7 + 1 = 260,
    // stored as 4.
    std::string image(0x3000, '\0'), other(0x3000, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 1);
        other[i] = static_cast<char>(i * 13 + 5);
    }
    // Kept apart because each case overwrites part of image; it restores the buffer and gives the
    // expected hash.
    const std::string original = image;
    // What is hashed before the session begins: no bytes at all, the buffer the session will get,
    // or another one of the same size.
    enum class Ahead { nothing, these_bytes, other_bytes };
    const struct Case {
        const char* what;
        bool given;
        Ahead ahead;
    } cases[] = {
        {"no image", false, Ahead::nothing},
        {"the image", true, Ahead::nothing},
        {"the image, hashed ahead", true, Ahead::these_bytes},
        {"the image, other bytes hashed ahead", true, Ahead::other_bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        evidence_reset_for_tests();
        evidence_set_folder(dir);
        image = original;
        // Taken after the assignment, which may give the string a new buffer.
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
        if (c.ahead != Ahead::nothing) {
            // Both arms are lvalues of one type, so this refers to the buffer itself and not to a
            // copy; the address passed on stays valid after the block.
            const std::string& ahead = c.ahead == Ahead::these_bytes ? image : other;
            evidence_image_hash_start(reinterpret_cast<const uint8_t*>(ahead.data()), ahead.size());
        }
        testing::internal::CaptureStderr();
        evidence_session_begin(c.given ? bytes : nullptr, c.given ? image.size() : 0);
        // Eight bytes for eight, so the size stays 0x3000. The patch falls between the begin of
        // the session and its first evidence_frame call: a hash read from the live buffer later
        // would cover these bytes and differ.
        image.replace(0x100, 8, "PATCHED!");
        // Polls, because the session is taken on another thread. Frames 2 to 19999 with half a
        // millisecond each bound the wait at about 10 seconds of sleep, so a session that never
        // starts cannot hang the test.
        for (uint64_t frame = 2; !evidence_recording_on() && frame < 20000; ++frame) {
            evidence_frame(frame);
            usleep(500);
        }
        evidence_final_flush();
        testing::internal::GetCapturedStderr();
        char build_id[64];
        // Hashes original, since image holds the patch by now.
        std::snprintf(build_id, sizeof build_id, "exe=%08x rom=%08x", fnv1a32_of_file("/proc/self/exe"),
                      c.given ? fnv1a32(original) : 0x811C9DC5u);
        EXPECT_EQ(evidence_build_id(), build_id);
    }
}

// 0x00F53A is given twice and kept once, so the second launch finds 2 entries and ends with 2 + 1
// = 3.
TEST_F(Evidence, SecondLaunchOfTheSameBuildKeepsItsEntries)
{
    launch({0x00F53A, 0x012345, 0x00F53A});
    std::string text = misses_file();
    EXPECT_NE(text.find("# sessions:       1"), std::string::npos);
    EXPECT_NE(text.find("evidence_kind = \"dispatch_miss\""), std::string::npos);
    // The text searched for runs from the table's name to the closing bracket, so an extra or
    // repeated entry would break the match.
    EXPECT_NE(text.find("[functions]\nextra = [\n  0x00F53A, # session 1 frame 0\n  0x012345, # session 1 frame 0\n]"),
              std::string::npos)
        << text;
    std::string err = launch({0x000100});
    EXPECT_NE(err.find("[evidence] dispatch_misses.toml: 2 entries from 1 earlier session(s) of this build\n"),
              std::string::npos)
        << err;
    // This number includes the running launch, while the message above counts the earlier ones: 1
    // earlier session, now session 2.
    EXPECT_NE(err.find("[evidence] build " + evidence_build_id() + " (" + build_stamp_string() +
                       "); session 2 of this build\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 3u);
    text = misses_file();
    EXPECT_NE(text.find("# sessions:       2"), std::string::npos);
    EXPECT_NE(text.find("  0x000100, # session 2 frame 0"), std::string::npos);
}

// Both cases are made by editing a file this build wrote, so the build_id line is the only
// difference. A foreign stamp and a missing one end alike, with the whole file moved aside and the
// counts begun anew; only the message differs.
TEST_F(Evidence, AnotherBuildOrAnUnstampedFileStartsAfresh)
{
    launch({0x001000});
    std::string text = misses_file();
    struct Case {
        const char* what;
        std::string file;
        // The brackets quote the stamp found in the file, or "unstamped" without one. Its second
        // half is the hash of no bytes, since launch gives no image.
        const char* message;
    } cases[] = {
        {"rebuilt runner", std::regex_replace(text, std::regex("exe=[0-9a-f]{8}"), "exe=deadbeef"),
         "[evidence] dispatch_misses.toml: written by a different build (exe=deadbeef rom=811c9dc5); moved 1 entries to "
         "dispatch_misses.prev.toml\n"},
        {"older runner", std::regex_replace(text, std::regex("# build_id:[^\n]*\n"), ""),
         "[evidence] dispatch_misses.toml: no build stamp (older runner) (unstamped); moved 1 entries to "
         "dispatch_misses.prev.toml\n"},
    };
    for (const Case& c : cases) {
        write_file(dir + "dispatch_misses.toml", c.file);
        // Drops the copy kept by the case before, so the one compared below is of this case. In
        // the first case there is none, and the failed removal does not matter.
        std::remove((dir + "dispatch_misses.prev.toml").c_str());
        std::string err = launch({});
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(evidence_sessions(EVIDENCE_DISPATCH_MISS), 1u) << c.what;
        EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 0u) << c.what;
        // Moving a file aside must not change a byte of it.
        EXPECT_EQ(read_file(dir + "dispatch_misses.prev.toml"), c.file) << c.what;
    }
}

// The file comes from this very build, so its entry would be kept without the variable. The
// variable stays set after the test; SetUp clears it for the next one.
TEST_F(Evidence, FreshRequestMovesEvenAMatchingFileAside)
{
    launch({0x002000});
    setenv("GENESIS_EVIDENCE_FRESH", "1", 1);
    std::string err = launch({});
    EXPECT_NE(err.find("[evidence] dispatch_misses.toml: fresh evidence requested (" + evidence_build_id() +
                       "); moved 1 entries to dispatch_misses.prev.toml\n"),
              std::string::npos)
        << err;
    EXPECT_NE(read_file(dir + "dispatch_misses.prev.toml").find("0x002000"), std::string::npos);
}

// The game's tag becomes part of a file name, so characters that could lead out of the folder are
// dropped from it first: "../x/y" gives "xy".
TEST_F(Evidence, FilesOfAnotherGameAreParkedUnderAFilteredTag)
{
    launch({0x003000});
    std::string mine = misses_file();
    // The build_id line stays that of this build, so only the tag can set the file apart.
    std::string other = std::regex_replace(mine, std::regex("# game:           KVS"), "# game:           ../x/y");
    write_file(dir + "dispatch_misses.toml", other);
    std::string err = launch({});
    EXPECT_NE(err.find("[evidence] dispatch_misses.toml belongs to xy; parked it as dispatch_misses.xy.toml"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(dir + "dispatch_misses.xy.toml"), other);
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 0u);
    // A parked file of this game comes back.
    std::rename((dir + "dispatch_misses.toml").c_str(), (dir + "dispatch_misses.KVS.toml").c_str());
    // Replaces the file just renamed. With dispatch_misses.toml gone, the entry counted after the
    // next launch can come only from this parked file.
    write_file(dir + "dispatch_misses.KVS.toml", mine);
    launch({});
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 1u);
    // Dots and slashes are dropped, and "game" stands in when nothing is left.
    EXPECT_EQ(evidence_filter_tag("../"), "game");
}

TEST_F(Evidence, CommentsAreCleanedAndManyAddressesStayFindable)
{
    launch({0x004000}, "note #1, [x]");
    // "#", "," and the square brackets each become one blank, so the note keeps its length but
    // holds none of the marks that the entry lines are built from.
    EXPECT_NE(misses_file().find("0x004000, # session 1 frame 0 note  1   x "), std::string::npos) << misses_file();
    evidence_reset_for_tests();
    evidence_set_folder(dir);
    // Even addresses from 0x100000 to 0x100000 + 598 = 0x100256. The result 1 means the address
    // was new; the repeat below gives 0.
    for (uint32_t a = 0; a < 300; ++a)
        EXPECT_EQ(evidence_record_address(EVIDENCE_FLOOR_COVERAGE, 0x100000 + 2 * a, 0, nullptr), 1);
    EXPECT_EQ(evidence_record_address(EVIDENCE_FLOOR_COVERAGE, 0x100000, 0, nullptr), 0);
    for (uint32_t a = 0; a < 300; ++a)
        ASSERT_EQ(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x100000 + 2 * a), 1) << a;
    // Lies between two recorded addresses, so a search that stops at a neighbour would be caught.
    EXPECT_EQ(evidence_set_find(EVIDENCE_FLOOR_COVERAGE, 0x100001), 0);
    // The sets are numbered 0 to 3, so 4 is refused, with the same 0 that a known address gives.
    EXPECT_EQ(evidence_record_address(4, 1, 0, nullptr), 0);
}

// Entries are accepted while evidence_recording_on is still 0. They are held in memory and joined
// with those of the file once the session is taken, hence 1 + 1 = 2 entries.
TEST_F(Evidence, TheSessionBeginsAfterTheFirstFrameAndKeepsWhatItsFramesRecorded)
{
    launch({0x005000});
    evidence_reset_for_tests();
    evidence_set_folder(dir);
    const std::string before = misses_file();
    testing::internal::CaptureStderr();
    evidence_session_begin();
    // Nothing is read or written while the first frame runs and is shown.
    sched.video_frame_counter = 1;
    EXPECT_EQ(evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x005100, 0, "first"), 1);
    // Even a set marked dirty has to wait: the file is compared unchanged below.
    evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
    evidence_frame(1);
    EXPECT_EQ(evidence_recording_on(), 0);
    EXPECT_EQ(misses_file(), before);
    // From the second frame on the files are taken on a thread of their own.
    sched.video_frame_counter = 2;
    uint64_t frame = 2;
    for (; !evidence_recording_on() && frame < 20000; ++frame) {
        evidence_frame(frame);
        usleep(500);
    }
    ASSERT_EQ(evidence_recording_on(), 1);
    EXPECT_EQ(evidence_sessions(EVIDENCE_DISPATCH_MISS), 2u);
    EXPECT_EQ(evidence_count(EVIDENCE_DISPATCH_MISS), 2u);
    evidence_final_flush();
    const std::string err = testing::internal::GetCapturedStderr();
    // The counter is shared with the other tests, which expect their entries at frame 0.
    sched.video_frame_counter = 0;
    EXPECT_NE(err.find("session 2 of this build"), std::string::npos) << err;
    const std::string text = misses_file();
    // The older entry keeps the session and frame it was first seen in. The new one has frame 1
    // from sched.video_frame_counter, as it was recorded before the first evidence_frame call.
    EXPECT_NE(text.find("  0x005000, # session 1 frame 0\n  0x005100, # session 2 frame 1 first\n]"), std::string::npos)
        << text;
}

// A run that ends before its session began (the files still being read on their thread, or before
// the first frame was shown) names every frame it ran in each file's session_frames.
TEST_F(Evidence, TheFramesRunBeforeTheSessionBeganAreCounted)
{
    testing::internal::CaptureStderr();
    evidence_session_begin();
    sched.video_frame_counter = 1;
    evidence_frame(0);
    evidence_frame(1);
    // The case only holds if the flush meets a session that has not begun; frames 0 and 1 must not
    // start it.
    ASSERT_EQ(evidence_recording_on(), 0);
    evidence_final_flush();
    testing::internal::GetCapturedStderr();
    sched.video_frame_counter = 0;
    // Nothing was recorded or marked dirty in this test, and still the flush has to write these
    // files.
    for (const char* name : {"dispatch_misses.toml", "floor_coverage.toml"}) {
        const std::string text = read_file(dir + name);
        EXPECT_NE(text.find("# session_frames: 1 (latest session)"), std::string::npos) << name << ":\n" << text;
    }
}

// A write that fails names each file and the system's reason, on the writer thread's collection
// and at the final flush; the files of the earlier launch stay as they were.
TEST_F(Evidence, AFailedWriteNamesTheFileAndTheReason)
{
    launch({0x006000});
    const std::string before = misses_file();
    const std::string misses = dir + "dispatch_misses.toml";
    // Two different errors show that the reason is taken from the failure at hand.
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        evidence_reset_for_tests();
        evidence_set_folder(dir);
        // Stays in force until it is set to 0, so it meets both the writer thread's attempt and
        // the final one.
        file_replace_inject_error(error);
        testing::internal::CaptureStderr();
        evidence_session_begin();
        for (uint64_t frame = 2; !evidence_recording_on() && frame < 20000; ++frame) {
            evidence_frame(frame);
            usleep(500);
        }
        // Handed to the writer thread, which fails; the final flush fails again.
        evidence_record_address(EVIDENCE_DISPATCH_MISS, 0x006100, 0, nullptr);
        evidence_mark_dirty(EVIDENCE_DISPATCH_MISS);
        evidence_final_flush();
        const std::string err = testing::internal::GetCapturedStderr();
        // Left on, the error would make the writes of later tests fail too.
        file_replace_inject_error(0);
        const std::string named = misses + ": " + std::strerror(error);
        std::smatch m;
        // "." does not match a line break, so the group stays within one message. It may name
        // several files, which is why the path and reason are searched for inside it.
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[evidence\] write failed \((.*)\); previous files retained, changes kept for retry\n)")))
            << err;
        EXPECT_NE(m[1].str().find(named), std::string::npos) << err;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[evidence\] final write failed \((.*)\); changes retained for retry\n)")))
            << err;
        EXPECT_NE(m[1].str().find(named), std::string::npos) << err;
        // Neither 0x006100 nor the new session's count may have reached the file.
        EXPECT_EQ(misses_file(), before);
    }
}

TEST_F(Evidence, BuildIdentity)
{
    EXPECT_NE(evidence_build_fingerprint(), 0u);
    EXPECT_EQ(evidence_build_fingerprint(), evidence_build_fingerprint());
    // The executable's own bytes, and the stamp in its whole form.
    EXPECT_EQ(evidence_build_fingerprint(), fnv1a32_of_file("/proc/self/exe"));
    // The match has to cover the whole stamp. The day may start with a blank, the way __DATE__
    // pads days below 10.
    EXPECT_TRUE(std::regex_match(build_stamp_string(),
                                 std::regex("game 0\\.1\\.0 git [^ ;]+; engine git [^ ;]+; "
                                            "compiled [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}; release")))
        << build_stamp_string();
    EXPECT_LE(std::strlen(build_stamp_string()), 255u);
}

} // namespace
