#include "persist/menu/state_menu.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/main/x_test_support.h"
#include "persist/menu/font8.h"
#include "persist/menu/state_menu_run.h"
#include "persist/rewind/rewind.h"
#include "persist/snapshot/machine_sections.h"
#include "persist/snapshot/rb_state.h"
#include "persist/state/state_file.h"
#include "persist/state/state_seal.h"
#include "persist/state/user_folder.h"
#include "persist/writer/write_notice.h"
#include "platform/display_loss.h"
#include "platform/file_kinds_test_support.h"
#include "platform/file_replace.h"
#include "platform/held_folder.h"
#include "platform/write_seam_test_support.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t PANEL = 0xFF101A31, BAR = 0xFFB66937, ACCENT = 0xFFF6C66B, TEXT = 0xFFF2F1EA, CARD_EDGE = 0xFF556481,
                   EMPTY_BOX = 0xFF17243C;

uint32_t px(int x, int y) { return state_menu_overlay[y * OVERLAY_W + x]; }

int count_colour(int x, int y, int w, int h, uint32_t c)
{
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            n += px(xx, yy) == c;
    return n;
}

struct Menu : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/korv-menu-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
        persist_set_user_prefix(dir);
        state_menu = StateMenu{};
        state_menu_host = StateMenuHost{};
    }
    void TearDown() override
    {
        state_menu_close();
        persist_set_user_prefix("");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
};

TEST_F(Menu, SaveStatesOverlayWithoutSlotFiles)
{
    ASSERT_TRUE(save_states_menu_open());
    const uint32_t* pixels;
    int w, h;
    ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 448);
    EXPECT_EQ(px(5, 3), BAR);
    EXPECT_EQ(px(5, 60), PANEL);
    EXPECT_EQ(px(20, 68), ACCENT) << "the selected card is outlined in the accent";
    EXPECT_EQ(px(227, 68), CARD_EDGE);
    for (int j = 0; j < 9; ++j) {
        const int c = (j % 3) * 207, r = (j / 3) * 116;
        EXPECT_GT(count_colour(c + 26, r + 73, 120, 84, EMPTY_BOX), 120 * 84 / 2) << j;
        EXPECT_GT(count_colour(c + 63, r + 112, 40, 8, TEXT), 20) << "EMPTY label of card " << j;
        EXPECT_GT(count_colour(c + 152, r + 101, 24, 8, TEXT), 10) << "NEW label of card " << j;
    }
    // Deterministic: a second render gives the same pixels.
    std::vector<uint32_t> first(state_menu_overlay, state_menu_overlay + OVERLAY_W * OVERLAY_H);
    state_menu_render(&pixels, &w, &h);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), state_menu_overlay));
    state_menu_close();
    EXPECT_FALSE(state_menu_render(&pixels, &w, &h));
}

// Glyph rows draw top row first with bit 0 the leftmost pixel; at scale 2 each bit is a 2 x 2
// block; a lower-case letter draws as its capital.
TEST_F(Menu, GlyphRowsDrawWithBitZeroLeftmost)
{
    const uint8_t* rows = overlay_glyph('A');
    EXPECT_TRUE(std::equal(rows, rows + 8, overlay_glyph('a')));
    overlay_fill_rect(0, 0, 40, 40, PANEL);
    overlay_text(10, 20, "a", ACCENT, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool on = rows[y / 2] >> (x / 2) & 1;
            ASSERT_EQ(px(10 + x, 20 + y), on ? ACCENT : PANEL) << x << "," << y;
        }
    EXPECT_EQ(px(9, 20), PANEL);
    EXPECT_EQ(px(26, 20), PANEL);
}

TEST_F(Menu, ThumbnailsRoundTripAndBadMagicShowsSavedWithoutPicture)
{
    std::ofstream(slot_file(2, false)) << "x";
    std::vector<uint32_t> thumb(THUMB_W * THUMB_H, 0xFF00FF00u);
    ASSERT_TRUE(slot_thumbnail_write(2, thumb.data()));
    std::ofstream(slot_file(3, false)) << "x";
    std::ofstream(slot_file(3, true)) << "GTHUMB2" << std::string(46100, 'a');
    slot_thumbnails_load();
    EXPECT_TRUE(state_menu.slot_exists[1] && state_menu.thumb_loaded[1]);
    EXPECT_EQ(state_menu.thumbs[1][500], 0xFF00FF00u);
    EXPECT_TRUE(state_menu.slot_exists[2]);
    EXPECT_FALSE(state_menu.thumb_loaded[2]);
    ASSERT_TRUE(save_states_menu_open());
    const uint32_t* pixels;
    int w, h;
    state_menu_render(&pixels, &w, &h);
    EXPECT_EQ(px(207 + 26 + 60, 73 + 40), 0xFF00FF00u) << "slot 2 shows its picture";
    EXPECT_EQ(px(2 * 207 + 26 + 2, 73 + 2), EMPTY_BOX) << "slot 3 has no picture";
    EXPECT_FALSE(slot_thumbnail_write(10, thumb.data()));
}

// The thumbnail file byte by byte: the magic with its NUL, then 128 x 90 pixels, rows top to
// bottom, each a little-endian 0xAARRGGBB word. A reader takes a file with more bytes after
// them and refuses one a byte short.
TEST_F(Menu, ThumbnailFileHoldsTheMagicAndEveryPixelInOrder)
{
    std::vector<uint32_t> thumb(THUMB_W * THUMB_H);
    for (size_t i = 0; i < thumb.size(); ++i)
        thumb[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::ofstream(slot_file(5, false)) << "x";
    ASSERT_TRUE(slot_thumbnail_write(5, thumb.data()));
    std::ifstream in(slot_file(5, true), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string want("GTHUMB1\0", 8);
    for (uint32_t p : thumb)
        for (int k = 0; k < 4; ++k)
            want += static_cast<char>(p >> (8 * k));
    EXPECT_EQ(bytes.size(), 8u + 46080u);
    EXPECT_TRUE(bytes == want) << "the file differs from its form";

    const struct {
        const char* what;
        std::string file;
        bool loaded;
    } cases[] = {
        {"further bytes ignored", want + "tail", true},
        {"a byte short", want.substr(0, want.size() - 1), false},
        {"magic without its NUL", "GTHUMB1x" + want.substr(8), false},
    };
    for (const auto& c : cases) {
        std::ofstream(slot_file(6, false)) << "x";
        std::ofstream(slot_file(6, true), std::ios::binary | std::ios::trunc) << c.file;
        slot_thumbnails_load();
        EXPECT_EQ(state_menu.thumb_loaded[5], c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(), state_menu.thumbs[5])) << c.what;
        }
    }
}

// A slot saved again whose new thumbnail cannot be written: the failure names the thumbnail and
// the reason, and the slot shows no picture rather than the earlier state's.
TEST_F(Menu, ThumbnailThatCannotBeWrittenLeavesNoEarlierPicture)
{
    rb_state_install_machine_sections(); // the save's snapshot
    write_notice_reset();
    std::fill(std::begin(rewind_history.thumbnail), std::end(rewind_history.thumbnail), 0xFF00FF00u);
    ASSERT_TRUE(save_states_menu_open());
    state_menu_move(3);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(state_menu_save_slot()) << testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(state_menu.thumb_loaded[3]);
    ASSERT_EQ(state_menu.thumbs[3][500], 0xFF00FF00u);

    // Every temporary name of the thumbnail is taken: its replacement fails, the state's does not.
    const std::string thumb = slot_file(4, true);
    for (unsigned k = 0; k < FILE_REPLACE_ATTEMPTS; ++k)
        std::ofstream(file_replace_temp_name(thumb, k)) << "x";
    std::fill(std::begin(rewind_history.thumbnail), std::end(rewind_history.thumbnail), 0xFF0000FFu);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(state_menu_save_slot());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state_menu.status, "SLOT 4 SAVED");
    EXPECT_NE(err.find("[SAVE] saved " + slot_file(4, false) + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[SAVE] failed while writing the thumbnail " + thumb +
                       ": File exists; the slot is shown without a picture\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(state_menu.slot_exists[3]);
    EXPECT_FALSE(state_menu.thumb_loaded[3]);
    const uint32_t* pixels;
    int w, h;
    ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
    EXPECT_EQ(count_colour(26, 116 + 73, 120, 84, 0xFF00FF00u), 0) << "the earlier state's picture";
    EXPECT_EQ(px(26 + 2, 116 + 73 + 2), EMPTY_BOX);
    // Opened again, the menu reads the files anew: still no picture.
    state_menu_close();
    ASSERT_TRUE(save_states_menu_open());
    EXPECT_TRUE(state_menu.slot_exists[3]);
    EXPECT_FALSE(state_menu.thumb_loaded[3]);
    std::string notice;
    ASSERT_TRUE(write_notice_take(&notice));
    EXPECT_EQ(notice, "The save slot's picture could not be written to " + thumb + ": File exists.");

    // With the names free again the slot gets its new picture.
    for (unsigned k = 0; k < FILE_REPLACE_ATTEMPTS; ++k)
        ::unlink(file_replace_temp_name(thumb, k).c_str());
    state_menu_move(3);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(state_menu_save_slot());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(state_menu.thumb_loaded[3]);
    EXPECT_EQ(state_menu.thumbs[3][500], 0xFF0000FFu);
    write_notice_reset();
}

// A slot loaded by its key or pad button: a file that is there and is refused is told in the
// window with the slot, the file and the reason, each time; an empty slot and a slot that loads
// tell nothing.
TEST_F(Menu, RefusedSlotLoadsAreToldWithTheSlotAndTheReason)
{
    rb_state_install_machine_sections();
    state_session_forget();
    state_seal_forget();
    write_notice_reset();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(slot_save(1, rewind_history.thumbnail)) << testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStderr();
    std::ifstream saved(slot_file(1, false), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason; // null: loaded, or nothing told
    };
    const Case cases[] = {
        {"a state saved in this session", [&](const std::string& path) { write(path, good); }, nullptr},
        {"an empty slot", [](const std::string&) {}, nullptr},
        {"cut short", [&](const std::string& path) { write(path, good.substr(0, 1000)); }, "damaged or truncated"},
        {"not a save state", [&](const std::string& path) { write(path, "a letter, not a state"); }, "not a save state"},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         "it is a directory, not a save state"},
        {"another installation's",
         [&](const std::string& path) {
             write(path, good);
             state_session_forget();
             state_seal_forget();
             const std::string key = dir + "save_state.key";
             ASSERT_EQ(::unlink(key.c_str()), 0);
             write(key, std::string(32, 'k'));
             ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
         },
         "not saved by this installation, or damaged"},
    };
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++slot;
        const std::string path = slot_file(slot, false);
        c.make(path);
        for (int press = 0; press < 2; ++press) {
            testing::internal::CaptureStderr();
            const bool loaded = slot_load(slot);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(loaded, slot == 1) << err;
            std::string notice;
            if (c.reason) {
                ASSERT_TRUE(write_notice_take(&notice)) << err;
                EXPECT_EQ(notice, "The save state of slot " + std::to_string(slot) + " could not be loaded from " +
                                      path + ": " + c.reason + ".");
            }
            EXPECT_FALSE(write_notice_take(&notice)) << notice;
        }
    }
    EXPECT_FALSE(slot_load(0));
    EXPECT_FALSE(slot_load(10));
    state_session_forget();
    state_seal_forget();
    write_notice_reset();
}

// A slot's file in the held folder after the folder was moved away and a new one made at its
// path: a refused load of it is told, naming the file where it is now; the new folder's path
// holds nothing and is not what is judged.
TEST_F(Menu, ARefusedSlotLoadInAMovedFolderIsToldWhereTheFileIs)
{
    write_notice_reset();
    const std::string folder = dir.substr(0, dir.size() - 1), moved = folder + "-moved";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held_folder_bind(dir, fd);
    std::ofstream(slot_file(4, false), std::ios::binary) << "a letter, not a state";
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(slot_load(4));
    const std::string err = testing::internal::GetCapturedStderr();
    std::string notice;
    EXPECT_TRUE(write_notice_take(&notice)) << err;
    EXPECT_EQ(notice, "The save state of slot 4 could not be loaded from " + moved + "/native_save_4.bin: not a save "
                      "state.");
    EXPECT_FALSE(slot_load(5)) << "an empty slot";
    EXPECT_FALSE(write_notice_take(&notice)) << notice;
    held_folder_unbind();
    ::close(fd);
    ASSERT_EQ(std::system(("rm -rf '" + moved + "'").c_str()), 0);
    write_notice_reset();
}

// Each step of a picture's write failing: said with the file and the reason, and the earlier
// picture goes so that it is never shown for the new state; a folder sync that fails after the
// rename leaves the new picture in place, said so.
TEST_F(Menu, EveryStepOfAPictureThatFailsLeavesNoEarlierPicture)
{
    using S = WriteStep;
    const std::string thumb = slot_file(2, true);
    std::vector<uint32_t> earlier(128 * 90, 0xFF00FF00u), next(128 * 90, 0xFF0000FFu);
    for (const StepError& st : REPLACEMENT_STEP_ERRORS) {
        SCOPED_TRACE(write_step_name(st.step));
        ASSERT_TRUE(slot_thumbnail_write(2, earlier.data()));
        const bool lands = st.step == S::folder_sync;
        std::string err;
        bool written;
        {
            FailingStep failing(st.step, st.error);
            testing::internal::CaptureStderr();
            written = slot_thumbnail_write(2, next.data());
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(written, lands);
        if (lands) {
            EXPECT_EQ(err, "[SAVE] thumbnail " + thumb + " written" + file_replace_unsynced_text(st.error) + "\n");
            ASSERT_TRUE(state_menu.thumb_loaded[1]);
            EXPECT_EQ(state_menu.thumbs[1][500], 0xFF0000FFu);
        } else {
            EXPECT_EQ(err, "[SAVE] failed while writing the thumbnail " + thumb + ": " + std::strerror(st.error) +
                               "; the slot is shown without a picture\n");
            EXPECT_FALSE(state_menu.thumb_loaded[1]);
            EXPECT_NE(access(thumb.c_str(), F_OK), 0) << "the earlier picture is gone";
        }
        for (unsigned k = 0; k < FILE_REPLACE_ATTEMPTS; ++k)
            EXPECT_NE(access(file_replace_temp_name(thumb, k).c_str(), F_OK), 0) << "no temporary file is left";
    }
    write_notice_reset();
}

TEST_F(Menu, SelectionMovesWithinItsBounds)
{
    ASSERT_TRUE(save_states_menu_open());
    state_menu_move(-1);
    EXPECT_EQ(state_menu.selection, 0);
    state_menu_move(20);
    EXPECT_EQ(state_menu.selection, 8);
    EXPECT_FALSE(save_states_menu_open()) << "one menu at a time";
    state_menu_close();
    EXPECT_FALSE(rewind_menu_open()) << "no rewind history";
    state_menu_move(1); // closed: nothing
    EXPECT_EQ(state_menu.selection, 0);
}

// A refused load keeps the menu open and names the loader's reason in the status line.
TEST_F(Menu, RefusedLoadShowsItsReasonInTheStatusLine)
{
    rb_state_install_machine_sections(); // the loader's rollback snapshot
    struct Case {
        std::string bytes;
        const char* status;
    } cases[] = {
        {"not a save", "LOAD FAILED: not a save state"},
        {std::string("GROWNS3\0cut", 11), "LOAD FAILED: damaged or truncated"},
    };
    for (const Case& c : cases) {
        std::ofstream(slot_file(1, false), std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_TRUE(save_states_menu_open());
        // Known at opening: the card says REFUSED, not LOAD, before Enter is pressed.
        EXPECT_EQ("LOAD FAILED: " + state_menu.slot_refusal[0], c.status);
        {
            const uint32_t* pixels;
            int w, h;
            ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
            EXPECT_GT(count_colour(152 + 8 * 4, 101, 8 * 3, 8, TEXT), 3 * 6) << "the fifth to seventh letters";
        }
        EXPECT_FALSE(state_menu_confirm()) << c.bytes;
        EXPECT_EQ(state_menu.mode, STATE_MENU_SAVE_STATES) << "the menu stays open";
        EXPECT_EQ(state_menu.status, c.status);
        const uint32_t* pixels;
        int w, h;
        ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
        // One accent glyph cell per character of the status line, from x 22 on line 421.
        EXPECT_GT(count_colour(22, 421, 8 * static_cast<int>(state_menu.status.size()), 8, ACCENT),
                  static_cast<int>(state_menu.status.size()) * 6)
            << c.bytes;
        state_menu_close();
    }
}

// Whether `text` stands at (x, y) at scale 1 in `colour`: every set bit of its glyphs in the
// colour and no clear one.
bool drawn(int x, int y, const std::string& text, uint32_t colour)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = overlay_glyph(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((px(x + 8 * static_cast<int>(i) + col, y + row) == colour) != ((rows[row] >> col & 1) != 0))
                    return false;
    }
    return true;
}

// A slot whose file is there but cannot be opened is judged as a load judges it: the card says
// what keeps it closed and REFUSED, never EMPTY or NEW; Enter in the menu tries the load and
// says why it failed, as the slot's key does; S saves over it as over any occupied slot, so
// afterwards the slot holds the new state and loads.
TEST_F(Menu, ASlotThatCannotBeOpenedIsNeverCalledEmpty)
{
    rb_state_install_machine_sections(); // the saves' and loads' snapshots
    state_session_forget();
    state_seal_forget();
    const std::string path = slot_file(1, false);
    // The folder belongs to the user who runs the menu; the file it holds to another.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    struct Case {
        const char* what;
        bool unprivileged;
        std::function<bool()> make;
        std::string word, reason, status;
    };
    const Case cases[] = {
        {"a file this user may not read", true,
         [&] {
             std::ofstream(path) << "a save of another owner";
             return ::chmod(path.c_str(), 0) == 0;
         },
         "NO PERMISSION", "it cannot be read (Permission denied)", "LOAD FAILED: it cannot be read (Permission denied)"},
        {"a link to itself", false, [&] { return ::symlink(path.c_str(), path.c_str()) == 0; }, "LINK LOOP",
         "it cannot be read (Too many levels of symbolic links)",
         "LOAD FAILED: it cannot be read (Too many levels of symbolic...)"},
        {"a FIFO", false, [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, "NOT A FILE",
         "it is not a regular file, not a save state", "LOAD FAILED: it is not a regular file, not a save state"},
        {"a socket", false, [&] { return bind_socket(path); }, "NOT A FILE",
         "it is not a regular file, not a save state", "LOAD FAILED: it is not a regular file, not a save state"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.c_str());
        ::unlink((dir + "save_state.key").c_str()); // each child makes its own
        ASSERT_TRUE(c.make());
        const auto body = [&] {
            std::string out;
            auto line = [&out](const std::string& key, const std::string& value) { out += key + ": " + value + "\n"; };
            auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
            write_notice_reset();
            const uint32_t* pixels;
            int w, h;
            save_states_menu_open();
            state_menu_render(&pixels, &w, &h);
            line("exists", yes(state_menu.slot_exists[0]));
            line("word centred in the box", yes(drawn(86 - 4 * static_cast<int>(c.word.size()), 112, c.word, TEXT)));
            line("EMPTY", yes(drawn(63, 112, "EMPTY", TEXT)));
            line("action", drawn(152, 101, "REFUSED", TEXT) ? "REFUSED" : drawn(152, 101, "NEW", TEXT) ? "NEW" : "?");
            line("reason at opening", state_menu.slot_refusal[0]);
            line("Enter", yes(state_menu_confirm()) + ", " + state_menu.status);
            line("menu open", yes(state_menu.mode == STATE_MENU_SAVE_STATES));
            std::string notice;
            slot_load(1);
            line("key", write_notice_take(&notice) ? notice : "nothing told");
            line("S", yes(state_menu_save_slot()) + ", " + state_menu.status);
            struct stat st {};
            line("a regular file after", yes(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)));
            state_menu_render(&pixels, &w, &h);
            line("action after", drawn(152, 101, "LOAD", TEXT) ? "LOAD" : "?");
            state_menu_close();
            line("loads after", yes(slot_load(1)));
            return out;
        };
        std::string report;
        testing::internal::CaptureStderr();
        const int code = in_child(c.unprivileged, body, &report);
        const std::string err = testing::internal::GetCapturedStderr();
        if (code == CHILD_SKIPPED) {
            skipped = "cannot drop root rights to make a file this user may not read";
            continue;
        }
        ASSERT_EQ(code, 0) << err;
        EXPECT_EQ(report, "exists: yes\n"
                          "word centred in the box: yes\n"
                          "EMPTY: no\n"
                          "action: REFUSED\n"
                          "reason at opening: " + c.reason + "\n"
                          "Enter: no, " + c.status + "\n"
                          "menu open: yes\n"
                          "key: The save state of slot 1 could not be loaded from " + path + ": " + c.reason + ".\n"
                          "S: yes, SLOT 1 SAVED\n"
                          "a regular file after: yes\n"
                          "action after: LOAD\n"
                          "loads after: yes\n")
            << err;
    }
    state_session_forget();
    state_seal_forget();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A refused load's status line reads as the loader's reason does: "it cannot be read (...)"
// whole where it fits the line's 63 characters, else with the system's words shortened at their
// end, never with a word of the sentence left out. Cases: a reason that fits, one whose last word
// gives way, and one whose last two do (the third word would end one character too far).
TEST_F(Menu, ARefusedLoadTooLongForTheStatusLineKeepsItsSentence)
{
    rb_state_install_machine_sections(); // the loader's rollback snapshot
    std::ofstream(slot_file(1, false), std::ios::binary) << "a state that cannot be read back";
    const struct {
        int error;
        std::string status;
    } cases[] = {
        {EIO, "LOAD FAILED: it cannot be read (Input/output error)"},
        {EOVERFLOW, "LOAD FAILED: it cannot be read (Value too large for defined...)"},
        {EAFNOSUPPORT, "LOAD FAILED: it cannot be read (Address family not...)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        FailingStep failing(WriteStep::read, c.error);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_states_menu_open());
        EXPECT_FALSE(state_menu_confirm());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(state_menu.status, c.status);
        EXPECT_LE(state_menu.status.size(), 63u);
        const uint32_t* pixels;
        int w, h;
        ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
        EXPECT_TRUE(drawn(22, 421, c.status, ACCENT)) << "the whole line drawn";
        state_menu_close();
    }
}

// The loop, driven by pushed SDL events, an injected clock and an injected pad.
uint32_t fake_time;
int moves_at[64];
uint32_t fake_pad;
int pad_calls;
uint32_t fake_now() { return fake_time; }
uint32_t fake_buttons()
{
    ++pad_calls;
    fake_time += 10; // every loop pass reads the pad: let time move
    if (pad_calls > 85)
        return 0; // released again, so the drain after closing ends
    if (pad_calls > 80)
        return pad_bit(SDL_CONTROLLER_BUTTON_B); // close
    return fake_pad;
}

struct MenuLoop : Menu {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    void SetUp() override
    {
        Menu::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 448, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        state_menu_host.wait_ms = 1;
        fake_time = 1000;
        fake_pad = 0;
        pad_calls = 0;
    }
    void TearDown() override
    {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        SDL_Quit();
        Menu::TearDown();
    }
    static void key(SDL_Keycode k, bool repeat = false)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
};

TEST_F(MenuLoop, KeysMoveConfirmAndClose)
{
    ASSERT_TRUE(save_states_menu_open());
    key(SDLK_RIGHT);
    key(SDLK_RIGHT, true); // arrows act on repeats too
    key(SDLK_DOWN);
    key(SDLK_RETURN); // slot 6 does not exist: nothing
    key(SDLK_ESCAPE, true); // a repeated Escape does not close
    key(SDLK_ESCAPE);
    bool running = true;
    state_menu_run(renderer, nullptr, &running, false);
    EXPECT_TRUE(running);
    EXPECT_EQ(state_menu.mode, STATE_MENU_CLOSED);

    ASSERT_TRUE(save_states_menu_open());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    state_menu_run(renderer, nullptr, &running, false);
    EXPECT_FALSE(running);
}

TEST_F(MenuLoop, HeldDpadRepeatsAfter350ThenEvery90ms)
{
    ASSERT_TRUE(save_states_menu_open());
    state_menu_host.now_ms = fake_now;
    state_menu_host.pad_buttons = fake_buttons;
    fake_pad = pad_bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    state_menu_host.pad_buttons = [] {
        // Opening reads 0 (nothing held yet); then right is held for 40 passes of 10 ms.
        ++pad_calls;
        fake_time += 10;
        if (pad_calls == 1)
            return 0u;
        if (pad_calls <= 41) {
            moves_at[pad_calls] = state_menu.selection;
            return fake_pad;
        }
        return pad_calls <= 45 ? pad_bit(SDL_CONTROLLER_BUTTON_B) : 0u;
    };
    bool running = true;
    state_menu_run(renderer, nullptr, &running, false);
    EXPECT_EQ(state_menu.mode, STATE_MENU_CLOSED);
    // Pass 2 presses right at once (slot 2); the repeat comes 350 ms later, then every 90 ms.
    EXPECT_EQ(moves_at[3], 1);
    EXPECT_EQ(moves_at[37], 1) << "no repeat before 350 ms";
    EXPECT_EQ(moves_at[39], 2) << "first repeat";
    EXPECT_EQ(moves_at[41], 2) << "the next one only 90 ms later";
}

// The pad of a scripted menu run: the script, one value a read (the first read comes before the
// loop); then B for a few reads, which closes a menu still open; then nothing, which ends the drain.
const std::vector<uint32_t>* pad_script = nullptr;
uint32_t scripted_pad()
{
    const size_t n = static_cast<size_t>(pad_calls++);
    if (n < pad_script->size())
        return (*pad_script)[n];
    return n > pad_script->size() && n <= pad_script->size() + 3 ? pad_bit(SDL_CONTROLLER_BUTTON_B) : 0u;
}

// Slot 9, the last, loads by its key (Ctrl+F9 loads slot 9 through slot_load) and from the menu,
// whichever way the menu reaches the ninth card: Down on the bottom row goes to slot 9, Right
// stops there, and the pad's D-pad and A do as the keys. Every slot holds a state of its own
// (one byte of work RAM is the slot's number), so a load of a neighbour's file shows.
TEST_F(MenuLoop, SlotNineLoadsByItsKeyAndFromTheMenu)
{
    constexpr uint32_t MARK = 0x1234; // the work RAM byte that tells the states apart
    rb_state_install_machine_sections();
    state_session_forget();
    state_seal_forget();
    EXPECT_EQ(slot_file(9, false), dir + "native_save_9.bin");
    bool saved = true;
    testing::internal::CaptureStderr();
    for (int n = 1; n <= 9; ++n) {
        work_ram[MARK] = static_cast<uint8_t>(n);
        saved = slot_save(n, rewind_history.thumbnail) && saved;
    }
    const std::string save_err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << save_err;

    work_ram[MARK] = 0;
    testing::internal::CaptureStderr();
    const bool loaded = slot_load(9);
    const std::string key_err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << key_err;
    EXPECT_EQ(work_ram[MARK], 9) << "the key loaded another slot's state";

    struct Press {
        SDL_Keycode key;
        bool repeat;
    };
    const Press down{SDLK_DOWN, false}, right{SDLK_RIGHT, false}, right_held{SDLK_RIGHT, true};
    const uint32_t dpad_down = pad_bit(SDL_CONTROLLER_BUTTON_DPAD_DOWN), a = pad_bit(SDL_CONTROLLER_BUTTON_A);
    const struct {
        const char* what;
        std::vector<Press> keys;
        std::vector<uint32_t> pad;
    } cases[] = {
        {"Down, Down, then Down on the bottom row; Return", {down, down, down, {SDLK_RETURN, false}}, {}},
        {"Right eight times; Space", {right, right, right, right, right, right, right, right, {SDLK_SPACE, false}}, {}},
        {"Right held past the last card; Return",
         {right, right_held, right_held, right_held, right_held, right_held, right_held, right_held, right_held,
          right_held, right_held, {SDLK_RETURN, false}},
         {}},
        {"D-pad down three times; A", {}, {0, dpad_down, 0, dpad_down, 0, dpad_down, 0, a}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        work_ram[MARK] = 0;
        ASSERT_TRUE(save_states_menu_open());
        for (const Press& p : c.keys)
            key(p.key, p.repeat);
        pad_script = &c.pad;
        pad_calls = 0;
        state_menu_host.now_ms = fake_now; // the clock stands still: no held-button repeats
        state_menu_host.pad_buttons = scripted_pad;
        bool running = true;
        testing::internal::CaptureStderr();
        state_menu_run(renderer, nullptr, &running, false);
        const std::string err = testing::internal::GetCapturedStderr();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_TRUE(running);
        EXPECT_EQ(state_menu.status, "") << "the menu was closed by B, not by a load; " << err;
        EXPECT_EQ(work_ram[MARK], 9) << "the menu loaded another slot's state; " << err;
        state_menu_close();
    }
    state_session_forget();
    state_seal_forget();
}

// A display loss met on another thread (the window's connection lost) while the menu waits for
// events or reads the pad: the menu's next wait ends the run, on the menu's own thread, before
// it waits on the display again; else the thread that met it ends the run after its patience.
namespace lost_display {
// The child's exit codes: the end ran on the menu's thread or on the thread that met the loss;
// the menu waited for events again after the loss; the menu returned.
constexpr int ENDED_AT_THE_WAIT = 40, ENDED_ELSEWHERE = 50, WAITED_AFTER_THE_LOSS = 10, MENU_RETURNED = 20;
enum class Where { waiting, reading_the_pad };
Where where = Where::waiting;
pthread_t menu_thread;
Display* display = nullptr;
pid_t server_pid = 0;
int waits = 0, pad_reads = 0;

// The server ends; another thread meets the lost connection and notes the loss.
void lose_the_display()
{
    ::kill(server_pid, SIGTERM);
    std::thread([] { XSync(display, False); }).detach();
    while (!display_loss_happened())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The menu's event wait: nothing comes.
int wait_for_events(SDL_Event*, int)
{
    if (display_loss_happened())
        ::_exit(WAITED_AFTER_THE_LOSS);
    if (++waits == 2 && where == Where::waiting)
        lose_the_display();
    return 0;
}

// Nothing held; the third read is the second pass's, after its wait.
uint32_t read_pad()
{
    if (++pad_reads == 3 && where == Where::reading_the_pad)
        lose_the_display();
    return 0;
}
} // namespace lost_display

TEST_F(MenuLoop, ADisplayLostElsewhereEndsTheRunAtTheMenusNextWait)
{
    using namespace lost_display;
    const struct {
        const char* what;
        Where where;
    } cases[] = {
        {"met while the menu waits for events", Where::waiting},
        {"met while the menu reads the pad, between two waits", Where::reading_the_pad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XvfbServer server;
        if (!server.start())
            GTEST_SKIP() << server.why;
        ASSERT_TRUE(save_states_menu_open());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(30);
            std::signal(SIGPIPE, SIG_IGN); // as the runner does: a write to the dead server fails
            display = XOpenDisplay(server.name.c_str());
            if (!display)
                ::_exit(100);
            menu_thread = pthread_self();
            server_pid = server.pid;
            where = c.where;
            if (!display_loss_watch(
                    [] { ::_exit(pthread_equal(pthread_self(), menu_thread) ? ENDED_AT_THE_WAIT : ENDED_ELSEWHERE); }))
                ::_exit(101);
            state_menu_host.wait_event = wait_for_events;
            state_menu_host.pad_buttons = read_pad;
            bool running = true;
            state_menu_run(renderer, nullptr, &running, false);
            ::_exit(MENU_RETURNED);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), ENDED_AT_THE_WAIT);
        state_menu_close();
    }
}

// Every character of the menus' texts has its own glyph: none falls back to '?'.
TEST(MenuFont, EveryPrintedCharacterHasAGlyph)
{
    const char* texts[] = {"SAVE STATES", "SELECT A SLOT  |  ENTER LOADS  |  S SAVES  |  ESC BACK", "EMPTY", "SAVED",
                           "SLOT 9", "LOAD", "NEW", "REFUSED", "NO PERMISSION", "LINK LOOP", "NOT A FILE",
                           "UNREADABLE", "SELECTED", "LOAD FAILED", "SAVE FAILED", "SLOT 9 SAVED", "REWIND",
                           "12.5 SECONDS BACK  |  LEFT OLDER  RIGHT NEWER", "ENTER RESTORE  |  ESC CANCEL"};
    const uint8_t* question = overlay_glyph('?');
    for (const char* text : texts)
        for (const char* p = text; *p; ++p) {
            if (*p != '?') {
                EXPECT_NE(overlay_glyph(static_cast<unsigned char>(*p)), question) << "'" << *p << "' in " << text;
            }
        }
    // All of printable ASCII; lower case draws as the capital; anything else as '?'.
    for (int c = 33; c <= 126; ++c) {
        if (c != '?' && !(c >= 'a' && c <= 'z')) {
            EXPECT_NE(overlay_glyph(static_cast<unsigned char>(c)), question) << "character " << c;
        }
    }
    EXPECT_EQ(overlay_glyph('s'), overlay_glyph('S'));
    EXPECT_EQ(overlay_glyph(0x7F), question);
    EXPECT_EQ(overlay_glyph(0xC3), question);
}

TEST_F(Menu, BarIsDrawnAsAnUprightLine)
{
    std::fill(std::begin(state_menu_overlay), std::end(state_menu_overlay), 0u);
    overlay_text(0, 0, "|", TEXT, 1);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(px(col, row) == TEXT, col == 3 || col == 4) << "row " << row << " column " << col;
}

// The pen moves 8 x scale pixels a letter. '|' lights glyph columns 3 and 4 on every row, so
// "||" lights columns 3-4 and 11-12 at scale 1, and 6-9 and 22-25 at scale 2 (14-17 stay dark).
TEST_F(Menu, LettersAdvanceEightPixelsTimesTheScale)
{
    struct Case {
        int scale;
        std::vector<int> lit;
    } cases[] = {
        {1, {3, 4, 11, 12}},
        {2, {6, 7, 8, 9, 22, 23, 24, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        std::fill(std::begin(state_menu_overlay), std::end(state_menu_overlay), 0u);
        overlay_text(0, 0, "||", TEXT, c.scale);
        for (int row = 0; row < 8 * c.scale + 2; ++row) {
            std::vector<int> lit;
            for (int col = 0; col < 40; ++col)
                if (px(col, row) == TEXT)
                    lit.push_back(col);
            EXPECT_EQ(lit, row < 8 * c.scale ? c.lit : std::vector<int>{}) << "row " << row;
        }
    }
}

// Rewind history rows that hold nothing: captures cost no machine.
size_t save_empty(void*, size_t) { return 0; }
bool load_empty(const void*, size_t length) { return length == 0; }
const SnapshotSection empty_rows[RB_SECTION_COUNT] = {
    {"exec", 0, save_empty, load_empty, rb_digest_default},  {"cpu", 1, save_empty, load_empty, rb_digest_default},
    {"sched", 2, save_empty, load_empty, rb_digest_default}, {"ram", 3, save_empty, load_empty, rb_digest_default},
    {"machine", 4, save_empty, load_empty, rb_digest_default}, {"fm", 7, save_empty, load_empty, rb_digest_default},
    {"psg", 8, save_empty, load_empty, rb_digest_default},   {"evq", 9, save_empty, load_empty, rb_digest_default},
    {"input", 10, save_empty, load_empty, rb_digest_default}, {"game", 11, save_empty, load_empty, rb_digest_default},
};

// The strip reads "LEFT OLDER RIGHT NEWER": Left steps back in time, Right forward, in the loop
// (keys and D-pad) as in state_menu_move.
TEST_F(MenuLoop, RewindLeftIsOlderAndRightIsNewer)
{
    rb_state_set_sections(empty_rows);
    testing::internal::CaptureStderr();
    rewind_setup({true, 8, 1});
    std::vector<uint32_t> picture(320 * 224, 0xFF203040u);
    for (int i = 0; i < 5; ++i)
        rewind_capture(picture.data(), 320, 224, 320);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rewind_history.count, 5);

    ASSERT_TRUE(rewind_menu_open());
    state_menu_move(-1);
    EXPECT_EQ(state_menu.selection, 1) << "state_menu_move(-1), the Left step, is one capture older";
    state_menu_move(1);
    EXPECT_EQ(state_menu.selection, 0);

    // Keys: Left three times (one a repeat), Right once: two captures back. The pad's B then
    // closes the menu after the first pass.
    key(SDLK_LEFT);
    key(SDLK_LEFT, true);
    key(SDLK_LEFT);
    key(SDLK_RIGHT);
    bool running = true;
    pad_calls = 0;
    moves_at[0] = -1;
    state_menu_host.pad_buttons = [] {
        if (pad_calls++ != 1)
            return 0u;
        moves_at[0] = state_menu.selection;
        return pad_bit(SDL_CONTROLLER_BUTTON_B);
    };
    state_menu_run(renderer, nullptr, &running, false);
    EXPECT_EQ(moves_at[0], 2) << "Left, Left, Left, Right from the newest capture";

    // D-pad: Left pressed twice (released between) then Right once.
    ASSERT_TRUE(rewind_menu_open());
    pad_calls = 0;
    state_menu_host.now_ms = fake_now; // the clock stands still: no held-button repeats
    state_menu_host.pad_buttons = [] {
        static const uint32_t left = pad_bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                              right = pad_bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), b = pad_bit(SDL_CONTROLLER_BUTTON_B);
        const uint32_t sequence[] = {0, left, 0, left, 0, right, 0};
        const int n = pad_calls++;
        if (n < 7)
            return sequence[n];
        if (n == 7)
            moves_at[1] = state_menu.selection;
        return n < 9 ? b : 0u;
    };
    state_menu_run(renderer, nullptr, &running, false);
    EXPECT_EQ(moves_at[1], 1) << "D-pad Left, Left, Right from the newest capture";
    rewind_shutdown();
}

// The strip shows four different captures and one selection at both ends: the newest capture
// selected is the rightmost tile; towards the oldest end the strip stops at the oldest capture
// and the selection moves left.
TEST_F(MenuLoop, RewindStripShowsDistinctCapturesAndOneSelection)
{
    rb_state_set_sections(empty_rows);
    testing::internal::CaptureStderr();
    rewind_setup({true, 16, 1});
    for (uint32_t i = 0; i < 10; ++i) {
        std::vector<uint32_t> picture(320 * 224, 0xFF000000u | (0x101010u * (i + 1)));
        rewind_capture(picture.data(), 320, 224, 320);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rewind_history.count, 10);
    ASSERT_TRUE(rewind_menu_open());
    struct Case {
        int selection;
        int selected_tile;
    } cases[] = {{0, 3}, {5, 3}, {6, 3}, {7, 2}, {8, 1}, {9, 0}};
    for (const Case& c : cases) {
        state_menu.selection = c.selection;
        const uint32_t* pixels;
        int w, h;
        ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
        std::vector<uint32_t> centres;
        int outlined = -1, outlines = 0;
        for (int t = 0; t < 4; ++t) {
            const uint32_t centre = px(20 + 153 * t + 70, 334 + 49);
            for (uint32_t other : centres)
                EXPECT_NE(centre, other) << "selection " << c.selection << ", tile " << t;
            centres.push_back(centre);
            if (px(20 + 153 * t, 334 + 49) == ACCENT) {
                outlined = t;
                ++outlines;
            }
        }
        EXPECT_EQ(outlines, 1) << "selection " << c.selection;
        EXPECT_EQ(outlined, c.selected_tile) << "selection " << c.selection;
        const RewindEntry* selected = rewind_entry(c.selection);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(centres[size_t(c.selected_tile)], selected->thumbnail[45 * REWIND_THUMB_W + 64])
            << "the outlined tile shows the selected capture, selection " << c.selection;
    }
    rewind_shutdown();
}

// Every choice replaces or clears the status line: a move to another slot clears an old
// "SLOT 1 SAVED", and Enter on an empty slot says so.
TEST_F(Menu, StatusLineFollowsTheChoice)
{
    ASSERT_TRUE(save_states_menu_open());
    state_menu.status = "SLOT 1 SAVED";
    state_menu_move(0);
    EXPECT_EQ(state_menu.status, "SLOT 1 SAVED") << "no move, no change";
    state_menu_move(1);
    EXPECT_EQ(state_menu.status, "");
    EXPECT_FALSE(state_menu_confirm());
    EXPECT_EQ(state_menu.status, "SLOT 2 IS EMPTY");
    EXPECT_EQ(state_menu.mode, STATE_MENU_SAVE_STATES);
    const uint32_t* pixels;
    int w, h;
    ASSERT_TRUE(state_menu_render(&pixels, &w, &h));
    EXPECT_GT(count_colour(22, 421, 8 * 15, 8, ACCENT), 15 * 6);
}

} // namespace
