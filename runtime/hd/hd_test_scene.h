#pragma once
// Random VDP states for the HD tests.
#include <cstring>
#include <random>

#include "runtime/vdp/line_table.h"
#include "runtime/vdp/vdp_test_scene.h"
#include "runtime/vdp/vdp.h"

using HdRandomScene = VdpRandomScene;

// The ARGB line table of a VDP state's CRAM.
inline void hd_test_load_table(const VdpState& v)
{
    for (unsigned i = 0; i < 64; ++i)
        vdp_cram_changed(nullptr, i, v.cram[i], 0);
    argb_line_table[192] = 0xFF000000u;
}

inline unsigned hd_test_frame_height(const VdpState& v)
{
    const unsigned lines = (v.regs[1] & 0x08) ? 240 : 224;
    return (v.regs[12] & 6) == 6 ? lines * 2 : lines;
}
