#pragma once
// Decisions of the frame loop that need no window: hot keys, pad shortcuts, speed factor,
// present skipping and the present size.
#include <cstdint>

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
