// The type list window: its boxes, labels and title; the count of boxes kept within 0-4.
#include "game/unit_menus/unit_menus_test_support.h"

namespace {

using namespace menus_test;

constexpr uint8_t KIND = 6;
constexpr uint8_t COUNTRY = 3;

struct KindWindow : MenusBench {
    struct Print {
        uint32_t text, at;
    };
    std::vector<Print> prints;
    std::vector<std::pair<uint32_t, uint16_t>> frames; // (A1, D0)
    std::vector<std::pair<uint32_t, uint32_t>> blocks; // print_unit_values (A0, A1)
    void SetUp() override
    {
        MenusBench::SetUp();
        // stand-ins: the palette, the printers, the unpack and the values are drawing noted with their arguments
        // (their own tests draw them)
        note(0x008284, "load_palette_table", [this] { EXPECT_EQ(a(0), 0x0C7868u); });
        // Labels three big characters wide: A1 12 bytes on, A0 past a 4-byte text.
        note(0x008166, "print_pstring_big", [this] {
            prints.push_back({a(0), a(1) & 0xFFFFFF});
            m68k_regs.a[0] += 4;
            m68k_regs.a[1] += 12;
        });
        note(0x00829A, "unpack_tilemap_rect", [this] {
            frames.emplace_back(a(1) & 0xFFFFFF, static_cast<uint16_t>(d(0)));
            if (a(0) == 0x0C5C2A) {
                EXPECT_EQ(d(1), 12u);
                EXPECT_EQ(d(2), 4u);
            }
        });
        note(0x00FB78, "print_unit_values", [this] { blocks.emplace_back(a(0), a(1) & 0xFFFFFF); });
        army(1, 0, 0, 1, COUNTRY);
        type(40, KIND, 0);
        for (unsigned k = 0; k < 64; ++k)
            for (unsigned w = 0; w < 4; ++w)
                bench.ram16(PRODUCTION_SLOTS + 8 * k + 2 * w, static_cast<uint16_t>(100 + w));
        bench.ram16(PRODUCTION_SLOTS + 8 * KIND, 40);
        bench.ram16(PRODUCTION_SLOTS + 8 * KIND + 2, 0xFFFF);
        bench.ram16(PRODUCTION_SLOTS + 8 * KIND + 4, 41);
        bench.ram16(PRODUCTION_SLOTS + 8 * KIND + 6, 42);
        bench.ram16(OFFER_KIND, KIND);
        bench.ram32(OFFER_SLOTS, PRODUCTION_SLOTS + 8 * KIND);
    }
    void count(uint8_t boxes)
    {
        bench.rom().clear();
        type(40, KIND, 0);
        ASSERT_TRUE(bench.rom().be8(0x00A2F4 + 44 * COUNTRY + KIND, boxes));
    }
};

TEST_F(KindWindow, TwoAlternativesTheSecondEmpty)
{
    count(2);
    ASSERT_TRUE(bench.call_keeping(0x00FDBE, {"d0-d7/a0-a6", "", std::nullopt}));
    ASSERT_EQ(prints.size(), 4u);
    EXPECT_EQ(prints[0].text, 0x0EF619u);
    EXPECT_EQ(prints[0].at, 0xFF8B84u); // row 23, column 2
    EXPECT_EQ(prints[1].text, 0x0237C6u + 7 * KIND);
    EXPECT_EQ(prints[1].at, 0xFF8B98u); // row 23, column 12
    EXPECT_EQ(prints[2].text, 0x0EF637u);
    EXPECT_EQ(prints[2].at, 0xFF8184u); // row 3, column 2
    EXPECT_EQ(prints[3].text, 0x0EF63Bu); // the next text of the run
    EXPECT_EQ(prints[3].at, 0xFF8184u + 640); // five rows down for three-character labels
    using F = std::pair<uint32_t, uint16_t>;
    EXPECT_EQ(frames, (std::vector<F>{{0xFF8098, 0x801D}, {0xFF8098 + 640, 0xC01D}}));
    using B = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(blocks, (std::vector<B>{{unit_type_record(40), 0xFF819A}}));
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0xA152);
}

TEST_F(KindWindow, TheCountIsKeptWithinFourBoxes)
{
    struct Case {
        uint8_t count;
        size_t labels, boxes;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {4, 4, 4}, {5, 4, 4}, {255, 4, 4}};
    for (const Case& c : cases) {
        prints.clear();
        frames.clear();
        blocks.clear();
        count(c.count);
        ASSERT_TRUE(bench.call_keeping(0x00FDBE, {"d0-d7/a0-a6", "", std::nullopt}));
        EXPECT_EQ(prints.size(), 2 + c.labels) << int(c.count);
        EXPECT_EQ(frames.size(), c.boxes) << int(c.count);
        // Boxes at rows 3, 8, 13 and 18 of column 13; frames two rows up, one cell left.
        for (size_t b = 0; b < frames.size(); ++b)
            EXPECT_EQ(frames[b].first, 0xFF819Au + 640 * b - 258);
        // The values of the non-empty slots (the second is empty).
        EXPECT_EQ(blocks.size(), c.boxes > 1 ? c.boxes - 1 : c.boxes);
    }
}

TEST_F(KindWindow, TheHandlerShowsTheChosenTypesKindAndWaitsForAButton)
{
    count(1);
    bench.ram32(WORK_LIST_ENTRIES, unit_type_record(40));
    bench.ram8(LIST_CURSOR_ACTIVE, 1);
    for (int32_t button : {1, 0, -1}) {
        uint8_t ready_at_wait = 0xAA;
        // stand-in: the button the player presses is the case's
        note(0x0084B8, "wait_button", [&, button] {
            ready_at_wait = bench.peek8(DISPLAY_READY);
            m68k_regs.d[0] = static_cast<uint32_t>(button);
            flags_from_d0();
        });
        frames.clear();
        m68k_regs.a[1] = WORK_LIST_ENTRIES;
        ASSERT_TRUE(bench.call_keeping(0x00FD76, {"d0-d7/a0-a6", button == 0 ? "Z1" : "Z0", std::nullopt}));
        EXPECT_EQ(d(0), static_cast<uint32_t>(button));
        EXPECT_EQ(ready_at_wait, 1);
        EXPECT_EQ(bench.peek8(LIST_CURSOR_ACTIVE), 0);
        EXPECT_EQ(bench.peek16(OFFER_KIND), KIND);
        EXPECT_EQ(bench.peek32(OFFER_SLOTS), PRODUCTION_SLOTS + 8 * KIND);
        ASSERT_GE(frames.size(), 1u);
        EXPECT_EQ(frames[0], (std::pair<uint32_t, uint16_t>{PLANE_A, 0xA01D}));
    }
}

} // namespace
