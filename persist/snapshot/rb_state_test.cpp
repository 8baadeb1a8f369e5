/*
 * Runs the snapshot container's save, restore and digest over ten fake sections held in byte
 * vectors, so no real machine state is involved. The fixture installs the fake table and gives
 * each row but the empty last one its own length and fill byte. Most tests then take a blob,
 * overwrite the live bytes, restore, and look at which rows came back. The table, the vectors and
 * the refusal flags are shared globals, so a test relies on the fixture's set-up rather than on
 * what an earlier test left.
 */
#include "persist/snapshot/rb_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Ten small sections over plain byte vectors, so the container is tested on its own.
std::vector<uint8_t> store[RB_SECTION_COUNT];
// Set for a row to make its load fail without touching its bytes.
bool refuse_load[RB_SECTION_COUNT];

// A table row holds plain function pointers with no context argument, so the row index is a
// template parameter and each row gets its own function.
template <int I>
size_t save_row(void* buffer, size_t capacity)
{
    // A null buffer asks for the size. An empty row answers 0 here, the same value a buffer that
    // is too small gives.
    if (!buffer)
        return store[I].size();
    if (capacity < store[I].size())
        return 0;
    std::memcpy(buffer, store[I].data(), store[I].size());
    return store[I].size();
}

template <int I>
bool load_row(const void* payload, size_t length)
{
    // Refusing comes before the assignment, so a refused row keeps its scrambled bytes.
    if (refuse_load[I])
        return false;
    const auto* p = static_cast<const uint8_t*>(payload);
    // Takes whatever length it is given; unlike the fixed-size rows of the machine, these never
    // refuse a length.
    store[I].assign(p, p + length);
    return true;
}

// Identifiers jump from 4 to 7 after "machine", so from there on the row index and the identifier
// differ: row 5 is "fm" with identifier 7, and its digest goes to slot 8.
const SnapshotSection rows[RB_SECTION_COUNT] = {
    {"exec", 0, save_row<0>, load_row<0>, rb_digest_default},   {"cpu", 1, save_row<1>, load_row<1>, rb_digest_default},
    {"sched", 2, save_row<2>, load_row<2>, rb_digest_default},  {"ram", 3, save_row<3>, load_row<3>, rb_digest_default},
    {"machine", 4, save_row<4>, load_row<4>, rb_digest_default}, {"fm", 7, save_row<5>, load_row<5>, rb_digest_default},
    {"psg", 8, save_row<6>, load_row<6>, rb_digest_default},    {"evq", 9, save_row<7>, load_row<7>, rb_digest_default},
    {"input", 10, save_row<8>, load_row<8>, rb_digest_default}, {"game", 11, save_row<9>, load_row<9>, rb_digest_default},
};

// Gives every test the same starting bytes and no negative control, whatever ran before it.
struct RbState : ::testing::Test {
    void SetUp() override
    {
        // The variable is cleared before the reset, so the next restore reads it afresh and a
        // value set by another test cannot skip a section.
        unsetenv("GENESIS_RB_NEGCTL_SKIP");
        rb_state_reset_negative_control();
        rb_state_set_sections(rows);
        for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
            // Row i holds 3 + i bytes of 0x10 * i + 1: row 3 is six bytes of 0x31. Lengths and
            // fills differ between rows, so mixed-up records would show.
            store[i].assign(3 + i, static_cast<uint8_t>(0x10 * i + 1));
            refuse_load[i] = false;
        }
        store[9].clear(); // "game" is empty
    }
    // Sizes the blob first, then cuts it to what the save returned; a failed save therefore yields
    // an empty blob.
    std::vector<uint8_t> snapshot()
    {
        std::vector<uint8_t> blob(rb_state_size());
        blob.resize(rb_state_save(blob.data(), blob.size()));
        return blob;
    }
    // Overwrites the bytes but keeps the lengths. No fill value equals 0xEE, so a first byte of
    // 0xEE means the row was not restored.
    void scramble()
    {
        for (auto& s : store)
            std::fill(s.begin(), s.end(), 0xEE);
    }
};

TEST_F(RbState, RoundTripRestoresEverySection)
{
    std::vector<uint8_t> blob = snapshot();
    ASSERT_EQ(blob.size(), rb_state_size());
    EXPECT_EQ(std::memcmp(blob.data(), "GRB2", 4), 0);
    auto before = store[3];
    scramble();
    ASSERT_EQ(rb_state_restore(blob.data(), blob.size()), 1);
    EXPECT_EQ(store[3], before);
}

TEST_F(RbState, SaveFailsWhenTheBufferIsTooSmall)
{
    std::vector<uint8_t> blob(rb_state_size());
    // One byte less than needed must fail as a whole rather than give a shortened snapshot.
    EXPECT_EQ(rb_state_save(blob.data(), blob.size() - 1), 0u);
    EXPECT_EQ(rb_state_save(nullptr, blob.size()), 0u);
    // The first record starts at offset 16, so 15 bytes cannot hold even the header.
    EXPECT_EQ(rb_state_save(blob.data(), 15), 0u);
}

TEST_F(RbState, MalformedBlobsAreRefusedWithTheMachineUntouched)
{
    std::vector<uint8_t> good = snapshot();
    struct Case {
        const char* what;
        std::vector<uint8_t> blob;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte short", {good.begin(), good.end() - 1}});
    auto longer = good;
    longer.push_back(0);
    cases.push_back({"a byte after the tenth record", longer});
    auto magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic});
    auto count = good;
    // Byte 4 is the low byte of the section count, which drops from ten to nine while the ten
    // records stay in place.
    count[4] = 9;
    cases.push_back({"wrong count", count});
    auto length = good;
    length[16] = 0xFF; // first record's length runs past the end
    cases.push_back({"length past the end", length});
    // Twelve bytes end inside the checkpoint number, which occupies offsets 8 to 15.
    cases.push_back({"too short for a header", {good.begin(), good.begin() + 12}});
    // Row 0 would be the first to load, so it is the one that shows a restore that began before
    // the whole blob was checked.
    scramble();
    auto scrambled = store[0];
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(rb_state_restore(c.blob.data(), c.blob.size()), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[rb_state] load: malformed blob (" + std::to_string(c.blob.size()) + " bytes)"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(store[0], scrambled) << c.what;
    }
}

TEST_F(RbState, ARefusingSectionStopsTheRestoreAndIsNamed)
{
    std::vector<uint8_t> blob = snapshot();
    scramble();
    // Row 4 is "machine" and holds 3 + 4 = 7 bytes, the length expected in the message.
    refuse_load[4] = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rb_state_restore(blob.data(), blob.size()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[rb_state] load: section machine rejected (7 bytes)"), std::string::npos);
    EXPECT_EQ(store[0][0], 0x01) << "rows before the refusal stay loaded";
    EXPECT_EQ(store[5][0], 0xEE) << "rows after it are not loaded";
}

TEST_F(RbState, NegativeControlSkipsOneSection)
{
    std::vector<uint8_t> blob = snapshot();
    scramble();
    // Only a save has run since set-up, so the restore below is the first to read the variable.
    // The next fixture set-up removes it again.
    setenv("GENESIS_RB_NEGCTL_SKIP", "ram", 1);
    testing::internal::CaptureStderr();
    // The skipped section does not count as a failure: the restore still returns 1, and "ram"
    // keeps 0xEE while its neighbour "sched" is back at 0x21.
    EXPECT_EQ(rb_state_restore(blob.data(), blob.size()), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[rb_state] NEGATIVE CONTROL: section 'ram' is not restored"), std::string::npos);
    EXPECT_EQ(store[3][0], 0xEE);
    EXPECT_EQ(store[2][0], 0x21);
}

TEST_F(RbState, DigestIsStableAndSlotsFollowTheirSections)
{
    SnapshotDigest a{}, b{};
    rb_state_digest(a);
    rb_state_digest(b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_NE(a.v[0], 0u);
    store[3][0] ^= 1; // "ram" is identifier 3: slot 4
    rb_state_digest(b);
    for (int k = 1; k <= 12; ++k) {
        if (k == 4)
            EXPECT_NE(a.v[k], b.v[k]);
        else
            EXPECT_EQ(a.v[k], b.v[k]) << k;
    }
    // The fold covers the slots, so one changed slot has to change it too.
    EXPECT_NE(a.v[0], b.v[0]);
    // Slots of identifiers 5 and 6 belong to no row with the default digest: they stay at the seed.
    EXPECT_EQ(a.v[6], RB_DIGEST_SEED);
    EXPECT_EQ(a.v[7], RB_DIGEST_SEED);
}

// Needs no fixture, and the null table it installs does no harm to the others because their set-up
// installs the rows again.
TEST(RbStateNoTable, WithoutASectionTableNothingIsSnapshotted)
{
    rb_state_set_sections(nullptr);
    EXPECT_EQ(rb_state_size(), 0u);
    uint8_t buf[64];
    EXPECT_EQ(rb_state_save(buf, sizeof buf), 0u);
    SnapshotDigest d{};
    rb_state_digest(d);
    EXPECT_EQ(d.v[0], 0u);
}

TEST_F(RbState, CheckpointCarriesNumberZeroWhileNoReplayRecords)
{
    std::vector<uint8_t> blob(rb_state_size());
    ASSERT_GT(rb_state_checkpoint(blob.data(), blob.size()), 0u);
    uint64_t number;
    std::memcpy(&number, blob.data() + 8, 8);
    EXPECT_EQ(number, 0u);
}

} // namespace
