// The merge scene: the computer's automatic merges without drawing, the drawn automatic merge
// with its merged numbers, frames, figures and highlights, and the player's merge by the pad:
// points in and out, refusals, the commit, the cancel, and the mean that follows the strengths.
#include "game/combat/merge_test_support.h"

namespace {

using namespace merge_test;

// Current unit strength 2, partner 3, full strength 4.
const Side kCurrent{2, 10, {4, 0, 9, 200}, 100, 0};
const Side kPartner{3, 21, {8, 5, 0, 100}, 41, 0};

struct Scene : MergeBench {
    void pair(const Side& current, const Side& partner, uint8_t display)
    {
        put(CURRENT, current);
        put(PARTNER, partner, 10, 11);
        bench.ram8(0xFFCDD2, display);
    }
    // The computer's entry with the mode in D0.
    void computer(uint8_t mode)
    {
        m68k_regs.d[0] = 0x12345600u | mode;
        ASSERT_TRUE(bench.call(0x00EDD4));
        EXPECT_TRUE(continued().empty());
        EXPECT_EQ(bench.peek8(0xFFCDA4), mode);
    }
    void player(std::initializer_list<uint8_t> script)
    {
        presses.assign(script);
        bench.ram8(0xFFCDA4, 2);
        ASSERT_TRUE(bench.call(0x00E9E2));
    }
};

// Without the display the points move 10 frames apart until the receiver is full or the giver
// empty; only the strengths change, an emptied unit's slot is freed, both are marked acted.
TEST_F(Scene, ComputerMergesWithoutDrawing)
{
    struct Case {
        uint8_t mode, current, partner;
        uint8_t current_after, partner_after;
        int frames;
    } cases[] = {
        {0, 3, 1, 4, 0, 10},  // into the current unit until the partner is empty
        {0, 1, 3, 4, 0, 30},
        {0, 2, 3, 4, 1, 20},  // until the current unit is full
        {1, 2, 3, 1, 4, 10},  // into the partner: full after one
        {1, 2, 1, 0, 3, 20},  // the current unit emptied
        {7, 3, 2, 1, 4, 20},  // any other mode gives to the partner
        {0, 4, 2, 4, 2, 0},   // already full: nothing moves, nothing waits
        {1, 0, 2, 0, 2, 0},   // nothing to give
        {0, 1, 0, 1, 0, 0},   // a partner of no strength is freed although nothing moved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + ": " + std::to_string(c.current) + "/" + std::to_string(c.partner));
        reset();
        Side cur = kCurrent, par = kPartner;
        cur.strength = c.current;
        par.strength = c.partner;
        pair(cur, par, 1);
        bench.ram8(0xFFCD48, 3);
        computer(c.mode);
        Side cur_after = cur, par_after = par;
        cur_after.strength = c.current_after;
        par_after.strength = c.partner_after;
        cur_after.high = par_after.high = 0x80;
        EXPECT_EQ(read(CURRENT), cur_after);
        EXPECT_EQ(read(PARTNER), par_after);
        EXPECT_EQ(bench.peek8(CURRENT), c.current_after == 0 ? 0xFF : 10);
        EXPECT_EQ(bench.peek8(PARTNER), c.partner_after == 0 ? 0xFF : 10);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(frames_at[MOVE_WAIT], c.frames);
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(bench.peek8(0xFFCD48), 0);
        EXPECT_EQ(calls(0x0126E4), 1);
        for (uint32_t a : {0x00A138u, 0x00829Au, 0x01459Cu, 0x009D90u, 0x009F38u})
            EXPECT_EQ(calls(a), 0) << std::hex << a;
        EXPECT_EQ(bench.peek16(0xFF8B3C), 0); // nothing printed
        // The emptied unit keeps the rest of its record, its cargo slots too.
        EXPECT_EQ(bench.peek8(CURRENT + 10), 0xFF);
        EXPECT_EQ(bench.peek32(0xFFCD0C), CURRENT);
    }
}

// The partner's entry charge of half its movement and the current unit's minimum charge.
TEST_F(Scene, EntryCharges)
{
    struct Case {
        uint8_t flags25, reach;
        bool partner_acted;
        uint8_t partner_supply, partner_after, current_after;
    } cases[] = {
        {0x02, 5, false, 20, 17, 7},    // (5 + 1) / 2 = 3 each
        {0x02, 5, true, 20, 20, 7},     // an acted partner is not charged
        {0x00, 5, false, 20, 20, 10},   // neither without the flag
        {0xFD, 5, false, 20, 20, 10},
        {0x02, 255, false, 20, 20, 10}, // 255 + 1 wraps to 0: no charge
        {0x02, 254, false, 200, 73, 0}, // 127
        {0x02, 9, false, 4, 0, 5},      // 5 from 4 leaves 0
        {0x02, 9, false, 5, 0, 5},      // 5 from 5
        {0x02, 9, false, 6, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags25) + " " + std::to_string(c.reach) + " " + std::to_string(c.partner_supply));
        reset();
        type_flags(c.flags25, c.reach);
        Side cur = kCurrent, par = kPartner;
        cur.strength = 4; // full: nothing moves
        par.supply = c.partner_supply;
        par.high = c.partner_acted ? 0x80 : 0;
        pair(cur, par, 1);
        computer(0);
        EXPECT_EQ(bench.peek8(PARTNER + 5), c.partner_after);
        EXPECT_EQ(bench.peek8(CURRENT + 5), c.current_after);
        EXPECT_EQ(bench.peek8(0xFFD020 + 5), c.partner_supply); // the backup is from before
        EXPECT_EQ(bench.peek8(PARTNER + 4) & 0x80, 0x80);
    }
}

// Mode 0 on the screen: two points move, each pass prints both sides; the receiver takes the
// strength-weighted mean, rounded half up: (2 x own + 2 x partner's + 2) / 4.
TEST_F(Scene, DrawnAutomaticMergeTakesTheMean)
{
    pair(kCurrent, kPartner, 0);
    computer(0);
    Side cur{4, 16, {6, 3, 5, 150}, 71, 0x80}; // 64/4, 26/4, 12/4, 20/4, 602/4, 284/4
    Side par = kPartner;
    par.strength = 1;
    par.high = 0x80;
    EXPECT_EQ(read(CURRENT), cur);
    EXPECT_EQ(read(PARTNER), par);
    // 21 frames a point, 11 for the last pass; the commit's sound; the map screen rebuilt.
    EXPECT_EQ(frames, 53);
    EXPECT_EQ(sounds, std::vector<uint8_t>{171});
    EXPECT_EQ(calls(0x009D90), 1);
    EXPECT_EQ(calls(0x009F38), 1);
    EXPECT_EQ(calls(0x0126E4), 1);
    EXPECT_EQ(cursor_cell(), (std::pair<int, int>{0, 0})) << "the view as it was";
    // The figures follow the copies' strengths from pass to pass.
    EXPECT_EQ(figures, (std::vector<std::pair<int, int>>{{2, 3}, {3, 2}, {4, 1}}));
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bench.peek16(0xFFD380 + 64 * i + 10), 0x4B92);
        EXPECT_EQ(bench.peek16(0xFFD380 + 64 * i + 6), 0x8000);
    }
    EXPECT_EQ(bench.peek16(0xFFD100 + 10), 0x4392);
    // The highlight of a point into the current unit during its wait, both back afterwards.
    ASSERT_EQ(lit.size(), 20u);
    for (auto [c, p] : lit) {
        EXPECT_EQ(c, 0x00CC);
        EXPECT_EQ(p, 0x0066);
    }
    EXPECT_EQ(bench.peek16(HIGHLIGHT_CURRENT), 0x0066);
    // The last pass's numbers: labels "S" and "E" of one cell, supply and experience after them,
    // the ammunition one row apart; the partner shows its own values.
    EXPECT_EQ(printed(0xFF8B3C), number(16));
    EXPECT_EQ(printed(0xFF8C3C), number(71));
    EXPECT_EQ(printed(0xFF8B34), number(6));
    EXPECT_EQ(printed(0xFF8BB4), number(3));
    EXPECT_EQ(printed(0xFF8C34), number(5));
    EXPECT_EQ(printed(0xFF8CB4), number(150));
    EXPECT_EQ(printed(0xFF8B06), number(21));
    EXPECT_EQ(printed(0xFF8C06), number(41));
    EXPECT_EQ(printed(0xFF8B1C), number(8));
    EXPECT_EQ(printed(0xFF8C9C), number(100));
    // The screen: type name and weapon names, text base, palette, the cursor object hidden.
    EXPECT_EQ(bench.peek16(0xFF8120), TEXT_BASE + 'T');
    EXPECT_EQ(bench.peek16(0xFF812E), TEXT_BASE + 'S');
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_EQ(bench.peek16(0xFF8B20 + 0x80 * w), TEXT_BASE + '1' + w);
    EXPECT_EQ(bench.peek16(0xFFCD3E), TEXT_BASE);
    EXPECT_EQ(bench.peek16(0xFF0300), 0x0EEE);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x0000FFFFu);
    EXPECT_EQ(bench.peek32(0xFFCD8A), TYPE);
    EXPECT_EQ(bench.peek32(0xFFCDC8), 0xFFFFE180u);
    EXPECT_EQ(calls(0x00A138), 1);
    EXPECT_EQ(calls(0x00829A), 2);
    EXPECT_EQ(calls(0x01459C), 1);
    // The backdrop tile at VRAM $03A0, both planes from their maps (where nothing is printed),
    // the type's picture at VRAM $7240 with its ten colours from colour 3 of palette line 2.
    for (uint32_t k = 0; k < 32; ++k) {
        ASSERT_EQ(bench.vram(0x03A0 + k), 0x77) << k;
        ASSERT_EQ(bench.vram(0x7240 + k), 0x99) << k;
    }
    EXPECT_EQ(bench.peek16(0xFF8000), 0x801D + 1);
    EXPECT_EQ(bench.peek16(0xFF8000 + 128 * 27 + 2 * 39), 0x801D + 1);
    EXPECT_EQ(bench.peek16(0xFF9000), 0x401D + 2);
    EXPECT_EQ(bench.peek16(0xFF9000 + 128 * 27 + 2 * 39), 0x401D + 2);
    EXPECT_EQ(bench.peek16(0xFF9000 + 128 * 28), 0) << "28 rows";
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(bench.peek16(0xFF0346 + 2 * k), 0x0200 + k);
    // The commit's visibility: no fog, every cell seen.
    EXPECT_EQ(bench.peek8(0xFF7000), 0xFF);
    EXPECT_EQ(bench.peek8(0xFF7FFF), 0xFF);
}

// Mode 1 on the screen gives to the partner: its highlight, its mean, the current unit freed.
TEST_F(Scene, DrawnMergeIntoThePartner)
{
    Side cur = kCurrent, par = kPartner;
    cur.strength = 1;
    pair(cur, par, 0);
    computer(1);
    // (3 x 21 + 1 x 10 + 2) / 4 = 75/4; ammunition 26/4, 17/4, 11/4, 502/4; experience 225/4.
    Side par_after{4, 18, {7, 4, 2, 125}, 56, 0x80};
    EXPECT_EQ(read(PARTNER), par_after);
    EXPECT_EQ(bench.peek8(CURRENT), 0xFF);
    EXPECT_EQ(read(CURRENT).strength, 0);
    EXPECT_EQ(frames, 21 + 11);
    ASSERT_EQ(lit.size(), 10u);
    EXPECT_EQ(lit[0], (std::pair<uint16_t, uint16_t>{0x0066, 0x00CC}));
    EXPECT_EQ(sounds, std::vector<uint8_t>{171});
}

// The pad: Down moves a point in, Up out, B commits; each step sounds 173 and waits 10 frames.
TEST_F(Scene, PlayerMovesPointsAndCommits)
{
    pair(kCurrent, kPartner, 0);
    player({DOWN, DOWN, UP, RIGHT | C | A | START, B});
    // Current 3 = 2 + 1: (2 x own + 1 x partner's + 1) / 3.
    Side cur{3, 14, {5, 2, 6, 167}, 80, 0x80}; // 42/3, 17/3, 6/3, 19/3, 501/3, 242/3
    Side par = kPartner;
    par.strength = 2;
    par.high = 0x80;
    EXPECT_EQ(read(CURRENT), cur);
    EXPECT_EQ(read(PARTNER), par);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{173, 173, 173, 171}));
    EXPECT_EQ(frames, 5 + 30);
    EXPECT_EQ(figures, (std::vector<std::pair<int, int>>{{2, 3}, {3, 2}, {4, 1}, {3, 2}, {3, 2}}));
    ASSERT_EQ(lit.size(), 30u);
    EXPECT_EQ(lit[10].first, 0x00CC);
    EXPECT_EQ(lit[20], (std::pair<uint16_t, uint16_t>{0x0066, 0x00CC}));
    EXPECT_TRUE(continued().empty());
}

// The buttons in their order: B before Left, Down before Up; refusals at the limits.
TEST_F(Scene, PadOrderAndRefusals)
{
    struct Case {
        const char* name;
        uint8_t current, partner;
        std::vector<uint8_t> script;
        uint8_t current_after;
        std::vector<uint8_t> sounds;
        int frames;
        bool cancelled;
    } cases[] = {
        {"B with Left commits", 2, 3, {B | LEFT}, 2, {171}, 1, false},
        {"Down with Up moves in", 2, 3, {DOWN | UP, B}, 3, {173, 171}, 12, false},
        {"Down at full", 4, 3, {DOWN, B}, 4, {173, 171}, 2, false},
        {"Down from an empty partner", 2, 0, {DOWN, B}, 2, {173, 171}, 2, false},
        {"Up at none", 0, 3, {UP, B}, 0, {173, 171}, 2, false},
        {"Up to a full partner", 2, 4, {UP, B}, 2, {173, 171}, 2, false},
        {"Left cancels", 2, 3, {DOWN, LEFT}, 2, {173, 172}, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Side cur = kCurrent, par = kPartner;
        cur.strength = c.current;
        par.strength = c.partner;
        pair(cur, par, 0);
        presses.assign(c.script.begin(), c.script.end());
        bench.ram8(0xFFCDA4, 2);
        ASSERT_TRUE(bench.call(0x00E9E2));
        EXPECT_EQ(read(CURRENT).strength, c.current_after);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(continued().size(), c.cancelled ? 1u : 0u);
        // A refused point lights nothing.
        if (c.frames == 2) {
            EXPECT_TRUE(lit.empty());
        }
    }
}

// Left: the partner back as it was before its charge, the current unit with its own charge and
// otherwise untouched, no acted mark, the cursor state as it was; the map screen rebuilt and
// centred on the current unit; on to the cursor states.
TEST_F(Scene, CancelRestoresThePartner)
{
    type_flags(0x02, 5);
    pair(kCurrent, kPartner, 0);
    bench.ram8(0xFFCD48, 3);
    std::vector<uint8_t> partner_before = record(PARTNER);
    player({DOWN, UP, DOWN, LEFT});
    ASSERT_EQ(continued().size(), 1u);
    EXPECT_EQ(continued()[0], "continued at $00A638");
    EXPECT_EQ(record(PARTNER), partner_before);
    Side cur = kCurrent;
    cur.supply = 7;
    EXPECT_EQ(read(CURRENT), cur);
    EXPECT_EQ(bench.peek8(0xFFCD48), 3);
    EXPECT_EQ(sounds, (std::vector<uint8_t>{173, 173, 173, 172}));
    EXPECT_EQ(cursor_cell(), (std::pair<int, int>{10, 10})) << "the view on the unit in hand";
    EXPECT_EQ(calls(0x009D90), 1);
    EXPECT_EQ(calls(0x009F38), 1);
    EXPECT_EQ(calls(0x0126E4), 0);
}

// Mend: a unit given points and then giving them back to its starting strength commits its own
// values; before, its copy still held the mean of the point it had given back.
TEST_F(Scene, MeanFollowsTheCurrentStrengths)
{
    const std::vector<std::vector<uint8_t>> scripts = {
        {DOWN, UP, B},
        {UP, DOWN, B},
        {DOWN, DOWN, UP, UP, B},
        {DOWN, UP, UP, B}, // on below the start
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.size());
        reset();
        pair(kCurrent, kPartner, 0);
        presses.assign(script.begin(), script.end());
        bench.ram8(0xFFCDA4, 2);
        ASSERT_TRUE(bench.call(0x00E9E2));
        int net = 0;
        for (uint8_t p : script)
            net += p == DOWN ? 1 : p == UP ? -1 : 0;
        Side cur = kCurrent, par = kPartner;
        cur.high = par.high = 0x80;
        cur.strength = static_cast<uint8_t>(2 + net);
        par.strength = static_cast<uint8_t>(3 - net);
        if (net < 0) {
            // The partner gained one: (3 x 21 + 1 x 10 + 2) / 4 and so on.
            par.supply = 18;
            par.ammo = {7, 4, 2, 125};
            par.experience = 56;
        }
        EXPECT_EQ(read(CURRENT), cur);
        EXPECT_EQ(read(PARTNER), par);
    }
}

// The commit frees a copy of no strength, and only by its row byte.
TEST_F(Scene, CommitFreesByTheRowByteOnly)
{
    Side cur = kCurrent, par = kPartner;
    par.strength = 1;
    pair(cur, par, 0);
    bench.ram8(PARTNER + 10, 5); // cargo stays named
    player({DOWN, B});
    EXPECT_EQ(bench.peek8(PARTNER), 0xFF);
    EXPECT_EQ(bench.peek8(PARTNER + 1), 11);
    EXPECT_EQ(bench.peek8(PARTNER + 4), 0x80);
    EXPECT_EQ(bench.peek8(PARTNER + 10), 5);
    EXPECT_EQ(bench.peek8(CURRENT), 10);
}

} // namespace
