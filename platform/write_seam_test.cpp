#include "platform/write_seam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/write_seam_test_support.h"

namespace {

// The error each step fails with now (0: none), without counting a pass.
struct Seen {
    int steps[WRITE_STEP_COUNT];
};

Seen seen()
{
    Seen s{};
    for (unsigned k = 0; k < WRITE_STEP_COUNT; ++k)
        s.steps[k] = write_seam_fails(static_cast<WriteStep>(k));
    return s;
}

std::string file_text(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "(none)";
    std::string text;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

} // namespace

// KORV_TEST_WRITE_ERROR's forms: the older bare errors keep failing what they failed; a step form
// fails that step alone; anything else sets nothing.
TEST(WriteSeam, TextFormsFailTheirSteps)
{
    using S = WriteStep;
    struct Case {
        const char* text;
        bool taken;
        std::initializer_list<std::pair<S, int>> fails;
    };
    const Case cases[] = {
        {"ENOSPC", true, {{S::write, ENOSPC}}},
        {"EDQUOT", true, {{S::write, EDQUOT}}},
        {"EROFS", true, {{S::create, EROFS}, {S::rename, EROFS}}},
        {"EACCES", true, {{S::create, EACCES}, {S::rename, EACCES}}},
        {"EIO", true, {{S::create, EIO}, {S::rename, EIO}}},
        {"EIO-DIRSYNC", true, {{S::folder_sync, EIO}}},
        {"EIO@create", true, {{S::create, EIO}}},
        {"ENOSPC@write", true, {{S::write, ENOSPC}}},
        {"ENOSPC@flush", true, {{S::flush, ENOSPC}}},
        {"EDQUOT@close", true, {{S::close, EDQUOT}}},
        {"EIO@fsync", true, {{S::fsync, EIO}}},
        {"EIO@rename", true, {{S::rename, EIO}}},
        {"EIO@folder-sync", true, {{S::folder_sync, EIO}}},
        {"EIO@read", true, {{S::read, EIO}}},
        {"EIO@read:0", true, {{S::read, EIO}}},
        {"enospc", false, {}},
        {"28", false, {}},
        {"", false, {}},
        {"EIO@", false, {}},
        {"EIO@sync", false, {}},
        {"EBUSY@write", false, {}},
        {"ENOSPC@flush:", false, {}},
        {"ENOSPC@flush:x", false, {}},
        {"ENOSPC@flush:-1", false, {}},
        {"EIO@dirsync", false, {}},
        {"XYZ@write", false, {}},
        {"EIO@write:abc", false, {}},
        {"EIO@write:", false, {}},
        {"EIO@write:3x", false, {}},
        {"EIO@write:1000001", false, {}},
        {"@write", false, {}},
        {"EIO-DIRSYNC@write", false, {}},
        {"ENOSPC ", false, {}},
        {"ENOSPC@write:0", true, {{S::write, ENOSPC}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_seam_clear();
        EXPECT_EQ(write_seam_set_from_text(c.text), c.taken);
        Seen want{};
        for (auto [step, error] : c.fails)
            want.steps[static_cast<unsigned>(step)] = error;
        const Seen got = seen();
        for (unsigned k = 0; k < WRITE_STEP_COUNT; ++k)
            EXPECT_EQ(got.steps[k], want.steps[k]) << write_step_name(static_cast<WriteStep>(k));
    }
    write_seam_clear();
    EXPECT_FALSE(write_seam_set_from_text(nullptr));
}

// What a program says of the seam at start: each step that fails, its error and how many times it
// still goes through; the two steps of a bare EROFS, EACCES or EIO together.
TEST(WriteSeam, WhatFailsIsSaidInWords)
{
    struct Case {
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"ENOSPC", "every write fails with ENOSPC"},
        {"EDQUOT", "every write fails with EDQUOT"},
        {"EROFS", "every create and rename fails with EROFS"},
        {"EACCES", "every create and rename fails with EACCES"},
        {"EIO", "every create and rename fails with EIO"},
        {"EIO-DIRSYNC", "every folder-sync fails with EIO"},
        {"EIO@read", "every read fails with EIO"},
        {"EDQUOT@close:0", "every close fails with EDQUOT"},
        {"ENOSPC@write:3", "every write after the next 3 fails with ENOSPC"},
        {"EIO@folder-sync:1000000", "every folder-sync after the next 1000000 fails with EIO"},
    };
    for (const Case& c : cases) {
        write_seam_clear();
        ASSERT_TRUE(write_seam_set_from_text(c.text)) << c.text;
        EXPECT_EQ(write_seam_described(), c.said) << c.text;
    }
    // Set by a test's own calls: each error and count on its own.
    write_seam_clear();
    write_seam_set(WriteStep::fsync, EIO);
    write_seam_set(WriteStep::create, EROFS);
    write_seam_set(WriteStep::flush, EIO, 2);
    write_seam_set(WriteStep::read, EIO);
    EXPECT_EQ(write_seam_described(),
              "every create fails with EROFS; every flush after the next 2 fails with EIO; every fsync and read fails "
              "with EIO");
    write_seam_set(WriteStep::write, ENOSPC);
    write_seam_set(WriteStep::close, ENOSPC);
    write_seam_set(WriteStep::rename, ENOSPC);
    write_seam_set(WriteStep::create, 0);
    write_seam_set(WriteStep::flush, 0);
    write_seam_set(WriteStep::read, 0);
    EXPECT_EQ(write_seam_described(), "every write, close and rename fails with ENOSPC; every fsync fails with EIO");
    write_seam_clear();
    EXPECT_EQ(write_seam_described(), "");
}

// "<ERROR>@<step>:<n>" lets the first n times through, then fails every time.
TEST(WriteSeam, PassesGoThroughBeforeTheStepFails)
{
    ASSERT_TRUE(write_seam_set_from_text("ENOSPC@flush:2"));
    errno = 0;
    EXPECT_EQ(write_seam_fails(WriteStep::flush), 0);
    EXPECT_EQ(write_seam_fails(WriteStep::flush), 0);
    EXPECT_EQ(errno, 0) << "a pass leaves errno alone";
    EXPECT_EQ(write_seam_fails(WriteStep::write), 0) << "other steps go through";
    EXPECT_EQ(write_seam_fails(WriteStep::flush), ENOSPC);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(write_seam_fails(WriteStep::flush), ENOSPC);
    write_seam_set(WriteStep::flush, 0);
    EXPECT_EQ(write_seam_fails(WriteStep::flush), 0);
}

// The stdio forms fail as a disk does: a failed flush or close loses what the stream buffered, so
// nothing of it reaches the file later; a close that fails still closes. A failing read gives the
// first half of the bytes and the error; a plain end of file is no error.
TEST(WriteSeam, StdioStepsFailAsTheSystemWould)
{
    const std::string path = ::testing::TempDir() + "korv_write_seam.bin";
    struct Case {
        const char* name;
        WriteStep step;
        int error;
        bool opened, written, flushed, closed;
        const char* on_disk;
    };
    const Case cases[] = {
        {"nothing fails", WriteStep::read, 0, true, true, true, true, "buffered"},
        {"creation", WriteStep::create, EACCES, false, false, false, false, "(none)"},
        {"write", WriteStep::write, ENOSPC, true, false, true, true, ""},
        {"flush", WriteStep::flush, ENOSPC, true, true, false, true, ""},
        {"close", WriteStep::close, EDQUOT, true, true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        FailingStep failing(c.step, c.error);
        std::FILE* f = seam_fopen(path.c_str(), "wb");
        ASSERT_EQ(f != nullptr, c.opened);
        if (!f) {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(file_text(path), c.on_disk);
            continue;
        }
        EXPECT_EQ(seam_fwrite("buffered", 8, f), c.written);
        if (!c.written) {
            EXPECT_EQ(errno, c.error);
        }
        // A failing close meets the bytes still buffered: no flush before it.
        const bool flushed = c.step == WriteStep::close || seam_fflush(f);
        EXPECT_EQ(flushed, c.flushed);
        if (!c.flushed) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(seam_fclose(f), c.closed);
        if (!c.closed) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(file_text(path), c.on_disk);
    }
    std::remove(path.c_str());
}

TEST(WriteSeam, AFailingReadGivesHalfTheBytesAndTheError)
{
    const std::string path = ::testing::TempDir() + "korv_write_seam_read.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    struct Case {
        const char* name;
        int error;
        size_t got;
    } cases[] = {{"whole", 0, 10}, {"an I/O error", EIO, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingStep failing(WriteStep::read, c.error);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[12] = {};
        int error = -1;
        EXPECT_EQ(seam_fread(buf, sizeof buf, f, &error), c.got);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::string(buf, c.got), std::string("0123456789").substr(0, c.got));
        std::fclose(f);
    }
    std::remove(path.c_str());
}
