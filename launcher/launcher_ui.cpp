#include "launcher/launcher_ui.h"

#include <SDL.h>
#include <cstdio>
#include <string_view>

#include "launcher/launcher_limits.h"
#include "platform/env.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace {

bool display_available()
{
    auto x11 = platform_getenv("DISPLAY");
    auto wayland = platform_getenv("WAYLAND_DISPLAY");
    return (x11 && !x11->empty()) || (wayland && !wayland->empty());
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

} // namespace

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

bool launcher_message(const std::string& text, bool ask)
{
    std::fprintf(stderr, "[launcher] %s\n", text.c_str());
    std::fflush(stderr);
    if (!launcher_boxes_shown())
        return false;
    const std::string shown = launcher_box_text(text, kLauncherBoxLineMax);
    // KORV_TEST_BOX_RECORD=<file> (tests): the box's text is appended there instead of shown.
    if (auto record = platform_getenv("KORV_TEST_BOX_RECORD")) {
        if (FILE* f = std::fopen(record->c_str(), "ae")) {
            std::fprintf(f, "=== box ===\n%s\n", shown.c_str());
            std::fclose(f);
        }
        return false;
    }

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
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return false;
    return pressed == 1;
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
    return DialogResult::kCancelled;
}
