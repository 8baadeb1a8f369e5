// The dial-number records in battery RAM (odd addresses, two signature bytes, 20 text bytes),
// the number line, the backdrop picture and the highlight bar behind the line.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"

using namespace kit;

namespace {
constexpr uint32_t RECORDS = 0x20FF09;
constexpr uint32_t SIGNATURE = 0x0FABFA;
constexpr int16_t BUFFER = static_cast<int16_t>(0xC520);

// A5 := the base of record D7.w.
void record_base()
{
    mulu(imm(48), 7);
    lea(absl(RECORDS), 5);
    adda_w(dn(7), 5);
    lea(pcdisp(SIGNATURE), 6);
}
} // namespace

// $0FABA4: record D7.w into the buffer when both signature bytes match, else an empty
// number; the line redrawn and the editor's text position reset.
void sysprog_load_record()
{
    record_base();
    cmpm_b(6, 5);
    addq_w(1, an(5));
    if (!bcc(NE)) {
        cmpm_b(6, 5);
        addq_w(1, an(5));
        if (!bcc(NE)) {
            lea(absw(BUFFER), 6);
            moveq(19, 6);
            do {
                at(0x0FABC6);
                move_b(ind(5), postinc(6));
                addq_w(2, an(5));
            } while (dbf(6));
            bra();
            goto draw;
        }
    }
    at(0x0FABD0);
    lea(absw(BUFFER), 6);
    for (int i = 0; i < 5; ++i)
        clr_l(postinc(6));
draw:
    at(0x0FABDE);
    lea(absw(static_cast<int16_t>(0x8284)), 5);
    lea(absw(BUFFER), 6);
    moveq(18, 6);
    do {
        at(0x0FABE8);
        moveq(0, 7);
        move_b(postinc(6), dn(7));
        KIT_CALL(0x0FABEC, bsr_w, 0x0FAB4A);
    } while (dbf(6));
    clr_w(absw(static_cast<int16_t>(0xB032)));
    KIT_RTS();
}

// $0FABFC: the signature and the buffer's 20 bytes into record D7.w; +44 and +46 untouched.
void sysprog_store_record()
{
    record_base();
    move_b(postinc(6), ind(5));
    addq_w(2, an(5));
    move_b(postinc(6), ind(5));
    addq_w(2, an(5));
    lea(absw(BUFFER), 6);
    moveq(19, 7);
    do {
        at(0x0FAC1A);
        move_b(postinc(6), ind(5));
        addq_w(2, an(5));
    } while (dbf(7));
    KIT_RTS();
}

// $0FAC24: the backdrop's art at VRAM $2D00, its tile map through $FF9000 into the name table
// at VRAM $F000 (28 rows of 40).
void sysprog_draw_backdrop()
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0x6D000000), absl(0xC00004));
    lea(pcdisp(0x0F86EA), 0);
    KIT_CALL(0x0FAC32, jsr(EA_ABSL), 0x0FA3A6);
    lea(pcdisp(0x0F877C), 0);
    lea(absw(static_cast<int16_t>(0x9000)), 1);
    move_w(imm(0x6168), dn(0));
    KIT_CALL(0x0FAC44, jsr(EA_ABSL), 0x0FA86C);
    lea(absw(static_cast<int16_t>(0x9000)), 6);
    move_l(imm(0x70000003), dn(5));
    moveq(27, 6);
    moveq(39, 7);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA2C6);
}

// $0FAC5C: the bar as the line being edited.
void sysprog_record_bar_active()
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0x617A617A), dn(6));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAC62);
}

// $0FAC62: the tile words D6 over the bar's two rows.
void sysprog_record_bar_fill()
{
    KORV_TAKE_STACK_DROP();
    lea(absl(0xC00000), 5);
    move_l(imm(0x72840003), absl(0xC00004));
    KIT_CALL(0x0FAC72, bsr_s, 0x0FAC7E);
    move_l(imm(0x73040003), absl(0xC00004));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAC7E);
}

// $0FAC7E: 18 longs of D6 to the data port.
void sysprog_record_bar_row()
{
    moveq(17, 7);
    do {
        at(0x0FAC80);
        move_l(dn(6), ind(5));
    } while (dbf(7));
    KIT_RTS();
}

// $0FAC88: the bar at rest.
void sysprog_record_bar_idle()
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0x61796179), dn(6));
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAC62);
}
