/*
 * Turns RIFF WAVE data or raw PCM into the contents of one OpenAL buffer. The pack and file
 * loaders fetch an image and hand it to load_memory, which decodes it, records format, size, rate
 * and loop flag, and uploads the samples. upload does the same for PCM that needs no decoding. The
 * OpenAL name must be in place before either upload path runs, since the data is sent to it.
 */
#include "media/sound_3d_buffer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/file.h"
#include "foundation/mem.h"
#include "foundation/res_pack.h"
#include "foundation/reslx.h"
#include "foundation/resx.h"
#include "media/wave_file.h"
#include "platform/audio/al_api.h"

namespace {

// Only four layouts match; 2 channels of 24 bits, for example, yield `keep`, the format the buffer
// already had.
uint32_t format_for(int32_t channels, int32_t bits, uint32_t keep) {
  if (channels == 1 && bits == 8) return oal::FORMAT_MONO8;
  if (channels == 2 && bits == 8) return oal::FORMAT_STEREO8;
  if (channels == 1 && bits == 16) return oal::FORMAT_MONO16;
  if (channels == 2 && bits == 16) return oal::FORMAT_STEREO16;
  return keep;
}

}  // namespace

void Sound3dBuffer::load_from_pack(const char* pack_path, const char* wave_name, int long_names) {
  std::unique_ptr<ResPack> pack;
  if (long_names) {
    pack = std::make_unique<Reslx>();
  } else {
    pack = std::make_unique<Resx>();
  }
  // The pack stays open until load_memory has finished with the image, and entry 0 means the name
  // was not found.
  pack->open(pack_path, 0, 0);
  const int entry = pack->find(wave_name);
  if (entry) {
    const uint32_t entry_size = pack->size(entry);
    const uint8_t* image = pack->load(entry);
    if (image) {
      char source_name[FILE_NAME_SIZE + 40];
      std::snprintf(source_name, sizeof source_name, "%s in %s", wave_name, pack_path);
      load_memory(image, entry_size, source_name);
    }
  }
  pack->close();
}

int Sound3dBuffer::load_memory(const void* image, size_t image_size, const char* source_name) {
  WaveData wave;
  // read_wave answers null on success and the reason on failure, so a bad wave returns before a
  // field of the buffer has changed.
  if (const char* why = read_wave(static_cast<const uint8_t*>(image), image_size, wave)) {
    warn_bad_wave(source_name, why);
    return 0;
  }
  format = format_for(wave.channels, wave.bits, format);
  size = static_cast<int32_t>(wave.size);
  frequency = static_cast<int32_t>(wave.rate);
  loop = wave.loop;
  oal::buffer_data(name, format, wave.samples, size, frequency);
  file_name[0] = 0;
  loaded = 1;
  return 1;
}

int Sound3dBuffer::load_file(const char* path) {
  File f;
  if (!f.open(path, 0, 0)) {
    warn_bad_wave(path, "the file cannot be opened");
    return 0;
  }
  const int64_t file_size = f.size();
  // A file of exactly 1 << 30 bytes (1073741824) still passes; the bound keeps the size within the
  // 32-bit counts used for reading and uploading.
  if (file_size <= 0 || file_size > (int64_t{1} << 30)) {
    warn_bad_wave(path, "the file size is out of range");
    return 0;
  }
  uint8_t* data = static_cast<uint8_t*>(mem_get(static_cast<size_t>(file_size)));
  int done = 0;
  if (f.read(data, static_cast<uint32_t>(file_size))) {
    done = load_memory(data, static_cast<size_t>(file_size), path);
  } else {
    warn_bad_wave(path, "the file cannot be read");
  }
  mem_del(data);
  f.close();
  // The path is stored last because load_memory clears file_name on success.
  if (done) {
    std::snprintf(file_name, sizeof file_name, "%s", path);
  }
  return done;
}

void Sound3dBuffer::upload(const void* pcm, int32_t bytes, int32_t channels, int32_t rate, int32_t bits) {
  format = format_for(channels, bits, format);
  size = bytes;
  frequency = rate;
  oal::buffer_data(name, format, pcm, bytes, rate);
  file_name[0] = 0;
  loaded = 1;
}
