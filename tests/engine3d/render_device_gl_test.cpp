// The render device on the OpenGL backend, headless: a triangle in each vertex format through the
// shared ring buffers, clears, a device loss and reset, and the gamma ramp, read back pixel by pixel.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/pixel_shader_cache.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

// Draws through the global render_device on a real GL device and compares the presented image with
// exact colours. SetUp turns off lighting and culling and loads one pixel-space projection twice,
// as the fixed-function transform and as vertex shader constants, so a triangle lands on the same
// pixels in each format. A test clears, calls draw_triangle, presents and then reads front(), in
// that order, since the read takes the image last presented. A shader handle left in
// format7_handle_ is the one draw_triangle uses for format 7.
constexpr uint32_t BLACK = 0xFF000000;

// Vertex shader of the skinned layout (format 7): position from v0 through c0..c3, colour v5,
// texture coordinates v7.
const char* const format7_shader = R"(
  vec4 p = vec4(v0.xyz, 1.0);
  oPos = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
  oD0 = v5;
  oT[0] = v7;
)";

class DeviceGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    dev()->set_render_state(D3DRS_LIGHTING, 0);
    dev()->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    const GpuMatrix proj = use_pixel_space(dev());
    float c[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) c[i][j] = proj.m[j][i];
    // The shader forms dot(p, c[i]), so each constant has to hold a column of the row-vector
    // matrix. With m[j][i] copied to c[i][j], the translation in m[3][0] lands in c[0][3], where
    // p.w = 1 picks it up.
    dev()->set_vertex_shader_constant(0, &c[0][0], 4);
  }
  void TearDown() override {
    if (texture_) texture_->release();
    dev()->set_texture(0, nullptr);
    // The device goes last, because the texture calls above still go through it.
    render_device.release();
  }
  GpuDevice* dev() { return render_device.device; }

  // The image last presented, top row first.
  std::vector<uint32_t> front() { return read_front(dev()); }

  // The triangle (100,100) (300,100) (100,200) of colour `colour` with texture coordinates
  // (0,0) (1,0) (0,1), in vertex format `format`, drawn from the shared ring.
  void draw_triangle(uint8_t format, uint32_t colour) {
    const VertexFormat& f = get_vertex_format(format);
    // Format 7 has no FVF code to derive a layout from, so its elements are written out by hand.
    std::vector<GpuVertexElement> decl = format == 7 ? format7_declaration() : gpu_fvf_declaration(f.fvf);
    const float pos[3][2] = {{100, 100}, {300, 100}, {100, 200}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // Zero filled, so elements the loop has no branch for, such as normals, have defined contents.
    std::vector<uint8_t> bytes(size_t(f.stride) * 3, 0);
    for (int v = 0; v < 3; ++v) {
      uint8_t* p = bytes.data() + v * f.stride;
      for (const GpuVertexElement& e : decl) {
        float fl[4] = {0, 0, 0, 0};
        if (e.reg == D3DVSDE_POSITION) {
          fl[0] = pos[v][0];
          fl[1] = pos[v][1];
          fl[2] = 0.5f;
          fl[3] = 1.0f;  // RHW of the pre-transformed format
          // A four-float position carries RHW and takes 16 bytes. Writing 16 into a three-float
          // position would run into the next element.
          std::memcpy(p + e.offset, fl, e.type == D3DVSDT_FLOAT4 ? 16 : 12);
        } else if (e.reg == D3DVSDE_DIFFUSE) {
          std::memcpy(p + e.offset, &colour, 4);
        } else if (e.reg == D3DVSDE_TEXCOORD0) {
          std::memcpy(p + e.offset, uv[v], 8);
        } else if (e.reg == D3DVSDE_BLENDWEIGHT) {
          // Just the first weight is written, as 1.0; any further weights stay zero.
          fl[0] = 1.0f;
          std::memcpy(p + e.offset, fl, 4);
        } else if (e.reg == D3DVSDE_PSIZE) {
          fl[0] = 1.0f;
          std::memcpy(p + e.offset, fl, 4);
        }
      }
    }
    render_device.append_vertices(format, bytes.data(), 3);
    uint32_t shader = f.fvf;
    if (format == 7) {
      // Created on first use and kept for later draws. A test that fills the handle beforehand
      // gets its own shader used here instead.
      if (!format7_handle_) {
        auto d = format7_declaration();
        ASSERT_EQ(
            dev()->create_vertex_shader(d.data(), uint32_t(d.size()), format7_shader, 0, &format7_handle_),
            D3D_OK);
      }
      shader = format7_handle_;
    }
    dev()->set_vertex_shader(shader);
    // The start vertex is 0 however far the ring has advanced, so the device must account for
    // where the append landed.
    render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, 1);
  }

  // Offsets must agree with the 72-byte stride: the last element starts at 64 and takes 8.
  // Registers 0, 5 and 7 are the ones format7_shader reads.
  static std::vector<GpuVertexElement> format7_declaration() {
    return {{0, D3DVSDT_FLOAT3, 0},    {12, D3DVSDT_FLOAT3, 1},  {24, D3DVSDT_FLOAT3, 8},
            {36, D3DVSDT_FLOAT3, 9},   {48, D3DVSDT_SHORT2, 12}, {52, D3DVSDT_FLOAT2, 13},
            {60, D3DVSDT_D3DCOLOR, 5}, {64, D3DVSDT_FLOAT2, 7}};
  }

  // A 2 x 2 texture: red, green on top, blue, white below.
  void bind_quadrant_texture() {
    ASSERT_EQ(dev()->create_texture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_), D3D_OK);
    GpuLockedRect r;
    ASSERT_EQ(texture_->lock_rect(0, &r, nullptr, 0), D3D_OK);
    const uint32_t texels[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    // Copied row by row, because the pitch of a locked texture may be larger than the 8 bytes of a
    // row.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, texels[y], 8);
    texture_->unlock_rect(0);
    dev()->set_texture(0, texture_);
    // Point sampling gives exact texel colours; linear filtering would blend neighbours and break
    // the equality checks.
    dev()->set_texture_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev()->set_texture_stage_state(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev()->set_texture_stage_state(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  }

  void clear(uint32_t colour) {
    dev()->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  }

  static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
    // Rows are 1024 pixels wide and nothing is range checked, so callers keep x below 1024 and y
    // below 768.
    return px[size_t(y) * 1024 + size_t(x)];
  }

  GpuTexture* texture_ = nullptr;
  // Zero means that no shader has been created yet.
  uint32_t format7_handle_ = 0;
};

TEST_F(DeviceGlTest, ClearsTheWholeFrame) {
  clear(0xFF204060);
  render_device.present();
  auto px = front();
  for (auto [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}, {512, 384}})
    EXPECT_EQ(at(px, x, y), 0xFF204060u);
}

// The slanted edge lies at x = 300 - 2 * (y - 100). At y = 150 that is 200, so (190,150) is
// inside; at y = 180 it is 140, so (250,180) is outside. The corners (300,100) and (100,200) stay
// black under the top-left fill rule, while (100,100) is filled.
TEST_F(DeviceGlTest, DiffuseTriangleInEveryVertexFormat) {
  for (uint8_t format = 0; format < VERTEX_FORMAT_COUNT; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    clear(BLACK);
    // Red and blue vary with the format, so a stale image from the previous pass fails. Format 0
    // gives 0xFF20C0FF. For format 7 red reaches 0x100 and carries into the already full alpha,
    // giving 0xFF00C08F.
    uint32_t colour = 0xFF000000u | (0x20u * (format + 1)) << 16 | 0x00C000u | (0xFFu - 0x10u * format);
    // Reset before the draw, so that counter 0 reflects this one triangle.
    render_device.reset_frame_stats();
    draw_triangle(format, colour);
    EXPECT_EQ(render_device.frame_counters[0], 1u);
    render_device.present();
    auto px = front();
    // Inside, on the top-left corner and along the top and left edges.
    for (auto [x, y] : {std::pair{150, 120}, {100, 100}, {298, 100}, {100, 199}, {190, 150}})
      EXPECT_EQ(at(px, x, y), colour) << x << "," << y;
    // Outside: beyond each edge.
    for (auto [x, y] : {std::pair{99, 150}, {150, 99}, {250, 180}, {100, 200}, {300, 100}})
      EXPECT_EQ(at(px, x, y), BLACK) << x << "," << y;
  }
}

TEST_F(DeviceGlTest, TexturedTriangleInEveryFormatWithCoordinates) {
  bind_quadrant_texture();
  for (uint8_t format = 0; format < VERTEX_FORMAT_COUNT; ++format) {
    if (get_vertex_format(format).tex_sets == 0) continue;
    SCOPED_TRACE("format " + std::to_string(format));
    clear(BLACK);
    // White diffuse leaves the texel colours unchanged when the stage multiplies the two.
    draw_triangle(format, 0xFFFFFFFF);
    render_device.present();
    auto px = front();
    // u runs 0..1 over x 100..300, v 0..1 over y 100..200: texel (0,0) top-left, (1,0) right, (0,1) below.
    EXPECT_EQ(at(px, 110, 110), 0xFFFF0000u);
    // u = (240 - 100) / 200 = 0.7 and v = 0.05, which selects the green texel.
    EXPECT_EQ(at(px, 240, 105), 0xFF00FF00u);
    EXPECT_EQ(at(px, 105, 180), 0xFF0000FFu);
    // At y = 190 the slanted edge is at x = 120, so this point is outside. The white texel needs u
    // and v both above 0.5, which the triangle never reaches.
    EXPECT_EQ(at(px, 250, 190), BLACK);
  }
}

TEST_F(DeviceGlTest, ManySmallDrawsWrapTheRing) {
  // 1500 triangles of format 4 go three times round its 4096-vertex ring; the last one counts.
  for (int i = 0; i < 1500; ++i) {
    clear(BLACK);
    draw_triangle(4, 0xFF000000u | uint32_t(i));
  }
  // The 1500 draws append 4500 vertices, more than the ring holds, so the fill position must have
  // started again.
  EXPECT_LT(render_device.vertex_fill[4], 4096u);
  render_device.present();
  EXPECT_EQ(at(front(), 150, 120), 0xFF000000u | 1499u);
}

TEST_F(DeviceGlTest, LossAndResetGiveTheSameImage) {
  // The scene sets its own render states, so it can run unchanged after the reset.
  auto draw_scene = [&] {
    dev()->set_render_state(D3DRS_LIGHTING, 0);
    dev()->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    clear(0xFF102030);
    draw_triangle(0, 0xFFE0C0A0);
    // Covers the same pixels with the same z of 0.5 as the triangle before it, and the later one
    // has to show.
    draw_triangle(4, 0xFF40FF40);
    render_device.present();
    return front();
  };
  auto before = draw_scene();
  dev()->set_texture(0, nullptr);
  dev()->simulate_device_loss();
  EXPECT_EQ(render_device.test_device(), 1);
  render_device.present();  // presents nothing while lost
  render_device.reset_device();
  ASSERT_EQ(render_device.test_device(), 0);
  ASSERT_NE(render_device.vertex_buffers[4], nullptr);
  // A reset restores the device's own defaults; the scene sets its states again.
  use_pixel_space(dev());
  auto after = draw_scene();
  // Fixed colours are checked as well, since two equally wrong images would still compare equal.
  EXPECT_EQ(at(before, 150, 120), 0xFF40FF40u);
  EXPECT_EQ(at(before, 50, 50), 0xFF102030u);
  EXPECT_TRUE(before == after);
}

TEST_F(DeviceGlTest, GammaRampChangesThePresentedPixels) {
  const uint8_t grey[] = {0, 60, 128, 200, 255};
  render_device.set_brightness(0.1f);
  render_device.set_contrast(1.3f);
  render_device.set_gamma(1.8f);
  render_device.apply_gamma();
  GpuGammaRamp ramp;
  // The expected values come from the same settings, so this checks that the ramp reaches the
  // pixels, not the formula behind it.
  render_device.build_gamma_ramp(&ramp);
  for (uint8_t g : grey) {
    clear(0xFF000000u | uint32_t(g) << 16 | uint32_t(g) << 8 | g);
    render_device.present();
    uint32_t p = at(front(), 300, 300);
    // Scales a 16-bit ramp entry to 8 bits by dividing by 257 and rounding: 32896 becomes 128.
    auto expect = [](uint16_t w) { return uint32_t(std::lround(w * 255.0 / 65535.0)); };
    EXPECT_EQ((p >> 16) & 255, expect(ramp.red[g])) << int(g);
    EXPECT_EQ((p >> 8) & 255, expect(ramp.green[g])) << int(g);
    EXPECT_EQ(p & 255, expect(ramp.blue[g])) << int(g);
  }
  // The default ramp of the settings lifts black by the colour offsets.
  render_device.set_brightness(0.0f);
  render_device.set_contrast(1.0f);
  render_device.set_gamma(1.0f);
  render_device.apply_gamma();
  clear(BLACK);
  render_device.present();
  // The bytes 0x14, 0x0F and 0x07 are the offsets 20, 15 and 7 for red, green and blue.
  EXPECT_EQ(at(front(), 10, 10), 0xFF140F07u);
}

TEST_F(DeviceGlTest, ClipShaderFromTheSampleDataKillsPixelsBehindThePlane) {
  ScopedCwd data(sample_data_dir());
  bind_quadrant_texture();
  // The device clips only through pixel shaders; the vertex shader writes the plane distance x - 200.
  render_device.caps.max_user_clip_planes = 0;
  dev()->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
  auto d = format7_declaration();
  // The distance fills all of oT[1]: x = 110 gives -90 and is killed, x = 240 gives 40 and is
  // kept.
  std::string body = std::string(format7_shader) + "  oT[1] = vec4(v0.x - 200.0);\n";
  // Stored in the fixture's handle so that draw_triangle takes this shader and does not create the
  // plain one.
  ASSERT_EQ(dev()->create_vertex_shader(d.data(), uint32_t(d.size()), body.c_str(), 0, &format7_handle_),
            D3D_OK);
  for (uint32_t stage_mode : {1u, 0x20000u}) {
    SCOPED_TRACE(stage_mode);
    PixelShaderCache::Entry* e = render_device.pixel_shader_cache->get_clip_shader(7, stage_mode);
    ASSERT_NE(e, nullptr);
    dev()->set_pixel_shader(e->handle);
    for (int tinted : {0, 1}) {
      dev()->set_render_state(D3DRS_TEXTUREFACTOR, 0xFF808080);
      render_device.pixel_shader_cache->set_constants(e, tinted);
      clear(BLACK);
      draw_triangle(7, 0xFFFFFFFF);
      render_device.present();
      auto px = front();
      EXPECT_EQ(at(px, 110, 110), BLACK);  // behind the plane
      // Inside the triangle, so without the clip this pixel would show the blue texel.
      EXPECT_EQ(at(px, 105, 180), BLACK);
      // Tinting multiplies by the texture factor: 255 * 0x80 / 255 = 0x80 in green.
      EXPECT_EQ(at(px, 240, 105), tinted ? 0xFF008000u : 0xFF00FF00u);
    }
  }
  dev()->set_pixel_shader(0);
}

}  // namespace
