// What the OpenGL device sends at a draw: only the state groups that changed, within them only the
// values that differ, one program per key; and what it presents.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/window/os_window.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kSize = 64;

struct LitVertex {
  float x, y, z, nx, ny, nz;
  float u, v;
};
constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

GpuPresentParams small_params() {
  GpuPresentParams params = screen_present_params();
  params.back_buffer_width = kSize;
  params.back_buffer_height = kSize;
  params.enable_auto_depth_stencil = 1;
  params.auto_depth_stencil_format = D3DFMT_D24S8;
  return params;
}

// Groups sent and calls made between two snapshots.
struct Sent {
  uint64_t groups[gpu_state_group_count] = {};
  uint64_t calls = 0, keys = 0, programs = 0;
};

Sent between(const GpuGlStats& a, const GpuGlStats& b) {
  Sent s;
  for (uint32_t g = 0; g < gpu_state_group_count; ++g) s.groups[g] = b.groups_sent[g] - a.groups_sent[g];
  s.calls = b.state_calls - a.state_calls;
  s.keys = b.keys_built - a.keys_built;
  s.programs = b.programs_built - a.programs_built;
  return s;
}

class GlStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_device(small_params(), &d3d_, &dev_));
    // A lit, textured quad in front of the camera.
    dev_->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    GpuLight l;
    l.type = D3DLIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 1};
    l.direction = {0, 0, 1};
    dev_->set_light(0, &l);
    dev_->light_enable(0, 1);
    GpuMaterial m;
    m.diffuse = m.ambient = {1, 1, 1, 1};
    dev_->set_material(&m);
    ASSERT_EQ(dev_->create_texture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_), D3D_OK);
    dev_->set_texture(0, texture_);
    ASSERT_EQ(
        dev_->create_vertex_buffer(4 * sizeof(LitVertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb_),
        D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb_->lock(0, 0, &data, 0), D3D_OK);
    const LitVertex q[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                            {1, 1, 0.5f, 0, 0, -1, 1, 0},
                            {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                            {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    std::memcpy(data, q, sizeof q);
    vb_->unlock();
    dev_->set_stream_source(0, vb_, sizeof(LitVertex));
    dev_->set_vertex_shader(kFvf);
    draw();
    draw();
  }
  void TearDown() override {
    if (dev_) {
      dev_->set_texture(0, nullptr);
      dev_->set_stream_source(0, nullptr, 0);
    }
    if (texture_) texture_->release();
    if (vb_) vb_->release();
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
    leak_check_now();
  }

  void draw() { ASSERT_EQ(dev_->draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK); }
  GpuGlStats stats() { return gpu_gl_stats(dev_); }

  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
  GpuTexture* texture_ = nullptr;
  GpuVertexBuffer* vb_ = nullptr;
};

TEST_F(GlStateTest, AWorldMatrixChangeSendsOnlyTheTransformGroup) {
  GpuMatrix scaled = GpuMatrix::identity(), moved = GpuMatrix::identity();
  scaled.m[0][0] = 0.5f;
  moved.m[0][0] = 0.5f;
  moved.m[3][0] = 0.25f;
  struct Case {
    const char* name;
    GpuMatrix world;
    uint64_t calls;
  } cases[] = {
      {"scaled: the world matrix and its normal matrix", scaled, 2},
      {"moved only: the normal matrix is the same", moved, 1},
  };
  for (const Case& c : cases) {
    const GpuGlStats before = stats();
    dev_->set_transform(D3DTS_WORLD, &c.world);
    draw();
    const Sent sent = between(before, stats());
    for (uint32_t g = 0; g < gpu_state_group_count; ++g)
      EXPECT_EQ(sent.groups[g], g == GPU_GROUP_TRANSFORM ? 1u : 0u) << c.name << ", group " << g;
    EXPECT_EQ(sent.calls, c.calls) << c.name;
    EXPECT_EQ(sent.keys, 0u) << c.name;
  }
}

TEST_F(GlStateTest, AViewChangeSendsTransformsAndTheCameraSpaceLights) {
  GpuMatrix view = GpuMatrix::identity();
  view.m[3][2] = 1.0f;
  const GpuGlStats before = stats();
  dev_->set_transform(D3DTS_VIEW, &view);
  draw();
  const Sent sent = between(before, stats());
  for (uint32_t g = 0; g < gpu_state_group_count; ++g)
    EXPECT_EQ(sent.groups[g], g == GPU_GROUP_TRANSFORM || g == GPU_GROUP_LIGHTS ? 1u : 0u) << "group " << g;
  EXPECT_GT(sent.calls, 0u);
}

TEST_F(GlStateTest, SettingAValueToWhatItIsSendsNothing) {
  GpuLight light;
  dev_->get_light(0, &light);
  GpuMaterial material;
  dev_->get_material(&material);
  GpuViewport viewport;
  dev_->get_viewport(&viewport);
  const GpuMatrix id = GpuMatrix::identity();
  const float zero[4] = {};
  const std::vector<std::pair<const char*, std::function<void()>>> again = {
      {"lighting", [&] { dev_->set_render_state(D3DRS_LIGHTING, 1); }},
      {"texture factor", [&] { dev_->set_render_state(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF); }},
      {"fog on", [&] { dev_->set_render_state(D3DRS_FOGENABLE, 0); }},
      {"blend", [&] { dev_->set_render_state(D3DRS_SRCBLEND, D3DBLEND_ONE); }},
      {"colour operation", [&] { dev_->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE); }},
      {"filter", [&] { dev_->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_POINT); }},
      {"texture", [&] { dev_->set_texture(0, texture_); }},
      {"world", [&] { dev_->set_transform(D3DTS_WORLD, &id); }},
      {"view", [&] { dev_->set_transform(D3DTS_VIEW, &id); }},
      {"viewport", [&] { dev_->set_viewport(&viewport); }},
      {"light", [&] { dev_->set_light(0, &light); }},
      {"light on", [&] { dev_->light_enable(0, 1); }},
      {"material", [&] { dev_->set_material(&material); }},
      {"clip plane", [&] { dev_->set_clip_plane(0, zero); }},
      {"vertex format", [&] { dev_->set_vertex_shader(kFvf); }},
      {"vertex shader constant", [&] { dev_->set_vertex_shader_constant(0, zero, 1); }},
      {"pixel shader", [&] { dev_->set_pixel_shader(0); }},
      {"stream", [&] { dev_->set_stream_source(0, vb_, sizeof(LitVertex)); }},
  };
  for (const auto& [name, set] : again) {
    const GpuGlStats before = stats();
    set();
    draw();
    const Sent sent = between(before, stats());
    for (uint32_t g = 0; g < gpu_state_group_count; ++g)
      EXPECT_EQ(sent.groups[g], 0u) << name << ", group " << g;
    EXPECT_EQ(sent.calls, 0u) << name;
    EXPECT_EQ(sent.keys, 0u) << name;
  }
}

TEST_F(GlStateTest, AValueChangeSendsItsGroupWithoutANewKey) {
  struct Case {
    const char* name;
    std::function<void()> change;
    uint32_t group;
  };
  GpuMaterial red;
  red.diffuse = {1, 0, 0, 1};
  const Case cases[] = {
      {"texture factor", [&] { dev_->set_render_state(D3DRS_TEXTUREFACTOR, 0xFF102030); }, GPU_GROUP_PIXEL},
      {"material", [&] { dev_->set_material(&red); }, GPU_GROUP_MATERIAL},
      {"ambient", [&] { dev_->set_render_state(D3DRS_AMBIENT, 0xFF202020); }, GPU_GROUP_MATERIAL},
      {"depth function", [&] { dev_->set_render_state(D3DRS_ZFUNC, D3DCMP_LESS); }, GPU_GROUP_BLEND_DEPTH},
      {"filter", [&] { dev_->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR); },
       GPU_GROUP_SAMPLER0},
      {"fog start", [&] { dev_->set_render_state(D3DRS_FOGSTART, 0x3F000000); }, GPU_GROUP_FOG},
  };
  for (const Case& c : cases) {
    const GpuGlStats before = stats();
    c.change();
    draw();
    const Sent sent = between(before, stats());
    for (uint32_t g = 0; g < gpu_state_group_count; ++g)
      EXPECT_EQ(sent.groups[g], g == c.group ? 1u : 0u) << c.name << ", group " << g;
    EXPECT_EQ(sent.keys, 0u) << c.name;
  }
}

TEST_F(GlStateTest, AProgramIsGeneratedOncePerKey) {
  const GpuGlStats start = stats();
  const std::vector<std::function<void()>> shapes = {
      [&] {
        dev_->set_render_state(D3DRS_FOGENABLE, 0);
        dev_->set_render_state(D3DRS_ALPHATESTENABLE, 0);
      },
      [&] { dev_->set_render_state(D3DRS_FOGENABLE, 1); },
      [&] { dev_->set_render_state(D3DRS_ALPHATESTENABLE, 1); },
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& shape : shapes) {
      shape();
      draw();
      draw();
    }
  }
  const Sent sent = between(start, stats());
  // Fog on, then fog and alpha test on: two new keys; the first key's program was there already.
  EXPECT_EQ(sent.programs, 2u);
  // A key is made after each change of a code-shaping state, not at every draw (the first shape
  // changes nothing the first time).
  EXPECT_EQ(sent.keys, 8u);
}

std::vector<uint32_t> front(GpuDevice* dev) {
  GpuSurface* s = nullptr;
  EXPECT_EQ(dev->create_image_surface(kSize, kSize, D3DFMT_A8R8G8B8, &s), D3D_OK);
  EXPECT_EQ(dev->get_front_buffer(s), D3D_OK);
  GpuLockedRect r;
  std::vector<uint32_t> px(kSize * kSize);
  if (s->lock_rect(&r, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (uint32_t y = 0; y < kSize; ++y)
      std::memcpy(&px[y * kSize], static_cast<uint8_t*>(r.bits) + y * r.pitch, kSize * 4);
    s->unlock_rect();
  }
  s->release();
  return px;
}

// A draw while warming up builds the program and counts the state combination without touching the
// target; the first real draw of that combination then finds it drawn before. A combination not
// warmed is new at its real draw.
TEST_F(GlStateTest, AWarmedUpCombinationIsNotNewAtItsFirstRealDraw) {
  GpuTexture* other = nullptr;
  ASSERT_EQ(dev_->create_texture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &other), D3D_OK);
  struct Shape {
    const char* name;
    std::function<void()> set;
    bool warmed;
    uint64_t programs;  // linked for it
  } shapes[] = {
      {"blending", [&] { dev_->set_render_state(D3DRS_ALPHABLENDENABLE, 1); }, true, 0},
      {"fog and alpha test",
       [&] {
         dev_->set_render_state(D3DRS_FOGENABLE, 1);
         dev_->set_render_state(D3DRS_ALPHATESTENABLE, 1);
       },
       true, 1},
      {"another texture format", [&] { dev_->set_texture(0, other); }, true, 0},
      {"clamped addressing", [&] { dev_->set_texture_stage_state(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP); },
       true, 0},
      {"a depth test", [&] { dev_->set_render_state(D3DRS_ZFUNC, D3DCMP_ALWAYS); }, false, 0},
      {"a point light",
       [&] {
         GpuLight l;
         l.type = D3DLIGHT_POINT;
         l.diffuse = {1, 1, 1, 1};
         l.range = 10;
         l.attenuation0 = 1;
         dev_->set_light(1, &l);
         dev_->light_enable(1, 1);
       },
       true, 1},
  };
  for (const Shape& shape : shapes) {
    ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    shape.set();
    GpuGlStats before = stats();
    if (shape.warmed) {
      ASSERT_TRUE(dev_->set_warm_up(true));
      // A clear while warming up leaves the target as it is too.
      ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
      draw();
      dev_->set_warm_up(false);
      const GpuGlStats warmed = stats();
      EXPECT_EQ(warmed.variants_drawn - before.variants_drawn, 1u) << shape.name;
      EXPECT_EQ(warmed.programs_built - before.programs_built, shape.programs) << shape.name;
      EXPECT_EQ(warmed.warm_draws - before.warm_draws, 1u) << shape.name;
      EXPECT_EQ(warmed.draws, before.draws) << shape.name;
      ASSERT_EQ(dev_->present(), D3D_OK);
      EXPECT_EQ(front(dev_)[kSize * kSize / 2 + kSize / 2], 0xFF102030u)
          << shape.name << ": the warm-up drew";
      before = warmed;
    }
    draw();
    const GpuGlStats after = stats();
    EXPECT_EQ(after.variants_drawn - before.variants_drawn, shape.warmed ? 0u : 1u) << shape.name;
    EXPECT_EQ(after.programs_built - before.programs_built, shape.warmed ? 0u : shape.programs) << shape.name;
    ASSERT_EQ(dev_->present(), D3D_OK);
    EXPECT_NE(front(dev_)[kSize * kSize / 2 + kSize / 2], 0xFF102030u) << shape.name << ": nothing drawn";
  }
  dev_->set_texture(0, texture_);
  other->release();
}

// Each time warming up goes on, one program or combination is built: a draw that needs another
// answers as drawn and is put off, and the next round draws it. Warming up off, nothing is put off.
TEST_F(GlStateTest, AWarmUpRoundBuildsOneCombinationAndPutsTheNextOff) {
  const auto fog = [&](uint32_t on) { dev_->set_render_state(D3DRS_FOGENABLE, on); };
  const auto blend = [&](uint32_t on) { dev_->set_render_state(D3DRS_ALPHABLENDENABLE, on); };
  // Two new combinations in a round: a new program (fog), then a new blend on the known program.
  const auto round = [&] {
    EXPECT_TRUE(dev_->set_warm_up(true));
    fog(1);
    blend(0);
    draw();
    fog(0);
    blend(1);
    draw();
    dev_->set_warm_up(false);
    blend(0);
    return dev_->warm_up_put_off();
  };
  const struct {
    const char* name;
    bool put_off;
    uint64_t variants, programs;  // built in the round
  } rounds[] = {{"first", true, 1, 1}, {"second", false, 1, 0}, {"third", false, 0, 0}};
  draw();
  for (const auto& r : rounds) {
    const GpuGlStats before = stats();
    EXPECT_EQ(round(), r.put_off) << r.name;
    const GpuGlStats after = stats();
    EXPECT_EQ(after.variants_drawn - before.variants_drawn, r.variants) << r.name;
    EXPECT_EQ(after.programs_built - before.programs_built, r.programs) << r.name;
    EXPECT_EQ(after.draws, before.draws) << r.name;
  }
  // Warming up off, every draw is drawn and counted.
  const GpuGlStats before = stats();
  dev_->set_render_state(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  draw();
  dev_->set_render_state(D3DRS_ALPHATESTENABLE, 1);
  draw();
  const GpuGlStats after = stats();
  EXPECT_EQ(after.draws - before.draws, 2u);
  EXPECT_EQ(after.variants_drawn - before.variants_drawn, 2u);
  EXPECT_FALSE(dev_->warm_up_put_off());
}

TEST_F(GlStateTest, TheFrontImageIsTheBackBufferAsPresented) {
  GpuGammaRamp identity, inverted;
  dev_->get_gamma_ramp(&identity);
  for (int i = 0; i < 256; ++i)
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = static_cast<uint16_t>((255 - i) * 257);
  struct Step {
    const char* name;
    uint32_t clear;  // 0: no clear
    bool present;
    const GpuGammaRamp* ramp;
    uint32_t front;
  } steps[] = {
      {"red presented", 0xFFFF0000, true, nullptr, 0xFFFF0000},
      {"blue drawn, not presented", 0xFF0000FF, false, nullptr, 0xFFFF0000},
      {"blue presented", 0, true, nullptr, 0xFF0000FF},
      {"through an inverting ramp", 0, true, &inverted, 0xFFFFFF00},
      {"green drawn behind the ramp", 0xFF00FF00, false, nullptr, 0xFFFFFF00},
      {"back to the identity", 0, true, &identity, 0xFF00FF00},
  };
  int n = 0;
  for (const Step& s : steps) {
    if (s.ramp) dev_->set_gamma_ramp(0, s.ramp);
    if (s.clear) {
      ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET, s.clear, 1.0f, 0), D3D_OK);
    }
    if (s.present) {
      ASSERT_EQ(dev_->present(), D3D_OK);
    }
    const std::vector<uint32_t> px = front(dev_);
    save_test_frame("gpu_gl_state_front_" + std::to_string(n++), PngImage{int(kSize), int(kSize), px});
    EXPECT_EQ(px[0], s.front) << s.name;
    EXPECT_EQ(px[kSize * kSize - 1], s.front) << s.name;
  }
}

// A clear of the whole back buffer takes the front image's texture instead of copying the presented
// picture aside; a clear of a part, or a draw, still copies it and keeps the rest of the back buffer.
TEST_F(GlStateTest, OnlyAPartialFirstWriteCopiesThePresentedPicture) {
  const GpuRect corner{0, 0, 4, 4};
  struct Step {
    const char* name;
    uint32_t clear;
    bool partial;
    bool present;
    uint64_t copies;       // copies made by this step
    uint32_t first, last;  // the front image's first and last pixels afterwards
  } steps[] = {
      {"red presented", 0xFFFF0000, false, true, 0, 0xFFFF0000, 0xFFFF0000},
      {"blue over all of it", 0xFF0000FF, false, false, 0, 0xFFFF0000, 0xFFFF0000},
      {"blue presented", 0, false, true, 0, 0xFF0000FF, 0xFF0000FF},
      {"green corner", 0xFF00FF00, true, false, 1, 0xFF0000FF, 0xFF0000FF},
      {"green corner presented over the blue", 0, false, true, 0, 0xFF00FF00, 0xFF0000FF},
      {"red over all of it after the corner", 0xFFFF0000, false, false, 0, 0xFF00FF00, 0xFF0000FF},
      {"red presented again", 0, false, true, 0, 0xFFFF0000, 0xFFFF0000},
  };
  for (const Step& s : steps) {
    const uint64_t before = stats().front_copies;
    if (s.clear) {
      ASSERT_EQ(
          dev_->clear(s.partial ? 1 : 0, s.partial ? &corner : nullptr, D3DCLEAR_TARGET, s.clear, 1.0f, 0),
          D3D_OK);
    }
    if (s.present) {
      ASSERT_EQ(dev_->present(), D3D_OK);
    }
    EXPECT_EQ(stats().front_copies - before, s.copies) << s.name;
    const std::vector<uint32_t> px = front(dev_);
    EXPECT_EQ(px[0], s.first) << s.name;
    EXPECT_EQ(px[kSize * kSize - 1], s.last) << s.name;
  }
}

// The game's own ramps and others: clamped lines (drawn by arithmetic) and curves (through the table).
struct NamedRamp {
  const char* name;
  GpuGammaRamp ramp;
};

std::vector<NamedRamp> test_ramps() {
  std::vector<NamedRamp> ramps(4);
  ramps[0].name = "brightness and contrast";
  ramps[1].name = "the game's first ramp";
  ramps[2].name = "slopes and an inversion";
  ramps[3].name = "curve";
  const int offsets[3] = {20, 15, 7};
  for (int i = 0; i < 256; ++i) {
    const auto level = [](double v) {
      return static_cast<uint16_t>(65535.0 * std::clamp(v, 0.0, 255.0) / 255.0);
    };
    ramps[0].ramp.red[i] = ramps[0].ramp.green[i] = ramps[0].ramp.blue[i] = level(i * 1.1 - 25.6);
    // A new player's options: brightness -0.2, contrast 1.1, with the per-channel offsets.
    uint16_t* first[3] = {ramps[1].ramp.red, ramps[1].ramp.green, ramps[1].ramp.blue};
    for (int c = 0; c < 3; ++c) first[c][i] = level((i + offsets[c]) * 1.1f + -0.2f * 128.0);
    ramps[2].ramp.red[i] = level(i * 1.7 - 60.0);
    ramps[2].ramp.green[i] = level(i * 0.8 + 38.4);
    ramps[2].ramp.blue[i] = level(255.0 - i);
    ramps[3].ramp.red[i] = ramps[3].ramp.green[i] = ramps[3].ramp.blue[i] =
        static_cast<uint16_t>(65535.0 * std::pow(i / 255.0, 1 / 1.7));
  }
  return ramps;
}

uint32_t through_ramp(const GpuGammaRamp& ramp, uint32_t argb) {
  const auto to8 = [](uint16_t v) { return (uint32_t{v} * 255 + 32767) / 65535; };
  return 0xFF000000 | to8(ramp.red[argb >> 16 & 255]) << 16 | to8(ramp.green[argb >> 8 & 255]) << 8 |
         to8(ramp.blue[argb & 255]);
}

// Each ramp gives every level exactly as it says, rounded to eight bits.
TEST_F(GlStateTest, RampsGiveTheirTableValuesAtEveryLevel) {
  GpuGammaRamp identity;
  dev_->get_gamma_ramp(&identity);
  for (const NamedRamp& r : test_ramps()) {
    dev_->set_gamma_ramp(0, &r.ramp);
    for (uint32_t level = 0; level < 256; ++level) {
      const uint32_t colour = 0xFF000000 | level << 16 | (255 - level) << 8 | ((level * 7) & 255);
      ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
      ASSERT_EQ(dev_->present(), D3D_OK);
      EXPECT_EQ(front(dev_)[0], through_ramp(r.ramp, colour)) << r.name << " at level " << level;
    }
  }
  dev_->set_gamma_ramp(0, &identity);
}

// The pass keeps each pixel where it was: a corner, a column and a row of their own colours come out
// where they went in, through a line and through the table.
TEST_F(GlStateTest, RampsKeepThePictureInPlace) {
  GpuGammaRamp identity;
  dev_->get_gamma_ramp(&identity);
  const uint32_t ground = 0xFF203040;
  const struct Patch {
    GpuRect rect;
    uint32_t colour;
  } patches[] = {
      {{kSize - 3, 0, kSize, 2}, 0xFFF08010},  // top right
      {{0, kSize - 2, 5, kSize}, 0xFF10F080},  // bottom left
      {{7, 11, 8, 12}, 0xFF8010F0},            // one pixel
  };
  for (const NamedRamp& r : test_ramps()) {
    dev_->set_gamma_ramp(0, &r.ramp);
    ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET, ground, 1.0f, 0), D3D_OK);
    for (const Patch& p : patches)
      ASSERT_EQ(dev_->clear(1, &p.rect, D3DCLEAR_TARGET, p.colour, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->present(), D3D_OK);
    const std::vector<uint32_t> px = front(dev_);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        uint32_t want = ground;
        for (const Patch& p : patches)
          if (int32_t(x) >= p.rect.left && int32_t(x) < p.rect.right && int32_t(y) >= p.rect.top &&
              int32_t(y) < p.rect.bottom)
            want = p.colour;
        ASSERT_EQ(px[y * kSize + x], through_ramp(r.ramp, want)) << r.name << " at " << x << ", " << y;
      }
  }
  dev_->set_gamma_ramp(0, &identity);
}

// Without a window nothing shows the picture: a present runs no pass, and the front image takes the
// ramp it was presented with when it is read back, whatever came between.
TEST_F(GlStateTest, APictureNobodySeesTakesItsRampWhenReadBack) {
  GpuGammaRamp identity;
  dev_->get_gamma_ramp(&identity);
  // A level of every channel per 4 x 4 block.
  const auto picture = [](uint32_t x, uint32_t y) {
    const uint32_t level = (y / 4) * 16 + x / 4;
    return 0xFF000000 | level << 16 | (255 - level) << 8 | ((level * 7) & 255);
  };
  const GpuRect corner{0, 0, 4, 4};
  const struct Case {
    const char* name;
    bool whole_clear, corner_clear, new_ramp;
    uint64_t passes;  // ramp passes from the present to the second read
  } cases[] = {
      {"read at once", false, false, false, 1},
      {"after a clear of the whole back buffer", true, false, false, 0},
      {"after a clear of a corner", false, true, false, 0},
      {"after the ramp changed", false, false, true, 1},
      {"after a whole clear and a ramp change", true, false, true, 0},
      {"after a corner clear and a ramp change", false, true, true, 0},
  };
  for (const NamedRamp& r : test_ramps()) {
    for (const Case& c : cases) {
      dev_->set_gamma_ramp(0, &r.ramp);
      for (uint32_t by = 0; by < kSize; by += 4)
        for (uint32_t bx = 0; bx < kSize; bx += 4) {
          const GpuRect block{int32_t(bx), int32_t(by), int32_t(bx + 4), int32_t(by + 4)};
          ASSERT_EQ(dev_->clear(1, &block, D3DCLEAR_TARGET, picture(bx, by), 1.0f, 0), D3D_OK);
        }
      const uint64_t before = stats().ramp_passes;
      ASSERT_EQ(dev_->present(), D3D_OK);
      EXPECT_EQ(stats().ramp_passes, before) << r.name << ", " << c.name;
      if (c.whole_clear) {
        ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
      }
      if (c.corner_clear) {
        ASSERT_EQ(dev_->clear(1, &corner, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
      }
      if (c.new_ramp) dev_->set_gamma_ramp(0, &identity);
      const std::vector<uint32_t> first = front(dev_), second = front(dev_);
      EXPECT_EQ(stats().ramp_passes - before, c.passes) << r.name << ", " << c.name;
      EXPECT_EQ(first, second) << r.name << ", " << c.name;
      for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
          ASSERT_EQ(first[y * kSize + x], through_ramp(r.ramp, picture(x, y)))
              << r.name << ", " << c.name << ", at " << x << ", " << y;
    }
  }
  dev_->set_gamma_ramp(0, &identity);
}

// Presents to a window wait for the display: never more than 60 a second on the offscreen driver.
TEST(GlPresent, PresentsToAWindowFollowTheDisplay) {
  const std::pair<int, int> sizes[] = {{int(kSize), int(kSize)}, {100, 80}};
  for (auto [width, height] : sizes) {
    win::Handle window = win::create_window("present", width, height, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << win::last_error();
    GpuPresentParams params = small_params();
    params.device_window = window;
    params.presentation_interval = D3DPRESENT_INTERVAL_DEFAULT;  // vertical sync: paced
    GpuDirect3D* d3d = nullptr;
    GpuDevice* dev = nullptr;
    ASSERT_NO_FATAL_FAILURE(create_gl_device(params, &d3d, &dev));
    constexpr int frames = 7;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | uint32_t(i * 30), 1.0f, 0), D3D_OK);
      ASSERT_EQ(dev->present(), D3D_OK);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The first present may go at once; each one after waits a sixtieth of a second.
    EXPECT_GE(ms.count(), (frames - 1) * 1000 / 60 - 1) << width << " x " << height;
    EXPECT_EQ(front(dev)[0], 0xFF000000u | uint32_t((frames - 1) * 30)) << width << " x " << height;
    EXPECT_EQ(dev->release(), 0u);
    d3d->release();
    // The leak check runs while the video driver is loaded: the last window takes it away.
    if (width == sizes[1].first) leak_check_now();
    win::destroy_window(window);
    win::clear_messages();
  }
}

// The GL library stays loaded for the run after the last window and device are gone, through the
// window layer's window or the device's own: SDL keeps its record of it (lost with the video
// subsystem's end, the record leaked and the library could not be asked for its functions).
TEST(GlLibrary, StaysLoadedAfterTheLastWindowCloses) {
  for (bool own_window : {false, true}) {
    win::Handle window = nullptr;
    GpuPresentParams params = small_params();
    if (!own_window) {
      window = win::create_window("library", int(kSize), int(kSize), nullptr, nullptr);
      ASSERT_NE(window, nullptr) << win::last_error();
      params.device_window = window;
    }
    GpuDirect3D* d3d = nullptr;
    GpuDevice* dev = nullptr;
    ASSERT_NO_FATAL_FAILURE(create_gl_device(params, &d3d, &dev));
    EXPECT_EQ(dev->release(), 0u);
    d3d->release();
    if (window) win::destroy_window(window);
    win::clear_messages();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "own window " << own_window;
    EXPECT_NE(SDL_GL_GetProcAddress("glGetString"), nullptr)
        << "own window " << own_window << ": " << SDL_GetError();
  }
}

}  // namespace
