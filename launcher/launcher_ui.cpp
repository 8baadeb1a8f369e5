#include "launcher/launcher_ui.h"

#include <SDL.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

#include "launcher/launcher_limits.h"
#include "platform/display_names.h"
#include "platform/end_signals.h"
#include "platform/env.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace {

// SDL's video drivers for the displays named (DISPLAY: "x11", WAYLAND_DISPLAY: "wayland"), as
// SDL_VideoInit takes them; "" when none is named.
std::string named_display_drivers()
{
    std::string drivers;
    if (!x11_display_name().empty())
        drivers = "x11";
    if (!wayland_display_name().empty())
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool display_available() { return a_display_named(); }

// True when SDL's video opens a display named in DISPLAY or WAYLAND_DISPLAY. SDL's box, handed to
// zenity first, answers as if closed when zenity cannot open the display either.
bool named_display_opens()
{
    const std::string drivers = named_display_drivers();
    if (drivers.empty())
        return false;
    // A signal meanwhile stays the launcher's, not an event SDL queues.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_VideoInit(drivers.c_str()) != 0)
        return false;
    SDL_VideoQuit();
    return true;
}

// Said when a box or the file dialog ended without an answer and the display named no longer
// opens (a logout, a dropped connection): the player gave no answer. False while it opens, or
// where none is named.
bool display_went_away(const char* what, const char* outcome)
{
    if (!display_available() || named_display_opens())
        return false;
    std::fprintf(stderr, "[launcher] the display went away while %s showed: %s\n", what, outcome);
    std::fflush(stderr);
    return true;
}

// The launcher's id while it shows a box, else 0: a fork made meanwhile is the box's.
std::atomic<pid_t> box_owner{0};

// In the child of every fork of the launcher. SDL's box under X11 is one (under Wayland, the zenity
// it starts), and keeps the launcher's mask and handlers: it takes the end signals as a process of
// its own. A box's fork ends with the launcher: a signal that ends the launcher would leave the
// box on the screen with nothing behind it.
void in_a_forked_child()
{
    end_signals_reset_in_child();
    const pid_t owner = box_owner.load();
    if (owner == 0)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The launcher ended before the prctl took: nothing would end this child.
    if (::getppid() != owner)
        ::_exit(1);
}

constexpr const char* kDialogTitle = "Select your ROM of Korvantis - Grenmarch (Japan, Rev A)";

void wrap_line(std::string_view line, size_t width, std::string* out)
{
    for (;;) {
        // `cut`: where the character after the first `width` ones starts; `space`: the last blank
        // before it.
        size_t chars = 0, cut = std::string_view::npos, space = std::string_view::npos;
        for (size_t i = 0; i < line.size(); ++i) {
            if (utf8_continuation(line[i]))
                continue;
            if (chars == width) {
                cut = i;
                break;
            }
            if (line[i] == ' ')
                space = i;
            ++chars;
        }
        if (cut == std::string_view::npos) {
            *out += line;
            return;
        }
        size_t take = cut;
        size_t next = cut;
        if (line[cut] == ' ') {
            next = cut + 1;
        } else if (space != std::string_view::npos && space > 0) {
            take = space;
            next = space + 1;
        }
        std::string_view head = line.substr(0, take);
        while (!head.empty() && head.back() == ' ')
            head.remove_suffix(1);
        *out += head;
        *out += '\n';
        line.remove_prefix(next);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (line.empty())
            return;
    }
}

// "UTF-8", "utf8", "UTF_8" alike.
bool is_utf8(std::string_view codeset)
{
    std::string name;
    for (char c : codeset)
        if (c != '-' && c != '_')
            name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name == "UTF8";
}

// What stands for a character the codeset cannot hold.
const char* ascii_form(char32_t c)
{
    switch (c) {
    case U'\u2026':
        return "...";
    case U'\u2018': // ‘ ’ ‚ ‛ ′
    case U'\u2019':
    case U'\u201A':
    case U'\u201B':
    case U'\u2032':
        return "'";
    case U'\u201C': // “ ” „ ‟ ″
    case U'\u201D':
    case U'\u201E':
    case U'\u201F':
    case U'\u2033':
        return "\"";
    case U'\u2010': // hyphens, dashes, the minus sign
    case U'\u2011':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2015':
    case U'\u2212':
        return "-";
    default:
        return "?";
    }
}

// True when `cd` converts the UTF-8 sequence to its codeset.
bool converts(iconv_t cd, std::string_view sequence)
{
    char in[4];
    sequence.copy(in, sizeof in);
    char out[32];
    char* from = in;
    char* to = out;
    size_t from_left = sequence.size(), to_left = sizeof out;
    const bool ok = iconv(cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) && from_left == 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    return ok;
}

} // namespace

std::string launcher_box_codeset()
{
    // The box sets the environment's locale for all categories (setlocale(LC_ALL, "")) and stays
    // in "C" when that fails: the same here.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!locale)
        return "ANSI_X3.4-1968";
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
}

std::string launcher_box_letters(const std::string& text, const std::string& codeset)
{
    if (is_utf8(codeset))
        return text;
    // Without a conversion to the codeset, ASCII alone is kept.
    const iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
    const bool have_cd = cd != reinterpret_cast<iconv_t>(-1);
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            out += text[at++];
            continue;
        }
        const Utf8Read read = utf8_read(text, at);
        const std::string_view sequence = std::string_view(text).substr(at, read.length);
        if (read.valid && have_cd && converts(cd, sequence))
            out += sequence;
        else
            out += read.valid ? ascii_form(read.value) : "?";
        at += read.length;
    }
    if (have_cd)
        iconv_close(cd);
    return out;
}

std::string launcher_box_text(const std::string& text, size_t width)
{
    if (width == 0)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / width + 1);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        wrap_line(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start),
                  width, &out);
        if (end == std::string::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

void launcher_forks_follow_the_launcher() { ::pthread_atfork(nullptr, nullptr, in_a_forked_child); }

BoxAnswer launcher_message(const std::string& text, bool ask)
{
    std::fprintf(stderr, "[launcher] %s\n", text.c_str());
    std::fflush(stderr);
    if (!launcher_boxes_shown())
        return BoxAnswer::kNotShown;
    const std::string shown =
        launcher_box_text(launcher_box_letters(text, launcher_box_codeset()), kLauncherBoxLineMax);
    // KORV_TEST_BOX_RECORD=<file> (tests): the box's text is appended there instead of shown.
    if (auto record = platform_getenv("KORV_TEST_BOX_RECORD")) {
        if (FILE* f = std::fopen(record->c_str(), "ae")) {
            std::fprintf(f, "=== box ===\n%s\n", shown.c_str());
            std::fclose(f);
        }
        return BoxAnswer::kCancelled;
    }
    if (!named_display_opens())
        return BoxAnswer::kNotShown;

    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = "Korvantis";
    box.message = shown.c_str();
    box.numbuttons = ask ? 2 : 1;
    box.buttons = buttons;
    int pressed = -1; // stays -1 when the box is closed by its window
    box_owner = ::getpid();
    const bool answered = SDL_ShowMessageBox(&box, &pressed) == 0;
    box_owner = 0;
    if (answered && pressed == 1)
        return BoxAnswer::kOk;
    // SDL's box (a child under X11) ends when its display goes away, and zenity, shown then in
    // its place, answers as if closed.
    if (display_went_away("the box", "it was not answered"))
        return BoxAnswer::kDisplayGone;
    if (!answered)
        return BoxAnswer::kNotShown;
    return BoxAnswer::kCancelled;
}

bool launcher_boxes_shown()
{
    return !platform_getenv("KV_ROM") && display_available();
}

bool launcher_file_dialog_installed()
{
    return !platform_find_program("zenity").empty() || !platform_find_program("kdialog").empty();
}

DialogResult launcher_open_file_dialog(std::string* chosen)
{
    FileDialogRequest request;
    request.title = kDialogTitle;
    request.filters = {{"Mega Drive ROM (*.md;*.bin;*.gen;*.smd)", {"*.md", "*.bin", "*.gen", "*.smd"}},
                       {"All files", {"*"}}};
    request.path_max = kLauncherPathMax;
    switch (platform_open_file_dialog(request, chosen)) {
    case FileDialogResult::chosen:
        return DialogResult::kChosen;
    case FileDialogResult::unavailable:
        return DialogResult::kUnavailable;
    case FileDialogResult::too_long:
        return DialogResult::kTooLong;
    case FileDialogResult::cancelled:
        break;
    }
    // The dialog ends when its display goes away, as if cancelled.
    if (display_went_away("the ROM file dialog", "no file was chosen"))
        return DialogResult::kDisplayGone;
    return DialogResult::kCancelled;
}
