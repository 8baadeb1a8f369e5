// Sites and armies after a site was taken or an army beaten: the search for a new home cell,
// the elimination of an army (which may decide the map), the survivors' sides and whether a
// cell is a site the current army could take.
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;
using namespace attack_ram;

namespace {
constexpr uint8_t OUTCOME_QUICK_WIN = 0;
constexpr uint8_t OUTCOME_LATE_WIN = 1;
constexpr uint8_t OUTCOME_NO_PLAYER = 3;
constexpr uint8_t ENDING_WINS = 3;
} // namespace

// $00B56A: D0.b = 0 asks whether army $FFCDBB still holds a home-kind site; not 0 also moves its
// home cell to the nearest one other than the present home cell. Found: D0 = 1, Z clear; none:
// D0 = the army, Z set.
void capture_update()
{
    lea(ram(CAPTURE_SCRATCH), 6);
    move_b(dn(0), disp(6, 6));
    moveq(0, 0);
    move_b(ram(CAPTURE_ARMY), dn(0));
    move_w(dn(0), dn(6));
    mulu(imm(army::SIZE), 6);
    lea(ram(ARMY_RECORDS), 3);
    adda_w(dn(6), 3);
    lea(absl(TERRAIN_SITE_TABLE), 4);
    move_l(an(0), predec(7));
    lea(ram(MAP_CELLS), 0);
    move_w(imm(MAP_SIDE * MAP_SIDE - 1), dn(7));
    move_w(imm(0xFFFF), ind(6));
    do {
        at(0x00B598);
        move_b(ind(0), dn(6));
        cmpi_b(0x80, dn(6));
        if (bcc(CC))
            goto next;
        andi_w(0x7F, dn(6));
        move_b(index(4, 0, xd_w(6)), dn(5));
        move_b(imm(SITE_HOME_KIND), dn(4));
        add_b(dn(0), dn(4));
        cmp_b(dn(5), 4);
        if (bcc(NE))
            goto next;
        move_w(an(0), dn(1));
        andi_b(0x3F, dn(1));
        move_b(dn(1), disp(6, 4));
        move_w(an(0), dn(2));
        lsr_w(6, 2);
        andi_b(0x3F, dn(2));
        move_b(dn(2), disp(6, 5));
        move_b(disp(3, army::HOME_COLUMN), dn(3));
        move_b(disp(3, army::HOME_ROW), dn(4));
        KIT_CALL(0x00B5D0, bsr_w, HEX_DISTANCE);
        tst_b(disp(6, 6));
        if (!bcc(EQ)) {
            tst_b(dn(1));
            if (bcc(EQ))
                goto next;
        }
        at(0x00B5DE);
        cmp_b(ind(6), 1);
        if (bcc(CC))
            goto next;
        move_b(dn(1), ind(6));
        move_b(disp(6, 4), disp(6, 2));
        move_b(disp(6, 5), disp(6, 3));
    next:
        at(0x00B5F0);
        addq_l(1, an(0));
    } while (dbf(7));
    movea_l(postinc(7), 0);
    cmpi_w(0xFFFF, ind(6));
    if (bcc(EQ))
        goto none;
    tst_b(disp(6, 6));
    if (!bcc(EQ)) {
        move_b(disp(6, 2), disp(3, army::HOME_COLUMN));
        move_b(disp(6, 3), disp(3, army::HOME_ROW));
    }
    at(0x00B610);
    moveq(1, 0);
    KIT_RTS();
none:
    at(0x00B614);
    KIT_RTS();
}

// $00B616: army $FFCDBB is out: its sites pass to army $FFCC17 (or to nobody for $FF), its
// record goes out of play and its slots are freed. No army of the player left: notice 3 and the
// title; one side left: the notice and the next map or the ending. Either way A7 goes back to the
// map loop's level (through the restart point). Two sides or more: D0 = 0, Z set, return.
void cell_capture()
{
    KORV_TAKE_STACK_DROP();
    clr_b(ram(CURSOR_STATE));
    moveq(0, 0);
    move_b(ram(CAPTURE_ARMY), dn(0));
    lea(ram(MAP_CELLS), 0);
    lea(absl(TERRAIN_SITE_TABLE), 5);
    move_w(imm(MAP_SIDE * MAP_SIDE - 1), dn(7));
    do {
        at(0x00B62E);
        move_b(ind(0), dn(6));
        cmpi_b(0x80, dn(6));
        if (bcc(CC))
            goto next_cell;
        andi_w(0x7F, dn(6));
        move_b(index(5, 0, xd_w(6)), dn(5));
        if (bcc(EQ))
            goto next_cell;
        move_w(dn(5), dn(4));
        andi_b(0x0F, dn(4));
        cmp_b(dn(0), 4);
        if (bcc(NE))
            goto next_cell;
        andi_w(0x70, dn(5));
        lsr_w(4, 5);
        lea(absl(CAPTURE_CODE_BASE), 6);
        cmpi_b(NO_ARMY, ram(CURRENT_ARMY_NUMBER));
        if (!bcc(NE))
            lea(absl(NOBODY_CODE_BASE), 6);
        at(0x00B664);
        move_b(index(6, 0, xd_w(5)), dn(2));
        add_b(ram(CURRENT_ARMY_NUMBER), dn(2));
        move_b(dn(2), ind(0));
    next_cell:
        at(0x00B66E);
        addq_l(1, an(0));
    } while (dbf(7));
    mulu(imm(army::SIZE), 0);
    lea(ram(ARMY_RECORDS), 4);
    adda_w(dn(0), 4);
    clr_b(disp(4, army::CONTROL));
    move_w(imm(0xFFFF), disp(4, army::HOME_ROW));
    movea_l(disp(4, army::FIRST_UNIT), 6);
    moveq(0, 7);
    move_b(disp(4, army::SLOT_COUNT), dn(7));
    subq_w(1, dn(7));
    // Mend: an army of 0 slots has no record to free (the count would wrap to 65,536).
    if (d_w(7) != 0xFFFF) {
        do {
            at(0x00B694);
            move_b(imm(0xFF), ind(6)); // a free slot
            lea(disp(6, unit::SIZE), 6);
        } while (dbf(7));
    }
    at(0x00B6A0);
    lea(ram(ARMY_RECORDS), 6);
    moveq(ARMY_COUNT - 1, 7);
    do {
        at(0x00B6A6);
        cmpi_b(army::CONTROL_PLAYER, disp(6, army::CONTROL));
        if (bcc(EQ))
            goto someone_plays;
        lea(disp(6, army::SIZE), 6);
    } while (dbf(7));
    // Nobody under the player's control: the notice, then the title.
    movea_l(ram(MAP_LOOP_STACK), 7);
    moveq(OUTCOME_NO_PLAYER, 0);
    KIT_CALL(0x00B6BC, jsr(EA_ABSL), END_OF_MAP_NOTICE);
    jmp(absl(TITLE_SCREEN));
    restart_at(TITLE_SCREEN);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(TITLE_SCREEN);

someone_plays:
    at(0x00B6C8);
    KIT_CALL(0x00B6C8, jsr(EA_ABSL), ARMY_SURVIVORS_CHECK);
    if (!bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x00B6D2);
    // One side left: the map is decided.
    movea_l(ram(MAP_LOOP_STACK), 7);
    moveq(OUTCOME_LATE_WIN, 0);
    move_b(ram(LATE_WIN_NEXT_MAP), dn(1));
    tst_b(ram(COUNTDOWN));
    if (!bcc(EQ)) {
        cmpi_b(11, ram(MAP_TO_LOAD));
        if (bcc(EQ))
            goto one_more;
        cmpi_b(21, ram(MAP_TO_LOAD));
        if (bcc(EQ))
            goto one_more;
        cmpi_b(32, ram(MAP_TO_LOAD));
        if (bcc(EQ))
            goto one_more;
        cmpi_b(31, ram(MAP_TO_LOAD));
        if (!bcc(NE)) {
            move_b(imm(ENDING_WINS), ram(QUICK_WINS));
            bra();
            goto quick;
        }
        goto quick;
    one_more:
        at(0x00B70A);
        addq_b(1, ram(QUICK_WINS));
    quick:
        at(0x00B70E);
        moveq(OUTCOME_QUICK_WIN, 0);
        move_b(ram(QUICK_WIN_NEXT_MAP), dn(1));
    }
    at(0x00B714);
    move_w(dn(1), predec(7));
    KIT_CALL(0x00B716, bsr_w, END_OF_MAP_NOTICE);
    move_w(postinc(7), dn(0));
    cmpi_b(ENDING_WINS, ram(QUICK_WINS));
    if (!bcc(NE)) {
        moveq(0, 0);
        jmp(absw(static_cast<int16_t>(ENDING_SEQUENCE)));
        restart_at(ENDING_SEQUENCE);
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(ENDING_SEQUENCE);
    }
    at(0x00B72A);
    jmp(absl(MAP_END));
    restart_at(MAP_END);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(MAP_END);
}

// $00B80A: D0 = 0 (Z set) when the armies in play (control 1 or 2) share no alliance bit, that
// is form two sides or more; D0 = 1 (Z clear) for one side or none.
void army_survivors_check()
{
    moveq(-1, 6);
    lea(ram(ARMY_RECORDS), 6);
    moveq(0, 7);
    do {
        at(0x00B812);
        btst(imm(7), disp(6, army::CONTROL));
        if (bcc(NE))
            goto next;
        tst_b(disp(6, army::CONTROL));
        if (bcc(EQ))
            goto next;
        and_b(disp(6, army::ALLIANCE), dn(6));
        if (!bcc(NE)) {
            moveq(0, 0);
            KIT_RTS();
        }
    next:
        at(0x00B82A);
        lea(disp(6, army::SIZE), 6);
        addq_w(1, dn(7));
        cmpi_b(ARMY_COUNT, dn(7));
    } while (bcc(NE));
    moveq(1, 0);
    KIT_RTS();
}

// $00B83A: A0 = a MapCells byte. D0 = 0 (Z set): no site, a site that cannot be taken or one of
// the current army; 2: a site of nobody; 1: a site of army D6.b, Z set when allied.
void cell_owner_check()
{
    moveq(0, 6);
    move_b(ind(0), dn(6));
    lea(absl(TERRAIN_SITE_TABLE), 6);
    move_b(index(6, 0, xd_w(6)), dn(6));
    tst_b(dn(6));
    if (bcc(EQ))
        goto not_takeable;
    move_w(dn(6), dn(5));
    andi_b(0xF0, dn(5));
    andi_b(0x0F, dn(6));
    cmpi_b(0xC0, dn(5));
    if (bcc(EQ))
        goto not_takeable;
    cmpi_b(0xD0, dn(5));
    if (bcc(EQ))
        goto not_takeable;
    cmpi_b(0xF0, dn(5));
    if (bcc(EQ))
        goto not_takeable;
    cmpi_b(OWNER_NOBODY, dn(6));
    if (!bcc(NE)) {
        moveq(2, 0);
        KIT_RTS();
    }
    at(0x00B872);
    cmp_b(ram(CURRENT_ARMY_NUMBER), 6);
    if (bcc(EQ))
        goto not_takeable;
    moveq(1, 0);
    movea_l(ram(CURRENT_ARMY), 6);
    move_b(disp(6, army::ALLIANCE), dn(5));
    not_b(dn(5));
    btst(dn(6), dn(5));
    KIT_RTS();
not_takeable:
    at(0x00B888);
    moveq(0, 0);
    KIT_RTS();
}
