#pragma once
// The config sidecar of a recording as its form gives it, for the tests that read one back.
#include <string>

namespace replay_form {

inline std::string config_sidecar(const char* window_scale, const char* linear_filter, const char* widescreen,
                                  const char* cells, const char* rate, const char* volume, const char* bypass,
                                  const char* mod_enabled, const char* aspect)
{
    return std::string("[video]\nwindow_scale = ") + window_scale + "\nfullscreen = 0\nlinear_filter = " + linear_filter +
           "\nwidescreen = " + widescreen + "\nwidescreen_cells = " + cells + "\npresentation_rate = " + rate +
           "\n[audio]\nvolume = " + volume + "\nbypass_filter = " + bypass +
           "\n[launcher]\nskip_launcher = 1\n[rewind]\nenabled = 0\n[mods.widescreen]\nenabled = " + mod_enabled +
           "\naspect = " + aspect + "\n[mods.diagnostics]\nenabled = 0\n";
}

} // namespace replay_form
