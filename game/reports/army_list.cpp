// The army list: each army's strength by unit category, drawn as a full screen of tile-word text.
#include "game/reports/reports_ram.h"
#include "game/reports/reports_routines.h"

using namespace kit;
using namespace reports_ram;

namespace {
constexpr uint32_t TALLY = SCRATCH;                // 8 rows of 14 words
constexpr uint32_t CATEGORY_TABLE = 0x011208;      // category of each unit kind
constexpr uint32_t UNIT_TYPES = 0x02B1F2;          // 34-byte UnitTypeRecords
constexpr uint32_t LABELS = 0x0EF5FB;
} // namespace

// $011096: counts the armies' units by category (a type with bit 4 of +25 counts 1, any other
// its strength), prints two lines an army and waits for A, B or C. RAM operands are long, DBF
// counts are loaded as words and the forward branches of the tally are in word form.
void draw_army_list()
{
    move_w(imm(0x80BF), absl(TEXT_TILE_WORD));
    move_w(imm(0x8607), absl(TEXT_BASE_WORD));
    lea(absl(0x0C6998), 0);
    move_w(imm(0x801D), dn(0));
    lea(absl(PLANE_A), 1);
    moveq(39, 1);
    moveq(27, 2);
    KIT_CALL(0x0110BA, jsr(EA_ABSL), UNPACK_TILEMAP_RECT);
    lea(absl(0x0EF5EA), 0);
    lea(absl(0xFF820E), 1);
    KIT_CALL(0x0110CC, jsr(EA_ABSL), PRINT_PSTRING_BIG);
    // Labels: seven on row 5, six on row 16, the last one cell left of a seventh.
    lea(absl(LABELS), 0);
    lea(absl(0xFF8298), 1);
    move_w(imm(6), dn(4));
    {
        uint32_t head = here();
        do {
            at(head);
            KIT_CALL(0x0110E2, jsr(EA_ABSL), PRINT_PSTRING_TILES);
            addq_l(6, an(1));
        } while (dbf(4));
    }
    lea(absl(0xFF8818), 1);
    move_w(imm(5), dn(4));
    {
        uint32_t head = here();
        do {
            at(head);
            KIT_CALL(0x0110F8, jsr(EA_ABSL), PRINT_PSTRING_TILES);
            addq_l(6, an(1));
        } while (dbf(4));
    }
    subq_l(2, an(1));
    KIT_CALL(0x011106, jsr(EA_ABSL), PRINT_PSTRING_TILES);
    lea(absl(TALLY), 0);
    move_w(imm(55), dn(0));
    {
        uint32_t head = here();
        do {
            at(head);
            clr_l(postinc(0));
        } while (dbf(0));
    }
    // The tally.
    lea(absl(ARMY_RECORDS), 0);
    lea(absl(TALLY), 1);
    move_w(imm(7), dn(7));
    {
        uint32_t army = here();
        do {
            at(army);
            moveq(0, 6);
            move_b(disp(0, ARMY_SLOTS), dn(6));
            if (bcc_w(EQ))
                goto next_army;
            subq_w(1, dn(6));
            movea_l(disp(0, ARMY_FIRST_UNIT), 2);
            {
                uint32_t unit = here();
                do {
                    at(unit);
                    cmpi_b(0xFF, ind(2));
                    if (bcc_w(EQ))
                        goto next_unit;
                    move_w(disp(2, 2), dn(0));
                    mulu(imm(34), 0);
                    lea(absl(UNIT_TYPES), 3);
                    adda_l(dn(0), 3);
                    moveq(0, 1);
                    move_b(disp(3, 22), dn(1));
                    lea(absl(CATEGORY_TABLE), 4);
                    move_b(index(4, 0, xd_w(1)), dn(1));
                    moveq(1, 2);
                    btst(imm(4), disp(3, 25));
                    if (bcc_w(NE))
                        goto weighed;
                    move_b(disp(2, 4), dn(2));
                    andi_w(0x0F, dn(2));
                weighed:
                    at(0x011178);
                    add_w(dn(1), dn(1));
                    add_w(dn(2), index(1, 0, xd_w(1)));
                    add_w(dn(2), disp(1, 26));
                next_unit:
                    at(0x011182);
                    lea(disp(2, 24), 2);
                } while (dbf(6));
            }
        next_army:
            at(0x01118A);
            lea(disp(0, ARMY_SIZE), 0);
            lea(disp(1, 28), 1);
        } while (dbf(7));
    }
    // Two lines an army: categories 0-6 on rows 7-14, 7-12 and the total on rows 18-25.
    lea(absl(0xFF8384), 1);
    lea(absl(ARMY_RECORDS), 2);
    lea(absl(TALLY), 3);
    move_w(imm(7), dn(4));
    {
        uint32_t army = here();
        do {
            at(army);
            for (int half = 0; half < 2; ++half) {
                static constexpr uint32_t NAME_SITES[2] = {0x0111B0, 0x0111D6};
                static constexpr uint32_t NUMBER_SITES[2] = {0x0111C2, 0x0111E8};
                lea(disp(2, ARMY_NAME), 0);
                KIT_CALL(NAME_SITES[half], jsr(EA_ABSL), PRINT_8CHAR_TILES);
                addq_l(2, an(1));
                move_w(imm(6), dn(5));
                uint32_t field = here();
                do {
                    at(field);
                    moveq(0, 1);
                    move_w(postinc(3), dn(1));
                    moveq(2, 3);
                    KIT_CALL(NUMBER_SITES[half], jsr(EA_ABSL), PRINT_NUMBER);
                    addq_l(2, an(1));
                } while (dbf(5));
                if (half == 0)
                    adda_w(imm(0x0536), 1);
                else
                    suba_w(imm(0x054A), 1);
            }
            lea(disp(2, ARMY_SIZE), 2);
        } while (dbf(4));
    }
    KIT_CALL(0x011200, jsr(EA_ABSL), WAIT_BUTTON);
    KIT_RTS();
}
