#include "engine3d/screenshot.h"

#include <cstdio>

#include "engine3d/engine_system.h"
#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "foundation/misc.h"
#include "media/jpeg.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace screenshot {

bool bmp_wanted() {
  return os::file_exists(os::Path::data(BMP_MARKER));
}

int next_file_name(char* name, size_t size, bool bmp) {
  if (!Misc::dir_exists(FOLDER)) os::make_folder(os::Path::data(FOLDER));
  for (int n = 0; n < MAX_FILES; ++n) {
    std::snprintf(name, size, "%s\\ZERA%03d.%s", FOLDER, n, bmp ? "BMP" : "JPG");
    if (!Misc::file_exists(name)) return n;
  }
  return -1;
}

}  // namespace screenshot

// Failures are silent: a screenshot that cannot be taken is simply not written.
void EngineSystem::save_screenshot() {
  const bool bmp = screenshot::bmp_wanted();
  if (!render_device.created || !render_device.device || render_device.test_device() != 0) return;
  char name[64];
  if (screenshot::next_file_name(name, sizeof name, bmp) < 0) return;
  // A copy of the screen: the size of the display mode, which the back buffer has.
  const GpuPresentParams& screen = render_device.present_params;
  GpuSurface* copy = nullptr;
  if (gpu_failed(render_device.device->create_image_surface(
          screen.back_buffer_width, screen.back_buffer_height, D3DFMT_A8R8G8B8, &copy)))
    return;
  Surface image;
  image.attach(copy);
  copy->release();
  if (!gpu_failed(render_device.device->get_front_buffer(image.surface))) {
    if (bmp) {
      image.write_bmp(name);
    } else {
      image.lock();
      const PixelPicture picture{image.bits, image.pitch, image.width(), image.height(), image.format};
      // The front image is read after the gamma ramp, as the player saw it: the ramp is not
      // applied a second time.
      screenshot_jpeg.save_screenshot_jpeg(name, picture, nullptr);
      image.unlock();
    }
  }
  image.release();
}
