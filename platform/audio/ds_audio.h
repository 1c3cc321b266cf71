// The DirectSound stand-in of the 2D wave player: one-shot voices with a volume in hundredths of a
// decibel (-10000 silence .. 0 full) and a pan (-10000 left .. 10000 right), played as OpenAL
// sources that stand beside the listener and follow it. The device is the 3D layer's, shared.
#pragma once

#include <cstdint>

namespace ds {

// The wave format of a voice, as a RIFF "fmt " chunk holds it.
struct WaveFormat {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint32_t bytes_per_second = 44100;
  uint16_t block_align = 2;
  uint16_t bits = 16;
};

class Voice;

// Opens the shared sound device; false when there is none.
bool create_device();
void release_device();
// A voice of `size` bytes in `format` (PCM, 1 or 2 channels of 8 or 16 bits); null when refused.
Voice* create_voice(const WaveFormat& format, uint32_t size);
// The voice's whole sample memory, filled by the caller between lock and unlock.
uint8_t* lock(Voice* v);
bool unlock(Voice* v);
void set_volume(Voice* v, int32_t attenuation);
void set_pan(Voice* v, int32_t pan);
bool play(Voice* v);
void stop(Voice* v);
bool is_playing(Voice* v);
void release(Voice* v);
// The gain and the position across (-1 left .. 1 right) a voice plays at.
float gain_of(Voice* v);
float pan_position_of(Voice* v);

}  // namespace ds
