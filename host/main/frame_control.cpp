/*
 * Turns key presses, pad bits, trigger travel and video register values into the decisions the
 * frame loop acts on, and keeps input from the port while a notice band shows. The deciding
 * functions depend on their arguments alone. The hold-off wrappers share one gate pointer and the
 * port's former read functions, so port_host_hold_off has to run before they are called, and the
 * gate it was given must outlive the port's reads.
 */
#include "host/main/frame_control.h"

#include <SDL_scancode.h>
#include <algorithm>

#include "port/hook/port_seams.h"

HotKeyAction hot_key_action(const KeyPress& key, bool hd_available)
{
    // The order of the tests matters: a press the F7 and F8 menu rows refuse, such as Ctrl+F7 or a
    // repeated F7, falls through to the slot range and loads slot 7.
    const int sc = key.scancode;
    const bool plain = !key.shift && !key.ctrl;
    if (sc == SDL_SCANCODE_F7 && !key.repeat && plain)
        return {HotKeyKind::slot_menu, 0};
    if (sc == SDL_SCANCODE_F8 && !key.repeat && plain)
        return {HotKeyKind::rewind_menu, 0};
    if (sc == SDL_SCANCODE_ESCAPE)
        return {HotKeyKind::quit, 0};
    if ((sc == SDL_SCANCODE_RETURN && key.alt) || (sc == SDL_SCANCODE_F && (key.ctrl || key.gui)) ||
        sc == SDL_SCANCODE_F11)
        return {HotKeyKind::fullscreen, 0};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F9) {
        const int slot = sc - SDL_SCANCODE_F1 + 1;
        if (key.shift)
            return {HotKeyKind::save_slot, slot};
        // F9 alone is the port layer's zoomed-out map key; slot 9 loads with Ctrl+F9.
        if (sc == SDL_SCANCODE_F9 && !key.ctrl)
            return {};
        return {HotKeyKind::load_slot, slot};
    }
    if (sc == SDL_SCANCODE_F10 && !key.repeat && hd_available)
        return {HotKeyKind::hd_toggle, 0};
    if (sc == SDL_SCANCODE_F12)
        return {HotKeyKind::trace_note, 0};
    return {};
}

int pad_shortcut_request(uint32_t previous, uint32_t current, int hot_key_request)
{
    constexpr uint32_t back = 0x001, stick = 0x002, shoulder = 0x004;
    auto both = [](uint32_t bits, uint32_t a, uint32_t b) { return (bits & a) && (bits & b); };
    // A chord counts on the iteration that completes it, whichever button came last. When all
    // three go down together the rewind menu wins, being tested first.
    if (both(current, back, stick) && !both(previous, back, stick))
        return MENU_REWIND;
    if (both(current, back, shoulder) && !both(previous, back, shoulder))
        return MENU_SLOTS;
    return hot_key_request;
}

double trigger_travel(int axis_value)
{
    const int v = std::max(axis_value, 0);
    // 32767 - 2000 = 30767, so full travel gives 1.0; 16384 gives 14384 / 30767, about 0.4675.
    return v > 2000 ? (v - 2000) / 30767.0 : 0.0;
}

double speed_factor(double ceiling, double auto_fast_forward, double travel, bool held_at_one)
{
    if (held_at_one)
        return 1.0;
    const double t = std::min(1.0, travel);
    // With a ceiling of 128 and a travel of 0.4675 the curve gives 127 x 0.2186 + 1, about 28.76.
    return std::max(std::min(ceiling, auto_fast_forward), (ceiling - 1.0) * t * t + 1.0);
}

PresentSize present_size(uint8_t reg1, uint8_t reg12, int margin, int minimum_width)
{
    int width = (reg12 & 0x01) ? 320 : 256;
    // The margin counts on both sides, so at 320 a margin of 200 is cut to 96: 320 + 2 x 96 = 512.
    // A negative one becomes 0.
    const int m = std::clamp(margin, 0, (512 - width) / 2);
    width = std::max(width + 2 * m, minimum_width);
    int height = (reg1 & 0x08) ? 240 : 224;
    if ((reg12 & 0x06) == 0x06)
        height *= 2;
    return {width, height};
}

namespace {

// What the port read before port_host_hold_off, and the gate it reads through.
const NoticeGate* port_notice_gate = nullptr;
PortHostCalls port_host_direct{};

bool port_key_down_held_off(int scancode)
{
    return !port_notice_gate->showing && scancode != port_notice_gate->closing_key &&
           port_host_direct.key_down(scancode);
}

bool port_game_pad_held_off(int index, uint32_t* pad_bits, bool* stick_click)
{
    if (!port_host_direct.game_pad(index, pad_bits, stick_click))
        return false;
    // The port counts pads by device, not by slot: a pad button that closed the band holds every
    // pad off until it is up.
    if (port_notice_gate->showing || port_notice_gate->closing_key >= HeldOffInputDevices::PAD_KEY_BASE) {
        *pad_bits = 0;
        *stick_click = false;
    }
    return true;
}

} // namespace

void port_host_hold_off(const NoticeGate& gate)
{
    // Bound again to another gate, the port's reads are not wrapped twice.
    port_notice_gate = &gate;
    // Without the comparison a second binding would save the wrapper as the direct read, and it
    // would then call itself without end.
    if (port_host.key_down && port_host.key_down != port_key_down_held_off) {
        port_host_direct.key_down = port_host.key_down;
        port_host.key_down = port_key_down_held_off;
    }
    if (port_host.game_pad && port_host.game_pad != port_game_pad_held_off) {
        port_host_direct.game_pad = port_host.game_pad;
        port_host.game_pad = port_game_pad_held_off;
    }
}

int pad_shortcuts_held_off(const InputDevices& dev, const NoticeGate& gate, uint32_t& previous, int hot_key_request)
{
    // Behind a band the held-off bits are 0, while `previous` below still records the chord; once
    // the band goes, the chord is in both values and is not new.
    const int request =
        pad_shortcut_request(previous, gamepad_shortcut_buttons(HeldOffInputDevices(dev, gate)), hot_key_request);
    previous = gamepad_shortcut_buttons(dev);
    return request;
}
