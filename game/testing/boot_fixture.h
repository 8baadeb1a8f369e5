#pragma once
// The image tables that the boot routines read, laid into a fixture image: the console set-up
// table, the Z80 start-up code, the VDP register table, the sound driver's pieces.
#include <cstdint>
#include <vector>

#include "tools/fixture/fixture_image.h"

// The sound driver's bytes; it begins with JR $ so that the running Z80 leaves its RAM alone.
inline uint8_t boot_fixture_driver_byte(uint32_t address)
{
    if (address == 0x0C3E78)
        return 0x18;
    if (address == 0x0C3E79)
        return 0xFE;
    return static_cast<uint8_t>(address * 5 + 3);
}

// Sets the vectors (stack $FFFFFF00, reset $000224) and places the tables; false on overlap.
inline bool boot_fixture_tables(FixtureImage& img)
{
    bool ok = img.set_vector(0, 0xFFFFFF00) && img.set_vector(1, 0x000224);
    ok = ok && img.place(0x0002B2, {0x80, 0x00, 0x3F, 0xFF, 0x01, 0x00});
    std::vector<uint8_t> longs;
    for (uint32_t v : {0xA00000u, 0xA11100u, 0xA11200u, 0xC00000u, 0xC00004u})
        for (int s = 24; s >= 0; s -= 8)
            longs.push_back(static_cast<uint8_t>(v >> s));
    ok = ok && img.place(0x0002B8, longs);
    ok = ok && img.place(0x0002CC, {0x04, 0x14, 0x30, 0x3C, 0x07, 0x6C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
                                    0x81, 0x37, 0x00, 0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80});
    ok = ok && img.place_be32(0x0002E4, 0x40000000);
    ok = ok && img.place(0x0002E8, std::vector<uint8_t>(38, 0x00)); // Z80: NOPs
    ok = ok && img.place_be32(0x00030E, 0x81048F02) && img.place_be32(0x000312, 0xC0000000) &&
         img.place_be32(0x000316, 0x40000010);
    ok = ok && img.place(0x00031A, {0x9F, 0xBF, 0xDF, 0xFF});
    ok = ok && img.place(0x000534, std::vector<uint8_t>(13, 0x00));
    // The VDP registers: plane A's name table at $E000, where the screens send their plane A
    // rows (the font's tiles lie from $C000); the rows the screens send to $F000 show through
    // the window over screen rows 0-20 ($F000 can be no plane's name table), plane A below.
    std::vector<uint8_t> table;
    for (uint16_t w : {0x8004, 0x8174, 0x8238, 0x833C, 0x8407, 0x856C, 0x8600, 0x8700, 0x8800, 0x8900, 0x8AFF,
                       0x8B00, 0x8C81, 0x8D37, 0x8E00, 0x8F02, 0x9001, 0x9100, 0x9215}) {
        table.push_back(static_cast<uint8_t>(w >> 8));
        table.push_back(static_cast<uint8_t>(w));
    }
    ok = ok && img.place(0x005016, table);
    std::vector<uint8_t> driver(0x0C57A4 - 0x0C3E78);
    for (uint32_t i = 0; i < driver.size(); ++i)
        driver[i] = boot_fixture_driver_byte(0x0C3E78 + i);
    return ok && img.place(0x0C3E78, driver);
}
