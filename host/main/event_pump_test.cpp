#include "host/main/event_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/input/fake_input_devices.h"
#include "host/input/gamepad_sdl.h"
#include "host/main/frame_control.h"
#include "platform/end_claim.h"

namespace {

constexpr uint32_t SHOWN = 9000; // the band's whole time; it may be closed after 3000
constexpr int NONE = NoticeGate::NO_KEY;

// The window's events go through SDL's queue and the runner's handling of them, as the frame
// loop does: once an iteration the band's time and the closing key's state on the devices, then
// the polled events.
struct BandEvents : ::testing::Test {
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    // One iteration at `now` with `event` queued: whether the band took the event.
    bool iteration(uint32_t now, SDL_Event event, const InputDevices& held)
    {
        gate.update(now, SHOWN, HeldOffInputDevices::down(held, gate.closing_key));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); // what opening a controller queued
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        bool taken = false;
        int seen = 0;
        SDL_Event e;
        while (pump_poll_event(&e)) {
            if (e.type != event.type)
                continue;
            ++seen;
            taken = pump_notice_takes(gate, e, now, devices);
        }
        EXPECT_EQ(seen, 1);
        return taken;
    }

    SdlInputDevices devices;
    NoticeGate gate;
};

SDL_Event key_event(bool down, int scancode, bool repeat)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    return e;
}

// A key held while a band shows: its auto-repeat (key-downs with repeat set) never closes the
// band, also past the reading time of 3 s; a new press after the reading time does, of that key
// once released or of another. The press that closes the band and the repeats of the key that
// closed it are taken (Esc does not quit); pressed again once up, that key acts.
TEST_F(BandEvents, AutoRepeatNeverClosesTheBandANewPressAfterTheReadingTimeDoes)
{
    constexpr int SPACE = SDL_SCANCODE_SPACE, ESC = SDL_SCANCODE_ESCAPE, RETURN = SDL_SCANCODE_RETURN;
    enum Kind { show, down, repeat, up };
    struct Step {
        Kind kind;
        uint32_t at;
        int key;
        bool taken;   // key events: held off or closing, not acting
        bool showing; // after the step
        int closing;  // after the step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pressed before the band, held, released and pressed again",
         {{down, 0, SPACE, false, false, NONE},
          {show, 100, NONE, false, true, NONE},
          {repeat, 600, SPACE, true, true, NONE},
          {repeat, 3099, SPACE, true, true, NONE},
          {repeat, 3100, SPACE, true, true, NONE}, // read from 3100 on
          {repeat, 3133, SPACE, true, true, NONE},
          {repeat, 6000, SPACE, true, true, NONE},
          {up, 6050, SPACE, false, true, NONE},
          {down, 6100, SPACE, true, false, SPACE},
          {repeat, 6133, SPACE, true, false, SPACE},
          {up, 6200, SPACE, false, false, NONE},
          {down, 6300, SPACE, false, false, NONE}}},
        {"pressed while the band shows, held past the reading time",
         {{show, 0, NONE, false, true, NONE},
          {down, 2000, SPACE, true, true, NONE},
          {repeat, 3000, SPACE, true, true, NONE},
          {repeat, 4500, SPACE, true, true, NONE},
          {up, 4600, SPACE, false, true, NONE},
          {down, 4700, SPACE, true, false, SPACE}}},
        {"held, and another key pressed after the reading time",
         {{down, 0, SPACE, false, false, NONE},
          {show, 100, NONE, false, true, NONE},
          {repeat, 2000, SPACE, true, true, NONE},
          {down, 3099, RETURN, true, true, NONE}, // not yet read
          {up, 3099, RETURN, false, true, NONE},
          {repeat, 3500, SPACE, true, true, NONE},
          {down, 3600, ESC, true, false, ESC},
          {repeat, 3633, ESC, true, false, ESC},
          {up, 3700, ESC, false, false, NONE},
          {down, 3800, ESC, false, false, NONE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gate = NoticeGate{};
        FakeDevices held; // the keys down on the keyboard
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.at));
            if (s.kind == show) {
                gate.update(s.at, SHOWN, HeldOffInputDevices::down(held, gate.closing_key));
                gate.shown(s.at);
            } else {
                if (s.kind == up)
                    held.keys.erase(s.key);
                else
                    held.keys.insert(s.key);
                EXPECT_EQ(iteration(s.at, key_event(s.kind != up, s.key, s.kind == repeat), held), s.taken);
            }
            EXPECT_EQ(gate.showing, s.showing);
            EXPECT_EQ(gate.closing_key, s.closing);
        }
    }
}

// A controller button is numbered by its controller's slot: pressed after the reading time it
// closes the band and is held off as that slot's button; one of a controller in no slot closes it
// too. Other events (a release, a controller added) are never taken.
TEST_F(BandEvents, ControllerButtonsCloseTheBandAsTheirSlotsButtons)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        GTEST_SKIP() << "virtual controllers unavailable: " << SDL_GetError();
    }
    std::FILE* log = std::tmpfile();
    devices.open_all(log);
    ASSERT_TRUE(devices.controller_open(0));
    FakeDevices held;
    auto button = [](SDL_JoystickID which, int b) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.which = which;
        e.cbutton.button = static_cast<Uint8>(b);
        e.cbutton.state = SDL_PRESSED;
        return e;
    };
    const SDL_JoystickID in_slot = devices.instance(0);
    gate.shown(0);
    EXPECT_TRUE(iteration(2999, button(in_slot, SDL_CONTROLLER_BUTTON_A), held));
    EXPECT_TRUE(gate.showing);
    EXPECT_TRUE(iteration(3000, button(in_slot, SDL_CONTROLLER_BUTTON_A), held));
    EXPECT_FALSE(gate.showing);
    EXPECT_EQ(gate.closing_key, HeldOffInputDevices::pad_key(0, SDL_CONTROLLER_BUTTON_A));

    gate = NoticeGate{};
    gate.shown(0);
    EXPECT_TRUE(iteration(3000, button(in_slot + 100, SDL_CONTROLLER_BUTTON_B), held));
    EXPECT_FALSE(gate.showing);

    gate = NoticeGate{};
    gate.shown(0);
    SDL_Event release = button(in_slot, SDL_CONTROLLER_BUTTON_A);
    release.type = SDL_CONTROLLERBUTTONUP;
    EXPECT_FALSE(iteration(4000, release, held));
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    EXPECT_FALSE(iteration(4000, added, held));
    EXPECT_TRUE(gate.showing);

    devices.close_all();
    std::fclose(log);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// What the main thread's call into the display looked like from SDL's own work inside a poll.
struct SeenInThePoll {
    bool seen = false;
    int64_t waited = -1;
    std::string what;
};
SeenInThePoll seen_in_the_poll;

// A poll for the window's events is an outside wait on the display (its server may not answer):
// while SDL runs it (here a virtual joystick's update, which SDL's pump calls) the main thread is
// seen inside it, named; before and after, in none.
TEST(EventPump, ThePollIsAWaitOnTheDisplay)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = 1;
    desc.Update = [](void*) {
        const char* what = nullptr;
        seen_in_the_poll.waited = end_claim_outside_wait_ms(&what);
        seen_in_the_poll.what = what ? what : "";
        seen_in_the_poll.seen = true;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        GTEST_SKIP() << "virtual joysticks unavailable: " << SDL_GetError();
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    const struct {
        const char* name;
        int (*call)(SDL_Event*);
        const char* what;
    } cases[] = {
        {"pump_poll_event", pump_poll_event, "reading the window's events"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen_in_the_poll = {};
        EXPECT_EQ(end_claim_outside_wait_ms(), -1);
        SDL_Event e;
        while (c.call(&e)) {
        }
        EXPECT_TRUE(seen_in_the_poll.seen) << "SDL's pump never updated the joystick";
        EXPECT_GE(seen_in_the_poll.waited, 0) << "in no call into the display";
        EXPECT_EQ(seen_in_the_poll.what, c.what);
        EXPECT_EQ(end_claim_outside_wait_ms(), -1) << "still inside after the call";
    }
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace
