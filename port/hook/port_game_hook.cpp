/*
 * Routes chosen addresses of the 68000 game to native code that adds the port's features.
 * port_install registers interp_hook for the hooked addresses, and port_game_hook picks a handler
 * by program counter; the handlers work by reading and changing guest registers and work RAM.
 * Several features span more than one address: an earlier hook saves or swaps a value and a later
 * one puts it back, with port_hook_state carrying it between them. Texts for the added menu items
 * come from pointers in the cartridge image, and items whose pointers are absent are left out.
 */
#include "port/hook/port_game_hook.h"
#include "port/guest_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/env.h"
#include "port/camo/camo_frame.h"
#include "port/choices/port_choices.h"
#include "port/fastforward/auto_ff.h"
#include "port/hook/port_seams.h"
#include "port/mapstart/map_start.h"
#include "port/restart/restart_point.h"
#include "port/zoom/zoom_map.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/interp/interp.h"

PortHookState port_hook_state;

namespace {
using port_mem::image32;
using port_mem::image8;
using port_mem::ram16;
using port_mem::ram32;
using port_mem::ram8;
using port_mem::ram_put16;
using port_mem::ram_put32;
using port_mem::ram_put8;

PortHookState& st = port_hook_state;

// Pointers into the translation patch's data at the end of the image, read once.
struct PatchCache {
    bool read = false;
    // Entry 0 labels the fast enemy turn item and 1 the enemy battles item; 2 to 5 are the texts
    // for battle choices 0 to 3. Either all six are set or all are 0.
    uint32_t option_texts[6] = {};
    uint32_t zoom_text = 0;
    uint32_t title_table = 0;
};
PatchCache patch;

constexpr uint32_t PATCH_LOW = 0x102000;
constexpr uint32_t PATCH_HIGH = 0x1FFFFF;
constexpr uint32_t PLANE_A = 0xFF8000;
constexpr uint32_t PLANE_ROW = 128;
constexpr uint32_t TITLE_DRAW = 0x006026;
// TITLE_HANDLER, OPTION_DRAW and OPTION_HANDLER are also cases in port_game_hook, so menu entries
// written with them lead back to title_item_chosen, option_draw_entry and option_chosen.
constexpr uint32_t TITLE_HANDLER = 0x005FDA;
constexpr uint32_t OPTION_DRAW = 0x01259E;
constexpr uint32_t OPTION_HANDLER = 0x0125E4;
constexpr uint32_t LAYOUT_BYTES[2] = {0x20FFF9, 0x20FFFB};
constexpr int F9_SCANCODE = 66;
// Shift+F9 and Ctrl+F9 belong to the runner's save slot 9: they do not toggle the map.
constexpr int SLOT_MODIFIER_SCANCODES[4] = {224, 225, 228, 229}; // left/right Ctrl and Shift
constexpr uint32_t SCROLL_SKIP_FRAMES = 40;
constexpr uint32_t SOUND_MAILBOX = 0xA01C0A;
constexpr uint32_t SOUND_PRIORITY = 0xA01C18;

// Copies within work RAM as the game's forward loops would (the areas may overlap).
void ram_move(uint32_t to, uint32_t from, uint32_t size)
{
    // Ascending order is right for the downward moves in settings_frame, where source and
    // destination overlap. An overlapping move to a higher address would repeat the first bytes
    // instead.
    for (uint32_t i = 0; i < size; ++i)
        ram_put8(to + i, ram8(from + i));
}

bool in_patch(uint32_t a) { return a >= PATCH_LOW && a <= PATCH_HIGH; }
uint32_t patch_pointer(uint32_t at)
{
    uint32_t v = image32(at);
    return in_patch(v) ? v : 0;
}

void read_patch()
{
    if (patch.read)
        return;
    // Set before the checks, so an image without these pointers is examined just once and its
    // zeros stay.
    patch.read = true;
    uint32_t table = image32(0x101FEC);
    // Six pointers take 24 bytes: a table at 0x1FFFE7 ends at 0x1FFFFE, still inside the patch
    // range.
    if (table >= PATCH_LOW && table <= 0x1FFFE7) {
        bool all = true;
        for (int i = 0; i < 6; ++i) {
            patch.option_texts[i] = image32(table + 4 * static_cast<uint32_t>(i));
            all = all && in_patch(patch.option_texts[i]);
        }
        // One bad pointer drops the whole set, which lets option_texts_present test entry 0 alone.
        if (!all)
            std::fill(std::begin(patch.option_texts), std::end(patch.option_texts), 0u);
    }
    patch.zoom_text = patch_pointer(0x101FF0);
    patch.title_table = patch_pointer(0x101FF4);
}

// An integer environment value; nullopt when unset or not a whole integer.
std::optional<long> env_int(const char* name)
{
    std::optional<std::string> v = platform_getenv(name);
    if (!v || v->empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v->c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return n;
}
bool env_set(const char* name) { return platform_getenv(name).has_value(); }
int32_t env_positive_flag(const char* name)
{
    std::optional<long> n = env_int(name);
    return n && *n > 0 ? 1 : 0;
}

bool languages_present() { return port_seams.language_count() > 0; }
bool option_texts_present() { return patch_rom_option_texts(0) != 0; }
bool full_layout() { return patch_rom_zoom_text() && languages_present() && option_texts_present(); }

void write_entry(uint32_t entry, uint16_t row, uint32_t text, uint32_t draw, uint32_t handler)
{
    ram_put16(entry, row);
    ram_put32(entry + 2, text);
    ram_put32(entry + 6, draw);
    ram_put32(entry + 10, handler);
}
uint32_t entry_at(uint32_t index) { return MENU_TABLE + index * MENU_ENTRY_SIZE; }
void end_word(uint32_t index) { ram_put16(entry_at(index), 0xFFFF); }

// ---- restarts ----------------------------------------------------------------------------

uint32_t soft_reset_check()
{
    // Bit 2 of the status register is the zero flag; while it is set no reset is requested.
    if (m68k_regs.sr & 0x0004)
        return 0;
    restart_request_soft_reset();
    return 1;
}

// ---- per-frame work ----------------------------------------------------------------------

void zoom_map_frame()
{
    if (!st.zoom_decided) {
        st.zoom_decided = true;
        if (env_set("KV_MAP_ZOOM")) {
            port_zoom.enabled = env_positive_flag("KV_MAP_ZOOM");
        } else {
            const char* hd = port_ini_get("hd_map");
            port_zoom.enabled = hd && std::strcmp(hd, "off") == 0 ? 0 : 1;
        }
        if (std::memcmp(rom_image + 0x100, "SEGA", 4) == 0) {
            port_seams.zoom_map_install();
            st.zoom_installed = true;
            std::fprintf(stderr, "[KVS] Zoomed-out map (HD frame): %s, F9 toggles\n",
                         port_zoom.enabled > 0 ? "on" : "off");
        } else {
            port_zoom.enabled = 0;
        }
    }
    // Without the image mark nothing is installed and the map stays off: F9 is not watched.
    if (!st.zoom_installed)
        return;
    bool f9 = port_host.key_down(F9_SCANCODE);
    bool slot_key = false;
    for (int modifier : SLOT_MODIFIER_SCANCODES)
        slot_key = slot_key || port_host.key_down(modifier);
    if (f9 && !st.previous_f9 && !slot_key)
        port_seams.zoom_map_toggle();
    // Stored even when a slot modifier blocked the toggle, so letting go of Shift while F9 is
    // still down does not count as a new press.
    st.previous_f9 = f9 ? 1 : 0;
    // Stops at the maximum; wrapping to 0 would make frame_step take an old callback for a recent
    // one.
    if (port_zoom.frames_since_line_callback < 0xFFFFFFFFu)
        port_zoom.frames_since_line_callback += 1;
}

void camo_frame()
{
    if (st.camo_decided)
        return;
    st.camo_decided = true;
    st.camo_on = !env_set("KV_FRAME") || env_positive_flag("KV_FRAME");
    if (std::memcmp(rom_image + 0x100, "SEGA", 4) == 0 && st.camo_on)
        port_seams.camo_frame_install();
    std::fprintf(stderr, "[KVS] Camouflage frame in the 16:9 margins: %s\n", st.camo_on ? "on" : "off");
}

void per_frame()
{
    port_seams.language_init();
    if (languages_present()) {
        st.language_frames += 1;
        // The mask lets every 64th frame through: 64, 128, 192.
        if ((st.language_frames & 63) == 0)
            port_seams.language_repoint_ram();
    }
    port_seams.ram_recording_tick();
    // Has to precede the publish step, which would otherwise take the factor's initial -1 as a
    // target.
    auto_ff_settings();
    bool battle = false;
    bool changed = auto_ff_publish(&battle);
    if (st.ff_log < 0)
        st.ff_log = env_positive_flag("KV_FF_LOG");
    if (st.ff_log == 1 && changed)
        std::fprintf(stderr, "[KVS] Auto FF %gx (%s)\n", AutoFastForward, battle ? "battle" : "turn");
    zoom_map_frame();
    port_seams.video_rec_tick();
    camo_frame();
}

// ---- scrolling and the frame step --------------------------------------------------------

uint32_t frame_step()
{
    if (st.scroll_skip < 0) {
        std::optional<long> n = env_int("KV_SCROLL_SKIP");
        st.scroll_skip = n && *n == 0 ? 0 : 1;
    }
    // Returns early while a scroll is running, the zoomed-out map is showing and its line callback
    // ran within the last 40 frames. The view fields below then keep the values of the last full
    // step.
    if (st.scrolling == 1 && st.scroll_skip == 1 && port_zoom.showing &&
        port_zoom.frames_since_line_callback <= SCROLL_SKIP_FRAMES)
        return 1;
    port_zoom.view_column = ram8(0xFFCD20);
    port_zoom.view_row = ram8(0xFFCD21);
    // The fine offsets are signed words: 0xFFF8 becomes -8.
    port_zoom.view_fine_x = static_cast<int16_t>(ram16(0xFFCD14));
    port_zoom.view_fine_y = static_cast<int16_t>(ram16(0xFFCD16));
    return 0;
}

// ---- sound mailbox guard -----------------------------------------------------------------

void sound_before_write()
{
    if (st.snd_log < 0)
        st.snd_log = env_positive_flag("KV_SND_LOG");
    uint8_t code = static_cast<uint8_t>(m68k_regs.d[0]);
    uint8_t pending = m68k_peek8(SOUND_MAILBOX);
    uint8_t priority = m68k_peek8(SOUND_PRIORITY);
    if (st.snd_log == 1) {
        // The long word on top of the stack is the return address; 4 less is the start of a
        // four-byte call instruction.
        uint32_t caller = ((m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF) - 4) & 0xFFFFFF;
        std::fprintf(stderr, "[KVS] Sound $%02X from $%06X (driver: pending $%02X, priority $%02X)\n", code, caller,
                     pending, priority);
    }
    if (code == 0xE1) {
        if (st.snd_log != 1)
            std::fprintf(stderr, "[KVS] Sound stop $E1 (driver: pending $%02X, priority $%02X)\n", pending, priority);
        m68k_poke8(SOUND_PRIORITY, 0);
        return;
    }
    bool request = code >= 0x90 && code <= 0xDF;
    // A pending 0x00, or a pending code from 0x90 to 0xDF, may be replaced by a new request. Other
    // values count as not read yet and are kept.
    bool unread = (pending >= 0x01 && pending <= 0x8F) || pending >= 0xE0;
    if (request && unread) {
        std::fprintf(stderr, "[KVS] Sound $%02X dropped: $%02X not read yet\n", code, pending);
        // The write that follows still takes place, so it is made to store the pending byte again:
        // with $A0 requested and $81 pending, D0 ends in $81 and the mailbox keeps $81. The whole
        // register is saved here for sound_after_write.
        st.saved_d0 = m68k_regs.d[0];
        st.sound_drop = 1;
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFFFF00u) | pending;
    }
}

void sound_after_write()
{
    if (!st.sound_drop)
        return;
    st.sound_drop = 0;
    m68k_regs.d[0] = st.saved_d0;
}

// ---- title menu --------------------------------------------------------------------------

bool is_campaign_text(uint32_t text)
{
    uint32_t table = patch_rom_title_table();
    return table && text >= table && text < table + 8 * title_table_entry_size();
}

void title_menu_prepare()
{
    uint32_t table = patch_rom_title_table();
    if (!table)
        return;
    // Entry 0 means that no end word was found, and found means that the item is already there.
    // Both leave the table alone, so running this hook again adds no second item.
    MenuFind f = title_menu_find_campaign_entry();
    if (!f.entry || f.found)
        return;
    int choice = campaign_start_choice();
    // A menu too short for the item keeps its own cursor range.
    if (!title_menu_insert_entry(4, 8, table + static_cast<uint32_t>(choice) * title_table_entry_size()))
        return;
    uint32_t quit = title_quit_text();
    // The campaign item is in place by now, so index 5 directly follows it. If there is no quit
    // text or no room, the cursor range ends at 4.
    bool quit_item = quit && title_menu_insert_entry(5, 10, quit);
    ram_put8(0xFFCD30, 0);
    ram_put8(0xFFCD31, quit_item ? 5 : 4);
}

void title_item_chosen()
{
    uint32_t text = m68k_regs.a[1] & 0xFFFFFF;
    uint32_t quit = title_quit_text();
    if (is_campaign_text(text)) {
        // Choices run from 0 to 7 and wrap: 7 is 1946, and the next step is 1939 again.
        st.campaign_choice = (campaign_start_choice() + 1) % 8;
        MenuFind f = title_menu_find_campaign_entry();
        if (f.entry && f.found)
            ram_put32(f.entry + 2, patch_rom_title_table() +
                                       static_cast<uint32_t>(st.campaign_choice) * title_table_entry_size());
        int year = 1939 + st.campaign_choice;
        std::fprintf(stderr, "[KVS] Campaign start year: %d\n", year);
        port_ini_set("campaign_start", std::to_string(year).c_str());
    } else if (quit && text == quit) {
        std::fprintf(stderr, "[KVS] Title menu: quit\n");
        port_host.request_quit();
    } else {
        return;
    }
    ram_put8(0xFFCDE7, ram8(0xFFCDE7) ^ 1);
    // Both bytes are put back by title_layout_restore, which is hooked at two later addresses.
    // layout_restore makes that happen once for each chosen port item.
    st.saved_layout[0] = m68k_read8(LAYOUT_BYTES[0]);
    st.saved_layout[1] = m68k_read8(LAYOUT_BYTES[1]);
    st.layout_restore = 1;
}

void title_layout_restore()
{
    if (!st.layout_restore)
        return;
    m68k_write8(LAYOUT_BYTES[0], st.saved_layout[0]);
    m68k_write8(LAYOUT_BYTES[1], st.saved_layout[1]);
    st.layout_restore = 0;
}

// ---- campaign start date -----------------------------------------------------------------

// "YY.M.D" with year 39-99; 29 February only in leap years.
bool parse_campaign_date(const std::string& text, int out[3])
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        // strtol would accept leading spaces and signs, so a digit is required first.
        if (*p < '0' || *p > '9')
            return false;
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(p, &end, 10);
        if (errno != 0 || n > 9999)
            return false;
        out[i] = static_cast<int>(n);
        p = end;
        if (i < 2) {
            if (*p != '.')
                return false;
            ++p;
        }
    }
    if (*p != '\0')
        return false;
    static const int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = out[0], m = out[1], d = out[2];
    if (y < 39 || y > 99 || m < 1 || m > 12)
        return false;
    // Every fourth year is enough between 1939 and 1999, where no century year falls: 44.2.29 is
    // accepted, 43.2.29 is not.
    int length = LENGTHS[m - 1] + (m == 2 && (1900 + y) % 4 == 0 ? 1 : 0);
    return d >= 1 && d <= length;
}

void campaign_date()
{
    if (!st.campaign_date_read) {
        st.campaign_date_read = true;
        if (std::optional<std::string> v = platform_getenv("KV_CAMPAIGN_START")) {
            // A refused text can leave some of the numbers filled in, so campaign_date_set, not
            // the array, tells whether there is a date.
            if (parse_campaign_date(*v, st.campaign_date)) {
                st.campaign_date_set = true;
                std::fprintf(stderr, "[KVS] Campaign start date: %d.%d.%d (KV_CAMPAIGN_START)\n", st.campaign_date[0],
                             st.campaign_date[1], st.campaign_date[2]);
            } else {
                std::fprintf(stderr, "[KVS] KV_CAMPAIGN_START: expected YY.M.D (year 39-99)\n");
            }
        }
    }
    if (ram8(0xFFCC38) != 0 || ram8(0xFFCDC3) == 0)
        return;
    int date[3] = {st.campaign_date[0], st.campaign_date[1], st.campaign_date[2]};
    bool set = st.campaign_date_set;
    int choice = campaign_start_choice();
    // A start year chosen in the title menu overrides KV_CAMPAIGN_START: choice 3 gives 42.1.1.
    // Choice 0 keeps the variable's date, and without one nothing is written.
    if (choice >= 1 && choice <= 7) {
        date[0] = 39 + choice;
        date[1] = 1;
        date[2] = 1;
        set = true;
    }
    if (!set)
        return;
    ram_put8(0xFFCC14, static_cast<uint8_t>(date[0]));
    ram_put8(0xFFCC15, static_cast<uint8_t>(date[1]));
    ram_put8(0xFFCC16, static_cast<uint8_t>(date[2]));
    std::fprintf(stderr, "[KVS] Campaign: first map starts on %d.%d.%d\n", date[0], date[1], date[2]);
}

// ---- the fifth settings dialog -----------------------------------------------------------

void settings_texts_up()
{
    // 0x180 is three plane rows of 128 bytes. settings_frame relies on the same shift: it passes a
    // = 3 when languages are present, and a = 7 when its own copy lifts the window four rows more.
    if (patch_rom_zoom_text() && languages_present())
        m68k_regs.a[1] -= 0x180;
}

void settings_frame()
{
    if (full_layout()) {
        ram_put8(0xFFCD30, 0);
        // Index of the last entry: eight entries end at 7, six at 5 and five at 4, in step with
        // the end words set by settings_entries.
        ram_put8(0xFFCD31, 7);
        ram_put8(0xFFCD35, 4);
        // The first copy lifts four rows by two, the second lifts thirteen rows by four. The order
        // matters: the second writes over rows that the first reads, and it replaces the last row
        // that the first wrote.
        ram_move(0xFF8000, 0xFF8100, 512);
        ram_move(0xFF8180, 0xFF8380, 1664);
        settings_window_extend(7, 4);
    } else if (patch_rom_zoom_text()) {
        bool languages = languages_present();
        ram_put8(0xFFCD30, 0);
        ram_put8(0xFFCD31, languages ? 5 : 4);
        if (languages) {
            ram_put8(0xFFCD35, 8);
            settings_window_extend(3, 2);
        } else {
            settings_window_extend(0, 1);
        }
    }
}

void settings_entries()
{
    uint32_t zoom = patch_rom_zoom_text();
    if (full_layout()) {
        // Entries 1 to 3 are saved first, because the new items overwrite 1 and 2 before the old
        // ones are written back as 3 to 5.
        uint8_t moved[3][MENU_ENTRY_SIZE];
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t b = 0; b < MENU_ENTRY_SIZE; ++b)
                moved[i][b] = ram8(entry_at(1 + i) + b);
        write_entry(entry_at(1), 3, patch_rom_option_texts(0), OPTION_DRAW, OPTION_HANDLER);
        write_entry(entry_at(2), 6, patch_rom_option_texts(1), OPTION_DRAW, OPTION_HANDLER);
        for (uint32_t i = 0; i < 3; ++i) {
            for (uint32_t b = 0; b < MENU_ENTRY_SIZE; ++b)
                ram_put8(entry_at(3 + i) + b, moved[i][b]);
            // Items are three rows apart: the moved ones land on 9, 12 and 15, between the new
            // ones at 3 and 6 and those at 18 and 21.
            ram_put16(entry_at(3 + i), static_cast<uint16_t>(9 + 3 * i));
        }
        write_entry(entry_at(6), 18, zoom, OPTION_DRAW, OPTION_HANDLER);
        write_entry(entry_at(7), 21, port_seams.language_item_text(), OPTION_DRAW, OPTION_HANDLER);
        end_word(8);
        ram_put8(0xFFCD37, 0x17);
    } else if (zoom) {
        write_entry(entry_at(4), 12, zoom, OPTION_DRAW, OPTION_HANDLER);
        if (languages_present()) {
            write_entry(entry_at(5), 15, port_seams.language_item_text(), OPTION_DRAW, OPTION_HANDLER);
            end_word(6);
        } else {
            end_word(5);
        }
    }
}

// Which port item a text belongs to: 1 zoomed-out map, 2 language, 3 fast enemy turn,
// 4 enemy battles, 0 none.
uint32_t port_item_of(uint32_t text)
{
    text &= 0xFFFFFF;
    // Absent texts are 0 in the patch cache, so an address of 0 must not be compared with them.
    if (text == 0)
        return 0;
    if (text == patch_rom_zoom_text())
        return 1;
    if (languages_present() && text == (port_seams.language_item_text() & 0xFFFFFF))
        return 2;
    if (text == patch_rom_option_texts(0))
        return 3;
    if (text == patch_rom_option_texts(1))
        return 4;
    return 0;
}

// First of three hooks around drawing one option. This one notes the item, option_draw_value puts
// the port's own state into 0xFFCC1E for the on/off items, and option_draw_done restores that byte
// or replaces the text address in A0.
void option_draw_entry() { st.pending_option = port_item_of(m68k_regs.a[0]); }

void option_draw_value()
{
    if (st.pending_option != 1 && st.pending_option != 3)
        return;
    auto_ff_settings();
    st.saved_onoff = ram8(0xFFCC1E);
    if (st.pending_option == 1)
        ram_put8(0xFFCC1E, port_zoom.enabled > 0 ? 1 : 0);
    else
        ram_put8(0xFFCC1E, static_cast<uint8_t>(auto_ff.fast_enemy_turn));
}

void option_draw_done()
{
    switch (st.pending_option) {
    case 1:
    case 3:
        ram_put8(0xFFCC1E, st.saved_onoff);
        break;
    case 2:
        m68k_regs.a[0] = port_seams.language_name_text(port_seams.language_current());
        break;
    case 4:
        auto_ff_settings();
        m68k_regs.a[0] = patch_rom_option_texts(static_cast<int>(2 + auto_ff.enemy_battles));
        break;
    default:
        break;
    }
    st.pending_option = 0;
}

// Flips bit 0 only, so a second flip brings the old value back.
void toggle_onoff() { ram_put8(0xFFCC1E, ram8(0xFFCC1E) ^ 1); }

void language_item()
{
    int count = port_seams.language_count();
    if (count <= 0)
        return;
    int next = (port_seams.language_current() + 1) % count;
    port_seams.language_apply(next);
    port_ini_set("language", port_seams.language_code(next));
    // The guest routine called below gets its input in registers and these work-RAM bytes, so all
    // of them are saved first and restored after it. 0xFFCD04 is also the byte that
    // auto_ff_publish checks for a battle.
    M68kRegisterFile kept = m68k_regs;
    uint8_t kept_text[2] = {ram8(0xFFCD04), ram8(0xFFCD05)};
    uint8_t kept_a0 = ram8(0xFFCDA0);
    ram_put8(0xFFCDA0, 0);
    ram_put16(0xFFCD04, 0x803C);
    m68k_regs.a[0] = 0x0EF441;
    // The first address lies two plane rows above the second, the same lift that settings_frame
    // gives the top rows of the eight-entry dialog.
    m68k_regs.a[1] = option_texts_present() ? 0xFF80A0 : 0xFF81A0;
    call_68k_address(0x008166);
    toggle_onoff();
    m68k_regs = kept;
    ram_put8(0xFFCD04, kept_text[0]);
    ram_put8(0xFFCD05, kept_text[1]);
    ram_put8(0xFFCDA0, kept_a0);
}

void option_chosen()
{
    switch (port_item_of(m68k_regs.a[1])) {
    case 1:
        port_seams.zoom_map_toggle();
        toggle_onoff();
        break;
    case 2:
        language_item();
        break;
    case 3:
        auto_ff_toggle_fast_enemy_turn();
        toggle_onoff();
        break;
    case 4:
        auto_ff_step_enemy_battles();
        toggle_onoff();
        break;
    default:
        break;
    }
}

uint32_t map_start_case(uint32_t pc)
{
    if (map_start_hook(pc) == 2)
        restart_at(GAME_MAP_START_PC);
    return 0;
}

int interp_hook(uint32_t pc) { return static_cast<int>(port_game_hook(pc)); }
} // namespace

uint32_t patch_rom_option_texts(int index)
{
    read_patch();
    return index >= 0 && index < 6 ? patch.option_texts[index] : 0;
}
uint32_t patch_rom_zoom_text()
{
    read_patch();
    return patch.zoom_text;
}
uint32_t patch_rom_title_table()
{
    read_patch();
    return patch.title_table;
}
uint32_t title_table_entry_size()
{
    uint32_t table = patch_rom_title_table();
    return table ? image8(table) + 2u : 0;
}
uint32_t title_quit_text()
{
    uint32_t table = patch_rom_title_table();
    if (!table)
        return 0;
    // The quit text directly follows the eight campaign texts: with a first byte of 14 each takes
    // 16 bytes, and this one starts at table + 128. A first byte of 19 or more is refused.
    uint32_t quit = table + 8 * image8(table) + 16;
    return in_patch(quit) && image8(quit) < 19 ? quit : 0;
}

int campaign_start_choice()
{
    // A negative value means undecided. Years 1940 to 1946 become 1 to 7; a missing or malformed
    // text or another year, 1939 included, gives 0.
    if (st.campaign_choice < 0) {
        st.campaign_choice = 0;
        if (const char* v = port_ini_get("campaign_start")) {
            char* end = nullptr;
            long year = std::strtol(v, &end, 10);
            if (end != v && *end == '\0' && year >= 1940 && year <= 1946)
                st.campaign_choice = static_cast<int32_t>(year - 1939);
        }
    }
    return st.campaign_choice;
}

// Returns the campaign item's entry with found set, the address of the end word with found clear,
// or entry 0 when no end word turns up within MENU_MAX_ENTRIES.
MenuFind title_menu_find_campaign_entry()
{
    for (uint32_t i = 0; i < MENU_MAX_ENTRIES; ++i) {
        uint32_t entry = entry_at(i);
        if (ram16(entry) == 0xFFFF)
            return {entry, false};
        if (is_campaign_text(ram32(entry + 2) & 0xFFFFFF))
            return {entry, true};
    }
    return {0, false};
}

bool title_menu_insert_entry(uint32_t index, uint16_t row, uint32_t text)
{
    uint32_t count = 0;
    while (count < MENU_MAX_ENTRIES && ram16(entry_at(count)) != 0xFFFF)
        ++count;
    // A table that is full or has no end word in range, and an index that would leave a gap, are
    // refused before anything is written.
    if (count >= MENU_MAX_ENTRIES || index > count)
        return false;
    // Runs from the end word down to index, so that no entry is overwritten before it has moved.
    // With four entries and index 4 just the end word moves, to 5.
    for (uint32_t i = count + 1; i-- > index;) {
        ram_move(entry_at(i + 1), entry_at(i), MENU_ENTRY_SIZE);
        // Items behind the new one go two rows down. The end word is excepted: 0xFFFF + 2 would
        // wrap to 1 and the table would lose its end.
        if (i < count)
            ram_put16(entry_at(i + 1), static_cast<uint16_t>(ram16(entry_at(i + 1)) + 2));
    }
    write_entry(entry_at(index), row, text, TITLE_DRAW, TITLE_HANDLER);
    return true;
}

void settings_window_extend(int a, int b)
{
    auto row_at = [](int row, int column) {
        return PLANE_A + static_cast<uint32_t>(row) * PLANE_ROW + static_cast<uint32_t>(column) * 2;
    };
    // The bottom row moves first, because the loop then fills its old place with copies of row 13
    // - a. With a = 7 and b = 4, row 15 goes to row 27 and rows 15 to 26 are filled from row 6.
    // The 60 bytes are 30 cells from column 5 on.
    ram_move(row_at(22 - a + 3 * b, 5), row_at(22 - a, 5), 60);
    for (int row = 22 - a; row <= 21 - a + 3 * b; ++row)
        ram_move(row_at(row, 5), row_at(13 - a, 5), 60);
}

// Just soft_reset_check and frame_step can return 1 from here; the other cases and unknown
// addresses return 0.
uint32_t port_game_hook(uint32_t pc)
{
    switch (pc) {
    case 0x002CC2:
        return soft_reset_check();
    case 0x005AC6:
        restart_take_pending_soft_reset();
        return 0;
    case 0x006850:
    case 0x0118EC:
        restart_at(GAME_TITLE_PC);
        return 0;
    case 0x011940:
        restart_at(GAME_MAP_LOOP_PC);
        return 0;
    case 0x0085D4:
    case 0x0117AA:
    case 0x011860:
    case 0x01186C:
    case 0x011876:
    case 0x01189E:
    case 0x0119AA:
    case 0x011A92:
    case 0x011AE6:
    case 0x011BB0:
        return map_start_case(pc);
    case 0x0051A2:
        per_frame();
        return 0;
    // Two address pairs bracket scrolling: 0x8856 with 0x8866, and 0x90BE with 0x90CE. frame_step
    // may skip its work while the flag is set.
    case 0x008856:
    case 0x0090BE:
        st.scrolling = 1;
        return 0;
    case 0x008866:
    case 0x0090CE:
        st.scrolling = 0;
        return 0;
    case 0x01405A:
        return frame_step();
    case 0x0100CA:
        auto_ff_menu_opened();
        return 0;
    case 0x00C6FA:
        auto_ff_menu_closed();
        return 0;
    case 0x00857E:
        sound_before_write();
        return 0;
    case 0x008584:
        sound_after_write();
        return 0;
    case 0x005F4C:
        title_menu_prepare();
        return 0;
    case 0x005FDA:
        title_item_chosen();
        return 0;
    case 0x005FF2:
    case 0x006000:
        title_layout_restore();
        return 0;
    case 0x0064B8:
    case 0x00650E:
        campaign_date();
        return 0;
    case 0x0124A4:
    case 0x0124C4:
        settings_texts_up();
        return 0;
    case 0x0124DC:
        settings_frame();
        return 0;
    case 0x0124FC:
        settings_entries();
        return 0;
    case 0x01259E:
        option_draw_entry();
        return 0;
    case 0x0125AA:
        option_draw_value();
        return 0;
    case 0x0125B6:
        option_draw_done();
        return 0;
    case 0x0125E4:
        option_chosen();
        return 0;
    default:
        return 0;
    }
}

void port_install()
{
    glue_entries.game_entry = game_entry_restartable;
    glue_entries.vint_handler = call_vint_handler;
    glue_entries.hint_handler = call_hint_handler;
    glue_entries.restart_point_disarm = restart_point_disarm;
    // The interpreter is given its addresses from PORT_HOOKED_PCS, so a new case in port_game_hook
    // needs an entry there as well.
    interp_set_hooks(PORT_HOOKED_PCS, PORT_HOOK_COUNT, interp_hook);
}

void port_reset()
{
    port_hook_state = PortHookState{};
    // Clears the read flag too, so the next use looks up the pointers again and does not keep
    // those of an earlier image.
    patch = PatchCache{};
    port_zoom = PortZoomShared{};
    zoom_map_reset();
    camo_frame_reset();
    restart_point = RestartPoint{};
    auto_ff_reset();
    map_start_reset();
    port_ini_reset();
}
