// settings.ini and debug.ini: the same text through both readers.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "host/options/debug_ini.h"
#include "host/settings/settings.h"

// Feeds one input text to the two settings readers, settings_read and debug_ini_read. libFuzzer
// calls the initialiser once; with a seed folder it writes the sample texts there as starting
// inputs, and with none it goes straight on. After that each input is parsed twice in turn, with
// no result shared between the readers.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_answer_help(*argc, *argv);
    const std::string seeds = fuzz_seed_folder();
    if (seeds.empty())
        return 0;
    // The samples mix well-formed sections with edge cases: CRLF line ends, spaces around the
    // equals sign, an unknown section, a key without a value and a line with only the equals sign.
    const char* const files[] = {
        ("[video]\nwindow_scale = 3\nfullscreen = 1\ninteger_scale = 1\ninternal_scale = 2\nlinear_filter = 0\n"
         "presentation_rate = 60\n[audio]\nfrequency = 48000\nvolume = 80\nbypass_filter = 0\n"
         "[rewind]\nenabled = 1\ndepth = 600\ninterval = 2\n[launcher]\nskip_launcher = 0\n"),
        ("[input.p1]\ndevice = 3\npad_type = 1\ndeadzone = 25\n[input.p6]\ndevice = 2\n"
         "[mods.widescreen]\nwidescreen = 1\naspect = 16:9\nwidescreen_cells = 8\n[mods.diagnostics]\n"),
        "pacing = accurate\ninterlace_display = raw\ntarget_fps = 59.94\nport = 2\n; comment\n# comment\n",
        "[video]\r\nwindow_scale=2\r\n[audio]\r\n  volume   =   101  \r\n[nosuch]\r\nkey\r\n=\r\naspect = adaptive\n",
    };
    int n = 0;
    for (const char* f : files)
        fuzz_seed(seeds, n++, f);
    fuzz_seeds_done(seeds, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        RunnerSettings settings;
        PlayerInputConfig players[INPUT_PLAYERS] = {};
        std::vector<std::string> warnings;
        settings_read(in, settings, players, &warnings);
    }
    {
        // The first reader has used up its stream, so the second needs a new one over the same
        // text.
        std::istringstream in(text);
        DebugIni d = debug_ini_read(in);
        (void)d;
    }
    return 0;
}
