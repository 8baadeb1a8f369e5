#pragma once
// The camouflage frame: the 16:9 side margins of the HD frame painted with a procedural pattern
// of the army whose turn it is, or of the two fighting armies during a battle display.
#include <cstdint>

struct VdpState;

constexpr int CAMO_PATTERNS = 9;
constexpr int CAMO_LAYOUTS = 3;      // 0 normal, 1 battle, 2 zoomed-out map showing
constexpr unsigned CAMO_BITMAP_COLUMNS = 192;
constexpr unsigned CAMO_BITMAP_ROWS = 896;
constexpr uint32_t CAMO_TRANSPARENT = 0xFF000000u;
constexpr int CAMO_NAME_COUNT = 81;
constexpr int CAMO_SPLINTERS = 280;
constexpr int CAMO_SIDE_UNKNOWN = -1000;

struct CamoRgb {
    uint8_t r, g, b;
};

struct CamoDescriptor {
    int kind; // 0 plain, 1 two-level noise, 2 blotches, 3 splinter
    uint32_t seed;
    float scale1, scale2;
    float x_stretch, y_stretch;
    float threshold1, threshold2;
    bool outline;
    CamoRgb colour[4]; // the fourth is always black
};
extern const CamoDescriptor camo_descriptors[CAMO_PATTERNS];
// Pattern of each name of the game's army-name table, names 1-81.
extern const uint8_t camo_name_patterns[CAMO_NAME_COUNT];

struct CamoNoiseGrid {
    float value[64 * 64]; // row by row
    float size = 1;       // cell size in pixels
};
struct CamoSplinter {
    float x, y;
    int cls;
};
struct CamoPatternGrids {
    CamoNoiseGrid grid[4];
    CamoSplinter splinter[CAMO_SPLINTERS];
};

struct CamoFrameState {
    int pattern_a = 0, pattern_b = 0; // left and right margin
    int layout = 0;
    bool paint = false;
    int brightness = 0; // 0-256
    int battle_left = 0, battle_right = 0;
    bool battle_decided = false;
    int frames_since_battle = 0;
    bool other_mode_seen = false;
};
extern CamoFrameState camo_frame;

// Forgets the frame state and frees the bitmap cache.
void camo_frame_reset();
// Installs `camo_frame_callback` as the HD frame's margin paint hook.
void camo_frame_install();

void camo_frame_callback(void* user, const VdpState& vdp, unsigned line, unsigned hd_row, unsigned scale,
                         unsigned margin_pixels, uint32_t* left, uint32_t* right);
void camo_frame_state(const VdpState& vdp);

// The bitmap (CAMO_BITMAP_COLUMNS x CAMO_BITMAP_ROWS) of `pattern` for the current layout at
// `width` bitmap columns, built on first use; null when it cannot be allocated.
const uint32_t* camo_margin_bitmap(int pattern, unsigned width);
// How many bitmaps have been built since the start (cache tests).
unsigned camo_bitmaps_built();

int camo_army_pattern(int army);
int camo_battle_side_x(uint32_t first_object);

void camo_pattern_setup(const CamoDescriptor& d, CamoPatternGrids& grids);
void camo_noise_init(CamoNoiseGrid& grid, uint32_t seed, float cell_size);
float camo_noise_sample(const CamoNoiseGrid& grid, float x, float y);
int camo_pattern_class(const CamoDescriptor& d, const CamoPatternGrids& grids, int x, int y);
void camo_rivet(uint32_t* bitmap, int x, int y, int start, int end);
