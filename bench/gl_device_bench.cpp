// The OpenGL device against plain OpenGL drawing the same lit, textured triangles into a 1024 x 768
// target in the same run: 1,000 draws of 100 triangles with no state change, 1,000 draws of 100
// triangles with a new world matrix before each, and one draw of 100,000 triangles. Each iteration
// ends with glFinish. After the runs the ratio plain time / device time of each case is printed (1.0:
// the device costs nothing over plain OpenGL), from the medians of interleaved repetitions, and
// both sides' pixels of one frame are compared. Runs headless (SDL_VIDEODRIVER=offscreen).
//
// Plain OpenGL here is what a hand-written renderer would do: one program with the same lighting
// (one directional light, a material), the same texture and depth test, and per draw only the draw
// call (and the world and normal matrices when they change).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/plain_gl.h"
#include "bench/ratio_reporter.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/matrix_product.h"

namespace {

// Three pairs of benchmarks time the same drawing through the device and through plain OpenGL. The
// two scenes are function statics, built and warmed up by the first case that asks for them, and
// take their vertices, texels and matrices from the same helpers so that their pictures can be
// compared. Each case selects its vertex buffer, then hands its draws to time_and_check, which
// times them and records one frame's pixels. A scene outlives its cases, so a case that changes
// the world matrix puts the identity back. Finally main pairs the results by benchmark name, and
// its exit code tells whether the pixels agreed.
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kDraws = 1000;
// Both counts are even because grid builds whole quads. 1,000 small draws of 100 triangles come to
// the same 100,000 triangles as the one large draw.
constexpr uint32_t kSmallTriangles = 100, kLargeTriangles = 100000;
constexpr int kMatrices = 64;

// Eight floats without padding, 32 bytes: position at 0, normal at 12, texture coordinates at 24.
// The order has to agree with kFvf and with the attribute offsets that PlainScene sets.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// `count` triangles in a grid of quads over the rectangle (x0, y0)-(x1, y1) of clip space, facing -z
// with normals leaning so lighting varies. The grids keep inside the screen: a draw with vertices
// outside takes the software rasteriser's slower clipping path for the whole draw.
std::vector<Vertex> grid(uint32_t count, float x0, float y0, float x1, float y1) {
  // Two triangles make a quad, so an odd count would come out one triangle short.
  const uint32_t quads = count / 2;
  // About twice as many columns as rows. 100 triangles give 50 quads in 10 columns and 5 rows;
  // 100,000 give 50,000 quads in 316 columns and 159 rows, the last row holding only 72.
  uint32_t columns = static_cast<uint32_t>(std::sqrt(double(quads) * 2.0));
  // With fewer than two triangles there are no quads and the root is 0; one column keeps the
  // divisions below defined, and the result is an empty mesh.
  if (columns == 0) columns = 1;
  const uint32_t rows = (quads + columns - 1) / columns;
  std::vector<Vertex> v;
  v.reserve(size_t(count) * 3);
  for (uint32_t q = 0; q < quads; ++q) {
    const uint32_t cx = q % columns, cy = q / columns;
    const float ax = x0 + (x1 - x0) * cx / columns, bx = x0 + (x1 - x0) * (cx + 1) / columns;
    const float ay = y0 + (y1 - y0) * cy / rows, by = y0 + (y1 - y0) * (cy + 1) / rows;
    // The lean runs from -0.4 at the first column or row to just under 0.4 at the last. The four
    // corners of a quad share one normal, so lighting changes from quad to quad and not within
    // one.
    const float nx = (float(cx) / columns - 0.5f) * 0.8f, ny = (float(cy) / rows - 0.5f) * 0.8f;
    const float u0 = float(cx) / columns, u1 = float(cx + 1) / columns;
    const float v0 = float(cy) / rows, v1 = float(cy + 1) / rows;
    const Vertex a{ax, ay, 0.5f, nx, ny, -1, u0, v0}, b{bx, ay, 0.5f, nx, ny, -1, u1, v0},
        c{ax, by, 0.5f, nx, ny, -1, u0, v1}, d{bx, by, 0.5f, nx, ny, -1, u1, v1};
    // Both triangles share the diagonal b-c and wind the same way.
    v.insert(v.end(), {a, b, c, b, d, c});
  }
  return v;
}

// Squares of 8 x 8 texels: bit 3 of x ^ y is set where exactly one coordinate lies in an odd
// square, so (8, 0) is light while (0, 0) and (8, 8) are dark. Each word is 0xAARRGGBB with full
// alpha.
std::vector<uint32_t> checker() {
  std::vector<uint32_t> t(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) t[y * 64 + x] = ((x ^ y) & 8) ? 0xFFE0C080u : 0xFF406080u;
  return t;
}

// World matrices the draws step through: small turns and moves about the screen.
std::vector<GpuMatrix> world_matrices() {
  std::vector<GpuMatrix> m(kMatrices);
  for (int i = 0; i < kMatrices; ++i) {
    // For i = 10 the turn is 0.5 radians, the scale 0.92 and the move (-0.02, -0.03). The scale
    // touches only x and y, so depth stays at 0.5, and the small mesh stays well inside the screen
    // with all 64 matrices.
    const float a = 0.05f * i, s = 0.9f + 0.002f * i;
    m[i] = GpuMatrix::identity();
    m[i].m[0][0] = std::cos(a) * s;
    m[i].m[0][1] = std::sin(a) * s;
    m[i].m[1][0] = -std::sin(a) * s;
    m[i].m[1][1] = std::cos(a) * s;
    // The move sits in the fourth row, as for row vectors. OpenGL reads the same 16 floats column
    // by column, so the plain side uploads them without transposing.
    m[i].m[3][0] = 0.01f * (i % 8) - 0.04f;
    m[i].m[3][1] = 0.01f * (i / 8) - 0.04f;
  }
  return m;
}

// The inverse transpose of the upper 3 x 3 of `m`, as the device computes for normals.
void normal_matrix(const GpuMatrix& m, float out[9]) {
  const auto& a = m.m;
  // These are the cofactors, row by row. Divided by the determinant they already form the inverse
  // transpose, so no separate transposing step is needed. A turn with scale s in x and y comes out
  // as the turn divided by s, with 1 left for z.
  float c[9] = {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
                a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
                a[0][0] * a[1][1] - a[0][1] * a[1][0]};
  const float det = a[0][0] * c[0] + a[0][1] * c[1] + a[0][2] * c[2];
  // A singular matrix has no inverse; a factor of 1 then passes the bare cofactors on instead of
  // dividing by zero.
  const float k = det != 0.0f ? 1.0f / det : 1.0f;
  for (int i = 0; i < 9; ++i) out[i] = c[i] * k;
}

// Built on the first call and shared by both scenes, so both draw identical vertices. It covers
// about 51 x 38 pixels, which keeps the cost of filling low beside the cost of the draw calls.
const std::vector<Vertex>& small_mesh() {
  static const std::vector<Vertex> v = grid(kSmallTriangles, -0.05f, -0.05f, 0.05f, 0.05f);
  return v;
}
const std::vector<Vertex>& large_mesh() {
  static const std::vector<Vertex> v = grid(kLargeTriangles, -0.95f, -0.95f, 0.95f, 0.95f);
  return v;
}

// ---- through the device ------------------------------------------------------------------------

struct DeviceScene {
  GpuDirect3D* d3d = nullptr;
  GpuDevice* device = nullptr;
  GpuVertexBuffer* small = nullptr;
  GpuVertexBuffer* large = nullptr;
  bool ok = false;

  // Creates a vertex buffer holding all of `v`, or answers null when creation fails; the
  // constructor turns a null into ok = false. The caller owns the reference, which the destructor
  // releases.
  GpuVertexBuffer* buffer(const std::vector<Vertex>& v) {
    GpuVertexBuffer* vb = nullptr;
    const auto bytes = static_cast<uint32_t>(v.size() * sizeof(Vertex));
    if (device->create_vertex_buffer(bytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb) != D3D_OK)
      return nullptr;
    uint8_t* data = nullptr;
    vb->lock(0, 0, &data, 0);
    std::memcpy(data, v.data(), bytes);
    vb->unlock();
    return vb;
  }

  // Returns early when a step fails, leaving ok false and the later pointers null, which the
  // destructor allows for. The backend is selected before the first object is created.
  DeviceScene() {
    gpu_select_backend(GpuBackend::opengl);
    d3d = gpu_create_direct3d();
    if (!d3d) return;
    GpuPresentParams p;
    p.back_buffer_width = kWidth;
    p.back_buffer_height = kHeight;
    p.back_buffer_format = D3DFMT_X8R8G8B8;
    p.back_buffer_count = 1;
    p.swap_effect = D3DSWAPEFFECT_DISCARD;
    p.enable_auto_depth_stencil = 1;
    p.auto_depth_stencil_format = D3DFMT_D24S8;
    if (d3d->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) !=
        D3D_OK)
      return;
    // The plain side never enables culling, so it is switched off here too. The ambient level
    // 0x20, the white material and the light below likewise reappear as uniforms in PlainScene.
    device->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    device->set_render_state(D3DRS_AMBIENT, 0xFF202020);
    GpuMaterial m;
    m.diffuse = m.ambient = {1, 1, 1, 1};
    device->set_material(&m);
    GpuLight l;
    l.type = D3DLIGHT_DIRECTIONAL;
    l.diffuse = {0.9f, 0.9f, 0.9f, 1};
    // The light travels towards +z and the normals point to -z, so the mesh is lit from the front.
    // An unleaned normal gets 1 / sqrt(1.13), about 0.94, of the diffuse light.
    l.direction = {0.3f, -0.2f, 1};
    device->set_light(0, &l);
    device->light_enable(0, 1);
    GpuTexture* t = nullptr;
    device->create_texture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    GpuLockedRect r;
    t->lock_rect(0, &r, nullptr, 0);
    const std::vector<uint32_t> texels = checker();
    // Copied row by row because the locked pitch may be larger than the 256 bytes of 64 texels.
    for (int y = 0; y < 64; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &texels[y * 64], 256);
    t->unlock_rect(0);
    device->set_texture(0, t);
    // Gives up the creator's reference; the texture lives on through the device's binding, as with
    // SetTexture in Direct3D.
    t->release();
    device->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->set_texture_stage_state(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    small = buffer(small_mesh());
    large = buffer(large_mesh());
    // In the manner of Direct3D 8, a vertex format given in place of a shader handle selects
    // fixed-function processing, which kPlainVertex and kPlainFragment reproduce by hand.
    device->set_vertex_shader(kFvf);
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ok = small && large;
    if (!ok) return;
    // The program is built, the driver has compiled its variants and grown its buffers for both
    // workloads before the timing starts (the software rasteriser is slow at first otherwise).
    for (int round = 0; round < 3; ++round) {
      device->set_stream_source(0, small, sizeof(Vertex));
      for (int i = 0; i < kDraws; ++i) device->draw_primitive(D3DPT_TRIANGLELIST, 0, kSmallTriangles);
      device->set_stream_source(0, large, sizeof(Vertex));
      device->draw_primitive(D3DPT_TRIANGLELIST, 0, kLargeTriangles);
      // Waits for the round to complete, so that no warm-up work is left over for the first timed
      // iteration.
      glFinish();
    }
  }
  // Children go before their parents: the buffers, then the device, then the object that created
  // it. The null checks cover a constructor that returned early.
  ~DeviceScene() {
    if (small) small->release();
    if (large) large->release();
    if (device) device->release();
    if (d3d) d3d->release();
  }
};

DeviceScene& device_scene() {
  static DeviceScene scene;
  return scene;
}

// ---- plain OpenGL ------------------------------------------------------------------------------

const char* const kPlainVertex = R"(#version 450 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_world, u_view, u_proj;
uniform mat3 u_normal;
uniform vec4 u_light_dir, u_light_diffuse, u_ambient, u_mat_diffuse, u_mat_ambient;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  vec4 eye = u_view * (u_world * vec4(a_pos, 1.0));
  gl_Position = u_proj * eye;
  vec3 n = u_normal * a_normal;
  float ndl = max(dot(n, -normalize(u_light_dir.xyz)), 0.0);
  v_colour = vec4(clamp(u_mat_ambient.rgb * u_ambient.rgb + u_mat_diffuse.rgb * ndl * u_light_diffuse.rgb, 0.0, 1.0),
                  u_mat_diffuse.a);
  v_uv = a_uv;
}
)";

// Only the colour is multiplied by the lighting; alpha comes from the texture alone, which is also
// the default of Direct3D's first texture stage.
const char* const kPlainFragment = R"(#version 450 core
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D u_tex;
layout(location = 0) out vec4 colour;
void main() {
  vec4 t = texture(u_tex, v_uv);
  colour = vec4(t.rgb * v_colour.rgb, t.a);
}
)";

// The constructor leaves the program, texture, target and vertex array bound, so a timed draw
// needs no state calls of its own. ok becomes true only at the end, after every step has gone
// through.
struct PlainScene {
  PlainGl gl;
  GLuint program = 0, vao = 0, small = 0, large = 0, texture = 0;
  // Kept because the world and normal matrices are the only uniforms changed after set-up.
  GLint world = -1, normal = -1;
  bool ok = false;

  static GLuint buffer(const std::vector<Vertex>& v) {
    GLuint b = 0;
    glCreateBuffers(1, &b);
    glNamedBufferData(b, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
    return b;
  }

  PlainScene() {
    if (!gl.open()) return;
    program = PlainGl::link(kPlainVertex, kPlainFragment);
    if (!program) return;
    glUseProgram(program);
    auto loc = [&](const char* n) { return glGetUniformLocation(program, n); };
    const GpuMatrix id = GpuMatrix::identity();
    float n9[9];
    normal_matrix(id, n9);
    glUniformMatrix4fv(loc("u_world"), 1, GL_FALSE, &id.m[0][0]);
    glUniformMatrix4fv(loc("u_view"), 1, GL_FALSE, &id.m[0][0]);
    glUniformMatrix4fv(loc("u_proj"), 1, GL_FALSE, &id.m[0][0]);
    glUniformMatrix3fv(loc("u_normal"), 1, GL_FALSE, n9);
    // These values repeat the light, ambient colour and material of DeviceScene. Changing them on
    // one side only changes that side's picture and upsets the pixel comparison.
    glUniform4f(loc("u_light_dir"), 0.3f, -0.2f, 1, 0);
    glUniform4f(loc("u_light_diffuse"), 0.9f, 0.9f, 0.9f, 1);
    glUniform4f(loc("u_ambient"), 0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1);
    glUniform4f(loc("u_mat_diffuse"), 1, 1, 1, 1);
    glUniform4f(loc("u_mat_ambient"), 1, 1, 1, 1);
    glUniform1i(loc("u_tex"), 0);
    world = loc("u_world");
    normal = loc("u_normal");
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 64, 64);
    const std::vector<uint32_t> texels = checker();
    // This format and type read each 32-bit word as 0xAARRGGBB, so 0xFFE0C080 becomes red E0,
    // green C0, blue 80, the same as the device's A8R8G8B8 texture.
    glTextureSubImage2D(texture, 0, 0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTextureUnit(0, texture);
    gl.bind_target(kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    // The repeated draws lie at the same depth and the target is not cleared between them.
    // OpenGL's default GL_LESS would reject them after the first and leave far less work to time.
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    small = buffer(small_mesh());
    large = buffer(large_mesh());
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glEnableVertexArrayAttrib(vao, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glEnableVertexArrayAttrib(vao, 2);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vao, 1, 3, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 24);
    // All three attributes read from binding 0, which lets use() switch meshes with a single call.
    for (GLuint a = 0; a < 3; ++a) glVertexArrayAttribBinding(vao, a, 0);
    // Warmed up as the device is.
    for (int round = 0; round < 3; ++round) {
      use(small);
      for (int i = 0; i < kDraws; ++i) glDrawArrays(GL_TRIANGLES, 0, kSmallTriangles * 3);
      use(large);
      glDrawArrays(GL_TRIANGLES, 0, kLargeTriangles * 3);
      glFinish();
    }
    // OpenGL keeps an error flag until it is read, so this one check covers the set-up calls
    // above, warm-up included.
    ok = glGetError() == GL_NO_ERROR;
  }

  void make_current() const { gl.make_current(); }
  void use(GLuint vb) { glVertexArrayVertexBuffer(vao, 0, vb, 0, sizeof(Vertex)); }
};

PlainScene& plain_scene() {
  static PlainScene scene;
  return scene;
}

// ---- the cases ---------------------------------------------------------------------------------

// Times `draws` (each iteration ends with glFinish), then draws them once more on a cleared target
// and counts that frame's pixels: both sides of a case must draw the same picture.
template <class Clear, class Draws>
void time_and_check(benchmark::State& state, Clear clear, Draws draws, int64_t items) {
  // Nothing is cleared between iterations: the clear stays out of the measured time, and each
  // iteration draws over the last one's picture.
  for (auto _ : state) {
    draws();
    glFinish();
  }
  clear();
  draws();
  glFinish();
  report_frame_pixels(state, read_frame_pixels(int(kWidth), int(kHeight)));
  // An item is a draw in the 1,000-draw cases and a triangle in the single-draw case, so the
  // reported rates are comparable only within a pair.
  state.SetItemsProcessed(state.iterations() * items);
}

void clear_device(DeviceScene& s) {
  s.device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

void clear_plain() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void BM_Device_1000Draws(benchmark::State& state) {
  DeviceScene& s = device_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL device");
  s.device->set_stream_source(0, s.small, sizeof(Vertex));
  time_and_check(
      state, [&] { clear_device(s); },
      [&] {
        for (int i = 0; i < kDraws; ++i) s.device->draw_primitive(D3DPT_TRIANGLELIST, 0, kSmallTriangles);
      },
      kDraws);
}

void BM_Plain_1000Draws(benchmark::State& state) {
  PlainScene& s = plain_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL context");
  // The device scene has a context of its own and cases of both sides alternate, so this context
  // must be current before use() makes its first OpenGL call.
  s.make_current();
  s.use(s.small);
  time_and_check(
      state, clear_plain,
      [&] {
        for (int i = 0; i < kDraws; ++i) glDrawArrays(GL_TRIANGLES, 0, kSmallTriangles * 3);
      },
      kDraws);
}

void BM_Device_1000DrawsNewWorld(benchmark::State& state) {
  DeviceScene& s = device_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL device");
  // Built before the timing starts, so the loop pays for setting the matrices but not for their
  // sines and cosines.
  const std::vector<GpuMatrix> worlds = world_matrices();
  s.device->set_stream_source(0, s.small, sizeof(Vertex));
  time_and_check(
      state, [&] { clear_device(s); },
      [&] {
        for (int i = 0; i < kDraws; ++i) {
          s.device->set_transform(D3DTS_WORLD, &worlds[i % kMatrices]);
          s.device->draw_primitive(D3DPT_TRIANGLELIST, 0, kSmallTriangles);
        }
      },
      kDraws);
  // Without this the shared scene would keep the last matrix, worlds[999 % 64] = worlds[39], and
  // later device cases would draw a different picture from the plain side.
  const GpuMatrix id = GpuMatrix::identity();
  s.device->set_transform(D3DTS_WORLD, &id);
}

void BM_Plain_1000DrawsNewWorld(benchmark::State& state) {
  PlainScene& s = plain_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL context");
  const std::vector<GpuMatrix> worlds = world_matrices();
  const GpuMatrix view = GpuMatrix::identity();
  s.make_current();
  s.use(s.small);
  time_and_check(
      state, clear_plain,
      [&] {
        for (int i = 0; i < kDraws; ++i) {
          const GpuMatrix& w = worlds[i % kMatrices];
          float n9[9];
          // The view is the identity, but the product is still worked out for each draw, so the
          // plain side bears the cost of a renderer that derives its normal matrix from world and
          // view.
          normal_matrix(matrix_product(w, view), n9);
          glUniformMatrix4fv(s.world, 1, GL_FALSE, &w.m[0][0]);
          glUniformMatrix3fv(s.normal, 1, GL_FALSE, n9);
          glDrawArrays(GL_TRIANGLES, 0, kSmallTriangles * 3);
        }
      },
      kDraws);
  const GpuMatrix id = GpuMatrix::identity();
  float n9[9];
  normal_matrix(id, n9);
  glUniformMatrix4fv(s.world, 1, GL_FALSE, &id.m[0][0]);
  glUniformMatrix3fv(s.normal, 1, GL_FALSE, n9);
}

void BM_Device_OneDrawOf100000(benchmark::State& state) {
  DeviceScene& s = device_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL device");
  s.device->set_stream_source(0, s.large, sizeof(Vertex));
  time_and_check(
      state, [&] { clear_device(s); },
      [&] { s.device->draw_primitive(D3DPT_TRIANGLELIST, 0, kLargeTriangles); }, kLargeTriangles);
}

void BM_Plain_OneDrawOf100000(benchmark::State& state) {
  PlainScene& s = plain_scene();
  if (!s.ok) return state.SkipWithError("no OpenGL context");
  s.make_current();
  s.use(s.large);
  time_and_check(
      state, clear_plain, [&] { glDrawArrays(GL_TRIANGLES, 0, kLargeTriangles * 3); }, kLargeTriangles);
}

// main builds these names from a prefix and a case name, so renaming a function means changing the
// list there as well.
BENCHMARK(BM_Device_1000Draws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_1000Draws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Device_1000DrawsNewWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_1000DrawsNewWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Device_OneDrawOf100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_OneDrawOf100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value already in the environment, so a caller can choose another video
  // driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::vector<char*> args = bench_arguments(argc, argv, 9);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool same = true;
  for (const std::string name : {"1000Draws", "1000DrawsNewWorld", "OneDrawOf100000"}) {
    reporter.print_ratio(name, "BM_Plain_" + name, "BM_Device_" + name);
    // The comparison stands before `&& same` so that it still runs, and reports, after an earlier
    // case has differed.
    same = reporter.same_pixels(name, "BM_Plain_" + name, "BM_Device_" + name, 0.01, 2.0) && same;
  }
  benchmark::Shutdown();
  return same ? 0 : 1;
}
