// The mesh files ".SMO" and ".AM1" over arbitrary bytes, read both ways: a file is refused or read
// whole; a static mesh that was read writes a version 50 file that reads back and writes the same
// bytes again; a skinned mesh deforms within its vertices and Frames.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/file_mem.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "models/plane.h"
#include "models/skin.h"

namespace {

// The version 50 image; empty when the plane has no vertex array to write.
std::vector<uint8_t> written(Plane& p) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  if (!p.write_v50(w)) out.clear();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool math = v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./");
  if (!math) std::abort();
  fuzz_guard([&] {
    FileMem image;
    image.open_memory(data, uint32_t(size), 0, 0);
    Plane plane(1, 0);
    if (plane.read(image, 0)) {
      const std::vector<uint8_t> first = written(plane);
      if (first.empty()) return;
      FileMem again;
      again.open_memory(first.data(), uint32_t(first.size()), 0, 0);
      Plane reread(1, 0);
      if (!reread.read(again, 0)) std::abort();
      // A mesh without triangles writes no vertices, and what reads back has no array to write.
      const std::vector<uint8_t> second = written(reread);
      if (reread.triangle_count > 0 && second != first) std::abort();
      plane.group_by_material(1);
    }
    FileMem skinned_image;
    skinned_image.open_memory(data, uint32_t(size), 0, 0);
    Plane skinned(1, 0);
    Skin skin;
    if (skinned.read_skinned(skinned_image, skin, 0, 0)) {
      if (skin.count > skinned.vertex_count || skin.bone_count() > skinned.frame_count) std::abort();
      skin.deform(skinned);
    }
  });
  return 0;
}
