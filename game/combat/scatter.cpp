// A missed shot lands on a random neighbouring cell inside the map; the impact marker plays
// there in three frames.
#include "game/combat/combat_ram.h"
#include "game/combat/combat_routines.h"
#include "game/kit/kit.h"

using namespace kit;
using namespace combat_ram;

namespace {

constexpr uint32_t NEIGHBOUR_CELL_IN_BOUNDS = 0x00C612;
constexpr uint32_t STATUS_PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t CURSOR_OBJECT_UPDATE = 0x009CC8;
constexpr uint32_t DECOMP_ART_TO_RAM = 0x005B30;
constexpr uint32_t MARKER_FRAME_SHOW = 0x00DB7E;
constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t MARKER_ART = 0x0C75B2;
constexpr uint32_t MARKER = 0xFFD140; // the menu cursor object
constexpr uint32_t MAP_CURSOR_X = 0xFFD1D0, MAP_CURSOR_Y = 0xFFD1D4;
using map_ram::CURSOR_COLUMN;
using map_ram::CURSOR_ROW;
using map_ram::DISPLAY_READY;
constexpr uint32_t VIEW_COLUMN = map_ram::ORIGIN_COLUMN;
constexpr uint32_t VIEW_ROW = map_ram::ORIGIN_ROW;

} // namespace

// $00DA5C: D1/D2 := a random neighbour inside the map of the cell D1 (column), D2 (row); the map
// cursor and the impact marker shown there unless a computer army plays undrawn.
void target_cell_flash()
{
    uint32_t draw = here();
    do {
        at(draw);
        movem_l_to(D(1, 2), predec(7));
        KIT_CALL(0x00DA60, jsr(EA_ABSL), RANDOM_NEXT);
        movem_l_from(postinc(7), D(1, 2));
        moveq(0, 0);
        move_w(absl(map_ram::RANDOM_HIGH), dn(0));
        divu(imm(6), 0, 0x00DA72);
        swap(0);
        KIT_CALL(0x00DA78, jsr(EA_PCDISP), NEIGHBOUR_CELL_IN_BOUNDS);
    } while (bcc(EQ));
    tst_b(ram(map_ram::CPU_TURN_DISPLAY));
    if (bcc_w(NE)) {
        at(0x00DB08);
        KIT_RTS();
    }
    movem_l_to(D(1, 2), predec(7));
    KIT_CALL(0x00DA8A, jsr(EA_PCDISP), STATUS_PANEL_FRAME_DRAW);
    movem_l_from(postinc(7), D(1, 2));
    move_w(dn(1), predec(7));
    move_w(dn(2), predec(7));
    sub_b(ram(VIEW_COLUMN), dn(1));
    sub_b(ram(VIEW_ROW), dn(2));
    move_b(dn(2), ram(CURSOR_ROW));
    move_b(dn(1), ram(CURSOR_COLUMN));
    KIT_CALL(0x00DAA6, jsr(EA_PCDISP), CURSOR_OBJECT_UPDATE);
    link(0, -576);
    movea_l(an(7), 4);
    move_l(an(0), predec(7));
    lea(absl(MARKER_ART), 0);
    KIT_CALL(0x00DAB8, jsr(EA_ABSL), DECOMP_ART_TO_RAM);
    lea(ram(MARKER), 0);
    move_w(ram(MAP_CURSOR_X), dn(0));
    addq_w(8, dn(0));
    move_w(dn(0), disp(0, 16));
    move_w(ram(MAP_CURSOR_Y), dn(0));
    addq_w(8, dn(0));
    move_w(dn(0), disp(0, 20));
    move_w(imm(0x8021), disp(0, 10));
    clr_w(disp(0, 6));
    move_w(imm(2), disp(0, 4));
    move_b(imm(1), disp(0, 8));
    movea_l(an(4), 6);
    KIT_CALL(0x00DAEE, jsr(EA_PCDISP), MARKER_FRAME_SHOW);
    KIT_CALL(0x00DAF2, jsr(EA_PCDISP), MARKER_FRAME_SHOW);
    KIT_CALL(0x00DAF6, jsr(EA_PCDISP), MARKER_FRAME_SHOW);
    clr_b(absl(MARKER + 8));
    movea_l(postinc(7), 0);
    unlk(0);
    move_w(postinc(7), dn(2));
    move_w(postinc(7), dn(1));
    KIT_RTS();
}

// $00DB7E: one frame of the impact marker: the 192 bytes at A6 into tiles 33-38, held 8 frames.
void marker_frame_show()
{
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x44200000), absl(0xC00004));
    lea(absl(0xC00000), 5);
    move_w(imm(95), dn(7));
    uint32_t copy = here();
    do {
        at(copy);
        move_w(postinc(6), ind(5));
    } while (dbf(7));
    move_b(imm(1), ram(DISPLAY_READY));
    moveq(7, 7);
    uint32_t hold = here();
    do {
        at(hold);
        KIT_CALL(0x00DBA4, jsr(EA_PCDISP), FRAME_TICK);
    } while (dbf(7));
    KIT_RTS();
}
