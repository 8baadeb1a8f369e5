#include "persist/state/user_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "persist/menu/notice_band.h"
#include "persist/writer/write_notice.h"
#include "platform/held_folder.h"

namespace fs = std::filesystem;

namespace {

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The user folder moved away and a new one made at its path, then the moved one deleted: each
// is said once on standard error and once in the window, however often the folder is looked at;
// the reason a write fails names the deleted folder.
TEST(UserFolderWatch, AMovedAndThenDeletedFolderIsToldOnceEach)
{
    std::string tmpl = (fs::temp_directory_path() / "korv-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl, user = root / "u", old = root / "u.old";
    fs::create_directory(user);
    const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string given = user.string() + "/";
    held_folder_bind(given, fd);
    write_notice_reset();
    user_folder_watch_reset();
    std::string notice;

    testing::internal::CaptureStderr();
    user_folder_watch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(write_notice_take(&notice));
    EXPECT_EQ(user_folder_gone_reason(), "");

    fs::rename(user, old);
    fs::create_directory(user);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        user_folder_watch();
    const std::string moved = testing::internal::GetCapturedStderr();
    const std::string where = fs::canonical(old).string();
    EXPECT_EQ(moved, "[SAVE] the user folder " + given +
                         " was moved or replaced while the game ran; this game's saves now go to " + where + "/\n");
    ASSERT_TRUE(write_notice_take(&notice));
    EXPECT_EQ(notice, "The user folder " + given + " was moved or replaced while the game ran. This game's saves "
                      "now go to " + where + "/.");
    EXPECT_FALSE(write_notice_take(&notice)) << notice;
    EXPECT_EQ(user_folder_gone_reason(), "");

    fs::remove_all(old);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        user_folder_watch();
    const std::string deleted = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(deleted, "[SAVE] the user folder " + given +
                                       " was deleted while the game ran; this game's saves cannot be kept\n"),
              1u)
        << deleted;
    EXPECT_EQ(deleted.size(), std::string("[SAVE] the user folder " + given +
                                          " was deleted while the game ran; this game's saves cannot be kept\n")
                                  .size());
    ASSERT_TRUE(write_notice_take(&notice));
    EXPECT_EQ(notice, "The user folder " + given + " was deleted while the game ran: this game's saves cannot be kept.");
    EXPECT_FALSE(write_notice_take(&notice));
    EXPECT_EQ(user_folder_gone_reason(), "the user folder " + given + " was deleted while the game ran");

    held_folder_unbind();
    ::close(fd);
    user_folder_watch_reset();
    write_notice_reset();
    fs::remove_all(root);
}

const std::string ELLIPSIS = "\xE2\x80\xA6";

// `shown` is `full`, or "…" and an end of it that keeps at least `kept`.
bool names(const std::string& shown, const std::string& full, const std::string& kept)
{
    if (shown == full)
        return true;
    if (shown.rfind(ELLIPSIS, 0) != 0)
        return false;
    const std::string end = shown.substr(ELLIPSIS.size());
    return end.size() >= kept.size() && end.size() < full.size() &&
           full.compare(full.size() - end.size(), end.size(), end) == 0 &&
           end.compare(end.size() - kept.size(), kept.size(), kept) == 0;
}

// The band holds the whole text: nothing is left over past its lines.
void expect_whole_in_band(const std::string& text)
{
    const std::vector<std::string> lines = notice_wrap(text, NOTICE_COLUMNS, NOTICE_MAX_LINES);
    EXPECT_EQ(lines, notice_wrap(text, NOTICE_COLUMNS, 1000)) << text;
}

// The part of `text` between `lead` and `rest`, or "?" when the text is not of that shape.
std::string between(const std::string& text, const std::string& lead, const std::string& rest)
{
    if (text.rfind(lead, 0) != 0 || text.size() < lead.size() + rest.size() ||
        text.compare(text.size() - rest.size(), rest.size(), rest) != 0)
        return "?";
    return text.substr(lead.size(), text.size() - lead.size() - rest.size());
}

// A user folder under a home folder of 200 bytes (one of its folders with a space in its name),
// bound as held; the binding is undone at the end.
struct LongHome : ::testing::Test {
    fs::path root, home, user;
    std::string given;
    int fd = -1;
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "korv-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        std::string h = root.string() + "/Korvantis Player";
        while (h.size() < 200)
            h += "/" + std::string(std::min<size_t>(60, 199 - h.size()), 'h');
        home = h;
        ASSERT_EQ(home.string().size(), 200u);
        user = home / ".local" / "share" / "Korvantis";
        fs::create_directories(user);
        fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        given = user.string() + "/";
        held_folder_bind(given, fd);
        write_notice_reset();
        user_folder_watch_reset();
    }
    void TearDown() override
    {
        held_folder_unbind();
        if (fd >= 0)
            ::close(fd);
        user_folder_watch_reset();
        write_notice_reset();
        fs::remove_all(root);
    }
};

// The folder moved under a 200-byte home folder: the band names both the folder and where the
// saves now go, each shortened at its start only as the band needs, and holds them whole. Once
// the moved folder is deleted, a slot's failed save keeps its file name and shortens the
// folder's path in the reason, and the notice of the deletion fits too.
TEST_F(LongHome, TheBandNamesBothPathsWholeAndASlotKeepsItsName)
{
    const fs::path old = home / ".local" / "share" / "Korvantis.old";
    fs::rename(user, old);
    fs::create_directory(user);
    testing::internal::CaptureStderr();
    user_folder_watch();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string where = old.string() + "/";
    EXPECT_EQ(err, "[SAVE] the user folder " + given +
                       " was moved or replaced while the game ran; this game's saves now go to " + where + "\n");
    std::string notice;
    ASSERT_TRUE(write_notice_take(&notice));
    const std::string middle = " was moved or replaced while the game ran. This game's saves now go to ";
    const size_t at = notice.find(middle);
    ASSERT_NE(at, std::string::npos) << notice;
    const std::string folder = between(notice.substr(0, at), "The user folder ", "");
    const std::string saves = between(notice.substr(at + middle.size()), "", ".");
    EXPECT_TRUE(names(folder, given, "/Korvantis/")) << folder;
    EXPECT_TRUE(names(saves, where, "/Korvantis.old/")) << saves;
    EXPECT_NE(folder, given) << "a 225-byte path is shortened";
    expect_whole_in_band(notice);

    fs::remove_all(old);
    const std::string gone = user_folder_gone_reason();
    ASSERT_EQ(gone, "the user folder " + given + " was deleted while the game ran");
    const std::string slot = given + "native_save_1.bin";
    const std::string text = write_notice_text(WriteKind::save_state, slot, gone);
    const std::string lead = "The save state could not be written to ";
    const size_t reason_at = text.find(": the user folder ");
    ASSERT_NE(reason_at, std::string::npos) << text;
    const std::string file = between(text.substr(0, reason_at), lead, "");
    const std::string in_reason =
        between(text.substr(reason_at), ": the user folder ", " was deleted while the game ran.");
    EXPECT_TRUE(names(file, slot, "/native_save_1.bin")) << file;
    EXPECT_TRUE(names(in_reason, given, "/Korvantis/")) << in_reason;
    expect_whole_in_band(text);

    testing::internal::CaptureStderr();
    user_folder_watch();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(write_notice_take(&notice));
    const std::string deleted = between(notice, "The user folder ",
                                        " was deleted while the game ran: this game's saves cannot be kept.");
    EXPECT_TRUE(names(deleted, given, "/Korvantis/")) << deleted;
    expect_whole_in_band(notice);
}

// Another folder bound over the folder's path: no path leads to the folder held, so none is
// named as where the saves go, on standard error or in the band.
TEST_F(LongHome, AMountOverThePathNamesNoPlaceForTheSaves)
{
    const fs::path other = root / "other";
    fs::create_directory(other);
    if (::mount(other.c_str(), user.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
    struct Undo {
        const fs::path& at;
        ~Undo() { ::umount2(at.c_str(), MNT_DETACH); }
    } undo{user};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        user_folder_watch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[SAVE] the user folder " + given +
                       " was moved or replaced while the game ran; this game's saves stay in the folder it started "
                       "with, which no path shows now\n");
    std::string notice;
    ASSERT_TRUE(write_notice_take(&notice));
    const std::string folder =
        between(notice, "The user folder ",
                " was moved or replaced while the game ran. This game's saves stay in the folder it started with, "
                "which no path shows now.");
    EXPECT_TRUE(names(folder, given, "/Korvantis/")) << notice;
    expect_whole_in_band(notice);
    EXPECT_FALSE(write_notice_take(&notice)) << "told once: " << notice;
}

} // namespace
