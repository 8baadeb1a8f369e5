// Fog of war: the VisibilityBitmap of what the current army sees, built from its units and
// sites, and its expansion into the fog bytes and the units' hidden bits.
#include "game/map_view/map_view_ram.h"
#include "game/map_view/map_view_routines.h"

using namespace kit;
using namespace map_view_ram;

// $0126D2: VisibilityBitmap := 0.
void clear_visibility_bitmap()
{
    lea(absl(VISIBILITY_BITMAP), 6);
    move_w(imm(255), dn(7));
    do {
        kit::at(0x0126DC);
        clr_w(postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $0126E4: fog bytes ($FF seen, $00 hidden) and the units' hidden bits from the bitmap, or
// everything seen when fog does not apply.
void apply_visibility_map()
{
    KIT_CALL(0x0126E4, jsr(EA_ABSL), 0x0128FE);
    if (!bcc(NE)) {
        lea(absl(CELL_FLAGS), 6);
        move_w(imm(0x07FF), dn(7));
        moveq(-1, 0);
        do {
            kit::at(0x0126F8);
            move_w(dn(0), postinc(6));
        } while (dbf(7));
        bra();
    } else {
        kit::at(0x012700);
        lea(absl(VISIBILITY_BITMAP), 5);
        lea(absl(CELL_FLAGS), 6);
        move_w(imm(511), dn(7));
        do {
            kit::at(0x012710);
            move_b(postinc(5), dn(0));
            moveq(7, 6);
            do {
                kit::at(0x012714);
                lsr_b(1, 0);
                scc(CS, postinc(6));
            } while (dbf(6));
        } while (dbf(7));
    }
    kit::at(0x012720);
    lea(absw(static_cast<int16_t>(UNIT_RECORDS & 0xFFFF)), 0);
    move_w(imm(255), dn(7));
    KIT_CALL(0x012728, jsr(EA_ABSL), 0x0128FE);
    if (bcc(EQ)) {
        do {
            kit::at(0x012766);
            bclr(imm(7), disp(0, unit::FLAGS));
            lea(disp(0, 24), 0);
        } while (dbf(7));
        KIT_RTS();
    }
    lea(absl(VISIBILITY_BITMAP), 5);
    do {
        kit::at(0x012736);
        moveq(0, 5);
        move_b(ind(0), dn(5));
        lsl_w(3, 5);
        move_b(disp(0, unit::COLUMN), dn(0));
        moveq(63, 6);
        and_b(dn(0), dn(6));
        lsr_b(3, 6);
        add_w(dn(6), dn(5));
        // A free slot's row ($FE, $FF) reads past the bitmap, at $FF47F0-$FF47FF: still work RAM.
        btst(dn(0), index(5, 0, xd_w(5)));
        if (!bcc(EQ)) {
            bclr(imm(7), disp(0, unit::FLAGS));
            bra();
        } else {
            kit::at(0x012756);
            bset(imm(7), disp(0, unit::FLAGS));
        }
        kit::at(0x01275C);
        lea(disp(0, 24), 0);
    } while (dbf(7));
    KIT_RTS();
}

// $012776: adds to the bitmap the sight of the sites and units of the armies in the current
// army's alliance mask.
void build_visibility_bitmap()
{
    lea(absl(MAP_CELLS), 3);
    lea(absl(TERRAIN_SITE_TABLE), 4);
    moveq(0, 7);
    do {
        kit::at(0x012784);
        moveq(0, 0);
        move_b(postinc(3), dn(0));
        andi_b(0x7F, dn(0));
        move_b(index(4, 0, xd_w(0)), dn(0));
        if (bcc(EQ))
            continue;
        andi_b(0x0F, dn(0));
        cmpi_b(8, dn(0));
        if (bcc(EQ))
            continue;
        movea_l(absl(CURRENT_ARMY), 6);
        btst(dn(0), disp(6, army::ALLIANCE));
        if (bcc(EQ))
            continue;
        moveq(1, 0);
        move_w(dn(7), dn(1));
        andi_w(63, dn(1));
        move_w(dn(7), dn(2));
        lsr_w(6, 2);
        KIT_CALL(0x0127B4, bsr_w, 0x01284C);
    } while ((kit::at(0x0127B8), addq_w(1, dn(7)), cmpi_w(4096, dn(7)), bcc(CS)));
    lea(absl(UNIT_RECORDS), 3);
    move_w(imm(255), dn(7));
    do {
        kit::at(0x0127CA);
        movea_l(absl(CURRENT_ARMY), 6);
        move_b(disp(3, unit::ARMY), dn(0));
        btst(dn(0), disp(6, army::ALLIANCE));
        if (bcc(EQ))
            continue;
        btst(imm(4), disp(3, unit::STATUS));
        if (bcc(NE))
            continue;
        move_b(ind(3), dn(2));
        move_b(disp(3, unit::COLUMN), dn(1));
        moveq(0, 0);
        move_w(disp(3, unit::TYPE), dn(0));
        mulu(imm(34), 0);
        addi_l(unit_type::TABLE, dn(0));
        move_l(dn(0), absl(CURRENT_UNIT_TYPE));
        KIT_CALL(0x0127FE, bsr_s, 0x01280A);
    } while ((kit::at(0x012800), lea(disp(3, 24), 3), dbf(7)));
    KIT_RTS();
}

// $01280A: D0 := the sight radius of the type at $FFCD10 under the weather; on into
// mark_cells_in_range for (D2 row, D1 column).
void mark_unit_visibility()
{
    movea_l(ram(CURRENT_UNIT_TYPE), 5);
    moveq(0, 0);
    move_b(disp(5, unit_type::STRENGTH_SIGHT), dn(0));
    lsr_b(4, 0);
    tst_b(ram(WEATHER_SHOWN));
    if (!bcc(EQ)) {
        btst(imm(1), disp(5, unit_type::FLAG_BITS));
        if (!bcc(EQ))
            moveq(1, 0);
    }
    kit::at(0x012826);
    move_b(disp(5, unit_type::KIND), dn(3));
    cmpi_b(37, dn(3));
    if (!bcc(CS)) {
        cmpi_b(41, dn(3));
        if (!bcc(HI)) {
            move_b(ram(WEATHER_SHOWN), dn(3));
            cmpi_b(3, dn(3));
            bool short_sight = bcc(EQ);
            if (!short_sight) {
                cmpi_b(5, dn(3));
                short_sight = !bcc(NE);
            }
            if (short_sight) {
                kit::at(0x012846);
                moveq(1, 0);
            }
        }
    }
    kit::at(0x012848);
    bra_w();
    KIT_TAIL(0x01284C);
}

// $01284C: marks the centre (D2 row, D1 column) and every ring from radius D0 down to 1.
void mark_cells_in_range()
{
    andi_w(0xFF, dn(1));
    andi_w(0xFF, dn(2));
    add_w(dn(1), dn(1));
    btst(imm(0), dn(2));
    if (!bcc(EQ))
        addq_w(1, dn(1));
    kit::at(0x01285E);
    moveq(0, 3);
    moveq(0, 4);
    KIT_CALL(0x012862, bsr_w, 0x0128C6);
    for (;;) {
        kit::at(0x012866);
        tst_w(dn(0));
        if (bcc(EQ)) {
            kit::at(0x01287C);
            KIT_RTS();
        }
        move_w(dn(0), predec(7));
        lea(absl(0x0128C6), 0);
        KIT_CALL(0x012872, bsr_w, 0x01287E);
        move_w(postinc(7), dn(0));
        subq_w(1, dn(0));
        bra();
    }
}

// $01287E: calls the routine at A0 with D3/D4 = the doubled-column and row offsets of every
// cell of the ring of radius D0, in the ring's fixed order. On an even radius the last pass of
// the second loop has D3 = 0, so the cells straight above and below the centre come twice.
void walk_cell_ring()
{
#define visit(site) KIT_CALL_COMPUTED(site, jsr(EA_IND), areg(0))
    // (d, k), (-d, k), (d, -k), (-d, -k), leaving D3 and D4 as they were.
#define visit_four(site)                                                                        \
    do {                                                                                        \
        visit(site);                                                                            \
        neg_w(dn(3));                                                                           \
        visit((site) + 4);                                                                      \
        neg_w(dn(3));                                                                           \
        neg_w(dn(4));                                                                           \
        visit((site) + 10);                                                                     \
        neg_w(dn(3));                                                                           \
        visit((site) + 14);                                                                     \
        neg_w(dn(3));                                                                           \
        neg_w(dn(4));                                                                           \
    } while (0)
    move_w(dn(0), dn(3));
    add_w(dn(3), dn(3));
    moveq(0, 4);
    visit(0x012884);
    neg_w(dn(3));
    visit(0x012888);
    neg_w(dn(3));
    do {
        kit::at(0x01288C);
        subq_w(1, dn(3));
        addq_w(1, dn(4));
        visit_four(0x012890);
        cmp_w(dn(3), 4);
    } while (bcc(LT));
    for (;;) {
        kit::at(0x0128A8);
        subq_w(2, dn(3));
        if (bcc_w(MI)) {
            kit::at(0x0128C4);
            KIT_RTS();
        }
        visit_four(0x0128AE);
        bra();
    }
#undef visit_four
#undef visit
}

// $0128C6: sets the bitmap bit of the cell at (D1 + D3) / 2, D2 + D4 when it lies inside the
// map bounds (maxima exclusive).
void mark_visible_cell()
{
    constexpr uint32_t done = 0x0128FC;
    move_w(dn(1), dn(5));
    add_w(dn(3), dn(5));
    lsr_w(1, 5);
    move_w(dn(2), dn(6));
    add_w(dn(4), dn(6));
    // The bounds are compared as bytes; a column or row past 255 (a free slot's row $FE or $FF
    // plus the radius) would wrap into the map, so whole values past 255 are outside.
    const bool past = (m68k_regs.d[5] & 0xFFFF) > 0xFF || (m68k_regs.d[6] & 0xFFFF) > 0xFF;
    lea(ram(BOUND_COLUMN_MIN), 1);
    static constexpr struct { int16_t offset; int reg; Cond out; } kTests[4] = {
        {0, 5, CS}, {BOUND_COLUMN_MAX - BOUND_COLUMN_MIN, 5, CC}, {BOUND_ROW_MIN - BOUND_COLUMN_MIN, 6, CS},
        {BOUND_ROW_MAX - BOUND_COLUMN_MIN, 6, CC}};
    for (const auto& t : kTests) {
        cmp_b(t.offset == 0 ? ind(1) : disp(1, t.offset), t.reg);
        if (bcc(t.out)) {
            kit::at(done);
            KIT_RTS();
        }
    }
    if (past)
        KIT_RTS();
    lsl_w(6, 6);
    add_w(dn(6), dn(5));
    move_w(dn(5), dn(6));
    lsr_w(3, 5);
    lea(absl(VISIBILITY_BITMAP), 1);
    bset(dn(6), index(1, 0, xd_w(5)));
    KIT_RTS();
}

// $0128FE: D0 = 1 (Z clear) when fog applies to the current army under the fog setting,
// else D0 = 0 (Z set).
void fog_applies()
{
    constexpr uint32_t yes = 0x012932, no = 0x012938;
    move_l(an(6), predec(7));
    bool fog = false;
    do {
        tst_b(ram(EDIT_MODE));
        if (bcc(NE))
            break;
        move_b(absl(CPU_TURN_SETTING), dn(0));
        if (bcc(EQ))
            break;
        cmpi_b(1, dn(0));
        if (bcc(EQ)) {
            fog = true;
            break;
        }
        movea_l(absl(CURRENT_ARMY), 6);
        cmpi_b(2, dn(0));
        if (!bcc(EQ)) {
            cmpi_b(2, disp(6, army::CONTROL));
            fog = bcc(EQ);
            if (!fog)
                bra();
        } else {
            kit::at(0x01292A);
            cmpi_b(1, disp(6, army::CONTROL));
            fog = !bcc(NE);
        }
    } while (false);
    if (fog) {
        kit::at(yes);
        moveq(1, 0);
        movea_l(postinc(7), 6);
        KIT_RTS();
    }
    kit::at(no);
    moveq(0, 0);
    movea_l(postinc(7), 6);
    KIT_RTS();
}
