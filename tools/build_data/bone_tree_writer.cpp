// The ".AM3" bone tree: u32 entry count, then per bone its index, 50-character name and children.
#include "tools/build_data/anim_writer.h"

namespace build_data {

Bytes write_am3(const AnimDescription& d) {
  ByteWriter w;
  w.u32(uint32_t(d.bones.size()));
  for (size_t b = 0; b < d.bones.size(); ++b) {
    w.u32(uint32_t(b));
    w.fixed(d.bones[b].name, 50, 0, false);
    std::vector<uint32_t> children;
    for (size_t c = 0; c < d.bones.size(); ++c)
      if (d.bones[c].parent == int(b)) children.push_back(uint32_t(c));
    w.u32(uint32_t(children.size()));
    for (uint32_t c : children) w.u32(c);
  }
  return w.bytes;
}

}  // namespace build_data
