/*
 * Draws a frame from a job on the GPU, through the OpenGL context of an SDL renderer, with a
 * fragment shader resolving the layers at the scaled size. hd_gpu_init builds the program and five
 * integer textures. hd_gpu_draw_frame then validates a job, sizes the target, uploads what differs
 * from CPU shadow copies, draws one triangle and returns the target. HdGpu carries the shadows,
 * last drawn serial and counters between calls. SDL's GL state is saved before the uploads and
 * restored after the draw, and an upload or draw failure sets fallen_back, which makes later draws
 * return null.
 */
#include "host/hd/hd_gpu.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/present/present.h"
#include "platform/held_folder.h"

namespace {

// Each entry pairs a function pointer type with the GL name minus its prefix. The list is expanded
// once to declare the members and once to load them, so a new entry needs no other edit. The
// commas inside a type are shielded by its parentheses.
#define HD_GL_REQUIRED(X)                                                                                              \
    X(const GLubyte*(APIENTRY*)(GLenum), GetString)                                                                   \
    X(void(APIENTRY*)(GLenum, GLint*), GetIntegerv)                                                                   \
    X(void(APIENTRY*)(GLenum, GLboolean*), GetBooleanv)                                                               \
    X(GLboolean(APIENTRY*)(GLenum), IsEnabled)                                                                        \
    X(GLenum(APIENTRY*)(), GetError)                                                                                  \
    X(void(APIENTRY*)(GLenum), Enable)                                                                                \
    X(void(APIENTRY*)(GLenum), Disable)                                                                               \
    X(void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei), Viewport)                                                      \
    X(void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei), Scissor)                                                       \
    X(void(APIENTRY*)(GLboolean, GLboolean, GLboolean, GLboolean), ColorMask)                                         \
    X(void(APIENTRY*)(GLenum, GLint), PixelStorei)                                                                    \
    X(void(APIENTRY*)(GLenum), ActiveTexture)                                                                         \
    X(void(APIENTRY*)(GLsizei, GLuint*), GenTextures)                                                                 \
    X(void(APIENTRY*)(GLsizei, const GLuint*), DeleteTextures)                                                        \
    X(void(APIENTRY*)(GLenum, GLuint), BindTexture)                                                                   \
    X(void(APIENTRY*)(GLenum, GLenum, GLint), TexParameteri)                                                          \
    X(void(APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*), TexImage2D)        \
    X(void(APIENTRY*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*), TexSubImage2D)     \
    X(GLuint(APIENTRY*)(GLenum), CreateShader)                                                                        \
    X(void(APIENTRY*)(GLuint, GLsizei, const GLchar* const*, const GLint*), ShaderSource)                             \
    X(void(APIENTRY*)(GLuint), CompileShader)                                                                         \
    X(void(APIENTRY*)(GLuint, GLenum, GLint*), GetShaderiv)                                                           \
    X(void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLchar*), GetShaderInfoLog)                                          \
    X(void(APIENTRY*)(GLuint), DeleteShader)                                                                          \
    X(GLuint(APIENTRY*)(), CreateProgram)                                                                             \
    X(void(APIENTRY*)(GLuint, GLuint), AttachShader)                                                                  \
    X(void(APIENTRY*)(GLuint), LinkProgram)                                                                           \
    X(void(APIENTRY*)(GLuint, GLuint, const GLchar*), BindFragDataLocation)                                           \
    X(void(APIENTRY*)(GLuint, GLenum, GLint*), GetProgramiv)                                                          \
    X(void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLchar*), GetProgramInfoLog)                                         \
    X(void(APIENTRY*)(GLuint), UseProgram)                                                                            \
    X(void(APIENTRY*)(GLuint), DeleteProgram)                                                                         \
    X(GLint(APIENTRY*)(GLuint, const GLchar*), GetUniformLocation)                                                    \
    X(void(APIENTRY*)(GLint, GLint), Uniform1i)                                                                       \
    X(void(APIENTRY*)(GLint, GLint, GLint), Uniform2i)                                                                \
    X(void(APIENTRY*)(GLsizei, GLuint*), GenVertexArrays)                                                             \
    X(void(APIENTRY*)(GLsizei, const GLuint*), DeleteVertexArrays)                                                    \
    X(void(APIENTRY*)(GLuint), BindVertexArray)                                                                       \
    X(void(APIENTRY*)(GLenum, GLuint), BindBuffer)                                                                    \
    X(void(APIENTRY*)(GLenum, GLint, GLsizei), DrawArrays)

// Timer query entry points. These may stay null after loading, so they are called only when
// HdGpu::timestamps is set, which requires the five pointers to be present.
#define HD_GL_OPTIONAL(X)                                                                                              \
    X(void(APIENTRY*)(GLsizei, GLuint*), GenQueries)                                                                  \
    X(void(APIENTRY*)(GLsizei, const GLuint*), DeleteQueries)                                                         \
    X(void(APIENTRY*)(GLuint, GLenum), QueryCounter)                                                                  \
    X(void(APIENTRY*)(GLuint, GLenum, GLint*), GetQueryObjectiv)                                                      \
    X(void(APIENTRY*)(GLuint, GLenum, GLuint64*), GetQueryObjectui64v)

struct GlFunctions {
// The alias is needed because a function pointer type cannot be written in front of a member name;
// load_functions also uses it for its casts.
#define HD_GL_MEMBER(type, name)                                                                                       \
    using name##_fn = type;                                                                                            \
    name##_fn name = nullptr;
    HD_GL_REQUIRED(HD_GL_MEMBER)
    HD_GL_OPTIONAL(HD_GL_MEMBER)
#undef HD_GL_MEMBER
};

// Number of textures the shader samples, and also the number of texture units saved, bound and
// restored around a draw.
constexpr unsigned UNITS = 5;
// Each value is at once an index into HdGpu::tex, a texture unit number and a position in the
// sampler name array of hd_gpu_draw_frame, so the three must be kept in the same order.
enum { ROWS = 0, SPANS = 1, PATTERNS = 2, PALETTES = 3, OPERATORS = 4 };
// Timestamps are read back late so that the CPU does not stall. A frame drawn when g.frames is 11
// uses slot 3 and queries 9 to 11, and that slot is next looked at eight drawn frames later.
constexpr unsigned TIMER_SLOTS = 8;
// Caps the records kept for the timing file; samples beyond it still count in the running totals.
constexpr unsigned TIMING_RECORDS = 4096;

// A texture together with a CPU copy of its texels. Width and height are in texels, components is
// 1 or 4, and shadow holds width * height * components values.
struct Texture {
    GLuint id = 0;
    unsigned width = 0, height = 0, components = 0;
    // Uploads read from here, so a changed value is written to the shadow first and then sent by
    // whole rows.
    std::vector<uint32_t> shadow;
};

// One line of the timing file. It is filled by position in collect_timings, so the order of the
// fields matters.
struct TimingRecord {
    unsigned long long serial, upload_ns, draw_ns, bytes, ticks;
    unsigned scale, width, height;
};

// What is remembered about a timed frame until its three timestamps can be read. hd_gpu_draw_frame
// fills it by position as well.
struct TimerSlot {
    bool pending = false;
    unsigned long long serial = 0, bytes = 0, ticks = 0;
    unsigned scale = 0, width = 0, height = 0;
};

// The GL state that a draw disturbs. SDL's renderer keeps its own idea of this state, so leaving
// it changed would spoil SDL's later drawing.
struct SavedState {
    GLint program, active, vao, unpack_buffer, viewport[4], scissor[4];
    GLboolean mask[4];
    GLboolean enables[8];
    GLint unpack[6];
    GLint textures[UNITS];
};

// Indexes match SavedState::enables. Blending, dithering and sRGB conversion would alter the
// colours written, while the scissor, depth, stencil, cull and discard switches could drop pixels.
constexpr GLenum ENABLES[8] = {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                               GL_CULL_FACE, GL_DITHER, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD};
// Alignment must stay first: save_state sets entry 0 to 1 and entries 1 to 5 to 0.
constexpr GLenum UNPACK[6] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                              GL_UNPACK_SKIP_ROWS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};

// Builds one triangle from the vertex number alone, with no vertex buffer. Vertices 0, 1 and 2
// land at (-1,-1), (3,-1) and (-1,3), which covers the whole viewport without a diagonal seam.
const char* VERTEX_SHADER = R"(#version 130
void main() {
    int id = gl_VertexID;
    vec2 p = vec2(float((id << 1) & 2), float(id & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

// Maps an output pixel to native x and y, picks a palette index, then looks up its colour. A plane
// pixel takes the last span starting at or before x, if it reaches that far. The sprite loop walks
// back from that point, skips masked or zero pixels, and stops once x is more than 7 past a span's
// start, as no span is longer than 8. In nibble, n = 2 shifts by 20 and, when flipped, becomes 5
// and shifts by 8. The priority chain runs before the shade and highlight adjustments, which need
// its inputs.
const char* FRAGMENT_SHADER = R"(#version 130
uniform usampler2D rows_tex;
uniform usampler2D spans_tex;
uniform usampler2D patterns_tex;
uniform usampler2D palettes_tex;
uniform usampler2D operators_tex;
uniform ivec2 native_size;
uniform ivec2 output_size;
out vec4 result;

uvec4 fetch4(usampler2D t, int i) { return texelFetch(t, ivec2(i & 1023, i >> 10), 0); }
uint fetch1(usampler2D t, int i) { return texelFetch(t, ivec2(i & 1023, i >> 10), 0).r; }

uint nibble(uvec4 s, int k) {
    int n = int((s.z >> 8u) & 255u) + k;
    if ((s.z & 65536u) != 0u) n = 7 - n;
    return (fetch1(patterns_tex, int(s.y)) >> uint(28 - 4 * n)) & 15u;
}

// Index one past the last span of [first, first + count) with span x <= x.
int upper(int first, int count, int x) {
    int lo = 0, hi = count;
    for (int i = 0; i < 20 && lo < hi; ++i) {
        int mid = (lo + hi) / 2;
        if (int(fetch4(spans_tex, first + mid).x) <= x) lo = mid + 1; else hi = mid;
    }
    return lo;
}

// Plane pixel: colour | palette << 4 | 0x40 opaque | 0x80 priority.
uint plane(int first, int count, int x) {
    int u = upper(first, count, x);
    if (u == 0) return 0u;
    uvec4 s = fetch4(spans_tex, first + u - 1);
    int k = x - int(s.x);
    if (k >= int(s.z & 255u)) return 0u;
    uint c = nibble(s, k);
    uint prio = (s.w & 256u) != 0u ? 128u : 0u;
    return prio | (c != 0u ? (64u | ((s.w & 240u) + c)) : 0u);
}

void main() {
    ivec2 f = ivec2(gl_FragCoord.xy);
    int x = f.x * native_size.x / output_size.x;
    int y = f.y * native_size.y / output_size.y;
    uvec4 r0 = fetch4(rows_tex, 5 * y), r1 = fetch4(rows_tex, 5 * y + 1), r2 = fetch4(rows_tex, 5 * y + 2);
    uvec4 r3 = fetch4(rows_tex, 5 * y + 3), r4 = fetch4(rows_tex, 5 * y + 4);
    int lm = int(r0.y), aw = int(r0.z);
    uint c = r1.x;
    if (x >= lm && x < lm + aw) {
        c = r0.w;
        if (r4.y != 0u) {
            uint a = plane(int(r2.z), int(r2.w), x);
            uint b = plane(int(r3.x), int(r3.y), x);
            uint w = fetch1(operators_tex, int(r4.x) + x / 8);
            int bit = x & 7;
            bool dark = ((w >> uint(bit)) & 1u) != 0u, light = ((w >> uint(8 + bit)) & 1u) != 0u;
            bool spr_prio = ((w >> uint(16 + bit)) & 1u) != 0u;
            bool present = false;
            uint s = 0u;
            int sf = int(r3.z), sn = int(r3.w);
            int i = upper(sf, sn, x) - 1;
            for (int n = 0; n < 80 && i >= 0; ++n, --i) {
                uvec4 q = fetch4(spans_tex, sf + i);
                int k = x - int(q.x);
                if (k > 7) break;
                if (k >= int(q.z & 255u) || ((q.w >> uint(16 + k)) & 1u) == 0u) continue;
                uint v = nibble(q, k);
                if (v == 0u) continue;
                s = (q.w & 240u) + v;
                present = true;
                spr_prio = (q.w & 256u) != 0u;
                break;
            }
            bool hi_a = (a & 192u) == 192u, hi_b = (b & 192u) == 192u;
            uint v;
            if (present && spr_prio) v = s;
            else if (hi_a) v = a;
            else if (hi_b) v = b;
            else if (present) v = s;
            else if ((a & 64u) != 0u) v = a;
            else if ((b & 64u) != 0u) v = b;
            else v = r0.w;
            v &= 63u;
            if (r1.y != 0u) {
                bool normal = ((a | b) & 128u) != 0u;
                bool any = present || dark || light;
                bool covered = any && !spr_prio && (hi_a || hi_b);
                if (!any || covered) v = normal ? v : v | 64u;
                else if (dark) v |= 64u;
                else if (light) v = normal ? v | 128u : v;
                else if (!spr_prio && !normal && (s & 15u) != 14u) v |= 64u;
            }
            if (r1.z != 0u && v < 193u && ((uint(x) - r1.w) & r2.x) == 0u) v = (v & 63u) + 64u;
            c = v;
        } 
    }
    uint argb = texelFetch(palettes_tex, ivec2(int(c), int(r2.y)), 0).r;
    result = vec4(float((argb >> 16u) & 255u), float((argb >> 8u) & 255u), float(argb & 255u),
                  float(argb >> 24u)) / 255.0;
}
)";

} // namespace

// State kept for one renderer from hd_gpu_init to hd_gpu_shutdown. The object owns the GL names
// and the target texture, but not the renderer or the context.
struct HdGpu {
    SDL_Renderer* renderer = nullptr;
    // The context the GL names belong to. Drawing is refused, and deletion skipped, when another
    // one is current.
    SDL_GLContext context = nullptr;
    GlFunctions gl;
    GLuint program = 0, vao = 0;
    Texture tex[UNITS];
    GLint max_texture = 0;
    SDL_Texture* target = nullptr;
    // The requested size is scale times the job size; the allocated size may be smaller. Both are
    // kept so that a reduced target is not created again on each frame.
    unsigned req_w = 0, req_h = 0, alloc_w = 0, alloc_h = 0;
    unsigned scale = 1;
    // Never cleared once set, so the caller gets null from then on.
    bool fallen_back = false;
    // False until something has been drawn into the current target. It guards the reuse test,
    // since a serial of 0 alone would not prove that the target has contents.
    bool drawn_any = false;
    uint64_t last_serial = 0;
    bool last_model = false;
    // Copy of the 512 entries used for the last draw. It is meaningful only while last_model is
    // true.
    std::vector<uint32_t> last_lut;
    // One flag per pattern word, so that its first arrival is uploaded whatever value the shadow
    // happens to hold.
    std::vector<uint8_t> pattern_uploaded;
    std::vector<uint32_t> palette_shadow;
    std::vector<uint8_t> palette_uploaded;
    // Scratch flags, one per texture row, shared by the pattern and palette uploads. upload_marked
    // clears each flag as it consumes it, which leaves the array ready for the second use.
    std::vector<uint8_t> dirty_rows;
    bool timestamps = false;
    // Three timestamps per slot: before the uploads, between uploads and draw, and after the draw.
    GLuint queries[TIMER_SLOTS * 3] = {};
    TimerSlot timer[TIMER_SLOTS];
    std::vector<TimingRecord> timings;
    bool timings_wanted = false;
    // The count of drawn frames at which verify compares the output with the reference; -1 turns
    // the check off.
    long long verify_at = -1;
    // Stays -1 until a comparison has completed, which keeps "not checked" apart from zero
    // mismatches.
    long long last_mismatches = -1;
    unsigned long long frames = 0, upload_bytes = 0, source_bytes = 0, job_bytes = 0, gpu_samples = 0,
                       gpu_upload_ns = 0, gpu_draw_ns = 0, cpu_ticks = 0;
    // Reset for each draw and raised by upload_rows, then added to upload_bytes only if the draw
    // succeeds.
    unsigned long long frame_upload_bytes = 0;
};

namespace {

// Looks each entry up by its full GL name. A missing required function ends the loading with
// false, while a missing optional one is simply left null.
bool load_functions(GlFunctions& gl)
{
#define HD_GL_LOAD(type, name)                                                                                         \
    gl.name = reinterpret_cast<GlFunctions::name##_fn>(SDL_GL_GetProcAddress("gl" #name));                                               \
    if (!gl.name)                                                                                                      \
        return false;
    HD_GL_REQUIRED(HD_GL_LOAD)
#undef HD_GL_LOAD
#define HD_GL_LOAD_OPTIONAL(type, name) gl.name = reinterpret_cast<GlFunctions::name##_fn>(SDL_GL_GetProcAddress("gl" #name));
    HD_GL_OPTIONAL(HD_GL_LOAD_OPTIONAL)
#undef HD_GL_LOAD_OPTIONAL
    return true;
}

// Records the state, then sets a neutral one for uploads and drawing. Pair it with restore_state
// on each path, including failures.
void save_state(HdGpu& g, SavedState& s)
{
    auto& gl = g.gl;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpack_buffer);
    gl.GetIntegerv(GL_VIEWPORT, s.viewport);
    gl.GetIntegerv(GL_SCISSOR_BOX, s.scissor);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, s.mask);
    for (unsigned i = 0; i < 8; ++i)
        s.enables[i] = gl.IsEnabled(ENABLES[i]);
    for (unsigned i = 0; i < 6; ++i)
        gl.GetIntegerv(UNPACK[i], &s.unpack[i]);
    // The texture binding is kept per unit, so each unit has to be made active to read it. This is
    // why the active unit was saved beforehand.
    for (unsigned u = 0; u < UNITS; ++u) {
        gl.ActiveTexture(GL_TEXTURE0 + u);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[u]);
    }
    // With a buffer bound here, GL would take the upload pointers as offsets into that buffer
    // instead of CPU addresses.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (unsigned i = 1; i < 6; ++i)
        gl.PixelStorei(UNPACK[i], 0);
    for (GLenum e : ENABLES)
        gl.Disable(e);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void restore_state(HdGpu& g, const SavedState& s)
{
    auto& gl = g.gl;
    // Rebinding the textures moves the active unit, so the saved active unit can only be put back
    // after this loop.
    for (unsigned u = 0; u < UNITS; ++u) {
        gl.ActiveTexture(GL_TEXTURE0 + u);
        gl.BindTexture(GL_TEXTURE_2D, GLuint(s.textures[u]));
    }
    gl.ActiveTexture(GLenum(s.active));
    gl.UseProgram(GLuint(s.program));
    gl.BindVertexArray(GLuint(s.vao));
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(s.unpack_buffer));
    gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    gl.Scissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    gl.ColorMask(s.mask[0], s.mask[1], s.mask[2], s.mask[3]);
    for (unsigned i = 0; i < 8; ++i)
        (s.enables[i] ? gl.Enable : gl.Disable)(ENABLES[i]);
    for (unsigned i = 0; i < 6; ++i)
        gl.PixelStorei(UNPACK[i], s.unpack[i]);
}

// Returns the shader name, or 0 after printing the log and deleting the failed shader. The caller
// deletes a successful one.
GLuint compile(HdGpu& g, GLenum kind, const char* source)
{
    auto& gl = g.gl;
    GLuint sh = gl.CreateShader(kind);
    gl.ShaderSource(sh, 1, &source, nullptr);
    gl.CompileShader(sh);
    GLint ok = 0;
    gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // One byte more than GL may write, and zeroed, so the log is terminated even if GL writes
        // nothing.
        char log[2049] = {};
        gl.GetShaderInfoLog(sh, 2048, nullptr, log);
        std::fprintf(stderr, "[HD_GPU] shader failed: %s\n", log);
        gl.DeleteShader(sh);
        return 0;
    }
    return sh;
}

// The shader reads through usampler2D, which needs unsigned integer formats on both sides of an
// upload: four values per texel for rows and spans, one for the rest.
GLenum internal_format(unsigned components) { return components == 4 ? GL_RGBA32UI : GL_R32UI; }
GLenum pixel_format(unsigned components) { return components == 4 ? GL_RGBA_INTEGER : GL_RED_INTEGER; }

// Makes sure texture `unit` holds `elements` texels of `components` values, `width` wide.
bool texture_ensure(HdGpu& g, unsigned unit, size_t elements, unsigned components, unsigned width)
{
    Texture& t = g.tex[unit];
    if ((components != 1 && components != 4) || width == 0)
        return false;
    // Rounds up to whole rows, then up to a power of two, so a growing job does not reallocate
    // each time. With a width of 1024, 5000 elements need 5 rows and get 8.
    const size_t rows = std::max<size_t>(1, (elements + width - 1) / width);
    size_t height = 1;
    while (height < rows)
        height <<= 1;
    // A texture that is already large enough is kept with its contents; it never shrinks.
    if (t.id && t.width == width && t.components == components && t.height >= height)
        return true;
    // Refuses sizes beyond the driver's limit or above 16777216 values, which is 64 MiB at four
    // bytes each.
    if (width > unsigned(g.max_texture) || height > size_t(g.max_texture) ||
        size_t(width) * height * components > 16777216u)
        return false;
    auto& gl = g.gl;
    if (!t.id)
        gl.GenTextures(1, &t.id);
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, t.id);
    // Integer textures cannot be filtered, and the default minifying filter expects mipmaps.
    // Without nearest filtering the texture would count as incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    try {
        // The texture is created from this zeroed shadow, so the two agree from the start and
        // later comparisons against the shadow are valid.
        t.shadow.assign(size_t(width) * height * components, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format(components)), GLsizei(width), GLsizei(height), 0,
                  pixel_format(components), GL_UNSIGNED_INT, t.shadow.data());
    t.width = width;
    t.height = unsigned(height);
    t.components = components;
    // Reports an error still pending from an earlier GL call as well as one from the allocation.
    return gl.GetError() == GL_NO_ERROR;
}

// Sends whole texture rows from the shadow, so the caller must have updated the shadow already. It
// leaves the texture bound and its unit active.
void upload_rows(HdGpu& g, unsigned unit, unsigned first, unsigned rows)
{
    Texture& t = g.tex[unit];
    g.gl.ActiveTexture(GL_TEXTURE0 + unit);
    g.gl.BindTexture(GL_TEXTURE_2D, t.id);
    g.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(first), GLsizei(t.width), GLsizei(rows), pixel_format(t.components),
                       GL_UNSIGNED_INT, &t.shadow[size_t(first) * t.width * t.components]);
    g.frame_upload_bytes += size_t(rows) * t.width * t.components * 4;
}

// Uploads the texture rows of `values` values that differ from the shadow, in runs.
void upload_changed(HdGpu& g, unsigned unit, const uint32_t* data, size_t values)
{
    Texture& t = g.tex[unit];
    const size_t row_values = size_t(t.width) * t.components;
    // Only rows that hold values are looked at; texels beyond them keep old contents. With zero
    // values there are no rows and nothing is sent.
    const unsigned rows = unsigned((values + row_values - 1) / row_values);
    unsigned run = 0, run_start = 0;
    // The pass at r == rows finds no change and so flushes a run that reaches the last row.
    for (unsigned r = 0; r <= rows; ++r) {
        bool changed = false;
        if (r < rows) {
            // The last row may be partly filled. For 6000 values in rows of 4096, the second row
            // compares and copies 1904.
            const size_t at = r * row_values, n = std::min(row_values, values - at);
            changed = std::memcmp(&t.shadow[at], data + at, n * 4) != 0;
            if (changed)
                std::memcpy(&t.shadow[at], data + at, n * 4);
        }
        if (changed) {
            if (!run)
                run_start = r;
            ++run;
        } else if (run) {
            upload_rows(g, unit, run_start, run);
            run = 0;
        }
    }
}

// Joins neighbouring marked rows into one upload, like upload_changed, but takes its rows from
// dirty_rows instead of comparing data.
void upload_marked(HdGpu& g, unsigned unit)
{
    unsigned run = 0, start = 0;
    // Scans the full texture height, so dirty_rows needs at least that many entries. Its 1024
    // cover the 64 pattern rows and the 1024 palette rows.
    const unsigned rows = g.tex[unit].height;
    for (unsigned r = 0; r <= rows; ++r) {
        const bool marked = r < rows && g.dirty_rows[r];
        if (marked) {
            if (!run)
                start = r;
            ++run;
            g.dirty_rows[r] = 0;
        } else if (run) {
            upload_rows(g, unit, start, run);
            run = 0;
        }
    }
}

// Brings the pattern and palette textures up to date from the job's lists of new entries. Returns
// false for an index out of range, which the caller treats as a failed draw.
bool upload_sources(HdGpu& g, const HdJobBody& job, const uint32_t* lut)
{
    Texture& pt = g.tex[PATTERNS];
    std::fill(g.dirty_rows.begin(), g.dirty_rows.end(), 0);
    for (uint32_t i = 0; i < job.new_pattern_count; ++i) {
        const uint32_t p = job.new_patterns[i];
        if (p >= HD_JOB_PATTERNS)
            return false;
        // An entry listed twice costs nothing more, because the shadow already matches the second
        // time.
        if (!g.pattern_uploaded[p] || pt.shadow[p] != job.patterns[p]) {
            pt.shadow[p] = job.patterns[p];
            g.pattern_uploaded[p] = 1;
            // Pattern words lie 1024 to a row, as the shader's fetch1 expects: word 5000 is in row
            // 4 at column 904.
            g.dirty_rows[p / 1024] = 1;
            g.source_bytes += 4;
        }
    }
    upload_marked(g, PATTERNS);
    Texture& lt = g.tex[PALETTES];
    uint32_t converted[256];
    for (uint32_t i = 0; i < job.new_palette_count; ++i) {
        const uint32_t p = job.new_palettes[i];
        if (p >= HD_JOB_PALETTES)
            return false;
        const uint32_t* src = job.palettes[p];
        // With a lookup table the shadow holds converted colours, so the comparison below is made
        // in the same form the texture has.
        if (lut) {
            colour_model_convert_row(lut, src, converted, 256);
            src = converted;
        }
        // One palette is 256 colours of four bytes, hence 1024 bytes and exactly one texture row.
        if (!g.palette_uploaded[p] || std::memcmp(&lt.shadow[size_t(p) * 256], src, 1024) != 0) {
            std::memcpy(&lt.shadow[size_t(p) * 256], src, 1024);
            g.palette_uploaded[p] = 1;
            g.dirty_rows[p] = 1;
            g.source_bytes += 1024;
        }
    }
    upload_marked(g, PALETTES);
    return true;
}

// Reads a slot's timestamps once they are available; `wait` (at shutdown) blocks for them.
void collect_timings(HdGpu& g, unsigned slot, bool wait)
{
    TimerSlot& t = g.timer[slot];
    if (!t.pending || !g.timestamps)
        return;
    GLint available = 0;
    // Only the last of the three queries is polled. Timestamps complete in the order they were
    // issued, so the earlier two are ready when it is.
    g.gl.GetQueryObjectiv(g.queries[slot * 3 + 2], GL_QUERY_RESULT_AVAILABLE, &available);
    // Without wait the slot stays pending and the CPU moves on. With wait, the reads below block
    // until the GPU is done.
    if (!available && !wait)
        return;
    GLuint64 v[3];
    for (unsigned i = 0; i < 3; ++i)
        g.gl.GetQueryObjectui64v(g.queries[slot * 3 + i], GL_QUERY_RESULT, &v[i]);
    // Cleared before the order check, so a slot with unusable timestamps is free again too.
    t.pending = false;
    // The differences are unsigned, so timestamps that run backwards would turn into huge
    // durations; such a sample is dropped.
    if (!(v[0] <= v[1] && v[1] <= v[2]))
        return;
    g.gpu_upload_ns += v[1] - v[0];
    g.gpu_draw_ns += v[2] - v[1];
    ++g.gpu_samples;
    if (g.timings_wanted && g.timings.size() < TIMING_RECORDS)
        g.timings.push_back({t.serial, v[1] - v[0], v[2] - v[1], t.bytes, t.ticks, t.scale, t.width, t.height});
}

// Keeps the current target if the requested size is unchanged, otherwise replaces it. On failure
// the old target and sizes stay as they were, and the caller may try again on the next frame.
bool size_target(HdGpu& g, const HdJobBody& job, unsigned scale)
{
    const unsigned rw = scale * job.width, rh = scale * job.height;
    if (g.target && rw == g.req_w && rh == g.req_h)
        return true;
    unsigned w = rw, h = rh;
    hd_gpu_fit_target(w, h, unsigned(g.max_texture));
    SDL_Texture* t = nullptr;
    // Halves both sides until creation succeeds, giving up only when 1x1 fails as well.
    for (;;) {
        t = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, int(w), int(h));
        if (t || (w == 1 && h == 1))
            break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    if (!t)
        return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    if (g.target)
        SDL_DestroyTexture(g.target);
    g.target = t;
    // Compares against the requested size next time, so these must be stored even when w and h
    // were reduced.
    g.req_w = rw, g.req_h = rh, g.alloc_w = w, g.alloc_h = h;
    g.last_serial = 0;
    // A new target has no picture, so the next draw must not be skipped even for an unchanged
    // serial.
    g.drawn_any = false;
    std::fprintf(stderr, "[HD_GPU] target requested=%ux%u allocated=%ux%u scale=%u bytes=%llu admitted=%s\n", rw, rh,
                 w, h, scale, (unsigned long long)w * h * 4, w == rw && h == rh ? "full" : "reduced");
    return true;
}

// Compares the target with a CPU composition of the same job on one chosen frame. The outcome is
// only reported and stored; it does not change what the draw returns.
void verify(HdGpu& g, const HdJobBody& job, const uint32_t* lut)
{
    if (g.verify_at < 0 || (long long)g.frames != g.verify_at)
        return;
    std::vector<uint32_t> ref, back;
    bool ok = true;
    try {
        ref.resize(size_t(job.width) * job.height);
        back.resize(size_t(g.alloc_w) * g.alloc_h);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && hd_job_reference_compose(job, ref.data(), job.width);
    if (ok) {
        // The readback works on the current render target, so the target is selected for it and
        // the previous one put back before success is judged.
        SDL_Texture* previous = SDL_GetRenderTarget(g.renderer);
        ok = SDL_SetRenderTarget(g.renderer, g.target) == 0 &&
             SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, back.data(), int(g.alloc_w * 4)) == 0;
        SDL_SetRenderTarget(g.renderer, previous);
    }
    if (!ok) {
        std::fprintf(stderr, "[HD_VERIFY] failed to obtain qualification readback\n");
        return;
    }
    unsigned long long mismatches = 0;
    unsigned fx = 0, fy = 0;
    uint32_t expected = 0, actual = 0;
    for (unsigned y = 0; y < g.alloc_h; ++y)
        for (unsigned x = 0; x < g.alloc_w; ++x) {
            uint32_t want = ref[size_t(y * job.height / g.alloc_h) * job.width + x * job.width / g.alloc_w];
            // The shader received converted palettes, so the reference colour needs the same
            // conversion.
            if (lut)
                colour_model_convert_row(lut, &want, &want, 1);
            const uint32_t got = back[size_t(y) * g.alloc_w + x];
            // The counter is raised for each mismatch, but the position and colours are kept for
            // the first one only.
            if (got != want && mismatches++ == 0)
                fx = x, fy = y, expected = want, actual = got;
        }
    g.last_mismatches = (long long)mismatches;
    std::fprintf(stderr,
                 "[HD_VERIFY] frame=%llu serial=%llu output=%ux%u pixels=%llu mismatches=%llu first=%u,%u "
                 "expected=%08x actual=%08x\n",
                 g.frames, (unsigned long long)job.serial, g.alloc_w, g.alloc_h,
                 (unsigned long long)g.alloc_w * g.alloc_h, mismatches, fx, fy, expected, actual);
    // The picture is written whether or not there were mismatches, and only on the verified frame.
    if (const char* cap = std::getenv("GENESIS_HD_CAPTURE"); cap && *cap)
        png_write_rgb(cap, back.data(), g.alloc_w, g.alloc_h, g.alloc_w);
}

} // namespace

// Halves both sides, rounding up, until each fits max_texture and the four-byte pixels fit in 512
// MiB. With a limit of 16384, 20480x14336 becomes 10240x7168. Rounding up keeps each side at 1 or
// more.
void hd_gpu_fit_target(unsigned& w, unsigned& h, unsigned max_texture)
{
    while ((w > max_texture || h > max_texture || uint64_t(w) * h * 4 > (512ull << 20)) && (w > 1 || h > 1)) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

// Checks the sizes and indexes in a job before it is used. Uploads and shader fetches follow these
// values without further tests, so a new index in the job format needs a check here.
bool hd_gpu_validate_job(const HdJobBody& job)
{
    if (!job.valid || job.width < 1 || job.width > 512 || job.height < 1 || job.height > HD_JOB_LINES ||
        job.committed_lines != job.height || job.spans_used > HD_JOB_SPANS || job.new_pattern_count > HD_JOB_PATTERNS ||
        job.new_palette_count > HD_JOB_PALETTES)
        return false;
    for (unsigned y = 0; y < job.height; ++y) {
        const uint32_t* w = job.lines[y];
        // The margin is tested before it is subtracted, so width minus margin cannot wrap. At
        // width 320 with a margin of 8, the active width may be 312 at most.
        if (w[HD_LINE_WIDTH] != job.width || w[HD_LINE_LEFT_MARGIN] > job.width ||
            w[HD_LINE_ACTIVE_WIDTH] > job.width - w[HD_LINE_LEFT_MARGIN] || w[HD_LINE_PALETTE] >= HD_JOB_PALETTES ||
            w[HD_LINE_BACKDROP] > 255 || w[HD_LINE_MARGIN_COLOUR] > 255 ||
            uint64_t(w[HD_LINE_OPERATORS]) + (job.width + 7) / 8 > HD_JOB_LINES * HD_JOB_OPERATOR_WORDS)
            return false;
        // The line holds three pairs of first span and count, one after another: two planes and
        // the sprites. The sum is made in 64 bits so that large values cannot wrap back into
        // range.
        for (unsigned l = 0; l < 3; ++l)
            if (uint64_t(w[HD_LINE_A_FIRST + 2 * l]) + w[HD_LINE_A_FIRST + 2 * l + 1] > job.spans_used)
                return false;
    }
    for (uint32_t i = 0; i < job.spans_used; ++i) {
        const HdSpan& s = job.spans[i];
        // The low byte of shape is the length and the next byte the first pixel used. Keeping
        // their sum within 8 holds the shader's pixel number inside one 32-bit pattern word.
        const unsigned len = s.shape & 0xFF, first = (s.shape >> 8) & 0xFF;
        if (len < 1 || len > 8 || first + len > 8 || s.pattern >= HD_JOB_PATTERNS || uint64_t(s.x) + len > job.width ||
            (s.paint & 0xFF) > 240)
            return false;
    }
    return true;
}

// Returns null if the renderer or its GL lacks something needed. The renderer's context must be
// current, as the functions are loaded and the objects created in it.
HdGpu* hd_gpu_init(SDL_Renderer* renderer, SDL_Texture* presentation)
{
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0 ||
        !(info.flags & SDL_RENDERER_TARGETTEXTURE))
        return nullptr;
    // A trial only: the texture is bound and released at once, and a renderer that cannot do this
    // is turned down.
    if (presentation) {
        if (SDL_GL_BindTexture(presentation, nullptr, nullptr) != 0)
            return nullptr;
        SDL_GL_UnbindTexture(presentation);
    }
    auto* g = new (std::nothrow) HdGpu;
    if (!g)
        return nullptr;
    g->renderer = renderer;
    // For failures before any GL object exists, when deleting the struct is enough. Later failures
    // go through hd_gpu_shutdown instead.
    auto fail = [&]() -> HdGpu* {
        delete g;
        return nullptr;
    };
    if (!load_functions(g->gl))
        return fail();
    g->context = SDL_GL_GetCurrentContext();
    auto& gl = g->gl;
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    int major = 0, minor = 0;
    // GLSL 1.30 needs OpenGL 3.0. An OpenGL ES version string starts with text rather than a
    // number, so the scan fails and it is turned down as well.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3)
        return fail();
    GLint units = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &g->max_texture);
    gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The wide textures have 1024 texels per row, and the shader samples five textures at once.
    if (g->max_texture < 1024 || units <= 4)
        return fail();
    SavedState saved;
    save_state(*g, saved);
    bool ok = false;
    const GLuint vs = compile(*g, GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = vs ? compile(*g, GL_FRAGMENT_SHADER, FRAGMENT_SHADER) : 0;
    if (vs && fs) {
        g->program = gl.CreateProgram();
        gl.AttachShader(g->program, vs);
        gl.AttachShader(g->program, fs);
        // The output binding takes effect at link time, so it has to come before LinkProgram.
        gl.BindFragDataLocation(g->program, 0, "result");
        gl.LinkProgram(g->program);
        GLint linked = 0;
        gl.GetProgramiv(g->program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[2049] = {};
            gl.GetProgramInfoLog(g->program, 2048, nullptr, log);
            std::fprintf(stderr, "[HD_GPU] link failed: %s\n", log);
        } else {
            try {
                g->pattern_uploaded.assign(HD_JOB_PATTERNS, 0);
                g->palette_uploaded.assign(HD_JOB_PALETTES, 0);
                g->dirty_rows.assign(1024, 0);
                // A line takes five texels of four values. The span texture starts with a single
                // row and is the only one that hd_gpu_draw_frame enlarges.
                ok = texture_ensure(*g, ROWS, HD_JOB_LINES * 5, 4, 1024) &&
                     texture_ensure(*g, SPANS, 1024, 4, 1024) && texture_ensure(*g, PATTERNS, 65536, 1, 1024) &&
                     texture_ensure(*g, PALETTES, 256 * 1024, 1, 256) &&
                     texture_ensure(*g, OPERATORS, HD_JOB_LINES * HD_JOB_OPERATOR_WORDS, 1, 1024);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            // Empty, as the vertex shader reads no attributes, but a core profile context refuses
            // to draw without one bound.
            gl.GenVertexArrays(1, &g->vao);
        }
    }
    // The linked program no longer depends on the shader names, so they are deleted on success and
    // failure alike.
    if (vs)
        gl.DeleteShader(vs);
    if (fs)
        gl.DeleteShader(fs);
    // Comes before the result is tested, so SDL gets its state back on failure too.
    restore_state(*g, saved);
    if (!ok) {
        hd_gpu_shutdown(g);
        return nullptr;
    }
    const bool timer_ext = SDL_GL_ExtensionSupported("GL_ARB_timer_query");
    // Timer queries are core from OpenGL 3.3 and an extension before that. The pointers are tested
    // as well, since the optional loading does not report a missing one.
    g->timestamps = (major > 3 || (major == 3 && minor >= 3) || timer_ext) && gl.GenQueries && gl.DeleteQueries &&
                    gl.QueryCounter && gl.GetQueryObjectiv && gl.GetQueryObjectui64v;
    if (g->timestamps)
        gl.GenQueries(GLsizei(TIMER_SLOTS * 3), g->queries);
    if (const char* t = std::getenv("GENESIS_HD_TIMINGS"); t) {
        // Reserving the full cap now means push_back does not allocate while frames are being
        // drawn.
        g->timings_wanted = true;
        g->timings.reserve(TIMING_RECORDS);
    }
    if (const char* v = std::getenv("GENESIS_HD_VERIFY_AT"); v && *v) {
        char* end = nullptr;
        const long long n = std::strtoll(v, &end, 10);
        // Accepts only a plain decimal number. The check on the first character rules out the
        // leading spaces and signs that strtoll would take.
        if (*end == '\0' && n >= 0 && v[0] >= '0' && v[0] <= '9')
            g->verify_at = n;
    }
    std::fprintf(stderr, "[HD_GPU] backend=opengl version=%s max_texture=%u timestamps=%d\n", version,
                 unsigned(g->max_texture), g->timestamps ? 1 : 0);
    return g;
}

// Takes effect at the next draw, where size_target sees the new size. The value is not checked
// here; outside 1 to 64 the draw returns null without falling back for good.
void hd_gpu_set_scale(HdGpu* gpu, unsigned scale)
{
    if (gpu)
        gpu->scale = scale;
}

long long hd_gpu_last_mismatches(const HdGpu* gpu) { return gpu ? gpu->last_mismatches : -1; }

// Returns a texture owned by the HdGpu, valid until it is resized or shut down, or null if there
// is no picture to use. A null caused by a bad job or scale is not permanent, while one that sets
// fallen_back is.
SDL_Texture* hd_gpu_draw_frame(HdGpu* gpu, const HdJobBody* job, const uint32_t* lut)
{
    if (!gpu || gpu->fallen_back || gpu->scale < 1 || gpu->scale > 64 || !job || !hd_gpu_validate_job(*job))
        return nullptr;
    HdGpu& g = *gpu;
    if (SDL_GL_GetCurrentContext() != g.context) {
        std::fprintf(stderr, "[HD_GPU] context changed; native fallback\n");
        g.fallen_back = true;
        return nullptr;
    }
    // Must precede the reuse test, since a new target clears drawn_any and so forces a draw.
    if (!size_target(g, *job, g.scale))
        return nullptr;
    const bool model = lut != nullptr;
    // The same job with the same colours is already in the target. The table is compared by
    // content, and last_lut is read only if the last draw had a table too, so it holds 512 entries
    // by then.
    if (g.drawn_any && job->serial == g.last_serial && model == g.last_model &&
        (!model || std::memcmp(g.last_lut.data(), lut, 512 * 4) == 0))
        return g.target;
    const uint64_t start = SDL_GetPerformanceCounter();
    SDL_Texture* previous = SDL_GetRenderTarget(g.renderer);
    if (SDL_SetRenderTarget(g.renderer, g.target) != 0) {
        g.fallen_back = true;
        return nullptr;
    }
    // SDL batches its drawing, so queued commands are sent before raw GL calls change the state
    // they rely on.
    SDL_RenderFlush(g.renderer);
    auto& gl = g.gl;
    const unsigned slot = unsigned(g.frames % TIMER_SLOTS);
    // Tries to empty the slot this frame would use. If its old results are still not ready, the
    // slot is left alone and this frame goes untimed.
    collect_timings(g, slot, false);
    SavedState saved;
    save_state(g, saved);
    const bool timed = g.timestamps && !g.timer[slot].pending;
    if (timed)
        gl.QueryCounter(g.queries[slot * 3], GL_TIMESTAMP);
    g.frame_upload_bytes = 0;
    // Growing the texture zeroes its shadow, so this has to happen before upload_changed compares
    // spans against it.
    bool ok = texture_ensure(g, SPANS, std::max<uint32_t>(job->spans_used, 1), 4, 1024);
    if (ok) {
        upload_changed(g, ROWS, &job->lines[0][0], size_t(job->height) * HD_JOB_LINE_WORDS);
        upload_changed(g, SPANS, &job->spans[0].x, size_t(job->spans_used) * 4);
        upload_changed(g, OPERATORS, job->operators, size_t(job->height) * HD_JOB_OPERATOR_WORDS);
        // Taken before upload_sources, so job_bytes counts only rows, spans and operators, while
        // upload_bytes also includes patterns and palettes.
        g.job_bytes += g.frame_upload_bytes;
        ok = upload_sources(g, *job, lut);
    }
    if (ok) {
        gl.UseProgram(g.program);
        gl.BindVertexArray(g.vao);
        static const char* const samplers[UNITS] = {"rows_tex", "spans_tex", "patterns_tex", "palettes_tex",
                                                    "operators_tex"};
        for (unsigned u = 0; u < UNITS; ++u) {
            gl.ActiveTexture(GL_TEXTURE0 + u);
            gl.BindTexture(GL_TEXTURE_2D, g.tex[u].id);
            gl.Uniform1i(gl.GetUniformLocation(g.program, samplers[u]), GLint(u));
        }
        gl.Uniform2i(gl.GetUniformLocation(g.program, "native_size"), GLint(job->width), GLint(job->height));
        // The allocated size, not the requested one, so a reduced target still shows the whole
        // picture.
        gl.Uniform2i(gl.GetUniformLocation(g.program, "output_size"), GLint(g.alloc_w), GLint(g.alloc_h));
        gl.Viewport(0, 0, GLsizei(g.alloc_w), GLsizei(g.alloc_h));
        if (timed)
            gl.QueryCounter(g.queries[slot * 3 + 1], GL_TIMESTAMP);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        if (timed)
            gl.QueryCounter(g.queries[slot * 3 + 2], GL_TIMESTAMP);
        if (const GLenum err = gl.GetError(); err != GL_NO_ERROR) {
            std::fprintf(stderr, "[HD_GPU] draw error=0x%x; native fallback\n", unsigned(err));
            ok = false;
        }
    }
    // Runs whether or not the uploads and draw worked, and before SDL is asked to change its
    // render target.
    restore_state(g, saved);
    const bool restored = SDL_SetRenderTarget(g.renderer, previous) == 0;
    const uint64_t ticks = SDL_GetPerformanceCounter() - start;
    g.cpu_ticks += ticks;
    if (!ok || !restored) {
        g.fallen_back = true;
        return nullptr;
    }
    // Recorded only after success, so a failed draw is never taken for a reusable picture.
    g.last_serial = job->serial;
    g.last_model = model;
    if (model)
        g.last_lut.assign(lut, lut + 512);
    g.drawn_any = true;
    ++g.frames;
    g.upload_bytes += g.frame_upload_bytes;
    // Marks the slot pending now that its three queries have been issued. The slot number came
    // from the frame count before it was raised above.
    if (timed)
        g.timer[slot] = {true, job->serial, g.frame_upload_bytes, ticks, g.scale, g.alloc_w, g.alloc_h};
    // Uses SDL calls, so it comes after the GL state is restored, and it compares its frame number
    // with the raised count.
    verify(g, *job, lut);
    return g.target;
}

// Accepts null and a partly built object from a failed init. Call it before the renderer is
// destroyed, since the target texture belongs to that renderer.
void hd_gpu_shutdown(HdGpu* gpu)
{
    if (!gpu)
        return;
    HdGpu& g = *gpu;
    // GL names mean something only in their own context. If another is current, deleting them
    // could hit unrelated objects, so they are left alone.
    if (SDL_GL_GetCurrentContext() == g.context && g.gl.DeleteTextures) {
        // Waits for outstanding results while the queries still exist, so that the last frames
        // reach the file and totals below.
        for (unsigned s = 0; s < TIMER_SLOTS; ++s)
            collect_timings(g, s, true);
        if (g.timestamps)
            g.gl.DeleteQueries(GLsizei(TIMER_SLOTS * 3), g.queries);
        for (Texture& t : g.tex)
            if (t.id)
                g.gl.DeleteTextures(1, &t.id);
        if (g.vao)
            g.gl.DeleteVertexArrays(1, &g.vao);
        if (g.program)
            g.gl.DeleteProgram(g.program);
    }
    // The path is read again here. Setting the variable to an empty string at init enables
    // recording, but no file is written.
    if (const char* path = std::getenv("GENESIS_HD_TIMINGS"); path && *path && g.timings_wanted) {
        if (FILE* f = held_fopen(path, "w")) {
            std::fprintf(f, "frame,scale,width,height,gpu_upload_ns,gpu_draw_ns,upload_bytes,cpu_prepare_ticks\n");
            for (const TimingRecord& r : g.timings)
                std::fprintf(f, "%llu,%u,%u,%u,%llu,%llu,%llu,%llu\n", r.serial, r.scale, r.width, r.height,
                             r.upload_ns, r.draw_ns, r.bytes, r.ticks);
            std::fclose(f);
        }
    }
    // A program exists only if both shaders compiled, so an init that failed before that prints no
    // summary.
    if (g.program)
        std::fprintf(stderr,
                     "[HD_GPU] frames=%llu upload_bytes=%llu source_bytes=%llu job_bytes=%llu gpu_samples=%llu "
                     "gpu_upload_ns=%llu gpu_draw_ns=%llu cpu_ticks=%llu target=%ux%u bytes=%llu\n",
                     g.frames, g.upload_bytes, g.source_bytes, g.job_bytes, g.gpu_samples, g.gpu_upload_ns,
                     g.gpu_draw_ns, g.cpu_ticks, g.alloc_w, g.alloc_h, (unsigned long long)g.alloc_w * g.alloc_h * 4);
    if (g.target)
        SDL_DestroyTexture(g.target);
    delete gpu;
}
