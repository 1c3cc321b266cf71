/*
 * Keeps a reference-counted device and 256 colours read from a file; init picks the pixel format
 * the software tables are built for, load fills the colours, and deinit drops the device.
 */
#include "engine3d/palette.h"

#include "engine3d/render_device.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "media/pixel_format.h"

Palette std_palette;

int Palette::init(GpuDevice* d) {
  // The new device gains its reference before the old one is released, so passing the device
  // already held cannot destroy it in between.
  if (d) d->add_ref();
  if (device) device->release();
  device = d;
  state = 3;
  loaded = 0;
  display_format = -1;
  GpuDisplayMode mode;
  if (render_device.d3d && !gpu_failed(render_device.d3d->get_adapter_display_mode(0, &mode)))
    display_format = format_to_code(mode.format);
  if (display_format == -1) {
    error_reporter.warn("Cannot determine the pixel format of this display mode.");
    display_format = 3;
  }
  select_pixel_format(display_format);
  build_brightness_tables(display_format);
  return 1;
}

int Palette::load(const char* path) {
  File file;
  file.open(path);
  file.seek(8);
  uint8_t rgb[768];
  file.read(rgb, sizeof rgb);
  file.close();
  for (int i = 0; i < 256; ++i) {
    entries[i][0] = rgb[3 * i];
    entries[i][1] = rgb[3 * i + 1];
    entries[i][2] = rgb[3 * i + 2];
  }
  loaded = 1;
  return 1;
}

void Palette::deinit() {
  loaded = 0;
  if (device) device->release();
  device = nullptr;
  state = 0;
}
