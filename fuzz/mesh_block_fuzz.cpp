// The tagged mesh block over arbitrary bytes: a block is either refused or read whole; what was read
// writes a block that reads back to the same bytes (textures that cannot be found drop out of the
// first copy), and the read plane survives grouping, conversion and copying.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/file_mem.h"
#include "fuzz/fuzz_support.h"
#include "models/plane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    Plane plane(1, 0);
    bytes::Reader in(data, size);
    if (!plane.read_tagged(in, "FUZZ.PLN", 0)) return;
    std::vector<uint8_t> first, second_copy;
    bytes::Writer out(first);
    plane.write_tagged(out);
    Plane reread(1, 0);
    bytes::Reader back(first.data(), first.size());
    if (!reread.read_tagged(back, "FUZZ.PLN", 0)) std::abort();
    bytes::Writer out2(second_copy);
    reread.write_tagged(out2);
    if (second_copy != first) std::abort();
    FileMem image;
    image.open_memory(data, uint32_t(size), 0, 0);
    Plane second(4, 1);
    if (!second.read_tagged(image, 0)) std::abort();
    Plane copy(1, 0);
    copy.copy_instance(plane, 1);
    copy.add_triangles(1);
    copy.group_by_material(1);
    plane.compute_tangent_space();
    plane.convert_vertex_format(1);
    plane.group_by_material(0);
  });
  return 0;
}
