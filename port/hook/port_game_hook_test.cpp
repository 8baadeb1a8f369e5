// The port game hook's cases on RAM and image fixtures of a fresh machine.
#include "port/hook/port_game_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "port/choices/port_choices.h"
#include "port/fastforward/auto_ff.h"
#include "port/hook/port_seams.h"
#include "port/restart/restart_point.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

// The quit text lies 8 * 4 + 16 = 48 bytes in, which is eight texts of n + 2 = 6 bytes. Change n
// here and the 6 in the tests' sums has to follow.
constexpr uint32_t TITLE_TABLE = 0x102000; // n = 4: eight texts of 6 bytes, then the quit text
constexpr uint32_t QUIT_TEXT = TITLE_TABLE + 8 * 4 + 16;
// The fixture addresses lie between $102000 and $200000 because the hook refuses pointers outside
// the patch area; PatchTextsAreCheckedAsAWhole tries the refused ones.
constexpr uint32_t OPTION_TABLE = 0x103000;
constexpr uint32_t OPTION_TEXT = 0x103100; // + 16 x index
constexpr uint32_t ZOOM_TEXT = 0x103200;
constexpr uint32_t LANGUAGE_ITEM = 0x103300;
constexpr uint32_t LANGUAGE_NAME = 0x103400; // + 16 x index

// Both SetUp and TearDown unset these, so a value from the developer's shell or from an earlier
// test cannot change a result. A test that sets a further variable needs it in this list, or the
// value lives on into the next test.
const char* const KV_VARIABLES[] = {"KV_SND_LOG",  "KV_FF_LOG", "KV_SCROLL_SKIP",    "KV_MAP_ZOOM",
                                    "KV_FRAME",    "KV_AUTO_FF", "KV_CAMPAIGN_START"};

// What the later parts' seams saw.
std::string calls;
int language_index = 0;
int languages = 0;
// Stands for the held state of the key, not for a press. The hook has to find the press itself by
// comparing one V-blank with the one before.
bool f9_down = false;
int modifier_down = 0; // a scancode held with F9, 0 = none
uint32_t heading_a0 = 0, heading_a1 = 0;
uint16_t heading_tile = 0;
// Starts at a value the tests neither store nor expect, so a heading_flag of 0 proves that the
// print ran and saw the 0 set by the hook.
uint8_t heading_flag = 0xAA;

// The space after each name lets a test compare a whole sequence, such as "language_apply print ",
// and so check the order of the calls as well as their presence.
void note(const char* what)
{
    calls += what;
    calls += ' ';
}

// The 68000 keeps its longs high byte first, so $00103000 goes in as 00 10 30 00. Writing straight
// into rom_image does not tell the hook anything: pointers it has already read stay cached until
// port_reset().
void rom_long(uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        rom_image[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// The mask turns a 68000 address into an index into the 64 KB of work RAM: $FFE420 becomes
// work_ram[$E420]. The result is a reference, so tests write through it too.
uint8_t& ram(uint32_t a) { return work_ram[a & 0xFFFF]; }
uint32_t ram_long(uint32_t a)
{
    return static_cast<uint32_t>(bench_ram_word(a)) << 16 | bench_ram_word(a + 2);
}

// Same field order as in RAM: a word and three longs, 2 + 4 + 4 + 4 = 14 bytes, which must stay
// equal to MENU_ENTRY_SIZE.
struct Entry {
    uint16_t row;
    uint32_t text, draw, handler;
};
// Writes the entries back to back from MENU_TABLE. Older entries behind the new end word stay in
// RAM, but readers that stop at the end word do not see them.
void put_entries(const std::vector<Entry>& entries)
{
    uint32_t at = MENU_TABLE;
    for (const Entry& e : entries) {
        bench_ram16(at, e.row);
        bench_ram32(at + 2, e.text);
        bench_ram32(at + 6, e.draw);
        bench_ram32(at + 10, e.handler);
        at += MENU_ENTRY_SIZE;
    }
    // The end word sits where the next entry's row would be. After eight entries that is
    // MENU_TABLE + 8 * 14 = $FFE490, so the table needs two bytes beyond its last entry.
    bench_ram16(at, 0xFFFF);
}
// Entries up to the end word (at most 9 read).
std::vector<Entry> entries()
{
    std::vector<Entry> out;
    // The limit is one more than MENU_MAX_ENTRIES: a table that has grown too long shows up as
    // nine entries, and a lost end word cannot make the loop run on through RAM.
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t at = MENU_TABLE + i * MENU_ENTRY_SIZE;
        if (bench_ram_word(at) == 0xFFFF)
            break;
        out.push_back({bench_ram_word(at), ram_long(at + 2), ram_long(at + 6), ram_long(at + 10)});
    }
    return out;
}
std::vector<uint16_t> rows()
{
    std::vector<uint16_t> out;
    for (const Entry& e : entries())
        out.push_back(e.row);
    return out;
}

// Takes the place of the game's text printer at $008166. It has to copy the registers and RAM at
// the moment of the call, because the hook puts the old values back before the test can look.
void heading_print()
{
    heading_a0 = m68k_regs.a[0];
    heading_a1 = m68k_regs.a[1];
    heading_tile = bench_ram_word(0xFFCD04);
    heading_flag = ram(0xFFCDA0);
    m68k_regs.d[3] = 0xDEAD; // the printer uses registers; the hook puts them back
    note("print");
}

// Gives each test a cleared machine, an own user directory and stubbed seams. The stubs live in
// file-level variables, so a test can call port_reset() halfway and still keep its languages, its
// keys and its call record.
class PortHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kv-hook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The choices file kv-port.ini is kept in this directory, so a test neither reads nor
        // overwrites the choices of the person running it.
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        for (const char* v : KV_VARIABLES)
            unsetenv(v);
        bench_reset();
        port_reset();
        // Puts the hooked addresses into the interpreter, which the first test checks. The stubs
        // below follow the resets and the install, so none of these three calls can replace them.
        port_install();
        calls.clear();
        language_index = 0;
        languages = 0;
        f9_down = false;
        modifier_down = 0;
        port_seams.language_init = [] { note("language_init"); };
        port_seams.language_count = [] { return languages; };
        port_seams.language_current = [] { return language_index; };
        port_seams.language_item_text = []() -> uint32_t { return LANGUAGE_ITEM; };
        port_seams.language_name_text = [](int i) -> uint32_t { return LANGUAGE_NAME + 16 * static_cast<uint32_t>(i); };
        port_seams.language_code = [](int i) { return i == 0 ? "en" : "de"; };
        // Keeps the new index, so that language_current reports it on the next press and the hook
        // can step on from there: with two languages 0, 1, 0.
        port_seams.language_apply = [](int i) {
            language_index = i;
            note("language_apply");
        };
        port_seams.language_repoint_ram = [] { note("repoint"); };
        port_seams.ram_recording_tick = [] { note("ram_rec"); };
        port_seams.video_rec_tick = [] { note("video_rec"); };
        // Flips the state as a real toggle would, so port_zoom.enabled shows the parity of the
        // presses while the note counts them.
        port_seams.zoom_map_toggle = [] {
            port_zoom.enabled = port_zoom.enabled > 0 ? 0 : 1;
            note("zoom_toggle");
        };
        port_seams.zoom_map_install = [] { note("zoom_install"); };
        port_seams.camo_frame_install = [] { note("camo_install"); };
        // Scancode 66 is F9. The second test on modifier_down is needed because 0 means no
        // modifier: without it a query for scancode 0 would answer as held.
        port_host.key_down = [](int scancode) {
            return (scancode == 66 && f9_down) || (scancode == modifier_down && modifier_down != 0);
        };
        port_host.request_quit = [] { note("quit"); };
        // Battery RAM covers $200000-$20FFFF without gaps, so a bus write to $20FFF9 lands in
        // sram[0xFFF9]. The layout letter checks rely on that mapping.
        BusState& bus = machine.bus;
        bus.sram_present = 1;
        bus.sram_enabled = 1;
        bus.sram_start = 0x200000;
        bus.sram_end = 0x20FFFF;
        bus.sram_size = 0x10000;
    }
    // The seams, host functions, glue entries and interpreter hooks are global to the test
    // program. They go back to their defaults here, so that other suites in the same run do not
    // call into this fixture's stubs.
    void TearDown() override
    {
        for (const char* v : KV_VARIABLES)
            unsetenv(v);
        unsetenv("GENESIS_USER_DIR");
        port_seams_defaults();
        port_host_defaults();
        port_reset();
        glue_entries_defaults();
        interp_set_hooks(nullptr, 0, nullptr);
        std::filesystem::remove_all(dir_);
    }

    // The long at $101FF4 is where the hook looks for the table. Each text starts with n = 4, and
    // the quit text follows the eighth one.
    static void title_table()
    {
        rom_long(0x101FF4, TITLE_TABLE);
        for (uint32_t i = 0; i < 8; ++i)
            rom_image[TITLE_TABLE + 6 * i] = 4;
        rom_image[QUIT_TEXT] = 4;
    }
    // The long at $101FEC points to a table of six pointers. Texts 0 and 1 name the two option
    // items; text 4 serves as the value text for enemy_battles = 2.
    static void option_texts()
    {
        rom_long(0x101FEC, OPTION_TABLE);
        for (uint32_t i = 0; i < 6; ++i)
            rom_long(OPTION_TABLE + 4 * i, OPTION_TEXT + 16 * i);
    }
    // Captures what a single hook call writes to stderr, so a test can compare the complete
    // output. An expected "" therefore also proves that the call logged nothing.
    static std::string hook_log(uint32_t pc, uint32_t* answer = nullptr)
    {
        testing::internal::CaptureStderr();
        uint32_t r = port_game_hook(pc);
        if (answer)
            *answer = r;
        return testing::internal::GetCapturedStderr();
    }
    std::string dir_;
};

TEST_F(PortHookTest, TableIsSortedAndInstalledInTheInterpreter)
{
    EXPECT_TRUE(std::is_sorted(std::begin(PORT_HOOKED_PCS), std::end(PORT_HOOKED_PCS)));
    // adjacent_find() sees equal neighbours only, so it proves the absence of duplicates just
    // because the line above has shown the table to be sorted.
    EXPECT_EQ(std::adjacent_find(std::begin(PORT_HOOKED_PCS), std::end(PORT_HOOKED_PCS)), std::end(PORT_HOOKED_PCS));
    for (uint32_t pc : PORT_HOOKED_PCS) {
        EXPECT_TRUE(interp_is_hooked(pc)) << std::hex << pc;
        // No two hooked addresses are 2 bytes apart at present. If a new one is added right behind
        // another, this check fails although the table is correct.
        EXPECT_FALSE(interp_is_hooked(pc + 2)) << std::hex << pc + 2;
    }
}

TEST_F(PortHookTest, AddressOutsideTheTableChangesNothing)
{
    title_table();
    option_texts();
    // The varied pattern makes stray writes show: in a cleared RAM a wrongly stored 0 would go
    // unnoticed in the comparison below.
    for (uint32_t i = 0; i < WORK_RAM_SIZE; ++i)
        work_ram[i] = static_cast<uint8_t>(i * 13);
    M68kRegisterFile regs = m68k_regs;
    std::vector<uint8_t> before(work_ram, work_ram + WORK_RAM_SIZE);
    // Chosen at the edges: zero, two bytes before the first table address, two bytes behind three
    // others including the last one, and the top of the 24-bit address space.
    for (uint32_t pc : {0x000000u, 0x002CC0u, 0x005AC8u, 0x0125E6u, 0x01405Cu, 0xFFFFFFu}) {
        EXPECT_EQ(hook_log(pc), "");
        EXPECT_EQ(port_game_hook(pc), 0u);
    }
    EXPECT_EQ(std::memcmp(before.data(), work_ram, WORK_RAM_SIZE), 0);
    EXPECT_EQ(std::memcmp(&regs, &m68k_regs, sizeof regs), 0);
    EXPECT_EQ(calls, "");
}

// With restart_pc at 0 there is nothing to go back to, so these four addresses must answer 0,
// leave the stack pointer alone and keep a waiting soft reset request.
TEST_F(PortHookTest, RestartCasesWithoutARestartPointGoOn)
{
    m68k_regs.a[7] = 0xFFFFFE10;
    for (uint32_t pc : {0x006850u, 0x0118ECu, 0x011940u, 0x005AC6u}) {
        restart_point.pending_soft_reset = 1;
        uint32_t answer = 9;
        EXPECT_EQ(hook_log(pc, &answer), "") << std::hex << pc;
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(restart_point.restart_pc, 0u);
        EXPECT_EQ(m68k_regs.a[7], 0xFFFFFE10u);
    }
    EXPECT_EQ(restart_point.pending_soft_reset, 1u) << "a request made while not armed stays pending";
}

// The frame step is skipped while a scroll is under way, the map is showing and the last line
// callback is at most 40 frames old; 40 and 41 test that limit. KV_SCROLL_SKIP turns this off with
// "0" alone, so "x" leaves it on.
TEST_F(PortHookTest, ScrollSkipAtTheFrameStep)
{
    struct Case {
        const char* what;
        const char* env; // KV_SCROLL_SKIP, null unset
        uint32_t before, after; // scroll hooks run before the frame step (0: none)
        int32_t showing;
        uint32_t frames_since;
        uint32_t answer;
    };
    const Case cases[] = {
        {"cursor scroll", nullptr, 0x008856, 0, 1, 0, 1},
        {"auto-scroll", nullptr, 0x0090BE, 0, 1, 40, 1},
        {"line callback too long ago", nullptr, 0x008856, 0, 1, 41, 0},
        {"map not shown", nullptr, 0x008856, 0, 0, 0, 0},
        {"scroll ended", nullptr, 0x008856, 0x008866, 1, 0, 0},
        {"auto-scroll ended", nullptr, 0x0090BE, 0x0090CE, 1, 0, 0},
        {"switched off", "0", 0x008856, 0, 1, 0, 0},
        {"other value", "x", 0x008856, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The rows share global state. Without the reset a scroll begun in one row, the variable's
        // value or the view copied by an earlier row could reach the next one, and the check for
        // view_column 0 would find 12.
        port_reset();
        if (c.env)
            setenv("KV_SCROLL_SKIP", c.env, 1);
        else
            unsetenv("KV_SCROLL_SKIP");
        port_zoom.showing = c.showing;
        port_zoom.frames_since_line_callback = c.frames_since;
        port_game_hook(c.before);
        if (c.after)
            port_game_hook(c.after);
        ram(0xFFCD20) = 12;
        ram(0xFFCD21) = 9;
        // The fine offsets are signed words: $FFFC has to arrive as -4, not as 65532. The column
        // and row next to them are single bytes.
        bench_ram16(0xFFCD14, 0xFFFC);
        bench_ram16(0xFFCD16, 0x0003);
        EXPECT_EQ(port_game_hook(0x01405A), c.answer) << c.what;
        if (c.answer == 0) {
            EXPECT_EQ(port_zoom.view_column, 12) << c.what;
            EXPECT_EQ(port_zoom.view_row, 9) << c.what;
            EXPECT_EQ(port_zoom.view_fine_x, -4) << c.what;
            EXPECT_EQ(port_zoom.view_fine_y, 3) << c.what;
        } else {
            EXPECT_EQ(port_zoom.view_column, 0) << "a skipped frame step copies no view, " << c.what;
        }
    }
}

// A code $90-$DF gives way when the mailbox holds an unread code that is neither 0 nor itself in
// $90-$DF. So $A0 replaces $90 but not $E0. Codes outside that range, such as $8F and $E0, go
// through whatever is pending.
TEST_F(PortHookTest, SoundMailboxGuard)
{
    struct Case {
        uint8_t code, pending;
        bool dropped;
    };
    const Case cases[] = {
        {0x90, 0x00, false}, {0x90, 0x01, true}, {0xDF, 0x8F, true}, {0xA0, 0x90, false}, {0xA0, 0xDF, false},
        {0xA0, 0xE0, true},  {0xA0, 0xFF, true}, {0x8F, 0x05, false}, {0xE0, 0x05, false},
    };
    for (const Case& c : cases) {
        m68k_poke8(0xA01C0A, c.pending);
        m68k_poke8(0xA01C18, 0x33);
        // The upper three bytes are filled to show that the hook exchanges the low byte of D0 and
        // nothing else.
        m68k_regs.d[0] = 0x12345600u | c.code;
        std::string log = hook_log(0x00857E);
        // Read between the two hook calls, this is the value the game's own write would put in the
        // mailbox. A drop works by letting that write happen with the pending code; $008584 then
        // gives the caller its D0 back.
        uint32_t written = m68k_regs.d[0];
        port_game_hook(0x008584);
        if (c.dropped) {
            char line[80];
            std::snprintf(line, sizeof line, "[KVS] Sound $%02X dropped: $%02X not read yet\n", c.code, c.pending);
            EXPECT_EQ(log, line);
            EXPECT_EQ(written, 0x12345600u | c.pending) << "the pending code is written back";
        } else {
            EXPECT_EQ(log, "");
            EXPECT_EQ(written, 0x12345600u | c.code);
        }
        EXPECT_EQ(m68k_regs.d[0], 0x12345600u | c.code) << "D0 after the write";
        EXPECT_EQ(m68k_peek8(0xA01C18), 0x33);
    }
    // A stop always reaches the driver.
    m68k_poke8(0xA01C0A, 0x91);
    m68k_regs.d[0] = 0xE1;
    // The line still shows priority $33 because it is built before the hook clears that byte. The
    // check below finds the 0, while D0 keeps $E1 so that the stop overwrites the pending $91.
    EXPECT_EQ(hook_log(0x00857E), "[KVS] Sound stop $E1 (driver: pending $91, priority $33)\n");
    EXPECT_EQ(m68k_regs.d[0], 0xE1u);
    EXPECT_EQ(m68k_peek8(0xA01C18), 0);
}

// The caller is the return address on top of the stack minus 4: $A10A gives $00A106. The 68000 has
// 24 address lines, so A7 = $FFFFFE00 and the bench address $FFFE00 are the same place.
TEST_F(PortHookTest, SoundLogNamesTheCaller)
{
    setenv("KV_SND_LOG", "1", 1);
    m68k_poke8(0xA01C0A, 0x00);
    m68k_poke8(0xA01C18, 0x02);
    m68k_regs.a[7] = 0xFFFFFE00;
    bench_ram32(0xFFFE00, 0x0000A10A);
    m68k_regs.d[0] = 0xE1;
    EXPECT_EQ(hook_log(0x00857E), "[KVS] Sound $E1 from $00A106 (driver: pending $00, priority $02)\n");
}

// An insert moves the later entries one place down the table and adds 2 to their rows: rows 2 and
// 4 become 4 and 6. The new entry gets the title menu's draw routine $006026 and handler $005FDA.
TEST_F(PortHookTest, InsertEntryMovesTheRestDown)
{
    put_entries({{0, 0xE0000, 1, 2}, {2, 0xE0010, 1, 2}, {4, 0xE0020, 1, 2}});
    EXPECT_TRUE(title_menu_insert_entry(1, 2, 0x104000));
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0, 2, 4, 6}));
    std::vector<Entry> e = entries();
    EXPECT_EQ(e[1].text, 0x104000u);
    EXPECT_EQ(e[1].draw, 0x006026u);
    EXPECT_EQ(e[1].handler, 0x005FDAu);
    EXPECT_EQ(e[2].text, 0xE0010u);
    EXPECT_EQ(e[3].text, 0xE0020u);
    // With four entries index 4 is the end word itself, so this appends and the end word moves on.
    // Index 6 below would leave a gap behind the fifth entry and is refused.
    title_menu_insert_entry(4, 10, 0x104010); // at the end word
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0, 2, 4, 6, 10}));
    EXPECT_FALSE(title_menu_insert_entry(6, 12, 0x104020)); // beyond the end word
    EXPECT_EQ(entries().size(), 5u);
    put_entries({{0, 1, 1, 1}, {2, 1, 1, 1}, {4, 1, 1, 1}, {6, 1, 1, 1}, {8, 1, 1, 1}, {10, 1, 1, 1}, {12, 1, 1, 1},
                 {14, 1, 1, 1}});
    EXPECT_FALSE(title_menu_insert_entry(0, 0, 0x104000));
    EXPECT_EQ(entries().size(), 8u) << "a full table takes no entry";
    EXPECT_EQ(entries()[0].text, 1u);
}

// The two items go behind the game's four. $FFCD31 holds the index of the last item, hence 5 for
// six entries. The hook knows its own entry by a text pointer into the campaign-start table, which
// keeps a second call from adding it twice.
TEST_F(PortHookTest, TitleMenuGetsItsItemsOnce)
{
    title_table();
    put_entries({{0, 0xE0000, 0x6026, 0x5000}, {2, 0xE0010, 0x6026, 0x5000}, {4, 0xE0020, 0x6026, 0x5000},
                 {6, 0xE0030, 0x6026, 0x5000}});
    port_game_hook(0x005F4C);
    std::vector<Entry> e = entries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[4].row, 8);
    EXPECT_EQ(e[4].text, TITLE_TABLE) << "choice 0 without a stored choice";
    EXPECT_EQ(e[5].row, 10);
    EXPECT_EQ(e[5].text, QUIT_TEXT);
    EXPECT_EQ(ram(0xFFCD31), 5);
    // Leaving to the title again finds the entry.
    port_game_hook(0x005F4C);
    EXPECT_EQ(entries().size(), 6u);
    MenuFind f = title_menu_find_campaign_entry();
    EXPECT_TRUE(f.found);
    // Entry 4 starts 4 * 14 = 56 bytes into the table, at $FFE458.
    EXPECT_EQ(f.entry, MENU_TABLE + 4 * MENU_ENTRY_SIZE);
}

TEST_F(PortHookTest, TitleMenuWithoutQuitTextOrTable)
{
    title_table();
    // A first byte of 19 makes the quit text invalid but not the table, so the campaign-start item
    // still appears and the last index becomes 4 instead of 5.
    rom_image[QUIT_TEXT] = 19; // not a text
    put_entries({{0, 0xE0000, 0, 0}});
    ram(0xFFCD31) = 0x33;
    port_game_hook(0x005F4C);
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0}));
    EXPECT_EQ(ram(0xFFCD31), 0x33) << "a menu without the item keeps its cursor range";
    put_entries({{0, 0xE0000, 0, 0}, {2, 0xE0010, 0, 0}, {4, 0xE0020, 0, 0}, {6, 0xE0030, 0, 0}});
    port_game_hook(0x005F4C);
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0, 2, 4, 6, 8}));
    EXPECT_EQ(ram(0xFFCD31), 4);
    // The table address is cached after the first use. Without this reset the hook would go on
    // using the good pointer and the bad one below would not be tested.
    port_reset();
    rom_long(0x101FF4, 0x101000); // below the patch area
    put_entries({{0, 0xE0000, 0, 0}, {2, 0xE0010, 0, 0}, {4, 0xE0020, 0, 0}, {6, 0xE0030, 0, 0}});
    port_game_hook(0x005F4C);
    EXPECT_EQ(entries().size(), 4u);
}

TEST_F(PortHookTest, CampaignStartItemStepsThroughEightChoices)
{
    title_table();
    port_ini_set("campaign_start", "1944");
    // Drops the choices held in memory, so the next read comes from the file. That way the test
    // covers the stored form as well as the value just set.
    port_ini_reset();
    put_entries({{0, 0xE0000, 0, 0}, {2, 0xE0010, 0, 0}, {4, 0xE0020, 0, 0}, {6, 0xE0030, 0, 0}});
    port_game_hook(0x005F4C);
    EXPECT_EQ(entries()[4].text, TITLE_TABLE + 5 * 6) << "the stored year 1944 is choice 5";
    machine.bus.sram[0xFFF9] = 'A';
    machine.bus.sram[0xFFFB] = 'B';
    ram(0xFFCDE7) = 0;
    for (int step = 1; step <= 8; ++step) {
        m68k_regs.a[1] = entries()[4].text;
        std::string log = hook_log(0x005FDA);
        // Choices run 0-7 for 1939-1946 and wrap round: from 5, step 1 gives 6 (1945) and step 3
        // gives (5 + 3) % 8 = 0 (1939).
        int choice = (5 + step) % 8;
        EXPECT_EQ(log, "[KVS] Campaign start year: " + std::to_string(1939 + choice) + "\n");
        EXPECT_EQ(entries()[4].text, TITLE_TABLE + 6 * static_cast<uint32_t>(choice));
        EXPECT_EQ(ram(0xFFCDE7), step % 2) << "the layout bit the game toggles back";
        // The game's handler stores its layout letters; the hook puts the kept ones back.
        m68k_write8(0x20FFF9, 'X');
        m68k_write8(0x20FFFB, 'Y');
        // The handler has two ends, one for each layout. Odd steps leave by $005FF2 and even steps
        // by $006000, and the kept letters must come back on both.
        port_game_hook(step % 2 ? 0x005FF2 : 0x006000);
        EXPECT_EQ(machine.bus.sram[0xFFF9], 'A');
        EXPECT_EQ(machine.bus.sram[0xFFFB], 'B');
        port_ini_reset();
        EXPECT_STREQ(port_ini_get("campaign_start"), std::to_string(1939 + choice).c_str());
    }
    EXPECT_EQ(campaign_start_choice(), 5);
    // Eight steps from choice 0 come back to 0, stored as 1939.
    port_reset();
    port_ini_set("campaign_start", "1939");
    port_ini_reset();
    title_table();
    put_entries({{0, 0xE0000, 0, 0}, {2, 0xE0010, 0, 0}, {4, 0xE0020, 0, 0}, {6, 0xE0030, 0, 0}});
    port_game_hook(0x005F4C);
    for (int step = 0; step < 8; ++step) {
        // A1 stays on the first text although the entry's text moves on with each step. The choice
        // still advances, so the next year comes from the stored choice and A1 only tells which
        // item was pressed.
        m68k_regs.a[1] = TITLE_TABLE + 2; // inside a campaign-start text counts too
        hook_log(0x005FDA);
        port_game_hook(0x005FF2);
    }
    EXPECT_EQ(campaign_start_choice(), 0);
    port_ini_reset();
    EXPECT_STREQ(port_ini_get("campaign_start"), "1939");
}

TEST_F(PortHookTest, QuitItemAndOtherItems)
{
    title_table();
    m68k_regs.a[1] = QUIT_TEXT;
    EXPECT_EQ(hook_log(0x005FDA), "[KVS] Title menu: quit\n");
    EXPECT_EQ(calls, "quit ");
    // The quit item passes through the game's layout handler like the campaign item, so the layout
    // letters must be restored here too. The flag stays set until one of the handler's ends clears
    // it.
    EXPECT_EQ(port_hook_state.layout_restore, 1u);
    port_game_hook(0x006000);
    EXPECT_EQ(port_hook_state.layout_restore, 0u);
    calls.clear();
    ram(0xFFCDE7) = 0;
    m68k_regs.a[1] = 0xE0000; // one of the game's own items
    EXPECT_EQ(hook_log(0x005FDA), "");
    EXPECT_EQ(ram(0xFFCDE7), 0);
    EXPECT_EQ(port_hook_state.layout_restore, 0u);
    EXPECT_EQ(calls, "");
}

// A stored year other than 1939 wins over KV_CAMPAIGN_START and means January 1. With 1939, choice
// 0, the variable decides. A year outside 1939-1946 counts as no choice. The date is written just
// when $FFCC38 is 0 and $FFCDC3 is not.
TEST_F(PortHookTest, CampaignStartDate)
{
    struct Case {
        const char* env;       // KV_CAMPAIGN_START, null unset
        const char* choice;    // campaign_start in the choices file, null none
        uint8_t restart, fresh; // $FFCC38, $FFCDC3
        int y, m, d;           // stored date, y = 0: unchanged
        const char* log;
    };
    const Case cases[] = {
        {"41.6.22", nullptr, 0, 1, 41, 6, 22,
         "[KVS] Campaign start date: 41.6.22 (KV_CAMPAIGN_START)\n[KVS] Campaign: first map starts on 41.6.22\n"},
        {"41.2.28", nullptr, 0, 1, 41, 2, 28, nullptr},
        {"44.2.29", nullptr, 0, 1, 44, 2, 29, nullptr},
        {"41.2.29", nullptr, 0, 1, 0, 0, 0, "[KVS] KV_CAMPAIGN_START: expected YY.M.D (year 39-99)\n"},
        {"38.1.1", nullptr, 0, 1, 0, 0, 0, "[KVS] KV_CAMPAIGN_START: expected YY.M.D (year 39-99)\n"},
        {"40.13.1", nullptr, 0, 1, 0, 0, 0, nullptr},
        {"40.4.31", nullptr, 0, 1, 0, 0, 0, nullptr},
        {"40.1.1x", nullptr, 0, 1, 0, 0, 0, nullptr},
        {"40.1", nullptr, 0, 1, 0, 0, 0, nullptr},
        {"4000000000000.1.1", nullptr, 0, 1, 0, 0, 0, nullptr},
        {nullptr, "1942", 0, 1, 42, 1, 1, "[KVS] Campaign: first map starts on 42.1.1\n"},
        {"41.6.22", "1943", 0, 1, 43, 1, 1, nullptr},
        {"41.6.22", "1939", 0, 1, 41, 6, 22, nullptr},
        {nullptr, "1947", 0, 1, 0, 0, 0, ""},
        {"41.6.22", nullptr, 1, 1, 0, 0, 0, nullptr},
        {"41.6.22", nullptr, 0, 0, 0, 0, 0, nullptr},
        {nullptr, nullptr, 0, 1, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        port_reset();
        std::filesystem::remove(dir_ + "/kv-port.ini");
        if (c.choice) {
            port_ini_set("campaign_start", c.choice);
            port_ini_reset();
        }
        if (c.env)
            setenv("KV_CAMPAIGN_START", c.env, 1);
        else
            unsetenv("KV_CAMPAIGN_START");
        // $77 is 119, neither a month, a day nor an accepted year, so a date the hook has written
        // cannot be mistaken for an untouched one.
        ram(0xFFCC14) = 0x77;
        ram(0xFFCC15) = 0x77;
        ram(0xFFCC16) = 0x77;
        ram(0xFFCC38) = c.restart;
        ram(0xFFCDC3) = c.fresh;
        std::string log = hook_log(0x0064B8);
        std::string what = std::string(c.env ? c.env : "-") + " / " + (c.choice ? c.choice : "-");
        // Row values use the game's two-digit year, and 0 marks the rows in which the date must
        // stay as it was. Leap years follow 19YY: 44.2.29 is taken, 41.2.29 refused.
        if (c.y) {
            EXPECT_EQ(ram(0xFFCC14), c.y) << what;
            EXPECT_EQ(ram(0xFFCC15), c.m) << what;
            EXPECT_EQ(ram(0xFFCC16), c.d) << what;
        } else {
            EXPECT_EQ(ram(0xFFCC14), 0x77) << what;
            EXPECT_EQ(ram(0xFFCC16), 0x77) << what;
        }
        if (c.log) {
            EXPECT_EQ(log, c.log) << what;
        }
        // The variable is read once: the second entry logs no date line of its own.
        std::string again = hook_log(0x00650E);
        EXPECT_EQ(again.find("KV_CAMPAIGN_START"), std::string::npos) << what;
    }
}

TEST_F(PortHookTest, PatchTextsAreCheckedAsAWhole)
{
    option_texts();
    EXPECT_EQ(patch_rom_option_texts(0), OPTION_TEXT);
    EXPECT_EQ(patch_rom_option_texts(5), OPTION_TEXT + 80);
    port_reset();
    // This is the fourth of six pointers, at 3 * 4 = 12 bytes. A single bad one voids the whole
    // table, so texts 0 and 4 answer 0 although their own pointers are good.
    rom_long(OPTION_TABLE + 12, 0x0EF000); // one pointer outside the patch area
    EXPECT_EQ(patch_rom_option_texts(0), 0u);
    EXPECT_EQ(patch_rom_option_texts(4), 0u);
    port_reset();
    option_texts();
    // Six pointers take 24 bytes, and $1FFFEA + 24 = $200002 is two bytes past the end of the
    // area. The start alone would pass, so the length has to be checked as well.
    rom_long(0x101FEC, 0x1FFFEA); // the table would run past the area
    EXPECT_EQ(patch_rom_option_texts(0), 0u);
    rom_long(0x101FF0, 0x200000);
    EXPECT_EQ(patch_rom_zoom_text(), 0u);
    EXPECT_EQ(title_table_entry_size(), 0u);
    EXPECT_EQ(title_quit_text(), 0u);
}

// The fifth settings dialog: the game's five entries, 3 rows apart.
void settings_entries_fixture()
{
    // The entries with texts $E1040 and $E1050 are there to be replaced or cut off: they survive
    // just in the unchanged layout, where the hook leaves the dialog alone.
    put_entries({{0, 0xE1000, 0x12590, 0x12600}, {3, 0xE1010, 0x12590, 0x12600}, {6, 0xE1020, 0x12590, 0x12600},
                 {9, 0xE1030, 0x12590, 0x12600}, {12, 0xE1040, 0x12590, 0x12600}, {15, 0xE1050, 0x12590, 0x12600}});
}

// The zoom text decides whether the dialog changes at all. The language item needs languages, and
// the two option items need both their texts and the languages, which is why the "short" row shows
// none of them despite valid option texts.
TEST_F(PortHookTest, SettingsDialogLayouts)
{
    struct Case {
        const char* what;
        bool options, zoom;
        int langs;
        uint32_t a1_shift;
        uint8_t last_item, cursor_byte;
        std::vector<uint16_t> rows;
        std::vector<uint32_t> texts;
    };
    const std::vector<Case> cases = {
        {"full", true, true, 2, 0x180, 7, 4, {0, 3, 6, 9, 12, 15, 18, 21},
         {0xE1000, OPTION_TEXT, OPTION_TEXT + 16, 0xE1010, 0xE1020, 0xE1030, ZOOM_TEXT, LANGUAGE_ITEM}},
        {"short with languages", false, true, 2, 0x180, 5, 8, {0, 3, 6, 9, 12, 15},
         {0xE1000, 0xE1010, 0xE1020, 0xE1030, ZOOM_TEXT, LANGUAGE_ITEM}},
        {"short", true, true, 0, 0, 4, 0x55, {0, 3, 6, 9, 12}, {0xE1000, 0xE1010, 0xE1020, 0xE1030, ZOOM_TEXT}},
        {"unchanged", true, false, 2, 0, 0x55, 0x55, {0, 3, 6, 9, 12, 15},
         {0xE1000, 0xE1010, 0xE1020, 0xE1030, 0xE1040, 0xE1050}},
    };
    for (const Case& c : cases) {
        port_reset();
        // Clears the pointers at $101FEC-$101FFF, since the image outlives a row and the texts of
        // the previous layout would otherwise still be found.
        std::memset(rom_image + 0x101FEC, 0, 20);
        if (c.options)
            option_texts();
        if (c.zoom)
            rom_long(0x101FF0, ZOOM_TEXT);
        languages = c.langs;
        ram(0xFFCD31) = 0x55;
        ram(0xFFCD35) = 0x55;
        for (uint32_t pc : {0x0124A4u, 0x0124C4u}) {
            m68k_regs.a[1] = 0xFF8500;
            port_game_hook(pc);
            EXPECT_EQ(m68k_regs.a[1], 0xFF8500 - c.a1_shift) << c.what;
        }
        settings_entries_fixture();
        port_game_hook(0x0124DC);
        port_game_hook(0x0124FC);
        EXPECT_EQ(ram(0xFFCD31), c.last_item) << c.what;
        EXPECT_EQ(ram(0xFFCD35), c.cursor_byte) << c.what;
        EXPECT_EQ(rows(), c.rows) << c.what;
        std::vector<uint32_t> texts;
        for (const Entry& e : entries())
            texts.push_back(e.text);
        EXPECT_EQ(texts, c.texts) << c.what;
        // The port's items share one draw routine and one handler, and both addresses are
        // themselves hooked. That is how drawing or choosing such an item gets back to the hook.
        for (const Entry& e : entries())
            if (e.text == ZOOM_TEXT || e.text == LANGUAGE_ITEM || e.text == OPTION_TEXT) {
                EXPECT_EQ(e.draw, 0x01259Eu) << c.what;
                EXPECT_EQ(e.handler, 0x0125E4u) << c.what;
            }
    }
}

TEST_F(PortHookTest, SettingsWindowExtendCopiesTheFrameRows)
{
    // Row r, column k of the plane-A buffer holds r * 64 + k.
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t k = 0; k < 64; ++k)
            bench_ram16(0xFF8000 + r * 128 + k * 2, static_cast<uint16_t>(r * 64 + k));
    settings_window_extend(3, 2); // bottom edge row 19 moves to 25; rows 19-24 copy row 10
    auto cell = [](uint32_t r, uint32_t k) { return bench_ram_word(0xFF8000 + r * 128 + k * 2); };
    // The value tells where a cell came from: 19 * 64 + 5 = 1221 is row 19, column 5. The bottom
    // edge has to be copied to row 25 before row 19 is overwritten with row 10, or the edge would
    // be lost.
    EXPECT_EQ(cell(25, 5), 19 * 64 + 5);
    EXPECT_EQ(cell(25, 34), 19 * 64 + 34);
    EXPECT_EQ(cell(25, 35), 25 * 64 + 35) << "column 35 is outside the frame";
    for (uint32_t r = 19; r <= 24; ++r) {
        EXPECT_EQ(cell(r, 5), 10 * 64 + 5) << r;
        EXPECT_EQ(cell(r, 34), 10 * 64 + 34) << r;
        EXPECT_EQ(cell(r, 4), r * 64 + 4) << r;
    }
    EXPECT_EQ(cell(26, 5), 26 * 64 + 5);
}

TEST_F(PortHookTest, FullLayoutMovesTheWindowTextsUp)
{
    option_texts();
    rom_long(0x101FF0, ZOOM_TEXT);
    languages = 2;
    // Fills 32 rows of 128 bytes with their own row number, so a byte read later names the row it
    // came from.
    for (uint32_t i = 0; i < 0x1000; ++i)
        ram(0xFF8000 + i) = static_cast<uint8_t>(i / 128);
    port_game_hook(0x0124DC);
    EXPECT_EQ(ram(0xFF8000), 2) << "row 2 moved to row 0";
    EXPECT_EQ(ram(0xFF817F), 4) << "the second copy starts at row 3";
    EXPECT_EQ(ram(0xFF8180), 7) << "row 7 moved to row 3";
    // Offset $7FF is the end of row 15 and holds 19. The rows from 3 on therefore move up by four,
    // while rows 0-2 take theirs from two rows below.
    EXPECT_EQ(ram(0xFF87FF), 19);
}

// The game draws its on/off value from $FFCC1E. For an on/off item of the port the hook lends that
// byte its own value during the draw and then puts it back. Items with more than two values get
// another text in A0 instead.
TEST_F(PortHookTest, PortItemsLeaveTheGamesSettingAlone)
{
    option_texts();
    rom_long(0x101FF0, ZOOM_TEXT);
    languages = 2;
    auto_ff_settings();
    struct Case {
        uint32_t text;
        uint8_t shown;    // $FFCC1E while the value is drawn
        uint32_t a0_after; // A0 after the draw, 0: unchanged
    };
    port_zoom.enabled = 1;
    auto_ff.fast_enemy_turn = 0;
    auto_ff.enemy_battles = 2;
    language_index = 1;
    const Case cases[] = {
        {ZOOM_TEXT, 1, 0},
        {OPTION_TEXT, 0, 0},
        {OPTION_TEXT + 16, 0x5A, OPTION_TEXT + 16 * 4},
        {LANGUAGE_ITEM, 0x5A, LANGUAGE_NAME + 16},
        {0xE1000, 0x5A, 0},
    };
    for (const Case& c : cases) {
        // $5A is neither on nor off, so both the exchange to 0 or 1 and the return to the old
        // value can be seen.
        ram(0xFFCC1E) = 0x5A;
        m68k_regs.a[0] = c.text;
        port_game_hook(0x01259E);
        port_game_hook(0x0125AA);
        EXPECT_EQ(ram(0xFFCC1E), c.shown) << std::hex << c.text;
        port_game_hook(0x0125B6);
        EXPECT_EQ(ram(0xFFCC1E), 0x5A) << std::hex << c.text;
        EXPECT_EQ(m68k_regs.a[0], c.a0_after ? c.a0_after : c.text) << std::hex << c.text;
        EXPECT_EQ(port_hook_state.pending_option, 0u);
    }
}

// $FFCC1E flips with each port item, here 0, 1, 0, 1, 0, and does not show the item's own value.
// As with the title menu's layout bit, this balances the toggle the game makes afterwards.
TEST_F(PortHookTest, SettingsHandlerCases)
{
    option_texts();
    rom_long(0x101FF0, ZOOM_TEXT);
    languages = 2;
    // The hook prints the heading through the game's own routine. With this entry at $008166 the
    // call ends in the recorder.
    dispatch_install(0x008166, heading_print);
    auto_ff_settings();
    ram(0xFFCC1E) = 0;

    m68k_regs.a[1] = ZOOM_TEXT;
    port_game_hook(0x0125E4);
    EXPECT_EQ(calls, "zoom_toggle ");
    EXPECT_EQ(ram(0xFFCC1E), 1);

    m68k_regs.a[1] = OPTION_TEXT;
    EXPECT_EQ(hook_log(0x0125E4), "[KVS] Fast enemy turn: off\n");
    EXPECT_EQ(ram(0xFFCC1E), 0);
    EXPECT_EQ(auto_ff.fast_enemy_turn, 0u);

    m68k_regs.a[1] = OPTION_TEXT + 16;
    EXPECT_EQ(hook_log(0x0125E4), "[KVS] Enemy battles: 2x\n");
    EXPECT_EQ(ram(0xFFCC1E), 1);

    calls.clear();
    // Tile word and flag get values of their own first. The printer must see $803C and 0, and the
    // checks after the call must find $1234 and $42 again.
    bench_ram16(0xFFCD04, 0x1234);
    ram(0xFFCDA0) = 0x42;
    m68k_regs.a[1] = LANGUAGE_ITEM;
    m68k_regs.d[3] = 0x3333;
    port_game_hook(0x0125E4);
    EXPECT_EQ(calls, "language_apply print ");
    EXPECT_EQ(language_index, 1);
    EXPECT_EQ(heading_a0, 0x0EF441u);
    // $A0 is 128 + 32 bytes, which is row 1, column 16 of the plane-A buffer.
    EXPECT_EQ(heading_a1, 0xFF80A0u);
    EXPECT_EQ(heading_tile, 0x803C);
    EXPECT_EQ(heading_flag, 0);
    EXPECT_EQ(m68k_regs.d[3], 0x3333u) << "registers kept across the heading print";
    EXPECT_EQ(m68k_regs.a[1], LANGUAGE_ITEM);
    EXPECT_EQ(bench_ram_word(0xFFCD04), 0x1234);
    EXPECT_EQ(ram(0xFFCDA0), 0x42);
    EXPECT_EQ(ram(0xFFCC1E), 0);

    // Reads the file again, which shows that each choice was saved as soon as it was made. The
    // language is stored by its code, not by its index.
    port_ini_reset();
    EXPECT_STREQ(port_ini_get("fast_enemy_turn"), "off");
    EXPECT_STREQ(port_ini_get("enemy_battles"), "2x");
    EXPECT_STREQ(port_ini_get("language"), "de");

    // Without the option texts the heading sits one row lower.
    port_reset();
    rom_long(0x101FF0, ZOOM_TEXT);
    std::memset(rom_image + 0x101FEC, 0, 4);
    m68k_regs.a[1] = LANGUAGE_ITEM;
    port_game_hook(0x0125E4);
    EXPECT_EQ(heading_a1, 0xFF81A0u);
    EXPECT_EQ(language_index, 0) << "(1 + 1) modulo 2";
}

TEST_F(PortHookTest, PerFrameWorkRunsInItsOrder)
{
    // The system name in the cartridge header. Without it the hook installs neither the zoomed-out
    // map nor the camouflage frame, as the last row of PerFrameSwitches shows.
    std::memcpy(rom_image + 0x100, "SEGA", 4);
    languages = 2;
    testing::internal::CaptureStderr();
    port_game_hook(0x0051A2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, "language_init ram_rec zoom_install video_rec camo_install ");
    EXPECT_EQ(log, "[KVS] Automatic fast-forward during enemy turns: on, battles 1x\n"
                   "[KVS] Zoomed-out map (HD frame): on, F9 toggles\n"
                   "[KVS] Camouflage frame in the 16:9 margins: on\n");
    EXPECT_EQ(port_zoom.frames_since_line_callback, 1u);
    calls.clear();
    // The first call above was frame 1, so this loop ends on frame 64, the one that repoints.
    // Adding another call before it would shift that count.
    for (int i = 2; i <= 64; ++i)
        port_game_hook(0x0051A2);
    EXPECT_NE(calls.find("language_init repoint ram_rec"), std::string::npos) << "the 64th frame repoints";
    EXPECT_EQ(calls.find("repoint"), calls.rfind("repoint")) << "once in 64 frames";
    // F9 toggles on its press only.
    calls.clear();
    f9_down = true;
    port_game_hook(0x0051A2);
    port_game_hook(0x0051A2);
    f9_down = false;
    port_game_hook(0x0051A2);
    f9_down = true;
    port_game_hook(0x0051A2);
    // With Shift or Ctrl held (the runner's slot 9 keys) a press does not toggle.
    for (int modifier : {224, 225, 228, 229}) {
        f9_down = false;
        // A frame with F9 up is needed first. Without it the key would count as still held, and
        // the missing toggle would prove nothing about the modifier.
        port_game_hook(0x0051A2);
        modifier_down = modifier;
        f9_down = true;
        port_game_hook(0x0051A2);
        modifier_down = 0;
    }
    size_t toggles = 0;
    for (size_t at = calls.find("zoom_toggle"); at != std::string::npos; at = calls.find("zoom_toggle", at + 1))
        ++toggles;
    // F9 was down in three plain frames but went down twice, so holding it does not repeat. The
    // four presses with a modifier add nothing.
    EXPECT_EQ(toggles, 2u);
}

// KV_MAP_ZOOM wins over the stored hd_map, as in the row with "1" and "off". A map that starts
// switched off is still installed, so that F9 can turn it on. For KV_FRAME "0" means off and "2"
// counts as on.
TEST_F(PortHookTest, PerFrameSwitches)
{
    struct Case {
        const char* map_zoom;
        const char* frame;
        const char* hd_map;
        bool mark;
        int32_t zoom_on;
        const char* installs;
    };
    const Case cases[] = {
        {nullptr, nullptr, "off", true, 0, "zoom_install camo_install "},
        {"1", "0", "off", true, 1, "zoom_install "},
        {"0", "2", nullptr, true, 0, "zoom_install camo_install "},
        {nullptr, nullptr, nullptr, false, 0, ""},
    };
    for (const Case& c : cases) {
        port_reset();
        port_ini_reset();
        std::filesystem::remove(dir_ + "/kv-port.ini");
        if (c.hd_map) {
            port_ini_set("hd_map", c.hd_map);
            port_ini_reset();
        }
        c.map_zoom ? setenv("KV_MAP_ZOOM", c.map_zoom, 1) : unsetenv("KV_MAP_ZOOM");
        c.frame ? setenv("KV_FRAME", c.frame, 1) : unsetenv("KV_FRAME");
        std::memcpy(rom_image + 0x100, c.mark ? "SEGA" : "XXXX", 4);
        calls.clear();
        // The hook state starts with F9 up, so a key already down at the first V-blank counts as a
        // press. zoom_on is the state before that press.
        f9_down = true;
        testing::internal::CaptureStderr();
        port_game_hook(0x0051A2);
        testing::internal::GetCapturedStderr();
        std::string installs;
        // The names are collected in the order of this list, not in the order of the calls, which
        // PerFrameWorkRunsInItsOrder checks.
        for (const char* name : {"zoom_install ", "camo_install "})
            if (calls.find(name) != std::string::npos)
                installs += name;
        EXPECT_EQ(installs, c.installs);
        int32_t expected = c.zoom_on;
        if (c.mark)
            expected = expected > 0 ? 0 : 1; // F9 was down at the first V-blank
        EXPECT_EQ(port_zoom.enabled, expected);
    }
}

// Follows the factor through an enemy turn: 128, then 0 while the menu suspends it, still 0 during
// a battle at 1x, and 128 again. A line is logged on a change of the factor, not once a frame.
TEST_F(PortHookTest, FastForwardLogAndMenuCases)
{
    setenv("KV_FF_LOG", "1", 1);
    ram(0xFFCDD2) = 1;
    testing::internal::CaptureStderr();
    // The factor does not have to be there on the first frame, so the test allows eight.
    for (int i = 0; i < 8; ++i)
        port_game_hook(0x0051A2);
    std::string log = testing::internal::GetCapturedStderr();
    // Searches instead of comparing, because the first frame also logs the start-up lines. The
    // later captures hold nothing else and are compared whole.
    EXPECT_NE(log.find("[KVS] Auto FF 128x (turn)\n"), std::string::npos) << log;
    EXPECT_EQ(AutoFastForward, 128);
    port_game_hook(0x0100CA);
    EXPECT_EQ(AutoFastForward, 0);
    EXPECT_EQ(auto_ff.menu_suspension, 1u);
    port_game_hook(0x00C6FA);
    EXPECT_EQ(auto_ff.menu_suspension, 0u);
    // These two values together stand for a running battle. Clearing the first one is enough to
    // end it, and the turn's own factor applies again.
    ram(0xFF0110) = 4;
    ram(0xFFCD04) = 0x66;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i)
        port_game_hook(0x0051A2);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "") << "a battle at 1x keeps the factor 0: no change to log";
    ram(0xFF0110) = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i)
        port_game_hook(0x0051A2);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[KVS] Auto FF 128x (turn)\n");
}

} // namespace
