/*
 * Checks the runner's command line and the display choices made from it, through the two public
 * calls and their results alone. Each test builds an argv with a program name in front, parses it,
 * and compares the exit code, the refusal text, the option fields and the notes. The pacing tests
 * go one step further: they hand the parsed options, with or without settings read from ini text,
 * to resolve_display_choices and compare the report lines. Texts are compared to the last
 * character, line feed included, apart from the over-long path message, where the start is enough.
 */
#include "host/options/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "host/options/debug_ini.h"

namespace {

// Puts a program name in front of the words, since the parser skips argv[0]. The pointers have to
// stay valid only during the call in these tests, because the result keeps its text in
// std::string.
OptionsResult parse(std::initializer_list<const char*> words)
{
    std::vector<const char*> argv{"Korvrun"};
    argv.insert(argv.end(), words.begin(), words.end());
    return parse_runner_options(static_cast<int>(argv.size()), argv.data());
}

// One refused command line: the words after the program name, and the complete error text expected
// for it.
struct RefusalCase {
    std::vector<const char*> words;
    const char* message;
};

// Covers values that are missing, malformed or out of range, and options that exclude or need one
// another. Both sides of the upper bound matter: 1000001 is refused here, while 1000000 is
// accepted in the derived-values test.
TEST(RunnerOptions, RefusalsHaveTheirTextAndExitCode2)
{
    // The frame count of --measure-runtime is read strictly: trailing letters, a sign or an empty
    // word are refused. --script-right is more lenient and takes " +7z" as 7, so the two must not
    // share one number reader without care. The conflict rows swap the order of the options, and
    // --max-frames conflicts even with the value 0, so being given counts and not the number.
    const RefusalCase cases[] = {
        {{"--measure-runtime"}, "--measure-runtime requires a positive frame count\n"},
        {{"--measure-runtime", "10x"}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--measure-runtime", "-5"}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--measure-runtime", ""}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--measure-runtime", "0"}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--measure-runtime", "1000001"}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--measure-runtime", "+5"}, "--measure-runtime requires 1..1000000 frames\n"},
        {{"--benchmark"}, "--benchmark requires a positive frame count\n"},
        {{"--benchmark", "0"}, "--benchmark requires a positive frame count\n"},
        {{"--benchmark", "-3"}, "--benchmark requires a positive frame count\n"},
        {{"--benchmark", "abc"}, "--benchmark requires a positive frame count\n"},
        {{"--widescreen"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
        {{"--widescreen", "fit", "rom.bin"}, "--widescreen requires off, fit, stage, or W:H and a custom renderer\n"},
        {{"--runtime-uncapped"}, "--runtime-uncapped requires --measure-runtime\n"},
        {{"--runtime-uncapped", "--benchmark", "5"}, "--runtime-uncapped requires --measure-runtime\n"},
        {{"--measure-runtime", "5", "--benchmark", "5"},
         "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
        {{"--turbo", "--measure-runtime", "5"},
         "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
        {{"--measure-runtime", "5", "--max-frames", "0"},
         "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
    };
    for (const auto& c : cases) {
        // The words are in a vector here, which the parse helper cannot take as an
        // initializer_list, so argv is built by hand.
        std::vector<const char*> argv{"Korvrun"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        OptionsResult r = parse_runner_options(static_cast<int>(argv.size()), argv.data());
        // The words are joined only to label a failing row.
        std::string joined;
        for (const char* w : c.words)
            joined += std::string(w) + " ";
        EXPECT_EQ(r.exit_code, 2) << joined;
        EXPECT_EQ(r.error, c.message) << joined;
    }
}

// One long command line in which every word is accepted. It also holds options without a field of
// their own in RunnerOptions, such as --snd-dump-vint and --launcher, which must be taken without
// an error or a note.
TEST(RunnerOptions, AcceptedWordsAndTheirValues)
{
    OptionsResult r = parse({"--framelog", "f.log", "--input-script", "in.txt", "--exec-coverage-out", "cov.txt",
                             "--replay-diagnostic", "rep.json", "--wav", "out.wav", "--hash-frames", "60",
                             "--snd-dump-frame", "12", "--script-start", "100", "--script-right", " +7z",
                             "--target-fps", "50.5", "--yield-log", "--fresh-evidence", "--launcher",
                             "--no-launcher", "--hash-on-mode", "--snd-dump-vint", "9", "--mem-write-log",
                             "0xFF0000-0xFF00FF,0x10@3", "--unknown-flag", "game.bin"});
    ASSERT_EQ(r.exit_code, 0) << r.error;
    const RunnerOptions& o = r.options;
    EXPECT_EQ(o.framelog_path, "f.log");
    EXPECT_EQ(o.input_script_path, "in.txt");
    EXPECT_EQ(o.exec_coverage_path, "cov.txt");
    EXPECT_EQ(o.replay_report_path, "rep.json");
    EXPECT_EQ(o.wav_path, "out.wav");
    EXPECT_EQ(o.hash_frames, 60);
    EXPECT_EQ(o.snd_dump_frame, 12);
    EXPECT_EQ(o.script_start_frame, 100);
    // A leading blank, a plus sign and a trailing letter do not spoil the number: " +7z" gives 7.
    EXPECT_EQ(o.script_right_frame, 7);
    EXPECT_DOUBLE_EQ(o.target_fps, 50.5);
    EXPECT_TRUE(o.yield_log);
    EXPECT_TRUE(o.fresh_evidence);
    EXPECT_TRUE(o.mem_write_log_given);
    // The specification is kept as written; only the raw text is compared at this stage.
    EXPECT_EQ(o.mem_write_log_spec, "0xFF0000-0xFF00FF,0x10@3");
    // The image stands right after --unknown-flag, so an unknown option that swallowed the next
    // word would make this fail.
    EXPECT_EQ(o.image_path, "game.bin");
    EXPECT_FALSE(o.turbo);
    EXPECT_EQ(o.frame_limit, 0u);
    // An unknown flag is passed over silently: no refusal and no note.
    EXPECT_TRUE(r.notes.empty());
}

// With several plain words the last one wins, and a word that serves as an option's value does not
// count as an image.
TEST(RunnerOptions, ImagePathRules)
{
    EXPECT_EQ(parse({"a.bin", "b.bin"}).options.image_path, "b.bin");
    // --port consumes its value, so the 3 is not taken as the image.
    EXPECT_EQ(parse({"--port", "3", "game.bin"}).options.image_path, "game.bin");
    // After "--" every word is the image, also one that looks like an option.
    EXPECT_EQ(parse({"--turbo", "--", "--wav"}).options.image_path, "--wav");
    // The option before the separator keeps its value, and the word after it goes to the image
    // only.
    OptionsResult after = parse({"--wav", "out.wav", "--", "/d/kv-tr.md"});
    EXPECT_EQ(after.options.wav_path, "out.wav");
    EXPECT_EQ(after.options.image_path, "/d/kv-tr.md");
}

// Runs each option twice, as the last word and in front of "--". The image placed before the
// option shows that an earlier plain word does not rescue a missing value.
TEST(RunnerOptions, AValueOptionWithoutItsValueIsRefused)
{
    // As the last word, or before "--" (the image that follows is never taken as the value).
    for (const char* option :
         {"--max-frames", "--framelog", "--replay-diagnostic", "--port", "--target-fps", "--snd-dump-frame",
          "--snd-dump-vint", "--psg-vol-div", "--script-start", "--script-right", "--mem-write-log", "--wav",
          "--pacing", "--interlace-display", "--hash-frames", "--input-script", "--exec-coverage-out"}) {
        for (bool separator : {false, true}) {
            std::vector<const char*> argv{"Korvrun", "game.bin", option};
            // With the separator the argv is: program, game.bin, option, "--", path. A parser that
            // just took the next word would store "--" as the value.
            if (separator)
                argv.insert(argv.end(), {"--", "/d/kv-tr.md"});
            OptionsResult r = parse_runner_options(static_cast<int>(argv.size()), argv.data());
            EXPECT_EQ(r.exit_code, 2) << option;
            EXPECT_EQ(r.error, std::string(option) + " requires a value\n");
            // A refused parse must not leave the separator or the image behind in a path field.
            EXPECT_TRUE(r.options.wav_path.empty() && r.options.framelog_path.empty()) << option;
        }
    }
    // --benchmark keeps its own wording for a missing value instead of the general "requires a
    // value".
    EXPECT_EQ(parse({"--benchmark", "--", "x.bin"}).error, "--benchmark requires a positive frame count\n");
}

// Tests both sides of the limit: RUNNER_PATH_MAX is 4095, so 4096 bytes are refused and 4095 are
// accepted. The limit holds for the path options and for the image.
TEST(RunnerOptions, OverLongPathsAreRefusedNotCut)
{
    std::string long_path(RUNNER_PATH_MAX + 1, 'p');
    std::string ok_path(RUNNER_PATH_MAX, 'p');
    for (const char* option : {"--framelog", "--input-script", "--exec-coverage-out", "--replay-diagnostic", "--wav"}) {
        OptionsResult bad = parse({option, long_path.c_str()});
        EXPECT_EQ(bad.exit_code, 2) << option;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // The rest of the message may change without breaking it.
        EXPECT_EQ(bad.error.rfind(std::string(option) + ": path of 4096 bytes", 0), 0u) << bad.error;
        EXPECT_EQ(parse({option, ok_path.c_str()}).exit_code, 0) << option;
    }
    OptionsResult image = parse({long_path.c_str()});
    EXPECT_EQ(image.exit_code, 2);
    // The path stays empty after the refusal, so no shortened name can be opened by mistake.
    EXPECT_TRUE(image.options.image_path.empty());
    EXPECT_EQ(parse({ok_path.c_str()}).options.image_path, ok_path);
}

// Both modes copy their frame count into frame_limit, so the frame loop has one limit to look at.
// They differ in turbo: a benchmark of 60 frames switches it on, a runtime measurement leaves it
// off.
TEST(RunnerOptions, BenchmarkAndMeasureRuntimeDerivedValues)
{
    OptionsResult b = parse({"--benchmark", "60"});
    ASSERT_EQ(b.exit_code, 0);
    EXPECT_EQ(b.options.benchmark_frames, 60);
    EXPECT_EQ(b.options.frame_limit, 60u);
    EXPECT_TRUE(b.options.turbo);

    OptionsResult m = parse({"--measure-runtime", "1000000", "--runtime-uncapped"});
    ASSERT_EQ(m.exit_code, 0) << m.error;
    EXPECT_EQ(m.options.measure_runtime_frames, 1000000);
    EXPECT_EQ(m.options.frame_limit, 1000000u);
    EXPECT_TRUE(m.options.runtime_uncapped);
    EXPECT_FALSE(m.options.turbo);

    // max_frames_given is kept apart from the number because --max-frames 0 leaves frame_limit at
    // 0, the same as when the option is absent.
    OptionsResult mf = parse({"--max-frames", "250"});
    EXPECT_EQ(mf.options.frame_limit, 250u);
    EXPECT_TRUE(mf.options.max_frames_given);
}

// The note reports the number that was typed, while the field takes it only when it is in range.
// With 100 the line says 100 and the divisor stays at the default 8; 1 and 64 are both applied.
TEST(RunnerOptions, PsgDivisorLineIsPrintedAlwaysButOnlyInRangeValuesApply)
{
    struct {
        const char* value;
        int divisor;
        const char* line;
    } cases[] = {
        {"100", 8, "[audio] PSG vol div = 100\n"},
        {"0", 8, "[audio] PSG vol div = 0\n"},
        {"1", 1, "[audio] PSG vol div = 1\n"},
        {"64", 64, "[audio] PSG vol div = 64\n"},
        {"-2", 8, "[audio] PSG vol div = -2\n"},
    };
    for (const auto& c : cases) {
        OptionsResult r = parse({"--psg-vol-div", c.value});
        EXPECT_EQ(r.options.psg_vol_div, c.divisor) << c.value;
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_EQ(r.notes[0], c.line);
    }
    // The obsolete option is still accepted, so old command lines keep working, but it leaves a
    // note.
    OptionsResult ab = parse({"--audio-backend=pulse"});
    ASSERT_EQ(ab.notes.size(), 1u);
    EXPECT_EQ(ab.notes[0], "[audio] --audio-backend is obsolete (one backend)\n");
}

// Shows the order of precedence: command line, then debug.ini, then the built-in default. An
// unknown interlace word on the command line ends at tv and does not fall back to raw from the
// ini, whereas a frame rate of -4 does fall back to the ini's 50. "squash" gives tv and "expanded"
// or "full" give raw without a complaint. The default rate is 60000 / 1001, printed as 59.9401.
TEST(RunnerOptions, PacingAndInterlaceChoices)
{
    struct {
        std::vector<const char*> words;
        const char* ini;  // debug.ini text, nullptr = no file
        PacingMode pacing;
        InterlaceDisplay interlace;
        // The lines come in a fixed order: pacing, interlace, frame rate. A complaint about an
        // unknown word stands directly before the line that states the mode in force.
        std::vector<std::string> notes;
    } cases[] = {
        {{}, nullptr, PacingMode::fiber, InterlaceDisplay::tv,
         {"[pacing] mode=fiber\n", "[display] interlace_display=tv\n", "[pacer] target frame rate: 59.9401 fps\n"}},
        {{"--pacing", "warp"}, nullptr, PacingMode::fiber, InterlaceDisplay::tv,
         {"[pacing] unknown mode 'warp' \xE2\x80\x94 using compiled default\n", "[pacing] mode=fiber\n",
          "[display] interlace_display=tv\n", "[pacer] target frame rate: 59.9401 fps\n"}},
        {{"--pacing=accurate", "--interlace-display=squash"}, nullptr, PacingMode::accurate, InterlaceDisplay::tv,
         {"[pacing] mode=accurate\n", "[display] interlace_display=tv\n", "[pacer] target frame rate: 59.9401 fps\n"}},
        {{"--interlace-display", "expanded"}, "pacing=accurate\n", PacingMode::accurate, InterlaceDisplay::raw,
         {"[pacing] mode=accurate\n", "[display] interlace_display=raw\n", "[pacer] target frame rate: 59.9401 fps\n"}},
        {{"--pacing", "fiber", "--target-fps", "30"}, "pacing=accurate\ninterlace_display = full\ntarget_fps=50\n",
         PacingMode::fiber, InterlaceDisplay::raw,
         {"[pacing] mode=fiber\n", "[display] interlace_display=raw\n", "[pacer] target frame rate: 30.0000 fps\n"}},
        {{"--interlace-display=wide"}, "interlace_display=raw\n", PacingMode::fiber, InterlaceDisplay::tv,
         {"[pacing] mode=fiber\n", "[display] unknown interlace_display=wide (use tv|raw); using tv\n",
          "[display] interlace_display=tv\n", "[pacer] target frame rate: 59.9401 fps\n"}},
        {{"--target-fps", "-4"}, "  target_fps =  50.0 \r\n", PacingMode::fiber, InterlaceDisplay::tv,
         {"[pacing] mode=fiber\n", "[display] interlace_display=tv\n", "[pacer] target frame rate: 50.0000 fps\n"}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Korvrun"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        OptionsResult r = parse_runner_options(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(r.exit_code, 0);
        // Declared outside the if so that its address is still valid when the choices are resolved
        // below.
        DebugIni ini;
        if (c.ini) {
            std::istringstream in(c.ini);
            ini = debug_ini_read(in);
        }
        // A null pointer stands for a missing file, which is a different input from a DebugIni
        // with nothing set.
        DisplayChoices d = resolve_display_choices(r.options, c.ini ? &ini : nullptr);
        EXPECT_EQ(d.pacing, c.pacing);
        EXPECT_EQ(d.interlace, c.interlace);
        // Comparing the whole vector also catches an extra line or a changed order.
        EXPECT_EQ(d.notes, c.notes);
    }
}

// With unknown pacing text the mode already in force is kept. Passing accurate as the current mode
// tells this apart from a reset to fiber, which the default argument would hide.
TEST(RunnerOptions, ReplayDisplaySettingsModeSurvivesUnknownText)
{
    OptionsResult r = parse({"--pacing", "bogus"});
    DisplayChoices d = resolve_display_choices(r.options, nullptr, PacingMode::accurate);
    EXPECT_EQ(d.pacing, PacingMode::accurate);
    // Entry 0 is the complaint about the unknown word, so the mode line is entry 1.
    EXPECT_EQ(d.notes.at(1), "[pacing] mode=accurate\n");
}

} // namespace
