// V-blank mode 0, the map screen: sprites every frame; the plane rings and the view scroll on
// a screen-update request, else the status panel and the animated pattern sets; the colour
// cycle every frame.
#include "game/kit/kit.h"
#include "game/system/dma_start.h"
#include "game/system/system_routines.h"

using namespace kit;
using vdp_dma::short_ram;

namespace {
constexpr uint32_t WAIT_FLAG = 0xFF0120;
constexpr uint32_t FINE_COLUMN = 0xFFCD14;
constexpr uint32_t FINE_ROW = 0xFFCD16;
constexpr uint32_t ORIGIN_COLUMN = 0xFFCD20;
constexpr uint32_t ORIGIN_ROW = 0xFFCD21;
constexpr uint32_t RING_COLUMN = 0xFFCD22;
constexpr uint32_t RING_OFFSET = 0xFFCD24;
constexpr uint32_t RING_SOURCE = 0xFFCD26;
constexpr uint32_t RING_DESTINATION = 0xFFCD2A;
constexpr uint32_t UPDATE_REQUEST = 0xFFCD2E;
constexpr uint32_t SET1_COUNTDOWN = 0xFFCD46;
constexpr uint32_t SET1_FRAME = 0xFFCD47;
constexpr uint32_t SET2_COUNTDOWN = 0xFFCDA2;
constexpr uint32_t SET2_FRAME = 0xFFCDA1;
constexpr uint32_t CYCLE_COUNTDOWN = 0xFFCD89;
constexpr uint32_t CYCLE_STEP = 0xFFCD88;

constexpr uint32_t SET1_RECORDS = 0x0342B0; // 3 records of 966 bytes
constexpr uint32_t SET2_RECORDS = 0x034E02; // 2 records of 774 bytes
constexpr uint32_t CYCLE_COLOURS = 0x005490; // 4 rows of 12 colours

// Sprite buffer entries 0-69 to sprite table entries 10-79.
constexpr vdp_dma::Fixed SPRITES_FROM_10{0x94019318, 0x96829500, 0x5850, 0x0083, 0x18500003, 0xFF0400};

// Counts `countdown` down; at 0 reloads it and returns true. The skip is a word branch.
bool count_down(uint32_t countdown, uint8_t reload)
{
    subq_b(1, short_ram(countdown));
    if (bcc_w(NE))
        return false;
    move_b(imm(reload), short_ram(countdown));
    return true;
}

// D2 := the frame byte + 1, wrapping to 0 at `frames`; stored back (the store at `store`).
void next_frame(uint32_t frame, uint8_t frames, uint32_t store)
{
    moveq(0, 2);
    move_b(short_ram(frame), dn(2));
    addq_b(1, dn(2));
    cmpi_b(frames, dn(2));
    if (!bcc(NE))
        moveq(0, 2);
    at(store);
    move_b(dn(2), short_ram(frame));
}

// A1 := the record of the frame in D2.
void record_of_frame(uint16_t record_bytes, uint32_t records)
{
    mulu(imm(record_bytes), 2);
    lea(absl(records), 1);
    adda_w(dn(2), 1);
}
} // namespace

// $00526A: V-blank mode 0, the map screen. Its skips are word branches: the short forms would
// leave the calls and the colour table short of their addresses.
void vint_mode0_map()
{
    constexpr uint32_t NO_UPDATE = 0x005322, SET1 = 0x005374, SET2 = 0x0053E0, CYCLE = 0x005446, RETURN = 0x00548E;
    vdp_dma::fixed_at_a5(SPRITES_FROM_10);
    btst(imm(0), short_ram(UPDATE_REQUEST));
    if (!bcc_w(EQ)) {
        // ring offsets: (column mod 16) x 3 + fine column, (row mod 12) x 2 + fine row
        moveq(0, 6);
        move_b(short_ram(ORIGIN_COLUMN), dn(6));
        divu(imm(16), 6, 0x0052C2);
        swap(6);
        mulu(imm(3), 6);
        add_w(short_ram(FINE_COLUMN), dn(6));
        move_w(dn(6), short_ram(RING_COLUMN));
        moveq(0, 6);
        move_b(short_ram(ORIGIN_ROW), dn(6));
        divu(imm(12), 6, 0x0052DA);
        swap(6);
        add_w(dn(6), dn(6));
        add_w(short_ram(FINE_ROW), dn(6));
        move_w(dn(6), short_ram(RING_OFFSET));
        move_l(imm(0xFF8000), short_ram(RING_SOURCE));
        move_l(imm(0xE080), short_ram(RING_DESTINATION));
        KIT_CALL(0x0052FA, bsr_w, 0x0059BE);
        move_l(imm(0xFF9000), short_ram(RING_SOURCE));
        move_l(imm(0xF080), short_ram(RING_DESTINATION));
        KIT_CALL(0x00530E, bsr_w, 0x0059BE);
        bclr(imm(0), short_ram(UPDATE_REQUEST));
        KIT_CALL(0x005318, jsr(EA_ABSL), 0x0137C6); // map_scroll_write
        bra_w();
    } else {
        at(NO_UPDATE);
        tst_b(absl(WAIT_FLAG));
        if (!bcc_w(EQ))
            vdp_dma::fixed_at_a5(vdp_dma::STATUS_PANEL);
        at(SET1);
        if (count_down(SET1_COUNTDOWN, 16)) {
            next_frame(SET1_FRAME, 3, 0x005392);
            record_of_frame(966, SET1_RECORDS);
            lea(absl(0xC00004), 5);
            vdp_dma::from_record(0x940193E0, 0x7420, 0x0082, 0x34200002);
        }
        at(SET2);
        if (count_down(SET2_COUNTDOWN, 10)) {
            moveq(0, 2);
            move_b(short_ram(SET2_FRAME), dn(2));
            eori_w(1, dn(2));
            move_b(dn(2), short_ram(SET2_FRAME));
            record_of_frame(774, SET2_RECORDS);
            lea(absl(0xC00004), 5);
            vdp_dma::from_record(0x94019380, 0x7120, 0x0082, 0x31200002);
        }
    }
    // colour 1 of each palette line steps through its row of 12
    at(CYCLE);
    if (!count_down(CYCLE_COUNTDOWN, 5)) {
        at(RETURN);
        KIT_RTS();
    }
    next_frame(CYCLE_STEP, 12, 0x005464);
    add_w(dn(2), dn(2));
    lea(absl(0xFF0300), 6);
    lea(absl(CYCLE_COLOURS), 5);
    for (int line = 0; line < 4; ++line)
        move_w(index(5, static_cast<int8_t>(24 * line), xd_w(2)), disp(6, static_cast<int16_t>(0x02 + 0x20 * line)));
    at(RETURN);
    KIT_RTS();
}
