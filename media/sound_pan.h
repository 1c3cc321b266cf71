// How loud and where a 2D effect sounds: a volume 0..100 and a pan -10000 (left) .. 10000 (right).
#pragma once

#include <cstdint>

class SoundPan {
 public:
  SoundPan(int32_t v, int32_t p) : volume(v), pan(p) {}
  // The attenuation DirectSound takes (hundredths of a decibel, -10000..0).
  int32_t attenuation() const;

  int32_t volume;
  int32_t pan;
};

// Full volume in the centre: the interface kit's button sounds.
extern const SoundPan sound_pan;
