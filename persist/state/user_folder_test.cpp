#include "persist/state/user_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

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

} // namespace
