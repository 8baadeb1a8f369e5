/*
 * Reads INI text into one RunnerSettings record and a set of per-player input configurations, over
 * whatever values they already hold. settings_load pulls a whole regular file into memory and
 * hands it to settings_read, which walks it line by line, keeps the current section and passes
 * each key and value to a Reader. The Reader picks the handler for the section, stores the value
 * and queues a warning when it is not taken as written. Some fields keep the raw number while the
 * warning names the bounded one, so a stored value is not always within the range a message
 * quotes.
 */
#include "host/settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "host/options/numbers.h"
#include "persist/rewind/rewind.h"
#include "platform/file_open.h"

namespace {

// none stands both for "no section line yet" and for a name that section_named does not know.
enum class Section { none, video, audio, launcher, mods_widescreen, rewind, mods_diagnostics, player };

// player is a zero-based index and has meaning only together with Section::player.
struct SectionChoice {
    Section section = Section::none;
    int player = 0;
};

// The match is exact and case-sensitive: "video" is found, "Video" comes back as Section::none.
// "input.p3" gives Section::player with index 2.
SectionChoice section_named(std::string_view name)
{
    static constexpr struct {
        std::string_view name;
        Section section;
    } fixed[] = {{"video", Section::video},     {"audio", Section::audio},
                 {"launcher", Section::launcher}, {"mods.widescreen", Section::mods_widescreen},
                 {"rewind", Section::rewind},   {"mods.diagnostics", Section::mods_diagnostics}};
    for (const auto& f : fixed)
        if (name == f.name)
            return {f.section, 0};
    // The length test runs first, so name[7] exists and "input.p10" is refused. The digit test
    // keeps the index within 0..5, which Reader::player uses without checking again.
    if (name.size() == 8 && name.substr(0, 7) == "input.p" && name[7] >= '1' && name[7] <= '6')
        return {Section::player, name[7] - '1'};
    return {};
}

// The text with each byte outside printable ASCII written as \xNN, so that a message stays one
// whole line on the terminal and in run.log.
std::string printable(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the start
        // of hex. As unsigned, 0xE2 splits into 14 and 2 and is written as \xE2.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A byte below a blank other than the tab, or DEL: not a value anyone wrote on purpose.
bool has_control_byte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) {
        // Bytes from 0x80 up pass, so UTF-8 text in a value still reaches the handler of its key.
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

// An aggregate that settings_read fills by position, so the order of the first three members
// matters. It holds references to the caller's records and writes straight into them.
struct Reader {
    RunnerSettings& s;
    PlayerInputConfig (&players)[INPUT_PLAYERS];
    std::vector<std::string>* warnings;
    // settings_read raises this before it looks at a line, so messages count from 1 and include
    // blank and skipped lines.
    int line = 0;
    // settings_read sets this before each entry and unknown() clears it; a key left unknown is not
    // recorded for the duplicate check.
    bool known = true; // the last entry's key is one its section has

    void warn(const std::string& text)
    {
        // Without a list the message is dropped, but values are still stored or refused in the
        // same way. The closing line feed is added after printable(), which would otherwise escape
        // it.
        if (warnings)
            warnings->push_back("[settings] line " + std::to_string(line) + ": " + printable(text) + "\n");
    }

    void unknown(std::string_view section, std::string_view key)
    {
        known = false;
        warn("unknown key \"" + std::string(key) + "\" in [" + std::string(section) + "]; ignored");
    }

    // Whether lenient_int finds digits: blanks, one sign, then a digit.
    static bool is_number(std::string_view text)
    {
        // Only the start of the text is judged: "3 # bigger" is a number, "-" alone and "- 5" are
        // not.
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    }

    // Names a value that the setting does not take as written, with `in_use`, the value the program
    // uses instead: text that is not a number (it reads as 0), or a number outside `range` (none: the
    // setting takes any integer).
    void check(std::string_view key, std::string_view text, int32_t in_use, const char* range)
    {
        // The comparison is with the number as lenient_int reads it. For "depth = 1000" given is
        // 1000 and in_use 240, so the line is named; for "depth = 240" both agree and nothing is
        // said.
        const int32_t given = lenient_int(text);
        if (!is_number(text))
            warn(std::string(key) + " = " + std::string(text) + " is not a number; " + std::to_string(in_use) +
                 " is used");
        else if (range && in_use != given)
            warn(std::string(key) + " = " + std::to_string(given) + " is not " + range + "; " +
                 std::to_string(in_use) + " is used");
    }

    void video(std::string_view key, std::string_view value)
    {
        const int32_t v = lenient_int(value);
        if (key == "window_scale") {
            // The raw number is stored and only the message uses the clamped one: 100 is kept as
            // 100 while the warning says 8 is used.
            s.window_scale = v; // the window takes 1..8 times the picture
            check(key, value, std::clamp<int32_t>(v, 1, 8), "1..8");
        } else if (key == "fullscreen") {
            s.fullscreen = std::clamp<int32_t>(v, 0, 2);
            check(key, value, s.fullscreen, "0..2");
        } else if (key == "linear_filter") {
            s.linear_filter = v;
            // The comparison turns into 0 or 1, so 5 is stored as 5 but reported as 1.
            check(key, value, v != 0, "0 or 1");
        } else if (key == "internal_scale") {
            // A number out of range falls back to 1 instead of moving to the nearest bound: 65
            // gives 1, not 64.
            s.internal_scale = (v >= 1 && v <= 64) ? v : 1;
            check(key, value, s.internal_scale, "1..64");
        } else if (key == "integer_scale") {
            s.integer_scale = v;
            check(key, value, v != 0, "0 or 1");
        } else if (key == "widescreen") {
            s.widescreen = v;
            // With in_use equal to the value and no range, only text that is not a number gives a
            // warning.
            check(key, value, v, nullptr);
        } else if (key == "widescreen_cells") {
            // No margin or less keeps the default; more than a replay can play back is cut to that.
            s.widescreen_cells = v < WIDESCREEN_CELLS_MIN ? 8 : std::min(v, WIDESCREEN_CELLS_MAX);
            // The two ends differ: -4 gives the default 8, not 1, while 100000 gives 4096.
            check(key, value, s.widescreen_cells, "1..4096");
        } else if (key == "presentation_rate") {
            // -1 is a value of its own here, so a plain range test would not do; 100 and 145 both
            // become 0.
            s.presentation_rate = (v == 120 || v == 144 || v == -1) ? v : 0;
            check(key, value, s.presentation_rate, "0, 120, 144 or -1");
        } else {
            unknown("video", key);
        }
    }

    void audio(std::string_view key, std::string_view value)
    {
        const int32_t v = lenient_int(value);
        if (key == "volume") {
            s.volume = v; // the output takes 0..100 percent
            check(key, value, std::clamp<int32_t>(v, 0, 100), "0..100");
        } else if (key == "bypass_filter") {
            // Only 1 switches this on, so 2 and -1 are stored as 0, unlike linear_filter, which
            // keeps the number.
            s.bypass_filter = v == 1 ? 1 : 0;
            check(key, value, s.bypass_filter, "0 or 1");
        } else if (key == "frequency") {
            // There is no rounding to the nearest rate: 44099 becomes 48000 just as 22050 does.
            s.frequency = (v == 32000 || v == 32040 || v == 44100 || v == 48000) ? v : 48000;
            check(key, value, s.frequency, "32000, 32040, 44100 or 48000");
        } else {
            unknown("audio", key);
        }
    }

    // The number after "button:" or "axis:"; named, and the binding left cleared, when it is none.
    bool control_number(std::string_view key, const char* what, std::string_view text, int32_t count, int32_t* n)
    {
        *n = lenient_int(text);
        // Text without digits reads as 0, which is also the number of a real button or axis, so
        // "button:zz" must be refused here before it binds number 0.
        if (!is_number(text))
            warn(std::string(key) + ": controller " + what + " " + std::string(text) +
                 " is not a number; binding cleared");
        else if (*n < 0 || *n >= count)
            warn(std::string(key) + ": controller " + what + " " + std::to_string(*n) +
                 " does not exist; binding cleared");
        else
            return true;
        return false;
    }

    // p counts from 0 for the array, while section names count from 1, so index 1 is reported as
    // input.p2.
    void player(int p, std::string_view key, std::string_view value)
    {
        PlayerInputConfig& c = players[p];
        const std::string section = "input.p" + std::to_string(p + 1);
        const int32_t v = lenient_int(value);
        if (key == "device") {
            c.device = v; // bit 0 keyboard, bit 1 controller; no other bit is read
            // Masking gives the value in use: 4 has neither known bit and is reported as 0, while
            // -1 has both and is reported as 3. The field keeps the raw number.
            check(key, value, v & (DEVICE_KEYBOARD | DEVICE_CONTROLLER), "0..3");
        } else if (key == "pad_type") {
            c.pad_type = v;
            check(key, value, v == PAD_TYPE_SIX_BUTTON ? 1 : 0, "0 or 1");
        } else if (key == "deadzone") {
            c.deadzone = v;
            check(key, value, std::clamp<int32_t>(v, 0, 100), "0..100");
        } else if (key.substr(0, 4) == "key.") {
            const int b = binding_index(key.substr(4));
            // An unknown binding name leaves before anything is stored, so the binding the player
            // already had stays.
            if (b == BINDING_NONE)
                return unknown(section, key);
            int32_t code = v;
            if (!is_number(value)) {
                warn(std::string(key) + ": scancode " + std::string(value) + " is not a number; binding cleared");
                // 0 is the cleared state of a key, so a bad scancode removes the earlier binding
                // instead of keeping it.
                code = 0;
            } else if (code < 0 || code > KEY_SCANCODE_MAX) {
                warn(std::string(key) + ": scancode " + std::to_string(code) + " is outside 0..511; binding cleared");
                code = 0;
            }
            c.keys[b] = code;
        } else if (key.substr(0, 4) == "pad.") {
            const int b = binding_index(key.substr(4));
            if (b == BINDING_NONE)
                return unknown(section, key);
            // Cleared before the value is parsed, so each path that fails below leaves no binding.
            // An empty value, as in "pad.A =", uses this to unbind without a warning.
            c.pad[b] = PadBinding{BIND_NONE, 0, 0};
            int32_t n = 0;
            if (value.substr(0, 7) == "button:") {
                if (control_number(key, "button", value.substr(7), CONTROLLER_BUTTON_COUNT, &n))
                    c.pad[b] = PadBinding{BIND_BUTTON, n, 0};
            } else if (value.substr(0, 5) == "axis:") {
                // The number ends at a ':' (the direction after the last one) or at the end.
                const std::string_view rest = value.substr(5);
                // Without a second ':' find gives npos and substr takes all of rest, so both "2:-"
                // and "2" yield "2".
                const std::string_view number = rest.substr(0, rest.find(':'));
                // The last ':' is sought in the whole value. For "axis:2:-" dir is "-"; for
                // "axis:5" it is "5", which does not start with '-', so the direction is positive.
                const std::string_view dir = value.substr(value.rfind(':') + 1);
                if (control_number(key, "axis", number, CONTROLLER_AXIS_COUNT, &n))
                    c.pad[b] = PadBinding{BIND_AXIS, n, (!dir.empty() && dir[0] == '-') ? -1 : +1};
            } else if (!value.empty()) {
                warn(std::string(key) + " = " + std::string(value) +
                     " is not button:N or axis:N:-/+; binding cleared");
            }
        } else {
            unknown(section, key);
        }
    }

    // A switch of 0 or 1: `one_only` takes only 1 as on, else any value but 0 is on.
    int32_t flag(std::string_view key, std::string_view value, bool one_only)
    {
        const int32_t v = lenient_int(value);
        // The value 5 is off when one_only is set and on when it is not; check() names it in both
        // cases.
        const int32_t on = one_only ? (v == 1 ? 1 : 0) : (v != 0 ? 1 : 0);
        check(key, value, on, "0 or 1");
        return on;
    }

    void entry(const SectionChoice& sec, std::string_view key, std::string_view value)
    {
        // Section::none does nothing here, since settings_read drops such lines before it calls
        // entry.
        switch (sec.section) {
        case Section::none:
            break;
        case Section::video:
            video(key, value);
            break;
        case Section::audio:
            audio(key, value);
            break;
        case Section::launcher:
            if (key == "skip_launcher") {
                s.skip_launcher = lenient_int(value);
                check(key, value, s.skip_launcher, nullptr);
            } else {
                unknown("launcher", key);
            }
            break;
        case Section::mods_widescreen:
            if (key == "enabled") {
                s.widescreen_mod_enabled = flag(key, value, true);
            } else if (key == "aspect") {
                const int a = aspect_index(value);
                // An unknown aspect is replaced by 0 with a warning, so the field never receives
                // -1 from this line.
                if (a < 0)
                    warn("aspect = " + std::string(value) + " is not adaptive, fit, 16:9, 21:9 or 32:9; adaptive is used");
                s.widescreen_mod_aspect = a < 0 ? 0 : a;
            } else {
                unknown("mods.widescreen", key);
            }
            break;
        case Section::rewind:
            if (key == "enabled") {
                s.rewind_enabled = flag(key, value, false);
            } else if (key == "depth") {
                // The ring takes its bounds later (rewind_*_effective); the line that asked for more says so.
                s.rewind_depth = lenient_int(value);
                check(key, value, std::clamp(s.rewind_depth, REWIND_DEPTH_MIN, REWIND_DEPTH_MAX), "4..240");
            } else if (key == "interval") {
                s.rewind_interval = lenient_int(value);
                // An interval of 0 is stored as 0 while the message names 1, the lower bound.
                check(key, value, std::clamp(s.rewind_interval, REWIND_INTERVAL_MIN, REWIND_INTERVAL_MAX), "1..60");
            } else {
                unknown("rewind", key);
            }
            break;
        case Section::mods_diagnostics:
            if (key == "enabled")
                s.diagnostics_enabled = flag(key, value, false);
            else
                unknown("mods.diagnostics", key);
            break;
        case Section::player:
            player(sec.player, key, value);
            break;
        }
    }
};

} // namespace

// The result is a view into the caller's text and lives no longer than that text.
std::string_view settings_trim(std::string_view text)
{
    size_t b = 0;
    while (b < text.size() && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    size_t e = text.size();
    // The e > b test stops the scan on text made only of blanks, which then gives an empty view.
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
        --e;
    return text.substr(b, e - b);
}

int aspect_index(std::string_view name)
{
    if (name == "adaptive" || name == "fit")
        return 0;
    if (name == "16:9")
        return 1;
    if (name == "21:9")
        return 2;
    if (name == "32:9")
        return 3;
    return -1;
}

void settings_read(std::istream& in, RunnerSettings& settings, PlayerInputConfig (&players)[INPUT_PLAYERS],
                   std::vector<std::string>* warnings)
{
    Reader r{settings, players, warnings};
    SectionChoice section;
    bool skipping = false;        // under an unknown or broken section line, already named
    std::string section_name;
    std::map<std::string, int> given; // section and key -> the line that last set it
    std::string raw;
    while (std::getline(in, raw)) {
        ++r.line;
        // text and the views cut from it point into raw and end with the next getline;
        // section_name is a copy because it must outlive the line.
        std::string_view text = raw;
        if (r.line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") // a UTF-8 byte-order mark
            text.remove_prefix(3);
        // Counted in bytes before trimming, so blanks and a CR count too, but a byte-order mark
        // does not. The message leaves the text out.
        if (text.size() > SETTINGS_LINE_MAX) {
            r.warn("longer than " + std::to_string(SETTINGS_LINE_MAX) + " characters; ignored");
            continue;
        }
        const std::string_view line = settings_trim(text);
        // Comments are recognised only at the start of a line. In "volume = 40 # quieter" the tail
        // belongs to the value, and the number is read from its front.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Both are reset before the closing bracket is sought; otherwise lines after a broken
            // "[audio" would land in the previous section. Text after the ']' is ignored.
            section = {};
            skipping = true;
            if (close == std::string_view::npos) {
                r.warn("\"" + std::string(line) + "\" has no closing ']'; its lines are ignored");
                continue;
            }
            section_name = line.substr(1, close - 1);
            section = section_named(section_name);
            skipping = section.section == Section::none;
            if (skipping)
                r.warn("unknown section [" + section_name + "]; its lines are ignored");
            continue;
        }
        if (skipping)
            continue;
        // The first '=' splits the line, so any later one belongs to the value.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            r.warn("\"" + std::string(line) + "\" has no '='; ignored");
            continue;
        }
        const std::string_view key = settings_trim(line.substr(0, eq));
        const std::string_view value = settings_trim(line.substr(eq + 1));
        // Only lines ahead of the first section line get here with none, because unknown and
        // broken sections set skipping.
        if (section.section == Section::none) {
            r.warn("\"" + std::string(line) + "\" is before any section; ignored");
            continue;
        }
        // Checked before entry(), so a refused value changes no field and does not count as given.
        if (has_control_byte(value)) {
            r.warn(std::string(key) + " = " + std::string(value) + " has a control byte; ignored");
            continue;
        }
        r.known = true;
        r.entry(section, key, value);
        if (!r.known)
            continue;
        // A section name ends at its first ']' and so cannot contain one, which keeps the joined
        // text unambiguous. The map lasts for the whole read, so a section opened twice still
        // shows its repeated keys.
        auto [at, first] = given.try_emplace(section_name + ']' + std::string(key), r.line);
        if (!first) {
            r.warn(std::string(key) + " was already given on line " + std::to_string(at->second) +
                   "; this later value is used");
            at->second = r.line;
        }
    }
}

int settings_load(const std::string& path, RunnerSettings& settings, PlayerInputConfig (&players)[INPUT_PLAYERS],
                  std::vector<std::string>* warnings)
{
    // Opened without waiting (a FIFO in its place never hangs the start) and read only when it
    // is a regular file.
    std::string why;
    std::string text;
    OpenFailure failure;
    if (!read_regular_file(path, text, &why, &failure, SETTINGS_FILE_MAX)) {
        // Other failures, such as a missing file, return 0 without a message.
        if ((failure.not_a_file() || failure.kind == OpenFailure::too_large) && warnings)
            warnings->push_back("[settings] ignoring " + path + ": it " + why + "\n");
        return 0;
    }
    std::istringstream in(text);
    settings_read(in, settings, players, warnings);
    // 1 means the file was read, even if each of its lines was refused.
    return 1;
}
