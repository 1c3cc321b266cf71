// The sector grid (.GRI) over arbitrary bytes, read whole and for its ground materials only. The
// scene's grid size is taken from the file's own header so that the reads get past the size check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/byte_io.h"
#include "fuzz/fuzz_support.h"
#include "world/world_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    WorldScene scene;
    std::snprintf(scene.name, sizeof(scene.name), "fuzz");
    if (size >= 8) {
      scene.columns = static_cast<int16_t>(bytes::get_u32(data));
      scene.rows = static_cast<int16_t>(bytes::get_u32(data + 4));
    }
    if (scene.columns < 0 || scene.rows < 0 || scene.columns > 1024 || scene.rows > 1024) return;
    std::vector<GridCell> cells(static_cast<size_t>(scene.columns + 1) * static_cast<size_t>(scene.rows + 1));
    try {
      scene.read_grid(data, size, "fuzz.GRI", cells);
    } catch (const FatalError&) {
    }
    scene.read_ground_materials(data, size, "fuzz.GRI");
    for (int c = -1; c <= scene.columns + 1; ++c) scene.ground_material(float(c * 64), float(c * 32));
  });
  return 0;
}
