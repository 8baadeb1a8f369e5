/*
 * Holds a complete fake machine state in byte vectors and exposes it through a section table, so
 * snapshot code can save and load it like a real one. reset_machine fills the vectors with known
 * bytes, input_for builds a frame's input, and run_execution applies it to a few of those bytes.
 * The vectors start empty and run_execution indexes into them, so a reset or a load has to come
 * first.
 */
#pragma once
// A ten-section stand-in machine for the replay tests and the replay fuzz target: the sections,
// one "frame" that the input moves, the display exchange and small file helpers.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "persist/replay/feedback_replay.h"
#include "persist/snapshot/rb_state.h"

namespace replay_kit {

// Indexed by position in `rows`, not by the number in a row's second column: "fm" has number 7 but
// lives in store[5].
inline std::vector<uint8_t> store[RB_SECTION_COUNT];

// A null buffer asks for the size; a buffer that is too small gets nothing written and returns 0.
template <int I> size_t save_row(void* buffer, size_t capacity)
{
    if (!buffer)
        return store[I].size();
    if (capacity < store[I].size())
        return 0;
    std::copy(store[I].begin(), store[I].end(), static_cast<uint8_t*>(buffer));
    return store[I].size();
}
template <int I> bool load_row(const void* payload, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(payload);
    // Takes any length, so a load can also undo the growth of the game section.
    store[I].assign(p, p + length);
    return true;
}

inline const SnapshotSection rows[RB_SECTION_COUNT] = {
    {"exec", 0, save_row<0>, load_row<0>, rb_digest_default},   {"cpu", 1, save_row<1>, load_row<1>, rb_digest_default},
    {"sched", 2, save_row<2>, load_row<2>, rb_digest_default},  {"ram", 3, save_row<3>, load_row<3>, rb_digest_default},
    {"machine", 4, save_row<4>, load_row<4>, rb_digest_default}, {"fm", 7, save_row<5>, load_row<5>, rb_digest_default},
    {"psg", 8, save_row<6>, load_row<6>, rb_digest_default},    {"evq", 9, save_row<7>, load_row<7>, rb_digest_default},
    {"input", 10, save_row<8>, load_row<8>, rb_digest_default}, {"game", 11, save_row<9>, load_row<9>, rb_digest_default},
};

inline ReplayDisplay display{320, 224, 0, 1, 0, 8, 1};
inline void read_display(ReplayDisplay& d) { d = display; }
inline ReplayDisplay applied{};
inline void apply_display(const ReplayDisplay& d) { applied = d; }

// One "frame" of the stand-in machine: the input moves work RAM and the game section.
inline void run_execution(const ReplayFrameInput& in)
{
    // Only the low byte counts: input_for(3) gives pad[0] = 0x103, which adds 3.
    store[3][0] = static_cast<uint8_t>(store[3][0] + in.pad[0]);
    store[3][1] ^= static_cast<uint8_t>(in.pad[1]);
    store[1][0] = static_cast<uint8_t>(store[1][0] + 1);
    // One byte more per frame, so the state's size changes as well as its content.
    store[9].push_back(static_cast<uint8_t>(in.present));
}

inline std::string slurp(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
inline void spit(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        out.push_back(l);
    return out;
}

inline const uint8_t startup_sram[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t IMAGE_CRC = 0x1234abcd;
constexpr size_t IMAGE_SIZE = 0x200000;

inline void reset_machine()
{
    // Sizes and fill bytes differ by section: section 3 becomes seven bytes of 0x33, section 9
    // thirteen of 0x99.
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i)
        store[i].assign(4 + i, static_cast<uint8_t>(0x11 * i));
}
inline ReplayFrameInput input_for(uint32_t n)
{
    ReplayFrameInput in{};
    in.pad[0] = static_cast<uint16_t>(0x100 + n);
    in.pad[1] = static_cast<uint16_t>(0xFFF - n);
    in.six_button[0] = 1;
    in.present = 3;
    return in;
}

} // namespace replay_kit
