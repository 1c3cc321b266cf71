// Recording the screen: frames drawn and presented on the OpenGL backend are grabbed from the
// front buffer, copied bottom-up into the capture frame buffer and written at frame x 100 / 3 ms,
// as the main loop's recording step does; FFmpeg reads back every frame, the right way up.
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "media/pixel_format.h"
#include "media/video_cap.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_support.h"
#include "tests/support/video_read_back.h"

namespace {

TEST(VideoCaptureGl, PresentedFramesAreRecorded) {
  ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::filesystem::copy_file(sample_data_dir() / VideoCap::PROFILE_FILE, dir / VideoCap::PROFILE_FILE);
  captured_boxes().clear();
  {
    VideoCap cap;
    cap.begin("RECORD.WMV", 11, 1024, 768);
    ASSERT_EQ(cap.open, 1) << (captured_boxes().empty() ? "" : captured_boxes().back().text);
    GpuSurface* grab = nullptr;
    ASSERT_EQ(render_device.device->create_image_surface(1024, 768, D3DFMT_A8R8G8B8, &grab), D3D_OK);
    const int frames = 8;
    for (int n = 0; n < frames; ++n) {
      // A white upper half and a square moving along the black lower half.
      GpuSurface* back = nullptr;
      ASSERT_EQ(render_device.device->get_back_buffer(0, 0, &back), D3D_OK);
      {
        Surface surface;
        surface.attach(back);
        back->release();
        surface.lock();
        select_pixel_format(surface.format);
        surface.fill(0, 0, 1023, 383, pack_colour(0xFFFFFF));
        surface.fill(0, 384, 1023, 767, pack_colour(0));
        surface.fill(n * 100, 500, n * 100 + 99, 599, pack_colour(0x00FF00));
        surface.unlock();
      }
      render_device.present();
      ASSERT_EQ(render_device.device->get_front_buffer(grab), D3D_OK);
      GpuLockedRect r;
      ASSERT_EQ(grab->lock_rect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
      for (int y = 0; y < 768; ++y)
        std::memcpy(cap.frame_buffer + size_t(767 - y) * 1024 * 4,
                    static_cast<uint8_t*>(r.bits) + y * r.pitch, 1024 * 4);
      grab->unlock_rect();
      cap.write_frame(nullptr, n * 100 / 3);
    }
    grab->release();
    cap.end();
  }
  render_device.release();
  const VideoReadBack rb = read_back_video(dir / "RECORD.WMV");
  EXPECT_EQ(rb.codec, wmv2_codec_id());
  EXPECT_EQ(rb.width, 1024);
  EXPECT_EQ(rb.height, 768);
  EXPECT_EQ(rb.frames, 8);
  EXPECT_GT(rb.top_luma, 200);
  EXPECT_LT(rb.bottom_luma, 60);
  EXPECT_TRUE(captured_boxes().empty());
}

}  // namespace
