/*
 * Holds one reference to a cube texture, answers size and alpha questions from its level
 * descriptions, and passes its dimensions to the base class when a loaded cube is attached.
 */
#include "engine3d/texture_cube.h"

#include "foundation/error_reporter.h"

TextureCube::~TextureCube() {
  if (cube) cube->release();
  cube = nullptr;
}

int32_t TextureCube::memory_size() {
  if (!cube) return 0;
  int32_t total = 0;
  for (uint32_t l = 0; l < cube->get_level_count(); ++l) {
    GpuSurfaceDesc d;
    if (!gpu_failed(cube->get_level_desc(l, &d))) total += int32_t(d.size);
  }
  // Each level description gives the size of one face, and a cube has six.
  return total * 6;
}

int32_t TextureCube::alpha_bits() {
  if (alpha_bits_cache != -1 || is_loading()) return alpha_bits_cache;
  if (!is_loaded()) return alpha_bits_cache = -2;
  GpuSurfaceDesc d;
  if (gpu_failed(cube->get_level_desc(0, &d))) return -1;
  return alpha_bits_of(d.format);
}

void TextureCube::attach_loaded(GpuCubeTexture* loaded, int32_t texture_kind) {
  // Taken before the old reference is dropped, so attaching the cube already held cannot destroy
  // it.
  loaded->add_ref();
  if (cube) cube->release();
  cube = loaded;
  GpuSurfaceDesc d;
  if (gpu_failed(loaded->get_level_desc(0, &d))) error_reporter.fatal("Cannot read texture surface desc");
  attach(loaded, int32_t(d.width), int32_t(d.height), int32_t(loaded->get_level_count()), texture_kind);
}
