// The ".cm" reader: keywords at the top level, label-value pairs inside a track.
#include "world/camera_track_array.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

namespace {

// The fewest bytes a declared track takes in a file: its keyword.
constexpr uint32_t MIN_TRACK_BYTES = 17;

int64_t read_int(FileTxt& text) {
  // At the end of the text there is no word, and the value reads as 0, as does a word that does
  // not begin with a number.
  const char* w = text.get_word(1);
  return w ? std::strtoll(w, nullptr, 10) : 0;
}

int16_t read_i16(FileTxt& text) {
  // Clamped rather than cut to 16 bits: 40000 becomes 32767, where a plain cast would turn it
  // negative.
  return static_cast<int16_t>(std::clamp<int64_t>(read_int(text), INT16_MIN, INT16_MAX));
}

int32_t read_i32(FileTxt& text) {
  return static_cast<int32_t>(std::clamp<int64_t>(read_int(text), INT32_MIN, INT32_MAX));
}

// A label, then its value.
float labelled_float(FileTxt& text) {
  // The label is thrown away unchecked, so values are recognised by their order alone; the calls
  // in `parse_track` must follow the file's order exactly.
  text.get_word(1);
  return text.get_float();
}

void skip_words(FileTxt& text, int n) {
  for (int i = 0; i < n; ++i) text.get_word(1);
}

// A name line: the rest of the line (or the next one when nothing is left), less its last
// character, kept to the field's 32 characters.
void read_name(FileTxt& text, char (&field)[CameraTrack::NAME_SIZE]) {
  char line[65];
  text.get_line(line, 64);
  const size_t n = std::strlen(line);
  // An empty line has no last character, and the index would fall before the buffer.
  if (n > 0) line[n - 1] = 0;
  std::snprintf(field, sizeof field, "%.32s", line);
}

}  // namespace

void CameraTrack::compute_tangent(float out[3], const float previous[3], const float point[3],
                                  const float next[3], float bias) {
  // With bias 0 this is half the way from the previous to the next point: 0, 2 and 10 give 4 + 1 =
  // 5. A bias of 1 uses only the incoming side and gives 2.
  for (int i = 0; i < 3; ++i)
    out[i] = (next[i] - point[i]) * (1 - bias) / 2 + (point[i] - previous[i]) * (1 + bias) / 2;
}

bool CameraTrack::box_contains(const float point[3]) const {
  // The faces belong to the box, so a point exactly on one is inside.
  for (int i = 0; i < 3; ++i)
    if (point[i] < box_min[i] || point[i] > box_max[i]) return false;
  return true;
}

void CameraTrack::compute_curve() {
  // The count is a public field that may be changed from outside, so it is held to the size of the
  // key array.
  const int n = std::clamp(key_count, 0, MAX_KEYS);
  double length = 0;
  for (int i = 0; i < n; ++i) {
    // The first and last key stand in for their missing neighbour, which leaves them half the
    // difference to the one they have. A single key gets a zero tangent.
    const CameraKey& previous = keys[i > 0 ? i - 1 : i];
    const CameraKey& next = keys[i + 1 < n ? i + 1 : i];
    CameraKey& k = keys[i];
    const float p[3] = {previous.x, previous.y, previous.z};
    const float q[3] = {k.x, k.y, k.z};
    const float r[3] = {next.x, next.y, next.z};
    float t[3];
    compute_tangent(t, p, q, r, 0);
    k.tangent_x = t[0];
    k.tangent_y = t[1];
    k.tangent_z = t[2];
    if (i > 0)
      length += std::sqrt(double(q[0] - p[0]) * (q[0] - p[0]) + double(q[1] - p[1]) * (q[1] - p[1]) +
                          double(q[2] - p[2]) * (q[2] - p[2]));
  }
  // Fewer than two keys, or keys all in one point, make no rail: the step would divide by zero.
  step = 0;
  // Between n keys lie n - 1 spans of one parameter unit each, and the length is the sum of the
  // straight distances between them. Five keys over 40 units give 0.05 * 4 / 40 = 0.005.
  if (n >= 2 && length > 0 && std::isfinite(length)) step = static_cast<float>(0.05 * (n - 1) / length);
}

void CameraTrackArray::load(const char* file_name, float origin_x, float origin_y) {
  FileTxt text(file_name);
  parse(text, file_name, origin_x, origin_y);
  // Set even when parsing stopped early, so that `deinit` releases whatever was read.
  loaded_ = 1;
}

void CameraTrackArray::load_text(const void* data, uint32_t size, const char* file_name, float origin_x,
                                 float origin_y) {
  FileTxt text(data, size);
  parse(text, file_name, origin_x, origin_y);
  loaded_ = 1;
}

void CameraTrackArray::release_tracks() {
  for (int32_t i = 0; i < count_; ++i) tracks_[size_t(i)].release();
}

void CameraTrackArray::deinit() {
  // A second call finds the flag cleared and does nothing, so the destructor may follow an
  // explicit `deinit`.
  if (!loaded_) return;
  release_tracks();
  tracks_.reset();
  count_ = 0;
  loaded_ = 0;
}

bool CameraTrackArray::parse_header(FileTxt& text, const char* file_name, uint32_t text_size) {
  skip_words(text, 2);
  int64_t count = read_int(text);
  skip_words(text, 1);
  // Ends the parsing altogether; the array held so far is not replaced.
  if (count <= 0) return false;
  // A count the text cannot hold would only make empty records.
  const int64_t fits = std::min<int64_t>(MAX_TRACKS, text_size / MIN_TRACK_BYTES + 1);
  if (count > fits) {
    error_reporter.note("Camera tracks %s: %lld tracks declared, %lld kept", file_name,
                        static_cast<long long>(count), static_cast<long long>(fits));
    count = fits;
  }
  release_tracks();
  count_ = static_cast<int32_t>(count);
  tracks_ = std::make_unique<CameraTrack[]>(size_t(count_));
  return true;
}

void CameraTrackArray::parse(FileTxt& text, const char* file_name, float origin_x, float origin_y) {
  bool declared = false;
  int32_t next = 0;
  while (const char* w = text.get_word(1)) {
    if (Misc::equal_nocase(w, "CreateCameraTrackArray")) {
      // A further header in the same text replaces the array and starts filling it from the first
      // record again.
      if (!parse_header(text, file_name, text.text_size)) return;
      declared = true;
      next = 0;
      continue;
    }
    const bool region = Misc::equal_nocase(w, "CreateCameraTrack");
    if (!region && !Misc::equal_nocase(w, "CreateCameraAnimatedTrack")) continue;
    // The flag belongs to this call, so tracks left from an earlier load are not overwritten by a
    // text without a header.
    if (!declared) return;
    if (next >= count_) {
      // Read it into a spare record so that the words after it are not taken for keywords.
      CameraTrack spare;
      parse_track(text, spare, !region, file_name, origin_x, origin_y);
      error_reporter.note("Camera tracks %s: the track %s is beyond the declared count of %d; left out",
                          file_name, spare.animated ? spare.second_name : spare.name, count_);
      continue;
    }
    CameraTrack& t = tracks_[size_t(next)];
    // Increments after the record was chosen, which makes the stored number 1-based, as `track`
    // and `find` count.
    t.number = static_cast<int16_t>(++next);
    parse_track(text, t, !region, file_name, origin_x, origin_y);
  }
}

void CameraTrackArray::parse_track(FileTxt& text, CameraTrack& t, bool animated, const char* file_name,
                                   float origin_x, float origin_y) {
  t.animated = animated ? 1 : 0;
  skip_words(text, 2);
  read_name(text, t.name);
  if (animated) {
    skip_words(text, 1);
    read_name(text, t.second_name);
  } else {
    for (int i = 0; i < 3; ++i) t.box_min[i] = labelled_float(text);
    for (int i = 0; i < 3; ++i) t.box_max[i] = labelled_float(text);
    text.get_word(1);
    t.rail_distance = read_i16(text);
    t.heading = labelled_float(text);
    t.pitch = labelled_float(text);
    // The order of this list is the order of the values in the file.
    int16_t* flags[] = {&t.angles_from_keys, &t.pitch_sign, &t.look_heading, &t.look_pitch};
    for (int16_t* f : flags) {
      text.get_word(1);
      *f = read_i16(text);
    }
    // The box moves by the same origin as the keys below, so the two stay aligned; heights are not
    // shifted.
    t.box_min[0] += origin_x;
    t.box_min[1] += origin_y;
    t.box_max[0] += origin_x;
    t.box_max[1] += origin_y;
  }
  text.get_word(1);
  const int64_t declared = std::max<int64_t>(read_i32(text), 0);
  if (declared > CameraTrack::MAX_KEYS)
    error_reporter.note("Camera tracks %s: the track %s has %lld keys; the keys beyond %d are left out",
                        file_name, animated ? t.second_name : t.name, static_cast<long long>(declared),
                        CameraTrack::MAX_KEYS);
  t.key_count = static_cast<int32_t>(std::min<int64_t>(declared, CameraTrack::MAX_KEYS));
  // Runs over the declared count, not the kept one, so surplus keys are still consumed: of 62
  // keys, 60 are stored and 2 go to the spare. The end-of-text test stops a huge count from
  // looping on after the last word.
  for (int64_t i = 0; i < declared && !text.is_eof(); ++i) {
    CameraKey spare;
    CameraKey& k = i < CameraTrack::MAX_KEYS ? t.keys[i] : spare;
    if (animated) {
      text.get_word(1);
      k.time = read_i32(text);
    }
    k.x = labelled_float(text) + origin_x;
    k.y = labelled_float(text) + origin_y;
    k.z = labelled_float(text);
    k.a = labelled_float(text);
    k.b = labelled_float(text);
    if (animated) {
      k.c = labelled_float(text);
      k.d = labelled_float(text);
    }
  }
  skip_words(text, 1);
  // Needs the final key positions and count, so it comes last.
  t.compute_curve();
}

CameraTrack* CameraTrackArray::track(int n) const {
  // The 0 that `find` and `find_animated` answer for no match gives null here, so their result can
  // be passed straight in.
  if (n < 1 || n > count_) return nullptr;
  return &tracks_[size_t(n - 1)];
}

int32_t CameraTrackArray::find(const char* name, const float point[3]) const {
  if (!name) return 0;
  for (int32_t i = 0; i < count_; ++i) {
    const CameraTrack& t = tracks_[size_t(i)];
    // Region tracks may share a name and differ only in their box; where boxes overlap, the
    // earlier one in the file wins.
    if (!t.animated && Misc::equal_nocase(t.name, name) && t.box_contains(point)) return i + 1;
  }
  return 0;
}

int32_t CameraTrackArray::find_animated(const char* name) const {
  if (!name) return 0;
  for (int32_t i = 0; i < count_; ++i) {
    const CameraTrack& t = tracks_[size_t(i)];
    if (t.animated && Misc::equal_nocase(t.second_name, name)) return i + 1;
  }
  return 0;
}

int32_t CameraTrackArray::refresh_track(int n) {
  CameraTrack* t = track(n);
  if (!t) return 0;
  // Keys rewritten through the pointer from `track` keep their old tangents and step until this
  // runs.
  t->compute_curve();
  return 1;
}
