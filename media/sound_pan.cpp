/*
 * Converts a percentage volume to a DirectSound attenuation and defines the shared centred
 * setting.
 */
#include "media/sound_pan.h"

#include "media/audio.h"

const SoundPan sound_pan(100, 0);

int32_t SoundPan::attenuation() const {
  return Audio::to_ds_volume(volume);
}
