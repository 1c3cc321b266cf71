/*
 * Reads light sets, their scattering values and the day keys from text files, and packs sets and
 * blends into fixed byte records and back. The text readers go strictly by order: a label is
 * skipped, not matched, and the value after it is taken, so the sequence of calls is the file
 * format. Scattering values are filled into sets that were read before. The record writers and
 * readers share one layout and must change together.
 */
#include "world/light_set.h"

#include <cmath>
#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "world/map_text.h"

namespace {

constexpr float DEGREE = 0.017453292519943295f;
constexpr int LINE_SIZE = 63;
constexpr size_t ENTRY_SIZE = 26;
// Entries follow the 64 name bytes and the 2 count bytes. Each takes 2 + 6 * 4 = 26 bytes, so nine
// end at 66 + 234 = 300, where the scattering block starts.
constexpr size_t ENTRIES_AT = 66;
constexpr size_t SCATTER_AT = 300;

// A whole number word after its label; the word reader's number rules. A value outside the int
// range refuses the file.
int label_int(FileTxt& text, const char* file_name) {
  const char* label = text.get_word();
  const std::string what = label ? label : "the value";
  return map_text::checked_int(text.get_float(), file_name, what.c_str());
}

float label_float(FileTxt& text) {
  text.get_word();
  return text.get_float();
}

std::string label_line(FileTxt& text) {
  text.get_word();
  char line[LINE_SIZE + 1];
  text.get_line(line, LINE_SIZE);
  return line;
}

void write_scatter(const ScatterParams& s, uint8_t* out) {
  // A raw copy of the struct: it has the 96 bytes from 300 to 396, and a larger ScatterParams
  // would run into the blend's own fields.
  std::memcpy(out, &s, sizeof s);
}

}  // namespace

// The constructor relies on this, since name and count have no initialisers of their own.
void LightSet::clear() {
  std::memset(name, 0, sizeof name);
  count = 0;
  for (LightSetEntry& e : lights) e = LightSetEntry();
  std::memset(static_cast<void*>(&scatter), 0, sizeof scatter);
}

std::string LightSet::name_text() const {
  return std::string(name, strnlen(name, NAME_SIZE));
}

void LightSet::set_name(const std::string& text) {
  // Zeroing first pads a short name and clears what a longer one left behind.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), text.size() < size_t(NAME_SIZE) ? text.size() : size_t(NAME_SIZE));
}

void LightBlend::clear(bool keep_share) {
  const float kept = share;
  rates.clear();
  minutes_left = 0.0f;
  share = keep_share ? kept : 0.0f;
}

// `out` must have room for 396 bytes. All nine entries are written whatever the count, so the
// record size never varies.
void write_light_set(const LightSet& set, uint8_t* out) {
  std::memset(out, 0, LightSet::RECORD_SIZE);
  std::memcpy(out, set.name, LightSet::NAME_SIZE);
  bytes::put_u16(out + 64, static_cast<uint16_t>(set.count));
  for (int i = 0; i < LightSet::MAX_LIGHTS; ++i) {
    const LightSetEntry& e = set.lights[i];
    uint8_t* p = out + ENTRIES_AT + ENTRY_SIZE * size_t(i);
    p[0] = e.type;
    p[1] = e.enabled;
    // Pitch comes before heading here, while the text file gives heading first.
    const float values[6] = {e.red, e.green, e.blue, e.alpha, e.pitch, e.heading};
    for (int k = 0; k < 6; ++k) bytes::put_f32(p + 2 + 4 * k, values[k]);
  }
  write_scatter(set.scatter, out + SCATTER_AT);
}

void write_light_blend(const LightBlend& blend, uint8_t* out) {
  write_light_set(blend.rates, out);
  bytes::put_f32(out + 396, blend.minutes_left);
  bytes::put_f32(out + 400, blend.share);
}

bool read_light_set(const uint8_t* in, LightSet& set) {
  const int16_t count = bytes::get_i16(in + 64);
  // Checked before anything is stored, so a refused record leaves the set untouched, and a blend
  // as well.
  if (count < 0 || count > LightSet::MAX_LIGHTS) return false;
  std::memcpy(set.name, in, LightSet::NAME_SIZE);
  set.count = count;
  for (int i = 0; i < LightSet::MAX_LIGHTS; ++i) {
    LightSetEntry& e = set.lights[i];
    const uint8_t* p = in + ENTRIES_AT + ENTRY_SIZE * size_t(i);
    e.type = p[0];
    e.enabled = p[1];
    float* values[6] = {&e.red, &e.green, &e.blue, &e.alpha, &e.pitch, &e.heading};
    for (int k = 0; k < 6; ++k) *values[k] = bytes::get_f32(p + 2 + 4 * k);
  }
  std::memcpy(static_cast<void*>(&set.scatter), in + SCATTER_AT, sizeof set.scatter);
  return true;
}

bool read_light_blend(const uint8_t* in, LightBlend& blend) {
  if (!read_light_set(in, blend.rates)) return false;
  blend.minutes_left = bytes::get_f32(in + 396);
  blend.share = bytes::get_f32(in + 400);
  return true;
}

std::vector<LightSet> read_light_sets(const char* file_name, bool full_entries, int* lights_per_set) {
  FileTxt text(file_name);
  const int per_set = label_int(text, file_name);
  const int set_count = label_int(text, file_name);
  // The records hold nine lights; a larger count would write past them.
  if (per_set < 0 || per_set > LightSet::MAX_LIGHTS)
    error_reporter.fatal("%s: %d lights per set (0 to %d)", file_name, per_set, LightSet::MAX_LIGHTS);
  // Tested before the vector is sized, as a negative count would turn into a huge size_t.
  if (set_count < 0 || set_count > 4096)
    error_reporter.fatal("%s: bad light set count %d", file_name, set_count);
  std::vector<LightSet> sets(static_cast<size_t>(set_count));
  for (LightSet& set : sets) {
    // The count includes disabled lights, which keep their place in the array.
    set.count = static_cast<int16_t>(per_set);
    for (int i = 0; i < per_set; ++i) {
      LightSetEntry& e = set.lights[i];
      const int enabled = label_int(text, file_name);
      // In the short form a disabled light has nothing after its flag, so reading on would take
      // the next light's values. Its entry stays zero.
      if (!full_entries && enabled == 0) continue;
      e.enabled = enabled != 0;
      // Each light read carries the set's name and the last one wins; a set with no light read
      // keeps an empty name.
      set.set_name(label_line(text));
      e.type = static_cast<uint8_t>(label_int(text, file_name));
      e.red = static_cast<float>(label_int(text, file_name));
      e.green = static_cast<float>(label_int(text, file_name));
      e.blue = static_cast<float>(label_int(text, file_name));
      e.alpha = static_cast<float>(label_int(text, file_name));
      // Degrees become radians: 90 is stored as about 1.571.
      e.heading = label_float(text) * DEGREE;
      e.pitch = label_float(text) * DEGREE;
    }
    // Reaching the end is normal after the last set, and with no lights per set nothing is read at
    // all, so neither case is an error.
    if (text.is_eof() && &set != &sets.back() && per_set > 0)
      error_reporter.fatal("%s: the file ends before its %d light sets", file_name, set_count);
  }
  if (lights_per_set) *lights_per_set = per_set;
  return sets;
}

void read_scatter_file(const char* file_name, std::vector<LightSet>& sets) {
  FileTxt text(file_name);
  for (LightSet& set : sets) {
    // The name line is read only to move past it. Blocks are matched to sets by position, so
    // `sets` must still be in file order.
    label_line(text);
    ScatterParams& s = set.scatter;
    s.reset();
    s.rayleigh_multiplier = label_float(text);
    s.mie_multiplier = label_float(text);
    s.inscattering_multiplier = label_float(text);
    s.hg_g = label_float(text);
    s.distance_modifier = label_float(text);
    for (float& c : s.sun_colour) c = label_float(text);
    for (float& d : s.sun_direction) d = label_float(text);
    // The intensity is not in the file; each set gets the same value.
    s.sun_intensity = 100.0f;
    const float len =
        std::sqrt(s.sun_direction[0] * s.sun_direction[0] + s.sun_direction[1] * s.sun_direction[1] +
                  s.sun_direction[2] * s.sun_direction[2]);
    // The direction is scaled to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A
    // zero direction is left alone to avoid dividing by zero.
    if (len > 0.0f)
      for (float& d : s.sun_direction) d /= len;
  }
}

DayFile read_day_file(const char* file_name) {
  FileTxt text(file_name);
  DayFile day;
  const int key_count = label_int(text, file_name);
  if (key_count < 0 || key_count > 4096)
    error_reporter.fatal("%s: bad day key count %d", file_name, key_count);
  day.rain_chance = label_float(text);
  // Strengths are percentages, so 50 becomes 0.5, while the chances are kept as read.
  day.rain_strength = label_float(text) / 100.0f;
  day.snow_chance = label_float(text);
  day.snow_strength = label_float(text) / 100.0f;
  day.sky_model = label_line(text);
  day.cloud_texture_1 = label_line(text);
  day.cloud_texture_2 = label_line(text);
  for (int i = 0; i < key_count; ++i) {
    DayKey key;
    std::string name = label_line(text);
    key.start = label_float(text);
    key.duration = label_float(text);
    // `key.set` is still 0 here; the name is stored beside the key so that the set can be looked
    // up later.
    day.keys.emplace_back(std::move(name), key);
  }
  return day;
}
