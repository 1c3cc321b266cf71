// CONFIG.DAT over arbitrary bytes: a file of any other length leaves the defaults; one of the right
// length reads, writes back to the same bytes, holds the numbers of the option sliders to their
// ranges, and its values pass through the code that uses them at start-up (the player's name and
// profile path, the video checks, the gamma ramp).
#include <cstdint>
#include <cstring>
#include <string>

#include "engine3d/render_device.h"
#include "fuzz/fuzz_support.h"
#include "game/config.h"
#include "platform/gpu/gpu_types.h"
#include "platform/os/os_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  write_file(dir / "CONFIG.DAT", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  fuzz_guard([&] {
    Config c{};
    c.set_defaults();
    const int read = c.load("CONFIG.DAT");
    if (read != (size == Config::FILE_SIZE)) __builtin_trap();
    if (read) {
      uint8_t back[Config::FILE_SIZE];
      c.write_raw(back);
      // The loader clears the transient bytes and ends the name; every other byte is the file's.
      Config again{};
      again.read_raw(back, 0);
      uint8_t twice[Config::FILE_SIZE];
      again.write_raw(twice);
      if (std::memcmp(back, twice, sizeof back) != 0) __builtin_trap();
    }
    if (c.name().size() >= size_t(Config::NAME_SIZE)) __builtin_trap();
    // The options make slider positions of these: a file holds them to the sliders' ranges.
    if (read && !(c.brightness >= -1.0f && c.brightness <= 1.0f && c.contrast >= 0.5f && c.contrast <= 3.0f &&
                  c.gamma >= 0.5f && c.gamma <= 6.0f && c.mouse_sensitivity >= -1.0f &&
                  c.mouse_sensitivity <= 1.0f && c.camera_angle_limit >= 0.0f &&
                  c.camera_angle_limit <= 180.0f && c.far_clip >= 1025 && c.far_clip <= 16385))
      __builtin_trap();
    c.profile_path();
    for (int n = -3; n <= 3; ++n) c.percent_for_offset(n);
    for (int caps_bits = 0; caps_bits < 4; ++caps_bits) {
      Config v{};
      std::memcpy(static_cast<void*>(&v), &c, sizeof v);
      VideoCaps caps;
      caps.stencil_bits = caps_bits & 1 ? 8 : 0;
      caps.clip_planes_or_ps = caps.render_targets_ok = caps.bump_env_check_ok = caps_bits & 2;
      v.validate_video(caps);
    }
    Config options{};
    options.set_defaults();
    options.copy_options(c);
    options.set_difficulty(c.difficulty);
    render_device.set_brightness(c.brightness);
    render_device.set_contrast(c.contrast);
    render_device.set_gamma(c.gamma);
    GpuGammaRamp ramp;
    render_device.build_gamma_ramp(&ramp);
  });
  return 0;
}
