// The one listener of the 3D sound layer.
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

class Sound3dListener {
 public:
  // Gain 1, placed by the default view (target at the origin, heading 0, pitch 0, distance 100).
  void init();
  // Sends 0 while muted.
  void set_gain(float v);
  void mute(uint8_t flag);
  void set_position(const D3DVECTOR& p);
  void set_velocity(const D3DVECTOR& v);
  void set_orientation(const D3DVECTOR& forward, const D3DVECTOR& up);
  // Places the listener as a camera view would: facing along heading and pitch (radians), standing
  // `distance` back from the target point. Play calls it with distance 0, so the listener stands
  // at the target.
  void set_from_camera(const D3DVECTOR& target, float heading, float pitch, float distance);

  float gain = 0;
  uint8_t muted = 0;
  D3DVECTOR position = {};
  D3DVECTOR velocity = {};
  D3DVECTOR forward = {};
  D3DVECTOR up = {};
};
