// The 2D wave player (global `audio`): short RIFF WAVE files played once with a volume and a pan,
// at most eight at a time, from the wave bank "RESOURCE\A_WAVE2.RES" (by entry number) or from
// images in memory. It also opens the CD device for the run and keeps the CD line's volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/reslx.h"

namespace ds {
class Voice;
}

// The "data" chunk header within the first bytes of a RIFF WAVE (at most 128 of them, `n` given):
// found by stepping from the chunk after "fmt "; null when it does not start in those bytes.
const uint8_t* find_riff_data(const uint8_t* head, size_t n);

// The CD line volume read at start-up, -1 when it could not be read.
extern int32_t saved_cd_line_volume;

class Audio {
 public:
  static constexpr int SLOTS = 8;
  static constexpr int32_t SCRATCH_SIZE = 0x8000;
  static constexpr int HEAD_SIZE = 128;
  static constexpr const char* BANK = "RESOURCE\\A_WAVE2.RES";

  struct Slot {
    ds::Voice* voice = nullptr;
    int32_t play_id = 0;
    uint32_t start = 0;
    int32_t duration = 0;
  };

  ~Audio();

  int init();
  void deinit();
  // Answers the play id (> 0), 0 when nothing played.
  int32_t play_wave_index(int16_t entry, int32_t attenuation, int32_t pan);
  // `name` names the wave in the warning a damaged one gets.
  int32_t play_wave_memory(const uint8_t* image, size_t size, int32_t attenuation, int32_t pan,
                           const char* name = "a wave in memory");
  // Frees the slots whose wave has ended; answers the free slots.
  int reap_buffers();
  void stop_all();
  // Volume 0..100 as an attenuation in hundredths of a decibel, -10000..0.
  static int32_t to_ds_volume(int32_t volume);

  uint8_t enabled = 0;
  uint8_t ds_present = 0;
  uint8_t cd_open = 0;
  uint8_t* scratch = nullptr;
  int32_t scratch_size = 0;
  Reslx bank;
  Slot slots[SLOTS];
  int32_t id_counter = 0;
  int32_t volume_factor = 100;

 private:
  // Starts a voice for the wave whose first bytes are `head` and whose samples `copy` fills.
  int32_t start_voice(const uint8_t* head, size_t head_size, size_t wave_size, const char* name,
                      int32_t attenuation, int32_t pan, const uint8_t* samples_in_memory);
};

extern Audio audio;
