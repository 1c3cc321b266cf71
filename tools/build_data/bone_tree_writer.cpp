// The ".AM3" bone tree: u32 entry count, then per bone its index, 50-character name and children;
// for animations and for the skeletons beside skinned models.
#include "tools/build_data/anim_writer.h"

namespace build_data {

Bytes write_am3(const std::vector<std::string>& names, const std::vector<int>& parents) {
  ByteWriter w;
  w.u32(uint32_t(names.size()));
  for (size_t b = 0; b < names.size(); ++b) {
    w.u32(uint32_t(b));
    w.fixed(names[b], 50, 0, false);
    std::vector<uint32_t> children;
    for (size_t c = 0; c < parents.size(); ++c)
      if (parents[c] == int(b)) children.push_back(uint32_t(c));
    w.u32(uint32_t(children.size()));
    for (uint32_t c : children) w.u32(c);
  }
  return w.bytes;
}

Bytes write_am3(const AnimDescription& d) {
  std::vector<std::string> names;
  std::vector<int> parents;
  for (const AnimBoneDesc& b : d.bones) {
    names.push_back(b.name);
    parents.push_back(b.parent);
  }
  return write_am3(names, parents);
}

}  // namespace build_data
