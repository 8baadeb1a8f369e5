#pragma once
// The zoomed-out map: on the HD path the map screen is replaced by the same map at half scale,
// drawn once per HD frame from work RAM, the image's tables and the tiles in VRAM, and handed
// to the HD line composition through the HD-frame hooks.
#include <cstdint>

struct VdpState;

constexpr unsigned ZOOM_PLANE_WIDTH = 832;  // row stride; 640 + 4 x 48
constexpr unsigned ZOOM_PLANE_HEIGHT = 320;
constexpr unsigned ZOOM_CELL_NONE = 0xFFFF;

// Plane pixel byte: bit 7 priority, bit 6 opaque, bits 4-5 palette line, bits 0-3 colour.
constexpr uint8_t ZOOM_PRIORITY = 0x80;
constexpr uint8_t ZOOM_OPAQUE = 0x40;

// Window of the planes over the map, in map pixels.
struct ZoomWindow {
    int x = 0, y = 0;
    int prev_x = 0, prev_y = 0;
    bool first = true;  // no previous window: the next placement is fresh
    int margin = -1;    // M the window was placed for; -1 before the first render
    int width = 640;    // W = 640 + 4 M
};

// Bounds of the map's cells in use (MapCells bit 7 clear).
struct ZoomMapExtent {
    bool any = false;
    int low_column = 0, high_column = 0, low_row = 0, high_row = 0;
};

struct ZoomSpriteCamera {
    int32_t column = 0, row = 0, fine_x = 0, fine_y = 0;
};

struct ZoomMapState {
    uint8_t background[ZOOM_PLANE_WIDTH * ZOOM_PLANE_HEIGHT];
    uint8_t foreground[ZOOM_PLANE_WIDTH * ZOOM_PLANE_HEIGHT];
    uint16_t cell_unit[64 * 64]; // MapCells index -> UnitRecord index, ZOOM_CELL_NONE = none
    ZoomWindow window;
    int previous_line = 1 << 30;
    int sprite_shift = 0;
    ZoomSpriteCamera camera;
    uint8_t sprite_table[80 * 8]; // copy of the VDP sprite table when the camera was taken
    bool sprite_table_kept = false;
    const VdpState* vdp = nullptr; // VDP state seen by the last line callback
};
extern ZoomMapState zoom_map;

// Forgets the window, the planes' state and the sprite camera (start of a run, tests).
void zoom_map_reset();

// HD-frame hooks.
void zoom_map_line_callback(void* user, const VdpState& vdp, unsigned line, unsigned scale, unsigned native_width,
                            uint8_t* plane_a_rows, uint8_t* plane_b_rows, unsigned stride);
int zoom_map_line_callback_layers(void* user, const VdpState& vdp, unsigned line, unsigned scale,
                                  unsigned margin_columns, uint8_t* left_a, uint8_t* left_b, uint8_t* right_a,
                                  uint8_t* right_b, unsigned stride);
int zoom_map_sprite_filter(void* user, int* screen_x, int top_line, uint8_t size, uint16_t attribute);

// Installs the three hooks above in the HD-frame hook record.
void zoom_map_install();
// F9 and the settings item: switches the map and stores the choice `hd_map`.
void zoom_map_toggle();

// 1 when the VDP's scroll pattern is the map screen's.
int zoom_map_screen_detect(const VdpState& vdp);
// Draws both planes for the current frame.
void zoom_map_render(const VdpState& vdp);

// M: the HD margin in native columns when the HD path is on, else 0.
int zoom_map_margin();
ZoomMapExtent zoom_map_extent();
// Places the window for view position (px, py) with margin M (steps 1 and 3-5 of a render).
void zoom_map_window_place(ZoomWindow& window, int margin, int px, int py, const ZoomMapExtent& extent);

struct ZoomCellTiles {
    uint16_t terrain[6];
    uint16_t overlay[6];
};
ZoomCellTiles zoom_map_cell_tiles(int column, int row);

// Builds the icon of the UnitRecord at `unit` (68000 address) into six 32-byte tiles in the
// cell's tile order; answers the palette line.
int zoom_map_unit_icon(uint32_t unit, uint8_t icon[192]);

struct ZoomCursor {
    bool found = false;
    int x = -1, y = -1; // map pixels
};
ZoomCursor zoom_map_draw_sprites(const VdpState& vdp, bool unit_flag);
// Sets the sprite shift when the HD sprites' box covers the cursor (picture pixels).
void zoom_map_sprite_shift(const VdpState& vdp, int cursor_x, int cursor_y);
