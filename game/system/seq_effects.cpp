// Picture copies into the plane buffers and two of the opening's effect steps.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

// $00281E: D2.w + 1 rows of D1.w + 1 packed words from (A1)+ into rows 128 bytes apart from A0.
void copy_tile_rect()
{
    const uint32_t row = here();
    do {
        at(row);
        move_l(dn(1), dn(7));
        movea_l(an(0), 2);
        const uint32_t word = here();
        do {
            at(word);
            move_w(postinc(1), postinc(2));
        } while (dbf(7));
        lea(disp(0, 128), 0);
    } while (dbf(2));
    KIT_RTS();
}

// $00295C: D2.w + 1 rows of D1.w + 1 words from source rows 80 bytes apart (A1) into rows 128
// bytes apart (A0).
void copy_rect_stride80()
{
    movea_l(an(1), 3);
    const uint32_t row = here();
    do {
        at(row);
        move_l(dn(1), dn(0));
        movea_l(an(0), 2);
        movea_l(an(3), 1);
        const uint32_t word = here();
        do {
            at(word);
            move_w(postinc(1), postinc(2));
        } while (dbf(0));
        lea(disp(0, 128), 0);
        lea(disp(3, 80), 3);
    } while (dbf(2));
    KIT_RTS();
}

// $0028B2: the next of the two pictures $FF5000/$FF6000 into rows 1-26 of plane A, followed
// by its own first 24 columns so that the 64-cell plane wraps seamlessly.
void opening_scroll_pair_step()
{
    addq_b(1, absl(0xFF0131));
    btst(imm(0), absl(0xFF0131));
    bool first = !bcc(EQ);
    if (!first)
        at(0x0028EE);
    uint32_t picture = first ? 0xFF5000 : 0xFF6000;
    uint32_t whole_site = first ? 0x0028D2 : 0x0028FE;
    uint32_t wrap_site = first ? 0x0028E6 : 0x002912;
    moveq(39, 1);
    moveq(25, 2);
    lea(absl(0xFF8080), 0);
    lea(absl(picture), 1);
    KIT_CALL(whole_site, bsr_w, 0x00281E);
    moveq(23, 1);
    moveq(25, 2);
    lea(absl(0xFF80D0), 0);
    lea(absl(picture), 1);
    KIT_CALL(wrap_site, bsr_w, 0x00295C);
    if (first) {
        bra_w(); // to the shared return
        at(0x002916);
    }
    KIT_RTS();
}

// $002C12: masks all 416 tiles of $FF0800 with the next mask of $004652, then posts the
// transfer request in D0.b; from step 11 on it only counts.
void opening_mask_step()
{
    addq_b(1, absl(0xFF0130));
    cmpi_b(11, absl(0xFF0130));
    if (bcc(CC)) {
        at(0x002C58);
        KIT_RTS();
    }
    move_l(dn(0), predec(7));
    moveq(0, 0);
    move_b(absl(0xFF0130), dn(0));
    lsl_w(5, 0);
    lea(absl(0x004652), 3);
    adda_l(dn(0), 3);
    lea(absl(0xFF0800), 2);
    move_w(imm(415), dn(6));
    const uint32_t tile = here();
    do {
        at(tile);
        movea_l(an(3), 1);
        moveq(7, 7);
        const uint32_t row = here();
        do {
            at(row);
            move_l(postinc(1), dn(0));
            and_l(dn(0), postinc(2));
        } while (dbf(7));
    } while (dbf(6));
    move_l(postinc(7), dn(0));
    move_b(dn(0), absl(0xFF013A));
    KIT_RTS();
}
