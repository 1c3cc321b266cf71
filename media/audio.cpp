/*
 * Plays short RIFF WAVE sounds through a fixed set of voice slots and keeps the CD device open
 * between init() and deinit(). A play call passes the first bytes of the wave to start_voice(),
 * which finds the samples, takes a slot, fills a voice and starts it. The samples come from the
 * caller's image or from the bank file, whose read position must then stand right behind the head
 * already read. A slot becomes free again through reap_buffers(), stop_all() or a later play that
 * finds its sound over.
 */
#include "media/audio.h"

#include <cstdio>
#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "media/wave_file.h"
#include "platform/audio/cd_audio.h"
#include "platform/audio/ds_audio.h"

Audio audio;
int32_t saved_cd_line_volume = -1;

// The size of the format chunk stands at byte 16 and its body starts at byte 20, so a 16-byte body
// puts the first step of the walk at 20 + 16 = 36.
const uint8_t* find_riff_data(const uint8_t* head, size_t n) {
  if (!head || n < 24) return nullptr;
  if (n > Audio::HEAD_SIZE) n = Audio::HEAD_SIZE;
  size_t pos = 20 + static_cast<size_t>(bytes::get_u32(head + 16));
  // Each chunk header must lie within the bytes at hand.
  while (pos + 8 <= n) {
    if (std::memcmp(head + pos, "data", 4) == 0) return head + pos;
    pos += static_cast<size_t>(bytes::get_u32(head + pos + 4)) + 8;
  }
  return nullptr;
}

Audio::~Audio() {
  deinit();
}

// The scale is linear: 100 gives 0, 75 gives -2500 and 0 gives -10000. Values beyond either end
// are clamped, and the 64-bit product cannot overflow.
int32_t Audio::to_ds_volume(int32_t volume) {
  int64_t a = int64_t{volume} * 100 - 10000;
  if (a < -10000) a = -10000;
  if (a > 0) a = 0;
  return static_cast<int32_t>(a);
}

// The answer is 1 even when neither device opened; `enabled`, `ds_present` and `cd_open` tell what
// is there.
int Audio::init() {
  enabled = ds_present = cd_open = 0;
  for (Slot& s : slots) s = Slot{};
  volume_factor = 100;
  ds_present = ds::create_device() ? 1 : 0;
  if (ds_present) {
    // Without its bank the player still plays waves from memory.
    if (Misc::file_exists(BANK)) bank.open(BANK, 0, 0);
    scratch = static_cast<uint8_t*>(mem_get(SCRATCH_SIZE));
    scratch_size = SCRATCH_SIZE;
  }
  cd_open = cd::open() ? 1 : 0;
  int32_t v = -1;
  saved_cd_line_volume = cd::read_line_volume(&v) ? v : -1;
  enabled = ds_present || cd_open ? 1 : 0;
  return 1;
}

void Audio::deinit() {
  if (!enabled) return;
  enabled = 0;
  // The line volume has to be written before the CD is closed, and stop_all() needs ds_present
  // still set to release the voices ahead of the device.
  if (saved_cd_line_volume != -1 && cd_open) cd::write_line_volume(saved_cd_line_volume);
  stop_all();
  if (scratch) mem_del(scratch);
  scratch = nullptr;
  scratch_size = 0;
  bank.close();
  if (ds_present) ds::release_device();
  ds_present = 0;
  if (cd_open) cd::close();
  cd_open = 0;
}

int32_t Audio::start_voice(const uint8_t* head, size_t head_size, size_t wave_size, const char* name,
                           int32_t attenuation, int32_t pan, const uint8_t* image) {
  const uint8_t* data = find_riff_data(head, head_size);
  if (!data) return 0;
  const size_t data_at = static_cast<size_t>(data - head);
  const uint32_t length = bytes::get_u32(data + 4);
  // Testing the length first keeps wave_size - length from wrapping below zero, so a huge length
  // in the header is refused too.
  if (length > wave_size || data_at + 8 > wave_size - length) {
    warn_bad_wave(name, "its \"data\" chunk runs past the end of the file");
    return 0;
  }
  // At least 24 bytes are present here, since find_riff_data() answers null for fewer.
  bytes::Reader fmt(head + 20, head_size - 20);
  ds::WaveFormat f;
  f.format_tag = fmt.u16();
  f.channels = fmt.u16();
  f.samples_per_second = fmt.u32();
  f.bytes_per_second = fmt.u32();
  f.block_align = fmt.u16();
  f.bits = fmt.u16();
  // Choose a slot: an empty one, or one whose wave has had its time and stopped.
  const uint32_t now = Misc::now_ms();
  int chosen = -1;
  for (int i = 0; i < SLOTS && chosen < 0; ++i) {
    if (!slots[i].voice ||
        (static_cast<int32_t>(now - slots[i].start) > slots[i].duration && !ds::is_playing(slots[i].voice)))
      chosen = i;
  }
  if (chosen < 0) return 0;
  Slot& slot = slots[chosen];
  ds::release(slot.voice);
  slot = Slot{};
  ds::Voice* v = ds::create_voice(f, length);
  if (!v) {
    warn_bad_wave(name, "its format cannot be played");
    return 0;
  }
  // The slot owns the voice from here on, so the early returns below leave it where a later play,
  // reap_buffers() or stop_all() releases it.
  slot.voice = v;
  slot.start = now;
  uint8_t* dst = ds::lock(v);
  if (image) {
    std::memcpy(dst, image + data_at + 8, length);
  } else {
    // This is the way from the file position, just behind the head, to the first sample. With a
    // 128-byte head and the chunk at 36, the samples start at 44 and skip is -84: up to 84 bytes
    // come from the head and the rest from the file.
    const int64_t skip = static_cast<int64_t>(data_at + 8) - static_cast<int64_t>(head_size);
    if (skip > 0) bank.file.seek(skip, 1);
    if (skip < 0) {
      const size_t have = static_cast<size_t>(-skip) < length ? static_cast<size_t>(-skip) : length;
      std::memcpy(dst, head + data_at + 8, have);
      if (length > have && !bank.file.read(dst + have, length - have)) return 0;
    } else if (!bank.file.read(dst, length)) {
      return 0;
    }
  }
  if (!ds::unlock(v)) return 0;
  ds::set_volume(v, attenuation);
  ds::set_pan(v, pan);
  if (!ds::play(v)) return 0;
  slot.start = Misc::now_ms();
  if (f.bytes_per_second) {
    // 22050 bytes at 22050 bytes per second give 1000 + 1 = 1001 ms.
    slot.duration = mul_div(static_cast<int32_t>(length), 1000, static_cast<int32_t>(f.bytes_per_second)) + 1;
  } else if (f.bits) {
    slot.duration =
        static_cast<int32_t>(int64_t{length} * 1000 / (int64_t{f.bits} * f.samples_per_second / 8)) + 1;
  }
  // Ids start again at 1 after the largest value, so 0 keeps its meaning of nothing played.
  id_counter = id_counter == 2147483647 ? 1 : id_counter + 1;
  slot.play_id = id_counter;
  return slot.play_id;
}

int32_t Audio::play_wave_index(int16_t entry, int32_t attenuation, int32_t pan) {
  if (!ds_present || !bank.is_open() || !scratch) return 0;
  uint32_t size = 0;
  if (!bank.seek_entry(entry, size)) return 0;
  const size_t head = size < HEAD_SIZE ? size : HEAD_SIZE;
  std::memset(scratch, 0, HEAD_SIZE);
  if (!bank.file.read(scratch, head)) return 0;
  char name[64];
  const ResPackEntry* e = bank.entry(entry);
  std::snprintf(name, sizeof name, "%s in %s", e ? e->name : "?", BANK);
  return start_voice(scratch, head, size, name, attenuation, pan, nullptr);
}

int32_t Audio::play_wave_memory(const uint8_t* image, size_t size, int32_t attenuation, int32_t pan,
                                const char* name) {
  if (!ds_present || !image) return 0;
  // Passing the image as the last argument makes start_voice() copy from it and leave the bank
  // file alone.
  return start_voice(image, size < HEAD_SIZE ? size : HEAD_SIZE, size, name, attenuation, pan, image);
}

int Audio::reap_buffers() {
  const uint32_t now = Misc::now_ms();
  int free_slots = 0;
  for (Slot& s : slots) {
    if (s.voice && static_cast<int32_t>(now - s.start) > s.duration && !ds::is_playing(s.voice)) {
      ds::release(s.voice);
      s = Slot{};
    }
    if (!s.voice) ++free_slots;
  }
  return free_slots;
}

void Audio::stop_all() {
  if (!ds_present) return;
  for (Slot& s : slots) {
    if (!s.voice) continue;
    ds::stop(s.voice);
    ds::release(s.voice);
    s = Slot{};
  }
}
