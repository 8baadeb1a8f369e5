/*
 * Draws the save-slot and rewind menus into one overlay and manages the slot files behind them. An
 * open call fills state_menu and sets its mode; moves, confirms and saves then change that table,
 * and state_menu_render redraws the whole overlay from it. File functions count slots from 1,
 * while the selection and the table's arrays count from 0, so callers convert between them.
 * rewind_history.menu_mode is a copy of the mode and changes together with it.
 */
#include "persist/menu/state_menu.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "persist/menu/font8.h"
#include "persist/rewind/rewind.h"
#include "persist/state/state_file.h"
#include "persist/state/user_folder.h"
#include "persist/writer/write_notice.h"
#include "platform/file_open.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"

StateMenu state_menu;
uint32_t state_menu_overlay[OVERLAY_W * OVERLAY_H];

namespace {

constexpr char THUMB_MAGIC[8] = {'G', 'T', 'H', 'U', 'M', 'B', '1', '\0'};
constexpr uint32_t PANEL = 0xFF101A31, BAR = 0xFFB66937, ACCENT = 0xFFF6C66B, TEXT = 0xFFF2F1EA, CARD = 0xFF23324C,
                   CARD_EDGE = 0xFF556481, EMPTY_BOX = 0xFF17243C, REWIND_PANEL = 0xEC101A31, TILE_EDGE = 0xFF7483A0;

void put_pixel(int x, int y, uint32_t c)
{
    if (x >= 0 && x < OVERLAY_W && y >= 0 && y < OVERLAY_H)
        state_menu_overlay[y * OVERLAY_W + x] = c;
}

void draw_scaled(const uint32_t* src, int x0, int y0, int w, int h)
{
    // Takes the nearest source pixel, with no smoothing. Division rounds down and row stays below
    // h, so the index stays inside the thumbnail: at 120 by 84 the last pixel reads column 119 *
    // 128 / 120 = 126 of row 83 * 90 / 84 = 88.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            put_pixel(x0 + col, y0 + row, src[(row * THUMB_H / h) * THUMB_W + col * THUMB_W / w]);
}

void render_save_states()
{
    overlay_fill_rect(0, 0, OVERLAY_W, OVERLAY_H, PANEL);
    overlay_fill_rect(0, 0, OVERLAY_W, 9, BAR);
    overlay_text(22, 20, "SAVE STATES", ACCENT, 2);
    overlay_text(23, 44, "SELECT A SLOT  |  ENTER LOADS  |  S SAVES  |  ESC BACK", TEXT, 1);
    for (int j = 0; j < SLOT_COUNT; ++j) {
        const int c = (j % 3) * 207, r = (j / 3) * 116;
        overlay_fill_rect(c + 20, r + 68, 194, 107, CARD);
        overlay_rect_outline(c + 20, r + 68, 194, 107, j == state_menu.selection ? ACCENT : CARD_EDGE);
        // Asked first because such a slot also has slot_exists set and would otherwise be drawn as
        // SAVED or with its picture.
        if (const char* word = state_menu.slot_unopened[j]) {
            overlay_fill_rect(c + 26, r + 73, 120, 84, EMPTY_BOX);
            // Centred on the box: its middle is c + 26 + 60, and half of each 8-pixel character
            // lies to the left. NO PERMISSION, 13 characters, starts at c + 34.
            overlay_text(c + 86 - 4 * static_cast<int>(std::strlen(word)), r + 112, word, TEXT, 1);
        } else if (state_menu.slot_exists[j] && state_menu.thumb_loaded[j]) {
            draw_scaled(state_menu.thumbs[j], c + 26, r + 73, 120, 84);
        } else {
            overlay_fill_rect(c + 26, r + 73, 120, 84, EMPTY_BOX);
            overlay_text(c + 63, r + 112, state_menu.slot_exists[j] ? "SAVED" : "EMPTY", TEXT, 1);
        }
        char label[16];
        std::snprintf(label, sizeof label, "SLOT %d", j + 1);
        overlay_text(c + 152, r + 80, label, ACCENT, 1);
        const bool refused = !state_menu.slot_refusal[j].empty() || state_menu.slot_unopened[j];
        const char* action = !state_menu.slot_exists[j] ? "NEW" : refused ? "REFUSED" : "LOAD";
        overlay_text(c + 152, r + 101, action, TEXT, 1);
        if (j == state_menu.selection)
            overlay_text(c + 28, r + 162, "SELECTED", ACCENT, 1);
    }
    if (!state_menu.status.empty())
        overlay_text(22, 421, state_menu.status.c_str(), ACCENT, 1);
}

void render_rewind()
{
    overlay_fill_rect(0, 276, OVERLAY_W, 172, REWIND_PANEL);
    overlay_fill_rect(0, 276, OVERLAY_W, 3, ACCENT);
    overlay_text(20, 288, "REWIND", ACCENT, 2);
    char line[96];
    std::snprintf(line, sizeof line, "%.1F SECONDS BACK  |  LEFT OLDER  RIGHT NEWER",
                  rewind_history.interval * state_menu.selection / 60.0);
    overlay_text(20, 313, line, TEXT, 1);
    const int count = rewind_history.count;
    const int m = std::min(count, 4);
    // The selected capture is the rightmost tile; near the oldest end the strip stops at the
    // oldest capture and the selection moves left, so every tile is another capture.
    const int leftmost = std::max(std::min(m - 1 + state_menu.selection, count - 1), m - 1);
    for (int i = 0; i < m; ++i) {
        const int e = leftmost - i;
        const RewindEntry* entry = rewind_entry(e);
        if (entry)
            draw_scaled(entry->thumbnail, 20 + 153 * i, 334, 141, 99);
        overlay_rect_outline(20 + 153 * i, 334, 141, 99, e == state_menu.selection ? ACCENT : TILE_EDGE);
    }
    overlay_text(20, 436, "ENTER RESTORE  |  ESC CANCEL", TEXT, 1);
}

// The card's word for a slot file there that could not be opened, by what kept it closed.
const char* unopened_word(const OpenFailure& failure)
{
    if (failure.not_a_file())
        return "NOT A FILE";
    if (failure.kind == OpenFailure::os_error && (failure.error == EACCES || failure.error == EPERM))
        return "NO PERMISSION";
    if (failure.kind == OpenFailure::os_error && failure.error == ELOOP)
        return "LINK LOOP";
    return "UNREADABLE";
}

// `text` in at most `room` characters: whole, or its first words and "...".
std::string shortened_at_end(const std::string& text, size_t room)
{
    if (text.size() <= room)
        return text;
    if (room < 3)
        return text.substr(0, room);
    const size_t keep = room - 3;
    // A space at index keep itself counts, since the text before it then fills the room exactly.
    // "cannot read the file" in 12 characters has keep 9, finds the space at 6 and becomes
    // "cannot...".
    size_t cut = text.rfind(' ', keep);
    if (cut == std::string::npos || cut == 0)
        cut = keep; // a first word longer than the room: cut inside it
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == ','))
        --cut;
    return text.substr(0, cut) + "...";
}

// The status line of a refused load: "LOAD FAILED: " and the loader's reason, a sentence of its
// own. Where the whole is wider than the line, the reason's last words give way to "...": those
// in its closing parentheses when it ends in them ("it cannot be read (Too many levels of...)").
std::string load_failed_status(const std::string& reason)
{
    constexpr size_t STATUS_MAX = 63; // the line's characters, 8 pixels each from x 22
    const std::string lead = "LOAD FAILED: ";
    if (reason.empty())
        return "LOAD FAILED";
    if (lead.size() + reason.size() <= STATUS_MAX)
        return lead + reason;
    const size_t paren = reason.rfind(" (");
    // Shortening inside the parentheses needs room for at least 4 characters, one and the dots,
    // plus the closing parenthesis. The lead is 13 long, so this holds while paren is at most 43.
    if (reason.back() == ')' && paren != std::string::npos && lead.size() + paren + 2 + 4 + 1 <= STATUS_MAX) {
        const std::string inner = reason.substr(paren + 2, reason.size() - paren - 3);
        // With paren at 20 the room is 63 - 13 - 20 - 3 = 27, and 13 + 22 + 27 + 1 fills the 63
        // again.
        const size_t room = STATUS_MAX - lead.size() - paren - 3; // between " (" and ")"
        return lead + reason.substr(0, paren + 2) + shortened_at_end(inner, room) + ")";
    }
    return lead + shortened_at_end(reason, STATUS_MAX - lead.size());
}

} // namespace

std::string slot_file(int slot, bool thumbnail)
{
    return persist_user_prefix() + "native_save_" + std::to_string(slot) + ".bin" + (thumbnail ? ".thumb" : "");
}

// Rebuilds the table from the files on disk, so it has to run after they change. It leaves
// slot_refusal alone; that is set on opening and cleared by a save from the menu.
void slot_thumbnails_load()
{
    for (int n = 1; n <= SLOT_COUNT; ++n) {
        // A slot is empty only where a load finds nothing; a file there that cannot be opened
        // (no permission, a link loop, a FIFO) is refused, not empty. Never waits on a FIFO.
        OpenFailure failure;
        FILE* s = open_regular_file(slot_file(n, false), nullptr, &failure);
        state_menu.slot_exists[n - 1] = s != nullptr || !state_open_found_nothing(failure);
        state_menu.slot_unopened[n - 1] = s || !state_menu.slot_exists[n - 1] ? nullptr : unopened_word(failure);
        if (s)
            std::fclose(s);
        // Cleared before reading: a missing, foreign or short picture file leaves it false, which
        // also hides pixels a partial read may have left in thumbs.
        state_menu.thumb_loaded[n - 1] = false;
        FILE* t = open_regular_file(slot_file(n, true));
        if (!t)
            continue;
        char magic[8];
        if (std::fread(magic, 8, 1, t) == 1 && std::memcmp(magic, THUMB_MAGIC, 8) == 0 &&
            std::fread(state_menu.thumbs[n - 1], sizeof state_menu.thumbs[0], 1, t) == 1)
            state_menu.thumb_loaded[n - 1] = true;
        std::fclose(t);
    }
}

bool slot_thumbnail_write(int slot, const uint32_t* pixels)
{
    if (slot < 1 || slot > SLOT_COUNT || !pixels)
        return false;
    std::vector<uint8_t> bytes(8 + 4 * THUMB_W * THUMB_H);
    std::memcpy(bytes.data(), THUMB_MAGIC, 8);
    // Each pixel is stored lowest byte first after the 8-byte magic: 0xFF101A31 becomes 31 1A 10
    // FF. slot_thumbnails_load reads the bytes straight into uint32_t, which gives the same value
    // on a little-endian machine.
    for (int i = 0; i < THUMB_W * THUMB_H; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[8 + 4 * static_cast<size_t>(i) + static_cast<size_t>(b)] = static_cast<uint8_t>(pixels[i] >> (8 * b));
    const std::string path = slot_file(slot, true);
    // Cleared so that a leftover value is not reported as the cause; a failure that sets none is
    // told as EIO. The value is copied before the unlink below can change it.
    errno = 0;
    const FileReplaceResult written = file_replace_atomic_result(path, bytes.data(), bytes.size());
    const int error = errno != 0 ? errno : EIO;
    if (written == FileReplaceResult::failed) {
        // An earlier picture left under the name would be shown for the new state.
        const bool removed = held_unlink(path) == 0 || errno == ENOENT;
        std::fprintf(stderr, "[SAVE] failed while writing the thumbnail %s: %s; %s\n", held_folder_shown(path).c_str(),
                     std::strerror(error),
                     removed ? "the slot is shown without a picture" : "the earlier thumbnail could not be removed");
        write_notice_failed(WriteKind::thumbnail, held_folder_shown(path), std::strerror(error));
    } else {
        write_notice_succeeded(WriteKind::thumbnail);
        if (written == FileReplaceResult::unsynced)
            std::fprintf(stderr, "[SAVE] thumbnail %s written%s\n", held_folder_shown(path).c_str(),
                         file_replace_unsynced_text(error).c_str());
    }
    slot_thumbnails_load();
    return written != FileReplaceResult::failed;
}

bool slot_save(int slot, const uint32_t* pixels)
{
    if (slot < 1 || slot > SLOT_COUNT)
        return false;
    // The picture of the state being replaced goes first: whatever happens to the new state's
    // write or its picture's, the slot never shows it for another state.
    held_unlink(slot_file(slot, true));
    // On failure the earlier picture has already been unlinked, so the table is reread to bring
    // the card in line with the disk.
    if (!state_save(slot_file(slot, false))) {
        slot_thumbnails_load();
        return false;
    }
    // A failed picture is not a failed save: the result is dropped, and the state counts as saved
    // without it.
    slot_thumbnail_write(slot, pixels);
    return true;
}

bool slot_load(int slot)
{
    if (slot < 1 || slot > SLOT_COUNT)
        return false;
    const std::string path = slot_file(slot, false);
    if (state_load(path))
        return true;
    struct stat st {};
    if (held_lstat(path, &st) == 0)
        write_notice_load_refused(slot, held_folder_shown(path), state_load_refusal());
    return false;
}

bool save_states_menu_open()
{
    if (state_menu.mode != STATE_MENU_CLOSED)
        return false;
    // Must come before the probes below, which are made only for slots found to exist; an empty
    // slot gets an empty reason.
    slot_thumbnails_load();
    // A slot whose file would be refused shows so before Enter is pressed.
    for (int j = 0; j < SLOT_COUNT; ++j)
        state_menu.slot_refusal[j] = state_menu.slot_exists[j] ? state_probe(slot_file(j + 1, false)) : std::string();
    state_menu.status.clear();
    state_menu.mode = STATE_MENU_SAVE_STATES;
    state_menu.selection = 0;
    rewind_history.menu_mode = state_menu.mode;
    return true;
}

bool rewind_menu_open()
{
    // Fewer than two captures leave nothing older to step to.
    if (!rewind_history.ring || rewind_history.count < 2 || state_menu.mode != STATE_MENU_CLOSED)
        return false;
    state_menu.mode = STATE_MENU_REWIND;
    state_menu.selection = 0;
    rewind_history.menu_mode = state_menu.mode;
    return true;
}

void state_menu_close()
{
    state_menu.mode = STATE_MENU_CLOSED;
    state_menu.selection = 0;
    rewind_history.menu_mode = 0;
}

void state_menu_move(int delta)
{
    // The rewind selection grows towards older captures, so delta is subtracted there: Left (-1)
    // at selection 2 gives 3. Both ends stop the move; nothing wraps.
    int s = state_menu.selection;
    if (state_menu.mode == STATE_MENU_REWIND)
        s = std::min(s - delta, rewind_history.count - 1);
    else if (state_menu.mode == STATE_MENU_SAVE_STATES)
        s = std::min(s + delta, SLOT_COUNT - 1);
    else
        return;
    // The lower bound is applied last so that an empty history, with count - 1 = -1, still gives
    // 0.
    s = std::max(s, 0);
    // The status line speaks of the slot it was shown for.
    if (s != state_menu.selection)
        state_menu.status.clear();
    state_menu.selection = s;
}

bool state_menu_confirm()
{
    if (state_menu.mode == STATE_MENU_REWIND) {
        if (!rewind_restore(state_menu.selection))
            return false;
        state_menu_close();
        return true;
    }
    if (state_menu.mode != STATE_MENU_SAVE_STATES)
        return false;
    if (!state_menu.slot_exists[state_menu.selection]) {
        state_menu.status = "SLOT " + std::to_string(state_menu.selection + 1) + " IS EMPTY";
        return false;
    }
    // A card marked REFUSED is still tried: the loader judges the file as it is now, and its own
    // reason is shown.
    if (!state_load(slot_file(state_menu.selection + 1, false))) {
        state_menu.status = load_failed_status(state_load_refusal());
        return false;
    }
    state_menu_close();
    return true;
}

bool state_menu_save_slot()
{
    if (state_menu.mode != STATE_MENU_SAVE_STATES)
        return false;
    const int slot = state_menu.selection + 1;
    if (!slot_save(slot, rewind_history.thumbnail)) {
        state_menu.status = "SAVE FAILED";
        return false;
    }
    // slot_save does not touch the refusal found on opening. It belonged to the replaced file and
    // would keep the card on REFUSED.
    state_menu.slot_refusal[slot - 1].clear();
    state_menu.status = "SLOT " + std::to_string(slot) + " SAVED";
    return true;
}

bool state_menu_render(const uint32_t** pixels, int* width, int* height)
{
    if (state_menu.mode == STATE_MENU_CLOSED)
        return false;
    // Starts from transparent black, because the rewind panel covers only rows 276 and below and
    // what lies under the overlay must show above it. The caller gets this same buffer, which the
    // next render overwrites, so it has to use the pixels before then.
    std::fill(std::begin(state_menu_overlay), std::end(state_menu_overlay), 0u);
    if (state_menu.mode == STATE_MENU_SAVE_STATES)
        render_save_states();
    else
        render_rewind();
    *pixels = state_menu_overlay;
    *width = OVERLAY_W;
    *height = OVERLAY_H;
    return true;
}

void overlay_fill_rect(int x, int y, int w, int h, uint32_t colour)
{
    // Clipped once, so the loop needs no test per pixel. A rectangle wholly to the right, such as
    // x 650 and w 10, has x1 640 below x0 650; std::max then makes the range empty instead of
    // reversed.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, OVERLAY_W), y1 = std::min(y + h, OVERLAY_H);
    for (int yy = y0; yy < y1; ++yy)
        std::fill(state_menu_overlay + yy * OVERLAY_W + x0, state_menu_overlay + yy * OVERLAY_W + std::max(x1, x0),
                  colour);
}

void overlay_rect_outline(int x, int y, int w, int h, uint32_t colour)
{
    overlay_fill_rect(x, y, w, 1, colour);
    overlay_fill_rect(x, y + h - 1, w, 1, colour);
    overlay_fill_rect(x, y, 1, h, colour);
    overlay_fill_rect(x + w - 1, y, 1, h, colour);
}

void overlay_text(int x, int y, const char* text, uint32_t colour, int scale)
{
    // Each character moves on 8 * scale pixels, with no wrapping: SAVE STATES at scale 2 is 176
    // pixels wide. Bit 0 of a glyph row is its leftmost pixel, and unlit bits are not painted, so
    // the background stays.
    for (const char* p = text; *p; ++p, x += 8 * scale) {
        const uint8_t* glyph = overlay_glyph(static_cast<unsigned char>(*p));
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (1u << col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            put_pixel(x + col * scale + dx, y + row * scale + dy, colour);
    }
}
