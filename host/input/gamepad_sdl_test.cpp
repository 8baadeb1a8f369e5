/*
 * Runs SdlInputDevices against SDL's virtual joysticks, so no hardware is needed. The fixture
 * starts the controller subsystem and catches log text in a memory stream; the test then opens,
 * removes, reads and closes controllers in one sequence, each step relying on the slots the last
 * one left. Without the subsystem or virtual joysticks it skips instead of failing.
 */
#include "host/input/gamepad_sdl.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>

namespace {

struct SdlControllers : ::testing::Test {
    FILE* log = nullptr;
    char* text = nullptr;
    size_t len = 0;
    void SetUp() override
    {
        // Set before SDL_Init because the joystick drivers read the hint as they start.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no SDL game-controller subsystem: " << SDL_GetError();
        log = open_memstream(&text, &len);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped, and log is then still null. The stream is closed
        // before its buffer is freed.
        if (log) {
            std::fclose(log);
            std::free(text);
        }
        SDL_Quit();
    }
    std::string logged()
    {
        // open_memstream brings text and len up to date only on a flush or close.
        std::fflush(log);
        return std::string(text, len);
    }
    static int attach()
    {
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    }
};

TEST_F(SdlControllers, VirtualControllersFillTwoSlotsOnceAndLeaveOnRemoval)
{
    const int first = attach();
    const int second = attach();
    const int third = attach();
    if (first < 0 || second < 0 || third < 0)
        GTEST_SKIP() << "virtual joysticks unavailable: " << SDL_GetError();
    SdlInputDevices dev;
    dev.open_all(log);
    EXPECT_TRUE(dev.controller_open(0));
    EXPECT_TRUE(dev.controller_open(1));
    EXPECT_FALSE(dev.controller_open(2));  // a third controller finds no assignable slot
    EXPECT_TRUE(dev.controller_attached(0));
    const int32_t id0 = dev.instance(0);
    EXPECT_NE(logged().find("[gamepad] P1: "), std::string::npos);
    EXPECT_NE(logged().find("[gamepad] P2: "), std::string::npos);

    // Opening the first device again does not take a second slot.
    dev.remove(dev.instance(1), log);
    EXPECT_NE(logged().find("[gamepad] P2 removed: "), std::string::npos);
    // Slot 1 is empty by now, so the instance check, not a lack of slots, must turn this open
    // away.
    dev.open(first, log);
    EXPECT_FALSE(dev.controller_open(1));
    EXPECT_EQ(dev.instance(0), id0);

    // Button and axis reads go through the controller.
    SDL_Joystick* js = SDL_JoystickFromInstanceID(id0);
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    // Virtual values reach the controller state only with an update.
    SDL_GameControllerUpdate();
    EXPECT_TRUE(dev.button_down(0, SDL_CONTROLLER_BUTTON_START));
    EXPECT_FALSE(dev.button_down(0, 99));
    EXPECT_LT(dev.axis_value(0, SDL_CONTROLLER_AXIS_LEFTX), -20000);

    InputState state;
    input_default_bindings(state.players);
    EXPECT_EQ(gamepad_read_pad_bits(state, dev, 0), PAD_START | PAD_LEFT);

    dev.close_all();
    EXPECT_FALSE(dev.controller_open(0));
    EXPECT_EQ(dev.instance(0), -1);
}

} // namespace
