// The campaign calendar and the weather that the rest of the game reads.
#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"

using namespace kit;
using namespace map_ram;

// $008CDC: the date one day on. A month ends when the day reaches its entry in the month
// table (the leap-year table when the year's two low bits are clear); changes D5, D6 and A6.
void advance_date()
{
    addq_b(1, ram(DATE_DAY));
    lea(pcdisp(MONTH_LENGTHS), 6);
    move_b(ram(DATE_YEAR), dn(6));
    andi_b(3, dn(6));
    if (!bcc(NE))
        lea(pcdisp(LEAP_MONTH_LENGTHS), 6);
    at(0x008CF2);
    moveq(0, 5);
    move_b(ram(DATE_MONTH), dn(5));
    move_b(index(6, 0, xd_w(5)), dn(6));
    cmp_b(ram(DATE_DAY), 6);
    if (!bcc(NE)) {
        move_b(imm(1), ram(DATE_DAY));
        addq_b(1, ram(DATE_MONTH));
        cmpi_b(13, ram(DATE_MONTH));
        if (!bcc(NE)) {
            move_b(imm(1), ram(DATE_MONTH));
            addq_b(1, ram(DATE_YEAR));
        }
    }
    at(0x008D1E);
    KIT_RTS();
}

// $008EBA: the ground condition ($FFCDAB) from the ground counter and the season, and the
// weather shown ($FFCDAA); both 0 with the weather setting off. Changes D4 and D6.
void weather_update()
{
    move_b(imm(0), ram(WEATHER_SHOWN));
    move_b(imm(0), ram(GROUND_CONDITION));
    tst_b(ram(WEATHER_SETTING));
    if (!bcc(EQ)) {
        moveq(0, 6);
        move_b(ram(GROUND_COUNTER), dn(6));
        divu(imm(3), 6, 0x008ED2);
        move_w(dn(6), dn(4));
        if (!bcc(EQ)) {
            tst_b(ram(SEASON));
            if (!bcc(NE)) {
                addq_w(2, dn(4));
                moveq(5, 6);
                bra();
            } else {
                at(0x008EE6);
                moveq(2, 6);
            }
            at(0x008EE8);
            cmp_w(dn(6), 4);
            if (!bcc(LS))
                move_w(dn(6), dn(4));
        }
        at(0x008EEE);
        move_b(dn(4), ram(GROUND_CONDITION));
        move_b(ram(WEATHER_KIND), dn(4));
        tst_b(ram(SEASON));
        if (!bcc(NE)) {
            cmpi_b(2, dn(4));
            if (!bcc(CS))
                addq_b(2, dn(4));
        }
        at(0x008F04);
        move_b(dn(4), ram(WEATHER_SHOWN));
    }
    at(0x008F08);
    KIT_RTS();
}
