#pragma once
// End-to-end test support: the fixture image of the game's own boot, opening and title.
#include <cstdint>
#include <string>
#include <vector>

#include "game/testing/boot_fixture.h"
#include "game/testing/sequence_fixture.h"
#include "tools/fixture/fixture_image.h"

// The boot through the game's own routines, the opening among them: the image holds their
// tables and the small streams the opening unpacks; the transfer routines of mode 6 are one RTS.
constexpr uint32_t BOOT_SEQUENCE_TRANSFERS = 0x0B0F00;
// The title's tables: four items one row apart from column 16, row 10 (texts at $0C0000 + 16 x
// item: "n" digits), the layout item's other label, the small font at $03850E and the expansion
// port's probe table (masks that are not 0: no device reads back as identifier $F).
inline uint8_t boot_font_row(uint32_t index) { return static_cast<uint8_t>(index * 29 + 7); }
inline constexpr uint32_t BOOT_TITLE_TEXTS = 0x0C0000;
inline bool boot_title_tables(FixtureImage& img)
{
    bool ok = true;
    const uint32_t handlers[4] = {0x00603C, 0x006088, 0x0060EA, 0x005FDA};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t at = 0x005F58 + 14 * i;
        uint32_t text = BOOT_TITLE_TEXTS + 16 * i;
        ok = ok && img.place(at, {0x00, static_cast<uint8_t>(2 * i)}) && img.place_be32(at + 2, text) &&
             img.place_be32(at + 6, i == 3 ? 0x006004 : 0x006026) && img.place_be32(at + 10, handlers[i]);
        ok = ok && img.place(text, {0x02, static_cast<uint8_t>(1 + i), 0x14, static_cast<uint8_t>(2 + i)});
    }
    ok = ok && img.place_be16(0x005F90, 0xFFFF) && img.place(0x0EF15E, {0x00, 0x09});
    std::vector<uint8_t> font(0x548);
    for (uint32_t i = 0; i < font.size(); ++i)
        font[i] = boot_font_row(i);
    ok = ok && img.place(0x03850E, font);
    return ok && img.place(0x0FA5B4, {0x40, 0x0C, 0x00, 0x0C, 0x40, 0x03, 0x00, 0x03});
}

// The game's own boot, opening and title (translated routines) on a fixture image; with
// `battery_ram` its header declares battery RAM at $200001-$203FFF (odd bytes). False with a
// message.
inline bool korvrun_write_boot_image(const std::string& path, std::string* error, bool battery_ram = false)
{
    FixtureImage img;
    if (!boot_fixture_tables(img) || !boot_title_tables(img) || !sequence_fixture_streams(img) ||
        !sequence_fixture_transfers(img, BOOT_SEQUENCE_TRANSFERS) || !img.place_be16(0x0054F0, 0x4E75) || // mode 1
        (battery_ram && (!img.place(0x0001B0, {'R', 'A', 0xF8, 0x20}) || !img.place_be32(0x0001B4, 0x200001) ||
                         !img.place_be32(0x0001B8, 0x203FFF)))) {
        *error = img.last_error();
        return false;
    }
    return img.write(path, error);
}
