// Software drawing into the OpenGL back buffer through a locked Surface, read back after present.
#include <cstring>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "media/pixel_format.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_options.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"

namespace {

TEST(SurfaceGl, FilledAndPaletteDrawnPixelsReachTheScreen) {
  GpuDirect3D* d3d = nullptr;
  GpuDevice* dev = nullptr;
  ASSERT_NO_FATAL_FAILURE(create_gl_device(screen_present_params(), &d3d, &dev));
  render_device.device = dev;
  {
    // Pixels that no drawing touches are expected to keep this opaque black.
    dev->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    GpuSurface* back = nullptr;
    ASSERT_EQ(dev->get_back_buffer(0, 0, &back), D3D_OK);
    Surface surface;
    surface.attach(back);
    back->release();
    EXPECT_EQ(surface.format, 7);
    EXPECT_EQ(surface.bytes_per_pixel, 4);
    surface.lock();
    // pack_colour() packs for the current format, so this must come before the fill colour is
    // computed.
    select_pixel_format(surface.format);
    // Both corners are inclusive: (19, 29) turns red while (20, 29) stays black.
    surface.fill(10, 20, 19, 29, pack_colour(0x0000FF));  // red
    uint8_t palette[768] = {};
    palette[3 * 4 + 1] = 255;  // entry 4 green
    // Width 2 and height 1, low byte first, then one palette index per pixel.
    const uint8_t image[] = {2, 0, 1, 0, 4, 255};
    surface.draw_palette_image(100, 100, image, palette, 0, nullptr, nullptr);
    surface.unlock();
    ASSERT_EQ(dev->present(), D3D_OK);
    GpuSurface* front = nullptr;
    ASSERT_EQ(dev->create_image_surface(1024, 768, D3DFMT_A8R8G8B8, &front), D3D_OK);
    ASSERT_EQ(dev->get_front_buffer(front), D3D_OK);
    GpuLockedRect r;
    front->lock_rect(&r, nullptr, D3DLOCK_READONLY);
    // Rows are stepped by pitch, which may exceed 1024 * 4. Alpha is forced to 0xFF so that only
    // colour is compared.
    auto px = [&](int x, int y) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
      return v | 0xFF000000;
    };
    EXPECT_EQ(px(10, 20), 0xFFFF0000u);
    EXPECT_EQ(px(19, 29), 0xFFFF0000u);
    EXPECT_EQ(px(20, 29), 0xFF000000u);
    EXPECT_EQ(px(100, 100), 0xFF00FF00u);
    EXPECT_EQ(px(101, 100), 0xFF000000u) << "index 255 leaves the cleared pixel";
    front->unlock_rect();
    front->release();
  }
  render_device.device = nullptr;
  // The inner block has already destroyed the Surface, so a reference it failed to drop would show
  // here as a nonzero count.
  EXPECT_EQ(dev->release(), 0u);
  d3d->release();
}

}  // namespace
