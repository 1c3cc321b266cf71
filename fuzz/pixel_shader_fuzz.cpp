// The clip-plane pixel-shader cache over arbitrary shader files: a file the device refuses gives no
// entry, one it takes is cached once; the cache lets go of every entry. The recording device
// translates each token stream as the OpenGL device does.
#include <cstdint>
#include <string>

#include "engine3d/pixel_shader_cache.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  static const bool ready = [] {
    std::filesystem::create_directories(dir / "SHADER");
    use_recording_backend();
    if (render_device.create(sys.video_options()) != 1) __builtin_trap();
    render_device.caps.max_user_clip_planes = 0;
    return true;
  }();
  (void)ready;
  const ScopedCwd cwd = dir.enter();
  write_file(dir / "SHADER" / "clip_at.pso", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  gpu_recorder.log.clear();
  fuzz_guard([&] {
    render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
    PixelShaderCache& cache = *render_device.pixel_shader_cache;
    PixelShaderCache::Entry* first = cache.get_clip_shader(7, 1);
    if (cache.get_clip_shader(7, 1) != first) __builtin_trap();
    cache.get_clip_shader(7, 0x20020);
    cache.set_constants(first, 1);
    cache.release();
    if (cache.count != 0) __builtin_trap();
  });
  return 0;
}
