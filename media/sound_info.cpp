/*
 * Loads a sound's wave when its buffer is first asked for and keeps the pointer until unload,
 * which lets a later request load it again.
 */
#include "media/sound_info.h"

#include <cstring>

#include "media/sound_3d.h"

SoundInfo::~SoundInfo() {
  release_buffer();
}

void SoundInfo::load() {
  loaded_buffer = sound_3d.create_buffer();
  if (!loaded_buffer) return;
  char upper[256];
  // The name is copied because wave_name answers a shared const buffer; the pack is then searched
  // in capitals.
  std::strncpy(upper, wave_name(), sizeof upper - 1);
  upper[sizeof upper - 1] = 0;
  for (char* p = upper; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  // A missing entry still leaves loaded_buffer set, so buffer() won't retry.
  loaded_buffer->load_from_pack(WAVE_PACK, upper, 1);
}

const char* SoundInfo::format_file_name(std::span<const TxtArg> args) {
  static char shared[256];
  const char* text = txt_vformat(file_name, args);
  std::strncpy(shared, text, sizeof shared - 1);
  shared[sizeof shared - 1] = 0;
  return shared;
}

const char* SoundInfo::wave_name() {
  return format_file_name_with(1);
}

Sound3dBuffer* SoundInfo::buffer() {
  if (!loaded_buffer) load();
  return loaded_buffer;
}

void SoundInfo::unload() {
  sound_3d.free_buffer(loaded_buffer);
  loaded_buffer = nullptr;
}

void SoundInfo::release_buffer() {
  if (loaded_buffer) unload();
}
