// Linked vertex shaders drawing on the OpenGL backend, read back pixel by pixel: a skinned quad
// placed by two bone matrices, a lit quad against the fixed-function lighting formula, and the
// sky's scattering gradient.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/shader_cache.h"
#include "engine3d/vertex_format.h"
#include "flow/sys.h"
#include "game/config.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/gpu/gpu_options.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000;

struct Rgb {
  float r, g, b;
};

int channel(uint32_t c, int shift) {
  return int((c >> shift) & 255);
}

class ShaderCacheGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    render_device.applied_fog_stage = -1;
    render_device.light_slots = 0;
    dev()->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev()->set_render_state(D3DRS_ZENABLE, 0);
    dev()->set_render_state(D3DRS_LIGHTING, 0);
    use_pixel_space(dev());
    dev()->clear(0, nullptr, D3DCLEAR_TARGET, BLACK, 1.0f, 0);
  }
  void TearDown() override {
    cache.destroy();
    render_device.release();
    leak_check_now();
  }
  static GpuDevice* dev() { return render_device.device; }

  // Draws a triangle list of `count` vertices through the cache's shader for the key.
  void draw(uint8_t format, uint32_t flags, const std::vector<uint8_t>& vertices, uint32_t count,
            void (*extra_constants)() = nullptr) {
    ShaderCache::Entry* e = cache.find_or_link(format, 0, 0, flags);
    ASSERT_NE(e, nullptr);
    render_device.append_vertices(format, vertices.data(), count);
    ASSERT_EQ(dev()->set_vertex_shader(e->handle), D3D_OK);
    cache.upload_constants(e);
    if (extra_constants) extra_constants();
    render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, count / 3);
  }

  // The image last presented, top row first.
  static std::vector<uint32_t> front() {
    render_device.present();
    GpuSurface* s = nullptr;
    EXPECT_EQ(dev()->create_image_surface(1024, 768, D3DFMT_A8R8G8B8, &s), D3D_OK);
    EXPECT_EQ(dev()->get_front_buffer(s), D3D_OK);
    GpuLockedRect r;
    EXPECT_EQ(s->lock_rect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(1024 * 768);
    for (int y = 0; y < 768; ++y)
      std::memcpy(&px[size_t(y) * 1024], static_cast<uint8_t*>(r.bits) + y * r.pitch, 4096);
    s->unlock_rect();
    s->release();
    return px;
  }
  static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
    return px[size_t(y) * 1024 + size_t(x)];
  }

  ShaderCache cache;
  ScopedCwd cwd_{sample_data_dir()};
};

template <typename T>
void put(std::vector<uint8_t>& out, size_t offset, const T& value) {
  std::memcpy(out.data() + offset, &value, sizeof value);
}

TEST_F(ShaderCacheGlTest, SkinnedQuadLandsWhereItsBonesPutIt) {
  // Left vertices follow bone 0 alone; right ones a quarter bone 0 and three quarters bone 1.
  struct V {
    float p0[3], p1[3];
    float w0, w1;
  };
  const V corners[4] = {
      {{0, 0, 0.5f}, {0, 0, 0.5f}, 1, 0},
      {{100, 0, 0.5f}, {0, 0, 0.5f}, 0.25f, 0.75f},
      {{0, 100, 0.5f}, {0, 100, 0.5f}, 1, 0},
      {{100, 100, 0.5f}, {0, 100, 0.5f}, 0.25f, 0.75f},
  };
  const int order[6] = {0, 1, 2, 2, 1, 3};
  std::vector<uint8_t> bytes(72 * 6, 0);
  for (int i = 0; i < 6; ++i) {
    const V& v = corners[order[i]];
    size_t base = size_t(i) * 72;
    put(bytes, base + 0, v.p0);
    put(bytes, base + 12, v.p1);
    const float n[3] = {0, 0, -1};
    put(bytes, base + 24, n);
    put(bytes, base + 36, n);
    const int16_t offsets[2] = {0, 3};  // bones 0 and 1, three registers each
    put(bytes, base + 48, offsets);
    const float w[2] = {v.w0, v.w1};
    put(bytes, base + 52, w);
    put(bytes, base + 60, uint32_t(0xFFFFFFFF));
  }
  GpuMaterial m;
  m.diffuse = {1, 0, 1, 1};
  dev()->set_material(&m);
  draw(7, 0, bytes, 6, [] {
    // Bone 0 moves by (200, 100), bone 1 by (600, 100): the first three columns of each matrix.
    const float bones[6][4] = {{1, 0, 0, 200}, {0, 1, 0, 100}, {0, 0, 1, 0},
                               {1, 0, 0, 600}, {0, 1, 0, 100}, {0, 0, 1, 0}};
    dev()->set_vertex_shader_constant(17, &bones[0][0], 6);
  });
  auto px = front();
  // x from 200 to 0.25 x 300 + 0.75 x 600 = 525, y from 100 to 200.
  for (auto [x, y] : {std::pair{202, 102}, {350, 150}, {522, 150}, {202, 197}, {522, 197}})
    EXPECT_EQ(at(px, x, y), 0xFFFF00FFu) << x << "," << y;
  for (auto [x, y] : {std::pair{197, 150}, {528, 150}, {350, 97}, {350, 203}, {100, 100}})
    EXPECT_EQ(at(px, x, y), BLACK) << x << "," << y;
}

// The fixed-function lighting of one vertex: emissive + material ambient x (global ambient + the
// lights' ambient) + vertex diffuse x the lights' diffuse, each light attenuated (and for a spot
// light, shaped by its cone).
Rgb lit_colour(const float p[3], const float n[3], const std::vector<GpuLight>& lights, Rgb global_ambient,
               Rgb material_ambient, Rgb emissive, Rgb vertex) {
  Rgb amb = global_ambient, dif{0, 0, 0};
  for (const GpuLight& l : lights) {
    float lv[3], a = 1.0f;
    if (l.type == D3DLIGHT_DIRECTIONAL) {
      float len = std::sqrt(l.direction.x * l.direction.x + l.direction.y * l.direction.y +
                            l.direction.z * l.direction.z);
      lv[0] = -l.direction.x / len;
      lv[1] = -l.direction.y / len;
      lv[2] = -l.direction.z / len;
    } else {
      float d[3] = {l.position.x - p[0], l.position.y - p[1], l.position.z - p[2]};
      float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int i = 0; i < 3; ++i) lv[i] = d[i] / dist;
      a = dist <= l.range ? 1.0f / (l.attenuation0 + l.attenuation1 * dist + l.attenuation2 * dist * dist)
                          : 0.0f;
      if (l.type == D3DLIGHT_SPOT) {
        float dl = std::sqrt(l.direction.x * l.direction.x + l.direction.y * l.direction.y +
                             l.direction.z * l.direction.z);
        float rho = -(l.direction.x * lv[0] + l.direction.y * lv[1] + l.direction.z * lv[2]) / dl;
        float inner = std::cos(l.theta / 2), outer = std::cos(l.phi / 2);
        a *= rho > inner ? 1.0f : rho <= outer ? 0.0f : std::pow((rho - outer) / (inner - outer), l.falloff);
      }
    }
    float nl = std::max(0.0f, n[0] * lv[0] + n[1] * lv[1] + n[2] * lv[2]);
    amb.r += a * l.ambient.r;
    amb.g += a * l.ambient.g;
    amb.b += a * l.ambient.b;
    dif.r += a * nl * l.diffuse.r;
    dif.g += a * nl * l.diffuse.g;
    dif.b += a * nl * l.diffuse.b;
  }
  auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f) * 255.0f; };
  return {c(emissive.r + material_ambient.r * amb.r + vertex.r * dif.r),
          c(emissive.g + material_ambient.g * amb.g + vertex.g * dif.g),
          c(emissive.b + material_ambient.b * amb.b + vertex.b * dif.b)};
}

TEST_F(ShaderCacheGlTest, LitQuadMatchesTheFixedFunctionLighting) {
  dev()->set_render_state(D3DRS_LIGHTING, 1);
  dev()->set_render_state(D3DRS_COLORVERTEX, 1);
  dev()->set_render_state(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  dev()->set_render_state(D3DRS_AMBIENT, 0xFF201008);
  GpuMaterial m;
  m.ambient = {0.9f, 0.8f, 1.0f, 1};
  m.emissive = {0.05f, 0.0f, 0.02f, 0};
  m.diffuse = {1, 1, 1, 1};
  dev()->set_material(&m);
  std::vector<GpuLight> lights(3);
  lights[0].type = D3DLIGHT_POINT;
  lights[0].position = {180, 150, -120};
  lights[0].diffuse = {0.8f, 0.6f, 0.4f, 1};
  lights[0].ambient = {0.1f, 0.05f, 0.0f, 1};
  lights[0].attenuation0 = 1.0f;
  lights[0].attenuation1 = 0.002f;
  lights[0].attenuation2 = 0.00001f;
  lights[0].range = 1000;
  lights[1].type = D3DLIGHT_DIRECTIONAL;
  lights[1].direction = {0.3f, 0, 1};
  lights[1].diffuse = {0.1f, 0.2f, 0.3f, 1};
  lights[2].type = D3DLIGHT_SPOT;
  lights[2].position = {300, 250, -150};
  lights[2].direction = {0, 0, 1};
  lights[2].diffuse = {0.0f, 0.3f, 0.5f, 1};
  lights[2].attenuation0 = 1.0f;
  lights[2].range = 1000;
  lights[2].theta = 0.5f;
  lights[2].phi = 1.4f;
  lights[2].falloff = 1.0f;
  for (uint32_t i = 0; i < lights.size(); ++i) {
    dev()->set_light(i, &lights[i]);
    dev()->light_enable(i, 1);
  }
  render_device.light_slots = 3;
  render_device.applied_fog_stage = 1;  // a fog stage the draw does not use

  // A quad from (100, 100) to (400, 300) facing the viewer, in format 1 (position, normal, colour, uv).
  const float pos[4][3] = {{100, 100, 0.5f}, {400, 100, 0.5f}, {100, 300, 0.5f}, {400, 300, 0.5f}};
  const float normal[3] = {0, 0, -1};
  const uint32_t colour = 0xFFC08040;
  const int order[6] = {0, 1, 2, 2, 1, 3};
  std::vector<uint8_t> bytes(36 * 6, 0);
  for (int i = 0; i < 6; ++i) {
    size_t base = size_t(i) * 36;
    put(bytes, base, pos[order[i]]);
    put(bytes, base + 12, normal);
    put(bytes, base + 24, colour);
  }
  draw(1, 0x04, bytes, 6);
  auto px = front();

  Rgb vertex{0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f};
  Rgb global{0x20 / 255.0f, 0x10 / 255.0f, 0x08 / 255.0f};
  Rgb ambient{0.9f, 0.8f, 1.0f}, emissive{0.05f, 0.0f, 0.02f};
  Rgb at_vertex[4];
  for (int v = 0; v < 4; ++v)
    at_vertex[v] = lit_colour(pos[v], normal, lights, global, ambient, emissive, vertex);
  struct Probe {
    int x, y;
    Rgb want;
  };
  // Pixels next to each corner, and the quad's centre, halfway along the diagonal between corners 1 and 2.
  Rgb centre{(at_vertex[1].r + at_vertex[2].r) / 2, (at_vertex[1].g + at_vertex[2].g) / 2,
             (at_vertex[1].b + at_vertex[2].b) / 2};
  const Probe probes[] = {{100, 100, at_vertex[0]},
                          {399, 100, at_vertex[1]},
                          {100, 299, at_vertex[2]},
                          {399, 299, at_vertex[3]},
                          {250, 200, centre}};
  for (const Probe& p : probes) {
    uint32_t c = at(px, p.x, p.y);
    EXPECT_NEAR(channel(c, 16), p.want.r, 2.0f) << p.x << "," << p.y;
    EXPECT_NEAR(channel(c, 8), p.want.g, 2.0f) << p.x << "," << p.y;
    EXPECT_NEAR(channel(c, 0), p.want.b, 2.0f) << p.x << "," << p.y;
  }
  // The corners differ: the lights are not uniform over the quad.
  EXPECT_GT(std::fabs(at_vertex[0].r - at_vertex[3].r), 10.0f);
}

TEST_F(ShaderCacheGlTest, SkyScatteringGivesAPlausibleGradient) {
  // The eye at the origin looks along +y with z up; a band of sky 1000 units away, from the horizon
  // up to 60 degrees, 90 degrees either side.
  GpuMatrix view = GpuMatrix::identity();
  view.m[1][1] = 0;
  view.m[1][2] = 1;
  view.m[2][1] = 1;
  view.m[2][2] = 0;
  D3DMATRIX p;
  d3dx_matrix_perspective_fov_lh(&p, 100.0f * 3.14159265f / 180.0f, 4.0f / 3.0f, 1.0f, 5000.0f);
  GpuMatrix proj;
  std::memcpy(proj.m, p.m, sizeof proj.m);
  dev()->set_transform(D3DTS_VIEW, &view);
  dev()->set_transform(D3DTS_PROJECTION, &proj);
  GpuMatrix id = GpuMatrix::identity();
  dev()->set_transform(D3DTS_TEXTURE0, &id);

  const int rows = 24, cols = 24;
  auto vertex = [](int i, int j) {
    float e = float(i) / rows * 60.0f * 3.14159265f / 180.0f;
    float a = (float(j) / cols - 0.5f) * 3.14159265f;
    return std::array<float, 3>{1000.0f * std::cos(e) * std::sin(a), 1000.0f * std::cos(e) * std::cos(a),
                                1000.0f * std::sin(e)};
  };
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::pair<int, int> quad[6] = {{i, j},     {i, j + 1}, {i + 1, j},
                                           {i + 1, j}, {i, j + 1}, {i + 1, j + 1}};
      for (auto [a, b] : quad) {
        bytes.resize(bytes.size() + 24, 0);
        auto v = vertex(a, b);
        put(bytes, bytes.size() - 24, v);
        put(bytes, bytes.size() - 12, uint32_t(0xFFFFFFFF));
        ++count;
      }
    }
  draw(4, 0x40, bytes, count);
  auto px = front();

  // Along the middle column, from just above the horizon (row 383) to near the top.
  auto luminance = [](uint32_t c) {
    return 0.3f * channel(c, 16) + 0.59f * channel(c, 8) + 0.11f * channel(c, 0);
  };
  auto saturation = [](uint32_t c) {
    int r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
    int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi ? float(hi - lo) / float(hi) : 0.0f;
  };
  uint32_t horizon = at(px, 512, 380), high = at(px, 512, 60);
  EXPECT_NE(horizon, BLACK);
  EXPECT_NE(high, BLACK);
  EXPECT_GT(luminance(horizon), luminance(high) + 20) << std::hex << horizon << " " << high;
  EXPECT_LT(saturation(horizon), saturation(high)) << std::hex << horizon << " " << high;
  EXPECT_GT(channel(high, 0), channel(high, 16) + 40) << "a blue sky overhead: " << std::hex << high;
  EXPECT_GT(channel(high, 0), channel(high, 8)) << std::hex << high;
  // Smooth: no jump between neighbouring rows, and it never gets brighter going up.
  for (int y = 379; y > 60; --y) {
    uint32_t below = at(px, 512, y + 1), here = at(px, 512, y);
    for (int s : {16, 8, 0}) EXPECT_LE(std::abs(channel(here, s) - channel(below, s)), 6) << "row " << y;
    EXPECT_LE(luminance(here), luminance(below) + 1.0f) << "row " << y;
  }
  // Below the horizon nothing was drawn.
  EXPECT_EQ(at(px, 512, 420), BLACK);
}

}  // namespace
