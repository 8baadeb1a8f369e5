#include "host/main/frame_control.h"

#include <SDL_scancode.h>
#include <cmath>
#include <gtest/gtest.h>

namespace {

KeyPress key(int scancode, const char* mods = "", bool repeat = false)
{
    std::string m = mods;
    return {scancode, repeat, m.find('s') != std::string::npos, m.find('c') != std::string::npos,
            m.find('a') != std::string::npos, m.find('g') != std::string::npos};
}

TEST(HotKeys, TableRowsInOrder)
{
    struct Case {
        KeyPress press;
        bool hd;
        HotKeyKind kind;
        int slot;
    };
    const Case cases[] = {
        {key(SDL_SCANCODE_F7), false, HotKeyKind::slot_menu, 0},
        {key(SDL_SCANCODE_F8), false, HotKeyKind::rewind_menu, 0},
        {key(SDL_SCANCODE_F7, "c"), false, HotKeyKind::load_slot, 7},  // Ctrl+F7 loads slot 7
        {key(SDL_SCANCODE_F7, "", true), false, HotKeyKind::load_slot, 7},
        {key(SDL_SCANCODE_F8, "s"), false, HotKeyKind::save_slot, 8},
        {key(SDL_SCANCODE_F3, "s"), false, HotKeyKind::save_slot, 3},
        {key(SDL_SCANCODE_F3), false, HotKeyKind::load_slot, 3},
        {key(SDL_SCANCODE_F1, "a"), false, HotKeyKind::load_slot, 1},
        {key(SDL_SCANCODE_F9, "sc"), false, HotKeyKind::save_slot, 9},
        {key(SDL_SCANCODE_F9, "s"), false, HotKeyKind::save_slot, 9},
        {key(SDL_SCANCODE_F9, "c"), false, HotKeyKind::load_slot, 9},
        {key(SDL_SCANCODE_F9), false, HotKeyKind::none, 0}, // the zoomed-out map's key
        {key(SDL_SCANCODE_F9, "a", true), false, HotKeyKind::none, 0},
        {key(SDL_SCANCODE_ESCAPE, "", true), false, HotKeyKind::quit, 0}, // Esc under repeat still quits
        {key(SDL_SCANCODE_RETURN, "a"), false, HotKeyKind::fullscreen, 0},
        {key(SDL_SCANCODE_RETURN), false, HotKeyKind::none, 0},
        {key(SDL_SCANCODE_F, "c"), false, HotKeyKind::fullscreen, 0},
        {key(SDL_SCANCODE_F, "g"), false, HotKeyKind::fullscreen, 0},
        {key(SDL_SCANCODE_F), false, HotKeyKind::none, 0},
        {key(SDL_SCANCODE_F11, "s"), false, HotKeyKind::fullscreen, 0},
        {key(SDL_SCANCODE_F10), false, HotKeyKind::none, 0}, // no HD pack: nothing
        {key(SDL_SCANCODE_F10), true, HotKeyKind::hd_toggle, 0},
        {key(SDL_SCANCODE_F10, "", true), true, HotKeyKind::none, 0},
        {key(SDL_SCANCODE_F12, "", true), false, HotKeyKind::trace_note, 0},
        {key(SDL_SCANCODE_A), false, HotKeyKind::none, 0},
    };
    for (const Case& c : cases) {
        const HotKeyAction a = hot_key_action(c.press, c.hd);
        EXPECT_EQ(a.kind, c.kind) << "scancode " << c.press.scancode;
        EXPECT_EQ(a.slot, c.slot) << "scancode " << c.press.scancode;
    }
}

TEST(PadShortcuts, NewChordsOnly)
{
    constexpr uint32_t back = 1, stick = 2, shoulder = 4;
    EXPECT_EQ(pad_shortcut_request(0, back | stick, MENU_NONE), MENU_REWIND);
    EXPECT_EQ(pad_shortcut_request(back | stick, back | stick, MENU_NONE), MENU_NONE); // held, not new
    EXPECT_EQ(pad_shortcut_request(back, back | shoulder, MENU_NONE), MENU_SLOTS);
    EXPECT_EQ(pad_shortcut_request(0, back | stick | shoulder, MENU_NONE), MENU_REWIND);
    EXPECT_EQ(pad_shortcut_request(0, back, MENU_SLOTS), MENU_SLOTS); // the hot key's request stands
}

TEST(Speed, TriggerCeilingAndAutoFastForward)
{
    EXPECT_EQ(trigger_travel(2000), 0.0);
    EXPECT_EQ(trigger_travel(-30000), 0.0);
    EXPECT_NEAR(speed_factor(128, 1, trigger_travel(16384), false), 127 * std::pow(14384 / 30767.0, 2) + 1, 1e-9);
    EXPECT_NEAR(speed_factor(128, 1, trigger_travel(16384), false), 28.76, 0.01);
    EXPECT_DOUBLE_EQ(speed_factor(128, 1, trigger_travel(32767), false), 128.0);
    EXPECT_DOUBLE_EQ(speed_factor(128, 4, 0, false), 4.0);
    EXPECT_DOUBLE_EQ(speed_factor(2, 4, 0, false), 2.0);
    EXPECT_DOUBLE_EQ(speed_factor(128, 4, 1, true), 1.0); // turbo / --measure-runtime
    EXPECT_FALSE(fast_forward_on(1.05));
    EXPECT_TRUE(fast_forward_on(1.06));
}

TEST(Speed, FourTimesPresentsOneFrameInFour)
{
    SkipAccumulator skip;
    int presented = 0, hd_frames = 0;
    for (int i = 0; i < 400; ++i) {
        skip.before_tick(4.0, true);
        const bool hd = skip.will_present(4.0, true);
        const bool shown = skip.present(4.0, true);
        EXPECT_EQ(hd, shown) << "HD frames are built exactly for presented frames";
        presented += shown;
        hd_frames += hd;
    }
    EXPECT_EQ(presented, 100);
    EXPECT_EQ(hd_frames, 100);
    SkipAccumulator normal;
    normal.acc = 2.5;
    EXPECT_TRUE(normal.present(1.0, false));
    EXPECT_EQ(normal.acc, 0.0);
}

TEST(PresentSize, ModesAndMargins)
{
    struct Case {
        uint8_t reg1, reg12;
        int margin, minimum;
        int w, h;
    };
    const Case cases[] = {
        {0x44, 0x81, 0, 0, 320, 224}, {0x44, 0x00, 0, 0, 256, 224}, {0x4C, 0x81, 0, 0, 320, 240},
        {0x44, 0x87, 0, 0, 320, 448}, {0x44, 0x83, 0, 0, 320, 224}, {0x4C, 0x87, 0, 0, 320, 480},
        {0x44, 0x81, 16, 0, 352, 224}, {0x44, 0x81, 200, 0, 512, 224}, {0x44, 0x81, -5, 0, 320, 224},
        {0x44, 0x00, 0, 320, 320, 224},
    };
    for (const Case& c : cases) {
        const PresentSize s = present_size(c.reg1, c.reg12, c.margin, c.minimum);
        EXPECT_EQ(s.width, c.w) << int(c.reg12) << " margin " << c.margin;
        EXPECT_EQ(s.height, c.h) << int(c.reg12);
    }
}

} // namespace
