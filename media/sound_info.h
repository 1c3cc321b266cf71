// One sound of the sound table (or a dialog voice): its name, its wave file pattern, its playback
// settings and the buffer its wave is loaded into on first use.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/text_format.h"

class Sound3dBuffer;

class SoundInfo {
 public:
  static constexpr int NAME_SIZE = 48;
  static constexpr const char* WAVE_PACK = "RESOURCE\\WAVE.RES";

  SoundInfo() = default;
  SoundInfo(const SoundInfo&) = default;
  SoundInfo& operator=(const SoundInfo&) = default;
  virtual ~SoundInfo();

  // Slot 1: creates the buffer and loads the wave (from "RESOURCE\WAVE.RES" for table sounds).
  virtual void load();
  // Slot 2: the file-name pattern formatted with `args` (each argument checked against its
  // directive), in a shared buffer valid until the next call.
  virtual const char* format_file_name(std::span<const TxtArg> args);
  // Slot 3: the pattern formatted with the number 1.
  virtual const char* wave_name();

  template <class... A>
  const char* format_file_name_with(const A&... args) {
    const std::array<TxtArg, sizeof...(A)> list{TxtArg(args)...};
    return format_file_name(list);
  }

  // Run after an entry has been filled.
  void on_create() {}
  // The entry's buffer, loaded on first use; null when none can be made.
  Sound3dBuffer* buffer();
  void unload();
  void release_buffer();
  uint8_t loops() const { return flags & 3; }

  int16_t sound_id = 0;
  char name[NAME_SIZE + 1] = {};
  char file_name[NAME_SIZE + 1] = {};
  uint8_t variants = 0;
  float gain = 0;
  float value_104 = 0;
  float value_109 = 0;
  float reference_distance = 0;
  float max_distance = 0;
  float rolloff = 0;
  int32_t repeat_delay = 0;
  uint8_t flags = 0;  // bits 0-1 loop, bits 2-3 the second flag
  int16_t value_144 = 0;
  int16_t value_149 = 0;
  uint8_t controlled_unit = 0;
  Sound3dBuffer* loaded_buffer = nullptr;
  // Times the sound manager started it on a channel (a started sound may end before anyone looks).
  uint32_t starts = 0;
};
