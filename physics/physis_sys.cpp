#include "physics/physis_sys.h"

#include <cstddef>

PhysisSys physis_sys;

void PhysisSys::attach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space, int32_t origin_x,
                                   int32_t origin_y, const float box[6]) {
  for (const WalkableBlock& b : blocks) {
    if (b.path_space == path_space && b.alt_path_space == alt_path_space) return;
  }
  WalkableBlock b;
  b.path_space = path_space;
  b.alt_path_space = alt_path_space;
  b.origin_x = origin_x;
  b.origin_y = origin_y;
  b.origin_xf = float(origin_x);
  b.origin_yf = float(origin_y);
  for (int i = 0; i < 6; ++i) b.box[i] = box[i];
  blocks.push_back(b);
}

void PhysisSys::detach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space) {
  for (std::size_t i = blocks.size(); i-- > 0;) {
    if (blocks[i].path_space == path_space && blocks[i].alt_path_space == alt_path_space) {
      blocks.erase(blocks.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

const WalkableBlock* PhysisSys::block_of(const PathSpace* space) const {
  for (const WalkableBlock& b : blocks) {
    if (b.path_space == space || b.alt_path_space == space) return &b;
  }
  return nullptr;
}
