#include "host/main/logical_size.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "host/present/present.h"

LogicalSizeInputs logical_size_inputs;

namespace {
struct Applied {
    SDL_Renderer* renderer = nullptr;
    int width = 0;
    int height = 0;
    int integer = -1;
} applied;
int traced_width = -1;
int traced_height = -1;
} // namespace

LogicalSize logical_size_for(int raw_width, int raw_height, bool interlace_raw, int hd_margin_columns)
{
    int width = raw_width == 256 ? 320 : raw_width;
    width += 2 * hd_margin_columns;
    int height = raw_height;
    if (height > 240 && !interlace_raw)
        height = (height + 1) / 2;
    return {width, height};
}

void presentation_set_logical_size(SDL_Renderer* renderer)
{
    if (!renderer)
        return;
    const LogicalSize size = logical_size_for(presentation_raw_width, presentation_raw_height,
                                              logical_size_inputs.interlace_raw, logical_size_inputs.hd_margin_columns);
    const int integer = logical_size_inputs.integer_scale ? 1 : 0;
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    if (size.width > 0 && size.height > 0 &&
        (renderer != applied.renderer || size.width != applied.width || size.height != applied.height ||
         integer != applied.integer)) {
        if (window) {
            if (integer)
                SDL_SetWindowMinimumSize(window, size.width, size.height);
            else
                SDL_SetWindowMinimumSize(window, 1, 1);
        }
        SDL_RenderSetIntegerScale(renderer, integer ? SDL_TRUE : SDL_FALSE);
        if (SDL_RenderSetLogicalSize(renderer, size.width, size.height) == 0)
            applied = {renderer, size.width, size.height, integer};
    }
    const char* trace = std::getenv("GENESIS_DISPLAY_TRACE");
    if (trace && (presentation_raw_width != traced_width || presentation_raw_height != traced_height)) {
        int ow = 0, oh = 0, mw = 0, mh = 0;
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        SDL_Rect vp{};
        SDL_RenderGetViewport(renderer, &vp);
        bool hidpi = false;
        if (window) {
            SDL_GetWindowMinimumSize(window, &mw, &mh);
            hidpi = (SDL_GetWindowFlags(window) & SDL_WINDOW_ALLOW_HIGHDPI) != 0;
        }
        std::fprintf(stderr,
                     "[display] raw=%dx%d logical=%dx%d output=%dx%d viewport=%d,%d,%d,%d integer=%d minimum=%dx%d "
                     "hidpi=%d\n",
                     presentation_raw_width, presentation_raw_height, applied.width, applied.height, ow, oh, vp.x,
                     vp.y, vp.w, vp.h, applied.integer > 0 ? 1 : 0, mw, mh, hidpi ? 1 : 0);
        traced_width = presentation_raw_width;
        traced_height = presentation_raw_height;
    }
}

void presentation_logical_size_reset() { applied = Applied{}; }
