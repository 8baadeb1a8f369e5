#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "persist/replay/replay_test_kit.h"

using namespace replay_kit;

namespace {

// The defaults describe a playback refused at the first step: when the startup SRAM is refused,
// begun stays 0 and no execution is run. The err text covers everything printed from the mods
// check through replay_end.
struct Playback {
    bool startup_ok = false;
    int begun = 0;
    uint32_t executions = 0;
    bool complete = false;
    std::string err;
};

struct ReplayPlayback : ReplayFixture {
    // Plays the report from a cold machine, the way the runner drives it.
    Playback play()
    {
        Playback p;
        reset_machine();
        // GoogleTest allows one stderr capture at a time, so a caller must have ended its own
        // before calling play().
        testing::internal::CaptureStderr();
        EXPECT_TRUE(replay_restore_mods(report.c_str()));
        uint8_t sram[8] = {};
        // Starts as true so that the EXPECT_FALSE below proves the call wrote the flag; the tests
        // record with "SRAM 0".
        bool loaded = true;
        p.startup_ok = replay_read_startup_sram(sram, sizeof sram, &loaded);
        if (p.startup_ok) {
            EXPECT_EQ(std::memcmp(sram, startup_sram, 8), 0);
            EXPECT_FALSE(loaded);
            p.begun = replay_begin(user, report.c_str(), IMAGE_CRC, IMAGE_SIZE, sram, sizeof sram);
            if (p.begun) {
                ReplayFrameInput in{};
                // During playback this call fills the inputs, where a recording passes them in. It
                // returns 0 both at the normal end and on a refusal, so the loop's end alone
                // doesn't mean success; replay_playback_complete tells the two apart.
                while (replay_frame_inputs(in)) {
                    run_execution(in);
                    replay_execution_checkpoint();
                }
            }
        }
        // Both results are taken before replay_end closes the session, and replay_end runs before
        // the capture is read so that its messages land in err too.
        p.executions = replay_execution_count();
        p.complete = replay_playback_complete();
        replay_end();
        p.err = testing::internal::GetCapturedStderr();
        return p;
    }
    // Rewrites line `index` of the report (or cuts the report after it with `cut`).
    void edit(size_t index, const std::string& replacement, bool cut = false)
    {
        auto got = lines(slurp(report));
        // A failed ASSERT returns from edit() alone: the calling test goes on with the report
        // unchanged.
        ASSERT_LT(index, got.size());
        std::string out;
        for (size_t i = 0; i < got.size(); ++i) {
            // The replacement may contain a newline and so insert lines: "E 2\nx" becomes the line
            // "E 2" followed by a line "x".
            out += i == index ? replacement : got[i];
            out += "\n";
            if (cut && i == index)
                break;
        }
        spit(report, out);
    }
};

TEST_F(ReplayPlayback, SameBuildMatchesEveryExecution)
{
    testing::internal::CaptureStderr();
    record(3);
    testing::internal::GetCapturedStderr();
    // A copy, because playback runs on the same store; a reference would compare the section with
    // itself.
    const auto machine_after = store[3];
    const Playback p = play();
    EXPECT_TRUE(p.complete) << p.err;
    EXPECT_NE(p.err.find("[feedback-replay] all 3 recorded executions matched\n"), std::string::npos) << p.err;
    EXPECT_EQ(store[3], machine_after);
    EXPECT_EQ(applied.mod_aspect, 1);
    EXPECT_EQ(applied.widescreen_cells, 8);
    // Starting a recording moves an existing report to this name, so its absence shows that play()
    // didn't start one.
    EXPECT_FALSE(std::filesystem::exists(report + ".previous-1")) << "playback records nothing";
}

// The five display settings of each I line are put back for its execution, each in its own
// place; the output size is the player's own.
TEST_F(ReplayPlayback, EveryRecordedDisplaySettingIsPutBack)
{
    const ReplayDisplay saved = display;
    display = {1280, 720, 1, 3, 0, 6, 0};
    testing::internal::CaptureStderr();
    record(1);
    testing::internal::GetCapturedStderr();
    // All five settings differ here from the recorded 1, 3, 0, 6, 0, so a playback that kept the
    // live values would fail each check below.
    display = {320, 224, 0, 0, 1, 8, 1};
    applied = {};
    const Playback p = play();
    display = saved;
    EXPECT_TRUE(p.complete) << p.err;
    EXPECT_EQ(applied.mod_widescreen, 1);
    EXPECT_EQ(applied.mod_aspect, 3);
    EXPECT_EQ(applied.widescreen, 0);
    EXPECT_EQ(applied.widescreen_cells, 6);
    EXPECT_EQ(applied.pacing_accurate, 0);
}

TEST_F(ReplayPlayback, ChangedHashNamesTheExecutionAndGroup)
{
    // Line 8 is "H 2 a b c d": a change in each group's hash names that group.
    const char* const groups[] = {"cpu/scheduler", "work RAM", "machine/audio/input", "game/mod state"};
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(groups[g]);
        testing::internal::CaptureStderr();
        // Recorded anew for each group, since the previous round left a changed hash in the
        // report.
        record(3);
        testing::internal::GetCapturedStderr();
        auto got = lines(slurp(report));
        ASSERT_EQ(got[8].rfind("H 2 ", 0), 0u);
        // "H 2 " takes 4 characters and each hash takes 8 hex digits plus a space, so group 2
        // starts at 4 + 18 = 22.
        const size_t at = 4 + 9 * static_cast<size_t>(g);
        const std::string actual = got[8].substr(at, 8);
        std::string changed = got[8];
        // The new character is still a hex digit, so the line stays well formed and playback fails
        // on the comparison instead of the format.
        changed[at] = changed[at] == '0' ? '1' : '0';
        edit(8, changed);
        const Playback p = play();
        EXPECT_FALSE(p.complete);
        // Compares the whole captured text, so any further message fails the test. Executions are
        // numbered from 0 here while H lines count from 1, hence execution=1 for line "H 2".
        EXPECT_EQ(p.err, std::string("[feedback-replay] FIRST DIVERGENCE execution=1 ") + groups[g] +
                             " actual=" + actual + " expected=" + changed.substr(at, 8) + "\n[feedback-replay] " +
                             report + ": checkpoint mismatch\n");
        // The diverging execution has run and is counted; the third one isn't started.
        EXPECT_EQ(p.executions, 2u);
    }
}

TEST_F(ReplayPlayback, DamagedReportsAreRefusedWithTheirReason)
{
    // Recorded lines: 0-3 header, 4 S, 5 I 0, 6 H 1, 7 I 1, 8 H 2, 9 E 2.
    const struct {
        const char* what;
        size_t line;
        const char* replacement; // null: keep the line
        bool cut;
        // Null when the refusal is expected from the startup SRAM read; then startup_ok is checked
        // in place of a message.
        const char* reason;
    } cases[] = {
        {"cut after an I line", 7, nullptr, true, "incomplete result after input (possible hang/crash)"},
        {"cut after an H line", 8, nullptr, true, "incomplete report: no normal end marker (possible hang/crash)"},
        {"E line plus a byte", 9, "E 2\nx", false, "invalid or unavailable replay checkpoint"},
        {"E with a wrong count", 9, "E 3", false, "invalid or unavailable replay checkpoint"},
        {"unknown line", 7, "Q 1", false, "invalid or unavailable replay checkpoint"},
        {"eighteen I fields", 5, "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1 x", false,
         "invalid frame inputs or display policy"},
        {"I of another execution", 5, "I 1 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1", false,
         "invalid frame inputs or display policy"},
        {"aspect above 3", 5, "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 4 0 8 1", false,
         "invalid frame inputs or display policy"},
        {"negative width", 5, "I 0 100 fff 0 0 0 0 1 0 3 -1 224 0 1 0 8 1", false,
         "invalid frame inputs or display policy"},
        {"pacing mode 2", 5, "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 2", false,
         "invalid frame inputs or display policy"},
        {"pacing mode -1", 5, "I 0 100 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 -1", false,
         "invalid frame inputs or display policy"},
        {"pad word 0x1000", 5, "I 0 1000 fff 0 0 0 0 1 0 3 320 224 0 1 0 8 1", false, "invalid controller bits"},
        {"H of another count", 6, "H 5 0 0 0 0", false, "incomplete result after input (possible hang/crash)"},
        {"H with four hashes", 6, "H 1 0 0 0", false, "incomplete result after input (possible hang/crash)"},
        {"R beyond the last K", 7, "R 1\nI 1 101 ffe 0 0 0 0 1 0 3 320 224 0 1 0 8 1", false,
         "invalid checkpoint history"},
        {"K out of order", 7, "K 2\nI 1 101 ffe 0 0 0 0 1 0 3 320 224 0 1 0 8 1", false, "invalid checkpoint history"},
        {"other image", 2, "ROM 1234abce 2097152", false, "missing, damaged, wrong-ROM or different-build report"},
        {"ROM with a third field", 2, "ROM 1234abcd 2097152 1", false,
         "missing, damaged, wrong-ROM or different-build report"},
        {"other format version", 0, "GENESISREPLAY 2", false, nullptr},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        record(2);
        testing::internal::GetCapturedStderr();
        auto got = lines(slurp(report));
        edit(c.line, c.replacement ? c.replacement : got[c.line], c.cut);
        const Playback p = play();
        EXPECT_FALSE(p.complete) << c.what;
        if (c.reason)
            EXPECT_NE(p.err.find(report + ": " + c.reason + "\n"), std::string::npos) << c.what << "\n" << p.err;
        else
            EXPECT_FALSE(p.startup_ok) << c.what;
        EXPECT_EQ(p.err.find("recorded executions matched"), std::string::npos) << c.what;
    }
}

TEST_F(ReplayPlayback, StartupAttachmentIsChecked)
{
    // These lines are checked before any execution. An S line gives offset, length and hash, and
    // the .sav holds 8 bytes here, so "S 4 8" would end at byte 12.
    const struct {
        const char* what;
        size_t line;
        std::string replacement;
    } cases[] = {
        {"different build", 1, "BUILD 00000000 x"},
        {"attachment hash", 4, "S 0 8 00000000"},
        {"attachment beyond the .sav", 4, "S 4 8 2804678d"},
        {"attachment of another size", 4, "S 0 7 2804678d"},
        {"SRAM flag 2", 3, "SRAM 2"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        record(1);
        testing::internal::GetCapturedStderr();
        edit(c.line, c.replacement);
        const Playback p = play();
        EXPECT_FALSE(p.startup_ok) << c.what;
        EXPECT_FALSE(p.complete) << c.what;
    }
}

TEST_F(ReplayPlayback, CapturesAndRestoresAreReplayed)
{
    reset_machine();
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    std::vector<uint8_t> unused(rb_state_size()), kept;
    // Taking this number makes the kept capture number 2, so the later restore has to name the
    // right one of two.
    rb_state_checkpoint(unused.data(), unused.size()); // K 1, never restored
    // The report's order becomes K 1, execution 0, K 2, executions 1 and 2, R 2, execution 3.
    // Captures and restores come before replay_frame_inputs because a snapshot inside an execution
    // fails the recording.
    for (uint32_t n = 0; n < 4; ++n) {
        if (n == 1) {
            kept.resize(rb_state_size());
            ASSERT_NE(rb_state_checkpoint(kept.data(), kept.size()), 0u); // K 2
        }
        if (n == 3) {
            ASSERT_EQ(rb_state_restore(kept.data(), kept.size()), 1); // R 2
        }
        ReplayFrameInput in = input_for(n);
        replay_frame_inputs(in);
        run_execution(in);
        replay_execution_checkpoint();
    }
    replay_end();
    testing::internal::GetCapturedStderr();
    const std::string text = slurp(report);
    ASSERT_NE(text.find("\nK 1\n"), std::string::npos);
    ASSERT_NE(text.find("\nR 2\n"), std::string::npos) << text;
    const auto machine_after = store;
    const Playback p = play();
    EXPECT_TRUE(p.complete) << p.err;
    // Restoring K 2 takes the machine back to its state after the first execution but doesn't take
    // the count back.
    EXPECT_EQ(p.executions, 4u);
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i)
        EXPECT_EQ(store[i], machine_after[i]) << i;
}

std::vector<int32_t> applied_pacing;
// Stands in for the kit's apply function, so applied isn't updated while this one is installed; it
// keeps one entry per call, in order.
void collect_pacing(const ReplayDisplay& d) { applied_pacing.push_back(d.pacing_accurate); }

// The pacing mode (1 accurate, 0 fiber) is the last field of each I line, and playback hands each
// execution the mode it was recorded with, whatever mode the player's runner started in.
TEST_F(ReplayPlayback, EachExecutionTakesItsRecordedPacing)
{
    const std::vector<int32_t> recorded = {1, 1, 0, 0, 1};
    reset_machine();
    testing::internal::CaptureStderr();
    ASSERT_EQ(replay_begin(user, nullptr, IMAGE_CRC, IMAGE_SIZE, startup_sram, sizeof startup_sram), 1);
    for (uint32_t n = 0; n < recorded.size(); ++n) {
        display.pacing_accurate = recorded[n];
        ReplayFrameInput in = input_for(n);
        ASSERT_EQ(replay_frame_inputs(in), 1);
        run_execution(in);
        replay_execution_checkpoint();
    }
    replay_end();
    testing::internal::GetCapturedStderr();
    std::vector<int32_t> in_lines;
    for (const std::string& l : lines(slurp(report)))
        if (l.rfind("I ", 0) == 0)
            in_lines.push_back(std::stoi(l.substr(l.rfind(' ') + 1)));
    EXPECT_EQ(in_lines, recorded);

    // The recorded list contains both modes, so whichever mode the runner starts in, some
    // executions need the other one.
    for (int32_t start : {0, 1}) {
        display.pacing_accurate = start;
        // Without this the second round would compare ten entries with the five recorded.
        applied_pacing.clear();
        ReplayHost host;
        host.read_display = read_display;
        host.apply_display = collect_pacing;
        replay_set_host(host);
        const Playback p = play();
        EXPECT_TRUE(p.complete) << p.err;
        // Repeated modes must be applied again too: applying on changes alone would give 1, 0, 1
        // instead of 1, 1, 0, 0, 1.
        EXPECT_EQ(applied_pacing, recorded) << "runner started with pacing " << start;
    }
    display.pacing_accurate = 1;
}

TEST_F(ReplayPlayback, MissingModsTextRefusesPlayback)
{
    testing::internal::CaptureStderr();
    record(1);
    testing::internal::GetCapturedStderr();
    const struct {
        const char* what;
        const char* text; // null: no file
        bool ok;
    } cases[] = {{"recorded", "(none)\n", true}, {"missing", nullptr, false}, {"other mods", "widescreen\n", false},
                 {"more after it", "(none)\nx", false}};
    // One recording serves all the cases because they change just the mods text beside it. The
    // text must match as a whole: "(none)\nx" is refused although it begins correctly.
    for (const auto& c : cases) {
        // Removed first so that the "missing" case really finds no file.
        std::filesystem::remove(report + ".mods.txt");
        if (c.text)
            spit(report + ".mods.txt", c.text);
        EXPECT_EQ(replay_restore_mods(report.c_str()), c.ok) << c.what;
        // Ends the session after each check, whether the mods were accepted or refused, before the
        // next case begins.
        replay_end();
    }
}

} // namespace
