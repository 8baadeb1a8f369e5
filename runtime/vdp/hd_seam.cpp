// Seam: no-op HD frame job calls until the HD frame jobs are implemented.
#include "runtime/vdp/hd_seam.h"

bool hd_recording = false;

void hd_job_begin_line(const VdpState&, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, bool, bool) {}
void hd_job_line_plane_b(bool, unsigned, unsigned) {}
void hd_job_add_span(unsigned, unsigned, unsigned, uint32_t, unsigned, bool, unsigned, bool, uint8_t) {}
void hd_job_add_operator(unsigned, unsigned) {}
void hd_job_commit_line() {}
void hd_job_capture_palette(unsigned, const uint32_t*) {}
