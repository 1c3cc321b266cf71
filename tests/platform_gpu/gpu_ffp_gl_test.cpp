// The fixed-function pipeline of the OpenGL stand-in: every expected pixel is worked out here from
// Direct3D's formulas and compared with what the device drew, within 2 levels per channel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_options.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

// Side of the square back buffer in pixels. The default sample point is (32, 32), well inside a
// quad that covers the target.
constexpr int kSize = 64;

// A colour as floats, deliberately unclamped: sums may exceed 1 and differences fall below 0 until
// near() clamps the final value.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// Splits 0xAARRGGBB into fractions of 255. For example 0x8040C080 gives red 0.251, green 0.753,
// blue 0.502 and alpha 0.502.
Rgba from_argb(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}

Rgba clamp01(Rgba c) {
  auto k = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
  return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

// Applies f to all four channels, alpha included. Tests whose alpha follows another rule therefore
// overwrite the alpha of the result afterwards.
Rgba each(Rgba a, Rgba b, const std::function<float(float, float)>& f) {
  return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)};
}
Rgba operator*(Rgba a, Rgba b) {
  return each(a, b, [](float x, float y) { return x * y; });
}
Rgba operator+(Rgba a, Rgba b) {
  return each(a, b, [](float x, float y) { return x + y; });
}
Rgba operator-(Rgba a, Rgba b) {
  return each(a, b, [](float x, float y) { return x - y; });
}
Rgba operator*(float k, Rgba a) {
  return {k * a.r, k * a.g, k * a.b, k * a.a};
}
Rgba splat(float v) {
  return {v, v, v, v};
}
Rgba one() {
  return splat(1.0f);
}
// A t of 0 gives `from` and 1 gives `to`. The blend operations call it as lerp(a2, a1, alpha), so
// a full alpha shows the first argument.
Rgba lerp(Rgba from, Rgba to, float t) {
  return (1.0f - t) * from + t * to;
}

// Formats a pixel as eight hex digits, so that a failed comparison prints colours instead of
// decimal numbers.
std::string show(uint32_t c) {
  char b[16];
  snprintf(b, sizeof b, "%08X", c);
  return b;
}

// Channels of `got` (0xAARRGGBB) within 2 levels of `want`.
::testing::AssertionResult near(uint32_t got, Rgba want, bool check_alpha = true) {
  // The device cannot store values outside 0 to 1, so expectations such as a sum of 1.3 are cut
  // here before the comparison.
  want = clamp01(want);
  // Alpha comes first to match the shift below: i = 0 takes bits 24 to 31, i = 1 red, and so on
  // down to blue.
  const float w[4] = {want.a, want.r, want.g, want.b};
  for (int i = 0; i < 4; ++i) {
    if (i == 0 && !check_alpha) continue;
    // Expected values are rounded to the nearest level, so 0.25 becomes 63.75 and then 64;
    // readings from 62 to 66 pass.
    int g = int((got >> (24 - 8 * i)) & 255), e = int(std::lround(w[i] * 255.0f));
    if (std::abs(g - e) > 2) {
      char b[96];
      snprintf(b, sizeof b, "got %08X, want %02X%02X%02X%02X", got, int(std::lround(want.a * 255)),
               int(std::lround(want.r * 255)), int(std::lround(want.g * 255)),
               int(std::lround(want.b * 255)));
      return ::testing::AssertionFailure() << b;
    }
  }
  return ::testing::AssertionSuccess();
}

// Pretransformed vertex with both colours and one texture coordinate set of up to three floats.
struct TlVertex {
  // The members must stay in the order that kTlFvf implies, with no gaps, since draw() uses the
  // struct's size, 36 bytes, as the stream's stride.
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, w;
};
// The size flag makes set 0 three floats wide. Without it the format describes two floats, and w
// would not reach the device.
constexpr uint32_t kTlFvf =
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 | d3dfvf_texcoordsize3(0);

// Untransformed vertex with a normal, both colours and a three-float coordinate set.
struct LitVertex {
  // Laid out for kLitFvf: position, normal, the two colours, then the coordinates, 44 bytes in
  // all.
  float x, y, z, nx, ny, nz;
  uint32_t diffuse, specular;
  float u, v, w;
};
constexpr uint32_t kLitFvf =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 | d3dfvf_texcoordsize3(0);

// Copies the bits of a float into the 32-bit word that render and stage states take; 1.0f becomes
// 0x3F800000. A cast would convert the value instead of keeping its bits.
uint32_t float_word(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Fixture that draws on a real OpenGL-backed device and reads single pixels back. Tests set stage
// and render states, call clear(), then quad(), lit_quad() or draw(), and compare pixel() with a
// computed colour. Textures made by texture() and cube() belong to the fixture until teardown.
class FfpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GpuPresentParams params = screen_present_params();
    params.back_buffer_width = kSize;
    params.back_buffer_height = kSize;
    // The target needs an alpha channel because many tests compare the alpha that the stages
    // produce.
    params.back_buffer_format = D3DFMT_A8R8G8B8;
    params.swap_effect = D3DSWAPEFFECT_DISCARD;
    params.enable_auto_depth_stencil = 1;
    params.auto_depth_stencil_format = D3DFMT_D24S8;
    // Assertions inside the helper end only the helper; this wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(create_gl_device(params, &d3d_, &dev_));
    // With culling off the winding of the strips does not matter. Lighting and the depth test are
    // switched off so that the vertex colours reach the stages unchanged; tests that need either
    // one turn it on.
    dev_->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->set_render_state(D3DRS_LIGHTING, 0);
    dev_->set_render_state(D3DRS_ZENABLE, 0);
  }
  void TearDown() override {
    for (GpuBaseTexture* t : textures_) t->release();
    // A bound texture is referenced by the device, so all eight stages are cleared before the
    // device's own count is checked.
    for (uint32_t s = 0; s < 8; ++s) dev_->set_texture(s, nullptr);
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
    // Runs after the device and the Direct3D object are released, so that what they own is not
    // counted as leaked.
    leak_check_now();
  }

  // The back buffer pixel (x, y) as 0xAARRGGBB.
  uint32_t pixel(int x = kSize / 2, int y = kSize / 2) {
    // Getting the back buffer adds a reference that must be released below, or the device's count
    // would not reach 0 in TearDown.
    GpuSurface* s = nullptr;
    EXPECT_EQ(dev_->get_back_buffer(0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    GpuLockedRect r;
    uint32_t v = 0;
    if (s->lock_rect(&r, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      // Rows are pitch bytes apart and may be padded. The bytes blue, green, red, alpha read as
      // one little-endian word give 0xAARRGGBB. If the lock fails, 0 is returned.
      std::memcpy(&v, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
      s->unlock_rect();
    }
    s->release();
    return v;
  }

  // Puts the vertices into a buffer of their own, binds it as stream 0, draws once, then unbinds
  // and releases it, so no buffer outlives the call. V must match the vertex format or shader
  // passed in.
  template <class V>
  void draw(const std::vector<V>& v, uint32_t fvf_or_shader, uint32_t type = D3DPT_TRIANGLESTRIP) {
    GpuVertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->create_vertex_buffer(uint32_t(v.size() * sizeof(V)), D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_MANAGED, &vb),
              D3D_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, v.data(), v.size() * sizeof(V));
    vb->unlock();
    dev_->set_stream_source(0, vb, sizeof(V));
    // One call takes either a vertex format code or the handle of a created shader, which is why
    // the parameter can be both.
    dev_->set_vertex_shader(fvf_or_shader);
    // A list uses three vertices per triangle. A strip uses each vertex after the second for one
    // more, so the four corners of a quad give 2. At least three vertices are needed, as the strip
    // count is an unsigned subtraction.
    uint32_t prims = type == D3DPT_TRIANGLELIST ? uint32_t(v.size() / 3) : uint32_t(v.size() - 2);
    EXPECT_EQ(dev_->draw_primitive(type, 0, prims), D3D_OK);
    // Unbinds the stream before the buffer is released, so the device does not keep it referenced.
    dev_->set_stream_source(0, nullptr, 0);
    vb->release();
  }

  // A pretransformed quad over the whole target, every corner alike.
  void quad(uint32_t diffuse, uint32_t specular = 0, float u = 0.5f, float v = 0.5f, float w = 1.0f,
            float z = 0.5f) {
    // Corners go in as a strip: top left, top right, bottom left, bottom right, in pixel units. As
    // they share all values but the position, interpolation changes nothing and one sampled pixel
    // speaks for the quad.
    std::vector<TlVertex> q;
    for (auto [x, y] :
         {std::pair{0.0f, 0.0f}, {float(kSize), 0.0f}, {0.0f, float(kSize)}, {float(kSize), float(kSize)}})
      q.push_back({x, y, z, 1.0f, diffuse, specular, u, v, w});
    draw(q, kTlFvf);
  }

  // An untransformed quad from (-1, -1) to (1, 1) at depth z, facing the viewer (normal toward -z).
  void lit_quad(uint32_t diffuse, uint32_t specular = 0, float z = 0.5f, float nx = 0, float ny = 0,
                float nz = -1) {
    // With identity matrices these positions are already clip-space ones, with y = 1 at the top,
    // so the quad covers the whole target. Tests that set a world, view or projection matrix move
    // it.
    std::vector<LitVertex> q;
    for (auto [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}})
      q.push_back({x, y, z, nx, ny, nz, diffuse, specular, 0, 0, 0});
    draw(q, kLitFvf);
  }

  // Resets colour, depth and stencil together, with depth at the far value 1, so that one case
  // cannot affect the next through those buffers.
  void clear(uint32_t colour) {
    dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour, 1.0f, 0);
  }

  // An A8R8G8B8 texture from rows of texels (top row first); kept until the test ends.
  GpuTexture* texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, uint32_t levels = 1) {
    GpuTexture* t = nullptr;
    EXPECT_EQ(dev_->create_texture(w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // Only the top level is filled, even when more levels are asked for. A test that samples lower
    // levels has to fill them itself.
    fill(t, 0, w, h, texels);
    // The fixture takes over the one reference; tests must not release the returned texture.
    textures_.push_back(t);
    return t;
  }
  static void fill(GpuTexture* t, uint32_t level, uint32_t w, uint32_t h,
                   const std::vector<uint32_t>& texels) {
    // The texels are packed w to a row while the locked rows are pitch bytes apart, so they are
    // copied row by row.
    GpuLockedRect r;
    ASSERT_EQ(t->lock_rect(level, &r, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &texels[y * w], w * 4);
    t->unlock_rect(level);
  }
  // A one-texel-per-face cube map.
  GpuCubeTexture* cube(const uint32_t (&faces)[6]) {
    GpuCubeTexture* t = nullptr;
    EXPECT_EQ(dev_->create_cube_texture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // Faces are filled in index order, +X, -X, +Y, -Y, +Z, -Z, so faces[f] is the colour seen in
    // that direction.
    for (uint32_t f = 0; f < 6; ++f) {
      GpuLockedRect r;
      EXPECT_EQ(t->lock_rect(f, 0, &r, nullptr, 0), D3D_OK);
      std::memcpy(r.bits, &faces[f], 4);
      t->unlock_rect(f, 0);
    }
    textures_.push_back(t);
    return t;
  }

  // Sets the operation and two arguments for colour and alpha. The third argument, result target,
  // coordinate index and transform flags keep whatever an earlier call set.
  void stage(uint32_t s, uint32_t colour_op, uint32_t c1, uint32_t c2, uint32_t alpha_op, uint32_t a1,
             uint32_t a2) {
    dev_->set_texture_stage_state(s, D3DTSS_COLOROP, colour_op);
    dev_->set_texture_stage_state(s, D3DTSS_COLORARG1, c1);
    dev_->set_texture_stage_state(s, D3DTSS_COLORARG2, c2);
    dev_->set_texture_stage_state(s, D3DTSS_ALPHAOP, alpha_op);
    dev_->set_texture_stage_state(s, D3DTSS_ALPHAARG1, a1);
    dev_->set_texture_stage_state(s, D3DTSS_ALPHAARG2, a2);
  }
  // Disables both halves; a disabled colour operation ends the chain at this stage.
  void stage_off(uint32_t s) {
    dev_->set_texture_stage_state(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->set_texture_stage_state(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  void set_float(uint32_t state, float v) { dev_->set_render_state(state, float_word(v)); }

  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
  // Holds one reference per texture, given up in TearDown.
  std::vector<GpuBaseTexture*> textures_;
};

// The inputs every combiner case reads.
constexpr uint32_t kTex = 0x99CC6633, kDiffuse = 0x8040C080, kFactor = 0xCC336699, kSpecular = 0x4D1A4D80;

// One stage operation with its expected result. The formula yields all four channels; the colour
// test replaces the alpha, and the alpha test uses nothing but the alpha.
struct OpCase {
  const char* name;
  uint32_t op;
  // Expected from arg1 = texture, arg2 = diffuse, arg0 = texture factor.
  std::function<Rgba(Rgba a1, Rgba a2, Rgba a0)> formula;
};

std::vector<OpCase> op_cases() {
  // The lambdas below capture these colours by value, since they are called after this function
  // has returned.
  const Rgba t = from_argb(kTex), d = from_argb(kDiffuse), f = from_argb(kFactor);
  return {
      {"SELECTARG1", D3DTOP_SELECTARG1, [](Rgba a1, Rgba, Rgba) { return a1; }},
      {"SELECTARG2", D3DTOP_SELECTARG2, [](Rgba, Rgba a2, Rgba) { return a2; }},
      {"MODULATE", D3DTOP_MODULATE, [](Rgba a1, Rgba a2, Rgba) { return a1 * a2; }},
      {"MODULATE2X", D3DTOP_MODULATE2X, [](Rgba a1, Rgba a2, Rgba) { return 2.0f * (a1 * a2); }},
      {"MODULATE4X", D3DTOP_MODULATE4X, [](Rgba a1, Rgba a2, Rgba) { return 4.0f * (a1 * a2); }},
      {"ADD", D3DTOP_ADD, [](Rgba a1, Rgba a2, Rgba) { return a1 + a2; }},
      {"ADDSIGNED", D3DTOP_ADDSIGNED, [](Rgba a1, Rgba a2, Rgba) { return a1 + a2 - splat(0.5f); }},
      {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X,
       [](Rgba a1, Rgba a2, Rgba) { return 2.0f * (a1 + a2 - splat(0.5f)); }},
      {"SUBTRACT", D3DTOP_SUBTRACT, [](Rgba a1, Rgba a2, Rgba) { return a1 - a2; }},
      {"ADDSMOOTH", D3DTOP_ADDSMOOTH, [](Rgba a1, Rgba a2, Rgba) { return a1 + a2 - a1 * a2; }},
      {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA,
       [d](Rgba a1, Rgba a2, Rgba) { return lerp(a2, a1, d.a); }},
      {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA,
       [t](Rgba a1, Rgba a2, Rgba) { return lerp(a2, a1, t.a); }},
      {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA,
       [f](Rgba a1, Rgba a2, Rgba) { return lerp(a2, a1, f.a); }},
      {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM,
       [t](Rgba a1, Rgba a2, Rgba) { return a1 + (1.0f - t.a) * a2; }},
      // Current is the diffuse colour at stage 0.
      {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA,
       [d](Rgba a1, Rgba a2, Rgba) { return lerp(a2, a1, d.a); }},
      {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR,
       [](Rgba a1, Rgba a2, Rgba) { return a1 + a1.a * a2; }},
      {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA,
       [](Rgba a1, Rgba a2, Rgba) { return a1 * a2 + splat(a1.a); }},
      {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR,
       [](Rgba a1, Rgba a2, Rgba) { return (1.0f - a1.a) * a2 + a1; }},
      {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA,
       [](Rgba a1, Rgba a2, Rgba) { return (one() - a1) * a2 + splat(a1.a); }},
      {"MULTIPLYADD", D3DTOP_MULTIPLYADD, [](Rgba a1, Rgba a2, Rgba a0) { return a0 + a1 * a2; }},
      {"LERP", D3DTOP_LERP, [](Rgba a1, Rgba a2, Rgba a0) { return a0 * a1 + (one() - a0) * a2; }},
  };
}

TEST_F(FfpTest, ColourOperationsFollowDirect3DFormulas) {
  // A single texel gives the same colour at any coordinate, so quad()'s default coordinates do not
  // matter.
  texture(1, 1, {kTex});
  dev_->set_texture(0, textures_.back());
  dev_->set_render_state(D3DRS_TEXTUREFACTOR, kFactor);
  const Rgba t = from_argb(kTex), d = from_argb(kDiffuse), f = from_argb(kFactor);
  for (const OpCase& c : op_cases()) {
    clear(0);
    // Alpha takes the texture factor on its own path, so a colour operation that leaks into alpha
    // is noticed. For MODULATE the red is 0.8 * 0.251 = 0.201, level 51.
    stage(0, c.op, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    // Only MULTIPLYADD and LERP read this third argument; setting it in each pass saves a special
    // case.
    dev_->set_texture_stage_state(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    quad(kDiffuse);
    Rgba want = c.formula(t, d, f);
    want.a = f.a;
    EXPECT_TRUE(near(pixel(), want)) << c.name;
  }
  // The dot product goes to all four channels, alpha included.
  clear(0);
  stage(0, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
        D3DTA_TFACTOR, D3DTA_CURRENT);
  quad(kDiffuse);
  // Complementing the texture makes the dot product positive. The plain texture would give a
  // negative sum, clamped to 0, which could not be told from a blank result.
  const Rgba c = one() - t;
  float dot =
      4.0f * ((c.r - 0.5f) * (d.r - 0.5f) + (c.g - 0.5f) * (d.g - 0.5f) + (c.b - 0.5f) * (d.b - 0.5f));
  // Guards the test itself: with these constants the value is about 0.40, and one near 0 would
  // prove nothing.
  ASSERT_GT(dot, 0.1f);
  EXPECT_TRUE(near(pixel(), splat(dot))) << "DOTPRODUCT3";
}

TEST_F(FfpTest, AlphaOperationsFollowDirect3DFormulas) {
  texture(1, 1, {kTex});
  dev_->set_texture(0, textures_.back());
  dev_->set_render_state(D3DRS_TEXTUREFACTOR, kFactor);
  const Rgba t = from_argb(kTex), d = from_argb(kDiffuse), f = from_argb(kFactor);
  for (const OpCase& c : op_cases()) {
    // Skips the four names holding an underscore before ADD. ADD, ADDSIGNED, ADDSMOOTH and
    // MULTIPLYADD do not match and stay in.
    if (std::string(c.name).find("_ADD") != std::string::npos) continue;  // colour-only operations
    clear(0);
    // The mirror of the colour test: colour just shows the texture factor while the operation
    // under test runs in the alpha half.
    stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, c.op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    dev_->set_texture_stage_state(0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
    quad(kDiffuse);
    EXPECT_TRUE(near(pixel(), {f.r, f.g, f.b, c.formula(t, d, f).a})) << c.name;
  }
}

TEST_F(FfpTest, ArgumentsAndTheirModifiers) {
  texture(1, 1, {kTex});
  dev_->set_texture(0, textures_.back());
  dev_->set_render_state(D3DRS_TEXTUREFACTOR, kFactor);
  const Rgba t = from_argb(kTex), d = from_argb(kDiffuse), f = from_argb(kFactor), s = from_argb(kSpecular);
  // Shows that the complement is applied before the alpha is replicated: the factor's alpha of 0.8
  // becomes 0.2 in all channels.
  struct Case {
    const char* name;
    uint32_t arg;
    Rgba want;
  } cases[] = {
      {"diffuse", D3DTA_DIFFUSE, d},
      {"current at stage 0 is diffuse", D3DTA_CURRENT, d},
      {"texture", D3DTA_TEXTURE, t},
      {"texture factor", D3DTA_TFACTOR, f},
      {"specular", D3DTA_SPECULAR, s},
      {"complement", D3DTA_TEXTURE | D3DTA_COMPLEMENT, one() - t},
      {"alpha replicate", D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, splat(t.a)},
      {"complement then replicate", D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE,
       splat(1.0f - f.a)},
  };
  for (const Case& c : cases) {
    clear(0);
    // The same argument feeds colour and alpha, so one pixel checks all four channels.
    stage(0, D3DTOP_SELECTARG1, c.arg, D3DTA_CURRENT, D3DTOP_SELECTARG1, c.arg, D3DTA_CURRENT);
    quad(kDiffuse, kSpecular);
    EXPECT_TRUE(near(pixel(), c.want)) << c.name;
  }
}

TEST_F(FfpTest, ResultIntoTempLeavesCurrentAndFeedsLaterStages) {
  dev_->set_render_state(D3DRS_TEXTUREFACTOR, kFactor);
  const Rgba d = from_argb(kDiffuse), f = from_argb(kFactor), s = from_argb(kSpecular);
  // Stage 0 puts the factor in temp; stage 1 still sees the diffuse colour as current; stage 2
  // multiplies by temp; stage 3 adds specular through ARG0 of MULTIPLYADD.
  stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
  // Sends stage 0's result to the temporary register, so the current value stays the diffuse
  // colour.
  dev_->set_texture_stage_state(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  stage(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  stage(2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_SELECTARG1, D3DTA_TEMP, D3DTA_CURRENT);
  stage(3, D3DTOP_MULTIPLYADD, D3DTA_CURRENT, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3DTOP_SELECTARG1,
        D3DTA_CURRENT, D3DTA_CURRENT);
  dev_->set_texture_stage_state(3, D3DTSS_COLORARG0, D3DTA_SPECULAR);
  clear(0);
  quad(kDiffuse, kSpecular);
  // Stage 2 leaves d * f as current, and stage 3 adds the specular colour to that times the
  // complemented factor. Red is 0.102 + 0.251 * 0.2 * 0.8 = 0.142.
  Rgba want = s + (d * f) * (one() - f);
  // Alpha takes another way: stage 2 selects it from the temporary register, where stage 0 put the
  // factor's, and stage 3 passes it on.
  want.a = f.a;
  EXPECT_TRUE(near(pixel(), want));
}

TEST_F(FfpTest, EveryBlendStageTheCapsReportRuns) {
  GpuCaps caps;
  ASSERT_EQ(dev_->get_device_caps(&caps), D3D_OK);
  ASSERT_GE(caps.max_texture_blend_stages, 5u);
  ASSERT_GE(caps.max_simultaneous_textures, 4u);
  // Each active stage adds 16 levels, so the brightness counts the stages that ran: 5 stages give
  // 80. Up to 15 stages fit before the sum saturates.
  dev_->set_render_state(D3DRS_TEXTUREFACTOR, 0x00101010);
  for (uint32_t n = 1; n <= caps.max_texture_blend_stages; ++n) {
    // Goes over all reported stages on each pass, so that those past n are explicitly off.
    for (uint32_t s = 0; s < caps.max_texture_blend_stages; ++s) {
      if (s < n)
        stage(s, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
      else
        stage_off(s);
    }
    clear(0);
    // Starts the sum from opaque black; the diffuse colour is what stage 0 sees as current.
    quad(0xFF000000);
    EXPECT_TRUE(near(pixel(), {n * 16 / 255.0f, n * 16 / 255.0f, n * 16 / 255.0f, 1.0f})) << n << " stages";
  }
}

TEST_F(FfpTest, PremodulateAndDisabledAlphaPassCurrentOn) {
  const uint32_t a = 0x80FF8040, b = 0xFF808080;
  dev_->set_texture(0, texture(1, 1, {a}));
  dev_->set_texture(1, texture(1, 1, {b}));
  // Stage 1 would read coordinate set 1 by default, but these vertices carry only set 0.
  dev_->set_texture_stage_state(1, D3DTSS_TEXCOORDINDEX, 0);
  // Premodulation hands current on and multiplies the next stage's texture by its own; a disabled
  // alpha operation keeps the current alpha (the diffuse alpha at stage 0).
  stage(0, D3DTOP_PREMODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  stage(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
  clear(0);
  quad(kDiffuse);
  // Stage 1 merely selects its texture, so the product can come only from stage 0's premodulation.
  Rgba want = from_argb(a) * from_argb(b);
  // Stage 0's alpha half is disabled and stage 1 selects current, so the vertex alpha arrives
  // untouched.
  want.a = from_argb(kDiffuse).a;
  EXPECT_TRUE(near(pixel(), want));
}

TEST_F(FfpTest, CapsReportWhatTheDeviceDraws) {
  GpuCaps caps;
  ASSERT_EQ(dev_->get_device_caps(&caps), D3D_OK);
  // Operation n is reported in bit n - 1, so the loop expects the bits of all operations from
  // DISABLE to LERP.
  for (uint32_t op = D3DTOP_DISABLE; op <= D3DTOP_LERP; ++op)
    EXPECT_TRUE(caps.texture_op_caps & (1u << (op - 1))) << "op " << op;
  EXPECT_TRUE(caps.texture_caps & D3DPTEXTURECAPS_CUBEMAP);
  EXPECT_TRUE(caps.texture_caps & D3DPTEXTURECAPS_PROJECTED);
  EXPECT_TRUE(caps.primitive_misc_caps & D3DPMISCCAPS_TSSARGTEMP);
  EXPECT_TRUE(caps.primitive_misc_caps & D3DPMISCCAPS_COLORWRITEENABLE);
  EXPECT_TRUE(caps.raster_caps & D3DPRASTERCAPS_FOGRANGE);
  // The low four bits stand for wrap, mirror, clamp and border, the modes that
  // AddressModesAndBorderColour draws with.
  EXPECT_EQ(caps.texture_address_caps & 0xF, 0xFu);
  EXPECT_EQ(caps.stencil_caps, D3DSTENCILCAPS_ALL);
  EXPECT_EQ(caps.max_active_lights, 8u);
  // The engine's own probe of bump mapping needs a V8U8 texture.
  GpuTexture* probe = nullptr;
  ASSERT_EQ(dev_->create_texture(256, 256, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &probe), D3D_OK);
  probe->release();
}

TEST_F(FfpTest, SpecularIsAddedWhenEnabled) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  const Rgba d = from_argb(kDiffuse), s = from_argb(kSpecular);
  for (uint32_t on : {0u, 1u}) {
    dev_->set_render_state(D3DRS_SPECULARENABLE, on);
    clear(0);
    quad(kDiffuse, kSpecular);
    Rgba want = on ? d + s : d;
    // The specular colour is added to red, green and blue only; alpha stays that of the stages.
    want.a = d.a;
    EXPECT_TRUE(near(pixel(), want)) << "SPECULARENABLE " << on;
  }
}

// A 4 x 4 texture whose texel (x, y) is 0xFF000000 | x << 20 | y << 12 | 0x0F: point sampling
// shows which texel was read.
std::vector<uint32_t> grid() {
  // Red encodes the column and green the row, in steps of 0x40 from 0x20. Texel (1, 2) is
  // 0xFF60A00F.
  std::vector<uint32_t> g;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      g.push_back(0xFF00000Fu | (x * 0x40 + 0x20) << 16 | (y * 0x40 + 0x20) << 8);
  return g;
}
// Must stay in step with grid(): it computes the colour expected for a texel from the same
// formula.
uint32_t grid_texel(int x, int y) {
  return 0xFF00000Fu | uint32_t(x * 0x40 + 0x20) << 16 | uint32_t(y * 0x40 + 0x20) << 8;
}

TEST_F(FfpTest, TextureTransformsScrollScaleAndProject) {
  dev_->set_texture(0, texture(4, 4, grid()));
  stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  GpuMatrix scroll = GpuMatrix::identity();
  scroll.m[2][0] = 0.25f;  // two-float coordinates are padded (u, v, 1, 0): row 2 translates
  scroll.m[2][1] = 0.5f;
  GpuMatrix scale = GpuMatrix::identity();
  scale.m[0][0] = 3.0f;
  // Exchanges the two coordinates: (0.875, 0.125) becomes (0.125, 0.875), which is texel (0, 3).
  GpuMatrix swap = {};  // u' = v, v' = u
  swap.m[0][1] = swap.m[1][0] = swap.m[2][2] = swap.m[3][3] = 1.0f;
  // On a texture 4 wide, the texel is the coordinate times 4, rounded down. Scrolling turns
  // (0.125, 0.125) into (0.375, 0.625), texel (1, 2). Projection divides (0.75, 0.25) by 2 and
  // gives texel (1, 0); without it the same input reads (3, 1).
  struct Case {
    const char* name;
    uint32_t flags;
    GpuMatrix matrix;
    bool two_floats;  // else three, padded (u, v, w, 1)
    float u, v, w;
    int tx, ty;
  } cases[] = {
      {"disabled", D3DTTFF_DISABLE, scroll, true, 0.125f, 0.125f, 1.0f, 0, 0},
      {"scroll", D3DTTFF_COUNT2, scroll, true, 0.125f, 0.125f, 1.0f, 1, 2},
      {"scale", D3DTTFF_COUNT2, scale, true, 0.125f, 0.125f, 1.0f, 1, 0},
      {"swap", D3DTTFF_COUNT2, swap, false, 0.875f, 0.125f, 1.0f, 0, 3},
      {"projected by the third", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, GpuMatrix::identity(), false, 0.75f,
       0.25f, 2.0f, 1, 0},
      {"not projected", D3DTTFF_COUNT3, GpuMatrix::identity(), false, 0.75f, 0.25f, 2.0f, 3, 1},
  };
  // A vertex with just two coordinates, needed because the padding of the missing ones decides
  // which matrix row translates.
  struct Tl2 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
  };
  for (const Case& c : cases) {
    dev_->set_transform(D3DTS_TEXTURE0, &c.matrix);
    dev_->set_texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    clear(0);
    if (c.two_floats) {
      std::vector<Tl2> q;
      for (auto [x, y] :
           {std::pair{0.0f, 0.0f}, {float(kSize), 0.0f}, {0.0f, float(kSize)}, {float(kSize), float(kSize)}})
        q.push_back({x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0, c.u, c.v});
      draw(q, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    } else {
      quad(0xFFFFFFFF, 0, c.u, c.v, c.w);
    }
    // Compared exactly, not within a tolerance, as an unfiltered read returns a texel's own
    // colour.
    EXPECT_EQ(show(pixel()), show(grid_texel(c.tx, c.ty))) << c.name;
  }
}

TEST_F(FfpTest, AddressModesAndBorderColour) {
  dev_->set_texture(0, texture(2, 1, {0xFFFF0000, 0xFF00FF00}));
  stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  dev_->set_texture_stage_state(0, D3DTSS_BORDERCOLOR, 0xFF0000FF);
  // Red covers u from 0 to 0.5 and green from 0.5 to 1. At 1.25, wrapping reads 0.25 (red),
  // mirroring reads 0.75 (green), clamping stays at the green edge, and the border mode shows
  // blue.
  struct Case {
    uint32_t mode;
    float u;
    uint32_t want;
  } cases[] = {
      {D3DTADDRESS_WRAP, 1.25f, 0xFFFF0000},   {D3DTADDRESS_WRAP, 1.75f, 0xFF00FF00},
      {D3DTADDRESS_MIRROR, 1.25f, 0xFF00FF00}, {D3DTADDRESS_MIRROR, 1.75f, 0xFFFF0000},
      {D3DTADDRESS_CLAMP, 1.25f, 0xFF00FF00},  {D3DTADDRESS_CLAMP, -0.75f, 0xFFFF0000},
      {D3DTADDRESS_BORDER, 1.25f, 0xFF0000FF}, {D3DTADDRESS_BORDER, 0.25f, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    dev_->set_texture_stage_state(0, D3DTSS_ADDRESSU, c.mode);
    clear(0);
    quad(0xFFFFFFFF, 0, c.u, 0.5f);
    EXPECT_EQ(show(pixel()), show(c.want)) << "mode " << c.mode << " u " << c.u;
  }
}

TEST_F(FfpTest, MagnifyAndMipFilters) {
  dev_->set_texture(0, texture(2, 1, {0xFF000000, 0xFFFFFFFF}));
  stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  dev_->set_texture_stage_state(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  // Halfway between the two texel centres.
  for (auto [filter, u, want] : {std::tuple{D3DTEXF_LINEAR, 0.5f, 0.5f},
                                 {D3DTEXF_POINT, 0.5f + 1 / 64.0f, 1.0f},
                                 {D3DTEXF_LINEAR, 0.375f, 0.25f}}) {
    // The texel centres lie at 0.25 and 0.75, so u = 0.375 is a quarter of the way and gives 0.25.
    // The point case is moved 1/64 off the boundary at 0.5 so that it clearly falls in the white
    // texel.
    dev_->set_texture_stage_state(0, D3DTSS_MAGFILTER, filter);
    dev_->set_texture_stage_state(0, D3DTSS_MINFILTER, filter);
    clear(0);
    quad(0xFFFFFFFF, 0, u, 0.5f);
    EXPECT_TRUE(near(pixel(), {want, want, want, 1.0f})) << "filter " << filter;
  }
  // A texture eight times larger than the quad reads level 3 unless mip filtering is off.
  GpuTexture* mipped = texture(32, 32, std::vector<uint32_t>(32 * 32, 0xFFFF0000), 0);
  ASSERT_GE(mipped->get_level_count(), 4u);
  fill(mipped, 1, 16, 16, std::vector<uint32_t>(16 * 16, 0xFF00FF00));
  fill(mipped, 2, 8, 8, std::vector<uint32_t>(8 * 8, 0xFF0000FF));
  fill(mipped, 3, 4, 4, std::vector<uint32_t>(4 * 4, 0xFFFFFF00));
  dev_->set_texture(0, mipped);
  dev_->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  dev_->set_texture_stage_state(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  for (auto [mip, want] : {std::pair{D3DTEXF_NONE, 0xFFFF0000u}, {D3DTEXF_POINT, 0xFFFFFF00u}}) {
    dev_->set_texture_stage_state(0, D3DTSS_MIPFILTER, mip);
    clear(0);
    struct Tl2 {
      float x, y, z, rhw;
      uint32_t diffuse, specular;
      float u, v;
    };
    // 4 x 4 pixels over 32 x 32 texels.
    std::vector<Tl2> q = {{0, 0, 0.5f, 1, 0, 0, 0, 0},
                          {4, 0, 0.5f, 1, 0, 0, 1, 0},
                          {0, 4, 0.5f, 1, 0, 0, 0, 1},
                          {4, 4, 0.5f, 1, 0, 0, 1, 1}};
    draw(q, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    // The quad covers only the first 4 x 4 pixels, so the default centre pixel would show the
    // cleared background.
    EXPECT_EQ(show(pixel(1, 1)), show(want)) << "mip filter " << mip;
  }
}

// One distinct colour per face, indexed in Direct3D's order +X, -X, +Y, -Y, +Z, -Z.
constexpr uint32_t kFaces[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};

TEST_F(FfpTest, CubeTexturesAreSampledWithThreeCoordinates) {
  dev_->set_texture(0, cube(kFaces));
  stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  // The component of largest size picks the face. The small others keep the direction off the
  // exact axis without leaving that face.
  const float dirs[6][3] = {{1, 0.1f, 0.2f},  {-1, 0.2f, 0.1f}, {0.1f, 1, 0.2f},
                            {0.2f, -1, 0.1f}, {0.1f, 0.2f, 1},  {0.2f, 0.1f, -1}};
  for (int f = 0; f < 6; ++f) {
    clear(0);
    quad(0xFFFFFFFF, 0, dirs[f][0], dirs[f][1], dirs[f][2]);
    EXPECT_EQ(show(pixel()), show(kFaces[f])) << "face " << f;
  }
}

TEST_F(FfpTest, GeneratedCoordinatesInCameraSpace) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  dev_->set_texture(0, cube(kFaces));
  // Reflection: R = 2 (E.N) N - E with E toward the viewer (0, 0, -1). A normal facing the viewer
  // reflects back to -z; one turned 45 degrees toward +x reflects to +x.
  struct Case {
    const char* name;
    uint32_t index;
    float nx, nz;
    GpuMatrix view;
    uint32_t want;
  };
  // Vectors are rows multiplied from the left, so the normal (-1, 0, 0) becomes (0, 0, 1) in
  // camera space and picks the +Z face.
  GpuMatrix turn = {};  // view turning world +x into camera -z
  turn.m[0][2] = -1.0f;
  turn.m[1][1] = 1.0f;
  turn.m[2][0] = 1.0f;
  turn.m[3][3] = 1.0f;
  const float r = std::sqrt(0.5f);
  Case cases[] = {
      {"reflection, facing", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0, -1, GpuMatrix::identity(), kFaces[5]},
      {"reflection, turned", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, r, -r, GpuMatrix::identity(), kFaces[0]},
      {"normal", D3DTSS_TCI_CAMERASPACENORMAL, 0.8f, -0.6f, GpuMatrix::identity(), kFaces[0]},
      {"normal through the view", D3DTSS_TCI_CAMERASPACENORMAL, -1, 0, turn, kFaces[4]},
      {"position", D3DTSS_TCI_CAMERASPACEPOSITION, 0, -1, GpuMatrix::identity(), kFaces[4]},
  };
  // With a distant viewer the eye direction is the same for all corners. The reflection is then
  // constant over the quad and the centre pixel is representative.
  dev_->set_render_state(D3DRS_LOCALVIEWER, 0);
  for (const Case& c : cases) {
    dev_->set_transform(D3DTS_VIEW, &c.view);
    dev_->set_texture_stage_state(0, D3DTSS_TEXCOORDINDEX, c.index);
    clear(0);
    // Drawn at depth 0.5 straight in front: the camera-space position points to +z.
    std::vector<LitVertex> q;
    for (auto [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}}) {
      float wx = x, wz = 0.5f;
      // This element is non-zero only in the turned view. A world point (-0.5, y, x) then lands at
      // camera (x, y, 0.5), so the quad fills the target as in the other cases.
      if (c.view.m[0][2] != 0.0f) {  // in front of the turned camera: camera (x, z) = world (z, -x)
        wx = -0.5f;
        wz = x;
      }
      q.push_back({wx, y, wz, c.nx, 0, c.nz, 0xFFFFFFFF, 0, 0, 0, 0});
    }
    draw(q, kLitFvf);
    EXPECT_EQ(show(pixel()), show(c.want)) << c.name;
  }
  // A transformed position picks a 2D texel: u = 0.375 z, v from the translation row.
  GpuMatrix identity = GpuMatrix::identity();
  dev_->set_transform(D3DTS_VIEW, &identity);
  dev_->set_texture(0, texture(4, 4, grid()));
  // The camera-space position is multiplied by this matrix: at depth 0.5 u is 0.1875, in column 0,
  // and v is the constant 0.625, in row 2.
  GpuMatrix m = {};
  m.m[2][0] = 0.375f;
  m.m[3][1] = 0.625f;
  m.m[3][3] = 1.0f;
  dev_->set_transform(D3DTS_TEXTURE0, &m);
  dev_->set_texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  dev_->set_texture_stage_state(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  clear(0);
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(show(pixel()), show(grid_texel(0, 2)));
}

TEST_F(FfpTest, TexCoordIndexPicksTheSet) {
  struct Tl2Sets {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0, u1, v1;
  };
  dev_->set_texture(1, texture(4, 4, grid()));
  // Stage 0 only passes the diffuse colour on, because the chain would stop before stage 1 if it
  // were disabled.
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  stage(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  // Both sets are in the vertex and differ in u: 0.875 in set 1 reads column 3, and 0.125 in set 0
  // reads column 0.
  for (auto [index, tx] : {std::pair{1u, 3}, {0u, 0}}) {
    dev_->set_texture_stage_state(1, D3DTSS_TEXCOORDINDEX, index);
    std::vector<Tl2Sets> q;
    for (auto [x, y] :
         {std::pair{0.0f, 0.0f}, {float(kSize), 0.0f}, {0.0f, float(kSize)}, {float(kSize), float(kSize)}})
      q.push_back({x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0.125f, 0.125f, 0.875f, 0.125f});
    clear(0);
    draw(q, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    EXPECT_EQ(show(pixel()), show(grid_texel(tx, 0))) << "set " << index;
  }
}

TEST_F(FfpTest, BumpEnvironmentMapMovesTheNextStagesCoordinates) {
  dev_->set_texture(1, texture(4, 4, grid()));
  // The quads have a single coordinate set, so stage 1 shares set 0 with the bump texture.
  dev_->set_texture_stage_state(1, D3DTSS_TEXCOORDINDEX, 0);
  stage(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  // One texel of each bump format: du, dv and (where the format has it) luminance.
  struct Format {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> texel;
    float du, dv, l;
  } formats[] = {
      {"V8U8", D3DFMT_V8U8, {32, uint8_t(-64)}, 32 / 127.0f, -64 / 127.0f, 1.0f},
      {"X8L8V8U8", D3DFMT_X8L8V8U8, {32, uint8_t(-64), 0x80, 0}, 32 / 127.0f, -64 / 127.0f, 0x80 / 255.0f},
      // 0x8304: U 4 in bits 0-4, V -8 in bits 5-9, L 32 in bits 10-15.
      {"L6V5U5", D3DFMT_L6V5U5, {0x04, 0x83}, 4 / 15.0f, -8 / 15.0f, 32 / 63.0f},
  };
  struct Case {
    const char* name;
    uint32_t op;
    float m00, m01, m10, m11, scale, offset;
  } cases[] = {
      {"identity", D3DTOP_BUMPENVMAP, 1, 0, 0, 1, 0, 0},
      {"doubled u", D3DTOP_BUMPENVMAP, 2, 0, 0, 1, 0, 0},
      {"dv into u", D3DTOP_BUMPENVMAP, 0, 0, 1, 0, 0, 0},
      {"du into v", D3DTOP_BUMPENVMAP, 0, 1, 0, 0, 0, 0},
      {"luminance", D3DTOP_BUMPENVMAPLUMINANCE, 1, 0, 0, 1, 1, 0},
      {"luminance scaled and offset", D3DTOP_BUMPENVMAPLUMINANCE, 1, 0, 0, 1, 0.5f, 0.25f},
  };
  for (const Format& f : formats) {
    GpuTexture* bump = nullptr;
    ASSERT_EQ(dev_->create_texture(1, 1, 1, 0, f.format, D3DPOOL_MANAGED, &bump), D3D_OK) << f.name;
    // Handed to the fixture at once, so that it is released even if the lock below fails.
    textures_.push_back(bump);
    GpuLockedRect r;
    ASSERT_EQ(bump->lock_rect(0, &r, nullptr, 0), D3D_OK);
    // The texture is one texel in size, so the copy stays inside a single row and no pitch is
    // needed.
    std::memcpy(r.bits, f.texel.data(), f.texel.size());
    bump->unlock_rect(0);
    dev_->set_texture(0, bump);
    for (const Case& c : cases) {
      stage(0, c.op, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
      // The matrix, scale and offset are float states passed as raw bits.
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVMAT00, float_word(c.m00));
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVMAT01, float_word(c.m01));
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVMAT10, float_word(c.m10));
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVMAT11, float_word(c.m11));
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVLSCALE, float_word(c.scale));
      dev_->set_texture_stage_state(0, D3DTSS_BUMPENVLOFFSET, float_word(c.offset));
      clear(0);
      quad(0xFFFFFFFF, 0, 0.125f, 0.875f);
      // u' = u + M00 du + M10 dv, v' = v + M01 du + M11 dv.
      float u = 0.125f + c.m00 * f.du + c.m10 * f.dv, v = 0.875f + c.m01 * f.du + c.m11 * f.dv;
      // Subtracting the floor wraps the moved coordinate, also when it is negative. For V8U8 with
      // the identity matrix (0.125, 0.875) moves to about (0.377, 0.371), texel (1, 1). With dv
      // fed into u, -0.379 wraps to 0.621, column 2.
      Rgba want = from_argb(grid_texel(int((u - std::floor(u)) * 4), int((v - std::floor(v)) * 4)));
      // The next stage's colour times L' = L x scale + offset (a format without luminance has L 1).
      if (c.op == D3DTOP_BUMPENVMAPLUMINANCE) {
        // The factor is capped at 1 and dims colour but not alpha. A luminance of 0x80 with scale
        // 0.5 and offset 0.25 gives 0.501.
        float k = std::min(1.0f, f.l * c.scale + c.offset);
        want = {want.r * k, want.g * k, want.b * k, want.a};
      }
      EXPECT_TRUE(near(pixel(), want)) << f.name << ", " << c.name;
    }
  }
}

// A blend factor and its value, computed from the source colour s and the destination colour d.
struct BlendFactor {
  const char* name;
  uint32_t value;
  std::function<Rgba(Rgba s, Rgba d)> f;
};

TEST_F(FfpTest, BlendFactorsAndOperations) {
  const uint32_t dst = 0x80336699, src = 0x4DCC9966;
  const Rgba s = from_argb(src), d = from_argb(dst);
  const std::vector<BlendFactor> factors = {
      {"ZERO", D3DBLEND_ZERO, [](Rgba, Rgba) { return splat(0); }},
      {"ONE", D3DBLEND_ONE, [](Rgba, Rgba) { return one(); }},
      {"SRCCOLOR", D3DBLEND_SRCCOLOR, [](Rgba s, Rgba) { return s; }},
      {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR, [](Rgba s, Rgba) { return one() - s; }},
      {"SRCALPHA", D3DBLEND_SRCALPHA, [](Rgba s, Rgba) { return splat(s.a); }},
      {"INVSRCALPHA", D3DBLEND_INVSRCALPHA, [](Rgba s, Rgba) { return splat(1 - s.a); }},
      {"DESTALPHA", D3DBLEND_DESTALPHA, [](Rgba, Rgba d) { return splat(d.a); }},
      {"INVDESTALPHA", D3DBLEND_INVDESTALPHA, [](Rgba, Rgba d) { return splat(1 - d.a); }},
      {"DESTCOLOR", D3DBLEND_DESTCOLOR, [](Rgba, Rgba d) { return d; }},
      {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR, [](Rgba, Rgba d) { return one() - d; }},
      {"SRCALPHASAT", D3DBLEND_SRCALPHASAT,
       [](Rgba s, Rgba d) {
         // The factor is the smaller of source alpha and one minus destination alpha, here 0.302
         // against 0.498; the alpha channel itself is weighted by 1.
         float f = std::min(s.a, 1 - d.a);
         return Rgba{f, f, f, 1};
       }},
  };
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  dev_->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
  // Clears to the destination colour, draws the source over it and checks the blended pixel. It
  // leaves its factors and operation set, so each run states all three.
  auto run = [&](uint32_t sf, uint32_t df, uint32_t op, Rgba want, const std::string& name) {
    dev_->set_render_state(D3DRS_SRCBLEND, sf);
    dev_->set_render_state(D3DRS_DESTBLEND, df);
    dev_->set_render_state(D3DRS_BLENDOP, op);
    clear(dst);
    quad(src);
    EXPECT_TRUE(near(pixel(), want)) << name;
  };
  // Tries each factor on both sides with ONE on the other, so a wrong result points at the factor
  // named.
  for (const BlendFactor& f : factors) {
    run(f.value, D3DBLEND_ONE, D3DBLENDOP_ADD, s * f.f(s, d) + d, std::string("source ") + f.name);
    run(D3DBLEND_ONE, f.value, D3DBLENDOP_ADD, s + d * f.f(s, d), std::string("destination ") + f.name);
  }
  // The BOTH factors set both sides and ignore DESTBLEND.
  run(D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, s.a * s + (1 - s.a) * d, "BOTHSRCALPHA");
  run(D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, (1 - s.a) * s + s.a * d, "BOTHINVSRCALPHA");
  // Negative results count as 0: red is 0.8 - 0.2 = 0.6, while blue is 0.4 - 0.6 and ends black.
  // REVSUBTRACT swaps the operands.
  run(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, s - d, "SUBTRACT");
  run(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, d - s, "REVSUBTRACT");
  run(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, each(s, d, [](float a, float b) { return std::min(a, b); }),
      "MIN");
  run(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, each(s, d, [](float a, float b) { return std::max(a, b); }),
      "MAX");
  // With blending off the source replaces the target.
  dev_->set_render_state(D3DRS_ALPHABLENDENABLE, 0);
  // ZERO and ONE would keep the destination if blending still ran, so seeing the source proves it
  // is off.
  run(D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, s, "blending off");
}

TEST_F(FfpTest, TargetWithoutAlphaReadsDestinationAlphaAsOne) {
  GpuTexture* rt = nullptr;
  ASSERT_EQ(
      dev_->create_texture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
      D3D_OK);
  GpuSurface* level = nullptr;
  ASSERT_EQ(rt->get_surface_level(0, &level), D3D_OK);
  GpuSurface* depth = nullptr;
  // The current depth surface is passed along with both target changes, so it has to be held until
  // the back buffer is restored.
  ASSERT_EQ(dev_->get_depth_stencil_surface(&depth), D3D_OK);
  ASSERT_EQ(dev_->set_render_target(level, depth), D3D_OK);
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  dev_->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
  // The source is multiplied by the destination alpha alone. The clear writes alpha 0, so a target
  // that really read that value back would turn the quad black.
  dev_->set_render_state(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
  dev_->set_render_state(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  quad(0x20FF8040);
  GpuLockedRect r;
  ASSERT_EQ(level->lock_rect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t v;
  std::memcpy(&v, static_cast<uint8_t*>(r.bits) + 32 * r.pitch + 32 * 4, 4);
  level->unlock_rect();
  // Alpha is left out because the X8 byte of this format has no defined meaning.
  EXPECT_TRUE(near(v, from_argb(0xFFFF8040), false));
  GpuSurface* back = nullptr;
  ASSERT_EQ(dev_->get_back_buffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // Puts the back buffer back before the references are dropped, so the device no longer holds the
  // texture's surface.
  ASSERT_EQ(dev_->set_render_target(back, depth), D3D_OK);
  back->release();
  depth->release();
  level->release();
  rt->release();
}

TEST_F(FfpTest, AlphaTestComparesWithTheReference) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  dev_->set_render_state(D3DRS_ALPHATESTENABLE, 1);
  dev_->set_render_state(D3DRS_ALPHAREF, 0x80);
  // The alphas 0x7F, 0x80 and 0x81 lie just below, on and just above the reference, so an
  // off-by-one or a mixed-up strict comparison is caught.
  struct Case {
    uint32_t func, alpha;
    bool drawn;
  } cases[] = {
      {D3DCMP_NEVER, 0xFF, false},       {D3DCMP_LESS, 0x7F, true},          {D3DCMP_LESS, 0x80, false},
      {D3DCMP_EQUAL, 0x80, true},        {D3DCMP_EQUAL, 0x81, false},        {D3DCMP_LESSEQUAL, 0x80, true},
      {D3DCMP_GREATER, 0x80, false},     {D3DCMP_GREATER, 0x81, true},       {D3DCMP_NOTEQUAL, 0x80, false},
      {D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x7F, false}, {D3DCMP_ALWAYS, 0x00, true},
  };
  for (const Case& c : cases) {
    dev_->set_render_state(D3DRS_ALPHAFUNC, c.func);
    clear(0xFF000000);
    quad(c.alpha << 24 | 0x00FFFFFF);
    // The alpha byte is masked off, as it holds the tested alpha where the quad was drawn and 0xFF
    // where it was not.
    EXPECT_EQ(pixel() & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u) << "func " << c.func << " alpha " << c.alpha;
  }
  // Alpha testing off draws everything.
  dev_->set_render_state(D3DRS_ALPHATESTENABLE, 0);
  // NEVER would reject all pixels, so the white quad shows that the enable state, not the
  // function, decides.
  dev_->set_render_state(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
  clear(0xFF000000);
  quad(0x00FFFFFF);
  EXPECT_EQ(pixel() & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(FfpTest, StencilOperationsAndTests) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  // `start` is the cleared stencil value, `op` is applied to it once, and `want` is what must
  // remain: inverting 0x0F gives 0xF0, and wrapping past 255 gives 0.
  struct Case {
    const char* name;
    uint32_t start, op, ref, want;
  } cases[] = {
      {"keep", 7, D3DSTENCILOP_KEEP, 3, 7},         {"zero", 7, D3DSTENCILOP_ZERO, 3, 0},
      {"replace", 7, D3DSTENCILOP_REPLACE, 3, 3},   {"incrsat", 255, D3DSTENCILOP_INCRSAT, 0, 255},
      {"decrsat", 0, D3DSTENCILOP_DECRSAT, 0, 0},   {"invert", 0x0F, D3DSTENCILOP_INVERT, 0, 0xF0},
      {"incr wraps", 255, D3DSTENCILOP_INCR, 0, 0}, {"decr wraps", 0, D3DSTENCILOP_DECR, 0, 255},
  };
  dev_->set_render_state(D3DRS_STENCILENABLE, 1);
  for (const Case& c : cases) {
    // Starts each case from a known stencil value instead of what the last case left behind.
    dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, c.start);
    dev_->set_render_state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->set_render_state(D3DRS_STENCILPASS, c.op);
    dev_->set_render_state(D3DRS_STENCILREF, c.ref);
    // This quad passes unconditionally and is there for its stencil operation; its blue is painted
    // over if the next test succeeds.
    quad(0xFF0000FF);
    // Only where the stencil now equals the value wanted does the second quad land.
    dev_->set_render_state(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // The stencil cannot be read directly here, so equality with the expected value is turned into
    // a visible colour. The pass operation is KEEP by now, so probing does not alter it.
    dev_->set_render_state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->set_render_state(D3DRS_STENCILREF, c.want);
    quad(0xFF00FF00);
    EXPECT_EQ(show(pixel()), show(0xFF00FF00)) << c.name;
    // A neighbouring value must fail, which shows that the comparison is really active. The mask
    // wraps 255 to 0.
    dev_->set_render_state(D3DRS_STENCILREF, (c.want + 1) & 255);
    quad(0xFFFF0000);
    EXPECT_EQ(show(pixel()), show(0xFF00FF00)) << c.name << ": another value passed";
  }
  // The mask limits the comparison; the fail operation runs where the test fails.
  dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0x35);
  // The stored 0x35 and the reference 0x05 agree in the low four bits, so the comparison passes
  // only through the mask.
  dev_->set_render_state(D3DRS_STENCILMASK, 0x0F);
  dev_->set_render_state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev_->set_render_state(D3DRS_STENCILREF, 0x05);
  quad(0xFF00FF00);
  EXPECT_EQ(show(pixel()), show(0xFF00FF00)) << "masked compare";
  dev_->set_render_state(D3DRS_STENCILMASK, 0xFF);
  dev_->set_render_state(D3DRS_STENCILREF, 0x99);
  dev_->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO);
  // The reference 0x99 differs from the stored 0x35, so nothing is drawn and the fail operation
  // sets the stencil to 0. The next quad proves that by matching a reference of 0.
  quad(0xFFFF0000);
  dev_->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  dev_->set_render_state(D3DRS_STENCILREF, 0);
  quad(0xFF0000FF);
  EXPECT_EQ(show(pixel()), show(0xFF0000FF)) << "fail operation";
}

TEST_F(FfpTest, ColourWriteMaskKeepsMaskedChannels) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  const uint32_t dst = 0x40102030, src = 0xC0E0D0B0;
  for (uint32_t mask = 0; mask < 16; ++mask) {
    dev_->set_render_state(D3DRS_COLORWRITEENABLE, mask);
    // The mask is already set here, so the expected pixel relies on the clear writing all channels
    // whatever the mask says.
    clear(dst);
    quad(src);
    // Bits: 1 red, 2 green, 4 blue, 8 alpha.
    uint32_t want = 0;
    const uint32_t shifts[4] = {16, 8, 0, 24};
    // Builds the pixel channel by channel. Mask 5 takes red and blue from the source and the rest
    // from the cleared colour: 0x40E020B0.
    for (int c = 0; c < 4; ++c) want |= (((mask >> c) & 1) ? src : dst) & (0xFFu << shifts[c]);
    EXPECT_EQ(show(pixel()), show(want)) << "mask " << mask;
  }
}

TEST_F(FfpTest, DepthTestWriteAndBias) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  dev_->set_render_state(D3DRS_ZENABLE, 1);
  // The first quad always lays down depth 0.5; the table gives the second quad's comparison, depth
  // and bias. The equal-depth pair differs only in the bias, which alone must bring the quad
  // nearer.
  struct Case {
    const char* name;
    uint32_t func, write;
    float z;
    uint32_t bias;
    bool drawn;
  } cases[] = {
      {"nearer passes LESS", D3DCMP_LESS, 1, 0.3f, 0, true},
      {"farther fails LESS", D3DCMP_LESS, 1, 0.7f, 0, false},
      {"equal fails LESS", D3DCMP_LESS, 1, 0.5f, 0, false},
      {"equal passes LESS with a bias", D3DCMP_LESS, 1, 0.5f, 1, true},
      {"equal passes LESSEQUAL", D3DCMP_LESSEQUAL, 1, 0.5f, 0, true},
      {"farther passes GREATER", D3DCMP_GREATER, 1, 0.7f, 0, true},
      {"NEVER", D3DCMP_NEVER, 1, 0.1f, 0, false},
  };
  for (const Case& c : cases) {
    clear(0xFF000000);
    // Undoes the comparison and bias of the previous case, so that the blue quad is sure to be
    // written at its true depth.
    dev_->set_render_state(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    dev_->set_render_state(D3DRS_ZBIAS, 0);
    quad(0xFF0000FF, 0, 0.5f, 0.5f, 1.0f, 0.5f);
    dev_->set_render_state(D3DRS_ZFUNC, c.func);
    dev_->set_render_state(D3DRS_ZBIAS, c.bias);
    quad(0xFF00FF00, 0, 0.5f, 0.5f, 1.0f, c.z);
    EXPECT_EQ(show(pixel()), show(c.drawn ? 0xFF00FF00 : 0xFF0000FF)) << c.name;
  }
  // Without z writes a nearer quad does not hide what follows.
  clear(0xFF000000);
  dev_->set_render_state(D3DRS_ZBIAS, 0);
  dev_->set_render_state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // The quad at 0.2 leaves the depth at the cleared 1.0, so the later one at 0.6 still passes. Had
  // 0.2 been stored, green would not show.
  dev_->set_render_state(D3DRS_ZWRITEENABLE, 0);
  quad(0xFF0000FF, 0, 0.5f, 0.5f, 1.0f, 0.2f);
  dev_->set_render_state(D3DRS_ZWRITEENABLE, 1);
  quad(0xFF00FF00, 0, 0.5f, 0.5f, 1.0f, 0.6f);
  EXPECT_EQ(show(pixel()), show(0xFF00FF00)) << "no z write";
  // ZENABLE off ignores the depth buffer.
  dev_->set_render_state(D3DRS_ZENABLE, 0);
  // Depth 0.9 lies behind the stored 0.6 and would fail LESSEQUAL if the test were still on.
  quad(0xFFFF0000, 0, 0.5f, 0.5f, 1.0f, 0.9f);
  EXPECT_EQ(show(pixel()), show(0xFFFF0000)) << "z off";
}

TEST_F(FfpTest, ClipPlanesCutInWorldSpace) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  const float plane[4] = {1, 0, 0, 0};  // keeps x >= 0
  dev_->set_clip_plane(0, plane);
  for (uint32_t on : {0u, 1u}) {
    dev_->set_render_state(D3DRS_CLIPPLANEENABLE, on);
    clear(0xFF000000);
    // Untransformed vertices are needed, as the plane is given in world space. With identity
    // matrices pixel 10 lies at x of about -0.67 and pixel 54 at about 0.70, one on each side of
    // the plane.
    lit_quad(0xFFFFFFFF);
    EXPECT_EQ(show(pixel(10, 32)), show(on ? 0xFF000000 : 0xFFFFFFFF)) << "left, plane " << on;
    EXPECT_EQ(show(pixel(54, 32)), show(0xFFFFFFFF)) << "right, plane " << on;
  }
}

TEST_F(FfpTest, VertexBlendMixesTwoWorldMatrices) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  // The blend weight follows the position directly, as the XYZB1 format demands.
  struct BlendVertex {
    float x, y, z, weight;
    uint32_t diffuse;
  };
  GpuMatrix right = GpuMatrix::identity();
  right.m[3][0] = 0.5f;
  GpuMatrix left = GpuMatrix::identity();
  left.m[3][0] = -0.5f;
  dev_->set_transform(D3DTS_WORLD, &right);
  dev_->set_transform(D3DTS_WORLD1, &left);
  // One weight is stored; the second matrix gets the rest, 1 minus that weight.
  dev_->set_render_state(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  // A small quad around x = 0: weight 1 moves it right, 0 left, 0.5 keeps it.
  for (auto [w, x] : {std::pair{1.0f, 48}, {0.0f, 16}, {0.5f, 32}}) {
    // The shift is 0.5 * w - 0.5 * (1 - w), so weight 1 centres the quad on x = 0.5, pixel 48. The
    // quad is about 13 pixels wide, so the three places do not overlap.
    std::vector<BlendVertex> q;
    for (auto [vx, vy] : {std::pair{-0.2f, 0.2f}, {0.2f, 0.2f}, {-0.2f, -0.2f}, {0.2f, -0.2f}})
      q.push_back({vx, vy, 0.5f, w, 0xFFFFFFFF});
    clear(0xFF000000);
    draw(q, D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    EXPECT_EQ(show(pixel(x, 32)), show(0xFFFFFFFF)) << "weight " << w;
  }
}

// ---- lighting ----

GpuColourValue cv(float r, float g, float b, float a = 1.0f) {
  return {r, g, b, a};
}
Rgba rgba(const GpuColourValue& c) {
  return {c.r, c.g, c.b, c.a};
}

// Adds lighting to the base fixture: stage 0 shows the lit vertex colour, and a material with
// unequal channels makes swapped terms visible. lit() computes the expected colour.
class FfpLightTest : public FfpTest {
 protected:
  void SetUp() override {
    // The base has to run first, as it creates the device; it also turns lighting off, which is
    // reversed below.
    FfpTest::SetUp();
    stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_CURRENT);
    dev_->set_render_state(D3DRS_LIGHTING, 1);
    material_.diffuse = cv(0.8f, 0.6f, 0.4f, 0.75f);
    material_.ambient = cv(0.5f, 0.5f, 0.5f);
    material_.specular = cv(1.0f, 1.0f, 1.0f);
    material_.emissive = cv(0.05f, 0.1f, 0.0f);
    material_.power = 4.0f;
    dev_->set_material(&material_);
    dev_->set_render_state(D3DRS_AMBIENT, 0xFF202020);
  }
  // Diffuse part of Direct3D's vertex colour for one light reaching with factor `k` and N.L `ndl`.
  Rgba lit(const GpuLight& l, float k, float ndl) {
    // Must equal the ambient render state set in SetUp, or each expected colour would be off by
    // the same amount.
    const Rgba ga = from_argb(0xFF202020);
    // Attenuation and spot factor k scale the light's ambient and diffuse parts, while N.L affects
    // the diffuse part alone. The emissive and global ambient terms remain even when k is 0.
    Rgba c = rgba(material_.emissive) + rgba(material_.ambient) * (ga + k * rgba(l.ambient)) +
             rgba(material_.diffuse) * (k * ndl * rgba(l.diffuse));
    // Lights do not add to alpha; it is that of the diffuse material.
    c.a = material_.diffuse.a;
    return c;
  }
  GpuMaterial material_;
};

// The quad's corners are (+-1, +-1, 0.5) with normals (0, 0, -1): a light on the z axis reaches all
// four alike, so the interpolated colour equals each corner's.
TEST_F(FfpLightTest, DirectionalPointAndSpotLights) {
  GpuLight base;
  base.diffuse = cv(0.9f, 0.7f, 0.5f);
  base.ambient = cv(0.2f, 0.1f, 0.3f);
  base.position = {0, 0, -1.5f};
  base.direction = {0, 0, 1};
  base.attenuation0 = 0.5f;
  base.attenuation1 = 0.2f;
  base.attenuation2 = 0.1f;
  base.range = 10.0f;
  // From the light to a corner is (1, 1, 2), length sqrt(6) = 2.449. N.L is therefore 2 / 2.449 =
  // 0.816 and the attenuation 1 / (0.5 + 0.49 + 0.6), about 0.63.
  const float d = std::sqrt(6.0f), ndl_corner = 2.0f / d, atten = 1.0f / (0.5f + 0.2f * d + 0.1f * d * d);
  const float rad = 3.14159265f / 180.0f, rho = ndl_corner;
  // Cone angles are full angles, so they are halved. The corners lie 35.3 degrees off the axis:
  // inside a 90-degree inner cone (1), outside a 60-degree outer cone (0). Between cones of 40 and
  // 100 degrees the factor is 0.585, or 0.342 with a falloff of 2.
  auto spot = [&](float theta, float phi, float falloff) {
    float ct = std::cos(theta / 2), cp = std::cos(phi / 2);
    if (rho > ct) return 1.0f;
    if (rho <= cp) return 0.0f;
    return std::pow((rho - cp) / (ct - cp), falloff);
  };
  struct Case {
    const char* name;
    std::function<void(GpuLight&)> edit;
    float k, ndl;
  } cases[] = {
      {"directional head on", [](GpuLight& l) { l.type = D3DLIGHT_DIRECTIONAL; }, 1.0f, 1.0f},
      {"directional at 60 degrees",
       [](GpuLight& l) {
         l.type = D3DLIGHT_DIRECTIONAL;
         l.direction = {std::sin(60 * 3.14159265f / 180), 0, std::cos(60 * 3.14159265f / 180)};
       },
       1.0f, 0.5f},
      {"directional from behind",
       [](GpuLight& l) {
         l.type = D3DLIGHT_DIRECTIONAL, l.direction = {0, 0, -1};
       },
       1.0f, 0.0f},
      {"point with attenuation", [](GpuLight& l) { l.type = D3DLIGHT_POINT; }, atten, ndl_corner},
      {"point out of range", [](GpuLight& l) { l.type = D3DLIGHT_POINT, l.range = 2.0f; }, 0.0f, ndl_corner},
      {"spot inside the inner cone",
       [&](GpuLight& l) { l.type = D3DLIGHT_SPOT, l.theta = 90 * rad, l.phi = 120 * rad, l.falloff = 1; },
       atten * spot(90 * rad, 120 * rad, 1), ndl_corner},
      {"spot outside the outer cone",
       [&](GpuLight& l) { l.type = D3DLIGHT_SPOT, l.theta = 30 * rad, l.phi = 60 * rad, l.falloff = 1; },
       atten * spot(30 * rad, 60 * rad, 1), ndl_corner},
      {"spot in the falloff, linear",
       [&](GpuLight& l) { l.type = D3DLIGHT_SPOT, l.theta = 40 * rad, l.phi = 100 * rad, l.falloff = 1; },
       atten * spot(40 * rad, 100 * rad, 1), ndl_corner},
      {"spot in the falloff, squared",
       [&](GpuLight& l) { l.type = D3DLIGHT_SPOT, l.theta = 40 * rad, l.phi = 100 * rad, l.falloff = 2; },
       atten * spot(40 * rad, 100 * rad, 2), ndl_corner},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so changes to type, range or direction do not carry over to
    // the next.
    GpuLight l = base;
    c.edit(l);
    dev_->set_light(0, &l);
    dev_->light_enable(0, 1);
    clear(0);
    lit_quad(0xFF00FF00);
    // COLORVERTEX with the default sources takes the diffuse colour from the vertex.
    Rgba want = lit(l, c.k, c.ndl);
    // The quad's vertices are pure green, which replaces the material's diffuse colour and alpha
    // in this first half of the check.
    GpuMaterial m = material_;
    m.diffuse = cv(0, 1, 0, 1);
    Rgba vertex_diffuse = rgba(m.emissive) +
                          rgba(m.ambient) * (from_argb(0xFF202020) + c.k * rgba(l.ambient)) +
                          rgba(m.diffuse) * (c.k * c.ndl * rgba(l.diffuse));
    vertex_diffuse.a = 1.0f;
    EXPECT_TRUE(near(pixel(), vertex_diffuse)) << c.name << " (vertex diffuse)";
    // Repeats the draw with vertex colours ignored, so the same light must now show the material's
    // own diffuse colour.
    dev_->set_render_state(D3DRS_COLORVERTEX, 0);
    clear(0);
    lit_quad(0xFF00FF00);
    EXPECT_TRUE(near(pixel(), want)) << c.name << " (material)";
    // Switched back on because the next case begins with the vertex-colour half.
    dev_->set_render_state(D3DRS_COLORVERTEX, 1);
  }
}

TEST_F(FfpLightTest, TwoLightsAddAndDisabledLightsDoNot) {
  dev_->set_render_state(D3DRS_COLORVERTEX, 0);
  GpuLight a;
  a.type = D3DLIGHT_DIRECTIONAL;
  a.diffuse = cv(0.3f, 0.2f, 0.1f);
  a.direction = {0, 0, 1};
  GpuLight b = a;
  b.diffuse = cv(0.1f, 0.3f, 0.5f);
  dev_->set_light(0, &a);
  // Slot 3 leaves a gap after slot 0, so enabled lights may not be assumed to be consecutive.
  dev_->set_light(3, &b);
  dev_->light_enable(0, 1);
  dev_->light_enable(3, 1);
  clear(0);
  lit_quad(0xFFFFFFFF);
  // Light is additive, so two lights with the same direction must look like one with the summed
  // diffuse colour.
  GpuLight both = a;
  both.diffuse = cv(0.4f, 0.5f, 0.6f);
  EXPECT_TRUE(near(pixel(), lit(both, 1, 1))) << "two lights";
  dev_->light_enable(0, 0);
  clear(0);
  lit_quad(0xFFFFFFFF);
  EXPECT_TRUE(near(pixel(), lit(b, 1, 1))) << "first off";
  dev_->set_render_state(D3DRS_LIGHTING, 0);
  clear(0);
  lit_quad(0xFF123456);
  // An unlit vertex colour passes through without arithmetic, so it is compared exactly.
  EXPECT_EQ(show(pixel()), show(0xFF123456)) << "lighting off shows the vertex colour";
}

// Lights of different kinds together, each lit by its own kind's formula; swapping the kinds of
// the two slots, or changing an enabled light's kind, gives the swapped result.
TEST_F(FfpLightTest, MixedKindsFollowTheirSlots) {
  dev_->set_render_state(D3DRS_COLORVERTEX, 0);
  GpuLight sun;
  sun.type = D3DLIGHT_DIRECTIONAL;
  sun.diffuse = cv(0.3f, 0.2f, 0.1f);
  sun.direction = {0, 0, 1};
  GpuLight far_point = sun;
  far_point.type = D3DLIGHT_POINT;
  far_point.diffuse = cv(0.6f, 0.6f, 0.6f);
  // Strong ambient and diffuse values make a mistake obvious if the point light is treated as
  // directional or its range is ignored.
  far_point.ambient = cv(0.4f, 0.4f, 0.4f);
  far_point.position = {0, 0, -1.5f};
  far_point.attenuation0 = 1.0f;
  far_point.range = 1.0f;  // the corners are sqrt(6) away: it reaches none
  struct Case {
    const char* name;
    GpuLight first, second;
    bool sun_lights;  // the directional light's diffuse shows
  } cases[] = {
      {"sun then an unreaching point", sun, far_point, true},
      {"an unreaching point then sun", far_point, sun, true},
      {"two unreaching points", far_point, far_point, false},
      {"sun then an unreaching point again", sun, far_point, true},
  };
  // The slots stay enabled for the whole loop, so set_light() changes the kind of lights already
  // in use.
  dev_->light_enable(0, 1);
  dev_->light_enable(2, 1);
  for (const Case& c : cases) {
    dev_->set_light(0, &c.first);
    dev_->set_light(2, &c.second);
    clear(0);
    lit_quad(0xFFFFFFFF);
    // When the sun is absent k is 0, which leaves the emissive and global ambient terms alone.
    EXPECT_TRUE(near(pixel(), lit(sun, c.sun_lights ? 1.0f : 0.0f, 1))) << c.name;
  }
}

TEST_F(FfpLightTest, MaterialSourcesPickVertexColours) {
  GpuLight l;
  l.type = D3DLIGHT_DIRECTIONAL;
  l.diffuse = cv(0.5f, 0.5f, 0.5f);
  l.ambient = cv(0.25f, 0.25f, 0.25f);
  l.direction = {0, 0, 1};
  dev_->set_light(0, &l);
  dev_->light_enable(0, 1);
  // The two vertex colours differ from each other and from the material, so taking a term from the
  // wrong source changes the result.
  const uint32_t vd = 0xC0408020, vs = 0x8020C060;
  const Rgba ga = from_argb(0xFF202020);
  // The expected terms d, a and e are written out beside the source states. The last row names
  // vertex sources but turns COLORVERTEX off, so the material must win.
  struct Case {
    const char* name;
    uint32_t colour_vertex, diffuse, ambient, emissive;
    Rgba d, a, e;
  } cases[] = {
      {"all material", 1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL, rgba(material_.diffuse),
       rgba(material_.ambient), rgba(material_.emissive)},
      {"diffuse from colour 1", 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, from_argb(vd),
       rgba(material_.ambient), rgba(material_.emissive)},
      {"ambient from colour 2", 1, D3DMCS_MATERIAL, D3DMCS_COLOR2, D3DMCS_MATERIAL, rgba(material_.diffuse),
       from_argb(vs), rgba(material_.emissive)},
      {"emissive from colour 1", 1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR1, rgba(material_.diffuse),
       rgba(material_.ambient), from_argb(vd)},
      {"COLORVERTEX off", 0, D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR1, rgba(material_.diffuse),
       rgba(material_.ambient), rgba(material_.emissive)},
  };
  for (const Case& c : cases) {
    dev_->set_render_state(D3DRS_COLORVERTEX, c.colour_vertex);
    dev_->set_render_state(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuse);
    dev_->set_render_state(D3DRS_AMBIENTMATERIALSOURCE, c.ambient);
    dev_->set_render_state(D3DRS_EMISSIVEMATERIALSOURCE, c.emissive);
    clear(0);
    lit_quad(vd, vs);
    Rgba want = c.e + c.a * (ga + rgba(l.ambient)) + c.d * rgba(l.diffuse);
    // Alpha follows the diffuse source, so it changes to the vertex alpha when that source is
    // colour 1.
    want.a = c.d.a;
    EXPECT_TRUE(near(pixel(), want)) << c.name;
  }
}

TEST_F(FfpLightTest, SpecularWithLocalAndDistantViewer) {
  dev_->set_render_state(D3DRS_COLORVERTEX, 0);
  // Colour shows the specular vertex colour by itself, while alpha still comes from the diffuse
  // one.
  stage(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  GpuLight l;
  l.type = D3DLIGHT_DIRECTIONAL;
  l.specular = cv(0.5f, 0.75f, 1.0f);
  l.direction = {0, 0, 1};
  dev_->set_light(0, &l);
  dev_->light_enable(0, 1);
  material_.specular = cv(1.0f, 0.8f, 0.6f);
  dev_->set_material(&material_);
  // Local viewer: at corner (1, 1, 0.5) the eye vector is -(1, 1, 0.5) / 1.5, the light vector (0, 0, -1).
  const float hx = -1 / 1.5f, hz = -0.5f / 1.5f - 1.0f;
  // N.H from the unnormalised half vector (-0.667, -0.667, -1.333) is 1.333 / 1.633 = 0.816; at
  // power 4 that is 0.444. A distant viewer looks along the light, which gives 1.
  const float ndh_local = -hz / std::sqrt(2 * hx * hx + hz * hz);
  struct Case {
    const char* name;
    uint32_t specular_enable, local;
    float ndh;
  } cases[] = {
      {"distant viewer", 1, 0, 1.0f},
      {"local viewer", 1, 1, ndh_local},
      {"specular off", 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    dev_->set_render_state(D3DRS_SPECULARENABLE, c.specular_enable);
    dev_->set_render_state(D3DRS_LOCALVIEWER, c.local);
    clear(0);
    lit_quad(0xFFFFFFFF);
    // The specular term is the material's colour times the light's, scaled by N.H to the
    // material's power. N.H has the same value at all four corners.
    Rgba want = rgba(material_.specular) * (std::pow(c.ndh, 4.0f) * rgba(l.specular));
    if (!c.specular_enable) want = splat(0);
    want.a = material_.diffuse.a;
    // With SPECULARENABLE the specular colour is added once more after the stages.
    if (c.specular_enable) want = want + want, want.a = material_.diffuse.a;
    EXPECT_TRUE(near(pixel(), want)) << c.name;
  }
}

TEST_F(FfpLightTest, NormalsFollowTheWorldMatrixAndNormalize) {
  dev_->set_render_state(D3DRS_COLORVERTEX, 0);
  // Removing the ambient and emissive terms leaves the product of N.L and the light, so the length
  // of the normal can be read from the brightness.
  material_.ambient = cv(0, 0, 0);
  material_.emissive = cv(0, 0, 0);
  material_.diffuse = cv(1, 1, 1);
  dev_->set_material(&material_);
  GpuLight l;
  l.type = D3DLIGHT_DIRECTIONAL;
  // At 0.4 the doubled result is 0.8, still below 1, so clamping cannot hide the difference.
  l.diffuse = cv(0.4f, 0.4f, 0.4f);
  l.direction = {0, 0, 1};
  dev_->set_light(0, &l);
  dev_->light_enable(0, 1);
  // The world matrix scales z by 1/2: the inverse transpose turns the normal (0, 0, -1) into
  // (0, 0, -2), which lights twice as much unless NORMALIZENORMALS is on.
  GpuMatrix world = GpuMatrix::identity();
  world.m[2][2] = 0.5f;
  dev_->set_transform(D3DTS_WORLD, &world);
  for (auto [normalize, k] : {std::pair{0u, 0.8f}, {1u, 0.4f}}) {
    dev_->set_render_state(D3DRS_NORMALIZENORMALS, normalize);
    clear(0);
    // Drawn at z = 1, which the world matrix halves to 0.5, within the depth range.
    lit_quad(0xFFFFFFFF, 0, 1.0f);
    EXPECT_TRUE(near(pixel(), {k, k, k, 1.0f}, false)) << "normalize " << normalize;
  }
}

// ---- fog ----

TEST_F(FfpTest, FogKindsMixTheFogColour) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  // Perspective with near 1, far 100: the eye depth of the quad is its z.
  GpuMatrix proj = {};
  // The fourth column copies z into w, so dividing by w gives perspective. The other z terms map
  // depth 1 to 0 and depth 100 to 1.
  proj.m[0][0] = proj.m[1][1] = 1.0f;
  proj.m[2][2] = 100.0f / 99.0f;
  proj.m[2][3] = 1.0f;
  proj.m[3][2] = -100.0f / 99.0f;
  dev_->set_transform(D3DTS_PROJECTION, &proj);
  dev_->set_render_state(D3DRS_FOGENABLE, 1);
  dev_->set_render_state(D3DRS_FOGCOLOR, 0xFF2040C0);
  set_float(D3DRS_FOGSTART, 2.0f);
  set_float(D3DRS_FOGEND, 10.0f);
  set_float(D3DRS_FOGDENSITY, 0.15f);
  const Rgba fog = from_argb(0xFF2040C0), c = from_argb(0xFFF0E0D0);
  const float z = 5.0f;
  // f is the share of the original colour that is kept. At depth 5 linear fog gives 5 / 8 = 0.625,
  // exp 0.472 and exp2 0.570. Where both modes are set the table mode must win.
  struct Case {
    const char* name;
    uint32_t vertex_mode, table_mode;
    float f;
  } cases[] = {
      {"vertex linear", D3DFOG_LINEAR, D3DFOG_NONE, (10 - z) / 8},
      {"vertex exp", D3DFOG_EXP, D3DFOG_NONE, std::exp(-0.15f * z)},
      {"vertex exp2", D3DFOG_EXP2, D3DFOG_NONE, std::exp(-(0.15f * z) * (0.15f * z))},
      {"table linear", D3DFOG_NONE, D3DFOG_LINEAR, (10 - z) / 8},
      {"table exp", D3DFOG_NONE, D3DFOG_EXP, std::exp(-0.15f * z)},
      {"table exp2 over vertex linear", D3DFOG_LINEAR, D3DFOG_EXP2, std::exp(-(0.15f * z) * (0.15f * z))},
      {"no mode: the specular alpha", D3DFOG_NONE, D3DFOG_NONE, 0x40 / 255.0f},
  };
  for (const Case& k : cases) {
    dev_->set_render_state(D3DRS_FOGVERTEXMODE, k.vertex_mode);
    dev_->set_render_state(D3DRS_FOGTABLEMODE, k.table_mode);
    clear(0);
    std::vector<LitVertex> q;
    // The corners are scaled by z so that after division by w = z they reach the edges of the
    // target.
    for (auto [x, y] : {std::pair{-z, z}, {z, z}, {-z, -z}, {z, -z}})
      q.push_back({x, y, z, 0, 0, -1, 0xFFF0E0D0, 0x40000000, 0, 0, 0});
    draw(q, kLitFvf);
    Rgba want = k.f * c + (1 - k.f) * fog;
    EXPECT_TRUE(near(pixel(), want, false)) << k.name;
  }
  dev_->set_render_state(D3DRS_FOGENABLE, 0);
  clear(0);
  // The specular alpha of 0 would mean full fog if fog were still on, so the plain colour shows
  // that it is off.
  quad(0xFFF0E0D0, 0x00000000);
  EXPECT_TRUE(near(pixel(), c, false)) << "fog off";
}

TEST_F(FfpTest, FogFromPretransformedAndShaderVertices) {
  stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  dev_->set_render_state(D3DRS_FOGENABLE, 1);
  // Black fog over white makes the pixel's brightness equal to the fog factor.
  dev_->set_render_state(D3DRS_FOGCOLOR, 0xFF000000);
  const Rgba c = from_argb(0xFFFFFFFF);
  // Pretransformed: the specular alpha is the fog factor.
  clear(0);
  quad(0xFFFFFFFF, 0xC0000000);
  EXPECT_TRUE(near(pixel(), (0xC0 / 255.0f) * c, false)) << "specular alpha";
  // Table fog of a pretransformed vertex reads its depth from 1 / rhw.
  dev_->set_render_state(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  set_float(D3DRS_FOGSTART, 0.0f);
  set_float(D3DRS_FOGEND, 4.0f);
  std::vector<TlVertex> q;
  // 1 / rhw is 3, so the factor is (4 - 3) / 4 = 0.25. Reading the vertex z of 0.5 instead would
  // give 0.875.
  for (auto [x, y] :
       {std::pair{0.0f, 0.0f}, {float(kSize), 0.0f}, {0.0f, float(kSize)}, {float(kSize), float(kSize)}})
    q.push_back({x, y, 0.5f, 1.0f / 3.0f, 0xFFFFFFFF, 0, 0, 0, 0});
  clear(0);
  draw(q, kTlFvf);
  EXPECT_TRUE(near(pixel(), 0.25f * c, false)) << "table fog from rhw";
  // Table fog takes precedence, so it must be off for the shader's own factor to be seen.
  dev_->set_render_state(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  // A vertex shader writes the factor to oFog.
  GpuVertexElement decl[] = {{0, D3DVSDT_FLOAT3, D3DVSDE_POSITION}};
  uint32_t shader = 0;
  ASSERT_EQ(dev_->create_vertex_shader(decl, 1, "oPos = vec4(v0.xyz, 1.0); oD0 = vec4(1.0); oFog = 0.375;", 0,
                                       &shader),
            D3D_OK);
  struct P {
    float x, y, z;
  };
  clear(0);
  draw(std::vector<P>{{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}}, shader);
  EXPECT_TRUE(near(pixel(), 0.375f * c, false)) << "shader oFog";
  // Selects a plain vertex format first, so that the shader being deleted is no longer the current
  // one.
  dev_->set_vertex_shader(D3DFVF_XYZ);
  dev_->delete_vertex_shader(shader);
}

// A body the driver refuses fails the call; the reason is kept, nothing is printed.
TEST_F(FfpTest, ARefusedVertexShaderKeepsTheDriversReason) {
  GpuVertexElement decl[] = {{0, D3DVSDT_FLOAT3, D3DVSDE_POSITION}};
  uint32_t shader = 0;
  // Standard error is captured around this one call and closed before the expectations, so their
  // own messages are not swallowed.
  testing::internal::CaptureStderr();
  const GpuResult r = dev_->create_vertex_shader(decl, 1, "oPos = no_such_name;", 0, &shader);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, D3DERR_INVALIDCALL);
  EXPECT_EQ(printed, "");
  EXPECT_NE(gpu_last_error().find("vertex shader refused"), std::string::npos) << gpu_last_error();
  // The name from the shader body has to appear, which shows that the driver's own text was kept
  // and not just a general message.
  EXPECT_NE(gpu_last_error().find("no_such_name"), std::string::npos) << gpu_last_error();
}

// ---- program cache ----

TEST_F(FfpTest, ProgramsAreCachedByTheStatesThatShapeThem) {
  dev_->set_texture(0, texture(4, 4, grid()));
  stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  GpuLight l;
  l.type = D3DLIGHT_POINT;
  l.range = 10;
  l.attenuation0 = 1;
  dev_->set_light(0, &l);
  dev_->light_enable(0, 1);
  dev_->set_render_state(D3DRS_LIGHTING, 1);
  dev_->set_render_state(D3DRS_FOGENABLE, 1);
  dev_->set_render_state(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  // Draws one untransformed and one pretransformed quad, the two kinds used in the loop below, so
  // that their programs exist before the count is taken.
  lit_quad(0xFFFFFFFF);
  quad(0xFFFFFFFF);
  // The baseline. Later expectations are relative to it, so they do not depend on how many
  // programs this first pair of draws needed.
  const uint64_t built = gpu_gl_programs_built(dev_);
  ASSERT_GT(built, 0u);
  // Values only: the same programs draw.
  auto value_changes = std::vector<std::pair<const char*, std::function<void()>>>{
      {"texture factor", [&] { dev_->set_render_state(D3DRS_TEXTUREFACTOR, 0xFF123456); }},
      {"fog start", [&] { set_float(D3DRS_FOGSTART, 3.0f); }},
      {"fog colour", [&] { dev_->set_render_state(D3DRS_FOGCOLOR, 0xFF00FF00); }},
      {"light colour",
       [&] {
         l.diffuse = cv(1, 0, 0);
         dev_->set_light(0, &l);
       }},
      {"material",
       [&] {
         GpuMaterial m;
         m.diffuse = cv(0.5f, 0.5f, 0.5f);
         dev_->set_material(&m);
       }},
      {"world matrix",
       [&] {
         GpuMatrix w = GpuMatrix::identity();
         w.m[3][0] = 0.1f;
         dev_->set_transform(D3DTS_WORLD, &w);
       }},
      {"texture matrix",
       [&] {
         GpuMatrix w = GpuMatrix::identity();
         w.m[2][0] = 0.5f;
         dev_->set_transform(D3DTS_TEXTURE0, &w);
       }},
      {"alpha reference", [&] { dev_->set_render_state(D3DRS_ALPHAREF, 10); }},
      {"blend factors",
       [&] {
         dev_->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
         dev_->set_render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
       }},
      {"another texture of the same kind",
       [&] {
         dev_->set_texture(0, texture(2, 2, {1, 2, 3, 4}));
       }},
  };
  for (auto& [name, change] : value_changes) {
    // The changes pile up, as none is undone. Each has to leave the count alone on top of the
    // earlier ones.
    change();
    lit_quad(0xFFFFFFFF);
    quad(0xFFFFFFFF);
    EXPECT_EQ(gpu_gl_programs_built(dev_), built) << name;
  }
  // A new operation makes one program; going back reuses the first.
  dev_->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_ADD);
  // Only the lit quad is drawn from here on; a pretransformed one would need a program of its own
  // and spoil the counts.
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 1);
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 1);
  dev_->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // With the first operation restored, the program built at the start is found again and the count
  // stays put.
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 1);
  // The lights' values are uniforms, their number and kinds shape the program: a second light of
  // another kind makes one, no light another, and going back to the first light reuses the first.
  GpuLight s = l;
  s.type = D3DLIGHT_SPOT;
  dev_->set_light(1, &s);
  dev_->light_enable(1, 1);
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 2);
  dev_->light_enable(0, 0);
  dev_->light_enable(1, 0);
  // Lighting is still enabled but no light is on, which is a third combination and builds one more
  // program.
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 3);
  dev_->light_enable(0, 1);
  // Also changes the colour of the first light, to show that a returning light may bring new
  // values and still find the old program.
  l.diffuse = cv(0, 1, 0);
  dev_->set_light(0, &l);
  lit_quad(0xFFFFFFFF);
  EXPECT_EQ(gpu_gl_programs_built(dev_), built + 3);
}

}  // namespace
