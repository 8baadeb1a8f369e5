#pragma once
// Pattern rows for the art decompressor's tests: long runs of few colours, so that runs cross
// rows and tiles.
#include <cstdint>
#include <random>
#include <vector>

namespace art_rows {

inline std::vector<uint32_t> runs_of(std::mt19937& rng, int tiles, unsigned colours)
{
    std::vector<uint32_t> rows(8u * static_cast<unsigned>(tiles));
    uint32_t pixel = 0;
    int left = 0;
    for (uint32_t& row : rows) {
        for (int p = 0; p < 8; ++p) {
            if (left-- <= 0) {
                pixel = rng() % colours;
                left = static_cast<int>(rng() % 12);
            }
            row = row << 4 | pixel;
        }
    }
    return rows;
}

} // namespace art_rows
