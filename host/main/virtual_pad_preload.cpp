// Test tool preloaded into Korvrun (LD_PRELOAD): when SDL starts, a virtual game controller is
// attached before the runner looks for pads, so that it becomes the first pad. Lines read from
// the FIFO named by KORV_TEST_PAD_FIFO press and release its buttons: "down <n>" and "up <n>",
// n an SDL_GameControllerButton.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>

namespace {

SDL_Joystick* pad;

void read_presses(std::string path)
{
    FILE* f = std::fopen(path.c_str(), "re"); // waits for the test to open its end
    if (!f)
        return;
    char line[64];
    while (std::fgets(line, sizeof line, f)) {
        char what[8] = {};
        int button = -1;
        if (std::sscanf(line, "%7s %d", what, &button) != 2 || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
            continue;
        // Under the joystick lock; the runner's event poll sends the change.
        SDL_JoystickSetVirtualButton(pad, button, std::strcmp(what, "down") == 0 ? SDL_PRESSED : SDL_RELEASED);
    }
    std::fclose(f);
}

void attach_pad()
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Korvrun test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!pad) {
        std::fprintf(stderr, "[test pad] not attached: %s\n", SDL_GetError());
        return;
    }
    const char* fifo = std::getenv("KORV_TEST_PAD_FIFO");
    if (fifo && *fifo)
        std::thread(read_presses, std::string(fifo)).detach();
}

} // namespace

extern "C" int SDL_Init(Uint32 flags)
{
    using Init = int (*)(Uint32);
    static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_Init"));
    if (!real)
        return -1;
    const int result = real(flags);
    if (result == 0 && (flags & (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) && !pad)
        attach_pad();
    return result;
}
