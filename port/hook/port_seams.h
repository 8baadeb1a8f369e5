#pragma once
// What the port game hook needs of the port's later parts and of the window system.
//
// Each row is wired to its component: the language tables (port/language), RAM recording
// (port/ramrec), video recording (port/video), the zoomed-out map (port/zoom) and the
// camouflage frame (port/camo). Tests replace rows with their own.
#include <cstdint>

struct PortSeams {
    // Language tables.
    void (*language_init)();
    int (*language_count)();                // 0: no languages present
    int (*language_current)();
    uint32_t (*language_item_text)();       // the settings item's text (68000 address)
    uint32_t (*language_name_text)(int index);
    const char* (*language_code)(int index);
    void (*language_apply)(int index);
    void (*language_repoint_ram)();
    // Recording, once per V-blank.
    void (*ram_recording_tick)();
    void (*video_rec_tick)();
    // Zoomed-out map: toggle, and the installation of its HD-frame callbacks.
    void (*zoom_map_toggle)();
    void (*zoom_map_install)();
    // Camouflage frame: installation as the HD frame's margin paint hook.
    void (*camo_frame_install)();
};
extern PortSeams port_seams;
void port_seams_defaults();

// Pad-column bits of a game controller.
enum PortPadBits : uint32_t {
    PORT_PAD_UP = 0x01, PORT_PAD_DOWN = 0x02, PORT_PAD_LEFT = 0x04, PORT_PAD_RIGHT = 0x08,
    PORT_PAD_A = 0x10, PORT_PAD_B = 0x20, PORT_PAD_X = 0x40, PORT_PAD_Y = 0x80,
};

// The window system: the current key state (SDL scancodes) and a quit request.
struct PortHostCalls {
    bool (*key_down)(int scancode);
    void (*request_quit)();
    // Joystick `index`: false when it is not a game controller; else its pad-column bits and
    // whether its left stick is clicked.
    bool (*game_pad)(int index, uint32_t* pad_bits, bool* stick_click);
};
extern PortHostCalls port_host;
void port_host_defaults();

// State shared between the hook and the zoomed-out map.
struct PortZoomShared {
    int32_t enabled = 0;                     // <= 0 off
    int32_t showing = 0;                     // the current HD frame shows the zoomed map
    uint32_t frames_since_line_callback = 0; // set to 0 by the map's line callback
    int32_t view_column = 0;                 // view record, copied at each frame step
    int32_t view_row = 0;
    int32_t view_fine_x = 0;
    int32_t view_fine_y = 0;
};
extern PortZoomShared port_zoom;

// What the zoomed-out map publishes at each render for video recording.
struct PortZoomPublished {
    int32_t view_x = 0, view_y = 0;           // view origin column and row at the last render
    int32_t fine_x = 0, fine_y = 0;           // fine scroll words at that render
    int32_t cam_x = 0, cam_y = 0;             // window x and y
    int32_t cursor_x = -1, cursor_y = -1;     // cursor in map pixels, -1: no cursor sprite
    int32_t sprite_view_x = 0, sprite_fine_x = 0; // the sprite camera's column and fine x
};
extern PortZoomPublished port_zoom_published;
