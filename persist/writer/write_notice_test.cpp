#include "persist/writer/write_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "persist/menu/notice_band.h"

namespace {

std::vector<std::string> take_all()
{
    std::vector<std::string> out;
    std::string text;
    while (write_notice_take(&text))
        out.push_back(text);
    return out;
}

} // namespace

// The battery RAM (retried by itself) is told once per failure streak: its repeated failures stay
// quiet until a success lets the next one be told again. Save states and slot pictures, written
// when the player asks, are told at each failure.
TEST(WriteNotice, BatteryRamOncePerStreakAskedSavesEachTime)
{
    write_notice_reset();
    struct Step {
        const char* what;
        bool failed; // else a success
        WriteKind kind;
        std::vector<std::string> notices; // taken after the step
    };
    const std::string srm = "/home/p/.local/share/k/kv-tr.srm", slot = "/home/p/k/native_save_2.bin";
    const std::string thumb = slot + ".thumb";
    const std::vector<Step> steps = {
        {"the first battery RAM failure", true, WriteKind::battery_ram,
         {"The campaign save (battery RAM) could not be written to " + srm + ": No space left on device."}},
        {"its retry fails too", true, WriteKind::battery_ram, {}},
        {"a save state fails", true, WriteKind::save_state,
         {"The save state could not be written to " + slot + ": No space left on device."}},
        {"a thumbnail fails", true, WriteKind::thumbnail,
         {"The save slot's picture could not be written to " + thumb + ": No space left on device."}},
        {"the save state fails again", true, WriteKind::save_state,
         {"The save state could not be written to " + slot + ": No space left on device."}},
        {"the thumbnail fails again", true, WriteKind::thumbnail,
         {"The save slot's picture could not be written to " + thumb + ": No space left on device."}},
        {"a save state succeeds", false, WriteKind::save_state, {}},
        {"the battery RAM fails again in its streak", true, WriteKind::battery_ram, {}},
        {"a save state fails after the success", true, WriteKind::save_state,
         {"The save state could not be written to " + slot + ": No space left on device."}},
        {"the battery RAM is written", false, WriteKind::battery_ram, {}},
        {"and fails again", true, WriteKind::battery_ram,
         {"The campaign save (battery RAM) could not be written to " + srm + ": No space left on device."}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::string& path =
            s.kind == WriteKind::battery_ram ? srm : s.kind == WriteKind::save_state ? slot : thumb;
        if (s.failed)
            write_notice_failed(s.kind, path, "No space left on device");
        else
            write_notice_succeeded(s.kind);
        EXPECT_EQ(take_all(), s.notices);
    }
    write_notice_reset();
}

// Notices wait in order until they are taken.
TEST(WriteNotice, KeptInOrderUntilTaken)
{
    write_notice_reset();
    write_notice_failed(WriteKind::thumbnail, "/a.thumb", "File exists");
    write_notice_failed(WriteKind::battery_ram, "/a.srm", "Input/output error");
    EXPECT_EQ(take_all(), (std::vector<std::string>{
                              "The save slot's picture could not be written to /a.thumb: File exists.",
                              "The campaign save (battery RAM) could not be written to /a.srm: Input/output error.",
                          }));
    std::string text = "unchanged";
    EXPECT_FALSE(write_notice_take(&text));
    EXPECT_EQ(text, "unchanged");
    write_notice_reset();
}

// Failures noted on writer threads at the same time give one notice per kind: the battery RAM's
// streak, and a save state's notice that waits already is not queued again.
TEST(WriteNotice, FailuresFromManyThreadsGiveOneNoticeEach)
{
    write_notice_reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                write_notice_failed(t % 2 ? WriteKind::battery_ram : WriteKind::save_state, "/f", "Input/output error");
        });
    for (std::thread& t : threads)
        t.join();
    const std::vector<std::string> notices = take_all();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0], notices[1]);
    write_notice_reset();
}

// A refused load of a slot that holds a file: the slot, the file and the reason, told at each
// refusal once the earlier notice was taken, queued once while it waits.
TEST(WriteNotice, RefusedSlotLoadsAreToldWithTheSlotAndTheReason)
{
    write_notice_reset();
    const std::string slot = "/home/p/k/native_save_3.bin";
    const std::string told =
        "The save state of slot 3 could not be loaded from " + slot + ": not saved by this installation, or damaged.";
    write_notice_load_refused(3, slot, "not saved by this installation, or damaged");
    write_notice_load_refused(3, slot, "not saved by this installation, or damaged");
    EXPECT_EQ(take_all(), std::vector<std::string>{told});
    write_notice_load_refused(3, slot, "not saved by this installation, or damaged");
    EXPECT_EQ(take_all(), std::vector<std::string>{told});
    write_notice_reset();
}

// A file of the folder that no path shows (its mount changed) is named by that phrase, kept whole
// however long the reason: it is no path to shorten. The band grows for it instead.
TEST(WriteNotice, AFileNoPathShowsKeepsItsPlaceWhole)
{
    write_notice_reset();
    const std::string file = "native_save_1.bin in the folder this game started with, which no path shows now";
    const std::string reason = "the installation key save_state.key in that folder is open to other users (mode "
                               "0644); only a private file of this user is used";
    const std::string saved = "The save state could not be written to " + file + ": " + reason + ".";
    EXPECT_EQ(write_notice_text(WriteKind::save_state, file, reason), saved);
    EXPECT_GT(notice_wrap(saved, NOTICE_COLUMNS, 100).size(), size_t{NOTICE_LINES}) << "longer than the usual band";
    EXPECT_LE(notice_wrap(saved, NOTICE_COLUMNS, 100).size(), size_t{NOTICE_MAX_LINES});
    write_notice_load_refused(1, file, reason);
    EXPECT_EQ(take_all(), std::vector<std::string>{"The save state of slot 1 could not be loaded from " + file + ": " +
                                                   reason + "."});
    write_notice_reset();
}
