// One OpenAL buffer of the 3D sound layer, with copies of what was uploaded into it.
#pragma once

#include <cstddef>
#include <cstdint>

class Sound3dBuffer {
 public:
  static constexpr int FILE_NAME_SIZE = 261;

  // Loads the RIFF WAVE entry `wave_name` of the pack `pack_path` (38-byte names when
  // `long_names`, else 13-byte). A missing entry leaves the buffer without data.
  void load_from_pack(const char* pack_path, const char* wave_name, int long_names);
  // Decodes `size` bytes of RIFF WAVE image and uploads them; `source_name` names the image in the
  // warning a bad wave gets (the buffer then stays without data). Answers 1 when loaded.
  int load_memory(const void* image, size_t size, const char* source_name = "");
  // The same from a WAV file on disk; keeps the path as file name.
  int load_file(const char* path);
  // Raw PCM: 1 or 2 channels of 8 or 16 bits (another combination keeps the stored format).
  void upload(const void* pcm, int32_t size, int32_t channels, int32_t frequency, int32_t bits);
  void set_auto_free(uint8_t flag) { auto_free = flag; }

  uint32_t name = 0;  // first field: a pointer to the object is a pointer to its name
  int16_t ref_count = 0;
  uint8_t loaded = 0;
  char file_name[FILE_NAME_SIZE] = {};
  uint32_t format = 0;
  int32_t size = 0;
  int32_t frequency = 0;
  uint8_t loop = 0;
  uint8_t auto_free = 0;
};
