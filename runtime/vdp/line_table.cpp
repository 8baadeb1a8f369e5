/*
 * Turns each changed CRAM colour into three ARGB entries, at normal, shadowed and highlighted
 * brightness, through fixed level tables.
 */
#include "runtime/vdp/line_table.h"

uint32_t argb_line_table[256];

const uint8_t vdp_level_normal[8] = {0, 49, 87, 119, 146, 174, 206, 255};
const uint8_t vdp_level_shadow[8] = {0, 27, 49, 71, 87, 103, 119, 130};
const uint8_t vdp_level_highlight[8] = {130, 146, 157, 174, 190, 206, 228, 255};

namespace {
uint32_t argb_from(const uint8_t* level, unsigned r, unsigned g, unsigned b)
{
    return 0xFF000000u | uint32_t(level[r]) << 16 | uint32_t(level[g]) << 8 | level[b];
}
} // namespace

void vdp_cram_changed(void* /*user*/, unsigned index, uint16_t colour, int /*flag*/)
{
    if (index >= 64)
        return;
    // Each channel is three bits: 0x000E gives r = 7, so 0xFFFF0000 normal, 0xFF820000 shadowed
    // and 0xFFFF8282 highlighted.
    unsigned r = (colour >> 1) & 7, g = (colour >> 5) & 7, b = (colour >> 9) & 7;
    argb_line_table[index] = argb_from(vdp_level_normal, r, g, b);
    argb_line_table[index + 64] = argb_from(vdp_level_shadow, r, g, b);
    argb_line_table[index + 128] = argb_from(vdp_level_highlight, r, g, b);
}
