/*
 * Checks the frame loop's decisions without a window or real devices. Hot keys and present sizes
 * run through tables of cases, speed and frame skipping through worked numbers, and the notice
 * gate through timed steps, fake devices and replaced port functions. The gate tests build on
 * their own earlier steps, so the order of calls inside them matters. The port test also changes
 * the global port_host and has to put it back.
 */
#include "host/main/frame_control.h"

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/input/fake_input_devices.h"
#include "persist/menu/notice_band.h"
#include "port/hook/port_seams.h"

namespace {

// Each letter in `mods` sets one flag: s is shift, c is ctrl, a is alt and g is gui, so "sc" holds
// shift and ctrl together.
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
    // Rows that share a key differ in modifier, repeat or HD pack, which pins the order of the
    // tests in hot_key_action. A repeated F7, for example, is refused as a menu key and ends as a
    // load of slot 7.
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
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the scancode
        // tells which row it was.
        EXPECT_EQ(a.kind, c.kind) << "scancode " << c.press.scancode;
        EXPECT_EQ(a.slot, c.slot) << "scancode " << c.press.scancode;
    }
}

TEST(PadShortcuts, NewChordsOnly)
{
    // The bit values are written out here again, so a change to those in pad_shortcut_request
    // shows up as a failure.
    constexpr uint32_t back = 1, stick = 2, shoulder = 4;
    EXPECT_EQ(pad_shortcut_request(0, back | stick, MENU_NONE), MENU_REWIND);
    EXPECT_EQ(pad_shortcut_request(back | stick, back | stick, MENU_NONE), MENU_NONE); // held, not new
    // Back was already down; the chord is new because the shoulder button completes it.
    EXPECT_EQ(pad_shortcut_request(back, back | shoulder, MENU_NONE), MENU_SLOTS);
    EXPECT_EQ(pad_shortcut_request(0, back | stick | shoulder, MENU_NONE), MENU_REWIND);
    EXPECT_EQ(pad_shortcut_request(0, back, MENU_SLOTS), MENU_SLOTS); // the hot key's request stands
}

TEST(Speed, TriggerCeilingAndAutoFastForward)
{
    // The dead zone includes its edge: 2000 itself still counts as no travel.
    EXPECT_EQ(trigger_travel(2000), 0.0);
    EXPECT_EQ(trigger_travel(-30000), 0.0);
    // The expected value repeats the formula, 127 being the ceiling less 1; the next check pins
    // the same result as a plain number, so a shared mistake in the formula would not pass both.
    EXPECT_NEAR(speed_factor(128, 1, trigger_travel(16384), false), 127 * std::pow(14384 / 30767.0, 2) + 1, 1e-9);
    EXPECT_NEAR(speed_factor(128, 1, trigger_travel(16384), false), 28.76, 0.01);
    EXPECT_DOUBLE_EQ(speed_factor(128, 1, trigger_travel(32767), false), 128.0);
    // Without travel the curve gives 1, so the automatic factor of 4 wins; in the next check the
    // ceiling of 2 cuts that 4 down.
    EXPECT_DOUBLE_EQ(speed_factor(128, 4, 0, false), 4.0);
    EXPECT_DOUBLE_EQ(speed_factor(2, 4, 0, false), 2.0);
    // Full travel would give 128 here, but the hold at one is tested before anything else.
    EXPECT_DOUBLE_EQ(speed_factor(128, 4, 1, true), 1.0); // turbo / --measure-runtime
    // The threshold itself is not fast forward, since the comparison is strict.
    EXPECT_FALSE(fast_forward_on(1.05));
    EXPECT_TRUE(fast_forward_on(1.06));
}

TEST(Speed, FourTimesPresentsOneFrameInFour)
{
    // At a factor of 4 the accumulator goes 1, 2, 3, then reaches 4, presents and drops back to 0.
    // That is one frame in four, so 400 ticks give 100.
    SkipAccumulator skip;
    int presented = 0, hd_frames = 0;
    for (int i = 0; i < 400; ++i) {
        skip.before_tick(4.0, true);
        // The forecast has to be asked before present(), which moves the accumulator it reads.
        const bool hd = skip.will_present(4.0, true);
        const bool shown = skip.present(4.0, true);
        EXPECT_EQ(hd, shown) << "HD frames are built exactly for presented frames";
        presented += shown;
        hd_frames += hd;
    }
    EXPECT_EQ(presented, 100);
    EXPECT_EQ(hd_frames, 100);
    SkipAccumulator normal;
    // A remainder left from fast forward must not delay a frame at normal speed: it is dropped and
    // the frame is presented.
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
    // In 0x44 bit 0x08 is clear, giving 224 lines, and in 0x4C it is set, giving 240. 0x87 holds
    // both bits of 0x06 and doubles the height; 0x83 holds one and does not. A margin of 16 adds
    // 32 columns, 200 is cut to 96 a side, -5 counts as 0, and a minimum of 320 widens 256.
    const Case cases[] = {
        {0x44, 0x81, 0, 0, 320, 224}, {0x44, 0x00, 0, 0, 256, 224}, {0x4C, 0x81, 0, 0, 320, 240},
        {0x44, 0x87, 0, 0, 320, 448}, {0x44, 0x83, 0, 0, 320, 224}, {0x4C, 0x87, 0, 0, 320, 480},
        {0x44, 0x81, 16, 0, 352, 224}, {0x44, 0x81, 200, 0, 512, 224}, {0x44, 0x81, -5, 0, 320, 224},
        {0x44, 0x00, 0, 320, 320, 224},
    };
    for (const Case& c : cases) {
        const PresentSize s = present_size(c.reg1, c.reg12, c.margin, c.minimum);
        // The cast prints the register as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(s.width, c.w) << int(c.reg12) << " margin " << c.margin;
        EXPECT_EQ(s.height, c.h) << int(c.reg12);
    }
}

// A notice band: presses are held off while it shows; one once it has shown the reading time
// closes it and does nothing else, nor do its repeats while it is held; after its whole time it
// goes by itself; times wrap around like the host's millisecond count.
TEST(NoticeGate, KeysCloseTheBandOnlyOnceItWasReadAndDoNothingElse)
{
    // The gate gets its times as arguments, so the test uses its own round values and does not
    // depend on the ones the game uses.
    constexpr uint32_t READ = 3000, SHOWN = 9000;
    constexpr int SPACE = SDL_SCANCODE_SPACE, ESC = SDL_SCANCODE_ESCAPE, NONE = NoticeGate::NO_KEY;
    enum Kind { show, press, repeat, update_held, update_up };
    // `showing` and `closing` are the gate's state expected once the step is done. `taken` is
    // compared only for presses and repeats, as the other kinds return nothing.
    struct Step {
        Kind kind;
        uint32_t at;
        int key;
        bool taken;   // presses: held off, not acting
        bool showing; // after the step
        int closing;  // after the step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const uint32_t wrap = 0xFFFFF000u;
    // In the first case the band appears at 1000, so the press at 3999 comes after 2999 ms and is
    // swallowed without closing it. At 4000 the full 3000 ms have passed: the repeat still does
    // not close it, the fresh Esc does. From then on repeats of Esc are taken, while Space already
    // acts.
    const Case cases[] = {
        {"read, then closed by Esc, which does not quit",
         {{show, 1000, NONE, false, true, NONE},
          {press, 1500, SPACE, true, true, NONE},
          {press, 3999, ESC, true, true, NONE},
          {repeat, 4000, SPACE, true, true, NONE},
          {press, 4000, ESC, true, false, ESC},
          {repeat, 4100, ESC, true, false, ESC},
          {press, 4150, SPACE, false, false, ESC},
          {update_held, 4200, NONE, false, false, ESC},
          {repeat, 4250, ESC, true, false, ESC},
          {update_up, 4300, NONE, false, false, NONE},
          {press, 4400, ESC, false, false, NONE}}},
        {"not closed, it goes by itself",
         {{show, 0, NONE, false, true, NONE},
          {update_up, SHOWN - 1, NONE, false, true, NONE},
          {update_up, SHOWN, NONE, false, false, NONE},
          {press, SHOWN + 1, ESC, false, false, NONE}}},
        {"a key held through the band acts again when it has gone",
         {{show, 0, NONE, false, true, NONE},
          {repeat, 5000, SPACE, true, true, NONE},
          {update_held, SHOWN, NONE, false, false, NONE},
          {repeat, SHOWN + 50, SPACE, false, false, NONE}}},
        {"pressed anew after a release that was not seen",
         {{show, 0, NONE, false, true, NONE},
          {press, READ, SPACE, true, false, SPACE},
          {press, READ + 10, SPACE, false, false, NONE}}},
        {"across the wrap of the millisecond count",
         {{show, wrap, NONE, false, true, NONE},
          {press, wrap + READ - 1, SPACE, true, true, NONE},
          {press, wrap + READ, SPACE, true, false, SPACE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh gate, because the steps inside a case carry state from one
        // to the next.
        NoticeGate gate;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
            case show:
                gate.shown(s.at);
                break;
            case press:
            case repeat:
                // A repeat is the same call with the flag set; only a press that is not a repeat
                // can close the band.
                EXPECT_EQ(gate.press(s.at, READ, s.key, s.kind == repeat), s.taken);
                break;
            case update_held:
            case update_up:
                // The last argument says whether the closing key is still down; update_up passes
                // false, which frees that key again.
                gate.update(s.at, SHOWN, s.kind == update_held);
                break;
            }
            // Checking after each step names the step where the state first went wrong, not just a
            // wrong end.
            EXPECT_EQ(gate.showing, s.showing);
            EXPECT_EQ(gate.closing_key, s.closing);
        }
    }
}

// What the game and the shortcuts read: with a band shown no key, button or axis, the same
// players present; after a key closed it only that key (or pad button) is up while it is held.
TEST(NoticeGate, HeldOffDevicesHideThePressesNotThePads)
{
    FakeDevices dev;
    dev.plug(0);
    dev.keys = {82, 29};                          // player 1's Up and A
    dev.buttons[0] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_BACK};
    // 30000 is well past the trigger's dead zone, so a rest value of 0 later can only come from
    // the hold-off.
    dev.axes[0][SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 30000;
    InputState state;
    input_default_bindings(state.players);
    TickInputFrame free{}, held{};
    NoticeGate gate;
    // The gate is untouched so far, so this frame is the baseline the held one is compared with.
    tick_input_frame_build(free, state, HeldOffInputDevices(dev, gate));
    // If nothing acted without a band, the zero expected below would prove nothing, so the test
    // stops here.
    ASSERT_NE(free.pad[0], 0) << "the keys and buttons act without a band";

    gate.shown(0);
    // The wrapper keeps references to the devices and the gate, so it follows later changes to
    // either without being built again.
    const HeldOffInputDevices off(dev, gate);
    tick_input_frame_build(held, state, off);
    EXPECT_EQ(held.pad[0], 0);
    // The set of present players must not change, or a band would look to the game like an
    // unplugged pad.
    EXPECT_EQ(held.present, free.present);
    EXPECT_EQ(gamepad_shortcut_buttons(off), 0u);
    EXPECT_FALSE(off.key_down(82));
    EXPECT_EQ(off.axis_value(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0);
    EXPECT_TRUE(off.controller_open(0));
    EXPECT_TRUE(off.controller_attached(0));

    struct Case {
        const char* what;
        int closing;
        bool up_key, a_key, a_button, back_button;
    };
    // The last four columns say what still reads as down. The key or button that closed the band
    // is false in its row; the other three stay true although they were held all along.
    const Case cases[] = {
        {"closed by a key", 82, false, true, true, true},
        {"closed by a pad button", HeldOffInputDevices::pad_key(0, SDL_CONTROLLER_BUTTON_A), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeGate closed;
        closed.shown(0);
        // 3000 ms after the band appeared meets the reading time of 3000 exactly, so this press
        // closes it and is remembered as the closing key.
        ASSERT_TRUE(closed.press(3000, 3000, c.closing, false));
        const HeldOffInputDevices after(dev, closed);
        // The wrapper would report the closing key as up, so its release has to be polled on the
        // bare devices. Key 82 lies below PAD_KEY_BASE and goes to the keyboard; the pad key is
        // split back into slot and button.
        EXPECT_TRUE(HeldOffInputDevices::down(dev, c.closing)) << "polled on the devices themselves";
        EXPECT_EQ(after.key_down(82), c.up_key);
        EXPECT_EQ(after.key_down(29), c.a_key);
        EXPECT_EQ(after.button_down(0, SDL_CONTROLLER_BUTTON_A), c.a_button);
        EXPECT_EQ(after.button_down(0, SDL_CONTROLLER_BUTTON_BACK), c.back_button);
        // Axes rest only while a band shows; closing it by a key or a button does not hold them
        // back.
        EXPECT_EQ(after.axis_value(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 30000);
    }
    // NO_KEY is below PAD_KEY_BASE and would be asked of the keyboard as a scancode if it were not
    // turned away first.
    EXPECT_FALSE(HeldOffInputDevices::down(dev, NoticeGate::NO_KEY));
}

// A pad chord (Back and the right stick: the rewind menu) held through a band opens nothing when the
// band goes; pressed anew it does. One pressed while no band shows acts at once.
TEST(NoticeGate, AChordHeldThroughABandActsOnlyWhenPressedAnew)
{
    FakeDevices dev;
    dev.plug(0);
    NoticeGate gate;
    // Carried from call to call as the loop does; it holds the chords seen on the pads in the call
    // before.
    uint32_t previous = 0;
    gate.shown(0);
    dev.buttons[0] = {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    EXPECT_EQ(pad_shortcuts_held_off(dev, gate, previous, MENU_NONE), MENU_NONE) << "behind the band";
    // The whole showing time has passed, so the band goes without a closing key.
    gate.update(NOTICE_SHOWN_MS, NOTICE_SHOWN_MS, false);
    ASSERT_FALSE(gate.showing);
    EXPECT_EQ(pad_shortcuts_held_off(dev, gate, previous, MENU_NONE), MENU_NONE) << "held through it";
    dev.buttons[0] = {};
    // With the buttons up this call sets `previous` back to 0, which makes the next press a new
    // chord.
    EXPECT_EQ(pad_shortcuts_held_off(dev, gate, previous, MENU_NONE), MENU_NONE);
    dev.buttons[0] = {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    EXPECT_EQ(pad_shortcuts_held_off(dev, gate, previous, MENU_NONE), MENU_REWIND) << "pressed anew";
}

// The port's own reads (F9 for the zoomed map, a stick click for a recording) see what the game
// sees: nothing while a band shows, nothing of the key or button that closed it while it is
// held; the pads stay present.
TEST(NoticeGate, ThePortsOwnReadsAreHeldOffToo)
{
    // Static because the lambdas below become plain function pointers and so cannot capture
    // locals.
    static bool f9_down = true, click_down = true;
    // port_host is shared by the whole program, so it is saved here and restored on the last line.
    const PortHostCalls saved = port_host;
    port_host.key_down = [](int scancode) { return scancode == 66 && f9_down; };
    port_host.game_pad = [](int index, uint32_t* bits, bool* click) {
        if (index != 0)
            return false;
        *bits = PORT_PAD_A;
        *click = click_down;
        return true;
    };
    NoticeGate gate;
    // The fakes have to be in place by now: this call keeps whatever functions it finds as the
    // direct reads.
    port_host_hold_off(gate);
    uint32_t bits = 0;
    bool click = false;
    EXPECT_TRUE(port_host.key_down(66)) << "no band: the key acts";
    ASSERT_TRUE(port_host.game_pad(0, &bits, &click));
    EXPECT_EQ(bits, PORT_PAD_A);
    EXPECT_TRUE(click);
    EXPECT_FALSE(port_host.game_pad(1, &bits, &click)) << "no pad there";

    gate.shown(0);
    EXPECT_FALSE(port_host.key_down(66)) << "F9 does not toggle the map behind a band";
    ASSERT_TRUE(port_host.game_pad(0, &bits, &click)) << "the pad is still there";
    EXPECT_EQ(bits, 0u);
    EXPECT_FALSE(click) << "a stick click starts no recording behind a band";

    ASSERT_TRUE(gate.press(3000, 3000, 66, false)) << "F9 closes the band";
    EXPECT_FALSE(port_host.key_down(66)) << "and does nothing else while it is held";
    ASSERT_TRUE(port_host.game_pad(0, &bits, &click));
    // The band was closed by a key, not a pad button, so the pads read normally at once.
    EXPECT_EQ(bits, PORT_PAD_A);
    f9_down = false;
    // The loop's update sees the key up and forgets it; without this call the next read would
    // still be held off.
    gate.update(3100, NOTICE_SHOWN_MS, false);
    f9_down = true;
    EXPECT_TRUE(port_host.key_down(66)) << "pressed anew it acts";

    NoticeGate by_pad;
    // A second binding only swaps the gate; the wrappers are already installed and must not wrap
    // themselves.
    port_host_hold_off(by_pad);
    by_pad.shown(0);
    ASSERT_TRUE(by_pad.press(3000, 3000, HeldOffInputDevices::pad_key(0, SDL_CONTROLLER_BUTTON_LEFTSTICK), false));
    ASSERT_TRUE(port_host.game_pad(0, &bits, &click));
    // The port's pad reads carry no slot the gate could compare, so any closing pad button blanks
    // them. The keyboard is not affected, as the next check shows.
    EXPECT_FALSE(click) << "the stick click that closed the band is not a recording's";
    EXPECT_TRUE(port_host.key_down(66));
    port_host = saved;
}

} // namespace
