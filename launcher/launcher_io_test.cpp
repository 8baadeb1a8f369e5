/*
 * GoogleTest cases that run the file reader, the atomic writer and the patch step against real
 * files in temporary folders. The patch cases share a fixture that builds a source, a target and
 * the patch between them, and then damage one thing at a time. Each failure is checked twice, by
 * the value returned and by listing the folder, since a leftover temporary or partial file is as
 * much a failure as a wrong result.
 */
#include "launcher/launcher_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/bps.h"
#include "launcher/bps_test_encoder.h"
#include "launcher/launcher_test_util.h"

using launcher_test::listing;
using launcher_test::TempDir;

namespace {

// The generator is seeded by the caller and its sequence is fixed by the standard, so the same
// seed gives the same bytes on every run and a failure can be repeated.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

} // namespace

// What is not taken says why, in the words the player's box shows after "cannot be read: " or
// "Looked for <path>: ".
TEST(LauncherReadFile, TakesOnlyWholeRegularFilesWithinTheLimit)
{
    TempDir dir;
    launcher_test::write_bytes(dir / "ten", std::vector<uint8_t>(10, 7));
    launcher_test::write_bytes(dir / "empty", {});
    launcher_test::write_bytes(dir / "locked", {1});
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A marker text rather than an empty string: it shows that a successful read leaves the
    // caller's string alone, not even clearing it.
    std::string problem = "unchanged";
    // The limit equals the file's size, so the bound is inclusive; the first row of the table
    // reads the same ten bytes with a limit of 9 and must fail.
    auto ten = launcher_read_file(dir / "ten", 10, &problem);
    ASSERT_TRUE(ten);
    EXPECT_EQ(*ten, std::vector<uint8_t>(10, 7));
    EXPECT_EQ(problem, "unchanged") << "a file read is no problem";
    // Messages are compared word for word, so the system's reasons must be the C library's English
    // texts. The folder's row has a limit of 1 MiB so that a directory's own size cannot be what
    // refuses it.
    const struct {
        const char* what;
        std::string path;
        uint64_t limit;
        std::string problem;
    } cases[] = {
        {"over the limit", dir / "ten", 9, "larger than 9 bytes"},
        {"empty", dir / "empty", 10, "the file is empty"},
        {"missing", dir / "missing", 10, "No such file or directory"},
        {"a path through a file", dir / "ten/x", 10, "Not a directory"},
        {"a folder", dir.path.string(), 1 << 20, "not a regular file"},
        {"a FIFO, refused without waiting for a writer", dir / "fifo", 10, "not a regular file"},
        {"not readable by this user", dir / "locked", 10, "Permission denied"},
    };
    for (const auto& c : cases) {
        if (c.problem == "Permission denied" && ::geteuid() == 0)
            continue; // root reads it
        // Cleared for each row, so a message left by the row before cannot pass for this one's.
        problem.clear();
        EXPECT_FALSE(launcher_read_file(c.path, c.limit, &problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

TEST(LauncherWriteFileAtomic, ReplacesAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir / "kv-tr.md";
    launcher_test::write_text(target, "old");
    // 12 is the length of the text without its terminating zero; exactly the bytes counted must
    // land in the file.
    ASSERT_TRUE(launcher_write_file_atomic(target, "new contents", 12));
    EXPECT_EQ(launcher_test::read_text(target), "new contents");
    EXPECT_EQ(listing(dir.path), std::vector<std::string>{"kv-tr.md"});

    // A target that cannot be replaced (a non-empty folder) keeps the old state and no temp file.
    std::filesystem::create_directory(dir / "busy");
    launcher_test::write_text(dir / "busy/inside", "x");
    EXPECT_FALSE(launcher_write_file_atomic(dir / "busy", "abc", 3));
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"busy", "kv-tr.md"}));
    // A missing parent folder is a failure; the writer is not expected to create it.
    EXPECT_FALSE(launcher_write_file_atomic(dir / "no-such-folder/kv-tr.md", "abc", 3));
}

// GoogleTest makes a new fixture object for each test, so each works in its own folder with
// freshly built data.
class PrepareRom : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = random_bytes(3000, 5);
        target = source;
        // Bytes 100 to 399 are reversed and 200 bytes added, so the target is 3200 bytes against
        // the source's 3000: the patch has to change content as well as size.
        std::reverse(target.begin() + 100, target.begin() + 400);
        target.insert(target.end(), 200, 0xEE);
        patch = bps_test::encode(source, target).patch;
        launcher_test::write_bytes(dir / "rom.md", source);
        // The output has a folder of its own, apart from rom.md, so out_listing shows only what
        // the patch step leaves there.
        out = dir / "out/kv-tr.md";
        std::filesystem::create_directory(dir / "out");
    }
    std::vector<std::string> out_listing() const { return listing(dir.path / "out"); }

    TempDir dir;
    std::vector<uint8_t> source, target, patch;
    std::string out;
};

TEST_F(PrepareRom, WritesTheTarget)
{
    EXPECT_EQ(launcher_prepare_rom(dir / "rom.md", patch.data(), patch.size(), out), kPrepareWritten);
    EXPECT_EQ(launcher_test::read_bytes(out), target);
    EXPECT_EQ(out_listing(), std::vector<std::string>{"kv-tr.md"});
}

TEST_F(PrepareRom, WrongSourcesGiveZeroAndWriteNothing)
{
    std::vector<uint8_t> changed = source;
    // One flipped bit keeps the size at 3000, so only the CRC-32 can tell this file from the
    // source; short.md, at 2999 bytes, already differs in size.
    changed[1234] ^= 1;
    launcher_test::write_bytes(dir / "changed.md", changed);
    launcher_test::write_bytes(dir / "short.md", std::vector<uint8_t>(source.begin(), source.end() - 1));
    launcher_test::write_bytes(dir / "empty.md", {});
    for (const char* name : {"changed.md", "short.md", "empty.md", "missing.md"}) {
        EXPECT_EQ(launcher_prepare_rom(dir / name, patch.data(), patch.size(), out), kPrepareWrongSource) << name;
        EXPECT_TRUE(out_listing().empty()) << name;
    }
}

TEST_F(PrepareRom, BadPatchesAreRefusedWithNothingWritten)
{
    // The true checksums go into the hand-built patches, so that those are refused for the fault
    // planted in them and not for a wrong source.
    const uint32_t scrc = bps_test::crc32_bitwise(source);
    const uint32_t tcrc = bps_test::crc32_bitwise(target);
    auto one_action = [&](void (*act)(bps_test::Writer&), uint32_t s, uint32_t t, uint64_t tsize) {
        bps_test::Writer w(source.size(), tsize);
        act(w);
        return w.finish(s, t);
    };
    std::vector<uint8_t> magic = patch;
    magic[0] = 'X';
    bps_test::reseal(magic);
    // In a BPS number the high bit marks the last byte, so the six zero bytes each ask for another
    // and 0x80 ends the number at its seventh. The checksums appended below are right, leaving the
    // length as the only fault.
    std::vector<uint8_t> bad_varint = {'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0, 0x80};
    bps_test::put_le32(bad_varint, scrc);
    bps_test::put_le32(bad_varint, tcrc);
    bps_test::put_le32(bad_varint, bps_test::crc32_bitwise(bad_varint));
    std::vector<uint8_t> patch_crc = patch;
    // Not resealed, unlike the other edits: the last four bytes are the patch's own CRC, and here
    // that has to stay wrong.
    patch_crc.back() ^= 0x40;
    std::vector<uint8_t> source_crc = patch;
    // A BPS patch ends in three 4-byte CRCs, source, target and patch, so size - 12 is the first
    // byte of the source's and size - 8 the first of the target's. Resealing makes the patch's own
    // CRC match again, so the check meant is the one reached.
    source_crc[source_crc.size() - 12] ^= 1;
    bps_test::reseal(source_crc);
    std::vector<uint8_t> target_crc = patch;
    target_crc[target_crc.size() - 8] ^= 1;
    bps_test::reseal(target_crc);

    struct Case {
        const char* what;
        std::vector<uint8_t> patch;
        PrepareResult expected;
    };
    // What is found wrong before any output is built gives kPrepareWrongSource, a damaged patch
    // included; a fault met while building or checking the output gives kPrepareFailed. The
    // SourceCopy asks for bytes 2995 to 3004 of a 3000-byte source, and the TargetCopy reads
    // output offset 0 before anything has been written.
    const Case cases[] = {
        {"wrong magic", magic, kPrepareWrongSource},
        {"seven-byte number", bad_varint, kPrepareWrongSource},
        {"patch CRC mismatch", patch_crc, kPrepareWrongSource},
        {"truncated", std::vector<uint8_t>(patch.begin(), patch.begin() + patch.size() / 2), kPrepareWrongSource},
        {"source CRC mismatch", source_crc, kPrepareWrongSource},
        {"target CRC mismatch", target_crc, kPrepareFailed},
        {"out-of-range SourceCopy",
         one_action([](bps_test::Writer& w) { w.source_copy(10, 2995); }, scrc, tcrc, 10), kPrepareFailed},
        {"out-of-range TargetCopy",
         one_action([](bps_test::Writer& w) { w.target_copy(10, 0); }, scrc, tcrc, 10), kPrepareFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_prepare_rom(dir / "rom.md", c.patch.data(), c.patch.size(), out), c.expected) << c.what;
        EXPECT_TRUE(out_listing().empty()) << c.what;
    }
}

TEST_F(PrepareRom, FailedWriteGivesMinusOneAndNoTemporaryFile)
{
    // The output name is taken by a non-empty folder, so the final move must fail.
    std::filesystem::create_directory(out);
    launcher_test::write_text(out + "/keep", "x");
    EXPECT_EQ(launcher_prepare_rom(dir / "rom.md", patch.data(), patch.size(), out), kPrepareFailed);
    // The one name listed is the folder standing in the output's place, so no temporary file was
    // left beside it.
    EXPECT_EQ(out_listing(), std::vector<std::string>{"kv-tr.md"});
    EXPECT_EQ(listing(out), std::vector<std::string>{"keep"});
    // The source and patch are good here too, so a missing output folder counts as a failed write
    // and not as a wrong source.
    EXPECT_EQ(launcher_prepare_rom(dir / "rom.md", patch.data(), patch.size(), dir / "gone/kv-tr.md"),
              kPrepareFailed);
}
