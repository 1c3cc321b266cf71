// The ".AM2" key file over arbitrary bytes: refused with an error naming the file, or read whole;
// what was read poses a plane without faults.
#include <cstdint>

#include "foundation/file_mem.h"
#include "fuzz/fuzz_support.h"
#include "models/anim_def.h"
#include "models/plane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    FileMem image;
    image.open_memory(data, uint32_t(size), 1, 0);
    AnimDef d;
    d.read_am2(image);
    d.sort_actions();
    d.load_state = 2;
    Plane plane(1, 0);
    plane.init(0, 0, 4, 8);
    std::vector<int32_t> map(size_t(d.bone_count));
    for (int32_t i = 0; i < d.bone_count; ++i) map[size_t(i)] = i < 8 ? i : AnimDef::NONE;
    for (int32_t a = 1; a <= d.action_count && a <= 8; ++a)
      for (float t : {0.0f, 33.0f, 1e6f})
        d.evaluate_pose(&plane, a, 0, t, a & 1, map.data(), int32_t(map.size()), nullptr, 0, nullptr,
                        nullptr);
  });
  return 0;
}
