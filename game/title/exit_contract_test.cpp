// For each routine: only the registers its contract names change, and the stack comes back.
#include <functional>

#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

// Register masks: bit n = Dn, bit 8 + n = An.
constexpr uint16_t D_(std::initializer_list<int> ns)
{
    uint16_t m = 0;
    for (int n : ns)
        m = static_cast<uint16_t>(m | 1u << n);
    return m;
}
constexpr uint16_t A_(std::initializer_list<int> ns) { return static_cast<uint16_t>(D_(ns) << 8); }
constexpr int A0 = 8, A1 = 9, A4 = 12, A6 = 14;

struct Contract {
    const char* name;
    uint32_t address;
    uint16_t changed;
    std::vector<std::pair<int, uint32_t>> inputs; // over the pattern-filled registers
};

struct ExitContracts : TitleBench {
    void SetUp() override
    {
        TitleBench::SetUp();
        font(SMALL_FONT, 0x20, 8);
        font(BIG_FONT, 0x20, 32);
        bench.ram16(0xFFCD3E, 0x8607);
        ram_bytes(0xFF2000, {2, 1, 2, 3});
        ASSERT_TRUE(bench.rom().bytes(0x060000, {0x00, 0x01, 0x0E, 0xEE, 0x05, 0xFF}));
        ASSERT_TRUE(bench.rom().bytes(0x062000, {0x00, 0x01, 0x80, 0x41}));
        ASSERT_TRUE(bench.rom().longs(0x109420, {0x00200000}));
        ASSERT_TRUE(bench.rom().bytes(0x0085BE, {0x00, 0x01, 0x00, 0x00}));
        bench.ram16(0xFFCD32, 1);
        bench.ram16(0xFFCDBC, 3);
        bench.ram32(0xFFE420, 0x00000000);
        bench.ram32(0xFFE42E, 0xFFFFFFFF);
        bench.ram32(0xFFCC10, 0xFFB000);
        bench.ram8(0xFFCC1A, 1);
        // stand-in: the frame step is a frame; the contracts are the routines' own
        bench.record_calls(0x01405A);
        bench.ram8(0xFF0141, 0x40); // A: ends wait_button at once
    }
};

TEST_F(ExitContracts, OnlyTheNamedRegistersChange)
{
    const uint32_t STR = 0xFF2000, CELL = 0xFF8100;
    const Contract contracts[] = {
        {"print_pstring_tiles", 0x008104, D_({1, 7}) | A_({0, 1}), {{A0, STR}, {A1, CELL}}},
        {"print_tiles_count", 0x008108, D_({1, 7}) | A_({0, 1}), {{A0, STR}, {A1, CELL}, {7, 1}}},
        {"print_8char_tiles", 0x008124, D_({1, 7}) | A_({0, 1}), {{A0, STR}, {A1, CELL}}},
        {"print_pstring_glyphs", 0x008128, D_({0, 1, 2, 3, 4, 5, 7}) | A_({0, 1, 2}), {{A0, STR}, {A1, CELL}}},
        {"render_glyph_tiles", 0x00812C, D_({0, 1, 2, 3, 4, 5, 7}) | A_({0, 1, 2}), {{A0, STR}, {A1, CELL}, {7, 0}}},
        {"render_8_glyphs", 0x008162, D_({0, 1, 2, 3, 4, 5, 7}) | A_({0, 1, 2}), {{A0, STR}, {A1, CELL}}},
        {"glyph_to_vram", 0x00820C, D_({0, 1, 2, 3, 4, 5, 7}) | A_({6}), {{A6, SMALL_FONT}, {3, 7}, {0, 0x40}}},
        {"print_pstring_big", 0x008166, D_({0, 1, 2, 3, 4, 5, 6, 7}) | A_({0, 1, 2, 6}), {{A0, STR}, {A1, CELL}}},
        {"render_big_glyphs", 0x0081B8, D_({0, 1, 2, 3, 4, 5, 7}) | A_({0, 2, 6}), {{A0, STR + 1}, {7, 0}}},
        {"trpatch_glyph_source", 0x100000, A_({6}), {{4, 0x40}}},
        {"trpatch_pointer_remap", 0x100060, D_({0, 1, 2, 3, 4}) | A_({6}), {{A0, STR + 1}}},
        {"trpatch_briefing_text", 0x1000C0, D_({0}) | A_({0, 1}), {{0, 0}}},
        {"print_number small", 0x0082C0, D_({1, 2, 3}) | A_({1}), {{1, 42}, {3, 2}, {A1, CELL}}},
        {"print_number wide", 0x0082C0, D_({0, 1, 2, 3, 7}) | A_({1}), {{1, 123456}, {3, 6}, {A1, CELL}}},
        {"print_number_tiles", 0x0082D8, D_({1, 2}) | A_({1}), {{1, 42}, {A1, CELL}}},
        {"print_number_glyphs", 0x008338, D_({0, 1, 2, 3, 4, 5, 6, 7}) | A_({1, 2}), {{1, 42}, {3, 2}, {A1, CELL}}},
        {"print_number_big", 0x0083AC, D_({0, 1, 2, 3, 4, 5, 6, 7}) | A_({1, 2, 6}), {{1, 42}, {3, 2}, {A1, CELL}}},
        {"load_palette_table", 0x008284, D_({7}) | A_({0, 6}), {{A0, 0x060000}}},
        {"find_byte", 0x00842C, D_({0}), {{A0, 0x060002}, {1, 0x05}}},
        {"copy_rect_to_vram", 0x008444, D_({0, 2, 5, 6}) | A_({1, 5, 6}), {{A1, 0xFF2000}, {0, 0x1000}, {1, 1}, {2, 1}}},
        {"copy_words", 0x008480, D_({2, 5}) | A_({0, 1, 6}), {{A0, 0xFF2000}, {A1, CELL}, {1, 1}, {2, 1}}},
        {"copy_tile_block", 0x008496, D_({2, 5, 6}) | A_({0, 1, 6}), {{A0, 0xFF2000}, {A1, CELL}, {1, 1}, {2, 1}}},
        {"clear_screen_planes", 0x008592, D_({6, 7}) | A_({6}), {}},
        {"clear_plane_a_rows", 0x008596, D_({6, 7}) | A_({6}), {}},
        {"clear_plane_b_rows", 0x0085AA, D_({6, 7}) | A_({6}), {}},
        {"sound_command", 0x008564, 0, {{0, 0xAD}}},
        {"army_music_play", 0x008542, D_({0}) | A_({6}), {}},
        {"read_buttons_mapped", 0x0084E2, D_({7}), {}},
        {"wait_button", 0x0084B8, D_({0, 7}), {}},
        {"lzss_decompress", 0x007B98, D_({6, 7}) | A_({0, 4, 6}), {{A0, 0x062000}, {A4, 0xFF3000}}},
        {"menu_layout_item_cells", 0x007D22, D_({1, 3, 4, 7}) | A_({6}), {{A6, 0xFF2100}, {7, 2}}},
        {"menu_clear_list_pointer", 0x007D5E, 0, {}},
        {"text_cursor_from_cell", 0x008510, D_({1, 2}) | A_({1}), {{2, 0x05}}},
        {"text_cursor_from_cell window", 0x008510, D_({1, 2, 6}) | A_({1}), {{2, 0x85}}},
        {"menu_locate_entries", 0x0080BE, D_({1, 2}) | A_({2, 3}), {}},
        {"menu_match_sequence", 0x007D40, A_({6}), {{A6, 0x0085BE}, {1, 1}}},
        {"menu_cursor_up", 0x007F2E, D_({0, 2, 6}) | A_({6}), {{1, 0}, {2, 0}}},
        {"menu_cursor_down", 0x007F6C, D_({0, 2}), {{1, 0}, {2, 0}}},
        {"menu_cursor_left", 0x007F92, D_({0, 1}), {{1, 0}, {2, 0}}},
        {"menu_cursor_right", 0x007FAA, D_({0, 1}), {{1, 0}, {2, 0}}},
        {"menu_direction_none", 0x007F00, 0, {}},
    };
    for (const Contract& c : contracts) {
        SCOPED_TRACE(c.name);
        bench.ram32(0xFFCD38, 0);
        bench.ram8(0xFFE200, 20);
        for (int r = 0; r < 7; ++r) {
            m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(0x10 + r);
            m68k_regs.a[r] = 0x01010101u * static_cast<uint32_t>(0x20 + r);
        }
        m68k_regs.d[7] = 0x17171717;
        for (auto [r, v] : c.inputs)
            (r < 8 ? m68k_regs.d[r] : m68k_regs.a[r - 8]) = v;
        M68kRegisterFile before = m68k_regs;
        ASSERT_TRUE(bench.call(c.address));
        EXPECT_EQ(m68k_regs.a[7], before.a[7]);
        for (int r = 0; r < 15; ++r) {
            if (c.changed >> r & 1)
                continue;
            uint32_t was = r < 8 ? before.d[r] : before.a[r - 8];
            uint32_t now = r < 8 ? m68k_regs.d[r] : m68k_regs.a[r - 8];
            EXPECT_EQ(now, was) << (r < 8 ? "D" : "A") << r % 8;
        }
    }
}

} // namespace
