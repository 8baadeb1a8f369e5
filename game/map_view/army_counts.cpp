// Free unit slots of an army, the daily income of its sites and two status-message stubs.
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;

// $0125EE: A5 := the current ArmyRecord, A6 := its first UnitRecord; on into
// count_free_unit_slots.
void count_current_army_free_slots()
{
    movea_l(ram(CURRENT_ARMY), 5);
    movea_l(disp(5, army::FIRST_UNIT), 6);
    KIT_TAIL(0x0125F6);
}

// $0125F6: D0 := the army's slots holding $FF in +0; $FFCD42 := the first of them.
void count_free_unit_slots()
{
    moveq(0, 0);
    moveq(0, 7);
    move_b(disp(5, army::SLOT_COUNT), dn(7));
    // An army of no slots has none free (the loop counter would wrap).
    if ((m68k_regs.d[7] & 0xFF) == 0)
        KIT_RTS();
    subq_w(1, dn(7));
    do {
        kit::at(0x012600);
        move_b(ind(6), dn(6));
        cmpi_b(0xFF, dn(6));
        if (bcc(NE))
            continue;
        addq_w(1, dn(0));
        cmpi_w(1, dn(0));
        if (bcc(NE))
            continue;
        move_l(an(6), absl(FIRST_FREE_SLOT));
    } while ((kit::at(0x012616), lea(disp(6, 24), 6), dbf(7)));
    KIT_RTS();
}

// $00F6BC: D0 := the sum of the SiteValues bytes of the sites held by army $FFCC17.
// Ends at $00F6FE, 10 bytes before $00F708: nothing more of it is known, and no choice of forms
// for these steps spans the rest.
void army_site_income()
{
    moveq(0, 0);
    lea(absw(static_cast<int16_t>(MAP_CELLS & 0xFFFF)), 0);
    lea(absl(TERRAIN_SITE_TABLE), 4);
    lea(absw(static_cast<int16_t>(SITE_VALUES & 0xFFFF)), 5);
    move_b(ram(CURRENT_ARMY_NUMBER), dn(4));
    move_b(dn(4), dn(5));
    addi_b(0x80, dn(4));
    addi_b(0xA0, dn(5));
    move_w(imm(4095), dn(7));
    uint32_t cells = kit::here();
    const uint32_t next = cells + 26;
    do {
        kit::at(cells);
        moveq(0, 6);
        move_b(postinc(0), dn(6));
        if (bcc(MI))
            continue;
        move_b(index(4, 0, xd_w(6)), dn(6));
        if (bcc(EQ))
            continue;
        moveq(0, 2);
        move_b(postinc(5), dn(2));
        cmp_b(dn(4), 6);
        if (!bcc(EQ)) {
            cmp_b(dn(5), 6);
            if (bcc(NE))
                continue;
        }
        kit::at(next - 2);
        add_l(dn(2), dn(0));
    } while ((kit::at(next), dbf(7)));
    KIT_RTS();
}

// $0126B4: shows the text at $0EF92E (sound D0), then the status panel frame.
void msg_0EF92E()
{
    lea(absl(0x0EF92E), 0);
    KIT_CALL(0x0126BA, bsr_w, 0x00D1BC);
    jmp(absl(0x00A0EE));
    KIT_TAIL(0x00A0EE);
}

// $0126C4: shows the text at $0EFA77 (sound D0) even while a computer army plays unseen.
// Its LEA and JMP, both absolute long, end at $0126D0, 2 bytes before clear_visibility_bitmap.
void msg_0EFA77()
{
    lea(absl(0x0EFA77), 0);
    jmp(absl(0x00D1C2));
    KIT_TAIL(0x00D1C2);
}
