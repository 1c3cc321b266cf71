// One of the twelve effect channels of the sound manager.
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

class Sound3dSource;

class SoundChannel {
 public:
  // Stops the source, unqueues its buffers, sound id -1, tag 0.
  void stop();
  int32_t sound_id() const { return id; }
  void set_sound_id(int32_t v) { id = v; }
  int32_t tag() const { return trigger_tag; }
  void set_tag(int32_t v) { trigger_tag = v; }
  const D3DVECTOR& position() const { return recorded_position; }
  void set_position(const D3DVECTOR& p) { recorded_position = p; }

  Sound3dSource* source = nullptr;
  int32_t id = 0;  // -1 after a stop, 0 never used
  int32_t trigger_tag = 0;
  D3DVECTOR recorded_position = {};
  // The sound's own gain, kept so that a change of the effect volume keeps each sound's level.
  float sound_gain = 1.0f;
  // Interface sounds play at the options' volume and keep it when the effect volume changes.
  uint8_t interface_sound = 0;
};
