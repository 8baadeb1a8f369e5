// Two consoles end to end, each a bench in its own process, their serial units joined by two
// pipes and run in lockstep frame by frame: after each frame a console sends what its unit put
// on the line in that frame and takes the other's bytes of the same frame. Both boot the
// system program; A originates, B answers the device's call; they identify each other; A sends
// its second slot and B receives into its first; B's open line is left with Start, and B's game
// starts again: its title and the continue item's slot menu, driven by pads through the input
// port, load the received slot. The link driver's entry and tick run as built; the device's
// side of a call (the driver's H-interrupt service in the image) stands in as a line that
// connects. The slots are chosen in the system program's slot chooser with the pads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "game/game_routines.h"
#include "game/sysprog/link_bench.h"
#include "port/hook/port_game_hook.h"

using namespace sysprog_link_test;

namespace {


bool write_all(int fd, const void* p, size_t n)
{
    const char* c = static_cast<const char*>(p);
    while (n) {
        ssize_t k = ::write(fd, c, n);
        if (k <= 0)
            return false;
        c += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
bool read_all(int fd, void* p, size_t n)
{
    char* c = static_cast<char*>(p);
    while (n) {
        ssize_t k = ::read(fd, c, n);
        if (k <= 0)
            return false;
        c += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// This console's serial unit, its far end the other process.
struct PipeUnit : SerialUnitHook {
    int out = -1, in = -1;
    std::vector<uint8_t> sent;
    std::deque<uint8_t> received;
    // Bytes this console sent, counted, that the line loses (index into its whole stream).
    std::vector<size_t> lose;
    size_t count = 0;
    uint8_t read(uint32_t address) override
    {
        if (address == 0xA1001F)
            return received.empty() ? 0x00 : 0x02;
        if (address == 0xA1001D && !received.empty()) {
            uint8_t v = received.front();
            received.pop_front();
            return v;
        }
        return 0;
    }
    void write(uint32_t address, uint8_t value) override
    {
        if (address != 0xA1001B)
            return;
        size_t index = count++;
        for (size_t l : lose)
            if (l == index)
                return;
        sent.push_back(value);
    }
    // The frame's end: this side's bytes and done mark out, the other's in. False when the
    // other side has ended (or the pipe broke).
    bool frame_end(bool done, bool* other_done)
    {
        uint32_t head[2] = {done ? 1u : 0u, static_cast<uint32_t>(sent.size())};
        if (!write_all(out, head, sizeof head) || (!sent.empty() && !write_all(out, sent.data(), sent.size())))
            return false;
        sent.clear();
        uint32_t theirs[2];
        if (!read_all(in, theirs, sizeof theirs))
            return false;
        std::vector<uint8_t> bytes(theirs[1]);
        if (theirs[1] && !read_all(in, bytes.data(), bytes.size()))
            return false;
        received.insert(received.end(), bytes.begin(), bytes.end());
        *other_done = theirs[0] != 0;
        return true;
    }
};

// One console: the whole game's routines with the system program, its link driver and the
// protocol, the driver's code tables, and the device on the expansion port. No device answers
// on the port's data lines here (every sample reads $FF: no sense signal, the connection bit
// set), so the driver's own entry and tick run; the device's side of an operation lies in the
// driver's H-interrupt service, code of the image, which stands in below.
struct ConsoleBench {
    GuestBench bench;
    int resets = 0;
    int operations = 0; // operations the device carried out
    ConsoleBench()
    {
        EXPECT_TRUE(bench.use({register_game_routines}));
        link_test::write_tables(bench.rom());
        EXPECT_TRUE(bench.rom().be32(0x000004, 0x000224));
        EXPECT_TRUE(bench.rom().be8(0x0001C5, 0x30));
        port_reset();
        port_install();
        m68k_write16(0xC00004, 0x8174);
        m68k_write16(0xC00004, 0x8F02);
        bench.ram16(0xFF0040, 0xFFFF);
        // The H-interrupt routines of the image: the system program's own (the stub's target
        // from the link's start on) leaves nothing; the driver's service answers an operation
        // handed over (answer 1, originate 2) as a device that got its line: the result 1, the
        // link watched, the driver no longer busy.
        bench.stand_in(0x0FAC90, nullptr);
        bench.stand_in(0x0FDEF6, [this] {
            uint8_t operation = bench.peek8(0xFFFF2F);
            if (bench.peek16(0xFFFF0C) == 1 && (operation == 1 || operation == 2)) {
                bench.ram16(0xFFFF0E, 1);
                bench.ram8(0xFFFF34, 1);
                bench.ram16(0xFFFF0C, 0);
                operations += 1;
            }
        });
    }
    ~ConsoleBench()
    {
        serial_unit_hook = nullptr;
        port_reset();
    }
};

struct Console {
    bool sender;
    ConsoleBench lb;
    GuestBench& bench = lb.bench;
    PipeUnit unit;
    int frames = 0;
    int state12_frames = 0;
    int error_screens = 0;
    // At a resumed transfer: the error screen's art left its code table in the send buffer
    // (the first entry, code 0 of 1 bit: length 1, run 8, colour 1; the last, code 1110).
    bool table_in_buffer = false;
    bool pressed_start = false;
    std::vector<int> chooser_frames; // the frames in which the slot chooser was entered

    explicit Console(bool is_sender) : sender(is_sender)
    {
        serial_unit_hook = &unit;
        EXPECT_TRUE(sysprog_test::screen_data(bench, true));
        sysprog_test::battery_ram_on();
        EXPECT_TRUE(bench.rom().words(0x0FA1D4, {0x8004, 0x8174, 0x8238, 0x833C, 0x8407, 0x856C, 0x8600, 0x8700,
                                                 0x8800, 0x8900, 0x8A00, 0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x817C}));
        EXPECT_TRUE(bench.rom().words(0x0001C2, {0x4B56}));
        EXPECT_TRUE(bench.rom().bytes(0x0FB0CA, {0x00, 0x40, 0x80, 0x00}));
        EXPECT_TRUE(bench.rom().longs(0x0FBE8C, {0x200003, 0x205503, 0x20AA03}));
        EXPECT_TRUE(bench.rom().pattern(0x0FC1A6, 64, [](uint32_t i) { return 0x41 + i; }));
        EXPECT_TRUE(bench.rom().pattern(0x011C1A, 64, [](uint32_t i) { return 0x41 + i; }));
        machine.bus.port_ctrl[0] = machine.bus.port_ctrl[1] = 0x40;
        title_items();
        slot_items();
        EXPECT_TRUE(bench.observe_calls(0x0FC068, [this] { chooser_frames.push_back(frames); }));
        bench.count_calls(0x0FBE14);
        bench.observe_calls(0x0FBF74, [this] {
            table_in_buffer = bench.peek16(0xFF4400) == 0x0171 && bench.peek16(0xFF45DE) == 0x0474;
        });
    }
    // The slot chooser's item: one list item over the three slots, each line drawn by a routine
    // of the image (standing in: it draws nothing) and a handler that the choice only needs
    // non-zero.
    void slot_items()
    {
        EXPECT_TRUE(bench.rom().words(0x0FC0D4, {0x8000, 0x000F, 0x6000, 0x000F, 0x6100, 0xFFFF}));
        bench.stand_in(0x0F6000, nullptr);
    }
    // The title's item tables (four items, and five with a link device), continue first; each
    // item's text three characters.
    void title_items()
    {
        const uint32_t handlers[5] = {0x00603C, 0x006088, 0x0060EA, 0x005FDA, 0x006088};
        for (uint32_t table : {0x005F58u, 0x005F92u}) {
            uint32_t n = table == 0x005F58 ? 4 : 5;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t at = table + 14 * i;
                EXPECT_TRUE(bench.rom().bytes(at, {0x00, static_cast<uint8_t>(3 * i)}));
                EXPECT_TRUE(bench.rom().longs(at + 2, {0x0C0000 + 16 * i, handlers[i] == 0x005FDA ? 0x006004u : 0x006026u,
                                                       handlers[i]}));
            }
            EXPECT_TRUE(bench.rom().be16(table + 14 * n, 0xFFFF));
        }
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(bench.rom().bytes(0x0C0000 + 16 * i, {0x02, 0x01, 0x02, static_cast<uint8_t>(i)}));
        EXPECT_TRUE(bench.rom().bytes(0x0EF15E, {0x01, 0x07, 0x08}));
    }
    // Between two frames: the device's call and the player's choices.
    void script()
    {
        uint16_t sub = bench.peek16(0xFFC540);
        uint16_t state = bench.peek16(0xFFC402);
        if (state == 0x8004 && sub == 0x8010 && frames > 5) {
            if (sender) {
                bench.ram16(0xFFC540, 76); // originate
                bench.ram8(0xFF0051, 0);
            } else {
                bench.ram16(0xFFFF10, 1); // the device reports a call
            }
        }
        if (!sender && (sub & 0x7F) == 72)
            bench.ram16(0xFFFF10, 0);
        if (state == 0x8004 && sub == 0x8034) {
            bench.ram8(0xFFC545, sender ? 0 : 1);
            bench.ram8(0xFFC544, 0x80);
        }
        if ((state & 0x7FFF) == 12)
            state12_frames += 1;
        pad = 0;
        if (!sender && state == 0x8004 && sub == 0x8020 && !pressed_start && bench.peek8(0xFFC546) == 1) {
            pressed_start = true;
            pad = PAD_START;
        }
        // The player's slot, a few frames after the chooser came up: A sends its second (Down,
        // then A), B receives into its first (A).
        if (chooser_frames.size() == 1) {
            int k = frames - chooser_frames[0];
            if (sender && k == 6)
                pad = PAD_DOWN;
            if (k == 12)
                pad = PAD_A;
        }
    }
    uint16_t pad = 0;
    // Runs in lockstep until this side is done (B: back at the game's reset) or the other is.
    void run(int limit)
    {
        lb.bench.stand_in(0x000224, [this] {
            lb.resets += 1;
            m68k_regs.a[7] = 0xFFFFFF00;
            // The first start boots the system program, the one after it the game's title.
            request_tail_call(lb.resets == 1 ? 0x0FA020 : 0x005EAA);
        });
        bench.start(0);
        bool other_done = false;
        for (frames = 0; frames < limit; ++frames) {
            script();
            uint16_t p = pad;
            bench.run_frames(1, [p](int) { return std::pair<uint16_t, uint16_t>{p, 0}; });
            bool done = lb.resets >= 2;
            if (!unit.frame_end(done, &other_done) || done || other_done)
                break;
        }
        error_screens = bench.calls(0x0FBE14);
    }
};

struct Outcome {
    int b_frames = 0, b_state12 = 0, b_errors = 0, b_resets = 0, b_choosers = 0, b_operations = 0;
    std::vector<uint8_t> b_slot0, b_slot1;
    bool b_load_ok = false;
    int a_status = -1;
};

// B's game, started again at its title, continues the received campaign as a player would:
// A on the title's first item (continue), then A on the first slot of the save window's menu;
// each press a few frames after the menu came up, through the input port. The game's signature
// check and its load with the sums run; the screens after the load and the map loop stand in.
// True when the map loop was reached after the title's menu and one slot menu (a bad signature
// runs the slot menu again, a bad sum stops on the load's failure screen).
bool continue_from_title(Console& b)
{
    GuestBench& bench = b.bench;
    // The save window's frame: its art (one tile) and its map (27 x 12 words), and the art
    // decoder's bit masks.
    std::vector<uint16_t> masks;
    for (int j = 1; j <= 16; ++j)
        masks.push_back(static_cast<uint16_t>((1u << j) - 1));
    std::vector<uint8_t> stream;
    std::string error;
    if (!bench.rom().words(0x005D8A, masks) || !encode_art(std::vector<uint32_t>(8, 0x55555555), {}, &stream, &error) ||
        !bench.rom().bytes(0x0C6496, stream) || !encode_tilemap(std::vector<uint16_t>(27 * 12, 1), {}, &stream, &error) ||
        !bench.rom().bytes(0x0C6DF2, stream))
        return false;
    // The slot list: the work list's three entries, each drawn by the slot summary.
    if (!bench.rom().words(0x011D16, {0x8000, 0x0001, 0x1D22, 0x0001, 0x1DC6, 0xFFFF}))
        return false;
    for (uint32_t at : {0x00989Au, 0x008EBAu, 0x008CAAu, 0x008FB2u, 0x0126E4u, 0x009D90u, 0x008B1Au, 0x009F38u})
        bench.record_calls(at);
    int frame = 0, menus = 0, menu_frame = -1;
    for (uint32_t menu : {0x007D6Au, 0x007D64u})
        if (!bench.observe_calls(menu, [&] {
                menus += 1;
                menu_frame = frame;
            }))
            return false;
    if (!bench.count_calls(0x0119AA) || !bench.count_calls(0x011C66) || !bench.count_calls(0x011BE8))
        return false;
    uint32_t loaded = 0;
    if (!bench.observe_calls(0x011946, [&loaded] { loaded = m68k_regs.a[0]; }))
        return false;
    bool map_loop = false;
    bench.stand_in(0x00863E, [&map_loop] {
        map_loop = true;
        for (;;)
            korv_idle_poll_yield();
    });
    auto pads = [&](int) -> std::pair<uint16_t, uint16_t> {
        return {menu_frame >= 0 && frame == menu_frame + 8 ? uint16_t{PAD_A} : uint16_t{0}, 0};
    };
    for (frame = 0; frame < 900 && !map_loop; ++frame)
        bench.run_frames(1, pads);
    EXPECT_EQ(bench.calls(0x011C66), 1) << "the save window";
    EXPECT_EQ(bench.calls(0x0119AA), 1) << "the load with its sums";
    EXPECT_GE(bench.calls(0x011BE8), 1) << "the signature check";
    EXPECT_EQ(loaded, 0x200003u) << "the first slot, which received A's";
    return map_loop && menus == 2;
}

// The failed checks of the current test so far.
int failures()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        n += result->GetTestPartResult(i).failed();
    return n;
}

// A in a child process, B here. `lose` = indices of A's line bytes that the line drops.
Outcome exchange(const std::vector<size_t>& lose)
{
    Outcome r;
    int a_to_b[2], b_to_a[2];
    if (pipe(a_to_b) != 0 || pipe(b_to_a) != 0) {
        ADD_FAILURE() << "pipes";
        return r;
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // The parent's failures of earlier cases come along with the fork.
        const int failed_before = failures();
        close(a_to_b[0]);
        close(b_to_a[1]);
        int code = 0;
        {
            Console a(true);
            a.unit.out = a_to_b[1];
            a.unit.in = b_to_a[0];
            a.unit.lose = lose;
            std::vector<uint8_t> mine = saved_game(9), other = saved_game(44);
            write_slot(0x205503, mine);
            write_slot(0x200003, other);
            std::vector<uint8_t> before(0x10000);
            for (uint32_t i = 0; i < 0x10000; ++i)
                before[i] = m68k_read8(0x200000 + i);
            a.run(60000);
            for (uint32_t i = 0; i < 0x10000; ++i)
                if (m68k_read8(0x200000 + i) != before[i])
                    code |= 1; // A's battery RAM changed
            if (a.state12_frames < 10880)
                code |= 2;
            if (failures() > failed_before)
                code |= 4;
            if (a.error_screens > 0 && !a.table_in_buffer)
                code |= 8; // the resumed send did not find the art's table in its buffer
            if (a.chooser_frames.size() != 1)
                code |= 16;
            if (a.lb.operations != 1)
                code |= 32;
        }
        _exit(code);
    }
    close(a_to_b[1]);
    close(b_to_a[0]);
    {
        Console b(false);
        b.unit.out = b_to_a[1];
        b.unit.in = a_to_b[0];
        write_slot(0x200003, saved_game(200));
        write_slot(0x205503, saved_game(201));
        b.run(60000);
        close(b_to_a[1]);
        close(a_to_b[0]);
        r.b_frames = b.frames;
        r.b_state12 = b.state12_frames;
        r.b_errors = b.error_screens;
        r.b_resets = b.lb.resets;
        r.b_choosers = static_cast<int>(b.chooser_frames.size());
        r.b_operations = b.lb.operations;
        r.b_slot0 = slot(0x200003);
        r.b_slot1 = slot(0x205503);
        r.b_load_ok = continue_from_title(b);
    }
    int status = 0;
    waitpid(child, &status, 0);
    r.a_status = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    return r;
}

TEST(TwoConsoles, ASavedGameCrossesTheLinkAndTheGameLoadsIt)
{
    Outcome r = exchange({});
    EXPECT_EQ(r.a_status, 0) << "A: bit 0 battery RAM changed, bit 1 under 10,880 frames, bit 2 a failure, "
                                "bit 4 not one slot choice, bit 5 not one device operation";
    EXPECT_EQ(r.b_choosers, 1) << "B chose its slot once";
    EXPECT_EQ(r.b_operations, 1) << "B's driver handed the device one operation (the answer)";
    EXPECT_EQ(r.b_resets, 2) << "B left the open line through the game's reset";
    EXPECT_EQ(r.b_slot0, saved_game(9)) << "A's second slot, byte for byte, signature included";
    EXPECT_EQ(r.b_slot1, saved_game(201)) << "B's other slot untouched";
    EXPECT_GE(r.b_state12, 10880);
    EXPECT_EQ(r.b_errors, 0);
    EXPECT_TRUE(r.b_load_ok) << "the title's continue loads the received slot into the map loop";
}

// The first slot offset at which two slot images differ, for the message.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i]) {
            char text[64];
            std::snprintf(text, sizeof text, "first difference at $%04zX: $%02X, not $%02X", i, got[i], want[i]);
            return text;
        }
    return got.size() == want.size() ? "none" : "the sizes differ";
}

// One of A's line bytes lost: both sides show the link-error screen, whose art load writes the
// decoder's code table into A's send buffer ($FF4400-$FF45FF, slot offsets $400-$5FF); the
// transfer resumes 64 bytes before the last index A took. Early (the resume point below the
// table), in the middle and late in the transfer, B's slot is A's byte for byte and loads.
TEST(TwoConsoles, ALostByteResumesTheTransferAndTheSlotStillMatches)
{
    for (size_t lost : {size_t{834}, size_t{12000}, size_t{18000}}) {
        SCOPED_TRACE(testing::Message() << "A's line byte " << lost << " lost");
        Outcome r = exchange({lost});
        EXPECT_EQ(r.a_status, 0) << "A: bit 3 the resume found no art table in the send buffer";
        EXPECT_EQ(r.b_resets, 2);
        EXPECT_EQ(r.b_errors, 1) << "one link-error screen on B";
        EXPECT_EQ(first_difference(r.b_slot0, saved_game(9)), "none");
        EXPECT_EQ(r.b_slot1, saved_game(201)) << "B's other slot untouched";
        EXPECT_TRUE(r.b_load_ok);
    }
}

} // namespace
