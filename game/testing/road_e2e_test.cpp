// The player's road end to end: the road's cartridge played by the shipped runner, headless,
// with an input script, from the reset through the opening, the soft restart and the title
// into a new campaign and the player's first turn, where a unit is taken in hand, moved and sent
// into a fight; the battle screen plays it and the map comes back; the turn and the day end.
// The campaign is saved into battery RAM from the system menu and continued from the title in a
// new process. The player's tanks take the enemy's base, which wins map 0 while its countdown
// runs: the outcome message, map 31's briefing and first turn, where the player puts a unit down
// on the enemy's base and later takes it, which ends the campaign: the outcome message, the
// ending, the closing roll, the opening and the title again.
// Each checkpoint is reached twice (two processes) and must give the same machine state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "game/game_routines.h"
#include "game/testing/road_image.h"
#include "host/main/korvrun_run_test_support.h"
#include "persist/state/state_file.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber_snapshot.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/cpu_state.h"

namespace fs = std::filesystem;

namespace {

// The road's script, one stretch a checkpoint; a run to checkpoint k plays stretches 0..k and
// then dumps work RAM and VRAM and ends with code 5.
struct Stretch {
    const char* checkpoint;
    const char* script;
};
const Stretch ROAD[] = {
    // Start pressed in the opening's third frame and held into the title, then released.
    {"title", "WAIT_RAM8 $FF0100 $01\n"
              "WAIT 3\n"
              "HOLD START\n"
              "WAIT_RAM8 $FFCDA6 $FF\n"
              "WAIT 8\n"
              "RELEASE START\n"
              "WAIT 60\n"},
    // Down to the second item, the new campaign; Start on the briefing's title page and on its
    // one text page; A on the army's turn screen.
    {"turn", "PRESS DOWN 7\n"
             "WAIT 20\n"
             "PRESS A 3\n"
             "WAIT_RAM8 $FF0134 $01\n"
             "WAIT 80\n"
             "PRESS START 3\n"
             "WAIT_RAM8 $FF0134 $41\n"
             "WAIT 40\n"
             "PRESS START 3\n"
             "WAIT 300\n"
             "PRESS A 3\n"
             "WAIT 200\n"},
    // A on the unit under the cursor, A on the command menu's first item (the move); the
    // cursor two rows down, A on the destination.
    {"moved", "PRESS A 3\n"
              "WAIT 60\n"
              "PRESS A 3\n"
              "WAIT 60\n"
              "HOLD DOWN\n"
              "WAIT_RAM8 $FFCD1F $06\n"
              "RELEASE DOWN\n"
              "WAIT 20\n"
              "PRESS A 3\n"
              "WAIT 200\n"},
    // Down to the after-move menu's second item, the attack, and A; A on the weapon menu's first
    // entry (slot 0) and on the target menu's one entry (the enemy riflemen below); the battle
    // screen comes up (V-blank mode 4).
    {"battle", "PRESS DOWN 7\n"
               "WAIT 30\n"
               "PRESS A 3\n"
               "WAIT 100\n"
               "PRESS A 3\n"
               "WAIT 100\n"
               "PRESS A 3\n"
               "WAIT_RAM8 $FF0110 $04\n"
               "WAIT 120\n"},
    // The battle plays out (400 frames) and the map screen comes back.
    {"fought", "WAIT_RAM8 $FF0110 $00\n"
               "WAIT 30\n"},
    // Start opens the map menu, A on its item ends the turn. The computer's army plays its turn,
    // the day ends and the player's army has the next day's first turn.
    {"next day", "PRESS START 3\n"
                 "WAIT 100\n"
                 "PRESS A 3\n"
                 "WAIT_RAM8 $FFCC16 $1D\n"
                 "WAIT 30\n"},
    // Start and A while the next day's turn screen is still up (A takes it down); A on the home
    // cell, which the riflemen left: the list menu of an empty cell, dumped; B takes it down. Start
    // and A end the turn: the computer's second turn, and the day after.
    {"second day", "PRESS START 3\n"
                   "WAIT 100\n"
                   "PRESS A 3\n"
                   "WAIT 200\n"
                   "PRESS A 3\n"
                   "WAIT 100\n"
                   "DUMP_RAM list_menu.bin\n"
                   "PRESS B 3\n"
                   "WAIT 60\n"
                   "PRESS START 3\n"
                   "WAIT 100\n"
                   "PRESS A 3\n"
                   "WAIT_RAM8 $FFCC16 $1E\n"
                   "WAIT 30\n"},
};
constexpr size_t TITLE = 0, TURN = 1, MOVED = 2, BATTLE = 3, FOUGHT = 4, NEXT_DAY = 5, SECOND_DAY = 6;

// The road's script up to the end of a checkpoint's stretch.
// With `saves`, the machine is saved at the end of each stretch (stretch_<n>.state).
std::string road_to(size_t checkpoint, bool saves = false)
{
    std::string script;
    for (size_t i = 0; i <= checkpoint; ++i)
        script += ROAD[i].script + (saves ? "SAVE_STATE stretch_" + std::to_string(i) + ".state\n" : "");
    return script;
}

struct RoadRun {
    KorvrunRun run;
    std::string hash;   // the machine-state hash at the end of the run
    unsigned frame = 0; // the frame at which the script ended it
    unsigned save_frame = 0, load_frame = 0;
    std::string ram, vram;
    fs::path user;
};

class RoadEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_road_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        if (!m68k_assembler_available())
            return;
        image_ok_ = road_image_write((dir_ / "road.bin").string(), &error_);
    }
    static void TearDownTestSuite()
    {
        if (!std::getenv("KORV_KEEP"))
            fs::remove_all(dir_);
    }
    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no road image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    // Runs a script (ended by EXIT 5 unless `exit_frame` is given), unpaced, with the translated
    // routines, in a fresh user folder (`name`). With `exit_frame` 0 the frame the script ends at
    // is noted; otherwise the run ends after that many frames.
    static RoadRun play_script(std::string script, const std::string& name, unsigned exit_frame,
                               const std::string& battery = {})
    {
        RoadRun r;
        r.user = dir_ / name;
        fs::remove_all(r.user);
        fs::create_directories(r.user);
        if (!battery.empty())
            std::ofstream(r.user / "road.srm", std::ios::binary) << battery;
        if (exit_frame == 0)
            script += "EXIT 5\n";
        std::ofstream(r.user / "road.txt") << script;
        r.run = run_korvrun(
            KORVRUN_BIN,
            {"--input-script", (r.user / "road.txt").string(), "--measure-runtime",
             std::to_string(exit_frame == 0 ? 8000 : exit_frame), "--runtime-uncapped", (dir_ / "road.bin").string()},
            {{"GENESIS_USER_DIR", r.user.string()}, {"GENESIS_FORCE_INTERP", "0"}, {"GENESIS_RUN_DONE", "1"}}, r.user);
        std::smatch m;
        if (std::regex_search(r.run.err, m, std::regex(R"(RUN_DONE frames=\d+ state=([0-9a-f]{16}))")))
            r.hash = m[1];
        if (std::regex_search(r.run.err, m, std::regex(R"(\[input_script\] EXIT 5 at frame (\d+))")))
            r.frame = static_cast<unsigned>(std::stoul(m[1]));
        for (const char* what : {"SAVE_STATE", "LOAD_STATE"})
            if (std::regex_search(
                    r.run.err, m,
                    std::regex(std::string(R"(\[input_script\] )") + what + R"( requested at frame (\d+))")))
                (what[0] == 'S' ? r.save_frame : r.load_frame) = static_cast<unsigned>(std::stoul(m[1]));
        r.ram = read_whole_file(r.user / "ram.bin");
        r.vram = read_whole_file(r.user / "vram.bin");
        return r;
    }

    // Plays to the checkpoint, where the script ends the run; then twice more to the frame it
    // ended at: both later runs give the same machine-state hash, and the same work RAM there.
    static RoadRun play_to(size_t checkpoint)
    {
        return play_to(road_to(checkpoint, true), ROAD[checkpoint].checkpoint);
    }
    // The same for a script of its own (the dumps and the screenshot added at its end).
    // A run may start from a battery RAM file (`battery`, written into its user folder).
    static RoadRun play_to(const std::string& script, const std::string& name, const std::string& battery = {})
    {
        const std::string whole =
            script + "DUMP_RAM ram.bin\nDUMP_VRAM vram.bin\nSCREENSHOT road.png\nSAVE_STATE road.state\n";
        RoadRun a = play_script(whole, name, 0, battery);
        EXPECT_EQ(a.run.exit_code, 5) << name << ": the script did not reach its end\n" << a.run.err;
        EXPECT_EQ(a.ram.size(), 0x10000u) << name;
        if (a.frame == 0)
            return a;
        const RoadRun b = play_script(whole, name + "_hash", a.frame + 1, battery);
        const RoadRun c = play_script(whole, name + "_again", a.frame + 1, battery);
        EXPECT_NE(b.hash, "") << b.run.err;
        EXPECT_EQ(b.hash, c.hash) << name << ": two runs differ";
        EXPECT_TRUE(a.ram == b.ram && b.ram == c.ram) << name << ": work RAM at the checkpoint differs between runs";
        return a;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string error_;
};

uint8_t b8(const std::string& ram, uint32_t a)
{
    return static_cast<uint8_t>(ram[a & 0xFFFF]);
}
uint16_t b16(const std::string& ram, uint32_t a)
{
    return static_cast<uint16_t>(b8(ram, a) << 8 | b8(ram, a + 1));
}
uint32_t b32(const std::string& ram, uint32_t a)
{
    return static_cast<uint32_t>(b16(ram, a)) << 16 | b16(ram, a + 2);
}

// The machine as a save-state file holds it, as far as the checkpoints read it: the
// guest blocks (the magic, the CPU block, work RAM, the console block with its frame count, the
// FM and PSG blocks) and, in the native block behind them, the game fiber's used stack and its
// dispatch frames, innermost first.
struct SavedMachine {
    bool ok = false;
    std::string guest; // every guest block, byte for byte
    uint32_t a7 = 0;
    std::array<uint16_t, 64> cram{};
    std::string z80_ram; // the 8 KB of Z80 RAM
    uint64_t stack_bytes = 0;
    std::vector<uint32_t> frames; // the frames' 68000 targets
};

template <typename T> T le_at(const std::string& s, size_t at)
{
    T v{};
    if (at + sizeof(T) <= s.size())
        std::memcpy(&v, s.data() + at, sizeof(T));
    return v;
}

SavedMachine saved_machine(const std::string& file)
{
    SavedMachine m;
    constexpr size_t CPU_AT = 8, RAM_AT = CPU_AT + CPU_FILE_BLOCK_SIZE, CONSOLE_AT = RAM_AT + 0x10000;
    constexpr size_t FM_LENGTH_AT = CONSOLE_AT + sizeof(MachineState) + 8, PSG_BLOCK = 72;
    if (file.size() < FM_LENGTH_AT + 4 + PSG_BLOCK || file.compare(0, 8, std::string(STATE_FILE_MAGIC, 8)) != 0)
        return m;
    const size_t guest_end = FM_LENGTH_AT + 4 + PSG_BLOCK + le_at<uint32_t>(file, FM_LENGTH_AT);
    if (guest_end + 16 > file.size() || file.compare(guest_end, 7, "GRNATV2") != 0)
        return m;
    m.guest = file.substr(0, guest_end);
    m.a7 = le_at<uint32_t>(file, CPU_AT + offsetof(M68kRegisterFile, a) + 7 * 4);
    for (size_t i = 0; i < 64; ++i)
        m.cram[i] = le_at<uint16_t>(file, CONSOLE_AT + offsetof(MachineState, vdp) + offsetof(VdpState, cram) + 2 * i);
    m.z80_ram = file.substr(CONSOLE_AT + offsetof(MachineState, bus) + offsetof(BusState, z80_ram), 0x2000);
    // The native block: magic, build, mode; then "sched" and "exec", each a length and its bytes.
    size_t at = guest_end + 16;
    at += 4 + le_at<uint32_t>(file, at);
    const uint32_t exec_length = le_at<uint32_t>(file, at);
    if (at + 4 + exec_length > file.size() || exec_length < 12 + FIBER_BLOB_HEADER)
        return m;
    const std::string exec = file.substr(at + 4, exec_length);
    const uint64_t top = le_at<uint64_t>(exec, 0);
    const size_t blob = 12;
    if (le_at<uint32_t>(exec, blob) != FIBER_BLOB_MAGIC)
        return m;
    const uint64_t start = le_at<uint64_t>(exec, blob + 24);
    m.stack_bytes = le_at<uint64_t>(exec, blob + 32);
    const size_t stack_at = blob + FIBER_BLOB_HEADER + le_at<uint64_t>(exec, blob + 40);
    for (uint64_t f = top; f != 0 && m.frames.size() < 64;) {
        if (f < start || f - start + sizeof(DispatchFrame) > m.stack_bytes)
            return m;
        const size_t frame_at = stack_at + static_cast<size_t>(f - start);
        m.frames.push_back(le_at<uint32_t>(exec, frame_at + offsetof(DispatchFrame, target)) & 0xFFFFFF);
        f = le_at<uint64_t>(exec, frame_at + offsetof(DispatchFrame, next));
    }
    m.ok = true;
    return m;
}

// CRAM holds the colour buffer $FF0300 as the last upload sent it (CRAM keeps bits 1-3 of each
// nibble).
void expect_cram_is_the_colour_buffer(const SavedMachine& m, const std::string& ram)
{
    size_t differ = 0;
    for (uint32_t i = 0; i < 64; ++i)
        differ += m.cram[i] != (b16(ram, 0xFF0300 + 2 * i) & 0x0EEE);
    EXPECT_EQ(differ, 0u) << "CRAM colours other than the colour buffer's";
}

// Addresses listed by an evidence file of a user folder (its "0x..." lines).
std::vector<uint32_t> evidence_addresses(const fs::path& file)
{
    std::vector<uint32_t> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 2, "0x") == 0)
            out.push_back(static_cast<uint32_t>(std::stoul(line.substr(at), nullptr, 16)));
    }
    return out;
}

uint32_t be32_at(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

// The pixels of a PNG as the runner writes them (8-bit RGB, no interlace): width, height and
// the filtered rows as inflated; false for anything else.
bool png_pixels(const std::string& png, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rows)
{
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return false;
    std::string idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32_at(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size())
            return false;
        const std::string data = png.substr(at + 8, length);
        if (type == "IHDR" && length >= 10) {
            *width = be32_at(data, 0);
            *height = be32_at(data, 4);
            if (data[8] != 8 || data[9] != 2)
                return false;
        } else if (type == "IDAT") {
            idat += data;
        }
        at += 12 + length;
    }
    rows->assign(static_cast<size_t>(*height) * (1 + 3 * static_cast<size_t>(*width)), 0);
    uLongf out = rows->size();
    return !idat.empty() &&
           uncompress(rows->data(), &out, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) == Z_OK &&
           out == rows->size();
}

// Writes filtered RGB rows as a compressed PNG (the golden pictures are kept small).
bool write_png(const fs::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rows)
{
    std::string out = "\x89PNG\r\n\x1a\n";
    auto chunk = [&out](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        for (uint32_t v : {static_cast<uint32_t>(data.size())})
            for (int s = 24; s >= 0; s -= 8)
                out += static_cast<char>(v >> s);
        out += body;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        for (int s = 24; s >= 0; s -= 8)
            out += static_cast<char>(crc >> s);
    };
    std::string header;
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8)
            header += static_cast<char>(v >> s);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::vector<uint8_t> packed(compressBound(rows.size()));
    uLongf length = packed.size();
    if (compress2(packed.data(), &length, rows.data(), rows.size(), 9) != Z_OK)
        return false;
    chunk("IHDR", header);
    chunk("IDAT", std::string(reinterpret_cast<const char*>(packed.data()), length));
    chunk("IEND", "");
    std::ofstream f(path, std::ios::binary);
    f << out;
    return static_cast<bool>(f);
}

// The picture of a run against the golden picture kept beside the test; with
// KORV_ROAD_REGENERATE set the run's picture replaces the golden one instead (on purpose only:
// road_golden/regenerate.sh).
void expect_golden_picture(const RoadRun& r, const std::string& golden_name, const std::string& shot_name = "road.png")
{
    const fs::path golden = fs::path(ROAD_GOLDEN_DIR) / golden_name;
    const std::string shot = read_whole_file(r.user / shot_name);
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    std::vector<uint8_t> pixels, want;
    ASSERT_TRUE(png_pixels(shot, &w, &h, &pixels)) << "the run's screenshot";
    if (std::getenv("KORV_ROAD_REGENERATE")) {
        ASSERT_TRUE(write_png(golden, w, h, pixels)) << golden;
        std::printf("road: golden picture %s rewritten\n", golden.c_str());
        return;
    }
    ASSERT_TRUE(png_pixels(read_whole_file(golden), &gw, &gh, &want)) << golden;
    EXPECT_EQ(w, gw);
    EXPECT_EQ(h, gh);
    size_t differ = 0;
    for (size_t i = 0; i < std::min(pixels.size(), want.size()); ++i)
        differ += pixels[i] != want[i];
    EXPECT_EQ(differ, 0u) << "bytes of the picture differ from " << golden;
}

// FNV-1a (64 bits) of work RAM from `from` up to `to`, in hex.
std::string ram_hash(const std::string& ram, uint32_t from, uint32_t to)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t a = from; a < to; ++a)
        h = (h ^ b8(ram, a)) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The unit records, army records and MapCells of a run against the hashes kept beside the test
// (rewritten instead with KORV_ROAD_REGENERATE, as the pictures are).
void expect_golden_hashes(const RoadRun& r, const std::string& golden_name)
{
    const std::string now = "units " + ram_hash(r.ram, 0xFFB000, 0xFFC800) + "\narmies " +
                            ram_hash(r.ram, 0xFFC800, 0xFFC900) + "\ncells " + ram_hash(r.ram, 0xFFA000, 0xFFB000) +
                            "\n";
    const fs::path golden = fs::path(ROAD_GOLDEN_DIR) / golden_name;
    if (std::getenv("KORV_ROAD_REGENERATE")) {
        std::ofstream(golden) << now;
        std::printf("road: golden hashes %s rewritten\n", golden.c_str());
        return;
    }
    EXPECT_EQ(now, read_whole_file(golden)) << "the records after the computer's turn differ from " << golden;
}

// The machine saved at a checkpoint's end (road.state): CRAM holds the colour buffer, and A7 lies
// below the stack level the title or the map loop keeps at $FFCDA6.
SavedMachine expect_checkpoint_machine(const RoadRun& r)
{
    const SavedMachine m = saved_machine(read_whole_file(r.user / "road.state"));
    EXPECT_TRUE(m.ok) << "the checkpoint's save state";
    if (m.ok && r.ram.size() == 0x10000) {
        expect_cram_is_the_colour_buffer(m, r.ram);
        EXPECT_LT(m.a7, b32(r.ram, 0xFFCDA6)) << "A7 above the kept stack level";
    }
    return m;
}

// FNV-1a (32 bits) of a file, in hex: the "rom=" half of the evidence files' build id.
std::string fnv32_hex(const std::string& bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (char c : bytes)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

// Every address the runner did not run natively is in an evidence file of the user folder: the
// dispatch misses, the floor's coverage, the interior-label misses and the floor's declined
// (unsafe) misses. The four files are there, written for the road's image, and the interpreter
// served only the named stand-ins: no file lists an address but the floor's coverage, and that
// only a stand-in's. Any other file of those names (kept from another build or parked) fails.
void expect_only_stand_ins_interpreted(const RoadRun& r)
{
    ASSERT_TRUE(game_dispatch_table_build());
    const char* const sets[] = {"dispatch_misses", "floor_coverage", "interior_label_misses", "floor_unsafe"};
    const std::string rom = "rom=" + fnv32_hex(read_whole_file(r.user.parent_path() / "road.bin"));
    for (const char* stem : sets) {
        const fs::path file = r.user / (std::string(stem) + ".toml");
        const std::string text = read_whole_file(file);
        EXPECT_NE(text.find("\n# build_id:"), std::string::npos) << file << " missing or without its build id";
        EXPECT_NE(text.find(" " + rom + "\n"), std::string::npos) << file << " not written for the road's image";
        for (uint32_t address : evidence_addresses(file)) {
            const bool stand_in = std::any_of(road_stand_ins().begin(), road_stand_ins().end(),
                                              [address](const RoadStandIn& s) { return s.address == address; });
            EXPECT_TRUE(std::string(stem) == "floor_coverage" && stand_in && dispatch_lookup(address) == nullptr)
                << file << " lists $" << std::hex << address
                << (dispatch_lookup(address) ? ", which has a translated routine"
                                             : ", which is no stand-in of the road");
        }
    }
    for (const auto& entry : fs::directory_iterator(r.user)) {
        const std::string name = entry.path().filename().string();
        for (const char* stem : sets)
            EXPECT_FALSE(name.rfind(stem, 0) == 0 && name != std::string(stem) + ".toml")
                << name << " beside the run's evidence files";
    }
}

// The status panel's frame on plane A: rows 24 and 29, columns 1-38, the frame map's words
// (the panel tiles from $6B0 on palette line 1 with priority): the map's frame $A6B0 + cell
// index mod 4, the unit-data frame $A6B0 throughout.
enum class Panel { MAP, UNIT_DATA };
void expect_panel_frame(const std::string& ram, Panel panel)
{
    for (uint32_t row : {24u, 29u})
        for (uint32_t column = 1; column <= 38; ++column) {
            const uint32_t index = (row - 24) * 38 + column - 1;
            const uint32_t word = panel == Panel::MAP ? 0xA6B0 + index % 4 : 0xA6B0;
            EXPECT_EQ(b16(ram, 0xFF8000 + row * 128 + 2 * column), word) << row << "," << column;
        }
}

// Title: V-blank mode 1, the stack emptied, the four items on plane A from column 16, row 10,
// two rows apart, the first one current (palette line 1).
void expect_title_screen(const std::string& ram)
{
    EXPECT_EQ(b8(ram, 0xFF0110), 1);
    EXPECT_EQ(b32(ram, 0xFFCDA6), 0xFFFFFF00u) << "the title's stack level: the stack emptied";
    for (uint32_t i = 0; i < 4; ++i) {
        const uint16_t base = i == 0 ? 0xA607 : 0x8607;
        const uint32_t cell = 0xFF8000 + (10 + 2 * i) * 128 + 16 * 2;
        EXPECT_EQ(b16(ram, cell), base + 1 + i) << "item " << i;
        EXPECT_EQ(b16(ram, cell + 2), base + 0x14) << "item " << i;
    }
}

TEST_F(RoadEndToEnd, TheOpeningLeadsToTheTitle)
{
    const RoadRun r = play_to(TITLE);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    expect_title_screen(r.ram);
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "title.png");
}

// The opening played without Start into its animated scene: its own Z80 program replaced the sound
// driver (the program's 353 bytes from Z80 $0000, the 4 bytes beside it from $1FF8, the rest of
// Z80 RAM as the driver left it) and takes the commands at $1FFF. The run stops after the scene's
// first command $83 (the command timer reloaded with 90); the program echoed it into $1FF4.
TEST_F(RoadEndToEnd, TheOpeningsAnimatedSceneRunsItsOwnZ80Program)
{
    const RoadRun r = play_to("WAIT_RAM8 $FF015A $5A\nWAIT 2\n", "opening scene");
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    const SavedMachine m = saved_machine(read_whole_file(r.user / "road.state"));
    ASSERT_TRUE(m.ok) << "the stop's save state";
    ASSERT_EQ(m.z80_ram.size(), 0x2000u);
    const std::vector<uint8_t> program = road_opening_z80_program(), tail = road_opening_z80_tail();
    EXPECT_EQ(m.z80_ram.substr(0, program.size()), std::string(program.begin(), program.end())) << "the program";
    EXPECT_EQ(m.z80_ram.substr(0x1FF8, 4), std::string(tail.begin(), tail.end())) << "the bytes beside it";
    EXPECT_EQ(b8(m.z80_ram, 0x1FFF), 0x83) << "the scene's last command";
    EXPECT_EQ(b8(m.z80_ram, 0x1FF4), 0x83) << "the program's echo of it";
    expect_only_stand_ins_interpreted(r);
}

// The new campaign: map 0 loaded, its date and armies; the player's army (army 0) has its turn,
// on the map screen (V-blank mode 0) with the view at its origin (column 1, row 1) and the
// cursor on the army's home cell (column 4, row 5: view column 3, row 4).
TEST_F(RoadEndToEnd, ANewCampaignGivesThePlayerTheFirstTurn)
{
    const RoadRun r = play_to(TURN);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    EXPECT_EQ(b8(r.ram, 0xFF0110), 0) << "V-blank mode of the map";
    EXPECT_EQ(b8(r.ram, 0xFFCC14), 41);
    EXPECT_EQ(b8(r.ram, 0xFFCC15), 6);
    EXPECT_EQ(b8(r.ram, 0xFFCC16), 28);
    EXPECT_EQ(b8(r.ram, 0xFFCC17), 0) << "the player's army has the turn";
    EXPECT_EQ(b32(r.ram, 0xFFCC10), 0xFFC800u);
    EXPECT_EQ(b8(r.ram, 0xFFCC24), 0) << "the map loop's first turn began";
    EXPECT_EQ(b8(r.ram, 0xFFCD20), 1);
    EXPECT_EQ(b8(r.ram, 0xFFCD21), 1);
    EXPECT_EQ(b8(r.ram, 0xFFCD1E), 3);
    EXPECT_EQ(b8(r.ram, 0xFFCD1F), 4);
    EXPECT_EQ(b8(r.ram, 0xFFCD48), 0) << "no order under way";
    EXPECT_EQ(b8(r.ram, 0xFFC809), 1);
    EXPECT_EQ(b8(r.ram, 0xFFC829), 2);
    expect_panel_frame(r.ram, Panel::MAP);
    // The status panel: the army's name from row 25, column 12; the type name of the unit under
    // the cursor from row 27, column 2 (tile-word text: $8607 + character).
    struct Text {
        uint32_t row, column;
        std::string text;
    } const texts[] = {{25, 12, "BLUE ARM"}, {27, 2, "RIFLEMEN"}};
    for (const Text& t : texts)
        for (uint32_t i = 0; i < t.text.size(); ++i)
            EXPECT_EQ(b16(r.ram, 0xFF8000 + t.row * 128 + 2 * (t.column + i)), 0x8607 + static_cast<uint8_t>(t.text[i]))
                << t.text << " " << i;
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "first_turn.png");
}

// The move: the riflemen (slot 0, from row 5, column 4) taken in hand and sent two rows down,
// to row 7, column 4, over plain land (1 point a cell: supply 8 - 2); the menu after the move
// is open over the unit-data panel.
TEST_F(RoadEndToEnd, AUnitTakenInHandMovesAlongItsPath)
{
    const RoadRun r = play_to(MOVED);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    EXPECT_EQ(b8(r.ram, 0xFF0110), 0);
    EXPECT_EQ(b32(r.ram, 0xFFCD0C), 0xFFFFB000u) << "the riflemen in hand";
    EXPECT_EQ(b8(r.ram, 0xFFCD48), 1) << "the move's cursor state";
    EXPECT_EQ(b8(r.ram, 0xFFD148), 1) << "the after-move menu's cursor is active";
    // The unit's record: the new cell, the type and strength as placed, supply 6, carries none.
    EXPECT_EQ(b8(r.ram, 0xFFB000), 7);
    EXPECT_EQ(b8(r.ram, 0xFFB001), 4);
    EXPECT_EQ(b16(r.ram, 0xFFB002), 0);
    EXPECT_EQ(b8(r.ram, 0xFFB004) & 0x0F, 10);
    EXPECT_EQ(b8(r.ram, 0xFFB005), 6);
    EXPECT_EQ(b32(r.ram, 0xFFB00A), 0xFFFFFFFFu);
    EXPECT_EQ(b8(r.ram, 0xFFB00F), 0);
    // The other units stay where they were placed.
    struct Unit {
        uint32_t slot;
        uint8_t row, column;
    } const others[] = {{1, 5, 6}, {2, 6, 5}, {3, 7, 3}, {6, 10, 10}, {7, 8, 7}, {8, 12, 9}};
    for (const Unit& u : others) {
        EXPECT_EQ(b8(r.ram, 0xFFB000 + 24 * u.slot), u.row) << "slot " << u.slot;
        EXPECT_EQ(b8(r.ram, 0xFFB001 + 24 * u.slot), u.column) << "slot " << u.slot;
    }
    // MapCells: the terrain of the cells left and reached and of the path between is unchanged.
    for (uint32_t row : {5u, 6u, 7u})
        EXPECT_EQ(b8(r.ram, 0xFFA000 + 64 * row + 4), ROAD_PLAIN) << "row " << row;
    EXPECT_EQ(b8(r.ram, 0xFFA000 + 64 * 7 + 13), ROAD_FOREST) << "forest at row 7, column 13";
    expect_panel_frame(r.ram, Panel::UNIT_DATA);
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "moved.png");
}

// The units of the fight: the riflemen moved (slot 0) and the enemy riflemen below them (slot 9,
// army 1's fourth unit), their records and the two CombatantRecords.
constexpr uint32_t ATTACKER = 0xFFB000, TARGET = 0xFFB0D8, SIDE0 = 0xFFD060, SIDE1 = 0xFFD080;

// The attack: the weapon of slot 0 (weapon 1, range 1) on the unit at distance 1; the fight's
// set-up holds both sides. Each side spent one round of slot 0 (the attacker's order; the
// target's automatic answer with its only weapon, which reaches the attacker at range 1);
// the records are bound to their units at full strength 10 and experience 0; the full battle
// scene is up (V-blank mode 4, the side texts' tile words) and has not written the units yet.
TEST_F(RoadEndToEnd, TheAttackOrderOpensTheBattleScreen)
{
    const RoadRun r = play_to(BATTLE);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    EXPECT_EQ(b8(r.ram, 0xFF0110), 4) << "V-blank mode of the battle screen";
    EXPECT_TRUE(b8(r.ram, 0xFFCD04) == 0x46 || b8(r.ram, 0xFFCD04) == 0x66) << "the battle's text tile word";
    EXPECT_EQ(b8(r.ram, 0xFFCDDB), 0) << "the full battle scene";
    EXPECT_EQ(b32(r.ram, 0xFFCD82), 0x030D96u + 14) << "weapon 1";
    EXPECT_EQ(b16(r.ram, 0xFFCD86), 0) << "slot 0";
    EXPECT_EQ(b32(r.ram, 0xFFCD42) & 0xFFFFFF, TARGET);
    EXPECT_EQ(b8(r.ram, 0xFFCDC5), 0) << "a close weapon: the sides stand together";
    struct Side {
        uint32_t record, unit;
    } const sides[] = {{SIDE0, ATTACKER}, {SIDE1, TARGET}};
    for (const Side& s : sides) {
        SCOPED_TRACE(s.record);
        EXPECT_EQ(b32(r.ram, s.record + 8) & 0xFFFFFF, s.unit) << "bound to its unit";
        EXPECT_EQ(b8(r.ram, s.record + 5), 10) << "strength at the start";
        EXPECT_EQ(b8(r.ram, s.record + 29), 0) << "experience before the fight";
        EXPECT_EQ(b8(r.ram, s.unit + 6), 8) << "one round of slot 0 spent";
        EXPECT_EQ(b8(r.ram, s.unit + 4) & 0x0F, 10) << "strength not yet written";
    }
    EXPECT_EQ(b8(r.ram, TARGET), 8);
    EXPECT_EQ(b8(r.ram, TARGET + 1), 4);
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "battle.png");
}

// The experience a side gains in a fight, from its record and the other side's (the hit chances
// +3, the strength left +6) and the two units' strengths and the other's experience before it.
uint32_t experience_gain(uint32_t c_own, uint32_t c_other, uint32_t s_own, uint32_t s_other, uint32_t e_other,
                         uint32_t other_left, uint32_t own_left)
{
    if (own_left == 0)
        return 0;
    const uint32_t hits = s_other - other_left;
    const uint32_t a = c_own == 0 ? 0 : ((c_other / c_own + 10 + (e_other >> 1)) & 0xFF) * hits / s_own;
    const uint32_t b = s_other * c_other / s_own >> 1;
    return ((a & 0xFF) + (b & 0xFF)) & 0xFF;
}

// Back on the map after the battle: the fight's result is in both units' records (strength left
// from the CombatantRecords, a destroyed unit's slot freed, experience gained as the sides'
// hit chances and losses give it, the rounds spent), the attacker has acted, no order is under
// way, and the map screen is up again (V-blank mode 0) with its status panel.
TEST_F(RoadEndToEnd, TheFightsResultIsInBothUnitsBackOnTheMap)
{
    const RoadRun r = play_to(FOUGHT);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    EXPECT_EQ(b8(r.ram, 0xFF0110), 0) << "V-blank mode of the map";
    EXPECT_EQ(b8(r.ram, 0xFFCD48), 0) << "the unit's action finished";
    EXPECT_EQ(b32(r.ram, 0xFFCD0C), 0xFFFFB000u);
    struct Side {
        uint32_t record, unit, other_record, other_unit;
        uint8_t row, column;
    } const sides[] = {{SIDE0, ATTACKER, SIDE1, TARGET, 7, 4}, {SIDE1, TARGET, SIDE0, ATTACKER, 8, 4}};
    for (const Side& s : sides) {
        SCOPED_TRACE(s.unit);
        const uint32_t left = b8(r.ram, s.record + 6);
        EXPECT_LE(left, 10u);
        EXPECT_EQ(b8(r.ram, s.unit + 4) & 0x0F, left) << "the strength left";
        EXPECT_EQ(b8(r.ram, s.unit), left == 0 ? 0xFF : s.row) << "a destroyed unit's slot is freed";
        EXPECT_EQ(b8(r.ram, s.unit + 1), s.column);
        EXPECT_EQ(b8(r.ram, s.unit + 6), 8) << "the rounds spent";
        const uint32_t gain = experience_gain(b8(r.ram, s.record + 3), b8(r.ram, s.other_record + 3), 10, 10, 0,
                                              b8(r.ram, s.other_record + 6), left);
        EXPECT_EQ(b8(r.ram, s.unit + 14), std::min(gain, 250u)) << "experience";
    }
    EXPECT_EQ(b8(r.ram, ATTACKER + 4) & 0x80, 0x80) << "the attacker has acted";
    EXPECT_EQ(b8(r.ram, TARGET + 4) & 0xF0, 0) << "the target's upper bits are kept";
    // A destroyed target: its army keeps units, so no army leaves play; $FFCD42 names the army's
    // first free slot (slots 6-8 hold units, 9 is the target's).
    if (b8(r.ram, SIDE1 + 6) == 0) {
        EXPECT_EQ(b32(r.ram, 0xFFCD42) & 0xFFFFFF, TARGET);
        EXPECT_NE(b8(r.ram, 0xFFC800 + 32 + 9), 0) << "army 1 stays in play";
    }
    expect_panel_frame(r.ram, Panel::MAP);
    // The action's end went back to the map loop through its stack level: the command loop waits
    // with the stack and the fiber's native frames of the turn's start.
    const SavedMachine now = expect_checkpoint_machine(r);
    const SavedMachine turn = saved_machine(read_whole_file(r.user / ("stretch_" + std::to_string(TURN) + ".state")));
    ASSERT_TRUE(turn.ok);
    EXPECT_EQ(now.a7, turn.a7);
    EXPECT_EQ(now.stack_bytes, turn.stack_bytes);
    EXPECT_EQ(now.frames, turn.frames);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "fought.png");
}

// The computer's turns hidden (display setting 1) or shown (setting 3), set in the display
// dialog: the cursor up on the home cell (empty since the riflemen moved), A opens its list menu,
// whose last item is the dialog. For setting 3, button sequence 3 (Left, Right, Left, which do
// not move the cursor in the one-column menu) is entered in the list menu first. Work RAM is
// dumped after each A in the dialog (view_<n>.bin); B closes it, back in the player's turn.
// Both settings apply the fog of war in the computer's turns; in the player's, 1 applies it and
// 3 does not: no pair of different displays keeps the fog the same in both.
struct DisplayChoice {
    bool sequence;
    std::vector<uint8_t> views; // the setting after each A
};
std::string display_dialog_script(const DisplayChoice& d)
{
    std::string script = "HOLD UP\nWAIT_RAM8 $FFCD1F $04\nRELEASE UP\nWAIT 20\nPRESS A 3\nWAIT 100\n";
    if (d.sequence)
        script += "PRESS LEFT 3\nWAIT 20\nPRESS RIGHT 3\nWAIT 20\nPRESS LEFT 3\nWAIT 20\n";
    script += "PRESS DOWN 7\nWAIT 30\nPRESS A 3\nWAIT 150\n";
    for (size_t i = 0; i < d.views.size(); ++i)
        script += "PRESS A 3\nWAIT 60\nDUMP_RAM view_" + std::to_string(i) + ".bin\n";
    return script + "PRESS B 3\nWAIT 60\n";
}

// The end of the player's turn and the computer's turn to the next day, after the display
// dialog, with a dump of work RAM 200 frames into the computer's turn.
std::string turn_script(bool shown, const DisplayChoice& d)
{
    std::string script = road_to(FOUGHT) + display_dialog_script(d);
    script += "PRESS START 3\nWAIT 100\nPRESS A 3\n";
    script += shown ? "WAIT_RAM8 $FFCC17 $01\n" : "WAIT_RAM8 $FFCDD2 $01\n";
    return script + "WAIT 200\nDUMP_RAM turn.bin\nWAIT_RAM8 $FFCC16 $1D\nWAIT 30\n";
}

// The next day after the computer's turn: the end of the day moved the date one day on (28 to
// 29 June 41) and took a day from the map's 20; the player's army has its turn screen up
// (V-blank mode 1), the riflemen where they moved (or their slot freed, when a fight's draws
// destroyed them). The computer's units acted: one still in play stands on a cell other than
// its own at the start, its riflemen took the town of nobody (a unit of army 1 on it, the cell
// now army 1's town), and one of its fights cost a unit of the player's army (slots 1-3, which
// the player's own fight did not touch) strength. The interpreter served none of it. The unit
// records, army records and MapCells hash to the script's golden values.
void expect_computer_turn_played(const RoadRun& r, const std::string& golden)
{
    EXPECT_EQ(b8(r.ram, 0xFFCC14), 41);
    EXPECT_EQ(b8(r.ram, 0xFFCC15), 6);
    EXPECT_EQ(b8(r.ram, 0xFFCC16), 29);
    EXPECT_EQ(b8(r.ram, 0xFFCC18), 19) << "days left on the map";
    EXPECT_EQ(b8(r.ram, 0xFFCC17), 0);
    EXPECT_EQ(b32(r.ram, 0xFFCC10) & 0xFFFFFF, 0xFFC800u);
    EXPECT_EQ(b8(r.ram, 0xFF0110), 1) << "the army's turn screen";
    EXPECT_TRUE(b8(r.ram, 0xFFB000) == 7 || b8(r.ram, 0xFFB000) == 0xFF) << int(b8(r.ram, 0xFFB000));
    EXPECT_EQ(b8(r.ram, 0xFFB001), 4);
    // The computer's first three units (slots 6-8), placed as the road's armies say.
    const RoadArmy& computer = road_armies()[1];
    bool moved = false, on_town = false;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t unit = 0xFFB000 + 24 * (6 + k);
        if (b8(r.ram, unit) >= 0xFE)
            continue;
        moved = moved || b8(r.ram, unit) != computer.units[k].row || b8(r.ram, unit + 1) != computer.units[k].column;
        on_town = on_town || (b8(r.ram, unit) == ROAD_TOWN_ROW && b8(r.ram, unit + 1) == ROAD_TOWN_COLUMN);
    }
    EXPECT_TRUE(moved) << "a computer unit moved";
    EXPECT_TRUE(on_town) << "a computer unit stands on the town";
    EXPECT_EQ(b8(r.ram, 0xFFA000 + 64 * ROAD_TOWN_ROW + ROAD_TOWN_COLUMN), ROAD_TOWN_ARMY1) << "the town taken";
    bool hit = false;
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        const uint8_t full = road_unit_types()[road_armies()[0].units[slot].type].full_strength;
        hit = hit || b8(r.ram, 0xFFB000 + 24 * slot) >= 0xFE || (b8(r.ram, 0xFFB004 + 24 * slot) & 0x0F) < full;
    }
    EXPECT_TRUE(hit) << "the computer's fight cost the player strength";
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_hashes(r, golden);
}

// The display dialog: from the new campaign's setting 1, each A steps the setting, 0, 1, 2, 0
// without the sequence (and the fourth value not offered, $FFCAF5 = 0), through 3 after it
// ($FFCAF5 = 1). 200 frames into the computer's turn (army 1's): hidden, the display flag is
// set, the map screen is not up (V-blank mode 5) and the turn's opening line stands on plane B
// from row 5, column 34, in the text tile word the printer takes ($A022 on: its first letter's
// two upper tiles); shown, the flag is clear and the map screen is up (V-blank mode 0) with no
// opening line there. Then the next day, as the computer's turn left it.
struct TurnCase {
    bool shown;
    DisplayChoice display;
    const char* name;
    const char* golden;
};
class RoadTurn : public RoadEndToEnd {
protected:
    RoadRun play_turn(const TurnCase& c)
    {
        const RoadRun r = play_to(turn_script(c.shown, c.display), c.name);
        if (HasFatalFailure())
            return r;
        for (size_t i = 0; i < c.display.views.size(); ++i) {
            const std::string view = read_whole_file(r.user / ("view_" + std::to_string(i) + ".bin"));
            EXPECT_EQ(view.size(), 0x10000u) << "press " << i;
            if (view.size() != 0x10000u)
                return r;
            EXPECT_EQ(b8(view, 0xFFCC27), c.display.views[i]) << "the setting after press " << i;
            EXPECT_EQ(b8(view, 0xFFCAF5), c.display.sequence ? 1 : 0) << "the fourth value offered";
            EXPECT_EQ(b32(view, 0xFFE426), 0x012328u) << "the dialog's item is up";
        }
        if (r.ram.size() != 0x10000)
            return r;
        const std::string turn = read_whole_file(r.user / "turn.bin");
        EXPECT_EQ(turn.size(), 0x10000u);
        if (turn.size() != 0x10000u)
            return r;
        EXPECT_EQ(b8(turn, 0xFFCC17), 1) << "army 1's turn";
        EXPECT_EQ(b8(turn, 0xFFCC27), c.display.views.back()) << "the setting in the computer's turn";
        EXPECT_EQ(b8(turn, 0xFFCDD2), c.shown ? 0 : 1);
        EXPECT_EQ(b8(turn, 0xFF0110), c.shown ? 0 : 5);
        const uint32_t opening = 0xFF9000 + 5 * 128 + 34 * 2;
        EXPECT_EQ(b16(turn, opening) == 0xA022 && b16(turn, opening + 2) == 0xA023, !c.shown) << "the opening line";
        expect_computer_turn_played(r, c.golden);
        return r;
    }
};

TEST_F(RoadTurn, EndingTheTurnLeadsThroughTheComputersHiddenTurnToTheNextDay)
{
    const RoadRun r = play_turn({false, {false, {2, 0, 1}}, "next day", "turn_hidden.txt"});
    if (!HasFatalFailure() && r.ram.size() == 0x10000)
        expect_golden_picture(r, "next_day.png");
}

TEST_F(RoadTurn, EndingTheTurnLeadsThroughTheComputersShownTurnToTheNextDay)
{
    const RoadRun r = play_turn({true, {true, {2, 3}}, "next day shown", "turn_shown.txt"});
    if (!HasFatalFailure() && r.ram.size() == 0x10000) {
        EXPECT_EQ(b8(r.ram, 0xFFCC27), 3) << "the setting kept";
    }
}

// The next day's turn: A on the home cell, empty now, opens the list menu. The cell admits
// classes 0 and 1 (the home cell, on plain land); the army has no unit off the map but free
// slots, so only the purchase is enabled ($FFCD74 = bit 2): the menu holds its entry (cells 0, 0;
// its text, the item routine $8166, the production list screen $00F948), then the display
// dialog's unconditional one (its driver $01226E), then the end mark. Taken down, the turn
// ended: the computer's second turn plays and the date moves to 30 June with 18 days left; the
// player's army has its turn screen.
TEST_F(RoadEndToEnd, TheListMenuOfAnEmptyCellAndTheComputersSecondTurn)
{
    const RoadRun r = play_to(SECOND_DAY);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    const std::string menu = read_whole_file(r.user / "list_menu.bin");
    ASSERT_EQ(menu.size(), 0x10000u);
    EXPECT_EQ(b8(menu, 0xFFD148), 1) << "the list menu is up";
    EXPECT_EQ(b8(menu, 0xFFCD76), 3) << "the deployment mask";
    EXPECT_EQ(b8(menu, 0xFFCD74), 0x04) << "the item enable bits";
    EXPECT_EQ(b16(menu, 0xFFE420), 0x0000) << "the entry's cells";
    const std::string image = read_whole_file(r.user.parent_path() / "road.bin");
    const uint32_t text = b32(menu, 0xFFE422);
    ASSERT_LT(text + 4, image.size());
    EXPECT_EQ(image.substr(text, 4), std::string("\x02" "BUY")) << "the entry's text, its length less one first";
    EXPECT_EQ(b32(menu, 0xFFE426), 0x00008166u);
    EXPECT_EQ(b32(menu, 0xFFE42A), 0x00F948u) << "the production list screen";
    const uint32_t view = b32(menu, 0xFFE430);
    ASSERT_LT(view + 5, image.size());
    EXPECT_EQ(image.substr(view, 5), std::string("\x03" "VIEW")) << "the second entry's text";
    EXPECT_EQ(b32(menu, 0xFFE434), 0x00008166u);
    EXPECT_EQ(b32(menu, 0xFFE438), 0x01226Eu) << "the display dialog's driver";
    EXPECT_EQ(b16(menu, 0xFFE43C), 0xFFFFu) << "two entries";
    EXPECT_EQ(b8(r.ram, 0xFFCC16), 30);
    EXPECT_EQ(b8(r.ram, 0xFFCC18), 18) << "days left on the map";
    EXPECT_EQ(b8(r.ram, 0xFFCC17), 0);
    EXPECT_EQ(b8(r.ram, 0xFF0110), 1) << "the army's turn screen";
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
}

// The battery RAM as the game addresses it: the .srm file holds $200000-$20FFFF, the game's
// bytes on the odd addresses.
constexpr uint32_t BATTERY_START = 0x200000, SLOT_1 = 0x205503;

// The six areas of a slot as work RAM holds them: the CampaignState page, MapCells, the unit
// records without bytes +18..+21, the army records and site bytes, the visibility bitmap, the
// unit-type availability page.
std::string slot_areas(const std::string& ram, int area)
{
    const struct {
        uint32_t from, bytes;
    } areas[6] = {{0xFFCC00, 256}, {0xFFA000, 4096}, {0xFFB000, 0}, {0xFFC800, 512}, {0xFF4000, 512}, {0xFFCA00, 256}};
    std::string out;
    if (area == 2) {
        for (uint32_t r = 0; r < 256; ++r)
            for (uint32_t i = 0; i < 24; ++i)
                if (i < 18 || i >= 22)
                    out += static_cast<char>(b8(ram, 0xFFB000 + 24 * r + i));
        return out;
    }
    for (uint32_t i = 0; i < areas[area].bytes; ++i)
        out += static_cast<char>(b8(ram, areas[area].from + i));
    return out;
}

// Start on the player's first turn: the map menu, its second item (the system menu), the system
// menu's first item (save), the save window's second slot (empty: taken without a question).
// Work RAM is dumped on the frame the slot is chosen; the save changes none of the six areas
// (the map loop's mode is 0).
const char* const SAVE_TO_SLOT_1 = "PRESS START 3\n"
                                   "WAIT 100\n"
                                   "PRESS DOWN 7\n"
                                   "WAIT 30\n"
                                   "PRESS A 3\n"
                                   "WAIT 120\n"
                                   "PRESS A 3\n"
                                   "WAIT_RAM16 $FFCD04 $E090\n"
                                   "WAIT 60\n"
                                   "PRESS DOWN 7\n"
                                   "WAIT 30\n"
                                   "DUMP_RAM chosen.bin\n"
                                   "PRESS A 3\n"
                                   "WAIT 60\n";

// The save, then the process quits. The battery RAM file in the user folder holds slot 1: the
// cartridge's signature from base + $5400 and, from base, the six areas as work RAM held them,
// each area's byte sum from base + $5480 (8 addresses apart, most significant byte first), all
// on odd addresses; even addresses and the other two slots stay zero. The file was replaced
// whole: nothing else of its name is left in the folder.
class RoadSave : public RoadEndToEnd {
protected:
    static const RoadRun& saved()
    {
        static const RoadRun run = play_to(road_to(TURN) + SAVE_TO_SLOT_1, "saved");
        return run;
    }
    // Work RAM at the save and the battery RAM file it left, from one run of the save; false
    // when it failed.
    static bool saved_files(std::string* chosen, std::string* battery)
    {
        static const RoadRun s = play_script(road_to(TURN) + SAVE_TO_SLOT_1, "saved_once", 0);
        *chosen = read_whole_file(s.user / "chosen.bin");
        *battery = read_whole_file(s.user / "road.srm");
        EXPECT_EQ(battery->size(), 0x10000u) << "the save left no battery RAM file";
        return chosen->size() == 0x10000 && battery->size() == 0x10000;
    }
};

TEST_F(RoadSave, SavingIntoTheSecondSlotWritesTheBatteryRamFile)
{
    const RoadRun& r = saved();
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    const std::string chosen = read_whole_file(r.user / "chosen.bin");
    const std::string file = read_whole_file(r.user / "road.srm");
    ASSERT_EQ(chosen.size(), 0x10000u);
    ASSERT_EQ(file.size(), 0x10000u) << r.run.err;
    EXPECT_EQ(b8(chosen, 0xFFCDE6), 0) << "the map loop's mode";
    auto at = [&file](uint32_t address) { return static_cast<uint8_t>(file[address - BATTERY_START]); };
    const std::vector<uint8_t> signature = road_save_signature();
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(at(SLOT_1 + 0x5400 + 2 * i), signature[i]) << "signature byte " << i;
    uint32_t offset = 0;
    for (int area = 0; area < 6; ++area) {
        SCOPED_TRACE(area + 1);
        const std::string want = slot_areas(chosen, area);
        uint32_t sum = 0, differ = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            differ += at(SLOT_1 + 2 * (offset + static_cast<uint32_t>(i))) != static_cast<uint8_t>(want[i]);
            sum += static_cast<uint8_t>(want[i]);
        }
        EXPECT_EQ(differ, 0u) << "bytes of the area differ from work RAM";
        uint32_t stored = 0;
        for (uint32_t k = 0; k < 4; ++k)
            stored = stored << 8 | at(SLOT_1 + 0x5480 + 8 * static_cast<uint32_t>(area) + 2 * k);
        EXPECT_EQ(stored, sum) << "the area's sum";
        offset += static_cast<uint32_t>(want.size());
    }
    EXPECT_EQ(offset, 0x2A00u) << "the six areas fill 10,752 bytes";
    size_t outside = 0;
    for (uint32_t a = BATTERY_START; a < BATTERY_START + 0x10000; ++a)
        if ((a % 2 == 0 || a < SLOT_1 || a > SLOT_1 + 0x54AE) && at(a) != 0)
            ++outside;
    EXPECT_EQ(outside, 0u) << "bytes written outside the slot's odd addresses";
    for (const auto& entry : fs::directory_iterator(r.user)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "road.srm" || name.rfind("road.srm", 0) != 0) << name << " left beside the file";
    }
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
}

// A new process on the saved folder: the title's first item (continue), the load window's
// second slot; the army's turn screen is up with work RAM dumped, and A begins the turn.
const char* const LOAD_SLOT_1 = "PRESS A 3\n"
                                "WAIT_RAM16 $FFCD04 $E090\n"
                                "WAIT 60\n"
                                "PRESS DOWN 7\n"
                                "WAIT 30\n"
                                "PRESS A 3\n"
                                "WAIT_RAM8 $FF0110 $01\n"
                                "WAIT 60\n"
                                "DUMP_RAM loaded.bin\n"
                                "PRESS A 3\n"
                                "WAIT 200\n";

// The load gives back the six areas as they were at the save (the unit records' bytes +18..+21
// are not stored), recomputes the current army pointer from the army number (the file's long is
// made to name army 7's record, its sum kept right), shows the army's turn screen and goes on
// into the map loop: the player's army has its turn on the map screen.
TEST_F(RoadSave, ContinuingInANewProcessLoadsTheSecondSlot)
{
    std::string chosen, battery;
    if (!saved_files(&chosen, &battery))
        return;
    const uint8_t pointer[4] = {0x00, 0xFF, 0xC8, 0xE0};
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        char& byte = battery[SLOT_1 + 2 * i - BATTERY_START];
        if (i >= 0x10 && i < 0x14)
            byte = static_cast<char>(pointer[i - 0x10]);
        sum += static_cast<uint8_t>(byte);
    }
    for (uint32_t k = 0; k < 4; ++k)
        battery[SLOT_1 + 0x5480 + 2 * k - BATTERY_START] = static_cast<char>(sum >> (24 - 8 * k));
    const RoadRun r = play_to(road_to(TITLE) + LOAD_SLOT_1, "continued", battery);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    const std::string loaded = read_whole_file(r.user / "loaded.bin");
    ASSERT_EQ(loaded.size(), 0x10000u);
    for (int area = 0; area < 6; ++area) {
        std::string got = slot_areas(loaded, area), want = slot_areas(chosen, area);
        if (area == 0) // the current army pointer, checked below
            got.replace(0x10, 4, 4, '\0'), want.replace(0x10, 4, 4, '\0');
        EXPECT_TRUE(got == want) << "area " << area + 1;
    }
    EXPECT_EQ(b8(loaded, 0xFFCC17), 0);
    EXPECT_EQ(b32(loaded, 0xFFCC10) & 0xFFFFFF, 0xFFC800u) << "the pointer recomputed from army 0";
    EXPECT_EQ(b8(loaded, 0xFFCDE6), 0);
    EXPECT_EQ(b8(r.ram, 0xFF0110), 0) << "V-blank mode of the map";
    EXPECT_EQ(b8(r.ram, 0xFFCC17), 0) << "the player's army has the turn";
    EXPECT_EQ(b32(r.ram, 0xFFCC10) & 0xFFFFFF, 0xFFC800u);
    expect_panel_frame(r.ram, Panel::MAP);
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "continued.png");
}

// One byte of area 2 (MapCells) damaged in the file: the load copies area 1 and the damaged
// area 2 and stops at area 2's sum; the failure screen's two lines stand in the plane buffer
// (from $FF850C and $FF880A, text tile word $E090 on) and frames keep coming on it.
TEST_F(RoadSave, ADamagedSlotShowsTheFailureScreen)
{
    std::string chosen, battery;
    if (!saved_files(&chosen, &battery))
        return;
    const uint32_t damaged = 0x10 * 64 + 0x30; // MapCells row 16, column 48
    const uint32_t in_file = SLOT_1 + 2 * (256 + damaged) - BATTERY_START;
    battery[in_file] = static_cast<char>(battery[in_file] ^ 0x5A);
    const std::string script = road_to(TITLE) + "PRESS A 3\nWAIT_RAM16 $FFCD04 $E090\nWAIT 60\nPRESS DOWN 7\nWAIT 30\n"
                                                "PRESS A 3\nWAIT 60\nDUMP_RAM failed.bin\nWAIT 120\n";
    const RoadRun r = play_to(script, "damaged", battery);
    if (HasFatalFailure() || r.ram.size() != 0x10000)
        return;
    const std::string failed = read_whole_file(r.user / "failed.bin");
    ASSERT_EQ(failed.size(), 0x10000u);
    EXPECT_TRUE(slot_areas(r.ram, 0) == slot_areas(chosen, 0)) << "area 1 loaded";
    EXPECT_EQ(b8(r.ram, 0xFFA000 + damaged), (b8(chosen, 0xFFA000 + damaged) ^ 0x5A)) << "area 2 loaded as damaged";
    EXPECT_EQ(b8(r.ram, 0xFFB000), 0) << "area 3 not loaded";
    EXPECT_EQ(b16(r.ram, 0xFF850C), 0xE090) << "the first line's first glyph";
    EXPECT_GT(b16(r.ram, 0xFF880A), 0xE090) << "the second line";
    EXPECT_TRUE(failed.compare(0x8000, 0x2000, r.ram, 0x8000, 0x2000) == 0) << "the screen changed";
    EXPECT_NE(failed, r.ram) << "the V-blank routine stopped";
    EXPECT_GE(r.frame, 120u) << "frames went on";
    expect_checkpoint_machine(r);
    expect_only_stand_ins_interpreted(r);
    expect_golden_picture(r, "load_failed.png");
}

// Save-state slot 1 on the next day's turn screen; the turn begun (A) and played a few frames;
// slot 1 loaded: the machine state after the load is the state at the save, one frame later
// too, and the frames between had changed it.
TEST_F(RoadEndToEnd, LoadingSlotOneGivesBackTheStateAtTheSave)
{
    const std::string save = road_to(NEXT_DAY) + "SAVE_STATE native_save_1.bin\n";
    const std::string between = save + "WAIT 20\nPRESS A 3\nWAIT 40\n";
    const RoadRun probe = play_script(between + "LOAD_STATE native_save_1.bin\nEXIT 5\n", "slot_probe", 0);
    ASSERT_EQ(probe.run.exit_code, 5) << probe.run.err;
    ASSERT_GT(probe.save_frame, 0u) << probe.run.err;
    ASSERT_GT(probe.load_frame, probe.save_frame) << probe.run.err;
    EXPECT_NE(probe.run.err.find("[LOAD] loaded "), std::string::npos) << probe.run.err;
    expect_only_stand_ins_interpreted(probe);
    for (unsigned later : {1u, 2u}) {
        const RoadRun at_save = play_script(save, "slot_save", probe.save_frame + later);
        const RoadRun after_load =
            play_script(between + "LOAD_STATE native_save_1.bin\n", "slot_load", probe.load_frame + later);
        EXPECT_NE(at_save.hash, "") << at_save.run.err;
        EXPECT_EQ(after_load.hash, at_save.hash) << later << " frame(s) after";
        if (later == 1) {
            const RoadRun without_load = play_script(between, "slot_none", probe.load_frame + later);
            EXPECT_NE(without_load.hash, at_save.hash) << "the frames between the save and the load change the state";
        }
    }
}

// Lines of two big glyphs typed from column 4, one every three rows from `first_row`: glyph k of
// line n takes the four tile words from `first_tile` + 8n + 4k, two cells wide and two rows high;
// column 8 behind each line and the row behind the last line stay empty.
void expect_typed_lines(const std::string& ram, uint32_t first_row, uint32_t lines, uint16_t first_tile)
{
    auto cell = [&ram](uint32_t row, uint32_t column) { return b16(ram, 0xFF8000 + 128 * row + 2 * column); };
    for (uint32_t n = 0; n < lines; ++n) {
        const uint32_t row = first_row + 3 * n;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint16_t tile = static_cast<uint16_t>(first_tile + 8 * n + 4 * k);
            EXPECT_EQ(cell(row, 4 + 2 * k), tile) << "line " << n << ", glyph " << k;
            EXPECT_EQ(cell(row, 5 + 2 * k), tile + 1) << "line " << n << ", glyph " << k;
            EXPECT_EQ(cell(row + 1, 4 + 2 * k), tile + 2) << "line " << n << ", glyph " << k;
            EXPECT_EQ(cell(row + 1, 5 + 2 * k), tile + 3) << "line " << n << ", glyph " << k;
        }
        EXPECT_EQ(cell(row, 8), 0) << "line " << n << " has two glyphs";
    }
    EXPECT_EQ(cell(first_row + 3 * lines, 4), 0) << "no line after the last";
}

// A rectangle of a plane buffer from `cell` on, `columns` x `rows` cells, holds the tile map
// unpacked at $FF5000 (`columns` words a row), whose first four words are the road's four-cell
// picture map on the screen's base word.
void expect_picture_copied(const std::string& ram, uint32_t cell, uint32_t columns, uint32_t rows, uint16_t base)
{
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(b16(ram, 0xFF5000 + 2 * i), base) << "picture map word " << i;
    size_t differ = 0;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            differ += b16(ram, cell + 128 * y + 2 * x) != b16(ram, 0xFF5000 + 2 * (columns * y + x));
    EXPECT_EQ(differ, 0u) << "cells of the plane other than the unpacked picture's";
}

// From the player's turn the cursor goes right to view column `column`, onto the unit that
// stands on army 1's only base; A opens the command menu and its third item sends the unit against
// the base. The assault takes it and knocks army 1 out: one side is left, the map is decided and
// the outcome message is typed (V-blank mode 6).
std::string take_the_base(unsigned column)
{
    return "HOLD RIGHT\nWAIT_RAM8 $FFCD1E $0" + std::to_string(column) +
           "\nRELEASE RIGHT\nWAIT 20\nPRESS A 3\nWAIT 60\nPRESS DOWN 7\nWAIT 30\nPRESS DOWN 7\nWAIT 30\nPRESS A 3\n"
           "WAIT_RAM8 $FF0110 $06\nWAIT 200\n";
}

// On map 31's first turn the cursor goes right onto army 1's base next to the home cell, which
// holds no unit: A opens the list menu there, A on its one item (placing an off-map unit) opens
// the unit list; Up held until the cursor stands on its first row, and A, put the riflemen on the
// base.
const char* const PLACE_THE_RIFLEMEN = "PRESS A 3\n"
                                       "WAIT 200\n"
                                       "HOLD RIGHT\n"
                                       "WAIT_RAM8 $FFCD1E $04\n"
                                       "RELEASE RIGHT\n"
                                       "WAIT 20\n"
                                       "PRESS A 3\n"
                                       "WAIT 60\n"
                                       "PRESS A 3\n"
                                       "WAIT 100\n"
                                       "HOLD UP\n"
                                       "WAIT_RAM8 $FFCD39 $00\n"
                                       "RELEASE UP\n"
                                       "WAIT 30\n"
                                       "PRESS A 3\n"
                                       "WAIT 100\n";

// The end of the player's turn on map 31: Start, A on the map menu's first item; army 1 (no unit)
// has its turn and the day ends, counting the countdown down to `countdown`; A on the next turn
// screen brings the map back (V-blank mode 0).
std::string end_the_day(unsigned countdown)
{
    return "PRESS START 3\nWAIT 100\nPRESS A 3\nWAIT_RAM8 $FFCC2F $0" + std::to_string(countdown) +
           "\nWAIT 230\nPRESS A 3\nWAIT_RAM8 $FF0110 $00\nWAIT 60\n";
}

// Four hex digits, as the scripts write a word.
std::string hex4(uint16_t v)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// One checkpoint of the ending's road: the stretch of script before it.
struct EndingStop {
    const char* name;
    std::string script;
};

// The ending of the road in one script, from the boot to the title again; each checkpoint dumps
// work RAM, saves the machine and takes a screenshot.
struct EndingCase {
    const char* name;
    uint8_t variant;
    unsigned frames; // the run's length: past the script's end, in the title
};

class RoadEnding : public RoadEndToEnd, public ::testing::WithParamInterface<EndingCase> {
protected:
    static std::vector<EndingStop> stops(const EndingCase& c)
    {
        std::string boot = ROAD[TITLE].script;
        const std::string opening_wait = "WAIT_RAM8 $FF0100 $01\nWAIT 3\n";
        boot.replace(0, opening_wait.size(), "");
        std::vector<EndingStop> list = {
            {"boot_opening", opening_wait},
            {"title", boot},
            // Map 0 is won on its first day, while its countdown runs: its outcome message; then
            // map 31's briefing (its colour cycle, its picture with the marker, its title page),
            // its text page and map 31's first turn screen.
            {"first_outcome", std::string(ROAD[TURN].script) + take_the_base(5)},
            {"briefing_colours",
             "PRESS START 3\nWAIT_RAM16 $FF0320 $" + hex4(road_briefing_colours()[0]) + "\nWAIT 60\n"},
            {"briefing_picture", "WAIT_RAM16 $FFD110 $" + hex4(ROAD_SECOND_MARKER_X + 128) + "\nWAIT 20\n"},
            {"briefing", "WAIT_RAM8 $FF0134 $01\nWAIT 80\n"},
            {"second_start", "PRESS START 3\nWAIT_RAM8 $FF0134 $41\nWAIT 40\nPRESS START 3\nWAIT 300\n"},
            {"placed", PLACE_THE_RIFLEMEN},
            // The riflemen have acted: the day ends first. Variant 0 takes the base while map 31's
            // countdown still runs (a quick win of map 31 selects the ending); variant 1 after a
            // second day, when it has run out (a late win, through the map end with outcome 43).
            {"outcome",
             end_the_day(ROAD_SECOND_COUNTDOWN - 1) + (c.variant == 0 ? "" : end_the_day(0)) + take_the_base(4)},
            {"slide", "PRESS START 3\nWAIT_RAM16 $FF0200 $0080\n"},
            {"typed", c.variant == 0 ? "WAIT 400\n" : "WAIT 2300\n"},
        };
        if (c.variant == 0)
            list.push_back({"page_2", "PRESS START 3\nWAIT 150\n"});
        list.push_back({"roll", "PRESS START 3\nWAIT_RAM8 $FF0136 $11\nWAIT 300\n"});
        list.push_back({"opening", "PRESS START 3\n" + opening_wait});
        list.push_back({"title_again", "HOLD START\nWAIT_RAM8 $FF0110 $01\nWAIT 8\nRELEASE START\nWAIT 60\n"});
        return list;
    }
    static std::string script(const EndingCase& c)
    {
        std::string all;
        for (const EndingStop& s : stops(c))
            all += s.script + "DUMP_RAM " + s.name + ".bin\nSAVE_STATE " + s.name + ".state\nSCREENSHOT " + s.name +
                   ".png\n";
        return all;
    }
};

// Map 0 won on its first day (a quick win) -> its outcome message -> map 31's briefing -> map
// 31's first turn, the riflemen put down on army 1's base -> the end of the day(s) -> the capture
// of the base -> the outcome message -> the ending -> the closing roll's 18 entries -> Start ->
// the opening -> Start -> the title. Variant 0: map 31 is won while its countdown runs, a quick
// win of map 31, which goes to the ending straight from the capture. Variant 1: the capture comes
// a day later, when the countdown has run out; the late win goes through the map end with its
// outcome 43. At each checkpoint: the V-blank mode, plane-buffer words, CRAM, the RAM named, the
// picture; two runs give the same machine.
TEST_P(RoadEnding, TheCaptureOfTheEnemyBaseEndsTheCampaignAndTheGameComesBackToTheTitle)
{
    const EndingCase c = GetParam();
    const std::string name = std::string("ending_") + c.name;
    const RoadRun a = play_script(script(c), name, c.frames), b = play_script(script(c), name + "_again", c.frames);
    ASSERT_EQ(a.run.exit_code, 0) << a.run.err;
    ASSERT_NE(a.hash, "") << a.run.err;
    EXPECT_EQ(a.hash, b.hash) << "two runs differ at the end";
    std::map<std::string, std::string> ram;
    std::map<std::string, SavedMachine> machine;
    for (const EndingStop& s : stops(c)) {
        SCOPED_TRACE(s.name);
        ram[s.name] = read_whole_file(a.user / (std::string(s.name) + ".bin"));
        machine[s.name] = saved_machine(read_whole_file(a.user / (std::string(s.name) + ".state")));
        const SavedMachine again = saved_machine(read_whole_file(b.user / (std::string(s.name) + ".state")));
        ASSERT_EQ(ram[s.name].size(), 0x10000u) << "the script did not reach the checkpoint\n" << a.run.err;
        ASSERT_TRUE(machine[s.name].ok && again.ok) << "the checkpoint's save state";
        EXPECT_TRUE(machine[s.name].guest == again.guest) << "two runs differ at the checkpoint";
        EXPECT_EQ(machine[s.name].frames, again.frames);
    }
    const SavedMachine& boot = machine["boot_opening"];
    const SavedMachine& title = machine["title"];
    expect_title_screen(ram["title"]);

    // A capture: the base is army 0's now and its value restarts at 20 (it is the map's first
    // site); army 1 is out of play with no home cell and its slots freed; the unit that took it
    // gained the assault's 10-15 and the 150 of a base. The town of nobody is not army 1's, so it
    // stays. The outcome message 0 is typed: one line of two glyphs from tile $3E4 at row 4,
    // column 4, called from the notice.
    struct Capture {
        const char* stop;
        uint8_t map, base_row, base_column, town_row, town_column, countdown, quick_wins;
        uint32_t unit; // the slot of the unit that took the base
    };
    const Capture captures[] = {
        {"first_outcome", 0, ROAD_BASE_ROW, ROAD_BASE_COLUMN, ROAD_TOWN_ROW, ROAD_TOWN_COLUMN, ROAD_COUNTDOWN, 0, 1},
        {"outcome", ROAD_SECOND_MAP, ROAD_SECOND_BASE_ROW, ROAD_SECOND_BASE_COLUMN, ROAD_SECOND_TOWN_ROW,
         ROAD_SECOND_TOWN_COLUMN, static_cast<uint8_t>(c.variant == 0 ? ROAD_SECOND_COUNTDOWN - 1 : 0),
         static_cast<uint8_t>(c.variant == 0 ? 3 : 0), 0},
    };
    for (const Capture& k : captures) {
        SCOPED_TRACE(k.stop);
        const std::string& r = ram[k.stop];
        EXPECT_EQ(b8(r, 0xFFCC37), k.map);
        EXPECT_EQ(b8(r, 0xFFA000 + 64 * k.base_row + k.base_column), ROAD_BASE_ARMY0);
        EXPECT_EQ(b8(r, 0xFFC900), 20);
        EXPECT_EQ(b8(r, 0xFFA000 + 64 * k.town_row + k.town_column), ROAD_TOWN_NOBODY);
        EXPECT_EQ(b8(r, 0xFFC829), 0) << "army 1 out of play";
        EXPECT_EQ(b16(r, 0xFFC82C), 0xFFFF) << "army 1 has no home cell";
        EXPECT_EQ(b8(r, 0xFFC809), 1) << "the player's army plays on";
        const uint32_t first = b32(r, 0xFFC824) & 0xFFFFFF;
        for (uint32_t s = 0; s < b8(r, 0xFFC828); ++s)
            EXPECT_EQ(b8(r, first + 24 * s), 0xFF) << "army 1's slot " << s;
        const uint8_t experience = b8(r, 0xFFB000 + 24 * k.unit + 14);
        EXPECT_TRUE(experience >= 160 && experience <= 165) << int(experience);
        EXPECT_EQ(b8(r, 0xFFCD48), 0);
        EXPECT_EQ(b8(r, 0xFFCC2F), k.countdown) << "the countdown";
        EXPECT_EQ(b8(r, 0xFFCC39), k.quick_wins) << "the quick-win counter";
        EXPECT_EQ(b8(r, 0xFFCC31), k.map == 0 ? ROAD_SECOND_MAP : 0);
        EXPECT_EQ(b8(r, 0xFFCC33), ROAD_NEXT_MAP_LATE_WIN);
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(b8(r, 0xFF013A), 0);
        expect_typed_lines(r, 4, 1, 0x03E4);
        expect_cram_is_the_colour_buffer(machine[k.stop], r);
        EXPECT_EQ(machine[k.stop].frames.at(1), 0x001D3Eu) << "the message runs, called from the notice";
    }
    // The next-map briefing's colour cycle, ended: colour 2 of lines 0 and 1 $0C86, colours 0-4 of
    // line 1 (but 2) the briefing's, colours 3-15 of line 0 the cycle table's last row (row 0), in
    // CRAM.
    // Map 31 is loaded as the campaign's next map: its record's name, days, countdown and the
    // date one day on (the carry-over's one day); MapCells are map 31's; the player's four units
    // stand off the map ($FE), army 1 has none.
    {
        SCOPED_TRACE("briefing_colours");
        const std::string& r = ram["briefing_colours"];
        const SavedMachine& m = machine["briefing_colours"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(m.cram[2], 0x0C86);
        for (uint32_t i = 0; i < 13; ++i)
            EXPECT_EQ(m.cram[3 + i], road_briefing_cycle_table()[i]) << "line 0, colour " << 3 + i;
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(m.cram[16 + i], i == 2 ? 0x0C86 : road_briefing_colours()[i]) << "line 1, colour " << i;
        expect_cram_is_the_colour_buffer(m, r);
        EXPECT_EQ(b8(r, 0xFFCC37), ROAD_SECOND_MAP);
        EXPECT_EQ(b8(r, 0xFFCDC3), 0) << "a later map of the campaign";
        EXPECT_EQ(r.substr(0xCC00, 8), "SECOND  ");
        EXPECT_EQ(b8(r, 0xFFCC18), road_second_scenario().days);
        EXPECT_EQ(b8(r, 0xFFCC2F), ROAD_SECOND_COUNTDOWN);
        EXPECT_EQ(b8(r, 0xFFCC14), 41);
        EXPECT_EQ(b8(r, 0xFFCC15), 6);
        EXPECT_EQ(b8(r, 0xFFCC16), 29);
        const std::vector<uint8_t> cells = road_second_map_cells();
        size_t differ = 0;
        for (uint32_t row = 1; row <= 16; ++row)
            for (uint32_t column = 1; column <= 16; ++column)
                differ += b8(r, 0xFFA000 + 64 * row + column) != cells[64 * row + column];
        EXPECT_EQ(differ, 0u) << "cells of the map other than map 31's";
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(b8(r, 0xFFB000 + 24 * k), 0xFE) << "unit " << k << " off the map";
            EXPECT_EQ(b16(r, 0xFFB002 + 24 * k), road_armies()[0].units[k].type) << "unit " << k;
        }
        for (uint32_t k = 6; k < 12; ++k)
            EXPECT_EQ(b8(r, 0xFFB000 + 24 * k), 0xFF) << "army 1's slot " << k - 6;
        EXPECT_EQ(b8(r, 0xFFC829), 2) << "army 1 back in play";
    }
    // Map 31's picture (its tile map on plane A from row 0, column 0, from tile $3E3) with its one
    // marker in the first object record (x + 128, y + 120; the y its blink shows and hides is kept
    // at +40), the other records idle.
    {
        SCOPED_TRACE("briefing_picture");
        const std::string& r = ram["briefing_picture"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        expect_picture_copied(r, 0xFF8000, 40, 28, 0x03E3);
        EXPECT_EQ(b8(r, 0xFFD10A) & 1, 1);
        EXPECT_EQ(b16(r, 0xFFD128), ROAD_SECOND_MARKER_Y + 120) << "the place its blink keeps";
        EXPECT_EQ(b8(r, 0xFFD14A), 0) << "one marker";
        expect_cram_is_the_colour_buffer(machine["briefing_picture"], r);
    }
    // The title page: its heading on plane A from glyph tile 1 (row 9, column 6), the campaign's
    // name after it from column 16, in white (colour 2 of line 0).
    {
        SCOPED_TRACE("briefing");
        const std::string& r = ram["briefing"];
        const SavedMachine& m = machine["briefing"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(b16(r, 0xFF8000 + 9 * 128 + 6 * 2), 0x0001);
        EXPECT_NE(b16(r, 0xFF8000 + 9 * 128 + 16 * 2), 0);
        EXPECT_EQ(m.cram[2], 0x0EEE);
        expect_cram_is_the_colour_buffer(m, r);
    }
    // Map 31's first turn screen (V-blank mode 1) for the player's army, with the countdown's line
    // at row 18, column 4; the port kept map 31's start.
    {
        SCOPED_TRACE("second_start");
        const std::string& r = ram["second_start"];
        const SavedMachine& m = machine["second_start"];
        EXPECT_EQ(b8(r, 0xFF0110), 1);
        EXPECT_EQ(b8(r, 0xFFCC17), 0);
        EXPECT_EQ(b8(r, 0xFFCC16), 29) << "the date after the countdown's line";
        EXPECT_NE(b16(r, 0xFF8000 + 18 * 128 + 4 * 2), 0) << "the countdown's line";
        EXPECT_NE(a.run.err.find("Restart: start of map 31 kept"), std::string::npos);
        expect_cram_is_the_colour_buffer(m, r);
        EXPECT_LT(m.a7, b32(r, 0xFFCDA6)) << "A7 above the map loop's stack level";
    }
    // The riflemen put down on army 1's base, marked as having acted; the other three still off
    // the map, all four listed for the placing.
    {
        SCOPED_TRACE("placed");
        const std::string& r = ram["placed"];
        EXPECT_EQ(b8(r, 0xFF0110), 0);
        EXPECT_EQ(b8(r, 0xFFB000), ROAD_SECOND_BASE_ROW);
        EXPECT_EQ(b8(r, 0xFFB001), ROAD_SECOND_BASE_COLUMN);
        EXPECT_EQ(b8(r, 0xFFB004) & 0x80, 0x80);
        for (uint32_t k = 1; k < 4; ++k)
            EXPECT_EQ(b8(r, 0xFFB000 + 24 * k), 0xFE) << "unit " << k;
        EXPECT_EQ(b16(r, 0xFFEC00), 4);
        EXPECT_EQ(b8(r, 0xFFA000 + 64 * ROAD_SECOND_BASE_ROW + ROAD_SECOND_BASE_COLUMN), ROAD_BASE_ARMY1);
        expect_cram_is_the_colour_buffer(machine["placed"], r);
    }
    // Half-way through the slide of the picture: the fade-in's target colours reached CRAM (the
    // background's two of line 0, the picture's ten of line 1).
    {
        SCOPED_TRACE("slide");
        const std::string& r = ram["slide"];
        const SavedMachine& m = machine["slide"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(b8(r, 0xFF0138), c.variant);
        EXPECT_EQ(b16(r, 0xFF0200), 0x0080);
        // The picture in plane A from row 4, column 11; the cell before it and the row above are
        // empty.
        expect_picture_copied(r, 0xFF8216, 18, 14, 0x2100);
        EXPECT_EQ(b16(r, 0xFF8214), 0);
        EXPECT_EQ(b16(r, 0xFF8196), 0);
        EXPECT_EQ(m.cram[0], 0x0222);
        EXPECT_EQ(m.cram[1], 0x0442);
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(m.cram[16 + i], road_ending_colours()[i] & 0x0EEE) << "line 1, colour " << i;
        expect_cram_is_the_colour_buffer(m, r);
        // The ending dropped the map's frames: its own is the fiber's outermost.
        EXPECT_EQ(m.frames.back(), 0x00151Eu);
        EXPECT_EQ(m.frames.size(), boot.frames.size());
        EXPECT_EQ(m.a7, boot.a7);
    }
    // The typed page, waiting for Start: variant 1's seven lines (after the ten caption pages),
    // variant 0's six; then variant 0's second page of two.
    {
        SCOPED_TRACE("typed");
        const std::string& r = ram["typed"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(b8(r, 0xFF013A), c.variant == 0 ? 0 : 8);
        expect_typed_lines(r, 4, c.variant == 0 ? 6 : 7, 0xA200);
        expect_cram_is_the_colour_buffer(machine["typed"], r);
        if (c.variant == 0) {
            SCOPED_TRACE("page_2");
            expect_typed_lines(ram["page_2"], 4, 2, 0xA230);
            expect_cram_is_the_colour_buffer(machine["page_2"], ram["page_2"]);
        }
    }
    // The closing roll's last entry (17: the 18th), waiting for Start: the roll's colours are up.
    {
        SCOPED_TRACE("roll");
        const std::string& r = ram["roll"];
        const SavedMachine& m = machine["roll"];
        EXPECT_EQ(b8(r, 0xFF0110), 6);
        EXPECT_EQ(b8(r, 0xFF0136), 17);
        expect_picture_copied(r, 0xFF9000, 40, 28, 0x4400); // the roll's picture fills plane B
        EXPECT_NE(b8(r, 0xFF0134), 0) << "the last line's letters stand";
        for (uint32_t i = 0; i < road_roll_colours().size(); ++i)
            EXPECT_EQ(m.cram[i], road_roll_colours()[i]) << "colour " << i;
        EXPECT_EQ(m.frames.back(), 0x001972u);
        EXPECT_EQ(m.frames.size(), boot.frames.size());
    }
    // The opening again, then the title: the machine's stack and the fiber's native frames are
    // those after the boot.
    for (const auto& [stop, first] : {std::pair<std::string, const SavedMachine*>{"opening", &boot},
                                      std::pair<std::string, const SavedMachine*>{"title_again", &title}}) {
        SCOPED_TRACE(stop);
        const SavedMachine& m = machine[stop];
        EXPECT_EQ(m.a7, first->a7);
        EXPECT_EQ(m.stack_bytes, first->stack_bytes);
        EXPECT_EQ(m.frames, first->frames);
        EXPECT_EQ(m.cram, first->cram);
    }
    EXPECT_EQ(b8(ram["opening"], 0xFF0100), 1);
    EXPECT_EQ(b8(ram["opening"], 0xFF0110), 6);
    EXPECT_TRUE(read_whole_file(a.user / "opening.png") == read_whole_file(a.user / "boot_opening.png"))
        << "the opening's picture is the boot's";
    expect_title_screen(ram["title_again"]);
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    std::vector<uint8_t> again, first;
    EXPECT_TRUE(png_pixels(read_whole_file(a.user / "title_again.png"), &w, &h, &again) &&
                png_pixels(read_whole_file(fs::path(ROAD_GOLDEN_DIR) / "title.png"), &gw, &gh, &first) &&
                again == first)
        << "the title's picture is the golden one of the first title";
    for (const char* stop : {"outcome", "slide", "typed", "roll"})
        expect_golden_picture(a, name + "_" + stop + ".png", std::string(stop) + ".png");
    // The way through map 31 is the same in both variants.
    for (const char* stop : {"first_outcome", "briefing_colours", "briefing_picture", "briefing", "second_start", "placed"})
        expect_golden_picture(a, std::string("second_map_") + stop + ".png", std::string(stop) + ".png");
    if (c.variant == 0)
        expect_golden_picture(a, name + "_page_2.png", "page_2.png");
    // The interpreter served only the road's stand-ins.
    expect_only_stand_ins_interpreted(a);
}

INSTANTIATE_TEST_SUITE_P(Variants, RoadEnding,
                         ::testing::Values(EndingCase{"1", 1, 10200}, EndingCase{"0", 0, 7800}),
                         [](const ::testing::TestParamInfo<EndingCase>& p) {
                             return std::string("Variant") + p.param.name;
                         });

} // namespace
