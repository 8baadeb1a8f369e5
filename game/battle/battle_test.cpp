// The battle screen on the bench: records set up from two units, the screen entry, the frame
// loop and the return to the map, the results window, the picture frames, the side pictures and
// the side objects, with the mends, the layouts and the exit contracts.
#include <functional>
#include <memory>
#include <vector>

#include "game/battle/battle_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace battle_test;

struct Battle : BattleBench {
    void SetUp() override
    {
        BattleBench::SetUp();
        battle_tables(bench);
        for (uint32_t a : {0x005E42u, 0x008444u, 0x008564u, 0x008104u, 0x008124u, 0x0082C0u, 0x00829Au, 0x0050D4u})
            bench.record_calls(a);
        t0 = type(3, 7, 12, 2, 0);
        t1 = type(5, 11, 3, 1, 0);
        u0 = unit(2, 12, 20, 0x47, 123, 3);
        u1 = unit(4, 13, 21, 0x05, 45, 6);
        bench.ram32(TYPE_SIDE0, t0);
        bench.ram32(TYPE_SIDE1, t1);
        bench.ram32(UNIT_SIDE0, u0);
        bench.ram32(UNIT_SIDE1, u1);
        bench.ram32(COMBATANT_SIDE0 + combatant::UNIT, 0xFF000000 | u0);
        bench.ram32(COMBATANT_SIDE1 + combatant::UNIT, 0xFF000000 | u1);
    }
    uint32_t t0 = 0, t1 = 0, u0 = 0, u1 = 0;
};

TEST_F(Battle, ExchangeRecordsFromTwoUnits)
{
    struct Pair {
        uint8_t terrain0, terrain1, flags0, flags1, kind;
        uint8_t code0, code1, class0, class1, object0, object1;
    };
    // Tables: count code = terrain % 3 (+2), class = terrain % 3, object kind = unit kind % 9
    // (7 and 11 % 9 = 2); a fixed-position type takes the set number of its picture (2 and 1).
    const Pair pairs[] = {
        {0, 1, 0x00, 0x00, 0, 2, 3, 0, 1, 7, 2},
        {4, 5, 0x02, 0x02, 0, 6, 6, 1, 2, 7, 2},  // both types with bit 1: codes 6
        {4, 5, 0x02, 0x00, 1, 3, 4, 1, 2, 8, 2},  // battle kind: side 0's kind 2 or more becomes 8
        {2, 2, 0x10, 0x00, 0, 4, 4, 2, 2, 2, 2},  // fixed-position side 0: the set number
        {2, 3, 0x00, 0x10, 1, 4, 2, 2, 0, 8, 1},
    };
    unsigned next_type = 10;
    for (const Pair& p : pairs) {
        bench.ram32(TYPE_SIDE0, type(next_type++, 7, 12, 2, p.flags0));
        bench.ram32(TYPE_SIDE1, type(next_type++, 11, 3, 1, p.flags1));
        bench.ram8(COMBATANT_SIDE0 + combatant::TERRAIN, p.terrain0);
        bench.ram8(COMBATANT_SIDE1 + combatant::TERRAIN, p.terrain1);
        bench.ram8(BATTLE_KIND, p.kind);
        bench.ram8(STRIKE_FLAG, 1);
        bench.ram8(DISPLAY_MODE, 0);
        // continuation: the battle sequence plays the battle screen and does not come back here
        bench.continuation(0x0150B0);
        ASSERT_TRUE(bench.call(0x014E5C));
        EXPECT_EQ(bench.peek8(COUNT_CODE_SIDE0), p.code0) << int(p.terrain0);
        EXPECT_EQ(bench.peek8(COUNT_CODE_SIDE1), p.code1) << int(p.terrain1);
        EXPECT_EQ(bench.peek8(TERRAIN_CLASS_SIDE0), p.class0);
        EXPECT_EQ(bench.peek8(TERRAIN_CLASS_SIDE1), p.class1);
        EXPECT_EQ(bench.peek8(OBJECT_KIND_SIDE0), p.object0) << int(p.flags0) << " " << int(p.kind);
        EXPECT_EQ(bench.peek8(OBJECT_KIND_SIDE1), p.object1);
        EXPECT_EQ(bench.peek8(STRIKE_FLAG), 0);
        EXPECT_EQ(bench.peek32(MENU_WINDOW), 0x0000FFFFu);
        EXPECT_EQ(bench.peek32(FRAME_LIST), FRAME_LIST_SHOTS1 | 0xFF000000);
    }
}

TEST_F(Battle, ExchangeInModesOneAndTwoBuildsNoScreen)
{
    for (uint8_t mode : {1, 2}) {
        bench.ram8(DISPLAY_MODE, mode);
        bench.ram8(VINT_MODE, 0);
        bench.ram32(MENU_WINDOW, 0);
        bench.ram8(OBJECTS_SIDE0 + object::FLAGS, 0x0F);
        int frames_before = bench.calls(FRAME_TICK);
        ASSERT_TRUE(bench.call(0x014E5C));
        EXPECT_EQ(bench.peek8(VINT_MODE), 0);
        EXPECT_EQ(bench.peek32(MENU_WINDOW), 0x0000FFFFu);
        EXPECT_EQ(bench.calls(0x005E42), 0);
        // Mode 1 shows the window for 181 frame steps and stops the first two objects.
        EXPECT_EQ(bench.calls(FRAME_TICK) - frames_before, mode == 1 ? 181 : 0);
        EXPECT_EQ(bench.peek8(OBJECTS_SIDE0 + object::FLAGS), mode == 1 ? 0 : 0x0F);
    }
}

TEST_F(Battle, StrikeFillsSideZeroAndGoesOnToTheSequence)
{
    for (uint8_t kind : {0, 1}) {
        bench.ram8(BATTLE_KIND, kind);
        bench.ram32(WEAPON, 0x030D96 + 28);
        bench.rom().bytes(0x030D96 + 28, {0, 21, 0, 0, 0, 0, 0, 0x35});
        bench.ram8(COMBATANT_SIDE0 + combatant::BANNER_RANK, 9);
        // continuation: the battle sequence does not come back here
        bench.continuation(0x0150B0);
        ASSERT_TRUE(bench.call(0x014D34));
        EXPECT_EQ(bench.continued().back(), "continued at $0150B0");
        EXPECT_EQ(bench.peek8(STRIKE_FLAG), 1);
        EXPECT_EQ(bench.peek8(COMBATANT_SIDE0 + combatant::BANNER_RANK), 0);
        EXPECT_EQ(bench.peek8(COMBATANT_SIDE0 + combatant::STRENGTH_START), 7);
        EXPECT_EQ(bench.peek8(COMBATANT_SIDE0 + combatant::WEAPON_NIBBLE), 5);
        EXPECT_EQ(bench.peek8(COMBATANT_SIDE0 + combatant::TERRAIN), 0x2A); // map_terrain_at's D0
        EXPECT_EQ(bench.peek8(COMBATANT_SIDE0 + combatant::SHOT_KIND), 21);
        EXPECT_EQ(bench.peek8(COUNT_CODE_SIDE0), 0x2A % 3 + 2);
        EXPECT_EQ(bench.peek32(TYPE_SIDE1), 0x02B1F2u);
        EXPECT_EQ(bench.peek32(FRAME_LIST) & 0xFF000000, 0u);
        EXPECT_EQ(bench.peek8(OBJECT_KIND_SIDE0), kind ? 8 : 7);
        EXPECT_EQ(bench.calls(EFFECT_OBJECT_START), 0); // no +47 counts set
        for (int i = 0; kind && i < 10; ++i)
            EXPECT_EQ(bench.peek32(OBJECTS_SIDE0 + 64 * i), RETURN_STUB) << i;
    }
}

TEST_F(Battle, ScreenEntrySwitchesToTheBattleLayout)
{
    EXPECT_TRUE(bench.rom().bytes(0x0F530C, {0x00, 0x01, 0x01, 0x23, 0x04, 0x56}));
    EXPECT_TRUE(bench.rom().bytes(0x0F5180 + 198, {0x20, 0x00, 0x0A, 0xBC}));
    bench.ram8(WEATHER, 3);
    bench.ram_fill(0xFF6000, 0x3E00, 0x5A);
    bench.ram_fill(0xFF9E00, 0x200, 0xA5);
    bench.ram16(PAN, 0x123);
    ASSERT_TRUE(bench.call(0x014CBE));
    EXPECT_EQ(bench.peek8(VINT_MODE), 4);
    EXPECT_EQ(bench.vdp_reg(12), 0x81);
    EXPECT_EQ(bench.vdp_reg(11), 0x02);
    EXPECT_EQ(bench.calls(0x005E42), 1);
    EXPECT_EQ(bench.peek16(PAN), 0);
    EXPECT_EQ(bench.peek8(WEATHER_COUNTDOWN), 1);
    for (uint32_t a : {0xFF6000u, 0xFF7FFEu, 0xFF8000u, 0xFF9DFEu})
        EXPECT_EQ(bench.peek16(a), 0) << std::hex << a;
    EXPECT_EQ(bench.peek8(0xFF9E00), 0xA5);
    EXPECT_EQ(bench.peek8(0xFF9FFF), 0xA5);
    EXPECT_EQ(bench.peek16(COLOURS), 0x0123);
    EXPECT_EQ(bench.peek16(COLOURS + 2), 0x0456);
    EXPECT_EQ(bench.peek16(COLOURS + 0x20), 0x0ABC);
}

TEST_F(Battle, FrameLoopPansPrintsAndReturnsToTheMap)
{
    bench.ram8(WEATHER, 0);
    bench.ram8(STRIKE_FLAG, 0);
    bench.ram8(OBJECT_KIND_SIDE0, 8);
    bench.ram8(COMBATANT_SIDE0 + combatant::BEFORE_FIGHT, 12);
    bench.rom().bytes(t1 + 13, {3});
    for (int i = 0; i < 10; ++i)
        bench.ram8(OBJECTS_SIDE0 + 64 * i + object::FLAGS, FIGURE_FLAGS);
    for (uint32_t i = 0; i < 10; ++i)
        bench.ram16(FADE_TARGET + 4 + 2 * i, static_cast<uint16_t>(0x100 + i));
    auto frames = std::make_shared<int>(0);
    auto pans = std::make_shared<std::vector<uint16_t>>();
    auto shifts = std::make_shared<std::vector<int16_t>>();
    auto colour_frame = std::make_shared<int>(-1);
    auto texts = std::make_shared<std::vector<int>>();
    // stand-ins: the frame step is a frame, counted; the objects' shift and the printer are noted with their frame
    bench.stand_in(FRAME_TICK, [=, this] {
        ++*frames;
        if (*frames == 30)
            bench.ram16(PAN_SPEED, 7);
        if (*colour_frame < 0 && bench.peek16(COLOURS + 4) == 0x100)
            *colour_frame = *frames;
    });
    bench.stand_in(OBJECTS_SHIFT_ALL, [=, this] {
        shifts->push_back(static_cast<int16_t>(D(1)));
        pans->push_back(bench.peek16(PAN));
    });
    bench.stand_in(0x0082C0, [=] { texts->push_back(*frames); });
    uint32_t a7 = A(7);
    ASSERT_TRUE(bench.call(0x0150B0));
    EXPECT_EQ(A(7), a7);
    EXPECT_EQ(*frames, 401); // one before the display comes on, then 400
    ASSERT_EQ(shifts->size(), 400u);
    int total = 0;
    for (int16_t s : *shifts)
        total += s;
    EXPECT_EQ(total, 0x280);
    // Speed 7 from the 29th pass (the 30th frame step): 92 steps, the last one cut to
    // $280 - 91 x 7 = 3; $13B after the 45th, whose colours the next frame step sees.
    EXPECT_EQ((*shifts)[27], 0);
    EXPECT_EQ((*shifts)[28], 7);
    EXPECT_EQ((*shifts)[28 + 91], 3);
    EXPECT_EQ((*shifts)[28 + 92], 0);
    EXPECT_EQ((*pans)[28 + 44], 0x13B);
    EXPECT_EQ(*colour_frame, 28 + 44 + 3);
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE0 + object::FLAGS), 0); // an exchange stops side 0 at $13B
    // The numbers before the fight at the 60th pass, after it at the 340th.
    std::vector<int> want(10, 0); // the captions' ten numbers before the first frame step
    want.insert(want.end(), {61, 61, 341, 341});
    EXPECT_EQ(*texts, want);
    EXPECT_EQ(bench.calls(0x008564), 1); // only the sound at $13B: object kind 8 has no start sound
    EXPECT_EQ(bench.calls(MAP_SCREEN_SETUP), 1);
    EXPECT_EQ(bench.calls(MAP_TILES_LOAD), 1);
    EXPECT_EQ(bench.peek8(VINT_MODE), 2);
    EXPECT_EQ(bench.peek16(PAN), 0);
    EXPECT_EQ(bench.peek16(TEXT_INK), 0x0C0D);
}

TEST_F(Battle, PieceFramesAtFourScales)
{
    struct Case {
        uint16_t w, h;
        int16_t x;
        uint8_t flags;
        std::vector<std::pair<int, int>> sizes;
        std::vector<int8_t> offsets;
    };
    const Case cases[] = {
        {5, 4, -16, 0x00, {{5, 4}, {4, 4}, {3, 3}, {3, 2}}, {-16, -13, -10, -8}},
        {5, 4, 20, 0x02, {{5, 4}, {4, 3}, {3, 3}, {3, 2}}, {20, 15, 11, 10}},
        {12, 4, 0, 0x00, {{12, 4}, {10, 4}, {8, 3}, {6, 2}}, {0, 0, 0, 0}},
    };
    unsigned next_type = 20;
    for (const Case& c : cases) {
        bench.ram32(TYPE_SIDE0, type(next_type++, 7, 12, 2, c.flags));
        bench.ram8(LOAD_SIDE, 0);
        bench.ram16(FRAME_TILES, 0);
        bench.ram32(FRAME_LIST, FRAME_LIST_SIDE0);
        bench.ram8(PIECE_COUNT, 0);
        auto seen = std::make_shared<std::vector<std::pair<int, int>>>();
        auto offsets = std::make_shared<std::vector<int8_t>>();
        auto heights = std::make_shared<std::vector<int8_t>>();
        // stand-in: the animation step is noted with its arguments (the drawing's own tests run it)
        bench.stand_in(SPRITE_ANIMATION_STEP, [=] {
            seen->push_back({static_cast<int>(D(1) & 0xFFFF), static_cast<int>(D(2) & 0xFFFF)});
            offsets->push_back(static_cast<int8_t>(D(3)));
            heights->push_back(static_cast<int8_t>(D(4)));
            sprite_animation_step_model();
        });
        D(0) = VRAM_FRAMES_SIDE0;
        D(1) = c.w;
        D(2) = c.h;
        D(3) = static_cast<uint16_t>(c.x);
        A(1) = PIECE_MAPS;
        ASSERT_TRUE(bench.call(0x014872));
        EXPECT_EQ(*seen, c.sizes) << c.w << "x" << c.h;
        EXPECT_EQ(*offsets, c.offsets);
        int tiles = 0;
        for (size_t i = 0; i < seen->size(); ++i) {
            tiles += (*seen)[i].first * (*seen)[i].second;
            EXPECT_EQ((*heights)[i], -8 * (*seen)[i].second);
        }
        EXPECT_EQ(bench.peek16(FRAME_TILES), tiles);
        EXPECT_EQ(A(1), PIECE_MAPS + 2u * c.w * c.h); // unscaled advance
        EXPECT_EQ(D(1) & 0xFFFF, c.w);
    }
    EXPECT_EQ(51, 20 + 16 + 9 + 6);
}

TEST_F(Battle, OversizedPieceAndEmptyDrawCountAreLeftOut)
{
    // A piece of 7 x 7 cells does not fit the 48-tile frame buffer: no frames, no tiles.
    bench.ram16(FRAME_TILES, 5);
    D(0) = VRAM_FRAMES_SIDE0;
    D(1) = 7;
    D(2) = 7;
    D(3) = 0;
    A(1) = PIECE_MAPS;
    bench.ram8(0xFF4500 + 1536, 0x77);
    ASSERT_TRUE(bench.call(0x014872));
    EXPECT_EQ(bench.calls(DRAW_LINE), 0);
    EXPECT_EQ(bench.calls(SPRITE_ANIMATION_STEP), 0);
    EXPECT_EQ(bench.peek16(FRAME_TILES), 5);
    EXPECT_EQ(A(1), PIECE_MAPS + 98);
    EXPECT_EQ(bench.peek8(0xFF4500 + 1536), 0x77);
    // A set whose draw count is 0 draws nothing (instead of 65,536 pieces).
    bench.rom().bytes(0x087254 + 14 * 6, {0, 3, 0, 0});
    A(0) = type(30, 11, 3, 6, 0);
    D(1) = 0;
    bench.ram8(LOAD_SIDE, 1);
    bench.ram8(GFX_CHOICE, 9);
    ASSERT_TRUE(bench.call(0x01459C));
    EXPECT_EQ(bench.calls(DRAW_LINE), 0);
    EXPECT_EQ(bench.peek8(GFX_CHOICE), 0);
    EXPECT_EQ(D(1) & 0xFFFF, 3u);
}

TEST_F(Battle, SidePictureElementsStayInsideThePlaneImages)
{
    // Variant 0: art, palette set 0, script: map 0, element 1 (rows 30-33 of the back image),
    // element 2 (columns 126-129).
    bench.rom().bytes(0x0B0000, {0x00, 0x0B, 0x10, 0x00, 0x00, 3, 0x00, 0x01, 0x02});
    bench.rom().bytes(0x05EA48 + 6, {4, 30, 1, 3, 0x00, 0x00});
    bench.rom().bytes(0x05EA48 + 12, {126, 2, 3, 0, 0x00, 0x00});
    bench.rom().longs(0x05ECA0, {0x0C0000});
    bench.ram16(UNMIRRORED_BASE, 0x0540);
    bench.ram16(PICTURE_OFFSET, 0);
    bench.ram_fill(0xFF8000, 0x10, 0xEE);
    A(0) = 0x0B0000;
    D(1) = 0;
    ASSERT_TRUE(bench.call(0x015908));
    EXPECT_EQ(bench.peek16(0xFF8000 + 8), 0xEEEE);               // nothing past the image
    // Rows 30-31 of the first element are drawn, 32-33 cut off; the second element, which would
    // run past column 127 into the next row, is left out.
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 30, 4)), 0x0540);
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 30, 5)), 0x0541);
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 31, 4)), 0x0542);
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 31, 5)), 0x0543);
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 2, 126)), 0);
    EXPECT_EQ(bench.peek16(image_cell(BACK_IMAGE, 3, 0)), 0);
}

// The cells of the 40-column window at image column 0 in both plane images.
std::vector<uint16_t> window_cells(const GuestBench& b)
{
    std::vector<uint16_t> cells;
    for (uint32_t image : {BACK_IMAGE, FRONT_IMAGE})
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 40; ++c)
                cells.push_back(b.peek16(image_cell(image, r, c)));
    return cells;
}

TEST_F(Battle, MirroredSidePictureIsTheLeftOneFlippedAboutTheWindowCentre)
{
    side_picture_tables(bench);
    bench.ram16(PICTURE_OFFSET, 0);
    bench.ram16(UNMIRRORED_BASE, 0x0478);
    bench.ram16(MIRRORED_BASE, 0x0478);
    // Variant v of the picture drawn alone by the routine at `entry`.
    auto drawn_alone = [this](uint32_t entry, uint16_t v) {
        bench.ram_fill(BACK_IMAGE, 0x4000, 0);
        A(0) = SIDE_PICTURE;
        D(1) = v;
        EXPECT_TRUE(bench.call(entry));
        return window_cells(bench);
    };
    for (uint16_t variant : {0, 1}) {
        std::vector<uint16_t> left = drawn_alone(0x015908, variant);
        std::vector<uint16_t> mirrored = drawn_alone(0x0159CC, variant);
        int drawn = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            size_t m = i - i % 40 + (39 - i % 40); // same row, column 39 - c
            EXPECT_EQ(mirrored[m], left[i] ? left[i] ^ 0x0800 : 0) << variant << " cell " << i;
            drawn += left[i] != 0;
        }
        // Variant 0: 3 x 2 + 2 x 3 + 1 cells; variant 1: 4 x 1 + 2 x 2.
        EXPECT_EQ(drawn, variant == 0 ? 13 : 8);
    }
    // Variant 1 as the table gives it: element 4 (front row 2, columns 20-23, flipped) lands at
    // columns 16-19 unflipped; element 5 continues to its left at columns 14-15, rows 2-3, from
    // word 4 of map 1 (base $0478 + the decoder stand-in's mark $400), drawn flipped.
    EXPECT_EQ(bench.peek16(image_cell(FRONT_IMAGE, 2, 16)), 0x0878 + 16);
    EXPECT_EQ(bench.peek16(image_cell(FRONT_IMAGE, 2, 19)), 0x0878 + 19);
    EXPECT_EQ(bench.peek16(image_cell(FRONT_IMAGE, 2, 15)), (0x0878 + 4) ^ 0x0800);
    EXPECT_EQ(bench.peek16(image_cell(FRONT_IMAGE, 3, 14)), (0x0878 + 7) ^ 0x0800);
    EXPECT_EQ(bench.peek16(image_cell(FRONT_IMAGE, 2, 13)), 0);
}

TEST_F(Battle, SidePicturesFitTheirAddresses)
{
    side_picture_tables(bench);
    kit::LayoutRecorder layout(0x015908);
    for (uint32_t entry : {0x015908u, 0x0159CCu})
        for (uint16_t variant : {0, 1})
            for (uint16_t offset : {0, 0xA0}) {
                bench.ram16(PICTURE_OFFSET, offset);
                bench.ram16(UNMIRRORED_BASE, 0x0478);
                bench.ram16(MIRRORED_BASE, 0x8478);
                A(0) = SIDE_PICTURE;
                D(1) = variant;
                layout.restart(entry);
                ASSERT_TRUE(bench.call(entry)) << std::hex << entry;
            }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x015908, 0x0159CC), "");
    EXPECT_EQ(layout.tiles(0x0159CC, 0x015A8C), "");
    EXPECT_EQ(layout.tiles(0x015A8C, 0x015AE8), "");
}

TEST_F(Battle, SideObjectsOfBothSides)
{
    // Side 1 with the battle kind flag: x = $1C0 - record x - 640; side 0: record x + 128.
    bench.ram8(BATTLE_KIND, 1);
    bench.ram8(GFX_CHOICE, 4);
    A(1) = 0x0A0000;
    D(0) = 0x0105;
    D(1) = 2;
    ASSERT_TRUE(bench.call(0x015C64));
    EXPECT_EQ(D(0) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(A(0) & 0xFFFFFF, OBJECTS_SIDE1 + 5 * 64u);
    EXPECT_EQ(bench.peek16(OBJECTS_SIDE1 + object::X), static_cast<uint16_t>(0x1C0 - 16 - 640));
    EXPECT_EQ(bench.peek16(OBJECTS_SIDE1 + object::Y), 40 + 128);
    EXPECT_EQ(bench.peek16(OBJECTS_SIDE1 + object::ATTRIBUTE), ATTRIBUTE_SIDE1);
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE1 + object::SIDE), 1);
    EXPECT_EQ(bench.peek16(OBJECTS_SIDE1 + 64 + object::DEPTH), 0x00CC); // lane 1
    EXPECT_EQ(bench.peek32(OBJECTS_SIDE1 + 64 + object::HANDLER), 0x016400 + 4 * (2 * 4 + 1 + 4));
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE1 + object::GFX_CHOICE), 4);
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE1 + object::STAGE_TIMER), 140);
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE1 + 5 * 64 + object::FLAGS), 0);
    // No figures: nothing written.
    A(0) = OBJECTS_SIDE0;
    A(1) = 0x0A0000;
    D(0) = 0x0300;
    ASSERT_TRUE(bench.call(0x015B2C));
    EXPECT_EQ(D(0) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(A(0) & 0xFFFFFF, OBJECTS_SIDE0);
    EXPECT_EQ(A(1), 0x0A0000u);
    // Row -1 (merge scene), lane 2: handler from $017E24 - 16 + 8.
    A(1) = 0x0A0000 + 12;
    D(0) = 1;
    D(1) = 0xFFFF;
    ASSERT_TRUE(bench.call(0x015B2C));
    EXPECT_EQ(bench.peek32(OBJECTS_SIDE0), 0x016000u + 8);
    // Three effect objects to start: from +32, one record apart, and the count used up.
    auto started = std::make_shared<std::vector<uint32_t>>();
    // stand-in: the effect start is noted with its object (the battle animation's tests run it)
    bench.stand_in(EFFECT_OBJECT_START, [started] { started->push_back(A(1)); });
    bench.ram8(OBJECTS_SIDE0 + object::EFFECTS_LEFT, 3);
    bench.ram32(OBJECTS_SIDE0 + object::LINK, 0xFFFFD640);
    A(0) = OBJECTS_SIDE0;
    ASSERT_TRUE(bench.call(0x015DFC));
    EXPECT_EQ(*started, (std::vector<uint32_t>{0xFFFFD640, 0xFFFFD680, 0xFFFFD6C0}));
    EXPECT_EQ(bench.peek8(OBJECTS_SIDE0 + object::EFFECTS_LEFT), 0);
    EXPECT_EQ(A(1), 0xFFFFD700u);
    EXPECT_EQ(D(7), 0u);
    ASSERT_TRUE(bench.call(0x015DFC)); // the count is spent: nothing more starts
    EXPECT_EQ(started->size(), 3u);
}

// The object kind: the kind table's byte for the unit kind (3 for kind 3 here), except for the
// pictures 451 (kind 6) and 526 (kind 7); their neighbours keep the table's byte.
TEST_F(Battle, ObjectKindByKindOrPicture)
{
    struct Case {
        uint16_t picture;
        uint32_t d0;
    } cases[] = {{450, 3}, {451, 6}, {452, 3}, {525, 3}, {526, 7}, {527, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        uint32_t ty = type(60 + static_cast<unsigned>(&c - cases), 3, 12, c.picture, 0);
        A(0) = ty;
        D(0) = 0xFFFFFFFF;
        ASSERT_TRUE(bench.call(0x015514));
        EXPECT_EQ(D(0), c.d0);
    }
}

TEST_F(Battle, ExitContracts)
{
    struct Contract {
        const char* name;
        uint32_t address;
        ExitContract exit;
        std::vector<std::pair<int, uint32_t>> inputs; // register (A0 = 8) and value
    };
    const Contract contracts[] = {
        {"wait_60", 0x014CB0, {"d7", "", std::nullopt}, {}},
        {"palette_from_army", 0x014C54, {"d6", "", std::nullopt}, {{8, 0xFFB030}}},
        {"shot_kind_test hit", 0x015DC6, {"", "Z1", std::nullopt}, {{1, 27}}},
        {"shot_kind_test miss", 0x015DC6, {"", "Z0", std::nullopt}, {{1, 29}}},
        {"shot_kind_variant", 0x0154BE, {"d0", "", std::nullopt}, {{0, 20}}},
        {"exchange_variant_side0", 0x01548A, {"d0-d1/d6", "", std::nullopt}, {}},
        {"exchange_variant_side1", 0x0154E0, {"d0-d1/d6", "", std::nullopt}, {}},
        {"object_kind", 0x015514, {"d0/a6", "", std::nullopt}, {{8, 0x02B1F2 + 34 * 3}}},
        {"pair_variants", 0x0157E0, {"d1-d2/d5-d6", "", std::nullopt}, {{1, 2}, {2, 6}}},
        {"ground_d1", 0x015806, {"d1", "", std::nullopt}, {}},
        {"ground_d2", 0x015816, {"d2", "", std::nullopt}, {}},
        {"palette_variant", 0x015AE8, {"d0", "", std::nullopt}, {}},
        {"variant_skip", 0x015B10, {"d1/d7/a0", "", std::nullopt}, {{8, 0x0B0000}, {1, 2}}},
        {"number_pick", 0x015538, {"d0/a6", "", std::nullopt}, {{8, 0x02B1F2 + 34 * 3}, {9, COMBATANT_SIDE0}}},
        {"both_test strike", 0x015DD8, {"", "Z1", std::nullopt}, {}},
        {"tile_buffer_send", 0x0149C4, {"a5-a6", "", std::nullopt}, {{10, 0xFF4510}}},
    };
    bench.ram8(STRIKE_FLAG, 1);
    bench.rom().bytes(0x0B0000, {0, 0, 0, 0, 0, 2, 1, 2});
    for (const Contract& c : contracts) {
        for (int r = 0; r < 16; ++r)
            if (r != 15)
                (r < 8 ? D(r) : A(r - 8)) = 0x01010101u * static_cast<uint32_t>(r + 1);
        for (auto [r, v] : c.inputs)
            (r < 8 ? D(r) : A(r - 8)) = v;
        EXPECT_TRUE(bench.call_keeping(c.address, c.exit)) << c.name;
    }
}

TEST_F(Battle, LayoutsMeetTheirNamedAddresses)
{
    // continuation: the battle sequence does not come back here
    bench.continuation(0x0150B0);
    bench.record_calls(0x008592); // the recorder follows the battle routines only
    kit::LayoutRecorder layout(0x014CB0);
    ASSERT_TRUE(bench.call(0x014CB0));
    layout.restart(0x014CBE);
    ASSERT_TRUE(bench.call(0x014CBE));
    for (uint8_t kind : {0, 1}) {
        bench.ram8(BATTLE_KIND, kind);
        bench.ram8(OBJECTS_SIDE0 + object::EFFECTS_LEFT, 0);
        layout.restart(0x014D34);
        ASSERT_TRUE(bench.call(0x014D34));
    }
    for (uint8_t s : {19, 20, 28, 5}) {
        layout.restart(0x0154BE);
        D(0) = s;
        ASSERT_TRUE(bench.call(0x0154BE));
    }
    for (uint8_t d1 : {26, 27, 28, 29}) {
        layout.restart(0x015DC6);
        D(1) = d1;
        ASSERT_TRUE(bench.call(0x015DC6));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x014CB0, 0x014E5C), "");
    EXPECT_EQ(layout.tiles(0x0154BE, 0x0154E0), "");
    EXPECT_EQ(layout.tiles(0x015DC6, 0x015DD8), "");
}

TEST_F(Battle, LayoutsOfTheSmallRoutines)
{
    struct Run {
        uint32_t entry;
        std::function<void()> set_up;
    };
    const uint32_t t = 0x02B1F2 + 34 * 3;
    std::vector<Run> runs;
    for (uint32_t art : {2u, 3u, 5u})
        for (uint8_t other : {26, 29})
            for (uint8_t side : {0, 1})
                runs.push_back({0x014456, [=, this] { D(0) = art; D(1) = other; bench.ram8(LOAD_SIDE, side); }});
    for (uint8_t shot : {0, 1, 2})
        for (uint8_t side : {0, 1})
            runs.push_back({0x0144A4, [=] { D(0) = shot; D(1) = side; }});
    for (uint8_t s0 : {26, 5})
        for (uint8_t s1 : {27, 5})
            for (uint8_t t1 : {76, 80, 91})
                for (uint32_t e : {0x01548Au, 0x0154E0u})
                    runs.push_back({e, [=, this] {
                        bench.ram8(COMBATANT_SIDE0 + combatant::SHOT_KIND, s0);
                        bench.ram8(COMBATANT_SIDE1 + combatant::SHOT_KIND, s1);
                        bench.ram8(COMBATANT_SIDE0 + combatant::TERRAIN, t1);
                        bench.ram8(COMBATANT_SIDE1 + combatant::TERRAIN, t1);
                    }});
    for (uint16_t picture : {451, 526, 2}) {
        uint32_t ty = type(40 + picture % 7, 7, 12, picture, 0);
        runs.push_back({0x015514, [=] { A(0) = ty; }});
    }
    runs.push_back({0x015432, [] { D(0) = 0xF000; D(5) = 0x7E; D(6) = 2; A(1) = 0xFF60A0; }});
    for (uint8_t ground : {3, 4})
        runs.push_back({0x0157E0, [=, this] { bench.ram8(GROUND, ground); D(1) = 2; D(2) = 6; }});
    for (uint8_t weather : {2, 3, 0})
        for (uint8_t ground : {2, 5})
            runs.push_back({0x015AE8, [=, this] { bench.ram8(WEATHER, weather); bench.ram8(GROUND, ground); }});
    for (uint16_t skip : {0, 2})
        runs.push_back({0x015B10, [=] { A(0) = 0x0B0000; D(1) = skip; }});
    unsigned pick_type = 50;
    for (uint8_t kind : {36, 38, 42})
        for (uint8_t move_class : {14, 15, 16, 17}) {
            uint32_t ty = type(pick_type++, kind, move_class, 1, 0);
            for (uint8_t shot : {26, 1})
                for (uint8_t flag : {0, 1})
                    runs.push_back({0x015538, [=, this] {
                        bench.ram8(BATTLE_KIND, flag);
                        bench.ram8(COMBATANT_SIDE1 + combatant::SHOT_KIND, shot);
                        A(0) = ty;
                        A(1) = COMBATANT_SIDE1;
                        D(0) = 7;
                    }});
        }
    for (uint8_t shot : {19, 20, 28, 5})
        runs.push_back({0x0154BE, [=] { D(0) = shot; }});
    for (uint8_t ground : {3, 4})
        runs.push_back({0x0157E0, [=, this] { bench.ram8(GROUND, ground); D(1) = 6; D(2) = 2; }});
    for (uint8_t strike : {0, 1})
        for (uint8_t f0 : {0, 2})
            for (uint8_t f1 : {0, 2}) {
                uint32_t a = type(80 + f0 + f1 / 2 + 4 * strike, 1, 1, 1, f0), b = type(90 + f0 + f1 / 2 + 4 * strike, 1, 1, 1, f1);
                runs.push_back({0x015DD8, [=, this] {
                    bench.ram8(STRIKE_FLAG, strike);
                    bench.ram32(TYPE_SIDE0, a);
                    bench.ram32(TYPE_SIDE1, b);
                }});
            }
    for (uint8_t count : {0, 2})
        runs.push_back({0x015DFC, [=, this] {
            bench.ram8(OBJECTS_SIDE0 + object::EFFECTS_LEFT, count);
            bench.ram32(OBJECTS_SIDE0 + object::LINK, EFFECTS);
            A(0) = OBJECTS_SIDE0;
        }});
    bench.rom().bytes(0x0B0000, {0, 0, 0, 0, 0, 2, 1, 2, 0, 0, 0, 0, 0, 1, 1});
    kit::LayoutRecorder layout(runs.front().entry);
    for (const Run& r : runs) {
        r.set_up();
        layout.restart(r.entry);
        ASSERT_TRUE(bench.call(r.entry)) << std::hex << r.entry;
    }
    (void)t;
    EXPECT_EQ(layout.errors(), "");
    const std::pair<uint32_t, uint32_t> ranges[] = {{0x014456, 0x014532}, {0x015432, 0x015444}, {0x01548A, 0x015538},
                                                    {0x015538, 0x015582}, {0x0157E0, 0x015826}, {0x015AE8, 0x015B2C},
                                                    {0x015DD8, 0x015E18}};
    for (auto [from, to] : ranges)
        EXPECT_EQ(layout.tiles(from, to), "") << std::hex << from;
}

} // namespace
