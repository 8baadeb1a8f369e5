// The system program's display, colour, sound and frame helpers, its art loaders, the clearing
// of its RAM areas and the bring-up of the link device.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"

using namespace kit;

namespace {
constexpr uint32_t Z80_BUS = 0xA11100;
constexpr uint32_t ART_DECOMP = 0x0FA3A6;
constexpr uint32_t LINK_DRIVER = 0x0FD80E;

// A loader: the VRAM write command, the stream in A0, then the decompressor by JMP.
void art_loader(uint32_t command, uint32_t stream)
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(command), absl(0xC00004));
    lea(absl(stream), 0);
    jmp(absl(ART_DECOMP));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(ART_DECOMP);
}
} // namespace

// $0FA234: the first sprite entry cleared in RAM and VRAM.
void sysprog_hide_sprites()
{
    clr_l(absl(0xFF0400));
    move_l(imm(0x58000003), absl(0xC00004));
    move_l(imm(0), absl(0xC00000));
    KIT_RTS();
}

// $0FA2C6: D6 + 1 rows of D7 + 1 words from A6 to VRAM; D5 the first row's command.
void sysprog_write_rect_vram()
{
    lea(absl(0xC00000), 5);
    move_l(imm(0x00800000), dn(3));
    do {
        at(0x0FA2D2);
        move_l(dn(5), disp(5, 4));
        move_w(dn(7), dn(2));
        do {
            at(0x0FA2D8);
            move_w(postinc(6), ind(5));
        } while (dbf(2));
        add_l(dn(3), dn(5));
    } while (dbf(6));
    KIT_RTS();
}

// $0FA2E6: display enable on in the register-1 shadow, then the shadow to the VDP.
void sysprog_display_on()
{
    KORV_TAKE_STACK_DROP();
    bset(imm(6), absl(0xFF0031));
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA30A);
}

// $0FA2F0: colour 0 black in CRAM, display enable off, then the shadow to the VDP.
void sysprog_display_off()
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0xC0000000), absl(0xC00004));
    move_w(imm(0), absl(0xC00000));
    bclr(imm(6), absl(0xFF0031));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA30A);
}

// $0FA30A: the register-1 shadow to the control port.
void sysprog_write_vdp_reg1()
{
    move_w(absl(0xFF0030), absl(0xC00004));
    KIT_RTS();
}

// $0FA316: a colour list (byte offset, count - 1, words) into the colour buffer, the upload
// asked for first.
void sysprog_load_colours()
{
    bset(imm(0), absw(static_cast<int16_t>(0xC412)));
    move_l(an(3), predec(7));
    moveq(0, 7);
    move_b(postinc(6), dn(7));
    lea(absl(0xFF0300), 3);
    adda_w(dn(7), 3);
    move_b(postinc(6), dn(7));
    do {
        at(0x0FA32C);
        move_w(postinc(6), postinc(3));
    } while (dbf(7));
    movea_l(postinc(7), 3);
    KIT_RTS();
}

// $0FA5BC: D7.b to the sound driver's request byte under a Z80 bus request, no wait.
void sysprog_sound_request()
{
    move_from_sr(predec(7));
    ori_sr(0x0700);
    move_w(imm(0x0100), absl(Z80_BUS));
    move_b(dn(7), absl(0xA01C0A));
    move_w(imm(0), absl(Z80_BUS));
    move_to_sr(postinc(7));
    KIT_RTS();
}

// $0FA73C: asks the V-blank service for the copies and waits until it has run; D0 = 3.
void sysprog_wait_vint()
{
    moveq(3, 0);
    ori_sr(0x0700);
    move_b(dn(0), absw(static_cast<int16_t>(0xC410)));
    scc(T, absw(static_cast<int16_t>(0xCDA0)));
    scc(T, absl(0xFF0120));
    ori_sr(0x0700);
    tst_b(absl(0xFF0050));
    if (!bcc(PL))
        bset(imm(6), absl(0xFF0050));
    at(0x0FA764);
    andi_sr(0xF8FF);
    for (;;) {
        at(0x0FA768);
        tst_b(absw(static_cast<int16_t>(0xC410)));
        if (!bcc(NE))
            break;
        korv_idle_poll_yield();
    }
    KIT_RTS();
}

void sysprog_load_font() // $0FA7A0: the one-cell font at VRAM $6400, its base word $A2F9
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0x64000001), absl(0xC00004));
    move_w(imm(0xA2F9), absw(static_cast<int16_t>(0xC40A)));
    lea(absl(0x0F7800), 0);
    jmp(absl(ART_DECOMP));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(ART_DECOMP);
}
void sysprog_load_art_2000() { art_loader(0x60000000, 0x0F7B1A); } // $0FA7BC
void sysprog_load_art_3000() { art_loader(0x70000000, 0x0F8B50); } // $0FA7D2

// $0FAA68: the three loaders, then the art at VRAM $6000.
void sysprog_load_art()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FAA68, bsr_w, 0x0FA7A0);
    KIT_CALL(0x0FAA6C, bsr_w, 0x0FA7BC);
    KIT_CALL(0x0FAA70, bsr_w, 0x0FA7D2);
    move_l(imm(0x60000001), absl(0xC00004));
    lea(absl(0x0F93D2), 0);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(ART_DECOMP);
}

// $0FA822: the plane buffers and the object area, $FF8000-$FFBFFF.
void sysprog_clear_plane_buffers()
{
    lea(absw(static_cast<int16_t>(0x8000)), 6);
    moveq(0, 6);
    move_w(imm(0x0FFF), dn(7));
    do {
        at(0x0FA82C);
        move_l(dn(6), postinc(6));
    } while (dbf(7));
    KIT_RTS();
}

// $0FAA52: the link flags and mode, then $FFC500-$FFC6FF.
void sysprog_clear_link_area()
{
    clr_w(absl(0xFF0050));
    lea(absl(0xFFC500), 0);
    moveq(127, 7);
    do {
        at(0x0FAA60);
        clr_l(postinc(0));
    } while (dbf(7));
    KIT_RTS();
}

// $0FA9C6: the device initialised and set up, the link context opened unstarted (D0 = -1).
void sysprog_link_init()
{
    KORV_TAKE_STACK_DROP();
    move_b(imm(0x80), absl(0xFF0050));
    moveq(0, 0);
    KIT_CALL(0x0FA9D0, jsr(EA_ABSL), LINK_DRIVER);
    moveq(4, 0);
    moveq(1, 1);
    KIT_CALL(0x0FA9DA, jsr(EA_ABSL), LINK_DRIVER);
    moveq(8, 0);
    moveq(1, 1);
    KIT_CALL(0x0FA9E4, jsr(EA_ABSL), LINK_DRIVER);
    move_w(imm(1), absw(static_cast<int16_t>(0xFF1C)));
    move_b(imm(0x80), absl(0xFF0050));
    lea(absw(static_cast<int16_t>(0xC600)), 5);
    moveq(-1, 0);
    jmp(absl(0x0FF25E));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FF25E);
}
