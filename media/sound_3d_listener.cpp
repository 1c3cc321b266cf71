/*
 * Keeps the listener's state and passes each change on to OpenAL. The stored gain is the wanted
 * one, whatever the mute flag makes audible, so unmuting needs no value from the caller.
 */
#include "media/sound_3d_listener.h"

#include <cmath>

#include "platform/audio/al_api.h"

void Sound3dListener::init() {
  set_gain(1.0f);
  set_from_camera(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f, 100.0f);
}

void Sound3dListener::set_gain(float v) {
  gain = v;
  oal::listener_gain(muted ? 0.0f : v);
}

void Sound3dListener::mute(uint8_t flag) {
  muted = flag;
  oal::listener_gain(flag ? 0.0f : gain);
}

void Sound3dListener::set_position(const D3DVECTOR& p) {
  position = p;
  oal::listener_vector(oal::ListenerVector::position, p.x, p.y, p.z);
}

void Sound3dListener::set_velocity(const D3DVECTOR& v) {
  velocity = v;
  oal::listener_vector(oal::ListenerVector::velocity, v.x, v.y, v.z);
}

void Sound3dListener::set_orientation(const D3DVECTOR& f, const D3DVECTOR& u) {
  forward = f;
  up = u;
  const float six[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
  oal::listener_orientation(six);
}

// Builds perpendicular forward and up vectors with z as height; positive pitch looks down. Heading
// 0, pitch 0 and distance 100 from the origin give forward (1, 0, 0), up (0, 0, 1) and position
// (-100, 0, 0).
void Sound3dListener::set_from_camera(const D3DVECTOR& target, float heading, float pitch, float distance) {
  const float ch = std::cos(heading), sh = std::sin(heading);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const D3DVECTOR f{cp * ch, cp * sh, -sp};
  const D3DVECTOR u{sp * ch, sp * sh, cp};
  set_orientation(f, u);
  set_position(D3DVECTOR{target.x - distance * f.x, target.y - distance * f.y, target.z - distance * f.z});
}
