// The collision and movement world (global `physis_sys`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and the
// walk-area checks read its attached walk areas and take their visit stamps from it.
#pragma once

#include <cstdint>
#include <vector>

class PathSpace;

// One attached scene walk area: its two path spaces, the scene origin (path-space coordinates are
// relative to it) and the scene's box in world units (minimum x, y, z, then maximum x, y, z).
struct WalkableBlock {
  PathSpace* path_space = nullptr;
  PathSpace* alt_path_space = nullptr;
  int32_t origin_x = 0, origin_y = 0;
  float origin_xf = 0, origin_yf = 0, origin_zf = 0;
  float box[6] = {};
};

class PhysisSys {
 public:
  // Creates the world; its default body parameter starts at 1.0. Attached walk areas are dropped.
  void create() {
    default_param = 1.0f;
    blocks.clear();
  }
  void destroy() { blocks.clear(); }
  // The parameter of bodies that belong to no unit.
  void set_default_param(float value) { default_param = value; }

  // Appends a block unless one with exactly this pair of path spaces is attached already.
  void attach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space, int32_t origin_x,
                          int32_t origin_y, const float box[6]);
  // Removes the last block with exactly this pair.
  void detach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space);
  // The first block that holds the path space (as either of its two), or none.
  const WalkableBlock* block_of(const PathSpace* space) const;

  // A fresh stamp for the walk-area clearance and move checks. The counter is never reset (not even
  // between steps or worlds) and is 64 bits wide, so a polygon's stamp from an earlier check never
  // equals a new one, and no stamp is 0, the mark of a polygon that no check passed.
  uint64_t next_visit_stamp() { return ++visit_counter; }

  float default_param = 0.0f;
  uint64_t visit_counter = 0;
  std::vector<WalkableBlock> blocks;
};

extern PhysisSys physis_sys;
