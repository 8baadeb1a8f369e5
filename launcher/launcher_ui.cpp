#include "launcher/launcher_ui.h"

#include <SDL.h>
#include <cstdio>
#include <vector>

#include "launcher/launcher_limits.h"
#include "platform/env.h"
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
    if (platform_getenv("KV_ROM") || !display_available())
        return false;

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

DialogResult launcher_open_file_dialog(std::string* chosen)
{
    chosen->clear();
    std::vector<std::string> argv;
    std::string tool = platform_find_program("zenity");
    if (!tool.empty()) {
        argv = {tool, "--file-selection", std::string("--title=") + kDialogTitle,
                "--file-filter=Mega Drive ROM (*.md;*.bin;*.gen;*.smd) | *.md *.bin *.gen *.smd",
                "--file-filter=All files | *"};
    } else {
        tool = platform_find_program("kdialog");
        if (tool.empty())
            return DialogResult::kUnavailable;
        argv = {tool, "--title", kDialogTitle, "--getopenfilename", ".",
                "*.md *.bin *.gen *.smd|Mega Drive ROM (*.md;*.bin;*.gen;*.smd)\n*|All files"};
    }

    std::string out;
    bool truncated = false;
    int status = -1;
    std::fflush(nullptr);
    if (!platform_run_capture(argv, kLauncherPathMax + 2, &out, &truncated, &status) || status != 0)
        return DialogResult::kCancelled;
    // One name on one line.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (truncated || out.size() > kLauncherPathMax)
        return DialogResult::kTooLong;
    if (out.empty() || out.find('\n') != std::string::npos)
        return DialogResult::kCancelled;
    *chosen = out;
    return DialogResult::kChosen;
}
