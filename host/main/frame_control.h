#pragma once
// Decisions of the frame loop that need no window: hot keys, pad shortcuts, speed factor,
// present skipping, the present size and the keys held off while a notice band shows.
#include <cstdint>

#include "host/input/input.h"

enum class HotKeyKind { none, slot_menu, rewind_menu, quit, fullscreen, save_slot, load_slot, hd_toggle, trace_note };

struct HotKeyAction {
    HotKeyKind kind = HotKeyKind::none;
    int slot = 0; // 1..9 for save_slot and load_slot
};

struct KeyPress {
    int scancode;
    bool repeat;
    bool shift, ctrl, alt, gui; // either key of the pair
};

// The first matching row of the hot-key table.
HotKeyAction hot_key_action(const KeyPress& key, bool hd_available);

// Menu requests: 0 none, 1 rewind, 2 save slots.
enum : int { MENU_NONE = 0, MENU_REWIND = 1, MENU_SLOTS = 2 };
// The request after the pad shortcuts of this iteration (the held shortcut bits now and before).
int pad_shortcut_request(uint32_t previous, uint32_t current, int hot_key_request);

// Fast-forward travel of the right trigger: 0 at 2000 or below, 1 at full travel.
double trigger_travel(int axis_value);
// s = max(min(C, A), (C - 1) x min(1, t)^2 + 1); 1 under turbo or --measure-runtime.
double speed_factor(double ceiling, double auto_fast_forward, double travel, bool held_at_one);
constexpr double FAST_FORWARD_THRESHOLD = 1.05;
inline bool fast_forward_on(double s) { return s > FAST_FORWARD_THRESHOLD; }

// The fast-forward skip accumulator: one guest frame in s is presented.
struct SkipAccumulator {
    double acc = 0.0;
    // Before the tick: an accumulator at or above s restarts at s - 1.
    void before_tick(double s, bool ff)
    {
        if (ff && acc >= s)
            acc = s - 1.0;
    }
    // True when an HD frame should be built for this tick.
    bool will_present(double s, bool ff) const { return !ff || acc + 1.0 >= s; }
    // After the tick: true when the frame is presented.
    bool present(double s, bool ff)
    {
        if (!ff) {
            acc = 0.0;
            return true;
        }
        acc += 1.0;
        if (acc >= s) {
            acc -= s;
            return true;
        }
        return false;
    }
};

// Turbo runs frames unpaced; presenting each one through a vsync'd renderer would hold the loop
// to the display's rate. So under turbo at most one frame per display refresh is presented (the
// newest, when a refresh period has passed since the last present), the others are skipped.
struct TurboPresentGate {
    bool started = false;
    uint64_t last = 0;
    // True when a frame ending at `now` is presented; `period` is one display refresh in counter ticks.
    bool due(uint64_t now, uint64_t period)
    {
        if (started && now - last < period)
            return false;
        started = true;
        last = now;
        return true;
    }
    void reset() { started = false; }
};

struct PresentSize {
    int width;
    int height;
};
// From VDP registers 1 and 12, the widescreen margin the presentation used (per side) and its
// minimum width for this frame.
PresentSize present_size(uint8_t reg1, uint8_t reg12, int margin, int minimum_width);

// A notice band over the picture (times in host milliseconds). While it shows no key or pad
// button acts, in the game or as a hot key; a press once it has shown `read_ms` closes it and
// does nothing else, nor does that key while it stays held. After `shown_ms` it goes by itself.
// Keys are the caller's numbers (scancodes, pad buttons above them).
struct NoticeGate {
    static constexpr int NO_KEY = -1;
    bool showing = false;
    uint32_t since = 0;
    int closing_key = NO_KEY; // the key that closed the band, until it is up again

    // The band is presented for the first time.
    void shown(uint32_t now)
    {
        showing = true;
        since = now;
    }
    // Once an iteration: the band's time, and whether the key that closed it is still down.
    void update(uint32_t now, uint32_t shown_ms, bool closing_key_down)
    {
        if (showing && now - since >= shown_ms)
            showing = false;
        if (!closing_key_down)
            closing_key = NO_KEY;
    }
    // A press; true when it is taken here and must not act.
    bool press(uint32_t now, uint32_t read_ms, int key, bool repeat)
    {
        if (showing) {
            if (!repeat && now - since >= read_ms) {
                showing = false;
                closing_key = key;
            }
            return true;
        }
        if (key == closing_key && key != NO_KEY) {
            if (repeat)
                return true;
            closing_key = NO_KEY; // pressed anew: its release was not seen
        }
        return false;
    }
};

// The devices as the game and the hot keys see them: nothing pressed and the axes at rest while a
// band shows, the key that closed it up while it is held; controllers stay present.
class HeldOffInputDevices final : public InputDevices {
public:
    // Pad buttons are numbered PAD_KEY_BASE + slot x PAD_KEY_STRIDE + button.
    static constexpr int PAD_KEY_BASE = 0x1000, PAD_KEY_STRIDE = 0x40;
    HeldOffInputDevices(const InputDevices& dev, const NoticeGate& gate) : dev_(dev), gate_(gate) {}

    bool key_down(int scancode) const override
    {
        return !gate_.showing && scancode != gate_.closing_key && dev_.key_down(scancode);
    }
    bool controller_open(int slot) const override { return dev_.controller_open(slot); }
    bool controller_attached(int slot) const override { return dev_.controller_attached(slot); }
    bool button_down(int slot, int button) const override
    {
        return !gate_.showing && pad_key(slot, button) != gate_.closing_key && dev_.button_down(slot, button);
    }
    int axis_value(int slot, int axis) const override { return gate_.showing ? 0 : dev_.axis_value(slot, axis); }

    static int pad_key(int slot, int button) { return PAD_KEY_BASE + slot * PAD_KEY_STRIDE + button; }
    // Whether a key of the gate's numbering is down on the devices themselves.
    static bool down(const InputDevices& dev, int key)
    {
        if (key == NoticeGate::NO_KEY)
            return false;
        if (key < PAD_KEY_BASE)
            return dev.key_down(key);
        return dev.button_down((key - PAD_KEY_BASE) / PAD_KEY_STRIDE, (key - PAD_KEY_BASE) % PAD_KEY_STRIDE);
    }

private:
    const InputDevices& dev_;
    const NoticeGate& gate_;
};

// The port reads the keyboard and the pads itself (the zoomed map's F9, the recording's stick
// click, the RAM recording's phase keys): from now on its reads go through `gate` as the game's
// do (nothing while a band shows, the key that closed it up while it is held).
void port_host_hold_off(const NoticeGate& gate);

// The pad shortcuts of one iteration through the band's hold: the menu request they make, and in
// `previous` the chords held on the pads themselves, so a chord held through a band acts only when
// it is pressed anew.
int pad_shortcuts_held_off(const InputDevices& dev, const NoticeGate& gate, uint32_t& previous, int hot_key_request);
