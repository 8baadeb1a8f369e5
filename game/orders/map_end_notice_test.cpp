// The end-of-map notice: the campaign's outcome message, or the game's own screen with the
// heading, the date and a line for every army in play, or the single line of codes 2 and 3.
#include "game/orders/attack_test_support.h"

namespace {

using namespace attack_test;

struct Print {
    std::string what;
    uint32_t text, at;
};

struct Notice : AttackBench {
    std::vector<Print> prints;
    std::vector<uint32_t> message_codes;
    std::vector<uint8_t> sounds;
    int frames_before_sound = -1;
    void SetUp() override
    {
        AttackBench::SetUp();
        // stand-ins: the printers are noted with their places (their own tests check the glyphs); the sound is noted
        // with its frame; the outcome message is a screen; the button wait answers at once
        // The printers as their descriptions give them: four bytes of plane buffer a character.
        note(PRINT_PSTRING_BIG, [this] {
            uint32_t a0 = m68k_regs.a[0] & 0xFFFFFF;
            prints.push_back({"text", a0, m68k_regs.a[1] & 0xFFFFFF});
            uint32_t n = m68k_read8(a0) + 1u;
            m68k_regs.a[1] += 4 * n;
            m68k_regs.a[0] = a0 + 1 + n;
        });
        note(PRINT_PSTRING_BIG_BODY, [this] {
            prints.push_back({"name", m68k_regs.a[0] & 0xFFFFFF, m68k_regs.a[1] & 0xFFFFFF});
            uint32_t n = (m68k_regs.d[7] & 0xFFFF) + 1u;
            m68k_regs.a[1] += 4 * n;
            m68k_regs.a[0] += n;
        });
        note(PRINT_DATE, [this] {
            prints.push_back({"date", 0, m68k_regs.a[1] & 0xFFFFFF});
            m68k_regs.a[1] += 4 * 9;
        });
        note(SOUND_COMMAND, [this] {
            sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0]));
            frames_before_sound = count(FRAME_TICK);
        });
        note(OUTCOME_MESSAGE_SEQUENCE, [this] { message_codes.push_back(m68k_regs.d[0]); });
        note(WAIT_BUTTON, [] { m68k_regs.d[0] = 1; });
        ASSERT_TRUE(bench.rom().longs(NOTICE_TEXTS, {0x0F0000, 0x0F0010, 0x0F0020, 0x0F0030}));
        for (uint32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(bench.rom().text(0x0F0000 + 16 * i, "OUTCOME" + std::to_string(i)));
        ASSERT_TRUE(bench.rom().text(NOTICE_HEADING, "MAP OVER"));
        for (unsigned n : {1u, 4u, 6u}) {
            army(n, n == 1 ? army::CONTROL_PLAYER : army::CONTROL_COMPUTER, 0);
            for (unsigned c = 0; c < 8; ++c)
                bench.ram8(army_record(n) + army::NAME + c, static_cast<uint8_t>('A' + n));
        }
    }
};

TEST_F(Notice, StartHeldOrACampaignShowsTheCampaignsOutcomeMessage)
{
    struct Case {
        uint16_t code;
        uint8_t special, held;
    };
    const Case cases[] = {{2, 1, 0x80}, {1, 0, 0x00}, {3, 0, 0x80}, {0, 0, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        trace.clear();
        message_codes.clear();
        sounds.clear();
        bench.ram8(SPECIAL_MAP, c.special);
        bench.ram8(PAD1_HELD, c.held);
        bench.ram8(DISPLAY_READY, 0);
        m68k_regs.d[0] = c.code;
        ASSERT_TRUE(bench.call(END_OF_MAP_NOTICE));
        EXPECT_EQ(message_codes, std::vector<uint32_t>{c.code});
        EXPECT_EQ(sounds, std::vector<uint8_t>{0xE1});
        EXPECT_EQ(frames_before_sound, 5);
        EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
        EXPECT_EQ(count(SCREEN_RESET), 0);
        EXPECT_EQ(count(WAIT_BUTTON), 0);
    }
}

TEST_F(Notice, AWonMapListsTheHeadingTheDateAndEveryArmyInPlay)
{
    bench.ram8(SPECIAL_MAP, 1);
    m68k_regs.d[0] = 0;
    ASSERT_TRUE(bench.call(END_OF_MAP_NOTICE));
    EXPECT_EQ(count(SCREEN_RESET), 1);
    EXPECT_EQ(bench.peek8(BIG_TEXT_MODE), 0);
    EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x8021);
    ASSERT_EQ(prints.size(), 8u);
    EXPECT_EQ(prints[0].text, NOTICE_HEADING);
    EXPECT_EQ(prints[0].at, 0xFF808Cu);
    EXPECT_EQ(prints[1].what, "date");
    EXPECT_EQ(prints[1].at, 0xFF808Cu + 4 * 8 + 4) << "one blank glyph after the heading";
    const unsigned listed[] = {1, 4, 6};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Print& name = prints[2 + 2 * i];
        const Print& text = prints[3 + 2 * i];
        EXPECT_EQ(name.what, "name");
        EXPECT_EQ(name.text, army_record(listed[i]) + army::NAME);
        EXPECT_EQ(name.at, 0xFF828Cu + 0x180 * i) << "rows 5, 8 and 11";
        EXPECT_EQ(text.text, 0x0F0000u);
        EXPECT_EQ(text.at, name.at + 4 * 8 + 4);
    }
    EXPECT_EQ(count(WAIT_BUTTON), 1);
    EXPECT_TRUE(message_codes.empty());
}

TEST_F(Notice, CodesTwoAndThreeShowTheirLineAlone)
{
    for (uint16_t code : {uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(code);
        prints.clear();
        trace.clear();
        bench.ram8(SPECIAL_MAP, 1);
        m68k_regs.d[0] = code;
        ASSERT_TRUE(bench.call(END_OF_MAP_NOTICE));
        ASSERT_EQ(prints.size(), 1u);
        EXPECT_EQ(prints[0].text, 0x0F0000u + 16 * code);
        EXPECT_EQ(prints[0].at, 0xFF8696u);
        EXPECT_EQ(count(PRINT_DATE), 0);
        EXPECT_EQ(count(WAIT_BUTTON), 1);
    }
}

} // namespace
