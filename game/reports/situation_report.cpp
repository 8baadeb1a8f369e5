// The situation report: the map's last date, the weather, the armies' site bars and totals, and
// the list of the flagged class-2 sites of the armies not allied with the current one.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t SITE_TABLE = 0x019B7C;  // one site byte a terrain code
constexpr uint32_t COUNTS = SCRATCH;       // ReportCounts
constexpr uint32_t DATE_SEPARATOR = 0x0EF080;
constexpr uint32_t ADVANCE_DATE = 0x008CDC;
constexpr uint32_t TABLE_TEXT_PRINT = 0x009CAE;
// The list menu's MenuEntry table runs from $FFE420 to the work list at $FFEC00: 143 entries
// and the end marker.
constexpr uint16_t SITE_LIST_ROOM = 143;
// One row's three bars from D1 = 0 at A1, of the counters at (An): class 0 + class 2 in colour 1,
// class 1 in colour 2, class 3 in colour 3; the calls at `site`, + 14, + 28.
void three_bars(int counters, uint32_t site)
{
    moveq(0, 1);
    move_b(ind(counters), dn(2));
    add_b(disp(counters, 0x20), dn(2));
    move_l(imm(0x11111111), dn(0));
    KIT_CALL(site, bsr_w, 0x010FE6);
    move_b(disp(counters, 0x10), dn(2));
    move_l(imm(0x22222222), dn(0));
    KIT_CALL(site + 14, bsr_w, 0x010FE6);
    move_b(disp(counters, 0x30), dn(2));
    move_l(imm(0x33333333), dn(0));
    KIT_CALL(site + 28, bsr_w, 0x010FE6);
}
} // namespace

// $010BEA: builds the report and leaves with D0 (flags as a move): 0 (Z) close, -1 (N) the army
// list, 1 a site chosen from the list, A1 at its entry (column, row).
void draw_situation_report()
{
    clr_b(ram(DISPLAY_READY));
    move_l(imm(0x020BFF0D), ram(MENU_WINDOW));
    move_w(imm(0x80C4), ram(TEXT_TILE_WORD));
    move_l(imm(VRAM_WRITE_03A0), absl(VDP_CONTROL));
    lea(absl(WINDOW_ART), 0);
    KIT_CALL(0x010C0C, jsr(EA_ABSL), DECOMP_ART_TO_VRAM);
    lea(absl(0x0C794C), 0);
    KIT_CALL(0x010C18, jsr(EA_ABSL), LOAD_PALETTE_TABLE);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    lea(absl(0x0C6ACC), 0);
    lea(absl(PLANE_A), 1);
    move_w(imm(0x801D), dn(0));
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x010C38, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    lea(absl(0x0EF5D6), 0);
    lea(absl(0xFF8484), 1);
    KIT_CALL(0x010C4A, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    adda_w(imm(0x07EA), 1);
    KIT_CALL(0x010C54, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(disp(1, 28), 1);
    KIT_CALL(0x010C5E, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    // The map's last date: the date moved on by days left - 1 for printing, then put back.
    move_l(ram(YEAR), predec(7));
    lea(ram(0xFF8C8C), 1);
    moveq(0, 7);
    move_b(ram(DAYS_LEFT), dn(7));
    subq_w(2, dn(7));
    if (!bcc(MI)) {
        uint32_t head = here();
        do {
            at(head);
            move_w(dn(7), predec(7));
            KIT_CALL(0x010C78, jsr(EA_ABSL), ADVANCE_DATE);
            move_w(postinc(7), dn(7));
        } while (dbf(7));
    }
    at(0x010C84);
    static constexpr uint32_t DATE_FIELDS[3] = {YEAR, MONTH, DAY};
    static constexpr uint32_t NUMBER_SITES[3] = {0x010C8C, 0x010CA6, 0x010CC0};
    static constexpr uint32_t SEPARATOR_SITES[2] = {0x010C98, 0x010CB2};
    for (int i = 0; i < 3; ++i) {
        moveq(0, 1);
        move_b(ram(DATE_FIELDS[i]), dn(1));
        moveq(1, 3);
        KIT_CALL(NUMBER_SITES[i], jsr(EA_ABSL), PRINT_NUMBER);
        if (i == 2)
            break;
        lea(absl(DATE_SEPARATOR), 0);
        KIT_CALL(SEPARATOR_SITES[i], jsr(EA_ABSL), PRINT_PSTRING_TILES);
    }
    move_l(postinc(7), ram(YEAR));
    lea(absl(0xFF8184), 1);
    KIT_CALL(0x010CD0, bsr_w, 0x010F2E);
    lea(absl(0x0EF5B9), 0);
    lea(absl(0xFF8308), 1);
    KIT_CALL(0x010CE0, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    KIT_CALL(0x010CE8, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    lea(absl(0x0EF5C1), 0);
    lea(absl(0xFF8328), 1);
    KIT_CALL(0x010CFA, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    moveq(0, 0);
    move_b(ram(CAMPAIGN_VALUE), dn(0));
    lsl_w(2, 0);
    lea(absl(0x0EF11B), 0);
    adda_w(dn(0), 0);
    lea(absl(0xFF81BE), 1);
    KIT_CALL(0x010D16, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    // Count the sites of every cell into the 8-bit counters.
    lea(ram(COUNTS), 0);
    move_w(imm(32), dn(0));
    {
        uint32_t head = here();
        do {
            at(head);
            clr_l(postinc(0));
        } while (dbf(0));
    }
    lea(ram(MAP_CELLS), 0);
    lea(absl(SITE_TABLE), 2);
    lea(ram(COUNTS), 3);
    move_w(imm(4095), dn(7));
    {
        uint32_t head = here();
        do {
            at(head);
            moveq(0, 0);
            move_b(postinc(0), dn(0));
            andi_b(0x7F, dn(0));
            move_b(index(2, 0, xd_w(0)), dn(1));
            if (bcc(EQ))
                goto next_cell;
            cmpi_b(0xC0, dn(1));
            if (bcc(CC))
                goto next_cell;
            moveq(0, 2);
            move_b(dn(1), dn(2));
            andi_w(0x70, dn(2));
            addq_b(1, index(3, 0, xd_w(2)));
            move_b(dn(1), dn(2));
            andi_w(0x7F, dn(2));
            addq_b(1, index(3, 1, xd_w(2)));
            addq_b(1, disp(3, 0x40));
            move_b(dn(1), dn(2));
            andi_w(0x0F, dn(2));
            addq_b(1, index(3, 0x41, xd_w(2)));
        next_cell:
            at(0x010D74);
        } while (dbf(7));
    }
    clr_b(ram(DISPLAY_READY));
    KIT_CALL(0x010D7C, bsr_w, 0x010FA8);
    // Totals row: class 0 + class 2, class 1, class 3.
    lea(ram(COUNTS), 4);
    lea(absl(0xFF8CB2), 1);
    three_bars(4, 0x010D98);
    // One row an army: name, then its three bars.
    moveq(7, 7);
    lea(ram(ARMY_RECORDS), 0);
    lea(absl(0xFF84A2), 1);
    lea(absl(COUNTS + 1), 3);
    {
        uint32_t head = here();
        do {
            at(head);
            movem_l_to(D(7, 7) | A(0, 1), predec(7));
            lea(disp(0, ARMY_NAME), 0);
            KIT_CALL(0x010DD2, jsr(EA_ABSL), PRINT_8CHAR_TILES);
            three_bars(3, 0x010DE6);
            movem_l_from(postinc(7), D(7, 7) | A(0, 1));
            lea(disp(0, ARMY_SIZE), 0);
            lea(disp(1, 256), 1);
            addq_l(1, an(3));
        } while (dbf(7));
    }
    move_b(imm(1), ram(DISPLAY_READY));
    move_w(ram(TEXT_TILE_WORD), ram(MENU_TEXT_START));
    // The site list: army by army, in cell order within an army.
    clr_w(ram(WORK_LIST));
    move_w(imm(4), ram(WORK_LIST_SIZE));
    lea(ram(WORK_LIST_ENTRIES), 4);
    moveq(0, 6);
    {
        uint32_t army = here();
        do {
            at(army);
            movea_l(ram(CURRENT_ARMY), 5);
            move_b(disp(5, ARMY_ALLIANCE), dn(0));
            btst(dn(6), dn(0));
            if (bcc(NE))
                goto next_army;
            move_b(dn(6), dn(3));
            addi_b(0xA0, dn(3));
            lea(ram(MAP_CELLS), 0);
            lea(absl(SITE_TABLE), 5);
            moveq(0, 5);
            {
                uint32_t cell = here();
                do {
                    at(cell);
                    moveq(0, 0);
                    move_b(index(0, 0, xd_w(5)), dn(0));
                    if (bcc(MI))
                        goto next_listed;
                    cmp_b(index(5, 0, xd_w(0)), 3);
                    if (bcc(NE))
                        goto next_listed;
                    // Mend: the list stops where the menu's entry table would reach the list
                    // (read without a bus access).
                    if ((m68k_peek8(WORK_LIST) << 8 | m68k_peek8(WORK_LIST + 1)) >= SITE_LIST_ROOM)
                        goto next_listed;
                    move_w(dn(5), dn(0));
                    andi_w(63, dn(0));
                    move_b(dn(0), postinc(4));
                    move_w(dn(5), dn(0));
                    lsr_w(6, 0);
                    move_b(dn(0), postinc(4));
                    move_w(dn(2), postinc(4)); // whatever the bars left in D2
                    addq_w(1, ram(WORK_LIST));
                next_listed:
                    at(0x010E74);
                    addq_w(1, dn(5));
                    cmpi_w(4096, dn(5));
                } while (bcc(NE));
            }
        next_army:
            at(0x010E7C);
            addq_w(1, dn(6));
            cmpi_w(8, dn(6));
        } while (bcc(NE));
    }
    // The exits address the list and the menu window long.
    tst_w(absl(WORK_LIST));
    if (!bcc_w(NE)) {
        for (;;) {
            at(0x010E8E);
            KIT_CALL(0x010E8E, jsr(EA_ABSL), WAIT_BUTTON);
            cmpi_l(1, dn(0));
            if (!bcc(EQ))
                break;
        }
        tst_b(dn(0));
        KIT_RTS();
    }
    at(0x010EA0);
    move_w(imm(1), absl(MENU_PER_ROW));
    move_w(imm(1), absl(MENU_STEPS));
    lea(absl(0x010ECA), 0);
    KIT_CALL(0x010EB6, jsr(EA_ABSL), MENU_BUILD);
    KIT_CALL(0x010EBC, jsr(EA_ABSL), MENU_CLEAR_LIST_POINTER);
    KIT_CALL(0x010EC2, jsr(EA_ABSL), MENU_RUN_AT);
    KIT_RTS();
}

// $010ED6: one site of the list: column and row, then the cell's terrain name; the item under
// the cursor in rendered glyphs, odd items in palette 2.
void report_site_item_draw()
{
    cmpa_l(dn(0), 2);
    if (!bcc(NE))
        move_b(imm(1), ram(TEXT_MODE));
    at(0x010EE0);
    moveq(0, 1);
    move_w(dn(0), dn(1));
    subi_w(MENU_TABLE & 0xFFFF, dn(1));
    divu(imm(14), 1, 0x010EE8);
    move_w(imm(0x8607), ram(TEXT_BASE_WORD));
    btst(imm(0), dn(1));
    if (!bcc(EQ))
        move_w(imm(0xC607), ram(TEXT_BASE_WORD));
    at(0x010EFE);
    move_l(an(1), ram(TEXT_DEST));
    moveq(0, 1);
    move_b(ind(0), dn(1));
    moveq(1, 3);
    KIT_CALL(0x010F08, jsr(EA_ABSL), PRINT_NUMBER);
    moveq(0, 1);
    move_b(disp(0, 1), dn(1));
    moveq(1, 3);
    KIT_CALL(0x010F16, jsr(EA_ABSL), PRINT_NUMBER);
    addq_l(2, an(1));
    move_b(ind(0), dn(1));
    move_b(disp(0, 1), dn(2));
    KIT_CALL(0x010F24, bsr_w, TABLE_TEXT_PRINT);
    clr_b(ram(TEXT_MODE));
    KIT_RTS();
}

// $010F2E: the weather lines from A1: label, weather name, then the forecast or its absence.
void print_weather_lines()
{
    lea(absl(0x0EF43A), 0);
    KIT_CALL(0x010F34, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(ram(WEATHER), dn(1));
    mulu(imm(3), 1);
    lea(absl(0x0EF109), 0);
    adda_w(dn(1), 0);
    KIT_CALL(0x010F4E, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    lea(absl(0x0EF5B2), 0);
    KIT_CALL(0x010F5C, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    tst_b(ram(WEATHER_SWITCH));
    if (bcc(EQ))
        goto none;
    tst_b(ram(WEATHER_COUNTER));
    if (bcc(EQ))
        goto none;
    lea(absl(0x0EF5D2), 0);
    tst_b(ram(WEATHER_TREND));
    if (!bcc(NE))
        lea(absl(0x0EF5D4), 0);
    at(0x010F82);
    KIT_CALL(0x010F82, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    addq_l(2, an(1));
    moveq(0, 1);
    move_b(ram(WEATHER_COUNTER), dn(1));
    moveq(1, 3);
    KIT_CALL(0x010F92, jsr(EA_ABSL), PRINT_NUMBER_BIG);
    KIT_RTS();
none:
    at(0x010F9A);
    lea(absl(0x0EF5CD), 0);
    KIT_CALL(0x010FA0, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    KIT_RTS();
}

// $010BC0: the report from the map: closing rebuilds the map screen; the army list first when
// asked; a chosen site rebuilds the map screen, then moves the view to it.
void report_sequence()
{
    KIT_CALL(0x010BC0, bsr_w, SCREEN_RESET);
    KIT_CALL(0x010BC4, bsr_w, 0x010BEA);
    if (bcc(EQ))
        goto close;
    if (bcc(MI))
        goto army_list;
    move_l(an(1), predec(7));
    KIT_CALL(0x010BCE, bsr_w, MAP_SCREEN_SETUP);
    movea_l(postinc(7), 1);
    moveq(0, 1);
    moveq(0, 2);
    move_b(ind(1), dn(1));
    move_b(disp(1, 1), dn(2));
    bra_w();
    KIT_TAIL(0x00909C); // view_show_cell
army_list:
    at(0x010BE2);
    KIT_CALL(0x010BE2, bsr_w, 0x011096);
close:
    at(0x010BE6);
    bra_w();
    KIT_TAIL(MAP_SCREEN_SETUP);
}
