// Screenshots on the OpenGL backend: the JPEG decodes to the frame read back from the device, with
// the plain gamma ramp and with a brightening one (the screen as the player saw it, the ramp
// applied once). The frames compared are written as PNG files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "flow/sys.h"
#include "media/pixel_format.h"
#include "platform/d3dx/d3dx_image.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class ScreenshotGlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(create_gl_render_device()); }
  void TearDown() override {
    render_device.set_gamma(1.0f);
    render_device.apply_gamma();
    render_device.release();
  }

  // Draws a test card into the back buffer through the software pixel library and presents it:
  // colour bars, a grey ramp, a gradient and fine stripes.
  void draw_card() {
    GpuSurface* back = nullptr;
    ASSERT_EQ(render_device.device->get_back_buffer(0, 0, &back), D3D_OK);
    Surface surface;
    surface.attach(back);
    back->release();
    surface.lock();
    select_pixel_format(surface.format);
    const uint32_t bars[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};
    for (int i = 0; i < 8; ++i) surface.fill(i * 128, 0, i * 128 + 127, 255, pack_colour(bars[i]));
    for (int x = 0; x < 1024; ++x) surface.fill(x, 256, x, 383, pack_colour(uint32_t(x / 4) * 0x010101));
    for (int y = 384; y < 640; ++y)
      for (int x = 0; x < 1024; x += 8)
        surface.fill(x, y, x + 7, y, pack_colour(uint32_t(x / 4) | uint32_t(y - 384) << 8 | 0x800000));
    for (int x = 0; x < 1024; x += 8) surface.fill(x, 640, x + 3, 767, pack_colour(0xE0E0E0));
    surface.unlock();
    surface.release();
    render_device.present();
  }

  // The JPEG written by the screenshot, as 0xAARRGGBB pixels.
  std::vector<uint32_t> shot(const std::string& name) {
    const std::string bytes = read_file(dir_ / "ScreenShot" / name);
    D3dxImage image;
    EXPECT_TRUE(d3dx_decode_jpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image))
        << d3dx_last_error();
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    std::vector<uint32_t> px(1024 * 768, 0);
    if (image.data.size() >= px.size() * 4) std::memcpy(px.data(), image.data.data(), px.size() * 4);
    return px;
  }

  // Mean difference per channel and the share of channels more than 32 apart, over the flat parts
  // (JPEG blurs the sharp edges of the card).
  static void expect_close(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what) {
    double sum = 0;
    size_t far = 0, n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int s = 0; s < 24; s += 8) {
        const int d = std::abs(int((a[i] >> s) & 255) - int((b[i] >> s) & 255));
        sum += d;
        far += d > 32;
        ++n;
      }
    EXPECT_LT(sum / n, 3.0) << what;
    EXPECT_LT(double(far) / n, 0.01) << what;
  }

  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(ScreenshotGlTest, TheJpegShowsTheFrontBuffer) {
  ASSERT_NO_FATAL_FAILURE(draw_card());
  const std::vector<uint32_t> front = read_front(render_device.device);
  sys.save_screenshot();
  const std::vector<uint32_t> jpeg = shot("ZERA000.JPG");
  save_test_frame("screenshot_gl_front", PngImage{1024, 768, front});
  save_test_frame("screenshot_gl_jpeg", PngImage{1024, 768, jpeg});
  EXPECT_EQ(front[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(front[5 * 128 + 10] & 0xFFFFFF, 0xFF0000u) << "the sixth bar is red";
  expect_close(front, jpeg, "plain ramp");
}

TEST_F(ScreenshotGlTest, ABrighteningRampIsInTheFileOnce) {
  ASSERT_NO_FATAL_FAILURE(draw_card());
  const std::vector<uint32_t> plain = read_front(render_device.device);
  render_device.set_gamma(1.8f);
  render_device.apply_gamma();
  ASSERT_NO_FATAL_FAILURE(draw_card());
  const std::vector<uint32_t> front = read_front(render_device.device);
  sys.save_screenshot();
  const std::vector<uint32_t> jpeg = shot("ZERA000.JPG");
  save_test_frame("screenshot_gl_gamma_front", PngImage{1024, 768, front});
  save_test_frame("screenshot_gl_gamma_jpeg", PngImage{1024, 768, jpeg});
  // The ramp brightens the mid greys of the ramp band.
  const int mid = 300 * 1024 + 512;
  ASSERT_GT(int(front[mid] & 255), int(plain[mid] & 255) + 20);
  expect_close(front, jpeg, "brightening ramp");
}

}  // namespace
