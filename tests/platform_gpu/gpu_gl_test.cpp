// The OpenGL backend of the graphics stand-in, drawn headless and read back.
#include <cstring>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_pixel_shader.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

// Four floats, a packed colour and two floats make 28 bytes without padding. The field order must
// match vertex format 0x144, which draw_tl passes to the device: transformed position with rhw
// (0x004), diffuse colour (0x040), one texture coordinate pair (0x100).
struct TlVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params_ = screen_present_params();
    params_.enable_auto_depth_stencil = 1;
    params_.auto_depth_stencil_format = D3DFMT_D24S8;
    ASSERT_NO_FATAL_FAILURE(create_gl_device(params_, &d3d_, &dev_));
  }
  // Runs even when SetUp stopped at a fatal failure, hence the null checks. The device goes before
  // the object that made it, and a count other than zero means something still holds a reference
  // to it.
  void TearDown() override {
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
  }

  // The image after present, as 0xAARRGGBB words, top row first.
  std::vector<uint32_t> front() { return read_front(dev_); }

  // Copies the vertices into a buffer of their own, draws prims primitives of the given type from
  // it and drops it again. An ASSERT here leaves only this helper, so the calling test runs on
  // after a failure.
  void draw_tl(const std::vector<TlVertex>& v, uint32_t type, uint32_t prims) {
    GpuVertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->create_vertex_buffer(uint32_t(v.size() * sizeof(TlVertex)), D3DUSAGE_WRITEONLY, 0x144,
                                         D3DPOOL_MANAGED, &vb),
              D3D_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, v.data(), v.size() * sizeof(TlVertex));
    vb->unlock();
    dev_->set_stream_source(0, vb, sizeof(TlVertex));
    dev_->set_vertex_shader(0x144);
    EXPECT_EQ(dev_->draw_primitive(type, 0, prims), D3D_OK);
    // Unbinds the buffer before the release, so that it is no longer the device's stream when this
    // reference goes.
    dev_->set_stream_source(0, nullptr, 0);
    vb->release();
  }

  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
  GpuPresentParams params_;
};

TEST_F(GlDeviceTest, TellsItsCreationAndTheRendererThatDrawsIt) {
  GpuCreationParameters created;
  ASSERT_EQ(dev_->get_creation_parameters(&created), D3D_OK);
  EXPECT_EQ(created.adapter_ordinal, 0u);
  EXPECT_EQ(created.device_type, static_cast<uint32_t>(D3DDEVTYPE_HAL));
  EXPECT_EQ(created.behaviour_flags, static_cast<uint32_t>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  GpuAdapterIdentifier id;
  ASSERT_EQ(d3d_->get_adapter_identifier(0, 0, &id), D3D_OK);
  EXPECT_STRNE(id.description, "");
  EXPECT_STRNE(id.description, "OpenGL");  // the driver's renderer once a context exists
  EXPECT_EQ(d3d_->get_adapter_identifier(1, 0, &id), D3DERR_INVALIDCALL);
}

TEST_F(GlDeviceTest, ClearColourReachesTheFrontImage) {
  ASSERT_EQ(dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  ASSERT_EQ(dev_->present(), D3D_OK);
  auto px = front();
  // First and last pixel of the 1024 x 768 image: index y * 1024 + x, so the bottom right is 767 *
  // 1024 + 1023.
  EXPECT_EQ(px[0], 0xFF336699u);
  EXPECT_EQ(px[767 * 1024 + 1023], 0xFF336699u);
}

TEST_F(GlDeviceTest, PretransformedTriangleLandsOnItsPixels) {
  dev_->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  dev_->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->set_render_state(D3DRS_LIGHTING, 0);
  // Top-left half of the rectangle (100,100)-(300,200).
  draw_tl({{100, 100, 0.5f, 1, 0xFFFF0000, 0, 0},
           {300, 100, 0.5f, 1, 0xFFFF0000, 0, 0},
           {100, 200, 0.5f, 1, 0xFFFF0000, 0, 0}},
          D3DPT_TRIANGLELIST, 1);
  dev_->present();
  auto px = front();
  // A point is inside while (x - 100) / 200 + (y - 100) / 100 is below 1: (250, 110) gives 0.85
  // and is red, (290, 190) gives 1.85 and stays black. Row 99 and column 99 lie just outside the
  // top and left edges, so a shift by one pixel shows.
  EXPECT_EQ(px[100 * 1024 + 100], 0xFFFF0000u);
  EXPECT_EQ(px[110 * 1024 + 250], 0xFFFF0000u);
  EXPECT_EQ(px[99 * 1024 + 150], 0xFF000000u);
  EXPECT_EQ(px[150 * 1024 + 99], 0xFF000000u);
  EXPECT_EQ(px[190 * 1024 + 290], 0xFF000000u);
}

TEST_F(GlDeviceTest, CullModeNamesTheScreenWindingThatIsCulled) {
  dev_->set_render_state(D3DRS_LIGHTING, 0);
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  std::vector<TlVertex> cw = {{10, 10, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {60, 10, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {10, 60, 0.5f, 1, 0xFF00FF00, 0, 0}};
  // Swapping the last two corners reverses the winding but covers the same area, so pixel (20, 20)
  // is inside both triangles.
  std::vector<TlVertex> ccw = {cw[0], cw[2], cw[1]};
  for (auto [mode, tri, drawn] : {std::tuple{D3DCULL_CW, cw, false},
                                  {D3DCULL_CW, ccw, true},
                                  {D3DCULL_CCW, cw, true},
                                  {D3DCULL_CCW, ccw, false},
                                  {D3DCULL_NONE, cw, true}}) {
    // Cleared for each case, or green from an earlier one could pass for a drawn triangle.
    dev_->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->set_render_state(D3DRS_CULLMODE, mode);
    draw_tl(tri, D3DPT_TRIANGLELIST, 1);
    dev_->present();
    EXPECT_EQ(front()[20 * 1024 + 20], drawn ? 0xFF00FF00u : 0xFF000000u) << "cull mode " << mode;
  }
}

}  // namespace
