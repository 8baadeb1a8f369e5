#pragma once
// The renderer's logical size, integer scaling and the window's minimum size, kept in step with
// the frame.
struct SDL_Renderer;

struct LogicalSize {
    int width;
    int height;
};
// 256-wide frames show at 320; frames taller than 240 show at half height unless the raw
// interlace display is on; HD side margins (columns per side) widen the picture.
LogicalSize logical_size_for(int raw_width, int raw_height, bool interlace_raw, int hd_margin_columns);

struct LogicalSizeInputs {
    bool interlace_raw = false;
    int hd_margin_columns = 0; // only while the HD path is on with an HD scale
    bool integer_scale = false;
};
extern LogicalSizeInputs logical_size_inputs;

void presentation_set_logical_size(SDL_Renderer* renderer);
// Forgets the applied values (a new renderer).
void presentation_logical_size_reset();
