// The random generator and the two plane-buffer rectangle routines.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr int16_t PLANE_ROW = 128; // bytes per plane-buffer row
}

// $005AF4: seed x 41; the random word is the sum of the product's halves.
void random_next()
{
    move_l(absl(0xFF0020), dn(1));
    if (!bcc(NE))
        move_l(imm(0x2A6D365A), dn(1));
    at(0x005B02);
    fused(4 + 12 + 8 + 14 + 8 + 4 + 4 + 4 + 4 + 4, 10, [] {
        move_l(dn(1), dn(0));
        lsl_l(2, 1);
        add_l(dn(0), dn(1));
        lsl_l(3, 1);
        add_l(dn(0), dn(1));
        move_w(dn(1), dn(0));
        swap(1);
        add_w(dn(1), dn(0));
        move_w(dn(0), dn(1));
        swap(1);
    });
    move_l(dn(1), absl(0xFF0020));
    KIT_RTS();
}

// $0050B2: exchanges the rectangle at A1 (D2+1 rows of D1+1 words) with the packed area at A0.
void swap_word_blocks()
{
    constexpr uint16_t SAVED = static_cast<uint16_t>(D(5, 6) | A(0, 1) | A(6, 6));
    movem_l_to(SAVED, predec(7));
    const uint32_t row = here();
    do {
        at(row);
        move_w(dn(1), dn(5));
        movea_l(an(1), 6);
        const uint32_t word = here();
        do {
            at(word);
            move_w(ind(0), dn(6));
            move_w(ind(6), postinc(0));
            move_w(dn(6), postinc(6));
        } while (dbf(5));
        lea(disp(1, PLANE_ROW), 1);
    } while (dbf(2));
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}

// $0050D4: fills D2.b+1 rows of D1.b+1 words at A1 with D4.w.
void fill_word_rect()
{
    andi_w(0x00FF, dn(1));
    andi_w(0x00FF, dn(2));
    const uint32_t row = here();
    do {
        at(row);
        move_w(dn(1), dn(3));
        movea_l(an(1), 0);
        const uint32_t word = here();
        do {
            at(word);
            move_w(dn(4), postinc(0));
        } while (dbf(3));
        lea(disp(1, PLANE_ROW), 1);
    } while (dbf(2));
    KIT_RTS();
}
