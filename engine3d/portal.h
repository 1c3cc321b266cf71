// A quadrilateral opening between two scene sectors. With a camera in portal mode the scene floods
// from the sector holding the view target through the portals it can see, and each reached sector
// gets clip planes narrowed to the portal chain it is seen through.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Camera;
class SceneSector;

class Portal {
 public:
  Portal() = default;
  ~Portal();
  Portal(const Portal&) = delete;
  Portal& operator=(const Portal&) = delete;

  // The quad a, b, c, d; b and c are swapped when the quad folds over between them.
  void set_corners(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c, const D3DVECTOR& d);
  // Adds the portal to both sectors; A is the sector whose box centre lies on the plane's
  // non-negative side. False when either sector is null.
  bool link(SceneSector* x, uint8_t enter_x, SceneSector* y, uint8_t enter_y);
  // B for A, A for B, null for any other sector.
  SceneSector* other_sector(const SceneSector* s) const;
  // Seen from sector `from`: on the right side of the plane and in view beyond the near plane.
  bool is_visible(const SceneSector* from, Camera& camera) const;
  // False when the portal box lies entirely behind one of the planes.
  bool in_front(const D3DXPLANE* planes, int count) const;
  // The planes of the view through this portal from sector s, narrowed by the input planes.
  bool clip_view(const SceneSector* s, Camera& camera, const D3DXPLANE* planes_in, int count_in,
                 D3DXPLANE* planes_out, int& count_out) const;
  // Sets up a camera that looks through the portal from sector `from`.
  bool setup_camera(const SceneSector* from, Camera& camera, Camera& portal_camera) const;
  // The near sector of an open portal (A for direction 1, B for 0) and the far one.
  SceneSector* near_sector() const { return direction ? sector_a : sector_b; }
  SceneSector* far_sector() const { return direction ? sector_b : sector_a; }

  D3DVECTOR corners[4] = {};
  D3DXPLANE plane = {};
  BBox box;
  SceneSector* sector_a = nullptr;
  SceneSector* sector_b = nullptr;
  uint8_t enter_a = 0, enter_b = 0;
  uint8_t processed = 0;
  uint8_t open = 0;
  int32_t direction = 0;  // 1 opened from A towards B, 0 from B towards A
};
