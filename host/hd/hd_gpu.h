#pragma once
// OpenGL HD renderer: draws a published HD frame job (runtime/hd/hd_job.h) with one fragment
// shader into a render-target texture of the job's size times the internal scale. Needs SDL's
// "opengl" renderer (OpenGL 3.0, GLSL 1.30); entry points come from SDL_GL_GetProcAddress.
//
// Runner use, on the thread that owns the renderer (the slots come from hd_jobs_init(true) at
// start-up, the HD frame from hd_frame_init):
//     HdGpu* gpu = hd_gpu_init(renderer, presentation_texture);   // null: print
//         "[HD_GPU] unavailable; native presentation retained\n" and present natively
//     hd_gpu_set_scale(gpu, internal_scale);                      // 1-64 (GENESIS_INTERNAL_SCALE)
//     each frame: if (HdJob* job = hd_job_acquire(w, h)) {
//                     SDL_Texture* t = hd_gpu_draw_frame(gpu, &job->body, lut_or_null);
//                     ... SDL_RenderCopy(renderer, t ? t : presentation_texture, ...); present ...
//                     hd_job_release(job);
//                 }
//     hd_gpu_shutdown(gpu);                                       // before the renderer goes
// Environment: GENESIS_HD_VERIFY_AT (frame number to compare with the CPU reference),
// GENESIS_HD_CAPTURE (PNG of that frame), GENESIS_HD_TIMINGS (CSV of GPU timings at shutdown).
#include <SDL.h>

#include <cstdint>

#include "runtime/hd/hd_job.h"

struct HdGpu;

HdGpu* hd_gpu_init(SDL_Renderer* renderer, SDL_Texture* presentation);
void hd_gpu_set_scale(HdGpu* gpu, unsigned scale);
// The target texture holding the drawn job, or null (present the native frame). `lut` is the
// 512-entry colour-model table or null.
SDL_Texture* hd_gpu_draw_frame(HdGpu* gpu, const HdJobBody* job, const uint32_t* lut);
void hd_gpu_shutdown(HdGpu* gpu);

// Checks a job body before it is uploaded.
bool hd_gpu_validate_job(const HdJobBody& job);

// Halves both sides (rounding up) until they fit `max_texture` and 512 MiB of ARGB.
void hd_gpu_fit_target(unsigned& width, unsigned& height, unsigned max_texture);

// Verification results of the last compared frame (for tests): mismatching pixels, or -1 when
// no frame was compared.
long long hd_gpu_last_mismatches(const HdGpu* gpu);
