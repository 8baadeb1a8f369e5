// The battle routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access, and the named addresses fitted.
#include <memory>

#include "game/battle/battle_reference.h"
#include "game/battle/battle_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace battle_test;
using namespace battle_reference;

// Each test builds one DiffHarness from all_pieces() and lists(), hands it the shared guest state
// through h.common, then calls agrees(entry, set-up) once per combination. The small set-up lambda
// changes only the registers, RAM and ROM bytes that the combination varies, so its values replace
// those of common, for instance WEATHER 2 by 0 or 3. ready() is asserted first, since nothing can
// be compared without the reference programs.
struct Diff : ::testing::Test {
    void SetUp() override
    {
        // The reference programs are assembled with binutils; on a machine without them the tests
        // are skipped instead of failing.
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
    static std::vector<RegistrationFn> lists() { return {register_system_routines, register_title_routines, register_battle_routines}; }
    // The records of an exchange between two units, with the stand-ins and tables.
    static void common(GuestBench& b)
    {
        // VDP register 15 = 2: the port address steps by one word after each access, which the
        // word-by-word transfers to the data port rely on.
        m68k_write16(0xC00004, 0x8F02);
        install_stand_ins(b);
        // The reference side runs no translated routine: the system and text routines that the
        // battle calls are stand-ins on both sides (they are checked in their own folders).
        for (uint32_t a : {0x005E42u, 0x008592u, 0x008284u, 0x008444u, 0x008480u, 0x008496u, 0x008564u, 0x00829Au,
                           0x008104u, 0x008124u, 0x0082C0u, 0x0050D4u, 0x00D210u, 0x014454u})
            b.record_calls(a);
        battle_tables(b);
        // Type records are 34 bytes apart: number 3 sits at $02B258 and number 5 at $02B29C. The
        // flag cases further down patch byte +25 of these same two records.
        const uint32_t t0 = 0x02B1F2 + 34 * 3, t1 = 0x02B1F2 + 34 * 5;
        EXPECT_TRUE(b.rom().bytes(t0, {'F', 'I', 'R', 'S', 'T', ' ', ' ', '0'}));
        EXPECT_TRUE(b.rom().bytes(t1, {'S', 'E', 'C', 'O', 'N', 'D', ' ', '1'}));
        EXPECT_TRUE(b.rom().bytes(t0 + 13, {12}));
        EXPECT_TRUE(b.rom().bytes(t1 + 13, {3}));
        // Word +20 picks the picture: $01459C multiplies it by 14, so 2 gives offset 28 from
        // $087254 and 1 gives 14.
        EXPECT_TRUE(b.rom().words(t0 + 20, {2}));
        EXPECT_TRUE(b.rom().words(t1 + 20, {1}));
        // Byte +22 indexes the table at $01762A, from which the exchange display takes the effect
        // art number.
        EXPECT_TRUE(b.rom().bytes(t0 + 22, {7}));
        EXPECT_TRUE(b.rom().bytes(t1 + 22, {11}));
        b.ram32(TYPE_SIDE0, t0);
        b.ram32(TYPE_SIDE1, t1);
        // The 68000 puts 24 address bits on its bus, so $FFB030 here and $FFFFB030 in the
        // combatant record reach the same RAM.
        b.ram32(UNIT_SIDE0, 0xFFB030);
        b.ram32(UNIT_SIDE1, 0xFFB060);
        b.ram32(COMBATANT_SIDE0 + combatant::UNIT, 0xFFFFB030);
        b.ram32(COMBATANT_SIDE1 + combatant::UNIT, 0xFFFFB060);
        // Two different ramps: byte 4 is 31 on side 0 and 21 on side 1, and no offset holds the
        // same value on both, so reading the wrong side's byte gives another value.
        for (uint32_t i = 0; i < 32; ++i) {
            b.ram8(COMBATANT_SIDE0 + i, static_cast<uint8_t>(i * 7 + 3));
            b.ram8(COMBATANT_SIDE1 + i, static_cast<uint8_t>(i * 5 + 1));
        }
        // Set after the ramps, so that a field lying in the first 32 bytes keeps its value from
        // here and not the ramp's.
        b.ram32(COMBATANT_SIDE0 + combatant::UNIT, 0xFFFFB030);
        b.ram32(COMBATANT_SIDE1 + combatant::UNIT, 0xFFFFB060);
        b.ram8(COMBATANT_SIDE0 + combatant::TERRAIN, 14);
        b.ram8(COMBATANT_SIDE1 + combatant::TERRAIN, 80);
        b.ram8(COMBATANT_SIDE0 + combatant::SHOT_KIND, 19);
        b.ram8(COMBATANT_SIDE1 + combatant::SHOT_KIND, 27);
        for (uint32_t u : {0xFFB030u, 0xFFB060u}) {
            b.ram8(u + 0, 12);
            b.ram8(u + 1, 20);
            // Only the low nibble is the strength: $47 AND $0F = 7. The 4 above it would show up
            // in the figure count if the mask were lost.
            b.ram8(u + 4, 0x47);
            b.ram8(u + 14, 123);
            b.ram8(u + 15, u == 0xFFB030 ? 3 : 6);
        }
        b.ram32(WEAPON, 0x030D96 + 14 * 2);
        // Of this weapon record the strike display reads byte +1 as the shot kind, 21, and the low
        // nibble of byte +7, $35 AND $0F = 5.
        EXPECT_TRUE(b.rom().bytes(0x030D96 + 14 * 2, {0, 21, 0, 0, 0, 0, 0, 0x35}));
        b.ram8(WEATHER, 2);
        b.ram8(GROUND, 4);
    }
};

std::vector<ReferencePiece> all_pieces()
{
    // The routines call and run into each other across pieces ($014E5C calls $014456 and $015B2C
    // and goes on at $0150B0), so each test gets the whole set and not just the piece that holds
    // its entry.
    return {{kEntryPieces_AT, kEntryPieces, kEntryPieces_END},
            {kExchange_AT, kExchange, kExchange_END},
            {kSequence_AT, kSequence, kSequence_END},
            {kResults_AT, kResults, kResults_END},
            {kPalette_AT, kPalette, kPalette_END},
            {kValues_AT, kValues, kValues_END},
            {kGraphics_AT, kGraphics, kGraphics_END},
            {kPieceFrames_AT, kPieceFrames, kPieceFrames_END},
            {kCaptions_AT, kCaptions, kCaptions_END},
            {kColumnUpload_AT, kColumnUpload, kColumnUpload_END},
            {kVariants_AT, kVariants, kVariants_END},
            {kNumberPick_AT, kNumberPick, kNumberPick_END},
            {kPicturesDraw_AT, kPicturesDraw, kPicturesDraw_END},
            {kSideDraw_AT, kSideDraw, kSideDraw_END},
            {kMirrored_AT, kMirrored, kMirrored_END},
            {kPictureLoaders_AT, kPictureLoaders, kPictureLoaders_END},
            {kObjects0_AT, kObjects0, kObjects0_END},
            {kObjects1_AT, kObjects1, kObjects1_END},
            {kTests_AT, kTests, kTests_END}};
}

void outside_pieces(GuestBench& b) { Diff::common(b); }

TEST_F(Diff, EntriesAndTheExchangeSetUp)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(outside_pieces);
    EXPECT_TRUE(h.agrees(0x014CB0));
    // Weather picks a palette by steps of 66 bytes: 0 reads from $0F5180 itself, 3 from 198 bytes
    // further on.
    for (uint8_t weather : {0, 3})
        EXPECT_TRUE(h.agrees(0x014CBE, [=](GuestBench& b) { b.ram8(WEATHER, weather); })) << int(weather);
    for (uint8_t kind : {0, 1}) {
        EXPECT_TRUE(h.agrees(0x014D34, [=](GuestBench& b) {
            // $014D34 ends in a branch to the battle sequence and not in RTS, so the sequence's
            // address is named as a continuation.
            b.continuation(0x0150B0);
            b.ram8(BATTLE_KIND, kind);
        })) << int(kind);
    }
    struct Case {
        uint8_t mode, kind, flags0, flags1;
    };
    // Byte +25 of a type steers two choices: bit 4 ($10) takes the plain picture and the fixed
    // formation, bit 1 ($02) lowers the second picture scale from 204 to 192. The first six rows
    // mix these with both values of BATTLE_KIND; the last two set a display mode that leaves for
    // the results window before the flags are read.
    const Case cases[] = {{0, 0, 0x00, 0x00}, {0, 1, 0x00, 0x00}, {0, 0, 0x10, 0x00}, {0, 1, 0x10, 0x12},
                          {0, 0, 0x02, 0x02}, {0, 1, 0x12, 0x10}, {1, 0, 0, 0}, {2, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x014E5C, [=](GuestBench& b) {
            // Mode 0 goes on at $0150B0, modes 1 and 2 at $0149D8; both exits are named because
            // one set-up serves all the rows.
            b.continuation(0x0150B0);
            b.continuation(0x0149D8);
            b.ram8(DISPLAY_MODE, c.mode);
            b.ram8(BATTLE_KIND, c.kind);
            EXPECT_TRUE(b.rom().bytes(0x02B1F2 + 34 * 3 + 25, {c.flags0}));
            EXPECT_TRUE(b.rom().bytes(0x02B1F2 + 34 * 5 + 25, {c.flags1}));
        })) << int(c.mode) << " " << int(c.kind) << " " << int(c.flags0) << " " << int(c.flags1);
    }
}

TEST_F(Diff, SequenceFramesPanAndReturn)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(outside_pieces);
    struct Case {
        // pan_frame is the number of the FRAME_TICK call at which PAN_SPEED becomes 7. The count
        // is raised before it is compared, so the first call is 1 and a pan_frame of 0 starts no
        // pan.
        uint8_t weather, kind, strike, object_kind, pan_frame;
    };
    const Case cases[] = {{2, 0, 0, 3, 20}, {0, 1, 1, 8, 0}, {3, 1, 0, 2, 200}, {1, 0, 1, 1, 255}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x0150B0, [=](GuestBench& b) {
            b.ram8(WEATHER, c.weather);
            b.ram8(BATTLE_KIND, c.kind);
            b.ram8(STRIKE_FLAG, c.strike);
            b.ram8(OBJECT_KIND_SIDE0, c.object_kind);
            b.ram8(TERRAIN_CLASS_SIDE0, 2);
            auto frames = std::make_shared<int>(0);
            b.stand_in(FRAME_TICK, [frames, c] {
                if (++*frames == c.pan_frame)
                    m68k_write16(PAN_SPEED, 7);
            });
        })) << int(c.weather) << " " << int(c.kind);
    }
}

TEST_F(Diff, ResultsWindowAndValues)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(outside_pieces);
    for (uint8_t view : {0, 1}) {
        // Side 0's rank is held at $37, so the three values put side 1 below, level with and above
        // it.
        for (uint8_t rank1 : {0x20, 0x37, 0x50}) {
            EXPECT_TRUE(h.agrees(0x0149D8, [=](GuestBench& b) {
                b.ram8(DISPLAY_MODE, 1);
                b.ram8(COMPUTER_TURN_VIEW, view);
                b.ram8(COMBATANT_SIDE1 + combatant::BANNER_RANK, rank1);
                b.ram8(COMBATANT_SIDE0 + combatant::BANNER_RANK, 0x37);
            })) << int(view) << " " << int(rank1);
        }
    }
    EXPECT_TRUE(h.agrees(0x0149D8, [](GuestBench& b) { b.ram8(DISPLAY_MODE, 2); }));
    // The army is byte +15 of the unit in A0. 6 and 7 differ only in bit 0, which shows whether
    // that bit changes the result.
    for (uint8_t army : {0, 3, 6, 7}) {
        EXPECT_TRUE(h.agrees(0x014C54, [=](GuestBench& b) {
            b.ram8(0xFFB030 + 15, army);
            b.ram16(TEXT_TILE_WORD, 0xB4A5);
            A(0) = 0xFFB030;
        })) << int(army);
    }
}

TEST_F(Diff, GraphicsLoadingAndPictureFrames)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(outside_pieces);
    // Art 0, 2 and 5 are loaded as they stand; 3, 4 and 6 become 3 or 2, depending on what $015DC6
    // answers for the other side's shot kind. $106 must act as 6, since only the low byte counts.
    for (uint32_t art : {0u, 2u, 3u, 4u, 5u, 0x106u}) {
        for (uint8_t other : {26, 29}) {
            EXPECT_TRUE(h.agrees(0x014456, [=](GuestBench& b) {
                D(0) = art;
                D(1) = other;
                b.ram8(LOAD_SIDE, art & 1);
            })) << art << " " << int(other);
        }
    }
    // The $100 above the shot kind must be masked off: with shot 0 the routine has to return
    // without loading although D0.w is not 0.
    for (uint8_t shot : {0, 1, 2, 6}) {
        for (uint8_t side : {0, 1}) {
            EXPECT_TRUE(h.agrees(0x0144A4, [=](GuestBench& b) {
                D(0) = 0x100 | shot;
                D(1) = side;
                // The impact art follows the other side's class, and class 1 alone selects the
                // second byte of a shot's pair. Shot 6 for side 1 sees class 1 and reads byte 6 x
                // 2 + 1 = 13; for side 0 it sees class 2 and reads byte 12.
                b.ram8(TERRAIN_CLASS_SIDE0, 1);
                b.ram8(TERRAIN_CLASS_SIDE1, 2);
            })) << int(shot) << " " << int(side);
        }
    }
    // Classes 1 and 2 move the entry pointer by 2 and 4 bytes, 0 and 3 leave it. With BATTLE_KIND
    // set, side 0 moves 6 bytes more. Flag $10 bypasses all this for the plain picture.
    for (uint8_t terrain_class : {0, 1, 2, 3}) {
        for (uint8_t side : {0, 1}) {
            for (uint8_t flags : {0x00, 0x02, 0x10}) {
                EXPECT_TRUE(h.agrees(0x01459C, [=](GuestBench& b) {
                    uint32_t t = 0x02B1F2 + 34 * 3;
                    EXPECT_TRUE(b.rom().bytes(t + 25, {flags}));
                    A(0) = t;
                    D(1) = terrain_class;
                    b.ram8(LOAD_SIDE, side);
                    b.ram8(BATTLE_KIND, 1);
                    // The caller chooses the frame list before it calls $01459C, so a direct call
                    // has to do the same.
                    b.ram32(FRAME_LIST, FRAME_LIST_SIDE0);
                })) << int(terrain_class) << " " << int(side) << " " << int(flags);
            }
        }
    }
}

TEST_F(Diff, CaptionsPicturesHelpersAndObjects)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(outside_pieces);
    for (uint8_t strike : {0, 1})
        for (uint8_t rank : {0x10, 0x37, 0x40})
            EXPECT_TRUE(h.agrees(0x0146BE, [=](GuestBench& b) {
                b.ram8(STRIKE_FLAG, strike);
                b.ram8(COMBATANT_SIDE1 + combatant::BANNER_RANK, rank);
            })) << int(strike) << " " << int(rank);
    for (uint16_t pan : {0, 8, 0x13B, 0x280})
        EXPECT_TRUE(h.agrees(0x015432, [=](GuestBench&) {
            // The pan in pixels becomes a byte offset into a row of tile words: $13B = 315 is
            // column 39, offset 78. D5 is its negative within a 128-byte row, here 50.
            D(6) = static_cast<uint16_t>((pan >> 3) * 2);
            D(5) = static_cast<uint16_t>(-static_cast<int>(D(6)) & 0x7F);
            D(0) = 0xF000;
            A(1) = 0xFF60A0;
        })) << pan;
    for (uint32_t entry : {0x01548Au, 0x0154E0u, 0x015514u, 0x015DD8u})
        for (uint8_t s0 : {19, 27, 30})
            for (uint8_t t1 : {76, 77, 90, 91})
                EXPECT_TRUE(h.agrees(entry, [=](GuestBench& b) {
                    b.ram8(COMBATANT_SIDE0 + combatant::SHOT_KIND, s0);
                    b.ram8(COMBATANT_SIDE1 + combatant::TERRAIN, t1);
                    // Side 0 stands one terrain number above side 1, so with 76 or 90 the two
                    // sides fall on different sides of the steps 76/77 and 90/91.
                    b.ram8(COMBATANT_SIDE0 + combatant::TERRAIN, static_cast<uint8_t>(t1 + 1));
                    b.ram8(COMBATANT_SIDE1 + combatant::SHOT_KIND, static_cast<uint8_t>(s0 == 30 ? 26 : 5));
                    b.ram8(STRIKE_FLAG, t1 == 91);
                    A(0) = 0x02B1F2 + 34 * 3;
                })) << entry << " " << int(s0) << " " << int(t1);
    // The 3 in the second byte shows whether the routine looks at the byte or at the whole word of
    // D0.
    for (uint8_t shot : {18, 19, 20, 27, 28})
        EXPECT_TRUE(h.agrees(0x0154BE, [=](GuestBench&) { D(0) = 0x300 | shot; }));
    for (uint8_t kind : {36, 37, 41, 42})
        for (uint8_t move_class : {14, 15, 16, 17})
            for (uint8_t flag : {0, 1})
                EXPECT_TRUE(h.agrees(0x015538, [=](GuestBench& b) {
                    // Type 9 belongs to neither side, so the answer has to come from the record in
                    // A0 and not from TYPE_SIDE0 or TYPE_SIDE1.
                    uint32_t t = 0x02B1F2 + 34 * 9;
                    EXPECT_TRUE(b.rom().bytes(t + 13, {move_class}));
                    EXPECT_TRUE(b.rom().bytes(t + 22, {kind}));
                    b.ram8(BATTLE_KIND, flag);
                    A(0) = t;
                    A(1) = COMBATANT_SIDE1;
                    // Recognisable upper bytes make it visible which part of D0 the routine
                    // replaces.
                    D(0) = 0x12345600 | (kind + move_class);
                })) << int(kind) << " " << int(move_class);
    for (uint16_t c1 : {0, 2, 6, 14})
        for (uint8_t ground : {3, 4})
            EXPECT_TRUE(h.agrees(0x0157E0, [=](GuestBench& b) {
                b.ram8(GROUND, ground);
                D(1) = c1;
                // The four values of c1 give 14, 13, 11 and 7 here.
                D(2) = static_cast<uint16_t>(14 - c1 / 2);
            }));
    // $015B2C places side 0's figures and $015C64 side 1's. The counts run from none to 10, the
    // number of object slots that the strike display walks through for side 0.
    for (uint8_t figures : {0, 1, 5, 10})
        for (uint8_t flags : {0x00, 0x02, 0x10})
            for (uint32_t entry : {0x015B2Cu, 0x015C64u})
                EXPECT_TRUE(h.agrees(entry, [=](GuestBench& b) {
                    EXPECT_TRUE(b.rom().bytes(0x02B1F2 + 34 * 3 + 25, {flags}));
                    EXPECT_TRUE(b.rom().bytes(0x02B1F2 + 34 * 5 + 25, {static_cast<uint8_t>(flags | 2)}));
                    b.ram8(BATTLE_KIND, figures & 1);
                    b.ram8(STRIKE_FLAG, 0);
                    A(0) = OBJECTS_SIDE0;
                    A(1) = 0x0A0002;
                    D(0) = 0x0100 | figures;
                    D(1) = flags == 0 ? 0xFFFF : 1;
                    D(2) = 3;
                })) << int(figures) << " " << int(flags) << " " << entry;
    for (uint8_t count : {0, 1, 3})
        EXPECT_TRUE(h.agrees(0x015DFC, [=](GuestBench& b) {
            // The number of effects still attached to the object: none, one and several.
            b.ram8(OBJECTS_SIDE0 + object::EFFECTS_LEFT, count);
            b.ram32(OBJECTS_SIDE0 + object::LINK, EFFECTS);
            A(0) = OBJECTS_SIDE0;
        }));
}

TEST_F(Diff, SidePicturesBothWays)
{
    DiffHarness h(all_pieces(), lists());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        Diff::common(b);
        side_picture_tables(b);
        // The copies mark where each rectangle starts and which way it is drawn.
        b.stand_in(0x008480, [] { m68k_write16(A(1), static_cast<uint16_t>(0x1000 | (D(1) & 0xFF) << 4 | (D(2) & 0xF))); });
        // The mark packs D1 into bits 4-11 and D2 into bits 0-3: D1 = 5 and D2 = 3 give $2053 here
        // and $1053 from the other copy routine.
        b.stand_in(0x008496, [] { m68k_write16(A(1), static_cast<uint16_t>(0x2000 | (D(1) & 0xFF) << 4 | (D(2) & 0xF))); });
    });
    for (uint32_t entry : {0x015908u, 0x0159CCu})
        for (uint16_t variant : {0, 1})
            for (uint16_t offset : {0, 0x50, 0xA0})
                for (uint16_t base : {0x0478, 0x8478})
                    EXPECT_TRUE(h.agrees(entry, [=](GuestBench& b) {
                        b.ram16(PICTURE_OFFSET, offset);
                        b.ram16(UNMIRRORED_BASE, base);
                        b.ram16(MIRRORED_BASE, base);
                        A(0) = SIDE_PICTURE;
                        // The variant is a word; the $ABCD above it would throw off any index
                        // taken from the whole long.
                        D(1) = 0xABCD0000 | variant;
                    })) << std::hex << entry << " " << variant << " " << offset << " " << base;
}

TEST_F(Diff, ExchangeValues)
{
    DiffHarness values(all_pieces(), lists());
    ASSERT_TRUE(values.ready()) << values.error();
    values.common(outside_pieces);
    // $FFF0 is 65,520 unsigned but -16 signed, so it separates the two ways of reading the step.
    for (uint16_t step : {0x7A, 250, 0xFFF0})
        EXPECT_TRUE(values.agrees(0x014C70, [=](GuestBench&) {
            A(0) = COMBATANT_SIDE0;
            A(2) = COMBATANT_SIDE1;
            A(1) = 0xFF8CB2;
            D(0) = 0xABCD0000 | step;
        })) << step;
}

} // namespace
