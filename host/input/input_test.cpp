/*
 * Checks the input layer without a window system: fake devices and a default configuration go in,
 * and pad words, tick frames and shortcut bits come out. Most cases change one setting, plug or
 * press something on the fake, then read the result through the single-player calls or a whole
 * built frame. The controller slot table is tested apart from these, on a table filled by hand.
 */
#include "host/input/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/input/fake_input_devices.h"
#include "host/input/gamepad_slots.h"

namespace {

struct InputFixture : ::testing::Test {
    InputState state;
    FakeDevices dev;
    // The player settings have no initialisers of their own, so the defaults must be filled in
    // before a test reads them. GoogleTest makes a new fixture for each test, so changes to the
    // state don't carry over.
    void SetUp() override { input_default_bindings(state.players); }
};

TEST(TickInputFrameLayout, BytesSitWhereTheRecordSaysAndBindingsMapToPadBits)
{
    TickInputFrame f{};
    f.pad[0] = 0x1234;
    f.pad[5] = 0xABCD;
    f.six_button[1] = 1;
    f.present = 0x21;
    // Copying the record out as bytes checks the real offsets: pad[5] sits at 5 * 2 = 10,
    // six_button[1] at 13 and present at 16. The value 0x21 stands for players 1 and 6.
    unsigned char raw[20];
    std::memcpy(raw, &f, sizeof raw);
    uint16_t w0, w5;
    uint32_t present;
    std::memcpy(&w0, raw + 0, 2);
    std::memcpy(&w5, raw + 10, 2);
    std::memcpy(&present, raw + 16, 4);
    EXPECT_EQ(w0, 0x1234);
    EXPECT_EQ(w5, 0xABCD);
    EXPECT_EQ(raw[12], 0);
    EXPECT_EQ(raw[13], 1);
    EXPECT_EQ(present, 0x21u);

    // Binding order is not bit order: A, B and C at positions 4 to 6 map to 0x40, 0x10 and 0x20.
    const uint16_t expected_bits[BINDING_COUNT] = {0x1, 0x2, 0x4, 0x8, 0x40, 0x10, 0x20, 0x80, 0x100, 0x200, 0x400, 0x800};
    for (int i = 0; i < BINDING_COUNT; ++i) {
        EXPECT_EQ(BINDING_PAD_BITS[i], expected_bits[i]) << BINDING_NAMES[i];
        EXPECT_EQ(binding_index(BINDING_NAMES[i]), i);
    }
    EXPECT_EQ(binding_index("up"), BINDING_NONE);
    EXPECT_EQ(binding_index("Start "), BINDING_NONE);
    EXPECT_EQ(binding_index(""), BINDING_NONE);
}

TEST_F(InputFixture, DefaultBindings)
{
    const PlayerInputConfig& p1 = state.players[0];
    const PlayerInputConfig& p2 = state.players[1];
    EXPECT_EQ(p1.device, 3);
    EXPECT_EQ(p2.device, 0);
    for (int p = 2; p < INPUT_PLAYERS; ++p) {
        EXPECT_EQ(state.players[p].device, 2);
        for (int b = 0; b < BINDING_COUNT; ++b)
            EXPECT_EQ(state.players[p].keys[b], 0);
    }
    // The tables are written out again here, so a change to the defaults has to be made on purpose
    // in both places.
    const int p1_keys[] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
    const int p2_keys[] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
    const int buttons[] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    for (int b = 0; b < BINDING_COUNT; ++b) {
        EXPECT_EQ(p1.keys[b], p1_keys[b]);
        EXPECT_EQ(p2.keys[b], p2_keys[b]);
        for (int p = 0; p < INPUT_PLAYERS; ++p) {
            EXPECT_EQ(state.players[p].pad[b].kind, BIND_BUTTON);
            EXPECT_EQ(state.players[p].pad[b].number, buttons[b]);
        }
    }
    for (int p = 0; p < INPUT_PLAYERS; ++p) {
        EXPECT_EQ(state.players[p].pad_type, 0);
        EXPECT_EQ(state.players[p].deadzone, 25);
    }
}

TEST_F(InputFixture, KeyboardAndControllerFollowDeviceBits)
{
    dev.keys = {82, 29, 12};  // P1 Up, P1 A, P2 Up
    EXPECT_EQ(input_poll_players(state, dev, 0), PAD_UP | PAD_A);
    // Player 2 has keys but no device bits until settings give it one.
    EXPECT_EQ(input_poll_players(state, dev, 1), 0);
    state.players[1].device = DEVICE_KEYBOARD;
    EXPECT_EQ(input_poll_players(state, dev, 1), PAD_UP);
    // Index 6 is one past the last player and reads as nothing pressed.
    EXPECT_EQ(input_poll_players(state, dev, 6), 0);

    // Scancodes outside 1..511 never read.
    state.players[0].keys[2] = 0;
    state.players[0].keys[3] = 600;
    // The fake holds both bad scancodes down. If the range check went, Left and Right would join
    // the expected Up and A.
    dev.keys.insert(0);
    dev.keys.insert(600);
    EXPECT_EQ(keyboard_read_pad_bits(state, dev, 0), PAD_UP | PAD_A);

    // Controller without a slot: nothing.
    dev.buttons[0] = {6};
    EXPECT_EQ(gamepad_read_pad_bits(state, dev, 0), 0);
    dev.plug(0);
    // Button 6 was held before the plug-in too, so only the filled slot makes the difference.
    EXPECT_EQ(gamepad_read_pad_bits(state, dev, 0), PAD_START);
}

TEST_F(InputFixture, SixButtonBindingsNeedPadType1)
{
    dev.plug(2);
    dev.buttons[2] = {3, 9, 10, 4};  // bound to X, Y, Z, Mode
    // With pad_type 0 the controller read stops after the first eight bindings, and these four
    // buttons belong to positions 8 to 11.
    EXPECT_EQ(gamepad_read_pad_bits(state, dev, 2), 0);
    state.players[2].pad_type = PAD_TYPE_SIX_BUTTON;
    EXPECT_EQ(gamepad_read_pad_bits(state, dev, 2), PAD_X | PAD_Y | PAD_Z | PAD_MODE);

    // Players 3-6 take the keyboard word whole, X-Mode keys included, with pad_type 0.
    state.players[3].device = DEVICE_KEYBOARD;
    state.players[3].keys[8] = 100;
    state.players[3].keys[11] = 101;
    dev.keys = {100, 101};
    TickInputFrame f;
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.pad[3], PAD_X | PAD_MODE);
}

TEST_F(InputFixture, AxisBindingsAndDeadZone)
{
    dev.plug(0);
    state.players[0].pad[4] = {BIND_AXIS, 5, +1};   // A on the right trigger
    state.players[0].pad[5] = {BIND_AXIS, 2, -1};   // B on right stick X negative
    // Integer division gives 819175 / 100 = 8191, so an axis first counts at 8192 or -8192.
    const int dz25 = 25 * 32767 / 100;
    // The trigger and rx feed the two axis bindings above. The left stick, lx and ly, gives
    // directions although Up to Right are bound to D-pad buttons; negative ly is Up. At a dead
    // zone of 100 the limit is 32767, which leaves -32768 as the one reading beyond it.
    struct {
        int deadzone;
        int trigger, rx, lx, ly;
        uint16_t bits;
    } cases[] = {
        {25, dz25, -dz25, dz25, -dz25, 0},  // exactly at the dead zone does not count
        {25, dz25 + 1, -dz25 - 1, dz25 + 1, -dz25 - 1, PAD_A | PAD_B | PAD_RIGHT | PAD_UP},
        {25, 0, 0, -dz25 - 1, dz25 + 1, PAD_LEFT | PAD_DOWN},
        {150, 32767, -32767, 32767, 0, 0},       // 150 acts as 100
        {150, 0, -32768, -32768, 0, PAD_B | PAD_LEFT},
        {-10, 1, 0, 0, 0, PAD_A},               // below 0 acts as 0
    };
    // Every case sets the dead zone and all four axes, so nothing is left over from the case
    // before.
    for (const auto& c : cases) {
        state.players[0].deadzone = c.deadzone;
        dev.axes[0][5] = c.trigger;
        dev.axes[0][2] = c.rx;
        dev.axes[0][0] = c.lx;
        dev.axes[0][1] = c.ly;
        EXPECT_EQ(gamepad_read_pad_bits(state, dev, 0), c.bits) << c.deadzone << " " << c.trigger;
    }
}

TEST_F(InputFixture, PadButtonSourcesScriptScriptedPressesThenDevices)
{
    // Start is down at frames 10 and 11. A shows from 710, which is 700 frames later, and the
    // sampled frames fit two-frame presses 50 frames apart: 760 and 761 are down, 762 is up, 811
    // is down. Right stays down from frame 50 on.
    state.script_start_frame = 10;
    state.script_right_frame = 50;
    struct {
        uint32_t frame;
        uint16_t word;
    } cases[] = {
        {9, 0}, {10, PAD_START}, {11, PAD_START}, {12, 0}, {709, PAD_RIGHT}, {710, PAD_A | PAD_RIGHT},
        {760, PAD_A | PAD_RIGHT}, {761, PAD_A | PAD_RIGHT}, {762, PAD_RIGHT}, {811, PAD_A | PAD_RIGHT},
        {49, 0}, {50, PAD_RIGHT}, {5000, PAD_RIGHT},
    };
    for (const auto& c : cases) {
        // The frames are not in rising order (49 follows 811), so the word has to depend on the
        // frame number alone.
        state.frame_number = c.frame;
        TickInputFrame f;
        tick_input_frame_build(f, state, dev);
        EXPECT_EQ(f.pad[0], c.word) << "frame " << c.frame;
        EXPECT_EQ(f.pad[1], 0) << "scripted presses are port 0 only";
    }
    // Port 2 and button 8 are each one past the end of their range and read as not pressed.
    EXPECT_FALSE(pad_button_state(state, dev, 2, 0));
    EXPECT_FALSE(pad_button_state(state, dev, 0, 8));

    // Frame 0 comes before both scripted presses, which leaves the input script as the only source
    // of pad bits.
    state.frame_number = 0;
    state.script.running = true;
    state.script.forced[1] = PAD_C | PAD_UP;
    state.script.forced[4] = PAD_B;
    // Player 5 has a forced bit but is not in the mask, so forcing a button does not mark a player
    // present. Bit 0x01 comes from player 1's keyboard.
    state.script.present_mask = 0x02;
    TickInputFrame f;
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.pad[1], PAD_C | PAD_UP);
    EXPECT_EQ(f.pad[4], PAD_B);
    EXPECT_EQ(f.present, 0x01u | 0x02u);
    // The forced bits stay filled in; clearing the running flag alone must silence them.
    state.script.running = false;
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.pad[1], 0);
    EXPECT_EQ(f.pad[4], 0);
}

TEST_F(InputFixture, SixButtonFlagsAndPresenceFollowConfigAndPlugState)
{
    state.players[0].pad_type = PAD_TYPE_SIX_BUTTON;
    // Scancodes 4 and 42 are entries 8 and 11 of player 1's keys, which count here because the pad
    // type is six-button.
    dev.keys = {4, 42};  // P1 X and Mode keys
    TickInputFrame f;
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.six_button[0], 1);
    EXPECT_EQ(f.six_button[1], 0);
    EXPECT_EQ(f.pad[0], PAD_X | PAD_MODE);
    EXPECT_EQ(f.reserved, 0);
    EXPECT_EQ(f.present, 0x01u);  // P1 keyboard; P3-6 controllers not plugged

    // Slot 3 serves player 4, whose presence bit is 1 << 3 = 0x08.
    dev.plug(3);
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.present, 0x01u | 0x08u);
    dev.attached[3] = false;  // handle open, device gone
    tick_input_frame_build(f, state, dev);
    EXPECT_EQ(f.present, 0x01u);
}

TEST_F(InputFixture, ShortcutButtonsOfTheFirstController)
{
    EXPECT_EQ(gamepad_shortcut_buttons(dev), 0u);
    dev.plug(0);
    // Ten of these eleven buttons own a shortcut bit, giving 0x3FF; button 6 adds nothing.
    dev.buttons[0] = {4, 8, 10, 11, 12, 13, 14, 0, 1, 2, 6};
    EXPECT_EQ(gamepad_shortcut_buttons(dev), 0x3FFu);
    dev.buttons[0] = {4, 10};
    EXPECT_EQ(gamepad_shortcut_buttons(dev), 0x005u);
    // Each button alone gives its own bit: Back, right-stick click, right shoulder, the D-pad
    // up, down, left and right, A, B, X.
    const struct {
        int button;
        uint32_t bit;
    } table[] = {{4, 0x001}, {8, 0x002}, {10, 0x004}, {11, 0x008}, {12, 0x010},
                 {13, 0x020}, {14, 0x040}, {0, 0x080}, {1, 0x100}, {2, 0x200}};
    for (const auto& t : table) {
        dev.buttons[0] = {t.button};
        EXPECT_EQ(gamepad_shortcut_buttons(dev), t.bit) << "button " << t.button;
    }
    dev.buttons[0] = {3, 5, 6, 7, 9};
    EXPECT_EQ(gamepad_shortcut_buttons(dev), 0u) << "no shortcut";
}

TEST(ControllerSlots, NewControllersTakeTheFirstFreeAssignableSlotOnce)
{
    ControllerSlotTable t;
    EXPECT_EQ(controller_slot_free(t, ASSIGNABLE_SLOTS), 0);
    t.open[0] = true;
    t.instance[0] = 7;
    EXPECT_EQ(controller_slot_free(t, ASSIGNABLE_SLOTS), 1);
    EXPECT_TRUE(controller_slot_holds(t, 7));
    EXPECT_FALSE(controller_slot_holds(t, 8));
    t.open[1] = true;
    t.instance[1] = 8;
    // With slots 0 and 1 both open the search over the assignable slots fails with -1.
    EXPECT_EQ(controller_slot_free(t, ASSIGNABLE_SLOTS), -1);  // a third controller is ignored
    // The instance number 7 stays in the table, so the open flag alone decides whether the slot
    // holds it and whether it is free again.
    t.open[0] = false;
    EXPECT_FALSE(controller_slot_holds(t, 7));  // a closed slot holds nothing
    EXPECT_EQ(controller_slot_free(t, ASSIGNABLE_SLOTS), 0);
}

} // namespace
