/*
 * Turns the command line into an OptionsResult, then settles the display choices from those
 * options and debug.ini. Parsing stops at the first refusal, with exit_code and error set;
 * otherwise it goes on to check combinations and derive the frame limit. Nothing is printed here:
 * messages wait in error and notes for the caller. resolve_display_choices runs on the parsed
 * options, with the command line ahead of debug.ini and debug.ini ahead of the starting value.
 */
#include "host/options/options.h"

#include <cstdio>
#include <cstring>

#include "host/options/debug_ini.h"
#include "host/options/numbers.h"

namespace {

bool starts_with(const char* word, const char* prefix)
{
    // A word shorter than the prefix fails at its terminator, so it is not read past its end.
    return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

// Stores a path value, or refuses it when it is too long to use whole.
bool take_path(OptionsResult& r, const char* option, const char* value, std::string& into)
{
    // On refusal `into` keeps its old value and r already holds the error, so the caller just
    // returns r.
    size_t n = std::strlen(value);
    if (n > RUNNER_PATH_MAX) {
        r.exit_code = RUNNER_EXIT_OPTION_ERROR;
        r.error = std::string(option) + ": path of " + std::to_string(n) + " bytes is longer than " +
                  std::to_string(RUNNER_PATH_MAX) + " bytes\n";
        return false;
    }
    into = value;
    return true;
}

// The text is copied into the result, so a caller may pass the c_str() of a temporary string.
OptionsResult refuse(OptionsResult r, const char* text)
{
    r.exit_code = RUNNER_EXIT_OPTION_ERROR;
    r.error = text;
    return r;
}

// The options that take the next word as their value ("--measure-runtime" and "--benchmark"
// report a missing value in their own words).
constexpr const char* VALUE_OPTIONS[] = {
    "--max-frames",    "--framelog",      "--replay-diagnostic", "--port",         "--target-fps",
    "--snd-dump-frame", "--snd-dump-vint", "--psg-vol-div",      "--script-start", "--script-right",
    "--mem-write-log", "--wav",           "--pacing",            "--interlace-display", "--hash-frames",
    "--input-script",  "--exec-coverage-out",
};

} // namespace

// Walks the words once. A branch that uses the next word must step i past it, or the value would
// be read again as a word of its own. Repeated options overwrite, so the last one counts.
OptionsResult parse_runner_options(int argc, const char* const* argv)
{
    OptionsResult r;
    RunnerOptions& o = r.options;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        // After "--" every word is the image path; "--" itself is never an option's value.
        if (!options_end && std::strcmp(w, "--") == 0) {
            options_end = true;
            continue;
        }
        // Lets an image path begin with a dash: "-- -game.bin" gives "-game.bin".
        if (options_end) {
            if (!take_path(r, "image", w, o.image_path))
                return r;
            continue;
        }
        // Null at the end of the line and before "--", so "--wav -- game.bin" is refused for lack
        // of a value. Another word with a dash can be a value: "--script-start -5" reads -5.
        const char* next = i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0 ? argv[i + 1] : nullptr;
        auto eq = [w](const char* name) { return std::strcmp(w, name) == 0; };
        if (eq("--help") || eq("-h")) {
            o.help = true;
            continue;
        }
        // This makes the "&& next" in the branches below hold for the listed options. A new option
        // with a value needs an entry in VALUE_OPTIONS too; without one, a missing value would
        // slip past its branch and be ignored silently.
        if (!next)
            for (const char* name : VALUE_OPTIONS)
                if (eq(name))
                    return refuse(std::move(r), (std::string(name) + " requires a value\n").c_str());

        if (eq("--max-frames") && next) {
            o.frame_limit = static_cast<uint32_t>(lenient_int(next));
            o.max_frames_given = true;
            ++i;
        } else if (eq("--runtime-uncapped")) {
            o.runtime_uncapped = true;
        } else if (eq("--measure-runtime")) {
            if (!next)
                return refuse(std::move(r), "--measure-runtime requires a positive frame count\n");
            uint64_t n = 0;
            // Strict reading refuses "100x" and "+5", which the lenient reader would take as 100
            // and 5.
            if (next[0] == '-' || !strict_unsigned(next, n) || n < 1 || n > MEASURE_RUNTIME_MAX_FRAMES)
                return refuse(std::move(r), "--measure-runtime requires 1..1000000 frames\n");
            o.measure_runtime_frames = static_cast<int32_t>(n);
            ++i;
        } else if (eq("--benchmark")) {
            // A count below 1 would run forever or wrap the frame limit: refused like 0.
            int32_t n = next ? lenient_int(next) : 0;
            // A missing value and text without digits both arrive as 0, so one refusal covers
            // them.
            if (n <= 0)
                return refuse(std::move(r), "--benchmark requires a positive frame count\n");
            o.benchmark_frames = n;
            ++i;
        } else if (eq("--framelog") && next) {
            if (!take_path(r, w, next, o.framelog_path))
                return r;
            ++i;
        } else if (eq("--turbo")) {
            o.turbo = true;
        } else if (eq("--launcher")) {
        } else if (eq("--replay-diagnostic") && next) {
            if (!take_path(r, w, next, o.replay_report_path))
                return r;
            ++i;
        } else if (eq("--no-launcher")) {
        } else if (eq("--port") && next) {
            // The number must still be stepped over, or it would be taken as the image path.
            ++i;
        } else if (eq("--target-fps") && next) {
            o.target_fps = lenient_double(next);
            ++i;
        } else if (eq("--snd-dump-frame") && next) {
            o.snd_dump_frame = lenient_int(next);
            ++i;
        } else if (eq("--snd-dump-vint") && next) {
            ++i;
        } else if (eq("--psg-vol-div") && next) {
            int32_t n = lenient_int(next);
            // A number outside 1..64 leaves the divisor as it was.
            if (n >= 1 && n <= 64)
                o.psg_vol_div = n;
            r.notes.push_back("[audio] PSG vol div = " + std::to_string(n) + "\n");
            ++i;
        } else if (eq("--script-start") && next) {
            o.script_start_frame = lenient_int(next);
            ++i;
        } else if (eq("--script-right") && next) {
            o.script_right_frame = lenient_int(next);
            ++i;
        } else if (eq("--mem-write-log") && next) {
            o.mem_write_log_given = true;
            o.mem_write_log_spec = next;
            ++i;
        } else if (eq("--wav") && next) {
            if (!take_path(r, w, next, o.wav_path))
                return r;
            ++i;
        } else if (eq("--pacing") && next) {
            o.pacing_given = true;
            o.pacing_mode = next;
            ++i;
        } else if (starts_with(w, "--pacing=")) {
            // The value is the rest of the word, so i stays put. "--pacing=" counts as given with
            // an empty mode, which is later reported as unknown.
            o.pacing_given = true;
            o.pacing_mode = w + std::strlen("--pacing=");
        } else if (eq("--interlace-display") && next) {
            o.interlace_display_given = true;
            o.interlace_display = next;
            ++i;
        } else if (starts_with(w, "--interlace-display=")) {
            o.interlace_display_given = true;
            o.interlace_display = w + std::strlen("--interlace-display=");
        } else if (eq("--hash-frames") && next) {
            o.hash_frames = lenient_int(next);
            ++i;
        } else if (eq("--hash-on-mode")) {
        } else if (eq("--input-script") && next) {
            if (!take_path(r, w, next, o.input_script_path))
                return r;
            ++i;
        } else if (eq("--exec-coverage-out") && next) {
            if (!take_path(r, w, next, o.exec_coverage_path))
                return r;
            ++i;
        } else if (eq("--yield-log")) {
            o.yield_log = true;
        } else if (eq("--fresh-evidence")) {
            o.fresh_evidence = true;
        } else if (starts_with(w, "--audio-backend=")) {
            r.notes.push_back("[audio] --audio-backend is obsolete (one backend)\n");
        } else if (eq("--widescreen")) {
            return refuse(std::move(r), "--widescreen requires off, fit, stage, or W:H and a custom renderer\n");
        } else if (w[0] != '-') {
            // Just words without a leading dash get here as the image. An unknown word with a dash
            // matches no branch and is passed over without an error.
            if (!take_path(r, "image", w, o.image_path))
                return r;
        }
    }

    // These checks wait until the loop is over, because the options may come in any order.
    if (o.runtime_uncapped && !o.measure_runtime())
        return refuse(std::move(r), "--runtime-uncapped requires --measure-runtime\n");
    // Each of the three would compete with the measured run over its length or speed.
    if (o.measure_runtime() && (o.benchmark() || o.turbo || o.max_frames_given))
        return refuse(std::move(r), "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n");

    // Set after the loop, so the benchmark count beats --max-frames wherever that stood:
    // "--benchmark 600 --max-frames 100" runs with a limit of 600.
    if (o.benchmark()) {
        o.frame_limit = static_cast<uint32_t>(o.benchmark_frames);
        o.turbo = true;
    }
    if (o.measure_runtime())
        o.frame_limit = static_cast<uint32_t>(o.measure_runtime_frames);
    return r;
}

const char* pacing_mode_name(PacingMode mode)
{
    return mode == PacingMode::accurate ? "accurate" : "fiber";
}

// Settles pacing, interlace and frame rate one after the other, and adds a note with the outcome
// of each. debug_ini may be null, which leaves just the command line and the starting values.
DisplayChoices resolve_display_choices(const RunnerOptions& options, const DebugIni* debug_ini,
                                       PacingMode current_pacing)
{
    DisplayChoices c;
    c.pacing = current_pacing;

    // Points into options or debug_ini, so null can mean that neither gave a mode. An empty mode
    // in debug.ini counts as not given, while an empty one from the command line does not.
    const std::string* pacing = nullptr;
    if (options.pacing_given)
        pacing = &options.pacing_mode;
    else if (debug_ini && debug_ini->pacing_given && !debug_ini->pacing.empty())
        pacing = &debug_ini->pacing;
    if (pacing) {
        // An unknown mode changes nothing: with accurate as the current pacing, "fast" adds a
        // warning and the next note says mode=accurate.
        if (*pacing == "accurate")
            c.pacing = PacingMode::accurate;
        else if (*pacing == "fiber")
            c.pacing = PacingMode::fiber;
        else
            c.notes.push_back("[pacing] unknown mode '" + *pacing + "' \xE2\x80\x94 using compiled default\n");
    }
    c.notes.push_back(std::string("[pacing] mode=") + pacing_mode_name(c.pacing) + "\n");

    // Unlike pacing, an empty value is dropped only after the source is chosen.
    // "--interlace-display=" therefore hides the debug.ini value and keeps the starting choice
    // without a warning.
    const std::string* interlace = nullptr;
    if (options.interlace_display_given)
        interlace = &options.interlace_display;
    else if (debug_ini && debug_ini->interlace_display_given)
        interlace = &debug_ini->interlace_display;
    if (interlace && !interlace->empty()) {
        const std::string& t = *interlace;
        // The tv words need no assignment; they are listed just to keep them from the
        // unknown-value note.
        if (t == "raw" || t == "full" || t == "expanded")
            c.interlace = InterlaceDisplay::raw;
        else if (t != "tv" && t != "original" && t != "squash")
            c.notes.push_back("[display] unknown interlace_display=" + t + " (use tv|raw); using tv\n");
    }
    c.notes.push_back(std::string("[display] interlace_display=") +
                      (c.interlace == InterlaceDisplay::raw ? "raw" : "tv") + "\n");

    // Zero stands for not given. Unreadable text also reads as 0, so "--target-fps abc" falls
    // through to debug.ini, and then to the rate that DisplayChoices starts with.
    if (options.target_fps > 0.0)
        c.target_fps = options.target_fps;
    else if (debug_ini && debug_ini->target_fps > 0.0)
        c.target_fps = debug_ini->target_fps;
    char buf[96];
    // snprintf cuts the text to the buffer, which matters because %.4f writes a huge rate with
    // hundreds of digits. 59.94 prints as 59.9400.
    std::snprintf(buf, sizeof buf, "[pacer] target frame rate: %.4f fps\n", c.target_fps);
    c.notes.push_back(buf);
    return c;
}
