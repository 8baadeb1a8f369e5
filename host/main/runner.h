#pragma once
// What Korvrun's start-up makes and the frame loop, the replay's glue and the end work with.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/audio/audio_block.h"
#include "host/input/gamepad_sdl.h"
#include "host/input/input.h"
#include "host/main/frame_control.h"
#include "host/options/debug_ini.h"
#include "host/options/environment.h"
#include "host/options/options.h"
#include "host/settings/settings.h"
#include "host/timing/host_timing.h"
#include "platform/pacer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct HdGpu;

// The streaming texture the game picture is uploaded to.
constexpr int TEXTURE_WIDTH = 512;
constexpr int TEXTURE_HEIGHT = 480;

// Everything the frame loop works with, made by start-up.
struct Runner {
    RunnerOptions options;
    RunnerEnvironment env;
    RunnerSettings settings;
    DisplayChoices display;
    DebugIni debug_ini;
    InputState input;
    SdlInputDevices devices;

    std::string exe_dir;
    std::string data_dir; // the user folder, or the executable folder while it is empty
    const char* program = "Korvrun";

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool texture_filtering = false;
    bool opengl_wanted = false;

    int internal_scale = 1;
    bool hd_available = false;
    HdGpu* hd_gpu = nullptr;
    bool hd_gpu_tried = false;
    SDL_Texture* hd_texture = nullptr; // the tile-pack HD frame

    // A failed write told over the picture: the band's pixels and rows, and whether it shows
    // (from its first present) with the keys it holds off.
    SDL_Texture* notice_texture = nullptr;
    std::vector<uint32_t> notice_pixels;
    int notice_height = 0;
    NoticeGate notice_gate;
    uint32_t folder_checked_at = 0; // SDL ticks of the last look at the user folder's path

    bool audio_ok = false;
    double ff_ceiling = FF_CEILING_DEFAULT;
    FILE* present_trace = nullptr;
    std::vector<uint8_t> cold_snapshot;
    uint32_t image_crc = 0;

    // Loop results; an input script's exit directive ends the run with its code.
    bool script_exit = false;
    int script_code = 0;
    bool running = true;
    bool ended_by_user = false;
    uint32_t frames = 0;
    uint64_t presents = 0;

    // Loop state.
    uint64_t frequency = PACER_COUNTER_FREQUENCY;
    PacerSchedule pacer;
    PacerTimer pacer_timer;
    int desired_vsync = 0;
    int current_vsync = -1;
    uint32_t previous_shortcuts = 0;
    SkipAccumulator skip;
    bool previous_turbo = false;
    // Turbo presents at most once per display refresh and without vsync.
    TurboPresentGate turbo_gate;
    uint64_t refresh_ticks = 0;
    bool turbo_now = false;
    HostTimingRing timing{};
    BenchmarkStamp bench_start{};
    bool quick_save = false;
    bool quick_load = false;
    PresentSize size{320, 224};

    int16_t fm_samples[AUDIO_BLOCK_FM_ENTRIES * 2] = {};
    int16_t psg_samples[AUDIO_BLOCK_PSG_ENTRIES] = {};
    uint32_t fm_count = 0;
    uint32_t psg_count = 0;
};
