#pragma once
// The bench of the merge tests: two units of one type; the scene's printers, pad reader, sound,
// art, tile maps, palette, picture, figure, visibility and view routines real; the frame step
// feeds a script of pad presses and watches the highlight colours and the figures; the screen
// reset and the rebuilt map screen are recorded stand-ins.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/battle/battle_routines.h"
#include "game/combat/combat_routines.h"
#include "game/drawing/drawing_routines.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/encoders.h"
#include "game/testing/guest_bench.h"
#include "game/testing/image_records.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace merge_test {

constexpr uint32_t UNITS = 0xFFB000;
constexpr uint32_t CURRENT = UNITS;        // unit 0
constexpr uint32_t PARTNER = UNITS + 24;   // unit 1
constexpr uint32_t TYPE = 0x02B1F2 + 34 * 3; // type 3
constexpr uint32_t FIGURE_LAYOUT = 0x017900;
constexpr uint32_t HIGHLIGHT_CURRENT = 0xFF030A, HIGHLIGHT_PARTNER = 0xFF031C;
constexpr uint16_t TEXT_BASE = 0x8607; // the scene's base word of tile-word text
constexpr uint16_t BLANK = TEXT_BASE + 0x14;
constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, B = 0x10, C = 0x20, A = 0x40, START = 0x80;
// The frame step's return addresses in the scene: a pass, the automatic wait, the wait after a
// moved point.
constexpr uint32_t PASS_FRAME = 0x00EC0C, AUTO_WAIT = 0x00EC1A, MOVE_WAIT = 0x00ED10;

struct Side {
    uint8_t strength = 0;
    uint8_t supply = 0;
    std::array<uint8_t, 4> ammo{};
    uint8_t experience = 0;
    uint8_t high = 0; // status bits 4-7
};

// The image and work RAM of a merge: type 3 of strength 4 with the given flags and reach, four
// named weapons; labels, palette and figure layout; the unit in hand, its type and the partner.
// `fresh_image`: the image is cleared first (not on a bench that holds reference code).
inline void merge_world(GuestBench& bench, uint8_t flags25 = 0, uint8_t reach = 5, bool fresh_image = true)
{
    if (fresh_image)
        bench.rom().clear();
    bench.ram_fill(0xFFB000, 0x1800, 0xFF);
    bench.ram_fill(0xFFCC00, 0x200, 0);
    bench.ram_fill(0xFFD000, 0x1000, 0);
    // The type: strength 4, reach 5, four named weapons; labels, palette and figure layout.
    UnitType t;
    t.name = "TROOPERS";
    t.full_strength = 4;
    t.move_points = reach;
    t.flags25 = static_cast<uint8_t>(flags25 | 0x10); // bit 4: the picture is one plain block
    t.weapons = {1, 2, 3, 4};
    EXPECT_TRUE(bench.rom().unit_type(3, t));
    for (unsigned w = 1; w <= 4; ++w) {
        Weapon r;
        r.name_index = static_cast<uint8_t>(w);
        EXPECT_TRUE(bench.rom().weapon(w, r));
        EXPECT_TRUE(bench.rom().bytes(0x033DB6 + 8 * w, std::vector<uint8_t>(8, static_cast<uint8_t>('0' + w))));
    }
    EXPECT_TRUE(bench.rom().text(0x0EF1A5, "S"));
    EXPECT_TRUE(bench.rom().text(0x0EF1A7, "E"));
    EXPECT_TRUE(bench.rom().bytes(0x0C79CE, {0x00, 0x00, 0x0E, 0xEE}));
    EXPECT_TRUE(bench.rom().bytes(0x017820, {0x00, 0x01, 0x79, 0x00}));
    std::vector<uint8_t> layout;
    for (uint8_t f = 0; f < 15; ++f)
        layout.insert(layout.end(), {0x00, static_cast<uint8_t>(16 * f), static_cast<uint8_t>(8 * f), 0});
    EXPECT_TRUE(bench.rom().bytes(FIGURE_LAYOUT, layout));
    bench.ram32(0xFFCD0C, CURRENT);
    bench.ram32(0xFFCD10, TYPE);
    bench.ram32(0xFFCD42, PARTNER);
    bench.ram16(HIGHLIGHT_CURRENT, 0x0066);
    bench.ram16(HIGHLIGHT_PARTNER, 0x0066);
}

// The screens' data: the backdrop art (one tile of colour 7), both plane maps (40 x 28 of value
// 1 and 2 on their bases) and the decoder's masks; the type's picture as one plain block
// (graphics set 1: ten colours and one tile of colour 9); the partner window's map (23 x 5 words
// of 1) and art (one tile of colour 5); the VDP's address step and the map's bounds 0-63.
constexpr uint32_t PICTURE_ART = 0x0A0000;
constexpr uint32_t WINDOW_MAP = 0x0398E6, WINDOW_ART = 0x03995C;
inline void merge_screen_data(GuestBench& bench)
{
    std::vector<uint16_t> masks;
    for (int j = 1; j <= 16; ++j)
        masks.push_back(static_cast<uint16_t>((1u << j) - 1));
    EXPECT_TRUE(bench.rom().words(0x005D8A, masks));
    std::string error;
    std::vector<uint8_t> stream;
    EXPECT_TRUE(encode_art(std::vector<uint32_t>(8, 0x77777777), {}, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(0x03B02C, stream));
    EXPECT_TRUE(encode_art(std::vector<uint32_t>(8, 0x99999999), {}, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(PICTURE_ART, stream));
    TilemapOptions a, b;
    a.base = 0x801D;
    b.base = 0x401D;
    EXPECT_TRUE(encode_tilemap(std::vector<uint16_t>(40 * 28, 0x801D + 1), a, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(0x0C639C, stream));
    EXPECT_TRUE(encode_tilemap(std::vector<uint16_t>(40 * 28, 0x401D + 2), b, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(0x0C7A30, stream));
    EXPECT_TRUE(bench.rom().words(0x087254, {1}));
    std::vector<uint16_t> colours;
    for (uint16_t k = 0; k < 10; ++k)
        colours.push_back(static_cast<uint16_t>(0x0200 + k));
    EXPECT_TRUE(bench.rom().words(0x092930 + 20, colours));
    EXPECT_TRUE(bench.rom().words(0x0899B4 + 4, {static_cast<uint16_t>(PICTURE_ART >> 16),
                                                 static_cast<uint16_t>(PICTURE_ART & 0xFFFF)}));
    EXPECT_TRUE(encode_tilemap(std::vector<uint16_t>(23 * 5, 1), {}, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(WINDOW_MAP, stream));
    EXPECT_TRUE(encode_art(std::vector<uint32_t>(8, 0x55555555), {}, &stream, &error)) << error;
    EXPECT_TRUE(bench.rom().bytes(WINDOW_ART, stream));
    m68k_write16(0xC00004, 0x8F02);
    bench.ram8(0xFFCC22, 63);
    bench.ram8(0xFFCC23, 63);
}

// Unit record `at` of type 3 on (row, column); for the current unit also the copy at $FFD000.
inline void put_unit(GuestBench& bench, uint32_t at, const Side& s, uint8_t row = 10, uint8_t column = 10)
{
    bench.ram8(at + 0, row);
    bench.ram8(at + 1, column);
    bench.ram16(at + 2, 3);
    bench.ram8(at + 4, static_cast<uint8_t>(s.high | s.strength));
    bench.ram8(at + 5, s.supply);
    for (uint32_t k = 0; k < 4; ++k)
        bench.ram8(at + 6 + k, s.ammo[k]);
    for (uint32_t k = 0; k < 4; ++k)
        bench.ram8(at + 10 + k, 0xFF);
    bench.ram8(at + 14, s.experience);
    bench.ram8(at + 15, 0);
    if (at == CURRENT)
        for (uint32_t k = 0; k < 24; ++k)
            bench.ram8(0xFFD000 + k, bench.peek8(at + k));
}

struct MergeBench : ::testing::Test {
    GuestBench bench;
    std::deque<uint8_t> presses; // pad presses, one a frame of a pass or of the menu
    int frames = 0;
    std::map<uint32_t, int> frames_at;       // by return address
    std::vector<uint8_t> sounds;
    std::vector<std::pair<int, int>> figures; // (side 0, side 1) active figures at each pass frame
    std::vector<std::pair<uint16_t, uint16_t>> lit; // highlight words at each wait frame after a move

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_combat_routines, register_title_routines, register_unit_actions_routines,
                               register_battle_routines, register_map_view_routines, register_map_screen_routines,
                               register_system_routines, register_drawing_routines}));
        // stand-in: the screen reset waits for a frame of the real scheduler
        bench.record_calls(0x00A138);
        // stand-ins: the map screen is rebuilt whole (its tile sets and its frames); the sound
        // request the scene made before is taken there
        for (uint32_t a : {0x009D90u, 0x009F38u})
            bench.stand_in(a, [this] { take_sound(); });
        // The art, tile maps, picture and visibility run for real, counted.
        for (uint32_t a : {0x005B1Eu, 0x00829Au, 0x01459Cu, 0x0126E4u})
            ASSERT_TRUE(bench.count_calls(a));
        // stand-in: the cursor states run the map's command flow, which does not come back
        bench.continuation(0x00A638);
        // stand-in: the frame step is a frame; it presses one key of the script a pass (or menu)
        // frame, nothing during waits, and takes the sound requested before it.
        bench.stand_in(0x01405A, [this] {
            take_sound();
            uint32_t back = bench.peek32(m68k_regs.a[7]) & 0xFFFFFF;
            ++frames;
            ++frames_at[back];
            uint8_t pressed = 0;
            if (back == PASS_FRAME)
                figures.emplace_back(active(0xFFD100), active(0xFFD380));
            if (back == MOVE_WAIT)
                lit.emplace_back(bench.peek16(HIGHLIGHT_CURRENT), bench.peek16(HIGHLIGHT_PARTNER));
            if (back != AUTO_WAIT && back != MOVE_WAIT) {
                if (!presses.empty()) {
                    pressed = presses.front();
                    presses.pop_front();
                } else {
                    pressed = frames % 2 ? B : 0; // a script that ran out ends the scene or menu
                }
            }
            bench.ram8(0xFF0140, pressed);
            bench.ram8(0xFF0141, pressed);
            bench.ram8(0xFF0122, 6);
        });
        reset();
    }
    // The sound driver's request byte, when the real sound request wrote one since the last look.
    void take_sound()
    {
        if (uint8_t v = bench.z80_ram(0x1C0A)) {
            sounds.push_back(v);
            machine.bus.z80_ram[0x1C0A] = 0;
        }
    }
    // Where the view's cursor stands on the map (the real view move puts it on the unit).
    std::pair<int, int> cursor_cell() const
    {
        return {bench.peek8(0xFFCD21) + static_cast<int8_t>(bench.peek8(0xFFCD1F)),
                bench.peek8(0xFFCD20) + static_cast<int8_t>(bench.peek8(0xFFCD1E))};
    }
    // A fresh case: image, work RAM and the records of the stand-ins.
    void reset(uint8_t flags25 = 0, uint8_t reach = 5)
    {
        presses.clear();
        frames = 0;
        frames_at.clear();
        sounds.clear();
        figures.clear();
        lit.clear();
        calls_before.clear();
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x01459Cu, 0x0126E4u, 0x009D90u, 0x009F38u})
            calls_before[a] = bench.calls(a);
        continued_before = bench.continued().size();
        merge_world(bench, flags25, reach);
        merge_screen_data(bench);
        machine.bus.z80_ram[0x1C0A] = 0;
    }
    std::map<uint32_t, int> calls_before;
    size_t continued_before = 0;
    // Calls of a recorded stand-in in this case.
    int calls(uint32_t a) { return bench.calls(a) - calls_before[a]; }
    // Where this case's run went on, if anywhere.
    std::vector<std::string> continued() const
    {
        return {bench.continued().begin() + static_cast<long>(continued_before), bench.continued().end()};
    }
    int active(uint32_t first) const
    {
        int n = 0;
        for (uint32_t i = 0; i < 10; ++i)
            n += bench.peek8(first + 64 * i + 8) != 0;
        return n;
    }
    void type_flags(uint8_t flags25, uint8_t reach = 5) { reset(flags25, reach); }
    void put(uint32_t at, const Side& s, uint8_t row = 10, uint8_t column = 10) { put_unit(bench, at, s, row, column); }
    Side read(uint32_t at) const
    {
        Side s;
        s.strength = bench.peek8(at + 4) & 0x0F;
        s.high = bench.peek8(at + 4) & 0xF0;
        s.supply = bench.peek8(at + 5);
        for (uint32_t k = 0; k < 4; ++k)
            s.ammo[k] = bench.peek8(at + 6 + k);
        s.experience = bench.peek8(at + 14);
        return s;
    }
    std::vector<uint8_t> record(uint32_t at) const
    {
        std::vector<uint8_t> r;
        for (uint32_t k = 0; k < 24; ++k)
            r.push_back(bench.peek8(at + k));
        return r;
    }
    // Three cells of a number printed as tile words, the units digit at `last`.
    std::array<uint16_t, 3> printed(uint32_t last) const
    {
        return {bench.peek16(last - 4), bench.peek16(last - 2), bench.peek16(last)};
    }
    static std::array<uint16_t, 3> number(unsigned v)
    {
        std::array<uint16_t, 3> out{BLANK, BLANK, BLANK};
        int i = 2;
        do {
            out[static_cast<size_t>(i--)] = static_cast<uint16_t>(TEXT_BASE + v % 10);
            v /= 10;
        } while (v && i >= 0);
        return out;
    }
};

inline bool operator==(const Side& a, const Side& b)
{
    return a.strength == b.strength && a.supply == b.supply && a.ammo == b.ammo && a.experience == b.experience &&
           a.high == b.high;
}
inline std::ostream& operator<<(std::ostream& o, const Side& s)
{
    o << "{strength " << int(s.strength) << " high " << int(s.high) << " supply " << int(s.supply) << " ammo";
    for (uint8_t a : s.ammo)
        o << " " << int(a);
    return o << " experience " << int(s.experience) << "}";
}

} // namespace merge_test
