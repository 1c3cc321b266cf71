// The ".AM3" bone tree over arbitrary bytes: refused with a warning naming the file, or read into
// a tree whose links stay inside it.
#include <cstdint>
#include <cstdlib>

#include "foundation/file_mem.h"
#include "fuzz/fuzz_support.h"
#include "models/bone_name_table.h"
#include "models/bone_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    if (!bone_name_res.loaded) bone_name_res.load_built_in();
    FileMem image;
    image.open_memory(data, uint32_t(size), 1, 0);
    BoneTree tree;
    if (!tree.read(image)) return;
    for (int32_t i = 0; i < tree.count; ++i) {
      const int32_t p = tree.parent(i);
      if (p < -1 || p >= tree.count) std::abort();
    }
  });
  return 0;
}
