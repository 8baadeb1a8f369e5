// Korvrun's entry. Seam: the runner host (start-up, window, frame loop) replaces this; until
// then the program loads the image and checks its identity.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "runtime/util/crc32.h"

namespace {
constexpr size_t IMAGE_SIZE = 0x300000;
constexpr uint32_t IMAGE_CRC = 0xE74C6E0Fu;
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <translated image>\n", argv[0]);
        return 2;
    }
    FILE* f = std::fopen(argv[argc - 1], "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[argc - 1]);
        return 1;
    }
    std::vector<uint8_t> image(IMAGE_SIZE + 1);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    uint32_t crc = crc32_update(0, image.data(), n < IMAGE_SIZE ? n : IMAGE_SIZE);
    if (n != IMAGE_SIZE || crc != IMAGE_CRC) {
        std::fprintf(stderr, "Refusing to execute address-specific recompiled code (size %zu, crc %08" PRIX32 ")\n", n, crc);
        return 1;
    }
    std::fprintf(stderr, "image identity ok\n");
    return 0;
}
