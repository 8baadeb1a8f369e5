// The weapon choice of an attack with the menu engine, printers and message stubs as stand-ins:
// the list, the refusals in their order, the weather gate, the stored choice and one line drawn.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;

// The list starts with a count word and an entry-size word. The entries follow from LIST + 4, six
// bytes each: a weapon address (long), then its slot (word). Slot 2's entry is thus at $FFEC10 and
// its slot word at $FFEC14.
constexpr uint32_t LIST = 0xFFEC00;

// The routines branch on Z straight after the menu calls without testing D0, so a fake menu has to
// set the flag as well as D0.
void set_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (z ? SR_Z : 0)); }

struct WeaponMenu : CombatBench {
    // Running past the end of the script counts as a cancel, so a menu that keeps asking again
    // still comes to an end.
    std::vector<int> picks; // slot chosen by each menu_run, -1 a cancel
    size_t picked = 0;
    // The text tile word as it stood when the panel lines were drawn. It shows that the word was
    // set before that call and how many times the lines were drawn.
    std::vector<uint16_t> lines_tile_word;
    std::vector<std::string> printed; // the entry drawer's calls in order
    std::map<uint32_t, int> counts;

    // Looking up an address that was not counted inserts a zero, so it reads as 0 calls.
    int calls(uint32_t a) { return counts[a]; }
    // A fresh case on the same bench.
    void reset()
    {
        counts.clear();
        picks.clear();
        picked = 0;
        lines_tile_word.clear();
        // The ROM records are dropped too, so each case has to write its unit type and weapons
        // again.
        bench.rom().clear();
        // This page holds the unit and type pointers, the cursor state, the ground byte and the
        // stored choice. A case must therefore set them after reset(), or they go back to zero.
        bench.ram_fill(0xFFCD00, 0x100, 0);
    }

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFCD00, 0x100, 0);
        bench.ram_fill(LIST, 0x40, 0xEE);
        for (uint32_t a : {0x00829Au, 0x007C4Eu, 0x007D5Eu, 0x00F576u})
            bench.stand_in(a, [this, a] { ++counts[a]; });
        // stand-ins: the printers and the panel lines note what is shown; the menu pick is the case's
        bench.stand_in(0x00C8A0, [this] { lines_tile_word.push_back(bench.peek16(0xFFCD04)); });
        // Plays one scripted answer. A pick leaves D0 = 1, Z clear and A1 at the entry: slot 3
        // gives LIST + 4 + 18. A cancel leaves D0 = 0, Z set and A1 untouched.
        bench.stand_in(0x007D64, [this] {
            int s = picked < picks.size() ? picks[picked] : -1;
            ++picked;
            m68k_regs.d[0] = s < 0 ? 0 : 1;
            if (s >= 0)
                m68k_regs.a[1] = LIST + 4 + 6 * static_cast<uint32_t>(s);
            // weapon_menu takes its NE branch on the flags exactly as this call leaves them.
            set_z(s < 0);
        });
        for (uint32_t a : {0x00F580u, 0x00F58Eu, 0x00F59Cu, 0x00F656u, 0x00F684u, 0x00F5AAu, 0x00F5B8u, 0x00A638u, 0x00D448u})
            bench.continuation(a);
    }
    // Unit 0 of type 1 with weapons `index` in its slots, of `kinds` and ranges `ranges`.
    void armed(std::array<uint8_t, 4> kinds, std::array<uint8_t, 4> ammo = {5, 5, 5, 5},
               std::array<uint8_t, 4> ranges = {1, 1, 1, 1}, std::array<uint16_t, 4> index = {0, 1, 2, 3})
    {
        // Cleared first so that weapon and type records from an earlier call cannot remain beside
        // the new ones.
        bench.rom().clear();
        UnitType t;
        t.weapons = index;
        // A failed ASSERT here leaves armed() but not the test that called it, so the test body
        // would run on with a half-built unit.
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        for (size_t k = 0; k < 4; ++k) {
            bool again = false;
            // With indices {0, 0, 7, $1000}, slot 1 repeats index 0 and is skipped, so both slots
            // share the record made from kinds[0]. Slot 3 is skipped for its high index, and only
            // its computed address matters.
            for (size_t j = 0; j < k; ++j)
                again = again || index[j] == index[k];
            if (again || index[k] >= 0x800) // one record an index; none written past the table
                continue;
            Weapon w;
            w.kind = kinds[k];
            w.range = ranges[k];
            ASSERT_TRUE(bench.rom().weapon(index[k], w));
        }
        unit(0, 1, 2, 2, ammo);
        // Both pointers are needed: the menu reads the ammunition through the unit and the weapon
        // indices through its type.
        bench.ram32(0xFFCD0C, unit_address(0));
        bench.ram32(0xFFCD10, type_address(1));
    }
    // Calls the routine; where it went on ("" when it returned).
    std::string went(uint32_t address)
    {
        // Continuations pile up over the cases of a test, so the count before the call marks where
        // this call's own entries begin. The first new one is the answer.
        size_t before = bench.continued().size();
        EXPECT_TRUE(bench.call(address));
        return bench.continued().size() > before ? bench.continued()[before] : "";
    }
};

// The multiplication gives a long, but the address add uses its low word with sign. Index 2340 is
// the last that goes upward (14 x 2340 = 32760); from 2341 on the word turns negative and the
// address falls below the table base.
TEST_F(WeaponMenu, ListsAllFourSlotsWhateverTheirIndex)
{
    // Index $1000: 14 x $1000 = $E000, added as a signed word: $8000 bytes below the table end.
    armed({1, 1, 1, 1}, {5, 5, 5, 5}, {1, 1, 1, 1}, {0, 0, 7, 0x1000});
    picks = {2};
    bench.ram8(0xFFCDD2, 0);
    ASSERT_TRUE(bench.call(0x00D212));
    // The count is cleared and then raised once an entry, so 4 shows that neither the repeated
    // index nor the one past the table was left out.
    EXPECT_EQ(bench.peek16(LIST), 4);
    EXPECT_EQ(bench.peek16(LIST + 2), 6);
    // Index 7 lies 7 x 14 = 98 bytes in. For $1000, the word $E000 reads as -$2000.
    uint32_t want[4] = {0x030D96, 0x030D96, 0x030D96 + 98, 0x030D96 - 0x2000};
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(bench.peek32(LIST + 4 + 6 * s), want[s]) << s;
        EXPECT_EQ(bench.peek16(LIST + 8 + 6 * s), s);
    }
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_regs.sr & SR_Z, 0);
    EXPECT_EQ(m68k_regs.a[1], LIST + 4 + 12);
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x0F192414u);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek16(0xFFCD30), 1);
    // One element means one drawing, made after the tile word for a player's turn had been stored.
    EXPECT_EQ(lines_tile_word, std::vector<uint16_t>{0xE0DC});
}

// A cancel returns at once, before the chosen entry is looked at, so the kinds and ammunition play
// no part.
TEST_F(WeaponMenu, CancelGivesZeroAndTheComputerTurnRendersFromItsOwnTile)
{
    armed({1, 1, 1, 1});
    bench.ram8(0xFFCDD2, 1);
    picks = {-1};
    ASSERT_TRUE(bench.call(0x00D212));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    // The caller branches on Z alone, so it must survive to the return along with D0 = 0.
    EXPECT_NE(m68k_regs.sr & SR_Z, 0);
    EXPECT_EQ(lines_tile_word, std::vector<uint16_t>{0xE032});
    EXPECT_EQ(calls(0x00829A), 1);
}

TEST_F(WeaponMenu, RefusalsByKindInTheirOrder)
{
    // The pairs that break two rules at once fix the order: kind 0 and kind $FF both come with an
    // empty slot, yet the kind decides. $19 and $1D sit just outside the range $1A to $1C that
    // ground 5 refuses, and $1A on ground 4 shows that the ground is needed too.
    struct Case {
        uint8_t kind, ground, ammo;
        const char* where; // "" for an accepted choice
    } cases[] = {
        {0, 0, 0, "continued at $00F58E"},    // kind 0 before the empty slot
        {0x20, 0, 5, "continued at $00F59C"}, {0x21, 0, 5, "continued at $00F59C"},
        {6, 0, 5, "continued at $00F59C"},    {7, 0, 5, "continued at $00F59C"},
        {0x80, 0, 5, "continued at $00F580"}, {0xFF, 5, 0, "continued at $00F580"},
        {0x1A, 5, 5, "continued at $00F656"}, {0x1C, 5, 5, "continued at $00F656"},
        {0x1A, 4, 5, ""},                     {0x1D, 5, 5, ""}, {0x19, 5, 5, ""},
        {5, 0, 5, ""},                        {0x22, 0, 5, ""}, {0x7F, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        reset();
        armed({1, c.kind, 1, 1}, {5, c.ammo, 5, 5});
        // Has to follow reset(), which zeroes the ground byte.
        weather(0, c.ground);
        picks = {1};
        EXPECT_EQ(went(0x00D212), c.where);
        if (!*c.where) {
            EXPECT_EQ(m68k_regs.d[0], 1u);
            EXPECT_EQ(m68k_regs.a[1], LIST + 10);
        }
        // The empty-slot message comes last in the order. No case here reaches it: the two with no
        // ammunition are already refused by kind.
        EXPECT_EQ(calls(0x00F576), 0);
    }
}

// The empty-slot message returns, and the routine loops to its very start. Picks 1 and 2 are empty
// and pick 3 is loaded, which makes two messages but three strips and three menu builds.
TEST_F(WeaponMenu, AnEmptySlotAsksAgainFromTheStrip)
{
    armed({1, 1, 1, 1}, {5, 0, 0, 5});
    picks = {1, 2, 3};
    ASSERT_TRUE(bench.call(0x00D212));
    EXPECT_EQ(calls(0x00F576), 2);
    EXPECT_EQ(calls(0x00829A), 3);
    EXPECT_EQ(calls(0x007C4E), 3);
    EXPECT_EQ(m68k_regs.d[0], 1u);
    EXPECT_EQ(m68k_regs.a[1], LIST + 4 + 18); // slot 3 comes back as chosen here
}

TEST_F(WeaponMenu, WeatherGate)
{
    // continuation: the weapon choice goes on into the attack, which does not come back here
    bench.continuation(0x00D404);
    // Two separate conditions lead to a refusal in weather 3 or 5: a kind from $25 to $29, or bit
    // 1 of the flags. $24 and $2A are the neighbours just outside. Flags $FD set every bit but bit
    // 1 and pass.
    struct Case {
        uint8_t kind, flags, weather;
        bool refused;
    } cases[] = {
        {0x25, 0, 3, true},  {0x29, 0, 5, true},   {0x2A, 0, 3, false}, {0x24, 0, 5, false},
        {0x27, 0, 4, false}, {0x27, 0, 0, false},  {1, 2, 3, true},     {1, 2, 5, true},
        {1, 2, 2, false},    {1, 0xFD, 3, false},  {0x26, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.flags) + "/" + std::to_string(c.weather));
        reset();
        UnitType t;
        t.kind = c.kind;
        t.flags25 = c.flags;
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        bench.ram32(0xFFCD10, type_address(1));
        weather(c.weather);
        EXPECT_EQ(went(0x00D3BC), c.refused ? "continued at $00F684" : "continued at $00D404");
        // The list pointer is cleared on the way to the weapon choice, after both weather checks,
        // so a refusal must leave it alone.
        EXPECT_EQ(calls(0x007D5E), c.refused ? 0 : 1);
    }
}

TEST_F(WeaponMenu, SelectStoresTheChoiceAndRefusesRangedOrFourthSlot)
{
    // The ranged test is on the whole byte, $20 or more, which means a range of at least 2. It
    // comes before the fourth-slot test, so slot 3 with range 2 and cursor state 2 ends at the
    // adjacency message. Range 2 with cursor state 0 passes.
    struct Case {
        int slot;
        uint8_t range, cursor;
        const char* where;
    } cases[] = {
        {0, 1, 3, "continued at $00D448"}, {0, 2, 0, "continued at $00D448"}, {1, 2, 1, "continued at $00F5AA"},
        {2, 15, 4, "continued at $00F5AA"}, {3, 1, 0, "continued at $00F5B8"}, {3, 2, 2, "continued at $00F5AA"},
        {-1, 1, 0, "continued at $00A638"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        reset();
        uint8_t r = c.range;
        // Indices 4 to 7 differ from the slot numbers, so storing a slot where a weapon is wanted
        // would show: slot 1 must store the address of weapon 5.
        armed({1, 1, 1, 1}, {5, 5, 5, 5}, {r, r, r, r}, {4, 5, 6, 7});
        bench.ram8(0xFFCD48, c.cursor);
        // A marker that a cancel must leave in place.
        bench.ram32(0xFFCD82, 0x12345678);
        bench.ram16(0xFFCD86, 0x9999);
        picks = {c.slot};
        EXPECT_EQ(went(0x00D404), c.where);
        // Written before the menu opens, so it holds on a cancel as well.
        EXPECT_EQ(bench.peek16(0xFFCD40), 0xE09A);
        if (c.slot < 0) {
            EXPECT_EQ(bench.peek32(0xFFCD82), 0x12345678u);
            continue;
        }
        // The choice is stored before either refusal is tested, so a refused weapon is found here
        // too.
        EXPECT_EQ(bench.peek32(0xFFCD82), weapon_address(4 + static_cast<unsigned>(c.slot)));
        EXPECT_EQ(bench.peek16(0xFFCD86), c.slot);
        bool on = std::string(c.where) == "continued at $00D448";
        EXPECT_EQ(calls(0x007D5E), on ? 1 : 0);
        if (on) {
            // A1 still points at the chosen entry when control passes to the target menu.
            EXPECT_EQ(m68k_regs.a[1], LIST + 4 + 6 * static_cast<uint32_t>(c.slot));
        }
    }
}

// Adds printers that note their registers on entry and move A1 on by the width they would fill, so
// the notes show both the order and the place of each part of a line.
struct EntryDraw : WeaponMenu {
    void SetUp() override
    {
        WeaponMenu::SetUp();
        auto note = [this](const char* what) {
            char s[80];
            std::snprintf(s, sizeof s, "%s d0=%u d1=%u d3=%u a1=%06X mode=%u", what, m68k_regs.d[0] & 0xFFFF, m68k_regs.d[1] & 0xFFFF,
                          m68k_regs.d[3] & 0xFFFF, m68k_regs.a[1] & 0xFFFFFF, bench.peek8(0xFFCD92));
            printed.push_back(s);
        };
        // stand-ins: the printers are noted with their places; their own tests draw the glyphs
        bench.stand_in(0x00CA50, [this, note] {
            note("name");
            // Spoils A0 on purpose: the drawer must take its list entry back from the stack after
            // the name is printed.
            m68k_regs.a[0] = 0x00ABCDEF;
            m68k_regs.a[1] += 16;
            // The drawer reloads A1 from this long to place the ammunition, so the name printer
            // has to leave its end there.
            bench.ram32(0xFFCD00, m68k_regs.a[1]);
        });
        bench.stand_in(0x00CA80, [note] {
            note("ammo");
            m68k_regs.a[1] += 6;
        });
        bench.stand_in(0x0082C0, [note] {
            note("number");
            // D3 is one less than the number of places, each two bytes wide: D3 = 1 moves A1 by 4,
            // D3 = 2 by 6.
            m68k_regs.a[1] += 2 * ((m68k_regs.d[3] & 0xFFFF) + 1);
        });
        bench.stand_in(0x008104, [this] {
            char s[40];
            // The text address tells the two initiative endings apart: $0EF195 after a value times
            // ten, $0EF187 after a plain one.
            std::snprintf(s, sizeof s, "text %06X a1=%06X", m68k_regs.a[0] & 0xFFFFFF, m68k_regs.a[1] & 0xFFFFFF);
            printed.push_back(s);
            m68k_regs.a[1] += 2;
        });
    }
};

TEST_F(EntryDraw, OneLineLeftToRight)
{
    // Ranged (range 3, initiative 4), under the cursor: rendered, initiative ten times over.
    Weapon w;
    // Range and initiative share one byte, range in the high half: 3 and 4 make $34. That is at
    // least $20, so the low half is printed as 4 x 10 = 40.
    w.range = 3;
    w.initiative = 4;
    ASSERT_TRUE(bench.rom().weapon(9, w));
    bench.ram32(LIST + 4, weapon_address(9));
    // Slot 2 is put in the list's first place, so a D0 of 2 at the printers proves that the slot
    // comes from the entry and not from its position.
    bench.ram16(LIST + 8, 2);
    m68k_regs.a[0] = LIST + 4;
    m68k_regs.a[1] = 0xFF8D00;
    m68k_regs.d[0] = 0xFFE42E;
    // Equal to D0, which is how the drawer knows the line under the cursor and sets the text mode
    // to 1.
    m68k_regs.a[2] = 0xFFE42E;
    ASSERT_TRUE(bench.call_keeping(0x00D326, {"d0/d1/d3/a1/a6", "", {}}));
    // The places add up: the name takes 16 bytes to $8D10, the ammunition 6 and a gap of 2 to
    // $8D18, the initiative 4 to $8D1C, its text 2 and a gap of 2 to $8D20, and the range 6 to
    // $8D26.
    std::vector<std::string> want = {
        "name d0=2 d1=0 d3=0 a1=FF8D00 mode=1", "ammo d0=2 d1=0 d3=0 a1=FF8D10 mode=1",
        "number d0=2 d1=40 d3=1 a1=FF8D18 mode=1", "text 0EF195 a1=FF8D1C",
        "number d0=2 d1=3 d3=2 a1=FF8D20 mode=1", "text 0EF189 a1=FF8D26",
    };
    // D1 and D3 hold what the set-up left until the number printers; only their values there matter.
    for (size_t i : {0u, 1u})
        printed[i] = printed[i].substr(0, printed[i].find(" d1=")) + " d1=0 d3=0" + printed[i].substr(printed[i].find(" a1="));
    EXPECT_EQ(printed, want);
    // The mode is cleared at the end, so the next line does not inherit the cursor's look.
    EXPECT_EQ(bench.peek8(0xFFCD92), 0);
    EXPECT_EQ(bench.peek16(0xFFCD3E), 0xE607);

    // Range 1, not under the cursor: tile-word text, the plain initiative.
    printed.clear();
    w.range = 1;
    // Range 1 with initiative 15 makes $1F, the highest byte still below the ranged limit of $20,
    // so 15 is printed without the factor of ten.
    w.initiative = 15;
    bench.rom().clear();
    ASSERT_TRUE(bench.rom().weapon(9, w));
    m68k_regs.a[0] = LIST + 4;
    m68k_regs.a[1] = 0xFF8D00;
    // A2 keeps its earlier value, so the two now differ and the mode stays 0.
    m68k_regs.d[0] = 0xFFE43C;
    ASSERT_TRUE(bench.call(0x00D326));
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(printed[2], "number d0=2 d1=15 d3=1 a1=FF8D18 mode=0");
    EXPECT_EQ(printed[3], "text 0EF187 a1=FF8D1C");
    EXPECT_EQ(printed[4], "number d0=2 d1=1 d3=2 a1=FF8D20 mode=0");
}

// Every routine's instructions fill its addresses; the stack and registers as they were.
TEST_F(WeaponMenu, LayoutsFitTheirAddresses)
{
    // Each set-up drives one path through the routine, and together they are meant to reach its
    // branches. The data ranges mark bytes inside the routine's span that are not instructions,
    // such as the list item at $D318.
    struct Case {
        const char* name;
        uint32_t entry, end;
        std::vector<std::function<void(WeaponMenu&)>> setups;
        std::vector<std::pair<uint32_t, uint32_t>> data;
    };
    // Returns a set-up that runs later, so the arguments are captured by value.
    auto menu = [](std::array<uint8_t, 4> kinds, std::array<uint8_t, 4> ammo, uint8_t ground, std::vector<int> p, uint8_t cpu) {
        return [=](WeaponMenu& t) {
            t.reset();
            t.armed(kinds, ammo);
            t.weather(0, ground);
            t.bench.ram8(0xFFCDD2, cpu);
            t.picks = p;
        };
    };
    auto gate = [](uint8_t kind, uint8_t flags, uint8_t w) {
        return [=](WeaponMenu& t) {
            t.reset();
            UnitType u;
            u.kind = kind;
            u.flags25 = flags;
            ASSERT_TRUE(t.bench.rom().unit_type(1, u));
            t.bench.ram32(0xFFCD10, type_address(1));
            t.weather(w);
        };
    };
    // weapon_select before the gate: the gate's run ends at a stand-in on weapon_select.
    std::vector<Case> cases = {
        {"weapon_menu", 0x00D212, 0x00D326,
         {menu({1, 0, 1, 1}, {5, 5, 5, 5}, 0, {-1}, 1), menu({1, 0, 1, 1}, {5, 5, 5, 5}, 0, {1}, 0),
          menu({0x20, 0x21, 6, 7}, {5, 5, 5, 5}, 0, {0}, 0), menu({0x20, 0x21, 6, 7}, {5, 5, 5, 5}, 0, {1}, 0),
          menu({0x20, 0x21, 6, 7}, {5, 5, 5, 5}, 0, {2}, 0), menu({0x20, 0x21, 6, 7}, {5, 5, 5, 5}, 0, {3}, 0),
          menu({0x80, 0x1A, 0x1C, 0x1D}, {5, 5, 5, 5}, 5, {0}, 0), menu({0x80, 0x1A, 0x19, 0x1D}, {5, 5, 5, 5}, 5, {1}, 0),
          menu({0x80, 0x1A, 0x19, 0x1D}, {5, 0, 5, 5}, 4, {1, 2}, 0), menu({0x80, 0x1A, 0x19, 0x1D}, {5, 0, 5, 5}, 4, {3}, 0)},
         {{0x00D318, 0x00D326}}},
        {"weapon_select", 0x00D404, 0x00D448,
         {[](WeaponMenu& t) { t.reset(); t.armed({1, 1, 1, 1}); t.picks = {-1}; },
          [](WeaponMenu& t) { t.reset(); t.armed({1, 1, 1, 1}, {5, 5, 5, 5}, {2, 2, 2, 2}); t.bench.ram8(0xFFCD48, 1); t.picks = {0}; },
          [](WeaponMenu& t) { t.reset(); t.armed({1, 1, 1, 1}, {5, 5, 5, 5}, {2, 2, 2, 2}); t.picks = {3}; },
          [](WeaponMenu& t) { t.reset(); t.armed({1, 1, 1, 1}, {5, 5, 5, 5}, {2, 2, 2, 2}); t.picks = {1}; },
          [](WeaponMenu& t) { t.reset(); t.armed({1, 1, 1, 1}); t.bench.ram8(0xFFCD48, 1); t.picks = {1}; }},
         {}},
        {"weapon_select_gate", 0x00D3BC, 0x00D404,
         {gate(0x25, 0, 3), gate(0x29, 2, 5), gate(0x2A, 2, 3), gate(0x24, 2, 5), gate(0x26, 2, 4)},
         {}},
    };
    for (const Case& c : cases) {
        if (c.entry == 0x00D3BC)
            bench.continuation(0x00D404);
        if (c.entry == 0x00D404) // the menu as its own picks give it (its layout is checked above)
            bench.stand_in(0x00D212, [this] {
                // Reads the first pick without using it up, so each weapon_select set-up must
                // supply one.
                int s = picks[0];
                // The real list loop does not run here, so the entries weapon_select reads through
                // A1 are written by hand.
                for (uint32_t k = 0; k < 4; ++k) {
                    bench.ram32(LIST + 4 + 6 * k, weapon_address(k));
                    bench.ram16(LIST + 8 + 6 * k, static_cast<uint16_t>(k));
                }
                m68k_regs.d[0] = s < 0 ? 0 : 1;
                m68k_regs.a[1] = LIST + 4 + 6 * static_cast<uint32_t>(s < 0 ? 0 : s);
                set_z(s < 0);
            });
        check_layout(*this, c.name, c.entry, c.end, c.setups, [&](size_t) {
            if (c.entry == 0x00D212)
                EXPECT_TRUE(bench.call_keeping(c.entry, {"d0-d2/a0/a1/a6", "", {}}));
            else
                EXPECT_TRUE(bench.call(c.entry));
        }, c.data);
    }
}

} // namespace

namespace {

// $00D212: the weapon menu, its list loop and the empty-slot question again, against a
// reference program; menu_run picks the slots scripted at $FF0101 on.
const char* const kWeaponMenu = R"(
menu:
 lea 0x0398A0,%a0
 move.w #0xA6B0,%d0
 moveq #0x25,%d1
 moveq #5,%d2
 lea (0xFF8C02).l,%a1
 jsr (0x00829A).l
 move.l #0x0F192414,(0xFFCD34).l
 move.w #0xE0DC,(0xFFCD04).l
 tst.b (0xFFCDD2).l
 beq.s 1f
 move.w #0xE032,(0xFFCD04).l
1: lea (0xFF8C84).l,%a1
 jsr (0x00C8A0).l
 lea (0xFFEC00).l,%a0
 clr.w (%a0)+
 move.w #6,(%a0)+
 movea.l (0xFFCD10).l,%a6
 moveq #0,%d1
2: moveq #0,%d0
 move.w 26(%a6),%d0
 mulu.w #14,%d0
 lea 0x030D96,%a1
 adda.w %d0,%a1
 move.l %a1,(%a0)+
 move.w %d1,(%a0)+
 addq.w #1,(0xFFEC00).l
 addq.l #2,%a6
 addq.w #1,%d1
 cmpi.w #4,%d1
 bcs.s 2b
 move.w #1,(0xFFCD32).l
 move.w #1,(0xFFCD30).l
 lea 0x72(%pc),%a0
 jsr (0x7C4E).w
 jsr (0x7D64).w
 bne.s 3f
 moveq #0,%d0
 rts
3: movea.l (%a1),%a6
 move.b 1(%a6),%d0
 beq.w 0xF58E
 cmpi.b #0x20,%d0
 beq.w 0xF59C
 cmpi.b #0x21,%d0
 beq.w 0xF59C
 cmpi.b #6,%d0
 beq.w 0xF59C
 cmpi.b #7,%d0
 beq.w 0xF59C
 tst.b %d0
 bmi.w 0xF580
 cmpi.b #0x1A,%d0
 bcs.s 4f
 cmpi.b #0x1C,%d0
 bhi.s 4f
 cmpi.b #5,(0xCDAB).w
 beq.w 0xF656
4: movea.l (0xCD0C).w,%a0
 move.w 4(%a1),%d0
 tst.b 6(%a0,%d0.w)
 bne.s 5f
 jsr (0x00F576).l
 bra.w menu
5: moveq #1,%d0
 rts
)";

// Skipping in SetUp keeps the test body from running where the reference program cannot be
// assembled.
struct WeaponMenuDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

TEST_F(WeaponMenuDiff, ListAndQuestionsAgree)
{
    // The reference stops at $D318, where the list item's data begins.
    DiffHarness h({{0x00D212, kWeaponMenu, 0x00D318}}, {register_map_view_routines, register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        UnitType t;
        // Index $1000 has no weapon record; its slot 2 is listed for the address arithmetic but is
        // not picked by any case.
        t.weapons = {0, 3, 0x1000, 7};
        EXPECT_TRUE(b.rom().unit_type(1, t));
        for (unsigned i : {0u, 3u, 7u}) {
            Weapon w;
            // Gives kinds 1, 4 and 8, which meet none of the refusals, so the cases turn on
            // ammunition alone.
            w.kind = static_cast<uint8_t>(i + 1);
            w.range = 1;
            EXPECT_TRUE(b.rom().weapon(i, w));
        }
        b.ram_fill(0xFFB000, 0x20, 0);
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD10, type_address(1));
        for (uint32_t a : {0x00829Au, 0x00C8A0u, 0x007C4Eu, 0x00F576u})
            b.stand_in(a, nullptr);
        // The script and its position live in guest RAM, so setting up a case also rewinds it to
        // the first pick.
        b.stand_in(0x007D64, [&b] {
            uint8_t n = b.peek8(0xFF0100);
            b.ram8(0xFF0100, static_cast<uint8_t>(n + 1));
            uint8_t s = b.peek8(0xFF0101 + n);
            m68k_regs.d[0] = s == 0xFF ? 0 : 1;
            // For a cancel, $FF & 3 gives slot 3; the menu returns without reading A1, so the
            // address does no harm.
            m68k_regs.a[1] = 0xFFEC04 + 6u * (s & 3);
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (s == 0xFF ? SR_Z : 0));
        });
    });
    // In the third case slots 0 and 3 are empty, so the menu asks three times before it accepts
    // slot 1.
    struct Case {
        std::vector<uint8_t> picks;
        std::array<uint8_t, 4> ammo;
        uint8_t cpu;
    } cases[] = {
        {{0xFF}, {1, 1, 1, 1}, 0}, {{1}, {1, 1, 1, 1}, 1}, {{0, 3, 1}, {0, 1, 1, 0}, 0}, {{3}, {1, 1, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00D212, [c](GuestBench& b) {
            b.ram8(0xFF0100, 0);
            for (size_t i = 0; i < c.picks.size(); ++i)
                b.ram8(0xFF0101 + static_cast<uint32_t>(i), c.picks[i]);
            for (uint32_t k = 0; k < 4; ++k)
                b.ram8(0xFFB006 + k, c.ammo[k]);
            b.ram8(0xFFCDD2, c.cpu);
        }));
    }
}

} // namespace
