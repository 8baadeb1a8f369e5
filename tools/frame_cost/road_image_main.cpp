// korv-road-image OUT: writes the road's cartridge (identity forced) to OUT, for the frame-cost
// tool. Needs the m68k assembler the road's stand-ins are built with.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/testing/road_image.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs("usage: korv-road-image OUT\n"
                       "Writes the road's cartridge image (the translated image's identity forced) to OUT, for\n"
                       "tools/frame_cost/frame_cost road.\n",
                       stdout);
            return 0;
        }
    if (argc != 2) {
        std::fputs("usage: korv-road-image OUT\n", stderr);
        return 2;
    }
    std::string error;
    if (!road_image_write(argv[1], &error)) {
        std::fprintf(stderr, "road image: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
