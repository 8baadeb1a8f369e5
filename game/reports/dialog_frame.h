#pragma once
// The frame shared by the settings dialogs: the window art and frame map into plane A.
#include <cstdint>

#include "game/kit/kit.h"
#include "game/reports/reports_ram.h"

namespace reports_dialog {

// Frame art to VRAM $03A0, then the frame map at `cell` (D1 = width - 1, D2 = height - 1); the
// art's JSR at `site`, the map's at `site` + 28.
inline void window_frame(uint32_t site, uint32_t map, uint32_t cell, int width, int height)
{
    using namespace kit;
    using namespace reports_ram;
    move_l(imm(VRAM_WRITE_03A0), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(site, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(map), 0);
    move_w(imm(WINDOW_BASE_WORD), dn(0));
    lea(absl(cell), 1);
    moveq(static_cast<int8_t>(width - 1), 1);
    moveq(static_cast<int8_t>(height - 1), 2);
    KIT_CALL(site + 26, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
}

// `longs` longs of the image's item table at `table` to the MenuEntry table (more than the
// table holds: the bytes after its end word come along).
inline void copy_items(uint32_t table, int longs, bool word_count = false)
{
    using namespace kit;
    using namespace reports_ram;
    lea(absl(table), 0);
    lea(absl(MENU_TABLE), 1);
    if (word_count)
        move_w(imm(static_cast<uint32_t>(longs - 1)), dn(0));
    else
        moveq(static_cast<int8_t>(longs - 1), 0);
    uint32_t head = here();
    do {
        at(head);
        move_l(postinc(0), postinc(1));
    } while (dbf(0));
}

// The on/off text of a setting: on while `on` holds.
constexpr uint32_t ON_TEXT = 0x0EF5AA;
constexpr uint32_t OFF_TEXT = 0x0EF5AE;

} // namespace reports_dialog
