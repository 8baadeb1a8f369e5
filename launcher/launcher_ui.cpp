#include "launcher/launcher_ui.h"

#include <SDL.h>
#include <cstdio>

#include "launcher/launcher_limits.h"
#include "platform/env.h"
#include "platform/file_dialog.h"
#include "platform/process.h"

namespace {

bool display_available()
{
    auto x11 = platform_getenv("DISPLAY");
    auto wayland = platform_getenv("WAYLAND_DISPLAY");
    return (x11 && !x11->empty()) || (wayland && !wayland->empty());
}

constexpr const char* kDialogTitle = "Select your ROM of Korvantis - Grenmarch (Japan, Rev A)";

} // namespace

bool launcher_message(const std::string& text, bool ask)
{
    std::fprintf(stderr, "[launcher] %s\n", text.c_str());
    std::fflush(stderr);
    if (!launcher_boxes_shown())
        return false;
    // KORV_TEST_BOX_RECORD=<file> (tests): the box's text is appended there instead of shown.
    if (auto record = platform_getenv("KORV_TEST_BOX_RECORD")) {
        if (FILE* f = std::fopen(record->c_str(), "a")) {
            std::fprintf(f, "=== box ===\n%s\n", text.c_str());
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
    box.message = text.c_str();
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
