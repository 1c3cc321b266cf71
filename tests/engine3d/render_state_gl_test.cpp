// Render modes and texture-stage presets drawn on the OpenGL backend: quads over a known
// background with known textures, vertex colours and texture factor; each read-back pixel is
// compared with what the Direct3D blending and stage formulas give, computed here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/texture_effect_res.h"
#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

// A colour with channels in 0..1.
struct V4 {
  double r, g, b, a;
};
V4 rgba(uint32_t argb) {
  return {((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
          (argb >> 24) / 255.0};
}
double sat(double x) {
  return x < 0 ? 0 : x > 1 ? 1 : x;
}
V4 sat(V4 v) {
  return {sat(v.r), sat(v.g), sat(v.b), sat(v.a)};
}
V4 operator*(V4 x, V4 y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
V4 operator*(V4 x, double s) {
  return {x.r * s, x.g * s, x.b * s, x.a * s};
}
V4 operator+(V4 x, V4 y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
V4 operator-(V4 x, V4 y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
V4 splat(double s) {
  return {s, s, s, s};
}
// Colour from one value, alpha from another.
V4 with_alpha(V4 c, double a) {
  return {c.r, c.g, c.b, a};
}
// BLENDxxxALPHA: x * alpha + y * (1 - alpha).
V4 blend(V4 x, V4 y, double alpha) {
  return x * alpha + y * (1 - alpha);
}
V4 add_smooth(V4 x, V4 y) {
  return x + y - x * y;
}

// Frame-buffer blending of a source over a destination with two Direct3D blend factors.
V4 factor(uint32_t f, V4 s, V4 d) {
  switch (f) {
    case D3DBLEND_ZERO:
      return splat(0);
    case D3DBLEND_ONE:
      return splat(1);
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return splat(1) - s;
    case D3DBLEND_SRCALPHA:
      return splat(s.a);
    case D3DBLEND_INVSRCALPHA:
      return splat(1 - s.a);
    case D3DBLEND_DESTALPHA:
      return splat(d.a);
    case D3DBLEND_INVDESTALPHA:
      return splat(1 - d.a);
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return splat(1) - d;
    default:
      return splat(0);
  }
}
V4 blend_fb(uint32_t src, uint32_t dst, V4 s, V4 d) {
  return sat(s * factor(src, s, d) + d * factor(dst, s, d));
}

uint32_t pack(V4 v) {
  auto ch = [](double x) { return uint32_t(std::lround(sat(x) * 255.0)); };
  return ch(v.a) << 24 | ch(v.r) << 16 | ch(v.g) << 8 | ch(v.b);
}

::testing::AssertionResult near_rgb(uint32_t got, V4 want) {
  uint32_t w = pack(want);
  for (int shift : {16, 8, 0}) {
    int g = int((got >> shift) & 255), e = int((w >> shift) & 255);
    if (std::abs(g - e) > 2) {
      char text[64];
      snprintf(text, sizeof text, "got %06X, expected %06X", got & 0xFFFFFF, w & 0xFFFFFF);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// Texture colours of stages 0 to 3, the vertex colour, the background.
constexpr uint32_t TEX[4] = {0xA0C86432, 0x603CB4DC, 0xC8FF8000, 0xFF2828C8};
constexpr uint32_t DIFFUSE = 0xB0B45A5A;
constexpr uint32_t BACKGROUND = 0xFF1E3C5A;

class RenderStateGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texture_effect_res.init();
    // The device reads the table's records, as the program's wiring connects them.
    engine_imports.texture_effect = [](int32_t n) -> const TextureEffect* { return texture_effect_res[n]; };
    frame_clock.game_ms = 0;
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    use_pixel_space(dev());
    render_device.want_state_d(0x002);  // no culling
    for (int s = 0; s < 4; ++s) textures_[s] = solid_texture(TEX[s]);
  }
  void TearDown() override {
    for (uint32_t s = 0; s < 4; ++s) dev()->set_texture(s, nullptr);
    for (GpuTexture*& t : textures_)
      if (t) t->release();
    if (extra_) extra_->release();
    render_device.release();
    texture_effect_res.deinit();
    frame_clock.game_ms = 0;
    leak_check_now();
  }
  GpuDevice* dev() { return render_device.device; }

  GpuTexture* texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
    GpuTexture* t = nullptr;
    EXPECT_EQ(dev()->create_texture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    if (!t) return nullptr;
    GpuLockedRect r;
    EXPECT_EQ(t->lock_rect(0, &r, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &texels[y * width], width * 4);
    t->unlock_rect(0);
    return t;
  }
  GpuTexture* solid_texture(uint32_t colour) { return texture(2, 2, {colour, colour, colour, colour}); }

  void bind_textures() {
    for (uint32_t s = 0; s < 4; ++s) dev()->set_texture(s, textures_[s]);
  }

  // The stage states every case starts from: Direct3D's defaults.
  void default_stages() {
    for (uint32_t s = 0; s < 4; ++s) {
      dev()->set_texture_stage_state(s, D3DTSS_COLOROP, s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
      dev()->set_texture_stage_state(s, D3DTSS_ALPHAOP, s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
      dev()->set_texture_stage_state(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev()->set_texture_stage_state(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
      dev()->set_texture_stage_state(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      dev()->set_texture_stage_state(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
      dev()->set_texture_stage_state(s, D3DTSS_COLORARG0, D3DTA_CURRENT);
      dev()->set_texture_stage_state(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
      dev()->set_texture_stage_state(s, D3DTSS_TEXCOORDINDEX, s);
      dev()->set_texture_stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  }

  // Render mode `render`, no stage preset, vertex format `format`, point sampling on stage 0.
  void base_states(uint32_t render, uint8_t format) {
    render_device.want_render_mode(render);
    render_device.want_stage_mode(0x30000);
    render_device.want_state_c(1);
    render_device.want_flags(0);
    render_device.want_vertex_format(format);
    render_device.set_material_states(0);
  }

  // A quad over x0..x1, y0..y1 at depth z with texture coordinates 0..1, in format 0
  // (pre-transformed) or 4 (transformed, unlit).
  void quad(uint8_t format, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    struct Pre {
      float x, y, z, rhw;
      uint32_t c;
      float u, v;
    };
    struct Xyz {
      float x, y, z;
      uint32_t c;
      float u, v;
    };
    const float corners[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                                 {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    if (format == 0) {
      Pre v[6];
      for (int i = 0; i < 6; ++i)
        v[i] = {corners[i][0], corners[i][1], z, 1.0f, colour, corners[i][2], corners[i][3]};
      render_device.append_vertices(0, v, 6);
    } else {
      Xyz v[6];
      for (int i = 0; i < 6; ++i)
        v[i] = {corners[i][0], corners[i][1], z, colour, corners[i][2], corners[i][3]};
      render_device.append_vertices(4, v, 6);
    }
    render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, 2);
  }

  void clear(uint32_t colour) {
    dev()->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  }

  // The image last presented, top row first.
  std::vector<uint32_t> front() { return read_front(dev()); }
  static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
    return px[size_t(y) * 1024 + size_t(x)];
  }

  GpuTexture* textures_[4] = {};
  GpuTexture* extra_ = nullptr;
};

// Each render mode over the background: a quad with alpha 0xC0 over plain background (A) and over
// a nearer opaque quad (B), a quad with alpha 0x40 (C); then an opaque quad behind the first (D)
// shows whether it wrote depth.
TEST_F(RenderStateGlTest, RenderModesBlendTestAndWriteDepthAsTheirTableSays) {
  const uint32_t SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA, ONE = D3DBLEND_ONE, ZERO = D3DBLEND_ZERO;
  struct Case {
    uint32_t mode;
    bool z_test, z_write, blending, alpha_test;
    uint32_t src, dst;
  };
  const Case cases[] = {
      {0, true, true, false, false, 0, 0},
      {1, true, true, true, true, SA, ISA},
      {2, false, false, false, false, 0, 0},
      {3, false, false, true, false, SA, ISA},
      {4, false, false, true, false, SA, ONE},
      {5, true, true, false, false, 0, 0},
      {6, true, true, true, true, SA, ISA},
      {7, true, true, true, true, SA, ONE},
      {8, true, true, false, false, 0, 0},
      {9, true, true, true, true, SA, ISA},
      {10, true, true, true, false, SA, ZERO},
      {11, false, false, true, true, SA, ONE},
      {12, true, false, true, false, SA, ISA},
      {13, true, false, false, false, 0, 0},  // masks colour writes itself: blending stays off
      {14, false, false, true, false, SA, ISA},
      {15, true, true, true, false, D3DBLEND_SRCCOLOR, ZERO},
      {16, false, false, true, true, SA, ISA},
      {17, false, false, true, true, SA, ONE},
      {18, true, true, false, false, 0, 0},
      {19, true, false, true, true, SA, ISA},
      {20, true, true, false, false, 0, 0},
      {0x10065, true, false, true, false, SA, ISA},
      {0x10093, true, false, true, false, D3DBLEND_SRCCOLOR, D3DBLEND_DESTCOLOR},
      {0x1002A, true, false, true, false, D3DBLEND_INVDESTCOLOR, ONE},
  };
  const uint32_t near_colour = 0xFF408020, behind_colour = 0xFFFF00FF;
  const uint32_t solid = (DIFFUSE & 0xFFFFFF) | 0xC0000000, faint = (DIFFUSE & 0xFFFFFF) | 0x40000000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    clear(BACKGROUND);
    base_states(5, 0);
    render_device.want_stage_mode(0);  // diffuse only
    render_device.set_material_states(0);
    quad(0, 164, 100, 228, 164, 0.25f, near_colour);  // the nearer quad under B
    render_device.apply_render_mode(k.mode);
    quad(0, 100, 100, 228, 164, 0.5f, solid);  // A: 100..164, B: 164..228
    quad(0, 100, 200, 164, 264, 0.5f, faint);  // C
    render_device.apply_render_mode(5);
    quad(0, 100, 100, 132, 132, 0.75f, behind_colour);  // D, inside A
    render_device.present();
    auto px = front();

    auto drawn = [&](uint32_t colour, V4 dst) {
      V4 s = rgba(colour);
      return k.blending ? blend_fb(k.src, k.dst, s, dst) : with_alpha(s, 1);
    };
    V4 bg = rgba(BACKGROUND);
    V4 a = drawn(solid, bg);
    V4 b = k.z_test ? rgba(near_colour) : drawn(solid, rgba(near_colour));
    V4 c = k.alpha_test ? bg : drawn(faint, bg);
    V4 d = k.z_write ? a : rgba(behind_colour);
    EXPECT_TRUE(near_rgb(at(px, 150, 150), a)) << "A";
    EXPECT_TRUE(near_rgb(at(px, 200, 130), b)) << "B";
    EXPECT_TRUE(near_rgb(at(px, 130, 230), c)) << "C";
    EXPECT_TRUE(near_rgb(at(px, 110, 110), d)) << "D";
    EXPECT_TRUE(near_rgb(at(px, 300, 300), bg)) << "outside";
  }
}

// Each stage mode: textures T0 to T3 on stages 0 to 3, the vertex colour D, no specular colour,
// blended over the background by the result's alpha (render mode 3), or written as it is (render
// mode 2) where the preset leaves the alpha undefined.
TEST_F(RenderStateGlTest, StageModesCombineAsTheirStagesSay) {
  const V4 T0 = rgba(TEX[0]), T1 = rgba(TEX[1]), T2 = rgba(TEX[2]), T3 = rgba(TEX[3]), D = rgba(DIFFUSE);
  const V4 S = splat(0);
  auto layer = [&](int n) {
    V4 cur = sat(with_alpha(T0 * D, T0.a));
    const V4 t[4] = {T0, T1, T2, T3};
    for (int s = 1; s < n; ++s)
      cur = sat(with_alpha(blend(t[s], cur, t[s].a), t[s].a + cur.a - t[s].a * cur.a));
    return cur;
  };
  // Dot3 of stage 0 into the temporary register, then lerp factor grey and diffuse by it.
  auto dot3 = [&]() {
    double d =
        sat(4 * ((T0.r - 0.5) * (S.r - 0.5) + (T0.g - 0.5) * (S.g - 0.5) + (T0.b - 0.5) * (S.b - 0.5)));
    V4 f = rgba(0x80808080);
    V4 lerp = sat(f * d + D * (1 - d));
    return sat(lerp * T2);
  };
  struct Case {
    uint32_t mode;
    uint32_t render;  // 3 blends by the result's alpha, 2 writes the colour
    std::function<V4()> result;
  };
  const Case cases[] = {
      {0, 3, [&] { return D; }},
      {1, 3, [&] { return layer(1); }},
      {2, 3, [&] { return layer(2); }},
      {3, 3, [&] { return layer(3); }},
      {4, 3, [&] { return layer(4); }},
      {5, 3, [&] { return sat(with_alpha(T1 * sat(T0 * D), D.a)); }},
      {6, 3, [&] { return sat(with_alpha(T0 * D, T1.a * D.a)); }},
      {7, 3, [&] { return sat(with_alpha(sat(T1 * sat(T0 * D * 2.0)) * 4.0, D.a)); }},
      {8, 3, [&] { return sat(with_alpha(blend(T1, sat(T0 * D), D.a), T1.a)); }},
      {9, 2, dot3},
      {11, 3,
       [&] {
         // Stage 1 alpha: (1 - T1.a) + T0.a - 0.5; the preset blends SRCALPHA / ZERO itself.
         return with_alpha(sat(T0 * D), sat((1 - T1.a) + T0.a - 0.5));
       }},
      {12, 3, [&] { return sat(with_alpha(T1 * D, D.a)); }},
      {13, 3, [&] { return sat(with_alpha(blend(sat(T0 * D), T1, T1.a), D.a)); }},
      {14, 3, [&] { return sat(with_alpha(T0 + rgba(0xFF323232), T0.a)); }},
      {15, 3, [&] { return with_alpha(sat(T0 * S), T0.a); }},
      {16, 3, [&] { return with_alpha(add_smooth(sat(T0 * S), S), T1.a); }},
      {17, 3,
       [&] {
         V4 s1 = with_alpha(blend(T1, T0, D.a), T1.a);
         return sat(with_alpha(s1 * D, s1.a));
       }},
      {18, 3, [&] { return sat(with_alpha(sat(T0 * D) * T1, T0.a)); }},
      {19, 3,
       [&] {
         V4 s1 = with_alpha(blend(T1, T0, D.a), T1.a);
         V4 s2 = sat(with_alpha(T2 * s1, s1.a));
         return sat(with_alpha(s2 * D, s2.a));
       }},
      // Selector words: stage 0 only.
      {0x10000, 3, [&] { return sat(T0 * D); }},
      {0x10021, 3, [&] { return with_alpha(D, T0.a); }},
      {0x10043, 3, [&] { return sat(with_alpha(T0 * D * 2.0, sat(T0.a * D.a * 4.0))); }},
      {0x20012, 3, [&] { return with_alpha(T0, D.a); }},
      {0x20020, 3, [&] { return sat(with_alpha(T0 * D, T0.a)); }},
  };
  V4 bg = rgba(BACKGROUND);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    clear(BACKGROUND);
    base_states(k.render, 4);
    default_stages();
    bind_textures();
    render_device.wanted_stage_mode = k.mode;
    render_device.wanted_fog_stage = render_device.wanted_tint_stage = -1;
    render_device.apply_stage_mode();
    quad(4, 100, 100, 200, 200, 0.5f, DIFFUSE);
    render_device.present();
    V4 r = k.result();
    V4 want;
    if (k.mode == 11)
      want = blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_ZERO, r, bg);
    else if (k.render == 3)
      want = blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, r, bg);
    else
      want = r;
    EXPECT_TRUE(near_rgb(at(front(), 150, 150), want));
  }
}

// A tint by the texture factor after two layers.
TEST_F(RenderStateGlTest, TintStageModulatesByTheTextureFactor) {
  const V4 T0 = rgba(TEX[0]), T1 = rgba(TEX[1]), D = rgba(DIFFUSE);
  const uint32_t tint = 0x80FF8040;
  clear(BACKGROUND);
  base_states(3, 4);
  default_stages();
  bind_textures();
  render_device.want_texture_factor(Colour(0xFF, 0x80, 0x40, 0x80));
  render_device.want_stage_mode(2);
  render_device.want_flags(0x80);
  render_device.set_material_states(0);
  ASSERT_EQ(render_device.applied_tint_stage, 2);
  quad(4, 100, 100, 200, 200, 0.5f, DIFFUSE);
  render_device.present();
  V4 layers = sat(with_alpha(T0 * D, T0.a));
  layers = sat(with_alpha(blend(T1, layers, T1.a), T1.a + layers.a - T1.a * layers.a));
  V4 r = sat(layers * rgba(tint));
  EXPECT_TRUE(near_rgb(at(front(), 150, 150),
                       blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, r, rgba(BACKGROUND))));
}

// Two projected textures mapped over the left half of the quad; the right half lies outside the
// projection and shows the border colour 0 (fully transparent).
TEST_F(RenderStateGlTest, ProjectedStagesUseCameraSpacePositionsAndTheBorder) {
  const V4 T0 = rgba(TEX[0]), T1 = rgba(TEX[1]);
  clear(BACKGROUND);
  base_states(3, 4);
  default_stages();
  bind_textures();
  // u = (x - 100) / 50, v = (y - 100) / 100 from camera-space x and y.
  GpuMatrix m;
  m.m[0][0] = 1.0f / 50.0f;
  m.m[1][1] = 1.0f / 100.0f;
  m.m[3][0] = -2.0f;
  m.m[3][1] = -1.0f;
  m.m[2][2] = 1.0f;
  m.m[3][3] = 1.0f;
  dev()->set_transform(D3DTS_TEXTURE0, &m);
  dev()->set_transform(D3DTS_TEXTURE0 + 1, &m);
  render_device.wanted_stage_mode = 0x2000002;
  render_device.wanted_fog_stage = render_device.wanted_tint_stage = -1;
  render_device.apply_stage_mode();
  quad(4, 100, 100, 200, 200, 0.5f, DIFFUSE);
  render_device.present();
  auto px = front();
  V4 inside = sat(with_alpha(T1 * T0, T1.a + T0.a));
  V4 bg = rgba(BACKGROUND);
  EXPECT_TRUE(near_rgb(at(px, 125, 150), blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, inside, bg)))
      << "inside";
  EXPECT_TRUE(near_rgb(at(px, 175, 150), bg)) << "outside";
  GpuMatrix id = GpuMatrix::identity();
  dev()->set_transform(D3DTS_TEXTURE0, &id);
  dev()->set_transform(D3DTS_TEXTURE0 + 1, &id);
}

// A texture effect scrolled by the game clock: the left texel shows where the right one was;
// its alpha comes from the texture factor's alpha of the variant.
TEST_F(RenderStateGlTest, TextureEffectScrollsByTheGameClock) {
  const uint32_t left = 0xFFFF0000, right = 0xFF0000FF;
  extra_ = texture(2, 1, {left, right});
  TextureEffect effect{};
  TextureEffectVariant& v = effect.variants[1];
  v.stage_count = 1;
  v.factor_alpha = 0x80;
  v.stages[0] = TextureEffectRes::plain_stage();
  v.stages[0].colour_op = D3DTOP_MODULATE;
  v.stages[0].colour_arg1 = D3DTA_TEXTURE;
  v.stages[0].colour_arg2 = D3DTA_DIFFUSE;
  v.stages[0].alpha_op = D3DTOP_SELECTARG1;
  v.stages[0].alpha_arg1 = D3DTA_TFACTOR;
  v.stages[0].u_speed = 0.25f;  // a quarter of the texture each second
  const uint32_t mode = 0x01010000u | uint32_t(texture_effect_res.add(effect));
  const V4 D = rgba(DIFFUSE), bg = rgba(BACKGROUND);
  struct Case {
    uint32_t clock;
    uint32_t at_left, at_right;  // texels seen at the left and right quarter of the quad
  };
  // u + (t mod 4000) x 0.25 / 1000: 2000 ms moves half a texture, 4000 ms wraps to the start.
  const Case cases[] = {{0, left, right}, {2000, right, left}, {4000, left, right}, {6000, right, left}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.clock);
    frame_clock.game_ms = k.clock;
    clear(BACKGROUND);
    base_states(3, 4);
    default_stages();
    dev()->set_texture(0, extra_);
    render_device.wanted_stage_mode = 0x30000;
    render_device.apply_stage_mode();
    render_device.wanted_stage_mode = mode;
    render_device.wanted_fog_stage = render_device.wanted_tint_stage = -1;
    render_device.apply_stage_mode();
    quad(4, 100, 100, 300, 200, 0.5f, DIFFUSE);
    render_device.present();
    auto px = front();
    EXPECT_TRUE(near_rgb(at(px, 130, 150), blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                    with_alpha(rgba(k.at_left) * D, 0x80 / 255.0), bg)))
        << "left";
    EXPECT_TRUE(near_rgb(at(px, 270, 150), blend_fb(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                    with_alpha(rgba(k.at_right) * D, 0x80 / 255.0), bg)))
        << "right";
  }
}

}  // namespace

namespace {

// Stage mode 10: a luminance bump map on stage 1 (no offset, luminance 0x80) scales the reflection
// texture of stage 2, which modulates the lit texture of stage 0.
TEST_F(RenderStateGlTest, BumpLuminanceScalesTheNextStage) {
  const V4 T0 = rgba(TEX[0]), T2 = rgba(TEX[2]), D = rgba(DIFFUSE);
  GpuTexture* bump = nullptr;
  ASSERT_EQ(dev()->create_texture(2, 2, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
  extra_ = bump;
  GpuLockedRect r;
  ASSERT_EQ(bump->lock_rect(0, &r, nullptr, 0), D3D_OK);
  const uint32_t texel = 0xFF800000;  // X 0xFF, L 0x80, V 0, U 0
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, &texel, 4);
  bump->unlock_rect(0);
  clear(BACKGROUND);
  base_states(2, 4);
  default_stages();
  bind_textures();
  dev()->set_texture(1, bump);
  render_device.wanted_stage_mode = 10;
  render_device.wanted_fog_stage = render_device.wanted_tint_stage = -1;
  render_device.apply_stage_mode();
  quad(4, 100, 100, 200, 200, 0.5f, DIFFUSE);
  render_device.present();
  // Luminance = 0x80 / 255 x scale 1 + offset 0; the bump stage passes the current colour on.
  const double luminance = 0x80 / 255.0;
  EXPECT_TRUE(near_rgb(at(front(), 150, 150), sat(T2 * luminance * sat(T0 * D))));
}

}  // namespace
