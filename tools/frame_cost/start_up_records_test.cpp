// The build fingerprint is worked out beside the start-up; every file that records it gets the
// same value, FNV-1a 32 of the executable: the evidence files' build id (with the image's
// FNV-1a), the feedback replay's BUILD line and a save state's native block. The replay's ROM
// line carries the image's CRC-32.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/testing/road_image.h"
#include "host/main/korvrun_run_test_support.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

uint32_t fnv1a32(const std::string& bytes)
{
    // An empty input returns this start value; the product wraps modulo 2^32, as the hash
    // requires.
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

uint32_t crc32_of(const std::string& bytes)
{
    // Bitwise, low bit first. Starting from all ones and inverting at the end makes leading zero
    // bytes count; an empty input gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::string hex8(uint32_t v)
{
    // Eight digits and the terminator. Leading zeros stay, so 0x1A becomes 0000001a and the
    // fixed-width comparisons below hold.
    char s[9];
    std::snprintf(s, sizeof s, "%08x", v);
    return s;
}

TEST(StartUpRecords, EveryFileRecordsTheExecutablesFingerprint)
{
    if (!m68k_assembler_available())
        GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no road image";
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("korv_start_up_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "user");
    std::string error;
    ASSERT_TRUE(road_image_write((dir / "road.bin").string(), &error)) << error;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the run. The save is asked for after 30 frames, inside the 40-frame limit.
    std::ofstream(dir / "user" / "save.txt") << "WAIT 30\nSAVE_STATE one.state\n";
    const KorvrunRun r = run_korvrun(
        KORVRUN_BIN, {"--max-frames", "40", "--turbo", "--input-script", (dir / "user" / "save.txt").string(),
                      (dir / "road.bin").string()},
        {{"GENESIS_USER_DIR", (dir / "user").string()}, {"GENESIS_FORCE_INTERP", "0"}}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::string exe = hex8(fnv1a32(read_whole_file(KORVRUN_BIN)));
    const std::string image = read_whole_file(dir / "road.bin");
    const std::string id = "exe=" + exe + " rom=" + hex8(fnv1a32(image));
    for (const char* set : {"dispatch_misses", "floor_coverage", "interior_label_misses", "floor_unsafe"}) {
        const std::string text = read_whole_file(dir / "user" / (std::string(set) + ".toml"));
        EXPECT_NE(text.find("# build_id:       " + id + "\n"), std::string::npos) << set << "\n" << text;
    }
    const std::string replay = read_whole_file(dir / "user" / "logs" / "KVS-feedback.replay");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the space after the hash ends the field.
    EXPECT_EQ(replay.rfind("GENESISREPLAY 1\nBUILD " + exe + " ", 0), 0u) << replay.substr(0, 200);
    const size_t rom = replay.find("\nROM ");
    ASSERT_NE(rom, std::string::npos);
    // Skips the newline, "ROM" and the space, five characters, to the eight hex digits.
    EXPECT_EQ(replay.substr(rom + 5, 8), hex8(crc32_of(image)));

    const std::string state = read_whole_file(dir / "user" / "one.state");
    // The explicit length keeps the tag's closing zero byte, which a plain C string would lose.
    const size_t native = state.find(std::string("GRNATV2\0", 8));
    ASSERT_NE(native, std::string::npos) << "no native block in the save state";
    // Eight tag bytes and the four of the fingerprint must be present before the copy, which reads
    // them in host byte order.
    ASSERT_GE(state.size(), native + 12);
    uint32_t word = 0;
    std::memcpy(&word, state.data() + native + 8, 4);
    EXPECT_EQ(hex8(word), exe);
    fs::remove_all(dir);
}

} // namespace
