/*
 * Reads SDL virtual controllers through the port_host row and compares the result with the buttons
 * that were set. The fixture starts SDL, restores the default rows and keeps each attached
 * controller open until teardown; attach() must come before press(), which needs the joystick it
 * returns. Where SDL or its virtual joysticks are unavailable, the test is skipped instead of
 * failing.
 */
#include "port/hook/port_seams.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

namespace {

struct GamePadRead : ::testing::Test {
    // Handles owned by the fixture, closed before SDL_Quit.
    std::vector<SDL_GameController*> held;
    void SetUp() override
    {
        // The hint must precede SDL_Init, because the joystick drivers start there.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no SDL game-controller subsystem: " << SDL_GetError();
        port_host_defaults();
    }
    void TearDown() override
    {
        for (SDL_GameController* c : held)
            SDL_GameControllerClose(c);
        SDL_Quit();
    }
    // A virtual game controller, held open so that its buttons can be set.
    SDL_Joystick* attach()
    {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0)
            return nullptr;
        SDL_GameController* c = SDL_GameControllerOpen(index);
        if (!c)
            return nullptr;
        held.push_back(c);
        return SDL_GameControllerGetJoystick(c);
    }
    static void press(SDL_Joystick* js, std::initializer_list<SDL_GameControllerButton> down)
    {
        // Clearing every button first makes the list the complete state, so nothing carries over
        // from an earlier press.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            SDL_JoystickSetVirtualButton(js, b, 0);
        for (SDL_GameControllerButton b : down)
            SDL_JoystickSetVirtualButton(js, b, 1);
        // Virtual button values become readable only after an update.
        SDL_GameControllerUpdate();
    }
};

TEST_F(GamePadRead, PadColumnBitsAndStickClickOfEachController)
{
    SDL_Joystick* first = attach();
    SDL_Joystick* second = attach();
    if (!first || !second)
        GTEST_SKIP() << "virtual joysticks unavailable: " << SDL_GetError();
    struct Case {
        SDL_GameControllerButton button;
        uint32_t bit;
    };
    // The last two rows are buttons without a pad-column bit, so they must read as 0.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PORT_PAD_UP},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PORT_PAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PORT_PAD_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PORT_PAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_A, PORT_PAD_A},            {SDL_CONTROLLER_BUTTON_B, PORT_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, PORT_PAD_X},            {SDL_CONTROLLER_BUTTON_Y, PORT_PAD_Y},
        {SDL_CONTROLLER_BUTTON_START, 0},                 {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        press(first, {c.button});
        // Both start values are wrong on purpose, which shows that the call writes its outputs
        // even when nothing is pressed.
        uint32_t bits = 0xDEAD;
        bool click = true;
        ASSERT_TRUE(port_host.game_pad(0, &bits, &click));
        EXPECT_EQ(bits, c.bit);
        EXPECT_FALSE(click);
    }
    press(first, {SDL_CONTROLLER_BUTTON_A});
    press(second, {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_DPAD_LEFT});
    uint32_t bits = 0;
    bool click = false;
    ASSERT_TRUE(port_host.game_pad(1, &bits, &click));
    // B and left together give 0x20 | 0x04 = 0x24; the stick click has no bit here.
    EXPECT_EQ(bits, uint32_t(PORT_PAD_B | PORT_PAD_LEFT));
    EXPECT_TRUE(click);
    ASSERT_TRUE(port_host.game_pad(0, &bits, &click)) << "reading one controller leaves the other open";
    EXPECT_EQ(bits, uint32_t(PORT_PAD_A));
    EXPECT_FALSE(click);
    // Index 2 is the first past the two attached controllers.
    for (int index : {-1, 2, 3})
        EXPECT_FALSE(port_host.game_pad(index, &bits, &click)) << index;
}

} // namespace
