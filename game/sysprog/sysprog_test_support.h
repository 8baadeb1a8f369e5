#pragma once
// The system program's tests: a bench with the game's and the system program's routines, and
// the way a state stand-in leaves the main loop (which never returns by itself).
#include <gtest/gtest.h>

#include "game/sysprog/sysprog_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/title/title_routines.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace sysprog_test {

inline std::vector<RegistrationFn> routines()
{
    return {register_system_routines, register_title_routines, register_sysprog_routines};
}

// Called from a stand-in that a JSR reached: drops that JSR's return address and asks the two
// native levels above (the call and the calling routine) to return, as a jump out of the loop
// to the bench's caller would.
inline void leave_caller()
{
    m68k_regs.a[7] += 4;
    *return_request = 1;
}

// The battery save RAM window at $200001-$20FFFF, enabled.
inline void battery_ram_on()
{
    machine.bus.sram_present = 1;
    machine.bus.sram_enabled = 1;
    machine.bus.sram_start = 0x200000;
    machine.bus.sram_end = 0x20FFFF;
    machine.bus.sram_size = 0x10000;
}

} // namespace sysprog_test

#include <string>

#include "game/testing/encoders.h"
#include "runtime/cpu/bus_access.h"

namespace sysprog_test {

// One tile of colour `pixel` as an art stream with an empty code description (inline codes).
inline std::vector<uint8_t> one_tile_art(uint8_t pixel)
{
    std::vector<uint8_t> s{0x00, 0x01, 0xFF};
    // Eight inline codes "111111 111 pppp" of 13 bits.
    uint32_t acc = 0;
    int bits = 0;
    for (int i = 0; i < 8; ++i) {
        acc = acc << 13 | 0x1FF0 | (pixel & 0xF);
        bits += 13;
        while (bits >= 8) {
            s.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits)
        s.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return s;
}

// One tile of colour `pixel` as an art stream whose description defines one code for a row
// of that colour: `length` bits long, the bits `code`.
inline std::vector<uint8_t> coded_tile_art(uint8_t pixel, uint8_t length, uint8_t code, std::string* error)
{
    ArtOptions options;
    options.codes = {ArtCode{pixel, 8, length, code}};
    std::vector<uint8_t> s;
    if (!encode_art(std::vector<uint32_t>(8, 0x11111111u * pixel), options, &s, error))
        s.clear();
    return s;
}

// The image data the main screen's set-up and its first sub-states read: the six art streams,
// the backdrop's tile map, the colour list, the glyph set, the messages (every number from 4 to
// 96: one large block "A" at row 4), the draw table, the big font, the keypad, the record
// signature and the cursor's frame table with one-piece mappings. With `coded_art` the four
// streams of the screens' art load carry codes of 1, 2, 3 and 4 bits, so that the decoder
// writes its code table at $FF4400: entries $00-$7F, $80-$BF, $C0-$DF and $E0-$EF.
inline ::testing::AssertionResult screen_data(GuestBench& b, bool coded_art = false)
{
    RomBuilder& r = b.rom();
    bool ok = true;
    uint8_t pixel = 1;
    std::string error;
    const uint8_t codes[4] = {0x0, 0x2, 0x6, 0xE};
    for (uint32_t at : {0x0F7800u, 0x0F7B1Au, 0x0F8B50u, 0x0F93D2u, 0x0F86EAu, 0x0F8344u}) {
        if (coded_art && pixel <= 4)
            ok = ok && r.bytes(at, coded_tile_art(pixel, pixel, codes[pixel - 1], &error));
        else
            ok = ok && r.bytes(at, one_tile_art(pixel));
        pixel += 1;
    }
    std::vector<uint8_t> map;
    TilemapOptions options;
    options.base = 0x6168;
    ok = ok && encode_tilemap(std::vector<uint16_t>(40 * 28, 0x6168), options, &map, &error);
    ok = ok && r.bytes(0x0F877C, map);
    ok = ok && r.bytes(0x0FBD92, {0x00, 0x01, 0x00, 0x00, 0x0E, 0xEE});
    ok = ok && r.bytes(0x0F7DFC, std::vector<uint8_t>(1344, 0x18));
    std::vector<uint32_t> table;
    for (uint32_t n = 4; n <= 96; n += 4)
        table.push_back(0x0F0000 + 16 * n);
    ok = ok && r.longs(0x0F9554, table) && r.longs(0x0F95B4, table);
    for (uint32_t n = 4; n <= 96; n += 4)
        ok = ok && r.words(0x0F0000 + 16 * n, {0x0000, 0x0000, 0x00FF, 0x8200, 0x4100});
    ok = ok && r.longs(0x0FAAD2, {0x0FAADE, 0x0FAB08, 0x0FAB30});
    std::vector<uint32_t> glyphs;
    for (int k = 0; k < 0x60; ++k)
        glyphs.insert(glyphs.end(), {0x11110000u + static_cast<uint32_t>(k), 0x22220000u + static_cast<uint32_t>(k)});
    ok = ok && r.longs(0x0F8840, glyphs);
    std::vector<uint32_t> font{0x0F0F0F0F, 0x0E0E0E0E};
    for (uint32_t c = 0x30; c < 0x47; ++c)
        font.insert(font.end(), {0xA000A000u + (c << 16 | c), 0xB000B000u + (c << 16 | c)});
    ok = ok && r.longs(0x0F79BA - 8, font);
    ok = ok && r.bytes(0x0FBBFE, {'1', '2', '3', '4', '5', '6', '7', '8', '9', ':', '0', '<', '=', '>', '>', 0});
    ok = ok && r.words(0x0F9426, std::vector<uint16_t>(10, 0x2345));
    ok = ok && r.bytes(0x0FABFA, {0x4B, 0x56});
    ok = ok && r.longs(0x0F943A, {0x0F9400, 0x0F9400, 0x0F9400, 0x0F9400});
    ok = ok && r.bytes(0x0F9400, {0x00, 0x00, 0xF8, 0x05, 0x00, 0x10, 0xF8, 0xF8});
    if (!ok)
        return ::testing::AssertionFailure() << "screen data: " << error;
    return ::testing::AssertionSuccess();
}

} // namespace sysprog_test

#include <memory>

namespace sysprog_test {

// After the `polls`-th read of `address`, pokes `value` into `target`, as the V-blank service
// stores a flag between two polls of a loop that does not wait for V-blank.
inline void change_after(GuestBench& b, uint32_t address, int polls, uint32_t target, uint8_t value)
{
    auto seen = std::make_shared<int>(0);
    b.log().tap([=](const Access& a) {
        if (a.address == address && !a.write() && ++*seen == polls)
            m68k_poke8(target, value);
    });
}

} // namespace sysprog_test
